// The scheduler's windows as a person sees them: the run prompt counting
// down on the clock, the status monitor with its log, and the two set-up
// dialogs driven through the modal hook. Time is a manual clock. The pictures
// are checked where the windows' own rects put each control: text inside
// every box and on every button, wide as its font makes it (so nothing is
// clipped), no two controls on top of each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "download/scheduler/event_setup_dialogs.h"
#include "download/scheduler/event_windows.h"
#include "download/scheduler/schedule.h"
#include "platform/base/atomic_file.h"
#include "platform/vcl/vweak.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/status_monitors.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// Gives each test a program directory of its own and a manual clock, so the monitor's log starts
// out absent and time moves only when a test advances it.
class SchedulerWindows : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::setenv("ZEV_PROGRAM_DIR", tmp.path().c_str(), 1);
    // The directory is taken from the environment variable just set, so the order matters.
    // TearDown does the same after removing the variable, or later tests would go on using this
    // test's directory.
    InitAppDirectory();
    // The stamps the monitor test expects, 03/15/99 09:15 PM, are this moment read in UTC.
    clock.setWallSeconds(921532500);  // 1999-03-15 21:15:00 UTC
    EventStatusWindow::forgetPlaces();
  }
  void TearDown() override {
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    IsolatedTest::TearDown();
  }
  // The monitor writes its log in the program directory, which is the test's temporary one. Tests
  // read it here and also put a log in place before a window opens.
  std::string logPath() const { return tmp.file("EVNTSTAT.LOG"); }

  // Declared before the object that installs it, so that it outlives the installation when the
  // members are destroyed in reverse.
  platform::ManualClock clock{1000};
  platform::ScopedClock useClock{clock};
};


// ----- reading the pictures ----------------------------------------------------------------------

// Where a child's window (or, with `client`, its client area) lies in the
// picture of top's client area.
RECT placeOf(HWND child, HWND top, bool client = false) {
  RECT r{};
  if (client) {
    // A client rect is given in the child's own coordinates and is mapped from the child. It
    // leaves out the border and any scroll bar, which the whole window's rect includes.
    GetClientRect(child, &r);
    MapWindowPoints(child, top, reinterpret_cast<POINT*>(&r), 2);
  } else {
    // A window rect is given in screen coordinates, hence the null source window in the mapping.
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

// Moves every side inwards by d, so a rect of 10 by 10 with d of 2 becomes 6 by 6.
RECT inset(RECT r, int d) {
  InflateRect(&r, -d, -d);
  return r;
}

// The smallest rect around the pixels of one colour inside r; empty if none.
RECT inkBox(const zevtest::Picture& p, const RECT& r, COLORREF ink) {
  // The box starts inside out, with its left at r's right edge and so on, so that the first
  // matching pixel sets all four sides. Right and bottom are exclusive: a single pixel at (5, 7)
  // gives 5, 7, 6, 8 and a width of 1. Only the exact colour counts, not a blended shade.
  RECT box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (p.at(x, y) == ink) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  // With no matching pixel the box is still inside out. It becomes all zeros, so callers can take
  // its width as 0 instead of a negative number.
  if (box.left >= box.right) return RECT{0, 0, 0, 0};
  return box;
}

// The font a control draws with: its own, else the one controls fall back on.
HGDIOBJ fontOf(HWND control) {
  if (auto font = reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0))) return font;
  return GetStockObject(DEFAULT_GUI_FONT);
}

// How wide and high text is drawn in the control's font, '&' marks left out.
SIZE textExtent(HWND control, std::string text) {
  // The mark only underlines the next letter and takes no width itself: \"&OK\" is measured as
  // \"OK\".
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, fontOf(control));
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The font belongs to the control or to the system, so it is taken out of the device context
  // before that is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

// Text beyond 511 characters is cut off, which is ample for the captions compared here.
std::string windowText(HWND h) {
  char text[512] = {};
  GetWindowText(h, text, sizeof text);
  return text;
}

