// Chart windows in the real main frame: what a new window shows, how it
// closes (clients, loader, workspace), the close question, the modified
// mark of batch windows, accelerators while a label is edited, and chart
// captions switched off and on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainframe_commands.h"
#include "chart/batchsettings.h"
#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartmdi.h"
#include "chart/chart_kit.h"
#include "chart/dateaxis.h"
#include "chart/fillerblock.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/griddialog.h"
#include "studies/dialogs/color_palette.h"
#include "studies/dialogs/grid_dlg.h"
#include "platform/wincore/commdlg.h"
#include "chart/label.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "chart/verticalaxis.h"
#include "frame_env.h"
#include "support/pictures.h"
#include "platform/mfcwin/win32_menu.h"
#include "platform/vclwin/vcontrols.h"
#include "shell/windows/bitmapbutton.h"
#include "platform/wincore/window_image.h"
#include "secdb/derived/securityloader.h"
#include "shell/app_strings.h"
#include "shell/handover.h"
#include "shell/program_settings.h"
#include "shell/windows/toolbar.h"

namespace {

using charttest::Kind;

// A workspace manager that keeps one workspace of a given window count.
class FakeWorkspaces : public app::WorkspaceManagerAccess, public app::WorkspaceManagerAccess::Workspace {
 public:
  int currentIndex() const override { return 0; }
  int createEmptyWorkspace() override { return -1; }
  void prepareWorkspace(int) override {}
  void setCurrentWorkspace(int) override {}
  bool setBusy(bool) override { return false; }
  // Reads the list itself, so countOverride can change windowCount() without changing this answer.
  bool holdsWindows(int) const override { return !windows.empty(); }
  void closeCurrentWorkspace(int) override {}
  void updateWindowMenu() override { ++menuUpdates; }
  INT_PTR runNewWorkspaceDialog(CWnd*, int&) override { return IDCANCEL; }
  void openWorkspace(HWND) override {}
  void saveCurrentWorkspace(HWND, bool) override {}
  void activateNext(bool) override {}
  std::string promptName(int) const override { return "work"; }
  // A chart window that joins the workspace calls this with itself. The pointer is stored without
  // ownership, so a window that closes has to come back through removeChartWindow, or the list
  // would keep a dead pointer.
  void addChartWindow(ChartMdi* w) override { windows.push_back(w); }
  void removeChartWindow(ChartMdi* w) override { std::erase(windows, w); }
  // One object plays both the manager and its single workspace, so a test can set the workspace's
  // answers and read the manager's counters in the same place.
  app::WorkspaceManagerAccess::Workspace* currentWorkspace() override { return this; }

  bool containsView(const ChartMdi* w) const override {
    return std::find(windows.begin(), windows.end(), w) != windows.end();
  }
  void updateModified(int16_t) override { ++modifiedMarks; }
  // Zero or more in countOverride wins over the real count; -1, the default, falls back to the
  // list. With one window open and countOverride at 2, the answer is 2.
  int windowCount() const override { return countOverride >= 0 ? countOverride : int(windows.size()); }
  bool suppressesQuestions() const override { return suppress; }

  std::vector<ChartMdi*> windows;
  int modifiedMarks = 0, menuUpdates = 0, countOverride = -1;
  bool suppress = false;
};

// Fixed batch answers. Both bar counts are 50, the number the batch test later expects in the
// chart's barsShown.
class Batch : public BatchSettings {
 public:
  int32_t initialViewMode() const override { return 1; }
  int32_t initialBarCount() const override { return 50; }
  int32_t blankBars() const override { return 0; }
  int32_t intradayBlankBars() const override { return 0; }
  int32_t intradayBarCount(int) const override { return 50; }
};

// Shared ground for the tests: a started main frame, chart files written to a temporary folder,
// and helpers that open and close chart windows over them.
class ChartWindowTest : public frametest::FrameTest {
 protected:
  // The base set-up and start() come first. When one of these assertions fails, gtest skips the
  // test body but still runs TearDown, so the tests may use the loader and the folder without
  // checking again.
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/charts");
    ASSERT_TRUE(charttest::writeAll(folder));
    ASSERT_NE(appSecurityLoader, nullptr);
  }
  // The table of remembered periods is static in ChartMdi and outlives its windows. Without this
  // reset, intervals remembered in one test would still be listed in the combo box of the next.
  void TearDown() override {
    ChartMdi::resetPeriodTable();
    FrameTest::TearDown();
  }
  // A new chart window of the kinds, as the new-chart dialog opens it.
  ChartMdi* open(std::vector<Kind> kinds, int32_t chartKind = 0, BatchSettings* batch = nullptr) {
    // The record goes to the ChartMdi constructor below, and nothing in this fixture deletes it.
    auto* record = new DateRange;
    for (Kind k : kinds) record->securities.push_back(charttest::load(*appSecurityLoader, folder, k));
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer. The code therefore runs on after a failed load, which is
    // why the first security is checked for null below.
    for (Security* s : record->securities) EXPECT_NE(s, nullptr);
    record->chartKind = chartKind;
    if (!record->securities.empty() && record->securities.front()) {
      // The date range comes from the first security alone: its record 0 gives the start and its
      // record recordCount - 1 the end. Further securities do not widen it.
      Security* s = record->securities.front();
      record->start = s->recordDate(0);
      record->end = s->recordDate(s->recordCount - 1);
    }
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, batch, 0, 1);
    pump();
    return w;
  }
  // Ends the window through free() instead of sending WM_CLOSE, then pumps so that tests can check
  // the results straight away. The pointer must not be used afterwards.
  void close(ChartMdi* w) {
    w->free();
    pump();
  }
  std::string folder;
};

