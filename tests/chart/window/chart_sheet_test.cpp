// The chart window's data sheet, fundamentals, system results and chart
// settings commands in the real main frame, with the program's own data
// sheet window and dialogs answered through the modal hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chart_dialogs.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "chart/price.h"
#include "frame_env.h"
#include "recording_opener.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"
#include "realtime/fundreport.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "studies/dialogs/load_options_dlg.h"
#include "studies/dialogs/rt_options_dlg.h"
#include "support/pictures.h"
#include "systest/system_test_plot.h"

namespace {

using charttest::Kind;

enum : UINT {
  kChartSettings = 45065,
  kDataSheet = 53157,
  kSystemResults = 54234,
  kFundamentals = 54665,
};

// An indicator of the tests' own: a composite of two lines.
class IndicatorStandIn : public CompositePlot {
 public:
  VStream& getTitle(int16_t) override { return title; }
  VStream title{"Momentum Oscillator"};
};

// A report that records what the chart asks of it.
class FakeReport : public secmaint::FundamentalsReport {
 public:
  FakeReport(Security* s, VObject* c, VMethod m) : shown(s), client(c), closed(m) {}
  void setSecurity(Security* s, VDictionary*) override { shown = s; }
  void focus() override { ++focused; }
  void destroy() override {
    ++destroyed;
    gone = true;
  }
  // The user closes it: it asks its client.
  bool userCloses() { return client->perform(closed, this) != 0; }
  Security* shown;
  VObject* client;
  VMethod closed;
  int focused = 0, destroyed = 0;
  bool gone = false;
};

class ChartSheetTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/charts");
    ASSERT_TRUE(charttest::writeAll(folder));
    answers = std::make_unique<platform::ScopedModalResponder>(
        [this](const platform::ModalRequest& r) -> INT_PTR { return answer(r); });
  }
  void TearDown() override {
    answers.reset();
    FrameTest::TearDown();
  }
  INT_PTR answer(const platform::ModalRequest& r) {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return boxAnswer;
    }
    if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object)) {
      auto* s = static_cast<platform::DialogSession*>(r.object);
      dialogs.push_back(s->caption());
      if (onDialog) onDialog(*s);
      if (!s->ended()) s->end(IDCANCEL);
      return s->answer();
    }
    return IDCANCEL;
  }
  ChartMdi* open(Kind k) {
    auto* record = new DateRange;
    Security* s = charttest::load(*appSecurityLoader, folder, k);
    EXPECT_NE(s, nullptr);
    record->securities.push_back(s);
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    ::MoveWindow(w->m_hWnd, 0, 0, 800, 520, TRUE);
    pump();
    return w;
  }
  void command(UINT id) {
    frame()->SendMessage(WM_COMMAND, id);
    pump();
  }
  static SheetMdiDoc* sheetOf(ChartMdi* w) { return dynamic_cast<SheetMdiDoc*>(w->dataSheet); }
  static std::vector<std::string> titles(ChartMdi* w) {
    std::vector<std::string> out;
    SheetMdiDoc* sheet = sheetOf(w);
    for (int c = 0; sheet && c < sheet->grid->gridColumns; ++c) {
      VString t;
      out.push_back(w->getSheetColumnTitle(c, &t) ? t.str() : "(none)");
    }
    return out;
  }
  // A cell as the sheet reads it: its kind and value.
  static int32_t cell(ChartMdi* w, int row, int column, float* value = nullptr) {
    float v = 0;
    int32_t kind = 0;
    sheetOf(w)->grid->getCell(&v, row, column, &kind);
    if (value) *value = v;
    return kind;
  }
  Price* pricePlot(Chart* c) { return c->findPlot<Price>(); }

  std::string folder;
  std::unique_ptr<platform::ScopedModalResponder> answers;
  std::function<void(platform::DialogSession&)> onDialog;
  INT_PTR boxAnswer = IDOK;
};

// ----- The data sheet ---------------------------------------------------------------------------

