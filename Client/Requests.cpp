// Requests: each gets an id, an entry in the pending-request table, and one
// message to the server; replies find it by id (Dispatch.cpp).
#include "Client/Requests.h"

#include <cstring>
#include <vector>

#include "Client/ClientAPI.h"
#include "Client/ClientCore.h"
#include "Net/NetMessages.h"

namespace client {

namespace {
ModuleState<RequestTable> g_requests;
}  // namespace

RequestTable& requests() { return g_requests.get(); }

void releaseRequestTable() { g_requests.release(); }

// Id 0 is kept free because the request functions return it for failure and current_ uses it for
// "none"; after the counter wraps, numbering goes on at 1. A failed insert does not use up the id.
PendingRequest* RequestTable::create(uint32_t kind, void* callback, uintptr_t user, int32_t streaming) {
  if (next_ == 0) next_ = 1;
  auto* p = table_.insertAs<PendingRequest>(next_);
  if (!p) return nullptr;
  ++next_;
  p->kind = kind;
  p->callback = callback;
  p->user = user;
  p->streaming = streaming;
  return p;
}

// kinds is a bit mask: a request of kind 3 passes when bit 3 (value 8) is set. The kind < 32 test
// comes first because a shift by 32 or more is undefined. On an unknown id or an unwanted kind
// current_ becomes 0, so it never keeps naming an earlier request.
PendingRequest* RequestTable::begin(uint32_t id, uint32_t kinds) {
  PendingRequest* p = find(id);
  if (p && !(p->kind < 32 && (kinds >> p->kind & 1))) p = nullptr;
  current_ = p ? id : 0;
  return p;
}

void RequestTable::ended(uint32_t first, uint32_t count, int32_t status) {
  // Bounded by the table, not by the count the server sent.
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < table_.count(); ++i) {
    uint32_t id = table_.atAs<PendingRequest>(i)->id;
    // One unsigned comparison checks both ends of the range. With first 10 and count 3, ids 10 to
    // 12 give 0 to 2 and pass, while 9 wraps to 4294967295 and fails.
    if (id - first < count) ids.push_back(id);
  }
  // Callbacks may close or open requests and so change the table, which is why the ids were
  // gathered beforehand. Each is looked up again, and one closed by an earlier callback is
  // skipped.
  for (uint32_t id : ids) {
    PendingRequest* p = find(id);
    if (!p) continue;
    // Copied because the entry is gone by the time its callback and user value are needed.
    PendingRequest r = *p;
    switch (r.kind) {
      case kEodRecords:
      case kHeadlines:
      case kStory:
      case kQuotes:
      case kSessionInfo:
      case kTickBars:
        break;
      default:
        continue;  // list requests end their own way
    }
    // Removed before the callback runs, so that a clientCloseEvent call from inside it finds no
    // entry and sends no cancel message for a request that has already ended.
    remove(id);
    if (current_ == id) current_ = 0;
    switch (r.kind) {
      case kEodRecords:
        reinterpret_cast<ClientEodCallback>(r.callback)(id, status, 0, nullptr, r.user);
        break;
      case kHeadlines:
        reinterpret_cast<ClientHeadlineCallback>(r.callback)(id, status, 0, nullptr, 0, nullptr, 0, 0, r.user);
        break;
      case kStory:
        reinterpret_cast<ClientStoryCallback>(r.callback)(id, status, 0, nullptr, r.user);
        break;
      case kQuotes:
      case kTickBars:
        reinterpret_cast<ClientFieldCallback>(r.callback)(id, status, 0, 0, nullptr, r.user);
        break;
      case kSessionInfo:
        reinterpret_cast<ClientSessionCallback>(r.callback)(id, status, nullptr, nullptr, r.user);
        break;
    }
  }
}

void forgetAllRequests() { requests().clear(); }

