// Colour strips: the grid for a size, cells, selection, keys, and where a
// pick goes (the main frame's command or the dialog's click method).
#include <gtest/gtest.h>

#include <vector>

#include "shell/window_access.h"
#include "shell/windows/colorstrip.h"
#include "windows_test_util.h"
#include "platform/wincore/window.h"

namespace {

using windowstest::Host;

std::vector<int> widthsOf(const std::vector<RECT>& cells) {
  std::vector<int> w;
  for (const RECT& r : cells) w.push_back(r.right - r.left);
  return w;
}

TEST(ColorStrip, GridForItsSize) {
  Host host;
  struct Case {
    int colors;
    int width, height, bevel;
    int rows, columns, cellWidth, rowHeight;
  } cases[] = {
      // The dialogs' strip: 132 x 14 inside a one-pixel frame, one row.
      {9, 134, 16, 1, 1, 9, 14, 14},
      // 16 colours in 40 x 200: rows double while the row height halved
      // exceeds the cell width.
      {16, 42, 202, 1, 8, 2, 20, 25},
      // The main frame's bar, 160 x 22.
      {16, 160, 22, 1, 2, 8, 19, 10},
      // Wide and flat: one row stays.
      {9, 300, 10, 0, 1, 9, 33, 10},
      // More colours than rows can take: rows stop at the colour count.
      {3, 10, 400, 0, 4, 1, 10, 100},
  };
  for (const Case& c : cases) {
    ColorStrip s(0, 0, 0, c.width, c.height, &host, strip::BarStyle, c.bevel);
    s.setColors(strip::kFrameBarColors, c.colors);
    EXPECT_EQ(s.rows, c.rows) << c.colors << " in " << c.width << "x" << c.height;
    EXPECT_EQ(s.columns, c.columns) << c.colors << " in " << c.width << "x" << c.height;
    EXPECT_EQ(s.cellWidth, c.cellWidth) << c.colors << " in " << c.width << "x" << c.height;
    EXPECT_EQ(s.rowHeight, c.rowHeight) << c.colors << " in " << c.width << "x" << c.height;
  }

  // The remainder is spread so that the cells fill the inner area exactly.
  ColorStrip dialog(0, 0, 2, 134, 16, &host, strip::BarStyle, 1);
  dialog.setColors(strip::kDialogColors, 9);
  const std::vector<RECT> cells = dialog.cellRects();
  EXPECT_EQ(widthsOf(cells), (std::vector<int>{14, 14, 14, 15, 15, 15, 15, 15, 15}));
  EXPECT_EQ(cells.front().left, 1);
  EXPECT_EQ(cells.back().right, 133);
  for (const RECT& r : cells) EXPECT_EQ(r.bottom - r.top, 14);

  ColorStrip tall(0, 0, 0, 42, 202, &host, strip::BarStyle, 1);
  tall.setColors(strip::kFrameBarColors, 16);
  const std::vector<RECT> grid = tall.cellRects();
  ASSERT_EQ(grid.size(), 16u);
  EXPECT_EQ(grid[0].top, 1);
  EXPECT_EQ(grid[1].left, 21);
  EXPECT_EQ(grid[2].top, 26);
  EXPECT_EQ(grid[15].bottom, 201);
  EXPECT_EQ(grid[15].right, 41);
  EXPECT_EQ(tall.hitTest(30, 30), 3);
  EXPECT_EQ(tall.hitTest(0, 0), -1);  // the frame
}

TEST(ColorStrip, WithoutColoursTheGridStaysAndOnlyTheFrameIsPainted) {
  Host host;
  ColorStrip s(0, 10, 10, 60, 20, &host, strip::BlackFrame, 1);
  EXPECT_EQ(s.rows, 0);
  s.resized(80, 30);
  EXPECT_EQ(s.rows, 0);
  EXPECT_TRUE(s.cellRects().empty());
  windowstest::settle(s.hwnd());
  // A black frame ring and the parent's white inside.
  EXPECT_EQ(windowstest::count(s.hwnd(), RECT{0, 0, 60, 20}, RGB(0, 0, 0)), 2 * (60 + 20) - 4);
  EXPECT_EQ(windowstest::count(s.hwnd(), RECT{0, 0, 60, 20}, RGB(255, 255, 255)), 58 * 18);
}

TEST(ColorStrip, SelectionByColour) {
  Host host;
  ColorStrip s(0, 0, 0, 134, 16, &host, strip::BarStyle, 1);
  const COLORREF twice[] = {RGB(1, 2, 3), RGB(9, 9, 9), RGB(1, 2, 3)};
  s.setColors(twice, 3);
  EXPECT_EQ(s.getSelectedColor(), -1);
  EXPECT_EQ(s.selectColor(RGB(1, 2, 3)), 1);
  EXPECT_EQ(s.selected, 2);  // the last cell of that colour
  EXPECT_EQ(s.getSelectedColor(), int32_t(RGB(1, 2, 3)));
  EXPECT_EQ(s.selectColor(RGB(200, 0, 0)), 0);
  EXPECT_EQ(s.selected, 2);
  s.focus = 1;
  s.setColors(strip::kDialogColors, 9);
  EXPECT_EQ(s.getSelectedColor(), -1);
  EXPECT_EQ(s.focus, 1);
  // Colours grow past the first room of ten.
  for (int i = 0; i < 25; ++i) s.addColor(RGB(i, i, i));
  EXPECT_EQ(s.count(), 34);
  EXPECT_EQ(s.colorAt(33), RGB(24, 24, 24));
}

// The main frame stand-in: hears the commands sent to it.
class Frame : public Host {
 public:
  bool user(unsigned command, intptr_t) override {
    commands.push_back(command);
    return true;
  }
  std::vector<unsigned> commands;
};

// A dialog's side of a strip.
class Dialog : public VObject {
 public:
  void clicked(int32_t color) { clicks.push_back(color); }
  void doubled(int32_t color) { doubles.push_back(color); }
  std::vector<int32_t> clicks, doubles;
};

class ScopedMainFrame {
 public:
  explicit ScopedMainFrame(HWND frame) {
    frame_ = frame;
    app::WindowAccess a;
    a.mainFrame = [] { return frame_; };
    old_ = app::setWindowAccess(a);
  }
  ~ScopedMainFrame() { app::setWindowAccess(old_); }

