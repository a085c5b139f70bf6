// News windows in ZEV32's frame, offscreen, logged on to a stand-in data
// server in its own process: File > New > News with the latest headlines,
// a keyword item from the Insert menu and its story with the terms in bold,
// the story's fixed-pitch font and a symbol's quote in its tool tip,
// a news alert's message lines, the nightly run and a dropped connection,
// closing while a story is on its way, an ".RTN" file saved and opened
// again, and when the news control module is registered.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Net/NetMessages.h"
#include "local_server_env.h"
#include "platform/ole/olectl.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "realtime/alertactions.h"
#include "realtime/alertdialogs.h"
#include "realtime/alertmanager.h"
#include "realtime/newsdialogs.h"
#include "realtime/newsframe.h"
#include "realtime/watchdoc.h"
#include "realtime/workspace.h"
#include "realtime/searchtopic/searchtopic_layout.h"
#include "rt/rtserver.h"
#include "shell/status_monitors.h"
#include "platform/mfcwin/afx_preview.h"
#include "platform/mfcwin/win32_tooltip.h"
#include "support/pictures.h"

namespace fs = std::filesystem;

namespace frametest {
namespace {

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC, in session
// Child ids of the list windows inside the headlines control and the items control, for use with
// ListOf.
constexpr int kHeadlineList = 123, kItemList = 102;
constexpr int kKeywordText = 5126;

// A report list inside a control, read and chosen as the user sees it.
struct ListOf {
  // Only borrowed: the list belongs to the control, and a ListOf must not be used after the news
  // window has closed.
  HWND list;
  ListOf(CWnd& control, int id) : list(::GetDlgItem(control.m_hWnd, id)) {}
  int rows() const { return list ? static_cast<int>(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0)) : 0; }
  // The buffer starts out empty, so a missing list or row gives an empty string. Longer text is
  // cut to what fits in 512 bytes with its terminator.
  std::string text(int row, int column = 0) const {
    char buffer[512] = "";
    LVITEM item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    ::SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Selects and focuses the row through a temporary CListCtrl, so the control is notified much as
  // it is by a click.
  void choose(int row) const {
    CListCtrl c;
    c.m_hWnd = list;
    c.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The handle must be taken out again: the destructor of a CWnd destroys the window it still
    // holds, and that would be the control's own list.
    c.m_hWnd = nullptr;
  }
};

class NewsWindow : public LocalServerFrameTest {
 protected:
  void SetUp() override {
    LocalServerFrameTest::SetUp();
    // Puts the control module beside the program, linked and not copied. create_symlink throws if
    // the name already exists, so the directory must be new for each test.
    fs::create_symlink(binDir() + "/libZEV News Control.so", program + "/libZEV News Control.so");
    // The registration count is kept for the process and not per window; without this a test would
    // start with the count of the one before it.
    CNewsMDI::ForgetRegistration();
    // The untitled workspace of the windows is not kept; a window may leave
    // it.
    onBox = [](const platform::ModalRequest& r) -> INT_PTR {
      // Asked before the button type is looked at, so that a save question with Yes and No buttons
      // is still answered with No.
      if (r.text.rfind("Save changes to", 0) == 0) return IDNO;
      // The low four bits of the style hold the kind of buttons, so icon and default-button flags
      // do not disturb the comparison.
      if ((r.style & 0xF) == MB_YESNO) return IDYES;
      return -1;
    };
  }
  void TearDown() override {
    LocalServerFrameTest::TearDown();
    CNewsMDI::ForgetRegistration();
  }
  // The server with news for every logon, the program logged on to it.
  void startLoggedOn() {
    // The market time is fixed and the tick interval is 0, which keeps the run independent of the
    // day it takes place on.
    server = std::make_unique<clienttest::DataServer>(std::vector<std::string>{
        "--market", "--port", std::to_string(port), "--tick-ms", "0", "--time", std::to_string(kServerTime)});
    // An empty answer means that READY never came. The program must not start earlier, since it
    // logs on to this port while starting.
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(server->command("rights 11=100 13=100"));
    // Has to be set before start, which acts on it.
    logon = Logon::Local;
    ASSERT_TRUE(start());
    ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); })) << server->transcript();
  }
  // File > New > News, "Latest Headlines" chosen in "Open News Window".
  CNewsMDI* openLatestHeadlines() {
    onSession = [](platform::DialogSession& s) -> INT_PTR {
      // Other dialogs are left unanswered by this hook, so an unexpected one is not confirmed by
      // accident.
      if (s.caption() != "Open News Window") return -1;
      s.select(8021, 0);
      s.click(IDOK);
      return s.answer();
    };
    const int before = windows();
    frame()->SendMessage(WM_COMMAND, ID_FILE_NEW_NEWS);
    pump();
    // Cleared so that a dialog opened later in the test is not answered with these choices.
    onSession = nullptr;
    return windows() > before ? lastWindow() : nullptr;
  }
  // Counts documents of the news template, each of which has one window here. GetNextDoc moves the
  // position on itself, hence the empty loop body.
  int windows() const {
    int n = 0;
    for (POSITION d = app->newsTemplate()->GetFirstDocPosition(); d; app->newsTemplate()->GetNextDoc(d)) ++n;
    return n;
  }
  // A document template appends new documents to its list, so the last one belongs to the window
  // opened most recently. Null is returned if there is no document, no view, or another kind of
  // frame.
  CNewsMDI* lastWindow() const {
    CRealTimeNewsDoc* doc = nullptr;
    for (POSITION d = app->newsTemplate()->GetFirstDocPosition(); d;)
      doc = static_cast<CRealTimeNewsDoc*>(app->newsTemplate()->GetNextDoc(d));
    if (!doc) return nullptr;
    POSITION v = doc->GetFirstViewPosition();
    CView* view = v ? doc->GetNextView(v) : nullptr;
    return view ? dynamic_cast<CNewsMDI*>(view->GetParentFrame()) : nullptr;
  }
  static CRealTimeNewsDoc* docOf(CNewsMDI* w) { return w->GetNewsItemsView()->GetNewsDocument(); }
  // The headlines the list holds (the notice row holds none).
  static int listed(CNewsMDI* w) {
    int n = 0;
    while (w->GetHeadlinesView()->m_headlines.GetItemData(n)) ++n;
    return n;
  }
  // Goes by the search text and not by the name shown; "*" is the search behind the latest
  // headlines. With two items of the same text the first one is returned.
  static CSearchTopicLayout* topicNamed(CNewsMDI* w, const char* search) {
    CNewsItems& items = w->GetNewsItemsView()->m_items;
    for (LONG row = 0; CSearchTopicLayout* t = items.GetItemData(row); ++row)
      if (t->m_strSearchText == search) return t;
    return nullptr;
  }
  // A pane's place in the window's client area, where its picture is taken.
  static RECT paneIn(CWnd* pane, CWnd* window) {
    CRect p;
    pane->GetWindowRect(&p);
    window->ScreenToClient(&p);
    return p;
  }
  // The story shown in the body, its picture saved under a name, and the
  // rows of ink on it.
  struct Story {
    HWND window = nullptr;
    zevtest::Picture picture;
    std::vector<RECT> lines;
  };
  // Sets the text directly, without a server request, and lets the messages and the painting
  // finish before the picture is taken.
  Story showStory(CNewsBody& body, const char* text, const char* pictureName) {
    Story st;
    body.SetBodyText(text);
    // 100 is the child window of the body that draws the text; hovering and pictures have to go to
    // it and not to the body itself.
    st.window = ::GetDlgItem(body.m_hWnd, 100);
    if (!st.window) return st;
    pump();
    ::UpdateWindow(st.window);
    st.picture = zevtest::saveWindowPicture(st.window, pictureName);
    RECT client{};
    ::GetClientRect(st.window, &client);
    if (!st.picture.empty()) st.lines = st.picture.inkLines(::GetSysColor(COLOR_WINDOW), &client);
    return st;
  }
  // Null until startLoggedOn. As a member it outlives TearDown, so the program is shut down before
  // its server disappears.
  std::unique_ptr<clienttest::DataServer> server;
};