namespace {

// Sends a request message; on failure the entries made for it go again.
uint32_t sendOrUndo(const std::vector<uint8_t>& msg, uint32_t first, uint32_t count) {
  if (sendMessage(msg.data())) return first;
  for (uint32_t i = 0; i < count; ++i) requests().remove(first + i);
  return 0;
}

// Shared path of the single-id requests. The connection is checked before an entry is made. The id
// is known only after create, so callers write a 0 as their first field and the real id is stored
// over it at byte 8 of the finished message.
uint32_t simple(uint32_t kind, void* cb, uintptr_t user, int32_t streaming, netmsg::Writer& w) {
  if (!state().conn) return 0;
  PendingRequest* p = requests().create(kind, cb, user, streaming);
  if (!p) return 0;
  uint32_t id = p->id;
  std::vector<uint8_t> msg = w.finish();
  netmsg::storeU32(msg.data() + 8, id);
  return sendOrUndo(msg, id, 1);
}

// 0 means the kind has no cancel message here; clientCloseEvent then just drops the entry.
uint16_t cancelType(uint32_t kind) {
  switch (kind) {
    case kEodRecords: return netmsg::CancelEod;
    case kHeadlines: return netmsg::CancelHeadlines;
    case kRankedList: return netmsg::CancelRanked;
    case kQuotes: return netmsg::CancelQuotes;
    case kTickBars: return netmsg::CancelTicks;
    default: return 0;
  }
}

}  // namespace

}  // namespace client

using namespace client;

