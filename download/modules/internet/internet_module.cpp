// "zevinet.dsm": the internet data-service module. It carries its own
// traffic (download mode 2, connection type 2): after the request list it
// fetches each request over http or https with libcurl on a worker thread
// of its own, and hands what arrived to the host on the host's thread from
// ServiceReceive (event 4, the host's tick). URLs and answers:
// docs/internet-data-service.md.
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/modules/internet/internet_block.h"
#include "download/services/dsm.h"
#include "download/session/records.h"
#include "platform/base/url.h"

namespace {

constexpr const char* kServiceName = "ZEV Internet";
constexpr const char* kNetworkName = "Internet";
constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:11003";
// An answer that would grow past 8u << 20 = 8388608 bytes is refused as a whole: onBody stops the
// transfer and fetch names the limit in MB, 8388608 >> 20 = 8.
constexpr size_t kMaxBody = 8u << 20;   // one answer
constexpr size_t kMaxLine = 1024;       // one delivered line
constexpr int kMaxHeadlines = 20;       // per security
constexpr int16_t kSession = 1;
constexpr int16_t kStatusKind = 1;

// What the worker found, in the order the host gets it.
struct Item {
  enum Kind { Security, Fundamentals, Status, Headline, Story } kind;
  // text is what the host or a news file receives. key depends on the kind: the header line for
  // Fundamentals, the story key for Headline, the requested symbol for Story, and empty for
  // Security and Status.
  std::string text, key;
};

// The worker reads these copies and not the host's request records, which therefore need to last
// only for the ServiceReceive call that brings them.
struct Job {
  int16_t index;
  std::string symbol;
  int32_t firstDay, lastDay;
  char period;
  int32_t flags;
};

struct Headline {
  std::string key, text;
};

// Shared by two threads. The worker reads block, user, password and jobs without a lock, which
// works because they are filled before it starts. items is touched under mu; cancel and workDone
// are atomic. started, finished, lines and fundamentalsHeader are used on the host's thread alone.
struct Download {
  DownloadParameters params{};
  InternetBlock block{};
  std::string user, password;
  std::vector<Job> jobs;
  std::thread worker;
  std::atomic<bool> cancel{false}, workDone{false};
  std::mutex mu;
  std::deque<Item> items;
  bool started = false, finished = false;
  int securities = 0, lines = 0;
  std::string fundamentalsHeader;  // of the snapshot delivered so far
};

// One download at a time: BeginDownload refuses while this is set, and after an accepted
// connection it stays set until ServiceExit.
Download* g_download = nullptr;
std::vector<Headline> g_headlines;  // kept after the download for the host's report
bool g_entered = false;

// Asks the loader which shared object holds this very function, which gives the module's path and
// not the host program's. A module directly under the root gives an empty string, to which the
// callers add "/name" and still get a valid path.
std::string moduleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&moduleFolder), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Cuts text to size - 1 bytes and fills the rest with zeros, so the field ends in NUL: "abcdef"
// into 4 bytes gives "abc". size must be at least 1, since size - 1 would wrap round at 0.
void copyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A field filled to its last byte has no closing NUL; strnlen then stops at size and the whole
// field is returned.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

bool usableBase(const std::string& base) {
  return base.rfind("http://", 0) == 0 || base.rfind("https://", 0) == 0;
}

// Takes mu itself, and std::mutex is not recursive, so code that already holds the lock must
// append to items directly.
void push(Download* d, Item::Kind kind, std::string text, std::string key = {}) {
  std::lock_guard<std::mutex> lock(d->mu);
  d->items.push_back({kind, std::move(text), std::move(key)});
}

// One answer, capped; cancel aborts it.
struct Transfer {
  Download* download;
  std::string body;
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Tested before the piece is added, so body never exceeds the limit. Taking 0 bytes of a piece
  // makes libcurl end the transfer with a write error; tooLarge tells fetch the real cause.
  if (t->body.size() + size * n > kMaxBody) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, size * n);
  return size * n;
}

// A non-zero answer makes libcurl abort, which is how a cancel set on the host's thread reaches a
// transfer under way in the worker.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->download->cancel.load() ? 1 : 0;
}

// Errors after which no further request can succeed.
bool endsTheDownload(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_LOGIN_DENIED:
      return true;
    default:
      return false;
  }
}

