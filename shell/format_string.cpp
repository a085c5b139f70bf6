/*
 * Strips runs of one character from either end of the string, in place, and reports whether
 * anything went.
 */
#include "shell/format_string.h"

#include <string>

VCL_REGISTER(FormatString, VString);

FormatString::~FormatString() = default;

int16_t FormatString::trim(char c) {
  const int16_t leading = trimLeading(c);
  const int16_t trailing = trimTrailing(c);
  return leading || trailing ? 1 : 0;
}

int16_t FormatString::trimLeading(char c) {
  std::string& t = text();
  if (t.empty()) return 0;
  const size_t run = t.find_first_not_of(c);
  if (run == 0) return 0;
  // A text made only of c has no other character to find, so it is emptied; trimTrailing alone
  // would leave one c.
  t.erase(0, run == std::string::npos ? t.size() : run);
  return 1;
}

int16_t FormatString::trimTrailing(char c) {
  std::string& t = text();
  if (t.empty()) return 0;
  size_t end = t.size();
  while (end > 1 && t[end - 1] == c) --end;
  if (end == t.size()) return 0;
  t.resize(end);
  return 1;
}
