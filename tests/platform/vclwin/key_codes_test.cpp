// Key codes with the modifiers held: keys typed on a view as a person types
// them reach key() with 0x1000 (Alt), 0x2000 (Ctrl) and 0x4000 (Shift).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/wincore/window_qt.h"

namespace {

class KeyView : public VView {
 public:
  explicit KeyView(const VFrame& frame) : VView(frame, nullptr) {}
  bool key(int code, char ch) override {
    // The modifier keys themselves come too; the table is about the others.
    const int vk = code & ~kModifierKeys;
    if (vk != 0x10 && vk != 0x11 && vk != 0x12) keys.emplace_back(code, ch);
    return true;
  }
  std::vector<std::pair<int, char>> keys;
};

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
  KeyView view(VFrame::pixels(10, 10, 120, 80));
  view.show();
  UpdateWindow(view.hwnd());
  QWidget* w = platform::clientWidget(view.hwnd());
  ASSERT_NE(w, nullptr);
  SetFocus(view.hwnd());
  for (const Typed& t : cases) {
    SCOPED_TRACE(t.what);
    view.keys.clear();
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
    ASSERT_EQ(view.keys.size(), 1u);
    EXPECT_EQ(view.keys[0].first, t.code);
    EXPECT_EQ(view.keys[0].second, t.ch);
  }
}

}  // namespace
