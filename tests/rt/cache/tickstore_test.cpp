// Tick and minute-bar stores: file names, ranges in the tick file, answers
// from the file before the server, live minute bars.
#include "rt/cache/tickstore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cache_fixture.h"
#include "platform/storage/storage.h"
#include "rtcache_util.h"

namespace {

using namespace rtcache_test;
using RTSecCache::dateValueFromUnix;
using RTSecCache::TickStore;

// Copies the ticks as raw bytes and does not sort them: the caller must list them newest first.
std::vector<uint8_t> ticksNewestFirst(std::vector<TICKREC> t) {
  std::vector<uint8_t> b(t.size() * sizeof(TICKREC));
  std::memcpy(b.data(), t.data(), b.size());
  return b;
}

// RequestTick with the locals that need no conversion.
bool requestTicks(Probe& sec, uint32_t start, uint32_t end, int16_t bar) {
  // A zero time stays zero through the conversion, so an end of 0 reaches the request as an open
  // end.
  return sec.RequestTick(dateValueFromUnix(start), dateValueFromUnix(end), bar, 0, 2, 0, 0, 0, 0, 198, nullptr, 0, 0, 0, 0,
                         SERVICE_NONE);
}

// Plays the server's part: it calls the callback kept in the request with that request's own id
// and user pointer, so the answer reaches whoever asked.
int reply(fakeclient::Request& r, int32_t count, int32_t live, int32_t kind, const void* items) {
  return reinterpret_cast<RTTickCallback>(r.callback)(r.id, count, live, kind, const_cast<void*>(items), r.user);
}

// Copies the head of the request's byte block into a typed structure, which avoids reading it
// through a misaligned pointer. The block must hold at least that many bytes.
TICKDATA blockOf(const fakeclient::Request& r) {
  TICKDATA d{};
  std::memcpy(&d, r.block.data(), sizeof d);
  return d;
}

// An escaped character becomes % and its lower-case hex value without padding, so byte 5 gives %5
// and a dot gives %2e. The folder is the first character with its case kept, or _ where the symbol
// starts with a dollar sign.
TEST(TickFiles, SymbolsAreEscapedIntoTheirFolders) {
  struct Case {
    const char* symbol;
    const char* path;
  } cases[] = {
      {"BRK.A", "/c/B/BRK%2eA.tik"},
      {"ibm", "/c/i/ibm.tik"},
      {"$SPX", "/c/_/$SPX.tik"},
      {"A\x05Z", "/c/A/A%5Z.tik"},
      {"X@-_#", "/c/X/X@-_#.tik"},
      {"A B/C", "/c/A/A%20B%2fC.tik"},
  };
  for (const Case& c : cases) EXPECT_EQ(RTSecCache::tickFilePath("/c", c.symbol, false), c.path) << c.symbol;
  // One second below the offset would be negative in Unix time, so it becomes 0, while offset + 5
  // gives 5. Zero also maps to zero in the other direction instead of to the offset.
  EXPECT_EQ(RTSecCache::unixFromDateValue(2211988799u), 0u);
  EXPECT_EQ(RTSecCache::unixFromDateValue(2211988800u + 5), 5u);
  EXPECT_EQ(dateValueFromUnix(0), 0u);
}

class TickStores : public CacheTest {};

TEST_F(TickStores, ATickFileHeldByAnotherProcessIsNeverReplaced) {
  std::string path = tmp.file("held.tik");
  // The peer succeeds only when its open fails: it runs while the parent still holds the storage,
  // and must get null rather than a fresh file.
  Peer peer([&] { return RTSecCache::openTickStorage(path) == nullptr ? 0 : 1; });
  IStorage* root = RTSecCache::openTickStorage(path);
  ASSERT_NE(root, nullptr);
  {
    // The store works on the storage it is given, so it lives in an inner scope that ends before
    // the storage is released.
    TickStore store(root, TickStore::Kind::Minutes);
    store.storeSpan(60, 119, {});
    store.save();
  }
  EXPECT_EQ(peer.run(), 0);
  root->Release();
  // Damaged files are replaced by empty ones.
  writeBytes(path, {1, 2, 3});
  root = RTSecCache::openTickStorage(path);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->ElementNames().empty());
  root->Release();
  root = RTSecCache::openTickStorage(tmp.file("x.tik"));
  {
    TickStore store(root, TickStore::Kind::Minutes);
    EXPECT_TRUE(store.ranges().empty());
  }
  root->Release();
}

