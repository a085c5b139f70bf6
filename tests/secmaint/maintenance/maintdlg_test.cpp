// The maintenance dialog driven as a user: its buttons and labels by the
// rows chosen, the format and the mode; the empty list; the current
// security on reopening; foreign directories; the delayed search scroll;
// end-of-day processing; its picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_commands.h"
#include "maint_env.h"
#include "secmaint/selection/secproperty.h"
#include "platform/win32/clock.h"
#include "shell/app_strings.h"
#include "shell/windows/infoline.h"
#include "support/pictures.h"

using namespace mainttest;
using namespace secmaint;

namespace {

class MaintDialog : public MaintTest {};

// A copy of the button states, so that they can be compared after the dialog has closed.
struct Buttons {
  bool dataSheet, copy, del, split, distribution;
  std::string distributionLabel;
};

Buttons buttonsOf(DialogSession& s) {
  return {s.enabled(kIdDataSheetButton), s.enabled(kIdCopyButton), s.enabled(kIdDeleteButton),
          s.enabled(kIdSplitButton),     s.enabled(kIdDistributionButton), s.text(kIdDistributionButton)};
}

// Each case sets the switches and the list, opens the dialog anew, chooses 0, 1 or 2 rows and
// copies the button states out while the session is open.
TEST_F(MaintDialog, ButtonsFollowTheRowsTheFormatAndTheMode) {
  const std::string csi = tmp.file("csi");
  std::filesystem::create_directories(csi);
  pickertest::foreignFolders()[FORMAT_CSI][csi] = {{"GC", "Gold"}, {"SI", "Silver"}};
  secdb::ScopedImportFilterFactory factory{{&pickertest::makeStandIn, nullptr}};

  // `maint` and `download` go to setMaintenanceSwitches as they are; `rows` is the number of rows
  // chosen.
  struct Case {
    bool foreign;
    uint32_t maint, download;
    int rows;
    Buttons expected;
  };
  const std::string one = app::idText(kIdsDistributionOne), several = app::idText(kIdsDistributionSeveral);
  const std::string fund = app::idText(kIdsModeDeleteFundamentals), names = app::idText(kIdsModeMergeNames);
  const std::string syms = app::idText(kIdsModeChangeSymbols), adds = app::idText(kIdsModeAddSymbols);
  // In a native list one row enables all five buttons, while two rows turn off the data sheet and
  // the split. The distribution stays on for two rows in the normal mode but goes off when a mode
  // switch is set, as with 0x00100000, and the label then names the mode. A foreign list enables
  // the data sheet for one row and the distribution for two.
  const Case cases[] = {
      {false, 0, 0, 0, {false, false, false, false, false, one}},
      {false, 0, 0, 1, {true, true, true, true, true, one}},
      {false, 0, 0, 2, {false, true, true, false, true, several}},
      {true, 0, 0, 0, {false, false, false, false, false, one}},
      {true, 0, 0, 1, {true, false, false, false, false, one}},
      {true, 0, 0, 2, {false, false, false, false, true, several}},
      {false, 0x00100000, 0, 1, {true, true, true, true, true, fund}},
      {false, 0x00100000, 0, 2, {false, true, true, false, false, fund}},
      {false, 0x01000000, 0, 1, {true, true, true, true, true, names}},
      {false, 0, 0x001, 2, {false, true, true, false, false, syms}},
      {false, 0, 0x010, 1, {true, true, true, true, true, adds}},
      // The first switch in order counts.
      {false, 0x01000000, 0x011, 1, {true, true, true, true, true, names}},
  };
  SecurityList foreign(csi.c_str(), FORMAT_CSI);
  foreign.readIndex(nullptr);
  ASSERT_EQ(foreign.count(), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "foreign " << c.foreign << " rows " << c.rows << " mode " << c.maint << "/"
                                    << c.download);
    secmaint::setMaintenanceSwitches(c.maint, c.download);
    appSecurityList = c.foreign ? &foreign : list.get();
    // Opening the dialog chooses the current security again. An earlier case may have left a
    // native security id or a foreign row here, which would mean something else in the next list,
    // so it is reset.
    currentSecurity = -1;
    Buttons got{};
    work = [&](SecurityMaintDlg& d, DialogSession& s) {
      if (c.rows == 1) choose(d, {1});
      if (c.rows == 2) choose(d, {0, 1});
      // The call is needed even without rows: it clears the selection and tells the dialog that no
      // row is chosen.
      if (c.rows == 0) choose(d, {});
      got = buttonsOf(s);
      // The properties button has no field in Buttons; it is compared with the split button, which
      // is itself checked against the table after run().
      EXPECT_EQ(s.enabled(kIdPropertiesButton), got.split) << "properties go with the split";
      EXPECT_EQ(s.enabled(kIdAddButton), !c.foreign) << "the wizard adds to native lists";
    };
    run();
    EXPECT_EQ(got.dataSheet, c.expected.dataSheet);
    EXPECT_EQ(got.copy, c.expected.copy);
    EXPECT_EQ(got.del, c.expected.del);
    EXPECT_EQ(got.split, c.expected.split);
    EXPECT_EQ(got.distribution, c.expected.distribution);
    EXPECT_EQ(got.distributionLabel, c.expected.distributionLabel);
  }
}

