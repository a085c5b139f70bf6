// The security import through its dialog, driven like a user: text files
// from a source folder and a CompuTrac/MetaStock folder written by the
// filters' fixture writer, into a native folder written by the price
// database; listing, volume scaling and the picture of the dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../pickers/pickers_env.h"
#include "platform/base/atomic_file.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/priceformats.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/import/importdest.h"
#include "secmaint/import/secimport.h"
#include "secmaint/selection/pathchange.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "support/pictures.h"
#include "status_window.h"
#include "support/test_env.h"
#include "tests/filters/vendor_files.h"
#include "tests/secdb/derived/loader_util.h"

using platform::DialogSession;

namespace fs = std::filesystem;

namespace {

// A null box gives an empty result, the same as a box without lines.
std::vector<std::string> linesOf(VListBox* box) {
  std::vector<std::string> out;
  for (int k = 0; box && k < box->count(); ++k) {
    VString s;
    box->getString(k, s);
    out.push_back(s.str());
  }
  return out;
}

// The import dialog runs inside its constructor, and each destination dialog runs nested within
// it. Tests therefore act through onImport and onDest, which onDialog calls by dialog type, and
// check the list, destNames and messages after openDialog() has returned.
class SecImport : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    initSecurityAccessTable(nullptr);
    appSecurityLoader = &loader;
    ImportDestDlg::importUpdateChoice = 0;
    // These are globals of the import code and outlive a test, so each test puts them back to a
    // known start.
    secmaint::importSourceFolderSet = false;
    secmaint::importFundamentalsOption = 0;
    source = tmp.file("source");
    fs::create_directories(source);
    // The folder is scanned while still empty. A test that writes a security file directly has to
    // rescan the list before importing.
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    appSecurityList = list.get();
    onDialog = [this](DialogSession& s) -> INT_PTR {
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* imp = dynamic_cast<SecImportDlg*>(d)) {
        if (onImport) onImport(*imp, s);
      } else if (auto* dest = dynamic_cast<ImportDestDlg*>(d)) {
        // Keeps the symbols of the destinations that were really shown, in order. Securities
        // stored without a dialog, or not stored at all, leave no trace here.
        destNames.push_back(dest->shownText(secmaint::kIdDestSymbol));
        if (onDest) onDest(*dest, s);
        else dest->okButton()->click();
        s.pump();
      }
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
  }
  void TearDown() override {
    // The global pointer is cleared before the list it points to is destroyed.
    appSecurityList = nullptr;
    list.reset();
    appSecurityLoader = nullptr;
    PickerTest::TearDown();
  }
  void writeText(const std::string& name, const std::string& text) {
    // Binary mode keeps the bytes as given, and a file of the same name is replaced.
    std::ofstream(source + "/" + name, std::ios::binary) << text;
  }
  // n daily lines from January 2nd 2024 on, volume 1000 + k.
  static std::string dailyText(int n) {
    std::string text;
    for (int k = 0; k < n; ++k) {
      Date d(sectest::weekday(k));
      int m, dd, y;
      d.getDate(m, dd, y);
      char line[96];
      // For k = 0 the line is "20240102,10.5,10.75,10.25,10.5,1000"; each further day raises the
      // prices by 1 and the volume by 1.
      std::snprintf(line, sizeof line, "%04d%02d%02d,%d.5,%d.75,%d.25,%d.5,%d\n", y, m, dd, 10 + k, 10 + k, 10 + k,
                    10 + k, 1000 + k);
      text += line;
    }
    return text;
  }
  // Opens the dialog with the source folder as its start, runs act in it.
  void openDialog(std::function<void(SecImportDlg&, DialogSession&)> act) {
    secmaint::importSourceFolder = source;
    secmaint::importSourceFolderSet = true;
    onImport = [act](SecImportDlg& d, DialogSession& s) {
      act(d, s);
      s.pump();
    };
    // Constructing the dialog runs it to its end, so act has finished when this returns and may
    // capture the test's locals by reference.
    SecImportDlg dialog(nullptr);
  }
  // Selects by the exact text, and a text that is not in the list selects nothing. Earlier
  // selections stay, so two calls choose two files. The handler is called afterwards to bring the
  // OK button up to date.
  static void choose(SecImportDlg& d, const std::string& line) {
    const std::vector<std::string> lines = linesOf(d.securityList());
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k] == line) d.securityList()->selectItem(int(k), true);
    d.securitySelected(d.securityList());
  }
  // The symbol is compared with its case. -1 means that it is not in the list or does not load, so
  // tests also use it to show that nothing was stored. Volumes are appended to the caller's
  // vector.
  int32_t recordsOf(const char* symbol, std::vector<int32_t>* volumes = nullptr) {
    for (int32_t i = 0; i < list->count(); ++i) {
      if (std::string(list->getSecSymbol(i)) != symbol) continue;
      Security* s = loader.loadListItem(list.get(), i, 0, 0, 1, 0x110001);
      if (!s) return -1;
      const int32_t n = s->recordCount;
      if (volumes)
        for (int32_t k = 0; k < n; ++k) volumes->push_back(s->volumeAt(k));
      loader.release(s);
      return n;
    }
    return -1;
  }

  SecurityLoader loader;
  std::unique_ptr<SecurityList> list;
  std::string source;
  std::function<void(SecImportDlg&, DialogSession&)> onImport;
  std::function<void(ImportDestDlg&, DialogSession&)> onDest;
  std::vector<std::string> destNames;
};

