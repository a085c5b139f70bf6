#pragma once
// Security: one security of the price database in memory. Its identity, its
// price records as parallel columns, its period and bar length, its
// fundamentals, composite components, summary prices, load range and load
// options, and its binding to the data server.
//
// It is an archivable object of the class library (VContainer: the record
// dates are the container's own elements) and a real-time security of ZevRT
// (RTSessSecurity: the inherited security type is securityType()).
//
// Columns. Every present column has the same capacity, size(); recordCount
// never exceeds it and it never exceeds MAX_RECORDS. The dates are the
// container storage (data()); volumes and closes always exist; opens, highs
// and lows are columns of their own or the close column itself (tick data
// and securities without those fields), so they read back the close; open
// interest exists from the first value that is not MISSING_VALUE. A slot
// without a value holds MISSING_VALUE in its column's form. Growth keeps a
// reserve beyond size() so that appending never reallocates per record; a
// shrink (expandTo below the capacity) gives the memory back exactly, so
// after expandTo(recordCount) the container part holds exactly the records.
//
// Dates are kept as stored (a Julian day or seconds); every comparison of
// record dates converts both sides with dateValueFromJulian and compares
// them as unsigned numbers. Tick records may share one second: a Date built
// for a record carries its ordinal among them in its sequence field.
//
// Empty records: records appended with a missing close (periods without
// data) are listed in a table of {index, date} in the layout with them
// shown. showEmptyRecs(0) cuts them out of the columns and showEmptyRecs(1)
// puts them back; every operation that adds records puts them back first.
//
// The price file (getFrom/putTo, secdb/secfile.cpp) moves the columns as
// raw blocks: VArchiver::put/get/getRange on the security itself carry the
// dates (they size it through expandTo), and the other columns go through
// their data pointers after expandTo. VContainer's own archive record is
// never used for a security: its getFrom resets the whole object first.
//
// The members are grouped below by the source that implements them.
// Opening and saving (secopen.cpp) read a price file's header, merge the
// data-CD history with the local file, apply the change journal's splits,
// and save through "~SecFile.tmp" in the file's folder, renamed over the
// price file, so a failed save leaves the old file. Merging and
// adjustments for splits and dividends are secmerge.cpp, positions and
// period arithmetic secpositions.cpp, block insertion secinsert.cpp,
// whole columns appended and records exchanged secappend.cpp, the
// summaries and derived forms (close-only, previous close, the local part
// of a data-CD security, the short form written into another list's
// directory) derived/summaries.cpp.
//
// Live data (security_rt.cpp): the requests stay within the user's
// entitlements; replayed records, ticks and bars go into the columns, live
// volumes divided by the data-feed setting; clients hear of every change
// through notifyClients (SecurityEvent). What the main frame shows of it
// (the delayed-quotes notice) goes through a hook that the program fills,
// since the frame lies above the price database.
//
// Converted forms (secconvert.cpp): convertPeriod keeps the stored records
// aside (the dates copied, the other columns taken over), builds every
// converted form from them, and gives them back exactly on the way back.
// Work on the stored records (saving, writing the local part, taking
// end-of-day records, turning intraday) runs inside a StoredFormScope,
// which rebuilds the converted bars afterwards with their empty-record
// display; clients are told in the bars they see, and daily requests start
// from the stored dates. A security that the loader shares with another
// holder is not converted under it.
//
// Used on the user-interface thread only.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/scoped_hook.h"
#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "calendar/pricerecordref.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "rt/rtsesssecurity.h"

class VArchiver;
class VDictionary;
class FundamentalContainer;
class SecurityList;
class SecurityListItem;
struct SESSION_INFO;
struct HOLIDAYS_INFO;

VCL_SLOT(Security);

// A fundamental figure that is not known (bits 0xC6FAA03C); distinct from
// the price MISSING_VALUE.
inline constexpr float NO_FUNDAMENTAL_VALUE = std::bit_cast<float>(0xC6FAA03Cu);
// The reserved name of the history's date field.
inline constexpr const char* FUNDAMENTAL_DATE_FIELD = "FUNDAMENTAL_DATE";

// loadFlags bits.
enum : uint32_t {
  LOAD_FUNDAMENTALS = 0x1,         // read the fundamental dictionaries
  LOAD_NO_CHANGE_SAVE = 0x2,       // do not save after applying security changes
  LOAD_CD_SUMMARY = 0x10,          // a range read may go to the data CD for the summaries
  LOAD_EPS = 0x100,                // the caller needs the latest EPS
  LOAD_DIVIDEND = 0x1000,          // the caller needs the latest dividend
  LOAD_RT_HISTORY = 0x10000,       // live data: request the history
  LOAD_RT_LIVE = 0x100000,         // live data: follow live updates
  LOAD_RT_NO_UPDATES = 0x1000000,  // live data: quotes only, no live records
  LOAD_RT_FUNDAMENTALS = 0x10000000,
  LOAD_DEFAULT = 0x110001,
};

// Security events of notifyClients.
enum SecurityEvent : int32_t {
  SEC_EVENT_REALTIME_STARTED = 1,
  SEC_EVENT_RECORDS_ADDED = 2,
  SEC_EVENT_LAST_RECORD_UPDATED = 3,
  SEC_EVENT_HISTORY_LOADED = 5,
  SEC_EVENT_REQUEST_FINISHED = 6,
  SEC_EVENT_QUOTE_CHANGED = 7,
  SEC_EVENT_RECORDS_REPLACED = 8,
};

// The four words a client's method receives a pointer to.
struct SecurityEventRecord {
  Security* security;
  intptr_t a, b, c;
};

// A registered client; a free entry has both parts null.
struct SecurityClient {
  VObject* object = nullptr;
  VMethod method;
};

// requestFlags bits of the real-time requests.
enum : int32_t {
  RT_REQUEST_LIVE = 0x1,         // follow live updates (set by openRealTime)
  RT_REQUEST_REFETCH = 0x20000,  // fetch from loadFrom even when records are held
};

