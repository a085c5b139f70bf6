/*
 * Runs one time-and-sales window: it keeps the settings, asks the server for ticks and hands them
 * to the first view. Restart stops, then StartCollecting opens the security, works out the time
 * window in the exchange's zone and requests the ticks, which arrive through ReqTickCallback.
 * CheckSchedule ends a collection whose day or window is over. Connection events use the same Stop
 * and StartCollecting, and m_disconnected blocks a start until the next connect. The views learn
 * of changes through hints.
 */
#include "realtime/tsdoc.h"

#include <cstdio>
#include <string>

#include "calendar/date.h"
#include "platform/mfcwin/afxwin.h"
#include "realtime/alertdialogs.h"
#include "realtime/tsdialog.h"
#include "realtime/tsview.h"
#include "realtime/watchdoc.h"
#include "realtime/workspace.h"
#include "rt/cache/fractrep.h"
#include "secdb/security.h"
#include "shell/handover.h"
#include "shell/program_settings.h"
#include "shell/windows/small_dialogs.h"

IMPLEMENT_DYNCREATE(CTSDoc, CDocument)

BEGIN_MESSAGE_MAP(CTSDoc, CDocument)
  ON_COMMAND(CTSDoc::kProperties, OnProperties)
  ON_COMMAND(CTSDoc::kAlertManager, OnAlertManager)
  ON_COMMAND(CTSDoc::kQuickQuote, OnQuickQuote)
  ON_UPDATE_COMMAND_UI(CTSDoc::kQuickQuote, OnUpdateQuickQuote)
END_MESSAGE_MAP()

using realtime::CWorkSpace;
using realtime::TimeSalesSettings;

std::function<DateValue()> CTSDoc::s_clock;

namespace {

// The quote fields the window needs: the trade, the previous close, the
// exchange, the flags and the display type.
const char kFields[] = {0x01, 0x02, 0x03, 0x05, 0x07, 0x08, 0x3A, 0};

DateValue now() { return CTSDoc::s_clock ? CTSDoc::s_clock() : Date().value; }

// Year and day of the year as one ordered number.
int dayKey(const Date& d, TimeZoneCode zone) { return d.year(zone) * 1000 + d.dayOfYear(zone); }

}  // namespace

uint16_t CTSDoc::DefaultMinutes() { return RTServer::IsConnected() && RTServer::IsLocal() ? 30 : 5; }

CTSDoc::CTSDoc() {
  m_settings.fromHour = TimeSalesSettings::kLastMinutes;
  m_settings.fromMinute = DefaultMinutes();
  SetDefaultFields(kFields);
  RTServer::addEventListener(*this);
}

// Clearing m_collecting first makes CheckSchedule return early while the rest is taken down. The
// listener added in the constructor has to be removed, or the server would go on calling a dead
// object.
CTSDoc::~CTSDoc() {
  m_collecting = 0;
  CloseSecurity();
  if (s_workspaces) s_workspaces->RemoveDocumentWindow(this);
  RTServer::removeEventListener(*this);
}

CTSView* CTSDoc::firstView() const {
  POSITION pos = GetFirstViewPosition();
  return pos ? dynamic_cast<CTSView*>(GetNextView(pos)) : nullptr;
}

// SetPathName would also replace the title with the file name. A path that is already set stays.
void CTSDoc::giveDefaultPath() {
  // Set directly: the title says what the window collects.
  if (m_strPathName.IsEmpty()) m_strPathName = kUntitled;
}

// ----- Settings ---------------------------------------------------------------

void CTSDoc::SetSymbol(const char* symbol) {
  m_settings.symbol = symbol ? symbol : "";
  SetModifiedFlag(TRUE);
}

void CTSDoc::GetTimeWindow(uint16_t& fromHour, uint16_t& fromMinute, uint16_t& toHour, uint16_t& toMinute) const {
  fromHour = m_settings.fromHour;
  fromMinute = m_settings.fromMinute;
  toHour = m_settings.toHour;
  toMinute = m_settings.toMinute;
}

// Leaves the modified flag alone, as SetDate does; in the dialog's OnOK, SetDaily and SetSymbol
// raise it. A fromHour of kLastMinutes makes fromMinute a number of minutes back.
void CTSDoc::SetTimeWindow(uint16_t fromHour, uint16_t fromMinute, uint16_t toHour, uint16_t toMinute) {
  m_settings.fromHour = fromHour;
  m_settings.fromMinute = fromMinute;
  m_settings.toHour = toHour;
  m_settings.toMinute = toMinute;
}

