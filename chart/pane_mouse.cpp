// The mouse in a pane's drawing area: picking plots and the pane, the hit
// test through overlapping plots, Select Next Plot, dragging study handles
// (a right press during a drag moves the whole study), placing the pending
// study handle by handle, the zoom boxes, the text and paste tools, the
// period pointer and the cross hairs.
//
// mouseFlags: bit 0 the button moved since the press, bit 1 the right
// button is down, bit 2 the selection handles are hidden for painting.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/datawindow.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/studies.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vclipboard.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"

namespace {

// kPlacedOnPress: the press ended a placing; its release selects nothing else.
constexpr int32_t kMoved = 0x1, kRightDown = 0x2, kHandlesHidden = 0x4, kPlacedOnPress = 0x8;
// The drawing bits are 0x20, 0x100, 0x200 and 0x400. The zoom bits are 0x40, which zooms to dates,
// and 0x1, which zooms to a box measured in this pane's value range.
constexpr int32_t kDrawingModes = 0x720, kZoomModes = 0x041;
constexpr char kNoPasteText[] = "This function allows you to paste text annotation into chart. \nSelect and copy text first.";

chart::StudyMaker* g_studyMaker = nullptr;

void setCursorShape(int shape) {
  if (notifier) notifier->setCursor(shape);
}

// The cursor of a handle by the study's answer for it: 1 moves left-right,
// 2 up-down.
int handleCursor(int32_t answer, int32_t handle) {
  // The test for -1 comes first, since that answer means there is no handle to move. Handle -1
  // further down is something else: the whole study rather than one point of it.
  if (answer == -1) return -15;
  if (answer == 1) return -8;
  if (answer == 2) return -9;
  return handle == -1 ? -10 : -12;
}

}  // namespace

namespace chart {

// Hands back the previous maker without deleting it, so a caller can put it back later. With a
// null maker the text and paste tools show a message instead of making a label.
StudyMaker* setStudyMaker(StudyMaker* maker) {
  StudyMaker* old = g_studyMaker;
  g_studyMaker = maker;
  return old;
}
StudyMaker* studyMaker() { return g_studyMaker; }

}  // namespace chart

// ----- Selection ---------------------------------------------------------------------------------

namespace {

// Every data window reads out the plot (or none).
void showInDataWindows(Chart& c, Plot* plot) {
  // The cast skips null entries and windows of other kinds. A null plot empties the readout.
  for (ChartWindow* w : c.dataWindows)
    if (auto* d = dynamic_cast<DataWindow*>(w)) {
      d->setPlot(plot);
      d->ChartWindow::update();
      d->refresh(false);
    }
}

// Drops the chart's selection before a new pick.
void dropSelection(Chart& c) {
  // Takes the marks off the plots of every pane, not just this one, because the selection belongs
  // to the chart. Callers that still need the old selection must read it before this call.
  if (!c.getSelection()) return;
  if (ChartMdi* m = c.getChartMdi()) m->setChartSelected(0, 0, 0);
  c.setSelection(nullptr, 1);
  for (GraphWindow* g : c.graphWindows)
    if (g) g->setPlotsSelected(0, 0);
  showInDataWindows(c, nullptr);
}

}  // namespace

