// Documents in compound files.
#include "platform/ole/oledoc.h"

#include <cstdio>
#include <vector>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_file.h"
#include "platform/storage/storage.h"

// Opens and saves a document as one stream inside a compound file. Loading copies the whole stream
// into memory and releases the storage before Serialize reads the copy; saving runs Serialize into
// memory first and turns to the storage afterwards. In both, a failing storage call becomes a
// COleException carrying the storage's code, the enclosing catch reports it, and the method
// answers FALSE. With m_bCompoundFile off, both hand the path to CDocument.
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

namespace {

const char16_t kContents[] = u"Contents";
// The framework's prompts (their texts are the framework's resources).
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF004;
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF005;

// Releases the storage element at the end of the scope.
template <class T>
struct Held {
  // Null until a storage call fills it through &p, so a scope left before that releases nothing.
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

CString COleException::GetErrorMessage() const {
  const CString file = m_strFileName.IsEmpty() ? CString("the document") : CString("\"") + m_strFileName + "\"";
  CString why;
  switch (m_sc) {
    case STG_E_FILENOTFOUND: why = "it does not exist"; break;
    case STG_E_INVALIDHEADER: why = "it is not a compound file"; break;
    case STG_E_SHAREVIOLATION: why = "another program has it open"; break;
    case STG_E_ACCESSDENIED: why = "access is denied"; break;
    case STG_E_FILEALREADYEXISTS: why = "it has no \"Contents\" stream"; break;
    default: why.Format("error 0x%08X", static_cast<unsigned>(m_sc)); break;
  }
  return "Cannot use " + file + ": " + why + ".";
}

void AfxThrowOleException(SCODE sc, const char* fileName) { throw COleException(sc, fileName); }

BOOL COleDocument::OnOpenDocument(LPCTSTR path) {
  if (!m_bCompoundFile) return CDocument::OnOpenDocument(path);
  std::vector<BYTE> bytes;
  try {
    Held<IStorage> root;
    HRESULT hr = StgOpenStorage(platform::storage::widen(path).c_str(), nullptr,
                                STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root.p);
    if (FAILED(hr)) AfxThrowOleException(hr, path);
    // Declared after root, so it is released before root on every way out of the block.
    Held<IStream> contents;
    hr = root.p->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                            &contents.p);
    // The file itself has opened by now, so "not found" here means the stream. It is passed on
    // under another code, because GetErrorMessage words STG_E_FILENOTFOUND as a missing file.
    if (FAILED(hr)) AfxThrowOleException(hr == STG_E_FILENOTFOUND ? STG_E_FILEALREADYEXISTS : hr, path);
    bytes.resize(static_cast<size_t>(contents.p->Size()));
    ULONG got = 0;
    if (!bytes.empty()) {
      hr = contents.p->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
      // A read that succeeds but brings fewer bytes than Size promised counts as a failure too, so
      // Serialize is not given a truncated copy.
      if (FAILED(hr) || got != bytes.size()) AfxThrowOleException(FAILED(hr) ? hr : STG_E_READFAULT, path);
    }
  } catch (const std::exception& e) {
    ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  // The old contents go only once the new bytes are in memory; a failure above returns with the
  // document untouched.
  DeleteContents();
  SetModifiedFlag(TRUE);  // until it is read whole
  try {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
  } catch (const std::exception& e) {
    // Drops whatever Serialize had built before it threw.
    DeleteContents();
    ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL COleDocument::OnSaveDocument(LPCTSTR path) {
  if (!m_bCompoundFile) return CDocument::OnSaveDocument(path);
  try {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
      Serialize(ar);
      // Close pushes the archive's buffered bytes into file, so it must come before GetData. If
      // Serialize throws, bNoFlushOnDelete keeps the archive's destructor from flushing.
      ar.Close();
    }
    const std::vector<BYTE>& bytes = file.GetData();
    Held<IStorage> root;
    HRESULT hr = StgCreateDocfile(platform::storage::widen(path).c_str(),
                                  STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root.p);
    if (FAILED(hr)) AfxThrowOleException(hr, path);
    {
      // The inner scope releases the stream before the root is committed.
      Held<IStream> contents;
      hr = root.p->CreateStream(kContents, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                0, 0, &contents.p);
      if (FAILED(hr)) AfxThrowOleException(hr, path);
      ULONG written = 0;
      if (!bytes.empty()) hr = contents.p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
      // For an empty document written stays 0, which equals the size, so an empty stream is a
      // valid save.
      if (FAILED(hr) || written != bytes.size()) AfxThrowOleException(FAILED(hr) ? hr : STG_E_WRITEFAULT, path);
    }
    hr = root.p->Commit(STGC_DEFAULT);
    if (FAILED(hr)) AfxThrowOleException(hr, path);
  } catch (const std::exception& e) {
    ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  // Reached only after Commit succeeded, so a failed save does not mark the changes as saved.
  SetModifiedFlag(FALSE);
  return TRUE;
}
