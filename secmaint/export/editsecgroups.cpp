/*
 * Edits named groups of securities in a modal dialog whose constructor connects the handlers,
 * fills the controls and then runs it. Checked rows act on the group through selection_, which
 * points at the object held by group_, and such a change sets modified_. groupChosen is the path
 * by which a group comes in from its file, and saveGroup is the usual way back out. A save or a
 * deletion also clears the cached group list, so that the next fill of the combo shows the change.
 */
#include "secmaint/export/editsecgroups.h"

#include <fstream>
#include <string>

#include "platform/base/path.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/param_dlg.h"

VCL_REGISTER(EditSecGroupsDlg, VDialog);

namespace secmaint {

VPathString groupImportFolder;
int lastGroupIndex = 0;

namespace {

constexpr float kGroupTabStops[] = {0.428f, 0.5947f, 0.722f, 0.8731f};
constexpr size_t kImportLineLimit = 50;

// Strips blanks, tabs and line ends on both sides: two blanks, ABC, a blank and a carriage return
// give first 2 and last 4, so three characters from place 2 are kept. Text of blanks alone gives
// an empty string.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

}  // namespace secmaint

using namespace secmaint;

EditSecGroupsDlg::EditSecGroupsDlg() = default;

EditSecGroupsDlg::EditSecGroupsDlg(VWindow* parent, SecurityList* list, VPathString* directory)
    : SecurityCheckListDialog(platform::res::ResName(kGroupsTemplate), parent), directoryPath_(directory) {
  list_ = list;
  bindCommon(kIdGroupTree);
  directoryText_ = std::make_unique<VTextBox>(kIdDirectoryText, this);
  new_ = std::make_unique<VPushButton>(kIdNewGroup, this);
  delete_ = std::make_unique<VPushButton>(kIdDeleteGroup, this);
  rename_ = std::make_unique<VPushButton>(kIdRenameGroup, this);
  directory_ = std::make_unique<VPushButton>(kIdDirectoryButton, this);
  import_ = std::make_unique<VPushButton>(kIdImportGroup, this);
  checkSelected_ = std::make_unique<VPushButton>(kIdCheckSelected, this);
  checkAll_ = std::make_unique<VPushButton>(kIdCheckAll, this);
  uncheckAll_ = std::make_unique<VPushButton>(kIdUncheckAll, this);
  close_ = std::make_unique<VPushButton>(IDCANCEL, this);
  saveAs_ = std::make_unique<VPushButton>(kIdSaveAsGroup, this);
  save_ = std::make_unique<VPushButton>(kIdSaveGroup, this);
  help_ = std::make_unique<VPushButton>(kIdHelpButton, this);
  toggle_ = std::make_unique<VPushButton>(kIdToggleSelected, this);
  save_->setDefault();

  tree_->uponNotify(this, &EditSecGroupsDlg::listSelect, &EditSecGroupsDlg::listDoubleClick, nullptr, nullptr);
  new_->uponClick(this, &EditSecGroupsDlg::newGroupClicked);
  delete_->uponClick(this, &EditSecGroupsDlg::deleteGroupClicked);
  rename_->uponClick(this, &EditSecGroupsDlg::renameGroupClicked);
  directory_->uponClick(this, &EditSecGroupsDlg::directoryClicked);
  close_->uponClick(this, &EditSecGroupsDlg::closeClicked);
  saveAs_->uponClick(this, &EditSecGroupsDlg::saveAsClicked);
  save_->uponClick(this, &EditSecGroupsDlg::saveClicked);
  import_->uponClick(this, &EditSecGroupsDlg::importClicked);
  for (VPushButton* b : {checkSelected_.get(), checkAll_.get(), uncheckAll_.get(), toggle_.get()})
    b->uponClick(this, &EditSecGroupsDlg::checkButtonClicked);
  help_->uponClick(this, &SecurityCheckListDialog::helpClicked);
  sortCombo_->uponChange(this, &EditSecGroupsDlg::sortOrderChosen);
  groupCombo_->uponChange(this, &EditSecGroupsDlg::groupComboChosen);

  initDialog();
  modal();
}

EditSecGroupsDlg::~EditSecGroupsDlg() = default;

int32_t EditSecGroupsDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(kGroupsHelpContext);
}

bool EditSecGroupsDlg::cancel(VButton* button) { return closeClicked(button); }

