/*
 * Turns the server's entitlement record into maps of limits, remaining units and rights, charges
 * and gives back units against them, and keeps the symbol lists of the day. A kind without an
 * entry in the limit map counts as unlimited, and that test comes first in charging, giving back
 * and reading what is left. The two daily lists go to disk through an archive over CEncryptFile,
 * so the archive deals in plain bytes and the file in scrambled characters. A load also fixes the
 * date key that writes store. CUniverseDlg builds its lines from such an object.
 */
#include "rt/dataservicerights.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/modal.h"
#include "rt/rtserver.h"

// ----- CEncryptFile ----------------------------------------------------------------

void CEncryptFile::Encode(const uint8_t* bytes, size_t count, char* out) {
  // The offset is added modulo 256, then the low half goes out before the high half, each as '0'
  // plus 0 to 15. Byte 0x41 becomes 0x9C and is written as "<9". The caller provides 2 * count
  // characters at out; no terminator is added.
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i] + kScrambleOffset);
    out[2 * i] = static_cast<char>('0' + (c & 15));
    out[2 * i + 1] = static_cast<char>('0' + (c >> 4));
  }
}

size_t CEncryptFile::Decode(const char* text, size_t length, uint8_t* out) {
  size_t n = length / 2;
  // Same half order as Encode: "<9" gives 12 and 9, joined to 0x9C, and less 0x5B that is 0x41.
  // out needs room for length / 2 bytes.
  for (size_t i = 0; i < n; ++i) {
    unsigned lo = static_cast<uint8_t>(text[2 * i] - '0');
    unsigned hi = static_cast<uint8_t>(text[2 * i + 1] - '0');
    out[i] = static_cast<uint8_t>((lo | (hi << 4)) - kScrambleOffset);
  }
  return n;
}

UINT CEncryptFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  // One decoded byte takes two characters, so twice the count is asked of the base file. The
  // result counts decoded bytes: with 10 characters left in the file, a request for 8 bytes
  // answers 5.
  std::vector<char> text(static_cast<size_t>(count) * 2);
  UINT got = CFile::Read(text.data(), static_cast<UINT>(text.size()));
  return static_cast<UINT>(Decode(text.data(), got, static_cast<uint8_t*>(buffer)));
}

void CEncryptFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  std::vector<char> text(static_cast<size_t>(count) * 2);
  Encode(static_cast<const uint8_t*>(buffer), count, text.data());
  CFile::Write(text.data(), static_cast<UINT>(text.size()));
}

// ----- CDataServiceRights ------------------------------------------------------------

namespace {

CDataServiceRights::TimeSource s_timeSource = nullptr;

time_t today() { return s_timeSource ? s_timeSource() : std::time(nullptr); }

constexpr uint32_t kTopBit = 0x80000000u;
constexpr UINT kLeadingFiller = 47;
constexpr UINT kTrailingFiller = 37;

// memcpy lets the word stand at any alignment. On failure the position, the length left and v stay
// as they were.
bool readWord(const uint8_t*& p, size_t& left, uint32_t& v) {
  if (left < 4) return false;
  std::memcpy(&v, p, 4);
  p += 4;
  left -= 4;
  return true;
}

// A list of (key, value) pairs whose count must fit in what is left.
bool readPairs(const uint8_t*& p, size_t& left, std::vector<std::pair<uint32_t, uint32_t>>& out) {
  uint32_t count = 0;
  if (!readWord(p, left, count)) return false;
  // Each pair takes 8 bytes. Dividing what is left, rather than multiplying the count, cannot
  // overflow, and it bounds the reserve below. With 20 bytes left a count of 2 passes and 3 is
  // refused. After this test the reads in the loop cannot fail, which is why their results are not
  // looked at.
  if (count > left / 8) return false;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = 0, v = 0;
    readWord(p, left, k);
    readWord(p, left, v);
    out.emplace_back(k, v);
  }
  return true;
}

// A load skips the leading filler by its length and does not look at the trailing one, so the
// values carry no meaning.
void writeFiller(CArchive& ar, UINT count, std::mt19937& gen) {
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  ar.Write(bytes.data(), count);
}

}  // namespace

void CDataServiceRights::SetTimeSource(TimeSource source) { s_timeSource = source; }

