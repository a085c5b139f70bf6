// The resource compiler as a library: sources in memory, images decoded by
// the run time's own readers.
#include <gtest/gtest.h>

#include <map>

#include "platform/rescomp/rescomp.h"
#include "platform/win32/resource.h"

namespace {

using platform::rescomp::compile;
using platform::rescomp::Options;
using platform::rescomp::Result;
using namespace platform::res;

// An in-memory file system for the compiler. Paths are looked up exactly as asked for, so an
// include is found only if the compiler has worked out the same path that the test used as a key.
struct Files {
  std::map<std::string, std::string> files;
  Options options() const {
    Options o;
    // The reader keeps a pointer to this object, so the Options must not outlive it. A path that
    // is not in the map is reported as unreadable, which is how the tests produce missing files.
    o.reader = [this](const std::string& path, std::string* bytes) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      *bytes = it->second;
      return true;
    };
    return o;
  }
  // The files are read when compile runs, so a test may change the map and build again with the
  // same object.
  Result build(std::vector<std::string> sources = {"m.zrc"}) const { return compile(sources, options()); }
};

Result compileOne(const std::string& source) {
  Files f;
  f.files["m.zrc"] = source;
  return f.build();
}

std::string firstError(const Result& r) { return r.errors.empty() ? "(no error)" : r.errors[0].text(); }

// A BMP file of 4 bits per pixel with a short colour table.
std::string smallBmp(int w, int h, int colours) {
  std::string out;
  // BMP numbers are stored low byte first, whatever the byte order of the host.
  auto u16 = [&](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // Rows are padded to whole 32-bit words. A width of 32 gives 128 bits, so (128 + 31) / 32 is 4
  // words, or 16 bytes.
  uint32_t stride = ((static_cast<uint32_t>(w) * 4 + 31) / 32) * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per colour;
  // with 5 colours they start at byte 74.
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(colours) * 4;
  out += "BM";
  u32(offset + stride * static_cast<uint32_t>(h));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(4);
  u32(0);
  u32(stride * static_cast<uint32_t>(h));
  u32(0);
  u32(0);
  // The number of colours is stated because 0 would mean a full table of 16 entries.
  u32(static_cast<uint32_t>(colours));
  u32(0);
  // Entry i is i times 0x00102030, so each entry can be told from its value. Entry 1 is stored as
  // the bytes 30 20 10 00: blue, green, red and an unused one.
  for (int i = 0; i < colours; ++i) u32(0x00102030u * static_cast<uint32_t>(i));
  // Each byte 0x11 holds two pixels of colour index 1.
  out += std::string(stride * static_cast<uint32_t>(h), '\x11');
  return out;
}

TEST(ResourceCompiler, MalformedSourcesFailWithFileAndLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"strings {\n  100 \"open\n}", "m.zrc:2:7: error: unterminated string"},
      {"dialog 1 0 0 10 10 {\n  edit 5 1 2 3\n}", "m.zrc:3:1: error: expected a number or a symbol, found '}'"},
      {"menu 1 {\n  popup \"&File\" {\n    item \"&Open\" IDM_OPEN\n  }\n}", "m.zrc:3:18: error: unknown symbol 'IDM_OPEN'"},
      {"strings { 70000 \"x\" }", "m.zrc:1:11: error: a string id must be between 0 and 65535, not 70000"},
      {"accelerators 1 {\n  Ctrl+Hyper 5\n}", "m.zrc:2:8: error: unknown key 'Hyper'"},
      {"accelerators 1 { Ctrl+F99999999999 5 }", "m.zrc:1:23: error: unknown key 'F99999999999'"},
      {"accelerators 1 { Meta+N 5 }", "m.zrc:1:18: error: unknown modifier 'Meta' (expected Ctrl, Shift or Alt)"},
      {"\n\nbogus 1", "m.zrc:3:1: error: unknown statement 'bogus'"},
      {"dialog 1 0 0 10 10 {\n  wheel 1 0 0 1 1\n}", "m.zrc:2:3: error: unknown control kind 'wheel'"},
      {"dialog 1 0 0 10 10 {\n  icon 7 0 0 1 1\n}", "m.zrc:2:10: error: a picture control needs the picture's name"},
      {"strings {} /* open", "m.zrc:1:12: error: unterminated comment"},
      {"strings { 1 \"\\q\" }", "m.zrc:1:14: error: unknown escape \\q"},
      {"strings { 1 \"\\xff\" }", "m.zrc:1:13: error: string is not valid UTF-8"},
      {"data \"T\" 1 {\n  int16 1 2\n  70000\n}", "m.zrc:3:3: error: an int16 value must be between -32768 and 65535"},
      {"define A 1\ndefine A 2", "m.zrc:2:8: error: symbol 'A' is already defined as 1"},
      {"include \"missing.h\"", "m.zrc:1:9: error: cannot find the included file \"missing.h\""},
      {"bitmap 1 \"nothere.bmp\"", "m.zrc:1:10: error: cannot read the picture \"nothere.bmp\""},
      {"dialog 0 0 0 1 1 {}", "m.zrc:1:8: error: dialog must be between 1 and 65535, not 0"},
      {"dialog 1 0 0 99999 1 {}", "m.zrc:1:14: error: a position or size must be between -32768 and 32767"},
      {"menu \"#x\" {}", "m.zrc:1:6: error: bad menu id '#x'"},
      {"strings { 1 \"a\" 2 }", "m.zrc:1:19: error: expected the string's text, found '}'"},
      {"strings { 1 \"a\"", "m.zrc:1:16: error: unterminated strings block"},
      {"strings { 1 0x }", "m.zrc:1:13: error: hexadecimal number without digits"},
      {"strings { 1 $ }", "m.zrc:1:13: error: unexpected character '$'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Result r = compileOne(c.source);
    EXPECT_FALSE(r.ok());
    // A failed compile must leave no partial image that a caller could use by mistake.
    EXPECT_TRUE(r.image.empty());
    ASSERT_EQ(r.errors.size(), 1u);
    // Only the beginning is compared, up to the length of the expected text, so a message may go
    // on after it.
    EXPECT_EQ(r.errors[0].text().substr(0, std::string(c.error).size()), c.error) << r.errors[0].text();
  }
}

