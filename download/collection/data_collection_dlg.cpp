/*
 * Lets the user tick securities of a data directory and fetches prices, headlines or stories for
 * them, or stores that choice in a DownloadEvent. The constructor builds the controls, fills them
 * and runs the modal loop, and whether event is null decides between collecting and storing. Ticks
 * live in selectionGroup, which the tree display shares through selection and which is loaded
 * from, and saved to, the directory's selection file or the event. A run goes from onCollect
 * through one of two request builders into built, whose elements are then handed by pointer to a
 * DownloadDlg. The collectMode bits steer that run: 0x05 for prices, 0x08 for headlines, 0x10 for
 * stories.
 */
#include "download/collection/data_collection_dlg.h"

#include <filesystem>
#include <vector>

#include "download/collection/event_download.h"
#include "download/collection/news.h"
#include "download/scheduler/download_event.h"
#include "download/scheduler/schedule.h"
#include "download/services/service.h"
#include "download/session/comm_dialogs.h"
#include "download/session/download_dlg.h"
#include "download/session/service_dialogs.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/window.h"
#include "portfolio/foliodlg.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"
#include "shell/windows/tablistbox.h"
#include "shell/windows/treelist.h"

VCL_REGISTER(DataCollectionDlg, VDialog);

// Static, so it outlives a dialog and the constructor has to reset it. It becomes 1 only when a
// real headline was added, which tells such rows from the placeholder text in the same list box.
int16_t DataCollectionDlg::headlinesLoaded = 0;

namespace collection {

// Replaces the members of into with those stored in the directory's selection file. On false, into
// is as it was, so a caller that wants an empty selection for a missing file must clear it
// beforehand.
bool readSelection(const std::string& directory, SecurityGroup& into) {
  const std::string path = directory + "/" + kSelectionFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  VArchiver a;
  if (!a.openRead(path)) return false;
  // Read into a local group first, so an archive that breaks off halfway cannot leave a
  // half-filled selection behind.
  SecurityGroup read;
  if (!a.getObject(&read) || a.failed()) return false;
  into.clearMembers();
  into.members.copyFrom(&read.members);
  into.membersOverflow.copyFrom(&read.membersOverflow);
  return true;
}

bool writeSelection(const std::string& directory, SecurityGroup& from) {
  // Written beside and moved over the old file, so a failed write loses nothing.
  const std::string path = directory + "/" + kSelectionFile;
  // The temporary name lies in the same directory as the target, so the rename does not have to
  // cross to another volume.
  const std::string temporary = path + ".new";
  VArchiver a;
  if (!a.openWrite(temporary)) return false;
  a.putObject(&from);
  // Both the close and the archive's error state must be good before the temporary may replace the
  // old file. Otherwise it is removed and the old selection stays.
  if (!a.close() || a.failed()) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::error_code ec;
  // The error_code form turns a failed move into a false result instead of an exception.
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace collection

using namespace collection;

namespace {

constexpr float kTabStops[4] = {0.42f, 0.60f, 0.76f, 0.90f};
// The position here is the index into checkButtons. All four buttons share onCheckButton, which
// tells them apart by these ids.
constexpr int kCheckIds[4] = {kIdCheckAll, kIdUncheckAll, kIdCheckSelected, kIdToggleSelected};

// Strips spaces and tabs at both ends. For " ABC " first is 1 and the last match is 3, so 3 - 1 +
// 1 = 3 characters are kept. Blank text returns early, because substr would throw for a start of
// npos.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string formatNameOf(const SecurityList* list) {
  VString name;
  if (list) SecurityList::formatName(list->formatKind(), name);
  return name.str();
}

// Formats month, day and year in the machine's zone, each cut to two digits: 7 March 2024 gives
// 03/07/24, since 2024 % 100 is 24.
std::string twoDigitDate(const Date& d) {
  int m = 0, day = 0, y = 0;
  d.getDate(m, day, y, ZONE_MACHINE);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m % 100, day % 100, y % 100);
  return buf;
}

// Keeps the program's schedule marked busy for the lifetime of the object, so each early return of
// onCollect clears the mark too. The pointer is fetched once, so set and clear act on the same
// schedule, and a null schedule is skipped.
struct BusySchedule {
  Schedule* schedule = scheduler::programSchedule();
  BusySchedule() {
    if (schedule) schedule->setBusy();
  }
  ~BusySchedule() {
    if (schedule) schedule->clearBusy();
  }
};

// May be null, so callers test it before use.
ServiceList* services() { return ServiceList::theList(); }

}  // namespace

DataCollectionDlg::DataCollectionDlg() = default;

