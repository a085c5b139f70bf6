#pragma once
// Shared set-up of the ZevRT tests: an isolated registry and Windows
// directory, the fake client library bound by name, message boxes answered
// and recorded, and a listener that writes down what it hears.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_client.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "support/test_env.h"

namespace zevrt_test {

inline void setRegistryString(const char* value, const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Every notification as a word: "connect:1", "disconnect", "rights" ...
class Recorder : public RTServer_Event {
 public:
  explicit Recorder(std::vector<std::string>* log = nullptr, std::string name = "") : log_(log), name_(name) {}
  ~Recorder() { RTServer::removeEventListener(*this); }
  void OnServerConnect(int flow) override { note("connect:" + std::to_string(flow)); }
  void OnServerDisconnect() override { note("disconnect"); }
  void OnRightsChanged() override { note("rights"); }
  void OnEODStart() override { note("eodstart"); }
  void OnEODEnd() override { note("eodend"); }
  void OnUpdateAvailable(int v) override { note("update:" + std::to_string(v)); }
  void OnLocalConnect() override { note("local"); }
  void OnServerTimer() override { ++timerRuns; }

  std::vector<std::string> events;
  int timerRuns = 0;

 protected:
  void note(const std::string& e) {
    events.push_back(e);
    if (log_) log_->push_back(name_ + e);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class ZevRTTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // These tests follow the securities without the cache files, as the
    // ticker processes run (the cache has tests of its own).
    RTServer::InitCache(false, nullptr, 0, 0);
    resetServer();
    g_appDataServiceRights.Reset();
    responder_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) {
      boxes.push_back(r);
      return static_cast<INT_PTR>(IDOK);
    });
  }
  void TearDown() override {
    resetServer();
    g_appDataServiceRights.Reset();
    responder_.reset();
    IsolatedTest::TearDown();
  }

  static void resetServer() {
    RTServer::Disconnect();
    RTServer::CloseServer();
    RTServer::SetDLLName("");
    RTServer::m_lStatus = 0;
    RTServer::m_locality = 3;
  }

  // The fake of the loaded library (null when none is loaded).
  static fakeclient::State* fake() {
    if (!RTServer::m_hInstance) return nullptr;
    auto fn = procAddress<FakeClientStateFn>(RTServer::m_hInstance, "fakeClientState");
    return fn ? fn() : nullptr;
  }

  fakeclient::State& bind(const char* name = "FakeClient.DLL") {
    setRegistryString("RealTime DLL", name);
    EXPECT_EQ(RTServer::OpenServer(0), 0);
    fakeclient::State* s = fake();
    if (!s) throw std::runtime_error("the fake client did not bind");
    return *s;
  }

  // Bound and logged on (open result 1) in the given network mode.
  fakeclient::State& connect(int mode = 1) {
    fakeclient::State& s = bind();
    s.openResult = 1;
    EXPECT_EQ(RTServer::Connect("user", "secret", 0x1234, 0, mode), 0);
    return s;
  }

  // Calls the network callback with data that sits in a framed message,
  // as the client passes it (the 8-byte header precedes the body).
  static void networkMessage(fakeclient::State& s, int kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> frame(8 + body.size());
    uint32_t length = static_cast<uint32_t>(frame.size());
    std::memcpy(frame.data(), &length, 4);
    std::memcpy(frame.data() + 8, body.data(), body.size());
    s.network(kind, frame.data() + 8);
  }

  std::vector<platform::ModalRequest> boxes;

 private:
  std::unique_ptr<platform::ScopedModalResponder> responder_;
};

// Little-endian words of an entitlement record.
struct RecordBuilder {
  std::vector<uint8_t> bytes;
  RecordBuilder& word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  RecordBuilder& pairs(std::vector<std::pair<uint32_t, uint32_t>> list) {
    word(static_cast<uint32_t>(list.size()));
    for (auto [k, v] : list) word(k).word(v);
    return *this;
  }
  RecordBuilder& name(const std::string& n) {
    word(static_cast<uint32_t>(n.size()));
    bytes.insert(bytes.end(), n.begin(), n.end());
    return *this;
  }
};

inline std::vector<uint8_t> entitlementRecord(std::vector<std::pair<uint32_t, uint32_t>> remaining,
                                              std::vector<std::pair<uint32_t, uint32_t>> limits,
                                              std::vector<std::pair<uint32_t, uint32_t>> booleans,
                                              const std::string& name) {
  return RecordBuilder{}.word(0).pairs(remaining).pairs(limits).pairs(booleans).name(name).bytes;
}

}  // namespace zevrt_test
