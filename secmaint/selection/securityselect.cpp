/*
 * Shows the securities of a list in a modal dialog, to choose one row or check several, and hands
 * the answer back through the caller's group and the accepted flag. The constructor does the whole
 * job: it creates and connects the controls, fills them and runs the dialog, so the result is
 * there when it returns. A new directory, sort order or group filter leads back to fillList, which
 * rebuilds the rows and the state of OK. Choices collect in selected_ and reach the caller's group
 * only on OK.
 */
#include "secmaint/selection/securityselect.h"

#include <string>

#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"

VCL_REGISTER(SecuritySelectDlg, VDialog);

using namespace secmaint;

namespace {

// Tab stops by mode: single selection, then check lists; compact, end-date
// column, otherwise.
const float kSingleCompact[] = {0.6869f};
const float kSingleEndDate[] = {0.4607f, 0.6351f, 0.7643f, 0.9109f};
const float kSingle[] = {0.4782f, 0.6519f, 0.8033f};
const float kCheckCompact[] = {0.6519f};
const float kCheckEndDate[] = {0.4312f, 0.6020f, 0.7326f, 0.8780f};
const float kCheck[] = {0.4483f, 0.6220f, 0.7712f};

constexpr int kCheckButtonIds[4] = {kIdCheckSelected, kIdCheckAll, kIdUncheckAll, kIdToggleSelected};

std::string formatNameOf(const SecurityList* list) {
  VString name;
  if (list) SecurityList::formatName(list->formatKind(), name);
  return name.str();
}

}  // namespace

SecuritySelectDlg::SecuritySelectDlg() = default;

// Compact wins when both flags are set, as it does in the constructor, which then drops the
// end-date column.
int SecuritySelectDlg::templateFor(int16_t compact, int16_t endDateColumn) {
  return compact ? kSelectTemplateCompact : endDateColumn ? kSelectTemplateEndDate : kSelectTemplate;
}

// group gives the initial checks and receives the answer. It may be null, as may title, okText,
// emptyText and holder. Setup steps must stand before modal(), which returns only when the dialog
// has ended.
SecuritySelectDlg::SecuritySelectDlg(VWindow* parent, SecurityList* list, SecurityGroup* group, uint32_t helpContext,
                                     const char* title, const char* okText, int16_t acceptForeign,
                                     VObject* testObject, VMethod testMethod, uint32_t refusalId,
                                     const char* emptyText, int16_t mode, int16_t showDirectoryButton,
                                     SecurityList** holder, int16_t compact, int16_t endDateColumn)
    : SecurityCheckListDialog(platform::res::ResName(templateFor(compact, endDateColumn)), parent) {
  // 1. The controls; OK is the default button.
  list_ = list;
  bindCommon(kIdSelectTree);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  directory_ = std::make_unique<VPushButton>(kIdDirectoryButton, this);
  help_ = std::make_unique<VPushButton>(kIdHelpButton, this);
  directoryText_ = std::make_unique<VTextBox>(kIdDirectoryText, this);
  groupLabel_ = std::make_unique<VTextBox>(kIdGroupLabel, this);
  for (int k = 0; k < 4; ++k) checkButtons_[k] = std::make_unique<VPushButton>(kCheckButtonIds[k], this);
  ok_->setDefault();

  // 2. Compact columns choose one security.
  compact_ = compact;
  endDateColumn_ = compact ? 0 : endDateColumn;
  // Mode 0 chooses a single row and any other mode checks rows; mode 2 also accepts an empty
  // answer. Compact forces mode 0 whatever the caller passed.
  mode_ = compact ? 0 : mode;
  if (mode_ == 0 || compact) {
    for (auto& b : checkButtons_) {
      // The buttons are disabled as well as hidden, so that their access keys cannot trigger them
      // either.
      b->hide();
      b->enable(false);
    }
  }
  if (!showDirectoryButton) {
    directory_->hide();
    directory_->enable(false);
  }

  // 3. The handlers.
  // A click reports the selection change first, then the click itself:
  // only the click toggles a check.
  tree_->uponNotify(this, &SecuritySelectDlg::listSelect, &SecuritySelectDlg::listDoubleClick, nullptr,
                    &SecuritySelectDlg::selectionChanged);
  ok_->uponClick(this, &SecuritySelectDlg::okClicked);
  cancel_->uponClick(this, &SecuritySelectDlg::cancelClicked);
  directory_->uponClick(this, &SecuritySelectDlg::directoryClicked);
  help_->uponClick(this, &SecurityCheckListDialog::helpClicked);
  for (auto& b : checkButtons_) b->uponClick(this, &SecuritySelectDlg::checkButtonClicked);
  sortCombo_->uponChange(this, &SecuritySelectDlg::sortOrderChosen);
  groupCombo_->uponChange(this, &SecuritySelectDlg::groupChosen);

  // 4. The caller's choice and arguments.
  callerGroup_ = group;
  // This is a working copy, so Cancel leaves the caller's group as it was.
  if (group && group->count() > 0) selected_.copyFrom(group);
  helpContext_ = helpContext;
  acceptForeign_ = acceptForeign;
  testObject_ = testObject;
  testMethod_ = testMethod;
  refusalId_ = refusalId;
  hasEmptyText_ = emptyText != nullptr;
  emptyText_ = emptyText ? emptyText : "";
  holder_ = holder;
  if (list_ && !list_->isLoaded() && appSecurityList)
    secmaint::openSecurityList(list_, appSecurityList->directory().str().c_str(), nullptr);

  // 5. Title and OK text.
  if (title) putText(title);
  // The caption is read back so that title_ is also right when the template's own caption was
  // kept.
  title_ = getText();
  if (okText) ok_->putText(okText);

  // 6.
  initDialog();
  pendingRow_ = -1;
  modal();
}

