// The scan set-up of ChartSelectDlg: six pages of one template over the
// tab control of tab32d20. The record's selection group, data folder and
// format change as the user changes them on the Securities page; every
// other field is written only by an accepted OK.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "chart/chartmdi.h"
#include "platform/base/path.h"
#include "platform/controls/tab/tabctl.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/shellhooks.h"
#include "shell/app_strings.h"
#include "shell/checked_format.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "shell/windows/billboard.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/chart_select_scan.h"
#include "studies/dialogs/composite_dlg.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/newchart_dlg.h"

using namespace chartselect;

namespace chartselect {

namespace {

constexpr MsgBoxStyle kStop = 16;
// Indexed by the page constants, like kHelpTopics and kPageLists. The entries of the three tables
// must stay in the same order, or a tab gets the caption, help or controls of another page.
constexpr uint32_t kCaptionIds[kScanPages] = {kIdsSignalsTab, kIdsSecuritiesTab, kIdsChartsTab,
                                              kIdsPercentTab, kIdsFundamentalTab, kIdsResultsTab};
constexpr uint32_t kHelpTopics[kScanPages] = {77831, 77829, 77830, 77834, 77835, 77833};
// The controls of each page, in the order of their lists.
const std::vector<int> kPageLists[kScanPages] = {
    {1048, 1049, 1050, 211, 136, 135, 213, 125, 214, 1055, 134, 122, 133},
    {1052, 211, 101, 114, 115, 116, 117, 146, 144, 124, 230, 102, 103, 48, 51, 39, 40, 41, 42, 231, 44, 232, 43, 218},
    {1047, 211, 1732, 155, 1121, 1088, 1091, 1137, 216, 217, 118},
    {211, 1053, 145, 204, 119, 208, 202, 120, 209, 203, 126, 206, 205, 121, 207, 152},
    {211, 1058, 1062, 1060, 1061, 1059, 1057, 233, 234, 1051, 235, 236, 237, 240, 241, 242},
    {200, 127, 104, 107, 105, 106, 225, 224, 220, 226, 219, 227, 221, 222, 228, 223, 229},
};
// The sort table: the list's sort keys and their texts.
struct SortEntry {
  // Stored as the item data of the sort combo's entry, so the choice is read back as a key and
  // does not depend on the entry's position or text.
  int32_t key;
  uint32_t textId;
};
// The entry with text id 0 ends the table: the loop in initScanPages stops there, so new sort
// orders go before it.
constexpr SortEntry kSortTable[] = {{SORT_BY_NAME, 5269}, {SORT_BY_SYMBOL, 5270}, {0, 0}};
constexpr float kTreeStops[4] = {0.385f, 0.572f, 0.694f, 0.828f};

// The controls.
enum : int {
  // CheckRadioButton takes a range of ids, so the radio pairs 40/41 and 1060/1061 must stay
  // neighbours, lower id first. An id between them would be unchecked along with the pair.
  kScanSecurities = 136, kScanCharts = 135, kPercentSignals = 134, kFundamentalSignals = 1055,
  kAlertSignals = 133, kSystemSignals = 122, kCountEdit = 125, kStartDate = 146,
  kCloseEdit = 121, kHighEdit = 120, kLowEdit = 126, kVolumeEdit = 119, kEveryChange = 152,
  kPercentGroup = 145, kLatestOnly = 127, kOpenHits = 104, kPrintHits = 105, kPrintReports = 106,
  kPrintScanReport = 107, kWriteFile = 224, kResultFile = 219, kDeleteFile = 220, kAddToGroup = 221,
  kEmptyGroup = 222, kResultGroup = 223, kEditGroups = 229, kIgnoreMissing = 1057, kListDetails = 1059,
  kAllFilters = 1060, kAnyFilter = 1061, kFilterList = 233, kAddFilter = 234, kEditFilter = 1051,
  kDeleteFilter = 235, kDeleteAllFilters = 236, kTree = 101, kTemplateCombo = 114, kTemplateFolder = 115,
  kDataFolderButton = 116, kTemplateFolderButton = 117, kCheckedText = 124, kDataFolderText = 230,
  kCheckAll = 102, kUncheckAll = 103, kCheckHighlighted = 48, kToggleHighlighted = 51, kBySymbol = 40,
  kByName = 41, kSearchEdit = 42, kSortCombo = 43, kGroupCombo = 44, kSortLabel = 231, kGroupLabel = 232,
  kSelectAll = 216, kDeselectAll = 217,
};
// The shared search setting keeps the new-chart dialog's sense of it.
constexpr int32_t kSettingByName = 40, kSettingBySymbol = 41;

std::string text(UINT id) { return app::loadString(id); }

bool isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void setChecked(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// A control that the template lacks is passed over, so the page lists and update functions can
// name ids without checking them first.
void enableItem(HWND dialog, int id, bool on) {
  if (HWND h = GetDlgItem(dialog, id)) EnableWindow(h, on);
}

// The tab control's operations, bound by ordinal once.
struct TabLibrary {
  HMODULE module = nullptr;
  tabctl::CountFn setup = nullptr, setupAgain = nullptr, address = nullptr, activate = nullptr;
  tabctl::CaptionFn caption = nullptr;
  tabctl::StateFn state = nullptr;
  // When the library does not load, the pointers stay null and complete() answers false. The
  // module is kept loaded after binding, because the pointers lead into it.
  TabLibrary() {
    module = LoadLibrary(tabctl::kLibraryName);
    if (!module) return;
    auto bind = [&](uint16_t ordinal) { return GetProcAddress(module, MAKEINTRESOURCE(ordinal)); };
    setup = reinterpret_cast<tabctl::CountFn>(bind(tabctl::kSetup));
    setupAgain = reinterpret_cast<tabctl::CountFn>(bind(tabctl::kSetupAgain));
    address = reinterpret_cast<tabctl::CountFn>(bind(tabctl::kAddress));
    activate = reinterpret_cast<tabctl::CountFn>(bind(tabctl::kActivate));
    caption = reinterpret_cast<tabctl::CaptionFn>(bind(tabctl::kSetCaption));
    state = reinterpret_cast<tabctl::StateFn>(bind(tabctl::kSetState));
  }
  // One missing ordinal makes the whole set unusable. chooseSecurityFiles tests this before it
  // opens the dialog, which lets initScanPages call the functions without checks.
  bool complete() const { return setup && setupAgain && address && activate && caption && state; }
};
// The library is loaded and bound at the first call and the result is kept, a failed load
// included; later calls do not try again.
const TabLibrary& tabs() {
  static const TabLibrary library;
  return library;
}

// The tab is first addressed and then given its state, so the two calls must stay together and in
// this order. A grey tab tells the user that its signals or source are switched off on the Signals
// page.
void setTabState(HWND dialog, int tab, bool normal) {
  HWND control = GetDlgItem(dialog, kTabControl);
  if (!control || !tabs().complete()) return;
  tabs().address(control, static_cast<int16_t>(tab));
  tabs().state(control, normal ? tabctl::kStateNormal : tabctl::kStateGrey);
}

// One generator for the whole program, seeded with 1, so the pauses follow the same sequence in
// each run until setBlinkSeed starts another.
std::minstd_rand& blinkRandom() {
  static std::minstd_rand random(1);
  return random;
}
int g_blinkFrame = 1;

// The current directory, put back when the scope ends.
class KeepDirectory {
 public:
  // A failing getcwd, for instance on a path that does not fit the buffer, leaves saved_ empty,
  // and the destructor then changes nothing.
  KeepDirectory() {
    char here[4096] = {};
    if (getcwd(here, sizeof here)) saved_ = here;
  }
  ~KeepDirectory() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) {
      // The folder went away meanwhile: nothing to go back to.
    }
  }
  KeepDirectory(const KeepDirectory&) = delete;
  KeepDirectory& operator=(const KeepDirectory&) = delete;

