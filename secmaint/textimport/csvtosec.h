#pragma once
// CsvToSecFilter: price records and dated fundamentals between securities
// and delimited text, and the tagged fundamentals files of the download.
//
// Reading. A text is cut into tokens (platform/vcl/vtokens.h); its column
// layout comes from a header line (named columns in quotes, or the letters
// D O H L C V I quoted as one word or standing alone) or from the first data
// line whose token kinds match one of ten predefined layouts (at most 51
// lines are looked at). The record loop (recordloop.cpp) then builds one
// record per line. importFile appends them to one security; importCsv reads
// a text whose lines name their security in a list (by position or by
// symbol) and stores each security's records into the list's security when
// the text moves on (storing.cpp: merged, saved at once, clients told). A
// tagged file (tagged.cpp) holds a snapshot of current fundamentals by key
// and a history part read as a delimited fundamentals text.
//
// Numbers carry no sign (a minus sign is a separator, except before a
// fundamental value); a number that does not fit in 32 bits, or a real that
// does not fit in a float, is a format error of its line. Words begin with a
// letter or '_' and go on with letters, digits, '_' and '.'. In a price text
// whose layout came from its data lines, an unquoted word is a format error
// and quoted text is passed over; after a header, words and quotes are no
// tokens, so the header line reads as an empty line.
//
// Results. The import entry points answer 1 when the text was read to its
// end (single bad records reported and dropped) and 0 when it has no layout,
// when it stopped, or when a security could not be saved: then `aborted`
// stays set, so that a caller tells a failed save from a text without a
// layout. Each entry point clears `aborted` when it starts.
//
// Messages go to the caller's sink with a kind (1 the text's format, 4 the
// outcome for one security); without a sink to the Event Status Monitor
// with a time stamp, and the messages that end a one-security import go to
// `errorText`. The texts are string ids of the language module, with the
// program's own copies in secmaint/textimport.zrc.
//
// Writing: one line per record, the date as YYMMDD (YYYYMMDD outside 1910 to
// 2009), prices with eight decimals, missing values as 0, CR LF. The form
// cannot carry negative prices, a price of exactly 0 (it reads back as no
// value) or times of day.
//
// Each object has its own header layout table, so a scheduled download that
// starts while an interactive import lets the message loop run cannot change
// that import's layout. Everything runs on the user-interface thread; the
// loop lets waiting messages run between tokens (at most every 10 ms on the
// message loop's clock, which it reads every 64 tokens) and tests the Cancel
// flag at every token.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"
#include "shell/checked_format.h"

class Security;
class SecurityList;
class VStream;
class VTagStream;
class VTokens;
class VOrdCollect;

VCL_SLOT(CsvToSecFilter);

// The caller's message function: the text and its kind (1 format, 4 the
// outcome for one security); the answer is not read.
using ImportMessageSink = int16_t (*)(const char* text, int16_t kind);

namespace textimport {

// What a column holds.
enum FieldCode : int16_t {
  FieldEnd = 0,
  FieldDate = 1,
  FieldOpen = 2,
  FieldHigh = 3,
  FieldLow = 4,
  FieldClose = 5,
  FieldVolume = 6,
  FieldOpenInterest = 7,
  FieldPosition = 8,
  FieldMonth = 9,
  FieldDay = 10,
  FieldYear = 11,
  FieldFundValue = 12,
  FieldFundName = 13,
  FieldFundDate = 14,
  FieldSymbol = 15,
};

// One column: its field and the token kind it takes. A layout is at most
// ten columns ended by {FieldEnd, line end}.
struct Column {
  int16_t field;
  int16_t kind;
};
constexpr int kMaxColumns = 10;
constexpr int kPredefinedLayouts = 10;

// Predefined layout n (1 to 10), null outside.
const Column* predefinedLayout(int n);
// The number of a predefined layout, 0 for a header's.
int layoutNumber(const Column* layout);

// A date number of six or eight digits at noon (0 for other lengths).
DateValue dateOfNumberText(const char* text, size_t length);

}  // namespace textimport

class CsvToSecFilter : public VObject {
  VCL_CLASS(CsvToSecFilter)

