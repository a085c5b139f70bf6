#pragma once
// Helpers of the loader, group and format tests: a fixture over the price
// database's (program, data and settings folders in the test's folder,
// every message box answered and kept), with the import filters attached,
// no client library bound unless a test binds the fake one, and vendor
// folders written byte by byte from their layouts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/private_label.h"
#include "calendar/dateconv.h"
#include "rt/rtserver.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/pricefile_util.h"

namespace loadertest {

using namespace sectest;

// ---- vendor files ----------------------------------------------------------------------------

inline std::string zeros(size_t n) { return std::string(n, '\0'); }
inline std::string u8(uint8_t v) { return std::string(1, char(v)); }
inline std::string u16(uint16_t v) { return u8(uint8_t(v & 0xFF)) + u8(uint8_t(v >> 8)); }
inline std::string fixed(const std::string& text, size_t n, char fill = ' ') {
  std::string s = text.substr(0, n);
  s.resize(n, fill);
  return s;
}

// A Microsoft Binary Format single (exact for the values used here).
inline std::string mbf(double v) {
  if (v == 0) return zeros(4);
  int e = 0;
  const double f = std::frexp(std::fabs(v), &e);
  const uint32_t mantissa = uint32_t(std::lround((2 * f - 1) * 8388608.0)) & 0x7FFFFF;
  std::string out(4, '\0');
  out[0] = char(mantissa & 0xFF);
  out[1] = char(mantissa >> 8 & 0xFF);
  out[2] = char((mantissa >> 16) | (v < 0 ? 0x80 : 0));
  out[3] = char(e + 128);
  return out;
}

// The vendors' seven-digit date number of a day (year - 1900, month, day).
inline double dateNumber(DateValue v) {
  int month, dayOfMonth, year;
  decomposeDateValue(v, month, dayOfMonth, year);
  return (year - 1900) * 10000.0 + month * 100 + dayOfMonth;
}

// A CompuTrac/MetaStock folder of one security F1 with seven fields and n
// weekday records from January 2nd 2024 on (close 10 + k).
inline void writeCtFolder(const zevtest::TempDir& tmp, const std::string& at, int n) {
  std::string entry;
  entry += u8(1) + u16(0) + u8(28) + u8(7) + zeros(2) + fixed("ACME CORP", 16) + zeros(1) + u8(1);
  entry += mbf(dateNumber(weekday(0))) + mbf(dateNumber(weekday(n - 1))) + "D" + u16(0) + fixed("ACM", 16) + zeros(1);
  tmp.write(at + "/master", u16(1) + u8(2) + zeros(50) + entry);
  std::string t;
  for (const char* f : {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL", "OI"}) t += std::string("\"") + f + "\",0,0\r\n";
  tmp.write(at + "/F1.DOP", t);
  std::string d = u16(0) + u16(uint16_t(n + 1));
  d.resize(28, ' ');
  for (int k = 0; k < n; ++k) {
    const double c = 10 + k;
    for (double v : {dateNumber(weekday(k)), c - 0.5, c + 1, c - 1, c, 1000.0 + k, 5.0}) d += mbf(v);
  }
  tmp.write(at + "/F1.DAT", d);
}

// A TeleChart 2000 data folder with the symbol IBM and n weekday records.
inline void writeTcFolder(const zevtest::TempDir& tmp, const std::string& at, int n) {
  tmp.write(at + "/BASENAME", "1\r\nIBM\r\n");
  tmp.write(at + "/TC2000.HDR", "");
  std::string d(48, ' ');
  d.replace(0, 22, fixed("INTL BUSINESS MACH", 22));
  d[26] = '6';
  for (int k = 0; k < n; ++k) {
    const double c = 100 + k;
    for (double v : {dateNumber(weekday(k)), c + 1, c - 1, c, 500.0, c - 0.5}) d += mbf(v);
  }
  tmp.write(at + "/I/IBM.NDX", d);
}

// A CSI index ("qmaster") of one security.
inline void writeCsiFolder(const zevtest::TempDir& tmp, const std::string& at) {
  std::string r(64, ' ');
  r.replace(4, 20, fixed("GOLD", 20));
  r[24] = 'D';
  r.replace(29, 2, "-1");
  r.replace(36, 2, "GC");
  r[38] = 'C';
  r[51] = '0';
  tmp.write(at + "/qmaster", r + "9999" + std::string(60, ' '));
}

// An AIQ ticker list of one security.
inline void writeAiqFolder(const zevtest::TempDir& tmp, const std::string& at) {
  std::string r(128, '\0');
  r.replace(0, 3, "IBM");
  r.replace(8, 18, "INTL BUSINESS MACH");
  r[44] = 'D';
  r[56] = '0';
  tmp.write(at + "/TICLIST.DAT", r);
}

// ---- securities ------------------------------------------------------------------------------

// n records of a period (weekly, monthly) from a first date on, close 50 + k.
inline void fillPeriodic(Security& s, int n, PeriodCode period, DateValue first, const char* symbol) {
  s.symbol = symbol;
  s.name = symbol;
  s.storedPeriod = s.period = period;
  Date d{first};
  for (int k = 0; k < n; ++k) {
    const float c = 50.0f + float(k);
    put(s, rec(d.value, c, c + 1, c - 1, c, 100 + k));
    d.addPeriodUnits(1, period);
  }
}

// ---- the fixture ------------------------------------------------------------------------------

class LoaderTest : public SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    RTServer::InitCache(false, nullptr, 0, 0);
    unbind();
    LoadPrivateLabelStrings();
    attachImportFilters();
    initSecurityAccessTable(nullptr, securityAccessFunctions());
    loader = std::make_unique<SecurityLoader>();
  }
  void TearDown() override {
    loader.reset();
    delete appList;
    appList = nullptr;
    clearSecurityAccessTable();
    detachImportFilters();
    FreePrivateLabelStrings();
    unbind();
    SecDbTest::TearDown();
  }

  static void unbind() {
    RTServer::CloseServer();
    RTServer::SetDLLName("");
  }

  // Binds the fake client library of the run-time tests, copied into the
  // program directory (it lies beside the test program).
  void bindFakeClient() {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::filesystem::path lib = std::filesystem::path(std::string(exe, size_t(n))).parent_path() / "libFakeClient.so";
    ASSERT_TRUE(std::filesystem::exists(lib)) << lib << " is built with the run-time tests";
    std::filesystem::copy_file(lib, std::filesystem::path(programDir) / "libFakeClient.so",
                               std::filesystem::copy_options::overwrite_existing);
    RTServer::SetDLLName("FakeClient.DLL");
    ASSERT_EQ(LoadRTServer(1, 0), 1);
  }

  // The application's list over the data folder.
  SecurityList& makeAppList() {
    appList = new SecurityList(dataDir.c_str(), FORMAT_OWN);
    appSecurityList = appList;
    return *appList;
  }

  size_t boxesWith(const std::string& text) const {
    size_t n = 0;
    for (const std::string& b : boxes) n += b.find(text) != std::string::npos;
    return n;
  }

  std::unique_ptr<SecurityLoader> loader;
  SecurityList* appList = nullptr;
};

}  // namespace loadertest
