#pragma once
// Helpers of the price-file, index and list tests: a fixture whose program
// directory, settings and data folders lie in the test's folder and which
// answers every message box (keeping its text), daily securities of
// January 2024, archives in memory and files as bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/program_settings.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "secdb/cdprompt.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/secfile.h"
#include "secdb/security.h"
#include "secdb_util.h"
#include "support/test_env.h"

namespace sectest {

// The weekdays from Tuesday, January 2nd 2024 on: 2 3 4 5 8 9 10 11 12 15 ...
inline DateValue weekday(int k) {
  const int p = k + 1;  // Monday the 1st is weekday 0
  return jan(1) + DateValue((p / 5) * 7 + p % 5) * DateValue(SECONDS_PER_DAY);
}

// A daily security of n records from Jan 2 on: close 100 + k, high +1,
// low -1, open close - 0.5, volume 1000 + k.
inline void fillDaily(Security& s, int n, const char* symbol = "IBM", const char* name = "Intl Machines") {
  s.symbol = symbol;
  s.name = name;
  makeDaily(s);
  for (int k = 0; k < n; ++k) {
    const float c = 100.0f + float(k);
    put(s, rec(weekday(k), c, c + 1, c - 1, c - 0.5f, 1000 + k));
  }
}

inline std::vector<uint8_t> archiveOf(Security& s) {
  VArchiver a;
  a.openMemoryWrite();
  a.putObject(&s);
  EXPECT_TRUE(a.close()) << a.errorMessage();
  return a.bytes();
}

// Reads a security from bytes; returns the completion flag.
inline bool readArchive(Security& s, const std::vector<uint8_t>& bytes) {
  VArchiver a;
  if (!a.openMemoryRead(bytes)) return false;
  a.getObject(&s);
  return secdb::readCompleted() && !a.failed();
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SecDbTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    programDir = tmp.file("prog");
    dataDir = tmp.file("data");
    std::filesystem::create_directories(programDir);
    std::filesystem::create_directories(dataDir);
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    appDataCdRoot.reset();
    appSettingsArchive.cdFileSeen = 0;
    appSettingsArchive.cdAdvertDue = 1;
    appSettingsArchive.cdAdvertLastShown = 0;
    secdb::cdPromptState() = secdb::CdPromptState{};
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r.text);
      kinds.push_back(r.kind);
      return r.kind == platform::ModalKind::Dialog ? dialogAnswer : IDOK;
    });
  }
  void TearDown() override {
    // Opening a security maps the security-change journal; shut down here
    // as the program does, the run time's unloading at exit has nothing
    // left to close.
    RTSecCache::SecCache::shutdown();
    RTSecCache::RTSecChangeDB::instance().close();
    responder.reset();
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    ::unsetenv("ZEV_PROGRAM_DIR");
    IsolatedTest::TearDown();
  }

  std::string data(const std::string& name) const { return dataDir + "/" + name; }

  // Saves a daily security under name in the data folder, with list or none.
  int16_t saveDaily(const std::string& name, int n, const char* symbol, SecurityList* list = nullptr,
                    const char* title = "A security") {
    Security s;
    fillDaily(s, n, symbol, title);
    s.filePath = data(name);
    return s.save(list);
  }

  std::string programDir, dataDir;
  std::vector<std::string> boxes;
  std::vector<platform::ModalKind> kinds;
  INT_PTR dialogAnswer = IDCANCEL;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

}  // namespace sectest