// Fetches url; answers whether the body (complete or cut) may be read, and
// reports failures as status lines. *stop when the download cannot go on.
bool fetch(Download* d, CURL* c, const std::string& what, const std::string& url, std::string* body,
           bool* complete, bool* stop) {
  // t lives on this call's stack while the curl handle is reused, so both data pointers must be
  // set anew before each transfer.
  Transfer t{d, {}, false};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  *complete = code == CURLE_OK;
  // Comes before the error tests: a cancelled transfer also ends with an error code, and a stop
  // should not be reported as a failure.
  if (d->cancel) {
    *stop = true;
    return false;
  }
  if (t.tooLarge) {
    push(d, Item::Status, what + ": the answer is larger than " + std::to_string(kMaxBody >> 20) + " MB; not read");
    return false;
  }
  // These three errors can leave a usable beginning of the body, so they go on to the status test;
  // after other errors the body is dropped.
  if (code != CURLE_OK && code != CURLE_PARTIAL_FILE && code != CURLE_RECV_ERROR && code != CURLE_OPERATION_TIMEDOUT) {
    push(d, Item::Status, what + ": " + curl_easy_strerror(code));
    *stop = endsTheDownload(code);
    return false;
  }
  // Redirects have been followed by now. The body of another status, such as a 404 page, must not
  // be read as data.
  if (status != 200) {
    push(d, Item::Status, what + ": the server answered " + std::to_string(status));
    return false;
  }
  // A cut answer still returns true, with *complete false: the line-based callers keep the whole
  // lines received, while a story is stored only when complete.
  if (code != CURLE_OK) push(d, Item::Status, what + ": the answer was cut short (" + curl_easy_strerror(code) + ")");
  *body = std::move(t.body);
  return true;
}

// The complete lines of a body without CR; a cut last line and overlong
// lines are dropped with a status line.
std::vector<std::string> completeLines(Download* d, const std::string& what, const std::string& body) {
  // The body "a\r\n\nbc" gives just "a": the empty line is skipped silently, and "bc" has no LF
  // and is dropped with a status line, even if the transfer itself was complete.
  std::vector<std::string> out;
  size_t at = 0;
  int overlong = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string::npos) {
      push(d, Item::Status, what + ": the last line ended early and was dropped");
      break;
    }
    size_t stop = end > at && body[end - 1] == '\r' ? end - 1 : end;
    // Measured without CR and LF, so a line of 1024 bytes passes and one of 1025 is counted as
    // overlong.
    if (stop - at > kMaxLine) ++overlong;
    else if (stop > at) out.push_back(body.substr(at, stop - at));
    at = end + 1;
  }
  if (overlong) push(d, Item::Status, what + ": " + std::to_string(overlong) + " overlong lines dropped");
  return out;
}

