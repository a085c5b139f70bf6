/*
 * Presents a list of plots as one plot: data, drawing, hit testing and ranges are worked out by
 * looping over the members and combining their answers. The composite owns its members and reaches
 * the chart through its graph window, which supplies the period, the plot numbers and the painting
 * switch. A hit test or selectMember picks a current member, and while there is one, the
 * appearance getters and the selection marks concern that member alone. Setters and erase do
 * likewise unless the caller or a held Shift key asks for every member. The combined range is
 * pushed down to the members so that they share one scale.
 */
#include "chart/composite.h"

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/window.h"
#include "secdb/security.h"

VCL_REGISTER(CompositePlot, Plot);

CompositePlot::CompositePlot() : Plot(nullptr, kWhite, 0, 1, kWhite, nullptr, 1) {}

CompositePlot::~CompositePlot() {
  for (uint32_t i = 0; i < members.count(); ++i) delete memberAt(i);
  members.removeAll();
}

// The object deletes itself, so it must live on the heap and must not be touched after this call.
bool CompositePlot::free() {
  delete this;
  return true;
}

// The order is version, the Plot part, then the member list; getFrom must read in the same order.
void CompositePlot::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a.putObject(&members, 0);
}

void CompositePlot::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  Plot::getFrom(a);
  // Loading into a composite that already has members would leak them, so the old ones are deleted
  // first. currentMember is cleared below because it may point to one of them.
  for (uint32_t i = 0; i < members.count(); ++i) delete memberAt(i);
  members.removeAll();
  a.getObject(&members);
  currentMember = nullptr;
  ready = 0;
  // The parent links are set again here from the list just read.
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->parent = this;
  // Numbering needs a chart and scaling needs a graph window, so each does nothing when the
  // composite is loaded before it has them.
  assignMemberIds();
  autoScale(0, 1);
}

// GetKeyState is negative while the key is down, so holding Shift widens a change to every member
// even when the caller passes 0.
bool CompositePlot::toEveryMember(int32_t all) const { return all != 0 || GetKeyState(VK_SHIFT) < 0; }

// Both flags are needed: a monochrome chart on screen keeps its colours, and so does a colour
// print.
bool CompositePlot::blackAndWhiteOutput() const {
  const Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  return chart && chart->printing && chart->monochrome;
}

// On success the composite takes ownership of the member; on false the caller still has it.
bool CompositePlot::addPlot(Plot* member) {
  if (!member || !members.add(member)) return false;
  if (graphWindow) {
    Chart* chart = graphWindow->getChart();
    // An id of -1 means not yet numbered. The counter is raised before use, so a counter at 7
    // gives the new member 8; a member that already has an id keeps it.
    if (chart && member->plotId == -1) member->plotId = ++chart->plotIdCounter;
    member->setGraphWindow(graphWindow);
  }
  member->parent = this;
  // A new member can widen the visible range, so the common scale is worked out again for all of
  // them.
  autoScale(0, 1);
  return true;
}

// Nothing is redrawn, and the pointer is not checked against the member list.
Plot* CompositePlot::setCurrentMember(Plot* member) {
  Plot* was = currentMember;
  currentMember = member;
  return was;
}

Plot* CompositePlot::findMember(int32_t id) const {
  for (uint32_t i = 0; i < members.count(); ++i)
    if (memberAt(i)->plotId == id) return memberAt(i);
  return nullptr;
}

void CompositePlot::assignMemberIds() {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!chart) return;
  for (uint32_t i = 0; i < members.count(); ++i)
    if (memberAt(i)->plotId == -1) memberAt(i)->plotId = ++chart->plotIdCounter;
}

// ----- Forwarded to every member

void CompositePlot::invalidateLastBar() {
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->invalidateLastBar();
}

// The order here is low, high, the reverse of the graph window call in the pane zoom steps. Both
// are floats, so a swap would compile unnoticed.
int16_t CompositePlot::setVerticalRange(float low, float high) {
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->setVerticalRange(low, high);
  return 1;
}

GraphWindow* CompositePlot::setGraphWindow(GraphWindow* window) {
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->setGraphWindow(window);
  GraphWindow* was = graphWindow;
  graphWindow = window;
  return was;
}

Security* CompositePlot::setSecurity(Security* s) {
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->setSecurity(s);
  return Plot::setSecurity(s);
}

