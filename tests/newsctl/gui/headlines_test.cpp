// The headlines control hosted by class id: its columns and cell texts,
// the sort orders, the selection told after the user stops (on a manual
// clock), and the notice rows while the server is away.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "platform/ole/olectl.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "rt/rtnews.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;

// The control's child id in the host. The event map below uses it too: with a different number
// there the control's events would not find their handlers.
constexpr UINT kHeadlinesId = 131;

// Reaches the control through dispatch ids alone, as a container would, so the tests depend on its
// numbers and argument types and not on its class. An id or a type string that differs from the
// control's would still compile.
class CHeadlines : public CWnd {
 public:
  BOOL Create(CWnd* parent) {
    return CreateControl(kNewsHeadlinesClass, "", WS_VISIBLE | WS_CHILD, RECT{0, 0, 460, 200}, parent, kHeadlinesId);
  }
  BOOL Add(const RTNewsHeadline* h) {
    // Starts as TRUE, so a refusal is seen just if the control itself writes FALSE.
    BOOL r = TRUE;
    // The arguments go through a variable argument list, where the type string is what says how to
    // read them. The pointer is therefore turned into the integer that VTS_INT_PTR announces.
    InvokeHelper(1, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_INT_PTR),
                 reinterpret_cast<intptr_t>(h));
    return r;
  }
  void call(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_NONE)); }
  LONG longCall(DISPID id) {
    // Starts at a value no test expects. It cannot be 0 or -1: -1 is the real answer of id 4 when
    // no row is selected.
    LONG r = -7;
    InvokeHelper(id, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
  }
  void SortNow(short column) {
    InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I2), column);
  }
  BOOL Remove(LONG article) {
    BOOL r = TRUE;
    InvokeHelper(3, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_I4), article);
    return r;
  }
  // The row's headline, by dispatch id.
  RTNewsHeadline* headline(LONG row) {
    // Stays null if the control gives nothing back. order() uses the result unchecked, so it asks
    // just for rows the list has.
    intptr_t r = 0;
    InvokeHelper(5, DISPATCH_METHOD, VT_INT_PTR, &r, reinterpret_cast<const BYTE*>(VTS_I4), row);
    return reinterpret_cast<RTNewsHeadline*>(r);
  }
  CListCtrl& list() {
    // The handle is only borrowed, and looked up again at each call. It is set directly and not
    // attached, so the window still belongs to the control.
    m_list.m_hWnd = ::GetDlgItem(m_hWnd, 123);
    return m_list;
  }
  // Article ids from the top row down.
  std::vector<uint32_t> order() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < list().GetItemCount(); ++i) ids.push_back(headline(i)->GetArticleID());
    return ids;
  }
  // Runs before m_list is destroyed. With the handle still set, the destructor of CListCtrl would
  // try to destroy a window it does not own.
  ~CHeadlines() override { m_list.m_hWnd = nullptr; }

 private:
  CListCtrl m_list;
};

// Writes the events down as short texts in the order they come, so a test can compare a whole
// sequence at once.
class CHeadlinesHost : public CWnd {
 public:
  BOOL OnSelChange(intptr_t headline, BOOL selected) {
    const auto* h = reinterpret_cast<const RTNewsHeadline*>(headline);
    // A null headline is noted as article 0, so a reset that tells of no selection reads "0
    // false".
    events.push_back(std::to_string(h ? h->GetArticleID() : 0) + (selected ? " true" : " false"));
    return TRUE;
  }
  BOOL OnDoubleClick(LONG article, LONG date, BOOL selected) {
    events.push_back("double " + std::to_string(article) + " " + std::to_string(date) + (selected ? " true" : ""));
    return TRUE;
  }
  std::vector<std::string> events;
  DECLARE_EVENTSINK_MAP()
};

// The type lists have to agree with the parameters of the handlers, since the arguments are
// unpacked by them: a pointer-sized integer and a flag for event 1, two longs and a flag for event
// 2.
BEGIN_EVENTSINK_MAP(CHeadlinesHost, CWnd)
  ON_EVENT(CHeadlinesHost, kHeadlinesId, 1, OnSelChange, VTS_INT_PTR VTS_BOOL)
  ON_EVENT(CHeadlinesHost, kHeadlinesId, 2, OnDoubleClick, VTS_I4 VTS_I4 VTS_BOOL)
END_EVENTSINK_MAP()

// Seconds of a local date and time.
int32_t local(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // The structure counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
  // The seconds stay 0 from the initialization.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // Lets mktime find out whether daylight saving time applies on that date; a fixed 0 could shift
  // summer times by an hour.
  t.tm_isdst = -1;
  return static_cast<int32_t>(std::mktime(&t));
}

