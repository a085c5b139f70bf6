#pragma once
// SystemStopsDlg: "System Stops", the three stops of a system test, built
// in code and run modally by its constructor on a record it does not own.
// Each stop has an Enable box (which enables its amount, group and unit
// buttons), an amount and a unit (percent first, dollars); OK stores every
// field as shown without refusing any value (text that is no number reads
// as 0); Cancel leaves the record as it was.
#include <memory>

#include "platform/vclwin/vdialog.h"
#include "shell/system_test_records.h"
#include "studies/dialogs/dialog_common.h"

VCL_SLOT(SystemStopsDlg);

class SystemStopsDlg : public studies::ChartDialog {
  VCL_CLASS(SystemStopsDlg)

 public:
  static constexpr int32_t kHelpContext = 68630;
  static constexpr UINT kIdsNumber = 5026;
  static constexpr UINT kIdsPercent = 5087;
  static constexpr UINT kIdsDollars = 5088;
  enum Stop { Trailing = 0, MaxLoss = 1, Breakeven = 2 };

  SystemStopsDlg();
  SystemStopsDlg(VWindow* parent, app::SystemStops* stops);
  ~SystemStopsDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  bool okClicked(VButton* button);
  bool enableClicked(VButton* button);
  bool unitClicked(VButton* button);

  // The controls of a stop, in the order trailing, maximum loss, breakeven.
  struct StopControls {
    std::unique_ptr<VCheckBox> enable;
    std::unique_ptr<VEditLine> amount;
    std::unique_ptr<VExclusiveGroup> group;
    std::unique_ptr<VRadioButton> percent, dollars;
    std::unique_ptr<VTextBox> unitLabel;
  };
  StopControls& stop(int which) { return stops_[which]; }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  void fillControls();

  app::SystemStops* record_ = nullptr;
  StopControls stops_[3];
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::vector<std::unique_ptr<VTextBox>> texts_;
};