// Window class names are not case-sensitive and the system's are spelled in mixed case, so they
// are lowered before being compared. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string className(HWND h) {
  char name[64] = {};
  GetClassName(h, name, sizeof name);
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every visible child lies inside the client area and on no other; the text
// of every static box and push button shows in its ink, inside its rect and
// as wide as its font draws it, so no caption is clipped.
void expectLaidOut(HWND top, const zevtest::Picture& p) {
  // An ASSERT in a helper leaves only the helper; the test that called it goes on.
  ASSERT_FALSE(p.empty()) << p.error;
  RECT client;
  GetClientRect(top, &client);
  std::vector<HWND> children;
  for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h)) children.push_back(h);
  ASSERT_FALSE(children.empty());
  for (size_t i = 0; i < children.size(); ++i) {
    HWND h = children[i];
    const std::string text = windowText(h), kind = className(h);
    const RECT r = placeOf(h, top);
    SCOPED_TRACE(kind + " \"" + text + "\"");
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "(" << r.left << ',' << r.top << ")-(" << r.right << ',' << r.bottom << ") outside the client area";
    // Starting at i + 1 compares each pair once. Rects that merely touch do not intersect, since
    // right and bottom are exclusive: 0 to 10 and 10 to 20 pass.
    for (size_t j = i + 1; j < children.size(); ++j) {
      RECT both;
      const RECT other = placeOf(children[j], top);
      EXPECT_FALSE(IntersectRect(&both, &r, &other))
          << "overlaps \"" << windowText(children[j]) << "\" by " << both.right - both.left << 'x'
          << both.bottom - both.top << " pixels";
    }
    // Controls without text have already had their place and overlaps checked; only the checks of
    // the caption are left out for them.
    if (text.empty()) continue;
    // For a button the low four bits of the style are its type. For other classes they mean
    // something else, so they are used only together with the class name.
    const DWORD kindBits = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0xF;
    if (kind == "button" && (kindBits == BS_CHECKBOX || kindBits == BS_AUTOCHECKBOX)) {
      // The 13-pixel box, a gap of 4, then the caption.
      EXPECT_LE(textExtent(h, text).cx + 17, r.right - r.left) << "caption wider than its box";
      continue;
    }
    // Plain push buttons are type 0 and default ones type 1, so this takes in both and leaves out
    // check boxes and group boxes.
    const bool button = kind == "button" && kindBits <= BS_DEFPUSHBUTTON;
    if (kind != "static" && !button) continue;
    const SIZE extent = textExtent(h, text);
    EXPECT_LE(extent.cx, r.right - r.left) << "wider than its box";
    EXPECT_LE(extent.cy, r.bottom - r.top) << "taller than its box";
    // A button's caption, away from its edges and its focus rectangle.
    const RECT area = button ? inset(r, 5) : r;
    const RECT ink = inkBox(p, area, GetSysColor(button ? COLOR_BTNTEXT : COLOR_WINDOWTEXT));
    // The measured extent includes the blank space at both ends of the text, so the ink may fall
    // up to three pixels short. For an extent of 40, ink from 37 to 41 pixels wide passes; less
    // means a clipped caption, more means something else drawn in the same colour.
    EXPECT_GE(ink.right - ink.left, extent.cx - 3) << "the text shows narrower than it is";
    EXPECT_LE(ink.right - ink.left, extent.cx + 1);
    if (button) {
      // The face: the button's colour over most of it.
      const RECT face = inset(r, 2);
      // Three fifths leaves room for the caption. A button of 75 by 23 has a face of 71 by 19, or
      // 1349 pixels, of which 809 must show the button's colour.
      EXPECT_TRUE(zevtest::holds(p, face, GetSysColor(COLOR_3DFACE),
                                 (face.right - face.left) * (face.bottom - face.top) * 3 / 5));
      EXPECT_NEAR((ink.left + ink.right) / 2, (r.left + r.right) / 2, 2) << "caption off centre";
    }
  }
}

