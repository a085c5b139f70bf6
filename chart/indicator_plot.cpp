/*
 * Turns a choice from the indicator dialog into a plot whose lines hold computed series, and saves
 * and reads its parameters as a raw byte block. Creation runs in a fixed order: defaults,
 * parameter dialog, lines and reference lines, then computeKind, which picks the computation by
 * kind and hands the new series to the lines. Later changes come through recalculate, which
 * repeats the computation on the lines already there. The kind steers nearly each step, so it must
 * be set before the slots are filled.
 */
#include "chart/indicator_plot.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/indicator_checks.h"
#include "chart/indicator_kinds.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"

VCL_REGISTER(IndicatorPlot, CompositePlot);

namespace chart {

namespace {
IndicatorServices* g_services = nullptr;
}

// Hands back the former pointer so the caller can reinstate it; nothing here frees the services.
IndicatorServices* setIndicatorServices(IndicatorServices* services) { return std::exchange(g_services, services); }
IndicatorServices* indicatorServices() { return g_services; }

}  // namespace chart

using namespace chart;

namespace {

constexpr size_t kNameLimit = 256;

// A language format filled once; a fault leaves the text as the formatter
// made it.
template <class... A>
std::string formatId(uint32_t id, const A&... args) {
  return app::fmt::formatArgs(app::idText(id), kNameLimit, args...).text;
}

std::string securityName(const Security* s) { return s ? std::string(s->name.str().c_str()) : std::string(); }

// The pointer stays good only until the next call, which refills both static strings, so use it at
// once as the name formatting in computeLines does. Units of 1 give the points text, any other
// value the percent text.
const char* unitsText(int32_t units) {
  static std::string points, percent;
  points = app::idText(kIdsUnitsPoints);
  percent = app::idText(kIdsUnitsPercent);
  return units == 1 ? points.c_str() : percent.c_str();
}

class WaitCursor {
 public:
  WaitCursor() {
    if (notifier) notifier->beginWait();
  }
  ~WaitCursor() {
    if (notifier) notifier->endWait();
  }
};

}  // namespace

// ----- Construction --------------------------------------------------------------------------------

IndicatorPlot::IndicatorPlot() { ready = 0; }

IndicatorPlot::IndicatorPlot(const IndicatorChoice& dialog) {
  ready = 0;
  // A row outside the list leaves the kind at 0, and setUp then stops because that entry has no
  // lines.
  if (dialog.listRow >= 0 && dialog.listRow < kIndicatorListSize) indicatorKind = kIndicatorList[dialog.listRow].kind;
  if (dialog.chart) {
    const auto& securities = dialog.chart->getSecurities();
    if (dialog.securityRow >= 0 && size_t(dialog.securityRow) < securities.size())
      setSecurity(securities[size_t(dialog.securityRow)]);
  }
  // Colour, pattern and form go in before setUp, since the new lines are made from them; so do the
  // default slots, since the dialog's rows show them.
  CompositePlot::setColor(dialog.color, 0);
  linePattern = dialog.linePattern;
  lineForm = dialog.lineForm;
  clearBlock();
  setDefaults(indicatorKind);
  if (setUp(dialog.parent) != 1) return;
  // Looked up only now, because setUp may have replaced kind 21 by one of 36 to 41.
  const IndicatorKindInfo& info = indicatorKindInfo(indicatorKind);
  if (indicatorKind != 9 && indicatorKind != 33 && info.names[0] == nullptr) {
    int n = 0;
    for (uint32_t i = 0; i < memberCount(); ++i)
      if (auto* l = dynamic_cast<ArrayPlot*>(memberAt(i))) {
        l->name = app::fmt::formatArgs("Plot %d", 32, ++n).text.c_str();
        l->defaultName = 0;
      }
  }
  WaitCursor wait;
  computeKind(nullptr, nullptr);
}

IndicatorPlot::~IndicatorPlot() = default;

bool IndicatorPlot::free() { return CompositePlot::free(); }

