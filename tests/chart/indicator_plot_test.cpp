// Indicator plots: the kinds' lines and reference lines, their values
// against the indicator library, the ready rules, the parameter checks and
// dialogs (answered through the modal hook), bands and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "chart/graphwindow.h"
#include "chart/plot_kit.h"
#include "chart/daterange.h"
#include "chart/indicator_checks.h"
#include "chart/indicator_kinds.h"
#include "chart/indicator_plot.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/oscillator_dlgs.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/dialogs/plot_style.h"
#include "studies/dialogs/stochastic_dlg.h"
#include "studies/dialogs/zigzag_dlg.h"
#include "studies/drawing/trendline.h"
#include "shell/windows/windows_test_util.h"
#include "support/test_env.h"

namespace {

using Session = platform::DialogSession;
using Handler = std::function<INT_PTR(Session&)>;

// Message boxes are kept and answered OK; dialogs go to the test's handlers
// in turn (none left: cancelled).
class Responder {
 public:
  // The hook receives each modal request while this object lives. Boxes are stored as caption,
  // bar, text and answered OK, so a test can compare the whole list in order.
  Responder()
      : hook_([this](const platform::ModalRequest& r) -> INT_PTR {
          if (r.kind == platform::ModalKind::MessageBox) {
            boxes.push_back(r.caption + "|" + r.text);
            return IDOK;
          }
          if (r.kind == platform::ModalKind::Dialog && Session::isSession(r.object) && !handlers.empty()) {
            // The handler is taken out of the queue before it runs, so a second dialog opened
            // while the first is being answered gets the next handler and not the same one again.
            Handler h = std::move(handlers.front());
            handlers.pop_front();
            return h(*static_cast<Session*>(r.object));
          }
          return IDCANCEL;
        }) {}
  std::vector<std::string> boxes;
  std::deque<Handler> handlers;

 private:
  // Declared after the two lists it fills, so it is built last and removed first: no request can
  // arrive while the lists are missing. It holds this object's address, so the object must stay
  // where it was made.
  platform::ScopedModalResponder hook_;
};

// The ids of the values dialog's edit lines, in row order.
std::vector<int> editIds(Session& s) {
  // The list stays empty when the open dialog is not a values dialog. Callers that use at() then
  // fail with an exception instead of typing into a wrong control.
  std::vector<int> ids;
  if (auto* d = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(s.client)))
    for (int k = 0; k < d->rowsShown(); ++k) ids.push_back(d->edit(k)->id());
  return ids;
}

// The OK button of the dialogs the plots open.
int okOf(Session& s) {
  // The OK button's id differs between the dialog classes, so the class is found out first. A
  // dialog of another class falls back to the standard IDOK.
  auto* d = static_cast<VDialog*>(s.client);
  if (auto* p = dynamic_cast<ParamDlg*>(d)) return p->okButton()->id();
  if (auto* p = dynamic_cast<IdlgStochasticDlg*>(d)) return p->okButton()->id();
  if (auto* p = dynamic_cast<Zigzag*>(d)) return p->okButton()->id();
  return IDOK;
}

int cancelOf(Session& s) {
  auto* d = static_cast<VDialog*>(s.client);
  if (auto* p = dynamic_cast<ParamDlg*>(d)) return p->cancelButton()->id();
  return IDCANCEL;
}

// Presses the dialog's OK.
INT_PTR pressOk(Session& s) {
  // The click goes through the dialog's own checks. The answer is read afterwards, when the dialog
  // has or has not accepted its values.
  s.click(okOf(s));
  return s.answer();
}

// Each test gets a daily security, a host window for charts and a Responder that answers what the
// plots open. Plots are made through plotOf without a dialog, or from a choice when the dialog is
// part of the test.
class IndicatorPlotTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    security.reset(charttest::build(charttest::Kind::Daily));
    // Without this mark recalculate() returns 0 and leaves the lines without a series.
    security->isLoaded = 1;
    // A price file without live data (live data is the test's to start).
    security->loadFlags &= ~uint32_t(LOAD_RT_HISTORY | LOAD_RT_LIVE);
    ui = std::make_unique<Responder>();
  }
  void TearDown() override {
    // A handler left in the queue means that an expected dialog did not open, which the test's own
    // checks might miss. The responder is removed after that, before the base class cleans up.
    EXPECT_TRUE(ui->handlers.empty()) << "a dialog the test answers did not open";
    ui.reset();
    zevtest::IsolatedTest::TearDown();
  }

  // A plot of a kind on the security with the kind's defaults and lines,
  // without a dialog.
  std::unique_ptr<IndicatorPlot> plotOf(int32_t kind) {
    auto p = std::make_unique<IndicatorPlot>();
    p->indicatorKind = kind;
    p->setSecurity(security.get());
    p->setDefaults(kind);
    // The directional kinds get 14 periods here. Kind 41 also needs its two values in slots 7 and
    // 8 and its commission, the same figures the library comparison uses.
    if (kind >= 36 && kind <= 41) p->setSlot(0, 14);
    if (kind == 41) {
      p->setSlotFloat(7, 100.0f);
      p->setSlotFloat(8, 2500.0f);
      p->setCommission(25.0f);
    }
    // This builds the lines and the reference lines but computes nothing: the lines have no series
    // until computeKind or recalculate succeeds.
    p->buildLines();
    return p;
  }

  // Gives null for a member that is not an array plot, such as a reference line, so it must be
  // used with the index of a computed line.
  static ArrayPlot* lineOf(IndicatorPlot& p, uint32_t i) { return dynamic_cast<ArrayPlot*>(p.memberAt(i)); }

  // The values are compared bit by bit, so a rounding difference fails as well. An empty expected
  // series is refused, since two empty series would otherwise pass as equal.
  static void expectSameSeries(const DataArray* got, const DataArray& want, const std::string& what) {
    ASSERT_NE(got, nullptr) << what;
    ASSERT_EQ(got->count(), want.count()) << what;
    ASSERT_GT(want.count(), 0) << what;
    int32_t differs = -1;
    // The loop stops at the first difference, so a failure reports one pair of values and not
    // hundreds.
    for (int32_t i = 0; i < want.count() && differs < 0; ++i)
      if (std::memcmp(got->values() + i, want.values() + i, sizeof(float)) != 0) differs = i;
    EXPECT_EQ(differs, -1) << what << ": " << (differs >= 0 ? got->valueAt(differs) : 0.0f) << " against "
                           << (differs >= 0 ? want.valueAt(differs) : 0.0f);
    EXPECT_EQ(got->startDate().value, want.startDate().value) << what;
  }

  std::unique_ptr<Chart> chartOf(std::vector<Security*> securities) {
    auto* record = new DateRange;
    record->securities = securities;
    record->chartKind = 19;
    return std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
  }

  windowstest::Host host{600, 400};
  chart::ScopedIndicatorServices services{&studies::indicatorServices()};
  // Plots receive this as a plain pointer, so it has to outlive the plots made on it.
  std::unique_ptr<Security> security;
  std::unique_ptr<Responder> ui;
};

// ----- The kinds table ---------------------------------------------------------------------------

