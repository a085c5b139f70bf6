// Price-data formats in the security list: the table of kinds, examining a
// folder, choosing a format, and a list over a foreign folder answered by
// its import filter.
#include <gtest/gtest.h>

#include "shell/window_access.h"
#include "loader_util.h"

namespace {

using namespace loadertest;

// Both static lookups, formatKinds and formatName, report success as 1 and failure as 0, and
// isWritableFormat is asked of a list built for the kind. The expected names are the bare ones;
// the format dialog adds a word to them.
TEST_F(LoaderTest, TheFormatKindsTheirNamesAndWhichCanBeWritten) {
  const int16_t* kinds = nullptr;
  int32_t n = 0;
  ASSERT_EQ(SecurityList::formatKinds(&kinds, &n), 1);
  // The kinds are separate powers of two, so one int16_t can describe a folder that holds several
  // formats at once. Reusing or overlapping a value would make the combined answers of
  // formatsInDirectory ambiguous.
  EXPECT_EQ(std::vector<int16_t>(kinds, kinds + n), (std::vector<int16_t>{1, 2, 4, 8, 16}));
  EXPECT_EQ(SecurityList::formatKinds(nullptr, &n), 0);
  EXPECT_EQ(SecurityList::formatKinds(&kinds, nullptr), 0);

  const struct {
    int16_t kind;
    const char* name;
    int16_t writable;
  } cases[] = {
      {FORMAT_OWN, "ZEV", 1},
      {FORMAT_METASTOCK, "CompuTrac/MetaStock", 1},
      {FORMAT_TELECHART, "TeleChart 2000", 0},
      {FORMAT_CSI, "CSI", 0},
      {FORMAT_AIQ, "AIQ Trading Expert", 0},
  };
  for (const auto& c : cases) {
    VString name;
    EXPECT_EQ(SecurityList::formatName(c.kind, name), 1);
    EXPECT_EQ(name, c.name);
    SecurityList list(dataDir.c_str(), c.kind);
    EXPECT_EQ(list.isWritableFormat(), c.writable) << c.name;
  }
  VString unchanged("kept");
  // 3 is two kinds together and 32 is the power of two after the last kind, so neither names a
  // single format. On failure the output string must stay untouched, which is checked after the
  // loop.
  for (int16_t other : {0, 3, 32, -1}) EXPECT_EQ(SecurityList::formatName(other, unchanged), 0);
  EXPECT_EQ(unchanged, "kept");
}

TEST_F(LoaderTest, EachFormatIsFoundInAFolderHoldingIt) {
  {
    // The inner block ends the life of both lists before any folder is examined, so the answers
    // below come from what is on disk.
    SecurityList own(data("own").c_str(), FORMAT_OWN);
    ASSERT_EQ(saveDaily("own/ibm0001.SEC", 5, "IBM", &own), 0);
    ASSERT_EQ(own.writeIndex(0), 1);
    SecurityList both(data("both").c_str(), FORMAT_OWN);
    ASSERT_EQ(saveDaily("both/ibm0001.SEC", 5, "IBM", &both), 0);
    ASSERT_EQ(both.writeIndex(0), 1);
  }
  writeCtFolder(tmp, "data/ct", 3);
  // This folder already has the own index from the block above. Adding MetaStock files beside it
  // gives the one case whose answer has two bits set.
  writeCtFolder(tmp, "data/both", 3);
  writeTcFolder(tmp, "data/tc", 3);
  writeCsiFolder(tmp, "data/csi");
  writeAiqFolder(tmp, "data/aiq");
  std::filesystem::create_directories(data("none"));

  const struct {
    const char* folder;
    int16_t kinds;
  } cases[] = {
      {"own", FORMAT_OWN}, {"ct", FORMAT_METASTOCK}, {"tc", FORMAT_TELECHART}, {"csi", FORMAT_CSI},
      {"aiq", FORMAT_AIQ}, {"none", 0},              {"both", FORMAT_OWN | FORMAT_METASTOCK},
  };
  // One list goes through all the folders, so a bit left over from the previous folder would show
  // up as a wrong answer for the next.
  SecurityList list;
  for (const auto& c : cases) {
    EXPECT_EQ(list.formatsInDirectory(data(c.folder).c_str(), nullptr), c.kinds) << c.folder;
    // Examining a folder moves the list to that directory but leaves its kind alone, even when
    // only foreign data is found. The caller picks a kind from the returned bits and switches
    // separately, through close().
    EXPECT_EQ(list.formatKind(), FORMAT_OWN);
    EXPECT_EQ(list.directory(), data(c.folder));
  }
  // Without the filters only the own index and "master" are seen.
  detachImportFilters();
  // The same folder answered FORMAT_TELECHART in the loop above, so the 0 comes from the detached
  // filter and not from absent files.
  EXPECT_EQ(list.formatsInDirectory(data("tc").c_str(), nullptr), 0);
  EXPECT_EQ(list.formatsInDirectory(data("both").c_str(), nullptr), FORMAT_OWN | FORMAT_METASTOCK);
}

// Fixture that answers dialogs in place of a user. List selections are recorded and answered with
// pick; every other modal request gets IDOK.
class ChooseFormatTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The responder captures this and writes to the members below, so it must not outlive the
    // fixture; TearDown drops it first.
    respond = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::ListSelect) return IDOK;
      const auto* choice = static_cast<const app::ListChoice*>(r.object);
      // Captions pile up, one for each dialog, so their number is the count of dialogs shown. The
      // lines are overwritten and belong to the latest dialog only.
      captions.push_back(choice->caption);
      lines = choice->items;
      return pick;
    });
  }
  void TearDown() override {
    respond.reset();
    LoaderTest::TearDown();
  }
  // Zero-based position among the lines offered, not a format kind; -1 stands for a cancelled
  // dialog.
  INT_PTR pick = 0;
  std::vector<std::string> captions;
  std::vector<std::string> lines;
  std::unique_ptr<platform::ScopedModalResponder> respond;
};

