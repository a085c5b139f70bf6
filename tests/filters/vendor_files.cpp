/*
 * Builds the byte images of vendor data files for the tests and sets up the fixture they share.
 * The fx helpers stack up: mbf encodes one number, ctEntry and ctData join such fields at fixed
 * positions, and ctMaster joins entries, so a wrong length in one shifts the bytes after it.
 * FilterTest hands over the fake access table and catches message boxes before a test, and undoes
 * both afterwards.
 */
#include "vendor_files.h"

#include <cmath>

#include "calendar/datevalue.h"
#include "filters/ct_filter.h"
#include "platform/win32/modal.h"
#include "secdb/access/security_access_table.h"

namespace fx {

std::string mbf(double v) {
  if (v == 0) return zeros(4);
  int e = 0;
  const double f = std::frexp(std::fabs(v), &e);  // f in [0.5, 1)
  // Doubling f and taking off 1 drops the leading one bit. For 10, f is 0.625 and e is 4: 0.25 x
  // 2^23 is 0x200000, so the third byte is 0x20 and the exponent byte 0x84.
  const uint32_t mantissa = static_cast<uint32_t>(std::lround((2 * f - 1) * 8388608.0)) & 0x7FFFFF;
  std::string out(4, '\0');
  out[0] = static_cast<char>(mantissa & 0xFF);
  out[1] = static_cast<char>(mantissa >> 8 & 0xFF);
  out[2] = static_cast<char>((mantissa >> 16) | (v < 0 ? 0x80 : 0));
  out[3] = static_cast<char>(e + 128);
  return out;
}

std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
std::string u16(uint16_t v) { return u8(static_cast<uint8_t>(v & 0xFF)) + u8(static_cast<uint8_t>(v >> 8)); }
std::string fixed(const std::string& text, size_t n, char fill) {
  std::string s = text.substr(0, n);
  s.resize(n, fill);
  return s;
}
std::string zeros(size_t n) { return std::string(n, '\0'); }

std::string ctEntry(const CtEntry& e) {
  std::string r;
  r += u8(e.number);              // 0
  r += u16(0);                    // 1
  r += u8(e.recordLength);        // 3
  r += u8(e.fields);              // 4
  r += zeros(2);                  // 5
  r += fixed(e.name, 16);         // 7
  r += zeros(1);                  // 23
  r += u8(1);                     // 24
  r += mbf(e.first);              // 25
  r += mbf(e.last);               // 29
  r += std::string(1, e.period);  // 33
  r += u16(0);                    // 34
  r += fixed(e.symbol, 16);       // 36
  r += zeros(1);                  // 52
  return r;
}

std::string ctMaster(const std::vector<CtEntry>& entries, uint8_t nextFree) {
  // The header has 2 + 1 + 50 = 53 bytes, as long as one entry.
  std::string m = u16(static_cast<uint16_t>(entries.size())) + u8(nextFree) + zeros(50);
  for (const CtEntry& e : entries) m += ctEntry(e);
  return m;
}

std::string ctData(uint8_t recordLength, const std::vector<std::vector<double>>& records) {
  // The count includes the header record, so three days are stored as 4.
  std::string d = u16(0) + u16(static_cast<uint16_t>(records.size() + 1));
  d.resize(recordLength, ' ');
  for (const auto& rec : records) {
    std::string r;
    for (double v : rec) r += mbf(v);
    r.resize(recordLength, '\0');
    d += r;
  }
  return d;
}

std::string ctTemplate(std::initializer_list<const char*> names) {
  std::string t;
  for (const char* n : names) t += std::string("\"") + n + "\",0,0\r\n";
  return t;
}

DateValue day(int year, int month, int dayOfMonth) { return dateValueAtNoon(month, dayOfMonth, year); }

}  // namespace fx

namespace {
// Holds one responder between SetUp and TearDown, so fixtures cannot be nested.
platform::ModalResponder g_previous;
}

void FilterTest::SetUp() {
  zevtest::IsolatedTest::SetUp();
  initSecurityAccessTable(fakeMainWindow(), fakeAccessFunctions());
  CtToZevFilter::displayErrMsgs(1);
  // The responder captures this, so TearDown must take it out before the fixture is destroyed.
  g_previous = platform::installModalResponder([this](const platform::ModalRequest& r) -> INT_PTR {
    boxes.push_back({r.caption, r.text, r.style});
    // Low four bits of zero mean a box with just an OK button, where no other answer is possible.
    return (r.style & 0x0F) == 0 ? 1 /* IDOK */ : answer;
  });
}

void FilterTest::TearDown() {
  platform::installModalResponder(std::move(g_previous));
  clearSecurityAccessTable();
  zevtest::IsolatedTest::TearDown();
}

namespace fx {

// Counts years from 1900: 16 December 2026 gives 126 x 10000 + 1216 = 1261216.
double number(DateValue v) {
  int month, dayOfMonth, year;
  decomposeDateValue(v, month, dayOfMonth, year);
  return (year - 1900) * 10000.0 + month * 100 + dayOfMonth;
}

std::vector<DateValue> days(DateValue first, int n, int step) {
  std::vector<DateValue> out;
  // Date values count seconds, 86400 to a day, so step is in days: n = 3 and step = 7 give first
  // and the same time one and two weeks later.
  for (int k = 0; k < n; ++k) out.push_back(first + static_cast<DateValue>(k * step * 86400));
  return out;
}

}  // namespace fx