TEST_F(SecImport, ATextFileIsAddedUnderItsNameAndASecondImportAsksAndMerges) {
  writeText("ibm.csv", dailyText(5));
  writeText("notes.txt", "not listed\n");
  std::vector<std::string> listed;
  // Both start at the opposite of what is expected, so a callback that did not run would fail the
  // checks.
  bool okBefore = true, okAfter = false;
  openDialog([&](SecImportDlg& d, DialogSession&) {
    listed = linesOf(d.securityList());
    okBefore = d.okButton()->isEnabled();
    choose(d, "ibm.csv");
    okAfter = d.okButton()->isEnabled();
    d.okButton()->click();
  });
  EXPECT_EQ(listed, std::vector<std::string>{"ibm.csv"});
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(destNames, std::vector<std::string>{"ibm"});
  ASSERT_EQ(list->count(), 1);
  EXPECT_STREQ(list->getSecSymbol(0), "ibm");
  EXPECT_STREQ(list->getSecName(0), "ibm");
  EXPECT_TRUE(fs::exists(list->filename(0)));
  EXPECT_EQ(recordsOf("ibm"), 5);

  // Later records: 1062 is asked, Yes merges.
  writeText("ibm.csv", dailyText(8));
  boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDYES}; };
  openDialog([&](SecImportDlg& d, DialogSession&) {
    choose(d, "ibm.csv");
    d.okButton()->click();
  });
  bool asked = false;
  // Looks through every box, since others may stand beside the question.
  for (const auto& b : messages) asked |= b.text == app::formatMessage(app::idText(secmaint::kIdsAskUpdate), {app::fmt::arg("ibm")});
  EXPECT_TRUE(asked);
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(recordsOf("ibm"), 8);
}

