#pragma once
// The pending-request table: every request that waits for replies, by id.
#include <cstdint>

#include "Net/ClientUtils.h"

namespace client {

enum RequestKind : uint32_t {
  kEodRecords = 1,
  kHeadlines = 2,
  kStory = 3,
  kRankedList = 4,
  kQuotes = 5,
  kSecurityList = 6,
  kSessionInfo = 7,
  kTickBars = 8,
  kRankedList3 = 9,
};

constexpr uint32_t kindBit(RequestKind k) { return 1u << k; }
// The requests whose callback takes field records.
constexpr uint32_t kFieldRequests = kindBit(kQuotes) | kindBit(kSecurityList) | kindBit(kRankedList) | kindBit(kRankedList3);

struct PendingRequest {
  uint32_t id;  // the table key
  uint32_t kind;
  void* callback;
  uintptr_t user;
  int32_t streaming;
};

class RequestTable {
 public:
  // Ids grow by one from 1 and are never reused while the library is loaded.
  PendingRequest* create(uint32_t kind, void* callback, uintptr_t user, int32_t streaming);
  PendingRequest* find(uint32_t id) const { return table_.findAs<PendingRequest>(id); }
  void remove(uint32_t id) { table_.remove(id); }
  void clear() { table_.freeAll(); current_ = 0; }
  size_t count() const { return table_.count(); }
  // Makes a known id the current one (the reply being dispatched). kinds
  // (bits 1 << RequestKind) are the requests a message can answer: a reply
  // that names a request of another kind is dropped, since that request's
  // callback has another form.
  PendingRequest* begin(uint32_t id, uint32_t kinds);
  uint32_t current() const { return current_; }
  void setCurrent(uint32_t id) { current_ = id; }
  uint32_t nextId() const { return next_; }
  // Message 107: requests of the ids [first, first + count) end.
  void ended(uint32_t first, uint32_t count, int32_t status);

 private:
  HandleTable table_{sizeof(PendingRequest)};
  uint32_t current_ = 0;
  uint32_t next_ = 1;
};

RequestTable& requests();

}  // namespace client
