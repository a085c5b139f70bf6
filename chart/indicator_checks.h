#pragma once
// The checks of the indicator parameter dialogs. Each reads the edited texts
// in row order, answers 0 and stores the values into the plot when every
// rule passes, else the id of the message that tells the user why (nothing
// is stored then). Whole numbers are read with a range check: a number too
// large for a slot is refused like one above the record count.
#include <cstdint>
#include <string>
#include <vector>

class IndicatorPlot;

namespace chart {

enum class IndicatorCheck {
  Periods,                // P0
  SarValues,              // P7 step, P8 maximum
  PeriodsAndThreeValues,  // P0, P7, P8, commission
  ThreePeriods,           // P0, P1, P2
  TwoPositiveValues,      // P7, P8
  TwoPeriods,             // P0, P1
  PeriodsAndValue,        // P0, P7
};

// records: the record count of the plot's security.
uint32_t runIndicatorCheck(IndicatorCheck check, const std::vector<std::string>& texts, int32_t records,
                           IndicatorPlot& plot);

// A whole number of digits only: false when it has another character.
// Values beyond 32 bits come back as INT64 limits so that range rules
// refuse them.
bool readWholeNumber(const std::string& text, int64_t& value);
// Digits and points only (the decimal rows); the value as atof reads it.
bool readDecimal(const std::string& text, double& value);
// The periods rules on one text: 0, or the message id.
uint32_t checkPeriodsText(const std::string& text, int32_t records, int32_t& value);

}  // namespace chart
