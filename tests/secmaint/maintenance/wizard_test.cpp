// The add-security wizard driven as a user drives it: the entry paths and
// their pages, typed symbols, the range filter's bytes, the trading days
// and the start date on Finish, the rows handed over as the result.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "calendar/datevalue.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secmaint/secmaint_common.h"
#include "secmaint/selection/secadd.h"
#include "shell/msgbox.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using platform::DialogSession;
using namespace secmaint;

// The fixture answers the wizard's modal loop in place of a user. run() hands the sheet's session
// to the test, and the helpers fetch the page that is active at that moment. Message texts gather
// in `messages`, which run() does not empty, so a test with several cases clears it before each
// one.
class Wizard : public ::testing::Test {
 protected:
  // Runs the wizard; `work` drives it with the sheet's session.
  INT_PTR run(ZEV_SecAdd& sheet, const std::function<void(DialogSession&)>& work) {
    // The order of the checks matters. Message boxes are recorded and answered with OK, requests
    // that carry no dialog session are cancelled, the properties dialog is closed, and whatever
    // remains is taken for the wizard and goes to `work`. The cast below relies on isSession
    // having said yes.
    platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        messages.push_back(r.text);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      if (s.caption() == "Security Properties") {
        s.click(IDCANCEL);
        return s.answer();
      }
      work(s);
      // When `work` leaves the wizard open, Cancel ends it. A Finish that was refused therefore
      // comes back from run() as IDCANCEL, which is the answer the tables below expect for refused
      // input.
      if (!s.ended()) s.click(IDCANCEL);
      return s.answer();
    });
    return sheet.DoModal();
  }
  // The session is bound to the window of the page active now, so it must be fetched again after
  // each Next or Back.
  static DialogSession page(ZEV_SecAdd& sheet) { return DialogSession(sheet.GetActivePage()->m_hWnd); }
  // Intro: the type and the entry, then Next.
  static void choose(ZEV_SecAdd& sheet, DialogSession& s, const char* type, bool manual) {
    // The type and the entry choice (8011 manual, 8012 search) are controls of the page, while
    // Next belongs to the sheet. That is why two sessions are needed. The Intro page must be the
    // active one when this is called.
    DialogSession intro = page(sheet);
    intro.selectString(8010, type);
    intro.click(manual ? 8011 : 8012);
    s.click(ID_WIZNEXT);
  }
  static std::string title(ZEV_SecAdd& sheet) { return std::string(sheet.GetActivePage()->GetTitle()); }
  // From any page to Finish.
  static void toFinish(ZEV_SecAdd& sheet, DialogSession& s) {
    // The count stops the loop if a page refuses Next. From the range page two steps are enough:
    // the pick page, then Finish.
    for (int k = 0; k < 6 && sheet.GetActivePage() != &sheet.finish; ++k) s.click(ID_WIZNEXT);
  }
  std::vector<std::string> messages;
};

TEST_F(Wizard, TheTypeAndTheEntryChooseThePages) {
  struct Case {
    const char* type;
    bool manual;
    int path;
    std::vector<std::string> titles;  // the pages after Intro
  };
  // Manual entry leads to the same two pages for a stock and a future. With search the type
  // decides: an index or a mutual fund gets one search page, while a future or either kind of
  // option goes through three pages before Finish.
  const std::vector<Case> cases = {
      {"Stock", true, kPathManual, {"Add Security Wizard", "Add Security Wizard : Finish"}},
      {"Future", true, kPathManual, {"Add Security Wizard", "Add Security Wizard : Finish"}},
      {"Index", false, kPathSearch, {"Add Security Wizard : Search Securities", "Add Security Wizard : Finish"}},
      {"Mutual Fund", false, kPathSearch, {"Add Security Wizard : Search Securities", "Add Security Wizard : Finish"}},
      {"Future", false, kPathOptions,
       {"Find Options / Futures : Underlying/Root Symbols", "Find Options / Futures : Range", "Pick Option / Future",
        "Add Security Wizard : Finish"}},
      {"Stock Option", false, kPathOptions,
       {"Find Options / Futures : Underlying/Root Symbols", "Find Options / Futures : Range", "Pick Option / Future",
        "Add Security Wizard : Finish"}},
      {"Future Option", false, kPathOptions,
       {"Find Options / Futures : Underlying/Root Symbols", "Find Options / Futures : Range", "Pick Option / Future",
        "Add Security Wizard : Finish"}},
  };
  for (const Case& c : cases) {
    ZEV_SecAdd sheet(nullptr);
    std::vector<std::string> titles;
    bool nextOnly = false;
    run(sheet, [&](DialogSession& s) {
      // This has to be read before choose() leaves Intro, since the buttons belong to the sheet
      // and change with the page.
      nextOnly = !s.enabled(ID_WIZBACK) && s.enabled(ID_WIZNEXT);
      choose(sheet, s, c.type, c.manual);
      // The title is taken before moving on, so Finish itself is recorded too. Six rounds are more
      // than the longest expected list of four, so an extra page would show up in the comparison.
      for (int k = 0; k < 6; ++k) {
        titles.push_back(title(sheet));
        if (sheet.GetActivePage() == &sheet.finish) break;
        s.click(ID_WIZNEXT);
      }
    });
    EXPECT_TRUE(nextOnly) << "Intro offers Next only";
    EXPECT_EQ(sheet.path(), c.path) << c.type;
    EXPECT_EQ(titles, c.titles) << c.type << (c.manual ? " manual" : " search");
  }
}

