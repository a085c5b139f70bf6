#pragma once
// FormulaEditDlg: the formula editor (template 2031), run modally by its
// constructor on the four objects of one formula entry: name, description,
// lines (FormulaItems) and variables (ParameterItems). It works on deep
// copies of the lines and variables and gives them to the caller only
// when OK has test-run every line; Cancel leaves the caller's objects as
// they were. It writes no file.
//
// A line is test-run (checkFormula) on a small sample security with the
// variables reading as closes. It must give a number, a series or nothing
// (a line that drew signals): a line that gives another kind of value
// ("e", "above") would pass here and fail on the chart, so it is refused
// with message 1144. An error text is shown as it is, never used as a
// format. Deleting a line that is not the last only empties it
// (EMPTY_LINE_TEXT) so that later lines keep the numbers formulas use.
#include <memory>
#include <string>

#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstring.h"
#include "studies/dialogs/dialog_common.h"

VCL_SLOT(FormulaEditDlg);

class FormulaEditDlg : public studies::ChartDialog {
  VCL_CLASS(FormulaEditDlg)

 public:
  static constexpr int kTemplate = 2031;
  static constexpr int32_t kHelpContext = 53296;
  static constexpr UINT kIdsNoName = 1032;
  static constexpr UINT kIdsKeepChange = 1033;  // the line number
  static constexpr UINT kIdsAddLine = 1034;
  static constexpr UINT kIdsNoValue = 1144;
  static constexpr UINT kIdsFirstLineStyle = 950;
  static constexpr UINT kIdsFirstPlotKind = 956;
  static constexpr const char* kErrorCaption = "Formula Error";
  static constexpr size_t kRowLimit = 80;
  enum Control {
    kName = 1102, kDescription = 1107, kText = 1104, kList = 1108, kLineStyle = 1115, kPlotKind = 1130,
    kDisplay = 1123, kAdd = 1113, kReplace = 1117, kDelete = 1114, kFunctions = 1111, kVariables = 1125,
    kHelp = 9, kCut = 55, kCopy = 56, kPaste = 57, kUndo = 58
  };

  FormulaEditDlg();
  FormulaEditDlg(int16_t* result, VWindow* parent, VString* name, VString* description, VOrdCollect* lines,
                 VOrdCollect* variables);
  ~FormulaEditDlg() override;

  int32_t queryHelp(VString& helpFile) override;

  // 1 when the text ran as that line (from 1) of the formula being edited;
  // 0 after its error was shown.
  int16_t checkFormula(const char* text, int32_t line);
  // A list row: number, "[Non-Display]  " for a hidden line, the text with
  // line breaks and tabs as blanks, cut to 79 characters when longer than 80.
  static std::string formatLine(const char* text, int32_t number, int16_t display);
  // The stored values of the drop-down rows and back (-1: no row).
  static int32_t lineStyleOfRow(int row);
  static int32_t plotKindOfRow(int row);
  static int rowOfLineStyle(int32_t style);
  static int rowOfPlotKind(int32_t kind);

  void init();
  bool lineClicked(VListBox* list);
  bool styleClicked(VControl* control);
  bool nameChanged(VEditBox* edit);
  bool textChanged(VEditBox* edit);
  int16_t addLine(VButton* button = nullptr);
  int16_t replaceLine(VButton* button = nullptr);
  bool deleteLine(VButton* button);
  bool insertFunction(VButton* button);
  bool editVariables(VButton* button);
  bool editCommand(VButton* button);
  bool okClicked(VButton* button);

  VOrdCollect& workingLines() { return lines_; }
  VOrdCollect& workingVariables() { return variables_; }

 private:
  void showLineStyle();
  void clearEditor();
  void textFocus();
  void enableOk();
  void setRow(int index, bool insert);
  VString nameText() const;

  int16_t* result_ = nullptr;
  VString* callerName_ = nullptr;
  VString* callerDescription_ = nullptr;
  VOrdCollect* callerLines_ = nullptr;
  VOrdCollect lines_;
  VOrdCollect* callerVariables_ = nullptr;
  VOrdCollect variables_;
  int32_t current_ = -1;
  int16_t switching_ = 0;
  int16_t changed_ = 0;

  std::unique_ptr<VEditLine> name_, description_;
  std::unique_ptr<VTextEditor> text_;
  std::unique_ptr<VListBox> list_;
  std::unique_ptr<VComboBox> lineStyle_, plotKind_;
  std::unique_ptr<VCheckBox> display_;
  std::unique_ptr<VPushButton> add_, replace_, delete_, functions_, variablesButton_, ok_, cancel_, help_;
  std::unique_ptr<VPushButton> cut_, copy_, paste_, undo_;
};

namespace formuladialogs {
// Deep copies of a formula entry's items (FormulaItems, ParameterItems)
// appended to `to`, for an editor to work on.
void copyEntryItems(VOrdCollect& to, const VOrdCollect* from);
// The caller's collection frees its items and takes over the edited ones;
// `from` is left empty.
void handItemsOver(VOrdCollect& from, VOrdCollect* to);
}  // namespace formuladialogs
