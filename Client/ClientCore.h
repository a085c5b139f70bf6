#pragma once
// The one client state behind the exported entry points, and what the
// client modules (connection, logon, dispatch, requests) share. Everything
// runs on the host's user-interface thread.
#include <cstdint>
#include <map>
#include <string>

#include "Client/ClientAPI.h"
#include "Net/ClientUtils.h"
#include "Net/NetStream.h"

namespace client {

class CLogonDlg;

enum StateFlags : uint8_t {
  kLoggedOn = 0x01,
  kSilent = 0x02,          // the logon runs without showing the dialog
  kRelogonBlocked = 0x04,  // set by the server's logoff
  kServerLogoffSeen = 0x08,
};

constexpr uint16_t kNetworkPort = 11001;
constexpr uint16_t kLocalPort = 11002;

struct ClientState {
  bool open = false;
  NetConnection* conn = nullptr;
  bool netStarted = false;  // holds a Windows Sockets start-up
  uint32_t connSerial = 0;  // grows with every connection made
  uint32_t remoteAddr = 0;
  bool local = false;
  ClientNetworkCallback callback = nullptr;
  std::string user, password;  // given to clientOpenServer, at most 49 characters
  uint32_t clientCode = 0;
  uint32_t timestamp = 0;
  int32_t mode = 0;
  uint8_t flags = 0;
  uint32_t redirectAddr = 0;
  bool redirected = false;
  int32_t eodCounter = 0;
  CLogonDlg* logon = nullptr;
  std::string setUserId, setPassword;  // from clientSetUserIDPassword
  std::string lastTypedPassword;       // of the last attempt in this process
  // The source texts that came with headlines on this connection, by
  // source byte (clientGetNewsSource).
  std::map<uint8_t, std::string> newsSources;
};

ClientState& state();
// Frees the state of every client module; the last step of unloading,
// after the modules have emptied theirs.
void releaseLibraryState();
void releaseServerTables();     // Dispatch.cpp
void releaseRequestTable();     // Requests.cpp
void releaseBroadcastList();    // Broadcast.cpp
void releaseRetiredLogons();    // Logon.cpp

// Tells the run time (kind, data) when it gave a callback.
void raise(int kind, void* data);
// Connects to a network server by its dotted address, or to the local data
// server; drops the previous state first. False when it could not start.
bool connectToServer(const char* address, bool local);
// Frees the tables, forgets the requests, shuts the network modules down.
void dropEverything();
// The connection callback of the stream (events 3, 4, 5).
int connectionCallback(int event, uintptr_t user, void* msg, uint32_t len);
// Part of clientOpenServer and the re-logons: runs a logon with or without
// the dialog; the clientOpenServer result.
int logonToServer(int autoLogon);
// Sends a built message on the current connection; false without one.
bool sendMessage(const void* msg);

// Inbound messages (Dispatch.cpp): the dispatcher's result.
int dispatchMessage(uint8_t* msg, uint32_t len);
void freeServerTables();
// Requests (Requests.cpp).
void forgetAllRequests();

// The client's settings file ZevClient.ini, section [ClientProperties].
int settingInt(const char* key, int defaultValue);
std::string settingText(const char* key, const char* defaultValue, size_t max);
// ZevServer.INI of the local data server.
constexpr const char* kServerIni = "ZevServer.INI";

// The data-server programs' windows, looked up across processes.
bool localServerWindowExists();   // title beginning "Local ZevServer"
bool marketServerWindowExists();  // class "ZEVSERVERMAINWNDCLASS"
// Starts "VERUZUVERO" and waits until it is idle; on failure the text for
// "CREATE ERR" (and the result false).
bool startLocalServer(std::string* failure);

// Writes a network-log line when logging is on.
void logLine(const std::string& text);

}  // namespace client
