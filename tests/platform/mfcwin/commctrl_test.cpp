// The common controls: what they tell their parent, what they answer, what
// they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"

namespace {

// Each control gets its id at Create, and it comes back as idFrom in the notifications CSink
// keeps. The row-by-row list test adds its y offset to kList, giving 10 and 160, so its two lists
// stay apart and clear of the ids 11 to 16.
constexpr UINT kList = 10, kSpin = 11, kEdit = 12, kProgress = 13, kTree = 14, kPicker = 15, kSlider = 16;

// A window that keeps the notifications of its controls and answers some.
class CSink : public CWnd {
 public:
  // Notifications and scroll messages need a real parent window, so one is created here. Tests
  // declare the sink before the controls; C++ destroys locals in reverse order, so the parent
  // outlives its children.
  CSink() {
    CreateEx(0, nullptr, "sink", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
  }
  struct Note {
    UINT id;
    UINT code;
  };
  // Kept in order of arrival and not cleared between steps, so a count covers the whole test so
  // far unless the test empties the vector itself.
  std::vector<Note> notes;
  std::vector<std::pair<WORD, int>> scrolls;  // WM_VSCROLL / WM_HSCROLL codes and positions
  bool vetoSelection = false;
  // UDN_DELTAPOS: the position the parent sets itself instead (0: none).
  std::function<int(int pos, int delta)> spinPolicy;
  // A copy of the struct, since the pointer in the message is good only while the message is
  // handled. Each change overwrites the one before.
  NMLISTVIEW lastChange{};
  LPARAM deletedParam = 0;
  // -1 until a header click arrives, because 0 is a real column.
  int lastColumnClick = -1;

  int count(UINT code) const {
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [code](const Note& n) { return n.code == code; }));
  }

