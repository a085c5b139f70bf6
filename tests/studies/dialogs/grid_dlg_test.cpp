// The grid dialog as the chart window's Grid command runs it: what it opens
// on, what OK writes (and, asked to, into the defaults for new charts),
// what Cancel leaves.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart_defaults.h"
#include "dialogs_env.h"
#include "shell/program_settings.h"
#include "studies/dialogs/grid_dlg.h"

namespace {

using dialogstest::DialogsTest;

// The tests run the dialog against the program-wide appSettingsArchive, so the three grid fields
// are copied aside before a test and put back after it; otherwise a run with "make default" would
// change what later tests start from. A test queues a handler that plays the user, then starts the
// dialog, which runs the handler while it is open.
class GridDialog : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    savedKind = appSettingsArchive.gridKind;
    savedFlags = appSettingsArchive.gridFlags;
    savedFlag4 = appSettingsArchive.gridFlag4;
  }
  void TearDown() override {
    appSettingsArchive.gridKind = savedKind;
    appSettingsArchive.gridFlags = savedFlags;
    appSettingsArchive.gridFlag4 = savedFlag4;
    DialogsTest::TearDown();
  }
  bool checked(platform::DialogSession& s, int id) { return IsDlgButtonChecked(s.hwnd(), id) == BST_CHECKED; }
  std::array<int32_t, 2> savedKind{};
  std::array<int16_t, 3> savedFlags{};
  int16_t savedFlag4 = 0;
};

TEST_F(GridDialog, OkWritesTheFiveValuesAndTheDefaultsOnlyWhenAsked) {
  struct Case {
    bool makeDefault;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    // Both passes start from the same defaults, all ones. Without this reset the defaults left by
    // one pass would be the starting point of the next.
    appSettingsArchive.gridKind = {1, 1};
    appSettingsArchive.gridFlags = {1, 1, 1};
    appSettingsArchive.gridFlag4 = 1;
    chart::GridChoice choice;
    choice.showGrid = 1;
    choice.showHorizontalGrid = 1;
    // Vertical is off here but on in the defaults, so the unchecked box in the handler shows that
    // the dialog opens on the caller's choice and not on the defaults.
    choice.showVerticalGrid = 0;
    choice.showDemarcationGrid = 1;
    choice.gridStyle = 1;
    ui->handlers.push_back([&](platform::DialogSession& s) {
      EXPECT_EQ(s.caption(), "Grid");
      EXPECT_TRUE(checked(s, GridDlg::kShown));
      EXPECT_FALSE(checked(s, GridDlg::kHidden));
      EXPECT_TRUE(checked(s, GridDlg::kFine));
      EXPECT_FALSE(checked(s, GridDlg::kCoarse));
      EXPECT_FALSE(checked(s, GridDlg::kVertical));
      EXPECT_TRUE(checked(s, GridDlg::kHorizontal));
      EXPECT_TRUE(checked(s, GridDlg::kDemarcation));
      EXPECT_FALSE(checked(s, GridDlg::kMakeDefault));
      const zevtest::Picture pic = dialogstest::savedDialog(s, "grid_dialog");
      EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
      // One radio button and two check boxes change: style goes from 1 to 2, vertical from 0 to 1,
      // horizontal from 1 to 0. Demarcation and shown are not touched and must come back as 1.
      s.click(GridDlg::kSolid);
      s.click(GridDlg::kVertical);
      s.click(GridDlg::kHorizontal);
      if (c.makeDefault) s.click(GridDlg::kMakeDefault);
      s.click(IDOK);
      return s.answer();
    });
    EXPECT_TRUE(studies::gridDialogRunner().run(nullptr, choice));
    EXPECT_EQ(choice.showGrid, 1);
    EXPECT_EQ(choice.gridStyle, 2);
    EXPECT_EQ(choice.showVerticalGrid, 1);
    EXPECT_EQ(choice.showHorizontalGrid, 0);
    EXPECT_EQ(choice.showDemarcationGrid, 1);
    // Style and horizontal tell the two passes apart: 2 and 0 when the defaults were written, 1
    // and 1 when they were left alone. Vertical is 1 either way and proves nothing by itself.
    const chart::ChartDefaults d = chart::currentDefaults();
    if (c.makeDefault) {
      EXPECT_EQ(d.gridStyle, 2);
      EXPECT_EQ(d.showGrid, 1);
      EXPECT_EQ(d.showVerticalGrid, 1);
      EXPECT_EQ(d.showHorizontalGrid, 0);
      EXPECT_EQ(d.showDemarcationGrid, 1);
    } else {
      EXPECT_EQ(d.gridStyle, 1);
      EXPECT_EQ(d.showHorizontalGrid, 1);
      EXPECT_EQ(d.showVerticalGrid, 1);
    }
  }
}

