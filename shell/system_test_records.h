#pragma once
// The two records of a system test, as "Z32.CFG" keeps them byte for byte
// (fields 53 and 54) and the system test plot archives them: the test
// options (58 bytes) and the stops (24 bytes), little-endian, packed. The
// settings file's round trip is exact, so the byte decoders keep whatever
// the bytes say; a test that takes a record in checks its ranges itself.
//
// Units: 2 percent, 1 dollars (commissions and stops); starting capital 1
// dollars, 0 shares. Colours are COLORREF (red in the low byte).
// No dependencies beyond the standard library, so that the settings file
// and the system tests share it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace app {

namespace records {
inline void put16(unsigned char* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}
inline void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putFloat(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put32(p, u);
}
inline int16_t get16(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline float getFloat(const unsigned char* p) {
  const uint32_t u = get32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
}  // namespace records

// What trades a test takes and how it runs the account.
struct SystemTestOptions {
  int16_t skipFirstSignal = 1;    // 0
  int16_t closeAtEnd = 1;         // 2
  int16_t reserved = 0;           // 4: kept, never read
  int16_t tradeLong = 1;          // 6
  int16_t tradeShort = 1;         // 8
  int16_t interestFromStart = 0;  // 10
  int16_t pointsOnly = 0;         // 12
  int16_t fillAtNextOpen = 1;     // 14: 0 the signal bar's close
  int16_t commissionUnit = 1;     // 16: 1 dollars, 2 percent
  int16_t capitalUnit = 1;        // 18: 1 dollars, 0 shares
  int32_t initialShares = 100;    // 20
  float initialCapital = 5000.0f;      // 24
  float entryCommission = 25.0f;       // 28
  float exitCommission = 25.0f;        // 32
  float marginPercent = 100.0f;        // 36: own part, 1 to 100
  float marginInterestRate = 5.5f;     // 40: yearly percent on the loan
  float cashInterestRate = 2.75f;      // 44: yearly percent on idle cash
  uint32_t longColor = 0x00FF00;       // 48
  uint32_t shortColor = 0x00FFFF;      // 52
  int16_t displayReports = 1;          // 56

  static constexpr size_t kBytes = 58;
  bool operator==(const SystemTestOptions&) const = default;

  std::array<unsigned char, kBytes> encode() const {
    using namespace records;
    std::array<unsigned char, kBytes> b{};
    const int16_t flags[10] = {skipFirstSignal,   closeAtEnd, reserved,       tradeLong,      tradeShort,
                               interestFromStart, pointsOnly, fillAtNextOpen, commissionUnit, capitalUnit};
    for (size_t i = 0; i < 10; ++i) put16(&b[i * 2], flags[i]);
    put32(&b[20], static_cast<uint32_t>(initialShares));
    const float values[6] = {initialCapital, entryCommission,    exitCommission,
                             marginPercent,  marginInterestRate, cashInterestRate};
    for (size_t i = 0; i < 6; ++i) putFloat(&b[24 + i * 4], values[i]);
    put32(&b[48], longColor);
    put32(&b[52], shortColor);
    put16(&b[56], displayReports);
    return b;
  }
  static SystemTestOptions decode(const unsigned char* b) {
    using namespace records;
    SystemTestOptions o;
    int16_t* flags[10] = {&o.skipFirstSignal,   &o.closeAtEnd, &o.reserved,       &o.tradeLong,      &o.tradeShort,
                          &o.interestFromStart, &o.pointsOnly, &o.fillAtNextOpen, &o.commissionUnit, &o.capitalUnit};
    for (size_t i = 0; i < 10; ++i) *flags[i] = get16(&b[i * 2]);
    o.initialShares = static_cast<int32_t>(get32(&b[20]));
    float* values[6] = {&o.initialCapital, &o.entryCommission,    &o.exitCommission,
                        &o.marginPercent,  &o.marginInterestRate, &o.cashInterestRate};
    for (size_t i = 0; i < 6; ++i) *values[i] = getFloat(&b[24 + i * 4]);
    o.longColor = get32(&b[48]);
    o.shortColor = get32(&b[52]);
    o.displayReports = get16(&b[56]);
    return o;
  }
};

// The three stops of a test (kept in "Z32.CFG" as its ranking options).
struct SystemStops {
  int16_t trailingEnabled = 0;     // 0
  int16_t maxLossEnabled = 1;      // 2
  int16_t breakevenEnabled = 1;    // 4
  int16_t trailingUnit = 2;        // 6: 2 percent, 1 dollars
  int16_t maxLossUnit = 2;         // 8
  int16_t breakevenUnit = 2;       // 10
  float trailingAmount = 50.0f;    // 12: part of the peak open gain given back
  float maxLossAmount = 8.0f;      // 16
  float breakevenGain = 15.0f;     // 20: gain that arms the breakeven stop

  static constexpr size_t kBytes = 24;
  bool operator==(const SystemStops&) const = default;

  std::array<unsigned char, kBytes> encode() const {
    using namespace records;
    std::array<unsigned char, kBytes> b{};
    const int16_t words[6] = {trailingEnabled, maxLossEnabled, breakevenEnabled,
                              trailingUnit,    maxLossUnit,    breakevenUnit};
    for (size_t i = 0; i < 6; ++i) put16(&b[i * 2], words[i]);
    putFloat(&b[12], trailingAmount);
    putFloat(&b[16], maxLossAmount);
    putFloat(&b[20], breakevenGain);
    return b;
  }
  static SystemStops decode(const unsigned char* b) {
    using namespace records;
    SystemStops s;
    int16_t* words[6] = {&s.trailingEnabled, &s.maxLossEnabled, &s.breakevenEnabled,
                         &s.trailingUnit,    &s.maxLossUnit,    &s.breakevenUnit};
    for (size_t i = 0; i < 6; ++i) *words[i] = get16(&b[i * 2]);
    s.trailingAmount = getFloat(&b[12]);
    s.maxLossAmount = getFloat(&b[16]);
    s.breakevenGain = getFloat(&b[20]);
    return s;
  }
};

}  // namespace app
