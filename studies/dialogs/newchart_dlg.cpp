/*
 * Lets the user pick securities, a data kind and a chart style or template, then loads the chosen
 * securities for the caller; a batch variant marks the members of a print group instead. Both
 * constructors set the directories, the list and the style before buildControls, which makes the
 * controls and fills them in a fixed order. Edits go straight to the bound settings view and the
 * program settings, so Cancel does not undo them. OK validates, loads into chosen_ and ends the
 * dialog, or returns with the dialog still open. Rows, ids and style indices are separate
 * numberings, converted where they meet.
 */
#include "studies/dialogs/newchart_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "chart/chartmdi.h"
#include "platform/base/path.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "rt/rtserver.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/derived/updateseclistmanager.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secdb/shellhooks.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/program_settings.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/load_options_dlg.h"
#include "studies/dialogs/rt_options_dlg.h"

VCL_REGISTER(NewChartDlg, VDialog);

namespace {

// Runs parallel to kStyleCodes: the same index gives a built-in style's name and its code, so
// index 3 has name text 594 and code 16. Entries must be added or moved in both tables together.
constexpr uint32_t kIdsStyleNames[studies::kBuiltInStyles] = {590, 591, 603, 594, 644};
constexpr int32_t kStyleCodes[studies::kBuiltInStyles] = {0, 4, 1, 16, 19};
constexpr uint32_t kIdsTabs[4] = {5821, 5813, 5814, 5815};
constexpr uint32_t kIdsMinutes = 5816, kIdsUnitOfKind3 = 5817;
constexpr uint32_t kIdsCountLabel = 5819, kIdsDatesLabel = 5820;
constexpr uint32_t kIdsNoSecurities = 1119, kIdsListEmpty = 1117, kIdsListCount = 5267;
constexpr uint32_t kIdsSortByName = 5269, kIdsSortBySymbol = 5270, kIdsAllSecurities = 5285;
constexpr uint32_t kIdsEndOfDayRunning = 875, kIdsCompositeIntraday = 5009, kIdsNotLoaded = 1132;
constexpr uint32_t kIdsNoRecords = 5046, kIdsTemplateMissing = 873, kIdsTemplateUnreadable = 483;
constexpr uint32_t kIdsTickBarsOne = 7376, kIdsSeparateWindows1 = 468, kIdsSeparateWindows2 = 469;
constexpr uint32_t kIdsTooFewSecurities = 470, kIdsNoDescription = 461, kIdsNotAvailable = 24080;
constexpr const char* kBarWeightRefused = "Please enter a bar weight greater than zero.";
constexpr const char* kTooManyRows =
    "You may only select %d securities at a time.  Only the first %d charts will be opened.";
constexpr int kHelpBatch = 51220;
constexpr uint32_t kIdsBatchTitle = 855, kIdsCheckedCount = 5126, kIdsBatchTemplateOfOne = 5302;
// Indexed by tab number. Entry 0 is only a filler, because queryHelp reads the table for tabs 1 to
// 3 alone.
constexpr int32_t kIntradayHelp[4] = {0, 86017, 86018, 86019};

// Texts shown on every tab, on the end-of-day tab, and on the intraday tabs.
constexpr int kEveryTab[] = {1100, 110, 107, 111, 1, 2, 113, 108, 50, 1202, 109, 39, 40, 41, 42, 1113, 16, 118, 1114};
// selectTab hides every child control whose id is in none of the lists it joins, apart from the
// tab control and the information line. A control added to the template must therefore also be
// entered in one of these tables.
constexpr int kEndOfDayTab[] = {1115, 201, 1116, 1071, 1070, 1072};
constexpr int kIntradayTab[] = {1055, 1056, 1058, 1061, 1062, 1064};
constexpr float kTreeStops[4] = {0.365f, 0.5669f, 0.7384f, 0.8963f};
constexpr float kBatchTreeStops[4] = {0.3367f, 0.5434f, 0.703f, 0.8672f};
constexpr int kBatchButtons[] = {115, 102, 48, 103, 51};

constexpr MsgBoxStyle kStop = MB_ICONSTOP, kInfo = MB_ICONINFORMATION, kWarn = MB_ICONEXCLAMATION;

std::string text(uint32_t id) { return app::idText(id); }
std::string title() { return app::idText(appTitleId); }

// Today at noon on the machine's calendar.
Date todayAtNoon() {
  // The current moment is split into day, month and year and set again in that order, so its clock
  // time is not carried over. On 5 March 2024 the call is setDate(5, 3, 2024).
  const Date now;
  Date d;
  d.setDate(std::atoi(now.format("%d")), std::atoi(now.format("%m")), std::atoi(now.format("%Y")));
  return d;
}

// Null until setNewChartServices installs an object. It is never deleted here, so the installer
// keeps ownership and must leave it alive while a dialog can use it.
studies::NewChartServices* g_services = nullptr;

}  // namespace

namespace studies {

NewChartServices::~NewChartServices() = default;
// Returns the previous services, so that a caller can put them back afterwards.
NewChartServices* setNewChartServices(NewChartServices* s) { return std::exchange(g_services, s); }

// One range for the whole program run, shared by every dialog and by all three intraday kinds. A
// zero start or end means that no date is set, and rangeModeChanged then shows a default.
IntradayRange& intradayRange() {
  static IntradayRange range;
  return range;
}

// Remembers the last selected security between dialogs, -1 meaning none. For a list in the
// program's own format it holds a security id, for other formats the row number, as rowSecurityId
// delivers it.
int32_t& lastSecurityId() {
  static int32_t id = -1;
  return id;
}

// Gives file names without their directory. A name's position here plus kBuiltInStyles is the
// template's style index, so turning an index back into a file needs a listing of the same
// directory in the same order.
std::vector<std::string> chartTemplateFiles(const VPathString& directory) {
  return directory.listNames("*.tpl");
}

// An index outside the built-in range, such as that of a template or -1, gives code 0, the same as
// style 0.
int32_t styleCodeOf(int32_t i) { return i >= 0 && i < kBuiltInStyles ? kStyleCodes[i] : 0; }

Date defaultIntradayRangeStart() {
  Date d = todayAtNoon();
  d.subTradingDays(5, MASK_WEEKDAYS);
  return d;
}

}  // namespace studies

// ----- Construction ----------------------------------------------------------------------------

NewChartDlg::NewChartDlg() = default;

