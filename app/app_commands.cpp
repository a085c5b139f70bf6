/*
 * Carries out the program's commands for workspaces, options, help, lessons, the planner, updates,
 * the ticker and quotes, and supplies their enable tests and prompt texts. Workspace and quote
 * work goes through hand-overs, which are tested for presence before use because they may not be
 * installed. End-of-day processing by the data server gates several commands, and they all ask
 * serverProcessingEndOfDay, whose answer can be replaced through a hook. The disc-based commands
 * share one path: read a folder from the settings, ask for the CD if it is missing, then start a
 * program.
 */
#include "app/app_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "app/options_sheet.h"
#include "shell/private_label.h"
#include "shell/windows/small_dialogs.h"
#include "app/update_prompt.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "rt/rtserver.h"

namespace app {

namespace {

// Held in a function-local static, built on first use, so a source can be set even while other
// units are still initialising their globals. Empty means the real server is asked.
EndOfDaySource& endOfDaySource() {
  static EndOfDaySource s;
  return s;
}
OptionsAppliedHook& optionsApplied() {
  static OptionsAppliedHook h;
  return h;
}
// Pairs of key and hook, in the order they were added, which is also the order OnOptions runs
// them.
std::vector<std::pair<int, OptionsAppliedHook>>& addedOptionsHooks() {
  static std::vector<std::pair<int, OptionsAppliedHook>> hooks;
  return hooks;
}
// Changes only the idle prompt in commandPrompt, and stays on until resetDelayedQuotesNotice.
bool g_delayedNotice = false;

constexpr MsgBoxStyle kStop = 16;
constexpr MsgBoxStyle kStopOkCancel = 17;

// Shows the wait cursor for the life of a scope, so every return path ends it. A null frame is
// allowed and does nothing. Copying is deleted because a copy would end the cursor twice for one
// begin.
class WaitCursor {
 public:
  explicit WaitCursor(CWnd* frame) : frame_(frame) {
    if (frame_) frame_->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (frame_) frame_->EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  CWnd* frame_;
};

// The size counts the terminating null, so at most size - 1 characters come back and longer values
// are cut. The call returns the number of characters copied, and the resize trims the buffer to
// it.
std::string profileText(const char* section, const char* key, const char* def, size_t size, const char* file) {
  std::string buf(size, '\0');
  buf.resize(GetPrivateProfileString(section, key, def, buf.data(), static_cast<DWORD>(size), file));
  return buf;
}

// The data CD's drive letter: "CDDrive" of [CDData], D when empty.
std::string cdDrive() {
  // A size of 2 leaves room for one character, so a setting of "E:" yields "E" and callers can
  // append ":\\" themselves.
  std::string drive = profileText("CDData", "CDDrive", "", 2, kMainSettingsFile);
  return drive.empty() ? std::string("D") : drive;
}

// For the message text: the bare letter when the path has a drive, otherwise the whole folder, so
// the user still sees what was looked for.
std::string driveText(const std::string& folder) {
  const char letter = platform::path::driveLetter(folder);
  return letter ? std::string(1, letter) : folder;
}

// The folder of the data CD to use, asking for the CD once; empty after
// telling the user that there is none.
std::string cdFolder(const std::string& folder, const std::string& fallback) {
  // A folder that is already there is used without any prompt. The fallback is tried only after
  // the user has confirmed the prompt, and the configured folder is tried again before it.
  // Cancelling returns empty without the second message.
  if (platform::path::isDirectory(folder)) return platform::path::resolve(folder);
  if (MsgBoxIds(kStopOkCancel, nullptr, appTitleId, kIdsInsertCd) != MSGBOX_OK) return {};
  if (platform::path::isDirectory(folder)) return platform::path::resolve(folder);
  if (platform::path::isDirectory(fallback)) return platform::path::resolve(fallback);
  MsgBoxIds(kStop, nullptr, appTitleId, kIdsNoLessons, driveText(folder));
  return {};
}

// The comparison is strict, so a file named just ".exe" does not match and a match always leaves a
// non-empty stem to build the description name from.
bool endsWithNoCase(const std::string& s, const char* end) {
  const size_t n = std::char_traits<char>::length(end);
  return s.size() > n && platform::path::equalNoCase(std::string_view(s).substr(s.size() - n), end);
}

struct Lesson {
  std::string program;
  std::string title;
};

// The lesson programs of the folder that have their description file.
std::vector<Lesson> lessonsIn(const std::string& folder) {
  std::vector<Lesson> lessons;
  std::error_code ec;
  std::vector<std::string> names;
  // With the error code given, a folder that cannot be opened yields no entries instead of an
  // exception, and the result is an empty list.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (endsWithNoCase(name, ".exe") && e.is_regular_file(ec)) names.push_back(name);
  }
  // Directory order is unspecified; sorting gives the list box the same order each time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string description =
        platform::path::resolve(platform::path::join(folder, name.substr(0, name.size() - 4) + ".lsn"));
    // A program without a readable description is left out, so an executable that is not a lesson
    // is never offered.
    std::ifstream in(description, std::ios::binary);
    if (!in) continue;
    char buf[150] = {};
    // At most 149 bytes are read, and only the text before the first line break becomes the title.
    // A file holding "Charts\r\nmore" gives "Charts"; one without a break gives all that was read.
    in.read(buf, 149);
    std::string title(buf, static_cast<size_t>(in.gcount()));
    title = title.substr(0, title.find_first_of("\r\n"));
    lessons.push_back({platform::path::join(folder, name), title});
  }
  return lessons;
}

// Only logs a failure; telling the user is left to the caller, and OnLaunchTicker chooses not to.
bool startProgram(const platform::ProcessStart& start) {
  std::string error;
  if (platform::startProcess(start, &error)) return true;
  std::clog << "\n " << error << "\n";
  return false;
}

}  // namespace

