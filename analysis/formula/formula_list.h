#pragma once
// The user's custom formulas and trading systems: FormulaItem (one line of
// a formula with its plotting attributes) and FormulaList (named entries of
// description, lines and variables), kept in the program directory as
// "FORMULA.LST" (kind 0) and "TRADING.STM" (kind 1).
//
// Archive of a FormulaItem: long tag 79115, long version 2, the text as a
// VString object, long line style, long plot kind, long display flag
// (version 1 has none and reads as displayed).
//
// Archive of a FormulaList (the whole file, one object): long tag 979, long
// version 6, long kind, long count, then per entry the name and description
// (VString objects), the lines (VOrdCollect of FormulaItem) and the
// variables (VOrdCollect of ParameterItem). Versions 3 (lines as plain
// VStrings, no variables), 4 (no variables) and 5 (no kind) are read too.
#include <cstdint>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(FormulaItem);
VCL_SLOT(FormulaList);

class FormulaItem : public VObject {
  VCL_CLASS(FormulaItem)

 public:
  static constexpr int32_t ARCHIVE_TAG = 79115;
  static constexpr int32_t ARCHIVE_VERSION = 2;

  FormulaItem() = default;
  explicit FormulaItem(const char* text);
  ~FormulaItem() override;

  // VObject
  bool copyFrom(const VObject* source) override;  // from another FormulaItem
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  VString text;
  int32_t lineStyle = -1;  // pen style of the plotted line; -1 the default
  int32_t plotKind = -1;   // 0 line, 1 bars; -1 the default
  int16_t display = 1;     // 0: charts neither compute nor show the line
};

// One entry: four owned objects.
struct FormulaEntry {
  VString* name = nullptr;
  VString* description = nullptr;
  VOrdCollect* lines = nullptr;      // of FormulaItem
  VOrdCollect* variables = nullptr;  // of ParameterItem
};

class FormulaList : public VContainer {
  VCL_CLASS(FormulaList)

 public:
  static constexpr int32_t ARCHIVE_TAG = 979;
  static constexpr int32_t ARCHIVE_VERSION = 6;
  static constexpr int32_t OLDEST_VERSION = 3;
  enum Kind : int32_t { FORMULAS = 0, SYSTEMS = 1 };
  static constexpr const char* FORMULA_FILE = "FORMULA.LST";
  static constexpr const char* SYSTEM_FILE = "TRADING.STM";

  // An empty formula list in the program directory (or the given one).
  FormulaList();
  explicit FormulaList(const char* directory);
  FormulaList(const FormulaList&) = delete;
  FormulaList& operator=(const FormulaList&) = delete;
  ~FormulaList() override;

  // VObject
  // Frees the entries; file, kind and flags as the constructors set them.
  void reset() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void useFormulaFile();
  void useSystemFile();
  // Another file name in the same directory (a list to import or merge).
  void useFile(const char* fileName, int32_t kind);

  // Reads the file unless loaded already; true when the list is loaded. A
  // missing file leaves the list unloaded without a message; a file that
  // is there but cannot be read leaves it unloaded and empty, with the
  // reason in loadError().
  bool load();
  // Writes the file through a temporary file renamed over it; false (the
  // old file kept) when it could not be written.
  bool save();

  // Entry i, the store growing to i + 21 entries when i is beyond it; null
  // for a negative i or when memory runs out.
  FormulaEntry* entryAt(int32_t i);
  // Stores the four pointers at i (the count rising to i + 1); the list owns
  // them from now on. False for a negative i.
  bool putAt(int32_t i, const FormulaEntry& entry);
  // Takes entry i out (later ones move down); its objects are the caller's.
  bool removeAt(int32_t i);
  VString* nameAt(int32_t i) const;
  VString* descriptionAt(int32_t i) const;
  VOrdCollect* formulasAt(int32_t i) const;
  VOrdCollect* variablesAt(int32_t i) const;
  // The first entry of that name (case ignored), or -1.
  int32_t indexOfName(const char* name) const;

  // Merges a loaded list into this one; false (nothing merged) when it is
  // older than version 6 or of the other kind. Name clashes are put to the
  // user once.
  bool mergeFrom(FormulaList& incoming);
  // Start-up: merges the lists that "NewFormulas" and "NewSystems" name.
  static void mergeNewLists();

  int32_t count() const { return count_; }
  bool isLoaded() const { return loaded_ != 0; }
  int32_t kind() const { return kind_; }
  int32_t versionRead() const { return version_; }
  const VPathString& directory() const { return directory_; }
  const VPathString& fileName() const { return fileName_; }
  std::string path() const;
  // Why the last load of an existing file failed; empty otherwise.
  const std::string& loadError() const { return loadError_; }

  // Deep copies and comparisons of entries (lines by text, variables by
  // their three texts).
  static FormulaEntry copyEntry(const FormulaEntry& e);
  static void freeEntry(FormulaEntry& e);
  static bool sameContents(const FormulaEntry& a, const FormulaEntry& b);

 private:
  void setDefaults();
  void freeEntries();
  bool readEntry(VArchiver& archive, int32_t version, FormulaEntry& out);
  void refuse(VArchiver& archive, const char* why);

  int16_t loaded_ = 0;
  int32_t count_ = 0;
  VPathString directory_;
  VPathString fileName_;
  int32_t kind_ = FORMULAS;
  int32_t version_ = ARCHIVE_VERSION;
  std::string loadError_;
};
