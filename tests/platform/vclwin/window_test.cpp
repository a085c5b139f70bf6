// Views of the class library: painting into the backing image, clicks and
// keys reaching the virtual operations, proportional frames, timers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vtimer.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window_image.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A view that fills its client area red with a blue square where it was
// last clicked, and keeps what it heard.
class PaintView : public VView {
 public:
  PaintView(const VFrame& frame, VWindow* parent) : VView(frame, parent) {}
  bool paint() override {
    ++paints;
    HDC dc = getHndl();
    RECT r{0, 0, 0, 0};
    getClientRel(r);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &r, red);
    DeleteObject(red);
    if (clicked) {
      // The right and bottom edges of a RECT are not filled, so a click at 40,30 paints 35 to 44
      // by 25 to 34: ten by ten, the 100 blue pixels the test counts.
      RECT s{click.x - 5, click.y - 5, click.x + 5, click.y + 5};
      HBRUSH blue = CreateSolidBrush(kBlue);
      FillRect(dc, &s, blue);
      DeleteObject(blue);
    }
    ungetHndl();
    return true;
  }
  bool mouseDn(int x, int y) override {
    clicked = true;
    click = POINT{x, y};
    // The click itself draws nothing; it marks the view for repainting, and the next paint() adds
    // the square.
    invalidate();
    return true;
  }
  bool mouseUp(int, int) override {
    ++ups;
    return true;
  }
  bool rmouseDn(int x, int y) override {
    rightClicks.push_back(POINT{x, y});
    return true;
  }
  // c is 0 for a key that brings no character, such as an arrow key.
  bool key(int vk, char c) override {
    keys.emplace_back(vk, c);
    return true;
  }
  bool resized(int w, int h) override {
    sizes.push_back(SIZE{w, h});
    // The size is recorded and the call then passed on, so the base class still does its own part
    // of the resize.
    return VView::resized(w, h);
  }
  int paints = 0;
  bool clicked = false;
  POINT click{0, 0};
  int ups = 0;
  std::vector<POINT> rightClicks;
  std::vector<std::pair<int, char>> keys;
  std::vector<SIZE> sizes;
};

class Counter : public VObject {
 public:
  void tick(VTimer* t) {
    ++ticks;
    last = t;
  }
  int ticks = 0;
  VTimer* last = nullptr;
};

}  // namespace

