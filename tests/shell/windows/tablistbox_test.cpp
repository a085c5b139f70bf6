// Tab list boxes: the tab stops placed as fractions of the list's width in
// dialog units, what reaches the list box, and the styles they are made with.
#include <gtest/gtest.h>

#include <vector>

#include "shell/windows/tablistbox.h"
#include "controls_env.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"

namespace {

using controlstest::ControlsTest;

// Checks how tab stops get from fractions to the list box. tabStopsInDialogUnits does the
// arithmetic and is tested alone with worked values; the window tests then check that setTabStops
// feeds it the list's width and font and sends the result with LB_SETTABSTOPS. To see that
// message, watch() puts recordTabStops in front of the list's own window procedure, and both share
// the globals sent and listProc. The last test compares the window styles of the single, toggling
// and extended lists.
TEST(TabStops, FractionsOfTheWidthInDialogUnits) {
  struct Case {
    std::vector<float> positions;
    int32_t width;
    int32_t base;
    std::vector<int32_t> stops;
  };
  // A horizontal dialog unit is a quarter of the base, so the width in units is width * 4 / base:
  // 300 * 4 / 6 = 200, and 0.33 of that is 66. Both the width and each stop are cut to whole
  // numbers: 0.1 of 113 is 11.
  const Case cases[] = {
      {{0.5f, 0.75f}, 200, 8, {50, 75}},   // a dialog unit of 2 pixels: 100 units
      {{0.5f, 0.75f}, 201, 8, {50, 75}},   // the width in units is cut, not rounded
      {{0.33f, 0.66f}, 300, 6, {66, 132}},  // 1.5 pixels a unit: 200 units
      {{0.1f}, 199, 7, {11}},               // 1.75 pixels: 113.7 units are 113
      {{0.0f, 1.0f}, 160, 0x00100008, {0, 80}},  // only the low word counts
      {{}, 200, 8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::tabStopsInDialogUnits(c.positions.data(), static_cast<int32_t>(c.positions.size()), c.width,
                                         c.base),
              c.stops)
        << c.width << " pixels, base " << c.base;
  }
  // Without positions there are no stops, whatever the count says.
  EXPECT_TRUE(app::tabStopsInDialogUnits(nullptr, 3, 200, 8).empty());
  const float one[] = {0.5f};
  // A base of 0 must not be divided by; the stop is kept but lands at 0.
  EXPECT_EQ(app::tabStopsInDialogUnits(one, 1, 200, 0), std::vector<int32_t>{0}) << "no font width, no width";
}

// What LB_SETTABSTOPS brought to the list box.
struct Sent {
  int calls = 0;
  std::vector<INT> stops;
};
// Global because a window procedure is a plain function and cannot reach the fixture.
Sent sent;
WNDPROC listProc = nullptr;
LRESULT recordTabStops(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == LB_SETTABSTOPS) {
    ++sent.calls;
    const auto* s = reinterpret_cast<const INT*>(lp);
    // wp is the number of stops and lp points at them. They are copied, since the sender's array
    // need not outlive the call.
    sent.stops.assign(s, s + wp);
  }
  // Each message goes on to the list, which still has to work as usual.
  return CallWindowProc(listProc, h, msg, wp, lp);
}

class TabListBoxes : public ControlsTest {
 protected:
  void watch(HWND list) {
    sent = Sent{};
    // The call returns the procedure it replaces, which is kept for forwarding and for putting
    // back. With one global for it, only one list can be watched at a time.
    listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordTabStops)));
  }
};

TEST_F(TabListBoxes, SetTabStopsSendsThePlacedStops) {
  VView* v = view(400, 300);
  TabListBox list(nullptr, 0.0f, 0.0f, 0.5f, 0.5f, v);
  ASSERT_NE(list.hwnd(), nullptr);
  RECT r{};
  GetWindowRect(list.hwnd(), &r);
  RECT client{};
  GetClientRect(v->hwnd(), &client);
  EXPECT_EQ(r.right - r.left, client.right / 2) << "half of the parent";
  // Watched only after creation, so messages from the constructor are not counted.
  watch(list.hwnd());
  const float positions[] = {0.5f, 0.75f};
  list.setTabStops(positions, 2);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(list.hwnd(), WM_GETFONT, 0, 0));
  // Worked out with the same function from the full window width and the list's own font. This
  // checks which values setTabStops uses; the arithmetic has its own test.
  const auto expected =
      app::tabStopsInDialogUnits(positions, 2, r.right - r.left, platform::dialogBaseUnitsOf(font).cx);
  ASSERT_EQ(sent.calls, 1);
  EXPECT_EQ(sent.stops, std::vector<INT>(expected.begin(), expected.end()));
  ASSERT_EQ(list.tabStops().size(), 2u);
  EXPECT_EQ(list.tabStops().get<int32_t>(1), expected[1]);

  list.setTabStops(positions, 0);
  // Zero stops must still reach the list box, or it would keep the old ones.
  EXPECT_EQ(sent.calls, 2) << "no stops is sent too";
  EXPECT_TRUE(sent.stops.empty());
  // The list's own procedure is put back before the list is drawn and destroyed.
  SetWindowLongPtr(list.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc));

  // Columns start at the stops.
  list.appendString("A\tB\tC");
  UpdateWindow(list.hwnd());
  EXPECT_TRUE(controlstest::savedNotBlank(list.hwnd(), "tablistbox"));
}

TEST_F(TabListBoxes, StylesOfTheKinds) {
  VView* v = view();
  TabListBox single(nullptr, 0.0f, 0.0f, 0.3f, 0.5f, v);
  // The last argument picks the kind: false toggles items with LBS_MULTIPLESEL, true selects
  // ranges with LBS_EXTENDEDSEL, and neither kind has both styles.
  TabMultiListBox toggling(nullptr, 0.3f, 0.0f, 0.3f, 0.5f, v, false);
  TabMultiListBox extended(nullptr, 0.6f, 0.0f, 0.3f, 0.5f, v, true);
  const auto style = [](const VWindow& w) { return static_cast<DWORD>(GetWindowLong(w.hwnd(), GWL_STYLE)); };
  for (const VWindow* w : {static_cast<VWindow*>(&single), static_cast<VWindow*>(&toggling),
                           static_cast<VWindow*>(&extended)}) {
    EXPECT_TRUE(style(*w) & LBS_USETABSTOPS);
    EXPECT_TRUE(style(*w) & LBS_NOINTEGRALHEIGHT);
  }
  EXPECT_FALSE(style(single) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
  EXPECT_TRUE(style(toggling) & LBS_MULTIPLESEL);
  EXPECT_FALSE(style(toggling) & LBS_EXTENDEDSEL);
  EXPECT_TRUE(style(extended) & LBS_EXTENDEDSEL);
  EXPECT_FALSE(style(extended) & LBS_MULTIPLESEL);
  EXPECT_TRUE(extended.extendedSelect());

  // Each class descends from the matching plain list box class, so code that asks isa for that one
  // accepts the tabbed kind too.
  EXPECT_TRUE(TabListBoxCls->isa(VListBoxCls));
  EXPECT_TRUE(TabMultiListBoxCls->isa(VMultiListBoxCls));
  EXPECT_EQ(extended.iam(), TabMultiListBoxCls);
}

}  // namespace
