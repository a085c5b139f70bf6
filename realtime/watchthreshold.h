#pragma once
// The alert levels of one quote-list row (5188): price above, price below
// (each with "once") and total volume. A level that is off is proposed from
// the row's values: 105 % and 95 % of the last price, 120 % of the volume.
// OK hands back the five check states and the three texts; the view applies
// them to the row. "Actions..." edits the row's alert actions.
#include "platform/mfcwin/afxwin.h"
#include "realtime/alertmanager.h"
#include "shell/windows/small_edits.h"

class CWatchObj;

namespace realtime {
constexpr UINT kIddAlertLevels = 5188;
constexpr int kIdcAboveOn = 5115;
constexpr int kIdcBelowOn = 5116;
constexpr int kIdcVolumeOn = 5117;
constexpr int kIdcVolumeLabel = 5120;
constexpr int kIdcAbovePrice = 8020;
constexpr int kIdcBelowPrice = 5110;
constexpr int kIdcVolumeLevel = 5111;
constexpr int kIdcAboveOnce = 8026;
constexpr int kIdcBelowOnce = 8027;
constexpr int kIdcNotifyText = 5113;
constexpr int kIdcAlertActions = 5112;
}  // namespace realtime

class CWatchThresholdDlg : public CDialog {
 public:
  CWatchThresholdDlg(ALERTISONPROC isOn, ALERTSETPROC set, CWatchObj* row, ALERTOPENPROC openManager, CWnd* view);
  BOOL OnInitDialog() override;
  void OnOK() override;

  int m_aboveOn = 0, m_belowOn = 0, m_volumeOn = 0, m_aboveOnce = 0, m_belowOnce = 0;
  CString m_aboveText, m_belowText, m_volumeText;

 protected:
  afx_msg void OnAboveChecked();
  afx_msg void OnBelowChecked();
  afx_msg void OnVolumeChecked();
  afx_msg void OnActions();
  void Enable(int id, bool on);

  ALERTISONPROC m_isOn;
  ALERTSETPROC m_set;
  CWatchObj* m_row;
  ALERTOPENPROC m_openManager;
  CWnd* m_view;
  CFloatEdit m_above, m_below;
  CNumEdit m_volume;
  DECLARE_MESSAGE_MAP()
};
