// Windows on backing images: the paint order, drawing inside and outside a
// paint, scrolling, children, and the life of a window.
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/win32/message.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "support/test_env.h"
#include "wincore_test.h"

using namespace wincoretest;

namespace {

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kYellow = RGB(230, 230, 0);

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class WindowCore : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    journal().painter = nullptr;
  }
  void TearDown() override {
    for (HWND h : windows)
      if (IsWindow(h)) DestroyWindow(h);
    platform::pumpMessages();
    journal().painter = nullptr;
  }
  HWND top(int w, int h, COLORREF c, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    HWND hwnd = makeWindow(style, 10, 10, w, h, nullptr, c);
    windows.push_back(hwnd);
    return hwnd;
  }
  // A top-level window whose client area is exactly w x h.
  HWND client(int w, int h, COLORREF c) {
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return top(r.right - r.left, r.bottom - r.top, c);
  }
  std::vector<HWND> windows;
};

TEST_F(WindowCore, PostedMessagesComeFirstThenOneEraseAndOnePaintForMergedInvalidations) {
  HWND w = client(200, 120, kBlue);
  ASSERT_TRUE(w);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_TRUE(sameRect(c, RECT{0, 0, 200, 120}));
  platform::pumpMessages();
  ASSERT_EQ(journal().paints.size(), 1u);
  EXPECT_TRUE(sameRect(journal().paints[0], c));
  EXPECT_EQ(platform::readPixel(w, 199, 119), kBlue);

  SetWindowLongPtr(w, GWLP_USERDATA, kRed);
  journal().clear();
  const RECT a{10, 10, 30, 30};
  const RECT b{50, 40, 70, 60};
  InvalidateRect(w, &a, TRUE);
  PostMessage(w, WM_USER + 1, 0, 0);
  InvalidateRect(w, &b, FALSE);
  PostMessage(w, WM_USER + 2, 0, 0);
  EXPECT_TRUE(platform::isPaintPending(w));
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_TRUE(sameRect(pending, RECT{10, 10, 70, 60}));
  platform::pumpMessages();

  const std::vector<UINT> want{WM_USER + 1, WM_USER + 2, WM_ERASEBKGND, WM_PAINT};
  EXPECT_EQ(journal().messages(w, {WM_USER + 1, WM_USER + 2, WM_ERASEBKGND, WM_PAINT}), want);
  ASSERT_EQ(journal().paints.size(), 1u);
  EXPECT_TRUE(sameRect(journal().paints[0], RECT{10, 10, 70, 60}));
  // No brush in the class, so the paint is told to erase itself.
  EXPECT_TRUE(journal().paintErase[0]);
  // The paint filled its whole client area; only the two rectangles took it.
  EXPECT_EQ(platform::readPixel(w, 10, 10), kRed);
  EXPECT_EQ(platform::readPixel(w, 69, 59), kRed);
  EXPECT_EQ(platform::readPixel(w, 40, 20), kBlue);
  EXPECT_EQ(platform::countPixels(w, nullptr, kRed), 2 * 20 * 20);
  EXPECT_FALSE(platform::isPaintPending(w));
  EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE));
}

TEST_F(WindowCore, UpdateWindowPaintsAtOnceAndValidatedAreasAreNotPainted) {
  HWND w = client(100, 100, kBlue);
  platform::pumpMessages();
  journal().clear();
  InvalidateRect(w, nullptr, FALSE);
  const RECT half{0, 0, 100, 50};
  ValidateRect(w, &half);
  UpdateWindow(w);
  ASSERT_EQ(journal().paints.size(), 1u);
  EXPECT_TRUE(sameRect(journal().paints[0], RECT{0, 50, 100, 100}));
  EXPECT_EQ(platform::pumpMessages(), 0);
  ValidateRect(w, nullptr);
  InvalidateRect(w, &half, FALSE);
  ValidateRect(w, nullptr);
  EXPECT_EQ(platform::pumpMessages(), 0);
}