class NewsHeadlines : public zevtest::IsolatedTest {
 protected:
  // The order matters: control containers are enabled and the module is registered before Create
  // asks for the control by class id, and the host window exists before the control becomes its
  // child.
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary(kModuleFile);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(procAddress<HRESULT (*)()>(m, "DllRegisterServer")(), S_OK);
    // The registration outlasts this handle, so the module need not be held here for the control
    // to be created from it.
    FreeLibrary(m);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 480, 240,
                              nullptr, nullptr));
    ASSERT_TRUE(ctl.Create(&host));
    ASSERT_NE(ctl.list().m_hWnd, nullptr) << "the list is child 123";
  }
  void TearDown() override {
    // The child goes before its parent, and both before the base class takes the test's
    // surroundings away.
    ctl.DestroyWindow();
    host.DestroyWindow();
    zevtest::IsolatedTest::TearDown();
  }
  RTNewsHeadline* make(uint32_t id, const char* text, int32_t when) {
    // The fixture owns the headlines and the control is handed plain pointers. The vector may move
    // its entries as it grows, but the headlines themselves stay where they are.
    held.push_back(std::make_unique<RTNewsHeadline>(id, text, 1, "Market Wire", when, 0));
    return held.back().get();
  }
  void select(int row) { ctl.list().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
  // Declared before host and ctl, so it is destroyed after them and the headlines outlast the
  // windows that were given their addresses.
  std::vector<std::unique_ptr<RTNewsHeadline>> held;
  CHeadlinesHost host;
  CHeadlines ctl;
};

TEST_F(NewsHeadlines, ColumnsAndCellTextsComeFromTheHeadline) {
  ASSERT_TRUE(ctl.Add(make(7, "Rates rise", local(2026, 3, 4, 9, 5))));
  EXPECT_FALSE(ctl.Add(nullptr));
  EXPECT_EQ(ctl.list().GetItemCount(), 1);
  EXPECT_EQ(ctl.list().GetItemText(0, 0), "Rates rise");
  EXPECT_EQ(ctl.list().GetItemText(0, 1), "03/04/26");
  EXPECT_EQ(ctl.list().GetItemText(0, 2), "09:05:00");
  EXPECT_EQ(ctl.longCall(15), 4) << "GetNumColumns counts Source even when it is not shown";
  EXPECT_EQ(ctl.list().GetColumnCount(), 3) << "no server, no Source column";
  const int widths[] = {250, 100, 100};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(ctl.list().GetColumnWidth(c), widths[c]);
  EXPECT_EQ(ctl.longCall(6), 1) << "sorted by date at first";
  EXPECT_TRUE(ctl.Remove(7));
  // The row is already gone, so the second removal of the same article has nothing to take and
  // says so.
  EXPECT_FALSE(ctl.Remove(7));
  EXPECT_EQ(ctl.list().GetItemCount(), 0);
}

TEST_F(NewsHeadlines, SortOrdersOfTheColumns) {
  // Two equal texts a day apart, and one earlier in the day but later in date.
  ctl.Add(make(1, "Same text", local(2026, 3, 4, 15, 0)));
  ctl.Add(make(2, "Same text", local(2026, 3, 3, 16, 0)));
  ctl.Add(make(3, "Another", local(2026, 3, 5, 8, 0)));
  struct Case {
    short column;
    std::vector<uint32_t> order;
  } cases[] = {
      {0, {3, 2, 1}},   // texts ascending, equal texts oldest first
      {1, {3, 1, 2}},   // newest first
      {2, {2, 1, 3}},   // latest time of day first
      {7, {2, 1, 3}},   // no such column: nothing changes
      {-1, {2, 1, 3}},  // the current column again
  };
  // The cases run in turn on one control, and the last two depend on it: they expect the order of
  // column 2, which the case before them set.
  for (const Case& c : cases) {
    ctl.SortNow(c.column);
    EXPECT_EQ(ctl.order(), c.order) << "column " << c.column;
  }
  EXPECT_EQ(ctl.longCall(6), 2);
  // Naming a column that is not there must leave the current sort column alone as well as the
  // rows.
  ctl.call(12);  // SortBySource: no Source column, so nothing
  EXPECT_EQ(ctl.longCall(6), 2);
}

