// The security index "SECURITY.IDX", the list's views and look-ups, the
// scan of a directory, the journal "SECMOD.txn", ids, new file names and
// references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/path.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/listui.h"
#include "secdb/pricefile_util.h"

using namespace sectest;
namespace fs = std::filesystem;

namespace {

// Copying the bytes allows any offset, aligned or not. The value comes out in the machine's own
// byte order, and the caller must see to it that four bytes exist at that place.
uint32_t le32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Makes an entry on the heap for addItem; the tests do not delete it themselves. The id is derived
// from the file name, because look-ups by file and group membership go by that id and would miss
// an entry whose id did not match.
SecurityListItem* item(const char* symbol, const char* name, float close, float change, float eps, const char* file) {
  auto* e = new SecurityListItem;
  e->setSymbol(symbol);
  e->setName(name);
  e->lastClose = close;
  e->netChange = change;
  e->lastEps = eps;
  e->setFileName(file);
  e->securityId = securityIdFromFileName(file, FORMAT_OWN);
  e->beginDate = jan(2);
  e->endDate = jan(31);
  e->fundamentalHistoryDate = jan(3);
  return e;
}

// The tests work on the data directory of the fixture. Lists are often put in a block of their
// own, so that one is gone before the next reads the same directory.
class Index : public SecDbTest {
 protected:
  std::string indexPath() const { return data("SECURITY.IDX"); }
};

TEST_F(Index, AnEmptyListWritesTwelveBytesAndReadsBackEmpty) {
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    // A missing index gives 0 and creates nothing. The index appears only after the scan, even
    // though the scan finds no price file.
    EXPECT_EQ(list.readIndex(nullptr), 0);  // no index, and no scan by itself
    EXPECT_FALSE(fs::exists(indexPath()));
    list.scanSecurityFiles(nullptr);
  }
  const std::string bytes = fileBytes(indexPath());
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(le32(bytes, 0), INDEX_FILE_MAGIC);
  EXPECT_EQ(le32(bytes, 4), 19u);  // version 19, sort key 0
  EXPECT_EQ(le32(bytes, 8), 0u);
  SecurityList again(dataDir.c_str(), FORMAT_OWN);
  EXPECT_EQ(again.readIndex(nullptr), 1);
  EXPECT_EQ(again.isLoaded(), 1);
  EXPECT_EQ(again.count(), 0);
}

TEST_F(Index, EntriesAndTheirFourOrdersRoundTripByteForByte) {
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    list.addItem(item("MSFT", "Microsoft", 300.0f, 1.0f, 9.0f, "msft0001.SEC"), 0, 1, 1, 1, 1, 1);
    list.addItem(item("IBM", "International Business", 150.0f, -2.0f, 10.0f, "ibm0001.SEC"), 0, 1, 1, 1, 1, 1);
    list.addItem(item("AAPL", "Apple", 190.0f, 3.0f, 6.0f, "aapl0001.SEC"), 0, 1, 1, 1, 1, 1);
    // Each entry added is noted in the journal until the index is written, so the changes can be
    // taken in from there if that write does not happen.
    EXPECT_TRUE(fs::exists(data("SECMOD.txn")));
    ASSERT_EQ(list.writeIndex(0), 1);
    EXPECT_FALSE(fs::exists(data("SECMOD.txn")));  // the index holds the changes now
  }
  const std::string bytes = fileBytes(indexPath());
  // An entry costs 132 bytes: 116 for itself and 4 for its place in each of the four orders. Three
  // entries after the 12-byte header make 408 bytes.
  ASSERT_EQ(bytes.size(), 12u + 3 * 132);
  // The entries in symbol order: AAPL, IBM, MSFT.
  const char* symbols[] = {"AAPL", "IBM", "MSFT"};
  for (int k = 0; k < 3; ++k) {
    SecurityListItem e;
    e.setBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 12 + 116 * k);
    EXPECT_EQ(e.symbolText(), symbols[k]);
  }
  // The numbers are places in symbol order, not ids. In the second row 2 comes first because MSFT,
  // the entry at place 2, has the largest last close.
  const uint32_t orders[4][3] = {
      {0, 1, 2},  // names: Apple, International, Microsoft
      {2, 0, 1},  // last close, largest first: 300, 190, 150
      {1, 2, 0},  // EPS, largest first: 10, 9, 6
      {0, 2, 1},  // net change, largest first: 3, 1, -2
  };
  // The orders follow the three entries, which take 348 bytes, and each order takes 12. The first
  // place of the last-close order (k = 1, i = 0) is thus at 12 + 348 + 12 = 372 and holds 2.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(le32(bytes, 12 + 348 + 12 * k + 4 * i), orders[k][i]) << k << " " << i;

  SecurityList again(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(again.readIndex(nullptr), 1);
  ASSERT_EQ(again.count(), 3);
  EXPECT_EQ(again.lastCloseView()[0]->symbolText(), "MSFT");
  // A list that was read must give the same bytes again, so reading loses neither an entry field
  // nor an order, and it leaves the list clean.
  EXPECT_EQ(again.indexFileBytes(0), bytes);
  EXPECT_EQ(again.isIndexDirty(), 0);
}

TEST_F(Index, TwoSymbolsThatDifferOnlyInCaseKeepTheirOwnPlaces) {
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    list.addItem(item("abc", "Second", 1.0f, 0.0f, 0.0f, "abc0001.SEC"), 0, 1, 1, 1, 1, 1);
    list.addItem(item("ABC", "First", 2.0f, 0.0f, 0.0f, "abc0002.SEC"), 0, 1, 1, 1, 1, 1);
    ASSERT_EQ(list.writeIndex(0), 1);
  }
  SecurityList again(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(again.readIndex(nullptr), 1);
  ASSERT_EQ(again.count(), 2);
  // The orders are stored as places among the entries. Were a place found by a symbol compared
  // without case, both entries would get the same one and a view would show one of them twice.
  EXPECT_EQ(again.nameView()[0]->nameText(), "First");
  EXPECT_EQ(again.nameView()[1]->nameText(), "Second");
  EXPECT_EQ(again.lastCloseView()[0]->nameText(), "First");
  EXPECT_NE(again.symbolView()[0], again.symbolView()[1]);
}