void EditSecGroupsDlg::initDialog() {
  // The template's own caption is kept so that a change of directory builds the title from it
  // again, instead of adding to the previous directory's title.
  title_ = getText();
  group_ = std::make_unique<SecurityGroup>();
  modified_ = 0;
  const std::string dir = directoryPath_ ? directoryPath_->str() : std::string();
  // A list that is already loaded is used as it stands; one not yet loaded is opened from the
  // directory first, since the sort order and rows below come from it.
  if (list_ && !list_->isLoaded()) secmaint::openSecurityList(list_, dir.c_str(), nullptr);
  tree_->setTabStops(kGroupTabStops, 4);
  selection_ = CheckListSelection{};
  // This is a bare pointer into group_, so the object must live as long as the dialog uses
  // selection_. New and Delete empty it with reset() and never put another object in its place.
  selection_.group = group_.get();
  selection_.showSymbol = 1;
  selection_.showBeginDate = 1;
  selection_.showEndDate = 1;
  fillSortCombo();
  selectSortEntry();
  if (list_ && list_->formatKind() != FORMAT_OWN) {
    sortCombo_->hide();
    sortLabel_->hide();
  }
  fillGroupCombo();
  groupCombo_->selectItem(lastGroupIndex);
  // Loads the remembered entry by a direct call. modified_ is still 0 here, so the save question
  // cannot come up during the opening.
  groupChosen(lastGroupIndex);
  directoryText_->putText(dir.c_str());
  putText((title_.str() + " - " + dir).c_str());
  selectModeRadio();
}

void EditSecGroupsDlg::fillGroupCombo() { fillGroupList(groupCombo_.get(), directoryPath_); }

// Row numbers in the tree are used as list indexes: listSelect passes a row straight to
// setItemChecked, and importClicked passes an index of the list. After the list is opened or
// sorted again the rows must therefore be filled again, or a click would change another security.
void EditSecGroupsDlg::fillList() {
  if (!list_) return;
  tree_->enable(true);
  if (!ensureManager()) return;
  secdb::fillCheckList(*list_, tree_, &selection_);
  if (list_->count() > 0 && tree_->count() > 0) {
    tree_->selectItem(0);
    tree_->showItem(0);
  } else {
    // This row stands for no security. listSelect looks at the list's count before it changes an
    // item, so clicking the text of an empty list does nothing to the group.
    tree_->addString(app::idText(kIdsNoSecurities).c_str(), -1);
  }
  // With row -1 nothing is toggled; the call only refreshes the save buttons and the info line.
  listSelect(-1);
  if (list_->formatKind() != FORMAT_OWN) {
    sortCombo_->hide();
    sortLabel_->hide();
  } else {
    sortCombo_->show();
    sortLabel_->show();
    selectSortEntry();
  }
}

void EditSecGroupsDlg::showCount() {
  setInfoText(app::formatMessage(app::idText(kIdsGroupCount),
                                 {app::fmt::arg(selection_.checkedCount), app::fmt::arg(tree_->count())}));
}

int16_t EditSecGroupsDlg::listSelect(int32_t row) {
  const bool holds = list_ && list_->count() > 0;
  // Moving the selection alone must not change the group. A row is toggled only when the click hit
  // its picture or when listDoubleClick has raised doubleClick_.
  if (row >= 0 && holds && (tree_->hitOnPicture() || doubleClick_)) {
    secdb::setItemChecked(*list_, row, tree_, &selection_, 2);
    modified_ = 1;
  }
  save_->enable(holds);
  saveAs_->enable(holds);
  if (!holds) {
    setInfoText(app::idText(kIdsListEmpty));
  } else {
    setInfoText(app::formatMessage(app::idText(kIdsGroupCount),
                                   {app::fmt::arg(selection_.checkedCount), app::fmt::arg(list_->count())}));
  }
  return 1;
}

int16_t EditSecGroupsDlg::listDoubleClick(int32_t row) {
  // The flag makes a double click count anywhere in the row. It is lowered right after the call,
  // so that later single clicks need the picture again.
  doubleClick_ = true;
  listSelect(row);
  doubleClick_ = false;
  return 1;
}

int16_t EditSecGroupsDlg::saveGroup() {
  // Either failure returns 0 and leaves modified_ as it was, so unsaved changes still bring up the
  // save question later.
  if (!group_ || !group_->isComplete()) return 0;
  if (!group_->save(list_)) return 0;
  // The directory's group list is read again at its next fill.
  clearGroupList();
  modified_ = 0;
  return 1;
}

bool EditSecGroupsDlg::saveQuestion() {
  if (!modified_) return true;
  const MsgBoxResult answer = MsgBoxIds(0x23, this, appTitleId, kIdsSaveGroupQuestion, group_->name.str());
  // Yes lets the caller go on only if the save worked. Cancel reaches the last line and yields
  // false, like a failed save.
  if (answer == MSGBOX_YES) return saveGroup() != 0;
  return answer == MSGBOX_NO;
}

