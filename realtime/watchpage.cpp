/*
 * Runs one page of a quote list: its rows and columns, the server fields it needs, its share of
 * the data-service rights, and its changed and dirty rows. The shown columns determine the field
 * list, so that list is rebuilt when columns are set up or read. On connection a page takes a unit
 * of its page limit, checks its rows against the symbol and quote universes and only then requests
 * them; on disconnection rows are closed and the unit goes back. Ranked pages get their rows from
 * the server instead and drop the old ones when a new list starts. Serialize settles the page's
 * state and rights before it accepts the rows of a file.
 */
#include "realtime/watchpage.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <vector>

#include "platform/win32/debug.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"

IMPLEMENT_SERIAL(CWatchPage, CObject, 0)

namespace {

constexpr uint8_t kNotRequested = RTSec_Base::kExcluded;
constexpr uint8_t kAllRepaint = CWatchObj::kRepaintFormat | CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat;

// The third value is the page type, which Serialize writes to files, so an entry must keep its
// number. The types run from 23 to 43 without a gap, and typeOfOldFile relies on the order from 26
// on.
const WatchPageType kPageTypes[CWatchPage::kPageTypeCount] = {
    {"Custom Page", "A blank quote page for you to enter your securities", 23, 1},
    {"Options Page", "A quote page listing all options for a security", 24, 0},
    {"Dow 30", "Dow Jones Industrial Average", 25, 0},
    {"NYSE % Gainers", "NYSE securities with the most positive percentage gain per share", 26, 0},
    {"NYSE % Losers", "NYSE securities with the most negative percentage loss per share", 27, 0},
    {"NYSE $ Gainers", "NYSE securities with the most dollar amount gain per share", 28, 0},
    {"NYSE $ Losers", "NYSE securities with the most dollar amount loss per share", 29, 0},
    {"NYSE Most Active - Trades", "NYSE securities with the largest volume of trades", 30, 0},
    {"NYSE Most Active - Volume", "NYSE securities with the largest volume of shares traded", 31, 0},
    {"NASDAQ % Gainers", "NASDAQ securities with the most positive percentage gain per share", 32, 0},
    {"NASDAQ % Losers", "NASDAQ securities with the most negative percentage loss per share", 33, 0},
    {"NASDAQ $ Gainers", "NASDAQ securities with the most dollar amount gain per share", 34, 0},
    {"NASDAQ $ Losers", "NASDAQ securities with the most dollar amount loss per share", 35, 0},
    {"NASDAQ Most Active - Trades", "NASDAQ securities with the largest volume of trades", 36, 0},
    {"NASDAQ Most Active - Volume", "NASDAQ securities with the largest volume of shares traded", 37, 0},
    {"AMEX % Gainers", "AMEX securities with the most positive percentage gain per share", 38, 0},
    {"AMEX % Losers", "AMEX securities with the most negative percentage loss per share", 39, 0},
    {"AMEX $ Gainers", "AMEX securities with the most dollar amount gain per share", 40, 0},
    {"AMEX $ Losers", "AMEX securities with the most dollar amount loss per share", 41, 0},
    {"AMEX Most Active - Trades", "AMEX securities with the largest volume of trades", 42, 0},
    {"AMEX Most Active - Volume", "AMEX securities with the largest volume of shares traded", 43, 0},
};

// A fixed list, requested as it stands by RequestDow30; the page does not ask the server who
// belongs to it.
constexpr const char* kDow30Symbols[] = {"AA", "ALD", "AXP", "BA",  "CAT", "CHV", "DD",  "DIS", "EK",  "GE",
                                  "GM", "GT",  "HWP", "IBM", "IP",  "JNJ", "JPM", "KO",  "MCD", "MMM",
                                  "MO", "MRK", "PG",  "S",   "T",   "TRV", "UK",  "UTX", "WMT", "XON"};

// Old files numbered the page types from 0.
int32_t typeOfOldFile(int32_t type) {
  if (type == 0) return CWatchPage::kCustom;
  // Old type 1 becomes 26, NYSE % Gainers, and 18 becomes 43, AMEX Most Active - Volume.
  if (type >= 1 && type <= 18) return type + 25;
  if (type == 19) return CWatchPage::kOptions;
  return type;
}

ServiceLimit limitOf(int32_t type) { return CDataServiceRights::GetServiceLimitFromPageType(type); }

void addField(CString& list, int32_t field) {
  // A field number is kept as one character of the string, so it must fit in a byte, and 0 or less
  // names no field.
  if (field <= 0 || field > 255) return;
  const char c = static_cast<char>(field);
  for (int i = 0; i < list.GetLength(); ++i)
    if (list[i] == c) return;
  list += c;
}

}  // namespace

