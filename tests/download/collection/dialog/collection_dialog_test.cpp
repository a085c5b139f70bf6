// DataCollectionDlg as a person uses it: opened from the menu or as an
// event's set-up, its buttons clicked through the modal hook, the boxes it
// shows recorded, and its window saved as a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "download/collection/data_collection_dlg.h"
#include "download/scheduler/download_event.h"
#include "download/services/service.h"
#include "platform/vclwin/vwindow.h"
#include "platform/base/path.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/list/securitylist.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/windows/treelist.h"
#include "shell/program_settings.h"
#include "support/pictures.h"
#include "tests/secdb/pricefile_util.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

namespace {

// Drives the data collection dialog without a person: constructing a DataCollectionDlg runs it
// modally, and the fixture's modal responder answers in the user's place. A test puts its clicks
// and checks into drive and then constructs the dialog, with a null event for the menu form or a
// DownloadEvent for the set-up form. The responder calls drive, closes the dialog if it is still
// open, and records message boxes in boxes. The dialog works with the globals appSecurityList and
// g_appDir, which the fixture sets and takes back.
class CollectionDialog : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    previousAppDir = g_appDir;
    g_appDir = VPathString(programDir);
    services = std::make_unique<ServiceList>(programDir);
    ServiceList::setCollectionNoticePending(0);
    ServiceList::setCommDefaultsConfirmed(1);
    auto* s = new Service;
    s->name = "ZEV Internet";
    s->netName = "Internet";
    s->fromModule = 1;
    s->connectionType = 2;
    services->services.add(s);
    services->currentName = "ZEV Internet";
    services->currentNetName = "Internet";
    // The inherited responder is dropped first; assigning directly would create the new one before
    // destroying the old one.
    responder.reset();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::Dialog) {
        auto* d = static_cast<DialogSession*>(r.object);
        // Only a DataCollectionDlg is driven; another dialog just returns its answer.
        if (auto* dlg = dynamic_cast<DataCollectionDlg*>(static_cast<VDialog*>(d->client))) {
          if (drive) drive(*dlg, *d);
          // Closes what drive left open, so a test whose drive never clicks Close still gets a
          // finished dialog.
          if (!d->ended()) d->click(collection::kIdClose);
        }
        return d->answer();
      }
      boxes.push_back(r.text);
      kinds.push_back(r.kind);
      return boxAnswer;
    });
  }
  void TearDown() override {
    // The responder goes first because its lambda uses this fixture's members, and appSecurityList
    // is cleared before the list it points to is destroyed.
    responder.reset();
    services.reset();
    appSecurityList = nullptr;
    list.reset();
    g_appDir = previousAppDir;
    SecDbTest::TearDown();
  }
  void makeList(const std::vector<std::string>& symbols, const std::string& dir = "") {
    const std::string folder = dir.empty() ? dataDir : dir;
    std::filesystem::create_directories(folder);
    for (size_t k = 0; k < symbols.size(); ++k) {
      Security s;
      sectest::fillDaily(s, 4, symbols[k].c_str(), ("Company " + symbols[k]).c_str());
      // Files are named by position, not by symbol, so IBM and ibm can stand side by side as two
      // securities.
      s.filePath = folder + "/f" + std::to_string(k) + ".SEC";
      ASSERT_EQ(s.save(nullptr), 0);
    }
    list = std::make_unique<SecurityList>(folder.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    // The global only points to the list; the fixture's unique_ptr owns it.
    appSecurityList = list.get();
  }
  std::string countLine(DialogSession& d) { return d.text(collection::kIdCount); }

  VPathString previousAppDir;
  std::unique_ptr<ServiceList> services;
  std::unique_ptr<SecurityList> list;
  // What the user does while the dialog is open. It runs inside the dialog's constructor, so
  // results needed later must be copied to locals of the test.
  std::function<void(DataCollectionDlg&, DialogSession&)> drive;
  INT_PTR boxAnswer = IDOK;
};

