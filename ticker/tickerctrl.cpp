// The ticker control module "ZEVTickerCtrl.OCX": one control that scrolls
// quotes and headlines in rows (tickerrows.h), its automation interface,
// events and stream, and its registration tables.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/ole/olectl.h"
#include "platform/ole/regtable.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/mfcwin/afx_misc.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"
#include "rt/rtseclist.h"
#include "rt/rtserver.h"
#include "shell/privatelabel/private_label_names.h"
#include "ticker/tickerctrl_ids.h"
#include "ticker/tickerpage.h"
#include "ticker/tickerrows.h"

namespace {

using namespace zevticker;

// Scrolls quotes and headlines through a window as one strip and offers it as an automation
// control. setSymbols builds the quote items and queues them in m_rows, and OnHeadline adds the
// news. Each timer tick moves the strip's offset, shifts the pixels and places items, and OnDraw
// paints them. The code shares m_rows, m_hover and m_busy: paths that delete or rearrange items
// forget the hovered one first, and painting and ticking leave the rows alone while the symbols
// are rebuilt. Fonts, colours and icons are cached in m_style, which is discarded on a change and
// built again when next needed.
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTickMs = 20;
constexpr const char* kDefaultApp = "Brevant Ticker";
// The property pages, in the order of the persisted properties.
const CLSID kPages[] = {kSymbolListPage, CLSID_StockFontPage, CLSID_StockColorPage};

// The private-label names, loaded on first need: the module's start-up runs
// before the names' own static construction is guaranteed to have.
void ensureLabels() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the work, so loading is tried once even if it yields nothing.
  loaded = true;
  // The control's own name stands unless the branding module gives one.
  LoadBrandingNames();
  if (g_labelApp.IsEmpty()) g_labelApp = kDefaultApp;
}

class CZEVTickerApp : public COleControlModule {
 public:
  int ExitInstance() override {
    FreePrivateLabelStrings();
    return 0;
  }
};
CZEVTickerApp theApp;

// From the module's own strings whichever state the caller is in (window
// messages and the run time's calls arrive outside it).
CString moduleString(UINT id) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ensureLabels();
  CString s;
  if (!s.LoadString(id)) return s;
  // Only strings that begin with a tilde go through label expansion; a missing string comes back
  // empty.
  if (!s.IsEmpty() && s[0] == '~') ExpandPrivateLabelText(s);
  return s;
}

// The module's icon of that id at 16 by 16, or none.
HICON moduleIcon(UINT id) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, 16, 16, 0));
}

// The quote list: one ticker item per symbol.
class TickerQuotes : public RTSecList {
 public:
  // The fields a quote item reads, in the order asked: 4, 5, 3, 58, 8, 7.
  TickerQuotes() { SetDefaultFields("\x04\x05\x03\x3A\x08\x07"); }
  // Makes the list's items ticker items, which item() and the rows depend on.
  RTSec_Base* OnSecCreateNew() override { return new ZEV_TickerSec; }
  ZEV_TickerSec* item(size_t i) const { return dynamic_cast<ZEV_TickerSec*>((*this)[i]); }
};

// The private-label message box of the control's strings.
int tickerMessageBox(UINT id, UINT style = MB_OK) { return AfxMessageBox(moduleString(id), style); }

class CZEVTickerCtrl : public COleControl, public RTServer_Event {
  DECLARE_OLECREATE_EX(CZEVTickerCtrl)
  DECLARE_DISPATCH_MAP()

