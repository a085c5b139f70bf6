/*
 * Loads the market data client library at run time, keeps its entry points in static function
 * pointers, and runs the single connection made through it. OpenServer must succeed before Connect
 * can do anything; Connect passes NetworkCB to the client, and that callback then moves the shared
 * status, the entitlement rights, the clock offset and the end-of-day flag as messages arrive.
 * Changes of state go out to the registered listeners through one multicaster. Disconnect ends the
 * logon but leaves the library bound, while CloseServer also unloads it, after which OpenServer
 * has to run again.
 */
#include "rt/rtserver.h"

#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/dataservicerights.h"
#include "rt/privateprofile.h"
#include "rt/rtstrings.h"

#if __has_include("Client/ClientAPI.h")
#include "Client/ClientAPI.h"
// One prototype per entry point: ours must be the client's own.
static_assert(std::is_same_v<RTOpenServerFn, decltype(&clientOpenServer)>);
static_assert(std::is_same_v<RTCloseServerFn, decltype(&clientCloseServer)>);
static_assert(std::is_same_v<RTGetPropertyLongFn, decltype(&clientGetPropertyLong)>);
static_assert(std::is_same_v<RTGetPropertyStringFn, decltype(&clientGetPropertyString)>);
static_assert(std::is_same_v<RTGetExchangeLongFn, decltype(&clientGetExchangeLong)>);
static_assert(std::is_same_v<RTGetExchangeStringFn, decltype(&clientGetExchangeString)>);
static_assert(std::is_same_v<RTReqSecuritiesFn, decltype(&clientReqSecurities)>);
static_assert(std::is_same_v<RTReqRankedListFn, decltype(&clientReqRankedList)>);
static_assert(std::is_same_v<RTReqSecurityListFn, decltype(&clientReqSecurityList)>);
static_assert(std::is_same_v<RTCloseEventFn, decltype(&clientCloseEvent)>);
static_assert(std::is_same_v<RTModifySecurityFn, decltype(&clientModifySecurity)>);
static_assert(std::is_same_v<RTChangeEventFn, decltype(&clientChangeEvent)>);
static_assert(std::is_same_v<RTDisplayPreferencesFn, decltype(&DisplayPreferencesDialog)>);
static_assert(std::is_same_v<RTReqEodRecordsFn, decltype(&clientReqEodRecords)>);
static_assert(std::is_same_v<RTReqTickBarsFn, decltype(&clientReqTickBars)>);
static_assert(std::is_same_v<RTReqNewsStoryFn, decltype(&clientReqNewsStory)>);
static_assert(std::is_same_v<RTReqNewsHeadlinesFn, decltype(&clientReqNewsHeadlines)>);
static_assert(std::is_same_v<RTGetNewsSourceFn, decltype(&clientGetNewsSource)>);
static_assert(std::is_same_v<RTReqSessionInfoFn, decltype(&clientReqSessionInfo)>);
#endif

// ----- RTServer_Event: empty defaults ------------------------------------------------

void RTServer_Event::OnServerConnect(int) {}
void RTServer_Event::OnServerDisconnect() {}
void RTServer_Event::OnServerReserved() {}
void RTServer_Event::OnServerTimer() {}
void RTServer_Event::OnRightsChanged() {}
void RTServer_Event::OnEODStart() {}
void RTServer_Event::OnEODEnd() {}
void RTServer_Event::OnUpdateAvailable(int) {}
void RTServer_Event::OnLocalConnect() {}

// ----- State ---------------------------------------------------------------------------

char RTServer::m_DLLName[256] = {};
HMODULE RTServer::m_hInstance = nullptr;
// The start value 0 is also the logged-on value, so this field alone does not prove a connection.
// IsConnected tests m_hInstance as well, which covers the time before the first load and after
// CloseServer.
int32_t RTServer::m_lStatus = 0;
uint8_t RTServer::m_locality = 3;

