/*
 * Builds a fixed set of member lines for one chart command and lays them out again whenever its
 * anchors change. The constructor creates the members with placeholder positions; moveBy turns
 * mouse positions into anchors, marks the study placed once there are enough, and calls
 * recalculate, which gives the members their real positions. Drawing and line hit tests are then
 * left to the composite. Members are known by index alone, so makeMembers, needsOf and recalculate
 * must agree on their number and order. A study read from an archive is checked against the same
 * needs before it is used.
 */
#include "studies/drawing/drawstudy.h"

#include <algorithm>
#include <cstdlib>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstream.h"
#include "platform/wincore/vport.h"
#include "studies/drawing/arcc.h"
#include "studies/drawing/trendline.h"

VCL_REGISTER(DrawStudy, CompositePlot);

namespace {

constexpr int32_t kNotXor = 10;
// Gann line i rises A[i] price units over 5 x B[i] periods.
constexpr float kGannUnits[8] = {6, 4, 2, 2, 2, 2, 2, 2};
constexpr int32_t kGannPeriods[8] = {2, 2, 2, 4, 6, 8, 16, 32};
// Entry i goes to member i, so the length must match the loop in makeMembers and the count in
// needsOf. From 13 on, each entry is the sum of the two before it.
constexpr int32_t kTimeZones[9] = {0, 5, 8, 13, 21, 34, 55, 89, 144};
// Stands in for the anchor dates while the members are built, since no anchor has been placed by
// then; recalculate replaces it.
const Date kPlaceholder{DateValue(1)};

struct Key {
  int32_t command;
  const char* key;
  int32_t help;
};
constexpr Key kKeys[] = {
    {DrawStudy::LinearRegression, "linear(regression)", 52230}, {DrawStudy::AngleLine, "angleline", 0},
    {DrawStudy::FibArcs, "Fib(Arcs)", 52231},         {DrawStudy::FibFan, "Fib(Fan)", 52232},
    {DrawStudy::FibTimeZones, "Fib(Time)", 52233},    {DrawStudy::Pitchfork, "andrews-pf", 52234},
    {DrawStudy::CycleLines, "cycle lines", 52235},    {DrawStudy::GannAngles, "gann angles", 52236},
    {DrawStudy::Vedozu, "vedozu", 0},                 {DrawStudy::QuadrantLines, "quadlines", 52238},
    {DrawStudy::SpeedLines, "speedlines", 118976},    {DrawStudy::TironeLevels, "tironelevels", 0},
    {DrawStudy::GannRetracement, "gann-retrace", 65730}, {DrawStudy::CurveRegression, "CurveRegression", 0},
};

// Null for a command without an entry: the constructor then leaves the name empty and
// getDescriptionId answers 0.
const Key* keyOf(int32_t command) {
  for (const Key& k : kKeys)
    if (k.command == command) return &k;
  return nullptr;
}

// The anchors a command sorts by date before laying out its members.
bool sortsAnchors(int32_t command) {
  switch (command) {
    case DrawStudy::CurveRegression:
    case DrawStudy::LinearRegression:
    case DrawStudy::FibArcs:
    case DrawStudy::FibFan:
    case DrawStudy::Pitchfork:
    case DrawStudy::SpeedLines:
    case DrawStudy::GannRetracement:
      return true;
    // The remaining commands keep the placing order, so p[0] in recalculate stays the anchor
    // placed first, even if it has the later date.
    default:
      return false;
  }
}

// The fields go out one by one as raw bytes. getDate reads them in the same order and sizes, so
// the two must change together.
void putDate(VStream& s, const Date& d) {
  s.write(&d.valid, sizeof d.valid);
  s.write(&d.value, sizeof d.value);
  s.write(&d.zone, sizeof d.zone);
  s.write(&d.sequence, sizeof d.sequence);
}

bool readAll(VStream& s, void* to, size_t n) { return s.read(to, n) == n; }

bool getDate(VStream& s, Date& d) {
  // Reading into a copy leaves d untouched when the stream ends in the middle of a date.
  Date r = d;
  if (!readAll(s, &r.valid, sizeof r.valid) || !readAll(s, &r.value, sizeof r.value) ||
      !readAll(s, &r.zone, sizeof r.zone) || !readAll(s, &r.sequence, sizeof r.sequence))
    return false;
  d = r;
  return true;
}

// Null both for an index past the end and for a member that is not a trend line, which is why each
// caller tests the result.
TrendLine* lineAt(CompositePlot& c, uint32_t i) { return i < c.memberCount() ? dynamic_cast<TrendLine*>(c.memberAt(i)) : nullptr; }

}  // namespace

