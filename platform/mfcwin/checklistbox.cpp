// CCheckListBox: a check box before each entry of an owner-drawn list box.
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afx_gdi.h"

// Keeps a row of check marks in step with the list box's entries and paints each entry as a box
// and a label. Insertions and deletions go to the base list first, and its answer decides whether
// and where the marks follow. Clicks and the space bar reach Toggle through WindowProc; Toggle
// flips the mark, has the row repainted and tells the parent, and DrawItem then reads the mark
// back through GetCheck.
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

int CCheckListBox::AddString(LPCTSTR text) {
  const int at = CListBox::AddString(text);
  // A sorted list may put the entry anywhere, so the mark goes in at the index the base returns. A
  // negative index means failure and adds no mark.
  if (at >= 0 && static_cast<size_t>(at) <= checks_.size()) checks_.insert(checks_.begin() + at, 0);
  return at;
}

int CCheckListBox::InsertString(int index, LPCTSTR text) {
  const int at = CListBox::InsertString(index, text);
  // The returned position is used, not the argument, because an index of -1 asks the list to
  // append.
  if (at >= 0 && static_cast<size_t>(at) <= checks_.size()) checks_.insert(checks_.begin() + at, 0);
  return at;
}

int CCheckListBox::DeleteString(UINT index) {
  const int left = CListBox::DeleteString(index);
  if (left >= 0 && index < checks_.size()) checks_.erase(checks_.begin() + index);
  return left;
}

void CCheckListBox::ResetContent() {
  CListBox::ResetContent();
  checks_.clear();
}

void CCheckListBox::SetCheck(int index, int check) {
  if (index < 0 || static_cast<size_t>(index) >= checks_.size()) return;
  // Marks are stored as 0 or 1 only, whatever nonzero value is passed.
  checks_[static_cast<size_t>(index)] = check ? 1 : 0;
  RECT r{};
  if (GetItemRect(index, &r) != LB_ERR) ::InvalidateRect(m_hWnd, &r, TRUE);
}

int CCheckListBox::GetCheck(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= checks_.size()) return 0;
  return checks_[static_cast<size_t>(index)];
}

void CCheckListBox::Toggle(int index) {
  if (index < 0 || static_cast<size_t>(index) >= checks_.size()) return;
  SetCheck(index, !GetCheck(index));
  // The notice goes out from here and not from SetCheck, so marks set by the program do not notify
  // the parent.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT m) {
  if (m && m->itemHeight < static_cast<UINT>(kBoxSize + 2)) m->itemHeight = kBoxSize + 2;
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT d) {
  // An item ID of -1 comes with an empty list, where there is no entry to paint.
  if (!d || static_cast<int>(d->itemID) < 0) return;
  CDC* dc = CDC::FromHandle(d->hDC);
  const int index = static_cast<int>(d->itemID);
  const RECT& r = d->rcItem;
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  // The box on the window's background, the text on the selection's.
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_WINDOW));
  const int top = r.top + (r.bottom - r.top - kBoxSize) / 2;
  const int left = r.left + 2;
  dc->FillSolidRect(left, top, kBoxSize, kBoxSize, RGB(0, 0, 0));
  dc->FillSolidRect(left + 1, top + 1, kBoxSize - 2, kBoxSize - 2, RGB(255, 255, 255));
  if (GetCheck(index)) {
    // A tick of three pixels' width.
    for (int w = 0; w < 3; ++w) {
      // The short stroke falls from (3,5) to (5,7) and the long one rises from there to (9,3),
      // counted from the box's corner. Each pass of w repeats both one pixel lower.
      for (int i = 0; i < 3; ++i) dc->FillSolidRect(left + 3 + i, top + 5 + i + w, 1, 1, RGB(0, 0, 0));
      for (int i = 0; i < 5; ++i) dc->FillSolidRect(left + 5 + i, top + 7 - i + w, 1, 1, RGB(0, 0, 0));
    }
  }
  RECT text = r;
  text.left = left + kBoxSize + kBoxGap;
  CString label;
  GetText(index, label);
  if (selected) dc->FillSolidRect(&text, ::GetSysColor(COLOR_HIGHLIGHT));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  text.left += 2;
  dc->DrawText(label, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    const LRESULT answer = CListBox::WindowProc(message, wParam, lParam);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    // The sensitive strip covers the left margin, the box and half of the gap; a click further
    // right only selects.
    if (HIWORD(static_cast<uintptr_t>(hit)) == 0 && x < 2 + kBoxSize + kBoxGap / 2) Toggle(LOWORD(static_cast<uintptr_t>(hit)));
    return answer;
  }
  if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    // With nothing selected GetCurSel gives -1, which Toggle's range check drops.
    Toggle(GetCurSel());
    return 0;
  }
  return CListBox::WindowProc(message, wParam, lParam);
}
