// The import destination over a native folder written by the price
// database: adding, updating after the question, Import All and its
// "ImportUpdateOpt", periods and case, the foreign-format warning, and the
// two stores that must not look successful (a failed save, a failed load).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "../pickers/pickers_env.h"
#include "platform/base/atomic_file.h"
#include "platform/wincore/commdlg.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/export/addsecurity.h"
#include "secmaint/import/filetypes.h"
#include "secmaint/import/importdest.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "support/test_env.h"

using platform::DialogSession;


namespace {

// Builds an expected text from the string table and the formatter, so the checks below compare ids
// and arguments and do not repeat the wording.
template <class... A>
std::string msg(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

// Each run() opens a modal dialog, so a test cannot act on it from outside. It sets onDest
// beforehand, SetUp's onDialog calls that while the dialog is open, and the checks follow once
// run() has returned with its three flags.
class ImportDest : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    initSecurityAccessTable(nullptr);
    appSecurityLoader = &loader;
    // A static member, so a choice left by one test would otherwise carry over into the next.
    ImportDestDlg::importUpdateChoice = 0;
    onDialog = [this](DialogSession& s) -> INT_PTR {
      // The client pointer is cast only when clientKind names a VDialog. For other sessions d is
      // null, both dynamic_casts fail and the session is simply cancelled.
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* w = dynamic_cast<Imprtdirsel*>(d)) {
        ++warnings;
        w->okButton()->click();
        s.pump();
      } else if (auto* dest = dynamic_cast<ImportDestDlg*>(d)) {
        ++shown;
        if (onDest) onDest(*dest, s);
        s.pump();
      }
      // A dialog the callback left open is cancelled here, so a test whose OK is disabled or
      // refused still gets out of the modal run.
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
    // "ImportUpdateOpt" comes as a template dialog.
    onOther = [this](const platform::ModalRequest& r) -> INT_PTR {
      // The caption of the request carries the template's name, which the Import All test compares
      // with kImportUpdateTemplate.
      updateOptions.push_back(r.caption);
      return updateOptAnswer;
    };
  }
  // The dialog goes first because run() gave it a pointer to the list. The global loader pointer
  // is cleared because the loader itself is a member of this fixture.
  void TearDown() override {
    dest_.reset();
    list.reset();
    appSecurityLoader = nullptr;
    PickerTest::TearDown();
  }

