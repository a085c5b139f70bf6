// "SECURITY.IDX": reading and writing the index, the background write,
// rebuilding it from the price files, and finding the list of a price file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "shell/error_log.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "calendar/datevalue.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/vcl/vfile.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/secdb_texts.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

namespace {

// Loads, rebuilds and saves the index of a directory's price files. readIndex takes the entries
// and their orders from the index file, and if that fails its checks, scans the directory and
// writes a new one. Five views share the same entries, and the stored orders are positions in view
// 1. A save builds the whole file in memory and stores it on the calling thread or a worker, under
// lock_. listForFile finds or opens the list that covers a path. This variable holds the outcome
// of the last index read and is shared by all lists.
int16_t g_readResult = 0;

// Entries per read, so the buffer keeps its size however long the index is and progress can be
// shown between reads.
constexpr int32_t kChunk = 560;
// Magic 4 bytes, version 2, sort key 2, entry count 4.
constexpr size_t kHeaderSize = 12;
constexpr uint32_t kMaxScannedFiles = 0x3FFFFFFA;

// Works byte by byte, so the file is little-endian whatever the host's byte order.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(std::string& out, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}
void put16(std::string& out, uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  out.append(b, 2);
}

template <class... A>
std::string text(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

// Stops at one character, so that a bare root such as "\" is not reduced to nothing.
std::string withoutTrailingSeparators(std::string_view p) {
  while (p.size() > 1 && platform::path::isSeparator(p.back())) p.remove_suffix(1);
  return std::string(p);
}

bool sameDirectory(std::string_view a, std::string_view b) {
  return platform::path::equalNoCase(withoutTrailingSeparators(a), withoutTrailingSeparators(b));
}

bool isPriceFileName(const std::string& name) {
  // The name must be longer than the extension: "ibm.sec" counts, a file called just ".SEC" does
  // not.
  return name.size() > 4 && platform::path::equalNoCase(std::string_view(name).substr(name.size() - 4), ".SEC");
}

// The price files of a directory and of its one-letter subdirectories, as
// names relative to it ("ibm0001.SEC", "a\abc0001.SEC"), in name order.
std::vector<std::string> listPriceFiles(const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path root(platform::path::resolve(directory));
  // An error here ends the walk quietly with the names found so far. Errors inside a subdirectory
  // go to e2, so an unreadable one is passed over and the outer walk goes on.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end && names.size() < kMaxScannedFiles; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e2;
    if (it->is_directory(e2)) {
      if (name.size() != 1) continue;
      for (fs::directory_iterator sub(it->path(), e2), send; !e2 && sub != send && names.size() < kMaxScannedFiles;
           sub.increment(e2)) {
        const std::string inner = sub->path().filename().string();
        std::error_code e3;
        if (sub->is_regular_file(e3) && isPriceFileName(inner)) names.push_back(name + "\\" + inner);
      }
    } else if (it->is_regular_file(e2) && isPriceFileName(name)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return compareTextNoCase(a, b) < 0; });
  return names;
}

}  // namespace

// Stays 0 when the index file was refused, even if a scan then rebuilt the list.
int16_t SecurityList::readResult() { return g_readResult; }

// ---- reading --------------------------------------------------------------------------

int16_t SecurityList::readIndex(VWindow* parent) {
  // For the own format, 1 does not promise a usable list: after a cancelled scan loaded_ is 0, so
  // callers check isLoaded. The result 0 means the index file could not be opened, and then no
  // scan is made.
  if (loaded_) return 1;
  addToRegistry();
  if (formatKind_ != FORMAT_OWN) return readForeignIndex(formatKind_);
  if (directory_.isEmpty()) directory_ = withoutTrailingSeparators(std::filesystem::current_path().string());
  // The lock has to let the same thread take it again: scanSecurityFiles and writeIndex lock it
  // too while it is held here.
  Lock hold(lock_);
  VFile file;
  if (!file.open(pathInDirectory(INDEX_FILE_NAME), VFile::ReadOnly)) return 0;
  reset();
  historyDatesMissing_ = 0;
  readIndexFile(file);
  // Closed before the steps below, since both can end in writeIndex creating the same file anew.
  file.close();
  if (g_readResult) {
    loaded_ = 1;
    collectHistoryDates(parent);
  } else {
    scanSecurityFiles(parent);
  }
  return 1;
}

