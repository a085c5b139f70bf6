// Printing a news story: the line layout with metrics of the test's own,
// the pagination's end when a page takes nothing, and the story of the
// selected headline printed to PDF and read back as pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/wincore/printer.h"
#include "realtime/newsdoc.h"
#include "realtime/newsprint.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

// Every character 10 wide, lines 12 high; what is drawn is kept.
class FixedPen : public StoryPen {
 public:
  // Ten units a character make the wrapping easy to work out: a rectangle 110 wide holds 11
  // characters, one 50 wide holds 5.
  int Width(const char*, int count) override { return count * 10; }
  int LineHeight() override { return 12; }
  // The x position is dropped and y is kept in front of the text, so "12:gamma" means that gamma
  // was drawn on the second line.
  void Draw(int, int y, const char* text, int count) override { lines.emplace_back(std::to_string(y) + ":" + std::string(text, count)); }
  std::vector<std::string> lines;
};

TEST(StoryLayout, LinesBreakAtWordsLineBreaksAndInsideLongWords) {
  struct Case {
    const char* name;
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"the last line in full", "alpha beta gamma", 110, {"0:alpha beta", "12:gamma"}},
      {"a word longer than a line", "ABCDEFGHIJKLMNOP", 50, {"0:ABCDE", "12:FGHIJ", "24:KLMNO", "36:P"}},
      {"CR LF starts the next line after both", "one\r\ntwo\r\n\r\nfour", 100, {"0:one", "12:two", "24:", "36:four"}},
      {"blanks at a line's start are skipped", "aaaa   bbbb", 40, {"0:aaaa", "12:bbbb"}},
  };
  for (const Case& c : cases) {
    FixedPen pen;
    // A null result means the whole text was drawn. In the first case "alpha beta" is 100 wide and
    // fits into 110; with " gamma" it would be 160, so gamma goes to y 12. The height of 100 has
    // room for eight lines, more than any case needs.
    EXPECT_EQ(DrawWrappedText(pen, c.text, RECT{0, 0, c.width, 100}, false), nullptr) << c.name;
    EXPECT_EQ(pen.lines, c.lines) << c.name;
  }
  FixedPen pen;
  const char* text = "ABCDEFGHIJKLMNOP";
  // The result points into the text passed in, at the first character not drawn. A height of 30
  // takes two lines of 12 but not a third, and each line takes 5 characters, hence the offset of
  // 10.
  const char* rest = DrawWrappedText(pen, text, RECT{0, 0, 50, 30}, false);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest - text, 10) << "two lines fit; the third starts the next page";
  EXPECT_EQ(DrawWrappedText(pen, nullptr, RECT{0, 0, 50, 30}, false), nullptr);
}

TEST(StoryLayout, APageThatTakesNoCharacterEndsThePagination) {
  FixedPen pen;
  std::vector<uint32_t> starts;
  // Two lines on the first page, three on each later one.
  EXPECT_EQ(PaginateText(pen, "aa bb cc dd ee ff gg", RECT{0, 0, 20, 24}, RECT{0, 0, 20, 36}, starts), 3);
  // A width of 20 fits one two-letter word a line. The first page takes "aa" and "bb", so the next
  // starts at 6; that one takes "cc", "dd" and "ee", so the last starts at 15.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 6, 15}));
  // Later pages hold no line: the pagination ends after the first.
  EXPECT_EQ(PaginateText(pen, "aa bb cc dd", RECT{0, 0, 20, 24}, RECT{0, 0, 20, 8}, starts), 2);
  // Not even the first page has room for a line of 12 here, and it still counts as one page.
  EXPECT_EQ(PaginateText(pen, "aa bb cc dd", RECT{0, 0, 20, 5}, RECT{0, 0, 20, 5}, starts), 1);
  // The same vector is passed to each call, so this also shows that the starts of earlier runs are
  // dropped.
  EXPECT_EQ(starts, std::vector<uint32_t>{0});
  EXPECT_EQ(PaginateText(pen, "", RECT{0, 0, 20, 24}, RECT{0, 0, 20, 24}, starts), 1) << "an empty story is one page";
}

class Host : public CNewsControlHost {};