TEST_F(ChooseFormatTest, ADialogOnlyWhenThereIsAChoice) {
  // With no bit or a single bit set there is nothing to ask and no dialog appears. Otherwise pick
  // counts only the formats present: for MetaStock, CSI and AIQ the positions are 0, 1 and 2, so a
  // pick of 2 yields FORMAT_AIQ.
  const struct {
    int16_t kinds;
    INT_PTR pick;
    int16_t chosen;
    size_t dialogs;
  } cases[] = {
      {0, 0, 0, 0},
      {FORMAT_TELECHART, 0, FORMAT_TELECHART, 0},
      {FORMAT_OWN | FORMAT_METASTOCK, 1, FORMAT_METASTOCK, 1},
      {FORMAT_OWN | FORMAT_METASTOCK, 0, FORMAT_OWN, 1},
      {FORMAT_METASTOCK | FORMAT_CSI | FORMAT_AIQ, 2, FORMAT_AIQ, 1},
      {FORMAT_OWN | FORMAT_METASTOCK, -1, 0, 1},  // cancelled
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the size checked below counts this case's dialogs alone.
    captions.clear();
    pick = c.pick;
    EXPECT_EQ(SecurityList::chooseFormat(nullptr, c.kinds, dataDir.c_str()), c.chosen) << c.kinds;
    EXPECT_EQ(captions.size(), c.dialogs) << c.kinds;
  }
  pick = 0;
  SecurityList::chooseFormat(nullptr, FORMAT_OWN | FORMAT_METASTOCK | FORMAT_TELECHART, dataDir.c_str());
  // Each line is the name from formatName followed by " Database", in the order of the kinds.
  EXPECT_EQ(lines, (std::vector<std::string>{"ZEV Database", "CompuTrac/MetaStock Database", "TeleChart 2000 Database"}));
  EXPECT_EQ(captions.back(), "Select Database Format");
}

