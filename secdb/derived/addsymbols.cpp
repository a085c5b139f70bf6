// Adding symbols of the data server to a security list, and the data CD's
// index read in place.
#include "secdb/derived/addsymbols.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "platform/base/path.h"
#include "rt/rtseclist.h"
#include "rt/symbolmap.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = SecurityListItem::STORAGE_SIZE;
// Each entry and its four order numbers.
constexpr size_t kBytesPerEntry = kEntrySize + 4 * 4;
constexpr size_t kSymbolWidth = sizeof(LIST_ITEM_STORAGE_STRUCT::symbol);

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A symbol field up to its terminator, never past its width.
std::string_view symbolOf(const uint8_t* e) {
  const char* s = reinterpret_cast<const char*>(e);
  return std::string_view(s, strnlen(s, kSymbolWidth));
}

// At most the 15 characters an entry's symbol holds.
std::string entrySymbol(const char* s) { return std::string(s ? s : "").substr(0, kSymbolWidth - 1); }

}  // namespace

// ---- the data CD's index -------------------------------------------------------------------

DataCdIndex::~DataCdIndex() { close(); }

DataCdIndex& dataCdIndex() {
  static DataCdIndex index;
  return index;
}

int16_t DataCdIndex::open(const char* path) {
  close();
  std::string file;
  if (path) {
    file = path;
  } else {
    // Without a configured CD there is nothing to open; a bare
    // "SECURITY.IDX" would name the current directory's own index.
    if (appDataCdRoot.isEmpty()) return 0;
    file = secdb::joinPath(appDataCdRoot.view(), INDEX_FILE_NAME);
  }
  const std::string native = platform::path::resolve(file);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(kHeaderSize)) {
    ::close(fd);
    return 0;
  }
  void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return 0;
  map_ = static_cast<const uint8_t*>(p);
  size_ = size_t(st.st_size);

  const uint32_t magic = le32(map_);
  version_ = uint16_t(map_[4] | map_[5] << 8);
  const int32_t n = int32_t(le32(map_ + 8));
  // The entries are read in place: the file must hold exactly what its
  // count says, or a short file would be read past its end.
  valid_ = magic == INDEX_FILE_MAGIC && (version_ == 19 || version_ == 17) && n >= 0 &&
           uint64_t(size_) == uint64_t(kHeaderSize) + uint64_t(n) * kBytesPerEntry;
  count_ = valid_ ? n : 0;
  return isValid();
}

void DataCdIndex::close() {
  if (map_) ::munmap(const_cast<uint8_t*>(map_), size_);
  map_ = nullptr;
  size_ = 0;
  count_ = 0;
  version_ = 0;
  valid_ = false;
}

const uint8_t* DataCdIndex::entry(int32_t i) const { return map_ + kHeaderSize + size_t(i) * kEntrySize; }

