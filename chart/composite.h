#pragma once
// CompositePlot: one plot made of member plots (an indicator's lines, a
// formula's lines and signal markers, a drawing study's trend lines). The
// chart selects, scales, archives and removes it as one plot; it draws its
// members in order and answers the union of their ranges (members that
// follow the pane's scale, mode 2, leave the range alone).
//
// One member is current: the last one hit, so that a click on one line of
// an indicator edits that line. The getters answer the current member's
// value (the composite's own without one); the setters change the current
// member, or every member when `all` is set or Shift is held. Without any
// member the colour setters answer 0xFF0000 and so does getMemberColor.
// Its selection marks (highlight 2 and 3, around every paint) are the
// current member's, or every member's without one.
//
// The composite owns its members. Members without a plot id get the
// chart's next one as soon as the composite is in a pane.
//
// Record: long 1, the Plot record, the member collection as one object.
#include <string>

#include "chart/plot.h"
#include "platform/vcl/vcollection.h"

VCL_SLOT(CompositePlot);

class CompositePlot : public Plot {
  VCL_CLASS(CompositePlot)

 public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr COLORREF kNoMemberColor = 0xFF0000;

  CompositePlot();
  ~CompositePlot() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void invalidateLastBar() override;
  int16_t recalculate(Date* from, Date* to) override;
  int16_t isAlwaysReady() override;
  int16_t isReady() override;
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t spare,
                       int32_t lineHeight, COLORREF textColour) override;
  // The current member's marks, or without one every member's.
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  // Off only: the highlight, the selection and the current member go and
  // the composite is drawn again. Composites are selected by selectMember.
  int16_t setSelected(int16_t on, int32_t spare, VPort* port, VRectangle* area, const Date& firstShown,
                      int32_t barsShown, float scale) override;
  int16_t erase(int32_t all) override;
  int16_t setVerticalRange(float low, float high) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;
  COLORREF getColor() override;
  COLORREF setColor(COLORREF c, int32_t all) override;
  COLORREF getColor2() override;
  COLORREF setColor2(COLORREF c, int32_t all) override;
  COLORREF getColor3() override;
  COLORREF setColor3(COLORREF c, int32_t all) override;
  int32_t getLinePattern() override;
  int32_t setLinePattern(int32_t p, int32_t all) override;
  int32_t getStyle() override;
  int32_t setStyle(int32_t s, int32_t all) override;
  int32_t getProjection() override;
  int32_t setProjection(int32_t mode, int32_t all) override;
  int16_t isTransparent() override;
  int16_t setTransparent(int16_t on) override;
  GraphWindow* setGraphWindow(GraphWindow* window) override;
  int16_t isSelected() override { return selected || currentMember ? 1 : 0; }
  int32_t setScaleMode(int32_t mode) override;
  Security* setSecurity(Security* s) override;

  // ----- Its own operations
  bool addPlot(Plot* member);
  Plot* getCurrentMember() const { return currentMember; }
  Plot* setCurrentMember(Plot* member);
  Plot* findMember(int32_t id) const;
  void assignMemberIds();
  // The member (null: the current one, else the first) shows its marks and
  // the others are drawn greyed.
  virtual int16_t selectMember(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                               float scale, Plot* member);
  uint32_t memberCount() const { return members.count(); }
  Plot* memberAt(uint32_t i) const { return static_cast<Plot*>(members.at(i)); }
  // The union of the members' ranges handed to every member; false
  // without members, without a pane or when no member has a range.
  virtual int16_t autoScale(int32_t, int16_t visibleOnly);
  virtual COLORREF getMemberColor();

  Plot* currentMember = nullptr;  // one of the members
  VOrdCollect members;
  int16_t ready = 1;

 private:
  bool toEveryMember(int32_t all) const;
  bool blackAndWhiteOutput() const;
  // Both range questions: the members' union, skipping mode-2 members.
  int16_t rangeOf(float* low, float* high, const Date* firstShown, int32_t barsShown, bool view);
};

// What the chart reads of a formula's plot (the custom formula plot and
// the system tester's, analysis/plots/): whether it has drawn trading
// signals or alert markers, and whether it follows a price scale (then it
// may be drawn on a semi-logarithmic pane and is exempt from the pane's
// proportion question). Its alert link is its list of alert kinds.
class FormulaSignalPlot : public CompositePlot {
 public:
  ~FormulaSignalPlot() override;
  // The name of the formula in its list (the system list for a plot with
  // trading-system signals); empty for none.
  virtual std::string formulaListName() const { return {}; }

  int16_t tradingSystemSignals = 0;  // signals of the kinds 12 to 15 drawn
  int16_t markSignals = 0;           // alert markers (16, 17) drawn
  int16_t logScale = 0;
};

// What the chart knows of a drawing study (DrawStudy, studies/drawing/): a
// composite placed with the mouse, kept apart from the plots the chart
// counts. A study whose record does not fit its command keeps the reason in
// `refusal`; the pane that reads it leaves it out and says why.
class CompositeStudy : public CompositePlot {
 public:
  ~CompositeStudy() override;
  std::string refusal;
};
