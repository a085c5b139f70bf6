// File > New Chart: the windows of the new-chart dialog's choice, one per
// security or all in one, in a built-in style or from a template.
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/msgbox.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/dialogs/newchart_dlg.h"
#include "studies/dialogs/pointfigure_dlg.h"

namespace {

constexpr uint32_t kIdsPointFigureIntraday = 874, kIdsTemplateMissing = 873, kIdsTemplateNotOpened = 464;
constexpr uint32_t kIdsTemplateCaption = 483, kIdsTemplateNotRead = 854;
constexpr const char* kUntitled = "Untitled";

TimeZoneCode displayZone() {
  switch (appSettingsArchive.intradayTimeZone) {
    case studies::kZoneLocal: return TimeZoneCode(0);
    case studies::kZoneExchange: return TimeZoneCode(255);
    default: return TimeZoneCode(23);
  }
}

// The data service's limits for a security of a new window.
void tellLimits(HWND owner, Security* s) {
  if (!s) return;
  if (s->period == PERIOD_INTRADAY) chart::tellIntradayLimits(owner, s);
  else chart::tellSymbolsPerDayLimit(owner, s);
}

}  // namespace

// Starts from the first security's range and narrows it by each date that falls inside the range
// reached so far. With 2000 to 2020 and then 2005 to 2025, the start moves to 2005, while 2025
// lies outside and the end stays 2020. Ranges that don't overlap leave the first one standing. The
// answer is 1 when something was narrowed or there is a single security; an empty list answers 0
// and leaves start and end untouched.
int16_t NewChartDlg::commonDateRange(const std::vector<Security*>& securities, Date& start, Date& end) {
  if (securities.empty()) return 0;
  start = securities.front()->startDate();
  end = securities.front()->endDate();
  bool changed = false;
  for (Security* s : securities) {
    const DateValue a = s->startDate().value, b = s->endDate().value;
    if (a >= start.value && a <= end.value && a != start.value) {
      start = s->startDate();
      changed = true;
    }
    // Tested against the start that this same security may just have moved.
    if (b >= start.value && b <= end.value && b != end.value) {
      end = s->endDate();
      changed = true;
    }
  }
  return changed || securities.size() == 1 ? 1 : 0;
}