TEST_F(IndicatorPlotTest, EveryKindBuildsItsLinesAndReferenceLines) {
  // The members stand in a fixed order, the computed lines first and the reference lines after
  // them. Kind 9 therefore has 3 + 2 = 5 members, and its reference lines are members 3 and 4.
  struct Case {
    int32_t kind;
    uint32_t lines;
    std::vector<float> references;
  } cases[] = {
      {1, 1, {100, -100}}, {3, 1, {0}},   {4, 1, {}},   {5, 1, {}},        {6, 1, {70, 30}}, {7, 1, {0}},
      {8, 1, {0}},         {9, 3, {80, 20}}, {10, 1, {0}}, {11, 1, {0}},   {12, 1, {}},      {13, 1, {}},
      {16, 1, {0}},        {17, 1, {-20, -80}}, {18, 1, {0}}, {19, 1, {}},  {22, 1, {100}},   {23, 1, {}},
      {24, 1, {}},         {25, 1, {}},   {26, 1, {0}}, {28, 1, {}},       {29, 1, {0}},     {30, 1, {}},
      {31, 1, {}},         {32, 1, {}},   {33, 2, {0}}, {34, 1, {0}},      {35, 1, {50}},    {36, 1, {}},
      {37, 1, {}},         {38, 1, {}},   {39, 1, {}},  {40, 1, {}},       {41, 1, {}},      {2, 0, {}},
      {14, 0, {}},         {15, 0, {}},   {27, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto p = plotOf(c.kind);
    ASSERT_EQ(p->memberCount(), c.lines + c.references.size());
    // Nothing has been computed at this point, so readiness here follows from the lines having
    // been built. The kinds without lines are not ready.
    EXPECT_EQ(p->isValid(), c.lines > 0);
    for (uint32_t i = 0; i < c.lines; ++i) EXPECT_NE(lineOf(*p, i), nullptr) << i;
    for (size_t r = 0; r < c.references.size(); ++r) {
      auto* t = dynamic_cast<TrendLine*>(p->memberAt(c.lines + uint32_t(r)));
      ASSERT_NE(t, nullptr) << r;
      EXPECT_EQ(t->getProjection(), 3);
    }
  }
}

TEST_F(IndicatorPlotTest, RsiFromTheDialogHasItsLineThen70And30AndOnlyTheLineIsNamed) {
  std::unique_ptr<Chart> chart = chartOf({security.get()});
  std::vector<std::string> rows;
  // This runs inside the plot's constructor below, so rows is already filled by the time the
  // constructor returns.
  ui->handlers.push_back([&](Session& s) {
    for (int id : editIds(s)) rows.push_back(s.text(id));
    EXPECT_EQ(s.caption(), "Relative Strength Index (DAILY.SEC)");
    return pressOk(s);
  });
  chart::IndicatorChoice choice;
  choice.listRow = 17;  // kind 6
  choice.chart = chart.get();
  choice.color = plotstyle::kGreen;
  IndicatorPlot p(choice);
  // The dialog has one edit line, and it opens with the kind's default of 14 periods.
  EXPECT_EQ(rows, std::vector<std::string>{"14"});
  ASSERT_TRUE(p.isValid());
  ASSERT_EQ(p.memberCount(), 3u);
  EXPECT_EQ(std::string(lineOf(p, 0)->name.gets()), "Plot 1");
  auto* seventy = dynamic_cast<TrendLine*>(p.memberAt(1));
  auto* thirty = dynamic_cast<TrendLine*>(p.memberAt(2));
  ASSERT_TRUE(seventy && thirty);
  EXPECT_EQ(seventy->getColor(), companionColor(plotstyle::kGreen));
  EXPECT_EQ(std::string(seventy->name.gets()).find("Plot"), std::string::npos);
  ASSERT_NE(lineOf(p, 0)->getDataArray(), nullptr);
  // The mend: the integer parameter reaches the name as itself.
  EXPECT_EQ(std::string(p.name.gets()), "Relative Strength Index (DAILY.SEC, 14)");

  // Cancelled: nothing is ready, the creator discards the plot.
  ui->handlers.push_back([](Session& s) {
    s.click(cancelOf(s));
    return s.answer();
  });
  // The same choice is used again, so only the answer differs. Cancelling leaves a plot object
  // with no members, which its creator can recognise by isValid().
  IndicatorPlot cancelled(choice);
  EXPECT_FALSE(cancelled.isValid());
  EXPECT_EQ(cancelled.memberCount(), 0u);
}

TEST_F(IndicatorPlotTest, StochasticAndMacdLinesKeepTheirOwnNamesAndTheRotations) {
  auto stoch = plotOf(9);
  const char* names[] = {" %K Plot", " %D Plot", " %D Slowing"};
  // The first line takes the plot's colour and each further line the next one in the rotation. The
  // second colour does not rotate: it is the plot's colour inverted within 24 bits, so 0x0000FF
  // gives 0xFFFF00 for all three lines.
  COLORREF c = stoch->color;
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(lineOf(*stoch, i)->name.gets()), names[i]);
    EXPECT_EQ(lineOf(*stoch, i)->color, c) << i;
    EXPECT_EQ(lineOf(*stoch, i)->color2, ~stoch->color & 0xFFFFFF) << i;
    c = nextPlotColor(c);
  }
  auto* macd = new IndicatorPlot;
  std::unique_ptr<IndicatorPlot> own(macd);
  macd->indicatorKind = 33;
  macd->setSecurity(security.get());
  // This plot is put together by hand because the colour must be set before buildLines, and plotOf
  // builds the lines at once.
  macd->CompositePlot::setColor(plotstyle::kRed, 0);
  ASSERT_EQ(macd->buildLines(), 1);
  EXPECT_EQ(std::string(lineOf(*macd, 0)->name.gets()), "MACD Plot");
  EXPECT_EQ(std::string(lineOf(*macd, 1)->name.gets()), "9 Period Trigger");
  const COLORREF trigger = lineOf(*macd, 1)->color;
  EXPECT_EQ(trigger, nextPlotColor(plotstyle::kRed));
  auto* zero = dynamic_cast<TrendLine*>(macd->memberAt(2));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->getColor(), companionColor(trigger));
  // The two companion colours must differ, or the check before this one could not tell whose
  // companion the zero line took.
  EXPECT_NE(companionColor(trigger), companionColor(plotstyle::kRed));
}

TEST_F(IndicatorPlotTest, HelpIdsAndParametersByKind) {
  const std::vector<int32_t> withParameters{1, 3, 6, 8, 9, 10, 11, 17, 18, 20, 22, 25, 28, 29, 30, 32,
                                            34, 35, 36, 37, 38, 39, 40, 41, 42};
  // The range includes 0 and 43, one below and one above the kinds in use. The plots have neither
  // security nor lines, so the answers depend on the kind number alone.
  for (int32_t k = 0; k <= 43; ++k) {
    SCOPED_TRACE(k);
    IndicatorPlot p;
    p.indicatorKind = k;
    const bool want = std::find(withParameters.begin(), withParameters.end(), k) != withParameters.end();
    EXPECT_EQ(p.hasParameters(), want ? 1 : 0);
    // The braces keep the macro's inner if and else from pairing with this if.
    if (k >= 36 && k <= 41) { EXPECT_EQ(p.getHelpId(), 53269); }
    if (k == 13) { EXPECT_EQ(p.getHelpId(), 57375); }
    if (k == 2 || k == 14 || k == 15 || k == 21 || k == 27 || k == 0 || k == 43) { EXPECT_EQ(p.getHelpId(), 0); }
    if (k == 6) { EXPECT_EQ(p.getDescriptionId(), 53282); }
  }
}

// ----- Values ------------------------------------------------------------------------------------

