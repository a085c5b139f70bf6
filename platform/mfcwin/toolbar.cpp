// CToolBar: buttons from a tool-bar resource and its bitmap, separators
// that embedded controls can sit on, horizontal and vertical layout, the
// buttons' update handlers and clicks, and the prompt and tool tip of the
// button under the mouse (toolbar_hover.h).
#include <algorithm>
#include <map>
#include <memory>

#include "platform/mfcwin/afx_tooltip.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/mfcwin/toolbar_hover.h"

namespace {

// Buttons live in one array, and a parallel array of rectangles is rebuilt from it by Layout
// whenever something is measured, hit or painted, so indexes match between the two. Loading goes
// ids first, then sizes, then the picture strip. Mouse messages go through HitTest to either the
// press state, which ends in a WM_COMMAND to the owner, or the hover state, which is kept outside
// the class in a map keyed by window handle. Update handlers reach the buttons through a small
// CCmdUI adapter that writes styles back by index.
constexpr int kSeparatorDefault = 8;  // a separator's width without one given
constexpr int kVerticalSeparator = 8;

// Carries an update handler's answer to one button. It expects m_pOther to be a CToolBar and
// m_nIndex a button's position, as OnUpdateCmdUI sets them.
class CToolCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    // Set even if the style stays the same, since it records that a handler has decided the state.
    m_bEnableChanged = TRUE;
    auto* bar = static_cast<CToolBar*>(m_pOther);
    const UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex));
    // Disabling also drops the pressed look, so a button disabled while held down does not stay
    // sunken.
    UINT now = on ? style & ~TBBS_DISABLED : (style | TBBS_DISABLED) & ~TBBS_PRESSED;
    if (now != style) bar->SetButtonStyle(static_cast<int>(m_nIndex), now);
  }
  void SetCheck(int check) override {
    auto* bar = static_cast<CToolBar*>(m_pOther);
    const UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex));
    UINT now = style & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (check == 1) now |= TBBS_CHECKED;
    else if (check == 2) now |= TBBS_INDETERMINATE;
    // The check-box style comes with the first real change of state. SetCheck(0) on a plain button
    // changes nothing and leaves it plain, so OnLButtonUp will not toggle it.
    if (now != style) bar->SetButtonStyle(static_cast<int>(m_nIndex), now | TBBS_CHECKBOX);
  }
  void SetText(LPCTSTR) override {}
};

// What a bar shows of the button under the mouse.
struct Hover {
  // -1 means no button is hovered; command is then 0, and the tip window may still exist for
  // reuse.
  int index = -1;
  UINT command = 0;
  std::unique_ptr<CToolTipCtrl> tip;
};
constexpr UINT_PTR kHoverTimer = 0x7A43;
// Also about the longest time a prompt can linger after the mouse has left the bar.
constexpr UINT kHoverCheckMs = 150;
// One tool id serves whichever button is hovered, so endHover must delete the old tool before
// OnMouseMove adds the next.
constexpr UINT_PTR kTipTool = 1;

// A map keeps references to its entries valid while others are added, and OnMouseMove relies on
// that while it holds one.
std::map<HWND, Hover>& hovers() {
  static std::map<HWND, Hover> m;
  return m;
}

// The bar's owner wins if it is a frame; otherwise the parent frame is used, which may be null, so
// callers test the result.
CFrameWnd* promptFrame(CWnd* bar) {
  if (auto* f = dynamic_cast<CFrameWnd*>(bar->GetOwner())) return f;
  return bar->GetParentFrame();
}

// Ends the hover but keeps the map entry and the tip window for the next button. With no hover
// running it returns at once, so repeated calls do not reset the status line again.
void endHover(HWND h) {
  auto it = hovers().find(h);
  if (it == hovers().end() || it->second.index < 0) return;
  Hover& hv = it->second;
  hv.index = -1;
  hv.command = 0;
  ::KillTimer(h, kHoverTimer);
  if (hv.tip && hv.tip->m_hWnd) {
    hv.tip->DelTool(CWnd::FromHandle(h), kTipTool);
    hv.tip->Pop();
  }
  // Looks up permanent objects alone, so a timer that outlives the bar's C++ object does not touch
  // the status line.
  if (CWnd* bar = CWnd::FromHandlePermanent(h))
    if (CFrameWnd* f = promptFrame(bar)) f->SetMessageText(AFX_IDS_IDLEMESSAGE);
}

