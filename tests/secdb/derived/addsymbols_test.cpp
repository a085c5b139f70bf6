// Adding symbols of the data server to a security list: refreshing what the
// list holds, taking entries from the data CD's own index, creating new
// securities; the CD's index read in place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "rt/rtseclist.h"
#include "rt/symbolmap.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "tests/secdb/pricefile_util.h"

using namespace sectest;
namespace fs = std::filesystem;

namespace {

// A symbol as the data server delivers it.
class Quote : public RTSec_Base {
 public:
  Quote(const char* symbol, const char* description = "") {
    SetSymbol(symbol);
    m_description = description;
  }
};

// Makes an entry with values the tests can recognise later: 250 records, a last close of 42 and a
// name beginning with "CD ". The id is derived from the file name.
SecurityListItem cdEntry(const char* symbol, const char* file, DateValue begin, DateValue end) {
  SecurityListItem e;
  e.setSymbol(symbol);
  e.setName(std::string("CD ") + symbol);
  e.setFileName(file);
  e.securityId = securityIdFromFileName(file, FORMAT_OWN);
  e.beginDate = begin;
  e.endDate = end;
  e.fundamentalHistoryDate = end;
  e.fundamentalsDate = end;
  e.recordCount = 250;
  e.lastClose = 42.0f;
  return e;
}

// Writes the low byte first whatever the host's byte order.
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
// Copies the bytes because the words of an entry need not be aligned; reading them through a cast
// pointer would be undefined.
uint32_t get32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Two directories play the parts: the data directory with the user's list, and cdDir as the CD.
// The CD counts as configured once useCd() is called, so a test can write an index first, later or
// not at all.
class AddSymbols : public SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    cdDir = tmp.file("cd");
    fs::create_directories(cdDir);
  }
  void TearDown() override {
    // The CD index, the symbol map and the user interface are global. The interface in particular
    // may still point to an object that was local to the finished test.
    dataCdIndex().close();
    appSymbolMap.Clear();
    secdb::setListUi(nullptr);
    SecDbTest::TearDown();
  }

  // The bytes of an index holding the entries, as the list writes them (in
  // the order of its symbol view), in another version when asked.
  std::string indexBytes(std::initializer_list<SecurityListItem> entries, uint16_t version = 19) {
    std::string bytes;
    {
      // The index is made by a real list in a directory of its own, so its entries mix with
      // neither the data directory nor the CD.
      const std::string scratch = tmp.file("scratch");
      fs::create_directories(scratch);
      SecurityList l(scratch.c_str(), FORMAT_OWN);
      for (const SecurityListItem& e : entries) l.addItem(new SecurityListItem(e), 1, 1, 1, 1, 1, 1);
      bytes = l.indexFileBytes(0);
      l.reset();
    }
    // Overwrites the version word at offset 4 alone. The layout stays the same, so one set of
    // bytes can pose as any version.
    put16(bytes, 4, version);
    if (version < 19) {
      // The four date words in the form before version 19.
      const uint32_t n = get32(bytes, 8);
      // The entries follow a 12-byte header, 116 bytes each. The first date word of entry 0 is at
      // 12 + 78 = 90, that of entry 1 at 206.
      for (uint32_t i = 0; i < n; ++i)
        for (size_t off : {78u, 82u, 86u, 90u}) {
          const size_t at = 12 + i * 116 + off;
          // Taking the shift off here means that a reader of an older version has to add it again
          // to get the original date.
          put32(bytes, at, get32(bytes, at) - OLD_DATE_VALUE_SHIFT);
        }
    }
    return bytes;
  }
  // Returns the full path. Each call with the same name replaces the former index.
  std::string writeCdIndex(const std::string& bytes, const char* name = "SECURITY.IDX") {
    return tmp.write("cd/" + std::string(name), bytes);
  }
  void useCd() { appDataCdRoot = cdDir; }

  // Boxes answered in turn (the rest with OK), their texts kept.
  void answerBoxes(std::vector<INT_PTR> answers, std::function<void()> onFirst = nullptr) {
    // The answers and the callback are kept in members, as the responder uses them long after this
    // call has returned.
    answers_ = std::move(answers);
    onFirst_ = std::move(onFirst);
    // The old responder is released first. A plain assignment would construct the new one before
    // destroying the old.
    responder.reset();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r.text);
      // Runs before the answer is returned, so whatever it puts on the disk is already there when
      // the caller acts on a Retry.
      if (boxes.size() == 1 && onFirst_) onFirst_();
      // Box n gets answer n - 1. The position comes from all boxes kept so far, so the answers
      // have to be set before the first box of the test.
      return boxes.size() <= answers_.size() ? answers_[boxes.size() - 1] : IDOK;
    });
  }

  static RTSecList symbols(std::initializer_list<std::pair<const char*, const char*>> quotes) {
    RTSecList list;
    for (const auto& [symbol, description] : quotes) list.push_back(new Quote(symbol, description));
    return list;
  }

  std::string cdDir;
  std::vector<INT_PTR> answers_;
  std::function<void()> onFirst_;
};