const SecurityListItem* DataCdIndex::find(const char* symbol) {
  if (!valid_ || !symbol || !*symbol) return nullptr;
  const std::string key = entrySymbol(symbol);
  // The entries lie in the order of the list's symbol view, so the search
  // compares the way that view sorts.
  int32_t low = 0, high = count_;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (compareTextNoCase(symbolOf(entry(mid)), key) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (low >= count_ || compareTextNoCase(symbolOf(entry(low)), key) != 0) return nullptr;
  found_.setBytes(entry(low));
  if (version_ < 19) {
    found_.beginDate = convertOldDateValue(found_.beginDate);
    found_.endDate = convertOldDateValue(found_.endDate);
    found_.fundamentalHistoryDate = convertOldDateValue(found_.fundamentalHistoryDate);
    found_.fundamentalsDate = convertOldDateValue(found_.fundamentalsDate);
  }
  return &found_;
}

// ---- adding symbols ------------------------------------------------------------------------

namespace secdb {

namespace {
AddSecurityHooks g_addSecurity;
}  // namespace

const AddSecurityHooks& addSecurityHooks() { return g_addSecurity; }

AddSecurityHooks setAddSecurityHooks(AddSecurityHooks hooks) {
  const AddSecurityHooks previous = g_addSecurity;
  g_addSecurity = hooks;
  return previous;
}

AddSecurityHook setAddSecurityHook(AddSecurityHook hook) {
  return setAddSecurityHooks({hook, false}).addSecurityToDatabase;
}

int16_t addSecurityToOwnDatabase(Security* s, SecurityList* list, int32_t, int32_t) {
  if (!s || !list || list->formatKind() != FORMAT_OWN) return 0;
  const VPathString path = list->makeFileName(s);
  if (path.isEmpty()) return 0;
  s->filePath = path;
  s->formatKind = FORMAT_OWN;
  return s->save(list) == 0 ? 1 : 0;
}

namespace {

// The own list's entry of a symbol with a period (0: any), over every entry:
// a security hidden by the list's group filter is still the one to refresh.
SecurityListItem* ownEntryOfSymbol(const SecurityList& list, const std::string& symbol, int16_t period) {
  const ItemView& view = list.symbolView();
  auto it = std::lower_bound(view.begin(), view.end(), symbol, [](const SecurityListItem* e, const std::string& key) {
    return compareTextNoCase(e->symbolText(), key) < 0;
  });
  for (; it != view.end() && compareTextNoCase((*it)->symbolText(), symbol) == 0; ++it)
    if (period == 0 || (*it)->period == uint8_t(period)) return *it;
  return nullptr;
}

// A foreign list answers every look-up with position 0, so its securities
// are compared one by one.
int32_t foreignPositionOfSymbol(SecurityList& list, const std::string& symbol, int16_t period) {
  for (int32_t i = 0; i < list.count(); ++i) {
    const char* s = list.getSecSymbol(i);
    if (s && compareTextNoCase(s, symbol) == 0 && (period == 0 || list.period(i) == uint8_t(period))) return i;
  }
  return -1;
}

bool holds(const SecurityList& list, const SecurityListItem* entry) {
  const ItemView& view = list.nameView();
  return std::find(view.begin(), view.end(), entry) != view.end();
}

// Loads, takes the entry's identity and saves: true when it could be loaded.
bool refreshLoaded(SecurityList& list, const SecurityListItem& entry, Security* s, bool fromLoader) {
  if (!s) return false;
  // The identity comes from the entry; the dates stay those of the records,
  // which a stale entry must not contradict in the file's header.
  const Date start = s->startDate(), end = s->endDate();
  s->setFromListItem(entry);
  s->startDate() = start;
  s->endDate() = end;
  // Saving with the list refreshes the entry and sorts it again in every view.
  s->save(&list);
  if (fromLoader) appSecurityLoader->release(s);
  return true;
}

int16_t refreshForeign(SecurityList& list, SecurityListItem* entry, int32_t at) {
  if (at >= 0) {
    if (appSecurityLoader &&
        refreshLoaded(list, *entry, appSecurityLoader->loadListItem(&list, at, 0, 0, 0, LOAD_FUNDAMENTALS), true))
      return 1;
  }
  list.addItem(entry, 1, 1, 1, 0, 0, 0);  // a foreign list is read again next time
  return 0;
}

}  // namespace

int16_t refreshItem(SecurityList& list, SecurityListItem* entry) {
  if (!entry) return 0;
  if (list.formatKind() != FORMAT_OWN)
    return refreshForeign(list, entry, foreignPositionOfSymbol(list, std::string(entry->symbolText()), 0));
  // By the object itself: its new identity no longer fits the place it is
  // sorted at, so a search by its keys could miss it.
  if (!holds(list, entry)) return 0;
  VString path(list.pathInDirectory(entry->fileNameText()).c_str());
  if (appSecurityLoader) {
    if (refreshLoaded(list, *entry,
                      appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS), true))
      return 1;
  } else {
    Security s(path.gets(), nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
    if (refreshLoaded(list, *entry, s.isValid() ? &s : nullptr, false)) return 1;
  }
  // Not loaded: sorted again by name and symbol, as a saved security of
  // this file would be.
  Security ofFile;
  ofFile.filePath = path;
  list.updateSecurity(&ofFile);
  return 0;
}

int16_t addSymbolItem(SecurityList& list, SecurityListItem& entry) {
  const std::string symbol(entry.symbolText());
  const int16_t period = entry.period;
  const bool own = list.formatKind() == FORMAT_OWN;
  SecurityListItem* existing = nullptr;
  int32_t at = -1;
  auto look = [&](const std::string& s) {
    if (own)
      existing = ownEntryOfSymbol(list, s, period);
    else
      at = foreignPositionOfSymbol(list, s, period);
    return existing || at >= 0;
  };
  std::string mapped;
  if (!look(symbol)) {
    int known = 0;
    const char* server = appSymbolMap.DL2RT(symbol.c_str(), &known);
    if (known) mapped = entrySymbol(server);
    if (mapped.empty() || !look(mapped)) {
      known = 0;
      const char* download = appSymbolMap.RT2DL(symbol.c_str(), &known);
      if (known) {
        mapped = entrySymbol(download);
        look(mapped);
      }
    }
  }

  SecurityListItem* target = existing;
  std::unique_ptr<SecurityListItem> made;
  if (!target && at >= 0) {
    // A foreign list keeps no entries: its security's identity as shown.
    made = std::make_unique<SecurityListItem>();
    made->setSymbol(list.getSecSymbol(at) ? list.getSecSymbol(at) : "");
    made->setName(list.getSecName(at) ? list.getSecName(at) : "");
    made->period = list.period(at);
    target = made.get();
  }
  bool fromCd = false;
  if (!target) {
    DataCdIndex& cd = dataCdIndex();
    const SecurityListItem* hit = cd.find(symbol.c_str());
    if (!hit && !mapped.empty()) hit = cd.find(mapped.c_str());
    // An entry whose file name leads out of the data folder is not taken.
    if (hit && !secdb::isSafeDataCdName(hit->fileNameText())) {
      std::clog << "Data CD: the entry of " << symbol << " names the file \"" << hit->fileNameText()
                << "\" outside the data folder and is not taken\n";
      hit = nullptr;
    }
    if (hit) {
      made = std::make_unique<SecurityListItem>(*hit);
      target = made.get();
      fromCd = true;
    }
  }

  if (target) {
    if (entry.nameText().empty()) entry.setName(!target->nameText().empty() ? target->nameText() : entry.symbolText());
    target->copyIdentity(entry);
    if (fromCd) {
      // Into the list being filled, which owns the entry from now on.
      list.addItem(made.release(), 0, 1, 1, 1, 1, 1);
    } else if (own) {
      refreshItem(list, target);
    } else {
      refreshForeign(list, target, at);
    }
    return 0;
  }

  if (entry.nameText().empty()) entry.setName(entry.symbolText());
  auto security = std::make_unique<Security>();
  security->setFromListItem(entry);
  security->storedPeriod = security->period = period;
  security->openInterestFlag = 1;
  const AddSecurityHooks hooks = g_addSecurity;
  const AddSecurityHook add = hooks.addSecurityToDatabase ? hooks.addSecurityToDatabase : &addSecurityToOwnDatabase;
  if (!add(security.get(), &list, 0, 0)) {
    if (!hooks.addSecurityToDatabase || !hooks.reportsFailures)
      MsgBoxIds(0x10, nullptr, appTitleId, kIdsSecurityNotCreated, symbol.c_str());
    return -1;
  }
  return 1;
}

int16_t addSymbols(SecurityList& list, RTSecList* symbols, PeriodCode period, DateValue start, int32_t* ask) {
  if (!symbols || symbols->empty()) return 0;
  if (!list.isLoaded()) list.readIndex(nullptr);
  if (!list.isLoaded()) list.scanSecurityFiles(nullptr);

  DataCdIndex& cd = dataCdIndex();
  // Without a configured CD there is nothing to insert.
  if (ask && *ask && !appDataCdRoot.isEmpty()) {
    cd.open(nullptr);
    while (!cd.isValid()) {
      if (MsgBoxIds(0x35, nullptr, appTitleId, kIdsInsertHistoryCd) != MSGBOX_RETRY) {
        *ask = 0;
        break;
      }
      cd.open(nullptr);
    }
  }

  const int32_t total = int32_t(symbols->size());
  auto progressText = [](int32_t n) { return std::string(kAddedSymbolsText) + std::to_string(n); };
  std::unique_ptr<ListProgress> progress = listUi().board(nullptr, progressText(0));
  int32_t handled = 0;
  for (; handled < total; ++handled) {
    progress->setText(progressText(handled).c_str());
    listUi().yield();
    if (progress->cancelled()) break;
    const RTSec_Base* record = symbols->At(handled);
    if (!record) continue;
    SecurityListItem entry(record);
    entry.beginDate = start;
    // No records yet: the last date lies before the first.
    entry.endDate = start > 1 ? start - 1 : start;
    entry.period = period;
    addSymbolItem(list, entry);
  }
  progress->setText(progressText(handled).c_str());
  cd.close();
  return 1;
}

}  // namespace secdb
