/*
 * Runs a chart window: it creates the frame, holds one Chart in it and passes sizes, focus,
 * selection and security events on to that chart. The long constructor makes frame and chart at
 * once from a load record; the default one makes a bare object, and createFrameOnLoad gives it a
 * frame without a chart. Handlers can run before the chart exists, so they test chart or
 * chartReady first. The initial show state, window counters, document template, period table and
 * period combo box are shared by all chart windows. Services of the main frame and the live feed
 * come through replaceable hooks with defaults.
 */
#include "chart/chartmdi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "chart/chart.h"
#include "chart/chart_calendar.h"
#include "chart/chartframe.h"
#include "chart/batchsettings.h"
#include "chart/chartwindow.h"
#include "chart/daterange.h"
#include "chart/plot.h"
#include "platform/mfcwin/afx_doc.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "rt/rtsecurity.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/handover.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/bitmapbutton.h"

VCL_REGISTER(ChartMdi, VMdiView);

namespace chart {

namespace {
// Not owned. Null until the main frame hands itself over, so each user tests it.
FrameServices* g_frame = nullptr;

// Built on first use, so a set can be installed at any point of start-up.
LiveFeedText& feed() {
  static LiveFeedText f;
  return f;
}
}  // namespace

FrameServices* setFrameServices(FrameServices* services) {
  FrameServices* old = g_frame;
  g_frame = services;
  return old;
}
FrameServices* frameServices() { return g_frame; }

// The whole set is replaced: a member left empty in the new set goes back to its default, not to
// the earlier function.
LiveFeedText setLiveFeedText(LiveFeedText text) {
  LiveFeedText old = feed();
  feed() = std::move(text);
  return old;
}

const LiveFeedText& liveFeedText() { return feed(); }

// The security must not be null when no function is installed, because the default reads its own
// mark.
bool feedDelayed(Security* s) {
  const auto& f = feed().isDelayed;
  return f ? f(s) : s->isDelayed() != 0;
}

int feedExchangeCode(Security* s) {
  const auto& f = feed().exchangeCode;
  return f ? f(s) : s->GetExchangeCode();
}

std::string feedExchangeName(int code) {
  const auto& f = feed().exchangeName;
  if (f) return f(code);
  // Zeroed, so the result is an empty string when the exchange table writes nothing.
  char buffer[30] = {};
  RTSecurity::GetExchangeString(code, 2, buffer, sizeof buffer, "");
  return buffer;
}

int feedRealTimeState(Security* s) {
  const auto& f = feed().realTimeState;
  return f ? f(s) : 0;
}

}  // namespace chart

namespace {

// Counts windows whose countedInCharts is set; the destructor takes off exactly those.
int32_t g_chartCount = 0;
// The number in the title of a bare window. Only the long constructor advances it.
int32_t g_untitled = 1;
// Read once by each window as its frame is created: -1 minimised, 0 normal, 1 maximised.
int32_t g_initialShowState = 0;
CMultiDocTemplate* g_template = nullptr;
HWND g_combo = nullptr;

using Table = std::array<ChartMdi::PeriodEntry, ChartMdi::kPeriodEntries>;

// The first four entries are free slots for intraday intervals met during the run; the fixed
// entries follow. A negative interval counts minutes and a positive one ticks: -5 is 5-minute
// bars, 50 is 50-tick bars. Zero marks a free slot or a period without an interval.
Table shippedTable() {
  return Table{{{nullptr, 'I', 0},
                {nullptr, 'I', 0},
                {nullptr, 'I', 0},
                {nullptr, 'I', 0},
                {"Tick View", 'I', 1},
                {"1-Minute Bars", 'I', -1},
                {"5-Minute Bars", 'I', -5},
                {"10-Minute Bars", 'I', -10},
                {"15-Minute Bars", 'I', -15},
                {"30-Minute Bars", 'I', -30},
                {"60-Minute Bars", 'I', -60},
                {"10-Tick Bars", 'I', 10},
                {"50-Tick Bars", 'I', 50},
                {"100-Tick Bars", 'I', 100},
                {"500-Tick Bars", 'I', 500},
                {"Daily View", 'D', 0},
                {"Weekly View", 'W', 0},
                {"Monthly View", 'M', 0},
                {"Yearly View", 'Y', 0},
                {"User Defined", '?', 0}}};
}

// The entries keep their addresses for the whole run, which the combo box relies on: its items
// hold pointers to them.
Table& table() {
  static Table t = shippedTable();
  return t;
}

bool delayed(Security* s) {
  const auto& f = chart::liveFeedText().isDelayed;
  return f ? f(s) : s->isDelayed() != 0;
}

int exchangeOf(Security* s) {
  const auto& f = chart::liveFeedText().exchangeCode;
  return f ? f(s) : s->GetExchangeCode();
}

std::string exchangeName(int code) {
  const auto& f = chart::liveFeedText().exchangeName;
  if (f) return f(code);
  char buffer[30] = {};
  RTSecurity::GetExchangeString(code, 2, buffer, sizeof buffer, "");
  return buffer;
}

// The target needs 200 bytes. strncpy writes no terminator when the text has 199 characters or
// more, so the last byte is set by hand.
void copyTitle(char* to, const char* text) {
  std::strncpy(to, text ? text : "", 199);
  to[199] = '\0';
}

app::WorkspaceManagerAccess::Workspace* currentWorkspace() {
  app::WorkspaceManagerAccess* m = app::workspaceManager();
  return m ? m->currentWorkspace() : nullptr;
}

// Help contexts of the chart tool buttons.
struct HelpEntry {
  unsigned command;
  uint32_t context;
};
constexpr HelpEntry kButtonHelp[] = {
    {261, 56326},   {379, 53307},   {829, 51212},   {49253, 53250}, {49256, 53249}, {49396, 55306},
    {49422, 56325}, {49423, 56324}, {49425, 56327}, {49426, 56334}, {49431, 56333}, {49433, 56322},
    {49463, 56332}, {49464, 52225}, {49465, 56323}, {49466, 52226}, {49467, 52241}, {49468, 52242},
    {49469, 52243}, {49470, 56332}, {49512, 53253}, {49579, 53251}, {49802, 53310}};

}  // namespace

