// The chart window's command table in the real main frame: update rules by
// what the chart paints and what is selected, the keys of its accelerator
// table, the tools, the scaling and style commands, Plot Description and
// the Chart Analysis Expert, the hover prompts of its tool bar and a
// picture of the frame with an active chart window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/formula/formula_list.h"
#include "app/mainframe_commands.h"
#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chart_defaults.h"
#include "chart/chart_dialogs.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "frame_env.h"
#include "recording_opener.h"
#include "platform/mfcwin/toolbar_hover.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/window_qt.h"
#include "platform/wincore/window.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "support/pictures.h"

namespace {

using charttest::Kind;

// Command ids as the menus, keys and bars give them.
enum : UINT {
  kPrint = 49372,
  kUndo = 57643,
  kCut = 57635,
  kCopy = 57634,
  kPaste = 57637,
  kPeriodPointer = 49463,
  kSelect = 49464,
  kBlockZoom = 49465,
  kText = 49466,
  kSelectNext = 32870,
  kDelete = 49396,
  kViewAll = 49431,
  kCenter = 49434,
  kCrossHairs = 49430,
  kChangePeriod = 32865,
  kPriceVolume = 49579,
  // The six style ids from here to kLineClose, 49536 to 49541, have no gap, which the tick chart
  // test uses to loop from one to the other.
  kBar = 49536,
  kCandle = 49537,
  kLineClose = 49541,
  kSolid = 49514,
  kDash = 49515,
  kParameters = 49802,
  kShare = 49527,
  kOverlay = 49528,
  kLinear = 49533,
  kSemiLog = 49534,
  kByView = 32892,
  kUserRange = 32894,
  kAlertActions = 32876,
  kAlertManager = 32878,
  kDescription = 54664,
  kExpert = 54667,
  kColorMain = 50393,
  kColorGap = 50394,
  kChartSettings = 45065,
  kDataSheet = 53157,
  kSystemResults = 54234,
  kFundamentals = 54665,
};

// Stand-ins of the plots whose classes live above the chart engine.
class TrendLineStandIn : public LineStudy {};
// What counts is the base class: Share and Overlay refuse a line, a composite study and a label,
// each with a text of its own.
class StudyStandIn : public CompositeStudy {};
// Counts requests to copy its text and reports success without touching the clipboard, so a cut
// can be checked by the counter.
class LabelStandIn : public LabelStudy {
 public:
  bool copyText(VWindow*) override {
    ++copies;
    return true;
  }
  int copies = 0;
};
// Its two flags choose how the program treats the formula: the first makes it a trading system,
// the second a formula that marks signals, and with both 0 it is a plain formula. The name is what
// gets looked up in the formula list.
class FormulaStandIn : public FormulaSignalPlot {
 public:
  FormulaStandIn(std::string n, int16_t system, int16_t marks) : name(std::move(n)) {
    tradingSystemSignals = system;
    markSignals = marks;
  }
  std::string formulaListName() const override { return name; }
  std::string name;
};
class ParameterPlot : public Plot {
 public:
  int16_t hasParameters() override { return 1; }
  int16_t editParameters() override {
    ++edits;
    return 1;
  }
  int edits = 0;
};
// Counts how often its parameters are edited and opens no dialog.
class BoxesPlot : public PointFigurePlot {
 public:
  int16_t editParameters() override {
    ++edits;
    return 1;
  }
  int edits = 0;
};

// While this is installed the two alert commands have something to call and are enabled. It
// records the calls and answers 1.
class FakeAlerts : public chart::AlertServices {
 public:
  int16_t alertActions(ChartMdi&, FormulaSignalPlot* plot, int16_t) override {
    actions.push_back(plot);
    return 1;
  }
  int16_t alertManager(ChartMdi&, int16_t) override {
    ++managers;
    return 1;
  }
  std::vector<FormulaSignalPlot*> actions;
  int managers = 0;
};

// Opens chart windows in a started main frame and drives them as a user would, by command or by
// key. A modal request made while a test runs ends in answer(), which records it and replies at
// once, so nothing waits for a person. Tests read boxes, dialogs, kinds and modals to see what was
// asked, and set boxAnswer beforehand to choose the reply to message boxes.
class ChartCommandTable : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    folder = tmp.file("data/charts");
    ASSERT_TRUE(charttest::writeAll(folder));
    // The hints are shown once per run, so they are reset here to keep a test from depending on
    // the ones before it.
    ChartMdi::resetLineStyleHints();
    // Learning mode is off by default, so explanatory boxes do not disturb the counts; a test that
    // wants them sets this to 0 and TearDown sets it back.
    appSettingsArchive.learningModeOff = 1;
    answers = std::make_unique<platform::ScopedModalResponder>(
        [this](const platform::ModalRequest& r) -> INT_PTR { return answer(r); });
    // Drops what was recorded while the frame started, so a test counts from zero.
    dialogs.clear();
    boxes.clear();
  }
  void TearDown() override {
    // The responder calls into this object and is removed before the base class takes the frame
    // down.
    answers.reset();
    appSettingsArchive.learningModeOff = 1;
    FrameTest::TearDown();
  }
  // Sorts a request by kind: a message box gets boxAnswer, a dialog session is recorded by its
  // caption and cancelled, a template dialog is recorded with its lines and answered OK, and the
  // rest, such as file choosers and print dialogs, is cancelled.
  INT_PTR answer(const platform::ModalRequest& r) {
    ++modals;
    kinds.push_back(r.kind);
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return boxAnswer;
    }
    // The object's type is not known from the kind alone. isSession has to be asked before the
    // cast, and an object that is not a session is taken as a template request below.
    if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object)) {
      auto* s = static_cast<platform::DialogSession*>(r.object);
      dialogs.push_back(s->caption());
      // The session is ended before its answer is read, so the answer is the cancel just given.
      s->end(IDCANCEL);
      return s->answer();
    }
    if (r.kind == platform::ModalKind::Dialog && r.object) {
      // A template dialog of the shell's message functions.
      const auto* t = static_cast<const app::TemplateDialogRequest*>(r.object);
      dialogs.push_back("template " + t->templ);
      templateLines = t->lines;
      return IDOK;
    }
    dialogs.push_back("(other)");
    return IDCANCEL;
  }
  // Loads one of the sample securities that SetUp wrote and opens a window over all its records.
  // The window gets the record and the test does not delete it. The fixed size, 800 by 520, gives
  // the panes room, and pumping lets the window finish opening before a test looks at it.
  ChartMdi* open(Kind k, int32_t chartKind = 0) {
    auto* record = new DateRange;
    Security* s = charttest::load(*appSecurityLoader, folder, k);
    EXPECT_NE(s, nullptr);
    record->securities.push_back(s);
    record->chartKind = chartKind;
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    ::MoveWindow(w->m_hWnd, 0, 0, 800, 520, TRUE);
    pump();
    return w;
  }
  void close(ChartMdi* w) {
    // The selection is cleared first, so the chart does not still point to a plot while its window
    // is being freed.
    if (w->getChart()) w->getChart()->setSelection(nullptr, 0);
    w->free();
    pump();
  }
  // A command as the menu gives it: through the frame, which asks the update
  // handler first.
  void command(UINT id) {
    frame()->SendMessage(WM_COMMAND, id);
    pump();
  }
  // A key pressed in the chart window as the user presses it.
  void press(ChartMdi* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The key goes to the chart's own window if there is one, since that is where a user's typing
    // arrives, and otherwise to the frame window around it.
    HWND target = w->getChart() ? w->getChart()->hwnd() : w->m_hWnd;
    QWidget* widget = platform::clientWidget(target);
    ASSERT_NE(widget, nullptr);
    auto send = [&](QEvent::Type t, int key, Qt::KeyboardModifiers m) {
      QKeyEvent e(t, key, m);
      QCoreApplication::sendEvent(widget, &e);
    };
    // Modifiers are sent as keys of their own before the main key and released after it, as a
    // keyboard does, so code that follows the key state and code that reads the event's modifiers
    // see the same thing.
    const std::pair<Qt::KeyboardModifier, int> modifierKeys[] = {
        {Qt::ControlModifier, Qt::Key_Control}, {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::AltModifier, Qt::Key_Alt}};
    for (auto [m, key] : modifierKeys)
      if (mods & m) send(QEvent::KeyPress, key, mods);
    send(QEvent::KeyPress, qtKey, mods);
    // Pumped while the key is still down, so that a command started by it runs with the modifiers
    // held.
    pump();
    send(QEvent::KeyRelease, qtKey, mods);
    for (auto [m, key] : modifierKeys)
      if (mods & m) send(QEvent::KeyRelease, key, Qt::NoModifier);
    pump();
  }
  Price* pricePlot(Chart* c) { return c->findPlot<Price>(); }
  GraphWindow* pane(Chart* c, size_t i = 0) { return c->getGraphWindows().at(i); }
  // Puts the plot in the first pane; the pane owns it.
  template <class P>
  P* inPane(Chart* c, P* p, size_t i = 0) {
    // The plot is given the chart's main security before it enters the pane, so it has its data
    // from the moment the pane knows it.
    p->setSecurity(c->getPrimarySecurity());
    pane(c, i)->insertPlot(p);
    return p;
  }

  std::string folder;
  std::unique_ptr<platform::ScopedModalResponder> answers;
  INT_PTR boxAnswer = IDOK;
  int modals = 0;
  std::vector<std::string> templateLines;
  std::vector<platform::ModalKind> kinds;
  // Looks through the kinds asked since the last clear. File choosers and print dialogs leave just
  // "(other)" in dialogs, so the kind is what tells them apart.
  bool asked(platform::ModalKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }
};

