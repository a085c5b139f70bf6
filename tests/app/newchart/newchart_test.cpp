// File > New Chart in the running program: the data kinds and their load
// settings, the security rows, styles and templates, OK's loading and its
// refusals, and the windows that open, driven as a user drives the dialog.
#include "newchart_env.h"
#include "secdb/derived/updateseclistmanager.h"

namespace {

using namespace newcharttest;
using platform::DialogSession;

// ----- The data kinds ----------------------------------------------------------------------

TEST_F(NewChartTest, EachIntradayKindShowsAndKeepsItsOwnSettings) {
  writeList(3);
  ChartDataSettings record;  // bar weights 0, 15, 50; counts 2, 5, 5; bars 425, 100, 425
  std::vector<int32_t> codes;
  // The handler is set directly because this test builds the dialog itself, with its own settings
  // record, instead of going through openCharts.
  onSession = [&](DialogSession& s) -> INT_PTR {
    auto* d = static_cast<NewChartDlg*>(s.client);
    EXPECT_EQ(d->currentTab(), 0);
    EXPECT_FALSE(s.visible(NewChartDlg::kBarWeight));
    const struct {
      int tab;
      bool weightShown;
      const char* weight;
      const char* count;
      // Tab t uses element t - 1 of the record's arrays, and tab 0 has no element there. On tab 1
      // the weight box is hidden but still holds its text, "1".
      const char* bars;
    } shown[] = {{1, false, "1", "2", "425"}, {2, true, "15", "5", "100"}, {3, true, "50", "5", "425"}};
    for (const auto& c : shown) {
      clickTab(s, c.tab);
      EXPECT_EQ(d->currentTab(), c.tab);
      EXPECT_EQ(s.visible(NewChartDlg::kBarWeight), c.weightShown) << c.tab;
      EXPECT_EQ(s.visible(NewChartDlg::kUnitLabel), c.weightShown) << c.tab;
      EXPECT_EQ(s.text(NewChartDlg::kBarWeight), c.weight) << c.tab;
      EXPECT_EQ(s.text(NewChartDlg::kCountOrStart), c.count) << c.tab;
      EXPECT_EQ(s.text(NewChartDlg::kBarsShown), c.bars) << c.tab;
    }
    // Kinds 2 and 3 keep what was typed for each.
    clickTab(s, 2);
    s.setText(NewChartDlg::kBarWeight, "20");
    s.setText(NewChartDlg::kCountOrStart, "7");
    clickTab(s, 3);
    s.setText(NewChartDlg::kBarWeight, "60");
    clickTab(s, 2);
    EXPECT_EQ(s.text(NewChartDlg::kBarWeight), "20");
    EXPECT_EQ(s.text(NewChartDlg::kCountOrStart), "7");
    int32_t code = 0;
    // Starting from 9 shows that the call really writes the 0 expected below.
    uint8_t option = 9;
    for (int tab : {1, 2, 3}) {
      clickTab(s, tab);
      // The code carries both kind and weight: tab 1 gives 1, tab 2 the negated weight (20 becomes
      // -20) and tab 3 the weight itself (60).
      d->intradayLoadParameters(code, option);
      codes.push_back(code);
      EXPECT_EQ(option, 0);
    }
    // Text in the bar weight is stored as 1 when the tab is left.
    s.setText(NewChartDlg::kBarWeight, "abc");
    clickTab(s, 0);
    // Cancel does not undo the edits: the values stored on leaving each tab are still in the
    // record afterwards, although the dialog's result is 0.
    s.click(IDCANCEL);
    return s.answer();
  };
  {
    NewChartDlg dlg(frame(), -1, nullptr, nullptr, &record);
    dlg.modal();
    EXPECT_EQ(dlg.result(), 0);
  }
  onSession = nullptr;
  EXPECT_EQ(codes, (std::vector<int32_t>{1, -20, 60}));
  // Kind 1 was not edited, kind 2 keeps the typed 20, and kind 3 went from 50 to 60 and then to 1
  // because of "abc".
  EXPECT_EQ(record.barWeight, (std::array<int32_t, 3>{1, 20, 1}));
  EXPECT_EQ(record.loadCount, (std::array<int32_t, 3>{2, 7, 5}));
  EXPECT_EQ(record.barsShown, (std::array<int32_t, 3>{425, 100, 425}));
  EXPECT_EQ(record.dataKind, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NewChartTest, AVisibleBarWeightNotAboveZeroIsRefusedAndDatesDefault) {
  writeList(3);
  lastChosenIsFirstRow();
  ChartDataSettings record;
  bool stayedOpen = false;
  std::string start, end;
  onSession = [&](DialogSession& s) -> INT_PTR {
    clickTab(s, 2);
    // With entry 1 the range is given by dates, so the box that held a count now holds the start
    // date and the end box appears.
    s.select(NewChartDlg::kRangeCombo, 1);
    start = s.text(NewChartDlg::kCountOrStart);
    end = s.text(NewChartDlg::kEnd);
    EXPECT_TRUE(s.visible(NewChartDlg::kEnd));
    s.setText(NewChartDlg::kBarWeight, "0");
    EXPECT_TRUE(s.visible(NewChartDlg::kBarWeight));
    // The zero must still be in the box when OK is pressed. A correction to 1 at this point would
    // hide the refusal being tested.
    EXPECT_EQ(s.text(NewChartDlg::kBarWeight), "0");
    s.click(IDOK);
    // A refused OK leaves the session running, so the dialog still needs the Cancel below to
    // close.
    stayedOpen = !s.ended();
    s.click(IDCANCEL);
    return s.answer();
  };
  {
    NewChartDlg dlg(frame(), -1, nullptr, nullptr, &record);
    dlg.modal();
  }
  onSession = nullptr;
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a bar weight greater than zero."});
  const Date today;
  Date noon;
  noon.setDate(std::atoi(today.format("%d")), std::atoi(today.format("%m")), std::atoi(today.format("%Y")));
  Date back = noon;
  // The default range ends today and starts five trading days earlier, counting weekdays: from a
  // Wednesday, the Wednesday of the week before.
  back.subTradingDays(5, MASK_WEEKDAYS);
  EXPECT_EQ(end, noon.format("%x"));
  EXPECT_EQ(start, back.format("%x"));
  // The range is the application's, also for an event's record; Cancel
  // stores the shown dates as dates.
  EXPECT_EQ(studies::intradayRange().start, back.value);
  EXPECT_EQ(studies::intradayRange().end, noon.value);
  EXPECT_EQ(record.rangeMode[1], studies::kRangeModeDates);
  // The refused 0 is stored as 1 on Cancel, the same replacement that text gets. Index 1 belongs
  // to tab 2.
  EXPECT_EQ(record.barWeight[1], 1);
}

// ----- Rows, styles and templates -----------------------------------------------------------

TEST_F(NewChartTest, TwentyFiveRowsOpenTheFirstTwentyAfterOneMessage) {
  writeList(25);
  lastChosenIsFirstRow();
  const std::string before = cwd();
  const int16_t r = newChart([](DialogSession& s, NewChartDlg& d) {
    EXPECT_EQ(d.tree()->count(), 25);
    // Index -1 selects every row, which puts the selection five over the limit of 20.
    d.tree()->selectItem(-1);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  // One message covers all five dropped rows, and OK then carries on instead of keeping the dialog
  // open.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "You may only select 20 securities at a time.  Only the first 20 charts will be opened.");
  std::vector<std::string> expected;
  for (int k = 0; k < 20; ++k) {
    char sym[8];
    std::snprintf(sym, sizeof sym, "S%02d", k);
    expected.push_back(sym);
  }
  EXPECT_EQ(windowSymbols(), expected);
  // Opening charts must leave the process's working directory as it was, since relative paths
  // elsewhere depend on it.
  EXPECT_EQ(cwd(), before);
}

TEST_F(NewChartTest, TemplatesAreListedSortedAndRefusalsReleaseWhatTheyLoaded) {
  writeList(3);
  writeTemplate("PAIR.TPL", 2, "Two together");
  writeTemplate("alpha.tpl", 1, "Alpha one");
  lastChosenIsFirstRow();
  const std::string before = cwd();
  // Taken after the templates are written, so that securities already registered by then do not
  // count against the refusal.
  const size_t loaded = appSecurityLoader->registeredCount();
  std::vector<std::string> entries;
  size_t heldAfterRefusal = 0;
  bool stayedOpen = false;
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    entries = s.items(NewChartDlg::kStyleList);
    // 5 + n names the n-th file of the sorted listing.
    const int pair = entryOfStyle(s, 6);
    ASSERT_GE(pair, 0);
    s.select(NewChartDlg::kStyleList, pair);
    d.tree()->selectItem(0);
    // One row is too few for a template of two securities, so this OK is refused with message 470.
    s.click(IDOK);
    stayedOpen = !s.ended();
    // Read before the second OK, which loads securities again and keeps them for the new window.
    heldAfterRefusal = appSecurityLoader->registeredCount();
    EXPECT_TRUE(d.isCombinedChart());
    d.tree()->selectItem(0);
    d.tree()->selectItem(1);
    s.click(IDOK);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(heldAfterRefusal, loaded) << "the refused load was released";
  EXPECT_EQ(r, 1);
  // Four built-in styles come first, so the two templates are entries 4 and 5.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_NE(entries[4].find("Alpha one"), std::string::npos);
  EXPECT_NE(entries[5].find("Two together"), std::string::npos);
  EXPECT_EQ(boxes, std::vector<std::string>{app::idText(470)});
  // One combined window, each security once.
  EXPECT_EQ(windowSymbols(), std::vector<std::string>{"S00+S01"});
  // Only the file name is remembered, without the template directory.
  EXPECT_EQ(appSettingsArchive.lastTemplateName.str(), "PAIR.TPL");
  EXPECT_EQ(cwd(), before);
}

TEST_F(NewChartTest, AOneSecurityTemplateWithThreeSecuritiesOpensThreeWindows) {
  writeList(3);
  writeTemplate("ONE.TPL", 1, "One alone");
  lastChosenIsFirstRow();
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    // With a single template in the directory its style number is 5 + 0.
    s.select(NewChartDlg::kStyleList, entryOfStyle(s, 5));
    for (int k = 0; k < 3; ++k) d.tree()->selectItem(k);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  // A template of one security is applied to each selected security in turn, so three rows are
  // neither refused nor combined in one window.
  EXPECT_EQ(windowSymbols(), (std::vector<std::string>{"S00", "S01", "S02"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NewChartTest, TheIntradayTabsAllowOneRowAndListNoPointAndFigure) {
  writeList(4);
  zevtest::Picture pic;
  RECT tree{}, styles{};
  newChart([&](DialogSession& s, NewChartDlg& d) {
    EXPECT_EQ(s.items(NewChartDlg::kStyleList).size(), 4u);
    EXPECT_GE(entryOfStyle(s, studies::kPointFigureStyle), 0);
    GetWindowRect(s.item(NewChartDlg::kTree), &tree);
    // The two corners of the rectangle are mapped as two points, from screen to dialog
    // coordinates, to be looked up in the dialog's picture.
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&tree), 2);
    GetWindowRect(s.item(NewChartDlg::kStyleList), &styles);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&styles), 2);
    // The inner function is called at once, because the picture can only be taken while the dialog
    // is open.
    pic = zevtest::loadPng([&] {
      const std::string path = zevtest::artifactDir() + "/newchart_dialog.png";
      s.savePng(path);
      return path;
    }());
    for (int k = 0; k < 3; ++k) d.tree()->selectItem(k);
    clickTab(s, 1);
    // Moving from the daily tab to an intraday one drops the three selected rows, so a multiple
    // selection cannot be carried over.
    EXPECT_EQ(d.tree()->selectedCount(), 0);
    s.click(IDCANCEL);
  });
  ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
  // Rows of dark text in the tree, the style names in the list.
  EXPECT_TRUE(zevtest::holds(pic, tree, RGB(0, 0, 0), 40));
  EXPECT_TRUE(zevtest::holds(pic, styles, RGB(0, 0, 0), 40));
  EXPECT_TRUE(chartWindows(frame()->mdiClientWindow()).empty());
  // Opened on an intraday tab the styles leave point and figure out.
  appSettingsArchive.newChartOption = 2;
  newChart([&](DialogSession& s, NewChartDlg& d) {
    EXPECT_EQ(d.currentTab(), 2);
    EXPECT_EQ(s.items(NewChartDlg::kStyleList).size(), 3u);
    EXPECT_LT(entryOfStyle(s, studies::kPointFigureStyle), 0);
    s.click(IDCANCEL);
  });
}

TEST_F(NewChartTest, AnEmptyListShowsOneRowAndLeavesOKDisabled) {
  // An empty list is still installed. lastChosenIsFirstRow is not called because there is no first
  // item to read an id from.
  writeList(0);
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    // The single row is a notice, not a security, which is why OK stays disabled with a row
    // showing.
    ASSERT_EQ(d.tree()->count(), 1);
    EXPECT_EQ(d.tree()->itemText(d.tree()->itemAt(0)), app::idText(1119));
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_EQ(d.infoLine()->shownText().str(), app::idText(1117));
    s.click(IDCANCEL);
  });
  EXPECT_EQ(r, 0);
}

// The list's companion is made at the first fill with the dialog's tree, list
// and a copy of its selection, and a refill keeps it.
TEST_F(NewChartTest, TheListsCompanionIsMadeAtTheFirstFillAndKeptOnARefill) {
  writeList(3);
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    UpdateSecListManager* m = d.listManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tree(), d.tree());
    EXPECT_EQ(m->list(), list.get());
    ASSERT_NE(m->selection(), nullptr);
    // The companion must hold its own copy, so its address has to differ from that of the dialog's
    // selection.
    EXPECT_NE(m->selection(), &d.selection());
    EXPECT_EQ(m->selection()->showSymbol, 1);
    EXPECT_EQ(m->selection()->showEndDate, 1);
    HWND sort = s.item(NewChartDlg::kSortCombo);
    // Picks an entry that is not current, so the sort order really changes: 0 gives 1, and 2 gives
    // 0.
    const int other = int(SendMessage(sort, CB_GETCURSEL, 0, 0)) == 0 ? 1 : 0;
    s.select(NewChartDlg::kSortCombo, other);
    EXPECT_EQ(list->sortKey(), int32_t(SendMessage(sort, CB_GETITEMDATA, WPARAM(other), 0)));
    EXPECT_EQ(d.tree()->count(), 3);
    // The pointer must be the same one as before the refill; a newly made companion would fail
    // here.
    EXPECT_EQ(d.listManager(), m);
    s.click(IDCANCEL);
  });
  EXPECT_EQ(r, 0);
}

