// Progress and status windows: CProgress2 stays away from short work and
// stops after Cancel; RankSystemsStatus with its lines, its Cancel flag, the
// input it takes and the bill board's pictures. Time is a manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "shell/windows/progress.h"
#include "shell/windows/billboard.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"
#include "test_images.h"

namespace {

// Checks two kinds of progress display against a clock that moves only when a test moves it.
// CProgress2 is polled: the test sets count and calls Step, which shows or refreshes the window
// once more than 250 ms have passed and returns false after a cancel. RankSystemsStatus is shown
// at once, reports Cancel through a flag of the caller and, when given picture names, changes its
// bill board on a one-second timer. The windows are read back through their handles, texts and
// update regions.
std::string textOf(HWND h) {
  char buf[256] = {};
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

class ProgressTest : public ::testing::Test {
 protected:
  // The clock is declared before the object that installs it, so it is built first and destroyed
  // last and is never in use after its end.
  platform::ManualClock clock{1000000};
  platform::ScopedClock useClock{clock};
};

TEST_F(ProgressTest, WorkThatEndsWithinAQuarterSecondShowsNoWindow) {
  CProgress2 progress("Adding ", nullptr, "Adding Symbols");
  // Ten steps of 25 ms end at exactly 250 ms. The limit itself still counts as short work, so
  // neither the window nor madeYet may appear.
  for (int i = 1; i <= 10; ++i) {
    clock.skip(25);  // 250 ms in all: not more than the delay
    progress.count = i;
    EXPECT_TRUE(progress.Step());
  }
  EXPECT_FALSE(progress.madeYet());
  EXPECT_EQ(progress.m_hWnd, nullptr);
}

TEST_F(ProgressTest, LongerWorkShowsTheWindowWithTheRangeSetBefore) {
  CProgress2 progress("Adding ", nullptr, "Adding Symbols");
  // There is no window yet to hold the range, so the object must keep it and hand it to the bar
  // when that is made.
  progress.SetRange(0, 40);
  clock.skip(100);
  progress.count = 3;
  EXPECT_TRUE(progress.Step());
  EXPECT_EQ(progress.m_hWnd, nullptr);
  // 100 + 151 = 251 ms since the start, the first millisecond past the delay.
  clock.skip(151);
  progress.count = 7;
  EXPECT_TRUE(progress.Step());
  ASSERT_NE(progress.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(progress.m_hWnd));
  EXPECT_EQ(textOf(progress.m_hWnd), "Adding Symbols");
  // The line is the prefix from the constructor followed by count, here "Adding " and 7. The count
  // of 3 from the earlier step was never shown.
  EXPECT_EQ(textOf(GetDlgItem(progress.m_hWnd, CProgress2::kTextId)), "Adding 7");
  HWND bar = GetDlgItem(progress.m_hWnd, CProgress2::kBarId);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, 0), 40);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 7);
  // Between updates the window keeps what it shows.
  progress.count = 9;
  // The delay runs anew from the last update: 200 ms is too soon, and with the 300 ms below it
  // makes 500 ms, so 9 appears only then.
  clock.skip(200);
  EXPECT_TRUE(progress.Step());
  EXPECT_EQ(textOf(GetDlgItem(progress.m_hWnd, CProgress2::kTextId)), "Adding 7");
  clock.skip(300);
  EXPECT_TRUE(progress.Step());
  EXPECT_EQ(textOf(GetDlgItem(progress.m_hWnd, CProgress2::kTextId)), "Adding 9");
  platform::pumpMessages();
  toolbarstest::saveAndCheckNotBlank(progress.m_hWnd, "progress_window");
}

TEST_F(ProgressTest, CancelStopsTheWorkAtTheNextStep) {
  CProgress2 progress("Step ", nullptr, nullptr);
  // The window must exist before its Cancel button can be pressed, so the first step is taken past
  // the delay.
  clock.skip(300);
  ASSERT_TRUE(progress.Step());
  ASSERT_NE(progress.m_hWnd, nullptr);
  EXPECT_EQ(textOf(progress.m_hWnd), "ZEV");  // the application title
  // The user presses Cancel; the click waits in the queue until Step lets
  // the dialog's messages run.
  HWND cancel = GetDlgItem(progress.m_hWnd, IDCANCEL);
  ASSERT_NE(cancel, nullptr);
  // Posted rather than sent, so nothing happens until a message loop takes it from the queue.
  PostMessage(cancel, BM_CLICK, 0, 0);
  clock.skip(10);
  EXPECT_TRUE(progress.Step());  // within the delay: nothing dispatched yet
  // 310 ms after the last update Step is due again. It dispatches the waiting click, sees the
  // cancel in the same call and takes the window down.
  clock.skip(300);
  EXPECT_FALSE(progress.Step());
  EXPECT_EQ(progress.m_hWnd, nullptr);
  // And on every call after, also within the delay.
  EXPECT_FALSE(progress.Step());
  clock.skip(1000);
  EXPECT_FALSE(progress.Step());
}

TEST_F(ProgressTest, CancelBeforeTheNextUpdateAnswersAtOnce) {
  CProgress2 progress("Step ", nullptr, "Work");
  clock.skip(251);
  ASSERT_TRUE(progress.Step());
  // Called directly, without the queue, and with no time passing afterwards. Step must therefore
  // look at the cancel state before it looks at the delay.
  progress.OnCancel();
  EXPECT_FALSE(progress.Step());
}

// ----- RankSystemsStatus -----------------------------------------------------------------------

