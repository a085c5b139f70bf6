#pragma once
// The private settings files of the client library (the server list and the
// user settings beside the host program): sections of key = value lines
// kept in memory and written back whole.
#include <map>
#include <string>
#include <vector>

class CPrivateProfile {
 public:
  using Section = std::map<std::string, std::string>;
  static constexpr const char* kDefaultSection = "<!!!! - Default - !!!!>";

  CPrivateProfile();
  explicit CPrivateProfile(const char* path);

  // Clears everything, takes the path (placed beside the host program when
  // it has no folder) and parses the file; 1 on success.
  int Read(const char* path);
  // Writes every section through a temporary file beside the target; the
  // target stays as it was when that fails.
  bool Write();
  int SetPath(const char* path);
  int SetAsFullPath(const char* path);
  const std::string& Path() const { return path_; }

  std::string GetValue(const char* section, const char* key, const char* defaultText) const;
  int GetValue(const char* section, const char* key, int defaultValue) const;
  int SetValue(const char* section, const char* key, const char* value);
  int SetValue(const char* section, const char* key, int value);
  int RemoveKey(const char* section, const char* key);
  int CreateSection(const char* name);
  int RemoveSection(const char* name);
  int EnumSection(const char* name, std::vector<std::string>* lines) const;

  // Walking a section's keys: a position (null when the section is missing
  // or empty), then pairs until the position is null again.
  using Position = const void*;
  Position GetStartKeyPos(const char* section) const;
  void GetNextKeyPos(const char* section, Position* pos, std::string* key, std::string* value) const;

  void SetFileFormatKey(const char* name);
  int IsFileFormatCorrect() const;

  // The text of the file as Write puts it.
  std::string Format() const;
  // Parses text into the sections (used by Read).
  void Parse(const std::string& text);

 private:
  void clear();
  std::string formatKey_;
  std::string path_;
  std::map<std::string, Section> sections_;
};
