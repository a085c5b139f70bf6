// "Point & Figure Values": the plot's modeless dialog (Change applies at
// once, Close ends the edit, the fields follow the plot) and the modal one
// of a new chart or batch (a proposed box size, OK checked, Cancel keeps
// the values), as a user drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../chart/plot_kit.h"
#include "analysis/plots/pointfigure.h"
#include "analysis/plots/pointfigure_dialog.h"
#include "chart/chart.h"
#include "platform/win32/modal.h"
#include "studies/dialogs/pointfigure_dlg.h"
#include "support/pictures.h"
#include "dialogs_env.h"

namespace {

using platform::DialogSession;

// month/day/year without leading zeros, four year digits.
std::string shortDate(const Date& d) {
  // "%m" gives two digits such as "03"; going through a number drops the zero, so 5 March 1998
  // becomes "3/5/1998".
  const int month = std::stoi(d.format("%m"));
  const int day = std::stoi(d.format("%d"));
  const std::string year = d.format("%Y");
  return std::to_string(month) + "/" + std::to_string(day) + "/" + year;
}

// Two kinds of dialog are tested here. The plot's modeless one stays open while the test clicks
// and types directly, and the modal one is driven by the handler, which the hook calls while
// modal() is running. Message boxes land in texts and captions in either case.
class PointFigureDlgTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    hook = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        texts.push_back(r.text);
        captions.push_back(r.caption);
        return IDOK;
      }
      // The session check comes before the cast, since the request's object is a DialogSession
      // only then. A dialog without a handler set is cancelled below.
      if (r.kind == platform::ModalKind::Dialog && DialogSession::isSession(r.object) && handler) {
        // The handler is taken out before it runs, so it answers one dialog only and a test must
        // set it again for the next. The explicit null is needed because a moved-from
        // std::function is left in an unspecified state.
        auto h = std::move(handler);
        handler = nullptr;
        return h(*static_cast<DialogSession*>(r.object));
      }
      return IDCANCEL;
    });
  }
  void TearDown() override {
    hook.reset();
    PaneTest::TearDown();
  }
  // A plot in a pane of the chart, its dialog opened by the plot's edit.
  PointFigure* plotOn(Chart& chart, Security* s) {
    auto* pf = new PointFigure(s, RGB(0, 0, 255), 0, 1, RGB(255, 255, 255));
    // The plot starts with 3 boxes in mode 0, the fixed box count; mode 1 is percent. The dialog
    // tests expect this 3 and the box size 2.0 set below.
    pf->setReversal(3, 0);
    GraphWindow* pane = chart.addGraph(pf, 1, 0, -1, -1.0f);
    pane->move(0, 0, 400, 200);
    pf->setBoxSize(2.0f);
    pf->setStartDate(s->recordDate(0));
    return pf;
  }
  // SendMessage returns only after the button has handled the click, so its effect can be checked
  // on the next line.
  static void click(VButton* b) { SendMessage(b->hwnd(), BM_CLICK, 0, 0); }
  // Replaces the whole text of the edit line rather than adding to it.
  static void type(VEditLine* e, const std::string& text) { SetWindowTextA(e->hwnd(), text.c_str()); }
  // Texts beyond 127 characters are cut, which is far more than these labels and entries need.
  static std::string textOf(VWindow* w) {
    char buf[128] = {};
    GetWindowTextA(w->hwnd(), buf, sizeof buf);
    return buf;
  }
  // Thirty bars, each one point above the last, with highs and lows one point either side of the
  // close. Records 0, 4 and 5 therefore exist for the start dates the tests use.
  Security* risingSecurity() {
    std::vector<charttest::Bar> bars;
    for (int i = 0; i < 30; ++i) bars.push_back({float(100 + i), float(101 + i), float(99 + i), float(100 + i)});
    return securityOf(bars);
  }

  std::unique_ptr<platform::ScopedModalResponder> hook;
  std::function<INT_PTR(DialogSession&)> handler;
  std::vector<std::string> texts;
  // In place for the fixture's whole life, so a plot's editParameters opens the dialog under test.
  pointfigure::ScopedDialogMaker maker{&pointfigure::valuesDialogMaker()};
};

