// News items and headlines.
#include <memory>

#include "platform/wincore/dialog.h"
#include "rt/rtnews.h"
#include "support/test_env.h"
#include "zevrt_fixture.h"

namespace {

using zevrt_test::ZevRTTest;

// Tallies what onHeadline is told. Its address travels as the user value, so the test declares it
// before the item and it outlives the item.
struct Seen {
  int added = 0;
  int addedWithout = 0;
  int removed = 0;
};

int onHeadline(RTNewsHeadline* headline, int addRemove, RTNewsItem*, int, uintptr_t user) {
  Seen* seen = reinterpret_cast<Seen*>(user);
  if (addRemove == ARTICLE_REMOVED) {
    ++seen->removed;
  } else if (headline) {
    ++seen->added;
  } else {
    ++seen->addedWithout;
  }
  return 1;
}

// Plays one server reply by calling the callback kept in the request, with that request's own id
// and user value. The text and source are local buffers, gone once this returns.
int headlineReply(fakeclient::Request& r, int32_t status, uint32_t article, int32_t time) {
  std::string text = "Headline " + std::to_string(article);
  char source[] = "Wire";
  return reinterpret_cast<RTHeadlineCallback>(r.callback)(r.id, status, article, text.data(), 1, source, time, 0,
                                                          r.user);
}

class News : public ZevRTTest {};

TEST_F(News, KeepsAtMostTheArchiveLimitAndNoDuplicates) {
  fakeclient::State& s = connect();
  Seen seen;
  RTNewsItem item("IBM", 1, 0, 1, 50, 10, 0, nullptr, 0, &onHeadline, reinterpret_cast<uintptr_t>(&seen));
  ASSERT_EQ(item.GetMaxHeadlinesToArchive(), 1000);
  ASSERT_EQ(item.StartNewsCollection(0, SERVICE_KEYWORD_NEWS), 1);
  fakeclient::Request* r = s.last("headlines");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->symbols, "IBM");
  EXPECT_EQ(r->flag, 1);  // an open end: a current search

  const int total = 1005;
  // The status counts down from 1006 for article 5000 to 2 for article 6004, which leaves 1 for
  // the final reply below. Times rise with the article numbers, so the oldest come first.
  for (int i = 0; i < total; ++i) headlineReply(*r, total - i + 1, 5000 + i, 1000000 + i);
  headlineReply(*r, 3, 5000, 1000000);  // repeated by the server
  // The repeat of article 5000 did not count, yet the total stands above the limit of 1000:
  // trimming waits for the final reply.
  EXPECT_EQ(item.GetHeadlineCount(), 1005);
  headlineReply(*r, 1, 9999, 999);  // the final reply, and the oldest of all
  EXPECT_EQ(item.GetHeadlineCount(), 1000);
  // The 1005 articles of the loop plus 9999 make 1006 added; less the limit of 1000 that makes 6
  // removed, namely 9999 with time 999 and then 5000 to 5004.
  EXPECT_EQ(seen.added, 1006);
  EXPECT_EQ(seen.addedWithout, 1);
  EXPECT_EQ(seen.removed, 6);
  EXPECT_EQ(item.GetNewsHeadline(9999), nullptr);  // the six oldest went
  EXPECT_EQ(item.GetNewsHeadline(5004), nullptr);
  ASSERT_NE(item.GetNewsHeadline(5005), nullptr);
  EXPECT_EQ(item.GetDateOrder().front()->GetArticleID(), 5005u);
  // Article 5005 carries the time 1000005 and is now the oldest, hence index 0. No headline has
  // the date 42, which gives -1.
  EXPECT_EQ(item.GetFirstIndexAtDate(1000005), 0);
  EXPECT_EQ(item.GetFirstIndexAtDate(42), -1);

  // A headline that may not be deleted leaves the date order only.
  RTNewsHeadline* pinned = item.GetNewsHeadline(5005);
  pinned->SetCanDelete(0);
  EXPECT_EQ(item.RemoveArticle(5005, 0), 0);
  EXPECT_EQ(item.GetNewsHeadline(5005), pinned);
  EXPECT_EQ(item.GetDateOrder().front()->GetArticleID(), 5006u);

  item.StopNewsCollection();
  EXPECT_TRUE(r->closed);
  EXPECT_FALSE(item.IsCollecting());
}