void SecurityList::readIndexFile(VFile& file) {
  if (formatKind_ != FORMAT_OWN) return;
  const std::string cdRoot = appDataCdRoot.str();
  // Compares just the first character of the two paths, the drive letter, and affects only the
  // progress text.
  const bool fromCd = !cdRoot.empty() && !directory_.isEmpty() && cdRoot[0] == directory_.at(0);
  auto progressText = [&](int pct) { return fromCd ? text(secdb::kIdsReadingCdIndex, pct) : text(secdb::kIdsReadingIndex, pct); };
  secdb::WaitCursor wait;
  std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(nullptr, progressText(0));
  int shown = 0;
  auto show = [&](int pct) {
    if (pct == shown) return;
    shown = pct;
    board->setText(progressText(pct).c_str());
  };

  // Stays 0 until the last step succeeds, so an early return below sends readIndex to the scan.
  g_readResult = 0;
  uint8_t head[kHeaderSize];
  if (file.read(head, kHeaderSize) != kHeaderSize) return;
  const uint32_t magic = le32(head);
  const uint16_t version = uint16_t(head[4] | head[5] << 8);
  const int32_t n = int32_t(le32(head + 8));
  // Versions 17 and 18 are read with the same layout as 19; only their dates are converted below.
  if (magic != INDEX_FILE_MAGIC || version < 17 || version > 19) return;
  // The entry count must agree with the file's size, or the file is not used.
  if (n < 0 || file.size() != int64_t(kHeaderSize) + int64_t(n) * 132) return;

  for (int v = 0; v < 5; ++v) views_[v].reserve(size_t(n));
  show(2);
  std::vector<uint8_t> chunk(size_t(kChunk) * SecurityListItem::STORAGE_SIZE);
  for (int32_t read = 0; read < n;) {
    const int32_t take = std::min(kChunk, n - read);
    const size_t bytes = size_t(take) * SecurityListItem::STORAGE_SIZE;
    if (file.read(chunk.data(), bytes) != bytes) {
      // Drops the entries read so far, or the scan that follows would add the same files beside
      // them.
      reset();
      return;
    }
    for (int32_t k = 0; k < take; ++k) {
      auto* e = new SecurityListItem;
      e->setBytes(chunk.data() + size_t(k) * SecurityListItem::STORAGE_SIZE);
      if (version < 19) {
        e->beginDate = convertOldDateValue(e->beginDate);
        e->endDate = convertOldDateValue(e->endDate);
        e->fundamentalHistoryDate = convertOldDateValue(e->fundamentalHistoryDate);
        e->fundamentalsDate = convertOldDateValue(e->fundamentalsDate);
      }
      if (e->fundamentalHistoryDate == NO_HISTORY_DATE) historyDatesMissing_ = 1;
      views_[1].push_back(e);
    }
    read += take;
    // Records cover 2 to 80 percent. With 1120 entries the first chunk of 560 shows 560 / 1120 *
    // 78 + 2 = 41.
    show(int(float(read) / float(n) * 78.0f + 2.0f));
  }

  // The four stored orders; each must name every entry exactly once.
  ItemView* orders[4] = {&views_[0], &views_[2], &views_[3], &views_[4]};
  std::vector<uint8_t> order(size_t(n) * 4);
  std::vector<uint8_t> seen(static_cast<size_t>(n));
  for (int k = 0; k < 4; ++k) {
    if (file.read(order.data(), order.size()) != order.size()) {
      reset();
      return;
    }
    std::fill(seen.begin(), seen.end(), 0);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t at = int32_t(le32(order.data() + size_t(i) * 4));
      // n positions that are in range and never repeat name every entry once. For 3 entries 2, 0,
      // 1 passes, while 2, 0, 2 fails at the second 2 and the whole index is given up.
      if (at < 0 || at >= n || seen[size_t(at)]) {
        g_readResult = 0;
        reset();
        return;
      }
      seen[size_t(at)] = 1;
      orders[k]->push_back(views_[1][size_t(at)]);
    }
    if (k < 3) show(int(float(k + 1) / 4.0f * 20.0f + 80.0f));
  }

  // The journal comes last, when all five views are complete. If it cannot be applied, the entries
  // are dropped and the list is scanned instead.
  g_readResult = applyJournal();
  if (!g_readResult) reset();
}

