// The security selection dialog in its three modes, driven as a user:
// OK's state, the result group, refused rows, the search and its delayed
// scroll, changing the directory, foreign lists, end-of-day processing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_commands.h"
#include "pickers_env.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/wincore/commdlg.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"
#include "secmaint/selection/securityselect.h"
#include "shell/msgbox.h"
#include "shell/windows/treelist.h"
#include "support/pictures.h"

using platform::DialogSession;

namespace {

// Refuses one symbol.
class Refuser : public VObject {
 public:
  explicit Refuser(std::string symbol) : symbol_(std::move(symbol)) {}
  // Returns 0 to refuse a row and 1 to allow it. A null list or a row without a symbol counts as
  // allowed, so only an exact match with symbol_ is refused.
  int16_t allowed(SecurityList* list, int32_t row) {
    const char* s = list ? list->getSecSymbol(row) : nullptr;
    return s && symbol_ == s ? 0 : 1;
  }

 private:
  std::string symbol_;
};

constexpr uint32_t kRefusalText = 5301;  // any text of the program serves

class Select : public pickertest::PickerTest {
 protected:
  // The base set-up comes first. The names are chosen for their order: IBMX is called Alpha Bits,
  // so sorted by name it takes row 0, ahead of IBM. The search test depends on that, because IBMX
  // then matches the prefix "IB" earlier than IBM does.
  void SetUp() override {
    PickerTest::SetUp();
    clearGroupList();
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    addNative(list.get(), "A/AAPL0001.SEC", "AAPL", "Apple Inc");
    addNative(list.get(), "I/IBMX0001.SEC", "IBMX", "Alpha Bits");
    addNative(list.get(), "I/IBM_0001.SEC", "IBM", "Intl Machines");
    addNative(list.get(), "M/MSFT0001.SEC", "MSFT", "Microsoft");
    list->writeIndex(0);
    list->setSortOrder(0);
    // Runs for a dialog the session opens. The cast to VDialog is made only after clientKind names
    // that class, and a dialog of any other class leaves dlg null so that work is skipped. Cancel
    // closes whatever work left open, so a test that wants acceptance has to end the dialog
    // itself.
    onDialog = [this](DialogSession& s) -> INT_PTR {
      auto* dlg = s.clientKind && std::string(s.clientKind) == "VDialog"
                      ? dynamic_cast<SecuritySelectDlg*>(static_cast<VDialog*>(s.client))
                      : nullptr;
      if (dlg && work) work(*dlg, s);
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    };
  }
  // The list is released before the base fixture, the reverse of the order in SetUp.
  void TearDown() override {
    list.reset();
    PickerTest::TearDown();
  }
  // The tests use three modes: 0 takes one selected row, 1 takes checked rows and needs at least
  // one, 2 takes checked rows and accepts none. A test names only what differs from these
  // defaults.
  struct Options {
    int16_t mode = 1;
    SecurityGroup* group = nullptr;
    Refuser* refuser = nullptr;
    // Receives a newly made list when the user changes the directory, and the test must then
    // delete it. When null, the dialog reopens its own list in the new directory.
    SecurityList** holder = nullptr;
    int16_t compact = 0;
    int16_t acceptForeign = 1;
    // Replaces the fixture's list for one run. It stays the test's property.
    SecurityList* over = nullptr;
  };
  // The constructor runs the whole dialog, work included, so accepted already holds the outcome
  // when the next statement reads it. The refusing method is passed only together with its object;
  // otherwise an empty VMethod goes in and no row is refused.
  int16_t run(const Options& o) {
    SecuritySelectDlg dlg(nullptr, o.over ? o.over : list.get(), o.group, 58372, "Choose", nullptr, o.acceptForeign,
                          o.refuser, o.refuser ? VMethod(&Refuser::allowed) : VMethod(), kRefusalText, nullptr,
                          o.mode, 1, o.holder, o.compact, 0);
    return dlg.accepted;
  }
  // Looks the row up on each call, because row numbers follow the sort order and change when the
  // list reopens elsewhere.
  int32_t rowOf(const char* symbol) { return list->indexOfSymbol(symbol, 0); }