CString CDataServiceRights::MakeDateKey(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char buf[32] = {};
  // Day, day of the year, month, year: 5 March 2024 gives "05065032024".
  std::strftime(buf, sizeof buf, "%d%j%m%Y", &local);
  return CString(buf);
}

void CDataServiceRights::CopyMap(const CMapStringToString& from, CMapStringToString& to) {
  // The target is emptied before the source is walked, so the two must be different maps.
  to.RemoveAll();
  POSITION pos = from.GetStartPosition();
  CString k, v;
  while (pos) {
    from.GetNextAssoc(pos, k, v);
    to.SetAt(k, v);
  }
}

CDataServiceRights& CDataServiceRights::operator=(const CDataServiceRights& other) {
  if (this == &other) return *this;
  // Reset also empties the date key and all three universes, so the target loses its own and does
  // not get the other's. Without the self test above, assigning an object to itself would clear
  // it.
  Reset();
  m_serviceName = other.m_serviceName;
  m_limits = other.m_limits;
  m_remaining = other.m_remaining;
  m_booleans = other.m_booleans;
  return *this;
}

uint32_t CDataServiceRights::GetEntitlementLimit(ServiceLimit limit) const {
  auto it = m_limits.find(limit);
  return it == m_limits.end() ? kUnlimited : it->second;
}

BOOL CDataServiceRights::IsServiceLimited(ServiceLimit limit) const { return GetEntitlementLimit(limit) != kUnlimited; }

BOOL CDataServiceRights::HasEntitlementLimitBeenReached(ServiceLimit limit) const {
  if (!IsServiceLimited(limit)) return FALSE;
  auto it = m_remaining.find(limit);
  // A limited kind for which no remaining count is held is treated as used up.
  return it == m_remaining.end() || it->second == 0;
}

uint32_t CDataServiceRights::GetCurrentUsage(ServiceLimit limit) const {
  if (!IsServiceLimited(limit)) return kUnlimited;
  auto it = m_remaining.find(limit);
  return it == m_remaining.end() ? 0 : it->second;
}

uint32_t CDataServiceRights::UtilizeService(ServiceLimit limit) {
  // Stops at 0, so a used-up count cannot wrap to 0xFFFFFFFF, which would read as kUnlimited. The
  // answer 0 stands for an unlimited kind as well as for a missing or used-up count;
  // HasEntitlementLimitBeenReached tells the first from the others.
  auto charge = [this](uint32_t kind) -> uint32_t {
    if (!IsServiceLimited(static_cast<ServiceLimit>(kind))) return 0;
    auto it = m_remaining.find(kind);
    if (it == m_remaining.end()) return 0;
    if (it->second == kUnlimited) return kUnlimited;  // not counted
    if (it->second > 0) --it->second;
    return it->second;
  };
  uint32_t kind = limit;
  // 0x80000005 charges 0x80000000 first and then kind 5, whose count is the result. The bare top
  // bit is a kind of its own and must be charged once only, hence the second test.
  if ((kind & kTopBit) && kind != kTopBit) {
    charge(kTopBit);
    kind &= ~kTopBit;
  }
  return charge(kind);
}

uint32_t CDataServiceRights::FreeServiceUsage(ServiceLimit limit) {
  auto giveBack = [this](uint32_t kind) -> uint32_t {
    if (!IsServiceLimited(static_cast<ServiceLimit>(kind))) return 0;
    // operator[] creates a missing count at 0, so the first unit given back makes it 1. Charging,
    // in contrast, adds no entry.
    uint32_t& left = m_remaining[kind];
    if (left == kUnlimited) return kUnlimited;
    return ++left;
  };
  uint32_t kind = limit;
  if ((kind & kTopBit) && kind != kTopBit) {
    giveBack(kTopBit);
    kind &= ~kTopBit;
  }
  return giveBack(kind);
}

int CDataServiceRights::GetServiceBoolean(ServiceBoolean flag) const {
  auto it = m_booleans.find(flag);
  return it == m_booleans.end() ? 0 : it->second;
}

const char* CDataServiceRights::GetServiceName() const {
  // The pointer belongs to m_serviceName, so it must not be kept across Reset, SetUnlimited,
  // SetFromServer or an assignment.
  return m_serviceName.IsEmpty() ? nullptr : m_serviceName.GetString();
}

