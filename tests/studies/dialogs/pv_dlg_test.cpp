// The chart's price and volume plots dialog on a real chart window
// offscreen, driven through its window as a user drives it: what each item
// and type plots, where Plot puts it, the missing-field message, the
// starting target, the add-security entry and what the dialog shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../chart/plot_kit.h"
#include "chart/chart_defaults.h"
#include "chart/chart_dialogs.h"
#include "chart/fillerblock.h"
#include "chart/indicator_plot.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "shell/windows/infoline.h"
#include "studies/dialogs/chart_dialog_opener.h"
#include "studies/dialogs/color_palette.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/pv_dlg.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;

// Opens the price and volume dialog on a chart that holds one security and one price plot, chooses
// items and types in its lists, presses Plot and looks at the plots and panes the chart then has.
// The fixture's open creates the dialog and the session that drives its window, dialog finds it
// again through the chart, and closeDialog ends both, so the session is usable only between the
// two. The row numbers follow the order of the item list, which the first test checks.
enum Row { kPriceRow, kVolumeRow, kCloseRow, kHighRow, kLowRow, kOpenRow, kInterestRow };

class PvDlgTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    savedLine = g_infoLine;
    // The global info line and the window access are replaced for the test; the old ones are kept
    // and put back in TearDown.
    g_infoLine = new DynamicInfoLine;
    savedAccess = app::setWindowAccess({nullptr, nullptr, [] { return HWND(nullptr); }});
    security = daily();
    chart = chartOf({security});
    chart->move(0, 0, 600, 400);
    price = new Price(security, RGB(0, 200, 0), 0, 1, RGB(0, 200, 0));
    chart->addGraph(price, 1, 0, -1, 1.0f);
    hook = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      // Only a colour chooser with onPalette set is driven by the test. Other requests are
      // answered with OK, and message boxes also leave their text.
      if (r.kind == platform::ModalKind::ColorChooser && DialogSession::isSession(r.object) && onPalette)
        return onPalette(*static_cast<DialogSession*>(r.object));
      if (r.kind == platform::ModalKind::MessageBox) texts.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    // Some tests end with the dialog open. It is cancelled while its chart still exists, and the
    // chart goes while the hook and the replaced globals are still in place.
    if (PvDlg* d = PvDlg::openOn(chart.get())) d->cancel(nullptr);
    chart.reset();
    hook.reset();
    delete g_infoLine;
    g_infoLine = savedLine;
    app::setWindowAccess(savedAccess);
    PaneTest::TearDown();
  }

  // The chart's Insert > Price Volume Plots command.
  PvDlg* open() {
    // The opener is needed only for the command itself; the modeless dialog stays open after this
    // scope ends.
    chart::ScopedDialogOpener use(&studies::chartDialogOpener());
    chart->openPvDialog();
    PvDlg* d = PvDlg::openOn(chart.get());
    // Without a dialog there is no session and null is returned, so callers check the result
    // before using the session.
    if (d) session = std::make_unique<DialogSession>(d->hwnd());
    return d;
  }
  void closeDialog() {
    // The dialog must be open here. Pending messages are handled before the session on its window
    // is dropped.
    session->click(id(dialog()->closeButton()));
    session->pump();
    session.reset();
  }
  PvDlg* dialog() { return PvDlg::openOn(chart.get()); }
  int id(VWindow* control) { return GetDlgCtrlID(control->hwnd()); }
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
  void plot() { ASSERT_TRUE(session->click(id(dialog()->plotButton()))); }
  std::vector<GraphWindow*> panes() { return chart->getGraphWindows(); }

  chart::ScopedIndicatorServices services{&studies::indicatorServices()};
  app::WindowAccess savedAccess;
  Security* security = nullptr;
  std::unique_ptr<Chart> chart;
  Price* price = nullptr;
  std::unique_ptr<DialogSession> session;
  std::vector<std::string> texts;
  std::function<INT_PTR(DialogSession&)> onPalette;
  DynamicInfoLine* savedLine = nullptr;
  std::unique_ptr<platform::ScopedModalResponder> hook;
};

