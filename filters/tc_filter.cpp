// The TeleChart 2000 reader.
#include "filters/tc_filter.h"

#include <cstdlib>
#include <cstring>

#include "filters/filter_access.h"
#include "filters/filter_common.h"
#include "filters/mbf.h"
#include "platform/base/path.h"

using namespace kadmos;

VCL_REGISTER(TCtoZevFilter, VObject);

const char TCtoZevFilter::formatName[] = "TeleChart 2000";

namespace {

// One flag for the whole file, not one per reader: the default constructor and the destructor of
// any reader turn it on again. importTo hands it to RecordImport.
bool g_tcMessages = true;
constexpr int32_t kMaxSymbols = 1073741822;

// An empty folder leaves the bare name, which then resolves against the current directory.
std::string inFolder(const VPathString& folder, const std::string& name) {
  return folder.isEmpty() ? name : platform::path::join(folder.view(), name);
}

std::string lowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Four bytes at an offset of a file; false at a short read.
bool readAt(VFile& file, int64_t at, void* out, size_t n) {
  // A negative offset is refused before the seek, and fewer than n bytes counts as failure, so
  // callers never decode a partly filled buffer.
  return at >= 0 && file.fromAt(at) && file.read(out, n) == n;
}

}  // namespace

TCtoZevFilter::TCtoZevFilter() { g_tcMessages = true; }
TCtoZevFilter::~TCtoZevFilter() {
  deleteIdx();
  g_tcMessages = true;
}

// Types other than 1 and 2 give 0. The symbol list counts as present only when a "*.hdr" file lies
// in the same folder. out is written on success only, and a null folder means the current
// directory.
int16_t TCtoZevFilter::TCFileName(VPathString* out, VPathString* folder, int16_t type) {
  const char* name = type == 1 ? settingsName_.c_str() : type == 2 ? listName_.c_str() : nullptr;
  if (!name) return 0;
  const VPathString dir = folder ? *folder : VPathString();
  const std::string path = inFolder(dir, name);
  if (!VFile::exists(path)) return 0;
  if (type == 2) {
    VPathString search = dir;
    if (search.findFile("*.hdr", VPathString::Normal) != 0) return 0;
  }
  if (out) *out = std::string_view(path);
  return 1;
}

// Builds the path without looking whether the file exists: symbol "IBM" gives subfolder "I" and
// file "IBM.NDX". The symbol is text read from the list file, so it is checked before it becomes
// part of a path.
bool TCtoZevFilter::symbolPath(const VPathString& folder, const std::string& symbol, VPathString* out) const {
  if (!isSafeFileSymbol(symbol)) return false;
  const std::string sub = inFolder(folder, std::string(1, symbol[0]));
  *out = std::string_view(platform::path::join(sub, symbol + ".NDX"));
  return true;
}

int16_t TCtoZevFilter::TCFileName(VPathString* out, VPathString* folder, const char* symbol) {
  if (!symbol) return 0;
  VPathString path;
  if (!symbolPath(folder ? *folder : VPathString(), symbol, &path) || !path.exists()) return 0;
  if (out) *out = path;
  return 1;
}

// Starts from the given folder and lets the settings file replace it. Whichever folder results
// must hold a symbol list, otherwise the result is 0 and out stays as it was.
int16_t TCtoZevFilter::TC2000DataPath(VPathString* out, VPathString* folder) {
  if (!folder) return 0;
  VPathString data = *folder;
  VPathString settings;
  std::string text;
  if (TCFileName(&settings, folder, int16_t{1}) && readWholeFile(settings.str(), &text)) {
    int lines = 0;
    for (const TextToken& t : scanTextTokens(text)) {
      if (t.kind == TextToken::LineEnd && ++lines >= 10) break;
      // Nine line ends passed means the tenth line, so quoted text elsewhere is ignored. The scan
      // stops at the tenth line end; with several quoted texts on that line the last one wins.
      if (t.kind != TextToken::Quoted || lines != 9) continue;
      if (platform::path::driveLetter(t.text)) {
        data = std::string_view(lowerCase(t.text));
      } else {
        // A path without a drive letter is taken to lie on the same drive as the given folder.
        VString drive;
        folder->driveOf(drive);
        data = std::string_view(drive.str() + t.text);
      }
    }
  }
  if (!TCFileName(nullptr, &data, int16_t{2})) return 0;
  if (out) *out = data;
  return 1;
}