// The given directories count only as a pair; if either pointer is null, both come from the
// program's settings and list. A negative styleIndex becomes -1, which makes fillChartStyles look
// for the last used template name instead of an index.
NewChartDlg::NewChartDlg(VWindow* parent, int32_t styleIndex, const VPathString* templateDir,
                         const VPathString* dataDir, ChartDataSettings* settings)
    // The template's tree list needs its window class before the dialog is made.
    : VDialog((TreeList::loadControl(), platform::res::ResName(kTemplate)), parent) {
  secdb::WaitCursor wait;
  // Must come before buildControls, since the data kind controls are filled from this view and
  // write back through it.
  view_ = ChartDataSettingsView::bind(settings);
  if (templateDir && dataDir) {
    templateDir_ = *templateDir;
    dataDir_ = *dataDir;
  } else {
    templateDir_ = appSettingsArchive.chartTemplateDirectory;
    dataDir_ = appSecurityList ? VPathString(appSecurityList->directory().str().c_str())
                               : appSettingsArchive.dataDirectory;
  }
  list_ = appSecurityList;
  // The program opens its list when it is first needed, as the scan set-up does.
  if (list_ && !list_->isLoaded()) secdb::openSecurityList(list_);
  appSettingsArchive.newChartChoice = styleIndex > -1 ? styleIndex : -1;
  buildControls();
}

// Keeps a pointer to the job and to its member group, so both must outlive the dialog. The list
// belongs to batchList_ and not to the program, which lets a job work in its own directory and
// filter without touching the program's list.
NewChartDlg::NewChartDlg(VWindow* parent, studies::BatchPrintJob& job, int16_t useJobDirectories)
    : VDialog((TreeList::loadControl(), platform::res::ResName(kBatchTemplate)), parent) {
  secdb::WaitCursor wait;
  batch_ = 1;
  job_ = &job;
  view_ = ChartDataSettingsView::bind(job.chartSettings);
  if (useJobDirectories) {
    templateDir_ = job.templateDirectory;
    dataDir_ = job.dataDirectory;
  } else {
    templateDir_ = appSettingsArchive.chartTemplateDirectory;
    dataDir_ = appSecurityList ? VPathString(appSecurityList->directory().str().c_str())
                               : appSettingsArchive.dataDirectory;
  }
  batchList_ = std::make_unique<studies::BatchList>(dataDir_, useJobDirectories ? job.dataFormat : int16_t(0));
  list_ = batchList_->list();
  // The group filter is applied only to a loaded list in the program's own format.
  if (list_ && list_->formatKind() == FORMAT_OWN && list_->isLoaded()) batchList_->filterBy(job.groupFile);
  appSettingsArchive.newChartChoice = job.styleIndex > -1 ? job.styleIndex : -1;
  // Set before buildControls, because fillSecurityList carries this group over when it resets the
  // rest of the selection.
  selection_.group = job.members;
  buildControls();
  setTitle(text(kIdsBatchTitle).c_str());
}

// The order of the fill calls at the end matters. initDataKindControls measures the tree and
// selects the tab, and fillChartStyles comes after it because tab_ decides whether point and
// figure is listed.
void NewChartDlg::buildControls() {
  tree_ = new TreeList(kTree, this);
  styles_ = std::make_unique<VListBox>(kStyleList, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  options_ = std::make_unique<VPushButton>(kOptions, this);
  dataDirButton_ = std::make_unique<VPushButton>(kDataDirButton, this);
  templateDirButton_ = std::make_unique<VPushButton>(kTemplateDirButton, this);
  add_ = std::make_unique<VPushButton>(kAddButton, this);
  help_ = std::make_unique<VPushButton>(kHelp, this);
  searchGroup_ = std::make_unique<VExclusiveGroup>(kSearchGroup, this);
  bySymbol_ = std::make_unique<VRadioButton>(kBySymbol, this);
  byName_ = std::make_unique<VRadioButton>(kByName, this);
  searchGroup_->addButton(bySymbol_.get());
  searchGroup_->addButton(byName_.get());
  sort_ = std::make_unique<VComboBox>(kSortCombo, this);
  group_ = std::make_unique<VComboBox>(kGroupCombo, this);
  range_ = std::make_unique<VComboBox>(kRangeCombo, this);
  search_ = std::make_unique<VEditLine>(kSearch, this);
  ok_->setDefault();
  // The information line across the bottom, in the 10-point face.
  info_ = std::make_unique<DynamicInfoLine>(this, nullptr, 0, 0, 0);
  // The line sits on the bottom edge of the client area: with a client height of 400 and a line
  // height of 20 it starts at 380.
  RECT c{0, 0, 0, 0};
  GetClientRect(hwnd(), &c);
  info_->move(0, c.bottom - info_->height(), c.right, info_->height());

  ok_->uponClick(this, &NewChartDlg::okClicked);
  cancel_->uponClick(this, &NewChartDlg::cancelClicked);
  options_->uponClick(this, &NewChartDlg::optionsClicked);
  dataDirButton_->uponClick(this, &NewChartDlg::directoryClicked);
  templateDirButton_->uponClick(this, &NewChartDlg::directoryClicked);
  add_->uponClick(this, &NewChartDlg::addSecuritiesClicked);
  help_->uponClick(this, &NewChartDlg::helpClicked);
  bySymbol_->uponClick(this, &NewChartDlg::searchModeClicked);
  byName_->uponClick(this, &NewChartDlg::searchModeClicked);
  sort_->uponChange(this, &NewChartDlg::sortOrderChanged);
  group_->uponChange(this, &NewChartDlg::groupChanged);
  range_->uponChange(this, &NewChartDlg::rangeComboChanged);
  search_->uponEvent(this, nullptr, &NewChartDlg::searchTextChanged, nullptr, nullptr);
  styles_->uponClick(this, &NewChartDlg::styleClicked);
  if (batch_) {
    printSetup_ = std::make_unique<VPushButton>(kPrintSetup, this);
    checkAll_ = std::make_unique<VPushButton>(kCheckAll, this);
    checkHighlighted_ = std::make_unique<VPushButton>(kCheckHighlighted, this);
    uncheckAll_ = std::make_unique<VPushButton>(kUncheckAll, this);
    toggleHighlighted_ = std::make_unique<VPushButton>(kToggleHighlighted, this);
    printSetup_->uponClick(this, &NewChartDlg::printSetupClicked);
    // The four buttons share one handler, which tells them apart by their pointer.
    for (VPushButton* b : {checkAll_.get(), checkHighlighted_.get(), uncheckAll_.get(), toggleHighlighted_.get()})
      b->uponClick(this, &NewChartDlg::checkButtonClicked);
    tree_->uponNotify(this, &NewChartDlg::batchRowClicked, &NewChartDlg::batchRowToggled, nullptr,
                      &NewChartDlg::batchSelectionChanged);
  } else {
    tree_->uponNotify(this, &NewChartDlg::securitySelected, &NewChartDlg::securityDoubleClicked, nullptr,
                      &NewChartDlg::securitySelected);
  }

  // Index 0 is the symbol button and 1 the name button, in the order in which they were added to
  // the group.
  searchGroup_->select(appSettingsArchive.displayChoice == kByName ? 1 : 0);
  sort_->appendString(text(kIdsSortByName).c_str());
  sort_->setItemData(0, SORT_BY_NAME);
  sort_->appendString(text(kIdsSortBySymbol).c_str());
  sort_->setItemData(1, SORT_BY_SYMBOL);
  fillGroupCombo();
  fillSecurityList();
  initDataKindControls();
  fillChartStyles();
}

// The timer stops first, so that no late timeout reaches the tree. The list manager was given the
// tree, so it goes before the tree is deleted, and the tree is forgotten by the list code while
// its pointer is still valid.
NewChartDlg::~NewChartDlg() {
  if (searchTimer_) searchTimer_->stop();
  if (listManager_) listManager_->free();
  listManager_ = nullptr;
  if (tree_) {
    secdb::forgetTreeListControl(tree_);
    delete tree_;
    tree_ = nullptr;
  }
}

// The dialog must have been made with new, and nothing may touch it after this call.
bool NewChartDlg::free() {
  delete this;
  return true;
}

int16_t NewChartDlg::chosenStyle() { return int16_t(appSettingsArchive.newChartChoice); }

// Hands the loaded securities over and leaves chosen_ empty. A second call returns nothing, and a
// later releaseChosen no longer gives these back to the loader.
std::vector<Security*> NewChartDlg::takeChosenSecurities() { return std::exchange(chosen_, {}); }

// Enter acts as OK only while the button is enabled, so the keyboard cannot get past the rule that
// something must be selected or checked.
bool NewChartDlg::enterHit() {
  if (IsWindowEnabled(ok_->hwnd())) okClicked(ok_.get());
  return true;
}

// Only a selection change of the tab control is taken; everything else returns false and is left
// to other handling. The notification does not carry the new tab, so the control is asked for it.
bool NewChartDlg::winDispatch(UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_NOTIFY) return false;
  const auto* n = reinterpret_cast<const NMHDR*>(lParam);
  if (!n || n->idFrom != UINT_PTR(kTabs) || n->code != UINT(TCN_SELCHANGE)) return false;
  selectTab(int(SendMessage(n->hwndFrom, TCM_GETCURSEL, 0, 0)));
  return true;
}

