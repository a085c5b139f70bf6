// The composite plot: colour changes to the current member or to all (also
// with Shift held), the answers without members, the union of the members'
// ranges, the current member after a hit, member ids once in a pane, and
// the record.
#include <gtest/gtest.h>

#include <utility>

#include "chart/composite.h"
#include "chart/plot_kit.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window_qt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

using namespace charttest;

// A member the test hits or misses.
class Member : public TestPlot {
 public:
  using TestPlot::TestPlot;
  // The point and all other arguments are ignored; the test decides through the flag which member
  // is hit.
  Plot* hitTest(int32_t, int32_t, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) override {
    return hit ? this : nullptr;
  }
  bool hit = false;
};

class CompositeTest : public PaneTest {
 protected:
  // Two members added to c.
  static std::pair<Member*, Member*> twoIn(CompositePlot& c) {
    auto* a = new Member(1.0f, 2.0f);
    auto* b = new Member(1.0f, 2.0f);
    c.addPlot(a);
    c.addPlot(b);
    return {a, b};
  }
};

TEST_F(CompositeTest, ColourChangesGoToTheCurrentMemberOrToAll) {
  CompositePlot c;
  auto [a, b] = twoIn(c);
  c.setCurrentMember(b);
  // A second argument of 0 means the current member alone, so a keeps its white; 1 further down
  // means every member, whichever is current.
  c.setColor(0x00AA00, 0);
  EXPECT_EQ(b->color, 0x00AA00u);
  EXPECT_EQ(a->color, Plot::kWhite);
  EXPECT_EQ(c.getColor(), 0x00AA00u);
  c.setColor(0x0000BB, 1);
  EXPECT_EQ(a->color, 0x0000BBu);
  EXPECT_EQ(b->color, 0x0000BBu);
  EXPECT_EQ(c.getMemberColor(), 0x0000BBu);  // the first member's
}

TEST_F(CompositeTest, WithoutMembersTheColourAnswersAreBlue) {
  CompositePlot c;
  // A COLORREF has blue in its high byte, so 0xFF0000 is blue, not red. It is only the answer: the
  // composite still stores the colour it was given.
  EXPECT_EQ(c.setColor(0x123456, 0), 0xFF0000u);
  EXPECT_EQ(c.color, 0x123456u);  // its own colour changes
  EXPECT_EQ(c.getMemberColor(), 0xFF0000u);
  // With 7 as the second argument the answer is that 7 and not the blue, even though there are no
  // members.
  EXPECT_EQ(c.setColor(0x123456, 7), 7u);
  EXPECT_EQ(c.setStyle(4, 0), 1);
  EXPECT_EQ(c.getStyle(), 4);
}

TEST_F(CompositeTest, ShiftHeldDuringAColourChangeRecoloursEveryMember) {
  CompositePlot c;
  auto [a, b] = twoIn(c);
  c.setCurrentMember(b);
  // The user holds Shift down in the chart's window, as a key press.
  QWidget* w = platform::clientWidget(host.hwnd());
  ASSERT_NE(w, nullptr);
  auto shift = [&](bool down) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                down ? Qt::ShiftModifier : Qt::NoModifier);
    // sendEvent delivers before it returns, so the key state has already changed when the next
    // line runs.
    QCoreApplication::sendEvent(w, &e);
  };
  shift(true);
  // GetKeyState sets the high bit of its 16-bit result while a key is down, which makes it
  // negative. Without this check a key press that never arrived would look like a fault in the
  // composite.
  ASSERT_LT(GetKeyState(VK_SHIFT), 0);
  // The 0 asks for the current member only; the held Shift overrides it, for the style as well.
  c.setColor(0x00AA00, 0);
  c.setStyle(3, 0);
  shift(false);
  for (Plot* m : {static_cast<Plot*>(a), static_cast<Plot*>(b)}) {
    EXPECT_EQ(m->color, 0x00AA00u);
    EXPECT_EQ(m->style, 3);
  }
  // Released: the current member alone.
  c.setColor(0x0000BB, 0);
  EXPECT_EQ(b->color, 0x0000BBu);
  EXPECT_EQ(a->color, 0x00AA00u);
}

TEST_F(CompositeTest, FollowingMembersDoNotWidenTheRange) {
  CompositePlot c;
  c.addPlot(new Member(10.0f, 20.0f));
  // The 2 makes this a following member, so its -100 to 500 is left out. The union of 10 to 20 and
  // 5 to 15 is 5 to 20, in the whole data and in the view alike.
  c.addPlot(new Member(-100.0f, 500.0f, 2));
  c.addPlot(new Member(5.0f, 15.0f));
  float low = 0.0f, high = 0.0f;
  ASSERT_TRUE(c.getDataRange(&low, &high));
  EXPECT_EQ(low, 5.0f);
  EXPECT_EQ(high, 20.0f);
  const Date d;
  ASSERT_TRUE(c.getViewRange(&low, &high, &d, 10));
  EXPECT_EQ(low, 5.0f);
  EXPECT_EQ(high, 20.0f);
  // Nothing to unite: the answer is false, and callers must not use the limits then.
  CompositePlot empty;
  EXPECT_FALSE(empty.getDataRange(&low, &high));
}

