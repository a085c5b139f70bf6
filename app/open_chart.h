#pragma once
// Services of the main frame that many dialogs and commands share: opening a
// chart window from a chart file or from a workspace archive, reading a
// chart archive's companion objects, loading a security list from a data
// directory, importing formulas or system tests from another list file, and
// the last step of start-up.
//
// The chart windows themselves belong to the chart engine, which hands the
// shell what it needs through ChartWindows (shell/handover.h). Until it does,
// the shell finds and opens the files, restores what it changed and reports
// that no chart window could be made; it never pretends one opened.
#include <cstdint>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "shell/handover.h"

class ChartMdi;
class SecurityList;
class VArchiver;
class VObject;
class VPathString;
class VRectangle;
class VString;
class VWindow;

namespace app {

constexpr UINT kCmdOpenChart = 53264;
constexpr UINT kCmdImportIndicators = 54653;
constexpr UINT kCmdImportSystems = 54654;
constexpr UINT kCmdSecuritySetup = 54663;

constexpr UINT kIdsChartNotOpened = 476;
constexpr UINT kIdsChartArchiveNotRead = 477;
constexpr UINT kIdsChartFilter = 530;
constexpr UINT kIdsChartTitle = 534;
constexpr UINT kIdsIndicatorFilter = 5123;
constexpr UINT kIdsIndicatorTitle = 5124;
constexpr UINT kIdsSystemFilter = 5129;
constexpr UINT kIdsSystemTitle = 5130;
constexpr UINT kIdsImported = 5131;
constexpr UINT kIdsImportMissing = 5134;
constexpr UINT kIdsImportNotAList = 5137;
constexpr UINT kIdsMinuteBarsLimited = 8123;
constexpr UINT kIdsPurchase = 8124;
constexpr UINT kIdsIntradayStudiesRemoved = 8125;
constexpr UINT kIdsNoChartWindows = 24010;
constexpr UINT kIdsOwnListUnreadable = 24011;
constexpr UINT kIdsOwnListNotSaved = 24012;

// The archive form of charts inside a workspace.
constexpr int32_t kWorkspaceChartForm = 0x1A6E3DFB;
constexpr const char* kWorkspaceChartName = "KLUDGE";
constexpr const char* kImportListTemplate = "VerifyImportList";

// Open Chart: the chart engine is there and the server is not processing
// its end-of-day data.
BOOL CanOpenChart();

}  // namespace app

// A chart window from a chart file; takes `path` and deletes it (the
// window keeps the name). Null for a null or empty path, a file that does not open or
// read, a window that closed itself, or no chart engine. The current
// directory and the show state of new windows are as before on every path.
ChartMdi* OpenChartFile(VPathString* path, int showState, const VRectangle* frame);
// A chart window of a workspace archive, read in the program directory.
ChartMdi* RestoreChartFromArchive(VArchiver& archive, int showState, const VRectangle* frame);
// The two objects after the chart window of a chart archive; 1, or 0 after
// message 477.
int ReadChartArchive(const VPathString* path, VObject* first, VObject* second);
// Loads the list of a data directory in the format found there (asking
// when there are several); with the own format a list that showed a group
// shows the default group's file of the directory, when it has one.
// Returns 1.
int OpenSecurityList(SecurityList* list, VString* directory, VWindow* parent);
// 53264.
void OnOpenChart(CWnd* frame);
// 54653 (custom indicators) and 54654 (system tests): merges the entries
// of another list file into the program's own list.
void OnImportFormulas(UINT id, CWnd* frame);
// After the command line: the data CD's first security set-up, and the
// start counter past its first start. Returns 1.
int FinishStartup(CWnd* frame);
// Tests: the data CD's check may run again.
void resetFinishStartup();