// A tagged download file in a fundamentals import is stored at once and
// ends the run: the next file is not read and no destination is shown. One
// whose save failed is reported and not read again as plain text.
TEST_F(SecImport, ATaggedFileStoresAtOnceAndAFailedSaveEndsTheRun) {
  sectest::SecDbTest::saveDaily("abc.SEC", 3, "ABC", nullptr, "ABC");
  // The security was saved after SetUp had scanned the folder, so the list is emptied and read
  // again to find it.
  list->reset();
  list->scanSecurityFiles(nullptr);
  writeText("a.csv", "_SNAPSHOT_\nSYMB\tDATE\tEPS\nABC\t19980102\t1.25\n");
  writeText("b.csv", dailyText(3));
  auto importBoth = [&] {
    openDialog([&](SecImportDlg& d, DialogSession&) {
      // Both radios are set, so the import takes the fundamentals and not the prices.
      d.fundamentalsRadio()->check(true);
      d.pricesRadio()->check(false);
      choose(d, "a.csv");
      choose(d, "b.csv");
      d.okButton()->click();
    });
  };
  importBoth();
  // b.csv was chosen too and would have brought up a destination dialog, so an empty list means
  // the run ended at a.csv.
  EXPECT_TRUE(destNames.empty());
  EXPECT_EQ(list->count(), 1);
  Security* abc = loader.loadListItem(list.get(), 0, 0, 0, 1, 0x110001);
  ASSERT_NE(abc, nullptr);
  EXPECT_NE(abc->hasFundamental("EPS"), 0);
  loader.release(abc);

  // Now every write fails: one message, still no destination, b.csv unread.
  messages.clear();
  // Installed only now, because the first import had to be able to write.
  platform::ScopedAtomicFileHook hook([](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write ? EROFS : 0;
  });
  importBoth();
  EXPECT_TRUE(destNames.empty());
  int shownBoxes = 0;
  for (const auto& b : messages)
    if (b.text.rfind("The real-time client library", 0) != 0) ++shownBoxes;
  // A second box would mean that the run had gone on after the failed save. The library notice is
  // left out of the count.
  EXPECT_EQ(shownBoxes, 1);
  EXPECT_EQ(list->count(), 1);
}

TEST_F(SecImport, AFolderWithoutTextFilesListsTheNotFoundLineWithOkDisabled) {
  std::vector<std::string> listed;
  bool ok = true;
  openDialog([&](SecImportDlg& d, DialogSession&) {
    listed = linesOf(d.securityList());
    // The notice is a line of the list like a file name and can be selected, but that must not
    // enable OK.
    d.securityList()->selectItem(0, true);
    d.securitySelected(d.securityList());
    ok = d.okButton()->isEnabled();
  });
  EXPECT_EQ(listed, std::vector<std::string>{"No '*.csv' Files Found"});
  EXPECT_FALSE(ok);
}

TEST_F(SecImport, TheVolumeFactorDividesOrMultipliesAndZeroOrTextLeavesIt) {
  struct Case {
    const char* factor;
    bool divide;
    int32_t volume;  // of the first record
  } cases[] = {{"10", true, 100}, {"10", false, 10000}, {"0", true, 1000}, {"abc", true, 1000}, {"5x", false, 1000}};
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case makes every import an added security, so no volume comes from a
    // merge with an earlier case.
    const std::string name = "v" + std::to_string(n++);
    writeText(name + ".csv", dailyText(3));
    openDialog([&](SecImportDlg& d, DialogSession&) {
      d.adjustVolume()->check(true);
      d.volumeAdjustClicked(d.adjustVolume());
      d.factorField()->putText(c.factor);
      d.divideRadio()->check(c.divide);
      d.multiplyRadio()->check(!c.divide);
      choose(d, name + ".csv");
      d.okButton()->click();
    });
    std::vector<int32_t> volumes;
    // Fatal, so that volumes[0] is read only when there are records.
    ASSERT_EQ(recordsOf(name.c_str(), &volumes), 3) << c.factor;
    EXPECT_EQ(volumes[0], c.volume) << c.factor << " " << c.divide;
  }
}

