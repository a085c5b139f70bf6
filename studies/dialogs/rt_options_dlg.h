#pragma once
// CRTOptionsDlg: "Intra Day Chart Settings" (template 5156), the trading
// day (the security's, or a custom start and close), the time zone of the
// chart's dates, the spaces past the last record, the tick option and, when
// the caller asks (days back not -1), the days back to load. It edits a
// ChartDataSettings record, or for none the application's settings; the
// tick option only the latter (hidden for a record).
//
// The four time edits are enabled only with the custom trading day. The
// exchange refuses, with the framework's range message, spaces outside
// 0..500, minutes outside 0..59 and hours outside 0..23, and stores
// nothing. OK stores the spaces, the zone, the trading-day mode (2 custom,
// else 0) with, for the custom day, its start and close in minutes; it
// clears the loader's option byte and the four trading-day words. The days
// back are read as an unsigned number, 1 when the text is none.
#include <cstdint>

#include "platform/mfcwin/afxwin.h"
#include "studies/dialogs/chart_data_settings.h"

class CRTOptionsDlg : public CDialog {
 public:
  static constexpr UINT kTemplate = 5156;
  static constexpr int kSecurityDay = 5173, kCustomDay = 5174;
  static constexpr int kStartHour = 5003, kStartMinute = 5004, kCloseHour = 5005, kCloseMinute = 5006;
  static constexpr int kZoneLocal = 5007, kZoneExchange = 5008, kZoneGmt = 5009;
  static constexpr int kTickBox = 5018, kSpacesEdit = 122, kDaysBackText = 5123, kDaysBackEdit = 123;
  static constexpr int kHelp = 57670;

  CRTOptionsDlg(CWnd* parent, ChartDataSettings* record, int32_t daysBack);

  // Members, in the dialog's order.
  ChartDataSettings* record = nullptr;
  int spaces = 1;
  int startMinute = 30, startHour = 9, closeMinute = 0, closeHour = 16;
  int zoneChoice = -1;  // 0 local, 1 exchange, 2 GMT
  int dayChoice = -1;   // 0 the security's, 1 custom
  int tickOption = 0;
  int32_t daysBack = -1;  // -1: not asked

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnSecurityDay();
  afx_msg void OnCustomDay();
  DECLARE_MESSAGE_MAP()

 private:
  void enableTimes(bool on);
};