bool EditSecGroupsDlg::askName(uint32_t titleId, uint32_t headerId, const std::string& value, std::string& answer) {
  ParamDlgStrings block;
  block.title = app::idText(titleId).c_str();
  block.header = app::idText(headerId).c_str();
  block.prompts[0] = app::idText(kIdsGroupNamePrompt).c_str();
  block.values[0] = value.c_str();
  // The dialog has already run when this constructor returns, and its result is read from block.
  // On Cancel answer is left untouched.
  ParamDlg ask(this, &block, nullptr, nullptr, 1, 0);
  if (!block.accepted) return false;
  answer = block.values[0].str();
  return true;
}

// A refill can move the group to another entry, so its place is looked up again before it is
// loaded. modified_ must be 0 on entry, as it is after a successful save, or groupChosen would ask
// the save question about a group just saved.
void EditSecGroupsDlg::selectGroupAndChoose() {
  fillGroupCombo();
  const int32_t entry = group_->selectInList(groupCombo_.get());
  if (entry >= 0) groupChosen(entry);
}

void EditSecGroupsDlg::groupChosen(int entry) {
  if (modified_) {
    const MsgBoxResult answer = MsgBoxIds(0x23, this, appTitleId, kIdsSaveGroupQuestion, group_->name.str());
    if (answer == MSGBOX_YES && !saveGroup()) return;
    if (answer == MSGBOX_CANCEL) {
      // The combo already shows the newly chosen entry, so it is set back to the group that is
      // still being edited.
      group_->selectInList(groupCombo_.get());
      return;
    }
  }
  VString text;
  const char* file = nullptr;
  // Only an entry with a file name after the marker is a group. For another entry file stays null,
  // and neither the group nor the rows are touched.
  if (entry >= 0 && groupCombo_->getString(entry, text)) file = TextAfterGroupMarker(text.gets());
  if (file) {
    const std::string dir = directoryPath_ ? directoryPath_->str() : std::string();
    // The entry holds only the file's name, so the directory, with a closing slash, is set before
    // load.
    group_->setDirectory((dir + "/").c_str());
    if (group_->load(file)) {
      tree_->enable(true);
      fillList();
    } else {
      // The rows still show the earlier group, so the tree is disabled until a later load succeeds
      // and enables it again.
      tree_->enable(false);
      MsgBoxIds(0x30, this, appTitleId, kIdsGroupNotLoaded);
    }
  }
  // No selection, -1, is remembered as 0, so the next opening starts with the first entry.
  lastGroupIndex = entry < 0 ? 0 : entry;
  modified_ = 0;
}

bool EditSecGroupsDlg::groupComboChosen(VComboBox* combo) {
  groupChosen(combo ? combo->selectedItem() : -1);
  return true;
}

bool EditSecGroupsDlg::newGroupClicked(VButton*) {
  if (!saveQuestion()) return true;
  std::string name;
  if (askName(kIdsNewGroupTitle, kIdsNewGroupHeader, "", name) && !name.empty()) {
    // Clears the members of the group edited before; without it the new group would start with
    // them.
    group_->reset();
    group_->name = name.c_str();
    const std::string dir = directoryPath_ ? directoryPath_->str() : std::string();
    group_->setDirectory((dir + "/").c_str());
    // The empty group is saved at once because the combo is filled from the directory's groups,
    // and selectGroupAndChoose must find it there.
    if (group_->save(list_)) {
      clearGroupList();
      modified_ = 0;
      selectGroupAndChoose();
    }
  }
  modified_ = 0;
  return true;
}

bool EditSecGroupsDlg::deleteGroupClicked(VButton*) {
  if (MsgBoxIds(0x24, this, appTitleId, kIdsDeleteGroupQuestion, group_->name.str()) != MSGBOX_YES) return true;
  group_->deleteFile();
  clearGroupList();
  // Cleared before groupChosen(0) below, which would otherwise ask whether to save the group just
  // deleted.
  modified_ = 0;
  group_->reset();
  lastGroupIndex = 0;
  fillGroupCombo();
  groupCombo_->selectItem(0);
  groupChosen(0);
  return true;
}

bool EditSecGroupsDlg::renameGroupClicked(VButton*) {
  // Without a file name there is no stored group to rename.
  if (group_->fileName.isEmpty()) return true;
  std::string name;
  if (!askName(kIdsRenameTitle, kIdsRenameHeader, group_->name.str(), name)) return true;
  name = trimmed(name);
  if (name.empty()) return true;
  group_->name = name.c_str();
  // Only the name has changed and the file name is kept. The save writes the whole group, so
  // pending changes of membership are stored along with the new name.
  if (saveGroup()) {
    modified_ = 0;
    selectGroupAndChoose();
  }
  return true;
}

