// The CompuTrac/MetaStock writer: a security's records back into its data
// file, new entries and the removal of entries. Every file is rewritten
// through a temporary file in the folder that is renamed over it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filters/ct_filter.h"
#include "filters/filter_access.h"
#include "filters/filter_common.h"
#include "filters/mbf.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"

using namespace kadmos;

namespace {

int fileNumberOf(const VPathString& path) {
  const std::string name = path.name();
  return name.empty() ? 0 : std::atoi(name.c_str() + 1);
}

// A date field as written: the file's date number of the value.
bool dateField(DateValue value, uint8_t* out) {
  uint32_t mbf;
  if (!floatToMbf(static_cast<float>(dateValueToFileDateNumber(value, ZONE_NONE)), &mbf)) return false;
  writeMbfBytes(out, mbf);
  return true;
}

// Blank-padded text of up to 16 characters, no terminator.
void putText16(char* field, const std::string& text) {
  std::memset(field, ' ', 16);
  std::memcpy(field, text.data(), text.size() < 16 ? text.size() : 16);
}

bool writeWholeFile(const std::string& path, std::string_view content, const char* tempName) {
  platform::AtomicFile file(platform::path::resolve(path), tempName ? tempName : "");
  return file.write(content) && file.commit();
}

// Restores the Security's empty-record setting on every way out.
class EmptyRecordsOff {
 public:
  explicit EmptyRecordsOff(Security* s) : s_(s), previous_(showEmptyRecs(s, 0)) {}
  ~EmptyRecordsOff() { showEmptyRecs(s_, previous_); }
  EmptyRecordsOff(const EmptyRecordsOff&) = delete;
  EmptyRecordsOff& operator=(const EmptyRecordsOff&) = delete;

 private:
  Security* s_;
  int32_t previous_;
};

// The folder of a data file path, for readIdx (null: the current directory).
VPathString folderOf(const VPathString& path) { return VPathString(std::string_view(path.directory())); }

}  // namespace

bool CtToZevFilter::writeMaster(const std::vector<_master_idx_rec>& entries) {
  std::string content(reinterpret_cast<const char*>(header_.data()), kRecordSize);
  content[0] = static_cast<char>(entries.size() & 0xFF);
  content[1] = static_cast<char>(entries.size() >> 8);
  content.append(reinterpret_cast<const char*>(entries.data()), entries.size() * kRecordSize);
  return writeWholeFile(folderFile(indexName), content, "~mstr.tmp");
}

int16_t CtToZevFilter::updateCtFile(Security* s, VPathString* path) {
  if (!path || !accessTableReady()) return 0;
  EmptyRecordsOff emptyOff(s);

  // 2. The entry of the data file.
  VPathString folder = folderOf(*path);
  if (readIdx(folder.isEmpty() ? nullptr : &folder) <= 0) return 0;
  const int n = fileNumberOf(*path);
  const int32_t k = indexOfDatFile(("F" + std::to_string(n)).c_str());
  if (k < 0) return 0;
  _master_idx_rec e = index_[static_cast<size_t>(k)];

  // 3. Dates, name and symbol of the entry.
  if (!dateField(getstartDate(s), e.firstDate) || !dateField(getendDate(s), e.lastDate)) return 0;
  putText16(e.name, Name(s));
  putText16(e.symbol, Symbol(s));

  // 4. The template decides what the records hold.
  const std::string stem = "F" + std::to_string(e.fileNumber);
  const int32_t fields = defineFileFmtTmpl(folderFile(stem + ".DOP").c_str(), e.fieldCount);
  if (fields == 0) return 0;
  if (unrecognised_) {
    // Fields this code cannot fill: the file stays as it is.
    showFilterMessage(0x10, IDS_APP_NAME, IDS_CT_UNSAVABLE, Name(s).c_str());
    return 0;
  }
  if (fields != e.fieldCount || fields > 8 || !usableRecordLength(e)) return 0;

  // 5. The new data file; its count word holds the records + 1 and must not wrap.
  const int32_t c = numRecords(s);
  if (c < 0 || c >= 0xFFFF) return 0;
  const size_t length = e.recordLength;
  std::string content(length, ' ');
  content[0] = content[1] = 0;
  content[2] = static_cast<char>((c + 1) & 0xFF);
  content[3] = static_cast<char>((c + 1) >> 8);
  content.reserve(length * (static_cast<size_t>(c) + 1));
  uint8_t rec[kMaxRecordLength];
  for (int32_t i = 0; i < c; ++i) {
    PriceRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    getRec(s, i, &r);
    std::memset(rec, 0, sizeof rec);
    for (size_t f = 0; f < template_.size(); ++f) {
      float v = 0.0f;
      auto price = [](float p) { return p == MISSING_VALUE_FLOAT || std::isnan(p) ? 0.0f : p; };
      auto count = [](int32_t x) { return x == MISSING_VALUE ? 0.0f : static_cast<float>(x); };
      switch (template_[f].code) {
        case F_DATE: v = static_cast<float>(dateValueToFileDateNumber(r.date, ZONE_NONE)); break;
        case F_OPEN: v = price(r.open); break;
        case F_HIGH: v = price(r.high); break;
        case F_LOW: v = price(r.low); break;
        case F_CLOSE: v = price(r.close); break;
        case F_VOL: v = count(r.volume); break;
        case F_OI: v = count(r.openInterest); break;
        default: break;
      }
      uint32_t mbf;
      if (!floatToMbf(v, &mbf)) return 0;  // a value the format cannot hold
      writeMbfBytes(rec + 4 * f, mbf);
    }
    content.append(reinterpret_cast<const char*>(rec), length);
  }

  // 6. "~tmpdata.dat" renamed over the data file, 7. then the entry.
  if (!writeWholeFile(path->str(), content, "~tmpdata.dat")) return 0;
  std::vector<_master_idx_rec> entries = index_;
  entries[static_cast<size_t>(k)] = e;
  if (!writeMaster(entries)) return 0;
  index_ = std::move(entries);
  return 1;
}

