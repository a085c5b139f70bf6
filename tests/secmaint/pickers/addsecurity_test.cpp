// New securities written into native and CompuTrac/MetaStock directories,
// and the one failure message, also when the price database adds symbols.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filters/ct_filter.h"
#include "pickers_env.h"
#include "rt/rtseclist.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "shell/msgbox.h"
#include "tests/filters/vendor_files.h"

namespace fs = std::filesystem;

namespace {

// A real-time security that carries nothing but a symbol, which is enough to ask addSymbols for a
// new security.
class Quote : public RTSec_Base {
 public:
  explicit Quote(const char* symbol) { SetSymbol(symbol); }
};

class AddSecurity : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    initSecurityAccessTable(nullptr);
  }
  // The caller keeps ownership. The add functions get only the raw pointer, so a test can still
  // read the security's filePath after the add.
  std::unique_ptr<Security> daily(const char* symbol, int n = 5, const char* name = "A security") {
    auto s = std::make_unique<Security>();
    sectest::fillDaily(*s, n, symbol, name);
    return s;
  }
  // A CompuTrac/MetaStock folder whose "master" holds n entries.
  std::string ctFolder(const std::string& name, int n) {
    const std::string dir = tmp.file(name);
    fs::create_directories(dir);
    std::vector<fx::CtEntry> entries;
    for (int k = 0; k < n; ++k) {
      fx::CtEntry e;
      // Entry numbers start at 1 and fit one byte, so n may be at most 255.
      e.number = uint8_t(k + 1);
      e.name = "Entry " + std::to_string(k);
      e.symbol = "E" + std::to_string(k);
      e.first = 1240102;
      e.last = 1240131;
      entries.push_back(e);
    }
    // The second argument is n + 1, for example 4 for three entries. With 255 entries it stays at
    // 255, because 256 would wrap to 0 in a byte. The stream is a temporary, so the file is closed
    // before the folder is used.
    std::ofstream(dir + "/master", std::ios::binary) << fx::ctMaster(entries, uint8_t(n < 255 ? n + 1 : 255));
    return dir;
  }
  // Builds the text the user should see: the general sentence with the symbol and, if there is a
  // reason, a blank and the reason's text. A reason of 0 leaves the sentence alone.
  std::string expectedFailure(const char* symbol, uint32_t reason) {
    std::string text = app::formatMessage(app::idText(secmaint::kIdsSecurityNotAdded), {app::fmt::arg(symbol)});
    return reason ? text + " " + app::idText(reason) : text;
  }
};

