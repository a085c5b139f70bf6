/*
 * Leads the user through a wizard that collects securities and hands them over with a start date
 * and a period. Next on the intro page calls SetPath, which puts the pages for manual entry,
 * search or option chains between intro and finish and notes in source_ which list the records
 * will come from. The pages reach each other's data through the sheet: the chain page takes its
 * root from options1 and its filter from options2. OnWizardFinish then moves the collected records
 * to the sheet's result.
 */
#include "secmaint/selection/secadd.h"

#include <cstdio>
#include <cstring>

#include "calendar/date.h"
#include "platform/mfcwin/afx_misc.h"
#include "rt/rtserver.h"
#include "secmaint/secmaint_common.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/windows/ddx_date.h"

// Bound to a check box on the finish page, so the choice outlives the wizard and shows again the
// next time it runs.
int addSymbolsRetry = 1;

namespace secmaint {

namespace {

// Controls.
constexpr int kIdType = 8010, kIdSearchRadio = 8012, kIdManualRadio = 8011;
constexpr int kIdAdd = 8025, kIdAddAll = 8023, kIdRemove = 8017, kIdProperties = 8015, kIdFind = 5058;
constexpr int kIdSymbolEdit = 8018, kIdTextEdit = 8013, kIdStartList = 8014, kIdFoundList = 5059;
constexpr int kIdAddList = 8021, kIdChainList = 8024;
constexpr int kIdAllDates = 5020, kIdNextDates = 5077, kIdDatesFrom = 5078, kIdCount = 5084, kIdFrom = 5085,
              kIdTo = 5086;
constexpr int kIdAllStrikes = 5079, kIdStrikeSteps = 5081, kIdStrikesFrom = 5080, kIdSteps = 5087,
              kIdStrikeLow = 8020, kIdStrikeHigh = 5083, kIdCalls = 5075, kIdPuts = 5076;
// kIdDays has the same number as kIdStrikeLow. The two sit on different pages, and each page looks
// up ids in its own dialog, so they do not collide.
constexpr int kIdStart = 1102, kIdPeriod = 1103, kIdTicks = 5061, kIdDays = 8020, kIdLinkCd = 8026;

constexpr UINT kIdsFindNeedsText = 8036;

constexpr int kTypeIndex = 1, kTypeFuture = 2, kTypeStockOption = 7, kTypeFutureOption = 8;

void put32(RTSec_OptionFilter& f, int at, uint32_t v) { std::memcpy(f.bytes + at, &v, 4); }
void putFloat(RTSec_OptionFilter& f, int at, float v) { std::memcpy(f.bytes + at, &v, 4); }

// A message of the wizard, captioned with the application's title.
void say(UINT id, UINT icon) { AfxMessageBox(app::idText(id).c_str(), icon); }

bool endOfDay() {
  if (!processingEndOfDay()) return false;
  say(kIdsEndOfDay, MB_ICONSTOP);
  return true;
}

}  // namespace

// Packs day letters into one byte; order, repeats and blanks in the text do not matter, and lower
// case is refused. S, M, F and D set their bits, while T, W and H clear bits that are set at the
// start. "MTWHF" goes through 0x78, 0x58, 0x48 and 0x40 and ends at 0x44, the code of the letter
// 'D'.
uint8_t tradingDayMask(const std::string& text, UINT* error) {
  std::string days;
  for (char c : text)
    if (c != ' ' && c != '\t') days.push_back(c);
  UINT failure = 0;
  if (days.empty())
    failure = kIdsNoTradingDays;
  else if (days.find_first_not_of("SMTWHFD") != std::string::npos)
    failure = kIdsBadTradingDays;
  // The result alone does not show a failure: "TWH" is accepted and also gives 0. Callers that
  // need to know must pass error.
  if (error) *error = failure;
  if (failure) return 0;
  const auto has = [&](char c) { return days.find(c) != std::string::npos; };
  uint8_t mask = 0x38;
  if (has('S')) mask = 0xB8;
  if (has('M')) mask = has('S') ? 0xF8 : 0x78;
  if (has('T')) mask &= uint8_t(~0x20);
  if (has('W')) mask &= uint8_t(~0x10);
  if (has('H')) mask &= uint8_t(~0x08);
  if (has('F')) mask |= 0x04;
  if (has('D')) mask |= 0x02;
  return mask;
}

// Fills a record of 4-byte slots addressed by byte offset: flags at 4, dates at 8 and 12, strikes
// at 16 and 20. Slots of a choice not made stay zero. For a count of 3 dates, all strikes and
// calls only, slot 8 gets 3 and the flags are 2 + 32 = 34.
RTSec_OptionFilter optionFilter(const OptionRange& r) {
  RTSec_OptionFilter f{};
  uint32_t flags = 0;
  put32(f, 0, 24);
  if (r.dateChoice == 1) {
    flags = 2;
    put32(f, 8, uint32_t(r.count));
  } else if (r.dateChoice == 2) {
    flags = 1;
    put32(f, 8, r.from);
    put32(f, 12, r.to);
  }
  if (r.strikeChoice == 1) {
    flags += 8;
    put32(f, 16, uint32_t(r.steps));
  } else if (r.strikeChoice == 2) {
    flags += 8;
    putFloat(f, 16, r.strikeFrom);
    putFloat(f, 20, r.strikeTo);
  }
  // These two flags exclude: 32 is added when puts are not wanted, 16 when calls are not. With
  // both wanted neither is set.
  if (!r.puts) flags += 32;
  if (!r.calls) flags += 16;
  put32(f, 4, flags);
  return f;
}

}  // namespace secmaint