TEST_F(Index, AnOlderIndexConvertsItsDatesAndIsWrittenBackAsTheCurrentVersion) {
  SecurityListItem e;
  e.setSymbol("OLD");
  e.setName("Old");
  e.setFileName("old0001.SEC");
  e.securityId = securityIdFromFileName("old0001.SEC", FORMAT_OWN);
  // The dates are lowered by the shift to look as version 18 stored them; reading has to add the
  // shift again.
  e.beginDate = jan(2) - OLD_DATE_VALUE_SHIFT;
  e.endDate = jan(31) - OLD_DATE_VALUE_SHIFT;
  e.fundamentalHistoryDate = jan(3) - OLD_DATE_VALUE_SHIFT;
  e.fundamentalsDate = jan(4) - OLD_DATE_VALUE_SHIFT;
  std::string file;
  // The second word holds the version in its low 16 bits and the sort key in the high ones, so
  // this is version 18 with key 1. The third word is the number of entries.
  const uint32_t head[3] = {INDEX_FILE_MAGIC, 18u | (1u << 16), 1};
  file.append(reinterpret_cast<const char*>(head), 12);
  file.append(reinterpret_cast<const char*>(e.bytes()), 116);
  // With a single entry each of the four orders is one zero, the place of that entry.
  for (int k = 0; k < 4; ++k) file.append(4, '\0');
  tmp.write("data/SECURITY.IDX", file);

  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(packed(list.itemAt(0)->beginDate), jan(2));
  EXPECT_EQ(packed(list.itemAt(0)->endDate), jan(31));
  EXPECT_EQ(packed(list.itemAt(0)->fundamentalHistoryDate), jan(3));
  EXPECT_EQ(list.beginDate(0)->value, jan(2));
  EXPECT_EQ(list.sortKey(), 0);  // the header's key is not taken
  const std::string written = list.indexFileBytes(0);
  EXPECT_EQ(le32(written, 4) & 0xFFFF, 19u);
  // The begin date lies 78 bytes into the entry, at byte 90 of the file, and must be written in
  // the current form, not shifted back.
  EXPECT_EQ(le32(written.substr(12 + 78, 4), 0), jan(2));
}

TEST_F(Index, AnIndexThatCannotBeUsedIsRebuiltFromThePriceFiles) {
  // With two entries the orders begin at byte 12 + 2 * 116 = 244, and byte 248 is the second place
  // of the first order. Setting it to 7 points past the two entries; copying byte 244 there names
  // one entry twice. A count of 3 would need 408 bytes where the file has 276.
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
  } cases[] = {
      {"an order entry out of range", [](std::string& b) { b[12 + 2 * 116 + 4] = 7; }},
      {"an entry twice in one order", [](std::string& b) { b[12 + 2 * 116 + 4] = b[12 + 2 * 116]; }},
      {"more entries than the file holds", [](std::string& b) { b.resize(b.size() - 4); }},
      {"a count beyond the file", [](std::string& b) { b[8] = 3; }},
      {"a wrong magic", [](std::string& b) { b[0] = 0; }},
      {"version 16", [](std::string& b) { b[4] = 16; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, so no price file, index or journal of the case
    // before can affect the result.
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    {
      SecurityList list(dataDir.c_str(), FORMAT_OWN);
      ASSERT_EQ(saveDaily("ibm0001.SEC", 3, "IBM", &list), 0);
      // GHOST is in the index but has no price file. If it is still listed after reading, the
      // spoilt index was used; if it is gone, the list was built from the files.
      list.addItem(item("GHOST", "No file", 1.0f, 0.0f, 0.0f, "gho0001.SEC"), 0, 1, 1, 1, 1, 1);
      ASSERT_EQ(list.writeIndex(0), 1);
    }
    std::string bytes = fileBytes(indexPath());
    ASSERT_EQ(bytes.size(), 12u + 2 * 132);
    c.spoil(bytes);
    tmp.write("data/SECURITY.IDX", bytes);

    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(list.readIndex(nullptr), 1);
    // Reading still returns 1, since the list is loaded either way. The read result tells the two
    // apart: 0 after a rebuild, 1 when the index itself was taken.
    EXPECT_EQ(SecurityList::readResult(), 0);
    ASSERT_EQ(list.count(), 1);  // the ghost had no price file
    EXPECT_EQ(list.itemAt(0)->symbolText(), "IBM");
    EXPECT_EQ(fileBytes(indexPath()).size(), 12u + 132);
  }
}

TEST_F(Index, TheBackgroundWriteWritesTheIndexOnItsWorker) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // A list that was neither read nor filled has nothing to write, and writing it would replace an
  // index with an empty one.
  EXPECT_EQ(list.writeIndex(1), 0);  // not loaded: nothing started
  for (int k = 0; k < 50; ++k) {
    const std::string file = "s" + std::to_string(k) + "0001.SEC";
    list.addItem(item(("S" + std::to_string(k)).c_str(), "Name", float(k), 0.0f, 0.0f, file.c_str()), 0, 1, 1, 1, 1, 1);
  }
  EXPECT_EQ(list.writeIndex(1), 1);
  EXPECT_EQ(list.writeIndex(1), 1);  // finds the list clean, or waits for the first
  // The index is written on another thread, so the file, the dirty flag and the journal may only
  // be looked at once the worker is done.
  list.waitForWorkers();
  EXPECT_EQ(fileBytes(indexPath()).size(), 12u + 50 * 132);
  EXPECT_EQ(list.isIndexDirty(), 0);
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));
}

// ---- scanning ------------------------------------------------------------------------

TEST_F(Index, TheScanPassesOverFilesItCannotListAndGoesOn) {
  // Of the five files named like price files or placed beside them, two are listed. The others are
  // an unreadable archive, a name too long for the entry and a file of another extension, and none
  // of them stops the scan.
  ASSERT_EQ(saveDaily("aaa0001.SEC", 3, "AAA"), 0);
  tmp.write("data/bad0001.SEC", "this is no archive");
  fs::create_directories(data("z"));
  ASSERT_EQ(saveDaily("z/zzz0001.sec", 2, "ZZZ"), 0);
  ASSERT_EQ(saveDaily("averyveryverylongnames.SEC", 2, "LONG"), 0);  // 26 characters
  tmp.write("data/notes.txt", "x");
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  list.scanSecurityFiles(nullptr);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.itemAt(0)->symbolText(), "AAA");
  // An entry in a one-letter folder keeps the folder in its name, with a backslash. The id comes
  // from the bare file name alone, and the full name joins the directory and the stored name
  // without changing that backslash.
  EXPECT_EQ(list.itemAt(1)->fileNameText(), "z\\zzz0001.sec");
  EXPECT_EQ(packed(list.itemAt(1)->securityId), securityIdFromFileName("zzz0001.sec", FORMAT_OWN));
  EXPECT_EQ(std::string(list.filename(1)), dataDir + "/z\\zzz0001.sec");
  EXPECT_TRUE(fs::exists(indexPath()));
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));

  // The name field of an entry that keeps a root symbol cannot take 18
  // characters or more.
  SecurityListItem e;
  // An entry of type 7 shares the name field with its root symbol. The first name below has 10 + 4
  // + 4 = 18 characters and is refused, the second has 17 and fits, and the root symbol survives
  // both calls.
  e.securityType = 7;
  e.setRootSymbol("ROOT");
  EXPECT_FALSE(e.setFileName("abcdefghij0001.SEC"));
  EXPECT_TRUE(e.setFileName("abcdefghi0001.SEC"));
  EXPECT_EQ(e.rootSymbolText(), "ROOT");
}