TEST_F(SecImport, AMetaStockFolderListsItsNamesAndCutsALongSymbolToEight) {
  // Puts the real readers in force for this test, so the folder has to hold genuine master and
  // data files.
  secdb::ScopedImportFilterFactory real{{&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter}};
  const std::string ms = tmp.file("ms");
  fs::create_directories(ms);
  const std::vector<DateValue> dates = fx::days(fx::day(2024, 1, 2), 4, 1);
  std::vector<std::vector<double>> records;
  for (size_t k = 0; k < dates.size(); ++k)
    records.push_back({fx::number(dates[k]), 10.0 + double(k), 11.0 + double(k), 9.0 + double(k), 10.5 + double(k),
                       100.0 + double(k), 0.0});
  fx::CtEntry e;
  // The number ties the entry to its data file, F1.DAT, written below.
  e.number = 1;
  e.name = "Long Symbol Corp";
  e.symbol = "LONGSYMBOL";
  e.first = fx::number(dates.front());
  e.last = fx::number(dates.back());
  std::ofstream(ms + "/master", std::ios::binary) << fx::ctMaster({e}, 2);
  // A record has seven values, which at 28 bytes makes four bytes for each.
  std::ofstream(ms + "/F1.DAT", std::ios::binary) << fx::ctData(28, records);
  std::vector<std::string> listed;
  std::string shownRecords, shownFirst, shownLast;
  onDest = [&](ImportDestDlg& dest, DialogSession&) {
    shownRecords = dest.shownText(secmaint::kIdRecordCount);
    shownFirst = dest.shownText(secmaint::kIdFirstDate);
    shownLast = dest.shownText(secmaint::kIdLastDate);
    dest.okButton()->click();
  };
  openDialog([&](SecImportDlg& d, DialogSession&) {
    d.formatList()->selectItem(2);
    d.formatChosen(d.formatList());
    VPathString folder(ms);
    secmaint::importSourceFolder = ms;
    d.folderList()->changeToPath(&folder);
    // Called a second time because the first call came before the folder was changed; this one
    // lists the new folder's securities.
    d.formatChosen(d.formatList());
    listed = linesOf(d.securityList());
    choose(d, "Long Symbol Corp");
    d.okButton()->click();
  });
  EXPECT_EQ(listed, std::vector<std::string>{"Long Symbol Corp"});
  // "LONGSYMBOL" has ten characters, and the destination already shows the eight that are kept.
  EXPECT_EQ(destNames, std::vector<std::string>{"LONGSYMB"});
  EXPECT_EQ(shownRecords, "4") << shownFirst << " " << shownLast;
  EXPECT_EQ(recordsOf("LONGSYMB"), 4);
}

TEST_F(SecImport, ThePictureShowsTheFormatsAndTheFolderEntries) {
  writeText("aaa.csv", dailyText(2));
  writeText("bbb.csv", dailyText(2));
  zevtest::Picture pic;
  RECT box{0, 0, 0, 0};
  std::vector<std::string> formats, listed;
  openDialog([&](SecImportDlg& d, DialogSession& s) {
    formats = linesOf(d.formatList());
    listed = linesOf(d.securityList());
    // The securities list in the dialog's client coordinates.
    HWND list = s.item(secmaint::kIdSecurityList);
    GetWindowRect(list, &box);
    // A RECT is passed as two points, turned from screen into client coordinates, which are those
    // of the picture.
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&box), 2);
    const std::string png = zevtest::artifactDir() + "/secmaint_security_import.png";
    EXPECT_TRUE(s.savePng(png));
    pic = zevtest::loadPng(png);
  });
  EXPECT_EQ(formats, std::vector<std::string>(std::begin(secmaint::kImportFormats), std::end(secmaint::kImportFormats)));
  EXPECT_EQ(listed, (std::vector<std::string>{"aaa.csv", "bbb.csv"}));
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));
  // The securities list is a white well with its two file names in black
  // in its upper rows, and nothing below them.
  ASSERT_GT(box.bottom - box.top, 40);
  // Asks for white over half the area of the box, which leaves room for the text and the frame.
  EXPECT_TRUE(zevtest::holds(pic, box, RGB(255, 255, 255), (box.right - box.left) * (box.bottom - box.top) / 2));
  // Two pixels are left out on each side to keep the frame from counting as text.
  const RECT rows{box.left + 2, box.top + 2, box.right - 2, box.top + 30};
  const RECT below{box.left + 2, box.top + 40, box.right - 20, box.bottom - 2};
  EXPECT_GT(pic.count(RGB(0, 0, 0), &rows), 40);
  EXPECT_EQ(pic.count(RGB(0, 0, 0), &below), 0);
}