// The live fundamentals snapshot: 48 bytes (quote field ids in brackets).
#pragma pack(push, 1)
struct LiveFundamentals {
  float eps;                  // 0 (31)
  float peRatio;              // 4 (32)
  float estimatedEps;         // 8 (53)
  float yearHigh;             // 12 (27)
  float yearLow;              // 16 (28)
  uint8_t fields49to52[4];    // 20 (49, 50, 51, 52)
  float beta;                 // 24 (54)
  float dividendYield;        // 28 (55)
  float dividend;             // 32 (34)
  int32_t field56;            // 36 (56)
  float sharesOutstanding;    // 40 (33)
  uint8_t dividendFrequency;  // 44 (38)
  uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(LiveFundamentals) == 48, "the live fundamentals snapshot is 48 bytes");

// One entry of the empty-record table: 8 bytes.
struct EmptyRecordEntry {
  int32_t index;
  DateValue date;
};
static_assert(sizeof(EmptyRecordEntry) == 8, "empty-record entries are 8 bytes");

// One composite component: four owned objects (the fourth is its reference
// text), a weight and a 32-bit value.
struct SecurityComponent {
  VObject* objects[4] = {nullptr, nullptr, nullptr, nullptr};
  float weight = 0.0f;
  int32_t value = 0;
};

// A column of one field: data and the memory reserved for it. The logical
// length is the security's capacity.
template <class T>
struct SecColumn {
  T* data = nullptr;
  uint32_t reserved = 0;
};

// ---- period conversion (secdb/secconvert.cpp) ----
// The stored records of a security while it holds a converted form: the
// columns themselves (taken over, not copied, but for the dates, which the
// container keeps), their capacity and what describes them. Owned: freed
// with the security.
struct ConversionSnapshot {
  ConversionSnapshot() = default;
  ~ConversionSnapshot() { clear(); }
  ConversionSnapshot(const ConversionSnapshot&) = delete;
  ConversionSnapshot& operator=(const ConversionSnapshot&) = delete;
  // Frees what it holds; nothing is taken afterwards.
  void clear();

  bool taken = false;
  DateValue* dates = nullptr;  // capacity elements (malloc)
  SecColumn<int32_t> volumes;
  SecColumn<float> closes;
  SecColumn<int32_t>* openInterests = nullptr;  // null: none
  // Null: the column was the closes.
  SecColumn<float>* opens = nullptr;
  SecColumn<float>* highs = nullptr;
  SecColumn<float>* lows = nullptr;
  uint32_t capacity = 0;
  Date start{DateValue(0)}, end{DateValue(0)}, fundamentalHistoryDate{DateValue(0)}, fundamentalsDate{DateValue(0)};
  int32_t recordCount = 0;
  int32_t loadedRecordCount = 0;
  std::vector<EmptyRecordEntry> emptyRecords;
  int16_t hasHigh = 0, hasLow = 0, hasOpen = 0, hasClose = 0, hasVolume = 0, hasOpenInterest = 0;
  int32_t flatRecordCount = 0;
  int32_t barLength = 1;
  int16_t rtDataAdded = 0;
  // Where the last built bar began: its first stored record, its index,
  // its date, the count of bars built, and what the counters held before
  // it. A live delivery that lands in or after that bar builds the bars
  // again from there only. tailFirst -1: not known.
  int32_t tailFirst = -1, tailOut = -1, heldCount = -1;
  DateValue tailDate = 0;
  int16_t tailHas[6] = {0, 0, 0, 0, 0, 0};
  int32_t tailFlat = 0;
  size_t tailEmpty = 0;
  // The last bar's sums as built, and the stored record after its last: a
  // delivery appended there goes on from the sums.
  struct Sums {
    int64_t volume = 0;
    int32_t openInterest = MISSING_VALUE;
    float open = 0.0f, close = 0.0f;
    float high = 0.0f, low = 0.0f;
    bool anyHigh = false, anyLow = false;
  };
  Sums tailSums;
  int32_t tailEnd = -1;
};
// ---- end of period conversion ----

// Records given as columns for Security::appendRecords: record j's fields
// at [j] of each column. A null column reads MISSING_VALUE in every record;
// the dates are always given.
struct RecordColumns {
  const DateValue* dates = nullptr;
  const float* opens = nullptr;
  const float* highs = nullptr;
  const float* lows = nullptr;
  const float* closes = nullptr;
  const int32_t* volumes = nullptr;
  const int32_t* openInterests = nullptr;
};

class Security : public VContainer, public RTSessSecurity {
  VCL_CLASS(Security)

 public:
  // ---- construction (secdb/security.cpp) ----
  // Empty, with the defaults: storedPeriod and period 'U', isLoaded 1.
  Security();
  // A daily security known by symbol only, with no file; nothing is read.
  // Null load Dates mean not set.
  Security(const char* symbol, const Date* loadFrom, const Date* loadTo, int16_t placeholders, uint32_t flags);
  // An intraday security known by symbol (see setIntraday).
  Security(const char* symbol, int32_t barLength, uint8_t intradayKind, int16_t placeholders, uint32_t flags);
  // Opens the price file at path (a relative path is taken in the program
  // directory): Date pointers or null for the load range, the placeholder
  // count, whether to leave the data-CD history out, the file's index entry
  // or null, the load flags. Afterwards isLoaded tells whether it holds data.
  Security(const char* path, const Date* loadFrom, const Date* loadTo, int16_t placeholders, int16_t withoutCdHistory,
           SecurityListItem* entry, uint32_t loadFlags);
  // ---- the loader's intraday form (secdb/derived/securityloader.cpp) ----
  // An intraday security over a stored daily security: filePath (a relative
  // path is taken in the program directory) and symbol set, name and daily
  // period from the file's entry in the application's list or else from its
  // header (name empty and 'D' when neither can be read), then setIntraday.
  Security(const char* path, const char* symbol, int32_t barLength, uint8_t intradayKind, int16_t placeholders,
           uint32_t flags);
  // ---- end of the loader's form ----
  Security(const Security&) = delete;
  Security& operator=(const Security&) = delete;
  ~Security() override;

