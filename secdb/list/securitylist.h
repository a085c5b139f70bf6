#pragma once
// SecurityList: the securities of one data directory in memory.
//
// For the own format the list loads the directory's index "SECURITY.IDX"
// (or rebuilds it from the price files), keeps the entries in five sorted
// views and an optional view filtered by a security group, answers look-ups,
// takes changes into its views and into the journal "SECMOD.txn", and writes
// the index back in the foreground or on a short-lived worker thread.
//
// Every path the list uses is its directory joined with an entry's file
// name: the process's current directory is never read or changed.
//
// Threads: the user-interface thread, and the worker of writeIndex(1).
// Every operation that changes the views, the flags or the files holds the
// list's re-entrant lock; positional accessors and look-ups only read.
//
// Other vendors' price folders (format kinds 2, 4, 8, 16) are answered by
// their import filters (secdb/derived/priceformats.h): the list keeps one
// filter object per foreign kind, made on first use, and forwards its
// accessors to the one of its kind; until the filters are attached
// (attachImportFilters) such a list holds no securities.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/scoped_hook.h"
#include "calendar/date.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/sync.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"

class ImportFilter;
class Security;
class SecurityGroup;
class VFile;
class VString;
class VWindow;

VCL_SLOT(SecurityList);

inline constexpr uint32_t INDEX_FILE_MAGIC = 0x87771111u;
inline constexpr uint16_t INDEX_FILE_VERSION = 19;
inline constexpr const char* INDEX_FILE_NAME = "SECURITY.IDX";
inline constexpr const char* JOURNAL_FILE_NAME = "SECMOD.txn";

// Sort keys of SecurityList::setSortOrder.
enum : int32_t {
  SORT_BY_NAME = 0,
  SORT_BY_SYMBOL = 1,
  SORT_NONE = 2,
  SORT_BY_LAST_CLOSE = 3,
  SORT_BY_NET_CHANGE = 4,
  SORT_BY_FOURTH = 5,
};

// The caption string ids of the sort keys 0 to 5 (0: key 2 has none).
extern const uint32_t SORT_KEY_CAPTIONS[6];

// What the import filters of the foreign formats do for a list, installed
// by attachImportFilters (the shell at start-up); null entries, the default:
// not available.
struct ForeignFormats {
  // Writes a security back into a CompuTrac/MetaStock folder: 1 done.
  int16_t (*updateCtFile)(Security* security, const char* path) = nullptr;
  // Deletes a security of a CompuTrac/MetaStock folder: 1 done.
  int16_t (*deleteCtFile)(const char* path) = nullptr;
};
const ForeignFormats& foreignFormats();
// Installs them (empty: none) and returns the ones they replace.
ForeignFormats setForeignFormats(ForeignFormats formats);

using ScopedForeignFormats = platform::ScopedHook<&setForeignFormats, ForeignFormats>;

class SecurityListHolder;

class SecurityList : public VObject {
  VCL_CLASS(SecurityList)

 public:
  // The directory at construction: the current one (taken once, as an
  // absolute path), own format.
  SecurityList();
  SecurityList(const char* directory, int16_t kind);
  ~SecurityList() override;
  SecurityList(const SecurityList&) = delete;
  SecurityList& operator=(const SecurityList&) = delete;

  // ---- life ----
  // Own format: frees every entry; all views emptied, group dropped, not loaded.
  void reset() override;
  bool free() override;
  int16_t setDirectory(const char* directory, VWindow* parent);
  int16_t setDirectoryAndKind(const char* directory, int16_t kind, VWindow* parent);
  void changeDirectory(const char* directory);
  int16_t close(int16_t kind);

