// Key codes with the modifiers held: keys typed on a view as a person types
// them reach key() of a view and of an edit with 0x1000 (Alt), 0x2000 (Ctrl) and 0x4000 (Shift).
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/wincore/window_qt.h"

// After the class library: Qt's keywords would clash with its names.
#include <QTest>
#include <QWidget>

namespace {

// Keeps the codes that reach key(); the modifier keys themselves come too,
// the table is about the others. A view takes every key; an edit lets the
// key on to its own handling.
template <class Base, bool kTakes>
class KeyWindow : public Base {
 public:
  using Base::Base;
  bool key(int code, char ch) override {
    const int vk = code & ~VWindow::kModifierKeys;
    if (vk != 0x10 && vk != 0x11 && vk != 0x12) keys.emplace_back(code, ch);
    return kTakes || Base::key(code, ch);
  }
  std::vector<std::pair<int, char>> keys;
};
using KeyView = KeyWindow<VView, true>;
using KeyEdit = KeyWindow<VEditLine, false>;

struct Typed {
  const char* what;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  int code;
  char ch;
};

TEST(KeyCodes, ModifiersHeldAtTheMessageAreAddedToTheCode) {
  const Typed cases[] = {
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 0x4009, 9},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 0x09, 9},
      {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 0x2025, 0},
      {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0x2027, 0},
      {"Left", Qt::Key_Left, Qt::NoModifier, 0x25, 0},
      {"Alt+X", Qt::Key_X, Qt::AltModifier, 0x1058, 0},
      {"Shift+Ctrl+Home", Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 0x6024, 0},
      {"7", Qt::Key_7, Qt::NoModifier, 0x37, '7'},
  };
  KeyView host(VFrame::pixels(10, 10, 300, 200), nullptr);
  KeyEdit edit(VFrame::pixels(10, 10, 120, 24), &host);
  host.show();
  UpdateWindow(host.hwnd());
  for (HWND target : {host.hwnd(), edit.hwnd()}) {
    auto& keys = target == host.hwnd() ? host.keys : edit.keys;
    QWidget* w = platform::clientWidget(target);
    ASSERT_NE(w, nullptr);
    SetFocus(target);
    for (const Typed& t : cases) {
      SCOPED_TRACE(std::string(t.what) + (target == host.hwnd() ? " on the view" : " on the edit"));
      host.keys.clear();
      edit.keys.clear();
      // Modifiers go down first and stay down while the queue is handled.
      const Qt::Key modKeys[3] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt};
      const Qt::KeyboardModifier modBits[3] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
      for (int i = 0; i < 3; ++i)
        if (t.mods & modBits[i]) QTest::keyPress(w, modKeys[i], t.mods);
      const QString text = t.ch ? QString(QChar(t.ch)) : QString();
      QKeyEvent press(QEvent::KeyPress, t.key, t.mods, text);
      QCoreApplication::sendEvent(w, &press);
      platform::pumpMessages();
      QKeyEvent release(QEvent::KeyRelease, t.key, t.mods, text);
      QCoreApplication::sendEvent(w, &release);
      for (int i = 2; i >= 0; --i)
        if (t.mods & modBits[i]) QTest::keyRelease(w, modKeys[i], Qt::NoModifier);
      platform::pumpMessages();
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0].first, t.code);
      EXPECT_EQ(keys[0].second, t.ch);
    }
  }
  EXPECT_GT(GetWindowTextLength(edit.hwnd()), 0);  // the edit still typed its "7"
}

}  // namespace