RTOpenServerFn RTServer::m_lpOpenServer = nullptr;
RTCloseServerFn RTServer::m_lpCloseServer = nullptr;
RTGetPropertyLongFn RTServer::m_lpGetProperty = nullptr;
RTGetPropertyStringFn RTServer::m_lpGetPropertyString = nullptr;
RTGetExchangeLongFn RTServer::m_lpGetExchangeFieldAccess = nullptr;
RTGetExchangeStringFn RTServer::m_lpGetExchangeStringFieldAccess = nullptr;
RTReqSecuritiesFn RTServer::m_lpReqSecurity = nullptr;
RTReqRankedListFn RTServer::m_lpReqRankedList = nullptr;
RTReqSecurityListFn RTServer::m_lpReqSecList = nullptr;
RTCloseEventFn RTServer::m_lpCloseEvent = nullptr;
RTModifySecurityFn RTServer::m_lpModifySecurity = nullptr;
RTChangeEventFn RTServer::m_lpChangeEvent = nullptr;
// This slot and the next are bound to the same two exports as the FieldAccess pair above, so both
// pairs hold equal pointers once the library is bound.
RTGetExchangeLongFn RTServer::m_lpGetExchangeLong = nullptr;
RTGetExchangeStringFn RTServer::m_lpGetExchangeString = nullptr;
RTDisplayPreferencesFn RTServer::m_lpclientDislayServerProps = nullptr;
RTReqEodRecordsFn RTServer::m_lpReqEOD = nullptr;
RTReqTickBarsFn RTServer::m_lpReqTick = nullptr;
RTReqNewsStoryFn RTServer::m_lpclientReqNewsStory = nullptr;
RTReqNewsHeadlinesFn RTServer::m_lpClientReqNewsHeadlines = nullptr;
RTGetNewsSourceFn RTServer::m_lpClientGetNewsSource = nullptr;
RTReqSessionInfoFn RTServer::m_lpclientReqSessionInfo = nullptr;

namespace {

constexpr uint32_t kInterfaceVersion = 0x10000;  // major 1
constexpr uint32_t kNoChangeTimestamp = 0x7fffffff;
// Same number as kNoChangeTimestamp but unrelated to it: this one is handed to OnUpdateAvailable
// in place of a version.
constexpr int kUpdateRequired = 0x7fffffff;

// Remembered from the latest Connect, because Disconnect and NetworkCB are given no mode. With 1
// the rights are left as they are when the connection ends; with any other value they are set to
// unlimited.
int s_networkMode = 1;
int s_eodFlag = 0;
int32_t s_serverTimeOffset = 0;
bool s_failureShown = false;

// The framed message that a record pointer of the client points into:
// the 8-byte header (length with the compression bit, type) precedes it.
constexpr uint32_t kFrameHeader = 8;
constexpr uint32_t kMaxFrame = 16u << 20;

// Reads the length word 8 bytes in front of the body, so the pointer must point into a framed
// message and not at a copy of the record. The top bit is the compression flag and is masked off:
// a word of 0x80000108 gives a frame of 264 bytes and a body of 256. A length below 8 or above 16
// MiB yields 0.
size_t bodyLengthBefore(const void* body) {
  uint32_t word = 0;
  // Copied bytewise, so the header need not be aligned for a 32-bit read.
  std::memcpy(&word, static_cast<const uint8_t*>(body) - kFrameHeader, 4);
  uint32_t length = word & 0x7FFFFFFFu;
  if (length < kFrameHeader || length > kMaxFrame) return 0;
  return length - kFrameHeader;
}

CString registryText(const char* valueName) {
  CString value;
  CRegistry("Software\\Brevant", HKEY_CURRENT_USER).GetString("RealTime", valueName, "", value);
  return value;
}

void showLostConnection(bool portFailure) {
  if (portFailure) {
    MessageBox(nullptr,
               "Unable to open port for interprocess communications.  Make sure TCP/IP is installed on your "
               "system.  If the problem persists you may need to install this program again.",
               zevrt::messageCaption(), MB_OK);
    return;
  }
  CString text =
      "Application interprocess communication unavailable.  Data no longer available.  Save your work and close "
      "application.  If this problem persists, try reinstalling or call Technical Support";
  CString phone = registryText("Support Telephone");
  // The phone number is optional: with one the sentence ends in "Technical Support at" and the
  // number, without one in "Technical Support.".
  if (!phone.IsEmpty()) text += " at " + phone;
  text += ".";
  MessageBox(nullptr, text, zevrt::messageCaption(), MB_OK | MB_ICONINFORMATION);
}

// The target type is deduced from the slot, so the cast follows the slot's declaration.
// GetProcAddress gives null for an absent name and the slot then holds null; OpenServer checks the
// slots afterwards in one place.
template <class F>
void bind(HMODULE module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
}

}  // namespace

