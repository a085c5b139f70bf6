// The chart window's record (version 13): its header, its settings, the
// references of its securities and its chart.
#include <algorithm>
#include <utility>
#include <cstring>
#include <memory>

#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/plot.h"
#include "chart/securityplot.h"
#include "calendar/dataarray.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

constexpr MsgBoxStyle kExclamation = 0x30;
constexpr MsgBoxStyle kInformation = 0x40;
// The smallest stored reference: its object tag, "VStream", the record
// length and an empty string item.
constexpr uint64_t kLeastReferenceBytes = 1 + 1 + 7 + 4 + 5;

// Climbs the class chain by name, so the caller needs no declaration of the class it asks about. A
// null object is of no kind.
bool isKindOf(VObject* o, const char* className) {
  for (VClass* c = o ? o->iam() : nullptr; c; c = c->base())
    if (c->name() && std::strcmp(c->name(), className) == 0) return true;
  return false;
}

// The value starts at zero, so a read that stores nothing yields 0. Callers must ask a.failed() to
// tell that from a stored zero.
int16_t readShort(VArchiver& a) {
  int16_t v = 0;
  a >> v;
  return v;
}

int32_t readLong(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  return v;
}

void copyDescription(char* to, const std::string& text) {
  // strncpy adds no terminator when the text fills all 199 places, hence the next line. It also
  // pads short text with zeros, so no old characters remain before the last byte. The target must
  // hold 200 bytes.
  std::strncpy(to, text.c_str(), 199);
  to[199] = '\0';
}

// The base of relative references: the data directory.
VPathString dataDirectory() {
  if (!appDataDirectory.isEmpty()) return appDataDirectory;
  return appSettingsArchive.dataDirectory;
}

}  // namespace

// ----- Writing ---------------------------------------------------------------------------------

void ChartMdi::putTo(VArchiver& a) {
  // The list comes from the chart, else from the pending load request, else it is empty and a
  // count of zero is written. The record carries no field names: getFrom depends on this exact
  // order and these widths, so a new field needs a change on both sides and a version test there.
  const std::vector<Security*> none;
  const std::vector<Security*>& securities = chart ? chart->getSecurities() : loadRequest ? loadRequest->securities : none;
  a << fileKind << chart::kChartMdiVersion;
  VString descriptive(app::loadString(chart::kIdsDescriptiveString).c_str());
  a.putObject(&descriptive, 1);
  // All 200 bytes go into the record, so the terminator is set first.
  description[199] = '\0';
  a.put(description, 200);
  a << static_cast<int32_t>(securities.size());
  // The three flags are worked out again from the plots at each write, not kept up to date in
  // between. They sit in the header so that a header-only read can learn them without loading the
  // chart. A window without a chart writes three zeros.
  containsSystemTest = containsFormulaMarkers = containsStudies = 0;
  if (chart)
    for (Plot* p : chart->getAllPlots()) {
      if (isKindOf(p, "SystemTestPlot")) containsSystemTest = 1;
      if (auto* c = dynamic_cast<CompositePlot*>(p)) {
        containsStudies = 1;
        if (isKindOf(p, "CustomPlot"))
          for (uint32_t i = 0; i < c->memberCount(); ++i) {
            auto* m = dynamic_cast<MarkerPlot*>(c->memberAt(i));
            // A marker counts only if it has data and a style from 16 to 18. A member that is no
            // MarkerPlot gets style 0 and so falls outside the range.
            const int32_t style = m ? m->getStyle() : 0;
            if (m && m->getDataArray() && m->getDataArray()->count() > 0 && style >= 16 && style <= 18)
              containsFormulaMarkers = 1;
          }
      }
      if (dynamic_cast<LineStudy*>(p) || dynamic_cast<AveragePlot*>(p)) containsStudies = 1;
    }
  a << containsSystemTest << containsFormulaMarkers << containsStudies;
  // The header ends here, at the point where a header-only getFrom returns too.
  if (headerOnly) return;

  // Interactive windows carry no batch settings: the scheduler's event
  // writes its own record.
  a << blankBars << showGrid;
  // The null object fills the slot from which getFrom reads and frees an object in records above
  // version 4.
  a.putObject(nullptr, 0);
  a << uint32_t(backgroundColor) << reservedLongs[0] << reservedLongs[1] << reservedShorts[0] << showVerticalGrid
    << showHorizontalGrid << showDemarcationGrid << viewAllShown << zoomFrameShown << lineTransparentMode
    << paletteTarget << chartSelected << panesSizable << reservedShorts[1] << resizing;
  const char period = chart ? chart->period : displayPeriod;
  a << period;
  Date start, end;
  if (chart) {
    start = chart->getCalendarStart();
    end = chart->getCalendarEnd();
  }
  a.putObject(&start);
  a.putObject(&end);
  Security* primary = securities.empty() ? nullptr : securities.front();
  // These four values exist only in intraday records. The period written just above tells the
  // reader whether to expect them, so it must come first.
  if (period == 'I') {
    a << int32_t(primary ? primary->barLength : 0) << int32_t(primary ? primary->barZone : 0)
      << int32_t(primary ? primary->intradayKind : 0) << intradayDays;
  }
  a << ownSessionSettings;
  if (ownSessionSettings) {
    a << barKind << sessionMode << customSessionStart << customSessionEnd;
    for (int16_t c : sessionChosen) a << int32_t(c);
    a << timeZoneChoice << historyDays;
  }
  const VPathString base = dataDirectory();
  for (Security* s : securities) {
    // A null entry still writes an empty reference, which keeps the number of references equal to
    // the count in the header.
    VStream reference;
    if (s) s->writeReference(reference, base.isEmpty() ? nullptr : &base);
    a.putObject(&reference, 1);
  }
  a << displayPeriod;
  // Without a record the defaults are factors of 1.0, kind 19 and ZONE_OWN, so the fields are
  // present in every full record.
  const DateRange* record = chart ? chart->startupRecord : loadRequest;
  a << (record ? record->axisFactorA : 1.0f) << (record ? record->axisFactorB : 1.0f)
    << int32_t(record ? record->chartKind : 19) << char(record ? record->displayTimeZone : ZONE_OWN);
  a.putObject(chart, 0);
}