// An intraday tab has its own help page in both variants. Only the end-of-day tab tells the batch
// dialog from the normal one.
int32_t NewChartDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.str().c_str();
  if (tab_ >= 1 && tab_ <= 3) return kIntradayHelp[tab_];
  return batch_ ? kHelpBatch : kHelpNewChart;
}

bool NewChartDlg::helpClicked(VButton*) {
  studies::showDialogHelp(this);
  return true;
}

// ----- Small helpers ---------------------------------------------------------------------------

void NewChartDlg::show(int id, bool on) {
  // An id that the template does not have is ignored, so callers need not know which controls
  // exist.
  if (HWND h = GetDlgItem(hwnd(), id)) ShowWindow(h, on ? SW_SHOW : SW_HIDE);
}

// Text that does not start with a number counts as 0, and trailing text is dropped: \"12abc\"
// gives 12. An empty bar weight therefore reads as 0 and is refused by okClicked.
int32_t NewChartDlg::editNumber(int id) const {
  char buf[64] = {};
  GetDlgItemText(hwnd(), id, buf, sizeof buf);
  return int32_t(std::atoi(buf));
}

void NewChartDlg::setEditNumber(int id, int32_t value) {
  SetDlgItemText(hwnd(), id, std::to_string(value).c_str());
}

bool NewChartDlg::nativeList() const { return list_ && list_->formatKind() == FORMAT_OWN; }

// Only a list in the program's own format has ids. In other formats the row itself serves as the
// id, so it stays meaningful only while the rows keep their order. In an own-format list a
// negative row or a missing item gives 0.
int32_t NewChartDlg::rowSecurityId(int32_t row) const {
  if (!nativeList()) return row;
  if (row < 0) return 0;
  SecurityListItem* item = list_->itemAt(row);
  return item ? int32_t(item->securityId) : 0;
}

// The test for an empty list matters because the tree then still holds one row with a message,
// which must not be taken for a security. The sort makes OK load in list order.
std::vector<int32_t> NewChartDlg::selectedRows() {
  std::vector<int32_t> rows;
  if (!list_ || list_->count() == 0) return rows;
  for (int32_t r = tree_->firstSelected(); r >= 0; r = tree_->nextSelected(r)) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  return rows;
}

void NewChartDlg::deselectAll() { tree_->deselectItem(-1); }

// ----- The security list -----------------------------------------------------------------------

void NewChartDlg::fillGroupCombo() {
  group_->clearList();
  if (list_) {
    VPathString dir(list_->directory().str().c_str());
    fillGroupList(group_.get(), &dir);
  }
  // Inserted after the groups, so entry 0 is always the one for all securities. groupChanged,
  // chosenGroupFile and addSecuritiesClicked rely on that position.
  group_->insertString(0, text(kIdsAllSecurities).c_str());
  if (list_) selectListGroup(group_.get(), list_);
}

