// The chart's colour palette over a test chart, opened by the chart's
// colour command and driven as a user drives the colour chooser: which
// elements it lists, what Apply changes (this chart or the defaults for new
// charts), what it remembers between openings, the custom colours and the
// narrowed picture.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "chart/chart_defaults.h"
#include "chart/plot_kit.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "shell/program_settings.h"
#include "studies/dialogs/chart_dialog_opener.h"
#include "studies/dialogs/color_palette.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;
using Handler = std::function<INT_PTR(DialogSession&)>;

constexpr int kList = ColorPalette::kElementList;

class ColorPaletteTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    ColorPalette::resetRemembered();
    savedDefaults = appSettingsArchive.chartColors;
    savedCustom = appSettingsArchive.customColors;
    chart = chartOf({daily()});
    price = new charttest::Ranged<Plot>(10.0f, 20.0f, 1);
    chart->addGraph(price, 1, 0, -1, 1.0f);
    chart->move(0, 0, 600, 400);
    price->setColor(RGB(0, 200, 0), 0);
    price->setColor3(RGB(0, 0, 200), 0);
    hook = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::ColorChooser && DialogSession::isSession(r.object) && !handlers.empty()) {
        Handler h = std::move(handlers.front());
        handlers.pop_front();
        return h(*static_cast<DialogSession*>(r.object));
      }
      others.push_back(r.text);
      return IDCANCEL;
    });
  }
  void TearDown() override {
    EXPECT_TRUE(handlers.empty()) << "a palette the test answers did not open";
    EXPECT_TRUE(others.empty()) << others.front();
    hook.reset();
    chart.reset();
    appSettingsArchive.chartColors = savedDefaults;
    appSettingsArchive.customColors = savedCustom;
    PaneTest::TearDown();
  }
  // The chart's colour command with the palette answered by h.
  void openPalette(Handler h) {
    handlers.push_back(std::move(h));
    chart::ScopedDialogOpener use(&studies::chartDialogOpener());
    chart->editColors();
  }
  static void typeColour(DialogSession& s, const char* red, const char* green, const char* blue) {
    s.setText(COLOR_RED, red);
    s.setText(COLOR_GREEN, green);
    s.setText(COLOR_BLUE, blue);
  }
  // Applies colour to list position i; the palette stays open.
  static void applyAt(DialogSession& s, int i, COLORREF c) {
    EXPECT_TRUE(s.select(kList, i));
    typeColour(s, std::to_string(GetRValue(c)).c_str(), std::to_string(GetGValue(c)).c_str(),
               std::to_string(GetBValue(c)).c_str());
    EXPECT_TRUE(s.click(IDOK));
    EXPECT_FALSE(s.ended()) << "Apply closed the palette";
  }

  std::unique_ptr<Chart> chart;
  charttest::Ranged<Plot>* price = nullptr;
  std::deque<Handler> handlers;
  std::vector<std::string> others;
  std::unique_ptr<platform::ScopedModalResponder> hook;
  std::array<uint32_t, 9> savedDefaults{};
  std::array<uint32_t, 16> savedCustom{};
};

const std::vector<std::string> kChartNames = {"Background", "Foreground Color", "Line Color", "Grid"};

