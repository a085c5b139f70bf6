/*
 * Runs one form in two ways, chosen by whether a plot target was handed over. The constructor
 * builds the controls, wires the two buttons to handlers for that mode and fills the fields from
 * the plot or from the event record. Both confirming handlers read the text back through
 * readEntries, so no numbers reach the plot or the record unless all entries passed. The field for
 * the reversal is shared by two methods, and shownMode_ records whose number it currently holds.
 */
#include "studies/dialogs/pointfigure_dlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "calendar/pricerecord.h"
#include "chart/chartmdi.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "studies/dialogs/dialog_common.h"

VCL_REGISTER(PointfigureDlg, VDialog);

namespace studies {

PointFigureTarget::~PointFigureTarget() = default;

// Does nothing without a window. `accepted` and `primary` are not passed on, so whether the user
// cancelled is for the caller to test first.
void applyPointFigureValues(ChartMdi* window, const PointFigureValues& v) {
  if (window) window->setPointFigureParameters(v.reversal, v.reversalMode, v.boxSize, v.colorNewMonths, v.startDate);
}

// Example: a highest high of 60 and a lowest low of 10 give (60 - 10) / 50 = 1.0. A null security
// or one with no records gets 5.0.
float proposedBoxSize(const Security* security) {
  if (security && security->recordCount > 0) {
    const float hi = security->highestHigh(), lo = security->lowestLow();
    // One unusable end of the range is enough to fall back to 5.0, since the difference would then
    // mean nothing.
    if (!isSentinel(hi) && !isSentinel(lo) && std::isfinite(hi) && std::isfinite(lo))
      return (hi - lo) / 50.0f;
  }
  return 5.0f;
}

}  // namespace studies

namespace {

constexpr const char* kBoxesLabel = "N Boxes";
constexpr const char* kPercentLabel = "% of Close";

std::string formatInt(int32_t v) { return std::to_string(v); }

// The text is later parsed back, so three decimals also limit what gets applied: 1.23456 shows as
// 1.235, and confirming without an edit applies 1.235. Even the largest float needs fewer than 64
// characters in this format.
std::string formatBoxSize(float size) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(size));
  return text;
}

}  // namespace

PointfigureDlg::PointfigureDlg() = default;