TEST(ResourceCompiler, ErrorsOfEveryFileAreReportedAndDuplicatesNameBothPlaces) {
  Files f;
  f.files["a.zrc"] = "strings {\n  5 \"first\"\n}\n";
  f.files["b.zrc"] = "strings { 6 \"ok\" }\nstrings {\n  5 \"second\"\n}\n";
  f.files["c.zrc"] = "menu 1 { item }";
  Result r = f.build({"a.zrc", "b.zrc", "c.zrc", "gone.zrc"});
  // Four sources give three errors, in the order of the sources: a failure in one file does not
  // stop the others from being checked. a.zrc has no error of its own; it is named as the place of
  // the first definition.
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(r.errors[0].text(), "b.zrc:3:3: error: duplicate string 5 (first defined at a.zrc:2)");
  EXPECT_EQ(r.errors[1].text(), "c.zrc:1:15: error: expected the item's text, found '}'");
  // A source that cannot be read has no position, so the message carries just the file name.
  EXPECT_EQ(r.errors[2].text(), "gone.zrc: error: cannot read the file");

  // Resource names are compared without regard to case, so "Main" and "MAIN" clash.
  f.files["d.zrc"] = "dialog \"Main\" 0 0 1 1 {}\ndialog \"MAIN\" 0 0 1 1 {}";
  r = f.build({"d.zrc"});
  EXPECT_EQ(firstError(r), "d.zrc:2:1: error: duplicate dialog \"MAIN\" (first defined at d.zrc:1)");
}

