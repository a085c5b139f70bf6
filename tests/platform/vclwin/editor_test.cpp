// The text editor as a person uses it: a limit that cuts a longer text, the
// real clipboard for cut, copy and paste, undo after a paste, and tab stops
// that put its columns where tabbed text on a port with the same font puts
// them; its picture shows the three columns; and what a log list does with
// it: lines added at the end, the first lines taken out, scrolling by lines
// and drawing held back.
#include <gtest/gtest.h>

#include <string>

#include "platform/vclwin/vcontrols.h"
#include "platform/win32/message.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vport.h"
#include "support/pictures.h"

namespace {

std::string clipboardText() {
  std::string t;
  if (!OpenClipboard(nullptr)) return t;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(h))) t = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return t;
}

class Editor : public ::testing::Test {
 protected:
  Editor() : view(VFrame::pixels(0, 0, 420, 200), nullptr) {
    view.show();
    editor = new VTextEditor(VFrame::pixels(0, 0, 420, 200), &view, VTextEditor::kColumns);
    editor->setFont(&font);
  }
  ~Editor() override { delete editor; }
  VView view;
  VFont font{"MS Sans Serif", 8};
  VTextEditor* editor;
};

TEST_F(Editor, ALimitOf100CutsATextOf150AndTextLengthSaysSo) {
  const std::string text(150, 'x');
  struct Case {
    bool limitFirst;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    editor->setTextLimit(0);
    if (c.limitFirst) editor->setTextLimit(100);
    editor->setText(text.c_str());
    if (!c.limitFirst) editor->setTextLimit(100);
    EXPECT_EQ(editor->textLength(), 100) << c.limitFirst;
    EXPECT_EQ(editor->text().str(), std::string(100, 'x')) << c.limitFirst;
    EXPECT_EQ(editor->textLimit(), 100);
  }
}

TEST_F(Editor, CutAndPasteGoThroughTheClipboardAndUndoTakesThePasteBack) {
  editor->setText("alpha beta gamma");
  EXPECT_FALSE(editor->canUndo());
  editor->select(6, 11);  // "beta "
  editor->cut();
  EXPECT_EQ(clipboardText(), "beta ");
  EXPECT_EQ(editor->text().str(), "alpha gamma");
  editor->setCaret(0);
  EXPECT_EQ(editor->caret(), 0);
  EXPECT_FALSE(editor->hasSelection());
  editor->paste();
  EXPECT_EQ(editor->text().str(), "beta alpha gamma");
  EXPECT_EQ(editor->caret(), 5);
  EXPECT_TRUE(editor->canUndo());
  EXPECT_TRUE(editor->undo());
  EXPECT_EQ(editor->text().str(), "alpha gamma");
  // Copy leaves the text and puts the selection on the clipboard.
  editor->select(0, 5);
  editor->copy();
  EXPECT_EQ(clipboardText(), "alpha");
  EXPECT_EQ(editor->text().str(), "alpha gamma");
}

TEST_F(Editor, ItsTabStopsPutColumnsWhereAPortWithTheSameFontPutsThem) {
  // Stops in dialog units, as the report windows convert them.
  const std::vector<int> stops = {100, 200};
  ASSERT_TRUE(editor->setTabStops(stops));
  const std::string line = "IBM\t101.25\t52000";
  editor->setText((line + "\r\nMSFT\t33.50\t1200\r\nGE\t12.00\t900").c_str());
  auto xOf = [&](size_t i) {
    return static_cast<int>(LOWORD(static_cast<uintptr_t>(SendMessage(editor->hwnd(), EM_POSFROMCHAR, i, 0))));
  };
  // The same text on a port with the same font.
  VBitMap bmp(400, 20);
  VPort port(&bmp);
  ASSERT_TRUE(port.open());
  port.useFont(&font);
  const int bx = LOWORD(port.dialogBaseUnits());
  const int32_t px[] = {MulDiv(stops[0], bx, 4), MulDiv(stops[1], bx, 4)};
  const size_t second = line.find("101"), third = line.find("52000");
  EXPECT_EQ(xOf(second) - xOf(0), port.tabbedTextWidth(line.c_str(), 2, px, int32_t(second)));
  EXPECT_EQ(xOf(third) - xOf(0), port.tabbedTextWidth(line.c_str(), 2, px, int32_t(third)));
  EXPECT_EQ(xOf(second) - xOf(0), px[0]);
  EXPECT_EQ(xOf(third) - xOf(0), px[1]);
  port.close();

  // What a person sees: text in each column's rectangle.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(view.hwnd(), "vcl_text_editor_columns");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Inside the border: the lines' rows.
  const int left = xOf(0), top = 2, lines = 3 * 14;
  const RECT columns[] = {{left, top, left + px[0] - 2, lines},
                          {left + px[0], top, left + px[1] - 2, lines},
                          {left + px[1], top, 400, lines}};
  for (const RECT& r : columns) EXPECT_TRUE(zevtest::holds(p, r, RGB(0, 0, 0), 20)) << r.left;
  // Nothing in the gaps just before the second and third columns.
  for (int x : {left + px[0], left + px[1]})
    EXPECT_FALSE(zevtest::holds(p, RECT{x - 6, top, x - 1, lines}, RGB(0, 0, 0), 1)) << x;
}

