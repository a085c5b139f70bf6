#include "chart/graphwindow.h"

GraphWindow::~GraphWindow() {
  for (Plot* p : plots) delete p;
}

void GraphWindow::addPlot(Plot* plot) {
  if (!plot) return;
  plot->graphWindow = this;
  plots.push_back(plot);
}