// One curl handle serves the jobs in list order. A failed request leaves a status line and the
// loop goes on, unless stop is set.
void work(Download* d) {
  CURL* c = curl_easy_init();
  const std::string base = field(d->block.baseUrl, sizeof d->block.baseUrl);
  const std::string ca = field(d->block.caFile, sizeof d->block.caFile);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // The total time has no limit; a transfer is given up when it stays below 1 byte a second for 60
  // seconds. fetch then sees a timeout and can still use what arrived.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  // libcurl calls onProgress only with this switched off; otherwise a cancel would have to wait
  // for the transfer to end.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "zevinet/1");
  // Credentials travel only over TLS.
  if (!d->user.empty() && base.rfind("https://", 0) == 0) {
    curl_easy_setopt(c, CURLOPT_USERNAME, d->user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, d->password.c_str());
  }
  bool stop = false;
  for (const Job& j : d->jobs) {
    if (stop || d->cancel) break;
    std::string body;
    bool complete = false;
    // Bit 0x10 rules out the others. Without it the bits add up: 0x0D = 0x01 + 0x04 + 0x08 fetches
    // prices, fundamentals and news, while 0x04 alone fetches nothing.
    if (j.flags & 0x10) {
      if (fetch(d, c, "story " + j.symbol, base + "/story/" + platform::url::encode(j.symbol), &body, &complete, &stop) &&
          complete)
        push(d, Item::Story, body, j.symbol);
      continue;
    }
    if (j.flags & 0x01) {
      char query[96];
      // Two numbers of 11 characters each, the longest possible, make a query of 41 characters,
      // well within the buffer. A period of 0 is sent as 'D'.
      std::snprintf(query, sizeof query, "?from=%d&to=%d&period=%c", j.firstDay, j.lastDay, j.period ? j.period : 'D');
      if (fetch(d, c, j.symbol, base + "/eod/" + platform::url::encode(j.symbol) + query, &body, &complete, &stop)) {
        std::vector<std::string> lines = completeLines(d, j.symbol, body);
        // Puts the request's index in front of each record, so index 12 turns "x,y" into "12,x,y".
        const std::string prefix = std::to_string(j.index) + ",";
        // completeLines must run before this lock, because it may call push. Holding the lock over
        // the whole loop keeps the count directly behind its records.
        std::lock_guard<std::mutex> lock(d->mu);
        for (auto& l : lines) d->items.push_back({Item::Security, prefix + l, {}});
        d->items.push_back({Item::Status, j.symbol + ": " + std::to_string(lines.size()) + " price records", {}});
      }
    }
    // Fundamentals come with the prices of a list that can store them (the
    // native one): the answer's header line, then the symbol's record.
    if ((j.flags & 0x05) == 0x05 && !stop && !d->cancel) {
      body.clear();
      if (fetch(d, c, "fundamentals " + j.symbol, base + "/fund/" + platform::url::encode(j.symbol), &body, &complete,
                &stop)) {
        std::vector<std::string> lines = completeLines(d, "fundamentals " + j.symbol, body);
        if (lines.size() >= 2) {
          std::lock_guard<std::mutex> lock(d->mu);
          // Each record carries the answer's header as its key, so that deliver can compare the
          // field names from symbol to symbol.
          for (size_t k = 1; k < lines.size(); ++k) d->items.push_back({Item::Fundamentals, lines[k], lines[0]});
        }
      }
    }
    if ((j.flags & 0x08) && !stop && !d->cancel) {
      body.clear();
      if (fetch(d, c, "news " + j.symbol,
                base + "/news?symbol=" + platform::url::encode(j.symbol) + "&max=" + std::to_string(kMaxHeadlines), &body,
                &complete, &stop))
        for (const std::string& l : completeLines(d, "news " + j.symbol, body)) {
          // The line "K7\tx\tRates rise" gives the key "K7" and the text "Rates rise". The middle
          // column is not used, and a line with fewer than two tabs is skipped.
          size_t tab = l.find('\t'), tab2 = tab == std::string::npos ? tab : l.find('\t', tab + 1);
          if (tab2 != std::string::npos) push(d, Item::Headline, l.substr(tab2 + 1), l.substr(0, tab));
        }
    }
  }
  curl_easy_cleanup(c);
  // Set after the last push: deliver takes it as the promise that nothing more will be queued.
  d->workDone = true;
}

void appendFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::app);
  f << bytes;
}

std::string newsFolder(const Download* d) {
  std::string f = field(d->block.newsFolder, sizeof d->block.newsFolder);
  return f.empty() ? moduleFolder() : f;
}

// Hands what arrived to the host; answers whether the worker is done and
// everything was handed over.
bool deliver(Download* d) {
  std::deque<Item> items;
  {
    std::lock_guard<std::mutex> lock(d->mu);
    // The queue is taken over in one step and worked through without the lock, so host callbacks
    // and file writes do not hold up the worker.
    items.swap(d->items);
  }
  const DownloadParameters& p = d->params;
  for (Item& i : items) {
    switch (i.kind) {
      case Item::Security:
        ++d->lines;
        if (p.onSecurityLine) p.onSecurityLine(i.text.c_str());
        break;
      case Item::Fundamentals:
        // One snapshot of current values: its mark and header once, then a
        // record per security; a record under other keys cannot join it.
        if (d->fundamentalsHeader.empty()) {
          // The first header received decides for the whole download. If a later symbol answers
          // with other columns, its records are left out with a status line each.
          d->fundamentalsHeader = i.key;
          if (p.onFundamentalLine) {
            p.onFundamentalLine("_SNAPSHOT_");
            p.onFundamentalLine(i.key.c_str());
          }
        }
        if (i.key != d->fundamentalsHeader) {
          const std::string line = "fundamentals of other keys left out: " + i.text.substr(0, i.text.find('\t'));
          if (p.onStatus) p.onStatus(line.c_str(), kStatusKind);
        } else if (p.onFundamentalLine) {
          p.onFundamentalLine(i.text.c_str());
        }
        break;
      case Item::Status:
        if (p.onStatus) p.onStatus(i.text.c_str(), kStatusKind);
        break;
      case Item::Headline:
        // Kept in memory for the headline functions below and also appended to the header file.
        g_headlines.push_back({i.key, i.text});
        appendFile(newsFolder(d) + "/DDCNEWS.HDR", i.key + "\t" + i.text + "\r\n");
        break;
      case Item::Story:
        // A byte of value 1 marks the start of each story in the joined file, followed by its key
        // on the same line and then the text.
        appendFile(newsFolder(d) + "/NEWSTORY.TMP", "\x01" + i.key + "\r\n" + i.text + "\r\n");
        break;
    }
  }
  // workDone is read before the queue. If the worker added items after the swap above and then
  // ended, the queue is not empty, the answer is false and the next call delivers them.
  if (!d->workDone) return false;
  std::lock_guard<std::mutex> lock(d->mu);
  return d->items.empty();
}

