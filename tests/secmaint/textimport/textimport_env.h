#pragma once
// The text importer's fixture: a native data folder written by the price
// database, the application's loader, a message sink that keeps every
// message with its kind, the Event Status Monitor as a list of lines, and
// message boxes answered by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/vtokens.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/textimport_texts.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "tests/secdb/pricefile_util.h"

namespace importtest {

struct Message {
  std::string text;
  int16_t kind;
};

inline std::vector<Message>& sunk() {
  static std::vector<Message> messages;
  return messages;
}

inline int16_t sink(const char* text, int16_t kind) {
  sunk().push_back({text ? text : "", kind});
  return 0;
}

// The text of a message as the importer makes it.
template <class... A>
std::string msg(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

// YYYYMMDD of a value.
inline std::string ymd(DateValue v) {
  Date d(v);
  int m, dd, y;
  d.getDate(m, dd, y);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
  return buf;
}

class FakeSchedule : public app::ScheduleStatus {
 public:
  int runningEventKind() const override { return kind; }
  void noteEventError(int level) override { notes.push_back(level); }
  int kind = 5;
  std::vector<int> notes;
};

class ImportTest : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    sunk().clear();
    appSecurityLoader = &loader;
    app::StatusMonitors::setMain(&monitors);
    answers = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      questions.push_back(r.text);
      if (r.kind != platform::ModalKind::MessageBox) return INT_PTR{IDCANCEL};
      return (r.style & 0xF) == MB_YESNO ? boxAnswer : INT_PTR{IDOK};
    });
  }
  void TearDown() override {
    answers.reset();
    app::StatusMonitors::setMain(nullptr);
    appSecurityLoader = nullptr;
    SecDbTest::TearDown();
  }

  std::string writeText(const std::string& name, const std::string& content) {
    const std::string path = tmp.file(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Native securities of the data folder, each in its letter subfolder,
  // with n January 2024 records; the list read from the folder.
  void makeList(const std::vector<std::string>& symbols, int n = 3) {
    for (const auto& s : symbols) {
      std::string lower = s;
      for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      const std::string file = lower.substr(0, 1) + "/" + lower + ".SEC";
      files.push_back(data(file));
      ASSERT_EQ(saveDaily(file, n, s.c_str(), nullptr, ("Name " + s).c_str()), 0);
    }
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), int32_t(symbols.size()));
  }
  int32_t pos(const char* symbol) const { return list->indexOfSymbol(symbol, 0); }

  // The stored security of a symbol, read from its file now.
  std::unique_ptr<Security> stored(const char* symbol) {
    return std::unique_ptr<Security>(loader.newSecurityOfItem(list.get(), pos(symbol)));
  }

  std::vector<std::string> texts(int16_t kind = -1) const {
    std::vector<std::string> out;
    for (const auto& m : sunk())
      if (kind < 0 || m.kind == kind) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> monitorLines() const {
    auto* l = dynamic_cast<app::StatusLineList*>(monitors.eventMonitor());
    return l ? l->lines() : std::vector<std::string>{};
  }

  SecurityLoader loader;
  app::StatusMonitors monitors;
  std::unique_ptr<SecurityList> list;
  std::vector<std::string> files;
  std::vector<std::string> questions;
  INT_PTR boxAnswer = IDYES;
  std::unique_ptr<platform::ScopedModalResponder> answers;
};

}  // namespace importtest
