#pragma once
// The two dialogs that the indicator plots open for their own families.
//
// IdlgIdmDlg ("Directional Movement Index"): which of the six directional
// movement indicators to draw. The constructor sets the caller's cell to 0
// and runs the dialog; OK writes the kind of the checked choice (36 DX to
// 41 CSI), Cancel leaves 0. The choice made last is offered first the next
// time while the program runs (DX at start).
//
// IdlgPvoDlg ("Price Oscillator", or the record's title): the two periods,
// the calculation method (1 points, 2 percent) and the averaging letter
// ('E', 'S', 'W') of the price and volume oscillators. OK checks digits only
// (3602, each field), both above 0 (3611, focus on the second field), a
// security with records (3604) and no period beyond its records (3603);
// a refusal says why and keeps the dialog open with the record unchanged.
// A method or letter the dialog does not know selects no choice and is kept
// when the user chooses none.
//
// With a null cell or record either dialog is built and not run.
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"

class Security;

VCL_SLOT(IdlgIdmDlg);

class IdlgIdmDlg : public studies::ChartDialog {
  VCL_CLASS(IdlgIdmDlg)

 public:
  static constexpr int kChoices = 6;
  static constexpr int32_t kFirstKind = 36;  // DX; the others follow in order
  static constexpr int32_t kHelpContext = 53269;

  IdlgIdmDlg();  // the class registry's: no controls
  IdlgIdmDlg(VWindow* parent, int32_t* result);
  ~IdlgIdmDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  // The choice offered first (0 DX .. 5 CSI); tests start from a known one.
  static int lastDmiChoice();
  static void setLastDmiChoice(int index);

  VRadioButton* choice(int i) const { return choices_[i].get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  void init(int32_t* result);
  bool choiceClicked(VButton* button);
  bool acceptChoice(VButton* button);

  int32_t* result_ = nullptr;
  std::unique_ptr<VRadioButton> choices_[kChoices];
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
};

// What the oscillator dialog edits; the caller owns and fills it.
struct PriceOscillatorParams {
  int32_t firstPeriod = 10;
  int32_t secondPeriod = 20;
  int32_t calculationMethod = 1;  // 1 points, 2 percent
  int32_t averagingMethod = 'S';  // 'E', 'S', 'W'
  int16_t accepted = 0;
  const char* title = nullptr;
  Security* security = nullptr;
};

VCL_SLOT(IdlgPvoDlg);

class IdlgPvoDlg : public studies::ChartDialog {
  VCL_CLASS(IdlgPvoDlg)

 public:
  static constexpr uint32_t kIdsNotANumber = 3602;
  static constexpr uint32_t kIdsTooManyPeriods = 3603;
  static constexpr uint32_t kIdsNoRecords = 3604;
  static constexpr uint32_t kIdsBelowOne = 3611;

  IdlgPvoDlg();  // the class registry's: no controls
  IdlgPvoDlg(VWindow* parent, PriceOscillatorParams* params);
  ~IdlgPvoDlg() override;

  VEditLine* periodEdit(int i) const { return edits_[i].get(); }
  // In the order the groups hold them: percent, point; exponential,
  // simple, weighted.
  VRadioButton* calculationButton(int i) const { return calculation_[i].get(); }
  VRadioButton* averagingButton(int i) const { return averaging_[i].get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  void init(PriceOscillatorParams* params);
  bool acceptParams(VButton* button);
  bool refuse(uint32_t message, VWindow* focus);

  PriceOscillatorParams* params_ = nullptr;
  std::unique_ptr<VTextBox> prompts_[2];
  std::unique_ptr<VEditLine> edits_[2];
  std::unique_ptr<VExclusiveGroup> calculationGroup_, averagingGroup_;
  std::unique_ptr<VRadioButton> calculation_[2], averaging_[3];
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
};