void SecurityList::collectHistoryDates(VWindow* parent) {
  if (!historyDatesMissing_) return;
  // Walks a copy and looks up each entry's position in the current view afresh, so a view
  // reordered during a load does not disturb the walk.
  const ItemView entries = *current_;
  const int32_t total = int32_t(entries.size());
  std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(parent, text(secdb::kIdsCollectingDates, 1, total));
  bool changed = false;
  for (int32_t k = 0; k < total; ++k) {
    if (k % 50 == 0) board->setText(text(secdb::kIdsCollectingDates, k + 1, total).c_str());
    SecurityListItem* e = entries[size_t(k)];
    if (e->fundamentalHistoryDate != NO_HISTORY_DATE) continue;
    const int32_t at = int32_t(std::find(current_->begin(), current_->end(), e) - current_->begin());
    if (at >= count()) continue;
    DateValue date = NO_HISTORY_DATE;
    // A security from the loader has to go back through release. Without a loader a temporary one
    // is opened on the stack.
    if (appSecurityLoader) {
      if (Security* s = appSecurityLoader->loadListItem(this, at, 0, 0, 1, LOAD_DEFAULT)) {
        date = s->fundamentalHistoryDate.value;
        appSecurityLoader->release(s);
      }
    } else {
      Security s(filename(at), nullptr, nullptr, 0, 1, e, LOAD_DEFAULT);
      if (s.isValid()) date = s.fundamentalHistoryDate.value;
    }
    if (date != NO_HISTORY_DATE) {
      e->fundamentalHistoryDate = date;
      changed = true;
    }
  }
  if (changed) {
    // writeIndex(0) refuses a list that is not loaded and skips one that is not dirty, so both
    // flags are set first.
    indexDirty_ = 1;
    loaded_ = 1;
    writeIndex(0);
  }
  // Cleared even if some dates stayed unknown, so the search is not repeated until the index is
  // read again.
  historyDatesMissing_ = 0;
}

// ---- scanning -------------------------------------------------------------------------

SecurityListItem* SecurityList::entryFromHeader(const std::string& relative) {
  // The caller owns the returned entry; null means the file is logged and passed over. The header
  // is read into a local first, so an unreadable file allocates no entry.
  Security work;
  SecurityListItem header;
  if (!work.readHeader(pathInDirectory(relative).c_str(), &header, 1, 0)) {
    std::clog << std::dec << "Security list: the header of " << pathInDirectory(relative) << " cannot be read; passed over\n";
    return nullptr;
  }
  auto* e = new SecurityListItem(header);
  // The length limit depends on the security type, so the name can be set only after the header
  // has supplied it.
  if (!e->setFileName(relative)) {
    std::clog << std::dec << "Security list: the file name " << relative << " is longer than the "
              << SecurityListItem::maxFileName(e->securityType) << " characters an entry of type "
              << int(e->securityType) << " holds and cannot be listed\n";
    delete e;
    return nullptr;
  }
  // The id comes from the name without its subdirectory: for "a\abc0001.SEC" from "abc0001.SEC".
  e->securityId = securityIdFromFileName(platform::path::fileName(relative).c_str(), FORMAT_OWN);
  return e;
}