  // ---- VObject / VContainer ----
  // The price file (secdb/secfile.cpp): the current form (or the short form
  // when storeForm is 2) / every version up to the current one. A security
  // held in a converted period writes its stored records.
  void putTo(VArchiver& archive) override;
  void getFrom(VArchiver& archive) override;
  void reset() override;
  // A security is not copied through its container part (the columns would
  // part company): refused.
  bool copyFrom(const VObject* source) override;
  bool isEqual(const VObject* other) const override;  // the record dates
  uint32_t hash() const override;
  bool free() override;
  bool isValid() const override { return isLoaded != 0; }
  // The capacity of every column (0 while the date storage is released).
  uint32_t size() const override { return dateStorage() ? capacity_ : 0; }
  bool atGet(uint32_t i, void* element) const override;
  bool atPut(uint32_t i, const void* element) override;
  // Sets the capacity of every column to n (cut to MAX_RECORDS); new slots
  // read MISSING_VALUE. False when memory runs out (the capacity stays).
  bool expandTo(uint32_t n) override;

  // ---- the operations the security adds ----
  // Offline, no live data, the intraday unit given back, the request closed.
  // The security type is kept.
  virtual void closeRealTime();
  virtual void unusedOperation() {}

  // ---- real-time part ----
  // Takes the session and holiday holders, then the zone and daily period
  // of the session record.
  void setSessHolInfo(CSessionInfo* session, CHolidaysInfo* holidays, uint8_t owner) override;

  // ---- real-time updates (secdb/security_rt.cpp) ----
  // kind: the tick request's kind (0, 1, 2); a and b: the two option words
  // of kind 2; flagsOfFour: the four switches of kind 1 (null: all off);
  // requestFlags: RT_REQUEST_* bits, passed on to the requests.
  // startRealTime opens the requests of a loaded security and, with notify,
  // tells the clients of a daily one that live data started; 0 when not
  // loaded, else 1.
  int16_t startRealTime(uint8_t kind, int16_t a, int16_t b, const int16_t* flagsOfFour, int16_t notify,
                        int32_t requestFlags);
  // The quote request and the history request within the entitlements;
  // requests that are refused or not needed end at once with
  // RequestFinished. 0 when not loaded, else 1.
  int16_t openRealTime(uint8_t kind, int16_t a, int16_t b, const int16_t* flagsOfFour, int16_t notify,
                       int32_t requestFlags);
  // The intraday-history universe and the intraday usage unit (asked once).
  void chargeIntradayEntitlements();
  // Closes the end-of-day and tick requests; a daily security goes offline.
  void closeRealTimeData();
  // The live fundamentals snapshot (zeroed first); date takes field 6 (a
  // Julian day) or the current time; field 0 reads every field.
  void getLiveFundamentals(LiveFundamentals* out, Date* date, int32_t field);
  // The divisor of live volumes (the data-feed setting, below 1 read as 1).
  static int32_t liveVolumeDivisor();

  // Overrides of the real-time part.
  bool ReqEODCallback(uint32_t requestId, int32_t count, int32_t done, RTPRICEREC* records) override;
  bool ReqTickCallback(uint32_t requestId, int32_t count, int32_t done, int32_t live, int32_t kind,
                       void* records) override;
  void OnSecChanged() override;
  void OnSecClosed() override;
  bool IsReadyForRTCallback() override;

  // ---- identity ----
  int32_t securityType() const { return static_cast<int32_t>(m_type); }
  void setSecurityType(int32_t type) { m_type = static_cast<RTSecurityType>(type); }
  int32_t guessType() const;
  // 100 empty, '#' 10, '$' '*' 1, '+' 3, '-' 7, '/' 9, '@' 2; five
  // characters ending "XX" 4, ending 'X' 3; else 0 (case ignored).
  static int32_t securityTypeOfSymbol(const char* symbol);
  // Intraday set-up with a bar length (ticks 1, n ticks, -n minutes) and the
  // tick request kind, from the stored form of a converted security;
  // returns 0.
  int16_t setIntraday(int32_t barLength, uint8_t kind);

  // ---- opening and saving (secdb/secopen.cpp) ----
  // Reads the header of a price file into this security and fills entry
  // from it; 1 when read. allowCd 0 keeps the data CD out of the read,
  // lookOnCd lets a missing data-CD file be read from the CD.
  int16_t readHeader(const char* path, SecurityListItem* entry, int16_t allowCd, int16_t lookOnCd);
  // The data-CD history merged with the local archive (called by getFrom):
  // 1 when the CD was read (the completion flag tells whether the merged
  // read succeeded), 0 when not.
  int16_t readFromDataCd(VArchiver& local, const char* relativeCdPath);
  // 0 saved, 1 nothing written (no path, or a format that cannot be
  // written), 2 the temporary file cannot be created, 3 writing or
  // replacing failed, 4 refused by secStatus bit 2, 5 refused because the
  // list's entry could not hold the file's name (SAVE_NAME_TOO_LONG: nothing
  // written, and the save says so in a message box). With a list, its entry
  // for the file is made or refreshed. A security held in a converted
  // period saves and lists its stored records and keeps the converted form.
  static constexpr int16_t SAVE_NAME_TOO_LONG = 5;
  int16_t save(SecurityList* list);
  // filePath, taken in the program directory when it is relative.
  std::string fullPath() const;
  // The identity of an index entry.
  void setFromListItem(const SecurityListItem& entry);