 public:
  CZEVTickerCtrl() {
    SetInterfaceIds(kTickerIid, kEventsIid);
    SetPersistence(kStreamVersion, {kDispRowsSymbol, kDispRowsNews, kDispNewsHeadline, kDispSpeed, kDispDirection,
                                    kDispFont, kDispBackColor, kDispForeColor, kDispGainColor, kDispLossColor,
                                    kDispSymbolList});
    SetPropPageIds({std::begin(kPages), std::end(kPages)});
    SetPageProperties(CLSID_StockColorPage, {{"Background", kDispBackColor},
                                             {"Foreground", kDispForeColor},
                                             {"Gain", kDispGainColor},
                                             {"Loss", kDispLossColor}});
    // The ids 995 and 210 stay with the two text items, and click() uses them to tell what was
    // hit.
    m_title.setText(995, moduleString(995) + ", " + moduleString(110), moduleIcon(128));
    m_status.setText(210, moduleString(210), moduleIcon(210));
    // Seven bytes: five characters, the written zero that ends the symbol, and the literal's own
    // zero that closes the list.
    setSymbols("$INDU\0", 7);
    m_rows.connected = RTServer::IsConnected();
    RTServer::addEventListener(*this);
    liveControls().insert(this);
  }
  ~CZEVTickerCtrl() override {
    // Callbacks are cut off before anything is torn down: no more server events, and a late
    // headline no longer finds this address among the live controls.
    RTServer::removeEventListener(*this);
    liveControls().erase(this);
    m_news.StopNewsCollection();
    discardStyle();
    // The row containers point at items of m_quotes, so they are emptied before the list is
    // cleared.
    m_rows.clearQuoteContainers();
    m_quotes.Clear();
  }

  // ----- Colours and font ------------------------------------------------------
  OLE_COLOR GetBackColor() { return m_back; }
  void SetBackColor(OLE_COLOR c) { putColour(kDispBackColor, m_back, c); }
  OLE_COLOR GetForeColor() { return m_fore; }
  void SetForeColor(OLE_COLOR c) { putColour(kDispForeColor, m_fore, c); }
  OLE_COLOR GetGainColor() { return m_gain; }
  void SetGainColor(OLE_COLOR c) { putColour(kDispGainColor, m_gain, c); }
  OLE_COLOR GetLossColor() { return m_loss; }
  void SetLossColor(OLE_COLOR c) { putColour(kDispLossColor, m_loss, c); }
  void OnFontChanged() override {
    // The cached fonts are clones of the old one; the next paint builds new ones.
    discardStyle();
    InvalidateControl();
  }

  // ----- Symbols ---------------------------------------------------------------------
  BSTR GetSymbolList() {
    const CString list = m_quotes.SecSymbolList();
    // Allocated by byte length because the symbols are divided by zeros. The caller owns the
    // result.
    return SysAllocStringByteLen(list.GetString(), static_cast<uint32_t>(list.GetLength()));
  }
  void SetSymbolList(const VARIANT* v) {
    // Checked before anything changes, so a wrong type leaves the present symbols in place.
    if (v->vt != VT_BSTR) platform::ole::throwDispatchError(DISP_E_TYPEMISMATCH);
    // setSymbols can show a message box, which keeps messages flowing, so a second call may arrive
    // during the first. It is ignored.
    if (m_busy) return;
    // A null string has byte length 0, so it is not read and simply empties the list.
    setSymbols(reinterpret_cast<const char*>(v->bstrVal), SysStringByteLen(v->bstrVal));
    SetModifiedFlag();
    InvalidateControl();
    // Reports the optimal height for the present rows to the container.
    fireSizeChange();
  }