// A plot wins over an event: event_ stays null when both are given. Its initializer tests the
// member plot_, not the parameter, which is already empty after the move. This relies on plot_
// being declared before event_ in the class.
PointfigureDlg::PointfigureDlg(VWindow* parent, std::unique_ptr<studies::PointFigureTarget> plot, ChartWindow*,
                               studies::PointFigureValues* event, int16_t proposeBoxSize)
    : VDialog(VFrame::dialogUnits(70, 70, 168, 69), parent, kDefaultStyle, studies::dialogFont()),
      plot_(std::move(plot)),
      event_(plot_ ? nullptr : event) {
  putText(kTitle);
  constexpr float kButtonTop = 0.7246f, kButtonWidth = 0.2083f, kButtonHeight = 0.1739f;
  if (plot_) {
    end_ = std::make_unique<VPushButton>(VFrame::fractions(0.7500f, kButtonTop, kButtonWidth, kButtonHeight), this,
                                         "Close");
    apply_ = std::make_unique<VPushButton>(VFrame::fractions(0.5060f, kButtonTop, kButtonWidth, kButtonHeight),
                                           this, "Change", true);
    apply_->uponClick(this, &PointfigureDlg::changeClicked);
    end_->uponClick(this, &PointfigureDlg::closeClicked);
  } else {
    apply_ = std::make_unique<VPushButton>(VFrame::fractions(0.5060f, kButtonTop, kButtonWidth, kButtonHeight),
                                           this, "OK", true);
    end_ = std::make_unique<VPushButton>(VFrame::fractions(0.7500f, kButtonTop, kButtonWidth, kButtonHeight), this,
                                         "Cancel");
    apply_->uponClick(this, &PointfigureDlg::okClicked);
    end_->uponClick(this, &PointfigureDlg::cancelClicked);
  }
  reversalLabel_ = std::make_unique<VTextBox>(VFrame::fractions(0.0476f, 0.0580f, 0.2083f, 0.1739f), this, "");
  reversal_ = std::make_unique<VEditLine>(VFrame::fractions(0.0476f, 0.2319f, 0.2083f, 0.1739f), this);
  boxSizeLabel_ =
      std::make_unique<VTextBox>(VFrame::fractions(0.3274f, 0.0580f, 0.2083f, 0.1739f), this, "Box Size");
  boxSize_ = std::make_unique<VEditLine>(VFrame::fractions(0.3274f, 0.2319f, 0.2083f, 0.1739f), this);
  startLabel_ =
      std::make_unique<VTextBox>(VFrame::fractions(0.5893f, 0.0725f, 0.3810f, 0.1304f), this, "View Start Date");
  startDate_ = std::make_unique<VEditLine>(VFrame::fractions(0.5952f, 0.2319f, 0.3571f, 0.1739f), this);
  method_ = std::make_unique<VExclusiveGroup>(VFrame::fractions(0.0476f, 0.4203f, 0.4226f, 0.4928f), this,
                                              "Reversal Method");
  boxes_ = std::make_unique<VRadioButton>(VFrame::fractions(0.0563f, 0.2424f, 0.9014f, 0.3636f), method_.get(),
                                          kBoxesLabel);
  percent_ = std::make_unique<VRadioButton>(VFrame::fractions(0.0563f, 0.5758f, 0.9014f, 0.3333f), method_.get(),
                                            "Percent Of Close");
  months_ = std::make_unique<VCheckBox>(VFrame::fractions(0.5238f, 0.4783f, 0.4226f, 0.1739f), this,
                                        "Color New Months");
  percent_->uponClick(this, &PointfigureDlg::percentClicked);
  boxes_->uponClick(this, &PointfigureDlg::boxesClicked);
  setFontForControls(studies::dialogFont());

  // These values remain when neither a plot nor an event was given; the form then opens on boxes
  // with a reversal of 0.
  float size = 1.0f;
  int16_t months = 0;
  int32_t amount = 0, mode = 0;
  if (plot_) {
    size = plot_->boxSize();
    months = plot_->colorNewMonths();
    amount = plot_->reversalAmount();
    mode = plot_->reversalMode();
    showStartDate(plot_->viewStartDate());
  } else if (event_) {
    months = event_->colorNewMonths;
    amount = event_->reversal;
    mode = event_->reversalMode;
    showStartDate(event_->startDate);
    // A proposal replaces the record's own box size in the field only; the record itself changes
    // on OK.
    size = proposeBoxSize ? studies::proposedBoxSize(event_->primary) : event_->boxSize;
  }
  // Every mode other than 0 counts as percent. With amount 5 and mode 1, percentValue_ becomes 5
  // and boxCount_ 3, so the field opens with 5, a click on the boxes button shows 3, and a click
  // back shows 5.
  shownMode_ = mode == 0 ? 0 : 1;
  if (mode == 0) {
    boxCount_ = amount;
    percentValue_ = 10;
    method_->select(0);
    reversalLabel_->putText(kBoxesLabel);
  } else {
    percentValue_ = amount;
    boxCount_ = 3;
    method_->select(1);
    reversalLabel_->putText(kPercentLabel);
  }
  months_->check(months != 0);
  showBoxSize(size);
  showReversal(amount);
  update();
  show();
}

PointfigureDlg::~PointfigureDlg() = default;

// The dialog must live on the heap, and no member may be touched after this call. Deleting it also
// destroys the plot target it owns.
bool PointfigureDlg::free() {
  delete this;
  return true;
}

// The edit line is null in a dialog made by the default constructor, hence the test here and in
// showBoxSize.
void PointfigureDlg::showStartDate(const Date& date) {
  if (startDate_) startDate_->putText(date.formatDate(3, 3, 2, '/'));
}

void PointfigureDlg::showBoxSize(float size) {
  if (boxSize_) boxSize_->putText(formatBoxSize(size).c_str());
}

