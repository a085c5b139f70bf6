// The connection manager control hosted by class id, as the news window
// hosts it, logged on to the stand-in data server through the real client
// library: shared conversations, the events of a reply, a dropped
// connection and the nightly run, and values that are no conversation.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Client/news_session.h"
#include "newsctl/module/newsctl_ids.h"
#include "platform/ole/olectl.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"

namespace {

using clienttest::DataServer;
using platform::ModalKind;
using platform::ModalRequest;

// The control is created with this child id and every entry of the host's sink map names it too.
// If the two differed, the control's events would not reach the handlers.
constexpr UINT kManagerId = 30;

// Formats a conversation's pointer value in lower case hex without a prefix, so 255 gives "ff".
// The handlers and the expected texts both go through this function, so an event can be compared
// as one plain string such as "Added ff".
std::string hex(intptr_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%lx", static_cast<long>(v));
  return b;
}

// Calls the control only through dispatch ids, as a container does. The variable for each result
// starts with a fixed value, which is what the caller gets back if the call fails without writing
// a result.
class CManager : public CWnd {
 public:
  BOOL Create(CWnd* parent) { return CreateControl(newsctl::kConnectionManagerClass, "", WS_CHILD, RECT{0, 0, 200, 80}, parent, kManagerId); }
  BOOL Connect() { return boolCall(2); }
  BOOL Disconnect() { return boolCall(3); }
  BOOL Add(const char* text, BOOL byKeyword, BOOL caseSensitive = FALSE, long articles = 10) {
    BOOL r = FALSE;
    // The arguments are variadic, so nothing converts them: their number, order and width must
    // match the VTS string exactly. That is why the plain numbers carry an L for VTS_I4. A new
    // parameter has to be added to both lists at the same place.
    InvokeHelper(4, DISPATCH_METHOD, VT_BOOL, &r,
                 reinterpret_cast<const BYTE*>(VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL),
                 text, articles, 10L, 0L, caseSensitive, TRUE, byKeyword, short{0}, FALSE);
    return r;
  }
  // The result starts as TRUE, so a call that never reached the control would fail the tests that
  // expect FALSE.
  BOOL Remove(intptr_t item) {
    BOOL r = TRUE;
    InvokeHelper(5, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_INT_PTR), item);
    return r;
  }
  void Enumerate(intptr_t item) {
    InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_INT_PTR), item);
  }
  // Passes zero as the conversation. As in Remove, the result starts as TRUE, so the FALSE a test
  // expects has to come from the control.
  BOOL RequestBody() {
    BOOL r = TRUE;
    InvokeHelper(7, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_INT_PTR), 5L, 0L,
                 intptr_t{0});
    return r;
  }
  // The returned BSTR belongs to the caller, so its text is copied out before it is freed. A null
  // string gives an empty result, and SysFreeString accepts null.
  std::string Info() {
    BSTR s = nullptr;
    InvokeHelper(8, DISPATCH_METHOD, VT_BSTR, &s, reinterpret_cast<const BYTE*>(VTS_NONE));
    std::string out(s ? s : "");
    SysFreeString(s);
    return out;
  }

 private:
  // Starts from FALSE, so a call that fails does not pass for a successful Connect or Disconnect.
  BOOL boolCall(DISPID id) {
    BOOL r = FALSE;
    InvokeHelper(id, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
  }
};

// Records every event by name, with the conversation's pointer where one
// comes along.
class CManagerHost : public CWnd {
 public:
  // Grows until a test clears it. Tests clear it just before the step they examine, as an older
  // entry with the same text would satisfy a wait at once.
  std::vector<std::string> events;
  std::vector<intptr_t> enabled;  // conversations in the order they started
  // The headline pointers that came with the Added events, kept as the integers they cross the
  // interface as.
  std::vector<intptr_t> headlines;