  std::unique_ptr<SecurityList> list;
  // Called while run is still on the stack, so it may capture the test's locals by reference. It
  // stays set until replaced, so a second run repeats the same steps.
  std::function<void(SecuritySelectDlg&, DialogSession&)> work;
};

TEST_F(Select, OkFollowsTheModeAndWhatIsChosen) {
  struct Case {
    int16_t mode;
    bool choose;
    bool enabled;
  };
  // Only mode 2 enables OK without a choice, since an empty result is valid there.
  const Case cases[] = {{0, false, false}, {0, true, true},  {1, false, false},
                        {1, true, true},   {2, false, true}, {2, true, true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the case fails if work is never called.
    bool enabled = !c.enabled;
    work = [&](SecuritySelectDlg& d, DialogSession& s) {
      if (c.choose) {
        const int32_t row = rowOf("MSFT");
        if (c.mode == 0) d.tree()->selectItem(row);
        // In mode 0 a double click on a real row accepts and ends the dialog, which would spoil
        // reading OK's state, so -1 is passed for no row. In the check modes the double click is
        // what checks the row.
        d.listDoubleClick(c.mode == 0 ? -1 : row);
        d.listSelect(row);
      }
      enabled = s.enabled(IDOK);
    };
    run({.mode = c.mode});
    EXPECT_EQ(enabled, c.enabled) << "mode " << c.mode << (c.choose ? " with a choice" : " with none");
  }
}

// Runs the same clicks in modes 1 and 2. In mode 1 the click on OK has no effect, the fixture then
// cancels, and the group keeps its two members.
TEST_F(Select, ModeTwoHandsBackAnEmptyGroupWhenNothingIsChecked) {
  for (int16_t mode : {int16_t(1), int16_t(2)}) {
    SecurityGroup chosen;
    chosen.add(int32_t(list->securityId(rowOf("AAPL"))));
    chosen.add(int32_t(list->securityId(rowOf("IBM"))));
    // No real count is -1, so the expectation of 2 also proves that work ran.
    int checkedAtStart = -1;
    work = [&](SecuritySelectDlg& d, DialogSession& s) {
      checkedAtStart = d.selection().checkedCount;
      s.click(secmaint::kIdUncheckAll);
      s.click(IDOK);
    };
    const int16_t accepted = run({.mode = mode, .group = &chosen});
    EXPECT_EQ(checkedAtStart, 2);
    if (mode == 2) {
      EXPECT_EQ(accepted, 1);
      EXPECT_EQ(chosen.count(), 0u) << "uncheck all, OK: the caller's group is emptied";
    } else {
      EXPECT_EQ(accepted, 0) << "OK is disabled with nothing checked";
      EXPECT_EQ(chosen.count(), 2u);
    }
  }
}

// Check all gives 3 because one of the four rows, IBM, is refused. The double click on IBM brings
// the one message; check all and OK add none, which the message count of 1 verifies.
TEST_F(Select, ARefusedRowCanBeNeitherCheckedNorAccepted) {
  Refuser refuser("IBM");
  SecurityGroup chosen;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    d.listDoubleClick(rowOf("IBM"));
    EXPECT_EQ(d.selection().checkedCount, 0);
    s.click(secmaint::kIdCheckAll);
    EXPECT_EQ(d.selection().checkedCount, 3) << "check all passes the refused row by";
    s.click(IDOK);
  };
  EXPECT_EQ(run({.mode = 1, .group = &chosen, .refuser = &refuser}), 1);
  EXPECT_EQ(chosen.count(), 3u);
  EXPECT_EQ(chosen.contains(int32_t(list->securityId(rowOf("IBM")))), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, app::idText(kRefusalText));
  // The mask 0xF0 keeps the icon bits of a message box style, where 0x40 is MB_ICONINFORMATION.
  EXPECT_EQ(messages[0].style & 0xF0u, 0x40u) << "the information icon of style 0x50";

  // Single selection: the refused row is not accepted.
  messages.clear();
  SecurityGroup one;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    d.tree()->selectItem(rowOf("IBM"));
    d.listSelect(rowOf("IBM"));
    s.click(IDOK);
    // Has to be checked inside work, because the fixture cancels the dialog as soon as work
    // returns.
    EXPECT_FALSE(s.ended());
  };
  EXPECT_EQ(run({.mode = 0, .group = &one, .refuser = &refuser}), 0);
  EXPECT_EQ(one.count(), 0u);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Select, SingleSelectionReturnsTheRowsId) {
  SecurityGroup chosen;
  // An id that the run must drop: the group ends with one member, so the chosen row replaces the
  // old content and is not added to it.
  chosen.add(424242);
  work = [&](SecuritySelectDlg& d, DialogSession&) {
    // The control reports the click on the row, then the double click.
    d.tree()->selectItem(rowOf("MSFT"));
    d.listSelect(rowOf("MSFT"));
    // In mode 0 the double click alone accepts, so this test never clicks OK.
    d.listDoubleClick(rowOf("MSFT"));
  };
  EXPECT_EQ(run({.mode = 0, .group = &chosen}), 1);
  ASSERT_EQ(chosen.count(), 1u);
  EXPECT_EQ(chosen.contains(int32_t(list->securityId(rowOf("MSFT")))), 1);
}

