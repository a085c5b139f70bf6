// The shell's windows behind the security lists, as start-up installs them:
// boards and status windows that show, a Cancel the list hears, and the
// index writer's information line reaching the frame on the user-interface
// thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/secmaint_services.h"
#include "pickers_env.h"
#include "platform/mfcwin/afx_cmd.h"
#include "platform/wincore/window.h"
#include "secdb/list/listui.h"
#include "shell/window_access.h"
#include "shell/windows/infoline.h"
#include "shell/windows/progress.h"

namespace {

// A global, because the window procedure gets no test object. It is filled on the thread that made
// the frame, which is also the thread that reads it, so it needs no lock.
std::vector<std::string> g_frameTexts;

LRESULT frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The text is copied while the message is handled, since the pointer need not stay valid
  // afterwards; a message without text isn't recorded.
  if (msg == WM_SETMESSAGESTRING && l) g_frameTexts.emplace_back(reinterpret_cast<const char*>(l));
  return DefWindowProc(h, msg, w, l);
}

class ShellListUi : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    g_frameTexts.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = &frameProc;
    wc.lpszClassName = "ListUiTestFrame";
    // Later tests register the same name again; that call fails, the first registration stays, and
    // the result is ignored.
    RegisterClass(&wc);
    frame_ = CreateWindow("ListUiTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                          nullptr);
    // The lambda captures nothing and reads the static g_frame when called, so setting g_frame on
    // the next line is early enough.
    previousAccess_ = app::setWindowAccess({nullptr, nullptr, [] { return g_frame; }});
    g_frame = frame_;
    previousLine_ = g_infoLine;
    g_infoLine = new DynamicInfoLine;
    previousUi_ = secdb::setListUi(&app::shellListUi());
  }
  void TearDown() override {
    app::endShellListUi();
    // Must follow endShellListUi, which puts the default interface in place and would otherwise
    // undo this restore.
    secdb::setListUi(previousUi_);
    delete g_infoLine;
    g_infoLine = previousLine_;
    app::setWindowAccess(previousAccess_);
    DestroyWindow(frame_);
    PickerTest::TearDown();
  }
  static inline HWND g_frame = nullptr;
  HWND frame_ = nullptr;
  app::WindowAccess previousAccess_;
  DynamicInfoLine* previousLine_ = nullptr;
  secdb::ListUi* previousUi_ = nullptr;
};

TEST_F(ShellListUi, BoardsAndStatusWindowsShowAndCancelIsHeard) {
  // Counts visible top-level windows; the test compares counts, so windows already open don't
  // matter. The EnumWindows callback captures nothing, and the result travels through its LPARAM.
  auto before = [] {
    int n = 0;
    EnumWindows([](HWND h, LPARAM count) {
      if (IsWindowVisible(h)) ++*reinterpret_cast<int*>(count);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&n));
    return n;
  };
  const int shown = before();
  {
    auto board = secdb::listUi().board(nullptr, "Reading the security list: 10%");
    EXPECT_EQ(before(), shown + 1) << "the board is up";
    board->setText("Reading the security list: 50%");
  }
  EXPECT_EQ(before(), shown) << "and gone with its object";

  auto status = secdb::listUi().status(nullptr, "Updating the Security List", "first", "second");
  EXPECT_FALSE(status->cancelled());
  HWND window = nullptr;
  EnumWindows([](HWND h, LPARAM out) {
    char title[64] = {};
    GetWindowText(h, title, sizeof title);
    if (std::string(title) == "Updating the Security List") *reinterpret_cast<HWND*>(out) = h;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(window, nullptr);
  auto* rank = dynamic_cast<RankSystemsStatus*>(VWindow::of(window));
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->secondLine()->getText().str(), "second");
  // The press goes to the window while the question goes to the status object, which proves the
  // two are connected.
  rank->cancelButton()->click();
  EXPECT_TRUE(status->cancelled());
}

TEST_F(ShellListUi, TheIndexWritersInformationLineReachesTheFrameOnItsOwnThread) {
  secdb::listUi().infoLine("on the user-interface thread");
  ASSERT_EQ(g_frameTexts.size(), 1u);
  // A text sent directly from the worker would wait for this thread, which waits in join. It is
  // therefore queued and reaches the frame only when the loop below dispatches it: one text
  // before, two after.
  std::thread worker([] { secdb::listUi().infoLine("Saving the list of 30000 securities: 50%"); });
  worker.join();
  EXPECT_EQ(g_frameTexts.size(), 1u) << "nothing reaches the frame from the worker itself";
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  ASSERT_EQ(g_frameTexts.size(), 2u);
  EXPECT_EQ(g_frameTexts[1], "Saving the list of 30000 securities: 50%");
}

// The relay windows there are, found by their class.
int relayWindows() {
  int n = 0;
  EnumWindows([](HWND h, LPARAM count) {
    char name[64] = {};
    GetClassName(h, name, sizeof name);
    if (std::string(name) == "ZevListUiRelay") ++*reinterpret_cast<int*>(count);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&n));
  return n;
}

TEST_F(ShellListUi, EndingItDestroysTheRelayAndAWorkersLaterTextIsDropped) {
  // Kept from before the end, because listUi() answers with the default afterwards and the worker
  // has to call the ended object.
  secdb::ListUi* shell = &secdb::listUi();
  EXPECT_EQ(relayWindows(), 1);
  app::endShellListUi();
  EXPECT_EQ(relayWindows(), 0);
  EXPECT_NE(&secdb::listUi(), shell) << "the price database has the default again";
  app::endShellListUi();
  EXPECT_EQ(relayWindows(), 0);

  std::thread worker([shell] { shell->infoLine("Saving the list of 30000 securities: 50%"); });
  worker.join();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  // The queue was emptied first, so an empty list means the text was dropped and isn't merely
  // waiting.
  EXPECT_TRUE(g_frameTexts.empty());

  secdb::setListUi(&app::shellListUi());
  EXPECT_EQ(relayWindows(), 1) << "taken again, it has its relay again";
  std::thread again([] { secdb::listUi().infoLine("again"); });
  again.join();
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(g_frameTexts, std::vector<std::string>{"again"});
}

}  // namespace