  BOOL log(const std::string& e) {
    events.push_back(e);
    return TRUE;
  }
  BOOL OnTotals(intptr_t item) { return log("Totals " + hex(item)); }
  BOOL OnAdded(intptr_t item, intptr_t headline) {
    headlines.push_back(headline);
    return log("Added " + hex(item));
  }
  BOOL OnAllRemoved() { return log("AllRemoved"); }
  BOOL OnDisabled(intptr_t item) { return log("Disabled " + hex(item)); }
  BOOL OnEnabled(intptr_t item) {
    enabled.push_back(item);
    return log("Enabled " + hex(item));
  }
  BOOL OnEodStart() { return log("DatabaseClosed"); }
  BOOL OnEodEnd() { return log("DatabaseOpened"); }
  // The second argument is not recorded, but it must stay in the signature because the sink map
  // passes two values for this event.
  BOOL OnRemoved(intptr_t item, intptr_t) { return log("Removed " + hex(item)); }
  BOOL OnAllAdded(intptr_t item) { return log("AllAdded " + hex(item)); }
  BOOL OnStarting() { return log("Starting"); }
  // The hook runs before the event is logged, so it sees the control's state from inside the
  // event. Anything logged while it runs stands before "Disconnected".
  BOOL OnDisconnected() {
    if (atDisconnect) atDisconnect();
    return log("Disconnected");
  }
  // Empty unless a test sets it, which OnDisconnected checks because calling an empty
  // std::function throws.
  std::function<void()> atDisconnect;
  BOOL OnConnected() { return log("Connected"); }
  // Compares whole texts, so "Added ff" does not count "AllAdded ff".
  size_t count(const std::string& e) const { return static_cast<size_t>(std::count(events.begin(), events.end(), e)); }
  bool has(const std::string& e) const { return count(e) != 0; }
  DECLARE_EVENTSINK_MAP()
};

// The numbers are the control's event ids, and each VTS list must match its handler's parameters.
// An event without an entry, such as id 3, leaves no trace in the log, so an exact comparison of
// events says nothing about it.
BEGIN_EVENTSINK_MAP(CManagerHost, CWnd)
  ON_EVENT(CManagerHost, kManagerId, 1, OnTotals, VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 2, OnAdded, VTS_INT_PTR VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 4, OnAllRemoved, VTS_NONE)
  ON_EVENT(CManagerHost, kManagerId, 5, OnDisabled, VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 6, OnEnabled, VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 7, OnEodStart, VTS_NONE)
  ON_EVENT(CManagerHost, kManagerId, 8, OnEodEnd, VTS_NONE)
  ON_EVENT(CManagerHost, kManagerId, 9, OnRemoved, VTS_INT_PTR VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 10, OnAllAdded, VTS_INT_PTR)
  ON_EVENT(CManagerHost, kManagerId, 11, OnStarting, VTS_NONE)
  ON_EVENT(CManagerHost, kManagerId, 12, OnDisconnected, VTS_NONE)
  ON_EVENT(CManagerHost, kManagerId, 13, OnConnected, VTS_NONE)
END_EVENTSINK_MAP()

RTNewsItem* conversation(intptr_t v) { return reinterpret_cast<RTNewsItem*>(v); }

class ConnectionManagerLive : public zevtest::IsolatedTest {
 protected:
  // The control exists before the logon and is told to connect only after it. A failed ASSERT ends
  // the set-up there, so the later steps never run on a missing server or window.
  void SetUp() override {
    IsolatedTest::SetUp();
    ASSERT_TRUE(session.start(tmp));
    server = session.server.get();
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr));
    ASSERT_TRUE(manager.Create(&host));
    ASSERT_TRUE(logOn());
    EXPECT_TRUE(manager.Connect());
  }
  // The control and its host go first, while the client session still runs. The base class comes
  // last because the session was started on its temporary directory.
  void TearDown() override {
    manager.DestroyWindow();
    host.DestroyWindow();
    session.stop();
    IsolatedTest::TearDown();
  }
  bool logOn() { return session.logOn(); }
  // Runs the loop until the host has seen the event.
  bool waitFor(const std::string& e, size_t times = 1) {
    // Counts from the last time the log was cleared, so with the default of one an event that is
    // already logged ends the wait immediately.
    return nettest::pumpUntil([&] { return host.count(e) >= times; });
  }
  clienttest::NewsSession session;
  // Borrowed from the session, which keeps ownership.
  DataServer* server = nullptr;
  CManagerHost host;
  CManager manager;
};

