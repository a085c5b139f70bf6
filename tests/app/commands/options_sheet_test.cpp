// The Options sheet: the General page's start-up action, splash, prompt and
// monthly update check; the Display Format page and the Default Display
// Styles dialog, whose choices reach the registry and every later price.
#include <gtest/gtest.h>

#include <string>

#include "app/options_sheet.h"
#include "shell/program_settings.h"
#include "commands_env.h"
#include "platform/win32/registry.h"

namespace {

using cmdtest::CommandsTest;
using platform::DialogSession;

// This returns a reference to the one shared object, not a copy, so assigning to defaults()
// changes what the pages and the price formatting read.
CFractionDisplayOptions& defaults() { return *CDoubleToFractRep::GetPtrToDefault(); }

// The program settings and the default fraction options outlive a single test, so the fixture sets
// them again before each one. Tests reach the sheet through runSheet, which hands them the sheet's
// own session and keeps a dialog opened on top of it apart.
class OptionsTest : public CommandsTest {
 protected:
  void SetUp() override {
    // The base comes first: a default-constructed CFractionDisplayOptions reads the registry, so
    // the assignment below gives the built-in values only while the registry of the test
    // environment is empty.
    CommandsTest::SetUp();
    appSettingsArchive.startupAction = 0;
    appSettingsArchive.showSplash = 1;
    appSettingsArchive.promptRemoveWindow = 1;
    defaults() = CFractionDisplayOptions();  // the built-in values: the registry is empty
  }
  void TearDown() override {
    defaults() = CFractionDisplayOptions();
    CommandsTest::TearDown();
  }

  // Runs the sheet; `work` gets the sheet's session and the sheet.
  INT_PTR runSheet(CMenuOptionsDlg& sheet, const std::function<void(DialogSession&)>& work) {
    // The hook runs for the sheet and for a dialog opened over it, and the client kind tells them
    // apart. It may be null, which a std::string must not be built from, hence the test before it.
    // The hook stays set after runSheet returns, but the captured `work` does not outlive the
    // call, so a dialog opened later in another way needs a hook of its own.
    onDialog = [&](DialogSession& s) -> INT_PTR {
      if (s.clientKind && std::string(s.clientKind) == "CPropertySheet") {
        work(s);
        return s.answer();
      }
      // Calling an empty std::function throws, so without an onInner the session's own answer is
      // returned.
      return onInner ? onInner(s) : s.answer();
    };
    return sheet.DoModal();
  }
  // Wraps the page that is active at the moment of the call, so it belongs inside `work`, while
  // the sheet is open. Controls of a page are clicked through this session; OK, Cancel and Apply
  // belong to the session of the sheet.
  static DialogSession pageOf(CMenuOptionsDlg& sheet) { return DialogSession(sheet.GetActivePage()->m_hWnd); }

