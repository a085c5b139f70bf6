#pragma once
// The security cache as the real-time securities see it.
//
// Every real-time security attaches to the cache entry of its symbol; the
// entry keeps the latest field values (also while the server is away),
// sessions and tick stores. The values live in two record files in the
// cache folder, "Sec1.dat" (one 260-byte SecData1 per symbol) and
// "Sec2.dat" (72-byte SecData2 extensions), mapped into memory and shared
// between processes. The cache also owns the live-tick and end-of-day
// queues and the 300 ms replay timer that hands queued data to every
// security that is ready and drives the tick stores.
//
// The cache is off until RTServer::InitCache switches it on in a folder
// (the main program gives the user's data cache folder); the library never
// picks a folder of its own. Switched off, attach gives no entry, detach
// does nothing, reads give 0 with the status untouched and stores give
// false; securities then report -2 ("not attached").
//
// Entries keep record numbers, never addresses into the mapped files, and
// every value handed out is a copy owned by the entry: a file that grows is
// mapped again elsewhere, and nothing handed out may point into the old view.
// A second process reaches the files through their named mappings: it reads
// and writes the records of the symbols present but takes no records.
//
// The cache is on as soon as the library loads, in "cache" under the
// process's current folder. The main program moves it into the user's own
// data at start-up (app/startup.h), and tests switch it off or point it into
// their temporary folder with RTServer::InitCache. The same replay timer
// beats the heartbeat of securities that build bars
// (RTSecurity::OnHeartBeat), so a bar without trades still closes on time.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rt/rttypes.h"
#include "rt/session/sessioninfo.h"
#include "rt/zevrt_api.h"

struct RTSecChange;
struct IStorage;
class RTSec_Base;
class RTSecurity;
class RTSessSecurity;

namespace RTSecCache {

class TickStore;

// Byte layout of a SecData1 record.
namespace sec1 {
constexpr int kSize = 260;
constexpr int kSymbol = 0;         // char[20]
constexpr int kDescription = 20;   // char[32]
constexpr int kSession = 56;       // SESSION_INFO
constexpr int kPresence = 216;     // u64: bit n when field n is stored, bit 0 alone: unknown symbol
constexpr int kSec2Index = 224;    // i32, -1 when none
constexpr int kReserved = 228;     // i32 -1
constexpr int kUpdated = 232;      // u32 seconds since 1970
constexpr int kAccessed = 236;
constexpr int kTickFileTime = 252;
constexpr int kTickFileSize = 256;
}  // namespace sec1
namespace sec2 {
constexpr int kSize = 72;
}

constexpr uint32_t kSec1Kind = 0x9432E105;
constexpr uint32_t kSec2Kind = 0x9432E204;

// The cache entry of one symbol while at least one object is attached.
class ZEVRT_API SecEntry {
 public:
  SecEntry(int32_t record, const char* symbol);
  ~SecEntry();
  SecEntry(const SecEntry&) = delete;
  SecEntry& operator=(const SecEntry&) = delete;

  // Field reads: status -4 when the field is not stored or has no storage
  // of that type. Texts are copies kept by the entry (until the same field
  // is read again through it or the entry goes).
  int32_t getInt(int field, int32_t* status);
  float getFloat(int field, int32_t* status);
  const char* getString(int field, int32_t* status);
  // Stores a field update from the server before the object sees it; a
  // negative status marks the symbol unknown. The value is read as its
  // type says (0: the field's own type). True when stored. The symbol
  // (field 1) is the record's key and is never overwritten.
  bool setField(int32_t status, int field, const void* value);
  bool setField(int32_t status, int field, int32_t valueType, const void* value);
  // A copy of the record's session block, kept by the entry; true when the
  // block is known. The holiday pointer is null: holidays are not cached.
  bool sessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays);
  // Asks the server for the symbol's sessions and serves the cached ones.
  bool requestSession(RTSessSecurity* security);
  bool requestTicks(RTSecurity* security, const TICKDATA* request, int32_t flags, ServiceLimit limit);
  void closeTicks(RTSecurity* security);
  void applyChange(const RTSecChange* change);