TEST_F(GridDialog, AnUnknownStyleStaysAndAHiddenGridKeepsItsLines) {
  // accepted starts at 7, a value the dialog does not write, so the 1 found later must have come
  // from OK.
  int16_t shown = 1, horizontal = 1, vertical = 1, demarcation = 1, accepted = 7;
  // The styles with a button are 0 coarse, 1 fine and 2 solid. With 5 no button is checked, and OK
  // must leave the number as it was instead of falling back to one of the three.
  int32_t style = 5;
  ui->handlers.push_back([&](platform::DialogSession& s) {
    for (int id : {GridDlg::kCoarse, GridDlg::kFine, GridDlg::kSolid}) EXPECT_FALSE(checked(s, id)) << id;
    // Hiding changes just the shown flag. The three line flags keep their 1s, which is what lets
    // the second run bring the same lines back.
    s.click(GridDlg::kHidden);
    s.click(IDOK);
    return s.answer();
  });
  { GridDlg dialog(nullptr, &shown, &horizontal, &vertical, &demarcation, &style, &accepted); }
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(style, 5);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(horizontal, 1);
  EXPECT_EQ(vertical, 1);
  EXPECT_EQ(demarcation, 1);

  // Shown again: the same three lines come back.
  ui->handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_TRUE(checked(s, GridDlg::kHidden));
    EXPECT_TRUE(checked(s, GridDlg::kVertical) && checked(s, GridDlg::kHorizontal) &&
                checked(s, GridDlg::kDemarcation));
    s.click(GridDlg::kShown);
    s.click(IDOK);
    return s.answer();
  });
  { GridDlg dialog(nullptr, &shown, &horizontal, &vertical, &demarcation, &style, &accepted); }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(horizontal + vertical + demarcation, 3);

  VString file;
  // All pointers are null and no handler is queued: the object exists here just to be asked for
  // its help number.
  GridDlg idle(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(idle.queryHelp(file), 56330);
}

TEST_F(GridDialog, CancelWritesNothing) {
  const auto kind = appSettingsArchive.gridKind;
  const auto flags = appSettingsArchive.gridFlags;
  chart::GridChoice choice;
  choice.gridStyle = 0;
  // Everything the dialog could write is changed before Cancel, the default box included, so both
  // the caller's choice and the settings are put to the test.
  ui->handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_TRUE(checked(s, GridDlg::kCoarse));
    s.click(GridDlg::kHidden);
    s.click(GridDlg::kSolid);
    s.click(GridDlg::kVertical);
    s.click(GridDlg::kMakeDefault);
    s.click(IDCANCEL);
    return s.answer();
  });
  EXPECT_FALSE(studies::gridDialogRunner().run(nullptr, choice));
  EXPECT_EQ(choice.showGrid, 1);
  EXPECT_EQ(choice.gridStyle, 0);
  EXPECT_EQ(choice.showVerticalGrid, 1);
  EXPECT_EQ(appSettingsArchive.gridKind, kind);
  EXPECT_EQ(appSettingsArchive.gridFlags, flags);
}

}  // namespace
