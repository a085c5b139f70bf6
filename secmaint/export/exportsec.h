#pragma once
// The export (template 2035): the checked securities of a list copied out
// of the program in one of five forms: 0 delimited text (one file each,
// written by CsvToSecFilter::writeSecurity, its name confirmed by the user),
// 1 CompuTrac/MetaStock entries, 2 native securities with an index, 3
// native securities in file version 9 without an index, 4 a symbol list.
// Forms 0 to 3 write into the export folder; the form, folder, start date
// and start-date switch are kept for the program run. It runs modally
// inside its constructor.
//
// Form 0's proposed file name is made from the symbol with path separators,
// ':' and ".." turned into '_', lower-cased, in the export folder as it is
// spelled; an existing file is replaced through a temporary file in its
// folder, so a failed write leaves its old bytes. A form-3 export removes
// nothing afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "calendar/date.h"
#include "platform/base/scoped_hook.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class CsvToSecFilter;
class ExportSecDlg;
class Security;
class SecurityGroup;
class SecurityList;

VCL_SLOT(ExportSecDlg);

namespace secmaint {

constexpr int kExportTemplate = 2035;
constexpr uint32_t kExportHelpContext = 58372;
inline constexpr const char* kSymbolFormatTemplate = "SYMBOL_EXPORT_FMT_DLG";
inline constexpr const char* kDateErrorFormat = "%s (%s).";

constexpr int kIdExportDirectory = 1106;
constexpr int kIdExportFolderText = 6;
constexpr int kIdExportCount = 1109;
constexpr int kIdExportForms = 1104;
constexpr int kIdFormText = 1103;
constexpr int kIdFormMetaStock = 1102;
constexpr int kIdFormNative = 1105;
constexpr int kIdFormVersion9 = 1110;
constexpr int kIdFormSymbols = 1111;
constexpr int kIdFromDateSwitch = 1108;
constexpr int kIdFromDateLine = 1107;

constexpr uint32_t kIdsExportCount = 5015;
constexpr uint32_t kIdsExportFolderTitle = 5016;
constexpr uint32_t kIdsExportSelectTitle = 5017;
constexpr uint32_t kIdsExportFileTitle = 5018;
constexpr uint32_t kIdsExportFileHeader = 5019;
constexpr uint32_t kIdsExportFilePrompt = 5020;
constexpr uint32_t kIdsAskOverwrite = 5021;
constexpr uint32_t kIdsFileNotCreated = 5022;
constexpr uint32_t kIdsNoRecordsToExport = 5024;
constexpr uint32_t kIdsExportProgress = 5375;
constexpr uint32_t kIdsMetaStockTitle = 5376;
constexpr uint32_t kIdsMetaStockFirst = 5377;
constexpr uint32_t kIdsStartDateMissing = 5425;
constexpr uint32_t kIdsStartDateNotPast = 5426;
constexpr uint32_t kIdsSourceFolder = 5427;
constexpr uint32_t kIdsNativeTitle = 5428;
constexpr uint32_t kIdsNativeFirst = 5429;
constexpr uint32_t kIdsVersion9First = 5433;
constexpr uint32_t kIdsSymbolFormFirst = 5436;  // to 5439
constexpr uint32_t kIdsSymbolFileFilter = 5444;

// The export state of the program run.
extern VPathString exportFolder;
extern int16_t exportFolderSet;
extern Date exportStartDate;
extern int exportForm;
extern int16_t exportFromDate;

// The file name form 0 proposes for a symbol: path separators, ':' and ".."
// made '_', lower case, ".csv" added.
std::string exportFileName(const std::string& symbol);
// The line of a symbol list in form 0 to 3 (5436 to 5439 in that order).
std::string symbolListLine(int form, const std::string& name, const std::string& symbol, float lastPrice);

// Form 0's questions for one security's file: the file-name dialog over
// the export dialog with the proposed name, then, for an existing file, the
// overwrite question. 1 with the chosen path, 2 to ask again (No to the
// overwrite), -1 when the user cancelled the export.
int askExportFile(ExportSecDlg& owner, const Security& security, const std::string& proposed, std::string* path);
// Who asks them: askExportFile unless a caller wraps it (a benchmark keeps
// the user's answers out of its timing); empty puts askExportFile back.
using ExportFileQuestion =
    std::function<int(ExportSecDlg& owner, const Security& security, const std::string& proposed, std::string* path)>;
ExportFileQuestion setExportFileQuestion(ExportFileQuestion question);
using ScopedExportFileQuestion = platform::ScopedHook<&setExportFileQuestion, ExportFileQuestion>;

}  // namespace secmaint

class ExportSecDlg : public VDialog {
  VCL_CLASS(ExportSecDlg)

 public:
  ExportSecDlg();  // the class registry's: builds and runs nothing
  ExportSecDlg(SecurityGroup* selection, SecurityList* source, VWindow* parent);
  ~ExportSecDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override { return okClicked(button); }
  bool cancel(VButton* button) override { return cancelClicked(button); }

  bool okClicked(VButton*);
  bool cancelClicked(VButton*);
  bool directoryClicked(VButton*);
  bool fromDateClicked(VButton*);
  bool helpClicked(VButton*);
  // Form 4; 1 when a file was written, 0 when the user cancelled.
  int16_t exportSymbolList();

  VRadioButton* formRadio(int form) const { return forms_[form].get(); }
  VCheckBox* fromDateSwitch() const { return fromSwitch_.get(); }
  VEditLine* fromDateLine() const { return fromLine_.get(); }
  VPushButton* okButton() const { return ok_.get(); }
  std::string folderText() const;
  std::string countText() const;

 private:
  void initDialog();
  int chosenForm() const;
  // 1 go on, 0 skip, -1 stop the export.
  int exportText(Security* security, CsvToSecFilter& writer);

  SecurityGroup* selection_ = nullptr;
  SecurityList* source_ = nullptr;
  VPathString savedDirectory_;
  std::unique_ptr<VPushButton> ok_, cancel_, directory_, help_;
  std::unique_ptr<VTextBox> folder_, count_;
  std::unique_ptr<VRadioButton> forms_[5];
  std::unique_ptr<VCheckBox> fromSwitch_;
  std::unique_ptr<VEditLine> fromLine_;
  // One file's text at a time; its room is kept for the next file.
  std::string text_;
};
