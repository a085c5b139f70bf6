/*
 * Edits one custom formula in a modal dialog: its name, description, numbered lines and variables.
 * The constructor copies the caller's lines and variables into lines_ and variables_, and the
 * handlers work on those copies, so leaving by Cancel discards the edits. The text box is a
 * scratch area: lineClicked loads a line into it, and addLine or replaceLine stores it back once
 * checkFormula has run it. List row i shows lines_ entry i throughout, and current_ and changed_
 * tell which line the scratch text came from and whether it has unsaved edits. okClicked checks
 * the lines again and hands the copies to the caller.
 */
#include "analysis/dialogs/formula_edit_dlg.h"

#include "analysis/dialogs/formula_param_dlg.h"
#include "analysis/dialogs/function_dlg.h"
#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/params/parameter_item.h"

VCL_REGISTER(FormulaEditDlg, VDialog);

namespace {

// The position is the combo row and the value is what a FormulaItem stores, so the order must
// match the strings init appends. The two differ from row 2 on: row 3 stores 1, and a stored 3 is
// shown as row 4.
constexpr int32_t kLineStyles[6] = {-1, 0, 2, 1, 3, 4};
constexpr int32_t kPlotKinds[3] = {-1, 0, 1};
constexpr int kSampleBars = 20;

// Null for an index out of range, which includes the -1 of a list with no selection, so callers
// need no separate test for that.
FormulaItem* itemAt(VOrdCollect& c, int i) {
  return i >= 0 && i < static_cast<int>(c.count()) ? dynamic_cast<FormulaItem*>(c.at(static_cast<uint32_t>(i)))
                                                   : nullptr;
}

}  // namespace

namespace formuladialogs {

// Appends deep copies, so from keeps its own objects and to owns the new ones. Objects of other
// types are skipped, and a copy whose copyFrom fails is freed rather than added. A null from adds
// nothing.
void copyEntryItems(VOrdCollect& to, const VOrdCollect* from) {
  if (!from) return;
  for (uint32_t i = 0; i < from->count(); ++i)
    if (const VObject* o = from->at(i)) {
      VObject* copy = nullptr;
      if (dynamic_cast<const FormulaItem*>(o)) copy = new FormulaItem;
      else if (dynamic_cast<const ParameterItem*>(o)) copy = new ParameterItem;
      if (copy && copy->copyFrom(o)) to.add(copy);
      else if (copy) copy->free();
    }
}

// Moves ownership rather than copying. What to held is freed first, then it takes the same
// pointers, and from must be emptied because its owner would otherwise free them a second time.
// With a null to the items stay in from.
void handItemsOver(VOrdCollect& from, VOrdCollect* to) {
  if (!to) return;
  to->freeContents();
  for (uint32_t i = 0; i < from.count(); ++i) to->add(from.at(i));
  from.removeAll();
}

}  // namespace formuladialogs

FormulaEditDlg::FormulaEditDlg() = default;

// The whole dialog runs inside this constructor, so the four caller objects must outlive it. If
// one of them is null, neither init nor modal is called and the result stays 0.
FormulaEditDlg::FormulaEditDlg(int16_t* result, VWindow* parent, VString* name, VString* description,
                               VOrdCollect* lines, VOrdCollect* variables)
    : studies::ChartDialog(platform::res::ResName(kTemplate), parent),
      result_(result),
      callerName_(name),
      callerDescription_(description),
      callerLines_(lines),
      callerVariables_(variables) {
  // Cleared before anything else, so each way out other than an accepted OK reports 0.
  if (result_) *result_ = 0;
  name_ = std::make_unique<VEditLine>(kName, this);
  description_ = std::make_unique<VEditLine>(kDescription, this);
  text_ = std::make_unique<VTextEditor>(kText, this);
  list_ = std::make_unique<VListBox>(kList, this);
  lineStyle_ = std::make_unique<VComboBox>(kLineStyle, this);
  plotKind_ = std::make_unique<VComboBox>(kPlotKind, this);
  display_ = std::make_unique<VCheckBox>(kDisplay, this);
  add_ = std::make_unique<VPushButton>(kAdd, this);
  replace_ = std::make_unique<VPushButton>(kReplace, this);
  delete_ = std::make_unique<VPushButton>(kDelete, this);
  functions_ = std::make_unique<VPushButton>(kFunctions, this);
  variablesButton_ = std::make_unique<VPushButton>(kVariables, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kHelp, this);
  cut_ = std::make_unique<VPushButton>(kCut, this);
  copy_ = std::make_unique<VPushButton>(kCopy, this);
  paste_ = std::make_unique<VPushButton>(kPaste, this);
  undo_ = std::make_unique<VPushButton>(kUndo, this);
  studies::alignToMainFrame(this);
  formuladialogs::copyEntryItems(lines_, callerLines_);
  formuladialogs::copyEntryItems(variables_, callerVariables_);
  if (!callerName_ || !callerDescription_ || !callerLines_ || !callerVariables_) return;
  init();
  modal();
}