void CTSDoc::GetDate(uint16_t& month, uint16_t& day, uint16_t& year) const {
  month = m_settings.month;
  day = m_settings.day;
  year = m_settings.year;
}

void CTSDoc::SetDate(uint16_t month, uint16_t day, uint16_t year) {
  m_settings.month = month;
  m_settings.day = day;
  m_settings.year = year;
}

void CTSDoc::SetDaily(bool daily) {
  m_settings.daily = daily ? 1 : 0;
  SetModifiedFlag(TRUE);
}

void CTSDoc::SetShowSymbolEdit(bool show) {
  m_settings.showSymbolEdit = show ? 1 : 0;
  SetModifiedFlag(TRUE);
}

// Zero means not known yet: the zone is fetched from the security's exchange and kept, and a
// failed lookup leaves 0 so that the next call tries again. A stored 99 is reported as 18 but not
// changed here.
uint8_t CTSDoc::GetTimeZone() {
  if (m_settings.timeZone == 0) {
    int32_t status = 0;
    const int exchange = GetSecExchange(&status);
    if (status >= 0 && exchange >= 0)
      m_settings.timeZone = static_cast<uint8_t>(RTSecurity::GetExchangeLong(exchange, 10, 18));
  }
  return m_settings.timeZone == 99 ? 18 : m_settings.timeZone;
}

void CTSDoc::GetDisplayOptions(int& displayType, int& fractionFormat, int& rounding) {
  int32_t status = 0;
  const int32_t given = GetSecInt(58, &status);
  if (status < 0) {
    displayType = 4;
    fractionFormat = 0;
    rounding = 0;
    return;
  }
  int32_t typeStatus = 0;
  RTSecurityType type = GetSecAssetType(&typeStatus);
  const int securityType = typeStatus < 0 ? 0 : static_cast<int>(type);
  const auto& options = CDoubleToFractRep::s_default;
  displayType = CDoubleToFractRep::displayType(given, options, securityType);
  fractionFormat = CDoubleToFractRep::fractionFormat(given, options, securityType);
  rounding = CDoubleToFractRep::rounding(given, options, securityType);
}

void CTSDoc::SetModifiedFlag(BOOL modified) {
  if (modified && s_workspaces)
    if (CWorkSpace* space = s_workspaces->GetCurrentWorkSpace(); space && space->ContainsDocument(this))
      space->UpdateModified(true);
  CDocument::SetModifiedFlag(modified);
}

// ----- Collecting -------------------------------------------------------------

void CTSDoc::Stop() {
  UpdateAllViews(nullptr, kHintStopTimer);
  m_collecting = 0;
  // Not collecting means no more ticks arrive for the list.
  CloseTick();
  CString title;
  title.Format("Time and Sales - Not collecting %s", m_settings.symbol.GetString());
  SetTitle(title);
  giveDefaultPath();
}

void CTSDoc::Restart() {
  // Offline this does nothing; settings changed meanwhile are picked up by the StartCollecting
  // call in OnServerConnect.
  if (m_disconnected) return;
  Stop();
  if (!m_settings.symbol.IsEmpty()) StartCollecting(true);
}