// Looks through the direct children in window order and returns the first match. An empty text
// finds the first child that has none.
HWND childWithText(HWND top, const std::string& text) {
  for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (windowText(h) == text) return h;
  return nullptr;
}

// The ink of one line of text in an edit: as wide as its font draws it.
void expectEditShows(const zevtest::Picture& p, HWND top, HWND edit, const std::string& text) {
  // The client area leaves out the edit's border, which could otherwise be counted as ink. Half of
  // what remains must be plain background before the text itself is measured.
  const RECT r = placeOf(edit, top, true);
  const int area = (r.right - r.left) * (r.bottom - r.top);
  EXPECT_TRUE(zevtest::holds(p, r, GetSysColor(COLOR_WINDOW), area / 2)) << text;
  const RECT ink = inkBox(p, r, GetSysColor(COLOR_WINDOWTEXT));
  const SIZE extent = textExtent(edit, text);
  EXPECT_NEAR(ink.right - ink.left, extent.cx, 2) << text;
  EXPECT_LE(ink.bottom - ink.top, extent.cy) << text;
}

// A daily entry at 18:00 that belongs to no schedule, so the caller has to delete it.
PlannerEvent* entryNamed(const char* name) {
  auto* e = new PlannerEvent;
  e->setName(name);
  e->eventKind = scheduler::kRunApplicationEvent;
  e->frequency = 2;
  e->timeOfDay.setTime(18, 0, 0);
  return e;
}