// Leaving the bar sends it nothing: the cursor is looked at while a button
// is hovered.
void checkHover(HWND h, UINT, UINT_PTR, DWORD) {
  // Cursor and window rectangle are both in screen coordinates, so they compare directly. If
  // either call fails the hover ends too.
  POINT at{0, 0};
  RECT r{0, 0, 0, 0};
  if (!::GetCursorPos(&at) || !::GetWindowRect(h, &r) || !::PtInRect(&r, at)) endHover(h);
}

}  // namespace

namespace mfcwin {

UINT hoveredCommand(HWND bar) {
  auto it = hovers().find(bar);
  return it == hovers().end() ? 0 : it->second.command;
}

CString hoverTipText(HWND bar) {
  CString text;
  auto it = hovers().find(bar);
  // Between hovers the tip window stays while its tool is gone, hence the test of index as well as
  // of the window.
  if (it != hovers().end() && it->second.index >= 0 && it->second.tip && it->second.tip->m_hWnd)
    it->second.tip->GetText(text, CWnd::FromHandle(bar), kTipTool);
  return text;
}

HWND hoverTipWindow(HWND bar) {
  auto it = hovers().find(bar);
  return it == hovers().end() || !it->second.tip ? nullptr : it->second.tip->m_hWnd;
}

void releaseHover(HWND bar) {
  auto it = hovers().find(bar);
  if (it == hovers().end()) return;
  ::KillTimer(bar, kHoverTimer);
  // The window is destroyed before erase frees the CToolTipCtrl object. Unlike endHover, this
  // leaves the frame's status text alone.
  if (it->second.tip && it->second.tip->m_hWnd) it->second.tip->DestroyWindow();
  hovers().erase(it);
}

}  // namespace mfcwin

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CToolBar::~CToolBar() {
  // The bar owns the picture strip from the moment SetBitmap accepts it.
  if (m_hbmImages) ::DeleteObject(m_hbmImages);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id); }

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id) {
  if (!parent || !parent->m_hWnd) return FALSE;
  // The CBRS bits are split off into m_dwStyle and masked out of the window style below, where
  // they would be read as window style bits.
  m_dwStyle = style & CBRS_ALL;
  // An all-zero rectangle, as Create passes, means keep the borders the bar already has.
  if (!borders.IsRectNull()) {
    m_cxLeftBorder = borders.left;
    m_cyTopBorder = borders.top;
    m_cxRightBorder = borders.right;
    m_cyBottomBorder = borders.bottom;
  }
  AfxRegisterFrameworkClasses();
  const DWORD wndStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (!CWnd::CreateEx(0, AfxControlBar, nullptr, wndStyle, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  SetOwner(parent);
  // A parent that is not a frame still gets a working bar, but one with no dock site.
  if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) {
    m_pDockSite = frame;
    frame->AddControlBar(this);
  }
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }

BOOL CToolBar::LoadToolBar(LPCTSTR name) {
  HINSTANCE module = AfxFindResourceHandle(name, RT_TOOLBAR);
  // A numeric resource name is an integer packed into the pointer, so it must be turned back into
  // a number and never read as text.
  const auto resName = IS_INTRESOURCE(name) ? platform::res::ResName(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)))
                                            : platform::res::ResName(name);
  auto res = platform::res::loadToolBar(module, resName);
  if (!res || res->width == 0 || res->height == 0) return FALSE;
  std::vector<UINT> ids(res->items.begin(), res->items.end());
  // Steps are not undone: if the bitmap fails to load below, the new buttons and sizes remain
  // although FALSE is returned.
  if (!SetButtons(ids.data(), static_cast<int>(ids.size()))) return FALSE;
  // The 7 extra pixels leave room for the edge and the one-pixel shift when pressed. A 16x15
  // picture gives a 23x22 button, with the picture 3 pixels in from the left and top.
  SetSizes(CSize(res->width + 7, res->height + 7), CSize(res->width, res->height));
  return LoadBitmap(name);
}