// A relative name of length n in the folder "l": "l\\" and a stem whose first
// two characters (and so its id) are the case's own.
std::string longName(int k, size_t n) {
  // The folder takes 2 characters and the extension 4, so the stem is filled up to n - 6. For k =
  // 0 and n = 17 that is "aqzzzz01mmm", 11 characters. A length below 14 would cut into the fixed
  // part of the stem.
  std::string stem = {char('a' + k), 'q', 'z', 'z', 'z', 'z', '0', '1'};
  stem.resize(n - 6, 'm');
  return "l\\" + stem + ".SEC";
}

TEST_F(Index, LongFileNamesAreListedWhereTheEntryHasRoomAndRefusedAloudElsewhere) {
  // The longest name that fits has 25 characters for type 1 and 17 for type 7. Both types are
  // tried on either side of both limits.
  struct Case {
    int32_t type;
    size_t length;
    bool listed;
  } cases[] = {
      {1, 17, true}, {1, 18, true}, {1, 25, true}, {1, 26, false},
      {7, 17, true}, {7, 18, false}, {7, 25, false}, {7, 26, false},
  };
  // The file is saved under a slash, so that "l" is a real folder, while the list stores the
  // backslash form. Type 7 also gets its root symbol and the other option values, as the root
  // symbol is what takes room from the name.
  auto security = [&](int k, const Case& c, Security& s) {
    fillDaily(s, 3, ("S" + std::to_string(k)).c_str(), "A security");
    s.setSecurityType(c.type);
    if (c.type == 7) {
      s.rootSymbol = "IBM";
      s.strikePrice = 150.0f;
      s.optionKind = 2;
      s.expirationDate = jan(19);
    }
    std::string path = longName(k, c.length);
    path[1] = '/';
    s.filePath = data(path);
  };
  // Every case's entry, by its file name, in a list read from the folder.
  auto expectListed = [&](SecurityList& list, const char* how) {
    // Checks presence and absence for all eight cases, then compares the total, so that an entry
    // under some unexpected name is noticed too. A failed assertion leaves only this helper, not
    // the test that called it.
    SCOPED_TRACE(how);
    int listed = 0;
    for (int k = 0; k < 8; ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.length << " characters");
      const SecurityListItem* e = list.itemOfFile(data(longName(k, c.length)).c_str());
      ASSERT_EQ(e != nullptr, c.listed);
      if (!e) continue;
      ++listed;
      EXPECT_EQ(e->fileNameText(), longName(k, c.length));
      EXPECT_EQ(e->symbolText(), "S" + std::to_string(k));
      EXPECT_EQ(int(e->securityType), c.type);
      if (c.type == 7) {
        EXPECT_EQ(e->rootSymbolText(), "IBM");
      }
      EXPECT_EQ(std::string(list.filename(list.indexOfSymbol(e->symbolText().data(), 0))),
                dataDir + "/" + longName(k, c.length));
    }
    EXPECT_EQ(list.count(), listed);
  };

  // An index with a header and no entries. The length is given because the text holds zero bytes,
  // at the first of which a plain C string would end.
  tmp.write("data/SECURITY.IDX", std::string("\x11\x11\x77\x87\x13\0\0\0\0\0\0\0", 12));
  std::string journal;
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(list.readIndex(nullptr), 1);
    for (int k = 0; k < 8; ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.length << " characters");
      Security s;
      security(k, c, s);
      // The boxes collect the messages shown, so they are emptied to leave only those of this
      // save.
      boxes.clear();
      const int16_t result = s.save(&list);
      // The folder separator is turned back into a slash to look for the file on disk. A refused
      // name must leave no file behind.
      EXPECT_EQ(fs::exists(data(longName(k, c.length).replace(1, 1, "/"))), c.listed);
      if (c.listed) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(boxes.empty());
      } else {
        // Refused before anything is written, and said so once.
        EXPECT_EQ(result, Security::SAVE_NAME_TOO_LONG);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(longName(k, c.length)), std::string::npos) << boxes[0];
        // The message names the limit that applies to the type, 17 or 25 characters, besides the
        // file name.
        EXPECT_NE(boxes[0].find(std::to_string(c.type == 7 ? 17 : 25)), std::string::npos) << boxes[0];
      }
    }
    expectListed(list, "after the saves");
    // Kept in memory so that it can be put back later beside an empty index, whatever has become
    // of the journal on disk by then.
    journal = fileBytes(data("SECMOD.txn"));
  }
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(list.readIndex(nullptr), 1);
    EXPECT_EQ(SecurityList::readResult(), 1);
    expectListed(list, "the index read again");
  }
  // The journal of the saves, replayed over the empty index.
  tmp.write("data/SECURITY.IDX", std::string("\x11\x11\x77\x87\x13\0\0\0\0\0\0\0", 12));
  tmp.write("data/SECMOD.txn", journal);
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(list.readIndex(nullptr), 1);
    EXPECT_EQ(SecurityList::readResult(), 1);
    expectListed(list, "the journal replayed");
  }
  // The refused files written without a list: a rescan lists the others only.
  for (int k = 0; k < 8; ++k) {
    if (cases[k].listed) continue;
    Security s;
    security(k, cases[k], s);
    // Without a list there is no entry to make room in, so the same names that were refused above
    // are written. This puts files on disk that the scan must then pass over.
    ASSERT_EQ(s.save(nullptr), 0);
  }
  fs::remove(indexPath());
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    list.scanSecurityFiles(nullptr);
    expectListed(list, "a rescan");
  }
}

