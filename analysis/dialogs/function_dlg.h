#pragma once
// FunctionDlg: "Predefined Functions", the built-in functions of the
// formula language listed by description with the syntax line of the one
// selected. Built in code and run modally by its constructor; OK (or a
// double click) puts the selected syntax into the caller's string, Cancel
// leaves it as it was. The row chosen last is preselected next time.
#include <memory>

#include "platform/vcl/vstring.h"
#include "studies/dialogs/dialog_common.h"

VCL_SLOT(FunctionDlg);

class FunctionDlg : public studies::ChartDialog {
  VCL_CLASS(FunctionDlg)

 public:
  static constexpr int32_t kHelpContext = 57345;
  static constexpr int kRows = 97;
  static constexpr UINT kIdsFirstDescription = 1501;
  static constexpr UINT kIdsFirstSyntax = 1652;

  FunctionDlg();
  FunctionDlg(VWindow* parent, VString* result);
  ~FunctionDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  void init();
  bool functionSelected(VListBox* list);
  bool functionDoubleClicked(VListBox* list);
  bool okClicked(VButton* button);

  VListBox* list() const { return list_.get(); }
  VTextBox* syntaxText() const { return syntax_.get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }

  // The row preselected when the dialog opens, for as long as the program runs.
  static int32_t lastFunctionIndex;

 private:
  void showSyntax(int row);

  VString* result_ = nullptr;
  std::unique_ptr<VListBox> list_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::unique_ptr<VButtonGroup> group_;
  std::unique_ptr<VTextBox> syntax_, label_;
};