void PointfigureDlg::showReversal(int32_t amount) { reversal_->putText(formatInt(amount).c_str()); }

// Switching keeps what was typed for the method left, so each method
// shows its own number again.
bool PointfigureDlg::percentClicked(VButton*) {
  // Stores the text only if it belongs to the box count; a second click on the percent button
  // would otherwise save a percentage there. Typing 4 for boxes and switching stores 4 and shows
  // the percent number. Text without a leading number is stored as 0.
  if (shownMode_ == 0) boxCount_ = int32_t(std::atoi(reversal_->getText().str().c_str()));
  shownMode_ = 1;
  method_->select(1);
  reversalLabel_->putText(kPercentLabel);
  showReversal(percentValue_);
  return true;
}

bool PointfigureDlg::boxesClicked(VButton*) {
  if (shownMode_ == 1) percentValue_ = int32_t(std::atoi(reversal_->getText().str().c_str()));
  shownMode_ = 0;
  method_->select(0);
  reversalLabel_->putText(kBoxesLabel);
  showReversal(boxCount_);
  return true;
}

// Stops at the first entry that fails. The outputs may be partly written by then, so callers pass
// locals and use them only on true.
bool PointfigureDlg::readEntries(int32_t& amount, float& size, Date& start) {
  // Parsing ends at the first character that is not a digit: "3.7" reads as 3, and "abc" as 0,
  // which is refused.
  amount = int32_t(std::atoi(reversal_->getText().str().c_str()));
  if (amount <= 0) return false;
  size = float(std::atof(boxSize_->getText().str().c_str()));
  // Written as a negation so that a NaN is refused too; `size <= 0` would let it through.
  if (!(size > 0.0f)) return false;
  if (!start.setFromString(startDate_->getText())) {
    MsgBox box(0, nullptr, this, "Error", kInvalidDate);  // OK only
    return false;
  }
  return true;
}

bool PointfigureDlg::changeClicked(VButton*) {
  if (!plot_) return true;
  plot_->invalidate();
  int32_t amount = 0;
  float size = 0.0f;
  Date start;
  if (!readEntries(amount, size, start)) return true;
  plot_->setStartDate(start);
  int32_t mode = 1;
  if (boxes_->isChecked()) {
    boxCount_ = amount;
    mode = 0;
  } else {
    percentValue_ = amount;
  }
  // The box size goes last because that call lays out the chart again, and the layout needs the
  // new start date and reversal.
  plot_->setReversal(amount, mode);
  plot_->setBoxSize(size, months_->isChecked() ? 1 : 0);
  return true;
}

bool PointfigureDlg::closeClicked(VButton*) {
  // The plot must forget the dialog while target and dialog still exist, as free() destroys both.
  if (plot_) plot_->endEdit();
  free();
  return true;
}

// OK writes only what passes the checks of Change; a bad entry keeps the
// dialog open.
bool PointfigureDlg::okClicked(VButton*) {
  if (!event_) return endModal();
  int32_t amount = 0;
  float size = 0.0f;
  Date start;
  if (!readEntries(amount, size, start)) return true;
  if (boxes_->isChecked()) {
    boxCount_ = amount;
    event_->reversalMode = 0;
  } else {
    percentValue_ = amount;
    event_->reversalMode = 1;
  }
  // The checks ran on locals, so a refused entry leaves the record's numbers and date untouched.
  event_->reversal = amount;
  event_->boxSize = size;
  event_->colorNewMonths = months_->isChecked() ? 1 : 0;
  event_->startDate = start;
  // The outcome is reported twice, in the record and as the modal result; cancelClicked sets both
  // the other way.
  event_->accepted = 1;
  setModalResult(1);
  return endModal();
}

// Cancel leaves the values as they were and tells the caller.
bool PointfigureDlg::cancelClicked(VButton*) {
  // `accepted` starts at 1 in PointFigureValues, so cancelling has to clear it explicitly.
  if (event_) event_->accepted = 0;
  setModalResult(0);
  return endModal();
}
