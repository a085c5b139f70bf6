#pragma once
// The quote-list column description (CColumnInfo), the fixed column table
// and the three default column lists built from it. The shell keeps one
// list per quote-list page kind in "COLINFO.CFG" (shell/printing/column_settings.h);
// the quote-list pages copy their columns from these lists.
//
// Column archive (framework archive, serial class schema 0): u32 version
// 4; name, description, format (framework strings); i32 alignment; i32
// position; u16 id; i32 shown; i32 key; i16 width; i32 text column; i32
// precision selectable. Versions 1-4 are read; 3 and 4 carry the text
// column flag, 4 the precision flag; below 4 both come from the table entry
// of the same name (none: a text column without selectable precision) and
// the format is marked for refresh. Other versions raise the archive
// exception of the bad-schema kind.
#include <cstdint>
#include <span>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"

class CColumnInfo : public CObject {
  DECLARE_SERIAL(CColumnInfo)

 public:
  static constexpr DWORD kVersion = 4;

  CColumnInfo() = default;
  // Copies every field but the width (-1) and format needs refresh (0).
  CColumnInfo(const CColumnInfo& other);
  CColumnInfo& operator=(const CColumnInfo&) = delete;
  ~CColumnInfo() override = default;

  void Serialize(CArchive& ar) override;

  CString m_name;
  CString m_description;
  CString m_format;
  int32_t m_alignment = 0;  // 2 left, 3 centre, 4 right
  int32_t m_position = 0;   // 1-based among the shown columns
  uint16_t m_id = 0;
  int32_t m_shown = 0;
  int32_t m_key = 0;
  int16_t m_width = -1;  // -1: the default width
  uint8_t m_textColumn = 0;
  uint8_t m_precisionSelectable = 0;
  int32_t m_formatNeedsRefresh = 0;
  int32_t m_primaryField = 0;    // server field number, -1 none
  int32_t m_secondaryField = 0;  // -1 none
};

namespace app {

struct ColumnTableEntry {
  uint16_t id;
  const char* name;
  const char* description;
  const char* format;
  int32_t alignment;
  int32_t position;
  bool shownOnSymbolPages;  // and ranked pages
  bool shownOnOptionPages;
  bool key;
  bool textColumn;
  bool precisionSelectable;
  int32_t primaryField;
  int32_t secondaryField;
};

// The 45 columns, in table order.
std::span<const ColumnTableEntry> columnTable();
// By id (first in table order) or by name without regard to case; null
// when none.
const ColumnTableEntry* findColumnById(uint16_t id);
const ColumnTableEntry* findColumnByName(const char* name);

constexpr uint16_t kAlarmColumnId = 45;
constexpr uint16_t kTimeColumnId = 12;

// Deletes the list's columns and empties it.
void DeleteColumnList(CObList& list);
// Brings a list in line with the table: columns of unknown ids leave
// (shown ones renumbered), table values refresh the rest, missing columns
// are appended hidden (Alarm only with allowAlarm).
void NormalizeColumnList(CObList& list, bool allowAlarm, bool keepNames);
// The default lists of option pages, symbol (custom) pages and ranked pages.
void BuildOptionColumnDefaults(CObList& list);
void BuildSymbolColumnDefaults(CObList& list);
void BuildRankColumnDefaults(CObList& list);

}  // namespace app