TEST_F(CollectionDialog, FromTheMenuTheCheckedSecuritiesAreKeptInTheDirectory) {
  makeList({"AAA", "BBB", "CCC"});
  std::string afterCheck, reopened;
  drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
    EXPECT_EQ(d.text(collection::kIdCollect), "&Collect");
    EXPECT_TRUE(IsWindowVisible(d.item(collection::kIdDate)));
    EXPECT_EQ(dlg.list, appSecurityList);
    EXPECT_FALSE(IsWindowEnabled(d.item(collection::kIdCollect)));  // nothing checked
    d.click(collection::kIdCheckAll);
    afterCheck = countLine(d);
    EXPECT_TRUE(IsWindowEnabled(d.item(collection::kIdCollect)));
    const zevtest::Picture p = zevtest::saveWindowPicture(d.hwnd(), "data_collection_dialog");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
  };
  { DataCollectionDlg dlg(nullptr, nullptr); }
  EXPECT_EQ(afterCheck, "3 of 3 securities are in the group.");
  // Collect was never clicked: closing the dialog is enough to keep the selection.
  EXPECT_TRUE(std::filesystem::exists(dataDir + "/SECURITY.SLC"));
  // Opened again, the same securities are checked.
  drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
    reopened = countLine(d);
    EXPECT_EQ(dlg.selectionGroup.count(), 3u);
    d.click(collection::kIdUncheckAll);
    EXPECT_EQ(dlg.selectionGroup.count(), 0u);
  };
  { DataCollectionDlg dlg(nullptr, nullptr); }
  EXPECT_EQ(reopened, "3 of 3 securities are in the group.");
}

TEST_F(CollectionDialog, AsAnEventsSetUpOkStoresTheChoicesAndADuplicateKeepsItOpen) {
  // IBM and ibm count as one symbol, since symbols are compared without regard to case.
  makeList({"IBM", "AAPL", "ibm"});
  DownloadEvent event;
  event.setDefaults();
  event.dataDirectory = VPathString(dataDir);
  event.dataFormat = 1;
  bool stayedOpen = false;
  int16_t acceptedWhileOpen = 0;
  drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
    EXPECT_EQ(d.text(collection::kIdCollect), "OK");
    EXPECT_EQ(d.text(collection::kIdClose), "Cancel");
    EXPECT_FALSE(IsWindowVisible(d.item(collection::kIdDate)));
    EXPECT_FALSE(IsWindowVisible(d.item(collection::kIdDateLabel)));
    d.click(collection::kIdCheckAll);
    d.click(collection::kIdCollect);
    stayedOpen = !d.ended();
    // OK has already set accepted to 1 here although the duplicate kept the dialog open; Cancel
    // puts it back to 0.
    acceptedWhileOpen = dlg.accepted;
    d.click(collection::kIdClose);
    EXPECT_EQ(dlg.accepted, 0);
  };
  { DataCollectionDlg dlg(nullptr, &event); }
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(acceptedWhileOpen, 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(" ibm."), std::string::npos) << boxes.back();  // the later of the pair
  EXPECT_EQ(event.securities.count(), 0u);  // Cancel stored nothing

  // Without the duplicate OK stores the securities, the directory, the format and the flags.
  const uint32_t dupId = list->securityId(list->indexOfSymbol("ibm", 0) >= 0 ? list->indexOfSymbol("ibm", 0) : 2);
  int16_t accepted = 0;
  drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
    d.click(collection::kIdCheckAll);
    // Taking one of the pair out of the group leaves two securities with different symbols, so OK
    // can now close the dialog.
    dlg.selectionGroup.remove(int32_t(dupId));
    d.click(collection::kIdCollect);
    EXPECT_TRUE(d.ended());
    accepted = dlg.accepted;
  };
  { DataCollectionDlg dlg(nullptr, &event); }
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(event.securities.count(), 2u);
  EXPECT_EQ(event.dataDirectory.str(), dataDir);
  EXPECT_EQ(event.dataFormat, 1);
  EXPECT_EQ(event.downloadFlags, 1);
  EXPECT_FALSE(std::filesystem::exists(dataDir + "/SECURITY.SLC"));  // the event carries the selection
}

TEST_F(CollectionDialog, AnEventOfAnotherFormatGetsAListOfItsOwnAndFormatZeroTakesTheOpenOne) {
  makeList({"AAA"});
  struct Row {
    std::string directory;
    int16_t format;
    bool open;
  } rows[] = {
      {dataDir, 1, true},
      {dataDir, 2, false},   // same directory, another format
      {dataDir + "/../DATA", 0, true},  // format 0 takes the open list
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    DownloadEvent event;
    event.setDefaults();
    event.dataDirectory = VPathString(r.directory);
    event.dataFormat = r.format;
    bool usedOpen = false;
    // Comparing pointers tells the open list itself from another list over the same directory.
    drive = [&](DataCollectionDlg& dlg, DialogSession&) { usedOpen = dlg.list == appSecurityList; };
    { DataCollectionDlg dlg(nullptr, &event); }
    EXPECT_EQ(usedOpen, r.open);
  }
}