  // ---- the index ----
  // 1 when the directory has a usable index (or it was rebuilt because the
  // index could not be used); 0 when there is none (nothing is scanned).
  int16_t readIndex(VWindow* parent);
  // mode > 0: on a worker thread (returns 1 at once); 0: in the foreground;
  // -1: what the worker runs. 0 when not the own format, not loaded, or the
  // index cannot be written.
  int16_t writeIndex(int16_t mode);
  // Adds an entry for every price file of the directory (and of its
  // one-letter subdirectories) and writes the index. A file whose header
  // cannot be read is logged and passed over.
  void scanSecurityFiles(VWindow* parent);
  // The entries and orders of an index file opened for reading at 0; sets
  // the read-result flag.
  void readIndexFile(VFile& file);
  // The index into a file opened for writing.
  void writeIndexFile(VFile& file, int16_t background);
  // The bytes writeIndexFile writes.
  std::string indexFileBytes(int16_t background);
  // Waits for running background writes.
  void waitForWorkers();

  // The list of a price file's directory (or of its parent, for a file in a
  // one-letter subdirectory), from the registry or made for it.
  static SecurityListHolder listForFile(const char* path);
  // Every constructed list, in construction order.
  static const std::vector<SecurityList*>& registry();

  // ---- the journal ----
  // One line (path, operation 'A' or 'D'); "A" lines for count positions
  // of the current view (positions: count pointers to positions); clearing
  // (path and positions null).
  void journal(const char* path, int16_t operation, const int16_t* const* positions = nullptr, int16_t count = 0);
  // Replays "SECMOD.txn" over the freshly read entries; 1 when there was
  // none or it was applied and the index rewritten.
  int16_t applyJournal();
  // The switch of the list's own journal lines (on by default): a caller
  // that has journalled a batch of changes at once turns it off for the
  // batch, so that each change is not journalled again, and on after it.
  int16_t journalOn() const { return journalEnabled_; }
  void setJournalOn(int16_t on) { journalEnabled_ = on ? 1 : 0; }
  // A list over a folder it must never change (the data CD's): no index or
  // journal is written there and no price file deleted.
  int16_t isReadOnly() const { return readOnly_; }
  void setReadOnly(int16_t on) { readOnly_ = on ? 1 : 0; }

  // ---- accessors by position in the current view ----
  int32_t count() const;
  SecurityListItem* itemAt(int32_t i) const;
  const char* getSecSymbol(int32_t i) const;
  const char* getSecName(int32_t i) const;
  // The directory joined with the entry's file name (valid until the next call).
  const char* filename(int32_t i);
  // The shared Date of each accessor, set to the entry's date.
  Date* beginDate(int32_t i) const;
  Date* endDate(int32_t i) const;
  Date* fundamentalHistoryDate(int32_t i) const;
  Date* fundamentalsDate(int32_t i) const;
  uint8_t period(int32_t i) const;
  int16_t numberRecs(int32_t i) const;
  // The entry's data-source code (its data-CD byte); 0 for foreign lists
  // and outside the view.
  uint8_t sourceCode(int32_t i) const;
  float lastPrice(int32_t i) const;
  float netChangeAt(int32_t i) const;
  float lastEpsAt(int32_t i) const;
  float currentPrice(int32_t i) const;
  uint32_t securityId(int32_t i) const;
  int16_t isCompositeAt(int32_t i) const;
  uint8_t securityTypeAt(int32_t i) const;

  // ---- look-ups ----
  // The entry of a price file: the id of its name, confirmed by the name.
  SecurityListItem* itemOfFile(const char* path) const;
  SecurityListItem* itemOfId(uint32_t id) const;
  SecurityListItem* itemOfSecurity(const Security* security) const;
  int32_t findItem(const SecurityListItem* item) const;
  int32_t indexOfId(uint32_t id) const;
  int32_t indexOfSymbol(const char* symbol, int16_t period) const;
  int32_t indexOfName(const char* name) const;
  int32_t indexOfText(const char* text, int16_t bySymbol) const;
  ItemComparator comparatorFor() const;
  ItemComparator fourthComparator() const;