  // ---- merging, adjustments, references (secdb/secmerge.cpp) ----
  // 0 merged; 1 the other ends at or before this one; 2 the periods differ;
  // 3 the other starts at or before this one, or a prepend would exceed
  // MAX_RECORDS; 4 the record limit was reached; 5 a date was refused.
  int16_t merge(Security& other);
  // Prices before index times b / a of the text "a:b", volumes and open
  // interest divided by it; 0 when nothing is adjusted (no earlier close, a
  // term of zero or below).
  int16_t applySplit(int32_t index, const char* text, int16_t adjustEps);
  // Prices before index less the dividend's share of the close before it;
  // 0 when nothing is adjusted (no earlier close, a dividend not between 0
  // and that close).
  int16_t applyDividend(int32_t index, float dividend, int16_t adjustEps);
  void adjustVolumes(int32_t first, int32_t last, int32_t factor, int16_t divide);
  // The last record with a close (a live daily security's partial record
  // passed over); the outputs stay when there is none.
  void lastValidClose(int32_t& volume, float& close, Date& date) const;
  bool isLiveDaily() const;
  // The reference text of the security (relative to base when below it).
  int16_t writeReference(VString& out, const VPathString* base) const;

  // ---- summaries and derived forms (secdb/derived/summaries.cpp) ----
  // Live: summaries from the real-time part.
  bool isLive() const;
  void computeSummaries();
  // Fills a list entry from the security; 0 for a null entry or a file
  // outside the list's directory or with a name too long for the entry.
  int16_t fillListItem(SecurityList* list, SecurityListItem* item);
  // The name an entry of the list gives the price file (relative to the
  // list's directory, with backslashes; the file name alone without a
  // list), and whether the entry of the security's type can hold it.
  enum : int16_t { LIST_NAME_FITS = 1, LIST_NAME_OUTSIDE = 0, LIST_NAME_TOO_LONG = -1 };
  int16_t listFileName(const SecurityList* list, std::string* relative) const;
  void clearCdLink();
  // Writes the part of a data-CD security that is not on the CD: the
  // stored records after the CD's last date (never more than the security
  // holds), also while a converted form is held.
  void putLocalPartTo(VArchiver& archive);
  // The largest high / smallest low of the records; MISSING_VALUE when none.
  float highestHigh() const;
  float lowestLow() const;
  // Whether the records carry closes only (ticks, or nearly all flat).
  int16_t isCloseOnly() const;
  // The close of record i or of the nearest earlier one that has one (a
  // live security: the real-time previous close, for a daily one the
  // records' while the server does not answer); MISSING_VALUE when none.
  float previousClose(int32_t i);
  // Intraday quotes the data server marks as delayed.
  int16_t isDelayed();
  // Binds r at index 0 (and, for a work record, caches the column
  // addresses); null, with r unbound, when there is no date storage.
  PriceRecordRef* bindRecord(PriceRecordRef* r);
  PriceRecordRef* attachWorkRecord(PriceRecordRef* r);
  // A fresh column of the capacity, every slot MISSING_VALUE.
  void createOpenInterestColumn();
  float* createPriceColumn(PriceField slot);
  // The open, high or low column freed and read from the closes again.
  void freeColumn(PriceField slot);
  // Writes the short form as a new price file in the list's directory: 0
  // written, 1 no file path, 2 not the own format or the file cannot be
  // opened, 3 the write or the move failed, 4 refused by secStatus bit 0x2.
  int16_t saveToListDirectory(SecurityList* list);
  // Recomputes a composite's records from its components; 1 on success
  // (secdb/derived/composite.cpp).
  int16_t buildComposite();

  // ---- period conversion (secdb/secconvert.cpp) ----
  // Holds the records in another period and bar length, built from the
  // stored records, which are kept aside: every later conversion starts
  // again from them and a conversion back to the stored form gives them
  // back exactly (columns, dates, empty-record table). The component table
  // of a composite stays with it. Non-zero when the records are now in the
  // requested form; 0 when refused or failed, with period, barLength and
  // the records as they were. Refused: a period of another rank that an
  // intraday security cannot take, a shorter period than the stored one,
  // bar lengths that do not divide, and any form but the stored one while
  // the loader has handed the security to several holders (useCount > 1).
  int16_t convertPeriod(PeriodCode newPeriod, int32_t newBarLength);
  // The same as of a given moment: minute bars built from ticks are
  // followed by empty bars up to the bar before the one after it.
  int16_t convertPeriodAt(PeriodCode newPeriod, int32_t newBarLength, const Date& now);
  // The present as the live data sees it: the run time's wall clock with
  // the data server's offset, less the quote delay. Conversions build
  // their empty bars up to it, as the run time closes its bars by it.
  Date liveNow() const;
  // 0 intraday, 1 daily (any trading-day mask), 2 'W', 3 'M', 4 'Y', 5 any
  // other code (not convertible).
  static int periodRank(PeriodCode period);
  // Whether the stored records are kept aside (a converted form is held).
  bool holdsConvertedForm() const { return conversionState.taken; }

  // For work on the stored records (saving the local part, storing
  // end-of-day records): converts a security that holds a converted form
  // to its stored form, and back to the form it held when the scope ends,
  // built again from the stored records, its empty records shown or
  // hidden as they were.
  // live: a delivery of live items, which the scope takes into the stored
  // records without copying them, building again only the bars from the
  // last one on when changedFrom names a record inside or after it.
  class StoredFormScope {
   public:
    explicit StoredFormScope(Security& security, bool live = false);
    ~StoredFormScope();
    // The index of the first stored record the work changed or added:
    // those before it are as they were.
    void changedFrom(int32_t index) { firstChange_ = index; }
    StoredFormScope(const StoredFormScope&) = delete;
    StoredFormScope& operator=(const StoredFormScope&) = delete;
    // Whether a converted form was given up for the scope.
    bool converted() const { return converted_; }
    // False when the security could not be brought to its stored form.
    bool ok() const { return ok_; }

   private:
    Security& security_;
    int16_t period_;
    int32_t barLength_;
    int16_t showEmpty_, skipEmpty_;
    bool converted_ = false;
    bool ok_ = true;
    bool exchanged_ = false;
    int32_t firstChange_ = -1;
    ConversionSnapshot held_;  // the converted form while exchanged
  };
  // Off: every live delivery builds all converted bars again (the twin of
  // the comparison tests).
  bool incrementalBars = true;

