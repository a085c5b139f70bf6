#pragma once
// SecurityMaintDlg: the Maintenance dialog of the main frame. It lists the
// application's security list (name, symbol, first and last date, period;
// several rows may be selected) and works on the selected securities: the
// data sheet window, copy to another directory and delete, split and
// distribution, and, in a maintenance mode chosen by a start-up switch, one
// of four batch runs on the distribution button. The directory, sort order,
// group filter and current security it leaves stay in the list after it
// closes. It runs modally inside its constructor (template 2012).
//
// Button states follow the number of selected rows and whether the list's
// format can be written (native, CompuTrac/MetaStock); they are set again
// only when that number changes and after every fill. While the data server
// does its end-of-day processing the data sheet, add, split and
// distribution refuse with message 875 (the batch runs do not).
//
// Prices change only in memory until Security::save has written the file
// through a temporary file in its folder: a refused value, a refused
// adjustment or a failed save leaves the file as it was.
//
// Add runs the add-security wizard and creates its securities in the
// list's directory.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vcontrols.h"
#include "secmaint/checklist_dialog.h"

class Security;
class SecurityGroup;

VCL_SLOT(SecurityMaintDlg);

// The current security of the application list: its id in a native list,
// its row in a foreign one; 0 after deletions and additions.
extern int currentSecurity;
// The file name of the group filter chosen last; empty for none.
extern VString currentGroupName;
// The last choice of the EPS option in the split and distribution dialogs.
extern uint8_t splitAdjustsEps;
extern uint8_t distributionAdjustsEps;

namespace secmaint {

constexpr int kMaintTemplate = 2012;
constexpr uint32_t kMaintHelpContext = 87041;

// Control ids of template 2012.
constexpr int kIdMaintTree = 1100;
constexpr int kIdDataSheetButton = 1106;
constexpr int kIdPropertiesButton = 1107;
constexpr int kIdDistributionButton = 1109;
constexpr int kIdSplitButton = 1108;
constexpr int kIdAddButton = 1202;
constexpr int kIdCopyButton = 1101;
constexpr int kIdDeleteButton = 1102;
constexpr int kIdEditGroupsButton = 1203;

// Texts.
constexpr uint32_t kIdsSeveralWritable = 1122;
constexpr uint32_t kIdsSeveralForeign = 1123;
constexpr uint32_t kIdsDistributionOne = 5185;
constexpr uint32_t kIdsDistributionSeveral = 5186;
constexpr uint32_t kIdsModeDeleteFundamentals = 5781;
constexpr uint32_t kIdsModeMergeNames = 5782;
constexpr uint32_t kIdsModeChangeSymbols = 5783;
constexpr uint32_t kIdsModeAddSymbols = 5784;
constexpr uint32_t kIdsOneSelected = 5268;   // count, format name, file name
constexpr uint32_t kIdsNoneSelected = 7001;  // format name
constexpr uint32_t kIdsDataSheetWritable = 5292;
constexpr uint32_t kIdsDataSheetForeign = 5293;
constexpr uint32_t kIdsSaveFailed = 5296;  // name, reason
constexpr uint32_t kIdsRefusedSave = 5041;
// Copy and delete.
constexpr uint32_t kIdsCopyTitle = 921;
constexpr uint32_t kIdsCopySameDirectory = 1115;
constexpr uint32_t kIdsCopyQuestion = 1116;  // target directory
constexpr uint32_t kIdsCopyProgressTitle = 5294;
constexpr uint32_t kIdsCopyLoading = 5394;
constexpr uint32_t kIdsCopyCount = 5375;  // k, n
constexpr uint32_t kIdsCopyWriting = 5395;
constexpr uint32_t kIdsCopyFailed = 1057;
constexpr uint32_t kIdsDeletePrompt = 1125;
constexpr uint32_t kIdsDeletePreset = 1126;
constexpr uint32_t kIdsDeleteWord = 1127;
constexpr uint32_t kIdsNotDeleted = 1114;  // name, file name
// Splits and distributions.
constexpr uint32_t kIdsDistributionHeader = 1077;
constexpr uint32_t kIdsDistributionTitle = 1078;
constexpr uint32_t kIdsDistributionRecordPrompt = 1079;
constexpr uint32_t kIdsDistributionAmountPrompt = 1080;
constexpr uint32_t kIdsSplitHeader = 1081;
constexpr uint32_t kIdsSplitTitle = 1082;
constexpr uint32_t kIdsSplitRecordPrompt = 1083;
constexpr uint32_t kIdsSplitRatioPrompt = 1084;
constexpr uint32_t kIdsAdjustFailed = 1089;
constexpr uint32_t kIdsRecordOutOfRange = 1096;
constexpr uint32_t kIdsNoCloseOnDate = 1097;
constexpr uint32_t kIdsBadRatio = 1098;
constexpr uint32_t kIdsBadAmount = 1099;
constexpr uint32_t kIdsDateNotFound = 5295;
constexpr uint32_t kIdsSplitQuestion = 5297;  // a, b, name, record text
constexpr uint32_t kIdsAdjustCaption = 5298;
constexpr uint32_t kIdsDistributionRecord = 5299;    // n
constexpr uint32_t kIdsDistributionQuestion = 5300;  // amount, name, record text
constexpr uint32_t kIdsRecordNumber = 1093;          // n: "record %d"
constexpr uint32_t kIdsAmountFormat = 5025;
constexpr uint32_t kIdsAutoDistribution1 = 5182;
constexpr uint32_t kIdsAutoDistribution2 = 5183;
constexpr uint32_t kIdsAutoDistribution3 = 5184;
constexpr uint32_t kIdsEpsPrompt = 5807;
constexpr uint32_t kSplitHelpContext = 59399;
constexpr uint32_t kDistributionHelpContext = 59398;
// Batch runs.
constexpr uint32_t kIdsAskDeleteFundamentals = 5442;
constexpr uint32_t kIdsAskMergeNames = 5443;
constexpr uint32_t kIdsAskChangeSymbols = 5597;
constexpr uint32_t kIdsAskAddSymbols = 5786;
constexpr uint32_t kIdsBatchFilter = 5444;
constexpr uint32_t kIdsBatchFileTitle = 5445;
constexpr uint32_t kIdsBatchTrace = 5446;    // one character
constexpr uint32_t kIdsLogChanged = 5447;    // symbol, old, new
constexpr uint32_t kIdsLogNoNewName = 5448;  // symbol
constexpr uint32_t kIdsLogAdded = 5483;      // symbol, name (the CD update logs the same line); string 2150 follows
constexpr uint32_t kIdsLineEnd = 2150;
constexpr uint32_t kIdsLogNotAdded = 5787;  // symbol

// The maintenance modes of the start-up switches, in the order they count.
enum class MaintMode { None, DeleteFundamentals, MergeNewNames, ChangeSymbols, AddSymbols };
// The program's switch words: bit 0x00100000 "/DELETEFUNDAMENTALS", 0x01000000
// "/MERGENEWNAMES" of the first; 0x001 "/CHGSYMS", 0x010 "/ADDSYMS" of the
// second. Start-up hands them over.
void setMaintenanceSwitches(uint32_t maintFlags, uint32_t downloadFlags);
MaintMode maintenanceMode();

// Where a split or distribution takes effect, read from the dialog's
// first value: a date (the record after it) or a record number.
struct RecordReference {
  enum Kind { Date, Number, BadDate };
  Kind kind = BadDate;
  int32_t index = -1;  // the first record not adjusted
  int32_t record = -1; // the record named: a date's record, or n
};
RecordReference readRecordReference(const Security& security, const char* text);
// The two terms of "a:b"; false unless both are whole numbers above 0.
bool readRatio(const char* text, int32_t& a, int32_t& b);

}  // namespace secmaint

