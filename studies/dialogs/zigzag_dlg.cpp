/*
 * Runs a modal dialog from its constructor to edit an amount and a choice between points and
 * percent in the caller's settings. The settings are read once before the modal loop and written
 * only by okClicked after both checks pass, so a refused or cancelled dialog changes nothing but
 * the accepted flag, cleared at the start.
 */
#include "studies/dialogs/zigzag_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/kadmos32.h"
#include "shell/msgbox.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(Zigzag, VDialog);

namespace {

constexpr uint32_t kIdsNotANumber = 3602;
constexpr uint32_t kIdsNotPositive = 3611;

}  // namespace

Zigzag::Zigzag() = default;

Zigzag::Zigzag(VWindow* parent, ZigzagSettings* settings)
    : studies::ChartDialog(VFrame::dialogUnits(61, 17, 204, 95), parent, kDefaultStyle, studies::dialogFont()) {
  putText("Zig Zag");
  prompt_ = std::make_unique<VTextBox>(VFrame::fractions(0.0392f, 0.0421f, 0.4559f, 0.1895f), this,
                                       "Enter the Zig Zag amount :");
  amount_ = std::make_unique<VEditLine>(VFrame::fractions(0.5294f, 0.0526f, 0.4069f, 0.1579f), this);
  group_ = std::make_unique<VExclusiveGroup>(VFrame::fractions(0.0441f, 0.2632f, 0.8971f, 0.4000f), this,
                                             "Calculation Method");
  points_ = std::make_unique<VRadioButton>(VFrame::fractions(0.5464f, 0.3243f, 0.2131f, 0.3784f), group_.get(),
                                           "P&oints");
  percent_ = std::make_unique<VRadioButton>(VFrame::fractions(0.0437f, 0.3243f, 0.2842f, 0.4054f), group_.get(),
                                            "&Percent");
  // The order of adding sets the group's index: points is 0 and percent 1, although percent stands
  // to the left. The select calls below rely on it.
  group_->addButton(points_.get());
  group_->addButton(percent_.get());
  ok_ = std::make_unique<VPushButton>(VFrame::fractions(0.1275f, 0.7895f, 0.1961f, 0.1474f), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(VFrame::fractions(0.4020f, 0.7895f, 0.1961f, 0.1474f), this, "Cancel");
  help_ = std::make_unique<VPushButton>(VFrame::fractions(0.6765f, 0.7895f, 0.1961f, 0.1474f), this, "&Help");
  setFontForControls(studies::dialogFont());

  settings_ = settings;
  if (!settings_) return;
  if (settings_->title && *settings_->title) putText(settings_->title);
  char text[64];
  // Four decimals are shown and OK reads the text back, so an untouched 2.00004 is stored as 2.
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(settings_->amount));
  amount_->putText(text);
  // The stored method is the index plus one; another value selects nothing here.
  if (settings_->method == 1) group_->select(0);
  else if (settings_->method == 2) group_->select(1);
  settings_->accepted = 0;
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  ok_->uponClick(this, &Zigzag::okClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  modal();
}

Zigzag::~Zigzag() = default;

bool Zigzag::okClicked(VButton*) {
  if (!settings_) return endModal();
  const char* caption = settings_->title ? settings_->title : "";
  const std::string text = amount_->getText().str();
  // The list has no sign or exponent, so "-5" is refused as not a number rather than as not
  // positive.
  if (!ValidChar(text.c_str(), "0123456789.")) {
    MsgBoxFormatId(0x30, this, caption, kIdsNotANumber);
    SetFocus(amount_->hwnd());
    return true;
  }
  const double value = std::strtod(text.c_str(), nullptr);
  // Catches "0" and also an empty text or a lone ".", which strtod turns into 0.
  if (!(value > 0.0)) {
    MsgBoxFormatId(0x30, this, caption, kIdsNotPositive);
    SetFocus(amount_->hwnd());
    return true;
  }
  settings_->amount = static_cast<float>(value);
  // With neither button checked the method stays as it was.
  if (points_->isChecked()) settings_->method = 1;
  else if (percent_->isChecked()) settings_->method = 2;
  settings_->accepted = 1;
  setModalResult(1);
  return endModal();
}


