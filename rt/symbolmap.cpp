/*
 * Translates symbols between two providers, in both directions, and keeps the pairs in a text
 * file. LoadMap builds the file's path from the provider names, and ReadMap checks the header
 * lines before filling the two maps, one per direction. WriteMap needs the path and names that
 * LoadMap stored. Lookups return a member of the object, so a result lasts only until the next
 * lookup.
 */
#include "rt/symbolmap.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/base/path.h"
#include "platform/win32/msgbox.h"
#include "rt/rtstrings.h"
#include "rt/zevrtapp.h"

namespace {

// The error of a refused map file, told once the file is closed.
struct MapError {
  UINT textId;
};

// With "Alpha Feed" and "Beta" as providers, LoadMap names the file Alpha_Beta.smd.
CString firstWord(const CString& name) {
  int blank = name.Find(' ');
  return blank < 0 ? name : name.Left(blank);
}

bool isVersionOne(CString line) {
  int dot = line.Find('.');
  CString number = dot < 0 ? line : line.Left(dot);
  number.Trim();
  if (number.IsEmpty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(number, &end, 10);
  // The whole text before the dot must be the number 1: "1.0" and "1.5" pass, "2.0" and "1x.0" do
  // not.
  return errno == 0 && end && *end == 0 && v == 1;
}

}  // namespace

int CSymbolMap::LoadMap(const CString& folder, const CString& provider1, const CString& provider2, int keep) {
  CString dir = folder;
  // An empty folder always means the host program's folder, also after an
  // earlier load from another one.
  if (dir.IsEmpty()) dir = zevrtAppFolder();
  if (dir.IsEmpty() || provider1.IsEmpty() || provider2.IsEmpty()) return 0;
  m_provider1 = provider1;
  m_provider2 = provider2;
  CString name = firstWord(provider1) + "_" + firstWord(provider2) + ".smd";
  m_path = CString(platform::path::join(dir.str(), name.str()));
  SetFilePath(m_path);
  return ReadMap(keep);
}

int CSymbolMap::LoadMap(const char* folder, const char* provider1, const char* provider2, int keep) {
  return LoadMap(CString(folder), CString(provider1), CString(provider2), keep);
}

int CSymbolMap::ReadMap(int keep) {
  UINT textId = 0;
  try {
    // Reading must not open the file for writing, so a writing m_mode is replaced by plain
    // reading.
    UINT mode = (m_mode & (CFile::modeWrite | CFile::modeReadWrite)) ? CFile::modeRead : m_mode;
    if (!Open(m_path, mode | CFile::typeText)) throw MapError{zevrt::IDS_MAP_NOT_FOUND};
    CString line;
    if (!ReadString(line) || !isVersionOne(line)) throw MapError{zevrt::IDS_MAP_VERSION};
    if (!ReadString(line)) throw MapError{zevrt::IDS_MAP_PROVIDER};
    int comma = line.Find(',');
    if (comma < 0) throw MapError{zevrt::IDS_MAP_PROVIDER};
    CString first = line.Left(comma), second = line.Mid(comma + 1);
    first.Trim();
    second.Trim();
    if (first != m_provider1 || second != m_provider2) throw MapError{zevrt::IDS_MAP_PROVIDER};

    // Only now is the header accepted, so a file with a wrong version or provider leaves the held
    // pairs in place. With keep set, the new pairs join the old ones and replace the entry of an
    // equal key.
    if (!keep) RemoveAll();
    while (ReadString(line)) {
      comma = line.Find(',');
      // Skips lines with no comma or with nothing before it. Only the first comma splits: "a,b,c"
      // maps A to B,C.
      if (comma <= 0) continue;
      CString server = line.Left(comma), download = line.Mid(comma + 1);
      server.Trim();
      download.Trim();
      if (server.IsEmpty() || download.IsEmpty()) continue;
      // Lookup searches in upper case, so the keys read here must be stored that way.
      server.MakeUpper();
      download.MakeUpper();
      m_rtToDl.SetAt(server, download);
      m_dlToRt.SetAt(download, server);
    }
    Close();
    return 1;
  } catch (const MapError& e) {
    textId = e.textId;
  } catch (CMemoryException&) {
    // Running out of memory is not shown to the user; the other failures caught here end in a
    // message box, after Abort has let go of the file.
    Abort();
    return 0;
  } catch (const std::bad_alloc&) {
    Abort();
    return 0;
  } catch (CException&) {
    textId = zevrt::IDS_MAP_NOT_FOUND;
  }
  Abort();
  MessageBox(nullptr, zevrt::loadString(textId), nullptr, MB_OK);
  return 0;
}

int CSymbolMap::WriteMap() {
  if (m_path.IsEmpty()) {
    MessageBox(nullptr, zevrt::loadString(zevrt::IDS_MAP_NOT_FOUND), nullptr, MB_OK);
    return 0;
  }
  try {
    UINT mode = (m_mode & (CFile::modeWrite | CFile::modeReadWrite)) ? m_mode : CFile::modeCreate | CFile::modeWrite;
    if (mode & CFile::modeCreate) mode |= CFile::modeAtomicReplace;
    if (!Open(m_path, mode | CFile::typeText)) throw MapError{zevrt::IDS_MAP_NOT_FOUND};
    CString line;
    line.Format("%i.%i\n", 1, 0);
    WriteString(line);
    CString p1 = m_provider1, p2 = m_provider2;
    p1.Trim();
    p2.Trim();
    WriteString(p1 + "," + p2 + "\n");
    // Writing one direction is enough, as ReadMap fills both maps from each line.
    POSITION pos = m_rtToDl.GetStartPosition();
    CString server, download;
    while (pos) {
      m_rtToDl.GetNextAssoc(pos, server, download);
      server.Trim();
      download.Trim();
      WriteString(server + "," + download + "\n");
    }
    Close();
    return 1;
  } catch (CMemoryException&) {
    Abort();
    return 0;
  } catch (...) {
    Abort();
  }
  MessageBox(nullptr, zevrt::loadString(zevrt::IDS_MAP_NOT_FOUND), nullptr, MB_OK);
  return 0;
}

const CString& CSymbolMap::Lookup(const CMapStringToString& map, const char* symbol, int* found) {
  m_scratch = symbol ? symbol : "";
  m_scratch.MakeUpper();
  CString mapped;
  if (map.Lookup(m_scratch, mapped)) {
    m_result = mapped;
    if (found) *found = 1;
  } else {
    // An unmapped symbol comes back as the caller spelled it, not in upper case, with found at 0;
    // null gives an empty text.
    m_result = symbol ? symbol : "";
    if (found) *found = 0;
  }
  return m_result;
}

const char* CSymbolMap::RT2DL(const char* symbol, int* found) { return Lookup(m_rtToDl, symbol, found); }
const CString& CSymbolMap::RT2DL(const CString& symbol, int* found) { return Lookup(m_rtToDl, symbol, found); }
const char* CSymbolMap::DL2RT(const char* symbol, int* found) { return Lookup(m_dlToRt, symbol, found); }
const CString& CSymbolMap::DL2RT(const CString& symbol, int* found) { return Lookup(m_dlToRt, symbol, found); }

void CSymbolMap::SetAt(const char* server, const char* download) {
  if (!server || !download) return;
  m_rtToDl.SetAt(server, download);
  m_dlToRt.SetAt(download, server);
}

void CSymbolMap::RemoveAll() {
  m_rtToDl.RemoveAll();
  m_dlToRt.RemoveAll();
}

void CSymbolMap::Clear() {
  RemoveAll();
  // Without a path WriteMap refuses to write until LoadMap sets one again.
  m_path.Empty();
  m_provider1.Empty();
  m_provider2.Empty();
  m_result.Empty();
  m_scratch.Empty();
}