// ----- Update rules -----------------------------------------------------------------------------------

TEST_F(ChartCommandTable, UpdateRulesFollowWhatThePaintsAndWhatIsSelected) {
  // Without alert services both alert commands are grey, so the rows that expect them enabled need
  // this object.
  FakeAlerts alerts;
  chart::ScopedAlertServices withAlerts(&alerts);
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(pricePlot(c), nullptr);
  auto* line = inPane(c, new TrendLineStandIn);
  auto* label = inPane(c, new LabelStandIn);
  enum Sel { None, PricePlot, Line, Pane, Text };
  auto select = [&](Sel s) {
    // The casts give the branches one common type, which the conditional operator needs for
    // classes that are only related through their base.
    VObject* item = s == PricePlot ? static_cast<VObject*>(pricePlot(c))
                    : s == Line    ? static_cast<VObject*>(line)
                    : s == Pane    ? static_cast<VObject*>(pane(c))
                    : s == Text    ? static_cast<VObject*>(label)
                                   : nullptr;
    c->setSelection(item, 0);
  };
  // A state of the chart, a command and the answer expected for it. `sel` names what is selected
  // and `paints` sets paintingEnabled.
  struct Row {
    const char* what;
    bool paints;
    Sel sel;
    UINT id;
    bool enabled;
    int checked;  // -1: not looked at
  };
  // The rows come in groups that show where a rule turns. Copy is enabled with nothing selected,
  // when it takes the chart's picture, and with a label, but not with a line, a plot or a pane.
  // Linear belongs to a selected pane and Share to a selected plot. Change Period and the alert
  // commands stay enabled on a chart that does not paint, where Print, Center and the data sheet
  // are greyed.
  const Row rows[] = {
      {"delete, nothing", true, None, kDelete, false, -1},
      {"delete, plot", true, PricePlot, kDelete, true, -1},
      {"delete, line", true, Line, kDelete, true, -1},
      {"delete, pane", true, Pane, kDelete, true, -1},
      {"copy, nothing", true, None, kCopy, true, -1},
      {"copy, line", true, Line, kCopy, false, -1},
      {"copy, plot", true, PricePlot, kCopy, false, -1},
      {"copy, pane", true, Pane, kCopy, false, -1},
      {"copy, label", true, Text, kCopy, true, -1},
      {"cut, label", true, Text, kCut, true, -1},
      {"cut, plot", true, PricePlot, kCut, false, -1},
      {"undo, nothing deleted", true, None, kUndo, false, -1},
      {"copy settings, not built", true, None, 53399, false, -1},
      {"print, daily", true, None, kPrint, true, -1},
      {"print, not painting", false, None, kPrint, false, -1},
      {"change period, painting", true, None, kChangePeriod, true, -1},
      {"change period, not painting", false, None, kChangePeriod, true, -1},
      {"center, not painting", false, None, kCenter, false, -1},
      {"alert actions, nothing", true, None, kAlertActions, true, -1},
      {"alert actions, line", true, Line, kAlertActions, true, -1},
      {"alert actions, not painting", false, None, kAlertActions, true, -1},
      {"alert manager, pane", true, Pane, kAlertManager, true, -1},
      {"alert manager, not painting", false, Text, kAlertManager, true, -1},
      {"bar style, price plot", true, PricePlot, kBar, true, 1},
      {"candles, price plot", true, PricePlot, kCandle, true, 0},
      {"bar style, line", true, Line, kBar, false, -1},
      {"share, price plot", true, PricePlot, kShare, true, 1},
      {"overlay, price plot", true, PricePlot, kOverlay, true, 0},
      {"share, nothing", true, None, kShare, false, -1},
      {"linear, pane", true, Pane, kLinear, true, 1},
      {"semi-log, pane", true, Pane, kSemiLog, true, 0},
      {"linear, plot", true, PricePlot, kLinear, false, -1},
      {"by view, pane", true, Pane, kByView, true, 1},
      {"solid, nothing", true, None, kSolid, true, 1},
      {"select tool", true, None, kSelect, true, 1},
      {"text tool", true, None, kText, true, 0},
      {"parameters, daily, nothing", true, None, kParameters, false, -1},
      {"description, plot", true, PricePlot, kDescription, true, -1},
      {"description, not painting", false, PricePlot, kDescription, false, -1},
      {"data sheet, answered", true, None, kDataSheet, true, -1},
      {"data sheet, not painting", false, None, kDataSheet, false, -1},
      {"fundamentals, line", true, Line, kFundamentals, true, -1},
      {"fundamentals, not painting", false, None, kFundamentals, false, -1},
      {"system results, pane", true, Pane, kSystemResults, true, -1},
      {"system results, not painting", false, None, kSystemResults, false, -1},
      {"chart settings, plot", true, PricePlot, kChartSettings, true, -1},
      {"chart settings, not painting", false, None, kChartSettings, false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Painting and selection are set anew for each row, so no row depends on the one before it.
    c->paintingEnabled = r.paints ? 1 : 0;
    select(r.sel);
    const CommandState s = commandState(r.id);
    // A handler must have replied even where the command is greyed; otherwise a command nobody
    // handles would pass as disabled.
    EXPECT_TRUE(s.answered);
    EXPECT_EQ(s.enabled, r.enabled);
    if (r.checked >= 0) {
      EXPECT_EQ(s.checked, r.checked);
    }
  }
  // The last row leaves painting off, and the commands below need it on.
  c->paintingEnabled = 1;
  // Without the alert windows both alert commands are greyed.
  {
    // A null pointer in an inner scope stands for a program without the alert windows.
    chart::ScopedAlertServices none(nullptr);
    EXPECT_FALSE(commandState(kAlertActions).enabled);
    EXPECT_FALSE(commandState(kAlertManager).enabled);
  }
  // Undo once something was deleted.
  c->setSelection(line, 0);
  // Undo was greyed in the table because nothing had been deleted. Deleting the line by command
  // gives it something to bring back.
  command(kDelete);
  EXPECT_TRUE(commandState(kUndo).enabled);
  command(kUndo);
  close(w);
}

TEST_F(ChartCommandTable, IntradayPrintingWaitsForEveryAnswerAndTickChartsKeepTheirStyle) {
  ChartMdi* w = open(Kind::Minute5);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  Security* s = c->getPrimarySecurity();
  ASSERT_NE(s, nullptr);
  // The state the loader left is kept and put back, so the security goes on as it was once both
  // answers have been tried.
  const int16_t answered = s->rtDisabled;
  s->rtDisabled = 0;  // its data request not answered yet
  EXPECT_FALSE(commandState(kPrint).enabled);
  EXPECT_FALSE(commandState(kDataSheet).enabled);
  // With the request answered, printing and the data sheet open up together.
  s->rtDisabled = 1;
  EXPECT_TRUE(commandState(kPrint).enabled);
  EXPECT_TRUE(commandState(kDataSheet).enabled);
  s->rtDisabled = answered;
  c->setSelection(pricePlot(c), 0);
  EXPECT_TRUE(commandState(kBar).enabled) << "minute bars may change style";
  close(w);
  ChartMdi* ticks = open(Kind::Ticks);
  ASSERT_NE(ticks->getChart(), nullptr);
  Price* price = pricePlot(ticks->getChart());
  ASSERT_NE(price, nullptr);
  ticks->getChart()->setSelection(price, 0);
  // Covers the six bar styles. The same price plot class is selected as on the minute chart, so
  // the tick data makes the difference.
  for (UINT id = kBar; id <= kLineClose; ++id) EXPECT_FALSE(commandState(id).enabled) << id;
  close(ticks);
}

TEST_F(ChartCommandTable, ShareIsGreyedForAPlotOutsideScalingUnlessLearningMode) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  Price* price = pricePlot(c);
  // Scale mode 2 keeps the plot out of the pane's scaling, so Share and Overlay have nothing to
  // change.
  price->scaleMode = 2;
  c->setSelection(price, 0);
  EXPECT_FALSE(commandState(kShare).enabled);
  EXPECT_FALSE(commandState(kOverlay).enabled);
  appSettingsArchive.learningModeOff = 0;
  EXPECT_TRUE(commandState(kShare).enabled);
  // A formula plot whose alerts are set keeps its scaling, learning or not.
  auto* formula = inPane(c, new FormulaStandIn("Momentum", 0, 1));
  c->setSelection(formula, 0);
  EXPECT_FALSE(commandState(kShare).enabled);
  // Puts the price plot back into shared scaling before the window closes.
  price->scaleMode = 1;
  close(w);
}