TEST_F(IndicatorPlotTest, EveryKindsLinesEqualTheLibrarysOutput) {
  Security* s = security.get();
  DataArray close(s, 'C'), median(s, 'M'), volume(s, 'V');
  using Want = std::function<int16_t(DataArray*, DataArray*)>;
  // With the values 100 and 2500 and a commission of 25 this is 10000 / (50 x 175) = 1.142857. The
  // same number is expected of csiFactor() in a later test.
  const float csi = 100.0f * 100.0f / (std::sqrt(2500.0f) * (25.0f + 150.0f));
  // Each entry calls the library directly with the kind's default parameters, so a changed default
  // needs a change here too. The second array is filled by the MACD alone, for its trigger line.
  const std::vector<std::pair<int32_t, Want>> cases = {
      {1, [&](DataArray* r, DataArray*) { return IndicatorLib::calcCci(r, s, 14); }},
      {3, [&](DataArray* r, DataArray*) { return IndicatorLib::calcHpi(r, s, 100.0f, 10.0f); }},
      {4, [&](DataArray* r, DataArray*) { return IndicatorLib::calcNvi(r, s); }},
      {5, [&](DataArray* r, DataArray*) { return IndicatorLib::calcPvi(r, s); }},
      {6, [&](DataArray* r, DataArray*) { return IndicatorLib::calcRsi(r, &close, 14); }},
      {7, [&](DataArray* r, DataArray*) { return IndicatorLib::calcCo(r, s); }},
      {8, [&](DataArray* r, DataArray*) { return IndicatorLib::calcOscp(r, s, 7, 42, 2, 'E'); }},
      {10, [&](DataArray* r, DataArray*) { return IndicatorLib::calcOscv(r, s, 10, 25, 2, 'E'); }},
      {11, [&](DataArray* r, DataArray*) { return IndicatorLib::calcRoc(r, &close, 12, 2); }},
      {12, [&](DataArray* r, DataArray*) { return IndicatorLib::calcPvt(r, s); }},
      {13, [&](DataArray* r, DataArray*) { return IndicatorLib::calcMp(r, s); }},
      {16, [&](DataArray* r, DataArray*) { return IndicatorLib::calcWilla(r, s); }},
      {17, [&](DataArray* r, DataArray*) { return IndicatorLib::calcWillr(r, s, 12); }},
      {18, [&](DataArray* r, DataArray*) { return IndicatorLib::calcRoc(r, &volume, 12, 2); }},
      {19, [&](DataArray* r, DataArray*) { return IndicatorLib::calcAd(r, s); }},
      {22, [&](DataArray* r, DataArray*) { return IndicatorLib::calcMo(r, s, 12); }},
      {23, [&](DataArray* r, DataArray*) { return IndicatorLib::calcObv(r, s); }},
      {24, [&](DataArray* r, DataArray*) { return r->loadField(s, 'I'); }},
      {25, [&](DataArray* r, DataArray*) { return IndicatorLib::calcSar(r, s, 0.02f, 0.2f); }},
      {26, [&](DataArray* r, DataArray*) { return IndicatorLib::calcPer(r, s); }},
      {28, [&](DataArray* r, DataArray*) { return IndicatorLib::calcStd(r, &median, 21, 1.0f, 'S'); }},
      {29, [&](DataArray* r, DataArray*) { return IndicatorLib::calcVol(r, s, 10, 10, 2); }},
      {30, [&](DataArray* r, DataArray*) { return IndicatorLib::calcVolw(r, s, 14, 3.0f); }},
      {31, [&](DataArray* r, DataArray*) { return IndicatorLib::calcWc(r, s); }},
      {32, [&](DataArray* r, DataArray*) { return IndicatorLib::calcZig(r, &close, 5.0f, 2); }},
      {33, [&](DataArray* r, DataArray* r2) { return IndicatorLib::calcMacd(r, r2, s); }},
      {34, [&](DataArray* r, DataArray*) { return IndicatorLib::calcTrix(r, &close, 12, 'E', 2); }},
      {35, [&](DataArray* r, DataArray*) { return IndicatorLib::calcUlt(r, s, 7, 14, 28); }},
      {36, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(36, r, s, 14, 0.0f); }},
      {37, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(37, r, s, 14, 0.0f); }},
      {38, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(38, r, s, 14, 0.0f); }},
      {39, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(39, r, s, 14, 0.0f); }},
      {40, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(40, r, s, 14, 0.0f); }},
      {41, [&](DataArray* r, DataArray*) { return IndicatorLib::calcDirectional(41, r, s, 14, csi); }},
  };
  for (const auto& [kind, want] : cases) {
    SCOPED_TRACE(kind);
    auto p = plotOf(kind);
    ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
    EXPECT_EQ(p->isValid(), true);
    // Fresh arrays for each kind keep a result of the previous one from standing in for a
    // calculation that wrote nothing.
    DataArray expected, expected2;
    ASSERT_EQ(want(&expected, &expected2), 1);
    expectSameSeries(lineOf(*p, 0)->getDataArray(), expected, "line 0");
    if (kind == 33) expectSameSeries(lineOf(*p, 1)->getDataArray(), expected2, "trigger");
    EXPECT_FALSE(std::string(p->name.gets()).empty());
    EXPECT_EQ(p->period, char(security->period));
  }
  // The stochastic: %K, and its two averages of %K.
  auto st = plotOf(9);
  ASSERT_EQ(st->computeKind(nullptr, nullptr), 1);
  DataArray k, d, slow;
  ASSERT_EQ(IndicatorLib::calcStoch(&k, s, 14, 3), 1);
  d.movingAverage(k, 3, 'S', 0.0f);
  // The slowing line is an average over 6 of %K itself, not an average of the %D line.
  slow.movingAverage(k, 6, 'S', 0.0f);
  expectSameSeries(lineOf(*st, 0)->getDataArray(), k, "%K");
  expectSameSeries(lineOf(*st, 1)->getDataArray(), d, "%D");
  expectSameSeries(lineOf(*st, 2)->getDataArray(), slow, "slowing");
}

TEST_F(IndicatorPlotTest, RateOfChangeReadsItsFieldFromP4AndVolatilityAndCsiTheirConstants) {
  auto roc = plotOf(18);
  // Rate of change uses one calculation for two kinds. Slot 4 holds the letter of the field it
  // reads, which for kind 18 starts as volume.
  EXPECT_EQ(roc->slotLetter(4), 'V');
  // The field is P4's, not the kind's.
  roc->setSlot(4, 'C');
  ASSERT_EQ(roc->computeKind(nullptr, nullptr), 1);
  DataArray close(security.get(), 'C'), want;
  IndicatorLib::calcRoc(&want, &close, 12, 2);
  expectSameSeries(lineOf(*roc, 0)->getDataArray(), want, "roc on C");

  auto vol = plotOf(30);
  // Changing slot 0 alone must leave the factor of 3 in slot 7, so the expected series uses 20
  // periods with that factor.
  vol->setSlot(0, 20);
  EXPECT_FLOAT_EQ(vol->slotFloat(7), 3.0f);
  ASSERT_EQ(vol->computeKind(nullptr, nullptr), 1);
  DataArray volw;
  IndicatorLib::calcVolw(&volw, security.get(), 20, 3.0f);
  expectSameSeries(lineOf(*vol, 0)->getDataArray(), volw, "volw 20");

  auto csi = plotOf(41);
  EXPECT_NEAR(csi->csiFactor(), 1.142857f, 1e-6f);
  ASSERT_EQ(csi->computeKind(nullptr, nullptr), 1);
  // The name shows the periods and the first of the three values, but not the second value or the
  // commission.
  EXPECT_EQ(std::string(csi->name.gets()), "Commodity Selection Index (DAILY.SEC, 14, 100.00)");
}

// ----- Ready rules -------------------------------------------------------------------------------

TEST_F(IndicatorPlotTest, AFailedComputationKeepsTheOldSeriesAndClearsTheReadyFlag) {
  for (int32_t kind : {6, 1, 17, 22}) {  // result kinds and kinds the library once went unread for
    SCOPED_TRACE(kind);
    auto p = plotOf(kind);
    ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
    // The pointer is kept, not a copy: the check after the failure wants the very same array still
    // on the line, which also shows that it was not replaced by an equal one.
    const DataArray* before = lineOf(*p, 0)->getDataArray();
    const std::string name = p->name.gets();
    p->setSlot(0, 0);  // no periods: the library refuses
    EXPECT_EQ(p->computeKind(nullptr, nullptr), 0);
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ(lineOf(*p, 0)->getDataArray(), before);
    // The name is written on success, so after a failure it still describes the series that is
    // being shown.
    EXPECT_EQ(std::string(p->name.gets()), name);
  }
}

TEST_F(IndicatorPlotTest, AStochasticWhoseDFailsKeepsItsOldDAndSlowingLinesAndShowsTheNewK) {
  auto p = plotOf(9);
  ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
  const DataArray* k = lineOf(*p, 0)->getDataArray();
  const DataArray* d = lineOf(*p, 1)->getDataArray();
  const DataArray* slow = lineOf(*p, 2)->getDataArray();
  // Slot 0 is the periods of %K and slot 1 those of %D. Five is usable and zero is not, so the
  // first calculation succeeds and the average after it fails.
  p->setSlot(0, 5);
  p->setSlot(1, 0);
  // The computation still reports success, because the %K line decides the result. The other two
  // lines go on showing the averages of the earlier 14-period %K.
  ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
  EXPECT_NE(lineOf(*p, 0)->getDataArray(), k);
  EXPECT_EQ(lineOf(*p, 1)->getDataArray(), d);
  EXPECT_EQ(lineOf(*p, 2)->getDataArray(), slow);
  DataArray want;
  IndicatorLib::calcStoch(&want, security.get(), 5, 3);
  expectSameSeries(lineOf(*p, 0)->getDataArray(), want, "new %K");
}