// ----- Construction --------------------------------------------------------------------------------

DrawStudy::DrawStudy() { style = 2; }

DrawStudy::DrawStudy(Chart* owner, int32_t cmd, COLORREF colour, COLORREF colour2, int32_t pattern,
                     int16_t transparentFlag, GraphWindow* window, char periodLetter, Security* regressionSecurity)
    : command(cmd), chart(owner) {
  period = periodLetter;
  CompositePlot::setGraphWindow(window);
  transparent = transparentFlag;
  color = colour;
  color3 = colour2;
  linePattern = pattern;
  style = 2;
  name.clear();
  // Until moveBy sets this, recalculate lays nothing out and draw shows nothing.
  placed = 0;
  if (const Key* k = keyOf(command)) name = k->key;
  // The study holds the regression line's security: the composite hands
  // its own to its lines whenever it checks that their data are there.
  if (command == LinearRegression) Plot::setSecurity(regressionSecurity);
  makeMembers(colour, colour2, regressionSecurity);
  // Time zones stand on their first anchor alone.
  if (command == FibTimeZones) placed = 1;
}

// The order of the addPlot calls fixes the indexes recalculate uses later. A command without a
// case gets no members.
void DrawStudy::makeMembers(COLORREF c, COLORREF c2, Security* regressionSecurity) {
  auto twoPoint = [&](int32_t projectionMode) {
    auto* line = new TrendLine(kPlaceholder, 1.0f, kPlaceholder, 1.0f, c, c2);
    line->setProjection(projectionMode, 0);
    addPlot(line);
    return line;
  };
  auto gann = [&] {
    for (int i = 0; i < 8; ++i) {
      auto* line = new TrendLine(kPlaceholder, 1.0f, kGannUnits[i], float(5 * kGannPeriods[i]), c, c2);
      line->setProjection(2, 0);
      if (i == 2) line->setLinePattern(2, 0);
      addPlot(line);
    }
    setProjectionLock(1);
  };
  switch (command) {
    case LinearRegression:
      // Without a security the study stays empty; needsOf marks this member as optional so that
      // such a record is still accepted.
      if (regressionSecurity) {
        const char field = chart ? chart->getRegressionField() : 'C';
        addPlot(new TrendLine(regressionSecurity, kPlaceholder, 1.0f, kPlaceholder, c, c2, field));
      }
      break;
    case AngleLine:
      addPlot(new TrendLine(kPlaceholder, 1.0f, chart ? chart->getStudyValue() : 0.0f, c, c2));
      break;
    case FibArcs:
      // The arcs take indexes 0 to 2 and the line joining the anchors index 3. checkParts expects
      // arcs first and recalculate looks for the line at 3.
      for (float r : {0.38f, 0.5f, 0.62f}) addPlot(new Arcc(kPlaceholder, 1.0f, kPlaceholder, 1.0f, c, c2, r));
      addPlot(new TrendLine(kPlaceholder, 1.0f, kPlaceholder, 1.0f, c, c2));
      break;
    case FibFan:
      for (int i = 0; i < 3; ++i) twoPoint(2);
      break;
    case FibTimeZones:
      for (int i = 0; i < 9; ++i) {
        auto* line = new TrendLine(kTimeZones[i], kPlaceholder, 1.0f, 90.0f, c, c2);
        line->setProjection(3, 0);
        if (i == 0) line->setLinePattern(2, 0);
        addPlot(line);
      }
      break;
    case Pitchfork:
      for (int i = 0; i < 3; ++i) {
        // These lines have no dates to hold: recalculate switches them to pixel lines and gives
        // them their points.
        auto* line = new TrendLine(-1, -1, -1, -1, c, c2);
        line->setProjection(2, 0);
        addPlot(line);
      }
      break;
    case CycleLines: {
      auto* first = new TrendLine(TrendLine::Vertical);
      first->setLinePattern(2, 0);
      auto* cycle = new TrendLine(TrendLine::CycleLines);
      cycle->setLinePattern(0, 0);
      cycle->barCount = chart ? chart->cycleLength : 30;
      for (TrendLine* line : {first, cycle}) {
        line->setColor(c, 0);
        line->setColor2(c2, 0);
        addPlot(line);
      }
      break;
    }
    case GannAngles:
      gann();
      break;
    case QuadrantLines:
      for (int i = 0; i < 5; ++i) {
        TrendLine* line = twoPoint(0);
        // Index 2 is the middle of the five levels, halfway between the two anchor values.
        if (i == 2) line->setLinePattern(2, 0);
      }
      break;
    case SpeedLines:
      for (int i = 0; i < 2; ++i) twoPoint(2);
      break;
    case GannRetracement:
      gann();
      // These follow the eight angle lines and so have indexes 8 to 10; the middle one, at half
      // the range, has its own pattern.
      for (int i = 0; i < 3; ++i) {
        TrendLine* line = twoPoint(2);
        if (i == 1) line->setLinePattern(2, 0);
      }
      break;
    case CurveRegression:
      twoPoint(2);
      break;
    default:
      break;
  }
}