// ---- the data CD's index ----------------------------------------------------------------------

TEST_F(AddSymbols, TheCdIndexIsSearchedInItsOwnOrder) {
  // Ordered without regard to case, as the list's symbol view: a byte-wise
  // search would miss "ab2" behind "AB2" and "Aa1".
  const std::string path = writeCdIndex(indexBytes({
      cdEntry("Aa1", "aa100C1.SEC", jan(2), jan(31)),
      cdEntry("ab2", "ab200C1.SEC", jan(2), jan(31)),
      cdEntry("AC3", "ac300C1.SEC", jan(2), jan(31)),
      cdEntry("b_x", "bx0000C1.SEC", jan(2), jan(31)),
      cdEntry("BZ", "bz0000C1.SEC", jan(2), jan(31)),
  }));
  DataCdIndex cd;
  ASSERT_EQ(cd.open(path.c_str()), 1);
  ASSERT_EQ(cd.count(), 5);
  // Every entry must be found in either case. The pair b_x and BZ depends on how case is folded,
  // since the underscore sorts after Z but before z, so the search has to fold as the writer did.
  for (const char* symbol : {"Aa1", "AA1", "ab2", "AB2", "ac3", "AC3", "b_x", "B_X", "bz"}) {
    const SecurityListItem* e = cd.find(symbol);
    ASSERT_NE(e, nullptr) << symbol;
    EXPECT_EQ(compareTextNoCase(e->symbolText(), symbol), 0) << symbol;
    EXPECT_EQ(packed(e->beginDate), jan(2));
  }
  // The misses include a mere prefix of an entry, an entry with one more character, and symbols
  // before the first and after the last one.
  for (const char* symbol : {"A", "ab", "ab21", "C", "", "0"}) EXPECT_EQ(cd.find(symbol), nullptr) << symbol;
  EXPECT_EQ(cd.find(nullptr), nullptr);
  cd.close();
  EXPECT_EQ(cd.isValid(), 0);
  // After closing, a look-up answers null instead of reading the released index.
  EXPECT_EQ(cd.find("AC3"), nullptr);
}

TEST_F(AddSymbols, AnOlderCdIndexGivesItsDatesInTheCurrentForm) {
  const std::string path =
      writeCdIndex(indexBytes({cdEntry("IBM", "ibm00C1.SEC", day(1990, 1, 2), day(1999, 12, 31))}, 17));
  DataCdIndex cd;
  // Opening keeps the version of the file; the dates alone are brought into the current form.
  ASSERT_EQ(cd.open(path.c_str()), 1);
  EXPECT_EQ(cd.version(), 17);
  const SecurityListItem* e = cd.find("IBM");
  ASSERT_NE(e, nullptr);
  // The helper shifted these words back when it wrote version 17, so equality shows that the shift
  // was added exactly once. They are compared as text to make a failure readable.
  EXPECT_EQ(text(packed(e->beginDate)), text(day(1990, 1, 2)));
  EXPECT_EQ(text(packed(e->endDate)), text(day(1999, 12, 31)));
  EXPECT_EQ(text(packed(e->fundamentalHistoryDate)), text(day(1999, 12, 31)));
  EXPECT_EQ(e->fileNameText(), "ibm00C1.SEC");
  // The close lies outside the four date words and must come through unchanged.
  EXPECT_EQ(packed(e->lastClose), 42.0f);
}