// The universe counts and limits, read once per walk over the rows.
struct CWatchPage::Universes {
  uint32_t symbolCount = 0, symbolLimit = CDataServiceRights::kUnlimited;
  uint32_t quoteCount = 0, quoteLimit = CDataServiceRights::kUnlimited;
  bool symbolLimited() const { return symbolLimit != CDataServiceRights::kUnlimited; }
  bool quoteLimited() const { return quoteLimit != CDataServiceRights::kUnlimited; }
  static Universes read() {
    Universes u;
    u.symbolCount = static_cast<uint32_t>(g_appDataServiceRights.GetSymbolUniverseSize());
    u.symbolLimit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
    u.quoteCount = static_cast<uint32_t>(g_appDataServiceRights.GetQuoteUniverseSize());
    u.quoteLimit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_QUOTE_SYMBOLS);
    return u;
  }
};

const WatchPageType* CWatchPage::PageTypes() { return kPageTypes; }

// Returns null for a type outside the table, which a damaged file can bring.
const WatchPageType* CWatchPage::FindPageType(int32_t type) {
  for (const WatchPageType& t : kPageTypes)
    if (t.type == type) return &t;
  return nullptr;
}

CWatchPage::CWatchPage() {
  m_type = RTSEC_TYPE_NEW;
  m_asWatchPage = this;
}

CWatchPage::~CWatchPage() {
  ReleasePageUnit();
  // The map and the queue refer to rows, so both are emptied before the page goes.
  m_changedRows.RemoveAll();
  m_queue.ClearDirtyRows();
  // The columns belong to the document, which deletes them; a page without
  // one deletes its own.
  if (!m_doc) DeleteColumns();
  // RemoveAll drops the pointers without deleting the columns.
  m_columns.RemoveAll();
}

// ----- Columns ----------------------------------------------------------------

void CWatchPage::useColumns(const CObList& defaults, bool allowAlarm) {
  for (POSITION pos = defaults.GetHeadPosition(); pos;) {
    const auto* from = static_cast<const CColumnInfo*>(defaults.GetNext(pos));
    // Each page gets copies, so a width changed by SetColumnWidth stays with this page and leaves
    // the program's defaults alone.
    auto* col = new CColumnInfo(*from);
    col->m_width = from->m_width;
    m_columns.AddTail(col);
  }
  // Normalizing comes first, because BuildFieldList reads the columns it leaves.
  app::NormalizeColumnList(m_columns, allowAlarm, false);
  BuildFieldList();
}

void CWatchPage::UseOptionColumns() { useColumns(app::columnLists().options, true); }
void CWatchPage::UseSymbolColumns() { useColumns(app::columnLists().custom, false); }
void CWatchPage::UseRankColumns() { useColumns(app::columnLists().ranking, false); }

// Must run again whenever columns are added, removed, shown or hidden, since m_fields does not
// follow them by itself.
void CWatchPage::BuildFieldList() {
  CString fields;
  for (int32_t f : {1, 58, 3, 8}) fields += static_cast<char>(f);
  // Fields 4, 5 and 15 are the ones the rows' alerts read, so these pages ask for them even when
  // no column shows them.
  if (m_pageType == kCustom || m_pageType == kDow30)
    for (int32_t f : {2, 4, 5, 15}) fields += static_cast<char>(f);
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
    const auto* col = static_cast<const CColumnInfo*>(m_columns.GetNext(pos));
    if (!col->m_shown) continue;
    addField(fields, col->m_primaryField);
    addField(fields, col->m_secondaryField);
  }
  m_fields = fields;
}

// The result is true only when a width really changed; an unknown position or the same width gives
// false.
bool CWatchPage::SetColumnWidth(int32_t position, int16_t width) {
  bool changed = false;
  for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
    auto* col = static_cast<CColumnInfo*>(m_columns.GetNext(pos));
    if (col->m_position == position && col->m_width != width) {
      col->m_width = width;
      changed = true;
    }
  }
  return changed;
}

void CWatchPage::DeleteColumns() { app::DeleteColumnList(m_columns); }

// ----- Rows -------------------------------------------------------------------

