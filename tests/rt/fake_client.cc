// A client library for the ZevRT tests: the entry points of the real one,
// recording their calls instead of talking to a data server. Built several
// times, each variant leaving out one entry point (FAKE_WITHOUT_*).
#include <cstring>

#include "fake_client.h"

#if __has_include("Client/ClientAPI.h")
#include "Client/ClientAPI.h"  // the definitions below must match its prototypes
#endif

// Gives the run time a scripted client library whose state a test can read and set. A request
// function logs its name, checks its arguments, packs them into a Request and hands that to
// addRequest, which assigns the id. Nothing here invokes a callback: a test fetches the state
// through fakeClientState, finds the request and calls the stored pointer itself. C linkage keeps
// the exported names unmangled, and default visibility keeps them exported even in a build that
// hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built on first use and shared by the whole library. It lasts as long as the loaded library, so
// calls and requests pile up until a test resets them or the library is unloaded.
fakeclient::State& state() {
  static fakeclient::State s;
  return s;
}

// Stores the request under its first id and reserves one id per symbol. With nextId at 100, a
// count of 3 takes 100 to 102 and the next request gets 103; a count of 0 or less still takes one.
// A refusal returns 0 and uses up no id.
uint32_t addRequest(fakeclient::Request r, int32_t count = 1) {
  fakeclient::State& s = state();
  if (s.refuseRequests) return 0;
  r.id = s.nextId;
  r.count = count;
  s.nextId += static_cast<uint32_t>(count > 0 ? count : 1);
  s.requests[r.id] = r;
  return r.id;
}

// Copies at most size - 1 characters and ends them with a zero: "abcdef" into 4 bytes gives "abc"
// and returns 3. Without a buffer or room nothing is written and the result is 0.
int copyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  int n = static_cast<int>(text.size()) < size - 1 ? static_cast<int>(text.size()) : size - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

}  // namespace

// The caller gets a pointer to the live state, not a copy. The library keeps ownership, so the
// pointer must not be used after unloading.
FAKE_EXPORT fakeclient::State* fakeClientState() { return &state(); }

// Null names become empty strings, because a std::string cannot be assigned from null. The network
// callback is only stored, so connection events happen when the test calls it.
FAKE_EXPORT int32_t clientOpenServer(const char* user, const char* password, RTNetworkCallback callback,
                                     uint32_t interfaceVersion, uint32_t clientCode, uint32_t changeTimestamp,
                                     int32_t alternatePort, int32_t networkMode) {
  fakeclient::State& s = state();
  s.calls.push_back("clientOpenServer");
  s.user = user ? user : "";
  s.password = password ? password : "";
  s.network = callback;
  s.interfaceVersion = interfaceVersion;
  s.clientCode = clientCode;
  s.changeTimestamp = changeTimestamp;
  s.alternatePort = alternatePort;
  s.networkMode = networkMode;
  return s.openResult;
}

// Only logs the call. The network callback and the open requests stay as they were.
FAKE_EXPORT void clientCloseServer() { state().calls.push_back("clientCloseServer"); }

// Property and exchange lookups are not added to the call log. A key the test has not set yields
// the default.
FAKE_EXPORT int32_t clientGetPropertyLong(int32_t key, int32_t defaultValue) {
  auto it = state().properties.find(key);
  return it == state().properties.end() ? defaultValue : it->second;
}

// The state holds no text properties, so the key is ignored and the default is the answer.
FAKE_EXPORT int32_t clientGetPropertyString(int32_t, char* out, int32_t size, const char* defaultText) {
  return defaultText ? copyText(defaultText, out, size) : 0;
}

// The default is signed but the result is not: -1 comes back as 4294967295.
FAKE_EXPORT uint32_t clientGetExchangeLong(int32_t row, int32_t key, int32_t defaultValue) {
  auto it = state().exchangeNumbers.find({row, key});
  return it == state().exchangeNumbers.end() ? static_cast<uint32_t>(defaultValue) : it->second;
}

// With neither a stored text nor a default it returns 0 and leaves the output buffer untouched.
FAKE_EXPORT int32_t clientGetExchangeString(int32_t row, int32_t key, char* out, int32_t size,
                                            const char* defaultText) {
  auto it = state().exchangeTexts.find({row, key});
  if (it != state().exchangeTexts.end()) return copyText(it->second, out, size);
  return defaultText ? copyText(defaultText, out, size) : 0;
}

