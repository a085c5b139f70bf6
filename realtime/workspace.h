#pragma once
// Workspaces: named groups of the main program's MDI windows. Several can be
// open, exactly one is current and only its windows are visible. A
// workspace is saved to a ".ZWS" file and opened again with its windows,
// their places and contents.
//
// The file is a framework archive (docs/carchive-encoding.md): magic
// 0x29DE3892, version 2 (0 to 2 read), the work area's width and height at
// save time, the window count, the zoomed flag, then one record per window
// front to back. A document record is kind 0, the template's file-new
// name, the placement (16-bit show command, 2 written as 6, then the
// normal rectangle as four signed longs) and the document's own Serialize
// output. A chart record is kind 1, the block's length and the block.
//
// A chart block is a complete archive of the class library: version 1, the
// show command, the normal rectangle as top, bottom, left, right, then the
// chart window; version 2 restores no window. It is read through a private
// temporary file, removed afterwards.
//
// Saves go to a temporary file beside the target that replaces it only
// when the whole file was written, so a failed save keeps the old
// workspace. Rectangles are scaled from the saved work area to the current
// one; a saved extent of 0 or less keeps them as stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx_archive.h"
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afxwin.h"
#include "shell/handover.h"

class ChartMdi;
class VArchiver;
class VRectangle;

namespace realtime {

constexpr int32_t kWorkspaceMagic = 0x29DE3892;
constexpr int32_t kWorkspaceVersion = 2;
constexpr UINT kIdPaneWorkspace = 61454;
constexpr UINT kCmdExit = 50301;
constexpr UINT kCmdWorkspaceFirst = 32903;

constexpr UINT kIdsWorkspaceNotSaved = 460;
constexpr UINT kIdsWorkspaceNotOpened = 477;
constexpr UINT kIdsWorkspaceNothingToSave = 7352;

// The system's texts of the workspace messages and dialogs.
constexpr const char* kNoWorkspaceText = "No WorkSpace";
constexpr const char* kUntitledText = "UNTITLED";
constexpr const char* kSaveFailedText = "The workspace could not be saved.  The file on disk was left as it was.";
constexpr const char* kOpenFailedText = "The workspace file could not be opened or read.";
constexpr const char* kOpenFilter = "Workspace files (*.zws)|*.zws|Chart groups (*.grp)|*.grp|All files (*.*)|*.*|";
constexpr const char* kOpenTitle = "Open Workspace";
constexpr const char* kSaveTitle = "Save Workspace As";
constexpr const char* kSaveFilter = "Workspace files (*.zws)|*.zws|All files (*.*)|*.*|";
constexpr const char* kEndOfDayText =
    "The data server is processing its end-of-day data.  Please open the workspace when it has finished.";
constexpr const char* kNothingToSaveText =
    "This workspace holds only data sheets, which are not kept in workspace files, so nothing was saved.";
constexpr const char* kDailyLimitText =
    "Some charts of this workspace use securities whose data is limited to the local database.";
constexpr const char* kIntradayLimitText =
    "Some intraday charts of this workspace use securities whose intraday data is limited to the local database.";
constexpr const char* kSaveChangesText = "Save changes to %s?";

// ----- Pieces of the model that the tests reach directly --------------------------------

// A saved rectangle on the current work area: each coordinate times the
// current extent over the saved one (32-bit). A saved extent of 0 or less
// keeps the rectangle as stored.
RECT scaleSavedRect(const RECT& saved, int32_t savedWidth, int32_t savedHeight, int32_t width, int32_t height);

// The framework's shortening of a path for the recent-file list: the whole
// path when it fits in `maxChars`, else the root, "...", and as many of the
// last folders as fit, at least the file name.
std::string abbreviatePath(const std::string& path, size_t maxChars);

// The Window menu's item text of the workspace at `position`: "&%d " with
// (position + 1) modulo 10, then the display name with "&" doubled.
std::string workspaceMenuText(int position, const std::string& displayName);

struct WorkspaceHeader {
  int32_t version = kWorkspaceVersion;
  int32_t width = 0;
  int32_t height = 0;
  int32_t count = 0;
  int32_t zoomed = 0;
};
// Reads magic and version (a wrong magic or a version above 2 raise a
// CArchiveException badSchema), then the work area, count and zoomed flag.
WorkspaceHeader readWorkspaceHeader(CArchive& ar);
void writeWorkspaceHeader(CArchive& ar, const WorkspaceHeader& header);

// The work area now (SPI_GETWORKAREA); tests change it through the shell model.
SIZE currentWorkArea();

// ----- The new-workspace dialog ---------------------------------------------------------

constexpr UINT kIddNewWorkspace = 5177;
constexpr int kIdcWindowKinds = 8021;

// The first window of a new workspace: its kind (0 quote list, 1 news, 2
// chart, 3 portfolio, 4 time and sales) in `m_choice`, preset to a chart;
// OK or a double click takes the selected entry, -1 when none is selected.
class CNewWorkSpaceDlg : public CDialog {
 public:
  explicit CNewWorkSpaceDlg(CWnd* parent = nullptr) : CDialog(kIddNewWorkspace, parent) {}
  BOOL OnInitDialog() override;
  int m_choice = 2;

