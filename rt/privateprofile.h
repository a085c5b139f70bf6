#pragma once
// Private settings files in a sections-and-keys text form, held in memory
// and written back through a temporary file, and one-string registry reads.
//
// File syntax, one statement per line:
//   - "// " (two slashes and a blank) starts a comment; "//" alone does not,
//     so "http://host" survives;
//   - "[name]" opens a section (the name kept as written); a header of a
//     section that already exists starts it empty again;
//   - "key = value" lines; a line without '=', ending in '=', or whose key
//     or value is empty is ignored; a repeated key keeps its last value;
//   - keys before the first header belong to the default section.
// Written: the default section's keys, then for each section an empty line,
// "[name]" and its keys, each as "key = value", lines ended by CR LF.
#include <map>
#include <memory>

#include "platform/mfc/afx.h"
#include "rt/zevrt_api.h"

struct HKEY__;

class ZEVRT_API CPrivateProfile : public CObject {
 public:
  static constexpr const char* kDefaultSection = "<!!!! - Default - !!!!>";
  static constexpr const char* kLastPathValue = "Last Private Profile";

  // Empty, with the path of the last profile (registry "Last Private Profile").
  CPrivateProfile();
  // Empty, then Read(path) when a path is given.
  explicit CPrivateProfile(const char* path);
  // Saves the path as the last profile; does not write the file.
  ~CPrivateProfile() override;
  CPrivateProfile(const CPrivateProfile&) = delete;
  CPrivateProfile& operator=(const CPrivateProfile&) = delete;

  // Clears every section, takes a non-null path (SetAsFullPath) and parses
  // the file. 1 when read (and of the expected format), 0 otherwise.
  int Read(const char* path = nullptr);
  // All sections to the path, through a temporary file renamed over it.
  // 1 when written; 0 leaves the old file as it was.
  int Write();

  int SetPath(const char* path);
  // A path with a folder is kept; a bare name goes to the host program's
  // folder. 0 when that folder is unknown (the name is kept as given).
  int SetAsFullPath(const char* path);
  const CString& GetPath() const { return m_path; }

  void GetValue(const char* section, const char* key, const char* defaultText, CString& value) const;
  // The value's leading number ("12abc" gives 12); the default when absent.
  int GetValue(const char* section, const char* key, int defaultValue) const;
  int SetValue(const char* section, const char* key, const char* value);
  int SetValue(const char* section, const char* key, int value);
  int RemoveKey(const char* section, const char* key);

  int CreateSection(const char* name);
  int RemoveSection(const char* name);
  // "key = value" for every key of the section; the count appended.
  int EnumSection(const char* name, CStringArray& lines) const;
  // Walks one section's keys; null for a missing or empty section.
  POSITION GetStartKeyPos(const char* section) const;
  void GetNextKeyPos(const char* section, POSITION& pos, CString& key, CString& value) const;

  // A section whose presence marks a file of the expected format.
  void SetFileFormatKey(const char* name);
  int IsFileFormatCorrect() const;

  // The path from or to a string value under HKCU "Software\Brevant\RealTime"
  // (the key is opened, never created). 1 on success.
  int LoadLastPath(const char* valueName = kLastPathValue);
  int SaveLastPath(const char* valueName = kLastPathValue);

 private:
  using KeyMap = CMapStringToString;
  KeyMap* Section(const char* name) const;
  KeyMap& EnsureSection(const char* name);
  void ClearSections();
  void Parse(const char* text, size_t length);

  CString m_fileFormatKey;
  CString m_path;
  std::map<CString, std::unique_ptr<KeyMap>> m_sections;
};

// Reads and writes one string value below a fixed registry path.
class ZEVRT_API CRegistry : public CObject {
 public:
  CRegistry(const char* basePath, HKEY__* root);

  // The value of "<base>\<subKey>", or the default (empty for null) when the
  // key or the value cannot be read. Result: the length of the text.
  int GetString(const char* subKey, const char* valueName, const char* defaultText, CString& value) const;
  // Makes "<base>\<subKey>" when needed and writes the value with its
  // terminating zero: 0, or -1 when the key or the value cannot be written.
  int SetString(const char* subKey, const char* valueName, const char* value) const;

 private:
  CString m_basePath;
  HKEY__* m_root;
};