// ----- Reading ---------------------------------------------------------------------------------

void ChartMdi::releaseLoadedSecurities(std::vector<Security*>& loaded) {
  // The window's own loader is preferred to the application's.
  SecurityLoader* loader = securityLoader ? securityLoader : appSecurityLoader;
  for (Security* s : loaded) {
    if (!s) continue;
    // The window signs off before the release, because the security may not outlive it. A security
    // that was loaded twice is released twice, one for each load.
    s->removeClient(this, &ChartMdi::onSecurityEvent);
    std::erase(registered, s);
    if (loader) loader->release(s);
  }
  loaded.clear();
}

// Reads in the order putTo writes, with version tests for older layouts. loadStatus ends as 0 for
// success, 1 for failure and 2 for a newer record of which only the header was wanted. chartReady
// stays 0 until the chart has been read whole.
void ChartMdi::getFrom(VArchiver& a) {
  chartReady = 0;
  const int32_t kind = readLong(a);
  const int32_t v = readLong(a);
  // A group record is accepted only when just the header is wanted.
  const bool accepted =
      kind == chart::kKindChart || kind == chart::kKindTemplate || (headerOnly && kind == chart::kKindGroup);
  if (!accepted || a.failed()) {
    copyDescription(description, app::loadString(chart::kIdsNotAChartDescription));
    loadStatus = 1;
    if (!headerOnly) MsgBoxIds(kExclamation, mainFrame, chart::kIdsOpenCaption, chart::kIdsNotAChart);
    return;
  }
  fileKind = kind;
  VString descriptive(app::loadString(chart::kIdsDescriptivePreset).c_str());
  a.getObject(&descriptive);
  char text[200] = {};
  a.get(text, 200);
  text[199] = '\0';
  std::memcpy(description, text, sizeof description);
  descriptionString = description;
  securityCount = readLong(a);
  // A newer record does not stop the read here, so that the header flags are still filled in. A
  // header-only read keeps status 2; a full read shows the message below and ends with status 1.
  if (v > chart::kChartMdiVersion) {
    copyDescription(description, app::loadString(chart::kIdsNewerDescription));
    loadStatus = 2;
  }
  // All three values are read whatever the version, because they take up room in the record, and
  // only then accepted or replaced. Version 10 keeps the first two and sets containsStudies to 1.
  const int32_t systemTest = readLong(a), markers = readLong(a), studies = readLong(a);
  containsSystemTest = v > 7 ? systemTest : 0;
  containsFormulaMarkers = v > 7 ? markers : 0;
  containsStudies = v > 12 ? studies : 1;
  if (a.failed()) {
    loadStatus = 1;
    return;
  }
  if (headerOnly) {
    if (loadStatus != 2) loadStatus = 0;
    return;
  }
  if (v > chart::kChartMdiVersion) {
    // Shown as it stands: the file's own text is never a format.
    const std::string message = "[" + std::string(descriptive.gets()) + "] - " + app::loadString(chart::kIdsTooNew);
    MsgBoxCaptionId(kExclamation, mainFrame, chart::kIdsOpenCaption, "%s", message);
    loadStatus = 1;
    return;
  }
  loadStatus = 0;
  const chart::ChartDefaults d = chart::currentDefaults();
  const int32_t blank = readLong(a);
  const int16_t grid = readShort(a);
  blankBars = v >= 2 ? blank : 1;
  showGrid = v >= 2 ? grid : 1;
  if (v > 4) {
    VObject* stored = a.getObject();
    // The batch print event comes with the scheduler; until its class is
    // registered a record naming it fails the read above.
    if (stored) stored->free();
  }
  // Tested before the frame is created, so a record broken up to this point does not bring up a
  // window frame.
  if (a.failed()) {
    loadStatus = 1;
    return;
  }
  if (!createFrameOnLoad()) {
    MsgBoxIds(kExclamation, mainFrame, chart::kIdsOpenCaption, chart::kIdsFrameNotCreated);
    loadStatus = 1;
    return;
  }
  // The mask keeps the low 24 bits, the three colour bytes of a COLORREF. The colour is applied
  // only after the chart has been read.
  const COLORREF background = static_cast<COLORREF>(readLong(a)) & 0xFFFFFF;
  reservedLongs[0] = readLong(a);
  reservedLongs[1] = readLong(a);
  reservedShorts[0] = readShort(a);
  showVerticalGrid = readShort(a);
  showHorizontalGrid = readShort(a);
  const int16_t demarcation = readShort(a);
  showDemarcationGrid = v > 9 ? demarcation : d.showDemarcationGrid;
  viewAllShown = readShort(a);
  zoomFrameShown = readShort(a);
  lineTransparentMode = readShort(a);
  paletteTarget = readShort(a);
  chartSelected = readShort(a);
  // This is the place of panesSizable. The stored value is stepped over, and a loaded window
  // starts with sizing off.
  readShort(a);
  panesSizable = 0;
  reservedShorts[1] = readShort(a);
  resizing = readShort(a);
  char period = 'D';
  if (v >= 7) a >> period;
  auto* record = new DateRange;
  // Frees the record on every early return until the chart takes it over.
  std::unique_ptr<DateRange> owned(record);
  // The dates stand here from version 6 on. Older records have them after the securities, where
  // the v < 6 branch picks them up, so just one of the two places reads them.
  if (v >= 6) {
    a.getObject(&record->start);
    a.getObject(&record->end);
  }
  loadBarInterval = 0;
  if (v >= 10 && period == 'I') {
    // A non-zero interval later makes readSecurities load the references as intraday data. The
    // next two values are stepped over, and version 10 has four more to skip before intradayDays.
    loadBarInterval = readLong(a);
    readLong(a);
    readLong(a);
    if (v == 10)
      for (int i = 0; i < 4; ++i) readLong(a);
    intradayDays = readLong(a);
  }
  ownSessionSettings = v >= 10 ? readShort(a) : 0;
  if (ownSessionSettings) {
    if (v >= 11) {
      a >> barKind;
      sessionMode = readLong(a);
    } else {
      barKind = 5;
      // An older option id: the window's own mode, never the application's.
      sessionMode = readLong(a) == 5173 ? 0 : 2;
    }
    customSessionStart = readLong(a);
    customSessionEnd = readLong(a);
    if (v >= 11)
      for (int16_t& c : sessionChosen) c = readShort(a);
    else
      sessionChosen = {0, 0, 0, 0};
    timeZoneChoice = readLong(a);
    historyDays = readLong(a);
  }
  if (a.failed()) {
    loadStatus = 1;
    return;
  }
  // Relies on securityCount, loadBarInterval, barKind and, for newer records, the start date
  // having been read already.
  if (!readSecurities(a, v, record)) {
    loadStatus = 1;
    return;
  }
  // From here the record holds the securities it loaded.
  const bool applied = !suppliedSecurities.empty();
  // Lists the securities this read loaded itself, which fail must release; supplied ones are left
  // alone. If one is supplied and the file names three, the three come from the file and are all
  // listed here.
  std::vector<Security*> own = applied && record->securities != suppliedSecurities ? record->securities
                                                                                      : std::vector<Security*>{};
  if (!applied) own = record->securities;
  auto fail = [&] {
    releaseLoadedSecurities(own);
    loadStatus = 1;
  };
  Security* primary = record->securities.empty() ? nullptr : record->securities.front();
  if (!primary) {
    MsgBoxIds(kExclamation, mainFrame, chart::kIdsOpenCaption, chart::kIdsNoSecurityInFile);
    fail();
    return;
  }
  securityPeriod = static_cast<char>(primary->period);
  char shown = static_cast<char>(primary->period);
  if (v >= 3) a >> shown;
  displayPeriod = shown;
  // An intraday period on either side gives way to the security's own. A stored 'I' with a daily
  // security becomes 'D', while a stored 'W' with a daily security stays 'W'.
  if (displayPeriod == 'I' || securityPeriod == 'I') displayPeriod = securityPeriod;
  if (applied && primary->period == PERIOD_INTRADAY && v >= 2) blankBars = d.intradayBlankBars;
  if (v < 6) {
    a.getObject(&record->start);
    a.getObject(&record->end);
  }
  a >> record->axisFactorA >> record->axisFactorB;
  record->chartKind = readLong(a);
  // The stored kind is read only to move past it.
  record->chartKind = 19;
  record->timeZone = primary ? primary->barZone : TimeZoneCode(18);
  char zone = 0;
  if (v >= 9) a >> zone;
  // Going through uint8_t keeps a stored 255 at 255 where char is signed, instead of turning it
  // into -1.
  record->displayTimeZone = static_cast<TimeZoneCode>(static_cast<uint8_t>(zone));
  // The stored zone is set aside for supplied securities and for records before version 9, which
  // have none. The window's own choice applies if it has session settings, else the default.
  if (applied || v < 9) {
    const int32_t choice = ownSessionSettings ? timeZoneChoice : d.timeZoneChoice;
    record->displayTimeZone = choice == 5007 ? TimeZoneCode(0) : choice == 5008 ? TimeZoneCode(255) : TimeZoneCode(23);
  }
  if (a.failed()) {
    fail();
    return;
  }
  for (Security* s : record->securities) {
    if (!s) continue;
    s->addClient(this, &ChartMdi::onSecurityEvent);
    // The search keeps one entry for each security even if the file names it twice.
    if (std::find(registered.begin(), registered.end(), s) == registered.end()) registered.push_back(s);
  }
  int16_t rangeMode = 2;
  int32_t fromDay = 0, toDay = 0;
  if (applied || v < 9) {
    captureLoadSettings(primary);
    const int cls = chart::barLengthClass(primary->period == PERIOD_INTRADAY, primary->barLength);
    // Mode 1 goes with the fixed from and to days, mode 0 with the last-days choice. Seconds
    // become whole days: 864000 / 86400 is 10.
    rangeMode = d.history[size_t(cls)].rangeChoice != chart::kLastDaysChoice ? 1 : 0;
    fromDay = int32_t(d.historyFromSeconds / 86400);
    toDay = int32_t(d.historyToSeconds / 86400);
  } else {
    // Zero intradayDays gives mode 2, any other number mode 0.
    rangeMode = intradayDays == 0 ? 2 : 0;
  }
  // The chart takes the record, and with it the securities.
  loadRequest = owned.release();
  // The chart now answers for the securities, so the failure path below only sets the status and
  // releases nothing.
  own.clear();
  chart = new Chart(1.0f, 1.0f, 1.0f, 1.0f, this, loadRequest, rangeMode, fromDay, toDay, batchSettings);
  chart->loading = 1;
  // The stored chart must be read into the object just made. Another pointer coming back, or an
  // archive error, counts as failure; loading is cleared on both paths.
  if (a.getObject(chart) != chart || a.failed()) {
    chart->loading = 0;
    loadStatus = 1;
    return;
  }
  chart->loading = 0;
  chartReady = 1;

  // Held until period and plots are in place, and let go only after changePeriod or recomputeAll
  // has run.
  chart->refitHeld = 1;
  chart->openRealTime(primary, false, false);
  VString title;
  buildTitle(title, chart->getSecurities());
  VMdiView::setTitle(title.gets());
  if (notifier) notifier->setFocus(chart);
  // Colours, period and plots first, then one layout at the window's size.
  const int16_t layout = std::exchange(layoutEnabled, int16_t(0));
  setBackgroundColor(background);
  chart->setColor(background, 0, 1, 0);
  // changePeriod returning false leaves the plots to be recomputed here.
  if (!changePeriod(displayPeriod, primary->barLength, false)) recomputeAll();
  chart->refitHeld = 0;
  resetToolMode();
  layoutEnabled = layout;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  resized(c.right - c.left, c.bottom - c.top);
  // Comes after the set-up steps, so that a chart just opened does not count as changed by them.
  setModified(0);
  chart->resetCursorDate();
  requestedPeriods = primary->periodsBetween(loadRequest->end, loadRequest->start);
  chart->updateTitleLine(primary);
  if (chart->period == 'I' && rememberIntradayPeriod(primary->barLength)) fillPeriodCombo();
  syncPeriodBox();
}

