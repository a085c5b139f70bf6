/*
 * Shows a story that scrolls, can be selected with the mouse and reacts to hovering and right
 * clicks. Layout, hit testing and selection live in m_text; the handlers change it first, then
 * move, invalidate or draw the pixels to match. Entering a word starts the hover timer, the timer
 * asks the parent about the word, and a yes sets m_tipActive, which decides whether the next left
 * press is a symbol click (m_mouseMode 1) or a drag selection (2); the release returns the mode to
 * 0. Host commands wait in m_commands until the context menu lists them and OnCommand passes the
 * chosen one up.
 */
#include "newsctl/textwindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace newsctl {

// Reads menuText once from left to right. Inserted text is not scanned again, so a % inside the
// selection stays as it is.
CString FormatCommandText(const char* selection, const char* menuText, BOOL symbol) {
  CString shown(selection ? selection : "");
  // Trimming comes before measuring, so leading blanks don't count towards the limit. 20
  // characters stay whole; 21 become 18 plus the dots.
  shown.TrimLeft();
  if (shown.GetLength() > 20) shown = shown.Left(18) + "...";
  CString out;
  for (const char* p = menuText ? menuText : ""; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char next = p[1];
    if (!next) break;  // a final % goes
    // Steps over the character after the %, so one that no branch below knows is dropped along
    // with it: "a%xb" gives "ab".
    ++p;
    if (next == 's')
      out += shown;
    else if (next == 'c')
      out += symbol ? "Symbol" : "Keyword";
    else if (next == '%')
      out += '%';
  }
  return out;
}

// With symbol ABC, description Alpha, last 10, change +1, percent +11, high 11 and low 9 the
// result is "(ABC) Alpha - Last:10 +1, %Change:+11, High:11, Low:9".
CString ComposeSymbolTip(const char* symbol, const char* last, const char* description, const char* change,
                         const char* percentChange, const char* high, const char* low) {
  auto empty = [](const char* s) { return !s || !*s; };
  CString out;
  if (empty(last) || empty(change) || empty(percentChange) || empty(high) || empty(low)) {
    out.Format("There is no symbol information for: %s", symbol ? symbol : "");
    return out;
  }
  CString desc(description ? description : "");
  // Drops one trailing byte of value 1 or 2. A description made of just that byte becomes empty
  // and takes the shorter format below.
  if (!desc.IsEmpty() && (desc[desc.GetLength() - 1] == 1 || desc[desc.GetLength() - 1] == 2))
    desc = desc.Left(desc.GetLength() - 1);
  if (!desc.IsEmpty())
    out.Format("(%s) %s - Last:%s %s, %%Change:%s, High:%s, Low:%s", symbol ? symbol : "", desc.GetString(), last,
               change, percentChange, high, low);
  else
    out.Format("%s - Last:%s %s, %%Change:%s, High:%s, Low:%s", symbol ? symbol : "", last, change, percentChange,
               high, low);
  return out;
}

BEGIN_MESSAGE_MAP(CTextWindow, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_KEYDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_TIMER()
  ON_COMMAND(kCmdCopy, OnCopy)
  ON_COMMAND(kCmdSelectAll, OnSelectAll)
  ON_UPDATE_COMMAND_UI(kCmdCopy, OnUpdateCopy)
END_MESSAGE_MAP()

CTextWindow::CTextWindow() { m_commands.InitHashTable(17); }

CTextWindow::~CTextWindow() = default;

BOOL CTextWindow::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // CS_DBLCLKS is what makes Windows send double clicks. The class has no cursor and no brush, so
  // ShowCursorFor and OnEraseBkgnd must supply both.
  const char* cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
  return CWnd::Create(cls, nullptr, style, rect, parent, id, nullptr);
}

BOOL CTextWindow::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_VSCROLL | WS_HSCROLL;
  return CWnd::PreCreateWindow(cs);
}

