// The CSI reader.
#include "filters/csi_filter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filters/filter_access.h"
#include "filters/filter_common.h"
#include "filters/mbf.h"
#include "platform/base/path.h"

using namespace kadmos;

// Turns a CSI folder into securities in two stages: readIdx loads the index into entries, and
// importTo later reads one entry's data file into a Security. The methods that take an entry index
// need a prior readIdx, and a new readIdx replaces both the entries and the folder. Record counts
// and dates are not taken from the index: buildHeaderInfo fetches them from the data file's header
// on demand and keeps them in the entry. Texts, paths and dates are returned from buffers of the
// object, so a later call overwrites an earlier result.
VCL_REGISTER(CSItoZevFilter, VObject);

const char CSItoZevFilter::formatName[] = "CSI";
const char CSItoZevFilter::indexName[] = "qmaster";

namespace {

bool g_csiMessages = true;

std::string inFolder(const VPathString& folder, const std::string& name) {
  return folder.isEmpty() ? name : platform::path::join(folder.view(), name);
}

// Three digits are a minimum, not a limit: 7 gives "f007.DTA" and 1234 gives "f1234.DTA".
std::string dataFileName(int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "f%03d.DTA", static_cast<int>(n));
  return name;
}

// The scale code: a signed decimal text of two characters.
int32_t scaleCode(const uint8_t* p) {
  // The field has no terminator of its own, so the third character supplies the one atoi needs.
  // "02" gives 2, "-3" gives -3, and blanks give 0, which scaleData takes as unscaled.
  char text[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
  return std::atoi(text);
}

// Letters outside the four known ones become 'U', which importTo refuses.
char periodOf(uint8_t c) {
  switch (c) {
    case 'D': return 'D';
    case 'W': return 'W';
    case 'M': return 'M';
    case 'S': return 'Y';
    default: return 'U';
  }
}

// A record that holds no prices.
bool notARecord(const uint8_t* rec) { return rec[4] == 9; }

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Joins three bytes into a signed 24-bit number: the low word is unsigned and the top byte carries
// the sign. Bytes 10 27 00 (hex) give 10000; FF FF FF gives 65535 - 65536 = -1.
int32_t splitCount(const uint8_t* p) {
  return static_cast<int32_t>(u16At(p)) + 65536 * static_cast<int8_t>(p[2]);
}

}  // namespace

CSItoZevFilter::CSItoZevFilter() { g_csiMessages = true; }
CSItoZevFilter::~CSItoZevFilter() { g_csiMessages = true; }

// The pointer leads into index_, so it does not outlive the next readIdx.
const CSItoZevFilter::Entry* CSItoZevFilter::entry(int16_t i) const {
  if (i < 0 || i >= count_ || static_cast<size_t>(i) >= index_.size()) return nullptr;
  return &index_[static_cast<size_t>(i)];
}

std::string CSItoZevFilter::dataFile(int32_t fileNumber) const { return inFolder(folder_, dataFileName(fileNumber)); }

// out is written only when the file exists; on 0 it keeps its old value.
int16_t CSItoZevFilter::CSIFileName(VPathString* out, VPathString* folder) {
  const std::string path = inFolder(folder ? *folder : VPathString(), indexName);
  if (!VFile::exists(path)) return 0;
  if (out) *out = std::string_view(path);
  return 1;
}

int16_t CSItoZevFilter::CSIFileName(VPathString* out, VPathString* folder, int16_t fileNumber) {
  const std::string path = inFolder(folder ? *folder : VPathString(), dataFileName(fileNumber));
  if (!VFile::exists(path)) return 0;
  if (out) *out = std::string_view(path);
  return 1;
}

int32_t CSItoZevFilter::readIdx(VPathString* folder) {
  if (folder && !folder->isEmpty())
    folder_ = *folder;
  else
    folder_.asCurrent();
  // Emptied before the first check that can fail, so a missing or unopenable index leaves no
  // entries of the previous folder behind.
  index_.clear();
  count_ = 0;
  VPathString master;
  if (!CSIFileName(&master, &folder_)) return 0;
  VFile file;
  if (!file.open(master.view(), VFile::ReadOnly)) return -1;
  index_.reserve(static_cast<size_t>(file.length() / kIndexRecord));
  uint8_t rec[kIndexRecord];
  // number counts the skipped records too, because a record's position names its data file. If
  // record 2 is skipped, record 3 becomes entry 1 but still belongs to f003.DTA.
  for (int32_t number = 1; file.read(rec, kIndexRecord) == kIndexRecord; ++number) {
    if (std::memcmp(rec, "9999", 4) == 0) break;
    if (rec[51] != '0') continue;
    Entry e;
    e.name = fieldText(rec + 4, 20);
    e.period = periodOf(rec[24]);
    e.scale = scaleCode(rec + 29);
    // A 'C' at byte 38 selects the two-character symbol field; other records use the six-character
    // one.
    e.symbol = rec[38] == 'C' ? fieldText(rec + 36, 2) : fieldText(rec + 45, 6);
    e.fileNumber = number;
    index_.push_back(std::move(e));
  }
  count_ = static_cast<int32_t>(index_.size());
  return count_;
}