DrawStudy::~DrawStudy() { freeAnchors(); }

// The study owns its markers. Each is freed before the list is emptied, so no pointer to a freed
// marker stays behind.
void DrawStudy::freeAnchors() {
  for (uint32_t i = 0; i < anchors.count(); ++i)
    if (VObject* o = anchors.at(i)) o->free();
  anchors.removeAll();
}

bool DrawStudy::free() {
  delete this;
  return true;
}

// ----- What a command needs ------------------------------------------------------------------------

bool DrawStudy::needsOf(int32_t cmd, Needs& n) {
  // Clearing first keeps values from an earlier call out of the result. Two anchors are the
  // default, and the time zones (1) and the pitchfork (3) override it.
  n = Needs{};
  n.anchors = 2;
  switch (cmd) {
    case LinearRegression: n.members = 1, n.memberOptional = true; return true;
    case AngleLine: n.members = 1; return true;
    case FibArcs: n.members = 4, n.arcs = 3; return true;
    case FibFan: n.members = 3; return true;
    case FibTimeZones: n.members = 9, n.anchors = 1; return true;
    case Pitchfork: n.members = 3, n.anchors = 3; return true;
    case CycleLines: n.members = 2; return true;
    case GannAngles: n.members = 8; return true;
    case Vedozu:
    case TironeLevels: n.members = 0; return true;
    case QuadrantLines: n.members = 5; return true;
    case SpeedLines: n.members = 2; return true;
    case GannRetracement: n.members = 11; return true;
    case CurveRegression: n.members = 1; return true;
    default: return false;
  }
}

// Returns the first misfit found, with positions counted from 1. The marker test comes first and
// applies to unknown commands too, because anchorAt casts without checking; a null entry fails it
// as well.
std::string DrawStudy::checkParts() const {
  // Whatever the command, every anchor is a marker: the study reads them so.
  for (uint32_t i = 0; i < anchors.count(); ++i)
    if (!dynamic_cast<const Marker*>(anchors.at(i)))
      return "anchor point " + std::to_string(i + 1) + " is not a marker";
  Needs n;
  if (!needsOf(command, n)) return {};
  const uint32_t members = memberCount();
  if (members < n.members && !(n.memberOptional && members == 0))
    return "the study of command " + std::to_string(command) + " needs " + std::to_string(n.members) +
           " lines and has " + std::to_string(members);
  // Surplus members are accepted and not looked at. When the optional regression line is absent,
  // this is 0 and the loop is skipped.
  const uint32_t used = members < n.members ? members : n.members;
  for (uint32_t i = 0; i < used; ++i) {
    const bool wantArc = i < n.arcs;
    const bool fits = wantArc ? dynamic_cast<Arcc*>(memberAt(i)) != nullptr
                              : dynamic_cast<TrendLine*>(memberAt(i)) != nullptr;
    if (!fits)
      return "line " + std::to_string(i + 1) + " of the study of command " + std::to_string(command) +
             " is not " + (wantArc ? "an arc" : "a trend line");
  }
  // No anchors at all is a study from before anchors were stored.
  const uint32_t have = anchors.count();
  // A pitchfork with two anchors is refused because it needs three, while one with none passes and
  // recalculate leaves its layout to the composite.
  if (have != 0 && have < n.anchors)
    return "the study of command " + std::to_string(command) + " needs " + std::to_string(n.anchors) +
           " anchor points and has " + std::to_string(have);
  return {};
}

