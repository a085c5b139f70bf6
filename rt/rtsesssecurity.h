#pragma once
// A real-time security that also follows the trading sessions and holidays
// of its symbol, through the security cache, and keeps its own copies of
// the last ones received. The main program's Security derives from it.
//
// Each session reply is installed as the security's rules (setSessHolInfo),
// so a Security has its exchange's sessions and holidays from its own symbol,
// without a chart handing them over.
#include <cstdint>

#include "rt/rtsecurity.h"
#include "rt/zevrt_api.h"

struct SESSION_INFO;
struct HOLIDAYS_INFO;

class ZEVRT_API RTSessSecurity : public RTSecurity {
 public:
  RTSessSecurity() = default;
  // Copies the security and the request-session flag; the session and
  // holiday copies are duplicated, the session request is not shared.
  RTSessSecurity(const RTSessSecurity& other);
  RTSessSecurity& operator=(const RTSessSecurity& other);
  ~RTSessSecurity() override;

  int CloseEvent() override;
  // The quote request, then the session request when the flag is set.
  int ReqSecurity(const char* symbol, const char* fields, RTSecurityType type, int flags,
                  ServiceLimit limit) override;
  // Closes the session request (and ends the quote request).
  void OnSecClosed() override;

  // A session reply: copies the record (and the holiday block when given)
  // into this security's own copies, then installs them as the security's
  // session rules (setSessHolInfo with SESSION_OWNER_SYMBOL) unless another
  // holder handed over rules of its own or the record is unusable. Result 0.
  virtual int ReqSessCallback(uint32_t requestId, int32_t status, SESSION_INFO* session, HOLIDAYS_INFO* holidays);
  virtual void OnSessChanged();
  virtual void OnSessClosed();

  void readSessHolInfo(bool request) { m_requestSession = request; }
  // Nonzero when the request was placed or cached rules were delivered; 0
  // when the security is not attached to a cache entry.
  int ReqSessionInfo(int unused = 0);

  uint32_t GetSessionRequestId() const { return m_sessionRequestId; }
  void SetSessionRequestId(uint32_t id) { m_sessionRequestId = id; }
  const SESSION_INFO* GetSessionCopy() const { return m_sessionCopy; }
  const HOLIDAYS_INFO* GetHolidayCopy() const { return m_holidayCopy; }

 protected:
  void CloseSessionRequest();
  void FreeCopies();
  // The kept copies as the security's rules, when they may replace the
  // held ones and differ from them.
  void InstallSymbolRules();
  void CopyFrom(const RTSessSecurity& other);

  uint32_t m_sessionRequestId = 0;
  bool m_requestSession = true;
  SESSION_INFO* m_sessionCopy = nullptr;
  HOLIDAYS_INFO* m_holidayCopy = nullptr;
};
