// The add-security wizard's list control as a user sees it: the cells of its
// rows, the Strike sort by a click on the header, rows removed and moved,
// the properties of a row; and the period combo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "rt/rtsecurity.h"
#include "secmaint/selection/secproperty.h"
#include "secmaint/selection/securitylist_list.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using platform::DialogSession;
using namespace secmaint;

// The defaults let a plain row be written with just its symbol and description; options add type,
// expiration, side, strike and underlying in that order.
struct Fields {
  const char* symbol;
  const char* description;
  int type = 0;
  DateValue expiration = 0;
  int putCall = 0;
  float strike = 0.0f;
  const char* underlying = "";
};

// A record filled as a server reply fills it.
RTSec_Option* recordOf(const Fields& f) {
  // The record is returned as a raw pointer; the tests hand it straight to AddItem and do not
  // delete it.
  auto* r = new RTSec_Option;
  r->SetSymbol(f.symbol);
  auto put = [r](int field, int32_t type, const void* value) {
    // The callback takes an untyped pointer, so the const is cast away: texts are passed as their
    // own pointer, numbers by their address.
    r->ReqSecCallback(0, 0, field, type, const_cast<void*>(value));
  };
  put(RTF_DESCRIPTION, RTVALUE_TEXT, f.description);
  // Copies of exactly 32 bits, because the RTVALUE_INT values are passed by address and must have
  // that size.
  int32_t type = f.type, expiration = int32_t(f.expiration), putCall = f.putCall;
  put(RTF_TYPE, RTVALUE_INT, &type);
  put(RTF_EXPIRATION, RTVALUE_INT, &expiration);
  put(RTF_PUT_CALL, RTVALUE_INT, &putCall);
  put(RTF_STRIKE, RTVALUE_FLOAT, &f.strike);
  put(RTF_UNDERLYING, RTVALUE_TEXT, f.underlying);
  return r;
}

// A visible top-level parent, so the child controls under test are shown and can paint.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 520, 260, nullptr, nullptr); }
};

class SecurityListCtrl : public ::testing::Test {
 protected:
  void SetUp() override { make(kColumnsOptions); }
  void make(int mode) {
    // The old control goes before a new one is created.
    list.reset();
    list = std::make_unique<ZEV_SecurityList_List>(mode);
    // The window is made as a plain list view, and SubclassWindow then attaches the object to it,
    // so that its own message handlers run. For a child window the menu argument is the control's
    // id, here 8020.
    HWND h = ::CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 500, 240, host.m_hWnd,
                               reinterpret_cast<HMENU>(8020), nullptr, nullptr);
    ASSERT_TRUE(list->SubclassWindow(h));
  }
  void TearDown() override {
    // The window is destroyed while its C++ object still exists. The object itself goes later,
    // with the fixture's members.
    if (list && list->m_hWnd) list->DestroyWindow();
  }
  void addAll(std::initializer_list<Fields> rows) {
    // AddItem returns 1 for a row it has taken in.
    for (const Fields& f : rows) ASSERT_EQ(list->AddItem(recordOf(f)), 1) << f.symbol;
  }
  std::vector<std::string> column(int sub) const {
    std::vector<std::string> out;
    for (int i = 0; i < list->GetItemCount(); ++i) out.push_back(std::string(list->GetItemText(i, sub)));
    return out;
  }
  void select(std::initializer_list<int> rows, int focus) {
    // Item -1 applies the change to every row, which clears the old selection and focus. Focus is
    // set apart from selection because RemoveItems and ShowProperties also look at the focused
    // row, which need not be selected.
    list->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int r : rows) list->SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(focus, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  // A click on a column's header.
  void clickHeader(int column) {
    CRect cell;
    // Row 0 supplies the column's left edge, so the list needs at least one row.
    ASSERT_TRUE(list->GetSubItemRect(0, column, LVIR_BOUNDS, cell));
    // The point is 8 pixels inside the column and 4 below the top of the control. The press and
    // the release are sent to the list's own window.
    const LPARAM at = MAKELPARAM(cell.left + 8, 4);
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    list->SendMessage(WM_LBUTTONUP, 0, at);
  }

  // Declared before `list`, so it is destroyed after it and the parent window outlives the
  // control's object.
  Host host;
  std::unique_ptr<ZEV_SecurityList_List> list;
};

