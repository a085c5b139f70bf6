#pragma once
// The binding of the data-server client library and the connection to the
// data server.
//
// ZevRT never links the client library: OpenServer loads it at run time,
// from the program directory only, by the name in the registry value
// "RealTime DLL" (default "Client.DLL"), and binds its entry points by name.
// The client calls back through NetworkCB (server-wide news) and through the
// callbacks passed with each request; server-wide events reach every
// RTServer_Event listener of every deliverable.
//
// Status values (m_lStatus): 0 logged on; -1 bound, not connected; -3 not
// bound; -5 logon refused; anything else is a result code of the client's
// open call. Everything runs on the user-interface thread.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/win32/types.h"
#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

// The listener interface. Every operation has an empty default body; a
// listener removes itself with RTServer::removeEventListener before it is
// destroyed.
class ZEVRT_API RTServer_Event {
 public:
  // 1 while the client runs its logon-dialog flow, else 0.
  virtual void OnServerConnect(int dialogFlow);
  virtual void OnServerDisconnect();
  virtual void OnServerReserved();
  // Every run of the 300 ms replay timer.
  virtual void OnServerTimer();
  virtual void OnRightsChanged();
  virtual void OnEODStart();
  virtual void OnEODEnd();
  // The latest program version, or 0x7fffffff when an update is required.
  virtual void OnUpdateAvailable(int latestVersion);
  virtual void OnLocalConnect();

 protected:
  RTServer_Event() = default;
  RTServer_Event(const RTServer_Event&) = default;
  RTServer_Event& operator=(const RTServer_Event&) = default;
  // Listeners are never deleted through this interface.
  ~RTServer_Event() = default;
};

// An ordered set of listeners without duplicates. A walk calls the listeners
// present when it starts, in address order, skipping any that were removed
// meanwhile, so a listener may remove itself or another one from inside a
// notification. Each call is guarded: an exception thrown by one listener
// is swallowed and the walk goes on.
template <class Listener>
class EventMulticaster {
 public:
  void addListener(Listener* l) {
    if (l) m_listeners.insert(l);
  }
  void removeListener(Listener* l) { m_listeners.erase(l); }
  bool hasListener(Listener* l) const { return m_listeners.count(l) != 0; }
  size_t listenerCount() const { return m_listeners.size(); }

  template <class Call>
  void fire(Call call) {
    std::vector<Listener*> snapshot(m_listeners.begin(), m_listeners.end());
    for (Listener* l : snapshot) {
      if (!m_listeners.count(l)) continue;
      try {
        call(l);
      } catch (...) {
        // One listener's failure must not starve the others.
      }
    }
  }

 protected:
  std::set<Listener*> m_listeners;
};

// Static interface to the data server. Instances hold nothing but their own
// (unused) listener set.
class ZEVRT_API RTServer : public EventMulticaster<RTServer_Event> {
 public:
  RTServer() = default;
  RTServer(const RTServer&) = default;
  RTServer& operator=(const RTServer&) = default;
  virtual ~RTServer() = default;

  // ----- Binding -----
  // 0 when bound (also when already loaded), else the string id of the
  // failure: 7338 offline start without a name, 7348 the library would not
  // load, 7339 an entry point is missing.
  static int OpenServer(int offline);
  // 0 for null or a name longer than 255 characters; takes effect at the
  // next load. An empty name makes the next load choose the name again.
  static int SetDLLName(const char* name);
  static int IsLoaded();
  // Logs off when connected, frees the library. Keeps status and listeners.
  static void CloseServer();

  // ----- Connection -----
  static int32_t Connect(const char* user, const char* password, uint32_t clientCode, int alternatePort,
                         int networkMode);
  // Logs off and tells the listeners; when not connected, ends a logon
  // that is under way and tells nobody.
  static void Disconnect();
  static bool IsConnected();
  static int IsLocal();
  static int IsProcessingEOD();
  // The server's clock minus the local clock, in seconds.
  static int32_t GetServerTimeOffset();
  // Closes the request when connected; the id becomes 0 in every case.
  static void CloseEvent(uint32_t& requestId);
  static int32_t GetProperty(int32_t id, int32_t defaultValue);
  static int GetPropertyString(int32_t id, char* buffer, int size, const char* defaultText);
  static int GetNewsSource(int a, int b, char* buffer, int size);
  static void DisplayServerProperties(HWND parent);

  static void addEventListener(RTServer_Event& listener);
  static void removeEventListener(RTServer_Event& listener);
  // Fires an operation on every listener (also used by the cache's timer).
  template <class Call>
  static void fireAll(Call call) {
    listeners().fire(call);
  }

  // The client's network callback (kinds 1, 2 and 4 to 8). The data of
  // kind 2 points at offset 8 of the received message, whose first word is
  // its length: the entitlement record is read within that length.
  static void NetworkCB(int kind, void* data);

  // ----- Security cache settings -----
  static void InitCache(bool enable, const char* folder, int days, int reserved);
  static bool IsCacheEnabled();

  // ----- Exported state -----
  static char m_DLLName[256];
  static HMODULE m_hInstance;
  static int32_t m_lStatus;
  // 1 data network, 2 local mode, 3 while connecting (and before).
  static uint8_t m_locality;

  static RTOpenServerFn m_lpOpenServer;
  static RTCloseServerFn m_lpCloseServer;
  static RTGetPropertyLongFn m_lpGetProperty;
  static RTGetPropertyStringFn m_lpGetPropertyString;
  static RTGetExchangeLongFn m_lpGetExchangeFieldAccess;
  static RTGetExchangeStringFn m_lpGetExchangeStringFieldAccess;
  static RTReqSecuritiesFn m_lpReqSecurity;
  static RTReqRankedListFn m_lpReqRankedList;
  static RTReqSecurityListFn m_lpReqSecList;
  static RTCloseEventFn m_lpCloseEvent;
  static RTModifySecurityFn m_lpModifySecurity;
  static RTChangeEventFn m_lpChangeEvent;
  static RTGetExchangeLongFn m_lpGetExchangeLong;
  static RTGetExchangeStringFn m_lpGetExchangeString;
  static RTDisplayPreferencesFn m_lpclientDislayServerProps;
  static RTReqEodRecordsFn m_lpReqEOD;
  static RTReqTickBarsFn m_lpReqTick;
  static RTReqNewsStoryFn m_lpclientReqNewsStory;
  static RTReqNewsHeadlinesFn m_lpClientReqNewsHeadlines;
  static RTGetNewsSourceFn m_lpClientGetNewsSource;
  static RTReqSessionInfoFn m_lpclientReqSessionInfo;

 private:
  static EventMulticaster<RTServer_Event>& listeners();
  static void ChooseDLLName();
  static void ClearEntryPoints();
};

// Binds the client library. Nonzero when bound. A failure is told in a
// message box, once until the next success when showOnce is set.
ZEVRT_API int LoadRTServer(int showOnce, int offline);