int32_t CompositePlot::setScaleMode(int32_t mode) {
  const int32_t was = Plot::setScaleMode(mode);
  // Members in scale mode 2 keep it; rangeOf leaves the same members out of the combined range.
  for (uint32_t i = 0; i < members.count(); ++i)
    if (memberAt(i)->getScaleMode() != 2) memberAt(i)->setScaleMode(mode);
  return was;
}

// One such member is enough to make the whole composite ready. The query also has a side effect:
// each line study is given the composite's security before it is asked, so the loop must not stop
// at the first yes.
int16_t CompositePlot::isAlwaysReady() {
  int16_t any = 0;
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    if (dynamic_cast<LineStudy*>(m)) m->setSecurity(security);
    if (m->isAlwaysReady()) any = 1;
  }
  return any;
}

int16_t CompositePlot::isReady() {
  if (isAlwaysReady()) return 1;
  for (uint32_t i = 0; i < members.count(); ++i) {
    // A member without a security does not hold the composite back; only one whose security is not
    // loaded does.
    const Security* s = memberAt(i)->getSecurity();
    if (s && !s->isLoaded) return 0;
  }
  return 1;
}

int16_t CompositePlot::recalculate(Date* from, Date* to) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!isReady() || (chart && !chart->paintingEnabled)) return 0;
  if (chart) period = chart->period;
  // Zero stands for no change. The loop keeps the earliest nonzero date, so members reporting 0,
  // 12 June and 5 June give 5 June.
  changedFrom = Date(DateValue(0));
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    m->recalculate(from, to);
    if (m->changedFrom.value != 0 && (changedFrom.value == 0 || m->changedFrom < changedFrom))
      changedFrom = m->changedFrom;
  }
  invalidateLastBar();
  return 1;
}

int16_t CompositePlot::draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (!isReady() || !arrayDrawFlag || (chart && !chart->paintingEnabled)) return 0;
  if (chart) period = chart->period;
  const bool mono = blackAndWhiteOutput();
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    // Monochrome is switched on and off around each single draw, so that a member does not stay
    // black and white after the print.
    if (mono) m->setMonochrome(1);
    m->draw(port, area, firstShown, barsShown, scale);
    if (mono) m->setMonochrome(0);
  }
  return 1;
}

int16_t CompositePlot::drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                          float scale) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart && !chart->paintingEnabled) return 0;
  // With a current member only its marks are drawn; otherwise every member shows its own.
  if (currentMember) return currentMember->drawSelectionMarks(port, area, firstShown, barsShown, scale);
  for (uint32_t i = 0; i < members.count(); ++i)
    memberAt(i)->drawSelectionMarks(port, area, firstShown, barsShown, scale);
  return 1;
}

Plot* CompositePlot::hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area,
                             const Date& firstShown, int32_t barsShown, float scale) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart) period = chart->period;
  for (uint32_t i = 0; i < members.count(); ++i) {
    // The first member hit in list order becomes current, but the answer is the composite, so
    // callers select the group. A miss leaves the current member as it was.
    if (memberAt(i)->hitTest(x, y, mode, port, area, firstShown, barsShown, scale)) {
      currentMember = memberAt(i);
      return this;
    }
  }
  return nullptr;
}

int16_t CompositePlot::drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown,
                                    int32_t spare, int32_t lineHeight, COLORREF textColour) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if ((chart && !chart->paintingEnabled) || !port || !area) return 0;
  if (chart) period = chart->period;
  const bool mono = blackAndWhiteOutput();
  const COLORREF title = mono ? 0 : getMemberColor();
  int32_t x = 0, y = 0, w = 0, h = 0;
  area->get(x, y, w, h);
  // The mask keeps the inverted value to 24 colour bits: a title of 0x0000FF gives 0xFFFF00. This
  // is the backing that makes a selected title stand out.
  VBrush complement(~title & 0xFFFFFF, ~title & 0xFFFFFF);
  VBrush* oldBrush = port->useBrush(graphWindow && !(chart && chart->printing) ? &graphWindow->getBackgroundBrush()
                                                                                : &complement);
  // On screen the title row is cleared with the window's background first; when printing, the
  // paper is left as it is.
  if (!(chart && chart->printing)) {
    VRectangle line(x, y, w - 1, lineHeight);
    port->fillRegion(&line);
  }
  port->useBrush(&complement);
  const bool wasOpaque = port->enableBkColor(selected && !(chart && chart->printing));
  VPen pen(title);
  VPen* oldPen = port->usePen(&pen);
  port->wrtText(getTitle(1).gets(), x, y);
  // The pen and the complement brush are locals, so the port must get its old ones back before
  // they are destroyed.
  port->usePen(oldPen);
  port->enableBkColor(wasOpaque);
  port->useBrush(oldBrush);
  // The members' rows start below the title: with y at 100 and a line height of 14 they begin at
  // 114.
  area->set(x, y + lineHeight, w, h);
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    if (mono) m->setMonochrome(1);
    m->drawDataText(port, area, date, barsShown, spare, lineHeight, textColour);
    if (mono) m->setMonochrome(0);
  }
  return 1;
}