// A tip that can't be created doesn't stop the window; later uses test m_toolTip.m_hWnd first.
int CTextWindow::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The symbol tip: the whole window is its tool; it stays up until the
  // mouse leaves the symbol and shows soon after the hover confirmed one.
  if (m_toolTip.Create(this, TTS_ALWAYSTIP)) {
    m_toolTip.AddTool(this, m_tipText);
    m_toolTip.SetMaxTipWidth(32767);
    m_toolTip.SetDelayTime(TTDT_AUTOPOP, 32767);
    m_toolTip.SetDelayTime(TTDT_INITIAL, 50);
    m_toolTip.SetDelayTime(TTDT_RESHOW, 50);
    // Starts switched off; CheckSymbolAt turns it on once the parent has confirmed a symbol.
    m_toolTip.Activate(FALSE);
  }
  ::ShowScrollBar(m_hWnd, SB_BOTH, TRUE);
  UpdateScrollBars();
  m_text.SetFont("Courier", 10);
  return 0;
}

void CTextWindow::OnDestroy() {
  if (m_toolTip.m_hWnd) m_toolTip.DestroyWindow();
  CWnd::OnDestroy();
}

// Builds the message by hand for the tip: lParam carries client coordinates, while pt needs the
// same point in screen coordinates.
void CTextWindow::RelayToTip(UINT message, UINT flags, CPoint point) {
  if (!m_toolTip.m_hWnd) return;
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = flags;
  msg.lParam = MAKELPARAM(point.x, point.y);
  CPoint screen = point;
  ClientToScreen(&screen);
  msg.pt = POINT{screen.x, screen.y};
  m_toolTip.RelayEvent(&msg);
}

// The symbol cursor appears just inside the armed word; elsewhere it is the text beam. If the
// resource cursor can't be loaded, the system hand stands in.
void CTextWindow::ShowCursorFor(CPoint point) {
  const bool onSymbol = m_tipActive && CRect(m_wordRect).PtInRect(point);
  HCURSOR cursor = nullptr;
  if (onSymbol) {
    cursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kCursorSymbol));
    if (!cursor) cursor = ::LoadCursor(nullptr, IDC_HAND);
  } else {
    cursor = ::LoadCursor(nullptr, IDC_IBEAM);
  }
  if (cursor) ::SetCursor(cursor);
}

// Without a window the text is set but not measured against a view; OnSize passes the view size on
// when the window gets one.
void CTextWindow::SetText(const char* text) {
  const RECT zero{0, 0, 0, 0};
  m_text.SetText(text, &zero, nullptr);
  if (m_hWnd) {
    CRect client;
    GetClientRect(&client);
    m_text.SetViewSize(client.Width(), client.Height(), nullptr);
    UpdateScrollBars();
    Invalidate();
  }
}

void CTextWindow::SetTextFont(const char* face, int points) {
  if (!face || !*face || points <= 0) return;
  m_text.SetFont(face, points);
  // Takes a copy first, so that the string handed to SetText doesn't depend on m_text while m_text
  // is being given new text.
  const CString story = m_text.GetText() ? m_text.GetText() : "";
  SetText(story);
}

// Just the low 16 bits count: 65537 is stored as 1, while 32768 turns negative and is refused.
// This also keeps host ids clear of kCmdCopy and kCmdSelectAll, which lie above 32767. Adding an
// id again replaces its entry.
void CTextWindow::AddRightClickCommand(UINT id, const char* menuText, int kind) {
  const auto signedId = static_cast<int16_t>(id & 0xFFFF);
  if (signedId <= 0 || !menuText || !*menuText) return;
  CString entry;
  // Kind 0 with "Find %s" is stored as "0Find %s". The menu text goes in as an argument, so its
  // own % codes survive for FormatCommandText.
  entry.Format("%d%s", kind, menuText);
  m_commands.SetAt(static_cast<UINT>(signedId), entry);
}

// Fills the tip for the symbol CheckSymbolAt stored last. It neither shows nor hides the tip, and
// the text is kept even if there is no tip window.
void CTextWindow::UpdateCurrentSymbolData(const char* last, const char* description, const char* change,
                                          const char* percentChange, const char* high, const char* low) {
  m_tipText = ComposeSymbolTip(m_currentSymbol, last, description, change, percentChange, high, low);
  if (m_toolTip.m_hWnd) m_toolTip.UpdateTipText(m_tipText, this);
}

