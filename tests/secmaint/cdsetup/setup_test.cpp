// The set-up dialog as a user drives it: the drive field, OK and Cancel,
// the automatic first synchronisation, its picture; the synchronisation
// with the CD's index and the rebuild of an index.
#include <gtest/gtest.h>

#include <algorithm>

#include "cdsetup_env.h"
#include "platform/base/dirs.h"
#include "secdb/list/listui.h"
#include "platform/base/path.h"
#include "platform/wincore/commdlg.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/fileapi.h"
#include "support/pictures.h"
#include "support/test_env.h"

using namespace cdtest;

namespace {

// Four securities in four folders. The tests take their expected counts from this list, so a new
// entry changes them.
const std::vector<CdEntry> kCd = {
    {"A/aapl0C1.SEC", "AAPL", "Apple Inc"},
    {"I/ibm00C1.SEC", "IBM", "Intl Machines"},
    {"M/msft0C1.SEC", "MSFT", "Microsoft"},
    {"S/spx00C1.SEC", "$SPX", "S and P 500"},
};

// Starts with this CD in the drive and adds nothing to the list of the data directory. Tests put
// their steps in work and their answers in onSelect, onFile and boxAnswer, and runDialog then
// carries them out. All of these must be set before that call.
class Setup : public CdSetupTest {
 protected:
  void SetUp() override {
    CdSetupTest::SetUp();
    writeCd(kCd, 1700000000);
  }
  // The drive field typed and left for the OK button.
  static void typeDrive(DialogSession& s, const char* text) {
    // The new letter takes effect when the field loses the focus. The focus therefore goes in, the
    // text is set, and the focus moves to the Cancel button without pressing it. The pump then
    // lets the dialog handle the change before the test reads anything.
    SetFocus(s.item(secmaint::kIdCdDrive));
    s.setText(secmaint::kIdCdDrive, text);
    SetFocus(s.item(IDCANCEL));
    s.pump();
  }
  int32_t idOf(const std::string& file) const {
    // Takes a path with its folder and uses the last part: "S/spx00C1.SEC" gives the id of
    // spx00C1.SEC.
    return int32_t(securityIdFromFileName(platform::path::fileName(file).c_str(), FORMAT_OWN));
  }
};

TEST_F(Setup, TheDialogShowsTheDriveAndTheDataDirectory) {
  std::string drive, directory;
  zevtest::Picture picture;
  RECT driveRect{}, textRect{};
  // Texts, picture and rectangles are collected while the dialog is open, since its controls are
  // gone once runDialog returns. The checks follow afterwards.
  work = [&](SecuritySetupDlg&, DialogSession& s) {
    drive = s.text(secmaint::kIdCdDrive);
    directory = s.text(secmaint::kIdDataDirectoryText);
    const std::string png = zevtest::artifactDir() + "/secmaint_cdsetup.png";
    EXPECT_TRUE(s.savePng(png));
    picture = zevtest::loadPng(png);
    // Where the drive field and the directory text lie in the picture.
    auto place = [&](int id) {
      // GetWindowRect gives screen coordinates, but the picture starts at the dialog's client
      // area. The corner is converted and the size kept: with the client area at 100, a field from
      // 110 to 150 becomes 10 to 50.
      RECT r{};
      GetWindowRect(s.item(id), &r);
      POINT p{r.left, r.top};
      ScreenToClient(s.hwnd(), &p);
      return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    };
    driveRect = place(secmaint::kIdCdDrive);
    textRect = place(secmaint::kIdDataDirectoryText);
  };
  runDialog();
  EXPECT_EQ(drive, "E");
  EXPECT_EQ(directory, dataDir);
  // Leaves the test if the picture could not be loaded, because the pixel checks below need one.
  ASSERT_FALSE(picture.empty()) << picture.error;
  EXPECT_TRUE(zevtest::notBlank(picture));
  // The letter and the directory are drawn in their fields, in black.
  EXPECT_TRUE(zevtest::holds(picture, driveRect, RGB(0, 0, 0), 8));
  EXPECT_TRUE(zevtest::holds(picture, textRect, RGB(0, 0, 0), 40));
}

TEST_F(Setup, TheDriveFieldTakesANewLetterAndPutsTheOldOneBack) {
  // D maps to the same CD, so that the list read there is there to empty.
  ::setenv("ZEV_DRIVE_D", cdRoot.c_str(), 1);
  struct Case {
    const char* start;
    const char* typed;
    const char* shown;
    const char* cdPath;
    bool emptied;
  };
  // An empty field gets the old letter back. "e" names the drive already in use, so the text stays
  // as typed and the list is kept. From D, "e:" becomes E, and " f: " loses its blanks and colon
  // and becomes F. In these two cases the path changes and the list is emptied.
  const Case cases[] = {{"E:\\data", "", "E", "E:\\data", false},
                        {"E:\\data", "e", "e", "E:\\data", false},
                        {"D:\\data", "e:", "E", "E:\\data", true},
                        {"E:\\data", " f: ", "F", "F:\\data", true}};
  for (const Case& c : cases) {
    appDataCdRoot = c.start;
    std::string shown, path;
    bool emptied = false;
    work = [&](SecuritySetupDlg& d, DialogSession& s) {
      // The list has to be loaded before the letter is typed; otherwise an empty list afterwards
      // would not show that the change emptied it.
      ASSERT_EQ(d.cdList().readIndex(nullptr), 1);
      typeDrive(s, c.typed);
      shown = s.text(secmaint::kIdCdDrive);
      path = d.cdList().directory().str();
      emptied = !d.cdList().isLoaded();
    };
    runDialog();
    EXPECT_EQ(shown, c.shown) << "typed '" << c.typed << "'";
    EXPECT_EQ(path, c.cdPath) << "typed '" << c.typed << "'";
    EXPECT_EQ(emptied, c.emptied) << "typed '" << c.typed << "'";
  }
  ::unsetenv("ZEV_DRIVE_D");
}

TEST_F(Setup, OkWritesTheDriveAndAdoptsTheCdPath) {
  work = [&](SecuritySetupDlg&, DialogSession& s) {
    // A small letter is typed, and both the setting and the CD path come out with a capital F.
    typeDrive(s, "f");
    s.click(IDOK);
  };
  runDialog();
  EXPECT_EQ(settingsText("CDDrive"), "F");
  EXPECT_EQ(appDataCdRoot.str(), "F:\\data");

  // An empty CD path writes an empty drive.
  appDataCdRoot.reset();
  work = [&](SecuritySetupDlg&, DialogSession& s) { s.click(IDOK); };
  runDialog();
  EXPECT_EQ(settingsText("CDDrive"), "");
}

TEST_F(Setup, CancelKeepsWhatTheOperationsChangedAndWritesTheIndex) {
  work = [&](SecuritySetupDlg&, DialogSession& s) {
    s.click(secmaint::kIdSynchronizeButton);
    // A second list reads the index from the disk. The dialog's own list already holds the new
    // items in memory, so it could not show that nothing has been written yet.
    SecurityList onDisk(dataDir.c_str(), int16_t(FORMAT_OWN));
    onDisk.readIndex(nullptr);
    EXPECT_EQ(onDisk.count(), 0) << "the index is written once, when the dialog ends";
    onDisk.reset();
    s.click(IDCANCEL);
  };
  onSelect = [](SecuritySelectDlg&, DialogSession& s) {
    s.click(secmaint::kIdCheckAll);
    s.click(IDOK);
  };
  runDialog();
  EXPECT_EQ(appDataCdRoot.str(), "E:\\data");
  SecurityList reread(dataDir.c_str(), int16_t(FORMAT_OWN));
  ASSERT_EQ(reread.readIndex(nullptr), 1);
  // The four items added by the synchronisation are now in the index, although the dialog was left
  // with Cancel.
  EXPECT_EQ(reread.count(), 4);
  EXPECT_FALSE(fs::exists(data("SECMOD.txn"))) << "the journal stays off";
}

TEST_F(Setup, ANewFolderTimeMeansTheCdIsReadAgain) {
  int countBefore = 0, countAfter = 0;
  // The three synchronisations differ in one thing at a time. The first reads four entries. The
  // second finds five on the CD but the same folder time, and keeps its four. The third sees a
  // time 500 seconds later and reads all five.
  work = [&](SecuritySetupDlg& d, DialogSession& s) {
    s.click(secmaint::kIdSynchronizeButton);
    countBefore = d.cdList().count();
    std::vector<CdEntry> more = kCd;
    more.push_back({"G/gm000C1.SEC", "GM", "General Motors"});
    writeCd(more, 1700000000);  // the same time: the list read stays
    s.click(secmaint::kIdSynchronizeButton);
    EXPECT_EQ(d.cdList().count(), countBefore);
    setCdTime(1700000500);
    s.click(secmaint::kIdSynchronizeButton);
    countAfter = d.cdList().count();
    EXPECT_EQ(d.cdModifyTime(), 1700000500);
  };
  runDialog();
  EXPECT_EQ(countBefore, 4);
  EXPECT_EQ(countAfter, 5);
}

TEST_F(Setup, TheAutomaticRunWithoutACdAsksAgainAndGivesUp) {
  const std::string ini = platform::path::resolve(platform::path::join(platform::dirs::windowsDirectory(), app::kMainSettingsFile));
  WritePrivateProfileString("CDData", "CDDrive", "Q", app::kMainSettingsFile);
  // The settings file as it should look at the end: the drive is already in it, CDIndexSynced is
  // not. Comparing bytes later shows that the run removed that key and changed nothing else.
  const std::string without = sectest::fileBytes(ini);
  WritePrivateProfileString("CDData", "CDIndexSynced", "1", app::kMainSettingsFile);
  appDataCdRoot = "Q:\\data";
  appSettingsArchive.cdIndexSynced = 1;
  int okAnswers = 0;
  boxAnswer = [&](const platform::ModalRequest& r) -> INT_PTR {
    // The first request for the CD is answered with OK, which leads to the message that drive Q
    // cannot be read. The second is answered with Cancel, which leads to the question about giving
    // up. That makes five messages in a fixed order.
    if (r.text == msg(secmaint::kIdsInsertCd)) return ++okAnswers == 1 ? IDOK : IDCANCEL;
    if (r.text == msg(secmaint::kIdsGiveUpQuestion)) return IDYES;
    return IDOK;
  };
  bool openAfter = false;
  work = [&](SecuritySetupDlg&, DialogSession& s) {
    // The automatic run starts when the dialog gets the focus, so no button is pressed here.
    SetFocus(s.hwnd());
    s.pump();
    // After giving up the dialog stays open, unlike after a successful run.
    openAfter = !s.ended();
  };
  runDialog();
  EXPECT_EQ(texts(), (std::vector<std::string>{msg(secmaint::kIdsInsertCd), msg(secmaint::kIdsCdUnreadable, "Q"),
                                               msg(secmaint::kIdsInsertCd), msg(secmaint::kIdsGiveUpQuestion),
                                               msg(secmaint::kIdsGaveUp)}));
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(appSettingsArchive.cdIndexSynced, 0);
  EXPECT_EQ(sectest::fileBytes(ini), without) << "CDIndexSynced is gone";
}

TEST_F(Setup, ASuccessfulAutomaticRunClosesTheDialogAndOpensTheCdHelp) {
  appSettingsArchive.cdIndexSynced = 1;
  // Help requests made before this test may already be in the notifier, so the check is that the
  // number grows.
  const size_t helpBefore = notifier ? notifier->helpRequests().size() : 0;
  bool ended = false;
  work = [&](SecuritySetupDlg&, DialogSession& s) {
    SetFocus(s.hwnd());
    s.pump();
    ended = s.ended();
  };
  runDialog();
  EXPECT_TRUE(ended) << "closed as by Cancel";
  ASSERT_TRUE(notifier);
  ASSERT_GT(notifier->helpRequests().size(), helpBefore);
  const auto& help = notifier->helpRequests().back();
  EXPECT_EQ(platform::path::fileName(help.file), "CDSETUP.HLP");
  EXPECT_EQ(help.command, 3u);
  EXPECT_EQ(selections.size(), 1u) << "the synchronisation ran";
}

// ---- synchronising -------------------------------------------------------------------------

TEST_F(Setup, ACheckedMissingSecurityBecomesALinkedItemWithoutAFile) {
  onSelect = [&](SecuritySelectDlg& d, DialogSession& s) {
    // The two securities are not in the database, so they start unchecked and the double click
    // checks them. It needs the row in the CD's list, which is why the symbol is looked up there.
    // AAPL and IBM stay unchecked and get no item.
    for (const char* symbol : {"MSFT", "$SPX"}) d.listDoubleClick(setup->cdList().indexOfSymbol(symbol, 0));
    s.click(IDOK);
  };
  work = [&](SecuritySetupDlg& d, DialogSession&) { EXPECT_EQ(d.synchronizeWithCD(), 1); };
  runDialog();
  EXPECT_EQ(symbolsOfApp(), (std::vector<std::string>{"$SPX", "MSFT"}));
  EXPECT_FALSE(fs::exists(data("M/msft0C1.SEC"))) << "no file is copied";
  SecurityListItem* spx = app->itemOfId(uint32_t(idOf("S/spx00C1.SEC")));
  ASSERT_TRUE(spx);
  EXPECT_EQ(spx->securityType, 1) << "'b' becomes the symbol's type";
  EXPECT_EQ(std::string(spx->fileNameText()), "S\\spx00C1.SEC");
  // The linked item reads its history from the CD.
  const int32_t row = app->findItem(app->itemOfId(uint32_t(idOf("M/msft0C1.SEC"))));
  Security* s = loader.loadListItem(app.get(), row, 0, 0, 0, LOAD_DEFAULT);
  ASSERT_TRUE(s);
  // Five records although the data directory has no file for MSFT: they can only come from the CD.
  // The loaded security is given back with release.
  EXPECT_EQ(s->recordCount, 5);
  loader.release(s);
}

TEST_F(Setup, UncheckedSecuritiesLoseTheirItemsAndTheirFilesAsTheUserSays) {
  struct Case {
    INT_PTR answer2001;
    std::vector<INT_PTR> answers5371;
    std::vector<std::string> left;
    bool ibmFile, msftFile;
  };
  const Case cases[] = {
      {1, {}, {}, false, false},                             // delete all without asking
      {0, {IDYES, IDNO}, {"MSFT"}, false, true},             // ask for each
      {0, {IDCANCEL}, {"IBM", "MSFT"}, true, true},           // Cancel stops; AAPL before it went
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list and an empty folder, because the case before has deleted
    // items and files.
    app->reset();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    app->markLoaded();
    localFile("I/ibm00C1.SEC", "IBM", 5);
    localFile("M/msft0C1.SEC", "MSFT", 5);
    app->addItem(new SecurityListItem(cdItem("A/aapl0C1.SEC")), 0, 1, 1, 1, 1, 1);
    // Both records grow over several runs of the dialog, and the counts below are for one case.
    templates.clear();
    messages.clear();
    templateAnswers[dlg(secmaint::kDlgDeleteLocalCopies)] = c.answer2001;
    size_t asked = 0;
    boxAnswer = [&](const platform::ModalRequest&) -> INT_PTR {
      // Hands out the answers in order. A question beyond them gets No, so it deletes nothing but
      // still adds to the messages and fails the count.
      return asked < c.answers5371.size() ? c.answers5371[asked++] : IDNO;
    };
    onSelect = [](SecuritySelectDlg&, DialogSession& s) {
      s.click(secmaint::kIdUncheckAll);
      s.click(IDOK);
    };
    work = [&](SecuritySetupDlg& d, DialogSession&) { EXPECT_EQ(d.synchronizeWithCD(), 1); };
    runDialog();
    const bool askEach = c.answer2001 == 0;
    EXPECT_EQ(std::count(templates.begin(), templates.end(), dlg(secmaint::kDlgDeleteLocalCopies)), 1);
    // As many questions as answers were prepared. In the Cancel case this is one, which shows that
    // MSFT was not asked about after IBM.
    EXPECT_EQ(messages.size(), askEach ? c.answers5371.size() : 0u);
    if (askEach) {
      EXPECT_EQ(messages[0].text, msg(secmaint::kIdsDeleteLocalCopy, "Intl Machines"));
    }
    // AAPL has no file: only its item goes, without a question.
    EXPECT_EQ(symbolsOfApp(), c.left) << "2001 answered " << c.answer2001;
    EXPECT_EQ(fs::exists(data("I/ibm00C1.SEC")), c.ibmFile);
    EXPECT_EQ(fs::exists(data("M/msft0C1.SEC")), c.msftFile);
  }
}

TEST_F(Setup, ACdAllInTheDatabaseChangesNothingWhenConfirmed) {
  app->markLoaded();
  // Each file has seven records where the CD has five, so values taken from the CD would change
  // the index.
  for (const CdEntry& e : kCd) localFile(e.file, e.symbol.c_str(), 7, e.name.c_str());
  // Written before the run, so that there are bytes to compare with when the dialog ends.
  ASSERT_EQ(app->writeIndex(0), 1);
  const std::string before = sectest::fileBytes(data("SECURITY.IDX"));
  int checked = -1;
  onSelect = [&](SecuritySelectDlg& d, DialogSession& s) {
    checked = d.selection().checkedCount;
    s.click(IDOK);
  };
  work = [&](SecuritySetupDlg& d, DialogSession&) { EXPECT_EQ(d.synchronizeWithCD(), 1); };
  runDialog();
  EXPECT_EQ(checked, 4) << "what the database holds starts checked";
  EXPECT_EQ(app->count(), 4);
  for (const CdEntry& e : kCd) EXPECT_TRUE(fs::exists(data(e.file)));
  // Nothing was unchecked, so the question about deleting local copies does not come up.
  EXPECT_EQ(templates.size(), 0u);
  EXPECT_EQ(sectest::fileBytes(data("SECURITY.IDX")), before);
}

// ---- rebuilding ----------------------------------------------------------------------------

TEST_F(Setup, ARebuildWritesTheOldIndexFirstOnlyForAnotherDirectory) {
  // A second directory with one security of its own, saved without the application's list, so that
  // a rebuild there has something to find.
  fs::create_directories(dataDir + "/sub");
  Security other;
  sectest::fillDaily(other, 4, "GE", "General Electric");
  other.filePath = (dataDir + "/sub/G/ge000001.SEC").c_str();
  ASSERT_EQ(other.save(nullptr), 0);
  for (bool another : {false, true}) {
    // The index left by the first pass is removed, since an entry found in it later would say
    // nothing about the second pass.
    fs::remove(data("SECURITY.IDX"));
    app->reset();
    app->markLoaded();
    localFile("I/ibm00C1.SEC", "IBM", 5);
    // An item only in memory: it reaches the index only when the old index is written.
    auto* memory = new SecurityListItem(*app->itemAt(0));
    memory->setSymbol("MEM");
    memory->securityId = 4242;
    app->addItem(memory, 0, 1, 1, 1, 1, 1);
    onFile = [&](DialogSession& s) -> INT_PTR {
      if (another) {
        // The first OK goes into the chosen folder and the second accepts it. For the same
        // directory one OK is enough.
        const std::vector<std::string> folders = s.items(lst2);
        for (size_t k = 0; k < folders.size(); ++k)
          if (folders[k] == "[sub]") s.select(lst2, int(k));
        s.click(IDOK);
        s.pump();
      }
      s.click(IDOK);
      s.pump();
      return s.answer();
    };
    boxAnswer = [](const platform::ModalRequest& r) -> INT_PTR {
      // No to the synchronisation keeps the CD's entries out of the result; other questions are
      // answered with Yes so that the rebuild goes on.
      return r.text == msg(secmaint::kIdsSyncAfterRebuild) ? IDNO : IDYES;
    };
    work = [&](SecuritySetupDlg&, DialogSession& s) { s.click(secmaint::kIdRebuildButton); };
    runDialog();
    // Reads the index of the data directory in both passes, also when the rebuild was done in the
    // subfolder: that is where the old list belongs.
    SecurityList reread(dataDir.c_str(), int16_t(FORMAT_OWN));
    reread.readIndex(nullptr);
    EXPECT_EQ(reread.indexOfSymbol("MEM", 0) >= 0, another) << (another ? "another directory" : "the same directory");
    EXPECT_EQ(app->isLoaded(), 0) << "the list is left emptied";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, msg(secmaint::kIdsSyncAfterRebuild));
  }
}

