#pragma once
// PointfigureDlg: "Point & Figure Values", the reversal (boxes or per cent
// of the close), box size, view start date and month colouring of a
// point-and-figure chart, in one of two modes.
//
// Plot mode (a PointFigureTarget): modeless, buttons "Change" and "Close".
// Change checks the entries (a reversal or box size not above 0 does
// nothing, a date that does not read says "Invalid date entry !") and
// applies them to the plot at once; Close ends the plot's edit and frees
// the dialog. The plot library makes the target (it wraps the plot), and
// the dialog owns it.
//
// Event mode (PointFigureValues): modal, buttons "OK" and "Cancel". OK
// runs the checks of Change and writes the entries only when they pass (a
// bad entry keeps the dialog open); Cancel writes nothing and clears
// `accepted`. The caller runs it with modal() after construction.
//
// Each reversal method keeps its own number while the user switches (what
// was typed for it): the box count (3 unless it was the value) and the
// percent (10 unless it was).
#include <cstdint>
#include <memory>

#include "calendar/date.h"
#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

class ChartMdi;
class ChartWindow;
class PointFigurePlot;
class Security;

namespace studies {

// The values a point-and-figure chart is built with, as a batch event or a
// new chart keeps them.
struct PointFigureValues {
  int32_t reversal = 5;
  int32_t reversalMode = 1;  // 0 boxes, 1 percent of the close
  float boxSize = 1.0f;
  int16_t colorNewMonths = 1;
  Date startDate;
  int16_t accepted = 1;  // cleared by Cancel
  Security* primary = nullptr;  // for the proposed box size; not owned
};

// What the dialog reads and changes of a point-and-figure plot.
class PointFigureTarget {
 public:
  virtual ~PointFigureTarget();
  virtual float boxSize() const = 0;
  virtual int32_t reversalAmount() const = 0;
  virtual int32_t reversalMode() const = 0;
  virtual int16_t colorNewMonths() const = 0;
  virtual Date viewStartDate() const = 0;
  // The columns are stale.
  virtual void invalidate() = 0;
  // The view start, then the chart's scroll bar.
  virtual void setStartDate(const Date& start) = 0;
  virtual void setReversal(int32_t amount, int32_t mode) = 0;
  // Box size and month colouring, then the chart is laid out again.
  virtual void setBoxSize(float size, int16_t colorNewMonths) = 0;
  // The dialog is closing: the plot forgets it.
  virtual void endEdit() = 0;
};

// Puts the values into every point-and-figure plot of a chart window.
void applyPointFigureValues(ChartMdi* window, const PointFigureValues& values);

// The box size proposed for a new chart: a fiftieth of the security's
// price range, 5.0 without highs and lows.
float proposedBoxSize(const Security* security);

}  // namespace studies

VCL_SLOT(PointfigureDlg);

class PointfigureDlg : public VDialog {
  VCL_CLASS(PointfigureDlg)

 public:
  static constexpr const char* kTitle = "Point & Figure Values";
  static constexpr const char* kInvalidDate = "Invalid date entry !";

  PointfigureDlg();  // the class registry's: no controls
  // Exactly one of plot and event; the chart window has no effect. The
  // dialog is built, filled and shown.
  PointfigureDlg(VWindow* parent, std::unique_ptr<studies::PointFigureTarget> plot, ChartWindow* unused,
                 studies::PointFigureValues* event, int16_t proposeBoxSize);
  ~PointfigureDlg() override;

  bool free() override;
  // The plot's changes while the dialog is open.
  void showStartDate(const Date& date);
  void showBoxSize(float size);

  bool plotMode() const { return plot_ != nullptr; }
  VEditLine* reversalEdit() const { return reversal_.get(); }
  VEditLine* boxSizeEdit() const { return boxSize_.get(); }
  VEditLine* startDateEdit() const { return startDate_.get(); }
  VTextBox* reversalLabel() const { return reversalLabel_.get(); }
  VRadioButton* boxesButton() const { return boxes_.get(); }
  VRadioButton* percentButton() const { return percent_.get(); }
  VCheckBox* monthsBox() const { return months_.get(); }
  // OK (event) or Change (plot), and Cancel (event) or Close (plot).
  VPushButton* applyButton() const { return apply_.get(); }
  VPushButton* endButton() const { return end_.get(); }

 private:
  bool percentClicked(VButton* button);
  bool boxesClicked(VButton* button);
  bool changeClicked(VButton* button);
  bool closeClicked(VButton* button);
  bool okClicked(VButton* button);
  bool cancelClicked(VButton* button);
  // The checked entries: false (nothing applied) when one does not pass.
  bool readEntries(int32_t& amount, float& size, Date& start);
  void showReversal(int32_t amount);

  std::unique_ptr<studies::PointFigureTarget> plot_;
  studies::PointFigureValues* event_ = nullptr;
  int32_t boxCount_ = 3;
  int32_t percentValue_ = 10;
  int shownMode_ = 0;  // the method whose number the field shows
  std::unique_ptr<VTextBox> reversalLabel_, boxSizeLabel_, startLabel_;
  std::unique_ptr<VEditLine> reversal_, boxSize_, startDate_;
  std::unique_ptr<VExclusiveGroup> method_;
  std::unique_ptr<VRadioButton> boxes_, percent_;
  std::unique_ptr<VCheckBox> months_;
  std::unique_ptr<VPushButton> apply_, end_;
};