TEST_F(IndicatorPlotTest, RecalculateWaitsForLoadingAndALiveSecurityEndsOnTheInvalidMarker) {
  auto p = plotOf(6);
  // An unloaded security ends the work before a series is made, so the line still has none.
  security->isLoaded = 0;
  EXPECT_EQ(p->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(lineOf(*p, 0)->getDataArray(), nullptr);
  security->isLoaded = 1;
  EXPECT_EQ(p->recalculate(nullptr, nullptr), 1);
  const DataArray* a = lineOf(*p, 0)->getDataArray();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->valueAt(a->count() - 1), NO_RESULT_VALUE_FLOAT);
  // Both flags are set together, and the test then confirms that the security counts as live. Only
  // the last bar's value becomes the marker; the bar before it keeps a real value.
  security->loadFlags |= LOAD_RT_HISTORY | LOAD_RT_LIVE;
  ASSERT_TRUE(security->isLive());
  EXPECT_EQ(p->recalculate(nullptr, nullptr), 1);
  const DataArray* b = lineOf(*p, 0)->getDataArray();
  EXPECT_EQ(b->valueAt(b->count() - 1), -32081.0f);
  EXPECT_NE(b->valueAt(b->count() - 2), -32081.0f);
}

// ----- Checks ------------------------------------------------------------------------------------

TEST_F(IndicatorPlotTest, ChecksRefuseWithTheirMessagesAndStoreOnlyWhenAllPass) {
  using chart::IndicatorCheck;
  // The records column is the number of price records, which is the upper limit for periods: 100
  // passes with 100 records and 101 does not. A message of 0 means that the check passed.
  struct Case {
    IndicatorCheck check;
    std::vector<std::string> texts;
    int32_t records;
    uint32_t message;
  } cases[] = {
      {IndicatorCheck::Periods, {"1a"}, 100, 3602},
      {IndicatorCheck::Periods, {"0"}, 100, 3611},
      {IndicatorCheck::Periods, {"101"}, 100, 3603},
      {IndicatorCheck::Periods, {"14"}, 0, 3604},
      {IndicatorCheck::Periods, {"99999999999"}, 100, 3603},
      {IndicatorCheck::Periods, {"99999999999999999999999"}, 100, 3603},
      {IndicatorCheck::Periods, {"100"}, 100, 0},
      {IndicatorCheck::SarValues, {"0.3", "0.2"}, 100, 3603},
      {IndicatorCheck::SarValues, {"0.2", "0.2"}, 100, 0},
      {IndicatorCheck::SarValues, {"0", "0.2"}, 100, 3611},
      {IndicatorCheck::SarValues, {"x", "0.2"}, 100, 3602},
      {IndicatorCheck::TwoPositiveValues, {"1.5.7", "2"}, 100, 0},
      {IndicatorCheck::ThreePeriods, {"7", "14", "101"}, 100, 3603},
      {IndicatorCheck::ThreePeriods, {"7", "-1", "28"}, 100, 3602},
      {IndicatorCheck::ThreePeriods, {"7", "0", "28"}, 0, 3604},
      {IndicatorCheck::TwoPeriods, {"10", "0"}, 100, 3611},
      {IndicatorCheck::PeriodsAndValue, {"21", "0"}, 100, 3611},
      {IndicatorCheck::PeriodsAndThreeValues, {"14", "100", "2500", "a"}, 100, 3602},
      {IndicatorCheck::PeriodsAndThreeValues, {"14", "100", "2500", "40"}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0] + " " + std::to_string(int(c.check)));
    IndicatorPlot p;
    p.indicatorKind = 41;
    // The whole parameter block is copied first. In the three-period case with 101 the first two
    // values are good, so a check that stored as it went along would show here.
    const auto before = p.block();
    // With no records the answer is 3604 even when one of the periods is 0, so the record count is
    // tested before the zero. A minus sign counts as a character that is no digit and gives 3602,
    // while a number too long for an integer still gives 3603.
    EXPECT_EQ(chart::runIndicatorCheck(c.check, c.texts, c.records, p), c.message);
    if (c.message != 0) { EXPECT_EQ(p.block(), before); }
  }
  IndicatorPlot sar;
  ASSERT_EQ(chart::runIndicatorCheck(IndicatorCheck::SarValues, {"0.02", "0.2"}, 10, sar), 0u);
  EXPECT_FLOAT_EQ(sar.slotFloat(7), 0.02f);
  IndicatorPlot two;
  ASSERT_EQ(chart::runIndicatorCheck(IndicatorCheck::TwoPositiveValues, {"1.5.7", "2..5"}, 10, two), 0u);
  // Odd spellings are stored as atof reads them, up to the first character that does not fit:
  // "1.5.7" becomes 1.5 and "2..5" becomes 2.
  EXPECT_FLOAT_EQ(two.slotFloat(7), float(std::atof("1.5.7")));
  EXPECT_FLOAT_EQ(two.slotFloat(8), float(std::atof("2..5")));
  IndicatorPlot csi;
  csi.indicatorKind = 41;
  ASSERT_EQ(chart::runIndicatorCheck(IndicatorCheck::PeriodsAndThreeValues, {"9", "50", "1600", "40"}, 10, csi), 0u);
  // The four texts go to four places in order: the periods to slot 0, the two values to slots 7
  // and 8, and the last one to the commission.
  EXPECT_EQ(csi.slot(0), 9);
  EXPECT_FLOAT_EQ(csi.slotFloat(7), 50.0f);
  EXPECT_FLOAT_EQ(csi.slotFloat(8), 1600.0f);
  EXPECT_FLOAT_EQ(csi.commission(), 40.0f);
}

TEST_F(IndicatorPlotTest, ThePeriodsDialogSaysWhyAndKeepsOpenUntilTheValueFits) {
  auto p = plotOf(6);
  const std::string title = "Relative Strength Index (DAILY.SEC)";
  ui->handlers.push_back([&](Session& s) {
    const int edit = editIds(s).at(0);
    // Three refused values are followed by one that fits. After a refusal the dialog is still
    // open, so the same edit line can take the next text; the answer is read after the last click.
    for (const char* t : {"1x", "0", "99999999999", "9"}) {
      s.setText(edit, t);
      s.click(okOf(s));
    }
    return s.answer();
  });
  ASSERT_EQ(p->askPeriods(nullptr, 6), 1);
  EXPECT_EQ(p->slot(0), 9);
  // The boxes are compared as a whole list, so one message per refused value, in typing order, is
  // expected and none for the 9.
  EXPECT_EQ(ui->boxes, (std::vector<std::string>{title + "|" + app::idText(3602), title + "|" + app::idText(3611),
                                                  title + "|" + app::idText(3603)}));
}

TEST_F(IndicatorPlotTest, TitlesAndTheCsiRowsOrder) {
  IndicatorPlot p;
  // Kinds 11 and 18 share a title and differ in the field letter, which is shown in lower case.
  EXPECT_EQ(p.parameterTitle(11, "DAILY.SEC"), "Rate of Change of c (DAILY.SEC)");
  EXPECT_EQ(p.parameterTitle(18, "DAILY.SEC"), "Rate of Change of v (DAILY.SEC)");
  EXPECT_EQ(p.parameterTitle(8, "X"), "Price Oscillator (X)");
  EXPECT_EQ(p.parameterTitle(17, "%s%n"), "Williams' %R (%s%n)");  // a name is never a format
  auto csi = plotOf(41);
  std::vector<std::string> prompts, values;
  ui->handlers.push_back([&](Session& s) {
    EXPECT_EQ(s.caption(), "Commodity Selection Index (DAILY.SEC)");
    const auto ids = editIds(s);
    for (int id : ids) values.push_back(s.text(id));
    // The fourth row is the commission. The other rows keep what they showed, so the result proves
    // which row feeds which value.
    s.setText(ids.at(3), "40");
    return pressOk(s);
  });
  ASSERT_EQ(csi->editParameters(), 1);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], "14");
  // The values are compared as numbers, since their texts may carry decimals: "100" and "100.00"
  // both pass.
  EXPECT_EQ(std::atof(values[1].c_str()), 100.0);
  EXPECT_EQ(std::atof(values[2].c_str()), 2500.0);
  EXPECT_EQ(std::atof(values[3].c_str()), 25.0);
  EXPECT_FLOAT_EQ(csi->commission(), 40.0f);
  EXPECT_TRUE(csi->isValid());
}