TEST_F(SecurityListCtrl, TheCellsShowTheRecordsWhereTheColumnsAre) {
  struct Case {
    Fields f;
    std::string expires, callPut, strike;
  };
  const DateValue march24 = dateValueAtNoon(3, 15, 2024);
  // Four kinds of row: type 2 with an invalid date reads Spot; a type 99 option without a strike
  // takes the bracketed text of its description, giving [ A ]; the put with 12.5 shows that
  // number; and a type 0 row leaves the last three cells empty, although its description has
  // brackets too. March 15, 2024 is shown as 03/24, and sides 1 and 2 as C and P.
  const std::vector<Case> cases = {
      {{"GCZ4", "Gold spot", 2, DATE_INVALID}, "Spot", "", ""},
      {{"IBMAC", "IBM calls [ A ]", 99, march24, 1, 0.0f, "IBM"}, "03/24", "C", "[ A ]"},
      {{"IBMPX", "IBM put", 99, march24, 2, 12.5f, "IBMP"}, "03/24", "P", "12.5"},
      {{"MSFT", "Microsoft [ AB]", 0}, "", "", ""},
  };
  for (const Case& c : cases) ASSERT_EQ(list->AddItem(recordOf(c.f)), 1) << c.f.symbol;
  ASSERT_EQ(list->GetItemCount(), int(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const int row = int(i);
    EXPECT_EQ(list->GetItemText(row, 0), CString(cases[i].f.symbol));
    EXPECT_EQ(list->GetItemText(row, 1), CString(cases[i].f.description));
    EXPECT_EQ(std::string(list->GetItemText(row, 2)), cases[i].expires) << cases[i].f.symbol;
    EXPECT_EQ(std::string(list->GetItemText(row, 3)), cases[i].callPut) << cases[i].f.symbol;
    EXPECT_EQ(std::string(list->GetItemText(row, 4)), cases[i].strike) << cases[i].f.symbol;
  }
  // The picture: text in the cells that have it, none in the empty ones.
  list->UpdateWindow();
  const zevtest::Picture p = zevtest::saveWindowPicture(list->m_hWnd, "secmaint_wizard_list");
  ASSERT_TRUE(zevtest::notBlank(p)) << p.error;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string texts[] = {cases[i].f.symbol, cases[i].f.description, cases[i].expires, cases[i].callPut,
                                 cases[i].strike};
    for (int sub = 0; sub < 5; ++sub) {
      CRect cell;
      ASSERT_TRUE(list->GetSubItemRect(int(i), sub, LVIR_BOUNDS, cell));
      // Counts the pure black pixels within the cell, the colour in which the texts are drawn.
      const int ink = p.count(RGB(0, 0, 0), &cell);
      // An empty cell must have no such pixel at all, so text running over from a neighbour would
      // also be noticed.
      if (texts[sub].empty())
        EXPECT_EQ(ink, 0) << "row " << i << " column " << sub;
      else
        EXPECT_GT(ink, 4) << "row " << i << " column " << sub << " '" << texts[sub] << "'";
    }
  }
}

TEST_F(SecurityListCtrl, TheColumnsFollowTheMode) {
  struct Case {
    int mode;
    std::vector<std::string> headers;
  };
  const std::vector<Case> cases = {{kColumnsPlain, {"Symbol", "Name"}},
                                   {kColumnsOptions, {"Symbol", "Name", "Expire Date", "C/P", "Strike"}},
                                   {kColumnsFutures, {"Symbol", "Name", "Expire Date"}}};
  for (const Case& c : cases) {
    // The same control goes through the modes one after another, beginning with five columns from
    // SetUp and dropping to two. Columns left over from the earlier mode would show up in `got`.
    list->SetColumns(c.mode);
    std::vector<std::string> got;
    for (int i = 0; i < list->GetColumnCount(); ++i) {
      char text[64] = {};
      LVCOLUMN col{};
      // The mask asks for the text alone; the buffer and its size must be set before the call.
      col.mask = LVCF_TEXT;
      col.pszText = text;
      col.cchTextMax = sizeof text;
      ASSERT_TRUE(list->GetColumn(i, &col));
      got.push_back(text);
    }
    EXPECT_EQ(got, c.headers) << "mode " << c.mode;
    const std::string fields(list->GetFields());
    // The plain mode's field text is the beginning of the longer one. Options and futures share
    // that longer text, although futures show three columns and options five.
    EXPECT_EQ(fields, c.mode == kColumnsPlain ? std::string("\x01\x02\x03") : std::string("\x01\x02\x03,/%*)"));
  }
}