using namespace secmaint;

// ----- pages -------------------------------------------------------------------------------------

int ZEV_SecAdd_Page::securityType() const { return sheet_->intro.type; }

void ZEV_SecAdd_Page::focus(int id) {
  if (CWnd* c = GetDlgItem(id)) c->SetFocus();
}

BOOL ZEV_SecAdd_Intro::OnInitDialog() {
  const BOOL result = ZEV_SecAdd_Page::OnInitDialog();
  if (CWnd* radio = GetDlgItem(kIdSearchRadio)) {
    CString text;
    radio->GetWindowText(text);
    radio->SetWindowText(text + "\n(You must be connected to the Internet for this feature to work.)");
  }
  return result;
}

void ZEV_SecAdd_Intro::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  DDX_Control(dx, kIdType, types);
  DDX_Radio(dx, kIdSearchRadio, entry);
  if (dx->m_bSaveAndValidate)
    type = types.GetSelectedType();
  else
    types.SelectType(type);
}

BOOL ZEV_SecAdd_Intro::OnSetActive() {
  sheet_->SetWizardButtons(PSWIZB_NEXT);
  return ZEV_SecAdd_Page::OnSetActive();
}

BOOL ZEV_SecAdd_Intro::OnKillActive() {
  // The pages in between do not set the buttons themselves, so Back is switched on when leaving
  // the first page.
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return ZEV_SecAdd_Page::OnKillActive();
}

// SetPath rebuilds the pages before 0 is returned, since the sheet then moves to whatever page
// follows this one. -1 keeps the user here when the fields do not validate.
LRESULT ZEV_SecAdd_Intro::OnWizardNext() {
  if (!UpdateData(TRUE)) return -1;
  int path = kPathManual;
  if (entry == 0) {
    const bool dated = type == kTypeFuture || type == kTypeStockOption || type == kTypeFutureOption;
    path = dated ? kPathOptions : kPathSearch;
  }
  sheet_->SetPath(path);
  return 0;
}

BEGIN_MESSAGE_MAP(ZEV_SecAdd_Start, CPropertyPage)
  ON_BN_CLICKED(kIdAdd, OnAdd)
  ON_BN_CLICKED(kIdRemove, OnRemove)
  ON_BN_CLICKED(kIdProperties, OnProperties)
END_MESSAGE_MAP()

void ZEV_SecAdd_Start::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  DDX_Control(dx, kIdStartList, list);
}

void ZEV_SecAdd_Start::OnAdd() {
  CString symbol, description;
  GetDlgItemText(kIdSymbolEdit, symbol);
  GetDlgItemText(kIdTextEdit, description);
  symbol.Trim();
  symbol.MakeUpper();
  if (!symbol.IsEmpty()) list.RequestSymbol(securityType(), symbol, description);
  SetDlgItemText(kIdSymbolEdit, "");
  SetDlgItemText(kIdTextEdit, "");
  focus(kIdSymbolEdit);
}