TEST(ResourceCompiler, SymbolsFromHeadersAndIncludedSources) {
  Files f;
  f.files["dir/ids.h"] =
      "#pragma once\n"
      "#define IDD_MAIN 2020 // the main dialog\n"
      "#define TITLE \"not a number\"\n"
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
      "constexpr int IDC_FIRST = 1000;\n"
      "inline constexpr unsigned IDC_SECOND = IDC_FIRST + 1;\n"
      "static constexpr UINT IDC_MASK = 0x10 | 0x01;\n" +
      std::string(100000, '/') + " a long generated line #define X 1\n";
  // "ids.h" is meant relative to the including file, so it has to resolve to "dir/ids.h". Its
  // symbols must also reach m.zrc, which includes only common.zrc.
  f.files["dir/common.zrc"] = "include \"ids.h\"\nstrings { IDC_SECOND \"second\" }\n";
  f.files["dir/m.zrc"] =
      "include \"common.zrc\"\n"
      "define IDC_THIRD (IDC_SECOND + 1)\n"
      "dialog IDD_MAIN 0 0 100 50 {\n"
      "  edit IDC_THIRD 1 1 10 10 style IDC_MASK\n"
      "}\n";
  Result r = f.build({"dir/m.zrc"});
  ASSERT_TRUE(r.ok()) << firstError(r);
  // The inputs are listed in the order they were first reached, the main source before what it
  // includes.
  EXPECT_EQ(r.inputs, (std::vector<std::string>{"dir/m.zrc", "dir/common.zrc", "dir/ids.h"}));
  auto s = findInImage(r.image.data(), r.image.size(), RT_STRING, 1001);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->data), s->size), "second");
  auto d = findInImage(r.image.data(), r.image.size(), RT_DIALOG, 2020);
  ASSERT_TRUE(d);
  auto t = decodeDialogTemplate(d->data, d->size);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->controls.size(), 1u);
  EXPECT_EQ(t->controls[0].id, 1002);
  // IDC_MASK is 0x10 | 0x01, or 0x11. Only these bits are checked because the control has default
  // style bits besides.
  EXPECT_EQ(t->controls[0].style & 0x11u, 0x11u);

  // A source that includes itself, directly or not.
  f.files["loop.zrc"] = "include \"loop2.zrc\"\n";
  f.files["loop2.zrc"] = "include \"loop.zrc\"\n";
  r = f.build({"loop.zrc"});
  // The loop is reported at the include that closes it, in loop2.zrc, and not in the file where
  // the build began.
  EXPECT_EQ(firstError(r), "loop2.zrc:1:1: error: \"loop.zrc\" includes itself");
}

TEST(ResourceCompiler, ImagesFindEveryEntryByIdAndName) {
  // Enough entries of mixed keys that the search takes many steps.
  std::string src = "strings {\n";
  // The ids 0, 3, 6 up to 597 make 200 strings with gaps between them.
  for (int i = 0; i < 600; i += 3) src += "  " + std::to_string(i) + " \"s" + std::to_string(i) + "\"\n";
  src += "}\n";
  // The names are in mixed case and out of order, so the image has to put them into an order the
  // search can use.
  for (const char* n : {"Zeta", "alpha", "Mid", "#77", "beta_2"})
    src += std::string("data \"Blob\" \"") + n + "\" { \"" + n + "\" }\n";
  // Values of different widths are packed without padding: 01, then FF for -1, then FE FF FF FF
  // for the 32-bit -2, then the two hex bytes, 8 in total.
  src += "data rcdata 9 { int8 1 -1 int32 -2 hex \"0a 0B\" }\n";
  // The type is a plain number here. 0xFFFF is accepted as an int16 because the allowed range runs
  // from -32768 to 65535.
  src += "data 300 1 { int16 0xFFFF }\n";
  Result r = compileOne(src);
  ASSERT_TRUE(r.ok()) << firstError(r);
  const unsigned char* img = r.image.data();
  size_t n = r.image.size();
  ASSERT_TRUE(validImage(img, n));
  EXPECT_EQ(listImage(img, n).size(), 200u + 5 + 2);

  for (int i = 0; i < 600; ++i) {
    auto s = findInImage(img, n, RT_STRING, i);
    // The missing ids lie right beside existing ones, for example 1 and 2 between 0 and 3, so a
    // search that settles for the nearest entry would fail.
    ASSERT_EQ(s.has_value(), i % 3 == 0) << i;
    if (s) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->data), s->size), "s" + std::to_string(i));
    }
  }
  for (const char* n2 : {"ZETA", "Alpha", "mid", "Beta_2"}) EXPECT_TRUE(findInImage(img, n, "blob", n2)) << n2;
  auto byId = findInImage(img, n, "BLOB", 77);  // "#77" is the id 77
  ASSERT_TRUE(byId);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(byId->data), byId->size), "#77");
  EXPECT_FALSE(findInImage(img, n, "BLOB", "gamma"));
  // The type differs from an existing one by a single letter at its end; a match on the beginning
  // alone would wrongly succeed.
  EXPECT_FALSE(findInImage(img, n, "BLOBS", "ZETA"));
  EXPECT_FALSE(findInImage(img, n, RT_STRING, 70000));

  auto raw = findInImage(img, n, RT_RCDATA, 9);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::vector<unsigned char>(raw->data, raw->data + raw->size),
            (std::vector<unsigned char>{1, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x0A, 0x0B}));
  auto custom = findInImage(img, n, 300, 1);
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->size, 2u);
}

