#pragma once
// Plot: the base of everything drawn in a chart pane. Until the plot family
// is built this holds what the chart's state and selection code and the
// filler block read: the plot's security, the graph window that holds it,
// its selection marks, and the few plot kinds the chart asks about by class
// (the price plot, the moving average, the point-and-figure plot, the
// custom-formula plot with its signal switches and alert link).
//
// Nothing here draws: a chart makes no plots until they are built (its
// panes are then null children that later code skips).
#include <cstdint>

#include "calendar/date.h"
#include "platform/vcl/vobject.h"

class GraphWindow;
class Security;

class Plot : public VObject {
 public:
  ~Plot() override;

  // The plot's own security or null.
  virtual Security* getSecurity() const { return security; }
  GraphWindow* getGraphWindow() const { return graphWindow; }
  // Selection marks: code 2 shows them, 3 removes them from a plot that
  // shows them. Counted, so that a caller sees every request.
  virtual int16_t highlight(int16_t code);

  Security* security = nullptr;       // not owned
  GraphWindow* graphWindow = nullptr;  // null until placed in a pane
  int16_t selected = 0;
  int32_t marksShown = 0;  // selection marks drawn, a count of code-2 requests
};

// The price plot of a chart (bars, candlesticks, line).
class Price : public Plot {
 public:
  ~Price() override;
};

// The moving average of the technical-analysis subsystem.
class MovAvg : public Plot {
 public:
  ~MovAvg() override;
};

// The point-and-figure plot of the technical-analysis subsystem: the date
// its columns are built from, which a chart shows first.
class PointFigure : public Plot {
 public:
  ~PointFigure() override;
  // A copy of the view start date.
  Date getViewStartDate() const { return viewStartDate; }
  // The date the columns are built from.
  virtual void setStartDate(const Date& d) { viewStartDate = d; }
  Date viewStartDate;
};

// The plot of a custom formula: its two signal switches (a trading-system
// test; marks signals) and its alert link.
class CustomPlot : public Plot {
 public:
  ~CustomPlot() override;

  int16_t tradingSystemSignals = 0;
  int16_t markSignals = 0;
  VObject* alert = nullptr;  // not owned; none without an alert
};