int16_t CtToZevFilter::addCtSecurity(Security* s, VPathString* folder, VPathString* dataPath) {
  if (!accessTableReady()) return CT_WRITE_FAILED;
  VPathString dir;
  if (folder && !folder->isEmpty())
    dir = *folder;
  else
    dir.asCurrent();

  // 1. The folder's index, or a new one (written with the entry below).
  if (VFile::exists(platform::path::join(dir.view(), indexName))) {
    if (readIdx(&dir) <= 0) return CT_NO_INDEX;
  } else {
    index_.clear();
    count_ = 0;
    header_.fill(0);
    header_[2] = 1;
    folder_ = dir;
  }

  // 2. The first free file number and the one after it.
  if (index_.size() >= 255) return CT_NO_FILE_NUMBER;
  int f = 0, nextFree = 255;
  for (int number = 1; number <= 255; ++number) {
    bool used = false;
    for (const _master_idx_rec& e : index_) used = used || e.fileNumber == number;
    if (used) continue;
    if (!f) {
      f = number;
    } else {
      nextFree = number;
      break;
    }
  }
  if (!f) return CT_NO_FILE_NUMBER;

  // 3. The new entry: no record yet.
  _master_idx_rec e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.fileNumber = static_cast<uint8_t>(f);
  const bool seven = hasOpenInterest(s) || hasOpen(s) || getOpenInterest(s);
  e.fieldCount = seven ? 7 : 5;
  e.recordLength = static_cast<uint8_t>(e.fieldCount * 4);
  putText16(e.name, Name(s));
  putText16(e.symbol, Symbol(s));
  e.one24 = 1;
  const DateValue start = getstartDate(s);
  if (!dateField(start, e.firstDate) || !dateField(start > DATE_INVALID ? start - 1 : 0, e.lastDate))
    return CT_WRITE_FAILED;
  // Only these letters read back; every daily code is 'D'.
  const char p = periodIs(s);
  e.period = (p == 'W' || p == 'M' || p == 'Y') ? p : 'D';

  // 4. The template and 5. the empty data file.
  const std::string stem = "F" + std::to_string(f);
  const std::string text = filterText(seven ? IDS_CT_TEMPLATE_7 : IDS_CT_TEMPLATE_5);
  if (text.empty() || !writeWholeFile(folderFile(stem + ".DOP"), text, nullptr)) return CT_WRITE_FAILED;
  const std::string datPath = folderFile(stem + ".DAT");
  if (!writeWholeFile(datPath, std::string(e.recordLength, '\0'), nullptr)) return CT_WRITE_FAILED;

  // 6. The caller's path, 7. the index.
  if (dataPath) setPath(dataPath, datPath.c_str());
  std::vector<_master_idx_rec> entries = index_;
  entries.push_back(e);
  header_[2] = static_cast<uint8_t>(nextFree);
  if (!writeMaster(entries)) return CT_WRITE_FAILED;
  index_ = std::move(entries);
  count_ = static_cast<int32_t>(index_.size());
  header_[0] = static_cast<uint8_t>(count_ & 0xFF);
  header_[1] = static_cast<uint8_t>(count_ >> 8);
  return CT_ADDED;
}

int16_t CtToZevFilter::deleteCtFile(VPathString* path) {
  if (!path) return 0;
  VPathString folder = folderOf(*path);
  if (readIdx(folder.isEmpty() ? nullptr : &folder) <= 0) return 0;
  const int n = fileNumberOf(*path);
  const int32_t k = indexOfDatFile(("F" + std::to_string(n)).c_str());
  if (k < 0) return 0;

  std::vector<_master_idx_rec> entries = index_;
  entries.erase(entries.begin() + k);
  header_[2] = static_cast<uint8_t>(n);
  if (entries.empty()) {
    if (!VFile::remove(folderFile(indexName))) return 0;
  } else if (!writeMaster(entries)) {
    return 0;
  }
  index_ = std::move(entries);
  count_ = static_cast<int32_t>(index_.size());
  header_[0] = static_cast<uint8_t>(count_ & 0xFF);
  header_[1] = static_cast<uint8_t>(count_ >> 8);
  const std::string stem = "F" + std::to_string(n);
  VFile::remove(folderFile(stem + ".DAT"));
  VFile::remove(folderFile(stem + ".DOP"));
  return 1;
}