TEST_F(Wizard, TypedSymbolsShowTheirDescriptionAtOnceAndReturningKeepsThem) {
  ZEV_SecAdd sheet(nullptr);
  std::vector<std::string> names, afterSamePath;
  std::string otherPath;
  run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Stock", true);
    DialogSession start = page(sheet);
    // The same symbol is entered twice, in small letters, to show both that it is turned into
    // capitals and that the second row is kept.
    for (int k = 0; k < 2; ++k) {
      start.setText(8018, "ibm");
      start.setText(8013, "Intl Machines");
      start.click(8025);
    }
    EXPECT_EQ(start.text(8018), "") << "the edits are emptied";
    for (int i = 0; i < sheet.start.list.GetItemCount(); ++i)
      names.push_back(std::string(sheet.start.list.GetItemText(i, 0)) + "|" +
                      std::string(sheet.start.list.GetItemText(i, 1)));
    // Going back and on again without touching Intro leaves the path as it was, and the rows must
    // survive that.
    s.click(ID_WIZBACK);
    s.click(ID_WIZNEXT);  // the same path
    for (int i = 0; i < sheet.start.list.GetItemCount(); ++i)
      afterSamePath.push_back(std::string(sheet.start.list.GetItemText(i, 0)));
    // choose() works on Intro, so the wizard must return there before the other path can be
    // picked.
    s.click(ID_WIZBACK);
    choose(sheet, s, "Stock", false);
    otherPath = title(sheet);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"IBM|Intl Machines", "IBM|Intl Machines"}))
      << "typed symbols are not checked for duplicates";
  EXPECT_EQ(afterSamePath, (std::vector<std::string>{"IBM", "IBM"}));
  EXPECT_EQ(otherPath, "Add Security Wizard : Search Securities");
  // The source of the rows follows the path. After the switch to search it is the search page's
  // list of added securities, no longer the list of typed symbols.
  EXPECT_EQ(sheet.sourceList(), &sheet.stock.added);
}