TEST_F(ColorPaletteTest, ThisChartsElementsAndTheirCodes) {
  // No plot selected: four elements, this chart checked, the first chosen.
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.caption(), "Chart Colors");
    EXPECT_EQ(s.items(kList), kChartNames);
    EXPECT_EQ(s.selection(kList), 0);
    EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), ColorPalette::kChartButton), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), ColorPalette::kDefaultsButton), UINT(BST_UNCHECKED));
    EXPECT_TRUE(s.enabled(COLOR_MIX));
    // Red typed as 300 is applied as 44.
    EXPECT_TRUE(s.select(kList, 0));
    typeColour(s, "300", "", "x");
    EXPECT_TRUE(s.click(IDOK));
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(chart->getBackgroundColor(), RGB(44, 0, 0));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });

  // A plot selected: six, and each goes to its own part of the chart; the
  // plot's entries are its main colour, then its second.
  chart->setSelection(price, 1);
  const COLORREF colours[6] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12), RGB(13, 14, 15),
                               RGB(16, 17, 18)};
  openPalette([&](DialogSession& s) -> INT_PTR {
    std::vector<std::string> six = kChartNames;
    six.push_back("Selected Plot Color");
    six.push_back("Selected Plot Second Color");
    EXPECT_EQ(s.items(kList), six);
    for (int i = 0; i < 6; ++i) applyAt(s, i, colours[i]);
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_EQ(chart->getBackgroundColor(), colours[0]);
  EXPECT_EQ(chart->foregroundColor, colours[1]);
  EXPECT_EQ(chart->lineColor, colours[2]);
  EXPECT_EQ(chart->gridColor, colours[3]);
  EXPECT_EQ(price->getColor(), colours[4]);
  EXPECT_EQ(price->getColor3(), colours[5]);
  // Nothing of it reached the defaults.
  EXPECT_EQ(chart::currentDefaults().palette, savedDefaults);

  // Opened again: the sample shows the plot's main colour for its first
  // entry and its second colour for the second.
  price->setColor(RGB(90, 91, 92), 0);
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.selection(kList), 5);
    for (int entry : {4, 5}) {
      EXPECT_TRUE(s.select(kList, entry));
      s.pump();
      const std::string path = zevtest::artifactDir() + "/colour_palette_plot_entry.png";
      EXPECT_TRUE(s.savePng(path));
      const zevtest::Picture pic = zevtest::loadPng(path);
      RECT sample;
      GetWindowRect(s.item(ColorPalette::kSample), &sample);
      MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&sample), 2);
      const RECT inside{sample.left + 2, sample.top + 2, sample.right - 2, sample.bottom - 2};
      const COLORREF shown = entry == 4 ? RGB(90, 91, 92) : colours[5];
      EXPECT_TRUE(zevtest::holds(pic, inside, shown, (inside.right - inside.left) * (inside.bottom - inside.top) / 2))
          << entry;
    }
    EXPECT_TRUE(s.select(kList, 4));
    typeColour(s, "200", "0", "0");
    EXPECT_TRUE(s.click(IDOK));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_EQ(price->getColor(), RGB(200, 0, 0));
  EXPECT_EQ(price->getColor3(), colours[5]);
}

TEST_F(ColorPaletteTest, TheDefaultsForNewChartsChangeAloneAndEachTableRemembersItsElement) {
  const COLORREF before = chart->gridColor;
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(s.click(ColorPalette::kDefaultsButton));
    EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), ColorPalette::kChartButton), UINT(BST_UNCHECKED));
    const std::vector<std::string> nine = s.items(kList);
    EXPECT_EQ(nine.size(), 9u);
    if (nine.size() == 9u) {
      EXPECT_EQ(nine[3], "Grid");
      EXPECT_EQ(nine[8], "New Plot Color 5");
    }
    applyAt(s, 3, RGB(0, 128, 255));
    applyAt(s, 8, RGB(1, 1, 1));
    // Back to this chart: its own remembered element.
    EXPECT_TRUE(s.click(ColorPalette::kChartButton));
    EXPECT_EQ(s.items(kList), kChartNames);
    EXPECT_EQ(s.selection(kList), 0);
    EXPECT_TRUE(s.select(kList, 2));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_EQ(chart->gridColor, before);
  EXPECT_EQ(appSettingsArchive.chartColors[3], RGB(0, 128, 255));
  EXPECT_EQ(appSettingsArchive.chartColors[8], RGB(1, 1, 1));
  // What the next chart starts from.
  EXPECT_EQ(chart::currentDefaults().palette[3], RGB(0, 128, 255));

  // Reopened: this chart is shown with its last element; the defaults with
  // theirs, and the colour shown is the one applied.
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), ColorPalette::kChartButton), UINT(BST_CHECKED));
    EXPECT_EQ(s.selection(kList), 2);
    EXPECT_TRUE(s.click(ColorPalette::kDefaultsButton));
    EXPECT_EQ(s.selection(kList), 8);
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
}

TEST_F(ColorPaletteTest, AnElementBeyondTheListSelectsAndAppliesNothing) {
  chart->setSelection(price, 1);
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(s.select(kList, 5));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  chart->setSelection(nullptr, 1);
  const COLORREF background = chart->getBackgroundColor(), grid = chart->gridColor;
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_EQ(s.items(kList).size(), 4u);
    EXPECT_EQ(s.selection(kList), -1);
    typeColour(s, "255", "0", "255");
    EXPECT_TRUE(s.click(IDOK));
    EXPECT_FALSE(s.ended());
    // Two in a row, then Cancel: both stay.
    applyAt(s, 0, RGB(9, 9, 9));
    applyAt(s, 3, RGB(8, 8, 8));
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_NE(background, RGB(9, 9, 9));
  EXPECT_EQ(chart->getBackgroundColor(), RGB(9, 9, 9));
  EXPECT_NE(grid, RGB(8, 8, 8));
  EXPECT_EQ(chart->gridColor, RGB(8, 8, 8));
  EXPECT_EQ(appSettingsArchive.chartColors, savedDefaults);
}