 protected:
  // TRUE means the notification is handled, and what stands in *result goes back to the control as
  // the parent's answer. The base class is not called, so nothing is passed on to ON_NOTIFY
  // entries or reflected to the control.
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    notes.push_back(Note{static_cast<UINT>(nm->idFrom), nm->code});
    *result = 0;
    switch (nm->code) {
      case LVN_GETDISPINFO: {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
        // The control supplies the buffer and its size, and snprintf cuts the text to fit. The
        // text is made from the row's data, so a row with lParam 20 reads "n=20".
        if (di->item.mask & LVIF_TEXT)
          std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "n=%d", static_cast<int>(di->item.lParam));
        break;
      }
      case LVN_ITEMCHANGED:
        lastChange = *reinterpret_cast<NMLISTVIEW*>(lParam);
        break;
      case LVN_DELETEITEM:
        deletedParam = reinterpret_cast<NMLISTVIEW*>(lParam)->lParam;
        break;
      case LVN_COLUMNCLICK:
        lastColumnClick = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
        break;
      case TVN_SELCHANGING:
        *result = vetoSelection ? TRUE : FALSE;
        break;
      case UDN_DELTAPOS:
        // With a policy the sink sets the position itself and answers TRUE, which stops the
        // control from adding its own step on top. Without one the answer stays 0 and the control
        // steps as usual.
        if (spinPolicy) {
          auto* ud = reinterpret_cast<NMUPDOWN*>(lParam);
          const int pos = spinPolicy(ud->iPos, ud->iDelta);
          ::SendMessage(nm->hwndFrom, UDM_SETPOS32, 0, pos);
          *result = TRUE;
        }
        break;
      default:
        break;
    }
    return TRUE;
  }
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) { scrolls.emplace_back(static_cast<WORD>(code), static_cast<int>(pos)); }
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar*) { scrolls.emplace_back(static_cast<WORD>(code), static_cast<int>(pos)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSink, CWnd)
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

void click(CWnd& w, POINT p, UINT msg = WM_LBUTTONDOWN) {
  // The point is in the client coordinates of w. SendMessage returns only after the handler has
  // run, so the effects of press and release can be checked as soon as click returns.
  w.SendMessage(msg, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

TEST(ListCtrl, ReportRowsWithTextsOnDemandSelectionSortingAndDeletion) {
  CSink sink;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, CRect(0, 0, 300, 200),
                          &sink, kList));
  // The clicks below land in the middle of a row's bounds, about x = 90 of the 180 the two columns
  // take, which is past the short symbol text. Selecting by the full row makes such a click count.
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.InsertColumn(0, "Symbol", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, "Count", LVCFMT_RIGHT, 60), 1);
  EXPECT_EQ(list.GetColumnCount(), 2);
  const char* symbols[] = {"IBM", "AAPL", "MSFT"};
  for (int i = 0; i < 3; ++i) {
    // The data 10, 20 and 30 serves three checks further down: the text on demand, the sort order
    // and the data reported on deletion.
    const int row = list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, symbols[i], 0, 0, 0, (i + 1) * 10);
    ASSERT_EQ(row, i);
    list.SetItemText(row, 1, LPSTR_TEXTCALLBACK);
  }
  EXPECT_EQ(list.GetItemCount(), 3);
  // The Count column comes from the parent when it is needed.
  EXPECT_EQ(list.GetItemText(1, 1), "n=20");
  EXPECT_EQ(list.GetItemText(2, 0), "MSFT");
  EXPECT_EQ(list.GetItemData(2), 30u);

  // A click selects the row it lands on; only one row at a time.
  CRect r;
  ASSERT_TRUE(list.GetItemRect(2, &r, LVIR_BOUNDS));
  click(list, r.CenterPoint());
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(sink.lastChange.iItem, 2);
  EXPECT_TRUE(sink.lastChange.uNewState & LVIS_SELECTED);
  EXPECT_EQ(sink.count(NM_CLICK), 1);
  list.GetItemRect(0, &r, LVIR_BOUNDS);
  click(list, r.CenterPoint());
  // LVS_SINGLESEL drops row 2 when row 0 is clicked, so the count stays at one.
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  // Arrows move it.
  list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);

  // What it draws: the texts, and the selected row in the highlight.
  list.SetFocus();
  // Paints what is pending now, so the pixels read next show the present state. The focus set
  // before matters too: a list without it draws its selection in another colour.
  list.UpdateWindow();
  list.GetItemRect(1, &r, LVIR_BOUNDS);
  // More than half is enough, because the row's texts are drawn over the highlight and take some
  // of its pixels.
  EXPECT_GT(platform::countPixels(list.m_hWnd, &r, ::GetSysColor(COLOR_HIGHLIGHT)), r.Width() * r.Height() / 2);
  list.GetItemRect(2, &r, LVIR_BOUNDS);
  EXPECT_GT(platform::countPixels(list.m_hWnd, &r, ::GetSysColor(COLOR_WINDOWTEXT)), 10);

  // Sorting by the rows' data, largest first; the header's click is told.
  list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; }, 0);
  // The comparison puts the larger data first, so 30, 20, 10 gives MSFT, AAPL, IBM.
  EXPECT_EQ(list.GetItemText(0, 0), "MSFT");
  EXPECT_EQ(list.GetItemText(2, 0), "IBM");
  // x = 150 lies in the Count column, which runs from 120 to 180, and y = 5 is on the header, so
  // column 1 is reported.
  click(list, CPoint(150, 5));
  EXPECT_EQ(sink.lastColumnClick, 1);

  // A deleted row's data reaches the parent before it goes.
  EXPECT_TRUE(list.DeleteItem(0));
  // After the sort row 0 is MSFT, whose data is 30.
  EXPECT_EQ(sink.deletedParam, 30);
  EXPECT_EQ(list.GetItemCount(), 2);
  // Only two rows are left, so row 5 is refused. No notification goes out for it, as the total
  // below shows.
  EXPECT_FALSE(list.DeleteItem(5));
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  // One from DeleteItem and two from DeleteAllItems. The sink answers 0 to LVN_DELETEALLITEMS, and
  // with that answer the control goes on to tell of each row.
  EXPECT_EQ(sink.count(LVN_DELETEITEM), 3);
}

