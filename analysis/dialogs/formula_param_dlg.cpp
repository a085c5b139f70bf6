/*
 * Fills a fixed grid of editors from the list of variables and writes the list back from the grid.
 * The constructor builds the controls, fillRows connects the buttons and copies the items in, and
 * modal() then holds the constructor until a handler ends the loop. acceptRows first reads and
 * checks the rows as plain strings and touches the list only once they have passed, so a refused
 * row leaves both the list and the dialog as they are.
 */
#include "analysis/dialogs/formula_param_dlg.h"

#include <string>
#include <vector>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "studies/params/parameter_item.h"

VCL_REGISTER(FormulaParamDlg, VDialog);

namespace {

constexpr int kWidth = 262, kHeight = 176;

// The float parameters keep the divisions fractional although kWidth and kHeight are ints: x = 131
// gives 131 / 262 = 0.5, where two ints would give 0.
VFrame units(float x, float y, float w, float h) {
  return VFrame::fractions(x / kWidth, y / kHeight, w / kWidth, h / kHeight);
}

// Spaces (only) removed from both ends.
std::string trimSpaces(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Compares byte by byte, so texts of different length never match. The casts to unsigned char
// matter because std::tolower is undefined for negative values, which a plain char above 127 can
// be.
bool sameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Plain ASCII ranges, independent of the locale: an accented letter does not count.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

FormulaParamDlg::FormulaParamDlg() = default;

FormulaParamDlg::FormulaParamDlg(VWindow* parent, VOrdCollect* variables)
    : studies::ChartDialog(VFrame::dialogUnits(0, 0, kWidth, kHeight), parent, kDefaultStyle, studies::dialogFont()),
      variables_(variables) {
  putText("Custom Indicator Variables");
  nameHeader_ = std::make_unique<VTextBox>(units(6, 6, 44, 10), this, "Name");
  promptHeader_ = std::make_unique<VTextBox>(units(69, 6, 89, 10), this, "Prompt Text (optional)");
  defaultHeader_ = std::make_unique<VTextBox>(units(209, 6, 53, 11), this, "Default Value");
  for (int r = 0; r < kRows; ++r) {
    // Rows are 19 units apart and 12 high: the last, r = 6, runs from 132 to 144 and so ends above
    // the buttons at 155.
    const float y = 18.0f + 19.0f * r;
    editors_[r * 3 + 0] = std::make_unique<VEditLine>(units(6, y, 53, 12), this);
    editors_[r * 3 + 1] = std::make_unique<VEditLine>(units(69, y, 130, 12), this);
    editors_[r * 3 + 2] = std::make_unique<VEditLine>(units(209, y, 45, 12), this);
  }
  ok_ = std::make_unique<VPushButton>(units(35, 155, 53, 14), this, "OK", true);
  cancel_ = std::make_unique<VPushButton>(units(104, 155, 53, 14), this, "Cancel");
  help_ = std::make_unique<VPushButton>(units(173, 155, 53, 14), this, "Help");
  setFontForControls(studies::dialogFont());
  studies::alignToMainFrame(this);
  // Without a list the dialog is built but neither connected nor run; fillRows would dereference
  // the null pointer.
  if (!variables_) return;
  fillRows();
  modal();
}

FormulaParamDlg::~FormulaParamDlg() = default;

// Deletes the object itself, so it must have been made with new and must not be used after this
// call.
bool FormulaParamDlg::free() {
  delete this;
  return true;
}

int32_t FormulaParamDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpContext;
}

void FormulaParamDlg::fillRows() {
  ok_->uponClick(this, &FormulaParamDlg::acceptRows);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  // The bound on kRows also keeps editor() inside its array: row 6, column 2 is index 20, the last
  // of 21.
  for (int i = 0; i < kRows && i < static_cast<int>(variables_->count()); ++i) {
    auto* item = dynamic_cast<ParameterItem*>(variables_->at(static_cast<uint32_t>(i)));
    if (!item) break;
    editor(i, 0)->putText(item->name);
    editor(i, 1)->putText(item->prompt);
    editor(i, 2)->putText(item->value);
  }
}

bool FormulaParamDlg::acceptRows(VButton*) {
  if (!variables_) return endModal();
  struct Row {
    std::string name, prompt, value;
  };
  std::vector<Row> rows(kRows);
  const std::string nameChars = app::idText(kIdsNameChars);
  const std::string yes = app::idText(5803), no = app::idText(5804);
  for (int r = 0; r < kRows; ++r) {
    Row& row = rows[r];
    row.name = trimSpaces(editor(r, 0)->getText().str());
    row.prompt = trimSpaces(editor(r, 1)->getText().str());
    row.value = trimSpaces(editor(r, 2)->getText().str());
    // A wholly blank row is no fault, even between filled ones.
    if (row.name.empty() && row.prompt.empty() && row.value.empty()) continue;
    if (row.name.empty()) {
      MsgBoxIds(48, this, appTitleId, kIdsNoName, r + 1);
      return true;
    }
    // The test for an empty name must come before this one, which reads the first character. A
    // name such as "2x" is refused here whatever string 967 allows.
    if (!isLetter(row.name[0]) || row.name.find_first_not_of(nameChars) != std::string::npos) {
      MsgBoxIds(48, this, appTitleId, kIdsBadName, nameChars.c_str());
      return true;
    }
    if (row.value.empty()) {
      MsgBoxIds(48, this, appTitleId, kIdsNoDefault, r + 1);
      return true;
    }
    // Looks at the characters only: "12.5" passes as a number, while "-5" does not because of its
    // minus sign and must then match the yes or no word.
    const bool number = row.value.find_first_not_of("0123456789.") == std::string::npos;
    if (!number && !sameNoCase(row.value, yes) && !sameNoCase(row.value, no)) {
      MsgBoxIds(48, this, appTitleId, kIdsBadDefault);
      return true;
    }
  }
  // Items beyond the rows stay behind the new ones.
  std::vector<VObject*> beyond;
  // These pointers are saved before removeAll and the same objects are added again below, so they
  // must not be freed. With 9 items, indexes 7 and 8 are kept here and 0 to 6 are freed.
  for (uint32_t i = kRows; i < variables_->count(); ++i) beyond.push_back(variables_->at(i));
  for (uint32_t i = 0; i < variables_->count() && i < static_cast<uint32_t>(kRows); ++i)
    if (VObject* o = variables_->at(i)) o->free();
  variables_->removeAll();
  // Blank rows leave no gap: with only rows 0 and 2 filled, the list gets two new items, at
  // indexes 0 and 1.
  for (const Row& row : rows)
    if (!row.name.empty() && !row.value.empty())
      variables_->add(new ParameterItem(row.name.c_str(), row.prompt.c_str(), row.value.c_str()));
  for (VObject* o : beyond) variables_->add(o);
  setModalResult(1);
  return endModal();
}