// Does not return until the dialog has ended, because modal() is its last step; results such as
// accepted can then be read from the object. With a null e the dialog collects at once, otherwise
// onOk writes the choices into that event, which must outlive the dialog.
DataCollectionDlg::DataCollectionDlg(VWindow* parent, DownloadEvent* e)
    // The template's tree list needs its window class before the dialog is made.
    : VDialog((TreeList::loadControl(), platform::res::ResName(kCollectionTemplate)), parent), event(e) {
  headlinesLoaded = 0;
  {
    secdb::WaitCursor wait;
    // Held by a plain pointer, unlike the other controls. The destructor has to unregister it with
    // forgetTreeListControl and then delete it.
    tree = new TreeList(kIdTree, this);
    countText = std::make_unique<VTextBox>(kIdCount, this);
    directoryText = std::make_unique<VTextBox>(kIdDirectoryText, this);
    dateLabel = std::make_unique<VTextBox>(kIdDateLabel, this);
    sortLabel = std::make_unique<VTextBox>(kIdSortLabel, this);
    groupLabel = std::make_unique<VTextBox>(kIdGroupLabel, this);
    collectButton = std::make_unique<VPushButton>(kIdCollect, this);
    addButton = std::make_unique<VPushButton>(kIdAdd, this);
    serviceButton = std::make_unique<VPushButton>(kIdService, this);
    directoryButton = std::make_unique<VPushButton>(kIdDirectory, this);
    closeButton = std::make_unique<VPushButton>(kIdClose, this);
    helpButton = std::make_unique<VPushButton>(kIdHelp, this);
    for (int k = 0; k < 4; ++k) checkButtons[k] = std::make_unique<VPushButton>(kCheckIds[k], this);
    dateEdit = std::make_unique<VEditLine>(kIdDate, this);
    findEdit = std::make_unique<VEditLine>(kIdFind, this);
    whatGroup = std::make_unique<VExclusiveGroup>(kIdWhatGroup, this);
    pricesRadio = std::make_unique<VRadioButton>(kIdPrices, this);
    newsRadio = std::make_unique<VRadioButton>(kIdNews, this);
    // The order of adding gives the index that select takes: 0 for prices, 1 for news. The find
    // group below likewise has 0 for symbol and 1 for name.
    whatGroup->addButton(pricesRadio.get());
    whatGroup->addButton(newsRadio.get());
    findGroup = std::make_unique<VExclusiveGroup>(kIdFindGroup, this);
    bySymbolRadio = std::make_unique<VRadioButton>(kIdFindSymbol, this);
    byNameRadio = std::make_unique<VRadioButton>(kIdFindName, this);
    findGroup->addButton(bySymbolRadio.get());
    findGroup->addButton(byNameRadio.get());
    groupCombo = std::make_unique<VComboBox>(kIdGroupCombo, this);
    sortCombo = std::make_unique<VComboBox>(kIdSortCombo, this);
    headlineList = std::make_unique<TabMultiListBox>(kIdHeadlines, this);
    selectAllHeadlinesButton = std::make_unique<VPushButton>(kIdSelectAllHeadlines, this);
    clearHeadlinesButton = std::make_unique<VPushButton>(kIdClearHeadlines, this);
    storiesButton = std::make_unique<VPushButton>(kIdGetStories, this);
    readNewsButton = std::make_unique<VPushButton>(kIdReadNews, this);
    headlineTime = std::make_unique<VTextBox>(kIdHeadlineTime, this);
    collectButton->setDefault();
    headlineList->uponChange(this, &DataCollectionDlg::onHeadlineSelect);
    selectAllHeadlinesButton->uponClick(this, &DataCollectionDlg::onSelectAllHeadlines);
    clearHeadlinesButton->uponClick(this, &DataCollectionDlg::onClearHeadlines);
    storiesButton->uponClick(this, &DataCollectionDlg::onGetStories);
    readNewsButton->uponClick(this, &DataCollectionDlg::onReadNews);

    // The first handler gets the row of a click, the second that of a double click. Both end in
    // updateCount, which decides whether the tick changes.
    tree->uponNotify(this, &DataCollectionDlg::updateCount, &DataCollectionDlg::onSecurityDoubleClick, nullptr,
                     nullptr);
    closeButton->uponClick(this, &DataCollectionDlg::onOk);
    helpButton->uponClick(this, &DataCollectionDlg::onHelp);
    serviceButton->uponClick(this, &DataCollectionDlg::onChooseService);
    directoryButton->uponClick(this, &DataCollectionDlg::onChangeDirectory);
    for (auto& b : checkButtons) b->uponClick(this, &DataCollectionDlg::onCheckButton);
    pricesRadio->uponClick(this, &DataCollectionDlg::onModeChange);
    newsRadio->uponClick(this, &DataCollectionDlg::onModeChange);
    bySymbolRadio->uponClick(this, &DataCollectionDlg::onFindByChange);
    byNameRadio->uponClick(this, &DataCollectionDlg::onFindByChange);
    findEdit->uponEvent(this, nullptr, &DataCollectionDlg::onFindText, nullptr, nullptr);
    sortCombo->uponChange(this, &DataCollectionDlg::onSortChange);
    groupCombo->uponChange(this, &DataCollectionDlg::onGroupChange);
    // Adding securities needs the add-security wizard, which this version
    // does not reach from here.
    addButton->enable(false);

    // 2. As the event's set-up the dialog stores instead of collecting.
    if (event) {
      collectButton->putText("OK");
      collectButton->uponClick(this, &DataCollectionDlg::onOk);
      closeButton->putText("Cancel");
      dateEdit->hide();
      dateLabel->hide();
    } else {
      collectButton->uponClick(this, &DataCollectionDlg::onCollect);
    }
    initialize();
  }
  // From here on onModeChange acts. Up to this point initialize could select a radio button
  // without resizing the window or loading headlines.
  constructing_ = false;

  // 4. First use.
  if (ServiceList::collectionNoticePending()) {
    // The notice is spread over nine consecutive string ids, first to first + 8, which are joined
    // before the title is put into its three places.
    std::string text;
    for (unsigned id = kIdsFirstNotice; id <= kIdsFirstNotice + 8; ++id) text += app::idText(id);
    const std::string title = app::idText(appTitleId);
    const std::string shown = app::formatMessage(text, {app::fmt::arg(title.c_str()), app::fmt::arg(title.c_str()),
                                                        app::fmt::arg(title.c_str())});
    MsgBoxText(0, parent, title.c_str(), "%s", shown.c_str());
    // Cleared and saved right after the message, so the notice does not come up again at the next
    // opening.
    ServiceList::setCollectionNoticePending(0);
    if (services()) services()->save();
  }
  // Asked again at each opening until the user accepts once. Declining leaves the flag unset and
  // the ports as they are.
  if (!ServiceList::commDefaultsConfirmed() && services()) {
    CommunicationDefaultsDlg defaults(parent, services());
    if (defaults.accepted) {
      services()->setPortAll(static_cast<uint16_t>(services()->port));
      ServiceList::setCommDefaultsConfirmed(1);
      services()->save();
    }
  }
  pendingShowIndex = -1;
  alignWindow(parent, vcl::AlignCenter);
  modal();
}