// Kinds not listed keep the zeroed block. Kinds 36 to 41 are among them: the plot is still kind 21
// when the constructor calls this, and runKindDialog fills their slots.
void IndicatorPlot::setDefaults(int32_t kind) {
  switch (kind) {
    case 1: setSlot(0, 14); break;
    case 3: setSlotFloat(7, 100.0f); setSlotFloat(8, 10.0f); break;
    case 6: setSlot(0, 14); break;
    case 8: setSlot(0, 7); setSlot(1, 42); setSlot(5, 2); setSlot(6, 'E'); break;
    case 9: setSlot(0, 14); setSlot(1, 3); setSlot(2, 3); setSlot(5, 'S'); break;
    case 10: setSlot(0, 10); setSlot(1, 25); setSlot(5, 2); setSlot(6, 'E'); break;
    case 11: case 17: case 18: case 22: case 34: setSlot(0, 12); break;
    case 25: setSlotFloat(7, 0.02f); setSlotFloat(8, 0.2f); break;
    case 28: setSlot(0, 21); setSlotFloat(7, 1.0f); break;
    case 29: setSlot(0, 10); setSlot(1, 10); break;
    case 30: setSlot(0, 14); break;
    case 32: setSlotFloat(7, 5.0f); setSlot(5, 2); setSlot(6, 2); break;
    case 35: setSlot(0, 7); setSlot(1, 14); setSlot(2, 28); break;
    default: break;
  }
}

// ----- Slots ---------------------------------------------------------------------------------------

int32_t IndicatorPlot::slot(int i) const {
  int32_t v = 0;
  // Slot i starts at byte 4 * i, so P8 fills bytes 32 to 35, the end of the block. The bytes are
  // copied because a slot may hold an integer or a float. An index outside 0 to 8 reads as 0.
  if (i >= 0 && i < kSlots) std::memcpy(&v, params.data() + 4 * i, 4);
  return v;
}

void IndicatorPlot::setSlot(int i, int32_t v) {
  if (i >= 0 && i < kSlots) std::memcpy(params.data() + 4 * i, &v, 4);
}

// Reads the same bytes as slot without converting: an integer 14 seen through here is about 2e-44,
// so the caller must know which type the kind keeps in the slot.
float IndicatorPlot::slotFloat(int i) const {
  float v = 0.0f;
  if (i >= 0 && i < kSlots) std::memcpy(&v, params.data() + 4 * i, 4);
  return v;
}

void IndicatorPlot::setSlotFloat(int i, float v) {
  if (i >= 0 && i < kSlots) std::memcpy(params.data() + 4 * i, &v, 4);
}

int16_t IndicatorPlot::bandPeriods() const {
  int16_t v;
  std::memcpy(&v, params.data(), 2);
  return v;
}

char IndicatorPlot::bandMethod() const { return char(params[2]); }
char IndicatorPlot::bandField() const { return char(params[4]); }

int16_t IndicatorPlot::sourceId() const {
  int16_t v;
  std::memcpy(&v, params.data() + 6, 2);
  return v;
}

// Fills bytes 0 to 7 and leaves the rest alone, so it overwrites what the slot view calls P0 and
// P1. The method goes through uint8_t so that a negative char does not spread its sign into the
// upper byte.
void IndicatorPlot::setBand(int16_t periods, char method, char field, int16_t id) {
  std::memcpy(params.data(), &periods, 2);
  const uint16_t m = uint8_t(method);
  std::memcpy(params.data() + 2, &m, 2);
  params[4] = uint8_t(field);
  params[5] = 0;
  std::memcpy(params.data() + 6, &id, 2);
}

// The copy in percent is made for kind 41 only, as the band kinds use that field themselves. Set
// the kind before calling.
void IndicatorPlot::setCommission(float c) {
  commission_ = c;
  if (indicatorKind == 41) percent = c;
}

float IndicatorPlot::csiFactor() const {
  // With P7 100, P8 2500 and commission 25 the root is 50 and the factor 10000 / (50 * 175), about
  // 1.143. P8 must be above 0 for a finite result.
  const float root = std::sqrt(slotFloat(8));
  return 100.0f * slotFloat(7) / (root * (commission_ + 150.0f));
}

int32_t IndicatorPlot::getHelpId() const { return indicatorKindInfo(indicatorKind).helpId; }

int16_t IndicatorPlot::hasParameters() {
  return indicatorKind != 21 && indicatorKindInfo(indicatorKind).hasParameters ? 1 : 0;
}

// ----- Lines ---------------------------------------------------------------------------------------

ArrayPlot* IndicatorPlot::newLine(COLORREF c, int32_t pattern) const {
  auto* l = new ArrayPlot(nullptr, c, pattern, 1, ~c & 0xFFFFFF, lineForm, nullptr);
  l->color2 = ~color & 0xFFFFFF;
  return l;
}

ArrayPlot* IndicatorPlot::line(uint32_t i) const {
  return i < memberCount() ? dynamic_cast<ArrayPlot*>(memberAt(i)) : nullptr;
}