TEST_F(ChartSheetTest, APriceAndAVolumePlotGiveSevenTitledColumnsAndRowsOutsideAPlotAreEmpty) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(commandState(kDataSheet).enabled);
  command(kDataSheet);
  SheetMdiDoc* sheet = sheetOf(w);
  ASSERT_NE(sheet, nullptr);
  Security* s = c->getPrimarySecurity();
  VString volume;
  Plot* volumePlot = c->getGraphWindows().at(1)->getPlots().front();
  volume = volumePlot->getTitle(1).str().c_str();
  EXPECT_EQ(titles(w), (std::vector<std::string>{"Date", "Open", "High", "Low", "Close", "open int", volume.str()}));
  // Record 5: its date, prices and volume; open interest in thousands.
  float v = 0;
  EXPECT_EQ(cell(w, 5, 0, &v), 6);
  uint32_t date = 0;
  sheet->grid->getCell(&date, 5, 0, nullptr);
  EXPECT_EQ(DateValue(date), s->dateAt(5));
  EXPECT_EQ(cell(w, 5, 1, &v), 3);
  EXPECT_FLOAT_EQ(v, s->openAt(5));
  EXPECT_EQ(cell(w, 5, 4, &v), 3);
  EXPECT_FLOAT_EQ(v, s->closeAt(5));
  EXPECT_EQ(cell(w, 5, 5, &v), 3);
  EXPECT_FLOAT_EQ(v, float(s->openIntAt(5)) / 1000.0f);
  EXPECT_EQ(cell(w, 5, 6, &v), 3);
  EXPECT_FLOAT_EQ(v, float(s->volumeAt(5)));
  // A line of ten values from record 100: empty before and after.
  auto* series = new DataArray;
  for (int i = 0; i < 10; ++i) series->putAt(i, 30.0f + float(i));
  series->setStartDate(Date(s->dateAt(100)));
  series->setEndDate(Date(s->dateAt(109)));
  auto* line = new ArrayPlot(series, RGB(255, 0, 0), 0, 1, 0, 0, nullptr);
  boxAnswer = IDYES;  // into the price pane, out of proportion or not
  c->getGraphWindows().front()->addPlot(line, 1, 0);
  pump();
  ASSERT_EQ(sheet->grid->gridColumns, 8) << "a plot added reaches the open sheet";
  // Its column follows the price plot's, in the pane's order.
  EXPECT_EQ(cell(w, 99, 6), 7);
  EXPECT_EQ(cell(w, 100, 6, &v), 3);
  EXPECT_FLOAT_EQ(v, 30.0f);
  EXPECT_EQ(cell(w, 109, 6, &v), 3);
  EXPECT_FLOAT_EQ(v, 39.0f);
  EXPECT_EQ(cell(w, 110, 6), 7);
  EXPECT_EQ(cell(w, 110, 7, &v), 3);
  EXPECT_FLOAT_EQ(v, float(s->volumeAt(110)));
  // What a person sees: the sheet in front with its headings and values.
  const zevtest::Picture p = zevtest::saveWindowPicture(sheet->m_hWnd, "chart_data_sheet");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p, 0.01));
  // The heading row carries the column titles in black on the button face.
  const RECT headings{0, 0, p.width, 18};
  EXPECT_TRUE(zevtest::holds(p, headings, RGB(0, 0, 0), 40));
  EXPECT_TRUE(zevtest::holds(p, headings, ::GetSysColor(COLOR_BTNFACE), 200));
  // The line goes: the sheet no longer has its column.
  w->MDIActivate();
  pump();
  c->setSelection(line, 0);
  command(49396);
  EXPECT_EQ(sheet->grid->gridColumns, 7);
  w->free();
  pump();
}

TEST_F(ChartSheetTest, AnIntradaySheetDatesEachRowByTheEndOfItsBar) {
  ChartMdi* w = open(Kind::Minute5);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  Security* s = c->getPrimarySecurity();
  // Until the server has answered the security, there is no sheet.
  s->rtDisabled = 0;
  EXPECT_FALSE(commandState(kDataSheet).enabled);
  s->rtDisabled = 1;
  command(kDataSheet);
  ASSERT_NE(sheetOf(w), nullptr);
  VString title;
  ASSERT_TRUE(w->getSheetColumnTitle(0, &title));
  EXPECT_EQ(title.str(), app::loadString(5223));
  for (int row : {0, 1, 5}) {
    uint32_t date = 0;
    ASSERT_EQ(sheetOf(w)->grid->getCell(&date, row, 0, nullptr), 1);
    // A bar's record is stamped at its last second; the row shows the
    // bar's end, on the five-minute mark.
    EXPECT_EQ(int64_t(date) - int64_t(s->dateAt(row)), 1) << row;
    EXPECT_EQ(date % 300, 0u) << row;
  }
  w->free();
  pump();
}