// ----- Keys -----------------------------------------------------------------------------------------------

TEST_F(ChartCommandTable, KeysThroughTheMainFrameRunTheirCommands) {
  charttest::RecordingOpener opener;
  // Dialogs of the chart engine go to this recorder for the whole test, so its list also shows
  // when a key did not open one.
  chart::ScopedDialogOpener withOpener(&opener);
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  // Ctrl+P: Price Volume Plots, not printing.
  press(w, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(opener.kinds, std::vector<chart::DialogKind>{chart::DialogKind::PriceVolume});
  EXPECT_TRUE(dialogs.empty()) << ::testing::PrintToString(dialogs) << ::testing::PrintToString(boxes);
  // Ctrl+V: every pane refits its range.
  GraphWindow* g = pane(c);
  const float high = g->rangeHigh;
  // The range is spoiled by a factor of 50; the key must lead back to the value the pane had found
  // for itself.
  g->rangeHigh = high * 50.0f;
  press(w, Qt::Key_V, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(g->rangeHigh, high);
  // Ctrl+Shift+P: Print Active Chart, its print dialog (cancelled).
  const size_t before = dialogs.size() + boxes.size();
  const int modalsBefore = modals;
  press(w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_GT(modals, modalsBefore) << "the print dialog was asked for" << ::testing::PrintToString(dialogs);
  // Still the one entry from Ctrl+P: with Shift held the same letter must not reach Price Volume
  // Plots.
  EXPECT_EQ(opener.kinds.size(), 1u);
  (void)before;
  // Ctrl+Ins with nothing selected: the chart's picture on the clipboard.
  const int32_t copied = ChartMdi::picturesCopied();
  press(w, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(ChartMdi::picturesCopied(), copied + 1);
  // Shift+Del cuts the selected label, Shift+Ins starts paste mode.
  auto* label = inPane(c, new LabelStandIn);
  c->setSelection(label, 0);
  press(w, Qt::Key_Delete, Qt::ShiftModifier);
  // Cutting a label takes its text first; one call shows that the key ran the command once.
  EXPECT_EQ(label->copies, 1);
  ASSERT_TRUE(::OpenClipboard(w->m_hWnd));
  ::EmptyClipboard();
  static const char kText[] = "note";
  // The size includes the closing zero, which CF_TEXT requires. Once SetClipboardData succeeds the
  // clipboard owns the memory, so the handle is not freed here.
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, sizeof kText);
  std::memcpy(::GlobalLock(h), kText, sizeof kText);
  ::GlobalUnlock(h);
  ::SetClipboardData(CF_TEXT, h);
  ::CloseClipboard();
  c->setSelection(nullptr, 0);
  press(w, Qt::Key_Insert, Qt::ShiftModifier);
  // Mode 0x80 is paste mode: the text is not placed yet, and resetToolMode below leaves the mode
  // so that it does not affect the next keys.
  EXPECT_EQ(c->getMode(), 0x80);
  w->resetToolMode();
  // 337 and 338 do nothing: no window, question or mode change, the frame stays.
  const int32_t mode = c->getMode();
  const int modalsNow = modals;
  press(w, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  press(w, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(modals, modalsNow);
  EXPECT_EQ(c->getMode(), mode);
  EXPECT_TRUE(::IsWindow(frame()->m_hWnd));
  EXPECT_EQ(frame()->activeView(), w);
  // Del with nothing selected is disabled, so the key does not ask for a
  // selection.
  c->setSelection(nullptr, 0);
  press(w, Qt::Key_Delete);
  EXPECT_EQ(modals, modalsNow);
  // Del with the price plot selected deletes it ...
  // While a label's text is typed the keys are the editor's, not the
  // chart's commands.
  VObject typing;
  // A label being edited is recognised by this pointer not being null, so a bare object is enough.
  // It is cleared again below, or the keys that follow would also be left to the editor.
  c->editedLabel = &typing;
  press(w, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(opener.kinds.size(), 1u);
  c->editedLabel = nullptr;
  // Alt+Enter: the chart settings dialog of a daily chart; Ctrl+R the
  // system results.
  std::vector<bool> settingsAsked;
  // Returning false stands for a cancelled dialog. The recorded flag tells which settings were
  // asked for: false for a daily chart.
  chart::ScopedChartSettingsRunner settings([&](VWindow*, bool intraday, chart::ChartSettings&) {
    settingsAsked.push_back(intraday);
    return false;
  });
  int results = 0;
  chart::ScopedSystemResultsRunner showResults([&](ChartMdi&) {
    ++results;
    return true;
  });
  press(w, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(settingsAsked, std::vector<bool>{false});
  press(w, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(results, 1);
  // Del with the price plot selected deletes it.
  c->setSelection(pricePlot(c), 0);
  // This comes last, since it removes the price plot.
  press(w, Qt::Key_Delete);
  EXPECT_EQ(pricePlot(c), nullptr);
  close(w);
}

// ----- Tools ------------------------------------------------------------------------------------------------

TEST_F(ChartCommandTable, ToolsKeepCrossHairsAndThePeriodPointerAsksForTheDataWindow) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  ASSERT_EQ(c->getDataWindow(), nullptr);
  // The period pointer without a data window, answered No: Select.
  boxAnswer = IDNO;
  command(kPeriodPointer);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back(), app::idText(456));
  // The mode is a set of bits: 0x1 block zoom, 0x2 cross hairs, 0x4 period pointer, 0x8 select and
  // 0x10 text. After No the tool is Select, with no data window opened.
  EXPECT_EQ(c->getMode(), 0x8);
  EXPECT_EQ(c->getDataWindow(), nullptr);
  EXPECT_EQ(commandState(kSelect).checked, 1);
  EXPECT_EQ(commandState(kPeriodPointer).checked, 0);
  // Cross hairs stay on across tool changes.
  command(kCrossHairs);
  EXPECT_EQ(c->getMode(), 0x8 | 0x2);
  command(kText);
  EXPECT_EQ(c->getMode(), 0x10 | 0x2);
  EXPECT_EQ(commandState(kCrossHairs).checked, 1);
  command(kBlockZoom);
  // The tool bit is exchanged and the cross hairs bit stays: 0x12 with the text tool becomes 0x3
  // with block zoom.
  EXPECT_EQ(c->getMode(), 0x1 | 0x2);
  command(kCrossHairs);
  command(kSelect);
  // Switching the cross hairs off takes bit 0x2 away, so Select is left alone at 0x8.
  EXPECT_EQ(c->getMode(), 0x8);
  // Answered Yes: the data window opens and the pointer is the tool.
  boxAnswer = IDYES;
  command(kPeriodPointer);
  EXPECT_NE(c->getDataWindow(), nullptr);
  EXPECT_EQ(c->getMode(), 0x4);
  close(w);
}

TEST_F(ChartCommandTable, BlockZoomOnAPointAndFigureChartStaysInSelect) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  auto* pf = new BoxesPlot;
  pf->setSecurity(c->getPrimarySecurity());
  ASSERT_NE(c->addGraph(pf, 1, 0, -1, 0.3f), nullptr);
  // The chart's pointFigurePlot is what marks it as a point and figure chart. It is filled in here
  // just when addGraph has not done so.
  if (!c->pointFigurePlot) c->pointFigurePlot = pf;
  command(kBlockZoom);
  EXPECT_EQ(c->getMode(), 0x8);
  EXPECT_TRUE(boxes.empty()) << "explained only in learning mode";
  // View All does nothing on it.
  const Date first = c->firstShown;
  const int32_t bars = c->getBarsShown();
  command(kViewAll);
  EXPECT_EQ(c->firstShown.value, first.value);
  EXPECT_EQ(c->getBarsShown(), bars);
  // No zoom frame may appear either, besides the unchanged first date and bar count.
  EXPECT_EQ(w->zoomFrameShown, 0);
  // Plot Parameters with nothing selected opens its parameters.
  c->setSelection(nullptr, 0);
  EXPECT_TRUE(commandState(kParameters).enabled);
  command(kParameters);
  // On a plain daily chart the command is greyed with nothing selected. Here the chart has one
  // plot that can be meant, so that plot is edited.
  EXPECT_EQ(pf->edits, 1);
  close(w);
}

TEST_F(ChartCommandTable, LineStylesWithNothingSelectedChangeOnlyTheNextStudy) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  // Opening the window may have marked it as modified, so the mark is cleared to show what the
  // command itself does.
  w->setModified(0);
  Price* price = pricePlot(c);
  const int32_t pattern = price->getLinePattern();
  command(kDash);
  // Dash is line style 1 and solid is 0. The chart keeps the style for the next study while the
  // price plot keeps its own pattern.
  EXPECT_EQ(c->getLineStyle(), 1);
  EXPECT_EQ(price->getLinePattern(), pattern);
  EXPECT_EQ(w->isModified(), 0);
  EXPECT_EQ(commandState(kDash).checked, 1);
  EXPECT_EQ(commandState(kSolid).checked, 0);
  // With the plot selected it changes too, and the window is modified.
  c->setSelection(price, 0);
  command(kSolid);
  EXPECT_EQ(price->getLinePattern(), 0);
  EXPECT_EQ(w->isModified(), 1);
  close(w);
}

TEST_F(ChartCommandTable, EachLineStyleHintShowsOncePerRun) {
  // Turned on before the window opens; the lists are cleared after that, so boxes from the opening
  // are not counted.
  appSettingsArchive.learningModeOff = 0;
  ChartMdi* w = open(Kind::Daily);
  boxes.clear();
  dialogs.clear();
  const int start = modals;
  command(kDash);
  command(kSolid);
  command(kColorMain);
  command(kColorGap);
  command(kColorMain);
  // Two learning boxes: the line-style hint and the colour-target hint.
  EXPECT_EQ(modals - start, 2);
  // The last command was the main colour, so the palette target is 1; choosing the gap colour sets
  // it to 0.
  EXPECT_EQ(w->paletteTarget, 1);
  command(kColorGap);
  EXPECT_EQ(w->paletteTarget, 0);
  close(w);
  ChartMdi* again = open(Kind::Daily);
  // Counted after the second window is open, so just the two commands that follow can add to it.
  const int later = modals;
  command(kDash);
  command(kColorMain);
  EXPECT_EQ(modals, later) << "once per run, whichever chart";
  close(again);
}

TEST_F(ChartCommandTable, SelectNextPlotWithAPaneSelectedSelectsItsFirstPlot) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  GraphWindow* g = pane(c);
  ASSERT_FALSE(g->getPlots().empty());
  c->setSelection(g, 0);
  command(kSelectNext);
  EXPECT_EQ(c->getSelection(), g->getPlots().front());
  // Just the select bit is tested, since other bits such as the cross hairs may be set beside it.
  EXPECT_EQ(c->getMode() & 0x8, 0x8);
  close(w);
}

// ----- Scaling and style ---------------------------------------------------------------------------------------

TEST_F(ChartCommandTable, ShareAndOverlayRefuseLinesStudiesAndLabels) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  struct Case {
    Plot* plot;
    // The number of the text expected for this kind of plot, which shows that the refusal names
    // the right reason.
    UINT text;
  } cases[] = {{inPane(c, new TrendLineStandIn), 454}, {inPane(c, new StudyStandIn), 455},
               {inPane(c, new LabelStandIn), 825}};
  for (const Case& k : cases) {
    for (UINT id : {kShare, kOverlay}) {
      SCOPED_TRACE(k.text);
      // Set again before each command, so that a scale mode changed by one command could not hide
      // a change made by the next.
      k.plot->scaleMode = 1;
      c->setSelection(k.plot, 0);
      boxes.clear();
      w->setModified(0);
      // The handlers are called directly, because command() goes through the frame, which asks the
      // update rule first and drops a greyed command before it can explain itself.
      if (id == kShare) w->OnShareVerticalScales();
      else w->OnOverlayVerticalScale();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.front(), app::idText(k.text));
      EXPECT_EQ(k.plot->scaleMode, 1);
      EXPECT_EQ(w->isModified(), 0);
    }
  }
  // A price plot takes Overlay.
  c->setSelection(pricePlot(c), 0);
  command(kOverlay);
  // Overlay is scale mode 0 and Share is scale mode 1.
  EXPECT_EQ(pricePlot(c)->getScaleMode(), 0);
  EXPECT_EQ(commandState(kOverlay).checked, 1);
  command(kShare);
  EXPECT_EQ(pricePlot(c)->getScaleMode(), 1);
  close(w);
}

TEST_F(ChartCommandTable, PlotStylesMapToThePriceStyles) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  Price* price = pricePlot(c);
  c->setSelection(price, 0);
  // The style numbers do not follow the ids: the first two are swapped, and the third jumps to 3.
  // Working the style out from the id by subtraction would be wrong for each of them.
  const std::pair<UINT, int32_t> table[] = {{49536, 1}, {49537, 0}, {49538, 3}, {49539, 4}, {49540, 5}, {49541, 6}};
  for (auto [id, style] : table) {
    command(id);
    EXPECT_EQ(price->getStyle(), style) << id;
    EXPECT_EQ(commandState(id).checked, 1) << id;
  }
  close(w);
}