SecuritySelectDlg::~SecuritySelectDlg() = default;

int32_t SecuritySelectDlg::queryHelp(VString& file) {
  file = secmaint::helpFile().c_str();
  return static_cast<int32_t>(helpContext_);
}

bool SecuritySelectDlg::ok(VButton* button) { return okClicked(button); }

void SecuritySelectDlg::initDialog() {
  const bool check = mode_ != 0;
  const float* stops = nullptr;
  int32_t n = 0;
  if (compact_) {
    stops = check ? kCheckCompact : kSingleCompact;
    n = 1;
  } else if (endDateColumn_) {
    stops = check ? kCheckEndDate : kSingleEndDate;
    n = 4;
  } else {
    stops = check ? kCheck : kSingle;
    n = 3;
  }
  tree_->setTabStops(stops, n);

  selection_ = CheckListSelection{};
  // Only the check modes tie the rows to selected_; in mode 0 okClicked fills it from the selected
  // row.
  selection_.group = check ? &selected_ : nullptr;
  selection_.showSymbol = 1;
  selection_.showBeginDate = compact_ ? 0 : 1;
  selection_.showEndDate = endDateColumn_;
  if (testObject_ && testMethod_) {
    // The validator is this dialog and not the caller's object, because rowAllowed has to turn the
    // caller's answer round first.
    selection_.validator = this;
    selection_.validate = &SecuritySelectDlg::rowAllowed;
  }
  selection_.checkedCount = 0;

  // Both combos are filled before the list, since fillList selects the current sort entry.
  fillGroupCombo();
  fillSortCombo();
  selectModeRadio();
  fillList();
  // Stays 0 unless okClicked gets to its end, so every other way out counts as not accepted.
  accepted = 0;
}

void SecuritySelectDlg::fillGroupCombo() {
  if (!list_) return;
  VPathString dir(list_->directory());
  fillGroupList(groupCombo_.get(), &dir);
  // The entry for no filter goes in before the current group is selected, because inserting at
  // position 0 moves the others down by one.
  groupCombo_->insertString(0, app::idText(kIdsNoGroupFilter).c_str());
  selectListGroup(groupCombo_.get(), list_);
}