TEST_F(SchedulerWindows, APromptLeftAloneRunsAfterThirtySecondsCountingWholeSeconds) {
  std::unique_ptr<PlannerEvent> entry(entryNamed("Nightly backup"));
  std::vector<std::string> shown;
  uint64_t elapsed = 0;
  // The prompt is modal, so the whole countdown is played from in here. Nothing ends the dialog by
  // hand: it is expected to end by itself as the clock moves on.
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    auto* dlg = static_cast<EventRunMessageDlg*>(d->client);
    const std::string caption = d->caption();
    // Only the part from the first \" - \" on is compared; what stands before it is left open.
    EXPECT_EQ(caption.substr(caption.find(" - ")), " - Event Run Message");
    EXPECT_EQ(dlg->nameText(), "Nightly backup");
    EXPECT_EQ(dlg->scheduleBoxText(), "Daily - At 06:00 PM");
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d->hwnd(), "scheduler_run_prompt");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    expectLaidOut(d->hwnd(), p);
    // The rule under the schedule: a black line across its box.
    const HWND rule = childWithText(d->hwnd(), "");
    EXPECT_NE(rule, nullptr);
    if (rule) {
      const RECT line = placeOf(rule, d->hwnd());
      // As many black pixels as the box is wide: one full row of them is enough.
      EXPECT_TRUE(zevtest::holds(p, line, RGB(0, 0, 0), line.right - line.left));
    }
    // The control is found by its first text, and its place is kept now, because after a second it
    // no longer says 30.
    const HWND seconds = childWithText(d->hwnd(), "30");
    EXPECT_NE(seconds, nullptr);
    const RECT secondsPlace = seconds ? placeOf(seconds, d->hwnd()) : RECT{0, 0, 0, 0};
    const uint64_t start = clock.nowMs();
    shown.push_back(dlg->secondsText());
    // Half-second steps meet each number twice, and only a change is noted. Thirty seconds take 60
    // steps; the limit of 200 stops a prompt that does not end from looping for ever.
    for (int i = 0; i < 200 && !d->ended(); ++i) {
      clock.advance(500);
      // The step just taken may have ended the dialog, so this is asked again before the dialog's
      // text is read.
      if (!d->ended() && dlg->secondsText() != shown.back()) {
        shown.push_back(dlg->secondsText());
        // Only the first change, from 30 to 29, is compared as a picture; the later ones just go
        // on the list.
        if (shown.size() != 2) continue;
        // A second later only the count has changed on the screen.
        platform::pumpMessages();
        const zevtest::Picture later = zevtest::saveWindowPicture(d->hwnd(), "scheduler_run_prompt_29");
        expectLaidOut(d->hwnd(), later);
        EXPECT_EQ(later.pixels.size(), p.pixels.size());
        int changed = 0, elsewhere = 0;
        // A difference in size has only been reported by now, so the smaller measures keep both
        // loops inside both pictures.
        for (int y = 0; y < std::min(p.height, later.height); ++y)
          for (int x = 0; x < std::min(p.width, later.width); ++x)
            if (p.at(x, y) != later.at(x, y)) {
              const POINT at{x, y};
              // Counts the differing pixel as part of the number or as lying outside it. The first
              // total must show that the number was repainted, the second that nothing else was.
              ++(PtInRect(&secondsPlace, at) ? changed : elsewhere);
            }
        EXPECT_GT(changed, 10);
        EXPECT_EQ(elsewhere, 0);
      }
    }
    elapsed = clock.nowMs() - start;
    return d->answer();
  });
  // The constructor runs the dialog to its end, so result, elapsed and the list are all filled in
  // when it returns.
  EventRunMessageDlg prompt(nullptr, entry.get());
  EXPECT_EQ(prompt.result, 1);
  EXPECT_EQ(elapsed, 30000u);
  std::vector<std::string> expected;
  // Counts down to 1 and no further: the dialog has ended before a 0 could be noted. Numbers below
  // ten are padded to two places, so 9 is expected as \" 9\".
  for (int s = 30; s >= 1; --s) {
    char t[8];
    std::snprintf(t, sizeof t, "%2d", s);
    expected.push_back(t);
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(SchedulerWindows, CancelAndClosingThePromptAnswerNo) {
  std::unique_ptr<PlannerEvent> entry(entryNamed("E"));
  for (int how : {0, 1, 2}) {  // Esc, the close box, OK
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      // Three seconds pass first, so the answer arrives in the middle of the countdown and well
      // before the prompt would run the event by itself.
      clock.advance(3000);
      if (how == 0) d->key(VK_ESCAPE);
      else if (how == 1) SendMessage(d->hwnd(), WM_CLOSE, 0, 0);
      else d->click(static_cast<EventRunMessageDlg*>(d->client)->okButton()->id());
      // Input that was only queued is handled here, before the dialog is asked whether it has
      // ended.
      d->pump();
      EXPECT_TRUE(d->ended()) << how;
      return d->answer();
    });
    EventRunMessageDlg prompt(nullptr, entry.get());
    EXPECT_EQ(prompt.result, how == 2 ? 1 : 0) << how;
  }
}

// Splits at each line end and adds no empty line after the last one: \"a\\r\\nb\\r\\n\" gives a
// and b, and an empty text gives no lines. A last line without an ending is kept, and blank lines
// in between stay as empty strings.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find("\r\n", i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

