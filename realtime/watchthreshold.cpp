/*
 * Fills the alert dialog from one row's stored levels, keeps the edit fields of a level usable
 * while its box is checked, and on OK copies the controls into public members. The row's levels
 * are not written here: the caller reads the members once DoModal has returned IDOK. The row's
 * alert actions take another path, through the two callbacks handed to the alert manager.
 */
#include "realtime/watchthreshold.h"

#include <cstdio>

#include "realtime/watchobj.h"

using namespace realtime;

namespace {

// The row's own copy of a field: the value its cells show.
double rowNumber(const CWatchObj* row, int field, bool integer) {
  // A missing row, field or value gives 0, so the levels proposed from it become 0.000 or 0. The
  // flag picks which member of the field holds the number: m_value for whole numbers, m_double for
  // prices.
  const CWatchField* f = row ? row->GetField(field) : nullptr;
  if (!f || !f->m_hasValue) return 0.0;
  if (integer) return static_cast<double>(f->m_value);
  return f->m_double;
}

}  // namespace

CWatchThresholdDlg::CWatchThresholdDlg(ALERTISONPROC isOn, ALERTSETPROC set, CWatchObj* row,
                                       ALERTOPENPROC openManager, CWnd* view)
    : CDialog(kIddAlertLevels, view), m_isOn(isOn), m_set(set), m_row(row), m_openManager(openManager), m_view(view) {}

void CWatchThresholdDlg::Enable(int id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

BOOL CWatchThresholdDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_above.SubclassDlgItem(kIdcAbovePrice, this);
  m_below.SubclassDlgItem(kIdcBelowPrice, this);
  m_volume.SubclassDlgItem(kIdcVolumeLevel, this);
  if (m_row) {
    const CString symbol = m_row->GetSymbol();
    CString text;
    text.Format("Notify me when the following occurs for %s:", symbol.GetString());
    SetDlgItemText(kIdcNotifyText, text);
    text.Format("Alert Levels for %s", symbol.GetString());
    SetWindowText(text);
    CheckDlgButton(kIdcAboveOnce, m_row->m_highAlertOnce ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kIdcBelowOnce, m_row->m_lowAlertOnce ? BST_CHECKED : BST_UNCHECKED);
    const double last = rowNumber(m_row, 4, false);
    CheckDlgButton(kIdcAboveOn, m_row->m_highAlertOn ? BST_CHECKED : BST_UNCHECKED);
    // A level that is on shows its stored price. Otherwise a last price of 200 proposes 210.000
    // here and 190.000 for the lower level.
    text.Format("%.3f", m_row->m_highAlertOn ? m_row->m_highAlertPrice : last * 1.05);
    SetDlgItemText(kIdcAbovePrice, text);
    CheckDlgButton(kIdcBelowOn, m_row->m_lowAlertOn ? BST_CHECKED : BST_UNCHECKED);
    text.Format("%.3f", m_row->m_lowAlertOn ? m_row->m_lowAlertPrice : last * 0.95);
    SetDlgItemText(kIdcBelowPrice, text);
    CheckDlgButton(kIdcVolumeOn, m_row->m_volumeAlertOn ? BST_CHECKED : BST_UNCHECKED);
    // The cast drops the fraction: a volume of 1001 gives 1201.2 and proposes 1201.
    const long volume = m_row->m_volumeAlertOn ? static_cast<long>(m_row->m_volumeAlertLevel)
                                               : static_cast<long>(rowNumber(m_row, 15, true) * 1.2);
    text.Format("%ld", volume);
    SetDlgItemText(kIdcVolumeLevel, text);
  }
  // CheckDlgButton sends no click notification, so the three handlers are called by hand to bring
  // the fields in line with the boxes just set.
  OnAboveChecked();
  OnBelowChecked();
  OnVolumeChecked();
  return TRUE;
}

void CWatchThresholdDlg::OnAboveChecked() {
  const bool on = IsDlgButtonChecked(kIdcAboveOn) == BST_CHECKED;
  Enable(kIdcAbovePrice, on);
  Enable(kIdcAboveOnce, on);
}

void CWatchThresholdDlg::OnBelowChecked() {
  const bool on = IsDlgButtonChecked(kIdcBelowOn) == BST_CHECKED;
  Enable(kIdcBelowPrice, on);
  Enable(kIdcBelowOnce, on);
}

void CWatchThresholdDlg::OnVolumeChecked() { Enable(kIdcVolumeLevel, IsDlgButtonChecked(kIdcVolumeOn) == BST_CHECKED); }

void CWatchThresholdDlg::OnActions() {
  if (m_row) {
    const CString symbol = m_row->GetSymbol();
    g_alertManager.EditAlertActions(m_isOn, m_set, m_row, symbol.GetString(), m_openManager, m_view);
  } else {
    g_alertManager.EditAlertActions(m_isOn, m_set, m_view, nullptr, nullptr, nullptr);
  }
}

void CWatchThresholdDlg::OnOK() {
  // The controls have to be read before CDialog::OnOK ends the dialog. The texts are taken as
  // typed, also for levels that are off; turning them into numbers is left to the caller.
  m_aboveOn = IsDlgButtonChecked(kIdcAboveOn) == BST_CHECKED;
  m_belowOn = IsDlgButtonChecked(kIdcBelowOn) == BST_CHECKED;
  m_volumeOn = IsDlgButtonChecked(kIdcVolumeOn) == BST_CHECKED;
  m_aboveOnce = IsDlgButtonChecked(kIdcAboveOnce) == BST_CHECKED;
  m_belowOnce = IsDlgButtonChecked(kIdcBelowOnce) == BST_CHECKED;
  GetDlgItemText(kIdcAbovePrice, m_aboveText);
  GetDlgItemText(kIdcBelowPrice, m_belowText);
  GetDlgItemText(kIdcVolumeLevel, m_volumeText);
  CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CWatchThresholdDlg, CDialog)
  ON_BN_CLICKED(kIdcAboveOn, OnAboveChecked)
  ON_BN_CLICKED(kIdcBelowOn, OnBelowChecked)
  ON_BN_CLICKED(kIdcVolumeOn, OnVolumeChecked)
  ON_BN_CLICKED(kIdcAlertActions, OnActions)
END_MESSAGE_MAP()