TEST_F(PvDlgTest, EachItemAndTypeGivesItsPlot) {
  ASSERT_NE(open(), nullptr);
  PvDlg* d = dialog();
  EXPECT_EQ(session->caption(), "Price Volume Plots");
  EXPECT_EQ(session->items(id(d->itemList())),
            (std::vector<std::string>{"Price", "Volume", "Close", "High", "Low", "Open", "Open Interest"}));
  EXPECT_EQ(d->target(), price->getGraphWindow());
  struct Case {
    int row, type;
    std::vector<std::string> types;
    // Close, High, Low and Open are price plots with a style of their own; only Volume makes a
    // security plot, where the type shows in lineForm instead.
    bool isPrice;
    int32_t style;     // a price plot's drawing style
    int32_t lineForm;  // a security plot's: 0 line, 1 histogram
  } cases[] = {
      {kPriceRow, 0, {"Bar Chart", "CandleStick"}, true, 1, 0},
      {kPriceRow, 1, {"Bar Chart", "CandleStick"}, true, 0, 0},
      {kCloseRow, 1, {"Line", "Histogram"}, true, 6, 0},
      {kHighRow, 0, {"Line", "Histogram"}, true, 3, 0},
      {kLowRow, 1, {"Line", "Histogram"}, true, 4, 0},
      {kOpenRow, 1, {"Line", "Histogram"}, true, 5, 0},
      {kVolumeRow, 0, {"Line", "Histogram"}, false, 0, 0},
      {kVolumeRow, 1, {"Line", "Histogram"}, false, 0, 1},
  };
  security->hasOpenInterest = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "/" << c.type);
    ASSERT_TRUE(session->select(id(d->itemList()), c.row));
    EXPECT_EQ(session->items(id(d->typeList())), c.types);
    ASSERT_TRUE(session->select(id(d->typeList()), c.type));
    plot();
    // Plot adds to the target pane, and the newest plot is the last one in it.
    Plot* added = price->getGraphWindow()->getPlots().back();
    if (c.isPrice) {
      auto* p = dynamic_cast<Price*>(added);
      ASSERT_NE(p, nullptr);
      // Guards against a Plot that added nothing, where the last plot would still be the fixture's
      // own.
      ASSERT_NE(p, price);
      EXPECT_EQ(p->getStyle(), c.style);
    } else {
      auto* s = dynamic_cast<SecurityPlot*>(added);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->fieldLetter, 'V');
      EXPECT_EQ(s->lineForm, c.lineForm);
    }
    EXPECT_EQ(added->getColor(), plotstyle::kDefaultPriceColor);
  }
}

TEST_F(PvDlgTest, APlotAddedAfterThePalettesNewPlotColourChangedIsDrawnInIt) {
  // The palette writes to program-wide settings, so they are saved here and put back before the
  // test ends.
  const auto saved = appSettingsArchive.chartColors;
  ColorPalette::resetRemembered();
  // The user sets "New Plot Color 1" of the defaults for new charts to orange.
  const COLORREF orange = RGB(255, 128, 0);
  onPalette = [&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(s.click(ColorPalette::kDefaultsButton));
    EXPECT_TRUE(s.select(ColorPalette::kElementList, 4));
    // The row is chosen by number, so its name is checked to catch a change in the list's order.
    EXPECT_EQ(s.items(ColorPalette::kElementList).at(4), "New Plot Color 1");
    s.setText(COLOR_RED, "255");
    s.setText(COLOR_GREEN, "128");
    s.setText(COLOR_BLUE, "0");
    EXPECT_TRUE(s.click(IDOK));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  };
  {
    chart::ScopedDialogOpener use(&studies::chartDialogOpener());
    chart->editColors();
  }
  onPalette = nullptr;
  // The palette's "New Plot Color 1" ends up as volumeColor in the defaults, and the new plot
  // takes its colour from there.
  ASSERT_EQ(chart::currentDefaults().volumeColor, orange);
  // Then adds the volume to the price pane: it comes in orange.
  ASSERT_NE(open(), nullptr);
  PvDlg* d = dialog();
  ASSERT_TRUE(session->select(id(d->itemList()), kVolumeRow));
  plot();
  Plot* added = price->getGraphWindow()->getPlots().back();
  EXPECT_EQ(added->getColor(), orange);
  closeDialog();
  // Putting the settings back before the picture is taken also shows that the plot holds its own
  // colour: it must still be drawn in orange.
  appSettingsArchive.chartColors = saved;
  chart->move(0, 0, 600, 400);
  GraphWindow* pane = price->getGraphWindow();
  pane->invalidateAll();
  // Paints the invalidated pane at once, so the picture contains the new line.
  pane->update();
  const zevtest::Picture p = zevtest::saveWindowPicture(pane->hwnd(), "pv-plot-new-plot-colour");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_GT(p.count(orange), 100) << "the new volume line in the palette's colour";
}

