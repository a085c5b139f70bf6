#pragma once
// The tick and minute-bar stores of a symbol, kept in its tick file (a
// compound file "<cache>/<c>/<escaped symbol>.tik"): storage "T" holds the
// ticks, "M" the one-minute bars. Each holds a stream "Contents" {u32 1,
// u32 n, n range records {start, end, count, last used}} and one stream per
// range, named by its start in hex, {u32 2, start, end, count, 0} and the
// range's items, newest first. Times are seconds since 1970.
//
// A request is answered from the ranges first; only what they do not cover
// is asked from the server. The store's open-ended request (the main
// request) brings the live items, which every requester gets at the
// replay timer's runs.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

struct IStorage;
class RTSecurity;

namespace RTSecCache {

// Seconds since 1970 from a DateValue (0 for earlier values) and back (0 stays 0).
constexpr uint32_t kDateValueOf1970 = 2211988800u;
constexpr uint32_t unixFromDateValue(uint32_t v) { return v >= kDateValueOf1970 ? v - kDateValueOf1970 : 0; }
constexpr uint32_t dateValueFromUnix(uint32_t t) { return t ? t + kDateValueOf1970 : 0; }

// The symbol with every byte outside letters, digits, '@', '$', '-', '_' and
// '#' written as '%' and its lower-case hex value without leading zeros.
ZEVRT_API std::string escapeTickSymbol(const char* symbol);
// The symbol's tick file below the cache folder; the sub-folder is made when
// createFolder is set.
ZEVRT_API std::string tickFilePath(const char* folder, const char* symbol, bool createFolder);
// Creates the tick file, or opens it, or replaces it when it is damaged;
// null when another process holds it or it cannot be made.
ZEVRT_API IStorage* openTickStorage(const std::string& path);

class ZEVRT_API TickStore {
 public:
  enum class Kind { Ticks, Minutes };
  static constexpr uint32_t kRequestIgnoresRanges = 0x20000;
  static constexpr size_t kLiveLimit = 4000;

  struct Range {
    uint32_t start;
    uint32_t end;
    uint32_t count;
    uint32_t lastUsed;
  };

  // root may be null: the store then has no file and asks the server for all.
  TickStore(IStorage* root, Kind kind);
  ~TickStore();
  TickStore(const TickStore&) = delete;
  TickStore& operator=(const TickStore&) = delete;

  bool request(RTSecurity* security, const TICKDATA* request, int32_t flags, ServiceLimit limit);
  // True while requesters or pending requests are left.
  bool remove(RTSecurity* security);
  void replay();
  void save();

  // The client's callback; user is the store.
  static int callback(uint32_t requestId, int32_t count, int32_t live, int32_t kind, void* items, uintptr_t user);

  Kind kind() const { return m_kind; }
  size_t itemSize() const { return m_itemSize; }
  const std::vector<Range>& ranges() const { return m_ranges; }
  size_t liveCount() const { return m_live.size() / m_itemSize; }
  uint32_t mainRequestId() const { return m_main.id; }
  size_t pendingCount() const { return m_pending.size(); }
  uint32_t flushedUpTo() const { return m_flushedUpTo; }
  // The items of a range, newest first; false when its stream is unreadable.
  bool readRange(const Range& range, std::vector<uint8_t>* items);
  // Stores items (newest first) received for [start, end].
  void storeSpan(uint32_t start, uint32_t end, const std::vector<uint8_t>& items);

 private:
  struct MainRequest {
    uint32_t id = 0;
    RTSecurity* requester = nullptr;
    int64_t start = 0;
    int64_t receivedDownTo = 0;
    int64_t requestedStart = 0;
    int64_t requestedEnd = 0;
  };
  struct Pending {
    RTSecurity* requester = nullptr;
    int64_t start = 0;
    int64_t receivedDownTo = 0;
    int64_t requestedStart = 0;
    int64_t mark = 0;
  };
  struct Requester {
    size_t replayIndex = 0;
    RTINTRADAY_PRICEREC snapshot{};
  };

  void readContents();
  bool writeRange(Range range, const std::vector<uint8_t>& items);
  void removeRange(size_t i);
  uint32_t timeAt(const std::vector<uint8_t>& items, size_t i) const;
  size_t countOf(const std::vector<uint8_t>& items) const { return items.size() / m_itemSize; }
  void serve(Pending& p);
  void serveAll();
  void deliver(RTSecurity* security, int32_t count, int32_t live, int32_t kind, const uint8_t* items);
  void onReply(uint32_t id, int32_t count, int32_t live, int32_t kind, const uint8_t* items);
  void addLive(int32_t count, const uint8_t* items);
  void trim(bool all);
  int32_t deliveryKind() const { return m_kind == Kind::Ticks ? 1 : 4; }

  IStorage* m_storage = nullptr;
  Kind m_kind;
  size_t m_itemSize;
  std::vector<Range> m_ranges;
  MainRequest m_main;
  std::map<RTSecurity*, Requester> m_requesters;
  std::multimap<uint32_t, Pending> m_pending;
  uint32_t m_flushedUpTo = 0;
  std::vector<uint8_t> m_live;  // oldest first
  bool m_outstanding = false;
};

}  // namespace RTSecCache
