/*
 * Turns a block of prompts and values into rows of a modal dialog and writes the edited values
 * back. The constructor does the whole run: it creates the controls of every row, lets fill() pick
 * which to show, and blocks in modal(). Meanwhile OK arrives at okClicked(), which gathers all
 * rows through their edit lines and stores them once the validator, if there is one, accepts. The
 * enabled state of a check box, set in fill(), tells okClicked() which rows are yes/no rows.
 */
#include "studies/dialogs/param_dlg.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(ParamDlg, VDialog);

const float ParamDlg::kLabelTop[kRows] = {0.1149f, 0.2261f, 0.3333f, 0.4444f, 0.5556f, 0.6667f, 0.7854f, 0.8889f};

namespace {

// A check box starts 0.022 below its row's label top and an edit line about 0.046 below it, just
// clear of the label's height of 0.0421. A change to one of the three tables needs the other two
// moved with it.
constexpr float kCheckTop[ParamDlg::kRows] = {0.1369f, 0.2481f, 0.3553f, 0.4664f, 0.5776f, 0.6887f, 0.8074f, 0.9109f};
constexpr float kEditTop[ParamDlg::kRows] = {0.1609f, 0.2720f, 0.3793f, 0.4904f, 0.6015f, 0.7126f, 0.8314f, 0.9349f};

// Rows 1 and 2 end left of the button column.
float rowWidth(int row) { return row < 2 ? 0.7325f : row == 2 ? 0.9605f : 0.9518f; }

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool sameWord(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char other than EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ParamDlg::ParamDlg() = default;

ParamDlg::ParamDlg(VWindow* parent, ParamDlgStrings* strings, VObject* owner, ParamDlgValidator validator,
                   int16_t closeOnAccept, uint8_t allowCheckBoxes)
    : studies::ChartDialog(VFrame::dialogUnits(70, 24, 280, 261), parent, kDefaultStyle, studies::dialogFont()),
      owner_(owner),
      validator_(validator),
      closeOnAccept_(closeOnAccept),
      allowCheckBoxes_(allowCheckBoxes),
      strings_(strings) {
  putText("Indicator Parameters");
  // The order counts: the font goes to controls that already exist, and fill() may shrink the
  // window, so aligning comes after it. modal() is last because it returns only when the dialog
  // has ended.
  buildControls();
  setFontForControls(studies::dialogFont());
  fill();
  studies::alignToMainFrame(this);
  modal();
}

ParamDlg::~ParamDlg() = default;

int32_t ParamDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return strings_ ? static_cast<int32_t>(strings_->helpContext) : 0;
}

bool ParamDlg::resized(int width, int height) {
  // Once placed, the controls stay where the full-size dialog put them.
  if (placed_) return true;
  return VDialog::resized(width, height);
}

void ParamDlg::buildControls() {
  header_ = std::make_unique<VTextBox>(VFrame::fractions(0.0439f, 0.0115f, 0.7412f, 0.0996f), this,
                                       "Please enter the following parameter(s):");
  for (int k = 0; k < kRows; ++k) {
    labels_[k] = std::make_unique<VTextBox>(VFrame::fractions(0.0351f, kLabelTop[k], rowWidth(k), kLabelHeight), this, "");
    checks_[k] = std::make_unique<VCheckBox>(VFrame::fractions(0.0351f, kCheckTop[k], rowWidth(k), kLabelHeight), this, "");
    edits_[k] = std::make_unique<VEditLine>(VFrame::fractions(0.0789f, kEditTop[k], 0.5175f, 0.0460f), this);
  }
  ok_ = std::make_unique<VPushButton>(VFrame::fractions(0.7982f, 0.0230f, 0.1754f, 0.0536f), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(VFrame::fractions(0.7982f, 0.0881f, 0.1754f, 0.0536f), this, "Cancel");
  help_ = std::make_unique<VPushButton>(VFrame::fractions(0.7982f, 0.1533f, 0.1754f, 0.0536f), this, "Help");
}

void ParamDlg::fill() {
  if (!strings_) return;
  ParamDlgStrings& s = *strings_;
  // Cleared before the dialog runs, so leaving without an accepted OK gives the caller 0.
  s.accepted = 0;
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  ok_->uponClick(this, &ParamDlg::okClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  if (!s.okText.isEmpty()) ok_->putText(s.okText);
  if (!s.cancelText.isEmpty()) cancel_->putText(s.cancelText);
  else if (!closeOnAccept_) cancel_->putText("Close");
  if (!s.title.isEmpty()) putText(s.title.gets());
  if (!s.header.isEmpty()) header_->putText(s.header);

  const std::string yes = app::idText(kIdsYesWord), no = app::idText(kIdsNoWord);
  rowsShown_ = 0;
  for (int k = 0; k < kRows; ++k) {
    // All three controls of a row start hidden and disabled, so a check box is enabled later only
    // if its row really shows one.
    for (VControl* c : {static_cast<VControl*>(labels_[k].get()), static_cast<VControl*>(edits_[k].get()),
                        static_cast<VControl*>(checks_[k].get())}) {
      c->hide();
      c->enable(false);
    }
    if (s.prompts[k].isEmpty()) continue;
    ++rowsShown_;
    labels_[k]->putText(s.prompts[k]);
    edits_[k]->putText(s.values[k]);
    const std::string word = studies::trimBlanks(s.values[k].str());
    if (allowCheckBoxes_ && (sameWord(word, yes) || sameWord(word, no))) {
      checks_[k]->putText(s.prompts[k]);
      checks_[k]->check(sameWord(word, yes));
      checks_[k]->show();
      checks_[k]->enable(true);
    } else {
      labels_[k]->show();
      labels_[k]->enable(true);
      edits_[k]->show();
      edits_[k]->enable(true);
    }
  }
  shrinkToRows();
  if (s.helpContext == 0) help_->hide();
}

void ParamDlg::shrinkToRows() {
  // Set before resize(), so that resized() keeps the base class from laying the controls out again
  // for the smaller height.
  placed_ = true;
  if (rowsShown_ < 1 || rowsShown_ >= kRows) return;
  RECT client{0, 0, 0, 0}, window{0, 0, 0, 0};
  GetClientRect(hwnd(), &client);
  GetWindowRect(hwnd(), &window);
  // With three rows shown this is 0.4444 + 0.0140 = 0.4584, so a client area 500 high becomes 229.
  // The index is the first unused row only if the prompts are filled from the first row without
  // gaps.
  const float below = kLabelTop[rowsShown_] + kLabelHeight / 3.0f;
  const int height = static_cast<int>(static_cast<float>(client.bottom) * below + 0.5f);
  const SIZE size = stdSize(client.right, height);
  resize(window.right - window.left, size.cy);
}

bool ParamDlg::okClicked(VButton*) {
  if (!strings_) return endModal();
  const std::string yes = app::idText(kIdsYesWord), no = app::idText(kIdsNoWord);
  // Check box answers are copied into the hidden edit lines, so the code below reads every row the
  // same way.
  for (int k = 0; k < kRows; ++k)
    if (checks_[k]->isEnabled()) edits_[k]->putText(checks_[k]->isChecked() ? yes.c_str() : no.c_str());
  std::array<VString, kRows> texts;
  for (int k = 0; k < kRows; ++k) texts[k] = edits_[k]->getText();
  if (owner_ && validator_) {
    // The validator gets the local array itself, so a text it changes there is stored in its
    // changed form.
    if (!owner_->perform(validator_, texts.data(), strings_->context)) return true;
  }
  for (int k = 0; k < kRows; ++k) strings_->values[k] = texts[k];
  // When the dialog stays open, OK can be accepted repeatedly; this stays 1 even if a later try is
  // refused.
  strings_->accepted = 1;
  if (closeOnAccept_) {
    setModalResult(1);
    return endModal();
  }
  return true;
}