// The list has no securities, yet the tree holds one row carrying a notice, so a row count of 1
// does not mean that something can be chosen.
TEST_F(MaintDialog, AnEmptyListShowsOneRowAndSaysSo) {
  const std::string empty = tmp.file("empty");
  std::filesystem::create_directories(empty);
  SecurityList none(empty.c_str(), FORMAT_OWN);
  none.readIndex(nullptr);
  appSecurityList = &none;
  std::string row, line;
  Buttons got{};
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    // A failed ASSERT leaves this lambda, not the test. The texts then stay empty and the
    // comparisons after run() still take place.
    ASSERT_EQ(d.tree()->count(), 1);
    row = d.tree()->itemText(d.tree()->itemAt(0));
    line = d.infoLine()->shownText().str();
    got = buttonsOf(s);
  };
  run();
  EXPECT_EQ(row, app::idText(kIdsNoSecurities));
  EXPECT_EQ(line, app::idText(kIdsListEmpty));
  // One enabled button among the five is enough to make this fail.
  EXPECT_FALSE(got.dataSheet || got.copy || got.del || got.split || got.distribution);
}

TEST_F(MaintDialog, TheInformationLineNamesTheChosenFile) {
  const std::string csi = tmp.file("csi");
  std::filesystem::create_directories(csi);
  pickertest::foreignFolders()[FORMAT_CSI][csi] = {{"GC", "Gold"}, {"SI", "Silver"}};
  secdb::ScopedImportFilterFactory factory{{&pickertest::makeStandIn, nullptr}};
  SecurityList foreign(csi.c_str(), FORMAT_CSI);
  foreign.readIndex(nullptr);
  appSecurityList = &foreign;
  std::string line;
  work = [&](SecurityMaintDlg& d, DialogSession&) {
    // Row 1 is SI, the second security of the folder.
    choose(d, {1});
    line = d.infoLine()->shownText().str();
  };
  run();
  VString format;
  SecurityList::formatName(FORMAT_CSI, format);
  // Without this check an empty format name would drop out of both the shown and the expected
  // line, and the comparison would prove nothing about it.
  ASSERT_FALSE(format.str().empty());
  // The expected line is built from 2, matching the two securities in the folder, the format's
  // name, and si.dat, the file that belongs to the symbol SI.
  EXPECT_EQ(line, app::formatMessage(app::idText(kIdsOneSelected), {app::fmt::arg(2), app::fmt::arg(format.str()),
                                                                    app::fmt::arg(std::string("si.dat"))}));
  EXPECT_EQ(currentSecurity, 1) << "a foreign list's current security is its row";
}

// The first run chooses MSFT and closes. The second chooses nothing itself, so the selection it
// finds can only come from the global currentSecurity that the first run left behind.
TEST_F(MaintDialog, TheCurrentSecurityIsChosenAgainOnReopening) {
  work = [&](SecurityMaintDlg& d, DialogSession&) { choose(d, {rowOf("MSFT")}); };
  run();
  // For a native list the global holds the security's id and not its row, unlike a foreign list,
  // so the row has to be converted before comparing.
  EXPECT_EQ(currentSecurity, int(list->securityId(rowOf("MSFT"))));
  // -1 is neither MSFT's row nor the expected count, so the checks fail if `work` is not reached.
  int32_t selected = -1, count = -1;
  work = [&](SecurityMaintDlg& d, DialogSession&) {
    selected = d.tree()->firstSelected();
    count = d.tree()->selectedCount();
  };
  run();
  EXPECT_EQ(selected, rowOf("MSFT"));
  EXPECT_EQ(count, 1);
}

