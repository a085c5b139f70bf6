#pragma once
// VPathString: a VString that holds a path, as stored files and the user
// write them ("C:\ZEV\DATA\IBM.SEC", "..\charts\daily.cht", "data/ibm.sec").
// Every rule about separators, drive letters, case and the case-insensitive
// look-up is the suite's one path policy (platform/base/path.h); this class
// only names the parts and hands the text to it.
//
// Two paths are equal when they name the same file by that policy: the
// separators, the case and "." or resolvable ".." do not count.
//
// Archive record: that of VString (the path text as given).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vstring.h"

class VOrdCollect;

class VPathString : public VString {
  VCL_CLASS(VPathString)

 public:
  // Find attributes (the desktop's file attribute bits).
  enum : int { ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Directory = 0x10, Archive = 0x20, Normal = 0x80 };

  VPathString() = default;
  VPathString(const char* s) : VString(s) {}
  VPathString(std::string_view s) : VString(s) {}
  VPathString(const VString& s) : VString(s) {}
  VPathString(const VPathString& o) = default;
  // A folder and a name joined (platform::path::join).
  VPathString(std::string_view directory, std::string_view name);
  VPathString& operator=(const VPathString& o) = default;
  using VString::operator=;
  ~VPathString() override;

  // VObject
  bool isEqual(const VObject* other) const override;  // any VString, as a path
  uint32_t hash() const override;
  int compare(const VObject* other) const override;

  // The parts. Each xxxOf fills out and answers whether the part is there.
  //   "C:\ZEV\DATA\IBM.SEC": drive "C:", directory "C:\ZEV\DATA", name
  //   "IBM.SEC", stem "IBM", extension ".SEC" (suffix "SEC").
  bool driveOf(VString& out) const;
  bool directoryOf(VString& out) const;
  bool nameOf(VString& out) const;
  bool stemOf(VString& out) const;
  bool suffixOf(VString& out) const;  // the extension without its dot
  char driveLetter() const;           // 'C', or 0
  std::string directory() const;
  std::string name() const;
  std::string stem() const;
  std::string extension() const;  // with its dot
  bool isAbsolute() const;

  // Rebuilds the path from its parts: each part given (not null) replaces
  // that part, a null one keeps it, "" removes it. drive: "E", "E:" or any
  // text starting with the letter. dir: a folder; one that names a drive, or is
  // rooted without one, decides the drive too. name: the whole file name, extension included. ext:
  // with or without its dot. A path ending in a separator names a folder:
  // its name part is empty, so a name given is placed inside it.
  VPathString& buildPath(const char* drive, const char* dir, const char* name, const char* ext = nullptr);
  // Appends a name below this path (platform::path::join).
  VPathString& join(std::string_view name);
  VPathString& setName(std::string_view name) { return buildPath(nullptr, nullptr, std::string(name).c_str()); }
  VPathString& setExtension(std::string_view ext);

  // The path for the file system: the native form, and the existing file it
  // names with the case-insensitive look-up (platform::path::resolve).
  std::string native() const;
  std::string resolved() const;

  // The file system, through the resolved path.
  bool exists() const;
  bool isDirectory() const;
  bool isFile() const;
  int64_t fileSize() const;    // -1 when missing
  int64_t modifyTime() const;  // seconds since 1970; 0 when missing
  // Removes the file, or the folder when it is empty; never a folder's
  // contents. False (errno kept) when nothing was removed.
  bool remove() const;
  // Renames the file; on success this path becomes the new one.
  bool rename(const VPathString& to);
  bool makeDirectory() const;  // with its parents
  // This path becomes the process's current directory / the current
  // directory becomes this path, as a folder (ending in a separator).
  bool setCurrent() const;
  bool asCurrent();
  // Searches the folder this path names (the current directory when empty)
  // for the first entry matching pattern ('*', '?', case ignored) in name
  // order; files always qualify, folders when attributes has Directory.
  // Returns 0 and makes this path the entry's path when found; 2 when
  // nothing matched, 3 when the folder cannot be read (path unchanged).
  int findFile(const char* pattern, int attributes = Normal);
  // The names (not paths) of the matching entries of that folder, sorted
  // without regard to case (the same listing every time).
  std::vector<std::string> listNames(const char* pattern, int attributes = Normal) const;
  // The same as new VString objects appended to out (the caller frees them);
  // returns how many.
  uint32_t listNames(VOrdCollect& out, const char* pattern, int attributes = Normal) const;
};