TEST_F(News, SymbolSearchesAskPerSymbolAndTellWhatFailed) {
  fakeclient::State& s = connect();
  s.refusedTexts = {"MSFT"};
  std::vector<std::string> listed;
  // The two spaces before T must not yield an empty symbol; the counts of 3 below show that they
  // do not.
  RTNewsItem item("IBM MSFT  T", 0, 0, 1, 10, 10, 0);
  {
    // Takes the place of the fixture's responder for this block, because the window's text and
    // list have to be read while its session is running. They are copied out before the click on
    // IDOK ends it.
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) {
      boxes.push_back(r);
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object)) {
        // The window as the user reads it: its message over the symbols.
        auto* s = static_cast<platform::DialogSession*>(r.object);
        boxes.back().caption = s->caption();
        boxes.back().text = s->text(CNewsUnavailableDlg::IDC_MESSAGE);
        listed = s->items(CNewsUnavailableDlg::IDC_SYMBOLS);
        EXPECT_TRUE(s->savePng(zevtest::artifactDir() + "/zevrt_news_unavailable.png"));
        s->click(IDOK);
        return s->answer();
      }
      return static_cast<INT_PTR>(IDOK);
    });
    EXPECT_EQ(item.StartNewsCollection(1, SERVICE_SYMBOL_NEWS), 1);
  }
  // All three symbols were asked for, but the refused MSFT left no event, so two ids remain. One
  // refusal does not fail the start, which returned 1.
  EXPECT_EQ(s.count("clientReqNewsHeadlines"), 3);
  CDWordArray ids;
  EXPECT_EQ(item.GetRTNewsEvents(ids), 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, platform::ModalKind::Dialog);
  EXPECT_EQ(boxes[0].caption, "News Unavailable");
  EXPECT_EQ(boxes[0].text, "News was not available from the server on 1 out of the 3 symbols you listed.");
  EXPECT_EQ(listed, std::vector<std::string>{"MSFT"});
  EXPECT_EQ(item.StartNewsCollection(1, SERVICE_SYMBOL_NEWS), 1);  // already collecting
  EXPECT_EQ(s.count("clientReqNewsHeadlines"), 3);
  EXPECT_EQ(item.RemoveRTNewsEvent(0), 0);
  EXPECT_EQ(item.RemoveRTNewsEvent(ids[0]), 1);

  // With the symbol news limit used up nothing is asked and the user is told.
  boxes.clear();
  auto record = zevrt_test::entitlementRecord({{11, 0}}, {{11, 4}}, {}, "Plan");
  g_appDataServiceRights.SetFromServer(record.data(), record.size());
  RTNewsItem limited("IBM T", 0, 0, 1, 10, 10, 0);
  EXPECT_EQ(limited.StartNewsCollection(1, SERVICE_SYMBOL_NEWS), 0);
  // The count still stands at 3 from the first item, so the refusal came before any request went
  // out.
  EXPECT_EQ(s.count("clientReqNewsHeadlines"), 3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Symbol News Search");
  EXPECT_EQ(boxes[0].text.rfind("Sorry, some of the symbols in this search will not be used", 0), 0u);

  // Built while connected, so the 0 below comes from the connection being down at the time of the
  // start.
  RTNewsItem offline("IBM", 1, 0, 1, 10, 10, 0);
  RTServer::Disconnect();
  EXPECT_EQ(offline.StartNewsCollection(1, SERVICE_KEYWORD_NEWS), 0);
}