TEST_F(Setup, AFailedRebuildAsksNothingAndLeavesTheListEmptied) {
  // Stands in for the progress display of the list code and reports a cancel at the first check,
  // so the rebuild breaks off without needing a broken file.
  struct CancellingUi : secdb::ListUi {
    struct Cancelled : secdb::ListProgress {
      bool cancelled() const override { return true; }
    };
    std::unique_ptr<secdb::ListProgress> status(VWindow*, const std::string&, const std::string&,
                                                const std::string&) override {
      return std::make_unique<Cancelled>();
    }
  } ui;
  // The former handler is kept and put back right after the dialog, because ui is a local object
  // and must not stay registered beyond this test.
  secdb::ListUi* was = secdb::setListUi(&ui);
  app->markLoaded();
  localFile("I/ibm00C1.SEC", "IBM", 5);
  onFile = [](DialogSession& s) -> INT_PTR {
    s.click(IDOK);
    s.pump();
    return s.answer();
  };
  // With Yes to everything, the question about synchronising would not be held back by an earlier
  // refusal. Its absence from the messages is due to the failed rebuild.
  boxAnswer = [](const platform::ModalRequest&) -> INT_PTR { return IDYES; };
  work = [&](SecuritySetupDlg&, DialogSession& s) { s.click(secmaint::kIdRebuildButton); };
  runDialog();
  secdb::setListUi(was);
  EXPECT_EQ(app->isLoaded(), 0);
  EXPECT_EQ(app->count(), 0);
  for (const auto& m : messages) EXPECT_NE(m.text, msg(secmaint::kIdsSyncAfterRebuild));
}

}  // namespace