TEST_F(AddSymbols, ACdIndexIsUsedOnlyWhenItHoldsWhatItsHeaderSays) {
  // Two entries make 12 + 2*116 = 244 bytes, the size that the counts and cuts below disagree
  // with.
  const std::string good = indexBytes({cdEntry("IBM", "ibm00C1.SEC", jan(2), jan(31)),
                                       cdEntry("MSFT", "msft00C1.SEC", jan(2), jan(31))});
  // Changes a copy, so the cases do not affect each other.
  auto with = [&](auto change) {
    std::string b = good;
    change(b);
    return b;
  };
  // The count must match the file size exactly: 3 would need 360 bytes, and 1 just 128. The huge
  // count times 116 exceeds 32 bits, so a size computed in 32 bits would wrap. Versions 17 and 19
  // are accepted, the 18 between them is not.
  struct Case {
    const char* what;
    std::string bytes;
    int16_t valid;
  } cases[] = {
      {"version 19", good, 1},
      {"version 17", with([](std::string& b) { put16(b, 4, 17); }), 1},
      {"version 18", with([](std::string& b) { put16(b, 4, 18); }), 0},
      {"version 20", with([](std::string& b) { put16(b, 4, 20); }), 0},
      {"another magic", with([](std::string& b) { b[0] ^= 1; }), 0},
      {"a count beyond the file", with([](std::string& b) { put32(b, 8, 3); }), 0},
      {"a count short of the file", with([](std::string& b) { put32(b, 8, 1); }), 0},
      {"a huge count", with([](std::string& b) { put32(b, 8, 0x7FFFFFFF); }), 0},
      {"a negative count", with([](std::string& b) { put32(b, 8, 0xFFFFFFFF); }), 0},
      {"cut in an entry", good.substr(0, 12 + 116 + 50), 0},
      {"a header only", good.substr(0, 8), 0},
      {"empty", std::string(), 0},
  };
  for (const Case& c : cases) {
    const std::string path = writeCdIndex(c.bytes);
    DataCdIndex cd;
    EXPECT_EQ(cd.open(path.c_str()), c.valid) << c.what;
    EXPECT_EQ(cd.isValid(), c.valid) << c.what;
    // MSFT is the second entry, so an accepted index has to be read past its first one, and a
    // refused index must not answer at all.
    EXPECT_EQ(cd.find("MSFT") != nullptr, c.valid == 1) << c.what;
  }
  DataCdIndex none;
  EXPECT_EQ(none.open(tmp.file("nothing/SECURITY.IDX").c_str()), 0);
  EXPECT_EQ(none.open(cdDir.c_str()), 0);  // a folder
}

TEST_F(AddSymbols, TheCdIndexIsFoundUnderTheCdRootOnly) {
  // The current directory's own index is no CD index.
  tmp.write("here/SECURITY.IDX", indexBytes({cdEntry("IBM", "ibm00C1.SEC", jan(2), jan(31))}));
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. The check after it is a non-fatal one, so
  // the line that restores the directory is reached even when it fails.
  fs::current_path(tmp.file("here"));
  DataCdIndex cd;
  EXPECT_EQ(cd.open(nullptr), 0);
  fs::current_path(before);

  // Written in lower case, so the search of the root has to match the name without regard to case
  // even on a file system that distinguishes it.
  writeCdIndex(indexBytes({cdEntry("IBM", "ibm00C1.SEC", jan(2), jan(31))}), "security.idx");
  useCd();
  EXPECT_EQ(cd.open(nullptr), 1);  // the name in any case
  EXPECT_NE(cd.find("IBM"), nullptr);
}

