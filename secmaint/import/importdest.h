#pragma once
// The import destination (template 2036): the second half of every import
// of the security import dialog. It shows one security a reader has just
// filled, lets the user correct its name and symbol and choose the
// destination directory, and stores it there: the security of the same
// symbol (case ignored) and period is updated (prices merged, fundamentals
// copied), otherwise the security is added as a new one.
//
// One dialog serves a whole run; run() offers one security. Import All
// (answered Yes) stores the current security and sets the caller's
// import-all flag; later securities are then stored without a window, the
// first existing one met asking "ImportUpdateOpt" once per stretch.
//
// Unlike a store that only looks successful, a save that fails shows its
// reason (OK and Cancel; Cancel ends the run) and neither tells the
// security's clients nor marks the index changed, and an existing security
// that cannot be loaded shows 1061 and stores nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class Security;
class SecurityList;

VCL_SLOT(ImportDestDlg);

namespace secmaint {

constexpr int kImportDestTemplate = 2036;
constexpr uint32_t kImportDestHelpContext = 60429;
inline constexpr const char* kImportUpdateTemplate = "ImportUpdateOpt";
inline constexpr const char* kImportAllQuestion = "Import ALL selected securities to '%s'?";

constexpr int kIdDestName = 1128;
constexpr int kIdDestSymbol = 1129;
constexpr int kIdImportAll = 1101;
constexpr int kIdDestDirectoryButton = 4;
constexpr int kIdDestDirectoryText = 6;
constexpr int kIdFirstDate = 1130;
constexpr int kIdLastDate = 1121;
constexpr int kIdPeriodText = 1123;
constexpr int kIdOpenInterestText = 1122;
constexpr int kIdRecordCount = 1125;

constexpr uint32_t kIdsDaily = 901;
constexpr uint32_t kIdsWeekly = 902;
constexpr uint32_t kIdsMonthly = 903;
constexpr uint32_t kIdsYearly = 904;
constexpr uint32_t kIdsUnknownPeriod = 905;
constexpr uint32_t kIdsHasOpenInterest = 906;
constexpr uint32_t kIdsNoOpenInterest = 907;
constexpr uint32_t kIdsDestinationTitle = 920;
constexpr uint32_t kIdsIntraday = 938;
constexpr uint32_t kIdsMergeAtLimit = 1037;
constexpr uint32_t kIdsNotImported = 1061;
constexpr uint32_t kIdsAskUpdate = 1062;
constexpr uint32_t kIdsMergeRefusedHere = 5035;
constexpr uint32_t kIdsFundFieldsLabel = 5498;
constexpr uint32_t kIdsFundDatesLabel = 5499;
constexpr uint32_t kIdsHistoryOnly = 5550;
constexpr uint32_t kIdsCurrentOnly = 5551;
constexpr uint32_t kIdsBothKinds = 5552;
constexpr uint32_t kIdsNoSuchSecurity = 5553;

// The text of a period code as the dialog shows it; records is the
// security's record count (a 'U' of one record reads as unknown).
std::string periodText(uint8_t period, int32_t records);

}  // namespace secmaint

class ImportDestDlg : public VDialog {
  VCL_CLASS(ImportDestDlg)

 public:
  ImportDestDlg();  // the class registry's: builds nothing
  explicit ImportDestDlg(VWindow* parent);
  ~ImportDestDlg() override;
  bool free() override;
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;

  // Offers one security; returns when it was stored, skipped or the run
  // cancelled (*cancelFlag 1). mode 0 prices, 1 fundamentals.
  void run(Security* security, int16_t* cancelFlag, int16_t* importAllFlag, int16_t* indexChangedFlag,
           SecurityList* destination, int16_t mode);
  void showSecurity(Security* security);

  bool importAllClicked(VButton*);
  bool directoryClicked(VButton*);
  bool textChanged(VEditLine*);
  bool helpClicked(VButton*);

  VEditLine* nameEdit() const { return name_.get(); }
  VEditLine* symbolEdit() const { return symbol_.get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* importAllButton() const { return importAll_.get(); }
  VPushButton* directoryButton() const { return directory_.get(); }
  // A text control's text (the ids above), empty when it is hidden.
  std::string shownText(int id) const;

  // Shared by every destination dialog for the program run.
  static int32_t importUpdateChoice;  // 0 not asked, 1 update all, 2 ask each
  static VWindow* importMessageOwner;

 private:
  void store(bool okPressed);
  void update(int32_t position, bool okPressed);
  bool showSaveFailure(int16_t result, const std::string& name);
  void addNew();
  void finish();

  Security* imported_ = nullptr;
  SecurityList* destination_ = nullptr;
  int16_t* cancelFlag_ = nullptr;
  int16_t* importAllFlag_ = nullptr;
  int16_t* indexChangedFlag_ = nullptr;
  int16_t mode_ = 0;
  bool shown_ = false;

  std::unique_ptr<VEditLine> name_, symbol_;
  std::unique_ptr<VPushButton> ok_, importAll_, cancel_, directory_, help_;
  std::unique_ptr<VTextBox> texts_[12];
};