TEST_F(TickStores, SpansReplaceWhatTheyOverlapAndBrokenStreamsAreDropped) {
  std::string path = tmp.file("x.tik");
  IStorage* root = RTSecCache::openTickStorage(path);
  ASSERT_NE(root, nullptr);
  {
    TickStore store(root, TickStore::Kind::Ticks);
    store.storeSpan(100, 200, ticksNewestFirst({tick(190, 1, 1), tick(150, 1, 2), tick(120, 1, 3)}));
    store.storeSpan(300, 400, ticksNewestFirst({tick(350, 1, 4)}));
    // Overlapping the end of the first: it now ends one second before.
    store.storeSpan(160, 250, ticksNewestFirst({tick(170, 1, 5)}));
    // The first span was 100 to 200 with three ticks. The span from 160 cuts it to 159, which
    // drops the tick at 190 and leaves those at 150 and 120. The range from 300 is not touched.
    struct R {
      uint32_t start, end, count;
    } expected[] = {{100, 159, 2}, {160, 250, 1}, {300, 400, 1}};
    ASSERT_EQ(store.ranges().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(store.ranges()[i].start, expected[i].start) << i;
      EXPECT_EQ(store.ranges()[i].end, expected[i].end) << i;
      EXPECT_EQ(store.ranges()[i].count, expected[i].count) << i;
    }
    // The new span holds what the server sent for it; the older range keeps
    // the part before, newest first.
    std::vector<uint8_t> items;
    ASSERT_TRUE(store.readRange(store.ranges()[0], &items));
    // Two ticks of 13 bytes each.
    ASSERT_EQ(items.size(), 26u);
    auto* t = reinterpret_cast<TICKREC*>(items.data());
    EXPECT_EQ(uint32_t{t[0].time}, 150u);  // 13-byte ticks: fields copied, not referenced
    EXPECT_EQ(uint32_t{t[1].time}, 120u);
    // A span that ends inside a newer range takes that range's newer items.
    store.storeSpan(280, 320, ticksNewestFirst({tick(290, 1, 6)}));
    // The span 280 to 320 meets the range 300 to 400, and the two become one range from 280 to
    // 400. It holds the tick at 350 from the old range and the new one at 290, again newest first.
    ASSERT_EQ(store.ranges().back().start, 280u);
    EXPECT_EQ(store.ranges().back().end, 400u);
    ASSERT_TRUE(store.readRange(store.ranges().back(), &items));
    ASSERT_EQ(items.size(), 26u);
    EXPECT_EQ(reinterpret_cast<TICKREC*>(items.data())[0].time, 350u);
  }
  // A range stream whose header is not version 2 goes when the store opens.
  IStorage* ticks = nullptr;
  ASSERT_EQ(root->OpenStorage(u"T", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &ticks), S_OK);
  IStream* s = nullptr;
  // The stream is named by the start of its range in hex: 0x64 is 100, the first range.
  ASSERT_EQ(ticks->OpenStream(u"64", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  uint32_t one = 1;
  // Only the first four bytes are overwritten, so the rest of the stream stays as it was. The
  // stream and the inner storage are opened exclusively and must be released before the file is
  // opened again.
  s->Write(&one, 4, nullptr);
  s->Release();
  ticks->Release();
  root->Release();

  root = RTSecCache::openTickStorage(path);
  ASSERT_NE(root, nullptr);
  {
    TickStore store(root, TickStore::Kind::Ticks);
    // Of the three ranges only the one from 100 is gone; a broken stream does not take the others
    // with it.
    ASSERT_EQ(store.ranges().size(), 2u);
    EXPECT_EQ(store.ranges()[0].start, 160u);
    EXPECT_EQ(store.ranges()[1].start, 280u);
  }
  root->Release();
}

TEST_F(TickStores, StoredRangesAnswerFirstAndTheServerOnlyForTheRest) {
  // An hour back, so the whole requested span of 100 seconds lies in the past.
  const uint32_t t0 = wall - 3600;
  fakeclient::State& s = connect();
  Probe first;
  first.readSessHolInfo(false);
  first.ReqSecurity("BRK.A", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  EXPECT_TRUE(requestTicks(first, t0, t0 + 100, 1));
  fakeclient::Request* r = s.last("ticks");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(blockOf(*r).start, dateValueFromUnix(t0));
  EXPECT_EQ(blockOf(*r).end, dateValueFromUnix(t0 + 100));
  auto batch = ticksNewestFirst({tick(t0 + 90, 30, 12), tick(t0 + 50, 20, 11), tick(t0 + 10, 10, 10)});
  EXPECT_EQ(reply(*r, 3, 0, 1, batch.data()), 1);
  // A reply without items marks the end of the history. It is passed on to the security as a
  // second, empty batch.
  EXPECT_EQ(reply(*r, 0, 0, 1, nullptr), 1);
  ASSERT_EQ(first.ticks.size(), 2u);
  EXPECT_EQ(first.ticks[0].count, 3);
  EXPECT_EQ(first.ticks[1].count, 0);  // the end
  first.CloseTick();
  EXPECT_TRUE(std::ifstream(cacheDir + "/B/BRK%2eA.tik").good());

  // Offline, a span inside the stored range comes from the file alone.
  RTServer::Disconnect();
  size_t requests = s.requests.size();
  Probe second;
  second.readSessHolInfo(false);
  second.ReqSecurity("BRK.A", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  // The span from 20 to 95 lies within the stored 0 to 100. The tick at 10 is before it, so only
  // those at 90 and 50 come back, followed by the empty batch that marks the end.
  EXPECT_FALSE(requestTicks(second, t0 + 20, t0 + 95, 1));  // no request id: nothing asked
  EXPECT_EQ(s.requests.size(), requests);
  ASSERT_EQ(second.ticks.size(), 2u);
  auto got = second.all<TICKREC>(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time, dateValueFromUnix(t0 + 90));  // newest first
  EXPECT_EQ(uint32_t{got[1].time}, dateValueFromUnix(t0 + 50));
  EXPECT_EQ(second.ticks[0].live, 0);
  EXPECT_EQ(second.ticks[1].count, 0);
  second.CloseTick();

  // Connected, a start inside the range asks only from its end + 1 on.
  s.openResult = 1;
  RTServer::Connect("user", "secret", 0, 0, 1);
  Probe third;
  third.readSessHolInfo(false);
  third.ReqSecurity("BRK.A", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  // The end is open, so the file can answer only the first part. The stored range ends at 100, and
  // the server is asked from 101 on with the end still 0.
  EXPECT_TRUE(requestTicks(third, t0 + 20, 0, 1));
  r = s.last("ticks");
  EXPECT_EQ(blockOf(*r).start, dateValueFromUnix(t0 + 101));
  EXPECT_EQ(blockOf(*r).end, 0u);
}

TEST_F(TickStores, LiveTicksFoldIntoMinuteBars) {
  // The test advances this clock by hand after the live ticks and then looks at what was
  // delivered, so nothing depends on real waiting.
  platform::ManualClock clock(1000);
  platform::ScopedClock installed(clock);
  // Starting on a full hour keeps the live ticks at 5, 40 and 50 seconds inside one minute.
  const uint32_t ten = wall - wall % 3600;  // a full hour
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  // A bar value of -1 asks for minute bars, and the fake server's history arrives as bars while
  // the live data still arrives as single ticks.
  EXPECT_TRUE(requestTicks(sec, ten - 600, 0, -1));
  fakeclient::Request* r = s.last("ticks");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(blockOf(*r).bar, -1);
  RTINTRADAY_PRICEREC history[2] = {{ten - 60, 500, 9, 9.5f, 9.75f, 8.5f}, {ten - 120, 400, 8, 9, 9, 8}};
  reply(*r, 2, 0, 4, history);
  TICKREC live[2] = {tick(ten + 5, 100, 10), tick(ten + 40, 50, 11)};
  reply(*r, 2, 1, 1, live);
  clock.advance(300);

  auto bars = sec.all<RTINTRADAY_PRICEREC>(4);
  // Two bars of history and at least one made from the live ticks.
  ASSERT_GE(bars.size(), 3u);
  const RTINTRADAY_PRICEREC& bar = bars.back();
  EXPECT_EQ(bar.time, dateValueFromUnix(ten));
  // The volumes add up, 100 + 50. The open is the first tick's price and the close the last one's;
  // the bar carries the start of the minute, not the time of a tick.
  EXPECT_EQ(bar.volume, 150u);
  EXPECT_FLOAT_EQ(bar.open, 10);
  EXPECT_FLOAT_EQ(bar.close, 11);
  EXPECT_FLOAT_EQ(bar.high, 11);
  EXPECT_FLOAT_EQ(bar.low, 10);
  EXPECT_EQ(sec.ticks.back().live, 1);

  // One more tick in the minute: only the volume added since goes out.
  TICKREC more = tick(ten + 50, 25, 9.5f);
  reply(*r, 1, 1, 1, &more);
  clock.advance(300);
  bars = sec.all<RTINTRADAY_PRICEREC>(4);
  // The bar goes out with volume 25, not 175, so a receiver has to add volumes. The prices
  // describe the whole minute: the new tick at 9.5 is both the low and the close.
  EXPECT_EQ(bars.back().volume, 25u);
  EXPECT_FLOAT_EQ(bars.back().low, 9.5f);
  EXPECT_FLOAT_EQ(bars.back().close, 9.5f);
}

TEST_F(TickStores, TheMainRequestStaysOpenWhileOthersUseIt) {
  platform::ManualClock clock(1000);
  platform::ScopedClock installed(clock);
  const uint32_t ten = wall - wall % 3600;
  fakeclient::State& s = connect();
  // Both securities follow the same symbol, so the second can use the tick request that the first
  // one opened.
  Probe first, second;
  for (Probe* p : {&first, &second}) {
    p->readSessHolInfo(false);
    p->ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  }
  ASSERT_TRUE(requestTicks(first, ten - 600, 0, 1));
  fakeclient::Request* main = s.last("ticks");
  TICKREC history[2] = {tick(ten - 10, 1, 10), tick(ten - 20, 1, 9)};
  reply(*main, 2, 0, 1, history);
  requestTicks(second, ten - 600, 0, 1);
  first.CloseTick();
  // The first security made the request, but closing it must not end the feed while the second
  // still uses it.
  EXPECT_FALSE(s.requests[main->id].closed);
  TICKREC live = tick(ten + 1, 5, 11);
  reply(*main, 1, 1, 1, &live);
  clock.advance(300);
  ASSERT_FALSE(second.ticks.empty());
  EXPECT_EQ(second.ticks.back().live, 1);
  // The live tick arrives after the first security has closed and must still reach the second.
  EXPECT_EQ(uint32_t{second.all<TICKREC>(1).back().time}, dateValueFromUnix(ten + 1));
  second.CloseTick();
  EXPECT_TRUE(s.requests[main->id].closed);  // the last one closes it
}

}  // namespace
