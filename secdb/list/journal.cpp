// "SECMOD.txn": the changes of a list since its index was last written, one
// line each ("A file" added or changed, "D path" deleted), replayed over the
// index when it is read again.
#include <string>
#include <vector>

#include "shell/msgbox.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/vfile.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/secdb_texts.h"

namespace {

// Longer lines are not journal lines (a path is at most this long).
constexpr size_t kMaxLine = 260;

template <class... A>
std::string text(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void SecurityList::appendJournalLines(const std::vector<std::string>& lines) {
  if (readOnly_) return;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (appendToHeldJournal(text)) return;
  VFile file;
  if (!file.open(pathInDirectory(JOURNAL_FILE_NAME), VFile::Append)) return;
  file.write(text.data(), text.size());
  file.close();
}

// With path and positions both null the journal is no longer needed and is removed. Otherwise
// positions win over path, and their entries are journalled as "A" whatever operation says.
void SecurityList::journal(const char* path, int16_t operation, const int16_t* const* positions, int16_t n) {
  if (!loaded_) return;
  if (formatKind_ != FORMAT_OWN) {
    loaded_ = 0;
    return;
  }
  Lock hold(lock_);
  if (!path && !positions) {
    if (indexDirty_) {
      // The held descriptor is closed first, so that it does not stay on a file that has been
      // removed.
      closeHeldJournal();
      VFile::remove(pathInDirectory(JOURNAL_FILE_NAME));
      indexDirty_ = 0;
    }
    return;
  }
  if (journalEnabled_) {
    std::vector<std::string> lines;
    if (positions) {
      for (int16_t k = 0; k < n; ++k) {
        const SecurityListItem* e = positions[k] ? itemAt(*positions[k]) : nullptr;
        if (e) lines.push_back("A " + std::string(e->fileNameText()));
      }
    } else {
      lines.push_back(std::string(1, char(operation)) + " " + path);
    }
    appendJournalLines(lines);
  }
  // Written or not, the change is in memory until the index is written.
  indexDirty_ = 1;
}

// Returns 1 when there is no journal or when changes were applied, and 0 when it cannot be read,
// the user cancelled or no line changed the list.
int16_t SecurityList::applyJournal() {
  const std::string path = pathInDirectory(JOURNAL_FILE_NAME);
  if (!platform::path::exists(path)) return 1;
  std::string content;
  if (!platform::readFile(platform::path::resolve(path), &content)) return 0;

  // While this is 0, journal() writes no lines, so the replay cannot append to the file it is
  // working through.
  journalEnabled_ = 0;
  setGroupFilter(nullptr, nullptr);
  std::unique_ptr<secdb::ListProgress> status = secdb::listUi().status(
      nullptr, app::idText(secdb::kIdsJournalTitle), app::idText(secdb::kIdsJournalLine), text(secdb::kIdsJournalPercent, 0));
  bool changed = false, cancelled = false;
  std::string previous;
  int shown = 0;
  size_t at = 0;
  while (at < content.size()) {
    if (status->cancelled()) {
      cancelled = true;
      break;
    }
    size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    const std::string_view line = trimmed(std::string_view(content).substr(at, end - at));
    at = end + 1;
    // A last line without a line feed leaves at one past the end: for 200 bytes at is 201, min
    // gives 200 and the result is 100 percent.
    const int pct = int(double(std::min(at, content.size())) / double(content.size()) * 100.0);
    if (pct > shown) {
      shown = pct;
      status->setText(nullptr, text(secdb::kIdsJournalPercent, pct).c_str());
    }
    // The shortest line taken has 7 characters, such as "D a.SEC"; blank lines drop out here too.
    if (line.size() <= 6 || line.size() > kMaxLine) continue;
    const char operation = line[0];
    const std::string file(line.substr(2));
    if (platform::path::equalNoCase(file, previous)) continue;
    previous = file;
    // Both operations take out the entry the list has, so an added file replaces its old entry and
    // a deleted one needs nothing more.
    if (SecurityListItem* e = itemOfFile(file.c_str())) {
      takeOut(e, false);
      delete e;
      changed = true;
    }
    if (operation == 'A') {
      // The journal holds just the name, so the entry is built anew from the file; on null the
      // file stays out of the list.
      if (SecurityListItem* e = entryFromHeader(file)) {
        addItem(e, 0, 1, 1, 1, 1, 1);
        changed = true;
      }
    }
  }
  if (!cancelled && status->cancelled()) cancelled = true;
  status.reset();

  int16_t result = 0;
  // After a cancel the journal stays on disk for another replay, although the lines handled so far
  // have already changed the list in memory.
  if (changed && !cancelled) {
    indexDirty_ = 1;
    loaded_ = 1;
    // The journal goes only with a written index; otherwise it keeps the
    // changes for the next write.
    if (writeIndex(0)) {
      VFile::remove(path);
      indexDirty_ = 0;
    }
    result = 1;
  }
  journalEnabled_ = 1;
  return result;
}
