// The CompuTrac/MetaStock reader: the index, the field template and the
// import of one security.
#include "filters/ct_filter.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "filters/filter_access.h"
#include "filters/filter_common.h"
#include "filters/mbf.h"
#include "platform/base/path.h"

using namespace kadmos;

// Loads the fixed-size entries of a folder's index and imports one entry at a time. The index
// alone answers questions about names, dates and periods; reading prices also needs the field
// template, which fixes the place of each number within a data record. importTo therefore builds
// the template first, checks it against the entry, and only then lets determinePeriod and the
// record loop use it. The index, header and template belong to the object, while returned texts,
// paths and dates pass through file-wide buffers.
VCL_REGISTER(CtToZevFilter, VObject);

const char CtToZevFilter::formatName[] = "CompuTrac/MetaStock";
const char CtToZevFilter::indexName[] = "master";

namespace {

// Shared by every CtToZevFilter.
bool g_ctMessages = true;
// Room for the longest field, the 16-character name, and its terminator.
char g_ctText[17];
VPathString g_ctPath;
// Made on first use: a Date reads the date code's settings when it is built.
Date& sharedDate() {
  static Date date{DateValue{0}};
  return date;
}

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Only ASCII lower case is raised; other characters pass through, and importTo refuses those it
// does not know.
char periodLetter(char c) {
  if (c == 0 || c == ' ') return 'D';
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names match without regard to case. An unknown name still gets a code, because its field
// occupies four bytes and the fields after it must keep their offsets.
uint16_t fieldCode(const std::string& name) {
  auto is = [&](const char* s) { return platform::path::equalNoCase(name, s); };
  if (is("DATE")) return CtToZevFilter::F_DATE;
  if (is("OPEN")) return CtToZevFilter::F_OPEN;
  if (is("HIGH")) return CtToZevFilter::F_HIGH;
  if (is("LOW")) return CtToZevFilter::F_LOW;
  if (is("CLOSE")) return CtToZevFilter::F_CLOSE;
  if (is("VOL")) return CtToZevFilter::F_VOL;
  if (is("OI") || is("O/I")) return CtToZevFilter::F_OI;
  return CtToZevFilter::F_OTHER;
}

// The text of a blank-padded field of n characters, trailing blanks and
// NULs removed, in the shared buffer.
const char* sharedText(const char* field, size_t n) {
  std::memcpy(g_ctText, field, n);
  g_ctText[n] = 0;
  // strlen stops at the first NUL, so whatever follows a NUL inside the field is dropped as well.
  size_t len = std::strlen(g_ctText);
  while (len > 0 && g_ctText[len - 1] == ' ') --len;
  g_ctText[len] = 0;
  return g_ctText;
}

// The file number of a data file name: the number after its first letter.
int fileNumberOf(const char* file) {
  // atoi stops at the dot, and a name without digits after its first letter gives 0.
  const std::string name = platform::path::fileName(file);
  return name.empty() ? 0 : std::atoi(name.c_str() + 1);
}

}  // namespace

CtToZevFilter::CtToZevFilter() = default;
CtToZevFilter::~CtToZevFilter() = default;

void CtToZevFilter::displayErrMsgs(int16_t on) { g_ctMessages = on != 0; }
bool CtToZevFilter::errMsgsOn() { return g_ctMessages; }

const CtToZevFilter::_master_idx_rec* CtToZevFilter::entry(int16_t i) const {
  if (i < 0 || i >= count_ || static_cast<size_t>(i) >= index_.size()) return nullptr;
  return &index_[static_cast<size_t>(i)];
}

// Seven fields need at least 28 bytes. The lower bound of 4 matters when fieldCount is 0, since a
// length of 0 would pass the first test. The upper bound protects the fixed buffers that records
// are read into.
bool CtToZevFilter::usableRecordLength(const _master_idx_rec& e) const {
  return e.recordLength >= 4 * e.fieldCount && e.recordLength >= 4 && e.recordLength <= kMaxRecordLength;
}

std::string CtToZevFilter::folderFile(const std::string& name) const {
  return folder_.isEmpty() ? name : platform::path::join(folder_.view(), name);
}

int32_t CtToZevFilter::readIdx(VPathString* folder) {
  // Cleared first, so every failing return leaves an empty index and a zeroed header.
  index_.clear();
  count_ = 0;
  header_.fill(0);
  if (folder && !folder->isEmpty())
    folder_ = *folder;
  else
    folder_.asCurrent();
  const std::string master = folderFile(indexName);
  if (!VFile::exists(master)) return 0;
  VFile file;
  if (!file.open(master, VFile::ReadOnly)) return -1;
  if (file.read(header_.data(), kRecordSize) != kRecordSize) {
    header_.fill(0);
    return -1;
  }
  // Never more entries than the file holds.
  const int64_t present = (file.length() - kRecordSize) / kRecordSize;
  // The header's count is capped by the file size: a count of 200 in a file of 11 records, header
  // included, gives 10 entries.
  int64_t n = u16At(header_.data());
  if (n > present) n = present;
  index_.resize(static_cast<size_t>(n));
  const size_t bytes = static_cast<size_t>(n) * kRecordSize;
  // Records are read straight over the structs, which works only while _master_idx_rec stays
  // exactly 53 bytes with no padding. count_ is still 0 if this fails.
  if (n > 0 && file.read(index_.data(), bytes) != bytes) {
    index_.clear();
    return -1;
  }
  count_ = static_cast<int32_t>(n);
  return count_;
}

const char* CtToZevFilter::getSecName(int16_t i) {
  const _master_idx_rec* e = entry(i);
  return e ? sharedText(e->name, 16) : nullptr;
}

const char* CtToZevFilter::getSecSymbol(int16_t i) {
  const _master_idx_rec* e = entry(i);
  return e ? sharedText(e->symbol, 15) : nullptr;
}

const char* CtToZevFilter::filename(int16_t i) {
  const _master_idx_rec* e = entry(i);
  if (!e) return nullptr;
  g_ctPath = std::string_view(folderFile("F" + std::to_string(e->fileNumber) + ".DAT"));
  return g_ctPath.gets();
}

// Compares numbers only: the directory part of the name is ignored, and the index must already be
// loaded.
int32_t CtToZevFilter::indexOfDatFile(const char* file) {
  if (!file) return -1;
  const int n = fileNumberOf(file);
  for (int32_t k = 0; k < count_; ++k)
    if (index_[static_cast<size_t>(k)].fileNumber == n) return k;
  return -1;
}

Date* CtToZevFilter::beginDate(int16_t i) {
  const _master_idx_rec* e = entry(i);
  if (!e) return nullptr;
  sharedDate() = Date(dateValueFromMbfBytes(e->firstDate));
  return &sharedDate();
}

Date* CtToZevFilter::endDate(int16_t i) {
  const _master_idx_rec* e = entry(i);
  if (!e) return nullptr;
  sharedDate() = Date(dateValueFromMbfBytes(e->lastDate));
  return &sharedDate();
}

char CtToZevFilter::period(int16_t i) {
  const _master_idx_rec* e = entry(i);
  return e ? periodLetter(e->period) : 0;
}

int32_t CtToZevFilter::numberRecs(int16_t i) {
  const _master_idx_rec* e = entry(i);
  if (!e) return 0;
  VFile file;
  if (!file.open(folderFile("F" + std::to_string(e->fileNumber) + ".DAT"), VFile::ReadOnly)) return 0;
  uint8_t head[4];
  if (file.read(head, 4) != 4) return 0;
  return static_cast<int32_t>(u16At(head + 2)) - 1;
}

// Replaces the template used by determinePeriod and importTo. Each 0 return leaves it empty, with
// fieldCount_ at 0.
int32_t CtToZevFilter::defineFileFmtTmpl(const char* path, int16_t fields) {
  unrecognised_ = false;
  template_.clear();
  fieldCount_ = 0;
  bool closeSeen = false;
  std::string text;
  if (path && readWholeFile(path, &text)) {
    // Tells a field's first number from its second. A quoted name resets it; any number after the
    // second overwrites the second.
    bool numberSeen = false;
    for (const TextToken& t : scanTextTokens(text)) {
      // Tested for each token, so once ten fields are held, even a further number makes the
      // template unusable.
      if (template_.size() >= kMaxTemplateFields) {
        template_.clear();
        return 0;
      }
      if (t.kind == TextToken::Quoted) {
        TemplateField f;
        f.code = fieldCode(t.text);
        template_.push_back(f);
        numberSeen = false;
        if (f.code == F_CLOSE) closeSeen = true;
        if (f.code == F_OTHER) unrecognised_ = true;
      } else if (t.kind == TextToken::Number && !template_.empty()) {
        (numberSeen ? template_.back().second : template_.back().first) = static_cast<uint16_t>(t.number);
        numberSeen = true;
      }
    }
  } else {
    // Without a readable template file the layout follows from the count: five fields are date,
    // high, low, close and volume, and seven add open after the date and open interest at the end.
    // Other counts also get the five-field layout, which importTo then rejects as a mismatch.
    template_.push_back({F_DATE, 0, 0});
    if (fields == 7) template_.push_back({F_OPEN, 0, 0});
    for (uint16_t code : {F_HIGH, F_LOW, F_CLOSE, F_VOL}) template_.push_back({code, 0, 0});
    if (fields == 7) template_.push_back({F_OI, 0, 0});
    closeSeen = true;
  }
  if (!closeSeen) {
    showFilterMessage(0x10, IDS_APP_NAME, IDS_CT_NO_CLOSE, path ? path : "");
    template_.clear();
    return 0;
  }
  fieldCount_ = static_cast<int32_t>(template_.size());
  return fieldCount_;
}

// Relies on template_ for the date's position, so defineFileFmtTmpl must have run for the same
// entry.
char CtToZevFilter::determinePeriod(VFile& file, int32_t n, _master_idx_rec* e) {
  if (!e || !usableRecordLength(*e)) return PERIOD_UNKNOWN;
  int dateAt = -1;
  for (size_t k = 0; k < template_.size(); ++k)
    if (template_[k].code == F_DATE && dateAt < 0) dateAt = static_cast<int>(k) * 4;
  const int length = e->recordLength;
  const PeriodCode p = detectPeriod(n, [&](int32_t k, DateValue* date) {
    uint8_t rec[kMaxRecordLength];
    // The header takes up one record length, so with 28-byte records the first data record starts
    // at byte 28.
    if (!file.fromAt(static_cast<int64_t>(k + 1) * length) ||
        file.read(rec, static_cast<size_t>(length)) != static_cast<size_t>(length))
      return false;
    *date = dateAt >= 0 ? dateValueFromMbfBytes(rec + dateAt) : 0;
    return true;
  });
  return static_cast<char>(p);
}

int16_t CtToZevFilter::importTo(Security* s, int16_t i, Date* from, Date* to, int32_t) {
  const _master_idx_rec* found = entry(i);
  if (!found || !accessTableReady()) return 0;
  // A working copy, since entry gives a const pointer into index_ and determinePeriod takes a
  // writable one.
  _master_idx_rec e = *found;

  // 1. The first period.
  const char letter = periodLetter(e.period);
  // Daily is provisional: 'U' stands until the record dates show which days are traded, and
  // remains when there are no records.
  if (letter == 'D')
    setPeriod(s, 'U');
  else if (letter == 'W' || letter == 'M' || letter == 'Y')
    setPeriod(s, letter);
  else
    return 0;

  // 2. Symbol and name.
  setSymbol(s, getSecSymbol(i));
  // Symbol and name come through the same buffer, so the two texts cannot both be fetched first
  // and set afterwards.
  setName(s, getSecName(i));

  // 3. The template must match the entry, and the records must hold it.
  const std::string stem = "F" + std::to_string(e.fileNumber);
  const std::string datPath = folderFile(stem + ".DAT");
  const int32_t fields = defineFileFmtTmpl(folderFile(stem + ".DOP").c_str(), e.fieldCount);
  // Offsets are four bytes times the template position, so a template whose count differs from the
  // entry's cannot be trusted to locate the prices.
  if (fields == 0 || fields != e.fieldCount || fields > 8 || !usableRecordLength(e)) return 0;
  bool hasOI = false;
  for (const TemplateField& f : template_)
    if (f.code == F_OI) hasOI = true;

  // 4. The data file.
  int16_t result = 0;
  VFile file;
  if (file.open(datPath, VFile::ReadOnly)) {
    uint8_t head[4] = {};
    // A header that reads short counts as no records; the security then takes its dates from the
    // index entry.
    const int32_t n = file.read(head, 4) == 4 ? static_cast<int32_t>(u16At(head + 2)) - 1 : 0;
    const size_t length = e.recordLength;
    char daily = letter;
    if (n > 0 && letter == 'D') {
      daily = determinePeriod(file, n, &e);
      if (static_cast<PeriodCode>(daily) == PERIOD_UNKNOWN) return 0;
      setPeriod(s, daily);
    }

    // The caller's Dates stay as they are: the window works on copies.
    RecordImport import(s, IDS_CT_BAD_DATE, g_ctMessages);
    // A window needs both dates. With from alone, it becomes the pad start instead.
    if (from && to) import.setWindow(*from, *to);
    if (from) {
      if (!to) import.setPadStart(*from);
      // For daily data the detected period code serves as the trading-day mask; longer periods use
      // weekdays.
      const TradingDayMask mask = letter == 'D' ? static_cast<TradingDayMask>(daily) : MASK_WEEKDAYS;
      import.setStartAdjust([mask, letter](Date& start) {
        // This comes before the move to the period's end, because the next trading day may already
        // fall in the following period.
        if (!start.isTradingDay(mask, ZONE_NONE)) start.addTradingDays(1, mask, ZONE_NONE);
        if (letter != 'D') start.setToLastTradingDayOfPeriod(static_cast<PeriodCode>(letter), mask, ZONE_NONE);
      });
    }

    if (n > 0) {
      expandTo(s, n);
      // The header read, and determinePeriod if it ran, left the position elsewhere.
      file.fromAt(static_cast<int64_t>(length));
      uint8_t rec[kMaxRecordLength];
      PriceRecord r = emptyRecord();
      r.date = 0;  // a template without a date gives records without one
      for (int32_t k = 0; k < n && !import.stopped(); ++k) {
        if (file.read(rec, length) != length) break;
        for (size_t f = 0; f < template_.size(); ++f) {
          // Fields are packed in template order: in the five-field layout the close has position 3
          // and starts at byte 12.
          const uint8_t* p = rec + 4 * f;
          switch (template_[f].code) {
            case F_DATE: r.date = dateValueFromMbfBytes(p); break;
            case F_OPEN: r.open = checkedPrice(mbfAt(p)); break;
            case F_HIGH: r.high = checkedPrice(mbfAt(p)); break;
            case F_LOW: r.low = checkedPrice(mbfAt(p)); break;
            case F_CLOSE: r.close = checkedPrice(mbfAt(p)); break;
            case F_VOL: r.volume = truncateToInt(mbfAt(p), MISSING_VALUE); break;
            case F_OI: r.openInterest = truncateToInt(mbfAt(p), MISSING_VALUE); break;
            default: break;
          }
        }
        import.store(r);
        const DateValue date = r.date;
        // Fields absent from the template must stay empty in each record. The date is carried over
        // so that the 0 set before the loop lasts when the template has no date.
        r = emptyRecord();
        r.date = date;
      }
    }

    // 7. The dates of the Security.
    file.close();
    // With nothing stored, both dates come from the index entry.
    if (numRecords(s) > 0) {
      putstartDate(s, recJulDt(s, 0));
    } else {
      putstartDate(s, dateValueFromMbfBytes(e.firstDate));
      putendDate(s, dateValueFromMbfBytes(e.lastDate));
    }
    result = 1;
  }

  // 8. The file and the open-interest flag.
  fileName(s, datPath.c_str());
  openInterest(s, hasOI ? 1 : 0);
  return result;
}
