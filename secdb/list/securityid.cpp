/*
 * Turns a file name or symbol into a 32-bit look-up id and takes reference texts apart. For the
 * id, the text is lowercased, cut to its significant characters unless the kind is 4, and summed
 * as base-40 digits, first character lowest. The reference functions work independently of the id
 * and keep no state.
 */
#include "secdb/list/securityid.h"

#include <cctype>

namespace {

// No character has code 0, so "a" and "a_" get different ids.
uint32_t codeOf(char c) {
  if (c == '_') return 1;
  if (c >= '0' && c <= '9') return 2 + uint32_t(c - '0');
  if (c >= 'a' && c <= 'z') return 12 + uint32_t(c - 'a');
  return 38;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

uint32_t securityIdFromFileName(const char* fileName, int16_t kind) {
  if (!fileName) return 0;
  std::string text(fileName);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (kind != 4) {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    text = text.substr(a, b - a);
    if (const size_t dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    for (char& c : text)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
    if (kind == 1) {
      if (text.size() > 6) text[4] = text[6];
      if (text.size() > 7) text[5] = text[7];
    }
    if (text.size() > 6) text.resize(6);
  }
  uint32_t id = 0, weight = 1;
  for (char c : text) {
    // "ab" gives 12 + 13 * 40 = 532; six characters still fit in 32 bits.
    id += codeOf(c) * weight;
    weight *= 40u;
  }
  return id;
}

std::string referenceFileName(std::string_view r) {
  if (!r.empty() && r.front() == '~') return {};
  size_t i = 0;
  while (i < r.size() && std::isdigit(static_cast<unsigned char>(r[i]))) ++i;
  if (i < r.size() && isBlank(r[i])) ++i;
  return std::string(r.substr(i));
}

std::string referenceSymbol(std::string_view r) {
  if (r.empty() || r.front() != '~') return {};
  r.remove_prefix(1);
  if (!r.empty() && isBlank(r.front())) r.remove_prefix(1);
  return std::string(r);
}

int32_t referenceKindNumber(std::string_view r) {
  int64_t n = 0;
  // The bound keeps n at 999999 or less, so the cast below cannot overflow.
  for (size_t i = 0; i < r.size() && std::isdigit(static_cast<unsigned char>(r[i])) && n < 100000; ++i)
    n = n * 10 + (r[i] - '0');
  return int32_t(n);
}
