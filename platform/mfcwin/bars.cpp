// Control bars: the base (owner, layout, idle update), the status bar.
#include <algorithm>
#include <cstring>

#include "platform/mfcwin/afxwin.h"
#include "platform/mfcwin/toolbar_hover.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
  // Removes the bar from the frame's list if OnDestroy has not done so already; that one leaves
  // m_pDockSite null.
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
  m_pDockSite = nullptr;
}

// A changed style is just repainted. A new side takes effect at the frame's next layout, when
// OnSizeParent reads m_dwStyle.
void CControlBar::SetBarStyle(DWORD style) {
  const DWORD old = m_dwStyle;
  m_dwStyle = style & CBRS_ALL;
  if (m_hWnd && old != m_dwStyle) Invalidate();
}

void CControlBar::EnableDocking(DWORD dockStyle) { m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY; }

// A bar not registered with a frame is matched to the frame it sits in.
CFrameWnd* CControlBar::GetDockingFrame() const { return m_pDockSite ? m_pDockSite : GetParentFrame(); }

// Gives the size of the bar's edges and margins alone; a bar with contents overrides it, as
// CStatusBar does.
CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize size;
  if (stretch) {
    // Across the whole frame in its own direction.
    CRect r;
    if (CWnd* p = GetParent()) p->GetClientRect(&r);
    if (horz)
      size.cx = r.Width();
    else
      size.cy = r.Height();
  }
  // Shrinking an empty rectangle makes its size negative by exactly the space the borders take.
  // With CBRS_BORDER_TOP, a top margin of 2 and a bottom margin of 1, top is 3 and bottom is -1,
  // so Height() is -4 and cy becomes 4.
  CRect inside(0, 0, 0, 0);
  CalcInsideRect(inside, horz);
  if (horz)
    size.cy = -inside.Height();
  else
    size.cx = -inside.Width();
  return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
  return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

// Shrinks the rectangle in place, by one pixel for each edge line and then by the margins.
void CControlBar::CalcInsideRect(CRect& rect, BOOL horz) const {
  if (m_dwStyle & CBRS_BORDER_LEFT) rect.left += 1;
  if (m_dwStyle & CBRS_BORDER_TOP) rect.top += 1;
  if (m_dwStyle & CBRS_BORDER_RIGHT) rect.right -= 1;
  if (m_dwStyle & CBRS_BORDER_BOTTOM) rect.bottom -= 1;
  if (horz) {
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
  } else {
    // The margins are named for a horizontal bar. In a vertical one they turn with it: the top
    // margin goes to the left side and the left margin to the top.
    rect.left += m_cyTopBorder;
    rect.top += m_cxLeftBorder;
    rect.right -= m_cyBottomBorder;
    rect.bottom -= m_cxRightBorder;
  }
}

// Light at the top and left with shadow at the bottom and right makes the bar look raised. The
// shadow lines are drawn last and win in the corners they share. Only the edges in m_dwStyle are
// drawn.
void CControlBar::DrawBorders(CDC* dc, CRect& rect) {
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  if (m_dwStyle & CBRS_BORDER_TOP) dc->FillSolidRect(rect.left, rect.top, rect.Width(), 1, light);
  if (m_dwStyle & CBRS_BORDER_LEFT) dc->FillSolidRect(rect.left, rect.top, 1, rect.Height(), light);
  if (m_dwStyle & CBRS_BORDER_BOTTOM) dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, shadow);
  if (m_dwStyle & CBRS_BORDER_RIGHT) dc->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), shadow);
}

void CControlBar::DoPaint(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  DrawBorders(dc, r);
}

void CControlBar::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}

BOOL CControlBar::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  // TRUE tells the system that the background is done, so it does not erase again.
  return TRUE;
}