// ----- Archive -------------------------------------------------------------------------------------

void DrawStudy::AnchorList::getFrom(VArchiver& a) {
  // The list object is reused when a study is read again, so an old refusal must not carry over.
  refusal.clear();
  int32_t n = 0;
  a >> n;
  removeAll();
  if (a.failed()) return;
  // A study has at most three anchors; a count the record cannot hold is
  // damage. The study is refused and the rest of its record skipped.
  if (n < 0 || uint64_t(n) > a.remaining()) {
    refusal = "its anchor list claims " + std::to_string(n) + " points";
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    VObject* e = a.getObject(nullptr);
    // A failure partway leaves an empty list instead of a partial one: the anchors read so far are
    // freed here, and DrawStudy::getFrom tests failed() again afterwards.
    if (a.failed()) {
      for (uint32_t k = 0; k < count(); ++k)
        if (VObject* o = at(k)) o->free();
      removeAll();
      return;
    }
    add(e);
  }
}

void DrawStudy::putTo(VArchiver& a) {
  a << kRecordVersion;
  CompositePlot::putTo(a);
  a << command;
  a.putObject(&anchors);
}

void DrawStudy::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  CompositePlot::getFrom(a);
  // The record holds no chart. From here on owningChart finds it through the pane.
  chart = nullptr;
  command = 0;
  // The old anchors have to go before the list is read, because AnchorList::getFrom empties the
  // list without freeing its entries.
  freeAnchors();
  refusal.clear();
  if (version > 1) {
    a >> command;
  } else {
    // command was just set to 0, so this gives exactly kNoStudy. Neither keyOf nor needsOf knows
    // that value, and with no anchors recalculate goes to the composite.
    command |= kNoStudy;
  }
  if (version > 2) {
    a.getObject(&anchors);
    refusal = anchors.refusal;
  }
  if (a.failed()) return;
  // A refusal from the anchor list must be kept: it leaves the list empty, and checkParts would
  // accept an empty list.
  if (refusal.empty()) refusal = checkParts();
}

// ----- Layout --------------------------------------------------------------------------------------

Chart* DrawStudy::owningChart() const {
  // The pane's chart comes first, and the stored pointer serves while there is no pane or the pane
  // has no chart.
  if (graphWindow && graphWindow->getChart()) return graphWindow->getChart();
  return chart;
}

bool DrawStudy::paintingOff() const {
  const Chart* c = owningChart();
  // Without a chart, painting counts as switched on.
  return c && !c->paintingEnabled;
}