 protected:
  void OnOK() override;
  afx_msg void OnDoubleClick() { OnOK(); }
  DECLARE_MESSAGE_MAP()

 private:
  CListBox m_list;
};

// ----- Workspaces -----------------------------------------------------------------------

class CWorkSpaceManager;

class CWorkSpace : public CObject, public app::WorkspaceManagerAccess::Workspace {
 public:
  explicit CWorkSpace(CWorkSpaceManager& owner, const std::string& name) : owner_(owner), name_(name) {}

  struct Member {
    CDocument* document = nullptr;
    ChartMdi* chart = nullptr;  // a chart or data-sheet window
    bool isChart = false;       // a chart (written to the file), not a data sheet
  };

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  std::string displayName(const std::string& currentDirectory) const;
  bool ContainsView(const ChartMdi* window) const;
  bool ContainsDocument(const CDocument* document) const;
  bool IsEmpty() const;
  bool IsModified() const;
  void UpdateModified(bool modified);
  bool AddMember(const Member& member);
  bool RemoveMember(const void* window);
  void Show();
  void Hide();
  void CloseMembers();
  bool SaveModified(CWnd* parent);
  bool Save(CWnd* parent, bool saveAs);
  // Reads the records after magic and version; raises on failure.
  void Load(CArchive& ar, int32_t version);
  const std::vector<Member>& members() const { return members_; }
  bool hasFile() const { return hasFile_; }
  void setHasFile(bool on) { hasFile_ = on; }
  bool closing() const { return closing_; }
  const RECT* restoreRect() const { return restoreRect_; }

  // app::WorkspaceManagerAccess::Workspace
  bool containsView(const ChartMdi* window) const override { return ContainsView(window); }
  void updateModified(int16_t modified) override { UpdateModified(modified != 0); }
  int windowCount() const override { return static_cast<int>(members_.size()); }
  bool suppressesQuestions() const override { return closing_; }

 private:
  void write(CArchive& ar);
  void writeChart(CArchive& ar, ChartMdi* window);
  // A chart record after its kind: the block, through a private file.
  void restoreChart(CArchive& ar, int32_t savedWidth, int32_t savedHeight, SIZE area);
  // The data service's notices that the load's charts meet, each collected
  // once and only while not yet told in this run; told after a good load.
  struct LoadNotices {
    bool dailyLimit = false;
    bool intradayLimit = false;
    bool notLive = false;
  };
  void collectNotices(ChartMdi* window);
  void tellLoadNotices(CWnd* parent);
  LoadNotices notices_;
  friend class CWorkSpaceManager;
  CWorkSpaceManager& owner_;
  std::string name_;
  std::vector<Member> members_;
  bool modified_ = false;
  const RECT* restoreRect_ = nullptr;
  bool closing_ = false;
  bool quiet_ = false;
  CWnd* activeWindow_ = nullptr;
  bool zoomed_ = false;
  bool hasFile_ = false;
};

class CWorkSpaceManager : public app::WorkspaceManagerAccess {
 public:
  CWorkSpaceManager();
  ~CWorkSpaceManager() override;

  // The main window: its menu takes the workspace list, its status bar the
  // pane 61454 (through `paneSink`, the frame's SetPaneText).
  void setMainFrame(CWnd* frame) { frame_ = frame; }
  void setPaneSink(std::function<void(const std::string&)> sink) { paneSink_ = std::move(sink); }
  // The folder of new workspaces (the main window's workspace path).
  void setWorkspaceDirectory(const std::string& dir) { directory_ = dir; }
  const std::string& workspaceDirectory() const { return directory_; }
  // The library's file dialog: the chosen path, empty when cancelled. Without
  // one, choosing a file is cancelled.
  using FileChooser = std::function<std::string(bool open, const std::string& dir, const std::string& name,
                                                const char* filter, const char* title)>;
  void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  const FileChooser& fileChooser() const { return chooser_; }
  // Makes the chart window of a chart block (the program's
  // RestoreChartFromArchive): the block's archive, the show state of the new
  // window (-1 maximised, 0 as stored) and its place or null. Null when no
  // window was made. Without one, a workspace with a chart does not open.
  using ChartRestorer = std::function<ChartMdi*(VArchiver& block, int showState, const VRectangle* frame)>;
  void setChartRestorer(ChartRestorer restorer) { restorer_ = std::move(restorer); }
  // Writes a chart window into its block after the block's head, as the
  // library writes objects, with the chart's archive form set to the
  // workspace form; false when it could not. The chart engine hands it
  // over; without one, a workspace holding a chart is not saved.
  using ChartWriter = std::function<bool(VArchiver& block, ChartMdi* window)>;
  void setChartWriter(ChartWriter writer) { writer_ = std::move(writer); }
  // Older group files (".GRP", chosen in the open dialog): the reader gives
  // the chart file names and their places, false after telling why it could
  // not (the program's ReadChartArchive); the opener opens one chart file at
  // its place, null after telling why (the program's OpenChartFile). Names
  // without a drive are taken in the chart folder.
  using GroupReader = std::function<bool(const std::string& path, std::vector<std::string>& charts,
                                         std::vector<RECT>& places)>;
  using ChartOpener = std::function<ChartMdi*(const std::string& path, const RECT* place)>;
  void setGroupReader(GroupReader reader) { groupReader_ = std::move(reader); }
  void setChartOpener(ChartOpener opener) { chartOpener_ = std::move(opener); }

