// Message compression: round trips with the header, bodies that stay plain,
// faulty streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Net/ClientUtils.h"
#include "Net/NetCompress.h"
#include "Net/NetMessages.h"

namespace {

// Runs message bodies through CompressMessage and InflateMessage and compares the bytes, then does
// the same through files with the stream contexts beneath. One helper builds a framed message, the
// other a bare zlib stream for the cases that need input without a header or a damaged one. The
// length argument works both ways: it carries the input size into a call and the output size out
// of it. Each buffer returned belongs to the caller and is freed with MemFree.
std::vector<uint8_t> message(uint16_t type, const std::string& body) {
  return netmsg::Writer(type).raw(body.data(), body.size()).finish();
}

std::vector<uint8_t> zlibOf(const std::string& s) {
  uLongf n = compressBound(s.size());
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 9);
  // compressBound gave the worst case; n now holds the real size.
  out.resize(n);
  return out;
}

TEST(Compression, RoundTripKeepsTheHeader) {
  std::string body(5000, 'a');
  for (size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 13);
  auto msg = message(103, body);
  uint32_t len = static_cast<uint32_t>(msg.size());
  bool compressed = false;
  uint8_t* c = CompressMessage(msg.data(), &len, &compressed);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(compressed);
  EXPECT_LT(len, msg.size());
  // The eight header bytes are copied as they are, so their length word still tells the plain
  // size; the compressed size is only in len.
  EXPECT_EQ(std::memcmp(c, msg.data(), 8), 0);
  uint32_t out = len;
  // The 8 is the header size to pass over uncompressed, and the last argument is the cap on the
  // output.
  uint8_t* back = InflateMessage(c, &out, 8, 1u << 20);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(out, msg.size());
  EXPECT_EQ(std::memcmp(back + 8, msg.data() + 8, body.size()), 0);
  MemFree(c);
  MemFree(back);
}

TEST(Compression, BodiesThatDoNotShrinkStayPlain) {
  // The zlib framing alone takes six bytes, as many as the longest body here, so none of them can
  // get smaller.
  for (std::string body : {std::string("x"), std::string(), std::string("\x78\x9c\x01\x02\x03\x04", 6)}) {
    auto msg = message(5, body);
    uint32_t len = static_cast<uint32_t>(msg.size());
    // Starts as true, so that the check below proves that the call cleared it.
    bool compressed = true;
    uint8_t* c = CompressMessage(msg.data(), &len, &compressed);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(compressed);
    EXPECT_EQ(len, msg.size());
    EXPECT_EQ(std::memcmp(c, msg.data(), msg.size()), 0);
    MemFree(c);
  }
}

TEST(Compression, InflateWithoutHeaderGivesTheBareBytes) {
  std::string table(3000, 'r');
  auto z = zlibOf(table);
  uint32_t len = static_cast<uint32_t>(z.size());
  // With a header size of 0 the input is the zlib stream from its first byte, and the result has
  // no header either.
  uint8_t* out = InflateMessage(z.data(), &len, 0, 1u << 20);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), table);
  MemFree(out);
}

TEST(Compression, FaultyStreamsFail) {
  std::string body(4000, 'q');
  auto z = zlibOf(body);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t cap;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(z.begin(), z.begin() + static_cast<long>(z.size() / 2)), 1u << 20},
      {"garbage", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 1u << 20},
      {"over the cap", z, 1000},
      {"empty", std::vector<uint8_t>{}, 1u << 20},
  };
  // The third case is a sound stream that inflates to 4000 bytes against a cap of 1000, so the cap
  // alone makes it fail.
  for (auto& c : cases) {
    uint32_t len = static_cast<uint32_t>(c.data.size());
    uint8_t* out = InflateMessage(c.data.data(), &len, 0, c.cap);
    EXPECT_EQ(out, nullptr) << c.name;
    MemFree(out);
  }
}

TEST(Compression, EveryCallGetsItsOwnBuffer) {
  auto z = zlibOf(std::string(100, 'k'));
  uint32_t a = static_cast<uint32_t>(z.size()), b = a;
  uint8_t* first = InflateMessage(z.data(), &a, 0, 1000);
  uint8_t* second = InflateMessage(z.data(), &b, 0, 1000);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The first result must outlive the second call; with a shared buffer the second would overwrite
  // it.
  EXPECT_NE(first, second);
  EXPECT_EQ(std::memcmp(first, second, a), 0);
  MemFree(first);
  MemFree(second);
}

TEST(Compression, ReusableContextsGiveTheSameResult) {
  std::string body(2000, 'z');
  auto msg = message(103, body);
  // The setting reaches beyond this test, so it is switched off again at the end.
  SetReusableZContexts(true);
  // The second and third rounds run after earlier use, where state left over in a kept context
  // would spoil the result.
  for (int i = 0; i < 3; ++i) {
    uint32_t len = static_cast<uint32_t>(msg.size());
    bool compressed = false;
    uint8_t* c = CompressMessage(msg.data(), &len, &compressed);
    ASSERT_TRUE(compressed);
    uint32_t out = len;
    uint8_t* back = InflateMessage(c, &out, 8, 1u << 20);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(out, msg.size());
    MemFree(c);
    MemFree(back);
  }
  SetReusableZContexts(false);
}

TEST(Compression, FileSourceAndFileSink) {
  char path[] = "/tmp/zevzXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp has created the file under its final name; only the name is needed from here.
  close(fd);
  std::string content(10000, 'f');
  FILE* f = std::fopen(path, "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  auto ctx = ZStreamContext::create(1, 9);
  std::vector<uint8_t> z;
  // The sink gets the pointer given beside it, here &z, and appends, because the output may come
  // in several pieces. The vector must live until the run is over.
  ctx->setSink([](void* u, const uint8_t* d, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(u);
    v->insert(v->end(), d, d + n);
    return true;
  }, &z);
  f = std::fopen(path, "rb");
  ASSERT_TRUE(ctx->runFileSource(f));
  std::fclose(f);
  // A finished run reports -1.
  EXPECT_EQ(ctx->progress(), -1);
  auto inf = ZStreamContext::create(0, 0);
  std::string out = std::string(path) + ".out";
  ASSERT_TRUE(inf->runToFile(z.data(), z.size(), out.c_str()));
  f = std::fopen(out.c_str(), "rb");
  // Twice the expected size, so that output which is too long would show in the comparison.
  std::string back(20000, 0);
  back.resize(std::fread(back.data(), 1, back.size(), f));
  std::fclose(f);
  EXPECT_EQ(back, content);
  std::remove(path);
  std::remove(out.c_str());
}

}  // namespace
