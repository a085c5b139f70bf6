// The spreadsheet control's scroll bars: child controls at the right and
// bottom edges, shown only when the sheet does not fit, scrolling rows and
// columns, and following the keyboard and the wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/wincore/controls.h"
#include "support/pictures.h"
#include "tests/platform/controls/grid/grid_host.h"

namespace gridtest {
namespace {

using namespace vcf132;

class GridScroll : public Grid {
 protected:
  // The control's scroll bar child of one direction, or null.
  HWND bar(bool vertical) {
    for (HWND h = ::GetWindow(grid.m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
      char name[32] = "";
      ::GetClassName(h, name, sizeof name);
      if (std::string(name) == "ScrollBar" && ((::GetWindowLong(h, GWL_STYLE) & SBS_VERT) != 0) == vertical) return h;
    }
    return nullptr;
  }
  // A child's rectangle in the control's client area.
  RECT rectIn(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, grid.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void clickBar(HWND h, POINT at) {
    const LPARAM pos = MAKELPARAM(at.x, at.y);
    ::SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, pos);
    ::SendMessage(h, WM_LBUTTONUP, 0, pos);
    platform::pumpMessages();
  }
  // The first row's cells (right of the row numbers) as drawn.
  std::vector<COLORREF> firstRow(const zevtest::Picture& p) {
    std::vector<COLORREF> px;
    for (int y = 20; y < 37; ++y)
      for (int x = 40; x < 40 + 2 * 96; ++x) px.push_back(p.at(x, y));
    return px;
  }
  void fillRows(int rows) {
    for (int r = 1; r <= rows; ++r) ASSERT_EQ(setCell(r, 1, ("Row " + std::to_string(r)).c_str()), S_OK);
    platform::pumpMessages();
  }
  const COLORREF trough = ::GetSysColor(COLOR_3DLIGHT);
};

// 100 rows and the default 100 columns in 620 x 360 pixels: both bars, at
// the right edge beside the cells and along the bottom edge right of the tabs.
TEST_F(GridScroll, ASheetLargerThanTheWindowShowsBothBarsAndAPageClickScrollsAPage) {
  // The active cell's frame away from the first row's first two cells compared below.
  ASSERT_EQ(call(kSetActiveCell, VTS_I4 VTS_I4, 2, 4), S_OK);
  fillRows(100);
  const HWND v = bar(true), h = bar(false);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(::IsWindowVisible(v));
  ASSERT_TRUE(::IsWindowVisible(h));
  const RECT vr = rectIn(v), hr = rectIn(h);
  EXPECT_EQ(vr.right, 620);
  EXPECT_EQ(vr.right - vr.left, 16);
  EXPECT_EQ(vr.top, 0);
  EXPECT_EQ(vr.bottom, 340) << "down to the tab strip";
  EXPECT_EQ(hr.bottom, 360);
  EXPECT_EQ(hr.bottom - hr.top, 16);
  EXPECT_EQ(hr.right, 620);
  EXPECT_GT(hr.left, 40) << "right of the sheet's tab";
  const zevtest::Picture before = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_scroll_bars");
  ASSERT_FALSE(before.empty()) << before.error;
  ASSERT_NE(trough, RGB(255, 255, 255));
  // The bars' own pixels where their rects are: the trough between the arrows.
  EXPECT_TRUE(zevtest::holds(before, vr, trough, 16 * 100));
  EXPECT_TRUE(zevtest::holds(before, hr, trough, 16 * 40));
  EXPECT_FALSE(zevtest::holds(before, RECT{40, 20, vr.left, 340}, trough, 1)) << "none among the cells";
  EXPECT_EQ(::GetScrollPos(v, SB_CTL), 1);

  // A click in the vertical bar's page area below the thumb: a page on (the
  // 18 whole rows shown), and row 19 is drawn first.
  clickBar(v, POINT{8, (vr.bottom - vr.top) * 3 / 4});
  EXPECT_EQ(getLong(kFirstVisibleRow), 19);
  EXPECT_EQ(::GetScrollPos(v, SB_CTL), 19);
  const zevtest::Picture after = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_scroll_page");
  ASSERT_FALSE(after.empty()) << after.error;
  // What row 19's text looks like in the first row: write it into row 1 of
  // the top of the sheet and draw that.
  const std::vector<COLORREF> shown = firstRow(after), row1 = firstRow(before);
  ASSERT_EQ(setCell(1, 1, "Row 19"), S_OK);
  ::PostMessage(grid.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120 * 7), MAKELPARAM(100, 100));
  platform::pumpMessages();
  ASSERT_EQ(getLong(kFirstVisibleRow), 1);
  EXPECT_EQ(::GetScrollPos(v, SB_CTL), 1) << "the wheel moves the thumb";
  const zevtest::Picture ref = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_scroll_ref");
  ASSERT_FALSE(ref.empty()) << ref.error;
  EXPECT_EQ(shown, firstRow(ref)) << "the first row shows Row 19";
  EXPECT_NE(shown, row1);
}

TEST_F(GridScroll, KeysWheelAndBothBarsMoveTheViewAndTheThumbsTogether) {
  fillRows(100);
  const HWND v = bar(true), h = bar(false);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h, nullptr);
  const RECT vr = rectIn(v), hr = rectIn(h);
  ::SetFocus(grid.m_hWnd);
  struct Step {
    const char* what;
    std::function<void()> act;
    LONG top;
  } steps[] = {
      {"Page Down", [&] { key(grid.m_hWnd, VK_NEXT); }, 19},
      {"the wheel, a notch", [&] {
         ::PostMessage(grid.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(100, 100));
         platform::pumpMessages();
       }, 22},
      {"the bar's down arrow", [&] { clickBar(v, POINT{8, vr.bottom - vr.top - 4}); }, 23},
      {"the bar's page area above the thumb", [&] { clickBar(v, POINT{8, 20}); }, 5},
      {"Page Up", [&] { key(grid.m_hWnd, VK_PRIOR); }, 1},
      {"the bar's up arrow at the top", [&] { clickBar(v, POINT{8, 4}); }, 1},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(getLong(kFirstVisibleRow), s.top) << s.what;
    EXPECT_EQ(::GetScrollPos(v, SB_CTL), s.top) << s.what;
  }
  // Dragging the thumb to the end of the vertical bar: the last page of the used rows.
  const int mid = 16 + 4;
  ::SendMessage(v, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, mid));
  ::SendMessage(v, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, vr.bottom - vr.top));
  ::SendMessage(v, WM_LBUTTONUP, 0, MAKELPARAM(8, vr.bottom - vr.top));
  platform::pumpMessages();
  EXPECT_EQ(getLong(kFirstVisibleRow), 100 - 18 + 1);

  // The horizontal bar's page area: the columns move on by the whole ones
  // shown (5 of 96 pixels in 564), and a click on the first cell hits F.
  EXPECT_EQ(::GetScrollPos(h, SB_CTL), 1);
  clickBar(h, POINT{hr.right - hr.left - 24, 8});
  EXPECT_EQ(::GetScrollPos(h, SB_CTL), 6);
  host.events.clear();
  click(POINT{50, 25});
  ASSERT_FALSE(host.events.empty());
  EXPECT_EQ(host.events.front().rfind("down ", 0), 0u);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "click 83,6"), host.events.end());
  // A posted click where the vertical bar lies hits no cell.
  host.events.clear();
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(vr.left + 8, 100));
  ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(vr.left + 8, 100));
  platform::pumpMessages();
  for (const std::string& e : host.events) EXPECT_NE(e.rfind("click", 0), 0u) << e;
}

// Three columns and a few rows fit: neither bar, and the edges are the
// sheet's own.
TEST_F(GridScroll, ASheetThatFitsShowsNoBars) {
  ASSERT_EQ(put(kColumnCount, VT_I4, 3), S_OK);
  fillRows(10);
  const HWND v = bar(true), h = bar(false);
  EXPECT_FALSE(v && ::IsWindowVisible(v));
  EXPECT_FALSE(h && ::IsWindowVisible(h));
  const zevtest::Picture p = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_scroll_none");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_FALSE(zevtest::holds(p, RECT{604, 0, 620, 360}, trough, 1));
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 344, 620, 360}, trough, 1));
  EXPECT_TRUE(zevtest::holds(p, RECT{604, 20, 620, 340}, RGB(255, 255, 255), 16 * 320)) << "white past the columns";
  // Growing past the window brings the vertical bar, and only it.
  fillRows(40);
  EXPECT_TRUE(::IsWindowVisible(bar(true)));
  EXPECT_FALSE(::IsWindowVisible(bar(false)));
}

}  // namespace
}  // namespace gridtest
