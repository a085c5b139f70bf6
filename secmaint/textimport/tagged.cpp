// Tagged fundamentals files: a snapshot part of current values by key, one
// record per security, and a history part read as a delimited text.
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/vcl/vfile.h"
#include "secdb/security.h"
#include "secmaint/textimport/csvtosec.h"
#include "secmaint/textimport/textimport_texts.h"
#include "shell/status_monitors.h"
#include "shell/windows/progress.h"

using namespace textimport;

namespace {

// A field is handed back as soon as it holds this many characters, counted before the blanks
// around it are trimmed.
constexpr size_t kFieldLimit = 49;

bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A date field YYYYMMDD read as month-day-year; 0 when it is none.
DateValue taggedDate(const std::string& field) {
  // Only the first eight characters count: 20240315 becomes the text 03-15-2024, and Date decides
  // whether such a day exists.
  if (field.size() < 8) return 0;
  const std::string text = field.substr(4, 2) + "-" + field.substr(6, 2) + "-" + field.substr(0, 4);
  Date d(DateValue(0));
  if (!d.setFromText(text.c_str()) || !d.valid) return 0;
  return d.value;
}

// A number field; false when it is none or means "no value".
bool taggedValue(const std::string& field, float& out) {
  if (field.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  // The whole field must be a number: "12.5x" stops strtod at the x and is refused, and out keeps
  // its old value.
  if (end == field.c_str() || *end != 0) return false;
  const float f = float(v);
  // The test runs on the narrowed value because -99.9 read as a double does not equal -99.9f,
  // while the float made from it does.
  if (f == NO_FUNDAMENTAL_VALUE || f == -100000.0f || f == -100000000.0f || f == -99.9f) return false;
  out = f;
  return true;
}

}  // namespace

// Sets the members that the later steps read (target list, sink, abort and history flags), then
// runs the file through importTaggedStream with one scratch security that is reused for each
// record. A null list or a file that does not open gives 0.
int16_t CsvToSecFilter::importTaggedRecords(SecurityList* list, ImportMessageSink sink) {
  fundamentalsMode = 1;
  if (!list) return 0;
  destList = list;
  messageSink = sink;
  aborted = 0;
  historySection = 0;
  Security scratch;
  VFile file(fileName.gets());
  file.open(VFile::ReadOnly);
  const int16_t result = file.isOpen() ? importTaggedStream(&scratch, file) : 0;
  file.close();
  return result;
}

// Returns -1 at the end of the stream, 0 for an empty field, else the length of the trimmed text.
// A line end comes back as a field of its own, the text "\n": the line "A", tab, "B" yields "A",
// "B", "\n" in three calls.
int32_t CsvToSecFilter::readTaggedField(VStream& stream, std::string& text) {
  text.clear();
  bool any = false;
  for (;;) {
    const int c = stream.getch();
    if (c < 0) break;
    // Tells an empty field closed by a tab (0) from a stream with nothing left (-1).
    any = true;
    if (c == '\t') break;
    if (c == '\r') continue;
    if (c == '\n') {
      // The line end also closes the field before it. It is put back so that this call returns the
      // text and the next one reports the line end.
      if (!text.empty()) {
        stream.ungetch();
        break;
      }
      text.assign(1, '\n');
      return 1;
    }
    text.push_back(char(c));
    if (text.size() == kFieldLimit) break;
  }
  if (!any) return -1;
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) {
    text.clear();
  } else {
    text = text.substr(a, text.find_last_not_of(' ') - a + 1);
  }
  return int32_t(text.size());
}

// Leaves the stream at the first record and the column names in keys, or, for a history file, just
// after the tag line with historySection set. Any other tag, or a snapshot without column names,
// gives 0.
int16_t CsvToSecFilter::readTaggedHeader(VStream& stream, std::vector<std::string>& keys) {
  std::string field;
  if (readTaggedField(stream, field) < 0) return 0;
  // A byte-order mark before the tag changes nothing.
  if (field.compare(0, 3, "\xEF\xBB\xBF") == 0) field.erase(0, 3);
  auto dropLine = [&] {
    while (readTaggedField(stream, field) >= 0 && field != "\n") {
    }
  };
  if (same(field, "_SNAPSHOT_")) {
    dropLine();
    for (;;) {
      if (readTaggedField(stream, field) <= 0 || field == "\n") break;
      keys.push_back(field);
    }
    return keys.empty() ? 0 : 1;
  }
  if (same(field, "_HISTORY_")) {
    dropLine();
    historySection = 1;
    return 1;
  }
  return 0;
}

