#pragma once
// What the chart opens of this library through its dialog opener: the
// colour palette over the chart's colours and the application's nine
// default chart colours (the cells the palette writes), and the modeless
// indicator dialog. The other analysis dialogs belong to the analysis
// dialogs' library: an opener of
// theirs handed in here opens them; without one the user is told they are
// not there and nothing opens.
#include "chart/chart_dialogs.h"

namespace studies {

class ChartDialogOpener : public chart::DialogOpener {
 public:
  // The opener of the analysis dialogs (null: none); returns the old one.
  chart::DialogOpener* setAnalysisOpener(chart::DialogOpener* opener);

  chart::AnalysisDialog* open(chart::DialogKind kind, Chart& chart, VObject* item) override;
  // The defaults' values are the application's cells, which the palette
  // reads and writes itself.
  void colorPalette(Chart& chart, const COLORREF defaults[9], const COLORREF current[6]) override;

 private:
  chart::DialogOpener* analysis_ = nullptr;
};

ChartDialogOpener& chartDialogOpener();

}  // namespace studies
