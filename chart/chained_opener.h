#pragma once
#include "chart/chart_dialogs.h"

namespace chart {

// An opener of one kind put in front of the one installed before it: the
// other kinds and the palette go on to that one (none: the user is told
// they are not there).
class ChainedDialogOpener : public DialogOpener {
 public:
  using Maker = AnalysisDialog* (*)(Chart& chart, VObject* item);
  ChainedDialogOpener(DialogKind kind, Maker maker) : kind_(kind), maker_(maker) {}
  AnalysisDialog* open(DialogKind kind, Chart& chart, VObject* item) override;
  void colorPalette(Chart& chart, const COLORREF defaults[9], const COLORREF current[6]) override;
  // In front of the installed opener, once.
  void install();
  // The one before it back, when this one is still in front.
  void uninstall();

 private:
  DialogKind kind_;
  Maker maker_;
  DialogOpener* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace chart