CWatchObj* CWatchPage::GetRow(int index) const {
  if (index < 0 || index >= RowCount()) return nullptr;
  return static_cast<CWatchObj*>(At(index));
}

bool CWatchPage::ContainsRow(const CWatchObj* row) const {
  if (!row) return false;
  // Compares addresses only. The cast matters because the list holds the RTSec_Base part of a row,
  // whose address differs from that of the row itself.
  return std::find(begin(), end(), static_cast<const RTSec_Base*>(row)) != end();
}

RTSec_Base* CWatchPage::OnSecCreateNew() {
  // The number is one past the present count, so the first row of an empty page is 1. Null is
  // returned when memory is short.
  auto* row = new (std::nothrow) CWatchObj("", static_cast<int32_t>(size()) + 1, this);
  return row;
}

// Puts a symbol on the row with this number, or adds a row when none has it. The disabled argument
// counts only for a new row; an existing one keeps its own state.
CWatchObj* CWatchPage::SetRowSymbol(int32_t rowNumber, const char* symbol, int32_t disabled, int request) {
  int index = -1;
  for (int i = 0; i < RowCount(); ++i)
    if (GetRow(i)->m_rowNumber == rowNumber) {
      index = i;
      break;
    }
  CWatchObj* row = nullptr;
  if (index >= 0) {
    row = GetRow(index);
    // The old request is closed and its quote place given back while the row still has the old
    // symbol; after SetSymbol the wrong symbol would be removed.
    row->CloseEvent();
    if (row->m_denial == CWatchObj::kEntitled) g_appDataServiceRights.RemoveSymbolFromQuoteUniverse(row->GetSymbol());
    row->m_denial = CWatchObj::kEntitled;
    row->SetSymbol(symbol);
  } else {
    row = new CWatchObj(symbol, rowNumber, this);
    row->m_disabled = disabled ? 1 : 0;
    if (row->m_disabled) {
      row->SetFlags(static_cast<uint8_t>(row->GetFlags() | kNotRequested));
      row->m_disableOnClose = 0;
    }
    push_back(row);
    index = RowCount() - 1;
  }
  if (row->m_disabled || !request) {
    // The row stays on the page but is marked as not to be requested.
    row->SetFlags(static_cast<uint8_t>(row->GetFlags() | kNotRequested));
  } else {
    row->SetFlags(static_cast<uint8_t>(row->GetFlags() & ~kNotRequested));
    // Requests this row alone and leaves the others as they are.
    SecRequest(index, index);
  }
  return row;
}

void CWatchPage::resetAfterMove() {
  // What was queued dates from the old numbering, so it is dropped and every row is queued afresh.
  m_queue.ClearDirtyRows();
  RepaintAllRows();
}

// Opens a gap without making a row: with rows 1, 2, 3 and n = 2 the numbers become 1, 3, 4.
void CWatchPage::InsertRowNumber(int32_t n) {
  bool moved = false;
  for (int i = 0; i < RowCount(); ++i) {
    CWatchObj* row = GetRow(i);
    if (row->m_rowNumber >= n) {
      ++row->m_rowNumber;
      moved = true;
    }
  }
  if (moved) resetAfterMove();
}

void CWatchPage::DeleteRowNumber(int32_t n) {
  // Walks backwards so that RemoveAt does not shift rows still to be looked at.
  for (int i = RowCount() - 1; i >= 0; --i) {
    CWatchObj* row = GetRow(i);
    if (row->m_rowNumber != n) continue;
    // The map and the queue let go of the row before it leaves the list, so neither keeps a
    // pointer to it.
    RemoveMapping(row);
    UnmarkRow(row);
    RemoveAt(i);
  }
  bool moved = false;
  for (int i = 0; i < RowCount(); ++i) {
    CWatchObj* row = GetRow(i);
    // The rows below close up: deleting 2 from 1, 2, 3 leaves 1, 2. When the last number goes
    // nothing moves and no repaint is needed.
    if (row->m_rowNumber > n) {
      --row->m_rowNumber;
      moved = true;
    }
  }
  if (moved) resetAfterMove();
}

CDocument* CWatchPage::RowDocument() const { return m_doc ? m_doc->PageDocument() : nullptr; }

std::string CWatchPage::RowWorkspaceName() const { return m_doc ? m_doc->PageWorkspaceName() : std::string(); }

// ----- Changed rows and the repaint queue -----------------------------------