TEST_F(ConnectionManagerLive, TheSameSearchTwiceSharesOneConversationUntilBothRemoved) {
  EXPECT_EQ(manager.Info(),
            "The Connection Manager is connected.\nThere are 0 total conversations with the server at this time.\n"
            "0 Total articles have been retrieved.\n");
  ASSERT_TRUE(manager.Add("IBM", FALSE));
  // No message loop has run since Add, so "Enabled" is fired from within the call itself. The
  // other tests rely on this when they read the conversation's pointer right after adding.
  ASSERT_EQ(host.enabled.size(), 1u);
  const intptr_t item = host.enabled[0];
  EXPECT_FALSE(host.has("Totals " + hex(item))) << "a new conversation is no update";
  ASSERT_TRUE(manager.Add("IBM", FALSE));
  EXPECT_EQ(host.enabled.size(), 1u) << "no second conversation";
  // A caller who joins an existing conversation is reported as "Totals" instead of "Enabled".
  EXPECT_EQ(host.count("Totals " + hex(item)), 1u);
  EXPECT_NE(manager.Info().find("There are 1 total conversations"), std::string::npos);

  EXPECT_FALSE(manager.Remove(item)) << "one caller still holds it";
  EXPECT_NE(manager.Info().find("There are 1 total conversations"), std::string::npos);
  // Two Adds made two holders: the first Remove left one and returned FALSE, this one releases the
  // last, returns TRUE and fires "Disabled".
  EXPECT_TRUE(manager.Remove(item));
  EXPECT_TRUE(host.has("Disabled " + hex(item)));
  EXPECT_NE(manager.Info().find("There are 0 total conversations"), std::string::npos);
  // The value is passed only as a number here. The test must not turn it back into a pointer after
  // the last Remove.
  EXPECT_FALSE(manager.Remove(item)) << "a conversation that ended is no longer the control's";
  EXPECT_FALSE(manager.Add("", TRUE)) << "no search text";
  EXPECT_FALSE(manager.RequestBody());
}

TEST_F(ConnectionManagerLive, SymbolOrderIsNormalisedButKeywordCaseCounts) {
  // The last member is how many conversations the two Adds should open together: 1 if they share
  // one, 2 if they count as different searches.
  struct Case {
    const char* first;
    const char* second;
    BOOL byKeyword;
    size_t conversations;
  } cases[] = {
      {"AAA BBB", "BBB AAA", FALSE, 1},
      {"Rates", "rates", TRUE, 2},
      {"IBM", "IBM", TRUE, 1},
  };
  for (const Case& c : cases) {
    host.enabled.clear();
    ASSERT_TRUE(manager.Add(c.first, c.byKeyword));
    ASSERT_TRUE(manager.Add(c.second, c.byKeyword));
    EXPECT_EQ(host.enabled.size(), c.conversations) << c.first << " / " << c.second;
    if (c.conversations == 1) {
      // A shared symbol search carries the sorted text whichever way it was typed, while a keyword
      // search keeps its text unchanged. The literal fits the one symbol row in the table; another
      // such row would need its own expected text.
      EXPECT_STREQ(conversation(host.enabled[0])->GetSearchString(), c.byKeyword ? c.first : "AAA BBB");
    }
    // Remove gives TRUE only for the last holder, so the loop calls it twice for a shared
    // conversation and once for each of two separate ones. It would not end for a value the
    // control does not hold. The copy keeps the iteration valid whatever the handlers do to the
    // list.
    for (intptr_t item : std::vector<intptr_t>(host.enabled))
      while (!manager.Remove(item)) {
      }
  }
  EXPECT_NE(manager.Info().find("There are 0 total conversations"), std::string::npos);
}