 private:
  static inline HWND frame_ = nullptr;
  app::WindowAccess old_;
};

POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void press(HWND h, POINT p, bool twice = false) {
  PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  if (twice) {
    PostMessage(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
  platform::pumpMessages();
}

void keyPress(HWND h, int vk, char c = 0) {
  PostMessage(h, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  if (c) PostMessage(h, WM_CHAR, static_cast<WPARAM>(c), 1);
  platform::pumpMessages();
}

TEST(ColorStrip, APressOnTheBarSendsTheColourCommandOfItsCell) {
  Frame frame;
  ScopedMainFrame installed(frame.hwnd());
  ColorStrip bar(0, &frame, strip::BarStyle, 1);
  bar.move(0, 0, 160, 22);
  bar.setColors(strip::kFrameBarColors, 16);
  windowstest::settle(bar.hwnd());
  const std::vector<RECT> cells = bar.cellRects();
  press(bar.hwnd(), centreOf(cells[5]));
  press(bar.hwnd(), centreOf(cells[12]), true);  // a press, then a double click: no command of its own
  press(bar.hwnd(), POINT{0, 0});                // the frame: nothing
  EXPECT_EQ(frame.commands, (std::vector<unsigned>{strip::kColorCommandBase + 5, strip::kColorCommandBase + 12}));
  EXPECT_EQ(bar.selected, 12);
  EXPECT_EQ(bar.focus, 12);
  EXPECT_EQ(GetFocus(), bar.hwnd());
  // Space picks the focus cell without a command.
  keyPress(bar.hwnd(), VK_LEFT);
  keyPress(bar.hwnd(), VK_SPACE, ' ');
  EXPECT_EQ(bar.selected, 11);
  EXPECT_EQ(frame.commands.size(), 2u);
}

TEST(ColorStrip, ADialogStripCallsItsClickMethodsInstead) {
  Frame frame;
  ScopedMainFrame installed(frame.hwnd());
  ColorStrip s(0, 0, 2, 134, 16, &frame, strip::BarStyle, 1);
  s.setColors(strip::kDialogColors, 9);
  Dialog dialog;
  s.uponSelect(&dialog, &Dialog::clicked, &Dialog::doubled);
  windowstest::settle(s.hwnd());
  const std::vector<RECT> cells = s.cellRects();
  press(s.hwnd(), centreOf(cells[3]));
  press(s.hwnd(), centreOf(cells[5]), true);
  keyPress(s.hwnd(), VK_RIGHT);
  keyPress(s.hwnd(), VK_SPACE, ' ');
  EXPECT_TRUE(frame.commands.empty());
  EXPECT_EQ(dialog.clicks,
            (std::vector<int32_t>{int32_t(RGB(255, 0, 0)), int32_t(RGB(0, 0, 255)), int32_t(RGB(0, 255, 255))}));
  EXPECT_EQ(dialog.doubles, (std::vector<int32_t>{int32_t(RGB(0, 0, 255))}));
  EXPECT_EQ(s.getSelectedColor(), int32_t(RGB(0, 255, 255)));
  // Right-button presses do nothing.
  PostMessage(s.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 8));
  platform::pumpMessages();
  EXPECT_EQ(dialog.clicks.size(), 3u);
}

TEST(ColorStrip, ArrowKeysMoveTheFocusWithinTheGridOnly) {
  Host host;
  ColorStrip s(0, 0, 0, 42, 202, &host, strip::BarStyle, 1);  // 8 rows of 2
  s.setColors(strip::kFrameBarColors, 16);
  windowstest::settle(s.hwnd());
  SetFocus(s.hwnd());
  struct Step {
    int key;
    int32_t focus;
  } steps[] = {
      {VK_LEFT, 0},    // would leave the grid: stays
      {VK_UP, 0},      // likewise
      {VK_RIGHT, 1},   //
      {VK_DOWN, 3},    // one row: the full width over the cell width (42 / 20)
      {VK_DOWN, 5},    //
      {VK_LEFT, 4},    //
      {VK_END, 4},     // not a strip key
  };
  for (const Step& st : steps) {
    keyPress(s.hwnd(), st.key);
    EXPECT_EQ(s.focus, st.focus) << st.key;
  }
  s.focus = 15;
  keyPress(s.hwnd(), VK_DOWN);
  keyPress(s.hwnd(), VK_RIGHT);
  EXPECT_EQ(s.focus, 15);
}

TEST(ColorStrip, MarksInvertTheirCellAndLeaveNoTraceWhenTheyMove) {
  Frame frame;
  ScopedMainFrame installed(frame.hwnd());
  ColorStrip s(0, 0, 0, 134, 16, &frame, 0x01, 1);  // outlined cells, both marks
  s.setColors(strip::kDialogColors, 9);
  Dialog dialog;
  s.uponSelect(&dialog, &Dialog::clicked, nullptr);
  windowstest::settle(s.hwnd());
  std::vector<COLORREF> fresh, now;
  SIZE size{};
  ASSERT_TRUE(platform::copyImage(s.hwnd(), fresh, size));
  const std::vector<RECT> cells = s.cellRects();
  // Yellow (the last cell) with a mark: inverted yellow is blue.
  press(s.hwnd(), centreOf(cells[8]));
  const RECT& y = cells[8];
  EXPECT_GT(windowstest::count(s.hwnd(), y, RGB(0, 0, 255)), 0);
  EXPECT_EQ(platform::readPixel(s.hwnd(), y.left + 2, (y.top + y.bottom) / 2), RGB(0, 0, 255));
  windowstest::saveAndCheck(s.hwnd(), "colorstrip_marks");
  // Marks moved about by presses, keys and focus changes end up where a
  // full paint puts them.
  press(s.hwnd(), centreOf(cells[0]));
  EXPECT_EQ(windowstest::count(s.hwnd(), y, RGB(0, 0, 255)), 0);
  SetFocus(frame.hwnd());  // the focus mark goes with the focus
  platform::pumpMessages();
  s.selectColor(RGB(255, 255, 0));
  s.selectColor(RGB(0, 0, 0));
  press(s.hwnd(), centreOf(cells[4]));
  keyPress(s.hwnd(), VK_RIGHT);
  SetFocus(frame.hwnd());
  platform::pumpMessages();
  ASSERT_TRUE(platform::copyImage(s.hwnd(), now, size));
  EXPECT_NE(now, fresh);
  s.refresh(true);
  windowstest::settle(s.hwnd());
  std::vector<COLORREF> repainted;
  ASSERT_TRUE(platform::copyImage(s.hwnd(), repainted, size));
  EXPECT_EQ(now, repainted);
  // Without a selection the strip is as it was first painted.
  s.setColors(strip::kDialogColors, 9);
  windowstest::settle(s.hwnd());
  ASSERT_TRUE(platform::copyImage(s.hwnd(), now, size));
  EXPECT_EQ(now, fresh);
}

}  // namespace