TEST_F(ChartWindowTest, ANewChartWindowShowsItsScrollBarZoomButtonsAndFillerBlock) {
  ChartMdi* w = open({Kind::Daily});
  ASSERT_EQ(w->loadStatus, 0);
  ASSERT_NE(w->getChart(), nullptr);
  EXPECT_EQ(frame()->activeView(), w);
  EXPECT_EQ(ChartMdi::chartCount(), 1);
  Chart* chart = w->getChart();
  // The title: the chart kind's name and the security's.
  VString text;
  // The kit's file name is expected somewhere in the caption, so the words around it may change
  // without failing the test.
  w->getText(text);
  EXPECT_NE(std::string(text.gets()).find(fileOf(Kind::Daily)), std::string::npos) << text.gets();
  // The period combo box on the Standard bar, with the daily entry chosen.
  const HWND combo = ChartMdi::periodCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(::GetParent(combo), frame()->toolBar(1).m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(combo), int(ChartMdi::kPeriodComboId));
  char label[64] = {};
  const LRESULT chosen = ::SendMessage(combo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers -1 when nothing is selected, so this has to hold before the value serves
  // as an index for CB_GETLBTEXT.
  ASSERT_GE(chosen, 0);
  ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(label));
  EXPECT_STREQ(label, "Daily View");

  ::MoveWindow(w->m_hWnd, 0, 0, 640, 420, TRUE);
  // Lets the messages that follow the resize run, so that the rectangles read below belong to the
  // 640 by 420 window.
  pump();
  FillerBlock* filler = chart->getFillerBlock();
  ASSERT_NE(filler, nullptr);
  ASSERT_NE(chart->getScrollBar(), nullptr);
  ASSERT_EQ(chart->getZoomButtons().size(), 3u);
  RECT client{0, 0, 0, 0};
  w->getClientRel(client);
  RECT bar{0, 0, 0, 0}, block{0, 0, 0, 0}, zoom{0, 0, 0, 0};
  chart->getScrollBar()->getRel(bar);
  filler->getRel(block);
  chart->getZoomButtonBar()->getRel(zoom);
  // The scroll bar along the bottom, the zoom buttons to its right, the
  // filler block above the buttons.
  EXPECT_GE(bar.bottom, client.bottom - 4);
  // These comparisons allow a pixel of overlap, so they check how the parts lie to one another and
  // not their exact edges.
  EXPECT_GE(zoom.left, bar.right - 1);
  EXPECT_LE(block.bottom, zoom.top + 1);
  EXPECT_GT(block.right - block.left, 10);
  const zevtest::Picture picture = zevtest::saveWindowPicture(w->m_hWnd, "chart_window_new");
  ASSERT_FALSE(picture.empty()) << picture.error;
  EXPECT_TRUE(zevtest::notBlank(picture));
  // The filler block's colour fills its rectangle (in the window's
  // coordinates: the chart sits at (1, 1)); its left edge is a line.
  const RECT inside{block.left + 3, block.top + 2, block.right, block.bottom + 1};
  // The number of pixels inspected. The check below asks for nine tenths of them: a 20 by 10 area
  // has 200 pixels, of which 180 must carry the block's colour.
  const int area = (inside.right - inside.left) * (inside.bottom - inside.top);
  EXPECT_TRUE(zevtest::holds(picture, inside, filler->getBackgroundColor(), area * 9 / 10));
  // A strip one pixel wide at the block's left edge, moved by the chart's offset of 1. Half of its
  // height in the line colour is enough.
  EXPECT_TRUE(zevtest::holds(picture, RECT{block.left + 1, block.top + 1, block.left + 2, block.bottom + 1},
                             filler->getLineColor(), (block.bottom - block.top) / 2));
  // The scroll bar and the zoom buttons are drawn over the chart's black.
  const RECT barArea{bar.left + 1, bar.top + 1, bar.right + 1, bar.bottom + 1};
  // The limit below is an eighth of this area: of 1600 pixels, fewer than 200 may show the chart's
  // background. A scroll bar that was never painted would leave far more of it visible.
  const int barPixels = (barArea.right - barArea.left) * (barArea.bottom - barArea.top);
  EXPECT_LT(picture.count(chart->getBackgroundColor(), &barArea), barPixels / 8);  // only its arrows are black
  const RECT zoomArea{zoom.left + 1, zoom.top + 1, zoom.right + 1, zoom.bottom + 1};
  EXPECT_TRUE(zevtest::holds(picture, zoomArea, RGB(192, 192, 192), 30));  // the buttons' faces
  // The zoom buttons run the zoom steps.
  ASSERT_EQ(chart->getZoomButtons().size(), 3u);
  for (BitmapButton* b : chart->getZoomButtons()) EXPECT_TRUE(b->isEnabled());
  close(w);
}