// After an accepted OK both collections are already empty, as handItemsOver took their items;
// otherwise this frees the working copies.
FormulaEditDlg::~FormulaEditDlg() {
  lines_.freeContents();
  variables_.freeContents();
}

int32_t FormulaEditDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

// -2 means no valid row, since -1 is itself a stored value. Callers leave the item's field as it
// is when they get -2.
int32_t FormulaEditDlg::lineStyleOfRow(int row) { return row >= 0 && row < 6 ? kLineStyles[row] : -2; }
int32_t FormulaEditDlg::plotKindOfRow(int row) { return row >= 0 && row < 3 ? kPlotKinds[row] : -2; }
// A style not in the table is shown as row 0, so replacing that line then stores -1.
int FormulaEditDlg::rowOfLineStyle(int32_t style) {
  for (int r = 0; r < 6; ++r)
    if (kLineStyles[r] == style) return r;
  return 0;
}
int FormulaEditDlg::rowOfPlotKind(int32_t kind) {
  for (int r = 0; r < 3; ++r)
    if (kPlotKinds[r] == kind) return r;
  return 0;
}

std::string FormulaEditDlg::formatLine(const char* text, int32_t number, int16_t display) {
  std::string body = text ? text : "";
  for (char& c : body)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  std::string row = std::to_string(number) + ": " + (display == 0 ? "[Non-Display]  " : "") + body;
  if (row.size() > kRowLimit) row.resize(kRowLimit - 1);
  return row;
}

VString FormulaEditDlg::nameText() const { return name_->getText(); }

