#pragma once
// CChartSettings: "View Period" (template 5157), the period of a chart's
// bars: daily, weekly, monthly, yearly, or intraday bars of a number of
// minutes (bar weight minus that number) or of ticks (bar weight that
// number). The minutes and ticks fields show the chart's own number when it
// is in that mode, else the numbers remembered from the last accepted
// dialog (3 and 25 at start); every accepted dialog remembers each field
// that holds a whole number, whichever period was chosen.
//
// OK refuses while the data server processes its end-of-day data (875) and
// refuses an intraday choice without a number above 0 in its field (61446,
// the focus on that field). A number that does not fit a bar weight counts
// as no number.
#include <cstdint>
#include <functional>

#include "platform/base/scoped_hook.h"
#include "platform/mfcwin/afxwin.h"

class CChartSettings : public CDialog {
 public:
  static constexpr UINT kTemplate = 5157;
  static constexpr int kDaily = 5010, kWeekly = 5011, kMonthly = 5012, kYearly = 5013;
  static constexpr int kMinutesPerBar = 5014, kTicksPerBar = 5015;
  static constexpr int kMinutesEdit = 5016, kTicksEdit = 5017;
  static constexpr UINT kIdsEndOfDay = 875;
  static constexpr UINT kIdsInvalid = 61446;

  CChartSettings(CWnd* parent, char period, int32_t barWeight);

  // Members, in the dialog's order.
  CEdit m_ticksEdit;
  CEdit m_minutesEdit;
  int32_t m_barWeight = 0;
  int32_t m_period = 'D';

  BOOL OnInitDialog() override;

  // The numbers the fields offer outside their own mode.
  static int32_t defaultMinutesPerBar();
  static int32_t defaultTicksPerBar();
  static void resetDefaults();  // 3 and 25, as at start

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnMinutesPerBar();
  afx_msg void OnTicksPerBar();
  afx_msg void OnFixedPeriod();
  DECLARE_MESSAGE_MAP()

 private:
  void enableBarWeightEdits(bool minutes, bool ticks);
  void fillMinutesEdit();
  void fillTicksEdit();
};

namespace studies {

// Whether the data server is processing its end-of-day data; the program
// installs its own answer (null: the server's).
using EndOfDayCheck = std::function<bool()>;
EndOfDayCheck setEndOfDayCheck(EndOfDayCheck check);
using ScopedEndOfDayCheck = platform::ScopedHook<&setEndOfDayCheck, EndOfDayCheck>;
// The installed answer, else the server's.
bool serverProcessingEndOfDay();

// The dialog over parent on the period and bar weight; true for OK (both
// then hold the choice).
bool askViewPeriod(CWnd* parent, char& period, int32_t& barWeight);

}  // namespace studies