bool CWatchPage::HasAlertActionRows() const {
  const uint32_t now = CWatchObj::ActionsGeneration();
  // The answer is kept until some row, on whichever page, may have gained an action, or until this
  // page's row count changes. This saves walking all rows on every question.
  if (!m_actionRowsKnown || m_actionsSeen != now || m_actionRowsCount != RowCount()) {
    m_hasActionRows = false;
    for (int i = 0; i < RowCount() && !m_hasActionRows; ++i) m_hasActionRows = GetRow(i)->GetAlertActionCount() > 0;
    m_actionRowsKnown = true;
    m_actionsSeen = now;
    m_actionRowsCount = RowCount();
  }
  return m_hasActionRows;
}

void CWatchPage::QueueRow(CWatchObj* row) {
  // The row is its own key, so however many fields change it stands in the map once.
  if (row) m_changedRows.SetAt(row, row);
}

void CWatchPage::QueueAllRows() {
  for (int i = 0; i < RowCount(); ++i) QueueRow(GetRow(i));
}

void CWatchPage::RemoveMapping(CWatchObj* row) { m_changedRows.RemoveKey(row); }

CWatchObj* CWatchPage::GetNextChangedRow(POSITION& position) const {
  void* key = nullptr;
  void* value = nullptr;
  // GetNextAssoc moves the position on and sets it to null after the last row; it must not be
  // called with null.
  m_changedRows.GetNextAssoc(position, key, value);
  return static_cast<CWatchObj*>(value);
}

void CWatchPage::PaintQueuedRows() {
  // Without a document there is nobody to paint, and the rows stay queued.
  if (!m_doc) return;
  m_queue.ForEachQueued([this](CWatchObj* row) { m_doc->PaintRow(row); });
}

void CWatchPage::RepaintAllRows() {
  for (int i = 0; i < RowCount(); ++i) {
    CWatchObj* row = GetRow(i);
    row->m_repaint |= kAllRepaint;
    MarkRowDirty(row);
  }
}

// ----- Requests and callbacks -------------------------------------------------

void CWatchPage::RequestDow30() {
  BuildFieldList();
  m_perItem = 1;
  std::string symbols;
  for (const char* s : kDow30Symbols) {
    symbols += s;
    symbols.push_back('\0');
  }
  // The request takes symbols that each end in a zero, and one more zero closes the list: AA, 0,
  // ALD, 0 and so on to XON, 0, 0.
  symbols.push_back('\0');
  SecRequest(symbols.data(), RTSEC_TYPE_NEW, nullptr, 1);
}

void CWatchPage::RequestOptionChain(const char* underlying) {
  RTSec_OptionFilter filter{};
  const uint32_t words[2] = {24, 0};
  std::memcpy(filter.bytes, words, sizeof words);
  // Asks only for the members of the chain; their quotes are requested by OnSecListStop once the
  // list is complete.
  SecOptionChain(underlying, static_cast<RTSecurityType>(7), filter, SERVICE_NONE);
}

void CWatchPage::OnSecListStart(int count) {
  if (IsRankedPage()) {
    // The map and the queue point at the rows that Clear is about to drop, so they are emptied
    // first.
    m_changedRows.RemoveAll();
    m_queue.ClearDirtyRows();
    Clear();
  }
  RTSecList::OnSecListStart(count);
}

void CWatchPage::OnSecListStop(void* endRecord) {
  if (IsOptionsPage()) {
    m_perItem = 1;
    // The range 0 to -1 takes in the whole page, here all options the chain has brought.
    SecRequest(0, -1);
  } else if (IsRankedPage()) {
    if (RTServer::IsConnected() && RTServer::IsLocal()) {
      m_perItem = 1;
      m_bits = static_cast<uint8_t>(m_bits & ~kRepeating);
      SecRequest(0, -1);
    }
    // Stays 0 when there is no end record, which then gives a list time of 0.
    uint32_t t = 0;
    if (endRecord) std::memcpy(&t, endRecord, 4);
    // The server counts from 1904; the difference wraps into the seconds
    // form. A list without a time keeps none rather than 1970.
    m_listTime = t ? dateValueFromJulian(static_cast<DateValue>(t - 2082978496u)) : 0;
    m_listReceived = 1;
  }
}

void CWatchPage::OnSecClosed(int index) {
  // Closings on ranked and options pages are not passed on to their rows.
  if (!IsSymbolPage() || IsOptionsPage()) return;
  if (CWatchObj* row = GetRow(index)) {
    row->OnSecClosed();
    // The row has only set its repaint flag; this tells the page so that the change gets shown.
    RowChanged(row);
  }
}

