#pragma once
// The one-time state of the date code in each deliverable: whether date
// calls are traced to "DATE.LOG", and the month, weekday and error texts of
// its language resources.
#include <atomic>
#include <cstddef>
#include <string>

// String ids of the date texts.
enum DateTextId : int {
  DATE_TEXT_MONTH_FIRST = 2200,    // 2200..2211 January..December
  DATE_TEXT_WEEKDAY_FIRST = 2220,  // 2220..2226 Monday..Sunday
  DATE_TEXT_PM = 2151,
  DATE_TEXT_AM = 2152,
  DATE_TEXT_INVALID_MONTH_DAY = 5237,
  DATE_TEXT_INVALID_DAY_NAME = 5238,
  DATE_TEXT_INVALID_MONTH_NAME = 5239,
  DATE_TEXT_INVALID_MONTH = 5240,
  DATE_TEXT_INVALID_DAY = 5241,
  DATE_TEXT_INVALID_YEAR = 5242,
  DATE_TEXT_INCOMPLETE = 5243,
  DATE_TEXT_INVALID_HOUR = 7330,
  DATE_TEXT_INVALID_MINUTE = 7331,
  DATE_TEXT_INVALID_SECOND = 7332,
  // Texts of this build without a string id of their own.
  DATE_TEXT_OUT_OF_RANGE = -1,     // past 2036-01-03 13:08:15 UTC
  DATE_TEXT_NO_TRADING_DAYS = -2,  // a trading-day mask without a trading day
};

// Reads the tracing switch (first call) and loads the texts from the string
// resources once they are available. Every Date constructor calls it.
void initDateModule();
namespace datemodule_detail {
extern std::atomic<bool> logging;
}  // namespace datemodule_detail

// True when KASTELON.INI [INHOUSEDEVELOPMENT] LOGDATECALLS switched tracing on
// (inline: the bar steps ask on every call).
inline bool dateLoggingEnabled() { return datemodule_detail::logging.load(std::memory_order_relaxed); }

// Appends bytes to "DATE.LOG" in the Windows directory; dropped when the file
// cannot be opened.
void writeDateLog(const char* text, size_t length);
void writeDateLog(const std::string& text);
// While set, the log file stays open between writes (one record dump).
void setDateLogKeepOpen(bool keep);

// Replaces the shared error text with the text of an id.
void setDateError(int id);
// The text of an id as loaded (English until the resources are loaded).
const char* dateText(int id);

// Month names 1..12 and weekday names 1 (Monday)..7 with their upper-case
// copies for matching; null outside the range.
const char* monthNameEntry(int month);
const char* monthNameUpper(int month);
const char* dayNameEntry(int weekday);
const char* dayNameUpper(int weekday);

namespace datemodule_testing {
// Forgets the settings and the loaded texts, so that the next
// initDateModule reads them again (tests change the settings file).
void restart();
}  // namespace datemodule_testing