DataCollectionDlg::~DataCollectionDlg() {
  // The timer's handler uses tree, so the timer is stopped before tree is deleted.
  if (findTimer) findTimer->stop();
  releaseHeadlineModule();
  if (tree) {
    secdb::forgetTreeListControl(tree);
    delete tree;
    tree = nullptr;
  }
  // The open list gets its group filter back; a list of its own goes.
  if (tookOpenList_ && list) {
    // An empty savedGroupPath stands for a list that had no filter, so clearing is then all there
    // is to do. Otherwise only the file name of the saved path is used, together with the list's
    // own directory.
    list->setGroupFilter(nullptr, nullptr);
    if (!savedGroupPath.empty())
      list->setGroupFilter(platform::path::fileName(savedGroupPath).c_str(), list->directory().str().c_str());
  }
  ownList_.reset();
}

// Deletes the object itself, so it must have been made with new and must not be touched after this
// call.
bool DataCollectionDlg::free() {
  delete this;
  return true;
}

// Closing the window passes a null button. Without an event that saves the ticks like the Close
// button; with one it counts as Cancel, since null is not collectButton.
bool DataCollectionDlg::close() { return onOk(nullptr); }

int32_t DataCollectionDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kCollectionHelp;
}

bool DataCollectionDlg::onHelp(VButton*) {
  if (notifier) notifier->help(this);
  return true;
}

bool DataCollectionDlg::usesOpenList() const { return list && list == appSecurityList; }

void DataCollectionDlg::initialize() {
  built = RequestList{};
  requestsBuilt = 0;
  accepted = 0;
  // The event's service counts only when both of its names are filled. A half-filled pair falls
  // back to the current service of the list.
  if (event && !event->serviceName.empty() && !event->serviceNetwork.empty()) {
    serviceName = event->serviceName;
    netName = event->serviceNetwork;
  } else if (services()) {
    serviceName = services()->currentName;
    netName = services()->currentNetName;
  }
  openList();
  serviceButton->enable(services() && services()->count() > 0);
  dateEdit->putText(twoDigitDate(Date()).c_str());
  // News is preselected only for an event that has 0x08 without 0x01. Flags 8 give news, while 9,
  // 1 and 0 give prices, as does a dialog without an event.
  if (!event || (event->downloadFlags & 0x01) || !(event->downloadFlags & 0x08))
    whatGroup->select(0);
  else
    whatGroup->select(1);
  // Must follow the selection above, because a service without news moves it back to prices.
  applyServiceFeatures();
  storiesButton->enable(false);
  newsMode = 0;
  collectMode = 0;
}

// Settles which SecurityList the dialog works on, then loads the ticks and fills the controls.
// Without an event it is the program's open list; with one it is either that list, borrowed with
// its group filter put aside, or a separate list owned by ownList_.
void DataCollectionDlg::openList() {
  SecurityList* open = appSecurityList;
  if (!event) {
    list = open;
    if (list && !list->isLoaded()) secmaint::openSecurityList(list, list->directory().str().c_str(), nullptr);
  } else {
    const bool sameDirectory =
        open && platform::path::equalNoCase(open->directory().view(), event->dataDirectory.view());
    // An event with format 0 has no data of its own yet and takes the open list whatever its
    // directory. Otherwise directory and format must both match, but an open list that is not
    // loaded needs only the same directory.
    if (open && (event->dataFormat == 0 || (sameDirectory && (event->dataFormat == open->formatKind() || !open->isLoaded())))) {
      list = open;
      if (!list->isLoaded()) secmaint::openSecurityList(list, list->directory().str().c_str(), nullptr);
      event->dataFormat = list->formatKind();
      // The open list belongs to the whole program, so its filter is remembered before the event's
      // own replaces it. tookOpenList_ tells the destructor to put it back.
      SecurityGroup* g = list->groupFilter();
      savedGroupPath = g ? g->fullPath().str() : std::string();
      list->setGroupFilter(nullptr, nullptr);
      tookOpenList_ = true;
    } else {
      // Format 0 gets here only when no list is open, and the native format is then assumed.
      ownList_ = std::make_unique<SecurityList>(event->dataDirectory.str().c_str(),
                                                event->dataFormat ? event->dataFormat : int16_t(kNativeFormat));
      ownList_->readIndex(nullptr);
      list = ownList_.get();
    }
    if (list->formatKind() == kNativeFormat) {
      // Only the file name of the stored group path is used and looked up in the list's directory.
      // An empty name, a missing file or an unloaded list means no filter.
      const std::string name = platform::path::fileName(event->groupFile.str());
      std::error_code ec;
      if (!name.empty() && list->isLoaded() && std::filesystem::exists(list->pathInDirectory(name), ec))
        list->setGroupFilter(name.c_str(), list->directory().str().c_str());
      else
        list->setGroupFilter(nullptr, nullptr);
    }
  }
  selectionGroup.clearMembers();
  if (event) {
    // The event's securities are copied, so ticking in the dialog does not touch the event until
    // onOk stores the result.
    selectionGroup.members.copyFrom(&event->securities.members);
    selectionGroup.membersOverflow.copyFrom(&event->securities.membersOverflow);
  } else if (list) {
    secdb::WaitCursor wait;
    readSelection(list->directory().str(), selectionGroup);
  }
  selection = CheckListSelection{};
  // selection refers to selectionGroup and does not own it. A change to the group's members
  // therefore has to be followed by a refill of the tree or a matching checkedCount.
  selection.group = &selectionGroup;
  selection.showSymbol = 1;
  selection.showBeginDate = 1;
  selection.showEndDate = 1;
  fillGroupCombo();
  sortCombo->clearList();
  sortCombo->appendString(app::idText(kIdsSortByName).c_str());
  sortCombo->appendString(app::idText(kIdsSortBySymbol).c_str());
  // The sort key travels as item data, so onSortChange and fillSecurityList need not rely on the
  // position of an entry.
  sortCombo->setItemData(0, SORT_BY_NAME);
  sortCombo->setItemData(1, SORT_BY_SYMBOL);
  findGroup->select(appSettingsArchive.displayChoice == kIdFindName ? 1 : 0);
  fillSecurityList();
}