// ----- The data server ------------------------------------------------------------------

bool serverProcessingEndOfDay() {
  if (endOfDaySource()) return endOfDaySource()();
  return RTServer::IsProcessingEOD() != 0;
}

// Returns the source it replaces, so a caller can put it back later. Setting an empty one returns
// the question to RTServer.
EndOfDaySource setEndOfDaySource(EndOfDaySource source) { return std::exchange(endOfDaySource(), std::move(source)); }

// ----- Hand-overs -----------------------------------------------------------------------

OptionsAppliedHook setOptionsAppliedHook(OptionsAppliedHook hook) {
  return std::exchange(optionsApplied(), std::move(hook));
}

// Keys start at 1 and are not handed out again after a removal, so an old key cannot remove
// somebody else's hook.
int addOptionsAppliedHook(OptionsAppliedHook hook) {
  static int next = 0;
  addedOptionsHooks().emplace_back(++next, std::move(hook));
  return next;
}

// An unknown or already removed key changes nothing.
void removeOptionsAppliedHook(int key) {
  auto& hooks = addedOptionsHooks();
  std::erase_if(hooks, [key](const auto& h) { return h.first == key; });
}

// ----- Enable tests ---------------------------------------------------------------------

BOOL CanCreateOrOpenWorkspace() { return workspaceManager() && !serverProcessingEndOfDay(); }
BOOL HasCurrentWorkspace() { return workspaceManager() && workspaceManager()->currentIndex() >= 0; }
BOOL CanSwitchWorkspace() { return workspaceManager() != nullptr; }
BOOL CanQuickQuote() { return quoteDialog() && !serverProcessingEndOfDay(); }
BOOL CanShowServerProperties() { return RTServer::IsLoaded() != 0; }

// ----- Workspaces -----------------------------------------------------------------------

void OnNewWorkspace(CWnd* frame) {
  WorkspaceManagerAccess* m = workspaceManager();
  if (!m) return;
  // Taken before the new workspace exists, because it is needed at the end to close an unused one.
  const int previous = m->currentIndex();
  const int created = m->createEmptyWorkspace();
  if (created < 0) return;
  // The new workspace is made current before the dialog runs, so that it is already in place when
  // the chosen window command is sent.
  m->prepareWorkspace(created);
  m->setCurrentWorkspace(created);
  const bool wasBusy = m->setBusy(true);
  int kind = 2;
  if (m->runNewWorkspaceDialog(frame, kind) == IDOK) {
    // Asked again here because processing can begin while the dialog is open.
    if (serverProcessingEndOfDay()) {
      MsgBoxIds(kStop, nullptr, appTitleId, kIdsEndOfDay);
    } else if (kind >= 0 && kind <= 4) {
      // SendMessage returns only after the command is handled, so a window it opens is already
      // there for the holdsWindows test below. The kind indexes the command table, hence the check
      // for 0 to 4.
      if (frame && frame->m_hWnd) frame->SendMessage(WM_COMMAND, kNewWindowCommands[kind]);
    } else {
      MsgBoxCaptionId(kStop, nullptr, appTitleId, kNoWindowRights);
    }
  }
  // Restores the earlier state rather than clearing it, so a caller that was already busy stays
  // so.
  m->setBusy(wasBusy);
  // A workspace left without windows, whether through cancelling, end-of-day processing or missing
  // rights, is closed again, with the previous index passed along.
  if (m->holdsWindows(created)) m->updateWindowMenu();
  else m->closeCurrentWorkspace(previous);
}