TEST_F(ConnectionManagerLive, AReplyOfThreeHeadlinesIsOneBatchAPushedHeadlineAnotherAndRepliesOfOnePassOne) {
  ASSERT_TRUE(manager.Add("*", TRUE, FALSE, 3));
  const intptr_t item = host.enabled.at(0);
  ASSERT_TRUE(waitFor("AllAdded " + hex(item))) << server->transcript();
  const std::vector<std::string> batch{"Starting", "Added " + hex(item), "Added " + hex(item), "Added " + hex(item),
                                       "AllAdded " + hex(item)};
  std::vector<std::string> seen;
  // Keeps only the batch events, as "Enabled" and others are logged too. The search from position
  // 0 is a prefix test, so "AllAdded" is not taken for "Added".
  for (const std::string& e : host.events)
    if (e == "Starting" || e.rfind("Added ", 0) == 0 || e.rfind("AllAdded ", 0) == 0) seen.push_back(e);
  EXPECT_EQ(seen, batch);
  EXPECT_EQ(conversation(item)->GetHeadlineCount(), 3);
  EXPECT_NE(manager.Info().find("3 Total articles"), std::string::npos);

  // Enumerating gives the held headlines again, in the conversation's order.
  host.headlines.clear();
  manager.Enumerate(item);
  std::vector<RTNewsHeadline*> held;
  conversation(item)->GetHeadlines(held);
  ASSERT_EQ(host.headlines.size(), 3u);
  // The two lists are matched by article id: the id from the event is looked up in the
  // conversation and must give the headline at the same position.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(conversation(item)->GetNewsHeadline(reinterpret_cast<RTNewsHeadline*>(host.headlines[i])->GetArticleID()), held[i]);

  // A headline the server pushes to the streaming search.
  host.events.clear();
  // The first number is the article id, by which the headline is looked up below.
  ASSERT_TRUE(server->command("headline 990001 1 Widget Corp opens a new plant"));
  ASSERT_TRUE(waitFor("AllAdded " + hex(item))) << server->transcript();
  EXPECT_EQ(host.events, (std::vector<std::string>{"Starting", "Added " + hex(item), "AllAdded " + hex(item)}));
  ASSERT_NE(conversation(item)->GetNewsHeadline(990001), nullptr);
  EXPECT_STREQ(conversation(item)->GetNewsHeadline(990001)->GetHeadline(), "Widget Corp opens a new plant");

  // Replies handled one after another in the same pass of the loop, as a
  // burst of pushed headlines is: one batch, ended once the pass is over.
  host.events.clear();
  // Added directly and without running the loop in between, so that all three are certain to fall
  // into one pass.
  for (uint32_t id : {990002u, 990003u, 990004u}) conversation(item)->AddHeadline(id, "Burst", 1, "", 1700049600, 1, 0);
  // "AllAdded" is still missing because it is sent only when the loop runs again. Afterwards the
  // log holds 1 + 3 + 1 = 5 events.
  EXPECT_EQ(host.events, (std::vector<std::string>{"Starting", "Added " + hex(item), "Added " + hex(item),
                                                   "Added " + hex(item)}));
  ASSERT_TRUE(waitFor("AllAdded " + hex(item)));
  EXPECT_EQ(host.count("AllAdded " + hex(item)), 1u);
  EXPECT_EQ(host.events.size(), 5u);
}

TEST_F(ConnectionManagerLive, AValueThatIsNoConversationChangesNothing) {
  ASSERT_TRUE(manager.Add("IBM", FALSE));
  const intptr_t item = host.enabled.at(0);
  // Has the same text as the running search, so a control that compared search texts instead of
  // pointers would wrongly accept it.
  RTNewsItem stranger("IBM", 0, 0, 1, 10, 10, 0);
  stranger.AddRef();
  host.events.clear();
  EXPECT_FALSE(manager.Remove(reinterpret_cast<intptr_t>(&stranger)));
  EXPECT_FALSE(manager.Remove(0));
  manager.Enumerate(reinterpret_cast<intptr_t>(&stranger));
  EXPECT_TRUE(host.events.empty());
  // The count was 1 after the first AddRef, so this call gives 2 only if the control neither
  // released nor kept the object.
  EXPECT_EQ(stranger.AddRef(), 2) << "the stranger was not released";
  EXPECT_NE(manager.Info().find("There are 1 total conversations"), std::string::npos);
  EXPECT_TRUE(manager.Remove(item));
}