  // ---- composite components (secdb/derived/composite.cpp) ----
  // Appends item index of the list: its file, symbol and name, its
  // reference relative to directory (null: the full path), the weight, now
  // as its last use. The item's period becomes the composite's; 0 and
  // nothing added when the table has entries of another period, or for an
  // index outside the list.
  int16_t addComponent(SecurityList* list, int32_t index, float weight, const VPathString* directory);
  // Frees entry i; 0 for an index outside the table.
  int16_t removeComponent(int32_t i);
  int32_t componentCount() const { return int32_t(components.size()); }
  // The entry's texts (null outside the table).
  const char* componentSymbol(int32_t i) const;
  const char* componentName(int32_t i) const;
  const char* componentReference(int32_t i) const;
  // 0.0 outside the table / nothing outside the table.
  float componentWeight(int32_t i) const;
  void setComponentWeight(int32_t i, float weight);
  // The method is read from the field compositeMethod.
  void setCompositeMethod(int16_t method) { compositeMethod = method; }
  // ---- end of composite components ----

  // ---- clients ----
  // Nothing when the pair is present; else the first free entry or a new one.
  void addClient(VObject* object, VMethod method);
  // Clears every entry of the pair; entries are never removed.
  void removeClient(VObject* object, VMethod method);
  // Calls every set entry in table order with (event, record of four words).
  void notifyClients(int32_t event, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);
  const std::vector<SecurityClient>& clientTable() const { return clients_; }
  // The notification hold of a chart that draws on a device or prints:
  // holds nest; while one is set, events are kept, and they reach the
  // clients in their order when the last hold is released.
  void holdNotifications() { ++notifyHold_; }
  void releaseNotifications();
  int16_t notificationsHeld() const { return notifyHold_ > 0 ? 1 : 0; }
  size_t heldEventCount() const { return heldEvents_.size(); }

  // ---- columns (secdb/seccolumns.cpp) ----
  uint32_t capacity() const { return capacity_; }
  int32_t maxRecords() const { return MAX_RECORDS; }
  // MISSING_VALUE unless 0 <= i < the column's capacity (and it exists).
  int32_t volumeAt(int32_t i) const { return inColumn(i) ? volumes_.data[i] : MISSING_VALUE; }
  float closeAt(int32_t i) const { return inColumn(i) ? closes_.data[i] : MISSING_VALUE_FLOAT; }
  float openAt(int32_t i) const { return inColumn(i) ? opens_->data[i] : MISSING_VALUE_FLOAT; }
  float highAt(int32_t i) const { return inColumn(i) ? highs_->data[i] : MISSING_VALUE_FLOAT; }
  float lowAt(int32_t i) const { return inColumn(i) ? lows_->data[i] : MISSING_VALUE_FLOAT; }
  int32_t openIntAt(int32_t i) const {
    return openInterests_ && inColumn(i) ? openInterests_->data[i] : MISSING_VALUE;
  }
  // The record date; MISSING_VALUE unless 0 <= i < recordCount.
  DateValue dateAt(int32_t i) const {
    return i >= 0 && i < recordCount && inColumn(i) && dateStorage() ? dateStorage()[i] : MISSING_DATE_VALUE;
  }
  // The setters grow the capacity to i + 31 when it is below i + 1; the
  // record count does not change. False for an index outside the records'
  // range or when memory runs out.
  bool setDateAt(int32_t i, DateValue v);
  bool setVolumeAt(int32_t i, int32_t v);
  bool setCloseAt(int32_t i, float v);
  bool setOpenAt(int32_t i, float v);
  bool setHighAt(int32_t i, float v);
  bool setLowAt(int32_t i, float v);
  // MISSING_VALUE into an absent column does nothing; another value creates it.
  bool setOpenIntAt(int32_t i, int32_t v);

  // The shared bound record at (this, i), growing to i + 31 when needed; for
  // an index outside 0 .. MAX_RECORDS - 1 the no-data record (all fields
  // MISSING_VALUE). The shared record is rebound by the next call on any
  // security: copy it before that.
  PriceRecordRef& recordAt(int32_t i);
  // Stores a record at i and returns the index at which it was stored
  // (after the gap of an append was filled), -1 at or beyond MAX_RECORDS or
  // when the record limit was reached while filling, -2 for a refused date.
  // A missing low or high of a record with a close becomes the close, also
  // in the caller's record.
  int32_t putRec(int32_t i, PriceRecordRef& record);
  int32_t putRec(int32_t i, PriceRecord& record);

  int16_t showEmptyRecs(int16_t on);
  int16_t setEmptyRecsSuppressed(int16_t on);
  int16_t rebuildEmptyRecordTable();
  int32_t emptyRecordCount() const { return static_cast<int32_t>(emptyRecords_.size()); }
  const EmptyRecordEntry* emptyRecordEntries() const { return emptyRecords_.data(); }
  // Replaces the table (the price file reader); entries that are not
  // ascending, or negative, are dropped.
  void setEmptyRecordTable(const EmptyRecordEntry* entries, int32_t n);

  // Empties the records but keeps identity, period, load flags, the
  // fundamentals and skipEmpty.
  void clearData();
  Date& startDate() { return startDate_; }
  const Date& startDate() const { return startDate_; }
  Date& endDate() { return endDate_; }
  const Date& endDate() const { return endDate_; }

  // Frees the date storage and takes the given block (capacity() dates,
  // allocated with malloc; ownership passes) or none in its place.
  void replaceDateStorage(DateValue* block);
  // Caches each column's data address in the record's proxies (none when
  // unbound, none for an absent open-interest column).
  void refreshColumnPointers(PriceRecordRef& record);