// ---- adding ------------------------------------------------------------------------------------

TEST_F(AddSymbols, EachSymbolIsRefreshedTakenFromTheCdOrCreated) {
  // What the directory holds before: IBM and the download form XYZD daily,
  // QQQ weekly; no index yet.
  ASSERT_EQ(saveDaily("ibm0001.SEC", 8, "IBM", nullptr, "Intl Machines"), 0);
  ASSERT_EQ(saveDaily("xyzd0001.SEC", 4, "XYZD", nullptr, "Xyz Corp"), 0);
  {
    // The weekly file is built by hand, three records seven days apart, so that QQQ exists in a
    // period other than the one being added.
    Security w;
    w.symbol = "QQQ";
    w.name = "Weekly Q";
    w.storedPeriod = w.period = PERIOD_WEEKLY;
    for (int k = 0; k < 3; ++k) put(w, rec(jan(5) + DateValue(k) * SECONDS_PER_WEEK, 50.0f + float(k)));
    w.filePath = data("qqq0001.SEC");
    ASSERT_EQ(w.save(nullptr), 0);
  }
  writeCdIndex(indexBytes({cdEntry("AAPL", "aapl00C1.SEC", day(1990, 1, 2), day(2023, 12, 29)),
                           cdEntry("MSFT", "msft00C1.SEC", day(1991, 3, 4), day(2023, 12, 29))}));
  useCd();
  // Maps the server's symbol XYZ to XYZD, the form under which the file is held.
  appSymbolMap.SetAt("XYZ", "XYZD");

  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // Each quote takes another way: IBM and XYZ are held and get refreshed, QQQ is held in the wrong
  // period, MSFT is on the CD, and NEWCO is nowhere.
  RTSecList in = symbols({{"IBM", "International Business Machines"},
                          {"XYZ", ""},
                          {"QQQ", "Q Daily"},
                          {"MSFT", "Microsoft"},
                          {"NEWCO", ""}});
  // The flag goes in and out: 1 allows the question about the CD, and a Cancel there sets it to 0.
  int32_t ask = 1;
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), &ask), 1);
  EXPECT_EQ(ask, 1);
  EXPECT_TRUE(boxes.empty());  // the CD was there
  EXPECT_EQ(dataCdIndex().isValid(), 0);  // closed at the end of the run
  ASSERT_TRUE(list.isLoaded());
  // Three securities from the directory plus QQQ daily, MSFT and NEWCO. AAPL is on the CD too but
  // was not asked for, so it must not appear.
  EXPECT_EQ(list.count(), 6);

  // IBM: renamed in its entry and in its file, its records kept.
  SecurityListItem* ibm = list.itemAt(list.indexOfSymbol("IBM", 'D'));
  ASSERT_NE(ibm, nullptr);
  EXPECT_EQ(ibm->nameText(), "International Business Machines");
  {
    // Loads the file anew, because a correct entry in the list would not prove that the file was
    // changed as well.
    Security s(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    EXPECT_EQ(s.name.str(), "International Business Machines");
    EXPECT_EQ(s.recordCount, 8);
    EXPECT_EQ(s.startDate().value, weekday(0));
    EXPECT_EQ(s.endDate().value, weekday(7));
  }
  // XYZ: found under its download form, refreshed rather than duplicated;
  // it keeps its name since the server gave none.
  EXPECT_EQ(list.indexOfSymbol("XYZD", 0), -1);
  SecurityListItem* xyz = list.itemAt(list.indexOfSymbol("XYZ", 'D'));
  ASSERT_NE(xyz, nullptr);
  // The entry gets the server's symbol but keeps its file, so the existing records stay attached.
  EXPECT_EQ(xyz->fileNameText(), "xyzd0001.SEC");
  EXPECT_EQ(xyz->nameText(), "Xyz Corp");
  // QQQ: held weekly, so the daily one is new.
  ASSERT_GE(list.indexOfSymbol("QQQ", PERIOD_WEEKLY), 0);
  SecurityListItem* qqq = list.itemAt(list.indexOfSymbol("QQQ", 'D'));
  ASSERT_NE(qqq, nullptr);
  // A new daily security must get a file name of its own; reusing the weekly one would overwrite
  // its records.
  EXPECT_NE(qqq->fileNameText(), "qqq0001.SEC");
  EXPECT_TRUE(fs::exists(list.pathInDirectory(qqq->fileNameText())));
  // MSFT: the CD's entry, in the list being filled, named as the server names it.
  SecurityListItem* msft = list.itemAt(list.indexOfSymbol("MSFT", 0));
  ASSERT_NE(msft, nullptr);
  EXPECT_EQ(msft->fileNameText(), "msft00C1.SEC");
  EXPECT_EQ(packed(msft->beginDate), day(1991, 3, 4));
  EXPECT_EQ(packed(msft->endDate), day(2023, 12, 29));
  EXPECT_EQ(msft->nameText(), "Microsoft");
  EXPECT_EQ(msft->recordCount, 250);
  // The entry alone is taken over. The price file is not copied into the data directory.
  EXPECT_FALSE(fs::exists(data("msft00C1.SEC")));
  // NEWCO: a new empty security from the start date on, named by its symbol.
  SecurityListItem* newco = list.itemAt(list.indexOfSymbol("NEWCO", 'D'));
  ASSERT_NE(newco, nullptr);
  EXPECT_EQ(newco->nameText(), "NEWCO");
  // With no records to give a first date, the start date of the call stands in the entry.
  EXPECT_EQ(packed(newco->beginDate), jan(22));
  EXPECT_EQ(newco->recordCount, 0);
  EXPECT_EQ(newco->period, 'D');
  Security fresh(list.pathInDirectory(newco->fileNameText()).c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(fresh.symbol.str(), "NEWCO");
  EXPECT_EQ(fresh.recordCount, 0);
}

TEST_F(AddSymbols, ASecurityHiddenByTheGroupFilterIsRefreshedNotDuplicated) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 3, "IBM", &list, "Intl Machines"), 0);
  ASSERT_EQ(saveDaily("abc0001.SEC", 3, "ABC", &list, "Abc Inc"), 0);
  auto* filter = new SecurityGroup;
  // The filter admits ABC alone, so IBM is still held but not among the shown positions.
  filter->add(int32_t(list.itemOfFile(data("abc0001.SEC").c_str())->securityId));
  list.applyGroup(filter);
  ASSERT_EQ(list.count(), 1);
  RTSecList in = symbols({{"IBM", "International Business Machines"}});
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), nullptr), 1);
  // The name view counts hidden entries too; a duplicate of IBM would make it three.
  EXPECT_EQ(list.nameView().size(), 2u);
  EXPECT_EQ(list.itemOfFile(data("ibm0001.SEC").c_str())->nameText(), "International Business Machines");
}