TEST_F(ChartSheetTest, TwoPricePlotsArePrefixedAndAnIndicatorsMembersNumbered) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  Security* second = charttest::load(*appSecurityLoader, folder, Kind::CloseOnly);
  ASSERT_NE(second, nullptr);
  auto* price = new Price(second, RGB(0, 0, 255), 0, 1, RGB(255, 255, 0));
  c->getGraphWindows().front()->addPlot(price, 1, 0);
  auto* indicator = new IndicatorStandIn;
  Security* s = c->getPrimarySecurity();
  indicator->addPlot(new ArrayPlot(new DataArray(s, 'C'), RGB(255, 0, 0), 0, 1, 0, 0, nullptr));
  indicator->addPlot(new ArrayPlot(new DataArray(s, 'H'), RGB(0, 255, 0), 0, 1, 0, 0, nullptr));
  c->getGraphWindows().at(1)->addPlot(indicator, 1, 0);
  pump();
  command(kDataSheet);
  ASSERT_NE(sheetOf(w), nullptr);
  const std::vector<std::string> t = titles(w);
  ASSERT_EQ(t.size(), 14u) << ::testing::PrintToString(t);
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
            (std::vector<std::string>{"Date", "o-DLY", "h-DLY", "l-DLY", "c-DLY", "oi-DLY"}));
  EXPECT_EQ(std::vector<std::string>(t.begin() + 6, t.begin() + 11),
            (std::vector<std::string>{"o-CLS", "h-CLS", "l-CLS", "c-CLS", "oi-CLS"}));
  EXPECT_EQ(std::vector<std::string>(t.begin() + 12, t.end()), (std::vector<std::string>{"Moment-p1", "Moment-p2"}));
  // The indicator builds its lines again without telling its pane (as a
  // formula plot does): the sheet reads the new line, never the old ones.
  for (uint32_t i = 0; i < indicator->memberCount(); ++i) indicator->memberAt(i)->free();
  indicator->members.removeAll();
  indicator->currentMember = nullptr;
  auto* fresh = new DataArray;
  for (int i = 0; i < s->recordCount; ++i) fresh->putAt(i, 1000.0f + float(i));
  fresh->setStartDate(Date(s->dateAt(0)));
  fresh->setEndDate(Date(s->dateAt(s->recordCount - 1)));
  indicator->addPlot(new ArrayPlot(fresh, RGB(0, 0, 255), 0, 1, 0, 0, nullptr));
  float v = 0;
  EXPECT_EQ(cell(w, 7, 12, &v), 3);
  EXPECT_FLOAT_EQ(v, 1007.0f);
  EXPECT_EQ(cell(w, 7, 13), 7);
  VString gone;
  EXPECT_FALSE(w->getSheetColumnTitle(13, &gone));
  // Fundamentals with two price plots and nothing selected: which one is
  // asked for, and no report opens; with one selected, its security's.
  std::vector<Security*> reported;
  secmaint::ScopedFundamentalsReportMaker maker(
      [&](Security* shown, VDictionary*, VObject* client, VMethod closed) -> secmaint::FundamentalsReport* {
        reported.push_back(shown);
        return new FakeReport(shown, client, closed);
      });
  w->MDIActivate();
  pump();
  c->setSelection(nullptr, 0);
  boxes.clear();
  command(kFundamentals);
  EXPECT_EQ(boxes, std::vector<std::string>{app::loadString(5556)});
  EXPECT_TRUE(reported.empty());
  c->setSelection(price, 0);
  command(kFundamentals);
  EXPECT_EQ(reported, std::vector<Security*>{second});
  auto* report = static_cast<FakeReport*>(w->fundamentalsWindow);
  w->free();
  pump();
  EXPECT_TRUE(report && report->gone);
  delete report;
  pump();
  appSecurityLoader->release(second);
}

TEST_F(ChartSheetTest, TheCommandTwiceActivatesTheOpenSheetAndARefreshAddsTheBlankPeriods) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  ASSERT_GT(w->blankBars, 0);
  command(kDataSheet);
  SheetMdiDoc* sheet = sheetOf(w);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 1);
  const int32_t rows = sheet->grid->gridRows;
  // The chart in front again, the command again: the same sheet comes up.
  w->MDIActivate();
  pump();
  command(kDataSheet);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 1);
  EXPECT_EQ(sheetOf(w), sheet);
  EXPECT_TRUE(sheet->isActive());
  // A refresh counts the blank bars at the right as rows too.
  w->refreshDataSheet();
  EXPECT_EQ(sheet->grid->gridRows, rows + w->blankBars);
  float v = 0;
  EXPECT_EQ(cell(w, rows + w->blankBars - 1, 1, &v), 7) << "a blank period has no prices";
  // Closing the sheet tells the chart, which opens a new one next time.
  sheet->free();
  pump();
  EXPECT_EQ(w->dataSheet, nullptr);
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
  w->free();
  pump();
}