// The welcome, range and finish pages show their side pictures at the
// right of the page (the pictures' gold frame), and only there.
TEST_F(Wizard, TheWelcomeRangeAndFinishPagesShowTheirPictures) {
  ZEV_SecAdd sheet(nullptr);
  struct Shot {
    std::string name;
    int right = 0, left = 0;
  };
  std::vector<Shot> shots;
  // An ASSERT in this lambda leaves only the lambda, not the test. A shot that fails adds nothing
  // to `shots`, which the size check after the run then notices.
  auto shoot = [&](DialogSession& s, const char* name) {
    // The sheet as the user sees it; the page's area in it.
    CWnd* pageWnd = sheet.GetActivePage();
    CRect r;
    pageWnd->GetClientRect(&r);
    // The page's rectangle starts in the page's own coordinates. It is moved into those of the
    // sheet because the saved picture is of the whole sheet.
    pageWnd->MapWindowPoints(&sheet, &r);
    // Paints whatever is still pending, so that the picture does not catch a page that is only
    // half drawn.
    pageWnd->UpdateWindow();
    const std::string png = zevtest::artifactDir() + "/" + name + ".png";
    ASSERT_TRUE(s.savePng(png));
    const zevtest::Picture pic = zevtest::loadPng(png);
    ASSERT_FALSE(pic.empty()) << pic.error;
    // The right part is the last three tenths of the page. With left at 10 and a width of 500 the
    // split is 10 + 3500 / 10 = 360. Multiplying before dividing keeps the integer rounding below
    // one pixel.
    const LONG split = r.left + r.Width() * 7 / 10;
    const RECT right{split, r.top, r.right, r.bottom}, left{r.left, r.top, split, r.bottom};
    const COLORREF gold = RGB(236, 188, 64);
    shots.push_back({name, pic.count(gold, &right), pic.count(gold, &left)});
  };
  run(sheet, [&](DialogSession& s) {
    shoot(s, "wizard-welcome-page");
    choose(sheet, s, "Stock Option", false);
    s.click(ID_WIZNEXT);
    EXPECT_EQ(title(sheet), "Find Options / Futures : Range");
    shoot(s, "wizard-range-page");
    toFinish(sheet, s);
    EXPECT_EQ(title(sheet), "Add Security Wizard : Finish");
    shoot(s, "wizard-finish-page");
  });
  ASSERT_EQ(shots.size(), 3u);
  for (const Shot& shot : shots) {
    // A lower bound is used rather than an exact count of gold pixels, while on the left a single
    // one is already a failure.
    EXPECT_GT(shot.right, 200) << shot.name;
    EXPECT_EQ(shot.left, 0) << shot.name;
  }
}

TEST_F(Wizard, TheRangeBecomesTheFilterBytes) {
  // `flags` and the four values after it are the filter's 32-bit words 1 to 5, in that order.
  // `set` works the controls of the range page.
  struct Case {
    const char* name;
    std::function<void(DialogSession&)> set;
    uint32_t flags, first, second, third, fourth;
  };
  float f25 = 25.0f, f60 = 60.5f;
  uint32_t u25, u60;
  // The filter holds strikes as the bits of a float, so the bits are copied and not converted.
  // 25.0f becomes 0x41C80000, where a conversion would give 25.
  std::memcpy(&u25, &f25, 4);
  std::memcpy(&u60, &f60, 4);
  // Flags add up: 5075 alone gives 16, and 5075 with 5076 gives 48, so the second adds 32. Steps
  // and a strike range share flag 8 and differ only in the values: 6 and 0 against two float
  // patterns. The two date values lie 8467200 seconds apart, which is 98 days, and their sums
  // still fit an unsigned 32-bit word.
  const std::vector<Case> cases = {
      {"all", [](DialogSession&) {}, 0, 0, 0, 0, 0},
      {"put only", [](DialogSession& p) { p.click(5075); }, 16, 0, 0, 0, 0},
      {"neither", [](DialogSession& p) { p.click(5075), p.click(5076); }, 48, 0, 0, 0, 0},
      {"next 3", [](DialogSession& p) { p.click(5077), p.setText(5084, "3"); }, 2, 3, 0, 0, 0},
      {"steps 6", [](DialogSession& p) { p.click(5081), p.setText(5087, "6"); }, 8, 0, 0, 6, 0},
      {"strikes 25 to 60.5", [](DialogSession& p) { p.click(5080), p.setText(8020, "25"), p.setText(5083, "60.5"); },
       8, 0, 0, u25, u60},
      {"dates", [](DialogSession& p) { p.click(5078), p.setText(5085, "3/15/2024"), p.setText(5086, "6/21/2024"); }, 1,
       3000000u + 3919449600u, 3000000u + 3927916800u, 0, 0},
  };
  for (const Case& c : cases) {
    ZEV_SecAdd sheet(nullptr);
    bool countEnabled = false;
    run(sheet, [&](DialogSession& s) {
      choose(sheet, s, "Stock Option", false);
      s.click(ID_WIZNEXT);
      DialogSession range = page(sheet);
      EXPECT_FALSE(range.enabled(5084) || range.enabled(5085) || range.enabled(5087)) << "edits start disabled";
      c.set(range);
      // Read after the case has set its controls but while the range page is still showing. Only
      // the "next 3" case clicks 5077, the choice that opens this edit.
      countEnabled = range.enabled(5084);
      s.click(ID_WIZNEXT);
      EXPECT_EQ(title(sheet), "Pick Option / Future") << c.name;
    });
    uint32_t v[6];
    // The wizard was cancelled on the pick page, so the filter has to be filled by the time Next
    // leaves the range page, not on Finish. The first word is 24, the same as the six words of
    // four bytes copied here.
    std::memcpy(v, sheet.options2.filter.bytes, 24);
    EXPECT_EQ(v[0], 24u) << c.name;
    EXPECT_EQ(v[1], c.flags) << c.name;
    EXPECT_EQ(v[2], c.first) << c.name;
    EXPECT_EQ(v[3], c.second) << c.name;
    EXPECT_EQ(v[4], c.third) << c.name;
    EXPECT_EQ(v[5], c.fourth) << c.name;
    EXPECT_EQ(countEnabled, std::string(c.name) == "next 3") << c.name;
  }
}