// Makes n lines and gives them to the composite. A false return partway leaves the lines added so
// far as members. Services are needed only by the kinds that turn the rotations.
bool IndicatorPlot::addLines(int n, const char* const* names) {
  IndicatorServices* services = indicatorServices();
  COLORREF c = color;
  int32_t pattern = linePattern;
  for (int i = 0; i < n; ++i) {
    // Kinds 9, 20 and 33: the further lines turn the rotations.
    if (i > 0 && (indicatorKind == 9 || indicatorKind == 33 || (indicatorKind == 20 && i == 2))) {
      if (!services) return false;
      // Each turn starts from the previous line's colour and pattern, so the third line of kind 9
      // is two steps from the first.
      c = services->nextPlotColor(c);
      pattern = services->nextLineStyle(pattern);
    }
    ArrayPlot* l = newLine(c, pattern);
    if (indicatorKind == 20 && i == 2) l->color2 = ~c & 0xFFFFFF;
    if (names && names[i]) {
      l->name = names[i];
      l->defaultName = 0;
    }
    if (!addPlot(l)) {
      delete l;
      return false;
    }
  }
  return true;
}

bool IndicatorPlot::addReferenceLines(std::initializer_list<float> values, COLORREF base) {
  if (values.size() == 0) return true;
  IndicatorServices* services = indicatorServices();
  if (!services) return false;
  const Date first = security ? security->startDate() : Date(DateValue(0));
  const Date last = security ? security->endDate() : first;
  for (float v : values) {
    Plot* r = services->makeReferenceLine(first, last, v, services->companionColor(base), color);
    // Covers both a line that was not made and one the composite refused; only the second has to
    // be freed.
    if (!r || !addPlot(r)) {
      if (r) r->free();
      return false;
    }
  }
  return true;
}

int16_t IndicatorPlot::setUp(VWindow* parent) {
  const IndicatorKindInfo* info = &indicatorKindInfo(indicatorKind);
  if (info->lines == 0 || indicatorKind == 20 || indicatorKind == 42) return ready = 0;
  // Kind 21 is named here because its table entry says it has no parameters, yet it must ask which
  // kind to become.
  if (info->hasParameters || indicatorKind == 21) {
    ready = runKindDialog(parent);
    // Kind 21 has become one of 36 to 41 here.
    if (ready != 1) return ready = 0;
  }
  // buildLines looks the table entry up again, since info still points at the entry of the kind
  // before the dialog.
  return buildLines();
}

int16_t IndicatorPlot::buildLines() {
  const IndicatorKindInfo* info = &indicatorKindInfo(indicatorKind);
  if (info->lines == 0 || indicatorKind == 21) return ready = 0;
  // No dialog asks for these slots. computeLines reads the price-field letter from P4 and kind
  // 30's value from P7, so they have to be set before the computation.
  if (indicatorKind == 11) setSlot(4, 'C');
  if (indicatorKind == 18) setSlot(4, 'V');
  if (indicatorKind == 30) setSlotFloat(7, 3.0f);
  bool ok = addLines(info->lines, info->names);
  if (ok && indicatorKind == 25) line(0)->style = 2;
  if (ok) {
    const COLORREF base = indicatorKind == 33 && line(1) ? line(1)->color : color;
    ok = info->referenceCount == 1   ? addReferenceLines({info->references[0]}, base)
         : info->referenceCount == 2 ? addReferenceLines({info->references[0], info->references[1]}, base)
                                     : true;
  }
  return ready = ok ? 1 : 0;
}

// Owns the series from the call on: it is deleted when there is no such line. Otherwise
// setDataArray gives back the line's former series, which is deleted here.
void IndicatorPlot::giveLine(uint32_t i, DataArray* series) {
  ArrayPlot* l = line(i);
  if (!l) {
    delete series;
    return;
  }
  delete l->setDataArray(series);
}

// ----- Names ---------------------------------------------------------------------------------------

void IndicatorPlot::nameWith(const std::string& text) { name = text.c_str(); }

void IndicatorPlot::nameFromKind() { nameWith(formatId(kIdsKindNameBase + uint32_t(indicatorKind), securityName(security))); }

