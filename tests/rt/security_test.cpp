// Real-time securities, session securities, lists and the exchange table.
#include <cstring>
#include <memory>
#include <string>

#include "platform/win32/clock.h"
#include "rt/cache/seccache.h"
#include "rt/rtexchange.h"
#include "rt/rtseclist.h"
#include "rt/rtsesssecurity.h"
#include "rt/session/sessioninfo.h"
#include "rt/symbolmap.h"
#include "zevrt_fixture.h"

namespace {

using zevrt_test::ZevRTTest;

// Writes down what the library hands it.
class Probe : public RTSessSecurity {
 public:
  // Keeps one ReqEODCallback call. The records are held by value, so a test can look at them after
  // the callback has returned, whatever becomes of the array it was given.
  struct Eod {
    uint32_t id;
    int32_t count;
    int32_t done;
    std::vector<RTPRICEREC> records;
  };
  int changed = 0;
  int closed = 0;
  int fields = 0;
  // Handed back by IsReadyForRTCallback. A test sets it to false to hold end-of-day delivery back
  // and to true to let it go on.
  bool ready = true;
  std::vector<Eod> eod;

  // Counts the reply and then passes it to the base, which fills the record. Without that call the
  // getters would stay empty. The end-of-batch marker is not counted here: six fields and one
  // marker leave the count at 6.
  int ReqSecCallback(uint32_t id, int32_t status, int32_t field, int32_t type, void* value) override {
    ++fields;
    return RTSessSecurity::ReqSecCallback(id, status, field, type, value);
  }
  void OnSecChanged() override { ++changed; }
  void OnSecClosed() override {
    ++closed;
    RTSessSecurity::OnSecClosed();
  }
  bool IsReadyForRTCallback() override { return ready; }
  // The closing call comes with a null array, so the range is copied only when there is one. For a
  // non-null array, count must be its true length.
  bool ReqEODCallback(uint32_t id, int32_t count, int32_t done, RTPRICEREC* records) override {
    eod.push_back({id, count, done, records ? std::vector<RTPRICEREC>(records, records + count) : std::vector<RTPRICEREC>{}});
    return true;
  }
};

// Plays the client's part by calling the callback stored in the request with the request's own
// user value. The id is a separate argument so that a test can reply under an id that does not
// match. The result is the callback's own, 0 when its target is gone.
int fieldReply(fakeclient::Request& r, uint32_t id, int32_t status, int32_t field, int32_t type, void* value) {
  return reinterpret_cast<RTFieldCallback>(r.callback)(id, status, field, type, value, r.user);
}
// Sends the address of a parameter, which is gone once this returns, so the callback has to read
// the value during the call.
int fieldReply(fakeclient::Request& r, int32_t field, double value) {
  return fieldReply(r, r.id, 0, field, RTVALUE_DOUBLE, &value);
}
// The callback takes a plain void pointer for all value types, hence the cast that drops const.
int textReply(fakeclient::Request& r, int32_t field, const char* text) {
  return fieldReply(r, r.id, 0, field, RTVALUE_TEXT, const_cast<char*>(text));
}
// Status 0 with field 0 and no value ends a batch. It carries no data and is what makes
// OnSecChanged fire.
int endBatch(fakeclient::Request& r) { return fieldReply(r, r.id, 0, 0, 0, nullptr); }

// Takes prices in the order open, high, low, close, but the record stores open, close, high, low,
// so the initializer reorders them. The open interest defaults to a non-zero value because zero is
// treated as missing on arrival.
RTPRICEREC rec(uint32_t date, float open, float high, float low, float close, int32_t oi = 7) {
  return RTPRICEREC{date, 100, open, close, high, low, oi};
}

class Securities : public ZevRTTest {
 protected:
  // The symbol map is global. Clearing it keeps an alias set by one test from changing the request
  // symbols of the next.
  void TearDown() override {
    appSymbolMap.Clear();
    ZevRTTest::TearDown();
  }
};

// Sends fields as text, double, float and int, and checks that the change notice waits for the end
// marker, then that a closed request takes no more replies.
TEST_F(Securities, AFieldBatchFiresOneChange) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  ASSERT_EQ(sec.ReqSecurity("ibm", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_QUOTE_SYMBOLS), 1);
  fakeclient::Request* r = s.last("quotes");
  ASSERT_NE(r, nullptr);
  // The symbol goes out in upper case with its terminating NUL. The explicit length of 4 keeps
  // that NUL in the expected string, which would otherwise stop at three characters.
  EXPECT_EQ(r->symbols, std::string("IBM\0", 4));
  EXPECT_EQ(r->fields, RTDefaultFieldList());
  EXPECT_EQ(r->limit, SERVICE_QUOTE_SYMBOLS);
  EXPECT_EQ(sec.GetRequestId(), r->id);