void SecurityList::scanSecurityFiles(VWindow* parent) {
  if (formatKind_ != FORMAT_OWN) return;
  std::vector<std::string> files;
  {
    // The inner block takes this board down before the status display is made.
    std::unique_ptr<secdb::ListProgress> board = secdb::listUi().board(parent, app::idText(secdb::kIdsListingFiles));
    files = listPriceFiles(directory_.str());
  }
  const int32_t n = int32_t(files.size());
  std::unique_ptr<secdb::ListProgress> status = secdb::listUi().status(
      parent, app::idText(secdb::kIdsScanTitle), text(secdb::kIdsScanFiles, n), text(secdb::kIdsScanPercent, 0));
  Lock hold(lock_);
  for (int v = 0; v < 5; ++v) views_[v].reserve(views_[v].size() + size_t(n));
  // The index is written at the end; lines for each file would only be
  // cleared again.
  const int16_t journalWas = journalEnabled_;
  journalEnabled_ = 0;
  bool cancelled = false;
  int shown = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (status->cancelled()) {
      cancelled = true;
      break;
    }
    // The product is 64 bits wide because i * 100 would overflow an int from i = 21,474,837 on.
    // For i = 5 of 250 files it gives 2.
    const int pct = int(int64_t(i) * 100 / std::max(n, 1));
    if (pct > shown) {
      shown = pct;
      status->setText(nullptr, text(secdb::kIdsScanPercent, pct).c_str());
    }
    secdb::listUi().yield();
    // A file whose header cannot be read does not end the scan: the later
    // securities must still be listed.
    if (SecurityListItem* e = entryFromHeader(files[size_t(i)])) addItem(e, 0, 1, 1, 1, 1, 1);
  }
  // Catches a cancel that came while the last file was being read.
  if (!cancelled && status->cancelled()) cancelled = true;
  journalEnabled_ = journalWas;
  if (cancelled) {
    // A partial list counts as not loaded, so writeIndex refuses it and the index file keeps its
    // old content. The next readIndex resets the views and starts again.
    indexDirty_ = 0;
    loaded_ = 0;
  } else {
    indexDirty_ = 1;
    loaded_ = 1;
    writeIndex(0);
  }
}

// ---- writing --------------------------------------------------------------------------

std::string SecurityList::indexFileBytes(int16_t background) {
  // Views 0 and 1 must be equally long: the header's count comes from view 0 and the records from
  // view 1, and a difference would fail the size check on reading.
  const ItemView& symbols = views_[1];
  const uint32_t n = uint32_t(views_[0].size());
  auto progressText = [&](int pct) { return text(secdb::kIdsWritingIndex, int32_t(n), pct); };
  std::unique_ptr<secdb::ListProgress> board;
  auto show = [&](int pct) {
    // In the background board stays null, so progress goes to the info line, which is emptied at
    // the end.
    if (background)
      secdb::listUi().infoLine(progressText(pct));
    else
      board->setText(progressText(pct).c_str());
  };
  if (!background) board = secdb::listUi().board(nullptr, progressText(0));
  show(0);

  std::string out;
  // An entry takes 132 bytes, its record plus a 4-byte position in each of four orders. Ten
  // entries make 12 + 1320 = 1332 bytes, the size readIndexFile insists on.
  out.reserve(kHeaderSize + size_t(n) * 132);
  put32(out, INDEX_FILE_MAGIC);
  put16(out, INDEX_FILE_VERSION);
  put16(out, uint16_t(sortKey_));
  put32(out, n);
  // Each entry's position in the symbol view, by identity: entries whose
  // symbols differ only in case keep their own places.
  std::unordered_map<const SecurityListItem*, int32_t> position;
  position.reserve(symbols.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    out.append(reinterpret_cast<const char*>(symbols[i]->bytes()), SecurityListItem::STORAGE_SIZE);
    position.emplace(symbols[i], int32_t(i));
    if ((i + 1) % kChunk == 0) show(int(float(i + 1) / float(std::max(n, 1u)) * 23.0f));
  }
  const ItemView* orders[4] = {&views_[0], &views_[2], &views_[3], &views_[4]};
  for (int k = 0; k < 4; ++k) {
    const ItemView& view = *orders[k];
    for (size_t i = 0; i < view.size(); ++i) {
      const auto it = position.find(view[i]);
      // An entry missing from view 1 is stored as -1, which readIndexFile rejects, so the next
      // read rebuilds the index from the price files.
      put32(out, it == position.end() ? uint32_t(-1) : uint32_t(it->second));
      // The first order shows 32 at its middle and 42 at its end, the last one 89 at its middle,
      // so the figure only rises.
      if (i == n / 2) show(int(float(k + 1) / 4.0f * 76.0f + 13.0f));
    }
    if (k < 3) show(int(float(k + 1) / 4.0f * 76.0f + 23.0f));
  }
  if (background) secdb::listUi().infoLine("");
  return out;
}