TEST_F(ProgressTest, StatusWindowLinesAndCancel) {
  VView other(VFrame::pixels(300, 300, 100, 100), nullptr);
  other.show();
  // Starts at a value that is neither answer, so the zero below proves that the constructor clears
  // the flag.
  int16_t cancelled = 5;
  auto* status = new RankSystemsStatus(nullptr, "Scanning", &cancelled);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(IsWindowVisible(status->hwnd()));
  EXPECT_EQ(status->getText().str(), "Scanning");
  EXPECT_EQ(status->billBoard(), nullptr);
  // Only the status window and its button take input while it lives.
  ASSERT_NE(notifier, nullptr);
  EXPECT_TRUE(notifier->isEating());
  // The other window is unrelated to the status window, so its mouse input is swallowed, while the
  // Cancel button still gets its own.
  EXPECT_TRUE(notifier->isEaten(other.hwnd(), WM_LBUTTONDOWN));
  EXPECT_FALSE(notifier->isEaten(status->cancelButton()->hwnd(), WM_LBUTTONDOWN));

  EXPECT_EQ(status->setText("First", "Second"), 1);
  EXPECT_EQ(status->firstLine()->getText().str(), "First");
  EXPECT_EQ(status->secondLine()->getText().str(), "Second");
  // Painting now empties the update regions. Without this the checks below would find areas left
  // over from creation and from the first setText.
  UpdateWindow(status->hwnd());
  UpdateWindow(status->firstLine()->hwnd());
  UpdateWindow(status->secondLine()->hwnd());
  // The same lines again are not drawn again; a new second line is, and
  // only the second line.
  status->setText("First", "Second");
  RECT dirty;
  EXPECT_FALSE(GetUpdateRect(status->firstLine()->hwnd(), &dirty, FALSE));
  EXPECT_FALSE(GetUpdateRect(status->secondLine()->hwnd(), &dirty, FALSE));
  // A null line means leave that line as it is, not clear it.
  status->setText(nullptr, "Third");
  EXPECT_EQ(status->firstLine()->getText().str(), "First");
  EXPECT_EQ(status->secondLine()->getText().str(), "Third");
  EXPECT_FALSE(GetUpdateRect(status->firstLine()->hwnd(), &dirty, FALSE));
  EXPECT_FALSE(GetUpdateRect(status->hwnd(), &dirty, FALSE));
  ASSERT_TRUE(GetUpdateRect(status->secondLine()->hwnd(), &dirty, FALSE));
  RECT line;
  GetClientRect(status->secondLine()->hwnd(), &line);
  // The dirty area is as large as the whole client area of the line, so the old text is fully
  // covered.
  EXPECT_EQ(dirty.right - dirty.left, line.right - line.left);
  EXPECT_EQ(dirty.bottom - dirty.top, line.bottom - line.top);

  // Cancel only sets the caller's flag. The window lives on until free, which also ends the
  // swallowing of input.
  status->cancelButton()->click();
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(IsWindow(status->hwnd()));  // the owner frees it
  platform::pumpMessages();
  toolbarstest::saveAndCheckNotBlank(status->hwnd(), "status_window");
  status->free();
  EXPECT_FALSE(notifier->isEating());
}

TEST_F(ProgressTest, TheBillBoardShowsPicturesAtRandomEachForOneToSevenSeconds) {
  // A fixed seed keeps the choices repeatable, and the check for at least two different pictures
  // depends on them.
  std::srand(11);
  auto* names = new VOrdCollect;
  const std::vector<std::string> pictures = {"zoomin", "downpic", "hoverpic", "small"};
  for (const std::string& n : pictures) names->add(new VString(n.c_str()));
  int16_t cancelled = 0;
  auto* status = new RankSystemsStatus(nullptr, "Scanning", &cancelled, names);
  ASSERT_NE(status->billBoard(), nullptr);
  // The first name in the collection is shown at the start, before the timer has fired.
  EXPECT_EQ(status->picture(), "zoomin");
  EXPECT_NE(status->billBoard()->bitmap, nullptr);
  ASSERT_NE(status->timer(), nullptr);
  EXPECT_TRUE(status->timer()->isActive());
  EXPECT_EQ(status->timer()->period(), 1000u);

  std::set<std::string> shown;
  std::vector<int> picks;  // the seconds at which a picture was chosen
  for (int second = 1; second <= 120; ++second) {
    const int32_t before = RankSystemsStatus::billBoardCountdown();
    clock.advance(1000);
    const int32_t after = RankSystemsStatus::billBoardCountdown();
    // A countdown of 0 before the tick means that this tick chooses a picture and sets a new
    // countdown from 0 to 6; any other value just drops by one.
    if (before == 0) picks.push_back(second);
    EXPECT_GE(after, 0);
    EXPECT_LE(after, 6);
    if (before != 0) {
      EXPECT_EQ(after, before - 1);
    }
    shown.insert(status->picture());
  }
  ASSERT_GE(picks.size(), 2u);
  for (size_t i = 1; i < picks.size(); ++i) {
    // A countdown of n needs n ticks to reach 0 and one more to choose, so the gap is n + 1
    // seconds: 0 gives 1 and 6 gives 7.
    EXPECT_GE(picks[i] - picks[i - 1], 1);
    EXPECT_LE(picks[i] - picks[i - 1], 7);
  }
  // The same picture may be chosen twice in a row, so the test asks only for two different ones
  // over the two minutes.
  EXPECT_GE(shown.size(), 2u);
  for (const std::string& s : shown) EXPECT_NE(std::find(pictures.begin(), pictures.end(), s), pictures.end());
  platform::pumpMessages();
  toolbarstest::saveAndCheckNotBlank(status->hwnd(), "status_window_billboard");
  toolbarstest::saveAndCheckNotBlank(status->billBoard()->hwnd(), "status_billboard");
  status->free();
}

}  // namespace