BOOL CToolBar::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

BOOL CToolBar::LoadBitmap(LPCTSTR name) {
  // A frame loads the same bar again on every activation of a window: the
  // images it decoded last time serve while the resources stay the same.
  HINSTANCE module = AfxFindResourceHandle(name, RT_BITMAP);
  const std::string key = (IS_INTRESOURCE(name) ? platform::res::ResName(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)))
                                                : platform::res::ResName(name))
                              .text();
  // Read before decoding, so a resource change during the load leaves an older count stored and
  // the next call loads again.
  const uint64_t resources = platform::res::resourceChanges();
  if (m_hbmImages && module && m_imagesModule == module && m_imagesName == key && m_imagesResources == resources)
    return TRUE;
  CBitmap bm;
  if (!bm.LoadBitmap(name)) return FALSE;
  // Detach hands the bitmap over to the bar; otherwise bm would delete it on return.
  if (!SetBitmap(reinterpret_cast<HBITMAP>(bm.Detach()))) return FALSE;
  // These must be set after SetBitmap, which clears the module and name.
  m_imagesModule = module;
  m_imagesName = key;
  m_imagesResources = resources;
  return TRUE;
}

BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  // Passing the bitmap already in use must not delete it.
  if (m_hbmImages && m_hbmImages != bitmap) ::DeleteObject(m_hbmImages);
  m_hbmImages = bitmap;
  // Forgets where the pictures came from, so a later LoadBitmap does not take a bitmap set by hand
  // for its own cached one.
  m_imagesModule = nullptr;
  m_imagesName.clear();
  if (m_hWnd) Invalidate();
  return TRUE;
}

// Replaces the whole set, losing earlier styles and texts. Null ids give count separators, to be
// filled in later with SetButtonInfo.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  if (count < 0) return FALSE;
  m_buttons.assign(static_cast<size_t>(count), Button{});
  int image = 0;
  for (int i = 0; i < count; ++i) {
    Button& b = m_buttons[static_cast<size_t>(i)];
    if (!ids) {
      b.style = TBBS_SEPARATOR;
      b.image = kSeparatorDefault;
      continue;
    }
    b.id = ids[i];
    if (b.id == ID_SEPARATOR) {
      b.style = TBBS_SEPARATOR;
      // For a separator, image holds its width in pixels, not a picture number.
      b.image = kSeparatorDefault;
    } else {
      b.style = TBBS_BUTTON;
      // Separators use up no picture: a command, a separator and another command get image values
      // 0, 8 and 1.
      b.image = image++;
    }
  }
  m_nCount = static_cast<UINT>(count);
  // The old pressed index may lie beyond the new array, and the mouse handlers index with it
  // unchecked.
  m_nPressed = -1;
  if (m_hWnd) Invalidate();
  return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
  m_sizeButton = button;
  m_sizeImage = image;
  if (m_hWnd) Invalidate();
}

void CToolBar::SetHeight(int height) {
  // Spare height goes below the buttons: height 30 with 22-pixel buttons and a top border of 1
  // gives a bottom border of 7. The button size must therefore be set first; too small a height
  // gives 0.
  m_cyBottomBorder = std::max(0, height - m_sizeButton.cy - m_cyTopBorder);
}

int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].id == id) return static_cast<int>(i);
  return -1;
}

UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_buttons.size() ? m_buttons[static_cast<size_t>(index)].id : 0;
}