  textReply(*r, RTF_SYMBOL, "IBM");  // differs in case only: the symbol stays
  textReply(*r, RTF_DESCRIPTION, "International Business Machines");
  fieldReply(*r, RTF_LAST, 123.25);
  float prev = 120.5f;
  fieldReply(*r, r->id, 0, RTF_PREV_CLOSE, RTVALUE_FLOAT, &prev);
  // Direction and exchange are not stored as sent: -3 reads back as 2, and 0x1FF reads back as
  // 0xFF, the largest value one byte holds.
  int32_t down = -3;
  fieldReply(*r, r->id, 0, RTF_DIRECTION, RTVALUE_INT, &down);
  int32_t exchange = 0x1FF;
  fieldReply(*r, r->id, 0, RTF_EXCHANGE, RTVALUE_INT, &exchange);
  EXPECT_EQ(sec.changed, 0);
  endBatch(*r);
  EXPECT_EQ(sec.changed, 1);
  EXPECT_EQ(sec.fields, 6);

  EXPECT_STREQ(sec.GetSymbol(), "ibm");
  EXPECT_STREQ(sec.GetDescription(), "International Business Machines");
  EXPECT_FLOAT_EQ(sec.GetLastTrade(), 123.25f);
  EXPECT_FLOAT_EQ(sec.GetPrevClose(), 120.5f);
  EXPECT_EQ(sec.GetDirection(), 2);
  EXPECT_EQ(sec.GetExchangeCode(), 0xFF);

  // A reply for another request id, or after the request ended, is ignored.
  fieldReply(*r, r->id + 1, 0, RTF_LAST, RTVALUE_DOUBLE, nullptr);
  // A negative status on field 0 ends the request: OnSecClosed runs once and the id drops to 0.
  // The price of 1.0 sent next under the old id therefore finds no match, and 123.25 stays.
  fieldReply(*r, r->id, -1, 0, 0, nullptr);
  EXPECT_EQ(sec.closed, 1);
  EXPECT_EQ(sec.GetRequestId(), 0u);
  fieldReply(*r, RTF_LAST, 1.0);
  EXPECT_FLOAT_EQ(sec.GetLastTrade(), 123.25f);
}

// The value arrives as an untyped pointer, so the type code alone says how to read it. Reading the
// float 37.25 as a double or an int would give a wrong strike or run past the variable.
TEST_F(Securities, StrikeFollowsTheValueType) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBMAX", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request* r = s.last("quotes");
  ASSERT_NE(r, nullptr);
  double d = 42.5;
  float f = 37.25f;
  int32_t i = 40;
  struct Case {
    int32_t type;
    void* value;
    float strike;
  } cases[] = {{RTVALUE_DOUBLE, &d, 42.5f}, {RTVALUE_FLOAT, &f, 37.25f}, {RTVALUE_INT, &i, 40.0f}};
  for (const Case& c : cases) {
    fieldReply(*r, r->id, 0, RTF_STRIKE, c.type, c.value);
    EXPECT_FLOAT_EQ(sec.GetStrike(), c.strike) << c.type;
  }
  uint32_t expiration = 3900000000u;  // above the signed range: kept whole
  fieldReply(*r, r->id, 0, RTF_EXPIRATION, RTVALUE_INT, &expiration);
  EXPECT_EQ(sec.GetExpiration(), 3900000000u);
  textReply(*r, RTF_UNDERLYING, "IBM");
  EXPECT_STREQ(sec.GetUnderlying(), "IBM");
}

TEST_F(Securities, RepliesNeverReachADestroyedSecurity) {
  fakeclient::State& s = connect();
  auto sec = std::make_unique<Probe>();
  sec->readSessHolInfo(false);
  sec->ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  EODDATA from{1, 2, 2024, 0, 0};
  ASSERT_TRUE(sec->RequestEOD(&from, 0, SERVICE_NONE));
  // The requests are copied so that their callbacks and user values can still be used after the
  // security is gone. The user values then refer to a dead object, which the callbacks have to
  // detect without touching it.
  fakeclient::Request quotes = *s.last("quotes");
  fakeclient::Request eod = *s.last("eod");
  sec.reset();
  // The destructor closed both requests.
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), quotes.id), s.closedIds.end());
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), eod.id), s.closedIds.end());
  // A late reply finds nobody.
  double last = 1.0;
  // A result of 0 shows that the reply was dropped. The same holds for the end-of-day callback
  // below, which has its own user value.
  EXPECT_EQ(fieldReply(quotes, quotes.id, 0, RTF_LAST, RTVALUE_DOUBLE, &last), 0);
  RTPRICEREC r = rec(2460000, 1, 2, 0.5f, 1.5f);
  EXPECT_EQ(reinterpret_cast<RTEodCallback>(eod.callback)(eod.id, 1, 1, &r, eod.user), 0);
}

