// The security-change journal.
#include <gtest/gtest.h>

#include <fstream>

#include "cache_fixture.h"
#include "rt/cache/tickstore.h"
#include "rtcache_util.h"

namespace {

using namespace rtcache_test;

// Builds one journal record. The zeroed struct and the length limit of one less than the field
// keep the symbol terminated, however long the argument is. The tag goes into the data bytes, so a
// test can tell a replaced record from the original when symbol, time and kind are the same.
RTSecChange change(const char* symbol, uint32_t time, char kind, uint8_t tag = 0) {
  RTSecChange c{};
  std::memcpy(c.symbol, symbol, std::min<size_t>(std::strlen(symbol), sizeof c.symbol - 1));
  c.time = time;
  c.kind = static_cast<uint8_t>(kind);
  c.data[0] = tag;
  return c;
}

// Renders a half-open range as text such as "B 5D9" (symbol, time, kind, tag), so that order and
// contents are compared in one step. An empty range gives an empty vector.
std::vector<std::string> keys(std::pair<const RTSecChange*, const RTSecChange*> range) {
  std::vector<std::string> out;
  for (const RTSecChange* c = range.first; c != range.second; ++c)
    out.push_back(std::string(c->symbol) + " " + std::to_string(c->time) + static_cast<char>(c->kind) +
                  std::to_string(c->data[0]));
  return out;
}

class Journal : public CacheTest {};

TEST_F(Journal, ChangesAreKeptInOrderAndTheSameKeyReplaces) {
  EXPECT_EQ(GetRTSecChangeTimestamp(), 0);
  std::vector<uint8_t> file = readBytes(tmp.file("secmaint.dat"));
  ASSERT_EQ(file.size(), 4096u);
  EXPECT_EQ(wordAt<uint32_t>(file, 0), 0x4D4E5400u);

  // The records are deliberately out of order, both by symbol and by time, so the ordered answers
  // below must come from the journal.
  RTSecChange first[] = {change("B", 5, 'D'), change("A", 7, 'D'), change("B", 3, 'D')};
  EXPECT_TRUE(SetRTSecChangeInfo(1000, 3, first));
  EXPECT_EQ(GetRTSecChangeTimestamp(), 1000);
  RTSecChange second[] = {change("B", 5, 'D', 9), change("AB", 10, 'D'), change("AB", 12, 'X'),
                          change("ABC", 11, 'D'), change("AB", 9, 'D')};
  EXPECT_TRUE(SetRTSecChangeInfo(2000, 5, second));
  auto& db = RTSecCache::RTSecChangeDB::instance();
  // Three records, then five more, of which one has the key of a stored one: 3 + 5 - 1 = 7.
  EXPECT_EQ(db.count(), 7u);  // B 5 replaced, not added

  // The start time is inclusive: asking for AB from 10 finds the records at 10 and 12 and leaves
  // out the one at 9.
  struct Case {
    const char* symbol;
    uint32_t since;
    std::vector<std::string> found;
  } cases[] = {
      {"A", 0, {"A 7D0"}},
      {"B", 0, {"B 3D0", "B 5D9"}},
      {"AB", 10, {"AB 10D0", "AB 12X0"}},  // not ABC, not before 10
      {"ABC", 0, {"ABC 11D0"}},
      {"C", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys(GetRTSecChangeInfo(c.symbol, c.since)), c.found) << c.symbol;
  // Only the first 15 characters of a symbol count.
  RTSecChange longer = change("ABCDEFGHIJKLMNO", 1, 'D');
  EXPECT_TRUE(SetRTSecChangeInfo(3000, 1, &longer));
  EXPECT_EQ(keys(GetRTSecChangeInfo("ABCDEFGHIJKLMNOPQRST", 0)), std::vector<std::string>{"ABCDEFGHIJKLMNO 1D0"});
  EXPECT_EQ(GetRTSecChangeInfo(nullptr, 0).first, nullptr);

  // Records are on disk before the stamp, which comes with them.
  file = readBytes(tmp.file("secmaint.dat"));
  // The count is now 7 + 1 = 8. The records start at byte 256, and the first is A because it sorts
  // lowest, although B was sent first.
  EXPECT_EQ(wordAt<uint32_t>(file, 4), 8u);
  EXPECT_EQ(wordAt<int32_t>(file, 12), 3000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 256), "A");
}

TEST_F(Journal, ASplitEmptiesTheCachedSymbol) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  double last = 50;
  // The reply puts a price into the cached security, so there is something for the split to empty.
  fieldReply(*s.last("quotes"), s.last("quotes")->id, 0, RTF_LAST, RTVALUE_DOUBLE, &last);
  int32_t status = 0;
  EXPECT_EQ(sec.GetSecFloat(RTF_LAST, &status), 50.0f);
  std::string tik = RTSecCache::tickFilePath(cacheDir.c_str(), "IBM", true);
  writeBytes(tik, {1, 2, 3});

  // The server's change message: {time, count, records}.
  std::vector<uint8_t> message(8 + 56);
  // The stamp 4000 and the count 1 take 8 bytes and the record takes 56, which fills the 64-byte
  // message exactly.
  int32_t head[2] = {4000, 1};
  RTSecChange split = change("IBM", 77, 'S');
  std::memcpy(message.data(), head, 8);
  std::memcpy(message.data() + 8, &split, 56);
  s.network(8, message.data());
  sec.GetSecFloat(RTF_LAST, &status);
  // The same call gave 50 before the message. The split also removes the tick file and enters its
  // record and stamp in the journal.
  EXPECT_EQ(status, -4);
  EXPECT_FALSE(std::ifstream(tik).good());
  EXPECT_EQ(keys(GetRTSecChangeInfo("IBM", 0)), std::vector<std::string>{"IBM 77S0"});
  EXPECT_EQ(GetRTSecChangeTimestamp(), 4000);

  // The next logon asks for the changes after the stamp.
  RTServer::Disconnect();
  s.openResult = 1;
  RTServer::Connect("user", "secret", 0, 0, 1);
  EXPECT_EQ(s.changeTimestamp, 4000u);
}

TEST_F(Journal, TwoProcessesSeeEachOthersChanges) {
  // The return code tells which step failed in the other process: 1 for not seeing the parent's
  // record, 2 for the store, 3 for the stamp.
  Peer peer([&] {
    if (keys(GetRTSecChangeInfo("MSFT", 0)) != std::vector<std::string>{"MSFT 5D0"}) return 1;
    RTSecChange c = change("AAPL", 6, 'D');
    if (!SetRTSecChangeInfo(600, 1, &c)) return 2;
    return GetRTSecChangeTimestamp() == 600 ? 0 : 3;
  });
  RTSecChange c = change("MSFT", 5, 'D');
  ASSERT_TRUE(SetRTSecChangeInfo(500, 1, &c));
  EXPECT_EQ(peer.run(), 0);
  // The parent stored its own record before the peer ran, so it must pick up the peer's record and
  // stamp from the shared journal, not from what it had read earlier.
  EXPECT_EQ(keys(GetRTSecChangeInfo("AAPL", 0)), std::vector<std::string>{"AAPL 6D0"});
  EXPECT_EQ(GetRTSecChangeTimestamp(), 600);
  EXPECT_EQ(RTSecCache::RTSecChangeDB::instance().count(), 2u);
}

}  // namespace
