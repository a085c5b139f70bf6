/*
 * Runs the modal dialogs that collect a news search by keyword, by symbol or by symbol list, and
 * one that stores the name of the client library in the registry. The three search dialogs share a
 * SearchBlock, which shows, lays out and reads back the period and the news source. Each turns its
 * begin and end members into a radio choice before the base OnInitDialog loads the controls, then
 * calls Init and lays the block out. OnOK validates through UpdateData, writes the results back to
 * the members and ends the dialog. What the server offers is asked through one shared
 * SearchServer, whose hooks take precedence over RTServer.
 */
#include "newsctl/searchdialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "newsctl/searchtopic.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/wincore/commdlg.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"

namespace newsctl {

namespace {

// SearchBlock and ExchangePeriod use these ids in all three search dialogs, so their templates
// have to agree on them. The days and range buttons are neighbours (220 and 221), which
// CheckRadioButton relies on, as it clears every id between its two bounds.
enum : int {
  kCtlSearchText = 5126,
  kCtlCase = 218,
  kCtlDays = 230,
  kCtlMaxHistory = 231,
  kCtlFromDate = 222,
  kCtlFromButton = 223,
  kCtlToDate = 224,
  kCtlToButton = 225,
  kCtlDaysMode = 220,
  kCtlRangeMode = 221,
  kCtlDatesGroup = 232,
  kCtlDatesStatic = 239,
  kCtlLatest = 241,
  kCtlSearchFor = 1007,
  kCtlName = 249,
  kCtlWholeWords = 250,
  kCtlHint = 251,
  kCtlSource = 235,
  kCtlSourceLabel = 236,
  kCtlDaysLabel = 237,
  kCtlFromLabel = 226,
  kCtlToLabel = 227,
};
constexpr UINT kDlgKeywordSearch = 141;
constexpr UINT kIdsNeedKeyword = 112;
constexpr UINT kIdsLatestHeadlines = 102;
constexpr const char* kLatestHeadlines = "Latest Headlines";

void showItem(CWnd* dlg, int id, bool show) {
  if (HWND h = ::GetDlgItem(dlg->m_hWnd, id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
void enableItem(CWnd* dlg, int id, bool on) {
  if (HWND h = ::GetDlgItem(dlg->m_hWnd, id)) ::EnableWindow(h, on);
}
// Gives the control's rectangle in the dialog's client coordinates, the system SetWindowPos
// expects for a child window. A control the template lacks yields an all-zero rectangle.
RECT itemRect(CWnd* dlg, int id) {
  RECT r{0, 0, 0, 0};
  if (HWND h = ::GetDlgItem(dlg->m_hWnd, id)) {
    ::GetWindowRect(h, &r);
    ::ScreenToClient(dlg->m_hWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(dlg->m_hWnd, reinterpret_cast<POINT*>(&r.right));
  }
  return r;
}
// Moves by an offset from a remembered rectangle, not from the current position, so repeated calls
// with the same dy do not add up.
void moveItemTo(CWnd* dlg, int id, const RECT& r, int dy) {
  if (HWND h = ::GetDlgItem(dlg->m_hWnd, id)) ::SetWindowPos(h, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

CString moduleString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// A search dialog's own message, under the dialog's title.
int say(CWnd* dlg, UINT textId, UINT style, const char* title) {
  return dlg->MessageBox(moduleString(textId), title, style);
}
constexpr const char* kKeywordTitle = "Keyword News Search";
constexpr const char* kSymbolTitle = "Symbol News Search";
constexpr const char* kListTitle = "Symbol List News Search";

}  // namespace

// Handed out by reference so that a caller can set the hooks; every later property or source name
// query sees the change.
SearchServer& searchServer() {
  static SearchServer server;
  return server;
}

// Assigning a fresh object drops whatever hooks were set before.
void resetSearchServer() { searchServer() = SearchServer{}; }

// A set hook replaces the server call completely; RTServer is asked when there is none.
static int32_t serverProperty(int32_t id) {
  const SearchServer& s = searchServer();
  return s.property ? s.property(id) : RTServer::GetProperty(id, 0);
}

static CString serverSourceName(int id) {
  const SearchServer& s = searchServer();
  if (s.sourceName) return s.sourceName(id);
  char buffer[255] = {};
  RTServer::GetNewsSource(id, 0, buffer, sizeof(buffer));
  // Ends the text even if the call filled the whole buffer, so building the CString cannot run
  // past it.
  buffer[sizeof(buffer) - 1] = 0;
  return CString(buffer);
}

// The source choice both search dialogs offer: "[Any news source]" (0),
// then the sources that have a name, with `selected` chosen.
static void fillSourceCombo(HWND combo, BYTE selected) {
  // The source id travels as item data, because the position in the combo differs from the id as
  // soon as one unnamed source is skipped. If only sources 1 and 5 have names, 5 may stand at
  // position 2, yet its item data still reads 5.
  const LRESULT any = ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[Any news source]"));
  ::SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(any), 0);
  for (int id = 1; id <= 252; ++id) {
    // Only the sources that have a name: an empty entry helps nobody.
    const CString name = serverSourceName(id);
    if (name.IsEmpty()) continue;
    const LRESULT at = ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
    // A negative result is an error code and not a position, so it must not be used as an index.
    if (at >= 0) ::SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
  }
  // The selection is made after all entries are in, by comparing item data. If `selected` has no
  // entry, nothing is chosen here, and selectedSource reads an empty selection as 0.
  const int count = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (static_cast<int>(::SendMessage(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == selected)
      ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// The source chosen in the combo; 0 (any) when nothing is chosen.
static BYTE selectedSource(HWND combo) {
  const LRESULT at = ::SendMessage(combo, CB_GETCURSEL, 0, 0);
  return at >= 0 ? static_cast<BYTE>(::SendMessage(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) : 0;
}

// Widens two dates to whole days in local time: the time of day in `from` and `to` is dropped.
// From 3 May 15:20 to 4 May 09:00 becomes 3 May 00:00:00 to 4 May 23:59:00. The -1 lets the
// runtime work out whether daylight saving applies on each date.
void RangePeriod(const CTime& from, const CTime& to, int32_t& begin, int32_t& end) {
  const CTime first(from.GetYear(), from.GetMonth(), from.GetDay(), 0, 0, 0, -1);
  const CTime last(to.GetYear(), to.GetMonth(), to.GetDay(), 23, 59, 0, -1);
  begin = static_cast<int32_t>(first.GetTime());
  end = static_cast<int32_t>(last.GetTime());
}

// ----- The period and source block --------------------------------------------------

void SearchBlock::FromPeriod(int32_t begin, int32_t end, int& choice, int& days) {
  // The pair has two meanings, told apart by `end`. With end 0, begin is a count of days: (5, 0)
  // gives choice 0 and days 5. Otherwise both are times, choice becomes 1 and `days` keeps the
  // value it had. TakePeriod is the reverse.
  if (end == 0) {
    choice = 0;
    days = begin;
  } else {
    choice = 1;
  }
}

// Needs the dialog's controls to exist, so the dialogs call it after CDialog::OnInitDialog. It
// must also come before the first Layout, since the rectangles saved here are the template's
// original positions, from which every later layout is computed.
void SearchBlock::Init(CDialog* dlg, int32_t begin, int32_t end, BYTE source) {
  m_from.SubclassDlgItem(kCtlFromDate, dlg);
  m_to.SubclassDlgItem(kCtlToDate, dlg);
  const CTime now = CTime::GetCurrentTime();
  // In day mode `begin` is a count and not a time, so both date fields start at today instead.
  m_from.SetDate(end != 0 ? CTime(begin) : now);
  m_to.SetDate(end != 0 ? CTime(end) : now);
  dateRanges = serverProperty(kPropDateRanges) != 0;
  sources = serverProperty(kPropNewsSources) != 0;
  if (sources) {
    HWND combo = ::GetDlgItem(dlg->m_hWnd, kCtlSource);
    ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
    fillSourceCombo(combo, source);
  }
  m_group = itemRect(dlg, kCtlDatesGroup);
  m_source = itemRect(dlg, kCtlSource);
  m_sourceLabel = itemRect(dlg, kCtlSourceLabel);
  m_ok = itemRect(dlg, IDOK);
  m_cancel = itemRect(dlg, IDCANCEL);
  ::GetClientRect(dlg->m_hWnd, &m_client);
  // The outer size is kept, frame and caption included, because Layout resizes the dialog with
  // SetWindowPos, which takes outer sizes.
  RECT window{};
  ::GetWindowRect(dlg->m_hWnd, &window);
  m_window = SIZE{window.right - window.left, window.bottom - window.top};
}

// Can be called any number of times: it works from the rectangles Init saved and from the state of
// the range button, and keeps nothing itself. The radio buttons must therefore be set before the
// call.
void SearchBlock::Layout(CDialog* dlg, bool dates, bool withSources) const {
  for (int id : {kCtlDatesGroup, kCtlDaysMode, kCtlRangeMode, kCtlDatesStatic}) showItem(dlg, id, dates);
  const bool days = ::IsDlgButtonChecked(dlg->m_hWnd, kCtlRangeMode) == 0;
  // Day count and date fields take turns: with `dates` set, exactly one of the two sets is
  // visible; without it, neither is.
  for (int id : {kCtlDays, kCtlDaysLabel}) showItem(dlg, id, dates && days);
  for (int id : {kCtlFromDate, kCtlFromButton, kCtlFromLabel, kCtlToDate, kCtlToButton, kCtlToLabel})
    showItem(dlg, id, dates && !days);
  showItem(dlg, kCtlSource, withSources);
  showItem(dlg, kCtlSourceLabel, withSources);
  enableItem(dlg, kCtlSource, withSources);
  // The source row stands where it was, or in the group's place.
  const int rowTop = std::min(m_source.top, m_sourceLabel.top);
  const int rowBottom = std::max(m_source.bottom, m_sourceLabel.bottom);
  // When the dates are hidden the source row moves up to the top of the group. With the group at
  // 50 and the row at 120, the shift is 50 - 120 = -70.
  const int shift = dates ? 0 : m_group.top - rowTop;
  moveItemTo(dlg, kCtlSource, m_source, shift);
  moveItemTo(dlg, kCtlSourceLabel, m_sourceLabel, shift);
  // The buttons keep their distance below the last row shown.
  const int gap = m_ok.top - rowBottom;
  // Three cases: below the source row, below the dates group, or in the group's place when neither
  // is shown. Continuing the example with the row's bottom at 134 and OK at 142, the gap is 8,
  // okTop is 134 - 70 + 8 = 72 and dy is -70. The buttons move up by 70 and the window gets 70
  // shorter.
  const int okTop = withSources ? rowBottom + shift + gap : dates ? m_group.bottom + gap : m_group.top;
  const int dy = okTop - m_ok.top;
  moveItemTo(dlg, IDOK, m_ok, dy);
  moveItemTo(dlg, IDCANCEL, m_cancel, dy);
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, m_window.cx, m_window.cy + dy, SWP_NOMOVE | SWP_NOZORDER);
}

// Yields the form FromPeriod reads: 7 days become (7, 0), while a range becomes two times taken
// from the date controls.
void SearchBlock::TakePeriod(int choice, int days, int32_t& begin, int32_t& end) const {
  if (choice == 0) {
    begin = days;
    end = 0;
  } else {
    RangePeriod(m_from.GetDate(), m_to.GetDate(), begin, end);
  }
}

// Without source support the combo was never filled, so the answer is 0, any source.
BYTE SearchBlock::TakeSource(CDialog* dlg) const {
  return sources ? selectedSource(::GetDlgItem(dlg->m_hWnd, kCtlSource)) : 0;
}

// The dialogs offer each message here before CDialog::OnWndMsg. True means it is finished and
// `result` is set; false leaves it to the base class.
bool SearchBlock::HandleMessage(CDialog* dlg, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // For WM_DRAWITEM wParam is the control id itself, while for WM_COMMAND below the id is just its
  // low word.
  if (message == WM_DRAWITEM && (wParam == kCtlFromButton || wParam == kCtlToButton) && lParam) {
    CDateEdit::DrawDropButton(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return true;
  }
  const int id = LOWORD(wParam);
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && (id == kCtlFromButton || id == kCtlToButton)) {
    // The calendar gets the button that was clicked and the date field belonging to it.
    m_calendar.Show(dlg->GetDlgItem(id), dlg->GetDlgItem(id == kCtlFromButton ? kCtlFromDate : kCtlToDate));
    if (result) *result = 0;
    return true;
  }
  return false;
}

void ExchangePeriod(CDataExchange* dx, CString& toDate, CString& fromDate, int& choice, int& days, int& maxHistory) {
  DDX_Text(dx, kCtlToDate, toDate);
  DDX_Text(dx, kCtlFromDate, fromDate);
  // DDX_Radio numbers the buttons of the group from 0, starting at the control named here, which
  // gives the 0 for days and 1 for range used by FromPeriod and TakePeriod.
  DDX_Radio(dx, kCtlDaysMode, choice);
  DDX_Text(dx, kCtlDays, days);
  // A range check belongs directly after the exchange of its own field: on failure MFC puts the
  // focus back on the control exchanged last.
  DDV_MinMaxInt(dx, days, 1, 365);
  DDX_Text(dx, kCtlMaxHistory, maxHistory);
  DDV_MinMaxInt(dx, maxHistory, 1, 1000);
}

// ----- The keyword search ----------------------------------------------------------

CKeywordSearchDlg::CKeywordSearchDlg(CWnd* parent) : CDialog(kDlgKeywordSearch, parent) {}

void CKeywordSearchDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kCtlSearchText, m_strSearchText);
  DDX_Check(dx, kCtlCase, m_bCaseSensitive);
  ExchangePeriod(dx, m_strToDate, m_strFromDate, m_nPeriodChoice, m_nDays, m_nMaxHistory);
  DDX_Radio(dx, kCtlLatest, m_nHeadlineChoice);
  DDX_Text(dx, kCtlName, m_strName);
  DDX_Check(dx, kCtlWholeWords, m_bWholeWordsOnly);
  DDX_Text(dx, kCtlHint, m_strHint);
}

BOOL CKeywordSearchDlg::OnInitDialog() {
  // Must precede CDialog::OnInitDialog, which loads the controls from the members; a later change
  // would not reach the radio buttons or the day field. The same holds for the hint.
  SearchBlock::FromPeriod(m_nBegin, m_nEnd, m_nPeriodChoice, m_nDays);
  m_strHint = moduleString(g_appDataServiceRights.GetEntitlementLimit(static_cast<ServiceLimit>(14)) ? 7 : 6);
  // Filling the edits sends EN_CHANGE at once. The flag keeps OnCommand from taking that for
  // typing and rewriting the name.
  m_updating = true;
  CDialog::OnInitDialog();
  m_block.Init(this, m_nBegin, m_nEnd, m_nNewsSource);
  m_block.Layout(this, m_block.dateRanges != FALSE, m_block.sources != FALSE);
  if (m_strSearchText == "*") {
    EnterLatestHeadlines();
    m_nHeadlineChoice = 0;
  }
  // The two ids are far apart: a range of ids would reach the check boxes.
  CheckDlgButton(kCtlLatest, m_nHeadlineChoice == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kCtlSearchFor, m_nHeadlineChoice == 0 ? BST_UNCHECKED : BST_CHECKED);
  // The starting point for SearchTextChanged, which compares these two to tell whether the name
  // still follows the text.
  m_lastText = m_strSearchText;
  m_lastName = m_strName;
  m_updating = false;
  if (m_nHeadlineChoice == 1) {
    GotoDlgCtrl(GetDlgItem(kCtlSearchText));
    // FALSE tells Windows that the focus has been set here; TRUE would let it move to the first
    // tab stop.
    return FALSE;
  }
  return TRUE;
}

// Puts the dialog into its "*" state: text and name are filled in and the fields that refine a
// keyword are disabled. OnOK recognises nothing special here; the "*" simply travels as the search
// text.
void CKeywordSearchDlg::EnterLatestHeadlines() {
  m_updating = true;
  SetDlgItemText(kCtlSearchText, "*");
  SetDlgItemText(kCtlName, moduleString(kIdsLatestHeadlines));
  m_updating = false;
  m_lastText = "*";
  m_lastName = moduleString(kIdsLatestHeadlines);
  for (int id : {kCtlSearchText, kCtlCase, kCtlWholeWords}) enableItem(this, id, false);
}

// Keeps the name in step with the text until the user types a name of their own. With text and
// name both "oil", typing an "s" finds the last name equal to the last text, so the name becomes
// "oils". With the name "Energy" the two differ and the name stays. An empty name or the fixed
// headline title is replaced too, and the text "*" always brings that title.
void CKeywordSearchDlg::SearchTextChanged() {
  CString text, name;
  GetDlgItemText(kCtlSearchText, text);
  GetDlgItemText(kCtlName, name);
  CString next = name;
  if (text == "*")
    next = kLatestHeadlines;
  else if (name.IsEmpty() || m_lastName == m_lastText || m_lastName == kLatestHeadlines)
    next = text;
  m_lastText = text;
  m_lastName = next;
  if (next != name) {
    // Without the flag, setting the name would come back through OnCommand as if the user had
    // typed it.
    m_updating = true;
    SetDlgItemText(kCtlName, next);
    m_updating = false;
  }
}

BOOL CKeywordSearchDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return m_block.HandleMessage(this, message, wParam, lParam, result) ||
         CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL CKeywordSearchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == EN_CHANGE && !m_updating) {
    if (id == kCtlSearchText) {
      SearchTextChanged();
      return TRUE;
    }
    if (id == kCtlName) {
      // Remembers a name typed by the user; once it differs from the last text, SearchTextChanged
      // leaves it alone.
      GetDlgItemText(kCtlName, m_lastName);
      return TRUE;
    }
  }
  if (code == BN_CLICKED) {
    if (id == kCtlLatest) {
      EnterLatestHeadlines();
      return TRUE;
    }
    if (id == kCtlSearchFor) {
      // The edit has to be enabled before it can take the focus.
      for (int item : {kCtlSearchText, kCtlCase, kCtlWholeWords}) enableItem(this, item, true);
      GotoDlgCtrl(GetDlgItem(kCtlSearchText));
      return TRUE;
    }
    if ((id == kCtlDaysMode || id == kCtlRangeMode) && m_block.dateRanges) {
      // The newly clicked button decides whether the day count or the two dates are shown, so the
      // block is laid out again.
      m_block.Layout(this, true, m_block.sources != FALSE);
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CKeywordSearchDlg::OnOK() {
  // When validation fails the exchange has already told the user, so the dialog just stays open.
  if (!UpdateData(TRUE)) return;
  if (m_strSearchText.IsEmpty()) {
    say(this, kIdsNeedKeyword, MB_ICONEXCLAMATION, kKeywordTitle);
    return;
  }
  if (!m_block.dateRanges) {
    // Without date ranges the period controls are hidden, and the search gets a fixed period of
    // one day in the (days, 0) form.
    m_nBegin = 1;
    m_nEnd = 0;
  } else {
    m_block.TakePeriod(m_nPeriodChoice, m_nDays, m_nBegin, m_nEnd);
  }
  m_nNewsSource = m_block.TakeSource(this);
  EndDialog(IDOK);
}

// Refuses text with a blank in it, when saving only. Fail throws a CUserException: UpdateData
// catches it during an exchange, but a direct caller has to catch it itself.
void DDV_OneWord(CDataExchange* dx, const CString& text) {
  if (!dx->m_bSaveAndValidate || text.Find(' ') < 0) return;
  CString prompt;
  prompt.LoadString(107);
  AfxMessageBox(prompt, MB_ICONEXCLAMATION);
  dx->Fail();
}

// Accepts a bare file name, or a path whose folder is the program directory, and stores just the
// trimmed file name. With the program in C:/App/, "C:\App\rt.dll" is stored as "rt.dll", while
// "C:\Other\rt.dll" and "sub\rt.dll" return false and leave `stored` untouched. The folder
// comparison is exact, including upper and lower case.
bool ClientLibraryName(const CString& typed, CString& stored) {
  CString text = typed;
  text.Trim();
  const std::string value(text.GetString());
  if (value.find('/') == std::string::npos && value.find('\\') == std::string::npos) {
    stored = text;
    return true;
  }
  // A path: only the program directory itself.
  std::string normal = value;
  for (char& c : normal)
    if (c == '\\') c = '/';
  const std::string file = platform::path::fileName(normal);
  const std::string folder = normal.substr(0, normal.size() - file.size());
  // The folder cut from the typed path ends in a slash, so the program directory needs one too
  // before they can be compared.
  std::string program = platform::dirs::programDirectory();
  if (!program.empty() && program.back() != '/') program += '/';
  if (file.empty() || file == "." || file == ".." || folder != program) return false;
  stored = file.c_str();
  return true;
}

CSetDLLDlg::CSetDLLDlg(CWnd* parent) : CDialog(kDlgSetDll, parent) {
  CRegistry(kCompanyKey, HKEY_CURRENT_USER).GetString(kRealTimeSection, kRealTimeDllValue, "", m_strPath);
}

void CSetDLLDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kCtlDllPath, m_strPath);
  if (!dx->m_bSaveAndValidate) return;
  CString stored;
  if (!ClientLibraryName(m_strPath, stored)) {
    // Names the edit that Fail returns the focus to. Fail throws, so the assignment at the end is
    // reached only by an accepted name.
    dx->PrepareEditCtrl(kCtlDllPath);
    CString prompt;
    prompt.LoadString(kIdsDllOutsideProgram);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    dx->Fail();
  }
  m_strPath = stored;
}

void CSetDLLDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Runs after validation, so the value written is the name ClientLibraryName produced and not the
  // text as typed.
  CRegistry(kCompanyKey, HKEY_CURRENT_USER).SetString(kRealTimeSection, kRealTimeDllValue, m_strPath);
  EndDialog(IDOK);
}

// ----- One symbol -----------------------------------------------------------------------

namespace {
constexpr int kCtlSymbolOnly = 242;
constexpr int kCtlSymbol = 5018;
constexpr int kCtlMaxHistoryLabel = 238;
constexpr UINT kDlgSymbolSearch = 137;
constexpr UINT kIdsNeedSymbol = 113;
}  // namespace

CSymbolSearchDlg::CSymbolSearchDlg(CWnd* parent) : CDialog(kDlgSymbolSearch, parent) {}

void CSymbolSearchDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  ExchangePeriod(dx, m_strToDate, m_strFromDate, m_nPeriodChoice, m_nDays, m_nMaxHistory);
  DDX_Radio(dx, kCtlLatest, m_nHeadlineChoice);
  DDX_Text(dx, kCtlSymbol, m_strSymbol);
  DDV_OneWord(dx, m_strSymbol);
}

BOOL CSymbolSearchDlg::OnInitDialog() {
  SearchBlock::FromPeriod(m_nBegin, m_nEnd, m_nPeriodChoice, m_nDays);
  // Set before the base class loads the controls, so that a "*" symbol comes up with the latest
  // headlines button checked.
  if (m_strSymbol == "*") m_nHeadlineChoice = 0;
  CDialog::OnInitDialog();
  m_block.Init(this, m_nBegin, m_nEnd, m_nNewsSource);
  // Without date ranges the period is a number of days.
  if (!m_block.dateRanges) {
    m_nPeriodChoice = 0;
    CheckRadioButton(kCtlDaysMode, kCtlRangeMode, kCtlDaysMode);
    enableItem(this, kCtlRangeMode, false);
  }
  if (m_nHeadlineChoice == 0) {
    m_strSymbol = "*";
    SetDlgItemText(kCtlSymbol, "*");
    enableItem(this, kCtlSymbol, false);
  }
  LayoutAndControls();
  // Centred after the layout, because the layout may change the window's height.
  CenterWindow();
  if (m_nHeadlineChoice == 1) {
    GotoDlgCtrl(GetDlgItem(kCtlSymbol));
    return FALSE;
  }
  return TRUE;
}

// Reads the latest headlines button from the window, so it must run after that button has changed.
// The short form, which CSymbolListDlg uses to edit one entry, hides all but the symbol and the
// buttons of this set. In the full form the dates disappear only when latest headlines is chosen
// and the server has no date ranges.
void CSymbolSearchDlg::LayoutAndControls() {
  const bool latest = IsDlgButtonChecked(kCtlLatest) != 0;
  const bool full = m_bFullForm != FALSE;
  for (int id : {static_cast<int>(kCtlLatest), static_cast<int>(kCtlMaxHistory), kCtlMaxHistoryLabel}) showItem(this, id, full);
  m_block.Layout(this, full && (!latest || m_block.dateRanges), full && m_block.sources);
}

BOOL CSymbolSearchDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return m_block.HandleMessage(this, message, wParam, lParam, result) ||
         CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL CSymbolSearchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    if (id == kCtlLatest) {
      SetDlgItemText(kCtlSymbol, "*");
      enableItem(this, kCtlSymbol, false);
      LayoutAndControls();
      return TRUE;
    }
    if (id == kCtlSymbolOnly) {
      enableItem(this, kCtlSymbol, true);
      // Clears the "*" left by the latest headlines choice, so that OnOK asks for a symbol if none
      // is typed.
      SetDlgItemText(kCtlSymbol, "");
      GotoDlgCtrl(GetDlgItem(kCtlSymbol));
      LayoutAndControls();
      return TRUE;
    }
    if (id == kCtlDaysMode || id == kCtlRangeMode) {
      LayoutAndControls();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CSymbolSearchDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_strSymbol.IsEmpty()) {
    say(this, kIdsNeedSymbol, MB_ICONEXCLAMATION, kSymbolTitle);
    return;
  }
  m_block.TakePeriod(m_nPeriodChoice, m_nDays, m_nBegin, m_nEnd);
  // The short form shows no source combo, so its source is 0, any.
  m_nNewsSource = m_bFullForm ? m_block.TakeSource(this) : 0;
  EndDialog(IDOK);
}

// ----- The symbol list ------------------------------------------------------------------

namespace {
enum : int {
  kCtlListName = 214,
  kCtlListSymbol = 234,
  kCtlList = 5125,
  kCtlAdd = 1000,
  kCtlEdit = 208,
  kCtlRemove = 210,
  kCtlImport = 212,
};
constexpr UINT kDlgSymbolList = 203;
constexpr UINT kIdsReplaceList = 109;
constexpr UINT kIdsNeedSymbols = 110;
constexpr UINT kIdsNeedListName = 111;
}  // namespace

CSymbolListDlg::CSymbolListDlg(CWnd* parent) : CDialog(kDlgSymbolList, parent) {}

void CSymbolListDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kCtlListName, m_strListName);
  ExchangePeriod(dx, m_strToDate, m_strFromDate, m_nPeriodChoice, m_nDays, m_nMaxHistory);
}

BOOL CSymbolListDlg::OnInitDialog() {
  SearchBlock::FromPeriod(m_nBegin, m_nEnd, m_nPeriodChoice, m_nDays);
  CDialog::OnInitDialog();
  m_block.Init(this, m_nBegin, m_nEnd, m_nNewsSource);
  // Without date ranges the period is a number of days.
  if (!m_block.dateRanges) {
    m_nPeriodChoice = 0;
    CheckRadioButton(kCtlDaysMode, kCtlRangeMode, kCtlDaysMode);
    enableItem(this, kCtlRangeMode, false);
  }
  m_block.Layout(this, true, m_block.sources != FALSE);
  // Splits the blank-separated symbols: "ABC XYZ" gives "ABC" up to the blank, then "XYZ" up to
  // the end. Doubled blanks produce empty parts, which are skipped. Duplicates are dropped by
  // AddSymbol.
  const char* p = m_strSymbols.GetString();
  while (*p) {
    const char* blank = std::strchr(p, ' ');
    const CString part(p, blank ? static_cast<int>(blank - p) : static_cast<int>(std::strlen(p)));
    if (!part.IsEmpty()) AddSymbol(part);
    if (!blank) break;
    p = blank + 1;
  }
  UpdateButtons();
  return TRUE;
}

// The single way into the list box, which keeps it free of empty entries and duplicates. If "abc"
// is listed, adding "ABC" changes nothing and the first spelling stays.
void CSymbolListDlg::AddSymbol(const CString& symbol) {
  HWND list = ::GetDlgItem(m_hWnd, kCtlList);
  if (symbol.IsEmpty() || !list) return;
  // LB_FINDSTRINGEXACT ignores case.
  if (::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(symbol.GetString())) !=
      LB_ERR)
    return;
  ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(symbol.GetString()));
}