TEST_F(ChartCommandTable, ACancelledRangeDialogMarksNothing) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  GraphWindow* g = pane(c);
  int runs = 0;
  bool ok = false;
  // Stands in for the dialog. It writes low and high just when it returns true, so the first run
  // is a cancel and the second an OK with 10 to 20.
  chart::ScopedRangeDialogRunner range([&](float& low, float& high) {
    ++runs;
    if (!ok) return false;
    low = 10.0f;
    high = 20.0f;
    return true;
  });
  c->setSelection(g, 0);
  w->setModified(0);
  const int32_t mode = g->getRangeMode();
  command(kUserRange);
  EXPECT_EQ(runs, 1);
  // A cancel must leave both the range mode and the modified mark alone, or the user would be
  // asked to save a chart that did not change.
  EXPECT_EQ(g->getRangeMode(), mode);
  EXPECT_EQ(w->isModified(), 0);
  ok = true;
  command(kUserRange);
  // Range mode 3 is the user's own range, which uses the two values the dialog returned.
  EXPECT_EQ(g->getRangeMode(), 3);
  EXPECT_FLOAT_EQ(g->userLow, 10.0f);
  EXPECT_FLOAT_EQ(g->userHigh, 20.0f);
  EXPECT_EQ(w->isModified(), 1);
  EXPECT_EQ(commandState(kUserRange).checked, 1);
  close(w);
}

