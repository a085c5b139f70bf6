// Information lines: font and height, the layout of the text and side
// panes, painting, texts by id, and the program line that talks to the
// main frame's status bar.
#include <gtest/gtest.h>

#include <string>

#include "shell/window_access.h"
#include "shell/windows/infoline.h"
#include "shell/windows/syscolor.h"
#include "windows_test_util.h"
#include "platform/mfcwin/afx_cmd.h"

namespace {

using windowstest::Host;

// Measures the font on a screen device context, so that the expected layouts follow the font the
// system really supplies instead of fixed pixel numbers. The old font is selected back before the
// context is deleted and before the local VFont goes out of scope.
TEXTMETRIC metricsOf(const char* face, int points) {
  VFont font(face, points);
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HGDIOBJ old = SelectObject(dc, font.getHndl(96));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm;
}

// RECT has no equality operator of its own, so the four edges are compared one by one.
bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DynamicInfoLine, HeightAndLayoutFromTheFont) {
  Host host;
  const TEXTMETRIC tm = metricsOf("MS Sans Serif", 10);
  const int H = tm.tmHeight, C = tm.tmAveCharWidth;
  ASSERT_GT(C, 0);
  struct Case {
    int16_t pane1, pane2;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    DynamicInfoLine line(&host, nullptr, 1, c.pane1, c.pane2);
    EXPECT_EQ(line.ownsFont, 1);
    // The text starts 5 pixels from the top and is H high, which leaves 3 below it.
    EXPECT_EQ(line.height(), H + 8);
    // Before the first move there is no width to lay out, so the right edge is still 0. The left
    // edge is C + 1 here and becomes C once the line is moved.
    EXPECT_TRUE(same(line.textRect, RECT{C + 1, 5, 0, H + 5}));
    line.move(0, 0, 400, line.height());
    const int B = H + 5;
    // The expected layout is worked out from the right, with w as the right limit of what is left.
    // For C = 5 and both panes: the second pane is 355 to 395, so w is 355; the first ends at 355
    // - 2 - 6 = 347 and starts at 297; the text then runs from 5 to 297 - 2 - 6 = 289. C / 2 is an
    // integer division.
    int w = 400;
    RECT pane2{0, 0, 0, 0}, pane1{0, 0, 0, 0};
    if (c.pane2) {
      pane2 = RECT{w - C - 8 * C, 5, w - C, B};
      w = w - C - 8 * C;
    }
    if (c.pane1) {
      const int r = w - C / 2 - 6;
      pane1 = RECT{r - 10 * C, 5, r, B};
      w = r - 10 * C;
    }
    EXPECT_TRUE(same(line.paneRect2, pane2)) << c.pane1 << c.pane2;
    EXPECT_TRUE(same(line.paneRect1, pane1)) << c.pane1 << c.pane2;
    EXPECT_TRUE(same(line.textRect, RECT{C, 5, w - C / 2 - 6, B})) << c.pane1 << c.pane2;
  }
  // A line given a font uses it without owning it.
  VFont dialogFont("MS Sans Serif", 8);
  DynamicInfoLine withFont(&host, &dialogFont, 1, 0, 0);
  EXPECT_EQ(withFont.ownsFont, 0);
  EXPECT_EQ(withFont.font, &dialogFont);
  EXPECT_EQ(withFont.height(), metricsOf("MS Sans Serif", 8).tmHeight + 8);
  // Without a window there is no font and no height; texts are still kept.
  DynamicInfoLine bare;
  bare.setFont(static_cast<VFont*>(nullptr));
  EXPECT_EQ(bare.height(), 0);
  EXPECT_EQ(bare.font, nullptr);
  bare.setText("kept");
  EXPECT_STREQ(bare.shownText().gets(), "kept");
}