// Has to be called after every change to the list or its selection: editing needs exactly one
// selected entry, removing at least one.
void CSymbolListDlg::UpdateButtons() {
  HWND list = ::GetDlgItem(m_hWnd, kCtlList);
  const int selected = list ? static_cast<int>(::SendMessage(list, LB_GETSELCOUNT, 0, 0)) : 0;
  enableItem(this, kCtlEdit, selected == 1);
  enableItem(this, kCtlRemove, selected >= 1);
}

// Reads one symbol per line, trimmed and in upper case. False means the file could not be opened;
// cancelling the question still returns true, with the list unchanged.
bool CSymbolListDlg::ImportFile(const char* path) {
  CStdioFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::typeText)) return false;
  HWND list = ::GetDlgItem(m_hWnd, kCtlList);
  if (list && ::SendMessage(list, LB_GETCOUNT, 0, 0) > 0) {
    const int answer = say(this, kIdsReplaceList, MB_YESNOCANCEL | MB_ICONQUESTION, kListTitle);
    if (answer == IDCANCEL) return true;
    // Yes empties the list first; No falls through and adds the file's symbols to those already
    // there.
    if (answer == IDYES) ::SendMessage(list, LB_RESETCONTENT, 0, 0);
  }
  // Painting is held back while symbols are added, so it must be switched on again on every way
  // out, which is why the read error is caught below.
  SetRedraw(FALSE);
  try {
    CString line;
    while (file.ReadString(line)) {
      line.Trim();
      line.MakeUpper();
      if (!line.IsEmpty()) AddSymbol(line);
    }
  } catch (const CException&) {
    // A read error ends the import; what was added stays.
  }
  SetRedraw(TRUE);
  Invalidate();
  UpdateButtons();
  return true;
}