  // ---- changes ----
  int32_t addItem(SecurityListItem* item, int16_t noGroupUpdate, int16_t toName, int16_t toSymbol,
                  int16_t toLastClose, int16_t toNetChange, int16_t toFourth);
  void updateSecurity(const Security* security);
  void updateSecurityValues(const Security* security);
  void updateSecurityViews(const Security* security);
  // An item of the list whose fields were changed in place, sorted again.
  void resortItem(SecurityListItem* item);
  // Deletes a price file (a relative path is taken in the list's directory)
  // and its entry; 1 also when it had none.
  int16_t deleteSecurityFile(const char* path);
  int16_t deleteItem(int32_t i);

  // ---- views and the group filter ----
  void setSortOrder(int32_t key);
  void applyGroup(SecurityGroup* group);
  void setGroupFilter(const char* groupFile, const char* directory);
  SecurityGroup* groupFilter() const { return group_; }
  // Takes the filter off without freeing it (for a search over every
  // entry), and puts it back.
  SecurityGroup* detachGroup();
  void attachGroup(SecurityGroup* group);

  // ---- ids, names and references ----
  // A new price-file path in the list's directory, unused by any file and
  // by any entry's id; empty for foreign lists or when none is left.
  VPathString makeFileName(const Security* security) const;
  // While held, makeFileName looks its candidates up in one reading of the
  // directory (and of the one-letter folders it looks into) instead of
  // reading the directory for every candidate, and the journal stays open
  // between its lines: for a run that adds many securities. The holder
  // tells of every file it writes there (noteFileWritten); other writers
  // are not seen until the next hold (but a journal they removed is made
  // again).
  class ScopedFolderNames {
   public:
    explicit ScopedFolderNames(SecurityList& list);
    ~ScopedFolderNames();
    ScopedFolderNames(const ScopedFolderNames&) = delete;
    ScopedFolderNames& operator=(const ScopedFolderNames&) = delete;

   private:
    SecurityList& list_;
    bool held_;
  };
  // A file just written (nothing when no names are held or it is not there).
  void noteFileWritten(std::string_view path);
  // platform::path::resolve's answer for path; while names are held, a new
  // file's path in the directory is answered without reading it again.
  std::string resolvedPath(std::string_view path) const;
  int16_t referenceOf(int32_t i, VString& out, const VPathString* base);
  int32_t indexOfReference(const char* reference);
  int16_t nextReference(const char* reference, VString& out, const VPathString* base);
  int16_t previousReference(const char* reference, VString& out, const VPathString* base);

  // ---- state ----
  const VPathString& directory() const { return directory_; }
  // The directory joined with a file name relative to it (either separator).
  std::string pathInDirectory(std::string_view relative) const;
  int16_t formatKind() const { return formatKind_; }
  int16_t isLoaded() const { return loaded_; }
  int16_t isIndexDirty() const { return indexDirty_; }
  // For a list filled item by item rather than read, and for a batch of
  // changes whose index is written later.
  void markLoaded() { loaded_ = 1; }
  void markIndexModified() { indexDirty_ = 1; }
  int16_t historyDatesMissing() const { return historyDatesMissing_; }
  int32_t sortKey() const { return sortKey_; }
  // The views (name, symbol, last close, fourth, net change, group).
  const ItemView& nameView() const { return views_[0]; }
  const ItemView& symbolView() const { return views_[1]; }
  const ItemView& lastCloseView() const { return views_[2]; }
  const ItemView& fourthView() const { return views_[3]; }
  const ItemView& netChangeView() const { return views_[4]; }
  const ItemView& groupView() const { return views_[5]; }
  const ItemView& currentView() const { return *current_; }
  CRITICAL_SECTION& lock() { return lock_; }

  // The read-result flag of the last index read (process-wide).
  static int16_t readResult();