// Lets a set number of questions pass and then reports a cancel. The counter lives in this object
// and the progress objects only point to it, so it must outlive them and goes on counting if a
// scan asks for more than one.
class CancellingUi : public secdb::ListUi {
 public:
  struct Status : secdb::ListProgress {
    int* calls;
    int after;
    // The count is raised before the comparison. With the limit at 1, the first question gives 1 >
    // 1, no cancel, and the second 2 > 1, a cancel.
    bool cancelled() const override { return ++*calls > after; }
  };
  std::unique_ptr<secdb::ListProgress> status(VWindow*, const std::string&, const std::string&,
                                              const std::string&) override {
    auto s = std::make_unique<Status>();
    s->calls = &calls;
    s->after = after;
    return s;
  }
  int calls = 0;
  int after = 1;
};

TEST_F(Index, ACancelledScanLeavesTheListUnloadedAndWritesNothing) {
  ASSERT_EQ(saveDaily("aaa0001.SEC", 3, "AAA"), 0);
  ASSERT_EQ(saveDaily("bbb0001.SEC", 3, "BBB"), 0);
  CancellingUi ui;
  secdb::setListUi(&ui);
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  list.scanSecurityFiles(nullptr);
  // The list code holds a plain pointer to the local object, so it is taken away before the test
  // ends.
  secdb::setListUi(nullptr);
  EXPECT_EQ(list.isLoaded(), 0);
  // The scan stopped part way. A list left dirty or loaded could write an index with some of the
  // files missing, so it is neither.
  EXPECT_EQ(list.isIndexDirty(), 0);
  EXPECT_FALSE(fs::exists(indexPath()));
}

// ---- the journal -------------------------------------------------------------------------

class Journal : public Index {
 protected:
  // An index of the given price files (each saved first), then the journal.
  void prepare(std::initializer_list<const char*> files, const std::string& journalText) {
    {
      // The symbol is the first three letters of the file name, "aaa" for "aaa0001.SEC". With no
      // files the list is loaded by a scan, as an index is written only from a loaded list.
      SecurityList list(dataDir.c_str(), FORMAT_OWN);
      for (const char* f : files) ASSERT_EQ(saveDaily(f, 3, std::string(f).substr(0, 3).c_str(), &list), 0);
      if (files.size() == 0) list.scanSecurityFiles(nullptr);
      ASSERT_EQ(list.writeIndex(0), 1);
    }
    // The journal goes in last, because writing the index removes it.
    tmp.write("data/SECMOD.txn", journalText);
  }
  // Gives the stored file names in the order of the current view, which is not always that of the
  // symbols.
  std::vector<std::string> listed(SecurityList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.emplace_back(list.itemAt(i)->fileNameText());
    return out;
  }
};

TEST_F(Journal, AnAddLineThenADeleteLineLeaveNoEntry) {
  // The added file is named relative to the directory and the deleted one by its full path; both
  // forms must lead to the same entry.
  prepare({"aaa0001.SEC", "bbb0001.SEC"}, "A bbb0001.SEC\r\nD " + data("bbb0001.SEC") + "\r\n");
  fs::remove(data("bbb0001.SEC"));
  ASSERT_EQ(saveDaily("zzz0001.SEC", 3, "ZZZ"), 0);  // a rescan would list it
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  // The result 1 and the missing ZZZ both show that the journal was replayed onto the index and
  // the directory was not scanned.
  EXPECT_EQ(SecurityList::readResult(), 1);
  EXPECT_EQ(listed(list), std::vector<std::string>{"aaa0001.SEC"});
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));
  // After the replay the index is written at once with the one entry left, 144 bytes, and the
  // journal is gone.
  EXPECT_EQ(fileBytes(indexPath()).size(), 12u + 132);
}

TEST_F(Journal, ALineForTheSameFileAsTheOneBeforeIsSkipped) {
  // The second line would delete the entry that the first took in again.
  prepare({"aaa0001.SEC", "bbb0001.SEC"}, "A bbb0001.SEC\r\nD BBB0001.SEC\r\n");
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  // The names are compared without case, so "BBB0001.SEC" counts as the same file and its delete
  // line has no effect.
  EXPECT_EQ(listed(list), (std::vector<std::string>{"aaa0001.SEC", "bbb0001.SEC"}));
}

TEST_F(Journal, ShortLinesAreSkipped) {
  prepare({"aaa0001.SEC"}, "");
  // An empty journal would force a rescan, which would replace the very index the next block
  // reads.
  fs::remove(data("SECMOD.txn"));
  {
    // An entry whose file name fits a line of six characters.
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(list.readIndex(nullptr), 1);
    list.addItem(item("A", "Short", 1.0f, 0.0f, 0.0f, "a.SE"), 0, 1, 1, 1, 1, 1);
    ASSERT_EQ(list.writeIndex(0), 1);
  }
  // "D a.SE" has six characters and is skipped, so the entry stays although the line asks to
  // delete it. The blank line is skipped as well, and the last line is long enough to be carried
  // out.
  tmp.write("data/SECMOD.txn", "D a.SE\r\n  \r\nA aaa0001.SEC\r\n");
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  EXPECT_EQ(SecurityList::readResult(), 1);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"aaa0001.SEC", "a.SE"}));
}

TEST_F(Journal, AnEmptyJournalForcesARescan) {
  prepare({"aaa0001.SEC"}, "");
  ASSERT_EQ(saveDaily("zzz0001.SEC", 3, "ZZZ"), 0);
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  // The empty file tells that something changed but not what, so the index is not trusted and the
  // list is built from the files, ZZZ included.
  EXPECT_EQ(SecurityList::readResult(), 0);
  EXPECT_EQ(listed(list), (std::vector<std::string>{"aaa0001.SEC", "zzz0001.SEC"}));
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));
}

TEST_F(Journal, LinesForPositionsOfTheCurrentView) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  list.addItem(item("B", "Beta", 1, 0, 0, "b0001.SEC"), 0, 1, 1, 1, 1, 1);
  list.addItem(item("A", "Alpha", 1, 0, 0, "a0001.SEC"), 0, 1, 1, 1, 1, 1);
  // Adding the entries wrote lines of its own; without them the file holds just what the call
  // below writes.
  fs::remove(data("SECMOD.txn"));
  // The view runs Alpha, Beta, so position 1 is b0001 and position 0 is a0001. Position 9 lies
  // beyond the two entries and gives no line.
  const int16_t second = 1, first = 0, beyond = 9;
  const int16_t* positions[] = {&second, &first, &beyond};
  list.journal(nullptr, 'A', positions, 3);
  EXPECT_EQ(fileBytes(data("SECMOD.txn")), "A b0001.SEC\r\nA a0001.SEC\r\n");
  EXPECT_EQ(list.isIndexDirty(), 1);
  list.journal(nullptr, 0);  // clearing
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));
  EXPECT_EQ(list.isIndexDirty(), 0);
}