// ----- Record ------------------------------------------------------------------------------------

// An older writer: another version number, otherwise the same record.
class OtherVersionPlot : public IndicatorPlot {
 public:
  // The order of these writes is the layout of the record: version, composite part with its
  // members, ready flag, the 36-byte block and the kind. It has to match what the reader takes,
  // because fields are found by position and not by name.
  void putTo(VArchiver& a) override {
    a << int32_t(7);
    CompositePlot::putTo(a);
    a << int32_t(ready);
    a.put(block().data(), 36);
    a << indicatorKind;
  }
};

// The archive is closed before its bytes are taken, so what is returned is a complete record.
std::vector<uint8_t> recordOf(VObject& o) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  EXPECT_TRUE(out.putObject(&o));
  EXPECT_TRUE(out.close());
  return out.takeBytes();
}

// The caller owns the plot that is returned. An object of another class gives null, which is why
// the tests check for that before they use it.
std::unique_ptr<IndicatorPlot> readRecord(std::vector<uint8_t> bytes) {
  VArchiver in;
  EXPECT_TRUE(in.openMemoryRead(std::move(bytes)));
  return std::unique_ptr<IndicatorPlot>(dynamic_cast<IndicatorPlot*>(in.getObject()));
}

TEST_F(IndicatorPlotTest, TheRecordRoundTripsBothLayoutsAndKind21IsNeverStored) {
  auto rsi = plotOf(6);
  // The plot was built but not computed, so this checks the parameters, the members and the ready
  // flag, not a series.
  auto back = readRecord(recordOf(*rsi));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind(), 6);
  EXPECT_EQ(back->block(), rsi->block());
  EXPECT_EQ(back->memberCount(), 3u);
  EXPECT_TRUE(back->isValid());

  // Layout B with a run-time source: bytes 8-11 go out as 0.
  auto source = std::make_unique<ArrayPlot>();
  // An id is needed because it is what the record keeps of the source. The pointer to the source
  // is not kept once the plot has been made.
  source->plotId = 12;
  chart::BandChoice band;
  band.bandType = 2;
  band.bandValue = 5.0f;
  band.source = source.get();
  band.periods = 10;
  IndicatorPlot envelope(band);
  EXPECT_EQ(envelope.sourceReference(), nullptr);  // used by its first computation
  auto b = readRecord(recordOf(envelope));
  ASSERT_NE(b, nullptr);
  // Band type 2 becomes kind 42, and the value of 5 percent is kept as the factor 0.05.
  EXPECT_EQ(b->kind(), 42);
  EXPECT_EQ(b->bandPeriods(), 10);
  EXPECT_EQ(b->bandMethod(), 'S');
  EXPECT_EQ(b->bandField(), 'C');
  EXPECT_EQ(b->sourceId(), 12);
  // From byte 8 to the end the block must read as zeros, so no address of this run is left in the
  // file.
  for (int i = 8; i < 36; ++i) EXPECT_EQ(b->block()[size_t(i)], 0) << i;
  EXPECT_FLOAT_EQ(b->percent, 0.05f);
  EXPECT_EQ(b->sourceReference(), nullptr);

  // Kind 21 becomes a directional kind before anything is stored; with the
  // choice cancelled nothing is made.
  chart::IndicatorChoice choice;
  // This row opens the directional choice, which settles the final kind. The kind is compared even
  // after cancelling, so 21 must be gone by then.
  choice.listRow = 3;
  bool asked = false;
  ui->handlers.push_back([&](Session& s) {
    asked = true;
    EXPECT_EQ(s.caption(), "Directional Movement Index");
    auto* d = dynamic_cast<IdlgIdmDlg*>(static_cast<VDialog*>(s.client));
    if (d) s.click(d->cancelButton()->id());
    return s.answer();
  });
  IndicatorPlot dm(choice);
  EXPECT_TRUE(asked);
  EXPECT_NE(dm.kind(), 21);
  EXPECT_FALSE(dm.isValid());
  // Nothing clears the list within this test, so it also shows that no message came from the
  // earlier parts.
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(IndicatorPlotTest, KindsWithoutAComputationAndOtherVersionsReadTheSame) {
  for (int32_t kind : {2, 14, 15, 27}) {
    SCOPED_TRACE(kind);
    OtherVersionPlot p;
    p.indicatorKind = kind;
    // A value in slot 0 gives the test something to find again, since these kinds build no lines
    // and have no computation.
    p.setSlot(0, 33);
    p.addPlot(new ArrayPlot);
    auto back = readRecord(recordOf(p));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), kind);
    EXPECT_EQ(back->slot(0), 33);
    ASSERT_EQ(back->memberCount(), 1u);
    EXPECT_EQ(lineOf(*back, 0)->getDataArray(), nullptr);
    back->setSecurity(security.get());
    // A security alone is not enough: the computation refuses these kinds, and the line read from
    // the record stays without a series.
    EXPECT_EQ(back->computeKind(nullptr, nullptr), 0);
    EXPECT_EQ(lineOf(*back, 0)->getDataArray(), nullptr);
  }
}

TEST_F(IndicatorPlotTest, TheCommissionTravelsInTheBandFactorAndAnOlderFileReadsTheDefault) {
  auto csi = plotOf(41);
  csi->setCommission(40.0f);
  auto back = readRecord(recordOf(*csi));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->commission(), 40.0f);
  back->setSecurity(security.get());
  // Commission enters the factor, so a lost one would show in the values: 40 gives 10000 / (50 x
  // 190) = 1.0526, and the default of 25 gives 1.1429.
  ASSERT_EQ(back->computeKind(nullptr, nullptr), 1);
  csi->computeKind(nullptr, nullptr);
  expectSameSeries(lineOf(*back, 0)->getDataArray(), *lineOf(*csi, 0)->getDataArray(), "csi");
  // Written without a commission (band factor 0): the default.
  csi->setCommission(0.0f);
  auto old = readRecord(recordOf(*csi));
  EXPECT_FLOAT_EQ(old->commission(), 25.0f);
}

// ----- Bands -------------------------------------------------------------------------------------

TEST_F(IndicatorPlotTest, AnEnvelopeOfFivePercentStoresShowsAndKeepsItsFactor) {
  auto price = std::make_unique<ArrayPlot>();
  price->plotId = 3;
  DataArray close(security.get(), 'C');
  // The plot gets its own copy, so the local array can still be used for the expected average
  // below.
  price->setDataArray(new DataArray(close));
  chart::BandChoice band;
  band.bandType = 2;
  band.bandValue = 5.0f;
  band.source = price.get();
  IndicatorPlot env(band);
  EXPECT_FLOAT_EQ(env.percent, 0.05f);
  ASSERT_TRUE(env.isValid());
  // The upper band is the average times 1.05.
  DataArray avg;
  // The choice does not set the periods, so this also fixes the default of 20 with a simple
  // average. The last argument raises each average by its share: 100 becomes 105.
  avg.movingAverage(close, 20, 'S', 0.05f);
  expectSameSeries(lineOf(env, 0)->getDataArray(), avg, "upper");
}

TEST_F(IndicatorPlotTest, ABandOnALineWithAGapGivesNoValueWhereTheWindowHoldsIt) {
  auto source = std::make_unique<ArrayPlot>();
  source->plotId = 4;
  auto* series = new DataArray(security.get(), 'C');
  // One missing value with a window of 5 spoils the averages of bars 100 to 104, whose windows
  // contain bar 100. Bar 99 ends before it, and the window of bar 105 starts at 101.
  series->values()[100] = NO_RESULT_VALUE_FLOAT;
  source->setDataArray(series);
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    chart::BandChoice band;
    band.bandType = type;
    band.periods = 5;
    band.source = source.get();
    IndicatorPlot p(band);
    ASSERT_TRUE(p.isValid());
    const DataArray* up = lineOf(p, 0)->getDataArray();
    for (int i = 100; i < 105; ++i) EXPECT_TRUE(isSentinel(up->valueAt(i))) << i;
    EXPECT_FALSE(isSentinel(up->valueAt(99)));
    EXPECT_FALSE(isSentinel(up->valueAt(105)));
    // The value just before the gap is compared with the source as a rough size check, not an
    // exact one.
    const float near = up->valueAt(99), mid = series->valueAt(99);
    EXPECT_GT(near, mid * 0.5f);  // no zero averaged in
  }
}