TEST(VView, PaintsIntoItsImageAndHearsClicksAsPostedInput) {
  PaintView view(VFrame::pixels(10, 10, 200, 120), nullptr);
  ASSERT_NE(view.hwnd(), nullptr);
  EXPECT_EQ(VWindow::of(view.hwnd()), &view);
  EXPECT_EQ(view.winType(), vcl::TypeView);
  view.show();
  // UpdateWindow paints at once, without a message loop, so the counts below can rely on a
  // finished image.
  UpdateWindow(view.hwnd());
  EXPECT_GE(view.paints, 1);
  RECT c{0, 0, 0, 0};
  view.getClientRel(c);
  EXPECT_EQ(platform::countPixels(view.hwnd(), nullptr, kRed), (c.right - c.left) * (c.bottom - c.top));

  // Input arrives as posted messages, in order, as the window core posts it.
  PostMessage(view.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
  PostMessage(view.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  PostMessage(view.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 8));
  PostMessage(view.hwnd(), WM_KEYDOWN, VK_LEFT, 1);
  PostMessage(view.hwnd(), WM_KEYDOWN, 'A', 1);
  PostMessage(view.hwnd(), WM_CHAR, 'a', 1);
  // PostMessage merely queues, so nothing has reached the view before this line. The repaint asked
  // for by mouseDn has to happen in here too, as the pixel checks follow with no UpdateWindow of
  // their own.
  platform::pumpMessages();
  ASSERT_TRUE(view.clicked);
  EXPECT_EQ(view.click.x, 40);
  EXPECT_EQ(view.click.y, 30);
  EXPECT_EQ(view.ups, 1);
  ASSERT_EQ(view.rightClicks.size(), 1u);
  EXPECT_EQ(view.rightClicks[0].x, 7);
  // A key with a character comes once, with it; one without comes alone.
  EXPECT_EQ(view.keys, (std::vector<std::pair<int, char>>{{VK_LEFT, 0}, {'A', 'a'}}));
  // The click's mark was painted where the click was.
  EXPECT_EQ(platform::readPixel(view.hwnd(), 40, 30), kBlue);
  EXPECT_EQ(platform::countPixels(view.hwnd(), nullptr, kBlue), 100);
  EXPECT_EQ(platform::readPixel(view.hwnd(), 60, 30), kRed);
}

TEST(VView, ChildrenOnProportionalFramesFollowTheirParent) {
  PaintView top(VFrame::pixels(0, 0, 300, 200), nullptr);
  // The fractions are left, top, width and height of the parent's client area, so the pane takes
  // its lower left quarter.
  PaintView pane(VFrame::fractions(0.0f, 0.5f, 0.5f, 0.5f), &top);
  ASSERT_NE(pane.hwnd(), nullptr);
  EXPECT_EQ(pane.getParent(), &top);
  EXPECT_EQ(top.children().size(), 1u);
  RECT c{0, 0, 0, 0}, r{0, 0, 0, 0};
  top.getClientRel(c);
  pane.getRel(r);
  EXPECT_EQ(r.left, 0);
  // Halves round to the nearest pixel.
  EXPECT_EQ(r.top, (c.bottom + 1) / 2);
  // Adding 1 before the integer division rounds a half upwards: a width of 300 gives 150, and 299
  // gives 150 as well.
  EXPECT_EQ(r.right, (c.right + 1) / 2);
  top.resize(400, 300);
  top.getClientRel(c);
  pane.getRel(r);
  EXPECT_EQ(r.right, (c.right + 1) / 2);
  EXPECT_EQ(r.bottom, c.bottom);
  ASSERT_FALSE(top.sizes.empty());
  EXPECT_EQ(top.sizes.back().cx, c.right);
}

TEST(VView, AlignWindowPlacesAgainstAnotherWindow) {
  VView ref(VFrame::pixels(100, 100, 400, 300), nullptr);
  VView box(VFrame::pixels(0, 0, 100, 50), nullptr);
  ASSERT_TRUE(box.alignWindow(&ref, vcl::AlignCenter));
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  ref.getAbs(a);
  box.getAbs(b);
  // Centred means equal margins on both sides. With these frames the box has 150 pixels left and
  // right and 125 above and below; the differences in size are even, so no rounding can upset the
  // equality.
  EXPECT_EQ(b.left - a.left, (a.right - b.right));
  EXPECT_EQ(b.top - a.top, (a.bottom - b.bottom));
  // The static form does the same for any two windows. The box starts from the centre here, so
  // both of its edges have to move.
  ASSERT_TRUE(VWindow::alignWindow(&box, &ref, vcl::AlignRight | vcl::AlignBottom));
  box.getAbs(b);
  EXPECT_EQ(b.right, a.right);
  EXPECT_EQ(b.bottom, a.bottom);
}

// A view whose paint draws through a port of its own, opened and closed
// inside the paint.
class PortPaintView : public VView {
 public:
  PortPaintView(const VFrame& frame) : VView(frame, nullptr) {}
  bool paint() override {
    VPort port(this);
    if (!port.open()) return false;
    // The handle is kept beyond the paint so that the test can compare it with the outer port's;
    // after close() it must not be drawn on.
    paintDc = port.getHndl();
    RECT r{0, 0, 0, 0};
    getClientRel(r);
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(paintDc, &r, blue);
    DeleteObject(blue);
    port.close();
    return true;
  }
  HDC paintDc = nullptr;
};

// A port opened outside a paint keeps its context while ports open and
// close inside paints; each port gives back its own context.
TEST(VView, APortClosedInsideAPaintGivesBackOnlyItsOwnContext) {
  PortPaintView view(VFrame::pixels(10, 10, 120, 80));
  view.show();
  UpdateWindow(view.hwnd());
  VPort outer(&view);
  ASSERT_TRUE(outer.open());
  HDC held = outer.getHndl();
  // GetObjectType tells whether a handle is alive: OBJ_DC for a device context, 0 for one that is
  // gone. The test relies on both answers.
  ASSERT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(held)), static_cast<DWORD>(OBJ_DC));
  // The second round shows that the outer context outlived the first paint's port. The blue fill
  // must also cover the red mark left at 5,5 by the round before.
  for (int paint = 0; paint < 2; ++paint) {
    view.invalidate();
    UpdateWindow(view.hwnd());
    ASSERT_NE(view.paintDc, nullptr);
    EXPECT_NE(view.paintDc, held);
    EXPECT_EQ(platform::readPixel(view.hwnd(), 5, 5), kBlue);
    // The outer port's context is still alive and draws.
    ASSERT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(held)), static_cast<DWORD>(OBJ_DC));
    RECT mark{2, 2, 8, 8};
    HBRUSH red = CreateSolidBrush(kRed);
    EXPECT_TRUE(FillRect(held, &mark, red));
    DeleteObject(red);
    EXPECT_EQ(platform::readPixel(view.hwnd(), 5, 5), kRed);
  }
  // Closing the outer port gives its context back.
  outer.close();
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(held)), 0u);
}