TEST_F(AddSymbols, RefreshingThroughTheLoaderReleasesTheSecurity) {
  // Declared before the list and therefore destroyed after it, so the list does not outlive the
  // loader.
  SecurityLoader loader;
  appSecurityLoader = &loader;
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("abc0001.SEC", 5, "ABC", &list, "Abc Inc"), 0);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 5, "IBM", &list, "Intl Machines"), 0);
  SecurityListItem entry;
  entry.setSymbol("IBM");
  entry.setName("Big Blue");
  entry.period = 'D';
  // The result is 0 for a refreshed security, 1 for a created one and -1 for a failure.
  EXPECT_EQ(secdb::addSymbolItem(list, entry), 0);
  // A registration left here would mean that the refresh loaded the security and did not give it
  // back.
  EXPECT_EQ(loader.registeredCount(), 0u);
  EXPECT_EQ(list.itemAt(list.indexOfSymbol("IBM", 'D'))->nameText(), "Big Blue");

  // An entry whose file is gone is sorted again under its new name.
  fs::remove(data("ibm0001.SEC"));
  SecurityListItem* e = list.itemAt(list.indexOfSymbol("IBM", 'D'));
  ASSERT_EQ(list.nameView().back(), e);
  // Changing the name on the entry does not move it in the view. "Big Blue" was sorted after "Abc
  // Inc", and refreshItem has to bring "Aaa First" to the front although there is no file to load.
  e->setName("Aaa First");
  EXPECT_EQ(secdb::refreshItem(list, e), 0);
  EXPECT_EQ(list.nameView().front(), e);
  SecurityListItem stranger;
  // An item that is not in the list, or none, gives 0 as well and must leave the list as it is.
  EXPECT_EQ(secdb::refreshItem(list, &stranger), 0);
  EXPECT_EQ(secdb::refreshItem(list, nullptr), 0);
}