// ----- Construction ----------------------------------------------------------------------------

void ChartMdi::initMembers() {
  // Both constructors share this. It copies the current defaults, so a later change of the
  // defaults does not reach windows that already exist.
  const chart::ChartDefaults d = chart::currentDefaults();
  showVerticalGrid = d.showVerticalGrid;
  showHorizontalGrid = d.showHorizontalGrid;
  showDemarcationGrid = d.showDemarcationGrid;
  showGrid = d.showGrid;
  backgroundColor = 0;
  backgroundBrush.colors(0, 0);
  paletteTarget = 1;
  layoutEnabled = 1;
}

// Makes no frame, registers with nothing and is not counted, so it also serves as a temporary
// reader or writer on the stack.
ChartMdi::ChartMdi() {
  initMembers();
  std::snprintf(description, sizeof description, "%s%d", app::loadString(chart::kIdsUntitled).c_str(), g_untitled);
  blankBars = chart::currentDefaults().blankBars;
  createPeriodCombo();
}

// Builds the complete window. On failure it returns early with loadStatus 1 and no chart, and the
// record and its securities are still the caller's to release; callers must test loadStatus.
ChartMdi::ChartMdi(VView* frame, SecurityLoader* loader, DateRange* record, BatchSettings* batch,
                   int32_t intradays, int16_t recalculateFormulas) {
  fileKind = -1;
  loadRequest = record;
  batchSettings = batch;
  mainFrame = frame;
  securityLoader = loader;
  formulaAlerts = batch ? 0 : recalculateFormulas;
  intradayDays = intradays;
  Security* primary = record && !record->securities.empty() ? record->securities.front() : nullptr;
  if (primary) {
    displayPeriod = securityPeriod = static_cast<char>(primary->period);
    static constexpr int32_t kinds[5] = {0, 1, 4, 16, 19};
    // The position in kinds selects the name text: chart kind 16 is at index 3 and takes
    // kIdsChartKindNames[3]. A kind not in the list takes the security's name instead.
    const int32_t* k = std::find(std::begin(kinds), std::end(kinds), record->chartKind);
    descriptionString = k != std::end(kinds) ? app::loadString(chart::kIdsChartKindNames[k - kinds]).c_str()
                                             : primary->name.gets();
    description[0] = '\0';
  }
  if (record) record->axisFactorA = record->axisFactorB = 1.0f;
  const chart::ChartDefaults d = chart::currentDefaults();
  // Intraday charts have a blank-bar setting of their own, and batch settings go before the user's
  // defaults in both cases.
  if (securityPeriod == 'I') blankBars = batch ? batch->intradayBlankBars() : d.intradayBlankBars;
  else blankBars = batch ? batch->blankBars() : d.blankBars;
  initMembers();
  ++g_chartCount;
  // Set before the frame is created, so a window that fails below is still taken off the count by
  // its destructor.
  countedInCharts = 1;
  ++g_untitled;
  // Has to be known before LoadFrame, as PreCreateWindow decides on the saved size by it.
  showState = g_initialShowState;
  if (showState == -1) startedMinimized = 1;

  CCreateContext context;
  context.m_pNewDocTemplate = documentTemplate();
  if (!context.m_pNewDocTemplate || !LoadFrame(kFrameResource, 0xCF8000, nullptr, &context)) {
    loadStatus = 1;
    return;
  }
  chart::FrameServices* f = chart::frameServices();
  if (f && !f->chartCaptionsShown()) showCaption(false);
  // Comes before the chart is made, since the chart is handed this window and can read the
  // settings from it.
  captureLoadSettings(primary);
  int16_t rangeMode = 1;
  {
    const int cls = chart::barLengthClass(primary && primary->period == PERIOD_INTRADAY, primary ? primary->barLength : 0);
    // The mode is 0 when the defaults for this bar length show the last days, otherwise 1 for a
    // fixed range.
    if (d.history[size_t(cls)].rangeChoice == chart::kLastDaysChoice) rangeMode = 0;
  }
  if (record)
    for (Security* s : record->securities) {
      if (!s) continue;
      s->addClient(this, &ChartMdi::onSecurityEvent);
      // This list is what the destructor unregisters by, so each addClient needs its entry here.
      registered.push_back(s);
    }
  // The history limits are kept in seconds and passed in days: 864000 seconds become 10.
  chart = new Chart(1.0f, 1.0f, 1.0f, 1.0f, this, record, rangeMode, int32_t(d.historyFromSeconds / 86400),
                    int32_t(d.historyToSeconds / 86400), batch);
  // From here on the size, erase and title code may use the chart. Until now those handlers left
  // it alone.
  chartReady = 1;
  chart->openRealTime(primary, false, false);
  if (notifier) notifier->setFocus(chart);
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // Size messages sent while the frame was created found no ready chart, so the first layout is
  // done by hand.
  resized(c.right - c.left, c.bottom - c.top);
  VString title;
  buildTitle(title, chart->getSecurities());
  VMdiView::setTitle(title.gets());
  // Clears this window's mark after the set-up steps above, so a new chart starts as unmodified.
  setModified(0);
  // The security counts its own periods. Without one the calendar does, except for intraday
  // charts, whose bar length is then unknown.
  if (primary && record) {
    requestedPeriods = primary->periodsBetween(record->end, record->start);
  } else if (record && displayPeriod != 'I') {
    Date from = record->start;
    requestedPeriods = from.periodUnitsBetween(record->end, static_cast<PeriodCode>(displayPeriod));
  }
  // The combo box first, so that the activation puts it on the tool bar.
  createPeriodCombo();
  MDIActivate();
  ShowWindow(showState == -1 ? SW_SHOWMINIMIZED : showState == 1 ? SW_SHOWMAXIMIZED : SW_SHOW);
  // The MDI client rebuilds the frame's window menu on this message, so the new window is listed.
  if (CWnd* mdi = GetParent()) ::SendMessage(mdi->m_hWnd, WM_MDIREFRESHMENU, 0, 0);
  // Windows made for a batch run stay out of the workspace.
  if (!batchSettings)
    if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->addChartWindow(this);
}

