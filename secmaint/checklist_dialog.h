#pragma once
// SecurityCheckListDialog: what the groups editor and the security selection
// dialog share. Both are template dialogs of the class library that show a
// security list in a tree list (check pictures by a selection group), with
// an incremental search line and its two radio buttons (symbol or name, the
// program-wide findBySymbol), a sort combo, a group combo and an information
// line along the bottom edge.
//
// The search selects the matching row at once and scrolls it into view 500
// ms after the last keystroke, through one restartable one-shot VTimer of
// the dialog (made on first use), so a burst of keys scrolls once.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/resource.h"
#include "secdb/derived/checklist.h"

class DynamicInfoLine;
class SecurityList;
class TreeList;
class UpdateSecListManager;

namespace secmaint {

// Control ids both dialogs use.
constexpr int kIdDirectoryText = 6;
constexpr int kIdDirectoryButton = 4;
constexpr int kIdHelpButton = 9;
constexpr int kIdModeGroup = 39;
constexpr int kIdByNameRadio = 40;
constexpr int kIdBySymbolRadio = 41;
constexpr int kIdSearchLine = 42;
constexpr int kIdSortCombo = 43;
constexpr int kIdGroupCombo = 44;
constexpr int kIdSortLabel = 232;
constexpr int kIdGroupLabel = 231;
constexpr int kIdCheckSelected = 48;
constexpr int kIdCheckAll = 102;
constexpr int kIdUncheckAll = 103;
constexpr int kIdToggleSelected = 51;

constexpr uint32_t kIdsListEmpty = 1118;
constexpr uint32_t kIdsNoSecurities = 1119;
constexpr uint32_t kIdsSortByName = 5269;
constexpr uint32_t kIdsSortBySymbol = 5270;
constexpr uint32_t kIdsSorting = 5301;
constexpr uint32_t kSearchDelayMs = 500;

class SecurityCheckListDialog : public VDialog {
 public:
  SecurityCheckListDialog();
  SecurityCheckListDialog(platform::res::ResName templateName, VWindow* parent);
  ~SecurityCheckListDialog() override;
  bool free() override;

  TreeList* tree() const { return tree_; }
  VEditLine* searchLine() const { return search_.get(); }
  VComboBox* sortCombo() const { return sortCombo_.get(); }
  VComboBox* groupCombo() const { return groupCombo_.get(); }
  DynamicInfoLine* infoLine() const { return infoLine_; }
  VTimer* searchTimer() const { return timer_.get(); }
  int32_t pendingRow() const { return pendingRow_; }
  CheckListSelection& selection() { return selection_; }
  SecurityList* securityList() const { return list_; }
  UpdateSecListManager* listManager() const { return manager_; }

  // Handlers, bound by bindCommon.
  bool searchModeClicked(VButton* radio);
  bool searchTextChanged(VEditBox* line);
  bool showPendingRow(VTimer* timer);
  bool helpClicked(VButton* button);

 protected:
  // Binds the tree (id), the search line, the radios, the combos and
  // their labels of the template, and makes the information line.
  void bindCommon(int treeId);
  void placeInfoLine();
  void setInfoText(const std::string& text);
  void selectModeRadio();
  // The sort combo's two entries; selects the list's key.
  void fillSortCombo();
  void selectSortEntry();
  // The manager of the first fill; false when it cannot be made.
  bool ensureManager();
  // A found row of the search (after the selection moved there).
  virtual void searchFound(int32_t row) { (void)row; }
  // The tree forgets its check-list adapter (before the tree goes).
  void dropTree();

  TreeList* tree_ = nullptr;
  std::unique_ptr<VEditLine> search_;
  std::unique_ptr<VExclusiveGroup> modeGroup_;
  std::unique_ptr<VRadioButton> bySymbol_, byName_;
  std::unique_ptr<VComboBox> sortCombo_, groupCombo_;
  std::unique_ptr<VTextBox> sortLabel_;
  DynamicInfoLine* infoLine_ = nullptr;
  SecurityList* list_ = nullptr;
  CheckListSelection selection_;
  int32_t pendingRow_ = -1;
  std::unique_ptr<VTimer> timer_;
  UpdateSecListManager* manager_ = nullptr;
};

}  // namespace secmaint