void OnOpenWorkspace(CWnd* frame) {
  if (workspaceManager()) workspaceManager()->openWorkspace(frame ? frame->m_hWnd : nullptr);
}

void OnSaveWorkspace(CWnd* frame, bool saveAs) {
  if (workspaceManager()) workspaceManager()->saveCurrentWorkspace(frame ? frame->m_hWnd : nullptr, saveAs);
}

void OnNextWorkspace(bool forward) {
  if (workspaceManager()) workspaceManager()->activateNext(forward);
}

// ----- Options --------------------------------------------------------------------------

INT_PTR OnOptions(CWnd* frame) {
  CMenuOptionsDlg sheet("Options", frame, 0);
  const INT_PTR result = sheet.DoModal();
  if (result == IDOK) {
    // The single hook runs before the added ones, and none run when the sheet is cancelled.
    if (optionsApplied()) optionsApplied()();
    // A copy: a hook may remove itself.
    const auto hooks = addedOptionsHooks();
    // Since the copy is walked, a hook removed by an earlier one still runs in this round.
    for (const auto& h : hooks)
      if (h.second) h.second();
  }
  return result;
}

// ----- Help -----------------------------------------------------------------------------

std::string helpFilePath(const char* fileName) {
  // The loaded directory text and the file name are joined directly, so that text must end with
  // its own separator.
  return platform::path::toNative(platform::path::join(g_appDir.view(), loadString(kIdsHelpDirectory) + fileName));
}

void OnHelpFile(UINT id, VWindow* libraryView) {
  switch (id) {
    case kCmdGlossary:
      notifier->executeHelp(libraryView, helpFilePath("GLOSSARY.HLP").c_str(), 3, 0);
      break;
    case kCmdPrimer:
      notifier->executeHelp(libraryView, helpFilePath("PRIMER.HLP").c_str(), 3, 0);
      break;
    case kCmdIntroduction:
      // The system's help for the frame's window: the application's window.
      notifier->executeHelp(nullptr, helpFilePath("INTRO1.HLP").c_str(), 3, 0);
      break;
    default:
      break;
  }
}

void OnMultiMediaAdvisor(CWnd* frame) {
  // The desktop's critical-error boxes for a missing disc have no
  // counterpart here: a missing folder is simply not a directory.
  const std::string fallback = cdDrive() + ":\\advisor";
  // The setting may name any folder; without it the fallback applies, "D:\\advisor" when no drive
  // is configured.
  const std::string setting = profileText(applicationTitle().c_str(), "Advisor", fallback.c_str(), 132, kMainSettingsFile);
  const std::string folder = cdFolder(setting, fallback);
  if (folder.empty()) return;
  CurrentDirectory keep;
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  const std::vector<Lesson> lessons = lessonsIn(folder);
  if (lessons.empty()) {
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsNoLessons, folder);
    return;
  }
  VOrdCollect titles;
  // Titles are added in the order of the lessons, so the picked index serves for both. The strings
  // are allocated here and freed once the list box has closed.
  for (const Lesson& l : lessons) titles.add(new VString(l.title.c_str()));
  const int32_t picked = MsgListBox(nullptr, platform::res::ResName(kAdvisorLessonList), &titles);
  titles.freeContents();
  // A negative index means nothing was picked, and no program is started.
  if (picked < 0 || picked >= static_cast<int32_t>(lessons.size())) return;
  WaitCursor wait(frame);
  if (!startProgram({lessons[static_cast<size_t>(picked)].program, {}, folder}))
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsLessonFailed);
}