  // The column layout: whether open interest exists and whether opens,
  // highs and lows are columns of their own (else they are the closes).
  bool hasOpenInterestColumn() const { return openInterests_ != nullptr; }
  bool opensAreCloses() const { return opens_ == &closes_; }
  bool highsAreCloses() const { return highs_ == &closes_; }
  bool lowsAreCloses() const { return lows_ == &closes_; }
  // Sets the layout; new and kept columns keep the capacity and their
  // values, a dropped column is freed. False when memory runs out.
  bool setColumnLayout(bool openInterest, bool ownOpens, bool ownHighs, bool ownLows);
  // Raw column data, capacity() elements each (null when absent or empty).
  DateValue* dateData() { return dateStorage(); }
  const DateValue* dateData() const { return dateStorage(); }
  int32_t* volumeData() { return volumes_.data; }
  float* closeData() { return closes_.data; }
  float* openData() { return opens_->data; }
  float* highData() { return highs_->data; }
  float* lowData() { return lows_->data; }
  int32_t* openInterestData() { return openInterests_ ? openInterests_->data : nullptr; }
  const int32_t* volumeData() const { return volumes_.data; }
  const float* closeData() const { return closes_.data; }
  const float* openData() const { return opens_->data; }
  const float* highData() const { return highs_->data; }
  const float* lowData() const { return lows_->data; }
  const int32_t* openInterestData() const { return openInterests_ ? openInterests_->data : nullptr; }

  // ---- positions and periods (secdb/secpositions.cpp) ----
  // The record at the date, or -1 (before the first or after the last).
  int32_t indexOfDate(Date d) const;
  // A Date of record i: its value, zone barZone and, for tick bars, its
  // ordinal in its second.
  Date recordDate(int32_t i) const;
  void tieOrdinal(Date& d, int32_t i) const;
  // Period 0 means `period`; zone 255 means barZone for 'I', else 23.
  int32_t periodsBetween(const Date& a, const Date& b, PeriodCode period = 0, TimeZoneCode zone = ZONE_OWN) const;
  void addPeriods(Date& d, int32_t n, PeriodCode period = 0, TimeZoneCode zone = ZONE_OWN) const;
  void subPeriods(Date& d, int32_t n, PeriodCode period = 0, TimeZoneCode zone = ZONE_OWN) const;
  int32_t virtualIndex(const Date& d, PeriodCode period = 0, TimeZoneCode zone = ZONE_OWN) const;
  Date dateForIndex(int32_t j, PeriodCode period = 0, TimeZoneCode zone = ZONE_OWN) const;
  // Nearest-date comparison of a key with record i for the binary search:
  // -1 the key belongs before, 1 after, 0 record i is the nearest.
  int compareNearestDate(DateValue key, int32_t i) const;

  // ---- block insertion (secdb/secinsert.cpp) ----
  // Merges n records given as strided columns (stride in bytes, negative
  // to walk a newest-first array from its oldest element); the open, high,
  // low and open-interest columns may be null. Returns n.
  int32_t insertRecords(int32_t n, int32_t stride, const DateValue* dates, const int32_t* volumes,
                        const float* closes, const float* opens, const float* highs, const float* lows,
                        const int32_t* openInterests);
  // Opens count slots at index (dated from first in period mode); count, or
  // 0 when the columns cannot grow.
  int32_t openSlots(int32_t index, int32_t count, DateValue first);
  // The first element of the ascending array [first, last) not below the
  // key, compared as unsigned values; last when none.
  static const DateValue* lowerBoundDate(const DateValue* first, const DateValue* last, const DateValue* key);

  // ---- appending whole columns (secdb/secappend.cpp) ----
  // Appends n records after the last, as n calls of putRec(recordCount, r)
  // would with the empty records shown (hidden ones are put back first):
  // the same gaps filled with empty records, the same refusals, the same
  // empty-record table, flags and dates. The columns grow once for the
  // whole run; a record that needs its gap filled goes through putRec.
  // Returns how many of the given records were stored: n, or the index of
  // the refused one, with putRec's result for it (-1 or -2) in *failure
  // (0 when all were stored) and the records before it kept.
  int32_t appendRecords(const RecordColumns& columns, int32_t n, int32_t* failure = nullptr);
  // Memory for n records in every column, the records and the capacity
  // unchanged: for a caller that appends in several runs. False when memory
  // runs out.
  bool reserveRecords(uint32_t n);
  // Exchanges the records with other's: the columns, the empty-record
  // table, the first and last dates, the counts and flags of the records,
  // the period they were stored in, and the fundamental history. Identity,
  // load range, clients, live state and the current fundamentals stay
  // where they are. For building a security's records aside and taking
  // them in one step once the whole build has worked.
  void exchangeRecords(Security& other);

  // ---- fundamentals (secdb/fundamentals.cpp) ----
  int16_t getFundamentalAt(int32_t i, const char* name, float* value, DateValue* date);
  int16_t putFundamentalAt(const Date* date, const char* name, float value, const char* description);
  // The history field of a name, made without values when it is missing,
  // as putFundamentalAt makes it; null for the date field's name.
  FundamentalContainer* fundamentalHistoryField(const char* name);
  // putFundamentalAt into a field of this security's history looked up
  // once (fundamentalHistoryField), for filing many values.
  int16_t putFundamentalAt(FundamentalContainer* field, const Date* date, float value);
  // putFundamentalAt(field, &date, value) for every entry in order, with
  // the same history as the result: values whose dates come in order after
  // the history's last are filed in one pass, others one at a time. 0 when
  // one could not be filed.
  struct FundamentalEntry {
    FundamentalContainer* field;
    Date date;
    float value;
  };
  int16_t putFundamentalsAt(const std::vector<FundamentalEntry>& entries);
  void defineFundamentalField(const char* name, const char* description);
  int16_t hasFundamentalHistory(const char* name) const;
  int32_t fundamentalHistoryFieldCount() const;
  int16_t fundamentalHistoryFieldName(int32_t k, VString& out) const;
  int16_t fundamentalHistoryFieldDescription(int32_t k, VString& out) const;
  int32_t fundamentalHistoryDateCount() const;
  DateValue fundamentalDateAt(int32_t i) const;
  DateValue lastFundamentalDate(const char* name) const;
  int16_t copyFundamentalHistory(Security* other);
  void freeFundamentalHistory();
  FundamentalContainer* fundamentalDateField();
  float lastEps(DateValue* date = nullptr) const;
  float lastDividend(DateValue* date = nullptr) const;

