/*
 * Shows the application's security list in a dialog and starts the work on the chosen rows, from
 * data sheet and properties to groups and sorting. The constructor wires the controls, fills them
 * and runs the dialog, so it returns after the dialog has ended. Handlers that change the list
 * finish in fillList, which rebuilds the tree and calls listSelect to set the buttons and the info
 * text. Tree rows and list rows carry the same numbers, so the tree must be refilled whenever the
 * list's order, filter or folder changes. The maintenance switches have to be set before the
 * dialog is made, because its constructor labels a button by them.
 */
#include "secmaint/maintenance/securitymaint.h"

#include "secmaint/maintenance/maint_text.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/window.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listitem.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/export/editsecgroups.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "secdb/derived/addsymbols.h"
#include "secmaint/selection/secadd.h"
#include "secmaint/selection/secproperty.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"

VCL_REGISTER(SecurityMaintDlg, VDialog);

// The security to select at the next fill: an id for a list of the own format, a row number for
// the others. setCurrentFromRow writes it and fillList reads it back by the same rule.
int currentSecurity = 0;
// File name of the group last chosen in the combo box, empty when that choice left no filter.
VString currentGroupName;
uint8_t splitAdjustsEps = 0;
uint8_t distributionAdjustsEps = 0;

namespace secmaint {

namespace {

uint32_t g_maintFlags = 0, g_downloadFlags = 0;

// initDialog passes the count 4 separately; it has to follow the length of this table.
const float kTabStops[] = {0.3938f, 0.5824f, 0.7237f, 0.8896f};
constexpr int kLabelIds[5] = {1113, 1114, 201, 1116, 5};

}  // namespace

void setMaintenanceSwitches(uint32_t maintFlags, uint32_t downloadFlags) {
  g_maintFlags = maintFlags;
  g_downloadFlags = downloadFlags;
}

// The tests are made in order and the first hit wins: with 0x01000000 in the first word and 0x001
// in the second, the result is MergeNewNames. Other bits are ignored, and two zero words give
// None.
MaintMode maintenanceMode() {
  if (g_maintFlags & 0x00100000u) return MaintMode::DeleteFundamentals;
  if (g_maintFlags & 0x01000000u) return MaintMode::MergeNewNames;
  if (g_downloadFlags & 0x001u) return MaintMode::ChangeSymbols;
  if (g_downloadFlags & 0x010u) return MaintMode::AddSymbols;
  return MaintMode::None;
}

}  // namespace secmaint

using namespace secmaint;

namespace {

// 0 stands for no mode; the constructor then leaves the button's own text.
uint32_t modeLabel(MaintMode mode) {
  switch (mode) {
    case MaintMode::DeleteFundamentals: return kIdsModeDeleteFundamentals;
    case MaintMode::MergeNewNames: return kIdsModeMergeNames;
    case MaintMode::ChangeSymbols: return kIdsModeChangeSymbols;
    case MaintMode::AddSymbols: return kIdsModeAddSymbols;
    default: return 0;
  }
}


}  // namespace

// Makes no controls and runs no dialog; both happen in the constructor that takes a parent.
SecurityMaintDlg::SecurityMaintDlg() = default;