// Returns 1 when there were symbols to drop. The folders stay set, but with the count at 0 every
// lookup by index fails until the list is built again.
int16_t TCtoZevFilter::deleteIdx() {
  const bool had = count_ > 0;
  index_.clear();
  count_ = 0;
  return had ? 1 : 0;
}

// The old list is dropped before the new file is opened, so a failure leaves an empty list, not
// the previous one. The build counter goes up even for a failed call.
int32_t TCtoZevFilter::buildIdx(VPathString* path) {
  ++buildCount_;
  deleteIdx();
  if (!path) return 0;
  VFile file;
  if (!file.open(path->view(), VFile::ReadOnly)) return 0;
  char line[kLineBuffer];
  if (file.gettrim(line, kLineBuffer) <= 0) return 0;
  int64_t m = std::strtoll(line, nullptr, 10);
  if (m > kMaxSymbols) m = kMaxSymbols;
  // The list grows as its lines are read: the count on the first line is
  // only an upper bound.
  for (int64_t k = 0; k < m; ++k) {
    // A blank line uses up one of the m rounds but adds no symbol: a count of 3 followed by "IBM",
    // a blank line and "GE" gives two entries. A negative result ends the list early.
    const int got = file.gettrim(line, kLineBuffer);
    if (got < 0) break;
    if (got > 0) index_.emplace_back(line);
  }
  count_ = static_cast<int32_t>(index_.size());
  return count_;
}

// Sets dataFolder_, from which the methods taking an index build their paths, so it has to run
// before them. When no data folder is found through the settings, the folder itself is tried, and
// a missing list there gives -1 with the old symbols dropped.
int32_t TCtoZevFilter::readIdx(VPathString* folder) {
  if (folder && !folder->isEmpty())
    folder_ = *folder;
  else
    folder_.asCurrent();
  if (!TC2000DataPath(&dataFolder_, &folder_)) dataFolder_ = folder_;
  VPathString list;
  if (!TCFileName(&list, &dataFolder_, int16_t{2})) {
    deleteIdx();
    return -1;
  }
  const int32_t n = buildIdx(&list);
  count_ = n > 0 ? n : 0;
  return n;
}

// The pointer leads into index_ and is valid only until the list is rebuilt or deleted.
const char* TCtoZevFilter::getSecSymbol(int16_t i) {
  if (i < 0 || i >= count_) return nullptr;
  return index_[static_cast<size_t>(i)].c_str();
}

bool TCtoZevFilter::dataFileOf(int16_t i, VPathString* out) const {
  if (i < 0 || i >= count_) return false;
  return symbolPath(dataFolder_, index_[static_cast<size_t>(i)], out);
}

// The result lives in nameBuffer_, which the next call overwrites. The symbol stands in only for
// an empty name field; a file that cannot supply all 49 bytes gives null.
const char* TCtoZevFilter::getSecName(int16_t i) {
  VPathString path;
  if (!dataFileOf(i, &path)) return nullptr;
  VFile file;
  uint8_t head[49];
  if (!file.open(path.view(), VFile::ReadOnly) || !readAt(file, 0, head, sizeof head)) return nullptr;
  nameBuffer_ = fieldText(head, 22);
  if (nameBuffer_.empty()) nameBuffer_ = trimmed(index_[static_cast<size_t>(i)]);
  return nameBuffer_.c_str();
}