void ZEV_SecAdd_Start::OnRemove() {
  list.RemoveItems(true, false);
  list.SetFocus();
}

void ZEV_SecAdd_Start::OnProperties() { list.ShowProperties(); }

BEGIN_MESSAGE_MAP(ZEV_SecAdd_SearchPage, CPropertyPage)
  ON_BN_CLICKED(kIdFind, OnFind)
  ON_BN_CLICKED(kIdAdd, OnAdd)
  ON_BN_CLICKED(kIdAddAll, OnAddAll)
  ON_BN_CLICKED(kIdRemove, OnRemove)
  ON_BN_CLICKED(kIdProperties, OnProperties)
  ON_NOTIFY(NM_SETFOCUS, kIdFoundList, OnFoundFocus)
  ON_NOTIFY(NM_SETFOCUS, kIdAddList, OnAddedFocus)
  ON_NOTIFY(NM_SETFOCUS, 5060, OnAddedFocus)
  ON_EN_KILLFOCUS(kIdTextEdit, OnTextLeft)
END_MESSAGE_MAP()

void ZEV_SecAdd_SearchPage::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  DDX_Control(dx, kIdFoundList, found);
  DDX_Control(dx, addId_, added);
  DDX_Text(dx, kIdTextEdit, text);
}

BOOL ZEV_SecAdd_SearchPage::OnSetActive() {
  // The focus flags are reset so that Add and Remove do not act on an earlier visit. The finds are
  // dropped too, while the added list is kept.
  textLeftLast_ = foundFocusedLast_ = false;
  found.RemoveAll();
  return ZEV_SecAdd_Page::OnSetActive();
}

void ZEV_SecAdd_SearchPage::focusAfter() {
  if (found.GetItemCount() > 0)
    found.SetFocus();
  else
    focus(kIdTextEdit);
}

void ZEV_SecAdd_SearchPage::OnFind() {
  if (endOfDay()) return;
  UpdateData(TRUE);
  found.RemoveAll();
  const int type = requestType();
  if (type < 0) return;
  text.Trim();
  // An index may be searched with no text; other types are asked for some where the page needs it.
  if (needsText() && text.IsEmpty() && securityType() != kTypeIndex) {
    say(kIdsFindNeedsText, MB_ICONEXCLAMATION);
    focus(kIdTextEdit);
    return;
  }
  found.Search(type, text);
  focusAfter();
}

void ZEV_SecAdd_SearchPage::OnAdd() {
  UpdateData(TRUE);
  text.Trim();
  const int type = requestType();
  // Clicking Add takes the focus from the edit box before the click arrives, so textLeftLast_
  // tells that the user came from there. The text is then tried as a symbol itself, "abc" as
  // "ABC"; if RequestSymbol answers false, the finds are moved as usual.
  if (textLeftLast_ && !text.IsEmpty() && type >= 0) {
    CString symbol = text;
    symbol.MakeUpper();
    if (added.RequestSymbol(type, symbol, nullptr)) return;
  }
  added.MoveItemsFrom(found, true);
  focusAfter();
}

void ZEV_SecAdd_SearchPage::OnAddAll() { added.MoveItemsFrom(found, false); }

void ZEV_SecAdd_SearchPage::OnRemove() {
  // The button has the focus by now, so the list the user last worked in is known from the flag.
  ZEV_SecurityList_List& from = foundFocusedLast_ ? found : added;
  from.RemoveItems(true, false);
  from.SetFocus();
}

void ZEV_SecAdd_SearchPage::OnProperties() { (foundFocusedLast_ ? found : added).ShowProperties(); }

void ZEV_SecAdd_SearchPage::OnFoundFocus(NMHDR*, LRESULT* result) {
  textLeftLast_ = false;
  foundFocusedLast_ = true;
  *result = 0;
}

void ZEV_SecAdd_SearchPage::OnAddedFocus(NMHDR*, LRESULT* result) {
  foundFocusedLast_ = false;
  *result = 0;
}