  // ---- price-data formats (secdb/derived/priceformats.cpp) ----
  // The five format kinds in the order they are offered; 0 when either
  // pointer is null.
  static int16_t formatKinds(const int16_t** table, int32_t* count);
  // The display name of a kind; 0 (out unchanged) for any other value.
  static int16_t formatName(int16_t kind, VString& out);
  // 1 for the own format and CompuTrac/MetaStock.
  int16_t isWritableFormat() const;
  // The bit set of the formats present in a directory; the list is set to
  // the directory with the own format on the way.
  int16_t formatsInDirectory(const char* directory, VWindow* parent);
  // The kind the user chooses among those of the bit set (a dialog only
  // when there are several); 0 when cancelled or none.
  static int16_t chooseFormat(VWindow* parent, int16_t kinds, const char* directory);
  // The foreign indexes over the list's directory: 1 when the filter found
  // at least one security.
  int16_t readCtIndex();
  int16_t readTcIndex();
  int16_t readCsiIndex();
  int16_t readAiqIndex();
  // The list's filter of a foreign kind; null when none was made.
  ImportFilter* importFilter(int16_t kind) const;

  // Check-list resources (Part of the check lists).
  void* checkBitmaps[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t checkPictures[2] = {0, 0};

 private:
  friend class SecurityListHolder;
  using Lock = platform::win32::CriticalSectionLock;

  void construct(const char* directory, int16_t kind);
  void removeFromRegistry();
  void addToRegistry();
  void freeEntries();
  void clearViews();
  void writePending();
  // Takes an entry out of the five main views (and the group view).
  void takeOut(SecurityListItem* item, bool group);
  static int32_t insertionPoint(const ItemView& view, const SecurityListItem* item, ItemComparator compare);
  int32_t insertInto(ItemView& view, SecurityListItem* item, ItemComparator compare);
  ItemView* viewOfKey(int32_t key);
  void collectHistoryDates(VWindow* parent);
  bool hasFile(std::string_view name) const;
  class FolderNames;
  // Held by ScopedFolderNames; filled as makeFileName looks.
  mutable std::shared_ptr<FolderNames> folderNames_;
  SecurityListItem* entryFromHeader(const std::string& relative);
  void appendJournalLines(const std::vector<std::string>& lines);
  // While names are held, the journal stays open between appends (false:
  // none held, the caller opens it).
  bool appendToHeldJournal(std::string_view text);
  void closeHeldJournal();
  // The filter of the list's kind (null for the own format or none made).
  ImportFilter* currentFilter() const;
  int16_t readForeignIndex(int16_t kind);
  void deleteFilter(int16_t kind);

  ItemView views_[6];
  ItemView* current_ = &views_[0];
  // CompuTrac/MetaStock, TeleChart 2000, CSI, AIQ; owned.
  ImportFilter* filters_[4] = {nullptr, nullptr, nullptr, nullptr};
  SecurityGroup* group_ = nullptr;
  VPathString directory_;
  VPathString scratchPath_;
  int16_t loaded_ = 0;
  int16_t formatKind_ = FORMAT_OWN;
  int32_t sortKey_ = SORT_BY_NAME;
  int16_t indexDirty_ = 0;
  int16_t journalEnabled_ = 1;
  int16_t readOnly_ = 0;
  int16_t historyDatesMissing_ = 0;
  CRITICAL_SECTION lock_{};
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
};

// A list pointer that deletes the list when it owns it.
class SecurityListHolder {
 public:
  SecurityListHolder() = default;
  SecurityListHolder(SecurityList* list, bool owned) : list_(list), owned_(owned) {}
  SecurityListHolder(SecurityListHolder&& o) noexcept : list_(o.list_), owned_(o.owned_) { o.list_ = nullptr; }
  SecurityListHolder& operator=(SecurityListHolder&& o) noexcept;
  ~SecurityListHolder();
  SecurityList* get() const { return list_; }
  SecurityList* operator->() const { return list_; }
  explicit operator bool() const { return list_ != nullptr; }
  bool owns() const { return owned_; }
  void reset();

 private:
  SecurityList* list_ = nullptr;
  bool owned_ = false;
};

// The application's list over appDataDirectory (set by the shell at start-
// up; null before) and the sort-by-date switch "/SORTBYDATE".
extern SecurityList* appSecurityList;
extern VPathString appDataDirectory;
extern int16_t appSortByDate;
