#pragma once
// Documents whose file is a compound file (platform/storage/): the
// document's archive is the stream "Contents" of the file's root storage.
//
// Saving serializes into memory first, so a document that fails to store
// leaves the old file as it was; the compound file then replaces the target
// through a temporary file. Opening a file that is missing or no compound
// file fails with a COleException (the storage's code), reported through
// ReportSaveLoadException, and nothing is written. With the compound file
// turned off (EnableCompoundFile(FALSE)) the document is a plain file, as
// CDocument writes it.
#include "platform/mfcwin/afxwin.h"
#include "platform/ole/variant.h"

class COleException : public CException {
  DECLARE_DYNAMIC(COleException)
 public:
  COleException() = default;
  explicit COleException(SCODE sc, const char* fileName = nullptr) : m_sc(sc), m_strFileName(fileName) {}
  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;
  SCODE m_sc = 0;
  CString m_strFileName;
};
[[noreturn]] void AfxThrowOleException(SCODE sc, const char* fileName = nullptr);

class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)
 public:
  COleDocument() = default;
  ~COleDocument() override = default;
  void EnableCompoundFile(BOOL enable = TRUE) { m_bCompoundFile = enable; }
  BOOL HasCompoundFile() const { return m_bCompoundFile; }
  BOOL OnOpenDocument(LPCTSTR path) override;
  BOOL OnSaveDocument(LPCTSTR path) override;

 protected:
  BOOL m_bCompoundFile = TRUE;
};