 private:
  std::string saved_;
};

// The file name after a group or template marker; empty without one.
std::string afterMarker(const std::string& entry) {
  // The pointer leads into the text of entry, so the name is copied into the returned string
  // before the caller's entry can go away. A null answer becomes an empty string, which the
  // callers read as no file.
  const char* file = TextAfterGroupMarker(entry.c_str());
  return file ? file : std::string();
}

std::string numberText(uint32_t formatId, double value) {
  return app::fmt::formatArgs(text(formatId), 0, value).text;
}

}  // namespace

// Any number outside the table, such as the -1 that currentPage holds before the first page shows,
// gives the general topic of the set-up.
uint32_t scanHelpTopic(int page) { return page >= 0 && page < kScanPages ? kHelpTopics[page] : kHelpScan; }

void setBlinkSeed(uint32_t seed) { blinkRandom().seed(seed); }
int blinkFrame() { return g_blinkFrame; }

int32_t scanLoadMask(bool templateWanted, bool fundamentalsChecked,
                     const std::vector<studies::ScanFilterFields>& filters) {
  // Ticking the box is not enough: with an empty filter list there is nothing to test, so the scan
  // counts as one without fundamentals.
  const bool fundamentals = fundamentalsChecked && !filters.empty();
  if (!templateWanted && !fundamentals) return 0x10000;
  int32_t mask = 0x10010001;
  // The extra bits are for fundamentals without template signals. A single "eps" filter gives
  // 0x10010001 + 0x10 + 0x100 = 0x10010111, and a "DIVIDEND" filter beside it makes that
  // 0x10011111. With template signals wanted the same filters leave 0x10010001.
  if (fundamentals && !templateWanted) {
    mask |= 0x10;
    for (const auto& f : filters) {
      if (strcasecmp(f.key.c_str(), "EPS") == 0) mask |= 0x100;
      if (strcasecmp(f.key.c_str(), "DIVIDEND") == 0) mask |= 0x1000;
    }
  }
  return mask;
}

std::string filterLine(const studies::ScanFilterFields& filter) {
  std::string field = studies::describeScanFilterField(filter.key);
  if (field.empty()) field = filter.key;
  // Comparisons 1 to 6 map to six texts in a row, so 3 reads 5571 + 3 - 1 = 5573. Any other value
  // leaves the middle column empty instead of loading an unrelated text.
  const std::string comparison =
      filter.comparison >= 1 && filter.comparison <= 6 ? text(kIdsComparisonFirst + filter.comparison - 1) : "";
  // The two tabs meet the two tab stops that fillFilterList sets; a further column needs a further
  // stop there.
  return app::fmt::formatArgs("%s\t%s\t%.6f", 0, field.c_str(), comparison.c_str(), double(filter.value)).text;
}

}  // namespace chartselect

// The tree must still exist when it is taken off the list code's record, and the members go only
// after this body has run. Normally WM_DESTROY has already done this and tree is null here. The
// icon is a bare handle, so it is destroyed by hand.
ChartSelectDlg::Scan::~Scan() {
  if (tree) secdb::forgetTreeListControl(tree.get());
  if (blinkIcon) DestroyIcon(blinkIcon);
}

// ----- Entry -----------------------------------------------------------------------------------

VOrdCollect* ChartSelectDlg::chooseSecurityFiles(const VString* directory, VString* name, const VString* filter,
                                                 const VString* title, const char* templateName,
                                                 studies::ScanSettings* settings, BillBoard* waitBoard) {
  if (!settings) return nullptr;
  // Tested before any state is built, so this way out has only the wait board to free; the
  // notifier and the application list have not been touched yet.
  if (!TreeList::loadControl() || !tabs().complete()) {
    delete waitBoard;
    MsgBoxText(kStop, owner_, app::idText(appTitleId).c_str(), "%s",
               "The scan set-up cannot be shown: its tab or tree control is missing.");
    return nullptr;
  }
  // The dialog's own modal state is the notifier's while it runs.
  const VNotifier::ModalState savedModal = notifier ? notifier->setModalState({}) : VNotifier::ModalState{};
  // Lives from here to endScan. The page functions dereference scan_ without a check and therefore
  // work only while the set-up runs.
  scan_ = std::make_unique<Scan>();
  Scan& s = *scan_;
  s.settings = settings;
  s.handedBoard = waitBoard;
  {
    // The block ends before the dialog runs, so what opening a list does to the current directory
    // is undone, while the folder that the dialog itself leaves behind stays.
    KeepDirectory here;
    // The data folder: the application list's when the record has none.
    if (settings->dataDirectory.isEmpty() && appSecurityList)
      settings->dataDirectory = VPathString(appSecurityList->directory().str().c_str());
    const bool same = appSecurityList &&
                      strcasecmp(settings->dataDirectory.str().c_str(), appSecurityList->directory().str().c_str()) == 0;
    // The application's own list serves when folder and format both match, when the record has no
    // format yet (0), or when the folder matches and the list is still to be loaded. Otherwise the
    // set-up reads a private list, which it owns.
    if (appSecurityList && ((same && settings->listFormat == appSecurityList->formatKind()) ||
                            settings->listFormat == 0 || (!appSecurityList->isLoaded() && same))) {
      if (!appSecurityList->isLoaded()) secdb::openSecurityList(appSecurityList);
      // Read after the list is open, so a record that came with format 0 now holds the real one,
      // and the page code can compare formats.
      settings->listFormat = appSecurityList->formatKind();
      useSecurityList(appSecurityList, false);
    } else {
      // A record without a format opens as format 1.
      auto* own = new SecurityList(settings->dataDirectory.str().c_str(), settings->listFormat ? settings->listFormat : 1);
      own->readIndex(nullptr);
      useSecurityList(own, true);
    }
    // The group's name is copied before the filter is cleared below, because it is needed again
    // after the dialog to put the filter back.
    if (appSecurityList && appSecurityList->groupFilter())
      s.savedGroupName = appSecurityList->groupFilter()->fileName.str();
    if (s.list == appSecurityList && appSecurityList) appSecurityList->setGroupFilter(nullptr, nullptr);
    // The templates' folder: that of the record's template, else the charts'.
    const std::string templ = settings->templateName ? settings->templateName->str() : std::string();
    s.templateDirectory = !templ.empty() ? VPathString(platform::path::directory(templ).c_str())
                                         : appSettingsArchive.chartDirectory;
    s.templateIndex = settings->templateIndex;
  }
  // Must come before the dialog runs: the page switch made during its start already walks these
  // lists.
  buildPageControls();
  mode_ = 0;
  // The files come from the selection; the name the dialog answers is not needed.
  delete run(false, directory, name, filter, title, templateName ? templateName : kSelectTemplate);
  // The collection passes to the caller here, before endScan frees whatever is still in
  // selectedFiles_. After a cancel it is not taken, and endScan disposes of it.
  VOrdCollect* chosen = accepted_ ? takeSelectedFiles() : nullptr;
  // An OK with securities alone can come without any chart file. The empty collection tells the
  // caller that the settings were accepted, while null means cancelled.
  if (!chosen && accepted_) chosen = new VOrdCollect();
  accepted_ = false;
  // The application list's group filter is the same after as before.
  if (appSecurityList) {
    // Cleared first, so a filter set by the dialog does not outlast it when there was none before;
    // the saved one is then applied again by name.
    appSecurityList->setGroupFilter(nullptr, nullptr);
    if (!s.savedGroupName.empty())
      appSecurityList->setGroupFilter(s.savedGroupName.c_str(), appSecurityList->directory().str().c_str());
  }
  // s refers into scan_, so nothing may use it after this call. A private list goes with it, which
  // is why the application list's filter is put back first.
  endScan();
  if (notifier) notifier->setModalState(savedModal);
  return chosen;
}