void CControlBar::OnDestroy() {
  // Done first, while the window handle is still valid.
  mfcwin::releaseHover(m_hWnd);
  // The frame must forget the bar before its window goes, or the next layout would still reach it.
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
  m_pDockSite = nullptr;
  CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy() {
  // The last call for the window. Bars with m_bAutoDelete must come from new, and nothing may
  // touch the object after this.
  if (m_bAutoDelete) delete this;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // What the bar does not handle itself goes to the frame that owns it.
      LRESULT r = 0;
      // The bar's own message map goes first. What it leaves is sent to the owner instead of to
      // the default handling, so a button on a bar works like a menu command of the frame.
      if (OnWndMsg(message, wParam, lParam, &r)) return r;
      CWnd* owner = GetOwner();
      return owner && owner->m_hWnd ? owner->SendMessage(message, wParam, lParam) : 0;
    }
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

// The frame passes one rectangle from bar to bar; each cuts its strip off and leaves the rest, so
// earlier bars lie further out. From (0, 0, 800, 600) a stretched bar 20 high at the bottom takes
// (0, 580, 800, 600) and leaves a bottom of 580. A hidden bar takes nothing.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
  auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
  if (!layout || !IsVisible()) return 0;
  CRect avail(layout->rect);
  const DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  const BOOL horz = (align & CBRS_ORIENT_HORZ) != 0 || align == 0;
  CSize size = CalcFixedLayout(layout->bStretch, horz);
  // Limited to what is left, so in a small frame a bar cannot cut off more than there is and turn
  // the rectangle inside out.
  size.cx = std::min<int>(size.cx, avail.Width());
  size.cy = std::min<int>(size.cy, avail.Height());
  CRect r = avail;
  switch (align) {
    case CBRS_ALIGN_TOP:
      r.bottom = r.top + size.cy;
      layout->rect.top += size.cy;
      break;
    case CBRS_ALIGN_BOTTOM:
      r.top = r.bottom - size.cy;
      layout->rect.bottom -= size.cy;
      break;
    case CBRS_ALIGN_LEFT:
      r.right = r.left + size.cx;
      layout->rect.left += size.cx;
      break;
    case CBRS_ALIGN_RIGHT:
      r.left = r.right - size.cx;
      layout->rect.right -= size.cx;
      break;
    default:
      // A bar not aligned to exactly one side takes no space and is not moved.
      return 0;
  }
  // The strip's thickness is set above; this makes it as long as the free space.
  if (layout->bStretch) {
    if (horz)
      r.right = r.left + std::max<int>(size.cx, avail.Width());
    else
      r.bottom = r.top + std::max<int>(size.cy, avail.Height());
  }
  SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsVisible()) return 0;
  // The owner may be a window that is no frame, and then the frame around the bar answers. wParam
  // comes from CWinThread::OnIdle.
  CFrameWnd* target = dynamic_cast<CFrameWnd*>(GetOwner());
  if (!target) target = GetParentFrame();
  if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
  return 0;
}

// ----- CStatusBar ---------------------------------------------------------------------------

namespace {

constexpr int kPaneGap = 2;      // between panes
constexpr int kPaneBorder = 2;   // sunken edge and inner margin, each side

// Turns what a command's update handler says into pane style and text. m_pOther must be the status
// bar and m_nIndex a pane's index; OnUpdateCmdUI sets both before a handler runs.
class CStatusCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    // Set even if the style stays the same, since it records that a handler has decided.
    m_bEnableChanged = TRUE;
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    const UINT now = on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED;
    if (now != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), now);
  }
  void SetCheck(int check) override {
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    // A checked pane is shown by a raised edge in place of the sunken one.
    const UINT now = check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT;
    if (now != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), now);
  }
  void SetText(LPCTSTR text) override {
    static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int>(m_nIndex), text);
  }
};

