/*
 * Turns the texts typed into indicator dialogs into numbers and stores them in the plot once they
 * pass. runIndicatorCheck picks the rules for one set of rows, and the helpers parse into local
 * arrays, returning 0 or the id of a message. The plot is written after the last check of a set,
 * so a refused entry leaves it unchanged.
 */
#include "chart/indicator_checks.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "chart/indicator_kinds.h"
#include "chart/indicator_plot.h"
#include "filters/kadmos32.h"

namespace chart {

namespace {

// Neither set has a sign or a space, so "-5" is refused as not a number.
constexpr const char* kDigits = "0123456789";
constexpr const char* kDecimals = "0123456789.";

bool digitsOnly(const std::string& t) { return ValidChar(t.c_str(), kDigits) != 0; }
bool decimalsOnly(const std::string& t) { return ValidChar(t.c_str(), kDecimals) != 0; }

// A missing row reads as an empty text. The static string keeps the returned reference valid.
const std::string& textAt(const std::vector<std::string>& texts, size_t i) {
  static const std::string empty;
  return i < texts.size() ? texts[i] : empty;
}

int64_t wholeOf(const std::string& text) {
  int64_t v = 0;
  readWholeNumber(text, v);
  return v;
}

// The range rules of one periods value (its characters already checked).
uint32_t periodsRange(int64_t v, int32_t records) {
  if (v < 1) return kIdsBelowOne;
  if (v > records) return kIdsTooManyPeriods;
  return 0;
}

// Every text holds decimal characters and a value above 0.
uint32_t positiveValues(const std::vector<std::string>& texts, size_t from, size_t n, double* out) {
  // Characters are checked in a pass of their own, so a bad character in a later row is reported
  // before a zero in an earlier one.
  for (size_t i = from; i < from + n; ++i)
    if (!decimalsOnly(textAt(texts, i))) return kIdsNotANumber;
  for (size_t i = from; i < from + n; ++i) {
    // Results are counted from the first row asked for: with from = 1, row 1 goes to out[0].
    readDecimal(textAt(texts, i), out[i - from]);
    if (!(out[i - from] > 0.0)) return kIdsBelowOne;
  }
  return 0;
}

// Several periods texts: characters of all first, the records, then each
// value in row order.
uint32_t periodsRows(const std::vector<std::string>& texts, size_t n, int32_t records, int32_t* out) {
  for (size_t i = 0; i < n; ++i)
    if (!digitsOnly(textAt(texts, i))) return kIdsNotANumber;
  if (records < 1) return kIdsNoRecords;
  for (size_t i = 0; i < n; ++i) {
    const int64_t v = wholeOf(textAt(texts, i));
    if (const uint32_t m = periodsRange(v, records)) return m;
    out[i] = int32_t(v);
  }
  return 0;
}

}  // namespace

bool readWholeNumber(const std::string& text, int64_t& value) {
  if (!digitsOnly(text)) return false;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would be mistaken for a
  // new one. A number too long for 64 bits becomes the largest value, which periodsRange then
  // reports as too many periods.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  value = errno == ERANGE ? std::numeric_limits<int64_t>::max() : int64_t(v);
  return true;
}

bool readDecimal(const std::string& text, double& value) {
  // The value is written even when the result is false, so callers must test the result.
  value = std::atof(text.c_str());
  return decimalsOnly(text);
}

uint32_t checkPeriodsText(const std::string& text, int32_t records, int32_t& value) {
  int32_t v[1] = {0};
  const uint32_t m = periodsRows({text}, 1, records, v);
  if (m == 0) value = v[0];
  return m;
}

uint32_t runIndicatorCheck(IndicatorCheck check, const std::vector<std::string>& texts, int32_t records,
                           IndicatorPlot& plot) {
  int32_t p[3] = {0, 0, 0};
  double d[3] = {0.0, 0.0, 0.0};
  uint32_t m = 0;
  switch (check) {
    case IndicatorCheck::Periods:
      if ((m = periodsRows(texts, 1, records, p))) return m;
      plot.setSlot(0, p[0]);
      return 0;
    case IndicatorCheck::SarValues:
      if (!decimalsOnly(textAt(texts, 0)) || !decimalsOnly(textAt(texts, 1))) return kIdsNotANumber;
      if ((m = positiveValues(texts, 0, 2, d))) return m;
      // Compared as floats, the form in which they are stored. Equal values pass: 0.02 with 0.2 is
      // accepted, 0.3 with 0.2 is not.
      if (float(d[0]) > float(d[1])) return kIdsTooManyPeriods;
      plot.setSlotFloat(7, float(d[0]));
      plot.setSlotFloat(8, float(d[1]));
      return 0;
    case IndicatorCheck::PeriodsAndThreeValues:
      if ((m = periodsRows(texts, 1, records, p))) return m;
      // Row 0 holds the periods and rows 1 to 3 the values, the last of which goes to
      // setCommission and not to a slot.
      if ((m = positiveValues(texts, 1, 3, d))) return m;
      plot.setSlot(0, p[0]);
      plot.setSlotFloat(7, float(d[0]));
      plot.setSlotFloat(8, float(d[1]));
      plot.setCommission(float(d[2]));
      return 0;
    case IndicatorCheck::ThreePeriods:
      if ((m = periodsRows(texts, 3, records, p))) return m;
      for (int i = 0; i < 3; ++i) plot.setSlot(i, p[i]);
      return 0;
    case IndicatorCheck::TwoPositiveValues:
      if ((m = positiveValues(texts, 0, 2, d))) return m;
      plot.setSlotFloat(7, float(d[0]));
      plot.setSlotFloat(8, float(d[1]));
      return 0;
    case IndicatorCheck::TwoPeriods:
      if ((m = periodsRows(texts, 2, records, p))) return m;
      plot.setSlot(0, p[0]);
      plot.setSlot(1, p[1]);
      return 0;
    case IndicatorCheck::PeriodsAndValue:
      if ((m = periodsRows(texts, 1, records, p))) return m;
      if ((m = positiveValues(texts, 1, 1, d))) return m;
      plot.setSlot(0, p[0]);
      plot.setSlotFloat(7, float(d[0]));
      return 0;
  }
  return kIdsNotANumber;
}

}  // namespace chart
