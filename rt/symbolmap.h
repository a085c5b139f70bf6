#pragma once
// A two-way table between the real-time server's symbols and the download
// symbols of one data provider pair, kept in a small text file per pair:
//
//   1.0                          version: the number before the first '.' is 1
//   <provider 1>,<provider 2>    must equal the names given to LoadMap
//   <server>,<download>          entries; blanks trimmed, stored upper case
//
// The file is "<folder>/<first word of provider 1>_<first word of
// provider 2>.smd". Lines end with a line feed.
#include "platform/mfc/afx.h"
#include "rt/zevrt_api.h"

class ZEVRT_API CSymbolMap : public CStdioFile {
 public:
  CSymbolMap() = default;
  CSymbolMap(const CSymbolMap&) = delete;
  CSymbolMap& operator=(const CSymbolMap&) = delete;

  // Reads the pair's file from the folder (empty: the host program's
  // folder). With keep set the entries are added to those held. 1 when read;
  // a refused file is told in a message box and gives 0.
  int LoadMap(const CString& folder, const CString& provider1, const CString& provider2, int keep = 0);
  int LoadMap(const char* folder, const char* provider1, const char* provider2, int keep = 0);
  // Writes the version, the providers and every pair; 1 when written.
  int WriteMap();

  // The download symbol of a server symbol (looked up upper case); the
  // input as given when unmapped. The text stays valid until the next lookup.
  const char* RT2DL(const char* symbol, int* found = nullptr);
  const CString& RT2DL(const CString& symbol, int* found = nullptr);
  const char* DL2RT(const char* symbol, int* found = nullptr);
  const CString& DL2RT(const CString& symbol, int* found = nullptr);

  // Sets both directions as given.
  void SetAt(const char* server, const char* download);
  POSITION GetStartPosition() const { return m_rtToDl.GetStartPosition(); }
  void GetNextAssoc(POSITION& pos, CString& server, CString& download) const {
    m_rtToDl.GetNextAssoc(pos, server, download);
  }
  int GetCount() const { return static_cast<int>(m_rtToDl.GetCount()); }
  void RemoveAll();
  // Empties the maps and forgets path, providers and texts.
  void Clear();
  // The open mode of ReadMap and WriteMap (CFile flags; 0 reads).
  void SetMode(UINT mode) { m_mode = mode; }
  const CString& GetMapPath() const { return m_path; }

 private:
  int ReadMap(int keep);
  const CString& Lookup(const CMapStringToString& map, const char* symbol, int* found);

  CMapStringToString m_rtToDl;
  CMapStringToString m_dlToRt;
  CString m_path;
  CString m_provider1;
  CString m_provider2;
  CString m_result;
  CString m_scratch;
  UINT m_mode = 0;
};

// The process-wide map that request symbols are translated through.
extern ZEVRT_API CSymbolMap appSymbolMap;