// After this no other thread uses d. It may be called repeatedly or before a worker exists, since
// joinable is then false.
void endWork(Download* d) {
  d->cancel = true;
  if (d->worker.joinable()) d->worker.join();
}

// The end of the transfers: the host is told once.
void finish(Download* d) {
  // A stop may follow a normal end, and onFinished must not be called a second time.
  if (d->finished) return;
  d->finished = true;
  if (d->params.onFinished) d->params.onFinished();
}

}  // namespace

DSM_EXPORT int32_t ServiceEntry(int32_t major, int32_t, int32_t* moduleMajor, int32_t* moduleMinor) {
  *moduleMajor = 4;
  *moduleMinor = 0;
  if (major != 4) return 0;
  // Initialised once however often the host enters, to match the single cleanup in ServiceExit.
  if (!g_entered) curl_global_init(CURL_GLOBAL_DEFAULT);
  g_entered = true;
  return 1;
}

DSM_EXPORT void ServiceExit() {
  // The worker must end first: it uses both the Download and libcurl, and destroying a thread that
  // is still joinable would terminate the program.
  if (g_download) {
    endWork(g_download);
    delete g_download;
    g_download = nullptr;
  }
  if (g_entered) curl_global_cleanup();
  g_entered = false;
}

DSM_EXPORT int32_t ServiceName(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  copyField(buffer, static_cast<size_t>(size), kServiceName);
  return 1;
}

DSM_EXPORT int32_t EnumServiceNets(DsmNetCallback callback) { return callback ? callback(kNetworkName) : 0; }

DSM_EXPORT int32_t ServiceInfo(const char*, const char*, ServiceInfoRecord* out) {
  std::memset(out, 0, sizeof *out);
  out->dataBits = 8;
  out->runtimeSize = sizeof(InternetBlock);
  out->features = 0x01 | 0x08;
  // 2 | (2 << 3) = 2 + 16 = 18: the traffic mode lies in the low bits and the connection type
  // starts at bit 3.
  out->modeBits = 2 | (2 << 3);  // carries its own traffic; an internet connection
  out->serviceId = kInternetServiceId;
  return 1;
}

// Fills the block from "zevinet.ini" beside the module (BaseUrl=, CaFile=,
// NewsFolder=), else the defaults.
DSM_EXPORT int32_t ServiceRuntimeSetup(int32_t, void* block) {
  if (!block) return 0;
  auto* b = static_cast<InternetBlock*>(block);
  std::memset(b, 0, sizeof *b);
  std::memcpy(b->magic, kInternetBlockMagic, sizeof b->magic);
  copyField(b->baseUrl, sizeof b->baseUrl, kDefaultBaseUrl);
  std::ifstream ini(moduleFolder() + "/zevinet.ini");
  std::string line;
  while (std::getline(ini, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first '=' splits the line, so a value may contain more of them. Keys must match exactly,
    // without blanks, and the last of repeated keys counts. An empty BaseUrl is stored and later
    // refused by BeginDownload.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "BaseUrl") {
      while (!value.empty() && value.back() == '/') value.pop_back();
      copyField(b->baseUrl, sizeof b->baseUrl, value);
    } else if (key == "CaFile") {
      copyField(b->caFile, sizeof b->caFile, value);
    } else if (key == "NewsFolder") {
      copyField(b->newsFolder, sizeof b->newsFolder, value);
    }
  }
  return 1;
}

DSM_EXPORT int32_t BeginDownload(DownloadParameters* parameters) {
  if (!parameters || g_download) return 0;
  auto* b = static_cast<const InternetBlock*>(parameters->runtimeBlock);
  auto fail = [&](const std::string& text) {
    if (parameters->onStatus) parameters->onStatus(text.c_str(), kStatusKind);
    return 0;
  };
  // The size is tested before the magic is read, because a shorter block would be read past its
  // end.
  if (!b || parameters->runtimeSize < static_cast<int32_t>(sizeof(InternetBlock)) ||
      std::memcmp(b->magic, kInternetBlockMagic, sizeof b->magic) != 0)
    return fail("ZEV Internet: the service's settings are missing; set the service up again");
  if (!usableBase(field(b->baseUrl, sizeof b->baseUrl)))
    return fail("ZEV Internet: the address " + field(b->baseUrl, sizeof b->baseUrl) +
                " is no http:// or https:// address");
  // Set before onConnect, so a call the host makes from inside that callback finds the download.
  // If the host declines, it is removed and a later attempt can succeed.
  g_download = new Download;
  g_download->params = *parameters;
  g_download->block = *b;
  g_headlines.clear();
  if (!parameters->onConnect || !parameters->onConnect(0, kSession, 0)) {
    delete g_download;
    g_download = nullptr;
    return 0;
  }
  return 1;
}