TEST_F(NewsHeadlines, AHeadlineAddedTakesThePlaceItsSortColumnGivesIt) {
  ctl.Add(make(1, "Banks", local(2026, 3, 4, 9, 0)));
  ctl.Add(make(2, "Oil", local(2026, 3, 4, 10, 0)));
  // From here on the list is sorted by text, so the next two headlines have to be put in their
  // places and not at the end.
  ctl.SortNow(0);
  // By text: between the two, and after an equal text that is older.
  ctl.Add(make(3, "Gold", local(2026, 3, 4, 8, 0)));
  ctl.Add(make(4, "Banks", local(2026, 3, 4, 11, 0)));
  EXPECT_EQ(ctl.order(), (std::vector<uint32_t>{1, 4, 3, 2}));
  // By date: newest first, as sorting again would put it.
  ctl.SortNow(1);
  ctl.Add(make(5, "Rates", local(2026, 3, 4, 9, 30)));
  // By time of day this is 11:00, 10:00, 9:30, 9:00 and 8:00. Sorting once more below must change
  // nothing, which shows that the new row was put where the sort wants it.
  EXPECT_EQ(ctl.order(), (std::vector<uint32_t>{4, 2, 5, 1, 3}));
  ctl.SortNow(-1);
  EXPECT_EQ(ctl.order(), (std::vector<uint32_t>{4, 2, 5, 1, 3}));
}

// Headlines come and go among equals and across sorts: each removal takes
// the row of its own headline, and the rows stay where sorting again would
// put them. The expected order is worked out by a plain stable sort.
TEST_F(NewsHeadlines, ARemovedHeadlineLeavesItsOwnRowAmongEqualsAndAcrossSorts) {
  const int32_t nine = local(2026, 3, 4, 9, 0), ten = local(2026, 3, 4, 10, 0);
  // Picked by id % 4, so half the ids are "Oil", and with just two times in use many headlines are
  // equal in both respects. That makes it easy to take the wrong row.
  const char* texts[] = {"Oil", "Banks", "Oil", "Gold"};
  struct Entry {
    uint32_t id;
    std::string text;
    int32_t when;
  };
  std::vector<Entry> model;
  short column = 1;
  // Refers to column itself and not to a copy, so the model changes its order as soon as sortBy
  // sets the new column.
  auto before = [&](const Entry& a, const Entry& b) {
    if (column == 0) return a.text != b.text ? a.text < b.text : a.when < b.when;
    return a.when > b.when;
  };
  auto add = [&](uint32_t id) {
    const Entry e{id, texts[id % 4], id % 3 == 0 ? nine : ten};
    ASSERT_TRUE(ctl.Add(make(id, e.text.c_str(), e.when)));
    // upper_bound gives the place after the last equal entry, so among equals the one added later
    // stands lower. The control is held to the same rule.
    model.insert(std::upper_bound(model.begin(), model.end(), e, before), e);
  };
  auto remove = [&](uint32_t id) {
    EXPECT_TRUE(ctl.Remove(static_cast<LONG>(id))) << id;
    model.erase(std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.id == id; }));
  };
  auto sortBy = [&](short c) {
    ctl.SortNow(c);
    column = c;
    // Must be a stable sort: equals keep the order they had, which is why the text sort still
    // shows after going back to dates.
    std::stable_sort(model.begin(), model.end(), before);
  };
  auto expected = [&] {
    std::vector<uint32_t> ids;
    for (const Entry& e : model) ids.push_back(e.id);
    return ids;
  };
  for (uint32_t id = 1; id <= 24; ++id) add(id);
  ASSERT_EQ(ctl.order(), expected());
  // Among 16 equal times: the first, the last and one in the middle.
  for (uint32_t id : {1u, 23u, 11u}) remove(id);
  EXPECT_EQ(ctl.order(), expected()) << "by date";
  sortBy(0);
  // Both are "Oil" at ten o'clock, so text and time cannot tell them apart and the right row can
  // be found just by the headline itself.
  for (uint32_t id : {2u, 14u}) remove(id);
  for (uint32_t id = 25; id <= 30; ++id) add(id);
  EXPECT_EQ(ctl.order(), expected()) << "by text";
  sortBy(1);
  for (uint32_t id : {30u, 4u, 18u, 25u}) remove(id);
  add(31);
  EXPECT_EQ(ctl.order(), expected()) << "by date again, the equals in the order the text sort left them";
  EXPECT_FALSE(ctl.Remove(1)) << "gone already";

  // The same headline twice: each removal takes one row.
  RTNewsHeadline* twice = make(40, "Twice", ten);
  ASSERT_TRUE(ctl.Add(twice));
  ASSERT_TRUE(ctl.Add(twice));
  const int rows = ctl.list().GetItemCount();
  EXPECT_TRUE(ctl.Remove(40));
  EXPECT_EQ(ctl.list().GetItemCount(), rows - 1);
  EXPECT_TRUE(ctl.Remove(40));
  EXPECT_FALSE(ctl.Remove(40));
  EXPECT_EQ(ctl.order(), expected());
}