// Rebuilds the rows from list_ and then brings everything that depends on them into line: the
// remembered row, the information line, the OK button and the sort and group controls. Call it
// after any change of list, sort order or filter, since row numbers change with them.
void NewChartDlg::fillSecurityList() {
  // True only on the first fill, as an empty list still leaves a message row in the tree.
  if (tree_->count() == 0) tree_->setTabStops(batch_ ? kBatchTreeStops : kTreeStops, 4);
  tree_->removeAll();
  // The reset clears the counts and flags of the previous fill; only the group pointer must
  // survive, because it holds the batch members.
  SecurityGroup* group = selection_.group;
  selection_ = CheckListSelection{};
  selection_.group = group;
  selection_.showSymbol = selection_.showBeginDate = selection_.showEndDate = 1;
  if (list_) secdb::fillCheckList(*list_, tree_, &selection_);
  if (!listManager_) listManager_ = new UpdateSecListManager(tree_, list_, new CheckListSelection(selection_));
  const bool rows = list_ && list_->count() > 0 && tree_->count() > 0;
  if (rows) {
    const int32_t last = studies::lastSecurityId();
    // The remembered value is an id in an own-format list and must be looked up, while in other
    // formats it is already the row. A security filtered out or gone gives no valid row, and
    // nothing is selected.
    const int32_t row = last < 0 ? -1 : nativeList() ? list_->indexOfId(uint32_t(last)) : last;
    if (row >= 0 && row < tree_->count()) {
      tree_->selectItem(row);
      tree_->showItem(row);
    }
    VString format;
    if (SecurityList::formatName(list_->formatKind(), format)) {
      if (batch_ && selection_.group) showCheckedCount();
      else
        info_->setText(app::formatMessage(text(kIdsListCount),
                                          {app::fmt::arg(list_->count()), app::fmt::arg(format.gets())})
                           .c_str());
    }
  } else {
    // The message takes up a row, so tree_->count() is not 0 for an empty list. Handlers test
    // list_->count() before they treat a row as a security.
    tree_->removeAll();
    tree_->addString(text(kIdsNoSecurities).c_str(), -1);
    info_->setTextId(kIdsListEmpty);
  }
  SetDlgItemText(hwnd(), kDataDirText, dataDir_.str().c_str());
  // The batch dialog needs at least one check mark, the normal one at least one highlighted row.
  ok_->enable(rows && (batch_ ? selection_.checkedCount > 0 : tree_->selectedCount() > 0));
  const bool native = nativeList();
  for (int id : {kSortCombo, kGroupCombo, kSortLabel, kGroupLabel}) show(id, native);
  if (native) {
    // Entry 0 stays selected when the list's sort key matches neither entry.
    int entry = 0;
    for (int k = 0; k < sort_->count(); ++k)
      if (int32_t(sort_->itemData(k)) == list_->sortKey()) entry = k;
    sort_->selectItem(entry);
  }
}

int16_t NewChartDlg::securitySelected(int32_t row) {
  const bool rows = list_ && list_->count() > 0;
  ok_->enable(rows && tree_->selectedCount() > 0);
  if (rows) studies::lastSecurityId() = rowSecurityId(row);
  return 1;
}

// The row is remembered before OK runs, since OK may end the dialog.
int16_t NewChartDlg::securityDoubleClicked(int32_t row) {
  if (!list_ || list_->count() == 0) return 1;
  studies::lastSecurityId() = rowSecurityId(row);
  okClicked(ok_.get());
  return 1;
}

// Selects the matching row at once but scrolls to it only after a pause in typing. Blank text or
// text without a match leaves the present selection as it is.
bool NewChartDlg::searchTextChanged(VEditBox*) {
  if (!list_) return true;
  const std::string typed = studies::trimBlanks(search_->getText().str());
  // The data directory stays reachable whatever the search holds.
  if (typed.empty()) return true;
  const int16_t bySymbol = appSettingsArchive.displayChoice == kByName ? 0 : 1;
  const int32_t row = list_->indexOfText(typed.c_str(), bySymbol);
  if (row < 0) return true;
  // On the end-of-day tab the tree allows several selected rows, so without this each keystroke
  // could add another match to the selection.
  deselectAll();
  tree_->selectItem(row);
  pendingRow_ = row;
  if (!searchTimer_) {
    searchTimer_ = std::make_unique<VTimer>();
    searchTimer_->uponTimeout(this, &NewChartDlg::searchTimerExpired);
  }
  // Stopping and starting again restarts the wait with each new match, so fast typing scrolls
  // once, to the last match. If the timer cannot be started, the scroll is done immediately.
  searchTimer_->stop();
  if (!searchTimer_->start(500, false)) searchTimerExpired(searchTimer_.get());
  studies::lastSecurityId() = rowSecurityId(row);
  ok_->enable(true);
  return true;
}

// pendingRow_ goes back to -1, which marks that no scroll is waiting.
bool NewChartDlg::searchTimerExpired(VTimer*) {
  if (pendingRow_ >= 0) tree_->showItem(pendingRow_);
  pendingRow_ = -1;
  return true;
}

bool NewChartDlg::searchModeClicked(VButton* radio) {
  const bool byName = radio == byName_.get();
  appSettingsArchive.displayChoice = byName ? kByName : kBySymbol;
  searchGroup_->select(byName ? 1 : 0);
  search_->takeFocus();
  // The text already typed is searched again, as it may match another row in the other mode.
  return searchTextChanged(search_.get());
}

bool NewChartDlg::sortOrderChanged(VComboBox*) {
  const int entry = sort_->selectedItem();
  if (!list_ || entry < 0) return true;
  const auto key = int32_t(sort_->itemData(entry));
  // Choosing the current order again skips the sort and the refill, which would drop a multiple
  // selection.
  if (key == list_->sortKey()) return true;
  secdb::WaitCursor wait;
  list_->setSortOrder(key);
  fillSecurityList();
  return true;
}

bool NewChartDlg::groupChanged(VComboBox*) {
  const int entry = group_->selectedItem();
  if (!list_ || entry < 0) return true;
  VString shown;
  // Entry 0, or a text without a group marker, gives null and so removes the filter. The string is
  // declared outside the inner block because the file name may point into it.
  const char* file = group_->getString(entry, shown) && entry > 0 ? TextAfterGroupMarker(shown.gets()) : nullptr;
  {
    secdb::WaitCursor wait;
    if (file) list_->setGroupFilter(file, list_->directory().str().c_str());
    else list_->setGroupFilter(nullptr, nullptr);
  }
  fillSecurityList();
  return true;
}

// ----- Styles ----------------------------------------------------------------------------------