TEST(VTimer, TicksOnTheManualClock) {
  // Time moves only through advance(), so the tick counts are exact and do not depend on the speed
  // of the machine.
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  Counter counter;
  VTimer repeating;
  repeating.uponTimeout(&counter, &Counter::tick);
  ASSERT_TRUE(repeating.start(500));
  // 1600 ms hold the ticks at 500, 1000 and 1500; the remaining 100 ms are not enough for a
  // fourth.
  clock.advance(1600);
  EXPECT_EQ(counter.ticks, 3);
  EXPECT_EQ(counter.last, &repeating);
  repeating.stop();
  clock.advance(1000);
  EXPECT_EQ(counter.ticks, 3);

  // A one-shot timer ticks once and stops.
  Counter once;
  VTimer splash;
  splash.uponTimeout(&once, &Counter::tick);
  ASSERT_TRUE(splash.start(750, false));
  clock.advance(749);
  EXPECT_EQ(once.ticks, 0);
  // The clock now stands 2749 ms after the start. A repeating timer would have ticked at 750, 1500
  // and 2250, so a count of 1 shows the one shot.
  clock.advance(2000);
  EXPECT_EQ(once.ticks, 1);
  EXPECT_FALSE(splash.isActive());
}

TEST(VNotifier, WaitCursorNestsAndInputCanBeHeldBack) {
  // The cross is set first so that the end of the wait has something other than the arrow to bring
  // back.
  notifier->setCursor(vcl::CursorCross);
  notifier->beginWait();
  notifier->beginWait();
  EXPECT_EQ(platform::cursorId(GetCursor()), 32514);  // the wait cursor
  notifier->endWait();
  // Waits are counted: after two beginWait() calls one endWait() must leave the wait cursor in
  // place.
  EXPECT_TRUE(notifier->isWaiting());
  notifier->endWait();
  EXPECT_EQ(platform::cursorId(GetCursor()), 32515);
  // The notifier is shared by the tests, so the cursor is put back to the arrow.
  notifier->setCursor(vcl::CursorArrow);

  PaintView a(VFrame::pixels(0, 0, 100, 100), nullptr);
  PaintView b(VFrame::pixels(0, 0, 100, 100), nullptr);
  VOrdCollect allowed;
  allowed.add(&b);
  // While this is in force, mouse and key input reaches just the listed windows, and input for
  // others is swallowed. The notifier was handed a pointer to the list, so the filter is lifted
  // with nullptr before the list is emptied.
  notifier->eatMouseAndKeys(&allowed);
  PostMessage(a.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 6));
  // The posted clicks have to be dispatched while the filter is still on; run after it was lifted,
  // the click on a would get through.
  notifier->yield();
  notifier->eatMouseAndKeys(nullptr);
  allowed.removeAll();
  EXPECT_FALSE(a.clicked);
  EXPECT_TRUE(b.clicked);
}

TEST(VNotifier, HelpAsksTheWindowForItsFileAndContext) {
  class Helped : public VView {
   public:
    Helped() : VView(VFrame::pixels(0, 0, 50, 50), nullptr) {}
    // The file name goes back through the reference and the context number as the result.
    int32_t queryHelp(VString& file) override {
      file = "ZEV.HLP";
      return 53296;
    }
  };
  Helped w;
  // The notifier keeps its requests across tests, so the new one is counted from the present size.
  const size_t before = notifier->helpRequests().size();
  EXPECT_TRUE(notifier->help(&w));
  ASSERT_EQ(notifier->helpRequests().size(), before + 1);
  EXPECT_EQ(notifier->helpRequests().back().file, "ZEV.HLP");
  EXPECT_EQ(notifier->helpRequests().back().context, 53296u);
  EXPECT_EQ(notifier->helpRequests().back().command, 1u);
  VView plain(VFrame::pixels(0, 0, 50, 50), nullptr);
  // A window that names no help file gets none: help() returns false.
  EXPECT_FALSE(notifier->help(&plain));
}

TEST(VNotifier, ObjectsByHandleAndHelpShownDirectly) {
  // A handle made outside the library becomes a library window's and goes
  // back to none.
  VView w(VFrame::pixels(0, 0, 50, 50), nullptr);
  HWND outside = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(notifier->getThis(outside), nullptr);
  // One object may answer for two handles. Taking the foreign one back later must leave the
  // window's own entry alone, which the checks after unsetThis() confirm.
  notifier->setThis(outside, &w);
  EXPECT_EQ(notifier->getThis(outside), &w);
  EXPECT_EQ(notifier->getThis(w.hwnd()), &w);
  notifier->unsetThis(outside);
  EXPECT_EQ(notifier->getThis(outside), nullptr);
  EXPECT_EQ(notifier->getThis(w.hwnd()), &w);
  DestroyWindow(outside);

  // executeHelp as the application calls it: contents, then quit.
  std::vector<VNotifier::HelpRequest> shown;
  notifier->setHelpHandler([&](const VNotifier::HelpRequest& r) {
    shown.push_back(r);
    return true;
  });
  const size_t before = notifier->helpRequests().size();
  EXPECT_TRUE(notifier->executeHelp(&w, "ZEV.HLP", 3, 0));
  EXPECT_TRUE(notifier->executeHelp(&w, "ZEV.HLP", 2, 0));
  // The handler refers to the local vector shown, so it has to be removed before the test returns.
  notifier->setHelpHandler(nullptr);
  ASSERT_EQ(notifier->helpRequests().size(), before + 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].command, 3u);
  EXPECT_EQ(shown[1].command, 2u);
  EXPECT_EQ(shown[0].file, "ZEV.HLP");
  EXPECT_EQ(notifier->helpRequests().back().owner, shown[1].owner);
}

