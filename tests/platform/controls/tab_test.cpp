// The "tab32d20" tab control in a dialog of the test's own, loaded by name
// and bound by ordinal as the scan set-up binds it: captions and states, the
// mouse and keys with the parent's notification, activation, refusals, and
// the picture of the six tabs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tab/tabctl.h"
#include "platform/win32/errors.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace tabctl;
using platform::DialogSession;
using platform::ModalRequest;
using platform::ScopedModalResponder;

constexpr int kDialog = 300;
constexpr int kTabs = 215;
const char* const kCaptions[] = {"Signals", "Securities", "Charts", "% Change", "Fundamental", "Results"};

struct Bound {
  HMODULE module = nullptr;
  CountFn setup = nullptr, setupAgain = nullptr, address = nullptr, activate = nullptr;
  CaptionFn caption = nullptr;
  StateFn state = nullptr;
  Bound() {
    module = LoadLibrary(kLibraryName);
    if (!module) return;
    setup = reinterpret_cast<CountFn>(GetProcAddress(module, MAKEINTRESOURCE(kSetup)));
    setupAgain = reinterpret_cast<CountFn>(GetProcAddress(module, MAKEINTRESOURCE(kSetupAgain)));
    address = reinterpret_cast<CountFn>(GetProcAddress(module, MAKEINTRESOURCE(kAddress)));
    activate = reinterpret_cast<CountFn>(GetProcAddress(module, MAKEINTRESOURCE(kActivate)));
    caption = reinterpret_cast<CaptionFn>(GetProcAddress(module, MAKEINTRESOURCE(kSetCaption)));
    state = reinterpret_cast<StateFn>(GetProcAddress(module, MAKEINTRESOURCE(kSetState)));
  }
  bool complete() const { return setup && setupAgain && address && activate && caption && state; }
};

const Bound& bound() {
  static const Bound b;
  return b;
}

// The tab indexes the dialog was told of.
std::vector<int> g_notified;

INT_PTR tabsProc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == kNotifyMessage) {
    EXPECT_EQ(LOWORD(wp), kTabs);
    g_notified.push_back(LOWORD(lp));
    return TRUE;
  }
  return FALSE;
}

// Where tab i is in the control: the tabs share its width equally.
POINT middleOf(HWND tabs, int i, int n) {
  RECT r;
  GetClientRect(tabs, &r);
  return POINT{(2 * i + 1) * (r.right - r.left) / (2 * n), 10};
}

void click(HWND tabs, POINT p) {
  SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessage(tabs, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

class TabControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(bound().module, nullptr) << platform::win32::lastLoadError();
    ASSERT_TRUE(bound().complete());
    g_notified.clear();
  }
  // Runs the test dialog; `work` gets the session and the tab control, set
  // up with the six captions, tab 4 grey and tab 0 active, as the scan
  // set-up leaves it.
  void run(const std::function<void(DialogSession&, HWND)>& work) {
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      HWND tabs = d->item(kTabs);
      EXPECT_EQ(bound().setup(tabs, 6), 1);
      EXPECT_EQ(bound().setupAgain(tabs, 6), 1);
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bound().address(tabs, static_cast<int16_t>(i)), 1);
        EXPECT_EQ(bound().caption(tabs, kCaptions[i]), 1);
        EXPECT_EQ(bound().state(tabs, i == 4 ? kStateGrey : kStateNormal), 1);
      }
      EXPECT_EQ(bound().activate(tabs, 0), 1);
      work(*d, tabs);
      d->click(IDCANCEL);
      return d->answer();
    });
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(kDialog), nullptr, tabsProc, 0), IDCANCEL);
  }
};

}  // namespace

TEST_F(TabControl, TheLibraryExportsOnlyItsOrdinalsAndTheClassComesWithIt) {
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(bound().module, MAKEINTRESOURCE(1226)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(bound().module, "setup"), nullptr);
  WNDCLASS wc{};
  EXPECT_TRUE(GetClassInfo(nullptr, kClassName, &wc));
}

