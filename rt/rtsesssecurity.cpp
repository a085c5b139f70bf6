/*
 * Requests the trading sessions and holidays of a security's symbol and turns the replies into the
 * security's rules. ReqSecurity places the quote request and then, if the flag is set, the session
 * request through the cache entry. The reply arrives in ReqSessCallbackHelper, which finds the
 * object and hands the records to ReqSessCallback; that copies them and calls InstallSymbolRules.
 * The copies belong to this object alone, while the installed rules are separate counted holders.
 */
#include "rt/rtsesssecurity.h"

#include <cstring>
#include <new>

#include "rt/cache/seccache.h"
#include "rt/liveobjects.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"

RTSessSecurity::RTSessSecurity(const RTSessSecurity& other) : RTSecurity(other) { CopyFrom(other); }

RTSessSecurity& RTSessSecurity::operator=(const RTSessSecurity& other) {
  if (this == &other) return *this;
  RTSecurity::operator=(other);
  // The session request was placed for the former symbol, so it ends here. CopyFrom overwrites
  // only what the other object has, so the old copies must go first or they would leak or outlive
  // the assignment.
  CloseSessionRequest();
  FreeCopies();
  CopyFrom(other);
  return *this;
}

RTSessSecurity::~RTSessSecurity() {
  try {
    RTSessSecurity::CloseEvent();
  } catch (...) {
  }
  // CloseEvent frees the copies too, but it may throw before it gets there. FreeCopies nulls both
  // pointers, so a second call does nothing.
  FreeCopies();
}

void RTSessSecurity::CopyFrom(const RTSessSecurity& other) {
  m_requestSession = other.m_requestSession;
  if (other.m_sessionCopy) {
    m_sessionCopy = new (std::nothrow) SESSION_INFO;
    if (m_sessionCopy) std::memcpy(m_sessionCopy, other.m_sessionCopy, sizeof(SESSION_INFO));
  }
  if (other.m_holidayCopy) {
    m_holidayCopy = copyHolidaysInfo(other.m_holidayCopy, holidaysInfoSize(other.m_holidayCopy));
  }
}

void RTSessSecurity::CloseSessionRequest() { RTServer::CloseEvent(m_sessionRequestId); }

void RTSessSecurity::FreeCopies() {
  delete m_sessionCopy;
  m_sessionCopy = nullptr;
  freeHolidaysInfo(m_holidayCopy);
  m_holidayCopy = nullptr;
}

int RTSessSecurity::CloseEvent() {
  CloseSessionRequest();
  FreeCopies();
  RTSecurity::CloseEvent();
  return 1;
}

int RTSessSecurity::ReqSecurity(const char* symbol, const char* fields, RTSecurityType type, int flags,
                                ServiceLimit limit) {
  int result = RTSecurity::ReqSecurity(symbol, fields, type, flags, limit);
  // A failed quote request places no session request. The result is the quote request's alone: a
  // session request that fails is not reported.
  if (result && m_requestSession) ReqSessionInfo(0);
  return result;
}

void RTSessSecurity::OnSecClosed() {
  CloseSessionRequest();
  // The quote request ended too: its id is no longer the object's.
  RTSec_Base::OnSecClosed();
}

int RTSessSecurity::ReqSessionInfo(int) {
  if (!m_pEntry) return 0;
  CloseSessionRequest();
  return m_pEntry->requestSession(this) ? 1 : 0;
}

int RTSessSecurity::ReqSessCallback(uint32_t, int32_t status, SESSION_INFO* session, HOLIDAYS_INFO* holidays) {
  if (status < 0) return 0;
  if (session) {
    if (!m_sessionCopy) m_sessionCopy = new (std::nothrow) SESSION_INFO;
    if (m_sessionCopy) std::memcpy(m_sessionCopy, session, sizeof(SESSION_INFO));
  }
  if (holidays && holidays->sNumHolidays >= 0) {
    // The new block is copied before the old one is freed, so a failed allocation keeps the
    // previous holidays. A reply without holidays keeps them too.
    HOLIDAYS_INFO* copy = copyHolidaysInfo(holidays, holidaysInfoSize(holidays));
    if (copy) {
      freeHolidaysInfo(m_holidayCopy);
      m_holidayCopy = copy;
    }
  }
  // Bars, gap filling and staleness follow the rules held, so the symbol's
  // own replace the default ones as soon as they arrive.
  InstallSymbolRules();
  return 0;
}

namespace {

bool sameSession(const SESSION_INFO& a, const SESSION_INFO& b) {
  SESSION_INFO x = a, y = b;
  // The owner byte tells who installed a record, not what its rules are, so it is blanked in both.
  // The packed record has no padding, which lets memcmp compare the rest.
  x.owner = y.owner = 0;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

bool sameHolidays(const CHolidaysInfo* held, const HOLIDAYS_INFO* copy) {
  const HOLIDAYS_INFO* h = held ? held->info() : nullptr;
  if (!h || !copy) return !h && !copy;
  const size_t n = holidaysInfoSize(h);
  return n == holidaysInfoSize(copy) && std::memcmp(h, copy, n) == 0;
}

}  // namespace

void RTSessSecurity::InstallSymbolRules() {
  if (!m_sessionCopy || !sessionInfoUsable(m_sessionCopy)) return;
  CSessionInfo* held = m_sessionRules;
  // Rules from another owner, such as SESSION_OWNER_HOLDER, stay; the reply is then held only in
  // the copies.
  if (held && held->owner != SESSION_OWNER_DEFAULT && held->owner != SESSION_OWNER_SYMBOL) return;
  if (held && held->owner == SESSION_OWNER_SYMBOL && sameSession(*held, *m_sessionCopy) &&
      sameHolidays(m_holidayRules, m_holidayCopy))
    return;
  auto* session = new (std::nothrow) CSessionInfo(m_sessionCopy);
  if (!session) return;
  CHolidaysInfo* holidays = nullptr;
  if (m_holidayCopy) {
    HOLIDAYS_INFO* block = copyHolidaysInfo(m_holidayCopy, holidaysInfoSize(m_holidayCopy));
    holidays = block ? new (std::nothrow) CHolidaysInfo(block) : nullptr;
    if (!holidays) {
      // Out of memory: the rules held so far stay, whole.
      freeHolidaysInfo(block);
      releaseSessionInfo(session);
      return;
    }
  }
  setSessHolInfo(session, holidays, SESSION_OWNER_SYMBOL);
  // Gives back the use each holder was constructed with, so only uses taken elsewhere keep it
  // alive.
  releaseSessionInfo(session);
  if (holidays) releaseHolidaysInfo(holidays);
}

void RTSessSecurity::OnSessChanged() {}
void RTSessSecurity::OnSessClosed() { CloseSessionRequest(); }

int RTSecurity::ReqSessCallbackHelper(uint32_t requestId, int32_t status, void* session, void* holidays,
                                      uintptr_t user) {
  if (!user) return 0;
  RTSec_Base* object = zevrt::liveObject<RTSec_Base>(user, zevrt::LiveKind::Security);
  auto* security = dynamic_cast<RTSessSecurity*>(object);
  if (!security) return 0;
  try {
    // A reply whose id is not the current request's is dropped, still with result 1; 0 means that
    // the user value led to no live session security.
    if (requestId == 0 || requestId != security->GetSessionRequestId()) return 1;
    if (status < 0) {
      security->OnSessClosed();
    } else {
      security->ReqSessCallback(requestId, status, static_cast<SESSION_INFO*>(session),
                                static_cast<HOLIDAYS_INFO*>(holidays));
      security->OnSessChanged();
    }
  } catch (...) {
  }
  return 1;
}