void CSymbolListDlg::EditSelected() {
  HWND list = ::GetDlgItem(m_hWnd, kCtlList);
  const int at = list ? static_cast<int>(::SendMessage(list, LB_GETCARETINDEX, 0, 0)) : -1;
  char buffer[256] = {};
  // The buffer holds 255 characters and the terminator; a longer entry is left unedited, as
  // LB_GETTEXT takes no buffer size.
  if (at < 0 || ::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) >= static_cast<LRESULT>(sizeof(buffer)))
    return;
  ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buffer));
  CSymbolSearchDlg dlg(this);
  dlg.m_bFullForm = FALSE;
  dlg.m_strSymbol = buffer;
  if (dlg.DoModal() != IDOK) return;
  ::SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  // The old entry is gone by now, so a change of case alone, "abc" to "ABC", is not refused as a
  // duplicate. If the new symbol matches another entry, the list ends up one shorter.
  AddSymbol(dlg.m_strSymbol);
  UpdateButtons();
}

void CSymbolListDlg::Import() {
  // The filter list must end in two null characters: the one written here and the one the compiler
  // adds to the literal.
  static const char kFilter[] = "Symbol List (*.txt)\0*.txt\0";
  // Starts empty because the dialog takes its initial file name from this buffer.
  char file[MAX_PATH] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetOpenFileName(&ofn)) return;
  ImportFile(file);
}