  // ----- Rows --------------------------------------------------------------------------
  LONG GetRowsSymbol() { return m_rows.rows[0]; }
  void SetRowsSymbol(LONG n) {
    // Rearranging moves or removes items, so the hover pointer goes first.
    forgetHover();
    m_rows.rearrange(TickerRows::kQuotes, n);
  }
  LONG GetRowsNews() { return m_rows.rows[1]; }
  void SetRowsNews(LONG n) {
    forgetHover();
    m_rows.rearrange(TickerRows::kHeadlines, n);
  }
  LONG GetNewsHeadline() { return m_rows.headlinesShown ? 1 : 0; }
  void SetNewsHeadline(LONG v) {
    forgetHover();
    m_rows.putNewsHeadline(v);
  }
  LONG GetSpeed() { return m_rows.speed; }
  void SetSpeed(LONG v) {
    // The range matches the four speed entries of the menu; at 0 the strip stands still.
    if (v < 0 || v > 3) platform::ole::throwDispatchError(E_INVALIDARG);
    m_rows.speed = static_cast<int>(v);
    SetModifiedFlag();
  }
  LONG GetDirection() { return m_rows.reverse ? 1 : 0; }
  void SetDirection(LONG v) {
    m_rows.reverse = v != 0;
    SetModifiedFlag();
  }
  LONG GetHeight(LONG* minH, LONG* maxH, LONG* incH) {
    // The heights depend on the style, which may not exist before the first paint.
    buildStyle();
    const TickerRows::Heights h = m_rows.heights(m_style);
    if (minH) *minH = h.minH;
    if (maxH) *maxH = h.maxH;
    if (incH) *incH = h.incH;
    return h.optimal;
  }
  intptr_t GetContextMenu() {
    // The loaded menu belongs to m_menu and replaces the one from the last call. The handle
    // returned is its submenu, so it becomes invalid with the next call or when contextMenu cleans
    // up.
    if (m_menu) ::DestroyMenu(m_menu);
    m_menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(3));
    if (!m_menu) return 0;
    HMENU sub = ::GetSubMenu(m_menu, 0);
    auto check = [&](UINT id, bool on) { ::CheckMenuItem(m_menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(46001, m_rows.reverse);
    // The speed is added to the first entry's id: speed 2 checks 46202.
    check(46200 + static_cast<UINT>(m_rows.speed), true);
    check(46003, m_rows.headlinesShown);
    return reinterpret_cast<intptr_t>(sub);
  }
  // The dispatch entry needs a setter, so writing the ContextMenu property ends here in an error.
  void SetNotSupported(intptr_t) { platform::ole::throwDispatchError(DISP_E_MEMBERNOTFOUND); }
  LONG Load(IUnknown* stream) { return static_cast<LONG>(withStream(stream, false)); }
  LONG Save(IUnknown* stream) { return static_cast<LONG>(withStream(stream, true)); }

  // The headline search's callback: the user value is a control only while
  // one lives at that address.
  static int OnHeadline(RTNewsHeadline* headline, int action, RTNewsItem*, int, uintptr_t user) {
    auto* self = reinterpret_cast<CZEVTickerCtrl*>(user);
    // The address is only compared with the set here and is not followed until it has been found.
    if (!headline || !liveControls().count(self)) return 1;
    if (action == ARTICLE_ADDED) self->m_rows.headlineAdded(new ZEV_NewsItem(headline));
    else if (action == ARTICLE_REMOVED) self->m_rows.headlineRemoved(headline);
    return 1;
  }

  // ----- Server events --------------------------------------------------------------
  // The run time calls in from outside the module's state.
  void OnServerConnect(int) override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Collection stops first so that no headline comes in while the lists are emptied. The
    // headline items go before the headlines they point to.
    m_news.StopNewsCollection();
    forgetHover();
    m_rows.deleteHeadlineItems();
    m_news.RemoveAllHeadlines();
    m_rows.clearQuoteContainers();
    m_quotes.SecRequest(0, -1);
    // The quote items survive a reconnect; they were taken out of the rows above and queue up
    // again from the start.
    for (size_t i = 0; i < m_quotes.size(); ++i) m_rows.waiting(TickerRows::kQuotes).push_back(m_quotes.item(i));
    // An offset of the full client width puts the start of the strip at the right edge.
    m_rows.offset = m_clientWidth;
    m_rows.connected = true;
    if (newsEntitled()) m_news.StartNewsCollection(0, SERVICE_NONE);
    InvalidateControl();
    setStatus(210);
  }
  void OnServerDisconnect() override {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    m_news.StopNewsCollection();
    m_rows.connected = false;
    // The items stay on screen; only the status changes. With id 211 a click on it asks the host
    // to connect.
    setStatus(211);
  }