// The monitor's list in the picture: from the editor's first visible line
// down to the last one, each line's ink in its own row of the list, as wide
// as that line's text.
void expectListShowsItsTail(const zevtest::Picture& p, EventStatusWindow* w, const std::vector<std::string>& list) {
  const HWND edit = w->editor()->hwnd();
  const int first = w->editor()->firstVisibleLine();
  ASSERT_GE(first, 0);
  ASSERT_LT(static_cast<size_t>(first), list.size());
  // The widest visible line sets how far to the right ink is looked for, so that a scroll bar
  // drawn in the same colour is not taken for text.
  int widest = 0;
  for (size_t i = static_cast<size_t>(first); i < list.size(); ++i)
    widest = std::max<int>(widest, textExtent(edit, list[i]).cx);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, fontOf(edit));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
  ASSERT_GT(lineHeight, 0);
  // Where the text is: the client area left of any scroll bar.
  RECT area = placeOf(edit, w->hwnd(), true);
  area.right = std::min<LONG>(area.right, area.left + widest + 8);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The rows of ink, run by run.
  std::vector<RECT> bands;
  // Joins neighbouring rows that hold ink into one band and starts a new band after a blank row.
  // One band stands for one line only while the line's ink has no gap from top to bottom, as with
  // the capital L and digits that the monitor test writes.
  for (int y = area.top; y < area.bottom; ++y) {
    const RECT row = inkBox(p, RECT{area.left, y, area.right, y + 1}, ink);
    if (row.right == row.left) continue;
    if (!bands.empty() && bands.back().bottom == y) {
      RECT& b = bands.back();
      b.left = std::min(b.left, row.left);
      b.right = std::max(b.right, row.right);
      b.bottom = y + 1;
    } else {
      bands.push_back(row);
    }
  }
  // The view ends with the newest line.
  EXPECT_EQ(static_cast<size_t>(first) + bands.size(), list.size()) << first << " first";
  EXPECT_GE(bands.size(), 3u);
  for (size_t k = 0; k < bands.size() && first + k < list.size(); ++k) {
    const std::string& text = list[first + k];
    const RECT& b = bands[k];
    EXPECT_GE(b.top, area.top + static_cast<LONG>(k) * lineHeight) << text;
    EXPECT_LE(b.bottom, area.top + static_cast<LONG>(k + 1) * lineHeight) << text;
    EXPECT_NEAR(b.right - b.left, textExtent(edit, text).cx, 2) << text;
  }
}

TEST_F(SchedulerWindows, TheMonitorKeepsItsListShortAndItsLogWhole) {
  // The window is not deleted by the test. The weak reference shows at the end that closing it did
  // destroy it.
  auto* w = new EventStatusWindow(nullptr, nullptr, 0);
  VWeakRef<EventStatusWindow> alive(w);
  EXPECT_EQ(w->getText().str(), "Event Status Monitor");
  // The last argument asks for the time stamp: 0 writes the line as it is, 1 puts the clock's date
  // and time in front.
  w->addLine("Unstamped", 0);
  w->addLine("Stamped", 1);
  EXPECT_EQ(linesOf(w->editor()->text().str()),
            (std::vector<std::string>{"Unstamped", "03/15/99 09:15 PM - Stamped"}));
  // Starts at 3 because two lines are already there, so the number in a line's text is also its
  // position in the list.
  for (int i = 3; i <= 1000; ++i) w->addLine("L" + std::to_string(i), 0);
  EXPECT_EQ(w->editor()->lineCount(), 1001);  // a thousand lines and the empty last one
  EXPECT_EQ(linesOf(w->editor()->text().str()).front(), "Unstamped");
  // The line after the thousandth drops the oldest hundred: Unstamped, Stamped and L3 to L100.
  // That leaves 1001 less 100, or 901 lines, beginning with L101, while the log on disk keeps all
  // 1001.
  w->addLine("L1001", 0);
  const std::vector<std::string> list = linesOf(w->editor()->text().str());
  ASSERT_EQ(list.size(), 901u);
  EXPECT_EQ(list.front(), "L101");
  EXPECT_EQ(list.back(), "L1001");
  std::string log;
  ASSERT_TRUE(platform::readFile(logPath(), &log));
  const std::vector<std::string> logged = linesOf(log);
  ASSERT_EQ(logged.size(), 1001u);
  EXPECT_EQ(logged[1], "03/15/99 09:15 PM - Stamped");
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->hwnd(), "scheduler_status_monitor");
  EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
  expectLaidOut(w->hwnd(), p);
  expectListShowsItsTail(p, w, list);
  // The log is only about 6 KB here, far below the size at which closing asks, so no responder is
  // needed.
  w->close();
  platform::pumpMessages();
  EXPECT_FALSE(alive);
}

