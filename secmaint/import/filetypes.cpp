/*
 * Builds two modal list dialogs and supplies the price database's format chooser. chooseFileType
 * copies the caller's lines into a FileTypeChoice record and constructs a Sectypesel, whose
 * constructor fills the list and runs the dialog. By the time the constructor returns, the pick
 * has narrowed the record's kindMask, which is the answer. Imprtdirsel works the same way but only
 * informs, writing nothing back to its record. Both records are borrowed and must outlive the
 * dialog; the last picked position is shared by later Sectypesel dialogs.
 */
#include "secmaint/import/filetypes.h"

#include <string>
#include <vector>

#include "platform/vclwin/vnotifier.h"
#include "secdb/derived/priceformats.h"
#include "secmaint/secmaint_common.h"
#include "shell/msgbox.h"
#include "shell/private_label.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(Sectypesel, VDialog);
VCL_REGISTER(Imprtdirsel, VDialog);

// A position in the list box, not an index into the names, since empty names get no line.
int16_t Sectypesel::lastFileTypeIndex = 0;

namespace {

// Shares of the dialog's size, so controls scale with it. kTypeOk's left 0.198020 of the 202 units
// of width is 40, and its top 0.881657 of 169 is 149.
struct Fraction {
  float left, top, width, height;
};

VFrame frameOf(const Fraction& f) { return VFrame::fractions(f.left, f.top, f.width, f.height); }

const Fraction kTypeTexts[4] = {{0.031752f, 0.035503f, 0.950495f, 0.076923f},
                                {0.031752f, 0.420118f, 0.935644f, 0.088757f},
                                {0.031752f, 0.520710f, 0.925743f, 0.112426f},
                                {0.031752f, 0.656805f, 0.940594f, 0.159763f}};
const Fraction kTypeList{0.031752f, 0.112426f, 0.940594f, 0.254438f};
const Fraction kTypeOk{0.198020f, 0.881657f, 0.262376f, 0.082840f};
const Fraction kTypeHelp{0.539604f, 0.881657f, 0.262376f, 0.082840f};

const Fraction kWarnFirst{0.060185f, 0.049587f, 0.888889f, 0.107438f};
const Fraction kWarnList{0.060185f, 0.190083f, 0.884259f, 0.355372f};
const Fraction kWarnLower{0.060185f, 0.595041f, 0.879630f, 0.173554f};
const Fraction kWarnOk{0.208333f, 0.834711f, 0.245370f, 0.115702f};
const Fraction kWarnHelp{0.527778f, 0.834711f, 0.245370f, 0.115702f};

std::string expanded(uint32_t id) { return app::shownText(app::idText(id)); }

}  // namespace

// ---- what both share -------------------------------------------------------------------------

bool FormatListDialog::free() {
  // The object is gone after this call, so nothing may use it afterwards, and it must have been
  // made with new.
  delete this;
  return true;
}

int32_t FormatListDialog::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return 0;
}

bool FormatListDialog::helpClicked(VButton*) {
  if (notifier) notifier->help(this);
  return true;
}

// ---- File Type Selection ---------------------------------------------------------------------

Sectypesel::Sectypesel() = default;

Sectypesel::Sectypesel(VWindow* parent, FileTypeChoice* choice)
    : FormatListDialog(VFrame::dialogUnits(89, 27, 202, 169), parent, kDefaultStyle, studies::dialogFont()),
      choice_(choice) {
  putText(secmaint::kFileTypeCaption);
  texts_[0] = std::make_unique<VTextBox>(frameOf(kTypeTexts[0]), this, "The current directory contains :");
  list_ = std::make_unique<VListBox>(frameOf(kTypeList), this);
  // Texts 1 to 3 take string ids 5056 to 5058; text 0 is the fixed heading above.
  for (int k = 1; k < 4; ++k)
    texts_[k] = std::make_unique<VTextBox>(frameOf(kTypeTexts[k]), this,
                                           expanded(secmaint::kIdsFileTypeFirst + uint32_t(k - 1)).c_str());
  ok_ = std::make_unique<VPushButton>(frameOf(kTypeOk), this, "OK", true);
  help_ = std::make_unique<VPushButton>(frameOf(kTypeHelp), this, "&Help");
  setFontForControls(studies::dialogFont());
  // Handlers, lines and selection must be in place before modal() starts taking input.
  initDialog();
  studies::alignToMainFrame(this);
  modal();
}

Sectypesel::~Sectypesel() = default;