UINT CToolBar::GetButtonStyle(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_buttons.size() ? m_buttons[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
  Button& b = m_buttons[static_cast<size_t>(index)];
  if (b.style == style) return;
  // These bits can move the buttons that follow, so the whole bar is repainted; other changes
  // repaint one button.
  const bool relayout = (b.style ^ style) & (TBBS_SEPARATOR | TBBS_HIDDEN | TBBS_WRAPPED);
  b.style = style;
  if (!m_hWnd) return;
  if (relayout)
    Invalidate();
  else
    InvalidateButton(index);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) {
    id = style = 0;
    image = 0;
    return;
  }
  const Button& b = m_buttons[static_cast<size_t>(index)];
  id = b.id;
  style = b.style;
  image = b.image;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
  Button& b = m_buttons[static_cast<size_t>(index)];
  b.id = id;
  b.style = style;
  // As a separator's width, a negative value would make later buttons overlap earlier ones.
  b.image = std::max(0, image);
  if (m_hWnd) Invalidate();
}

BOOL CToolBar::SetButtonText(int index, LPCTSTR text) {
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return FALSE;
  m_buttons[static_cast<size_t>(index)].text = text ? text : "";
  if (m_hWnd) InvalidateButton(index);
  return TRUE;
}

CString CToolBar::GetButtonText(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_buttons.size() ? m_buttons[static_cast<size_t>(index)].text
                                                                     : CString();
}

// Places the buttons in a single row or column without wrapping, and returns the bar's full size,
// borders included.
CSize CToolBar::Layout(BOOL vertical, BOOL) {
  m_rects.assign(m_buttons.size(), CRect());
  CRect inside(0, 0, 0, 0);
  // Starting from an empty rectangle, the insets come back as positive left and top and negative
  // right and bottom, which is why the tails below change sign.
  CalcInsideRect(inside, !vertical);
  const int x0 = inside.left, y0 = inside.top;
  int x = x0, y = y0;
  int extent = 0;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Button& b = m_buttons[i];
    if (b.style & TBBS_HIDDEN) {
      // A hidden button gets an empty rectangle, which keeps the indexes aligned and can never be
      // hit.
      m_rects[i].SetRect(x, y, x, y);
      continue;
    }
    const bool sep = (b.style & TBBS_SEPARATOR) != 0;
    if (!vertical) {
      const int w = sep ? b.image : m_sizeButton.cx;
      m_rects[i].SetRect(x, y, x + w, y + m_sizeButton.cy);
      // With a left inset of 6, a 23-pixel button, an 8-pixel separator and another button span
      // 6-29, 29-37 and 37-60; a right inset of 6 makes the bar 66 wide.
      x += w;
      extent = std::max(extent, x);
    } else {
      // A separator's own width may be that of an embedded control, so a vertical bar uses a fixed
      // height instead.
      const int h = sep ? kVerticalSeparator : m_sizeButton.cy;
      m_rects[i].SetRect(x, y, x + m_sizeButton.cx, y + h);
      y += h;
      extent = std::max(extent, y);
    }
  }
  const int tailX = -inside.right, tailY = -inside.bottom;
  // With no visible buttons extent is 0, and the maximum keeps the leading inset in the size.
  if (!vertical) return CSize(std::max(extent, x0) + tailX, y0 + m_sizeButton.cy + tailY);
  return CSize(x0 + m_sizeButton.cx + tailX, std::max(extent, y0) + tailY);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
  // Always from the buttons as they are now (a style change moves the rest).
  const_cast<CToolBar*>(this)->Layout(!IsHorizontal(), FALSE);
  *rect = m_rects[static_cast<size_t>(index)];
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL horz) {
  m_bVertical = !horz;
  return Layout(!horz, TRUE);
}

CSize CToolBar::CalcDynamicLayout(int, DWORD mode) {
  // Vertical docking wins over the horizontal flags, and a mode with none of the three flags also
  // counts as vertical.
  const BOOL vertical = (mode & LM_VERTDOCK) != 0 || !(mode & (LM_HORZ | LM_HORZDOCK));
  return CalcFixedLayout((mode & LM_STRETCH) != 0, !vertical);
}

