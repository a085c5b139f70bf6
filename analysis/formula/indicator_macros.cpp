// IndicatorMacros: construction, the error text and the process-wide tables.
#include "analysis/formula/indicator_macros.h"

#include <algorithm>
#include <cctype>

#include "analysis/formula/formula_series.h"
#include "analysis/formula/function_table.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"

VCL_REGISTER(IndicatorMacros, VObject);

namespace {

struct Tables {
  bool loaded = false;
  std::vector<FunctionTableEntry> functions;
  std::vector<std::string> customVariables;  // upper case, file order
  std::string yes, no, emptyLine;
};

// Built on the first call, so it is ready whichever static or constructor asks first.
Tables& tables() {
  static Tables t;
  return t;
}

std::string trimmedUpper(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  // The cast to unsigned char is needed: toupper is undefined for negative values, which a plain
  // char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string customVariablePath() {
  return platform::path::resolve(app::programFile(IndicatorMacros::CUSTOM_VARIABLE_FILE));
}

void readCustomVariables(std::vector<std::string>& out) {
  out.clear();
  std::string content;
  // A file that can't be read leaves the list empty and is not reported.
  if (!platform::readFile(customVariablePath(), &content)) return;
  // Lines are read whole, however long.
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    // The last line may lack a line end; it then runs to the end of the content. A carriage return
    // left before '\n' is trimmed with the blanks.
    if (end == std::string::npos) end = content.size();
    std::string name = trimmedUpper(std::string_view(content).substr(at, end - at));
    if (!name.empty()) out.push_back(std::move(name));
    at = end + 1;
  }
}

}  // namespace

IndicatorMacros::IndicatorMacros() : pool_(std::make_unique<formula::SeriesPool>()) { loadTables(); }

IndicatorMacros::IndicatorMacros(Security* security, VCollection* securities, VCollection* variables,
                                 FormulaPlotOwner* owner)
    : security_(security),
      securities_(securities),
      owner_(owner),
      variables_(variables),
      pool_(std::make_unique<formula::SeriesPool>()) {
  loadTables();
}

// Frees the name strings that validateCustomVariable created; the securities and variables are not
// owned and stay.
IndicatorMacros::~IndicatorMacros() { usedCustomVariables_.freeContents(); }

void IndicatorMacros::settle(DataArray* series) { pool_->settle(series); }

// Deletes the object itself, so it must have been created with new and may not be touched
// afterwards.
bool IndicatorMacros::free() {
  delete this;
  return true;
}

// The name is copied but lines is kept as a pointer, so the collection must outlive its use here.
void IndicatorMacros::setFormulaText(const char* formulaName, int32_t line, VCollection* lines) {
  formulaName_ = formulaName ? formulaName : "";
  line_ = line;
  lines_ = lines;
}

// Leaves text unchanged when there is no error.
bool IndicatorMacros::getError(VString& text) const {
  if (error_.empty()) return false;
  text = error_;
  return true;
}

void IndicatorMacros::clearError() {
  error_.clear();
  referenceError_ = false;
}

void IndicatorMacros::setErrorText(std::string text) { error_ = std::move(text); }

// ----- Tables -------------------------------------------------------------------------

void IndicatorMacros::loadTables() {
  Tables& t = tables();
  if (t.loaded) return;
  // Set before loading, so a missing resource or file is not tried again at each call; only
  // unloadTables allows another attempt.
  t.loaded = true;
  formula::loadFunctionTableResource(&t.functions);
  readCustomVariables(t.customVariables);
  t.yes = app::loadString(formula::kIdsYes);
  t.no = app::loadString(formula::kIdsNo);
  t.emptyLine = app::loadString(formula::kIdsEmptyLineText);
}

// Replacing the whole struct also resets loaded. Pointers from customVariableAt and into the
// function table are invalid afterwards.
void IndicatorMacros::unloadTables() { tables() = Tables{}; }

const std::vector<FunctionTableEntry>& IndicatorMacros::functionTable() {
  loadTables();
  return tables().functions;
}

const std::string& IndicatorMacros::yesText() {
  loadTables();
  return tables().yes;
}

const std::string& IndicatorMacros::noText() {
  loadTables();
  return tables().no;
}

const std::string& IndicatorMacros::emptyLineText() {
  loadTables();
  return tables().emptyLine;
}

// A name already present answers true without touching the file. A new one is appended in memory
// first, then the whole file is rewritten from the list, so its order is kept.
bool IndicatorMacros::addCustomVariable(const char* name) {
  loadTables();
  Tables& t = tables();
  const std::string n = trimmedUpper(name ? name : "");
  if (n.empty()) return false;
  // Compared as it will be stored, so " eps " finds "EPS".
  for (const std::string& e : t.customVariables)
    if (platform::path::equalNoCase(e, n)) return true;
  t.customVariables.push_back(n);
  const std::string end = app::loadString(formula::kIdsLineEnd);
  std::string content;
  for (const std::string& e : t.customVariables) content += e + (end.empty() ? std::string("\r\n") : end);
  return platform::writeFileAtomically(customVariablePath(), content);
}

int32_t IndicatorMacros::customVariableCount() {
  loadTables();
  return static_cast<int32_t>(tables().customVariables.size());
}

// Null when i is out of range. The pointer lasts only until the list changes, as adding a name may
// move the strings.
const char* IndicatorMacros::customVariableAt(int32_t i) {
  loadTables();
  const auto& v = tables().customVariables;
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)].c_str() : nullptr;
}

// Loading first sets the loaded flag, so later calls see the emptied list instead of reading the
// file again. The file itself is not changed.
void IndicatorMacros::freeCustomVariables() {
  loadTables();
  tables().customVariables.clear();
}

// ----- Names with a security prefix -----------------------------------------------------

bool splitSecurityPrefix(std::string_view name, int32_t* number, std::string_view* rest) {
  // "SEC2:close" gives 2 and "close"; "SEC:close" gives 0 and "close". On false neither output is
  // written, and validateVariable relies on the values it set beforehand.
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos || name.size() < 3 || !platform::path::equalNoCase(name.substr(0, 3), "SEC"))
    return false;
  int64_t n = 0;
  // Capping at INT32_MAX after each digit keeps the 64-bit product small, so no run of digits can
  // overflow or wrap to a valid number.
  for (size_t i = 3; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    n = std::min<int64_t>(n * 10 + (name[i] - '0'), INT32_MAX);
  if (number) *number = static_cast<int32_t>(n);
  if (rest) *rest = name.substr(colon + 1);
  return true;
}
