#pragma once
// The security cache as the real-time securities see it.
//
// Every real-time security attaches to the cache entry of its symbol; the
// entry keeps the latest field values (also while the server is away),
// sessions and tick stores, shared between processes through the cache
// files. The cache also owns the end-of-day queue and the 300 ms replay
// timer that hands queued records to every security that is ready.
//
// The cache files are not kept yet: the cache counts as switched off
// (isEnabled() false), so attach gives no entry, detach does nothing, reads
// give 0 with the status untouched and stores give false. Securities then
// read their own fields and get status -2 ("not attached") from the cached
// accessors. The end-of-day queue and the replay timer already work: the
// timer starts when the cache opens or when the first records are queued.
#include <cstdint>
#include <vector>

#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

struct SESSION_INFO;
struct HOLIDAYS_INFO;
struct RTSecChange;
class RTSec_Base;
class RTSecurity;
class RTSessSecurity;

namespace RTSecCache {

// The cache entry of one symbol while at least one object is attached.
class ZEVRT_API SecEntry {
 public:
  // Field reads: status -4 when the field is not stored.
  int32_t getInt(int field, int32_t* status);
  float getFloat(int field, int32_t* status);
  const char* getString(int field, int32_t* status);
  // Stores a field update from the server before the object sees it; a
  // negative status marks the symbol unknown. True when stored.
  bool setField(int32_t status, int field, const void* value);
  // The record's session block; true when it is known.
  bool sessionInfo(SESSION_INFO** session, HOLIDAYS_INFO** holidays);
  // Asks the server for the symbol's sessions and serves the cached ones.
  bool requestSession(RTSessSecurity* security);
  bool requestTicks(RTSecurity* security, const TICKDATA* request, int32_t flags, ServiceLimit limit);
  void closeTicks(RTSecurity* security);
  void applyChange(const RTSecChange* change);
  int attachCount() const { return m_attachCount; }

 private:
  int m_attachCount = 0;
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
  // The entry of the symbol, stored in the object (null when there is none);
  // offline, the cached fields of the list are replayed to the object.
  static SecEntry* attach(const char* symbol, RTSec_Base* object, const char* fields);
  static void detach(SecEntry* entry, RTSec_Base* object);

  // End-of-day records of a reply, normalised, for the timer's replay (see
  // RTSecurity::ReqEODCallbackHelper). A count of 0 or less ends the reply.
  static void queueEod(RTSecurity* security, int32_t count, int32_t done, const RTPRICEREC* records);
  // Drops what is queued for the security.
  static void dropEod(RTSecurity* security);
  // The records queued for the security and the queue's flags (bit 0 done,
  // bit 1 ended); false when nothing is queued.
  static bool queuedEod(const RTSecurity* security, std::vector<RTPRICEREC>* records, uint8_t* flags);

  // One run of the replay timer.
  static void replay();
  // Seconds since 1970 as of the last timer run.
  static uint32_t now();
  // Forgets everything an object left in the queues (its destructor).
  static void forget(RTSec_Base* object);

 private:
  static void startTimer();
};

}  // namespace RTSecCache
