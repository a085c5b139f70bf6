// File > New Chart in the running program: the data kinds and their load
// settings, the security rows, styles and templates, OK's loading and its
// refusals, and the windows that open, driven as a user drives the dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mainframe_commands.h"
#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "frame_env.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"
#include "shell/windows/infoline.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/newchart_dlg.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;

constexpr const char* kCaption = "New Chart";

std::string cwd() {
  char buf[4096] = {};
  return getcwd(buf, sizeof buf) ? buf : "";
}

// A person's click on tab `tab` of the dialog's tab control.
void clickTab(DialogSession& s, int tab) {
  HWND tabs = s.item(NewChartDlg::kTabs);
  RECT r{0, 0, 0, 0};
  SendMessage(tabs, TCM_GETITEMRECT, WPARAM(tab), LPARAM(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(tabs, WM_LBUTTONUP, 0, at);
  s.pump();
}

// The chart windows of the frame.
std::vector<ChartMdi*> chartWindows(HWND client) {
  std::vector<ChartMdi*> out;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (auto* w = dynamic_cast<ChartMdi*>(VWindow::of(h))) out.push_back(w);
  return out;
}

class NewChartTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_NE(appSecurityLoader, nullptr);
    dataDir = tmp.file("nc/data");
    templateDir = tmp.file("nc/templates");
    std::filesystem::create_directories(dataDir);
    std::filesystem::create_directories(templateDir);
    savedList = appSecurityList;
    savedTemplates = appSettingsArchive.chartTemplateDirectory;
    appSettingsArchive.chartTemplateDirectory = templateDir.c_str();
    appSettingsArchive.loadFirstRangeMode = 0;
    appSettingsArchive.loadSecondRangeMode = 0;
    appSettingsArchive.newChartOption = 0;
    appSettingsArchive.newChartChoice = 0;
    appSettingsArchive.lastTemplateName = "";
    studies::lastSecurityId() = -1;
    studies::intradayRange() = {};
  }
  void TearDown() override {
    if (frame())
      for (ChartMdi* w : chartWindows(frame()->mdiClientWindow())) w->free();
    pump();
    appSecurityList = savedList;
    list.reset();
    appSettingsArchive.chartTemplateDirectory = savedTemplates;
    FrameTest::TearDown();
  }
  // n daily securities S00.. in the test's list, each of `records` records
  // from the first day plus k weeks.
  void writeList(int n, int records = 60) {
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    for (int k = 0; k < n; ++k) {
      Security s;
      char symbol[16], file[32];
      std::snprintf(symbol, sizeof symbol, "S%02d", k);
      std::snprintf(file, sizeof file, "/abc%04d.SEC", k + 1);
      s.symbol = symbol;
      s.name = (std::string("Name ") + symbol).c_str();
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      Date d{charttest::firstDay()};
      d.addPeriodUnits(5 * k, MASK_WEEKDAYS);
      for (int i = 0; i < records; ++i) {
        const float c = 20.0f + float(i % 7);
        charttest::append(s, charttest::record(d.value, c, c + 1, c - 1, c, 1000));
        d.addPeriodUnits(1, MASK_WEEKDAYS);
      }
      s.filePath = (dataDir + file).c_str();
      ASSERT_EQ(s.save(nullptr), 0);
      auto* item = new SecurityListItem;
      ASSERT_EQ(s.fillListItem(list.get(), item), 1);
      list->addItem(item, 1, 1, 1, 1, 1, 1);
    }
    appSecurityList = list.get();
  }
  // A template of `count` of the list's securities, written as name.
  void writeTemplate(const std::string& name, int count, const std::string& description) {
    auto* record = new DateRange;
    for (int k = 0; k < count; ++k)
      record->securities.push_back(appSecurityLoader->loadListItem(list.get(), k, 0, 0, 0, 1));
    record->start = record->securities.front()->startDate();
    record->end = record->securities.front()->endDate();
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    pump();
    w->setTitleText(description.c_str());
    ASSERT_TRUE(w->writeChartFile((templateDir + "/" + name).c_str()));
    w->free();
    pump();
  }
  // The dialog opens on the security chosen last: the first row's.
  void lastChosenIsFirstRow() { studies::lastSecurityId() = int32_t(list->itemAt(0)->securityId); }
  // Runs New Chart with the handler answering the dialog.
  int16_t newChart(std::function<void(DialogSession&, NewChartDlg&)> user) {
    onSession = [user](DialogSession& s) -> INT_PTR {
      if (s.caption() != kCaption) return -1;
      user(s, *static_cast<NewChartDlg*>(s.client));
      return s.answer();
    };
    const int16_t r = NewChartDlg::openCharts(frame(), appSecurityLoader);
    onSession = nullptr;
    pump();
    return r;
  }
  static int entryOfStyle(DialogSession& s, int32_t style) {
    HWND box = s.item(NewChartDlg::kStyleList);
    const int n = int(SendMessage(box, LB_GETCOUNT, 0, 0));
    for (int k = 0; k < n; ++k)
      if (int32_t(SendMessage(box, LB_GETITEMDATA, WPARAM(k), 0)) == style) return k;
    return -1;
  }
  std::vector<std::string> windowSymbols() {
    std::vector<std::string> out;
    for (ChartMdi* w : chartWindows(frame()->mdiClientWindow())) {
      std::string line;
      for (Security* s : w->getChart()->getSecurities()) line += (line.empty() ? "" : "+") + s->symbol.str();
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dataDir, templateDir;
  std::unique_ptr<SecurityList> list;
  SecurityList* savedList = nullptr;
  VPathString savedTemplates;
};

// ----- The data kinds ----------------------------------------------------------------------

TEST_F(NewChartTest, EachIntradayKindShowsAndKeepsItsOwnSettings) {
  writeList(3);
  ChartDataSettings record;  // bar weights 0, 15, 50; counts 2, 5, 5; bars 425, 100, 425
  std::vector<int32_t> codes;
  onSession = [&](DialogSession& s) -> INT_PTR {
    auto* d = static_cast<NewChartDlg*>(s.client);
    EXPECT_EQ(d->currentTab(), 0);
    EXPECT_FALSE(s.visible(NewChartDlg::kBarWeight));
    const struct {
      int tab;
      bool weightShown;
      const char* weight;
      const char* count;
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
    uint8_t option = 9;
    for (int tab : {1, 2, 3}) {
      clickTab(s, tab);
      d->intradayLoadParameters(code, option);
      codes.push_back(code);
      EXPECT_EQ(option, 0);
    }
    // Text in the bar weight is stored as 1 when the tab is left.
    s.setText(NewChartDlg::kBarWeight, "abc");
    clickTab(s, 0);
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
    s.select(NewChartDlg::kRangeCombo, 1);
    start = s.text(NewChartDlg::kCountOrStart);
    end = s.text(NewChartDlg::kEnd);
    EXPECT_TRUE(s.visible(NewChartDlg::kEnd));
    s.setText(NewChartDlg::kBarWeight, "0");
    EXPECT_TRUE(s.visible(NewChartDlg::kBarWeight));
    EXPECT_EQ(s.text(NewChartDlg::kBarWeight), "0");
    s.click(IDOK);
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
  back.subTradingDays(5, MASK_WEEKDAYS);
  EXPECT_EQ(end, noon.format("%x"));
  EXPECT_EQ(start, back.format("%x"));
  // The range is the application's, also for an event's record; Cancel
  // stores the shown dates as dates.
  EXPECT_EQ(studies::intradayRange().start, back.value);
  EXPECT_EQ(studies::intradayRange().end, noon.value);
  EXPECT_EQ(record.rangeMode[1], studies::kRangeModeDates);
  EXPECT_EQ(record.barWeight[1], 1);
}

// ----- Rows, styles and templates -----------------------------------------------------------

TEST_F(NewChartTest, TwentyFiveRowsOpenTheFirstTwentyAfterOneMessage) {
  writeList(25);
  lastChosenIsFirstRow();
  const std::string before = cwd();
  const int16_t r = newChart([](DialogSession& s, NewChartDlg& d) {
    EXPECT_EQ(d.tree()->count(), 25);
    d.tree()->selectItem(-1);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "You may only select 20 securities at a time.  Only the first 20 charts will be opened.");
  std::vector<std::string> expected;
  for (int k = 0; k < 20; ++k) {
    char sym[8];
    std::snprintf(sym, sizeof sym, "S%02d", k);
    expected.push_back(sym);
  }
  EXPECT_EQ(windowSymbols(), expected);
  EXPECT_EQ(cwd(), before);
}

TEST_F(NewChartTest, TemplatesAreListedSortedAndRefusalsReleaseWhatTheyLoaded) {
  writeList(3);
  writeTemplate("PAIR.TPL", 2, "Two together");
  writeTemplate("alpha.tpl", 1, "Alpha one");
  lastChosenIsFirstRow();
  const std::string before = cwd();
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
    s.click(IDOK);
    stayedOpen = !s.ended();
    heldAfterRefusal = appSecurityLoader->registeredCount();
    EXPECT_TRUE(d.isCombinedChart());
    d.tree()->selectItem(0);
    d.tree()->selectItem(1);
    s.click(IDOK);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(heldAfterRefusal, loaded) << "the refused load was released";
  EXPECT_EQ(r, 1);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_NE(entries[4].find("Alpha one"), std::string::npos);
  EXPECT_NE(entries[5].find("Two together"), std::string::npos);
  EXPECT_EQ(boxes, std::vector<std::string>{app::idText(470)});
  // One combined window, each security once.
  EXPECT_EQ(windowSymbols(), std::vector<std::string>{"S00+S01"});
  EXPECT_EQ(appSettingsArchive.lastTemplateName.str(), "PAIR.TPL");
  EXPECT_EQ(cwd(), before);
}

TEST_F(NewChartTest, AOneSecurityTemplateWithThreeSecuritiesOpensThreeWindows) {
  writeList(3);
  writeTemplate("ONE.TPL", 1, "One alone");
  lastChosenIsFirstRow();
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    s.select(NewChartDlg::kStyleList, entryOfStyle(s, 5));
    for (int k = 0; k < 3; ++k) d.tree()->selectItem(k);
    s.click(IDOK);
  });
  EXPECT_EQ(r, 1);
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
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&tree), 2);
    GetWindowRect(s.item(NewChartDlg::kStyleList), &styles);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&styles), 2);
    pic = zevtest::loadPng([&] {
      const std::string path = zevtest::artifactDir() + "/newchart_dialog.png";
      s.savePng(path);
      return path;
    }());
    for (int k = 0; k < 3; ++k) d.tree()->selectItem(k);
    clickTab(s, 1);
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
  writeList(0);
  const int16_t r = newChart([&](DialogSession& s, NewChartDlg& d) {
    ASSERT_EQ(d.tree()->count(), 1);
    EXPECT_EQ(d.tree()->itemText(d.tree()->itemAt(0)), app::idText(1119));
    EXPECT_FALSE(s.enabled(IDOK));
    EXPECT_EQ(d.infoLine()->shownText().str(), app::idText(1117));
    s.click(IDCANCEL);
  });
  EXPECT_EQ(r, 0);
}