TEST_F(Wizard, AFutureHasNoStrikeControlsAndThreeColumns) {
  ZEV_SecAdd sheet(nullptr);
  std::vector<bool> strikeControls;
  run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Future", false);
    s.click(ID_WIZNEXT);
    DialogSession range = page(sheet);
    // The click is made on purpose: for an option this choice opens 5087 and sets flag 8, but for
    // a future it must change nothing.
    range.click(5081);
    for (int id : {5079, 5081, 5080, 5087, 8020, 5083, 5075, 5076}) strikeControls.push_back(range.enabled(id));
    EXPECT_TRUE(range.enabled(5077)) << "the date choice stays";
  });
  EXPECT_EQ(strikeControls, std::vector<bool>(8, false));
  EXPECT_EQ(sheet.options3.found.columnMode(), kColumnsFutures);
  EXPECT_EQ(sheet.options3.added.columnMode(), kColumnsFutures);
  uint32_t flags = 0;
  // Offset 4 skips the leading word and lands on the flags.
  std::memcpy(&flags, sheet.options2.filter.bytes + 4, 4);
  EXPECT_EQ(flags, 0u) << "no strike filter for futures";
}

TEST_F(Wizard, TheTradingDaysAndThePeriodAreStoredOrRefused) {
  struct Case {
    const char* period;
    const char* days;
    INT_PTR answer;
    int stored;
    UINT message;
  };
  // Daily starts from 0x44 for MTWHF. A D at the end adds 0x02, giving 0x46, and an S in front
  // adds 0x80 as well, giving 0xC6. Weekly and Monthly store just their letter, and for Weekly
  // even an empty days text is accepted. A message of 0 means that no box may appear.
  const std::vector<Case> cases = {
      {"Daily", "MTWHF", ID_WIZFINISH, 0x44, 0},   {"Daily", "SMTWHFD", ID_WIZFINISH, 0xC6, 0},
      {"Daily", "MTWHFD", ID_WIZFINISH, 0x46, 0},  {"Daily", "", IDCANCEL, 0, kIdsNoTradingDays},
      {"Daily", "MTX", IDCANCEL, 0, kIdsBadTradingDays}, {"Weekly", "", ID_WIZFINISH, 'W', 0},
      {"Monthly", "MTWHF", ID_WIZFINISH, 'M', 0},
  };
  for (const Case& c : cases) {
    ZEV_SecAdd sheet(nullptr);
    messages.clear();
    bool daysEnabled = true;
    const INT_PTR answer = run(sheet, [&](DialogSession& s) {
      choose(sheet, s, "Stock", true);
      toFinish(sheet, s);
      EXPECT_TRUE(s.visible(ID_WIZFINISH));
      DialogSession finish = page(sheet);
      finish.selectString(1103, c.period);
      daysEnabled = finish.enabled(8020);
      finish.setText(8020, c.days);
      s.click(ID_WIZFINISH);
    });
    EXPECT_EQ(answer, c.answer) << c.period << " " << c.days;
    // The stored period is compared only after an accepted Finish. The 0 in the refused rows is a
    // filler and is not checked.
    if (c.answer == ID_WIZFINISH) {
      EXPECT_EQ(sheet.period, c.stored) << c.days;
    }
    EXPECT_EQ(daysEnabled, std::string(c.period) == "Daily");
    if (c.message)
      EXPECT_EQ(messages, std::vector<std::string>{app::idText(c.message)}) << c.days;
    else
      EXPECT_TRUE(messages.empty()) << c.days;
  }
}