SecurityMaintDlg::SecurityMaintDlg(VWindow* parent)
    : SecurityCheckListDialog(platform::res::ResName(kMaintTemplate), parent) {
  // 1. The controls; the data sheet button is the default.
  bindCommon(kIdMaintTree);
  for (int k = 0; k < 5; ++k) labels_[k] = std::make_unique<VTextBox>(kLabelIds[k], this);
  directoryText_ = std::make_unique<VTextBox>(kIdDirectoryText, this);
  groupLabel_ = std::make_unique<VTextBox>(kIdGroupLabel, this);
  dataSheet_ = std::make_unique<VPushButton>(kIdDataSheetButton, this);
  properties_ = std::make_unique<VPushButton>(kIdPropertiesButton, this);
  distribution_ = std::make_unique<VPushButton>(kIdDistributionButton, this);
  split_ = std::make_unique<VPushButton>(kIdSplitButton, this);
  add_ = std::make_unique<VPushButton>(kIdAddButton, this);
  copy_ = std::make_unique<VPushButton>(kIdCopyButton, this);
  delete_ = std::make_unique<VPushButton>(kIdDeleteButton, this);
  directory_ = std::make_unique<VPushButton>(kIdDirectoryButton, this);
  close_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kIdHelpButton, this);
  editGroups_ = std::make_unique<VPushButton>(kIdEditGroupsButton, this);
  dataSheet_->setDefault();

  // 2. The distribution button names the mode's run.
  if (const uint32_t label = modeLabel(maintenanceMode())) distribution_->putText(app::idText(label).c_str());

  // 3. Several rows may be chosen.
  tree_->setMultiSelect(true);
  tree_->uponNotify(this, &SecurityMaintDlg::listSelect, &SecurityMaintDlg::listDoubleClick, nullptr, nullptr);

  // 4. The handlers.
  close_->uponClick(this, &SecurityMaintDlg::closeClicked);
  help_->uponClick(this, &SecurityCheckListDialog::helpClicked);
  directory_->uponClick(this, &SecurityMaintDlg::directoryClicked);
  dataSheet_->uponClick(this, &SecurityMaintDlg::editClicked);
  properties_->uponClick(this, &SecurityMaintDlg::propertiesClicked);
  distribution_->uponClick(this, &SecurityMaintDlg::distributionClicked);
  split_->uponClick(this, &SecurityMaintDlg::splitClicked);
  add_->uponClick(this, &SecurityMaintDlg::addClicked);
  copy_->uponClick(this, &SecurityMaintDlg::copyClicked);
  delete_->uponClick(this, &SecurityMaintDlg::deleteClicked);
  sortCombo_->uponChange(this, &SecurityMaintDlg::sortOrderChosen);
  groupCombo_->uponChange(this, &SecurityMaintDlg::groupChosen);
  editGroups_->uponClick(this, &SecurityMaintDlg::editGroupsClicked);

  // 5.
  pendingRow_ = -1;
  // Comes after all controls are made, because the fill ends in listSelect, which uses the buttons
  // without testing them for null.
  initDialog();
  modal();
}

SecurityMaintDlg::~SecurityMaintDlg() = default;

int32_t SecurityMaintDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kMaintHelpContext);
}

void SecurityMaintDlg::initDialog() {
  if (appSecurityList && !appSecurityList->isLoaded())
    secmaint::openSecurityList(appSecurityList, appSecurityList->directory().str().c_str(), nullptr);
  // The shared list itself, not a copy: sorting, filtering or opening a folder here changes it for
  // the whole application. It can be null; fillGroupCombo and fillList then stop early.
  list_ = appSecurityList;
  tree_->setTabStops(kTabStops, 4);
  // Set before fillList, which hands these column choices to the tree's fill.
  selection_ = CheckListSelection{};
  selection_.showSymbol = 1;
  selection_.showBeginDate = 1;
  selection_.showEndDate = 1;
  fillGroupCombo();
  fillSortCombo();
  fillList();
  selectModeRadio();
}

void SecurityMaintDlg::fillGroupCombo() {
  groupCombo_->clearList();
  if (!list_) return;
  VPathString dir(list_->directory());
  fillGroupList(groupCombo_.get(), &dir);
  // Inserted in front after the groups, which moves each of them down by one: three groups end at
  // 1 to 3. Entry 0 therefore means no filter, and addClicked and editGroupsClicked select it by
  // that number.
  groupCombo_->insertString(0, app::idText(secmaint::kIdsNoGroupFilter).c_str());
  // Follows the insertion, so the entry it selects is not shifted afterwards.
  selectListGroup(groupCombo_.get(), list_);
}

// The guard of the handlers. When it is false the tree may still show one placeholder row, so a
// selected tree row must not be used as a list row without this test.
bool SecurityMaintDlg::holdsSecurities() const { return list_ && list_->count() > 0; }

std::string SecurityMaintDlg::formatName() const {
  VString name;
  if (list_) SecurityList::formatName(list_->formatKind(), name);
  return name.str();
}