// The column names drive the loop: the field in column n is handled by the name keys[n]. Values
// gather in scratch until endRecord stores or reports the record, and a history part that follows
// is read from the same stream afterwards.
int16_t CsvToSecFilter::importTaggedStream(Security* scratch, VStream& stream) {
  std::vector<std::string> keys;
  if (!readTaggedHeader(stream, keys)) return 0;
  if (historySection) return importStreamWithStatus(scratch, &stream);

  int16_t ownFlag = 0;
  RankSystemsStatus* status = nullptr;
  // Without a caller's flag, the member points at a local variable for the length of this call,
  // and only then is a status window shown.
  const bool ownsFlag = cancelFlag == nullptr;
  if (ownsFlag) {
    cancelFlag = &ownFlag;
    status = new RankSystemsStatus(nullptr, "Importing...", &ownFlag);
  }

  size_t col = 0;
  std::string symbol;
  int32_t position = -1;
  bool hasDate = false, hasValue = false;
  int32_t read = 0, named = 0, tried = 0, stored = 0;
  auto endRecord = [&] {
    ++read;
    // A record needs a date, at least one value, and a position or a symbol. When both of the last
    // are given, the position wins and the symbol is not looked up.
    if (hasDate && hasValue && (position >= 0 || !symbol.empty())) {
      ++named;
      const int32_t at = position >= 0 ? position : positionOfSymbol(symbol, false);
      if (at == -2) {
        report(kIdsSymbolNotInList, 4, {app::fmt::arg(symbol)});
      } else {
        ++tried;
        if (storeFundamentals(scratch, at) == 1) ++stored;
      }
    } else {
      report(kIdsRecordNotStored, 4, {app::fmt::arg(read)});
    }
    col = 0;
    symbol.clear();
    position = -1;
    hasDate = hasValue = false;
    // Values of a record that was not stored do not pass to the next one.
    emptyScratch(scratch);
    scratch->setFundamentalsDate(0);
  };

  std::string field;
  for (;;) {
    if ((cancelFlag && *cancelFlag) || aborted) break;
    maybeYield();
    if (readTaggedField(stream, field) < 0) {
      // A last record without its line end.
      if (col > 0) endRecord();
      break;
    }
    // With three names, the fourth read of a row normally gets the line end, and that closes the
    // record.
    if (field == "\n" || col >= keys.size()) {
      endRecord();
      continue;
    }
    const std::string& key = keys[col];
    // Advanced before the empty test, so an empty field still uses up its column and later values
    // stay under their own names.
    ++col;
    if (field.empty()) continue;
    // The tag is looked for in whatever column it turns up. It ends the snapshot without closing
    // the row in progress, whose values are dropped by emptyScratch after the loop.
    if (same(field, "_HISTORY_")) {
      historySection = 1;
      break;
    }
    if (same(key, "ABNME") || same(key, "CUSIP")) continue;
    if (same(key, "SYMB")) {
      symbol = field;
    } else if (same(key, "SECIDX")) {
      char* end = nullptr;
      const long v = std::strtol(field.c_str(), &end, 10);
      // Text such as "12a" or a negative number leaves position at -1, so the record falls back on
      // its symbol.
      if (end != field.c_str() && *end == 0 && v >= 0 && v <= INT32_MAX) position = int32_t(v);
    } else if (same(key, "DATE")) {
      if (const DateValue d = taggedDate(field)) {
        scratch->setFundamentalsDate(d);
        hasDate = true;
      }
    } else if (same(key, "SPLIT_DATE")) {
      // Needs its own branch: taggedValue would accept 20240315 as a plain number instead of a
      // date.
      if (const DateValue d = taggedDate(field)) {
        scratch->putFundamental(key.c_str(), float(d), key.c_str());
        hasValue = true;
      }
    } else {
      float v = 0;
      if (taggedValue(field, v)) {
        scratch->putFundamental(key.c_str(), v, key.c_str());
        hasValue = true;
      }
    }
  }
  emptyScratch(scratch);
  // The summary goes to the event log only when no sink receives the messages.
  if (!messageSink) {
    const std::string text = messageText(kIdsSnapshotSummary, {app::fmt::arg(read), app::fmt::arg(named),
                                                               app::fmt::arg(tried), app::fmt::arg(stored)});
    if (app::StatusMonitors* monitors = app::StatusMonitors::main()) monitors->LogEventStatus(text, 1);
  }
  if (status) status->free();

  int16_t result = 1;
  // The history part cannot be cancelled: the flag is this import's, which
  // nothing sets once its window is gone.
  if (historySection && !aborted) result = importStreamWithStatus(scratch, &stream);
  // ownFlag dies with this call, so the member must not keep pointing at it.
  if (ownsFlag) cancelFlag = nullptr;
  // An abort overrides whatever the history part returned.
  if (aborted) result = 0;
  return result;
}
