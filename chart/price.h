#pragma once
// Price: the price records of one security in a pane, as bars (style 1:
// high-low line with close tick right and open tick left), candlesticks
// (0), or a line through the highs (3), lows (4), opens (5) or closes (6).
// The records are read from the security each time; nothing is copied.
//
// Close-only data (ticks, or nearly all records flat) and data with closes
// but no highs and lows are drawn, hit-tested and marked as a close line
// whatever the style; the stored style is left as it was.
//
// Geometry: bars sit at trunc(trunc((k + barOffset) * pxPerBar + 0.5) +
// originX + left + pxPerBar * lead) for the k-th record in view, with
// pxPerBar = (width + 1) / (bars - 1); the pane's smooth-scroll origin only
// on screen (scale 1.0). Ticks are 3 px at 96 dpi and shrink to fit the
// bar spacing; open ticks need room for both. Several records in one pixel
// column draw one line from their lowest low to their highest high (the
// same pixels as their own lines wherever those touch), so a record inside
// the bar adds nothing and a column never holds more than one bar; their
// ticks and bodies, under a pixel apart, are left out.
//
// Candles: rising or flat ones are hollow (the pane's background, framed
// with the pen), falling ones filled with the plot's colour; a missing or
// zero open takes the previous close; the first record in view has none.
//
// The hit band of a bar is its low to high, four pixels wider each way; of
// a line, the range of its value at the record and its two neighbours,
// leaving missing values out (a neighbour without a value would otherwise
// stretch the band to the missing marker and catch every click below).
//
// Selection marks are 6 x 6 squares on every tenth bar, drawn not-xor so
// that a second drawing removes them.
//
// Record: long 1, then the Plot record.
#include "chart/plot.h"
#include "platform/wincore/vpointarray.h"

VCL_SLOT(Price);

class Price : public Plot {
  VCL_CLASS(Price)

 public:
  static constexpr int32_t kRecordVersion = 1;

  Price();
  Price(Security* security, COLORREF color, int32_t linePattern, int32_t lineWidth, COLORREF color3);
  ~Price() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  int16_t recalculate(Date* from, Date* to) override;
  int16_t isAlwaysReady() override { return 1; }
  VStream& getTitle(int16_t longForm) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                       int32_t lineHeight, COLORREF textColour) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;
  int32_t getDescriptionId() override;
  // Price's own slot after the plot table; nothing calls it.
  virtual int16_t reservedPrice(int32_t, int32_t) { return 0; }

  // The style drawn: 6 for close-only data, else the stored one.
  int32_t effectiveStyle() const;
  // The value of the line style's field at record i (missing outside).
  float lineValue(int32_t style, int32_t i) const;

  VPointArray lineBuffer{3};
  VPointArray closeTicks{3};
  VPointArray openTicks{3};
};