// Import All brings up the status window, which counts the entries; its
// Cancel, pressed while the second security is stored, ends the run there.
TEST_F(SecImport, ImportAllShowsItsStatusWindowWhoseCancelStopsTheRun) {
  for (const char* f : {"a.csv", "b.csv", "c.csv"}) writeText(f, dailyText(3));
  // The question of Import All has Yes and No and gets Yes; any other box is closed with OK.
  boxAnswer = [](const platform::ModalRequest& r) { return INT_PTR{(r.style & 0xF) == MB_YESNO ? IDYES : IDOK}; };
  onDest = [](ImportDestDlg& dest, DialogSession&) { dest.importAllButton()->click(); };
  std::vector<std::pair<std::string, std::string>> seen;
  bool pressed = false;
  // Used as a probe and not to cause a failure: it returns 0, so every write goes through. It
  // gives the test a moment inside the store of a security, when no dialog calls back any more.
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    if (step != platform::AtomicStep::Replaced) return 0;
    RankSystemsStatus* status = importtest::statusWindow(secmaint::kImportingTitle);
    // Other rewrites (the window listing, once the status window shows)
    // come before the first security's.
    if (status && !status->firstLine()->getText().str().empty()) {
      seen.emplace_back(status->firstLine()->getText().str(), status->secondLine()->getText().str());
      // Pressed once only, since the hook may run again for later rewrites.
      if (!pressed && seen.back().first == "Security 2 of 3") {
        pressed = true;
        status->cancelButton()->click();
      }
    }
    return 0;
  });
  openDialog([&](SecImportDlg& d, DialogSession&) {
    d.selectAllClicked(d.selectAllButton());
    d.okButton()->click();
  });
  EXPECT_EQ(destNames, std::vector<std::string>{"a"}) << "only the first is shown";
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (std::pair<std::string, std::string>{"Security 2 of 3", "Importing b.csv"}));
  EXPECT_TRUE(pressed);
  // b was being stored when Cancel was pressed and is still completed; the run stops before c.
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(recordsOf("a"), 3);
  EXPECT_EQ(recordsOf("b"), 3);
  EXPECT_EQ(recordsOf("c"), -1) << "the run ended at the Cancel";
  EXPECT_EQ(importtest::statusWindow(secmaint::kImportingTitle), nullptr) << "and the window is gone";
}

// A file that cannot be read is reported by name and the next one is still
// imported; nothing of the bad file is stored.
TEST_F(SecImport, AnUnreadableFileIsReportedAndTheRunGoesOn) {
  std::string junk;
  // Repeatable bytes instead of random ones. The step of 37 is odd, so 256 steps pass through
  // every byte value, zero and line ends included, and 600 bytes go round more than twice.
  for (int k = 0; k < 600; ++k) junk += char((k * 37 + 11) % 256);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"binary junk", junk},
      {"a bad line after good ones", "20240102,10,11,9,10.5,100\n20240103,10,11,9,10.5,100\nnot,a,price,line\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // Starts each case with a fresh folder, so only this case's two files are listed.
    fs::remove_all(source);
    fs::create_directories(source);
    writeText("bad.csv", c.text);
    writeText("good.csv", dailyText(4));
    messages.clear();
    destNames.clear();
    openDialog([&](SecImportDlg& d, DialogSession&) {
      choose(d, "bad.csv");
      choose(d, "good.csv");
      d.okButton()->click();
    });
    EXPECT_EQ(destNames, std::vector<std::string>{"good"}) << c.what;
    EXPECT_EQ(recordsOf("bad"), -1) << c.what;
    EXPECT_EQ(recordsOf("good"), 4) << c.what;
    int reports = 0;
    // Each comparison adds 0 or 1, so this counts the boxes that name the bad file; exactly one is
    // expected.
    for (const auto& b : messages) reports += b.text.find("bad.csv") != std::string::npos;
    EXPECT_EQ(reports, 1) << c.what;
    while (list->count() > 0) ASSERT_NE(list->deleteSecurityFile(list->filename(0)), 0);
  }
}

// A stand-in vendor reader whose entry i holds 3 + i daily records.
class FilledStandIn : public pickertest::StandInFilter {
 public:
  using StandInFilter::StandInFilter;
  // The record count tells the entries apart: entry 1 gives 4, so a "4" in the destination proves
  // that the second one was read. An index without a symbol returns 0 and leaves the security
  // untouched.
  int16_t importTo(Security* s, int16_t i, Date*, Date*, int32_t) override {
    const char* symbol = getSecSymbol(i);
    if (!symbol) return 0;
    s->symbol = symbol;
    s->name = getSecName(i);
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    for (int k = 0; k < 3 + i; ++k)
      sectest::put(*s, sectest::rec(sectest::weekday(k), 20.0f + float(k), 21.0f, 19.0f, 20.0f, 100 + k));
    return 1;
  }
};

