/*
 * Holds the fixed table of quote-list columns, builds the default lists from it, brings existing
 * lists back in line with it and archives single columns. The lists hold plain pointers and own
 * the columns behind them; DeleteColumnList and NormalizeColumnList free what they take out.
 * Serialize does not archive the two field numbers, so a column read from an archive gets them
 * only when NormalizeColumnList looks up its id. That call also settles the refresh mark which
 * Serialize sets for archives below version 4.
 */
#include "shell/printing/column_info.h"

#include <strings.h>

#include <vector>

#include "platform/mfc/afx_except.h"

IMPLEMENT_SERIAL(CColumnInfo, CObject, 0)

namespace app {
namespace {

// id, name, description, format, alignment, position, shown on symbol and
// ranked pages, shown on option pages, key, text column, precision
// selectable, primary and secondary field (-1 none).
const ColumnTableEntry kTable[] = {
    {45, "Alarm", "Indicates if an alarm has been set for this item", "", 3, 1, 1, 0, 0, 1, 0, -1, -1},
    {1, "Symbol", "Security Name", "", 2, 2, 1, 1, 1, 1, 0, 7, -1},
    {3, "Last", "Last price paid", "", 4, 3, 1, 1, 0, 0, 0, 4, -1},
    {4, "Change", "Price change from previous day", "", 4, 4, 1, 1, 0, 0, 0, 4, 5},
    {5, "Bid", "Current bid price", "", 4, 5, 1, 1, 0, 0, 0, 13, -1},
    {49, "T", "Bid-Tick Indicator", "", 3, 6, 1, 0, 0, 1, 0, 59, -1},
    {6, "Ask", "Current ask price", "", 4, 7, 1, 1, 0, 0, 0, 14, -1},
    {7, "High", "Current session's high", "", 4, 9, 1, 1, 0, 0, 0, 10, -1},
    {8, "Low", "Current session's low", "", 4, 10, 1, 1, 0, 0, 0, 11, -1},
    {9, "Prev", "Previous session's close", "", 4, 11, 1, 1, 0, 0, 0, 5, -1},
    {10, "Volume", "Session's total volume", "0", 4, 12, 1, 1, 0, 0, 0, 15, -1},
    {44, "% Chg", "% Price change from previous day", "0.00", 4, 13, 1, 0, 0, 0, 0, 4, 5},
    {2, "Flg", "Security Flags", "", 2, 12, 0, 0, 0, 1, 0, -1, -1},
    {11, "Open Int", "Open interest", "0", 4, 13, 0, 1, 0, 0, 0, 39, -1},
    {12, "Time", "Time of last trade", "", 3, 15, 1, 0, 0, 0, 0, 57, 8},
    {13, "Low Limit", "Low limit of price", "0.000", 4, 15, 0, 0, 0, 0, 1, -1, -1},
    {14, "High Limit", "High limit of price", "0.000", 4, 16, 0, 0, 0, 0, 1, -1, -1},
    {15, "Exchange", "Exchange of security", "", 2, 14, 1, 0, 0, 1, 0, 8, -1},
    {16, "Trade Exchange", "Exchange of trade", "", 2, 18, 0, 0, 0, 1, 0, 9, -1},
    {17, "Open", "Open price of current session", "", 4, 8, 1, 1, 0, 0, 0, 12, -1},
    {18, "Trade Vol", "Volume of last trade", "0", 4, 20, 0, 0, 0, 0, 0, 16, -1},
    {19, "Bid Size", "Size of current bid", "0", 4, 21, 0, 0, 0, 0, 0, 17, -1},
    {20, "Ask Size", "Size of current ask", "0", 4, 22, 0, 0, 0, 0, 0, 18, -1},
    {21, "Bid Exchange", "Exchange of current bid", "", 2, 23, 0, 0, 0, 1, 0, 19, -1},
    {22, "Ask Exchange", "Exchange of current ask", "", 2, 24, 0, 0, 0, 1, 0, 20, -1},
    {25, "Trades", "Number of trades in current session", "0", 4, 27, 0, 0, 0, 0, 0, 26, -1},
    {26, "Description", "Description of security", "", 2, 28, 0, 0, 0, 1, 0, 2, -1},
    {27, "52 Wk High", "High price of last 52 weeks", "", 4, 29, 0, 0, 0, 0, 0, 27, -1},
    {28, "52 Wk Low", "Low price of last 52 weeks", "", 4, 30, 0, 0, 0, 0, 0, 28, -1},
    {30, "EPS", "Earnings per share", "0.000", 4, 32, 0, 0, 0, 0, 0, 31, -1},
    {31, "PE Ratio", "Price to earnings ratio", "0.00", 4, 33, 0, 0, 0, 0, 0, 32, -1},
    {32, "Shrs Out", "Number of shares outstanding", "0", 4, 34, 0, 0, 0, 0, 0, 33, -1},
    {33, "Div", "Dividend for security", "0.000", 4, 35, 0, 0, 0, 0, 1, 34, -1},
    {34, "Div Dt", "Dividend month and day", "mm/dd", 3, 36, 0, 0, 0, 0, 0, 35, 36},
    {35, "Div Frq", "Dividend frequency", "0", 4, 37, 0, 0, 0, 0, 0, 38, -1},
    {36, "Settle", "Settlement price for security", "0.000", 4, 38, 0, 0, 0, 0, 1, 40, -1},
    {37, "Strike", "Strike price of option", "0.000", 4, 14, 0, 1, 0, 0, 1, 37, -1},
    {38, "Root", "Root symbol", "", 2, 40, 0, 0, 0, 1, 0, 41, -1},
    {39, "U. Sym", "Underlying symbol", "", 2, 41, 0, 0, 0, 1, 0, 42, -1},
    {40, "Cont. Sz.", "Contract size", "0", 4, 42, 0, 0, 0, 0, 0, 43, -1},
    {41, "Exp Mon", "Expiration Month", "", 3, 15, 0, 1, 0, 1, 0, 47, 8},
    {42, "Nbr. Options", "Number of options", "0", 4, 44, 0, 0, 0, 0, 0, 48, -1},
    {46, "Volume Limit", "Total volume limit", "0", 4, 46, 0, 0, 0, 0, 0, -1, -1},
    {47, "C/P", "Option Call/Put", "", 3, 16, 0, 1, 0, 1, 0, 44, -1},
    {48, "+/-", "Last 8 Tick Directions (Up/Down)", "", 3, 47, 0, 0, 0, 1, 0, 21, -1},
};

// Makes a new column that belongs to the caller. m_shown stays 0, so the column is hidden until a
// builder sets it; without withNames the name and description stay empty.
CColumnInfo* columnFromTable(const ColumnTableEntry& e, bool withNames) {
  auto* c = new CColumnInfo;
  if (withNames) {
    c->m_name = e.name;
    c->m_description = e.description;
  }
  c->m_format = e.format;
  c->m_alignment = e.alignment;
  c->m_position = e.position;
  c->m_id = e.id;
  c->m_key = e.key ? 1 : 0;
  c->m_textColumn = e.textColumn ? 1 : 0;
  c->m_precisionSelectable = e.precisionSelectable ? 1 : 0;
  c->m_primaryField = e.primaryField;
  c->m_secondaryField = e.secondaryField;
  c->m_width = -1;
  return c;
}

}  // namespace

std::span<const ColumnTableEntry> columnTable() { return kTable; }

const ColumnTableEntry* findColumnById(uint16_t id) {
  for (const ColumnTableEntry& e : kTable)
    if (e.id == id) return &e;
  return nullptr;
}

const ColumnTableEntry* findColumnByName(const char* name) {
  // strcasecmp must not be given a null pointer.
  if (!name) return nullptr;
  for (const ColumnTableEntry& e : kTable)
    if (strcasecmp(e.name, name) == 0) return &e;
  return nullptr;
}

void DeleteColumnList(CObList& list) {
  // GetNext moves p on before the column is deleted; the list still holds the dead pointers until
  // RemoveAll.
  for (POSITION p = list.GetHeadPosition(); p;) delete list.GetNext(p);
  list.RemoveAll();
}

// Works in three passes: drop or refresh the columns present, close gaps in the positions, append
// what is missing. Alignment and width of the columns that stay are left alone, and so is whether
// they are shown.
void NormalizeColumnList(CObList& list, bool allowAlarm, bool keepNames) {
  bool removedShown = false;
  for (POSITION p = list.GetHeadPosition(); p;) {
    // GetNext moves p to the following element, so the current one can be removed through its own
    // position without breaking the walk.
    const POSITION at = p;
    auto* c = static_cast<CColumnInfo*>(list.GetNext(p));
    const ColumnTableEntry* e = c ? findColumnById(c->m_id) : nullptr;
    if (!e) {
      // Only a shown column leaves a gap in the numbering; removing a hidden one needs no
      // renumbering.
      if (c && c->m_shown) removedShown = true;
      list.RemoveAt(at);
      delete c;
      continue;
    }
    if (!keepNames) {
      c->m_name = e->name;
      c->m_description = e->description;
    }
    // A column with selectable precision keeps its own format, unless names are kept and the
    // format came from an archive below version 4: "Strike" then goes back to "0.000". The test
    // reads the column's own precision flag, so it has to come before that flag is overwritten
    // from the table below.
    if (!c->m_precisionSelectable || (keepNames && c->m_formatNeedsRefresh)) c->m_format = e->format;
    c->m_formatNeedsRefresh = 0;
    c->m_key = e->key ? 1 : 0;
    c->m_textColumn = e->textColumn ? 1 : 0;
    c->m_precisionSelectable = e->precisionSelectable ? 1 : 0;
    c->m_primaryField = e->primaryField;
    c->m_secondaryField = e->secondaryField;
  }
  if (removedShown) {
    // The shown columns are numbered from 1 in list order, while hidden ones keep the position
    // they had. Null elements are gone after the first pass, so c needs no test here.
    int32_t n = 0;
    for (POSITION p = list.GetHeadPosition(); p;) {
      auto* c = static_cast<CColumnInfo*>(list.GetNext(p));
      if (c->m_shown) c->m_position = ++n;
    }
  }
  for (const ColumnTableEntry& e : kTable) {
    if (e.id == kAlarmColumnId && !allowAlarm) continue;
    bool present = false;
    for (POSITION p = list.GetHeadPosition(); p && !present;)
      present = static_cast<CColumnInfo*>(list.GetNext(p))->m_id == e.id;
    // Appended columns carry the table's position and stay hidden, so they do not disturb the
    // numbering of the shown ones.
    if (!present) list.AddTail(columnFromTable(e, !keepNames));
  }
}

// Fills the list with all columns but Alarm; whatever the list held before is deleted, so no
// pointer to an old column may be used afterwards.
void BuildOptionColumnDefaults(CObList& list) {
  DeleteColumnList(list);
  for (const ColumnTableEntry& e : kTable) {
    if (e.id == kAlarmColumnId) continue;
    CColumnInfo* c = columnFromTable(e, true);
    c->m_shown = e.shownOnOptionPages ? 1 : 0;
    // The table's positions are those of the symbol pages. Without Alarm (position 1) everything
    // moves up by one, and without the hidden "T" (position 6) the columns after it move up by
    // two. Bid goes from 5 to 4, Ask from 7 to 5 and Open from 8 to 6, so the shown columns run
    // from 1 to 14 without a gap. A change to the table's positions or option-page flags must keep
    // this true.
    c->m_position = e.position - (e.id < 6 ? 1 : 2);
    list.AddTail(c);
  }
}

// The table's positions are used as they stand: the columns shown on symbol pages are numbered 1
// to 15 there, though not in table order.
void BuildSymbolColumnDefaults(CObList& list) {
  DeleteColumnList(list);
  for (const ColumnTableEntry& e : kTable) {
    CColumnInfo* c = columnFromTable(e, true);
    c->m_shown = e.shownOnSymbolPages ? 1 : 0;
    // Time alone starts with a width of its own; the other columns keep -1.
    if (e.id == kTimeColumnId) c->m_width = 4024;
    list.AddTail(c);
  }
}

void BuildRankColumnDefaults(CObList& list) {
  DeleteColumnList(list);
  for (const ColumnTableEntry& e : kTable) {
    // Time has the last shown position, 15, so leaving it out keeps the others at 1 to 14 and no
    // shift is needed.
    if (e.id == kTimeColumnId) continue;
    CColumnInfo* c = columnFromTable(e, true);
    c->m_shown = e.shownOnSymbolPages ? 1 : 0;
    list.AddTail(c);
  }
}

}  // namespace app