VOrdCollect* studies::runScanSetUp(VWindow* owner, const std::string& folder, ScanSettings& settings) {
  // The dialog object lasts for this one call. An empty folder is passed on as null rather than as
  // an empty path.
  ChartSelectDlg dialog(owner, kHelpScan);
  const VString directory(folder.c_str()), filter(text(kIdsScanFilter).c_str()), title(text(kIdsScanTitle).c_str());
  return dialog.chooseSecurityFiles(folder.empty() ? nullptr : &directory, nullptr, &filter, &title, kScanTemplate,
                                    &settings, nullptr);
}

void ChartSelectDlg::useSecurityList(SecurityList* list, bool owned) {
  Scan& s = *scan_;
  // Resetting a unique_ptr to the pointer it already holds would delete the list and keep a
  // dangling pointer, hence the test. Changing to a list that is not owned resets to null, which
  // frees the former private list; pointers into that list are dead from then on.
  if (s.ownList.get() != list) s.ownList.reset(owned ? list : nullptr);
  s.list = list;
}

void ChartSelectDlg::endScan() {
  // Still set only when the chosen files were not taken over. The collection does not free its
  // elements by itself, so they go first.
  if (selectedFiles_) {
    selectedFiles_->freeContents();
    delete selectedFiles_;
    selectedFiles_ = nullptr;
  }
  scan_.reset();
}

// Page and tab numbers are the same here. Each list gets a closing -1, at which the loops in
// showScanPage stop, so a -1 in the middle of a list would cut off the rest.
void ChartSelectDlg::buildPageControls() {
  Scan& s = *scan_;
  for (int page = 0; page < kScanPages; ++page) {
    s.pageTab[page] = page;
    s.pageControls[page] = kPageLists[page];
    s.pageControls[page].push_back(-1);
  }
}

// ----- Pages -----------------------------------------------------------------------------------