TEST_F(CompositeTest, AHitMakesTheMemberCurrent) {
  CompositePlot c;
  auto [a, b] = twoIn(c);
  const Date d;
  EXPECT_EQ(c.hitTest(1, 1, 0, nullptr, nullptr, d, 10, 1.0f), nullptr);
  EXPECT_EQ(c.getCurrentMember(), nullptr);
  b->hit = true;
  // The composite answers with itself, not with the member, so callers go on treating it as one
  // plot. Which member was hit is kept as the current one; a was missed and is passed over.
  EXPECT_EQ(c.hitTest(1, 1, 0, nullptr, nullptr, d, 10, 1.0f), &c);
  EXPECT_EQ(c.getCurrentMember(), b);
  EXPECT_TRUE(c.isSelected());
}

TEST_F(CompositeTest, MembersGetIdsOnceTheCompositeIsInAPane) {
  auto chart = chartOf({daily()});
  auto* c = new CompositePlot;
  auto [a, b] = twoIn(*c);
  // -1 means no id yet: ids come from the pane, and the composite is not in one.
  EXPECT_EQ(a->plotId, -1);
  GraphWindow* g = paneOf(*chart, c);
  EXPECT_NE(a->plotId, -1);
  EXPECT_NE(b->plotId, -1);
  EXPECT_NE(a->plotId, b->plotId);
  EXPECT_EQ(a->getGraphWindow(), g);
  EXPECT_EQ(c->findMember(b->plotId), b);
  auto* late = new Member(1.0f, 2.0f);
  // A member added to a composite already in a pane gets its id at once, without inserting the
  // composite again.
  c->addPlot(late);
  EXPECT_NE(late->plotId, -1);
}

TEST_F(CompositeTest, RoundTripsWithItsMembers) {
  CompositePlot c;
  c.addPlot(new Member(1.0f, 2.0f));
  c.addPlot(new Member(1.0f, 2.0f));
  // Set on the second member only, so the check after reading also shows that the order is kept.
  c.memberAt(1)->style = 5;
  CompositePlot back;
  ASSERT_TRUE(readBack(c, back));
  ASSERT_EQ(back.memberCount(), 2u);
  EXPECT_EQ(back.memberAt(1)->style, 5);
  // The parent must be the composite read into, not the one written; ready is back at 0 as well.
  EXPECT_EQ(back.memberAt(0)->parent, &back);
  EXPECT_EQ(back.ready, 0);
}

TEST_F(CompositeTest, SelectingAMemberMarksItAndGreysTheOthers) {
  CompositePlot c;
  auto [a, b] = twoIn(c);
  const Date d;
  EXPECT_TRUE(c.selectMember(nullptr, nullptr, d, 10, 1.0f, nullptr));
  EXPECT_EQ(c.getCurrentMember(), a);  // none given: the first
  EXPECT_EQ(a->r.marks, 1);
  EXPECT_EQ(b->r.draws, 1);
  EXPECT_EQ(b->greyedOn, 0);  // greyed only for that drawing
  // Selecting marked a without counting a drawing for it, so the one draw checked below comes from
  // this unselecting.
  c.setSelected(0, 0, nullptr, nullptr, d, 10, 1.0f);
  EXPECT_EQ(c.getCurrentMember(), nullptr);
  EXPECT_FALSE(c.isSelected());
  EXPECT_EQ(a->r.draws, 1);  // drawn again without the marks
  CompositePlot empty;
  // With no member to take, the call still answers true but leaves the composite unselected.
  EXPECT_TRUE(empty.selectMember(nullptr, nullptr, d, 10, 1.0f, nullptr));
  EXPECT_FALSE(empty.isSelected());
}

TEST_F(CompositeTest, DataTextWritesTheTitleInTheFirstMembersColourAndMovesDown) {
  CompositePlot c;
  c.name = "MACD";
  c.addPlot(new Member(1.0f, 2.0f));
  c.memberAt(0)->color = RGB(0, 128, 0);
  // Drawing into a metafile records each text with its colour, so both can be read back without
  // comparing pixels.
  HDC mdc = CreateMetaFile(nullptr);
  VRectangle area(0, 10, 200, 100);
  VPort port;
  ASSERT_TRUE(port.useMetaFile(mdc, &area));
  // The line height is the 16; the text colour passed is 0, black, yet the title must come out in
  // the member's green. The area starts at 10 and ends at 10 + 16 = 26, one line down.
  EXPECT_TRUE(c.drawDataText(&port, &area, Date(), 10, 0, 16, 0));
  port.close();
  // Ends the recording and turns the device context into a metafile handle, which the test must
  // delete. The port is closed first because it draws on that context.
  HMETAFILE mf = CloseMetaFile(mdc);
  bool found = false;
  for (const auto& step : platform::gdi::metafileOps(mf))
    if (step.text == "MACD") {
      found = true;
      EXPECT_EQ(step.textColor, RGB(0, 128, 0));
    }
  DeleteMetaFile(mf);
  EXPECT_TRUE(found);
  EXPECT_EQ(area.y(), 26);
}

}  // namespace
