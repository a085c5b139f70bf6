#pragma once
// The settings of a time-and-sales window: the symbol, today ("Daily") or a
// past day ("History"), the time window, how many ticks to keep and which
// kinds to show. A new window opens with it and File > Properties opens it
// again. Nothing reaches the document before every check has passed.
#include "platform/mfcwin/afx_dlg.h"
#include "shell/windows/calendar_ctl.h"
#include "shell/windows/small_edits.h"

class CTSDoc;

namespace realtime {
constexpr UINT kIddTimeAndSales = 5178;
constexpr int kIdcTsSymbol = 5018, kIdcTsDate = 5019, kIdcTsAllTicks = 5020, kIdcTsFrom = 5021,
              kIdcTsFromTime = 5022, kIdcTsToTime = 5025, kIdcTsDateButton = 5056, kIdcTsDaily = 5061,
              kIdcTsHistory = 5062, kIdcTsKeepLabel = 5065, kIdcTsTicksLabel = 5066, kIdcTsMarketOpen = 5068,
              kIdcTsLast = 5069, kIdcTsMinutes = 5070, kIdcTsMinutesLabel = 5071, kIdcTsTimeFrame = 5072,
              kIdcTsHourNote = 5073, kIdcTsBeginAt = 5074, kIdcTsToLabel = 5075, kIdcTsBids = 5109,
              kIdcTsAsks = 5161, kIdcTsShowEdit = 5162, kIdcTsKeep = 8020, kIdcTsTicks = 8026;
constexpr const char* kTsBadHourText =
    "The text entered for end hour is in the wrong format. You must enter text as hh:mm where hh is the hour and mm "
    "is the minute. Use two digits for both (eg. 02:05). Hours are in 24 hour format.";
constexpr const char* kTsEndBeforeStartText =
    "The end time must be after the start time. Remember to enter both times in 24 hr. format.";
constexpr const char* kTsFutureDateText =
    "The date entered is after today. You must enter a date that is prior to or equal to today.";
constexpr const char* kTsNoKindText = "You must select at least one display type.";
}  // namespace realtime

class CTimeAndSalesDlg : public CDialog {
 public:
  CTimeAndSalesDlg(CTSDoc* doc, CWnd* parent);

  CString m_symbol;
  CString m_toText;
  int m_keepCount = 300;
  CString m_fromText;
  int m_dayChoice = 0;   // 0 Daily, 1 History
  int m_timeChoice = 1;  // 0 From:, 1 All ticks
  int m_minutes = 5;
  int m_beginChoice = 0;  // 0 Market open, 1 Last
  int m_asks = 0, m_bids = 0, m_ticks = 0, m_showEdit = 1;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnCalendar();
  afx_msg void OnHistory();
  afx_msg void OnDaily();
  afx_msg void OnFrom();
  afx_msg void OnAllTicks();
  afx_msg void OnLast();
  afx_msg void OnMarketOpen();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateControls();
  void show(int id, bool on);
  void enable(int id, bool on);
  void focusAndSelect(int id);

  CTSDoc* m_doc;
  CHourEdit m_to;
  CHourEdit m_from;
  CDateEdit m_date;
  CPopupCalendar m_calendar;
};