namespace {

// Frame 1 is the open picture, which rests most of the time, and 0 the closed one. The frame is
// also noted for blinkFrame().
void setBlinkFrame(HWND dialog, ChartSelectDlg::Scan& s, int frame) {
  HINSTANCE module = platform::res::findResourceHandle(RT_GROUP_ICON,
                                                       platform::res::ResName(frame ? kBlinkOpenIcon : kBlinkClosedIcon),
                                                       platform::res::HandleOwner::ClassLibrary);
  HICON icon = LoadIcon(module, MAKEINTRESOURCE(frame ? kBlinkOpenIcon : kBlinkClosedIcon));
  HWND control = GetDlgItem(dialog, kBlinkIcon);
  if (control) {
    SendMessage(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
  }
  // The old icon is destroyed only after the control has been given the new one and repainted;
  // otherwise the control could draw from a dead handle.
  if (s.blinkIcon) DestroyIcon(s.blinkIcon);
  s.blinkIcon = icon;
  g_blinkFrame = frame;
}

// Runs when the box on the Signals page changes and again whenever the page is shown, because
// showScanPage enables all the controls of a page without looking at this box.
void updatePercentPage(HWND dialog) {
  const bool on = isChecked(dialog, kPercentSignals);
  for (int id : {kPercentGroup, kVolumeEdit, kHighEdit, kCloseEdit, kLowEdit, kEveryChange}) enableItem(dialog, id, on);
  setTabState(dialog, kPercentPage, on);
}

void updateSourceTabs(HWND dialog) {
  const bool securities = isChecked(dialog, kScanSecurities), charts = isChecked(dialog, kScanCharts);
  // OK is available as soon as one source is ticked. Whether anything was chosen in that source is
  // tested later, in scanOk.
  enableItem(dialog, IDOK, securities || charts);
  setTabState(dialog, kSecuritiesPage, securities);
  setTabState(dialog, kChartsPage, charts);
}

void updateFundamentalTab(HWND dialog) { setTabState(dialog, kFundamentalPage, isChecked(dialog, kFundamentalSignals)); }

void updateResultFileControls(HWND dialog) {
  const bool on = isChecked(dialog, kWriteFile);
  enableItem(dialog, kResultFile, on);
  enableItem(dialog, kDeleteFile, on);
}

// Hits can go into a group only for a list of the program's own format. With a foreign list all
// four controls are disabled even when the box is ticked; with a native one the box is enabled and
// the other three follow its tick.
void updateResultGroupControls(HWND dialog, SecurityList* list) {
  const bool native = list && list->formatKind() == FORMAT_OWN;
  enableItem(dialog, kAddToGroup, native);
  const bool on = native && isChecked(dialog, kAddToGroup);
  for (int id : {kEmptyGroup, kResultGroup, kEditGroups}) enableItem(dialog, id, on);
}

// The sort and group combos belong to lists of the program's own format.
bool isSortOrGroup(int id) { return id == kSortCombo || id == kGroupCombo || id == kSortLabel || id == kGroupLabel; }

}  // namespace

void ChartSelectDlg::initScanPages(HWND dialog) {
  Scan& s = *scan_;
  studies::ScanSettings& r = *s.settings;
  // No page is shown yet. Without this, showScanPage would take the first page for the current one
  // and return before hiding the controls of the others.
  s.currentPage = -1;
  KeepDirectory here;
  // The securities tree is built at the first visit to its page. Until then the count comes from
  // the record's stored group, so an OK without that visit still knows that securities are chosen.
  if (!s.tree) s.checkState.checkedCount = r.securityGroup ? int32_t(r.securityGroup->count()) : 0;
  ShowWindow(GetDlgItem(dialog, kBlinkIcon), SW_SHOW);
  setBlinkFrame(dialog, s, 1);
  HWND tabControl = GetDlgItem(dialog, kTabControl);
  tabs().setup(tabControl, kScanPages);
  tabs().setupAgain(tabControl, kScanPages);
  for (int page : {kSecuritiesPage, kChartsPage, kFundamentalPage, kPercentPage, kResultsPage, kSignalsPage}) {
    tabs().address(tabControl, static_cast<int16_t>(s.pageTab[page]));
    tabs().caption(tabControl, text(kCaptionIds[page]).c_str());
  }
  tabs().activate(tabControl, 0);
  // The tab control is a sibling of the page controls and covers the same area, so it goes to the
  // bottom of the order; higher up it could cover them.
  SetWindowPos(tabControl, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(tabControl, SW_SHOW);

  setChecked(dialog, kScanSecurities, r.scanSecurityList);
  setChecked(dialog, kScanCharts, r.scanChartFiles);
  setChecked(dialog, kPercentSignals, r.scanPriceVolumeChanges);
  setChecked(dialog, kFundamentalSignals, r.scanFundamentals);
  setChecked(dialog, kAlertSignals, r.scanAlertSignals);
  setChecked(dialog, kSystemSignals, r.scanSystemSignals);
  setChecked(dialog, kLatestOnly, r.latestSignalOnly);
  setChecked(dialog, kOpenHits, r.openHitCharts);
  setChecked(dialog, kPrintHits, r.printHitCharts);
  setChecked(dialog, kPrintReports, r.printHitSystemReports);
  setChecked(dialog, kPrintScanReport, r.printScanReport);
  SetDlgItemText(dialog, kCountEdit, app::fmt::formatArgs(text(kIdsCountFormat), 0, r.lookbackBars).text.c_str());
  SetDlgItemText(dialog, kStartDate, r.startDate.formatDate(3, 3, 3, '/'));
  // The record holds fractions and the edits show percent: 0.05 appears as 5. storeScanSettings
  // divides by 100 again, so the two places must change together.
  const std::pair<int, float> thresholds[] = {
      {kCloseEdit, r.closeChange}, {kHighEdit, r.highChange}, {kLowEdit, r.lowChange}, {kVolumeEdit, r.volumeChange}};
  for (const auto& [id, value] : thresholds)
    SetDlgItemText(dialog, id, numberText(kIdsThresholdFormat, double(value) * 100.0).c_str());
  // The record and the box state opposite things: the box is ticked when a single change is not
  // enough. storeScanSettings turns it round again.
  setChecked(dialog, kEveryChange, !r.anyChangeSuffices);
  if (!r.scanLogPath.isEmpty()) SetDlgItemText(dialog, kResultFile, r.scanLogPath.str().c_str());
  setChecked(dialog, kWriteFile, r.keepScanLog);
  setChecked(dialog, kDeleteFile, r.newScanLogEachRun);

  // Needs the list that chooseSecurityFiles picked, and sets that list's group filter as well as
  // filling the combos.
  fillGroupCombos(dialog);
  setChecked(dialog, kAddToGroup, r.saveHitsToGroup);
  setChecked(dialog, kEmptyGroup, r.clearHitGroup);
  if (!s.sortCombo) s.sortCombo = std::make_unique<DialogCombo>(GetDlgItem(dialog, kSortCombo));
  for (const SortEntry* e = kSortTable; e->textId; ++e) {
    // The data goes to the position the combo answers, which need not be the table's order if the
    // combo sorts its entries.
    const int at = s.sortCombo->appendString(text(e->textId).c_str());
    s.sortCombo->setItemData(at, uintptr_t(e->key));
  }

  showScanPage(dialog, kSignalsPage);

  setChecked(dialog, kIgnoreMissing, r.ignoreMissingFundamentals);
  setChecked(dialog, kListDetails, r.listFundamentalDetails);
  CheckRadioButton(dialog, kAllFilters, kAnyFilter, r.allFiltersMustPass ? kAllFilters : kAnyFilter);
  // The Fundamental page works on these copies, so a cancel leaves the record's filters as they
  // were. An object in the record that is not a filter of this type is passed over.
  s.filterCopy.clear();
  if (r.fundamentalFilters)
    for (uint32_t i = 0; i < r.fundamentalFilters->count(); ++i)
      if (const auto* f = dynamic_cast<const studies::ScanFilterFields*>(r.fundamentalFilters->at(i)))
        s.filterCopy.push_back(*f);

  fillTemplateList(dialog);
  fillFilterList(dialog);
  // These five calls derive tab greying and enabled controls from the boxes, so they come after
  // the boxes are set and after showScanPage, which disables the controls of the other pages.
  updatePercentPage(dialog);
  updateSourceTabs(dialog);
  updateResultFileControls(dialog);
  updateResultGroupControls(dialog, s.list);
  updateFundamentalTab(dialog);
  // One tick a second. Counting down from 5, the fourth tick reaches 1 and closes the picture, and
  // the fifth reaches 0 and opens it again.
  SetTimer(dialog, kBlinkTimer, 1000, nullptr);
  s.blinkCountdown = 5;
}

void ChartSelectDlg::showScanPage(HWND dialog, int page) {
  Scan& s = *scan_;
  // A page already showing is left alone. Code that needs it built again sets currentPage to -1
  // first, as editGroups does.
  if (page == s.currentPage || page < 0 || page >= kScanPages) return;
  s.currentPage = page;
  // Everything is hidden before the page's own controls come back, because pages share controls:
  // 211 stands in five of the six lists, and hiding after showing would take it away again.
  for (const auto& list : s.pageControls)
    for (int id : list) {
      if (id == -1) break;
      if (HWND h = GetDlgItem(dialog, id)) {
        ShowWindow(h, SW_HIDE);
        // Hiding alone is not enough: a hidden control that is still enabled can answer its
        // keyboard mnemonic.
        EnableWindow(h, FALSE);
      }
    }
  UpdateWindow(dialog);
  // WM_SETREDRAW with TRUE also marks a window as visible, so during the dialog's start it would
  // show the dialog too early; the pair is sent only afterwards.
  const bool redraw = !chartselect::initialising();
  if (redraw) SendMessage(dialog, WM_SETREDRAW, FALSE, 0);
  const bool native = s.list && s.list->formatKind() == FORMAT_OWN;
  std::vector<int> shown;
  for (int id : s.pageControls[page]) {
    if (id == -1) break;
    // For a foreign list these four are neither enabled nor added to shown, so they stay hidden
    // and disabled from the loop above.
    if (page == kSecuritiesPage && !native && isSortOrGroup(id)) continue;
    enableItem(dialog, id, true);
    shown.push_back(id);
  }
  // Every control of the page was just enabled, so the pages with dependent controls now disable
  // those whose box is off. This happens before anything is shown, and no control flashes up in
  // the wrong state.
  switch (page) {
    case kPercentPage:
      updatePercentPage(dialog);
      break;
    case kResultsPage:
      updateResultFileControls(dialog);
      updateResultGroupControls(dialog, s.list);
      break;
    default:
      break;
  }
  for (int id : shown)
    if (HWND h = GetDlgItem(dialog, id))
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Texts and places set here replace those of the template, so a change to these controls in the
  // template alone has no effect. The moves do not repaint; the invalidation below does.
  if (page == kSecuritiesPage) {
    moveDialogControl(dialog, 1052, "Select securities to scan. If scanning alerts or trading systems select template below.",
                      12, 28, 285, 10);
    moveDialogControl(dialog, 144, "Start date for calculating Trading Systems and Custom Alerts:", 34, 46, 205, 11);
  } else if (page == kSignalsPage) {
    moveDialogControl(dialog, 1050, "I wish to scan for the following types of signals:", 12, 112, 222, 10);
    moveDialogControl(dialog, kPercentSignals, "Price/Volume percent changes, defined on % Change tab", 21, 127, 253, 10);
    moveDialogControl(dialog, kFundamentalSignals, "Fundamentals, defined on Fundamental tab", 21, 142, 253, 10);
    moveDialogControl(dialog, kAlertSignals, "Alert signals, defined in security templates and charts", 21, 157, 253, 10);
    moveDialogControl(dialog, kSystemSignals, "Trading System buy/sell signals, defined in security templates and charts",
                      21, 172, 260, 10);
    moveDialogControl(dialog, 1049, "Select the items you wish to scan and the types of signals you wish to scan for.",
                      12, 28, 282, 10);
  }
  if (redraw) SendMessage(dialog, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  // Goes straight into the record at each page change and therefore stays after a cancel too.
  s.settings->lastPage = page;
}

// ----- Messages --------------------------------------------------------------------------------

UINT_PTR ChartSelectDlg::onScanMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  Scan& s = *scan_;
  // Assumed at first; a message that leaves the switch by break reaches the end, where it is
  // reported as not handled.
  handled = true;
  switch (message) {
    case WM_TIMER:
      // Timers with another id may belong to the common dialog and are passed on.
      if (wParam != kBlinkTimer) break;
      if (--s.blinkCountdown == 1) {
        setBlinkFrame(dialog, s, 0);
      } else if (s.blinkCountdown <= 0) {
        setBlinkFrame(dialog, s, 1);
        // The next round lasts 5 to 18 ticks: a random 0 gives 5, and 13 gives 18. The picture
        // closes one tick before the round ends.
        s.blinkCountdown = 5 + int(blinkRandom()() % 14);
      }
      return 1;
    case tabctl::kNotifyMessage: {
      const int page = LOWORD(lParam);
      showScanPage(dialog, page);
      // The tree is filled on demand, since that can take long for a large list. It comes after
      // the page switch because fillSecurityTree enables the sort and group controls only when the
      // Securities page is current.
      if (page == kSecuritiesPage && !s.tree) fillSecurityTree(dialog);
      return 1;
    }
    case WM_DESTROY:
      KillTimer(dialog, kBlinkTimer);
      if (s.tree) {
        // Done while the tree's window still exists, as a parent gets WM_DESTROY before its
        // children are destroyed. The message is then reported as not handled, so the general
        // handling sees it too.
        secdb::forgetTreeListControl(s.tree.get());
        s.tree.reset();
      }
      handled = false;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case kPercentSignals:
          updatePercentPage(dialog);
          return 1;
        case kScanSecurities:
        case kScanCharts:
          updateSourceTabs(dialog);
          return 1;
        case kFundamentalSignals:
          updateFundamentalTab(dialog);
          return 1;
        case kWriteFile:
          updateResultFileControls(dialog);
          return 1;
        case kAddToGroup:
          updateResultGroupControls(dialog, s.list);
          return 1;
        case kEditGroups:
          editGroups(dialog);
          return 1;
        case kSelectAll:
        case kDeselectAll: {
          HWND list = GetDlgItem(dialog, kDescriptionList);
          // Index -1 means all lines of a multiple-selection list box.
          SendMessage(list, LB_SETSEL, id == kSelectAll, -1);
          // A selection made by message sends no notification, so the change is announced by hand
          // and the dialog's usual handling of the list runs.
          SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kDescriptionList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
          if (id == kSelectAll) SetDlgItemText(dialog, edt1, fileAt(dialog, 0).c_str());
          return 1;
        }
        case kAddFilter:
          addFilter(dialog);
          return 1;
        case kEditFilter:
          editFilter(dialog);
          return 1;
        case kDeleteFilter:
          deleteFilter(dialog);
          return 1;
        case kDeleteAllFilters:
          deleteAllFilters(dialog);
          return 1;
        case kBySymbol:
        case kByName:
          // Both radios also send other notifications; they count as handled but must not start a
          // search or move the focus.
          if (code == BN_CLICKED) onSearchBy(dialog, id);
          return 1;
        case kSearchEdit:
          if (code == EN_CHANGE) findSecurity(dialog);
          return 1;
        case kSortCombo:
          if (code == CBN_SELCHANGE) onSortOrder(dialog, s.sortCombo ? s.sortCombo->selectedItem() : -1);
          return 1;
        case kGroupCombo:
          if (code == CBN_SELCHANGE) onGroupFilter(dialog);
          return 1;
        case kCheckAll:
        case kUncheckAll:
        case kCheckHighlighted:
        case kToggleHighlighted:
          checkSecurities(dialog, id);
          return 1;
        case kDataFolderButton:
        case kTemplateFolderButton:
          changeDirectory(dialog, id);
          return 1;
        // Nothing to do while the user chooses: storeTemplateChoice and templateSignalsWanted read
        // the combo at OK.
        case kTemplateCombo:
          return 1;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  handled = false;
  return 0;
}

// ----- OK --------------------------------------------------------------------------------------

bool ChartSelectDlg::scanOk(HWND dialog) {
  Scan& s = *scan_;
  // beginWait and endWait must balance, so both ways out below call endWait exactly once.
  if (notifier) notifier->beginWait();
  const Date now;
  VWindow* frame = VWindow::of(app::mainFrameWindow());
  s.waitBoard = std::make_unique<BillBoard>(frame, text(kIdsCheckingSettings).c_str(), 1, board::MessageBoard, 0);
  Date start;
  const bool parsed = start.setFromText(itemText(dialog, kStartDate).c_str()) && start.valid;
  if (parsed) {
    // The typed day takes the present hour, minute and second. Typed for yesterday at 14:30:10, it
    // becomes yesterday 14:30:10, so the comparison with now is not decided by a midnight start.
    int month = 0, day = 0, year = 0;
    start.getDate(month, day, year);
    start.setDateTime(day, month, year, now.hour(0), now.minute(0), now.second(0), 0);
  }
  // A single-selection list answers LB_ERR, which is -1, so the test below asks for more than 0
  // rather than for not 0.
  const int selectedLines = static_cast<int>(SendDlgItemMessage(dialog, kDescriptionList, LB_GETSELCOUNT, 0, 0));
  const bool chosen = s.checkState.checkedCount != 0 || selectedLines > 0;
  // The record is written only after all three conditions hold. A refused OK leaves the dialog
  // open with the fields that an OK stores unchanged.
  if (chosen && parsed && start < now) {
    s.settings->startDate = start;
    storeScanSettings(dialog);
    if (notifier) notifier->endWait();
    s.waitBoard.reset();
    return true;
  }
  if (notifier) notifier->endWait();
  s.waitBoard.reset();
  // The wait board is down before a message shows. One message at a time: an unreadable date comes
  // first, then a start that is not in the past, and an empty choice last.
  if (!parsed)
    MsgBoxText(kStop, nullptr, app::idText(appTitleId).c_str(), "%s%s", text(kIdsBadStartDate).c_str(), dateErrorText());
  else if (!(start < now))
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsStartNotBeforeToday);
  else
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsNothingChosen);
  return false;
}

void ChartSelectDlg::storeScanSettings(HWND dialog) {
  Scan& s = *scan_;
  studies::ScanSettings& r = *s.settings;
  r.scanSecurityList = isChecked(dialog, kScanSecurities);
  r.scanChartFiles = isChecked(dialog, kScanCharts);
  r.scanPriceVolumeChanges = isChecked(dialog, kPercentSignals);
  r.scanFundamentals = isChecked(dialog, kFundamentalSignals);
  r.scanAlertSignals = isChecked(dialog, kAlertSignals);
  r.scanSystemSignals = isChecked(dialog, kSystemSignals);
  const long count = std::strtol(itemText(dialog, kCountEdit).c_str(), nullptr, 10);
  // A negative count stands for as many as possible, so -1 becomes 32767. Text without a number
  // reads as 0, and values too large for the field stop at INT32_MAX.
  r.lookbackBars = count < 0 ? 32767 : int32_t(std::min<long>(count, INT32_MAX));
  // Pairs by position with edits below; both arrays must keep the same order. A typed 2.5 is
  // stored as 0.025, and text without a number as 0.
  float* thresholds[] = {&r.closeChange, &r.highChange, &r.lowChange, &r.volumeChange};
  const int edits[] = {kCloseEdit, kHighEdit, kLowEdit, kVolumeEdit};
  for (int i = 0; i < 4; ++i) *thresholds[i] = float(std::strtod(itemText(dialog, edits[i]).c_str(), nullptr) / 100.0);
  r.anyChangeSuffices = isChecked(dialog, kEveryChange) ? 0 : 1;
  r.latestSignalOnly = isChecked(dialog, kLatestOnly);
  r.openHitCharts = isChecked(dialog, kOpenHits);
  r.printHitCharts = isChecked(dialog, kPrintHits);
  r.printHitSystemReports = isChecked(dialog, kPrintReports);
  r.printScanReport = isChecked(dialog, kPrintScanReport);
  storeTemplateChoice(dialog);
  // True when a ticked signal type is really present in the chosen template. It decides both
  // whether the start date counts and how much data the load mask asks for.
  const bool wanted = chartselect::templateSignalsWanted(dialog, s);
  r.useStartDate = wanted ? 1 : 0;
  r.loadPeriod = scanLoadMask(wanted, isChecked(dialog, kFundamentalSignals), s.filterCopy);
  r.scanLogPath = VPathString(itemText(dialog, kResultFile).c_str());
  r.keepScanLog = isChecked(dialog, kWriteFile);
  r.newScanLogEachRun = isChecked(dialog, kDeleteFile);
  // Entry 0 is the line for no group. An entry that carries no marker gives an empty name and so
  // an empty path.
  const int resultEntry = s.resultGroupCombo ? s.resultGroupCombo->selectedItem() : -1;
  r.hitGroupPath = VPathString(
      resultEntry >= 0 ? afterMarker(comboText(s.resultGroupCombo->hwnd(), resultEntry)).c_str() : "");
  r.saveHitsToGroup = isChecked(dialog, kAddToGroup);
  r.clearHitGroup = isChecked(dialog, kEmptyGroup);
  // Entry 0 is the line for all securities, which means no filter, so only later entries give a
  // file name.
  const int groupEntry = s.groupFilterCombo ? s.groupFilterCombo->selectedItem() : -1;
  r.groupFileName = VPathString(
      groupEntry > 0 ? afterMarker(comboText(s.groupFilterCombo->hwnd(), groupEntry)).c_str() : "");
  // A foreign list has no sort combo: its own order is kept.
  const int sortEntry = s.sortCombo ? s.sortCombo->selectedItem() : -1;
  r.sortKey = sortEntry >= 0 ? int32_t(s.sortCombo->itemData(sortEntry)) : (s.list ? s.list->sortKey() : 0);
  r.ignoreMissingFundamentals = isChecked(dialog, kIgnoreMissing);
  r.listFundamentalDetails = isChecked(dialog, kListDetails);
  r.allFiltersMustPass = isChecked(dialog, kAllFilters) ? 1 : 0;
  // The copies go into the record as the editor's own filter objects.
  if (r.fundamentalFilters && studies::scanFilterMaker()) {
    r.fundamentalFilters->freeContents();
    for (const auto& f : s.filterCopy)
      if (VObject* item = studies::makeScanFilter(f)) r.fundamentalFilters->add(item);
  }
}

// ----- The securities tree ---------------------------------------------------------------------

void ChartSelectDlg::showCheckedCount(HWND dialog) {
  Scan& s = *scan_;
  // The total follows the list as it is now, so a group filter on it lowers this number.
  const int32_t total = s.list ? s.list->count() : 0;
  SetDlgItemText(dialog, kCheckedText,
                 app::fmt::formatArgs(text(kIdsCheckedCount), 0, s.checkState.checkedCount, total).text.c_str());
}

int16_t ChartSelectDlg::fillSecurityTree(HWND dialog) {
  Scan& s = *scan_;
  KeepDirectory here;
  secdb::WaitCursor wait;
  // Built once per dialog; later calls, after a change of folder, order or group, only refill it.
  if (!s.tree) {
    s.tree = std::make_unique<TreeList>(kTree, dialog);
    s.tree->uponNotify(this, &ChartSelectDlg::onTreeCheck, &ChartSelectDlg::onTreeDoubleClick, nullptr, nullptr);
    s.tree->setTabStops(kTreeStops, 4);
    if (VFont* font = studies::dialogFont()) s.tree->setFont(font);
    const bool byName = appSettingsArchive.displayChoice == kSettingByName;
    CheckRadioButton(dialog, kBySymbol, kByName, byName ? kByName : kBySymbol);
    // Starts afresh on the record's own group object. Ticks therefore change that group as they
    // are made, not at OK, and a cancel does not take them back.
    s.checkState = CheckListSelection{};
    s.checkState.group = s.settings->securityGroup;
    s.checkState.showSymbol = s.checkState.showBeginDate = s.checkState.showEndDate = 1;
  }
  s.tree->removeAll();
  SetDlgItemText(dialog, kDataFolderText, s.list ? s.list->directory().str().c_str() : "");
  if (s.list) secdb::fillCheckList(*s.list, s.tree.get(), &s.checkState);
  // Also covers a list with entries that put nothing into the tree. The one line added is a
  // message; onTreeCheck does not toggle it while the list is empty.
  if (!s.list || s.list->count() == 0 || s.tree->count() == 0) {
    s.tree->removeAll();
    s.tree->addString(text(kIdsNoSecurities).c_str(), -1);
  }
  // Row -1 toggles nothing and just brings the count text up to date.
  onTreeCheck(-1);
  const bool native = s.list && s.list->formatKind() == FORMAT_OWN;
  for (int id : {kSortCombo, kGroupCombo, kSortLabel, kGroupLabel}) {
    ShowWindow(GetDlgItem(dialog, id), native ? SW_SHOW : SW_HIDE);
    // This also runs while the Results page is up, from editGroups. The controls must then stay
    // disabled, or they would take keys on a page they do not belong to.
    enableItem(dialog, id, native && s.currentPage == kSecuritiesPage);
  }
  if (native && s.sortCombo)
    for (int k = 0; k < s.sortCombo->count(); ++k)
      if (int32_t(s.sortCombo->itemData(k)) == s.list->sortKey()) s.sortCombo->selectItem(k);
  return 1;
}

TreeList* ChartSelectDlg::securityTree() const { return scan_ ? scan_->tree.get() : nullptr; }

int16_t ChartSelectDlg::onTreeCheck(int32_t row) {
  if (!scan_ || !dialogWindow_) return 1;
  Scan& s = *scan_;
  // A plain click toggles only on the check picture, so a click on the text can highlight a row
  // without ticking it. Both notifications carry the row, and the row is used directly as the
  // list's index.
  if (row >= 0 && s.tree && s.list && s.list->count() > 0 && (s.tree->hitOnPicture() || s.doubleClick))
    secdb::setItemChecked(*s.list, row, s.tree.get(), &s.checkState, 2);
  showCheckedCount(dialogWindow_);
  return 1;
}

int16_t ChartSelectDlg::onTreeDoubleClick(int32_t row) {
  if (!scan_) return 1;
  // The flag lets onTreeCheck toggle wherever the row was hit. It is cleared at once, so the next
  // single click is judged by its position again.
  scan_->doubleClick = true;
  onTreeCheck(row);
  scan_->doubleClick = false;
  return 1;
}

void ChartSelectDlg::checkSecurities(HWND dialog, int button) {
  Scan& s = *scan_;
  if (!s.tree || !s.list || s.list->count() == 0) return;
  secdb::WaitCursor wait;
  // Repainting is off during the change, as a large list would otherwise redraw row by row. The
  // way out above comes before this line, so redraw is switched on again in every case.
  s.tree->setRedraw(false);
  // The last two arguments work together: 1 for the whole list or 0 for the highlighted rows, then
  // 0 to check, 1 to uncheck and 2 to toggle.
  switch (button) {
    case kCheckAll:
      secdb::setAllChecked(*s.list, s.tree.get(), &s.checkState, 1, 0);
      break;
    case kUncheckAll:
      secdb::setAllChecked(*s.list, s.tree.get(), &s.checkState, 1, 1);
      break;
    case kCheckHighlighted:
      secdb::setAllChecked(*s.list, s.tree.get(), &s.checkState, 0, 0);
      break;
    default:
      secdb::setAllChecked(*s.list, s.tree.get(), &s.checkState, 0, 2);
      break;
  }
  s.tree->setRedraw(true);
  showCheckedCount(dialog);
}

void ChartSelectDlg::onSearchBy(HWND dialog, int radio) {
  CheckRadioButton(dialog, kBySymbol, kByName, radio);
  // Stored at once in the program's settings, where the numbers run the other way round from the
  // radio ids: the name radio 41 stores 40, and the symbol radio 40 stores 41.
  appSettingsArchive.displayChoice = radio == kByName ? kSettingByName : kSettingBySymbol;
  SetFocus(GetDlgItem(dialog, kSearchEdit));
  findSecurity(dialog);
}

void ChartSelectDlg::findSecurity(HWND dialog) {
  Scan& s = *scan_;
  if (!s.tree || !s.list) return;
  const std::string typed = studies::trimBlanks(itemText(dialog, kSearchEdit));
  if (typed.empty()) return;
  // The list's index is used as the tree's row, so the tree must be refilled whenever the list's
  // order or filter changes. Text without a match leaves the present highlight alone.
  const int32_t row = s.list->indexOfText(typed.c_str(), isChecked(dialog, kByName) ? 0 : 1);
  if (row < 0) return;
  s.tree->deselectItem(-1);
  s.tree->selectItem(row);
  s.tree->showItem(row);
}

void ChartSelectDlg::onSortOrder(HWND dialog, int index) {
  Scan& s = *scan_;
  if (!s.list || !s.sortCombo || index < 0) return;
  const auto key = int32_t(s.sortCombo->itemData(index));
  // Choosing the present order again costs nothing: no sorting, no board and no refill that would
  // lose the highlight.
  if (key == s.list->sortKey()) return;
  HWND tree = GetDlgItem(dialog, kTree);
  std::unique_ptr<BillBoard> board;
  if (VWindow* over = VWindow::of(tree)) board = std::make_unique<BillBoard>(over, text(kIdsSorting).c_str(), 1, board::MessageBoard, 0);
  secdb::WaitCursor wait;
  // Sorting moves the list's indices, so the tree is filled again right after. The board stays up
  // until both are done, since it goes at the end of the function.
  s.list->setSortOrder(key);
  fillSecurityTree(dialog);
}

void ChartSelectDlg::onGroupFilter(HWND dialog) {
  Scan& s = *scan_;
  if (!s.groupFilterCombo || !s.list) return;
  const int entry = s.groupFilterCombo->selectedItem();
  if (entry < 0) return;
  {
    secdb::WaitCursor wait;
    // The line for all securities has no marker and gives an empty name, which takes the filter
    // off.
    const std::string file = afterMarker(comboText(s.groupFilterCombo->hwnd(), entry));
    if (!file.empty()) s.list->setGroupFilter(file.c_str(), s.settings->dataDirectory.str().c_str());
    else s.list->setGroupFilter(nullptr, nullptr);
  }
  fillSecurityTree(dialog);
}

// ----- Folders ---------------------------------------------------------------------------------

namespace chartselect {
namespace {
// Empty until a higher layer installs one; the buttons test for that. The setters answer the
// former function, so a caller can put it back.
FolderPicker g_folderPicker;
GroupsEditor g_groupsEditor;
}  // namespace
FolderPicker setFolderPicker(FolderPicker picker) { return std::exchange(g_folderPicker, std::move(picker)); }
GroupsEditor setGroupsEditor(GroupsEditor editor) { return std::exchange(g_groupsEditor, std::move(editor)); }
}  // namespace chartselect

void ChartSelectDlg::changeDirectory(HWND dialog, int button) {
  Scan& s = *scan_;
  KeepDirectory here;
  VWindow* frame = VWindow::of(app::mainFrameWindow());
  if (!g_folderPicker) {
    MsgBoxText(48, nullptr, app::idText(appTitleId).c_str(), "%s",
               "Folders cannot be chosen in this version of the program.");
    return;
  }
  if (button == kDataFolderButton) {
    // The picker works on a copy, and the record takes the folder only when the picker reports a
    // change.
    VPathString folder = s.settings->dataDirectory;
    if (!g_folderPicker(frame, folder, 0, nullptr)) return;
    s.settings->dataDirectory = folder;
    const bool same = appSecurityList &&
                      strcasecmp(folder.str().c_str(), appSecurityList->directory().str().c_str()) == 0;
    // Going back to the application's folder uses its loaded list rather than reading the same
    // folder a second time. Any other folder gets a private list; useSecurityList frees the one
    // before it.
    if (same) {
      if (!appSecurityList->isLoaded()) secdb::openSecurityList(appSecurityList);
      useSecurityList(appSecurityList, false);
      // The list's filter from the start is the one it gets back at the end,
      // not one the dialog applied meanwhile.
    } else {
      auto* own = new SecurityList(folder.str().c_str(), 1);
      secdb::openSecurityList(own);
      useSecurityList(own, true);
    }
    // Taken after the list is open, because the new folder may hold another format than the 1 the
    // list was created with.
    s.settings->listFormat = s.list->formatKind();
    // The ticked securities belong to the former folder, so the group is emptied and the count set
    // to 0 before the tree is filled from the new list.
    if (s.settings->securityGroup) s.settings->securityGroup->clearMembers();
    s.checkState.checkedCount = 0;
    // Before the tree, because it sets or clears the new list's group filter, and the tree shows
    // the filtered list.
    fillGroupCombos(dialog);
    fillSecurityTree(dialog);
  } else {
    // The picker changes the set-up's own folder in place. The record's template stays as it is
    // until OK.
    if (!g_folderPicker(frame, s.templateDirectory, kIdsTemplateFolderTitle, "TmplPathChangeDlg")) return;
    s.templateIndex = 0;
    fillTemplateList(dialog);
  }
  // The new list may have another format, which decides whether hits can be kept in a group.
  updateResultGroupControls(dialog, s.list);
}

// ----- Templates -------------------------------------------------------------------------------

void ChartSelectDlg::fillTemplateList(HWND dialog) {
  Scan& s = *scan_;
  secdb::WaitCursor wait;
  HWND combo = GetDlgItem(dialog, kTemplateCombo);
  SendMessage(combo, WM_SETREDRAW, FALSE, 0);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  SetDlgItemText(dialog, kTemplateFolder, s.templateDirectory.str().c_str());
  const std::vector<std::string> files = studies::chartTemplateFiles(s.templateDirectory);
  // One place more than there are files: number 0 belongs to the entry for no template and keeps
  // empty marks.
  s.templateMarks.assign(files.size() + 1, {0, 0});
  s.haveMarks = true;
  const std::string wanted =
      s.settings->templateName ? platform::path::fileName(s.settings->templateName->str()) : std::string();
  const std::string separator = text(kIdsFieldSeparator);
  int chosen = -1;
  int32_t number = 0;
  for (const std::string& file : files) {
    const ChartHeader header = readChartHeader(platform::path::join(s.templateDirectory.str(), file));
    // A readable chart with any other number of securities cannot serve and is left out. A file
    // that does not read is listed with a notice; its entry has no marker, so choosing it leads to
    // the message in storeTemplateChoice.
    if (header.read && header.securityCount != 1) continue;
    // Counts listed files only. With three files, the second of them holding two securities, the
    // first gets 1 and the third gets 2.
    ++number;
    const std::string entry = header.read ? contentMarks(header.systemTest, header.formulaMarkers) +
                                                header.description + separator + separator + GROUP_ENTRY_MARKER + file
                                          : text(kIdsNotAChart);
    const auto at = static_cast<int>(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str())));
    // The number links the entry to its marks. The position cannot do so, because the combo may
    // sort and the entry for no template is put in front.
    SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), number);
    s.templateMarks[static_cast<size_t>(number)] = {header.systemTest, header.formulaMarkers};
    if (!wanted.empty() && strcasecmp(file.c_str(), wanted.c_str()) == 0) chosen = at;
  }
  // Inserted last and at 0, which moves the others down by one; that is why chosen + 1 is selected
  // below. A wanted template that is not in this folder selects nothing (-1).
  SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text(kIdsNoneEntry).c_str()));
  SendMessage(combo, CB_SETITEMDATA, 0, 0);
  SendMessage(combo, CB_SETCURSEL, wanted.empty() ? 0 : chosen >= 0 ? chosen + 1 : -1, 0);
  SendMessage(combo, WM_SETREDRAW, TRUE, 0);
}