TEST(DynamicInfoLine, PaintsASunkenFieldOnARaisedBaseWithItsText) {
  Host host;
  DynamicInfoLine line(&host, nullptr, DT_LEFT, 0, 0);
  line.move(0, 50, 300, line.height());
  line.setText("Select the securities of the group");
  windowstest::settle(line.hwnd());
  const HWND h = line.hwnd();
  const RECT t = line.textRect;
  const COLORREF shadow = Color::systemColor(Color::kButtonShadow);
  EXPECT_EQ(windowstest::count(h, RECT{0, 0, 300, 1}, RGB(0, 0, 0)), 300);
  EXPECT_EQ(windowstest::count(h, RECT{0, 1, 300, 2}, RGB(255, 255, 255)), 300);
  // Shadow colour at the left and top with white at the right and bottom makes the field look
  // sunken. The right and bottom edges of a RECT lie outside it, so t.right and t.bottom are the
  // first pixels past the text area.
  EXPECT_EQ(platform::readPixel(h, t.left - 5, t.top + 2), shadow);
  EXPECT_EQ(platform::readPixel(h, t.left, t.top - 1), shadow);
  EXPECT_EQ(platform::readPixel(h, t.right, t.top + 2), RGB(255, 255, 255));
  EXPECT_EQ(platform::readPixel(h, t.left + 2, t.bottom), RGB(255, 255, 255));
  const COLORREF ink = Color::systemColor(Color::kButtonText);
  // The number of inked pixels depends on the font, so this is a lower bound and not an exact
  // count.
  EXPECT_GT(windowstest::count(h, t, ink), 20);
  windowstest::saveAndCheck(h, "infoline");
  line.clear();
  EXPECT_EQ(windowstest::count(h, t, ink), 0);
  EXPECT_TRUE(line.shownText().isEmpty());
}

TEST(DynamicInfoLine, TextsByIdShowTheHintAfterTheLabel) {
  Host host;
  DynamicInfoLine line(&host, nullptr, 1, 0, 0);
  line.setTextId(26500);
  EXPECT_STREQ(line.shownText().gets(), "Type the symbol of the security");
  line.setTextId(26501);
  EXPECT_STREQ(line.shownText().gets(), "Choose the securities of the group");
  // An id of 0 leaves the shown text as it is, whereas a null text pointer empties it.
  line.setTextId(0);  // nothing
  EXPECT_STREQ(line.shownText().gets(), "Choose the securities of the group");
  line.setText(nullptr);
  EXPECT_TRUE(line.shownText().isEmpty());
}

// The main frame: what its status bar is told.
class StatusFrame : public Host {
 public:
  // Records the status bar message and reports it as handled; other messages are left to the
  // normal handling by returning false. The text is copied into a string at once, and a null
  // pointer is noted as "(none)", because a std::string must not be built from null.
  bool winDispatch(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_SETMESSAGESTRING) return false;
    ids.push_back(static_cast<unsigned>(wp));
    texts.push_back(lp ? reinterpret_cast<const char*>(lp) : "(none)");
    return true;
  }
  // Filled in step with texts: one entry in both for each message.
  std::vector<unsigned> ids;
  std::vector<std::string> texts;
};

TEST(DynamicInfoLine, TheProgramLinePassesTextsToTheMainFrame) {
  StatusFrame frame;
  // Static, so that the lambda below can read it without a capture.
  static HWND frameHandle = nullptr;
  frameHandle = frame.hwnd();
  app::WindowAccess access;
  access.mainFrame = [] { return frameHandle; };
  // The previous access is kept and put back at the end, since the handle returned by the lambda
  // is of no use once the frame is gone.
  const app::WindowAccess old = app::setWindowAccess(access);

  // Made without a host window, so its texts go to the main frame.
  g_infoLine = new DynamicInfoLine;
  g_infoLine->setText("Zoom in");
  g_infoLine->setTextId(26500);  // unchanged: the frame takes the prompt part itself
  g_infoLine->setText(nullptr);
  // A text travels with id 0 and its pointer, a text id with a null pointer, and clearing with
  // neither.
  EXPECT_EQ(frame.ids, (std::vector<unsigned>{0, 26500, 0}));
  EXPECT_EQ(frame.texts, (std::vector<std::string>{"Zoom in", "(none)", "(none)"}));
  EXPECT_TRUE(g_infoLine->shownText().isEmpty());
  // clear touches the stored text only.
  g_infoLine->text = "stored";
  g_infoLine->clear();
  EXPECT_TRUE(g_infoLine->shownText().isEmpty());
  // Still the three messages from before, so clear sent nothing to the frame.
  EXPECT_EQ(frame.ids.size(), 3u);
  delete g_infoLine;
  // The test does not reset the pointer itself; deleting the line has to do it.
  EXPECT_EQ(g_infoLine, nullptr);
  app::setWindowAccess(old);
}

}  // namespace