 public:
  CsvToSecFilter();
  explicit CsvToSecFilter(const char* fileName);
  ~CsvToSecFilter() override;
  CsvToSecFilter(const CsvToSecFilter&) = delete;
  CsvToSecFilter& operator=(const CsvToSecFilter&) = delete;
  bool free() override;

  // ---- entry points ----
  // Reads fileName into the securities of list (null: 0, nothing read).
  // Volume scale code 2, 3, 4 divide volumes by 10, 100, 1000.
  int16_t importCsv(SecurityList* list, ImportMessageSink sink, int32_t volumeScale, int16_t fundamentals);
  // Appends the records of fileName to security (not saved).
  int16_t importFile(Security* security, int16_t fundamentals);
  // A tagged fundamentals file into the securities of list: 0 when it is no
  // tagged file (or nothing could be saved), 1 after a snapshot, else the
  // history part's result.
  int16_t importTaggedRecords(SecurityList* list, ImportMessageSink sink);
  // The records of security as text into out; always 0.
  int16_t writeSecurity(Security* security, VStream* out);
  // The same appended to out, whose room a caller may keep for the next.
  int16_t writeSecurity(Security* security, std::string* out);

  // ---- the parts ----
  // The whole import of an open stream (read from its current position).
  int16_t importStream(Security* security, VStream* source);
  // The same as a fundamentals text under an "Importing..." status window
  // when no Cancel flag is set.
  int16_t importStreamWithStatus(Security* security, VStream* source);
  // The layout of the text at startPosition, null when none (message 1104
  // to the sink).
  const textimport::Column* detectLayout(VTagStream& stream);
  // The trading days of the first dates of the text; 'U' when unknown.
  PeriodCode detectTradingDays(VTagStream& stream, const textimport::Column* layout);
  int16_t readRecords(Security* security, VTagStream& stream, const textimport::Column* layout);
  // Storing one security's collected records or fundamentals into the list.
  // Virtual: a caller that only parses (the benchmark's baseline) stores
  // nothing.
  virtual int16_t storeSecurity(Security* scratch, int32_t position, const textimport::Column* layout,
                                int16_t hadError);
  int16_t storeFundamentals(Security* scratch, int32_t position);
  // Tagged files.
  int32_t readTaggedField(VStream& stream, std::string& text);
  int16_t readTaggedHeader(VStream& stream, std::vector<std::string>& keys);
  int16_t importTaggedStream(Security* scratch, VStream& stream);

  // ---- fields ----
  VString fileName;
  SecurityList* destList = nullptr;
  ImportMessageSink messageSink = nullptr;
  VString errorText;
  int32_t updatedCount = 0;
  int32_t historyCount = 0;
  int32_t currentCount = 0;
  int32_t volumeDivisor = 1;
  int16_t aborted = 0;
  int16_t fundamentalsMode = 0;
  int16_t* cancelFlag = nullptr;
  int64_t startPosition = 0;
  uint8_t historySection = 0;

 protected:
  // The merge of a store (a seam for tests of the record limit).
  virtual int16_t mergeInto(Security& stored, Security& scratch);

 private:
  // A message with a kind: to the sink, else to the Event Status Monitor.
  void report(uint32_t id, int16_t kind, std::initializer_list<app::fmt::Arg> args);
  // The text of a message.
  static std::string messageText(uint32_t id, std::initializer_list<app::fmt::Arg> args);
  // Lets waiting messages run, at most every 10 ms. Reading the clock costs
  // more than a token: it is read every 64 calls.
  void maybeYield() {
    if (yielded_ && (++yieldCalls_ & 63) != 0) return;
    yieldNow();
  }
  void yieldNow();
  // The failed-save path shared by both stores.
  void saveFailed();
  // Empties the scratch security after a store or a discard.
  void emptyScratch(Security* scratch) const;
  // Looks a symbol up in destList (the last item, case ignored); -2 when
  // absent or there is no list.
  int32_t positionOfSymbol(const std::string& symbol, bool last) const;
  // Whether the letter token just read stands alone (no letter touches it).
  bool standsAlone(VTagStream& stream);

  // This object's header layout.
  textimport::Column header_[textimport::kMaxColumns + 1] = {};
  bool layoutFromHeader_ = false;
  uint64_t lastYieldMs_ = 0;
  bool yielded_ = false;
  uint32_t yieldCalls_ = 0;
};