bool ChartSelectDlg::storeTemplateChoice(HWND dialog) {
  Scan& s = *scan_;
  studies::ScanSettings& r = *s.settings;
  HWND combo = GetDlgItem(dialog, kTemplateCombo);
  const auto position = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  s.templateIndex = position;
  r.templateIndex = position;
  // Position 0 is the entry for no template: the record's template is dropped and the load option
  // set to match. A chosen template leaves that option as it was.
  if (position == 0) {
    r.templateName.reset();
    r.chartLoadOption = 4;
    return true;
  }
  const std::string file = afterMarker(comboText(combo, position));
  // The template name already in the record is left unchanged here.
  if (file.empty()) {
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsTemplateMissing);
    return false;
  }
  r.templateName = VPathString(platform::path::join(s.templateDirectory.str(), file).c_str());
  return true;
}

namespace chartselect {

bool templateSignalsWanted(HWND dialog, const ChartSelectDlg::Scan& s) {
  // The marks exist once the template list has been filled; before that nothing can be said about
  // the template.
  if (!s.haveMarks) return false;
  HWND combo = GetDlgItem(dialog, kTemplateCombo);
  const auto position = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  // No selection counts as number 0, whose marks are empty. A failed read gives CB_ERR, which
  // turns into a huge number here and is caught by the bounds test.
  const auto number = position < 0 ? 0 : static_cast<size_t>(SendMessage(combo, CB_GETITEMDATA, static_cast<WPARAM>(position), 0));
  if (number >= s.templateMarks.size()) return false;
  const auto& marks = s.templateMarks[number];
  // Either type needs both its tick and its content: a template with alerts alone gives false when
  // just the system box is ticked.
  return (isChecked(dialog, kSystemSignals) && marks[0]) || (isChecked(dialog, kAlertSignals) && marks[1]);
}

}  // namespace chartselect