TEST_F(NewsWindow, LatestHeadlinesShowTheServersHeadlinesAndTheirCountInThreePanes) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  ASSERT_TRUE(commandState(ID_FILE_NEW_NEWS).enabled);
  ASSERT_TRUE(commandState(ID_FILE_OPEN_NEWS).enabled);
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr) << "no news window; boxes " << boxes.size();
  EXPECT_EQ(CNewsMDI::RegistrationCount(), 1) << "the unregistered module was registered for the first window";
  CRealTimeNewsDoc* doc = docOf(w);
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "VureVoda Varo");
  POSITION first = app->GetFirstDocTemplatePosition();
  EXPECT_EQ(app->GetNextDocTemplate(first), app->newsTemplate()) << "the news template comes first";
  pump();
  EXPECT_EQ(frame()->mainToolBarId(), 12288) << "the active news window's tool bar";
  int top = 0, left = 0, right = 0;
  // The sizes of a window nobody has changed; the pane rectangles further down must agree with
  // them.
  w->GetSplitterSizes(top, left, right);
  EXPECT_EQ(top, 150);
  EXPECT_EQ(left, 175);
  EXPECT_EQ(right, 550);

  CSearchTopicLayout* latest = topicNamed(w, "*");
  ASSERT_NE(latest, nullptr);
  // The item's count and the rows of the list are two separate results, so the wait ends only when
  // both are there and equal. Otherwise the comparisons below could run in between.
  ASSERT_TRUE(pumpUntil([&] { return latest->m_nHeadlineCount > 0 && listed(w) == int(latest->m_nHeadlineCount); },
                        10000))
      << server->transcript();
  const int count = listed(w);
  ListOf items(w->GetNewsItemsView()->m_items, kItemList);
  ASSERT_EQ(items.rows(), 1);
  // Column 1 of the items list holds the number of headlines.
  EXPECT_EQ(items.text(0, 1), std::to_string(count)) << "the count in the items pane";
  ListOf headlines(w->GetHeadlinesView()->m_headlines, kHeadlineList);
  EXPECT_EQ(headlines.rows(), count);
  EXPECT_FALSE(headlines.text(0).empty());

  w->UpdateWindow();
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(w->m_hWnd, "zev32_news_latest_headlines");
  ASSERT_FALSE(p.empty()) << p.error;
  const RECT itemsPane = paneIn(w->GetNewsItemsView(), w);
  const RECT headlinesPane = paneIn(w->GetHeadlinesView(), w);
  const RECT bodyPane = paneIn(w->GetBodyView(), w);
  EXPECT_EQ(itemsPane.right - itemsPane.left, 175);
  EXPECT_EQ(headlinesPane.right - headlinesPane.left, 550);
  // The parent of the items view spans the whole upper row, so its height is the top pane size of
  // 150.
  const RECT upperRow = paneIn(w->GetNewsItemsView()->GetParent(), w);
  EXPECT_EQ(upperRow.bottom - upperRow.top, 150);
  const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT), paper = ::GetSysColor(COLOR_WINDOW);
  EXPECT_TRUE(zevtest::holds(p, headlinesPane, ink, 300)) << "headline rows";
  EXPECT_TRUE(zevtest::holds(p, itemsPane, ink, 20)) << "the item and its count";
  // The story pane is empty until a headline is chosen (its scroll bars
  // aside).
  const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
  // Leaves out a strip as wide as a scroll bar at the right and at the bottom, because arrows on
  // the bars could be drawn in the ink colour.
  const RECT story{bodyPane.left, bodyPane.top, bodyPane.right - bar, bodyPane.bottom - bar};
  EXPECT_EQ(p.count(ink, &story), 0);
  // Asks for at least fifty full rows of background, so a pane that was not painted at all does
  // not pass as an empty one.
  EXPECT_TRUE(zevtest::holds(p, story, paper, (story.right - story.left) * 50));
  // The bars between the panes.
  const RECT columnBar{itemsPane.right, itemsPane.top, headlinesPane.left, itemsPane.bottom};
  EXPECT_TRUE(zevtest::holds(p, columnBar, ::GetSysColor(COLOR_BTNFACE), 100));
  const RECT rowBar{bodyPane.left, upperRow.bottom, bodyPane.right, bodyPane.top};
  EXPECT_TRUE(zevtest::holds(p, rowBar, ::GetSysColor(COLOR_BTNFACE), 300));

  // A second window of the same run shares the registration.
  CNewsMDI* second = openLatestHeadlines();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CNewsMDI::RegistrationCount(), 1);
  stop();
}