// Ends the worker without delivering what is still queued. The headlines stay readable.
DSM_EXPORT int32_t EndDownload(int32_t) {
  if (g_download) endWork(g_download);
  return 1;
}

DSM_EXPORT int32_t ServiceReceive(int32_t, void* data, int32_t length, int64_t, int32_t event) {
  Download* d = g_download;
  if (!d) return 0;
  switch (event) {
    case 2: {  // the logon block: user and password, NUL-terminated
      if (data) {
        const char* block = static_cast<const char*>(data);
        d->user = field(block, 100);
        // A user of 4 characters ends at byte 4, so the password starts at byte 5 and may take 95
        // bytes. The logon must come before the request list, as the worker reads both texts
        // without a lock.
        size_t at = d->user.size() + 1;
        if (at < 100) d->password = field(block + at, 100 - at);
      }
      if (d->params.onRequestList) d->params.onRequestList();
      return 1;
    }
    case 3: {  // the request list: `length` addresses of requests
      // A second list is ignored, since the worker is already walking through jobs without a lock.
      if (d->started) return 1;
      auto** list = static_cast<DownloadRequest**>(data);
      for (int32_t i = 0; list && i < length; ++i) {
        const DownloadRequest* r = list[i];
        if (!r) continue;
        d->jobs.push_back({r->index, field(r->symbol, sizeof r->symbol), r->firstDay, r->lastDay, r->period,
                           r->collectFlags});
      }
      d->started = true;
      d->worker = std::thread(work, d);
      return 1;
    }
    case 4:  // the host's tick
      // Each tick hands over what has arrived; the one that finds everything delivered sends the
      // closing line and then onFinished.
      if (d->started && !d->finished && deliver(d)) {
        if (d->params.onStatus) {
          std::string done = "ZEV Internet: " + std::to_string(d->lines) + " price records received";
          d->params.onStatus(done.c_str(), kStatusKind);
        }
        finish(d);
      }
      return 1;
    case 5:  // stop: the transfers end at once; what arrived is handed over
      // With the worker ended first, the single deliver call below empties the queue for good.
      endWork(d);
      deliver(d);
      if (d->params.onStatus) d->params.onStatus("ZEV Internet: stopped", kStatusKind);
      finish(d);
      return 1;
    default:
      return 1;
  }
}

DSM_EXPORT int32_t ServiceAppData(int32_t, ConnectionSettings*, DownloadRequest*, int32_t) { return 1; }

DSM_EXPORT int32_t GetProperty(int32_t, int32_t property) {
  if (property == 9) return static_cast<int32_t>(0x80000000u);  // no service chosen by a set-up of its own
  return 0;
}

DSM_EXPORT int32_t GetInformation(InformationRequest* request, int32_t) {
  if (request) request->count = 0;  // no access numbers: not a dial-up service
  return 0;
}

DSM_EXPORT int32_t GetNumberNewsHeaders() { return static_cast<int32_t>(g_headlines.size()); }

// The length leaves out the closing NUL: a headline of 40 characters needs a buffer of 41 bytes in
// GetNewsHeadline, or its last character is cut.
DSM_EXPORT int32_t GetNewsHeadlineLen(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_headlines.size())) return 0;
  return static_cast<int32_t>(g_headlines[static_cast<size_t>(index)].text.size());
}

DSM_EXPORT int32_t GetNewsHeadline(int32_t index, char* buffer, int32_t size) {
  if (index < 0 || index >= static_cast<int32_t>(g_headlines.size()) || !buffer || size <= 0) return 0;
  copyField(buffer, static_cast<size_t>(size), g_headlines[static_cast<size_t>(index)].text);
  return 1;
}

// Uses the same index as GetNewsHeadline, valid until the next BeginDownload clears the list.
DSM_EXPORT int32_t GetHeadlineStoryKey(int32_t index, char* buffer, int32_t size) {
  if (index < 0 || index >= static_cast<int32_t>(g_headlines.size()) || !buffer || size <= 0) return 0;
  copyField(buffer, static_cast<size_t>(size), g_headlines[static_cast<size_t>(index)].key);
  return 1;
}
