// Requests and their replies, through the entry points, against the stand-in.
#include <cstring>

#include "Client/client_harness.h"
#include "Net/NetMessages.h"

namespace {

using clienttest::ClientTest;

struct Call {
  uint32_t id;
  int32_t status, field, type;
  std::string value;  // text, or the number printed
  uintptr_t user;
  bool hasPointer;
};
std::vector<Call> g_calls;

// The value comes as a raw pointer whose meaning hangs on the type, so it is copied out with
// memcpy, which needs no alignment. A type other than Text, Double or Float is read as a 32-bit
// integer. Numbers take the form of std::to_string: a double 1.5 becomes "1.500000". Null gives an
// empty text.
std::string valueText(int32_t type, void* value) {
  if (!value) return {};
  switch (type) {
    case netmsg::Text: return static_cast<char*>(value);
    case netmsg::Double: {
      double d;
      std::memcpy(&d, value, 8);
      return std::to_string(d);
    }
    case netmsg::Float: {
      float f;
      std::memcpy(&f, value, 4);
      return std::to_string(f);
    }
    default: {
      int32_t v;
      std::memcpy(&v, value, 4);
      return std::to_string(v);
    }
  }
}

// With field 0 the value is not converted; only whether a pointer came is kept. Tick requests use
// this callback too, with the live flag in the place of the field, so a history batch (flag 0) is
// recorded without reading its items as a value.
int fieldCallback(uint32_t id, int32_t status, int32_t field, int32_t type, void* value, uintptr_t user) {
  g_calls.push_back({id, status, field, type, field ? valueText(type, value) : "", user, value != nullptr});
  return 1;
}

// Copies the calls in the order they arrived, so the result stays valid when g_calls is cleared or
// grows.
std::vector<Call> callsFor(uint32_t id) {
  std::vector<Call> out;
  for (auto& c : g_calls)
    if (c.id == id) out.push_back(c);
  return out;
}

// Counts end marks, not requests: a quote request gives one for each reply, while a list gives one
// for each item, so a ranked list of 5 counts 5 under a single id.
size_t ends(uint32_t id) {
  size_t n = 0;
  for (auto& c : g_calls) n += c.id == id && c.field == 0;
  return n;
}

class RequestTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    g_calls.clear();
    // Needs the base set-up before it, and g_calls already empty, so that nothing that arrives
    // during the logon is wiped afterwards.
    server = loggedOn();
  }
  void TearDown() override {
    ClientTest::TearDown();
    // The server goes last, so it is still there while the base class tears down the client side.
    server.reset();
  }
  std::unique_ptr<clienttest::DataServer> server;
};

// A field list is a run of one-byte field numbers ended by a zero, here 1, 4 and 5. The replies
// are expected in the same order.
const char kFields[] = "\x01\x04\x05";

TEST_F(RequestTest, ThreeSymbolsGetConsecutiveIdsInOneMessage) {
  // The symbols are packed one after the other, each with its own zero, and the count (3) is
  // passed separately. The returned id belongs to the first symbol; the others follow as id + 1
  // and id + 2.
  uint32_t id = lib.reqSecurities("IBM\0MSFT\0AAPL\0", 98, kFields, fieldCallback, 42, 1, 3, 0);
  ASSERT_NE(id, 0u);
  std::string req = server->waitFor("REQUEST type=307");
  // The length is 29 bytes, plus 3 field numbers, plus 14 bytes of symbols with their zeros (4 + 5
  // + 5): 46.
  EXPECT_EQ(req, "REQUEST type=307 id=" + std::to_string(id) + " count=3 symbols=IBM,MSFT,AAPL streaming=1 length=" +
                     std::to_string(29 + 3 + 14));
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) + ends(id + 1) + ends(id + 2) == 3; }));
  const char* symbols[] = {"IBM", "MSFT", "AAPL"};
  for (uint32_t i = 0; i < 3; ++i) {
    auto calls = callsFor(id + i);
    // Three fields and the end mark make four calls for each symbol.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].field, 1);
    EXPECT_EQ(calls[0].type, netmsg::Text);
    EXPECT_EQ(calls[0].value, symbols[i]);
    EXPECT_EQ(calls[1].field, 4);
    EXPECT_EQ(calls[1].type, netmsg::Double);
    EXPECT_EQ(calls[2].field, 5);
    EXPECT_EQ(calls[3].field, 0);  // the end of one item
    EXPECT_FALSE(calls[3].hasPointer);
    for (auto& c : calls) EXPECT_EQ(c.user, 42u);
  }
  // Closing one streaming request cancels it at the server; the others go on.
  lib.closeEvent(id + 1);
  EXPECT_EQ(server->waitFor("CANCEL"), "CANCEL type=302 id=" + std::to_string(id + 1));
  g_calls.clear();
  ASSERT_TRUE(server->command("tick"));
  // Waiting for both neighbours to finish the tick gives the closed request its chance to show up;
  // without that, the empty result below would prove nothing.
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) == 1 && ends(id + 2) == 1; }));
  EXPECT_TRUE(callsFor(id + 1).empty());
}