// Rebuilds the tree from the list, selects the current security again and brings the buttons, the
// folder text and the group and sort controls into line with the list's format.
void SecurityMaintDlg::fillList() {
  // Equals no possible count, so the listSelect call below sets the buttons again even if as many
  // rows are selected as before.
  lastSelected_ = -1;
  // Drawing is off while the rows are replaced; each way out below turns it on again.
  tree_->setRedraw(false);
  tree_->removeAll();
  if (!list_ || !ensureManager()) {
    tree_->setRedraw(true);
    return;
  }
  secdb::fillCheckList(*list_, tree_, &selection_);
  tree_->setRedraw(true);

  const bool native = list_->formatKind() == FORMAT_OWN;
  // Sorting and filtering move rows, so the own format looks its id up anew; elsewhere the stored
  // value is already the row. A security that the filter hides, or a row past the end, fails the
  // range test and nothing is selected.
  const int32_t row = native ? list_->indexOfId(uint32_t(currentSecurity)) : currentSecurity;
  if (row >= 0 && row < tree_->count()) {
    tree_->selectItem(row);
    tree_->showItem(row);
  }
  directoryText_->putText(list_->directory().str().c_str());

  if (holdsSecurities() && tree_->count() > 0) {
    listSelect(tree_->firstSelected());
    const bool canAdd = native || list_->formatKind() == FORMAT_METASTOCK;
    dataSheet_->putText(app::idText(canAdd ? kIdsDataSheetWritable : kIdsDataSheetForeign).c_str());
    add_->enable(canAdd);
  } else {
    // The placeholder has no security behind it. listSelect sees the empty list, counts the
    // selection as 0 and disables the buttons.
    tree_->addString(app::idText(kIdsNoSecurities).c_str(), -1);
    listSelect(0);
  }

  // Groups and sort orders are offered for the own format alone; for the others their controls are
  // hidden and group editing is disabled.
  VControl* groupControls[] = {sortCombo_.get(), groupCombo_.get(), sortLabel_.get(), groupLabel_.get()};
  if (native) {
    editGroups_->enable(true);
    for (VControl* c : groupControls) c->show();
    selectSortEntry();
  } else {
    for (VControl* c : groupControls) c->hide();
    editGroups_->enable(false);
  }
  tree_->takeFocus();
}

// Row 7 holding id 120 is stored as 120 in the own format and as 7 in another. For no row (-1) the
// own format stores 0 and the others keep -1, which fillList does not select.
void SecurityMaintDlg::setCurrentFromRow(int32_t row) {
  if (!list_) return;
  if (list_->formatKind() == FORMAT_OWN)
    currentSecurity = row < 0 ? 0 : int(list_->securityId(row));
  else
    currentSecurity = row;
}

// Follows a change of the selection. The buttons depend on how many rows are chosen and are set
// when that number changes; the text for a single security depends on the row and is set at each
// call.
int16_t SecurityMaintDlg::listSelect(int32_t row) {
  if (!list_) return 1;
  const int32_t n = holdsSecurities() ? tree_->selectedCount() : 0;
  setCurrentFromRow(holdsSecurities() ? row : -1);
  const MaintMode mode = maintenanceMode();
  // Going from row 4 to row 9 keeps the count at 1 and skips this block, which spares needless
  // enabling and relabelling.
  if (n != lastSelected_) {
    lastSelected_ = n;
    const bool w = list_->isWritableFormat() != 0;
    VPushButton* all[] = {copy_.get(), delete_.get(), dataSheet_.get(), properties_.get(), split_.get(),
                          distribution_.get()};
    if (n == 0) {
      for (VPushButton* b : all) b->enable(false);
      // In a maintenance mode the button keeps the run's name given by the constructor.
      if (mode == MaintMode::None) distribution_->putText(app::idText(kIdsDistributionOne).c_str());
      if (!holdsSecurities())
        setInfoText(app::idText(kIdsListEmpty));
      else
        setInfoText(app::formatMessage(app::idText(kIdsNoneSelected), {app::fmt::arg(formatName())}));
    } else if (n == 1) {
      // A single security can be opened in any format; the buttons below follow whether the format
      // can be written.
      dataSheet_->enable(true);
      for (VPushButton* b : {copy_.get(), delete_.get(), properties_.get(), split_.get(), distribution_.get()})
        b->enable(w);
      if (mode == MaintMode::None) distribution_->putText(app::idText(kIdsDistributionOne).c_str());
    } else {
      copy_->enable(w);
      delete_->enable(w);
      dataSheet_->enable(false);
      properties_->enable(false);
      split_->enable(false);
      if (mode == MaintMode::None) {
        distribution_->enable(true);
        distribution_->putText(app::idText(kIdsDistributionSeveral).c_str());
      } else {
        distribution_->enable(false);
      }
      setInfoText(app::idText(w ? kIdsSeveralWritable : kIdsSeveralForeign));
    }
  }
  const std::string format = formatName();
  if (n == 1 && row >= 0 && !format.empty()) {
    std::string file = list_->filename(row) ? list_->filename(row) : "";
    const std::string dir = list_->directory().str();
    // Shortens the path to the part below the list's folder: with "C:\DATA" the file
    // "C:\DATA\F1.DAT" becomes "\F1.DAT", then loses its separator and is shown as "f1.dat". A
    // file elsewhere keeps its full path.
    if (file.size() >= dir.size() && sameDirectory(file.substr(0, dir.size()), dir)) file = file.substr(dir.size());
    if (!file.empty() && (file[0] == '\\' || file[0] == '/')) file.erase(0, 1);
    setInfoText(app::formatMessage(app::idText(kIdsOneSelected),
                                   {app::fmt::arg(list_->count()), app::fmt::arg(format), app::fmt::arg(text::lower(file))}));
  }
  return 1;
}