void ZEV_SecAdd_SearchPage::OnTextLeft() { textLeftLast_ = true; }

int ZEV_SecAdd_Stock::requestType() const { return securityType(); }
bool ZEV_SecAdd_Stock::needsText() const { return true; }

// The searches here are for roots, whose chain Options3 fetches, so a future and a future option
// share one request. -1 makes OnFind and OnAdd skip the request.
int ZEV_SecAdd_Options1::requestType() const {
  const int type = securityType();
  if (type == kTypeFuture || type == kTypeFutureOption) return 'F';
  if (type == kTypeStockOption) return 'c';
  return -1;
}

BEGIN_MESSAGE_MAP(ZEV_SecAdd_Options2, CPropertyPage)
  ON_BN_CLICKED(kIdAllDates, OnChoice)
  ON_BN_CLICKED(kIdNextDates, OnChoice)
  ON_BN_CLICKED(kIdDatesFrom, OnChoice)
  ON_BN_CLICKED(kIdAllStrikes, OnChoice)
  ON_BN_CLICKED(kIdStrikeSteps, OnChoice)
  ON_BN_CLICKED(kIdStrikesFrom, OnChoice)
END_MESSAGE_MAP()

ZEV_SecAdd_Options2::ZEV_SecAdd_Options2(ZEV_SecAdd* sheet) : ZEV_SecAdd_Page(8004, sheet) {
  // The range starts as today to 365 days on. The edit boxes work on from and to, the filter on
  // range, so both are set here.
  from = COleDateTime::GetCurrentTime();
  to = COleDateTime(from.m_dt + 365.0);
  range.from = DateValue(OleDateToDateSeconds(from.m_dt));
  range.to = DateValue(OleDateToDateSeconds(to.m_dt));
  filter = optionFilter(range);
}

void ZEV_SecAdd_Options2::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  // Loading fills the fields of all choices, saving reads just those of the chosen radio, so a bad
  // value in a disabled box cannot stop the user. Each radio group must be exchanged before its
  // fields because it decides which are read.
  const bool load = !dx->m_bSaveAndValidate;
  DDX_Radio(dx, kIdAllDates, range.dateChoice);
  if (load || range.dateChoice == 1) DDX_Text(dx, kIdCount, range.count);
  if (load || range.dateChoice == 2) {
    DDX_DateText(dx, kIdFrom, from);
    DDX_DateText(dx, kIdTo, to);
    range.from = DateValue(OleDateToDateSeconds(from.m_dt));
    range.to = DateValue(OleDateToDateSeconds(to.m_dt));
  }
  if (securityType() != kTypeFuture) {
    DDX_Radio(dx, kIdAllStrikes, range.strikeChoice);
    if (load || range.strikeChoice == 1) DDX_Text(dx, kIdSteps, range.steps);
    if (load || range.strikeChoice == 2) {
      DDX_Text(dx, kIdStrikeLow, range.strikeFrom);
      DDX_Text(dx, kIdStrikeHigh, range.strikeTo);
    }
    int calls = range.calls, puts = range.puts;
    DDX_Check(dx, kIdCalls, calls);
    DDX_Check(dx, kIdPuts, puts);
    range.calls = calls != 0;
    range.puts = puts != 0;
  }
  if (dx->m_bSaveAndValidate) rebuild();
  enable();
}

BOOL ZEV_SecAdd_Options2::OnSetActive() {
  const BOOL result = ZEV_SecAdd_Page::OnSetActive();
  enable();
  return result;
}

void ZEV_SecAdd_Options2::enable() {
  const bool options = securityType() != kTypeFuture;
  const auto on = [this](int id, bool yes) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(yes ? TRUE : FALSE);
  };
  on(kIdCount, range.dateChoice == 1);
  on(kIdFrom, range.dateChoice == 2);
  on(kIdTo, range.dateChoice == 2);
  for (int id : {kIdAllStrikes, kIdStrikeSteps, kIdStrikesFrom, kIdCalls, kIdPuts}) on(id, options);
  on(kIdSteps, options && range.strikeChoice == 1);
  on(kIdStrikeLow, options && range.strikeChoice == 2);
  on(kIdStrikeHigh, options && range.strikeChoice == 2);
}

