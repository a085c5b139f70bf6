/*
 * Carries the settings of a time-and-sales window from its document into a dialog and back.
 * OnInitDialog copies the document's values into members and edit fields, the button handlers
 * switch controls on and off, and OnOK writes the values back between a Stop and a Restart of the
 * document. DoDataExchange checks times and date only in enabled controls, so UpdateControls and
 * the handlers also steer the validation.
 */
#include "realtime/tsdialog.h"

#include "platform/mfcwin/afxwin.h"
#include "realtime/tsdoc.h"
#include "realtime/tssettings.h"

using namespace realtime;

BEGIN_MESSAGE_MAP(CTimeAndSalesDlg, CDialog)
  ON_WM_DRAWITEM()
  ON_BN_CLICKED(kIdcTsDateButton, OnCalendar)
  ON_BN_CLICKED(kIdcTsHistory, OnHistory)
  ON_BN_CLICKED(kIdcTsDaily, OnDaily)
  ON_BN_CLICKED(kIdcTsFrom, OnFrom)
  ON_BN_CLICKED(kIdcTsAllTicks, OnAllTicks)
  ON_BN_CLICKED(kIdcTsLast, OnLast)
  ON_BN_CLICKED(kIdcTsMarketOpen, OnMarketOpen)
END_MESSAGE_MAP()