  int16_t getFundamental(const char* name, float* value, DateValue* date);
  int16_t putFundamental(const char* name, float value, const char* description);
  int16_t hasFundamental(const char* name) const;
  int32_t fundamentalFieldCount() const;
  int16_t fundamentalFieldName(int32_t k, VString& out) const;
  int16_t fundamentalFieldDescription(int32_t k, VString& out) const;
  void setFundamentalsDate(DateValue value);
  DateValue fundamentalsDate() const;
  Date& fundamentalsDateObject() { return fundamentalsDate_; }
  const Date& fundamentalsDateObject() const { return fundamentalsDate_; }
  int16_t copyFundamentals(Security* other);
  void clearFundamentals();

  // ---- fields ----
  VString rootSymbol;
  float strikePrice = 0.0f;
  DateValue expirationDate = 0;
  int32_t optionKind = 0;
  int16_t rtDisabled = 0;
  int16_t rtUpdatePending = 0;
  VPathString filePath;
  VString name;
  VString symbol;
  Date fundamentalHistoryDate;
  int32_t recordCount = 0;
  int16_t storedPeriod = PERIOD_UNKNOWN;
  int16_t period = PERIOD_UNKNOWN;
  int16_t isComposite = 0;
  int16_t openInterestFlag = 0;
  int16_t showEmpty = 1;
  int16_t skipEmpty = 0;
  int16_t useCount = 1;
  int16_t rtDataAdded = 0;
  int16_t offline = 0;
  int16_t compositeMethod = 0;
  std::vector<SecurityComponent> components;
  int16_t isLoaded = 1;
  int16_t formatKind = 1;
  Date loadFrom{DateValue(0)};
  Date loadTo{DateValue(0)};
  int16_t placeholderCount = 0;
  int16_t hasHigh = 0, hasLow = 0, hasOpen = 0, hasClose = 0, hasVolume = 0, hasOpenInterest = 0;
  int32_t flatRecordCount = 0;
  int32_t storedBarLength = 1;
  int32_t barLength = 1;
  TimeZoneCode barZone = 0;
  int16_t dailyPeriod = MASK_WEEKDAYS;
  uint8_t intradayKind = 0;
  int16_t historyLimitReached = 0, intradayLimitReached = 0, universeCharged = 0, intradayUsageAsked = 0,
          holdsIntradayUsage = 0;
  VPathString cdPath;
  Date loadedEndDate{DateValue(0)};
  Date loadedFundamentalHistoryDate{DateValue(0)};
  Date loadedFundamentalsDate{DateValue(0)};
  int16_t ignoreCd = 0;
  int32_t loadedRecordCount = 0;
  int16_t withoutCdHistory = 0;
  uint32_t loadFlags = LOAD_DEFAULT;
  int16_t fieldsModified = 0;
  float lastClose = MISSING_VALUE_FLOAT;
  float netChange = MISSING_VALUE_FLOAT;
  float lastEpsValue = NO_FUNDAMENTAL_VALUE;
  DateValue lastEpsDate = 0;
  float lastDividendValue = NO_FUNDAMENTAL_VALUE;
  DateValue lastDividendDate = 0;
  int16_t storeForm = 4;
  int16_t hasFundamentalHistoryFlag = 0, hasFundamentalsFlag = 0;
  int16_t secStatus = 0;
  VDictionary* fundamentalHistory = nullptr;  // owned
  VDictionary* fundamentals = nullptr;        // owned
  uint32_t lastChangeTime = 0;

  // The session record and the holiday list for the date operations (the
  // holidays only when the list has entries).
  const SESSION_INFO* sessionRecord() const;
  const HOLIDAYS_INFO* holidayList() const;
  // Tick data: intraday with bar length 1 (opens, highs, lows are closes).
  bool isTickByTick() const { return storedPeriod == PERIOD_INTRADAY && barLength == 1; }
  // Ticks or tick bars: no gaps, records ordered by time stamp and ordinal.
  bool isTickMode() const { return period == PERIOD_INTRADAY && barLength >= 0; }

 private:
  friend class PriceRecordRef;

  void setCommonDefaults();
  void freeComponents();
  void freeOwnPriceColumns();
  // Opens, highs and lows their own empty columns (aliases replaced).
  void makeOwnPriceColumns();
  void aliasPriceColumnsToCloses();

  bool inColumn(int32_t i) const { return i >= 0 && static_cast<uint32_t>(i) < capacity_; }
  DateValue* dateStorage() { return static_cast<DateValue*>(VContainer::data()); }
  const DateValue* dateStorage() const { return static_cast<const DateValue*>(VContainer::data()); }
  // Grows to i + 31 when the capacity is below i + 1.
  bool ensureIndex(int32_t i);
  // For a run of appends that writes every slot it reaches (the gap
  // filler): room for slot i, the capacity growing by half of itself, at
  // least to i + 31, without filling the new slots. *unfilled becomes the
  // first slot the run made so (when it was above); the run gives the slots
  // from there that it did not write to fillMissing before it ends.
  bool ensureIndexForRun(int32_t i, uint32_t* unfilled);
  // The missing values into the slots [from, capacity) of every column.
  void fillMissing(uint32_t from);
  // Reserves memory for n slots in every column without changing the
  // capacity. With datesWritten the caller writes the first n dates before
  // anything reads them, so only the room past them is cleared.
  bool reserveAll(uint32_t n, bool datesWritten = false);
  // The close column and each of opens, highs, lows that is a column of
  // its own (an alias is never touched twice).
  template <class F>
  void forEachPriceColumn(F f) {
    f(closes_);
    if (opens_ != &closes_) f(*opens_);
    if (highs_ != &closes_) f(*highs_);
    if (lows_ != &closes_) f(*lows_);
  }
  // Keeps recordCount within 0 .. capacity.
  void clampCount();

