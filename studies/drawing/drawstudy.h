#pragma once
// DrawStudy: a drawing study placed with the mouse, one composite of trend
// lines (and Fibonacci arcs) laid out from one, two or three anchor points
// by the rule of the chart command that made it:
//
//   327   curve regression line      53436 cycle lines
//   53430 linear regression line     53437 Gann angles
//   53431 angle line                 53438 (no lines)
//   53432 Fibonacci arcs             53439 quadrant lines
//   53433 Fibonacci fan              53440 speed resistance lines
//   53434 Fibonacci time zones       53441 (no lines)
//   53435 Andrews' pitchfork         53442 Gann retracement
//
// The anchors are Markers in placing order. recalculate lays the members
// out from them (sorted by date first for the commands that want it); the
// pitchfork is held in pixels and laid out again at every drawing.
//
// Archive record (version 3): version, the composite part, the command,
// the anchor collection. A version-1 record has no command and reads as
// 0xD000, which matches no study; a version-2 record has no anchors and
// hands its layout over to the composite. Reading checks the members and
// anchors against what the command needs: a record that does not fit is
// refused (`refusal`), so that no drawing relies on a member or anchor that
// is not there.
#include <cstdint>
#include <string>
#include <vector>

#include "chart/composite.h"
#include "platform/vcl/vcollection.h"
#include "studies/drawing/marker.h"

class Chart;

VCL_SLOT(DrawStudy);

class DrawStudy : public CompositeStudy {
  VCL_CLASS(DrawStudy)

 public:
  static constexpr int32_t kRecordVersion = 3;
  static constexpr int32_t kNoStudy = 0xD000;
  enum Command : int32_t {
    CurveRegression = 327,
    LinearRegression = 53430,
    AngleLine = 53431,
    FibArcs = 53432,
    FibFan = 53433,
    FibTimeZones = 53434,
    Pitchfork = 53435,
    CycleLines = 53436,
    GannAngles = 53437,
    Vedozu = 53438,
    QuadrantLines = 53439,
    SpeedLines = 53440,
    TironeLevels = 53441,
    GannRetracement = 53442,
  };

  DrawStudy();
  // The members of the command with the colours and pattern; the chart
  // gives its study settings. A regression study takes `regressionSecurity`
  // (none: it has no member).
  DrawStudy(Chart* chart, int32_t command, COLORREF colour, COLORREF colour2, int32_t pattern,
            int16_t transparent, GraphWindow* window, char period, Security* regressionSecurity = nullptr);
  ~DrawStudy() override;

  // ----- VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  // ----- Plot
  int16_t recalculate(Date* from, Date* to) override;
  int16_t containsPoint(int32_t x, int32_t y) override;
  int16_t restoreUndoState(VStream* stream) override;
  int16_t moveBy(int32_t x, int32_t y, int32_t step) override;
  int16_t saveUndoState(VStream* stream) override;
  int32_t nextPlacementStep(int32_t step) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int32_t getDescriptionId() override;
  // Selected: the other members greyed and a handle on every anchor.
  int16_t selectMember(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale,
                       Plot* member) override;
  // The anchors' handles (drawn not-xor, so twice leaves the pane as it was).
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;

  // ----- Its own
  int32_t getCommand() const { return command; }
  uint32_t anchorCount() const { return anchors.count(); }
  Marker* anchorAt(uint32_t i) const { return static_cast<Marker*>(anchors.at(i)); }
  // Members and anchors a placed study of a command has: false for a
  // command that is no study (anything goes then).
  struct Needs {
    uint32_t members = 0, arcs = 0, anchors = 0;
    bool memberOptional = false;  // a regression study may have no member
  };
  static bool needsOf(int32_t command, Needs& out);
  // Why a study of this command cannot stand with these members and
  // anchors; empty when it can.
  std::string checkParts() const;

  // The anchor list, read so that damage in it refuses the study instead
  // of failing the whole archive; it stores itself as a VOrdCollect.
  class AnchorList : public VOrdCollect {
   public:
    void getFrom(VArchiver& archive) override;
    std::string refusal;
  };

  int32_t command = 0;
  Chart* chart = nullptr;  // not owned; null for a study read from a file
  AnchorList anchors;      // Markers, owned

 private:
  void makeMembers(COLORREF colour, COLORREF colour2, Security* regressionSecurity);
  Chart* owningChart() const;
  bool paintingOff() const;
  void freeAnchors();
  // The pane's frame for hit tests and handles.
  VRectangle paneArea() const;
  void drawHandles(VPort* port);
};
