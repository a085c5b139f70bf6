// The news document with the real controls in a window, logged on to the
// stand-in data server: the latest headlines arrive, their count reaches
// the items list, choosing the item lists them, choosing a headline brings
// its story, and the nightly run shows its notice and recovers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Client/news_session.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "realtime/newsdoc.h"
#include "realtime/searchtopic/searchtopic_layout.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "support/pictures.h"

namespace {

using clienttest::DataServer;

class Host : public CNewsControlHost {};

class NewsWindowLive : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ASSERT_TRUE(session.start(tmp));
    server = session.server.get();
    ASSERT_TRUE(session.logOn());
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "News", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 740, 420,
                              nullptr, nullptr));
    ASSERT_TRUE(items.Create(&host, RECT{0, 0, 175, 150}));
    ASSERT_TRUE(headlines.Create(&host, RECT{175, 0, 725, 150}));
    ASSERT_TRUE(body.Create(&host, RECT{0, 150, 725, 400}));
    ASSERT_TRUE(manager.Create(&host));
    doc.SetViews(&items, &headlines, &body, &manager);
    host.m_pNewsDoc = &doc;
    EXPECT_TRUE(manager.ConnectToServer());
  }
  void TearDown() override {
    doc.PrepareForClose();
    host.m_pNewsDoc = nullptr;
    manager.DestroyWindow();
    body.DestroyWindow();
    headlines.DestroyWindow();
    items.DestroyWindow();
    host.DestroyWindow();
    session.stop();
    IsolatedTest::TearDown();
  }
  int listed() {
    int n = 0;
    while (headlines.GetItemData(n)) ++n;
    return n;
  }
  clienttest::NewsSession session;
  DataServer* server = nullptr;
  Host host;
  CNewsItems items;
  CNewsHeadlinesCtrl headlines;
  CNewsBody body;
  CConnectionManager manager;
  CRealTimeNewsDoc doc;
};

TEST_F(NewsWindowLive, LatestHeadlinesArriveAndAChosenHeadlineBringsItsStory) {
  ASSERT_EQ(items.AddNewsItem("*", "*", 8, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, TRUE), 0);
  CSearchTopicLayout* topic = items.GetItemData(0);
  ASSERT_NE(topic, nullptr);
  ASSERT_TRUE(nettest::pumpUntil([&] { return topic->m_nHeadlineCount == 8; })) << server->transcript();
  EXPECT_STREQ(topic->m_strHeadlineCount, "8") << "the count reaches the items list";
  // The item was selected when added: its conversation is the current one
  // and its headlines are listed.
  ASSERT_NE(doc.GetCurrentConversation(), nullptr);
  ASSERT_TRUE(nettest::pumpUntil([&] { return listed() == 8; }));

  CListCtrl list;
  list.m_hWnd = ::GetDlgItem(headlines.m_hWnd, 123);
  list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.m_hWnd = nullptr;
  RTNewsHeadline* chosen = headlines.GetItemData(0);
  ASSERT_NE(chosen, nullptr);
  const std::string article = std::to_string(chosen->GetArticleID());
  ASSERT_TRUE(nettest::pumpUntil([&] { return body.GetBodyText().Find("article " + CString(article.c_str())) >= 0; }))
      << body.GetBodyText().GetString();
  platform::pumpMessages();
  ::UpdateWindow(host.m_hWnd);
  if (HWND story = ::GetDlgItem(body.m_hWnd, 100)) ::UpdateWindow(story);
  zevtest::Picture p = zevtest::saveWindowPicture(host.m_hWnd, "news_window_live_story");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Headline rows in the upper right pane, the story's text in the body.
  EXPECT_TRUE(zevtest::holds(p, RECT{180, 40, 420, 150}, RGB(0, 0, 0), 200)) << "headline rows";
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 150, 700, 380}, RGB(0, 0, 0), 100)) << "the story";

  // The nightly run: the notice row, then the headlines again.
  ASSERT_TRUE(server->command("eod 1"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return headlines.GetCurrentSel() == -1 && listed() == 0; }));
  EXPECT_EQ(body.GetBodyText(), "");
  ASSERT_TRUE(server->command("eod 0"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return topic->m_nHeadlineCount == 8; })) << server->transcript();
}

}  // namespace

namespace {

TEST_F(NewsWindowLive, ClosingWhileAStoryIsOnItsWayLeavesNothingToCallBack) {
  ASSERT_EQ(items.AddNewsItem("*", "*", 4, 1, 0, FALSE, TRUE, TRUE, nullptr, 0, 0, TRUE, TRUE, TRUE), 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return listed() == 4; })) << server->transcript();
  // A second document over the same controls, gone before its story comes.
  auto* closing = new CRealTimeNewsDoc;
  closing->SetViews(&items, &headlines, &body, &manager);
  host.m_pNewsDoc = closing;
  ASSERT_TRUE(server->command("silent"));  // the story's answer waits
  CListCtrl list;
  list.m_hWnd = ::GetDlgItem(headlines.m_hWnd, 123);
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.m_hWnd = nullptr;
  ASSERT_TRUE(server->eventuallySaw("REQUEST type=202")) << server->transcript();
  closing->PrepareForClose();
  host.m_pNewsDoc = &doc;
  delete closing;
  EXPECT_EQ(headlines.GetItemData(0), nullptr) << "the lists were emptied before the conversations go";
  ASSERT_TRUE(server->command("talk"));
  // Whatever still comes for the story finds nobody to call.
  nettest::pumpUntil([] { return false; }, 1500);
  SUCCEED();
}

}  // namespace