  int attachCount() const { return m_attachCount; }
  const std::string& symbol() const { return m_symbol; }
  int32_t recordIndex() const { return m_record; }
  // The record in the mapped file (null when the cache is closed); valid
  // until the file is mapped again.
  uint8_t* record() const;
  TickStore* tickStore() const { return m_tickStore; }
  TickStore* minuteStore() const { return m_minuteStore; }
  IStorage* tickFile() const { return m_tickFile; }

 private:
  friend class SecCache;
  // The SecData2 record of the symbol, taken when create is set.
  uint8_t* sec2(bool create);
  void stampAccess();
  // Frees both stores and releases the tick file (after saving when keep).
  void dropTickData(bool keep);
  bool openTickFile();
  void recordTickFile();

  int32_t m_record;
  std::string m_symbol;
  int m_attachCount = 0;
  std::set<RTSec_Base*> m_objects;
  std::set<RTSessSecurity*> m_sessionListeners;
  TickStore* m_minuteStore = nullptr;
  TickStore* m_tickStore = nullptr;
  IStorage* m_tickFile = nullptr;
  char m_text[4][32] = {};
  SESSION_INFO m_session{};
};

class ZEVRT_API SecCache {
 public:
  // RTServer::InitCache: the switch, the folder, retention in days.
  static void configure(bool enable, const char* folder, int days, int reserved);
  static bool isEnabled();
  static const char* folder();
  static int32_t retentionSeconds();

  // Opens the cache on first use; false while it has no files.
  static bool open();
  // Closes both files, frees the index and its entries (objects still
  // attached lose their entry) and stops the timer: what unloading the
  // library does.
  static void shutdown();
  // The entry of the symbol, stored in the object (null when there is none);
  // offline, the cached fields of the list are replayed to the object.
  static SecEntry* attach(const char* symbol, RTSec_Base* object, const char* fields);
  static void detach(SecEntry* entry, RTSec_Base* object);
  // The entry of a symbol that objects are attached to, or null.
  static SecEntry* find(const char* symbol);
  // Records in "Sec1.dat" (used or free) and symbols in the index.
  static int32_t recordCount();
  static size_t indexedSymbols();

  // Live ticks of an uncached tick request (13-byte items), for the timer.
  static void queueTicks(RTSecurity* security, int32_t count, const void* items);
  // End-of-day records of a reply, normalised, for the timer's replay (see
  // RTSecurity::ReqEODCallbackHelper). A count of 0 or less ends the reply.
  static void queueEod(RTSecurity* security, int32_t count, int32_t done, const RTPRICEREC* records);
  // Drops what is queued for the security.
  static void dropEod(RTSecurity* security);
  // The records queued for the security and the queue's flags (bit 0 done,
  // bit 1 ended); false when nothing is queued.
  static bool queuedEod(const RTSecurity* security, std::vector<RTPRICEREC>* records, uint8_t* flags);
  // A security with an open tick request gets the heartbeat.
  static void noteTickRequest(RTSecurity* security, bool open);

  // One run of the replay timer.
  static void replay();
  // Seconds since 1970 as of the last timer run (or the opening).
  static uint32_t now();
  // Reads the wall clock again (the timer does at every run).
  static void refreshNow();
  // The wall clock in seconds since 1970 (tests install their own; null:
  // the system's).
  static void setWallClock(std::function<uint32_t()> clock);
  // Forgets everything an object left in the queues (its destructor).
  static void forget(RTSec_Base* object);

  // The client's callbacks of the cache.
  static int sessionCallback(uint32_t requestId, int32_t status, void* session, void* holidays, uintptr_t user);
  static int uncachedTickCallback(uint32_t requestId, int32_t count, int32_t live, int32_t kind, void* items,
                                  uintptr_t user);

 private:
  friend class SecEntry;
  static void startTimer();
};

}  // namespace RTSecCache