BOOL CSymbolListDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return m_block.HandleMessage(this, message, wParam, lParam, result) ||
         CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL CSymbolListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == kCtlList && code == LBN_SELCHANGE) {
    UpdateButtons();
    return TRUE;
  }
  if (code == BN_CLICKED && (id == kCtlDaysMode || id == kCtlRangeMode)) {
    m_block.Layout(this, true, m_block.sources != FALSE);
    return TRUE;
  }
  // Enter in the symbol edit adds the symbol; elsewhere it is OK.
  if (id == kCtlListSymbol && (code == EN_SETFOCUS || code == EN_KILLFOCUS)) {
    // Changes the default button as the focus enters and leaves the symbol edit.
    SetDefID(code == EN_SETFOCUS ? static_cast<UINT>(kCtlAdd) : static_cast<UINT>(IDOK));
    return TRUE;
  }
  if (code == BN_CLICKED) {
    if (id == kCtlAdd) {
      CString symbol;
      GetDlgItemText(kCtlListSymbol, symbol);
      symbol.Trim();
      symbol.MakeUpper();
      // DDV_OneWord is used here outside UpdateData, so the exchange object is built by hand and
      // the exception caught below. The symbol is already trimmed, which means only a blank inside
      // it is refused.
      CDataExchange dx(this, TRUE);
      try {
        dx.PrepareEditCtrl(kCtlListSymbol);
        DDV_OneWord(&dx, symbol);
      } catch (const CUserException&) {
        return TRUE;
      }
      if (symbol.IsEmpty()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
      } else {
        AddSymbol(symbol);
        SetDlgItemText(kCtlListSymbol, "");
      }
      GotoDlgCtrl(GetDlgItem(kCtlListSymbol));
      return TRUE;
    }
    if (id == kCtlRemove) {
      CWaitCursor wait;
      HWND list = ::GetDlgItem(m_hWnd, kCtlList);
      ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
      // Goes from the last entry to the first, since a deletion moves the later entries down by
      // one. With 1 and 2 selected, deleting 1 first would turn 2 into 1 and the loop would miss
      // it.
      for (int i = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
        if (::SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
          ::SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
      ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(list, nullptr, TRUE);
      UpdateButtons();
      return TRUE;
    }
    if (id == kCtlImport) {
      Import();
      return TRUE;
    }
    if (id == kCtlEdit) {
      EditSelected();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CSymbolListDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  HWND list = ::GetDlgItem(m_hWnd, kCtlList);
  const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  if (m_strListName.IsEmpty()) {
    say(this, kIdsNeedListName, MB_ICONINFORMATION, kListTitle);
    return;
  }
  if (count == 0) {
    say(this, kIdsNeedSymbols, MB_ICONINFORMATION, kListTitle);
    return;
  }
  // Emptied only after both checks, so a refused OK leaves the earlier symbols in place.
  m_strSymbols.Empty();
  for (int i = 0; i < count; ++i) {
    char buffer[256] = {};
    // An entry that does not fit the buffer is left out of the result.
    if (::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof(buffer))) continue;
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    // The blank goes between symbols and not at the ends, giving the form that OnInitDialog splits
    // again.
    if (!m_strSymbols.IsEmpty()) m_strSymbols += ' ';
    m_strSymbols += buffer;
  }
  m_block.TakePeriod(m_nPeriodChoice, m_nDays, m_nBegin, m_nEnd);
  m_nNewsSource = m_block.TakeSource(this);
  EndDialog(IDOK);
}

}  // namespace newsctl