TEST_F(NewsHeadlines, QuickSelectionsTellOnlyWhereTheUserStops) {
  platform::ManualClock clock(1'000'000);
  // Declared after the clock it refers to, so it is taken down first and the clock is not in use
  // when it goes.
  platform::ScopedClock use(clock);
  for (uint32_t id = 1; id <= 3; ++id) ctl.Add(make(id, "Headline", local(2026, 3, 4, 10, static_cast<int>(id))));
  ctl.SortNow(0);
  const std::vector<uint32_t> rows = ctl.order();
  // Moving on tells "false" for the row just left. 200 on the clock is too short for a "true", so
  // three moves give two events; the 300 added later bring the last row to 500, and its "true"
  // follows.
  for (int row = 0; row < 3; ++row) {
    select(row);
    clock.advance(200);
  }
  EXPECT_EQ(host.events, (std::vector<std::string>{std::to_string(rows[0]) + " false",
                                                   std::to_string(rows[1]) + " false"}));
  clock.advance(300);
  ASSERT_EQ(host.events.size(), 3u);
  EXPECT_EQ(host.events[2], std::to_string(rows[2]) + " true");
  EXPECT_EQ(ctl.longCall(4), 2);

  // A double click tells the selected row's article and time.
  NMHDR dbl{ctl.list().m_hWnd, 123, NM_DBLCLK};
  ::SendMessage(ctl.m_hWnd, WM_NOTIFY, 123, reinterpret_cast<LPARAM>(&dbl));
  EXPECT_EQ(host.events.back(), "double " + std::to_string(rows[2]) + " " +
                                    std::to_string(local(2026, 3, 4, 10, static_cast<int>(rows[2]))) + " true");
}

TEST_F(NewsHeadlines, NoticeRowsStandAloneWhileTheServerIsAway) {
  ctl.Add(make(1, "Rates rise", local(2026, 3, 4, 9, 0)));
  ctl.Add(make(2, "Oil falls", local(2026, 3, 4, 9, 30)));
  struct Case {
    DISPID away;
    const char* notice;
    DISPID back;
  } cases[] = {
      {21, "No news. Disconnected from server.", 20},
      {16, "News temporarily unavailable. Nightly update in progress.", 17},
  };
  // The second round starts with the headline added at the end of the first, so there too the
  // notice has a row to replace.
  for (const Case& c : cases) {
    host.events.clear();
    ctl.call(c.away);
    EXPECT_EQ(host.events, std::vector<std::string>{"0 false"}) << "the reset tells no selection";
    ASSERT_EQ(ctl.list().GetItemCount(), 1);
    EXPECT_EQ(ctl.list().GetItemText(0, 0), c.notice);
    EXPECT_EQ(ctl.longCall(4), -1);
    // While the notice stands, headlines are turned away and not kept for later: after the return
    // the list is empty and has to be filled again.
    EXPECT_FALSE(ctl.Add(make(3, "Late", local(2026, 3, 4, 10, 0))));
    EXPECT_EQ(ctl.list().GetItemCount(), 1);

    ::UpdateWindow(ctl.list().m_hWnd);
    zevtest::Picture p = zevtest::saveWindowPicture(ctl.list().m_hWnd, std::string("newsctl_headlines_notice_") +
                                                                              std::to_string(c.away));
    ASSERT_FALSE(p.empty()) << p.error;
    // The notice's text stands in the first row under the header, and the
    // rows below are empty.
    RECT row{};
    ctl.list().GetItemRect(0, &row, LVIR_BOUNDS);
    const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(p.count(ink, &row), 20) << "the notice is drawn in its row";
    // Two row heights, starting two pixels under the notice. With a row from 20 to 37 that is 39
    // to 73.
    RECT below{row.left, row.bottom + 2, row.right, row.bottom + 2 + (row.bottom - row.top) * 2};
    EXPECT_EQ(p.count(ink, &below), 0);

    ctl.call(c.back);
    EXPECT_EQ(ctl.list().GetItemCount(), 0) << "the notice goes";
    // The first headline made, "Rates rise", is accepted again, so the refusal ended together with
    // the notice.
    EXPECT_TRUE(ctl.Add(held[0].get()));
  }
}

}  // namespace