TEST_F(ChooseFormatTest, ChoosingMetaStockClosesTheListAndReadsTheFilter) {
  const std::string dir = data("both");
  {
    SecurityList own(dir.c_str(), FORMAT_OWN);
    ASSERT_EQ(saveDaily("both/ibm0001.SEC", 5, "IBM", &own), 0);
    ASSERT_EQ(own.writeIndex(0), 1);
  }
  writeCtFolder(tmp, "data/both", 10);
  SecurityList list;
  const int16_t kinds = list.formatsInDirectory(dir.c_str(), nullptr);
  ASSERT_EQ(kinds, FORMAT_OWN | FORMAT_METASTOCK);
  // No readIndex call has been made yet, so the examination itself has filled the list from the
  // own index. That is why the list has to be closed before it can serve another kind.
  ASSERT_EQ(list.count(), 1);
  pick = 1;
  const int16_t kind = SecurityList::chooseFormat(nullptr, kinds, dir.c_str());
  ASSERT_EQ(kind, FORMAT_METASTOCK);
  // close() takes the kind that the list is to have from now on; the readIndex call that follows
  // goes by it.
  list.close(kind);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  EXPECT_EQ(list.isLoaded(), 1);
  ASSERT_EQ(list.count(), 1);
  // Both formats hold one security here, so the count cannot tell which index was read. The symbol
  // can: ACM is in the MetaStock files, IBM in the own ones.
  EXPECT_STREQ(list.getSecSymbol(0), "ACM");
}