// ----- Rights and connection --------------------------------------------------

void CWatchPage::takePageUnit() {
  if (m_holdsPageUnit) return;  // one unit per page, however often it is checked
  g_appDataServiceRights.UtilizeService(limitOf(m_pageType));
  m_holdsPageUnit = 1;
}

void CWatchPage::ReleasePageUnit() {
  if (!m_holdsPageUnit) return;
  // The limit is worked out from m_pageType here as in takePageUnit, so the type must not change
  // while a unit is held, or another limit's count would be lowered.
  g_appDataServiceRights.FreeServiceUsage(limitOf(m_pageType));
  m_holdsPageUnit = 0;
}

// Marks the row and notes why, but neither closes it nor empties its cells. The reason also tells
// CloseRows and the row's destructor that there is no quote place to give back.
void CWatchPage::deny(CWatchObj* row, int32_t reason) {
  row->SetFlags(static_cast<uint8_t>(row->GetFlags() | kNotRequested));
  row->m_denial = reason;
}

int32_t CWatchPage::checkUniverses(CWatchObj* row, Universes& u) {
  const CString& symbol = row->GetSymbol();
  // A symbol already in the universe passes even when that is full: at 100 of 100, a known symbol
  // is accepted and a new one refused.
  const bool inQuote = !u.quoteLimited() || g_appDataServiceRights.IsSymbolInQuoteUniverse(symbol);
  if (!inQuote && u.quoteCount >= u.quoteLimit) return CWatchObj::kQuoteUniverse;
  const bool inSymbol = !u.symbolLimited() || g_appDataServiceRights.IsSymbolInSymbolUniverse(symbol);
  // Both limits are tested before anything is added, so a refused row leaves both universes
  // untouched.
  if (!inSymbol && u.symbolCount >= u.symbolLimit) return CWatchObj::kSymbolUniverse;
  if (u.quoteLimited()) {
    g_appDataServiceRights.AddSymbolToQuoteUniverse(symbol);
    // The size is read back instead of counted up, because the symbol may have been there already.
    // Below, only new symbols are added, so counting up is enough.
    u.quoteCount = static_cast<uint32_t>(g_appDataServiceRights.GetQuoteUniverseSize());
  }
  if (u.symbolLimited() && !inSymbol) {
    g_appDataServiceRights.AddSymbolToSymbolUniverse(symbol);
    ++u.symbolCount;
  }
  return CWatchObj::kEntitled;
}

void CWatchPage::OnServerConnect() {
  const ServiceLimit limit = limitOf(m_pageType);
  if (IsSymbolPage()) {
    // A page that holds a unit is let through at a full limit, since its own unit is part of the
    // usage.
    if (g_appDataServiceRights.HasEntitlementLimitBeenReached(limit) && !m_holdsPageUnit) {
      m_state = kDisabled;
      for (int i = 0; i < RowCount(); ++i) GetRow(i)->m_denial = CWatchObj::kPageLimit;
      if (isCurrent()) {
        m_doc->ResetGrid();
        m_doc->SetPageTitle("Quote List - Disabled");
      }
      return;
    }
    takePageUnit();
    if (m_state != kDisabled) m_state = kUsable;
    Universes u = Universes::read();
    for (int i = 0; i < RowCount(); ++i) {
      CWatchObj* row = GetRow(i);
      // A disabled row takes no place in the universes and keeps its mark.
      if (row->m_disabled) continue;
      if (m_state == kDisabled) {
        deny(row, CWatchObj::kPageLimit);
      } else if (!u.symbolLimited() && !u.quoteLimited()) {
        // With neither universe limited, nothing has to be looked up or counted.
        row->SetFlags(static_cast<uint8_t>(row->GetFlags() & ~kNotRequested));
        row->m_denial = CWatchObj::kEntitled;
      } else if (const int32_t reason = checkUniverses(row, u); reason != CWatchObj::kEntitled) {
        deny(row, reason);
      } else {
        row->SetFlags(static_cast<uint8_t>(row->GetFlags() & ~kNotRequested));
        row->m_denial = CWatchObj::kEntitled;
      }
    }
    for (int i = 0; i < RowCount(); ++i) {
      CWatchObj* row = GetRow(i);
      // Rows that will get no quotes lose their old cells, so that values from before are not
      // shown as current.
      if (!row->m_disabled && row->m_denial == CWatchObj::kEntitled) continue;
      row->FreeFields();
      row->m_repaint |= kAllRepaint;
      RowChanged(row);
    }
    // Comes last, because the marks set above decide which rows are left out.
    SecRequest(0, -1);
    return;
  }
  if (IsRankedPage()) {
    m_listTime = 0;
    if (m_doc) m_doc->ResetGrid();
    if (m_holdsPageUnit || !g_appDataServiceRights.HasEntitlementLimitBeenReached(limit)) {
      takePageUnit();
      if (m_state != kDisabled) m_state = kUsable;
    } else {
      m_state = kDisabled;
    }
    // The mark is set on any ranked page, but only the current one is shown again at once.
    m_needsRefresh = 1;
    if (isCurrent()) m_doc->ShowPage(m_tabIndex, 1);
  }
}