TEST(ListCtrl, AParentThatNeedsNoMessagePerRowHearsOnlyOfTheRest) {
  CSink sink;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &sink, kList));
  list.InsertColumn(0, "Count", LVCFMT_LEFT, 120);
  // Sent by default; the answer is what held before.
  EXPECT_TRUE(list.SendMessage(LVM_SETROWNOTIFY, FALSE));
  // The first call already switched the messages off, so this one reports FALSE as the earlier
  // state.
  EXPECT_FALSE(list.SendMessage(LVM_SETROWNOTIFY, FALSE));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, LPSTR_TEXTCALLBACK, 0, 0, 0, i + 1), i);
  EXPECT_EQ(list.GetItemText(1, 0), "n=2");
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemCount(), 2);
  // With row 0 gone the row with data 2 moves up and keeps its data, so its text is still "n=2".
  EXPECT_EQ(list.GetItemText(0, 0), "n=2");
  EXPECT_EQ(sink.count(LVN_INSERTITEM), 0);
  EXPECT_EQ(sink.count(LVN_DELETEITEM), 0);
  EXPECT_GT(sink.count(LVN_GETDISPINFO), 0);
  // The rows' other messages still come.
  CRect r;
  ASSERT_TRUE(list.GetItemRect(1, &r, LVIR_BOUNDS));
  click(list, r.CenterPoint());
  EXPECT_EQ(sink.lastChange.iItem, 1);
  EXPECT_EQ(sink.count(NM_CLICK), 1);
  list.DeleteAllItems();
  // Clearing the list is told once as a whole, even while the messages per row are off.
  EXPECT_EQ(sink.count(LVN_DELETEALLITEMS), 1);
  EXPECT_EQ(sink.count(LVN_DELETEITEM), 0);
  // Asked for again, they come again.
  EXPECT_FALSE(list.SendMessage(LVM_SETROWNOTIFY, TRUE));
  list.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, "x", 0, 0, 0, 7);
  EXPECT_TRUE(list.DeleteItem(0));
  // The counts start from zero here, so they hold only the one row inserted and deleted after the
  // switch.
  EXPECT_EQ(sink.count(LVN_INSERTITEM), 1);
  EXPECT_EQ(sink.count(LVN_DELETEITEM), 1);
  EXPECT_EQ(sink.deletedParam, 7);
}

TEST(SpinButtonCtrl, StepsFromWhatTheBuddyShowsAndLetsTheParentDecide) {
  CSink sink;
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 90, 32), &sink, kEdit));
  CSpinButtonCtrl spin;
  // UDS_SETBUDDYINT makes the control write its position into the edit, and UDS_NOTHOUSANDS keeps
  // a number such as 10000 free of separators.
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS,
                          CRect(0, 0, 16, 22), &sink, kSpin));
  spin.SetBuddy(&edit);
  // It sits at the buddy's right, the buddy narrower by its width.
  CRect e, s;
  edit.GetWindowRect(&e);
  spin.GetWindowRect(&s);
  EXPECT_EQ(s.left, e.right);
  spin.SetRange32(1, 10000);
  spin.SetPos(1);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "1");

  // Typed 50, spun up: 51.
  edit.SetWindowText("50");
  CRect half;
  spin.GetClientRect(&half);
  // y = 2 is in the upper half, the up arrow. The control's own position is still 1 here, so 51
  // can only come from reading the 50 in the edit.
  click(spin, CPoint(half.Width() / 2, 2));
  EXPECT_EQ(spin.GetPos(), 51);
  edit.GetWindowText(text);
  EXPECT_EQ(text, "51");
  ASSERT_FALSE(sink.scrolls.empty());
  // The front entry belongs to the click, so neither SetBuddy nor SetPos before it sent a scroll
  // message.
  EXPECT_EQ(sink.scrolls.front(), (std::pair<WORD, int>{SB_THUMBPOSITION, 51}));
  // Down at the lower end stays there.
  spin.SetPos(1);
  // Two pixels above the bottom edge is the down arrow. The style has no UDS_WRAP, so the position
  // stops at 1 and does not jump to 10000.
  click(spin, CPoint(half.Width() / 2, half.Height() - 2));
  EXPECT_EQ(spin.GetPos(), 1);

  // A parent that walks the powers of ten.
  sink.spinPolicy = [](int pos, int delta) {
    // The loop finds the first step not below pos, stopping at the last index. For pos 50 it gives
    // i = 2, so up leads to 1000 and down to 10.
    const int steps[] = {1, 10, 100, 1000, 10000};
    int i = 0;
    while (i < 4 && steps[i] < pos) ++i;
    // Both directions wrap. Adding 4 modulo 5 is one step back without a negative index: from
    // 10000 (i = 4) up gives steps[0] = 1, and from 1 (i = 0) down gives steps[4] = 10000.
    return delta > 0 ? steps[(i + 1) % 5] : steps[(i + 4) % 5];
  };
  spin.SetPos(10000);
  click(spin, CPoint(half.Width() / 2, 2));
  EXPECT_EQ(spin.GetPos(), 1);
  click(spin, CPoint(half.Width() / 2, half.Height() - 2));
  EXPECT_EQ(spin.GetPos(), 10000);
  // One for each of the four clicks. The click at the lower end counts as well, so the parent is
  // asked even when the position cannot move.
  EXPECT_EQ(sink.count(UDN_DELTAPOS), 4);
}