void SecuritySelectDlg::fillList() {
  // No real count equals -1, so the next updateOkAndCount writes its text even when nothing is
  // checked.
  lastShownCount_ = -1;
  rowCount_ = 0;
  tree_->setRedraw(false);
  tree_->removeAll();
  const bool native = list_ && list_->formatKind() == FORMAT_OWN;
  bool filled = false;
  // A list in a foreign format is filled only when the caller accepts such lists; otherwise the
  // message below takes the place of its rows.
  if (list_ && (acceptForeign_ || native)) {
    if (!ensureManager()) {
      tree_->setRedraw(true);
      return;
    }
    // The fill switches redrawing on again when it is done.
    secdb::fillCheckList(*list_, tree_, &selection_);
    filled = true;
    // The count is taken before the placeholder line goes in, so 0 still means an empty list
    // although the tree then shows one line. The handlers test rowCount_ to ignore that line.
    rowCount_ = tree_->count();
    // Refused rows carry their mark from the fill on, drawn or not, so that
    // the check buttons pass them by too.
    if (selection_.validator)
      for (int32_t row = 0; row < rowCount_; ++row)
        if (refused(row)) secdb::treeListControl(tree_)->setItemFlag(row, 1);
    for (VControl* c : {static_cast<VControl*>(sortCombo_.get()), static_cast<VControl*>(groupCombo_.get()),
                        static_cast<VControl*>(sortLabel_.get()), static_cast<VControl*>(groupLabel_.get())})
      native ? c->show() : c->hide();
    // Sorting and group filters are offered only for lists in the program's own format; for others
    // the combos and labels are hidden.
    if (native) selectSortEntry();
  }
  directoryText_->putText(list_ ? list_->directory().str().c_str() : "");
  // Redrawing was switched off at the top and the fill did not run to switch it on again.
  if (!filled) tree_->setRedraw(true);

  if (rowCount_ == 0) {
    std::string text;
    // The caller's own text appears only when the list holds securities but none came through to a
    // row; a list without securities gets the general message.
    if (list_ && !acceptForeign_ && !native)
      text = app::idText(kIdsForeignNotListed);
    else if (!list_ || list_->count() == 0 || !hasEmptyText_)
      text = app::idText(kIdsNoSecurities);
    else
      text = emptyText_;
    tree_->addString(text.c_str(), -1);
    setInfoText(app::idText(kIdsListEmpty));
    ok_->enable(false);
    return;
  }
  if (mode_ == 0)
    setInfoText(app::formatMessage(app::idText(kIdsRowCount),
                                   {app::fmt::arg(rowCount_), app::fmt::arg(formatNameOf(list_))}));
  // Row -1 toggles nothing and just sets OK and the count text for the new rows.
  listSelect(-1);
}

bool SecuritySelectDlg::refused(int32_t row) { return rowAllowed(list_, row) == 1; }

int16_t SecuritySelectDlg::rowAllowed(SecurityList* list, int32_t row) {
  if (!testObject_ || !testMethod_) return 0;
  // The caller's method answers 0 for a row it does not want, and this returns 1 for it: the name
  // notwithstanding, 1 means refused. Without a test method every row passes.
  return testObject_->perform(testMethod_, list, row) == 0 ? 1 : 0;
}

void SecuritySelectDlg::showRefusal() {
  if (refusalId_) MsgBoxIds(0x50, this, appTitleId, refusalId_);
}

void SecuritySelectDlg::updateOkAndCount(bool always) {
  const bool holds = list_ && list_->count() > 0;
  // With nothing checked, mode 1 disables OK while mode 2 leaves it enabled, provided the list
  // holds securities.
  ok_->enable((selection_.checkedCount > 0 || mode_ == 2) && holds);
  // Clicks that change no check end here, which spares rewriting the same text.
  if (!always && selection_.checkedCount == lastShownCount_) return;
  lastShownCount_ = selection_.checkedCount;
  if (holds)
    setInfoText(app::formatMessage(app::idText(kIdsCheckedCount),
                                   {app::fmt::arg(selection_.checkedCount), app::fmt::arg(list_->count()),
                                    app::fmt::arg(formatNameOf(list_))}));
  else
    setInfoText(app::idText(kIdsListEmpty));
}

int16_t SecuritySelectDlg::listSelect(int32_t row) {
  if (rowCount_ == 0) {
    ok_->enable(false);
    return 1;
  }
  if (mode_ == 0) {
    ok_->enable(tree_->selectedCount() > 0);
    return 1;
  }
  // A click toggles the check only on the picture; elsewhere in the row it just selects. A double
  // click toggles anywhere in the row.
  if (row >= 0 && (tree_->hitOnPicture() || doubleClick_)) {
    if (!refused(row))
      secdb::setItemChecked(*list_, row, tree_, &selection_, 2);
    else
      showRefusal();
  }
  updateOkAndCount(false);
  return 1;
}

// Passing -1 keeps a mere change of selection from toggling a check; the click that follows brings
// the row.
int16_t SecuritySelectDlg::selectionChanged(int32_t) { return listSelect(-1); }

int16_t SecuritySelectDlg::listDoubleClick(int32_t row) {
  // With single selection a double click stands for choosing the row and pressing OK.
  if (mode_ == 0) {
    if (row < 0 || rowCount_ == 0) return 1;
    if (refused(row))
      showRefusal();
    else
      okClicked(nullptr);
    return 1;
  }
  // The flag holds for this one call and tells listSelect to toggle without a hit on the picture.
  doubleClick_ = true;
  listSelect(row);
  doubleClick_ = false;
  return 1;
}