TEST_F(NewsWindow, AKeywordItemFromTheInsertMenuGetsItsHeadlinesAndItsStoryShowsTheTermsInBold) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  // Types the search word into the keyword dialog, whose modal loop runs within the SendMessage
  // below.
  onSession = [](platform::DialogSession& s) -> INT_PTR {
    if (s.caption() != "News Keyword Search") return -1;
    s.setText(kKeywordText, "story");
    s.click(IDOK);
    return s.answer();
  };
  frame()->SendMessage(WM_COMMAND, CRealTimeNewsDoc::kCmdInsertKeyword);
  pump();
  onSession = nullptr;
  CSearchTopicLayout* keyword = topicNamed(w, "story");
  ASSERT_NE(keyword, nullptr) << "dialogs: " << dialogs.size();
  // Both texts contain the word searched for. The count of 2 later shows that they reached the
  // keyword item and that the market's other headlines did not.
  ASSERT_TRUE(server->command("headline 900001 1 A story of two markets"));
  ASSERT_TRUE(server->command("headline 900002 1 Quiet session ends the story"));
  ASSERT_TRUE(pumpUntil([&] { return keyword->m_nHeadlineCount == 2; }, 10000)) << server->transcript();

  // The keyword item chosen: its own two headlines, not the market's.
  ListOf items(w->GetNewsItemsView()->m_items, kItemList);
  // Looks for the row by its topic pointer, so the test does not depend on where a new item is
  // inserted.
  for (int row = 0; row < items.rows(); ++row)
    if (w->GetNewsItemsView()->m_items.GetItemData(row) == keyword) items.choose(row);
  ASSERT_TRUE(pumpUntil([&] { return listed(w) == 2; }));
  ListOf headlines(w->GetHeadlinesView()->m_headlines, kHeadlineList);
  for (int row = 0; row < 2; ++row) EXPECT_NE(headlines.text(row).find("story"), std::string::npos);

  // A headline chosen: its story comes into the body.
  headlines.choose(0);
  CNewsBody& body = w->GetBodyView()->m_body;
  // The text looked for lacks the last digit on purpose: it fits both 900001 and 900002, whichever
  // headline is in the first row.
  ASSERT_TRUE(pumpUntil([&] { return body.GetBodyText().Find("article 90000") >= 0; }, 10000))
      << body.GetBodyText().GetString();
  // Copied before the keyword list is reset, so the second picture is drawn from exactly the same
  // text.
  const CString story = body.GetBodyText();
  // Paints the pane and also its text child, since the child draws itself and might still show the
  // previous state.
  auto shot = [&](const char* name) {
    pump();
    w->GetBodyView()->UpdateWindow();
    if (HWND text = ::GetDlgItem(body.m_hWnd, 100)) ::UpdateWindow(text);
    return zevtest::saveWindowPicture(w->GetBodyView()->m_hWnd, name);
  };
  const zevtest::Picture bold = shot("zev32_news_story_keyword");
  ASSERT_FALSE(bold.empty()) << bold.error;
  // The same story without the item's terms, for comparison.
  body.ResetKeywordList();
  body.SetBodyText(story);
  const zevtest::Picture plain = shot("zev32_news_story_plain");
  ASSERT_FALSE(plain.empty()) << plain.error;
  ASSERT_EQ(bold.width, plain.width);
  // Starts inside out, left at the width and right at 0, so the first differing pixel sets all
  // four edges. If nothing differs, left stays greater than right and the ASSERT_LT below fails.
  RECT changed{bold.width, bold.height, 0, 0};
  for (int y = 0; y < bold.height; ++y)
    for (int x = 0; x < bold.width; ++x)
      if (bold.pixels[size_t(y) * bold.width + x] != plain.pixels[size_t(y) * plain.width + x]) {
        changed.left = std::min<LONG>(changed.left, x);
        changed.top = std::min<LONG>(changed.top, y);
        // One past the pixel, as right and bottom of a RECT are not part of it. A single
        // difference at x 20 gives left 20 and right 21.
        changed.right = std::max<LONG>(changed.right, x + 1);
        changed.bottom = std::max<LONG>(changed.bottom, y + 1);
      }
  ASSERT_LT(changed.left, changed.right) << "the terms change how the story looks";
  EXPECT_GT(changed.left, 10) << "the story's first words are not terms";
  const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
  // Compared within the same rectangle in both pictures, so the unchanged text around the terms
  // does not matter.
  EXPECT_GT(bold.count(ink, &changed), plain.count(ink, &changed)) << "the terms take more ink: bold";
  stop();
}