void NewChartDlg::fillChartStyles() {
  // Fills the list in two passes, templates first and the built-in styles then inserted above
  // them. Each row carries its style index as item data, because row and index differ; the chosen
  // index is written back to the program settings.
  styles_->clearList();
  int32_t& chosen = appSettingsArchive.newChartChoice;
  const std::string lastName = appSettingsArchive.lastTemplateName.str();
  // Names are compared without regard to case, and only when the chosen index is -1, which stands
  // for \"the one used last\".
  auto sameName = [&](const std::string& a) { return strcasecmp(a.c_str(), lastName.c_str()) == 0; };
  int selected = -1;
  const std::vector<std::string> files = studies::chartTemplateFiles(templateDir_);
  for (size_t n = 0; n < files.size(); ++n) {
    const int32_t index = studies::kBuiltInStyles + int32_t(n);
    // Each file is opened in a scratch object just to read its description. The text is copied
    // into entry while that object still exists.
    ChartMdi scratch;
    int32_t count = 0;
    const std::string path = platform::path::join(templateDir_.str(), files[n]);
    const char* description = scratch.openChartFile(path.c_str(), count);
    const std::string entry = description && *description ? description : text(kIdsNoDescription);
    const int at = styles_->appendString(entry.c_str());
    styles_->setItemData(at, uintptr_t(index));
    if (index == chosen || (chosen == -1 && sameName(files[n]))) selected = index;
  }
  // The built-in styles on top; point and figure only for end-of-day data.
  int position = 0;
  // The loop ends one short of kBuiltInStyles, so the last built-in style is not offered. position
  // is counted separately from i: once point and figure is skipped, the following style i goes to
  // row i - 1.
  for (int32_t i = 0; i < studies::kBuiltInStyles - 1; ++i) {
    if (i == studies::kPointFigureStyle && tab_ != 0) continue;
    const std::string name = text(kIdsStyleNames[i]);
    styles_->insertString(position, name.c_str());
    styles_->setItemData(position, uintptr_t(i));
    ++position;
    // Runs after the templates, so a built-in style wins over a template file of the same name.
    if (i == chosen || (chosen == -1 && sameName(name))) selected = i;
  }
  // Searches by item data for the row of the selected style. If nothing matched, the first row is
  // selected and the stored choice becomes style 0, so the setting is never left at -1 here.
  int entry = -1;
  for (int k = 0; k < styles_->count(); ++k)
    if (int32_t(styles_->itemData(k)) == selected) entry = k;
  if (entry < 0) {
    entry = 0;
    chosen = 0;
  } else {
    chosen = selected;
  }
  styles_->selectItem(entry);
  // Leaves one row visible above the selected one, where there is one.
  styles_->setTopIndex(std::max(0, entry - 1));
  SetDlgItemText(hwnd(), kTemplateDirText, templateDir_.str().c_str());
}

bool NewChartDlg::styleClicked(VListBox*) {
  const int entry = styles_->selectedItem();
  if (entry >= 0) appSettingsArchive.newChartChoice = int32_t(styles_->itemData(entry));
  return true;
}

// ----- Data kinds ------------------------------------------------------------------------------

void NewChartDlg::initDataKindControls() {
  // The stored index is used to address the arrays of the three intraday kinds, so it is brought
  // into 0 to 2 and written back first.
  const int i = std::clamp(*view_.intradayIndex, 0, 2);
  *view_.intradayIndex = i;
  range_->clearList();
  range_->appendString(text(studies::kRangeModeCount).c_str());
  range_->appendString(text(studies::kRangeModeDates).c_str());
  // The edit fields must be filled before selectTab below. Starting from tab -1, selecting the
  // end-of-day tab stores the fields, and blank ones would overwrite the saved counts with 0.
  showIntradaySettings(i);
  RECT r{0, 0, 0, 0};
  // Taken while the tree still has its full size; selectTab uses it to restore the width after an
  // intraday tab has narrowed the tree.
  GetWindowRect(tree_->hwnd(), &r);
  treeSize_ = SIZE{r.right - r.left, r.bottom - r.top};
  HWND tabs = GetDlgItem(hwnd(), kTabs);
  for (int k = 0; k < 4; ++k) {
    std::string name = text(kIdsTabs[k]);
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = name.data();
    SendMessage(tabs, TCM_INSERTITEM, WPARAM(k), LPARAM(&item));
  }
  int kind = *view_.dataKind;
  if (kind < 0 || kind > 3) kind = *view_.dataKind = 0;
  SendMessage(tabs, TCM_SETCURSEL, WPARAM(tabOfKind(kind)), 0);
  // An impossible tab number, so that selectTab does not return early as if the tab were already
  // showing.
  tab_ = -1;
  selectTab(tabOfKind(kind));
}