// Copies the scroll state of m_text to the bars, so it must run after that state has changed.
// Without text both ranges stay 0, and SIF_DISABLENOSCROLL greys the bars instead of hiding them.
void CTextWindow::UpdateScrollBars() {
  if (!m_hWnd) return;
  SCROLLINFO v{};
  v.cbSize = sizeof(v);
  v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  SCROLLINFO h = v;
  if (m_text.GetText()) {
    // The range includes both ends and counts lines from 0: 100 lines give 0 to 99.
    v.nMax = std::max(0, m_text.GetLineCount() - 1);
    v.nPage = static_cast<UINT>(std::max(0, m_text.GetLinesPerPage()));
    v.nPos = m_text.GetFirstVisibleLine();
    h.nMax = m_text.GetDocWidth();
    h.nPage = static_cast<UINT>(std::max(0, m_text.GetViewWidth()));
    // The offset runs negative as the content moves left, while bar positions run positive: an
    // offset of -30 is position 30.
    h.nPos = -m_text.GetHOffset();
  }
  ::SetScrollInfo(m_hWnd, SB_VERT, &v, TRUE);
  ::SetScrollInfo(m_hWnd, SB_HORZ, &h, TRUE);
}

// Positive values move the content down and right: 3 lines of height 16 shift it by 48 pixels.
// ScrollWindow reuses what is on screen and invalidates only the uncovered strip, so m_text must
// already hold the new position when that strip is painted.
void CTextWindow::MoveContent(int lines, int pixels) {
  const int dy = lines * m_text.GetLineHeight();
  if (dy || pixels) ScrollWindow(pixels, dy);
  UpdateScrollBars();
}

void CTextWindow::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkColor(::GetSysColor(COLOR_WINDOW));
  dc.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  m_text.Draw(&dc);
}

BOOL CTextWindow::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_WINDOW));
  // TRUE tells Windows that the background is done.
  return TRUE;
}

void CTextWindow::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  m_text.SetViewSize(cx, cy, nullptr);
  UpdateScrollBars();
}

void CTextWindow::OnVScroll(UINT code, UINT, CScrollBar*) {
  int change = 0;
  switch (code) {
    case SB_LINEUP: change = m_text.ScrollLinesUp(1); break;
    case SB_LINEDOWN: change = m_text.ScrollLinesDown(1); break;
    case SB_PAGEUP: change = m_text.ScrollPagesUp(1); break;
    case SB_PAGEDOWN: change = m_text.ScrollPagesDown(1); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The position is read from the bar because the one in the message has only 16 bits, too few
      // for a long story.
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      ::GetScrollInfo(m_hWnd, SB_VERT, &info);
      // SetTopLine answers new minus old; the content moves the other way.
      change = -m_text.SetTopLine(info.nTrackPos);
      break;
    }
    case SB_TOP: change = m_text.ScrollToTop(); break;
    case SB_BOTTOM: change = m_text.ScrollToBottom(); break;
    // Other codes, such as SB_ENDSCROLL, move nothing.
    default: return;
  }
  MoveContent(change, 0);
}

void CTextWindow::OnHScroll(UINT code, UINT, CScrollBar*) {
  int change = 0;
  switch (code) {
    case SB_LINELEFT: change = m_text.ScrollLeft(10); break;
    case SB_LINERIGHT: change = m_text.ScrollRight(10); break;
    case SB_PAGELEFT: change = m_text.ScrollPagesLeft(1); break;
    case SB_PAGERIGHT: change = m_text.ScrollPagesRight(1); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      ::GetScrollInfo(m_hWnd, SB_HORZ, &info);
      // The bar's position is negated back into an offset: position 40 becomes -40. Unlike
      // SetTopLine's, this answer is used as the shift without changing its sign.
      change = m_text.SetHScroll(-info.nTrackPos);
      break;
    }
    case SB_LEFT: change = m_text.ScrollToLeftEdge(); break;
    case SB_RIGHT: change = m_text.ScrollToRightEdge(); break;
    default: return;
  }
  MoveContent(0, change);
}

