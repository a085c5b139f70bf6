#pragma once
// EditSecGroupsDlg: the security groups editor. A group is a named set of
// security ids of one data directory, kept in a "*.SGP" file there
// (SecurityGroup, secdb/derived/securitygroup.h). The dialog shows the
// securities of a list as a check list whose checked rows are the members
// of the group being edited, and creates, renames, deletes, fills (by hand,
// by the check buttons, from a text file of symbols or names) and saves
// groups. It runs modally inside its constructor from template 2033.
//
// A change of membership marks the group modified; choosing another group,
// a new group and Close then ask question 5283 (Yes saves and goes on only
// when that worked, No goes on, Cancel stays, re-selecting the group's
// entry). A group without a name is never saved, silently. The group
// chosen last is chosen again at the next opening, and the import's file
// dialog opens where the first import of the run opened.
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "secdb/derived/securitygroup.h"
#include "secmaint/checklist_dialog.h"

VCL_SLOT(EditSecGroupsDlg);

namespace secmaint {

constexpr int kGroupsTemplate = 2033;
constexpr int kIdGroupTree = 1100;
constexpr int kIdNewGroup = 45;
constexpr int kIdDeleteGroup = 1102;
constexpr int kIdRenameGroup = 1204;
constexpr int kIdImportGroup = 49;
constexpr int kIdSaveAsGroup = 46;
constexpr int kIdSaveGroup = 47;
constexpr uint32_t kGroupsHelpContext = 58408;

constexpr uint32_t kIdsGroupNamePrompt = 1087;
constexpr uint32_t kIdsGroupCount = 5164;  // checked, total
constexpr uint32_t kIdsGroupNotLoaded = 5278;
constexpr uint32_t kIdsNewGroupHeader = 5280;
constexpr uint32_t kIdsNewGroupTitle = 5281;
constexpr uint32_t kIdsSaveGroupQuestion = 5283;  // name
constexpr uint32_t kIdsDeleteGroupQuestion = 5284;  // name
constexpr uint32_t kIdsImportFilter = 5331;
constexpr uint32_t kIdsImportTitle = 5332;
constexpr uint32_t kIdsRenameHeader = 5440;
constexpr uint32_t kIdsRenameTitle = 5441;
inline constexpr const char* kSortingText = "Please Wait - Sorting Security List...";

// The program run's memory of the editor.
extern VPathString groupImportFolder;
extern int lastGroupIndex;

}  // namespace secmaint

class EditSecGroupsDlg : public secmaint::SecurityCheckListDialog {
  VCL_CLASS(EditSecGroupsDlg)

 public:
  EditSecGroupsDlg();  // the class registry's: builds nothing
  EditSecGroupsDlg(VWindow* parent, SecurityList* list, VPathString* directory);
  ~EditSecGroupsDlg() override;

  int32_t queryHelp(VString& helpFile) override;
  // Close and Esc: the save question first.
  bool cancel(VButton* button) override;

  SecurityGroup* group() const { return group_.get(); }
  int16_t modified() const { return modified_; }

  // Handlers.
  int16_t listSelect(int32_t row);
  int16_t listDoubleClick(int32_t row);
  bool newGroupClicked(VButton*);
  bool deleteGroupClicked(VButton*);
  bool renameGroupClicked(VButton*);
  bool directoryClicked(VButton*);
  bool closeClicked(VButton*);
  bool saveAsClicked(VButton*);
  bool saveClicked(VButton*);
  bool importClicked(VButton*);
  bool checkButtonClicked(VButton* button);
  bool sortOrderChosen(VComboBox* combo);
  bool groupComboChosen(VComboBox* combo);

  // 1 when the group was saved.
  int16_t saveGroup();
  void groupChosen(int entry);

 private:
  void initDialog();
  void fillList();
  void fillGroupCombo();
  void showCount();
  void selectGroupAndChoose();
  // The save question: true to go on.
  bool saveQuestion();
  // The parameter dialog's one value; false when not accepted.
  bool askName(uint32_t titleId, uint32_t headerId, const std::string& value, std::string& answer);

  std::unique_ptr<VTextBox> directoryText_;
  std::unique_ptr<VPushButton> new_, delete_, rename_, directory_, import_, checkSelected_, checkAll_, uncheckAll_,
      close_, saveAs_, save_, help_, toggle_;
  VPathString* directoryPath_ = nullptr;
  std::unique_ptr<SecurityGroup> group_;
  int16_t modified_ = 0;
  VString title_;
  bool doubleClick_ = false;
};
