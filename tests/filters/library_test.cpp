// The library frame: ValidChar, the table hand-over, message boxes, texts.
#include <gtest/gtest.h>

#include <cstring>

#include "filters/ct_filter.h"
#include "filters/filter_common.h"
#include "filters/kadmos32.h"
#include "platform/win32/msgbox.h"
#include "secdb/access/security_access_table.h"
#include "vendor_files.h"

namespace {

// An empty text passes even against an empty set, while a null text or a null set fails. "12a" and
// "a12" put the bad character at either end, and "abc" against "cba" shows that the order of the
// set does not matter.
TEST(ValidCharTest, EveryCharacterMustBeInTheSet) {
  const struct {
    const char* text;
    const char* set;
    int32_t result;
  } cases[] = {
      {"", "0123456789", 1},     {"123", "0123456789", 1}, {"12a", "0123456789", 0},
      {"a12", "0123456789", 0},  {nullptr, "0123", 0},     {"abc", "cba", 1},
      {"abc", "", 0},            {"", "", 1},              {"x", nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidChar(c.text, c.set), c.result) << (c.text ? c.text : "(null)");
}

// The table is filled by position, so a slot added, dropped or moved would shift the functions
// after it onto wrong names. The sampled offsets catch that: numRecords, for one, must be the
// seventh pointer, at 6 pointer sizes.
TEST(SecurityAccessTableTest, SlotsArePointerSizedInOrder) {
  EXPECT_EQ(sizeof(SecurityAccessTable), 27 * sizeof(void*));
  EXPECT_EQ(offsetof(SecurityAccessTable, mainWindow), 0u);
  EXPECT_EQ(offsetof(SecurityAccessTable, numRecords), 6 * sizeof(void*));
  EXPECT_EQ(offsetof(SecurityAccessTable, fileName), 13 * sizeof(void*));
  EXPECT_EQ(offsetof(SecurityAccessTable, Symbol), 18 * sizeof(void*));
  EXPECT_EQ(offsetof(SecurityAccessTable, periodIs), 21 * sizeof(void*));
  EXPECT_EQ(offsetof(SecurityAccessTable, hasOpenInterest), 24 * sizeof(void*));
}

// The fake's table leaves the window and setString null, so finding both filled proves that the
// hand-over set them itself.
TEST(SecurityAccessTableTest, HandOverFillsWindowAndRepeatsSetPath) {
  initSecurityAccessTable(fakeMainWindow(), fakeAccessFunctions());
  EXPECT_EQ(g_securityAccessTable.mainWindow, fakeMainWindow());
  EXPECT_EQ(g_securityAccessTable.putRec, fakeAccessFunctions().putRec);
  EXPECT_NE(g_securityAccessTable.setPath, nullptr);
  EXPECT_EQ(g_securityAccessTable.setString, g_securityAccessTable.setPath);
  clearSecurityAccessTable();
  // Looking at raw bytes covers the whole table, including slots that this test does not name.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&g_securityAccessTable);
  for (size_t i = 0; i < sizeof g_securityAccessTable; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

class FrameTest : public FilterTest {};

// A folder with one readable CompuTrac/MetaStock security of three days.
void writeSmallCtFolder(const zevtest::TempDir& tmp) {
  fx::CtEntry e;
  e.number = 1;
  // Five fields of four bytes each make the record length of 20; the two values must change
  // together.
  e.fields = 5;
  e.recordLength = 20;
  e.name = "ACME";
  e.symbol = "ACM";
  e.first = 1261214;
  e.last = 1261216;
  tmp.write("ct/master", fx::ctMaster({e}, 2));
  // The names here give the column order of the data records below: date, high, low, close,
  // volume.
  tmp.write("ct/F1.DOP", fx::ctTemplate({"DATE", "HIGH", "LOW", "CLOSE", "VOL"}));
  tmp.write("ct/F1.DAT", fx::ctData(20, {{1261214, 11, 9, 10, 100}, {1261215, 12, 10, 11, 200},
                                         {1261216, 13, 11, 12, 300}}));
}

TEST_F(FrameTest, WithoutATableTheImportFailsAndTouchesNothing) {
  writeSmallCtFolder(tmp);
  const std::string master = tmp.read("ct/master");
  // Takes back the table that SetUp handed over. Reading the index below still works, since it
  // needs the files alone; the calls that need a security are the ones that must fail.
  FileFmtConvInit(nullptr);
  CtToZevFilter f;
  VPathString folder(dir("ct"));
  ASSERT_EQ(f.readIdx(&folder), 1);
  FakeSecurity s;
  EXPECT_EQ(f.importTo(s.handle(), 0, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(s.records.empty());
  EXPECT_TRUE(s.symbol.empty());
  EXPECT_EQ(s.period, 0);
  EXPECT_EQ(f.updateCtFile(s.handle(), &folder), 0);
  EXPECT_EQ(f.addCtSecurity(s.handle(), &folder, nullptr), CT_WRITE_FAILED);
  EXPECT_EQ(tmp.read("ct/master"), master);

  // Handed over again, the same import works.
  initSecurityAccessTable(fakeMainWindow(), fakeAccessFunctions());
  // No second readIdx is needed: the index read while the table was missing is still good.
  EXPECT_EQ(f.importTo(s.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(s.records.size(), 3u);
}

TEST_F(FrameTest, MessagesGoToTheModalHookWithTheLibrarysTexts) {
  // The style 0x34 has 4 in its low four bits, so the fixture's responder returns this answer
  // instead of IDOK.
  answer = 7;  // IDNO
  EXPECT_EQ(kadmos::showFilterMessage(0x34, kadmos::IDS_FILE_ERROR, kadmos::IDS_CT_BAD_DATE, "ACME", 12),
            kadmos::MSGBOX_NO);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Security File Error");
  EXPECT_EQ(boxes[0].text,
            "MetaStock/CompuTrac security 'ACME' has an invalid or out of sequence date at record #12.\r\n"
            "Skip record and load rest of security?");
  // 0x34 splits into 4 for the Yes/No buttons and 0x30 for the exclamation icon.
  EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_YESNO);
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);

  // An overlong argument is cut, never overrun.
  const std::string longName(5000, 'x');
  // With 0x30 the low four bits are zero, so the responder answers IDOK and ignores answer, which
  // is still 7.
  kadmos::showFilterMessage(0x30, kadmos::IDS_APP_NAME, kadmos::IDS_MAX_SIZE, longName.c_str());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "ZEV");
  EXPECT_EQ(boxes[1].text.size(), 1024u);
}

// The lowest hex digit picks the buttons, the next the icon, the third the default button and the
// fourth the modality. An unknown button value such as 7 falls back to OK, and the icon values
// 0x50 and 0x60 map to information and stop. Without an owner, a style that names no modality
// becomes task modal, while one that names it keeps it.
TEST(FilterMessageBoxTest, StyleWordsMapToTheSystemFlags) {
  const struct {
    uint32_t style;
    bool owner;
    uint32_t flags;
  } cases[] = {
      {0x00, true, MB_OK | MB_APPLMODAL},
      {0x04, true, MB_YESNO},
      {0x34, true, MB_YESNO | MB_ICONEXCLAMATION},
      {0x10, true, MB_ICONSTOP},
      {0x60, true, MB_ICONSTOP},
      {0x20, true, MB_ICONQUESTION},
      {0x40, true, MB_ICONINFORMATION},
      {0x50, true, MB_ICONINFORMATION},
      {0x07, true, MB_OK},
      {0x103, true, MB_YESNOCANCEL | MB_DEFBUTTON2},
      {0x202, true, MB_ABORTRETRYIGNORE | MB_DEFBUTTON3},
      {0x1000, true, MB_SYSTEMMODAL},
      {0x2000, true, MB_TASKMODAL},
      {0x1000, false, MB_SYSTEMMODAL},
      {0x2000, false, MB_TASKMODAL},
      {0x00, false, MB_TASKMODAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kadmos::filterMessageBoxFlags(c.style, c.owner), c.flags) << std::hex << c.style << " " << c.owner;
}

// Tabs are no blanks here, so "\tx\t" comes back whole from all three functions. A text of blanks
// alone becomes empty.
TEST(TrimTest, BlanksOnlyAndNullStaysNull) {
  const struct {
    const char* in;
    const char* trailing;
    const char* leading;
    const char* both;
  } cases[] = {
      {"  ab c  ", "  ab c", "ab c  ", "ab c"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
  };
  for (const auto& c : cases) {
    // Each function gets its own copy, so a trim that edits the buffer in place cannot change the
    // input of the next one. The longest input has 8 characters and fits easily.
    char a[32], b[32], d[32];
    std::strcpy(a, c.in);
    std::strcpy(b, c.in);
    std::strcpy(d, c.in);
    EXPECT_STREQ(kadmos::trimTrailingBlanks(a), c.trailing);
    EXPECT_STREQ(kadmos::trimLeadingBlanks(b), c.leading);
    EXPECT_STREQ(kadmos::trimBlanks(d), c.both);
  }
  EXPECT_EQ(kadmos::trimBlanks(nullptr), nullptr);
}

// A symbol becomes part of a file name, so separators, a drive colon, ".." and the empty text are
// refused. A single dot inside, as in "BRK.A", is a normal symbol.
TEST(SafeSymbolTest, RefusesPathsInSymbols) {
  for (const char* ok : {"IBM", "BRK.A", "A", "X-1"}) EXPECT_TRUE(kadmos::isSafeFileSymbol(ok)) << ok;
  for (const char* bad : {"", "../IBM", "..", "A/B", "A\\B", "C:IBM", "/etc"})
    EXPECT_FALSE(kadmos::isSafeFileSymbol(bad)) << bad;
}

TEST(FilterClassTest, ClassRecordsAndStatics) {
  ASSERT_NE(CtToZevFilterCls, nullptr);
  EXPECT_STREQ(CtToZevFilterCls->name(), "CtToZevFilter");
  CtToZevFilter f;
  EXPECT_EQ(f.iam(), CtToZevFilterCls);
  EXPECT_STREQ(CtToZevFilter::securityStr(), "CompuTrac/MetaStock");
  EXPECT_EQ(CtToZevFilter::securityID(), 2);
  EXPECT_EQ(CtToZevFilter::updateDB(), 1);
  EXPECT_STREQ(CtToZevFilter::getMasterFilename(), "master");
  // The object comes from the class record's factory and is given back through its own free(), so
  // made must not be used after the last check.
  VObject* made = CtToZevFilterCls->factory()();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->iam(), CtToZevFilterCls);
  EXPECT_TRUE(made->free());
}

}  // namespace
