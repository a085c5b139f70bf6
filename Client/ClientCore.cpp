// The client state, the connection to a data server and its events
// (the connection set-up half of the client entry points).
#include "Client/ClientCore.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Client/Logon.h"
#include "Net/NetMessages.h"
#include "Net/NetUDP.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/profile.h"

extern char** environ;

namespace client {

namespace {
constexpr const char* kSettingsFile = "ZevClient.ini";
constexpr const char* kSection = "ClientProperties";
}  // namespace

namespace {
ModuleState<ClientState> g_state;
}  // namespace

// The modules fetch the state through this call and share the one object, so a change made by a
// callback is seen by the code that raised it.
ClientState& state() { return g_state.get(); }

void releaseLibraryState() {
  releaseRetiredLogons();
  releaseBroadcastList();
  releaseRequestTable();
  releaseServerTables();
  g_state.release();
  NetRelease();
}

void raise(int kind, void* data) {
  if (state().callback) state().callback(kind, data);
}

int settingInt(const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileInt(kSection, key, defaultValue, kSettingsFile));
}

// The buffer has one byte more than max for the terminator, and the returned length trims it. With
// max 199 the buffer is 200 bytes and a longer setting is cut to 199 characters.
std::string settingText(const char* key, const char* defaultValue, size_t max) {
  std::string buf(max + 1, '\0');
  DWORD n = GetPrivateProfileString(kSection, key, defaultValue, buf.data(), static_cast<DWORD>(buf.size()),
                                    kSettingsFile);
  buf.resize(n);
  return buf;
}

void logLine(const std::string& text) {
  if (NetLoggingLevel() != 0) NetWriteLogLine(text + "\n");
}

bool sendMessage(const void* msg) {
  ClientState& s = state();
  return s.conn && NetStreamSend(s.conn, msg, 0) != 0;
}

// Leaves the callback, the logon object, the flags and the redirect address alone, because the
// close and logoff handling still needs them afterwards. A second call finds netStarted false and
// skips the shutdown.
void dropEverything() {
  ClientState& s = state();
  freeServerTables();
  forgetAllRequests();
  if (s.netStarted) NetShutdown();
  s.netStarted = false;
  s.conn = nullptr;
  s.open = false;
  s.newsSources.clear();
}

// The local data server's address by LocalAddrMethod.
static uint32_t localAddress() {
  // Read once and kept; 0 means not read yet, so a setting of 0 is looked up again on each call
  // and takes the default branch.
  static int method = 0;
  if (!method) method = settingInt("LocalAddrMethod", 1);
  using namespace winsock;
  // Gives the first address of a host name in network byte order, or 0 when the lookup fails,
  // which leads to the loopback fallback below.
  auto first = [](const char* name) -> uint32_t {
    hostent* h = gethostbyname(name);
    if (!h || !h->h_addr_list || !h->h_addr_list[0]) return 0;
    uint32_t a;
    std::memcpy(&a, h->h_addr_list[0], 4);
    return a;
  };
  uint32_t addr = 0;
  switch (method) {
    case 2: addr = NetParseAddress("127.0.0.1"); break;
    case 3: addr = NetOwnHostAddress(); break;
    case 4: {
      auto list = NetOwnHostAddressList();
      if (!list.empty()) addr = list.back();
      break;
    }
    default: addr = first("localhost"); break;
  }
  return addr ? addr : NetParseAddress("127.0.0.1");
}

// Anything left from an earlier connection goes first, so that each start-up is matched by one
// shutdown. From NetStartup on, a failure leaves through dropEverything, which undoes the
// start-up.
bool connectToServer(const char* address, bool local) {
  ClientState& s = state();
  if (s.conn || s.netStarted) dropEverything();
  if (NetStartup(1, 1) != 0) return false;
  s.netStarted = true;
  // A null address becomes INADDR_NONE, which skips the connection attempt and ends in the failure
  // path.
  uint32_t addr = local ? localAddress() : (address ? NetParseAddress(address) : winsock::INADDR_NONE);
  uint16_t port = static_cast<uint16_t>(local ? settingInt("LocalPort", kLocalPort) : settingInt("NetworkPort", kNetworkPort));
  NetConnection* c = nullptr;
  if (addr != winsock::INADDR_NONE && NetStreamEnsureWindow())
    c = NetStreamConnect(port, addr, 0, connectionCallback, false, 0);
  if (!c) {
    dropEverything();
    return false;
  }
  s.conn = c;
  // A new number for each connection lets holders of an older one, such as broadcast dialogs,
  // notice that theirs has gone.
  ++s.connSerial;
  s.remoteAddr = addr;
  s.local = local;
  NetSetLoggingLevel(settingInt("NetLibLoggingLevel", 0));
  NetSetLogFile(settingText("NetLibLogFile", "c:\\ClientNetLog.txt", 199));
  return true;
}