TEST(ResourceCompiler, DialogFontsStylesAndMenus) {
  Result r = compileOne(
      "dialog 5 1 -2 30 40 {\n"
      "  caption \"Child\" style WS_CHILD | DS_CONTROL exstyle WS_EX_CONTROLPARENT\n"
      "  font 9 \"Arial\" weight FW_BOLD italic charset 1\n"
      "  class \"MyDialogClass\"\n"
      "  groupbox -1 \"Group\" 0 0 30 40\n"
      "  edit 10 1 1 8 8 style not WS_BORDER | not WS_TABSTOP | ES_READONLY\n"
      "  control \"Custom\" 11 \"text\" 1 1 1 1 style 0x5\n"
      "}\n"
      "menu 7 {\n"
      "  item \"&Help\" 9 help\n"
      "  popup \"Empty\" grayed {}\n"
      "}\n");
  ASSERT_TRUE(r.ok()) << firstError(r);
  auto d = findInImage(r.image.data(), r.image.size(), RT_DIALOG, 5);
  ASSERT_TRUE(d);
  auto t = decodeDialogTemplate(d->data, d->size);
  ASSERT_TRUE(t);
  // The three bits are WS_CHILD, DS_CONTROL and DS_SETFONT. The last is not in the source; it goes
  // with the font line, since it tells readers that the template carries font data.
  EXPECT_EQ(t->style, 0x40000000u | 0x400u | 0x40u);  // given style, plus DS_SETFONT
  EXPECT_EQ(t->exStyle, 0x10000u);
  EXPECT_EQ(t->y, -2);
  EXPECT_EQ(t->pointSize, 9);
  EXPECT_EQ(t->weight, 700);
  EXPECT_TRUE(t->italic);
  EXPECT_EQ(t->charset, 1);
  EXPECT_EQ(t->className, "MyDialogClass");
  ASSERT_EQ(t->controls.size(), 3u);
  // 0x50000000 is WS_CHILD with WS_VISIBLE, which the controls below carry as well without the
  // source asking for it.
  EXPECT_EQ(t->controls[0].style, 0x50000007u);  // BS_GROUPBOX, no tab stop
  // "not" removes a bit from the default style instead of replacing the style, so what remains is
  // child and visible, with ES_READONLY (0x800) added.
  EXPECT_EQ(t->controls[1].style, 0x50000800u);  // the border and tab stop taken away
  EXPECT_EQ(t->controls[2].style, 0x50000005u);
  EXPECT_EQ(t->controls[2].className, "Custom");

  auto m = findInImage(r.image.data(), r.image.size(), RT_MENU, 7);
  ASSERT_TRUE(m);
  auto menu = decodeMenuTemplate(m->data, m->size);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items.size(), 2u);
  // 0x4000 is the help flag that the word "help" sets on the item.
  EXPECT_EQ(menu->items[0].flags, 0x4000);
  EXPECT_TRUE(menu->items[1].isPopup());
  EXPECT_TRUE(menu->items[1].grayed());
  // A popup without items is allowed and still decodes as a popup.
  EXPECT_TRUE(menu->items[1].items.empty());
}

