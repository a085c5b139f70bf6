#pragma once
// IdlgStochasticDlg: the parameters of the stochastic oscillator (%K, %D
// and %D slowing periods, the moving-average method 'E', 'S' or 'W'). The
// caller's block comes in with its values, a title (null or empty keeps
// "Stochastic Oscillator") and optionally the plot's security; the
// constructor runs the dialog modally (with a null block it is built but
// not run). OK checks, in this order, digits only (3602), at least 1 (3611),
// a security with records (3604) and no more periods than it has records
// (3603); a failure says why, focuses the edit line and keeps the dialog
// open. Only a passing OK stores the values and sets `accepted`.
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"

class Security;

struct StochasticParams {
  int32_t kPeriods = 14;
  int32_t dPeriods = 3;
  int32_t slowingPeriods = 3;
  int32_t method = 'S';  // 'E', 'S', 'W'
  int16_t accepted = 0;
  const char* title = nullptr;
  Security* security = nullptr;
};

VCL_SLOT(IdlgStochasticDlg);

class IdlgStochasticDlg : public studies::ChartDialog {
  VCL_CLASS(IdlgStochasticDlg)

 public:
  static constexpr uint32_t kIdsNotANumber = 3602;
  static constexpr uint32_t kIdsTooManyPeriods = 3603;
  static constexpr uint32_t kIdsNoRecords = 3604;
  static constexpr uint32_t kIdsBelowOne = 3611;

  IdlgStochasticDlg();  // the class registry's: no controls
  IdlgStochasticDlg(VWindow* parent, StochasticParams* params);
  ~IdlgStochasticDlg() override;

  VEditLine* edit(int i) const { return edits_[i].get(); }
  VRadioButton* methodButton(int i) const { return methods_[i].get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  bool okClicked(VButton* button);
  bool refuse(uint32_t message, VWindow* focus);

  StochasticParams* params_ = nullptr;
  std::unique_ptr<VTextBox> labels_[3];
  std::unique_ptr<VEditLine> edits_[3];
  std::unique_ptr<VExclusiveGroup> group_;
  std::unique_ptr<VRadioButton> methods_[3];
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
};