TEST_F(Securities, EndOfDayRecordsAreNormalisedMergedAndReplayed) {
  // The manual clock goes in before the connection and the requests, so the delivery timer moves
  // only when the test advances it.
  platform::ManualClock clock(1000);
  platform::ScopedClock installed(clock);
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  EODDATA from{1, 2, 2024, 0, 0};
  ASSERT_TRUE(sec.RequestEOD(&from, 0, SERVICE_NONE));
  fakeclient::Request* r = s.last("eod");
  ASSERT_NE(r, nullptr);
  // Captures r by reference, so once r points at the second request further down, the same lambda
  // replies to that one. An empty batch is sent as a null pointer with count 0.
  auto reply = [&](uint32_t id, std::vector<RTPRICEREC> batch, int done) {
    return reinterpret_cast<RTEodCallback>(r->callback)(id, static_cast<int32_t>(batch.size()), done,
                                                         batch.empty() ? nullptr : batch.data(), r->user);
  };

  // The newer batch first, then an older one that ends on the same date.
  reply(r->id, {rec(103, 0, 0, 0, 12.5f, 0), rec(104, 10, 11, 9, 10.5f), rec(105, 10, 11, 9, 10.75f)}, 0);
  reply(r->id + 7, {rec(50, 1, 1, 1, 1)}, 1);  // not the current request: ignored
  // This batch ends on date 103, where the first one began. The two are joined there and the
  // shared date is kept once, so 3 + 3 records become 5, and the close of 103 changes from 12.5 to
  // 12.75.
  reply(r->id, {rec(101, 9, 9, 9, 9), rec(102, 9, 9, 9, 9.5f), rec(103, 12, 13, 11, 12.75f)}, 1);
  reply(r->id, {}, 1);  // the end
  EXPECT_TRUE(sec.eod.empty());  // delivered by the timer only

  // One advance brings two calls: the five merged records with done set to 1, then an empty call
  // with done set to -1 that tells the receiver nothing more will come.
  clock.advance(300);
  ASSERT_EQ(sec.eod.size(), 2u);
  EXPECT_EQ(sec.eod[0].id, r->id);
  EXPECT_EQ(sec.eod[0].count, 5);
  EXPECT_EQ(sec.eod[0].done, 1);
  std::vector<uint32_t> dates;
  for (const auto& x : sec.eod[0].records) dates.push_back(x.date);
  EXPECT_EQ(dates, (std::vector<uint32_t>{101, 102, 103, 104, 105}));
  // Index 2 is date 103. An open of 12 shows that the whole later record was taken, since the
  // earlier one had no open and would have shown its close, 12.5.
  const RTPRICEREC& shared = sec.eod[0].records[2];
  EXPECT_FLOAT_EQ(shared.close, 12.75f);  // the later batch's values
  EXPECT_FLOAT_EQ(shared.open, 12.0f);
  EXPECT_EQ(sec.eod[1].count, 0);  // the closing call
  EXPECT_EQ(sec.eod[1].done, -1);
  EXPECT_EQ(sec.eod[1].records.size(), 0u);

  // Normalised on arrival: open, high and low take the close; no open
  // interest means missing.
  sec.eod.clear();
  // The second round never sends the done flag, so it shows how a part of the answer is delivered
  // while more may follow.
  ASSERT_TRUE(sec.RequestEOD(&from, 0, SERVICE_NONE));
  r = s.last("eod");
  reply(r->id, {rec(200, 1, 1, 1, 1), rec(201, 2, 2, 2, 2), rec(202, 0, 0, 0, 12.5f, 0)}, 0);
  // The timer runs while the receiver is not ready. The records must survive that run, because the
  // next one, after ready is set again, has to deliver all three.
  sec.ready = false;
  clock.advance(300);
  EXPECT_TRUE(sec.eod.empty());  // not ready: kept
  sec.ready = true;
  clock.advance(300);
  ASSERT_EQ(sec.eod.size(), 2u);
  // Of the dates 200, 201 and 202, the first call carries 201 and 202 and the second carries 200.
  EXPECT_EQ(sec.eod[0].count, 2);  // without the done flag: all but the first ...
  EXPECT_EQ(sec.eod[0].records[0].date, 201u);
  EXPECT_EQ(sec.eod[1].count, 1);  // ... then the first alone, not done
  EXPECT_EQ(sec.eod[1].done, 0);
  EXPECT_EQ(sec.eod[1].records[0].date, 200u);
  // 202 was the last of the batch and is delivered with the others.
  EXPECT_FLOAT_EQ(sec.eod[0].records[1].high, 12.5f);
  EXPECT_FLOAT_EQ(sec.eod[0].records[1].low, 12.5f);
  EXPECT_FLOAT_EQ(sec.eod[0].records[1].open, 12.5f);
  EXPECT_EQ(sec.eod[0].records[1].openInterest, -32080);
}