TEST_F(IndicatorPlotTest, ABandWithoutAUsableSourceSaysSoAndChangesNoLine) {
  struct Case {
    bool source;
    bool averageable;
    uint32_t text;
  } cases[] = {{false, false, 585}, {true, false, 586}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui->boxes.clear();
    auto line = std::make_unique<ArrayPlot>();
    auto other = std::make_unique<TrendLine>();
    // The second case offers a reference line as the source. It is a plot with an id, but it has
    // no series to average, so the message differs from the one for no source.
    Plot* src = c.source ? static_cast<Plot*>(other.get()) : nullptr;
    if (src) src->plotId = 5;
    chart::BandChoice band;
    band.source = src;
    IndicatorPlot p(band);
    EXPECT_FALSE(p.isValid());
    ASSERT_EQ(ui->boxes.size(), 1u);
    // Exactly one box is expected, so the plot reports the trouble once and not again for each of
    // its lines.
    EXPECT_EQ(ui->boxes[0], app::idText(584) + "|" + app::idText(c.text));
    for (uint32_t i = 0; i < p.memberCount(); ++i) EXPECT_EQ(lineOf(p, i)->getDataArray(), nullptr);
  }
}

TEST_F(IndicatorPlotTest, AnOffsetOfThreeMovesTheSourcesFirstAndLastDatesThreeBarsEarlier) {
  auto p = plotOf(20);
  p->setBand(20, 'S', 'C', -1);
  p->percent = 2.0f;
  p->displacement = 3;
  ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
  Date first = security->startDate(), last = security->endDate();
  // The expected dates are made with the plot's own period arithmetic, so weekends and the like
  // are stepped over as the plot does it.
  p->subPeriods(&first, 3, char(security->period), TimeZoneCode(255));
  p->subPeriods(&last, 3, char(security->period), TimeZoneCode(255));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lineOf(*p, i)->getDataArray()->startDate().value, first.value) << i;
    EXPECT_EQ(lineOf(*p, i)->getDataArray()->endDate().value, last.value) << i;
  }
  // Guards the test itself: if the helper had moved nothing, the comparisons above would pass
  // without any offset at all.
  EXPECT_LT(first.value, security->startDate().value);
  // The values are those of the library on the moved series.
  DataArray moved(security.get(), 'C'), up, mid, low;
  moved.setStartDate(first);
  moved.setEndDate(last);
  IndicatorLib::computeKind20(&up, &mid, &low, &moved, 20, 2.0f, 'S');
  expectSameSeries(lineOf(*p, 0)->getDataArray(), up, "upper");
  expectSameSeries(lineOf(*p, 2)->getDataArray(), mid, "middle");
}

TEST_F(IndicatorPlotTest, ABandOnAnotherIndicatorsLineComputesOnACopyOfIt) {
  auto rsi = plotOf(6);
  ASSERT_EQ(rsi->computeKind(nullptr, nullptr), 1);
  ArrayPlot* line = lineOf(*rsi, 0);
  line->plotId = 9;
  const DataArray* held = line->getDataArray();
  // The series is copied before the band is made, so a change to the indicator's own line would be
  // found. The pointer held next to it shows whether the array was exchanged.
  const DataArray before(*held);
  chart::BandChoice band;
  band.bandType = 1;
  band.periods = 10;
  band.source = line;
  IndicatorPlot p(band);
  ASSERT_TRUE(p.isValid());
  // A band on another indicator's line has no security of its own; its dates and values come from
  // that line.
  EXPECT_EQ(p.getSecurity(), nullptr);
  EXPECT_EQ(line->getDataArray(), held);
  expectSameSeries(held, before, "the line itself");
  DataArray up, mid, low;
  // The choice left the band value and the method alone, so 2.0 and a simple average are the
  // defaults being tested.
  IndicatorLib::computeKind20(&up, &mid, &low, const_cast<DataArray*>(&before), 10, 2.0f, 'S');
  expectSameSeries(lineOf(p, 0)->getDataArray(), up, "upper");
  expectSameSeries(lineOf(p, 1)->getDataArray(), low, "lower");
}

TEST_F(IndicatorPlotTest, InAPaneAndAfterReadingTheBandFindsItsSourceByIdOnly) {
  std::unique_ptr<Chart> chart = chartOf({security.get()});
  // The plot is released to the chart, which takes it over in addPlotPane. The bare pointer is
  // kept for the checks and for the removal at the end.
  IndicatorPlot* rsi = plotOf(6).release();
  rsi->computeKind(nullptr, nullptr);
  ASSERT_TRUE(chart->addPlotPane(rsi, 1, 0, 0.5f));
  GraphWindow* pane = chart->getGraphWindows().back();
  ArrayPlot* line = lineOf(*rsi, 0);
  // The id is given when the plot enters the pane. The band needs it, so the indicator must be in
  // a pane before the band is made from its line.
  ASSERT_GT(line->plotId, 0);
  chart::BandChoice choice;
  choice.bandType = 2;
  choice.bandValue = 5.0f;
  choice.periods = 10;
  choice.source = line;
  auto* band = new IndicatorPlot(choice);
  ASSERT_TRUE(band->isValid());
  ASSERT_TRUE(pane->addPlot(band, 1, 0));
  EXPECT_EQ(band->sourceReference(), nullptr);
  auto back = readRecord(recordOf(*band));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->sourceReference(), nullptr);
  EXPECT_EQ(back->sourceId(), line->plotId);
  IndicatorPlot* read = back.release();
  // The copy goes into the same pane, because that is where it looks for the source id. It is
  // compared with the original band, which had the source directly when it was first computed.
  ASSERT_TRUE(pane->insertPlot(read));
  ASSERT_EQ(read->computeKind(nullptr, nullptr), 1);
  expectSameSeries(lineOf(*read, 0)->getDataArray(), *lineOf(*band, 0)->getDataArray(), "upper");
  // Painting off: nothing is computed.
  const DataArray* painted = lineOf(*read, 0)->getDataArray();
  chart->paintingEnabled = 0;
  // Zero here means that nothing was done, not that the band is unusable: its series is still the
  // same array.
  EXPECT_EQ(read->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(rsi->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(lineOf(*read, 0)->getDataArray(), painted);
  chart->paintingEnabled = 1;
  // The source gone from the pane: the band says so and keeps its lines.
  const DataArray* kept = lineOf(*read, 0)->getDataArray();
  ui->boxes.clear();
  ASSERT_TRUE(pane->removePlot(rsi));
  // The lookup happens at each computation, so a source that was removed in the meantime is
  // noticed here. The message is the one for a missing source.
  EXPECT_EQ(read->computeKind(nullptr, nullptr), 0);
  EXPECT_EQ(ui->boxes, std::vector<std::string>{app::idText(584) + "|" + app::idText(585)});
  EXPECT_EQ(lineOf(*read, 0)->getDataArray(), kept);
  // Taking the plot out of the pane returns it to the test, which has to free it.
  rsi->free();
}

TEST_F(IndicatorPlotTest, TheEarliestChangedDateOfAThreeLineBandIsTheEarliestOfItsLines) {
  auto p = plotOf(20);
  p->setBand(10, 'S', 'C', -1);
  p->percent = 2.0f;
  ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
  const int32_t at = security->recordCount - 5;
  Date changed{DateValue(security->dateAt(at))};
  Date to{DateValue(security->dateAt(security->recordCount - 1))};
  // One close is raised by 3, five bars from the end. With a window of 10, the bar itself and
  // those after it change, so the earliest date must be that bar's.
  security->setCloseAt(at, security->closeAt(at) + 3.0f);
  ASSERT_EQ(p->computeKind(&changed, &to), 1);
  ASSERT_NE(p->changedFrom.value, 0u);
  DateValue earliest = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const DateValue d = lineOf(*p, i)->changedFrom.value;
    // A date value of 0 means that a line did not change. It must be skipped, or it would win as
    // the smallest.
    if (d != 0 && (earliest == 0 || d < earliest)) earliest = d;
  }
  EXPECT_EQ(p->changedFrom.value, earliest);
  EXPECT_EQ(p->changedFrom.value, changed.value);
  // Nothing changed: no date.
  ASSERT_EQ(p->computeKind(&changed, &to), 1);
  EXPECT_EQ(p->changedFrom.value, 0u);
}