void DataCollectionDlg::fillGroupCombo() {
  if (!list) return;
  groupCombo->clearList();
  VPathString dir(list->directory());
  fillGroupList(groupCombo.get(), &dir);
  // Inserted after fillGroupList so that it stands first, and before the selection is made so that
  // the selected index fits the final order.
  groupCombo->insertString(0, app::idText(kIdsAllSecurities).c_str());
  selectListGroup(groupCombo.get(), list);
}

// Rebuilds the tree and everything that depends on the list. It has to run after each change of
// directory, filter or sort order, because tree rows are used as indexes into the list.
void DataCollectionDlg::fillSecurityList() {
  tree->removeAll();
  if (!list) return;
  putText(("Download - " + formatNameOf(list) + " Securities - " + list->directory().str()).c_str());
  if (!list->isWritableFormat()) {
    // A format that is not writable shows a single explaining line instead of securities. Its item
    // data is -1, as for the line shown when there are no securities.
    const float one[1] = {0.5f};
    tree->setTabStops(one, 1);
    const std::string text = app::formatMessage(app::idText(kIdsForeignFormat), {app::fmt::arg(formatNameOf(list).c_str())});
    tree->addString(text.c_str(), -1);
    countText->putText(text.c_str());
  } else {
    tree->setTabStops(kTabStops, 4);
    secdb::fillCheckList(*list, tree, &selection);
    if (list->count() == 0 || tree->count() == 0) tree->addString(app::idText(kIdsNoSecurities).c_str(), -1);
  }
  // Sorting and group filters are offered for the native format only.
  const bool native = list->formatKind() == kNativeFormat;
  for (VControl* c : {static_cast<VControl*>(sortCombo.get()), static_cast<VControl*>(sortLabel.get()),
                      static_cast<VControl*>(groupCombo.get()), static_cast<VControl*>(groupLabel.get())})
    native ? c->show() : c->hide();
  for (int k = 0; k < sortCombo->count(); ++k)
    if (static_cast<int32_t>(sortCombo->itemData(k)) == list->sortKey()) sortCombo->selectItem(k);
  directoryText->putText(list->directory().str().c_str());
  // Row -1 changes no tick and only refreshes the count and the Collect button.
  updateCount(-1);
}

// Serves both as the tree's click handler, with a row, and as a plain refresh, with -1. For a
// format that is not writable the button is enabled only for an event, where it acts as OK.
int16_t DataCollectionDlg::updateCount(int32_t row) {
  if (!list || !list->isWritableFormat()) {
    collectButton->enable(event != nullptr);
    return 1;
  }
  // A click on the text of a row only selects it. The tick changes when the click hit the picture
  // or when onSecurityDoubleClick has set doubleClick_. Mode 2 toggles, as for kIdToggleSelected.
  if (row >= 0 && list->count() > 0 && (tree->hitOnPicture() || doubleClick_))
    secdb::setItemChecked(*list, row, tree, &selection, 2);
  countText->putText(app::formatMessage(app::idText(kIdsCheckedCount),
                                        {app::fmt::arg(selection.checkedCount), app::fmt::arg(list->count())})
                         .c_str());
  collectButton->enable(selection.checkedCount > 0 && list->count() > 0 && services() && services()->count() > 0);
  return 1;
}

// doubleClick_ is raised only for the length of this call, so the next single click is again
// judged by where it hit.
int16_t DataCollectionDlg::onSecurityDoubleClick(int32_t row) {
  doubleClick_ = true;
  updateCount(row);
  doubleClick_ = false;
  return 1;
}

bool DataCollectionDlg::onCheckButton(VButton* button) {
  if (!list || !button || !list->isWritableFormat() || list->count() == 0) return true;
  // all chooses between the whole list (1) and the selected rows (0); mode is 0 to check, 1 to
  // uncheck and 2 to toggle.
  int16_t all = 0, mode = 0;
  switch (button->id()) {
    case kIdCheckAll: all = 1, mode = 0; break;
    case kIdUncheckAll: all = 1, mode = 1; break;
    case kIdCheckSelected: all = 0, mode = 0; break;
    default: all = 0, mode = 2; break;
  }
  {
    secdb::WaitCursor wait;
    // Drawing is off while many rows change. It has to be turned on again below before the
    // function ends.
    tree->setRedraw(false);
    secdb::setAllChecked(*list, tree, &selection, all, mode);
    // Unchecking everything of an unfiltered list drops ids of securities
    // that are no longer there too.
    if (button->id() == kIdUncheckAll && !list->groupFilter()) {
      selectionGroup.clearMembers();
      // Reset by hand along with the group, because the count is kept separately and feeds the
      // text and the Collect button.
      selection.checkedCount = 0;
    }
    tree->setRedraw(true);
  }
  updateCount(-1);
  return true;
}

// Moves the selection to the match at once but delays the scrolling, so that quick typing does not
// make the tree jump with each key. Empty or unmatched text leaves the present selection alone.
bool DataCollectionDlg::onFindText(VEditBox*) {
  if (!list) return true;
  const std::string text = trimmed(findEdit->getText().str());
  const int32_t row = text.empty() ? -1 : list->indexOfText(text.c_str(), appSettingsArchive.displayChoice == kIdFindName ? 0 : 1);
  if (row < 0) return true;
  tree->deselectItem(-1);
  tree->selectItem(row);
  pendingShowIndex = row;
  if (!findTimer) {
    findTimer = std::make_unique<VTimer>();
    findTimer->uponTimeout(this, &DataCollectionDlg::onShowPending);
  }
  // If the timer cannot be started, the row is shown right away instead of not at all.
  if (!findTimer->start(500, false)) onShowPending();
  return true;
}

