#pragma once
// What later parts of the program hand the shell so that its commands can
// reach them: the chart engine's windows, the workspace manager, the quote
// dialog and the pages of the Options sheet that other parts supply. Until
// a part hands itself over, the commands that need it stay disabled (or say
// that the feature is not there); nothing here pretends.
//
// Every setter answers the previous value, so a caller can put it back; the
// Scoped* classes do that for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/scoped_hook.h"
#include "platform/mfcwin/afxwin.h"

class CPropertyPage;
class ChartMdi;
class VArchiver;
class VObject;
class VPathString;
class VRectangle;

class VView;

namespace app {

// ----- The chart engine -----------------------------------------------------------------

// What the shell needs of the chart engine.
class ChartWindows {
 public:
  virtual ~ChartWindows() = default;

  // ChartMdi::setInitialShowState: the show state of windows that open
  // next (-1 maximised, 0 at their stored place); answers the previous one.
  virtual int setInitialShowState(int showState) = 0;

  struct ReadRequest {
    // The chart file's path (a chart file) or null (a workspace); the
    // window takes its name, the caller keeps the path.
    VPathString* path = nullptr;
    const VRectangle* frame = nullptr;  // the stored place, or null
    // A workspace's chart: the workspace form, the placeholder file name,
    // and the file names cleared again after the read.
    bool fromWorkspace = false;
  };
  struct LoadReport {
    bool minuteBarsLimited = false;        // by the service plan
    bool intradayStudiesRemoved = false;  // indicators and trend lines of intraday charts
  };
  enum class Read { Window, Failed, ClosedItself };
  // A chart window made with the default constructor, set up (frame
  // rectangle, the main frame, the security loader, the file name) and read
  // from the archive. With Failed and ClosedItself no window is left.
  virtual Read readChartWindow(VArchiver& archive, const ReadRequest& request, ChartMdi*& window,
                               LoadReport& report) = 0;
  // Reads a chart window into a temporary reader and then the two objects
  // after it; false when any read failed.
  virtual bool readCompanions(VArchiver& archive, VObject* first, VObject* second) = 0;
  // The active MDI child closes its auxiliary windows when it is a chart.
  virtual void closeAuxiliaryWindows() = 0;
  // The chart selection dialog in its open-file mode: a chart file, empty
  // when cancelled.
  virtual std::string chooseChartFile(CWnd* frame, const std::string& directory, const std::string& filter,
                                      const std::string& title) = 0;
};
ChartWindows* setChartWindows(ChartWindows* charts);
ChartWindows* chartWindows();

// ----- New charts ----------------------------------------------------------------------

// File > New Chart: the chart dialogs' new-chart dialog over the frame's
// view; 1 when windows opened. Start-up hands it over.
class NewCharts {
 public:
  virtual ~NewCharts() = default;
  virtual int16_t openNewCharts(VView* frame) = 0;
};
NewCharts* setNewCharts(NewCharts* charts);
NewCharts* newCharts();

// ----- Batch chart printing -------------------------------------------------------------
// File > Print Batch Chart (49764): the program's batch-print settings set up
// and, when confirmed, printed. Start-up hands it over.
class BatchPrintCommands {
 public:
  virtual ~BatchPrintCommands() = default;
  virtual void printBatchCharts(CWnd* frame) = 0;
};
BatchPrintCommands* setBatchPrintCommands(BatchPrintCommands* commands);
BatchPrintCommands* batchPrintCommands();

// ----- The scan engine ------------------------------------------------------------------
// The frame's scan commands (53365 and 54659) reach the scan engine here.
class ScanCommands {
 public:
  virtual ~ScanCommands() = default;
  // Sets up and runs the program's interactive scan.
  virtual void scan(CWnd* frame) = 0;
  // Shows the results of the last scan again.
  virtual void showLastResults() = 0;
  // A scan runs now (the scan command is disabled meanwhile).
  virtual bool running() const = 0;
  // The main window is being closed: a scan of this engine that runs is
  // cancelled and the frame is closed again once the scan has ended (true);
  // false when none runs and the frame may close now.
  virtual bool cancelForClose(CWnd*) { return false; }
};
ScanCommands* setScanCommands(ScanCommands* commands);
ScanCommands* scanCommands();

// ----- The workspace manager ------------------------------------------------------------

// What the commands need of the workspace manager; the quote and news
// windows hand theirs over with setWorkspaceManager.
class WorkspaceManagerAccess {
 public:
  virtual ~WorkspaceManagerAccess() = default;
  // The index of the current workspace, -1 when there is none.
  virtual int currentIndex() const = 0;
  // A new, empty, unnamed workspace: its index, -1 when none could be made.
  virtual int createEmptyWorkspace() = 0;
  // Prepares the workspace's folder.
  virtual void prepareWorkspace(int index) = 0;
  virtual void setCurrentWorkspace(int index) = 0;
  // Sets the busy flag and answers the one before.
  virtual bool setBusy(bool busy) = 0;
  virtual bool holdsWindows(int index) const = 0;
  // Closes the current workspace and makes `returnTo` current.
  virtual void closeCurrentWorkspace(int returnTo) = 0;
  // Rebuilds the workspace list of the Window menu.
  virtual void updateWindowMenu() = 0;
  // The new-workspace dialog: IDOK with the first window's kind (0 to 4).
  virtual INT_PTR runNewWorkspaceDialog(CWnd* parent, int& kind) = 0;
  // Asks for a workspace file and opens it.
  virtual void openWorkspace(HWND owner) = 0;
  virtual void saveCurrentWorkspace(HWND owner, bool saveAs) = 0;
  // Makes the next (or previous) workspace current, wrapping.
  virtual void activateNext(bool forward) = 0;
  // The name that the Window menu's prompt shows for a workspace: its own
  // name, relative to the current directory when it has no file of its
  // own; empty when there is no such workspace.
  virtual std::string promptName(int index) const = 0;