ServiceLimit CDataServiceRights::GetServiceLimitFromPageType(int pageType) {
  if (pageType == 23) return SERVICE_CUSTOM_PAGES;
  if (pageType == 24) return SERVICE_OPTION_PAGES;
  if (pageType == 25) return SERVICE_DOW30_PAGES;
  if (pageType >= 26 && pageType <= 43) return SERVICE_RANKED_PAGES;
  // A type not matched above is passed through as the kind number: page type 5 counts as kind 5,
  // while 26 to 43 share a single kind.
  return static_cast<ServiceLimit>(pageType);
}

void CDataServiceRights::Reset() {
  m_serviceName.Empty();
  m_limits.clear();
  m_remaining.clear();
  m_booleans.clear();
  m_dateKey.Empty();
  m_symbolUniverse.RemoveAll();
  m_quoteUniverse.clear();
  m_intraUniverse.RemoveAll();
}

void CDataServiceRights::SetUnlimited() {
  m_serviceName = "Unlimited service";
  // A missing limit already means unlimited, but limits set by an earlier record have to be
  // overwritten. Entries under keys not written here stay.
  for (uint32_t k = 0; k <= SERVICE_LAST_KIND; ++k) {
    m_limits[k] = kUnlimited;
    m_remaining[k] = kUnlimited;
  }
  m_limits[kTopBit] = kUnlimited;
  m_remaining[kTopBit] = kUnlimited;
  for (uint32_t b = 0; b <= SERVICE_BOOLEAN_LAST; ++b) m_booleans[b] = 1;
}

int CDataServiceRights::SetFromServer(const void* record, size_t length) {
  if (!record) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(record);
  size_t left = length;
  uint32_t skipped = 0, nameLength = 0;
  std::vector<std::pair<uint32_t, uint32_t>> remaining, limits, booleans;
  // Everything is parsed into local lists first, so a refused record leaves the object as it was.
  // The calls must keep the order of the record, since each moves p and left on. The shortest
  // record accepted has 20 bytes: the skipped word, three counts of 0 and a name length of 0.
  // Bytes after the name are ignored.
  if (!readWord(p, left, skipped) || !readPairs(p, left, remaining) || !readPairs(p, left, limits) ||
      !readPairs(p, left, booleans) || !readWord(p, left, nameLength) || nameLength > left) {
    return 0;
  }
  CString name(reinterpret_cast<const char*>(p), static_cast<int>(nameLength));
  int nul = name.Find('\0');
  if (nul >= 0) name = name.Left(nul);

  // m_limits is left out here because its old entries are merged with the new ones. A key repeated
  // within a list ends with its last value.
  m_remaining.clear();
  m_booleans.clear();
  for (auto [k, v] : remaining) m_remaining[k] = v;
  for (auto [k, v] : limits) m_limits[k] = v;
  for (auto [k, v] : booleans) m_booleans[k] = static_cast<int32_t>(v);
  m_serviceName = name;
  return 1;
}

// ----- Universes -----------------------------------------------------------------------

BOOL CDataServiceRights::IsSymbolInSymbolUniverse(const char* symbol) const {
  CString v;
  return symbol && m_symbolUniverse.Lookup(symbol, v);
}

void CDataServiceRights::AddSymbolToSymbolUniverse(const char* symbol) {
  // The map serves as a set: key and value are the same text, and only the keys are used.
  if (symbol && !IsSymbolInSymbolUniverse(symbol)) m_symbolUniverse.SetAt(symbol, symbol);
}

void CDataServiceRights::RemoveSymbolFromSymbolUniverse(const char* symbol) {
  if (symbol) m_symbolUniverse.RemoveKey(symbol);
}

int CDataServiceRights::GetSymbolUniverseSize() const { return static_cast<int>(m_symbolUniverse.GetCount()); }
void CDataServiceRights::EmptySymbolUniverse() { m_symbolUniverse.RemoveAll(); }

BOOL CDataServiceRights::IsSymbolInIntraHistoryUniverse(const char* symbol) const {
  CString v;
  return symbol && m_intraUniverse.Lookup(symbol, v);
}

