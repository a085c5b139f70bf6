/*
 * Carries a period letter and a signed bar weight through a dialog: a negative weight means
 * minutes per bar, a positive one ticks per bar. askViewPeriod hands copies to the dialog and
 * takes them back only after OK. The click handlers just enable the edit fields; the choice itself
 * is read from the buttons in OnOK. The numbers offered outside a field's own mode live in two
 * globals shared by every instance.
 */
#include "studies/dialogs/view_period_dlg.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/mfcwin/afx_misc.h"
#include "rt/rtserver.h"

namespace {

// Both are plain counts; the minus sign for minutes is added only when a bar weight is made.
int32_t g_minutes = 3;
int32_t g_ticks = 25;

// A local static is built on first use, so a check can be installed even while other globals are
// still being constructed.
studies::EndOfDayCheck& endOfDayCheck() {
  static studies::EndOfDayCheck check;
  return check;
}

bool processingEndOfDay() {
  if (endOfDayCheck()) return endOfDayCheck()();
  return RTServer::IsProcessingEOD() != 0;
}

// A field read as an unsigned whole number that fits a bar weight.
bool readNumber(HWND dialog, int id, int32_t& value) {
  // GetDlgItemInt clears ok for an empty field, for other text and for a number too large for it.
  // The limit of 2147483647 also means that the number can be negated for a minutes weight without
  // overflow.
  BOOL ok = FALSE;
  const UINT n = ::GetDlgItemInt(dialog, id, &ok, FALSE);
  if (!ok || n > 0x7FFFFFFFu) return false;
  value = static_cast<int32_t>(n);
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CChartSettings, CDialog)
  ON_BN_CLICKED(CChartSettings::kMinutesPerBar, OnMinutesPerBar)
  ON_BN_CLICKED(CChartSettings::kTicksPerBar, OnTicksPerBar)
  ON_BN_CLICKED(CChartSettings::kDaily, OnFixedPeriod)
  ON_BN_CLICKED(CChartSettings::kWeekly, OnFixedPeriod)
  ON_BN_CLICKED(CChartSettings::kMonthly, OnFixedPeriod)
  ON_BN_CLICKED(CChartSettings::kYearly, OnFixedPeriod)
END_MESSAGE_MAP()

CChartSettings::CChartSettings(CWnd* parent, char period, int32_t barWeight)
    : CDialog(kTemplate, parent), m_barWeight(barWeight), m_period(period) {
  // Intraday without a weight opens as minutes: with the starting default, 0 becomes -3.
  if (m_period == 'I' && m_barWeight == 0) m_barWeight = -g_minutes;
}

int32_t CChartSettings::defaultMinutesPerBar() { return g_minutes; }
int32_t CChartSettings::defaultTicksPerBar() { return g_ticks; }
void CChartSettings::resetDefaults() {
  g_minutes = 3;
  g_ticks = 25;
}

void CChartSettings::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kTicksEdit, m_ticksEdit);
  DDX_Control(dx, kMinutesEdit, m_minutesEdit);
}

void CChartSettings::enableBarWeightEdits(bool minutes, bool ticks) {
  ::EnableWindow(::GetDlgItem(m_hWnd, kMinutesEdit), minutes ? TRUE : FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, kTicksEdit), ticks ? TRUE : FALSE);
}

void CChartSettings::fillMinutesEdit() {
  // A weight of -5 shows 5; a tick weight or a fixed period shows the remembered minutes.
  const int32_t n = m_period == 'I' && m_barWeight < 0 ? -m_barWeight : g_minutes;
  ::SetDlgItemText(m_hWnd, kMinutesEdit, std::to_string(n).c_str());
}

void CChartSettings::fillTicksEdit() {
  const int32_t n = m_period == 'I' && m_barWeight >= 1 ? m_barWeight : g_ticks;
  ::SetDlgItemText(m_hWnd, kTicksEdit, std::to_string(n).c_str());
}

BOOL CChartSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  const bool intraday = m_period == 'I';
  enableBarWeightEdits(intraday && m_barWeight < 0, intraday && m_barWeight >= 1);
  fillMinutesEdit();
  fillTicksEdit();
  int button = kDaily;
  if (intraday) button = m_barWeight < 0 ? kMinutesPerBar : kTicksPerBar;
  else if (m_period == 'M') button = kMonthly;
  else if (m_period == 'W') button = kWeekly;
  else if (m_period == 'Y') button = kYearly;
  // Checks one button and clears the others with ids from kDaily to kTicksPerBar, so the six ids
  // must stay consecutive.
  CheckRadioButton(kDaily, kTicksPerBar, button);
  return TRUE;
}

void CChartSettings::OnMinutesPerBar() { enableBarWeightEdits(true, false); }
void CChartSettings::OnTicksPerBar() { enableBarWeightEdits(false, true); }
void CChartSettings::OnFixedPeriod() { enableBarWeightEdits(false, false); }

void CChartSettings::OnOK() {
  // Tested before the fields are read, so a refusal here remembers no numbers and leaves the
  // dialog open.
  if (processingEndOfDay()) {
    AfxMessageBox(kIdsEndOfDay, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  int32_t minutes = 0, ticks = 0;
  const bool haveMinutes = readNumber(m_hWnd, kMinutesEdit, minutes);
  const bool haveTicks = readNumber(m_hWnd, kTicksEdit, ticks);
  // Stored before the choice is judged, so the numbers stay remembered even if this OK is then
  // refused.
  if (haveMinutes) g_minutes = minutes;
  if (haveTicks) g_ticks = ticks;
  static constexpr struct {
    int id;
    char period;
  } kFixed[] = {{kDaily, 'D'}, {kWeekly, 'W'}, {kMonthly, 'M'}, {kYearly, 'Y'}};
  // A fixed period needs no number and leaves m_barWeight as it is.
  for (const auto& f : kFixed)
    if (IsDlgButtonChecked(f.id) == BST_CHECKED) {
      m_period = f.period;
      EndDialog(IDOK);
      return;
    }
  const bool minutesChosen = IsDlgButtonChecked(kMinutesPerBar) == BST_CHECKED;
  // The sign records the mode: 5 minutes gives -5, while 5 ticks below gives 5.
  if (minutesChosen && haveMinutes && minutes != 0) {
    m_period = 'I';
    m_barWeight = -minutes;
    EndDialog(IDOK);
    return;
  }
  if (IsDlgButtonChecked(kTicksPerBar) == BST_CHECKED && haveTicks && ticks != 0) {
    m_period = 'I';
    m_barWeight = ticks;
    EndDialog(IDOK);
    return;
  }
  // Reached when no button yielded a period, such as minutes chosen with an empty field or 0.
  AfxMessageBox(kIdsInvalid, MB_OK | MB_ICONEXCLAMATION);
  ::SetFocus(::GetDlgItem(m_hWnd, minutesChosen ? kMinutesEdit : kTicksEdit));
}

namespace studies {

// Returns the previous check, which lets ScopedEndOfDayCheck put it back.
EndOfDayCheck setEndOfDayCheck(EndOfDayCheck check) { return std::exchange(endOfDayCheck(), std::move(check)); }
bool serverProcessingEndOfDay() { return processingEndOfDay(); }

bool askViewPeriod(CWnd* parent, char& period, int32_t& barWeight) {
  CChartSettings dialog(parent, period, barWeight);
  if (dialog.DoModal() != IDOK) return false;
  period = static_cast<char>(dialog.m_period);
  barWeight = dialog.m_barWeight;
  return true;
}

}  // namespace studies
