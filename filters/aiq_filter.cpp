// The AIQ Trading Expert reader.
#include "filters/aiq_filter.h"

#include <cstring>

#include "filters/filter_access.h"
#include "filters/filter_common.h"
#include "filters/mbf.h"
#include "platform/base/path.h"

using namespace kadmos;

VCL_REGISTER(AIQtoZevFilter, VObject);

const char AIQtoZevFilter::formatName[] = "AIQ Trading Expert";

namespace {

// Field offsets and sizes of a ticker-list record.
constexpr size_t kSymbolAt = 0, kSymbolSize = 8;
constexpr size_t kNameAt = 8, kNameSize = 36;
constexpr size_t kFormatAt = 44;
// The number field takes the rest of the 128-byte record, 72 bytes from offset 56.
constexpr size_t kFirstDayAt = 56, kFirstDaySize = 128 - 56;

// One flag for all filter objects: creating or destroying any of them sets it again.
bool g_aiqMessages = true;
// Must be at least kDataRecord bytes long, since whole records are compared with it.
const uint8_t kZeroRecord[16] = {};

std::string inFolder(const VPathString& folder, const std::string& name) {
  return folder.isEmpty() ? name : platform::path::join(folder.view(), name);
}

// The leading decimal number of a bounded text field (blanks skipped).
int32_t fieldNumber(const uint8_t* p, size_t size) {
  size_t i = 0;
  while (i < size && p[i] == ' ') ++i;
  bool negative = false;
  // One sign at most is taken; a field without digits gives 0.
  if (i < size && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int64_t v = 0;
  // Digits are dropped once the value reaches 100000000, so the result has at most nine digits and
  // fits 32 bits: "1234567890" gives 123456789.
  for (; i < size && p[i] >= '0' && p[i] <= '9'; ++i)
    if (v < 100000000) v = v * 10 + (p[i] - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace

AIQtoZevFilter::AIQtoZevFilter() { g_aiqMessages = true; }
AIQtoZevFilter::~AIQtoZevFilter() { g_aiqMessages = true; }

// The pointer goes into index_ and is valid only until the next readIdx.
const AIQtoZevFilter::Entry* AIQtoZevFilter::entry(int16_t i) const {
  if (i < 0 || i >= count_ || static_cast<size_t>(i) >= index_.size()) return nullptr;
  return &index_[static_cast<size_t>(i)];
}

int16_t AIQtoZevFilter::AIQFileName(VPathString* out, VPathString* folder) {
  const VPathString dir = folder ? *folder : VPathString();
  // TICLIST.DAT wins when both lists exist.
  for (const char* name : {"TICLIST.DAT", "TICLIST.IDX"}) {
    const std::string path = inFolder(dir, name);
    if (VFile::exists(path)) {
      if (out) *out = std::string_view(path);
      return 1;
    }
  }
  return 0;
}

bool AIQtoZevFilter::dataPath(const Entry& e, VPathString* out) const {
  // The symbol comes from the ticker list and becomes part of a path, so one that cannot be a file
  // name is refused and out stays untouched.
  if (!isSafeFileSymbol(e.symbol)) return false;
  *out = std::string_view(inFolder(folder_, e.symbol + ".DTA"));
  return true;
}

int16_t AIQtoZevFilter::AIQFileName(VPathString* out, VPathString* folder, int16_t i) {
  const Entry* e = entry(i);
  if (!e || !isSafeFileSymbol(e->symbol)) return 0;
  const std::string path = inFolder(folder ? *folder : folder_, e->symbol + ".DTA");
  if (!VFile::exists(path)) return 0;
  if (out) *out = std::string_view(path);
  return 1;
}

int32_t AIQtoZevFilter::readIdx(VPathString* folder) {
  if (folder && !folder->isEmpty())
    folder_ = *folder;
  else
    folder_.asCurrent();
  // Emptied before anything can fail, so after a 0 or -1 answer no entries of an earlier folder
  // remain. indexOfDatFile relies on this and ignores the answer.
  index_.clear();
  count_ = 0;
  VPathString list;
  if (!AIQFileName(&list, &folder_)) return 0;
  VFile file;
  if (!file.open(list.view(), VFile::ReadOnly)) return -1;
  // Only sizes the reservation; the read loop sets the real count.
  const int32_t records = numberRecs(file, AIQ_TICKER_LIST);
  index_.reserve(static_cast<size_t>(records > 0 ? records : 0));
  file.fromAt(0);
  uint8_t rec[kTickerRecord];
  // A short record at the end is dropped: a 300-byte list gives two entries and 44 bytes are
  // ignored.
  for (int32_t k = 0; file.read(rec, kTickerRecord) == kTickerRecord; ++k) {
    Entry e;
    e.symbol = fieldText(rec + kSymbolAt, kSymbolSize);
    e.name = fieldText(rec + kNameAt, kNameSize);
    e.priceFormat = static_cast<char>(rec[kFormatAt]);
    e.position = k;
    e.firstDay = fieldNumber(rec + kFirstDayAt, kFirstDaySize);
    index_.push_back(std::move(e));
  }
  count_ = static_cast<int32_t>(index_.size());
  return count_;
}

int32_t AIQtoZevFilter::numberRecs(VFile& file, AIQ_FILETYPES type) {
  const int64_t size = file.length();
  if (type == AIQ_TICKER_LIST) {
    const int64_t n = size / kTickerRecord;
    return static_cast<int32_t>(n > 1073741822 ? 1073741822 : n);
  }
  if (type != AIQ_DATA_FILE || size < 512) return 0;
  // A file of 2624 bytes holds (2624 - 1024) / 16 = 100 records. Sizes up to the header's give
  // zero or less and end at the next test.
  const int64_t n = (size - kHeaderSize) / kDataRecord;
  if (n <= 0) return 0;
  // Days without trading at the end are not records.
  int64_t zeros = 0;
  uint8_t rec[kDataRecord];
  // Walks back from the last record, over 32 records at most, and stops at the first one with
  // data. With 100 records of which the last three are zero, the count is 97.
  for (int64_t j = 0; j < 32 && j < n; ++j) {
    if (!file.fromAt(kHeaderSize + (n - 1 - j) * kDataRecord) || file.read(rec, kDataRecord) != kDataRecord ||
        std::memcmp(rec, kZeroRecord, kDataRecord) != 0)
      break;
    ++zeros;
  }
  const int64_t count = n - zeros;
  return static_cast<int32_t>(count > MAX_RECORDS ? MAX_RECORDS : count);
}

const char* AIQtoZevFilter::getSecName(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  // The text returned lives in a buffer shared by all indexes, so the next call replaces it.
  nameBuffer_ = std::string_view(e->name);
  return nameBuffer_.gets();
}

const char* AIQtoZevFilter::getSecSymbol(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  symbolBuffer_ = std::string_view(e->symbol);
  return symbolBuffer_.gets();
}

const char* AIQtoZevFilter::filename(int16_t i) {
  const Entry* e = entry(i);
  if (!e || !dataPath(*e, &dataPath_) || !dataPath_.exists()) return nullptr;
  return dataPath_.gets();
}

int32_t AIQtoZevFilter::indexOfDatFile(const char* path) {
  if (!path || !VFile::exists(path)) return -1;
  const VPathString p(path);
  VPathString dir(std::string_view(p.directory()));
  // Replaces the loaded index and folder with those of the path; a bare file name means the
  // current directory.
  readIdx(dir.isEmpty() ? nullptr : &dir);
  const std::string name = p.name();
  for (int32_t k = 0; k < count_; ++k)
    if (platform::path::equalNoCase(index_[static_cast<size_t>(k)].symbol + ".DTA", name)) return k;
  return -1;
}

Date* AIQtoZevFilter::beginDate(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  // Counts weekdays on from Monday 1979-12-31, so a firstDay of 5 gives Monday 1980-01-07. The
  // result is a member that the next beginDate or endDate call overwrites.
  firstDate_ = Date(dateValueFromJulian(dateValueFromYmdNumber(refDay())));
  firstDate_.addTradingDays(e->firstDay, MASK_WEEKDAYS, ZONE_OWN);
  return &firstDate_;
}

Date* AIQtoZevFilter::endDate(int16_t i) {
  if (!beginDate(i)) return nullptr;
  lastDate_ = firstDate_;
  // The first record falls on the begin date itself, so five records from a Monday end on Friday,
  // four weekdays later.
  const int32_t n = numberRecs(i) - 1;
  lastDate_.addTradingDays(n > 0 ? n : 0, MASK_WEEKDAYS, ZONE_OWN);
  return &lastDate_;
}

int32_t AIQtoZevFilter::numberRecs(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return 0;
  // A count is kept once the file has been read. A file that does not open is not remembered, so
  // the next call tries again.
  if (e->records >= 0) return e->records;
  VPathString path;
  if (!dataPath(*e, &path)) return 0;
  VFile file;
  if (!file.open(path.view(), VFile::ReadOnly)) return 0;
  const int32_t n = numberRecs(file, AIQ_DATA_FILE);
  index_[static_cast<size_t>(i)].records = n;
  return n;
}

float AIQtoZevFilter::scaleFactor(int32_t i) const {
  if (i < 0 || i >= count_) return 0.0f;
  return index_[static_cast<size_t>(i)].priceFormat == 'D' || index_[static_cast<size_t>(i)].priceFormat == 'd'
             ? 100.0f
             : 32.0f;
}

float AIQtoZevFilter::calcPrice(const unsigned char* bytes, float scale) {
  if (!bytes || scale == 0.0f) return 0.0f;
  // The first two bytes are the whole part, low byte first, and the third counts fractions: 44, 1,
  // 16 at scale 32 is 44 + 256 + 0.5 = 300.5.
  return static_cast<float>(bytes[0]) + 256.0f * static_cast<float>(bytes[1]) + static_cast<float>(bytes[2]) / scale;
}

int32_t AIQtoZevFilter::calcVolume(const unsigned char* bytes) {
  if (!bytes) return 0;
  // Three bytes, low byte first: 16, 39, 0 is 16 + 9984 = 10000.
  return bytes[0] + 256 * bytes[1] + 65536 * bytes[2];
}

int16_t AIQtoZevFilter::importTo(Security* s, int16_t i, Date* from, Date* to, int32_t) {
  if (!accessTableReady()) return 0;
  // 1. The data file.
  const char* found = filename(i);
  if (!found) return 0;
  // Copied because found points into dataPath_, which another filename call would overwrite.
  const std::string path = found;

  // 3. The window.
  RecordImport import(s, IDS_AIQ_BAD_DATE, g_aiqMessages);
  // The caller's window counts only when both dates are given; otherwise the whole file is taken.
  // filename has already shown that i is valid, so beginDate is not null here.
  Date start = from && to ? *from : *beginDate(i);
  Date end = from && to ? *to : *endDate(i);
  import.setWindow(start, end);
  import.limitWindow(MASK_WEEKDAYS);
  import.setStartAdjust([](Date& d) {
    if (d.dayOfWeek(ZONE_OWN) > 5) d.addTradingDays(1, MASK_WEEKDAYS, ZONE_OWN);
  });

  // 4. What the Security is.
  setSymbol(s, getSecSymbol(i));
  setName(s, getSecName(i));
  setPeriod(s, 'D');

  // 5. The records.
  VFile file;
  if (!file.open(path, VFile::ReadOnly)) return 0;
  const int32_t n = numberRecs(i);
  if (n <= 0) return 0;
  const float scale = scaleFactor(i);
  expandTo(s, n);
  file.fromAt(kHeaderSize);
  // Records carry no date; each one's date follows from its place in the file, so the running date
  // starts at the first record's day.
  Date running = *beginDate(i);
  uint8_t rec[kDataRecord];
  for (int32_t k = 0; k < n && !import.stopped(); ++k) {
    if (file.read(rec, kDataRecord) != kDataRecord) break;
    if (std::memcmp(rec, kZeroRecord, kDataRecord) != 0) {
      PriceRecord r = emptyRecord();
      r.date = running.value;
      r.open = checkedPrice(calcPrice(rec + 0, scale));
      r.high = checkedPrice(calcPrice(rec + 3, scale));
      r.low = checkedPrice(calcPrice(rec + 6, scale));
      r.close = checkedPrice(calcPrice(rec + 9, scale));
      r.volume = checkedCount(calcVolume(rec + 12));
      import.store(r);
    }
    // Moves on for zero records too, or every later price would land a weekday early.
    running.addTradingDays(1, MASK_WEEKDAYS, ZONE_OWN);
  }
  file.close();

  // 7. The dates and 8. the file of the Security.
  if (numRecords(s) > 0) {
    putstartDate(s, recJulDt(s, 0));
  } else {
    // Nothing was stored, perhaps because the window missed the data, so the dates are worked out
    // from the ticker list and the record count.
    putstartDate(s, beginDate(i)->value);
    putendDate(s, endDate(i)->value);
  }
  fileName(s, path.c_str());
  openInterest(s, 0);
  return 1;
}
