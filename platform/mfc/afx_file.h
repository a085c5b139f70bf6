#pragma once
// CFile (unbuffered binary file), CStdioFile (buffered, with text lines) and
// CMemFile (in memory).
//
// Names go through the one path policy: '\' or '/' separate, a drive letter
// is mapped, and an existing file is found without regard to case
// ("SECURITY.IDX" opens "security.idx"); a new file is created as named.
//
// Share flags keep their Windows meaning between every open of a file, in
// this process or another: an open fails with sharingViolation when it asks
// for access that an earlier open denies, or denies access that an earlier
// open holds. shareCompat counts as shareExclusive, as it does on Windows.
//
// modeAtomicReplace (with modeCreate and write access) writes the new
// content to a temporary file in the target's folder; Close() renames it over
// the target, and only then does the target change. Abort(), a failed write
// or destruction without Close() leave the old file as it was. Such a file
// is written sequentially: no Read, no Seek away from the end, no share
// checks against readers of the old file.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"

namespace platform {
class AtomicFile;
}

struct CFileStatus {
  time_t m_ctime = 0;  // seconds since 1970 (UTC) of the last status change
  time_t m_mtime = 0;  // last modification
  time_t m_atime = 0;  // last access
  uint64_t m_size = 0;
  BYTE m_attribute = 0;  // CFile::Attribute bits
  char m_szFullName[MAX_PATH] = {};  // the native path found
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeAtomicReplace = 0x01000000,
  };
  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFile();
  // Opens at once; raises CFileException on failure.
  CFile(const char* fileName, UINT openFlags);
  ~CFile() override;  // closes without raising; see modeAtomicReplace
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure, with the reason in error when one is given.
  virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
  // The rest raise CFileException on failure.
  virtual UINT Read(void* buffer, UINT count);  // fewer bytes only at the end
  virtual void Write(const void* buffer, UINT count);
  virtual uint64_t Seek(int64_t offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  uint64_t SeekToEnd() { return Seek(0, end); }
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t newLength);
  virtual void Flush();  // to the disk
  virtual void Close();
  virtual void Abort();  // closes, ignoring errors; discards an atomic replacement
  BOOL IsOpen() const { return m_hFile != hFileNull || atomic_ != nullptr; }

  virtual CString GetFileName() const;   // "IBM.SEC"
  virtual CString GetFileTitle() const;  // "IBM"
  virtual CString GetFilePath() const;   // as given to Open
  virtual void SetFilePath(const char* path) { m_strFileName = path; }
  BOOL GetStatus(CFileStatus& status) const;

  // FALSE when the file does not exist.
  static BOOL GetStatus(const char* fileName, CFileStatus& status);
  // Raise CFileException on failure. Rename fails when the new name exists.
  static void Rename(const char* oldName, const char* newName);
  static void Remove(const char* fileName);

  int m_hFile = hFileNull;  // the descriptor, hFileNull when closed

 protected:
  [[noreturn]] void ThrowErrno(int err) const;
  [[noreturn]] void ThrowCause(int cause, const char* detail = nullptr) const;
  void CheckOpen() const;
  BOOL OpenDescriptor(const char* fileName, UINT openFlags, CFileException* error);
  UINT AccessMode() const { return m_nOpenFlags & 3; }

  CString m_strFileName;
  UINT m_nOpenFlags = 0;
  std::unique_ptr<platform::AtomicFile> atomic_;
  uint64_t atomicWritten_ = 0;
};

// A buffered file with text lines. ReadString accepts lines ended by "\r\n"
// or "\n" (and a last line without an end); WriteString writes the text as
// given, so lines end as the caller ends them ("\n" here).
class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  CStdioFile(const char* fileName, UINT openFlags);
  ~CStdioFile() override;

  BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  uint64_t Seek(int64_t offset, UINT from) override;
  uint64_t GetPosition() const override;
  uint64_t GetLength() const override;
  void SetLength(uint64_t newLength) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  // The next line without its end; FALSE at the end of the file.
  virtual BOOL ReadString(CString& line);
  // Up to maxChars - 1 characters of the next line, keeping its "\n" (a
  // "\r\n" end becomes "\n"); null at the end of the file.
  virtual char* ReadString(char* buffer, UINT maxChars);
  virtual void WriteString(const char* text);

  FILE* m_pStream = nullptr;

 private:
  void PrepareFor(bool writing);
  int lastOp_ = 0;  // 1 read, 2 write: C streams need a seek between the two
};

// A file in memory that grows as it is written.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  CMemFile() = default;
  CMemFile(const void* data, UINT size);  // a copy to read (and write)
  ~CMemFile() override = default;

  BOOL Open(const char*, UINT, CFileException* = nullptr) override { return FALSE; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  uint64_t Seek(int64_t offset, UINT from) override;
  uint64_t GetPosition() const override { return pos_; }
  uint64_t GetLength() const override { return data_.size(); }
  void SetLength(uint64_t newLength) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

  const std::vector<BYTE>& GetData() const { return data_; }
  std::vector<BYTE> Detach();  // the content; the file is empty afterwards

 private:
  std::vector<BYTE> data_;
  uint64_t pos_ = 0;
};