TEST_F(AddSecurity, TwoOfOneSymbolGetTwoFilesAndTheFirstWritesTheIndexAtOnce) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  auto first = daily("IBM"), second = daily("IBM");
  ASSERT_EQ(addSecurityToDatabase(first.get(), &list, nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(data("SECURITY.IDX"))) << "the first security writes the index at once";
  ASSERT_EQ(addSecurityToDatabase(second.get(), &list, nullptr, 0), 1);
  const std::string a = fs::path(first->filePath.str()).filename().string();
  const std::string b = fs::path(second->filePath.str()).filename().string();
  // The name is the symbol in small letters with a four-digit number. As ibm0001.SEC is taken, the
  // second security moves on to 0002 and does not overwrite the first.
  EXPECT_EQ(a, "ibm0001.SEC");
  EXPECT_EQ(b, "ibm0002.SEC");
  EXPECT_TRUE(fs::exists(data("ibm0001.SEC")) && fs::exists(data("ibm0002.SEC")));
  // Writes the index with both securities in it. A second list object then reads it, so the count
  // of 2 comes from the disk and not from memory.
  list.writeIndex(0);
  SecurityList again(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(again.readIndex(nullptr), 1);
  EXPECT_EQ(again.count(), 2);
  EXPECT_TRUE(messages.empty());
}

TEST_F(AddSecurity, ModeTwoWritesAnOldFileIntoTheDirectoryAndLeavesTheIndex) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  auto s = daily("MSFT", 12, "Microsoft");
  ASSERT_EQ(addSecurityToDatabase(s.get(), &list, nullptr, 2), 1);
  EXPECT_TRUE(fs::exists(data("msft0001.SEC"))) << "in the directory itself";
  EXPECT_FALSE(fs::exists(data("SECURITY.IDX")));
  // The file is read back as an archive, which shows that the symbol and all 12 records were
  // written and not merely that a file exists.
  const std::string bytes = sectest::fileBytes(data("msft0001.SEC"));
  Security back;
  ASSERT_TRUE(sectest::readArchive(back, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_EQ(back.symbol.str(), "MSFT");
  EXPECT_EQ(back.recordCount, 12);
  // Any other mode writes nothing.
  auto other = daily("XYZ");
  EXPECT_EQ(addSecurityToDatabase(other.get(), &list, nullptr, 1), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, expectedFailure("XYZ", secmaint::kIdsNotWritten));
}

TEST_F(AddSecurity, AGroupFilteredListShowsAllAfterAnAdd) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  auto a = daily("AAA"), b = daily("BBB");
  ASSERT_EQ(addSecurityToDatabase(a.get(), &list, nullptr, 0), 1);
  ASSERT_EQ(addSecurityToDatabase(b.get(), &list, nullptr, 0), 1);
  SecurityGroup g;
  g.name = "Only A";
  g.setDirectory((dataDir + "/").c_str());
  g.add(int32_t(list.securityId(list.indexOfSymbol("AAA", 0))));
  // The filter is set by the group's file name, so the group must be saved before the list can use
  // it.
  ASSERT_EQ(g.save(nullptr), 1);
  list.setGroupFilter(g.fileName.gets(), dataDir.c_str());
  ASSERT_EQ(list.count(), 1);
  auto c = daily("CCC");
  ASSERT_EQ(addSecurityToDatabase(c.get(), &list, nullptr, 0), 1);
  // The add removes the filter altogether. Otherwise CCC, which is no member of the group, would
  // be missing from the list, and the count would not be 3.
  EXPECT_EQ(list.groupFilter(), nullptr);
  EXPECT_EQ(list.count(), 3);
}

TEST_F(AddSecurity, AFullMetaStockFolderRefusesWithTheIndexMessage) {
  // 255 entries use up every number that a one-byte entry number can hold from 1 on, so there is
  // none left for a new security.
  const std::string full = ctFolder("full", 255);
  SecurityList list(full.c_str(), FORMAT_METASTOCK);
  auto s = daily("NEW");
  EXPECT_EQ(addSecurityToDatabase(s.get(), &list, nullptr, 0), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, expectedFailure("NEW", secmaint::kIdsIndexFull));
}

TEST_F(AddSecurity, AMetaStockAddWithoutAFolderGoesToTheApplicationListsDirectory) {
  secdb::ScopedImportFilterFactory real({&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter});
  const std::string ct = ctFolder("ct", 3);
  SecurityList app(ct.c_str(), FORMAT_METASTOCK);
  // The call below names no folder, so the directory has to come from this list. It must therefore
  // be set before the add.
  appSecurityList = &app;
  SecurityList kept(dataDir.c_str(), FORMAT_OWN);
  auto s = daily("NEW", 5, "New One");
  VPathString dataFile;
  ASSERT_EQ(addCtSecurityToDatabase(s.get(), &kept, nullptr, nullptr, &dataFile), 1);
  // Entries 1 to 3 are taken, so the new security becomes number 4 and its data go to F4.DAT. The
  // count of 4 below is those three and the new one.
  EXPECT_EQ(fs::path(dataFile.str()).filename().string(), "F4.DAT");
  EXPECT_EQ(kept.formatKind(), FORMAT_METASTOCK) << "the list is switched to the folder";
  EXPECT_TRUE(secmaint::sameDirectory(kept.directory().str(), ct));
  EXPECT_EQ(kept.count(), 4);
  EXPECT_TRUE(messages.empty());
}

TEST_F(AddSecurity, AFormatThatTakesNoSecuritiesAnswersNoughtSilently) {
  // These kinds are refused without a message box, unlike a failed write, so the caller has only
  // the 0 to go by.
  for (int16_t kind : {FORMAT_TELECHART, FORMAT_CSI, FORMAT_AIQ}) {
    SecurityList list(dataDir.c_str(), kind);
    auto s = daily("TCX");
    EXPECT_EQ(addSecurityToDatabase(s.get(), &list, nullptr, 0), 0) << kind;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(AddSecurity, AFailedSaveSaysSoOnceAlsoWhenSymbolsAreAdded) {
  // The save's temporary file cannot be made: a folder has its name.
  fs::create_directories(data("~SecFile.tmp"));
  int16_t blocked = 0;
  {
    auto probe = daily("PRB");
    // A direct save finds out which error code the blocked temporary file gives. The expected
    // message is built from that code and so does not depend on a fixed number.
    probe->filePath = data("probe.SEC");
    blocked = probe->save(nullptr);
  }
  ASSERT_NE(blocked, 0);
  const uint32_t reason = secmaint::saveFailureText(blocked);
  ASSERT_NE(reason, 0u);
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  auto s = daily("BAD");
  EXPECT_EQ(addSecurityToDatabase(s.get(), &list, nullptr, 0), 0) << s->filePath.str();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, expectedFailure("BAD", reason));
  // The mask keeps the icon bits of the box style, and 0x30 is the warning icon.
  EXPECT_EQ(messages[0].style & 0xF0u, 0x30u);

  messages.clear();
  // The scope is opened before the hook is installed, so that the installed hook lasts only for
  // this test.
  secdb::ScopedAddSecurityHooks program({nullptr, false});
  secmaint::installAddSecurity();
  RTSecList symbols;
  symbols.push_back(new Quote("BAD"));
  symbols.push_back(new Quote("GOOD"));
  // The answer is 1 although neither symbol could be saved, so the failures show only in the
  // boxes. GOOD fails as well, because the folder blocks the temporary file whatever the symbol
  // is.
  ASSERT_EQ(secdb::addSymbols(list, &symbols, 'D', sectest::jan(22), nullptr), 1);
  ASSERT_EQ(messages.size(), 2u) << "one box for each failed add";
  EXPECT_EQ(messages[0].text, expectedFailure("BAD", reason));
  EXPECT_EQ(messages[1].text, expectedFailure("GOOD", reason));
}

}  // namespace