TEST_F(SchedulerWindows, ALargeLogOpensWithItsTailAndClosingAsksOnlyAboveTheLimit) {
  std::string big;
  for (int i = 0; big.size() < 60000; ++i) big += "line " + std::to_string(i) + "\r\n";
  {
    // The unnamed stream is closed at the end of the statement, so the whole log is on disk before
    // the window opens and reads it.
    std::ofstream(logPath(), std::ios::binary) << big;
    auto* w = new EventStatusWindow(nullptr, nullptr, 0);
    // The cut is made by bytes and not by lines, so the list may begin in the middle of one. The
    // caret stands at the end of the 50000 bytes that were taken.
    EXPECT_EQ(w->editor()->text().str(), big.substr(big.size() - 50000));
    EXPECT_EQ(w->editor()->caret(), 50000);
    int asked = 0;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      ++asked;
      EXPECT_EQ(r.kind, ModalKind::MessageBox);
      EXPECT_NE(r.text.find("larger than 50,000 bytes"), std::string::npos);
      return IDNO;
    });
    // Returns the former mode, which is put back as soon as the window has been closed.
    const int16_t quiet = SetMsgBoxQuiet(1);  // the question is shown even so
    w->close();
    SetMsgBoxQuiet(quiet);
    platform::pumpMessages();
    EXPECT_EQ(asked, 1);
  }
  // Exactly 50000 bytes is still within the limit, so closing has to stay silent there as well as
  // for a tiny log. The two characters of the line end are counted in the size.
  for (size_t size : {size_t{50000}, size_t{10}}) {
    std::ofstream(logPath(), std::ios::binary | std::ios::trunc) << std::string(size - 2, 'x') << "\r\n";
    auto* w = new EventStatusWindow(nullptr, nullptr, 0);
    int asked = 0;
    ScopedModalResponder responder([&](const ModalRequest&) -> INT_PTR {
      ++asked;
      return IDNO;
    });
    w->close();
    platform::pumpMessages();
    EXPECT_EQ(asked, 0) << size;
  }
  // Empty List asks, then empties both.
  auto* w = new EventStatusWindow(nullptr, "Alert Status Monitor", 0);
  w->addLine("one", 0);
  {
    // The log still holds the ten bytes of the last pass above, so there is earlier content as
    // well as the new line for the answer Yes to clear.
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      EXPECT_NE(r.text.find("event status list"), std::string::npos);
      return IDYES;
    });
    w->emptyButton()->click();
  }
  EXPECT_EQ(w->editor()->text().str(), "");
  std::string log;
  ASSERT_TRUE(platform::readFile(logPath(), &log));
  EXPECT_EQ(log, "");
  w->free();
}

// ----- the set-up dialogs ------------------------------------------------------------------------

TEST_F(SchedulerWindows, TheMessageSetUpTakesItsFieldsOnlyOnOk) {
  // The defaults leave the message empty and the beep on, which is what the dialog is expected to
  // open with.
  MessageEvent m;
  m.setDefaults();
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    auto* dlg = static_cast<MessageEventDlg*>(d->client);
    const int ok = dlg->okButton->id();
    EXPECT_EQ(d->caption(), "Message Event Setup");
    EXPECT_FALSE(d->enabled(ok));  // empty message
    // Enter must not get round the disabled OK button and end the dialog with an empty message.
    d->key(VK_RETURN);
    d->pump();
    EXPECT_FALSE(d->ended());
    EXPECT_TRUE(d->setText(dlg->message->id(), "Call the broker at 100%d"));
    EXPECT_TRUE(d->enabled(ok));
    // Not a number on purpose: it is accepted as typed, and the event ends up with a beep count of
    // 0.
    EXPECT_TRUE(d->setText(dlg->count->id(), "abc"));
    EXPECT_TRUE(d->click(dlg->beep->id()));  // off
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d->hwnd(), "scheduler_message_setup");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    expectLaidOut(d->hwnd(), p);
    expectEditShows(p, d->hwnd(), dlg->message->hwnd(), "Call the broker at 100%d");
    expectEditShows(p, d->hwnd(), dlg->count->hwnd(), "abc");
    // Beep is off: its box is white inside, with no tick.
    const RECT beep = placeOf(dlg->beep->hwnd(), d->hwnd(), true);
    // The box is 13 pixels high and centred in the control: in a height of 21 it begins 4 pixels
    // down. Two pixels of frame on each side leave 9 by 9, and all 81 of them must have the
    // background colour.
    const int boxTop = beep.top + std::max<int>(0, (beep.bottom - beep.top - 13) / 2);
    const RECT inside{beep.left + 2, boxTop + 2, beep.left + 11, boxTop + 11};
    EXPECT_TRUE(zevtest::holds(p, inside, GetSysColor(COLOR_WINDOW), 81));
    EXPECT_TRUE(d->click(ok));
    return d->answer();
  });
  // edit() runs the dialog and returns 1 for OK. The fields are compared only afterwards, since
  // that is when they should have been taken over.
  EXPECT_EQ(m.edit(nullptr), 1);
  EXPECT_EQ(m.text, "Call the broker at 100%d");
  EXPECT_EQ(m.beep, 0);
  EXPECT_EQ(m.beepCount, 0);
}