TEST_F(ColorPaletteTest, TheNarrowedPaletteTheFullOneAndACustomColour) {
  const COLORREF red = RGB(255, 0, 0);
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(s.select(kList, 0));
    typeColour(s, "255", "0", "0");
    EXPECT_TRUE(s.click(IDOK));
    s.pump();
    RECT window, list, sample;
    GetWindowRect(s.hwnd(), &window);
    GetWindowRect(s.item(kList), &list);
    EXPECT_EQ(window.right, list.right + 7);
    const std::string path = zevtest::artifactDir() + "/colour_palette_narrowed.png";
    EXPECT_TRUE(s.savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    // Nothing beyond the element list and its margin.
    RECT client;
    GetClientRect(s.hwnd(), &client);
    POINT listRight{list.right, list.top};
    ScreenToClient(s.hwnd(), &listRight);
    EXPECT_LE(pic.width, listRight.x + 7);
    EXPECT_LE(pic.width, client.right);
    // The sample inside its frame shows the colour applied.
    GetWindowRect(s.item(ColorPalette::kSample), &sample);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&sample), 2);
    const RECT inside{sample.left + 2, sample.top + 2, sample.right - 2, sample.bottom - 2};
    EXPECT_TRUE(zevtest::holds(pic, inside, red, (inside.right - inside.left) * (inside.bottom - inside.top) / 2));
    // The element's name is written in the list.
    GetWindowRect(s.item(kList), &list);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&list), 2);
    EXPECT_TRUE(zevtest::holds(pic, list, RGB(0, 0, 0), 20) || zevtest::holds(pic, list, RGB(255, 255, 255), 20));
    // The mixing half on request; its button is then done.
    EXPECT_TRUE(s.click(COLOR_MIX));
    GetWindowRect(s.hwnd(), &window);
    EXPECT_GT(window.right, list.right + 100);
    EXPECT_FALSE(s.enabled(COLOR_MIX));
    EXPECT_TRUE(s.click(COLOR_ADD));
    // Help: the palette's page of the application's help.
    EXPECT_NE(notifier, nullptr);
    if (notifier) {
      const size_t before = notifier->helpRequests().size();
      EXPECT_TRUE(s.click(ColorPalette::kHelpButton));
      EXPECT_FALSE(s.ended());
      EXPECT_EQ(notifier->helpRequests().size(), before + 1) << "no help asked";
      if (notifier->helpRequests().size() == before + 1) {
        EXPECT_EQ(notifier->helpRequests().back().context, ColorPalette::kHelpContext);
        EXPECT_EQ(notifier->helpRequests().back().command, 1u);
      }
    }
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_EQ(chart->getBackgroundColor(), red);
  EXPECT_EQ(appSettingsArchive.customColors[0], red);
}

}  // namespace

namespace {

// The analysis dialogs' own opener as a test stands in for it.
class AnalysisOpener : public chart::DialogOpener {
 public:
  chart::AnalysisDialog* open(chart::DialogKind kind, Chart&, VObject* item) override {
    kinds.push_back(kind);
    items.push_back(item);
    return nullptr;
  }
  void colorPalette(Chart&, const COLORREF*, const COLORREF*) override { ++palettes; }
  std::vector<chart::DialogKind> kinds;
  std::vector<VObject*> items;
  int palettes = 0;
};

TEST_F(ColorPaletteTest, TheAnalysisDialogsComeFromTheirOwnOpenerAndThePaletteFromThisOne) {
  studies::ChartDialogOpener& opener = studies::chartDialogOpener();
  // None handed in: the user is told, nothing opens.
  EXPECT_EQ(opener.open(chart::DialogKind::CustomFormulas, *chart, price), nullptr);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_NE(others[0].find("not installed"), std::string::npos) << others[0];
  others.clear();

  AnalysisOpener analysis;
  EXPECT_EQ(opener.setAnalysisOpener(&analysis), nullptr);
  EXPECT_EQ(opener.open(chart::DialogKind::SystemTester, *chart, price), nullptr);
  EXPECT_EQ(analysis.kinds, std::vector<chart::DialogKind>{chart::DialogKind::SystemTester});
  EXPECT_EQ(analysis.items, std::vector<VObject*>{price});
  // The palette stays this library's.
  openPalette([&](DialogSession& s) -> INT_PTR {
    EXPECT_TRUE(s.click(IDCANCEL));
    return s.answer();
  });
  EXPECT_EQ(analysis.palettes, 0);
  EXPECT_EQ(opener.setAnalysisOpener(nullptr), &analysis);
  EXPECT_TRUE(others.empty());
}

}  // namespace
