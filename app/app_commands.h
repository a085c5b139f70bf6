#pragma once
// Commands of the main frame and the application object that live in the
// shell: workspaces, the Options sheet, the Help menu's programs and help
// files, the program update, the taskbar ticker, Quick Quote, the server's
// properties, and the status-bar prompts. Each command is a function the
// frame's handler calls, with an enable test for its update handler.
//
// The workspace manager and the quote dialog belong to parts of the
// program that come later; they hand themselves over through
// shell/handover.h, and until they do their commands are disabled.
// Programs are started by full path, with their arguments as a list and
// nothing of this process inherited (platform/win32/process.h).
#include <functional>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "shell/handover.h"

class VWindow;

namespace app {

// ----- Command ids ----------------------------------------------------------------------

constexpr UINT kCmdNewWorkspace = 32898;
constexpr UINT kCmdSaveWorkspace = 49376;
constexpr UINT kCmdSaveWorkspaceAs = 32902;
constexpr UINT kCmdOpenWorkspace = 53265;
constexpr UINT kCmdCloseWorkspace = 49771;
constexpr UINT kCmdOptions = 32873;
constexpr UINT kCmdAdvisor = 32929;
constexpr UINT kCmdPlanner = 32928;
constexpr UINT kCmdGlossary = 32931;
constexpr UINT kCmdPrimer = 32930;
constexpr UINT kCmdIntroduction = 32942;
constexpr UINT kCmdProgramUpdate = 32935;
constexpr UINT kCmdLaunchTicker = 32991;
constexpr UINT kCmdQuickQuote = 32965;
constexpr UINT kCmdNextWorkspace = 32984;
constexpr UINT kCmdPreviousWorkspace = 32985;
constexpr UINT kCmdServerProperties = 32990;
constexpr UINT kCmdServiceStatus = 32995;
constexpr UINT kCmdWorkspaceListFirst = 32903;
constexpr UINT kCmdWorkspaceListLast = 32912;
constexpr UINT kIdIdlePrompt = 57345;
// The new-window commands that a new workspace's first window comes from,
// by the kind the new-workspace dialog answers (0 to 4).
constexpr UINT kNewWindowCommands[5] = {32882, 32875, 50295, 32966, 32877};

// ----- Texts ----------------------------------------------------------------------------

constexpr UINT kIdsEndOfDay = 875;
constexpr UINT kIdsNoLessons = 5202;
constexpr UINT kIdsLessonFailed = 5203;
constexpr UINT kIdsInsertCd = 5794;
constexpr UINT kIdsNoPlanner = 5795;
constexpr UINT kIdsPlannerFailed = 5796;
constexpr const char* kNoWindowRights =
    "You have no rights to create any workspace windows. Please contact your system administrator for assistance.";
constexpr const char* kEndOfDayPrompt = "Updating Real-Time Database";
constexpr const char* kDelayedQuotesPrompt = "Symbols marked with (d) are delayed at least 20 minutes.";
constexpr const char* kWorkspacePrompt = "Change to workspace %s";
constexpr const char* kAdvisorLessonList = "ADVISOR_LESSON_LIST";
constexpr const char* kTickerProgram = "zevticker.exe";
constexpr const char* kPlannerFolder = "finplan";
constexpr const char* kPlannerProgram = "tarqel.exe";
constexpr const char* kPlannerSettingsFile = "VELDORIX.INI";
constexpr const char* kPlannerSection = "TARQEL";

// ----- The data server ------------------------------------------------------------------

// Whether the data server is processing its end-of-day data: the installed
// source's answer (tests install their own), else the server's.
bool serverProcessingEndOfDay();
using EndOfDaySource = std::function<bool()>;
// Installs a source (empty: the server's) and returns the one it replaces.
EndOfDaySource setEndOfDaySource(EndOfDaySource source);
using ScopedEndOfDaySource = ScopedHandover<&setEndOfDaySource, EndOfDaySource>;

// ----- Enable tests ---------------------------------------------------------------------

// New and Open Workspace: a manager, and no end-of-day processing.
BOOL CanCreateOrOpenWorkspace();
// Save, Save As and Close Workspace: a current workspace.
BOOL HasCurrentWorkspace();
// Next and Previous Workspace.
BOOL CanSwitchWorkspace();
BOOL CanQuickQuote();
// The client library is bound (it owns the properties dialog).
BOOL CanShowServerProperties();

// ----- Commands -------------------------------------------------------------------------

void OnNewWorkspace(CWnd* frame);
void OnOpenWorkspace(CWnd* frame);
void OnSaveWorkspace(CWnd* frame, bool saveAs);
void OnNextWorkspace(bool forward);
// The Options sheet over the frame, at its first page. On OK the open
// quote lists and portfolios take the new options (through the hook their
// documents install; without it nothing more happens).
INT_PTR OnOptions(CWnd* frame);
using OptionsAppliedHook = std::function<void()>;
// Installs the hook (empty: none) and returns the one it replaces.
OptionsAppliedHook setOptionsAppliedHook(OptionsAppliedHook hook);
using ScopedOptionsAppliedHook = ScopedHandover<&setOptionsAppliedHook, OptionsAppliedHook>;
// Further hooks beside the one above, each window kind its own (quote
// lists, portfolios): all run after OK, in the order they were added.
// Answers a key for removeOptionsAppliedHook.
int addOptionsAppliedHook(OptionsAppliedHook hook);
void removeOptionsAppliedHook(int key);
// Glossary and primer (for the frame's library view), the product
// introduction: their help files' contents.
void OnHelpFile(UINT id, VWindow* libraryView);
std::string helpFilePath(const char* fileName);
void OnMultiMediaAdvisor(CWnd* frame);
void OnFinancialPlanner(CWnd* frame);
void OnProgramUpdate(CWnd* frame);
void OnLaunchTicker();
void OnQuickQuote(CWnd* frame);
void OnServerProperties(CWnd* frame);

// ----- Status-bar prompts ---------------------------------------------------------------

// The prompt of a command when the shell has its own: true with the text.
// Otherwise the frame's (the framework's text, expanded when it begins
// with "~").
bool commandPrompt(UINT id, std::string& text);
// The delayed-quotes notice: once on, the idle prompt for the rest of the run.
void turnOnDelayedQuotesNotice();
bool delayedQuotesNoticeOn();
// Tests: the notice off again.
void resetDelayedQuotesNotice();

}  // namespace app