TEST_F(TabControl, AClickOnANormalTabTellsTheParentAndAGreyTabIgnoresIt) {
  run([](DialogSession& d, HWND tabs) {
    click(tabs, middleOf(tabs, 3, 6));
    EXPECT_EQ(g_notified, std::vector<int>{3});
    click(tabs, middleOf(tabs, 4, 6));  // grey
    click(tabs, middleOf(tabs, 3, 6));  // already active
    EXPECT_EQ(g_notified, std::vector<int>{3});
    EXPECT_EQ(GetFocus(), tabs);
    // The arrows step over the grey tab.
    d.key(VK_RIGHT);
    EXPECT_EQ(g_notified, (std::vector<int>{3, 5}));
    d.key(VK_LEFT);
    EXPECT_EQ(g_notified, (std::vector<int>{3, 5, 3}));
    // Activated by the caller: no notification, and it is the active one.
    EXPECT_EQ(bound().activate(tabs, 1), 1);
    EXPECT_EQ(g_notified.size(), 3u);
    d.key(VK_LEFT);
    EXPECT_EQ(g_notified.back(), 0);
    // Made normal again, tab 4 takes a click.
    bound().address(tabs, 4);
    bound().state(tabs, kStateNormal);
    click(tabs, middleOf(tabs, 4, 6));
    EXPECT_EQ(g_notified.back(), 4);
  });
}

TEST_F(TabControl, AWindowThatIsNoTabControlAndBadIndexesAreRefused) {
  run([](DialogSession& d, HWND tabs) {
    struct Case {
      const char* what;
      std::function<int32_t()> call;
      DWORD error;
    };
    const Case cases[] = {
        {"caption on the dialog", [&] { return bound().caption(d.hwnd(), "x"); }, ERROR_INVALID_WINDOW_HANDLE},
        {"set-up on OK", [&] { return bound().setup(d.item(IDOK), 3); }, ERROR_INVALID_WINDOW_HANDLE},
        {"state on null", [&] { return bound().state(nullptr, 0); }, ERROR_INVALID_WINDOW_HANDLE},
        {"tab 6 of 6", [&] { return bound().address(tabs, 6); }, ERROR_INVALID_PARAMETER},
        {"activate -1", [&] { return bound().activate(tabs, -1); }, ERROR_INVALID_PARAMETER},
        {"state 1", [&] { return bound().state(tabs, 1); }, ERROR_INVALID_PARAMETER},
        {"set-up with -1", [&] { return bound().setup(tabs, -1); }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
      SetLastError(0);
      EXPECT_EQ(c.call(), 0) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Nothing changed: the OK button keeps its text, the six tabs are there.
    EXPECT_EQ(d.text(IDOK), "OK");
    EXPECT_EQ(bound().address(tabs, 5), 1);
  });
}

TEST_F(TabControl, ThePictureShowsSixTabsTheGreyOneInTheGreyTextColour) {
  run([](DialogSession& d, HWND tabs) {
    const std::string path = zevtest::artifactDir() + "/tab_control_dialog.png";
    ASSERT_TRUE(d.savePng(path));
    const zevtest::Picture p = zevtest::loadPng(path);
    ASSERT_FALSE(p.empty()) << p.error;
    EXPECT_TRUE(zevtest::notBlank(p));
    // The control's place in the picture of the dialog's client area.
    RECT control;
    GetClientRect(tabs, &control);
    MapWindowPoints(tabs, d.hwnd(), reinterpret_cast<POINT*>(&control), 2);
    const int x0 = control.left, y0 = control.top;
    const int width = control.right - control.left;
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
    for (int i = 0; i < 6; ++i) {
      // Inside the tab, away from its edges.
      const RECT r{x0 + i * width / 6 + 4, y0 + 4, x0 + (i + 1) * width / 6 - 4, y0 + 22};
      if (i == 4) {
        EXPECT_TRUE(zevtest::holds(p, r, grey, 5)) << "tab " << i;
        EXPECT_EQ(p.count(ink, &r), 0) << "tab " << i;
      } else {
        EXPECT_TRUE(zevtest::holds(p, r, ink, 5)) << "tab " << i;
      }
    }
    // The page frame: a highlight line across under the row.
    const RECT under{x0, y0 + 20, x0 + width, y0 + 34};
    EXPECT_TRUE(zevtest::holds(p, under, GetSysColor(COLOR_BTNHIGHLIGHT), width / 2));
  });
}