void CWatchPage::CloseRows() {
  for (int i = 0; i < RowCount(); ++i) {
    CWatchObj* row = GetRow(i);
    row->CloseEvent();
    // Done for entitled rows only; then the denial is cleared, so the next connection judges every
    // row anew.
    if (row->m_denial == CWatchObj::kEntitled) g_appDataServiceRights.RemoveSymbolFromQuoteUniverse(row->GetSymbol());
    row->m_denial = CWatchObj::kEntitled;
  }
}

void CWatchPage::OnServerDisconnect() {
  CloseEvent();
  CloseRows();
  ReleasePageUnit();
  if (m_state != kDisabled) m_state = kNotConnected;
}

void CWatchPage::OnRightsChanged() {
  const ServiceLimit limit = limitOf(m_pageType);
  // With the limit reached nothing changes here. Otherwise the page takes its unit when quotes can
  // flow, or its state tells why not: end-of-day processing or no connection.
  if (!g_appDataServiceRights.HasEntitlementLimitBeenReached(limit)) {
    if (RTServer::IsConnected() && !RTServer::IsProcessingEOD())
      takePageUnit();
    else if (RTServer::IsConnected())
      m_state = kEndOfDay;
    else
      m_state = kNotConnected;
  }
  if (!IsSymbolPage()) return;
  const uint32_t symbolLimit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
  // Without a limit the symbol universe is not kept up, as in checkUniverses.
  if (symbolLimit == CDataServiceRights::kUnlimited) return;
  for (int i = 0; i < RowCount(); ++i) {
    // The size is read on every turn because each addition can raise it: with a limit of 50 and 48
    // in use, two new symbols still fit.
    if (static_cast<uint32_t>(g_appDataServiceRights.GetSymbolUniverseSize()) >= symbolLimit) break;
    CWatchObj* row = GetRow(i);
    if (row->m_denial == CWatchObj::kEntitled && !row->m_disabled)
      g_appDataServiceRights.AddSymbolToSymbolUniverse(row->GetSymbol());
  }
}

void CWatchPage::SetNeedsRefresh() {
  if (!IsRankedPage()) return;
  m_needsRefresh = 1;
  if (isCurrent()) m_doc->ShowPage(m_tabIndex, 1);
}

// ----- The archive ------------------------------------------------------------

