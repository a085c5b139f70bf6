/*
 * Connects the price database and the maintenance dialogs to the program's windows through
 * registered callbacks and service objects, and opens those dialogs for the frame.
 * Information-line texts are shown directly on the user-interface thread; from another thread they
 * are stored under a lock and a posted message has the relay window fetch them. The maintenance
 * dialog stays shut until installSecurityMaintenance has run. The data sheet services are separate
 * and last as long as the handle returned for them.
 */
#include "app/secmaint_services.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/app_commands.h"
#include "app/open_chart.h"
#include "chart/chart_choose.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"
#include "platform/wincore/window.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/shellhooks.h"
#include "secmaint/download/download_import.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/import/filetypes.h"
#include "secmaint/export/exportsec.h"
#include "secmaint/import/secimport.h"
#include "secmaint/maintenance/securitymaint.h"
#include "app/startup.h"
#include "secmaint/selection/securityselect.h"
#include "secdb/derived/securitygroup.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "app/mainframe.h"
#include "shell/msgbox.h"
#include "shell/windows/billboard.h"
#include "shell/windows/infoline.h"
#include "shell/windows/progress.h"

namespace app {

namespace {

// Shows a single line: the second text is ignored, and a null first text leaves the board as it
// is. The board goes with this object.
class BoardProgress final : public secdb::ListProgress {
 public:
  BoardProgress(VWindow* parent, const std::string& text)
      : board_(std::make_unique<BillBoard>(parent, text.c_str(), 1, board::MessageBoard, 0)) {}
  void setText(const char* first, const char*) override {
    if (first) board_->setText(first);
  }

 private:
  std::unique_ptr<BillBoard> board_;
};

// The window gets the address of cancel_, so cancelled() sees what the window writes there. The
// destructor body frees the window before the members go, which keeps that address valid for the
// window's whole life.
class StatusProgress final : public secdb::ListProgress {
 public:
  StatusProgress(VWindow* parent, const std::string& title) : window_(new RankSystemsStatus(parent, title.c_str(), &cancel_)) {}
  ~StatusProgress() override { window_->free(); }
  void setText(const char* first, const char* second) override { window_->setText(first, second); }
  bool cancelled() const override { return cancel_ != 0; }

 private:
  int16_t cancel_ = 0;
  RankSystemsStatus* window_;
};

// WM_APP is 0x8000, so this is 0x8164, inside the range left to applications for their own
// messages.
constexpr UINT kInfoLineMessage = WM_APP + 0x164;
constexpr const char* kRelayClass = "ZevListUiRelay";

// The relay window that carries the worker's texts to the user-interface
// thread is a window-system object: it is made when the shell's ListUi is
// taken and destroyed by endShellListUi, while the window system is still
// there. The ListUi itself lives on, so a worker that still holds it only
// loses its texts.
class ShellListUi final : public secdb::ListUi {
 public:
  // Whichever thread first calls instance() is recorded as the user-interface thread for good, so
  // the first use must happen there.
  ShellListUi() : uiThread_(GetCurrentThreadId()) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &ShellListUi::relayProc;
    wc.lpszClassName = kRelayClass;
    RegisterClass(&wc);
  }

  void openRelay() {
    // A window's messages go to the thread that created it, so a relay made on a worker would
    // deliver its texts on the wrong thread.
    if (GetCurrentThreadId() != uiThread_) return;
    std::lock_guard hold(lock_);
    if (!relay_) relay_ = CreateWindow(kRelayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void closeRelay() {
    HWND relay = nullptr;
    {
      std::lock_guard hold(lock_);
      // The handle is taken out under the lock but destroyed after it, because DestroyWindow calls
      // the window procedure and the mutex is not recursive. From here on infoLine finds no relay
      // and drops its text.
      std::swap(relay, relay_);
      pending_.clear();
    }
    if (relay) DestroyWindow(relay);
  }

  std::unique_ptr<secdb::ListProgress> board(VWindow* parent, const std::string& text) override {
    return std::make_unique<BoardProgress>(parent, text);
  }
  std::unique_ptr<secdb::ListProgress> status(VWindow* parent, const std::string& title, const std::string& first,
                                              const std::string& second) override {
    auto progress = std::make_unique<StatusProgress>(parent, title);
    progress->setText(first.c_str(), second.c_str());
    return progress;
  }
  void infoLine(const std::string& text) override {
    if (GetCurrentThreadId() == uiThread_) {
      show(text);
      return;
    }
    // Another thread never touches the frame's windows: without the relay
    // the text has nowhere to go.
    std::lock_guard hold(lock_);
    // The test and the post share one hold of the lock, so closeRelay cannot take the relay away
    // between them.
    if (!relay_) return;
    pending_ = text;
    PostMessage(relay_, kInfoLineMessage, 0, 0);
  }
  void waitCursor(bool on) override {
    if (!notifier) return;
    on ? notifier->beginWait() : notifier->endWait();
  }
  void yield() override {
    if (notifier) notifier->yield();
  }

  static ShellListUi& instance() {
    static ShellListUi ui;
    return ui;
  }

 private:
  static void show(const std::string& text) {
    if (g_infoLine) g_infoLine->setText(text.c_str());
  }
  static LRESULT relayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != kInfoLineMessage) return DefWindowProc(hwnd, msg, wp, lp);
    ShellListUi& self = instance();
    std::string text;
    {
      // Only the swap needs the lock; the text is shown after its release, so a worker calling
      // infoLine does not wait for the frame's window.
      std::lock_guard hold(self.lock_);
      text.swap(self.pending_);
    }
    show(text);
    return 0;
  }