TEST_F(NewsWindow, ANewsAlertWithAMessageActionWritesOneLinePerNewHeadline) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CNewsItems& items = w->GetNewsItemsView()->m_items;
  // A negative result means that the item was not added.
  ASSERT_GE(items.AddNewsItem("merger", "merger", 10, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, FALSE), 0);
  CSearchTopicLayout* topic = topicNamed(w, "merger");
  ASSERT_NE(topic, nullptr);
  // The first answer to the search has to be in before the headlines are sent; only then do both
  // of them count as new.
  ASSERT_TRUE(pumpUntil([&] { return !topic->m_bWaiting; }, 10000)) << server->transcript();
  auto* action = new CMsgAlertConfig(kAlertMessage, "News desk", 0, 0);
  // The three fields are filled in for each headline: "NewsAlert", the item "merger" and the
  // headline's text give "NewsAlert merger: Merger talks resume", as checked below.
  action->m_message = "$(ALERTTYPE) $(NAME): $(DESCRIPTION)";
  ASSERT_NE(g_alertManager.AddAlertConfig(action), 0);
  topic->AddAlertAction(action->m_id);
  // The frame's Alert Status Monitor keeps its lines in a list here.
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  ASSERT_NE(monitors, nullptr);
  // Makes the monitor a plain list of strings, so the test can read the lines without a window.
  monitors->setMonitorFactory([](VWindow*, const char* title, int alertFlag) {
    return std::make_unique<app::StatusLineList>(title ? title : "", alertFlag);
  });
  // Gives no lines as long as there is no monitor or it is of another type, so it can be called
  // before the first alert.
  auto lines = [monitors]() -> std::vector<std::string> {
    auto* list = dynamic_cast<app::StatusLineList*>(monitors->alertMonitor());
    return list ? list->lines() : std::vector<std::string>{};
  };
  const size_t before = lines().size();
  ASSERT_TRUE(server->command("headline 910001 2 Merger talks resume"));
  ASSERT_TRUE(server->command("headline 910002 2 Second merger announced"));
  ASSERT_TRUE(pumpUntil([&]() -> bool { return topic->m_nHeadlineCount == 2 && lines().size() >= before + 2; }, 10000))
      << server->transcript();
  // The wait above is content with two lines or more. These further rounds give a surplus line
  // time to arrive, so that the exact count after them means something.
  for (int i = 0; i < 20; ++i) pump();
  const std::vector<std::string> all = lines();
  ASSERT_EQ(all.size(), before + 2) << "one line per new headline";
  EXPECT_NE(all[before].find("NewsAlert merger: Merger talks resume"), std::string::npos) << all[before];
  EXPECT_NE(all[before + 1].find("NewsAlert merger: Second merger announced"), std::string::npos) << all[before + 1];
  stop();
}

TEST_F(NewsWindow, TheNightlyRunAndALostConnectionShowTheirNoticesAndTheWindowRecovers) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CSearchTopicLayout* latest = topicNamed(w, "*");
  ASSERT_NE(latest, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return latest->m_nHeadlineCount > 0 && listed(w) > 0; }, 10000));
  ListOf headlines(w->GetHeadlinesView()->m_headlines, kHeadlineList);

  ASSERT_TRUE(server->command("eod 1"));
  // No headline but one row: that row is the notice.
  ASSERT_TRUE(pumpUntil([&] { return listed(w) == 0 && headlines.rows() == 1; }));
  EXPECT_EQ(headlines.text(0), "News temporarily unavailable. Nightly update in progress.");
  // Nothing is done in the window here; it has to fetch its headlines again on its own when the
  // run is over.
  ASSERT_TRUE(server->command("eod 0"));
  ASSERT_TRUE(pumpUntil([&] { return listed(w) > 0 && listed(w) == int(latest->m_nHeadlineCount); }, 10000))
      << server->transcript();

  // The server goes away and refuses the program's own reconnection.
  ASSERT_TRUE(server->command("logon refuse"));
  ASSERT_TRUE(server->command("drop"));
  ASSERT_TRUE(pumpUntil([&] { return !RTServer::IsConnected() && headlines.rows() == 1 && listed(w) == 0; }, 10000));
  EXPECT_EQ(headlines.text(0), "No news. Disconnected from server.");
  ASSERT_TRUE(server->command("logon accept"));
  // The user's own connect command, sent after the server accepts logons again. The headlines must
  // come back without the window being opened anew.
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_CONNECT);
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() && listed(w) > 0; }, 15000)) << server->transcript();
  EXPECT_EQ(listed(w), int(latest->m_nHeadlineCount));
  stop();
}

TEST_F(NewsWindow, ClosingWhileAStoryIsOnItsWayTouchesNothingFreed) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  // More than two headlines, so that row 1 chosen below surely exists.
  ASSERT_TRUE(pumpUntil([&] { return listed(w) > 2; }, 10000));
  ASSERT_TRUE(server->command("silent"));  // the story's answer waits
  ListOf(w->GetHeadlinesView()->m_headlines, kHeadlineList).choose(1);
  // Makes sure the request has really gone out before the window closes; otherwise there would be
  // no open answer to test with.
  ASSERT_TRUE(server->eventuallySaw("REQUEST type=202")) << server->transcript();
  w->SendMessage(WM_CLOSE);
  pump();
  EXPECT_EQ(windows(), 0);
  // The held answer is released only now, with the window gone. The condition below is never true,
  // so messages are simply pumped for the full 1500 ms.
  ASSERT_TRUE(server->command("talk"));
  // Whatever still comes for the story finds nobody to call.
  pumpUntil([] { return false; }, 1500);
  // A late answer must be dropped without upsetting the connection either.
  ASSERT_TRUE(RTServer::IsConnected());
  stop();
}

TEST_F(NewsWindow, AWindowSavedAsAnRtnFileOpensAgainWithItsItemsAndPanes) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CNewsItems& items = w->GetNewsItemsView()->m_items;
  ASSERT_GE(items.AddNewsItem("story", "story", 10, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, FALSE), 0);
  // Values other than the defaults 150, 175 and 550, so finding them again proves that they came
  // from the file.
  w->SetSplitterSizes(120, 200, 400);
  const std::string path = tmp.file("data/desk.RTN");
  // The directory has to exist before saving; creating one that is already there is no error.
  fs::create_directories(tmp.file("data"));
  ASSERT_TRUE(docOf(w)->OnSaveDocument(path.c_str()));
  w->SendMessage(WM_CLOSE);
  pump();
  // With no window left, the one found after opening cannot be the old one.
  ASSERT_EQ(windows(), 0);

  // Answers the file chooser by writing the path into the string the request points to. Any other
  // box gets Cancel while this object lives.
  platform::ScopedModalResponder chooser([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::FileChooser) return IDCANCEL;
    EXPECT_EQ(r.caption, "Open News");
    *static_cast<std::string*>(r.object) = path;
    return IDOK;
  });
  frame()->SendMessage(WM_COMMAND, ID_FILE_OPEN_NEWS);
  pump();
  CNewsMDI* again = lastWindow();
  ASSERT_NE(again, nullptr);
  ASSERT_NE(topicNamed(again, "*"), nullptr);
  ASSERT_NE(topicNamed(again, "story"), nullptr);
  int top = 0, left = 0, right = 0;
  again->GetSplitterSizes(top, left, right);
  EXPECT_EQ(top, 120);
  EXPECT_EQ(left, 200);
  // Loading items and panes must not count as a change, or closing the window would ask to save
  // it.
  EXPECT_FALSE(docOf(again)->IsModified());
  stop();
}

