#pragma once
// "COLINFO.CFG" in the program directory: the column layouts of the three
// kinds of quote-list page (options pages, custom pages, ranking pages), a
// framework archive of three object lists of CColumnInfo in that order.
// Read while the main frame is created, written whole while it closes,
// through a temporary file renamed over the old one.
#include "platform/mfc/afx_coll.h"
#include "platform/win32/types.h"

namespace app {

constexpr const char* kColumnSettingsFile = "COLINFO.CFG";

// The program-wide lists (they own their columns).
struct ColumnLists {
  CObList options;
  CObList custom;
  CObList ranking;
  ColumnLists() = default;
  ~ColumnLists();
  ColumnLists(const ColumnLists&) = delete;
  ColumnLists& operator=(const ColumnLists&) = delete;
};
ColumnLists& columnLists();

// How the last read ended.
enum class ColumnReadResult { Read, Missing, Damaged };
ColumnReadResult lastColumnRead();

}  // namespace app

// Reads the file; a missing or damaged one gives the three default sets.
// The lists read are completed from the column table (options pages
// without the Alarm column, the others with it).
void ReadColumnSettings();
// Writes the file; FALSE (after a message) when it could not be written,
// and the old file is then unchanged.
BOOL WriteColumnSettings();