TEST(ProgressCtrl, PositionRangeStepsAndWhatItFills) {
  CSink sink;
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(0, 0, 200, 20), &sink, kProgress));
  bar.SetRange32(0, 200);
  // SetPos and StepIt both return the position held before the call: first 0, then 50. The step is
  // the default of 10, which leads to 60.
  EXPECT_EQ(bar.SetPos(50), 0);
  EXPECT_EQ(bar.StepIt(), 50);
  EXPECT_EQ(bar.GetPos(), 60);
  bar.SetPos(500);  // beyond the range: its end
  EXPECT_EQ(bar.GetPos(), 200);
  bar.SetPos(100);
  bar.UpdateWindow();
  // Half of its width in the bar's colour.
  EXPECT_EQ(platform::countPixels(bar.m_hWnd, nullptr, ::GetSysColor(COLOR_HIGHLIGHT)), 100 * 20);
  int lo = 0, hi = 0;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 200);
}

TEST(SliderCtrl, KeysAndClicksMoveTheThumbAndTellTheParent) {
  CSink sink;
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 210, 30), &sink, kSlider));
  slider.SetRange(0, 100);
  slider.SetPageSize(10);
  slider.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  // No line size is set, so an arrow key moves by the default of 1; the page key then adds the
  // page size of 10, giving 11.
  EXPECT_EQ(slider.GetPos(), 1);
  slider.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(slider.GetPos(), 11);
  slider.SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(slider.GetPos(), 100);
  // A click on the channel left of the thumb pages towards it.
  click(slider, CPoint(20, 15));
  // The thumb is at the right end, so x = 20 is left of it and the position drops by one page,
  // from 100 to 90.
  EXPECT_EQ(slider.GetPos(), 90);
  // At least one message for each of the three keys and the click. The number is a lower bound
  // because end-of-tracking messages are recorded as well.
  ASSERT_GE(sink.scrolls.size(), 4u);
  EXPECT_EQ(sink.scrolls[0], (std::pair<WORD, int>{TB_LINEDOWN, 1}));
  EXPECT_EQ(sink.scrolls.back(), (std::pair<WORD, int>{TB_ENDTRACK, 90}));
}

TEST(TreeCtrl, SortedBranchesSelectionTheParentMayRefuseAndDeletion) {
  CSink sink;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                          CRect(0, 0, 200, 200), &sink, kTree));
  HTREEITEM stocks = tree.InsertItem("Stocks");
  HTREEITEM ibm = tree.InsertItem("IBM", stocks, TVI_SORT);
  // Inserted after IBM but sorted before it, which the child and sibling checks below rely on.
  HTREEITEM aapl = tree.InsertItem("AAPL", stocks, TVI_SORT);
  HTREEITEM bonds = tree.InsertItem("Bonds");
  tree.SetItemData(ibm, 42);
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_EQ(tree.GetRootItem(), stocks);
  EXPECT_EQ(tree.GetChildItem(stocks), aapl);
  EXPECT_EQ(tree.GetNextSiblingItem(aapl), ibm);
  EXPECT_EQ(tree.GetNextSiblingItem(stocks), bonds);
  EXPECT_EQ(tree.GetParentItem(ibm), stocks);
  EXPECT_EQ(tree.GetItemData(ibm), 42u);
  // Closed: the second row is Bonds; open: it is AAPL.
  EXPECT_EQ(tree.GetNextVisibleItem(stocks), bonds);
  tree.Expand(stocks, TVE_EXPAND);
  EXPECT_EQ(tree.GetNextVisibleItem(stocks), aapl);
  EXPECT_EQ(sink.count(TVN_ITEMEXPANDED), 1);

  // Selecting asks the parent first through TVN_SELCHANGING, and here the sink lets it pass. The
  // refused attempt on Bonds further down leaves the selection as it was.
  EXPECT_TRUE(tree.SelectItem(ibm));
  EXPECT_EQ(tree.GetSelectedItem(), ibm);
  sink.vetoSelection = true;
  EXPECT_FALSE(tree.SelectItem(bonds));
  EXPECT_EQ(tree.GetSelectedItem(), ibm);
  sink.vetoSelection = false;
  // A click on a row's label selects it.
  CRect r;
  // Taken after the expansion, because opening Stocks moved Bonds down two rows. TRUE asks for the
  // label's rectangle alone, so 4 pixels in from its left edge is on the text and not on a button.
  ASSERT_TRUE(tree.GetItemRect(bonds, &r, TRUE));
  click(tree, CPoint(r.left + 4, r.CenterPoint().y));
  EXPECT_EQ(tree.GetSelectedItem(), bonds);
  // One for IBM and one for the click on Bonds; the refused change sends none.
  EXPECT_EQ(sink.count(TVN_SELCHANGED), 2);

  // Deleting a branch deletes its items, each one told.
  EXPECT_TRUE(tree.DeleteItem(stocks));
  EXPECT_EQ(tree.GetCount(), 1u);
  // Stocks itself and its two children. Bonds holds the selection at this point and is not part of
  // the branch.
  EXPECT_EQ(sink.count(TVN_DELETEITEM), 3);
  EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Bonds");
}

