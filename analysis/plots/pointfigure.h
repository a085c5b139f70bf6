#pragma once
// PointFigure: a security as a point-and-figure plot, columns of X boxes
// for rising prices and O boxes for falling ones, a new column only when
// the price turns by the reversal (a number of boxes, or a per cent of the
// close). It takes the place of the pane's price plot: the pane's x axis
// runs by columns, so the pane asks the plot to lay its boxes out before
// every paint (buildColumns) and maps dates through it (xOfDate, dateAtX).
//
// Nothing of the boxes is stored. A layout fills a pool of reused
// PointFigureShape objects, one per box, with its pixel geometry, kind,
// record and month mark. Every level lies on one grid, the first record's
// high plus an integer number of boxes, computed as base + k * box (a
// float sum stops growing for large prices). A box falling on the pixels of
// the one before is skipped; the layout stops at the area's right edge.
//
// Box size is always finite and at least 0.1, whatever an archive, a caller
// or a flat security's suggestion gives, and one record adds at most
// kMaxLevelsPerRecord levels: a layout always ends. More than kMaxBoxes
// boxes lay out once more at the suggested size; a second excess fails
// (nothing built, drawn or answered) until invalidate. On screen a box
// shorter than it is wide (4 pixels) fails with the too-small message; a
// print layout instead takes the suggested size for its pixels, shows the
// deferred notice 4178 (4179 while message boxes are quiet) and posts the
// chart Chart::kDeferredMessage.
//
// The read-out writes the entry and exit boxes of the column under the
// cursor; with no box there both groups read N/A.
//
// Record: long 4, the Plot record, box size as a double, the view start as
// an object, reversal mode, reversal amount and month-marks flag as longs.
// Version 1 has one more long after the Plot part; versions 2 and 3 start
// the view at the security's first date; before 3 the three longs are
// absent.
#include <cstdint>
#include <memory>
#include <vector>

#include "calendar/date.h"
#include "chart/plot.h"
#include "chart/pointfigure_maker.h"
#include "platform/base/scoped_hook.h"
#include "platform/wincore/vpointarray.h"
#include "platform/wincore/vregion.h"

class VWindow;
class PointFigure;

VCL_SLOT(PointFigureShape);
VCL_SLOT(PointFigure);

// One box of a layout. Never archived.
class PointFigureShape : public VObject {
  VCL_CLASS(PointFigureShape)

 public:
  PointFigureShape();
  ~PointFigureShape() override;
  // x extent [x0, x1] and y extent [y0, y1] of the box.
  int32_t left() const;
  int32_t right() const;
  int32_t top() const;
  int32_t bottom() const;
  int32_t centreX() const;
  int32_t centreY() const;

  int16_t kind = 0;  // 1 X box, 0 O box
  Date date;
  VRectangle rect;  // an O box
  VPointArray diagonal1{3}, diagonal2{3};  // an X box
  int16_t monthMark = 0;
  int32_t recordIndex = 0;
};

namespace pointfigure {

// The plot's values dialog as the plot tells it of changes.
class ValuesDialog {
 public:
  virtual ~ValuesDialog() = default;
  virtual void showBoxSize(float size) = 0;
  virtual void showStartDate(const Date& start) = 0;
  // The plot goes while the dialog is open: the dialog closes without
  // touching it.
  virtual void plotGone() = 0;
};

// Opens the modeless values dialog for the plot on the owner window; null
// when it could not. The dialog calls the plot's endEdit when it closes.
class DialogMaker {
 public:
  virtual ~DialogMaker() = default;
  virtual ValuesDialog* openValues(VWindow* owner, PointFigure* plot) = 0;
};
DialogMaker* setDialogMaker(DialogMaker* maker);
DialogMaker* dialogMaker();
using ScopedDialogMaker = platform::ScopedHook<&setDialogMaker, DialogMaker*>;

// The chart's maker of the plot (chart/pointfigure_maker.h).
class Maker : public chart::PointFigureMaker {
 public:
  PointFigurePlot* makePointFigure(Security* security, COLORREF color, int32_t linePattern, int32_t lineWidth,
                                   COLORREF color2) override;
};
Maker& maker();

}  // namespace pointfigure

class PointFigure : public PointFigurePlot {
  VCL_CLASS(PointFigure)

 public:
  static constexpr int32_t kRecordVersion = 4;
  static constexpr int32_t kHelpTopic = 50191;
  static constexpr int32_t kMaxBoxes = 3000;
  static constexpr int64_t kMaxLevelsPerRecord = 1000000;
  static constexpr float kMinBoxSize = 0.1f;
  static constexpr int32_t kBoxWidth = 4;
  static constexpr uint32_t kIdsLabel = 431;
  static constexpr uint32_t kIdsFace = 841;
  static constexpr uint32_t kIdsPrintAdjusted = 4178;
  static constexpr uint32_t kIdsPrintAdjustedQuiet = 4179;
  static constexpr uint32_t kIdsTooSmall1 = 4183;
  static constexpr uint32_t kIdsTooSmall2 = 4184;
  static constexpr uint32_t kIdsNoDialog = 4177;

