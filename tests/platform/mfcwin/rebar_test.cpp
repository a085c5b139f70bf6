// The rebar: band rows and the bar's height, hit testing, deleting a band,
// the height notification, the stored record form, and the picture.
#include <gtest/gtest.h>

#include <string>

#include "platform/mfcwin/win32_commctrl.h"
#include "platform/wincore/window.h"
#include "support/pictures.h"

namespace {

// Global because a window procedure has no access to a test's locals. It adds up over all windows
// of the parent class, so a test must zero it before the step it measures.
int heightChanges = 0;

LRESULT parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The message is checked first because only WM_NOTIFY carries an NMHDR pointer in its last
  // parameter; for other messages the cast would read through an unrelated value.
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == RBN_HEIGHTCHANGE) ++heightChanges;
  return DefWindowProc(h, m, w, l);
}

// Indexed like the child classes. The three differ so that the picture test can tell which child
// was drawn where.
constexpr COLORREF kColours[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};

// Returns the class name for child i. The static initialiser runs its lambda on the first call
// only, registering the three child classes and the parent class together, since registering a
// class name twice fails. Each child class needs no painting code, because DefWindowProc erases
// with the class brush.
const char* childClass(int i) {
  static const bool registered = [] {
    for (int k = 0; k < 3; ++k) {
      static std::string names[3];
      names[k] = "RebarChild" + std::to_string(k);
      WNDCLASS wc{};
      wc.lpfnWndProc = DefWindowProc;
      wc.hbrBackground = CreateSolidBrush(kColours[k]);
      wc.lpszClassName = names[k].c_str();
      RegisterClass(&wc);
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "RebarParent";
    RegisterClass(&wc);
    return true;
  }();
  (void)registered;
  static const char* names[3] = {"RebarChild0", "RebarChild1", "RebarChild2"};
  return names[i];
}

// A rebar inside its own popup parent. Destroying the parent also destroys the rebar and the
// children in it. The children array is indexed by the number given to add, which stops matching
// the band index once a band is deleted.
struct Bar {
  HWND parent = nullptr, rebar = nullptr;
  HWND children[3] = {};

  explicit Bar(int width = 600) {
    // Called for its side effect: the parent class has to be registered before the window below
    // can be created.
    childClass(0);
    parent = CreateWindowEx(0, "RebarParent", "bar", WS_POPUP | WS_VISIBLE, 0, 0, width, 200, nullptr, nullptr,
                            nullptr, nullptr);
    rebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, "",
                           WS_CHILD | WS_VISIBLE | RBS_VARHEIGHT | RBS_BANDBORDERS | RBS_AUTOSIZE, 0, 0, width, 10,
                           parent, reinterpret_cast<HMENU>(102), nullptr, nullptr);
  }
  ~Bar() { DestroyWindow(parent); }

  // A band as the ticker bar makes them: mask 0x7D, style 0xE4.
  void add(int i, UINT height, UINT width = 150) {
    children[i] = CreateWindowEx(0, childClass(i), "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 32, rebar,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
    REBARBANDINFO b{};
    b.cbSize = sizeof b;
    // Only the fields named in the mask are taken from the structure, so a field set below without
    // its bit would be ignored.
    b.fMask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_IMAGE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
    b.fStyle = RBBS_CHILDEDGE | RBBS_FIXEDBMP | RBBS_VARIABLEHEIGHT | RBBS_GRIPPERALWAYS;
    b.lpText = const_cast<LPSTR>("");
    b.hwndChild = children[i];
    b.cxMinChild = 100;
    b.cyMinChild = 10;
    // With variable-height bands this is the starting height, between the minimum of 10 and the
    // maximum of 200. A step of 1 lets any height in that range stand.
    b.cyChild = height;
    b.cyMaxChild = 200;
    b.cyIntegral = 1;
    b.cx = width;
    // An index of -1 appends the band. The assertion ends only this method, so the tests check the
    // band count or height themselves.
    ASSERT_EQ(SendMessage(rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)), TRUE);
  }
  int height() const { return static_cast<int>(SendMessage(rebar, RB_GETBARHEIGHT, 0, 0)); }
  int count() const { return static_cast<int>(SendMessage(rebar, RB_GETBANDCOUNT, 0, 0)); }
  RECT bandRect(int i) const {
    RECT r{};
    SendMessage(rebar, RB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  int hit(POINT p) const {
    // The band index starts at -2, a value that is neither a band nor the -1 of a miss. The method
    // returns the message's own result, not this field.
    RBHITTESTINFO h{p, 0, -2};
    return static_cast<int>(SendMessage(rebar, RB_HITTEST, 0, reinterpret_cast<LPARAM>(&h)));
  }
  HWND childOf(int i) const {
    REBARBANDINFO b{};
    b.cbSize = sizeof b;
    b.fMask = RBBIM_CHILD;
    SendMessage(rebar, RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    return b.hwndChild;
  }
};

TEST(Rebar, BandsInOneRowGiveTheTallestChildTheBarHeightAndHitTestFindsEach) {
  Bar bar;
  bar.add(0, 20);
  bar.add(1, 32);
  bar.add(2, 24);
  ASSERT_EQ(bar.count(), 3);
  // The three bands ask for 150 each, 450 in all, so they fit in one row of the 600 wide bar and
  // no row border is added.
  EXPECT_EQ(bar.height(), 32 + 4) << "the tallest child and its edges";
  for (int i = 0; i < 3; ++i) {
    const RECT r = bar.bandRect(i);
    EXPECT_EQ(bar.hit({(r.left + r.right) / 2, 10}), i);
    EXPECT_EQ(bar.hit({r.left + 3, 10}), i) << "on the gripper";
  }
  EXPECT_EQ(bar.hit({10, 150}), -1) << "below the bar";

  // A narrow bar wraps the bands into rows with a border between them.
  Bar narrow(320);
  narrow.add(0, 20);
  narrow.add(1, 32);
  narrow.add(2, 24);
  // Two bands of 150 fit in 320 and the third wraps. The first row is 36 high for the child of 32,
  // the border takes 2 and the second row is 28, 66 in all. The second row starts at 38, so y = 50
  // hits band 2.
  EXPECT_EQ(narrow.height(), (32 + 4) + 2 + (24 + 4));
  EXPECT_EQ(narrow.hit({10, 50}), 2);
}

TEST(Rebar, DeletingTheMiddleBandKeepsTheOthersInOrder) {
  Bar bar;
  bar.add(0, 20);
  bar.add(1, 32);
  bar.add(2, 24);
  // The band after the deleted one moves down an index, so band 1 then holds the third child. The
  // tallest child left is 24, which brings the height from 36 to 28.
  ASSERT_EQ(SendMessage(bar.rebar, RB_DELETEBAND, 1, 0), TRUE);
  ASSERT_EQ(bar.count(), 2);
  EXPECT_EQ(bar.childOf(0), bar.children[0]);
  EXPECT_EQ(bar.childOf(1), bar.children[2]);
  EXPECT_EQ(bar.height(), 24 + 4);
  // An index past the last band is refused.
  EXPECT_EQ(SendMessage(bar.rebar, RB_DELETEBAND, 5, 0), FALSE);
}

TEST(Rebar, HeightChangeIsToldOnlyWhenTheHeightChanges) {
  Bar bar;
  bar.add(0, 20);
  bar.add(1, 24);
  HWND other = CreateWindowEx(0, "RebarParent", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The message returns the previous notification parent. Both windows share parentProc, so the
  // counter works whichever of them is told.
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(bar.rebar, RB_SETPARENT, reinterpret_cast<WPARAM>(other), 0)),
            bar.parent);
  struct Step {
    UINT childHeight;
    int notices;
    int barHeight;
  } steps[] = {{40, 1, 44}, {40, 0, 44}, {22, 1, 28}, {10, 0, 28}};  // 10: band 1 (24) is the tallest
  for (const Step& s : steps) {
    heightChanges = 0;
    REBARBANDINFO b{};
    b.cbSize = sizeof b;
    // Only the child sizes are named, so the band keeps its style, width and child window.
    b.fMask = RBBIM_CHILDSIZE;
    b.cxMinChild = 100;
    b.cyMinChild = 10;
    b.cyChild = s.childHeight;
    b.cyMaxChild = 200;
    ASSERT_EQ(SendMessage(bar.rebar, RB_SETBANDINFO, 0, reinterpret_cast<LPARAM>(&b)), TRUE);
    EXPECT_EQ(heightChanges, s.notices) << "child height " << s.childHeight;
    EXPECT_EQ(bar.height(), s.barHeight);
  }
  DestroyWindow(other);
}

TEST(Rebar, TheStoredRecordIsEightyBytesOfAllFields) {
  Bar bar;
  bar.add(0, 20, 180);
  REBARBANDINFO b{};
  b.cbSize = sizeof b;
  // Sets all nine bits from RBBIM_STYLE to RBBIM_ID. Since text is among them, the caller must
  // supply a buffer and its length; it starts as "x" so that a buffer left untouched would show.
  b.fMask = 0x1FF;
  char text[16] = "x";
  b.lpText = text;
  b.cch = sizeof text;
  ASSERT_EQ(SendMessage(bar.rebar, RB_GETBANDINFO, 0, reinterpret_cast<LPARAM>(&b)), TRUE);
  EXPECT_STREQ(text, "");
  // The four styles given in add: 0x04 + 0x20 + 0x40 + 0x80.
  EXPECT_EQ(b.fStyle, 0xE4u);
  EXPECT_EQ(b.cyChild, 20u);
  EXPECT_EQ(b.cx, 600u) << "the only band takes the row";
  const REBARBANDINFO_FILE f = rebarBandToFile(b);
  // The record carries its own size of 80, not the size of the structure in memory, which depends
  // on the width of a pointer.
  EXPECT_EQ(f.f[0], 80u);
  EXPECT_EQ(f.f[1], 0x1FFu);
  const REBARBANDINFO back = rebarBandFromFile(f);
  EXPECT_EQ(back.fStyle, 0xE4u);
  EXPECT_EQ(back.cyChild, 20u);
  EXPECT_EQ(back.cxMinChild, 100u);
  EXPECT_EQ(back.hwndChild, nullptr) << "another process's handle means nothing";
}

TEST(Rebar, AnImageListIsAttachedAndReportedBack) {
  Bar bar;
  HIMAGELIST list = ImageList_Create(16, 16, 0, 0, 4);
  REBARINFO in{sizeof(REBARINFO), RBIM_IMAGELIST, list};
  ASSERT_EQ(SendMessage(bar.rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&in)), TRUE);
  REBARINFO out{sizeof(REBARINFO), RBIM_IMAGELIST, nullptr};
  ASSERT_EQ(SendMessage(bar.rebar, RB_GETBARINFO, 0, reinterpret_cast<LPARAM>(&out)), TRUE);
  EXPECT_EQ(out.himl, list);
  // A size of 4 is smaller than the structure, so the call must fail.
  REBARINFO tooShort{4, RBIM_IMAGELIST, nullptr};
  EXPECT_EQ(SendMessage(bar.rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&tooShort)), FALSE);
  ImageList_Destroy(list);
}