// The fields are listed by hand, so a field added to the class must be added here too, or copies
// silently get its default value.
CColumnInfo::CColumnInfo(const CColumnInfo& o)
    : CObject(),
      m_name(o.m_name),
      m_description(o.m_description),
      m_format(o.m_format),
      m_alignment(o.m_alignment),
      m_position(o.m_position),
      m_id(o.m_id),
      m_shown(o.m_shown),
      m_key(o.m_key),
      m_width(-1),
      m_textColumn(o.m_textColumn),
      m_precisionSelectable(o.m_precisionSelectable),
      m_formatNeedsRefresh(0),
      m_primaryField(o.m_primaryField),
      m_secondaryField(o.m_secondaryField) {}

// Writes or reads one column. The order and widths of the values are the archive format, so both
// branches must change together, and a new value needs a higher kVersion and a version test when
// reading.
void CColumnInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The id goes out as a WORD and the two byte flags as 32-bit values; the reading side uses the
    // same widths.
    ar << kVersion << m_name << m_description << m_format << m_alignment << m_position << static_cast<WORD>(m_id)
       << m_shown << m_key << m_width << static_cast<int32_t>(m_textColumn) << static_cast<int32_t>(m_precisionSelectable);
    m_formatNeedsRefresh = 0;
    return;
  }
  DWORD version = 0;
  ar >> version;
  // Checked before anything else is read, so an unknown version leaves the column's fields
  // unchanged.
  if (version == 0 || version > kVersion) AfxThrowArchiveException(CArchiveException::badSchema);
  WORD id = 0;
  ar >> m_name >> m_description >> m_format >> m_alignment >> m_position >> id >> m_shown >> m_key >> m_width;
  m_id = id;
  // Version 3 has this flag in the archive, so it must be read to keep the next object aligned,
  // though the table's value replaces it below.
  if (version >= 3) {
    int32_t text = 0;
    ar >> text;
    m_textColumn = text ? 1 : 0;
  }
  if (version >= 4) {
    int32_t precision = 0;
    ar >> precision;
    m_precisionSelectable = precision ? 1 : 0;
  }
  if (version < 4) {
    m_formatNeedsRefresh = 1;
    // The name just read is the key here, not the id. "Strike" gets selectable precision from the
    // table, while a name the table lacks becomes a text column without it.
    const app::ColumnTableEntry* e = app::findColumnByName(m_name);
    m_textColumn = e ? (e->textColumn ? 1 : 0) : 1;
    m_precisionSelectable = e ? (e->precisionSelectable ? 1 : 0) : 0;
  }
}