// ----- Groups ----------------------------------------------------------------------------------

void ChartSelectDlg::fillGroupCombos(HWND dialog) {
  Scan& s = *scan_;
  studies::ScanSettings& r = *s.settings;
  if (!s.groupFilterCombo) s.groupFilterCombo = std::make_unique<DialogCombo>(GetDlgItem(dialog, kGroupCombo));
  if (!s.resultGroupCombo) s.resultGroupCombo = std::make_unique<DialogCombo>(GetDlgItem(dialog, kResultGroup));
  VPathString folder = r.dataDirectory;
  // Clear, fill, then insert at 0: the order keeps the special entry first, and the readers rely
  // on that position.
  s.resultGroupCombo->clearList();
  fillGroupList(s.resultGroupCombo.get(), &folder);
  s.resultGroupCombo->insertString(0, text(kIdsNoneEntry).c_str());
  selectGroupEntry(s.resultGroupCombo.get(), r.hitGroupPath.str().c_str());
  s.groupFilterCombo->clearList();
  fillGroupList(s.groupFilterCombo.get(), &folder);
  s.groupFilterCombo->insertString(0, text(kIdsAllSecurities).c_str());
  // A foreign list gets no group filter, and its combo is not shown.
  if (!s.list || s.list->formatKind() != FORMAT_OWN) return;
  const std::string name = platform::path::fileName(r.groupFileName.str());
  // The stored group applies only while its file is still in the list's folder. Otherwise the
  // filter is taken off and entry 0 selected, so combo and list agree.
  if (!name.empty() && s.list->isLoaded() && platform::path::exists(s.list->pathInDirectory(name))) {
    s.list->setGroupFilter(name.c_str(), r.dataDirectory.str().c_str());
    selectGroupEntry(s.groupFilterCombo.get(), name.c_str());
  } else {
    s.list->setGroupFilter(nullptr, nullptr);
    s.groupFilterCombo->selectItem(0);
  }
}