// What is typed differs from the value held in every field, so a single field written before
// Cancel would show. The checks on both events wait until both dialogs have run.
TEST_F(SchedulerWindows, CancelLeavesEitherEventAsItWas) {
  MessageEvent m;
  m.text = "keep";
  m.beep = 1;
  m.beepCount = 4;
  RunApplicationEvent r;
  r.program = "/usr/bin/keep";
  r.parameters = "-k";
  r.runStyle = 1;
  r.waitForExit = 0;
  ScopedModalResponder responder([&](const ModalRequest& req) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(req.object);
    // The cast picks the dialog at hand, so one responder serves both calls of edit().
    if (auto* md = dynamic_cast<MessageEventDlg*>(static_cast<VDialog*>(d->client))) {
      d->setText(md->message->id(), "changed");
      d->setText(md->count->id(), "9");
      d->click(md->beep->id());
      d->click(md->cancelButton->id());
    } else if (auto* rd = dynamic_cast<RunApplicationDlg*>(static_cast<VDialog*>(d->client))) {
      d->setText(rd->program->id(), "/other");
      d->setText(rd->parameters->id(), "-x");
      d->select(rd->runStyle->id(), 2);
      d->click(rd->wait->id());
      d->click(rd->cancelButton->id());
    }
    return d->answer();
  });
  EXPECT_EQ(m.edit(nullptr), 0);
  EXPECT_EQ(r.edit(nullptr), 0);
  EXPECT_EQ(m.text, "keep");
  EXPECT_EQ(m.beep, 1);
  EXPECT_EQ(m.beepCount, 4);
  EXPECT_EQ(r.program, "/usr/bin/keep");
  EXPECT_EQ(r.parameters, "-k");
  EXPECT_EQ(r.runStyle, 1);
  EXPECT_EQ(r.waitForExit, 0);
}