  // What a chart window needs of a workspace.
  class Workspace {
   public:
    virtual ~Workspace() = default;
    virtual bool containsView(const ChartMdi* window) const = 0;
    virtual void updateModified(int16_t modified) = 0;
    virtual int windowCount() const = 0;
    // Set while the workspace itself closes its windows: they ask nothing.
    virtual bool suppressesQuestions() const = 0;
  };
  // Adds the window to the current workspace (an untitled one is made when
  // there is none); takes it out again, closing a workspace left empty.
  // A manager that keeps no chart windows holds none and has no current
  // workspace to offer them.
  virtual void addChartWindow(ChartMdi*) {}
  virtual void removeChartWindow(ChartMdi*) {}
  // The same for a data sheet window, a member that is not written to the
  // workspace's file.
  virtual void addSheetWindow(CMDIChildWnd*) {}
  virtual void removeSheetWindow(CMDIChildWnd*) {}
  virtual Workspace* currentWorkspace() { return nullptr; }
};
WorkspaceManagerAccess* setWorkspaceManager(WorkspaceManagerAccess* manager);
WorkspaceManagerAccess* workspaceManager();

// ----- The quote dialog -----------------------------------------------------------------

// The quote dialog of one symbol under a parent (the real-time part's
// DisplaySymbolAtAGlanceDlg); Quick Quote is disabled until it is handed over.
using QuoteDialog = std::function<void(HWND parent, const std::string& symbol)>;
QuoteDialog setQuoteDialog(QuoteDialog dialog);
const QuoteDialog& quoteDialog();

// ----- Pages of the Options sheet -------------------------------------------------------

// The four pages that other parts of the program supply, by their place.
enum class OptionsPage { DataFeed = 1, QuoteWatch = 2, PagerInfo = 3, EmailInfo = 5 };
using OptionsPageMaker = std::function<std::unique_ptr<CPropertyPage>()>;
// Installs (or with an empty maker removes) the maker of a page.
OptionsPageMaker setOptionsPageMaker(OptionsPage page, OptionsPageMaker maker);
const OptionsPageMaker& optionsPageMaker(OptionsPage page);

// ----- Scoped hand-overs for tests ------------------------------------------------------

template <auto Set, typename Value>
using ScopedHandover = platform::ScopedHook<Set, Value>;
using ScopedChartWindows = ScopedHandover<&setChartWindows, ChartWindows*>;
using ScopedScanCommands = ScopedHandover<&setScanCommands, ScanCommands*>;
using ScopedWorkspaceManager = ScopedHandover<&setWorkspaceManager, WorkspaceManagerAccess*>;
using ScopedQuoteDialog = ScopedHandover<&setQuoteDialog, QuoteDialog>;

class ScopedOptionsPageMaker {
 public:
  ScopedOptionsPageMaker(OptionsPage page, OptionsPageMaker maker)
      : page_(page), previous_(setOptionsPageMaker(page, std::move(maker))) {}
  ~ScopedOptionsPageMaker() { setOptionsPageMaker(page_, std::move(previous_)); }
  ScopedOptionsPageMaker(const ScopedOptionsPageMaker&) = delete;
  ScopedOptionsPageMaker& operator=(const ScopedOptionsPageMaker&) = delete;

 private:
  OptionsPage page_;
  OptionsPageMaker previous_;
};

}  // namespace app