std::string IndicatorPlot::parameterTitle(int32_t kind, const std::string& text) const {
  std::string t = app::idText(kIdsKindNameBase + uint32_t(kind));
  // Drops the part from the first bracket or brace on; find gives npos when there is none, and the
  // text stays whole. A format "Name (%s)" with the text ABC thus ends as "Name (ABC)".
  t = t.substr(0, t.find('('));
  t = t.substr(0, t.find('{'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // The cut text is a format of its own (kinds 11 and 18 take the field);
  // the security's name is appended as text, never formatted again.
  if (kind == 11) t = app::fmt::formatArgs(t, kNameLimit, 'c').text;
  else if (kind == 18) t = app::fmt::formatArgs(t, kNameLimit, 'v').text;
  else t = app::fmt::formatArgs(t, kNameLimit).text;
  return t + " (" + text + ")";
}

// ----- Computation ---------------------------------------------------------------------------------

int16_t IndicatorPlot::computeKind(Date* from, Date* to) {
  // Only the band kinds are given the dates; the others compute the whole series again.
  int16_t result = 0;
  switch (indicatorKind) {
    case 9: result = computeStochastic(); break;
    case 20:
    case 42: result = computeBands(from, to); break;
    case 2: case 14: case 15: case 21: case 27: result = 0; break;
    default: result = indicatorKind >= 1 && indicatorKind <= 41 ? computeLines() : 0; break;
  }
  if (result && security) period = char(security->period);
  invalidateLiveBar();
  return result;
}

void IndicatorPlot::invalidateLiveBar() {
  if (security && security->isLive()) CompositePlot::invalidateLastBar();
}

// Computes into fresh arrays and hands them to the lines only at the end, so an early return frees
// them and the old series stay. A branch that leaves text empty gets the name made from the
// security alone.
int16_t IndicatorPlot::computeLines() {
  Security* s = security;
  if (!s) return 0;
  auto r = std::make_unique<DataArray>();
  std::unique_ptr<DataArray> r2 = indicatorKind == 33 ? std::make_unique<DataArray>() : nullptr;
  const int32_t p0 = slot(0), p1 = slot(1), p2 = slot(2), p5 = slot(5), p6 = slot(6);
  const float f7 = slotFloat(7), f8 = slotFloat(8);
  const std::string sec = securityName(s);
  int16_t ok = 0;
  std::string text;
  // The temporary array lives to the end of the calling statement, so the raw pointer from get is
  // good for that library call only.
  auto close = [&] { return std::make_unique<DataArray>(s, 'C'); };
  const uint32_t id = kIdsKindNameBase + uint32_t(indicatorKind);
  switch (indicatorKind) {
    case 1: ok = IndicatorLib::calcCci(r.get(), s, p0); text = formatId(id, sec, p0); break;
    case 3: ok = IndicatorLib::calcHpi(r.get(), s, f7, f8); text = formatId(id, sec, double(f7), double(f8)); break;
    case 4: ok = IndicatorLib::calcNvi(r.get(), s); break;
    case 5: ok = IndicatorLib::calcPvi(r.get(), s); break;
    case 6: ok = IndicatorLib::calcRsi(r.get(), close().get(), p0); text = formatId(id, sec, p0); break;
    case 7: ok = IndicatorLib::calcCo(r.get(), s); break;
    case 8:
    case 10:
      ok = indicatorKind == 8 ? IndicatorLib::calcOscp(r.get(), s, p0, p1, p5, p6)
                              : IndicatorLib::calcOscv(r.get(), s, p0, p1, p5, p6);
      text = formatId(id, char(p6), sec, p0, p1, unitsText(p5));
      break;
    case 11:
    case 18: {
      // buildLines put 'C' here for kind 11 and 'V' for kind 18, so one branch serves both.
      const char letter = slotLetter(4);
      DataArray field(s, letter);
      ok = IndicatorLib::calcRoc(r.get(), &field, p0, 2);
      text = formatId(id, letter, sec, p0);
      break;
    }
    case 12: ok = IndicatorLib::calcPvt(r.get(), s); break;
    case 13: ok = IndicatorLib::calcMp(r.get(), s); break;
    case 16: ok = IndicatorLib::calcWilla(r.get(), s); break;
    case 17: ok = IndicatorLib::calcWillr(r.get(), s, p0); text = formatId(id, sec, p0); break;
    case 19: ok = IndicatorLib::calcAd(r.get(), s); break;
    case 22: ok = IndicatorLib::calcMo(r.get(), s, p0); text = formatId(id, sec, p0); break;
    case 23: ok = IndicatorLib::calcObv(r.get(), s); break;
    case 24: ok = r->loadField(s, 'I'); break;
    case 25: ok = IndicatorLib::calcSar(r.get(), s, f7, f8); text = formatId(id, sec, double(f7), double(f8)); break;
    case 26: ok = IndicatorLib::calcPer(r.get(), s); break;
    case 28: {
      DataArray median(s, 'M');
      ok = IndicatorLib::calcStd(r.get(), &median, p0, f7, 'S');
      text = formatId(id, sec, p0, double(f7));
      break;
    }
    case 29: ok = IndicatorLib::calcVol(r.get(), s, p0, p1, 2); text = formatId(id, sec, p0, p1); break;
    case 30: ok = IndicatorLib::calcVolw(r.get(), s, p0, f7); text = formatId(id, sec, p0); break;
    case 31: ok = IndicatorLib::calcWc(r.get(), s); break;
    case 32:
      ok = IndicatorLib::calcZig(r.get(), close().get(), f7, p5);
      text = formatId(id, sec, double(f7), unitsText(p5));
      break;
    case 33: ok = IndicatorLib::calcMacd(r.get(), r2.get(), s); break;
    case 34: ok = IndicatorLib::calcTrix(r.get(), close().get(), p0, 'E', 2); text = formatId(id, sec, p0); break;
    case 35: ok = IndicatorLib::calcUlt(r.get(), s, p0, p1, p2); text = formatId(id, sec, p0, p1, p2); break;
    case 36: case 37: case 38: case 39: case 40:
      ok = IndicatorLib::calcDirectional(indicatorKind, r.get(), s, p0, 0.0f);
      text = formatId(id, sec, p0);
      break;
    case 41:
      ok = IndicatorLib::calcDirectional(41, r.get(), s, p0, csiFactor());
      text = formatId(id, sec, p0, double(f7));
      break;
    default: return 0;
  }
  // A failed computation keeps the lines as they were.
  if (!ok) return ready = 0;
  if (text.empty()) nameFromKind();
  else nameWith(text);
  giveLine(0, r.release());
  if (indicatorKind == 33) giveLine(1, r2.release());
  return ready = 1;
}

int16_t IndicatorPlot::computeStochastic() {
  Security* s = security;
  if (!s) return ready = 0;
  auto k = std::make_unique<DataArray>();
  if (!IndicatorLib::calcStoch(k.get(), s, slot(0), 3)) return ready = 0;
  auto d = std::make_unique<DataArray>();
  auto slowing = std::make_unique<DataArray>();
  const char method = slotLetter(5);
  nameWith(formatId(kIdsKindNameBase + 9, method, securityName(s), slot(0), slot(1), slot(2)));
  const bool dOk = d->movingAverage(*k, slot(1), method, 0.0f) != 0;
  // The slowing line averages %K over the longer window, not %D.
  const bool sOk = dOk && slowing->movingAverage(*k, slot(1) + slot(2), method, 0.0f) != 0;
  giveLine(0, k.release());
  if (dOk) giveLine(1, d.release());
  if (sOk) giveLine(2, slowing.release());
  return ready = 1;
}

// Answers 0 without touching the lines while the chart's painting is off, the security is not
// loaded or the plot is not ready.
int16_t IndicatorPlot::recalculate(Date* from, Date* to) {
  Chart* chart = graphWindow ? graphWindow->getChart() : nullptr;
  if (chart && !chart->paintingEnabled) return 0;
  if (security && !security->isLoaded) return 0;
  if (!isReady()) return 0;
  computeKind(from, to);
  return 1;
}

// ----- Archive -------------------------------------------------------------------------------------

void IndicatorPlot::putTo(VArchiver& a) {
  a << kRecordVersion;
  // Has to precede the base record, which carries percent to the archive.
  if (indicatorKind == 41) percent = commission_;
  CompositePlot::putTo(a);
  a << int32_t(ready);
  std::array<uint8_t, 36> out = params;
  // Layout B's run-time reference has no meaning on disk.
  if (indicatorKind == 20 || indicatorKind == 42) std::memset(out.data() + 8, 0, 4);
  a.put(out.data(), out.size());
  // The kind comes after the block, so on reading the layout is known only once the bytes are in;
  // getFrom therefore does its clearing for kinds 20 and 42 afterwards.
  a << indicatorKind;
}

void IndicatorPlot::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  CompositePlot::getFrom(a);
  int16_t flag = 0;
  a >> flag;
  params.fill(0);
  a.get(params.data(), params.size());
  a >> indicatorKind;
  ready = flag;
  // The reference and the remembered inputs belong to the state before reading. Dropping them
  // keeps a later band update from building on lines that have been replaced.
  sourcePlot = nullptr;
  bandInputs_.valid = false;
  if (indicatorKind == 20 || indicatorKind == 42) std::memset(params.data() + 8, 0, 4);
  // percent came in with the base record; setCommission puts the chosen value into both places, so
  // they agree again.
  if (indicatorKind == 41) setCommission(percent > 0.0f ? percent : kDefaultCommission);
}