// Opens one window on two securities and follows the loader's count: two more after opening, one
// more while the test holds its own reference to the weekly one, and back to the start after
// release.
TEST_F(ChartWindowTest, ClosingUnregistersReleasesEachSecurityOnceAndLeavesTheWorkspace) {
  FakeWorkspaces workspaces;
  app::ScopedWorkspaceManager use(&workspaces);
  // Counts are compared with this starting value, so whatever the program has already registered
  // does not matter.
  const size_t before = appSecurityLoader->registeredCount();
  ChartMdi* w = open({Kind::Daily, Kind::Weekly});
  ASSERT_EQ(w->loadStatus, 0);
  // The window put itself into the workspace while opening; the test never calls addChartWindow.
  EXPECT_EQ(workspaces.windows, (std::vector<ChartMdi*>{w}));
  EXPECT_EQ(appSecurityLoader->registeredCount(), before + 2);
  std::vector<Security*> securities = w->getChart()->getSecurities();
  ASSERT_EQ(securities.size(), 2u);
  // Registered with both: an event reaches the window.
  const int seen = w->securityEventsSeen;  // the live requests' own answers came first
  // The event is sent from the second security, which shows that the window is a client of more
  // than its first one.
  securities[1]->notifyClients(SEC_EVENT_QUOTE_CHANGED);
  EXPECT_EQ(w->securityEventsSeen, seen + 1);
  // Keep the weekly one alive past the window to watch its clients.
  const VString weeklyPath((folder + "/" + fileOf(Kind::Weekly)).c_str());
  Security* again = appSecurityLoader->loadByPath(&weeklyPath, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  // Loading the same path again gives the same object, not a copy. It also takes a further
  // reference, which has to be given back with release() below.
  ASSERT_EQ(again, securities[1]);
  close(w);
  EXPECT_TRUE(workspaces.windows.empty());
  // The daily security went with the window, while the weekly one stays registered through the
  // reference taken above.
  EXPECT_EQ(appSecurityLoader->registeredCount(), before + 1);
  // Slots of the client table may remain, but their object pointers must be null. A slot still
  // naming the closed window would make the next notification call into a destroyed object.
  for (const SecurityClient& c : again->clientTable()) EXPECT_EQ(c.object, nullptr);
  again->notifyClients(SEC_EVENT_QUOTE_CHANGED);  // reaches nothing
  // The last reference: afterwards the registered count is back at its starting value, so again
  // must not be used any more.
  EXPECT_EQ(appSecurityLoader->release(again), 1);
  EXPECT_EQ(appSecurityLoader->registeredCount(), before);
  EXPECT_EQ(ChartMdi::chartCount(), 0);
}

// Checks quit() against a question answered No, one answered Yes, and two settings in which no
// question may appear, then sends a real WM_CLOSE.
TEST_F(ChartWindowTest, QuitAsksByTheWorkspacesWindowCountAndNoRefuses) {
  FakeWorkspaces workspaces;
  app::ScopedWorkspaceManager use(&workspaces);
  ChartMdi* w = open({Kind::Daily});
  // Pairs the workspace's window count with the question expected for it: 1 gives the text for the
  // last window, 2 the ordinary one.
  struct Case {
    int count;
    UINT text;
  } cases[] = {{1, chart::kIdsCloseLastWindow}, {2, chart::kIdsCloseWindow}};
  for (const Case& c : cases) {
    // One window is really open. The override is what makes the workspace report 1 and then 2.
    workspaces.countOverride = c.count;
    boxes.clear();
    // Answers No and records the text while it is in scope. Its scope is one pass of the loop, so
    // the next case installs its own.
    platform::ScopedModalResponder no([&](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r.text);
      return IDNO;
    });
    // True means that the close is refused, so No gives true and Yes, further down, gives false.
    EXPECT_TRUE(w->quit()) << c.count;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], app::loadString(c.text));
  }
  {
    platform::ScopedModalResponder yes([&](const platform::ModalRequest&) -> INT_PTR { return IDYES; });
    EXPECT_FALSE(w->quit());
  }
  // A workspace that closes its own windows asks nothing; neither does a
  // run without a workspace manager.
  workspaces.suppress = true;
  // Cleared once for both silent cases below; the single check for an empty list after them covers
  // the two together.
  boxes.clear();
  EXPECT_FALSE(w->quit());
  // Switched off again so that the next silence comes from the missing manager and not from this
  // flag.
  workspaces.suppress = false;
  {
    app::ScopedWorkspaceManager none(nullptr);
    EXPECT_FALSE(w->quit());
  }
  EXPECT_TRUE(boxes.empty());
  // No at the real close keeps the window.
  {
    platform::ScopedModalResponder no([](const platform::ModalRequest&) -> INT_PTR { return IDNO; });
    // The handle is kept because w might be gone if the close went through, whereas IsWindow can
    // be asked about any handle value.
    const HWND h = w->m_hWnd;
    ::SendMessage(h, WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(::IsWindow(h));
  }
  close(w);
}

// Sets a batch window against an ordinary one: both take setModified(1), but only the ordinary one
// passes the mark on to the workspace.
TEST_F(ChartWindowTest, ABatchWindowNeverMarksTheWorkspaceModified) {
  FakeWorkspaces workspaces;
  app::ScopedWorkspaceManager use(&workspaces);
  Batch batch;
  ChartMdi* printed = open({Kind::Daily}, 0, &batch);
  EXPECT_TRUE(workspaces.windows.empty());  // batch windows stay out
  // With the window listed, containsView() answers true. The missing mark below then comes from
  // the batch and not from the window being unknown to the workspace.
  workspaces.windows.push_back(printed);     // even when a workspace holds it
  // Opening a window may have raised the counter already, so it is set to zero just before the
  // call under test.
  workspaces.modifiedMarks = 0;
  printed->setModified(1);
  EXPECT_EQ(workspaces.modifiedMarks, 0);
  // The window's own flag is still set; the workspace is merely not told.
  EXPECT_EQ(printed->isModified(), 1);
  EXPECT_EQ(printed->getChart()->barsShown, 50);  // the batch's initial view
  workspaces.windows.clear();
  ChartMdi* interactive = open({Kind::Daily});
  workspaces.modifiedMarks = 0;
  EXPECT_EQ(interactive->setModified(1), 0);
  EXPECT_EQ(workspaces.modifiedMarks, 1);
  close(interactive);
  // Closed while batch and the fake workspace are still in scope, since the window was opened with
  // a pointer to batch.
  close(printed);
}

