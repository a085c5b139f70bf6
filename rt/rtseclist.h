#pragma once
// Many symbols followed with one server request: a batch of symbols (a quote
// page), a server-side list by name, an option chain or a ranked list that
// the server refreshes. The items are owned by the list (RTSecurity objects
// unless OnSecCreateNew makes others); quote lists and tickers derive from it.
#include <cstdint>
#include <vector>

#include "platform/mfc/afx_string.h"
#include "rt/rtsecurity.h"
#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

class ZEVRT_API RTSecList : public std::vector<RTSec_Base*> {
 public:
  // Flag bits.
  static constexpr uint8_t kListRunning = 0x01;  // a list-shaped request is running
  static constexpr uint8_t kNewList = 0x02;      // the next reply starts a new list
  static constexpr uint8_t kRepeating = 0x04;    // the server refreshes the list

  RTSecList();
  // A copy holds clones of the items and no request of its own.
  RTSecList(const RTSecList& other);
  RTSecList& operator=(const RTSecList& other);
  virtual ~RTSecList();

  virtual void OnSecListStart(int count);
  virtual void OnSecListStop(void* data);
  virtual RTSec_Base* OnSecCreateNew();
  virtual void OnSecChanged(int index);
  virtual void OnSecClosed(int index);
  virtual int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value);

  // Creates one item per symbol (zero-terminated texts ended by an empty
  // one) and requests them.
  int SecRequest(const char* symbols, RTSecurityType type, const char* fields, int flag);
  // Requests the items first to last (last -1: to the end) in one request;
  // excluded items are skipped. 0 for an empty list.
  int SecRequest(int first, int last);
  void SecSymbolList(const char* symbols);
  uint32_t SecList(const char* name, RTSecurityType type, ServiceLimit limit);
  uint32_t SecOptionChain(const char* underlying, RTSecurityType type, const RTSec_OptionFilter& filter,
                          ServiceLimit limit);
  uint32_t SecRankedList(int first, int second, int third, int limit);
  // Every item's symbol followed by a zero, and a closing zero.
  CString SecSymbolList() const;

  int CloseEvent();
  void Clear();
  void RemoveAt(int index);
  RTSec_Base* At(int index) const { return at(static_cast<size_t>(index)); }
  void SetDefaultFields(const char* fields) { m_fields = fields ? fields : ""; }
  void Sort(int key);

  uint32_t GetRequestId() const { return m_requestId; }
  int GetPerItemFlag() const { return m_perItem; }
  const CString& GetFields() const { return m_fields; }
  RTSecurityType GetType() const { return m_type; }
  void SetServiceLimit(ServiceLimit limit) { m_limit = limit; }
  uint8_t GetFlagBits() const { return m_bits; }
  int GetPosition() const { return m_position; }

  static int ReqSecCallbackHelper(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value,
                                  uintptr_t user);

 protected:
  uint32_t m_requestId = 0;
  int m_perItem = 1;
  CString m_fields;
  RTSecurityType m_type = RTSEC_TYPE_NEW;
  ServiceLimit m_limit = SERVICE_NONE;
  uint8_t m_bits = 0;
  int m_position = 0;
  int m_sortKey = 0;

 private:
  void CopyFrom(const RTSecList& other);
  int FindByRequestId(uint32_t id);
};