TEST_F(News, StoriesReachOnlyLivingHeadlines) {
  fakeclient::State& s = connect();
  // Static, so that the lambda needs no capture and still converts to a plain function pointer. It
  // is zeroed separately because a static is initialised once, even when the test is repeated in
  // one process.
  static int told = 0;
  told = 0;
  auto onBody = [](RTNewsHeadline*, uintptr_t) -> int { return ++told; };
  auto headline = std::make_unique<RTNewsHeadline>(77, "IBM beats", 2, "Wire", 1000, 0);
  // Without a callback the headline text alone comes back; with one, the waiting text comes back
  // and a story request goes out.
  EXPECT_EQ(std::string(headline->GetArticleBody(nullptr, 0, SERVICE_NONE)), "IBM beats");
  EXPECT_EQ(std::string(headline->GetArticleBody(onBody, 0, SERVICE_NONE)), "Retrieving article body...Please wait.");
  fakeclient::Request story = *s.last("story");
  EXPECT_EQ(story.symbols, "77");
  // Mixes line endings: "\n", "\r\n", "\n\r" and a lone "\r" each have to become a single "\r\n",
  // and the tab four spaces. The stored body puts the headline and a blank line in front.
  char body[] = "line one\nline\ttwo\r\nthree\n\rfour\r";
  reinterpret_cast<RTStoryCallback>(story.callback)(story.id, 0, 77, body, story.user);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(std::string(headline->GetBody()), "IBM beats\r\n\r\nline one\r\nline    two\r\nthree\r\nfour\r\n");
  // The stored story is now returned at once, and told staying at 1 to the end shows that the
  // callback does not run again.
  EXPECT_EQ(std::string(headline->GetArticleBody(onBody, 0, SERVICE_NONE)), std::string(headline->GetBody()));

  // A story still on its way when the headline goes is closed and reaches nobody.
  auto other = std::make_unique<RTNewsHeadline>(78, "Other", 2, nullptr, 1000, 0);
  other->GetArticleBody(onBody, 0, SERVICE_NONE);
  // Copied before the headline is destroyed, to play a reply that arrives too late; the callback
  // must then return 0 and leave told at 1.
  fakeclient::Request late = *s.last("story");
  other.reset();
  EXPECT_TRUE(s.last("story")->closed);
  EXPECT_EQ(reinterpret_cast<RTStoryCallback>(late.callback)(late.id, 0, 78, body, late.user), 0);
  EXPECT_EQ(told, 1);
}

TEST_F(News, UseCountsAndComparisons) {
  RTNewsItem a("AAA", 1, 0, 1, 10, 10, 0);
  RTNewsItem b("BBB", 1, 0, 1, 10, 10, 0);
  EXPECT_EQ(a.AddRef(), 1);
  // The items live on the stack, so a Release that deleted its object would break the test here.
  EXPECT_EQ(a.Release(), 0);
  EXPECT_EQ(a.Release(), -1);  // never deletes
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a == b);
  // Equality covers the search string and the news sources: matching strings make the items equal
  // until b gets sources of its own, and clearing those makes them equal again.
  b.SetSearchString("AAA");
  EXPECT_TRUE(a == b);
  const uint8_t sources[] = {1, 2};
  b.SetNewsSources(sources, 2);
  EXPECT_FALSE(a == b);
  b.SetNewsSources(sources, -1);  // ignored
  EXPECT_EQ(b.GetNewsSources().size(), 2u);
  b.SetNewsSources(nullptr, 0);
  EXPECT_TRUE(a == b);
}

}  // namespace

namespace {

TEST_F(News, AHeadlineHandleResolvesWhileItLivesAndIsNeverGivenAgain) {
  auto first = std::make_unique<RTNewsHeadline>(1, "One", 1, "Wire", 0, 0);
  const RTNewsHandle h1 = RTNewsHeadlineHandle(first.get());
  ASSERT_NE(h1, 0u);
  EXPECT_EQ(RTNewsHeadlineFromHandle(h1), first.get());
  // The copy outlives first, so its handle must still resolve at the end, after the original is
  // gone.
  RTNewsHeadline copy(*first);
  const RTNewsHandle hCopy = RTNewsHeadlineHandle(&copy);
  EXPECT_NE(hCopy, h1) << "a copy is a headline of its own";
  first.reset();
  EXPECT_EQ(RTNewsHeadlineFromHandle(h1), nullptr) << "gone";
  // A new headline, even at the same address, gets a new handle.
  auto second = std::make_unique<RTNewsHeadline>(2, "Two", 1, "Wire", 0, 0);
  EXPECT_NE(RTNewsHeadlineHandle(second.get()), h1);
  EXPECT_EQ(RTNewsHeadlineFromHandle(h1), nullptr);
  EXPECT_EQ(RTNewsHeadlineHandle(nullptr), 0u);
  EXPECT_EQ(RTNewsHeadlineFromHandle(0), nullptr);
  EXPECT_EQ(RTNewsHeadlineFromHandle(hCopy), &copy);
}

}  // namespace