bool EditSecGroupsDlg::saveAsClicked(VButton*) {
  std::string name;
  if (!askName(kIdsNewGroupTitle, kIdsNewGroupHeader, "", name)) return true;
  group_->name = name.c_str();
  const std::string dir = directoryPath_ ? directoryPath_->str() : std::string();
  // The new file name is made in the group's own directory, or in the dialog's when the group has
  // none yet. From here on the copy is the group being edited.
  group_->setFileName(SecurityGroup::newFileName(name, group_->directory.isEmpty() ? dir : group_->directory.str()).c_str());
  if (saveGroup()) selectGroupAndChoose();
  return true;
}

bool EditSecGroupsDlg::saveClicked(VButton*) {
  saveGroup();
  return true;
}

bool EditSecGroupsDlg::closeClicked(VButton*) {
  if (!saveQuestion()) return true;
  setModalResult(0);
  return endModal();
}

bool EditSecGroupsDlg::directoryClicked(VButton*) {
  if (!directoryPath_) return true;
  int16_t chosen = 0;
  // The picker works on the caller's path object itself, so the caller also finds the new
  // directory there after the dialog. chosen stays 0 when nothing was accepted.
  PathChangeDlg picker(&chosen, this, directoryPath_, 0, nullptr);
  if (!chosen) return true;
  directoryPath_->setCurrent();
  const std::string dir = directoryPath_->str();
  directoryText_->putText(dir.c_str());
  putText((title_.str() + " - " + dir).c_str());
  secmaint::openSecurityList(list_, dir.c_str(), this);
  fillGroupCombo();
  fillList();
  return true;
}

bool EditSecGroupsDlg::importClicked(VButton*) {
  if (groupImportFolder.isEmpty() && directoryPath_) groupImportFolder = VPathString(directoryPath_->directory());
  VPathString chosen;
  if (!VFileSelect::openCommonDlg(this, chosen, groupImportFolder.str().c_str(), nullptr,
                                  app::idText(kIdsImportFilter).c_str(), app::idText(kIdsImportTitle).c_str()))
    return true;
  std::ifstream in(platform::path::resolve(chosen.str()));
  if (!in || !list_) return true;
  std::string line;
  while (std::getline(in, line)) {
    // The cut comes before the trimming, so leading blanks use up part of the limit: 10 blanks and
    // a 45-letter name leave 40 letters to look up.
    if (line.size() > kImportLineLimit) line.resize(kImportLineLimit);
    const std::string text = trimmed(line);
    if (text.empty()) continue;
    // A symbol wins over a name when a line could match both. A line that matches neither is
    // passed over, and the import goes on.
    int32_t row = list_->indexOfSymbol(text.c_str(), 0);
    if (row < 0) row = list_->indexOfName(text.c_str());
    // Mode 0 only checks, so members the group already has stay in it and a repeated line does no
    // harm.
    if (row >= 0) secdb::setItemChecked(*list_, row, tree_, &selection_, 0);
  }
  modified_ = 1;
  showCount();
  return true;
}

bool EditSecGroupsDlg::checkButtonClicked(VButton* button) {
  if (!list_ || !button) return true;
  // all chooses between the selected rows (0) and the whole list (1); mode 0 checks, 1 unchecks
  // and 2 toggles. Uncheck All is thus 1 and 1, and the toggle button falls to the default with 0
  // and 2.
  int16_t all = 0, mode = 0;
  switch (button->id()) {
    case kIdCheckSelected: all = 0, mode = 0; break;
    case kIdCheckAll: all = 1, mode = 0; break;
    case kIdUncheckAll: all = 1, mode = 1; break;
    default: all = 0, mode = 2; break;
  }
  {
    secdb::WaitCursor wait;
    // Drawing is held back while the rows change, and must be turned on again before the block
    // ends or the tree would stay unpainted.
    tree_->setRedraw(false);
    secdb::setAllChecked(*list_, tree_, &selection_, all, mode);
    tree_->setRedraw(true);
  }
  modified_ = 1;
  showCount();
  return true;
}

bool EditSecGroupsDlg::sortOrderChosen(VComboBox* combo) {
  if (!combo || !list_) return true;
  const int entry = combo->selectedItem();
  if (entry < 0) return true;
  const auto key = static_cast<int32_t>(combo->itemData(entry));
  // Choosing the current order again returns here, which spares a sort and a complete refill.
  if (key == list_->sortKey()) return true;
  // The board and the wait cursor live until the function returns, so they cover both the sort and
  // the refill.
  BillBoard board(tree_, kSortingText, 1, board::MessageBoard, 0);
  secdb::WaitCursor wait;
  list_->setSortOrder(key);
  fillList();
  return true;
}
