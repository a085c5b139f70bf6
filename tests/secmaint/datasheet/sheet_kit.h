#pragma once
// Helpers of the data sheet tests: a grid of a pinned size in a window of
// its own, the boxes it shows answered and kept, keys typed through the
// window's widget as a person types them, clicks, and the backing image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/pricerecord.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/window_image.h"
#include "platform/wincore/window_qt.h"
#include "secmaint/datasheet/datasheet.h"
#include "secmaint/datasheet/datasheet_texts.h"
#include "secmaint/datasheet/sheeteditline.h"
#include "shell/msgbox.h"

// After the class library: Qt's keywords would clash with its names.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace sheettest {

// Every box the grid shows: message boxes with their style, learning boxes
// (template dialogs) by their text. Message boxes get `answer`.
struct Boxes {
  struct Box {
    bool learning = false;
    std::string text;
    UINT style = 0;
  };
  std::vector<Box> shown;
  INT_PTR answer = IDOK;
  platform::ScopedModalResponder responder{[this](const platform::ModalRequest& r) -> INT_PTR {
    shown.push_back({r.kind != platform::ModalKind::MessageBox, r.text, r.style});
    return r.kind == platform::ModalKind::MessageBox ? answer : IDOK;
  }};
  size_t count() const { return shown.size(); }
  bool said(unsigned id) const {
    const std::string text = app::idText(id);
    for (const Box& b : shown)
      if (b.text == text) return true;
    return false;
  }
};

inline void pump() {
  for (int i = 0; i < 8 && platform::pumpMessages() > 0; ++i) {
  }
  QCoreApplication::processEvents();
  platform::pumpMessages();
}

// A key typed on the window that has the focus: modifiers down first.
inline void type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, char ch = 0) {
  HWND target = GetFocus();
  ASSERT_NE(target, nullptr);
  QWidget* w = platform::clientWidget(target);
  ASSERT_NE(w, nullptr);
  const Qt::Key modKeys[3] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt};
  const Qt::KeyboardModifier modBits[3] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
  for (int i = 0; i < 3; ++i)
    if (mods & modBits[i]) QTest::keyPress(w, modKeys[i], mods);
  const QString text = ch ? QString(QChar(ch)) : QString();
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(w, &press);
  platform::pumpMessages();
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(w, &release);
  for (int i = 2; i >= 0; --i)
    if (mods & modBits[i]) QTest::keyRelease(w, modKeys[i], Qt::NoModifier);
  pump();
}

// Characters typed one by one ('0'-'9', '.', '-', letters).
inline void typeText(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    Qt::Key k = Qt::Key_unknown;
    if (c >= '0' && c <= '9') k = static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
    else if (c >= 'a' && c <= 'z') k = static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    else if (c == '.') k = Qt::Key_Period;
    else if (c == '-') k = Qt::Key_Minus;
    else if (c == ' ') k = Qt::Key_Space;
    type(k, Qt::NoModifier, c);
  }
}

inline void click(HWND h, int x, int y) {
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  pump();
}

inline std::vector<COLORREF> image(HWND h) {
  std::vector<COLORREF> pixels;
  SIZE size{0, 0};
  platform::copyImage(h, pixels, size);
  return pixels;
}

// A grid that keeps the area of every paint.
class CountingSheet : public DataSheet {
 public:
  using DataSheet::DataSheet;
  bool paint() override {
    painted.push_back(exposed());
    return DataSheet::paint();
  }
  std::vector<RECT> painted;
};

// A grid of w x h pixels (its client area) in a top-level window, with an
// edit control of the host standing for the tool bar's.
struct Sheet {
  std::unique_ptr<VView> host;
  CountingSheet* grid = nullptr;
  HWND edit = nullptr;
  SheetEditLine* editor = nullptr;
  Sheet(int w, int h, int16_t showTimes = 0, bool withEditor = true) {
    host = std::make_unique<VView>(VFrame::pixels(20, 20, w + 40, h + 100), nullptr);
    host->show();
    grid = new CountingSheet(VFrame::pixels(0, 40, w, h), host.get(), vcl::StyleDefault, nullptr, showTimes, 0);
    grid->show();
    if (withEditor) {
      edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 120, 22, host->hwnd(),
                            nullptr, nullptr, nullptr);
      editor = new SheetEditLine(edit);
      grid->setEditLine(editor);
    }
    pump();
  }
  ~Sheet() {
    if (editor) editor->free();
    if (edit) DestroyWindow(edit);
    grid->free();
    host.reset();
    pump();
  }
  HWND hwnd() const { return grid->hwnd(); }
  std::string editText() const {
    char buf[128] = {};
    if (edit) GetWindowText(edit, buf, sizeof buf);
    return buf;
  }
  std::string text(int row, int column, bool precise = false) const {
    VString s;
    grid->cellText(s, row, column, precise ? 1 : 0);
    return s.str();
  }
  float value(int row, int column) const {
    float v = 0;
    grid->getCell(&v, row, column, nullptr);
    return v;
  }
  // The daily price columns: date, open, high, low, close, volume, open interest.
  void priceColumns(int rows) {
    grid->setGridSize(rows, 7);
    const char letters[] = "DOHLCVI";
    for (int c = 0; c < 7; ++c) grid->setColumn(nullptr, letters[c], c, nullptr, 0);
  }
  // Whether the cell's interior (inset 2) shows exactly the text drawn
  // alone, right-aligned on white in the grid's font.
  ::testing::AssertionResult shows(int row, int column, const char* text) const {
    RECT cell{};
    if (!grid->cellRect(row, column, &cell)) return ::testing::AssertionFailure() << "the cell is out of view";
    const int w = cell.right - cell.left, h = cell.bottom - cell.top;
    VView alone(VFrame::pixels(0, 0, w, h), host.get());
    alone.show();
    pump();
    {
      VPort port(&alone);
      VFont font("MS Sans Serif", 10);
      VBrush white(RGB(255, 255, 255), RGB(255, 255, 255));
      port.open();
      port.useFont(&font);
      port.useBrush(&white);
      VRectangle all(0, 0, w, h);
      port.fillRegion(&all);
      VRectangle inner(2, 2, w - 4, h - 4);
      port.wrtText(text, &inner, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
      port.close();
    }
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x)
        if (platform::readPixel(alone.hwnd(), x, y) != platform::readPixel(grid->hwnd(), cell.left + x, cell.top + y))
          return ::testing::AssertionFailure() << "the cell does not show \"" << text << "\" at " << x << "," << y;
    return ::testing::AssertionSuccess();
  }
  void focusGrid() {
    SetFocus(hwnd());
    pump();
  }
};

}  // namespace sheettest