TEST_F(RequestTest, ARequestThatDoesNotStreamEndsWithItsReplyAndCancelsNothing) {
  uint32_t id = lib.reqSecurities("IBM\0", 98, kFields, fieldCallback, 0, 0, 1, 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) == 1; }));
  EXPECT_EQ(lib.modifySecurity(id, "\x01"), 0);  // gone with its reply
  lib.closeEvent(id);
  // A second request that is still open and does not stream: closing it
  // sends nothing either.
  uint32_t id2 = lib.reqSecurities("MSFT\0", 98, kFields, fieldCallback, 0, 0, 1, 0);
  lib.closeEvent(id2);
  // A streaming request sent after the close serves as a marker. Once the server has reported it,
  // a cancel sent earlier on the same connection would have been seen too, so the check needs no
  // fixed delay.
  uint32_t marker = lib.reqSecurities("KO\0", 98, kFields, fieldCallback, 0, 1, 1, 0);
  ASSERT_NE(server->waitFor("REQUEST type=307 id=" + std::to_string(marker)), "");
  EXPECT_FALSE(server->saw("CANCEL"));
  // The request was closed without pumping first, so its end mark must not have been delivered.
  EXPECT_TRUE(callsFor(id2).empty() || ends(id2) == 0);
}

TEST_F(RequestTest, ModifyingFieldsOnlyForStreamingQuotes) {
  uint32_t streaming = lib.reqSecurities("IBM\0", 98, kFields, fieldCallback, 0, 1, 1, 0);
  uint32_t once = lib.reqSecurities("GE\0", 98, kFields, fieldCallback, 0, 0, 1, 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(streaming) == 1 && ends(once) == 1; }));
  EXPECT_EQ(lib.modifySecurity(streaming, "\x01\x02"), 1);
  // The new list has two field numbers, 1 and 2, hence fields=2.
  EXPECT_EQ(server->waitFor("MODIFY"), "MODIFY id=" + std::to_string(streaming) + " fields=2");
  // Three refusals: no field list, a request that does not stream and has already ended, and an id
  // that was never given out.
  EXPECT_EQ(lib.modifySecurity(streaming, nullptr), 0);
  EXPECT_EQ(lib.modifySecurity(once, "\x01"), 0);
  EXPECT_EQ(lib.modifySecurity(99999, "\x01"), 0);
  g_calls.clear();
  ASSERT_TRUE(server->command("tick"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(streaming) == 1; }));
  auto calls = callsFor(streaming);
  // The new list replaces the old one: fields 1 and 2 plus the end mark make three calls. Had it
  // been added to 1, 4 and 5, there would be more.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].field, 2);
  EXPECT_EQ(calls[1].value.rfind("IBM ", 0), 0u);
}

