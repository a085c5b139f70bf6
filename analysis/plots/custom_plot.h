#pragma once
// CustomPlot: one entry of the user's formula list (name, lines, variables)
// drawn in a chart pane for one security. The plot draws nothing itself;
// its members are what the lines produce, in the order the lines ran:
//   - an ArrayPlot per line whose result is a series or a number (a flat
//     line), in the colours of customPlotColorCycle from the plot's colour;
//   - a MarkerPlot per signal call ("enterlong" ... "alertmarker"), an
//     ArrayPlot of dots per "drawdots";
//   - a TrendLine per "trend".
// The first computation (recalculateWithWait) makes the members; every
// later one hands each new series to the member at the same position. A
// refresh whose members do not match what the lines give (a rebuild that
// stopped at an error, a referenced formula that changed) makes them anew.
//
// Trading signals keep at most one position open: record by record, a
// signal that the position does not allow is removed (MISSING_VALUE); a
// removal inside a changed window moves the first changed date to it.
//
// A failing line shows one message box (captions 1140, text 1141 with the
// line number) per plot until a computation succeeds again, so that a live
// chart does not stack a box per data event; a valid plot keeps its
// members as they were.
//
// Chart alerts: alert-marker members (kinds 16, 17, 18) raise an alert on
// a new bar that does not directly follow the bar of the previous alert;
// the plot's alert kinds are the ids of the alert manager's actions
// (chart_alerts.h).
//
// Record: long 3, the composite record with its members, long valid, long
// rebuild, the line texts, long plot kind, the variables, the formula name.
// Version 1 has no variables; before version 3 the name is the label up to
// its last "(".
//
// The computation state (member counter, current colour and plot kind,
// colour index) is one per process: one computation at a time, on the
// user-interface thread; "fml" runs inside it and draws into the same plot.
#include <cstdint>

#include "analysis/formula/formula_owner.h"
#include "chart/composite.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstring.h"
#include "studies/drawing/trendline.h"

class ArrayPlot;
class VWindow;

VCL_SLOT(CustomPlot);

// The twelve colours of the members, as COLORREF (0x00BBGGRR).
extern const COLORREF customPlotColorCycle[12];

class CustomPlot : public FormulaSignalPlot, public FormulaPlotOwner {
  VCL_CLASS(CustomPlot)

 public:
  static constexpr int32_t kRecordVersion = 3;
  static constexpr int32_t kHelpTopic = 53250;
  static constexpr uint32_t kIdsMemberLabel = 5248;
  static constexpr uint32_t kIdsRunErrorCaption = 1140;
  static constexpr uint32_t kIdsRunError = 1141;
  static constexpr uint32_t kIdsNothingToDraw = 5251;
  static constexpr uint32_t kIdsBadVariable = 5805;

  CustomPlot();
  // Builds the plot for one entry, asks for its variables (owner owns the
  // dialog) and computes it. A cancelled dialog leaves it invalid without
  // members; the caller frees it. lines: FormulaItems, held until the first
  // computation; variables: ParameterItems, copied.
  CustomPlot(VWindow* owner, Security* security, VCollection* securities, const VString* name, VCollection* lines,
             VCollection* variables, COLORREF color, int32_t lineStyle, int32_t plotKind);
  ~CustomPlot() override;

  // ----- VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;
  bool isValid() const override { return valid != 0; }

  // ----- The plot table
  void checkAlerts(int32_t newRecords) override;
  int16_t recalculate(Date* from, Date* to) override;
  int16_t isReady() override;
  int16_t editParameters() override;
  int16_t hasParameters() override;
  void resetSignalMark() override;
  int32_t getDescriptionId() override { return kHelpTopic; }
  void updateDataEnd() override;

  // ----- The formula's drawing functions
  int16_t addSignalPlot(DataArray* condition, int32_t kind) override;
  int16_t addTrendLine(float startValue, float endValue, int32_t extra) override;

  // ----- Its own operations
  virtual int16_t recalculateWithWait();
  // 1 when accepted or there is nothing to ask, 0 when cancelled.
  int16_t editVariables(VWindow* parent);
  // The dialog's check of the eight value texts (the first seven: digits
  // and points, or the yes or no word); 0 keeps the dialog open.
  int16_t validateVariables(VString* values, int32_t context);
  // A line's series (taken over) as a member; false when it could not be.
  int16_t addLinePlot(DataArray* series, int32_t lineStyle, int32_t plotKind, Date* from, Date* to);

  // ----- Chart alerts
  void fireChartAlert(int16_t firstCheck, Security* security, int32_t bar, const char* actionText);
  // The alert manager's check list of actions for this plot; 0 without a
  // manager.
  int32_t addAlert(void (*edited)(void*), void* object);
  // A signal or alert marker on the newest complete bar.
  int16_t hasSignalValue(int32_t newRecords);

  // The chart's securities, the first the chart's own (null: taken from
  // the chart when needed).
  VCollection* securities() { return fetchSecurities(); }
  const VString& formulaName() const { return formulaName_; }
  std::string formulaListName() const override { return formulaName_.gets(); }
  void setFormulaName(const VString& n) { formulaName_ = n; }
  void setSecurities(VCollection* s) { securities_ = s; }
  VOrdCollect& lineTexts() { return lineTexts_; }
  VOrdCollect& variables() { return variables_; }

  int16_t valid = 0;
  int32_t plotKind = 0;  // 0 line, 1 bars
  int16_t rebuild = 0;
  int32_t lineIndex = 0;
  int32_t replaceKey = 0;  // the external formula key; none here

 private:
  struct State {
    int32_t memberCounter = 0;
    COLORREF currentColor = 0;
    int32_t currentPlotKind = 0;
    int32_t colorIndex = 0;
  };
  static State state_;

  VCollection* fetchSecurities();
  // The next member for a refresh, when it is of the class the step makes.
  Plot* memberForRefresh(bool (*fits)(Plot*));
  void advanceColor();
  int32_t formulaLineStyle(int32_t fallback) const;
  int32_t formulaLinePlotKind(int32_t fallback) const;
  void applyTradingFilter(Date* from, Date* to);
  void reportLineError(int32_t line, const std::string& message);
  bool lastBarForming() const;
  Security* alertSecurity() const;
  bool isAlertMember(Plot* p) const;

  VOrdCollect lineTexts_;   // VString, owned
  VOrdCollect variables_;   // ParameterItem, owned
  VCollection* formulaLines_ = nullptr;  // FormulaItem, not owned
  VCollection* securities_ = nullptr;    // not owned
  VOrdCollect chartSecurities_;          // the chart's, not owned
  VString formulaName_;
  VWindow* dialogParent_ = nullptr;
  bool errorShown_ = false;     // a failing line was reported
  bool mismatch_ = false;       // a refresh found a member of another class
};
