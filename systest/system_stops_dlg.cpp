/*
 * Edits three stops, each with an enable box, an amount and a percent or dollars unit, through one
 * shared set of handlers. The controls of each stop sit together in an entry of stops_, so a
 * handler finds the stop by looking for the clicked button in that array. The constructor lays
 * everything out in code, fills it from the caller's record and runs the dialog before returning.
 * The record is written only by okClicked; the other handlers change controls alone. The field
 * arrays in fillControls and okClicked have to keep the same order as the entries of stops_.
 */
#include "systest/system_stops_dlg.h"

#include <cstdlib>
#include <string>

#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(SystemStopsDlg, VDialog);

namespace {

// Positions are fractions, not dialog units, so they scale with the size given to the dialog
// frame.
VFrame at(float x, float y, float w, float h) { return VFrame::fractions(x, y, w, h); }

std::string amountText(float v) {
  const std::string format = app::idText(SystemStopsDlg::kIdsNumber);
  return app::formatMessage(format.empty() ? "%.2f" : format, {app::fmt::arg(static_cast<double>(v))});
}

}  // namespace

SystemStopsDlg::SystemStopsDlg() = default;

SystemStopsDlg::SystemStopsDlg(VWindow* parent, app::SystemStops* stops)
    : studies::ChartDialog(VFrame::dialogUnits(42, 40, 340, 160), parent, kDefaultStyle, studies::dialogFont()) {
  putText("System Stops");
  // Builds one stop except for its unit label. The radio buttons get the group as parent, so their
  // fractions refer to the group and not to the dialog. Percent is added first and is therefore
  // selection 0, which unitClicked and okClicked rely on.
  auto make = [this](StopControls& c, VFrame enable, VFrame amount, VFrame group, const char* title,
                     VFrame percent, VFrame dollars) {
    c.enable = std::make_unique<VCheckBox>(enable, this, "Enable");
    c.amount = std::make_unique<VEditLine>(amount, this);
    c.group = std::make_unique<VExclusiveGroup>(group, this, title);
    c.percent = std::make_unique<VRadioButton>(percent, c.group.get(), "Percent (%)");
    c.dollars = std::make_unique<VRadioButton>(dollars, c.group.get(), "Dollars ($)");
    c.group->addButton(c.percent.get());
    c.group->addButton(c.dollars.get());
  };
  make(stops_[Trailing], at(0.0176f, 0.0312f, 0.2676f, 0.0625f), at(0.3f, 0.1875f, 0.0941f, 0.075f),
       at(0.0176f, 0.0938f, 0.4912f, 0.375f), "Trailing Stop", at(0.0479f, 0.678f, 0.2934f, 0.1695f),
       at(0.4072f, 0.678f, 0.2874f, 0.1695f));
  make(stops_[MaxLoss], at(0.0176f, 0.5063f, 0.3382f, 0.0688f), at(0.1235f, 0.75f, 0.0941f, 0.075f),
       at(0.0176f, 0.575f, 0.4912f, 0.3875f), "Maximum Loss Stop", at(0.0479f, 0.7213f, 0.2934f, 0.1639f),
       at(0.4072f, 0.7213f, 0.2874f, 0.1639f));
  make(stops_[Breakeven], at(0.5324f, 0.0312f, 0.3382f, 0.0625f), at(0.6559f, 0.4437f, 0.0941f, 0.075f),
       at(0.5324f, 0.0938f, 0.45f, 0.5813f), "Breakeven Stop", at(0.0588f, 0.7935f, 0.3203f, 0.1087f),
       at(0.451f, 0.7935f, 0.3137f, 0.1087f));
  ok_ = std::make_unique<VPushButton>(at(0.5559f, 0.7812f, 0.1176f, 0.1125f), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(at(0.6971f, 0.7812f, 0.1176f, 0.1125f), this, "Cancel");
  help_ = std::make_unique<VPushButton>(at(0.8382f, 0.7812f, 0.1176f, 0.1125f), this, "Help");
  // The fixed texts are never changed after this, but texts_ has to own them so that they last as
  // long as the dialog.
  auto text = [this](VFrame f, const char* t) {
    texts_.push_back(std::make_unique<VTextBox>(f, this, t));
    return texts_.back().get();
  };
  text(at(0.5559f, 0.3812f, 0.4235f, 0.0542f), "The breakeven stop will be valid only after");
  text(at(0.5559f, 0.45f, 0.1f, 0.0625f), "a gain of");
  // The three unit labels must exist before fillControls runs, because unitClicked writes to them
  // without a null check.
  stops_[Trailing].unitLabel = std::make_unique<VTextBox>(at(0.4059f, 0.1937f, 0.0824f, 0.0625f), this);
  text(at(0.0412f, 0.2625f, 0.3206f, 0.0625f), "of the most recent gain is lost.");
  text(at(0.0412f, 0.2f, 0.2588f, 0.0562f), "Exit the current position if");
  text(at(0.0412f, 0.6812f, 0.4441f, 0.0562f), "Exit the current position if losses from trade");
  text(at(0.0412f, 0.7563f, 0.0824f, 0.0562f), "exceed");
  stops_[MaxLoss].unitLabel = std::make_unique<VTextBox>(at(0.2265f, 0.7563f, 0.0912f, 0.0688f), this);
  stops_[Breakeven].unitLabel = std::make_unique<VTextBox>(at(0.7588f, 0.45f, 0.1029f, 0.0625f), this);
  text(at(0.5559f, 0.2f, 0.4147f, 0.0688f), "This stop exits the current position if");
  text(at(0.5559f, 0.2625f, 0.4088f, 0.0625f), "equity drops below the entry equity.");
  // Comes after the last control is created, so that it covers them all.
  setFontForControls(studies::dialogFont());
  record_ = stops;
  // With no record the controls are built but the dialog is not run.
  if (!record_) return;
  fillControls();
  modal();
}

SystemStopsDlg::~SystemStopsDlg() = default;

int32_t SystemStopsDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void SystemStopsDlg::fillControls() {
  ok_->uponClick(this, &SystemStopsDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  const app::SystemStops& r = *record_;
  // The arrays bring the record's separate fields under one index. This works only while Trailing,
  // MaxLoss and Breakeven are 0, 1 and 2.
  const int16_t enabled[3] = {r.trailingEnabled, r.maxLossEnabled, r.breakevenEnabled};
  const int16_t units[3] = {r.trailingUnit, r.maxLossUnit, r.breakevenUnit};
  const float amounts[3] = {r.trailingAmount, r.maxLossAmount, r.breakevenGain};
  for (int k = 0; k < 3; ++k) {
    StopControls& c = stops_[k];
    c.enable->uponClick(this, &SystemStopsDlg::enableClicked);
    c.percent->uponClick(this, &SystemStopsDlg::unitClicked);
    c.dollars->uponClick(this, &SystemStopsDlg::unitClicked);
    c.enable->check(enabled[k] != 0);
    // The handlers are called directly to bring the dependent controls into line with the record:
    // first the enabled state, then the unit selection with its label. Unit 2 picks percent and
    // any other value dollars.
    enableClicked(c.enable.get());
    unitClicked(units[k] == 2 ? c.percent.get() : c.dollars.get());
    c.amount->putText(amountText(amounts[k]).c_str());
  }
}

// Acts only on the stop that owns the button. The amount, the group and both radio buttons are
// switched one by one; the unit label is left alone.
bool SystemStopsDlg::enableClicked(VButton* button) {
  for (StopControls& c : stops_) {
    if (c.enable.get() != button) continue;
    const bool on = c.enable->isChecked();
    c.amount->enable(on);
    c.group->enable(on);
    c.percent->enable(on);
    c.dollars->enable(on);
  }
  return true;
}

// Sets the selection and the label beside the amount together, so the two cannot disagree. A
// button that belongs to no stop changes nothing.
bool SystemStopsDlg::unitClicked(VButton* button) {
  for (StopControls& c : stops_) {
    const bool percent = c.percent.get() == button;
    if (!percent && c.dollars.get() != button) continue;
    c.group->select(percent ? 0 : 1);
    c.unitLabel->putText(app::idText(percent ? kIdsPercent : kIdsDollars).c_str());
  }
  return true;
}

bool SystemStopsDlg::okClicked(VButton*) {
  if (!record_) return endModal();
  app::SystemStops& r = *record_;
  // Pointers this time, in the same order as in fillControls, so that one loop can write back all
  // nine fields.
  int16_t* enabled[3] = {&r.trailingEnabled, &r.maxLossEnabled, &r.breakevenEnabled};
  int16_t* units[3] = {&r.trailingUnit, &r.maxLossUnit, &r.breakevenUnit};
  float* amounts[3] = {&r.trailingAmount, &r.maxLossAmount, &r.breakevenGain};
  for (int k = 0; k < 3; ++k) {
    // Unit and amount are stored for a disabled stop too, so its settings are there again when it
    // is next enabled. Percent with "5" is stored as unit 2 and amount 5; an empty edit gives 0.
    StopControls& c = stops_[k];
    *enabled[k] = c.enable->isChecked() ? 1 : 0;
    *units[k] = c.group->selection() == 0 ? 2 : 1;
    *amounts[k] = static_cast<float>(std::atof(c.amount->getText().str().c_str()));
  }
  // Set before endModal so that the run ends with 1 when the user accepts.
  setModalResult(1);
  return endModal();
}