TEST_F(SecurityListCtrl, AClickOnStrikeOrdersTheRowsByStrike) {
  // Each option has a different underlying, because that is its key in the list and equal ones
  // would clash.
  addAll({{"C30", "c", 99, 0, 1, 30.0f, "X"}, {"C10", "c", 99, 0, 1, 10.0f, "Y"}, {"C25", "c", 99, 0, 1, 25.0f, "Z"},
          {"C5", "c", 99, 0, 1, 5.0f, "W"}});
  clickHeader(4);
  // Strikes compare as numbers: as text, 5 would come after 30. The symbols checked next show that
  // whole rows moved and not just the cells of one column.
  EXPECT_EQ(column(4), (std::vector<std::string>{"5", "10", "25", "30"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"C5", "C10", "C25", "C30"}));
  clickHeader(0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"C10", "C25", "C30", "C5"})) << "symbols compare as text";
}

TEST_F(SecurityListCtrl, RemovingSelectedRowsFromTheMiddleKeepsTheOthersInOrder) {
  addAll({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}});
  select({1}, 2);  // the focused row goes with the selected ones
  // With true the selected row B and the focused row C go; the call with false further down
  // empties the list.
  list->RemoveItems(true, false);
  EXPECT_EQ(column(0), (std::vector<std::string>{"A", "D", "E"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"a", "d", "e"}));
  // The control keeps its records apart from the window's rows, so both counts must shrink, and
  // the keys must be given up as well.
  EXPECT_EQ(list->size(), 3u);
  EXPECT_EQ(list->GetSelectedCount(), 0u);
  EXPECT_FALSE(list->hasKey("B") || list->hasKey("C"));
  EXPECT_EQ(list->AddItem(recordOf({"B", "b again"})), 1) << "a removed key may come back";
  list->RemoveItems(false, false);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_TRUE(list->empty());
}

// Of the three rows selected in `found`, IBM is already listed by its symbol and IBMAC by its
// underlying OPT1, so MSFT alone is added. All three still leave `found`, where AAPL remains until
// the second call, with false, moves the rest.
TEST_F(SecurityListCtrl, AKeyAlreadyListedIsMovedInOnceAndLeavesTheFoundList) {
  ZEV_SecurityList_List found(kColumnsOptions);
  HWND h = ::CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, host.m_hWnd, nullptr, nullptr,
                             nullptr);
  ASSERT_TRUE(found.SubclassWindow(h));
  // An option row is known by its underlying.
  for (const Fields& f : {Fields{"IBM", "Intl Machines"}, Fields{"MSFT", "Microsoft"},
                          Fields{"IBMAC", "IBM option", 99, 0, 1, 100.0f, "OPT1"}, Fields{"AAPL", "Apple"}})
    ASSERT_EQ(found.AddItem(recordOf(f)), 1);
  addAll({{"IBM", "already chosen"}, {"OPT1", "chosen by its underlying's name"}});
  found.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (int r : {0, 1, 2}) found.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
  list->MoveItemsFrom(found, true);
  EXPECT_EQ(column(0), (std::vector<std::string>{"IBM", "OPT1", "MSFT"}));
  EXPECT_EQ(column(1)[0], "already chosen") << "the row already there stays";
  ASSERT_EQ(found.GetItemCount(), 1);
  EXPECT_EQ(found.GetItemText(0, 0), CString("AAPL"));
  EXPECT_EQ(found.size(), 1u);
  list->MoveItemsFrom(found, false);
  EXPECT_EQ(column(0), (std::vector<std::string>{"IBM", "OPT1", "MSFT", "AAPL"}));
  EXPECT_EQ(found.GetItemCount(), 0);
  // TearDown looks after `list` alone, so this window is destroyed here, before its local object
  // goes out of scope.
  found.DestroyWindow();
}

