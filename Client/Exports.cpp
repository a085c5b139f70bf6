// The entry points of opening and closing, and the small ones.
#include <algorithm>
#include <cstring>

#include "Client/ClientAPI.h"
#include "Client/Broadcast.h"
#include "Client/ClientCore.h"
#include "Client/Logon.h"
#include "Client/ServerListDlg.h"
#include "Net/NetMessages.h"
#include "platform/win32/profile.h"

using namespace client;

namespace {

// When the library is freed (or the process ends) nothing of it may stay
// behind: no timer procedure, window procedure or socket points into it,
// and no memory of its state (a reload starts afresh).
struct Unload {
  ~Unload() {
    endLogons();
    CloseAllBroadcasts();
    dropEverything();
    releaseLibraryState();
  }
} g_unload;

std::string cut49(const char* s) {
  std::string t = s ? s : "";
  return t.size() > 49 ? t.substr(0, 49) : t;
}
}  // namespace

extern "C" {

int32_t clientOpenServer(const char* user, const char* password, ClientNetworkCallback callback,
                         uint32_t interfaceVersion, uint32_t clientCode, uint32_t changeTimestamp, int32_t autoLogon,
                         int32_t mode) {
  ClientState& s = state();
  s.eodCounter = 0;
  if (s.open) return 0;
  if ((interfaceVersion >> 16) != 1) return 253;
  if (mode == 0 && !localServerWindowExists()) {
    if (!marketServerWindowExists()) return 250;
    std::string why;
    if (!startLocalServer(&why)) {
      WritePrivateProfileString("VERUZUVERO", "CREATE ERR", why.c_str(), kServerIni);
      return -1;
    }
  }
  s.user = cut49(user);
  s.password = cut49(password);
  s.callback = callback;
  s.clientCode = clientCode;
  s.timestamp = changeTimestamp;
  s.mode = mode;
  s.flags &= static_cast<uint8_t>(~(kLoggedOn | kSilent | kServerLogoffSeen));
  if (s.logon) {
    delete s.logon;
    s.logon = nullptr;
  }
  int result = logonToServer(autoLogon);
  if (result != 0 && result != 3) s.open = true;
  if (mode == 0 && result == 1) result = 2;
  return result;
}

void clientCloseServer() {
  ClientState& s = state();
  // Closing ends a logon under way too, or it would log on again after it.
  endSilentLogon();
  if (s.conn) {
    auto msg = netmsg::clientLogoff();
    NetStreamSend(s.conn, msg.data(), 0);
  }
  s.flags &= static_cast<uint8_t>(~kLoggedOn);
  dropEverything();
}

// The name of a source whose text came with headlines on this connection;
// an unknown id answers an empty text.
int32_t clientGetNewsSource(int32_t id, int32_t, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  const auto& sources = state().newsSources;
  const auto it = id >= 0 && id <= 255 ? sources.find(static_cast<uint8_t>(id)) : sources.end();
  if (it == sources.end()) return 0;
  const size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, it->second.data(), n);
  out[n] = 0;
  return static_cast<int32_t>(n);
}

void DisplayPreferencesDialog(HWND owner) {
  CServerListDlg dlg;
  dlg.doModal(owner);
}

void clientSetUserIDPassword(const char* userId, const char* password) {
  ClientState& s = state();
  if (!userId || !*userId) return;
  s.setUserId = userId;
  s.setPassword = password ? password : "";
}

int32_t clientOpenDialogs(void** out, int32_t max) {
  const auto& open = CBroadcastDlg::OpenDialogs();
  for (int32_t i = 0; out && i < max && i < static_cast<int32_t>(open.size()); ++i)
    out[i] = static_cast<DialogModel*>(open[static_cast<size_t>(i)]);
  return static_cast<int32_t>(open.size());
}

}  // extern "C"