ChartMdi::~ChartMdi() {
  // The data sheet and the fundamentals report call this window back.
  closeSecurityWindows();
  // Unregister through our own list, while the securities still live: the
  // chart releases them to the loader when it goes.
  for (Security* s : registered) s->removeClient(this, &ChartMdi::onSecurityEvent);
  registered.clear();
  if (chart) {
    Chart* c = chart;
    // The member is cleared before the delete, so a handler that runs during the chart's
    // destruction finds no chart.
    chart = nullptr;
    delete c;
  }
  if (countedInCharts) --g_chartCount;
  countedInCharts = 0;
  if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->removeChartWindow(this);
}

// Gives a bare window its frame while its record is being read. It makes no chart and registers no
// security. On false, loadStatus is 1 and the window is of no further use but to be freed.
bool ChartMdi::createFrameOnLoad() {
  setModified(0);
  // The brush is made from the colour the window holds now, so the colour must have been read
  // before this call.
  backgroundBrush.colors(backgroundColor, backgroundColor);
  ++g_chartCount;
  countedInCharts = 1;
  chart = nullptr;
  // Anything but -1 and 0 becomes maximised here, whereas the long constructor keeps the value and
  // shows an unknown one as normal.
  showState = g_initialShowState == -1 ? -1 : g_initialShowState == 0 ? 0 : 1;
  if (showState == -1) startedMinimized = 1;
  CCreateContext context;
  context.m_pNewDocTemplate = documentTemplate();
  if (!context.m_pNewDocTemplate || !LoadFrame(kFrameResource, 0xCF8000, nullptr, &context)) {
    loadStatus = 1;
    return false;
  }
  VWindow::setBackground(backgroundBrush.getHndl());
  chart::FrameServices* f = chart::frameServices();
  if (f && !f->chartCaptionsShown()) showCaption(false);
  // Only a normal window goes to its saved place. PreCreateWindow has given it the size already,
  // so this mainly moves it, without a redraw.
  if (showState == 0 && savedFrame[2] > 0 && savedFrame[3] > 0 && m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, savedFrame[0], savedFrame[1], savedFrame[2], savedFrame[3],
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  createPeriodCombo();
  MDIActivate();
  ShowWindow(showState == -1 ? SW_SHOWMINIMIZED : showState == 1 ? SW_SHOWMAXIMIZED : SW_SHOW);
  if (CWnd* mdi = GetParent()) ::SendMessage(mdi->m_hWnd, WM_MDIREFRESHMENU, 0, 0);
  if (!batchSettings)
    if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->addChartWindow(this);
  return true;
}

BOOL ChartMdi::PreCreateWindow(CREATESTRUCT& cs) {
  // Placed as the client places new children, then moved to the saved
  // place: its picture is made once, at its size.
  if (showState == 0 && savedFrame[2] > 0 && savedFrame[3] > 0) {
    cs.cx = savedFrame[2];
    cs.cy = savedFrame[3];
  }
  return VMdiView::PreCreateWindow(cs);
}

int32_t ChartMdi::chartCount() { return g_chartCount; }

// Returns the old state so that the caller can restore it once its window is open.
int32_t ChartMdi::setInitialShowState(int32_t state) {
  const int32_t old = g_initialShowState;
  g_initialShowState = state;
  return old;
}

// Made on first need and shared by all chart windows. It names no document classes: it is there
// for the creation context, without which the callers give up.
CMultiDocTemplate* ChartMdi::documentTemplate() {
  if (!g_template) g_template = new CMultiDocTemplate(kFrameResource, nullptr, nullptr, nullptr);
  return g_template;
}

void ChartMdi::freeDocumentTemplate() {
  // The pointer is cleared as well, so a later window makes a new template instead of using the
  // deleted one.
  delete g_template;
  g_template = nullptr;
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together: taking away the second removes the title bar,
// and the border is kept. Windows applies the changed style to the frame only with
// SWP_FRAMECHANGED.
void ChartMdi::showCaption(bool on) {
  if (!m_hWnd) return;
  LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
  if (on) style |= WS_CAPTION;
  else style = (style & ~WS_DLGFRAME) | WS_BORDER;
  ::SetWindowLong(m_hWnd, GWL_STYLE, style);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ----- Title --------------------------------------------------------------------------------------

bool ChartMdi::buildTitle(VString& out, const std::vector<Security*>& securities) {
  // Puts together description, exchange and delay mark. A chart described as "Wheat" whose one
  // security is delayed and has code 122 with the name "XYZ" gets "Wheat [XYZ] (DELAYED)".
  std::string t = description;
  bool anyDelayed = false, anyLive = false;
  for (Security* s : securities) {
    if (!s) continue;
    (delayed(s) ? anyDelayed : anyLive) = true;
  }
  // A mix of delayed and live securities gets the longer mark; live ones alone, or none, get no
  // mark.
  const char* mark = anyDelayed && anyLive ? " (DELAYED SECURITIES)" : anyDelayed ? " (DELAYED)" : "";
  // The exchange is taken from the first security alone, and just for these four codes.
  if (!securities.empty() && securities.front()) {
    const int code = exchangeOf(securities.front());
    if (code == 122 || code == 123 || code == 128 || code == 129) {
      const std::string name = exchangeName(code);
      if (!name.empty()) t += " [" + name + "]";
    }
  }
  t += mark;
  out = t.c_str();
  return true;
}

void ChartMdi::setTitleText(const char* text) {
  // Shows the bare description, cut to 199 characters. The exchange and delay mark come back when
  // setModified next builds the title.
  copyTitle(description, text);
  VMdiView::setTitle(description);
}

// ----- Window handlers ------------------------------------------------------------------------------

bool ChartMdi::activate(VMdiView* previous) {
  const bool r = VMdiView::activate(previous);
  chart::FrameServices* f = chart::frameServices();
  if (f) f->showChartToolBar(kFrameResource, g_combo, kPeriodComboId, 100, 260);
  // Moving an interval to the front shifts the table entries under the combo box, so the box is
  // filled again whenever the table changed.
  if (securityPeriod == 'I' && loadRequest && !loadRequest->securities.empty() && loadRequest->securities.front())
    if (rememberIntradayPeriod(loadRequest->securities.front()->barLength)) fillPeriodCombo();
  // Has to follow the refill, which empties the box and with it the selection.
  syncPeriodBox();
  if (!batchSettings)
    if (app::WorkspaceManagerAccess* m = app::workspaceManager()) m->updateWindowMenu();
  if (f) f->kickIdle();
  return r;
}

void ChartMdi::selectionChanged() {
  if (chart::FrameServices* f = chart::frameServices()) f->kickIdle();
}

bool ChartMdi::deactivate(VMdiView* next) {
  if (chart) chart->leaveStudyMode();
  const bool r = VMdiView::deactivate(next);
  if (chart::FrameServices* f = chart::frameServices()) f->kickIdle();
  // Null when the next window is none or no chart window; the dialogs are then closed instead of
  // handed over.
  auto* nextChart = dynamic_cast<ChartMdi*>(next);
  if (loadStatus != 1 && chart && nextChart && nextChart->chart) {
    // The open editing dialogs and the pointer tool follow the user.
    chart->handOverEditDialogs(nextChart->chart);
    chart->handOverPointerMode(nextChart->chart);
  } else if (loadStatus != 1) {
    if (chart) chart->closeDialogs();
    // Posted rather than sent, so the captions are redrawn after the current activation has
    // finished: the next one as active, this one as inactive.
    if (next && next->m_hWnd) {
      ::PostMessage(next->m_hWnd, WM_NCACTIVATE, 1, 0);
      if (m_hWnd) ::PostMessage(m_hWnd, WM_NCACTIVATE, 0, 0);
    }
  }
  return r;
}

bool ChartMdi::quit() {
  app::WorkspaceManagerAccess::Workspace* w = currentWorkspace();
  // Without a current workspace, with its questions suppressed or with the setting off, no
  // question is asked and the answer is false.
  if (!w || w->suppressesQuestions() || !chart::currentDefaults().askBeforeClosing) return false;
  const UINT text = w->windowCount() <= 1 ? chart::kIdsCloseLastWindow : chart::kIdsCloseWindow;
  return MsgBoxIds(0x24, this, appTitleId, text) != 1;
}

void ChartMdi::updateWorkspaceModified() {
  app::WorkspaceManagerAccess::Workspace* w = currentWorkspace();
  // A window that the current workspace does not contain leaves the workspace's mark alone.
  if (w && !batchSettings && w->containsView(this)) w->updateModified(1);
}

bool ChartMdi::resized(int w, int h) {
  resizing = 1;
  invalidateWindow(0, 1, 0);
  if (chart && chartReady) {
    // While printing, the chart keeps its layout; the flag must be cleared on this way out too.
    if (chart->printing) {
      resizing = 0;
      return true;
    }
    chart->invalidate(nullptr, true);
    // The chart starts at (1, 1) and is one pixel smaller than the client area: 400 by 300 gives
    // 399 by 299. The lower limit of 1 keeps the size positive when the window is minimised.
    const int32_t cw = std::max(w - 1, 1), ch = std::max(h - 1, 1);
    RECT before{0, 0, 0, 0};
    chart->getClientRel(before);
    chart->move(1, 1, cw, ch);
    RECT after{0, 0, 0, 0};
    chart->getClientRel(after);
    // A move that sized the chart has laid it out at this size already.
    const bool sized = after.right - after.left != before.right - before.left ||
                       after.bottom - after.top != before.bottom - before.top;
    // Without this test a changed size would be laid out twice, while a move to the same size
    // would not be laid out at all.
    if (!sized || after.right - after.left != cw || after.bottom - after.top != ch) chart->resized(cw, ch);
    // The first restore of a window opened minimised (not the sizing
    // before it is first shown). View All follows with the zoom commands.
    if (startedMinimized && m_hWnd && ::IsWindowVisible(m_hWnd) && !::IsIconic(m_hWnd)) startedMinimized = 0;
  }
  resizing = 0;
  updateWorkspaceModified();
  return true;
}

bool ChartMdi::moved(int x, int y) {
  const bool r = VWindow::moved(x, y);
  updateWorkspaceModified();
  return r;
}

bool ChartMdi::erased() {
  // True tells Windows that the background is dealt with. Before the chart is ready nothing is
  // painted.
  if (!chartReady || !background()) return true;
  HDC dc = getHndl();
  if (!dc) return true;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // FillRect leaves out the right and bottom edges of its rectangle, so it is made one pixel
  // larger each way.
  c.right += 1;
  c.bottom += 1;
  FillRect(dc, &c, background());
  ungetHndl();
  return true;
}

bool ChartMdi::givenFocus() {
  if (!chart) return false;
  // The keyboard focus belongs to the chart inside, not to the frame.
  if (notifier) notifier->setFocus(chart);
  return true;
}

HACCEL ChartMdi::GetDefaultAccelerator() {
  // Keys go to the label being edited rather than to the chart's commands.
  if (chart && chart->editedLabel) return nullptr;
  return VMdiView::GetDefaultAccelerator();
}

// ----- Period table -----------------------------------------------------------------------------

const std::array<ChartMdi::PeriodEntry, ChartMdi::kPeriodEntries>& ChartMdi::periodTable() { return table(); }
HWND ChartMdi::periodCombo() { return g_combo; }
// Writes into the same entries, so the box's pointers stay valid, but its list shows the old
// labels until fillPeriodCombo runs.
void ChartMdi::resetPeriodTable() { table() = shippedTable(); }

// A fixed text is used as it is. Otherwise the sign decides: -7 gives "7-Minute Bars" and 25 gives
// "25-Tick Bars".
std::string ChartMdi::periodLabel(const PeriodEntry& e) {
  if (e.text) return e.text;
  char text[32];
  if (e.barInterval < 0) std::snprintf(text, sizeof text, "%d-Minute Bars", -e.barInterval);
  else std::snprintf(text, sizeof text, "%d-Tick Bars", e.barInterval);
  return text;
}

void ChartMdi::createPeriodCombo() {
  // One box for the run; a new one only when the frame that held it went.
  if (g_combo && ::IsWindow(g_combo)) return;
  g_combo = nullptr;
  chart::FrameServices* f = chart::frameServices();
  HWND bar = f ? f->standardBarWindow() : nullptr;
  // Without a Standard bar the box is simply not made; each new window calls this again and so
  // tries anew.
  if (!bar) return;
  // Created without WS_VISIBLE: it stays hidden until activate has the frame show it on the tool
  // bar.
  g_combo = ::CreateWindowEx(0, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_CHILD, 0, 0, 100, 260, bar,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kPeriodComboId)), nullptr, nullptr);
  if (!g_combo) return;
  HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
  if (!font) font = ::GetStockObject(ANSI_VAR_FONT);
  ::SendMessage(g_combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  fillPeriodCombo();
}

void ChartMdi::fillPeriodCombo() {
  if (!g_combo) return;
  ::SendMessage(g_combo, CB_RESETCONTENT, 0, 0);
  for (const PeriodEntry& e : table()) {
    // Skips the free slots at the head of the table. Daily and longer periods also have interval 0
    // but carry a text.
    if (!e.text && e.barInterval == 0) continue;
    const std::string label = periodLabel(e);
    const LRESULT i = ::SendMessage(g_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    ::SendMessage(g_combo, CB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&e));
  }
}

// Keeps the four latest unlisted intervals, newest first. With slots -7, -3, 25 and a free one, 25
// moves to the front and gives 25, -7, -3; a new -2 gives -2, -7, -3, 25. True means the table
// changed.
bool ChartMdi::rememberIntradayPeriod(int32_t interval) {
  Table& t = table();
  int found = -1;
  for (int i = 0; i < kPeriodEntries; ++i)
    if (t[size_t(i)].period == 'I' && t[size_t(i)].barInterval == interval) {
      found = i;
      break;
    }
  // Already in front, or one of the fixed entries from index 4 on: nothing to move.
  if (found == 0 || found >= 4) return false;
  // A new interval pushes out the last slot; a known one closes the gap it leaves. The loop runs
  // downwards so that no entry is overwritten before it was copied.
  const int from = found < 0 ? 3 : found;
  for (int i = from; i > 0; --i) t[size_t(i)] = t[size_t(i - 1)];
  t[0] = PeriodEntry{nullptr, 'I', interval};
  return true;
}

// ----- Buttons, files ------------------------------------------------------------------------------

uint32_t ChartMdi::buttonHelpContext(unsigned command) {
  for (const HelpEntry& e : kButtonHelp)
    if (e.command == command) return e.context;
  // 0 means the command has no help, and showButtonHelp then does nothing.
  return 0;
}

void ChartMdi::showButtonHelp(BitmapButton* button) {
  if (!button || !notifier) return;
  const uint32_t context = buttonHelpContext(static_cast<unsigned>(button->id()));
  if (context) notifier->executeHelp(this, appSettingsArchive.helpFile.gets(), 1, context);
}

// Makes a free name of up to four characters of the symbol and a four-digit number: "*AB.C" gives
// AB_C0001.CHT, or AB_C0002.CHT if that exists. The answer has no folder. Without a security the
// name is just the number.
VPathString& ChartMdi::uniqueChartFileName(VPathString& out, const VPathString& directory, Security* security,
                                           const char* extension) {
  auto trim = [](std::string s, const char* chars) {
    const size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(chars) - a + 1);
  };
  std::string base = security ? trim(security->symbol.gets(), " *?@") : std::string();
  // A symbol made up only of the trimmed characters leaves nothing, so the security's name takes
  // its place.
  if (base.empty() && security) base = trim(security->name.gets(), " ");
  for (char& c : base)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (base.size() > 4) base.resize(4);
  const std::string dir = directory.gets();
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%c%s", base.c_str(), n, '.', extension ? extension : "");
    std::error_code ec;
    // With an error code, exists() does not throw but answers false, so a folder that cannot be
    // examined yields the first name.
    if (!std::filesystem::exists(std::filesystem::path(dir) / name, ec)) {
      out = name;
      return out;
    }
  }
  // All 9999 numbers are taken; the empty name makes saveChart stop.
  out = "";
  return out;
}

