/*
 * Keeps many securities up to date through one server request and owns the items that hold their
 * values. A batch request gives its items consecutive ids, and a reply finds its item by that id.
 * A named list, option chain or ranked list has a single id, and the status of each reply tells
 * the row. The static helper turns the user value back into a list and passes the reply to
 * ReqSecCallback, which fills the item and calls the OnSec hooks. Clear drops only the items; the
 * list's own request is closed by CloseEvent.
 */
#include "rt/rtseclist.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rt/cache/seccache.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"

using RTSecCache::SecCache;
using zevrt::LiveKind;

namespace {
// A list reply may create the items it skipped over, but never thousands
// of them because of one bad status.
constexpr size_t kMaxCreatedPerReply = 1024;
// The announced count is only a hint, so it reserves at most 10,000 slots ahead; a longer list
// still grows as its rows arrive.
constexpr int kMaxReserveHint = 10000;
}  // namespace

RTSecList::RTSecList() { zevrt::registerLive(this, LiveKind::SecList); }

// The vector base starts empty instead of being copied, since copied pointers would be deleted by
// both lists.
RTSecList::RTSecList(const RTSecList& other) : std::vector<RTSec_Base*>() {
  zevrt::registerLive(this, LiveKind::SecList);
  CopyFrom(other);
}

RTSecList& RTSecList::operator=(const RTSecList& other) {
  if (this == &other) return *this;
  // Closing and clearing come before CopyFrom, because both read the old m_perItem, which CopyFrom
  // overwrites.
  CloseEvent();
  Clear();
  CopyFrom(other);
  return *this;
}

RTSecList::~RTSecList() {
  // Unregistered first, so that a reply arriving during the teardown no longer finds the list.
  zevrt::unregisterLive(this);
  try {
    CloseEvent();
    Clear();
  } catch (...) {
  }
}

void RTSecList::CopyFrom(const RTSecList& other) {
  m_perItem = other.m_perItem;
  m_fields = other.m_fields;
  m_type = other.m_type;
  m_limit = other.m_limit;
  m_position = other.m_position;
  m_sortKey = other.m_sortKey;
  m_requestId = 0;
  m_bits = 0;
  reserve(other.size());
  // A null slot is copied as null, so that an index means the same in both lists.
  for (RTSec_Base* item : other) push_back(item ? item->clone() : nullptr);
}

void RTSecList::OnSecListStart(int count) {
  // A negative count cast to size_t would ask for a huge block, so only positive ones get here.
  if (count > 0) reserve(size() + static_cast<size_t>(std::min(count, kMaxReserveHint)));
}
void RTSecList::OnSecListStop(void*) {}
RTSec_Base* RTSecList::OnSecCreateNew() { return new RTSecurity; }
void RTSecList::OnSecChanged(int) {}
void RTSecList::OnSecClosed(int) {}

int RTSecList::SecRequest(const char* symbols, RTSecurityType type, const char* fields, int flag) {
  if (fields) m_fields = fields;
  m_perItem = flag;
  m_type = type;
  int first = static_cast<int>(size());
  // Each step jumps over one text and its zero: for AB, zero, C, zero, zero, p moves by 3 to C and
  // then by 2 to the empty text that ends the loop.
  for (const char* p = symbols; p && *p; p += std::strlen(p) + 1) {
    RTSec_Base* item = OnSecCreateNew();
    if (!item) break;
    item->SetSymbol(p);
    push_back(item);
  }
  // Nothing was added. Without this test first would lie past last, and the call below would
  // request the last old item again.
  if (static_cast<int>(size()) == first) return 0;
  return SecRequest(first, static_cast<int>(size()) - 1);
}

void RTSecList::SecSymbolList(const char* symbols) {
  Clear();
  SecRequest(symbols, RTSEC_TYPE_NEW, nullptr, 1);
}