// There is no connection here. ReqSecurity still returns 1, so its result does not tell whether a
// request went out; GetLastError and IsRequested do.
TEST_F(Securities, OfflineRequestsAnswerAtOnce) {
  Probe sec;
  sec.readSessHolInfo(false);
  EXPECT_EQ(sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE), 1);
  EXPECT_EQ(sec.GetLastError(), -1);
  EXPECT_FALSE(sec.IsRequested());
  EODDATA from{1, 2, 2024, 0, 0};
  EXPECT_FALSE(sec.RequestEOD(&from, 0, SERVICE_NONE));
  // RequestEOD returns false but has already called back with no records and done set to 1. No
  // clock was advanced, so the answer comes inside the call and a caller must be prepared for
  // that.
  ASSERT_EQ(sec.eod.size(), 1u);
  EXPECT_EQ(sec.eod[0].count, 0);
  EXPECT_EQ(sec.eod[0].done, 1);
  EXPECT_EQ(sec.ReqSessionInfo(), 0);  // no cache entry: no session request
  EXPECT_FALSE(sec.RequestTick(0, 0, 1, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, SERVICE_NONE));
}

TEST_F(Securities, AccessorsStayInsideTheCallersBuffer) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  textReply(*s.last("quotes"), RTF_DESCRIPTION, "International Business Machines");

  char buf[8];
  // Filling the buffer with a known letter makes a write past the given size visible. With size 5,
  // four characters and the NUL take indexes 0 to 4, and index 5 must still hold the x.
  std::memset(buf, 'x', sizeof buf);
  // Starts at a value the accessors do not report in this test, so the 0 expected below proves
  // that the status was really written.
  int32_t status = 99;
  EXPECT_EQ(sec.GetSecCurrDesc(buf, 5, &status), 4);
  EXPECT_STREQ(buf, "Inte");
  EXPECT_EQ(buf[5], 'x');
  EXPECT_EQ(status, 0);

  std::memset(buf, 'x', sizeof buf);
  // On failure the buffer still receives an empty string, so a caller that ignores the status does
  // not read the old contents.
  EXPECT_EQ(sec.GetSecName(buf, 5, &status), 0);
  EXPECT_EQ(status, -2);  // no cache entry
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(sec.GetSecEPS(&status), 0.0f);
  EXPECT_EQ(status, -2);

  // A security that has received no fields reports -4, apart from the -2 above for a missing cache
  // entry. The returned 0 alone would look like a real price.
  Probe blank;
  EXPECT_EQ(blank.GetSecCurrDesc(buf, sizeof buf, &status), 0);
  EXPECT_EQ(status, -4);
  EXPECT_EQ(blank.GetSecLastTrade(&status), 0.0);
  EXPECT_EQ(status, -4);
}

TEST_F(Securities, RequestSymbolsAndComparisons) {
  // Maps the alias IBM.N to IBM. The request symbol then names both, separated by a newline, but
  // in this table only for type NEW without the server naming flag. MSFT has no alias and goes out
  // alone.
  appSymbolMap.SetAt("IBM.N", "IBM");
  struct Case {
    const char* symbol;
    RTSecurityType type;
    uint8_t flags;
    const char* request;
  } cases[] = {
      {"ibm", RTSEC_TYPE_NEW, 0, "IBM\nIBM.N"},
      {"ibm", RTSEC_TYPE_INDEX, 0, "IBM"},
      {"ibm", RTSEC_TYPE_ANY, 0, "IBM"},
      {"ibm", RTSEC_TYPE_NEW, RTSec_Base::kServerNaming, "IBM"},
      {"msft", RTSEC_TYPE_NEW, 0, "MSFT"},
  };
  for (const Case& c : cases) {
    RTSec_Base item;
    item.SetSymbol(c.symbol);
    item.SetFlags(c.flags);
    int32_t type = c.type;
    // The type is set by playing a type field into the record, the way a reply would do it, so no
    // connection is needed.
    item.ReqSecCallback(0, 0, RTF_TYPE, RTVALUE_INT, &type);
    EXPECT_STREQ(item.GetReqSymbol(), c.request) << c.symbol << " " << c.type;
  }

  RTSec_Base a, b;
  a.SetSymbol("A");
  b.SetSymbol("B");
  EXPECT_EQ(a.compareTo(b, 1), -1);
  EXPECT_EQ(b.compareTo(a, 1), 1);
  RTSecurity x, y;
  x.SetSymbol("A");
  y.SetSymbol("B");
  // RTSecurity answers 0 for these keys although the symbols differ, while the base orders A
  // before B under key 1. A sort on one of these keys treats such rows as equal.
  for (int key : {1, 2, 4, int{'%'}, int{'*'}, int{','}, int{'/'}}) EXPECT_EQ(x.compareTo(y, key), 0) << key;
}