bool DataCollectionDlg::onShowPending(VTimer*) {
  if (pendingShowIndex >= 0) tree->showItem(pendingShowIndex);
  // -1 means nothing is waiting, so a later call without a new match does not scroll.
  pendingShowIndex = -1;
  return true;
}

bool DataCollectionDlg::onFindByChange(VButton* radio) {
  const bool byName = radio == byNameRadio.get();
  findGroup->select(byName ? 1 : 0);
  // Kept in the program settings, from which onFindText picks the search key and the next dialog
  // its preselected button. It must be set before the search is repeated below.
  appSettingsArchive.displayChoice = byName ? kIdFindName : kIdFindSymbol;
  findEdit->takeFocus();
  return onFindText();
}

bool DataCollectionDlg::onSortChange(VComboBox*) {
  if (!list) return true;
  const int entry = sortCombo->selectedItem();
  if (entry < 0) return true;
  const auto key = static_cast<int32_t>(sortCombo->itemData(entry));
  if (key == list->sortKey()) return true;
  // The board and the wait cursor last until the function returns, so they cover both the sorting
  // and the refill.
  BillBoard board(tree, app::idText(kIdsSorting).c_str(), 1, board::MessageBoard, 0);
  secdb::WaitCursor wait;
  list->setSortOrder(key);
  fillSecurityList();
  return true;
}

bool DataCollectionDlg::onGroupChange(VComboBox*) {
  if (!list) return true;
  VString text;
  const int entry = groupCombo->selectedItem();
  // file is null when no entry is selected or when TextAfterGroupMarker finds no file name in it.
  // Either way the filter is cleared and the whole list is shown.
  const char* file = entry >= 0 && groupCombo->getString(entry, text) ? TextAfterGroupMarker(text.gets()) : nullptr;
  {
    secdb::WaitCursor wait;
    if (file)
      list->setGroupFilter(file, list->directory().str().c_str());
    else
      list->setGroupFilter(nullptr, nullptr);
  }
  fillSecurityList();
  SecurityGroup* g = list->groupFilter();
  // Taken from the list after the change, so the setting records the filter actually in force, or
  // an empty path for none.
  appSettingsArchive.defaultGroupFile = g ? VPathString(g->fullPath().str()) : VPathString();
  return true;
}

bool DataCollectionDlg::onChangeDirectory(VButton*) {
  if (!list) return true;
  VPathString path(list->directory());
  int16_t chosen = 0;
  // The picker runs within its constructor and reports through chosen and path, which are both
  // ready on the next line.
  PathChangeDlg picker(&chosen, this, &path, 0, nullptr);
  if (!chosen || platform::path::equalNoCase(path.view(), list->directory().view())) return true;
  directoryText->putText(path.str().c_str());
  SecurityList* open = appSecurityList;
  if (event) {
    // Going back to the directory of the open list drops the event's own list and shares the open
    // one, so that the two do not work on the same files.
    if (open && platform::path::equalNoCase(path.view(), open->directory().view())) {
      ownList_.reset();
      list = open;
      if (!list->isLoaded()) secmaint::openSecurityList(list, list->directory().str().c_str(), nullptr);
      // Only the first borrowing saves the filter. A later return would otherwise store one set in
      // this dialog as the one to restore.
      if (!tookOpenList_) {
        SecurityGroup* g = list->groupFilter();
        savedGroupPath = g ? g->fullPath().str() : std::string();
        tookOpenList_ = true;
      }
    } else {
      // An event must not move the program's open list to another directory, so it gets a list of
      // its own first. Without an event, the branch below moves the open list itself.
      if (usesOpenList()) {
        ownList_ = std::make_unique<SecurityList>();
        list = ownList_.get();
      }
      secmaint::openSecurityList(list, path.str().c_str(), this);
    }
  } else {
    secmaint::openSecurityList(list, path.str().c_str(), this);
  }
  fillGroupCombo();
  // Ids are per directory: without the new directory's file nothing stays checked.
  selectionGroup.clearMembers();
  readSelection(list->directory().str(), selectionGroup);
  fillSecurityList();
  return true;
}

bool DataCollectionDlg::onChooseService(VButton*) {
  std::string name = serviceName, net = netName;
  // The chooser works on the local copies through the pointers. For an event the result stays in
  // the dialog until onOk stores it; otherwise it also becomes the current service of the list.
  SelectDataServiceDlg choose(this, &name, &net, services());
  if (event) {
    serviceName = name;
    netName = net;
  } else if (services()) {
    services()->currentName = name;
    services()->currentNetName = net;
    serviceName = name;
    netName = net;
  }
  if (services()) services()->save();
  applyServiceFeatures();
  return true;
}

// Either flag pointer may be null when the caller does not need it. The result tells whether the
// service was found.
bool DataCollectionDlg::getServiceInfo(ServiceInfoRecord* record, int16_t* fundFlag, int16_t* countFlag) {
  ServiceTerms terms;
  const bool found = queryServiceTerms(serviceName, netName, terms, record);
  if (fundFlag) *fundFlag = terms.fundamentals ? 1 : 0;
  if (countFlag) *countFlag = terms.countUnits ? 1 : 0;
  return found;
}

// Feature bit 0x01 stands for prices and 0x08 for news. If the service cannot be found, the
// buttons stay as they are.
void DataCollectionDlg::applyServiceFeatures() {
  ServiceInfoRecord info{};
  if (!getServiceInfo(&info, nullptr, nullptr)) return;
  pricesRadio->enable((info.features & 0x01) != 0);
  if (info.features & 0x08) {
    newsRadio->enable(true);
  } else {
    // While the dialog is being made the radio handler does nothing.
    whatGroup->select(0);
    onModeChange(pricesRadio.get());
  }
}