TEST_F(ChartWindowTest, NoAcceleratorsWhileALabelIsEdited) {
  ChartMdi* w = open({Kind::Daily});
  ACCEL del{FVIRTKEY, VK_DELETE, 49252};
  HACCEL table = CreateAcceleratorTable(&del, 1);
  w->useAccelerators(table);
  EXPECT_EQ(w->GetDefaultAccelerator(), table);
  VObject label;
  w->getChart()->editedLabel = &label;
  EXPECT_EQ(w->GetDefaultAccelerator(), nullptr);
  // The pointer must be cleared before label leaves scope and before the window closes, or the
  // chart would be left with the address of a dead stack object.
  w->getChart()->editedLabel = nullptr;
  EXPECT_EQ(w->GetDefaultAccelerator(), table);
  close(w);
  // The table belongs to the test. It is destroyed after the window that was using it has closed.
  DestroyAcceleratorTable(table);
}

// Sends the same command twice, off and then on, and opens a third window in between to show that
// the setting also reaches windows made later.
TEST_F(ChartWindowTest, ChartCaptionsOffAndOnTakeEveryCaptionAwayAndBack) {
  ChartMdi* a = open({Kind::Daily});
  ChartMdi* b = open({Kind::Weekly});
  for (ChartMdi* w : {a, b}) ::MoveWindow(w->m_hWnd, 0, 0, 500, 300, TRUE);
  pump();
  auto clientHeight = [](ChartMdi* w) {
    RECT c{0, 0, 0, 0};
    ::GetClientRect(w->m_hWnd, &c);
    return c.bottom - c.top;
  };
  // Both windows were just given the same outer size, so the height of the first serves as the
  // measure for both.
  const int withCaption = clientHeight(a);
  frame()->SendMessage(WM_COMMAND, ID_CHART_CAPTIONS);
  pump();
  for (ChartMdi* w : {a, b}) {
    // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME together. After masking, a result of
    // WS_BORDER alone means that the title bar is gone while the thin border stays.
    EXPECT_EQ(::GetWindowLong(w->m_hWnd, GWL_STYLE) & WS_CAPTION, LONG(WS_BORDER)) << w;
    EXPECT_GT(clientHeight(w), withCaption);
    // The chart follows the window's client size.
    RECT chartRect{0, 0, 0, 0};
    w->getChart()->getRel(chartRect);
    // The chart's rectangle is one less than the client height: a client area 280 high goes with a
    // difference of 279.
    EXPECT_EQ(chartRect.bottom - chartRect.top, clientHeight(w) - 1);
  }
  // A window opened while captions are off has none either.
  ChartMdi* c = open({Kind::Monthly});
  EXPECT_EQ(::GetWindowLong(c->m_hWnd, GWL_STYLE) & WS_CAPTION, LONG(WS_BORDER));
  frame()->SendMessage(WM_COMMAND, ID_CHART_CAPTIONS);
  pump();
  for (ChartMdi* w : {a, b, c}) EXPECT_EQ(::GetWindowLong(w->m_hWnd, GWL_STYLE) & WS_CAPTION, LONG(WS_CAPTION));
  // The height must return exactly, which shows that the second command undid the whole change of
  // frame.
  EXPECT_EQ(clientHeight(a), withCaption);
  for (ChartMdi* w : {a, b, c}) close(w);
}

TEST_F(ChartWindowTest, TheComboShowsRememberedIntradayIntervals) {
  // Negative values count minutes and positive ones ticks: -7 is listed as 7-Minute Bars and 25 as
  // 25-Tick Bars. Both are stored before the window opens, because its activation fills the box.
  ChartMdi::rememberIntradayPeriod(-7);
  ChartMdi::rememberIntradayPeriod(25);
  ChartMdi* w = open({Kind::Minute5});
  ASSERT_EQ(w->getChart()->barInterval, -5);
  ASSERT_EQ(w->getChart()->period, 'I');
  const HWND combo = ChartMdi::periodCombo();
  ASSERT_NE(combo, nullptr);
  // Activation remembers the window's own interval and fills the box anew.
  std::vector<std::string> items;
  const int n = int(::SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so the array has to be larger than the longest entry.
    char text[64] = {};
    ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  ASSERT_GE(items.size(), 3u);
  // The two remembered intervals stand ahead of the fixed entries, which start with Tick View. The
  // window's own 5 minutes adds nothing here.
  EXPECT_EQ(items[0], "25-Tick Bars");
  EXPECT_EQ(items[1], "7-Minute Bars");
  EXPECT_EQ(items[2], "Tick View");  // 5-minute bars are a fixed entry
  char chosen[64] = {};
  ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(::SendMessage(combo, CB_GETCURSEL, 0, 0)),
                reinterpret_cast<LPARAM>(chosen));
  EXPECT_STREQ(chosen, "5-Minute Bars");
  close(w);
}

}  // namespace