int16_t ChartMdi::setChartSelected(int16_t select, int16_t on, int16_t arg) {
  // Selecting is refused while the chart's painting is off; taking a selection away is allowed at
  // any time.
  if (select && chart && !chart->paintingEnabled) return 0;
  chartSelected = select;
  if (chart) chart->setSelected(on, arg, on, arg);
  return 1;
}

int16_t ChartMdi::setPlotsSelected(int16_t on, int arg) {
  if (on && chart && !chart->paintingEnabled) return 0;
  return chart ? chart->setPlotsSelected(on, arg) : 0;
}

int16_t ChartMdi::onSecurityEvent(int32_t code, void* record) {
  ++securityEventsSeen;
  if (code == SEC_EVENT_REALTIME_STARTED) {
    auto* r = static_cast<SecurityEventRecord*>(record);
    // Once real time has started, the security is reloaded in place: it is both the one replaced
    // and the replacement. The chart does not see this event itself.
    if (r && r->security) reloadSecurities(r->security, r->security);
    return 0;
  }
  return chart ? chart->onSecurityEvent(code, record) : 0;
}

int16_t ChartMdi::chartAlertSetup(int16_t) { return 0; }

// ----- Services --------------------------------------------------------------------------------------

int16_t ChartMdi::setModified(int16_t m) {
  // Answers the earlier mark. A zero clears the window's own mark but not the workspace's, which
  // setting a mark does touch.
  const int16_t old = modifiedMark;
  if (m) updateWorkspaceModified();
  modifiedMark = m;
  if (chartReady && chart) {
    VString title;
    buildTitle(title, chart->getSecurities());
    VMdiView::setTitle(title.gets());
  }
  return old;
}