// Created on first use, so a listener with static storage in another source file can register
// before this file's own statics are set up.
EventMulticaster<RTServer_Event>& RTServer::listeners() {
  // Never destroyed: listeners with static storage remove themselves late.
  static auto* set = new EventMulticaster<RTServer_Event>;
  return *set;
}

// ----- Binding ---------------------------------------------------------------------------

int RTServer::SetDLLName(const char* name) {
  // 255 characters plus the terminator fill m_DLLName exactly, which is what makes the unbounded
  // copy below fit. A rejected name leaves the earlier one in place.
  if (!name || std::strlen(name) > 255) return 0;
  std::strcpy(m_DLLName, name);
  return 1;
}

int RTServer::IsLoaded() { return m_hInstance != nullptr; }

void RTServer::ChooseDLLName() {
  // Room for four characters and the terminator; only the first is looked at, so "y", "Y" and
  // "yes" all select the default name without consulting the registry.
  char same[5] = {};
  GetPrivateProfileString("INHOUSEDEVELOPMENT", "SAMEDIRINTF", "n", same, sizeof same, "KASTELON.INI");
  if (same[0] == 'y' || same[0] == 'Y') {
    SetDLLName("Client.DLL");
    return;
  }
  CString name;
  CRegistry("Software\\Brevant", HKEY_CURRENT_USER).GetString("RealTime", "RealTime DLL", "Client.DLL", name);
  // An empty or overlong registry value falls back to the default, so m_DLLName is never empty
  // when this returns.
  if (name.IsEmpty() || !SetDLLName(name)) SetDLLName("Client.DLL");
}

// An entry point added to the class needs its line here, a bind in OpenServer and, if it is
// mandatory, a term in the completeness check there. A slot left out here would keep pointing into
// an unloaded library.
void RTServer::ClearEntryPoints() {
  m_lpOpenServer = nullptr;
  m_lpCloseServer = nullptr;
  m_lpGetProperty = nullptr;
  m_lpGetPropertyString = nullptr;
  m_lpGetExchangeFieldAccess = nullptr;
  m_lpGetExchangeStringFieldAccess = nullptr;
  m_lpReqSecurity = nullptr;
  m_lpReqRankedList = nullptr;
  m_lpReqSecList = nullptr;
  m_lpCloseEvent = nullptr;
  m_lpModifySecurity = nullptr;
  m_lpChangeEvent = nullptr;
  m_lpGetExchangeLong = nullptr;
  m_lpGetExchangeString = nullptr;
  m_lpclientDislayServerProps = nullptr;
  m_lpReqEOD = nullptr;
  m_lpReqTick = nullptr;
  m_lpclientReqNewsStory = nullptr;
  m_lpClientReqNewsHeadlines = nullptr;
  m_lpClientGetNewsSource = nullptr;
  m_lpclientReqSessionInfo = nullptr;
}