TEST_F(NewChartTest, TypingSelectsAtOnceAndScrollsAfterHalfASecond) {
  writeList(40);
  platform::ManualClock clock(1000);
  // Declared after the clock it installs, so it is destroyed first and the program never keeps a
  // clock that is gone.
  platform::ScopedClock useClock(clock);
  int32_t selectedAtOnce = -1;
  std::string shownBefore, shownAfter;
  newChart([&](DialogSession& s, NewChartDlg& d) {
    s.click(NewChartDlg::kBySymbol);
    // The spaces around the symbol must not prevent the match.
    s.setText(NewChartDlg::kSearch, " S35 ");
    selectedAtOnce = d.tree()->firstSelected();
    // A row's text is asked for when it is drawn: row 35 is not yet in view.
    clock.advance(499);
    // Painting is forced so that an empty text means the row is out of view, not that drawing is
    // still pending.
    UpdateWindow(d.tree()->hwnd());
    shownBefore = d.tree()->itemText(d.tree()->itemAt(35));
    // This completes 500 milliseconds since the typing. The list scrolls, and the repaint below
    // asks for the text of row 35.
    clock.advance(1);
    UpdateWindow(d.tree()->hwnd());
    shownAfter = d.tree()->itemText(d.tree()->itemAt(35));
    // The data directory stays reachable after the search is erased.
    s.setText(NewChartDlg::kSearch, "");
    EXPECT_TRUE(s.enabled(NewChartDlg::kDataDirButton));
    s.click(IDCANCEL);
  });
  EXPECT_EQ(selectedAtOnce, 35);
  EXPECT_EQ(shownBefore, "");
  EXPECT_NE(shownAfter.find("S35"), std::string::npos);
  // The row found by typing is remembered as the last security even though the search was erased
  // and the dialog cancelled.
  EXPECT_EQ(studies::lastSecurityId(), int32_t(list->itemAt(35)->securityId));
}