  // Takes count records out at index, moving the rest down.
  int32_t closeSlots(int32_t index, int32_t count);
  int32_t fillGap(int32_t i, DateValue target);
  // Records k .. k + len - 1 of the columns into slots i0 .. (room made, no
  // gaps between them): appendRecords for ticks.
  void storeRun(int32_t i0, const RecordColumns& columns, int32_t k, int32_t len);
  // The record's fields into slot i (room made by the caller); inline, as
  // appending a run stores a million of them.
  void storeValues(int32_t i, const PriceRecord& r) {
    dateStorage()[i] = r.date;
    volumes_.data[i] = r.volume;
    closes_.data[i] = r.close;
    if (openInterests_)
      openInterests_->data[i] = r.openInterest;
    else if (r.openInterest != MISSING_VALUE)
      setOpenIntAt(i, r.openInterest);
    // A column that is the close column is never written twice (tick data).
    if (opens_ != &closes_) opens_->data[i] = r.open;
    if (lows_ != &closes_) lows_->data[i] = r.low;
    if (highs_ != &closes_) highs_->data[i] = r.high;
  }
  void removeEmptyEntry(int32_t i);
  void removeEmptyRecords();
  void insertEmptyRecords();
  void updateEndDate(int32_t i);
  void updateStartDate();
  int32_t ordinalOf(int32_t i) const;
  int32_t positionOf(const Date& d, PeriodCode period, TimeZoneCode zone) const;
  void resolveDefaults(PeriodCode& period, TimeZoneCode& zone) const;

  // The price file.
  void putComponents(VArchiver& a);
  void putShortForm(VArchiver& a);
  bool readEmptyTable(VArchiver& a);
  bool readComponents(VArchiver& a);
  void unpackOldRecords(const uint8_t* p, int32_t n, int32_t size);
  bool readOldBlock(VArchiver& a, int32_t size, int32_t skipBefore, int32_t n, int32_t skipAfter);
  bool readBlocks(VArchiver& a, int32_t total, int32_t skipBefore, int32_t n, int32_t skipAfter);
  bool possibleRecordBlock(VArchiver& a, int32_t effectiveVersion, int32_t total, int32_t elementSize);
  bool skipRecordBlocks(VArchiver& a, int32_t effectiveVersion, int32_t total, int32_t elementSize, bool hasOi,
                        bool ownOpens, bool ownHighs, bool ownLows);
  void appendPlaceholders();
  bool readFundamentalParts(VArchiver& a, int32_t effectiveVersion, bool oldDates);
  // Opening and saving.
  void takeEmptyLocalPart(const SecurityListItem& entry);
  bool openAndRead(const std::string& openPath, bool cdFile);
  bool takeIdentityFromAppList();
  bool refreshComposite();
  void saveRebuiltComposite();
  void applySecurityChanges();
  void addToList(SecurityList& list, const std::string& path);
  // Adjustments.
  int32_t lastCloseBefore(int32_t index) const;
  void adjustEpsHistory(int32_t m, float ratio, bool dividend);

  FundamentalContainer* historyField(const char* key) const;
  FundamentalContainer* currentField(const char* key) const;

  uint32_t capacity_ = 0;
  SecColumn<int32_t> volumes_;
  SecColumn<float> closes_;
  SecColumn<int32_t>* openInterests_ = nullptr;
  SecColumn<float>* opens_ = nullptr;
  SecColumn<float>* highs_ = nullptr;
  SecColumn<float>* lows_ = nullptr;
  std::vector<SecurityClient> clients_;
  struct HeldEvent {
    int32_t event;
    intptr_t a, b, c;
  };
  int32_t notifyHold_ = 0;
  std::vector<HeldEvent> heldEvents_;
  std::vector<EmptyRecordEntry> emptyRecords_;
  Date startDate_;
  Date endDate_;
  Date fundamentalsDate_;

  // ---- period conversion (secdb/secconvert.cpp) ----
  ConversionSnapshot conversionState;
  // checkShared: refuse forms other than the stored one while shared.
  int16_t convertTo(PeriodCode newPeriod, int32_t newBarLength, const Date& now, bool checkShared);
  void takeConversionSnapshot();
  void restoreConversionSnapshot();
  // Frees the columns of a converted form (the security holds no records).
  void dropHeldColumns();
  int16_t aggregateRecords(PeriodCode newPeriod, const DateValue* dates, const int32_t* volumes,
                           const int32_t* openInterests, const float* closes, const float* opens, const float* highs,
                           const float* lows, int32_t count, int32_t newBarLength, const Date& now,
                           int32_t from = 0, int32_t out = 0, bool resume = false);
  // Exchanges the held columns and what describes them with other's.
  void exchangeForm(ConversionSnapshot& other);
  // Whether a live delivery can work on the stored records in place.
  bool canExchangeForLive() const;
  // The bars from the last one on built again from the stored records,
  // when the stored records changed from firstChange on lie in or after it.
  bool rebuildConvertedTail(int32_t firstChange);
  // ---- end of period conversion ----
};

namespace secdb {
// What the real-time updates ask of the main frame: its delayed-quotes
// notice on the status bar, shown when a delayed security changes. The shell
// installs it once the main window exists and removes it at shut-down; the
// default shows nothing.
using DelayedQuotesNoticeHook = void (*)();
// Installs a hook (null: none) and returns the one it replaces.
DelayedQuotesNoticeHook setDelayedQuotesNoticeHook(DelayedQuotesNoticeHook hook);
// Shows the notice through the installed hook (nothing without one).
void showDelayedQuotesNotice();

using ScopedDelayedQuotesNoticeHook = platform::ScopedHook<&setDelayedQuotesNoticeHook, DelayedQuotesNoticeHook>;
}  // namespace secdb

// The process-wide work security of the data-CD merge and the local-part
// write; those operations must not run nested.
Security& scratchSecurity();

// The reference of a security known by symbol: its entry's file in list
// (null: the application's list), relative to base (null: the list's
// directory), or "~ " and the symbol when the list has no such entry.
int16_t writeSymbolReference(VString& out, const char* symbol, SecurityList* list, const VPathString* base);
