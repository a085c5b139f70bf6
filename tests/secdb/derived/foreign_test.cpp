// Check lists and added symbols over other vendors' folders, answered by a
// stand-in import filter.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rt/rtseclist.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "tests/secdb/pricefile_util.h"

using namespace sectest;

namespace {

// A TeleChart 2000 or AIQ folder of a few daily securities.
class StandInFilter : public ImportFilter {
 public:
  explicit StandInFilter(int16_t kind) : kind_(kind) {}
  int16_t kind() const override { return kind_; }
  VObject* filterObject() override { return nullptr; }
  int32_t readIdx(VPathString*) override { return int32_t(symbols.size()); }
  int32_t count() override { return int32_t(symbols.size()); }
  const char* getSecSymbol(int16_t i) override { return at(i) ? symbols[size_t(i)].c_str() : nullptr; }
  const char* getSecName(int16_t i) override { return at(i) ? names[size_t(i)].c_str() : nullptr; }
  // The pointer leads into a member that the next call overwrites, so it holds only until then. A
  // position out of range gives an empty name, not null.
  const char* filename(int16_t i) override {
    file = at(i) ? symbols[size_t(i)] + ".DAT" : "";
    return file.c_str();
  }
  int32_t numberRecs(int16_t) override { return 20; }
  Date* beginDate(int16_t) override { return &begin; }
  Date* endDate(int16_t) override { return &end; }
  char period(int16_t) override { return 'D'; }
  int32_t indexOfDatFile(const char*) override { return -1; }
  int16_t importTo(Security*, int16_t, Date*, Date*, int32_t) override { return 0; }
  int16_t findsData(VPathString*) override { return 1; }
  int16_t deleteFile(VPathString*) override { return 0; }

  // Static because the factory builds the filters out of a test's reach: a test sets the rows here
  // before its list is read. The two run in parallel and the range check looks at symbols alone,
  // so names needs an entry for each symbol.
  static inline std::vector<std::string> symbols, names;

 private:
  bool at(int16_t i) const { return i >= 0 && size_t(i) < symbols.size(); }
  int16_t kind_;
  std::string file;
  Date begin{jan(2)}, end{jan(31)};
};

ImportFilter* makeStandIn(int16_t kind) { return new StandInFilter(kind); }

// Keeps the rows as plain data: pictures has one entry per row, while texts gets an entry only
// when a row's text is set. A fill can thus be told apart from a draw, which the tests play by
// calling callback with a row number.
class CheckListStandIn : public CheckListControl {
 public:
  // Counts the calls, so that a test can tell a fill that never touched the control. The texts are
  // left as they were.
  void removeAll() override {
    pictures.clear();
    ++removed;
  }
  void setRedraw(int16_t) override {}
  void setRowSettings(int32_t, int32_t) override {}
  void setItemCallback(std::function<int16_t(int32_t)> c) override { callback = std::move(c); }
  void setPictureSize(int32_t, int32_t, int32_t, int16_t) override {}
  // Any non-null pointer will do for a loaded bitmap, since addPicture ignores it.
  void* loadBitmap(const char*) override { return this; }
  int32_t addPicture(int32_t kind, void*, void*) override { return kind; }  // 1 checked, 2 unchecked
  // The block is an untyped pointer to a vector made here. It must come back to freeItems for the
  // delete, as addItems only copies from it. Entries start at -1, so a row given no picture shows
  // up in pictures.
  void* allocItems(int32_t count) override { return new std::vector<int32_t>(size_t(count), -1); }
  void setBlockItemPicture(void* b, int32_t i, int32_t p) override { (*static_cast<std::vector<int32_t>*>(b))[size_t(i)] = p; }
  void addItems(int32_t, void* b) override {
    for (int32_t p : *static_cast<std::vector<int32_t>*>(b)) pictures.push_back(p);
  }
  void freeItems(void* b) override { delete static_cast<std::vector<int32_t>*>(b); }
  // at() throws for a row that was never added, where a plain index would write out of bounds.
  void setRowPicture(int32_t row, int32_t p) override { pictures.at(size_t(row)) = p; }
  void setItemText(int32_t row, const char* t) override { texts[row] = t; }
  void setItemFlag(int32_t, int16_t) override {}
  int16_t itemFlag(int32_t) override { return 0; }
  int32_t count() override { return int32_t(pictures.size()); }
  int32_t selectedCount() override { return 0; }
  int32_t firstSelected() override { return -1; }
  int32_t nextSelected(int32_t) override { return -1; }

