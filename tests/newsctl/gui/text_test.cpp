// The story text with metrics of the test's own (7 pixels a plain
// character, 8 a bold one, lines 12 high): lines and paragraph ends,
// sizes, scrolling, hit tests, words, the selection and copying.
#include "newsctl/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"

namespace {

// Checks the story text by exact numbers, which become possible once every character has a fixed
// size. MetricText replaces the measuring, so layout, scrolling and hit tests can be worked out by
// hand, while drawing still goes through the real class and is recorded on the way. Most tests set
// the text, then the view size, then ask for positions, which are compared as offsets from the
// pointer that SetText returns. A last test leaves the measuring alone and compares widths with
// those of the drawing layer.
constexpr int kPlain = 7, kBold = 8, kHeight = 12;

// Records the runs drawn (not only measured).
class MetricText : public CKeywordText {
 public:
  std::vector<std::string> drawn;
  // The same method serves measuring and drawing, so measuring calls and empty runs are left out
  // of the record before the call is passed on.
  CSize DrawText(CDC* dc, int x, int y, const char* run, int length, BOOL measureOnly) override {
    if (!measureOnly && run && length > 0) drawn.emplace_back(run, static_cast<size_t>(length));
    return CKeywordText::DrawText(dc, x, y, run, length, measureOnly);
  }

 protected:
  // Each extent is the right edge of its character counted from the start of the run: 7, 14, 21
  // for plain text. The device context is ignored, which is why the tests can pass null for it.
  CSize MeasureText(CDC*, const char*, int length, BOOL bold, int* extents) override {
    const int w = bold ? kBold : kPlain;
    if (extents)
      for (int i = 0; i < length; ++i) extents[i] = (i + 1) * w;
    return CSize(length * w, kHeight);
  }
};

// A memory context with a white picture to draw on.
struct Canvas {
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&screen, w, h);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // Members are destroyed in reverse order, the bitmap before the context, so the bitmap has to be
  // deselected first.
  ~Canvas() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// Takes each line from its start to its paragraph end, so the CR and LF characters are not part of
// the result.
std::vector<std::string> lines(const CText& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.GetLineCount(); ++i) {
    const char* start = t.GetLine(i);
    out.emplace_back(start, static_cast<size_t>(t.ParagraphEnd(start, nullptr) - start));
  }
  return out;
}

TEST(StoryText, AnEmptyStoryHasNoLinesAndDrawsNothing) {
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  EXPECT_NE(t.SetText("", &zero, nullptr), nullptr);
  EXPECT_EQ(t.GetText(), nullptr) << "an empty text reads as none";
  EXPECT_EQ(t.GetLineCount(), 0);
  EXPECT_EQ(t.GetDocWidth(), 0);
  // A null text gives null back, whereas the empty text above gives a valid pointer.
  EXPECT_EQ(t.SetText(nullptr, &zero, nullptr), nullptr);
  Canvas c(50, 30);
  t.SetViewSize(50, 30, &c.dc);
  t.Draw(&c.dc);
  EXPECT_TRUE(t.drawn.empty());
  EXPECT_EQ(t.HitTest(5, 5, &c.dc), nullptr);
  EXPECT_EQ(c.dc.GetPixel(12, 5), RGB(255, 255, 255));
}

struct EndsCase {
  const char* name;
  const char* text;
  std::vector<std::string> lines;
};

class ParagraphEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(ParagraphEnds, GiveTheLinesWithNoCharacterLost) {
  const EndsCase& c = GetParam();
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  t.SetText(c.text, &zero, nullptr);
  EXPECT_EQ(lines(t), c.lines);
  Canvas canvas(300, 200);
  t.SetViewSize(300, 200, &canvas.dc);
  t.Draw(&canvas.dc);
  std::vector<std::string> drawn;
  // An empty paragraph keeps its place among the lines but produces no recorded run.
  for (const std::string& s : c.lines)
    if (!s.empty()) drawn.push_back(s);
  EXPECT_EQ(t.drawn, drawn) << "drawing stops at each paragraph's end";
}