int16_t ChartMdi::layoutChart() {
  // Answers 1 even when there is nothing to lay out or the layout is switched off.
  if (!layoutEnabled || !chartReady || !chart) return 1;
  RECT c{0, 0, 0, 0};
  getClientRel(c);
  // One pixel less each way, the same size that resized() gives the chart.
  chart->resized(c.right - c.left - 1, c.bottom - c.top - 1);
  refresh(true);
  return 1;
}

int16_t ChartMdi::invalidateWindow(int16_t erase, int16_t children, int16_t refreshNow) {
  // Children that are not chart windows are passed over, and their own children with them.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase ? TRUE : FALSE);
  if (children)
    for (VWindow* c : VWindow::children())
      if (auto* cw = dynamic_cast<ChartWindow*>(c)) cw->invalidateTree(erase, children, refreshNow);
  if (refreshNow) refresh(true);
  return 1;
}

COLORREF ChartMdi::setBackgroundColor(COLORREF c) {
  setModified(1);
  const COLORREF old = backgroundColor;
  backgroundColor = c;
  backgroundBrush.colors(c, c);
  // The handle is fetched after the colours are set, so the window gets the brush of the new
  // colour.
  VWindow::setBackground(backgroundBrush.getHndl());
  return old;
}

int16_t ChartMdi::clearZoomFrame() {
  if (!zoomFrameShown) return 0;
  if (chart) chart->onZoomFrameToggled();
  // Counts on the flag being 0 or -1: ~(-1) is 0. The chart is told first, while the flag still
  // says the frame is shown.
  zoomFrameShown = static_cast<int16_t>(~zoomFrameShown);
  return 1;
}

