// The price file: Security::putTo and Security::getFrom, the current form,
// the short form and every older version, the range read and the header-only
// read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "calendar/date.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vdictionary.h"
#include "secdb/fundamentals.h"
#include "secdb/secdb_texts.h"
#include "secdb/secfile.h"
#include "secdb/security.h"

namespace secdb {

// Returned by reference, so a caller switches the mode by assigning to it. Security::getFrom heeds
// it for versions above 9; older files are read in full regardless.
int16_t& headerOnlyMode() {
  static int16_t mode = 0;
  return mode;
}

// Security::getFrom sets this to 0 on entry and to 1 where it ends well, so after any early return
// it still reads 0.
int16_t& readCompleted() {
  static int16_t done = 0;
  return done;
}

// How far the current read has come. beginRead and Security::getFrom move it on, and
// tellUnreadable picks its reason from it.
int16_t& readStage() {
  static int16_t stage = READ_HEADER;
  return stage;
}

namespace {
// Path of the archive the user was last told about. It keeps tellUnreadable from adding a second
// message after one that getFrom or an earlier call has shown.
std::string& toldFile() {
  static std::string file;
  return file;
}
}  // namespace

// To be called before a new read: a path left over from the last one would silence a message about
// the same file.
void beginRead() {
  toldFile().clear();
  readStage() = READ_OPENED;
}

// Turns the archive's error into one message for the user. It does nothing when the archive has
// not failed or when its path has been reported already.
void tellUnreadable(const std::string& path, const VArchiver& a) {
  if (!a.failed() || toldFile() == a.path()) return;
  // The archive's fault after the archive's own name.
  std::string fault = a.errorMessage();
  // The prefix has to go first, since the tests below look for their words at the very start:
  // "archive X: truncated archive" must become "truncated archive".
  const std::string where = (a.path().empty() ? std::string("archive in memory") : "archive " + a.path()) + ": ";
  if (fault.rfind(where, 0) == 0) fault.erase(0, where.size());
  // A file that cannot be opened at all (rights, a device) is not damaged.
  if (fault.rfind("cannot be opened", 0) == 0 || fault.rfind("is not a file", 0) == 0) return;
  // Marked after the return above, so a file that cannot be opened leaves no mark.
  toldFile() = a.path();
  if (fault.rfind("not an archive", 0) == 0) {
    MsgBoxIds(0x10, nullptr, kIdsSecurityFileError, kIdsNotAPriceFile, path);
    return;
  }
  // Within the security's record a read past its end is a count that is
  // wrong, not a file that ends early.
  uint32_t reason = kIdsFaultHeader;
  // The order matters: the memory test comes before the stage tests, because readBlocks raises
  // "out of memory" while the stage is READ_RECORDS, which would otherwise be told as a faulty
  // record table.
  if (readStage() == READ_OPENED && fault.rfind("truncated archive", 0) == 0)
    reason = kIdsFaultCutShort;
  else if (fault.find("out of memory") != std::string::npos)
    reason = kIdsFaultMemory;
  else if (readStage() == READ_RECORDS)
    reason = kIdsFaultRecordTable;
  else if (readStage() == READ_FUNDAMENTALS)
    reason = kIdsFaultFundamentals;
  MsgBoxIds(0x10, nullptr, kIdsSecurityFileError, kIdsPriceFileUnreadable, path, app::idText(reason));
}

// The smaller of the count in the header and the count of the block, never below 0: a stored 500
// with a block of 480 gives 480, and a stored -3 gives 0.
int32_t recordsInFile(int32_t storedCount, int32_t blockCount) {
  return std::min(std::clamp<int32_t>(storedCount, 0, MAX_RECORDS), std::max(blockCount, 0));
}

}  // namespace secdb

