#pragma once
// A dialog opener that records the kinds asked of it and opens nothing.
#include <vector>

#include "chart/chart_dialogs.h"

namespace charttest {

class RecordingOpener : public chart::DialogOpener {
 public:
  chart::AnalysisDialog* open(chart::DialogKind kind, Chart&, VObject*) override {
    kinds.push_back(kind);
    return nullptr;
  }
  void colorPalette(Chart&, const COLORREF*, const COLORREF*) override {}
  std::vector<chart::DialogKind> kinds;
};

}  // namespace charttest