TEST_F(WindowCore, AMarkDrawnOutsideAnyPaintStaysBesideWhatPaintsDraw) {
  HWND w = client(160, 100, kBlue);
  platform::pumpMessages();
  // A selection mark drawn straight away, as mouse handlers do.
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  fill(dc, RECT{10, 10, 30, 20}, kYellow);
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_EQ(ReleaseDC(w, dc), 0);
  EXPECT_EQ(platform::readPixel(w, 12, 12), kYellow);
  EXPECT_FALSE(platform::isPaintPending(w));

  // A later paint of another area leaves the mark; one over it covers it.
  SetWindowLongPtr(w, GWLP_USERDATA, kGreen);
  const RECT other{100, 50, 140, 90};
  InvalidateRect(w, &other, TRUE);
  platform::pumpMessages();
  EXPECT_EQ(platform::readPixel(w, 12, 12), kYellow);
  EXPECT_EQ(platform::countPixels(w, nullptr, kYellow), 20 * 10);
  EXPECT_EQ(platform::countPixels(w, nullptr, kGreen), 40 * 40);
  EXPECT_EQ(platform::readPixel(w, 60, 60), kBlue);

  const RECT over{0, 0, 20, 100};
  InvalidateRect(w, &over, TRUE);
  platform::pumpMessages();
  EXPECT_EQ(platform::countPixels(w, nullptr, kYellow), 10 * 10);

  // A context kept past its window draws nowhere and fails no one.
  HDC late = GetDC(w);
  DestroyWindow(w);
  fill(late, RECT{0, 0, 10, 10}, kRed);
  EXPECT_EQ(ReleaseDC(w, late), 1);
}