bool ChartMdi::readSecurities(VArchiver& a, int32_t v, DateRange* record) {
  const int32_t n = securityCount;
  // A reference takes at least 18 bytes, so 180 remaining bytes allow a count of 10 at most. This
  // stops a damaged count before any loop runs on it. The negative test comes first because the
  // cast would turn such a count into a huge one.
  if (n < 0 || uint64_t(n) > a.remaining() / kLeastReferenceBytes) {
    a.error("the chart's security count does not fit in its record");
    return false;
  }
  SecurityLoader* loader = securityLoader ? securityLoader : appSecurityLoader;
  const bool intraday = loadBarInterval != 0;
  // Intraday loading takes precedence, then loading by count, and otherwise a range that begins at
  // the record's start date. Without a loader the result is null and the caller reports the
  // security as missing.
  auto loadOne = [&](const VStream& ref, bool byCount) -> Security* {
    if (!loader) return nullptr;
    if (intraday) return loader->loadIntradayReference(&ref, loadBarInterval, barKind);
    if (byCount) return loader->loadReference(&ref, 0, 0, chart::kChartFileLoadFlags);
    return loader->loadReferenceRange(&ref, &record->start, nullptr, 0, chart::kChartFileLoadFlags);
  };
  // A reference is quoted from its file part; one too short to have one
  // is refused before it is quoted.
  auto missing = [&](UINT text, const VStream& ref) {
    const std::string r = ref.str();
    MsgBoxIds(kExclamation, mainFrame, appTitleId, text, r.size() >= 3 ? r.substr(2) : r);
  };
  std::vector<Security*> loaded;
  // Loads all or nothing: the first reference that cannot be read or loaded releases those already
  // loaded, and the record receives its list only after the last one succeeds.
  auto readOwn = [&](UINT text, bool byCount) {
    for (int32_t i = 0; i < n; ++i) {
      VStream ref;
      if (a.getObject(&ref) != &ref || a.failed()) {
        releaseLoadedSecurities(loaded);
        return false;
      }
      Security* s = ref.str().size() >= 3 ? loadOne(ref, byCount) : nullptr;
      if (!s) {
        missing(text, ref);
        releaseLoadedSecurities(loaded);
        return false;
      }
      // Listed before the window registers with it, so that a later failure undoes both the load
      // and the registration.
      loaded.push_back(s);
      s->addClient(this, &ChartMdi::onSecurityEvent);
      if (std::find(registered.begin(), registered.end(), s) == registered.end()) registered.push_back(s);
    }
    record->securities = loaded;
    return true;
  };
  if (suppliedSecurities.empty()) {
    record->axisFactorA = record->axisFactorB = 1.0f;
    // Records before version 7 load by count, later ones from the start date.
    return readOwn(chart::kIdsSecurityMissing, v < 7);
  }
  const chart::ChartDefaults d = chart::currentDefaults();
  blankBars = d.blankBars;
  record->axisFactorA = record->axisFactorB = -99.0f;
  // Settings are taken from the first supplied security only when the file brought none of its
  // own; if that fails, nothing is loaded.
  if (!ownSessionSettings && !captureLoadSettings(suppliedSecurities.front())) return false;
  bool ok = true;
  // With two supplied for a file that names three, none of the two is used and all three are
  // loaded from the file.
  if (int32_t(suppliedSecurities.size()) < n) {
    MsgBoxIds(kInformation, mainFrame, chart::kIdsTooFewCaption, chart::kIdsTooFewSecurities);
    ok = readOwn(chart::kIdsTemplateSecurityMissing, true);
  } else {
    // The references are read only to bring the archive to the fields behind them. The supplied
    // list is then taken whole, even if it is longer than the stored count.
    for (int32_t i = 0; i < n && !a.failed(); ++i) {
      VStream ref;
      a.getObject(&ref);
    }
    ok = !a.failed();
    if (ok) record->securities = suppliedSecurities;
  }
  // A template carries no fixed subject, so the window takes the first supplied security's name as
  // its description.
  if (ok && fileKind == chart::kKindTemplate && suppliedSecurities.front())
    copyDescription(description, suppliedSecurities.front()->name.gets());
  return ok;
}