const char* TCtoZevFilter::filename(int16_t i) {
  if (!dataFileOf(i, &dataPath_) || !dataPath_.exists()) return nullptr;
  return dataPath_.gets();
}

// Climbs from the file's own folder towards the root until a folder holds the symbol list, since
// data files lie in a subfolder below it. An empty parent, or one equal to the folder itself, ends
// the climb.
int32_t TCtoZevFilter::indexOfDatFile(const char* path) {
  if (!path || !VFile::exists(path)) return -1;
  const VPathString p(path);
  VPathString dir(std::string_view(p.directory()));
  if (dir.isEmpty()) dir.asCurrent();
  bool found = false;
  while (!dir.isEmpty()) {
    if (TCFileName(nullptr, &dir, int16_t{2})) {
      found = true;
      break;
    }
    const std::string parent = platform::path::directory(dir.view());
    if (parent.empty() || parent == dir.view()) break;
    dir = std::string_view(parent);
  }
  if (!found) return -1;
  if (count_ <= 0) readIdx(&dir);
  const std::string name = p.name();
  for (int32_t k = 0; k < count_; ++k)
    if (platform::path::equalNoCase(index_[static_cast<size_t>(k)] + ".NDX", name)) return k;
  return -1;
}

// The digit in the header counts four-byte fields: '7' gives 28 bytes, while '3' or a non-digit
// falls back to six fields, 24 bytes. 0 means the header could not be read.
int32_t TCtoZevFilter::recSize(VFile& file) {
  uint8_t digit;
  if (!readAt(file, 26, &digit, 1)) return 0;
  const int fields = digit >= '7' && digit <= '9' ? digit - '0' : 6;
  return fields * 4;
}

int32_t TCtoZevFilter::numberRecs(VFile& file) {
  const int32_t size = recSize(file);
  if (size <= 0) return 0;
  // Integer division drops an incomplete last record: 293 bytes with 24-byte records leave 245
  // after the header, hence 10 records.
  const int64_t n = (file.length() - kHeaderSize) / size;
  return n > 0 ? static_cast<int32_t>(n > MAX_RECORDS ? MAX_RECORDS : n) : 0;
}

int32_t TCtoZevFilter::recSize(int16_t i) {
  VPathString path;
  VFile file;
  if (!dataFileOf(i, &path) || !file.open(path.view(), VFile::ReadOnly)) return 0;
  return recSize(file);
}

int32_t TCtoZevFilter::numberRecs(int16_t i) {
  VPathString path;
  VFile file;
  if (!dataFileOf(i, &path) || !file.open(path.view(), VFile::ReadOnly)) return 0;
  return numberRecs(file);
}

// Reads the date field of the first record into firstDate_ and returns its address, so the next
// call changes what an earlier result points to.
Date* TCtoZevFilter::beginDate(int16_t i) {
  VPathString path;
  VFile file;
  uint8_t field[4];
  if (!dataFileOf(i, &path) || !file.open(path.view(), VFile::ReadOnly) || !readAt(file, kHeaderSize, field, 4))
    return nullptr;
  firstDate_ = Date(dateValueFromMbfBytes(field));
  return &firstDate_;
}

Date* TCtoZevFilter::endDate(int16_t i) {
  VPathString path;
  VFile file;
  uint8_t field[4];
  if (!dataFileOf(i, &path) || !file.open(path.view(), VFile::ReadOnly)) return nullptr;
  const int32_t size = recSize(file);
  // The last record is located from the end of the file. An offset inside the header means there
  // is no complete record.
  const int64_t at = file.length() - size;
  if (size <= 0 || at < kHeaderSize || !readAt(file, at, field, 4)) return nullptr;
  lastDate_ = Date(dateValueFromMbfBytes(field));
  return &lastDate_;
}

