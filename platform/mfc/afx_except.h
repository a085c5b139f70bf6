#pragma once
// The framework's exceptions. They are thrown by value and caught by
// reference (catch (const CFileException& e)); every one is a CException
// and a std::exception, whose what() is the message GetErrorMessage gives.
#include <exception>
#include <string>

#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"

class CException : public CObject, public std::exception {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;

  // The message, cut to fit maxChars including the terminator. TRUE when
  // there is one. helpContext (when given) receives 0.
  virtual BOOL GetErrorMessage(char* buffer, UINT maxChars, UINT* helpContext = nullptr) const;
  virtual CString GetErrorMessage() const;
  const char* what() const noexcept override;

 private:
  mutable std::string what_;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;
};

// An argument outside what the call accepts (an index beyond an array, a
// null position); a fault of the caller, reported instead of a crash.
class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  CInvalidArgException() = default;
  explicit CInvalidArgException(const char* detail) : m_strDetail(detail) {}
  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;
  CString m_strDetail;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  CNotSupportedException() = default;
  explicit CNotSupportedException(const char* detail) : m_strDetail(detail) {}
  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;
  CString m_strDetail;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

  // The cause of a POSIX error number (ENOENT -> fileNotFound, ...).
  static int ErrnoToException(int err);

  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;

  int m_cause;
  LONG m_lOsError;  // the errno value, -1 when none
  CString m_strFileName;
  CString m_strDetail;  // what went wrong beyond the cause, may be empty
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,     // writing to a loading archive
    endOfFile = 3,    // the data ended inside a value
    writeOnly = 4,    // reading from a storing archive
    badIndex = 5,     // a reference to an object or class not seen, or a bad tag
    badClass = 6,     // an unknown class name, or an object of the wrong class
    badSchema = 7,    // the stored schema is not the class's
  };

  explicit CArchiveException(int cause = none, const char* fileName = nullptr, const char* detail = nullptr)
      : m_cause(cause), m_strFileName(fileName), m_strDetail(detail) {}

  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;

  int m_cause;
  CString m_strFileName;
  CString m_strDetail;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException(const char* detail = nullptr);
[[noreturn]] void AfxThrowInvalidArgException(const char* detail);
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char* fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr, const char* detail = nullptr);