TEST_F(MaintDialog, AForeignDirectoryHidesTheSortAndGroupCombos) {
  const std::string csi = tmp.file("csi");
  std::filesystem::create_directories(csi);
  pickertest::foreignFolders()[FORMAT_CSI][csi] = {{"GC", "Gold"}};
  secdb::ScopedImportFilterFactory factory{{&pickertest::makeStandIn, nullptr}};
  SecurityList foreign(csi.c_str(), FORMAT_CSI);
  foreign.readIndex(nullptr);
  // The same dialog class is opened for both kinds of list, the foreign one first, so the native
  // run also shows that the hidden controls come back.
  for (bool isForeign : {true, false}) {
    appSecurityList = isForeign ? &foreign : list.get();
    int shown = -1;
    // Starts as the opposite of what is expected, so a run that never reaches `work` fails. The -1
    // in `shown` serves the same end.
    bool groups = !isForeign;
    work = [&](SecurityMaintDlg&, DialogSession& s) {
      // Adds four yes/no answers: 0 means that all are hidden and 4 that all are shown. A mixture,
      // such as one combo left visible, matches neither expected value.
      shown = s.visible(kIdSortCombo) + s.visible(kIdGroupCombo) + s.visible(kIdSortLabel) + s.visible(kIdGroupLabel);
      groups = s.enabled(kIdEditGroupsButton);
    };
    run();
    EXPECT_EQ(shown, isForeign ? 0 : 4);
    EXPECT_EQ(groups, !isForeign);
  }
}

// The keys arrive at 1000, 1200 and 1400 ms, and after the loop the clock stands at 1600. Half a
// second after the last key is 1900: advancing by 299 gives 1899, still waiting, and 1 more
// reaches it. A timer that was not restarted by each key would already have run out at 1500,
// before the loop ended.
TEST_F(MaintDialog, TypingFastScrollsOnceHalfASecondAfterTheLastKey) {
  platform::ManualClock clock(1000);
  // The manual clock has to be in use before run() opens the dialog, so that the search timer
  // follows it and no real time passes.
  platform::ScopedClock useClock(clock);
  // A global switch that makes the search line look for symbols; it is put back to 0 after run().
  findBySymbol = 1;
  // -2 is neither a row nor the -1 that stands for nothing pending, so an unset value cannot pass
  // for a result.
  int32_t selected = -1, pendingBefore = -2, pendingAfter = -2;
  unsigned ticks = 0;
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    for (const char* typed : {"M", "MS", "MSF"}) {
      s.setText(kIdSearchLine, typed);
      clock.advance(200);
    }
    // The row is selected while the keys are still coming; it is the scroll to it that waits, and
    // pendingRow() holds its target until then.
    selected = d.tree()->firstSelected();
    pendingBefore = d.pendingRow();
    clock.advance(299);
    ticks = d.searchTimer() ? d.searchTimer()->ticks() : 99;
    clock.advance(1);
    pendingAfter = d.pendingRow();
    // The difference covers the last millisecond alone, so exactly one tick must fall on the 500
    // ms mark.
    ticks = d.searchTimer()->ticks() - ticks;
  };
  run();
  findBySymbol = 0;
  EXPECT_EQ(selected, rowOf("MSFT"));
  EXPECT_EQ(currentSecurity, int(list->securityId(rowOf("MSFT"))));
  EXPECT_EQ(pendingBefore, rowOf("MSFT"));
  EXPECT_EQ(pendingAfter, -1);
  EXPECT_EQ(ticks, 1u);
}

TEST_F(MaintDialog, EndOfDayProcessingRefusesTheDataSheetSplitAndDistribution) {
  app::ScopedEndOfDaySource source([] { return true; });
  // The second service answers the dialog's question about end-of-day processing. It passes the
  // question on to the application, for which the scoped source above replies true.
  secmaint::ScopedProgramServices services({nullptr, [] { return app::serverProcessingEndOfDay(); }});
  const std::string before = sectest::fileBytes(data("I/IBM_0001.SEC"));
  bool stillOpen = false;
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("IBM")});
    for (int id : {kIdDataSheetButton, kIdSplitButton, kIdDistributionButton}) s.click(id);
    // Read before the responder cancels the dialog, so it tells whether one of the three clicks
    // closed it.
    stillOpen = !s.ended();
  };
  run();
  EXPECT_TRUE(stillOpen);
  // The whole vector is compared: each click gives this one message, and a further question or box
  // would fail the test as well.
  EXPECT_EQ(messages, std::vector<std::string>(3, app::idText(kIdsEndOfDay)));
  EXPECT_EQ(sectest::fileBytes(data("I/IBM_0001.SEC")), before);
}