// Rows that keep cells of their own skip the base for fields it does not
// keep: those must leave the record as it was, whatever their value.
TEST_F(Securities, FieldsOutsideTheKeptSetLeaveTheRecordAsItWas) {
  // Joins the nine kept values into one string, so a single comparison covers them all. A newly
  // kept field needs its getter added here, or the loop below reports it as changing nothing.
  auto state = [](const RTSec_Base& s) {
    return std::string(s.GetSymbol()) + "|" + std::string(s.GetDescription()) + "|" + std::to_string(s.GetType()) +
           "|" + std::to_string(s.GetLastTrade()) + "|" + std::to_string(s.GetPrevClose()) + "|" +
           std::to_string(s.GetBitFlags()) + "|" + std::to_string(s.GetExchangeCode()) + "|" +
           std::to_string(s.GetDisplayType()) + "|" + std::to_string(s.GetDirection());
  };
  char text[] = "77";
  double d = 77.0;
  float f = 77.0f;
  int32_t i = 77;
  int kept = 0;
  // Goes through all field codes that fit in one byte and sends each in four value types, since a
  // field may react to one type and ignore another. A fresh record per field keeps changes from
  // adding up.
  for (int field = 0; field < 256; ++field) {
    RTSec_Base item;
    item.SetSymbol("IBM");
    const std::string before = state(item);
    item.ReqSecCallback(0, 0, field, RTVALUE_TEXT, text);
    item.ReqSecCallback(0, 0, field, RTVALUE_DOUBLE, &d);
    item.ReqSecCallback(0, 0, field, RTVALUE_FLOAT, &f);
    item.ReqSecCallback(0, 0, field, RTVALUE_INT, &i);
    if (RTSec_Base::KeepsField(field)) {
      ++kept;
      EXPECT_NE(state(item), before) << "field " << field << " is kept but changes nothing";
    } else {
      EXPECT_EQ(state(item), before) << "field " << field << " changes the record but is not kept";
    }
  }
  // Guards the size of the kept set. Adding or removing a field in KeepsField means changing this
  // number too.
  EXPECT_EQ(kept, 9);
}

// A row takes its prices inline where they come as doubles: the record ends
// as ReqSecCallback leaves it, and every other reply is left to it.
TEST_F(Securities, APriceKeptInlineLeavesTheRecordAsReqSecCallbackDoes) {
  auto prices = [](const RTSec_Base& s) {
    return std::to_string(s.GetLastTrade()) + "|" + std::to_string(s.GetPrevClose());
  };
  // 101.125 is 101 plus one eighth, which float and double both hold exactly, so rounding cannot
  // cause a difference between the two paths.
  double d = 101.125;
  float f = 101.125f;
  int32_t i = 101;
  char text[] = "101.125";
  struct Case {
    int32_t status, field, type;
    void* value;
    bool inlined;
  };
  // The first two cases meet all conditions: status 0, a last or previous close price, type double
  // and a non-null value. The others break one condition apiece and must be refused.
  const Case cases[] = {
      {0, RTF_LAST, RTVALUE_DOUBLE, &d, true},   {0, RTF_PREV_CLOSE, RTVALUE_DOUBLE, &d, true},
      {-1, RTF_LAST, RTVALUE_DOUBLE, &d, false}, {0, RTF_LAST, RTVALUE_DOUBLE, nullptr, false},
      {0, RTF_LAST, RTVALUE_FLOAT, &f, false},   {0, RTF_PREV_CLOSE, RTVALUE_INT, &i, false},
      {0, RTF_LAST, RTVALUE_TEXT, text, false},  {0, RTF_BID, RTVALUE_DOUBLE, &d, false},
      {0, RTF_TYPE, RTVALUE_DOUBLE, &d, false},
  };
  for (const Case& c : cases) {
    RTSec_Base byBase, inlined;
    byBase.ReqSecCallback(0, c.status, c.field, c.type, c.value);
    // The result tells the caller whether the reply has been dealt with. On false the record is
    // untouched, and the reply still has to go to ReqSecCallback.
    const bool taken = inlined.KeepPrice(c.status, c.field, c.type, c.value);
    EXPECT_EQ(taken, c.inlined) << "field " << c.field << " type " << c.type << " status " << c.status;
    if (taken)
      EXPECT_EQ(prices(inlined), prices(byBase)) << "field " << c.field;
    else
      EXPECT_EQ(prices(inlined), prices(RTSec_Base())) << "a reply not taken changes nothing";
  }
}