// Switches the page: selection mode, visible controls, tree width and stored data kind. Going to
// the end-of-day tab saves the intraday fields here; going to an intraday tab leaves saving and
// loading to showIntradaySettings.
void NewChartDlg::selectTab(int tab) {
  if (tab == tab_ || tab < 0 || tab > 3) return;
  const int previous = tab_;
  if (tab == 0) {
    tree_->setMultiSelect(true);
  } else {
    // Intraday data is loaded for one security at a time. A single selected row is kept, but
    // several are dropped before the tree changes to single selection.
    if (tree_->selectedCount() > 1) deselectAll();
    tree_->setMultiSelect(false);
  }
  // The page's controls shown, every other one hidden; one that stays
  // shown is left alone.
  std::vector<int> shown(std::begin(kEveryTab), std::end(kEveryTab));
  if (batch_) shown.insert(shown.end(), std::begin(kBatchButtons), std::end(kBatchButtons));
  if (nativeList()) shown.insert(shown.end(), {kSortCombo, kGroupCombo, kSortLabel, kGroupLabel});
  if (tab == 0) shown.insert(shown.end(), std::begin(kEndOfDayTab), std::end(kEndOfDayTab));
  else shown.insert(shown.end(), std::begin(kIntradayTab), std::end(kIntradayTab));
  for (HWND child = GetWindow(hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (child == info_->hwnd() || id == kTabs) continue;
    ShowWindow(child, std::find(shown.begin(), shown.end(), id) != shown.end() ? SW_SHOW : SW_HIDE);
  }
  // The tree list narrows to the style list's width on the intraday tabs.
  RECT r{0, 0, 0, 0};
  GetWindowRect(tree_->hwnd(), &r);
  // GetWindowRect gives screen coordinates while MoveWindow expects those of the parent, so both
  // corners are converted.
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
  int width = treeSize_.cx;
  if (tab != 0) {
    RECT s{0, 0, 0, 0};
    GetWindowRect(styles_->hwnd(), &s);
    width = (s.right - s.left) - 2;
  }
  MoveWindow(tree_->hwnd(), r.left, r.top, width, treeSize_.cy, TRUE);
  // Must be set before showIntradaySettings, which shows the end date and the bar weight only when
  // tab_ is an intraday tab.
  tab_ = tab;
  if (tab == 0) {
    if (previous != 0) storeIntradaySettings();
  } else {
    showIntradaySettings(tab - 1);
  }
  *view_.dataKind = kindOfTab(tab);
}

// Loads the fields for intraday kind i, which is the tab number less one. From tab 1 to tab 2, i
// is 1 and the stored index 0, so the fields are first saved under 0 and then replaced by those of
// kind 1.
void NewChartDlg::showIntradaySettings(int i) {
  if (i < 0 || i > 2) return;
  // Saving goes by the stored index, so it has to happen before the index changes; otherwise the
  // old kind's values would land in the new kind.
  if (i != *view_.intradayIndex) storeIntradaySettings();
  const uint32_t unit = i == 1 ? kIdsMinutes : i == 2 ? kIdsUnitOfKind3 : 0;
  *view_.intradayIndex = i;
  const int entry = *view_.rangeMode[size_t(i)] == studies::kRangeModeDates ? 1 : 0;
  range_->selectItem(entry);
  rangeModeChanged(entry);
  // A reference, so raising a weight below 1 also corrects the stored setting.
  int32_t& weight = *view_.barWeight[size_t(i)];
  if (weight < 1) weight = 1;
  setEditNumber(kBarWeight, weight);
  setEditNumber(kBarsShown, *view_.barsShown[size_t(i)]);
  // Kind 0 has no unit, and its weight field is hidden. The later check in okClicked looks at that
  // visibility.
  const bool onIntradayTab = tab_ >= 1;
  show(kUnitLabel, unit != 0 && onIntradayTab);
  show(kBarWeight, unit != 0 && onIntradayTab);
  if (unit) SetDlgItemText(hwnd(), kUnitLabel, text(unit).c_str());
}

bool NewChartDlg::rangeComboChanged(VComboBox*) {
  const int entry = range_->selectedItem();
  if (entry >= 0) rangeModeChanged(entry);
  return true;
}

// One edit field serves as the number of records to load or as the start date. The mode is stored
// along with the new contents, because storeIntradaySettings uses it to decide how to read that
// field.
void NewChartDlg::rangeModeChanged(int entry) {
  const size_t i = size_t(std::clamp(*view_.intradayIndex, 0, 2));
  const bool dates = entry == 1;
  const bool onIntradayTab = tab_ >= 1;
  show(kEnd, dates && onIntradayTab);
  show(kEndLabel, dates && onIntradayTab);
  if (dates) {
    const studies::IntradayRange& range = studies::intradayRange();
    const Date end = range.end ? Date(range.end) : todayAtNoon();
    const Date start = range.start ? Date(range.start) : studies::defaultIntradayRangeStart();
    SetDlgItemText(hwnd(), kEnd, end.format("%x"));
    SetDlgItemText(hwnd(), kCountOrStart, start.format("%x"));
    SetDlgItemText(hwnd(), kCountLabel, text(kIdsDatesLabel).c_str());
  } else {
    setEditNumber(kCountOrStart, *view_.loadCount[i]);
    SetDlgItemText(hwnd(), kCountLabel, text(kIdsCountLabel).c_str());
  }
  *view_.rangeMode[i] = dates ? studies::kRangeModeDates : studies::kRangeModeCount;
}

// Reads the fields into the settings of the current kind. A weight below 1 is stored as 1, which
// is why okClicked has to refuse such a weight before calling this.
void NewChartDlg::storeIntradaySettings() {
  const size_t i = size_t(std::clamp(*view_.intradayIndex, 0, 2));
  *view_.barWeight[i] = std::max(1, editNumber(kBarWeight));
  if (*view_.rangeMode[i] == studies::kRangeModeDates) {
    auto dateOf = [&](int id) -> DateValue {
      char buf[64] = {};
      GetDlgItemText(hwnd(), id, buf, sizeof buf);
      Date d;
      // Text that is not a date is stored as 0, and the default date appears the next time the
      // range is shown.
      return d.setFromText(buf) ? d.value : 0;
    };
    studies::intradayRange().start = dateOf(kCountOrStart);
    studies::intradayRange().end = dateOf(kEnd);
  } else {
    *view_.loadCount[i] = editNumber(kCountOrStart);
  }
  *view_.barsShown[i] = editNumber(kBarsShown);
}

void NewChartDlg::intradayLoadParameters(int32_t& barInterval, uint8_t& option) const {
  const int i = std::clamp(*view_.intradayIndex, 0, 2);
  // The sign tells the kinds apart: a weight of 5 gives -5 for kind 1, which is in minutes, and 5
  // for kind 2. Kind 0 is always 1, whatever its weight.
  barInterval = i == 0 ? 1 : i == 1 ? -*view_.barWeight[1] : *view_.barWeight[2];
  option = *view_.intradayOption;
}

bool NewChartDlg::optionsClicked(VButton*) {
  if (tab_ == 0) {
    LoadOptionsDlg dialog(this, view_.record);
  } else {
    CRTOptionsDlg dialog(CWnd::FromHandle(hwnd()), view_.record, -1);
    dialog.DoModal();
  }
  return true;
}

// ----- Directories and adding securities ------------------------------------------------------

bool NewChartDlg::directoryClicked(VButton* button) {
  const bool templates = button == templateDirButton_.get();
  if (!g_services) {
    MsgBoxIds(kInfo, this, appTitleId, kIdsNotAvailable);
    return true;
  }
  // The choice is made on a copy, so a cancelled choice leaves the present directory as it was.
  VPathString path = templates ? templateDir_ : dataDir_;
  if (!g_services->chooseDirectory(this, path, templates)) return true;
  if (templates) {
    templateDir_ = path;
    // A style index counts files in the old directory and means nothing in the new one. With -1
    // the refill looks for the last used name instead.
    appSettingsArchive.newChartChoice = -1;
    fillChartStyles();
  } else {
    dataDir_ = path;
    if (batch_) {
      // Another directory: its own list, and no member chosen yet.
      if (selection_.group) selection_.group->clearMembers();
      batchList_.reset();
      batchList_ = std::make_unique<studies::BatchList>(dataDir_, int16_t(0));
      list_ = batchList_->list();
    } else {
      list_ = appSecurityList;
    }
    fillGroupCombo();
    fillSecurityList();
  }
  return true;
}

bool NewChartDlg::addSecuritiesClicked(VButton*) {
  if (RTServer::IsProcessingEOD()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsEndOfDayRunning);
    return true;
  }
  if (!g_services) {
    MsgBoxIds(kInfo, this, appTitleId, kIdsNotAvailable);
    return true;
  }
  if (!list_ || !g_services->addSecurities(this, list_)) return true;
  // The filter is removed so that new securities show even if they are outside the group, and the
  // group list is set to match.
  list_->setGroupFilter(nullptr, nullptr);
  group_->selectItem(0);
  fillSecurityList();
  return true;
}