void CDataServiceRights::AddSymbolToIntraHistoryUniverse(const char* symbol) {
  if (symbol && !IsSymbolInIntraHistoryUniverse(symbol)) m_intraUniverse.SetAt(symbol, symbol);
}

int CDataServiceRights::GetIntraHistoryUniverseSize() const { return static_cast<int>(m_intraUniverse.GetCount()); }
void CDataServiceRights::EmptyIntraHistoryUniverse() { m_intraUniverse.RemoveAll(); }

int CDataServiceRights::AddSymbolToQuoteUniverse(const char* symbol) {
  if (!symbol) return 0;
  return ++m_quoteUniverse[CString(symbol)];
}

int CDataServiceRights::RemoveSymbolFromQuoteUniverse(const char* symbol) {
  if (!symbol) return 0;
  auto it = m_quoteUniverse.find(CString(symbol));
  if (it == m_quoteUniverse.end()) return 0;
  // The symbol is dropped when its last quote goes, so GetQuoteUniverseSize counts symbols, not
  // quotes: two quotes on one symbol make a size of 1, before and after the first removal.
  int left = --it->second;
  if (left <= 0) {
    m_quoteUniverse.erase(it);
    return 0;
  }
  return left;
}

int CDataServiceRights::IsSymbolInQuoteUniverse(const char* symbol) const {
  if (!symbol) return 0;
  auto it = m_quoteUniverse.find(CString(symbol));
  return it == m_quoteUniverse.end() ? 0 : it->second;
}

int CDataServiceRights::GetQuoteUniverseSize() const { return static_cast<int>(m_quoteUniverse.size()); }

void CDataServiceRights::SymbolUniverse(CStringArray& symbols) const {
  symbols.RemoveAll();
  // The symbols come in the map's own order, not in the order of access.
  POSITION pos = m_symbolUniverse.GetStartPosition();
  CString k, v;
  while (pos) {
    m_symbolUniverse.GetNextAssoc(pos, k, v);
    symbols.Add(k);
  }
}

void CDataServiceRights::IntraHistoryUniverse(CStringArray& symbols) const {
  symbols.RemoveAll();
  POSITION pos = m_intraUniverse.GetStartPosition();
  CString k, v;
  while (pos) {
    m_intraUniverse.GetNextAssoc(pos, k, v);
    symbols.Add(k);
  }
}

int CDataServiceRights::LoadUniverse(const char* path, CMapStringToString& universe) {
  universe.RemoveAll();
  // Set before any exit, so even a failed load leaves a key for WriteUniverse. Reset and
  // assignment empty it, and a file written with an empty key matches no day. A session that runs
  // past midnight still writes the day of its load, and a load on the new day then discards the
  // file.
  m_dateKey = MakeDateKey(today());
  if (!path || !*path) return 0;
  try {
    CEncryptFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return 0;
    // Read into a local map, so a file that breaks off halfway leaves none of its symbols in
    // universe.
    CMapStringToString read;
    {
      // The archive works through the file, so the inner block ends its life before the file is
      // closed.
      CArchive ar(&file, CArchive::load);
      uint8_t filler[kLeadingFiller];
      // 47 bytes here are 94 characters on disk.
      if (ar.Read(filler, kLeadingFiller) != kLeadingFiller) return 0;
      CString key;
      ar >> key;
      if (key != m_dateKey) return 0;  // another day's file: today starts empty
      read.Serialize(ar);
      ar.Close();
    }
    file.Close();
    CopyMap(read, universe);
    return 1;
  } catch (CException&) {
    universe.RemoveAll();
    return 0;
  }
}

int CDataServiceRights::WriteUniverse(const char* path, const CMapStringToString& universe) const {
  if (!path || !*path) return 0;
  // Declared outside the try block so that the handler can still reach the file and abort it.
  CEncryptFile file;
  try {
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::modeAtomicReplace | CFile::typeBinary)) {
      return 0;
    }
    std::mt19937 gen(static_cast<uint32_t>(std::time(nullptr)));
    CArchive ar(&file, CArchive::store);
    writeFiller(ar, kLeadingFiller, gen);
    ar << m_dateKey;
    // Serialize serves loading and storing alike and is therefore not const; this archive only
    // stores.
    const_cast<CMapStringToString&>(universe).Serialize(ar);
    writeFiller(ar, kTrailingFiller, gen);
    // The archive buffers its output, so it must be closed before the file. An exception from
    // either close ends in Abort instead of a result of 1.
    ar.Close();
    file.Close();
    return 1;
  } catch (CException&) {
    file.Abort();
    return 0;
  }
}

