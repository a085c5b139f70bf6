/*
 * Holds the process-wide texts, the tracing switch and the log file of the date code.
 * initDateModule reads the setting once, then tries to load the texts on each call until the
 * resources answer; until then the built-in English table serves. Log records are written under
 * logMutex to a file that is also locked against other processes. Error texts are kept per thread.
 */
#include "calendar/datemodule.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "calendar/datevalue.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/profile.h"

namespace datemodule_detail {
std::atomic<bool> logging{false};
}  // namespace datemodule_detail

using datemodule_detail::logging;

namespace {

// The deliverable's own table; the language resources replace these.
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
// Monday comes first, matching weekday numbers 1..7 less one.
const char* const kWeekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

struct TextEntry {
  int id;
  const char* text;
};
// The position of an entry here is also its index in Texts::texts, so both share kTextCount.
const TextEntry kTexts[] = {
    {DATE_TEXT_PM, "PM"},
    {DATE_TEXT_AM, "AM"},
    {DATE_TEXT_INVALID_MONTH_DAY, "Invalid Month/Day"},
    {DATE_TEXT_INVALID_DAY_NAME, "Invalid Day Name"},
    {DATE_TEXT_INVALID_MONTH_NAME, "Invalid Month Name"},
    {DATE_TEXT_INVALID_MONTH, "Invalid Month"},
    {DATE_TEXT_INVALID_DAY, "Invalid Day"},
    {DATE_TEXT_INVALID_YEAR, "Invalid Year"},
    {DATE_TEXT_INCOMPLETE, "Date incomplete."},
    {DATE_TEXT_INVALID_HOUR, "Invalid Hour"},
    {DATE_TEXT_INVALID_MINUTE, "Invalid Minute"},
    {DATE_TEXT_INVALID_SECOND, "Invaild Second"},
    {DATE_TEXT_OUT_OF_RANGE, "Date out of range"},
    {DATE_TEXT_NO_TRADING_DAYS, "No trading days"},
};
constexpr size_t kTextCount = sizeof kTexts / sizeof kTexts[0];

struct Texts {
  std::string months[12], monthsUpper[12], weekdays[7], weekdaysUpper[7];
  std::string texts[kTextCount];
};

// Changes ASCII letters only; other bytes of a resource text stay as they are.
std::string upper(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Texts builtInTexts() {
  Texts t;
  for (int i = 0; i < 12; ++i) {
    t.months[i] = kMonths[i];
    t.monthsUpper[i] = upper(t.months[i]);
  }
  for (int i = 0; i < 7; ++i) {
    t.weekdays[i] = kWeekdays[i];
    t.weekdaysUpper[i] = upper(t.weekdays[i]);
  }
  for (size_t i = 0; i < kTextCount; ++i) t.texts[i] = kTexts[i].text;
  return t;
}

// Built on first use, so it is ready even for callers that run during static initialization.
Texts& texts() {
  static Texts t = builtInTexts();
  return t;
}

std::mutex initMutex;
std::atomic<bool> settled{false};  // settings read and texts loaded
// Atomic because initDateModule reads it before taking initMutex; textsLoaded is touched only
// under that lock.
std::atomic<bool> settingsRead{false};
bool textsLoaded = false;

thread_local std::string lastError;

// --- the log file --------------------------------------------------------

std::mutex logMutex;
int logFd = -1;
bool keepOpen = false;

// The caller holds logMutex, which guards logFd and keepOpen.
void closeLog() {
  if (logFd >= 0) {
    flock(logFd, LOCK_UN);
    ::close(logFd);
    logFd = -1;
  }
}

bool openLog() {
  const std::string dir = platform::dirs::windowsDirectory();
  const std::string file = platform::path::resolve(platform::path::join(dir, "DATE.LOG"));
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Other processes append too: hold the file alone for one record.
  while (flock(fd, LOCK_EX) != 0) {
    // A signal can interrupt the wait for the lock, which is then tried again; any other error
    // gives up and drops the record.
    if (errno != EINTR) {
      ::close(fd);
      return false;
    }
  }
  logFd = fd;
  return true;
}

void readSettings() {
  char value[16] = {};
  GetPrivateProfileString("INHOUSEDEVELOPMENT", "LOGDATECALLS", "", value, sizeof value, "KASTELON.INI");
  if (value[0] == 'T' || value[0] == 't') {
    logging = true;
    // Takes logMutex while initMutex is held. restart locks in the same order, and reversing it
    // anywhere could deadlock.
    writeDateLog(std::string("\r\nStarting a new session\r\n"));
  }
}

void loadTexts() {
  std::string first;
  // January is the probe: without it the resources count as unavailable and nothing is replaced.
  if (!VString::loadResource(DATE_TEXT_MONTH_FIRST, first) || first.empty()) return;
  // Starting from the built-in table keeps the English text wherever a single string is missing.
  Texts t = builtInTexts();
  std::string s;
  for (int i = 0; i < 12; ++i)
    if (VString::loadResource(DATE_TEXT_MONTH_FIRST + i, s) && !s.empty()) t.months[i] = s;
  for (int i = 0; i < 7; ++i)
    if (VString::loadResource(DATE_TEXT_WEEKDAY_FIRST + i, s) && !s.empty()) t.weekdays[i] = s;
  for (size_t i = 0; i < kTextCount; ++i)
    if (kTexts[i].id > 0 && VString::loadResource(static_cast<uint32_t>(kTexts[i].id), s) && !s.empty())
      t.texts[i] = s;
  // The upper-case copies must follow the replaced names, because name matching compares against
  // them.
  for (int i = 0; i < 12; ++i) t.monthsUpper[i] = upper(t.months[i]);
  for (int i = 0; i < 7; ++i) t.weekdaysUpper[i] = upper(t.weekdays[i]);
  texts() = std::move(t);
  textsLoaded = true;
}

}  // namespace

void initDateModule() {
  if (settled.load(std::memory_order_acquire)) return;
  if (settingsRead.load(std::memory_order_acquire)) {
    // Only the texts are missing: look again once the resources answer.
    std::string first;
    // Probing before the lock lets calls return without waiting on initMutex while the resources
    // are still absent.
    if (!VString::loadResource(DATE_TEXT_MONTH_FIRST, first) || first.empty()) return;
  }
  std::lock_guard<std::mutex> lock(initMutex);
  // Checked again under the lock, since another thread may have finished while this one waited.
  if (!settingsRead) {
    readSettings();
    settingsRead = true;
  }
  if (!textsLoaded) loadTexts();
  if (textsLoaded) settled.store(true, std::memory_order_release);
}


void writeDateLog(const char* text, size_t length) {
  std::lock_guard<std::mutex> lock(logMutex);
  if (logFd < 0 && !openLog()) return;
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from there; an error drops the rest
  // of the record.
  while (done < length) {
    const ssize_t n = ::write(logFd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (!keepOpen) closeLog();
}

void writeDateLog(const std::string& text) { writeDateLog(text.data(), text.size()); }

void setDateLogKeepOpen(bool keep) {
  std::lock_guard<std::mutex> lock(logMutex);
  // Clearing the flag closes nothing by itself; the next write does. Until then the file lock is
  // held and other processes wait.
  keepOpen = keep;
}

// An unknown id gives an empty string, not null. The pointer reaches into the shared table and
// holds only until that table is replaced.
const char* dateText(int id) {
  for (size_t i = 0; i < kTextCount; ++i)
    if (kTexts[i].id == id) return texts().texts[i].c_str();
  return "";
}

void setDateError(int id) { lastError = dateText(id); }

const char* dateErrorText() { return lastError.c_str(); }

const char* monthNameEntry(int month) { return month >= 1 && month <= 12 ? texts().months[month - 1].c_str() : nullptr; }
const char* monthNameUpper(int month) {
  return month >= 1 && month <= 12 ? texts().monthsUpper[month - 1].c_str() : nullptr;
}
const char* dayNameEntry(int weekday) {
  return weekday >= 1 && weekday <= 7 ? texts().weekdays[weekday - 1].c_str() : nullptr;
}
const char* dayNameUpper(int weekday) {
  return weekday >= 1 && weekday <= 7 ? texts().weekdaysUpper[weekday - 1].c_str() : nullptr;
}

namespace datemodule_testing {
void restart() {
  std::lock_guard<std::mutex> lock(initMutex);
  settled = false;
  settingsRead = false;
  textsLoaded = false;
  logging = false;
  texts() = builtInTexts();
  std::lock_guard<std::mutex> logLock(logMutex);
  keepOpen = false;
  closeLog();
}
}  // namespace datemodule_testing