// Selection and scrolling are separate here. The selected row follows the typing at once, while
// pendingRow holds the row to scroll to until the timer fires, and is -1 when nothing waits.
TEST_F(Select, AnExactMatchBeatsAnEarlierPrefixAndTheSearchScrollsOnceLater) {
  platform::ManualClock clock(1000);
  platform::ScopedClock useClock(clock);
  // Makes the search line match symbols instead of names. The setting lives outside the dialog, so
  // it is put back after the run.
  findBySymbol = 1;
  // The start value -2 is neither a row nor the -1 that means nothing is pending, so a value never
  // assigned shows up.
  int32_t selected = -1, pendingBefore = -2, pendingAfter = -2;
  unsigned ticks = 0;
  bool okEnabled = false;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_EQ(rowOf("IBMX"), 0) << "by name, Alpha Bits comes first";
    for (const char* typed : {"I", "IB", "IBM"}) {
      s.setText(secmaint::kIdSearchLine, typed);
      // The keys fall at 0, 200 and 400 ms and the loop ends at 600. A wait counted from the first
      // key would have run out at 500, so a row still pending after the loop shows that each key
      // restarts it.
      clock.advance(200);
    }
    selected = d.tree()->firstSelected();
    okEnabled = s.enabled(IDOK);
    pendingBefore = d.pendingRow();
    // 200 ms have already passed since the last key, so this brings the wait to 499 ms and the
    // next single millisecond to 500. The tick count taken in between is subtracted afterwards,
    // leaving only the ticks of that last millisecond.
    clock.advance(299);
    ticks = d.searchTimer() ? d.searchTimer()->ticks() : 99;
    clock.advance(1);
    pendingAfter = d.pendingRow();
    ticks = d.searchTimer()->ticks() - ticks;
  };
  run({.mode = 0});
  findBySymbol = 0;
  EXPECT_EQ(selected, rowOf("IBM"));
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(pendingBefore, rowOf("IBM"));
  EXPECT_EQ(pendingAfter, -1);
  EXPECT_EQ(ticks, 1u) << "one scroll, half a second after the last key";
}

TEST_F(Select, AChangeOfDirectoryHandsANewListOrReopensTheOwn) {
  const std::string other = dataDir + "/other";
  std::filesystem::create_directories(other);
  {
    // The inner block closes this list before the dialog opens the same directory. writeIndex
    // leaves an index there that covers the one saved security.
    SecurityList there(other.c_str(), FORMAT_OWN);
    Security s;
    sectest::fillDaily(s, 3, "ZZZ", "Zed");
    s.filePath = other + "/Z/ZZZ_0001.SEC";
    ASSERT_EQ(s.save(&there), 0);
    there.writeIndex(0);
  }
  // Plays the user in the folder dialog. It looks for the folder by its bracketed name in the list
  // box lst2, selects it, and clicks OK twice: once to go into the folder, once to accept it.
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
  std::vector<int> rows;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    s.click(secmaint::kIdDirectoryButton);
    rows.push_back(d.rowCount());
  };
  SecurityList* made = nullptr;
  run({.mode = 1, .holder = &made});
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(secmaint::sameDirectory(made->directory().str(), other));
  EXPECT_EQ(made->count(), 1);
  EXPECT_EQ(list->count(), 4) << "the caller's list stays";
  // The list handed out through the holder belongs to the caller.
  delete made;

  // This run has to come last, because it turns the fixture's own list to the other directory,
  // where only ZZZ is found. Since work is still set, it adds the second entry to rows.
  run({.mode = 1});
  EXPECT_TRUE(secmaint::sameDirectory(list->directory().str(), other)) << "without a holder the own list reopens";
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(rows, (std::vector<int>{1, 1}));
}

TEST_F(Select, ARefusedForeignListShowsOneExplanatoryRow) {
  const std::string csi = tmp.file("csi");
  std::filesystem::create_directories(csi);
  // Registers a pretend folder in the foreign format with one security, so the list can be read
  // without real files of that format.
  pickertest::foreignFolders()[FORMAT_CSI][csi] = {{"GC", "Gold"}};
  SecurityList foreign(csi.c_str(), FORMAT_CSI);
  foreign.readIndex(nullptr);
  ASSERT_EQ(foreign.count(), 1);
  std::string row;
  bool ok = true;
  int hidden = 0;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    // An ASSERT inside a lambda leaves only the lambda. The fixture still cancels the dialog and
    // the test goes on.
    ASSERT_EQ(d.tree()->count(), 1);
    row = d.tree()->itemText(d.tree()->itemAt(0));
    ok = s.enabled(IDOK);
    // Counts how many of the two controls are hidden, from 0 to 2.
    hidden = !s.visible(secmaint::kIdSortCombo) + !s.visible(secmaint::kIdGroupCombo);
  };
  run({.mode = 1, .acceptForeign = 0, .over = &foreign});
  EXPECT_EQ(row, app::idText(secmaint::kIdsForeignNotListed));
  EXPECT_FALSE(ok);
  EXPECT_EQ(hidden, 0) << "the list was not filled, so its controls stay";

  // Accepted, the foreign list is listed without its sort and group.
  run({.mode = 1, .acceptForeign = 1, .over = &foreign});
  EXPECT_EQ(row, "");
}