TEST_F(IndicatorPlotTest, AFivePercentEnvelopesDialogShowsFiveAndStoresTheSameFactor) {
  auto p = plotOf(42);
  p->setBand(20, 'E', 'C', -1);
  p->percent = 0.05f;
  ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
  std::vector<std::string> shown;
  // The rows are the periods, the percentage, the offset and the letter of the averaging method,
  // in that order.
  ui->handlers.push_back([&](Session& s) {
    for (int id : editIds(s)) shown.push_back(s.text(id));
    return pressOk(s);
  });
  ASSERT_EQ(p->editParameters(), 1);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "20");
  EXPECT_EQ(std::atof(shown[1].c_str()), 5.0);
  EXPECT_EQ(shown[2], "0");
  EXPECT_EQ(shown[3], "E");
  // The comparison is exact on purpose. The factor is shown as 5 and turned back into 0.05, and
  // opening and confirming the dialog must not shift it at all.
  EXPECT_EQ(p->percent, 0.05f);
  EXPECT_EQ(p->bandMethod(), 'E');
}

TEST_F(IndicatorPlotTest, ABandWhoseAverageFailsKeepsItsLinesAndClearsTheReadyFlag) {
  for (int32_t kind : {20, 42}) {
    SCOPED_TRACE(kind);
    auto p = plotOf(kind);
    p->setBand(20, 'S', 'C', -1);
    // The same field means different things by kind: a multiplier of the deviation for kind 20, a
    // share of the average for kind 42.
    p->percent = kind == 20 ? 2.0f : 0.05f;
    ASSERT_EQ(p->computeKind(nullptr, nullptr), 1);
    const DataArray* kept = lineOf(*p, 0)->getDataArray();
    const std::string name = p->name.gets();
    // Zero periods make the average fail after a good computation, so there is an older series and
    // an older name that have to survive.
    p->setBand(0, 'S', 'C', -1);
    EXPECT_EQ(p->computeKind(nullptr, nullptr), 0);
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ(lineOf(*p, 0)->getDataArray(), kept);
    EXPECT_EQ(std::string(p->name.gets()), name);
  }
}

TEST_F(IndicatorPlotTest, APaneOfAnRsiACsiAndABandOnTheRsiReadsBackAndComputesTheSame) {
  std::unique_ptr<Chart> chart = chartOf({security.get()});
  IndicatorPlot* rsi = plotOf(6).release();
  rsi->computeKind(nullptr, nullptr);
  ASSERT_TRUE(chart->addPlotPane(rsi, 1, 0, 0.5f));
  GraphWindow* pane = chart->getGraphWindows().back();
  IndicatorPlot* csi = plotOf(41).release();
  csi->setCommission(40.0f);
  ASSERT_EQ(csi->computeKind(nullptr, nullptr), 1);
  ASSERT_TRUE(pane->addPlot(csi, 1, 0));
  chart::BandChoice choice;
  choice.bandType = 1;
  choice.periods = 14;
  // The band is made after the indicator is in the pane, so it stores the id of that line and can
  // be connected again after reading.
  choice.source = lineOf(*rsi, 0);
  auto* band = new IndicatorPlot(choice);
  ASSERT_TRUE(band->isValid());
  ASSERT_TRUE(pane->addPlot(band, 1, 0));

  std::unique_ptr<Chart> other = chartOf({security.get()});
  // The second chart needs a pane to read into, so one is made with a plot of kind 4. After the
  // reading three plots are found, so that plot has been replaced and not added to.
  ASSERT_TRUE(other->addPlotPane(plotOf(4).release(), 1, 0, 0.5f));
  GraphWindow* target = other->getGraphWindows().back();
  ASSERT_TRUE(charttest::readBack(*pane, *target));
  std::vector<IndicatorPlot*> read;
  // The plots come back in the order in which they were stored, and the index is used for that
  // below.
  for (Plot* p : target->getPlots())
    if (auto* i = dynamic_cast<IndicatorPlot*>(p)) read.push_back(i);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->kind(), 6);
  EXPECT_EQ(read[1]->kind(), 41);
  EXPECT_FLOAT_EQ(read[1]->commission(), 40.0f);
  EXPECT_EQ(read[2]->kind(), 20);
  EXPECT_EQ(read[2]->sourceReference(), nullptr);
  for (IndicatorPlot* p : read) {
    EXPECT_EQ(lineOf(*p, 0)->getDataArray(), nullptr);
    // The order matters: the indicator is computed first, because the band at the end of the list
    // takes its values from the indicator's line, which has no series until then.
    ASSERT_EQ(p->recalculate(nullptr, nullptr), 1);
    EXPECT_TRUE(p->isValid()) << p->kind();
  }
  expectSameSeries(lineOf(*read[0], 0)->getDataArray(), *lineOf(*rsi, 0)->getDataArray(), "rsi");
  expectSameSeries(lineOf(*read[1], 0)->getDataArray(), *lineOf(*csi, 0)->getDataArray(), "csi");
  for (uint32_t i = 0; i < 3; ++i)
    expectSameSeries(lineOf(*read[2], i)->getDataArray(), *lineOf(*band, i)->getDataArray(), "band");
}

}  // namespace

namespace {

TEST_F(IndicatorPlotTest, TheDirectionalChoiceAndTheOscillatorDialogMakeTheirPlots) {
  std::unique_ptr<Chart> chart = chartOf({security.get()});
  // The dialog remembers the last choice between uses, so it is set back to make the start
  // independent of tests that ran before.
  IdlgIdmDlg::setLastDmiChoice(0);
  // CSI chosen: its three values start at 100, 2500 and 25 and are asked.
  std::vector<std::string> rows;
  ui->handlers.push_back([&](Session& s) {
    auto* d = dynamic_cast<IdlgIdmDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_NE(d, nullptr);
    // The cast gives both return statements the same type, which a lambda without a stated return
    // type requires.
    if (!d) return INT_PTR(IDCANCEL);
    // The message is sent and not posted, so the button has handled the click before the OK that
    // follows.
    SendMessage(d->choice(5)->hwnd(), BM_CLICK, 0, 0);
    s.click(d->okButton()->id());
    return s.answer();
  });
  // Two dialogs open one after the other from a single constructor, the choice and then the
  // values. Their handlers must be queued in that order before the plot is made.
  ui->handlers.push_back([&](Session& s) {
    for (int id : editIds(s)) rows.push_back(s.text(id));
    return pressOk(s);
  });
  chart::IndicatorChoice choice;
  choice.listRow = 3;
  choice.chart = chart.get();
  IndicatorPlot csi(choice);
  EXPECT_EQ(csi.kind(), 41);
  EXPECT_TRUE(csi.isValid());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "14");
  EXPECT_EQ(std::stod(rows[1]), 100.0);
  EXPECT_EQ(std::stod(rows[2]), 2500.0);
  EXPECT_EQ(std::stod(rows[3]), 25.0);

  // A price oscillator takes the periods, the method and the letter typed.
  ui->handlers.push_back([&](Session& s) {
    auto* d = dynamic_cast<IdlgPvoDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_NE(d, nullptr);
    if (!d) return INT_PTR(IDCANCEL);
    s.setText(d->periodEdit(0)->id(), "5");
    s.setText(d->periodEdit(1)->id(), "9");
    // The first calculation button ends up as 2 in slot 5 and the third averaging button as the
    // letter W in slot 6; both are checked below.
    SendMessage(d->calculationButton(0)->hwnd(), BM_CLICK, 0, 0);
    SendMessage(d->averagingButton(2)->hwnd(), BM_CLICK, 0, 0);
    s.click(d->okButton()->id());
    return s.answer();
  });
  choice.listRow = 14;  // kind 8
  IndicatorPlot oscillator(choice);
  EXPECT_EQ(oscillator.kind(), 8);
  EXPECT_TRUE(oscillator.isValid());
  EXPECT_EQ(oscillator.slot(0), 5);
  EXPECT_EQ(oscillator.slot(1), 9);
  EXPECT_EQ(oscillator.slot(5), 2);
  EXPECT_EQ(oscillator.slotLetter(6), 'W');
  // The boxes were not cleared between the two plots, so neither dialog brought up a message.
  EXPECT_TRUE(ui->boxes.empty());
}

}  // namespace

