/*
 * Supplies the common part of dialogs that pick securities from a tree list: search, sort entries,
 * info line and teardown. The constructors make no controls; bindCommon() does, and most methods
 * simply do nothing while their control is missing. A search asks list_ for the matching row,
 * selects it in the tree at once and leaves the scrolling to a timer. The manager is built on the
 * tree and the list, so it comes after them and is released before the tree.
 */
#include "secmaint/checklist_dialog.h"

#include <string>

#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/window.h"
#include "secdb/list/securitylist.h"
#include "secdb/derived/updateseclistmanager.h"
#include "secmaint/secmaint_common.h"
#include "shell/msgbox.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"

namespace secmaint {

namespace {

// Removes spaces and tabs at both ends: in "  AB " the first kept position is 2 and the last 3,
// giving a length of 2. A blank text gives an empty one, which searchTextChanged() takes as no
// search.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

SecurityCheckListDialog::SecurityCheckListDialog() = default;

// The call sits in the base-class argument because the constructor's body would run only after
// VDialog has been built.
SecurityCheckListDialog::SecurityCheckListDialog(platform::res::ResName templateName, VWindow* parent)
    // A template's tree list needs its window class before the dialog is made.
    : VDialog((TreeList::loadControl(), templateName), parent) {}

// The timer stops first so that showPendingRow() cannot reach a deleted tree, and the manager goes
// before the tree it was given.
SecurityCheckListDialog::~SecurityCheckListDialog() {
  if (timer_) timer_->stop();
  if (manager_) manager_->free();
  manager_ = nullptr;
  dropTree();
  delete infoLine_;
  infoLine_ = nullptr;
}

bool SecurityCheckListDialog::free() {
  delete this;
  return true;
}

void SecurityCheckListDialog::dropTree() {
  if (!tree_) return;
  // The control is forgotten while the pointer is still valid; after the delete, secdb could be
  // left with a dangling one.
  secdb::forgetTreeListControl(tree_);
  delete tree_;
  tree_ = nullptr;
}

// To be called once: tree_ and infoLine_ are plain pointers, and a second call would replace them
// without deleting the first objects.
void SecurityCheckListDialog::bindCommon(int treeId) {
  tree_ = new TreeList(treeId, this);
  search_ = std::make_unique<VEditLine>(kIdSearchLine, this);
  modeGroup_ = std::make_unique<VExclusiveGroup>(kIdModeGroup, this);
  bySymbol_ = std::make_unique<VRadioButton>(kIdBySymbolRadio, this);
  byName_ = std::make_unique<VRadioButton>(kIdByNameRadio, this);
  // The order of adding fixes the indexes that select() is given elsewhere: 0 for symbol, 1 for
  // name.
  modeGroup_->addButton(bySymbol_.get());
  modeGroup_->addButton(byName_.get());
  sortCombo_ = std::make_unique<VComboBox>(kIdSortCombo, this);
  groupCombo_ = std::make_unique<VComboBox>(kIdGroupCombo, this);
  sortLabel_ = std::make_unique<VTextBox>(kIdSortLabel, this);
  bySymbol_->uponClick(this, &SecurityCheckListDialog::searchModeClicked);
  byName_->uponClick(this, &SecurityCheckListDialog::searchModeClicked);
  search_->uponEvent(this, nullptr, &SecurityCheckListDialog::searchTextChanged, nullptr, nullptr);
  infoLine_ = new DynamicInfoLine(this, nullptr, 0, 0, 0);
  placeInfoLine();
}

void SecurityCheckListDialog::placeInfoLine() {
  if (!infoLine_ || !hwnd()) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd(), &client);
  const int h = infoLine_->height();
  // Spans the full width along the bottom edge: a client height of 300 and a line height of 20 put
  // its top at 280.
  infoLine_->move(0, client.bottom - h, client.right, h);
  infoLine_->show();
}

void SecurityCheckListDialog::setInfoText(const std::string& text) {
  if (infoLine_) infoLine_->setText(text.c_str());
}

void SecurityCheckListDialog::selectModeRadio() {
  if (modeGroup_) modeGroup_->select(findBySymbol ? 0 : 1);
}

void SecurityCheckListDialog::fillSortCombo() {
  if (!sortCombo_) return;
  sortCombo_->clearList();
  sortCombo_->appendString(app::idText(kIdsSortByName).c_str());
  sortCombo_->appendString(app::idText(kIdsSortBySymbol).c_str());
  // The item data holds the list's sort key, which selectSortEntry() compares with sortKey(). A
  // key that matches neither entry leaves the selection alone.
  sortCombo_->setItemData(0, 0);
  sortCombo_->setItemData(1, 1);
}

void SecurityCheckListDialog::selectSortEntry() {
  if (!sortCombo_ || !list_) return;
  for (int k = 0; k < sortCombo_->count(); ++k)
    if (static_cast<int32_t>(sortCombo_->itemData(k)) == list_->sortKey()) sortCombo_->selectItem(k);
}

// Made on first need and then kept. It receives tree_ and list_ as they are at that moment, so
// both must be set before the first call.
bool SecurityCheckListDialog::ensureManager() {
  if (manager_) return true;
  manager_ = new UpdateSecListManager(tree_, list_, new CheckListSelection(selection_));
  return manager_ != nullptr;
}

bool SecurityCheckListDialog::searchModeClicked(VButton* radio) {
  const bool symbol = radio == bySymbol_.get();
  if (modeGroup_) modeGroup_->select(symbol ? 0 : 1);
  findBySymbol = symbol ? 1 : 0;
  if (search_) search_->takeFocus();
  // The text already typed is searched again at once, since the other mode may lead to a different
  // row.
  return searchTextChanged(search_.get());
}

bool SecurityCheckListDialog::searchTextChanged(VEditBox*) {
  if (!search_ || !list_ || !tree_) return true;
  const std::string text = trimmed(search_->getText().str());
  const int32_t row = text.empty() ? -1 : list_->indexOfText(text.c_str(), int16_t(findBySymbol));
  // With no text or no match, the previous selection and any pending scroll stay as they are.
  if (row < 0) return true;
  tree_->deselectItem(-1);
  tree_->selectItem(row);
  // Only the latest row is remembered. If quick typing finds row 10 and then 14 before the timer
  // fires, 14 is shown; a further firing finds -1 and scrolls nothing.
  pendingRow_ = row;
  if (!timer_) {
    timer_ = std::make_unique<VTimer>();
    timer_->uponTimeout(this, &SecurityCheckListDialog::showPendingRow);
  }
  // If the timer cannot be started, the row is shown immediately rather than not at all.
  if (!timer_->start(kSearchDelayMs, false)) showPendingRow(timer_.get());
  searchFound(row);
  return true;
}

bool SecurityCheckListDialog::showPendingRow(VTimer*) {
  if (tree_ && pendingRow_ >= 0) tree_->showItem(pendingRow_);
  pendingRow_ = -1;
  return true;
}

bool SecurityCheckListDialog::helpClicked(VButton*) {
  if (notifier) notifier->help(this);
  return true;
}

}  // namespace secmaint