void CWatchPage::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{5} << m_name << m_defaultSelection << m_pageType << m_relayoutPending;
    m_columns.Serialize(ar);
    // Rows of ranked pages are not saved; the server sends those lists again.
    if (IsSymbolPage()) {
      // A temporary list gives the rows their archive form; it does not own them and leaves them
      // on the page.
      CObList rows;
      for (int i = 0; i < RowCount(); ++i) rows.AddTail(GetRow(i));
      rows.Serialize(ar);
    }
    if (IsOptionsPage()) ar << m_underlying;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 5) AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "quote page");
  int32_t type = 0;
  ar >> m_name >> m_defaultSelection >> type;
  // Files before version 4 use the old numbering, so type 1 in a version 3 file is read as 26.
  m_pageType = version < 4 ? typeOfOldFile(type) : type;
  if (const WatchPageType* t = FindPageType(m_pageType)) m_description = t->description;
  if (IsOptionsPage()) m_description = "Options listing";

  // The state has to be settled before the rows are read, because it decides whether each of them
  // is denied.
  if (!RTServer::IsConnected()) {
    m_state = kNotConnected;
  } else if (RTServer::IsProcessingEOD()) {
    m_state = kEndOfDay;
  } else if (!g_appDataServiceRights.HasEntitlementLimitBeenReached(limitOf(m_pageType))) {
    takePageUnit();
  } else {
    m_state = kDisabled;
  }

  ar >> m_relayoutPending;
  m_columns.Serialize(ar);

  if (IsSymbolPage()) {
    m_perItem = 1;
    CObList read;
    try {
      read.Serialize(ar);
    } catch (...) {
      for (POSITION pos = read.GetHeadPosition(); pos;) delete read.GetNext(pos);
      throw;
    }
    std::vector<CWatchObj*> rows;
    bool foreign = false;
    for (POSITION pos = read.GetHeadPosition(); pos;) {
      CObject* o = read.GetNext(pos);
      if (auto* row = dynamic_cast<CWatchObj*>(o))
        rows.push_back(row);
      else
        foreign = true;
    }
    if (foreign) {
      // A damaged file: what is not a row may be one of the columns read
      // above (the archive refers back to objects), which stay.
      std::set<CObject*> seen;
      for (POSITION pos = read.GetHeadPosition(); pos;) {
        CObject* o = read.GetNext(pos);
        // The same object can stand in the list twice, and the set keeps it from being deleted
        // twice.
        if (!seen.insert(o).second || m_columns.Find(o)) continue;
        // These rows were never counted, and the reason keeps their destructor from taking the
        // symbol out of the quote universe.
        if (auto* row = dynamic_cast<CWatchObj*>(o)) row->m_denial = CWatchObj::kPageLimit;
        delete o;
      }
      AfxThrowArchiveException(CArchiveException::badClass, nullptr, "quote page rows");
    }
    std::set<int32_t> numbers;
    bool overlap = false;
    // Every number must go into the set, so the insertion runs for each row even after a clash is
    // found.
    for (CWatchObj* row : rows) overlap |= !numbers.insert(row->m_rowNumber).second;
    if (overlap) {
      OutputDebugString("Serialize: Quote list rows overlap\r\n");
      // One clash renumbers the whole page in file order: 1, 5, 5 becomes 1, 2, 3, which closes
      // gaps too.
      int32_t n = 1;
      for (CWatchObj* row : rows) row->m_rowNumber = n++;
    }
    Universes u = Universes::read();
    for (CWatchObj* row : rows) {
      row->m_page = this;
      if (!row->m_disabled) {
        if (m_state == kDisabled) {
          deny(row, CWatchObj::kPageLimit);
        } else if (m_state == kEndOfDay) {
          deny(row, CWatchObj::kEndOfDay);
        } else if ((u.symbolLimited() || u.quoteLimited()) && m_state != kNotConnected) {
          // Rows read without a connection are not checked or counted here; OnServerConnect does
          // that later.
          if (const int32_t reason = checkUniverses(row, u); reason != CWatchObj::kEntitled) deny(row, reason);
        }
      }
      push_back(row);
    }
  }
  // Version 1 files do not hold the underlying symbol, so it is not read from them.
  if (version >= 2 && IsOptionsPage()) ar >> m_underlying;
  if (IsOptionsPage()) {
    // Option rows no longer carry alerts.
    int32_t alarmPosition = 0;
    for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
      // GetNext moves pos on, so the place of this column is kept for RemoveAt.
      POSITION at = pos;
      auto* col = static_cast<CColumnInfo*>(m_columns.GetNext(pos));
      if (col->m_id == kAlarmColumn && col->m_shown) {
        alarmPosition = col->m_position;
        m_columns.RemoveAt(at);
        // RemoveAt only unlinks the column, which must be deleted separately.
        delete col;
        break;
      }
    }
    if (alarmPosition > 0)
      for (POSITION pos = m_columns.GetHeadPosition(); pos;) {
        auto* col = static_cast<CColumnInfo*>(m_columns.GetNext(pos));
        // Closes the gap: with the alarm column at 3, shown columns at 4, 5 and 6 move to 3, 4 and
        // 5.
        if (col->m_shown && col->m_position > alarmPosition) --col->m_position;
      }
    for (int i = 0; i < RowCount(); ++i) GetRow(i)->m_alertActions.RemoveAll();
  }
  app::NormalizeColumnList(m_columns, IsOptionsPage(), false);
  // The field list is not in the file; it is built from the columns as they now stand.
  BuildFieldList();
  for (int i = 0; i < RowCount(); ++i) GetRow(i)->m_page = this;
}