TEST_F(Index, MissingHistoryDatesAreCollectedFromThePriceFilesAfterReading) {
  {
    Security s;
    fillDaily(s, 4, "IBM");
    const Date q(jan(4));
    s.putFundamentalAt(&q, "EPS", 1.0f, nullptr);
    s.filePath = data("ibm0001.SEC");
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(s.save(&list), 0);
    // The date is blanked in the index only; the price file still has the EPS of January 4, from
    // which reading can fill it in again.
    list.itemAt(0)->fundamentalHistoryDate = NO_HISTORY_DATE;
    ASSERT_EQ(list.writeIndex(0), 1);
  }
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  EXPECT_EQ(list.historyDatesMissing(), 0);
  EXPECT_EQ(packed(list.itemAt(0)->fundamentalHistoryDate), jan(4));
  EXPECT_EQ(list.isIndexDirty(), 0);
  SecurityListItem e;
  // The bytes are a temporary that lasts to the end of this statement, so the entry has to take
  // them in within the same call.
  e.setBytes(reinterpret_cast<const uint8_t*>(fileBytes(indexPath()).data()) + 12);
  EXPECT_EQ(packed(e.fundamentalHistoryDate), jan(4));  // and written
}

TEST_F(Index, TheListOfAFileIsItsDirectorysOrItsParentsForAOneLetterFolder) {
  ASSERT_EQ(saveDaily("ibm0001.SEC", 2, "IBM"), 0);
  {
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    list.scanSecurityFiles(nullptr);
  }
  {
    // Neither the file nor its folder exists yet. As no list is open for the directory, one is
    // loaded from the index there and belongs to the holder.
    SecurityListHolder h = SecurityList::listForFile(data("i/ibm0002.SEC").c_str());
    ASSERT_TRUE(h);
    EXPECT_TRUE(h.owns());
    EXPECT_EQ(h->directory().str(), dataDir);
    EXPECT_EQ(h->count(), 1);
    EXPECT_TRUE(fs::is_directory(data("i")));  // made for the file
  }
  // While a list for the directory is alive it is found and shared, so the holder must not own it;
  // otherwise the list would be destroyed twice.
  SecurityList registered(dataDir.c_str(), FORMAT_OWN);
  SecurityListHolder h = SecurityList::listForFile(data("ibm0001.SEC").c_str());
  EXPECT_EQ(h.get(), &registered);
  EXPECT_FALSE(h.owns());
  EXPECT_FALSE(SecurityList::listForFile(tmp.file("elsewhere/x0001.SEC").c_str()));
  // A data directory below another keeps to itself.
  fs::create_directories(data("deeper"));
  EXPECT_FALSE(SecurityList::listForFile(data("deeper/x0001.SEC").c_str()));
}

// ---- ids, names, references ----------------------------------------------------------

TEST(SecurityId, OfFileNames) {
  // The characters act as digits to base 40, the first being the lowest. For kind 2 the blanks and
  // the extension are dropped, so "  IBM.DAT " gives 20 + 40 * 13 + 1600 * 24 = 38940. For kind 4
  // a blank is a digit too, with the value 38.
  struct Case {
    const char* name;
    int16_t kind;
    uint32_t id;
  } cases[] = {
      {nullptr, 1, 0},
      {"", 1, 0},
      {"IBM0001.SEC", 1, 212646940},
      {"ABCD0001.SEC", 1, 313302932},
      {"abcd0101.sec", 1, 313302932},  // the same id: the list tells them apart by name
      {"GE0001.SEC", 1, 312451858},
      {"A.B.SEC", 1, 12},
      {" ibm ", 4, 38 + 40 * 20 + 1600 * 13 + 64000 * 24 + 2560000u * 38},  // kind 4 keeps everything
      {"  IBM.DAT ", 2, 20 + 40 * 13 + 1600 * 24},
  };
  for (const Case& c : cases) EXPECT_EQ(securityIdFromFileName(c.name, c.kind), c.id) << (c.name ? c.name : "null");
}

TEST_F(Index, NewFileNamesAreFreeAsFilesAndAsIds) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // The list gives a full path, of which only the last part is compared.
  auto named = [&](const char* symbol, const char* name) {
    Security s;
    s.symbol = symbol;
    s.name = name;
    return fs::path(list.makeFileName(&s).str()).filename().string();
  };
  EXPECT_EQ(named("MSFT", ""), "msft0001.SEC");
  // The blank, the star, the at sign and the question mark are dropped and the hyphen becomes an
  // underscore, which leaves "ms_f" as the base.
  EXPECT_EQ(named(" *@MS-F?", ""), "ms_f0001.SEC");
  // A symbol without a usable character gives way to the name, cut to four letters. If that is
  // empty as well, the number stands alone.
  EXPECT_EQ(named("**", "Acme Corp"), "acme0001.SEC");
  EXPECT_EQ(named("", "  "), "0001.SEC");
  ASSERT_EQ(saveDaily("msft0001.SEC", 1, "MSFT"), 0);
  fs::create_directories(data("m"));
  ASSERT_EQ(saveDaily("m/msft0002.SEC", 1, "MSFT"), 0);
  // A file in the one-letter folder of the name counts as taken just like one in the directory
  // itself: 0001 is here, 0002 is in "m".
  EXPECT_EQ(named("MSFT", ""), "msft0003.SEC");
  // abcd0002 would share its id with abcd0102.
  list.addItem(item("ABCD", "x", 1, 0, 0, "abcd0102.SEC"), 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(named("ABCD", ""), "abcd0001.SEC");
  ASSERT_EQ(saveDaily("abcd0001.SEC", 1, "ABCD"), 0);
  // Number 0001 is now a file and 0002 is barred by the id of abcd0102, though no file has that
  // name.
  EXPECT_EQ(named("ABCD", ""), "abcd0003.SEC");
  // With every id of a base taken, a shorter base follows.
  for (int k = 1; k <= 100; ++k) {
    char file[20];
    std::snprintf(file, sizeof file, "wxyz%04d.SEC", k);
    // Names whose numbers differ by 100 share an id, as abcd0002 and abcd0102 do, so the numbers 1
    // to 100 use up every id of this base.
    list.addItem(item("WXYZ", "w", 1, 0, 0, file), 0, 1, 1, 1, 1, 1);
  }
  EXPECT_EQ(named("WXYZ", ""), "wxy0001.SEC");
  EXPECT_TRUE(list.makeFileName(nullptr).isEmpty());
  // A list of this other format gives no name at all, even for a security that has a symbol.
  SecurityList foreign(dataDir.c_str(), FORMAT_AIQ);
  Security s;
  s.symbol = "X";
  EXPECT_TRUE(foreign.makeFileName(&s).isEmpty());
}