namespace {

// A type outside this set makes getFrom fall back on guessType. The -1 it starts with is outside,
// so files before version 19, which carry no type, take that way too.
bool acceptedType(int32_t t) { return (t >= 0 && t <= 5) || (t >= 7 && t <= 10) || t == 70 || (t >= 98 && t <= 100); }

// putTo and getFrom both ask this test whether a strike price and option kind follow the type. A
// change here changes the file's layout, and every later item of existing files would be read from
// the wrong place.
bool optionTerms(int32_t t) { return t == 7 || t == 8; }
// Includes both types of optionTerms, so types 7 and 8 have strike and kind first, then root
// symbol and expiration date; type 2 has the last two alone.
bool rootTerms(int32_t t) { return t == 2 || t == 7 || t == 8; }

std::string archiveFileName(const VArchiver& a) { return platform::path::fileName(a.path()); }

// The record fields of the old block, in record order, and their offsets.
enum OldField { OLD_DATE = 0, OLD_VOLUME = 4, OLD_OPEN = 8, OLD_CLOSE = 12, OLD_HIGH = 16, OLD_LOW = 20, OLD_OI = 24 };

// Puts the bytes together lowest first, whatever the machine's byte order or the pointer's
// alignment: 01 02 00 00 gives 513. The casts come before the shifts so that the top byte is not
// shifted into an int's sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Copies the bits instead of casting the pointer, which the language's aliasing rules would not
// allow.
float leFloat(const uint8_t* p) {
  const uint32_t u = le32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The largest old record size accepted; the known forms store 28 bytes (the
// price record) and 4 (the short form's dates).
constexpr int32_t kMaxOldRecordSize = 1024;

}  // namespace

// ---- writing ---------------------------------------------------------------------------

namespace {

// Writes the entries either as they lie in memory, eight bytes each, or packed into six. The table
// carries its element size, and readEmptyTable tells the two apart by that and not by the file's
// version.
void putEmptyTable(VArchiver& a, const EmptyRecordEntry* e, int32_t n, bool sixByteEntries) {
  if (!sixByteEntries) {
    VContainer table(8, uint32_t(n));
    if (n > 0) std::memcpy(table.data(), e, size_t(n) * 8);
    a.putObject(&table);
    return;
  }
  std::vector<uint8_t> bytes;
  for (int32_t k = 0; k < n; ++k) {
    if (e[k].index < 0 || e[k].index > 0xFFFF) continue;  // a 16-bit index cannot hold it
    const uint16_t i = uint16_t(e[k].index);
    const uint32_t d = e[k].date;
    // Index in two bytes, then date in four, both lowest byte first: index 258 starts the entry
    // with 02 01.
    const uint8_t b[6] = {uint8_t(i), uint8_t(i >> 8), uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
    bytes.insert(bytes.end(), b, b + 6);
  }
  // Counted from the bytes gathered, not from n, because entries whose index does not fit were
  // left out above.
  VContainer table(6, uint32_t(bytes.size() / 6));
  if (!bytes.empty()) std::memcpy(table.data(), bytes.data(), bytes.size());
  a.putObject(&table);
}

}  // namespace

// The order is the one readComponents expects: method, count, then for each component its objects,
// the weight widened to a double, and the value.
void Security::putComponents(VArchiver& a) {
  a << int32_t(compositeMethod) << int32_t(components.size());
  for (SecurityComponent& c : components) {
    for (VObject* o : c.objects) a.putObject(o);
    a << double(c.weight) << c.value;
  }
}

// Stores the dates but no prices or volumes. getFrom recognises the result by its element size of
// 4 in a version below 20, and then leaves the dates unconverted.
void Security::putShortForm(VArchiver& a) {
  const int32_t c = std::clamp<int32_t>(recordCount, 0, int32_t(capacity()));
  a << int32_t(SECURITY_FILE_TAG) << SECURITY_SHORT_FORM_VERSION;
  Date now;
  a.putObject(&now, 1);
  a.putObject(&name);
  a.putObject(&symbol);
  a.putObject(&startDate_);
  a.putObject(&endDate_);
  a << int32_t(storedPeriod) << int32_t(isComposite) << c;
  putEmptyTable(a, emptyRecords_.data(), int32_t(emptyRecords_.size()), true);
  if (isComposite) putComponents(a);
  // The count goes out a second time as the head of the record block; getFrom takes the smaller of
  // the two.
  a << c << int32_t(sizeof(DateValue));
  a.put(*this, uint32_t(c));
  a << int32_t(hasHigh) << int32_t(hasLow) << int32_t(hasOpen) << int32_t(hasClose) << int32_t(hasVolume)
    << int32_t(hasOpenInterest);
  a << int32_t(int16_t(flatRecordCount));
}

// Writes one of three forms: the short one, the local part beside a data CD's history, or the full
// one below. The items of the full form have no names in the file, so their order must match
// getFrom exactly.
void Security::putTo(VArchiver& a) {
  // The file holds the stored records, never the bars of a converted form;
  // the form the user sees is built again from them afterwards.
  StoredFormScope stored(*this);
  if (!stored.ok()) {
    a.error("the stored records of a converted security could not be restored");
    return;
  }
  if (storeForm == 2) {
    putShortForm(a);
    return;
  }
  // withoutCdHistory is set by getFrom when the CD could not be read; the security is then written
  // in full here.
  if (!cdPath.isEmpty() && !ignoreCd && !withoutCdHistory) {
    putLocalPartTo(a);
    return;
  }
  // The file always holds the empty records.
  const int16_t savedSkip = skipEmpty;
  // This starts after the early returns above, so those paths have no display state to put back.
  const bool wereHidden = showEmpty == 0;
  if (wereHidden) {
    skipEmpty = 0;
    showEmptyRecs(1);
  }

  // Tag and version come first because getFrom needs them to decide whether and how to read the
  // rest.
  a << int32_t(SECURITY_FILE_TAG) << SECURITY_FILE_VERSION;
  Date now;
  a.putObject(&now, 1);
  a.putObject(&cdPath);
  a.putObject(&name);
  a.putObject(&symbol);
  a.putObject(&startDate_);
  a.putObject(&endDate_);
  // Has to run before the last close, net change and the other summary values are written further
  // down, so that they go out as this call leaves them.
  if (!ignoreCd) computeSummaries();

  const int32_t type = securityType();
  // The type precedes its terms, as the reader learns from it which of them follow.
  a << type;
  if (optionTerms(type)) a << double(strikePrice) << optionKind;
  if (rootTerms(type)) {
    a.putObject(&rootSymbol);
    a << expirationDate;
  }
  a << double(lastClose) << double(netChange) << double(lastEpsValue) << double(lastDividendValue);
  a << lastEpsDate << lastDividendDate;
  // The same two flags are written again before the dictionaries at the end. These early ones let
  // a header-only read know of the fundamentals without getting that far.
  a << int32_t(fundamentalHistory ? 1 : 0) << int32_t(fundamentals ? 1 : 0);
  // Without any dated entries the date is set to the day before the start date, in the member
  // itself and not just in the file. getFrom uses the same day for versions that have no such
  // item.
  if (fundamentalHistoryDateCount() == 0) {
    fundamentalHistoryDate = startDate_;
    fundamentalHistoryDate.subtractDays(1);
  }
  if (fundamentalFieldCount() == 0) {
    fundamentalsDate_ = startDate_;
    fundamentalsDate_.subtractDays(1);
  }
  a.putObject(&fundamentalHistoryDate);
  a.putObject(&fundamentalsDate_);
  a << lastChangeTime;

  // The caller trims the columns to recordCount; counting the records, not
  // the capacity, keeps unused slots out of the file either way.
  const int32_t c = std::clamp<int32_t>(recordCount, 0, dateData() ? int32_t(capacity()) : 0);
  a << int32_t(storedPeriod) << int32_t(isComposite) << c;
  putEmptyTable(a, emptyRecords_.data(), int32_t(emptyRecords_.size()), false);
  if (isComposite) putComponents(a);
  // A column that points at closes_ has no data of its own. These flags tell the reader which
  // blocks follow, and setColumnLayout builds the same columns from them.
  a << int32_t(openInterests_ ? 1 : 0) << int32_t(opens_ != &closes_ ? 1 : 0) << int32_t(highs_ != &closes_ ? 1 : 0)
    << int32_t(lows_ != &closes_ ? 1 : 0);
  a << c << int32_t(sizeof(DateValue));
  a.put(*this, uint32_t(c));
  // With no records the column blocks are left out altogether; readBlocks and skipRecordBlocks
  // stop after the dates in that case.
  if (c > 0) {
    const size_t bytes = size_t(c) * 4;
    // Four bytes a record in each block. The order of volumes, closes, open interests, opens,
    // highs, lows is repeated in readBlocks and must be changed in both places or in neither.
    a.put(volumes_.data, bytes);
    a.put(closes_.data, bytes);
    if (openInterests_) a.put(openInterests_->data, bytes);
    if (opens_ != &closes_) a.put(opens_->data, bytes);
    if (highs_ != &closes_) a.put(highs_->data, bytes);
    if (lows_ != &closes_) a.put(lows_->data, bytes);
  }
  a << int32_t(hasHigh) << int32_t(hasLow) << int32_t(hasOpen) << int32_t(hasClose) << int32_t(hasVolume)
    << int32_t(hasOpenInterest);
  a << flatRecordCount;
  a << int32_t(fundamentalHistory ? 1 : 0);
  if (fundamentalHistory) a.putObject(fundamentalHistory);
  a << int32_t(fundamentals ? 1 : 0);
  if (fundamentals) a.putObject(fundamentals);

  // Comes after the last item, as the records must stay shown while they are written. savedSkip is
  // needed because skipEmpty itself was cleared above.
  if (wereHidden) {
    if (savedSkip)
      setEmptyRecsSuppressed(1);
    else
      skipEmpty = 0;
  }
}

// ---- reading ---------------------------------------------------------------------------

namespace {

// What the version number settles for one read, worked out once at the start of getFrom; shortForm
// follows when the element size is known.
struct ReadState {
  int32_t stored = 0;     // the version in the file
  int32_t effective = 0;  // version 21 reads as 19
  bool oldDates = false;  // DateValues in the 1950-based form
  bool shortForm = false;
};

}  // namespace

// Takes both entry sizes putEmptyTable writes. A table of any other element size is accepted as
// long as it is empty.
bool Security::readEmptyTable(VArchiver& a) {
  VContainer table;
  if (!a.getObject(&table) || a.failed()) {
    // Sets an error of its own only when the archive has none, so the first fault is the one
    // reported.
    if (!a.failed()) a.error("price file without its empty-record table");
    return false;
  }
  std::vector<EmptyRecordEntry> entries;
  const uint32_t n = table.size();
  const auto* p = static_cast<const uint8_t*>(table.data());
  if (table.elementSize() == 8) {
    entries.resize(n);
    if (n) std::memcpy(entries.data(), p, size_t(n) * 8);
  } else if (table.elementSize() == 6) {
    entries.reserve(n);
    // The index is widened without a sign, so 65535 stays 65535 and does not become -1.
    for (uint32_t k = 0; k < n; ++k, p += 6) entries.push_back({int32_t(uint16_t(p[0] | p[1] << 8)), le32(p + 2)});
  } else if (n > 0) {
    a.error("empty-record table with entries of an unknown size");
    return false;
  }
  setEmptyRecordTable(entries.data(), int32_t(entries.size()));
  return true;
}

// Replaces whatever components the security had, so they are freed before the first read that
// could fail.
bool Security::readComponents(VArchiver& a) {
  freeComponents();
  int32_t method = 0, n = 0;
  a >> method >> n;
  compositeMethod = int16_t(method);
  // Each component takes at least four object items, a double and a long.
  if (n < 0 || uint64_t(n) * 17 > a.remaining()) {
    a.error("composite with an impossible number of components");
    return false;
  }
  components.reserve(size_t(n));
  for (int32_t k = 0; k < n && !a.failed(); ++k) {
    SecurityComponent c;
    for (VObject*& o : c.objects) o = a.getObject();
    double weight = 0;
    a >> weight >> c.value;
    c.weight = float(weight);
    // Pushed even when the read of it failed, so that objects already taken from the archive stay
    // reachable for freeComponents.
    components.push_back(c);
  }
  return !a.failed();
}

// Spreads n old records of size bytes each into the columns from index 0.
void Security::unpackOldRecords(const uint8_t* p, int32_t n, int32_t size) {
  // A column without its own storage is the close column itself; writing opens, highs or lows
  // through it would overwrite the closes.
  const bool ownOpens = opens_ != &closes_, ownHighs = highs_ != &closes_, ownLows = lows_ != &closes_;
  for (int32_t i = 0; i < n; ++i, p += size) {
    dateStorage()[i] = le32(p + OLD_DATE);
    // Each field is taken only if the record is long enough to hold it: size 4 gives the date
    // alone, 16 reaches up to the close, 28 gives all seven. Bytes beyond that are stepped over by
    // p += size.
    if (size >= OLD_VOLUME + 4) volumes_.data[i] = int32_t(le32(p + OLD_VOLUME));
    if (size >= OLD_OPEN + 4 && ownOpens) opens_->data[i] = leFloat(p + OLD_OPEN);
    if (size >= OLD_CLOSE + 4) closes_.data[i] = leFloat(p + OLD_CLOSE);
    if (size >= OLD_HIGH + 4 && ownHighs) highs_->data[i] = leFloat(p + OLD_HIGH);
    if (size >= OLD_LOW + 4 && ownLows) lows_->data[i] = leFloat(p + OLD_LOW);
    if (size >= OLD_OI + 4) {
      const int32_t oi = int32_t(le32(p + OLD_OI));
      // Old files start without an open-interest column, so a missing value is passed over and not
      // stored.
      if (oi != MISSING_VALUE) setOpenIntAt(i, oi);
    }
  }
}

// Reads the old record block (or part of it): n records after skipBefore,
// skipAfter more behind them, of the stated size.
bool Security::readOldBlock(VArchiver& a, int32_t size, int32_t skipBefore, int32_t n, int32_t skipAfter) {
  // The columns must have n slots before unpackOldRecords writes into them by plain index.
  if (!expandTo(uint32_t(n)) || (n > 0 && !dateStorage())) {
    a.error("out of memory");
    return false;
  }
  std::vector<uint8_t> buffer(size_t(n) * size_t(size));
  // Skips and length are in bytes here. With 28-byte records, 10 before, 5 wanted and 85 after, it
  // passes 280 bytes, reads 140 and passes 2380, which leaves the archive at the item behind the
  // block.
  if (!a.getRange(buffer.data(), size_t(skipBefore) * size, buffer.size(), size_t(skipAfter) * size)) return false;
  unpackOldRecords(buffer.data(), n, size);
  return true;
}

// The new-form blocks: dates, then volumes, closes and the present columns.
bool Security::readBlocks(VArchiver& a, int32_t total, int32_t skipBefore, int32_t n, int32_t skipAfter) {
  // A security without records gets its columns only reserved: the blocks
  // below fill every slot, and filling them with the missing values first
  // made a load touch each page twice (a read that fails empties it).
  const bool fresh = capacity_ == 0 && n > 0;
  const bool sized = fresh ? reserveAll(uint32_t(n), true) && VContainer::size() >= uint32_t(n) : expandTo(uint32_t(n));
  // Brings the capacity into line with the n slots that the blocks below are about to fill.
  if (fresh && sized) capacity_ = uint32_t(n);
  if (!sized || (n > 0 && !dateStorage())) {
    a.error("out of memory");
    return false;
  }
  // The dates are the container's own elements, so the skips count records here; for the columns
  // below they count bytes. A skipBefore of 10 is 10 here and 40 there.
  if (!a.getRange(*this, uint32_t(skipBefore), uint32_t(n), uint32_t(skipAfter))) return false;
  // Asks for total, not n: when the file has records but none is wanted, the column blocks are
  // still there and must be passed.
  if (total == 0) return true;
  const size_t before = size_t(skipBefore) * 4, bytes = size_t(n) * 4, after = size_t(skipAfter) * 4;
  // Each block is passed to its end, wanted or not, as the next one begins right behind it.
  bool ok = a.getRange(volumes_.data, before, bytes, after) && a.getRange(closes_.data, before, bytes, after);
  if (ok && openInterests_) ok = a.getRange(openInterests_->data, before, bytes, after);
  if (ok && opens_ != &closes_) ok = a.getRange(opens_->data, before, bytes, after);
  if (ok && highs_ != &closes_) ok = a.getRange(highs_->data, before, bytes, after);
  if (ok && lows_ != &closes_) ok = a.getRange(lows_->data, before, bytes, after);
  return ok;
}

// Checks the block's head before memory is taken or bytes are skipped on its word. total is tested
// for being negative before it is cast to an unsigned type.
bool Security::possibleRecordBlock(VArchiver& a, int32_t ev, int32_t total, int32_t elementSize) {
  // From version 20 this covers the date block alone, and the columns are checked as they are
  // reached. 100 records need 400 bytes there, against 2800 for old records of 28 bytes.
  const int32_t recordSize = ev >= 20 ? 4 : elementSize;
  if (total < 0 || total > MAX_RECORDS || (ev >= 20 && elementSize != 4) ||
      (ev < 20 && (elementSize < 4 || elementSize % 4 != 0 || elementSize > kMaxOldRecordSize)) ||
      uint64_t(total) * uint64_t(recordSize) > a.remaining()) {
    a.error("price file with an impossible record block");
    return false;
  }
  return true;
}

// Steps over the record blocks as readBlocks and readOldBlock would read
// them, each checked for its full length, without reading a record.
bool Security::skipRecordBlocks(VArchiver& a, int32_t ev, int32_t total, int32_t elementSize, bool hasOi,
                                bool ownOpens, bool ownHighs, bool ownLows) {
  // Gives getRange a valid address to go with a length of 0; the whole block is passed as the part
  // to skip.
  char none = 0;  // nothing is copied out
  if (ev < 20) return a.getRange(&none, size_t(total) * size_t(elementSize), 0, 0);
  const size_t bytes = size_t(total) * 4;
  if (!a.getRange(&none, bytes, 0, 0)) return false;  // the dates
  if (total == 0) return true;
  // Volumes and closes are the fixed two; with open interests, opens, highs and lows it comes to
  // six. They need no telling apart, being of equal length.
  const int blocks = 2 + int(hasOi) + int(ownOpens) + int(ownHighs) + int(ownLows);
  for (int k = 0; k < blocks; ++k)
    if (!a.getRange(&none, bytes, 0, 0)) return false;
  return true;
}

// Reads every version through one sequence of items, each guarded by the first or last version
// that has it. A return before the end leaves readCompleted() at 0, which is how the caller learns
// of a refusal.
void Security::getFrom(VArchiver& a) {
  int16_t& completed = secdb::readCompleted();
  completed = 0;
  // A read that is refused after it began to take the file's fields (a
  // damaged file) leaves no half of them behind: the records go, so that
  // the count, the capacity and the empty-record table agree (all empty).
  // Refused before that, the security is as it was.
  struct EmptyWhenRefused {
    Security& s;
    // A reference, so the destructor sees the value at the moment of leaving, whichever return was
    // taken.
    const int16_t& completed;
    bool began = false;
    ~EmptyWhenRefused() {
      if (!completed && began) s.clearData();
    }
  } refused{*this, completed};

  secdb::readStage() = secdb::READ_HEADER;
  uint32_t tag = 0;
  a >> tag;
  if (a.failed()) return;
  if (tag != SECURITY_FILE_TAG) {
    // Marks the file as reported, so that a later tellUnreadable does not bring up a second
    // message.
    secdb::toldFile() = a.path();
    MsgBoxIds(0x10, nullptr, secdb::kIdsSecurityFileError, secdb::kIdsNotAPriceFile, archiveFileName(a));
    return;
  }
  ReadState rs;
  a >> rs.stored;
  Date written;
  // Read before the version is judged, because the message about a newer file shows this date.
  a.getObject(&written);
  if (a.failed()) return;
  if (rs.stored > SECURITY_FILE_VERSION) {
    const std::string title = app::applicationTitle();
    secdb::toldFile() = a.path();
    MsgBoxIds(0x10, nullptr, secdb::kIdsSecurityFileError, secdb::kIdsNewerPriceFile, archiveFileName(a), title,
              rs.stored, written.formatDate(3, 3, 2, '/'), title);
    return;
  }
  // From here on the security's own fields are overwritten, so any refusal must empty it.
  refused.began = true;
  rs.effective = rs.stored == 21 ? 19 : rs.stored;
  // Goes by the stored version, not the effective one: version 21 has the layout of 19, but its
  // dates are already in the current form.
  rs.oldDates = rs.stored < 20;
  const int32_t ev = rs.effective;

  // Items 4 to 8.
  if (ev >= 13)
    a.getObject(&cdPath);
  else
    cdPath.reset();
  a.getObject(&name);
  a.getObject(&symbol);
  a.getObject(&startDate_);
  a.getObject(&endDate_);

  // Items 9 to 11: the type and its terms.
  int32_t type = -1;
  if (ev >= 19) {
    a >> type;
    if (optionTerms(type)) {
      double strike = 0;
      a >> strike >> optionKind;
      strikePrice = float(strike);
    }
    if (rootTerms(type)) {
      a.getObject(&rootSymbol);
      a >> expirationDate;
    }
  }
  setSecurityType(acceptedType(type) ? type : guessType());

  // A count of 3 leaves lastDividendValue as it was, since those versions do not hold it.
  auto readSummaryDoubles = [&](int count) {
    double v[4] = {MISSING_VALUE, MISSING_VALUE, NO_FUNDAMENTAL_VALUE, NO_FUNDAMENTAL_VALUE};
    for (int k = 0; k < count; ++k) a >> v[k];
    lastClose = float(v[0]);
    netChange = float(v[1]);
    lastEpsValue = float(v[2]);
    if (count > 3) lastDividendValue = float(v[3]);
  };
  // Items 12 to 14.
  if (ev >= 17) {
    // The place of these values depends on the version: here from 17 on, behind the record count
    // in 10 to 16, and in none before 10, where computeSummaries works them out at the end.
    readSummaryDoubles(4);
    a >> lastEpsDate >> lastDividendDate;
  }
  if (ev >= 16) {
    a >> hasFundamentalHistoryFlag >> hasFundamentalsFlag;
  }
  if (a.failed()) return;

  // The data-CD hand-off.
  if (withoutCdHistory && cdPath.isEmpty()) withoutCdHistory = 0;
  if (!ignoreCd && !cdPath.isEmpty() && !withoutCdHistory) {
    // If this returns true the read is over. completed refers to readCompleted(), so it must be
    // nonzero by then, or the records are cleared on leaving.
    if (readFromDataCd(a, cdPath.gets())) return;
    // The read goes on with what the file itself holds, and the mark keeps putTo from writing just
    // the local part later.
    withoutCdHistory = 1;
    secdb::readStage() = secdb::READ_HEADER;  // the CD's read is over
  }

  // Items 15 to 17.
  if (ev >= 11) {
    a.getObject(&fundamentalHistoryDate);
    a.getObject(&fundamentalsDate_);
  } else {
    fundamentalHistoryDate = startDate_;
    fundamentalHistoryDate.subtractDays(1);
    fundamentalsDate_ = fundamentalHistoryDate;
  }
  if (ev >= 24)
    a >> lastChangeTime;
  else
    lastChangeTime = endDate_.value;
  int32_t sp = 0, comp = 0, count = 0;
  a >> sp >> comp >> count;
  // The file holds the stored form, so the shown period starts out equal to it.
  storedPeriod = period = int16_t(sp);
  isComposite = int16_t(comp);
  recordCount = std::clamp<int32_t>(count, 0, MAX_RECORDS);
  if (ev == 16) {
    readSummaryDoubles(4);
    a >> lastEpsDate >> lastDividendDate;
  } else if (ev >= 10 && ev <= 15) {
    readSummaryDoubles(3);
  }
  if (a.failed()) return;
  // Versions up to 9 have no summary values in the header; they are computed from the records,
  // which therefore have to be loaded.
  const bool headerOnly = secdb::headerOnlyMode() && ev > 9;

  // Items 18 to 20.
  secdb::readStage() = secdb::READ_RECORDS;
  if (!readEmptyTable(a)) return;
  if (isComposite && !readComponents(a)) return;

  // Item 21: the column layout.
  int32_t hasOi = 0, ownOpens = 1, ownHighs = 1, ownLows = 1;
  if (ev >= 20) a >> hasOi >> ownOpens >> ownHighs >> ownLows;
  if (a.failed()) return;
  if (headerOnly) {
    // The records are passed over, but counted as a load counts them.
    int32_t total = 0, elementSize = 0;
    a >> total >> elementSize;
    if (a.failed() || !possibleRecordBlock(a, ev, total, elementSize)) return;
    if (!skipRecordBlocks(a, ev, total, elementSize, hasOi != 0, ownOpens != 0, ownHighs != 0, ownLows != 0)) return;
    recordCount = secdb::recordsInFile(recordCount, total);
    if (ev >= 7) {
      // Six presence flags and the flat count are read and dropped, which proves that the file
      // reaches at least this far.
      int32_t flags[7] = {};
      for (int32_t& f : flags) a >> f;
    }
    if (a.failed()) return;
    completed = 1;
    return;
  }
  // Kept aside before the columns are emptied, to be compared with the block's own count after the
  // read.
  const int32_t storedCount = recordCount;
  expandTo(0);
  if (!setColumnLayout(hasOi != 0, ownOpens != 0, ownHighs != 0, ownLows != 0)) {
    a.error("out of memory");
    return;
  }

  // The records.
  int32_t total = 0, elementSize = 0;
  // A part is read only if both ends of the range are set and the file's own dates are in order;
  // otherwise the whole block is taken.
  const bool rangeRead = loadFrom.value > 0 && loadTo.value > 0 &&
                         dateValueFromJulian(startDate_.value) <= dateValueFromJulian(endDate_.value);
  bool partial = false;
  int32_t skipBefore = 0, n = 0, skipAfter = 0;
  if (rangeRead) {
    const DateValue end = dateValueFromJulian(endDate_.value);
    bool empty = false;
    if (end < dateValueFromJulian(loadFrom.value)) {
      // The range begins after the file ends. A caller who wants fundamentals gets the last date
      // instead, so that the read carries on to them.
      if (loadFlags & (LOAD_FUNDAMENTALS | LOAD_EPS | LOAD_DIVIDEND)) {
        loadFrom = endDate_;
        loadTo = endDate_;
      } else {
        empty = true;
      }
    }
    if (!empty) {
      // Cuts the range to the dates the file covers; if nothing is left between the ends, the load
      // is empty.
      if (dateValueFromJulian(loadFrom.value) < dateValueFromJulian(startDate_.value)) loadFrom = startDate_;
      if (dateValueFromJulian(loadTo.value) > end) loadTo = endDate_;
      empty = dateValueFromJulian(loadTo.value) < dateValueFromJulian(loadFrom.value);
    }
    if (empty) {
      startDate_ = loadFrom;
      endDate_ = loadFrom;
      recordCount = 0;
      setEmptyRecordTable(nullptr, 0);
      // An empty range is a success, and without this mark the destructor above would clear the
      // security. The rest of the file stays unread.
      completed = 1;
      return;
    }
  }
  a >> total >> elementSize;
  if (a.failed() || !possibleRecordBlock(a, ev, total, elementSize)) return;
  rs.shortForm = ev < 20 && elementSize == 4;  // the short form: dates alone, in the current form
  if (rangeRead) {
    const int32_t t = total;
    // Both ends count, hence the + 1. In a file of 100 daily records, a range from the 91st to the
    // 95th gives n = 5, skipBefore = 90 and skipAfter = 5.
    n = std::clamp(periodsBetween(loadTo, loadFrom) + 1, 0, t);
    skipBefore = std::max(0, periodsBetween(loadFrom, startDate_));
    skipAfter = std::max(0, periodsBetween(endDate_, loadTo));
    // Calendar arithmetic and the real count can differ, and the three parts must add up to t or
    // the next block is read from the wrong place. With t = 98 in that example skipAfter becomes
    // 3; with t = 93 it would be -2, so it becomes 0 and skipBefore 88.
    if (int64_t(skipBefore) + n + skipAfter != t) {
      skipAfter = t - n - skipBefore;
      if (skipAfter < 0) {
        skipAfter = 0;
        skipBefore = t - n;
        if (skipBefore < 0) {
          skipBefore = 0;
          n = t;
        }
      }
    }
    partial = dateValueFromJulian(loadFrom.value) != dateValueFromJulian(startDate_.value) ||
              dateValueFromJulian(loadTo.value) != dateValueFromJulian(endDate_.value);
  } else {
    n = total;
  }
  const bool ok = ev >= 20 ? readBlocks(a, total, skipBefore, n, skipAfter)
                           : readOldBlock(a, elementSize, skipBefore, n, skipAfter);
  if (!ok || a.failed()) {
    expandTo(0);
    recordCount = 0;
    return;
  }
  if (!rangeRead) recordCount = secdb::recordsInFile(storedCount, n);

  // Old DateValues to the current form.
  if (rs.oldDates && !rs.shortForm) {
    DateValue* d = dateStorage();
    for (int32_t i = 0; i < n; ++i) d[i] = convertOldDateValue(d[i]);
    // Worked on in a copy, because setEmptyRecordTable replaces the table the entries come from.
    std::vector<EmptyRecordEntry> entries(emptyRecords_.begin(), emptyRecords_.end());
    for (EmptyRecordEntry& e : entries) e.date = convertOldDateValue(e.date);
    setEmptyRecordTable(entries.data(), int32_t(entries.size()));
    expirationDate = convertOldDateValue(expirationDate);
    lastEpsDate = convertOldDateValue(lastEpsDate);
    lastDividendDate = convertOldDateValue(lastDividendDate);
  }
  if (rangeRead) {
    recordCount = n;
    // Taken from the first record read, which need not be the date asked for.
    startDate_.value = n > 0 ? dateValueFromJulian(dateAt(0)) : MISSING_DATE_VALUE;
    startDate_.sequence = 0;
    if (n > 0) endDate_ = recordDate(n - 1);
    // The file's table counts from its first record: with 90 records skipped, its entry 95 is
    // record 5 here.
    rebuildEmptyRecordTable();
  }

  // Items 24 and 25.
  if (ev >= 7) {
    a >> hasHigh >> hasLow >> hasOpen >> hasClose >> hasVolume >> hasOpenInterest;
    int32_t flat = 0;
    a >> flat;
    // Up to version 17 only the low 16 bits of the item count: 65541 is taken as 5.
    flatRecordCount = ev <= 17 ? int32_t(int16_t(flat)) : flat;
  }
  // The stored flat count is for the whole file, so a partial read counts again. The presence
  // flags are worked out here for versions below 8 alone; a partial read of a later one keeps
  // those of the file.
  if (ev < 8 || partial) {
    flatRecordCount = 0;
    const bool complete = ev < 8;
    // Sets a flag and never clears one; missing values and zeros do not count as data.
    auto mark = [](int16_t& flag, float x) {
      if (!flag && x != MISSING_VALUE_FLOAT && x != 0.0f) flag = 1;
    };
    for (int32_t i = 0; i < recordCount; ++i) {
      const float c = closeAt(i);
      // Flat means high, low and close are equal; the open is not compared.
      if (c == highAt(i) && lowAt(i) == c) ++flatRecordCount;
      if (!complete) continue;
      mark(hasHigh, highAt(i));
      mark(hasLow, lowAt(i));
      mark(hasOpen, openAt(i));
      mark(hasClose, c);
      if (!hasVolume && volumeAt(i) != MISSING_VALUE && volumeAt(i) != 0) hasVolume = 1;
      if (!hasOpenInterest && openIntAt(i) != MISSING_VALUE && openIntAt(i) != 0) hasOpenInterest = 1;
    }
  }

  // Comes after the loop above, so the added records enter neither the flat count nor the flags.
  appendPlaceholders();
  if (ev <= 9) computeSummaries();

  secdb::readStage() = secdb::READ_FUNDAMENTALS;
  // Without LOAD_FUNDAMENTALS the rest of the file is left unread and the load still counts as
  // complete.
  if ((loadFlags & LOAD_FUNDAMENTALS) && !readFundamentalParts(a, ev, rs.oldDates)) return;
  if (a.failed()) return;
  completed = 1;
}

// Adds empty records behind the last one, each dated one period after the one before, and moves
// endDate_ along. With weekly records ending on 5 March and a placeholderCount of 3, they fall on
// 12, 19 and 26 March.
void Security::appendPlaceholders() {
  for (int16_t k = 0; k < placeholderCount && recordCount < MAX_RECORDS; ++k) {
    // Daily steps in the record dates' own terms (no zone conversion).
    Date d(recordCount > 0 ? dateAt(recordCount - 1) : endDate_.value);
    if ((period & 1) == 0)
      d.addTradingDays(1, TradingDayMask(storedPeriod));
    else if (period == PERIOD_MONTHLY)
      d.addMonths(1);
    else if (period == PERIOD_WEEKLY)
      d.addWeeks(1);
    else if (period == PERIOD_YEARLY)
      d.addYears(1);
    const int32_t i = recordCount;
    // Running out of room ends the adding quietly; those already added stay, with count and end
    // date in agreement.
    if (!ensureIndex(i)) return;
    PriceRecord none;
    none.date = d.value;
    storeValues(i, none);
    // Raised after the values are stored, so the count does not cover a slot that has not been
    // filled.
    recordCount = i + 1;
    endDate_ = d;
  }
}

bool Security::readFundamentalParts(VArchiver& a, int32_t ev, bool oldDates) {
  // Hands over the object only once it is known to be a dictionary, and frees it otherwise, since
  // nothing else holds it yet. A null object without an error is accepted and leaves the slot
  // null.
  auto takeDictionary = [&](VDictionary*& slot) -> bool {
    VObject* o = a.getObject();
    if (a.failed()) {
      if (o) o->free();
      return false;
    }
    if (o && !o->isa(VDictionaryCls)) {
      o->free();
      a.error("price file whose fundamentals are not a dictionary");
      return false;
    }
    slot = static_cast<VDictionary*>(o);
    return true;
  };
  if (ev >= 12) {
    int32_t present = 0;
    a >> present;
    if (present) {
      // getFrom has already read this date from the header; it is put back after the old history
      // is freed so that the freeing cannot change it.
      const Date keep = fundamentalHistoryDate;
      freeFundamentalHistory();
      fundamentalHistoryDate = keep;
      if (!takeDictionary(fundamentalHistory)) return false;
      if (fundamentalHistory) {
        hasFundamentalHistoryFlag = 1;
        FundamentalContainer* dates = fundamentalDateField();
        if (oldDates && dates)
          for (uint32_t i = 0; i < dates->size(); ++i) dates->setDateAt(i, convertOldDateValue(dates->dateAt(i)));
        if ((ev == 12 || ev == 13) && dates) {
          // Finds the last entry with a missing date, and every field's column is then cut to that
          // length. With missing dates at 2 and 5, k is 5 and entries 0 to 4 stay. Columns that
          // are already that short are left alone.
          int64_t k = -1;
          for (uint32_t i = 0; i < dates->size(); ++i)
            if (dates->dateAt(i) == MISSING_DATE_VALUE) k = i;
          if (k >= 0) {
            for (uint32_t f = 0; f < fundamentalHistory->count(); ++f)
              if (auto* c = dynamic_cast<FundamentalContainer*>(fundamentalHistory->valueAt(f)); c && c->size() > k)
                c->expandTo(uint32_t(k));
            // The cut may have removed the entries the summary values came from, so these and the
            // history's date are worked out again.
            computeSummaries();
            if (dates->size() > 0) fundamentalHistoryDate = Date(dateValueFromJulian(dates->dateAt(dates->size() - 1)));
          }
        }
      }
    }
  }
  if (ev >= 15) {
    int32_t present = 0;
    a >> present;
    if (present) {
      // As with the history above, the date from the header has to outlive the clearing.
      const DateValue keep = fundamentalsDate_.value;
      clearFundamentals();
      fundamentalsDate_.value = keep;
      if (!takeDictionary(fundamentals)) return false;
      if (fundamentals) hasFundamentalsFlag = 1;
    }
  }
  return !a.failed();
}