namespace {

// The controls of the two groups that take turns in the same place.
const int kTimeFrameGroup[] = {kIdcTsTimeFrame, kIdcTsHourNote, kIdcTsFromTime, kIdcTsToTime,
                               kIdcTsFrom,      kIdcTsAllTicks, kIdcTsToLabel};
const int kBeginAtGroup[] = {kIdcTsBeginAt,   kIdcTsLast,      kIdcTsMarketOpen, kIdcTsMinutes,
                             kIdcTsMinutesLabel, kIdcTsKeepLabel, kIdcTsKeep,     kIdcTsTicksLabel};

// PrepareEditCtrl names the field that gets the focus back, so it must come before Fail. Fail
// throws, which ends DoDataExchange at once and makes UpdateData return FALSE.
[[noreturn]] void refuse(CDataExchange* dx, int id, const char* text) {
  dx->PrepareEditCtrl(id);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

}  // namespace

CTimeAndSalesDlg::CTimeAndSalesDlg(CTSDoc* doc, CWnd* parent) : CDialog(kIddTimeAndSales, parent), m_doc(doc) {}

// Hidden controls are disabled too, because DoDataExchange goes by the enabled state and would
// otherwise check a time field the user can't see.
void CTimeAndSalesDlg::show(int id, bool on) {
  if (CWnd* w = GetDlgItem(id)) {
    w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    w->EnableWindow(on);
  }
}

void CTimeAndSalesDlg::enable(int id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CTimeAndSalesDlg::focusAndSelect(int id) {
  if (CWnd* w = GetDlgItem(id)) {
    w->SetFocus();
    w->SendMessage(EM_SETSEL, 0, -1);
  }
}

BOOL CTimeAndSalesDlg::OnInitDialog() {
  uint16_t fromHour = 0, fromMinute = 0, toHour = 0, toMinute = 0, month = 0, day = 0, year = 0;
  if (m_doc) {
    m_doc->GetTimeWindow(fromHour, fromMinute, toHour, toMinute);
    m_doc->GetDate(month, day, year);
    m_keepCount = m_doc->GetKeepCount() == 0 ? 300 : m_doc->GetKeepCount();
    // kLastMinutes in the hour is a marker, not a time: fromMinute then holds how many minutes to
    // look back.
    const bool lastMinutes = fromHour == TimeSalesSettings::kLastMinutes;
    const int defaultMinutes = CTSDoc::DefaultMinutes();
    if (m_doc->IsDaily()) {
      m_dayChoice = 0;
      m_beginChoice = lastMinutes ? 1 : 0;
      m_minutes = lastMinutes ? fromMinute : defaultMinutes;
      m_timeChoice = 1;
    } else {
      m_dayChoice = 1;
      m_beginChoice = 0;
      m_minutes = defaultMinutes;
      // 00:00 to 23:59 is how OnOK stores All ticks, so that pair selects the button again; 09:30
      // to 16:00 selects From.
      m_timeChoice = fromHour == 0 && fromMinute == 0 && toHour == 23 && toMinute == 59 ? 1 : 0;
    }
    m_symbol = m_doc->GetSymbol();
    const uint8_t mask = m_doc->GetDisplayMask();
    m_bids = (mask & TimeSalesSettings::kBids) ? 1 : 0;
    m_asks = (mask & TimeSalesSettings::kAsks) ? 1 : 0;
    m_ticks = (mask & TimeSalesSettings::kTrades) ? 1 : 0;
    m_showEdit = m_doc->GetShowSymbolEdit() ? 1 : 0;
  }
  // The members are set by now and the edits are subclassed first, since CDialog::OnInitDialog
  // runs DoDataExchange to fill the controls.
  m_to.SubclassDlgItem(kIdcTsToTime, this);
  m_from.SubclassDlgItem(kIdcTsFromTime, this);
  m_date.SubclassDlgItem(kIdcTsDate, this);
  CDialog::OnInitDialog();
  const CTime now = CTime::GetCurrentTime();
  if (m_dayChoice == 1 && month && day && year)
    m_date.SetDate(CTime(year, month, day, 0, 0, 0));
  else
    m_date.SetDate(now);
  if (fromHour == TimeSalesSettings::kLastMinutes)
    m_from.SetTime(now.GetHour(), now.GetMinute());
  else
    m_from.SetTime(fromHour, fromMinute);
  m_to.SetTime(toHour, toMinute);
  UpdateControls();
  return TRUE;
}

void CTimeAndSalesDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kIdcTsSymbol, m_symbol);
  DDX_Text(dx, kIdcTsToTime, m_toText);
  DDX_Text(dx, kIdcTsKeep, m_keepCount);
  DDX_Text(dx, kIdcTsFromTime, m_fromText);
  DDX_Radio(dx, kIdcTsDaily, m_dayChoice);
  DDX_Radio(dx, kIdcTsFrom, m_timeChoice);
  DDX_Text(dx, kIdcTsMinutes, m_minutes);
  // Checked in History as well, where the field is hidden, so 1441 is refused in both modes.
  DDV_MinMaxInt(dx, m_minutes, 0, 1440);
  DDX_Radio(dx, kIdcTsMarketOpen, m_beginChoice);
  DDX_Check(dx, kIdcTsAsks, m_asks);
  DDX_Check(dx, kIdcTsBids, m_bids);
  DDX_Check(dx, kIdcTsTicks, m_ticks);
  DDX_Check(dx, kIdcTsShowEdit, m_showEdit);
  if (!dx->m_bSaveAndValidate) return;
  // A disabled field is not checked: with All ticks or Daily neither time matters.
  const bool toOn = GetDlgItem(kIdcTsToTime)->IsWindowEnabled();
  const bool fromOn = GetDlgItem(kIdcTsFromTime)->IsWindowEnabled();
  CTime to, from;
  if (toOn && !CHourEdit::ParseTime(m_toText, to)) refuse(dx, kIdcTsToTime, kTsBadHourText);
  if (fromOn && !CHourEdit::ParseTime(m_fromText, from)) refuse(dx, kIdcTsFromTime, kTsBadHourText);
  // Equal times are refused too, such as 09:30 to 09:30.
  if (toOn && fromOn && !(from < to)) refuse(dx, kIdcTsFromTime, kTsEndBeforeStartText);
  if (GetDlgItem(kIdcTsDate)->IsWindowEnabled()) {
    CString text;
    GetDlgItemText(kIdcTsDate, text);
    CTime date = CTime::GetCurrentTime();
    if (CDateEdit::ParseDate(text, date) && date > CTime::GetCurrentTime())
      refuse(dx, kIdcTsDate, kTsFutureDateText);
  }
}

// Looks at the buttons themselves, not at the members, so it does not depend on a transfer. The
// order counts: show enables the whole visible group, and the later enable calls then turn off the
// time fields for All ticks or the minutes for Market open.
void CTimeAndSalesDlg::UpdateControls() {
  const bool history = IsDlgButtonChecked(kIdcTsHistory) == BST_CHECKED;
  for (int id : kTimeFrameGroup) show(id, history);
  for (int id : kBeginAtGroup) show(id, !history);
  enable(kIdcTsDate, history);
  enable(kIdcTsDateButton, history);
  if (history) {
    const bool all = IsDlgButtonChecked(kIdcTsAllTicks) == BST_CHECKED;
    enable(kIdcTsFromTime, !all);
    enable(kIdcTsToTime, !all);
  } else {
    enable(kIdcTsMinutes, IsDlgButtonChecked(kIdcTsLast) == BST_CHECKED);
  }
}

void CTimeAndSalesDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (id == kIdcTsDateButton) CDateEdit::DrawDropButton(item);
}

void CTimeAndSalesDlg::OnCalendar() { m_calendar.Show(GetDlgItem(kIdcTsDateButton), &m_date); }

// Coming from Daily, the transfer runs while the time and date fields are still disabled, so their
// checks wait until the next one. The switch goes ahead whatever the transfer returns.
void CTimeAndSalesDlg::OnHistory() {
  UpdateData(TRUE);
  UpdateControls();
  focusAndSelect(kIdcTsDate);
}

void CTimeAndSalesDlg::OnDaily() {
  UpdateData(TRUE);
  UpdateControls();
}

void CTimeAndSalesDlg::OnFrom() {
  enable(kIdcTsFromTime, true);
  enable(kIdcTsToTime, true);
  focusAndSelect(kIdcTsFromTime);
}

void CTimeAndSalesDlg::OnAllTicks() {
  enable(kIdcTsFromTime, false);
  enable(kIdcTsToTime, false);
}

void CTimeAndSalesDlg::OnLast() {
  enable(kIdcTsMinutes, true);
  focusAndSelect(kIdcTsMinutes);
}

void CTimeAndSalesDlg::OnMarketOpen() { enable(kIdcTsMinutes, false); }

void CTimeAndSalesDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const uint8_t mask = static_cast<uint8_t>((m_bids ? TimeSalesSettings::kBids : 0) |
                                            (m_asks ? TimeSalesSettings::kAsks : 0) |
                                            (m_ticks ? TimeSalesSettings::kTrades : 0));
  if (mask == 0) {
    AfxMessageBox(kTsNoKindText, MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* ticks = GetDlgItem(kIdcTsTicks)) ticks->SetFocus();
    return;
  }
  if (m_doc) {
    // Collecting stops before its settings change, and Restart has to come after the last setting
    // it reads.
    m_doc->Stop();
    m_doc->SetDisplayMask(mask);
    m_doc->SetDaily(m_dayChoice == 0);
    if (m_dayChoice == 1) {
      const CTime date = m_date.GetDate();
      m_doc->SetDate(static_cast<uint16_t>(date.GetMonth()), static_cast<uint16_t>(date.GetDay()),
                     static_cast<uint16_t>(date.GetYear()));
      if (m_timeChoice == 1) {
        m_doc->SetTimeWindow(0, 0, 23, 59);
      } else {
        const CTime from = m_from.GetTime(), to = m_to.GetTime();
        m_doc->SetTimeWindow(static_cast<uint16_t>(from.GetHour()), static_cast<uint16_t>(from.GetMinute()),
                             static_cast<uint16_t>(to.GetHour()), static_cast<uint16_t>(to.GetMinute()));
      }
    } else {
      // 15 minutes is stored as kLastMinutes, 15, 23, 59, which OnInitDialog turns back into Last
      // and 15.
      if (m_beginChoice == 1)
        m_doc->SetTimeWindow(TimeSalesSettings::kLastMinutes, static_cast<uint16_t>(m_minutes), 23, 59);
      else
        m_doc->SetTimeWindow(0, 0, 23, 59);
      // Daily keeps no date of its own: StartCollecting takes the current day in the exchange's
      // zone.
      m_doc->SetDate(0, 0, 0);
      m_doc->SetKeepCount(m_keepCount);
    }
    m_symbol.Trim();
    m_symbol.MakeUpper();
    // An empty symbol is accepted; Restart then leaves the window stopped.
    m_doc->SetSymbol(m_symbol);
    m_doc->Restart();
    m_doc->ClearReserved();
    m_doc->SetShowSymbolEdit(m_showEdit != 0);
  }
  // Closes directly, since CDialog::OnOK would run the whole data exchange a second time.
  EndDialog(IDOK);
}