// A run that holds the folder's names reads the folder once; the names it
// chooses are those of a look at the folder for every candidate, with files
// whose names differ only in case, one-letter folders in either case and a
// file where such a folder would be.
// While the folder's names are held, the journal stays open between lines.
// It must get what an open for each line gives: lines appended to a journal
// named in another case, the journal made again after an index write or
// another writer removed it.
TEST_F(Journal, WhileTheNamesAreHeldItGetsTheLinesAnOpenForEachLineGives) {
  // Gathers every file that is a journal in any case, with its name. A second journal started
  // beside "secmod.TXN" would therefore show up in the result.
  auto journals = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(dataDir)) {
      const std::string name = e.path().filename().string();
      if (platform::path::equalNoCase(name, "SECMOD.txn")) all += name + ":" + fileBytes(e.path().string()) + ";";
    }
    return all;
  };
  // Runs the same steps with and without the hold and records the journals after each, so the two
  // runs can be compared as a whole.
  auto run = [&](bool hold) {
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    tmp.write("data/secmod.TXN", "A old0001.SEC\r\n");
    std::vector<std::string> seen;
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    // Declared after the list, so it is destroyed first: the hold refers to the list and has to
    // end before it.
    std::unique_ptr<SecurityList::ScopedFolderNames> names;
    if (hold) names = std::make_unique<SecurityList::ScopedFolderNames>(list);
    list.addItem(item("A", "Alpha", 1, 0, 0, "a0001.SEC"), 0, 1, 1, 1, 1, 1);
    list.addItem(item("B", "Beta", 1, 0, 0, "b0001.SEC"), 0, 1, 1, 1, 1, 1);
    seen.push_back(journals());
    EXPECT_EQ(list.writeIndex(0), 1);
    seen.push_back(journals());
    list.addItem(item("C", "Gamma", 1, 0, 0, "c0001.SEC"), 0, 1, 1, 1, 1, 1);
    seen.push_back(journals());
    // A journal kept open would go on writing to the removed file, and the next line would be
    // lost. The list has to notice and make the file again.
    fs::remove(data("SECMOD.txn"));  // another writer's index write
    list.addItem(item("D", "Delta", 1, 0, 0, "d0001.SEC"), 0, 1, 1, 1, 1, 1);
    seen.push_back(journals());
    return seen;
  };
  const std::vector<std::string> plain = run(false);
  const std::vector<std::string> expected = {"secmod.TXN:A old0001.SEC\r\nA a0001.SEC\r\nA b0001.SEC\r\n;", "",
                                             "SECMOD.txn:A c0001.SEC\r\n;", "SECMOD.txn:A d0001.SEC\r\n;"};
  // The run without the hold is checked against fixed texts first, so that the comparison below
  // cannot pass with both runs equally wrong.
  EXPECT_EQ(plain, expected);
  EXPECT_EQ(run(true), plain);
}

TEST_F(Index, NewFileNamesWhileTheFolderNamesAreHeldAreThoseOfAFreshLook) {
  auto put = [&](const std::string& relative) {
    fs::create_directories(fs::path(data(relative)).parent_path());
    std::ofstream(data(relative), std::ios::binary) << "not a price file";
  };
  for (const char* f : {"MSFT0001.SEC", "Msft0002.sec", "M/msft0003.SEC", "M/mSFT0004.Sec", "X/xyz0001.SEC",
                        "x/XYZ0002.SEC", "Q", "0001.sec"})
    put(f);
  fs::create_directories(data("x"));
  // MSFT begins at 0005, as 0001 and 0002 are in the directory and 0003 and 0004 in "M", the only
  // folder for that letter. For XYZ there are "X" and "x", and only the lower-case one counts: its
  // 0002 is passed over, while 0001 is free at first. "Q" is a file, so no folder is searched
  // there.
  struct Case {
    const char* symbol;
    const char* name;
  } cases[] = {{"MSFT", "msft0005.SEC"}, {"msft", "msft0006.SEC"}, {"XYZ", "xyz0001.SEC"},
               {"xyz", "xyz0003.SEC"},   {"Q", "q0001.SEC"},       {"", "0002.SEC"},
               {"MSFT", "msft0007.SEC"}};
  SecurityList held(dataDir.c_str(), FORMAT_OWN);
  SecurityList::ScopedFolderNames names(held);
  for (const Case& c : cases) {
    Security s;
    s.symbol = c.symbol;
    const std::string chosen = held.makeFileName(&s).str();
    // A list made for this one call holds no names and looks at the directory as it is now.
    const std::string fresh = SecurityList(dataDir.c_str(), FORMAT_OWN).makeFileName(&s).str();
    EXPECT_EQ(chosen, fresh) << c.symbol;
    EXPECT_EQ(fs::path(chosen).filename().string(), c.name) << c.symbol;
    put(fs::path(chosen).filename().string());
    // The held names are not read again, so the list has to be told of the new file. Otherwise the
    // second MSFT would be offered 0005 again.
    held.noteFileWritten(chosen);
  }
}