void ChartSelectDlg::editGroups(HWND dialog) {
  Scan& s = *scan_;
  if (!g_groupsEditor) {
    MsgBoxText(48, nullptr, app::idText(appTitleId).c_str(), "%s",
               "Security groups cannot be edited in this version of the program.");
    return;
  }
  // Both names are copied first: the filter is taken off and the combos are emptied below. The
  // filter is off during the editing, so the editor sees the whole list.
  const std::string filter = s.list && s.list->groupFilter() ? s.list->groupFilter()->fileName.str() : "";
  const int resultEntry = s.resultGroupCombo->selectedItem();
  const std::string result = resultEntry >= 0 ? afterMarker(comboText(s.resultGroupCombo->hwnd(), resultEntry)) : "";
  if (s.list) s.list->setGroupFilter(nullptr, nullptr);
  VPathString folder = s.settings->dataDirectory;
  g_groupsEditor(VWindow::of(app::mainFrameWindow()), s.list, folder);
  SendMessage(dialog, WM_SETREDRAW, FALSE, 0);
  s.resultGroupCombo->clearList();
  fillGroupList(s.resultGroupCombo.get(), &folder);
  s.resultGroupCombo->insertString(0, text(kIdsNoneEntry).c_str());
  selectGroupEntry(s.resultGroupCombo.get(), result.c_str());
  s.groupFilterCombo->clearList();
  fillGroupList(s.groupFilterCombo.get(), &folder);
  s.groupFilterCombo->insertString(0, text(kIdsAllSecurities).c_str());
  // Stays 0 when the group was deleted or renamed in the editor; the combo then shows all
  // securities and the filter stays off.
  int entry = 0;
  if (!filter.empty())
    for (int k = 1; k < s.groupFilterCombo->count() && entry == 0; ++k)
      if (strcasecmp(afterMarker(comboText(s.groupFilterCombo->hwnd(), k)).c_str(), filter.c_str()) == 0) entry = k;
  s.groupFilterCombo->selectItem(entry);
  if (entry > 0 && s.list) s.list->setGroupFilter(filter.c_str(), folder.str().c_str());
  if (s.tree) fillSecurityTree(dialog);
  // Makes showScanPage build the page again instead of returning at once. This is needed because
  // fillSecurityTree shows the sort and group controls of a native list even on this page, and the
  // rebuild hides them.
  s.currentPage = -1;
  showScanPage(dialog, kResultsPage);
  SendMessage(dialog, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
}

// ----- Fundamental filters ---------------------------------------------------------------------

void ChartSelectDlg::fillFilterList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFilterList);
  const int stops[2] = {154, 235};
  // The stops are in dialog units and match the two tabs of filterLine. Refilling also drops the
  // highlight, so after an edit the user has to highlight a line again.
  SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (const auto& f : scan_->filterCopy)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filterLine(f).c_str()));
}