// The symbols are count strings laid end to end, each with its own zero, and the caller must
// supply that many. The call is logged before the checks, so refused calls are counted too.
FAKE_EXPORT uint32_t clientReqSecurities(const char* symbols, int32_t type, const char* fields,
                                         RTFieldCallback callback, uintptr_t user, int32_t flag, int32_t count,
                                         uint32_t limit) {
  state().calls.push_back("clientReqSecurities");
  if (!symbols || count <= 0 || !fields || !callback) return 0;
  fakeclient::Request r;
  r.kind = "quotes";
  const char* p = symbols;
  for (int32_t i = 0; i < count; ++i) {
    size_t n = std::strlen(p);
    // n + 1 copies the ending zero as well, so "IBM" and "MSFT" become 4 + 5 = 9 bytes and can be
    // split again.
    r.symbols.append(p, n + 1);
    p += n + 1;
  }
  r.type = type;
  r.fields = fields;
  // Callbacks of different types share one void* field. A test must cast it back to the type that
  // belongs to the request's kind before calling it.
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.flag = flag;
  r.limit = limit;
  return addRequest(r, count);
}

// The three numbers are kept as text in symbols, so 1, 2 and 3 are stored as "1,2,3".
FAKE_EXPORT uint32_t clientReqRankedList(int32_t first, int32_t second, int32_t third, RTFieldCallback callback,
                                         uintptr_t user, uint32_t limit) {
  state().calls.push_back("clientReqRankedList");
  if (!callback) return 0;
  fakeclient::Request r;
  r.kind = "ranked";
  r.symbols = std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(third);
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.limit = limit;
  return addRequest(r);
}

// A whole list takes a single id, since the number of its members is not known here.
FAKE_EXPORT uint32_t clientReqSecurityList(const char* name, int32_t type, const char* fields,
                                           const void* optionFilter, RTFieldCallback callback, uintptr_t user,
                                           int32_t flag, uint32_t limit) {
  state().calls.push_back("clientReqSecurityList");
  if (!name || !fields || !callback) return 0;
  fakeclient::Request r;
  r.kind = "list";
  r.symbols = name;
  r.type = type;
  r.fields = fields;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.flag = flag;
  r.limit = limit;
  // The filter is optional. Its bytes are copied so that a test can inspect them after the
  // caller's structure is gone; an empty block means that none was passed.
  if (optionFilter) {
    const auto* b = static_cast<const uint8_t*>(optionFilter);
    r.block.assign(b, b + sizeof(RTSec_OptionFilter));
  }
  return addRequest(r);
}

// The id is not looked up and the stored request keeps its old fields. The change is only noted in
// modified, and 1 is returned even for an unknown id.
FAKE_EXPORT int32_t clientModifySecurity(uint32_t requestId, const char* fields) {
  state().calls.push_back("clientModifySecurity");
  if (!fields) return 0;
  state().modified.emplace_back(requestId, fields);
  return 1;
}

// Closed requests stay in the map with closed set, so they can still be examined. The id is listed
// in closedIds whether or not it matches a request.
FAKE_EXPORT void clientCloseEvent(uint32_t requestId) {
  fakeclient::State& s = state();
  s.calls.push_back("clientCloseEvent");
  s.closedIds.push_back(requestId);
  for (auto& [id, r] : s.requests) {
    // An id from the middle of a batch closes the whole batch: with first id 100 and count 3, the
    // id 101 lies in 100 to 102.
    if (requestId >= id && requestId < id + static_cast<uint32_t>(r.count > 0 ? r.count : 1)) r.closed = true;
  }
}

// Works with the first id of a request only, as it looks up the map key; a later id of a batch
// returns 0. Callback and user value are replaced together.
FAKE_EXPORT int32_t clientChangeEvent(uint32_t requestId, void* callback, uintptr_t user) {
  auto it = state().requests.find(requestId);
  if (it == state().requests.end() || !callback) return 0;
  it->second.callback = callback;
  it->second.user = user;
  return 1;
}

