#pragma once
// GraphWindow: the drawing area of a chart pane, holding its plots in
// drawing order. Only the part the chart's state and selection code uses
// is here yet: the plot collection, which the window owns.
#include <vector>

#include "chart/chartwindow.h"
#include "chart/plot.h"

class GraphWindow : public ChartWindow {
 public:
  using ChartWindow::ChartWindow;
  ~GraphWindow() override;

  const std::vector<Plot*>& getPlots() const { return plots; }
  // Takes the plot over and places it in this window.
  void addPlot(Plot* plot);

 private:
  std::vector<Plot*> plots;  // owned
};