namespace {
// The highlighted line; -1 with the message when none is (nothing for an
// empty list).
int highlightedFilter(HWND dialog, size_t count) {
  if (count == 0) return -1;
  const auto line = static_cast<int>(SendDlgItemMessage(dialog, kFilterList, LB_GETCURSEL, 0, 0));
  // The line is used as an index into filterCopy, so the list box has to keep the order in which
  // the lines were added. LB_ERR is negative and also ends here.
  if (line < 0 || static_cast<size_t>(line) >= count) {
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsNoFilterHighlighted);
    return -1;
  }
  return line;
}
// Filters change only where the record can take the changed ones.
bool filtersEditable() {
  if (studies::scanFilterMaker()) return true;
  studies::ScanFilterFields none;
  studies::editScanFilter(nullptr, none);
  return false;
}
}  // namespace

void ChartSelectDlg::addFilter(HWND dialog) {
  if (!filtersEditable()) return;
  // Starts from an empty filter; when the editor is cancelled nothing is added.
  studies::ScanFilterFields f;
  if (!studies::editScanFilter(VWindow::of(app::mainFrameWindow()), f)) return;
  scan_->filterCopy.push_back(f);
  fillFilterList(dialog);
}

void ChartSelectDlg::editFilter(HWND dialog) {
  auto& filters = scan_->filterCopy;
  const int line = highlightedFilter(dialog, filters.size());
  if (line < 0 || !filtersEditable()) return;
  // The editor gets a copy, so cancelling it leaves the line as it was.
  studies::ScanFilterFields f = filters[static_cast<size_t>(line)];
  if (!studies::editScanFilter(VWindow::of(app::mainFrameWindow()), f)) return;
  filters[static_cast<size_t>(line)] = f;
  fillFilterList(dialog);
}

void ChartSelectDlg::deleteFilter(HWND dialog) {
  auto& filters = scan_->filterCopy;
  const int line = highlightedFilter(dialog, filters.size());
  if (line < 0 || !filtersEditable()) return;
  // highlightedFilter has already checked the line against the size, so the iterator is within the
  // vector.
  filters.erase(filters.begin() + line);
  fillFilterList(dialog);
}

void ChartSelectDlg::deleteAllFilters(HWND dialog) {
  if (!filtersEditable()) return;
  // No question is asked, but only the copies go; the record keeps its filters until OK.
  scan_->filterCopy.clear();
  fillFilterList(dialog);
}
