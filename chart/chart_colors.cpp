// The chart's colours, the drawing attributes of new studies and of the
// selected plot, and the pane scaling commands.
#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chart_dialogs.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "platform/mfcwin/afx_misc.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

constexpr UINT kIdsNoSemiLog = 5053;

// The selected plot drawn again in its pane after an attribute changed.
void redrawPlot(Plot* p) {
  // A plot may be in no pane, and then there is nothing to redraw. The old image is erased before
  // the pane updates.
  if (GraphWindow* g = p->getGraphWindow()) {
    p->erase(0);
    g->update();
  }
}

void layOut(Chart& c) {
  if (ChartMdi* m = c.getChartMdi()) m->layoutChart();
}

}  // namespace

// Kinds 0, 1, 2 and 8 set the chart's background, line, text and grid colours; 4 to 7 act on the
// selected plot. A zero keepFlag marks the colours as set, while a nonzero one leaves that mark as
// it was. Unknown kinds change no colour but still return 1.
int16_t Chart::setColor(COLORREF colour, int32_t kind, int16_t allWindows, int16_t keepFlag) {
  // Keeps the 24 colour bits only, so the comparison with studyColor further down is between plain
  // RGB values.
  colour &= 0xFFFFFF;
  if (!keepFlag) colorsSet = 1;
  const int16_t onlySelected = allWindows ? 0 : 1;
  auto* plot = dynamic_cast<Plot*>(selection);
  auto* label = dynamic_cast<LabelStudy*>(selection);
  // Done before the plot is looked for, so kind 4 also sets the colour of later studies when no
  // plot is selected.
  if (kind == 4) studyColor = colour;
  switch (kind) {
    case 1:
      for (VWindow* w : children())
        if (auto* cw = dynamic_cast<ChartWindow*>(w)) cw->setLineColor(colour, onlySelected);
      lineColor = colour;
      layOut(*this);
      break;
    case 0:
      backgroundColor = colour;
      if (chartMdi) chartMdi->setBackgroundColor(colour);
      backgroundBrush.colors(colour, colour);
      setBackground(backgroundBrush.getHndl());
      for (VWindow* w : children())
        if (auto* cw = dynamic_cast<ChartWindow*>(w)) cw->setBackgroundColor(colour, onlySelected);
      // New studies must stay visible on the new background.
      if (studyColor == colour) studyColor = ~studyColor & 0xFFFFFF;
      // The complement is masked to 24 bits again: a white background with white studies turns
      // studyColor from 0xFFFFFF to 0x000000.
      layOut(*this);
      break;
    case 2:
      foregroundColor = colour;
      // With a label study selected, the text colour goes to that label alone and the panes are
      // not recoloured.
      if (label) {
        label->setColor2(colour, 0);
        redrawPlot(label);
        break;
      }
      for (VWindow* w : children())
        if (auto* cw = dynamic_cast<ChartWindow*>(w)) cw->setColors(colour, onlySelected);
      layOut(*this);
      break;
    case 8:
      gridColor = colour;
      layOut(*this);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      // Kinds 5 to 7 have no effect without a selected plot. A label study passes this test too,
      // because it is itself a plot.
      if (!plot) break;
      if (kind == 4) {
        if (label) {
          label->setColor2(colour, 0);
        } else {
          plot->setColor(colour, 0);
          if (GraphWindow* g = plot->getGraphWindow())
            if (Label* caption = g->getLabel()) caption->invalidate(nullptr, false);
        }
      } else if (kind == 5) {
        plot->setColor3(colour, 0);
      } else {
        // Kind 6 makes the plot transparent and kind 7 opaque; the colour argument plays no part
        // in either.
        plot->setTransparent(kind == 6 ? 1 : 0);
      }
      redrawPlot(plot);
      break;
    default: break;
  }
  return 1;
}

int16_t Chart::editColors() {
  chart::DialogOpener* opener = chart::dialogOpener();
  if (!opener) {
    AfxMessageBox("The colour palette comes with the chart dialogs, which are not installed.", MB_ICONINFORMATION);
    return 1;
  }
  COLORREF defaults[9];
  for (size_t i = 0; i < 9; ++i) defaults[i] = app::chartColorCell(appSettingsArchive.chartColors, i);
  auto* plot = dynamic_cast<Plot*>(selection);
  // 0xF0000000 has bits above the 24 that setColor keeps, so it cannot be mistaken for a real
  // colour and tells the palette that no plot is selected.
  const COLORREF current[6] = {backgroundColor, foregroundColor, lineColor, gridColor,
                               plot ? plot->getColor() : 0xF0000000, plot ? plot->getColor3() : 0xF0000000};
  opener->colorPalette(*this, defaults, current);
  return 1;
}

// The pattern is kept for new studies even when no plot is selected; the result 0 only says that
// no plot was changed.
int16_t Chart::setLineStyle(int32_t pattern) {
  studyLinePattern = pattern;
  auto* plot = dynamic_cast<Plot*>(selection);
  if (!plot) return 0;
  plot->setLinePattern(pattern, 0);
  redrawPlot(plot);
  return 1;
}

// Leaves the selected plot alone. The old pattern is returned so that a caller can put it back
// later.
int32_t Chart::swapLineStyle(int32_t pattern) {
  const int32_t old = studyLinePattern;
  studyLinePattern = pattern;
  return old;
}

int16_t Chart::setStudyTransparent(int16_t on) {
  const int16_t old = studyTransparent;
  studyTransparent = on;
  return old;
}

int16_t Chart::setUserTextFont(int16_t on) {
  const int16_t old = userTextFont;
  userTextFont = on;
  return old;
}

char Chart::setRegressionField(char field) {
  const char old = regressionField;
  regressionField = field;
  return old;
}

int16_t Chart::setShowVerticalGrid(int16_t on) {
  showVerticalGrid = on;
  update();
  return 1;
}

int16_t Chart::setShowHorizontalGrid(int16_t on) {
  showHorizontalGrid = on;
  update();
  return 1;
}

int16_t Chart::setShowDemarcationGrid(int16_t on) {
  showDemarcationGrid = on;
  update();
  return 1;
}

int16_t Chart::setSelectedScaleMode(int32_t mode) {
  auto* plot = dynamic_cast<Plot*>(selection);
  if (!plot) return 1;
  plot->setScaleMode(mode);
  if (GraphWindow* g = plot->getGraphWindow()) {
    g->recomputeVerticalRange(0, true);
    g->invalidateAll();
  }
  return 1;
}

// Needs a selected pane, where setSelectedScaleMode needs a selected plot. The result is the
// chart's last chosen type, not the pane's own.
int32_t Chart::setSelectedScaleType(int32_t type) {
  const int32_t previous = lastScaleType;
  lastScaleType = type;
  auto* g = dynamic_cast<GraphWindow*>(selection);
  if (!g) return previous;
  // Type 0 suits any plot. For other types a single unsuitable plot is enough to leave the whole
  // pane's scale as it is.
  if (type != 0) {
    for (Plot* p : g->getPlots())
      if (GraphWindow::cannotBeSemiLog(p)) {
        MsgBoxIds(80, this, appTitleId, kIdsNoSemiLog);
        return previous;
      }
  }
  g->setScaleType(type);
  layOut(*this);
  return previous;
}

int32_t Chart::setSelectedRangeMode(int32_t mode, float low, float high) {
  auto* g = dynamic_cast<GraphWindow*>(selection);
  // Without a selected pane the result is 2 and no range changes.
  if (!g) return 2;
  const int32_t old = g->setRangeMode(mode, high, low);
  refreshPanes();
  return old;
}