TEST_F(AddSymbols, WithoutTheCdTheUserIsAskedOnceAndTheSymbolsAreStillAdded) {
  useCd();  // configured, but no index there
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  RTSecList in = symbols({{"MSFT", "Microsoft"}, {"IBM", ""}});
  int32_t ask = 1;
  answerBoxes({IDCANCEL});
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), &ask), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Historical data CD not found. Please insert the data CD into your CDROM drive, and click Retry.\n\n"
            "Click Cancel if you don't need the historical data.");
  EXPECT_EQ(ask, 0);
  EXPECT_EQ(list.count(), 2);

  // Not asked again in this run of the application.
  RTSecList more = symbols({{"AAPL", ""}});
  // The same flag is passed again, now 0, and that suppresses the second question.
  ASSERT_EQ(secdb::addSymbols(list, &more, 'D', jan(22), &ask), 1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(list.count(), 3);
}

TEST_F(AddSymbols, RetryFindsTheCdOnceItIsInserted) {
  useCd();
  // The bytes are prepared beforehand and captured by reference, so they have to live until
  // addSymbols returns.
  const std::string bytes = indexBytes({cdEntry("MSFT", "msft00C1.SEC", day(1991, 3, 4), day(2023, 12, 29))});
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  RTSecList in = symbols({{"MSFT", "Microsoft"}});
  int32_t ask = 1;
  answerBoxes({IDRETRY}, [&] { writeCdIndex(bytes); });
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), &ask), 1);
  // One box: the index is opened again after Retry, and it is there by then.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ask, 1);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.itemAt(0)->fileNameText(), "msft00C1.SEC");
}

TEST_F(AddSymbols, AVersion18CdIndexCountsAsNoCd) {
  useCd();
  writeCdIndex(indexBytes({cdEntry("MSFT", "msft00C1.SEC", jan(2), jan(31))}, 18));
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  RTSecList in = symbols({{"MSFT", "Microsoft"}});
  int32_t ask = 1;
  // Retry looks at the CD again, finds the same unusable version and asks a second time; Cancel
  // then ends the questions.
  answerBoxes({IDRETRY, IDCANCEL});
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), &ask), 1);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ask, 0);
  ASSERT_EQ(list.count(), 1);
  EXPECT_NE(list.itemAt(0)->fileNameText(), "msft00C1.SEC");  // created anew

  // Not asked (flag clear, or no CD configured): the CD is not looked at.
  appDataCdRoot.reset();
  int32_t yes = 1;
  RTSecList again = symbols({{"AAPL", ""}});
  ASSERT_EQ(secdb::addSymbols(list, &again, 'D', jan(22), &yes), 1);
  EXPECT_EQ(boxes.size(), 2u);
  // Without a configured CD the flag stays as it was, since there was no question to decline.
  EXPECT_EQ(yes, 1);
}