TEST_F(Wizard, AStartDateOfTodayIsRefusedBeforeNoonAndTakenAfter) {
  // 15 March 2024 in UTC, the zone the start date is read in.
  const int64_t midnight = 1710460800;
  struct Case {
    int64_t wall;
    const char* start;
    INT_PTR answer;
    UINT message;
  };
  // The start date counts as noon of its day. At 11:00 today's noon is still ahead, so today is
  // refused, and at 13:00 it has passed, so today is taken. Tomorrow is refused even then. A day
  // 32 is no date at all and gets a different message.
  const std::vector<Case> cases = {{midnight + 11 * 3600, "3/15/2024", IDCANCEL, kIdsStartNotBefore},
                                   {midnight + 13 * 3600, "3/15/2024", ID_WIZFINISH, 0},
                                   {midnight + 13 * 3600, "3/16/2024", IDCANCEL, kIdsStartNotBefore},
                                   {midnight + 13 * 3600, "1/32/99", IDCANCEL, kIdsStartNotValid}};
  for (const Case& c : cases) {
    platform::ManualClock clock;
    clock.setWallSeconds(c.wall);
    // The clock is in place before the sheet exists, because the date the page proposes depends on
    // it. Being declared first, it also outlives the sheet.
    platform::ScopedClock installed(clock);
    ZEV_SecAdd sheet(nullptr);
    messages.clear();
    std::string shown;
    const INT_PTR answer = run(sheet, [&](DialogSession& s) {
      choose(sheet, s, "Stock", true);
      toFinish(sheet, s);
      DialogSession finish = page(sheet);
      shown = finish.text(1102);
      finish.setText(1102, c.start);
      s.click(ID_WIZFINISH);
    });
    EXPECT_EQ(shown, "3/15/2023") << "a year ago, without leading zeros";
    EXPECT_EQ(answer, c.answer) << c.start;
    if (c.message)
      EXPECT_EQ(messages, std::vector<std::string>{app::idText(c.message)}) << c.start;
    else
      EXPECT_EQ(sheet.startDate, dateValueAtNoon(3, 15, 2024));
  }
}

TEST_F(Wizard, AYearBeforeALeapDayStartsOnTheTwentyEighth) {
  platform::ManualClock clock;
  clock.setWallSeconds(1709211600);  // 2024-02-29 13:00 UTC
  platform::ScopedClock installed(clock);
  ZEV_SecAdd sheet(nullptr);
  std::string shown;
  const INT_PTR answer = run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Stock", true);
    toFinish(sheet, s);
    // The proposed date is only read and not replaced, so Finish has to accept the wizard's own
    // proposal.
    shown = page(sheet).text(1102);
    s.click(ID_WIZFINISH);
  });
  EXPECT_EQ(shown, "2/28/2023") << "29 February 2023 does not exist";
  EXPECT_EQ(answer, ID_WIZFINISH);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Wizard, FinishHandsTheRowsOverAsTheResult) {
  ZEV_SecAdd sheet(nullptr);
  const INT_PTR answer = run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Stock", true);
    DialogSession start = page(sheet);
    for (const char* symbol : {"IBM", "MSFT"}) {
      start.setText(8018, symbol);
      start.click(8025);
    }
    toFinish(sheet, s);
    s.click(ID_WIZFINISH);
  });
  ASSERT_EQ(answer, ID_WIZFINISH);
  // An ASSERT, because the lines below index the first two rows.
  ASSERT_EQ(sheet.result.size(), 2u);
  EXPECT_EQ(sheet.result.At(0)->GetSymbol(), CString("IBM"));
  EXPECT_EQ(sheet.result.At(1)->GetSymbol(), CString("MSFT"));
  EXPECT_TRUE(sheet.start.list.empty()) << "the records moved, none copied";
  // Neither the period nor the days were touched, so this is what the Finish page proposes by
  // itself: the value that Daily with MTWHF gives.
  EXPECT_EQ(sheet.period, 0x44);
}