// newsMode records which layout is showing, so a second click on the same button neither resizes
// the window nor reloads the headlines. An event changes only the mode, because its set-up shows
// no headlines.
bool DataCollectionDlg::onModeChange(VButton* radio) {
  if (constructing_) return true;
  const bool news = radio == newsRadio.get();
  whatGroup->select(news ? 1 : 0);
  if (news && !newsMode && newsRadio->isEnabled()) {
    ServiceInfoRecord info{};
    getServiceInfo(&info, nullptr, nullptr);
    if (!(info.features & 0x08)) {
      const std::string text = app::idText(kIdsNoNews) + app::idText(kIdsNoNews + 1);
      MsgBoxText(0x50, this, app::idText(appTitleId).c_str(), "%s", text.c_str());
      whatGroup->select(0);
      tree->takeFocus();
      return true;
    }
    if (!event) {
      RECT r{};
      GetWindowRect(hwnd(), &r);
      // The height is stored so that leaving news mode restores it exactly rather than dividing by
      // the factor and rounding. Position and width are read afresh each time, so a window moved
      // meanwhile stays where it is.
      savedHeight = r.bottom - r.top;
      MoveWindow(hwnd(), r.left, r.top, r.right - r.left, static_cast<int>(savedHeight * kNewsHeightFactor), TRUE);
      loadHeadlines();
      collectButton->putText(app::idText(kIdsGetStories).c_str());
    }
    newsMode = 1;
  } else if (!news && newsMode) {
    if (!event) {
      RECT r{};
      GetWindowRect(hwnd(), &r);
      MoveWindow(hwnd(), r.left, r.top, r.right - r.left, savedHeight, TRUE);
      collectButton->putText(app::idText(kIdsCollectPrices).c_str());
    }
    newsMode = 0;
  }
  return true;
}

// Refills the headline box from the service's module and sets headlinesLoaded. The opened module
// is kept in headlineModule_ until the next load or the destructor.
void DataCollectionDlg::loadHeadlines() {
  headlinesLoaded = 0;
  Service* service = services() ? services()->find(serviceName, netName) : nullptr;
  if (!service) {
    headlineList->clearList();
    headlineList->appendString(app::idText(kIdsNoHeadlines).c_str());
    headlineTime->putText("");
    return;
  }
  headlineList->setRedraw(false);
  headlineList->clearList();
  auto opened = std::make_unique<ServiceModuleTable>();
  const bool open = openServiceModule(g_appDir.str(), service, opened.get()) != 0;
  // Opened before the old one goes, so a module that stays is never unloaded.
  releaseHeadlineModule();
  if (open) {
    headlineModule_ = std::move(opened);
    ServiceModuleTable& table = *headlineModule_;
    const int32_t n = table.GetNumberNewsHeaders ? table.GetNumberNewsHeaders() : 0;
    for (int32_t i = 0; i < n; ++i) {
      // One byte longer than the length passed and filled with zeros, so the text ends properly
      // even if all 100 characters are written.
      char buffer[101] = {};
      if (table.GetNewsHeadline && table.GetNewsHeadline(i, buffer, 100)) {
        headlineList->appendString(buffer);
        headlinesLoaded = 1;
      }
    }
    if (n != 0) {
      // The time shown is that of the headline file on disk, in the machine's zone. If the file is
      // missing, the text stays empty.
      const auto changed = fileDate(app::programFile(kHeadlineFile));
      std::string text;
      if (changed) {
        Time at(changed->hour(ZONE_MACHINE), changed->minute(ZONE_MACHINE), 0);
        int m = 0, d = 0, y = 0;
        changed->getDate(m, d, y, ZONE_MACHINE);
        text = std::string(at.asString(true)) + " - " + std::to_string(m) + "/" + std::to_string(d) + "/" +
               std::to_string(y);
      }
      headlineTime->putText(text.c_str());
    } else {
      headlineList->appendString(app::idText(kIdsNoHeadlines).c_str());
      headlineTime->putText("");
    }
  }
  headlineList->setRedraw(true);
  InvalidateRect(headlineList->hwnd(), nullptr, TRUE);
}

void DataCollectionDlg::releaseHeadlineModule() {
  // The module has to be closed through its table before the table is freed. With none open,
  // nothing happens.
  if (headlineModule_) closeServiceModule(headlineModule_.get());
  headlineModule_.reset();
}

bool DataCollectionDlg::onHeadlineSelect(VListBox*) {
  // headlinesLoaded keeps the button off when the selected row is only the placeholder text.
  storiesButton->enable(headlinesLoaded && headlineList->selectedCount() > 0 && services() && services()->count() > 0);
  return true;
}

bool DataCollectionDlg::onSelectAllHeadlines(VButton*) {
  headlineList->selectAll(true);
  return onHeadlineSelect();
}

bool DataCollectionDlg::onClearHeadlines(VButton*) {
  headlineList->selectAll(false);
  storiesButton->enable(false);
  return true;
}

// Warns when the headlines are not from today, then runs onCollect in story mode. Without a
// headline file there is nothing to ask for and it returns.
bool DataCollectionDlg::onGetStories(VButton*) {
  const auto changed = fileDate(app::programFile(kHeadlineFile));
  if (!changed) return true;
  const Date today;
  const int32_t age = headlineAgeDays(*changed, today);
  if (age != 0) {
    const std::string text = app::formatMessage(app::idText(kIdsHeadlinesAge), {app::fmt::arg(static_cast<int>(age))}) +
                             app::idText(kIdsHeadlinesAge + 1);
    if (MsgBoxText(0x54, this, app::idText(appTitleId).c_str(), "%s", text.c_str()) != MSGBOX_YES)
      return true;
  }
  // Set beforehand so that onCollect does not derive the mode from the radio buttons. It goes back
  // to 0 afterwards, or the next press of Collect would fetch stories again.
  collectMode = 0x10;
  onCollect();
  collectMode = 0;
  return true;
}

