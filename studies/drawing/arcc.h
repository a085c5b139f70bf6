#pragma once
// Arcc: one Fibonacci arc, a half circle around the later of two anchors
// whose radius is `ratio` times the anchors' distance on the screen. The
// half drawn (and hit) is the one that faces the first anchor. An arc read
// from a version-1 record takes its version as its mode and is drawn inside
// the rectangle the two anchors span.
//
// Archive record (version 2): version, the plot part, first and second
// date (objects), second value, first value (doubles), kind word, ratio
// (double).
#include <cstdint>

#include "calendar/date.h"
#include "chart/plot.h"

VCL_SLOT(Arcc);

class Arcc : public Plot {
  VCL_CLASS(Arcc)

 public:
  static constexpr int32_t kRecordVersion = 2;

  Arcc();
  // The earlier anchor is stored first.
  Arcc(const Date& a, float va, const Date& b, float vb, COLORREF colour, COLORREF colour2, float ratio);
  ~Arcc() override;

  // ----- VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  // Both anchors in the order given.
  bool setPoints(const Date& a, float va, const Date& b, float vb);

  // ----- Plot
  int16_t isAlwaysReady() override { return 0; }
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;

  // The arc's box (x1, y1, x2, y2) in pane pixels; false without a pane.
  bool arcBox(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

  Date dateA{DateValue(0)};
  Date dateB{DateValue(0)};
  float valueA = 0.0f, valueB = 0.0f;
  float ratio = 0.0f;
  int32_t mode = 2;
  int16_t hit = 0;
};