void Sectypesel::initDialog() {
  ok_->uponClick(this, &Sectypesel::okClicked);
  help_->uponClick(this, &FormatListDialog::helpClicked);
  list_->uponClick(this, &Sectypesel::listClicked);
  list_->uponDblClick(this, &Sectypesel::listDoubleClicked);
  if (!choice_ || !choice_->names) return;
  for (uint32_t i = 0; i < choice_->count; ++i) {
    // An entry that is not a VString casts to null and is skipped like an empty one.
    auto* name = dynamic_cast<VString*>(choice_->names->at(i));
    if (name && !name->isEmpty()) list_->appendString(name->gets());
  }
  // The remembered position may come from a longer list: 3 with only two lines now falls back to
  // 0.
  if (lastFileTypeIndex >= list_->count()) lastFileTypeIndex = 0;
  list_->selectItem(lastFileTypeIndex);
  ok_->enable(true);
}

bool Sectypesel::listClicked(VListBox*) {
  const bool chosen = list_->selectedItem() >= 0;
  if (ok_->isEnabled() != chosen) ok_->enable(chosen);
  return true;
}

bool Sectypesel::listDoubleClicked(VListBox*) {
  const int at = list_->selectedItem();
  // With nothing selected the click is ignored and the dialog stays open.
  if (at >= 0) choose(at);
  return true;
}

bool Sectypesel::okClicked(VButton*) {
  const int at = list_->selectedItem();
  if (at >= 0) choose(at);
  return true;
}

void Sectypesel::choose(int position) {
  lastFileTypeIndex = int16_t(position);
  VString text;
  list_->getString(position, text);
  if (choice_ && choice_->names && choice_->kinds) {
    for (uint32_t i = 0; i < choice_->count; ++i) {
      auto* name = dynamic_cast<VString*>(choice_->names->at(i));
      if (name && name->str() == text.str()) {
        // Keeps only the picked kind's bits: mask 7 with kind 2 gives 2. If no name matches, the
        // mask stays as it came.
        choice_->kindMask = int16_t(choice_->kindMask & choice_->kinds[i]);
        break;
      }
    }
  }
  setModalResult(1);
  endModal();
}

// ---- the import warning ----------------------------------------------------------------------

Imprtdirsel::Imprtdirsel() = default;

Imprtdirsel::Imprtdirsel(VWindow* parent, ImportWarningInfo* info)
    : FormatListDialog(VFrame::dialogUnits(92, 26, 216, 121), parent, kDefaultStyle, studies::dialogFont()),
      info_(info) {
  putText(expanded(secmaint::kIdsImportWarningCaption).c_str());
  first_ = std::make_unique<VTextBox>(frameOf(kWarnFirst), this, "You have selected a directory containing :");
  list_ = std::make_unique<VListBox>(frameOf(kWarnList), this);
  lower_ = std::make_unique<VTextBox>(frameOf(kWarnLower), this, "");
  ok_ = std::make_unique<VPushButton>(frameOf(kWarnOk), this, "OK", true);
  help_ = std::make_unique<VPushButton>(frameOf(kWarnHelp), this, "&Help");
  setFontForControls(studies::dialogFont());
  // Without a record the constructor returns here and no dialog is shown.
  if (!initDialog()) return;
  studies::alignToMainFrame(this);
  modal();
}

Imprtdirsel::~Imprtdirsel() = default;

bool Imprtdirsel::ok(VButton*) {
  setModalResult(1);
  return endModal();
}

bool Imprtdirsel::initDialog() {
  // Without a record there is nothing to warn of.
  if (!info_) return false;
  ok_->uponClick(this, &Imprtdirsel::ok);
  help_->uponClick(this, &FormatListDialog::helpClicked);
  // Replaces the import caption that the constructor has already set.
  if (info_->detail == 1) {
    putText(expanded(secmaint::kIdsExportWarningCaption).c_str());
    lower_->putText(expanded(secmaint::kIdsExportWarning).c_str());
  } else {
    lower_->putText(expanded(secmaint::kIdsImportWarning).c_str());
  }
  // A null names array lists nothing, whatever the count says.
  for (uint32_t i = 0; info_->names && i < info_->count; ++i)
    if (!info_->names[i].isEmpty()) list_->appendString(info_->names[i].gets());
  list_->selectItem(0);
  ok_->enable(true);
  return true;
}

// ---- the price database's chooser --------------------------------------------------------

namespace secmaint {

// Returns 0 without showing a dialog when kinds or lines is null or count is not positive. Both
// arrays need count entries.
int16_t chooseFileType(VWindow* parent, const int16_t* kinds, int16_t kindSet, int32_t count, const VString* lines) {
  if (!kinds || !lines || count <= 0) return 0;
  VObjArray names;
  for (int32_t i = 0; i < count; ++i) names.add(new VString(lines[i]));
  FileTypeChoice choice;
  choice.count = uint32_t(count);
  choice.names = &names;
  choice.kindMask = kindSet;
  choice.kinds = kinds;
  Sectypesel dialog(parent, &choice);
  // The copies can go only now: choose() reads them while the dialog runs, which is inside the
  // constructor above.
  names.freeContents();
  return choice.kindMask;
}

void installFileTypeChooser() { secdb::setFormatChooser(&chooseFileType); }

}  // namespace secmaint
