/*
 * Copies the bound settings into plain members in the constructor, lets the framework's data
 * exchange move those members to and from the controls, and writes them back only in OnOK. The
 * days back travel outside that exchange, as text set in OnInitDialog and parsed in OnOK. Both
 * radio choices use -1 for "no button", which is how a stored value the dialog cannot show is
 * carried through.
 */
#include "studies/dialogs/rt_options_dlg.h"

#include <cstdlib>
#include <string>

BEGIN_MESSAGE_MAP(CRTOptionsDlg, CDialog)
  ON_BN_CLICKED(CRTOptionsDlg::kSecurityDay, OnSecurityDay)
  ON_BN_CLICKED(CRTOptionsDlg::kCustomDay, OnCustomDay)
END_MESSAGE_MAP()

CRTOptionsDlg::CRTOptionsDlg(CWnd* parent, ChartDataSettings* r, int32_t days)
    : CDialog(kTemplate, parent), record(r), daysBack(days) {
  const ChartDataSettingsView v = ChartDataSettingsView::bind(r);
  spaces = *v.intradaySpacesPastLast;
  // Times are held as minutes after midnight: 570 splits into 570 / 60 = 9 and 570 % 60 = 30, and
  // OnOK rebuilds 30 + 60 * 9 = 570.
  startHour = *v.tradingDayStart / 60;
  startMinute = *v.tradingDayStart % 60;
  closeHour = *v.tradingDayClose / 60;
  closeMinute = *v.tradingDayClose % 60;
  const int32_t zone = *v.displayTimeZone;
  // A zone outside the range leaves zoneChoice at -1; OnOK then keeps the stored value.
  if (zone >= studies::kZoneLocal && zone <= studies::kZoneGmt) zoneChoice = zone - studies::kZoneLocal;
  const int32_t mode = *v.tradingDayMode;
  // Modes 0 and 1 share the first button, and OnOK writes 0 for both.
  if (mode == 0 || mode == 1) dayChoice = 0;
  else if (mode == 2) dayChoice = 1;
  tickOption = v.recalcEveryTick ? *v.recalcEveryTick : 1;
}

void CRTOptionsDlg::enableTimes(bool on) {
  for (int id : {kStartHour, kStartMinute, kCloseHour, kCloseMinute})
    if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, on ? TRUE : FALSE);
}

BOOL CRTOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (record) {
    HWND box = ::GetDlgItem(m_hWnd, kTickBox);
    ::ShowWindow(box, SW_HIDE);
    ::EnableWindow(box, FALSE);
  }
  if (daysBack == -1) {
    ::ShowWindow(::GetDlgItem(m_hWnd, kDaysBackText), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kDaysBackEdit), SW_HIDE);
  } else {
    ::SetDlgItemText(m_hWnd, kDaysBackEdit, std::to_string(static_cast<uint32_t>(daysBack)).c_str());
  }
  // Sets the state that matches the initial choice; later changes come from the two click
  // handlers.
  enableTimes(dayChoice == 1);
  return TRUE;
}

void CRTOptionsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kSpacesEdit, spaces);
  DDV_MinMaxInt(dx, spaces, 0, 500);
  DDX_Text(dx, kStartMinute, startMinute);
  DDV_MinMaxInt(dx, startMinute, 0, 59);
  DDX_Text(dx, kStartHour, startHour);
  DDV_MinMaxInt(dx, startHour, 0, 23);
  DDX_Text(dx, kCloseMinute, closeMinute);
  DDV_MinMaxInt(dx, closeMinute, 0, 59);
  DDX_Text(dx, kCloseHour, closeHour);
  DDV_MinMaxInt(dx, closeHour, 0, 23);
  // Inside the class kZoneLocal is the control id 5007, not studies::kZoneLocal. DDX_Radio takes
  // the group's first button and yields a zero-based index.
  DDX_Radio(dx, kZoneLocal, zoneChoice);
  DDX_Radio(dx, kSecurityDay, dayChoice);
  DDX_Check(dx, kTickBox, tickOption);
}

void CRTOptionsDlg::OnSecurityDay() {
  UpdateData(TRUE);
  enableTimes(false);
}

void CRTOptionsDlg::OnCustomDay() {
  UpdateData(TRUE);
  enableTimes(true);
}

void CRTOptionsDlg::OnOK() {
  // A failed range check returns here, before anything is stored, and the dialog stays open.
  if (!UpdateData(TRUE)) return;
  if (daysBack != -1) {
    char text[32] = {0};
    ::GetDlgItemText(m_hWnd, kDaysBackEdit, text, sizeof text);
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    // strtoul leaves end at text when it finds no number, so an empty field gives 1 while "0"
    // gives 0.
    daysBack = end == text ? 1 : static_cast<int32_t>(n);
  }
  const ChartDataSettingsView v = ChartDataSettingsView::bind(record);
  *v.intradayOption = 0;
  *v.intradaySpacesPastLast = spaces;
  if (zoneChoice >= 0 && zoneChoice <= 2) *v.displayTimeZone = studies::kZoneLocal + zoneChoice;
  *v.tradingDayMode = dayChoice == 1 ? 2 : 0;
  // With the security's day the stored start and close stay as they were.
  if (dayChoice == 1) {
    *v.tradingDayStart = startMinute + 60 * startHour;
    *v.tradingDayClose = closeMinute + 60 * closeHour;
  }
  v.tradingDayWords->fill(0);
  if (!record && v.recalcEveryTick) *v.recalcEveryTick = static_cast<int16_t>(tickOption);
  EndDialog(IDOK);
}