TEST_F(RequestTest, TheEndOfRequestMessageRemovesAndTellsTheRequests) {
  uint32_t id = lib.reqSecurities("IBM\0MSFT\0", 98, kFields, fieldCallback, 9, 1, 2, 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) == 1 && ends(id + 1) == 1; }));
  g_calls.clear();
  // The command takes the first id, the number of consecutive ids and a status. The status, -3
  // here, must reach the callback of each request unchanged.
  ASSERT_TRUE(server->command("end " + std::to_string(id) + " 2 -3"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return g_calls.size() == 2; }));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g_calls[i].id, id + i);
    EXPECT_EQ(g_calls[i].status, -3);
    EXPECT_EQ(g_calls[i].field, 0);
    EXPECT_FALSE(g_calls[i].hasPointer);
    EXPECT_EQ(g_calls[i].user, 9u);
  }
  // The end message also removed the request, so it can no longer be modified.
  EXPECT_EQ(lib.modifySecurity(id, "\x01"), 0);
  // An end for ids that nobody knows, or a count from far away, is harmless.
  ASSERT_TRUE(server->command("end 1 4294967295 -1"));
  ASSERT_TRUE(server->command("tick"));
  // The condition is never true, so this pumps for the whole period and gives a stray callback
  // time to arrive. The count from 1 would wrap around 32 bits, and the tick must find no request
  // left; the size therefore stays at 2.
  nettest::pumpUntil([] { return false; }, 50);
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(RequestTest, RankedListsOfBothLengths) {
  uint32_t a = lib.reqRankedList(65, 1, -1, fieldCallback, 0, 0);
  ASSERT_NE(a, 0u);
  // Without a count (-1) the message is type 306 with 24 bytes, and ten items come back. With a
  // count of 5 it is type 313, four bytes longer, and five come. The two prefixes waited for, 30
  // and 31, keep the reports apart.
  EXPECT_EQ(server->waitFor("REQUEST type=30"), "REQUEST type=306 id=" + std::to_string(a) + " length=24");
  uint32_t b = lib.reqRankedList(65, 2, 5, fieldCallback, 0, 0);
  EXPECT_EQ(server->waitFor("REQUEST type=31"), "REQUEST type=313 id=" + std::to_string(b) + " length=28");
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(a) == 10 && ends(b) == 5; }));
  // Items count down to 1: the last end of a list carries status 1.
  std::vector<int32_t> remaining;
  for (auto& c : callsFor(b))
    if (c.field == 0) remaining.push_back(c.status);
  EXPECT_EQ(remaining, (std::vector<int32_t>{5, 4, 3, 2, 1}));
  // Ranked lists stream: closing one cancels it.
  lib.closeEvent(a);
  // The cancel type depends on the kind of request: 301 for ranked lists, 302 for quotes, 303 for
  // ticks.
  EXPECT_EQ(server->waitFor("CANCEL"), "CANCEL type=301 id=" + std::to_string(a));
}