// Supplies detectPeriod with the date of record k on request, reading four bytes at a time. This
// moves the file position.
char TCtoZevFilter::determinePeriod(VFile& file, int32_t n, int32_t size) {
  return static_cast<char>(detectPeriod(n, [&](int32_t k, DateValue* date) {
    uint8_t field[4];
    if (!readAt(file, kHeaderSize + static_cast<int64_t>(k) * size, field, 4)) return false;
    *date = dateValueFromMbfBytes(field);
    return true;
  }));
}

// Returning 1 means the file was read, even if no record was stored. A return of 0 after the
// window is set may leave the symbol, name and period of s already changed.
int16_t TCtoZevFilter::importTo(Security* s, int16_t i, Date* from, Date* to, int32_t) {
  if (!accessTableReady()) return 0;
  const char* found = filename(i);
  if (!found || !*found) return 0;
  const std::string path = found;

  RecordImport import(s, IDS_TC_BAD_DATE, g_tcMessages);
  if (from && to) {
    import.setWindow(*from, *to);
  } else {
    // Without both limits the window is the file's own span. The two calls fill firstDate_ and
    // lastDate_, which are used just below.
    const Date* begin = beginDate(i);
    const Date* end = begin ? endDate(i) : nullptr;
    if (!begin || !end) return 0;
    import.setWindow(firstDate_, lastDate_);
  }
  import.limitWindow(MASK_EVERY_DAY);

  setSymbol(s, getSecSymbol(i));
  setName(s, getSecName(i));
  // A provisional period, replaced once the dates have been examined.
  setPeriod(s, 'U');

  VFile file;
  if (!file.open(path, VFile::ReadOnly)) return 0;
  const int32_t n = numberRecs(file);
  if (n <= 0) return 0;
  const int32_t size = recSize(file);
  // The loop reads up to byte 23 of each record without further checks, so a record must have at
  // least the six basic fields.
  if (size < 24) return 0;
  const PeriodCode p = static_cast<PeriodCode>(determinePeriod(file, n, size));
  if (p == PERIOD_UNKNOWN) return 0;
  setPeriod(s, static_cast<char>(p));
  import.setStartAdjust([p](Date& d) {
    if (!d.isTradingDay(p, ZONE_NONE)) d.addTradingDays(1, p, ZONE_NONE);
  });
  expandTo(s, n);
  // Needed because the header and period reads left the position elsewhere; from here the records
  // are read in sequence.
  file.fromAt(kHeaderSize);
  std::vector<uint8_t> rec(static_cast<size_t>(size));
  for (int32_t k = 0; k < n && !import.stopped(); ++k) {
    if (file.read(rec.data(), rec.size()) != rec.size()) break;
    PriceRecord r = emptyRecord();
    r.date = dateValueFromMbfBytes(rec.data());
    // The fields lie in file order, with open after volume, so the offsets do not follow the usual
    // open, high, low, close order.
    r.high = checkedPrice(mbfAt(rec.data() + 4));
    r.low = checkedPrice(mbfAt(rec.data() + 8));
    r.close = checkedPrice(mbfAt(rec.data() + 12));
    r.volume = truncateToInt(checkedPrice(mbfAt(rec.data() + 16)), MISSING_VALUE);
    r.open = checkedPrice(mbfAt(rec.data() + 20));
    // Present only from the seventh field on. Shorter records keep the value set by emptyRecord,
    // and further fields are read but not used.
    if (size >= 28) r.openInterest = truncateToInt(checkedPrice(mbfAt(rec.data() + 24)), MISSING_VALUE);
    import.store(r);
  }
  file.close();

  if (numRecords(s) > 0) {
    putstartDate(s, recJulDt(s, 0));
  } else {
    // Nothing was stored, so the security gets the date span of the file, with 0 for a date that
    // cannot be read.
    const Date* begin = beginDate(i);
    const Date* end = endDate(i);
    putstartDate(s, begin ? begin->value : 0);
    putendDate(s, end ? end->value : 0);
  }
  fileName(s, path.c_str());
  openInterest(s, import.sawOpenInterest() ? 1 : 0);
  return 1;
}
