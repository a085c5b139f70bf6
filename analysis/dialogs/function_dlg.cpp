/*
 * Shows two parallel runs of string resources: row n of the list is string 1501 + n and its syntax
 * line is string 1652 + n, so both runs must keep the same order and length. The constructor
 * builds the controls, init connects and fills them, and modal() runs last because the handlers
 * need all of that in place. The handlers read the selected row from the list box each time and
 * share only lastFunctionIndex.
 */
#include "analysis/dialogs/function_dlg.h"

#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(FunctionDlg, VDialog);

int32_t FunctionDlg::lastFunctionIndex = 0;

namespace {

constexpr int kWidth = 223, kHeight = 163;

// A frame given in the dialog's own units, as fractions of its size.
VFrame units(float x, float y, float w, float h) {
  return VFrame::fractions(x / kWidth, y / kHeight, w / kWidth, h / kHeight);
}

}  // namespace

FunctionDlg::FunctionDlg() = default;

FunctionDlg::FunctionDlg(VWindow* parent, VString* result)
    : studies::ChartDialog(VFrame::dialogUnits(0, 0, kWidth, kHeight), parent, kDefaultStyle, studies::dialogFont()),
      result_(result) {
  putText("Predefined Functions");
  list_ = std::make_unique<VListBox>(units(6, 16, 156, 98), this);
  ok_ = std::make_unique<VPushButton>(units(170, 16, 47, 14), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(units(170, 34, 47, 14), this, "Cancel");
  help_ = std::make_unique<VPushButton>(units(170, 52, 47, 14), this, "Help");
  group_ = std::make_unique<VButtonGroup>(units(6, 118, 211, 40), this, "Function Syntax");
  syntax_ = std::make_unique<VTextBox>(units(12, 130, 199, 24), this, "Text");
  label_ = std::make_unique<VTextBox>(units(6, 5, 80, 9), this, "Functions:");
  setFontForControls(studies::dialogFont());
  studies::alignToMainFrame(this);
  init();
  modal();
}

FunctionDlg::~FunctionDlg() = default;

int32_t FunctionDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void FunctionDlg::init() {
  list_->uponClick(this, &FunctionDlg::functionSelected);
  list_->uponDblClick(this, &FunctionDlg::functionDoubleClicked);
  ok_->uponClick(this, &FunctionDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  for (int i = 0; i < kRows; ++i) list_->appendString(app::idText(kIdsFirstDescription + i).c_str());
  // The index is a public static that outlives the dialog, so it is brought back into 0 to 96
  // before it picks a row and a string id.
  if (lastFunctionIndex < 0 || lastFunctionIndex >= kRows) lastFunctionIndex = 0;
  list_->selectItem(lastFunctionIndex);
  // Called directly, so the first syntax line does not depend on selectItem reporting a click.
  showSyntax(lastFunctionIndex);
}

void FunctionDlg::showSyntax(int row) {
  syntax_->putText(app::idText(kIdsFirstSyntax + row).c_str());
}

bool FunctionDlg::functionSelected(VListBox*) {
  const int row = list_->selectedItem();
  // A negative row means no selection; the syntax shown and the remembered row then stay.
  if (row < 0) return true;
  // Remembered at the click, not at OK, so a row looked at before Cancel is preselected next time
  // too.
  lastFunctionIndex = row;
  showSyntax(row);
  return true;
}

bool FunctionDlg::functionDoubleClicked(VListBox* list) {
  // Runs the click handler first, so the row is remembered even if no separate click was reported;
  // okClicked ignores its argument.
  functionSelected(list);
  return okClicked(nullptr);
}

bool FunctionDlg::okClicked(VButton*) {
  const int row = list_->selectedItem();
  // With no row selected the caller's string stays as it was, though the modal result is still 1.
  if (result_ && row >= 0) *result_ = app::idText(kIdsFirstSyntax + row).c_str();
  setModalResult(1);
  return endModal();
}
