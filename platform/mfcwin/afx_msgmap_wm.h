/*
 * Turns raw window messages into typed member calls through table rows. An ON_WM_ macro expands to
 * complete rows, trailing comma included, so a map lists them without separators. A row's code
 * unpacks the message parameters w_ and l_, calls the member on self_ and then returns TRUE. Where
 * the sender needs an answer, the member's return value goes into c_.result first; the other rows
 * leave that field alone. The TRUE does not depend on the member, so a member's FALSE reaches the
 * sender only as the message's result.
 */
#pragma once
// The map entries of the standard window messages, with their handlers'
// cracked parameters. Expanded inside BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP
// (the types they name come with afxwin.h).

#define ZEV_AFX_WM(msg_, body) {AfxEntry::message, static_cast<UINT>(msg_), 0, 0, 0, ZEV_AFX_T(body; return TRUE), nullptr},
// Sign-extends both halves: a low word of 0xFFF6 gives x = -10, where LOWORD would give 65526.
// Points left of or above the origin need this.
#define ZEV_AFX_PT CPoint(GET_X_LPARAM(l_), GET_Y_LPARAM(l_))
#define ZEV_AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// By the Win32 rules, -1 from OnCreate makes the window's creation fail and 0 lets it go on.
#define ON_WM_CREATE() ZEV_AFX_WM(WM_CREATE, c_.result = self_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l_)))
#define ON_WM_DESTROY() ZEV_AFX_WM(WM_DESTROY, self_->OnDestroy())
#define ON_WM_NCDESTROY() ZEV_AFX_WM(WM_NCDESTROY, self_->OnNcDestroy())
// The row returns TRUE, so the window stays open unless OnClose destroys it or passes the message
// on.
#define ON_WM_CLOSE() ZEV_AFX_WM(WM_CLOSE, self_->OnClose())
// Width and height are never negative, so plain words do: l_ = 0x01E00280 gives 640 by 480.
#define ON_WM_SIZE() ZEV_AFX_WM(WM_SIZE, self_->OnSize(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)))
#define ON_WM_MOVE() ZEV_AFX_WM(WM_MOVE, self_->OnMove(GET_X_LPARAM(l_), GET_Y_LPARAM(l_)))
#define ON_WM_PAINT() ZEV_AFX_WM(WM_PAINT, self_->OnPaint())
#define ON_WM_ERASEBKGND() \
  ZEV_AFX_WM(WM_ERASEBKGND, c_.result = self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w_))))
#define ON_WM_TIMER() ZEV_AFX_WM(WM_TIMER, self_->OnTimer(static_cast<UINT_PTR>(w_)))
#define ON_WM_TIMECHANGE() ZEV_AFX_WM(WM_TIMECHANGE, self_->OnTimeChange())
#define ON_WM_SYSCOLORCHANGE() ZEV_AFX_WM(WM_SYSCOLORCHANGE, self_->OnSysColorChange())
#define ON_WM_SETTINGCHANGE() \
  ZEV_AFX_WM(WM_SETTINGCHANGE, self_->OnSettingChange(static_cast<UINT>(w_), reinterpret_cast<LPCTSTR>(l_)))
#define ON_WM_ENABLE() ZEV_AFX_WM(WM_ENABLE, self_->OnEnable(static_cast<BOOL>(w_)))
#define ON_WM_SHOWWINDOW() ZEV_AFX_WM(WM_SHOWWINDOW, self_->OnShowWindow(static_cast<BOOL>(w_), static_cast<UINT>(l_)))
#define ON_WM_CANCELMODE() ZEV_AFX_WM(WM_CANCELMODE, self_->OnCancelMode())
// The member edits the sender's structure in place; nothing goes through c_.result.
#define ON_WM_GETMINMAXINFO() ZEV_AFX_WM(WM_GETMINMAXINFO, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l_)))
#define ON_WM_WINDOWPOSCHANGING() \
  ZEV_AFX_WM(WM_WINDOWPOSCHANGING, self_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(l_)))
#define ON_WM_WINDOWPOSCHANGED() \
  ZEV_AFX_WM(WM_WINDOWPOSCHANGED, self_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(l_)))
#define ON_WM_QUERYDRAGICON() \
  ZEV_AFX_WM(WM_QUERYDRAGICON, c_.result = reinterpret_cast<LRESULT>(self_->OnQueryDragIcon()))
