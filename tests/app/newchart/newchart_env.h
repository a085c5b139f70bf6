/*
 * Runs New Chart against daily securities and templates written to a temporary directory, with a
 * callback playing the user inside the dialog. A test calls writeList first, since writeTemplate,
 * lastChosenIsFirstRow and the dialog's rows all depend on the list it installs as
 * appSecurityList. newChart then opens the dialog, passes the session to the callback and returns
 * the result, after which windowSymbols shows what was opened. List, settings and chart windows
 * are application-wide state, so SetUp gives them known values and TearDown closes the windows and
 * puts the list and template directory back.
 */
#pragma once
// The new-chart tests' frame: a list of daily securities and templates
// written by the test, and New Chart run with the dialog answered.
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

#include <algorithm>
#include <functional>
#include <memory>

namespace newcharttest {

using platform::DialogSession;

inline constexpr const char* kCaption = "New Chart";

inline std::string cwd() {
  char buf[4096] = {};
  // getcwd returns null when the path does not fit or cannot be read, and a std::string must not
  // be built from null.
  return getcwd(buf, sizeof buf) ? buf : "";
}

// A person's click on tab `tab` of the dialog's tab control.
inline void clickTab(DialogSession& s, int tab) {
  HWND tabs = s.item(NewChartDlg::kTabs);
  RECT r{0, 0, 0, 0};
  SendMessage(tabs, TCM_GETITEMRECT, WPARAM(tab), LPARAM(&r));
  // TCM_GETITEMRECT answers in the tab control's own client coordinates, which the mouse messages
  // also use, so no mapping is needed. A tab from 60 to 120 across and 2 to 20 down is clicked at
  // (90, 11).
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(tabs, WM_LBUTTONUP, 0, at);
  s.pump();
}

// The chart windows of the frame.
inline std::vector<ChartMdi*> chartWindows(HWND client) {
  // The windows are gathered before the caller acts on them, because freeing one during the walk
  // would break the sibling chain. The order is the z-order, not the order of opening.
  std::vector<ChartMdi*> out;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (auto* w = dynamic_cast<ChartMdi*>(VWindow::of(h))) out.push_back(w);
  return out;
}

class NewChartTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // This hook must run before start(), as a derived test may prepare things the program reads
    // while starting.
    beforeStart();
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
  // What a test needs before the program starts (a server, its settings).
  virtual void beforeStart() {}
  void TearDown() override {
    if (frame())
      for (ChartMdi* w : chartWindows(frame()->mdiClientWindow())) w->free();
    // The windows are closed and their messages handled while the test's list still exists. The
    // global pointer is then switched back before list.reset(), so it does not point at a freed
    // list.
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
      // Each security starts five weekdays after the one before: S02 starts ten weekdays, or two
      // weeks, after S00.
      d.addPeriodUnits(5 * k, MASK_WEEKDAYS);
      for (int i = 0; i < records; ++i) {
        // The price repeats every seven records, from 20 to 26; record 8 gets 21.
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
      // Dialogs with another caption get -1 and do not reach the callback, which also keeps the
      // cast below to New Chart's own class.
      if (s.caption() != kCaption) return -1;
      user(s, *static_cast<NewChartDlg*>(s.client));
      return s.answer();
    };
    const int16_t r = NewChartDlg::openCharts(frame(), appSecurityLoader);
    // The callback usually refers to the test's local variables, so it must not outlive this call.
    onSession = nullptr;
    pump();
    return r;
  }
  // Finds the list position whose item data is the style number; the two differ because some tabs
  // leave styles out. Gives -1 when the style is not listed.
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
    // Sorting removes the z-order, so tests can compare with a fixed list. A window holding two
    // securities gives one entry such as "S00+S01".
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dataDir, templateDir;
  std::unique_ptr<SecurityList> list;
  SecurityList* savedList = nullptr;
  VPathString savedTemplates;
};

}  // namespace newcharttest