namespace {

TEST_F(ChartWindowTest, TheInitialShowStateOpensTheNextWindowsMinimisedUntilRestored) {
  // The call swaps in -1, which opens windows minimised, and returns the old value. The setting is
  // static, so it has to be put back or later windows would open as icons too.
  const int32_t before = ChartMdi::setInitialShowState(-1);
  ChartMdi* w = open({Kind::Daily});
  // Restores the old value and checks through the return value that opening a window did not use
  // up or change the -1.
  EXPECT_EQ(ChartMdi::setInitialShowState(before), -1);
  EXPECT_TRUE(::IsIconic(w->m_hWnd));
  EXPECT_EQ(w->startedMinimized, 1);
  w->ShowWindow(SW_RESTORE);
  pump();
  EXPECT_FALSE(::IsIconic(w->m_hWnd));
  // Restoring the window clears the mark, so startedMinimized does not record how the window was
  // first opened.
  EXPECT_EQ(w->startedMinimized, 0);
  ChartMdi* normal = open({Kind::Weekly});
  EXPECT_FALSE(::IsIconic(normal->m_hWnd));
  EXPECT_EQ(normal->startedMinimized, 0);
  close(normal);
  close(w);
}

}  // namespace

namespace {

TEST_F(ChartWindowTest, LayingTheChartOutWaitsWhilePrintingHoldsTheLayout) {
  ChartMdi* w = open({Kind::Daily});
  ::MoveWindow(w->m_hWnd, 0, 0, 500, 300, TRUE);
  pump();
  Chart* chart = w->getChart();
  RECT client{0, 0, 0, 0};
  w->getClientRel(client);
  auto barTop = [&] {
    RECT r{0, 0, 0, 0};
    chart->getScrollBar()->getRel(r);
    return r.top;
  };
  const int laidOut = barTop();
  // Moves the bar to a place no layout would choose. A top of 5 afterwards means that the layout
  // was skipped; the earlier top means that it ran.
  chart->getScrollBar()->move(1, 5, 50, 17);
  w->layoutEnabled = 0;  // a print job holds the layout
  // The result is 1 here as well as after a real layout, so it cannot tell whether anything was
  // moved.
  EXPECT_EQ(w->layoutChart(), 1);
  EXPECT_EQ(barTop(), 5);
  w->layoutEnabled = 1;
  EXPECT_EQ(w->layoutChart(), 1);
  EXPECT_EQ(barTop(), laidOut);
  // The scroll bar sits 17 pixels above the chart's bottom edge.
  RECT chartClient{0, 0, 0, 0};
  chart->getClientRel(chartClient);
  // The sum comes to 17 above the bottom: a chart client area ending at 280 puts the bar's top at
  // 263.
  EXPECT_EQ(laidOut, chartClient.bottom - 19 + 2);
  close(w);
}


// ----- Whole chart windows as a person sees them --------------------------------------------

// The rectangle of a window of the chart in the chart's client coordinates.
RECT inChart(Chart* chart, VWindow* w) {
  // getRel measures from the direct parent, so the offset of each window on the way up to the
  // chart is added. A label at (5, 3) in a pane at (40, 100) comes out at (45, 103). A direct
  // child of the chart needs no shift.
  RECT r{0, 0, 0, 0};
  w->getRel(r);
  for (VWindow* p = w->getParent(); p && p != chart; p = p->getParent()) {
    RECT o{0, 0, 0, 0};
    p->getRel(o);
    OffsetRect(&r, o.left, o.top);
  }
  return r;
}

// Not blank; every pane holds its plots' colours; every axis and the title
// hold text.
void checkChartPicture(Chart* chart, const std::string& name) {
  // Puts the picture's name on every failure below, since several charts share this helper. Its
  // assertions leave the helper alone; the calling test goes on.
  SCOPED_TRACE(name);
  const zevtest::Picture pic = zevtest::saveWindowPicture(chart->hwnd(), name);
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic, 0.02));
  ASSERT_FALSE(chart->getGraphs().empty());
  for (Graph* pane : chart->getGraphs()) {
    GraphWindow* g = pane->getGraphWindow();
    ASSERT_NE(g, nullptr);
    const RECT gr = inChart(chart, g);
    // Counts exact matches of the plot's colour inside its own pane, so a plot drawn in the wrong
    // pane or in another colour fails.
    for (Plot* p : g->getPlots()) EXPECT_GT(pic.count(p->getColor(), &gr), 20) << p->getTitle(1).gets();
    auto* axis = dynamic_cast<VerticalAxis*>(pane->getVerticalAxis());
    ASSERT_NE(axis, nullptr);
    const RECT ar = inChart(chart, axis);
    EXPECT_GT(ar.right - ar.left, 20);
    EXPECT_GT(pic.count(axis->getForegroundColor(), &ar), 30) << "value labels";
    auto* caption = dynamic_cast<Label*>(pane->getLabel());
    ASSERT_NE(caption, nullptr);
    const RECT cr = inChart(chart, caption);
    // The caption is written in the colours of the pane's plots, so the matches are added up over
    // them; no single plot has to reach the limit.
    int captionInk = 0;
    for (Plot* p : g->getPlots()) captionInk += pic.count(p->getColor(), &cr);
    EXPECT_GT(captionInk, 10) << "caption";
  }
  auto* dates = dynamic_cast<DateAxis*>(chart->dateAxis);
  ASSERT_NE(dates, nullptr);
  const RECT dr = inChart(chart, dates);
  EXPECT_GT(dr.bottom - dr.top, 8);
  EXPECT_GT(pic.count(dates->getForegroundColor(), &dr), 30) << "date labels";
  const RECT tr = inChart(chart, chart->titleLabel);
  EXPECT_GT(pic.count(chart->titleLabel->getForegroundColor(), &tr), 30) << "title";
}