TEST_F(NewChartTest, TypingSelectsAtOnceAndScrollsAfterHalfASecond) {
  writeList(40);
  platform::ManualClock clock(1000);
  platform::ScopedClock useClock(clock);
  int32_t selectedAtOnce = -1;
  std::string shownBefore, shownAfter;
  newChart([&](DialogSession& s, NewChartDlg& d) {
    s.click(NewChartDlg::kBySymbol);
    s.setText(NewChartDlg::kSearch, " S35 ");
    selectedAtOnce = d.tree()->firstSelected();
    // A row's text is asked for when it is drawn: row 35 is not yet in view.
    clock.advance(499);
    UpdateWindow(d.tree()->hwnd());
    shownBefore = d.tree()->itemText(d.tree()->itemAt(35));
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
  EXPECT_EQ(studies::lastSecurityId(), int32_t(list->itemAt(35)->securityId));
}

TEST_F(NewChartTest, ShowingTheLastPeriodsStartsADailyChartThatManyPeriodsBeforeItsEnd) {
  writeList(2, 120);
  lastChosenIsFirstRow();
  appSettingsArchive.loadSecondRangeMode = 1;
  appSettingsArchive.loadSecondRangeCount = 30;
  const int16_t r = newChart([](DialogSession& s, NewChartDlg&) { s.click(IDOK); });
  EXPECT_EQ(r, 1);
  const std::vector<ChartMdi*> windows = chartWindows(frame()->mdiClientWindow());
  ASSERT_EQ(windows.size(), 1u);
  Chart* c = windows[0]->getChart();
  ASSERT_NE(c, nullptr);
  Security* s = c->getSecurities().front();
  Date expected = s->endDate();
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
    if (s.caption() != kCaption) return -1;
    ++shown;
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_TRUE(commandState(ID_NEW_CHART).enabled);
  frame()->SendMessage(WM_COMMAND, ID_NEW_CHART);
  pump();
  onSession = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(windowSymbols(), std::vector<std::string>{"S00"});
}

TEST(CommonDateRange, NarrowsToTheSharedDates) {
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