  // The scan takes in what the folder holds at this moment, so stock() has to come before
  // openList().
  void openList() {
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
  }
  // A stored daily security of n records, in the list.
  void stock(const std::string& file, const char* symbol, int n, PeriodCode period = MASK_WEEKDAYS) {
    Security s;
    sectest::fillDaily(s, n, symbol, symbol);
    // Only the period code is changed. A weekly security made here still holds the n records that
    // fillDaily gave it.
    s.storedPeriod = s.period = period;
    s.filePath = data(file);
    // A fatal assertion returns from stock() alone; the calling test goes on after it.
    ASSERT_EQ(s.save(nullptr), 0);
  }
  // An imported daily security: records k = from .. from + n - 1.
  std::unique_ptr<Security> imported(const char* symbol, int from, int n, PeriodCode period = MASK_WEEKDAYS) {
    auto s = std::make_unique<Security>();
    s->symbol = symbol;
    s->name = symbol;
    s->storedPeriod = s->period = period;
    for (int k = from; k < from + n; ++k) {
      // The price and volume follow from k: record 5 has 105, 106, 104, 104.5 and volume 1005.
      // Record 0 falls on January 2nd 2024, so from = 5 continues after a security that was
      // stocked with 5 records.
      const float c = 100.0f + float(k);
      sectest::put(*s, sectest::rec(sectest::weekday(k), c, c + 1, c - 1, c - 0.5f, 1000 + k));
    }
    return s;
  }
  // Made on first use and then kept, so several run() calls in one test go through the same dialog
  // object, as the securities of one import do.
  ImportDestDlg& dest() {
    if (!dest_) dest_ = std::make_unique<ImportDestDlg>(nullptr);
    return *dest_;
  }
  // The flags are fixture members handed over by address and keep their values between runs. A
  // test that needs a fresh start sets them back itself.
  void run(Security& s, int16_t mode = 0) { dest().run(&s, &cancelFlag, &importAllFlag, &indexChanged, list.get(), mode); }
  int32_t recordsOf(int32_t i) {
    Security* s = loader.loadListItem(list.get(), i, 0, 0, 1, 0x110001);
    // -1 keeps a security that does not load apart from one that loads with 0 records. A loaded
    // one goes back to the loader after its count has been copied out.
    if (!s) return -1;
    const int32_t n = s->recordCount;
    loader.release(s);
    return n;
  }
  // The boxes the dialog showed (without the run time's note that the test
  // has no real-time client library).
  std::vector<pickertest::Box> boxes() const {
    std::vector<pickertest::Box> out;
    // rfind with position 0 matches at the start of the text only, so a box that merely mentions
    // the library further on is kept.
    for (const auto& b : messages)
      if (b.text.rfind("The real-time client library could not be loaded", 0) != 0) out.push_back(b);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes()) out.push_back(b.text);
    return out;
  }

  SecurityLoader loader;
  std::unique_ptr<SecurityList> list;
  std::function<void(ImportDestDlg&, DialogSession&)> onDest;
  // Counts the destination dialogs that came up, which is fewer than the securities run once
  // Import All is in force.
  int shown = 0, warnings = 0;
  std::vector<std::string> updateOptions;
  INT_PTR updateOptAnswer = IDOK;
  int16_t cancelFlag = 0, importAllFlag = 0, indexChanged = 0;

 private:
  std::unique_ptr<ImportDestDlg> dest_;
};

void pressOk(ImportDestDlg& d, DialogSession&) { d.okButton()->click(); }

TEST_F(ImportDest, ANewSymbolIsAddedWithItsFileAndIndexEntry) {
  openList();
  auto ibm = imported("ibm", 0, 5);
  std::string first, last, period, records, directory;
  onDest = [&](ImportDestDlg& d, DialogSession& s) {
    // The fields are read while the dialog is up, before OK ends it, and compared after run().
    first = d.shownText(secmaint::kIdFirstDate);
    last = d.shownText(secmaint::kIdLastDate);
    period = d.shownText(secmaint::kIdPeriodText);
    records = d.shownText(secmaint::kIdRecordCount);
    directory = d.shownText(secmaint::kIdDestDirectoryText);
    EXPECT_TRUE(s.savePng(zevtest::artifactDir() + "/secmaint_import_destination.png"));
    pressOk(d, s);
  };
  run(*ibm);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(first, "1/2/2024");
  // Five weekdays from Tuesday, January 2nd skip the weekend: 2, 3, 4, 5 and 8.
  EXPECT_EQ(last, "1/8/2024");
  EXPECT_EQ(period, "MTWHF");
  EXPECT_EQ(records, "5");
  EXPECT_EQ(directory, list->directory().str());
  EXPECT_EQ(cancelFlag, 0);
  EXPECT_EQ(indexChanged, 1);
  ASSERT_EQ(list->count(), 1);
  EXPECT_STREQ(list->getSecSymbol(0), "ibm");
  EXPECT_TRUE(std::filesystem::exists(list->filename(0))) << list->filename(0) << " in " << list->directory().str();
  EXPECT_EQ(recordsOf(0), 5);
  // The streamed part is evaluated only when the check fails, and then there is a first text, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(ImportDest, AnExistingSymbolAsksAndYesMergesNoSkipsCancelEnds) {
  stock("ibm.SEC", "IBM", 5);
  openList();
  struct Case {
    INT_PTR answer;
    int32_t records;
    int16_t cancel, changed;
  } cases[] = {{IDNO, 5, 0, 0}, {IDCANCEL, 5, 1, 0}, {IDYES, 8, 0, 1}};
  for (const Case& c : cases) {
    messages.clear();
    indexChanged = 0;
    boxAnswer = [&](const platform::ModalRequest&) { return c.answer; };
    onDest = pressOk;
    auto later = imported("ibm", 5, 3);  // differs in case only
    run(*later);
    // The question names the symbol as the imported security spells it, "ibm", not as the stored
    // "IBM".
    EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsAskUpdate, "ibm")}) << c.answer;
    EXPECT_EQ(recordsOf(0), c.records) << c.answer;
    EXPECT_EQ(cancelFlag, c.cancel) << c.answer;
    EXPECT_EQ(indexChanged, c.changed) << c.answer;
    EXPECT_EQ(list->count(), 1);
  }
}

