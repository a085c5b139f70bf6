#pragma once
// Zigzag: the "Zig Zag" dialog, the reversal amount of a zig zag plot and
// whether it counts points (method 1) or percent (2). The constructor fills
// it from the caller's record (the amount with "%.4f") and runs it modally;
// with a null record it is built but not run. OK refuses a character other
// than a digit or a point (3602) and an amount not above 0 (3611), keeping
// the dialog open; otherwise the amount (the standard conversion of the
// text, so "1.2.3" is 1.2) and the selected method are stored and
// `accepted` set. Cancel leaves the record as it was.
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"

struct ZigzagSettings {
  float amount = 5.0f;
  int32_t method = 2;  // 1 points, 2 percent
  int32_t callerValue = 0;  // the caller's; the dialog leaves it alone
  int16_t accepted = 0;
  const char* title = nullptr;
};

VCL_SLOT(Zigzag);

class Zigzag : public studies::ChartDialog {
  VCL_CLASS(Zigzag)

 public:
  Zigzag();  // the class registry's: no controls
  Zigzag(VWindow* parent, ZigzagSettings* settings);
  ~Zigzag() override;

  VEditLine* amountEdit() const { return amount_.get(); }
  VRadioButton* pointsButton() const { return points_.get(); }
  VRadioButton* percentButton() const { return percent_.get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  bool okClicked(VButton* button);

  ZigzagSettings* settings_ = nullptr;
  std::unique_ptr<VTextBox> prompt_;
  std::unique_ptr<VEditLine> amount_;
  std::unique_ptr<VExclusiveGroup> group_;
  std::unique_ptr<VRadioButton> points_, percent_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
};