TEST(Rebar, PictureOfThreeBandsWithGrippers) {
  Bar bar;
  bar.add(0, 20);
  bar.add(1, 32);
  bar.add(2, 24);
  // Paints the bar and then its children at once, since no message loop runs before the picture is
  // taken.
  UpdateWindow(bar.rebar);
  for (HWND child : bar.children) UpdateWindow(child);
  RECT own;
  GetClientRect(bar.rebar, &own);
  EXPECT_EQ(own.bottom, bar.height()) << "the rebar is as high as its rows";
  zevtest::Picture p = zevtest::saveWindowPicture(bar.rebar, "rebar_three_bands");
  ASSERT_TRUE(p.error.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  for (int i = 0; i < 3; ++i) {
    const RECT r = bar.bandRect(i);
    RECT child;
    GetWindowRect(bar.children[i], &child);
    RECT barRect;
    GetWindowRect(bar.rebar, &barRect);
    // Moves the child from screen coordinates to the rebar's own, which the band rectangles and
    // the picture use.
    OffsetRect(&child, -barRect.left, -barRect.top);
    // The first 10 pixels of a band belong to its gripper, so the child has to start after them.
    EXPECT_TRUE(child.left >= r.left + 10 && child.right <= r.right && child.top >= r.top && child.bottom <= r.bottom)
        << "child " << i << " inside its band";
    // The count asked for is the child's whole area, so an overlap by a neighbouring band would
    // show.
    EXPECT_TRUE(zevtest::holds(p, child, kColours[i], (child.right - child.left) * (child.bottom - child.top)))
        << "child " << i << " drawn where its band puts it";
    // The gripper's light and dark bars at the band's left.
    EXPECT_TRUE(zevtest::holds(p, RECT{r.left, r.top, r.left + 10, r.bottom}, GetSysColor(COLOR_BTNSHADOW), 10));
  }
}

}  // namespace