int connectionCallback(int event, uintptr_t, void* msg, uint32_t len) {
  ClientState& s = state();
  switch (event) {
    case kNetConnected: {
      if (!NetStreamIsLocalPeer(s.conn, s.remoteAddr)) NetStreamSetCompression(s.conn, true, 100);
      sendLogonMessage();
      if (s.logon) s.logon->onConnected();
      return 1;
    }
    case kNetMessage:
      return dispatchMessage(static_cast<uint8_t*>(msg), len);
    case kNetClosed: {
      // Losing an accepted logon sets kSilent, so that without a logon object the code below logs
      // on again by itself. A close before any logon was accepted leaves kSilent as it was, and
      // without it the run time is told with kind 1.
      if (s.flags & kLoggedOn) {
        s.flags &= static_cast<uint8_t>(~(kLoggedOn | kRelogonBlocked | kServerLogoffSeen));
        s.flags |= kSilent;
      }
      s.conn = nullptr;  // the stream frees the record after this event
      dropEverything();
      if (s.logon) {
        // Taken and cleared before use, so one redirect serves one close.
        uint32_t redirect = s.redirectAddr;
        s.redirectAddr = 0;
        if (redirect) s.logon->redirectTo(redirect);
        else s.logon->onConnectionClosed();
      } else if (s.flags & kSilent) {
        logonToServer(1);  // an automatic re-logon
      } else {
        raise(1, nullptr);
      }
      return 1;
    }
    default:
      return 1;
  }
}

// The programs of the local data server and the market data server.

bool startLocalServer(std::string* failure) {
  std::string program = platform::path::resolve(platform::path::join(platform::dirs::programDirectory(), "VERUZUVERO"));
  // The value counts milliseconds: the default 15000 waits 15 seconds. It is read once and kept
  // unless it is 0.
  static int waitMs = 0;
  if (!waitMs) waitMs = settingInt("LoadWaitSeconds", 15000);
  char text[120];
  // The server is started detached (its own session, adopted by init), so
  // that nothing of this library has to wait for its end. A pipe tells
  // whether the program could be run at all.
  int pipeFds[2];
  // Close-on-exec makes the pipe report the outcome: a successful execve closes the write end and
  // the parent reads end of file, while a failed one leaves it open for the error number.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::snprintf(text, sizeof text, "Could not establish interprocess communication(1,%d)...", errno);
    *failure = text;
    return false;
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // The middle process exits right after this second fork, so the parent's waitpid returns at
    // once and the server is left to init.
    if (::fork() == 0) {
      // No handles of ours go to the server, not even our standard ones.
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
      char* argv[] = {const_cast<char*>("VERUZUVERO"), nullptr};
      ::execve(program.c_str(), argv, environ);
      // Saved first, because write may change errno.
      int err = errno;
      [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &err, sizeof err);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int err = child < 0 ? errno : 0;
  if (child > 0) {
    int status;
    ::waitpid(child, &status, 0);
    // The parent has closed its own write end by now, otherwise this read would not see the end of
    // file. Only a whole int counts as an error; nothing read means that the program runs.
    if (::read(pipeFds[0], &err, sizeof err) != static_cast<ssize_t>(sizeof err)) err = 0;
  }
  ::close(pipeFds[0]);
  if (err) {
    std::snprintf(text, sizeof text, "Could not establish interprocess communication(1,%d)...", err);
    *failure = text;
    return false;
  }
  // A running program is not yet a ready one: the server counts as started when its window can be
  // found. The search repeats every 5 milliseconds until the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!localServerWindowExists()) {
    if (std::chrono::steady_clock::now() > deadline) {
      *failure = "Could not establish interprocess communication(timeout)...";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace client