int16_t CSItoZevFilter::buildHeaderInfo(int32_t i) {
  if (i < 0 || i >= count_) return 0;
  Entry& e = index_[static_cast<size_t>(i)];
  // Zero means not read yet, so an entry whose header really holds a zero is read again on each
  // call.
  if (e.records != 0 && e.first != 0 && e.last != 0) return 1;
  VFile file;
  if (!file.open(dataFile(e.fileNumber), VFile::ReadOnly)) return 0;
  uint8_t head[kDataRecord];
  if (file.read(head, kDataRecord) != kDataRecord) return 0;
  // The header number is two more than the count of data records: 102 gives 100, and 2 or less
  // gives 0.
  const int32_t n = truncateToInt(mbfAt(head), 0) - 2;
  e.records = n > 0 ? n : 0;
  e.first = truncateToInt(mbfAt(head + 16), 0);
  e.last = truncateToInt(mbfAt(head + 20), 0);
  return 1;
}

const char* CSItoZevFilter::getSecName(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  nameBuffer_ = std::string_view(e->name);
  return nameBuffer_.gets();
}

const char* CSItoZevFilter::getSecSymbol(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  symbolBuffer_ = std::string_view(e->symbol);
  return symbolBuffer_.gets();
}

// Checks the disk on every call, so null can mean a bad index or a data file that is gone.
const char* CSItoZevFilter::filename(int16_t i) {
  const Entry* e = entry(i);
  if (!e) return nullptr;
  dataPath_ = std::string_view(dataFile(e->fileNumber));
  return dataPath_.exists() ? dataPath_.gets() : nullptr;
}

// Reloads the index from the path's own folder, so indexes obtained earlier no longer apply. A
// bare file name searches the current directory.
int32_t CSItoZevFilter::indexOfDatFile(const char* path) {
  if (!path || !VFile::exists(path)) return -1;
  const VPathString p(path);
  VPathString dir(std::string_view(p.directory()));
  readIdx(dir.isEmpty() ? nullptr : &dir);
  const std::string name = p.name();
  for (int32_t k = 0; k < count_; ++k)
    if (platform::path::equalNoCase(dataFileName(index_[static_cast<size_t>(k)].fileNumber), name)) return k;
  return -1;
}

// beginDate and endDate fill separate members, so both results can be held together, as importTo
// does.
Date* CSItoZevFilter::beginDate(int16_t i) {
  if (!entry(i) || !buildHeaderInfo(i)) return nullptr;
  firstDate_ = Date(dateValueFromJulian(dateValueFromYmdNumber(index_[static_cast<size_t>(i)].first)));
  return &firstDate_;
}

Date* CSItoZevFilter::endDate(int16_t i) {
  if (!entry(i) || !buildHeaderInfo(i)) return nullptr;
  lastDate_ = Date(dateValueFromJulian(dateValueFromYmdNumber(index_[static_cast<size_t>(i)].last)));
  return &lastDate_;
}

int32_t CSItoZevFilter::numberRecs(int16_t i) {
  if (!entry(i) || !buildHeaderInfo(i)) return 0;
  return index_[static_cast<size_t>(i)].records;
}

char CSItoZevFilter::period(int16_t i) const {
  const Entry* e = entry(i);
  return e ? e->period : 'U';
}

int32_t CSItoZevFilter::getScaleFactor(int32_t i) const {
  if (i < 0 || i >= count_) return 0;
  return index_[static_cast<size_t>(i)].scale;
}