// ----- The band's update over the changed span ----------------------------------------------------

// A band updated over the changed span against a twin computed whole each
// time: the twin's first line is handed a copy of its series before each
// step, so it cannot take the span. Every case runs its change twice.
TEST_F(IndicatorPlotTest, ABandsUpdateOverTheChangedSpanGivesWhatAWholeComputationGives) {
  enum class Change { NewBar, ThreeNewBars, PriceInside, PriceNearTheStart, GapInWindow, Nothing };
  // The last column tells whether the series array must stay the same object. It is false for the
  // exponential average and for a change near the start, where a new array is expected.
  struct Case {
    int32_t kind;
    char method;
    char field;
    int32_t offset;
    bool live;
    Change change;
    bool inPlace;  // the lines updated where they are
  } cases[] = {
      {20, 'S', 'C', 0, false, Change::NewBar, true},
      {42, 'S', 'C', 0, false, Change::NewBar, true},
      {20, 'W', 'C', 0, false, Change::ThreeNewBars, true},
      {42, 'R', 'H', 0, false, Change::PriceInside, true},
      {20, 'S', 'M', 3, false, Change::NewBar, true},
      {42, 'W', 'C', 3, false, Change::PriceInside, true},
      {20, 'S', 'C', 0, false, Change::GapInWindow, true},
      {42, 'S', 'C', 0, false, Change::GapInWindow, true},
      {20, 'S', 'C', 0, true, Change::NewBar, true},
      {42, 'S', 'C', 0, true, Change::PriceInside, true},
      {20, 'S', 'C', 0, false, Change::Nothing, true},
      {20, 'S', 'C', 0, false, Change::PriceNearTheStart, false},
      {42, 'E', 'C', 0, false, Change::NewBar, false},
      {20, 'E', 'C', 0, false, Change::PriceInside, false},
  };
  int caseNo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(caseNo++);
    // The steps alter the prices, so each case starts from a newly built security. The plots of
    // the case before are gone by then, since they live inside the loop body.
    security.reset(charttest::build(charttest::Kind::Daily));
    security->isLoaded = 1;
    security->loadFlags &= ~uint32_t(LOAD_RT_HISTORY | LOAD_RT_LIVE);
    if (c.live) security->loadFlags |= LOAD_RT_HISTORY | LOAD_RT_LIVE;
    Security& s = *security;
    // Both bands are made by the same lambda from the same prices, so they start out equal and any
    // later difference comes from the way they are updated.
    auto bandOf = [&] {
      auto p = plotOf(c.kind);
      p->setBand(20, c.method, c.field, -1);
      p->percent = c.kind == 20 ? 2.0f : 0.05f;
      p->displacement = c.offset;
      EXPECT_EQ(p->computeKind(nullptr, nullptr), 1);
      return p;
    };
    auto updated = bandOf();
    auto whole = bandOf();
    // Kind 20 has an upper, a lower and a middle line, kind 42 just the first two.
    const uint32_t lines = c.kind == 20 ? 3 : 2;
    for (int step = 0; step < 2; ++step) {
      SCOPED_TRACE(step);
      // The count is taken before the change. After an append, index n is therefore the first new
      // bar, and that is where the span starts.
      const int32_t n = s.recordCount;
      Date from{DateValue(s.dateAt(n - 1))};
      // The new bar is dated one weekday after the last one, so a bar after a Friday falls on the
      // Monday.
      auto append = [&](float close) {
        Date d{DateValue(s.dateAt(s.recordCount - 1))};
        d.addPeriodUnits(1, MASK_WEEKDAYS);
        charttest::append(s, charttest::record(d.value, close, close + 0.7f, close - 0.4f, close - 0.1f, 777));
      };
      // Close and high are both moved, so that cases reading either field see a change. The high
      // moves twice as far, which keeps it above the close when the step is upwards.
      auto changeAt = [&](int32_t i, float by) {
        s.setCloseAt(i, s.closeAt(i) + by);
        s.setHighAt(i, s.highAt(i) + by * 2.0f);
        from = Date(DateValue(s.dateAt(i)));
      };
      switch (c.change) {
        case Change::NewBar: append(s.closeAt(n - 1) + 0.3f); from = Date(DateValue(s.dateAt(n))); break;
        case Change::ThreeNewBars:
          // The count is read again in each round, so each bar follows the one just added: three
          // bars fall by 0.2 each.
          for (int k = 0; k < 3; ++k) append(s.closeAt(s.recordCount - 1) - 0.2f);
          from = Date(DateValue(s.dateAt(n)));
          break;
        // No bar is added in this case, so n is the same in both steps. The change hits bar n - 5
        // first and n - 6 in the second step.
        case Change::PriceInside: changeAt(n - 5 - step, 3.0f); break;
        // Bar 5 lies before the first full window of 20 bars, so the change reaches back to where
        // the lines begin.
        case Change::PriceNearTheStart: changeAt(5, 1.0f); break;
        case Change::GapInWindow:
          // The second step writes the same gap again, so it tests a span that is reported as
          // changed although its values are not.
          s.setCloseAt(n - 8, MISSING_VALUE_FLOAT);
          from = Date(DateValue(s.dateAt(n - 8)));
          break;
        case Change::Nothing: from = Date(DateValue(s.dateAt(n - 3))); break;
      }
      Date to{DateValue(s.dateAt(s.recordCount - 1))};
      const DataArray* before = lineOf(*updated, 0)->getDataArray();
      // The copy is made from the array still on the line, then exchanged for it. The setter hands
      // the old array back, and deleting it is the caller's part.
      delete lineOf(*whole, 0)->setDataArray(new DataArray(*lineOf(*whole, 0)->getDataArray()));
      ASSERT_EQ(updated->computeKind(&from, &to), whole->computeKind(&from, &to));
      EXPECT_EQ(updated->isValid(), whole->isValid());
      // Comparing pointers is enough: an update in place keeps the array on the line, and a whole
      // computation puts a new one there.
      EXPECT_EQ(lineOf(*updated, 0)->getDataArray() == before, c.inPlace);
      EXPECT_EQ(updated->changedFrom.value, whole->changedFrom.value);
      if (c.change == Change::Nothing) {
        EXPECT_EQ(updated->changedFrom.value, 0u);
      }
      if (c.change == Change::NewBar && !c.live) {
        // In the lines' dates: an offset moves them earlier.
        Date moved = from;
        // The span is given in the security's dates while the plot reports in the dates of its
        // lines. With an offset of 3 the expected date moves three periods earlier.
        if (c.offset) updated->subPeriods(&moved, c.offset, char(s.period), TimeZoneCode(255));
        EXPECT_EQ(updated->changedFrom.value, moved.value);
      }
      EXPECT_EQ(std::string(updated->name.gets()), std::string(whole->name.gets()));
      for (uint32_t i = 0; i < lines; ++i) {
        const DataArray* got = lineOf(*updated, i)->getDataArray();
        const DataArray* want = lineOf(*whole, i)->getDataArray();
        ASSERT_NE(want, nullptr);
        expectSameSeries(got, *want, "line " + std::to_string(i));
        EXPECT_EQ(got->startDate().value, want->startDate().value) << i;
        EXPECT_EQ(got->endDate().value, want->endDate().value) << i;
        // The date is compared for each line as well, since the plot's own date is the earliest of
        // them and could hide a difference in another line.
        EXPECT_EQ(lineOf(*updated, i)->changedFrom.value, lineOf(*whole, i)->changedFrom.value) << i;
      }
      if (c.live) {
        // The last bar of a live security must hold the marker after an update in place too, and
        // it moves along when a bar is added.
        EXPECT_EQ(lineOf(*updated, 0)->getDataArray()->valueAt(s.recordCount - 1), -32081.0f);
      }
    }
  }
}