int RTSecList::SecRequest(int first, int last) {
  if (empty()) return 0;
  int count = static_cast<int>(size());
  if (first < 0) first = 0;
  if (last < 0 || last >= count) last = count - 1;
  // With 5 items, first 9 and last -1 become 4 and 4, so the last item is requested.
  if (first > last) first = last;
  // Batch replies are matched by item id; with this bit set, ReqSecCallback would read the status
  // as a row number.
  m_bits &= static_cast<uint8_t>(~kListRunning);
  m_position = first;

  std::string buffer;
  std::vector<RTSec_Base*> requested;
  for (int i = first; i <= last; ++i) {
    RTSec_Base* item = (*this)[static_cast<size_t>(i)];
    if (!item || (item->m_flags & RTSec_Base::kExcluded)) continue;
    // A new request replaces what the item had.
    if (m_perItem) {
      RTServer::CloseEvent(item->m_requestId);
    } else {
      // The id is only a place within a shared request, so it is forgotten and not closed.
      item->m_requestId = 0;
    }
    CString symbol = item->GetReqSymbol();
    buffer.append(symbol.GetString(), static_cast<size_t>(symbol.GetLength()));
    buffer.push_back('\0');
    requested.push_back(item);
    SecCache::attach(item->m_symbol, item, m_fields);
  }
  m_requestId = 0;
  if (RTServer::IsConnected() && RTServer::m_lpReqSecurity && !requested.empty()) {
    buffer.push_back('\0');
    m_requestId = RTServer::m_lpReqSecurity(buffer.data(), m_type, m_fields, &RTSecList::ReqSecCallbackHelper,
                                            zevrt::userValue(this), m_perItem, static_cast<int32_t>(requested.size()),
                                            m_limit);
  }
  // Ids follow the order of the symbols sent, not the list indexes, because excluded items were
  // left out: an answer of 500 for three items gives 500, 501 and 502. If no request was placed,
  // they all get 0.
  for (size_t k = 0; k < requested.size(); ++k) {
    requested[k]->m_requestId = m_requestId ? m_requestId + static_cast<uint32_t>(k) : 0;
  }
  return 1;
}

uint32_t RTSecList::SecList(const char* name, RTSecurityType type, ServiceLimit limit) {
  RTServer::CloseEvent(m_requestId);
  m_type = type;
  // kNewList makes the first reply set the row count; without kRepeating the list finishes at its
  // last row.
  m_bits = static_cast<uint8_t>((m_bits | kListRunning | kNewList) & ~kRepeating);
  m_position = static_cast<int>(size());
  if (RTServer::IsConnected() && RTServer::m_lpReqSecList && name) {
    m_requestId = RTServer::m_lpReqSecList(name, type, m_fields, nullptr, &RTSecList::ReqSecCallbackHelper,
                                           zevrt::userValue(this), 1, limit);
  }
  return m_requestId;
}

uint32_t RTSecList::SecOptionChain(const char* underlying, RTSecurityType type, const RTSec_OptionFilter& filter,
                                   ServiceLimit limit) {
  // An earlier list request would stream on with nobody to hear it.
  RTServer::CloseEvent(m_requestId);
  m_type = type;
  m_bits = static_cast<uint8_t>((m_bits | kListRunning | kNewList) & ~kRepeating);
  m_position = static_cast<int>(size());
  CString name = underlying ? underlying : "";
  name.MakeUpper();
  if (RTServer::IsConnected() && RTServer::m_lpReqSecList && !name.IsEmpty()) {
    m_requestId = RTServer::m_lpReqSecList(name, type, m_fields, &filter, &RTSecList::ReqSecCallbackHelper,
                                           zevrt::userValue(this), 1, limit);
  }
  return m_requestId;
}

uint32_t RTSecList::SecRankedList(int first, int second, int third, int limit) {
  RTServer::CloseEvent(m_requestId);
  // The rows share the list's request, so their ids must not be closed one by one.
  m_perItem = 0;
  m_position = static_cast<int>(size());
  m_bits |= kListRunning | kNewList | kRepeating;
  if (RTServer::IsConnected() && RTServer::m_lpReqRankedList) {
    m_requestId = RTServer::m_lpReqRankedList(first, second, third, &RTSecList::ReqSecCallbackHelper,
                                              zevrt::userValue(this), static_cast<uint32_t>(limit));
  }
  return m_requestId;
}

CString RTSecList::SecSymbolList() const {
  CString out;
  for (const RTSec_Base* item : *this) {
    if (!item) continue;
    out.Append(item->GetSymbol().GetString(), item->GetSymbol().GetLength());
    // Length 1 takes the empty literal's own terminating zero as a character.
    out.Append("", 1);
  }
  out.Append("", 1);
  return out;
}

int RTSecList::CloseEvent() {
  // A list request that still runs is closed as well as a repeating one.
  if (m_bits & (kRepeating | kListRunning)) {
    RTServer::CloseEvent(m_requestId);
  }
  m_requestId = 0;
  m_bits &= static_cast<uint8_t>(~kListRunning);
  for (RTSec_Base* item : *this) {
    if (!item) continue;
    if (m_perItem) {
      RTServer::CloseEvent(item->m_requestId);
    } else {
      item->m_requestId = 0;
    }
  }
  return 1;
}

void RTSecList::Clear() {
  std::vector<RTSec_Base*> items;
  // The list is empty before the first item is destroyed, so code run by a destructor cannot reach
  // a deleted item through it.
  items.swap(*this);
  for (RTSec_Base* item : items) {
    if (!item) continue;
    // The item's destructor closes its id, so one that belongs to a shared request is zeroed
    // first.
    if (m_perItem == 0) item->m_requestId = 0;
    delete item;
  }
  m_position = 0;
}

