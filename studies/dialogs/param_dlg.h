#pragma once
// ParamDlg: the program's one dialog for asking up to eight short values.
// The caller describes it in a ParamDlgStrings block (studies/params/),
// constructs it, and reads `accepted` and `values` from the block when the
// constructor returns: the constructor runs it modally.
//
// A row is a prompt over an edit line, or one check box when the caller
// allows check boxes and the row's value, blanks around it removed, is the
// yes word (string 5803) or the no word (5804) in any case; a checked box
// comes back as the yes word exactly, an unchecked one as the no word. Rows
// are counted, not located: with n rows shown (1 to 7) the dialog shrinks to
// end just below row n (the top of row n + 1's label plus a third of its
// height); with none or eight it keeps its size. Help shows only with a help
// context.
//
// OK reads the eight edit texts (a hidden row gives its empty text) and
// hands them to the owner's validator (owner->perform(validator, array,
// context); nonzero accepts) when both are set. A refusal leaves the dialog
// open and the block untouched; acceptance replaces all eight values, sets
// `accepted` and, with closeOnAccept, ends the dialog; without it the
// Cancel button reads "Close" and ends it.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/params/param_dlg_strings.h"

VCL_SLOT(ParamDlg);

// A member function of the owner's class: (VString array of eight, context)
// -> nonzero to accept.
using ParamDlgValidator = VMethod;

class ParamDlg : public studies::ChartDialog {
  VCL_CLASS(ParamDlg)

 public:
  static constexpr uint32_t kIdsYesWord = 5803;
  static constexpr uint32_t kIdsNoWord = 5804;

  ParamDlg();  // the class registry's: an empty dialog
  ParamDlg(VWindow* parent, ParamDlgStrings* strings, VObject* owner, ParamDlgValidator validator,
           int16_t closeOnAccept, uint8_t allowCheckBoxes);
  ~ParamDlg() override;

  int32_t queryHelp(VString& helpFile) override;
  // The rows keep the places of the full-size dialog when it shrinks.
  bool resized(int width, int height) override;

  // The controls, for the dialog's tests and callers that look.
  VTextBox* header() const { return header_.get(); }
  VTextBox* label(int row) const { return labels_[static_cast<size_t>(row)].get(); }
  VEditLine* edit(int row) const { return edits_[static_cast<size_t>(row)].get(); }
  VCheckBox* checkBox(int row) const { return checks_[static_cast<size_t>(row)].get(); }
  VPushButton* okButton() const { return ok_.get(); }
  VPushButton* cancelButton() const { return cancel_.get(); }
  VPushButton* helpButton() const { return help_.get(); }
  int rowsShown() const { return rowsShown_; }

  // The fractions of the rows' tops, shared with the tests.
  static constexpr int kRows = ParamDlgStrings::kRows;
  static const float kLabelTop[kRows];
  static constexpr float kLabelHeight = 0.0421f;

 private:
  void buildControls();
  void fill();
  void shrinkToRows();
  bool okClicked(VButton* button);

  std::unique_ptr<VTextBox> header_;
  std::array<std::unique_ptr<VTextBox>, kRows> labels_;
  std::array<std::unique_ptr<VCheckBox>, kRows> checks_;
  std::array<std::unique_ptr<VEditLine>, kRows> edits_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  VObject* owner_ = nullptr;
  ParamDlgValidator validator_;
  int16_t closeOnAccept_ = 1;
  uint8_t allowCheckBoxes_ = 0;
  ParamDlgStrings* strings_ = nullptr;
  int rowsShown_ = 0;
  bool placed_ = false;
};