TEST(DateTimeCtrl, HoldsADateOrNoneAndChangesFieldByField) {
  CSink sink;
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, CRect(0, 0, 160, 22), &sink, kPicker));
  EXPECT_TRUE(picker.SetTime(COleDateTime(2024, 1, 31, 0, 0, 0)));
  COleDateTime t;
  ASSERT_TRUE(picker.GetTime(t));
  EXPECT_EQ(t.Format("%m/%d/%Y"), "01/31/2024");
  // The first field is the month: up makes February and keeps the day in it.
  picker.SetFocus();
  picker.SendMessage(WM_KEYDOWN, VK_UP, 0);
  ASSERT_TRUE(picker.GetTime(t));
  // 31 January moved up a month would be 31 February, so the day is cut to 29, the last one in the
  // leap year 2024.
  EXPECT_EQ(t.Format("%m/%d/%Y"), "02/29/2024");
  // Only the key press is told to the parent; setting the time from code is not.
  EXPECT_EQ(sink.count(DTN_DATETIMECHANGE), 1);
  // Typing into the year field.
  picker.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  picker.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  // Two steps right went from month over day to year. The year counts once its four digits are in,
  // and the day is then fitted to the new year.
  for (char c : std::string("2025")) picker.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
  ASSERT_TRUE(picker.GetTime(t));
  EXPECT_EQ(t.GetYear(), 2025);
  EXPECT_EQ(t.GetDay(), 28);  // no 29 February in 2025
  // None at all.
  EXPECT_TRUE(picker.SetTime(static_cast<const SYSTEMTIME*>(nullptr)));
  // DTS_SHOWNONE is what allows the empty state. GetTime then returns FALSE and marks t as null,
  // so the earlier date does not linger in it.
  EXPECT_FALSE(picker.GetTime(t));
  EXPECT_EQ(t.GetStatus(), COleDateTime::null);
  // SYSTEMTIME holds the weekday between month and day, so this is 30 February 2024, a date that
  // does not exist.
  SYSTEMTIME bad{2024, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_FALSE(picker.SetTime(&bad));
}

