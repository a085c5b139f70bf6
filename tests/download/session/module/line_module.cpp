// A data-service module whose traffic the host carries on its line
// (download mode 1), for the download session's tests
// (bin/testdsm/linefake.dsm). It writes what the host gave it into
// $FAKE_LINE_LOG: "logon <hex of the 100-byte block>", "requests N SYM ...",
// "bytes <hex>" for every event 4 with data. After the request list it
// sends "GET <symbols>\r\n" on the line; each complete line from the peer
// is a price line, "F <text>" a fundamentals line, "END" ends the session.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download/services/dsm.h"
#include "download/session/records.h"

namespace {
DownloadParameters g_params;
std::string g_pending;
int16_t g_session = 0;

void log(const std::string& line) {
  const char* path = std::getenv("FAKE_LINE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string hex(const void* data, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<const unsigned char*>(data)[i];
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}
}  // namespace

DSM_EXPORT int32_t ServiceEntry(int32_t major, int32_t, int32_t* moduleMajor, int32_t* moduleMinor) {
  *moduleMajor = 4;
  *moduleMinor = 0;
  return major == 4;
}
DSM_EXPORT void ServiceExit() { log("exit"); }
DSM_EXPORT int32_t ServiceInfo(const char*, const char*, ServiceInfoRecord* out) {
  std::memset(out, 0, sizeof *out);
  out->runtimeSize = 16;
  out->features = 1;
  out->modeBits = 1 | (1 << 3);
  return 1;
}
DSM_EXPORT int32_t ServiceRuntimeSetup(int32_t, void* block) {
  if (block) std::memcpy(block, "linefake", 8);
  return 1;
}
DSM_EXPORT int32_t BeginDownload(DownloadParameters* p) {
  g_params = *p;
  g_pending.clear();
  log("begin scale " + std::to_string(p->scaleFactor));
  return g_params.onConnect(0, 7, 0);
}
DSM_EXPORT int32_t EndDownload(int32_t session) {
  log("end " + std::to_string(session));
  return 1;
}
DSM_EXPORT int32_t ServiceReceive(int32_t session, void* data, int32_t length, int64_t, int32_t event) {
  g_session = static_cast<int16_t>(session);
  if (event == 2) {
    log("logon " + hex(data, 100));
    g_params.onRequestList();
  } else if (event == 3) {
    auto** list = static_cast<DownloadRequest**>(data);
    std::string line = "requests " + std::to_string(length), get = "GET";
    for (int i = 0; i < length; ++i) {
      line += " " + std::string(list[i]->symbol);
      get += " " + std::string(list[i]->symbol);
    }
    log(line);
    get += "\r\n";
    g_params.onSend(get.data(), static_cast<int16_t>(get.size()));
  } else if (event == 4 && data && length > 0) {
    log("bytes " + hex(data, static_cast<size_t>(length)));
    g_pending.append(static_cast<const char*>(data), static_cast<size_t>(length));
    size_t end;
    while ((end = g_pending.find('\n')) != std::string::npos) {
      std::string l = g_pending.substr(0, end);
      g_pending.erase(0, end + 1);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l == "END") {
        g_params.onFinished();
        return 1;
      }
      if (l.rfind("F ", 0) == 0) g_params.onFundamentalLine(l.c_str() + 2);
      else if (!l.empty()) g_params.onSecurityLine(l.c_str());
    }
  } else if (event == 5) {
    log("stop");
  }
  return 1;
}
DSM_EXPORT int32_t ServiceAppData(int32_t, ConnectionSettings* settings, DownloadRequest*, int32_t count) {
  log("appdata " + std::string(settings->phoneNumber) + " " + std::to_string(count));
  return 1;
}
DSM_EXPORT int32_t GetProperty(int32_t, int32_t) { return 0; }
DSM_EXPORT int32_t GetInformation(InformationRequest* request, int32_t) {
  request->count = 0;
  return 0;
}
