#pragma once
// Adding symbols of the data server to a security list in bulk: each symbol
// refreshes the list's security of that symbol, or takes its entry from the
// data CD's own index when the CD knows it, or becomes a new empty security.
//
//   int32_t ask = 1;                     // kept by the caller for the run
//   secdb::addSymbols(list, &symbols, 'D', start, &ask);
//
// The CD's index ("SECURITY.IDX" under the data-CD root) is mapped read-only
// for the run and searched in its own order. Used on the user-interface
// thread only.
#include <cstddef>
#include <cstdint>

#include "platform/base/scoped_hook.h"
#include "calendar/datevalue.h"
#include "secdb/list/listitem.h"

class RTSecList;
class Security;
class SecurityList;

// The data CD's index, mapped into memory and read in place.
class DataCdIndex {
 public:
  DataCdIndex() = default;
  ~DataCdIndex();
  DataCdIndex(const DataCdIndex&) = delete;
  DataCdIndex& operator=(const DataCdIndex&) = delete;

  // Maps the index at path (null: "SECURITY.IDX" under the data-CD root;
  // nothing when no root is set). 1 when a valid index is open.
  int16_t open(const char* path);
  // 1 when the mapped file starts with the index magic, has version 19 or
  // 17, and is exactly as long as its entry count says.
  int16_t isValid() const { return valid_ ? 1 : 0; }
  // The entry of a symbol by the index's own order (case-insensitive), its
  // dates in the current form; valid until the next find or close. Null
  // when the index is not valid or does not hold the symbol.
  const SecurityListItem* find(const char* symbol);
  void close();

  int32_t count() const { return valid_ ? count_ : 0; }
  uint16_t version() const { return version_; }

 private:
  const uint8_t* entry(int32_t i) const;

  const uint8_t* map_ = nullptr;
  size_t size_ = 0;
  int32_t count_ = 0;
  uint16_t version_ = 0;
  bool valid_ = false;
  SecurityListItem found_;
};

// The process-wide CD index of the addition runs.
DataCdIndex& dataCdIndex();

namespace secdb {

// A new file name in the list's directory, the price file written and the
// entry added: 1; 0 for a list of another format or a failed write.
int16_t addSecurityToOwnDatabase(Security* security, SecurityList* list, int32_t, int32_t);

// How a new security is added: nonzero when its price file was written and
// its entry added to the list. The security maintenance installs its own at
// start-up, which shows its own failure message (reportsFailures), so that a
// failed add gives one box; the default is addSecurityToOwnDatabase, whose
// failures addSymbolItem reports.
using AddSecurityHook = int16_t (*)(Security* security, SecurityList* list, int32_t, int32_t);
struct AddSecurityHooks {
  AddSecurityHook addSecurityToDatabase = nullptr;
  bool reportsFailures = false;
};
const AddSecurityHooks& addSecurityHooks();
// Installs hooks (a null hook: the default) and returns the ones they replace.
AddSecurityHooks setAddSecurityHooks(AddSecurityHooks hooks);
// A hook that does not report (null: the default); returns the one it replaces.
AddSecurityHook setAddSecurityHook(AddSecurityHook hook);

using ScopedAddSecurityHook = platform::ScopedHook<&setAddSecurityHook, AddSecurityHook>;
using ScopedAddSecurityHooks = platform::ScopedHook<&setAddSecurityHooks, AddSecurityHooks>;

// The text of the progress board before the count.
inline constexpr const char* kAddedSymbolsText = "Number of symbols added to list: ";

// String ids of the messages.
constexpr uint32_t kIdsInsertHistoryCd = 12603;
constexpr uint32_t kIdsSecurityNotCreated = 1049;  // symbol

// Adds every symbol of the list of symbols with the period and start date;
// ask (may be null) is the caller's ask-for-the-data-CD flag, cleared when
// the user goes on without the CD. 0 when there are no symbols, else 1.
int16_t addSymbols(SecurityList& list, RTSecList* symbols, PeriodCode period, DateValue start, int32_t* ask);
// One entry: 0 an existing security was refreshed or the entry came from
// the data CD, 1 a new security was created, -1 creating it failed.
int16_t addSymbolItem(SecurityList& list, SecurityListItem& entry);
// Loads the security of a list entry, gives it the entry's identity and
// saves it: 1; 0 when it could not be loaded (the entry is sorted again).
int16_t refreshItem(SecurityList& list, SecurityListItem* entry);

}  // namespace secdb
