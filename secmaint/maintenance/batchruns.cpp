// The batch runs of the maintenance modes: fundamentals removed, names or
// symbols replaced from a text file of "symbol new-value" lines, and new
// securities made from a file of "symbol<TAB>name<TAB>date" lines. The
// logs are made anew in the current directory (the input file's folder
// after the file dialog) and written byte for byte as the texts read; an
// input file that cannot be opened changes nothing and makes no log.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "calendar/date.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vselect.h"
#include "platform/win32/debug.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/maintenance/maint_text.h"
#include "secmaint/maintenance/securitymaint.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/treelist.h"

using namespace secmaint;
using secmaint::text::trimmed;
using secmaint::text::upper;

namespace {



// Falls back to "." when the path cannot be had (or is longer than the buffer), so the log path
// built from it is still a usable relative one.
std::string currentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

// What one run holds open. It lives on the run's stack, so each way out of the run, early returns
// included, closes the input and the log.
struct SecurityMaintDlg::BatchFiles {
  std::ifstream input;
  FILE* log = nullptr;
  // New values by upper-cased symbol; the first line of a symbol counts.
  std::unordered_map<std::string, std::string> pairs;
  ~BatchFiles() {
    if (log) std::fclose(log);
  }
  // Writes the text's own length and adds nothing: line ends have to be part of the text. Without
  // a log it does nothing.
  void write(const std::string& text) {
    if (log) std::fwrite(text.data(), 1, text.size(), log);
  }
};

// Asks for the input file and opens it, then the log. With pairs set, the whole file is read into
// the map and closed before the first security is touched; otherwise the stream stays open at its
// start for the caller to read line by line. False means the run must stop.
bool SecurityMaintDlg::openBatchFiles(const char* logName, BatchFiles& files, bool pairs) {
  VPathString chosen;
  if (!VFileSelect::openCommonDlg(this, chosen, list_->directory().str().c_str(), "*.txt",
                                  app::idText(kIdsBatchFilter).c_str(), app::idText(kIdsBatchFileTitle).c_str()))
    return false;
  const std::string logPath = currentDirectory() + "/" + logName;
  // Opened before the log, so a failure here returns while no log exists yet. In binary mode a
  // carriage return may stay at the end of a line; trimmed takes it off.
  files.input.open(chosen.str(), std::ios::binary);
  if (!files.input) return false;
  files.log = std::fopen(logPath.c_str(), "wb");
  if (!files.log) return false;
  if (!pairs) return true;
  files.pairs.reserve(16000);
  std::string line;
  char previous = 0;
  while (std::getline(files.input, line)) {
    line = trimmed(line);
    if (line.empty()) continue;
    // One trace per stretch of lines with the same first character: a file sorted by symbol traces
    // about once a letter, not once a line.
    if (line[0] != previous) {
      previous = line[0];
      OutputDebugString(app::formatMessage(app::idText(kIdsBatchTrace), {app::fmt::arg(std::string(1, previous))}).c_str());
    }
    // The first blank or tab ends the symbol, and later ones belong to the value: "abc  New Name"
    // gives the key "ABC" and the value "New Name". A line of "abc" alone gives an empty value,
    // which renameRun treats as no replacement.
    const size_t gap = line.find_first_of(" \t");
    const std::string key = upper(trimmed(line.substr(0, gap)));
    const std::string value = gap == std::string::npos ? std::string() : trimmed(line.substr(gap + 1));
    // emplace leaves an existing key alone, so a first line without a value also holds its symbol
    // against later lines.
    files.pairs.emplace(key, value);
  }
  files.input.close();
  return true;
}

// Runs step on each selected security under the given sort order and tells whether one of the
// steps returned true. The selection is taken as ids before sorting, because a new order gives the
// rows other numbers; the loop then walks the rows and picks those whose id is in the group. The
// order found at the start is put back at the end.
template <class Step>
bool SecurityMaintDlg::forSelected(int32_t sortKey, Step step) {
  SecurityGroup group;
  collectSelected(group);
  const int32_t oldKey = list_->sortKey();
  if (oldKey != sortKey) list_->setSortOrder(sortKey);
  bool changed = false;
  for (int32_t row = 0; row < list_->count(); ++row) {
    if (!group.contains(int32_t(list_->securityId(row)))) continue;
    Security* s = appSecurityLoader ? appSecurityLoader->loadListItem(list_, row, 0, 0, 0, 1) : nullptr;
    // A security that cannot be loaded is passed over and the run goes on; there is nothing to
    // release for it.
    if (!s) continue;
    if (step(row, s)) changed = true;
    appSecurityLoader->release(s);
  }
  if (oldKey != sortKey) list_->setSortOrder(oldKey);
  return changed;
}

// Returns 0 when nothing was selected or the question was not answered with Yes, 1 after a run.
// The step reports a change even if its save failed, so the list is then filled again as well.
int16_t SecurityMaintDlg::deleteFundamentals() {
  if (!list_ || !holdsSecurities() || tree_->selectedCount() == 0) return 0;
  if (MsgBoxIds(0x24, this, appTitleId, kIdsAskDeleteFundamentals) != MSGBOX_YES) return 0;
  secdb::WaitCursor wait;
  const bool changed = forSelected(1, [this](int32_t, Security* s) {
    s->freeFundamentalHistory();
    s->clearCdLink();
    OutputDebugString((s->name.str() + "\r\n").c_str());
    // The list entry is renewed after a successful save, so it does not get ahead of the file.
    if (saveSecurity(s)) list_->updateSecurity(s);
    return true;
  });
  if (changed) fillList();
  return 1;
}

// The shared body of the name and symbol runs: the flag picks the question, the log, the sort
// order and the field replaced. The file is asked for after the Yes, and a cancelled file dialog
// returns 0 with the securities untouched.
int16_t SecurityMaintDlg::renameRun(bool symbols) {
  if (!list_ || !holdsSecurities() || tree_->selectedCount() == 0) return 0;
  if (MsgBoxIds(0x24, this, appTitleId, symbols ? kIdsAskChangeSymbols : kIdsAskMergeNames) != MSGBOX_YES) return 0;
  secdb::WaitCursor wait;
  BatchFiles files;
  if (!openBatchFiles(symbols ? "symchg.log" : "namechg.log", files, true)) return 0;
  const std::string changedText = app::idText(kIdsLogChanged), missingText = app::idText(kIdsLogNoNewName);
  const bool changed = forSelected(symbols ? 0 : 1, [&](int32_t row, Security* s) {
    const char* symbolText = list_->getSecSymbol(row);
    const std::string symbol = symbolText ? symbolText : "";
    const auto found = files.pairs.find(upper(trimmed(symbol)));
    // A symbol missing from the file and one with an empty value are treated alike: the security
    // stays as it is. The name run logs it, the symbol run passes it silently.
    if (found == files.pairs.end() || found->second.empty()) {
      if (!symbols) files.write(app::formatMessage(missingText, {app::fmt::arg(symbol)}));
      return false;
    }
    const std::string& value = found->second;
    if (symbols) {
      files.write(app::formatMessage(changedText, {app::fmt::arg(symbol), app::fmt::arg(symbol), app::fmt::arg(value)}));
      s->symbol = value.c_str();
    } else {
      // Logged before the assignment below, since the text needs the old name, which is still in
      // the security here.
      files.write(
          app::formatMessage(changedText, {app::fmt::arg(symbol), app::fmt::arg(s->name.str()), app::fmt::arg(value)}));
      s->name = value.c_str();
    }
    if (saveSecurity(s)) list_->updateSecurity(s);
    return true;
  });
  if (changed) fillList();
  return 1;
}

int16_t SecurityMaintDlg::mergeNewNames() { return renameRun(false); }
int16_t SecurityMaintDlg::changeSymbols() { return renameRun(true); }

int16_t SecurityMaintDlg::addSymbolsFromFile() {
  if (!list_ || !holdsSecurities() || tree_->selectedCount() == 0) return 0;
  if (MsgBoxIds(0x24, this, appTitleId, kIdsAskAddSymbols) != MSGBOX_YES) return 0;
  secdb::WaitCursor wait;
  {
    BatchFiles files;
    if (openBatchFiles("addedsec.log", files, false)) {
      const std::string added = app::idText(kIdsLogAdded), lineEnd = app::idText(kIdsLineEnd),
                        notAdded = app::idText(kIdsLogNotAdded);
      // One security serves all lines; the reset at the top of each round keeps values of the
      // previous line out of the next.
      Security s;
      std::string line;
      while (std::getline(files.input, line)) {
        if (trimmed(line).empty()) continue;
        s.reset();
        std::string fields[3];
        size_t at = 0;
        // Cuts the line at its first two tabs; the third field takes the rest. In "ABC<TAB>Abc
        // Corp<TAB>date" the tabs are at 3 and 12, so the fields start at 0, 4 and 13. When a tab
        // is missing, the start moves to the line's end and the fields left come out empty, which
        // the check below rejects.
        for (int k = 0; k < 3; ++k) {
          const size_t tab = k < 2 ? line.find('\t', at) : std::string::npos;
          fields[k] = trimmed(line.substr(std::min(at, line.size()), tab == std::string::npos ? std::string::npos : tab - at));
          if (tab == std::string::npos) {
            at = line.size();
          } else {
            at = tab + 1;
          }
        }
        Date date;
        const bool dated = !fields[2].empty() && date.setFromString(VString(fields[2].c_str())) && date.valid;
        if (!dated || fields[0].empty() || fields[1].empty()) {
          files.write(app::formatMessage(notAdded, {app::fmt::arg(fields[0])}));
          continue;
        }
        // The last weekday on or before the date starts an empty history.
        date.addTradingDays(1, MASK_WEEKDAYS);
        // From a Saturday the step forward reaches Monday and this one Friday; a Wednesday goes to
        // Thursday and comes back.
        date.subTradingDays(1, MASK_WEEKDAYS);
        s.startDate() = date;
        // The end is set one calendar day before the start, which is how a history without any day
        // is expressed: a start on Friday the 10th gives an end on the 9th.
        date.subtractDays(1);
        s.endDate() = date;
        s.fundamentalHistoryDate = date;
        s.setFundamentalsDate(date.value);
        s.period = s.storedPeriod = PeriodCode(MASK_WEEKDAYS);
        s.hasOpenInterest = 0;
        s.openInterestFlag = 0;
        s.name = fields[1].c_str();
        s.symbol = fields[0].c_str();
        if (addSecurityToDatabase(&s, list_, this, 0))
          files.write(app::formatMessage(added, {app::fmt::arg(fields[0]), app::fmt::arg(fields[1])}) + lineEnd);
        else
          files.write(app::formatMessage(notAdded, {app::fmt::arg(fields[0])}));
      }
    }
  }
  fillList();
  return 1;
}