TEST_F(NewsWindow, FormatAlertActionsTicksAnActionOfTheSelectedItemAndTheManagerIsOneStepAway) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CSearchTopicLayout* latest = topicNamed(w, "*");
  ASSERT_NE(latest, nullptr);
  // The new window's only item is already selected; the dialog below works on the selected item.
  ASSERT_EQ(w->GetNewsItemsView()->GetSelectedTopic(), latest);
  auto* desk = new CMsgAlertConfig(kAlertMessage, "Desk", 0, 0);
  ASSERT_NE(g_alertManager.AddAlertConfig(desk), 0);
  ASSERT_TRUE(commandState(CRealTimeNewsDoc::kCmdAlertActions).enabled);
  bool managerOffered = false;
  onSession = [&](platform::DialogSession& s) -> INT_PTR {
    // Compares only the start of the caption, since the item's name follows it.
    if (s.caption().rfind("Configure Alert Actions", 0) != 0) return -1;
    EXPECT_NE(s.caption().find("Latest Headlines"), std::string::npos) << s.caption();
    managerOffered = s.enabled(realtime::kIdcOpenManager);
    const auto names = s.items(realtime::kIdcConfigList);
    // Finds the action by name, because the list may hold others before it.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].find("Desk") != std::string::npos) s.select(realtime::kIdcConfigList, static_cast<int>(i));
    // The space key toggles the tick of the selected row, so the select above has to come first.
    s.key(VK_SPACE);
    s.click(IDOK);
    return s.answer();
  };
  frame()->SendMessage(WM_COMMAND, CRealTimeNewsDoc::kCmdAlertActions);
  pump();
  EXPECT_TRUE(managerOffered) << "the alert manager is one step away";
  EXPECT_TRUE(latest->IsAlertActionOn(desk->m_id));

  // Tools > Alert Manager... from the news window offers to assign the
  // selected item's actions.
  bool assignOffered = false;
  onSession = [&](platform::DialogSession& s) -> INT_PTR {
    if (s.caption() != "Alert Manager") return -1;
    assignOffered = s.enabled(realtime::kIdcAssign);
    s.click(IDCANCEL);
    // Ends the session itself if the Cancel button did not, so the modal loop cannot hang the
    // test.
    if (!s.ended()) s.end(IDCANCEL);
    return s.answer();
  };
  frame()->SendMessage(WM_COMMAND, CRealTimeNewsDoc::kCmdAlertManager);
  pump();
  EXPECT_TRUE(assignOffered);
  onSession = nullptr;
  stop();
}

TEST_F(NewsWindow, PrintPreviewShowsTheChosenStoryOnItsPage) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return listed(w) > 0; }, 10000));
  // Checked before anything is chosen: the preview prints the chosen story, so without one the
  // command is disabled.
  EXPECT_FALSE(commandState(CRealTimeNewsDoc::kCmdPrintPreview).enabled) << "no headline chosen";
  ListOf(w->GetHeadlinesView()->m_headlines, kHeadlineList).choose(0);
  CNewsBody& body = w->GetBodyView()->m_body;
  // The story comes from the server after the choice. The preview command becomes available only
  // with it, so the wait must come first.
  ASSERT_TRUE(pumpUntil([&] { return body.GetBodyText().Find("article") >= 0; }, 10000));
  ASSERT_TRUE(commandState(CRealTimeNewsDoc::kCmdPrintPreview).enabled);
  frame()->SendMessage(WM_COMMAND, CRealTimeNewsDoc::kCmdPrintPreview);
  pump();
  HWND preview = ::FindWindow(CPrintPreviewWnd::kClassName, nullptr);
  ASSERT_NE(preview, nullptr) << "no preview window";
  ::UpdateWindow(preview);
  pump();
  char title[128] = "";
  ::GetWindowText(preview, title, sizeof title);
  EXPECT_NE(std::string(title).find("Page 1 of 1"), std::string::npos) << title;
  // Gives the window object that belongs to the handle, needed for PaperRect; null would mean that
  // the handle has no permanent object.
  auto* window = static_cast<CPrintPreviewWnd*>(CWnd::FromHandlePermanent(preview));
  ASSERT_NE(window, nullptr);
  const zevtest::Picture p = zevtest::saveWindowPicture(preview, "zev32_news_print_preview");
  ASSERT_FALSE(p.empty()) << p.error;
  // On the white page: the shaded subject box and the story's text.
  const RECT paper = window->PaperRect();
  EXPECT_TRUE(zevtest::holds(p, paper, RGB(255, 255, 255), 1000));
  EXPECT_TRUE(zevtest::holds(p, paper, RGB(0, 0, 0), 50)) << "text on the page";
  EXPECT_TRUE(zevtest::holds(p, paper, RGB(225, 225, 225), 50)) << "the subject box";
  // At the printer's scale: an inch of margin above the header, the story
  // in the upper half, the footer's rule above the bottom inch.
  const int inch = (paper.right - paper.left) * 10 / 85;
  // Nine tenths of the inch only, leaving room for rounding of the scale before the header begins.
  const RECT topMargin{paper.left, paper.top, paper.right, paper.top + inch * 9 / 10};
  EXPECT_EQ(p.count(RGB(0, 0, 0), &topMargin), 0);
  const RECT header{paper.left + inch, paper.top + inch, paper.right - inch, paper.top + 2 * inch};
  EXPECT_TRUE(zevtest::holds(p, header, RGB(0, 0, 0), 200)) << "the header's labels and values";
  // The band between two inches and one inch above the lower edge of the paper.
  const RECT footer{paper.left + inch, paper.bottom - 2 * inch, paper.right - inch, paper.bottom - inch};
  EXPECT_TRUE(zevtest::holds(p, footer, RGB(0, 0, 0), 200)) << "the footer's rule and page number";
  ::DestroyWindow(preview);
  stop();
}