// With fresh, passed by Restart, the list is cleared and the request starts at the window's
// beginning; without it, after a reconnect, the request starts at the present moment and the rows
// stay.
void CTSDoc::StartCollecting(bool fresh) {
  if (m_disconnected) return;
  if (!OpenSecurity(m_settings.symbol.GetString(), RTSEC_TYPE_NEW, 0, SERVICE_NONE)) {
    UpdateAllViews(nullptr, kHintClear);
    return;
  }
  if (fresh) {
    // The lock must be recursive: CheckSchedule holds it while it calls Restart, which comes back
    // here on the same thread.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_started = 1;
    UpdateAllViews(nullptr, kHintClear);
  }
  UpdateAllViews(nullptr, kHintColumns);
  // Must come before GetTimeZone below, which would report 99 as 18 without asking the exchange.
  if (m_settings.timeZone == 99) {
    int32_t status = 0;
    const int exchange = GetSecExchange(&status);
    uint32_t zone = RTSecurity::GetExchangeLong(status < 0 ? -1 : exchange, 10, 18);
    m_settings.timeZone = static_cast<uint8_t>(zone == 99 ? 18 : zone);
  }
  const uint8_t mask = m_settings.displayMask;
  // 0, 1 and 2 ask for a single kind and 3 for a mix. Bids and asks over the last minutes give 3 |
  // 16 = 19.
  uint8_t kind = mask == TimeSalesSettings::kTrades ? 0 : mask == TimeSalesSettings::kBids ? 1
               : mask == TimeSalesSettings::kAsks ? 2 : 3;
  const TimeZoneCode zone = GetTimeZone();
  const DateValue present = now();
  Date day(present);
  int month = m_settings.month, dayOfMonth = m_settings.day, year = m_settings.year;
  if (m_settings.daily || m_settings.today()) day.getDate(month, dayOfMonth, year, zone);
  DateValue begin = 0;
  uint16_t minutes = 0;
  if (m_settings.daily && m_settings.lastMinutes()) {
    // DateValue counts seconds here, so 30 minutes move the beginning back by 1800.
    begin = present - static_cast<DateValue>(m_settings.fromMinute) * 60u;
    kind |= kLastMinutesFlag;
    minutes = m_settings.fromMinute;
  } else {
    const int fromHour = m_settings.lastMinutes() ? 0 : m_settings.fromHour;
    begin = day.valueFromFields(month, dayOfMonth, year, fromHour, m_settings.fromMinute, 0, zone);
  }
  const DateValue end = day.valueFromFields(month, dayOfMonth, year, m_settings.toHour, m_settings.toMinute, 0, zone);
  // The keep count goes into the request for a daily window with one kind: trades alone with 300
  // pass 300, trades and bids pass 0.
  int count = m_settings.daily ? m_settings.keepCount : 0;
  if (!SingleKind(mask)) count = 0;
  const DateValue start = fresh ? begin : present;
  // 0 leaves the request open. At 14:00 a fresh history window of today ending at 16:00 gets 0,
  // while the same window yesterday gets its end.
  const DateValue until = !fresh ? 0 : end < present ? end : 0;
  if (!RequestTick(start, until, 1, static_cast<int16_t>(count), 2, 0, 0, 0, 0, 198, nullptr, 0, kind, minutes, 0,
                   SERVICE_NONE)) {
    (void)GetLastError();
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_collecting = 1;
    m_collectDay = dayKey(Date(present), zone);
    // An open history request has no end of its own, so CheckSchedule must stop it. A window
    // already over when the connection returns also gets its end here, and the next check stops
    // it.
    m_endOfWindow = until == 0 && !m_settings.daily ? end : 0;
  }
  UpdateTitle();
  giveDefaultPath();
  if (m_settings.toHour != 0 || m_settings.toMinute != 0) UpdateAllViews(nullptr, kHintStartTimer);
}

void CTSDoc::UpdateTitle() {
  const char* delayed = m_delayed ? " (DELAYED)" : "";
  std::string exchangeText;
  int32_t status = 0;
  const int exchange = GetSecExchange(&status);
  if (status >= 0 && (exchange == 122 || exchange == 123 || exchange == 128 || exchange == 129)) {
    char name[29] = "";
    RTSecurity::GetExchangeString(exchange, 2, name, sizeof name, "");
    if (name[0]) exchangeText = std::string(" [") + name + "]";
  }
  const uint8_t mask = m_settings.displayMask;
  CString title;
  if (SingleKind(mask)) {
    const char* kind = mask == TimeSalesSettings::kTrades ? "Ticks" : mask == TimeSalesSettings::kBids ? "Bids" : "Asks";
    title.Format("Time and Sales(%s) - Collecting %s%s%s", kind, m_settings.symbol.GetString(), delayed,
                 exchangeText.c_str());
  } else {
    title.Format("Time and Sales - Collecting %s%s%s", m_settings.symbol.GetString(), delayed, exchangeText.c_str());
  }
  SetTitle(title);
}

void CTSDoc::CheckSchedule() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Only a running collection on a live connection has a schedule.
  if (m_disconnected || !m_collecting || !RTServer::IsConnected()) return;
  const TimeZoneCode zone = GetTimeZone();
  const DateValue present = now();
  // The key is year * 1000 + day, so the last day of 2001, 2001365, sorts before 2002001 and the
  // new year counts as a new day.
  if (dayKey(Date(present), zone) > m_collectDay) {
    Stop();
    if (m_settings.daily) Restart();
    return;
  }
  if (!m_settings.daily && m_endOfWindow && present > m_endOfWindow) Stop();
}

// ----- The security -----------------------------------------------------------

