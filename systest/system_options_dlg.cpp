/*
 * Carries one record of test options into a set of controls and back. The constructor builds the
 * controls and, given a record, fills them and runs the dialog, so the record is final once
 * construction ends. While the dialog is open the click handlers only read the record, and
 * okClicked is the one place that writes it. The record's unit codes differ from the button
 * positions, so fillControls and okClicked must translate them in opposite directions and be
 * changed together.
 */
#include "systest/system_options_dlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/msgbox.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(SystemOptionsDlg, VDialog);

namespace {

// The number format comes from the string table, with two decimals as the fallback, which shows
// 2.5 as 2.50.
std::string amountText(float v) {
  const std::string format = app::idText(SystemOptionsDlg::kIdsNumber);
  return app::formatMessage(format.empty() ? "%.2f" : format, {app::fmt::arg(static_cast<double>(v))});
}

// Reads the leading number and gives 0 when there is none: "12abc" is 12 and an empty edit is 0.
// An empty commission therefore counts as no commission, while an empty capital or margin fails
// its check in okClicked.
double numberOf(VEditLine* edit) { return std::atof(edit->getText().str().c_str()); }

}  // namespace

SystemOptionsDlg::SystemOptionsDlg() = default;

// The order of the addButton calls defines the selection indexes used below: fill at close 0 and
// at next open 1, commission percent 0 and dollars 1, capital dollars 0 and shares 1. Without a
// record the controls exist but the dialog is not run.
SystemOptionsDlg::SystemOptionsDlg(VWindow* parent, app::SystemTestOptions* options)
    : studies::ChartDialog(platform::res::ResName(kTemplate), parent), options_(options) {
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kHelp, this);
  skipFirst_ = std::make_unique<VCheckBox>(kSkipFirst, this);
  closeAtEnd_ = std::make_unique<VCheckBox>(kCloseAtEnd, this);
  fromStart_ = std::make_unique<VCheckBox>(kInterestFromStart, this);
  tradeLong_ = std::make_unique<VCheckBox>(kTradeLong, this);
  tradeShort_ = std::make_unique<VCheckBox>(kTradeShort, this);
  pointsOnly_ = std::make_unique<VCheckBox>(kPointsOnly, this);
  fill_ = std::make_unique<VExclusiveGroup>(kFillGroup, this);
  fillClose_ = std::make_unique<VRadioButton>(kFillClose, this);
  fillNextOpen_ = std::make_unique<VRadioButton>(kFillNextOpen, this);
  fill_->addButton(fillClose_.get());
  fill_->addButton(fillNextOpen_.get());
  commission_ = std::make_unique<VExclusiveGroup>(kCommissionGroup, this);
  percent_ = std::make_unique<VRadioButton>(kCommissionPercent, this);
  dollars_ = std::make_unique<VRadioButton>(kCommissionDollars, this);
  commission_->addButton(percent_.get());
  commission_->addButton(dollars_.get());
  capital_ = std::make_unique<VExclusiveGroup>(kCapitalGroup, this);
  capitalDollars_ = std::make_unique<VRadioButton>(kCapitalDollars, this);
  capitalShares_ = std::make_unique<VRadioButton>(kCapitalShares, this);
  capital_->addButton(capitalDollars_.get());
  capital_->addButton(capitalShares_.get());
  entry_ = std::make_unique<VEditLine>(kEntryCommission, this);
  exit_ = std::make_unique<VEditLine>(kExitCommission, this);
  amount_ = std::make_unique<VEditLine>(kCapital, this);
  margin_ = std::make_unique<VEditLine>(kMargin, this);
  marginInterest_ = std::make_unique<VEditLine>(kMarginInterest, this);
  cashInterest_ = std::make_unique<VEditLine>(kCashInterest, this);
  if (!options_) return;
  fillControls();
  modal();
}

SystemOptionsDlg::~SystemOptionsDlg() = default;