TEST_F(ChartSheetTest, ClosingTheChartClosesItsSheetAndItsFundamentalsReport) {
  std::vector<FakeReport*> reports;
  secmaint::ScopedFundamentalsReportMaker maker(
      [&](Security* s, VDictionary*, VObject* client, VMethod closed) -> secmaint::FundamentalsReport* {
        reports.push_back(new FakeReport(s, client, closed));
        return reports.back();
      });
  ChartMdi* w = open(Kind::Daily);
  Security* s = w->getChart()->getPrimarySecurity();
  EXPECT_TRUE(commandState(kFundamentals).enabled);
  command(kFundamentals);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->shown, s);
  // Again: the open report is pointed at it and focused, none is added.
  command(kFundamentals);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->focused, 1);
  // The user closes it: the chart forgets it, and the next command opens another.
  EXPECT_TRUE(reports[0]->userCloses());
  EXPECT_EQ(w->fundamentalsWindow, nullptr);
  command(kFundamentals);
  ASSERT_EQ(reports.size(), 2u);
  command(kDataSheet);
  ASSERT_NE(sheetOf(w), nullptr);
  // The chart window goes first: both of its windows go with it, so
  // neither can call it back afterwards.
  w->free();
  pump();
  EXPECT_EQ(SheetMdiDoc::openSheetCount(), 0);
  EXPECT_EQ(reports[1]->destroyed, 1);
  EXPECT_EQ(reports[0]->destroyed, 0);
  for (FakeReport* r : reports) delete r;
}

// The program's report windows on the screen, by their class.
std::vector<DynRTFundUpdateReportWin*> reportWindows() {
  std::vector<DynRTFundUpdateReportWin*> out;
  ::EnumWindows(
      [](HWND h, LPARAM list) -> BOOL {
        if (auto* r = dynamic_cast<DynRTFundUpdateReportWin*>(VWindow::of(h)))
          reinterpret_cast<std::vector<DynRTFundUpdateReportWin*>*>(list)->push_back(r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

TEST_F(ChartSheetTest, TheRealFundamentalsReportOpensForTheChartsSecurityAndGoesWithTheChart) {
  ChartMdi* w = open(Kind::Daily);
  Security* s = w->getChart()->getPrimarySecurity();
  command(kFundamentals);
  ASSERT_NE(w->fundamentalsWindow, nullptr);
  std::vector<DynRTFundUpdateReportWin*> shown = reportWindows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->shownSecurity(), s);
  ASSERT_FALSE(shown[0]->lines().empty());
  const zevtest::Picture p = zevtest::saveWindowPicture(shown[0]->hwnd(), "chart_current_fundamentals");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p, 0.01));
  w->free();
  pump();
  EXPECT_TRUE(reportWindows().empty()) << "the report went with its chart";
  // The program still runs and another chart opens its own report.
  ChartMdi* again = open(Kind::Daily);
  command(kFundamentals);
  EXPECT_NE(again->fundamentalsWindow, nullptr);
  again->free();
  pump();
}

// ----- System results --------------------------------------------------------------------------

TEST_F(ChartSheetTest, SystemResultsShowsTheChartsTestOrOffersToSetOneUp) {
  charttest::RecordingOpener opener;
  chart::ScopedDialogOpener withOpener(&opener);
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  EXPECT_TRUE(commandState(kSystemResults).enabled);
  // Without a test: the question, No does nothing, Yes opens the tester.
  boxAnswer = IDNO;
  command(kSystemResults);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::loadString(5140));
  EXPECT_TRUE(opener.kinds.empty());
  boxAnswer = IDYES;
  command(kSystemResults);
  EXPECT_EQ(opener.kinds, std::vector<chart::DialogKind>{chart::DialogKind::SystemTester});
  // With one: its report, and no question.
  auto* test = new SystemTestPlot;
  test->setSecurity(c->getPrimarySecurity());
  c->getGraphWindows().at(1)->insertPlot(test);
  boxes.clear();
  command(kSystemResults);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  ASSERT_NE(app::StatusMonitors::main(), nullptr);
  EXPECT_NE(app::StatusMonitors::main()->testReport(), nullptr);
  app::StatusMonitors::main()->ShowSystemTestReport(false, nullptr);
  w->free();
  pump();
}