TEST_F(RequestTest, EndOfDayRecordsArriveInOneReplyNewestFirst) {
  // Static because the callback is a plain function pointer, so the lambda cannot capture. The
  // values survive from one case to the next and must be reset before each request.
  static std::vector<std::vector<uint8_t>> records;
  static int32_t done;
  // Month, day, then the year with its low byte first: 0x07E7 is 2023.
  uint8_t eod[10] = {1, 2, 0xE7, 0x07, 0, 0, 0, 0, 0, 0};  // from 2023-01-02
  // As the protocol sends them; then from a server of the old order, which
  // the run time still takes.
  const struct {
    const char* what;
    std::vector<std::string> switches;
    bool newestFirst;
  } cases[] = {
      {"the protocol's order", {}, true},
      {"a server that sends the oldest first", {"--eod-oldest-first"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.switches.empty()) {
      // The first case uses the server from SetUp. For the second the client logs off first, as
      // the new server needs a new logon; the old server object is destroyed only when the
      // assignment replaces it, after loggedOn has returned.
      lib.close();
      server = loggedOn(3, c.switches);
    }
    done = -1;
    records.clear();
    uint32_t id = lib.reqEod("IBM", 98, eod,
                             [](uint32_t, int32_t count, int32_t value, void* recs, uintptr_t) -> int {
                               auto* p = static_cast<uint8_t*>(recs);
                               // Records lie back to back, 28 bytes each, so record i covers bytes
                               // 28 * i up to 28 * (i + 1). Each is copied into a vector of its
                               // own.
                               for (int32_t i = 0; i < count; ++i) records.emplace_back(p + 28 * i, p + 28 * (i + 1));
                               done = value;
                               return 1;
                             },
                             0, 0, 0);
    ASSERT_NE(id, 0u);
    EXPECT_NE(server->waitFor("REQUEST type=312"), "");
    // The callback stores its value argument last, so a change from -1 means that the records are
    // already in place.
    ASSERT_TRUE(nettest::pumpUntil([&] { return done != -1; }));
    EXPECT_EQ(done, 1);
    ASSERT_GT(records.size(), 200u);  // most of 2023, trading days only
    std::vector<uint32_t> dates;
    for (auto& r : records) {
      // The date is the first four bytes; the prices are floats at offsets 8, 12, 16 and 20, in
      // the order open, close, high, low.
      dates.push_back(netmsg::loadU32(r.data()));
      float open, close, high, low;
      std::memcpy(&open, r.data() + 8, 4);
      std::memcpy(&close, r.data() + 12, 4);
      std::memcpy(&high, r.data() + 16, 4);
      std::memcpy(&low, r.data() + 20, 4);
      EXPECT_GE(high, std::max(open, close));
      EXPECT_LE(low, std::min(open, close));
      EXPECT_GT(low, 0.0f);
    }
    for (size_t i = 1; i < dates.size(); ++i)
      ASSERT_TRUE(c.newestFirst ? dates[i] < dates[i - 1] : dates[i] > dates[i - 1]) << i;
    // The first trading day asked for, at noon: 3,000,000 + seconds since 1900.
    EXPECT_EQ(c.newestFirst ? dates.back() : dates.front(), 1672660800u + 2211988800u);
  }
  // Missing arguments fail at once.
  EXPECT_EQ(lib.reqEod(nullptr, 98, eod, [](uint32_t, int32_t, int32_t, void*, uintptr_t) { return 1; }, 0, 0, 0), 0u);
  EXPECT_EQ(lib.reqEod("IBM", 98, nullptr, [](uint32_t, int32_t, int32_t, void*, uintptr_t) { return 1; }, 0, 0, 0), 0u);
  EXPECT_EQ(lib.reqEod("IBM", 98, eod, nullptr, 0, 0, 0), 0u);
}

TEST_F(RequestTest, TickHistoryComesNewestFirstThenLiveTicks) {
  // A day of history before the server's time, open-ended.
  uint32_t start = 1700049600u - 86400u + 2211988800u;
  uint8_t tick[16] = {};
  // The request block holds the start time in bytes 0 to 3 and a 16-bit number at offset 8; the
  // rest stays zero, which leaves the end open.
  std::memcpy(tick, &start, 4);
  int16_t bars = 1;
  std::memcpy(tick + 8, &bars, 2);
  uint32_t id = lib.reqTicks("IBM", 98, tick, fieldCallback, 5, 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(nettest::pumpUntil([&] {
    for (auto& c : g_calls)
      if (c.status == 0) return true;
    return false;
  }));
  // (id, count, live flag, kind, items): history batches, then count 0.
  ASSERT_GE(g_calls.size(), 2u);
  EXPECT_EQ(g_calls.back().status, 0);
  EXPECT_FALSE(g_calls.back().hasPointer);
  // Leaves out the last call, which is the count 0 checked above. Writing i + 1 < size avoids
  // subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < g_calls.size(); ++i) {
    EXPECT_GT(g_calls[i].status, 0);
    EXPECT_EQ(g_calls[i].field, 0);  // history
    EXPECT_EQ(g_calls[i].type, 1);   // single ticks
  }
  // The history calls stay in g_calls, so a live tick shows as growth beyond this number.
  size_t history = g_calls.size();
  ASSERT_TRUE(server->command("time 1700054000"));  // inside the session
  ASSERT_TRUE(server->command("tick 30"));
  ASSERT_TRUE(nettest::pumpUntil([&] { return g_calls.size() > history; }));
  EXPECT_EQ(g_calls.back().field, 1);  // live
  lib.closeEvent(id);
  EXPECT_EQ(server->waitFor("CANCEL"), "CANCEL type=303 id=" + std::to_string(id));
}

TEST_F(RequestTest, SessionInformationAndHolidays) {
  static std::vector<uint8_t> session, holidays;
  static int calls = 0;
  // Statics keep their values when the test is repeated in one process, so the count starts again
  // here.
  calls = 0;
  uint32_t id = lib.reqSession("IBM", 98,
                               [](uint32_t, int32_t status, void* s, void* h, uintptr_t) -> int {
                                 ++calls;
                                 EXPECT_EQ(status, 0);
                                 // The session block is 38 bytes long and says so in its first two
                                 // bytes, which is checked below.
                                 session.assign(static_cast<uint8_t*>(s), static_cast<uint8_t*>(s) + 38);
                                 int16_t n;
                                 std::memcpy(&n, h, 2);
                                 // The holiday block is a 4-byte head that starts with a 16-bit
                                 // count, followed by 10 bytes for each holiday: six of them make
                                 // 64 bytes.
                                 holidays.assign(static_cast<uint8_t*>(h), static_cast<uint8_t*>(h) + 4 + 10 * n);
                                 return 1;
                               },
                               0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(nettest::pumpUntil([&] { return calls == 1; }));
  EXPECT_EQ(netmsg::loadU16(session.data()), 38);
  EXPECT_EQ(session[2], 1);                                      // one session
  // The hour is in the high byte and the minute in the low one, so 09:30 is 9 * 256 + 30 = 2334.
  EXPECT_EQ(netmsg::loadU16(session.data() + 14), (9 << 8) | 30);  // 09:30
  EXPECT_EQ(netmsg::loadU16(session.data() + 22), 16 << 8);        // 16:00
  EXPECT_EQ(session[32], 23);                                    // zone
  EXPECT_EQ(netmsg::loadU16(holidays.data()), 6);
  // The first entry begins after the 4-byte head, so these are its bytes 2 and 3.
  EXPECT_EQ(holidays[6], 1);  // January 1 first
  EXPECT_EQ(holidays[7], 1);
}

TEST_F(RequestTest, HeadlinesAndAStory) {
  struct Headline {
    int32_t count;
    uint32_t article;
    std::string text, source;
    int32_t history;
    uint8_t sourceId;
  };
  static std::vector<Headline> heads;
  static std::string story;
  heads.clear();
  story.clear();
  uint8_t sources[] = {1, 2, 3};
  uint32_t id = lib.reqHeadlines(
      "ibm", 1, 0, 0, 4, sources, 3, 0, 0,
      [](uint32_t, int32_t count, uint32_t article, char* text, uint8_t sourceId, char* source, int32_t,
         int32_t history, uintptr_t) -> int {
        // A std::string must not be built from a null pointer, so a missing text or source becomes
        // an empty one.
        heads.push_back({count, article, text ? text : "", source ? source : "", history, sourceId});
        return 1;
      },
      0, 0, 0);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(server->waitFor("REQUEST type=201"), "REQUEST type=201 id=" + std::to_string(id) + " text=ibm max=4 sources=3");
  ASSERT_TRUE(nettest::pumpUntil([&] { return heads.size() == 4; }));
  for (int i = 0; i < 4; ++i) {
    // The count runs down to the last headline: 4, 3, 2, 1.
    EXPECT_EQ(heads[static_cast<size_t>(i)].count, 4 - i);
    EXPECT_NE(heads[static_cast<size_t>(i)].text.find("IBM"), std::string::npos);
    EXPECT_EQ(heads[static_cast<size_t>(i)].history, 1);
  }
  uint32_t sid = lib.reqStory(heads[0].article, 1,
                              [](uint32_t, int32_t status, uint32_t, char* text, uintptr_t) -> int {
                                EXPECT_EQ(status, 0);
                                story = text;
                                return 1;
                              },
                              0, 0);
  ASSERT_NE(sid, 0u);
  ASSERT_TRUE(nettest::pumpUntil([&] { return !story.empty(); }));
  // The story text begins with the headline it was asked for by article number.
  EXPECT_EQ(story.rfind(heads[0].text, 0), 0u);
  // The names of the sources that came with the headlines; an unknown id,
  // or none, answers an empty text.
  for (const Headline& h : heads) {
    // Filled beforehand, so that the comparison fails if the lookup leaves the buffer alone. The
    // return value is the length without the final zero.
    char name[64] = "junk";
    ASSERT_FALSE(h.source.empty());
    EXPECT_EQ(lib.newsSource(h.sourceId, 0, name, sizeof name), static_cast<int32_t>(h.source.size()));
    EXPECT_EQ(name, h.source);
  }
  char name[8] = "junk";
  EXPECT_EQ(lib.newsSource(200, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(lib.newsSource(-1, 0, name, sizeof name), 0);
  char small[4] = "";
  // Four bytes hold three characters and the final zero, and the return value counts what was
  // copied.
  EXPECT_EQ(lib.newsSource(heads[0].sourceId, 0, small, sizeof small), 3) << "cut to the buffer";
  // A maximum of 0 or a missing text is refused.
  auto cb = [](uint32_t, int32_t, uint32_t, char*, uint8_t, char*, int32_t, int32_t, uintptr_t) { return 1; };
  EXPECT_EQ(lib.reqHeadlines("ibm", 1, 0, 0, 0, nullptr, 0, 0, 0, cb, 0, 0, 0), 0u);
  EXPECT_EQ(lib.reqHeadlines(nullptr, 1, 0, 0, 5, nullptr, 0, 0, 0, cb, 0, 0, 0), 0u);
}

TEST_F(RequestTest, AnOptionChainComesAsAList) {
  // The first byte equals the size of the block, 24; the rest is zero.
  uint8_t filter[24] = {24};
  uint32_t id = lib.reqSecurityList("IBM", 98, "\x01", filter, fieldCallback, 0, 1, 1);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(server->waitFor("REQUEST type=308"), "REQUEST type=308 id=" + std::to_string(id) + " name=IBM filter=1");
  // One request id covers the whole list, with an end mark for each of its 16 entries. The status
  // counts down as in a ranked list, so the last call carries 1.
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) == 16; }));
  EXPECT_EQ(callsFor(id).front().value, "IBM AC5");
  EXPECT_EQ(callsFor(id).back().status, 1);
}