TEST_F(ChartWindowTest, ChartsOfTheKitShowAxesDatesCaptionsAndTitle) {
  struct Case {
    const char* name;
    Kind kind;
    int32_t chartKind;
  } cases[] = {{"chart-kind0-bars-volume", Kind::Daily, 0},
               {"chart-kind1-candles", Kind::Daily, 1},
               {"chart-five-minute-days", Kind::Minute5, 4},
               {"chart-monthly", Kind::Monthly, 4}};
  for (const Case& c : cases) {
    ChartMdi* w = open({c.kind}, c.chartKind);
    ::MoveWindow(w->m_hWnd, 0, 0, 900, 600, TRUE);
    pump();
    Chart* chart = w->getChart();
    ASSERT_NE(chart, nullptr);
    if (c.kind == Kind::Minute5) {
      // The view over the stored days (the first two and a half).
      Security* s = chart->getPrimarySecurity();
      ASSERT_NE(s, nullptr);
      // Limits the view to what is stored: 400 records show 150 bars, 90 records show 90.
      const int32_t bars = std::min<int32_t>(s->recordCount, 150);
      chart->firstShown = s->recordDate(0);
      chart->barsShown = bars;
      for (GraphWindow* g : chart->getGraphWindows()) {
        // The chart, its panes and the date axis hold their ranges separately. They must be given
        // the same start and count, or the bars would not stand above their dates. The vertical
        // range is worked out afterwards, because it depends on the bars in view.
        g->setVisibleRange(chart->firstShown, bars);
        g->recomputeVerticalRange(0, true);
        g->invalidateAll();
      }
      chart->dateAxis->setVisibleRange(chart->firstShown, bars);
      chart->relayout(0);
      // The demarcation marks are read after this pump, so that the painting has had its chance to
      // walk the dates first.
      pump();
      auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis);
      ASSERT_NE(axis, nullptr);
      EXPECT_GE(axis->demarcationGridX().size(), 1u);  // a day change in view
    }
    checkChartPicture(chart, c.name);
    close(w);
  }
}

// A new chart takes the palette's default colours: the background, the
// text, the line and the grid cells (stored as fields 17, 19, 18 and 20).
TEST_F(ChartWindowTest, ANewChartTakesThePalettesDefaultColours) {
  // The archive is global, so its colours are copied here and put back as soon as the window
  // exists. The later checks then also show that the chart kept its own colours and does not read
  // the settings again.
  const auto saved = appSettingsArchive.chartColors;
  const COLORREF back = RGB(20, 30, 80), text = RGB(250, 250, 0), line = RGB(0, 200, 200), grid = RGB(150, 0, 150);
  // The order in the archive is background, line, text, grid. The text sits at index 2 and the
  // line at 1, which is easily swapped.
  appSettingsArchive.chartColors[0] = back;
  appSettingsArchive.chartColors[2] = text;
  appSettingsArchive.chartColors[1] = line;
  appSettingsArchive.chartColors[3] = grid;
  ChartMdi* w = open({Kind::Daily}, 0);
  appSettingsArchive.chartColors = saved;
  ::MoveWindow(w->m_hWnd, 0, 0, 900, 600, TRUE);
  pump();
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->getBackgroundColor(), back);
  EXPECT_EQ(chart->getForegroundColor(), text);
  EXPECT_EQ(chart->getLineColor(), line);
  EXPECT_EQ(chart->gridColor, grid);
  checkChartPicture(chart, "chart-palette-defaults");
  const zevtest::Picture pic = zevtest::saveWindowPicture(chart->hwnd(), "chart-palette-defaults");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_EQ(pic.background(), back);
  const RECT tr = inChart(chart, chart->titleLabel);
  EXPECT_GT(pic.count(text, &tr), 30) << "the title in the text colour";
  close(w);
}

TEST_F(ChartWindowTest, PlotsMadeAfterThePalettesNewPlotColoursChangedShowThem) {
  const auto saved = appSettingsArchive.chartColors;
  // Palette entries 914 to 918, in the palette's order of cells.
  const COLORREF priceVolume = RGB(255, 128, 0), study = RGB(0, 128, 255), price = RGB(255, 0, 255),
                 average = RGB(128, 255, 128), indicator = RGB(128, 0, 64);
  // The order must follow the palette's cells, because the loop below pairs entry i with the cell
  // i places after kCellNewPriceVolume.
  const COLORREF cells[5] = {priceVolume, study, price, average, indicator};
  // The table turns a palette cell into its index in the archive. Cells that follow one another
  // need not have neighbouring indexes, so the colours cannot be written by simple counting.
  for (size_t i = 0; i < 5; ++i) appSettingsArchive.chartColors[app::kChartColorOfCell[app::kCellNewPriceVolume + i]] = cells[i];
  const chart::ChartDefaults d = chart::currentDefaults();
  EXPECT_EQ(d.volumeColor, priceVolume);
  EXPECT_EQ(d.studyColor, study);
  EXPECT_EQ(d.priceColor, price);
  EXPECT_EQ(d.movingAverageColor, average);
  EXPECT_EQ(d.indicatorColor, indicator);
  ChartMdi* w = open({Kind::Daily}, 0);
  // Put back only after the window is made, since the new plots take their colours while it opens.
  appSettingsArchive.chartColors = saved;
  ::MoveWindow(w->m_hWnd, 0, 0, 900, 600, TRUE);
  pump();
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  // The panes at 0 and 1 are fetched below with at(), which throws when the index is missing.
  ASSERT_GE(chart->getGraphWindows().size(), 2u);
  EXPECT_EQ(chart->getStudyColor(), study) << "the next study drawn";
  const zevtest::Picture pic = zevtest::saveWindowPicture(chart->hwnd(), "chart-new-plot-colours");
  ASSERT_FALSE(pic.empty()) << pic.error;
  // The price bars in the price pane, the volume in its own, each in the
  // palette's colour for it and not in the other's.
  const RECT pricePane = inChart(chart, chart->getGraphWindows().at(0));
  const RECT volumePane = inChart(chart, chart->getGraphWindows().at(1));
  EXPECT_GT(pic.count(price, &pricePane), 200);
  // Zero is a fair demand because the five test colours all differ: one pixel of the volume colour
  // in the price pane would mean a mix-up.
  EXPECT_EQ(pic.count(priceVolume, &pricePane), 0);
  EXPECT_GT(pic.count(priceVolume, &volumePane), 200);
  EXPECT_EQ(pic.count(price, &volumePane), 0);
  close(w);
}