TEST_F(Securities, SessionHoldersAreCountedAndCopiesKept) {
  Probe sec;
  // A new holder starts with one use, the test's own. Handing it to the security adds a second,
  // which gives the 2 checked below.
  auto* session = new CSessionInfo;
  auto* holidays = new CHolidaysInfo(allocHolidaysInfo(2));
  sec.setSessHolInfo(session, holidays, 7);
  EXPECT_EQ(session->useCount(), 2);
  EXPECT_EQ(session->owner, 7);
  // Setting the same pair again must not add a use, or the count would never come back to zero and
  // the holders would leak.
  sec.setSessHolInfo(session, holidays, 7);  // the same pair: unchanged
  EXPECT_EQ(session->useCount(), 2);
  EXPECT_EQ(holidays->useCount(), 2);
  // Gives up the test's own uses, which leaves the security with the last ones. After the next
  // call both pointers are dead and must not be read.
  releaseSessionInfo(session);
  releaseHolidaysInfo(holidays);
  sec.setSessHolInfo(nullptr, nullptr, 0);  // the last uses: both go
  EXPECT_EQ(sec.sessionRulesAre(), nullptr);

  // Session replies keep one copy each; a reply without holidays keeps the old ones.
  sec.SetSessionRequestId(55);
  CSessionInfo rules;
  rules.chTimeZone = 18;
  HOLIDAYS_INFO* block = allocHolidaysInfo(3);
  // The user value is the address of the RTSec_Base part, so the cast to that type comes before
  // the conversion to an integer. With several bases, the address of the full object could differ
  // from it.
  uintptr_t user = reinterpret_cast<uintptr_t>(static_cast<RTSec_Base*>(&sec));
  EXPECT_EQ(RTSecurity::ReqSessCallbackHelper(55, 0, static_cast<SESSION_INFO*>(&rules), block, user), 1);
  rules.chTimeZone = 19;
  EXPECT_EQ(RTSecurity::ReqSessCallbackHelper(55, 0, static_cast<SESSION_INFO*>(&rules), nullptr, user), 1);
  // Id 54 is not the session request set above, yet the helper returns 1 as it does for a match.
  // It returns 0 further down, when the user value is 0.
  EXPECT_EQ(RTSecurity::ReqSessCallbackHelper(54, 0, static_cast<SESSION_INFO*>(&rules), nullptr, user), 1);
  ASSERT_NE(sec.GetSessionCopy(), nullptr);
  // The second reply replaced the time zone 18 with 19, while the three holidays of the first
  // reply are still there because the second brought none.
  EXPECT_EQ(sec.GetSessionCopy()->chTimeZone, 19);
  ASSERT_NE(sec.GetHolidayCopy(), nullptr);
  EXPECT_EQ(sec.GetHolidayCopy()->sNumHolidays, 3);
  freeHolidaysInfo(block);
  EXPECT_EQ(RTSecurity::ReqSessCallbackHelper(55, 0, nullptr, nullptr, 0), 0);

  Probe copy;
  // The cast picks the assignment of RTSessSecurity, so the counters and records of the probe are
  // left out of the copy.
  static_cast<RTSessSecurity&>(copy) = sec;
  EXPECT_NE(copy.GetSessionCopy(), sec.GetSessionCopy());  // each frees its own
  EXPECT_EQ(copy.GetSessionRequestId(), 0u);               // requests are not shared
}

class Lists : public ZevRTTest {};

// Records the list's notifications.
class ProbeList : public RTSecList {
 public:
  // Kept in order of arrival as short strings, so one comparison checks the kind, the index and
  // the sequence of the notices.
  std::vector<std::string> events;
  void OnSecListStart(int count) override {
    events.push_back("start:" + std::to_string(count));
    RTSecList::OnSecListStart(count);
  }
  void OnSecListStop(void*) override { events.push_back("stop"); }
  void OnSecChanged(int index) override { events.push_back("changed:" + std::to_string(index)); }
  void OnSecClosed(int index) override { events.push_back("closed:" + std::to_string(index)); }
};