TEST_F(NewChartTest, ShowingTheLastPeriodsStartsADailyChartThatManyPeriodsBeforeItsEnd) {
  writeList(2, 120);
  lastChosenIsFirstRow();
  appSettingsArchive.loadSecondRangeMode = 1;
  // The 120 records leave ample data before the 30 periods asked for, so the start is decided by
  // the count and not by the first record.
  appSettingsArchive.loadSecondRangeCount = 30;
  const int16_t r = newChart([](DialogSession& s, NewChartDlg&) { s.click(IDOK); });
  EXPECT_EQ(r, 1);
  const std::vector<ChartMdi*> windows = chartWindows(frame()->mdiClientWindow());
  ASSERT_EQ(windows.size(), 1u);
  Chart* c = windows[0]->getChart();
  ASSERT_NE(c, nullptr);
  Security* s = c->getSecurities().front();
  Date expected = s->endDate();
  // Moves the date back in place by the security's own periods, so the expected start follows its
  // weekday calendar.
  s->subPeriods(expected, 30);
  ASSERT_NE(c->startupRecord, nullptr);
  EXPECT_EQ(c->startupRecord->start.value, expected.value);
  EXPECT_EQ(c->startupRecord->end.value, s->endDate().value);
}

TEST_F(NewChartTest, FileNewChartRunsTheDialogFromTheFrame) {
  writeList(2);
  lastChosenIsFirstRow();
  int shown = 0;
  onSession = [&](DialogSession& s) -> INT_PTR {
    // newChart is bypassed here, so this handler has to turn other dialogs away itself.
    if (s.caption() != kCaption) return -1;
    ++shown;
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_TRUE(commandState(ID_NEW_CHART).enabled);
  // Sends the menu command to the frame, which also covers the command's routing; the other tests
  // call the dialog directly.
  frame()->SendMessage(WM_COMMAND, ID_NEW_CHART);
  pump();
  onSession = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(windowSymbols(), std::vector<std::string>{"S00"});
}

TEST(CommonDateRange, NarrowsToTheSharedDates) {
  // Builds a security covering whole years, from 1 January of y0 to 31 December of y1.
  auto sec = [](int y0, int y1) {
    auto s = std::make_unique<Security>();
    s->startDate().setDate(1, 1, y0);
    s->endDate().setDate(31, 12, y1);
    return s;
  };
  const struct {
    std::vector<std::pair<int, int>> years;
    int start, end;
    int16_t answer;
  } cases[] = {{{{1995, 1999}, {1997, 2001}}, 1997, 1999, 1},
               {{{1995, 1999}}, 1995, 1999, 1},
               {{{1995, 1999}, {2001, 2003}}, 1995, 1999, 0}};
  for (const auto& c : cases) {
    // This vector owns the securities and the other only borrows them. Each lives on the heap, so
    // the borrowed pointers stay valid as this vector grows.
    std::vector<std::unique_ptr<Security>> owned;
    std::vector<Security*> all;
    for (auto [a, b] : c.years) {
      owned.push_back(sec(a, b));
      all.push_back(owned.back().get());
    }
    Date start, end;
    EXPECT_EQ(NewChartDlg::commonDateRange(all, start, end), c.answer);
    EXPECT_EQ(std::atoi(start.format("%Y")), c.start);
    EXPECT_EQ(std::atoi(end.format("%Y")), c.end);
  }
}

}  // namespace