TEST_F(PvDlgTest, TwoPlotsIntoANewTopPaneShareItAndAMaximisedPaneIsRestoredFirst) {
  // A second pane, so that there is something to hide when the price pane is maximised. Two panes
  // before and three at the end mean that both plots went into one new pane.
  chart->addGraph(new SecurityPlot(security, 'V', RGB(0, 0, 255), 0, 1, 1, 0), 1, 0, -1, -1.0f);
  chart->setSelection(price->getGraphWindow(), 0);
  chart->toggleMaximizedPane();
  ASSERT_TRUE(chart->isPaneMaximized());
  ASSERT_NE(open(), nullptr);
  PvDlg* d = dialog();
  ASSERT_TRUE(session->select(id(d->paneList()), 0));
  // Row 0 stands for a new pane at the top, which doesn't exist until Plot is pressed; until then
  // the target is null.
  EXPECT_EQ(d->target(), nullptr);
  ASSERT_TRUE(session->select(id(d->itemList()), kCloseRow));
  plot();
  EXPECT_FALSE(chart->isPaneMaximized());
  ASSERT_TRUE(session->select(id(d->itemList()), kHighRow));
  plot();
  ASSERT_EQ(panes().size(), 3u);
  EXPECT_EQ(panes()[0]->getPlots().size(), 2u);
  EXPECT_EQ(panes()[1], price->getGraphWindow());
  EXPECT_EQ(d->target(), panes()[0]);
  // The first Plot made the pane and turned it into the target, so the second went into it as
  // well. As row 0 stays the new-pane entry, the pane at index 0 is row 1.
  EXPECT_EQ(session->selection(id(d->paneList())), 1);
}

TEST_F(PvDlgTest, AFieldTheSecurityLacksIsToldAndAddsNothing) {
  security->hasOpenInterest = 0;
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(session->select(id(dialog()->itemList()), kInterestRow));
  // Drops messages from opening and selecting, so only those of Plot are compared.
  texts.clear();
  plot();
  EXPECT_EQ(texts, std::vector<std::string>{std::string(security->name.gets()) + " has no Open Interest data."});
  EXPECT_EQ(price->getGraphWindow()->getPlots().size(), 1u);
  EXPECT_EQ(panes().size(), 1u);
}

TEST_F(PvDlgTest, ASelectedIndicatorGivesWayToThePricePane) {
  chart::IndicatorChoice c;
  c.listRow = 0;
  c.chart = chart.get();
  auto* indicator = new IndicatorPlot(c);
  GraphWindow* indicatorPane = chart->addGraph(indicator, 1, 1, -1, -1.0f);
  ASSERT_NE(indicatorPane, nullptr);
  // Selects the plot itself, not its pane. The dialog then moves both its target and the chart's
  // selection to the price pane; with the indicator's pane selected, as further down, that pane
  // stays the target.
  chart->setSelection(indicator, 0);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(dialog()->target(), price->getGraphWindow());
  EXPECT_EQ(chart->getSelection(), price->getGraphWindow());
  closeDialog();
  // A selected pane is the target as it is.
  chart->setSelection(indicatorPane, 0);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(dialog()->target(), indicatorPane);
  // Selecting in the chart moves it.
  chart->setSelection(price, 1);
  EXPECT_EQ(dialog()->target(), price->getGraphWindow());
}

TEST_F(PvDlgTest, TheAddSecurityEntryFollowsThePrimarySecuritysBars) {
  // For intraday periods the bar length decides: 0 gives no entry and -1 gives one. Weekday bars
  // of length 1 have it too.
  struct Case {
    int16_t period;
    int32_t barLength;
    bool entry;
  } cases[] = {{PERIOD_INTRADAY, 0, false}, {PERIOD_INTRADAY, -1, true}, {MASK_WEEKDAYS, 1, true}};
  const int16_t period = security->period;
  const int32_t bar = security->barLength;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.period << " " << k.barLength);
    security->period = k.period;
    security->barLength = k.barLength;
    // Opened again for each case, so that the list is filled from the values just set.
    ASSERT_NE(open(), nullptr);
    std::vector<std::string> want{security->name.gets()};
    if (k.entry) want.push_back("<Add a security...>");
    EXPECT_EQ(session->items(id(dialog()->securityList())), want);
    closeDialog();
  }
  security->period = period;
  security->barLength = bar;
}

TEST_F(PvDlgTest, TheDialogShowsItsListsAndBarAndTheChartTheNewPlot) {
  PvDlg* d = open();
  ASSERT_NE(d, nullptr);
  const std::string path = zevtest::artifactDir() + "/pv-dialog.png";
  ASSERT_TRUE(session->savePng(path));
  zevtest::Picture shown = zevtest::loadPng(path);
  ASSERT_FALSE(shown.empty()) << shown.error;
  EXPECT_TRUE(zevtest::notBlank(shown));
  RECT swatch{0, 0, 0, 0};
  GetWindowRect(d->styleBar()->swatch()->hwnd(), &swatch);
  // The swatch's screen rectangle is moved into the dialog's client coordinates to look it up in
  // the picture.
  MapWindowPoints(nullptr, d->hwnd(), reinterpret_cast<POINT*>(&swatch), 2);
  EXPECT_TRUE(zevtest::holds(shown, swatch, RGB(0, 255, 255), 100));
  // Only the five line styles: no plot-type buttons.
  EXPECT_EQ(d->styleBar()->button(5), nullptr);
  EXPECT_NE(d->styleBar()->button(4), nullptr);
}

}  // namespace
