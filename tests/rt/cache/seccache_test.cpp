// The security cache: records, fields, the index, offline replay, the
// replay timer and sharing between processes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cache_fixture.h"
#include "rt/cache/fractrep.h"
#include "rt/cache/tickstore.h"
#include "rtcache_util.h"

namespace {

using namespace rtcache_test;
using RTSecCache::SecCache;
using RTSecCache::SecEntry;
namespace sec1 = RTSecCache::sec1;
namespace fs = std::filesystem;

// Drives the security cache through a fake client: a test connects, requests a symbol, then
// answers the captured request as the server would and looks at the outcome. Results are checked
// both through the getters and in the raw record bytes, which are copied out by offset so that
// alignment does not matter. Other tests disconnect, reopen the cache, move a manual clock or fork
// a second process to see what survives and what is shared. The last one feeds session and holiday
// replies to securities and checks which rules end up in force.
template <class T>
T at(const uint8_t* p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

class Cache : public CacheTest {};

TEST_F(Cache, FieldsLandAtTheirOffsetsAndReadBackByType) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  SecEntry* e = sec.GetCacheEntry();
  ASSERT_NE(e, nullptr);
  fakeclient::Request& q = *s.last("quotes");

  // The value's type on the wire and its stored width differ on purpose: the last price arrives as
  // a double and is kept as a 4-byte float, the exchange arrives as a double and is kept in one
  // byte.
  struct Case {
    int field;
    int32_t type;
    double number;
    const char* text;
    bool second;  // in the SecData2 record
    int offset;
    double readInt;    // getInt (status -4 when std::nan(""))
    double readFloat;  // getFloat
  } cases[] = {
      {RTF_LAST, RTVALUE_DOUBLE, 12.375, nullptr, false, 132, std::nan(""), 12.375},
      {RTF_HIGH, RTVALUE_FLOAT, 13.5, nullptr, false, 96, std::nan(""), 13.5},
      {RTF_TOTAL_VOLUME, RTVALUE_INT, 123456, nullptr, false, 116, 123456, 123456},
      {RTF_DIRECTION, RTVALUE_INT, -3, nullptr, false, 170, -3, std::nan("")},
      {21, RTVALUE_INT, 65535, nullptr, false, 146, 65535, std::nan("")},
      {RTF_EXCHANGE, RTVALUE_DOUBLE, 7, nullptr, false, 54, 7, std::nan("")},
      {37, RTVALUE_FLOAT, 2.25, nullptr, true, 48, std::nan(""), 2.25},
      {45, RTVALUE_INT, 300, nullptr, true, 66, 300, std::nan("")},
  };
  for (const Case& c : cases) {
    double d = c.number;
    float f = static_cast<float>(c.number);
    int32_t i = static_cast<int32_t>(c.number);
    // The reply passes a bare pointer and the type says how to read it, so the pointer must lead
    // to the variable of exactly that type.
    void* value = c.type == RTVALUE_DOUBLE ? static_cast<void*>(&d) : c.type == RTVALUE_FLOAT ? static_cast<void*>(&f) : &i;
    fieldReply(q, q.id, 0, c.field, c.type, value);
    const uint8_t* base = e->record();
    if (c.second) {
      // The main record holds the index of its second record, or -1 while there is none. Second
      // records are 72 bytes each and start after a 4096-byte header, so index 2 begins at byte
      // 4240.
      int32_t index = at<int32_t>(base, sec1::kSec2Index);
      ASSERT_GE(index, 0);
      std::vector<uint8_t> file = readBytes(cacheDir + "/Sec2.dat");
      ASSERT_GE(file.size(), 4096u + 72u * (index + 1));
      base = file.data() + 4096 + 72 * index;
      if (c.field == 37) {
        EXPECT_FLOAT_EQ(at<float>(base, c.offset), 2.25f);
      } else {
        EXPECT_EQ(at<uint16_t>(base, c.offset), 300);
      }
    } else if (c.field == RTF_LAST || c.field == RTF_HIGH) {  // floats
      EXPECT_FLOAT_EQ(at<float>(base, c.offset), f) << c.field;
    } else if (c.field == RTF_TOTAL_VOLUME) {
      EXPECT_EQ(at<int32_t>(base, c.offset), i);
    } else if (c.field == RTF_DIRECTION) {
      EXPECT_EQ(at<int16_t>(base, c.offset), -3);
    } else if (c.field == 21) {
      // 65535 fills all 16 bits; a signed read would turn it into -1, here and in getInt below.
      EXPECT_EQ(at<uint16_t>(base, c.offset), 65535);
    } else {
      EXPECT_EQ(base[c.offset], 7);
    }
    // The presence word has one bit per field number, and storing field 37 must set bit 37 even
    // though its value lives in the second record.
    EXPECT_TRUE((at<uint64_t>(e->record(), sec1::kPresence) >> c.field) & 1) << c.field;
    // 99 is a status no getter is expected to give, so a getter that leaves the status untouched
    // is noticed.
    int32_t status = 99;
    int32_t n = e->getInt(c.field, &status);
    // Each getter serves only its own kind of field: asking for a price as an integer gives status
    // -4, not a converted number.
    if (std::isnan(c.readInt)) {
      EXPECT_EQ(status, -4) << c.field;
    } else {
      EXPECT_EQ(status, 0) << c.field;
      EXPECT_EQ(n, static_cast<int32_t>(c.readInt)) << c.field;
    }
    status = 99;
    float v = e->getFloat(c.field, &status);
    if (std::isnan(c.readFloat)) {
      EXPECT_EQ(status, -4) << c.field;
    } else {
      EXPECT_EQ(status, 0) << c.field;
      EXPECT_FLOAT_EQ(v, static_cast<float>(c.readFloat)) << c.field;
    }
  }
  EXPECT_EQ(at<uint32_t>(e->record(), sec1::kUpdated), wall);
  int32_t status = 0;
  EXPECT_EQ(e->getInt(60, &status), 0);  // no such field
  EXPECT_EQ(status, 0);
}

TEST_F(Cache, SymbolsAreCutAndTheSecondRecordIsTakenOnlyWhenStored) {
  fakeclient::State& s = connect();
  Probe longer;
  longer.readSessHolInfo(false);
  // 25 letters go in and 19 are kept, with the terminator after them.
  longer.ReqSecurity("ABCDEFGHIJKLMNOPQRSTUVWXY", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  SecEntry* e = longer.GetCacheEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(e->record()), "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(e->symbol(), "ABCDEFGHIJKLMNOPQRS");

  // Two objects of one symbol share the entry; one leaving keeps it.
  Probe a, b;
  a.readSessHolInfo(false);
  b.readSessHolInfo(false);
  a.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  b.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  ASSERT_EQ(a.GetCacheEntry(), b.GetCacheEntry());
  EXPECT_EQ(a.GetCacheEntry()->attachCount(), 2);
  // Closing takes away one attachment, 2 to 1; the entry must stay findable while the other object
  // still uses it.
  b.CloseSecurity();
  EXPECT_EQ(SecCache::find("IBM"), a.GetCacheEntry());
  EXPECT_EQ(SecCache::find("IBM")->attachCount(), 1);

  SecEntry* ibm = a.GetCacheEntry();
  int32_t status = 0;
  EXPECT_EQ(ibm->getString(41, &status), nullptr);
  EXPECT_EQ(status, -4);
  EXPECT_EQ(at<int32_t>(ibm->record(), sec1::kSec2Index), -1);  // reading made no record
  // Picked by its id, because the latest quotes request was made for b, which has closed.
  fakeclient::Request& q = s.requests[a.GetRequestId()];
  fieldReply(q, q.id, 0, 41, RTVALUE_TEXT, const_cast<char*>("a name longer than nineteen"));
  int32_t index = at<int32_t>(ibm->record(), sec1::kSec2Index);
  EXPECT_GE(index, 0);
  // Text is cut at 19 characters as well; the nineteenth here is the space after "than", and it is
  // kept.
  EXPECT_STREQ(ibm->getString(41, &status), "a name longer than ");
  EXPECT_EQ(status, 0);
}

TEST_F(Cache, NothingHandedOutPointsIntoTheMappedFile) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request& q = *s.last("quotes");
  fieldReply(q, q.id, 0, RTF_DESCRIPTION, RTVALUE_TEXT, const_cast<char*>("International Business Machines"));
  // Put straight into the record, so that GetSessionInfo has something to find without a session
  // reply. The record pointer is good only until the file grows; the checks further down fetch it
  // again.
  SESSION_INFO block{};
  block.recordSize = 38;
  block.sStartTime[0] = sessionTime(9, 30);
  uint8_t* record = sec.GetCacheEntry()->record();
  std::memcpy(record + sec1::kSession, &block, sizeof block);

  int32_t status = 0;
  // Both pointers are taken before the file grows and read after it. If they led into the mapped
  // view, they would be stale by then.
  const char* name = sec.GetSecString(RTF_DESCRIPTION, &status);
  SESSION_INFO* session = nullptr;
  ASSERT_TRUE(sec.GetSessionInfo(&session, nullptr));
  // Enough symbols to grow "Sec1.dat" twice: its view moves.
  std::vector<std::unique_ptr<RTSec_Base>> many;
  // With IBM this makes 2101 symbols, which takes the file past 1024 and then 2048 records. The
  // objects stay open in the vector, so every symbol remains in use during the checks.
  for (int i = 0; i < 2100; ++i) {
    many.push_back(std::make_unique<RTSec_Base>());
    many.back()->OpenRTSec(("S" + std::to_string(i)).c_str());
  }
  EXPECT_GT(SecCache::recordCount(), 2048);
  EXPECT_STREQ(name, "International Business Machines");
  EXPECT_EQ(session->sStartTime[0], sessionTime(9, 30));
  EXPECT_STREQ(sec.GetSecString(RTF_DESCRIPTION, &status), "International Business Machines");

  // A symbol echo from the server never rewrites the record's key.
  fieldReply(q, q.id, 0, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>("XYZW"));
  // The reply carried another symbol, yet the record, the index and the getter must all still say
  // IBM. Overwriting the key would leave the index pointing at a record with a different name.
  EXPECT_STREQ(reinterpret_cast<const char*>(sec.GetCacheEntry()->record()), "IBM");
  EXPECT_EQ(SecCache::find("IBM"), sec.GetCacheEntry());
  EXPECT_STREQ(sec.GetCacheEntry()->getString(RTF_SYMBOL, &status), "IBM");
}

TEST_F(Cache, OfflineTheCachedFieldsAreReplayedOrTheSymbolReportedUnknown) {
  fakeclient::State& s = connect();
  Probe ibm, bad;
  ibm.readSessHolInfo(false);
  bad.readSessHolInfo(false);
  ibm.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request& q = *s.last("quotes");
  double last = 12.5;
  fieldReply(q, q.id, 0, RTF_LAST, RTVALUE_DOUBLE, &last);
  fieldReply(q, q.id, 0, RTF_DESCRIPTION, RTVALUE_TEXT, const_cast<char*>("IBM Corp"));
  bad.ReqSecurity("BAD", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request& b = *s.last("quotes");
  // Status -1 is the server's refusal: the security is closed and the record remembers it by
  // presence bit 0 alone. That bit is what the offline request for BAD relies on below.
  fieldReply(b, b.id, -1, 0, 0, nullptr);
  EXPECT_EQ(bad.closed, 1);
  ASSERT_NE(bad.GetCacheEntry(), nullptr);
  EXPECT_EQ(at<uint64_t>(bad.GetCacheEntry()->record(), sec1::kPresence), 1u);  // only "unknown"

  RTServer::Disconnect();
  Probe again, unknown;
  again.readSessHolInfo(false);
  unknown.readSessHolInfo(false);
  // Field numbers packed into a string that ends at the zero; they are replayed in this order.
  const char list[] = {RTF_LAST, RTF_DESCRIPTION, RTF_HIGH, 0};
  again.ReqSecurity("IBM", list, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  ASSERT_EQ(again.fields.size(), 2u);  // the high was never stored
  EXPECT_EQ(again.fields[0].field, RTF_LAST);
  // The price is held as a float but replayed as a double, as it first arrived. 12.5 has an exact
  // binary form, so it can be compared without tolerance.
  EXPECT_EQ(again.fields[0].type, RTVALUE_DOUBLE);
  EXPECT_EQ(again.fields[0].number, 12.5);
  EXPECT_EQ(again.fields[1].text, "IBM Corp");
  // One change notice covers the whole replay, not one per field.
  EXPECT_EQ(again.changed, 1);
  EXPECT_FLOAT_EQ(again.GetLastTrade(), 12.5f);

  // The stored refusal is repeated: the security is closed, with no fields and no change notice.
  unknown.ReqSecurity("BAD", list, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  EXPECT_EQ(unknown.closed, 1);
  EXPECT_TRUE(unknown.fields.empty());
  EXPECT_EQ(unknown.changed, 0);
}

TEST_F(Cache, TheServersDisplayTypeChoosesHowPricesRead) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("ZB", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  struct Case {
    int32_t dispType;
    const char* text;
  } cases[] = {{9, "12 3/8"}, {3, "12.38"}, {14, "12 12.0/32"}};
  fakeclient::Request& q = *s.last("quotes");
  // The text object is built anew in each pass, after the reply, so that it starts from the
  // display type just stored. Type 14 turns 0.375 into 12 thirty-seconds, and prints 12.0 because
  // it also carries quarters of a 32nd.
  for (const Case& c : cases) {
    int32_t d = c.dispType;
    fieldReply(q, q.id, 0, RTF_DISP_TYPE, RTVALUE_INT, &d);
    CDoubleToFractRep rep(&sec);
    EXPECT_STREQ(rep.ToString(12.375), c.text) << c.dispType;
  }
  // Not attached: the security's own display type.
  Probe loose;
  int32_t d = 8;
  loose.ReqSecCallback(0, 0, RTF_DISP_TYPE, RTVALUE_INT, &d);
  CDoubleToFractRep rep(&loose);
  EXPECT_EQ(rep.GetDisplayType(), DISP_QUARTERS);
}

TEST_F(Cache, OldTickFilesGoWhenTheCacheOpens) {
  struct Case {
    const char* symbol;
    uint32_t age;
    bool kept;
  } cases[] = {{"OLD", 432001, false}, {"EDGE", 432000, true}, {"NEW", 10, true}};
  // The limit is 432000 seconds, five days. EDGE is exactly that old and stays; OLD is one second
  // older and goes. Time and size are written into the record by hand, since no ticks are really
  // stored.
  for (const Case& c : cases) {
    RTSec_Base s;
    ASSERT_TRUE(s.OpenRTSec(c.symbol));
    uint8_t* r = s.GetCacheEntry()->record();
    uint32_t when = wall - c.age, size = 100;
    std::memcpy(r + sec1::kTickFileTime, &when, 4);
    std::memcpy(r + sec1::kTickFileSize, &size, 4);
    std::string path = RTSecCache::tickFilePath(cacheDir.c_str(), c.symbol, true);
    std::ofstream(path) << "x";
  }
  // The clean-up happens on opening, so the cache has to be closed first. Each object above has
  // already left its scope and holds no entry across the shutdown.
  SecCache::shutdown();
  SecCache::open();
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(RTSecCache::tickFilePath(cacheDir.c_str(), c.symbol, false)), c.kept) << c.symbol;
    RTSec_Base s;
    s.OpenRTSec(c.symbol);
    // Only the tick file goes: OLD keeps its record and its place in the index, with the file size
    // set back to 0.
    EXPECT_EQ(at<uint32_t>(s.GetCacheEntry()->record(), sec1::kTickFileSize), c.kept ? 100u : 0u) << c.symbol;
  }
  EXPECT_EQ(SecCache::indexedSymbols(), 3u);
  // This counts the records the file has room for, not the three in use.
  EXPECT_EQ(SecCache::recordCount(), 1024);
}

TEST_F(Cache, TheReplayTimerRunsAtMostEvery150MsAndWaitsForReadySecurities) {
  platform::ManualClock clock(1000);
  platform::ScopedClock installed(clock);
  zevrt_test::Recorder listener;
  // The recorder is a local object, so it must be removed from the listeners before the test
  // returns.
  RTServer::addEventListener(listener);
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);

  // The first run is at 1000 ms, the call at 1100 is refused, and the one at 1150 runs because
  // exactly 150 ms have passed. The refused call does not restart the wait.
  SecCache::replay();
  EXPECT_EQ(listener.timerRuns, 1);
  clock.skip(100);
  SecCache::replay();  // 100 ms after the last run: skipped
  EXPECT_EQ(listener.timerRuns, 1);
  clock.skip(50);
  SecCache::replay();
  EXPECT_EQ(listener.timerRuns, 2);

  // Live ticks of a request that bypasses the tick files wait in the queue
  // until the security is ready.
  ASSERT_TRUE(sec.RequestTick(RTSecCache::dateValueFromUnix(wall - 60), 0, 1, 0, 2, 0, 0, 0, 0, 198, nullptr, 0, 0x01,
                              0, 0, SERVICE_NONE));
  fakeclient::Request& t = *s.last("ticks");
  TICKREC items[2] = {tick(wall, 100, 10.0f), tick(wall + 1, 50, 10.5f)};
  auto cb = reinterpret_cast<RTTickCallback>(t.callback);
  // The callback answers 1 when it takes the ticks and 0 when it does not. The call without a user
  // value must leave nothing in the queue, which the single delivery of two ticks confirms later.
  EXPECT_EQ(cb(t.id, 2, 1, 1, items, t.user), 1);
  EXPECT_EQ(cb(t.id, 1, 1, 1, items, 0), 0);  // no user value
  sec.ready = false;
  // From here nobody calls replay by hand; moving the clock has to set it off. While the security
  // is not ready its ticks are held, not dropped.
  clock.advance(300);
  EXPECT_TRUE(sec.ticks.empty());
  sec.ready = true;
  clock.advance(300);
  ASSERT_EQ(sec.ticks.size(), 1u);
  EXPECT_EQ(sec.ticks[0].count, 2);
  EXPECT_EQ(sec.ticks[0].live, 1);
  auto got = sec.all<TICKREC>(1);
  EXPECT_EQ(uint32_t{got[1].time}, RTSecCache::dateValueFromUnix(wall + 1));  // 13-byte ticks: copied
  EXPECT_GE(listener.timerRuns, 4);
  RTServer::removeEventListener(listener);
}

TEST_F(Cache, ASecondProcessSeesTheRecordsOfTheFirst) {
  // The child must be forked before connect, or it would inherit this process's open cache. Its
  // body waits until run, by which time the last price has been stored. Each return code names the
  // step that failed.
  Peer peer([&] {
    RTServer::Disconnect();
    RTSec_Base guest;
    if (!guest.OpenRTSec("IBM")) return 1;
    int32_t status = -9;
    if (guest.GetSecFloat(RTF_LAST, &status) != 101.25f || status != 0) return 2;
    float bid = 100.5f;
    // Written by the guest into the shared record; the parent reads this bid back once the child
    // has ended.
    guest.GetCacheEntry()->setField(0, RTF_BID, RTVALUE_FLOAT, &bid);
    RTSec_Base stranger;  // the guest takes no records
    if (stranger.OpenRTSec("MSFT")) return 3;
    return 0;
  });
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request& q = *s.last("quotes");
  double last = 101.25;
  fieldReply(q, q.id, 0, RTF_LAST, RTVALUE_DOUBLE, &last);

  EXPECT_EQ(peer.run(), 0);
  int32_t status = -9;
  EXPECT_FLOAT_EQ(sec.GetSecFloat(RTF_BID, &status), 100.5f);
  EXPECT_EQ(status, 0);
  // The guest's failed attempt must leave no trace in the owner's index.
  EXPECT_EQ(SecCache::find("MSFT"), nullptr);
}

}  // namespace