// Also refreshes m_rects, which OnMouseMove uses straight after. Disabled buttons do count as
// hits, so they show prompts; the click handlers refuse them themselves.
int CToolBar::HitTest(CPoint point) const {
  const_cast<CToolBar*>(this)->Layout(!IsHorizontal(), FALSE);
  for (size_t i = 0; i < m_rects.size(); ++i) {
    const Button& b = m_buttons[i];
    if (b.style & (TBBS_SEPARATOR | TBBS_HIDDEN)) continue;
    if (m_rects[i].PtInRect(point)) return static_cast<int>(i);
  }
  return -1;
}

void CToolBar::InvalidateButton(int index) {
  CRect r;
  GetItemRect(index, &r);
  InvalidateRect(&r);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  CToolCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(m_buttons.size());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    const Button& b = m_buttons[state.m_nIndex];
    if (b.style & TBBS_SEPARATOR) continue;
    state.m_nID = b.id;
    // The bar's own handlers get the first chance, and target is asked if they do not answer. The
    // qualified call bypasses any override of OnCmdMsg.
    if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
    state.DoUpdate(target, disableIfNoHandler);
  }
  // The controls the bar carries answer to the same handlers.
  UpdateDialogControls(target, disableIfNoHandler);
}

// Needs a valid index and rectangles already laid out, as DoPaint provides.
void CToolBar::DrawButton(CDC* dc, int index) {
  const Button& b = m_buttons[static_cast<size_t>(index)];
  const CRect r = m_rects[static_cast<size_t>(index)];
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  if (b.style & TBBS_SEPARATOR) {
    // An etched line across the middle.
    if (IsHorizontal() && r.Width() >= 4) {
      // A separator from 29 to 37 gets its dark line at x 32 and the light one at 33. Those
      // narrower than 4 pixels get none.
      const int x = r.left + r.Width() / 2 - 1;
      dc->FillSolidRect(x, r.top + 2, 1, r.Height() - 4, shadow);
      dc->FillSolidRect(x + 1, r.top + 2, 1, r.Height() - 4, light);
    } else if (!IsHorizontal()) {
      const int y = r.top + r.Height() / 2 - 1;
      dc->FillSolidRect(r.left + 2, y, r.Width() - 4, 1, shadow);
      dc->FillSolidRect(r.left + 2, y + 1, r.Width() - 4, 1, light);
    }
    return;
  }
  const bool down = (b.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
  if (b.style & TBBS_CHECKED) dc->FillSolidRect(&r, RGB(0xE8, 0xE8, 0xE8));
  if (down)
    dc->Draw3dRect(&r, shadow, light);
  else
    dc->Draw3dRect(&r, light, shadow);
  if (!m_hbmImages) return;
  // A pressed or checked picture moves one pixel right and down, along with the reversed edge.
  const int ix = r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0);
  const int iy = r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0);
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return;
  // The previous object is selected back at the end, because a bitmap still selected in a DC
  // cannot be deleted by SetBitmap later.
  HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hbmImages);
  // Pictures stand side by side in the strip: image 2 at 16 pixels wide starts at 32.
  const int sx = b.image * m_sizeImage.cx;
  if (!(b.style & TBBS_DISABLED)) {
    dc->BitBlt(ix, iy, m_sizeImage.cx, m_sizeImage.cy, &mem, sx, 0, SRCCOPY);
  } else {
    // Disabled: the picture's shape embossed in the button colours.
    const COLORREF paper = mem.GetPixel(sx, 0);
    // The light copy, shifted by one pixel, goes first so that the shadow copy lies on top where
    // they overlap.
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < m_sizeImage.cy; ++y)
        for (int x = 0; x < m_sizeImage.cx; ++x) {
          const COLORREF c = mem.GetPixel(sx + x, y);
          // Background, button face and white pixels are left out, as are positions beyond the end
          // of the strip, where GetPixel gives CLR_INVALID.
          if (c == CLR_INVALID || c == paper || c == face || c == RGB(255, 255, 255)) continue;
          if (pass == 0)
            dc->SetPixel(ix + x + 1, iy + y + 1, light);
          else
            dc->SetPixel(ix + x, iy + y, shadow);
        }
  }
  ::SelectObject(mem.m_hDC, old);
}