int16_t DrawStudy::recalculate(Date* from, Date* to) {
  if (paintingOff()) return 0;
  if (!isReady() || !placed) return 0;
  // Sorting works on this copy of the pointers. The anchors themselves stay in placing order,
  // which moveBy, containsPoint and the undo state rely on for their numbering.
  std::vector<Marker*> p;
  for (uint32_t i = 0; i < anchors.count(); ++i)
    if (auto* m = dynamic_cast<Marker*>(anchors.at(i))) p.push_back(m);
  if (sortsAnchors(command))
    std::stable_sort(p.begin(), p.end(), [](const Marker* a, const Marker* b) { return b->compare(a) == 1; });
  if (p.empty()) return CompositePlot::recalculate(from, to);
  Needs n;
  // Never lay out over members or anchors that are not there (a record
  // read without them is refused; this keeps any other caller safe too).
  if (needsOf(command, n) && (memberCount() < n.members || p.size() < n.anchors)) return 0;
  const Date d0 = p[0]->date;
  const float v0 = p[0]->value;
  // A study with a single anchor, such as the time zones, gets the same point twice, so the code
  // below need not test for it.
  const Date d1 = p.size() > 1 ? p[1]->date : d0;
  const float v1 = p.size() > 1 ? p[1]->value : v0;
  auto toPixel = [&](const Marker* m, int32_t& x, int32_t& y) {
    x = y = 0;
    if (graphWindow) graphWindow->toPixel(m->date, m->value, x, y, this);
  };
  auto gann = [&] {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    toPixel(p[0], x0, y0);
    toPixel(p[1], x1, y1);
    const float s = y1 > y0 ? -1.0f : 1.0f;
    for (uint32_t i = 0; i < 8; ++i)
      if (TrendLine* line = lineAt(*this, i)) line->setAnchor(d0, v0, s * kGannUnits[i]);
  };
  switch (command) {
    case CurveRegression:
      if (TrendLine* line = lineAt(*this, 0)) line->setAnchors(d0, v0, d1, v1);
      break;
    case LinearRegression:
      if (TrendLine* line = lineAt(*this, 0)) {
        line->setSecurity(security);
        line->setAnchors(d0, v0, d1, v1);
        Date a, b;
        float va = 0.0f, vb = 0.0f;
        // The line's own end points are written back to the markers, so that handles and hit
        // tests, which go by the markers, match what the line reports.
        line->getAnchors(a, va, b, vb);
        p[0]->set(a, va);
        p[1]->set(b, vb);
      }
      break;
    case AngleLine:
      if (TrendLine* line = lineAt(*this, 0)) {
        const Chart* c = owningChart();
        // Only the first anchor places the line. The angle comes from the chart, and without one
        // the line keeps the angle it has.
        line->setAnchor(d0, v0, c ? c->getStudyValue() : line->angle);
      }
      break;
    case FibArcs:
      // setPoints does not sort, so the date order made above is what puts the centre of the arcs
      // on the later anchor.
      for (uint32_t i = 0; i < 3; ++i)
        if (auto* arc = dynamic_cast<Arcc*>(memberAt(i))) arc->setPoints(d0, v0, d1, v1);
      if (TrendLine* line = lineAt(*this, 3)) line->setAnchors(d0, v0, d1, v1);
      break;
    case FibFan: {
      const float r[3] = {0.38f, 0.5f, 0.62f};
      // The lines start at the first anchor and pass the second date at a part of the way back.
      // With v0 10 and v1 20 the values there are 16.2, 15 and 13.8.
      for (uint32_t i = 0; i < 3; ++i)
        if (TrendLine* line = lineAt(*this, i)) line->setAnchors(d0, v0, d1, v1 - r[i] * (v1 - v0));
      break;
    }
    case FibTimeZones:
      // The nine lines share one anchor; what separates them is the offset from kTimeZones each
      // was built with.
      for (uint32_t i = 0; i < memberCount(); ++i)
        if (TrendLine* line = lineAt(*this, i)) line->setAnchor(d0, 1.0f, 90.0f);
      break;
    case Pitchfork: {
      int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      toPixel(p[0], x0, y0);
      toPixel(p[1], x1, y1);
      toPixel(p[2], x2, y2);
      const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
      // The step runs from the first anchor to the midpoint of the other two, lengthened 16 times,
      // and the three lines share it, so they are parallel. Anchors (0,100), (40,60) and (60,120)
      // have the midpoint (50,90), giving dx 800 and dy -160; the first line ends at (800,-60).
      const int32_t dx = 16 * (mx - x0), dy = 16 * (my - y0);
      const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
      for (uint32_t i = 0; i < 3; ++i) {
        if (TrendLine* line = lineAt(*this, i)) {
          line->lineStyle = TrendLine::PixelLine;
          line->setPixelPoints(xs[i], ys[i], xs[i] + dx, ys[i] + dy);
        }
      }
      break;
    }
    case CycleLines:
      // Just one point matters to the cycle lines, so the second anchor is pulled onto the first
      // and undoes any move of its own.
      if (p.size() > 1) p[1]->set(d0, v0);
      for (uint32_t i = 0; i < 2; ++i)
        if (TrendLine* line = lineAt(*this, i)) line->setAnchors(d0, v0, d0, v0);
      break;
    case GannAngles:
      gann();
      setProjectionLock(1);
      break;
    case QuadrantLines: {
      // The levels run from the second anchor's value to the first's: v0 10 and v1 20 give 20,
      // 17.5, 15, 12.5 and 10.
      const float levels[5] = {v1, v1 - 0.25f * (v1 - v0), v1 - 0.5f * (v1 - v0), v1 - 0.75f * (v1 - v0), v0};
      for (uint32_t i = 0; i < 5; ++i)
        if (TrendLine* line = lineAt(*this, i)) line->setAnchors(d0, levels[i], d1, levels[i]);
      break;
    }
    case SpeedLines: {
      // With v0 10 and v1 20 the two lines pass the second date at 16.7 and 13.4.
      const float r[2] = {0.33f, 0.66f};
      for (uint32_t i = 0; i < 2; ++i)
        if (TrendLine* line = lineAt(*this, i)) line->setAnchors(d0, v0, d1, v1 - r[i] * (v1 - v0));
      break;
    }
    case GannRetracement: {
      gann();
      const float q[3] = {0.375f, 0.5f, 0.625f};
      for (uint32_t i = 0; i < 3; ++i) {
        // With v0 10 and v1 20 the levels are 16.25, 15 and 13.75.
        const float level = v1 - q[i] * (v1 - v0);
        if (TrendLine* line = lineAt(*this, 8 + i)) line->setAnchors(d0, level, d1, level);
      }
      break;
    }
    default:
      break;
  }
  invalidateLastBar();
  return 1;
}