// A line end after the last paragraph does not open another, empty line. The name of each case
// becomes part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParagraphEnds,
    ::testing::Values(EndsCase{"CrLf", "Rates\r\nrose\r\nagain", {"Rates", "rose", "again"}},
                      EndsCase{"LfOnly", "Rates\nrose\nagain", {"Rates", "rose", "again"}},
                      EndsCase{"CrOnly", "Rates\rrose\ragain", {"Rates", "rose", "again"}},
                      EndsCase{"TrailingCrLf", "Rates\r\nrose\r\n", {"Rates", "rose"}},
                      EndsCase{"TrailingLf", "Rates\nrose\n", {"Rates", "rose"}},
                      EndsCase{"EmptyParagraph", "Rates\n\nrose", {"Rates", "", "rose"}},
                      EndsCase{"LfThenCrLf", "a\nb\r\nc", {"a", "b", "c"}},
                      EndsCase{"NoEnd", "one paragraph", {"one paragraph"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoryText, TheDocumentIsTheWidestLinePlusTwentyAndKeywordsAreBold) {
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  t.SetText("short\r\na much longer paragraph than the view\r\nend", &zero, nullptr);
  t.SetViewSize(100, 60, nullptr);
  EXPECT_EQ(t.GetLineCount(), 3);
  // The middle line has 37 characters, so the width is 37 * 7 + 20 = 279. The view of 60 holds 60
  // / 12 = 5 lines.
  EXPECT_EQ(t.GetDocWidth(), 37 * kPlain + 20);
  EXPECT_EQ(t.GetDocRect().bottom, 3 * kHeight);
  EXPECT_EQ(t.GetLineHeight(), kHeight);
  EXPECT_EQ(t.GetLinesPerPage(), 5);

  t.AddKeyword("longer", 0);
  // The text is set again after the keyword is added, so that the lines are measured with it: 31
  // plain and 6 bold characters give 217 + 48 + 20 = 285.
  t.SetText(t.GetText(), &zero, nullptr);
  EXPECT_EQ(t.GetDocWidth(), 31 * kPlain + 6 * kBold + 20) << "layout measures the bold part";
}

TEST(StoryText, ScrollingDownAndBackUpGiveEqualAndOppositeChanges) {
  std::string story;
  for (int i = 0; i < 30; ++i) story += "line " + std::to_string(i) + "\r\n";
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  t.SetText(story.c_str(), &zero, nullptr);
  t.SetViewSize(200, 10 * kHeight, nullptr);
  ASSERT_EQ(t.GetLineCount(), 30);
  ASSERT_EQ(t.GetLinesPerPage(), 10);
  const int down = t.ScrollToBottom();
  // With 30 lines and 10 to a page the last possible top line is 20. Moving down is returned as a
  // negative number of lines, moving up as a positive one.
  EXPECT_EQ(down, -20);
  EXPECT_EQ(t.GetFirstVisibleLine(), 20);
  EXPECT_EQ(t.ScrollToTop(), -down);
  EXPECT_EQ(t.ScrollLinesDown(3), -3);
  EXPECT_EQ(t.ScrollLinesUp(3), 3);
  EXPECT_EQ(t.ScrollLinesUp(0), 0);
  EXPECT_EQ(t.ScrollPagesDown(5), -20) << "no further than the last page";
  EXPECT_EQ(t.SetTopLine(30), 0) << "outside the lines";
  // The top line goes from 20 to 4, and the result is 4 - 20.
  EXPECT_EQ(t.SetTopLine(4), -16);
  // Sideways: the text is narrower than the view, so nothing moves.
  EXPECT_EQ(t.ScrollRight(50), 0);
  // The longest lines have 7 characters, so the document is 7 * 7 + 20 = 69 wide and can move 29
  // in a view of 40. After 5 to the right, 24 remain to the edge, and scrolling left by 1000 gives
  // back just the 29.
  t.SetViewSize(40, 10 * kHeight, nullptr);
  EXPECT_EQ(t.ScrollRight(5), -5);
  EXPECT_EQ(t.ScrollToRightEdge(), 40 - t.GetDocWidth() + 5);
  EXPECT_EQ(t.ScrollLeft(1000), t.GetDocWidth() - 40);
  EXPECT_EQ(t.SetHScroll(3), 0) << "positive offsets are ignored";

  MetricText small;
  small.SetText("one\r\ntwo", &zero, nullptr);
  small.SetViewSize(200, 10 * kHeight, nullptr);
  // Two lines fit a view of ten, so there is nothing to scroll.
  EXPECT_EQ(small.ScrollPagesDown(1), 0);
  EXPECT_EQ(small.GetFirstVisibleLine(), 0);
}

TEST(StoryText, HitTestsAndWordsWorkOnTheFirstWordLikeAnyOther) {
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  const char* text = t.SetText("Interest rates rose\r\nbonds fell", &zero, nullptr);
  t.SetViewSize(300, 100, nullptr);
  // Character 3 of the first line spans x 10 + 21 .. 10 + 28.
  EXPECT_EQ(t.HitTest(10 + 3 * kPlain + 2, 5, nullptr), text + 3);
  // The first line has 19 characters and its CR LF two more, so the second starts at offset 21.
  EXPECT_EQ(t.HitTest(5 + 10, kHeight + 3, nullptr), text + 21) << "second line";
  // The document is 19 * 7 + 20 = 153 wide. This x lies beyond that, while the next one, 144, is
  // past the last character but still inside.
  EXPECT_EQ(t.HitTest(10 + 100 * kPlain, 5, nullptr), text + 21) << "right of the document: the next line";
  EXPECT_EQ(t.HitTest(10 + 19 * kPlain + 1, 5, nullptr), text + 19) << "past the characters: the line's end";

  struct WordCase {
    int x, y;
    const char* word;
  };
  for (const WordCase& w : {WordCase{10 + 1, 5, "Interest"}, WordCase{10 + 10 * kPlain, 5, "rates"},
                            WordCase{10 + 2 * kPlain, kHeight + 2, "bonds"}}) {
    CString word;
    EXPECT_TRUE(t.GetWordAt(w.x, w.y, FALSE, nullptr, word)) << w.word;
    EXPECT_STREQ(word, w.word);
  }
  CString word;
  // Offset 8 is the blank after "Interest". With the flag FALSE no word is found there; with TRUE
  // the word that follows is taken.
  EXPECT_FALSE(t.GetWordAt(10 + 8 * kPlain + 2, 5, FALSE, nullptr, word)) << "on the blank";
  EXPECT_TRUE(t.GetWordAt(10 + 8 * kPlain + 2, 5, TRUE, nullptr, word));
  EXPECT_STREQ(word, "rates");

  EXPECT_TRUE(t.SelectWordAt(10 + 1, 5, FALSE, nullptr));
  EXPECT_EQ(t.GetSelectionStart(), text);
  EXPECT_EQ(t.GetSelectionLength(), 8);
  EXPECT_TRUE(t.IsInSelection(10 + 1, 5, nullptr));
  EXPECT_FALSE(t.IsInSelection(10 + 10 * kPlain, 5, nullptr));
  RECT r{};
  EXPECT_TRUE(t.GetWordRect(10 + 10 * kPlain, 5, nullptr, r));
  // "rates" covers characters 9 to 13, so its rectangle runs from 10 + 63 = 73 to 10 + 98 = 108.
  EXPECT_EQ(r.left, 10 + 9 * kPlain);
  EXPECT_EQ(r.right, 10 + 14 * kPlain);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, kHeight);
}

TEST(StoryText, HitTestsCountBoldKeywords) {
  MetricText t;
  t.AddKeyword("rates", 0);
  const RECT zero{0, 0, 0, 0};
  const char* text = t.SetText("Interest rates rose", &zero, nullptr);
  t.SetViewSize(300, 100, nullptr);
  // "Interest " plain, "rates" bold, then plain.
  const int roseStart = 10 + 9 * kPlain + 5 * kBold + kPlain;
  EXPECT_EQ(t.HitTest(roseStart + 1, 5, nullptr), text + 15);
  EXPECT_EQ(t.HitTest(10 + 9 * kPlain + kBold + 1, 5, nullptr), text + 10);
}

TEST(StoryText, SelectionAndCopying) {
  MetricText t;
  const RECT zero{0, 0, 0, 0};
  const char* text = t.SetText("federal reserve", &zero, nullptr);
  EXPECT_FALSE(t.SetSelection(text + 3, text + 3)) << "equal positions clear it";
  EXPECT_FALSE(t.HasSelection());
  char buffer[32] = {};
  EXPECT_FALSE(t.CopySelection(buffer, sizeof(buffer))) << "nothing selected";
  // The ends may come in either order; the selection start is the smaller one. Offset 15, just
  // behind the last character, is a valid end.
  EXPECT_TRUE(t.SetSelection(text + 15, text + 8));
  EXPECT_EQ(t.GetSelectionStart(), text + 8);
  EXPECT_TRUE(t.CopySelection(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "reserve");
  // Four bytes take three characters and the closing zero. The part that fits is still copied,
  // though the result is FALSE.
  char small[4] = {};
  EXPECT_FALSE(t.CopySelection(small, sizeof(small))) << "not all of it fitted";
  EXPECT_STREQ(small, "res");
  EXPECT_FALSE(t.SetSelection(text, text + 16)) << "past the end";

  t.SetSelection(text, text + 7);
  ASSERT_TRUE(t.CopySelection());
  ASSERT_TRUE(::OpenClipboard(nullptr));
  // The handle stays the clipboard's property, so it is locked for reading and unlocked but not
  // freed.
  HANDLE h = ::GetClipboardData(CF_TEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(static_cast<const char*>(::GlobalLock(h)), "federal");
  ::GlobalUnlock(h);
  ::CloseClipboard();
  CString selected;
  t.GetSelectedText(selected);
  EXPECT_STREQ(selected, "federal");
}

}  // namespace

namespace {

// Without injected metrics: the widths are the drawing layer's, for plain
// ASCII (measured from the font's table) as for other bytes and bold parts.
TEST(StoryTextDrawingLayer, MeasuresAsTheDrawingLayerDoes) {
  Canvas c(400, 60);
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(100, "Arial", nullptr));
  CFont* old = c.dc.SelectObject(&font);
  struct Case {
    const char* text;
    const char* keyword;
  };
  // The hex escapes stand for bytes beyond ASCII. The character after each must not be a hex
  // digit, or it would be read as part of the escape.
  for (const Case& k : {Case{"Interest rates rose", nullptr}, Case{"caf\xE9 cr\xE8me \x93quoted\x94", nullptr},
                        Case{"Interest rates rose", "rates"}}) {
    CKeywordText t;
    if (k.keyword) t.AddKeyword(k.keyword, 0);
    const RECT zero{0, 0, 0, 0};
    t.SetText(k.text, &zero, &c.dc);
    SIZE expected{};
    const int n = static_cast<int>(std::strlen(k.text));
    if (!k.keyword) {
      ::GetTextExtentPoint32(c.dc.m_hDC, k.text, n, &expected);
    } else {
      // The expected width is the sum of three runs measured separately, the keyword in a font
      // that differs from the plain one only in its weight.
      SIZE a{}, b{}, r{};
      LOGFONT lf{};
      font.GetLogFont(&lf);
      lf.lfWeight = FW_BOLD;
      CFont bold;
      bold.CreateFontIndirect(&lf);
      ::GetTextExtentPoint32(c.dc.m_hDC, "Interest ", 9, &a);
      ::GetTextExtentPoint32(c.dc.m_hDC, " rose", 5, &r);
      CFont* plain = c.dc.SelectObject(&bold);
      ::GetTextExtentPoint32(c.dc.m_hDC, "rates", 5, &b);
      // The plain font is selected again before `bold` goes out of scope, so no font is destroyed
      // while the context still uses it.
      c.dc.SelectObject(plain);
      expected.cx = a.cx + b.cx + r.cx;
    }
    EXPECT_EQ(t.GetDocWidth(), expected.cx + 20) << k.text;
    // The last character's right edge is the line's end.
    t.SetViewSize(400, 60, &c.dc);
    // Text starts at x 10, so one pixel left of the measured end must still hit the last
    // character, n - 1. A width that was too small would put the hit beyond it.
    EXPECT_EQ(t.HitTest(10 + expected.cx - 1, 2, &c.dc), t.GetText() + n - 1) << k.text;
  }
  // `font` is declared after the canvas and so destroyed before it; the context must have let go
  // of it by then.
  c.dc.SelectObject(old);
}

}  // namespace