// For code 2, 12345 becomes 123.45. For code -1, 1234 splits into 123 and 4, giving 123 + 4/8 =
// 123.5. For code -3, 12316 splits into 123 and 16, giving 123 + 16/32 = 123.5.
float CSItoZevFilter::scaleData(float raw, int32_t code) {
  if (code == 0) return raw;
  if (code > 0) return static_cast<float>(raw / std::pow(10.0, code));
  const int k = -code;
  // Eighths need one digit; from sixteenths on the numerator can exceed 9 and takes two.
  const double a = k == 1 ? 10.0 : 100.0;
  const double whole = std::floor(raw / a);
  const double fraction = raw - whole * a;  // the last digit(s)
  if (fraction == 0.0) return static_cast<float>(whole);
  return static_cast<float>(whole + fraction / (std::ldexp(1.0, k - 1) * 8.0));
}

char CSItoZevFilter::determinePeriod(VFile& file, int32_t n) {
  return static_cast<char>(detectPeriod(n, [&](int32_t k, DateValue* date) {
    uint8_t rec[kDataRecord];
    // Data record k lies at k + 1 because the header fills the first slot. This moves the file
    // position, so the caller must seek again before reading in sequence.
    if (!file.fromAt(static_cast<int64_t>(k + 1) * kDataRecord) || file.read(rec, kDataRecord) != kDataRecord)
      return false;
    *date = notARecord(rec) ? 0 : dateValueFromMbfBytes(rec);
    return true;
  }));
}

int16_t CSItoZevFilter::importTo(Security* s, int16_t i, Date* from, Date* to, int32_t) {
  if (!accessTableReady()) return 0;
  const char* found = filename(i);
  if (!found) return 0;
  // filename returns a pointer into dataPath_, which its next call overwrites; the path is needed
  // again at the end.
  const std::string path = found;

  RecordImport import(s, IDS_CSI_BAD_DATE, g_csiMessages);
  // These calls also fill firstDate_ and lastDate_, which become the import window unless the
  // caller gives both from and to.
  const Date* begin = beginDate(i);
  const Date* end = begin ? endDate(i) : nullptr;
  if (!begin || !end) return 0;
  import.setWindow(from && to ? *from : firstDate_, from && to ? *to : lastDate_);
  import.limitWindow(MASK_EVERY_DAY);

  setSymbol(s, getSecSymbol(i));
  setName(s, getSecName(i));
  const char letter = period(i);
  if (letter != 'D' && letter != 'W' && letter != 'M' && letter != 'Y') return 0;
  // A daily security gets 'U' for now; determinePeriod replaces it below.
  setPeriod(s, letter == 'D' ? 'U' : letter);

  VFile file;
  if (!file.open(path, VFile::ReadOnly)) return 0;
  const int32_t n = numberRecs(i);
  if (n <= 0) return 0;
  const int32_t code = getScaleFactor(i);
  TradingDayMask mask = MASK_WEEKDAYS;
  if (letter == 'D') {
    const PeriodCode p = static_cast<PeriodCode>(determinePeriod(file, n));
    if (p == PERIOD_UNKNOWN) return 0;
    setPeriod(s, static_cast<char>(p));
    // The detected period code doubles as the trading-day mask used to adjust the start date.
    mask = p;
  }
  import.setStartAdjust([mask](Date& d) {
    if (!d.isTradingDay(mask, ZONE_NONE)) d.addTradingDays(1, mask, ZONE_NONE);
  });
  expandTo(s, n);
  file.fromAt(kDataRecord);
  uint8_t rec[kDataRecord];
  for (int32_t k = 0; k < n && !import.stopped(); ++k) {
    // A file shorter than its header claims ends the loop, and the records stored so far are kept.
    if (file.read(rec, kDataRecord) != kDataRecord) break;
    if (notARecord(rec)) continue;
    PriceRecord r = emptyRecord();
    r.date = dateValueFromMbfBytes(rec);
    r.open = checkedPrice(scaleData(u16At(rec + 5), code));
    r.high = checkedPrice(scaleData(u16At(rec + 7), code));
    r.low = checkedPrice(scaleData(u16At(rec + 9), code));
    r.close = checkedPrice(scaleData(u16At(rec + 11), code));
    r.volume = checkedCount(splitCount(rec + 17));
    r.openInterest = checkedCount(splitCount(rec + 20));
    import.store(r);
  }
  file.close();

  // With nothing stored, both dates fall back to those in the data file's header.
  if (numRecords(s) > 0) {
    putstartDate(s, recJulDt(s, 0));
  } else {
    putstartDate(s, beginDate(i)->value);
    putendDate(s, endDate(i)->value);
  }
  fileName(s, path.c_str());
  openInterest(s, import.sawOpenInterest() ? 1 : 0);
  return 1;
}