// ----- Description and expert ----------------------------------------------------------------------------------

TEST_F(ChartCommandTable, PlotDescriptionOpensHelpForPricePlotsOnly) {
  ChartMdi* w = open(Kind::Daily, 1);
  Chart* c = w->getChart();
  Price* price = pricePlot(c);
  ASSERT_NE(notifier, nullptr);
  struct Case {
    VObject* item;
    int32_t style;
    uint32_t context;  // 0: nothing
  } cases[] = {{price, 0, 50192},
               {price, 1, 50193},
               {inPane(c, new TrendLineStandIn), 0, 0},
               {inPane(c, new LabelStandIn), 0, 0},
               {inPane(c, new StudyStandIn), 0, 0}};
  for (const Case& k : cases) {
    // Two rows share the price plot and differ by style, so the style is set before the command;
    // candles and bars have separate help topics.
    if (k.item == price) price->setStyle(k.style, 0);
    c->setSelection(k.item, 0);
    // Requests pile up over the rows, so each is judged by how much the list grows.
    const size_t before = notifier->helpRequests().size();
    command(kDescription);
    if (k.context == 0) {
      EXPECT_EQ(notifier->helpRequests().size(), before);
      continue;
    }
    ASSERT_EQ(notifier->helpRequests().size(), before + 1);
    EXPECT_EQ(notifier->helpRequests().back().context, k.context);
  }
  // Only the two topics were asked for (the test has no help viewer, which says so).
  EXPECT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(dialogs.empty()) << ::testing::PrintToString(dialogs);
  close(w);
}