TEST_F(Wizard, FindDuringEndOfDayProcessingSaysSo) {
  app::ScopedEndOfDaySource source([] { return true; });
  // The service passes the question on to the application's function, for which the source above
  // answers yes. Both objects are scoped to this test.
  secmaint::ScopedProgramServices services({nullptr, [] { return app::serverProcessingEndOfDay(); }});
  // The two types lead to different search pages, the plain search and the page for underlying
  // symbols, and both must give the message.
  for (const char* type : {"Stock", "Stock Option"}) {
    ZEV_SecAdd sheet(nullptr);
    messages.clear();
    run(sheet, [&](DialogSession& s) {
      choose(sheet, s, type, false);
      DialogSession search = page(sheet);
      search.setText(8013, "IB");
      search.click(5058);
    });
    EXPECT_EQ(messages, std::vector<std::string>{app::idText(kIdsEndOfDay)}) << type;
  }
}

TEST_F(Wizard, AnEmptySearchAsksForACharacterExceptForIndices) {
  ZEV_SecAdd sheet(nullptr);
  run(sheet, [&](DialogSession& s) {
    choose(sheet, s, "Stock", false);
    page(sheet).click(5058);
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Enter at least one character to find all symbols beginning with that character.");
  // The fixture keeps its messages from one run to the next, so they are emptied before the index
  // run, which must add none.
  messages.clear();
  ZEV_SecAdd indices(nullptr);
  run(indices, [&](DialogSession& s) {
    choose(indices, s, "Index", false);
    page(indices).click(5058);
  });
  EXPECT_TRUE(messages.empty());
}

}  // namespace

#include "tests/secmaint/maintenance/maint_env.h"

namespace {

using namespace mainttest;

// Here the wizard is opened by the maintenance dialog's Add button. `work` drives the maintenance
// dialog and `onOther` answers the dialogs that open from it, so both must be set before run().
class WizardFromMaintenance : public MaintTest {};

// Add in the maintenance dialog: the wizard's typed symbols become files of
// the directory, with the period the wizard stored.
TEST_F(WizardFromMaintenance, TheSecuritiesOfTheWizardAreCreatedInTheDirectory) {
  onOther = [&](DialogSession& s) -> INT_PTR {
    // The session gives only a window handle, so the sheet object is looked up from it. A dialog
    // that is not the wizard gives null here and is cancelled.
    auto* sheet = dynamic_cast<ZEV_SecAdd*>(CWnd::FromHandlePermanent(s.hwnd()));
    if (!sheet) {
      s.click(IDCANCEL);
      return s.answer();
    }
    DialogSession intro(sheet->GetActivePage()->m_hWnd);
    intro.click(8011);
    s.click(ID_WIZNEXT);
    DialogSession start(sheet->GetActivePage()->m_hWnd);
    for (const char* symbol : {"XOM", "GE"}) {
      start.setText(8018, symbol);
      start.setText(8013, "");
      start.click(8025);
    }
    s.click(ID_WIZNEXT);
    DialogSession finish(sheet->GetActivePage()->m_hWnd);
    // MTWHFD is typed because it gives 0x46, not the 0x44 of an untouched page. The check at the
    // end can then tell the wizard's value from the default.
    finish.setText(8020, "MTWHFD");
    s.click(ID_WIZFINISH);
    return s.answer();
  };
  work = [&](SecurityMaintDlg& d, DialogSession& s) {
    choose(d, {rowOf("IBM")});
    s.click(kIdAddButton);
  };
  run();
  EXPECT_EQ(currentSecurity, 0);
  ASSERT_EQ(list->count(), 5);
  for (const char* symbol : {"XOM", "GE"}) {
    const int32_t row = rowOf(symbol);
    // Stops the test when the symbol has no row, since the row number is used as an index next.
    ASSERT_GE(row, 0) << symbol;
    const SecurityListItem* item = list->itemAt(row);
    EXPECT_EQ(item->period, 0x46) << symbol;
    EXPECT_TRUE(std::filesystem::exists(list->directory().str() + "/" + item->fileName)) << symbol;
  }
}

TEST_F(WizardFromMaintenance, ACancelledWizardAddsNothing) {
  const int32_t before = list->count();
  onOther = [&](DialogSession& s) -> INT_PTR {
    s.click(IDCANCEL);
    return s.answer();
  };
  work = [&](SecurityMaintDlg&, DialogSession& s) { s.click(kIdAddButton); };
  run();
  EXPECT_EQ(list->count(), before);
}

}  // namespace