// The three require functions answer 0 when the command may go on, and 1 after telling the user
// what to select.
int16_t ChartMdi::requirePlotSelected() {
  if (chart && dynamic_cast<Plot*>(chart->getSelection())) return 0;
  AfxMessageBox(app::loadString(chart::kIdsPlotRequired).c_str(), MB_ICONINFORMATION);
  return 1;
}

int16_t ChartMdi::requirePaneSelected() {
  if (chart && dynamic_cast<ChartWindow*>(chart->getSelection())) return 0;
  AfxMessageBox(app::loadString(chart::kIdsPaneRequired).c_str(), MB_ICONINFORMATION);
  return 1;
}

int16_t ChartMdi::requireSelection() {
  if (chart && chart->getSelection()) return 0;
  AfxMessageBox(app::loadString(chart::kIdsSelectionRequired).c_str(), MB_ICONINFORMATION);
  return 1;
}

int16_t ChartMdi::refuseOnPointFigure() {
  if (!chart || !chart->pointFigurePlot) return 0;
  // In learning mode the user is told why, and the command goes on.
  if (!appSettingsArchive.learningModeOff) {
    MsgBoxIds(0, this, chart::kIdsLearningCaption, chart::kIdsPointFigureRefuses);
    return 0;
  }
  return 1;
}

