#pragma once
// FormulaParamDlg: "Custom Indicator Variables", the input variables of
// one formula entry (name, optional prompt, default) in seven rows of
// three editors. Built in code and run modally by its constructor on the
// caller's list of ParameterItems, which only an accepted OK changes.
//
// OK checks the rows top to bottom (blanks trimmed) and reports the first
// fault: a prompt or default without a name (962), a name that does not
// start with a letter or holds other characters than string 967 allows
// (963), a name without a default (965), a default that is neither digits
// and points nor the yes or no word (966). Accepted, the list takes the
// filled rows in order; items beyond the seventh row, which the rows
// cannot show, are kept after them rather than dropped.
#include <memory>

#include "platform/vcl/vcollection.h"
#include "studies/dialogs/dialog_common.h"

VCL_SLOT(FormulaParamDlg);

class FormulaParamDlg : public studies::ChartDialog {
  VCL_CLASS(FormulaParamDlg)

 public:
  static constexpr int32_t kHelpContext = 53311;
  static constexpr int kRows = 7;
  static constexpr UINT kIdsNoName = 962;
  static constexpr UINT kIdsBadName = 963;
  static constexpr UINT kIdsNoDefault = 965;
  static constexpr UINT kIdsBadDefault = 966;
  static constexpr UINT kIdsNameChars = 967;

  FormulaParamDlg();
  FormulaParamDlg(VWindow* parent, VOrdCollect* variables);
  ~FormulaParamDlg() override;

  int32_t queryHelp(VString& helpFile) override;
  bool free() override;

  void fillRows();
  bool acceptRows(VButton* button);

  // Row r's editors: 0 name, 1 prompt, 2 default.
  VEditLine* editor(int row, int column) const { return editors_[row * 3 + column].get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

 private:
  std::unique_ptr<VTextBox> nameHeader_, promptHeader_, defaultHeader_;
  std::unique_ptr<VEditLine> editors_[kRows * 3];
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  VOrdCollect* variables_ = nullptr;
};