// Returns 0 or a string id that LoadRTServer turns into the message. A name found by ChooseDLLName
// stays in m_DLLName, so later loads reuse it and an offline start then gets past the missing-name
// test.
int RTServer::OpenServer(int offline) {
  if (m_hInstance) return 0;
  if (!m_DLLName[0]) {
    if (offline) {
      m_lStatus = -3;
      return zevrt::IDS_RT_OFFLINE;
    }
    ChooseDLLName();
  }

  // Only the program directory: a name that carries a folder loses it, so a
  // per-user setting cannot point the library search anywhere else.
  std::string file = platform::path::fileName(m_DLLName);
  std::string full = platform::path::join(platform::dirs::programDirectory(), file);
  // If no file name remains after the folder is stripped, nothing is loaded and the case is
  // reported like a failed load.
  HMODULE module = file.empty() ? nullptr : LoadLibrary(full.c_str());
  if (!module) {
    m_lStatus = -3;
    return zevrt::IDS_RT_NOT_LOADED;
  }

  bind(module, "clientOpenServer", m_lpOpenServer);
  bind(module, "clientCloseServer", m_lpCloseServer);
  bind(module, "clientGetPropertyLong", m_lpGetProperty);
  bind(module, "clientGetPropertyString", m_lpGetPropertyString);
  bind(module, "clientGetExchangeLong", m_lpGetExchangeFieldAccess);
  bind(module, "clientGetExchangeString", m_lpGetExchangeStringFieldAccess);
  bind(module, "clientReqSecurities", m_lpReqSecurity);
  bind(module, "clientReqRankedList", m_lpReqRankedList);
  bind(module, "clientReqSecurityList", m_lpReqSecList);
  bind(module, "clientCloseEvent", m_lpCloseEvent);
  bind(module, "clientModifySecurity", m_lpModifySecurity);
  bind(module, "clientChangeEvent", m_lpChangeEvent);
  bind(module, "clientGetExchangeLong", m_lpGetExchangeLong);
  bind(module, "clientGetExchangeString", m_lpGetExchangeString);
  bind(module, "DisplayPreferencesDialog", m_lpclientDislayServerProps);
  bind(module, "clientReqEodRecords", m_lpReqEOD);
  bind(module, "clientReqTickBars", m_lpReqTick);
  bind(module, "clientReqNewsStory", m_lpclientReqNewsStory);
  bind(module, "clientReqNewsHeadlines", m_lpClientReqNewsHeadlines);
  bind(module, "clientGetNewsSource", m_lpClientGetNewsSource);
  bind(module, "clientReqSessionInfo", m_lpclientReqSessionInfo);

  // The preferences dialog is the one slot not demanded here: a library without it still binds,
  // and DisplayServerProperties then does nothing.
  bool complete = m_lpOpenServer && m_lpCloseServer && m_lpGetProperty && m_lpGetPropertyString &&
                  m_lpGetExchangeFieldAccess && m_lpGetExchangeStringFieldAccess && m_lpReqSecurity &&
                  m_lpReqRankedList && m_lpReqSecList && m_lpCloseEvent && m_lpModifySecurity && m_lpChangeEvent &&
                  m_lpGetExchangeLong && m_lpGetExchangeString && m_lpReqEOD && m_lpReqTick &&
                  m_lpclientReqNewsStory && m_lpClientReqNewsHeadlines && m_lpClientGetNewsSource &&
                  m_lpclientReqSessionInfo;
  if (!complete) {
    ClearEntryPoints();
    FreeLibrary(module);
    m_lStatus = -3;
    return zevrt::IDS_RT_ENTRY_MISSING;
  }
  // Set only after the check has passed, so IsLoaded being true means that the mandatory entry
  // points were all found.
  m_hInstance = module;
  m_lStatus = -1;
  return 0;
}

// Fires no listener event; a caller that wants OnServerDisconnect sent must call Disconnect first.
// The client's close function has to run while the library is still mapped, hence before
// FreeLibrary.
void RTServer::CloseServer() {
  s_eodFlag = 0;
  if (!m_hInstance) return;
  if (m_lpCloseServer) m_lpCloseServer();
  HMODULE module = m_hInstance;
  m_hInstance = nullptr;
  // Nothing may call into the library once it is gone.
  ClearEntryPoints();
  FreeLibrary(module);
}

int LoadRTServer(int showOnce, int offline) {
  int failure = RTServer::OpenServer(offline);
  if (failure == 0) {
    s_failureShown = false;
    return 1;
  }
  // A failure with showOnce clear is always shown, yet it also sets the flag, so a following call
  // with showOnce set stays silent until a load succeeds.
  if (!(showOnce && s_failureShown)) {
    s_failureShown = true;
    MessageBox(nullptr, zevrt::loadString(static_cast<UINT>(failure)), zevrt::messageCaption(),
               MB_OK | MB_ICONINFORMATION);
  }
  return 0;
}

// ----- Connection --------------------------------------------------------------------------

bool RTServer::IsConnected() { return m_hInstance != nullptr && m_lStatus == 0; }
// Disconnect does not touch m_locality, so the answer describes the latest Connect even after it
// has ended.
int RTServer::IsLocal() { return m_locality == 2; }
int RTServer::IsProcessingEOD() { return s_eodFlag; }
int32_t RTServer::GetServerTimeOffset() { return s_serverTimeOffset; }