class SecurityMaintDlg : public secmaint::SecurityCheckListDialog {
  VCL_CLASS(SecurityMaintDlg)

 public:
  SecurityMaintDlg();  // the class registry's: builds nothing
  explicit SecurityMaintDlg(VWindow* parent);
  ~SecurityMaintDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  void fillList();
  int16_t listSelect(int32_t row);
  int16_t listDoubleClick(int32_t row);
  // Saves a changed security, reporting a failure; 1 when saved.
  int16_t saveSecurity(Security* security);

  // Button handlers.
  bool editClicked(VButton*);
  bool propertiesClicked(VButton*);
  bool addClicked(VButton*);
  bool directoryClicked(VButton*);
  bool editGroupsClicked(VButton*);
  bool groupChosen(VComboBox* combo);
  bool sortOrderChosen(VComboBox* combo);
  bool closeClicked(VButton*);
  bool copyClicked(VButton*);
  bool deleteClicked(VButton*);
  bool splitClicked(VButton*);
  bool distributionClicked(VButton*);

  // The parameter dialog's checks (values: eight VStrings; context: the
  // loaded security): nonzero accepts.
  int16_t validateSplit(VString* values, int32_t context);
  int16_t validateDistribution(VString* values, int32_t context);

  // The batch runs of the maintenance modes.
  int16_t deleteFundamentals();
  int16_t mergeNewNames();
  int16_t changeSymbols();
  int16_t addSymbolsFromFile();

  // The automatic distribution over the selected rows.
  void automaticDistribution();

  int32_t lastSelectedCount() const { return lastSelected_; }

 private:
  void initDialog();
  void fillGroupCombo();
  void searchFound(int32_t row) override;
  void setCurrentFromRow(int32_t row);
  bool holdsSecurities() const;
  std::string formatName() const;
  // The ids of the selected rows.
  void collectSelected(SecurityGroup& group);
  // Whether a validated record reference of the dialog's first value is
  // acceptable; sets the text the question names it by.
  bool checkRecordReference(const VString& value, Security* security, uint32_t numberText, std::string& recordText);
  // The name and symbol runs' input: pairs by symbol, and the open log;
  // false when the run ends (cancelled, or no log).
  struct BatchFiles;
  bool openBatchFiles(const char* logName, BatchFiles& files, bool pairs);
  int16_t renameRun(bool symbols);
  // Walks the selected rows sorted by key; the step answers whether it
  // changed the security.
  template <class Step>
  bool forSelected(int32_t sortKey, Step step);

  std::unique_ptr<VTextBox> labels_[5];
  std::unique_ptr<VTextBox> directoryText_, groupLabel_;
  std::unique_ptr<VPushButton> dataSheet_, properties_, distribution_, split_, add_, copy_, delete_, directory_,
      close_, help_, editGroups_;
  int32_t lastSelected_ = -1;
  // The security the split or distribution dialog works on.
  Security* adjusting_ = nullptr;
};