// Win32 uses the low four bits of w_ internally and they are passed on here, so mask with 0xFFF0
// before comparing: 0xF012 is SC_MOVE (0xF010).
#define ON_WM_SYSCOMMAND() ZEV_AFX_WM(WM_SYSCOMMAND, self_->OnSysCommand(static_cast<UINT>(w_), l_))
#define ON_WM_PARENTNOTIFY() ZEV_AFX_WM(WM_PARENTNOTIFY, self_->OnParentNotify(static_cast<UINT>(w_), l_))
#define ON_WM_NCHITTEST() ZEV_AFX_WM(WM_NCHITTEST, c_.result = self_->OnNcHitTest(ZEV_AFX_PT))

#define ON_WM_ACTIVATE() \
  ZEV_AFX_WM(WM_ACTIVATE, self_->OnActivate(LOWORD(w_), ZEV_AFX_WND(l_), static_cast<BOOL>(HIWORD(w_))))
#define ON_WM_ACTIVATEAPP() ZEV_AFX_WM(WM_ACTIVATEAPP, self_->OnActivateApp(static_cast<BOOL>(w_), static_cast<DWORD>(l_)))
// Both children involved get the same w_ (losing) and l_ (gaining). Comparing l_ with the
// receiver's own handle tells them apart: going from A to B, B sees TRUE and A sees FALSE.
#define ON_WM_MDIACTIVATE() \
  ZEV_AFX_WM(WM_MDIACTIVATE, self_->OnMDIActivate(reinterpret_cast<HWND>(l_) == self_->m_hWnd, ZEV_AFX_WND(l_), ZEV_AFX_WND(w_)))
#define ON_WM_MOUSEACTIVATE()                                                                            \
  ZEV_AFX_WM(WM_MOUSEACTIVATE, c_.result = self_->OnMouseActivate(ZEV_AFX_WND(w_), LOWORD(l_), HIWORD(l_)))
#define ON_WM_SETFOCUS() ZEV_AFX_WM(WM_SETFOCUS, self_->OnSetFocus(ZEV_AFX_WND(w_)))
#define ON_WM_KILLFOCUS() ZEV_AFX_WM(WM_KILLFOCUS, self_->OnKillFocus(ZEV_AFX_WND(w_)))
// A nonzero result tells the sender that the cursor is settled and stops further processing.
#define ON_WM_SETCURSOR() \
  ZEV_AFX_WM(WM_SETCURSOR, c_.result = self_->OnSetCursor(ZEV_AFX_WND(w_), LOWORD(l_), HIWORD(l_)))

#define ZEV_AFX_MOUSE(msg_, fn) ZEV_AFX_WM(msg_, self_->fn(static_cast<UINT>(w_), ZEV_AFX_PT))
#define ON_WM_MOUSEMOVE() ZEV_AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() ZEV_AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ZEV_AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ZEV_AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ZEV_AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ZEV_AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() ZEV_AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() ZEV_AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() ZEV_AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
// The short cast keeps the direction: a high word of 0xFF88 is -120, not 65416. The point is in
// screen coordinates, unlike the button messages' client ones.
#define ON_WM_MOUSEWHEEL()                                                                               \
  ZEV_AFX_WM(WM_MOUSEWHEEL, c_.result = self_->OnMouseWheel(LOWORD(w_), static_cast<short>(HIWORD(w_)), ZEV_AFX_PT))
// Screen coordinates; a menu asked for from the keyboard arrives as (-1, -1).
#define ON_WM_CONTEXTMENU() ZEV_AFX_WM(WM_CONTEXTMENU, self_->OnContextMenu(ZEV_AFX_WND(w_), ZEV_AFX_PT))

// The low word is the repeat count and the high word the flags: l_ = 0x40000001 gives count 1 and
// flags 0x4000, a key that was already down.
#define ZEV_AFX_KEY(msg_, fn) \
  ZEV_AFX_WM(msg_, self_->fn(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)))
#define ON_WM_KEYDOWN() ZEV_AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ZEV_AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() ZEV_AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() ZEV_AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() ZEV_AFX_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() ZEV_AFX_KEY(WM_SYSCHAR, OnSysChar)