// No reader is made for the native format. The others are allocated here and left to the caller.
ImportFilter* makeFilled(int16_t kind) { return kind == FORMAT_OWN ? nullptr : new FilledStandIn(kind); }

// TeleChart 2000 lists symbols, CSI and AIQ names; the chosen line is found
// again in the reader by its text, whatever its case.
TEST_F(SecImport, TeleChartCsiAndAiqEntriesAreFoundByTheirText) {
  secdb::ScopedImportFilterFactory filled{{&makeFilled, nullptr}};
  struct Case {
    // The line in the list of formats, while kind is the code under which the folder is
    // registered.
    int format;
    int16_t kind;
    std::vector<std::string> listed;
    const char* chosen;
  } cases[] = {
      {3, FORMAT_TELECHART, {"AAA", "IBM", "ZZZ"}, "IBM"},
      {4, FORMAT_CSI, {"Alpha", "Intl Business", "Zeta"}, "Intl Business"},
      {5, FORMAT_AIQ, {"Alpha", "Intl Business", "Zeta"}, "Intl Business"},
  };
  for (const Case& c : cases) {
    const std::string folder = tmp.file("vendor" + std::to_string(c.format));
    fs::create_directories(folder);
    pickertest::foreignFolders()[c.kind][folder] = {{"AAA", "Alpha"}, {"IBM", "Intl Business"}, {"ZZZ", "Zeta"}};
    std::vector<std::string> listed;
    std::string records;
    destNames.clear();
    onDest = [&](ImportDestDlg& dest, DialogSession&) {
      records = dest.shownText(secmaint::kIdRecordCount);
      dest.okButton()->click();
    };
    openDialog([&](SecImportDlg& d, DialogSession&) {
      secmaint::importSourceFolder = folder;
      d.formatList()->selectItem(c.format);
      d.formatChosen(d.formatList());
      listed = linesOf(d.securityList());
      // The line as a user might see it written elsewhere: case ignored.
      std::string other = c.chosen;
      for (char& ch : other) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      // The line is replaced by its lower-case form, so an exact comparison with the reader's
      // entries would no longer find it.
      d.securityList()->deleteString(1);
      d.securityList()->insertString(1, other.c_str());
      choose(d, other);
      d.okButton()->click();
    });
    EXPECT_EQ(listed, c.listed) << c.format;
    // The symbol comes from the reader's entry, not from the altered line, which for CSI and AIQ
    // is a name.
    EXPECT_EQ(destNames, std::vector<std::string>{"IBM"}) << c.format;
    EXPECT_EQ(records, "4") << c.format << ": the second entry's records";
  }
  // The three imports bring the same four dates, so the security still has 4 records.
  EXPECT_EQ(recordsOf("IBM"), 4);
}

// The real TeleChart 2000 reader over a folder written byte by byte.
TEST_F(SecImport, ATeleChartFolderImportsItsSymbol) {
  secdb::ScopedImportFilterFactory real{{&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter}};
  loadertest::writeTcFolder(tmp, "tc", 6);
  std::vector<std::string> listed;
  openDialog([&](SecImportDlg& d, DialogSession&) {
    // openDialog() started with the folder of text files, so the path is changed before
    // formatChosen() lists the securities.
    secmaint::importSourceFolder = tmp.file("tc");
    d.formatList()->selectItem(3);
    d.formatChosen(d.formatList());
    listed = linesOf(d.securityList());
    choose(d, "IBM");
    d.okButton()->click();
  });
  EXPECT_EQ(listed, std::vector<std::string>{"IBM"});
  EXPECT_EQ(destNames, std::vector<std::string>{"IBM"});
  EXPECT_EQ(recordsOf("IBM"), 6);
}