TEST_F(ChartCommandTable, ADeletedFormulaGivesTheMessageWithItsName) {
  // The user's formula list holds "Breadth" only.
  FormulaList list;
  // Names the file the list is saved to. It must come before save(), so that the program finds the
  // entry when it looks up a formula.
  list.useFormulaFile();
  FormulaEntry e;
  e.name = new VString("Breadth");
  e.description = new VString("Advances against declines.");
  e.lines = new VOrdCollect;
  e.variables = new VOrdCollect;
  ASSERT_TRUE(list.putAt(0, e));
  ASSERT_TRUE(list.save());
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  auto* gone = inPane(c, new FormulaStandIn("Zig Momentum", 0, 0));
  c->setSelection(gone, 0);
  command(kDescription);
  ASSERT_EQ(boxes.size(), 1u);
  // The name is searched with its quotes, so the message must hold the formula's full name and not
  // just mention a formula.
  EXPECT_NE(boxes.front().find("\"Zig Momentum\""), std::string::npos) << boxes.front();
  // One that is there shows its description in the description dialog.
  auto* kept = inPane(c, new FormulaStandIn("breadth", 0, 0));
  c->setSelection(kept, 0);
  dialogs.clear();
  command(kDescription);
  // The count is still the one from the missing formula, so the description came without a message
  // box.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dialogs, std::vector<std::string>{"template INDICATOR_DESC_DLG"});
  EXPECT_EQ(templateLines, std::vector<std::string>{"Advances against declines."});
  close(w);
}

