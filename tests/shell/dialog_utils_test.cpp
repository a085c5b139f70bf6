// Dialog helpers: captions that enable their children, enabling and focusing
// items.
#include <gtest/gtest.h>

#include "shell/dialog_utils.h"
#include "shell/private_label.h"
#include "app_test_env.h"
#include "platform/wincore/window.h"

namespace {

// Builds small windows with children and checks what the dialog helpers do to their texts, enabled
// state and focus. dialog() numbers the children from 10 in the order of their texts, and item()
// reads one back by that number. The label g_labelApp is set after the base SetUp, which empties
// it.
class DialogTexts : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A class name can be registered once per process, so the static keeps the first result for
    // the tests that follow.
    static const bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = DefWindowProc;
      wc.lpszClassName = "AppDialogTest";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_labelApp = "ZEV";
  }
  void TearDown() override {
    // Destroying a window takes its children along, so only the parents are kept in the list.
    for (HWND w : windows) DestroyWindow(w);
    AppTest::TearDown();
  }
  HWND dialog(const char* caption, std::initializer_list<const char*> children) {
    HWND d = CreateWindow("AppDialogTest", caption, WS_POPUP | WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                          nullptr);
    windows.push_back(d);
    int id = 10;
    for (const char* text : children) {
      CreateWindow("AppDialogTest", text, WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, d,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id++)), nullptr, nullptr);
    }
    return d;
  }
  static std::string text(HWND w) {
    char buf[1200] = {};
    GetWindowText(w, buf, sizeof buf);
    return buf;
  }
  static std::string item(HWND d, int id) { return text(GetDlgItem(d, id)); }
  std::vector<HWND> windows;
};

TEST_F(DialogTexts, TheCaptionsMarkerEnablesTheChildren) {
  // One leading tilde is dropped and the rest expanded, a doubled one leaves a plain tilde, and a
  // tilde further inside marks nothing.
  HWND learning = dialog("~Learning %APP", {"~%APP help", "~~tilde", "plain ~%APP", "~"});
  ExpandDialogTexts(learning);
  EXPECT_EQ(text(learning), "Learning ZEV");
  EXPECT_EQ(item(learning, 10), "ZEV help");
  EXPECT_EQ(item(learning, 11), "~tilde");
  EXPECT_EQ(item(learning, 12), "plain ~%APP");
  EXPECT_EQ(item(learning, 13), "");

  // Without the marker in the caption even a marked child stays as it is.
  HWND about = dialog("About %APP", {"~%APP"});
  ExpandDialogTexts(about);
  EXPECT_EQ(text(about), "About %APP");
  EXPECT_EQ(item(about, 10), "~%APP");

  // A doubled tilde in the caption is a literal one, so the children are not expanded.
  HWND literal = dialog("~~Tilde", {"~%APP"});
  ExpandDialogTexts(literal);
  EXPECT_EQ(text(literal), "~Tilde");
  EXPECT_EQ(item(literal, 10), "~%APP");

  // A long caption is expanded whole.
  const std::string longCaption = "~" + std::string(300, 'c') + " %APP";
  HWND wide = dialog(longCaption.c_str(), {});
  ExpandDialogTexts(wide);
  EXPECT_EQ(text(wide), std::string(300, 'c') + " ZEV");
  ExpandDialogTexts(nullptr);
}

TEST_F(DialogTexts, EnableAndFocusItemsThatExist) {
  HWND d = dialog("Options", {"first", "second"});
  EnableDlgItem(d, 11, FALSE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 11)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 10)));
  EnableDlgItem(d, 11, TRUE);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 11)));
  // No child has the number 99, so this call and the later focus call must change nothing.
  EnableDlgItem(d, 99, FALSE);
  FocusDlgItem(d, 10);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));
  FocusDlgItem(d, 99);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));
}

}  // namespace
