/*
 * Files received news stories, judges the age of the headline file and brings up the outside news
 * reader. A story file is copied under a free dated name in the news directory, and that name is
 * then stored in the settings, from where a newly started reader receives it as its argument. A
 * reader that is already running is found by its window and can be told by message to show the
 * newest file instead. Dates are compared as calendar days in the machine's zone, not as spans of
 * hours.
 */
#include "download/collection/news.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "calendar/date.h"
#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/wincore/window.h"
#include "secdb/list/listui.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"

namespace collection {

namespace {

// The size includes the terminator while the returned length does not, so a value longer than size
// - 1 characters is cut.
std::string profileText(const char* key, const std::string& fallback, DWORD size) {
  std::string buffer(size, '\0');
  const DWORD n = GetPrivateProfileString(kNewsSection, key, fallback.c_str(), buffer.data(), size, app::kMainSettingsFile);
  buffer.resize(n);
  return buffer;
}

// An error while looking, such as a missing path, counts as no file.
bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The fallback is the news folder below the program directory if it exists, else the program
// directory itself. Trailing slashes are stripped from the latter because storyFileName adds its
// own; a lone "/" is kept.
std::string newsDirectory() {
  std::string program = app::programFile("");
  while (program.size() > 1 && program.back() == '/') program.pop_back();
  const std::string news = app::programFile("news");
  std::error_code ec;
  const std::string fallback = std::filesystem::is_directory(news, ec) ? news : program;
  return profileText("NewsDirectory", fallback, 200);
}

std::string lastNewsFile() { return profileText("LastNewsFile", "", 150); }

std::string newsReaderPath() { return profileText("Gazetterer", app::programFile("gazetter.exe"), 250); }

std::optional<Date> fileDate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::tm local{};
  const time_t t = st.st_mtime;
  localtime_r(&t, &local);
  Date d;
  // The C library counts months from 0 and years from 1900, hence the two additions.
  d.setDateTime(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                ZONE_MACHINE);
  return d;
}

// Whole calendar days, whatever the hour. From 31 January to 2 February of one year it is 33 - 31
// = 2; from 30 December to 2 January the years differ and the julian day numbers give 3. A file
// dated after today gives a negative age.
int32_t headlineAgeDays(const Date& file, const Date& today) {
  int fm = 0, fd = 0, fy = 0, tm = 0, td = 0, ty = 0;
  file.getDate(fm, fd, fy, ZONE_MACHINE);
  today.getDate(tm, td, ty, ZONE_MACHINE);
  if (fy == ty) return today.dayOfYear(ZONE_MACHINE) - file.dayOfYear(ZONE_MACHINE);
  return julianDay(tm, td, ty) - julianDay(fm, fd, fy);
}

static bool sameDay(const Date& a, const Date& b) {
  int am = 0, ad = 0, ay = 0, bm = 0, bd = 0, by = 0;
  a.getDate(am, ad, ay, ZONE_MACHINE);
  b.getDate(bm, bd, by, ZONE_MACHINE);
  return am == bm && ad == bd && ay == by;
}

bool headlinesFetchedToday(const Date& today) {
  const std::string path = app::programFile(kHeadlineFile);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A missing file and one too short to hold headlines are both treated as not fetched.
  if (ec || size <= 5) return false;
  const auto changed = fileDate(path);
  return changed && sameDay(*changed, today);
}

std::string storyFileName(const std::string& directory, const Date& day) {
  const uint32_t number = dateValueToYmdNumber(day.value, ZONE_MACHINE);
  std::string name;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name = directory + "/" + std::to_string(number) + letter + ".nws";
    // The test for 'Z' comes first, so that name is returned whether or not it exists. With A and
    // B taken the loop stops at C.
    if (letter == 'Z' || !isFile(name)) break;
  }
  return name;
}

// Each step that fails returns an empty string and leaves the setting as it was. The story file
// itself stays in place, so a second call would file the same stories under the next letter.
std::string fileStoryFile(const Date& today) {
  const std::string story = app::programFile(kStoryFile);
  std::ifstream in(story, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.find('\x01') == std::string::npos) return {};
  const std::string target = storyFileName(newsDirectory(), today);
  // Copied beside the target and moved over it: a replaced 'Z' file is
  // never left half written.
  const std::string temporary = target + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings out write errors, such as a full disk, that buffering would
    // otherwise hide until after the rename.
    if (!out.flush()) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return {};
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return {};
  }
  // Written after the rename has succeeded, so the setting does not name a file that was never put
  // in place.
  WritePrivateProfileString(kNewsSection, "LastNewsFile", target.c_str(), app::kMainSettingsFile);
  return target;
}

HWND findNewsReader() {
  struct Search {
    HWND found = nullptr;
  } search;
  // The callback captures nothing, so the result travels through the LPARAM; returning FALSE ends
  // the search at the first match.
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        char title[128] = {}, cls[128] = {};
        GetWindowText(h, title, sizeof title);
        GetClassName(h, cls, sizeof cls);
        // Compared as a prefix because the rest of the title may vary; a title shorter than the
        // prefix simply fails to match.
        if (std::string_view(title).substr(0, std::strlen(kReaderTitle)) != kReaderTitle) return TRUE;
        if (std::string_view(cls).substr(0, std::strlen(kReaderClass)) != kReaderClass) return TRUE;
        reinterpret_cast<Search*>(p)->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool showNewsReader(VWindow* owner, int16_t notify) {
  const std::string title = app::idText(appTitleId);
  HWND reader = findNewsReader();
  // Noted before a start is tried, since afterwards reader is set in both cases.
  const bool wasRunning = reader != nullptr;
  if (!reader) {
    const std::string viewer = newsReaderPath();
    if (!viewer.empty()) {
      BillBoard board(owner, app::idText(kIdsStartingReader).c_str(), 1, board::MessageBoard, 0x80);
      secdb::WaitCursor wait;
      // The program by its path and the file as its one argument: no
      // shell splits or expands either.
      platform::ProcessStart start{viewer, {}, {}};
      const std::string last = lastNewsFile();
      if (!last.empty()) start.arguments.push_back(last);
      int pid = 0;
      if (platform::startProcess(start, nullptr, &pid)) {
        // The window search that follows would come too early for a program still starting up, so
        // it waits up to 60 seconds until the reader is ready for input.
        if (pid) WaitForInputIdle(pid, 60000);
        reader = findNewsReader();
      }
    }
  }
  // Reached with null when the path is empty, the start fails or no matching window turned up.
  if (!reader) {
    MsgBoxText(0, owner, title.c_str(), "%s", app::idText(kIdsNoReader).c_str());
    return false;
  }
  // Climbs to the outermost parent or owner, so the calls below act on the whole reader and not on
  // an inner window.
  for (HWND up = GetParent(reader); up && up != GetDesktopWindow(); up = GetParent(reader)) reader = up;
  // A reader started just now already got the last file as its argument, so only one that was
  // running needs the message. SendMessage waits for the reader, and the board stays up until it
  // returns.
  if (wasRunning && notify == 0) {
    BillBoard board(owner, app::idText(kIdsStartingReader).c_str(), 1, board::MessageBoard, 0x80);
    SendMessage(reader, kShowNewestFile, 0, 0);
  }
  ShowWindow(reader, SW_RESTORE);
  BringWindowToTop(reader);
  // A dialog open in the reader must end up above its main window, or it would be covered while
  // still holding the input.
  HWND popup = GetLastActivePopup(reader);
  if (popup && popup != reader) BringWindowToTop(popup);
  return true;
}

}  // namespace collection