TEST_F(SecurityListCtrl, ThePropertiesOfTheFocusedRowChangeItsRecord) {
  addAll({{"IBM", "Intl Machines"}, {"ES", "S&P future", 2, dateValueAtNoon(6, 20, 2025)}});
  std::vector<std::vector<bool>> enabled;
  std::string shownExpiration;
  platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
    if (!DialogSession::isSession(r.object)) return INT_PTR{IDCANCEL};
    auto& s = *static_cast<DialogSession*>(r.object);
    EXPECT_EQ(s.caption(), "Security Properties");
    // Read before a type or a text is changed, so it shows what the dialog took from the record.
    shownExpiration = s.text(kIdExpiration);
    for (const char* type : {"Future", "Stock Option", "Stock"}) {
      s.selectString(kIdTypeCombo, type);
      enabled.push_back({s.enabled(kIdExpiration), s.enabled(kIdUnderlying), s.enabled(kIdStrike)});
    }
    // The loop ended on Stock, which disables all three fields, so an option type is chosen again
    // before they are filled.
    s.selectString(kIdTypeCombo, "Stock Option");
    s.setText(kIdDescription, "ES June put");
    s.setText(kIdUnderlying, "ESM5");
    s.setText(kIdStrike, "4500.5");
    s.setText(kIdExpiration, "7/18/2025");
    s.click(IDOK);
    return s.answer();
  });
  // Without a focused row the call returns 0 and opens no dialog, so the responder has added
  // nothing to `enabled`.
  EXPECT_EQ(list->ShowProperties(), 0) << "no focused row";
  EXPECT_TRUE(enabled.empty());
  select({1}, 1);
  EXPECT_EQ(list->ShowProperties(), IDOK);
  EXPECT_EQ(shownExpiration, "06/20/2025");
  ASSERT_EQ(enabled.size(), 3u);
  EXPECT_EQ(enabled[0], (std::vector<bool>{true, false, false})) << "Future";
  EXPECT_EQ(enabled[1], (std::vector<bool>{true, true, true})) << "Stock Option";
  EXPECT_EQ(enabled[2], (std::vector<bool>{false, false, false})) << "Stock";
  // The record itself is checked as well as the cells, since the dialog has to change both.
  const auto* r = dynamic_cast<const RTSec_Option*>(list->At(1));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(int(r->GetType()), 7);
  EXPECT_EQ(r->GetUnderlying(), CString("ESM5"));
  EXPECT_FLOAT_EQ(r->GetStrike(), 4500.5f);
  EXPECT_EQ(list->GetItemText(1, 1), CString("ES June put"));
  // July 18, 2025 is shown with month and year alone.
  EXPECT_EQ(list->GetItemText(1, 2), CString("07/25"));
  EXPECT_EQ(list->GetItemText(1, 4), CString("4500.5"));
}

TEST(SecurityPeriodCombo, ListsThePeriodsInTheirOrderUnsorted) {
  Host host;
  // Created on purpose with an editable field and with sorting, so that the style check below
  // shows what the subclassing changes.
  HWND h = ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 0, 0, 120, 100,
                             host.m_hWnd, nullptr, nullptr, nullptr);
  ZEV_SecurityPeriod_Combo combo;
  ASSERT_TRUE(combo.SubclassWindow(h));
  // The mask 3 covers the bits for the kind of combo: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3.
  // The sort bit must be gone, since sorting would put Monthly before Weekly.
  EXPECT_EQ(combo.GetStyle() & (CBS_SORT | 3), DWORD(CBS_DROPDOWNLIST));
  const std::vector<std::pair<std::string, char>> expected = {
      {"Daily", 'D'}, {"Weekly", 'W'}, {"Monthly", 'M'}, {"Yearly", 'Y'}};
  ASSERT_EQ(combo.GetCount(), int(expected.size()));
  // Daily is already selected without a call to SetCurSel.
  EXPECT_EQ(combo.GetSelectedPeriod(), 'D');
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    EXPECT_EQ(std::string(text), expected[size_t(i)].first);
    combo.SetCurSel(i);
    EXPECT_EQ(combo.GetSelectedPeriod(), expected[size_t(i)].second);
  }
  combo.DestroyWindow();
}

}  // namespace
