// Messages a control's parent hands back to the control's own object:
// notifications the control handles itself, owner drawing, colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/window_image.h"

namespace {

std::vector<std::string> heard;

// An edit that keeps its own changes; its parent hears of none.
class CCountingEdit : public CEdit {
 public:
  int changes = 0;

 protected:
  afx_msg void OnChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingEdit, CEdit)
  ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

// An owner-drawn combo box that paints its items itself in one colour.
class CColourCombo : public CComboBox {
 public:
  int drawn = 0;
  void DrawItem(LPDRAWITEMSTRUCT d) override {
    ++drawn;
    HBRUSH b = ::CreateSolidBrush(RGB(255, 128, 0));
    ::FillRect(d->hDC, &d->rcItem, b);
    ::DeleteObject(b);
  }
  void MeasureItem(LPMEASUREITEMSTRUCT m) override { m->itemHeight = 18; }
};

// A list that answers its own clicks before its parent can.
class CClickList : public CListCtrl {
 public:
  int clicks = 0;

 protected:
  afx_msg void OnClick(NMHDR*, LRESULT* result) {
    ++clicks;
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClickList, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

// A static whose colour its own object chooses.
class CRedStatic : public CStatic {
 public:
  CBrush brush{RGB(255, 0, 0)};

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT) {
    dc->SetBkColor(RGB(255, 0, 0));
    return brush;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRedStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CParent : public CWnd {
 public:
  CParent() { CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr); }

 protected:
  afx_msg void OnEditChange() { heard.push_back("parent edit"); }
  afx_msg void OnListClick(NMHDR*, LRESULT*) { heard.push_back("parent list"); }
  afx_msg void OnButton() { heard.push_back("parent button"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CParent, CWnd)
  ON_EN_CHANGE(1, OnEditChange)
  ON_NOTIFY(NM_CLICK, 2, OnListClick)
  ON_BN_CLICKED(4, OnButton)
END_MESSAGE_MAP()

TEST(Reflection, ControlsHandleTheirOwnNotificationsFirst) {
  heard.clear();
  CParent parent;
  CCountingEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 100, 25), &parent, 1));
  edit.SetWindowText("changed");
  EXPECT_GE(edit.changes, 1);
  EXPECT_TRUE(heard.empty());

  CClickList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 30, 200, 100), &parent, 2));
  list.InsertColumn(0, "A", LVCFMT_LEFT, 80);
  list.InsertItem(0, "row");
  CRect r;
  list.GetItemRect(0, &r, LVIR_BOUNDS);
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  EXPECT_EQ(list.clicks, 1);
  EXPECT_TRUE(heard.empty());

  // A plain button has no object of its own: the parent hears it.
  CButton button;
  ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 110, 80, 130), &parent, 4));
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(heard, std::vector<std::string>{"parent button"});
}

TEST(Reflection, OwnerDrawnComboBoxesAndControlColoursComeBackToTheControl) {
  CParent parent;
  CColourCombo combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           CRect(5, 5, 150, 200), &parent, 3));
  combo.AddString("red");
  combo.AddString("blue");
  combo.SetCurSel(0);
  combo.Invalidate();
  combo.UpdateWindow();
  EXPECT_GE(combo.drawn, 1);
  EXPECT_GT(platform::countPixels(combo.m_hWnd, nullptr, RGB(255, 128, 0)), 50);

  CRedStatic label;
  ASSERT_TRUE(label.Create("Price", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(5, 150, 100, 170), &parent, 5));
  label.Invalidate();
  label.UpdateWindow();
  EXPECT_GT(platform::countPixels(label.m_hWnd, nullptr, RGB(255, 0, 0)), 100);
}

}  // namespace