TEST_F(ImportDest, OnlyTheSecurityOfTheSamePeriodIsUpdated) {
  stock("d.SEC", "XYZ", 5, MASK_WEEKDAYS);
  stock("w.SEC", "XYZ", 5, PERIOD_WEEKLY);
  openList();
  ASSERT_EQ(list->count(), 2);
  // The list may re-sort after a store: each security is found by period.
  auto withPeriod = [&](uint8_t p) {
    for (int32_t i = 0; i < list->count(); ++i)
      if (list->period(i) == p) return recordsOf(i);
    return -1;
  };
  boxAnswer = [](const platform::ModalRequest&) { return INT_PTR{IDYES}; };
  onDest = pressOk;
  auto later = imported("XYZ", 5, 2);
  run(*later);
  EXPECT_EQ(withPeriod(MASK_WEEKDAYS), 7);
  EXPECT_EQ(withPeriod(PERIOD_WEEKLY), 5);
  // Other trading days are another security: added beside them.
  auto sixDays = imported("XYZ", 5, 2, PeriodCode(0x44 | 0x02));
  run(*sixDays);
  EXPECT_EQ(list->count(), 3);
}

TEST_F(ImportDest, ImportAllAsksTheUpdateOptionOncePerStretchAndItsCancelAsksEach) {
  for (const char* s : {"AAA", "BBB", "CCC"}) stock(std::string(s) + ".SEC", s, 5);
  openList();
  boxAnswer = [](const platform::ModalRequest& r) {
    return INT_PTR{std::string(r.text).find("Import ALL") == 0 ? IDYES : IDYES};
  };
  // This is reached for the first security only; the later ones are stored without the dialog, as
  // the count of 1 in shown confirms.
  onDest = [](ImportDestDlg& d, DialogSession&) { d.importAllButton()->click(); };
  // Update all: one question, then no more.
  updateOptAnswer = IDOK;
  for (const char* s : {"AAA", "BBB", "CCC"}) {
    auto later = imported(s, 5, 1);
    run(*later);
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(importAllFlag, 1);
  ASSERT_EQ(updateOptions.size(), 1u);
  EXPECT_EQ(strcasecmp(updateOptions[0].c_str(), secmaint::kImportUpdateTemplate), 0) << updateOptions[0];
  EXPECT_EQ(texts(), std::vector<std::string>{"Import ALL selected securities to '" + list->directory().str() + "'?"});
  // All three went from 5 to 6 records, so the order of the list does not matter here.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(recordsOf(i), 6) << i;

  // A new stretch: Cancel of the option makes each further one ask 1062.
  importAllFlag = 0;
  messages.clear();
  updateOptions.clear();
  updateOptAnswer = IDCANCEL;
  for (const char* s : {"AAA", "BBB", "CCC"}) {
    auto later = imported(s, 6, 1);
    run(*later);
  }
  EXPECT_EQ(updateOptions.size(), 1u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Import ALL selected securities to '" + list->directory().str() + "'?",
                                               msg(secmaint::kIdsAskUpdate, "AAA"), msg(secmaint::kIdsAskUpdate, "BBB"),
                                               msg(secmaint::kIdsAskUpdate, "CCC")}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(recordsOf(i), 7) << i;
}

TEST_F(ImportDest, AnEmptyNameOrSymbolDisablesOkAndImportAll) {
  openList();
  struct Case {
    // A name of two blanks counts as empty.
    const char *name, *symbol;
    bool enabled;
  } cases[] = {{"A name", "SYM", true}, {"  ", "SYM", false}, {"A name", "", false}};
  std::vector<bool> ok, all;
  onDest = [&](ImportDestDlg& d, DialogSession&) {
    for (const Case& c : cases) {
      d.nameEdit()->putText(c.name);
      d.symbolEdit()->putText(c.symbol);
      // The handler is called once both fields hold the case's values, so the buttons are judged
      // on the pair.
      d.textChanged(nullptr);
      ok.push_back(d.okButton()->isEnabled());
      all.push_back(d.importAllButton()->isEnabled());
    }
    d.okButton()->click();  // disabled: nothing happens
  };
  auto s = imported("SYM", 0, 2);
  run(*s);
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(all, ok);
  EXPECT_EQ(list->count(), 0);
  // The dialog was ended from outside by onDialog, and that does not count as the user cancelling
  // the import.
  EXPECT_EQ(cancelFlag, 0);
}

TEST_F(ImportDest, AMetaStockDestinationWarnsAndKeepsTheDialogOpen) {
  // Registers the made-up folder content under its format and path, before the list is pointed at
  // that folder.
  pickertest::foreignFolders()[FORMAT_METASTOCK][dataDir] = {{"MS", "MetaStock one"}};
  list = std::make_unique<SecurityList>();
  ASSERT_NE(list->setDirectoryAndKind(dataDir.c_str(), FORMAT_METASTOCK, nullptr), 0);
  ASSERT_EQ(list->formatKind(), FORMAT_METASTOCK);
  bool openAfter = false;
  onDest = [&](ImportDestDlg& d, DialogSession& s) {
    d.okButton()->click();
    s.pump();
    // Has to be read here, because onDialog ends the session right after this callback and it
    // would then look closed in any case.
    openAfter = !s.ended();
  };
  auto s = imported("NEW", 0, 2);
  run(*s);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(indexChanged, 0);
}

// A save that fails shows its reason with OK and Cancel, leaves the old
// bytes and neither marks the index nor ends the run on OK.
TEST_F(ImportDest, AFailedSaveShowsItsReasonAndStoresNothing) {
  stock("ibm.SEC", "IBM", 5);
  openList();
  const std::string before = sectest::fileBytes(list->filename(0));
  // Installed after stock(), whose own save must succeed. While the hook lives, every write step
  // of an atomic save fails with EROFS.
  platform::ScopedAtomicFileHook hook([](platform::AtomicStep step, size_t, size_t&) {
    return step == platform::AtomicStep::Write ? EROFS : 0;
  });
  for (INT_PTR answer : {IDOK, IDCANCEL}) {
    messages.clear();
    boxAnswer = [&](const platform::ModalRequest& r) {
      // One callback answers two boxes. The low four bits of the style hold the button set: the
      // update question has Yes, No and Cancel and gets Yes, and the failure box gets the answer
      // under test.
      return INT_PTR{(r.style & 0xF) == MB_YESNOCANCEL ? IDYES : answer};
    };
    onDest = pressOk;
    auto later = imported("IBM", 5, 2);
    run(*later);
    const auto shown = boxes();
    // Fatal, because the lines below index the second box. The local name hides the fixture's
    // dialog counter.
    ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(texts());
    EXPECT_EQ(shown[1].text, msg(5296, "IBM", app::idText(secmaint::kIdsNotWritten))) << answer;
    EXPECT_EQ(shown[1].style & 0xF, UINT(MB_OKCANCEL));
    // OK passes over this security and lets the run go on; Cancel also ends the run.
    EXPECT_EQ(cancelFlag, answer == IDCANCEL ? 1 : 0);
    EXPECT_EQ(indexChanged, 0);
    EXPECT_EQ(sectest::fileBytes(list->filename(0)), before);
  }
}

// The existing security may not load: 1061 with its name, nothing stored.
TEST_F(ImportDest, AnExistingSecurityThatDoesNotLoadShows1061) {
  stock("ibm.SEC", "IBM", 5);
  openList();
  // Cut after the scan, so the list still has its entry while the file behind it can no longer be
  // loaded.
  std::filesystem::resize_file(list->filename(0), 10);
  boxAnswer = [](const platform::ModalRequest& r) {
    return INT_PTR{(r.style & 0xF) == MB_YESNOCANCEL ? IDYES : IDCANCEL};
  };
  onDest = pressOk;
  auto later = imported("IBM", 5, 2);
  run(*later);
  // The question, the loader's own reason, then this dialog's 1061.
  ASSERT_EQ(texts().size(), 3u) << testing::PrintToString(texts());
  EXPECT_EQ(texts()[0], msg(secmaint::kIdsAskUpdate, "IBM"));
  EXPECT_EQ(texts()[2], msg(secmaint::kIdsNotImported, "IBM"));
  EXPECT_EQ(boxes()[2].style & 0xF, UINT(MB_OKCANCEL));
  EXPECT_EQ(cancelFlag, 1);
  EXPECT_EQ(indexChanged, 0);
  // Still the 10 bytes of the cut file: the imported records were not saved in place of the
  // security that could not be read.
  EXPECT_EQ(std::filesystem::file_size(list->filename(0)), 10u);
}

TEST_F(ImportDest, FundamentalsUpdateWithoutAskingOrStayOpenForAnUnknownSymbol) {
  stock("ibm.SEC", "IBM", 5);
  openList();
  Security fund;
  fund.symbol = "IBM";
  fund.name = "IBM";
  Date d(sectest::weekday(2));
  ASSERT_NE(fund.putFundamentalAt(&d, "EPS", 1.25f, "EPS"), 0);
  std::string fields, kinds;
  bool periodShown = true;
  onDest = [&](ImportDestDlg& dlg, DialogSession& s) {
    // With mode 1 the field of the first date shows the number of fundamental fields, here the
    // single "EPS".
    fields = dlg.shownText(secmaint::kIdFirstDate);
    kinds = dlg.shownText(secmaint::kIdOpenInterestText);
    periodShown = !dlg.shownText(secmaint::kIdPeriodText).empty();
    pressOk(dlg, s);
  };
  run(fund, 1);
  // IBM is already in the list, yet no update question appears, unlike in a price import.
  EXPECT_TRUE(texts().empty()) << texts().front();
  EXPECT_EQ(fields, "1");
  EXPECT_EQ(kinds, app::idText(secmaint::kIdsHistoryOnly));
  EXPECT_FALSE(periodShown);
  EXPECT_EQ(indexChanged, 1);
  Security* stored = loader.loadListItem(list.get(), 0, 0, 0, 1, 0x110001);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->fundamentalHistoryDateCount(), 1);
  loader.release(stored);

  // No security of that symbol: 5553, and the dialog stays open.
  fund.symbol = "NOPE";
  bool openAfter = false;
  onDest = [&](ImportDestDlg& dlg, DialogSession& s) {
    dlg.okButton()->click();
    s.pump();
    openAfter = !s.ended();
  };
  run(fund, 1);
  // The messages were not cleared after the first run, so this one text also confirms that the
  // first run showed none.
  EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsNoSuchSecurity, "NOPE")});
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(list->count(), 1);
}