TEST_F(PointFigureDlgTest, PlotModeShowsThePlotAndKeepsEachMethodsNumber) {
  Security* s = risingSecurity();
  auto chart = chartOf({s});
  PointFigure* pf = plotOn(*chart, s);
  ASSERT_EQ(pf->editParameters(), 1);
  PointfigureDlg* d = pointfigure::dialogOf(pf);
  ASSERT_NE(d, nullptr);
  DialogSession session(d->hwnd());
  EXPECT_EQ(session.caption(), "Point & Figure Values");
  EXPECT_EQ(textOf(d->applyButton()), "Change");
  EXPECT_EQ(textOf(d->endButton()), "Close");
  EXPECT_EQ(textOf(d->reversalLabel()), "N Boxes");
  EXPECT_EQ(textOf(d->reversalEdit()), "3");
  EXPECT_EQ(textOf(d->boxSizeEdit()), "2.000");
  EXPECT_EQ(textOf(d->startDateEdit()), shortDate(s->recordDate(0)));
  // 3 boxes, then the percent (10), 4 typed there, back to 3, again 4.
  const struct {
    bool percent;
    // Null means click the method's button; otherwise the text is typed into the edit line and
    // percent is not used.
    const char* typed;
    const char* shown;
    const char* label;
  } steps[] = {{true, nullptr, "10", "% of Close"}, {true, "4", "4", "% of Close"},
               {false, nullptr, "3", "N Boxes"}, {true, nullptr, "4", "% of Close"}};
  // Percent first shows 10 and 4 is typed over it. Going to boxes brings back 3, and percent then
  // shows 4 again: each method remembers its own number, and typing under one leaves the other
  // alone.
  for (const auto& st : steps) {
    if (st.typed) type(d->reversalEdit(), st.typed);
    else click(st.percent ? static_cast<VButton*>(d->percentButton()) : d->boxesButton());
    EXPECT_EQ(textOf(d->reversalEdit()), st.shown);
    EXPECT_EQ(textOf(d->reversalLabel()), st.label);
  }
  click(d->boxesButton());
  EXPECT_EQ(textOf(d->reversalEdit()), "3");
  // The date follows the plot's start while the dialog is open.
  pf->setStartDate(s->recordDate(5));
  EXPECT_EQ(textOf(d->startDateEdit()), shortDate(s->recordDate(5)));
  // Close ends the edit; the plot opens a new dialog later.
  click(d->endButton());
  session.pump();
  EXPECT_EQ(pf->valuesDialog(), nullptr);
  EXPECT_EQ(pointfigure::dialogOf(pf), nullptr);
  EXPECT_TRUE(texts.empty());
}

// The plot going while its dialog is open closes the dialog; the dialog
// going first leaves the plot free to open a new one.
TEST_F(PointFigureDlgTest, ThePlotAndItsDialogCanEachGoFirst) {
  Security* s = risingSecurity();
  auto chart = chartOf({s});
  PointFigure* pf = plotOn(*chart, s);
  ASSERT_EQ(pf->editParameters(), 1);
  PointfigureDlg* d = pointfigure::dialogOf(pf);
  ASSERT_NE(d, nullptr);
  d->free();
  // The plot has to forget a dialog that goes first; otherwise the next editParameters would find
  // a dead pointer.
  EXPECT_EQ(pf->valuesDialog(), nullptr);
  ASSERT_EQ(pf->editParameters(), 1);
  d = pointfigure::dialogOf(pf);
  ASSERT_NE(d, nullptr);
  // The handle is kept because d can't be used once the dialog is gone, while IsWindow needs only
  // the handle.
  HWND window = d->hwnd();
  ASSERT_TRUE(::IsWindow(window));
  GraphWindow* pane = pf->getGraphWindow();
  ASSERT_NE(pane, nullptr);
  // Taken out of the pane before it is freed, so the chart, which lives on until the end of the
  // test, doesn't keep a pointer to it.
  pane->removePlot(pf);
  pf->free();
  EXPECT_FALSE(::IsWindow(window));
}