  // ----- Window ------------------------------------------------------------------------
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override {
    buildStyle();
    HDC h = dc->GetSafeHdc();
    ::FillRect(h, &bounds, m_style.backgroundBrush);
    // The background is painted even now, but the rows may be half rebuilt and are left alone.
    if (m_busy) return;
    ::SetBkColor(h, m_style.background);
    const RECT clip = invalid;
    // An empty invalid rectangle is passed as no clip.
    m_rows.draw(TickerDrawInfo{h, bounds}, m_style, invalid.IsRectEmpty() ? nullptr : &clip);
    hoverFrame(h);
  }

  // The rows follow the visible part first, then the window its position.
  // A move that keeps the window's size sends no WM_SIZE, so the rows are
  // laid out again for the window's own size when the clip's differed.
  BOOL OnSetObjectRects(LPCRECT position, LPCRECT clip) override {
    if (clip) resize(clip->right - clip->left, clip->bottom - clip->top);
    const BOOL moved = COleControl::OnSetObjectRects(position, clip);
    RECT client{0, 0, 0, 0};
    if (GetSafeHwnd() && ::GetClientRect(GetSafeHwnd(), &client) &&
        (client.right != m_clientWidth || client.bottom != m_clientHeight))
      resize(client.right, client.bottom);
    return moved;
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CREATE: {
        const LRESULT r = COleControl::WindowProc(message, wParam, lParam);
        // The base class handles WM_CREATE first; then the timer starts on the window.
        SetTimer(kTimer, kTickMs);
        return r;
      }
      case WM_DESTROY:
        KillTimer(kTimer);
        break;
      case WM_TIMER:
        // Timers with other ids go on to the base class.
        if (wParam == kTimer) {
          tick();
          return 0;
        }
        break;
      case WM_SIZE:
        resize(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        break;
      case WM_LBUTTONDOWN:
        click(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        return 0;
      case WM_MOUSEMOVE:
        hoverTest(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        return 0;
      case WM_COMMAND:
        // command() returns false for ids it does not know, and those reach the base class.
        if (command(LOWORD(wParam))) return 0;
        break;
      case WM_CONTEXTMENU: {
        // The casts keep the sign, since a monitor left of or above the main one has negative
        // coordinates: the word 0xFFFF must become -1, not 65535.
        const POINT screen{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        POINT at = screen;
        RECT client;
        GetClientRect(&client);
        // Our menu opens for points in the client area; other requests are left to the base class.
        if (::ScreenToClient(GetSafeHwnd(), &at) && ::PtInRect(&client, at)) {
          contextMenu(screen);
          return 0;
        }
        break;
      }
      default:
        break;
    }
    return COleControl::WindowProc(message, wParam, lParam);
  }

 private:
  void putColour(DISPID id, OLE_COLOR& field, OLE_COLOR c) {
    // The container may refuse the change, so it is asked before the field is written; it is told
    // of the change only after the new value is in place.
    if (!BoundPropertyRequestEdit(id)) platform::ole::throwDispatchError(S_FALSE);
    field = c;
    SetModifiedFlag();
    discardStyle();
    BoundPropertyChanged(id);
    InvalidateControl();
  }

  void buildStyle() {
    if (m_style.built) return;
    IFont* own = &InternalGetFont();
    IFont* normal = nullptr;
    IFont* bold = nullptr;
    // Works on two clones, so setting bold on or off does not touch the control's own font.
    own->Clone(&normal);
    own->Clone(&bold);
    normal->put_Bold(FALSE);
    bold->put_Bold(TRUE);
    HFONT hn = nullptr, hb = nullptr;
    // These handles belong to the font objects, which is why the objects are kept in members for
    // as long as the style uses the handles.
    normal->get_hFont(&hn);
    bold->get_hFont(&hb);
    m_normalFont.reset(normal);
    m_boldFont.reset(bold);
    auto colour = [](OLE_COLOR c) {
      // Black remains if the colour cannot be translated.
      COLORREF out = 0;
      OleTranslateColor(c, nullptr, &out);
      return out;
    };
    m_style.build(hn, hb, colour(m_back), colour(m_fore), colour(m_gain), colour(m_loss), moduleIcon(208));
    m_style.onlineIcon = moduleIcon(210);
    m_style.offlineIcon = moduleIcon(211);
  }
  void discardStyle() {
    // The style goes before the fonts, because it holds their handles.
    m_style.discard();
    m_normalFont.reset();
    m_boldFont.reset();
  }

  void setSymbols(const char* bytes, size_t n) {
    // The message box below lets timer and paint messages in; this flag keeps tick and OnDraw away
    // from the unfinished lists.
    m_busy = true;
    forgetHover();
    m_news.StopNewsCollection();
    // Pointers go before what they point to: the containers before m_quotes, the headline items
    // before the headlines.
    m_rows.clearQuoteContainers();
    m_rows.deleteHeadlineItems();
    m_news.RemoveAllHeadlines();
    m_quotes.Clear();
    const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_QUOTE_SYMBOLS);
    size_t at = 0;
    while (at < n && bytes[at]) {
      // At the limit the user gets one message and the rest is dropped; the symbols already taken
      // stay.
      if (limit != CDataServiceRights::kUnlimited && m_quotes.size() >= limit) {
        tickerMessageBox(130);
        break;
      }
      // Bounded by the bytes that remain, so a last symbol without its closing zero is still read
      // correctly.
      const size_t len = strnlen(bytes + at, n - at);
      RTSec_Base* item = m_quotes.OnSecCreateNew();
      item->SetSymbol(CString(bytes + at, static_cast<int>(len)));
      m_quotes.push_back(item);
      at += len + 1;
    }
    m_quotes.SecRequest(0, -1);
    // Queued only once the list is complete, in the order of the symbols.
    for (size_t i = 0; i < m_quotes.size(); ++i) m_rows.waiting(TickerRows::kQuotes).push_back(m_quotes.item(i));
    m_news.SetMaxHeadlinesToArchive(50);
    if (newsEntitled()) m_news.StartNewsCollection(0, SERVICE_NONE);
    m_rows.offset = m_clientWidth;
    m_busy = false;
  }

  // Service boolean 3: the plan carries news.
  static bool newsEntitled() { return g_appDataServiceRights.GetServiceBoolean(static_cast<ServiceBoolean>(3)) != 0; }

  static std::set<CZEVTickerCtrl*>& liveControls() {
    // A static inside the function exists from its first use, so it does not depend on the order
    // in which globals are constructed.
    static std::set<CZEVTickerCtrl*> live;
    return live;
  }

  void setStatus(UINT id) {
    m_status.setText(id, moduleString(id), moduleIcon(id));
    // Item positions are relative to the strip and the offset turns them into window positions: x
    // 40 at offset -10 lies at 30.
    RECT box{m_status.x + m_rows.offset, m_status.y, m_status.x + m_rows.offset + m_status.width,
             m_status.y + m_status.height};
    if (GetSafeHwnd()) ::InvalidateRect(GetSafeHwnd(), &box, TRUE);
  }

  void fireSizeChange() {
    LONG minH = 0, maxH = 0, incH = 0;
    LONG optimal = GetHeight(&minH, &maxH, &incH);
    // Without a usable height the container is told 32.
    if (optimal <= 0) optimal = 32;
    FireEvent(kEventSizeChange, reinterpret_cast<const BYTE*>(VTS_INT_PTR VTS_I4 VTS_I4),
              reinterpret_cast<intptr_t>(GetSafeHwnd()), 0L, optimal);
  }

  bool mouseOver() {
    POINT p;
    // True only if this very window is the topmost at the cursor; another window covering it makes
    // the answer false.
    return ::GetCursorPos(&p) && ::WindowFromPoint(p) == GetSafeHwnd();
  }

  // Moves the strip by one step. The offset and the pixels must move by the same amount, or items
  // already painted would no longer lie where hit tests and the hover frame expect them.
  void tick() {
    if (m_rows.speed != 0 && !m_busy) {
      buildStyle();
      const int step = m_rows.step(mouseOver());
      m_rows.offset += step;
      RECT client;
      GetClientRect(&client);
      ::ScrollWindow(GetSafeHwnd(), step, 0, &client, &client);
      m_clientWidth = client.right;
      m_clientHeight = client.bottom;
      // Placing items needs a device context to measure with, not one to paint on, so a memory
      // context is enough.
      HDC measure = ::CreateCompatibleDC(nullptr);
      m_rows.place(TickerDrawInfo{measure, client}, m_style, m_clientWidth);
      // A hovered item that scrolled out may be gone by now; its frame left with it.
      if (m_hover && !m_rows.onScreen(m_hover)) m_hover = nullptr;
      ::DeleteDC(measure);
      ::UpdateWindow(GetSafeHwnd());
      POINT cursor;
      // Items move under a resting mouse, which sends no message, so the hover is tested again on
      // each step.
      if (mouseOver() && ::GetCursorPos(&cursor) && ::ScreenToClient(GetSafeHwnd(), &cursor)) {
        hoverTest(cursor.x, cursor.y);
      } else if (m_hover) {
        // Drawn while m_hover is still set, since this second XOR is what removes the frame.
        hoverFrame(nullptr);
        m_hover = nullptr;
      }
    }
    // A slow tick must not cause a burst of catch-up ticks.
    MSG m;
    // Takes out timer messages that came due during the work above.
    while (::PeekMessage(&m, GetSafeHwnd(), WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
  }

  void resize(int w, int h) {
    m_clientWidth = w;
    m_clientHeight = h;
    buildStyle();
    forgetHover();
    // When the rows report a change, the strip starts again from the right edge.
    if (m_rows.resize(h, m_style)) m_rows.offset = m_clientWidth;
  }

  // A white XOR frame around the hovered item: drawing it twice removes it.
  void hoverFrame(HDC given) {
    if (!m_hover || !GetSafeHwnd()) return;
    // A context passed in by OnDraw stays the caller's; one fetched here is released at the end.
    HDC dc = given ? given : ::GetDC(GetSafeHwnd());
    const int old = ::SetROP2(dc, R2_XORPEN);
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    GdiSelection oldPen = ::SelectObject(dc, pen);
    GdiSelection oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const int left = m_hover->x + m_rows.offset;
    ::Rectangle(dc, left, m_hover->y, left + m_hover->width, m_hover->y + m_hover->height);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::SetROP2(dc, old);
    if (!given) ::ReleaseDC(GetSafeHwnd(), dc);
  }
  void hoverTest(int x, int y) {
    ZEV_TickerItem* item = m_rows.hit(x, y);
    // Needed for more than speed: drawing the frame again on the same item would erase it.
    if (item == m_hover) return;
    // The first call removes the old item's frame and the second draws the new one's. With no
    // item, hoverFrame does nothing.
    hoverFrame(nullptr);
    m_hover = item;
    hoverFrame(nullptr);
  }
  // Items are about to be deleted or moved away: forget the hovered one (the
  // whole window is repainted).
  void forgetHover() { m_hover = nullptr; }

  void click(int x, int y) {
    ZEV_TickerItem* item = m_rows.hit(x, y);
    if (!item) return;
    switch (item->kind()) {
      case TickerItemKind::Quote: {
        // kind() has already settled the type, so a static cast is enough.
        auto* q = static_cast<ZEV_TickerSec*>(item);
        FireEvent(kEventSymbolGlance, reinterpret_cast<const BYTE*>(VTS_BSTR), q->GetSymbol().GetString());
        break;
      }
      case TickerItemKind::Text: {
        const uint32_t id = static_cast<ZEV_TickerString*>(item)->stringId();
        // Posted, not sent, so the host acts after this click has been handled. The connected
        // status, 210, has no action.
        if (id == 211) ::PostMessage(topLevel(), WM_COMMAND, kCommandConnect, 0);
        else if (id == 995) ::PostMessage(topLevel(), WM_COMMAND, kCommandAbout, 0);
        break;
      }
      case TickerItemKind::News: {
        // A handle, never the headline's address: the headline may go.
        const RTNewsHandle handle = RTNewsHeadlineHandle(static_cast<ZEV_NewsItem*>(item)->headline());
        if (handle) FireEvent(kEventNews, reinterpret_cast<const BYTE*>(VTS_INT_PTR), static_cast<intptr_t>(handle));
        break;
      }
    }
  }
  HWND topLevel() {
    // Climbs until a window has no parent or owner; that one receives the commands.
    HWND h = GetSafeHwnd();
    while (HWND p = ::GetParent(h)) h = p;
    return h;
  }
  // The menu of ContextMenu at the screen point; the choice comes back as
  // a command.
  void contextMenu(POINT screen) {
    // Switched before GetContextMenu, which loads the menu from the current module's resources.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (auto sub = reinterpret_cast<HMENU>(GetContextMenu()))
      ::TrackPopupMenu(sub, TPM_RIGHTBUTTON, screen.x, screen.y, 0, GetSafeHwnd(), nullptr);
    // TrackPopupMenu has returned by now, so the menu is no longer on display and can go.
    if (m_menu) ::DestroyMenu(m_menu);
    m_menu = nullptr;
    m_busy = false;
  }
  // "&Properties": the container shows the frame when it can, else the
  // control opens one itself over its pages.
  void showProperties() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (IOleControlSite* site = GetControlSite(); site && SUCCEEDED(site->ShowPropertyFrame())) return;
    RECT r{0, 0, 0, 0};
    GetWindowRect(&r);
    // FALSE asks for the pointer without a reference, so nothing is released here.
    IUnknown* self = GetIDispatch(FALSE);
    OleCreatePropertyFrame(GetSafeHwnd(), r.left, r.top, "ZEV Ticker", 1, &self, ULONG(std::size(kPages)), kPages, 0, 0,
                           nullptr);
  }
  // Handles the menu's choices and returns false for ids that are not its own. The speed entries
  // map back by subtraction: 46203 gives speed 3.
  bool command(UINT id) {
    if (id == 46000) showProperties();
    else if (id == 46001) m_rows.reverse = !m_rows.reverse;
    else if (id >= 46200 && id <= 46203) m_rows.speed = static_cast<int>(id - 46200);
    else if (id == 46003) toggleHeadlines();
    else return false;
    return true;
  }
  void toggleHeadlines() {
    if (!newsEntitled()) {
      tickerMessageBox(129);
      m_rows.headlinesShown = false;
      return;
    }
    // Read before the switch, as putNewsHeadline may rearrange the rows.
    const int quoteRows = m_rows.rows[0];
    m_rows.putNewsHeadline(m_rows.headlinesShown ? 0 : 1);
    // The container hears of a new size only when headlines were just turned on and there was at
    // most one quote row.
    if (m_rows.headlinesShown && quoteRows <= 1) fireSizeChange();
  }

  HRESULT withStream(IUnknown* unknown, bool save) {
    // Both checks throw before a stream reference is held, so nothing is left to release.
    if (!unknown) platform::ole::throwDispatchError(E_POINTER);
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IStream, &p)) || !p) platform::ole::throwDispatchError(E_NOINTERFACE);
    auto* stream = static_cast<IStream*>(p);
    const HRESULT hr = save ? SaveState(stream, TRUE) : LoadState(stream);
    stream->Release();
    return hr;
  }