void CTextWindow::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_PRIOR)
    MoveContent(m_text.ScrollPagesUp(1), 0);
  else if (key == VK_NEXT)
    MoveContent(m_text.ScrollPagesDown(1), 0);
  else
    CWnd::OnKeyDown(key, repeat, flags);
}

BOOL CTextWindow::PreTranslateMessage(MSG* msg) {
  // The arrow keys are the window's own and reach no other window.
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd &&
      (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT || msg->wParam == VK_UP || msg->wParam == VK_DOWN))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

void CTextWindow::InvalidateRange(const char* from, const char* to) {
  if (!from || !to) return;
  RECT r{};
  m_text.GetRangeRect(from, to, r, nullptr);
  InvalidateRect(&r, TRUE);
}

// Works from the current selection, so call it before clearing or replacing one, to repaint the
// old highlight, and again afterwards for the new one.
void CTextWindow::InvalidateSelection() {
  if (m_text.HasSelection()) InvalidateRange(m_text.GetSelectionStart(), m_text.GetSelectionEnd());
}

void CTextWindow::RedrawSelectionNow() {
  CClientDC dc(this);
  m_text.Draw(&dc);
}

// Moves just the caret end; m_anchor stays where the drag began. When the point hits no text the
// last caret is kept. Drawing goes straight to the window, so the highlight follows the mouse
// without waiting for a paint message.
void CTextWindow::ExtendSelectionTo(CPoint point) {
  CClientDC dc(this);
  if (const char* at = m_text.HitTest(point.x, point.y, &dc)) m_caret = at;
  m_text.SetSelection(m_anchor, m_caret);
  m_text.Draw(&dc);
}

HMENU CTextWindow::BuildContextMenu() {
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kMenuStory));
  if (!menu) return nullptr;
  HMENU popup = ::GetSubMenu(menu, 0);
  // The pop-up outlives its bar.
  ::RemoveMenu(menu, 0, MF_BYPOSITION);
  ::DestroyMenu(menu);
  if (!popup) return nullptr;
  const BOOL selected = m_text.HasSelection();
  ::EnableMenuItem(popup, kCmdCopy, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
  if (selected && m_commands.GetCount() > 0) {
    CString selection;
    m_text.GetSelectedText(selection);
    ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    // The entries come out in the map's own order, not the order in which they were added.
    for (POSITION pos = m_commands.GetStartPosition(); pos;) {
      UINT id = 0;
      CString entry;
      m_commands.GetNextAssoc(pos, id, entry);
      if (entry.IsEmpty() || entry[0] != '0') continue;
      // Skips the kind digit: "0Find %s" with "ABC" selected reads "Find ABC". FALSE makes %c read
      // "Keyword".
      const CString text = FormatCommandText(selection, entry.GetString() + 1, FALSE);
      ::AppendMenu(popup, MF_STRING, id, text);
    }
  }
  return popup;
}

// Ignored while the left button is in use. A click inside the selection keeps it; elsewhere the
// word under the mouse is selected first, so that the menu acts on it.
void CTextWindow::OnRButtonDown(UINT, CPoint point) {
  if (m_mouseMode != 0) return;
  if (!m_text.HasSelection()) {
    if (m_text.SelectWordAt(point.x, point.y, TRUE, nullptr)) InvalidateSelection();
  } else if (!m_text.IsInSelection(point.x, point.y, nullptr)) {
    // The old highlight has to be invalidated while its range is still known, as SelectWordAt may
    // replace it.
    InvalidateSelection();
    if (m_text.SelectWordAt(point.x, point.y, TRUE, nullptr))
      InvalidateSelection();
    else
      m_text.ClearSelection();
  }
  HMENU popup = BuildContextMenu();
  if (!popup) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(popup);
}