TEST_F(SchedulerWindows, TheRunApplicationSetUpNeedsAProgramAndBrowseCancelKeepsIt) {
  RunApplicationEvent r;
  r.setDefaults();
  int chooser = 0;
  ScopedModalResponder responder([&](const ModalRequest& req) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(req.object);
    // The Browse button opens the chooser while the set-up dialog is still waiting, so the
    // responder is entered a second time from inside its own click. This has to be told apart
    // first, because the chooser's client is not a set-up dialog.
    if (req.kind == ModalKind::FileChooser) {
      ++chooser;
      d->click(IDCANCEL);
      return d->answer();
    }
    auto* dlg = static_cast<RunApplicationDlg*>(d->client);
    const int ok = dlg->okButton->id();
    EXPECT_EQ(d->caption(), "Setup Run Application");
    EXPECT_EQ(d->items(dlg->runStyle->id()), (std::vector<std::string>{"Normal", "Minimized", "Maximized"}));
    EXPECT_EQ(d->checked(dlg->wait->id()), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(d->enabled(ok));
    EXPECT_TRUE(d->setText(dlg->program->id(), "/opt/tools/report"));
    EXPECT_TRUE(d->enabled(ok));
    EXPECT_TRUE(d->click(dlg->browseButton->id()));
    EXPECT_EQ(d->text(dlg->program->id()), "/opt/tools/report");
    // A space inside quotes has to come back exactly as typed.
    d->setText(dlg->parameters->id(), "-a \"b c\"");
    d->select(dlg->runStyle->id(), 1);
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d->hwnd(), "scheduler_run_application_setup");
    expectLaidOut(d->hwnd(), p);
    expectEditShows(p, d->hwnd(), dlg->program->hwnd(), "/opt/tools/report");
    expectEditShows(p, d->hwnd(), dlg->parameters->hwnd(), "-a \"b c\"");
    // The run style's field, left of its arrow, shows the chosen style whole
    // and has room for the widest.
    const HWND style = dlg->runStyle->hwnd();
    // Three pixels take off the frame, and the arrow is taken to be as wide as a vertical scroll
    // bar.
    RECT field = inset(placeOf(style, d->hwnd(), true), 3);
    field.right -= GetSystemMetrics(SM_CXVSCROLL);
    const RECT shown = inkBox(p, field, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const RECT plain = inkBox(p, field, GetSysColor(COLOR_WINDOWTEXT));
    // The chosen style is drawn in the highlight colour or the plain one, depending on whether the
    // field has the focus, so both are measured and the wider counts.
    const LONG inkWidth = std::max(shown.right - shown.left, plain.right - plain.left);
    EXPECT_GE(inkWidth, textExtent(style, "Minimized").cx - 3);
    for (const std::string& item : d->items(dlg->runStyle->id()))
      EXPECT_LE(textExtent(style, item).cx + 2, field.right - field.left) << item;
    EXPECT_TRUE(d->click(ok));
    return d->answer();
  });
  EXPECT_EQ(r.edit(nullptr), 1);
  EXPECT_EQ(chooser, 1);
  EXPECT_EQ(r.program, "/opt/tools/report");
  EXPECT_EQ(r.parameters, "-a \"b c\"");
  EXPECT_EQ(r.runStyle, 1);
  EXPECT_EQ(r.waitForExit, 1);
}

TEST_F(SchedulerWindows, TheFramesMonitorsComeForwardWhenAskedAgainAndGoWhenTheUserClosesThem) {
  app::StatusMonitors monitors;
  monitors.setMonitorFactory(&scheduler::makeStatusMonitor);
  // The main pointer now refers to a local object, so it is cleared in the last line of the test,
  // before that object goes.
  app::StatusMonitors::setMain(&monitors);
  monitors.m_runningEventName = "Nightly";
  EXPECT_EQ(monitors.LogEventStatus("first", 0), 1);
  auto* handle = dynamic_cast<scheduler::EventMonitorHandle*>(monitors.eventMonitor());
  ASSERT_NE(handle, nullptr);
  EventStatusWindow* w = handle->window();
  ASSERT_NE(w, nullptr);
  // The running event's name and a colon are put before the text, and the 0 passed above leaves
  // out the time stamp.
  EXPECT_EQ(w->editor()->text().str(), "Nightly:first\r\n");
  w->show(false);
  monitors.ShowEventStatusMonitor(true);
  // Asking again must bring back the hidden window and not make a second one.
  EXPECT_EQ(handle->window(), w);
  EXPECT_TRUE(IsWindowVisible(w->hwnd()));
  VWeakRef<EventStatusWindow> alive(w);
  w->closeButton()->click();
  platform::pumpMessages();
  // Closing by the user also makes the frame forget its monitor. From here on neither handle nor w
  // may be used; the weak reference is the only one that can still be asked.
  EXPECT_EQ(monitors.eventMonitor(), nullptr);
  EXPECT_FALSE(alive);
  app::StatusMonitors::setMain(nullptr);
}

}  // namespace
