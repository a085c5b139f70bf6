#pragma once
// The security import (template 2037): securities from delimited text files
// and from other vendors' folders (CompuTrac/MetaStock, TeleChart 2000, CSI,
// AIQ Trading Expert, read through the price database's import filters)
// into the own database. Each selected entry is read into a scratch
// security and handed to one ImportDestDlg per OK, which adds or updates
// it. OK does not close the dialog; Cancel does and restores the current
// directory of the opening. It runs modally inside its constructor.
//
// A fundamentals import of a tagged download file stores everything at
// once and ends the run; one whose save failed is reported and not read
// again as plain text.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class ImportFilter;
class PathListBox;
class RankSystemsStatus;
class Security;

VCL_SLOT(SecImportDlg);

namespace secmaint {

constexpr int kSecImportTemplate = 2037;
constexpr uint32_t kSecImportHelpContext = 386051;
constexpr int kIdPathField = 1115;
constexpr int kIdFormatList = 1119;
constexpr int kIdFolderList = 1118;
constexpr int kIdSecurityList = 1114;
constexpr int kIdImportOk = 1121;
constexpr int kIdSelectAll = 102;
constexpr int kIdSourceFolderText = 6;
constexpr int kIdSelectedCount = 1103;
constexpr int kIdAdjustVolume = 1019;
constexpr int kIdDivide = 1005;
constexpr int kIdMultiply = 1016;
constexpr int kIdFactor = 1018;
constexpr int kIdPrices = 1020;
constexpr int kIdFundamentals = 1021;

constexpr uint32_t kIdsFolderNotOpened = 1059;
constexpr uint32_t kIdsSelectAll = 5162;
constexpr uint32_t kIdsListFull = 5389;
constexpr uint32_t kIdsImportingEntry = 5594;
constexpr uint32_t kIdsEntryOfEntries = 5595;
inline constexpr const char* kDeselectAll = "Deselect All";
inline constexpr const char* kNoFilesFound = "No '%s' Files Found";
inline constexpr const char* kNoSecuritiesFound = "No Securities Found";
inline constexpr const char* kImportCanceled = "Import canceled by user!";
inline constexpr const char* kImportingTitle = "Importing Securities";

// The format list's texts, in order.
inline constexpr const char* kImportFormats[6] = {"CSV Comma delimited ASCII",   "ASC Comma delimited ASCII",
                                                  "CompuTrac / MetaStock files", "TeleChart 2000 files",
                                                  "CSI files",                   "AIQ Trading Expert files"};

// Kept for the program run.
extern VPathString importSourceFolder;
extern int32_t importFundamentalsOption;
extern bool importSourceFolderSet;

}  // namespace secmaint

class SecImportDlg : public VDialog {
  VCL_CLASS(SecImportDlg)

 public:
  SecImportDlg();  // the class registry's: builds and runs nothing
  explicit SecImportDlg(VWindow* parent);
  ~SecImportDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;

  bool okClicked(VButton*);
  bool formatChosen(VListBox*);
  bool folderClicked(VListBox*);
  bool folderDoubleClicked(VListBox*);
  bool securitySelected(VListBox*);
  bool securityDoubleClicked(VListBox*);
  bool pathTextChanged(VEditLine*);
  bool selectAllClicked(VButton*);
  bool volumeAdjustClicked(VButton*);
  bool helpClicked(VButton*);

  VListBox* formatList() const { return formats_.get(); }
  PathListBox* folderList() const { return folders_.get(); }
  VMultiListBox* securityList() const { return securities_.get(); }
  VEditLine* pathField() const { return path_.get(); }
  VEditLine* factorField() const { return factor_.get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* selectAllButton() const { return selectAll_.get(); }
  VCheckBox* adjustVolume() const { return adjust_.get(); }
  VRadioButton* divideRadio() const { return divide_.get(); }
  VRadioButton* multiplyRadio() const { return multiply_.get(); }
  VRadioButton* pricesRadio() const { return prices_.get(); }
  VRadioButton* fundamentalsRadio() const { return fundamentals_.get(); }
  int16_t formatCode() const { return formatCode_; }
  const std::string& filePattern() const { return filePattern_; }

 private:
  void initDialog();
  void fillSecurityList();
  void showPathText();
  void enterSelectedFolder();
  void enableAsciiOptions();
  void showSelectedCount();
  // Reads one entry into the scratch security; false when it failed.
  // endRun is set when the entry ended the run (a tagged file).
  bool readEntry(const std::string& text, int index, Security& scratch, bool& endRun);
  bool readText(const std::string& file, Security& scratch, bool& endRun);
  ImportFilter* filterOf(int16_t code) const;
  void runImport();

  std::unique_ptr<VEditLine> path_, factor_;
  std::unique_ptr<VListBox> formats_;
  std::unique_ptr<PathListBox> folders_;
  std::unique_ptr<VMultiListBox> securities_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_, selectAll_;
  std::unique_ptr<VTextBox> sourceText_, countText_;
  std::unique_ptr<VCheckBox> adjust_;
  std::unique_ptr<VRadioButton> divide_, multiply_, prices_, fundamentals_;
  // One reader of each foreign format (null when the program has none).
  std::unique_ptr<ImportFilter> ct_, tc_, csi_, aiq_;

  VPathString savedDirectory_;
  int16_t formatCode_ = 2;
  int16_t asciiFormat_ = 1;
  std::string filePattern_;
  std::string selectedFolder_;
  std::string pathText_;
  int16_t selectAllNext_ = 1;
  int16_t listHasSecurities_ = 0;
  int16_t stopListing_ = 0;
};