TEST_F(RequestTest, ChangingTheCallbackOfARequest) {
  uint32_t id = lib.reqSecurities("IBM\0", 98, kFields, fieldCallback, 1, 1, 1, 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return ends(id) == 1; }));
  static int other = 0;
  auto cb = [](uint32_t, int32_t, int32_t field, int32_t, void*, uintptr_t user) -> int {
    if (field == 0) other = static_cast<int>(user);
    return 1;
  };
  // The plus sign turns the lambda into a function pointer, which reinterpret_cast can then
  // convert. The user value changes with the callback, from 1 to 77.
  EXPECT_EQ(lib.changeEvent(id, reinterpret_cast<void*>(+cb), 77), 1);
  EXPECT_EQ(lib.changeEvent(id, nullptr, 77), 0);
  EXPECT_EQ(lib.changeEvent(424242, reinterpret_cast<void*>(+cb), 77), 0);
  ASSERT_TRUE(server->command("tick"));
  // Seeing 77 shows that the new callback is in use and that the refused change to null did not
  // displace it.
  ASSERT_TRUE(nettest::pumpUntil([&] { return other == 77; }));
}

TEST_F(RequestTest, RequestsNeedAConnectionAndTheirArguments) {
  // While connected, each call lacks just one thing: the count, the fields, the symbols or the
  // callback.
  EXPECT_EQ(lib.reqSecurities("IBM\0", 98, kFields, fieldCallback, 0, 1, 0, 0), 0u);
  EXPECT_EQ(lib.reqSecurities("IBM\0", 98, nullptr, fieldCallback, 0, 1, 1, 0), 0u);
  EXPECT_EQ(lib.reqSecurities(nullptr, 98, kFields, fieldCallback, 0, 1, 1, 0), 0u);
  EXPECT_EQ(lib.reqSecurities("IBM\0", 98, kFields, nullptr, 0, 1, 1, 0), 0u);
  EXPECT_EQ(lib.reqRankedList(1, 1, -1, nullptr, 0, 0), 0u);
  EXPECT_EQ(lib.reqStory(1, 1, nullptr, 0, 0), 0u);
  char buf[8] = "xyz";
  // No headlines were requested in this test, so even id 1 has no name; the buffer must still be
  // emptied.
  EXPECT_EQ(lib.newsSource(1, 0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  lib.close();
  EXPECT_NE(server->waitFor("LOGOFF"), "");
  // The arguments are complete now, so only the closed connection can be the reason for 0.
  EXPECT_EQ(lib.reqSecurities("IBM\0", 98, kFields, fieldCallback, 0, 1, 1, 0), 0u);
  EXPECT_EQ(lib.reqRankedList(1, 1, -1, fieldCallback, 0, 0), 0u);
}

}  // namespace