void RTSecList::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= size()) return;
  RTSec_Base* item = (*this)[static_cast<size_t>(index)];
  erase(begin() + index);
  delete item;
}

void RTSecList::Sort(int key) {
  m_sortKey = key;
  std::stable_sort(begin(), end(), [key](const RTSec_Base* a, const RTSec_Base* b) {
    // Null items go to the end and two nulls count as equal, as the sort needs a consistent order.
    if (!a || !b) return a != nullptr && b == nullptr;
    return a->compareTo(*b, key) < 0;
  });
}

// Searches in a circle from the last hit, so a run of replies for the same or the next item is
// found at once. With 4 items and position 2 the order is 2, 3, 0, 1. Id 0 means no request and
// matches nothing.
int RTSecList::FindByRequestId(uint32_t id) {
  int count = static_cast<int>(size());
  if (id == 0 || count == 0) return -1;
  int start = m_position >= 0 && m_position < count ? m_position : 0;
  for (int n = 0; n < count; ++n) {
    int i = (start + n) % count;
    RTSec_Base* item = (*this)[static_cast<size_t>(i)];
    if (item && item->m_requestId == id) {
      m_position = i;
      return i;
    }
  }
  return -1;
}

int RTSecList::ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) {
  int target = -1;
  if ((m_bits & kListRunning) && requestId != 0 && requestId == m_requestId) {
    if (status < 0) {
      // The server ended the list.
      m_bits &= static_cast<uint8_t>(~kListRunning);
      m_requestId = 0;
      return 0;
    }
    if (m_bits & kNewList) {
      m_bits &= static_cast<uint8_t>(~kNewList);
      OnSecListStart(status);
      // The hook may have destroyed the list, so no member may be touched before this test.
      if (!zevrt::isLive(this, LiveKind::SecList)) return 1;
      // After the start: a list that clears its items there fills from the top.
      m_position = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(status) + static_cast<int64_t>(size()),
                                                      INT32_MAX));
    }
    // Status counts the rows down: 3 rows for an empty list set m_position to 3, and statuses 3, 2
    // and 1 give indexes 0, 1 and 2. With 2 items already held, they land at 2, 3 and 4.
    int64_t index = static_cast<int64_t>(m_position) - status;
    if (index < 0 || index > static_cast<int64_t>(size() + kMaxCreatedPerReply)) return 0;
    while (static_cast<int64_t>(size()) <= index) {
      RTSec_Base* item = OnSecCreateNew();
      if (!item) return 0;
      push_back(item);
    }
    target = static_cast<int>(index);
    RTSec_Base* item = (*this)[static_cast<size_t>(target)];
    if (field == RTF_SYMBOL && valueType == RTVALUE_TEXT && value && item) {
      SecCache::attach(static_cast<const char*>(value), item, "");
    }
  } else {
    int index = FindByRequestId(requestId);
    if (index < 0) return 1;
    RTSec_Base* item = (*this)[static_cast<size_t>(index)];
    if (item->m_pEntry) item->m_pEntry->setField(status, field, valueType, value);
    if (field == RTF_BATCH_END && m_perItem == 0) item->m_requestId = 0;
    item->m_available = status == -2 ? 0 : 1;
    if (status < 0) {
      item->m_requestId = 0;
      OnSecClosed(index);
      return 0;
    }
    target = index;
  }

  if (target < 0 || static_cast<size_t>(target) >= size()) return 1;
  RTSec_Base* item = (*this)[static_cast<size_t>(target)];
  if (field != RTF_BATCH_END) {
    if (item) item->ReqSecCallback(requestId, status, field, valueType, value);
  } else {
    OnSecChanged(target);
  }
  if (!zevrt::isLive(this, LiveKind::SecList)) return 1;

  // Status 1 is the last row of the countdown, so its batch end completes the list.
  if (field == RTF_BATCH_END && status == 1 && (m_bits & kListRunning)) {
    OnSecListStop(value);
    if (!zevrt::isLive(this, LiveKind::SecList)) return 1;
    if (m_bits & kRepeating) {
      // The next refresh counts its rows anew and lands after the present items unless
      // OnSecListStart clears them.
      m_bits |= kListRunning | kNewList;
    } else {
      m_bits &= static_cast<uint8_t>(~kListRunning);
      m_requestId = 0;
    }
  }
  return 1;
}

int RTSecList::ReqSecCallbackHelper(uint32_t requestId, int32_t status, int32_t field, int32_t valueType,
                                    void* value, uintptr_t user) {
  // The user value is looked up before use, so a reply for a destroyed list ends here.
  RTSecList* list = zevrt::liveObject<RTSecList>(user, LiveKind::SecList);
  if (!list) return 0;
  try {
    list->ReqSecCallback(requestId, status, field, valueType, value);
  } catch (...) {
    // Nothing may unwind into the client library.
  }
  return 1;
}