// ----- OK and Cancel ---------------------------------------------------------------------------

void NewChartDlg::releaseChosen() {
  // Gives every loaded security back to the loader and empties the list. Each refusal after
  // loading calls this, so the next OK starts with nothing held.
  for (Security* s : chosen_)
    if (loader_) loader_->release(s);
  chosen_.clear();
}

void NewChartDlg::storeTemplateDirectory() { appSettingsArchive.chartTemplateDirectory = templateDir_; }

// Checks, loads every selected row and then tests the template against what was loaded. A return
// before endModal leaves the dialog open; on success the securities stay in chosen_ until
// takeChosenSecurities fetches them.
bool NewChartDlg::okClicked(VButton*) {
  if (RTServer::IsProcessingEOD()) {
    MsgBoxIds(kStop, this, appTitleId, kIdsEndOfDayRunning);
    return true;
  }
  // Only a weight that is shown is checked, since the hidden one is not used for loading. The
  // style bit tells whether the control itself is shown, independent of its parent windows.
  const HWND weight = GetDlgItem(hwnd(), kBarWeight);
  if (weight && (GetWindowLong(weight, GWL_STYLE) & WS_VISIBLE) && editNumber(kBarWeight) <= 0) {
    MsgBoxText(kInfo, this, title().c_str(), "%s", kBarWeightRefused);
    return true;
  }
  storeIntradaySettings();
  if (batch_) return batchOk();
  std::vector<int32_t> rows = selectedRows();
  if (rows.empty()) return true;
  result_ = 0;
  secdb::WaitCursor wait;
  releaseChosen();
  if (tab_ == 0 && int32_t(rows.size()) > studies::kMaxEndOfDayCharts) {
    MsgBoxText(kWarn, this, title().c_str(), kTooManyRows, studies::kMaxEndOfDayCharts,
               studies::kMaxEndOfDayCharts);
    // The first rows in list order are kept, because selectedRows returns them sorted.
    rows.resize(size_t(studies::kMaxEndOfDayCharts));
  }
  Security* lastLoaded = nullptr;
  for (int32_t row : rows) {
    Security* s = nullptr;
    // Cleared for each row, so after the loop it is set only if the last row was loaded.
    lastLoaded = nullptr;
    if (tab_ == 0) {
      const int32_t mode = appSettingsArchive.loadFirstRangeMode;
      // Mode 0 loads with a count of 0, mode 1 with the stored count, and any other mode asks the
      // user for the range of each security.
      if (mode == 0 || mode == 1) {
        const int32_t count = mode == 1 ? appSettingsArchive.loadFirstRangeCount : 0;
        const bool composite = list_->sourceCode(row) == 1;
        // The dialog is disabled while a composite loads, so that it takes no clicks or keys in
        // the meantime.
        if (composite) EnableWindow(hwnd(), FALSE);
        s = loader_ ? loader_->loadListItem(list_, row, count, 0, 0, LOAD_DEFAULT) : nullptr;
        if (composite) EnableWindow(hwnd(), TRUE);
      } else {
        LoadRangeStatus status = LoadRangeStatus::Failed;
        s = loader_ ? loader_->chooseLoadRange(this, list_, row, 0, &status) : nullptr;
        // Cancelling one range abandons the whole OK, including securities already loaded. A
        // failure only leads to the message below, and the next row is tried.
        if (status == LoadRangeStatus::Cancelled) {
          releaseChosen();
          return true;
        }
      }
    } else {
      if (list_->sourceCode(row) == 1) {
        MsgBoxIds(kWarn, this, appTitleId, kIdsCompositeIntraday);
        continue;
      }
      int32_t barInterval = 1;
      uint8_t option = 0;
      intradayLoadParameters(barInterval, option);
      s = loader_ ? loader_->loadIntradayItem(list_, row, barInterval, char(option)) : nullptr;
    }
    if (!s) {
      MsgBoxIds(kWarn, this, appTitleId, kIdsNotLoaded);
      continue;
    }
    // A security without records is accepted only while the real-time server is loaded. It is
    // released here because it never enters chosen_ and releaseChosen would miss it.
    if (s->recordCount <= 0 && !RTServer::IsLoaded()) {
      MsgBoxIds(kWarn, this, appTitleId, kIdsNoRecords, s->name.str().c_str());
      loader_->release(s);
      continue;
    }
    chosen_.push_back(s);
    lastLoaded = s;
  }
  if (chosen_.empty()) return true;
  storeTemplateDirectory();
  const int32_t style = appSettingsArchive.newChartChoice;
  if (style >= 0 && style < studies::kBuiltInStyles) {
    appSettingsArchive.lastTemplateName = text(kIdsStyleNames[style]).c_str();
  } else {
    const std::vector<std::string> files = studies::chartTemplateFiles(templateDir_);
    const size_t n = size_t(style - studies::kBuiltInStyles);
    // A style of -1 makes n wrap round to a huge number; the first test refuses it, and the second
    // catches a template that is no longer in the directory.
    if (style < studies::kBuiltInStyles || n >= files.size()) {
      releaseChosen();
      MsgBoxIds(kStop, nullptr, appTitleId, kIdsTemplateMissing);
      return true;
    }
    appSettingsArchive.lastTemplateName = files[n].c_str();
    ChartMdi scratch;
    int32_t k = 0;
    if (!scratch.openChartFile(platform::path::join(templateDir_.str(), files[n]).c_str(), k)) {
      releaseChosen();
      MsgBoxIds(kStop, this, appTitleId, kIdsTemplateUnreadable);
      return true;
    }
    const int32_t chosenCount = int32_t(chosen_.size());
    const bool tickBars = lastLoaded && lastLoaded->period == PERIOD_INTRADAY && lastLoaded->barLength >= 1;
    if (k > 1 && tickBars) {
      deselectAll();
      releaseChosen();
      MsgBoxIds(kInfo, this, appTitleId, kIdsTickBarsOne);
      return true;
    }
    // With combined_ at 1, several securities cannot go with a template whose count k is above 1.
    // Once the check below has set combined_ to 0, this test lets them pass.
    if (k > 1 && chosenCount > 1 && combined_ == 1) {
      deselectAll();
      releaseChosen();
      const std::string both = text(kIdsSeparateWindows1) + "\n\n" + text(kIdsSeparateWindows2);
      MsgBoxText(kStop, this, title().c_str(), "%s", both.c_str());
      return true;
    }
    // With k = 3 and one security, the test above passes and this one refuses and sets combined_
    // to 0. A second OK with three securities then gets through both.
    if (chosenCount < k) {
      // One combined window from now on; the next OK loads afresh.
      deselectAll();
      releaseChosen();
      MsgBoxIds(kInfo, this, appTitleId, kIdsTooFewSecurities);
      combined_ = 0;
      return true;
    }
  }
  result_ = 1;
  setModalResult(1);
  return endModal();
}

