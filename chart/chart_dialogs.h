#pragma once
// The chart's modeless analysis dialogs and its colour palette belong to
// the studies-and-dialogs subsystem above the chart engine; the chart opens
// them through this opener, which that subsystem (or a test) installs.
// Without one the commands tell the user the dialogs are not there.
//
// A dialog owns itself: when the user closes it, its destructor calls the
// chart's matching closed operation (Chart::movAvgDialogClosed ...).
#include <cstdint>

#include "platform/base/scoped_hook.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

class Chart;

namespace chart {

enum class DialogKind { MovingAverage, PriceVolume, Indicator, CustomFormulas, SystemTester };

class AnalysisDialog : public VObject {
 public:
  // Shows the dialog in front with the focus.
  virtual void bringToFront() = 0;
  // The (composite) plot or pane to work on; null clears.
  virtual void setPlot(VObject* item) = 0;
  // The dialog follows another chart.
  virtual void attachChart(Chart* chart) = 0;
};

class DialogOpener {
 public:
  virtual ~DialogOpener() = default;
  // A new dialog of the kind on the chart's item, shown; null when it
  // could not be made.
  virtual AnalysisDialog* open(DialogKind kind, Chart& chart, VObject* item) = 0;
  // The palette over nine default and six current colours (0xF0000000:
  // none); it applies each changed entry through Chart::setColor.
  virtual void colorPalette(Chart& chart, const COLORREF defaults[9], const COLORREF current[6]) = 0;
};

DialogOpener* setDialogOpener(DialogOpener* opener);
DialogOpener* dialogOpener();
using ScopedDialogOpener = platform::ScopedHook<&setDialogOpener, DialogOpener*>;

}  // namespace chart