TEST(VScrollBar, MovesByItsStepsAndReportsTheChange) {
  struct Listener : VObject {
    void changed(VScrollBar* b) { positions.push_back(b->getPos()); }
    std::vector<int32_t> positions;
  };
  Listener l;
  VView host(VFrame::pixels(0, 0, 300, 100), nullptr);
  VScrollBar bar(VFrame::pixels(0, 0, 200, 16), &host, false);
  // The values are maximum, minimum, line step and page step. From 50 the arrow goes back 5 to 45,
  // and the trough then goes forward 20 to 65.
  bar.setValues(100, 0, 5, 20);
  bar.setPos(50);
  bar.uponChange(&l, &Listener::changed);
  // The bar's own clicks: its left arrow, then the trough right of the thumb.
  SendMessage(bar.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 8));
  SendMessage(bar.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 8));
  SendMessage(bar.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(170, 8));
  SendMessage(bar.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(170, 8));
  EXPECT_EQ(l.positions, (std::vector<int32_t>{45, 65}));
  bar.reportChanges(false);
  // A scroll bar's notifications go to its parent with the bar's handle in lParam, so this also
  // checks that the host passes them on. The bar still moves to its maximum of 100, but the
  // listener hears nothing.
  SendMessage(host.hwnd(), WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), reinterpret_cast<LPARAM>(bar.hwnd()));
  EXPECT_EQ(bar.getPos(), 100);
  EXPECT_EQ(l.positions.size(), 2u);
}

namespace {

// An owner-drawn button of the library: its paint sees the state word, a
// press toggles it as a two-state button does, the owner hears the click.
class TwoStateButton : public VButton {
 public:
  TwoStateButton(const VFrame& frame, VWindow* parent) : VButton(frame, parent, "face") {}
  bool paint() override {
    states.push_back(drawState());
    HDC dc = getHndl();
    RECT r = itemRect();
    HBRUSH b = CreateSolidBrush(checked || (drawState() & kDrawPressed) ? kBlue : kRed);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ungetHndl();
    return true;
  }
  bool pressed() override {
    checked = !checked;
    // This marks the button for a later paint without erasing, as paint() fills the whole face
    // anyway.
    invalidate(nullptr, false);
    return true;
  }
  bool checked = false;
  std::vector<int> states;
};

struct Clicks : VObject {
  void clicked(VButton* b) { from.push_back(b); }
  std::vector<VButton*> from;
};

}  // namespace

TEST(VButton, OwnerDrawnStatesReachPaintAndAPressTogglesBeforeTheClick) {
  VView host(VFrame::pixels(0, 0, 200, 100), nullptr);
  TwoStateButton button(VFrame::pixels(10, 10, 40, 30), &host);
  Clicks clicks;
  button.uponClick(&clicks, &Clicks::clicked);
  host.show();
  UpdateWindow(button.hwnd());
  ASSERT_FALSE(button.states.empty());
  EXPECT_EQ(button.states.back(), VButton::kDrawAll | VButton::kDrawEnabled);
  EXPECT_EQ(platform::countPixels(button.hwnd(), nullptr, kRed), 40 * 30);
  // Clearing the list leaves out the first full paint, so that what follows comes from the press
  // and release alone.
  button.states.clear();
  SendMessage(button.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(button.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  const int focused = VButton::kDrawEnabled | VButton::kDrawHasFocus;
  // Three paints in order: the press first brings the focus, then the pressed look, and the
  // release takes that look away. The repaint asked for by pressed() is not among them, as it is
  // still pending.
  EXPECT_EQ(button.states, (std::vector<int>{VButton::kDrawFocusChanged | focused,
                                             VButton::kDrawPressChanged | VButton::kDrawPressed | focused,
                                             VButton::kDrawPressChanged | focused}));
  EXPECT_TRUE(button.checked);
  EXPECT_EQ(clicks.from, std::vector<VButton*>{&button});
  // Carries out that pending repaint. The button is no longer pressed, so the blue face can only
  // come from checked.
  UpdateWindow(button.hwnd());
  EXPECT_EQ(platform::countPixels(button.hwnd(), nullptr, kBlue), 40 * 30);
}