void SecurityList::writeIndexFile(VFile& file, int16_t background) {
  if (formatKind_ != FORMAT_OWN) return;
  const std::string bytes = indexFileBytes(background);
  file.write(bytes.data(), bytes.size());
}

int16_t SecurityList::writeIndex(int16_t mode) {
  if (formatKind_ != FORMAT_OWN || !loaded_ || readOnly_) return 0;
  // A positive mode starts a worker that calls back with -1, and its 1 says only that the thread
  // was started. Mode 0 writes on the calling thread under a wait cursor; a negative mode shows
  // none.
  if (mode > 0) {
    Lock hold(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        // Joining under the lock does not block for long, as done is set only after the worker's
        // own writeIndex has returned and released it.
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The worker uses this, so the list must stay alive until the thread is joined. It cannot
    // begin writing before the lock held here is released.
    workers_.push_back({std::thread([this, done] {
                          InitFloatingPoint();
                          writeIndex(-1);
                          done->store(true);
                        }),
                        done});
    return 1;
  }
  Lock hold(lock_);
  // An unchanged list counts as success and the file is not touched.
  if (!indexDirty_) return 1;
  std::unique_ptr<secdb::WaitCursor> wait;
  if (mode == 0) wait = std::make_unique<secdb::WaitCursor>();
  VFile file;
  if (!file.open(pathInDirectory(INDEX_FILE_NAME), VFile::Create)) return 0;
  writeIndexFile(file, mode < 0 ? 1 : 0);
  // The old index stays whole when the new one cannot be written; the
  // journal then keeps the changes.
  if (!file.close()) return 0;
  journal(nullptr, 0);
  return 1;
}

void SecurityList::waitForWorkers() {
  std::vector<Worker> running;
  {
    Lock hold(lock_);
    // Workers are taken out under the lock but joined without it. One that is still waiting for
    // lock_ in writeIndex could never finish if it were held here, so callers must not hold it
    // either.
    running.swap(workers_);
  }
  for (Worker& w : running)
    if (w.thread.joinable()) w.thread.join();
}

// ---- the list of a file ---------------------------------------------------------------------

SecurityListHolder SecurityList::listForFile(const char* path) {
  // Comes before the path test, so even an empty path loads the program's own list. readIndex also
  // registers that list for the search below.
  if (appSecurityList && !appSecurityList->isLoaded()) appSecurityList->readIndex(nullptr);
  if (!path || !*path) return {};
  const std::string full = secdb::absoluteFromProgramDirectory(path);
  // For "C:\data\a\abc0001.SEC" this is "C:\data\a" and parent becomes "C:\data". With a longer
  // directory name such as "C:\data\xy" parent stays empty.
  const std::string fileDir = platform::path::directory(full);
  if (!fileDir.empty() && !platform::path::isDirectory(fileDir))
    platform::dirs::makeDirectories(platform::path::toNative(fileDir));
  // The parent's list holds a file only from one of its one-letter
  // subdirectories; a data directory below another keeps its own list.
  const std::string parent =
      platform::path::fileName(fileDir).size() == 1 ? platform::path::directory(fileDir) : std::string();
  SecurityListHolder holder;
  for (SecurityList* list : registry()) {
    if ((!parent.empty() && sameDirectory(list->directory().view(), parent)) ||
        sameDirectory(list->directory().view(), fileDir)) {
      // The first match in the registry wins. It is passed with false because the list was not
      // allocated here, unlike the one made below.
      holder = SecurityListHolder(list, false);
      break;
    }
  }
  if (!holder) {
    std::string dir;
    if (!parent.empty() && platform::path::exists(secdb::joinPath(parent, INDEX_FILE_NAME)))
      dir = parent;
    else if (platform::path::exists(secdb::joinPath(fileDir, INDEX_FILE_NAME)))
      dir = fileDir;
    // A directory without an index file gets no list, so asking for one file does not start a
    // scan.
    if (dir.empty()) return {};
    holder = SecurityListHolder(new SecurityList(dir.c_str(), FORMAT_OWN), true);
  }
  if (!holder->isLoaded()) holder->readIndex(nullptr);
  // A list that could not be opened or whose scan was cancelled gives an empty holder, so callers
  // do not receive a partial list.
  if (!holder->isLoaded()) holder.reset();
  return holder;
}