void FormulaEditDlg::init() {
  current_ = -1;
  switching_ = 0;
  changed_ = 0;
  // The fields are filled before the handlers are attached below, so filling them cannot reach
  // nameChanged and enable OK.
  name_->putText(*callerName_);
  description_->putText(*callerDescription_);
  for (uint32_t i = 0; i < lines_.count(); ++i) setRow(static_cast<int>(i), true);
  list_->enable(lines_.count() > 0);
  ok_->enable(false);
  add_->enable(false);
  replace_->enable(false);
  list_->uponClick(this, &FormulaEditDlg::lineClicked);
  lineStyle_->uponChange(this, &FormulaEditDlg::styleClicked);
  plotKind_->uponChange(this, &FormulaEditDlg::styleClicked);
  display_->uponClick(this, &FormulaEditDlg::styleClicked);
  name_->uponChange(this, &FormulaEditDlg::nameChanged);
  description_->uponChange(this, &FormulaEditDlg::nameChanged);
  text_->uponChange(this, &FormulaEditDlg::textChanged);
  add_->uponClick(this, &FormulaEditDlg::addLine);
  replace_->uponClick(this, &FormulaEditDlg::replaceLine);
  delete_->uponClick(this, &FormulaEditDlg::deleteLine);
  functions_->uponClick(this, &FormulaEditDlg::insertFunction);
  variablesButton_->uponClick(this, &FormulaEditDlg::editVariables);
  ok_->uponClick(this, &FormulaEditDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  for (VPushButton* b : {cut_.get(), copy_.get(), paste_.get(), undo_.get()})
    b->uponClick(this, &FormulaEditDlg::editCommand);
  for (int i = 0; i < 6; ++i) lineStyle_->appendString(app::idText(kIdsFirstLineStyle + i).c_str());
  for (int i = 0; i < 3; ++i) plotKind_->appendString(app::idText(kIdsFirstPlotKind + i).c_str());
  // Must come after both combos have their rows, because it selects row 0 when no line is
  // selected.
  showLineStyle();
}

// Rebuilds the row from lines_, so the item must be updated or added first. Without insert the old
// row is deleted and a new one put at the same index, which keeps rows and items in step.
void FormulaEditDlg::setRow(int index, bool insert) {
  FormulaItem* item = itemAt(lines_, index);
  if (!item) return;
  const std::string row = formatLine(item->text.gets(), index + 1, item->display);
  if (!insert) list_->deleteString(index);
  list_->insertString(index, row.c_str());
}

// Shows the selected line's settings, or the defaults for a new line when none is selected: row 0
// in both combos and display checked, which addLine stores as -1, -1 and 1.
void FormulaEditDlg::showLineStyle() {
  const int selected = list_->selectedItem();
  FormulaItem* item = list_->count() > 0 ? itemAt(lines_, selected) : nullptr;
  if (item) {
    if (!lineStyle_->isEnabled()) lineStyle_->enable(true);
    if (!plotKind_->isEnabled()) plotKind_->enable(true);
    lineStyle_->selectItem(rowOfLineStyle(item->lineStyle));
    plotKind_->selectItem(rowOfPlotKind(item->plotKind));
    display_->check(item->display != 0);
  } else {
    lineStyle_->selectItem(0);
    plotKind_->selectItem(0);
    display_->check(true);
  }
}

void FormulaEditDlg::textFocus() { SetFocus(text_->hwnd()); }

void FormulaEditDlg::enableOk() {
  if (!ok_->isEnabled()) ok_->enable(true);
}

void FormulaEditDlg::clearEditor() {
  text_->setText("");
  add_->enable(false);
  replace_->enable(false);
  // Reset after setText, so that a change notice from emptying the box cannot leave the editor
  // marked as edited.
  changed_ = 0;
}

// Add needs some text; Replace also needs a line that the text came from. Both can be enabled
// together, which is why the callers that ask about an unsaved edit test Replace first.
bool FormulaEditDlg::textChanged(VEditBox*) {
  changed_ = 1;
  const bool any = text_->textLength() > 0;
  add_->enable(any);
  replace_->enable(any && current_ >= 0);
  return true;
}

// A changed style counts as an edit of the line, so Replace becomes available even when the
// formula text is unchanged.
bool FormulaEditDlg::styleClicked(VControl*) { return textChanged(nullptr); }

// OK stays disabled while the formula has no lines, whatever is typed as name or description.
bool FormulaEditDlg::nameChanged(VEditBox*) {
  if (!ok_->isEnabled() && lines_.count() > 0) ok_->enable(true);
  return true;
}

// Settles an unsaved edit before loading the clicked line. Yes stores it, No drops it, and any
// other answer returns to the editor with its text kept. If the box was emptied, both buttons are
// disabled and nothing is asked.
bool FormulaEditDlg::lineClicked(VListBox*) {
  if (switching_) return true;
  const int clicked = list_->selectedItem();
  if (changed_) {
    if (replace_->isEnabled() && current_ >= 0) {
      const MsgBoxResult a = MsgBoxIds(35, this, appTitleId, kIdsKeepChange, current_ + 1);
      if (a == MSGBOX_YES) {
        switching_ = 1;
        list_->selectItem(current_);
        switching_ = 0;
        replaceLine();
        list_->selectItem(clicked);
      } else if (a != MSGBOX_NO) {
        list_->selectItem(current_);
        textFocus();
        return true;
      }
    } else if (add_->isEnabled()) {
      const MsgBoxResult a = MsgBoxIds(35, this, appTitleId, kIdsAddLine);
      if (a == MSGBOX_YES) {
        switching_ = 1;
        list_->selectItem(-1);
        current_ = -1;
        switching_ = 0;
        addLine();
        list_->selectItem(clicked);
      } else if (a != MSGBOX_NO) {
        list_->selectItem(-1);
        textFocus();
        return true;
      }
    }
  }
  if (list_->count() > 0) {
    if (FormulaItem* item = itemAt(lines_, list_->selectedItem())) {
      // A deleted line's placeholder is not loaded as text. The editor is left empty, and since
      // current_ is set to this row below, typing enables Replace and the slot can be filled
      // again.
      if (item->text.str() == IndicatorMacros::emptyLineText()) {
        clearEditor();
      } else {
        text_->setText(item->text.gets());
        delete_->enable(true);
        add_->enable(true);
        // Replace waits for an edit through textChanged, while Add is open at once so the loaded
        // line can be added again as a new one.
        replace_->enable(false);
        changed_ = 0;
      }
    }
    showLineStyle();
  }
  current_ = list_->selectedItem();
  return true;
}

// Stores the editor into the selected row and returns 1, or 0 with nothing changed when the check
// fails or no line is selected. okClicked relies on the 0 to keep the dialog open.
int16_t FormulaEditDlg::replaceLine(VButton*) {
  if (list_->count() == 0 || !replace_->isEnabled()) return 0;
  const int selected = list_->selectedItem();
  FormulaItem* item = itemAt(lines_, selected);
  if (!item) return 0;
  const VString text = text_->text();
  if (!checkFormula(text.gets(), selected + 1)) return 0;
  item->text = text;
  const int32_t style = lineStyleOfRow(lineStyle_->selectedItem());
  const int32_t kind = plotKindOfRow(plotKind_->selectedItem());
  if (style != -2) item->lineStyle = style;
  if (kind != -2) item->plotKind = kind;
  item->display = display_->isChecked() ? 1 : 0;
  setRow(selected, false);
  enableOk();
  clearEditor();
  list_->selectItem(-1);
  current_ = -1;
  showLineStyle();
  return 1;
}

int16_t FormulaEditDlg::addLine(VButton*) {
  if (!add_->isEnabled()) return 0;
  const VString text = text_->text();
  if (!checkFormula(text.gets(), list_->count() + 1)) return 0;
  if (!list_->isEnabled()) list_->enable(true);
  auto* item = new FormulaItem(text.gets());
  const int32_t style = lineStyleOfRow(lineStyle_->selectedItem());
  const int32_t kind = plotKindOfRow(plotKind_->selectedItem());
  if (style != -2) item->lineStyle = style;
  if (kind != -2) item->plotKind = kind;
  item->display = display_->isChecked() ? 1 : 0;
  lines_.add(item);
  setRow(static_cast<int>(lines_.count()) - 1, true);
  enableOk();
  list_->selectItem(list_->count() - 1);
  list_->selectItem(-1);
  clearEditor();
  current_ = -1;
  showLineStyle();
  return 1;
}

bool FormulaEditDlg::deleteLine(VButton*) {
  const int selected = list_->selectedItem();
  FormulaItem* item = itemAt(lines_, selected);
  if (!item || !delete_->isEnabled()) return true;
  if (selected == static_cast<int>(lines_.count()) - 1) {
    lines_.remove(item);
    item->free();
    list_->deleteString(selected);
  } else {
    item->text = IndicatorMacros::emptyLineText().c_str();
    setRow(selected, false);
  }
  clearEditor();
  list_->selectItem(-1);
  current_ = -1;
  enableOk();
  showLineStyle();
  return true;
}

// Replaces the selection with the chosen syntax and puts the caret behind the next opening
// parenthesis, ready for the arguments. With "mov(a)" inserted at position 4 the parenthesis is at
// 7 and the caret goes to 8.
bool FormulaEditDlg::insertFunction(VButton*) {
  VString syntax;
  FunctionDlg pick(this, &syntax);
  if (syntax.str().empty()) return true;
  int from = 0, to = 0;
  text_->getSelection(from, to);
  text_->replaceSelection(syntax.gets());
  textFocus();
  text_->setCaret(from);
  const std::string all = text_->text().str();
  const size_t paren = all.find('(', static_cast<size_t>(from));
  if (paren != std::string::npos) text_->setCaret(static_cast<int>(paren) + 1);
  return true;
}

// The variables dialog works directly on variables_. OK is enabled afterwards if there are lines,
// without asking whether anything was changed.
bool FormulaEditDlg::editVariables(VButton*) {
  FormulaParamDlg dialog(this, &variables_);
  if (!ok_->isEnabled() && lines_.count() > 0) ok_->enable(true);
  return true;
}

bool FormulaEditDlg::editCommand(VButton* button) {
  const int id = button ? button->id() : 0;
  if (id == kCut) text_->cut();
  if (id == kCopy) text_->copy();
  if (id == kPaste) text_->paste();
  if (id == kUndo && text_->canUndo()) text_->undo();
  textFocus();
  return true;
}

// Settles the unsaved edit, checks the lines, and only then writes to the caller's objects.
// Returning true without endModal leaves the dialog open, so a refusal on the way loses nothing.
bool FormulaEditDlg::okClicked(VButton*) {
  if (!ok_->isEnabled()) return true;
  if (nameText().str().empty()) {
    MsgBoxIds(48, this, appTitleId, kIdsNoName);
    return true;
  }
  if (changed_) {
    if (replace_->isEnabled() && current_ >= 0) {
      const MsgBoxResult a = MsgBoxIds(35, this, appTitleId, kIdsKeepChange, current_ + 1);
      if (a == MSGBOX_YES) {
        if (!replaceLine()) return true;
      } else if (a != MSGBOX_NO) {
        textFocus();
        return true;
      }
    } else if (add_->isEnabled()) {
      const MsgBoxResult a = MsgBoxIds(35, this, appTitleId, kIdsAddLine);
      if (a == MSGBOX_YES) {
        if (!addLine()) return true;
      } else if (a != MSGBOX_NO) {
        textFocus();
        return true;
      }
    }
  }
  if (notifier) notifier->beginWait();
  // Lines were checked when stored, but the variables they are evaluated with may have changed
  // since, so they all run again apart from the placeholders. The first failure stops the OK.
  for (uint32_t i = 0; i < lines_.count(); ++i) {
    FormulaItem* item = itemAt(lines_, static_cast<int>(i));
    if (!item || item->text.str() == IndicatorMacros::emptyLineText()) continue;
    if (!checkFormula(item->text.gets(), static_cast<int32_t>(i) + 1)) {
      if (notifier) notifier->endWait();
      return true;
    }
  }
  formuladialogs::handItemsOver(lines_, callerLines_);
  formuladialogs::handItemsOver(variables_, callerVariables_);
  *callerName_ = nameText();
  *callerDescription_ = description_->getText();
  if (result_) *result_ = 1;
  if (notifier) notifier->endWait();
  setModalResult(1);
  return endModal();
}

// Checks a formula by running it on made-up prices with the dialog's current variables and lines.
// Returns 1 if the result can be charted; otherwise shows the reason, focuses the editor and
// returns 0. The text is passed in separately because a line being added or replaced is not yet in
// lines_. A null text runs as an empty one.
int16_t FormulaEditDlg::checkFormula(const char* text, int32_t line) {
  Security sample;
  const Date now;
  for (int i = 0; i < kSampleBars; ++i) {
    PriceRecord r;
    // Daily bars, oldest first: the first is dated 19 days before now and the last is now itself.
    r.date = now.value - static_cast<DateValue>(kSampleBars - 1 - i) * 86400u;
    r.volume = 10000;
    r.open = 10.0f;
    r.close = 11.0f;
    r.high = 12.0f;
    r.low = 19.0f;  // above the high: the run does not check the bar
    r.openInterest = 1000;
    sample.putRec(sample.recordCount, r);
  }
  std::string error;
  int16_t kind;
  {
    IndicatorMacros macros(&sample, nullptr, &variables_, nullptr);
    macros.testEvaluation = 1;
    ExpEvaluator evaluator(&macros, 0);
    const VString name = nameText();
    macros.setFormulaText(name.gets(), line, &lines_);
    if (notifier) notifier->beginWait();
    ExpValue value{};
    kind = formula::runLine(evaluator, text ? text : "", &value, &error);
    // The series a run returns belongs to this method, and only its kind matters here, so it is
    // freed at once.
    if (kind == ExpKind::Series && value.series) static_cast<DataArray*>(value.series)->free();
    if (notifier) notifier->endWait();
  }
  // An Error keeps the evaluator's own message; a run that succeeds with some other kind of value
  // gets the general text instead.
  if (kind == ExpKind::Number || kind == ExpKind::Series || kind == ExpKind::None) return 1;
  // Only numbers, series and drawing lines can go on a chart.
  if (kind != ExpKind::Error) error = app::idText(kIdsNoValue);
  MsgBoxText(48, this, kErrorCaption, "%s", error.c_str());
  textFocus();
  text_->setCaret(0);
  return 0;
}
