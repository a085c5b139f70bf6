// SystemEditDlg: the rule switch, storing and checking a rule, OK, the
// functions and variables dialogs and the edit buttons.
#include "systest/system_edit_dlg.h"

#include <algorithm>
#include <cctype>
#include <vector>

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
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/params/parameter_item.h"

VCL_REGISTER(SystemEditDlg, VDialog);

// Static, so the choice outlives each dialog: ruleClicked writes it on every successful switch and
// initControls opens on it, after putting a value outside 0 to 3 back to 0.
int32_t SystemEditDlg::lastRuleIndex = 0;

namespace {

constexpr int kSampleBars = 20;
// The rule switch runs once at a time: selecting a button from code clicks it.
bool g_switching = false;

// Gives null both for an index outside the collection and for an entry that is not a FormulaItem,
// so callers test the pointer and need no range check of their own.
FormulaItem* itemAt(VOrdCollect& c, int i) {
  return i >= 0 && i < static_cast<int>(c.count()) ? dynamic_cast<FormulaItem*>(c.at(static_cast<uint32_t>(i)))
                                                   : nullptr;
}

// The text that marks a rule as not used. It is stored in place of an empty string, so comparing
// with it tells whether a rule is in use.
const std::string& emptyRule() { return IndicatorMacros::emptyLineText(); }

// Needs at <= text.size(), since the subtraction is unsigned and would wrap. An empty word never
// matches; otherwise a keyword string that came back empty would refuse every rule.
bool startsWithNoCase(const std::string& text, size_t at, const std::string& word) {
  if (word.empty() || text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

}  // namespace

SystemEditDlg::SystemEditDlg() = default;

// The dialog runs inside this constructor, so *result is final when it returns: 0 is written first
// and only okClicked turns it into 1. If one of the four caller objects is null, the controls are
// built but the dialog is not run.
SystemEditDlg::SystemEditDlg(int16_t* result, VWindow* parent, VString* name, VString* description,
                             VOrdCollect* rules, VOrdCollect* variables)
    : studies::ChartDialog(platform::res::ResName(kTemplate), parent),
      result_(result),
      callerName_(name),
      callerDescription_(description),
      callerRules_(rules),
      callerVariables_(variables) {
  if (result_) *result_ = 0;
  name_ = std::make_unique<VEditLine>(kName, this);
  description_ = std::make_unique<VEditBox>(kDescription, this);
  group_ = std::make_unique<VExclusiveGroup>(kRuleGroup, this);
  rule3_ = std::make_unique<VRadioButton>(kRule3, this);
  rule2_ = std::make_unique<VRadioButton>(kRule2, this);
  rule1_ = std::make_unique<VRadioButton>(kRule1, this);
  rule0_ = std::make_unique<VRadioButton>(kRule0, this);
  // The buttons are created from rule 3 down but added from rule 0 up. The order of adding gives
  // the group's selection index, which has to equal the rule number for select(rule) and
  // ruleButton(selection()) to agree.
  for (VRadioButton* b : {rule0_.get(), rule1_.get(), rule2_.get(), rule3_.get()}) group_->addButton(b);
  text_ = std::make_unique<VTextEditor>(kText, this);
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
  // All editing and testing works on these copies, which the destructor frees. The caller's
  // collections are touched only by the hand-over in okClicked.
  formuladialogs::copyEntryItems(rules_, callerRules_);
  formuladialogs::copyEntryItems(variables_, callerVariables_);
  if (!callerName_ || !callerDescription_ || !callerRules_ || !callerVariables_) return;
  // Four rules, whatever the caller held.
  while (rules_.count() < kRules) {
    auto* item = new FormulaItem;
    item->text = emptyRule().c_str();
    rules_.add(item);
  }
  initControls();
  modal();
}

SystemEditDlg::~SystemEditDlg() {
  rules_.freeContents();
  variables_.freeContents();
}

int32_t SystemEditDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

VButton* SystemEditDlg::ruleButton(int rule) const {
  switch (rule) {
    case 0:
      return rule0_.get();
    case 1:
      return rule1_.get();
    case 2:
      return rule2_.get();
    case 3:
      return rule3_.get();
    default:
      return nullptr;
  }
}

// The controls are filled before any handler is attached, so the initial texts cannot count as
// user edits. With current_ at -1 and modified_ at 0, the first ruleClicked call has nothing to
// store and simply loads the rule; OK then stays disabled until something changes.
void SystemEditDlg::initControls() {
  current_ = -1;
  modified_ = 0;
  name_->putText(*callerName_);
  description_->putText(*callerDescription_);
  if (lastRuleIndex < 0 || lastRuleIndex >= kRules) lastRuleIndex = 0;
  group_->select(lastRuleIndex);
  ruleClicked(ruleButton(group_->selection()));
  ok_->enable(false);
  for (VRadioButton* b : {rule0_.get(), rule1_.get(), rule2_.get(), rule3_.get()})
    b->uponClick(this, &SystemEditDlg::ruleClicked);
  name_->uponChange(this, &SystemEditDlg::textChanged);
  description_->uponChange(this, &SystemEditDlg::textChanged);
  text_->uponChange(this, &SystemEditDlg::ruleTextChanged);
  functions_->uponClick(this, &SystemEditDlg::functionsClicked);
  variablesButton_->uponClick(this, &SystemEditDlg::variablesClicked);
  ok_->uponClick(this, &SystemEditDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  for (VPushButton* b : {cut_.get(), copy_.get(), paste_.get(), undo_.get()})
    b->uponClick(this, &SystemEditDlg::editCommand);
  updateCaptions();
}

// Leaves the current rule and loads the one belonging to the button. A pending edit must first
// pass storeRule; if it is refused, the selection goes back to the old rule and its text stays in
// the editor. The flag g_switching is shared by all instances, so every way out has to clear it,
// or no later click would switch rules.
bool SystemEditDlg::ruleClicked(VButton* button) {
  if (g_switching) return true;
  g_switching = true;
  if (modified_ && !storeRule(current_)) {
    // The rule being edited stays current.
    group_->select(current_);
    g_switching = false;
    return true;
  }
  // A button that matches none of the four leaves rule 0 chosen.
  int rule = 0;
  for (int k = 0; k < kRules; ++k)
    if (ruleButton(k) == button) rule = k;
  current_ = lastRuleIndex = rule;
  group_->select(rule);
  const std::string text = ruleText(rule);
  // The marker for an unused rule is never shown; the user sees an empty editor instead.
  text_->setText(text == emptyRule() ? "" : text.c_str());
  // Cleared after setText, because a change notice raised by loading the text would set it through
  // ruleTextChanged.
  modified_ = 0;
  updateCaptions();
  g_switching = false;
  return true;
}

std::string SystemEditDlg::ruleText(int rule) {
  FormulaItem* item = itemAt(rules_, rule);
  return item ? item->text.str() : emptyRule();
}

// Two passes, each taking a single character off both ends. The order shows in mixed margins: tab,
// blank, x keeps the tab in the first pass, loses it in the second and ends as blank, x.
std::string SystemEditDlg::trimmedRule(const std::string& text) {
  auto trim = [](const std::string& t, char c) {
    const size_t b = t.find_first_not_of(c);
    if (b == std::string::npos) return std::string();
    return t.substr(b, t.find_last_not_of(c) - b + 1);
  };
  return trim(trim(text, ' '), '\t');
}

// Checks the editor's text and writes it to the working rule. Returns 1 when it is stored or when
// rule is -1, and 0 after a refusal, which leaves both the stored rule and modified_ as they were,
// so the edit remains pending.
int16_t SystemEditDlg::storeRule(int32_t rule) {
  if (rule == -1) return 1;
  const std::string text = trimmedRule(text_->text().str());
  // Moves past leading signs such as brackets, so a keyword behind them is still found: in "((x"
  // the comparison starts at index 2.
  size_t p = 0;
  while (p < text.size() && !std::isalnum(static_cast<unsigned char>(text[p]))) ++p;
  if (p == text.size()) p = 0;
  for (UINT id : {kIdsFirstKeyword, kIdsFirstKeyword + 2, kIdsFirstKeyword + 1, kIdsFirstKeyword + 3}) {
    const std::string word = app::idText(id);
    if (startsWithNoCase(text, p, word)) {
      MsgBoxFormatId(16, this, app::applicationTitle().c_str(), kIdsKeyword, word.c_str());
      textFocus();
      text_->setCaret(0);
      return 0;
    }
  }
  // An emptied rule skips the test run and is stored as the unused marker. Rules are indexed from
  // 0 but numbered from 1 in the test, so index 2 runs as rule 3.
  if (!text.empty() && !checkRule(text.c_str(), rule + 1)) return 0;
  if (FormulaItem* item = itemAt(rules_, rule)) item->text = text.empty() ? emptyRule().c_str() : text.c_str();
  modified_ = 0;
  enableOk();
  updateCaptions();
  return 1;
}

// Returns 1 if the text runs and 0 after showing the reason. It never writes to rules_: storeRule
// calls it before storing, so during that run rules_ still holds the previous version of the rule
// under test.
int16_t SystemEditDlg::checkRule(const char* text, int32_t ruleNumber) {
  std::string lower = text ? text : "";
  // The lower-case copy serves only the search, which thus finds the name in any mix of cases; the
  // evaluator gets the text as typed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("alertmarker") != std::string::npos) {
    MsgBoxText(48, this, kErrorCaption, "%s", kAlertMarkerText);
    return 0;
  }
  Security sample;
  sampleSecurity(sample);
  std::string error;
  int16_t kind;
  {
    // The macros point at sample and variables_, so sample is declared outside this block and
    // outlives them. The local name likewise keeps the characters passed to setFormulaText valid
    // while the line runs.
    IndicatorMacros macros(&sample, nullptr, &variables_, nullptr);
    macros.testEvaluation = 1;
    ExpEvaluator evaluator(&macros, 0);
    const VString name = name_->getText();
    macros.setFormulaText(name.gets(), ruleNumber, &rules_);
    if (notifier) notifier->beginWait();
    ExpValue value{};
    kind = formula::runLine(evaluator, text ? text : "", &value, &error);
    // Only success or failure matters here, so a series result is released at once instead of
    // being kept.
    if (kind == ExpKind::Series && value.series) static_cast<DataArray*>(value.series)->free();
    if (notifier) notifier->endWait();
  }
  if (kind != ExpKind::Error) return 1;
  MsgBoxText(48, this, kErrorCaption, "%s", error.c_str());
  textFocus();
  text_->setCaret(0);
  return 0;
}

void SystemEditDlg::sampleSecurity(Security& sample) {
  // Consistent bars on 20 trading days ending today, so that rules on the
  // bars' ranges or dates run as they would on a chart.
  const Date now;
  Date day(dateValueAtNoon(now.month(), now.day(), now.year()));
  std::vector<DateValue> dates;
  // Walks back from today and keeps days whose dayOfWeek is at most 5, until 20 are found. They
  // are gathered newest first, hence the reversal before the bars are added in ascending date
  // order.
  while (dates.size() < static_cast<size_t>(kSampleBars)) {
    if (day.dayOfWeek() <= 5) dates.push_back(day.value);
    day.subtractDays(1);
  }
  std::reverse(dates.begin(), dates.end());
  sample.storedPeriod = sample.period = MASK_WEEKDAYS;
  // Every price rises by 0.1 a bar while the spacing stays fixed: bar 0 has low 9, open 10, close
  // 11, high 12, and bar 19 has 10.9, 11.9, 12.9, 13.9.
  for (int i = 0; i < kSampleBars; ++i) {
    PriceRecord r;
    r.date = dates[static_cast<size_t>(i)];
    r.volume = 10000;
    r.open = 10.0f + 0.1f * static_cast<float>(i);
    r.close = 11.0f + 0.1f * static_cast<float>(i);
    r.high = 12.0f + 0.1f * static_cast<float>(i);
    r.low = 9.0f + 0.1f * static_cast<float>(i);
    r.openInterest = 1000;
    sample.putRec(sample.recordCount, r);
  }
}

// A star marks each rule in use. It follows the stored texts, not the editor, so a rule being
// typed gets its star only once storeRule has accepted it.
void SystemEditDlg::updateCaptions() {
  for (int k = 0; k < kRules; ++k) {
    VButton* b = ruleButton(k);
    if (!b) continue;
    const std::string t = ruleText(k);
    const std::string caption = app::idText(kIdsFirstRuleCaption + static_cast<UINT>(k));
    b->putText(((!t.empty() && t != emptyRule()) ? "*" + caption : caption).c_str());
  }
}

void SystemEditDlg::textFocus() { SetFocus(text_->hwnd()); }

void SystemEditDlg::enableOk() {
  if (!ok_->isEnabled()) ok_->enable(true);
}

// Each refusal returns without endModal, which keeps the dialog open with all edits in place.
bool SystemEditDlg::okClicked(VButton*) {
  if (!ok_->isEnabled()) return true;
  if (name_->getText().str().empty()) {
    MsgBoxIds(48, this, appTitleId, kIdsNoName);
    return true;
  }
  if (modified_ && !storeRule(current_)) return true;
  if (notifier) notifier->beginWait();
  // Rules that passed when they were stored are run again, because the test also depends on the
  // name, the variables and the other rules, which may have changed since.
  for (int k = 0; k < kRules; ++k) {
    const std::string t = ruleText(k);
    if (t == emptyRule()) continue;
    if (!checkRule(t.c_str(), k + 1)) {
      if (notifier) notifier->endWait();
      return true;
    }
  }
  if (notifier) notifier->endWait();
  formuladialogs::handItemsOver(rules_, callerRules_);
  formuladialogs::handItemsOver(variables_, callerVariables_);
  *callerName_ = name_->getText();
  *callerDescription_ = description_->getText();
  if (result_) *result_ = 1;
  setModalResult(1);
  return endModal();
}

bool SystemEditDlg::functionsClicked(VButton*) {
  VString syntax;
  FunctionDlg pick(this, &syntax);
  if (syntax.str().empty()) return true;
  // The selection start is read before the replacement, as that is where the inserted text begins.
  // The caret then goes just behind the first bracket from there: inserting "mov(" at 4 puts the
  // bracket at 7 and the caret at 8, ready for the first argument.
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

// The variables are edited in the working copy, so cancelling this dialog drops those changes too.
// OK is enabled without asking how the inner dialog ended.
bool SystemEditDlg::variablesClicked(VButton*) {
  FormulaParamDlg dialog(this, &variables_);
  if (!ok_->isEnabled() && rules_.count() > 0) ok_->enable(true);
  return true;
}

bool SystemEditDlg::textChanged(VEditBox*) {
  if (!ok_->isEnabled() && rules_.count() > 0) ok_->enable(true);
  return true;
}

// Only the rule editor sets modified_, since its text has to pass storeRule. The name and
// description are read straight from their controls on OK.
bool SystemEditDlg::ruleTextChanged(VEditBox* edit) {
  textChanged(edit);
  modified_ = 1;
  return true;
}

// One handler serves the four edit buttons and tells them apart by control id; a null button gives
// 0, which matches none. The focus returns to the editor so that typing can go on.
bool SystemEditDlg::editCommand(VButton* button) {
  const int id = button ? button->id() : 0;
  if (id == kCut) text_->cut();
  if (id == kCopy) text_->copy();
  if (id == kPaste) text_->paste();
  if (id == kUndo && text_->canUndo()) text_->undo();
  textFocus();
  return true;
}