TEST_F(PointFigureDlgTest, ChangeChecksTheEntriesAndAppliesThemAtOnce) {
  Security* s = risingSecurity();
  auto chart = chartOf({s});
  PointFigure* pf = plotOn(*chart, s);
  ASSERT_EQ(pf->editParameters(), 1);
  PointfigureDlg* d = pointfigure::dialogOf(pf);
  ASSERT_NE(d, nullptr);
  const struct {
    const char* reversal;
    const char* box;
    const char* date;
    bool percent;
    bool applied;
    const char* message;
  } cases[] = {
      {"0", "1.5", nullptr, true, false, nullptr},
      {"-2", "1.5", nullptr, true, false, nullptr},
      {"2", "0", nullptr, true, false, nullptr},
      {"2", "abc", nullptr, true, false, nullptr},
      {"2", "1.5", "13/45/1998", true, false, "Invalid date entry !"},
      {"2", "1.5", nullptr, true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reversal) + " " + c.box + " " + (c.date ? c.date : ""));
    // Each case starts from 3 boxes and size 2.0, so a refused entry shows as exactly these
    // values.
    pf->setReversal(3, 0);
    pf->setBoxSize(2.0f);
    type(d->reversalEdit(), "");
    // The method is chosen before the number is typed, because the click puts that method's own
    // number into the edit line.
    click(c.percent ? static_cast<VButton*>(d->percentButton()) : d->boxesButton());
    type(d->reversalEdit(), c.reversal);
    type(d->boxSizeEdit(), c.box);
    // A case without a date types a valid one, so that only its reversal or box size can be the
    // reason for refusal.
    type(d->startDateEdit(), c.date ? c.date : shortDate(s->recordDate(4)));
    click(d->applyButton());
    // All or nothing: "2", "1.5" and a bad date leave 3, mode 0 and 2.0 in the plot, though two of
    // the three entries are good.
    EXPECT_EQ(pf->reversalAmount(), c.applied ? 2 : 3);
    EXPECT_EQ(pf->reversalMode(), c.applied ? 1 : 0);
    EXPECT_FLOAT_EQ(pf->getBoxSize(), c.applied ? 1.5f : 2.0f);
    if (c.applied) {
      EXPECT_EQ(pf->getViewStartDate().value, s->recordDate(4).value);
    }
    // A bad number is refused without a message; only the bad date brings up a box.
    ASSERT_EQ(texts.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(texts[0], c.message);
      EXPECT_EQ(captions.back(), "Error");
    }
    // Only texts is emptied between cases; captions keeps growing, which is why its last entry is
    // the one checked.
    texts.clear();
    // Change keeps the dialog open.
    EXPECT_EQ(pointfigure::dialogOf(pf), d);
  }
  // Month colouring follows the box.
  d->monthsBox()->check(false);
  click(d->applyButton());
  EXPECT_EQ(pf->monthMarksShown(), 0);
  click(d->endButton());
}

