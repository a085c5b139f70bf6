#pragma once
// SystemEditDlg: the editor of one trading system (template 2030), run
// modally by its constructor on the system's name, description, four rules
// (FormulaItems: enter long, close long, enter short, close short; a rule
// not used holds the empty-rule text) and variables. It edits deep copies
// and hands them over only when OK has test-run every rule; Cancel leaves
// the caller's objects as they were.
//
// A rule is stored when the user switches to another rule or presses OK:
// blanks, then tabs, are trimmed from both ends; a rule that begins (after
// any leading characters that are neither letters nor digits) with one of
// the keyword texts 5600-5603 is refused with message 5089; a rule that
// calls AlertMarker is refused; any other rule is test-run as rule n (1 to
// 4) of this system, so a rule that refers to its own number is refused.
// The test run uses consistent sample bars (low <= open, close <= high) on
// 20 consecutive trading days ending today, so rules on ranges or dates
// pass as they would on a chart.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vcontrols.h"
#include "studies/dialogs/dialog_common.h"

class Security;

VCL_SLOT(SystemEditDlg);

class SystemEditDlg : public studies::ChartDialog {
  VCL_CLASS(SystemEditDlg)

 public:
  static constexpr int kTemplate = 2030;
  static constexpr int32_t kHelpContext = 68615;
  static constexpr UINT kIdsNoName = 1032;
  static constexpr UINT kIdsKeyword = 5089;
  static constexpr UINT kIdsFirstKeyword = 5600;
  static constexpr UINT kIdsFirstRuleCaption = 5115;
  static constexpr const char* kErrorCaption = "Formula Error";
  static constexpr const char* kAlertMarkerText = "The 'AlertMarker' function cannot be called from a System Test.";
  static constexpr int kRules = 4;
  enum Control {
    kName = 1102, kDescription = 1107, kRuleGroup = 1130, kRule3 = 1124, kRule2 = 1118, kRule1 = 1116,
    kRule0 = 1109, kText = 1104, kFunctions = 1111, kVariables = 1125, kHelp = 9, kCut = 55, kCopy = 56,
    kPaste = 57, kUndo = 58
  };

  SystemEditDlg();
  SystemEditDlg(int16_t* result, VWindow* parent, VString* name, VString* description, VOrdCollect* rules,
                VOrdCollect* variables);
  ~SystemEditDlg() override;
  int32_t queryHelp(VString& helpFile) override;

  // The rule shown last: the dialog opens on it (for the program's run).
  static int32_t lastRuleIndex;

  void initControls();
  bool ruleClicked(VButton* button);
  int16_t storeRule(int32_t rule);
  int16_t checkRule(const char* text, int32_t ruleNumber);
  void updateCaptions();
  bool okClicked(VButton* button);
  bool functionsClicked(VButton* button);
  bool variablesClicked(VButton* button);
  bool textChanged(VEditBox* edit);
  bool ruleTextChanged(VEditBox* edit);
  bool editCommand(VButton* button);

  // The security a rule is test-run on: 20 daily bars, low <= open, close
  // <= high, on the 20 trading days ending today.
  static void sampleSecurity(Security& sample);
  // Blanks, then tabs, off both ends.
  static std::string trimmedRule(const std::string& text);
  VOrdCollect& workingRules() { return rules_; }
  int32_t currentRule() const { return current_; }

 private:
  VButton* ruleButton(int rule) const;
  void textFocus();
  void enableOk();
  std::string ruleText(int rule);

  int16_t* result_ = nullptr;
  VString* callerName_ = nullptr;
  VString* callerDescription_ = nullptr;
  VOrdCollect* callerRules_ = nullptr;
  VOrdCollect rules_;
  VOrdCollect* callerVariables_ = nullptr;
  VOrdCollect variables_;
  int32_t current_ = -1;
  int16_t modified_ = 0;
  std::unique_ptr<VEditLine> name_;
  std::unique_ptr<VEditBox> description_;
  std::unique_ptr<VExclusiveGroup> group_;
  std::unique_ptr<VRadioButton> rule3_, rule2_, rule1_, rule0_;
  std::unique_ptr<VTextEditor> text_;
  std::unique_ptr<VPushButton> functions_, variablesButton_, ok_, cancel_, help_, cut_, copy_, paste_, undo_;
};