// Answers 0 when the dialog is cancelled or a step stops the run, 1 when the loop gets to its end.
// Windows opened before a stop stay open; only securities that no window has taken yet are given
// back.
int16_t NewChartDlg::openCharts(VView* parent, SecurityLoader* loader) {
  std::vector<Security*> chosen;
  bool combined = false;
  VPathString templateDir;
  {
    // The dialog lives in its own block, so it is gone before messages and chart windows appear.
    // What is needed later is copied out first.
    NewChartDlg dialog(parent, -1, nullptr, nullptr, nullptr);
    dialog.setSecurityLoader(loader);
    dialog.modal();
    if (!dialog.result()) return 0;
    chosen = dialog.takeChosenSecurities();
    combined = dialog.isCombinedChart();
    templateDir = dialog.templateDirectory();
  }
  secdb::WaitCursor wait;
  // Gives back the chosen securities from index first to the end: 0 means all of them,
  // chosen.size() none.
  auto releaseFrom = [&](size_t first) {
    for (size_t k = first; k < chosen.size(); ++k)
      if (loader) loader->release(chosen[k]);
  };
  const int32_t style = appSettingsArchive.newChartChoice;
  const int32_t kind = appSettingsArchive.newChartOption;
  const size_t windows = combined ? 1 : chosen.size();
  // Point and figure is for end-of-day data only.
  if (style == studies::kPointFigureStyle && kind != 0) {
    releaseFrom(0);
    MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsPointFigureIntraday);
    return 0;
  }
  studies::PointFigureValues pf;
  std::vector<std::string> files;
  if (style >= studies::kBuiltInStyles) {
    files = studies::chartTemplateFiles(templateDir);
    // The directory is listed again here, so the index is checked against this list: with three
    // files, 0 to 2 pass and 3 is refused. The check stands ahead of the loop, which then indexes
    // files without another test.
    if (size_t(style - studies::kBuiltInStyles) >= files.size()) {
      releaseFrom(0);
      MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsTemplateMissing);
      return 0;
    }
  }
  const HWND owner = parent ? parent->hwnd() : nullptr;
  for (size_t i = 0; i < windows; ++i) {
    std::vector<Security*> securities;
    Date start, end;
    if (combined) {
      securities = chosen;
      commonDateRange(securities, start, end);
    } else {
      securities = {chosen[i]};
      start = chosen[i]->startDate();
      end = chosen[i]->endDate();
    }
    Security* primary = securities.front();
    // Counts the range back from its end, so start is set to end before subPeriods moves it. In a
    // combined window only the first security's periods are used.
    if (appSettingsArchive.loadSecondRangeMode == 1 && primary->period != PERIOD_INTRADAY) {
      start = end;
      primary->subPeriods(start, appSettingsArchive.loadSecondRangeCount);
    }
    if (style >= 0 && style < studies::kBuiltInStyles) {
      // The values are asked for once, with the first window's security and start date, and pf
      // then serves every further window.
      if (style == studies::kPointFigureStyle && i == 0) {
        pf = studies::PointFigureValues{};
        pf.startDate = start;
        pf.primary = primary;
        PointfigureDlg values(parent, nullptr, nullptr, &pf, 1);
        values.modal();
        if (!pf.accepted) {
          // Here i is 0, so a refusal gives back all the securities.
          releaseFrom(i);
          return 0;
        }
      }
      auto* record = new DateRange;
      record->securities = securities;
      record->start = start;
      record->end = end;
      record->chartKind = studies::styleCodeOf(style);
      record->timeZone = primary->barZone;
      record->displayTimeZone = displayZone();
      int32_t loadCount = 0;
      // Kinds 1 to 3 use presets 0 to 2, so kind 2 reads presets[1]. The range test must come
      // first, since kind 0 would index before the array. The count stays 0 unless the preset's
      // range is given as a count.
      if (kind >= 1 && kind <= 3 &&
          appSettingsArchive.presets[size_t(kind - 1)].period == studies::kRangeModeCount)
        loadCount = appSettingsArchive.presets[size_t(kind - 1)].value1;
      auto* window = new ChartMdi(parent, loader, record, nullptr, loadCount, 1);
      window->setTitleText(kUntitled);
      if (style == studies::kPointFigureStyle) studies::applyPointFigureValues(window, pf);
      tellLimits(owner, primary);
      continue;
    }
    // A template brings its own style and range.
    const std::string path = platform::path::join(templateDir.str(), files[size_t(style - studies::kBuiltInStyles)]);
    bool unopened = false;
    ChartMdi* window = studies::openTemplateWindow(parent, loader, path, securities, nullptr, unopened);
    // The file could not be opened, so no window was made and the securities still belong to this
    // function. They are released and the loop goes on with the next window.
    if (unopened) {
      MsgBoxIds(MB_ICONSTOP, nullptr, appTitleId, kIdsTemplateNotOpened);
      for (Security* s : securities)
        if (loader) loader->release(s);
      continue;
    }
    if (!window) {
      // openTemplateWindow has already dealt with this window's securities, so releasing starts
      // after them. With four separate charts and a failure at i = 1, securities 2 and 3 are
      // released. A combined window held them all, so nothing is left.
      releaseFrom(combined ? chosen.size() : i + 1);
      MsgBoxIds(MB_ICONSTOP, nullptr, kIdsTemplateCaption, kIdsTemplateNotRead);
      return 0;
    }
    for (Security* s : securities) tellLimits(owner, s);
  }
  return 1;
}

namespace studies {

// A null answer has two meanings. With unopened set, the securities are still the caller's to
// release; with it clear, the template failed while being read and the caller must not release
// them again.
ChartMdi* openTemplateWindow(VView* parent, SecurityLoader* loader, const std::string& path,
                             const std::vector<Security*>& securities, BatchSettings* batch, bool& unopened) {
  unopened = false;
  VArchiver archive;
  if (!archive.openRead(path)) {
    unopened = true;
    return nullptr;
  }
  auto* window = new ChartMdi();
  // All of this is set before getObject, so it is in place while the archive is read into the
  // window.
  window->setMainFrame(parent);
  window->setSecurityLoader(loader);
  window->templatePath = path.c_str();
  window->suppliedSecurities = securities;
  window->batchSettings = batch;
  VObject* read = archive.getObject(window);
  archive.close();
  if (!read || window->loadStatus == 1) {
    // Without a chart nothing has taken the securities over, so they are released here. This has
    // to be asked before free(), while the window can still answer.
    if (!window->getChart())
      for (Security* s : securities)
        if (loader) loader->release(s);
    window->free();
    return nullptr;
  }
  return window;
}

namespace {
// Lets code that knows only the app::NewCharts interface open this dialog, with the application's
// own loader.
class FrameNewCharts : public app::NewCharts {
 public:
  int16_t openNewCharts(VView* frame) override { return NewChartDlg::openCharts(frame, appSecurityLoader); }
};
}  // namespace

app::NewCharts& newCharts() {
  // Made on the first call and kept until the program ends, so the reference stays valid for
  // callers.
  static FrameNewCharts one;
  return one;
}

}  // namespace studies
