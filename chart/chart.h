#pragma once
// Chart: a chart window's whole picture, the owner of its panes, axes and
// corner pieces. Only the part its small windows consult is here yet: the
// painting and black-and-white output switches, the securities and the
// plots.
#include <cstdint>
#include <vector>

#include "chart/chartwindow.h"

class Plot;
class Security;

// No class record of its own yet: it answers ChartWindow's.
class Chart : public ChartWindow {
 public:
  Chart();
  Chart(float x, float y, float w, float h, VWindow* parent);
  ~Chart() override;

  // Index 0 is the primary security. Not owned.
  const std::vector<Security*>& getSecurities() const { return securities; }
  void addSecurity(Security* s) { securities.push_back(s); }
  // Every plot of every pane, not owned.
  const std::vector<Plot*>& getPlots() const { return plots; }
  void addPlot(Plot* p) { plots.push_back(p); }

  // While 0, drawing and recomputation do nothing.
  int16_t paintingEnabled = 1;
  // Set while the chart prints or copies in black and white.
  int16_t blackWhiteOutput = 0;

 private:
  std::vector<Security*> securities;
  std::vector<Plot*> plots;
};
