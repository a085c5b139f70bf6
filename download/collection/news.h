#pragma once
// The news side of the data collection: where received stories are filed,
// how old the service's headline file is, and the outside news reader that
// shows them (started, or brought forward when it runs).
//
// Files: "DDCNEWS.HDR" (the headlines) and "NEWSTORY.TMP" (the stories,
// each behind a 0x01 byte) are what the download session leaves in the
// program directory; stories are filed as "<date number><letter>.nws" in
// the news directory. Settings: section "News" of KASTELON.INI.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/types.h"

class Date;
class VWindow;

namespace collection {

constexpr const char* kHeadlineFile = "DDCNEWS.HDR";
constexpr const char* kStoryFile = "NEWSTORY.TMP";
constexpr const char* kNewsSection = "News";
constexpr const char* kReaderTitle = "Quarrow Gazette - ";
constexpr const char* kReaderClass = "AfxFrameOrView";
constexpr UINT kShowNewestFile = 0x1794;

constexpr unsigned kIdsNoReader = 5206, kIdsGetStories = 5207, kIdsStartingReader = 5208, kIdsCollectPrices = 5209,
                   kIdsNoHeadlines = 5212, kIdsFetchedToday = 5256, kIdsNoNews = 5259, kIdsStoriesNotFiled = 5261,
                   kIdsHeadlinesAge = 5265;

// "NewsDirectory", "LastNewsFile" and "Gazetterer" with their defaults.
std::string newsDirectory();
std::string lastNewsFile();
std::string newsReaderPath();

// The local date of a file's last change; nothing when it is not there.
std::optional<Date> fileDate(const std::string& path);
// Days between a headline file's date and today: day of year within a
// year, whole days across years.
int32_t headlineAgeDays(const Date& file, const Date& today);
// Whether the headlines were fetched today already (a file of more than 5
// bytes changed today).
bool headlinesFetchedToday(const Date& today);

// The name the stories of `day` are filed under in `directory`: the first
// letter not taken, 'Z' (replaced) when all are.
std::string storyFileName(const std::string& directory, const Date& day);
// Files "NEWSTORY.TMP" when it holds a story: the path it was filed under
// (also written as "LastNewsFile"), empty when nothing was filed.
std::string fileStoryFile(const Date& today);

// The reader's main window among the top-level windows, or null.
HWND findNewsReader();
// Starts the reader or brings it forward; with notify 0 a reader that was
// running already is also told to show the newest file. False (after
// string 5206) when no reader window could be had.
bool showNewsReader(VWindow* owner, int16_t notify);

}  // namespace collection
