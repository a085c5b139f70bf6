// Damaged images and pictures: a language module is a separate file that may
// be cut short or foreign, and reading it must fail cleanly.
#include <gtest/gtest.h>

#include "platform/rescomp/rescomp.h"
#include "platform/win32/resource.h"

namespace {

using namespace platform::res;

// Builds resource images and bitmaps in memory, then checks that intact ones decode exactly and
// damaged ones are refused without a crash. sampleImage compiles a short source text that its
// reader callback supplies, so no source file is needed. readAll walks such an image from the
// listing through the lookup to the decoders, and the tests hand it cut and altered copies. dib
// puts bitmaps together field by field for the decoding test, and the last test covers how ids and
// names are told apart.
std::vector<unsigned char> sampleImage() {
  platform::rescomp::Options o;
  o.reader = [](const std::string&, std::string* bytes) {
    *bytes =
        "strings { 1 \"one\" 2 \"two\" }\n"
        "dialog \"D\" 0 0 10 10 { caption \"c\" text 1 \"t\" 0 0 5 5 edit 2 0 0 5 5 }\n"
        "menu 3 { popup \"p\" { item \"i\" 4 separator } }\n"
        "accelerators 3 { Ctrl+A 4 }\n"
        "data \"X\" \"Y\" { int32 7 }\n";
    return true;
  };
  auto r = platform::rescomp::compile({"s.zrc"}, o);
  EXPECT_TRUE(r.ok());
  return r.image;
}

// Reads everything the image holds the way the typed loaders do.
int readAll(const std::vector<unsigned char>& img) {
  int found = 0;
  const unsigned char* p = img.data();
  size_t n = img.size();
  for (const auto& e : listImage(p, n)) {
    auto b = findInImage(p, n, e.type, e.name);
    // In a damaged image an entry may be listed and still not be found; it then doesn't count.
    if (!b) continue;
    ++found;
    // Every entry goes to all five decoders whatever its type, so they also meet bytes meant for
    // another one. The results are dropped: the count tells only what was found.
    decodeDialogTemplate(b->data, b->size);
    decodeMenuTemplate(b->data, b->size);
    decodeAccelerators(b->data, b->size);
    decodeToolBar(b->data, b->size);
    DecodedImage d;
    decodeDib(b->data, b->size, &d);
  }
  return found;
}

TEST(ResourceImages, CutOrCorruptedImagesFailCleanly) {
  std::vector<unsigned char> img = sampleImage();
  // Each of the two strings is an entry of its own, and the dialog, menu, accelerators and data
  // make six. If the whole image didn't read, the zeros expected below would prove nothing.
  ASSERT_EQ(readAll(img), 6);
  for (size_t len = 0; len < img.size(); ++len) {
    // Copied to a vector of just this length, so a read past the cut leaves the allocation instead
    // of finding the rest of the image.
    std::vector<unsigned char> cut(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_FALSE(validImage(cut.data(), cut.size())) << len;
    EXPECT_EQ(readAll(cut), 0) << len;
  }
  // Every byte changed in turn: whatever still reads, nothing crashes.
  for (size_t i = 0; i < img.size(); ++i) {
    std::vector<unsigned char> bad = img;
    // XOR with a number other than zero changes the byte whatever it held.
    bad[i] ^= 0xA5;
    readAll(bad);
  }
  EXPECT_FALSE(validImage(nullptr, 100));
}

TEST(ResourceImages, DamagedRecordsAreRejected) {
  std::vector<unsigned char> img = sampleImage();
  auto d = findInImage(img.data(), img.size(), RT_DIALOG, "D");
  ASSERT_TRUE(d);
  ASSERT_TRUE(decodeDialogTemplate(d->data, d->size));
  // The full record decodes above and each shorter length has to fail, so no part at its end is
  // optional.
  for (size_t len = 0; len < d->size; ++len) EXPECT_FALSE(decodeDialogTemplate(d->data, len)) << len;
  auto m = findInImage(img.data(), img.size(), RT_MENU, 3);
  ASSERT_TRUE(m);
  for (size_t len = 0; len < m->size; ++len) EXPECT_FALSE(decodeMenuTemplate(m->data, len)) << len;
  // A menu whose popups nest without end.
  std::vector<unsigned char> deep;
  // Each turn opens one more level, 40 in all. A decoder that calls itself for each level needs a
  // bound, or the data would decide how much stack it uses.
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {1, 0, 0x10, 0, 0, 0, 0, 0, 0, 0});
  deep.insert(deep.end(), {0, 0});
  EXPECT_FALSE(decodeMenuTemplate(deep.data(), deep.size()));
  const unsigned char badVersion[] = {2, 0, 16, 0, 15, 0, 0, 0};
  EXPECT_FALSE(decodeToolBar(badVersion, sizeof badVersion));
}

// Lays out a 40-byte header, then the palette, then the pixels. With compression 3 the palette
// argument carries the three colour masks instead. Callers pass rows already padded to four bytes,
// and a negative h for rows stored from the top.
std::vector<unsigned char> dib(int32_t w, int32_t h, uint16_t bits, std::vector<uint32_t> palette,
                               std::vector<unsigned char> pixels, uint32_t compression = 0) {
  std::vector<unsigned char> out;
  // Low byte first; u32 relies on this and writes its low half before its high half.
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(bits);
  u32(compression);
  u32(0);
  u32(0);
  u32(0);
  u32(compression == 3 ? 0 : static_cast<uint32_t>(palette.size()));  // masks are no colour table
  u32(0);
  for (uint32_t c : palette) u32(c);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(ResourceImages, DibsDecodeRowOrderPalettesAndAlpha) {
  DecodedImage img;
  // 1 bit, 2x2, bottom-up: the first stored row is the bottom one.
  auto mono = dib(2, 2, 1, {0x000000, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0});
  ASSERT_TRUE(decodeDib(mono.data(), mono.size(), &img));
  // 0x40 is the top row, black then white, and 0x80 the bottom row, white then black; the highest
  // bit is the left pixel.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}));

  // 8 bits, top-down (negative height), an index past a short table is black.
  auto indexed = dib(3, -1, 8, {0x00FF0000, 0x0000FF00}, {1, 0, 9, 0});
  ASSERT_TRUE(decodeDib(indexed.data(), indexed.size(), &img));
  // The indexes 1, 0 and 9 give green, red and black. The fourth byte is padding.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFF000000}));

  // 24 bits: rows padded to four bytes.
  auto rgb = dib(1, 2, 24, {}, {0x01, 0x02, 0x03, 0, 0x0A, 0x0B, 0x0C, 0});
  ASSERT_TRUE(decodeDib(rgb.data(), rgb.size(), &img));
  // Pixels are stored blue, green, red, so 0A 0B 0C becomes 0xFF0C0B0A. It is the second stored
  // row and thus the top one.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFF0C0B0A, 0xFF030201}));

  // 32 bits keep alpha; all-zero alpha is opaque.
  auto alpha = dib(2, 1, 32, {}, {1, 2, 3, 0x80, 4, 5, 6, 0});
  ASSERT_TRUE(decodeDib(alpha.data(), alpha.size(), &img));
  // One alpha that isn't zero is enough for the whole image to keep its alpha, so the second pixel
  // stays fully transparent.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0x80030201, 0x00060504}));
  auto noAlpha = dib(1, 1, 32, {}, {1, 2, 3, 0});
  ASSERT_TRUE(decodeDib(noAlpha.data(), noAlpha.size(), &img));
  EXPECT_EQ(img.pixels[0], 0xFF030201u);

  // 16 bits with masks (5-6-5).
  auto masked = dib(1, 1, 16, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0, 0}, 3);
  ASSERT_TRUE(decodeDib(masked.data(), masked.size(), &img));
  // The stored pixel is 0x07E0, the whole green mask, and its six bits widen to a full 0xFF.
  EXPECT_EQ(img.pixels[0], 0xFF00FF00u);

  struct Bad {
    std::vector<unsigned char> bytes;
    const char* why;
  };
  auto cut = rgb;
  // The byte lost is only padding after the last row, yet rows have to be complete with their
  // padding.
  cut.pop_back();
  auto zeroWidth = dib(0, 1, 24, {}, {0, 0, 0, 0});
  auto rle = dib(1, 1, 8, {0}, {0, 0, 0, 0}, 1);
  auto odd = dib(1, 1, 3, {}, {0, 0, 0, 0});
  const Bad bad[] = {
      {cut, "the bitmap's pixels are cut short"},
      {zeroWidth, "the bitmap has a bad size"},
      {rle, "the bitmap is compressed"},
      {odd, "the bitmap has an unknown bit count"},
      {{1, 2, 3}, "the bitmap is shorter than its header"},
  };
  for (const Bad& b : bad) {
    // Fresh for each case, so a text left by the one before can't pass.
    std::string why;
    EXPECT_FALSE(decodeDib(b.bytes.data(), b.bytes.size(), &img, &why));
    EXPECT_EQ(why, b.why);
  }
}

TEST(ResourceNames, IdsNamesAndTheirTexts) {
  EXPECT_TRUE(ResName(5).isId());
  EXPECT_EQ(ResName("#5").id(), 5u);
  // MAKEINTRESOURCE puts the number where a string pointer would be, so it has to be recognised
  // before anything reads it as text.
  EXPECT_TRUE(ResName(MAKEINTRESOURCE(130)).isId());
  EXPECT_EQ(ResName(MAKEINTRESOURCE(130)).id(), 130u);
  // Names are folded to upper case, which makes lookups ignore case.
  EXPECT_EQ(ResName("ScanCht").name(), "SCANCHT");
  EXPECT_EQ(ResName("ScanCht").text(), "SCANCHT");
  EXPECT_EQ(ResName(8131).text(), "#8131");
  // One character that isn't a digit makes the whole text a name.
  EXPECT_FALSE(ResName("#12a").isId());
  EXPECT_FALSE(ResName("").isId());
  // A number too large must stay outside the 16-bit range of ids and not be cut down to one that
  // exists.
  EXPECT_GT(ResName("#99999999999").id(), 0xFFFFu);
  EXPECT_FALSE(ResName("#").isId());
}

}  // namespace