// The progress board of an addition run, closed by the user after a number
// of updates; the list's own boards (rebuilding the index) stay open.
class ClosingUi : public secdb::ListUi {
 public:
  // The number is how many updates are allowed; the one after them counts as closing the board.
  explicit ClosingUi(int updates) : left_(updates) {}
  class Board : public secdb::ListProgress {
   public:
    // The board refers back to its owner, so the texts and the count outlast the board, which the
    // run destroys.
    explicit Board(ClosingUi& ui) : ui_(ui) {}
    void setText(const char* first, const char*) override {
      ui_.texts.push_back(first);
      --ui_.left_;
    }
    // Starting from 2, the updates leave 1, 0 and -1, so the third one reports the board as
    // closed.
    bool cancelled() const override { return ui_.left_ < 0; }

   private:
    ClosingUi& ui_;
  };
  std::unique_ptr<secdb::ListProgress> board(VWindow* parent, const std::string& text) override {
    // A search that may match at position 0 alone tests for a beginning. Boards with other texts
    // go to the base class and do not use up updates.
    if (text.rfind(secdb::kAddedSymbolsText, 0) != 0) return ListUi::board(parent, text);
    texts.push_back(text);
    return std::make_unique<Board>(*this);
  }
  std::vector<std::string> texts;

 private:
  int left_;
};

TEST_F(AddSymbols, ClosingTheProgressStopsAfterTheCurrentSymbol) {
  // Declared before the list, so it is still there when the list is destroyed. The third update
  // comes after the second symbol, hence two entries in the end.
  ClosingUi ui(2);
  secdb::setListUi(&ui);
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  RTSecList in = symbols({{"AAA", ""}, {"BBB", ""}, {"CCC", ""}, {"DDD", ""}});
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), nullptr), 1);
  EXPECT_EQ(list.count(), 2);  // those added so far stay
  ASSERT_GE(ui.texts.size(), 3u);
  EXPECT_EQ(ui.texts[0], "Number of symbols added to list: 0");
  EXPECT_EQ(ui.texts[2], "Number of symbols added to list: 1");
  EXPECT_EQ(ui.texts.back(), "Number of symbols added to list: 2");
}

// Fails for the symbol BAD and passes every other security on with unchanged arguments, so the
// rest of the run creates real files.
int16_t refuseBad(Security* s, SecurityList* list, int32_t a, int32_t b) {
  return s->symbol.str() == "BAD" ? 0 : secdb::addSecurityToOwnDatabase(s, list, a, b);
}

TEST_F(AddSymbols, ASecurityThatCannotBeCreatedIsReportedAndTheOthersGoOn) {
  secdb::ScopedAddSecurityHook refusing(&refuseBad);
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  RTSecList in = symbols({{"AAA", ""}, {"BAD", ""}, {"CCC", ""}});
  // One failure does not change the result of the run; it shows in the box that names the symbol.
  ASSERT_EQ(secdb::addSymbols(list, &in, 'D', jan(22), nullptr), 1);
  EXPECT_EQ(list.count(), 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("BAD"), std::string::npos);

  SecurityListItem bad;
  bad.setSymbol("BAD");
  EXPECT_EQ(secdb::addSymbolItem(list, bad), -1);
  SecurityListItem good;
  good.setSymbol("GOOD");
  EXPECT_EQ(secdb::addSymbolItem(list, good), 1);
  EXPECT_EQ(secdb::addSymbolItem(list, good), 0);  // now held: refreshed

  RTSecList none;
  // With nothing to add, whether an empty list or a null one, the result is 0.
  EXPECT_EQ(secdb::addSymbols(list, &none, 'D', jan(22), nullptr), 0);
  EXPECT_EQ(secdb::addSymbols(list, nullptr, 'D', jan(22), nullptr), 0);
}

TEST_F(AddSymbols, AForeignListIsNotTakenForHoldingEverySymbol) {
  // A foreign list answers look-ups with position 0; without securities of
  // its own nothing of it is refreshed and nothing can be created in it.
  SecurityList list(dataDir.c_str(), FORMAT_TELECHART);
  SecurityListItem entry;
  entry.setSymbol("IBM");
  // Position 0 from the look-up must not be taken as a hit. The entry goes on to creation, which
  // fails with -1 and a box.
  EXPECT_EQ(secdb::addSymbolItem(list, entry), -1);
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