TEST_F(ChartCommandTable, TheExpertNumbersSignalFormulasFirstPaneByPane) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  // Before formulas are added the report consists of this one text.
  EXPECT_EQ(w->chartAnalysisReport(), app::idText(5567));
  ASSERT_GE(c->getGraphWindows().size(), 2u);
  // Inserted first and into the first pane, yet expected as number 3: signal formulas come first,
  // trading systems next and plain formulas last, whatever the order of insertion.
  inPane(c, new FormulaStandIn("Plain", 0, 0), 0);
  inPane(c, new FormulaStandIn("Crossing", 0, 1), 1);
  inPane(c, new FormulaStandIn("Turtle", 1, 0), 1);
  const std::string r = w->chartAnalysisReport();
  const size_t one = r.find("1. Signal Formula: Crossing");
  const size_t two = r.find("2. Further Trading System: Turtle");
  const size_t three = r.find("3. Further Formula: Plain, in window pane 1.");
  EXPECT_NE(one, std::string::npos) << r;
  EXPECT_NE(two, std::string::npos) << r;
  EXPECT_NE(three, std::string::npos) << r;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // Panes are indexed from 0 in the code and numbered from 1 in the text, so index 1 reads as
  // window pane 2.
  EXPECT_NE(r.find("marks buy and sell signals in window pane 2."), std::string::npos) << r;
  // The command shows it in a report window of the program's.
  std::string title, shown;
  chart::ScopedReportWindowRunner report([&](VWindow*, const std::string& t, const std::string& text) {
    title = t;
    shown = text;
  });
  command(kExpert);
  EXPECT_EQ(title, app::idText(5569));
  // The command must show the same text the report function returns, not one built separately.
  EXPECT_EQ(shown, r);
  close(w);
}

TEST_F(ChartCommandTable, TheChartMenuReachesTheProgramsDialogs) {
  ChartMdi* w = open(Kind::Daily);
  Chart* c = w->getChart();
  // Change View Period: the program's view-period dialog; cancelled, the period stays.
  command(kChangePeriod);
  // answer() records the caption and cancels, so this list shows both that the right dialog opened
  // and that no second one followed.
  EXPECT_EQ(dialogs, std::vector<std::string>{"View Period"});
  EXPECT_EQ(c->getPrimarySecurity()->period, 'D');
  // User Defined over the selected pane: the range dialog; cancelled, nothing marked.
  dialogs.clear();
  c->setSelection(pane(c), 0);
  w->setModified(0);
  command(kUserRange);
  EXPECT_EQ(dialogs, std::vector<std::string>{"User Defined Vertical Range"});
  EXPECT_EQ(w->isModified(), 0);
  // View > Grid...: the grid dialog.
  dialogs.clear();
  command(49427);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Grid"});
  // File > Save Chart As...: the file chooser; Print Active Chart: the print dialog.
  kinds.clear();
  command(49375);
  // The kinds list is cleared before each of these commands, since asked() would otherwise find an
  // earlier print dialog.
  EXPECT_TRUE(asked(platform::ModalKind::FileChooser));
  kinds.clear();
  command(kPrint);
  EXPECT_TRUE(asked(platform::ModalKind::PrintDialog));
  // File > Printer Setup > Active Chart Setup...: the print dialog too.
  kinds.clear();
  command(49373);
  EXPECT_TRUE(asked(platform::ModalKind::PrintDialog));
  // Batch Chart Setup...: the batch printer's print dialog.
  kinds.clear();
  command(49990);
  EXPECT_TRUE(asked(platform::ModalKind::PrintDialog));
  close(w);
}

// ----- What a person sees ----------------------------------------------------------------------------------------

TEST_F(ChartCommandTable, TheFrameWithAnActiveChartShowsTheChartToolBarAndPeriodBox) {
  ChartMdi* w = open(Kind::Daily);
  // Forces the painting to happen now, child windows included, so the picture does not catch a
  // half drawn frame.
  frame()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(frame()->m_hWnd, "frame_with_chart_commands");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  Zev_ToolBar& bar = frame()->toolBar(1);
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(bar.m_hWnd, &r);
  RECT f{0, 0, 0, 0};
  ::GetWindowRect(frame()->m_hWnd, &f);
  // Both rectangles are in screen coordinates. Subtracting the frame's corner gives the place of
  // the bar inside the frame's picture.
  const RECT inPicture{r.left - f.left, r.top - f.top, r.right - f.left, r.bottom - f.top};
  const int area = (inPicture.right - inPicture.left) * (inPicture.bottom - inPicture.top);
  ASSERT_GT(area, 0);
  // Not of one colour: the buttons' pictures and the period box are on it.
  EXPECT_LT(p.count(RGB(192, 192, 192), &inPicture), area * 95 / 100);
  EXPECT_GE(bar.CommandToIndex(kSelect), 0);
  EXPECT_GE(bar.CommandToIndex(kDelete), 0);
  const HWND box = ChartMdi::periodCombo();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(::IsWindowVisible(box));
  // With the chart active its tools are enabled on the bar.
  EXPECT_TRUE(commandState(kSelect).enabled);
  close(w);
  // The command needs an active chart, so it greys again as soon as the window is gone.
  EXPECT_FALSE(commandState(kSelect).enabled) << "no chart, no tools";
}