TEST_F(WindowCore, ScrollingBy15PixelsShiftsTheImageAndRepaintsOnlyTheStrip) {
  HWND w = client(120, 100, RGB(0, 0, 0));
  // Row y of the document has red y; blue tells which paint drew a pixel.
  int offset = 0;
  int generation = 0;
  journal().painter = [&](HWND, HDC dc, const PAINTSTRUCT& ps) {
    for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y)
      fill(dc, RECT{0, y, 120, y + 1}, RGB(static_cast<BYTE>(y + offset), 0, static_cast<BYTE>(generation)));
  };
  platform::pumpMessages();
  ASSERT_EQ(platform::readPixel(w, 5, 40), RGB(40, 0, 0));

  journal().clear();
  offset = 15;
  generation = 1;
  ASSERT_TRUE(ScrollWindow(w, 0, -15, nullptr, nullptr));
  RECT strip;
  ASSERT_TRUE(GetUpdateRect(w, &strip, FALSE));
  EXPECT_TRUE(sameRect(strip, RECT{0, 85, 120, 100}));
  platform::pumpMessages();
  ASSERT_EQ(journal().paints.size(), 1u);
  EXPECT_TRUE(sameRect(journal().paints[0], RECT{0, 85, 120, 100}));
  EXPECT_EQ(journal().messages(w, {WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
  for (int y = 0; y < 100; ++y) {
    // Every row shows document row y + 15: the shifted pixels of the first
    // paint above the strip, the second paint's in it.
    const COLORREF want = RGB(static_cast<BYTE>(y + 15), 0, y < 85 ? 0 : 1);
    ASSERT_EQ(platform::readPixel(w, 0, y), want) << "row " << y;
    ASSERT_EQ(platform::readPixel(w, 119, y), want) << "row " << y;
  }

  // Inside a rectangle only, to the right: the uncovered strip is its left
  // edge, and what lies outside the rectangle does not move.
  ASSERT_TRUE(platform::fillClient(w, RECT{25, 0, 28, 100}, kYellow));
  const RECT box{20, 20, 60, 40};
  RECT uncovered;
  EXPECT_EQ(ScrollWindowEx(w, 15, 0, &box, &box, nullptr, &uncovered, 0), SIMPLEREGION);
  EXPECT_TRUE(sameRect(uncovered, RECT{20, 20, 35, 40}));
  EXPECT_EQ(platform::pumpMessages(), 0);  // no SW_INVALIDATE
  EXPECT_EQ(platform::readPixel(w, 41, 30), kYellow);  // moved with the box
  EXPECT_EQ(platform::readPixel(w, 26, 30), kYellow);  // uncovered, not yet repainted
  EXPECT_EQ(platform::readPixel(w, 26, 10), kYellow);  // outside the box
  EXPECT_EQ(platform::readPixel(w, 41, 10), RGB(25, 0, 0));
  EXPECT_EQ(platform::countPixels(w, &box, kYellow), 2 * 3 * 20);
}

TEST_F(WindowCore, ChildrenAreClippedToTheirParentAndShownInZOrder) {
  HWND parent = client(200, 200, kRed);
  HWND a = makeWindow(WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, parent, kBlue, 1);
  HWND b = makeWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, 60, 60, 100, 100, parent, kGreen, 2);
  HWND c = makeWindow(WS_CHILD | WS_VISIBLE, 150, 170, 100, 100, parent, kYellow, 3);
  ASSERT_TRUE(a && b && c);
  platform::pumpMessages();
  // Each window paints only its own image.
  EXPECT_EQ(platform::countPixels(parent, nullptr, kRed), 200 * 200);
  RECT bc;
  GetClientRect(b, &bc);
  EXPECT_TRUE(sameRect(bc, RECT{0, 0, 98, 98}));

  struct Probe {
    int x, y;
    COLORREF colour;
  };
  auto check = [&](std::initializer_list<Probe> probes, const char* when) {
    for (const Probe& p : probes)
      EXPECT_EQ(platform::readScreenPixel(parent, p.x, p.y), p.colour) << when << " at " << p.x << "," << p.y;
  };
  // Newer children are on top; b's border is the window frame colour.
  check({{10, 10, kRed}, {30, 30, kBlue}, {70, 70, kGreen}, {60, 60, RGB(0, 0, 0)}, {199, 199, kYellow},
         {155, 155, kGreen}, {155, 165, kRed}},
        "created");
  EXPECT_EQ(GetWindow(parent, GW_CHILD), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetDlgItem(parent, 2), b);
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  EXPECT_EQ(GetParent(b), parent);

  ASSERT_TRUE(BringWindowToTop(a));
  check({{70, 70, kBlue}, {130, 130, kGreen}}, "a raised");
  EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
  POINT pt{70, 70};
  ClientToScreen(parent, &pt);
  EXPECT_EQ(WindowFromPoint(pt), a);
  EXPECT_EQ(ChildWindowFromPoint(parent, POINT{70, 70}), a);
  EXPECT_EQ(ChildWindowFromPoint(parent, POINT{5, 5}), parent);

  ASSERT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  check({{70, 70, kGreen}}, "a lowered");

  // What the screen shows also goes to a file a person can look at.
  const std::string png = zevtest::artifactDir() + "/wincore-children.png";
  ASSERT_TRUE(platform::saveWindowPng(parent, png));
  QImage saved(QString::fromStdString(png));
  ASSERT_FALSE(saved.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < saved.height(); y += 5)
    for (int x = 0; x < saved.width(); x += 5) colours.insert(saved.pixel(x, y));
  EXPECT_GE(colours.size(), 4u);

  // The widgets show the same: the Qt paint only copies the images.
  QWidget* frame = platform::frameWidget(parent);
  ASSERT_TRUE(frame);
  const QImage grabbed = frame->grab().toImage();
  ASSERT_FALSE(grabbed.isNull());
  EXPECT_EQ(grabbed.pixel(70, 70) & 0xFFFFFF, 0x00A000u);
  EXPECT_EQ(grabbed.pixel(10, 10) & 0xFFFFFF, 0xC80000u);
  grabbed.save(QString::fromStdString(zevtest::artifactDir() + "/wincore-children-widgets.png"));

  // Hiding a child uncovers its parent's area, which repaints.
  journal().clear();
  ShowWindow(b, SW_HIDE);
  check({{70, 70, kBlue}}, "b hidden");
  platform::pumpMessages();
  EXPECT_EQ(journal().messages(parent, {WM_PAINT}).size(), 1u);
  EXPECT_TRUE(journal().messages(b, {WM_PAINT}).empty());
}

// A window built hidden gets its widgets when it is first seen: Qt then
// shows its children in the windows' order, however they were restacked
// before, and a child shown later in its own place among them.
TEST_F(WindowCore, AWindowBuiltHiddenShowsItsChildrenInTheirOrderOnceItShows) {
  RECT r{0, 0, 200, 200};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND parent = top(r.right - r.left, r.bottom - r.top, kRed, WS_OVERLAPPEDWINDOW);
  HWND a = makeWindow(WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, parent, kBlue, 1);
  HWND b = makeWindow(WS_CHILD | WS_VISIBLE, 60, 60, 100, 100, parent, kGreen, 2);
  HWND c = makeWindow(WS_CHILD, 100, 100, 80, 80, parent, kYellow, 3);
  ASSERT_TRUE(parent && a && b && c);
  ASSERT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  ShowWindow(parent, SW_SHOWNA);
  platform::pumpMessages();

  struct Probe {
    int x, y;
    QRgb colour;
  };
  auto shows = [&](std::initializer_list<Probe> probes, const char* when, const char* png) {
    QWidget* frame = platform::frameWidget(parent);
    ASSERT_TRUE(frame) << when;
    const QImage grabbed = frame->grab().toImage();
    ASSERT_FALSE(grabbed.isNull()) << when;
    for (const Probe& p : probes)
      EXPECT_EQ(grabbed.pixel(p.x, p.y) & 0xFFFFFF, p.colour) << when << " at " << p.x << "," << p.y;
    grabbed.save(QString::fromStdString(zevtest::artifactDir() + "/" + png));
  };
  // a lies over b, which was lowered before anything showed; c is hidden.
  shows({{10, 10, 0xC80000u}, {70, 70, 0x0000C8u}, {130, 130, 0x00A000u}, {170, 170, 0xC80000u}}, "shown",
        "wincore-built-hidden.png");
  // c was made last, so it is on top once it shows.
  ShowWindow(c, SW_SHOW);
  platform::pumpMessages();
  shows({{110, 110, 0xE6E600u}, {170, 170, 0xE6E600u}, {70, 70, 0x0000C8u}}, "c shown", "wincore-built-hidden-c.png");
  ASSERT_TRUE(SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  platform::pumpMessages();
  shows({{110, 110, 0x0000C8u}, {140, 140, 0x00A000u}, {170, 170, 0xE6E600u}}, "c lowered",
        "wincore-built-hidden-lowered.png");
}

TEST_F(WindowCore, ActivationRaisesAWindowWithTheWindowsItOwnsAndMovesTheFocus) {
  HWND a = top(100, 100, kRed);
  HWND dialog = CreateWindowEx(0, testClass(), "owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 50, 50, a,
                               nullptr, nullptr, nullptr);
  windows.push_back(dialog);
  HWND b = top(100, 100, kBlue);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetParent(dialog), a);  // a popup's parent is its owner
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), a);

  journal().clear();
  EXPECT_EQ(SetActiveWindow(a), b);
  std::vector<HWND> order;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&order));
  EXPECT_EQ(order, (std::vector<HWND>{dialog, a, b}));
  std::vector<std::pair<HWND, WPARAM>> activations;
  for (const Received& r : journal().all)
    if (r.msg == WM_ACTIVATE) activations.push_back({r.hwnd, LOWORD(r.wParam)});
  EXPECT_EQ(activations, (std::vector<std::pair<HWND, WPARAM>>{{b, WA_INACTIVE}, {a, WA_ACTIVE}}));
  // The default handling of the activation gave the window the focus.
  EXPECT_EQ(GetFocus(), a);

  // The owner takes its owned windows with it.
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(WindowCore, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND parent = client(100, 100, kRed);
  journal().clear();
  HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, parent, kBlue, 7);
  ASSERT_TRUE(child);
  EXPECT_EQ(journal().messages(child, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  EXPECT_EQ(journal().messages(parent, {WM_PARENTNOTIFY}), (std::vector<UINT>{WM_PARENTNOTIFY}));
  HWND grandchild = makeWindow(WS_CHILD, 0, 0, 10, 10, child, kBlue, 8);

  journal().clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Received& r : journal().all)
    if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.push_back({r.hwnd, r.msg});
  const std::vector<std::pair<HWND, UINT>> want{{parent, WM_DESTROY},        {child, WM_DESTROY},
                                                {grandchild, WM_DESTROY},    {grandchild, WM_NCDESTROY},
                                                {child, WM_NCDESTROY},       {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_EQ(platform::readPixel(child, 0, 0), CLR_INVALID);
}

TEST_F(WindowCore, AThreadWithoutTheApplicationHasWindowsThatShowNothingButPaint) {
  COLORREF painted = 0;
  bool widget = true;
  std::thread([&] {
    HWND w = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 120, 100, nullptr, kGreen);
    if (!w) return;
    widget = platform::frameWidget(w) != nullptr;
    platform::pumpMessages();
    painted = platform::readPixel(w, 50, 40);
    DestroyWindow(w);
  }).join();
  EXPECT_FALSE(widget);
  EXPECT_EQ(painted, kGreen);
}

TEST_F(WindowCore, BadCallsFailWithTheirErrors) {
  struct Case {
    const char* what;
    HWND result;
    DWORD error;
  };
  HWND fake = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777));
  SetLastError(0);
  HWND noClass = CreateWindowEx(0, "NoSuchClass", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const DWORD e1 = GetLastError();
  HWND orphan = CreateWindowEx(0, testClass(), "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const DWORD e2 = GetLastError();
  HWND badParent = CreateWindowEx(0, testClass(), "", WS_CHILD, 0, 0, 10, 10, fake, nullptr, nullptr, nullptr);
  const DWORD e3 = GetLastError();
  for (const Case& c : {Case{"unknown class", noClass, e1}, Case{"child without parent", orphan, e2},
                        Case{"bad parent", badParent, e3}})
    EXPECT_EQ(c.result, nullptr) << c.what;
  EXPECT_EQ(e1, ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(e2, ERROR_TLW_WITH_WSCHILD);
  EXPECT_EQ(e3, ERROR_INVALID_WINDOW_HANDLE);

  // A window that refuses its creation is gone again, with its messages.
  static std::vector<UINT> refused;
  WNDCLASS no{};
  no.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    refused.push_back(m);
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  no.lpszClassName = "WincoreRefuses";
  ASSERT_NE(RegisterClass(&no), 0);
  EXPECT_EQ(CreateWindow("WincoreRefuses", "no", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                         nullptr, nullptr),
            nullptr);
  EXPECT_EQ(refused, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(FindWindow("WincoreRefuses", nullptr), nullptr);
  EXPECT_TRUE(UnregisterClass("WincoreRefuses", nullptr));

  WNDCLASS again{};
  again.lpfnWndProc = DefWindowProc;
  again.lpszClassName = "wincoretest";  // the same name in another case
  EXPECT_EQ(RegisterClass(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  HWND w = client(50, 50, kRed);
  EXPECT_EQ(SetWindowLongPtr(w, 64, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_FALSE(UnregisterClass(testClass(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(fake, &ps), nullptr);
  EXPECT_EQ(GetDC(fake), nullptr);
  EXPECT_FALSE(ScrollWindow(fake, 0, 1, nullptr, nullptr));
  EXPECT_EQ(GetWindowText(fake, nullptr, 0), 0);
}

TEST_F(WindowCore, ResizingKeepsTheImageAndRepaintsOnlyWhatIsNew) {
  HWND w = client(100, 80, kBlue);
  platform::pumpMessages();
  HDC dc = GetDC(w);
  fill(dc, RECT{0, 0, 10, 10}, kYellow);
  RECT r;
  GetWindowRect(w, &r);
  journal().clear();
  SetWindowLongPtr(w, GWLP_USERDATA, kGreen);
  ASSERT_TRUE(MoveWindow(w, r.left, r.top, r.right - r.left + 20, r.bottom - r.top, TRUE));
  // The open context follows the new image.
  fill(dc, RECT{110, 0, 120, 10}, kRed);
  ReleaseDC(w, dc);
  const auto sizes = journal().messages(w, {WM_SIZE, WM_MOVE});
  EXPECT_EQ(sizes, (std::vector<UINT>{WM_SIZE}));
  platform::pumpMessages();
  ASSERT_EQ(journal().paints.size(), 1u);
  EXPECT_TRUE(sameRect(journal().paints[0], RECT{100, 0, 120, 80}));
  EXPECT_EQ(platform::readPixel(w, 5, 5), kYellow);
  EXPECT_EQ(platform::readPixel(w, 115, 5), kGreen);  // painted over after the red mark
  EXPECT_EQ(platform::readPixel(w, 115, 50), kGreen);
  EXPECT_EQ(platform::readPixel(w, 50, 50), kBlue);
}

}  // namespace

// A window of size s whose paint fills it with `colour`, asked to paint only
// its 10-pixel corner, shows that corner and white everywhere else.
void expectWhiteButItsPaintedCorner(HWND shown, SIZE s, COLORREF colour) {
  ValidateRect(shown, nullptr);
  const RECT corner{0, 0, 10, 10};
  InvalidateRect(shown, &corner, FALSE);
  UpdateWindow(shown);
  EXPECT_EQ(platform::readPixel(shown, 5, 5), colour);
  EXPECT_EQ(platform::countPixels(shown, nullptr, RGB(255, 255, 255)), s.cx * s.cy - 100);
}

// The image of a window that went serves a later window of its size: that
// window must still start white, never with the old window's pixels.
TEST_F(WindowCore, AWindowMadeAtTheSizeOfOneThatWentStartsWhite) {
  constexpr COLORREF kWhite = RGB(255, 255, 255);
  // A small image (shared white until its first paint) and a large one
  // (its own from the start).
  for (const SIZE s : {SIZE{160, 100}, SIZE{1000, 720}}) {
    SCOPED_TRACE(s.cx);
    HWND old = client(s.cx, s.cy, kRed);
    platform::pumpMessages();
    ASSERT_EQ(platform::readPixel(old, s.cx / 2, s.cy / 2), kRed);
    DestroyWindow(old);
    platform::pumpMessages();

    HWND hidden = makeWindow(WS_OVERLAPPEDWINDOW, 10, 10, 200, 200, nullptr, kBlue);
    windows.push_back(hidden);
    RECT frame{0, 0, s.cx, s.cy};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    MoveWindow(hidden, 10, 10, frame.right - frame.left, frame.bottom - frame.top, FALSE);
    EXPECT_EQ(platform::countPixels(hidden, nullptr, kWhite), s.cx * s.cy);

    // Painted in one corner only: the rest stays white.
    HWND shown = client(s.cx, s.cy, kGreen);
    expectWhiteButItsPaintedCorner(shown, s, kGreen);
    DestroyWindow(shown);
    DestroyWindow(hidden);
    platform::pumpMessages();
  }
}

TEST_F(WindowCore, WindowsThatWentPastWhatThePoolKeepsLeaveTheNextOfTheirSizeWhite) {
  // Fifty painted windows of two sizes go, far more than the pool keeps:
  // the oldest are let go, the newest serve the next windows of each size.
  for (int i = 0; i < 50; ++i) {
    const SIZE s = i % 2 ? SIZE{1000, 720} : SIZE{400, 300};
    HWND old = client(s.cx, s.cy, kRed);
    platform::pumpMessages();
    DestroyWindow(old);
  }
  platform::pumpMessages();
  for (const SIZE s : {SIZE{400, 300}, SIZE{1000, 720}, SIZE{400, 300}}) {
    SCOPED_TRACE(s.cx);
    HWND shown = client(s.cx, s.cy, kGreen);
    expectWhiteButItsPaintedCorner(shown, s, kGreen);
  }
}

// What a new window's erase does on its first paint, and what the window
// shows after it: its own image is not made white first, so every pixel the
// erase leaves must still come out white, never an old window's pixels.
std::function<LRESULT(HWND, HDC)>& eraseStep() {
  static std::function<LRESULT(HWND, HDC)> step;
  return step;
}

// What the paint after that erase draws.
std::function<void(HDC)>& paintStep() {
  static std::function<void(HDC)> step;
  return step;
}

LRESULT erasingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return eraseStep() ? eraseStep()(h, reinterpret_cast<HDC>(wp)) : 0;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (paintStep()) paintStep()(dc);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST_F(WindowCore, AFirstEraseShowsWhatItFilledAndWhiteEverywhereElse) {
  constexpr COLORREF kWhite = RGB(255, 255, 255);
  constexpr int kW = 240, kH = 160;
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = erasingProc;
    wc.lpszClassName = "WincoreErasing";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  COLORREF seen = CLR_INVALID;
  struct Case {
    const char* what;
    std::function<LRESULT(HWND, HDC)> erase;
    int blue, white;
    std::function<void(HDC)> paint = nullptr;
  };
  const Case cases[] = {
      {"fills the whole client", [](HWND, HDC dc) { fill(dc, RECT{0, 0, kW, kH}, kBlue); return LRESULT(1); },
       kW * kH, 0},
      {"fills beyond the client", [](HWND, HDC dc) { fill(dc, RECT{-5, -5, kW + 9, kH + 9}, kBlue); return LRESULT(1); },
       kW * kH, 0},
      {"fills the left half", [](HWND, HDC dc) { fill(dc, RECT{0, 0, kW / 2, kH}, kBlue); return LRESULT(1); },
       kW * kH / 2, kW * kH / 2},
      {"reads a pixel, then fills", [&](HWND, HDC dc) {
         seen = GetPixel(dc, 10, 10);
         fill(dc, RECT{0, 0, kW, kH}, kBlue);
         return LRESULT(1);
       }, kW * kH, 0},
      {"draws a line only", [](HWND, HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 10, 0);
         return LRESULT(1);
       }, 0, kW * kH - 10},
      {"does nothing", [](HWND, HDC) { return LRESULT(0); }, 0, kW * kH},
      {"draws nothing and says it erased", [](HWND, HDC) { return LRESULT(1); }, 0, kW * kH},
      {"draws nothing, then the paint fills a corner", [](HWND, HDC) { return LRESULT(1); }, 100, kW * kH - 100,
       [](HDC dc) { fill(dc, RECT{0, 0, 10, 10}, kBlue); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A window of that size in red goes first: its image serves the next.
    HWND old = client(kW, kH, kRed);
    platform::pumpMessages();
    ASSERT_EQ(platform::countPixels(old, nullptr, kRed), kW * kH);
    DestroyWindow(old);
    platform::pumpMessages();

    eraseStep() = c.erase;
    paintStep() = c.paint;
    seen = CLR_INVALID;
    RECT frame{0, 0, kW, kH};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND w = CreateWindowEx(0, "WincoreErasing", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    windows.push_back(w);
    UpdateWindow(w);
    eraseStep() = nullptr;
    paintStep() = nullptr;
    EXPECT_EQ(platform::countPixels(w, nullptr, kBlue), c.blue);
    EXPECT_EQ(platform::countPixels(w, nullptr, kWhite), c.white);
    EXPECT_EQ(platform::countPixels(w, nullptr, kRed), 0);
    if (std::string(c.what).rfind("reads", 0) == 0) {
      EXPECT_EQ(seen, kWhite);
    }
    DestroyWindow(w);
    platform::pumpMessages();
  }
}

// A window closed between messages leaves its screen objects for an event
// loop the program never enters; the program's loop frees them.
TEST_F(WindowCore, TheScreenObjectsOfWindowsThatWentAreFreedBetweenMessages) {
  platform::freeClosedWidgets();
  const qsizetype before = QApplication::allWidgets().size();
  for (int i = 0; i < 5; ++i) {
    HWND w = client(120, 80, kBlue);
    HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 5, 5, 40, 30, w, kRed);
    ASSERT_TRUE(child);
    platform::pumpMessages();
    DestroyWindow(w);
  }
  platform::pumpMessages();
  EXPECT_GT(QApplication::allWidgets().size(), before);
  platform::freeClosedWidgets();
  EXPECT_EQ(QApplication::allWidgets().size(), before);
}
