// Binding of the client library, the connection and the server's events.
#include <filesystem>
#include <stdexcept>

#include "platform/base/dirs.h"
#include "platform/win32/profile.h"
#include "zevrt_fixture.h"

namespace {

using zevrt_test::Recorder;
using zevrt_test::setRegistryString;
using zevrt_test::ZevRTTest;

class Binding : public ZevRTTest {};

TEST_F(Binding, AcceptsOnlyCompleteLibraries) {
  struct Case {
    const char* name;
    // What OpenServer returns: 0 when bound, 7339 for the library that lacks a required entry
    // point, 7348 for the one that is not found.
    int result;
    // In these cases -1 means a library is bound but not connected, and -3 that none is bound.
    int32_t status;
    bool loaded;
    bool preferences;
  } cases[] = {
      {"FakeClient.DLL", 0, -1, true, true},
      {"FakeClientNoPrefs.DLL", 0, -1, true, false},  // the one optional entry point
      {"FakeClientNoTicks.DLL", 7339, -3, false, false},
      {"NoSuchClient.DLL", 7348, -3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has to start unloaded, since OpenServer reloads nothing once a library is bound.
    resetServer();
    setRegistryString("RealTime DLL", c.name);
    EXPECT_EQ(RTServer::OpenServer(0), c.result);
    EXPECT_EQ(RTServer::m_lStatus, c.status);
    EXPECT_EQ(RTServer::IsLoaded() != 0, c.loaded);
    EXPECT_EQ(RTServer::m_lpclientDislayServerProps != nullptr, c.preferences);
    // A required entry point is set exactly when the load succeeded, so a refused library leaves
    // no pointer behind.
    EXPECT_EQ(RTServer::m_lpReqTick != nullptr, c.loaded);
    // A refused library does not stay loaded.
    EXPECT_EQ(GetModuleHandle(c.name) != nullptr, c.loaded);
    RTServer::DisplayServerProperties(nullptr);  // never calls into nothing
    // The fake's state can be asked here because a case with preferences is also a loaded one.
    if (c.preferences) {
      EXPECT_EQ(fake()->displayCalls, 1);
    }
  }
}

TEST_F(Binding, LoadRTServerTellsAFailureOnceUntilTheNextSuccess) {
  // Starts with a success, which arms the message again, so the count of boxes does not hang on
  // failures told earlier in the same process.
  setRegistryString("RealTime DLL", "FakeClient.DLL");
  ASSERT_EQ(LoadRTServer(1, 0), 1);
  resetServer();
  setRegistryString("RealTime DLL", "FakeClientNoTicks.DLL");
  EXPECT_EQ(LoadRTServer(1, 0), 0);
  EXPECT_EQ(LoadRTServer(1, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not access Real-Time data server. Please contact Technical Support.");
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(RTServer::m_lStatus, -3);

  EXPECT_EQ(LoadRTServer(0, 0), 0);  // without show-once every failure is told
  EXPECT_EQ(boxes.size(), 2u);

  resetServer();
  setRegistryString("RealTime DLL", "FakeClient.DLL");
  // This success arms the message once more. The boxes add up to three: one for the first two
  // failures, one without show-once, and one for the failure below.
  ASSERT_EQ(LoadRTServer(1, 0), 1);
  resetServer();
  setRegistryString("RealTime DLL", "FakeClientNoTicks.DLL");
  EXPECT_EQ(LoadRTServer(1, 0), 0);
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(Binding, ChoosesTheLibraryName) {
  struct Case {
    const char* sameDir;   // KASTELON.INI [INHOUSEDEVELOPMENT] SAMEDIRINTF, null: absent
    const char* registry;  // "RealTime DLL", null: absent
    // With "Yes" or "y" the default name wins over the registry; with "no" or no entry the
    // registry name is used, and the default again if there is none.
    const char* chosen;
  } cases[] = {
      {nullptr, nullptr, "Client.DLL"},
      {nullptr, "FakeClient.DLL", "FakeClient.DLL"},
      {"Yes", "FakeClient.DLL", "Client.DLL"},
      {"y", "Other.DLL", "Client.DLL"},
      {"no", "Other.DLL", "Other.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sameDir ? c.sameDir : "-") + " " + (c.registry ? c.registry : "-"));
    resetServer();
    // The registry file goes first, so that a null registry name really means absent and not the
    // value left by the case before. A null sameDir likewise removes the key from the profile.
    std::filesystem::remove(platform::dirs::registryFile());
    WritePrivateProfileString("INHOUSEDEVELOPMENT", "SAMEDIRINTF", c.sameDir, "KASTELON.INI");
    if (c.registry) setRegistryString("RealTime DLL", c.registry);
    // The result is ignored: whether the library loads does not matter here, only which name was
    // picked.
    RTServer::OpenServer(0);
    EXPECT_STREQ(RTServer::m_DLLName, c.chosen);
  }
}

TEST_F(Binding, OfflineWithoutANameLoadsNothing) {
  setRegistryString("RealTime DLL", "FakeClient.DLL");
  // The registry names a usable library, yet the offline start does not take the name over. The
  // normal start at the end then works without a reset in between.
  EXPECT_EQ(RTServer::OpenServer(1), 7338);
  EXPECT_EQ(RTServer::m_lStatus, -3);
  EXPECT_FALSE(RTServer::IsLoaded());
  EXPECT_STREQ(RTServer::m_DLLName, "");
  EXPECT_EQ(RTServer::OpenServer(0), 0);  // a later normal start binds
}

TEST_F(Binding, LoadsOnlyFromTheProgramDirectory) {
  // A copy of a complete client elsewhere, named by an absolute path.
  std::string elsewhere = tmp.file("libElsewhere.so");
  std::filesystem::copy_file(platform::dirs::programDirectory() + "/libFakeClient.so", elsewhere);
  // A setting of Elsewhere.DLL corresponds to the file libElsewhere.so, so the copy would be found
  // if the folder counted. The result 7348 is the one for a library that does not exist.
  setRegistryString("RealTime DLL", tmp.file("Elsewhere.DLL").c_str());
  EXPECT_EQ(RTServer::OpenServer(0), 7348);
  EXPECT_FALSE(RTServer::IsLoaded());

  // The folder of the setting is dropped: the program directory's file is used.
  resetServer();
  setRegistryString("RealTime DLL", tmp.file("FakeClient.DLL").c_str());
  EXPECT_EQ(RTServer::OpenServer(0), 0);
}

TEST_F(Binding, NamesAndRepeatedLoads) {
  // A name may have up to 255 characters; 256 characters and a null pointer are refused.
  EXPECT_EQ(RTServer::SetDLLName(nullptr), 0);
  EXPECT_EQ(RTServer::SetDLLName(std::string(256, 'a').c_str()), 0);
  EXPECT_EQ(RTServer::SetDLLName(std::string(255, 'a').c_str()), 1);
  EXPECT_EQ(RTServer::SetDLLName("FakeClient.DLL"), 1);
  ASSERT_EQ(RTServer::OpenServer(0), 0);
  fakeclient::State* first = fake();
  // The marker lives in the library's own state. An equal address could also come from an unload
  // and a reload, so the surviving marker is what proves that nothing was reloaded.
  first->calls.push_back("marker");
  EXPECT_EQ(RTServer::OpenServer(0), 0);  // loaded: nothing reloads
  EXPECT_EQ(fake(), first);
  EXPECT_EQ(fake()->count("marker"), 1);

  RTServer::CloseServer();
  EXPECT_FALSE(RTServer::IsLoaded());
  EXPECT_EQ(RTServer::m_lpOpenServer, nullptr);  // nothing points into the freed library
  EXPECT_EQ(RTServer::m_lStatus, -1);            // closing keeps the status
}

class Connection : public ZevRTTest {};

TEST_F(Connection, MapsTheOpenResult) {
  struct Case {
    // What the fake clientOpenServer is told to return.
    int result;
    int mode;
    // Results 0, 1, 2 and 3 are translated to -5, 0, 0 and -1, while 253 comes through unchanged.
    int32_t status;
    // 1 after result 1, 2 for a local server, 3 in the cases where no connection came about.
    uint8_t locality;
    std::vector<std::string> events;
    // Whether the rights carry a service name afterwards. Both cases in mode 0 do, even the one
    // that failed to connect; those in mode 1 do not.
    bool unlimited;
  } cases[] = {
      {0, 1, -5, 3, {}, false},
      {1, 1, 0, 1, {}, false},
      {2, 0, 0, 2, {"local"}, true},
      {3, 1, -1, 3, {}, false},
      {3, 0, -1, 3, {}, true},
      {253, 1, 253, 3, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    resetServer();
    // The rights are global and would otherwise carry the unlimited service of one case into the
    // next.
    g_appDataServiceRights.Reset();
    fakeclient::State& s = bind();
    // Set after bind(), which supplies the fake's state, and before Connect, which asks for the
    // result.
    s.openResult = c.result;
    Recorder r;
    RTServer::addEventListener(r);
    EXPECT_EQ(RTServer::Connect("user", "secret", 0x01020304, 0, c.mode), c.status);
    EXPECT_EQ(RTServer::m_lStatus, c.status);
    EXPECT_EQ(RTServer::m_locality, c.locality);
    EXPECT_EQ(RTServer::IsLocal() != 0, c.locality == 2);
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(g_appDataServiceRights.GetServiceName() != nullptr, c.unlimited);
    EXPECT_EQ(s.interfaceVersion, 0x10000u);
    EXPECT_EQ(s.clientCode, 0x01020304u);
    EXPECT_EQ(s.changeTimestamp, 0x7fffffffu);  // no change journal while the cache is off
    EXPECT_EQ(s.networkMode, c.mode);
    EXPECT_EQ(s.user, "user");
  }
}

TEST_F(Connection, ConnectWhileConnectedCallsNothing) {
  fakeclient::State& s = connect();
  EXPECT_EQ(RTServer::Connect("user", "secret", 1, 0, 1), 0);
  // The single call is the one connect() made.
  EXPECT_EQ(s.count("clientOpenServer"), 1);
}

TEST_F(Connection, AlternatePortNeedsItsEntitlement) {
  fakeclient::State& s = bind();
  // Result 3 leaves the server unconnected, so the second Connect reaches the library again
  // instead of stopping early. In mode 1 it also grants no rights, so the first attempt runs
  // without the entitlement.
  s.openResult = 3;
  RTServer::Connect("u", "p", 1, 1, 1);
  EXPECT_EQ(s.alternatePort, 0);
  g_appDataServiceRights.SetUnlimited();  // every right on
  RTServer::Connect("u", "p", 1, 1, 1);
  EXPECT_EQ(s.alternatePort, 1);
}

TEST_F(Connection, LostConnectionInNetworkModeIsToldOnce) {
  fakeclient::State& s = connect(1);
  Recorder r;
  RTServer::addEventListener(r);
  s.network(1, nullptr);
  s.network(1, nullptr);
  EXPECT_EQ(r.events, std::vector<std::string>{"disconnect"});
  EXPECT_EQ(RTServer::m_lStatus, -1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g_appDataServiceRights.GetServiceName(), nullptr);  // mode 1 keeps the server's rights
}

TEST_F(Connection, LostConnectionOutsideNetworkModeShowsWhyAndTellsTheListeners) {
  // Local mode and the mode of the dialog that offers both servers: a lost
  // connection is shown, and told to the listeners once whatever its cause;
  // a port failure is told even when nothing was up.
  struct Case {
    int mode;
    // Travels as the pointer value itself, not as the address of some data, so 0 arrives as a null
    // pointer.
    intptr_t code;
    std::vector<std::string> events;
    std::vector<std::string> again;  // a second loss while already down
    const char* textStart;
  } cases[] = {
      {0, 1, {"disconnect"}, {"disconnect"}, "Unable to open port for interprocess communications."},
      {0, 7, {"disconnect"}, {}, "Application interprocess communication unavailable."},
      {-1, 0, {"disconnect"}, {}, "Application interprocess communication unavailable."},
      {-1, 1, {"disconnect"}, {"disconnect"}, "Unable to open port for interprocess communications."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.code));
    resetServer();
    boxes.clear();
    fakeclient::State& s = connect(c.mode);
    Recorder r;
    RTServer::addEventListener(r);
    s.network(1, reinterpret_cast<void*>(c.code));
    EXPECT_EQ(r.events, c.events);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins and leaves the rest open.
    EXPECT_EQ(boxes[0].text.rfind(c.textStart, 0), 0u) << boxes[0].text;
    EXPECT_EQ(RTServer::m_lStatus, -1);
    EXPECT_FALSE(RTServer::IsConnected());
    EXPECT_STREQ(g_appDataServiceRights.GetServiceName(), "Unlimited service");
    r.events.clear();
    s.network(1, reinterpret_cast<void*>(c.code));
    EXPECT_EQ(r.events, c.again);
  }
}

TEST_F(Connection, ServerNewsReachesTheListeners) {
  struct Case {
    int kind;
    // Kind 5 reads the first word as a flag, and a null pointer counts as 0. Kind 6 hands its
    // second word to the connect event and, when that is 0, also sends an update with the first
    // word, here 510. Kind 7 sends an update with 2147483647, the largest signed 32-bit value.
    std::vector<int32_t> data;  // empty: a null pointer
    std::vector<std::string> events;
  } cases[] = {
      {5, {3}, {"eodstart"}},
      {5, {0}, {"eodend"}},
      {5, {}, {"eodend"}},
      {6, {510, 1}, {"connect:1"}},
      {6, {510, 0}, {"connect:0", "update:510"}},
      {7, {}, {"update:2147483647"}},
      {3, {}, {}},
      {99, {}, {}},
  };
  fakeclient::State& s = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Recorder r;
    RTServer::addEventListener(r);
    // The cases are const while the message takes a writable pointer, hence the copy.
    std::vector<int32_t> data = c.data;
    s.network(c.kind, data.empty() ? nullptr : data.data());
    EXPECT_EQ(r.events, c.events);
    if (c.kind == 5) {
      EXPECT_EQ(RTServer::IsProcessingEOD(), !c.data.empty() && c.data[0] != 0);
    }
  }
  // A server clock one hour ahead gives an offset of 3600; the tolerance of 2 allows for seconds
  // that pass between the two readings. The lost connection that follows puts the offset back to
  // 0.
  uint32_t serverTime = static_cast<uint32_t>(std::time(nullptr)) + 3600;
  s.network(4, &serverTime);
  EXPECT_NEAR(RTServer::GetServerTimeOffset(), 3600, 2);
  s.network(1, nullptr);
  EXPECT_EQ(RTServer::GetServerTimeOffset(), 0);
  EXPECT_EQ(RTServer::IsProcessingEOD(), 0);
}

// Removes itself, or another listener, from inside its own notification.
class Remover : public Recorder {
 public:
  // Null means that the listener removes itself.
  RTServer_Event* victim = nullptr;
  void OnServerDisconnect() override {
    Recorder::OnServerDisconnect();
    RTServer::removeEventListener(victim ? *victim : *this);
  }
};

// Throws a std::exception from the event with an argument and a plain int from the one without, so
// a walk that caught only std::exception would not pass.
class Thrower : public Recorder {
 public:
  using Recorder::Recorder;
  void OnServerConnect(int flow) override {
    Recorder::OnServerConnect(flow);
    throw std::runtime_error("listener failure");
  }
  void OnServerDisconnect() override {
    Recorder::OnServerDisconnect();
    throw 42;
  }
};

TEST_F(Connection, ListenerWalksSurviveRemovalsAndExceptions) {
  fakeclient::State& s = connect();
  Remover listeners[4];  // ascending addresses: the walk's order
  // Listener 1 is called before listener 2 and takes it out, so 2 must hear nothing, while the
  // walk still has to find its way on to 3.
  listeners[1].victim = &listeners[2];
  for (auto& l : listeners) RTServer::addEventListener(l);
  RTServer::addEventListener(listeners[0]);  // twice: still one entry
  s.network(1, nullptr);
  EXPECT_EQ(listeners[0].events.size(), 1u);  // removed itself
  EXPECT_EQ(listeners[1].events.size(), 1u);  // removed the next one
  EXPECT_TRUE(listeners[2].events.empty());
  EXPECT_EQ(listeners[3].events.size(), 1u);

  // A throwing listener does not stop the walk, with or without an argument.
  std::vector<std::string> log;
  Thrower first(&log, "a:");
  Recorder second(&log, "b:");
  RTServer::addEventListener(first);
  RTServer::addEventListener(second);
  // The connection was lost above. This logon message brings it up again, which the Disconnect
  // below needs, as it tells nobody when the connection is already down.
  int32_t logon[2] = {0, 1};
  s.network(6, logon);
  RTServer::Disconnect();
  EXPECT_EQ(std::count(log.begin(), log.end(), "b:connect:1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "b:disconnect"), 1);
  // That the first listener also hears the disconnect shows that its exception at the connect did
  // not cost it its place in the list.
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:disconnect"), 1);
}

TEST_F(Connection, EntitlementRecordsAreStoredAndBounded) {
  fakeclient::State& s = connect();
  Recorder r;
  RTServer::addEventListener(r);
  g_appDataServiceRights.AddSymbolToSymbolUniverse("IBM");
  g_appDataServiceRights.AddSymbolToIntraHistoryUniverse("IBM");

  // Service 7 takes its usage of 3 from the first list and its limit of 10 from the second; both
  // are read back through SERVICE_INTRADAY_DATA.
  networkMessage(s, 2, zevrt_test::entitlementRecord({{7, 3}}, {{7, 10}}, {{5, 1}}, "Gold plan"));
  EXPECT_EQ(r.events, std::vector<std::string>{"rights"});
  EXPECT_EQ(g_appDataServiceRights.GetEntitlementLimit(SERVICE_INTRADAY_DATA), 10u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_INTRADAY_DATA), 3u);
  EXPECT_STREQ(g_appDataServiceRights.GetServiceName(), "Gold plan");
  EXPECT_EQ(g_appDataServiceRights.GetSymbolUniverseSize(), 0);  // new rights while logged on: a fresh day
  EXPECT_EQ(g_appDataServiceRights.GetIntraHistoryUniverseSize(), 0);

  // Counts that run past the message are refused whole.
  std::vector<uint8_t> lying = zevrt_test::RecordBuilder{}.word(0).word(1000000).word(7).word(1).bytes;
  networkMessage(s, 2, lying);
  EXPECT_EQ(r.events.size(), 1u);
  EXPECT_EQ(g_appDataServiceRights.GetCurrentUsage(SERVICE_INTRADAY_DATA), 3u);
}

TEST_F(Connection, DisconnectLogsOffAndTellsEveryone) {
  fakeclient::State& s = connect();
  Recorder r;
  RTServer::addEventListener(r);
  RTServer::Disconnect();
  EXPECT_EQ(s.count("clientCloseServer"), 1);
  EXPECT_EQ(RTServer::m_lStatus, -1);
  // Disconnect ends the connection but keeps the library bound, whereas CloseServer unloads it.
  EXPECT_TRUE(RTServer::IsLoaded());
  EXPECT_EQ(r.events, std::vector<std::string>{"disconnect"});
  RTServer::Disconnect();  // not connected: nothing more
  EXPECT_EQ(r.events.size(), 1u);
}

}  // namespace
