// wbspool: the stand-in pager spooler. It offers the DDE service "WBSPOOL"
// with the topics "Delimiter" and "SimplePage", takes the delimiter and then
// page records, and appends each page (time, subscriber, text, tab
// separated) to "pages.txt" in its own folder and every event to
// "wbspool.log" there. Nothing is sent to a pager: the spool file is where
// pages land.
//
// A second copy finds the service held and exits at once (programs start the
// spooler for every page). It runs until SIGTERM or SIGINT.
//
//   wbspool [--max-poke BYTES]   (default 4096: the largest poke it takes)
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pager/spool.h"
#include "platform/win32/dde.h"
#include "platform/win32/message.h"

namespace {

constexpr const char* kService = "WBSPOOL";
constexpr const char* kDelimiterTopic = "Delimiter";
constexpr const char* kPageTopic = "SimplePage";

DWORD g_inst = 0;
std::string g_folder, g_log, g_spool;
// Set by the last accepted poke on the Delimiter topic and shared by all conversations. It is
// empty until then, which makes cutRecord refuse every page.
std::string g_delimiter;

// Needs g_log, so main fills in the paths before its first call. A line that can't be written is
// replaced by a message on stderr, and the program carries on.
void log(const std::string& what) {
  std::string why;
  if (!pager::appendLine(g_log, pager::timeStamp() + "\t" + what, &why)) std::fprintf(stderr, "wbspool: %s\n", why.c_str());
}

std::string text(HSZ hsz) {
  char buf[256] = {};
  DdeQueryString(g_inst, hsz, buf, sizeof buf, CP_WINANSI);
  return buf;
}

bool isTopic(const std::string& topic, const char* name) { return ::strcasecmp(topic.c_str(), name) == 0; }

// Handles one poke and returns the DDE answer: DDE_FACK when it is accepted, DDE_FNOTPROCESSED for
// a malformed record, DDE_FBUSY when a good page couldn't be written. callback accepts
// conversations on two topics only, so whatever isn't the delimiter topic is taken as a page.
HDDEDATA poke(const std::string& topic, HDDEDATA data) {
  DWORD size = 0;
  const LPBYTE bytes = DdeAccessData(data, &size);
  // The bytes are copied because the pointer must not be used after DdeUnaccessData. A null
  // pointer gives an empty body, which is then refused for its missing zero.
  const std::string body(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  DdeUnaccessData(data);
  log("poke on " + topic + ": " + std::to_string(body.size()) + " bytes " + pager::hexPrefix(body));
  std::string why;
  if (isTopic(topic, kDelimiterTopic)) {
    auto d = pager::parseDelimiter(body, &why);
    if (!d) {
      log("refused on " + topic + ": " + why);
      return DDE_FNOTPROCESSED;
    }
    // Only a valid delimiter gets this far; a refused one leaves the previous one in force.
    g_delimiter = *d;
    log("delimiter \"" + pager::printable(g_delimiter) + "\"");
    return DDE_FACK;
  }
  auto page = pager::cutRecord(body, g_delimiter, &why);
  if (!page) {
    log("refused on " + topic + ": " + why);
    return DDE_FNOTPROCESSED;
  }
  if (!pager::appendLine(g_spool, pager::timeStamp() + "\t" + page->subscriber + "\t" + page->text, &why)) {
    log("page for " + pager::printable(page->subscriber) + " not spooled: " + why);
    return DDE_FBUSY;
  }
  log("page for " + pager::printable(page->subscriber) + ": " + pager::printable(page->text));
  return DDE_FACK;
}

HDDEDATA callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT: {
      const std::string topic = text(hsz1);
      const bool ok = isTopic(topic, kDelimiterTopic) || isTopic(topic, kPageTopic);
      if (!ok) log("refused a conversation on \"" + pager::printable(topic) + "\"");
      // XTYP_CONNECT is answered with a BOOL carried in the handle type, not with a real data
      // handle.
      return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(ok ? TRUE : FALSE));
    }
    case XTYP_POKE: return poke(text(hsz1), data);
    default: return nullptr;
  }
}

std::string ownFolder() {
  char buf[PATH_MAX];
  // readlink adds no zero, so the string is built from the returned length. On failure the current
  // folder is used.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  size_t maxPoke = 4096;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--max-poke" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(argv[++i], &end, 10);
      // *end catches trailing text such as "12x"; an empty argument gives 0 and is refused as
      // well.
      if (!end || *end || v == 0) {
        std::fprintf(stderr, "wbspool: --max-poke wants a number of bytes, not \"%s\"\n", argv[i]);
        return 2;
      }
      maxPoke = static_cast<size_t>(v);
    } else {
      std::fprintf(stderr, "usage: wbspool [--max-poke BYTES]\n");
      return 2;
    }
  }
  g_folder = ownFolder();
  g_log = g_folder + "/wbspool.log";
  g_spool = g_folder + "/pages.txt";
  const std::string pid = std::to_string(::getpid());

  // SIGTERM and SIGINT end the loop through a thread of their own.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked before the thread below starts, because new threads inherit the mask. Otherwise a
  // signal could take its default action and kill the process instead of waking sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const DWORD mainThread = GetCurrentThreadId();
  std::thread([stopSignals, mainThread] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // WM_QUIT makes GetMessage return 0, so the loop in main ends and the cleanup after it runs on
    // the main thread.
    PostThreadMessage(mainThread, WM_QUIT, 0, 0);
  }).detach();

  if (DdeInitialize(&g_inst, callback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
    log("cannot start DDE (pid " + pid + ")");
    return 1;
  }
  platform::ddeSetPokeLimit(g_inst, maxPoke, [maxPoke](const std::string& topic, size_t bytes) {
    log("refused on " + topic + ": " + std::to_string(bytes) + " bytes, over the limit of " + std::to_string(maxPoke));
  });
  HSZ service = DdeCreateStringHandle(g_inst, kService, CP_WINANSI);
  if (!DdeNameService(g_inst, service, nullptr, DNS_REGISTER)) {
    // Read before the cleanup calls, which could replace it. A service name already held is a
    // normal end with exit status 0; other errors exit with 1.
    const UINT err = DdeGetLastError(g_inst);
    if (err == DMLERR_DLL_USAGE) log("another copy serves " + std::string(kService) + "; this one (pid " + pid + ") exits");
    else log("cannot offer " + std::string(kService) + " (pid " + pid + "), DDE error " + std::to_string(err));
    DdeFreeStringHandle(g_inst, service);
    DdeUninitialize(g_inst);
    return err == DMLERR_DLL_USAGE ? 0 : 1;
  }
  log("serving " + std::string(kService) + " (pid " + pid + ")");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // The name is withdrawn and its handle freed while the DDE instance still exists, since both
  // calls need g_inst.
  DdeNameService(g_inst, service, nullptr, DNS_UNREGISTER);
  DdeFreeStringHandle(g_inst, service);
  DdeUninitialize(g_inst);
  log("stopped (pid " + pid + ")");
  return 0;
}