TEST_F(NewsWindow, ASymbolInTheStoryIsFollowedForTheToolTip) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CRealTimeNewsDoc* doc = docOf(w);
  // Capitals only count as a symbol, so ordinary words in a story do not start a quote request.
  EXPECT_FALSE(doc->IsStockSymbol("Ibm", TRUE)) << "mixed case";
  EXPECT_FALSE(doc->IsStockSymbol("IBM2", TRUE)) << "a digit";

  // The pointer rests on "IBM" in a story: after the hover delay the body
  // asks the document, which follows the symbol's quote into the tip.
  platform::ManualClock clock(platform::currentClock().nowMs());
  platform::ScopedClock useClock(clock);
  CNewsBody& body = w->GetBodyView()->m_body;
  const Story st = showStory(body, "IBM", "zev32_news_symbol_story");
  ASSERT_NE(st.window, nullptr);
  ASSERT_FALSE(st.picture.empty()) << st.picture.error;
  const HWND story = st.window;
  const std::vector<RECT>& lines = st.lines;
  RECT client{};
  ::GetClientRect(story, &client);
  // The text is one word, so exactly one row of ink is expected, and its centre is a point on the
  // word.
  ASSERT_EQ(lines.size(), 1u);
  POINT on{(lines[0].left + lines[0].right) / 2, (lines[0].top + lines[0].bottom) / 2};
  POINT screen = on;
  ::ClientToScreen(story, &screen);
  ::SetCursorPos(screen.x, screen.y);
  ::SendMessage(story, WM_MOUSEMOVE, 0, MAKELPARAM(on.x, on.y));
  // Long enough for the hover delay to run out. The quote itself comes from the server, which is
  // why pumpUntil still has to wait for it.
  clock.advance(250);
  ASSERT_TRUE(pumpUntil([&] { return !doc->GetSymbolTitle().IsEmpty(); }, 10000)) << server->transcript();
  EXPECT_GE(doc->GetSymbolTitle().Find("IBM "), 0) << "the description: " << doc->GetSymbolTitle().GetString();

  // The story's tool tip: the one of the tips that knows the story window.
  HWND tip = nullptr;
  std::string shown;
  // Goes through the top-level tool tip windows one after another until one returns a text for the
  // story window; a tip that does not know the window leaves the text empty.
  for (HWND h = ::FindWindowEx(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); h && !tip;
       h = ::FindWindowEx(nullptr, h, TOOLTIPS_CLASS, nullptr)) {
    // Room for 80 characters and the terminator, so a long quote may arrive cut off.
    char text[81] = "";
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = story;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(story);
    ti.lpszText = text;
    ::SendMessage(h, TTM_GETTEXT, 0, reinterpret_cast<LPARAM>(&ti));
    if (*text) {
      tip = h;
      shown = text;
    }
  }
  ASSERT_NE(tip, nullptr) << "no tool tip knows the story";
  std::string quoted = "(IBM) " + std::string(doc->GetSymbolTitle().GetString());
  // The string starts with "(IBM) " and is never empty, so back and pop_back are allowed even if
  // the title has gone.
  if (quoted.back() == '\x01' || quoted.back() == '\x02') quoted.pop_back();  // the tick mark
  // Only up to 40 characters are compared, as the tip may shorten the description. rfind with
  // position 0 looks for a match at the very start.
  EXPECT_EQ(shown.rfind(quoted.substr(0, std::min<size_t>(quoted.size(), 40)), 0), 0u) << shown;
  EXPECT_NE(shown.find(" - Last:$"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("There is no symbol information"), std::string::npos) << shown;
  // A further short delay before the tip appears; the text is already known by now.
  clock.advance(60);
  ASSERT_TRUE(::IsWindowVisible(tip)) << "the tip shows over the story";
  ::UpdateWindow(tip);
  const zevtest::Picture p = zevtest::saveWindowPicture(tip, "zev32_news_symbol_tip");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_GT(p.width, 300) << "the quote on one line";
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, p.height}, ::GetSysColor(COLOR_INFOBK), 100));
  // Three pixels are left out on each side, so the frame of the tip is not counted as text.
  EXPECT_TRUE(zevtest::holds(p, RECT{3, 3, p.width - 3, p.height - 3}, ::GetSysColor(COLOR_INFOTEXT), 100));

  // Off the word: the tip goes and the quote is no longer followed.
  POINT off{client.right - 5, client.bottom - 5};
  // A point in the lower right corner, far from the single word at the top.
  screen = off;
  ::ClientToScreen(story, &screen);
  ::SetCursorPos(screen.x, screen.y);
  ::SendMessage(story, WM_MOUSEMOVE, 0, MAKELPARAM(off.x, off.y));
  clock.advance(300);
  EXPECT_FALSE(::IsWindowVisible(tip));
  stop();
}

// The story pane asks for "Courier New"; where that face is missing the
// platform's match is fixed-pitch too, so thin and wide letters take the
// same room.
TEST_F(NewsWindow, TheStoryIsDrawnInCourierNewWhereEveryLetterTakesTheSameRoom) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CNewsBody& body = w->GetBodyView()->m_body;
  EXPECT_EQ(std::string(body.GetFontName().GetString()), "Courier New");
  // Each line ends in #, so its right edge does not depend on how much of its cell the last letter
  // fills. In a proportional font the # after iiii would stand well left of the one after MMMM.
  const Story shown = showStory(body, "iiii#\r\nMMMM#\r\n....#", "zev32_news_story_font");
  ASSERT_NE(shown.window, nullptr);
  ASSERT_FALSE(shown.picture.empty()) << shown.picture.error;
  const std::vector<RECT>& lines = shown.lines;
  ASSERT_EQ(lines.size(), 3u);
  // One pixel of difference is allowed for rounding and smoothing at the edge.
  for (int i = 1; i < 3; ++i) EXPECT_LE(std::abs(lines[i].right - lines[0].right), 1) << "line " << i;
  stop();
}