// ----- Placing and dragging ------------------------------------------------------------------------

int32_t DrawStudy::nextPlacementStep(int32_t step) {
  // -1 means that no further step is needed. moveBy asks about step + 1: for a two-anchor study
  // step 1 asks about 2 and gets 0, step 2 asks about 3 and gets -1. Time zones and cycle lines
  // are finished after step 1.
  switch (command) {
    case FibTimeZones:
    case CycleLines:
      return step == 1 || step == -1 ? 1 : -1;
    case Pitchfork:
      return step <= 3 ? 0 : -1;
    default:
      return step <= 2 ? 0 : -1;
  }
}

VRectangle DrawStudy::paneArea() const {
  if (!graphWindow) return VRectangle(0, 0, 0, 0);
  RECT c{0, 0, 0, 0};
  graphWindow->getClientRel(c);
  return VRectangle(0, 0, c.right - c.left, c.bottom - c.top);
}

int16_t DrawStudy::moveBy(int32_t x, int32_t y, int32_t step) {
  if (!graphWindow) return 0;
  // With step -1, x and y are a distance and the whole study moves; from step 1 on they are a
  // position in the pane and step is the anchor's number, counted from 1.
  if (step == -1) {
    for (uint32_t i = 0; i < anchors.count(); ++i) {
      Marker* m = anchorAt(i);
      int32_t px = 0, py = 0;
      graphWindow->toPixel(m->date, m->value, px, py, this);
      Date d = m->date;
      float v = m->value;
      // Going through pixels and back makes the anchors move by the same distance on the screen
      // whatever the pane's scale.
      graphWindow->fromPixel(px + x, py + y, d, v, this);
      m->set(d, v);
    }
  } else if (step >= 1) {
    Date d;
    float v = 0.0f;
    graphWindow->fromPixel(x, y, d, v, this);
    // The first call for a step creates its anchor, and later calls for that step move it.
    if (anchors.count() < uint32_t(step)) {
      anchors.add(new Marker(d, v, 4, false, true, 0, 0));
    } else {
      anchorAt(uint32_t(step - 1))->set(d, v);
    }
  } else {
    return 0;
  }
  if (!placed) {
    if (nextPlacementStep(step + 1) == -1) placed = 1;
    // The pitchfork's third anchor starts on the second and follows the
    // mouse in the third step.
    if (command == Pitchfork && anchors.count() == 2) {
      anchors.add(new Marker(anchorAt(1)->date, anchorAt(1)->value, 4, false, true, 0, 0));
      placed = 1;
    }
    // needsOf asks for two anchors here although one click places the study; without the second,
    // recalculate would return before laying anything out.
    if (command == CycleLines && anchors.count() < 2)
      anchors.add(new Marker(anchorAt(0)->date, anchorAt(0)->value, 4, false, true, 0, 0));
  }
  recalculate(nullptr, nullptr);
  return 1;
}

// The result is numbered like moveBy's step: an anchor's number from 1 when the point is within 2
// pixels of it both ways, -1 for a hit on a line, 0 for a miss.
int16_t DrawStudy::containsPoint(int32_t x, int32_t y) {
  if (!graphWindow) return 0;
  VRectangle area = paneArea();
  const Date first = graphWindow->getFirstDate();
  const int32_t bars = graphWindow->getBarsShown();
  auto onLine = [&] { return CompositePlot::hitTest(x, y, 0, nullptr, &area, first, bars, 1.0f) != nullptr; };
  // A hit on a line counts as the first anchor, since recalculate would overwrite a move of the
  // second.
  if (command == CycleLines && onLine()) return 1;
  // Counting down lets the anchor placed last win where several share a spot.
  for (uint32_t i = anchors.count(); i-- > 0;) {
    const Marker* m = anchorAt(i);
    int32_t px = 0, py = 0;
    graphWindow->toPixel(m->date, m->value, px, py, this);
    if (std::abs(px - x) <= 2 && std::abs(py - y) <= 2) return int16_t(i + 1);
  }
  return onLine() ? -1 : 0;
}