TEST_F(PointFigureDlgTest, EventModeProposesABoxSizeAndWritesOnlyCheckedEntries) {
  // Highs up to 150, lows down to 100: a fiftieth is 1.000.
  Security* ranged = securityOf({{120, 150, 110, 120}, {110, 130, 100, 110}});
  Security* bare = keep(new Security);  // no records: no highs or lows
  const struct {
    Security* primary;
    int16_t propose;
    const char* shown;
  } proposals[] = {{ranged, 1, "1.000"}, {bare, 1, "5.000"}, {nullptr, 1, "5.000"}, {ranged, 0, "2.500"}};
  // With proposing on, the range gives (150 - 100) / 50 = 1.000, and a security without records or
  // no security at all gives 5.000. With it off, the 2.5 already in the values is shown.
  for (const auto& p : proposals) {
    studies::PointFigureValues v;
    v.boxSize = 2.5f;
    v.primary = p.primary;
    std::string shown;
    // Set anew in each pass, since the hook uses a handler up.
    handler = [&](DialogSession& s) {
      auto* d = static_cast<PointfigureDlg*>(s.client);
      shown = textOf(d->boxSizeEdit());
      EXPECT_EQ(textOf(d->applyButton()), "OK");
      EXPECT_EQ(textOf(d->reversalLabel()), "% of Close");
      // The values' own defaults, percent and 5, as only the box size and security were set above.
      EXPECT_EQ(textOf(d->reversalEdit()), "5");
      s.click(d->endButton()->id());
      return s.answer();
    };
    PointfigureDlg dlg(nullptr, nullptr, nullptr, &v, p.propose);
    dlg.modal();
    EXPECT_EQ(shown, p.shown);
    // Cancel writes nothing and says so.
    EXPECT_EQ(v.accepted, 0);
    EXPECT_FLOAT_EQ(v.boxSize, 2.5f);
  }

  studies::PointFigureValues v;
  v.reversal = 3;
  v.reversalMode = 0;
  v.colorNewMonths = 1;
  v.startDate = ranged->recordDate(0);
  v.primary = ranged;
  bool stayedOpen = false;
  zevtest::Picture pic;
  RECT label{}, edit{};
  handler = [&](DialogSession& s) {
    auto* d = static_cast<PointfigureDlg*>(s.client);
    EXPECT_EQ(s.caption(), "Point & Figure Values");
    EXPECT_EQ(textOf(d->startDateEdit()), shortDate(ranged->recordDate(0)));
    GetWindowRect(d->reversalLabel()->hwnd(), &label);
    // From screen to client coordinates; the count of 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&label), 2);
    GetWindowRect(d->reversalEdit()->hwnd(), &edit);
    MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&edit), 2);
    // Taken before anything is typed, so the picture checks at the end find the starting "N Boxes"
    // and 3.
    pic = dialogstest::savedDialog(s, "pointfigure_values");
    // A bad entry keeps the dialog open with nothing written.
    type(d->reversalEdit(), "0");
    // This refusal of "0" is silent and the next one, for the date, isn't, which is why exactly
    // one message is expected at the end.
    s.click(d->applyButton()->id());
    type(d->reversalEdit(), "4");
    type(d->startDateEdit(), "13/45/1998");
    s.click(d->applyButton()->id());
    stayedOpen = !s.ended();
    type(d->startDateEdit(), "3/5/1998");
    click(d->percentButton());
    // Typed again, because switching to percent replaced the 4 typed under boxes.
    type(d->reversalEdit(), "4");
    type(d->boxSizeEdit(), "2.25");
    d->monthsBox()->check(false);
    s.click(d->applyButton()->id());
    return s.answer();
  };
  PointfigureDlg dlg(nullptr, nullptr, nullptr, &v, 0);
  EXPECT_EQ(dlg.modal(), 1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(texts, std::vector<std::string>{"Invalid date entry !"});
  EXPECT_EQ(v.accepted, 1);
  EXPECT_EQ(v.reversal, 4);
  EXPECT_EQ(v.reversalMode, 1);
  EXPECT_FLOAT_EQ(v.boxSize, 2.25f);
  EXPECT_EQ(v.colorNewMonths, 0);
  Date expected;
  // setDate takes the day first, while the dialog's text "3/5/1998" has the month first.
  ASSERT_TRUE(expected.setDate(5, 3, 1998));
  EXPECT_EQ(v.startDate.value, expected.value);
  // What the user saw: the label "N Boxes" and the count in dark text in
  // their places.
  ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
  EXPECT_TRUE(zevtest::holds(pic, label, RGB(0, 0, 0), 8));
  EXPECT_TRUE(zevtest::holds(pic, edit, RGB(0, 0, 0), 3));
}

}  // namespace