TEST_F(ConnectionManagerLive, ADroppedConnectionEmptiesAndTheReconnectionRestartsWhatIsEntitled) {
  ASSERT_TRUE(manager.Add("IBM", FALSE));
  ASSERT_TRUE(manager.Add("earnings", TRUE));
  ASSERT_EQ(host.enabled.size(), 2u);
  const intptr_t ibm = host.enabled[0], earnings = host.enabled[1];
  // Both conversations must hold headlines before the drop, or the zero counts seen later would
  // prove nothing.
  ASSERT_TRUE(nettest::pumpUntil([&] {
    return conversation(ibm)->GetHeadlineCount() > 0 && conversation(earnings)->GetHeadlineCount() > 0;
  })) << server->transcript();

  // No keyword unit is left from now on, also at the next logon: only the
  // symbol search comes back when the client logs on again by itself.
  ASSERT_TRUE(server->command("rights 11=100 13=100/0"));
  // The starting values are the opposite of what is expected, so the checks fail if the hook never
  // runs.
  struct Seen {
    int headlines = -1;
    bool collecting = true;
  } seen[2];
  std::string infoAtDisconnect;
  // The state has to be read inside the event: by the time "Connected" arrives the symbol search
  // is collecting again. The first two entries of the list are the two searches, and the restart
  // only appends to it.
  host.atDisconnect = [&] {
    for (int i = 0; i < 2; ++i) {
      seen[i].headlines = conversation(host.enabled[static_cast<size_t>(i)])->GetHeadlineCount();
      seen[i].collecting = conversation(host.enabled[static_cast<size_t>(i)])->IsCollecting();
    }
    infoAtDisconnect = manager.Info();
  };
  host.events.clear();
  ASSERT_TRUE(server->command("drop"));
  ASSERT_TRUE(waitFor("Connected")) << server->transcript();
  for (const Seen& s : seen) {
    EXPECT_EQ(s.headlines, 0);
    EXPECT_FALSE(s.collecting);
  }
  EXPECT_NE(infoAtDisconnect.find("is disconnected."), std::string::npos) << infoAtDisconnect;
  // Each conversation is ended and reported empty in the order it was started, then come the
  // events for the whole connection. After the reconnection only the symbol search is enabled
  // again.
  const std::vector<std::string> expected{"Disabled " + hex(ibm),
                                          "Totals " + hex(ibm),
                                          "Disabled " + hex(earnings),
                                          "Totals " + hex(earnings),
                                          "AllRemoved",
                                          "Disconnected",
                                          "Connected",
                                          "Enabled " + hex(ibm)};
  // The batch of the first replies ends with a later pass of the loop, so its
  // "all added" may come just before the drop; the restarted search's reply
  // may already have come after it.
  const auto dropped = std::find(host.events.begin(), host.events.end(), "Disabled " + hex(ibm));
  for (auto e = host.events.begin(); e != dropped; ++e) EXPECT_EQ(e->rfind("AllAdded ", 0), 0u) << *e;
  // Cuts the log at the first batch after the drop, or takes it to its end if none has begun. If
  // "Disabled" was never logged the range is empty and the comparison fails.
  std::vector<std::string> upToRestart(dropped, std::find(dropped, host.events.end(), std::string("Starting")));
  EXPECT_EQ(upToRestart, expected);
  EXPECT_TRUE(conversation(ibm)->IsCollecting());
  // The conversation without rights has stopped but still exists, since nobody removed it, so its
  // pointer may still be read.
  EXPECT_FALSE(conversation(earnings)->IsCollecting());
  EXPECT_TRUE(nettest::pumpUntil([&] { return conversation(ibm)->GetHeadlineCount() > 0; }));
  EXPECT_NE(manager.Info().find("is connected."), std::string::npos);
}

TEST_F(ConnectionManagerLive, TheNightlyRunEmptiesTheConversationsAndItsEndRestartsThem) {
  ASSERT_TRUE(manager.Add("*", TRUE, FALSE, 5));
  const intptr_t item = host.enabled.at(0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return conversation(item)->GetHeadlineCount() == 5; }));
  // A reply read in more than one pass is more than one batch: wait for the last to end.
  ASSERT_TRUE(nettest::pumpUntil([&] { return host.count("AllAdded " + hex(item)) == host.count("Starting"); }))
      << "the batch ends once the pass is over";
  host.events.clear();
  ASSERT_TRUE(server->command("eod 1"));
  ASSERT_TRUE(waitFor("DatabaseClosed"));
  EXPECT_EQ(conversation(item)->GetHeadlineCount(), 0);
  EXPECT_FALSE(conversation(item)->IsCollecting());
  // The line itself stays up during the run, so "Disconnected" is absent, unlike after a drop.
  // "DatabaseClosed" comes last, so the list is complete once the wait for it ends.
  EXPECT_EQ(host.events, (std::vector<std::string>{"Disabled " + hex(item), "Totals " + hex(item), "AllRemoved",
                                                   "DatabaseClosed"}));
  host.events.clear();
  ASSERT_TRUE(server->command("eod 0"));
  ASSERT_TRUE(waitFor("DatabaseOpened"));
  // Here the order is reversed: the database is reported open before the conversation restarts.
  // Only the first two events are compared, because those of the new reply may follow.
  EXPECT_EQ(host.events.at(0), "DatabaseOpened");
  EXPECT_EQ(host.events.at(1), "Enabled " + hex(item));
  EXPECT_TRUE(nettest::pumpUntil([&] { return conversation(item)->GetHeadlineCount() == 5; }));
}

TEST_F(ConnectionManagerLive, ConnectionInfoSaysDisconnectedAfterTheServerWentAway) {
  ASSERT_TRUE(manager.Add("IBM", FALSE));
  // Kills the server process outright, so it cannot say goodbye and no server is left to reconnect
  // to.
  server->stop(SIGKILL);
  // The client tries again for a while before it gives the line up.
  ASSERT_TRUE(nettest::pumpUntil([&] { return host.has("Disconnected"); }, 20000));
  // The conversation was never removed, so it still counts although the line is down.
  EXPECT_EQ(manager.Info(),
            "The Connection Manager is disconnected.\nThere are 1 total conversations with the server at this "
            "time.\n0 Total articles have been retrieved.\n");
}

}  // namespace