TEST_F(CollectionDialog, CollectTellsABadDateAndNothingToFetch) {
  makeList({"AAA", "BBB"});
  struct Row {
    const char* date;
    unsigned id;
  } rows[] = {{"13/45/99", collection::kIdsBadDate}, {"01/01/24", collection::kIdsNothingToFetch}};
  // Month 13 and day 45 make no date; the second text is a valid date for which the dialog finds
  // nothing to fetch.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.date);
    // Boxes gather over the whole test, so they are emptied for the count of one box per row to
    // hold.
    boxes.clear();
    drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
      // Collect stays disabled until a security is checked, so this click must come before it.
      d.click(collection::kIdCheckAll);
      d.setText(collection::kIdDate, r.date);
      d.click(collection::kIdCollect);
      EXPECT_EQ(dlg.sessionsRun, 0);
    };
    { DataCollectionDlg dlg(nullptr, nullptr); }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], app::idText(r.id));
  }
}

}  // namespace

namespace {

TEST_F(CollectionDialog, TheFindBoxSelectsItsRowAndScrollsToItHalfASecondLater) {
  makeList({"AAA", "BBB", "CCC"});
  platform::ManualClock clock;
  // In place before the dialog opens, so that its delay runs on the test's clock and passes only
  // through advance.
  platform::ScopedClock scoped(clock);
  drive = [&](DataCollectionDlg& dlg, DialogSession& d) {
    // The spaces around the text do not matter to the search.
    d.setText(collection::kIdFind, " BBB ");
    const int32_t row = dlg.list->indexOfText("BBB", 1);
    ASSERT_GE(row, 0);
    EXPECT_EQ(dlg.pendingShowIndex, row);
    EXPECT_EQ(dlg.tree->firstSelected(), row);
    clock.advance(400);
    EXPECT_EQ(dlg.pendingShowIndex, row);  // not yet
    // 400 + 150 makes 550 ms, past the half second; -1 then means that no row is waiting to be
    // shown.
    clock.advance(150);
    EXPECT_EQ(dlg.pendingShowIndex, -1);
    // A text that matches nothing leaves the rows as they were.
    d.setText(collection::kIdFind, "ZZZ");
    EXPECT_EQ(dlg.tree->firstSelected(), row);
  };
  { DataCollectionDlg dlg(nullptr, nullptr); }
}

TEST_F(CollectionDialog, AnEventOnTheOpenListGivesItsGroupFilterBackOnClosing) {
  makeList({"AAA", "BBB", "CCC"});
  SecurityGroup g;
  g.setDirectory((dataDir + "/x").c_str());
  g.setFileName("tech.SGP");
  g.name = "Tech";
  g.add(int32_t(list->securityId(0)));
  ASSERT_EQ(g.save(nullptr), 1);
  list->setGroupFilter("tech.SGP", dataDir.c_str());
  ASSERT_NE(list->groupFilter(), nullptr);
  // Proves that the filter hides two of the three securities, without which the count of 3 inside
  // the dialog would show nothing.
  ASSERT_EQ(list->count(), 1);
  DownloadEvent event;
  event.setDefaults();
  event.dataDirectory = VPathString(dataDir);
  event.dataFormat = 1;
  int32_t shown = -1;
  drive = [&](DataCollectionDlg& dlg, DialogSession&) {
    EXPECT_EQ(dlg.list, appSecurityList);
    shown = dlg.list->count();  // the event's directory without the filter
  };
  { DataCollectionDlg dlg(nullptr, &event); }
  EXPECT_EQ(shown, 3);
  // The dialog used this same open list, so its filter has to be back in force, again leaving one
  // security.
  ASSERT_NE(list->groupFilter(), nullptr);
  EXPECT_EQ(platform::path::fileName(list->groupFilter()->fullPath().str()), "tech.SGP");
  EXPECT_EQ(list->count(), 1);
}

}  // namespace
