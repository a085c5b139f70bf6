// The chart's mode word and drawing tools: the pending study of a drawing
// mode, leaving and finishing it, the tool hints and the cycle length,
// trend-line projection, Delete All Studies, and text-label cut and copy.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "chart/studies.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/infoline.h"

namespace {

// The mode bits under which a study is being drawn: 0x400 for the drawing tools, and 0x20, 0x100
// and 0x200 for the three trend-line kinds. leaveStudyMode does nothing unless one of them is set.
constexpr int32_t kDrawingModes = 0x720;
constexpr int32_t kCycleLinesTool = 53436;
constexpr UINT kIdsNoStudies = 467, kIdsDeleteStudiesCaption = 617, kIdsDeleteStudies = 618;
constexpr UINT kIdsCycleLength = 819;

struct ToolHint {
  int32_t tool;
  UINT hint;
};
// Tool numbers and the string ids of their hints. Two tools may share a hint, as 53439 and 53442
// do, and a tool absent here clears the hint line with an empty text.
constexpr ToolHint kToolHints[] = {{53430, 802}, {53432, 804}, {53433, 806}, {53434, 808}, {53435, 809},
                                   {53436, 812}, {53437, 813}, {53439, 815}, {53442, 815}, {53440, 817}};

bool inAnyPane(Chart& c, Plot* p) {
  for (GraphWindow* g : c.graphWindows)
    if (g && std::find(g->getPlots().begin(), g->getPlots().end(), p) != g->getPlots().end()) return true;
  return false;
}

// A whole number from 1 to most, else false.
bool readCycleLength(const char* text, int32_t most, int32_t& out) {
  // strtol sets errno on overflow but never clears it, so a stale error would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno) return false;
  while (*end == ' ') ++end;
  // Trailing blanks pass, any other tail does not: "30 " gives 30, "30d" is refused.
  if (*end) return false;
  if (v < 1 || v > most) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// A plot selected in a drawing mode is abandoned first. leaveStudyMode then calls back here with
// the selection cleared, so the nesting stops after one level, and the value returned is the mode
// it fell back to.
int32_t Chart::setMode(int32_t newMode) {
  if (dynamic_cast<Plot*>(selection)) leaveStudyMode();
  if ((mode ^ newMode) & 0x2) eraseCrosshair(0);
  const int32_t old = mode;
  mode = newMode;
  // 0x400 is left out because setActiveTool creates that study itself once the hint is shown; with
  // it here, two would be made.
  if (newMode & (kDrawingModes & ~0x400)) createPendingStudy();
  // Holds are counted, so modes with any bit of 0x4D release them until none is left; other modes
  // make sure that one is held.
  if (newMode & 0x4D) {
    while (isScrollHeld()) endScrollHold();
  } else if (!isScrollHeld()) {
    beginScrollHold();
  }
  return old;
}

// Returns the tool now active: 0 when none was asked for or the tool has no study. drawingTool
// must be set before createPendingStudy, which reads it.
int32_t Chart::setActiveTool(int32_t tool) {
  leaveStudyMode();
  drawingTool = tool;
  if (tool) {
    setMode(0x400);
    showToolHint(tool);
    createPendingStudy();
    if (!pendingStudy) {
      // No study of this tool exists: leave no mode in which clicks do nothing.
      drawingTool = 0;
      setMode(dataWindow ? 4 : 8);
    }
  }
  return drawingTool;
}

int16_t Chart::showToolHint(int32_t tool) {
  if (tool == kCycleLinesTool) {
    // The cycle lines step by this length: it must be a whole number of
    // periods that fits the calendar.
    const int32_t most = std::max(1, calendarPeriods + 1);
    VString answer("30");
    // Asks until the length is usable. Cancelling throws, so neither the hint nor the pending
    // study follows.
    for (;;) {
      if (!VInput::dialog(this, app::loadString(kIdsCycleLength).c_str(), answer)) AfxThrowUserException();
      int32_t n = 0;
      if (readCycleLength(answer.gets(), most, n)) {
        cycleLength = n;
        break;
      }
      const std::string why = "The cycle length must be a whole number from 1 to " + std::to_string(most) + ".";
      AfxMessageBox(why.c_str(), MB_ICONEXCLAMATION);
    }
  }
  std::string hint;
  for (const ToolHint& h : kToolHints)
    if (h.tool == tool) hint = app::loadString(h.hint);
  showHint(hint.c_str());
  return 1;
}

// On failure pendingStudy is left as it was; setActiveTool relies on finding it null, since
// leaveStudyMode cleared it.
void Chart::createPendingStudy() {
  chart::StudyMaker* maker = chart::studyMaker();
  if (!maker) {
    AfxMessageBox("The drawing studies are not installed: nothing can be drawn with this tool.", MB_ICONINFORMATION);
    return;
  }
  Plot* study = nullptr;
  if (mode & 0x400) {
    study = maker->makeDrawStudy(*this, drawingTool);
  } else if (mode & (0x20 | 0x100 | 0x200)) {
    // The maker gives the line the chart's study colours and pattern.
    study = maker->makeTrendLine(*this, (mode & 0x20) ? 0 : (mode & 0x100) ? 6 : 7);
  }
  if (!study) {
    if (mode & 0x400)
      AfxMessageBox("This drawing study is not there yet: it comes with the composite drawing studies.",
                    MB_ICONINFORMATION);
    return;
  }
  study->setTransparent(studyTransparent);
  pendingStudy = study;
  setSelection(study, 1);
}

void Chart::leaveStudyMode() {
  if (!(mode & kDrawingModes)) return;
  for (GraphWindow* g : graphWindows)
    if (g) g->abandonPlacing();
  if (auto* p = dynamic_cast<Plot*>(selection)) {
    if (GraphWindow* g = p->getGraphWindow()) g->removePlot(p);
    // The selection has to go before setMode below, which would otherwise find the plot still
    // selected in a drawing mode and come back here.
    setSelection(nullptr, 0);
    // An unplaced study belongs to nobody once the mode goes.
    if (p == pendingStudy && !inAnyPane(*this, p) &&
        std::find(undoList.begin(), undoList.end(), p) == undoList.end())
      delete p;
  }
  pendingStudy = nullptr;
  setMode(dataWindow ? 4 : 8);
}

// Unlike leaveStudyMode this keeps the study. It is deselected while the mode changes, because
// setMode would abandon a selected plot, and selected again afterwards. Bit 0x2 is carried over so
// that the crosshair is not erased.
void Chart::finishStudy() {
  VObject* placed = selection;
  pendingStudy = nullptr;
  setSelection(nullptr, 1);
  setMode(8 | (mode & 0x2));
  if (auto* p = dynamic_cast<Plot*>(placed)) setSelection(p, 1);
}

int16_t Chart::setSelectedProjection(int32_t command) {
  auto* p = dynamic_cast<Plot*>(selection);
  if (!p || !(dynamic_cast<LineStudy*>(p) || dynamic_cast<CompositeStudy*>(p) || dynamic_cast<CompositePlot*>(p)))
    return 0;
  // Erased before the projection changes, while the plot still describes what is on the screen.
  p->erase(1);
  switch (command) {
    case 49474: p->setProjection(0, 0); break;
    case 49475: p->setProjection(1, 0); break;
    case 49476: p->setProjection(2, 0); break;
    case 49477: p->setProjection(3, 0); break;
    default: break;
  }
  if (GraphWindow* g = p->getGraphWindow()) g->update();
  return 1;
}

int16_t Chart::deleteAllStudies() {
  if (MsgBoxIds(MB_OKCANCEL | MB_ICONEXCLAMATION, this, kIdsDeleteStudiesCaption, kIdsDeleteStudies) != MSGBOX_OK)
    return 0;
  auto* g = dynamic_cast<GraphWindow*>(selection);
  if (!g) return 0;
  // Gathered before deleting, so the pane's list is not altered while it is walked. Plots of other
  // kinds stay.
  std::vector<Plot*> studies;
  for (Plot* p : g->getPlots())
    if (dynamic_cast<LineStudy*>(p) || dynamic_cast<CompositeStudy*>(p)) studies.push_back(p);
  if (studies.empty()) {
    MsgBoxIds(MB_OK | MB_ICONEXCLAMATION, this, kIdsDeleteStudiesCaption, kIdsNoStudies);
    return 0;
  }
  deletePlots(studies);
  g->update();
  if (Label* caption = g->getLabel()) caption->invalidate(nullptr, false);
  g->recomputeVerticalRange(0, true);
  g->relayout(0);
  return 1;
}

int16_t Chart::cutLabel() {
  auto* label = dynamic_cast<LabelStudy*>(selection);
  // The label is deleted only after its text was copied; a failed copy leaves it in place.
  if (!label || !label->copyText(this)) return 0;
  deleteSelection();
  return 1;
}

int16_t Chart::copySelection() {
  if (auto* label = dynamic_cast<LabelStudy*>(selection)) return label->copyText(this) ? 1 : 0;
  if (!selection) {
    if (chartMdi) chartMdi->copyToClipboard(1, 1, 0);
    return 1;
  }
  return 0;
}