// Date arithmetic follows the first registered security. It is null for a window that has none,
// and the calendar functions get that null.
const Security* ChartMdi::calendarSecurity() const { return registered.empty() ? nullptr : registered.front(); }

int32_t ChartMdi::periodsBetween(const Date& a, const Date& b, PeriodCode p, TimeZoneCode zone) {
  return chart::periodsBetween(calendarSecurity(), static_cast<PeriodCode>(securityPeriod), a, b, p, zone);
}

void ChartMdi::subPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  chart::subPeriods(calendarSecurity(), static_cast<PeriodCode>(securityPeriod), d, n, p, zone);
}

void ChartMdi::addPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  chart::addPeriods(calendarSecurity(), static_cast<PeriodCode>(securityPeriod), d, n, p, zone);
}

int16_t ChartMdi::captureLoadSettings(Security* primary) {
  ownSessionSettings = 0;
  // Looks for a security in the argument, then in the chart, then among the supplied ones, which
  // is all there is before the chart is made. With none, ownSessionSettings stays 0 and nothing
  // else is changed.
  Security* s = primary;
  if (!s && chart && !chart->getSecurities().empty()) s = chart->getSecurities().front();
  if (!s && !suppliedSecurities.empty()) s = suppliedSecurities.front();
  if (!s) return 0;
  ownSessionSettings = 1;
  const chart::ChartDefaults d = chart::currentDefaults();
  barKind = d.barKind;
  sessionMode = d.sessionMode;
  customSessionStart = d.customSessionStart;
  customSessionEnd = d.customSessionEnd;
  sessionChosen = d.sessionChoices;
  timeZoneChoice = d.timeZoneChoice;
  // The history defaults are kept by class of bar length, so the security's own period and bar
  // length pick the entry.
  const int cls = chart::barLengthClass(s->period == PERIOD_INTRADAY, s->barLength);
  const chart::HistorySetting& h = d.history[size_t(cls)];
  // Either the number of last days or the length of the fixed range: 2592000 seconds between its
  // ends give 30 days.
  historyDays = h.rangeChoice == chart::kLastDaysChoice
                    ? h.days
                    : int32_t((d.historyToSeconds - d.historyFromSeconds) / 86400);
  return 1;
}