int CDataServiceRights::LoadSymbolUniverse(const char* path) { return LoadUniverse(path, m_symbolUniverse); }
int CDataServiceRights::LoadIntraHistoryUniverse(const char* path) { return LoadUniverse(path, m_intraUniverse); }
int CDataServiceRights::WriteSymbolUniverse(const char* path) const { return WriteUniverse(path, m_symbolUniverse); }
int CDataServiceRights::WriteIntraHistoryUniverse(const char* path) const {
  return WriteUniverse(path, m_intraUniverse);
}

// ----- CUniverseDlg -------------------------------------------------------------------------

CUniverseDlg::CUniverseDlg(HWND parent, CDataServiceRights* rights)
    : m_parent(parent), m_rights(rights ? rights : &g_appDataServiceRights) {}

void CUniverseDlg::FindSymbolIndex(CString&, const char*) {}

void CUniverseDlg::Fill(ServiceLimit limit, bool intraday, std::vector<CString>& lines, CString& text) {
  lines.clear();
  uint32_t max = m_rights->GetEntitlementLimit(limit);
  bool connected = RTServer::IsConnected();
  bool unlimited = max == CDataServiceRights::kUnlimited;
  // Filling the dialog changes the data here: with no limit and a connection the universe itself
  // is emptied. Offline the kept symbols are listed instead.
  if (unlimited && connected) {
    if (intraday) {
      m_rights->EmptyIntraHistoryUniverse();
      lines.emplace_back("Intraday History Downloads unlimited.");
    } else {
      m_rights->EmptySymbolUniverse();
      lines.emplace_back("Total number of symbols tracked daily is unlimited.");
    }
  } else {
    CStringArray symbols;
    if (intraday) {
      m_rights->IntraHistoryUniverse(symbols);
    } else {
      m_rights->SymbolUniverse(symbols);
    }
    for (INT_PTR i = 0; i < symbols.GetSize(); ++i) {
      CString hint;
      FindSymbolIndex(hint, symbols[i]);
      CString line;
      if (hint.IsEmpty()) {
        line = symbols[i];
      } else {
        line.Format("%s\t%s", symbols[i].GetString(), hint.GetString());
      }
      lines.push_back(line);
    }
    if (lines.empty()) {
      lines.emplace_back(intraday ? "No intraday data accessed while online today."
                                  : "No symbols accessed while online today.");
    }
  }
  if (unlimited) {
    if (connected) {
      text = intraday ? "Intraday History Downloads unlimited" : "Total number of symbols tracked daily is unlimited.";
    } else {
      text = "Remaining symbol positions unknown (running offline)";
    }
  } else {
    int64_t used = intraday ? m_rights->GetIntraHistoryUniverseSize() : m_rights->GetSymbolUniverseSize();
    // 64-bit arithmetic keeps the difference from wrapping. A limit of 50 with 12 symbols gives
    // 38; a limit of 10 with 12 gives -2 and shows 0; results beyond the int range stop at
    // INT32_MAX, as %d takes an int.
    int64_t left = static_cast<int64_t>(max) - used;
    text.Format("%d symbol positions remaining", static_cast<int>(left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : left));
  }
}

BOOL CUniverseDlg::OnInitDialog() {
  Fill(SERVICE_SYMBOL_POSITIONS, false, m_symbolLines, m_symbolText);
  Fill(SERVICE_INTRADAY_HISTORY, true, m_intraLines, m_intraText);
  return TRUE;
}

INT_PTR CUniverseDlg::DoModal() {
  // Called directly, so the lines and texts are ready before the request goes out. The request
  // carries this object by pointer, so it must live until runModal returns.
  OnInitDialog();
  platform::ModalRequest request;
  request.kind = platform::ModalKind::Dialog;
  request.owner = m_parent;
  request.caption = "Accessed Symbols";
  request.text = "Service Usage - These lists are reset daily";
  request.object = this;
  return platform::runModal(request);
}