// ----- Chart settings --------------------------------------------------------------------------

TEST_F(ChartSheetTest, ChartSettingsChangeTheWindowAndPutTheApplicationsDefaultsBack) {
  ChartMdi* w = open(Kind::Daily);
  ASSERT_NE(w->getChart(), nullptr);
  const int32_t appSpaces = appSettingsArchive.loadCount, appCount = appSettingsArchive.loadFirstRangeCount;
  // Daily: the properties dialog shows the window's spaces; Cancel changes nothing.
  std::string shownSpaces;
  onDialog = [&](platform::DialogSession& s) {
    shownSpaces = s.text(LoadOptionsDlg::kSpacesEdit);
    s.click(IDCANCEL);
  };
  const int32_t blank = w->blankBars;
  dialogs.clear();
  EXPECT_TRUE(commandState(kChartSettings).enabled);
  command(kChartSettings);
  ASSERT_EQ(dialogs.size(), 1u) << ::testing::PrintToString(dialogs);
  EXPECT_EQ(shownSpaces, std::to_string(blank));
  EXPECT_EQ(w->blankBars, blank);
  // OK with 12 spaces: the window takes them, the defaults stay.
  onDialog = [&](platform::DialogSession& s) {
    s.setText(LoadOptionsDlg::kSpacesEdit, "12");
    s.click(IDOK);
  };
  w->setModified(0);
  command(kChartSettings);
  EXPECT_EQ(w->blankBars, 12);
  EXPECT_EQ(w->isModified(), 1);
  EXPECT_EQ(appSettingsArchive.loadCount, appSpaces);
  EXPECT_EQ(appSettingsArchive.loadFirstRangeCount, appCount);
  // The last 100 records: the chart's security is loaded again over them.
  onDialog = [&](platform::DialogSession& s) {
    s.setText(LoadOptionsDlg::kLoadCountEdit, "100");
    s.click(IDOK);
  };
  Security* before = w->getChart()->getPrimarySecurity();
  const int32_t records = before->recordCount;
  command(kChartSettings);
  Security* after = w->getChart()->getPrimarySecurity();
  EXPECT_EQ(w->requestedPeriods, 100);
  EXPECT_NE(after, before);
  EXPECT_LT(after->recordCount, records);
  EXPECT_GE(after->recordCount, 100);
  EXPECT_EQ(appSettingsArchive.loadFirstRangeCount, appCount);
  w->free();
  pump();
  // Intraday: the intraday dialog on the window's own settings.
  ChartMdi* m = open(Kind::Minute5);
  ASSERT_NE(m->getChart(), nullptr);
  const int32_t appIntradaySpaces = appSettingsArchive.intradaySpaces;
  dialogs.clear();
  onDialog = [&](platform::DialogSession& s) {
    s.setText(CRTOptionsDlg::kSpacesEdit, "7");
    s.click(IDOK);
  };
  command(kChartSettings);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Intra Day Chart Settings"});
  EXPECT_EQ(m->blankBars, 7);
  EXPECT_EQ(appSettingsArchive.intradaySpaces, appIntradaySpaces);
  // A custom trading day from 10:00 to 15:00: the window keeps it as its own.
  const auto appDay = std::make_tuple(appSettingsArchive.tradingDay, appSettingsArchive.tradingStart,
                                      appSettingsArchive.tradingClose);
  onDialog = [&](platform::DialogSession& s) {
    s.click(CRTOptionsDlg::kCustomDay);
    s.setText(CRTOptionsDlg::kStartHour, "10");
    s.setText(CRTOptionsDlg::kStartMinute, "0");
    s.setText(CRTOptionsDlg::kCloseHour, "15");
    s.setText(CRTOptionsDlg::kCloseMinute, "0");
    s.click(IDOK);
  };
  command(kChartSettings);
  EXPECT_EQ(m->ownSessionSettings, 1);
  EXPECT_EQ(m->sessionMode, 2);
  EXPECT_EQ(m->customSessionStart, 600);
  EXPECT_EQ(m->customSessionEnd, 900);
  EXPECT_NE(m->getChart(), nullptr);
  EXPECT_EQ(std::make_tuple(appSettingsArchive.tradingDay, appSettingsArchive.tradingStart,
                            appSettingsArchive.tradingClose),
            appDay);
  m->free();
  pump();
}

}  // namespace