// No counts are written, so restoreUndoState needs a study with the same anchors and members, in
// the same order.
int16_t DrawStudy::saveUndoState(VStream* s) {
  if (!s) return 0;
  for (uint32_t i = 0; i < anchors.count(); ++i) {
    const Marker* m = anchorAt(i);
    putDate(*s, m->date);
    s->write(&m->value, sizeof m->value);
  }
  for (uint32_t i = 0; i < memberCount(); ++i) memberAt(i)->saveUndoState(s);
  return 1;
}

int16_t DrawStudy::restoreUndoState(VStream* s) {
  if (!s) return 0;
  for (uint32_t i = 0; i < anchors.count(); ++i) {
    Marker* m = anchorAt(i);
    Date d = m->date;
    float v = 0.0f;
    // A short stream ends the restore here; anchors handled before this one already have their
    // restored values.
    if (!getDate(*s, d) || !readAll(*s, &v, sizeof v)) return 0;
    m->set(d, v);
  }
  for (uint32_t i = 0; i < memberCount(); ++i) memberAt(i)->restoreUndoState(s);
  return 1;
}

// ----- Drawing -------------------------------------------------------------------------------------

int16_t DrawStudy::draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) {
  if (paintingOff() || !placed) return 0;
  // Held in pixels: it follows the pane's scaling now.
  if (command == Pitchfork) recalculate(nullptr, nullptr);
  return CompositePlot::draw(port, area, firstShown, barsShown, scale);
}

void DrawStudy::drawHandles(VPort* port) {
  if (!port || !graphWindow) return;
  VBrush black(0, 0);
  VBrush* oldBrush = port->useBrush(&black);
  const int32_t oldRule = port->rule(kNotXor);
  // A start far away from usual pane positions keeps the first anchor from being taken for a
  // repeat.
  int32_t lastX = -1000, lastY = -1000;
  for (uint32_t i = 0; i < anchors.count(); ++i) {
    const Marker* m = anchorAt(i);
    int32_t x = 0, y = 0;
    graphWindow->toPixel(m->date, m->value, x, y, this);
    // Anchors on (nearly) one spot share one handle: a second square
    // drawn not-xor would wipe the first.
    if (std::abs(x - lastX) < 4 && std::abs(y - lastY) < 4) continue;
    const VRectangle square(x - 3, y - 3, 7, 7);
    port->fillRegion(&square);
    lastX = x, lastY = y;
  }
  port->rule(oldRule);
  port->useBrush(oldBrush);
}

int16_t DrawStudy::drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) {
  if (!placed || paintingOff()) return 0;
  drawHandles(port);
  return 1;
}

// Makes a member the current one and redraws the others in grey. With a null member the current
// one stays, or member 0 is taken if there is none yet; a study without either returns 0.
int16_t DrawStudy::selectMember(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                                float scale, Plot* member) {
  if (!placed || paintingOff()) return 0;
  if (member) {
    currentMember = member;
  } else if (!currentMember) {
    if (members.isEmpty()) return 0;
    currentMember = memberAt(0);
  }
  xorShown = xorShown ? 0 : 1;
  selected = 1;
  for (uint32_t i = 0; i < memberCount(); ++i) {
    Plot* m = memberAt(i);
    if (m == currentMember) continue;
    m->setGreyed(1);
    m->draw(port, area, firstShown, barsShown, scale);
    // Grey applies to this one drawing, so the flag is taken back at once and later draws use the
    // normal colours.
    m->setGreyed(0);
  }
  // Handles already shown go first, so that one set stays.
  if (marksShown) drawHandles(port);
  drawHandles(port);
  // Tells the next call that handles are on the screen and have to be wiped before new ones are
  // drawn.
  marksShown = 1;
  return 1;
}

int32_t DrawStudy::getDescriptionId() {
  const Key* k = keyOf(command);
  return k ? k->help : 0;
}