bool SecuritySelectDlg::okClicked(VButton*) {
  if (secmaint::processingEndOfDay()) {
    MsgBoxIds(0x10, this, appTitleId, kIdsEndOfDay);
    return true;
  }
  // Calls also come from ok() and from a double click, not just from the button, so the disabled
  // state is tested here too.
  if (!ok_->isEnabled()) return true;
  if (mode_ == 0) {
    const int32_t row = tree_->firstSelected();
    if (row >= 0) {
      // A refused row can still be selected, so it is tested again before it becomes the answer.
      if (refused(row)) {
        showRefusal();
        return true;
      }
      // Clearing first makes the answer exactly one security, whatever the caller's group brought
      // in.
      selected_.clearMembers();
      selected_.add(int32_t(list_->securityId(row)));
    }
  }
  // In mode 2 an empty selection is the user's answer too.
  if (callerGroup_ && (selected_.count() > 0 || mode_ == 2)) {
    // The members are kept in two parts, and both must be copied for the group to be complete. Its
    // other fields stay untouched.
    callerGroup_->members.copyFrom(&selected_.members);
    callerGroup_->membersOverflow.copyFrom(&selected_.membersOverflow);
  }
  if (appSecurityList) appSecurityList->directory().setCurrent();
  accepted = 1;
  setModalResult(1);
  return endModal();
}

bool SecuritySelectDlg::cancelClicked(VButton*) {
  setModalResult(0);
  return endModal();
}

bool SecuritySelectDlg::directoryClicked(VButton*) {
  if (!list_) return true;
  VPathString path(list_->directory());
  int16_t chosen = 0;
  PathChangeDlg picker(&chosen, this, &path, 0, nullptr);
  // The picker has already run when its constructor returns; chosen stays 0 unless a directory was
  // picked.
  if (!chosen) return true;
  if (holder_ && !*holder_) {
    *holder_ = new SecurityList();
    // With an empty holder a new list is made and left there for the caller, and the list shown so
    // far is not reopened. Otherwise the current list itself is opened on the new directory.
    list_ = *holder_;
  }
  secmaint::openSecurityList(list_, path.str().c_str(), this);
  fillGroupCombo();
  fillList();
  return true;
}

bool SecuritySelectDlg::checkButtonClicked(VButton* button) {
  if (!list_ || !button || rowCount_ == 0) return true;
  // all picks every row (1) or only the selected ones (0); mode is 0 to check, 1 to uncheck and 2
  // to toggle.
  int16_t all = 0, mode = 0;
  switch (button->id()) {
    case kIdCheckSelected: all = 0, mode = 0; break;
    case kIdCheckAll: all = 1, mode = 0; break;
    case kIdUncheckAll: all = 1, mode = 1; break;
    default: all = 0, mode = 2; break;
  }
  {
    secdb::WaitCursor wait;
    tree_->setRedraw(false);
    secdb::setAllChecked(*list_, tree_, &selection_, all, mode);
    tree_->setRedraw(true);
  }
  // Passing true rewrites the count text even when the number is unchanged, as after toggling one
  // checked and one unchecked row.
  updateOkAndCount(true);
  return true;
}

bool SecuritySelectDlg::sortOrderChosen(VComboBox* combo) {
  if (!combo || !list_) return true;
  const int entry = combo->selectedItem();
  if (entry < 0) return true;
  const auto key = static_cast<int32_t>(combo->itemData(entry));
  // Choosing the current order again would sort and refill for nothing.
  if (key == list_->sortKey()) return true;
  BillBoard board(tree_, app::idText(kIdsSorting).c_str(), 1, board::MessageBoard, 0);
  secdb::WaitCursor wait;
  list_->setSortOrder(key);
  // Row numbers in the tree are used directly as positions in the list, as in securityId(row), so
  // the rows must be refilled as soon as the list's order changes.
  fillList();
  return true;
}

bool SecuritySelectDlg::groupChosen(VComboBox* combo) {
  if (!combo || !list_) return true;
  VString text;
  const int entry = combo->selectedItem();
  const char* file = entry >= 0 && combo->getString(entry, text) ? TextAfterGroupMarker(text.gets()) : nullptr;
  secdb::WaitCursor wait;
  const std::string dir = list_->directory().str();
  if (file)
    list_->setGroupFilter(file, dir.c_str());
  else
    list_->setGroupFilter(nullptr, nullptr);
  fillList();
  return true;
}

void SecuritySelectDlg::searchFound(int32_t) {
  // In the check modes OK depends on the number of checks, so a search hit does not touch it
  // there.
  if (mode_ == 0 && !ok_->isEnabled()) ok_->enable(true);
}