TEST_F(NewsWindow, TheStorysRightClickCommandsAddSymbolAndKeywordItems) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* text;
    int choice;  // the radio button chosen in "Add News Item"
    // The name in the items pane: a keyword is shown in quotation marks, a symbol without them.
    const char* display;
    bool byKeyword;
    bool caseSensitive;
  };
  for (const Case& c : {Case{"IBM", CAddNewsItemDlg::IDC_SECOND, "IBM", false, false},
                        Case{"rates", CAddNewsItemDlg::IDC_FIRST, "\"rates\"", true, true}}) {
    SCOPED_TRACE(c.text);
    std::string question;
    onSession = [&](platform::DialogSession& s) -> INT_PTR {
      if (s.caption() != "Add News Item") return -1;
      question = s.text(CAddNewsItemDlg::IDC_QUESTION);
      s.check(c.choice);
      s.click(IDOK);
      return s.answer();
    };
    // Emptied in each round, so boxes[0] further down is the first box of this case.
    boxes.clear();
    // The body tells its command with the word under the pointer.
    w->GetBodyView()->OnBodyCommand(CRealTimeNewsDoc::kCmdAddTopic, c.text);
    pump();
    onSession = nullptr;
    EXPECT_EQ(question, "Do you want to add the new search topic as a keyword or symbol search?");
    CSearchTopicLayout* topic = topicNamed(w, c.text);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(std::string(topic->m_strDisplayName.GetString()), c.display);
    EXPECT_EQ(topic->m_bByKeyword != FALSE, c.byKeyword);
    EXPECT_EQ(topic->m_bCaseSensitive != FALSE, c.caseSensitive);
    // Only the keyword choice leads to the question about case. The default answer to it is Yes,
    // which is why "rates" ends up case sensitive.
    EXPECT_EQ(!boxes.empty() && boxes[0] == "Do you want this keyword to be added as case sensitive?", c.byKeyword);
  }
  // The symbols' own commands take symbols only: mixed case asks nothing.
  const size_t shown = dialogs.size();
  w->GetBodyView()->OnBodyCommand(CRealTimeNewsDoc::kCmdAtAGlance, "Ibm");
  w->GetBodyView()->OnBodyCommand(CRealTimeNewsDoc::kCmdHomePage, "Ibm");
  pump();
  EXPECT_EQ(dialogs.size(), shown);
  stop();
}

TEST_F(NewsWindow, ClosingAsksBeforeTheWindowLeavesItsWorkspaceAndNoKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* first = openLatestHeadlines();
  CNewsMDI* second = openLatestHeadlines();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::vector<std::string> asked;
  // Takes the place of the answers set in SetUp and records the Yes/No questions. It refers to the
  // local vector, so the program has to be stopped before the test returns.
  onBox = [&](const platform::ModalRequest& r) -> INT_PTR {
    if ((r.style & 0xF) != MB_YESNO) return r.text.rfind("Save changes to", 0) == 0 ? IDNO : -1;
    asked.push_back(r.text);
    // The first question gets No and the later ones Yes: the second window stays at 2 windows,
    // then closes to leave 1, and the first one then closes to leave 0.
    return asked.size() == 1 ? IDNO : IDYES;
  };
  second->SendMessage(WM_CLOSE);
  pump();
  ASSERT_EQ(asked.size(), 1u) << "the window belongs to the workspace";
  EXPECT_EQ(asked[0], CWatchDoc::kLeaveWorkspaceText);
  EXPECT_EQ(windows(), 2) << "No keeps the window";
  second->SendMessage(WM_CLOSE);
  pump();
  EXPECT_EQ(windows(), 1);
  first->SendMessage(WM_CLOSE);
  pump();
  ASSERT_EQ(asked.size(), 3u);
  // The last window of a workspace brings up another text than the ones before it.
  EXPECT_EQ(asked[2], CWatchDoc::kLastWindowText) << "the workspace's last window";
  EXPECT_EQ(windows(), 0);
  stop();
}

TEST_F(NewsWindow, TheDeleteKeyInTheItemsPaneRemovesTheSelectedItemAndItsSearch) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CNewsItems& items = w->GetNewsItemsView()->m_items;
  ASSERT_GE(items.AddNewsItem("bonds", "bonds", 10, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, TRUE), 0);
  CSearchTopicLayout* bonds = topicNamed(w, "bonds");
  ASSERT_NE(bonds, nullptr);
  CConnectionManager* manager = w->GetConnectionManager();
  // The search must be known to the connection manager before the deletion, or its end at the
  // server would prove nothing.
  ASSERT_NE(manager->GetMatchingNewsItemData(bonds), nullptr);
  ASSERT_TRUE(commandState(CRealTimeNewsDoc::kCmdDelete).enabled);
  // Counted before the key is pressed; one row less afterwards shows that the key press was
  // handled only once.
  const int before = ListOf(items, kItemList).rows();
  HWND list = ::GetDlgItem(items.m_hWnd, kItemList);
  ::SetFocus(list);
  ::SendMessage(list, WM_KEYDOWN, VK_DELETE, 1);
  ::SendMessage(list, WM_KEYUP, VK_DELETE, 1);
  pump();
  EXPECT_EQ(ListOf(items, kItemList).rows(), before - 1) << "one item, at once";
  // Looked up again by its name. The old pointer must not be used after the deletion.
  EXPECT_EQ(topicNamed(w, "bonds"), nullptr);
  EXPECT_NE(topicNamed(w, "*"), nullptr);
  EXPECT_TRUE(docOf(w)->IsModified());
  // Its search, which no other item shared, ends at the server.
  EXPECT_TRUE(server->eventuallySaw("CANCEL type=" + std::to_string(netmsg::CancelHeadlines))) << server->transcript();
  stop();
}