  int AddWorkSpace(const std::string& name);
  bool AddChartWindow(ChartMdi* window, bool isChart = true);
  bool AddDocumentWindow(CDocument* document);
  bool RemoveChartWindow(ChartMdi* window);
  bool RemoveDocumentWindow(CDocument* document);
  CWorkSpace* GetCurrentWorkSpace() const { return GetWorkSpace(current_); }
  CWorkSpace* GetWorkSpace(int index) const;
  int GetCount() const { return static_cast<int>(spaces_.size()); }
  int FindWorkSpaceByName(const std::string& name) const;
  CWorkSpace* FindWorkSpaceOfView(const ChartMdi* window) const;
  CWorkSpace* FindWorkSpaceOfDocument(const CDocument* document) const;
  bool SetCurrentWorkSpace(int index, bool force);
  bool ActivateNext(bool forward, bool force);
  void CloseCurrentWorkSpace(int next);
  int OpenWorkSpace(CWnd* parent, const char* path);
  bool SaveCurrentWorkSpace(CWnd* parent, bool saveAs);
  bool SaveModifiedAll(CWnd* parent);
  // Closes every workspace; the names of those with a file become the
  // reopen list.
  void CloseAll();
  const std::vector<std::string>& reopenList() const { return reopen_; }
  const std::string& lastWorkspace() const { return lastWorkspace_; }
  void UpdateWindowMenu();
  void UpdatePane();
  std::string paneText() const;
  bool busy() const { return busy_; }
  // The next default name: "<dir>WorkSpace<n>" past every existing file.
  std::string nextDefaultName();

  // app::WorkspaceManagerAccess
  int currentIndex() const override { return current_; }
  int createEmptyWorkspace() override { return AddWorkSpace(""); }
  void prepareWorkspace(int index) override;
  void setCurrentWorkspace(int index) override { SetCurrentWorkSpace(index, true); }
  bool setBusy(bool busy) override {
    const bool was = busy_;
    busy_ = busy;
    return was;
  }
  bool holdsWindows(int index) const override;
  void closeCurrentWorkspace(int returnTo) override { CloseCurrentWorkSpace(returnTo); }
  void updateWindowMenu() override { UpdateWindowMenu(); }
  INT_PTR runNewWorkspaceDialog(CWnd* parent, int& kind) override;
  void openWorkspace(HWND owner) override;
  void saveCurrentWorkspace(HWND owner, bool saveAs) override;
  void activateNext(bool forward) override { ActivateNext(forward, false); }
  std::string promptName(int index) const override;
  void addChartWindow(ChartMdi* window) override { AddChartWindow(window); }
  void removeChartWindow(ChartMdi* window) override { RemoveChartWindow(window); }
  // A data sheet is kept in a member's window slot by its address only: it
  // is never written to the file.
  void addSheetWindow(CMDIChildWnd* window) override { AddChartWindow(reinterpret_cast<ChartMdi*>(window), false); }
  void removeSheetWindow(CMDIChildWnd* window) override { removeWindow(window, false); }
  Workspace* currentWorkspace() override { return GetCurrentWorkSpace(); }

 private:
  friend class CWorkSpace;
  bool ensureCurrent();
  bool removeWindow(const void* window, bool isDocument);
  bool openGroup(const std::string& path, CWorkSpace& ws);
  std::vector<std::unique_ptr<CWorkSpace>> spaces_;
  int current_ = -1;
  bool busy_ = false;
  bool closingCurrent_ = false;
  int counter_ = 1;
  CWnd* frame_ = nullptr;
  std::function<void(const std::string&)> paneSink_;
  FileChooser chooser_;
  ChartRestorer restorer_;
  ChartWriter writer_;
  GroupReader groupReader_;
  ChartOpener chartOpener_;
  std::string directory_;
  std::vector<std::string> reopen_;
  std::string lastWorkspace_;
};

}  // namespace realtime