// The main tool bar carries four of the chart window's commands: greyed
// without a chart, enabled with one active, each button in its own picture.
TEST_F(ChartCommandTable, TheMainToolBarCarriesFourChartCommands) {
  constexpr UINT kResizePanes = 49426, kDataWindowCommand = 49470;
  Zev_ToolBar& bar = frame()->toolBar(0);
  const struct {
    UINT id;
    // Chosen so that it occurs in this button's picture; finding it in the button's own rectangle
    // shows that the picture was not swapped or left out.
    COLORREF mark;  // a colour of the button's own picture
  } buttons[] = {{kResizePanes, RGB(255, 0, 0)},
                 {kDataWindowCommand, RGB(0, 0, 128)},
                 {kDataSheet, RGB(128, 128, 128)},
                 {kPrint, RGB(255, 255, 0)}};
  for (const auto& b : buttons) {
    // The buttons are on the bar from the start, so without a chart they are greyed and not
    // missing.
    EXPECT_GE(bar.CommandToIndex(b.id), 0) << b.id;
    EXPECT_FALSE(commandState(b.id).enabled) << b.id << " without a chart";
  }
  ChartMdi* w = open(Kind::Daily);
  for (const auto& b : buttons) EXPECT_TRUE(commandState(b.id).enabled) << b.id;
  // The buttons have just become enabled, so the bar is drawn again before its picture is taken.
  bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  pump();
  const zevtest::Picture p = zevtest::saveWindowPicture(bar.m_hWnd, "main_toolbar_chart_buttons");
  ASSERT_FALSE(p.empty()) << p.error;
  for (const auto& b : buttons) {
    RECT r{0, 0, 0, 0};
    bar.GetItemRect(bar.CommandToIndex(b.id), &r);
    EXPECT_GT(p.count(b.mark, &r), 0) << b.id;
    // The second check tells an enabled picture from a greyed one: more than ten black pixels mean
    // that the outline is there.
    EXPECT_GT(p.count(RGB(0, 0, 0), &r), 10) << b.id << ": the outline of an enabled picture";
  }
  close(w);
}

TEST_F(ChartCommandTable, HoveringTheZoomButtonShowsItsPromptAndTipUntilTheMouseLeaves) {
  ChartMdi* w = open(Kind::Daily);
  Zev_ToolBar& bar = frame()->toolBar(1);
  const int index = bar.CommandToIndex(kBlockZoom);
  ASSERT_GE(index, 0);
  RECT button{0, 0, 0, 0};
  bar.GetItemRect(index, &button);
  const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  // Kept before the pointer moves, to compare with once it has left.
  const std::string idle = std::string(frame()->GetPaneText(0));
  // The pointer rests on the button.
  POINT screen{x, y};
  ::ClientToScreen(bar.m_hWnd, &screen);
  ::SetCursorPos(screen.x, screen.y);
  ::PostMessage(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  pump();
  EXPECT_EQ(std::string(frame()->GetPaneText(0)), "Use zoom rectangle to select viewing area.");
  EXPECT_EQ(mfcwin::hoveredCommand(bar.m_hWnd), kBlockZoom);
  EXPECT_EQ(std::string(mfcwin::hoverTipText(bar.m_hWnd)), "Block Zoom");
  const HWND tip = mfcwin::hoverTipWindow(bar.m_hWnd);
  ASSERT_NE(tip, nullptr);
  // The tip comes after a delay, unlike the prompt in the status bar, so the test waits up to
  // three seconds for it.
  EXPECT_TRUE(pumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000)) << "the tip shows after its delay";
  const zevtest::Picture p = zevtest::saveWindowPicture(tip, "chart_toolbar_block_zoom_tip");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p, 0.02));
  // Off the buttons, then out of the bar: both go.
  RECT client{0, 0, 0, 0};
  bar.GetClientRect(&client);
  ::PostMessage(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(client.right - 2, client.bottom - 1));
  pump();
  // This point is inside the bar, near its lower right corner, but on no button. The command under
  // the pointer is then 0.
  EXPECT_EQ(mfcwin::hoveredCommand(bar.m_hWnd), 0u);
  EXPECT_NE(std::string(frame()->GetPaneText(0)), "Use zoom rectangle to select viewing area.");
  EXPECT_TRUE(mfcwin::hoverTipText(bar.m_hWnd).IsEmpty());
  EXPECT_TRUE(pumpUntil([&] { return ::IsWindowVisible(tip) == FALSE; }, 3000));
  // Again on the button, then the pointer leaves the bar altogether.
  ::PostMessage(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  pump();
  // The button must be found again after the pointer was away, which shows that leaving did not
  // end the tracking for good.
  EXPECT_EQ(mfcwin::hoveredCommand(bar.m_hWnd), kBlockZoom);
  ::SetCursorPos(screen.x, screen.y + 400);
  // The pointer is set 400 pixels lower and no message is sent to the bar, so the bar has to
  // notice by itself that it has left. That takes time, hence the wait.
  EXPECT_TRUE(pumpUntil([&] { return mfcwin::hoveredCommand(bar.m_hWnd) == 0; }, 3000));
  // Now the status bar must show the very text from before the first hover.
  EXPECT_EQ(std::string(frame()->GetPaneText(0)), idle);
  close(w);
}

}  // namespace