TEST_F(ChartWindowTest, ADailyChartOfThreePanesOverEveryBarAndASemiLogPane) {
  ChartMdi* w = open({Kind::Daily}, 0);
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  Security* s = chart->getPrimarySecurity();
  ASSERT_NE(s, nullptr);
  // Adds a pane to the two that this chart kind opens with, which gives the three asserted below.
  // The new plot is handed to the chart and not deleted here.
  chart->addGraph(new SecurityPlot(s, 'C', RGB(255, 0, 255), 0, 0, 1, 0), 1, 1, -1, 0.3f);
  // Every bar in view.
  const Date first = s->recordDate(0);
  chart->firstShown = first;
  chart->barsShown = s->recordCount;
  for (GraphWindow* g : chart->getGraphWindows()) {
    // Panes and date axis get the same first date and count as the chart, and the vertical range
    // follows because older bars may reach beyond the current scale.
    g->setVisibleRange(first, s->recordCount);
    g->recomputeVerticalRange(0, true);
  }
  chart->dateAxis->setVisibleRange(first, s->recordCount);
  ::MoveWindow(w->m_hWnd, 0, 0, 1000, 700, TRUE);
  pump();
  ASSERT_EQ(chart->getGraphs().size(), 3u);
  checkChartPicture(chart, "chart-three-panes-all-bars");
  // The price pane on a semi-log scale.
  GraphWindow* price = chart->getGraphWindows().front();
  price->setScaleType(1);
  // The range has to be worked out again for the new scale before painting. The pane and its axis
  // are separate windows, so both are invalidated; otherwise the old value labels could stay
  // beside the new scale.
  price->recomputeVerticalRange(0, true);
  price->invalidateAll();
  chart->getGraphs().front()->getVerticalAxis()->invalidateAll();
  pump();
  checkChartPicture(chart, "chart-semi-log-pane");
  close(w);
}

// Takes the place of the dialog: it counts its runs, keeps the choice it was handed and replies
// from ok and answer. With ok left false it acts as Cancel.
class TestGridDialog : public chart::GridDialogRunner {
 public:
  bool run(VWindow*, chart::GridChoice& choice) override {
    ++runs;
    seen = choice;
    if (!ok) {
      // Changes the choice on purpose before refusing. A caller that copied it back despite the
      // false result would switch the grid off, which the test would see in showGrid.
      choice.showGrid = 0;  // what the user touched before Cancel
      return false;
    }
    choice = answer;
    return true;
  }
  bool ok = false;
  int runs = 0;
  chart::GridChoice seen, answer;
};