// While the names are held, a path to save to is the one a fresh resolve
// gives: new names, names there in another case, files written during the
// hold, one-letter folders and other folders alike; a save over a name in
// another case replaces that file.
TEST_F(Index, PathsResolvedWhileTheFolderNamesAreHeldAreThoseOfAFreshResolve) {
  auto put = [&](const std::string& relative) {
    fs::create_directories(fs::path(data(relative)).parent_path());
    std::ofstream(data(relative), std::ios::binary) << "not a price file";
  };
  for (const char* f : {"MSFT0001.SEC", "Msft0002.sec", "M/msft0003.SEC"}) put(f);
  fs::create_directories(tmp.path() + "/other");
  SecurityList held(dataDir.c_str(), FORMAT_OWN);
  SecurityList::ScopedFolderNames names(held);
  // The list is not told of this file, yet its path must still resolve as it does from the disk.
  put("ibm0001.SEC");  // written by another writer after the hold began
  // Besides plain files these are a path ending in a slash, the parent directory and a path that
  // goes through "..". They do not split simply into a folder and a file name, and still have to
  // give what a fresh resolve gives.
  const std::string paths[] = {data("new0001.SEC"),    data("msft0001.sec"), data("MSFT0002.SEC"),
                               data("m/MSFT0003.sec"), data("ibm0001.SEC"),  data("m/new0002.SEC"),
                               tmp.path() + "/other/new0003.SEC", dataDir + "/", data(".."),
                               data("sub/../new0004.SEC")};
  for (const std::string& p : paths) EXPECT_EQ(held.resolvedPath(p), platform::path::resolve(p)) << p;
  // A file written and noted during the hold is found in its own case.
  put("aaa0001.SEC");
  held.noteFileWritten(data("aaa0001.SEC"));
  EXPECT_EQ(held.resolvedPath(data("AAA0001.sec")), data("aaa0001.SEC"));
  // The save through the held names replaces the file of the other case.
  Security s;
  fillDaily(s, 3, "MSFT");
  s.filePath = data("msft0001.sec");
  ASSERT_EQ(s.save(&held), 0);
  EXPECT_FALSE(fs::exists(data("msft0001.sec")));
  // The file put there before has 16 bytes, so a size above 100 shows that the save went into the
  // file of the other case.
  EXPECT_GT(fs::file_size(data("MSFT0001.SEC")), 100u);
  // Without a hold the answer is resolve's.
  SecurityList plain(dataDir.c_str(), FORMAT_OWN);
  EXPECT_EQ(plain.resolvedPath(data("msft0002.SEC")), data("Msft0002.sec"));
  // A list whose directory is named in another case than the folder's.
  const std::string upper = tmp.path() + "/DATA";
  SecurityList otherCase(upper.c_str(), FORMAT_OWN);
  SecurityList::ScopedFolderNames held2(otherCase);
  for (const std::string& p : {upper + "/new0005.SEC", upper + "/msft0002.SEC"}) {
    EXPECT_EQ(otherCase.resolvedPath(p), platform::path::resolve(p)) << p;
    // The directory must come out in the case it has on disk, or a save would go to a second
    // folder.
    EXPECT_EQ(fs::path(otherCase.resolvedPath(p)).parent_path().string(), dataDir) << p;
  }
}

TEST_F(Index, LookUpsByFileConfirmTheNameBehindTheId) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  SecurityListItem* first = item("ABCD", "One", 1, 0, 0, "abcd0001.SEC");
  SecurityListItem* second = item("ABCE", "Two", 2, 0, 0, "abcd0101.SEC");
  list.addItem(first, 0, 1, 1, 1, 1, 1);
  list.addItem(second, 0, 1, 1, 1, 1, 1);
  // The two names differ by 100 in their number and so have one id. This makes sure that the
  // look-ups below really have to compare the names.
  ASSERT_EQ(packed(first->securityId), packed(second->securityId));
  EXPECT_EQ(list.itemOfFile(data("abcd0101.SEC").c_str()), second);
  EXPECT_EQ(list.itemOfFile("ABCD0001.sec"), first);
  // No entry has this name, so the answer is null and not one of the two with similar names.
  EXPECT_EQ(list.itemOfFile("abcd0201.SEC"), nullptr);
  ASSERT_EQ(saveDaily("abcd0101.SEC", 2, "ABCE"), 0);
  EXPECT_EQ(list.deleteSecurityFile("abcd0101.SEC"), 1);
  EXPECT_FALSE(fs::exists(data("abcd0101.SEC")));
  ASSERT_EQ(list.count(), 1);
  // A deletion that went by the id alone could have taken this entry instead of the second one.
  EXPECT_EQ(list.itemAt(0), first);
  // Deleting a file that is neither listed nor on disk also counts as done.
  EXPECT_EQ(list.deleteSecurityFile("none0001.SEC"), 1);
}

TEST_F(Index, ReferencesFindTheirEntriesAndStepAround) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("aaa0001.SEC", 1, "AAA", &list, "Alpha"), 0);
  ASSERT_EQ(saveDaily("bbb0001.SEC", 1, "BBB", &list, "Beta"), 0);
  // A file whose leading letters are another entry's symbol.
  ASSERT_EQ(saveDaily("bbb0002.SEC", 1, "CCC", &list, "Gamma"), 0);
  const VPathString base(tmp.path());
  VString ref;
  ASSERT_EQ(list.referenceOf(0, ref, &base), 1);
  // With a base given, the path in the reference is relative to it; the calls below that pass none
  // get full paths.
  EXPECT_EQ(ref.str(), "0 data/aaa0001.SEC");
  // The file name begins with BBB, but its entry has the symbol CCC and stands at 2. Settling for
  // the entry that the letters suggest would give 1.
  EXPECT_EQ(list.indexOfReference(("0 " + data("bbb0002.SEC")).c_str()), 2);
  EXPECT_EQ(list.indexOfReference(("0 " + data("bbb0001.SEC")).c_str()), 1);
  EXPECT_EQ(list.indexOfReference(("3 " + data("bbb0001.SEC")).c_str()), -1);
  EXPECT_EQ(list.indexOfReference("~ AAA"), -1);
  // The entry after the last is the first, and further down the one before the first is the last,
  // so stepping goes round without end.
  ASSERT_EQ(list.nextReference(("0 " + data("bbb0002.SEC")).c_str(), ref, nullptr), 1);
  EXPECT_EQ(ref.str(), "0 " + data("aaa0001.SEC"));
  ASSERT_EQ(list.previousReference(("0 " + data("aaa0001.SEC")).c_str(), ref, nullptr), 1);
  EXPECT_EQ(ref.str(), "0 " + data("bbb0002.SEC"));
  // Relative references are taken in the program directory.
  fs::create_directories(programDir + "/db");
  SecurityList there((programDir + "/db").c_str(), FORMAT_OWN);
  Security s;
  fillDaily(s, 1, "QQQ");
  s.filePath = programDir + "/db/qqq0001.SEC";
  ASSERT_EQ(s.save(&there), 0);
  // The reference starts from the program directory and not from the list's own, which is "db"
  // itself.
  EXPECT_EQ(there.indexOfReference("0 db/qqq0001.SEC"), 0);
}

