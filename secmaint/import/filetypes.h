#pragma once
// Two small dialogs built in code that list price-data formats found in a
// directory; both end only through OK (or a double click): their close box
// and Esc do nothing.
//
// Sectypesel, "File Type Selection": the price database's format chooser
// (secdb::setFormatChooser) when a directory opened as the data directory
// holds more than one kind of price data. The user picks one line; the
// caller's kind mask then holds that line's kind alone. The position picked
// last is preselected next time (the first line when the list is shorter).
//
// Imprtdirsel, the import warning: the import destination and the export
// show it when a directory holds another vendor's database; the record's
// empty entries are not listed.
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

VCL_SLOT(Sectypesel);
VCL_SLOT(Imprtdirsel);

namespace secmaint {

constexpr uint32_t kIdsFileTypeFirst = 5056;
constexpr uint32_t kIdsFileTypeSecond = 5057;
constexpr uint32_t kIdsFileTypeThird = 5058;
constexpr uint32_t kIdsImportWarning = 7007;
constexpr uint32_t kIdsExportWarningCaption = 7008;
constexpr uint32_t kIdsExportWarning = 7009;
constexpr uint32_t kIdsImportWarningCaption = 8128;
inline constexpr const char* kFileTypeCaption = "File Type Selection";

// The chooser's answer for the price database: the kind the user picked of
// those present (lines[i] names kinds[i]).
int16_t chooseFileType(VWindow* parent, const int16_t* kinds, int16_t kindSet, int32_t count, const VString* lines);
// Makes chooseFileType the price database's format chooser.
void installFileTypeChooser();

}  // namespace secmaint

// What a caller hands to Sectypesel.
struct FileTypeChoice {
  uint32_t count = 0;
  VObjArray* names = nullptr;  // VString entries
  int16_t kindMask = 0;        // in: the kinds present; out: the kind chosen
  const int16_t* kinds = nullptr;
};

// What a caller hands to Imprtdirsel.
struct ImportWarningInfo {
  int16_t detail = 0;  // 1: the export's wording
  uint32_t count = 0;
  const VString* names = nullptr;
};

// The close box and Esc of both dialogs.
class FormatListDialog : public VDialog {
 public:
  using VDialog::VDialog;
  bool free() override;
  bool close() override { return true; }
  bool cancel(VButton*) override { return true; }
  int32_t queryHelp(VString& helpFile) override;
  bool helpClicked(VButton*);
};

class Sectypesel : public FormatListDialog {
  VCL_CLASS(Sectypesel)

 public:
  Sectypesel();
  Sectypesel(VWindow* parent, FileTypeChoice* choice);
  ~Sectypesel() override;

  bool ok(VButton* button) override { return okClicked(button); }

  bool okClicked(VButton*);
  bool listClicked(VListBox*);
  bool listDoubleClicked(VListBox*);
  void choose(int position);

  VListBox* list() const { return list_.get(); }
  VPushButton* okButton() const { return ok_.get(); }

  // The position chosen last, for the program run.
  static int16_t lastFileTypeIndex;

 private:
  void initDialog();

  FileTypeChoice* choice_ = nullptr;
  std::unique_ptr<VTextBox> texts_[4];
  std::unique_ptr<VListBox> list_;
  std::unique_ptr<VPushButton> ok_, help_;
};

class Imprtdirsel : public FormatListDialog {
  VCL_CLASS(Imprtdirsel)

 public:
  Imprtdirsel();
  Imprtdirsel(VWindow* parent, ImportWarningInfo* info);
  ~Imprtdirsel() override;

  bool ok(VButton*) override;
  VListBox* list() const { return list_.get(); }
  VPushButton* okButton() const { return ok_.get(); }

 private:
  bool initDialog();

  ImportWarningInfo* info_ = nullptr;
  std::unique_ptr<VTextBox> first_, lower_;
  std::unique_ptr<VListBox> list_;
  std::unique_ptr<VPushButton> ok_, help_;
};