int16_t CompositePlot::setSelected(int16_t on, int32_t spare, VPort* port, VRectangle* area,
                                   const Date& firstShown, int32_t barsShown, float scale) {
  // This call only deselects; a nonzero `on` is ignored, and selecting goes through selectMember.
  // With nothing selected there is nothing to undo.
  if (on || !(selected || xorShown || currentMember)) return 0;
  // The marks come off while currentMember still tells whose they are, so this has to precede the
  // clearing below.
  highlight(3);
  selected = 0;
  currentMember = nullptr;
  for (uint32_t i = 0; i < members.count(); ++i)
    memberAt(i)->setSelected(0, spare, port, area, firstShown, barsShown, scale);
  // The other members may still be on screen in grey from selectMember, so all are drawn again in
  // their normal look.
  draw(port, area, firstShown, barsShown, scale);
  return 0;
}

int16_t CompositePlot::selectMember(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                    float scale, Plot* member) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart && !chart->paintingEnabled) return 0;
  if (chart) period = chart->period;
  // Marks already shown (every member's while none was current) go first,
  // so that only the chosen member's stay.
  if (marksShown && !members.isEmpty()) {
    drawSelectionMarks(port, area, firstShown, barsShown, scale);
    marksShown = 0;
  }
  // A given member wins, then the one already current, then the first in the list.
  if (member) currentMember = member;
  else if (!currentMember && !members.isEmpty()) currentMember = memberAt(0);
  if (members.isEmpty()) return 1;
  xorShown = xorShown ? 0 : 1;
  selected = 1;
  currentMember->setSelected(1, 1, port, area, firstShown, barsShown, scale);
  // The member's marks are the composite's now: the next highlight 3 (a
  // paint's first step) takes them off before the paint.
  marksShown = currentMember->marksShown;
  // The other members are drawn over in grey so that the chosen one stands out. The grey flag
  // holds for this one draw only.
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    if (m == currentMember) continue;
    m->setGreyed(1);
    m->draw(port, area, firstShown, barsShown, scale);
    m->setGreyed(0);
  }
  return 1;
}

int16_t CompositePlot::erase(int32_t all) {
  if (!toEveryMember(all)) {
    // Without a current member this erases nothing, yet the answer is still 1.
    if (currentMember) currentMember->erase(0);
    return 1;
  }
  for (uint32_t i = 0; i < members.count(); ++i) memberAt(i)->erase(0);
  return 1;
}

// ----- Ranges

int16_t CompositePlot::rangeOf(float* low, float* high, const Date* firstShown, int32_t barsShown, bool view) {
  // The outputs are left untouched here, so callers must look at the answer before using them.
  if (!isReady()) return 0;
  // A composite with scale mode 0 works out its own range whatever the window's mode. Otherwise
  // window mode 3 hands back the window's range without asking the members.
  const int32_t mode = graphWindow && scaleMode != 0 ? graphWindow->getRangeMode() : 1;
  if (mode == 3) {
    *low = graphWindow->rangeLow;
    *high = graphWindow->rangeHigh;
    return 1;
  }
  *high = -1e13f;
  *low = 1e13f;
  // The starting values are inverted so that the first member's range replaces both. Members at 10
  // to 20 and 15 to 40 give 10 to 40; if none answers, the inverted values remain and the result
  // is 0.
  int16_t any = 0;
  for (uint32_t i = 0; i < members.count(); ++i) {
    Plot* m = memberAt(i);
    if (m->getScaleMode() == 2) continue;
    float lo = 0.0f, hi = 0.0f;
    if (!(view ? m->getViewRange(&lo, &hi, firstShown, barsShown) : m->getDataRange(&lo, &hi))) continue;
    any = 1;
    if (hi > *high) *high = hi;
    if (lo < *low) *low = lo;
  }
  return any;
}