// MetaStock folders that are broken: each lists nothing or is skipped with
// a message, never a crash, and nothing broken is stored.
TEST_F(SecImport, BrokenMetaStockFoldersListNothingOrAreSkipped) {
  secdb::ScopedImportFilterFactory real{{&secdb::detail::makeImportFilter, &secdb::detail::wrapImportFilter}};
  const std::vector<DateValue> dates = fx::days(fx::day(2024, 1, 2), 6, 1);
  std::vector<std::vector<double>> records;
  for (size_t k = 0; k < dates.size(); ++k)
    records.push_back({fx::number(dates[k]), 10.0, 11.0, 9.0, 10.5 + double(k), 100.0, 0.0});
  fx::CtEntry e;
  e.name = "Broken Corp";
  e.symbol = "BRK";
  e.first = fx::number(dates.front());
  e.last = fx::number(dates.back());
  // The cases below damage copies of this valid pair, one aspect at a time.
  const std::string master = fx::ctMaster({e}, 2);
  const std::string data = fx::ctData(28, records);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
    bool listed;
  } cases[] = {
      {"a master that is a folder", [&](const std::string& at) { fs::create_directories(at + "/master"); }, false},
      {"a master cut inside its entry",
       [&](const std::string& at) {
         std::ofstream(at + "/master", std::ios::binary) << master.substr(0, master.size() - 20);
         std::ofstream(at + "/F1.DAT", std::ios::binary) << data;
       },
       false},
      {"a master counting more entries than it holds",
       [&](const std::string& at) {
         std::string m = master;
         // The first byte is the number of entries, so the file now claims three while holding
         // one. Further lines may be listed, which is why only the first is checked.
         m[0] = 3;
         std::ofstream(at + "/master", std::ios::binary) << m;
         std::ofstream(at + "/F1.DAT", std::ios::binary) << data;
       },
       true},
      {"a truncated data file",
       [&](const std::string& at) {
         std::ofstream(at + "/master", std::ios::binary) << master;
         // 93 bytes: the leading 28, two whole records and 9 bytes of a third.
         std::ofstream(at + "/F1.DAT", std::ios::binary) << data.substr(0, 28 + 28 * 2 + 9);
       },
       true},
      {"an empty data file",
       [&](const std::string& at) {
         std::ofstream(at + "/master", std::ios::binary) << master;
         std::ofstream(at + "/F1.DAT", std::ios::binary) << "";
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string at = tmp.file("broken" + std::to_string(n++));
    fs::create_directories(at);
    c.write(at);
    std::vector<std::string> listed;
    bool ok = false;
    messages.clear();
    destNames.clear();
    std::vector<std::string> shownRecords;
    onDest = [&](ImportDestDlg& dest, DialogSession&) {
      shownRecords.push_back(dest.shownText(secmaint::kIdRecordCount));
      dest.okButton()->click();
    };
    openDialog([&](SecImportDlg& d, DialogSession&) {
      secmaint::importSourceFolder = at;
      d.formatList()->selectItem(2);
      d.formatChosen(d.formatList());
      listed = linesOf(d.securityList());
      // An empty list has no line to select, so ok stays false and the dialog is cancelled by the
      // fixture.
      if (listed.empty()) return;
      d.securityList()->selectItem(0, true);
      d.securitySelected(d.securityList());
      ok = d.okButton()->isEnabled();
      d.okButton()->click();
    });
    if (!c.listed) {
      EXPECT_EQ(listed, std::vector<std::string>{secmaint::kNoSecuritiesFound}) << c.what;
      EXPECT_FALSE(ok) << c.what;
      EXPECT_TRUE(destNames.empty()) << c.what;
    } else {
      ASSERT_FALSE(listed.empty()) << c.what;
      EXPECT_EQ(listed[0], "Broken Corp") << c.what;
      // Either skipped with a message, or stored with only whole records.
      if (destNames.empty()) {
        EXPECT_FALSE(messages.empty()) << c.what;
      } else {
        // The upper limit is 6 and not less because the data file is intact in the case of the
        // wrong entry count. -1, an entry that is missing or does not load, fails the lower limit.
        const int32_t stored = recordsOf("BRK");
        EXPECT_GE(stored, 0) << c.what;
        EXPECT_LE(stored, 6) << c.what;
        while (list->count() > 0) ASSERT_NE(list->deleteSecurityFile(list->filename(0)), 0);
      }
    }
  }
}

}  // namespace