// The sender is any control that scrolls (a scroll bar, a slider, a spin
// button), handed over as the framework's CScrollBar*: a handler casts it back
// to what it is. Not a checked downcast, since it is often not a scroll bar.
#define ON_WM_HSCROLL()                                                                                     \
  ZEV_AFX_WM(WM_HSCROLL, self_->OnHScroll(LOWORD(w_), static_cast<short>(HIWORD(w_)),                        \
                                          reinterpret_cast<CScrollBar*>(ZEV_AFX_WND(l_))))
// The position travels as a signed 16-bit value: 0xFFFB is read as -5. Positions beyond 32767 do
// not fit and must be asked of the control.
#define ON_WM_VSCROLL()                                                                                     \
  ZEV_AFX_WM(WM_VSCROLL, self_->OnVScroll(LOWORD(w_), static_cast<short>(HIWORD(w_)),                        \
                                          reinterpret_cast<CScrollBar*>(ZEV_AFX_WND(l_))))

#define ON_WM_INITMENU() ZEV_AFX_WM(WM_INITMENU, self_->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(w_))))
#define ON_WM_INITMENUPOPUP()                                                                              \
  ZEV_AFX_WM(WM_INITMENUPOPUP, self_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(w_)),      \
                                                      LOWORD(l_), static_cast<BOOL>(HIWORD(l_))))
// On closing a menu, Win32 sends flags 0xFFFF with a null menu handle.
#define ON_WM_MENUSELECT() \
  ZEV_AFX_WM(WM_MENUSELECT, self_->OnMenuSelect(LOWORD(w_), HIWORD(w_), reinterpret_cast<HMENU>(l_)))

// WM_CTLCOLORMSGBOX ... WM_CTLCOLORSTATIC: HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind).
#define ZEV_AFX_CTLCOLOR(msg_)                                                                               \
  ZEV_AFX_WM(msg_, c_.result = reinterpret_cast<LRESULT>(self_->OnCtlColor(                                 \
                      CDC::FromHandle(reinterpret_cast<HDC>(w_)), ZEV_AFX_WND(l_), (msg_) - WM_CTLCOLORMSGBOX)))
// Seven rows share one member, told apart by the message's distance from WM_CTLCOLORMSGBOX:
// WM_CTLCOLOREDIT gives 0x0133 - 0x0132 = 1. The sender paints with the returned brush after the
// call, so the brush must outlive it.
#define ON_WM_CTLCOLOR()                                                                                    \
  ZEV_AFX_CTLCOLOR(WM_CTLCOLORMSGBOX) ZEV_AFX_CTLCOLOR(WM_CTLCOLOREDIT) ZEV_AFX_CTLCOLOR(WM_CTLCOLORLISTBOX) \
  ZEV_AFX_CTLCOLOR(WM_CTLCOLORBTN) ZEV_AFX_CTLCOLOR(WM_CTLCOLORDLG) ZEV_AFX_CTLCOLOR(WM_CTLCOLORSCROLLBAR)   \
  ZEV_AFX_CTLCOLOR(WM_CTLCOLORSTATIC)
// The same, reflected to the control: HBRUSH CtlColor(CDC*, UINT kind).
#define ZEV_AFX_CTLCOLOR_R(msg_)                                                                    \
  ZEV_AFX_WM(WM_REFLECT_BASE + (msg_), c_.result = reinterpret_cast<LRESULT>(self_->CtlColor(       \
                                          CDC::FromHandle(reinterpret_cast<HDC>(w_)), (msg_) - WM_CTLCOLORMSGBOX)))
// The added WM_REFLECT_BASE keeps these apart from the colour messages the control receives as a
// parent itself. Message boxes and dialogs have no row, as they are not child controls.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
  ZEV_AFX_CTLCOLOR_R(WM_CTLCOLOREDIT) ZEV_AFX_CTLCOLOR_R(WM_CTLCOLORLISTBOX)                      \
  ZEV_AFX_CTLCOLOR_R(WM_CTLCOLORBTN) ZEV_AFX_CTLCOLOR_R(WM_CTLCOLORSCROLLBAR) ZEV_AFX_CTLCOLOR_R(WM_CTLCOLORSTATIC)

// These values must equal each message's distance from WM_CTLCOLORMSGBOX, because the rows compute
// the kind by subtraction and do not use these names.
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;