TEST(WindowPort, TabbedTextOnAWindowsImageKeepsTheColumnsAndTheScreensMetrics) {
  VView view(VFrame::pixels(0, 0, 400, 60), nullptr);
  view.show();
  platform::pumpMessages();
  VFont font("MS Sans Serif", 10);
  VPort port(&view);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(port.kind(), VPort::kWindow);
  port.useFont(&font);
  const int32_t stops[] = {120, 250};
  port.wrtTabbedText("IBM\t101.25\t52000", 10, 10, 2, stops);
  // The window's metrics are the screen's: those of a 96-dpi bitmap.
  VBitMap bmp(10, 10);
  VPort same(&bmp);
  same.useFont(&font);
  EXPECT_EQ(port.lineSpacing(), same.lineSpacing());
  EXPECT_EQ(port.dialogBaseUnits(), same.dialogBaseUnits());
  port.close();
  const zevtest::Picture p = zevtest::saveWindowPicture(view.hwnd(), "vcl_window_port_columns");
  ASSERT_FALSE(p.empty()) << p.error;
  for (int x : {10, 120, 250}) {
    EXPECT_TRUE(zevtest::holds(p, RECT{x, 10, x + 8, 30}, RGB(0, 0, 0), 5)) << x;
    if (x > 10) {
      EXPECT_FALSE(zevtest::holds(p, RECT{x - 10, 10, x - 1, 30}, RGB(0, 0, 0), 1)) << x;
    }
  }
}

TEST_F(Editor, TheStyleWordsMapToEditStyles) {
  struct Case {
    uint32_t word;
    DWORD on, off;
  };
  const Case cases[] = {
      {VTextEditor::kColumns, WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN, 0},
      {VTextEditor::kProse, WS_BORDER | WS_VSCROLL | ES_NOHIDESEL | ES_WANTRETURN, WS_HSCROLL | ES_AUTOHSCROLL},
      {0x0000, ES_MULTILINE | ES_AUTOHSCROLL, WS_BORDER | WS_VSCROLL | ES_WANTRETURN},
  };
  for (const Case& c : cases) {
    const DWORD s = VTextEditor::editStylesOf(c.word);
    EXPECT_EQ(s & c.on, c.on) << std::hex << c.word;
    EXPECT_EQ(s & c.off, 0u) << std::hex << c.word;
    EXPECT_TRUE(s & ES_MULTILINE);
  }
  // The prose editor wraps: a long line becomes several.
  VTextEditor prose(VFrame::pixels(0, 0, 150, 100), &view, VTextEditor::kProse);
  prose.setText("a text of many words that cannot fit on one line of this narrow editor");
  EXPECT_GT(prose.lineCount(), 2);
  editor->setText("a text of many words that cannot fit on one line of this narrow editor");
  EXPECT_EQ(editor->lineCount(), 1);
}

TEST_F(Editor, ALogAppendsAtTheEndDropsItsFirstLinesScrollsAndHoldsItsDrawing) {
  editor->setText("one\r\ntwo\r\n");
  editor->setCaret(1);
  EXPECT_TRUE(editor->appendText("three\r\n"));
  EXPECT_EQ(editor->text().str(), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(editor->caret(), editor->textLength());
  EXPECT_EQ(editor->lineCount(), 4);
  editor->setCaret(12);  // in "three"
  editor->deleteFirstLines(2);
  EXPECT_EQ(editor->text().str(), "three\r\n");
  EXPECT_EQ(editor->caret(), 2);  // the same place in what is left
  editor->deleteFirstLines(5);
  EXPECT_EQ(editor->text().str(), "");
  EXPECT_FALSE(editor->canUndo());
  editor->setTextLimit(5);
  editor->setText("abcde");
  EXPECT_FALSE(editor->appendText("x"));
  editor->setTextLimit(0);

  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\r\n";
  editor->setText(many.c_str());
  editor->caretToEnd();
  editor->scrollLines(-1000);
  EXPECT_EQ(editor->firstVisibleLine(), 0);
  editor->scrollLines(10);
  EXPECT_EQ(editor->firstVisibleLine(), 10);

  platform::pumpMessages();
  const zevtest::Picture before = zevtest::saveWindowPicture(editor->hwnd(), "vcl_editor_log_before");
  editor->setRedraw(false);
  editor->scrollLines(-10);
  platform::pumpMessages();
  const zevtest::Picture held = zevtest::saveWindowPicture(editor->hwnd(), "vcl_editor_log_held");
  EXPECT_EQ(held.pixels, before.pixels);  // nothing drawn meanwhile
  editor->setRedraw(true);
  platform::pumpMessages();
  const zevtest::Picture after = zevtest::saveWindowPicture(editor->hwnd(), "vcl_editor_log_after");
  EXPECT_NE(after.pixels, before.pixels);
  EXPECT_TRUE(zevtest::notBlank(after)) << after.error;
}

}  // namespace