  PointFigure();
  PointFigure(Security* security, COLORREF color, int32_t linePattern, int32_t lineWidth, COLORREF color2);
  ~PointFigure() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  // ----- The plot table
  int16_t recalculate(Date* from, Date* to) override;
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  VStream& getTitle(int16_t withTitle) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                       int32_t lineHeight, COLORREF textColour) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;
  int16_t editParameters() override;
  int16_t endEdit() override;
  int16_t hasParameters() override { return 1; }
  int32_t getDescriptionId() override { return kHelpTopic; }

  // ----- What the chart asks (PointFigurePlot)
  Date setStartDate(const Date& start) override;
  int16_t buildColumns(VPort* port, VRectangle* area) override;
  int32_t failureCount() const override { return failures; }
  int32_t boxCount() const override { return boxesInUse; }
  int32_t firstShownBox() const override { return firstShown; }
  // Box i of the last layout, i in [0, boxCount()).
  const PointFigureShape& shapeAt(int32_t i) const { return *pool[size_t(i)]; }
  bool boxMark(int32_t i, BoxMark& out) const override;
  int32_t xOfDate(const Date& date) override;
  Date dateAtX(int32_t x, int16_t firstMatch) override;
  // The date axis's label positions from the month-marked boxes.
  int16_t layoutDateLabels();

  // ----- Settings
  // The previous box size; the new one is at least 0.1 and finite.
  float setBoxSize(float size) override;
  float getBoxSize() const { return boxSize; }
  // The previous amount; an amount below 1 becomes 0.
  int32_t setReversal(int32_t amount, int32_t mode) override;
  int32_t reversalAmount() const { return reversal; }
  int32_t reversalMode() const { return mode; }
  int16_t invalidate() override;
  void restoreDefaultBoxSize() override { boxSize = defaultBoxSize; }
  int16_t suggestBoxSize(float* out, int32_t pixelsPerBox);
  float boxPixelHeight();
  void setMonthMarks(int16_t on) override { monthMarks = on; }
  int16_t monthMarksShown() const { return monthMarks; }

  // ----- State, for the chart and tests
  const PointFigureShape* box(int32_t i) const;
  int16_t tooSmall() const { return boxTooSmall; }
  int16_t boxSizeAdjusted() const { return sizeAdjusted; }
  int16_t isBuilt() const { return built; }
  int16_t readoutEmpty() const { return readoutWasEmpty; }
  int32_t firstRecord() const { return firstRecordIndex; }
  pointfigure::ValuesDialog* valuesDialog() const { return dialog; }
  // The largest box size a finite, positive value can become.
  static float clampBoxSize(double size);

 private:
  bool guarded() const;
  bool pixelGuarded() const;
  // Sets the first and last record indexes and the clamped view start.
  void bindRecords();
  void setPaneRange();
  void giveUp();
  bool isPrinting() const;
  void drawTooSmall(VPort* port, const VRectangle& area);
  // One pass of the record loop; false when the box limit was passed.
  enum class Pass { Done, Excess, Failed };
  Pass layOut(const VRectangle& area, float w, float h);
  PointFigureShape* nextShape(Pass& failed);

  int32_t firstShown = 0;
  pointfigure::ValuesDialog* dialog = nullptr;  // not owned
  int16_t boxTooSmall = 0;
  int16_t sizeAdjusted = 0;
  float defaultBoxSize = 1.5f;
  int16_t built = 0;
  std::vector<std::unique_ptr<PointFigureShape>> pool;
  int32_t firstRecordIndex = -1;
  int32_t lastRecordIndex = -1;
  Date lastDate;
  int32_t boxesInUse = 0;
  float boxSize = 1.0f;
  int32_t failures = 0;
  int32_t reversal = 7;
  int32_t mode = 1;
  int16_t monthMarks = 1;
  int16_t readoutWasEmpty = 1;
  // The last layout's box corner and month, for the skip and the marks.
  int32_t lastX = INT32_MIN, lastY = INT32_MIN;
  int lastMonth = -1;
  // The month of each record's date as last found, with the date it was
  // found for: a paint asks again only for a record whose date changed.
  struct RecordMonth {
    DateValue date = 0;
    int8_t month = -1;
  };
  std::vector<RecordMonth> recordMonths;
  int monthOfRecord(int32_t i, const Date& d);
};