TEST_F(MaintDialog, ThePictureShowsTheSecuritiesOfTheDirectory) {
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("IBM")});
    // Paints the tree at once, so the picture does not miss drawing still pending after the
    // selection.
    UpdateWindow(d.tree()->hwnd());
    const std::string png = zevtest::artifactDir() + "/secmaint_maintenance_dialog.png";
    ASSERT_TRUE(s.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    ASSERT_TRUE(zevtest::notBlank(p)) << p.error;
    // Each row's name is drawn in the tree: the rows' texts are there and
    // the picture holds dark text pixels inside the tree's rectangle.
    for (const char* name : {"Apple Inc", "Intl Machines", "Microsoft"}) {
      const int32_t row = list->indexOfName(name);
      ASSERT_GE(row, 0) << name;
      // rfind with position 0 can match at the start alone, so this asks whether the row's text
      // begins with the name.
      EXPECT_EQ(d.tree()->itemText(d.tree()->itemAt(row)).rfind(name, 0), 0u) << name;
    }
    RECT tree{0, 0, 0, 0};
    GetWindowRect(d.tree()->hwnd(), &tree);
    // GetWindowRect gives screen coordinates. A null source window stands for the screen, and the
    // count of 2 converts both corners of the rectangle into the coordinates of the dialog's
    // window.
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&tree), 2);
    EXPECT_GT(p.count(RGB(0, 0, 0), &tree), 100) << "row texts in the tree";
  };
  run();
}

}  // namespace

namespace {

using namespace mainttest;
using namespace secmaint;

class Properties : public MaintTest {};

TEST_F(Properties, TheTypeEnablesItsFieldsAndOkWritesWhatTheFieldsHold) {
  struct Enabled {
    bool expiration, underlying, strike;
    bool operator==(const Enabled&) const = default;
  };
  std::vector<std::pair<std::string, Enabled>> seen;
  // The properties dialog is neither the maintenance dialog nor a parameter dialog, so the
  // responder hands it on to here. It opens inside the click in `work`, which returns after this
  // lambda has answered. A session with another caption is cancelled.
  onOther = [&](DialogSession& s) -> INT_PTR {
    if (s.caption() != "Security Properties") {
      s.click(IDCANCEL);
      return s.answer();
    }
    for (const char* type : {"Future", "Stock Option", "Index", "Future Option"}) {
      s.selectString(kIdTypeCombo, type);
      seen.push_back({type, {s.enabled(kIdExpiration), s.enabled(kIdUnderlying), s.enabled(kIdStrike)}});
    }
    // The loop ends on Future Option, so the type to be saved is chosen again before the fields
    // are filled.
    s.selectString(kIdTypeCombo, "Stock Option");
    // The texts are longer than what is kept: of 40 letters 35 are saved as the name, of 20 the
    // symbol keeps 15, and UNDERLYING becomes UNDERLY in the list's entry.
    s.setText(kIdDescription, std::string(40, 'n'));
    s.setText(kIdSymbol, std::string(20, 'S'));
    s.setText(kIdUnderlying, "UNDERLYING");
    s.setText(kIdStrike, "12.5");
    s.setText(kIdExpiration, "3/15/2024");
    s.click(IDOK);
    return s.answer();
  };
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("IBM")});
    s.click(kIdPropertiesButton);
  };
  run();
  // Must hold before seen[0] to seen[3] are read below.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].second, (Enabled{true, false, false})) << seen[0].first;
  EXPECT_EQ(seen[1].second, (Enabled{true, true, true})) << seen[1].first;
  EXPECT_EQ(seen[2].second, (Enabled{false, false, false})) << seen[2].first;
  EXPECT_EQ(seen[3].second, (Enabled{true, true, true})) << seen[3].first;
  auto saved = reload("I/IBM_0001.SEC");
  EXPECT_EQ(saved->name.str(), std::string(35, 'n'));
  EXPECT_EQ(saved->symbol.str(), std::string(15, 'S'));
  EXPECT_EQ(saved->securityType(), 7);
  // The entry is looked up by the shortened symbol, since IBM is no longer its key after the save.
  const int32_t row = list->indexOfSymbol(std::string(15, 'S').c_str(), 0);
  ASSERT_GE(row, 0) << "the list's entry follows the save";
  const SecurityListItem* item = list->itemAt(row);
  EXPECT_STREQ(item->rootSymbol, "UNDERLY");
  // For this option the list's entry carries the strike in lastEps.
  EXPECT_FLOAT_EQ(item->lastEps, 12.5f);
  EXPECT_EQ(item->securityType, 7);
}

TEST_F(Properties, CancelChangesNothing) {
  const std::string before = sectest::fileBytes(data("I/IBM_0001.SEC"));
  onOther = [&](DialogSession& s) -> INT_PTR {
    // The change is typed before Cancel, so a field that wrote through at once would show up in
    // the file.
    s.setText(kIdDescription, "Renamed");
    s.click(IDCANCEL);
    return s.answer();
  };
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("IBM")});
    s.click(kIdPropertiesButton);
  };
  run();
  EXPECT_EQ(sectest::fileBytes(data("I/IBM_0001.SEC")), before);
  // After the dialogs have closed, the loader holds no security any more.
  EXPECT_EQ(loader.registeredCount(), 0u);
}

}  // namespace