// Sees commands before the message map does. Ids found in m_commands go to the parent; the
// window's own two and unknown ones take the normal route.
BOOL CTextWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  CString entry;
  if (id != kCmdCopy && id != kCmdSelectAll && m_commands.Lookup(id, entry)) {
    CString selection;
    // The local string outlives the call because SendMessage returns only after the parent has
    // handled it.
    m_text.GetSelectedText(selection);
    if (CWnd* parent = GetParent())
      ::SendMessage(parent->m_hWnd, kMsgHostCommand, id, reinterpret_cast<LPARAM>(selection.GetString()));
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

void CTextWindow::OnCopy() { m_text.CopySelection(); }

void CTextWindow::OnSelectAll() {
  m_text.SelectAll();
  Invalidate();
}

void CTextWindow::OnUpdateCopy(CCmdUI* ui) { ui->Enable(m_text.HasSelection()); }

void CTextWindow::OnLButtonDown(UINT flags, CPoint point) {
  RelayToTip(WM_LBUTTONDOWN, flags, point);
  // Capture keeps moves and the release coming when the mouse is outside the window, which
  // scrolling during a drag relies on.
  SetCapture();
  if (m_text.HasSelection()) {
    InvalidateSelection();
    m_text.ClearSelection();
  }
  if (m_tipActive) {
    m_mouseMode = 1;
    return;
  }
  m_anchor = m_caret = m_text.HitTest(point.x, point.y, nullptr);
  m_mouseMode = 2;
}

void CTextWindow::OnMouseMove(UINT flags, CPoint point) {
  RelayToTip(WM_MOUSEMOVE, flags, point);
  CRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(point) != 0;
  // Tested before the drag code, so it also applies with the button down: leaving the word after
  // pressing on it clears m_tipActive, and the release then sends no click.
  if (m_tipActive && !CRect(m_wordRect).PtInRect(point)) {
    if (CWnd* parent = GetParent()) ::SendMessage(parent->m_hWnd, kMsgSymbolLeave, 0, 0);
    m_tipActive = FALSE;
    if (m_toolTip.m_hWnd) m_toolTip.Activate(FALSE);
  }
  ShowCursorFor(point);
  if (m_mouseMode == 2) {
    if (inside) {
      if (m_scrollTimer) {
        KillTimer(m_scrollTimer);
        m_scrollTimer = 0;
      }
      ExtendSelectionTo(point);
    } else if (!m_scrollTimer) {
      m_scrollTimer = SetTimer(kTimerScroll, kScrollMs, nullptr);
    }
    return;
  }
  if (!inside) return;
  RECT word{};
  const BOOL onWord = m_text.GetWordRect(point.x, point.y, nullptr, word);
  const bool wordRectEmpty = m_wordRect.right <= m_wordRect.left || m_wordRect.bottom <= m_wordRect.top;
  // The starting rectangle of -1s counts as empty too. Moves within one word don't restart the
  // timer, so the delay runs from entering the word and not from the last move.
  if (wordRectEmpty) {
    if (onWord) StartHoverTimer();
  } else if (!CRect(m_wordRect).PtInRect(point)) {
    StartHoverTimer();
  }
  m_wordRect = onWord ? word : RECT{0, 0, 0, 0};
}

void CTextWindow::OnLButtonUp(UINT flags, CPoint point) {
  RelayToTip(WM_LBUTTONUP, flags, point);
  if (m_scrollTimer) {
    KillTimer(m_scrollTimer);
    m_scrollTimer = 0;
  }
  ReleaseCapture();
  if (m_mouseMode == 2) {
    // The old rectangle must be measured before SetSelection replaces the range. Repainting the
    // union clears what was left and shows what was added: 10 to 50 and 40 to 90 repaint 10 to 90.
    RECT before{};
    const bool had = m_text.HasSelection();
    if (had) m_text.GetSelectionRect(before, nullptr);
    if (const char* at = m_text.HitTest(point.x, point.y, nullptr)) m_caret = at;
    m_text.SetSelection(m_anchor, m_caret);
    RECT after{};
    if (m_text.HasSelection()) {
      m_text.GetSelectionRect(after, nullptr);
      CRect both(after);
      if (had) both.UnionRect(CRect(before), CRect(after));
      InvalidateRect(&both, TRUE);
    } else if (had) {
      InvalidateRect(&before, TRUE);
    }
  } else if (m_mouseMode == 1 && m_tipActive) {
    // Selecting the word is also how its text is obtained for the parent.
    if (m_text.SelectWordAt(point.x, point.y, FALSE, nullptr)) {
      InvalidateSelection();
      CString word;
      m_text.GetSelectedText(word);
      if (!word.IsEmpty())
        if (CWnd* parent = GetParent())
          ::SendMessage(parent->m_hWnd, kMsgSymbolClick, 0, reinterpret_cast<LPARAM>(word.GetString()));
    }
  }
  m_mouseMode = 0;
}

// The second press arrives here instead of in OnLButtonDown, so the mode stays 0 and the release
// after it leaves the selected word alone.
void CTextWindow::OnLButtonDblClk(UINT, CPoint point) {
  if (m_text.SelectWordAt(point.x, point.y, TRUE, nullptr)) InvalidateSelection();
}

// Kills a pending timer first, so the full delay starts again for the new word.
void CTextWindow::StartHoverTimer() {
  if (m_hoverTimer) KillTimer(m_hoverTimer);
  m_hoverTimer = SetTimer(kTimerHover, kHoverMs, nullptr);
}

// Asks the parent and waits for its answer. The tip text is reset after that answer, so quote data
// passed to UpdateCurrentSymbolData from inside the handler would be overwritten; it has to come
// later.
void CTextWindow::CheckSymbolAt(CPoint point) {
  CString word;
  if (!m_text.GetWordAt(point.x, point.y, FALSE, nullptr, word) || word.IsEmpty()) return;
  CWnd* parent = GetParent();
  const LRESULT symbol =
      parent ? ::SendMessage(parent->m_hWnd, kMsgIsSymbol, 0, reinterpret_cast<LPARAM>(word.GetString())) : 0;
  if (!symbol) return;
  m_tipActive = TRUE;
  m_tipText = kTipRetrieving;
  m_currentSymbol = word;
  RECT rect{};
  // This rectangle decides when the mouse has left the symbol and where the symbol cursor shows.
  if (m_text.GetWordRect(point.x, point.y, nullptr, rect)) m_wordRect = rect;
  ShowCursorFor(point);
  if (!m_toolTip.m_hWnd) return;
  m_toolTip.UpdateTipText(m_tipText, this);
  m_toolTip.Activate(TRUE);
  // A move at the cursor lets the tip see the mouse on its tool.
  RelayToTip(WM_MOUSEMOVE, 0, point);
}

void CTextWindow::OnTimer(UINT_PTR id) {
  if (id == kTimerHover) {
    // Windows timers repeat, so the hover timer is stopped to make it fire once.
    KillTimer(m_hoverTimer);
    m_hoverTimer = 0;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    CheckSymbolAt(cursor);
    return;
  }
  if (id != kTimerScroll) {
    CWnd::OnTimer(id);
    return;
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  CRect client;
  GetClientRect(&client);
  if (client.PtInRect(cursor)) {
    KillTimer(m_scrollTimer);
    m_scrollTimer = 0;
  } else {
    // Each direction is tested on its own, so a mouse beyond a corner scrolls both ways at once.
    int pixels = 0;
    int lines = 0;
    if (cursor.x < client.left) pixels = m_text.ScrollLeft(10);
    else if (cursor.x >= client.right) pixels = m_text.ScrollRight(10);
    if (cursor.y < client.top) lines = m_text.ScrollLinesUp(1);
    else if (cursor.y >= client.bottom) lines = m_text.ScrollLinesDown(1);
    MoveContent(lines, pixels);
  }
  // Comes after the scroll, so that the hit test sees the text at its new position.
  ExtendSelectionTo(cursor);
}

}  // namespace newsctl