void ZEV_SecAdd_Options2::rebuild() { filter = optionFilter(range); }

void ZEV_SecAdd_Options2::OnChoice() {
  // The radios only: a half-typed edit must not stop the choice.
  const auto checked = [this](std::initializer_list<int> ids) {
    int k = 0;
    for (int id : ids) {
      if (IsDlgButtonChecked(id)) return k;
      ++k;
    }
    return 0;
  };
  // checked gives the position in its list, which matches the numbers optionFilter tests:
  // kIdDatesFrom switched on gives 2. None switched on counts as 0, the unrestricted choice.
  range.dateChoice = checked({kIdAllDates, kIdNextDates, kIdDatesFrom});
  if (securityType() != kTypeFuture) range.strikeChoice = checked({kIdAllStrikes, kIdStrikeSteps, kIdStrikesFrom});
  rebuild();
  enable();
}

BEGIN_MESSAGE_MAP(ZEV_SecAdd_Options3, CPropertyPage)
  ON_BN_CLICKED(kIdAdd, OnAdd)
  ON_BN_CLICKED(kIdAddAll, OnAddAll)
  ON_BN_CLICKED(kIdRemove, OnRemove)
  ON_BN_CLICKED(kIdProperties, OnProperties)
  ON_NOTIFY(NM_SETFOCUS, kIdChainList, OnFoundFocus)
  ON_NOTIFY(NM_SETFOCUS, kIdAddList, OnAddedFocus)
END_MESSAGE_MAP()

void ZEV_SecAdd_Options3::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  DDX_Control(dx, kIdChainList, found);
  DDX_Control(dx, kIdAddList, added);
}

BOOL ZEV_SecAdd_Options3::OnSetActive() {
  const BOOL result = ZEV_SecAdd_Page::OnSetActive();
  foundFocusedLast_ = false;
  ZEV_SecurityList_List& roots = sheet_->options1.added;
  // The chain is requested anew on each visit, since root or filter may have changed. It is that
  // of the first root; with no root no request is made.
  if (!roots.empty() && roots.At(0))
    found.SecOptionChain(roots.At(0)->GetSymbol(), RTSecurityType(securityType()), sheet_->options2.filter,
                         SERVICE_NONE);
  return result;
}

void ZEV_SecAdd_Options3::OnAdd() {
  added.MoveItemsFrom(found, true);
  found.SetFocus();
}

void ZEV_SecAdd_Options3::OnAddAll() { added.MoveItemsFrom(found, false); }

void ZEV_SecAdd_Options3::OnRemove() {
  ZEV_SecurityList_List& from = foundFocusedLast_ ? found : added;
  from.RemoveItems(true, false);
  from.SetFocus();
}

void ZEV_SecAdd_Options3::OnProperties() { (foundFocusedLast_ ? found : added).ShowProperties(); }

void ZEV_SecAdd_Options3::OnFoundFocus(NMHDR*, LRESULT* result) {
  foundFocusedLast_ = true;
  *result = 0;
}

void ZEV_SecAdd_Options3::OnAddedFocus(NMHDR*, LRESULT* result) {
  foundFocusedLast_ = false;
  *result = 0;
}

BEGIN_MESSAGE_MAP(ZEV_SecAdd_Finish, CPropertyPage)
  ON_CBN_SELCHANGE(kIdPeriod, OnPeriodChanged)
END_MESSAGE_MAP()

ZEV_SecAdd_Finish::ZEV_SecAdd_Finish(ZEV_SecAdd* sheet) : ZEV_SecAdd_Page(8006, sheet) {
  int month = 0, day = 0, year = 0;
  Date().getDate(month, day, year);
  // A year before 29 February is the 28th.
  if (month == 2 && day == 29) day = 28;
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year - 1);
  startText = text;
}

