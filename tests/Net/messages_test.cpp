// Message frames: fixed messages byte by byte, length and type words, bounded
// readers and writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/NetMessages.h"

namespace {

// Compares message frames with literal bytes and feeds the readers input that ends too early. The
// hex helper turns a frame into text, so that a failed comparison can be read byte by byte. A
// frame starts with a length word and a type word, low byte first, eight bytes together, and the
// length counts those eight. The field tests first build a good list with the put functions and
// then parse broken ones.
std::string hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (uint8_t c : v) {
    std::snprintf(b, sizeof b, "%02x ", c);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(Frames, FixedMessagesHaveTheirBytes) {
  EXPECT_EQ(hex(netmsg::keepAlive()), "08 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(netmsg::clientLogoff()), "08 00 00 00 92 01 00 00");
  // 8 header bytes and a 4-byte number make 12; 302 is 0x012e, stored as 2e 01.
  EXPECT_EQ(hex(netmsg::cancel(302, 0x01020304)), "0c 00 00 00 2e 01 00 00 04 03 02 01");
}

TEST(Frames, LengthAndTypeWords) {
  uint8_t b[8] = {0x10, 0x00, 0x00, 0x80, 0x67, 0x00, 0x55, 0x55};
  // The top bit of the length word is left out of the length, and the upper half of the type word
  // out of the type.
  EXPECT_EQ(netmsg::frameLength(b), 16u);
  EXPECT_EQ(netmsg::frameType(b), 103);
}

TEST(Reader, StaysInsideItsData) {
  const uint8_t data[] = {1, 0, 0, 0, 'a', 'b', 0, 'c', 'd'};
  netmsg::Reader r(data, sizeof data);
  uint32_t v = 0;
  const char* s = nullptr;
  size_t n = 0;
  ASSERT_TRUE(r.u32(&v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(r.text(&s, &n));
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(r.text(&s));  // "cd" has no zero before the end
  EXPECT_FALSE(r.u32(&v));
  EXPECT_FALSE(r.ok());
}

TEST(Reader, FieldListsAreBoundedByTheMessage) {
  std::vector<uint8_t> good;
  netmsg::putNumberField(good, 10, -7);
  netmsg::putTextField(good, 2, "IBM Corp");
  netmsg::putDoubleField(good, 4, 101.25);
  // A zero byte where the next field's length would stand ends the list.
  good.push_back(0);
  std::vector<netmsg::Field> fields;
  ASSERT_TRUE(netmsg::parseFieldList(good.data(), good.size(), &fields));
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].number(), -7);
  EXPECT_STREQ(fields[1].text(), "IBM Corp");
  EXPECT_EQ(netmsg::findField(fields, 2, netmsg::Text), &fields[1]);
  // Both the id and the kind must match; field 2 is a text.
  EXPECT_EQ(netmsg::findField(fields, 2, netmsg::Number), nullptr);

  // The first byte of a field is its whole length, itself included: {5, 1, 2, 'a', 'b'} is five
  // bytes with two of content.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"length below the header", {2, 1, 1}},
      {"length past the end", {9, 1, 1, 0, 0}},
      {"text without its zero", {5, 1, 2, 'a', 'b'}},
      {"number too short", {5, 1, 1, 0, 0}},
  };
  for (auto& c : bad) EXPECT_FALSE(netmsg::parseFieldList(c.bytes.data(), c.bytes.size(), &fields)) << c.name;
}

TEST(Writer, FixedTextsArePaddedAndCut) {
  auto m = netmsg::Writer(401).fixedText("abcdef", 4).fixedText("", 2).finish();
  // 8 + 4 + 2 bytes; the six characters are cut to three, so that the zero fits into the four.
  ASSERT_EQ(m.size(), 14u);
  EXPECT_EQ(netmsg::frameLength(m.data()), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data() + 8), 4), std::string("abc\0", 4));
}

}  // namespace
