/*
 * Loads three column lists from one archive into the program-wide lists and writes them back in
 * the same order. A read first fills temporary lists and moves their columns over only once the
 * whole archive has been parsed and type-checked, so damage found halfway leaves no mixture
 * behind. After a good read the lists are normalized; in the other cases they are rebuilt from
 * defaults.
 */
#include "shell/printing/column_settings.h"

#include <iostream>
#include <new>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/printing/column_info.h"
#include "shell/msgbox.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_file.h"

namespace app {
namespace {

ColumnReadResult g_lastRead = ColumnReadResult::Missing;

// A list read whole, or nothing.
struct ReadLists {
  CObList lists[3];
  // After a good read takeOver has emptied these lists, so columns are deleted here only when the
  // read failed.
  ~ReadLists() {
    for (CObList& l : lists) DeleteColumnList(l);
  }
};

// Moves the pointers, not copies: ownership passes to the target and the source ends empty.
void takeOver(CObList& to, CObList& from) {
  DeleteColumnList(to);
  while (!from.IsEmpty()) to.AddTail(from.RemoveHead());
}

}  // namespace

ColumnLists::~ColumnLists() {
  DeleteColumnList(options);
  DeleteColumnList(custom);
  DeleteColumnList(ranking);
}

ColumnLists& columnLists() {
  // The object is never deleted, so the reference stays usable even while other statics are
  // destroyed at exit.
  static ColumnLists* lists = new ColumnLists;
  return *lists;
}

ColumnReadResult lastColumnRead() { return g_lastRead; }

}  // namespace app

void ReadColumnSettings() {
  using namespace app;
  ColumnLists& cols = columnLists();
  const std::string path = programFile(kColumnSettingsFile);
  bool read = false;
  // Stays in force when the open fails, for whatever reason.
  g_lastRead = ColumnReadResult::Missing;
  CFile file;
  if (file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
    ReadLists got;
    try {
      CArchive ar(&file, CArchive::load, 4096);
      try {
        for (CObList& l : got.lists) l.Serialize(ar);
        // Every element must be a column; anything else is damage.
        for (CObList& l : got.lists)
          for (POSITION p = l.GetHeadPosition(); p;) {
            CObject* o = l.GetNext(p);
            // An archive can hold null object pointers, so null is refused as well as a foreign
            // class.
            if (!o || !o->IsKindOf(RUNTIME_CLASS(CColumnInfo)))
              AfxThrowArchiveException(CArchiveException::badClass, path.c_str());
          }
        ar.Close();
      } catch (...) {
        ar.Abort();
        throw;
      }
      // Closing comes before the lists are replaced, so an exception from it still leads to the
      // defaults.
      file.Close();
      takeOver(cols.options, got.lists[0]);
      takeOver(cols.custom, got.lists[1]);
      takeOver(cols.ranking, got.lists[2]);
      read = true;
      g_lastRead = ColumnReadResult::Read;
    } catch (CException&) {
      file.Abort();
      g_lastRead = ColumnReadResult::Damaged;
    }
  }
  try {
    if (read) {
      NormalizeColumnList(cols.options, false, true);
      NormalizeColumnList(cols.custom, true, true);
      NormalizeColumnList(cols.ranking, true, true);
    } else {
      BuildOptionColumnDefaults(cols.options);
      BuildSymbolColumnDefaults(cols.custom);
      BuildRankColumnDefaults(cols.ranking);
    }
  } catch (const std::bad_alloc&) {
    MsgBoxText(48, nullptr, "", "Out of Memory");
  } catch (CMemoryException&) {
    MsgBoxText(48, nullptr, "", "Out of Memory");
  }
}

BOOL WriteColumnSettings() {
  using namespace app;
  ColumnLists& cols = columnLists();
  const std::string path = programFile(kColumnSettingsFile);
  std::string error;
  CFile file;
  CFileException fe;
  if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::modeAtomicReplace,
                 &fe)) {
    error = static_cast<const char*>(fe.GetErrorMessage());
  } else {
    try {
      CArchive ar(&file, CArchive::store, 4096);
      try {
        cols.options.Serialize(ar);
        cols.custom.Serialize(ar);
        cols.ranking.Serialize(ar);
        ar.Close();
      } catch (...) {
        ar.Abort();
        throw;
      }
      // Inside the try, so that a failure while closing is reported like a failed write; TRUE
      // needs both to succeed.
      file.Close();
      return TRUE;
    } catch (CException& e) {
      file.Abort();
      error = static_cast<const char*>(e.GetErrorMessage());
    }
  }
  std::clog << "\nColumn settings not saved: " << error << "\n" << std::flush;
  MsgBoxCaptionId(48, nullptr, appTitleId, "The column settings could not be saved to '%s'.\r\n\r\n%s", path, error);
  return FALSE;
}