TEST_F(Lists, BatchesSkipExcludedItemsAndNumberTheRest) {
  fakeclient::State& s = bind();
  ProbeList list;
  list.SetDefaultFields("\x01\x04");
  list.SetServiceLimit(SERVICE_CUSTOM_PAGES);
  // The literal adds its own NUL after the last one written, so the list ends with two NULs, which
  // mark its end.
  const char symbols[] = "AA\0BB\0CC\0";
  list.SecRequest(symbols, RTSEC_TYPE_NEW, nullptr, 1);  // not connected yet: no request
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(s.count("clientReqSecurities"), 0);
  // The flag is set between the two requests. The item stays in the list at index 1 but is left
  // out of the batch sent next.
  list.At(1)->SetFlags(RTSec_Base::kExcluded);
  ASSERT_EQ(RTServer::Connect("user", "secret", 1, 0, 1), 0);
  ASSERT_EQ(list.SecRequest(0, -1), 1);
  fakeclient::Request* r = s.last("quotes");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->symbols, std::string("AA\0CC\0", 6));
  EXPECT_EQ(r->count, 2);
  EXPECT_EQ(r->limit, SERVICE_CUSTOM_PAGES);
  EXPECT_EQ(list.At(0)->GetRequestId(), r->id);
  EXPECT_EQ(list.At(1)->GetRequestId(), 0u);
  // Ids count the symbols sent, not the places in the list. CC is at index 2 but was sent second,
  // so it gets the first id plus 1.
  EXPECT_EQ(list.At(2)->GetRequestId(), r->id + 1);

  // One item unavailable, the others unaffected.
  fieldReply(*r, r->id + 1, -2, 0, 0, nullptr);
  // The status -2 was sent under the second id, and the list had to turn that id back into index
  // 2, which is the index shown in the closed event.
  EXPECT_FALSE(list.At(2)->IsAvailable());
  EXPECT_TRUE(list.At(0)->IsAvailable());
  EXPECT_EQ(list.At(0)->GetRequestId(), r->id);
  double last = 10.5;
  fieldReply(*r, r->id, 0, RTF_LAST, RTVALUE_DOUBLE, &last);
  fieldReply(*r, r->id, 0, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(list.At(0)->GetLastTrade(), 10.5f);
  EXPECT_EQ(list.events, (std::vector<std::string>{"closed:2", "changed:0"}));

  // The symbol list still names the excluded BB. Its length is 10: three symbols of two letters
  // with a NUL after each, and one more NUL at the end.
  EXPECT_EQ(list.SecSymbolList(), CString(std::string("AA\0BB\0CC\0\0", 10)));
  uint32_t first = r->id;
  list.Clear();
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), first), s.closedIds.end());
}

TEST_F(Lists, OfflineBatchesLeaveEveryIdZero) {
  ProbeList list;
  const char symbols[] = "AA\0BB\0";
  // The items are created even without a connection, but their ids stay 0, so a later reply cannot
  // be matched to them by mistake.
  list.SecRequest(symbols, RTSEC_TYPE_NEW, "\x01", 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.GetRequestId(), 0u);
  for (RTSec_Base* item : list) EXPECT_EQ(item->GetRequestId(), 0u);
  ProbeList empty;
  EXPECT_EQ(empty.SecRequest(0, -1), 0);
}

TEST_F(Lists, RankedRefreshesAppendAtTheEnd) {
  fakeclient::State& s = connect();
  ProbeList list;
  list.SetDefaultFields("\x01\x04");
  uint32_t id = list.SecRankedList(1, 2, -1, SERVICE_RANKED_PAGES);
  ASSERT_NE(id, 0u);
  fakeclient::Request* r = s.last("ranked");
  // In a ranked reply the status counts down the items still to come, this one included. Status 2
  // opens a refresh of two and status 1 marks its last item, whose end marker brings the stop
  // notice.
  auto refresh = [&](const char* a, const char* b) {
    fieldReply(*r, id, 2, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>(a));
    fieldReply(*r, id, 2, 0, 0, nullptr);
    fieldReply(*r, id, 1, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>(b));
    fieldReply(*r, id, 1, 0, 0, nullptr);
  };
  refresh("XX", "YY");
  // The second refresh does not overwrite the first. Its items go to indexes 2 and 3, as the
  // changed events below show.
  refresh("ZZ", "WW");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_STREQ(list.At(0)->GetSymbol(), "XX");
  EXPECT_STREQ(list.At(1)->GetSymbol(), "YY");
  EXPECT_STREQ(list.At(2)->GetSymbol(), "ZZ");
  EXPECT_STREQ(list.At(3)->GetSymbol(), "WW");
  EXPECT_EQ(list.events, (std::vector<std::string>{"start:2", "changed:0", "changed:1", "stop", "start:2",
                                                   "changed:2", "changed:3", "stop"}));
  EXPECT_EQ(list.GetRequestId(), id);  // a ranked list keeps listening

  // A refresh that claims a million items, then a reply that would leap
  // far ahead: nothing is created for the gap.
  fieldReply(*r, id, 1000000, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>("QQ"));
  // The claimed million adds one item, QQ, and takes the size from 4 to 5. The status of 0 sent
  // next would land far beyond the end, so it is dropped.
  EXPECT_EQ(list.size(), 5u);
  fieldReply(*r, id, 0, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>("RR"));
  EXPECT_EQ(list.size(), 5u);
  // A ranked request does not end with its last item, so it has to be closed explicitly.
  list.CloseEvent();
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), id), s.closedIds.end());
}