TEST_F(ChartWindowTest, TheGridCommandAppliesTheDialogOrChangesNothingWhenCancelled) {
  ChartMdi* w = open({Kind::Daily});
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  {
    // No dialog installed: the command is not available.
    chart::ScopedGridDialogRunner none(nullptr);
    EXPECT_FALSE(w->OnGrid());
  }
  // The program's own grid dialog, as a user answers it: the chart's
  // settings shown, the solid style chosen and the vertical lines turned off.
  chart->showVerticalGrid = 1;
  // Style 1 matches the fine button and 2 the solid one, as the checks in the dialog and on the
  // chart afterwards show.
  chart->gridStyle = 1;
  w->setModified(0);
  bool shown = false;
  {
    platform::ScopedModalResponder user([&](const platform::ModalRequest& r) -> INT_PTR {
      // Any other modal window is cancelled. The session test must come before the cast below,
      // which does no checking of its own.
      if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      shown = s.caption() == "Grid";
      EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), GridDlg::kFine), UINT(BST_CHECKED));
      EXPECT_EQ(IsDlgButtonChecked(s.hwnd(), GridDlg::kVertical), UINT(BST_CHECKED));
      s.click(GridDlg::kSolid);
      // The box was just found checked, so one click turns it off.
      s.click(GridDlg::kVertical);
      s.click(IDOK);
      return s.answer();
    });
    EXPECT_TRUE(w->OnGrid());
  }
  // Without this the test could pass over the checks in the responder, which run only if a dialog
  // really appears.
  EXPECT_TRUE(shown);
  EXPECT_EQ(chart->gridStyle, 2);
  EXPECT_EQ(chart->showVerticalGrid, 0);
  EXPECT_EQ(w->isModified(), 1);
  TestGridDialog dialog;
  chart::ScopedGridDialogRunner use(&dialog);
  chart->showVerticalGrid = 1;
  chart->gridStyle = 1;
  w->setModified(0);
  // True although the dialog was cancelled: the result tells that the command was available, not
  // that something changed. The modified flag below is what shows the difference.
  EXPECT_TRUE(w->OnGrid());
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(dialog.seen.showVerticalGrid, 1);
  EXPECT_EQ(chart->showGrid, 1);
  EXPECT_EQ(chart->gridStyle, 1);
  EXPECT_EQ(w->isModified(), 0);
  dialog.ok = true;
  // Two fields are set and the others keep the defaults of GridChoice. Both differ from the
  // chart's present values, so the change can be seen.
  dialog.answer.showVerticalGrid = 0;
  dialog.answer.gridStyle = 2;
  EXPECT_TRUE(w->OnGrid());
  EXPECT_EQ(chart->showVerticalGrid, 0);
  EXPECT_EQ(chart->gridStyle, 2);
  EXPECT_EQ(w->isModified(), 1);
  close(w);
}
TEST_F(ChartWindowTest, AfterALayoutThePaintWalksTheDatesOnceAndThePanesDrawTheGridWhereTheAxisMarksIt) {
  ChartMdi* w = open({Kind::Daily});
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis);
  ASSERT_NE(axis, nullptr);
  // The vertical grid is left as the one kind switched on, in a colour of its own, so matching
  // pixels in a pane can be read as vertical lines.
  chart->showGrid = 1;
  chart->showVerticalGrid = 1;
  chart->showHorizontalGrid = 0;
  chart->showDemarcationGrid = 0;
  chart->gridStyle = 2;  // solid
  chart->gridColor = RGB(0, 200, 100);
  const int64_t before = axis->walks;
  ::MoveWindow(w->m_hWnd, 0, 0, 700, 460, TRUE);
  // There must be no pump between the resize and this check, as it could let a paint run and move
  // the counter.
  EXPECT_EQ(axis->walks, before) << "the layout leaves the walk to the paint";
  ::RedrawWindow(w->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // RDW_UPDATENOW paints before RedrawWindow returns, so the count can be read at once. More than
  // one new walk would mean that a window went through the dates again for itself.
  EXPECT_EQ(axis->walks, before + 1) << "the panes and the axis share one walk";
  GraphWindow* pane = nullptr;
  // Takes the first pane that has a window and is not the date axis itself.
  for (GraphWindow* g : chart->getGraphWindows())
    if (g && !g->isDateAxis() && g->hwnd()) {
      pane = g;
      break;
    }
  ASSERT_NE(pane, nullptr);
  const std::vector<int32_t> marks = axis->verticalGridX();
  ASSERT_GT(marks.size(), 3u);
  RECT inPane{0, 0, 0, 0};
  pane->getClientRel(inPane);
  POINT origin{0, 0};
  ::MapWindowPoints(pane->hwnd(), w->m_hWnd, &origin, 1);
  const zevtest::Picture picture = zevtest::saveWindowPicture(w->m_hWnd, "chart_window_grid_after_layout");
  ASSERT_FALSE(picture.empty()) << picture.error;
  const int height = inPane.bottom - inPane.top;
  // Counts the marks that carry a line. The check after the loop avoids fractions: of 20 marks, 18
  // must be lined, since 180 is not below 180, while 17 would fail.
  int lined = 0;
  for (int32_t x : marks) {
    const RECT column{origin.x + x, origin.y + 2, origin.x + x + 1, origin.y + height - 2};
    // Adds 1 when more than half the pane's height shows the grid colour in this column one pixel
    // wide. At a height of 300 that takes at least 151 pixels, which leaves room for plots
    // crossing the line.
    lined += picture.count(chart->gridColor, &column) > height / 2;
  }
  // Plots cross some lines; every line stands where the axis marks it.
  EXPECT_GE(lined * 10, int(marks.size()) * 9) << lined << " of " << marks.size();
  close(w);
}

TEST_F(ChartWindowTest, TheColourCommandOpensTheProgramsPaletteAndAppliesAtOnce) {
  ChartMdi* w = open({Kind::Daily});
  Chart* chart = w->getChart();
  ASSERT_NE(chart, nullptr);
  bool shown = false;
  COLORREF whileOpen = 0;
  {
    // Plays a user who picks the first element, types 10, 20, 30, presses OK and then leaves
    // through Cancel.
    platform::ScopedModalResponder user([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::ColorChooser || !platform::DialogSession::isSession(r.object))
        return IDCANCEL;
      auto& s = *static_cast<platform::DialogSession*>(r.object);
      shown = s.caption() == "Chart Colors";
      s.select(ColorPalette::kElementList, 0);
      s.setText(COLOR_RED, "10");
      s.setText(COLOR_GREEN, "20");
      s.setText(COLOR_BLUE, "30");
      s.click(IDOK);
      // Read between OK and Cancel, while the palette is still open: OK applies the colour without
      // waiting for the dialog to end.
      whileOpen = chart->getBackgroundColor();
      s.click(IDCANCEL);
      return s.answer();
    });
    // The answer is 1 even though the session ended with Cancel, and the colour checked below
    // shows that Cancel does not take back what OK applied.
    EXPECT_EQ(chart->editColors(), 1);
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(whileOpen, RGB(10, 20, 30));
  EXPECT_EQ(chart->getBackgroundColor(), RGB(10, 20, 30));
  close(w);
}
}  // namespace