// A list changed row by row, each change drawn as it comes (rows above,
// on and below the screen, a row's text, a scroll), looks as the same rows
// drawn afresh; the rows' texts go in one message or one a column alike.
TEST(ListCtrl, AListChangedRowByRowLooksAsTheSameRowsDrawnAfresh) {
  CSink sink;
  struct Shown {
    std::string name;
    LPARAM param;
  };
  // The model of what the list should hold. The helpers below change it together with the control,
  // and each fresh list is built from it, so the two must stay in step.
  std::vector<Shown> rows;
  LPARAM nextParam = 1;
  // An ASSERT inside this lambda leaves only the lambda, not the test. The same holds for the
  // insert, remove and rename helpers.
  auto make = [&](CListCtrl& list, int y, bool oneMessage) {
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, y, 300, y + 130), &sink, kList + y));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Count", LVCFMT_RIGHT, 60);
    list.InsertColumn(2, "Note", LVCFMT_LEFT, 80);
    for (size_t i = 0; i < rows.size(); ++i) {
      LVITEM item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = static_cast<int>(i);
      item.pszText = const_cast<char*>(rows[i].name.c_str());
      item.lParam = rows[i].param;
      if (oneMessage) {
        // This form hands over the texts of columns 1 and 2 along with the row. The other branch
        // sets them one by one, and both must end in the same rows.
        ASSERT_EQ(list.InsertItem(&item, {LPSTR_TEXTCALLBACK, "same"}), static_cast<int>(i));
      } else {
        ASSERT_EQ(list.InsertItem(&item), static_cast<int>(i));
        list.SetItemText(static_cast<int>(i), 1, LPSTR_TEXTCALLBACK);
        list.SetItemText(static_cast<int>(i), 2, "same");
      }
    }
  };
  for (int i = 0; i < 40; ++i) rows.push_back({"row " + std::to_string(i), nextParam++});
  CListCtrl changed;
  make(changed, 0, false);
  changed.UpdateWindow();
  const int page = changed.GetCountPerPage();
  ASSERT_GT(page, 3);
  // The steps depend on these bounds. With fewer than 30 rows to a page, index 30 is below the
  // screen at first, and with more than 3 the rows near the top are all in view.
  ASSERT_LT(page, 30);

  auto insert = [&](int at) {
    // The name uses nextParam before it is raised below, so the first new row is "new 41" with
    // data 41 and shows "n=41" in the Count column.
    rows.insert(rows.begin() + at, Shown{"new " + std::to_string(nextParam), nextParam});
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    item.pszText = const_cast<char*>(rows[static_cast<size_t>(at)].name.c_str());
    item.lParam = nextParam++;
    ASSERT_EQ(changed.InsertItem(&item, {LPSTR_TEXTCALLBACK, "same"}), at);
  };
  auto remove = [&](int at) {
    rows.erase(rows.begin() + at);
    ASSERT_TRUE(changed.DeleteItem(at));
  };
  auto rename = [&](int at) {
    rows[static_cast<size_t>(at)].name = "renamed";
    ASSERT_TRUE(changed.SetItemText(at, 0, "renamed"));
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in this order on the same list, so each starts from the rows and the scroll
  // position the last one left.
  const std::vector<Step> steps{
      {"a row on top", [&] { insert(0); }},
      {"rows far below the screen", [&] { insert(30), remove(35), rename(33); }},
      {"a row in the middle of the screen goes", [&] { remove(2); }},
      {"the row shown in part", [&] { insert(page); }},
      {"the first row hidden", [&] { insert(page + 1); }},
      {"the last row shown whole", [&] { insert(page - 1); }},
      {"a row's text on the screen", [&] { rename(1); }},
      {"several in one pass", [&] { remove(0), insert(3), remove(20), rename(0); }},
      {"scrolled down, then a row just shown", [&] { changed.EnsureVisible(30, FALSE), insert(30); }},
      {"a row above the screen", [&] { remove(5); }},
      {"a row redrawn by its number", [&] { changed.RedrawItems(31, 31); }},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].change();
    // Paints only what the change marked as needing it. An area the control forgot to mark would
    // keep its old pixels and differ from the fresh list.
    changed.UpdateWindow();
    CListCtrl fresh;
    // Placed at y = 150, below the changed list's 0 to 130, so neither covers the other in the
    // sink.
    make(fresh, 150, true);
    const int top = changed.GetTopIndex();
    // A fresh list starts at row 0 and scrolls only as far as needed. Asking for the last row of
    // the wanted page brings top to the first line: with 7 rows a page and top 24, that is row 30.
    if (top > 0) fresh.EnsureVisible(top + page - 1, FALSE);
    ASSERT_EQ(fresh.GetTopIndex(), top) << steps[i].what;
    fresh.UpdateWindow();
    for (int r = 0; r < static_cast<int>(rows.size()); r += 7)
      EXPECT_EQ(changed.GetItemText(r, 2), fresh.GetItemText(r, 2)) << r;
    const zevtest::Picture a = zevtest::saveWindowPicture(changed.m_hWnd, "list_changed_" + std::to_string(i));
    const zevtest::Picture b = zevtest::saveWindowPicture(fresh.m_hWnd, "list_fresh_" + std::to_string(i));
    ASSERT_FALSE(a.empty()) << a.error;
    ASSERT_TRUE(zevtest::notBlank(a));
    // The sizes are compared first, then each pixel, so a single stale line or a shift by one
    // pixel fails the step named in the message.
    EXPECT_TRUE(a.width == b.width && a.height == b.height && a.pixels == b.pixels) << "after " << steps[i].what;
    fresh.DestroyWindow();
  }
}