// The intraday fields are kept even on Cancel, and so is the template directory, except in the
// batch dialog, whose directory may belong to the job.
bool NewChartDlg::cancelClicked(VButton*) {
  result_ = 0;
  storeIntradaySettings();
  if (!batch_) storeTemplateDirectory();
  setModalResult(0);
  return endModal();
}

// ----- The batch variant -------------------------------------------------------------------------

void NewChartDlg::showCheckedCount() {
  if (!list_) return;
  info_->setText(app::formatMessage(text(kIdsCheckedCount),
                                    {app::fmt::arg(list_->count()), app::fmt::arg(selection_.checkedCount)})
                     .c_str());
}

int16_t NewChartDlg::batchRowClicked(int32_t row) {
  // A click toggles the row's check mark only on the mark itself.
  if (row >= 0 && tree_->hitOnPicture()) return batchRowToggled(row);
  return batchSelectionChanged(row);
}

// The last argument 2 toggles the mark. OK follows the number of checked rows, so clearing the
// last mark disables it.
int16_t NewChartDlg::batchRowToggled(int32_t row) {
  if (!list_ || list_->count() == 0 || row < 0 || !selection_.group) return 1;
  secdb::setItemChecked(*list_, row, tree_, &selection_, 2);
  showCheckedCount();
  ok_->enable(selection_.checkedCount > 0);
  return 1;
}

// Highlighting has no effect on OK here; it only marks rows for the buttons that work on
// highlighted ones.
int16_t NewChartDlg::batchSelectionChanged(int32_t) {
  ok_->enable(list_ && list_->count() > 0 && selection_.checkedCount > 0);
  return 1;
}

// In the calls below the first number selects all rows (1) or the highlighted ones (0), and the
// second checks (0), unchecks (1) or toggles (2). Redrawing is off meanwhile, so the tree is
// painted once at the end.
bool NewChartDlg::checkButtonClicked(VButton* button) {
  if (!list_ || !selection_.group || list_->count() == 0) return true;
  secdb::WaitCursor wait;
  tree_->setRedraw(false);
  if (button == checkAll_.get()) secdb::setAllChecked(*list_, tree_, &selection_, 1, 0);
  else if (button == checkHighlighted_.get()) secdb::setAllChecked(*list_, tree_, &selection_, 0, 0);
  else if (button == uncheckAll_.get()) secdb::setAllChecked(*list_, tree_, &selection_, 1, 1);
  else if (button == toggleHighlighted_.get()) secdb::setAllChecked(*list_, tree_, &selection_, 0, 2);
  tree_->setRedraw(true);
  ok_->enable(selection_.checkedCount > 0);
  info_->setText(app::formatMessage(text(kIdsCheckedCount),
                                    {app::fmt::arg(tree_->count()), app::fmt::arg(selection_.checkedCount)})
                     .c_str());
  return true;
}

bool NewChartDlg::printSetupClicked(VButton*) {
  // The job's own printer comes first, then the program's chart printer. With neither, the button
  // does nothing.
  PrinterExt* printer = job_ && job_->printer ? job_->printer : app::printSettings().chartPrinter.get();
  if (printer) printer->printDialog(this, 1, PRINT_BATCH, nullptr, nullptr);
  return true;
}

// Returns an empty string when no group is chosen, when the entry for all securities is selected,
// or when the entry has no group marker.
std::string NewChartDlg::chosenGroupFile() {
  const int entry = group_ ? group_->selectedItem() : -1;
  VString shown;
  if (entry <= 0 || !group_->getString(entry, shown)) return {};
  const char* file = TextAfterGroupMarker(shown.gets());
  return file ? file : "";
}

// The batch dialog loads no securities on OK. It notes the first member and checks the template;
// the check marks are already in the job's member group.
bool NewChartDlg::batchOk() {
  // Cleared first, so that an earlier refused OK leaves nothing behind. The search stops at the
  // first list row in the group, and the name stays empty if that row has no reference or no row
  // is a member.
  firstMember_.clear();
  if (list_ && selection_.group)
    for (int32_t i = 0; i < list_->count(); ++i)
      if (secdb::isInGroup(*list_, i, selection_.group)) {
        VString reference;
        if (list_->referenceOf(i, reference, nullptr)) firstMember_ = reference.str();
        break;
      }
  const int32_t style = appSettingsArchive.newChartChoice;
  if (style >= studies::kBuiltInStyles) {
    const std::vector<std::string> files = studies::chartTemplateFiles(templateDir_);
    const size_t n = size_t(style - studies::kBuiltInStyles);
    if (n >= files.size()) {
      MsgBoxIds(kStop, nullptr, appTitleId, kIdsTemplateMissing);
      return true;
    }
    ChartMdi scratch;
    int32_t k = 0;
    if (!scratch.openChartFile(platform::path::join(templateDir_.str(), files[n]).c_str(), k)) {
      MsgBoxIds(kStop, this, appTitleId, kIdsTemplateUnreadable);
      return true;
    }
    // A batch template must be for a single security, so a count above 1 is refused and the dialog
    // stays open.
    if (k > 1) {
      MsgBoxIds(kStop, this, appTitleId, kIdsBatchTemplateOfOne);
      return true;
    }
  }
  result_ = 1;
  setModalResult(1);
  return endModal();
}