// Makes the row current and goes the button's way; editClicked still insists on exactly one
// selected row.
int16_t SecurityMaintDlg::listDoubleClick(int32_t row) {
  if (!holdsSecurities()) return 1;
  setCurrentFromRow(row);
  editClicked(nullptr);
  return 1;
}

// Touches the data sheet button alone; the others stay as listSelect last set them.
void SecurityMaintDlg::searchFound(int32_t row) {
  setCurrentFromRow(row);
  if (!dataSheet_->isEnabled()) dataSheet_->enable(true);
}

bool SecurityMaintDlg::closeClicked(VButton*) {
  setModalResult(0);
  return endModal();
}

// Ends this dialog and opens the data sheet in the parent window. It is refused while the end of
// day processing runs, and does nothing unless exactly one row is selected.
bool SecurityMaintDlg::editClicked(VButton*) {
  if (secmaint::processingEndOfDay()) {
    MsgBoxIds(0x10, this, appTitleId, kIdsEndOfDay);
    return true;
  }
  if (!holdsSecurities() || tree_->selectedCount() != 1) return true;
  const int32_t row = tree_->firstSelected();
  // Parent, list and row are fetched before endModal, so the sheet's creation does not depend on
  // the closing dialog.
  VWindow* frame = getParent();
  SecurityList* list = list_;
  setModalResult(0);
  endModal();
  // The window frees itself when it cannot be set up.
  new SheetMdiDoc(frame, list, row, 0, char(255));
  return true;
}

// The page edits a list item filled from the security, not the security itself: a cancel leaves
// the security as it was loaded. OK copies the item back, saves, and renews the list and the tree
// if the save succeeded. Once loaded, the security is released on each path.
bool SecurityMaintDlg::propertiesClicked(VButton*) {
  if (!holdsSecurities() || !appSecurityLoader) return true;
  const int32_t row = tree_->firstSelected();
  if (row < 0) return true;
  Security* s = appSecurityLoader->loadListItem(list_, row, 0, 0, 1, 1);
  if (!s) return true;
  SecurityListItem item;
  s->fillListItem(list_, &item);
  // The framework's dialog is owned by this dialog's window.
  ZEV_SecProperty page(CWnd::FromHandle(hwnd()), static_cast<LIST_ITEM_STORAGE_STRUCT*>(&item));
  if (page.DoModal() == IDOK) {
    s->setFromListItem(item);
    if (saveSecurity(s)) {
      list_->updateSecurity(s);
      fillList();
    }
  }
  appSecurityLoader->release(s);
  return true;
}

bool SecurityMaintDlg::addClicked(VButton*) {
  if (secmaint::processingEndOfDay()) {
    MsgBoxIds(0x10, this, appTitleId, kIdsEndOfDay);
    return true;
  }
  if (!list_) return true;
  {
    // A cancelled wizard leaves its result empty: nothing is added.
    ZEV_SecAdd wizard(CWnd::FromHandle(hwnd()));
    wizard.DoModal();
    secdb::addSymbols(*list_, &wizard.result, PeriodCode(wizard.period), wizard.startDate, &addSymbolsRetry);
  }
  currentSecurity = 0;
  // The filter is taken off and the combo box set to match, since new securities need not belong
  // to the group shown before.
  list_->setGroupFilter(nullptr, nullptr);
  groupCombo_->selectItem(0);
  fillList();
  return true;
}