void ZEV_SecAdd_Finish::DoDataExchange(CDataExchange* dx) {
  ZEV_SecAdd_Page::DoDataExchange(dx);
  DDX_Control(dx, kIdPeriod, periods);
  DDX_Text(dx, kIdStart, startText);
  DDX_Check(dx, kIdTicks, collectTicks);
  DDX_Text(dx, kIdDays, tradingDays);
  DDV_MaxChars(dx, tradingDays, 7);
  DDX_Check(dx, kIdLinkCd, addSymbolsRetry);
  // The days matter for period 'D' alone; with another period the disabled box is not checked.
  if (!dx->m_bSaveAndValidate || periods.GetSelectedPeriod() != 'D') return;
  UINT error = 0;
  tradingDayMask(std::string(tradingDays), &error);
  if (error) {
    say(error, MB_ICONEXCLAMATION);
    dx->PrepareEditCtrl(kIdDays);
    // Fail throws, so UpdateData returns FALSE and the wizard stays on this page with the focus in
    // the box.
    dx->Fail();
  }
}

BOOL ZEV_SecAdd_Finish::OnSetActive() {
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  const BOOL result = ZEV_SecAdd_Page::OnSetActive();
  OnPeriodChanged();
  return result;
}

BOOL ZEV_SecAdd_Finish::OnKillActive() {
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return ZEV_SecAdd_Page::OnKillActive();
}

void ZEV_SecAdd_Finish::OnPeriodChanged() {
  if (CWnd* days = GetDlgItem(kIdDays)) days->EnableWindow(periods.GetSelectedPeriod() == 'D' ? TRUE : FALSE);
}

BOOL ZEV_SecAdd_Finish::OnWizardFinish() {
  if (!UpdateData(TRUE)) return FALSE;
  Date start;
  if (!start.setFromText(startText)) {
    say(kIdsStartNotValid, MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Strictly before today: today itself is refused.
  if (!(start.value < Date().value)) {
    say(kIdsStartNotBefore, MB_ICONEXCLAMATION);
    return FALSE;
  }
  sheet_->startDate = start.value;
  const char letter = periods.GetSelectedPeriod();
  // For 'D' the mask takes the place of the letter; other letters pass as they are. "MTWHF" gives
  // 0x44, which is 'D' again. No error is asked for because UpdateData has just checked the same
  // text.
  sheet_->period = letter == 'D' ? tradingDayMask(std::string(tradingDays), nullptr) : letter;
  sheet_->result.Clear();
  if (ZEV_SecurityList_List* source = sheet_->sourceList()) {
    // The records move: the result list takes them over from the source.
    for (RTSec_Base* r : *source)
      if (r) sheet_->result.push_back(r);
    // The pointers are dropped before RemoveAll, so that it no longer meets records the result
    // list now holds.
    source->clear();
    source->RemoveAll();
  }
  return ZEV_SecAdd_Page::OnWizardFinish();
}

// ----- the sheet ---------------------------------------------------------------------------------

ZEV_SecAdd::ZEV_SecAdd(CWnd* parent) : CPropertySheet(kIdsWizardCaption, parent) {
  LoadRTServer(1, 0);
  // Intro and finish alone for now; SetPath adds what goes between them once the route is known.
  AddPage(&intro);
  AddPage(&finish);
  SetWizardMode();
}

ZEV_SecAdd::~ZEV_SecAdd() = default;

void ZEV_SecAdd::SetPath(int path) {
  const int columns = intro.type == 2 ? kColumnsFutures : kColumnsOptions;
  // Done before the test for an unchanged path: going from futures to stock options can keep the
  // path but needs other columns. An unchanged path keeps its pages and what was collected on
  // them.
  options3.found.SetColumns(columns);
  options3.added.SetColumns(columns);
  if (path == path_) return;
  // Pages go from the back until only the intro is left, the page the user is on. Finish is
  // removed too and added again last.
  path_ = path;
  while (GetPageCount() > 1) RemovePage(GetPageCount() - 1);
  switch (path) {
    case kPathManual:
      AddPage(&start);
      source_ = &start.list;
      break;
    case kPathSearch:
      AddPage(&stock);
      source_ = &stock.added;
      break;
    // kPathOptions comes here. The source is the list on the third page, as options1.added holds
    // just the roots.
    default:
      AddPage(&options1);
      AddPage(&options2);
      AddPage(&options3);
      source_ = &options3.added;
      break;
  }
  AddPage(&finish);
}