int16_t CompositePlot::getDataRange(float* low, float* high) { return rangeOf(low, high, nullptr, 0, false); }

int16_t CompositePlot::getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) {
  return rangeOf(low, high, firstShown, barsShown, true);
}

int16_t CompositePlot::autoScale(int32_t, int16_t visibleOnly) {
  if (members.isEmpty() || !graphWindow) return 0;
  float low = 1e11f, high = -1e11f;
  bool any = false;
  const Date first = graphWindow->getFirstDate();
  for (uint32_t i = 0; i < members.count(); ++i) {
    float lo = 0.0f, hi = 0.0f;
    Plot* m = memberAt(i);
    if (!(visibleOnly ? m->getViewRange(&lo, &hi, &first, graphWindow->getBarsShown()) : m->getDataRange(&lo, &hi)))
      continue;
    any = true;
    if (lo < low) low = lo;
    if (hi > high) high = hi;
  }
  // If no member has a range, the members keep their present scale instead of receiving the
  // inverted starting values.
  if (!any) return 0;
  setVerticalRange(low, high);
  return 1;
}

// This is the first member's colour, not the current one's, so the title keeps its colour when the
// selection moves.
COLORREF CompositePlot::getMemberColor() {
  if (blackAndWhiteOutput()) return 0;
  return members.isEmpty() ? kNoMemberColor : memberAt(0)->getColor();
}

// ----- Appearance: the current member, or every member

#define COMPOSITE_FIELD(Getter, Setter, Type, Own, NoMember, AllEmpty)          \
  Type CompositePlot::Getter() { return currentMember ? currentMember->Getter() : Own; } \
  Type CompositePlot::Setter(Type v, int32_t all) {                            \
    if (!toEveryMember(all)) {                                                 \
      if (currentMember) return currentMember->Setter(v, 0);                   \
      const Type was = Own;                                                    \
      Own = v;                                                                 \
      (void)was;                                                               \
      return NoMember;                                                         \
    }                                                                          \
    Type answer = AllEmpty;                                                    \
    for (uint32_t i = 0; i < members.count(); ++i) answer = memberAt(i)->Setter(v, 0); \
    return answer;                                                             \
  }

// In the every-member case the composite's own field stays unchanged and the last member's answer
// is returned. Without a current member the own field is set instead: the colour setters then
// answer kNoMemberColor, while line pattern and style answer the old value through the macro's
// local `was`.
COMPOSITE_FIELD(getColor, setColor, COLORREF, color, kNoMemberColor, COLORREF(all))
COMPOSITE_FIELD(getColor2, setColor2, COLORREF, color2, kNoMemberColor, COLORREF(all))
COMPOSITE_FIELD(getColor3, setColor3, COLORREF, color3, kNoMemberColor, COLORREF(all))
COMPOSITE_FIELD(getLinePattern, setLinePattern, int32_t, linePattern, was, linePattern)
COMPOSITE_FIELD(getStyle, setStyle, int32_t, style, was, style)
#undef COMPOSITE_FIELD

int32_t CompositePlot::getProjection() { return currentMember ? currentMember->getProjection() : projection; }

int32_t CompositePlot::setProjection(int32_t mode, int32_t all) {
  // The lock comes before the Shift test, so a locked composite passes no projection change on to
  // its members either.
  if (projectionLocked) return projection;
  if (!toEveryMember(all)) {
    if (currentMember) return currentMember->setProjection(mode, 0);
    const int32_t was = projection;
    projection = mode;
    return was;
  }
  int32_t answer = all;
  for (uint32_t i = 0; i < members.count(); ++i) answer = memberAt(i)->setProjection(mode, 0);
  return answer;
}

int16_t CompositePlot::isTransparent() { return currentMember ? currentMember->isTransparent() : transparent; }

int16_t CompositePlot::setTransparent(int16_t on) {
  if (currentMember) return currentMember->setTransparent(on);
  return transparent;
}

FormulaSignalPlot::~FormulaSignalPlot() = default;

CompositeStudy::~CompositeStudy() = default;