namespace {

// The stand-in's kind of market: 09:30-16:00 on weekdays, times in UTC.
SESSION_INFO daySession() {
  // Everything not set below stays zero, so only the first session is in use. The cases further
  // down each spoil one member of this otherwise acceptable record.
  SESSION_INFO s{};
  s.recordSize = SESSION_INFO_SIZE;
  s.bSession[0] = 1;
  s.tradeDays[0] = 'D';
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.chTimeZone = 23;
  s.bIsFirstSessionSameDay = 1;
  s.bSingleSessionStandard = 1;
  s.dailyPeriod = 'D';
  return s;
}

// Plays the server's part by calling the callback kept in the request. The session and holidays
// are only lent for the call; the test goes on using them afterwards.
int sessionReply(fakeclient::Request& r, SESSION_INFO* session, HOLIDAYS_INFO* holidays) {
  return reinterpret_cast<RTSessionCallback>(r.callback)(r.id, 0, session, holidays, r.user);
}

// -1 means that no holiday list is held, which keeps it apart from a list with 0 entries.
int16_t heldHolidays(const RTSecurity& s) {
  return s.holidayRulesAre() && s.holidayRulesAre()->info() ? s.holidayRulesAre()->info()->sNumHolidays : -1;
}

TEST_F(Cache, TheSymbolsSessionRepliesBecomeTheSecuritysRules) {
  fakeclient::State& s = connect();
  SESSION_INFO day = daySession();
  HOLIDAYS_INFO* three = allocHolidaysInfo(3);

  // The first security asks the server: its reply is installed whole.
  Probe first;
  first.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request* q = s.last("session");
  ASSERT_NE(q, nullptr);
  sessionReply(*q, &day, three);
  ASSERT_NE(first.sessionRulesAre(), nullptr);
  EXPECT_EQ(first.sessionRulesAre()->sStartTime[0], sessionTime(9, 30));
  EXPECT_EQ(first.sessionRulesAre()->owner, SESSION_OWNER_SYMBOL);
  EXPECT_EQ(heldHolidays(first), 3);
  // Comparing the pointer, not the contents, shows that an identical reply leaves the installed
  // object in place.
  CSessionInfo* installed = first.sessionRulesAre();
  sessionReply(*q, &day, three);  // the same rules again are not installed again
  EXPECT_EQ(first.sessionRulesAre(), installed);
  // Remembers how often the first security was told, to show later that the second one's identical
  // reply does not reach it.
  const int told = first.sessions;

  // The second takes the known record from the cache at once, and the
  // holidays from its own reply, though the record is the same.
  Probe second;
  second.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  ASSERT_NE(second.sessionRulesAre(), nullptr);
  EXPECT_EQ(heldHolidays(second), -1);
  fakeclient::Request* q2 = s.last("session");
  // The second security has a request of its own although the session was already cached, because
  // the holidays come only with a reply.
  ASSERT_NE(q2, q);
  sessionReply(*q2, &day, three);
  EXPECT_EQ(heldHolidays(second), 3);
  EXPECT_EQ(first.sessions, told);  // the others are not told of an unchanged record

  // Rules that a holder handed over stay; so do the held ones when the
  // reply cannot drive the date arithmetic.
  struct Case {
    const char* what;
    uint8_t heldOwner;
    void (*spoil)(SESSION_INFO&);
    bool replaced;
  };
  // The first two cases send a sound reply, so the owner of the held rules alone decides. The
  // others start from default rules, which a sound reply would replace, so only the spoiled member
  // can be what stops it.
  const Case cases[] = {
      {"the default", SESSION_OWNER_DEFAULT, [](SESSION_INFO&) {}, true},
      {"a holder's", SESSION_OWNER_HOLDER, [](SESSION_INFO&) {}, false},
      {"daily period 56", SESSION_OWNER_DEFAULT, [](SESSION_INFO& r) { r.dailyPeriod = 56; }, false},
      {"minute 60", SESSION_OWNER_DEFAULT, [](SESSION_INFO& r) { r.sEndTime[0] = sessionTime(15, 60); }, false},
      {"odd days of an unused session", SESSION_OWNER_DEFAULT, [](SESSION_INFO& r) { r.tradeDays[2] = 'D' + 1; },
       false},
      {"an opening session not in use", SESSION_OWNER_DEFAULT, [](SESSION_INFO& r) { r.sOpeningSession = 1; }, false},
      {"a short record", SESSION_OWNER_DEFAULT, [](SESSION_INFO& r) { r.recordSize = 30; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe sec;
    auto* own = new CSessionInfo;
    own->bSession[0] = 1;
    own->tradeDays[0] = 'D';
    sec.setSessHolInfo(own, nullptr, c.heldOwner);
    // Gives up the test's own hold on the rules; the security goes on using them.
    releaseSessionInfo(own);
    // All cases use MSFT, so the cached session has to be cleared at the end of each pass, or the
    // next security would start from the record left by this one.
    sec.ReqSecurity("MSFT", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
    SESSION_INFO reply = daySession();
    // Eight o'clock differs from the zero start of the held rules, so the start time tells which
    // of the two is in force.
    reply.sStartTime[0] = sessionTime(8, 0);
    c.spoil(reply);
    sessionReply(*s.last("session"), &reply, three);
    ASSERT_NE(sec.GetSessionCopy(), nullptr);  // the copy is kept either way
    ASSERT_NE(sec.sessionRulesAre(), nullptr);
    EXPECT_EQ(sec.sessionRulesAre()->owner, c.replaced ? SESSION_OWNER_SYMBOL : c.heldOwner);
    EXPECT_EQ(sec.sessionRulesAre()->sStartTime[0], c.replaced ? sessionTime(8, 0) : 0);
    // Holidays follow the session: when the reply's rules are turned down, its three holidays are
    // not taken either.
    EXPECT_EQ(heldHolidays(sec), c.replaced ? 3 : -1);
    // The next security must ask the server again.
    RTSecCache::SecCache::find("MSFT")->record()[sec1::kSession] = 0;
    RTSecCache::SecCache::find("MSFT")->record()[sec1::kSession + 1] = 0;
  }
  // Freed only here, since the same list went out with every reply above.
  freeHolidaysInfo(three);
}

}  // namespace