// A long list of texts on demand asks only for the rows it paints.
TEST(ListCtrl, AHundredThousandCallbackRowsAskOnlyForThePaintedRows) {
  CSink sink;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &sink, kList));
  list.InsertColumn(0, "Symbol", LVCFMT_LEFT, 120);
  list.InsertColumn(1, "Count", LVCFMT_RIGHT, 60);
  constexpr int kRows = 100000;
  // Holds back painting while the rows go in, so the list is not redrawn for each of the 100000
  // insertions.
  list.SetRedraw(FALSE);
  // Only tells the control how many rows to make room for; the rows themselves come from the
  // insertions below.
  list.SetItemCount(kRows);
  for (int i = 0; i < kRows; ++i) list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, LPSTR_TEXTCALLBACK, 0, 0, 0, i);
  list.SetRedraw(TRUE);
  ASSERT_EQ(list.GetItemCount(), kRows);
  const int perPage = list.GetCountPerPage();
  ASSERT_GT(perPage, 0);
  for (int top : {0, 50000, kRows - 1}) {
    list.EnsureVisible(top, FALSE);
    list.UpdateWindow();
    // The scroll and its painting are done by now. Clearing here leaves only the requests of the
    // one full repaint that follows to be counted.
    sink.notes.clear();
    list.Invalidate();
    list.UpdateWindow();
    // One text a row in view (the partly shown last row included).
    EXPECT_GT(sink.count(LVN_GETDISPINFO), 0) << top;
    // Only the Symbol column is a callback, so a painted row costs one request. The extra one is
    // for the row cut off at the bottom.
    EXPECT_LE(sink.count(LVN_GETDISPINFO), perPage + 1) << top;
  }
  EXPECT_EQ(list.GetItemText(kRows - 1, 0), "n=99999");
}

}  // namespace

namespace {

// Within an image x and y go up to 15, so blue is at most 150 and never matches the key colour's
// 255. Red is a multiple of 7, so it cannot match the 10 of the colour underneath either.
COLORREF picturePixel(int x, int y) { return RGB(x * 7, y * 13, (x + y) * 5); }
bool pictureClear(int x, int y) { return (x + y) % 5 == 0; }

}  // namespace