TEST_F(Lists, NamedListsAndOptionChains) {
  fakeclient::State& s = connect();
  ProbeList list;
  list.SetDefaultFields("\x01");
  uint32_t named = list.SecList("DOW30", RTSEC_TYPE_NEW, SERVICE_DOW30_PAGES);
  ASSERT_NE(named, 0u);
  fakeclient::Request* r = s.last("list");
  fieldReply(*r, named, 1, RTF_SYMBOL, RTVALUE_TEXT, const_cast<char*>("AA"));
  fieldReply(*r, named, 1, 0, 0, nullptr);
  // Status 1 with an end marker was the last item of the list. Unlike a ranked list, a named one
  // is then complete.
  EXPECT_EQ(list.GetRequestId(), 0u);  // a finished list drops its id
  EXPECT_EQ(list.size(), 1u);

  RTSec_OptionFilter filter{};
  filter.bytes[0] = 9;
  uint32_t chain = list.SecOptionChain("ibm", RTSEC_TYPE_NEW, filter, SERVICE_OPTION_PAGES);
  r = s.last("list");
  EXPECT_EQ(r->id, chain);
  EXPECT_EQ(r->symbols, "IBM");
  // The option filter travels as a block of 24 bytes, and its first byte shows that the contents
  // were passed on unchanged at the front.
  ASSERT_EQ(r->block.size(), 24u);
  EXPECT_EQ(r->block[0], 9);
  // Asking again while the first chain is still open closes that request before the list follows
  // the new id, so replies to the old one no longer count.
  uint32_t again = list.SecOptionChain("ibm", RTSEC_TYPE_NEW, filter, SERVICE_OPTION_PAGES);
  EXPECT_NE(std::find(s.closedIds.begin(), s.closedIds.end(), chain), s.closedIds.end());
  EXPECT_NE(again, chain);
}

TEST_F(Lists, RepliesNeverReachADestroyedList) {
  fakeclient::State& s = connect();
  auto list = std::make_unique<ProbeList>();
  list->SetDefaultFields("\x01");
  const char symbols[] = "AA\0";
  list->SecRequest(symbols, RTSEC_TYPE_NEW, nullptr, 1);
  // Copied before the list is destroyed, so the callback can be called with a user value whose
  // list no longer exists.
  fakeclient::Request r = *s.last("quotes");
  list.reset();
  EXPECT_EQ(fieldReply(r, r.id, 0, 0, 0, nullptr), 0);
}

class Exchanges : public ZevRTTest {};

TEST_F(Exchanges, FieldsAreFoundOrReportedMissing) {
  // Nothing is bound yet, so the lookup fails with -1 before the exchange number matters.
  RTExchange unbound(3);
  int32_t status = 0;
  EXPECT_EQ(unbound.GetExchangeStartHour(&status), 0);
  EXPECT_EQ(status, -1);

  fakeclient::State& s = connect();
  s.exchangeNumbers[{3, RTExchange::TableId(RTExchange::EXCH_START_HOUR)}] = 9;
  // A stored zero and a missing entry both return 0. Only the status separates them: 0 for the
  // closing minute here, -4 for the closing hour, which is not in the table.
  s.exchangeNumbers[{3, RTExchange::TableId(RTExchange::EXCH_CLOSE_MIN)}] = 0;  // present and zero
  s.exchangeTexts[{3, RTExchange::TableId(RTExchange::EXCH_LONG_NAME)}] = "New York Stock Exchange";

  RTExchange nyse;
  EXPECT_EQ(nyse.GetExchangeStartHour(&status), 0);
  EXPECT_EQ(status, -2);  // no exchange set
  nyse.SetExchange(3);
  // A null status pointer makes the call fail with -2 even though the table holds 9 for this
  // field. The reason can then be read from GetLastError.
  EXPECT_EQ(nyse.GetExchangeStartHour(nullptr), 0);
  EXPECT_EQ(nyse.GetLastError(), -2);

  EXPECT_EQ(nyse.GetExchangeStartHour(&status), 9);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(nyse.GetExchangeCloseMin(&status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(nyse.GetExchangeCloseHour(&status), 0);
  EXPECT_EQ(status, -4);
  // Nine bytes hold the eight letters of New York and the NUL. The longer name is cut to fit, and
  // the status is still 0.
  char name[9];
  EXPECT_EQ(nyse.GetExchangeLongName(name, sizeof name, &status), 8);
  EXPECT_STREQ(name, "New York");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(nyse.GetExchangeCurrency(name, sizeof name, &status), 0);
  EXPECT_EQ(status, -4);
  EXPECT_EQ(nyse.GetLastError(), -4);
}

}  // namespace