// Picks the plot under the point and makes it the chart's selection. A plot that was already
// selected is passed over, so with plots A and B overlapping and B selected, the next pick gives A
// and the one after gives B again. When nothing else lies under the point the result is null and
// the chart is left without a selection.
Plot* GraphWindow::selectPlotAt(int x, int y, int keys) {
  if (!gateOpen() || !chart || plots.empty()) return nullptr;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  plotRect.set(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  VPort p(this);
  p.open();
  // Has to be read before dropSelection clears it, or the loop could not pass over the old pick.
  VObject* before = chart->getSelection();
  dropSelection(*chart);
  Plot* hit = nullptr;
  const HitQuery query(*this, plotRect);
  // Runs from the last plot to the first, so later plots win where several overlap.
  for (auto it = plots.rbegin(); it != plots.rend() && !hit; ++it) {
    Plot* h = (*it)->hitTest(x, y, keys, &p, &plotRect, firstDate, barCount, 1.0f);
    // The hit test may answer with another plot than the one asked, so both the answer and the
    // list entry are compared with the old selection.
    if (h && (h == before || *it == before)) continue;
    hit = h;
  }
  selectedPlot = hit;
  if (hit) {
    chart->setSelection(hit, 1);
    showInDataWindows(*chart, hit);
  }
  p.close();
  return hit;
}

int16_t GraphWindow::selectAt(int x, int y, int keys) { return selectPlotAt(x, y, keys) ? 1 : 0; }

// Steps through the pane's plots in list order and wraps at the end, visiting the members of a
// composite one by one before going on. For A, then C with members m1 and m2, then B, the steps
// are A, C at m1, C at m2, B, A. An unknown or null current plot starts at the front.
Plot* GraphWindow::selectNextPlot(Plot* current) {
  if (!gateOpen() || !chart || plots.empty()) return nullptr;
  Plot* rememberedMember = nullptr;
  // Read before dropSelection, which deselects the plots, so that the step starts from the member
  // that was current.
  if (auto* comp = dynamic_cast<CompositePlot*>(current)) rememberedMember = comp->getCurrentMember();
  dropSelection(*chart);
  Plot* choice = nullptr;
  Plot* member = nullptr;
  auto at = std::find(plots.begin(), plots.end(), current);
  if (!current || at == plots.end()) {
    choice = plots.front();
  } else if (auto* comp = dynamic_cast<CompositePlot*>(current)) {
    uint32_t i = 0;
    const uint32_t n = comp->memberCount();
    while (i < n && comp->memberAt(i) != rememberedMember) ++i;
    // The remembered member is not in the composite, or the composite is empty (n is 0), so the
    // walk starts again at the front.
    if (i == n) {
      choice = plots.front();
    } else if (i + 1 < n) {
      choice = comp;
      member = comp->memberAt(i + 1);
    } else {
      choice = (at + 1 == plots.end()) ? plots.front() : *(at + 1);
    }
  } else {
    choice = (at + 1 == plots.end()) ? plots.front() : *(at + 1);
  }
  selectedPlot = choice;
  if (choice) {
    // A composite reached from outside starts at its first member; an empty one passes a null
    // member on.
    if (auto* comp = dynamic_cast<CompositePlot*>(choice); comp && !member && comp->memberCount())
      member = comp->memberAt(0);
    drawPlot(choice, member);
    chart->setSelection(choice, 1);
    showInDataWindows(*chart, choice);
  }
  return choice;
}

// Marks a plot as selected on screen. A composite marks the one member given, any other plot goes
// through highlight(2), which draws nothing if its marks are already up.
int16_t GraphWindow::drawPlot(Plot* plot, Plot* member) {
  if (!gateOpen() || !plot) return 0;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  plotRect.set(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  if (auto* comp = dynamic_cast<CompositePlot*>(plot)) {
    VPort p(this);
    if (!p.open()) return 0;
    comp->selectMember(&p, &plotRect, firstDate, barCount, 1.0f, member);
    p.close();
  } else {
    plot->highlight(2);
  }
  return 1;
}

int16_t GraphWindow::setSelected(int16_t on, int16_t, int16_t childOn, int16_t childArg) {
  if (!gateOpen()) return 0;
  selectRequested = on;
  // Compared as truth values, so 1 and -1 count as the same state. The old value of selected is
  // needed here, hence the assignment after it.
  if ((on != 0) != (selected != 0) && !(mouseFlags & kHandlesHidden)) drawSelectionMarks();
  selected = on;
  for (VWindow* c : children())
    if (auto* cw = dynamic_cast<ChartWindow*>(c)) cw->setSelected(childOn, childArg, childOn, childArg);
  return 1;
}

int16_t GraphWindow::setPlotsSelected(int16_t on, int arg) {
  if (!gateOpen()) return 0;
  // A pane without plots counts as success and opens no port.
  if (plots.empty()) return 1;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  plotRect.set(0, 0, c.right - c.left - 1, c.bottom - c.top - 1);
  VPort p(this);
  if (!p.open()) return 0;
  for (Plot* plot : plots) plot->setSelected(on, arg, &p, &plotRect, firstDate, barCount, 1.0f);
  p.close();
  return 1;
}

// ----- The active study ----------------------------------------------------------------------------

Plot* GraphWindow::activeStudy() {
  // Finds the selected plot if it belongs to this pane. In a drawing mode a selected plot from
  // elsewhere is moved in, so a mere query can change both panes; in other modes the answer is
  // then null.
  auto* plot = chart ? dynamic_cast<Plot*>(chart->getSelection()) : nullptr;
  if (!plot) return nullptr;
  for (Plot* p : plots)
    if (p == plot) return plot;
  if (!(chart->mode & kDrawingModes)) return nullptr;
  // Drawn here for the first time: the study moves into this window.
  if (GraphWindow* before = plot->graphWindow) before->removePlot(plot);
  dragHandle = 1;
  insertPlot(plot);
  return plot;
}

// Moves the grabbed handle, or the whole study for handle -1, and shows it as an exclusive-or
// image. The marks and the previous image come off before the move, while the study still has the
// shape they were drawn with. With advance set, the handle is fixed and the next one taken.
void GraphWindow::dragActiveStudy(int x, int y, int16_t advance) {
  // A study drawn here for the first time comes with its first handle.
  Plot* study = activeStudy();
  if (dragHandle == 0 || !study) return;
  VPort p(this);
  if (!p.open()) return;
  study->highlight(3);
  p.rule(R2_XORPEN);
  study->highlight(5);
  // A whole-study move starts from the saved state each time and applies the full distance, so
  // rounding does not pile up. With the origin at (100, 50) and the pointer at (107, 52), the
  // saved study is shifted by (7, 2).
  if (dragHandle == -1) {
    dragStream.rewind();
    study->restoreUndoState(&dragStream);
    x -= dragOriginX;
    y -= dragOriginY;
  }
  study->moveBy(x, y, dragHandle);
  if (advance) {
    ++dragHandle;
    // No further handle: the study is drawn in its normal pen and the placing ends. For a study
    // with two handles this is reached when dragHandle becomes 3.
    if (study->nextPlacementStep(dragHandle) == -1) {
      p.rule(R2_COPYPEN);
      study->highlight(0);
      endDrag();
      pressed = 0;
      if (chartMdi) chartMdi->setModified(1);
      chart->finishStudy();
      mouseFlags &= ~kMoved;
      // The release that follows this press would otherwise go through the selection branch of
      // mouseUp.
      mouseFlags |= kPlacedOnPress;
      p.close();
      setCursorShape(-15);
      return;
    }
  }
  study->highlight(4);
  setCursorShape(handleCursor(study->nextPlacementStep(dragHandle), dragHandle));
}

// ----- Buttons -------------------------------------------------------------------------------------

namespace {

// Strictly more than the limit: with 3, a distance of 3 is still a click and 4 is a move, matching
// the test for 4 in mouseMv.
bool beyond(int a, int b, int by) { return std::abs(a - b) > by; }

}  // namespace

bool GraphWindow::mouseDn(int x, int y) {
  ChartWindow::mouseDn(x, y);
  mouseFlags &= ~(kMoved | kPlacedOnPress);
  if (isDateAxis() || !chart || chart->editedLabel) return false;
  const int32_t mode = chart->mode;
  // The cursor lines are drawn once with the old cursorDate and once with the new one, so the
  // assignment has to stay between the two loops.
  if ((mode & 0x4) && chart->getDataWindow()) {
    Date d;
    float v = 0.0f;
    fromPixel(x, y, d, v, nullptr);
    for (GraphWindow* g : chart->graphWindows)
      if (g && !g->isDateAxis()) g->drawCursorLine(nullptr, nullptr);
    chart->cursorDate = d;
    for (GraphWindow* g : chart->graphWindows)
      if (g && !g->isDateAxis()) g->drawCursorLine(nullptr, nullptr);
    chart->getDataWindow()->update();
    return true;
  }
  if (mode & 0x8) {
    // Ended by endScrollHold in the selection branch of mouseUp.
    chart->beginScrollHold();
    pressSelection = chart->getSelection();
    dragHandle = 0;
    // A handle of the plot already selected wins over plots that overlap it, so it can be dragged
    // without being picked again. If none is hit, a fresh pick follows.
    if (auto* p = dynamic_cast<Plot*>(pressSelection); p && p->graphWindow == this) {
      selectedPlot = p;
      dragHandle = p->containsPoint(x, y);
    }
    if (dragHandle == 0) {
      selectedPlot = selectPlotAt(x, y, 0);
      if (selectedPlot) dragHandle = selectedPlot->containsPoint(x, y);
    }
    beginDrag(x, y);
    pressed = 1;
    dragStream.clear();
    pressStream.clear();
    // Two copies, because a right press or release during the drag replaces dragStream, while
    // pressStream keeps the shape at the press for mouseUp to erase.
    if (dragHandle != 0 && selectedPlot) {
      selectedPlot->saveUndoState(&dragStream);
      selectedPlot->saveUndoState(&pressStream);
    }
    // A press on empty ground selects the pane itself.
    if (!selectedPlot && pressSelection != this) {
      ChartWindow::setSelected(1, 1, 0, 0);
      chart->setSelection(this, 1);
    }
    if (ChartMdi* m = chart->getChartMdi()) m->selectionChanged();
  }
  if (mode & kZoomModes) {
    beginDrag(x, y);
    pressed = 1;
  } else if (mode & kDrawingModes) {
    beginDrag(x, y);
    pressed = 1;
    dragActiveStudy(x, y, 1);
  }
  return true;
}

bool GraphWindow::mouseMv(int x, int y, bool held) {
  // The button was let go where this pane did not see it, so the release is made up for here.
  if (pressed && !held) return mouseUp(x, y);
  // Once set, the flag stays for the rest of the press, even if the pointer returns to where it
  // started.
  if (pressed && (std::abs(x - dragOriginX) >= 4 || std::abs(y - dragOriginY) >= 4)) mouseFlags |= kMoved;
  if (!pressed) mouseFlags &= ~kMoved;
  int cursor = -15;
  if (!chart) return true;
  const int32_t mode = chart->mode;
  if (mode & 0x2) {
    Date d;
    float v = 0.0f;
    fromPixel(x, y, d, v, nullptr);
    Security* s = chart->getPrimarySecurity();
    if (s && s->recordCount > 0 && !chart->loading) {
      std::string text = dateText(d);
      text += " , ";
      text += formatValue(v);
      chart->showHint(text.c_str());
    }
    chart->eraseCrosshair(0);
    POINT sp{x, y};
    if (hwnd_) ClientToScreen(hwnd_, &sp);
    chart->drawCrosshair(sp.x, sp.y);
  }
  if ((mode & 0x8) && !(mouseFlags & kMoved)) {
    Plot* study = activeStudy();
    int32_t h = 0;
    Plot* under = nullptr;
    // The plots test against the whole client area.
    RECT c{0, 0, 0, 0};
    getClientRel(c);
    const HitQuery query(*this, VRectangle(0, 0, c.right - c.left, c.bottom - c.top));
    // The active study is asked before the others, as in mouseDn, so the cursor announces the
    // handle a press would take.
    if (study && (h = study->containsPoint(x, y)) != 0) under = study;
    for (auto it = plots.rbegin(); !under && it != plots.rend(); ++it)
      if (*it != study && (h = (*it)->containsPoint(x, y)) != 0) under = *it;
    if (under) cursor = handleCursor(under->nextPlacementStep(h), h);
  } else if ((mode & 0x8) || (mode & kDrawingModes)) {
    // In a drawing mode this also runs with the button up, so the open handle follows the pointer
    // between clicks.
    dragActiveStudy(x, y, 0);
  }
  if ((mode & kZoomModes) && held && pressed) {
    // The band is toggled, so the old one must be removed with its old corners before any of them
    // change.
    if (bandShown) toggleBand(dragOriginX, dragOriginY, dragLastX, dragLastY, 1);
    // With the right button down the origin takes the same step as the pointer and the box keeps
    // its size: origin (10, 10) and last (50, 40), moved to (55, 42), give origin (15, 12). A
    // negative dragLastX means there is no earlier position to step from.
    if ((mouseFlags & kRightDown) && dragLastX >= 0) {
      dragOriginX += x - dragLastX;
      dragOriginY += y - dragLastY;
    }
    dragLastX = x;
    dragLastY = y;
    toggleBand(dragOriginX, dragOriginY, x, y, 0);
  }
  if (mode & 0x20) cursor = 503;
  else if (mode & 0x200) cursor = 505;
  else if (mode & 0x100) cursor = 506;
  else if (mode & 0x80) cursor = 501;
  else if (mode & 0x10) cursor = 500;
  else if (mode & 0x1) cursor = 502;
  else if (mode & 0x4) cursor = 508;
  setCursorShape(cursor);
  return true;
}

bool GraphWindow::mouseUp(int x, int y) {
  ChartWindow::mouseUp(x, y);
  // Ends a whole-study move first, which puts the saved handle back before the release is applied.
  if (mouseFlags & kRightDown) rmouseUp(x, y);
  // Checked again because the release may come at a point that no move reported.
  if (beyond(x, dragOriginX, 3) || beyond(y, dragOriginY, 3)) mouseFlags |= kMoved;
  if (isDateAxis() || !chart) return false;
  // While a label is being edited, a release just ends the editing; mouseDn ignored the press for
  // the same reason.
  if (auto* edited = dynamic_cast<Plot*>(chart->editedLabel)) {
    edited->endEdit();
    chart->editedLabel = nullptr;
    if (chartMdi) chartMdi->setModified(1);
    return false;
  }
  const int32_t mode = chart->mode;
  if (mode & kZoomModes) {
    if (bandShown) toggleBand(dragOriginX, dragOriginY, dragLastX, dragLastY, 1);
    // Both sides must be longer than 9 pixels: 10 by 10 zooms, 40 by 9 only puts the tool back.
    if (beyond(x, dragOriginX, 9) && beyond(y, dragOriginY, 9)) {
      RECT c{0, 0, 0, 0};
      getClientRel(c);
      const int32_t w = c.right - c.left, h = c.bottom - c.top;
      // The pointer may be released outside the pane, so the corners are held to the client area
      // before they become dates and values.
      const int32_t x1 = std::clamp(dragOriginX, 0, w), y1 = std::clamp(dragOriginY, 0, h);
      const int32_t x2 = std::clamp(x, 0, w), y2 = std::clamp(y, 0, h);
      Date d1, d2;
      float v1 = 0.0f, v2 = 0.0f;
      fromPixel(x1, y1, d1, v1, nullptr);
      fromPixel(x2, y2, d2, v2, nullptr);
      endDrag();
      if (mode & 0x40) {
        chart->zoomToDates(&d1, &v1, &d2, &v2, 1);
      } else {
        const float span = rangeHigh - rangeLow == 0.0f ? 1.0f : rangeHigh - rangeLow;
        // Heights are passed as fractions of the range, measured from the top: in a range of 100
        // to 110 the value 107.5 gives 0.25. A flat range divides by 1.
        float f1 = (rangeHigh - v1) / span, f2 = (rangeHigh - v2) / span;
        const int32_t savedMode = rangeMode;
        // Range mode 3 is replaced by 1 just for the zoom call and put back afterwards.
        if (rangeMode == 3) rangeMode = 1;
        int32_t index = -1;
        const auto& panes = chart->getGraphs();
        for (size_t i = 0; i < panes.size(); ++i)
          if (panes[i] == pane) index = int32_t(i);
        chart->zoomToBox(&d1, &f1, &d2, &f2, index);
        rangeMode = savedMode;
      }
    } else {
      if (chartMdi) chartMdi->resetToolMode();
      endDrag();
      return true;
    }
  } else if (mode & 0x10) {
    Plot* hit = selectPlotAt(x, y, 0);
    if (chartMdi) chartMdi->setModified(1);
    if (auto* label = dynamic_cast<LabelStudy*>(hit)) {
      label->beginEdit(25);
      chart->editedLabel = label;
      selectedPlot = label;
    } else if (chart::StudyMaker* maker = chart::studyMaker()) {
      Date d;
      float v = 0.0f;
      fromPixel(x, y, d, v, nullptr);
      if (LabelStudy* made = maker->makeLabel(*chart, "", d, v, chart->getTextFont())) {
        // Once addPlot succeeds the pane holds the label; if it fails the label is still ours to
        // delete.
        if (addPlot(made, 1, 0)) {
          made->beginEdit(25);
          chart->editedLabel = made;
        } else {
          delete made;
        }
      }
    } else {
      AfxMessageBox("Text labels come with the drawing studies, which are not installed.", MB_ICONINFORMATION);
    }
  } else if (mode & 0x80) {
    if (chartMdi) chartMdi->setModified(1);
    VClipBoard clip;
    VString text;
    if (clip.getText(text)) {
      Date d;
      float v = 0.0f;
      fromPixel(x, y, d, v, nullptr);
      chart::StudyMaker* maker = chart::studyMaker();
      LabelStudy* made = maker ? maker->makeLabel(*chart, text.gets(), d, v, chart->getTextFont()) : nullptr;
      if (made && !addPlot(made, 1, 0)) delete made;
      if (!maker) AfxMessageBox("Text labels come with the drawing studies, which are not installed.", MB_ICONINFORMATION);
      setCursorShape(-15);
      chart->update();
      // Without a frame the mode is reset here: 0x4 with a data window, otherwise 0x8, keeping the
      // cross hair bit 0x2.
      if (chartMdi) chartMdi->resetToolMode();
      else chart->mode = (chart->getDataWindow() ? 0x4 : 0x8) | (chart->mode & 0x2);
    } else {
      AfxMessageBox(kNoPasteText);
    }
  }
  // A press, drag and release places two handles, one at each end. A release without movement
  // places nothing, leaving the next handle to the next click.
  if ((mode & kDrawingModes) && (mouseFlags & kMoved)) {
    dragActiveStudy(x, y, 1);
  } else if ((mode & 0x8) && !(mouseFlags & kPlacedOnPress)) {
    chart->endScrollHold();
    Plot* study = activeStudy();
    if ((mouseFlags & kMoved) && study && dragHandle != 0) {
      VPort p(this);
      if (p.open()) {
        study->highlight(3);
        study->highlight(5);
        // The study goes back to its shape at the press so that highlight(1) erases it where it
        // was last painted normally. Only then is the drag's own state restored and the final move
        // applied.
        pressStream.rewind();
        study->restoreUndoState(&pressStream);
        study->highlight(1);
        dragStream.rewind();
        study->restoreUndoState(&dragStream);
        // Handle -1 takes a distance, any other handle takes the pointer's position.
        if (dragHandle == -1) study->moveBy(x - dragOriginX, y - dragOriginY, -1);
        else study->moveBy(x, y, dragHandle);
        p.close();
      }
      update();
    } else if (!(mouseFlags & kMoved) && selectedPlot == pressSelection) {
      if (!selectPlotAt(x, y, 0) && pressSelection != this) {
        ChartWindow::setSelected(1, 1, 0, 0);
        chart->setSelection(this, 1);
      }
    }
  }
  // Placed click by click, the pane keeps the mouse between the clicks.
  const bool placing = (chart->mode & kDrawingModes) && chart->pendingStudy && chart->pendingStudy->graphWindow == this;
  // A negative dragLastX marks that no band position is known yet.
  if (placing) {
    dragLastX = dragLastY = -1;
    bandShown = 0;
  } else {
    endDrag();
  }
  pressed = 0;
  return true;
}

void GraphWindow::abandonPlacing() {
  endDrag();
  pressed = 0;
  dragHandle = 0;
}

bool GraphWindow::rmouseDn(int x, int y) {
  mouseFlags |= kRightDown;
  if (!pressed) return ChartWindow::rmouseDn(x, y);
  // During a drag the right button switches from one handle to the whole study. The fresh copy and
  // origin make the move start from the shape now on screen.
  if (Plot* study = activeStudy()) {
    dragOriginX = x;
    dragOriginY = y;
    savedDragHandle = dragHandle;
    dragHandle = -1;
    dragStream.clear();
    study->saveUndoState(&dragStream);
  }
  return true;
}

bool GraphWindow::rmouseUp(int x, int y) {
  if ((mouseFlags & kRightDown) && dragHandle == -1) {
    if (Plot* study = activeStudy()) {
      // Back to the single handle. The moved study becomes the new saved state, so the final
      // restore in mouseUp does not undo the move.
      dragHandle = savedDragHandle;
      dragStream.clear();
      study->saveUndoState(&dragStream);
      dragOriginX = x;
      dragOriginY = y;
    }
  }
  mouseFlags &= ~kRightDown;
  return true;
}

bool GraphWindow::mouseExit(bool down) {
  if (chart && (chart->mode & 0x2)) chart->clearHint();
  return ChartWindow::mouseExit(down);
}
