#pragma once
// SystemOptionsDlg: the options of a system test (template 2028), run
// modally by its constructor on a record it does not own. OK checks every
// amount first (starting capital or shares above 0 and, for shares, at
// least one whole share: 5106; commissions 0 or more: 5108; margin 1 to
// 100: 5107) and keeps the dialog open on a refusal with nothing stored;
// only an accepted OK stores the check boxes, groups and amounts. Cancel
// leaves the record as it was. Points-only disables the starting capital,
// margin and both interest rates; the capital buttons refill the capital
// edit from the record.
#include <memory>

#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"
#include "shell/system_test_records.h"

VCL_SLOT(SystemOptionsDlg);

class SystemOptionsDlg : public studies::ChartDialog {
  VCL_CLASS(SystemOptionsDlg)

 public:
  static constexpr int kTemplate = 2028;
  static constexpr int32_t kHelpContext = 68619;
  static constexpr UINT kIdsNumber = 5026;
  static constexpr UINT kIdsBadCapital = 5106;
  static constexpr UINT kIdsBadMargin = 5107;
  static constexpr UINT kIdsBadCommission = 5108;
  enum Control {
    kRulesGroup = 105, kSkipFirst = 102, kCloseAtEnd = 101, kInterestFromStart = 134,
    kSidesGroup = 106, kTradeLong = 103, kTradeShort = 104,
    kFillGroup = 128, kFillClose = 116, kFillNextOpen = 117,
    kCommissionGroup = 107, kCommissionPercent = 108, kCommissionDollars = 109,
    kEntryCommission = 112, kExitCommission = 113,
    kCapitalGroup = 118, kCapitalDollars = 131, kCapitalShares = 130,
    kCapital = 122, kMargin = 123, kMarginInterest = 133, kCashInterest = 124,
    kPointsOnly = 135, kHelp = 9
  };

  SystemOptionsDlg();
  SystemOptionsDlg(VWindow* parent, app::SystemTestOptions* options);
  ~SystemOptionsDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  bool okClicked(VButton* button);
  bool capitalUnitClicked(VButton* button);
  bool pointsOnlyClicked(VButton* button);

 private:
  void fillControls();

  app::SystemTestOptions* options_ = nullptr;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::unique_ptr<VCheckBox> skipFirst_, closeAtEnd_, fromStart_, tradeLong_, tradeShort_, pointsOnly_;
  std::unique_ptr<VExclusiveGroup> fill_, commission_, capital_;
  std::unique_ptr<VRadioButton> fillClose_, fillNextOpen_, percent_, dollars_, capitalDollars_, capitalShares_;
  std::unique_ptr<VEditLine> entry_, exit_, amount_, margin_, marginInterest_, cashInterest_;
};
