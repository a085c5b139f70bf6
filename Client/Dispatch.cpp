// Inbound messages: replies to requests, server-wide news for the run time,
// the property and exchange tables, broadcasts. Every walk over a body is
// bounded by the message: a body that overruns is dropped as malformed.
#include <cstring>
#include <vector>

#include "Client/Broadcast.h"
#include "Client/ClientCore.h"
#include "Client/Logon.h"
#include "Client/Requests.h"
#include "Net/NetCompress.h"
#include "Net/NetMessages.h"

namespace client {

namespace {

using netmsg::Field;
using netmsg::Reader;

// 16u << 20 is 16777216 bytes, the most that an exchange table may inflate to.
constexpr uint32_t kMaxExchangeTable = 16u << 20;
constexpr size_t kMaxExchangeRows = 256;

// The Field entries point into the byte vectors beside them, so bytes and fields must be replaced
// or cleared together.
struct Tables {
  std::vector<uint8_t> properties;  // the body of message 112
  std::vector<Field> propertyFields;
  std::vector<uint8_t> exchange;    // the inflated table
  std::vector<std::vector<Field>> exchangeRows;
};

ModuleState<Tables> g_tables;

Tables& tables() { return g_tables.get(); }

// Only writes a log line. Handlers use it as "malformed(msg), 1", which logs and then yields 1 as
// the dispatcher's result.
void malformed(const uint8_t* msg) {
  char text[96];
  std::snprintf(text, sizeof text, "Dropped a malformed message of type %u", netmsg::frameType(msg));
  logLine(text);
}

// Field lists of the security requests (103, 104): one callback per record,
// then one with field id 0 that ends the item. False when the walk stopped
// (the callback answered 0 or closed the request).
bool walkFields(Reader& r, uint32_t id, int32_t remaining, void* endPointer) {
  // Three fields make four callbacks, the last with field id 0 and endPointer as its value. A
  // callback may close the request it is called for, so the request is looked up again before each
  // call and no pointer to it is kept across one.
  RequestTable& rt = requests();
  for (;;) {
    Field f;
    bool end = false;
    r.field(&f, &end);  // validated before the walk
    if (end) break;
    PendingRequest* p = rt.find(id);
    if (!p || rt.current() != id) return false;
    auto cb = reinterpret_cast<ClientFieldCallback>(p->callback);
    int keep = cb(id, remaining, f.key, f.type, const_cast<uint8_t*>(f.value), p->user);
    if (!keep || rt.current() != id) {
      // Moves past the rest of this item's list, so that the caller's reader stands at the next
      // item even though the callback wanted no more.
      r.skipFieldList();
      return false;
    }
  }
  PendingRequest* p = rt.find(id);
  if (!p || rt.current() != id) return false;
  reinterpret_cast<ClientFieldCallback>(p->callback)(id, remaining, 0, 0, endPointer, p->user);
  return rt.current() == id;
}

// After a reply: a request that does not stream goes, unless its callback
// already closed it.
void finishReply(uint32_t id, bool removeAlways) {
  RequestTable& rt = requests();
  if (rt.current() == id) {
    PendingRequest* p = rt.find(id);
    if (p && (removeAlways || !p->streaming)) rt.remove(id);
  }
  // Cleared even when the request is gone, as no callback is running for it any longer.
  rt.setCurrent(0);
}

int onEodRecords(uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, count, value;
  const uint8_t* records = nullptr;
  // Dividing the remaining bytes by the record size, rather than multiplying first, keeps a huge
  // count from overflowing and passing the test. The product below is computed only after that.
  if (!r.u32(&id) || !r.u32(&count) || !r.u32(&value) || count > r.remaining() / netmsg::kPriceRecordSize ||
      !r.bytes(&records, count * netmsg::kPriceRecordSize)) {
    malformed(msg);
    return 1;
  }
  PendingRequest* p = requests().begin(id, kindBit(kEodRecords));
  if (!p) return 1;
  reinterpret_cast<ClientEodCallback>(p->callback)(id, static_cast<int32_t>(count), static_cast<int32_t>(value),
                                                   count ? const_cast<uint8_t*>(records) : nullptr, p->user);
  finishReply(id, false);
  return 1;
}

int onHeadlines(uint8_t* msg, uint32_t len) {
  // This first pass walks the whole message before any callback runs, so a damaged tail cannot
  // leave the run time with half a reply. The second pass can then read without testing each
  // result.
  Reader check(msg + 8, len - 8);
  uint32_t id, count;
  if (!check.u32(&id) || !check.u32(&count)) return malformed(msg), 1;
  const uint8_t* start = check.pos();
  for (uint32_t i = 0; i < count; ++i) {
    const char *a, *b;
    // The 10 bytes are the fixed fields after the two texts: source 1, article 4, time 4 and value
    // 1.
    if (!check.text(&a) || !check.text(&b) || !check.skip(10)) return malformed(msg), 1;
  }
  PendingRequest* p = requests().begin(id, kindBit(kHeadlines));
  if (!p) return 1;
  auto cb = reinterpret_cast<ClientHeadlineCallback>(p->callback);
  // An empty result still makes one callback, with count 0 and no texts, so the requester learns
  // that the search is over.
  if (count == 0) {
    cb(id, 0, 0, nullptr, 0, nullptr, 0, 0, p->user);
  } else {
    Reader r(start, static_cast<size_t>(msg + len - start));
    for (uint32_t i = 0; i < count; ++i) {
      const char *headline, *second;
      uint8_t source;
      uint32_t article;
      int32_t time;
      int8_t value;
      r.text(&headline);
      r.text(&second);
      r.u8(&source);
      r.u32(&article);
      r.i32(&time);
      r.i8(&value);
      // Remembered before the request is checked again; a later headline with the same source byte
      // replaces the text.
      if (source != 0 && second && *second) state().newsSources[source] = second;
      // The previous callback may have closed or changed the request, so both it and its callback
      // are fetched anew for each headline.
      p = requests().find(id);
      if (!p || requests().current() != id) break;
      cb = reinterpret_cast<ClientHeadlineCallback>(p->callback);
      // The count passed includes the current headline: three headlines arrive with 3, 2 and 1, so
      // 1 marks the last.
      if (!cb(id, static_cast<int32_t>(count - i), article, const_cast<char*>(headline), source,
              const_cast<char*>(second), time, value, p->user))
        break;
    }
  }
  finishReply(id, false);
  return 1;
}

int onStory(uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, value;
  const char* text;
  if (!r.u32(&id) || !r.u32(&value) || !r.text(&text)) return malformed(msg), 1;
  PendingRequest* p = requests().begin(id, kindBit(kStory));
  if (!p) return 1;
  reinterpret_cast<ClientStoryCallback>(p->callback)(id, 0, value, const_cast<char*>(text), p->user);
  // A story is one reply, so the request goes even if it is marked as streaming.
  finishReply(id, true);
  return 1;
}

int onQuoteUpdates(uint8_t* msg, uint32_t len) {
  // As with headlines, every item is checked before the first callback. One bad item drops the
  // whole message.
  Reader check(msg + 8, len - 8);
  uint32_t count, id;
  if (!check.u32(&count)) return malformed(msg), 1;
  const uint8_t* items = check.pos();
  for (uint32_t i = 0; i < count; ++i)
    if (!check.u32(&id) || !check.skipFieldList()) return malformed(msg), 1;
  Reader r(items, static_cast<size_t>(msg + len - items));
  for (uint32_t i = 0; i < count; ++i) {
    r.u32(&id);
    if (!requests().begin(id, kFieldRequests)) {
      // The item's list must still be passed over, or the next id would be read from the middle of
      // it.
      r.skipFieldList();
      continue;
    }
    walkFields(r, id, 0, nullptr);
    // The reader continues after this item's terminator.
    finishReply(id, false);
    if (!state().conn) break;  // a callback closed the connection
  }
  return 1;
}

int onListReply(uint8_t* msg, uint32_t len) {
  Reader check(msg + 8, len - 8);
  uint32_t id, count, value;
  if (!check.u32(&id) || !check.u32(&count) || !check.u32(&value)) return malformed(msg), 1;
  const uint8_t* items = check.pos();
  for (uint32_t i = 0; i < count; ++i)
    if (!check.skipFieldList()) return malformed(msg), 1;
  if (!requests().begin(id, kFieldRequests)) return 1;
  // The address of the value field itself: after the 8-byte header come id at 8, count at 12 and
  // value at 16. It goes out only with the closing callback of each item, and as null when the
  // value is 0.
  void* end = value ? msg + 16 : nullptr;
  Reader r(items, static_cast<size_t>(msg + len - items));
  for (uint32_t i = 0; i < count; ++i)
    if (!walkFields(r, id, static_cast<int32_t>(count - i), end)) break;
  finishReply(id, false);
  return 1;
}

// Gives 0 for a kind without a known record size, which makes onTickBars refuse a positive count
// of that kind.
size_t tickItemSize(uint16_t kind) {
  switch (kind) {
    case 1: return netmsg::kTickRecordSize;
    case 3: return netmsg::kLiveTickBarSize;
    case 4: return netmsg::kMinuteBarSize;
    default: return 0;
  }
}

int onTickBars(uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, count;
  uint16_t first, second;
  // The fields take 4, 2, 2 and 4 bytes after the 8-byte header, so the records begin at offset
  // 20, the address handed to the callback.
  if (!r.u32(&id) || !r.u16(&first) || !r.u16(&second) || !r.u32(&count)) return malformed(msg), 1;
  size_t item = tickItemSize(second);
  // A count of 0 or less (an end or a failure) carries no items.
  bool none = static_cast<int32_t>(count) <= 0;
  // A count such as -1 arrives as a large unsigned number, so it must be sorted out by sign before
  // this size check. It then reaches the callback as a status with null records.
  if (!none && (!item || count > r.remaining() / item)) return malformed(msg), 1;
  PendingRequest* p = requests().begin(id, kindBit(kTickBars));
  if (!p) return 1;
  reinterpret_cast<ClientTickCallback>(p->callback)(id, static_cast<int32_t>(count), first, second,
                                                    none ? nullptr : msg + 20, p->user);
  requests().setCurrent(0);  // tick requests end only by 107 or a cancel
  return 1;
}

int onSessionInfo(uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, holidays;
  const uint8_t* session;
  if (!r.u32(&id) || !r.u32(&holidays) || !r.bytes(&session, netmsg::kSessionInfoSize)) return malformed(msg), 1;
  uint8_t* holidayData = nullptr;
  // A nonzero word announces a holiday block: a 16-bit number of entries, two skipped bytes, then
  // the entries. The callback gets the address of the block's start, so it reads the number
  // itself.
  if (holidays) {
    int16_t n;
    const uint8_t* h = r.pos();
    if (!r.i16(&n) || n < 0 || !r.skip(2) || static_cast<size_t>(n) * netmsg::kHolidayEntrySize > r.remaining())
      return malformed(msg), 1;
    holidayData = const_cast<uint8_t*>(h);
  }
  PendingRequest* p = requests().begin(id, kindBit(kSessionInfo));
  if (!p) return 1;
  reinterpret_cast<ClientSessionCallback>(p->callback)(id, 0, const_cast<uint8_t*>(session), holidayData, p->user);
  finishReply(id, true);
  return 1;
}

// The entitlement record: a skipped word, then three counted lists of
// (key, value) pairs and a counted service name.
bool entitlementsWellFormed(const uint8_t* body, size_t n) {
  Reader r(body, n);
  uint32_t v;
  if (!r.u32(&v)) return false;
  for (int list = 0; list < 3; ++list) {
    uint32_t count;
    // Each pair takes 8 bytes, so a count of 3 skips 24. Testing by division first keeps count * 8
    // from overflowing.
    if (!r.u32(&count) || count > r.remaining() / 8 || !r.skip(count * 8)) return false;
  }
  uint32_t nameLength;
  // Bytes after the name are accepted; only a record that is too short fails.
  return r.u32(&nameLength) && r.skip(nameLength);
}

void onPropertyTable(uint8_t* msg, uint32_t len) {
  // Parsed first from the message as a check, which leaves the old table in place if it fails, and
  // then from the stored copy. The kept fields must point into that copy, because the message is
  // valid only while it is being handled.
  std::vector<Field> fields;
  if (!netmsg::parseFieldList(msg + 8, len - 8, &fields)) return malformed(msg);
  Tables& t = tables();
  t.properties.assign(msg + 8, msg + len);
  netmsg::parseFieldList(t.properties.data(), t.properties.size(), &t.propertyFields);
}

void onExchangeTable(uint8_t* msg, uint32_t len) {
  Tables& t = tables();
  // The old table goes before the new one is checked, so a malformed message leaves no exchange
  // rows at all.
  t.exchange.clear();
  t.exchangeRows.clear();
  // Goes in as the packed length and comes back as the inflated one.
  uint32_t n = len - 8;
  uint8_t* raw = InflateMessage(msg + 8, &n, 0, kMaxExchangeTable);
  if (!raw) return malformed(msg);
  // Copied and freed at once, so the early returns below have nothing to release.
  std::vector<uint8_t> data(raw, raw + n);
  MemFree(raw);
  std::vector<std::vector<Field>> rows;
  Reader r(data.data(), data.size());
  while (r.remaining() >= 2 && rows.size() < kMaxExchangeRows) {
    const uint8_t* row = r.pos();
    uint16_t rowLength;
    r.u16(&rowLength);
    if (rowLength == 0) break;
    // The row length includes its own two bytes: a length of 10 means 8 bytes of fields. Less than
    // 3 leaves no room for fields, while 0 ended the table just above.
    if (rowLength < 3 || rowLength - 2u > r.remaining()) return malformed(msg);
    Reader fields(row + 2, rowLength - 2u);
    std::vector<Field> list;
    for (;;) {
      Field f;
      bool end = false;
      // The reader covers one row only, so a list without its end mark fails here instead of
      // running into the next row.
      if (!fields.field(&f, &end)) return malformed(msg);
      if (end) break;
      list.push_back(f);
    }
    rows.push_back(std::move(list));
    r.skip(rowLength - 2u);
  }
  // The fields point into the data: keep it where they point.
  t.exchange = std::move(data);
  // Moving a vector hands over its buffer, so the field pointers taken from data still hold in
  // t.exchange.
  t.exchangeRows = std::move(rows);
}

// The logon object finishes first, then the run time hears kind 6 and kind 4. kSilent has to last
// until after those calls, because the kind 6 data reports it and the clean-up below depends on
// it.
int onLogonAccepted(uint8_t* msg, uint32_t len) {
  ClientState& s = state();
  Reader r(msg + 8, len - 8);
  uint32_t serverTime, version;
  if (!r.u32(&serverTime) || !r.u32(&version)) return malformed(msg), 1;
  if (s.logon) s.logon->LogonComplete(true);
  s.flags |= kLoggedOn;
  s.flags &= static_cast<uint8_t>(~kServerLogoffSeen);
  // A local array, valid only during the callback: the version, then 1 for a silent logon and 0
  // otherwise.
  int32_t accepted[2] = {static_cast<int32_t>(version), (s.flags & kSilent) ? 1 : 0};
  raise(6, accepted);
  raise(4, msg + 8);
  if (s.flags & kSilent) {
    // A logon object without a window has no user to dismiss it, so it is freed here; one with a
    // window is left.
    if (s.logon && !s.logon->hasWindow()) {
      delete s.logon;
      s.logon = nullptr;
    }
    s.flags &= static_cast<uint8_t>(~kSilent);
  }
  return 1;
}

int onUpdateRequired() {
  ClientState& s = state();
  if (s.logon) s.logon->serverRefused("Login Failed. An updated version is required to logon to server.");
  // Dropped before kind 7 is raised, so a callback that opens the server again starts from a clean
  // state.
  dropEverything();
  raise(7, nullptr);
  return 0;
}

int onLogonRefused(uint8_t* msg, uint32_t len) {
  ClientState& s = state();
  Reader r(msg + 8, len - 8);
  uint32_t v;
  const char* text = "";
  // A body too short for its text still counts as a refusal, only without the server's reason.
  if (!r.u32(&v) || !r.text(&text)) text = "";
  std::string line = std::string("Login failed... ") + text;
  if (line.size() > 255) line.resize(255);
  if (s.logon) s.logon->serverRefused(line);
  dropEverything();
  return 0;
}

// Bit 0x20 asks for a silent re-logon at once, 0x10 says that the address is a redirect, and 0x40
// keeps later logons from being blocked. With flags 0 and no logon object, the close event raises
// kind 1 and kRelogonBlocked is set afterwards.
int onServerLogoff(uint8_t* msg, uint32_t len) {
  ClientState& s = state();
  Reader r(msg + 8, len - 8);
  uint32_t flags = 0, addr = 0;
  if (!r.u32(&flags) || !r.u32(&addr)) return malformed(msg), 1;
  // Cleared before the close event is raised below, or connectionCallback would take it for a lost
  // connection and log on again by itself.
  s.flags &= static_cast<uint8_t>(~kLoggedOn);
  s.flags |= kServerLogoffSeen;
  if (flags & 0x20) s.flags |= kSilent;
  else s.flags &= static_cast<uint8_t>(~kSilent);
  s.redirectAddr = (flags & 0x10) ? addr : 0;
  if (flags & 0x20) {
    dropEverything();
    s.flags &= static_cast<uint8_t>(~kRelogonBlocked);
    logonToServer(1);
    return 0;
  }
  NetConnection* c = s.conn;
  NetStreamDisconnect(c);  // the close event is raised here, not by the stream
  connectionCallback(kNetClosed, 0, nullptr, 0);
  if (!(flags & 0x40)) s.flags |= kRelogonBlocked;
  return 0;
}

}  // namespace

// The handlers read bodies from offset 8 and subtract that header from an unsigned length, so len
// must be at least 8. The logoff, refusal and update handlers return 0 once they have dropped the
// connection; types not listed are ignored with 1.
int dispatchMessage(uint8_t* msg, uint32_t len) {
  ClientState& s = state();
  switch (netmsg::frameType(msg)) {
    case netmsg::EodRecords: return onEodRecords(msg, len);
    case netmsg::Headlines: return onHeadlines(msg, len);
    case netmsg::Story: return onStory(msg, len);
    case netmsg::QuoteUpdates: return onQuoteUpdates(msg, len);
    case netmsg::ListReply: return onListReply(msg, len);
    case netmsg::TickBars: return onTickBars(msg, len);
    case netmsg::UpdateRequired: return onUpdateRequired();
    case netmsg::RequestsEnded: {
      Reader r(msg + 8, len - 8);
      uint32_t first, count, status;
      if (!r.u32(&first) || !r.u32(&count) || !r.u32(&status)) return malformed(msg), 1;
      requests().ended(first, count, static_cast<int32_t>(status));
      return 1;
    }
    case netmsg::EodCounter: {
      Reader r(msg + 8, len - 8);
      uint32_t flag;
      if (!r.u32(&flag)) return malformed(msg), 1;
      int32_t before = s.eodCounter;
      if (flag) ++s.eodCounter;
      else if (s.eodCounter > 0) --s.eodCounter;
      // Reported only when the counter leaves or reaches zero: 0 to 1 and 1 to 0 raise kind 5, 1
      // to 2 does not. The counter does not go below zero.
      if ((before == 0) != (s.eodCounter == 0)) raise(5, &s.eodCounter);
      return 1;
    }
    case netmsg::ExchangeTable: onExchangeTable(msg, len); return 1;
    case netmsg::LogonAccepted: return onLogonAccepted(msg, len);
    case netmsg::Broadcast: {
      Reader r(msg + 8, len - 8);
      uint32_t id;
      uint8_t priv, reply;
      const char* text;
      if (!r.u32(&id) || !r.u8(&priv) || !r.u8(&reply) || !r.text(&text)) return malformed(msg), 1;
      // Open takes a std::string, so the dialog has its own copy and can outlive the message.
      CBroadcastDlg::Open(id, priv != 0, reply != 0, text);
      return 1;
    }
    case netmsg::PropertyTable: onPropertyTable(msg, len); return 1;
    case netmsg::SessionInfo: return onSessionInfo(msg, len);
    case netmsg::Entitlements: {
      if (!entitlementsWellFormed(msg + 8, len - 8)) return malformed(msg), 1;
      if ((s.flags & kSilent) && s.logon) raise(1, nullptr);
      raise(2, msg + 8);
      return 1;
    }
    case netmsg::ServerTime:
      // Header plus one 32-bit time: 8 + 4 bytes.
      if (len < 12) return malformed(msg), 1;
      raise(4, msg + 8);
      return 1;
    case netmsg::LogonRefused: return onLogonRefused(msg, len);
    case netmsg::SecurityChanges: {
      Reader r(msg + 8, len - 8);
      uint32_t time, count;
      if (!r.u32(&time) || !r.u32(&count) || count > r.remaining() / netmsg::kSecChangeSize)
        return malformed(msg), 1;
      raise(8, msg + 8);
      return 1;
    }
    case netmsg::RedirectAddress:
      // Only noted here; the close event picks it up and hands it to the logon object, if there is
      // one.
      if (len == 12) s.redirectAddr = netmsg::loadU32(msg + 8);
      return 1;
    case netmsg::KeepAliveParams: {
      Reader r(msg + 8, len - 8);
      uint16_t interval, limit;
      if (!r.u16(&interval) || !r.u16(&limit)) return malformed(msg), 1;
      NetStreamSetKeepAlive(interval, limit);
      return 1;
    }
    case netmsg::Logoff: return onServerLogoff(msg, len);
    default: return 1;
  }
}

void freeServerTables() {
  Tables& t = tables();
  t.properties.clear();
  t.propertyFields.clear();
  t.exchange.clear();
  t.exchangeRows.clear();
}

void releaseServerTables() { g_tables.release(); }

}  // namespace client