// The EODDATA bytes are copied, so the caller may reuse its structure after the call.
FAKE_EXPORT uint32_t clientReqEodRecords(const char* symbol, int32_t type, const void* eodData,
                                         RTEodCallback callback, uintptr_t user, int32_t flag, uint32_t limit) {
  state().calls.push_back("clientReqEodRecords");
  if (!symbol || !eodData || !callback) return 0;
  fakeclient::Request r;
  r.kind = "eod";
  r.symbols = symbol;
  r.type = type;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.flag = flag;
  r.limit = limit;
  const auto* b = static_cast<const uint8_t*>(eodData);
  r.block.assign(b, b + sizeof(EODDATA));
  return addRequest(r);
}

#ifndef FAKE_WITHOUT_TICKS
// Left out when FAKE_WITHOUT_TICKS is defined, so that a lookup of this name in that variant
// fails. Otherwise it works like the end-of-day request, with TICKDATA as the copied block.
FAKE_EXPORT uint32_t clientReqTickBars(const char* symbol, int32_t type, const void* tickData,
                                       RTTickCallback callback, uintptr_t user, uint32_t limit) {
  state().calls.push_back("clientReqTickBars");
  if (!symbol || !tickData || !callback) return 0;
  fakeclient::Request r;
  r.kind = "ticks";
  r.symbols = symbol;
  r.type = type;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.limit = limit;
  const auto* b = static_cast<const uint8_t*>(tickData);
  r.block.assign(b, b + sizeof(TICKDATA));
  return addRequest(r);
}
#endif

FAKE_EXPORT uint32_t clientReqNewsHeadlines(const char* text, int32_t byKeyword, int32_t caseSensitive,
                                            int32_t wholeWords, int32_t maxHeadlines, const uint8_t* sources,
                                            int32_t sourceCount, int32_t startTime, int32_t endTime,
                                            RTHeadlineCallback callback, uintptr_t user, int32_t current,
                                            uint32_t limit) {
  state().calls.push_back("clientReqNewsHeadlines");
  if (!text || !callback || maxHeadlines == 0) return 0;
  // Fails chosen searches by exact text while others succeed; refuseRequests, in contrast, fails
  // every request.
  for (const auto& refused : state().refusedTexts)
    if (refused == text) return 0;
  (void)byKeyword, (void)caseSensitive, (void)wholeWords, (void)startTime, (void)endTime;
  fakeclient::Request r;
  r.kind = "headlines";
  r.symbols = text;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  // The current argument travels in flag, and the source codes go into block. The search options
  // are not kept.
  r.flag = current;
  r.limit = limit;
  if (sources && sourceCount > 0) r.block.assign(sources, sources + sourceCount);
  return addRequest(r);
}

// The article id is stored as decimal text in symbols and the source in type.
FAKE_EXPORT uint32_t clientReqNewsStory(uint32_t articleId, uint8_t source, RTStoryCallback callback,
                                        uintptr_t user, uint32_t limit) {
  state().calls.push_back("clientReqNewsStory");
  if (!callback) return 0;
  fakeclient::Request r;
  r.kind = "story";
  r.symbols = std::to_string(articleId);
  r.type = source;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  r.limit = limit;
  return addRequest(r);
}

// No news source has a name here: the text is empty and the result 0.
FAKE_EXPORT int32_t clientGetNewsSource(int32_t, int32_t, char* out, int32_t size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}

// Unlike the other request functions, this one accepts a null callback, and limit stays 0 because
// it has no such argument.
FAKE_EXPORT uint32_t clientReqSessionInfo(const char* symbol, int32_t type, RTSessionCallback callback,
                                          uintptr_t user) {
  state().calls.push_back("clientReqSessionInfo");
  if (!symbol) return 0;
  fakeclient::Request r;
  r.kind = "session";
  r.symbols = symbol;
  r.type = type;
  r.callback = reinterpret_cast<void*>(callback);
  r.user = user;
  return addRequest(r);
}

#ifndef FAKE_WITHOUT_PREFERENCES
// Counted in displayCalls and not in the call log.
FAKE_EXPORT void DisplayPreferencesDialog(HWND) { ++state().displayCalls; }
#endif