// Makes one request for each selected headline that has a story key. requestsBuilt stays 0 if
// there is no service, the module does not open or no key is found, and onCollect then reports
// that there is nothing to fetch.
void DataCollectionDlg::buildStoryRequests() {
  built = RequestList{};
  requestsBuilt = 0;
  Service* service = services() ? services()->find(serviceName, netName) : nullptr;
  if (!service) return;
  ServiceModuleTable table;
  if (!openServiceModule(g_appDir.str(), service, &table)) return;
  bool valid = false;
  // The valid flag is not looked at here, because onCollect has already refused a date that cannot
  // be read.
  const Date to = collectionDate(&valid);
  const Date today;
  int tm = 0, td = 0, ty = 0, nm = 0, nd = 0, ny = 0;
  to.getDate(tm, td, ty, ZONE_MACHINE);
  today.getDate(nm, nd, ny, ZONE_MACHINE);
  for (int i : headlineList->selectedItems()) {
    char key[51] = {};
    if (!table.GetHeadlineStoryKey || !table.GetHeadlineStoryKey(i, key, 50) || !key[0]) continue;
    DownloadRequest r{};
    r.index = static_cast<int16_t>(i);
    session::copyText(r.symbol, sizeof r.symbol, key);
    r.typeLetter = 0;
    r.six = 6;
    r.firstDay = julianDay(nm, nd, ny);
    r.lastDay = julianDay(tm, td, ty);
    r.period = 'D';
    r.collectFlags = 0x10;
    built.requests.push_back(r);
    requestsBuilt = 1;
  }
  // The keys have been copied into the requests by now, so these no longer need the module.
  closeServiceModule(&table);
}

void DataCollectionDlg::fileStories() {
  // An empty path means no story file was written, and the reader then stays closed.
  if (!fileStoryFile(Date()).empty()) showNewsReader(headlineList.get(), 0);
}

bool DataCollectionDlg::onReadNews(VButton*) {
  const auto header = fileDate(app::programFile(kHeadlineFile));
  if (header) {
    const std::string last = lastNewsFile();
    const auto filed = last.empty() ? std::nullopt : fileDate(last);
    // Asks first if no stories were filed yet or if the last filed ones are older than the
    // headlines. Without a headline file the reader opens directly.
    if (!filed || *filed < *header) {
      std::string text;
      for (unsigned id = kIdsStoriesNotFiled; id <= kIdsStoriesNotFiled + 2; ++id) text += app::idText(id);
      if (MsgBoxText(0x54, this, app::idText(appTitleId).c_str(), "%s", text.c_str()) != MSGBOX_YES)
        return true;
    }
  }
  showNewsReader(headlineList.get(), 1);
  return true;
}

// Only connection type 1 needs a number. If it is missing, the set-up dialog opens once and the
// number is tested again; false makes the caller stop.
bool DataCollectionDlg::checkPhoneNumber() {
  Service* s = services() ? services()->find(serviceName, netName) : nullptr;
  if (!s || s->connectionType != 1 || s->phoneDigitsLength() != 0) return true;
  DataServiceSetupDlg setup(this, s, 1);
  if (setup.changed) services()->save();
  return s->phoneDigitsLength() != 0;
}

// Returns true after telling the user about the first ticked symbol that occurs twice. A native
// list is sorted by symbol for the search and then put back; if it already has that order, both
// sorts are skipped.
bool DataCollectionDlg::hasDuplicateSymbols() {
  if (!list) return false;
  std::string symbol;
  {
    secdb::WaitCursor wait;
    const int32_t previous = list->sortKey();
    const bool native = list->formatKind() == kNativeFormat;
    if (native && previous != SORT_BY_SYMBOL) list->setSortOrder(SORT_BY_SYMBOL);
    symbol = firstDuplicateSymbol(*list, selectionGroup);
    if (native && previous != SORT_BY_SYMBOL) list->setSortOrder(previous);
  }
  if (symbol.empty()) return false;
  MsgBoxIds(0x30, this, kIdsCollectCaption, kIdsDuplicateSymbol, symbol.c_str());
  return true;
}

// For prices the user is asked only if a ticked security already has data for today. Headline and
// story modes match 0x18 and return true without a question: 0x08 & 0x18 is 8, while 0x05 & 0x18
// is 0.
bool DataCollectionDlg::askRecollectToday() {
  if (collectMode & 0x01) {
    if (!list || !anyCheckedLastOn(*list, selectionGroup, Date())) return false;
    return MsgBoxIds(0x124, nullptr, appTitleId, kIdsRecollectToday) == MsgBoxResult(1);
  }
  return (collectMode & 0x18) != 0;
}

Date DataCollectionDlg::collectionDate(bool* valid) {
  // The date is returned even when the text is unreadable, so callers must look at valid before
  // they rely on it.
  Date d;
  *valid = d.setFromText(dateEdit->getText().str().c_str()) && d.valid;
  return d;
}

void DataCollectionDlg::buildPriceRequests() {
  secdb::WaitCursor wait;
  bool valid = false;
  const Date to = collectionDate(&valid);
  ServiceInfoRecord info{};
  ServiceTerms terms;
  queryServiceTerms(serviceName, netName, terms, &info);
  // A limit applies only to price runs and only if the service states a positive one.
  const int32_t limit = (terms.limit > 0 && (collectMode & 0x01)) ? terms.limit : kNoLimit;
  const bool recollect = askRecollectToday();
  built = buildCollectionRequests(*list, selectionGroup, to, terms, recollect, collectMode);
  requestsBuilt = built.requests.empty() ? 0 : 1;
  // Going over the limit only brings up a message; the requests stay as they were built.
  if (built.overLimit(limit))
    MsgBoxIds(0x50, this, appTitleId, kIdsLimitPassed, static_cast<int>(limit), static_cast<int>(built.total),
              static_cast<int>(limit));
}