  // COM fonts are given back with Release, not deleted, so the smart pointers need this deleter.
  struct FontRelease {
    void operator()(IFont* f) const {
      if (f) f->Release();
    }
  };

  // Colours are stored as blue, green, red from the high byte down: 0x00FF0000 for gains is blue
  // and 0x000000FF for losses is red.
  OLE_COLOR m_back = 0x00FFFFE1;
  OLE_COLOR m_fore = 0;
  OLE_COLOR m_gain = 0x00FF0000;
  OLE_COLOR m_loss = 0x000000FF;
  // Declared before m_rows, which takes their addresses, so they are constructed earlier and
  // destroyed later.
  ZEV_TickerString m_title, m_status;
  TickerRows m_rows{&m_title, &m_status};
  TickerQuotes m_quotes;
  // The control's own address is the user value that OnHeadline gets back and looks up in
  // liveControls().
  RTNewsItem m_news{"*", 1, 0, 1, 10, 1, 0, nullptr, 0, &CZEVTickerCtrl::OnHeadline, reinterpret_cast<uintptr_t>(this)};
  TickerDrawStyle m_style;
  std::unique_ptr<IFont, FontRelease> m_normalFont, m_boldFont;
  HMENU m_menu = nullptr;
  // Points to an item without owning it, so it must be cleared before that item can be deleted.
  ZEV_TickerItem* m_hover = nullptr;
  bool m_busy = false;
  // The size last seen by resize or tick. The width is also where a restarted strip begins.
  int m_clientWidth = 0;
  int m_clientHeight = 0;
};