TEST_F(NewsWindow, AWorkspaceKeepsItsNewsWindowWithItsItemsAndOpensItAgain) {
  ASSERT_NO_FATAL_FAILURE(startLoggedOn());
  CNewsMDI* w = openLatestHeadlines();
  ASSERT_NE(w, nullptr);
  CRealTimeNewsDoc* doc = docOf(w);
  ASSERT_GE(w->GetNewsItemsView()->m_items.AddNewsItem("bonds", "bonds", 10, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0,
                                                       TRUE, TRUE, FALSE),
            0);
  realtime::CWorkSpaceManager* spaces = CRealTimeNewsDoc::GetWorkspaceManager();
  ASSERT_NE(spaces, nullptr);
  realtime::CWorkSpace* space = spaces->GetCurrentWorkSpace();
  ASSERT_NE(space, nullptr);
  EXPECT_TRUE(space->ContainsDocument(doc)) << "a new news window joins the current workspace";
  const std::string path = tmp.file("data/Desk");
  fs::create_directories(tmp.file("data"));
  // Stands in for the file dialog and returns the path without an extension; the file opened below
  // ends in .ZWS, so saving adds it.
  spaces->setFileChooser([&](bool, const std::string&, const std::string&, const char*, const char*) { return path; });
  ASSERT_TRUE(spaces->SaveCurrentWorkSpace(frame(), true));
  // Closes the windows too, so what is found later was made from the file.
  spaces->CloseAll();
  pump();
  ASSERT_EQ(windows(), 0);

  // 0 is success.
  ASSERT_EQ(spaces->OpenWorkSpace(frame(), (path + ".ZWS").c_str()), 0) << "boxes " << boxes.size();
  pump();
  CNewsMDI* again = lastWindow();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(topicNamed(again, "*"), nullptr);
  EXPECT_NE(topicNamed(again, "bonds"), nullptr);
  EXPECT_TRUE(spaces->GetCurrentWorkSpace()->ContainsDocument(docOf(again)));
  CSearchTopicLayout* latest = topicNamed(again, "*");
  // The item could be missing, so the condition tests the pointer before it reads the count.
  // Waiting for headlines shows that the item was loaded and its search was also started.
  ASSERT_TRUE(pumpUntil([&] { return latest && latest->m_nHeadlineCount > 0 && listed(again) > 0; }, 10000))
      << "the reopened window searches again";
  stop();
}

// Whether the first news window registers the module, by the module's state
// and the developers' setting.
struct RegistrationCase {
  const char* name;
  bool registeredBefore;
  // Null means that the setting is not written at all, which is a different case from "n".
  const char* setting;
  int registrations;
};
// gtest finds this through the type's namespace and prints the name of a case; without it a
// failure would show the bytes of the struct.
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.name; }

class NewsModuleRegistration : public NewsWindow, public ::testing::WithParamInterface<RegistrationCase> {
 protected:
  // Calls one of the module's two entry points directly, bypassing the program, to bring about the
  // state a case starts from. Being static with assertions, it too must be wrapped in
  // ASSERT_NO_FATAL_FAILURE.
  static void callModule(const char* entry) {
    // Called first, as the module holds a control and is loaded here outside the program's own
    // start.
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary(CNewsMDI::kModuleFile);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(procAddress<HRESULT (*)()>(m, entry)(), S_OK) << entry;
    // Released again, so the program later loads the module by itself. The registration stays
    // behind in the registry.
    FreeLibrary(m);
  }
};

TEST_P(NewsModuleRegistration, TheFirstWindowRegistersTheModuleWhenItMustOrTheSettingAsks) {
  const RegistrationCase& c = GetParam();
  // State and setting are both put in place before the program starts, so its first news window
  // already meets them.
  ASSERT_NO_FATAL_FAILURE(callModule(c.registeredBefore ? "DllRegisterServer" : "DllUnregisterServer"));
  if (c.setting) WritePrivateProfileString("INHOUSEDEVELOPMENT", "ALWAYSREREG", c.setting, "KASTELON.INI");
  ASSERT_TRUE(start());
  EXPECT_NE(openLatestHeadlines(), nullptr) << "the window opens";
  // A module that is not registered is registered in any case. For a registered one the setting
  // decides: "y" and "Yes" give 1, "n" or no setting give 0.
  EXPECT_EQ(CNewsMDI::RegistrationCount(), c.registrations);
  stop();
}

// The names become part of the test names, so they may hold only letters and digits, and each must
// differ from the others.
INSTANTIATE_TEST_SUITE_P(ModuleAndSetting, NewsModuleRegistration,
                         ::testing::Values(RegistrationCase{"UnregisteredWithoutSetting", false, nullptr, 1},
                                           RegistrationCase{"RegisteredSettingY", true, "y", 1},
                                           RegistrationCase{"RegisteredSettingYes", true, "Yes", 1},
                                           RegistrationCase{"RegisteredSettingN", true, "n", 0},
                                           RegistrationCase{"RegisteredWithoutSetting", true, nullptr, 0}),
                         [](const ::testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

// Uses the parameterised fixture without a parameter, for callModule only; GetParam must not be
// called here.
TEST_F(NewsModuleRegistration, ASecondFailureInTheSameRunDoesNotRegisterAgain) {
  ASSERT_TRUE(start());
  ASSERT_NE(openLatestHeadlines(), nullptr);
  ASSERT_EQ(CNewsMDI::RegistrationCount(), 1);
  // Takes the registration away behind the running program's back, so the next window fails
  // although the program has registered the module once.
  ASSERT_NO_FATAL_FAILURE(callModule("DllUnregisterServer"));
  boxes.clear();
  EXPECT_EQ(openLatestHeadlines(), nullptr) << "the window is not made";
  // Still 1: a second attempt in the same run is not made, and the user is told by a message box
  // instead.
  EXPECT_EQ(CNewsMDI::RegistrationCount(), 1);
  EXPECT_FALSE(boxes.empty()) << "the program says the window could not be made";
  stop();
}

}  // namespace
}  // namespace frametest