  // Set this before the inner dialog opens. It starts out empty in each test, because gtest builds
  // a new fixture object for every one.
  std::function<INT_PTR(DialogSession&)> onInner;
};

TEST_F(OptionsTest, TheGeneralPageShowsAndStoresTheStartupAction) {
  struct Case {
    int32_t before;
    int checkedOnOpening;  // 0: none
    int choose;            // 0: leave it
    int32_t after;
  };
  // Values 0, 2, 3 and 4 belong to buttons 5190, 5020, 5191 and 5121. The values -1 and 1 have no
  // button, so the page opens with none checked: -1 left alone is stored as 4, while 1 followed by
  // a click on 5190 is stored as 0. In the last case 3 opens on 5191, the click moves it to 5121,
  // and OK stores 4.
  const Case cases[] = {
      {0, 5190, 0, 0},    {3, 5191, 0, 3},    {2, 5020, 0, 2},    {4, 5121, 0, 4},
      {-1, 0, 0, 4},      {1, 0, 5190, 0},    {0, 5190, 5191, 3}, {0, 5190, 5020, 2},
      {3, 5191, 5121, 4},
  };
  for (const Case& c : cases) {
    appSettingsArchive.startupAction = c.before;
    CMenuOptionsDlg sheet("Options");
    EXPECT_EQ(runSheet(sheet,
                       [&](DialogSession& s) {
                         EXPECT_EQ(s.caption(), "Options");
                         DialogSession page = pageOf(sheet);
                         // All four buttons are compared, so a second checked one fails too. With
                         // checkedOnOpening 0 no id matches and all four must be clear.
                         for (int id : {5190, 5191, 5020, 5121})
                           EXPECT_EQ(page.checked(id) == BST_CHECKED, id == c.checkedOnOpening)
                               << c.before << " " << id;
                         if (c.choose) page.click(c.choose);
                         s.click(IDOK);
                       }),
              IDOK);
    EXPECT_EQ(appSettingsArchive.startupAction, c.after) << c.before << " " << c.choose;
  }
}

TEST_F(OptionsTest, TheSplashAndThePromptChecksAreTheProgramSettings) {
  // The fixture switches both settings on. With this one off the two boxes open in opposite
  // states, so controls that were mixed up would show; one click on each then swaps 0 and 1.
  appSettingsArchive.showSplash = 0;
  CMenuOptionsDlg sheet("Options");
  runSheet(sheet, [&](DialogSession& s) {
    DialogSession page = pageOf(sheet);
    EXPECT_EQ(page.checked(5189), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(page.checked(5093), static_cast<UINT>(BST_CHECKED));
    page.click(5189);
    page.click(5093);
    EXPECT_TRUE(s.savePng(artifact("options_general.png")));
    s.click(IDOK);
  });
  EXPECT_EQ(appSettingsArchive.showSplash, 1);
  EXPECT_EQ(appSettingsArchive.promptRemoveWindow, 0);
  EXPECT_TRUE(cmdtest::notBlank(artifact("options_general.png")));

  // Cancel keeps them.
  CMenuOptionsDlg again("Options");
  // showSplash is 1 by now, so the click would turn it into 0 if Cancel stored the page.
  runSheet(again, [&](DialogSession& s) {
    pageOf(again).click(5189);
    s.click(IDCANCEL);
  });
  EXPECT_EQ(appSettingsArchive.showSplash, 1);
}

TEST_F(OptionsTest, TheMonthlyUpdateCheckIsWrittenOnlyWhenItChanged) {
  // Unchanged: nothing is written.
  {
    CMenuOptionsDlg sheet("Options");
    runSheet(sheet, [&](DialogSession& s) {
      EXPECT_EQ(pageOf(sheet).checked(8026), static_cast<UINT>(BST_CHECKED));  // on unless "0"
      s.click(IDOK);
    });
    EXPECT_EQ(setting(app::kUpdateLastRunKey), "<missing>");
  }
  // Off, and on again after applying the off: today starts a new month.
  {
    CMenuOptionsDlg sheet("Options");
    runSheet(sheet, [&](DialogSession& s) {
      pageOf(sheet).click(8026);
      // Apply writes "0" and leaves the sheet open, so the next click has to count as a change
      // against the applied state. Compared with the state at opening, on would equal on, and OK
      // would leave the "0" in place.
      EXPECT_TRUE(s.click(ID_APPLY_NOW));
      EXPECT_EQ(setting(app::kUpdateLastRunKey), "0");
      pageOf(sheet).click(8026);
      s.click(IDOK);
    });
    EXPECT_EQ(setting(app::kUpdateLastRunKey), "12/25/99");
  }
  // "0" opens switched off; switching it on writes today.
  setSetting(app::kUpdateLastRunKey, "0");
  // Moving the clock makes the new date differ from the 12/25/99 written above.
  now = cmdtest::localNoon(2001, 3, 7);
  {
    CMenuOptionsDlg sheet("Options");
    runSheet(sheet, [&](DialogSession& s) {
      EXPECT_EQ(pageOf(sheet).checked(8026), static_cast<UINT>(BST_UNCHECKED));
      pageOf(sheet).click(8026);
      s.click(IDOK);
    });
    EXPECT_EQ(setting(app::kUpdateLastRunKey), "03/07/01");
  }
}

TEST_F(OptionsTest, TheDisplayFormatPageSetsFractionsAndRoundingForEveryLaterPrice) {
  // The 4 is a place, not a tab index: without pages of other parts, Display Format is tab 1.
  CMenuOptionsDlg sheet("Options", nullptr, 4);  // opened at the Display Format page
  runSheet(sheet, [&](DialogSession& s) {
    EXPECT_EQ(sheet.GetActivePage(), &sheet.m_displayFormat);
    DialogSession page = pageOf(sheet);
    EXPECT_EQ(page.checked(5164), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(page.checked(5166), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(page.checked(5168), static_cast<UINT>(BST_CHECKED));
    // These two clicks change the fraction format and the fraction rounding. The group of 5168 is
    // left alone, so the decimal rounding must still be ROUND_NEAREST afterwards.
    page.click(5165);
    page.click(5167);
    EXPECT_TRUE(s.savePng(artifact("options_display_format.png")));
    s.click(IDOK);
  });
  // The shared object is checked first and a freshly built one after it, because running code
  // reads the former and the next start depends on the registry.
  EXPECT_EQ(defaults().GetFractFormat(), FRACT_SHORT);
  EXPECT_EQ(defaults().GetFractRounding(), ROUND_TRUNCATE);
  EXPECT_EQ(defaults().GetDeciRounding(), ROUND_NEAREST);
  // Kept in the registry: a fresh copy reads them back.
  CFractionDisplayOptions stored;
  EXPECT_EQ(stored.GetFractFormat(), FRACT_SHORT);
  EXPECT_EQ(stored.GetFractRounding(), ROUND_TRUNCATE);
  EXPECT_EQ(stored.GetDeciRounding(), ROUND_NEAREST);
  // A fraction style of a security now comes in the short form.
  EXPECT_EQ(CDoubleToFractRep::fractionFormat(DISP_EIGHTHS, defaults(), 1), FRACT_SHORT);
  EXPECT_TRUE(cmdtest::notBlank(artifact("options_display_format.png")));
}

TEST_F(OptionsTest, TheDisplayStylesDialogShowsAndStoresEachKindsStyle) {
  defaults().SetDisplayStyle(0, DISP_AUTOFRACT);               // stocks: "Reduced Fraction"
  // With no entry for 99 the box falls back to position 6, and OK then replaces the 99 by that
  // position's value 7, although nobody touched the box.
  defaults().SetDisplayStyle(1, static_cast<E_DISPTYPE>(99));  // indices: outside the table
  defaults().SetDisplayStyle(9, DISP_32NDS_QUARTERS3);         // treasury notes: "32nds and Halves"
  CAutoFormatDlg dlg;
  onDialog = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "Default Display Styles");
    EXPECT_EQ(s.items(5171).size(), 18u);
    EXPECT_EQ(s.items(5171)[13], "32nds and Halves");
    EXPECT_EQ(s.selection(5171), 6);
    EXPECT_EQ(s.selection(5172), 6);
    // Positions and stored values differ: "32nds and Halves" stands at position 13 but is stored
    // as 18, so a selection must go through the table before it is saved.
    EXPECT_EQ(s.selection(8025), 13);
    EXPECT_NE(s.text(-1).find("data service"), std::string::npos);  // not the local server's text
    EXPECT_TRUE(s.selectString(5171, "32nds and Halves"));
    EXPECT_TRUE(s.select(5173, 0));  // futures: "0 Decimals"
    // app::displayStyleValue(-1) answers 7, so an empty box has to be caught before its position
    // is converted.
    EXPECT_TRUE(s.select(8020, -1));  // money market: no choice leaves it
    EXPECT_TRUE(s.savePng(artifact("options_display_styles.png")));
    s.click(IDOK);
    return s.answer();
  };
  const int32_t moneyMarketBefore = defaults().GetDisplayStyle(4);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(defaults().GetDisplayStyle(0), 18);
  EXPECT_EQ(defaults().GetDisplayStyle(1), 7);  // what position 6 stores
  EXPECT_EQ(defaults().GetDisplayStyle(2), DISP_WHOLE);
  EXPECT_EQ(defaults().GetDisplayStyle(4), moneyMarketBefore);
  CFractionDisplayOptions stored;
  EXPECT_EQ(stored.GetDisplayStyle(0), 18);
  EXPECT_EQ(stored.GetDisplayStyle(2), DISP_WHOLE);
  // At once, for a new price text of a stock.
  EXPECT_EQ(CDoubleToFractRep::displayType(0, defaults(), 0), DISP_32NDS_QUARTERS3);
  EXPECT_TRUE(cmdtest::notBlank(artifact("options_display_styles.png")));

  // Cancel changes nothing.
  CAutoFormatDlg cancelled;
  onDialog = [&](DialogSession& s) {
    // Position 0 stands for a style other than the 18 stored above, so a write on Cancel would be
    // noticed.
    s.select(5171, 0);
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(defaults().GetDisplayStyle(0), 18);
}

TEST_F(OptionsTest, TheDisplayFormatPageOpensTheStylesDialog) {
  CMenuOptionsDlg sheet("Options", nullptr, 4);
  // Expectations in a hook that is not called would pass unnoticed; the counter proves that the
  // dialog opened exactly once.
  int inner = 0;
  onInner = [&](DialogSession& s) {
    ++inner;
    EXPECT_EQ(s.caption(), "Default Display Styles");
    s.click(IDCANCEL);
    return s.answer();
  };
  runSheet(sheet, [&](DialogSession& s) {
    EXPECT_TRUE(pageOf(sheet).click(8019));
    s.click(IDCANCEL);
  });
  EXPECT_EQ(inner, 1);
}

TEST(DisplayStyles, PositionsAndValuesFollowTheTable) {
  // Positions count from 0. An unknown value such as 0 or 19 goes to position 6, and a position
  // outside 0 to 17 gives 7, the value of that same position, so both fallbacks name one style.
  EXPECT_EQ(app::displayStylePosition(7), 6);
  EXPECT_EQ(app::displayStylePosition(18), 13);
  EXPECT_EQ(app::displayStylePosition(14), 14);
  EXPECT_EQ(app::displayStylePosition(0), 6);
  EXPECT_EQ(app::displayStylePosition(19), 6);
  EXPECT_EQ(app::displayStyleValue(13), 18);
  EXPECT_EQ(app::displayStyleValue(17), 17);
  EXPECT_EQ(app::displayStyleValue(18), 7);
  EXPECT_EQ(app::displayStyleValue(-1), 7);
  // This holds only while each position has a value of its own. The other direction is not exact:
  // value 0 goes to position 6 and comes back as 7.
  for (int p = 0; p < app::kDisplayStyleCount; ++p)
    EXPECT_EQ(app::displayStylePosition(app::displayStyleValue(p)), p);
}

// A page of another part of the program, placed by its maker.
class CTestMailPage : public CPropertyPage {
 public:
  // It borrows the General page's dialog template, so the test needs no resource of its own; the
  // caption is what the tab shows.
  CTestMailPage() : CPropertyPage(app::kIddGeneralOptions) { m_strCaption = "E-Mail Info"; }
};

TEST_F(OptionsTest, PagesOfOtherPartsTakeTheirPlaces) {
  // The maker must be registered before the sheet is built, since the constructor already places
  // the page.
  app::setOptionsPageMaker(app::OptionsPage::EmailInfo, [] { return std::make_unique<CTestMailPage>(); });
  CMenuOptionsDlg sheet("Options", nullptr, 5);
  EXPECT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.GetPage(0), &sheet.m_general);
  EXPECT_EQ(sheet.GetPage(1), &sheet.m_displayFormat);
  EXPECT_EQ(sheet.GetPage(2), sheet.m_emailInfo.get());
  runSheet(sheet, [&](DialogSession& s) {
    // Place 5 is tab 2 here, because places without a page take up no tab.
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    EXPECT_EQ(sheet.GetTabControl()->GetItemText(2), "E-Mail Info");
    s.click(IDCANCEL);
  });
  // The registration is not tied to a sheet; left in place, it would give later sheets a third
  // tab.
  app::setOptionsPageMaker(app::OptionsPage::EmailInfo, {});
  // Without its page, a sheet asked for that place starts on the first.
  CMenuOptionsDlg plain("Options", nullptr, 5);
  EXPECT_EQ(plain.GetPageCount(), 2);
  runSheet(plain, [&](DialogSession& s) {
    EXPECT_EQ(plain.GetActiveIndex(), 0);
    s.click(IDCANCEL);
  });
}

}  // namespace
