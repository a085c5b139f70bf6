#pragma once
// SecuritySelectDlg: the one dialog through which the program lets the user
// pick securities out of a security list (a native list or one of the
// foreign formats). It runs modally inside its constructor; the caller reads
// `accepted`, its group and its list holder afterwards.
//
// Modes: 0 single selection (one row, by click, search or double click),
// 1 a check list whose OK needs a checked row, 2 a check list whose OK is
// enabled with nothing checked. Compact columns force single selection.
// The result is a set of security ids copied into the caller's group after
// OK; in mode 2 an empty selection is copied too, so "uncheck all, OK"
// hands back an empty group rather than leaving the old one.
//
// A caller's row test refuses rows: a refused row shows no check, cannot be
// checked or accepted, and a click on it shows the caller's refusal message
// (style 0x50). The directory button runs the picker and lists the chosen
// folder: into a new list through an empty list holder, else by reopening
// the caller's list. OK is refused (message 875) while the data server does
// its end-of-day processing.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "secdb/derived/securitygroup.h"
#include "secmaint/checklist_dialog.h"

VCL_SLOT(SecuritySelectDlg);

namespace secmaint {

constexpr int kSelectTemplateCompact = 2051;
constexpr int kSelectTemplateEndDate = 2019;
constexpr int kSelectTemplate = 2053;
constexpr int kIdSelectTree = 18;

constexpr uint32_t kIdsForeignNotListed = 1124;
constexpr uint32_t kIdsRowCount = 5267;      // rows, format name
constexpr uint32_t kIdsCheckedCount = 5277;  // checked, total, format name
constexpr uint32_t kIdsNoGroupFilter = 5285;

}  // namespace secmaint

class SecuritySelectDlg : public secmaint::SecurityCheckListDialog {
  VCL_CLASS(SecuritySelectDlg)

 public:
  SecuritySelectDlg();  // the class registry's: builds nothing
  SecuritySelectDlg(VWindow* parent, SecurityList* list, SecurityGroup* group, uint32_t helpContext, const char* title,
                    const char* okText, int16_t acceptForeign, VObject* testObject, VMethod testMethod,
                    uint32_t refusalId, const char* emptyText, int16_t mode, int16_t showDirectoryButton,
                    SecurityList** holder, int16_t compact, int16_t endDateColumn);
  ~SecuritySelectDlg() override;

  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override;

  int16_t accepted = 0;

  // The template a dialog of these columns is made from.
  static int templateFor(int16_t compact, int16_t endDateColumn);

  int mode() const { return mode_; }
  int rowCount() const { return rowCount_; }
  const SecurityGroup& selectionGroup() const { return selected_; }
  VPushButton* okButton() const { return ok_.get(); }

  // Handlers.
  int16_t listSelect(int32_t row);
  int16_t listDoubleClick(int32_t row);
  int16_t selectionChanged(int32_t row);
  bool okClicked(VButton*);
  bool cancelClicked(VButton*);
  bool directoryClicked(VButton*);
  bool checkButtonClicked(VButton* button);
  bool sortOrderChosen(VComboBox* combo);
  bool groupChosen(VComboBox* combo);
  // The check lists' row test: 1 refuses the row.
  int16_t rowAllowed(SecurityList* list, int32_t row);
  // Fills the tree from the list (after a fill, a sort or a directory).
  void fillList();

 private:
  void initDialog();
  void fillGroupCombo();
  void updateOkAndCount(bool always);
  bool refused(int32_t row);
  void showRefusal();
  void searchFound(int32_t row) override;

  std::unique_ptr<VPushButton> ok_, cancel_, directory_, help_;
  std::unique_ptr<VPushButton> checkButtons_[4];
  std::unique_ptr<VTextBox> directoryText_, groupLabel_;
  SecurityGroup* callerGroup_ = nullptr;
  SecurityGroup selected_;
  int rowCount_ = 0;
  VObject* testObject_ = nullptr;
  VMethod testMethod_;
  int16_t acceptForeign_ = 0;
  std::string emptyText_;
  bool hasEmptyText_ = false;
  uint32_t helpContext_ = 0;
  int lastShownCount_ = -1;
  uint32_t refusalId_ = 0;
  int mode_ = 0;
  VString title_;
  int16_t compact_ = 0;
  int16_t endDateColumn_ = 0;
  SecurityList** holder_ = nullptr;
  bool doubleClick_ = false;
};