bool SecurityMaintDlg::directoryClicked(VButton*) {
  if (!list_) return true;
  VPathString path(list_->directory());
  int16_t chosen = 0;
  // The picker has finished when its constructor returns, so its answer can be read from chosen on
  // the next line.
  PathChangeDlg picker(&chosen, this, &path, 0, nullptr);
  if (!chosen) return true;
  path.setCurrent();
  // Opens the new folder in the same list object, so list_ stays valid. The groups are read again
  // before the list is filled, as they belong to the folder.
  secmaint::openSecurityList(list_, path.str().c_str(), this);
  fillGroupCombo();
  fillList();
  return true;
}

// Takes the filter off while groups are edited and puts it back afterwards if the group is still
// offered. A group that was deleted or renamed is not found, and the list then stays unfiltered.
bool SecurityMaintDlg::editGroupsClicked(VButton*) {
  if (!list_) return true;
  std::string remembered;
  // The name is copied out because the group object may not outlive the removal of the filter on
  // the next line.
  if (SecurityGroup* g = list_->groupFilter()) remembered = g->fileName.str();
  list_->setGroupFilter(nullptr, nullptr);
  {
    VPathString dir(list_->directory());
    EditSecGroupsDlg editor(this, list_, &dir);
  }
  fillGroupCombo();
  groupCombo_->selectItem(0);
  if (!remembered.empty()) {
    for (int k = 0; k < groupCombo_->count(); ++k) {
      VString text;
      if (!groupCombo_->getString(k, text)) continue;
      // Null for an entry that names no group, such as the "no filter" one. The result is used
      // within this round, while text still exists.
      const char* file = TextAfterGroupMarker(text.gets());
      if (file && text::lower(file) == text::lower(remembered)) {
        groupCombo_->selectItem(k);
        list_->setGroupFilter(file, list_->directory().str().c_str());
        break;
      }
    }
  }
  fillList();
  return true;
}

// An entry without a group file, or no entry at all, removes the filter.
bool SecurityMaintDlg::groupChosen(VComboBox* combo) {
  if (!combo || !list_) return true;
  VString text;
  const int entry = combo->selectedItem();
  const char* file = entry >= 0 && combo->getString(entry, text) ? TextAfterGroupMarker(text.gets()) : nullptr;
  {
    secdb::WaitCursor wait;
    if (file)
      list_->setGroupFilter(file, list_->directory().str().c_str());
    else
      list_->setGroupFilter(nullptr, nullptr);
    fillList();
  }
  // Asked back from the list, so the remembered name is that of the filter in force, not just of
  // the entry clicked.
  SecurityGroup* g = list_->groupFilter();
  currentGroupName = g ? g->fileName.str().c_str() : "";
  return true;
}

bool SecurityMaintDlg::sortOrderChosen(VComboBox* combo) {
  if (!combo || !list_) return true;
  const int entry = combo->selectedItem();
  if (entry < 0) return true;
  // Entry 0 is key 0 and any later entry key 1. Choosing the order already in use returns before
  // the sorting starts.
  const int32_t key = entry == 0 ? 0 : 1;
  if (key == list_->sortKey()) return true;
  BillBoard board(tree_, app::idText(kIdsSorting).c_str(), 1, board::MessageBoard, 0);
  secdb::WaitCursor wait;
  list_->setSortOrder(key);
  fillList();
  return true;
}

// Turns the result around: save gives 0 for success, this gives 1. A null security returns 0
// without a message; a failed save is reported here, so callers need not tell the user again.
int16_t SecurityMaintDlg::saveSecurity(Security* security) {
  if (!security) return 0;
  int16_t result = 0;
  {
    secdb::WaitCursor wait;
    result = security->save(list_);
  }
  if (result == 0) return 1;
  // Stays a blank for result codes that have no text of their own.
  std::string reason = " ";
  if (result == 2) reason = app::idText(kIdsNotCreatable);
  else if (result == 3) reason = app::idText(kIdsNotWritten);
  else if (result == 4) reason = app::idText(kIdsRefusedSave);
  MsgBoxIds(0x30, this, appTitleId, kIdsSaveFailed, security->name.str(), reason);
  return 0;
}

// Replaces the group's members with the ids of the selected rows. Ids stay valid when the list is
// sorted anew, which forSelected relies on; an empty list gives an empty group.
void SecurityMaintDlg::collectSelected(SecurityGroup& group) {
  group.clearMembers();
  if (!list_ || !holdsSecurities()) return;
  for (int32_t row = tree_->firstSelected(); row >= 0; row = tree_->nextSelected(row))
    group.add(int32_t(list_->securityId(row)));
}