TEST_F(Select, CompactModeChoosesOneSecurityFromItsOwnTemplate) {
  int compactWidth = 0, wideWidth = 0, mode = -1;
  bool checksShown = true;
  // One function serves both runs and files the width by what it sees: mode 0 without the
  // check-all button is the compact form, anything else the wide one. If the compact form never
  // appeared, mode would stay -1 and the test would fail.
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(s.hwnd(), &r);
    (d.mode() == 0 && !s.visible(secmaint::kIdCheckAll) ? compactWidth : wideWidth) = r.right - r.left;
    if (d.mode() == 0) mode = d.mode(), checksShown = s.visible(secmaint::kIdCheckAll);
  };
  // Mode 1 is asked for on purpose: the compact flag overrides it and the dialog reports mode 0.
  run({.mode = 1, .compact = 1});
  run({.mode = 1});
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(checksShown);
  EXPECT_EQ(SecuritySelectDlg::templateFor(1, 1), secmaint::kSelectTemplateCompact);
  EXPECT_LT(compactWidth, wideWidth);
}

TEST_F(Select, OkDuringEndOfDayProcessingSaysSoAndStays) {
  bool processing = true;
  // The source captures processing by reference, so work can end the end-of-day run while the
  // dialog is open. Both scoped objects must outlive the call of run.
  app::ScopedEndOfDaySource source([&] { return processing; });
  secmaint::ScopedProgramServices services({nullptr, [] { return app::serverProcessingEndOfDay(); }});
  SecurityGroup chosen;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    d.listDoubleClick(rowOf("AAPL"));
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    // From here the second OK goes through. The first one left the dialog open with its check
    // intact, so AAPL is still the one member returned.
    processing = false;
    s.click(IDOK);
  };
  EXPECT_EQ(run({.mode = 1, .group = &chosen}), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, app::idText(secmaint::kIdsEndOfDay));
  EXPECT_EQ(chosen.count(), 1u);
}

TEST_F(Select, TheCheckListPictureShowsChecksBesideTheCheckedRows) {
  SecurityGroup chosen;
  chosen.add(int32_t(list->securityId(rowOf("IBM"))));
  // Where the control draws a row's picture, asked of the control itself.
  HMODULE control = pickertest::g_listControl;
  auto pictureRect = [control](HWND tree, int32_t row, RECT& r) {
    // MAKEINTRESOURCE makes GetProcAddress look the function up by its ordinal instead of a name.
    // If the export is not found the lambda returns 0, which the ASSERT on MSFT's row catches.
    auto fn = reinterpret_cast<pctree::RectFn>(GetProcAddress(control, MAKEINTRESOURCE(pctree::kPictureRect)));
    return fn ? fn(tree, row, &r) : 0;
  };
  int checkedAfterClick = -1;
  work = [&](SecuritySelectDlg& d, DialogSession& s) {
    HWND tree = d.tree()->hwnd();
    // Has pending painting done before the control is asked where it draws.
    UpdateWindow(tree);
    // A click on a row's picture checks it, as the user does it.
    RECT r{0, 0, 0, 0};
    ASSERT_EQ(pictureRect(tree, rowOf("MSFT"), r), 1);
    // The middle of the picture, so the click does not depend on its size or borders.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessage(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(tree, WM_LBUTTONUP, 0, at);
    checkedAfterClick = d.selection().checkedCount;

    const std::string png = zevtest::artifactDir() + "/secmaint_select_checklist.png";
    ASSERT_TRUE(s.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    auto blackIn = [&](int32_t row) {
      RECT box{0, 0, 0, 0};
      pictureRect(tree, row, box);
      // The control gives the rectangle in its own client coordinates, but the picture shows the
      // whole dialog. A RECT is passed as two points, hence the count of 2.
      MapWindowPoints(tree, s.hwnd(), reinterpret_cast<POINT*>(&box), 2);
      return p.count(RGB(0, 0, 0), &box);
    };
    // AAPL is unchecked and serves as the measure: black that all pictures share cancels out, and
    // the margin of 5 pixels has to come from the check mark.
    EXPECT_GT(blackIn(rowOf("IBM")), blackIn(rowOf("AAPL")) + 5) << "the check mark of a checked row";
    EXPECT_GT(blackIn(rowOf("MSFT")), blackIn(rowOf("AAPL")) + 5);
  };
  run({.mode = 1, .group = &chosen});
  // IBM was in the group handed in and MSFT was clicked.
  EXPECT_EQ(checkedAfterClick, 2);
}

}  // namespace
