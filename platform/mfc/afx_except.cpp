/*
 * Turns the cause, names and details held in the framework's exceptions into one-sentence English
 * messages, and throws those exceptions for callers that use the AfxThrow functions. The
 * GetErrorMessage without arguments builds the text; the buffer form and what() both start from
 * it. A system errno is first reduced to a file cause by ErrnoToException, and the file message
 * then picks its wording from that cause.
 */
#include "platform/mfc/afx_except.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Adds the closing full stop itself, so details are passed without one: "index 5 outside an array
// of 3 elements" gives "Invalid argument: index 5 outside an array of 3 elements."
CString withDetail(CString text, const CString& detail) {
  if (!detail.IsEmpty()) text += ": " + detail;
  return text + ".";
}

CString nameOr(const CString& name, const char* fallback) { return name.IsEmpty() ? CString(fallback) : name; }

// Messages may begin with the fallback name ("the file ..."), never with a
// capital the file's own name does not have.
CString sentence(CString text, bool unnamed) {
  // Only a leading a to z changes: "the file is not an open file" gets a capital T, while texts
  // starting with "Cannot" stay as they are.
  if (unnamed && !text.IsEmpty() && text[0] >= 'a' && text[0] <= 'z') text.SetAt(0, static_cast<char>(text[0] - 'a' + 'A'));
  return text + ".";
}

}  // namespace

BOOL CException::GetErrorMessage(char* buffer, UINT maxChars, UINT* helpContext) const {
  // Cleared before the buffer is checked, so the caller gets a zero even when the result is FALSE.
  if (helpContext) *helpContext = 0;
  if (!buffer || maxChars == 0) return FALSE;
  CString text = GetErrorMessage();
  // One byte is kept for the terminator: with maxChars 8, "Out of memory." becomes "Out of " and
  // the result is still TRUE.
  size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(maxChars - 1));
  std::memcpy(buffer, text.GetString(), n);
  buffer[n] = '\0';
  return !text.IsEmpty();
}

CString CException::GetErrorMessage() const { return "An unexpected error occurred."; }

const char* CException::what() const noexcept {
  try {
    // The text is kept in the exception because the returned pointer must outlive this call; a
    // later what() rewrites it and may invalidate the earlier pointer.
    what_ = GetErrorMessage().str();
  } catch (...) {
    // Building the text can itself fail, for instance for want of memory, and an exception leaving
    // a noexcept function would end the program.
    return "exception";
  }
  return what_.c_str();
}

CString CMemoryException::GetErrorMessage() const { return "Out of memory."; }

CString CInvalidArgException::GetErrorMessage() const { return withDetail("Invalid argument", m_strDetail); }

CString CNotSupportedException::GetErrorMessage() const { return withDetail("Operation not supported", m_strDetail); }

// Several errno values share one cause, so the exact error can't be recovered from the result. No
// errno maps to sharingViolation or endOfFile; those causes have to be set directly.
int CFileException::ErrnoToException(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return removeCurrentDir;
    case EMLINK: return directoryFull;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    case EAGAIN: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    // The message for this cause can add the system's own text for the errno, so an unlisted error
    // still gets explained.
    default: return genericException;
  }
}

CString CFileException::GetErrorMessage() const {
  CString file = nameOr(m_strFileName, "the file");
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred with " + file; break;
    case fileNotFound: text = "Cannot find " + file; break;
    case badPath: text = "The path of " + file + " is not valid"; break;
    case tooManyOpenFiles: text = "Cannot open " + file + ": too many files are open"; break;
    case accessDenied: text = "Access to " + file + " is denied"; break;
    case invalidFile: text = file + " is not an open file"; break;
    case removeCurrentDir: text = "Cannot remove " + file + ": it is in use as the current folder"; break;
    case directoryFull: text = "Cannot create " + file + ": the folder is full"; break;
    case badSeek: text = "Cannot move to that position in " + file; break;
    case hardIO: text = "A device error occurred while using " + file; break;
    case sharingViolation: text = file + " is in use by another program"; break;
    case lockViolation: text = "Part of " + file + " is locked by another program"; break;
    case diskFull: text = "The disk is full while writing " + file; break;
    case endOfFile: text = "Reading past the end of " + file; break;
    default: text = "An unexpected error occurred while using " + file; break;
  }
  // An explicit detail wins over the system text. The errno is spelled out only for
  // genericException, since the other causes already have their own wording, and only when
  // positive, as zero means no error.
  if (!m_strDetail.IsEmpty()) {
    text += " (" + m_strDetail + ")";
  } else if (m_lOsError > 0 && m_cause == genericException) {
    // The CString comes first because two plain character pointers can't be joined with +.
    text += CString(" (") + std::strerror(static_cast<int>(m_lOsError)) + ")";
  }
  return sentence(text, m_strFileName.IsEmpty());
}

CString CArchiveException::GetErrorMessage() const {
  CString file = nameOr(m_strFileName, "the archive");
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred with " + file; break;
    case readOnly: text = "Cannot write to " + file + ": it is open for loading"; break;
    case endOfFile: text = file + " ends unexpectedly"; break;
    case writeOnly: text = "Cannot read from " + file + ": it is open for storing"; break;
    case badIndex: text = file + " is damaged or has an unexpected format"; break;
    case badClass: text = file + " holds an object of an unexpected class"; break;
    case badSchema: text = file + " was written by an incompatible version of the program"; break;
    default: text = "An unexpected error occurred while using " + file; break;
  }
  // A map loaded with a repeated key and no file name reads "The archive is damaged or has an
  // unexpected format (a key stored twice in a map)."
  if (!m_strDetail.IsEmpty()) text += " (" + m_strDetail + ")";
  return sentence(text, m_strFileName.IsEmpty());
}

void AfxThrowMemoryException() { throw CMemoryException(); }
// A null detail becomes an empty one, which withDetail leaves out together with its colon.
void AfxThrowNotSupportedException(const char* detail) { throw CNotSupportedException(detail ? detail : ""); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowInvalidArgException(const char* detail) { throw CInvalidArgException(detail ? detail : ""); }
// The cause is stored as given, so a caller holding an errno converts it with ErrnoToException
// first and passes the errno itself as osError.
void AfxThrowFileException(int cause, LONG osError, const char* fileName) {
  throw CFileException(cause, osError, fileName);
}
void AfxThrowArchiveException(int cause, const char* fileName, const char* detail) {
  throw CArchiveException(cause, fileName, detail);
}