// A stock object, which must not be deleted. Measuring and painting share it, so a pane's width
// fits its text.
HFONT barFont() { return reinterpret_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

int textWidth(const char* text) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, barFont());
  SIZE s{0, 0};
  ::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &s);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return s.cx;
}

}  // namespace

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
  ON_WM_SIZE()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_MESSAGE(WM_GETTEXT, OnGetText)
  ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, id); }

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  m_dwStyle = style & CBRS_ALL;
  m_cxLeftBorder = m_cxRightBorder = 0;
  m_cyTopBorder = 2;
  m_cyBottomBorder = 0;
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, barFont());
  TEXTMETRIC tm{};
  ::GetTextMetrics(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // Text height plus borders and 2 more, but at least 18: a height of 13 gives 19, a height of 10
  // gives 16 and so 18.
  m_cyBar = std::max<int>(static_cast<int>(tm.tmHeight) + 2 * kPaneBorder + 2, 18);
  AfxRegisterFrameworkClasses();
  // The CBRS bits are the bar's own and are kept in m_dwStyle; passed on, they would be read as
  // window styles.
  const DWORD wndStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS;
  // Created empty; the frame's layout gives it a size through OnSizeParent.
  CRect r(0, 0, 0, 0);
  if (!CWnd::CreateEx(0, AfxControlBar, nullptr, wndStyle, r, parent, id)) return FALSE;
  SetOwner(parent);
  if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) {
    // The frame is remembered so that OnDestroy or the destructor can take the bar off its list.
    m_pDockSite = frame;
    frame->AddControlBar(this);
  }
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (count < 0 || (count > 0 && !ids)) return FALSE;
  // All panes are replaced, so texts, styles and widths set earlier are lost.
  m_panes.assign(static_cast<size_t>(count), Pane{});
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    Pane& p = m_panes[static_cast<size_t>(i)];
    p.id = ids[i];
    if (p.id == ID_SEPARATOR) {
      // Only a separator in first place becomes the borderless prompt pane that takes up the spare
      // width.
      if (i == 0) p.style = SBPS_NOBORDERS | SBPS_STRETCH;
      continue;
    }
    CString text;
    if (!AfxLoadString(p.id, text)) {
      ok = FALSE;  // the pane stays, empty
      continue;
    }
    p.text = text;
    // The width is fixed by the text loaded here. SetPaneText does not change it, so the string
    // should be as wide as the widest text to be shown.
    p.width = textWidth(text);
  }
  m_nCount = static_cast<UINT>(count);
  if (m_hWnd) Invalidate();
  return ok;
}

int CStatusBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == id) return static_cast<int>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_panes.size() ? m_panes[static_cast<size_t>(index)].id : 0;
}