// Runs one download from start to end: service, mode, phone number and date are settled first, and
// a failed check returns before the list or the selection file is touched. Then the list is
// sorted, the requests are built and sent, and the display is brought up to date.
bool DataCollectionDlg::onCollect(VButton*) {
  if (!list) return true;
  // The user gets one chance to choose a service. If there is still none, the run ends without a
  // message.
  if (!services() || !services()->find(serviceName, netName)) {
    onChooseService();
    if (!services() || !services()->find(serviceName, netName)) return true;
  }
  if (!(collectMode & 0x10)) {
    if (!list->isWritableFormat()) return true;
    collectMode = pricesRadio->isChecked() ? 0x05 : 0x08;
  }
  if ((collectMode & 0x08) && headlinesFetchedToday(Date())) {
    const std::string text = app::idText(kIdsFetchedToday) + app::idText(kIdsFetchedToday + 1);
    if (MsgBoxText(0x34, this, app::idText(appTitleId).c_str(), "%s", text.c_str()) != MSGBOX_YES)
      return true;
  }
  // Declared after the first questions and held to the end of the function, so the schedule stays
  // busy through the whole session.
  BusySchedule busy;
  if (!checkPhoneNumber()) return true;
  bool valid = false;
  const Date to = collectionDate(&valid);
  const Date today;
  if (!valid || to > today) {
    int tm = 0, td = 0, ty = 0, nm = 0, nd = 0, ny = 0;
    to.getDate(tm, td, ty, ZONE_MACHINE);
    today.getDate(nm, nd, ny, ZONE_MACHINE);
    // Date also compares the time of day, so an entry for today may count as later than now.
    // Comparing year, month and day as a tuple lets today through and refuses tomorrow.
    if (!valid || std::make_tuple(ty, tm, td) > std::make_tuple(ny, nm, nd)) {
      MsgBoxIds(0x30, this, kIdsCollectCaption, kIdsBadDate);
      return true;
    }
  }
  const int32_t previousSort = list->sortKey();
  if (previousSort != SORT_BY_SYMBOL) list->setSortOrder(SORT_BY_SYMBOL);
  bool refill = false;
  // Duplicate symbols stop only a price run. With 0x08 or 0x10 set the run goes on.
  if (!hasDuplicateSymbols() || (collectMode & 0x18)) {
    if (collectMode & 0x10)
      buildStoryRequests();
    else
      buildPriceRequests();
    if (!requestsBuilt) {
      MsgBoxIds(0x30, this, kIdsCollectCaption, kIdsNothingToFetch);
    } else {
      // The ticks are stored before the session starts, so they are kept however it ends.
      saveSelection(nullptr);
      std::vector<DownloadRequest*> pointers;
      // The pointers refer into built.requests, so that vector must not grow or be cleared until
      // the session is over.
      for (DownloadRequest& r : built.requests) pointers.push_back(&r);
      ++sessionsRun;
      // The session runs within the constructor, so dataChanged is final when it is read on the
      // next line.
      DownloadDlg session(this, list, pointers.data(), static_cast<int16_t>(pointers.size()), nullptr, 0, serviceName,
                          netName, collectMode);
      const bool arrived = session.dataChanged != 0;
      if (arrived) {
        secdb::WaitCursor wait;
        if (collectMode & 0x10) fileStories();
        refill = (collectMode & 0x01) != 0;
      }
      // Headlines are reloaded whether or not any arrived.
      if (collectMode & 0x08) loadHeadlines();
      built.requests.clear();
    }
  }
  // Restored before the refill below, so the tree rows are built in the order the list then keeps.
  if (previousSort != SORT_BY_SYMBOL) list->setSortOrder(previousSort);
  if (refill) {
    fillSecurityList();
    if (appSettingsArchive.portfolioExchange && (collectMode & 0x01))
      FolioDlg::exchangeAfterDownload(list->directory().str().c_str());
  }
  return true;
}

// With a target, the ticks are copied into that group, such as the event's. With null they go to
// the selection file of the list's directory.
void DataCollectionDlg::saveSelection(SecurityGroup* target) {
  if (target) {
    target->clearMembers();
    target->members.copyFrom(&selectionGroup.members);
    target->membersOverflow.copyFrom(&selectionGroup.membersOverflow);
    return;
  }
  if (list) writeSelection(list->directory().str(), selectionGroup);
}

// Ends the dialog in one of three ways: without an event it saves the ticks and accepts, with an
// event and the OK button it fills the event, and with an event and any other button, or null, it
// cancels.
bool DataCollectionDlg::onOk(VButton* button) {
  accepted = 1;
  if (!event) {
    {
      secdb::WaitCursor wait;
      saveSelection(nullptr);
    }
    setModalResult(1);
    return endModal();
  }
  if (button && button == collectButton.get()) {
    // Returning here without endModal keeps the dialog open, so the user can correct the ticks or
    // the number.
    if (hasDuplicateSymbols() || !checkPhoneNumber()) return true;
    secdb::WaitCursor wait;
    saveSelection(&event->securities);
    prepareEventRunData(*event, serviceName, netName);
    // Directory, format and group file are stored together, since openList uses all three to find
    // the same list again.
    event->dataDirectory = list->directory();
    event->dataFormat = list->formatKind();
    SecurityGroup* g = list->groupFilter();
    event->groupFile = g ? VPathString(g->fullPath().str()) : VPathString();
    // The two buttons exclude each other, so the flags become 1 for prices or 8 for news, the bits
    // that initialize reads back.
    if (!(collectMode & 0x10)) event->downloadFlags = (pricesRadio->isChecked() ? 1 : 0) | (newsRadio->isChecked() ? 8 : 0);
    setModalResult(1);
    return endModal();
  }
  // Cancel takes back the acceptance set at the top and leaves the event's securities and service
  // unchanged.
  accepted = 0;
  setModalResult(0);
  return endModal();
}