BEGIN_DISPATCH_MAP(CZEVTickerCtrl, COleControl)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "BackColor", kDispBackColor, GetBackColor, SetBackColor, VT_UI4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "ForeColor", kDispForeColor, GetForeColor, SetForeColor, VT_UI4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "GainColor", kDispGainColor, GetGainColor, SetGainColor, VT_UI4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "LossColor", kDispLossColor, GetLossColor, SetLossColor, VT_UI4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "SymbolList", kDispSymbolList, GetSymbolList, SetSymbolList, VT_BSTR)
  DISP_FUNCTION_ID(CZEVTickerCtrl, "Load", kDispLoad, Load, VT_I4, VTS_UNKNOWN)
  DISP_FUNCTION_ID(CZEVTickerCtrl, "Save", kDispSave, Save, VT_I4, VTS_UNKNOWN)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "RowsSymbol", kDispRowsSymbol, GetRowsSymbol, SetRowsSymbol, VT_I4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "RowsNews", kDispRowsNews, GetRowsNews, SetRowsNews, VT_I4)
  DISP_FUNCTION_ID(CZEVTickerCtrl, "GetHeight", kDispGetHeight, GetHeight, VT_I4, VTS_PI4 VTS_PI4 VTS_PI4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "ContextMenu", kDispContextMenu, GetContextMenu, SetNotSupported, VT_INT_PTR)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "NewsHeadline", kDispNewsHeadline, GetNewsHeadline, SetNewsHeadline, VT_I4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "Speed", kDispSpeed, GetSpeed, SetSpeed, VT_I4)
  DISP_PROPERTY_EX_ID(CZEVTickerCtrl, "Direction", kDispDirection, GetDirection, SetDirection, VT_I4)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CZEVTickerCtrl, kProgId, 0xBBA04EF4, 0xA9F0, 0x47DC, 0xBB, 0xEE, 0xF0, 0xE7, 0xD5, 0x58, 0xB4,
                       0xBA)

// The module registers from its tables, not through its factories.
BOOL CZEVTickerCtrl::CZEVTickerCtrlFactory::UpdateRegistry(BOOL) { return FALSE; }

}  // namespace

// These two let the property page use this module's strings and message box without knowing the
// control's class.
CString zevticker::moduleText(UINT id) { return moduleString(id); }
int zevticker::moduleMessageBox(UINT id, UINT style) { return tickerMessageBox(id, style); }

ZEV_OLE_CONTROL_MODULE(theApp)

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // The caller is outside the module; without the switch the instance handle below could be
  // another module's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return platform::ole::registerModuleTables(AfxGetModuleState()->m_hCurrentInstanceHandle, {101, 110});
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  platform::ole::unregisterModuleTables(AfxGetModuleState()->m_hCurrentInstanceHandle, {101, 110});
  return S_OK;
}