void CTSDoc::OnSecChanged() {
  int32_t status = 0;
  const uint8_t flags = GetSecBitFlags(&status);
  m_delayed = status >= 0 && (flags & 0x20) ? 1 : 0;
  if (m_delayed) secdb::showDelayedQuotesNotice();
  UpdateTitle();
  // Directions 0 and 3 send nothing; 1 is sent as 1 and the others as 0. The number travels in the
  // hint's object pointer, so a view must cast it back and not follow it.
  const int direction = GetDirection();
  if (direction != 0 && direction != 3)
    UpdateAllViews(nullptr, kHintDirection, reinterpret_cast<CObject*>(static_cast<intptr_t>(direction == 1 ? 1 : 0)));
}

void CTSDoc::OnSecClosed() {
  RTSec_Base::OnSecClosed();
  Stop();
}

bool CTSDoc::ReqTickCallback(uint32_t, int32_t count, int32_t, int32_t live, int32_t kind, void* records) {
  // SetTitle has to follow Stop, which sets a title of its own.
  if (m_tickState == -1) {
    Stop();
    SetTitle("Time and Sales - Out of Memory");
    return false;
  }
  CTSView* view = firstView();
  if (!view) return true;
  return view->AddTicks(count, live != 0, kind, static_cast<const TICKREC*>(records));
}

void CTSDoc::OnServerConnect(int) {
  // Cleared first, since StartCollecting returns at once while it is set.
  m_disconnected = 0;
  if (!m_settings.symbol.IsEmpty()) StartCollecting(false);
}

void CTSDoc::OnServerDisconnect() {
  Stop();
  m_disconnected = 1;
}

// ----- Document ---------------------------------------------------------------

BOOL CTSDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  CTimeAndSalesDlg dialog(this, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return FALSE;
  // The hint carries a pointer into m_settings.symbol, good only until the symbol next changes, so
  // a view that keeps the text has to copy it.
  UpdateAllViews(nullptr, kHintSymbol, reinterpret_cast<CObject*>(const_cast<char*>(m_settings.symbol.GetString())));
  m_disconnected = 0;
  if (s_workspaces) s_workspaces->AddDocumentWindow(this);
  return TRUE;
}

// Asks whether the window may leave the workspace, not whether to save. The answer No returns
// FALSE and keeps it open; with no workspace, one that is closing or the prompt turned off, it
// closes unasked.
BOOL CTSDoc::SaveModified() {
  CWorkSpace* space = s_workspaces ? s_workspaces->GetCurrentWorkSpace() : nullptr;
  if (!space || space->closing() || !appSettingsArchive.promptRemoveWindow) return TRUE;
  const char* text = space->members().size() == 1 ? CWatchDoc::kLastWindowText : CWatchDoc::kLeaveWorkspaceText;
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDNO ? FALSE : TRUE;
}

void CTSDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Lets the views put their current column widths into the settings, so it has to come before
    // the settings are written.
    UpdateAllViews(nullptr, kHintColumnWidths);
    m_settings.Serialize(ar);
    return;
  }
  m_settings.Serialize(ar);
  UpdateAllViews(nullptr, kHintSymbol, reinterpret_cast<CObject*>(const_cast<char*>(m_settings.symbol.GetString())));
  Restart();
}

// ----- Commands ---------------------------------------------------------------

void CTSDoc::OnProperties() {
  CTimeAndSalesDlg dialog(this, AfxGetMainWnd());
  if (dialog.DoModal() == IDOK)
    UpdateAllViews(nullptr, kHintSymbol, reinterpret_cast<CObject*>(const_cast<char*>(m_settings.symbol.GetString())));
}

void CTSDoc::OnAlertManager() {
  CAlertManagerDlg dialog(AfxGetMainWnd());
  dialog.DoModal();
}

// Without the program's quote sheet there is nothing to show.
void CTSDoc::OnUpdateQuickQuote(CCmdUI* ui) { ui->Enable(app::quoteDialog() ? TRUE : FALSE); }

void CTSDoc::OnQuickQuote() {
  const app::QuoteDialog& quote = app::quoteDialog();
  if (!quote) return;
  std::string symbol = m_settings.symbol.GetString();
  if (symbol.empty()) {
    EnterSymbolDlg ask(AfxGetMainWnd());
    if (ask.DoModal() != IDOK) return;
    // A symbol typed here serves this quote alone; the document keeps its empty one.
    symbol = ask.symbol.GetString();
    if (symbol.empty()) return;
  }
  CWnd* main = AfxGetMainWnd();
  quote(main ? main->m_hWnd : nullptr, symbol);
}