int32_t SystemOptionsDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void SystemOptionsDlg::fillControls() {
  ok_->uponClick(this, &SystemOptionsDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  capitalDollars_->uponClick(this, &SystemOptionsDlg::capitalUnitClicked);
  capitalShares_->uponClick(this, &SystemOptionsDlg::capitalUnitClicked);
  pointsOnly_->uponClick(this, &SystemOptionsDlg::pointsOnlyClicked);

  const app::SystemTestOptions& o = *options_;
  skipFirst_->check(o.skipFirstSignal != 0);
  closeAtEnd_->check(o.closeAtEnd != 0);
  fromStart_->check(o.interestFromStart != 0);
  tradeLong_->check(o.tradeLong != 0);
  tradeShort_->check(o.tradeShort != 0);
  fill_->select(o.fillAtNextOpen != 0 ? 1 : 0);
  // Commission unit 2 means percent, at index 0; any other value selects dollars. For the capital,
  // unit 1 means dollars, at index 0, and any other value selects shares.
  commission_->select(o.commissionUnit == 2 ? 0 : 1);
  capital_->select(o.capitalUnit == 1 ? 0 : 1);
  // One edit serves both units, so its content depends on the unit: a formatted amount for
  // dollars, a plain whole number for shares.
  if (o.capitalUnit == 1)
    amount_->putText(amountText(o.initialCapital).c_str());
  else
    amount_->putText(std::to_string(o.initialShares).c_str());
  entry_->putText(amountText(o.entryCommission).c_str());
  exit_->putText(amountText(o.exitCommission).c_str());
  margin_->putText(amountText(o.marginPercent).c_str());
  cashInterest_->putText(amountText(o.cashInterestRate).c_str());
  marginInterest_->putText(amountText(o.marginInterestRate).c_str());
  pointsOnly_->check(o.pointsOnly != 0);
  // Called directly so that the enabled states match the record from the start, without waiting
  // for a click.
  pointsOnlyClicked(pointsOnly_.get());
}

// The sense is reversed: a checked box disables the controls. They keep their contents, and
// okClicked still reads and checks the capital and margin.
bool SystemOptionsDlg::pointsOnlyClicked(VButton*) {
  const bool on = !pointsOnly_->isChecked();
  capitalDollars_->enable(on);
  capitalShares_->enable(on);
  amount_->enable(on);
  margin_->enable(on);
  marginInterest_->enable(on);
  cashInterest_->enable(on);
  return true;
}

// The amount shown comes from the record, which holds dollars and shares in separate fields. A
// number typed but not yet accepted is therefore replaced when either button is clicked.
bool SystemOptionsDlg::capitalUnitClicked(VButton* button) {
  if (!options_) return true;
  if (button == capitalShares_.get()) {
    capital_->select(1);
    amount_->putText(std::to_string(options_->initialShares).c_str());
  } else {
    capital_->select(0);
    amount_->putText(amountText(options_->initialCapital).c_str());
  }
  return true;
}

bool SystemOptionsDlg::okClicked(VButton*) {
  if (!options_) return endModal();
  // Shows the message, moves the focus to the edit concerned and returns true without ending the
  // dialog, so the user can correct the value.
  auto refuse = [this](UINT id, VEditLine* edit) {
    MsgBoxIds(0x10, this, appTitleId, id);
    if (edit) SetFocus(edit->hwnd());
    return true;
  };
  // Everything is checked before anything is stored, so that Cancel after
  // a refusal leaves the record as it was.
  const bool dollars = capital_->selection() == 0;
  const double capital = numberOf(amount_.get());
  // Written as a negated comparison so that NaN, which atof can return and which fails every
  // comparison, is refused as well. The margin check below has the same form.
  if (!(capital > 0.0)) return refuse(kIdsBadCapital, amount_.get());
  // Shares are cut to a whole number, so the test above is not enough for them: "0.5" is greater
  // than 0 but gives 0 shares and is refused, while "100.9" is stored as 100.
  const long shares = std::atol(amount_->getText().str().c_str());
  if (!dollars && shares < 1) return refuse(kIdsBadCapital, amount_.get());
  const double entry = numberOf(entry_.get());
  if (entry < 0.0) return refuse(kIdsBadCommission, entry_.get());
  const double exit = numberOf(exit_.get());
  if (exit < 0.0) return refuse(kIdsBadCommission, exit_.get());
  const double margin = numberOf(margin_.get());
  if (!(margin >= 1.0 && margin <= 100.0)) return refuse(kIdsBadMargin, margin_.get());

  app::SystemTestOptions& o = *options_;
  o.skipFirstSignal = skipFirst_->isChecked() ? 1 : 0;
  o.closeAtEnd = closeAtEnd_->isChecked() ? 1 : 0;
  o.interestFromStart = fromStart_->isChecked() ? 1 : 0;
  o.tradeLong = tradeLong_->isChecked() ? 1 : 0;
  o.tradeShort = tradeShort_->isChecked() ? 1 : 0;
  o.pointsOnly = pointsOnly_->isChecked() ? 1 : 0;
  o.fillAtNextOpen = fill_->selection() == 0 ? 0 : 1;
  // The reverse of the mapping in fillControls: index 0 is stored as 2, index 1 as 1.
  o.commissionUnit = commission_->selection() == 0 ? 2 : 1;
  o.capitalUnit = dollars ? 1 : 0;
  // Only the field of the chosen unit is written. The other keeps its old value, which
  // capitalUnitClicked shows if the user later changes the unit.
  if (dollars)
    o.initialCapital = static_cast<float>(capital);
  else
    o.initialShares = static_cast<int32_t>(shares);
  o.entryCommission = static_cast<float>(entry);
  o.exitCommission = static_cast<float>(exit);
  o.marginPercent = static_cast<float>(margin);
  o.cashInterestRate = static_cast<float>(numberOf(cashInterest_.get()));
  o.marginInterestRate = static_cast<float>(numberOf(marginInterest_.get()));
  setModalResult(1);
  return endModal();
}
