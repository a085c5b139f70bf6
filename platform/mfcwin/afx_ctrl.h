/*
 * Turns typed C++ calls into window messages, or scroll-bar API calls, and casts the numeric
 * answer back, so nearly all state lives in the window behind m_hWnd rather than in the object.
 * The check list is the exception, since it keeps its check marks in a vector of its own. A window
 * has to be made or attached before the wrappers are of use. Traffic in the other direction
 * reaches OnChildNotify and from there the virtual item hooks, while the macros at the end bind a
 * parent's or control's handlers to messages and notification codes.
 */
#pragma once
#include <vector>
// The standard controls as framework classes, over the window core's
// "Button", "Edit", "Static", "ListBox", "ComboBox" and "ScrollBar". Each
// wraps its control's messages; owner-drawn list and combo boxes get
// WM_DRAWITEM and WM_MEASUREITEM reflected to their DrawItem and
// MeasureItem.
#include "platform/mfcwin/afx_wnd.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/icons.h"

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // The default id is the 16-bit form of -1, the usual mark of a label that nobody looks up.
  // Labels made this way share it, so one that must be found by id or report clicks needs an id of
  // its own.
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  // The return value is the bitmap shown before, null if there was none. Replacing an image does
  // not free the old one, so drop the result only if another owner still holds that handle.
  HBITMAP SetBitmap(HBITMAP bm) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bm)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // A set of bits, not a single state: the low two hold the check value, 4 means pushed and 8
  // means focused. A checked button held down gives 5, so mask before comparing; GetCheck gives
  // the check value alone.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  // The button's own style sits in the low 16 bits and the general WS_ bits above them. A visible
  // child with BS_AUTOCHECKBOX has 0x50000003, and the mask leaves 3.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  }
  HBITMAP SetBitmap(HBITMAP bm) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bm)));
  }
  // Owner-drawn buttons draw here (WM_DRAWITEM reflected).
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // The way in for messages the parent hands back to the button. An override in a derived class
  // should pass on what it does not handle, or DrawItem is no longer reached. The default DrawItem
  // is empty, so an owner-drawn button shows nothing until a derived class paints it.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
  // Start is in the low word and end, one past the last selected character, in the high word. Each
  // half has 16 bits, so positions above 65535 do not fit; the overload with two ints has room for
  // them.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  void GetSel(int& start, int& end) const;
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  // Unpacks the form the one-value GetSel returns, so a saved selection can be put back:
  // 0x00050002 selects from 2 up to 5. The halves are unsigned, so a -1 for "to the end" has to go
  // through the overload with two ints.
  void SetSel(DWORD selection, BOOL noScroll = FALSE) { SetSel(LOWORD(selection), HIWORD(selection), noScroll); }
  // With an empty selection the text is inserted at the caret. By default the change cannot be
  // undone; pass TRUE to let Undo take it back.
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  // Zero does not forbid input: it asks for the control's largest limit. The limit holds for what
  // the user enters, not for text the program sets, and does not shorten text already there.
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // Gives the character index at which a line starts, -1 if there is no such line. The default -1
  // means the line with the caret and reaches the control as a WPARAM with all bits set, which the
  // sign-extending cast provides.
  int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
  int LineLength(int index = -1) const {
    return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index)));
  }
  int LineFromChar(int index = -1) const {
    return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(index)));
  }
  int GetLine(int line, LPTSTR buffer, int max) const;
  // The message wants the characters in wParam and the lines in lParam, the reverse of this
  // method's parameters. Negative values scroll back up or left.
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
  int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
  // Where TCHAR is a signed char, the step through unsigned char stops sign extension: 0xB7 would
  // otherwise arrive as a huge value with its upper bits set. A zero character shows the text
  // plainly again.
  void SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch))); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // An index of -1 clears the selection, and the message then answers LB_ERR although it worked.
  // Meant for single-selection lists; those with multiple selection use SetSel.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  // Positive when selected, 0 when not and LB_ERR (-1) for a bad index, so test for greater than 0
  // rather than for nonzero.
  int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
  // For multiple-selection lists. The state goes in wParam and the index in lParam, unlike the
  // neighbouring messages; an index of -1 applies the state to every entry.
  int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index)); }
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  // The array needs room for max ints. The result is the number of indexes written, or LB_ERR on a
  // single-selection list.
  int GetSelItems(int max, int* items) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  // A failed lookup comes back as LB_ERR, which cannot be told from an item whose data is -1.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // A bad index yields a pointer with all bits set, not null, so a null test does not catch it;
  // check the index first.
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* p) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(p)); }
  int GetItemRect(int index, LPRECT rect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // No size is passed, so the buffer must already hold GetTextLen(index) + 1 characters, the last
  // for the terminator.
  int GetText(int index, LPTSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  int SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
  }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  // Matches beginnings, ignoring case. The search starts after start and wraps round: with five
  // entries and start 2 the order is 3, 4, 0, 1, 2. Pass -1 to begin at the top.
  int FindString(int start, LPCTSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCTSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int start, LPCTSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Returns where the entry landed, which in a sorted list need not be the end. Use that index for
  // SetItemData, after checking for the negative error values.
  int AddString(LPCTSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Puts the entry at the given place even in a sorted list, so it can break the order; -1
  // appends.
  int InsertString(int index, LPCTSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Entries behind the deleted one move down by one, so delete several from the highest index to
  // the lowest. Returns the number left.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  BOOL SetTabStops(int count, const int* stops) {
    return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)));
  }
  int Dir(UINT attr, LPCTSTR spec) { return static_cast<int>(SendMessage(LB_DIR, attr, reinterpret_cast<LPARAM>(spec))); }

  // Owner-drawn lists: the reflected WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // Zero means equal, so without an override a list sorted through this hook gets no order from
  // it. An override answers negative, zero or positive.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  // Releases nothing by default: memory that item data points to has to be freed by an override or
  // by the caller.
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A list box whose entries carry a check box each: owner-drawn (the list's
// template needs LBS_OWNERDRAWFIXED | LBS_HASSTRINGS), the box drawn left of
// the text. A click on the box or the space bar on the current entry turns
// it over, and the parent hears CLBN_CHKCHANGE (as a WM_COMMAND
// notification). The check states follow the entries as they are added
// through this class, sorted or not; item data stays the caller's.
constexpr WORD CLBN_CHKCHANGE = 40;

class CCheckListBox : public CListBox {
  DECLARE_DYNAMIC(CCheckListBox)
 public:
  // AddString and the three methods after it hide CListBox methods that are not virtual. A call
  // through a CListBox pointer or reference therefore runs the base version, which does not itself
  // touch checks_.
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  // 0 clear, 1 checked.
  void SetCheck(int index, int check);
  int GetCheck(int index) const;

  void DrawItem(LPDRAWITEMSTRUCT d) override;
  void MeasureItem(LPMEASUREITEMSTRUCT m) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The box's size and the gap to the text, in pixels.
  static constexpr int kBoxSize = 13;
  static constexpr int kBoxGap = 4;

 private:
  void Toggle(int index);
  // States are held by entry position, so an insertion or deletion in the list has to be matched
  // here at the same index, or later entries show their neighbours' marks.
  std::vector<int> checks_;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
  BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
  // Packs start into the low word and end into the high word: 2 and 5 become 0x00050002. An end of
  // -1 becomes 0xFFFF, which the control takes as the end of the text.
  BOOL SetEditSel(int start, int end) {
    return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end)));
  }
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // As in the list box, the error value turns into a non-null pointer.
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* p) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(p)); }
  int GetLBText(int index, LPTSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // Index -1 addresses the selection field instead of a list entry, so the field and the list can
  // have different heights.
  int SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
  }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
  int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(CB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  int AddString(LPCTSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  int InsertString(int index, LPCTSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int FindString(int start, LPCTSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCTSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int start, LPCTSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int Dir(UINT attr, LPCTSTR spec) { return static_cast<int>(SendMessage(CB_DIR, attr, reinterpret_cast<LPARAM>(spec))); }

  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // SB_CTL says that the window is itself the scroll bar, not one with bars on its edges. The
  // leading :: is needed, since the plain name would find this member, which takes no such
  // arguments.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw); }
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
  // Overwrites the caller's fMask with mask, but leaves cbSize as the caller filled it. The
  // structure is written before the call, so info must not be null.
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) {
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
  }
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

// Owner-draw messages of controls, with their cracked parameters.
#define ON_WM_DRAWITEM() \
  ZEV_AFX_WM(WM_DRAWITEM, self_->OnDrawItem(static_cast<int>(w_), reinterpret_cast<LPDRAWITEMSTRUCT>(l_)); c_.result = TRUE)
#define ON_WM_MEASUREITEM() \
  ZEV_AFX_WM(WM_MEASUREITEM, self_->OnMeasureItem(static_cast<int>(w_), reinterpret_cast<LPMEASUREITEMSTRUCT>(l_)); c_.result = TRUE)
// The handler's answer is the sort order and goes back as the result, whereas the draw and measure
// entries discard theirs and report TRUE.
#define ON_WM_COMPAREITEM() \
  ZEV_AFX_WM(WM_COMPAREITEM, c_.result = self_->OnCompareItem(static_cast<int>(w_), reinterpret_cast<LPCOMPAREITEMSTRUCT>(l_)))
#define ON_WM_GETDLGCODE() ZEV_AFX_WM(WM_GETDLGCODE, c_.result = self_->OnGetDlgCode())
// Lets a scroll bar handle its own scrolling, with the message number shifted by WM_REFLECT_BASE
// to keep it apart from a WM_HSCROLL of its own. The cast to short keeps negative positions:
// 0xFFFB arrives as -5. Positions beyond 16 bits have to be read with GetScrollInfo.
#define ON_WM_HSCROLL_REFLECT() \
  ZEV_AFX_WM(WM_REFLECT_BASE + WM_HSCROLL, self_->HScroll(LOWORD(w_), static_cast<short>(HIWORD(w_))))
#define ON_WM_VSCROLL_REFLECT() \
  ZEV_AFX_WM(WM_REFLECT_BASE + WM_VSCROLL, self_->VScroll(LOWORD(w_), static_cast<short>(HIWORD(w_))))

// Notification entries of the standard controls.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// Comes before the edit redraws its changed text, ON_EN_CHANGE after it.
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
// The list needs LBS_NOTIFY to send this, and a selection made with SetCurSel does not cause it.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
// The edit field may still show the old text at this point; read the new choice with GetCurSel and
// GetLBText.
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
// Statics report clicks only with the SS_NOTIFY style.
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)