// Does nothing but return the current status when the library is not bound or a logon already
// stands. Otherwise the client's result is mapped to a status: 1 and 2 are connected at once (0),
// 0 is refused (-5), and 3 leaves -1 until NetworkCB reports kind 6. Any other result, say 12, is
// stored as it is and counts as not connected.
int32_t RTServer::Connect(const char* user, const char* password, uint32_t clientCode, int alternatePort,
                          int networkMode) {
  if (!IsLoaded() || IsConnected() || !m_lpOpenServer) return m_lStatus;
  // Stored before the open call, so a callback that arrives during that call already sees the new
  // mode.
  s_networkMode = networkMode;
  m_locality = 3;
  // The change journal's time stamp comes with the cache; without it the
  // server is told that no changes are wanted.
  uint32_t stamp = IsCacheEnabled() ? static_cast<uint32_t>(GetRTSecChangeTimestamp()) : kNoChangeTimestamp;
  // A nonzero argument is only a request: the service right decides the value that is passed on.
  // Zero stays zero without asking.
  if (alternatePort) alternatePort = g_appDataServiceRights.GetServiceBoolean(SERVICE_ALTERNATE_PORT);

  int32_t result = m_lpOpenServer(user, password, &RTServer::NetworkCB, kInterfaceVersion, clientCode, stamp,
                                  alternatePort, networkMode);
  switch (result) {
    case 0:
      m_lStatus = -5;
      break;
    case 1:
      m_lStatus = 0;
      m_locality = 1;
      break;
    case 2:
      m_lStatus = 0;
      m_locality = 2;
      g_appDataServiceRights.SetUnlimited();
      // Status and locality are set before this, so a listener that calls IsConnected or IsLocal
      // gets the new state.
      listeners().fire([](RTServer_Event* l) { l->OnLocalConnect(); });
      break;
    case 3:
      m_lStatus = -1;
      if (networkMode != 1) g_appDataServiceRights.SetUnlimited();
      break;
    default:
      m_lStatus = result;
      break;
  }
  return m_lStatus;
}

void RTServer::Disconnect() {
  if (s_networkMode != 1) g_appDataServiceRights.SetUnlimited();
  if (!IsConnected()) {
    // A logon under way (a lost line logging on again) ends too; nobody was
    // told of a connection, so nobody is told of its end.
    if (IsLoaded() && m_lpCloseServer) m_lpCloseServer();
    return;
  }
  if (m_lpCloseServer) m_lpCloseServer();
  s_eodFlag = 0;
  // Set before the listeners run, so one that calls Connect from its notification is not turned
  // away as already connected.
  m_lStatus = -1;
  listeners().fire([](RTServer_Event* l) { l->OnServerDisconnect(); });
}

// Zero stands for no request, and the id is cleared through the reference, so a second call with
// the same variable is harmless.
void RTServer::CloseEvent(uint32_t& requestId) {
  if (requestId && IsConnected() && m_lpCloseEvent) m_lpCloseEvent(requestId);
  requestId = 0;
}

// Needs the library but no logon. The default is applied by the client's function; with no library
// bound the result is 0.
int32_t RTServer::GetProperty(int32_t id, int32_t defaultValue) {
  return IsLoaded() && m_lpGetProperty ? m_lpGetProperty(id, defaultValue) : 0;
}

// With no library bound this returns 0 and leaves the buffer untouched, so the caller must not
// read it then.
int RTServer::GetPropertyString(int32_t id, char* buffer, int size, const char* defaultText) {
  return IsLoaded() && m_lpGetPropertyString ? m_lpGetPropertyString(id, buffer, size, defaultText) : 0;
}

int RTServer::GetNewsSource(int a, int b, char* buffer, int size) {
  return IsLoaded() && m_lpClientGetNewsSource ? m_lpClientGetNewsSource(a, b, buffer, size) : 0;
}

void RTServer::DisplayServerProperties(HWND parent) {
  if (IsLoaded() && m_lpclientDislayServerProps) m_lpclientDislayServerProps(parent);
}

void RTServer::addEventListener(RTServer_Event& listener) { listeners().addListener(&listener); }
void RTServer::removeEventListener(RTServer_Event& listener) { listeners().removeListener(&listener); }

// Connect asks IsCacheEnabled when it picks the change time stamp, so the cache must be configured
// before Connect for the setting to count in that logon.
void RTServer::InitCache(bool enable, const char* folder, int days, int reserved) {
  RTSecCache::SecCache::configure(enable, folder, days, reserved);
}

bool RTServer::IsCacheEnabled() { return RTSecCache::SecCache::isEnabled(); }