TEST_F(Index, ViewsLookUpsAndTheGroupFilter) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  list.addItem(item("MSFT", "Microsoft", 300.0f, 1.0f, 9.0f, "msft0001.SEC"), 0, 1, 1, 1, 1, 1);
  list.addItem(item("IBM", "International", 150.0f, -2.0f, 10.0f, "ibm0001.SEC"), 0, 1, 1, 1, 1, 1);
  SecurityListItem* ibmWeekly = item("IBM", "International weekly", 150.0f, 0.0f, 0.0f, "ibm0002.SEC");
  ibmWeekly->period = PERIOD_WEEKLY;
  list.addItem(ibmWeekly, 0, 1, 1, 1, 1, 1);
  auto* option = item("-IBMAX", "IBM option", 5.0f, 0.0f, 42.0f, "ibma0001.SEC");
  option->securityType = 7;
  list.addItem(option, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(list.getSecName(0), std::string("IBM option"));
  EXPECT_EQ(list.indexOfSymbol("IBM", PERIOD_WEEKLY), 2);
  // The symbol is found without regard to case. Two entries are called IBM, and the period decides
  // between them: this call gives the one that was not set to weekly, at position 1 of the names.
  EXPECT_EQ(list.itemAt(list.indexOfSymbol("ibm", MASK_WEEKDAYS)), list.nameView()[1]);
  EXPECT_EQ(list.indexOfSymbol("IBM", PERIOD_MONTHLY), -1);
  EXPECT_EQ(list.indexOfName("microsoft"), 3);
  // The start of a name is enough here, in any case.
  EXPECT_EQ(list.indexOfText("inter", 0), 1);
  EXPECT_EQ(list.indexOfText("International", 0), 1);
  EXPECT_EQ(list.lastEpsAt(0), NO_FUNDAMENTAL_VALUE);  // an option's strike is no EPS
  // A position beyond the end gives null for the entry and the period 'D', so callers get a usable
  // period without checking the range first.
  EXPECT_EQ(list.itemAt(99), nullptr);
  EXPECT_EQ(list.period(99), 'D');
  list.setSortOrder(SORT_BY_LAST_CLOSE);
  EXPECT_EQ(list.getSecSymbol(0), std::string("MSFT"));
  // Positions now count in the last-close view, and findItem has to search that same view to
  // return the position it was given.
  EXPECT_EQ(list.findItem(list.itemAt(2)), 2);
  list.setSortOrder(SORT_NONE);
  EXPECT_EQ(list.getSecSymbol(0), std::string("MSFT"));
  // Without a sort order entries can still be read by position, but an entry's position is not
  // found and -1 comes back.
  EXPECT_EQ(list.findItem(list.itemAt(0)), -1);

  // A group of two members filters the views.
  auto* group = new SecurityGroup;
  // The group keeps ids and not pointers or symbols. The weekly IBM has another file and so
  // another id, and is left out.
  group->add(int32_t(securityIdFromFileName("ibm0001.SEC", FORMAT_OWN)));
  group->add(int32_t(securityIdFromFileName("msft0001.SEC", FORMAT_OWN)));
  list.setSortOrder(SORT_BY_NAME);
  list.applyGroup(group);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.getSecSymbol(0), std::string("IBM"));
  // Taking the group away brings back all four entries, so the filter hid them without removing
  // them.
  list.applyGroup(nullptr);
  EXPECT_EQ(list.count(), 4);
}

// The n-th long item of a value in an archive (a one-byte 'L' tag and four
// bytes) replaced by another value.
void replaceLong(std::vector<uint8_t>& bytes, int32_t value, int occurrence, int32_t by) {
  // The value is laid out lowest byte first behind its tag: 783 is searched as 'L', 15, 3, 0, 0.
  const uint8_t want[5] = {'L', uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  auto at = bytes.begin();
  for (int k = 0;; ++k) {
    at = std::search(at, bytes.end(), want, want + 5);
    ASSERT_NE(at, bytes.end()) << "occurrence " << k << " of " << value;
    if (k == occurrence) break;
    // The search has to go on one byte further, or it would find the same place again.
    ++at;
  }
  // Only the four bytes after the tag are replaced, so the archive keeps its length and everything
  // behind stays in place.
  std::memcpy(&*(at + 1), &by, 4);
}

TEST_F(Index, AHeaderReadCountsTheRecordsALoadGives) {
  // The stored count (item 17) against the 783 records of the block: a load
  // takes the smaller, and so do the header read and the rebuilt index.
  const int32_t counts[] = {800, 37448, 783, 700, 0};
  for (const int32_t count : counts) {
    SCOPED_TRACE(count);
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    Security s;
    fillDaily(s, 783, "IBM");
    s.expandTo(783);
    std::vector<uint8_t> bytes = archiveOf(s);
    // The first 783 in the archive is the stored count; the block's own count, a later one, is
    // left alone. With 800 stored the result is 783, with 700 it is 700.
    replaceLong(bytes, 783, 0, count);
    tmp.write("data/ibm0001.SEC", std::string(bytes.begin(), bytes.end()));
    const int32_t loads = std::min(count, 783);

    Security loaded(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    ASSERT_EQ(loaded.isLoaded, 1);
    EXPECT_EQ(loaded.recordCount, loads);
    Security header;
    SecurityListItem entry;
    ASSERT_EQ(header.readHeader(data("ibm0001.SEC").c_str(), &entry, 1, 0), 1);
    EXPECT_EQ(header.recordCount, loads);
    EXPECT_EQ(packed(entry.recordCount), uint16_t(loads));

    {
      SecurityList list(dataDir.c_str(), FORMAT_OWN);
      list.scanSecurityFiles(nullptr);
      ASSERT_EQ(list.count(), 1);
      EXPECT_EQ(list.numberRecs(0), loads);
    }
    SecurityList again(dataDir.c_str(), FORMAT_OWN);
    ASSERT_EQ(again.readIndex(nullptr), 1);
    ASSERT_EQ(again.count(), 1);
    // The scan took the count from the price file, and this one comes from the index it wrote.
    // Both must match what a load gives.
    EXPECT_EQ(again.numberRecs(0), loads);
    EXPECT_TRUE(boxes.empty());
  }
  // A block shorter than its own count loads nothing, and the header read
  // refuses it as well: the file is not listed.
  Security s;
  fillDaily(s, 783, "IBM");
  s.expandTo(783);
  std::vector<uint8_t> bytes = archiveOf(s);
  // This time the second 783, the count of the block itself, is raised to 790 while the data still
  // holds 783 records.
  replaceLong(bytes, 783, 1, 790);
  tmp.write("data/ibm0001.SEC", std::string(bytes.begin(), bytes.end()));
  Security header;
  SecurityListItem entry;
  EXPECT_EQ(header.readHeader(data("ibm0001.SEC").c_str(), &entry, 1, 0), 0);
  Security loaded(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(loaded.isLoaded, 0);
}

}  // namespace