class NewsPrint : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary("ZEV News Control.OCX");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(procAddress<HRESULT (*)()>(m, "DllRegisterServer")(), S_OK);
    FreeLibrary(m);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "News", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 760, 420,
                              nullptr, nullptr));
    ASSERT_TRUE(items.Create(&host, RECT{0, 0, 175, 150}));
    ASSERT_TRUE(headlines.Create(&host, RECT{175, 0, 725, 150}));
    ASSERT_TRUE(body.Create(&host, RECT{0, 150, 725, 400}));
    // The fourth view, the connection manager, is null: no server takes part, and the tests put
    // the story into the body themselves.
    doc.SetViews(&items, &headlines, &body, nullptr);
    ASSERT_GE(items.AddNewsItem("Oil news", "oil", 10, 10, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, FALSE, TRUE), 0);
    headline.AddHeadline(5, "Oil rises on supply worries", 1, "Wire", 1'700'000'000, 1, 0);
    ASSERT_TRUE(headlines.AddNewHeadline(headline.GetNewsHeadline(5)));
    CListCtrl list;
    list.m_hWnd = ::GetDlgItem(headlines.m_hWnd, 123);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // The local wrapper only borrows the handle of the list inside the control. It is cleared so
    // that the wrapper's destructor finds no window to destroy.
    list.m_hWnd = nullptr;
    ASSERT_EQ(headlines.GetCurrentSel(), 0);
  }
  void TearDown() override {
    // The document holds pointers to the three views, so it is closed down while their windows
    // still exist; the host goes last because it is their parent.
    doc.PrepareForClose();
    body.DestroyWindow();
    headlines.DestroyWindow();
    items.DestroyWindow();
    host.DestroyWindow();
    zevtest::IsolatedTest::TearDown();
  }
  // Prints the story to a PDF with a page of the given size in inches, as
  // the framework's print loop does; the pages printed.
  int print(const std::string& pdf, double widthInches, double heightInches) {
    HDC dc = CreateDC(nullptr, platform::gdi::kPdfPrinter, nullptr, nullptr);
    if (!dc) return -1;
    CDC cdc;
    cdc.Attach(dc);
    // The third field names the output file, which sends the print job to the PDF.
    DOCINFO di{sizeof(DOCINFO), "Story", pdf.c_str(), nullptr, 0};
    if (StartDoc(dc, &di) <= 0) return -1;
    CPrintInfo info;
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    info.m_rectDraw = CRect(0, 0, static_cast<int>(widthInches * dpiX), static_cast<int>(heightInches * dpiY));
    int printed = 0;
    // The loop normally ends through m_bContinuePrinting; the bound stops a pagination that never
    // ends after 49 pages.
    for (info.m_nCurPage = 1; info.m_nCurPage < 50; ++info.m_nCurPage) {
      StartPage(dc);
      // The story is paginated before each page is printed, so the page count is already set when
      // PrintStoryPage runs.
      info.SetMaxPage(static_cast<UINT>(doc.PaginateStory(&cdc, &info)));
      doc.PrintStoryPage(&cdc, &info);
      EndPage(dc);
      ++printed;
      if (!info.m_bContinuePrinting) break;
    }
    EndDoc(dc);
    // The CDC has to let go of the handle first, or its destructor would delete the device context
    // a second time.
    cdc.Detach();
    DeleteDC(dc);
    return printed;
  }
  Host host;
  CNewsItems items;
  CNewsHeadlinesCtrl headlines;
  CNewsBody body;
  RTNewsItem headline{"oil", 1, 0, 1};
  // Declared after the controls, the document is destroyed before them and does not outlive what
  // it points to.
  CRealTimeNewsDoc doc;
};

TEST_F(NewsPrint, AShortStoryIsOnePageWithTheHeaderTheSubjectAndThePageNumber) {
  body.SetBodyText("Crude oil futures rose on Monday.\r\nTraders cited supply worries.");
  const std::string pdf = tmp.file("story.pdf");
  ASSERT_EQ(print(pdf, 8.5, 11), 1);
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 36, "news_story_short", pages));
  ASSERT_EQ(pages.size(), 1u);
  const zevtest::Picture& p = pages[0];
  // 36 dots an inch: the print area is 36..270 across, 36..360 down.
  EXPECT_TRUE(zevtest::holds(p, RECT{40, 36, 270, 120}, RGB(225, 225, 225), 200)) << "the shaded subject box";
  EXPECT_TRUE(zevtest::holds(p, RECT{36, 36, 38, 80}, RGB(0, 0, 0), 10)) << "the bar down its left edge";
  EXPECT_TRUE(zevtest::holds(p, RECT{36, 330, 270, 362}, RGB(0, 0, 0), 150)) << "the footer's rule";
  EXPECT_TRUE(zevtest::holds(p, RECT{220, 340, 271, 372}, RGB(0, 0, 0), 5)) << "\"Page: 1\" at the bottom right";
  EXPECT_TRUE(zevtest::holds(p, RECT{36, 36, 100, 80}, RGB(0, 0, 0), 30)) << "the header's labels";
}

TEST_F(NewsPrint, ALongStoryOnANarrowPageWrapsIn6PointAndGoesOnOverPages) {
  std::string story;
  // Six inches are 432 points, so 120 lines would fit on one page only at 3.6 points a line or
  // less.
  for (int i = 0; i < 120; ++i) story += "Line " + std::to_string(i) + " of a long story about the oil market.\r\n";
  body.SetBodyText(story.c_str());
  const std::string pdf = tmp.file("long.pdf");
  const int printed = print(pdf, 3, 6);
  // This also stops at the -1 of a failed print, before the count is cast to an unsigned size.
  ASSERT_GE(printed, 2);
  const std::vector<uint32_t>& starts = doc.GetPageStarts();
  ASSERT_EQ(starts.size(), static_cast<size_t>(printed) + 1);
  // The comparison begins with entries 1 and 2. Three printed pages give four entries, of which
  // the pairs 1-2 and 2-3 are checked.
  for (size_t i = 2; i < starts.size(); ++i) EXPECT_GT(starts[i], starts[i - 1]) << "every page takes text";
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 36, "news_story_long", pages));
  EXPECT_EQ(pages.size(), static_cast<size_t>(printed));
}

}  // namespace