// panes must have room for one rectangle per pane. In a client area 300 wide with a stretch pane
// of width 0 and a pane of 30, fixed is 6 + 36 = 42 and extra is 258. The first pane gets 0 to
// 262, the second 264 to 298.
void CStatusBar::Layout(CRect* panes) const {
  CRect client;
  GetClientRect(&client);
  int fixed = 0;
  int stretch = 0;
  for (const Pane& p : m_panes) {
    fixed += p.width + 2 * kPaneBorder + kPaneGap;
    if (p.style & SBPS_STRETCH) ++stretch;
  }
  // In a window too narrow extra is 0, and the last panes run past the edge instead of shrinking.
  const int extra = std::max(0, client.Width() - fixed);
  int x = client.left;
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const Pane& p = m_panes[i];
    int w = p.width + 2 * kPaneBorder;
    if ((p.style & SBPS_STRETCH) && stretch) w += extra / stretch;
    panes[i].SetRect(x, client.top + m_cyTopBorder, x + w, client.bottom);
    x += w + kPaneGap;
  }
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return;
  // A pane's place depends on all those before it and on the stretch panes, so the whole row is
  // laid out even for one.
  std::vector<CRect> r(m_panes.size());
  Layout(r.data());
  *rect = r[static_cast<size_t>(index)];
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) {
    id = style = 0;
    width = 0;
    return;
  }
  const Pane& p = m_panes[static_cast<size_t>(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return;
  Pane& p = m_panes[static_cast<size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = std::max(0, width);
  if (m_hWnd) Invalidate();
}

UINT CStatusBar::GetPaneStyle(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_panes.size() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return;
  if (m_panes[static_cast<size_t>(index)].style == style) return;
  m_panes[static_cast<size_t>(index)].style = style;
  if (m_hWnd) {
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
  }
}

CString CStatusBar::GetPaneText(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_panes.size() ? m_panes[static_cast<size_t>(index)].text : CString();
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update) {
  if (index < 0 || static_cast<size_t>(index) >= m_panes.size()) return FALSE;
  Pane& p = m_panes[static_cast<size_t>(index)];
  const CString now(text ? text : "");
  // Update handlers set the text at each idle round; leaving early when nothing changed saves a
  // repaint each time.
  if (p.text == now) return TRUE;
  p.text = now;
  if (update && m_hWnd) {
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r);
  }
  return TRUE;
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
  // The window's text is the prompt pane's.
  const int i = CommandToIndex(ID_SEPARATOR);
  // Without a separator pane the first one serves, here and in the two functions below. With no
  // panes at all the text is dropped.
  SetPaneText(i < 0 ? 0 : i, reinterpret_cast<LPCTSTR>(lParam));
  return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
  const int i = CommandToIndex(ID_SEPARATOR);
  const CString t = GetPaneText(i < 0 ? 0 : i);
  char* buf = reinterpret_cast<char*>(lParam);
  if (!buf || wParam == 0) return 0;
  // wParam counts the terminator, the result does not. "Ready" with a wParam of 4 copies "Rea" and
  // returns 3.
  const size_t n = std::min(static_cast<size_t>(t.GetLength()), static_cast<size_t>(wParam) - 1);
  std::memcpy(buf, t.GetString(), n);
  buf[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) {
  const int i = CommandToIndex(ID_SEPARATOR);
  return GetPaneText(i < 0 ? 0 : i).GetLength();
}

CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL) {
  CSize s(0, m_cyBar);
  if (stretch) {
    CRect r;
    if (CWnd* p = GetParent()) p->GetClientRect(&r);
    s.cx = r.Width();
  } else {
    // The same sum per pane as in Layout, including the gap after the last one.
    for (const Pane& p : m_panes) s.cx += p.width + 2 * kPaneBorder + kPaneGap;
  }
  return s;
}

// A new width resizes the stretch panes and moves those after them, so the whole bar is repainted.
void CStatusBar::OnSize(UINT, int, int) { Invalidate(); }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
  CStatusCmdUI state;
  state.m_pOther = this;
  // The count is taken once, so an update handler must not reduce the number of panes during the
  // loop.
  state.m_nIndexMax = static_cast<UINT>(m_panes.size());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = m_panes[state.m_nIndex].id;
    // The bar's own handlers first, then the frame's routing.
    if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
    // FALSE keeps panes without a handler from being disabled, which would hide their text.
    state.DoUpdate(target, FALSE);
  }
}

void CStatusBar::DoPaint(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CControlBar::DoPaint(dc);
  std::vector<CRect> rects(m_panes.size());
  Layout(rects.data());
  HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, barFont());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const Pane& p = m_panes[i];
    CRect r = rects[i];
    if (!(p.style & SBPS_NOBORDERS)) {
      // The same two colours in swapped order: light first looks raised, shadow first looks
      // sunken.
      if (p.style & SBPS_POPOUT)
        dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
      else
        dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if (p.style & SBPS_DISABLED) continue;  // a disabled pane shows nothing
    r.DeflateRect(kPaneBorder, 1);
    // DT_NOPREFIX shows an '&' in the text as it is instead of underlining the next letter.
    dc->DrawText(p.text, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  ::SelectObject(dc->m_hDC, oldFont);
}