extern "C" {

// eodData must point to at least kEodDataSize readable bytes, as the block is copied whole.
// streaming goes both to the server and into the entry, where clientCloseEvent later reads it.
uint32_t clientReqEodRecords(const char* symbol, int32_t type, const void* eodData, ClientEodCallback callback,
                             uintptr_t user, int32_t streaming, uint32_t limit) {
  if (!symbol || !eodData || !callback) return 0;
  netmsg::Writer w(netmsg::ReqEod);
  w.u32(0).raw(eodData, netmsg::kEodDataSize).i32(type).i32(streaming).u32(limit).u32(0).text(symbol);
  return simple(kEodRecords, reinterpret_cast<void*>(callback), user, streaming, w);
}

uint32_t clientReqNewsHeadlines(const char* text, int32_t byKeyword, int32_t caseSensitive, int32_t wholeWords,
                                int32_t maxHeadlines, const uint8_t* sources, int32_t sourceCount,
                                int32_t startTime, int32_t endTime, ClientHeadlineCallback callback, uintptr_t user,
                                int32_t streaming, uint32_t limit) {
  if (!text || !maxHeadlines || !callback) return 0;
  // A null list or a count below 1 becomes 0, and then no source bytes follow the text.
  int32_t n = sources && sourceCount > 0 ? sourceCount : 0;
  netmsg::Writer w(netmsg::ReqHeadlines);
  w.u32(0).i32(byKeyword).i32(caseSensitive).i32(wholeWords).i32(maxHeadlines).i32(n).i32(startTime).i32(endTime);
  w.i32(streaming).u32(limit).text(text);
  if (n) w.raw(sources, static_cast<size_t>(n));
  return simple(kHeadlines, reinterpret_cast<void*>(callback), user, streaming, w);
}

uint32_t clientReqNewsStory(uint32_t articleId, uint8_t source, ClientStoryCallback callback, uintptr_t user,
                            uint32_t limit) {
  if (!callback) return 0;
  netmsg::Writer w(netmsg::ReqStory);
  w.u32(0).u32(articleId).u32(limit).u8(source).zeros(5);
  return simple(kStory, reinterpret_cast<void*>(callback), user, 0, w);
}

uint32_t clientReqRankedList(int32_t first, int32_t second, int32_t third, ClientFieldCallback callback,
                             uintptr_t user, uint32_t limit) {
  if (!callback) return 0;
  // A third value of -1 selects the shorter message: (1, 2, -1) sends 1, 2 and the limit, while
  // (1, 2, 5) also sends 5 and is filed under a kind of its own.
  bool plain = third == -1;
  netmsg::Writer w(plain ? netmsg::ReqRanked : netmsg::ReqRanked3);
  w.u32(0).i32(first).i32(second);
  if (!plain) w.i32(third);
  w.u32(limit);
  return simple(plain ? kRankedList : kRankedList3, reinterpret_cast<void*>(callback), user, 1, w);
}

uint32_t clientReqSecurities(const char* symbols, int32_t type, const char* fields, ClientFieldCallback callback,
                             uintptr_t user, int32_t streaming, int32_t count, uint32_t limit) {
  if (!symbols || count <= 0 || !fields || !callback || !state().conn) return 0;
  size_t block = 0;
  // symbols holds count zero-terminated strings back to back, and this adds up their bytes: "AB"
  // and "C" give 3 + 2 = 5. Fewer strings than count would make the loop read past the end.
  for (int32_t i = 0; i < count; ++i) block += std::strlen(symbols + block) + 1;
  RequestTable& rt = requests();
  uint32_t first = 0;
  for (int32_t i = 0; i < count; ++i) {
    PendingRequest* p = rt.create(kQuotes, reinterpret_cast<void*>(callback), user, streaming);
    if (!p) {
      // Takes back the entries made so far, so a request is registered for all its symbols or for
      // none. The message carries just the first id and the count, which ties symbol k to id first
      // + k.
      for (int32_t k = 0; k < i; ++k) rt.remove(first + static_cast<uint32_t>(k));
      return 0;
    }
    if (i == 0) first = p->id;
  }
  netmsg::Writer w(netmsg::ReqQuotes, 29 + std::strlen(fields) + block);
  w.u32(first).i32(count).i32(type).i32(streaming).u32(limit).text(fields).raw(symbols, block);
  return sendOrUndo(w.finish(), first, static_cast<uint32_t>(count));
}

uint32_t clientReqSecurityList(const char* name, int32_t type, const char* fields, const void* optionFilter,
                               ClientFieldCallback callback, uintptr_t user, int32_t flag, uint32_t limit) {
  if (!name || !fields || !callback) return 0;
  netmsg::Writer w(netmsg::ReqSecList);
  w.u32(0).i32(type).u32(optionFilter ? 1 : 0).i32(flag).u32(limit);
  // The filter block takes the same space whether given or not, so name and fields start at the
  // same offset; the 1 or 0 written earlier tells the two cases apart.
  if (optionFilter) w.raw(optionFilter, netmsg::kOptionFilterSize);
  else w.zeros(netmsg::kOptionFilterSize);
  w.text(name).text(fields);
  return simple(kSecurityList, reinterpret_cast<void*>(callback), user, 0, w);
}

uint32_t clientReqSessionInfo(const char* symbol, int32_t type, ClientSessionCallback callback, uintptr_t user) {
  if (!symbol || !callback) return 0;
  netmsg::Writer w(netmsg::ReqSession);
  w.u32(0).i32(type).text(symbol);
  return simple(kSessionInfo, reinterpret_cast<void*>(callback), user, 0, w);
}

uint32_t clientReqTickBars(const char* symbol, int32_t type, const void* tickData, ClientTickCallback callback,
                           uintptr_t user, uint32_t limit) {
  if (!symbol || !tickData || !callback) return 0;
  netmsg::Writer w(netmsg::ReqTicks);
  w.u32(0).i32(type).u32(limit).raw(tickData, netmsg::kTickDataSize).u32(0).text(symbol);
  // Stored as streaming, so closing the request sends CancelTicks.
  return simple(kTickBars, reinterpret_cast<void*>(callback), user, 1, w);
}

// Works on quote requests opened as streaming and gives 0 for others. The table entry stays as it
// is; the new field list goes only into the message.
int32_t clientModifySecurity(uint32_t requestId, const char* fields) {
  PendingRequest* p = requests().find(requestId);
  if (!fields || !p || p->kind != kQuotes || !p->streaming) return 0;
  auto msg = netmsg::Writer(netmsg::ModifyQuotes).u32(requestId).text(fields).finish();
  return sendMessage(msg.data()) ? 1 : 0;
}

// The kind does not change, and ended casts the stored pointer by kind, so the new callback must
// have the signature that belongs to the original request.
int32_t clientChangeEvent(uint32_t requestId, void* callback, uintptr_t user) {
  PendingRequest* p = requests().find(requestId);
  if (!callback || !p) return 0;
  p->callback = callback;
  p->user = user;
  return 1;
}

// Clears current_ first if it names this request, so it does not go on pointing at a closed one. A
// streaming quote request sends CancelQuotes; a news story, stored as not streaming, is dropped
// without a message. The entry goes even if the send fails, the callback is not called, and
// closing an unknown id does nothing more.
void clientCloseEvent(uint32_t requestId) {
  RequestTable& rt = requests();
  if (rt.current() == requestId) rt.setCurrent(0);
  PendingRequest* p = rt.find(requestId);
  if (!p) return;
  uint16_t cancel = cancelType(p->kind);
  if (p->streaming && cancel) {
    auto msg = netmsg::cancel(cancel, requestId);
    sendMessage(msg.data());
  }
  rt.remove(requestId);
}

}  // extern "C"