TEST(ImageList, DrawingPutsEachPixelOfTheImageWhereTheContextMapsItAndKeepsWhatIsUnderItsClearOnes) {
  constexpr COLORREF kKey = RGB(255, 0, 255), kUnder = RGB(10, 200, 30);
  // Two images of 16 by 16 side by side; the second is drawn.
  HDC src = ::CreateCompatibleDC(nullptr);
  HBITMAP strip = ::CreateBitmap(32, 16, 1, 32, nullptr);
  HGDIOBJ oldSrc = ::SelectObject(src, strip);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ::SetPixelV(src, x, y, pictureClear(x - 16, y) ? kKey : picturePixel(x - 16, y));
  ::SelectObject(src, oldSrc);
  ::DeleteDC(src);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
  // The 32 pixel strip is cut into two images and the index of the first is returned. The strip
  // was taken out of its context beforehand, since a bitmap can be selected into only one at a
  // time, and the list keeps its own copy.
  ASSERT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
  ::DeleteObject(strip);

  struct Case {
    const char* name;
    UINT style;
    COLORREF background;
  };
  const Case cases[] = {
      {"transparent", ILD_TRANSPARENT, RGB(1, 2, 3)},
      {"normal without a background", ILD_NORMAL, CLR_NONE},
      {"normal over its background", ILD_NORMAL, RGB(1, 2, 3)},
      {"normal over another background", ILD_NORMAL, RGB(200, 100, 50)},
      {"selected", ILD_SELECTED | ILD_TRANSPARENT, CLR_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageList_SetBkColor(list, c.background);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP target = ::CreateBitmap(40, 40, 1, 32, nullptr);
    HGDIOBJ old = ::SelectObject(dc, target);
    HBRUSH under = ::CreateSolidBrush(kUnder);
    const RECT all{0, 0, 40, 40};
    ::FillRect(dc, &all, under);
    ::DeleteObject(under);
    // Moved by the viewport and cut by a clip: the image's columns 14 and 15 fall outside.
    ::SetViewportOrgEx(dc, 3, 2, nullptr);
    ::IntersectClipRect(dc, 0, 0, 19, 40);
    // Logical 5,6 with the origin at 3,2 puts the image at device 8,8. The clip's right edge, 19,
    // becomes device 22, so columns 8 to 21 are drawn, 14 of the 16.
    ASSERT_TRUE(ImageList_Draw(list, 1, dc, 5, 6, c.style));
    ::SetViewportOrgEx(dc, 0, 0, nullptr);
    ::SelectClipRgn(dc, nullptr);
    // The origin and the clip are reset before this, because GetPixel takes logical coordinates
    // and gives no colour outside the clip.
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const int ix = x - 8, iy = y - 8;
        COLORREF want = kUnder;
        if (ix >= 0 && ix < 14 && iy >= 0 && iy < 16) {
          const bool clear = pictureClear(ix, iy);
          // A clear pixel leaves the target alone if the style is transparent or the list has no
          // background; otherwise it is filled with the background colour.
          const bool keepsUnder = clear && ((c.style & ILD_TRANSPARENT) || c.background == CLR_NONE);
          if (!keepsUnder) {
            want = clear ? c.background : picturePixel(ix, iy);
            // Selected pixels are an even mix with RGB(0, 0, 255): the picture's pixel at 1,1 is
            // (7, 13, 10) and becomes (3, 6, 132).
            if (c.style & ILD_SELECTED) want = RGB(GetRValue(want) / 2, GetGValue(want) / 2, (GetBValue(want) + 255) / 2);
          }
        }
        // Every wrong pixel is counted, but only the first three are reported one by one, which
        // keeps a broken image from flooding the output.
        if (::GetPixel(dc, x, y) != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    ::SelectObject(dc, old);
    ::DeleteObject(target);
    ::DeleteDC(dc);
  }
  ImageList_Destroy(list);
}

// An image drawn again after the list changed shows the picture now at its place.
TEST(ImageList, AnImageDrawnAgainAfterTheListChangedShowsThePictureNowAtItsPlace) {
  constexpr COLORREF kFirst = RGB(200, 30, 30), kSecond = RGB(30, 30, 200), kThird = RGB(30, 160, 30);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32, 3, 0);
  auto add = [&](COLORREF colour) {
    HDC src = ::CreateCompatibleDC(nullptr);
    HBITMAP one = ::CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = ::SelectObject(src, one);
    HBRUSH b = ::CreateSolidBrush(colour);
    const RECT all{0, 0, 8, 8};
    ::FillRect(src, &all, b);
    ::DeleteObject(b);
    ::SelectObject(src, old);
    ::DeleteDC(src);
    const int at = ImageList_Add(list, one, nullptr);
    ::DeleteObject(one);
    return at;
  };
  ASSERT_EQ(add(kFirst), 0);
  ASSERT_EQ(add(kSecond), 1);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP target = ::CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, target);
  // Draws whatever image is at index 0 and reads a pixel from its middle. The images are of one
  // colour and cover the whole target, so that pixel tells which one was drawn.
  auto drawn = [&] {
    EXPECT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    return ::GetPixel(dc, 4, 4);
  };
  EXPECT_EQ(drawn(), kFirst);
  // The same draw on an unchanged list. If a result kept from these two draws were used after the
  // removal, kFirst would show again in place of kSecond.
  EXPECT_EQ(drawn(), kFirst);
  ASSERT_TRUE(ImageList_Remove(list, 0));
  // Removing image 0 moves the second image down to index 0.
  EXPECT_EQ(drawn(), kSecond);
  ASSERT_TRUE(ImageList_Remove(list, -1));
  // An index of -1 removes all images, so the next one added starts again at 0.
  ASSERT_EQ(add(kThird), 0);
  EXPECT_EQ(drawn(), kThird);
  ::SelectObject(dc, old);
  ::DeleteObject(target);
  ::DeleteDC(dc);
  ImageList_Destroy(list);
}