void CToolBar::DoPaint(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CControlBar::DoPaint(dc);
  Layout(!IsHorizontal(), FALSE);
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (!(m_buttons[i].style & TBBS_HIDDEN)) DrawButton(dc, static_cast<int>(i));
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
  const int i = HitTest(point);
  if (i < 0 || (m_buttons[static_cast<size_t>(i)].style & TBBS_DISABLED)) return;
  m_nPressed = i;
  m_buttons[static_cast<size_t>(i)].style |= TBBS_PRESSED;
  InvalidateButton(i);
  // With capture, the release reaches the bar even when the mouse has left it.
  SetCapture();
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
  if (m_nPressed < 0) {
    const int i = HitTest(point);
    // Creates the entry on the first move over this bar. The reference survives endHover, which
    // resets the entry without erasing it.
    Hover& hv = hovers()[m_hWnd];
    if (i != hv.index) {
      // Must come before the new index is stored, since it clears index and command and removes
      // the old tool.
      endHover(m_hWnd);
      if (i >= 0) {
        hv.index = i;
        hv.command = m_buttons[static_cast<size_t>(i)].id;
        CString full, tip;
        // Part 1 is the text after the first line break: "Open a file\nOpen" gives the tip "Open".
        // A command without such a part gets no tool.
        if (AfxLoadString(hv.command, full)) AfxExtractSubString(tip, full, 1);
        if (!hv.tip) {
          hv.tip = std::make_unique<CToolTipCtrl>();
          hv.tip->Create(this);
        }
        if (hv.tip->m_hWnd && !tip.IsEmpty()) {
          hv.tip->AddTool(this, tip, &m_rects[static_cast<size_t>(i)], kTipTool);
          hv.tip->Activate(TRUE);
        }
        if (CFrameWnd* f = promptFrame(this)) f->SetMessageText(hv.command);
        ::SetTimer(m_hWnd, kHoverTimer, kHoverCheckMs, &checkHover);
      }
    }
    if (hv.index >= 0 && hv.tip && hv.tip->m_hWnd)
      if (const MSG* m = GetCurrentMessage()) {
        // A copy, because the current message is const and RelayEvent takes a modifiable one. The
        // tip needs these mouse messages to time its appearance.
        MSG relayed = *m;
        hv.tip->RelayEvent(&relayed);
      }
    return;
  }
  // Pressed only while the mouse stays over it.
  Button& b = m_buttons[static_cast<size_t>(m_nPressed)];
  // m_nPressed stays set when the mouse slides off, so sliding back sinks the button again.
  const bool over = HitTest(point) == m_nPressed;
  const UINT now = over ? b.style | TBBS_PRESSED : b.style & ~TBBS_PRESSED;
  if (now != b.style) {
    b.style = now;
    InvalidateButton(m_nPressed);
  }
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
  if (m_nPressed < 0) return;
  const int i = m_nPressed;
  // Cleared before the command goes out, so messages handled during the command do not find a
  // press still running.
  m_nPressed = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  Button& b = m_buttons[static_cast<size_t>(i)];
  b.style &= ~TBBS_PRESSED;
  InvalidateButton(i);
  // Releasing elsewhere cancels the click. The style is tested again because an update handler may
  // have disabled the button during the press.
  if (HitTest(point) != i || (b.style & TBBS_DISABLED)) return;
  // Flips at once for feedback; the next update pass can set the real state through SetCheck.
  if (b.style & TBBS_CHECKBOX) b.style ^= TBBS_CHECKED;
  // Copied out because the command may rebuild the buttons and leave b dangling; nothing after the
  // send uses b.
  const UINT id = b.id;
  // The frame that owns the bar routes the command.
  if (CWnd* owner = GetOwner(); owner && owner->m_hWnd)
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnCancelMode() {
  // Gives up the press without sending its command, for instance when a dialog takes over the
  // input.
  if (m_nPressed >= 0) {
    m_buttons[static_cast<size_t>(m_nPressed)].style &= ~TBBS_PRESSED;
    InvalidateButton(m_nPressed);
    m_nPressed = -1;
  }
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  Default();
}