void OnFinancialPlanner(CWnd* frame) {
  const std::string plannerFolder = platform::path::join(g_appDir.view(), kPlannerFolder);
  const std::string planner = platform::findProgram(plannerFolder, {kPlannerProgram});
  if (planner.empty()) {
    MsgBoxIds(kStop, nullptr, appTitleId, kIdsNoPlanner);
    return;
  }
  const std::string fallback = cdDrive() + ":\\" + kPlannerFolder;
  std::string content = profileText(kPlannerSection, "ContentPath", "", 260, kPlannerSettingsFile);
  if (content.empty()) {
    content = fallback;
    // Written before the disc is looked for, so both paths stay in the settings even if the user
    // then cancels.
    WritePrivateProfileString(kPlannerSection, "ContentPath", content.c_str(), kPlannerSettingsFile);
    WritePrivateProfileString(kPlannerSection, "WorkPath", plannerFolder.c_str(), kPlannerSettingsFile);
  }
  // The folder serves only as a test that the disc is present; it is not passed to the planner.
  if (cdFolder(content, fallback).empty()) return;
  WaitCursor wait(frame);
  if (!startProgram({planner, {}, {}})) MsgBoxIds(kStop, nullptr, appTitleId, kIdsPlannerFailed);
}

// ----- Update, ticker, quotes, server --------------------------------------------------

void OnProgramUpdate(CWnd* frame) {
  // With the newer flag set the user is asked first. Otherwise the dialog object is never shown
  // and serves only to start the update program.
  if (g_updateState & kUpdateStateNewer) {
    CInetUpdateDialog prompt(kUpdateAvailableTemplate, frame);
    prompt.DoModal();
  } else {
    CInetUpdateDialog direct(kUpdateOfferTemplate, frame);
    direct.StartUpdateProgram();
  }
}

void OnLaunchTicker() {
  const std::string dir(g_appDir.view());
  const std::string program = platform::findProgram(dir, {kTickerProgram});
  // A ticker that is not there or does not start is not reported.
  if (program.empty()) {
    std::clog << "\n The ticker program " << kTickerProgram << " is not in " << dir << ".\n";
    return;
  }
  startProgram({program, {}, dir});
}

void OnQuickQuote(CWnd* frame) {
  if (!quoteDialog()) return;
  EnterSymbolDlg ask(frame);
  if (ask.DoModal() != IDOK) return;
  std::string symbol = ask.symbol.str();
  // Trims spaces at both ends: "  ABC " becomes "ABC " and then "ABC". For blanks only, the first
  // erase removes everything, and the second is harmless because npos + 1 wraps to 0.
  symbol.erase(0, symbol.find_first_not_of(' '));
  symbol.erase(symbol.find_last_not_of(' ') + 1);
  if (!symbol.empty()) quoteDialog()(frame ? frame->m_hWnd : nullptr, symbol);
}

void OnServerProperties(CWnd* frame) { RTServer::DisplayServerProperties(frame ? frame->m_hWnd : nullptr); }

// ----- Prompts --------------------------------------------------------------------------

bool commandPrompt(UINT id, std::string& text) {
  // Comes first, so during end-of-day processing every id gets this text, whatever its own prompt
  // would be.
  if (serverProcessingEndOfDay()) {
    text = kEndOfDayPrompt;
    return true;
  }
  if (id >= kCmdWorkspaceListFirst && id <= kCmdWorkspaceListLast) {
    if (!workspaceManager()) return false;
    // Ids in the list range map to a zero-based workspace index: the first id gives 0. A prompt
    // longer than 511 characters is cut by snprintf.
    const std::string name = workspaceManager()->promptName(static_cast<int>(id - kCmdWorkspaceListFirst));
    char buf[512];
    std::snprintf(buf, sizeof buf, kWorkspacePrompt, name.c_str());
    text = buf;
    return true;
  }
  if (id == kIdIdlePrompt && g_delayedNotice) {
    text = kDelayedQuotesPrompt;
    return true;
  }
  // False leaves the text untouched, so the caller can tell that no special prompt applies.
  return false;
}

void turnOnDelayedQuotesNotice() { g_delayedNotice = true; }
bool delayedQuotesNoticeOn() { return g_delayedNotice; }
void resetDelayedQuotesNotice() { g_delayedNotice = false; }

}  // namespace app