TEST(ResourceCompiler, PicturesBecomeCanonicalDibs) {
  Files f;
  f.files["bar.bmp"] = smallBmp(32, 15, 5);
  // The picture is 32 pixels wide, room for two buttons of 16. Toolbar 1 fits because its
  // separator uses no picture, while toolbar 2 needs 48 pixels. Bitmap 3 names a file that can be
  // read but is not a picture.
  f.files["m.zrc"] =
      "toolbar 1 16 15 \"bar.bmp\" { button 100 separator button 101 }\n"
      "toolbar 2 16 15 \"bar.bmp\" { button 100 button 101 button 102 }\n"
      "bitmap 3 \"m.zrc\"\n";
  Result r = f.build();
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].text().substr(0, 64), "m.zrc:2:17: error: \"bar.bmp\" is 32x15 pixels, too small for 3 bu");
  EXPECT_EQ(r.errors[1].text(), "m.zrc:3:10: error: \"m.zrc\": not a picture that can be read (PNG or BMP)");

  f.files["m.zrc"] = "toolbar 1 16 15 \"bar.bmp\" { button 100 separator button 101 }\n";
  r = f.build();
  ASSERT_TRUE(r.ok()) << firstError(r);
  auto b = findInImage(r.image.data(), r.image.size(), RT_BITMAP, 1);
  ASSERT_TRUE(b);
  // 40-byte header, the colour table filled out to 16 entries, the bits kept.
  EXPECT_EQ(b->size, 40u + 16 * 4 + 16 * 15);
  EXPECT_EQ(b->data[32], 0);  // colours used: the full table
  // The table starts at byte 40 with 4 bytes per entry, blue first. Entry 4 has the blue value
  // 0x30 * 4, or 0xC0, and proves that the file's colours were kept.
  EXPECT_EQ(b->data[40 + 4 * 4], 0x30 * 4 & 0xFF);
  EXPECT_EQ(b->data[40 + 5 * 4], 0);  // an entry past the file's table
  DecodedImage img;
  ASSERT_TRUE(decodeDib(b->data, b->size, &img));
  // The table's fourth byte is 0, yet the decoded pixel has to be opaque, hence the FF in front.
  EXPECT_EQ(img.pixels[0], 0xFF102030u);  // index 1 everywhere
}

TEST(ResourceCompiler, EmittedSourceAndDependencies) {
  std::vector<unsigned char> image = {1, 2, 250};
  platform::rescomp::EmitOptions o;
  o.anchor = "zev_resources_app";
  o.sources = {"a.zrc"};
  std::string code = platform::rescomp::emitCpp(image, o);
  // The array length must match the number of image bytes, and the bytes are written in decimal.
  EXPECT_NE(code.find("kImage[3] = {\n  1, 2, 250,\n};"), std::string::npos) << code;
  EXPECT_NE(code.find("ModuleRegistration kRegistration"), std::string::npos);
  EXPECT_NE(code.find("zev_resources_app()"), std::string::npos);
  EXPECT_EQ(code.find("zev_resource_module()"), std::string::npos);
  // The two switches are turned round together, so each of the two outputs must contain one piece
  // of code and lack the other.
  o.registerModule = false;
  o.exportModule = true;
  code = platform::rescomp::emitCpp(image, o);
  EXPECT_EQ(code.find("ModuleRegistration"), std::string::npos);
  EXPECT_NE(code.find("zev_resource_module()"), std::string::npos);

  // A space in a file name is escaped with a backslash, as make would otherwise read "a b.zrc" as
  // two files.
  EXPECT_EQ(platform::rescomp::dependencyFile("out/x.cpp", {"a b.zrc", "c.h"}), "out/x.cpp: \\\n  a\\ b.zrc \\\n  c.h\n");
}

}  // namespace
