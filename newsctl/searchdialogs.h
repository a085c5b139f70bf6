#pragma once
// The news control module's dialogs.
//
// CSetDLLDlg: the name of the data-server client library, kept in the
// registry value "RealTime DLL" of section "RealTime". The run time loads
// the client from the program directory only, so the dialog accepts a file
// name, or a path whose folder is the program directory (stored as the file
// name); a path that leads elsewhere is refused with a message and the
// dialog stays open.
#include <functional>

#include "platform/mfcwin/afxwin.h"
#include "shell/windows/calendar_ctl.h"

namespace newsctl {

// What the search dialogs ask of the data server: properties 10 (date
// ranges) and 12 (news sources), and a source's name. The run time's by
// default; tests give their own.
struct SearchServer {
  std::function<int32_t(int32_t id)> property;
  std::function<CString(int id)> sourceName;
};
SearchServer& searchServer();
void resetSearchServer();

constexpr int kPropDateRanges = 10;
constexpr int kPropNewsSources = 12;

// The period of a topic (end 0: begin is a number of days back) from a
// date range: local midnight of the first day, 23:59:00 of the last.
void RangePeriod(const CTime& from, const CTime& to, int32_t& begin, int32_t& end);

// The period and source block the three search dialogs share: how far
// back (days, or a range through two date edits with drop-down calendars)
// and which source. What it offers follows the server's properties 10 and
// 12, read when the dialog opens.
class SearchBlock {
 public:
  // A topic's period as the dialog shows it: end 0 is days mode with begin
  // days; otherwise range mode.
  static void FromPeriod(int32_t begin, int32_t end, int& choice, int& days);
  // After the framework's initialisation: the date edits (the topic's range,
  // or today), the properties, the source combo, the rows' places.
  void Init(CDialog* dlg, int32_t begin, int32_t end, BYTE source);
  // The dates group and the source row shown or gone; the source row takes
  // the group's place when it goes, the buttons follow and the dialog ends
  // below them (at the group's place with neither). In the group, the days
  // row or the date rows, as the period radio says.
  void Layout(CDialog* dlg, bool dates, bool sources) const;
  // On OK: the topic's period from the choice (a range from local midnight
  // to 23:59:00), and the chosen source (0 without sources).
  void TakePeriod(int choice, int days, int32_t& begin, int32_t& end) const;
  BYTE TakeSource(CDialog* dlg) const;
  // The drop-down buttons beside the date edits: drawn as the date edit
  // draws them, and a press opens the calendar under its edit. True when
  // the message was theirs.
  bool HandleMessage(CDialog* dlg, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  BOOL dateRanges = FALSE;
  BOOL sources = FALSE;

 private:
  CDateEdit m_from;
  CDateEdit m_to;
  CPopupCalendar m_calendar;
  // Where the rows stood in the template.
  RECT m_group{};
  RECT m_source{};
  RECT m_sourceLabel{};
  RECT m_ok{};
  RECT m_cancel{};
  RECT m_client{};
  SIZE m_window{};
};

// The block's fields: the dates, the radio, days (1 to 365) and the
// maximum history (1 to 1000).
void ExchangePeriod(CDataExchange* dx, CString& toDate, CString& fromDate, int& choice, int& days, int& maxHistory);

// Dialog 141: a keyword search. The caller sets the members, runs it and
// reads them on OK. The name follows the keyword until the user types one.
// The source list offers "[Any news source]" and the sources that have a
// name (with property 12); without property 10 the search is today's only
// (begin 1, end 0).
class CKeywordSearchDlg : public CDialog {
 public:
  explicit CKeywordSearchDlg(CWnd* parent = nullptr);

  CString m_strSearchText;
  BOOL m_bCaseSensitive = FALSE;
  CString m_strToDate;
  CString m_strFromDate;
  int m_nPeriodChoice = 0;
  int m_nDays = 10;
  int m_nMaxHistory = 100;
  int m_nHeadlineChoice = 1;
  CString m_strName;
  BOOL m_bWholeWordsOnly = TRUE;
  CString m_strHint;
  int32_t m_nBegin = 10;
  int32_t m_nEnd = 0;
  BYTE m_nNewsSource = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void EnterLatestHeadlines();
  void SearchTextChanged();

  SearchBlock m_block;
  CString m_lastText;
  CString m_lastName;
  bool m_updating = false;
};

constexpr UINT kDlgSetDll = 138;
constexpr int kCtlDllPath = 1011;
constexpr UINT kIdsDllOutsideProgram = 114;

// Saving: a text with a blank shows the module's text 107 with an
// exclamation icon and fails the exchange, the focus on the field.
// Loading, or no blank: nothing.
void DDV_OneWord(CDataExchange* dx, const CString& text);

// The name to store for what the user typed: the file name when it is one
// or lies in the program directory; false for a path that leads elsewhere.
bool ClientLibraryName(const CString& typed, CString& stored);

class CSetDLLDlg : public CDialog {
 public:
  explicit CSetDLLDlg(CWnd* parent = nullptr);
  CString m_strPath;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
};

// Dialog 137: news for one symbol, or today's latest headlines (symbol
// "*"). The block below the symbol follows the choice and the server's
// properties: without date ranges and for the latest headlines the dates
// go; without sources the source row goes. The short form (m_bFullForm 0,
// the list dialog's Edit) shows the symbol alone.
class CSymbolSearchDlg : public CDialog {
 public:
  explicit CSymbolSearchDlg(CWnd* parent = nullptr);

  CString m_strToDate;
  CString m_strFromDate;
  int m_nPeriodChoice = 0;
  int m_nDays = 10;
  int m_nMaxHistory = 100;
  int m_nHeadlineChoice = 1;
  CString m_strSymbol;
  int32_t m_nBegin = 10;
  int32_t m_nEnd = 0;
  BYTE m_nNewsSource = 0;
  BOOL m_bFullForm = TRUE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void LayoutAndControls();

  SearchBlock m_block;
};

// Dialog 203: a list of symbols, typed or imported from a ".txt" file (one
// symbol a line, any case, blank lines skipped), kept as one text with
// single blanks. Edit runs the symbol dialog's short form on one entry.
// The dates always show; a range needs the server's property 10.
class CSymbolListDlg : public CDialog {
 public:
  explicit CSymbolListDlg(CWnd* parent = nullptr);

  CString m_strListName;
  CString m_strSymbol;
  CString m_strSymbols;
  CString m_strToDate;
  CString m_strFromDate;
  int m_nPeriodChoice = 0;
  int m_nDays = 10;
  int m_nMaxHistory = 100;
  int32_t m_nBegin = 10;
  int32_t m_nEnd = 0;
  BYTE m_nNewsSource = 0;

  // Adds the lines of a text file (trimmed, upper-cased, blank ones
  // skipped, none twice ignoring case); false when it does not open.
  bool ImportFile(const char* path);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void AddSymbol(const CString& symbol);
  void UpdateButtons();
  void Import();
  void EditSelected();

  SearchBlock m_block;
};

}  // namespace newsctl