// Choosing another destination after a store writes the index of the
// directory left behind first, so its new entry is not lost.
TEST_F(ImportDest, ChangingTheDestinationWritesThePreviousIndexFirst) {
  stock("zzz.SEC", "ZZZ", 3);
  openList();
  list->writeIndex(0);
  const std::string indexBefore = sectest::fileBytes(dataDir + "/SECURITY.IDX");
  ASSERT_FALSE(indexBefore.empty());
  const std::string other = dataDir + "/other";
  std::filesystem::create_directories(other);
  // Reads the index with a list of its own, so the result comes from the disk and not from the
  // memory of the list under test. It is empty when the index gives no entries.
  auto onDisk = [](const std::string& dir) {
    SecurityList probe(dir.c_str(), int16_t(FORMAT_OWN));
    std::vector<std::string> symbols;
    if (probe.readIndex(nullptr) > 0)
      for (int32_t i = 0; i < probe.count(); ++i) symbols.push_back(probe.getSecSymbol(i));
    std::sort(symbols.begin(), symbols.end());
    return symbols;
  };
  onDest = pressOk;
  auto aaa = imported("AAA", 0, 4);
  run(*aaa);
  ASSERT_EQ(indexChanged, 1);
  // Until now the index holds ZZZ alone and the journal keeps AAA.
  const std::string index = dataDir + "/SECURITY.IDX", journal = dataDir + "/SECMOD.txn";
  EXPECT_EQ(sectest::fileBytes(index), indexBefore);
  EXPECT_TRUE(std::filesystem::exists(journal));

  // Plays the user in the folder dialog: the first OK opens the selected subfolder, the second
  // accepts it.
  onFile = [&](DialogSession& s) {
    const std::vector<std::string> folders = s.items(lst2);
    for (size_t k = 0; k < folders.size(); ++k)
      if (folders[k] == "[other]") s.select(lst2, int(k));
    s.click(IDOK);
    s.pump();
    s.click(IDOK);
    s.pump();
    return s.answer();
  };
  std::string indexAfterChange, shownDirectory;
  // These start at values the checks reject, so the test fails if the callback is not reached.
  bool journalAfterChange = true;
  int16_t flagAfterChange = -1;
  onDest = [&](ImportDestDlg& d, DialogSession& s) {
    d.directoryButton()->click();
    s.pump();
    // The state is taken between the change and the OK, because storing BBB would mark the index
    // as changed again.
    indexAfterChange = sectest::fileBytes(index);
    journalAfterChange = std::filesystem::exists(journal);
    flagAfterChange = indexChanged;
    shownDirectory = d.shownText(secmaint::kIdDestDirectoryText);
    pressOk(d, s);
  };
  auto bbb = imported("BBB", 0, 4);
  run(*bbb);
  EXPECT_NE(indexAfterChange, indexBefore) << "the index was written at the change";
  EXPECT_FALSE(journalAfterChange) << "and its journal went with it";
  // AAA had been in the journal only, so finding it here shows that it went into the index.
  EXPECT_EQ(onDisk(dataDir), (std::vector<std::string>{"AAA", "ZZZ"}));
  EXPECT_EQ(flagAfterChange, 0);
  EXPECT_TRUE(secmaint::sameDirectory(shownDirectory, other)) << shownDirectory;
  EXPECT_TRUE(secmaint::sameDirectory(list->directory().str(), other));
  // The list now stands for the new folder, where BBB is the sole security.
  ASSERT_EQ(list->count(), 1);
  EXPECT_STREQ(list->getSecSymbol(0), "BBB");
  EXPECT_EQ(recordsOf(0), 4);
}

// The text of 'U' depends on the record count: 1 record reads "Unknown", 3 read "Daily". Extra
// bits on 0x44 add a day: 0x02 puts a D at the end, and 0x80, giving 0xC4, puts an S in front.
TEST(ImportDestPeriods, PeriodTexts) {
  struct Case {
    uint8_t code;
    int32_t records;
    std::string text;
  } cases[] = {
      {'D', 5, "MTWHF"},         {uint8_t(0x44 | 0x02), 5, "MTWHFD"}, {uint8_t(0xC4), 5, "SMTWHF"},
      {'M', 5, "Monthly"},       {'W', 5, "Weekly"},                  {'Y', 5, "Yearly"},
      {'I', 5, "Intraday"},      {'U', 1, "Unknown"},                 {'U', 3, "Daily"},
  };
  // The code is cast to int because a uint8_t would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(secmaint::periodText(c.code, c.records), c.text) << int(c.code);
}

}  // namespace