  const DWORD uiThread_;
  HWND relay_ = nullptr;
  std::mutex lock_;
  std::string pending_;
};

// Fits OpenSecurityList to the plain function pointer that setProgramServices takes; a null
// directory becomes an empty string.
int openListOnDirectory(SecurityList* list, const char* directory, VWindow* owner) {
  VString dir(directory ? directory : "");
  return OpenSecurityList(list, &dir, owner);
}

}  // namespace

secdb::ListUi& shellListUi() {
  ShellListUi& ui = ShellListUi::instance();
  ui.openRelay();
  return ui;
}

void endShellListUi() {
  ShellListUi& ui = ShellListUi::instance();
  // A ListUi that someone else has set since stays in place. The shell's own is withdrawn before
  // its relay closes, so later look-ups no longer find it.
  if (&secdb::listUi() == &ui) secdb::setListUi(nullptr);
  ui.closeRelay();
}

namespace {
bool g_maintenanceInstalled = false;
}

bool securityMaintenanceInstalled() { return g_maintenanceInstalled; }

void runSecurityImport(HWND frame) {
  // The constructor runs the whole dialog, so nothing more is called on the object.
  SecImportDlg dialog(frame ? VWindow::of(frame) : nullptr);
}

void runSecurityExport(HWND frame) {
  if (!appSecurityList) return;
  VWindow* parent = frame ? VWindow::of(frame) : nullptr;
  SecurityGroup group;
  const std::string title = app::idText(secmaint::kIdsExportSelectTitle);
  SecuritySelectDlg select(parent, appSecurityList, &group, secmaint::kExportHelpContext, title.c_str(), nullptr, 1,
                           nullptr, nullptr, 0, nullptr, 1, 1, nullptr, 0, 0);
  // The dialog has already ended when its constructor returns, so accepted and the group hold the
  // user's answer here. Leaving without accepting and checking nothing both end the export.
  if (!select.accepted || group.count() == 0) return;
  ExportSecDlg dialog(&group, appSecurityList, parent);
}

// The chart's security selection: one security, the compact layout for an
// intraday chart, the end dates for the others.
int16_t runChartSecuritySelect(const chart::SecuritySelectRequest& r) {
  // An empty second text is passed as null. The last two arguments are opposites: 1 and 0 for an
  // intraday chart, 0 and 1 for the others.
  SecuritySelectDlg select(r.parent, r.list, r.group, r.dialogId, r.title.c_str(), nullptr, 1, r.filterObject,
                           r.filterMethod, 0, r.secondText.empty() ? nullptr : r.secondText.c_str(), 0, 1, nullptr,
                           r.intraday ? 1 : 0, r.intraday ? 0 : 1);
  return select.accepted;
}

void runSecurityMaintenance(HWND frame) {
  if (!g_maintenanceInstalled) return;
  SecurityMaintDlg dialog(frame ? VWindow::of(frame) : nullptr);
}

void installSecurityMaintenance() {
  g_maintenanceInstalled = true;
  // The two flag words must already hold the command line's switches; start-up reads those in step
  // 19, before it calls this.
  secmaint::setMaintenanceSwitches(g_maintFlags, g_downloadMaintFlags);
  chart::setSecuritySelectRunner(&runChartSecuritySelect);
  secmaint::installFileTypeChooser();
  secmaint::installAddSecurity();
  secmaint::setProgramServices({&openListOnDirectory, [] { return serverProcessingEndOfDay(); }});
  // Reopens a list on the directory it already names, with no owner window; a null list is
  // ignored.
  secdb::setOpenSecurityListHook([](SecurityList* list) {
    if (!list) return;
    VString dir(list->directory().str().c_str());
    OpenSecurityList(list, &dir, nullptr);
  });
  secdb::setListUi(&shellListUi());
  session::setDatabaseImportHook(&secmaint::importDownloadFile);
}

namespace {

// Keeps a plain pointer to the frame, so the frame must outlive the handle that owns this object.
class SheetServices : public secmaint::SheetFrameServices {
 public:
  explicit SheetServices(ZevMdiFrame* frame) : frame_(frame) {}
  HWND standardBarWindow() override { return frame_->toolBar(1).m_hWnd; }
  void showSheetToolBar(unsigned resource, HWND edit, unsigned command, int width, int height) override {
    // control_ is a member rather than a local, so the address given to SetToolBar stays valid
    // after this call. Without an edit window the bar is set with 0 and a null control.
    control_.commandId = static_cast<int32_t>(command);
    control_.control = edit ? CWnd::FromHandle(edit) : nullptr;
    control_.width = width;
    control_.height = height;
    frame_->SetToolBar(static_cast<int>(resource), edit ? 1 : 0, edit ? &control_ : nullptr);
  }
  void setSaveButtonCommand(int command) override { frame_->SetSaveButtonCommand(command); }
  void kickIdle() override { frame_->KickIdle(); }

 private:
  ZevMdiFrame* frame_;
  ZevToolBarControl control_;
};

}  // namespace

std::shared_ptr<void> installDataSheetServices(ZevMdiFrame* frame) {
  auto* services = new SheetServices(frame);
  secmaint::SheetFrameServices* previous = secmaint::setSheetFrameServices(services);
  // The handle hides the type behind void, so the deleter casts back before deleting. It restores
  // the previous services only if these are still the registered ones, which leaves a later
  // registration untouched.
  return std::shared_ptr<void>(services, [previous](void* p) {
    auto* s = static_cast<SheetServices*>(p);
    if (secmaint::sheetFrameServices() == s) secmaint::setSheetFrameServices(previous);
    secmaint::freeFundamentalDescriptions();
    delete s;
  });
}

void endDataSheets() { secmaint::freeDataSheetTemplate(); }

}  // namespace app
