// Names of a formula: keywords, price fields (with "SEC" n ":"), the
// formula's own variables and custom variables.
#include <cstdlib>
#include <cstring>

#include "analysis/formula/formula_series.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "platform/base/path.h"
#include "secdb/security.h"
#include "studies/params/parameter_item.h"

namespace {

// A keyword and the code that processVariable later switches on. Several names may share a code:
// "oi" and "interest" both give 'I'.
struct Keyword {
  const char* name;
  int32_t code;
};

// validateVariable accepts beginnings of these names, so a new entry can make a short form
// ambiguous: "c" fits close alone, while "o" fits both open and oi and selects neither.
const Keyword kKeywords[] = {
    {"volume", 'V'}, {"high", 'H'},      {"low", 'L'},        {"close", 'C'},      {"open", 'O'},
    {"oi", 'I'},     {"interest", 'I'},  {"simple", 'S'},     {"weighted", 'W'},   {"exponential", 'E'},
    {"percent", '%'}, {"points", '$'},   {"%", '%'},          {"$", '$'},          {"above", IndicatorMacros::REF_ABOVE},
    {"below", IndicatorMacros::REF_BELOW},
};

bool isPriceField(int32_t code) {
  return code == 'C' || code == 'H' || code == 'I' || code == 'L' || code == 'O' || code == 'V';
}

// Whether the security records the field, and the field's text id.
bool recordsField(const Security& s, int32_t code, UINT* textId) {
  switch (code) {
    case 'C': *textId = formula::kIdsFieldClose; return s.hasClose != 0;
    case 'H': *textId = formula::kIdsFieldHigh; return s.hasHigh != 0;
    case 'L': *textId = formula::kIdsFieldLow; return s.hasLow != 0;
    case 'O': *textId = formula::kIdsFieldOpen; return s.hasOpen != 0;
    case 'V': *textId = formula::kIdsFieldVolume; return s.hasVolume != 0;
    // Any code but the five above lands here as open interest, so the caller must test
    // isPriceField first.
    default: *textId = formula::kIdsFieldOpenInterest; return s.hasOpenInterest != 0;
  }
}

// The size reported is that of the pointer, not of the data behind it; size may be null.
int16_t giveSeries(DataArray* series, ExpValue* value, int32_t* size) {
  value->series = series;
  if (size) *size = static_cast<int32_t>(sizeof(void*));
  return ExpKind::Series;
}

int16_t giveInteger(int16_t kind, int32_t v, ExpValue* value, int32_t* size) {
  value->integer = v;
  if (size) *size = 4;
  return kind;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Resolves a name in a fixed order: keywords by their beginning, then the formula's variables,
// then the custom ones. Since keywords win, a variable named "c" is never reached; one named "o"
// is, because that beginning is ambiguous. The code and security number stored in value are what
// processVariable works from.
int32_t IndicatorMacros::validateVariable(const char* name, VariableRef* value, int32_t, int32_t* kind,
                                          uintptr_t) {
  const std::string_view whole = name ? name : "";
  int32_t number = 0;
  std::string_view proper = whole;
  // "SEC:" and "SEC0:" both give 0 and are refused, as further securities count from 1. Without a
  // prefix, proper stays the whole name and number stays 0, which means the evaluation's own
  // security.
  if (splitSecurityPrefix(whole, &number, &proper) && number <= 0) {
    setError(formula::kIdsBadSecurityNumber, std::string(whole));
    return 0;
  }
  int32_t code = 0;
  bool ambiguous = false;
  for (const Keyword& k : kKeywords) {
    const std::string_view kw = k.name;
    // The name need only begin the keyword: "vol" matches "volume", "volumes" does not. An empty
    // rest, as in "SEC2:", matches every keyword and so counts as ambiguous.
    if (proper.size() > kw.size() || !platform::path::equalNoCase(kw.substr(0, proper.size()), proper)) continue;
    // A second match ends the search even if both keywords carry the same code. Zeroing code keeps
    // the keyword branch below from being taken.
    if (code) {
      ambiguous = true;
      code = 0;
      break;
    }
    code = k.code;
  }
  if (code) {
    if (value) *value = {code, number};
    if (kind) *kind = ExpKind::Name;
    return 1;
  }
  if (ambiguous) setError(formula::kIdsAmbiguousName, std::string(whole));
  const std::string n(whole);
  // Variables are looked up by the whole name, prefix included, and their references carry
  // security 0.
  if (validateFormulaVariable(n.c_str(), value, kind) == 1 || validateCustomVariable(n.c_str(), value, kind) == 1) {
    // A variable of that name settles it: the ambiguity is no error.
    if (ambiguous) clearError();
    return 1;
  }
  return 0;
}

// Takes the first parameter of that name and encodes its position: index 2 becomes 902.
// processVariable reads codes from 2000 up as custom variables, so indexes up to 1099 fit.
int16_t IndicatorMacros::validateFormulaVariable(const char* name, VariableRef* value, int32_t* kind) {
  if (!variables_ || !name) return 0;
  for (uint32_t i = 0; i < variables_->count(); ++i) {
    const auto* item = dynamic_cast<const ParameterItem*>(variables_->at(i));
    if (item && item->name.equalsNoCase(name)) {
      if (value) *value = {REF_FORMULA_VARIABLE + static_cast<int32_t>(i), 0};
      if (kind) *kind = ExpKind::Name;
      return 1;
    }
  }
  return 0;
}

// The name must be in the process-wide table; it then gets a slot in this object's own list of
// used names. The code holds that slot, not the table position, so a reference is meaningful only
// to the IndicatorMacros that made it.
int16_t IndicatorMacros::validateCustomVariable(const char* name, VariableRef* value, int32_t* kind) {
  if (!name || !*name) return 0;
  bool known = false;
  for (int32_t i = 0; i < customVariableCount() && !known; ++i)
    known = platform::path::equalNoCase(customVariableAt(i), name);
  if (!known) return 0;
  int32_t k = -1;
  for (uint32_t i = 0; i < usedCustomVariables_.count() && k < 0; ++i) {
    const auto* used = dynamic_cast<const VString*>(usedCustomVariables_.at(i));
    if (used && used->equalsNoCase(name)) k = static_cast<int32_t>(i);
  }
  if (k < 0) {
    // Names are only appended, so codes given out earlier stay valid; the first one used gets
    // 2000. The destructor frees the string.
    usedCustomVariables_.add(new VString(name));
    k = static_cast<int32_t>(usedCustomVariables_.count()) - 1;
  }
  if (value) *value = {REF_CUSTOM_VARIABLE + k, 0};
  if (kind) *kind = ExpKind::Name;
  return 1;
}

// Number 0 may answer null without an error text, while a further security that can't be found
// sets one. Number 1 is element 0 of securities_.
Security* IndicatorMacros::securityOf(int32_t number, const char*) {
  if (number == 0) return security_;
  if (securities_) {
    if (number > 0 && static_cast<uint32_t>(number) <= securities_->count()) {
      if (auto* s = dynamic_cast<Security*>(securities_->at(static_cast<uint32_t>(number) - 1))) return s;
    }
  } else if (testEvaluation) {
    // The editor's sample security stands in for every further security.
    return security_;
  }
  setError(formula::kIdsNoSuchSecurity, number, number);
  return nullptr;
}

int16_t IndicatorMacros::processVariable(const VariableRef* ref, ExpValue* value, int32_t, int32_t* size,
                                         uintptr_t) {
  if (!ref || !value) return ExpKind::Error;
  Security* s = securityOf(ref->security, nullptr);
  // A missing own security is no failure yet: letters, markers and formula variables do without
  // one, and the branches that need it check again.
  if (!s && ref->security != 0) return ExpKind::Error;
  const int32_t code = ref->code;
  if (isPriceField(code)) {
    if (!s) return ExpKind::Error;
    UINT textId = 0;
    if (!recordsField(*s, code, &textId)) {
      setError(formula::kIdsFieldMissing, s->name, app::idText(textId));
      return ExpKind::Error;
    }
    return giveSeries(fieldSeries(s, static_cast<char>(code)), value, size);
  }
  switch (code) {
    case 'E': case 'S': case 'W':
      value->letter = static_cast<char>(code);
      if (size) *size = 1;
      return ExpKind::Letter;
    case '$': return giveInteger(ExpKind::DiffMode, 1, value, size);
    case '%': return giveInteger(ExpKind::DiffMode, 2, value, size);
    case REF_ABOVE: return giveInteger(ExpKind::Marker, 16, value, size);
    case REF_BELOW: return giveInteger(ExpKind::Marker, 17, value, size);
    case 700: case 701: case 702: return giveInteger(ExpKind::Option11, code - 700, value, size);
    case 703: case 704: return giveInteger(ExpKind::Option10, code - 703, value, size);
    // This group starts at 1, unlike the two above: 705 gives 1 and 707 gives 3.
    case 705: case 706: case 707: return giveInteger(ExpKind::Option13, code - 704, value, size);
    default: break;
  }
  // Tested first because custom codes also lie above REF_FORMULA_VARIABLE. Unknown codes below 900
  // turn into a negative index in processFormulaVariable and are refused there.
  if (code >= REF_CUSTOM_VARIABLE) return processCustomVariable(s, ref, value, size);
  if (variables_) return processFormulaVariable(ref, value, size);
  return ExpKind::Error;
}

DataArray* IndicatorMacros::fieldSeries(Security* security, char letter) {
  // Read from the column when the values are needed, while a run may still
  // extend the series with operators.
  if (defers())
    if (DataArray* owed = pool_->field(security, letter)) return owed;
  // Reached when nothing may be deferred or the pool answers no owed series; the values are then
  // loaded at once.
  DataArray* series = pool_->take();
  series->copyAttributes(security);
  series->loadField(security, letter);
  return series;
}

// The parameter's value is read at each call, not when the name is validated. The yes and no texts
// count as 1 and 0 with case and outer blanks ignored; other text is converted by asDouble.
int16_t IndicatorMacros::processFormulaVariable(const VariableRef* ref, ExpValue* value, int32_t* size) {
  const int32_t i = ref->code - REF_FORMULA_VARIABLE;
  const ParameterItem* item = nullptr;
  if (variables_ && i >= 0 && static_cast<uint32_t>(i) < variables_->count())
    item = dynamic_cast<const ParameterItem*>(variables_->at(static_cast<uint32_t>(i)));
  if (!item) return ExpKind::Error;
  const std::string text = trimmed(item->value.view());
  double v;
  if (platform::path::equalNoCase(text, noText()))
    v = 0.0;
  else if (platform::path::equalNoCase(text, yesText()))
    v = 1.0;
  else
    v = item->value.asDouble();
  value->number = v;
  if (size) *size = 8;
  return ExpKind::Number;
}

int16_t IndicatorMacros::processCustomVariable(Security* security, const VariableRef* ref, ExpValue* value,
                                               int32_t* size) {
  const int32_t k = ref->code - REF_CUSTOM_VARIABLE;
  const VString* name = nullptr;
  if (k >= 0 && static_cast<uint32_t>(k) < usedCustomVariables_.count())
    name = dynamic_cast<const VString*>(usedCustomVariables_.at(static_cast<uint32_t>(k)));
  if (!name || !security) return ExpKind::Error;
  if (testEvaluation) return giveSeries(fieldSeries(security, 'C'), value, size);
  DataArray* series = pool_->takeCleared();
  if (security->hasFundamentalHistory(name->gets()) || security->hasFundamental(name->gets())) {
    if (!series->loadFundamental(security, name->gets())) {
      // No caller will receive this series, so it must go back to the pool before the error is
      // answered.
      pool_->give(series);
      setError(formula::kIdsFundamentalFailed, *name, security->name);
      return ExpKind::Error;
    }
  } else {
    // Having no data under this name is not an error: the series is set up from the security
    // alone.
    series->initFromSecurity(security);
  }
  return giveSeries(series, value, size);
}