using client::tables;

namespace {

// Cuts to fit and terminates: "abcdef" into a size of 5 stores "abcd" and returns 4. A null buffer
// or a size below 1 writes nothing and returns 0.
int32_t copyText(const char* text, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
  return static_cast<int32_t>(n);
}

const netmsg::Field* propertyField(int32_t key, uint8_t type) {
  // Tested before the cast to one byte, where 256 would otherwise turn into key 0.
  if (key < 0 || key > 255) return nullptr;
  return netmsg::findField(tables().propertyFields, static_cast<uint8_t>(key), type);
}

// Exchange fields carry a signed one-byte id.
const netmsg::Field* exchangeField(int32_t row, int32_t key, uint8_t type) {
  // Keys therefore run from -128 to 127: the byte 0xFF answers to key -1, and a key of 200 finds
  // nothing.
  auto& rows = tables().exchangeRows;
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
  for (const auto& f : rows[static_cast<size_t>(row)])
    if (static_cast<int8_t>(f.key) == key && f.type == type) return &f;
  return nullptr;
}

}  // namespace

extern "C" {

int32_t clientGetPropertyLong(int32_t key, int32_t defaultValue) {
  const netmsg::Field* f = propertyField(key, netmsg::Number);
  return f ? f->number() : defaultValue;
}

int32_t clientGetPropertyString(int32_t key, char* out, int32_t size, const char* defaultText) {
  const netmsg::Field* f = propertyField(key, netmsg::Text);
  if (f) return copyText(f->text(), out, size);
  return defaultText ? copyText(defaultText, out, size) : 0;
}

// Overwrites the four bytes in the stored table, so later reads see the new value until the server
// sends another table or the tables are freed. It cannot add a property, and nothing is sent to
// the server.
int32_t clientSetPropertyLong(int32_t key, int32_t value) {
  const netmsg::Field* f = propertyField(key, netmsg::Number);
  if (!f) return 0;
  std::memcpy(const_cast<uint8_t*>(f->value), &value, 4);
  return 1;
}

uint32_t clientGetExchangeLong(int32_t row, int32_t key, int32_t defaultValue) {
  const netmsg::Field* f = exchangeField(row, key, netmsg::Number);
  // A negative number keeps its bits: -1 comes back as 4294967295.
  return static_cast<uint32_t>(f ? f->number() : defaultValue);
}

int32_t clientGetExchangeString(int32_t row, int32_t key, char* out, int32_t size, const char* defaultText) {
  const netmsg::Field* f = exchangeField(row, key, netmsg::Text);
  if (f) return copyText(f->text(), out, size);
  // With neither a field nor a default, the caller's buffer stays as it was, without even a
  // terminator.
  return defaultText ? copyText(defaultText, out, size) : 0;
}

}  // extern "C"
