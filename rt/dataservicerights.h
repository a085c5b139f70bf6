#pragma once
// The user's data-service entitlements: limits, remaining units and on-off
// rights as the server sends them, and today's universes (symbols accessed,
// intraday histories fetched, open quotes), the first two kept per day in
// scrambled files.
//
// Universe file (everything scrambled by CEncryptFile; framework archive
// encoding): 47 filler bytes, the date key as an archived string ("%d%j%m%Y"
// of the local date), the universe as an archived string-to-string map,
// 37 filler bytes. A file of another day loads as empty.
#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

#include "platform/mfc/afx.h"
#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

// A file that stores every byte as two characters, scrambled by a fixed
// offset of this program.
class ZEVRT_API CEncryptFile : public CFile {
 public:
  static constexpr uint8_t kScrambleOffset = 0x5B;

  CEncryptFile() = default;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;

  static void Encode(const uint8_t* bytes, size_t count, char* out);
  // Two characters per byte; a trailing odd character is ignored.
  static size_t Decode(const char* text, size_t length, uint8_t* out);
};

class ZEVRT_API CDataServiceRights : public CObject {
 public:
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  CDataServiceRights() = default;
  CDataServiceRights(const CDataServiceRights& other) { *this = other; }
  // Name, limits, remaining units and rights; not the universes.
  CDataServiceRights& operator=(const CDataServiceRights& other);

  uint32_t GetEntitlementLimit(ServiceLimit limit) const;
  BOOL IsServiceLimited(ServiceLimit limit) const;
  BOOL HasEntitlementLimitBeenReached(ServiceLimit limit) const;
  // Remaining units of a limited kind (0 when none recorded); -1 otherwise.
  uint32_t GetCurrentUsage(ServiceLimit limit) const;
  // Charges (or gives back) one unit and returns the remaining count. A kind
  // with the top bit set also charges SERVICE_SYMBOL_POSITIONS. Not limited: 0.
  uint32_t UtilizeService(ServiceLimit limit);
  uint32_t FreeServiceUsage(ServiceLimit limit);
  int GetServiceBoolean(ServiceBoolean flag) const;
  // Null while no name was sent.
  const char* GetServiceName() const;
  static ServiceLimit GetServiceLimitFromPageType(int pageType);

  void Reset();
  void SetUnlimited();
  // An entitlement record of the server: a skipped word, then three lists
  // (remaining units, limits, rights) each as a count and (key, value)
  // pairs, then the service name as a length and characters; 32-bit
  // little-endian words. Limits not repeated keep their values. A record
  // whose counts run past `length` bytes is refused whole (result 0).
  int SetFromServer(const void* record, size_t length);

  // The symbols accessed today.
  BOOL IsSymbolInSymbolUniverse(const char* symbol) const;
  void AddSymbolToSymbolUniverse(const char* symbol);
  void RemoveSymbolFromSymbolUniverse(const char* symbol);
  int GetSymbolUniverseSize() const;
  void EmptySymbolUniverse();
  // The symbols whose intraday history was fetched today.
  BOOL IsSymbolInIntraHistoryUniverse(const char* symbol) const;
  void AddSymbolToIntraHistoryUniverse(const char* symbol);
  int GetIntraHistoryUniverseSize() const;
  void EmptyIntraHistoryUniverse();
  // Open quotes per symbol.
  int AddSymbolToQuoteUniverse(const char* symbol);
  int RemoveSymbolFromQuoteUniverse(const char* symbol);
  int IsSymbolInQuoteUniverse(const char* symbol) const;
  int GetQuoteUniverseSize() const;

  // Today's universe from a file; stays empty for a missing, unreadable or
  // other day's file. 1 when read.
  int LoadSymbolUniverse(const char* path);
  int LoadIntraHistoryUniverse(const char* path);
  // The universe with the kept date key; 1 when written (a failed write
  // leaves the old file).
  int WriteSymbolUniverse(const char* path) const;
  int WriteIntraHistoryUniverse(const char* path) const;
  void SymbolUniverse(CStringArray& symbols) const;
  void IntraHistoryUniverse(CStringArray& symbols) const;
  const CString& GetDateKey() const { return m_dateKey; }

  // "%d%j%m%Y" of the local date of `when`.
  static CString MakeDateKey(time_t when);
  // Where "today" comes from (null: the system clock); for tests.
  using TimeSource = time_t (*)();
  static void SetTimeSource(TimeSource source);

 private:
  int LoadUniverse(const char* path, CMapStringToString& universe);
  int WriteUniverse(const char* path, const CMapStringToString& universe) const;
  static void CopyMap(const CMapStringToString& from, CMapStringToString& to);

  CString m_serviceName;
  std::map<uint32_t, uint32_t> m_limits;
  std::map<uint32_t, uint32_t> m_remaining;
  std::map<uint32_t, int32_t> m_booleans;
  CString m_dateKey;
  CMapStringToString m_symbolUniverse;
  std::map<CString, int> m_quoteUniverse;
  CMapStringToString m_intraUniverse;
};

// The process-wide entitlements, filled by the network callback.
extern ZEVRT_API CDataServiceRights g_appDataServiceRights;

// "Accessed Symbols" (dialog 5300): today's two universes with the units
// left. The lists and texts are built by OnInitDialog; the dialog runs
// through the modal hook.
class ZEVRT_API CUniverseDlg {
 public:
  static constexpr int IDD = 5300;
  static constexpr int IDC_SYMBOL_LIST = 8021;
  static constexpr int IDC_INTRA_LIST = 8022;
  static constexpr int IDC_SYMBOL_TEXT = 5192;
  static constexpr int IDC_INTRA_TEXT = 5193;

  explicit CUniverseDlg(HWND parent = nullptr, CDataServiceRights* rights = nullptr);
  virtual ~CUniverseDlg() = default;

  virtual BOOL OnInitDialog();
  INT_PTR DoModal();
  // Hook: a text shown beside a symbol (empty: the symbol alone).
  virtual void FindSymbolIndex(CString& text, const char* symbol);

  std::vector<CString> m_symbolLines;
  std::vector<CString> m_intraLines;
  CString m_symbolText;
  CString m_intraText;

 private:
  void Fill(ServiceLimit limit, bool intraday, std::vector<CString>& lines, CString& text);
  HWND m_parent;
  CDataServiceRights* m_rights;
};