TEST_F(LoaderTest, AMetaStockListForwardsToItsFilter) {
  writeCtFolder(tmp, "data/ct", 10);
  SecurityList list(data("ct").c_str(), FORMAT_METASTOCK);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  ASSERT_NE(list.importFilter(FORMAT_METASTOCK), nullptr);
  // A list keeps a filter for its own kind only; asking for another kind gives null and does not
  // create one.
  EXPECT_EQ(list.importFilter(FORMAT_TELECHART), nullptr);
  ASSERT_EQ(list.count(), 1);
  EXPECT_STREQ(list.getSecSymbol(0), "ACM");
  EXPECT_STREQ(list.getSecName(0), "ACME CORP");
  EXPECT_EQ(platform::path::fileName(list.filename(0)), "F1.DAT");
  EXPECT_EQ(list.securityId(0), securityIdFromFileName("F1.DAT", FORMAT_METASTOCK));
  EXPECT_EQ(list.period(0), 'D');
  EXPECT_EQ(list.numberRecs(0), 10);
  // The folder was written with 10 records, so the dates run from weekday(0) to weekday(9).
  EXPECT_EQ(list.beginDate(0)->value, weekday(0));
  EXPECT_EQ(list.endDate(0)->value, weekday(9));
  // For a filter's list both fundamental dates come out equal to the begin date.
  EXPECT_EQ(list.fundamentalHistoryDate(0)->value, weekday(0));
  EXPECT_EQ(list.fundamentalsDate(0)->value, weekday(0));
  // What the filters do not keep.
  EXPECT_EQ(list.lastPrice(0), MISSING_VALUE_FLOAT);
  EXPECT_EQ(list.netChangeAt(0), MISSING_VALUE_FLOAT);
  EXPECT_EQ(list.currentPrice(0), MISSING_VALUE_FLOAT);
  EXPECT_EQ(list.lastEpsAt(0), NO_FUNDAMENTAL_VALUE);
  EXPECT_EQ(list.securityTypeAt(0), 98);
  EXPECT_EQ(list.isCompositeAt(0), 0);
  EXPECT_EQ(list.itemAt(0), nullptr);
  EXPECT_EQ(list.itemOfFile(list.filename(0)), nullptr);
  EXPECT_EQ(list.indexOfSymbol("ACM", 0), 0);
  // The text is longer than the symbol ACM, so the match must come from the name ACME CORP,
  // compared without case.
  EXPECT_EQ(list.indexOfText("acme", 0), 0);
  EXPECT_EQ(list.indexOfText("ZZ", 0), -1);
  // Positions outside the filter's list.
  for (int32_t i : {1, -1, 40000}) {
    EXPECT_EQ(list.getSecSymbol(i), nullptr);
    EXPECT_EQ(list.filename(i), nullptr);
    EXPECT_EQ(list.endDate(i), nullptr);
    EXPECT_EQ(list.numberRecs(i), 0);
    // The period is 'D' even for a position that does not exist, so it cannot be used to test
    // whether a position is valid; the null symbol or file name can.
    EXPECT_EQ(list.period(i), 'D');
  }

  // Changes make the list read the filter's index again.
  SecurityListItem item;
  // The call returns 0 because nothing is added, yet the list still counts as unloaded afterwards
  // and must be read again before use.
  EXPECT_EQ(list.addItem(&item, 0, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(list.isLoaded(), 0);
  EXPECT_EQ(list.readIndex(nullptr), 1);
  // The name is copied first, since the deletion drops the loaded index it was taken from.
  const std::string file = list.filename(0);
  EXPECT_EQ(list.deleteSecurityFile(file.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(data("ct/F1.DAT")));
  EXPECT_EQ(list.isLoaded(), 0);
  // An index left without securities counts as a failed read, so 0 does not necessarily mean that
  // the folder is missing.
  EXPECT_EQ(list.readIndex(nullptr), 0) << "the last security is gone";
  EXPECT_EQ(list.count(), 0);

  // Closing to another kind deletes the filter of the list's kind.
  list.close(FORMAT_OWN);
  EXPECT_EQ(list.importFilter(FORMAT_METASTOCK), nullptr);
}

TEST_F(LoaderTest, TeleChartIdsComeFromSymbols) {
  writeTcFolder(tmp, "data/tc", 5);
  SecurityList list(data("tc").c_str(), FORMAT_TELECHART);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  ASSERT_EQ(list.count(), 1);
  // MetaStock ids are computed from the data file's name, F1.DAT above; here the input is the
  // symbol. Mixing the two would give ids that match no group member.
  EXPECT_EQ(list.securityId(0), securityIdFromFileName("IBM", FORMAT_TELECHART));
  EXPECT_STREQ(list.getSecName(0), "INTL BUSINESS MACH");
  EXPECT_EQ(list.period(0), 'D');
  EXPECT_EQ(list.deleteSecurityFile(list.filename(0)), 0) << "TeleChart folders are not written";
  // The refused deletion has left the data in place, so the index can be read again with its
  // security.
  ASSERT_EQ(list.readIndex(nullptr), 1);
  // Texts are looked up by symbol, even when names are asked for.
  EXPECT_EQ(list.indexOfText("IB", 0), 0);
  EXPECT_EQ(list.indexOfText("INTL", 0), -1);
}

TEST_F(LoaderTest, CsiAndAiqListsReadTheirIndexes) {
  writeCsiFolder(tmp, "data/csi");
  writeAiqFolder(tmp, "data/aiq");
  SecurityList csi(data("csi").c_str(), FORMAT_CSI);
  EXPECT_EQ(csi.readCsiIndex(), 1);
  EXPECT_EQ(csi.isLoaded(), 1);
  EXPECT_STREQ(csi.getSecName(0), "GOLD");
  SecurityList aiq(data("aiq").c_str(), FORMAT_AIQ);
  EXPECT_EQ(aiq.readAiqIndex(), 1);
  EXPECT_STREQ(aiq.getSecSymbol(0), "IBM");
  // A kind read over a folder without its index finds nothing.
  EXPECT_EQ(aiq.readCtIndex(), 0);
  EXPECT_EQ(aiq.isLoaded(), 1) << "another kind's read leaves the list as it is";
  SecurityList empty(data("csi").c_str(), FORMAT_TELECHART);
  // readIndex goes by the list's kind and does not look for another format the folder may hold, so
  // CSI data read as TeleChart gives an empty list.
  EXPECT_EQ(empty.readIndex(nullptr), 0);
  EXPECT_EQ(empty.count(), 0);
}

}  // namespace