// The meaning of data depends on the kind: for 1 it is a number carried in the pointer itself, for
// the other kinds that use it a pointer to a record. Kind 3 and unknown kinds are ignored.
void RTServer::NetworkCB(int kind, void* data) {
  try {
    switch (kind) {
      case 1: {
        int code = static_cast<int>(reinterpret_cast<intptr_t>(data));
        s_eodFlag = 0;
        s_serverTimeOffset = 0;
        if (s_networkMode != 1) g_appDataServiceRights.SetUnlimited();
        if (s_networkMode == 1) {
          // A repeated loss report finds -1 already set and is dropped, so listeners hear of one
          // loss once.
          if (m_lStatus == -1) break;
          m_lStatus = -1;
          listeners().fire([](RTServer_Event* l) { l->OnServerDisconnect(); });
        } else {
          // A connection that was up and is lost now is told to the
          // listeners whatever the reason, or they would go on showing it
          // and never try again; a port failure is told in any case.
          const bool wasUp = m_lStatus == 0;
          m_lStatus = -1;
          // The message box pumps messages while it is open, so other code can run before it
          // returns; the status is already -1 by then. With code 2 and no connection up, the user
          // sees the message and the listeners are not told.
          showLostConnection(code == 1);
          if (code == 1 || wasUp) listeners().fire([](RTServer_Event* l) { l->OnServerDisconnect(); });
        }
        break;
      }
      case 2: {
        if (!data) break;
        // If the record is not accepted, the listeners hear nothing of it.
        if (!g_appDataServiceRights.SetFromServer(data, bodyLengthBefore(data))) break;
        if (m_lStatus == 0) {
          g_appDataServiceRights.EmptySymbolUniverse();
          g_appDataServiceRights.EmptyIntraHistoryUniverse();
        }
        listeners().fire([](RTServer_Event* l) { l->OnRightsChanged(); });
        break;
      }
      case 4: {
        if (!data) break;
        uint32_t serverTime = 0;
        std::memcpy(&serverTime, data, 4);
        // Computed in 64 bits because serverTime is unsigned: server 990 against local 1000 gives
        // -10 instead of wrapping. The result is a snapshot that holds until the next kind 4 or a
        // kind 1, which resets it to 0.
        s_serverTimeOffset = static_cast<int32_t>(static_cast<int64_t>(serverTime) - std::time(nullptr));
        break;
      }
      case 5: {
        int32_t counter = 0;
        // Missing data leaves the counter at 0 and so counts as the end of processing.
        if (data) std::memcpy(&counter, data, 4);
        if (counter) {
          s_eodFlag = 1;
          listeners().fire([](RTServer_Event* l) { l->OnEODStart(); });
        } else {
          s_eodFlag = 0;
          listeners().fire([](RTServer_Event* l) { l->OnEODEnd(); });
        }
        break;
      }
      case 6: {
        int32_t words[2] = {0, 0};
        if (data) std::memcpy(words, data, sizeof words);
        // This completes a logon that Connect left at -1, and it precedes the events so that
        // listeners find IsConnected true.
        m_lStatus = 0;
        int dialogFlow = words[1];
        listeners().fire([dialogFlow](RTServer_Event* l) { l->OnServerConnect(dialogFlow); });
        // The version in the first word is announced only after the connect event, and only
        // outside the dialog flow. Without data both words are 0: the connect event is still sent,
        // but no version.
        if (dialogFlow == 0 && data) {
          int latest = words[0];
          listeners().fire([latest](RTServer_Event* l) { l->OnUpdateAvailable(latest); });
        }
        break;
      }
      case 7:
        listeners().fire([](RTServer_Event* l) { l->OnUpdateAvailable(kUpdateRequired); });
        break;
      case 8: {
        // {time, count, count 56-byte records}
        if (!data) break;
        int32_t head[2] = {0, 0};
        std::memcpy(head, data, sizeof head);
        const auto* records = reinterpret_cast<const RTSecChange*>(static_cast<const uint8_t*>(data) + sizeof head);
        // A count of zero or less is passed on as 0 with a null pointer, so the time stamp gets
        // through even when no records follow.
        SetRTSecChangeInfo(head[0], head[1] > 0 ? head[1] : 0, head[1] > 0 ? records : nullptr);
        break;
      }
      default:
        break;
    }
  } catch (...) {
    // Nothing may unwind into the client library.
  }
}