  std::vector<int32_t> pictures;
  std::map<int32_t, std::string> texts;
  std::function<int16_t(int32_t)> callback;
  int removed = 0;
};

class Foreign : public SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    // The lists outlive a test and some tests change them, so each test starts again from three
    // nameless securities.
    StandInFilter::symbols = {"AAPL", "IBM", "MSFT"};
    StandInFilter::names = {"", "", ""};
  }
  secdb::ScopedImportFilterFactory factory_{{&makeStandIn, nullptr}};
};

TEST_F(Foreign, ATeleChartListShowsSymbolsAndStartsUnchecked) {
  SecurityList list(dataDir.c_str(), FORMAT_TELECHART);
  SecurityGroup group;
  group.add(int32_t(securityIdFromFileName("IBM", FORMAT_TELECHART)));
  group.add(4711);  // a member of no row
  CheckListSelection sel;
  sel.group = &group;
  sel.showBeginDate = sel.showEndDate = sel.showLastClose = 1;
  CheckListStandIn c;
  secdb::fillCheckList(list, &c, &sel);
  ASSERT_TRUE(list.isLoaded());
  ASSERT_EQ(c.count(), 3);
  EXPECT_EQ(c.pictures, (std::vector<int32_t>{2, 2, 2}));  // unchecked, members too
  EXPECT_EQ(sel.checkedCount, 2);                           // the group's count
  EXPECT_EQ(c.callback(1), 1);
  // Without a name the symbol takes the first column. The begin date asked for stays blank
  // although the filter gives one; the end date is the filter's January 31st.
  EXPECT_EQ(c.texts[1], "IBM\t\t01/31/24\tn/a\tM-F");
  EXPECT_EQ(c.pictures[1], 1);  // drawn, it shows its membership
}

TEST_F(Foreign, AnAiqListShowsItsNamesWithoutLastDates) {
  StandInFilter::names = {"Apple", "", "Microsoft"};
  SecurityList list(dataDir.c_str(), FORMAT_AIQ);
  CheckListSelection sel;
  sel.showSymbol = sel.showEndDate = 1;
  CheckListStandIn c;
  secdb::fillCheckList(list, &c, &sel);
  ASSERT_EQ(c.count(), 3);
  c.callback(0);
  c.callback(1);
  EXPECT_EQ(c.texts[0], "Apple\tAAPL\t\tM-F");
  // Unlike a TeleChart row, one without a name does not fall back on its symbol, and its other
  // columns are dropped too.
  EXPECT_EQ(c.texts[1], "(no name)");
}

TEST_F(Foreign, AForeignFolderWithoutSecuritiesFillsNothing) {
  StandInFilter::symbols.clear();
  SecurityList list(dataDir.c_str(), FORMAT_TELECHART);
  CheckListSelection sel;
  CheckListStandIn c;
  secdb::fillCheckList(list, &c, &sel);
  // Not even emptied: a fill that finds no securities leaves the control's earlier rows alone.
  EXPECT_EQ(c.removed, 0);
}

TEST_F(Foreign, ASymbolOfAForeignListIsLookedUpAmongItsSecurities) {
  // Position 0 answers every look-up of a foreign list: the first security
  // must not be taken for every symbol.
  SecurityList list(dataDir.c_str(), FORMAT_TELECHART);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  SecurityListItem held;
  held.setSymbol("ibm");
  // Lower-case ibm matches IBM. The result is 0 although IBM stands at position 1, so it tells
  // only that the symbol is held.
  EXPECT_EQ(secdb::addSymbolItem(list, held), 0);  // found; not loaded, read again next time
  EXPECT_FALSE(list.isLoaded());
  ASSERT_EQ(list.readIndex(nullptr), 1);
  SecurityListItem other;
  other.setSymbol("ZZZ");
  EXPECT_EQ(secdb::addSymbolItem(list, other), -1);  // not held, and nothing is created in the folder
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
