/*
 * Runs the ticker bar: a docked or floating window with a rebar, each of whose bands holds one
 * ticker control. The controls' events reach the rebar, which passes them to the bar, and the bar
 * asks its host for quotes, stories and the connection. Heights flow the other way round from most
 * windows: a control or band changes, the rebar reports its new height, and layout fits the bar to
 * it. The flag m_busy keeps the sizing done here from starting another layout. Settings are read
 * when the dialog opens and written by close, while the controls still exist.
 */
#include "taskbar/tickerbar.h"

#include <algorithm>

#include "platform/ole/variant.h"
#include "rt/rtserver.h"
#include "shell/privatelabel/private_label_names.h"
#include "ticker/tickerctrl_ids.h"

namespace taskbar {

namespace {

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

constexpr int kMenuTextMax = 200;
// Common-control styles of the rebar.
constexpr DWORD CCS_ADJUSTABLE = 0x0020;
constexpr DWORD CCS_NODIVIDER = 0x0040;

bool isSeparator(HMENU menu, int pos) {
  return (::GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

// The groups of a menu: runs of items between pairs of adjacent separators.
std::vector<std::vector<int>> menuGroups(HMENU menu) {
  // Starts with one group, so a null menu gives one empty group. For A, separator, B, two
  // separators, C the groups are positions 0, 1, 2 and position 5: a single separator stays an
  // item, a pair is dropped and starts the next group.
  std::vector<std::vector<int>> groups(1);
  const int n = menu ? ::GetMenuItemCount(menu) : 0;
  for (int i = 0; i < n; ++i) {
    if (isSeparator(menu, i) && i + 1 < n && isSeparator(menu, i + 1)) {
      groups.emplace_back();
      ++i;
      continue;
    }
    groups.back().push_back(i);
  }
  return groups;
}

// A submenu is not cloned: the new item refers to the same handle as the old. A menu filled here
// must have its items removed before it is destroyed, or the source's submenus go with it.
void copyItem(HMENU into, HMENU from, int pos) {
  const UINT state = ::GetMenuState(from, static_cast<UINT>(pos), MF_BYPOSITION);
  if (state & MF_SEPARATOR) {
    ::AppendMenu(into, MF_SEPARATOR, 0, nullptr);
    return;
  }
  char text[kMenuTextMax + 1] = {};
  ::GetMenuString(from, static_cast<UINT>(pos), text, kMenuTextMax, MF_BYPOSITION);
  const UINT flags = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK | MF_MENUBREAK | MF_MENUBARBREAK);
  if (HMENU sub = ::GetSubMenu(from, pos))
    ::AppendMenu(into, MF_POPUP | flags, reinterpret_cast<UINT_PTR>(sub), text);
  else
    ::AppendMenu(into, MF_STRING | flags, ::GetMenuItemID(from, pos), text);
}

}  // namespace

// Joins the menus section by section. With A, B | C in the first and X | Y in the second, the
// result is A, B, X, C, Y; sections that just one menu has are copied alone. No separators are
// added between sections.
void mergeMenuGroups(HMENU into, HMENU first, HMENU second) {
  const auto a = menuGroups(first), b = menuGroups(second);
  for (size_t g = 0; g < std::max(a.size(), b.size()); ++g) {
    if (g < a.size())
      for (int pos : a[g]) copyItem(into, first, pos);
    if (g < b.size())
      for (int pos : b[g]) copyItem(into, second, pos);
  }
}

// ----- The ticker control of a band --------------------------------------------------------

BOOL CZEV_TickerCtrl::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CreateControl(zevticker::kTickerClass, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Borrows the control's interface without taking a reference. Without a control the driver holds
// null, so callers test m_lpDispatch before they use it.
COleDispatchDriver CZEV_TickerCtrl::driver() {
  COleControl* c = AfxControlOf(this);
  return COleDispatchDriver(c ? c->GetIDispatch(FALSE) : nullptr, FALSE);
}

bool CZEV_TickerCtrl::Load(IStream* stream) {
  COleDispatchDriver d = driver();
  // Starts as a failure code: success needs both the call to go through and the control to answer
  // with success.
  LONG result = -1;
  return d.m_lpDispatch &&
         SUCCEEDED(d.InvokeHelper(zevticker::kDispLoad, DISPATCH_METHOD, VT_I4, &result,
                                  reinterpret_cast<const BYTE*>(VTS_UNKNOWN), static_cast<IUnknown*>(stream))) &&
         SUCCEEDED(result);
}

bool CZEV_TickerCtrl::Save(IStream* stream) {
  COleDispatchDriver d = driver();
  LONG result = -1;
  return d.m_lpDispatch &&
         SUCCEEDED(d.InvokeHelper(zevticker::kDispSave, DISPATCH_METHOD, VT_I4, &result,
                                  reinterpret_cast<const BYTE*>(VTS_UNKNOWN), static_cast<IUnknown*>(stream))) &&
         SUCCEEDED(result);
}

// Returns the height the control prefers and fills in its limits and step. Without a control all
// four are 0.
LONG CZEV_TickerCtrl::GetHeight(LONG* minH, LONG* maxH, LONG* incH) {
  COleDispatchDriver d = driver();
  LONG optimal = 0;
  *minH = *maxH = *incH = 0;
  if (d.m_lpDispatch)
    d.InvokeHelper(zevticker::kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal,
                   reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4), minH, maxH, incH);
  return optimal;
}

HMENU CZEV_TickerCtrl::ContextMenu() {
  COleDispatchDriver d = driver();
  intptr_t menu = 0;
  if (d.m_lpDispatch) d.GetProperty(zevticker::kDispContextMenu, VT_INT_PTR, &menu);
  return reinterpret_cast<HMENU>(menu);
}

// ----- The rebar ---------------------------------------------------------------------------

BOOL CZEV_RebarCtrl::Create(CWnd* parent, const RECT& r) {
  // The id given here is what OnNotify compares to recognise the rebar's notifications.
  return CreateEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, "",
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE | RBS_BANDBORDERS |
                      RBS_VARHEIGHT | CCS_NODIVIDER | CCS_ADJUSTABLE,
                  r.left, r.top, width(r), height(r), parent->GetSafeHwnd(),
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(kRebarId)));
}

// The rebar is the parent of the ticker controls, so their events arrive here and are handed on to
// the bar.
BOOL CZEV_RebarCtrl::OnSymbolGlance(LPCTSTR symbol) {
  m_bar->onSymbolGlance(symbol ? symbol : "");
  return TRUE;
}

BOOL CZEV_RebarCtrl::OnNews(intptr_t headline) {
  m_bar->onNews(headline);
  return TRUE;
}

BOOL CZEV_RebarCtrl::OnSizeChange(intptr_t window, LONG, LONG y) {
  m_bar->onSizeChange(reinterpret_cast<HWND>(window), y);
  return TRUE;
}

// The tickers share one control id, so a single entry per event serves them all. Where it matters
// which ticker spoke, the event carries its window.
BEGIN_EVENTSINK_MAP(CZEV_RebarCtrl, CWnd)
  ON_EVENT(CZEV_RebarCtrl, kTickerId, zevticker::kEventSymbolGlance, OnSymbolGlance, VTS_BSTR)
  ON_EVENT(CZEV_RebarCtrl, kTickerId, zevticker::kEventNews, OnNews, VTS_INT_PTR)
  ON_EVENT(CZEV_RebarCtrl, kTickerId, zevticker::kEventSizeChange, OnSizeChange, VTS_INT_PTR VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

// ----- The bar -----------------------------------------------------------------------------

ZEV_TickerBar::ZEV_TickerBar(std::string settingsFolder, TickerBarHost* host, CWnd* parent)
    : CAppBar(IDD_TICKERBAR, parent), m_settingsFolder(std::move(settingsFolder)), m_host(host) {}

// The tickers' windows are children of the rebar, so they go before it, and each window goes
// before its C++ object. After close nothing is left to do here.
ZEV_TickerBar::~ZEV_TickerBar() {
  for (auto& t : m_tickers)
    if (t->GetSafeHwnd()) t->DestroyWindow();
  m_tickers.clear();
  if (m_rebar && m_rebar->GetSafeHwnd()) m_rebar->DestroyWindow();
}

// Answers 0 before the rebar exists and after it has gone, so loops over the bands then do
// nothing.
int ZEV_TickerBar::bandCount() const {
  return m_rebar && m_rebar->GetSafeHwnd() ? static_cast<int>(m_rebar->SendMessage(RB_GETBANDCOUNT)) : 0;
}

// Finds the ticker through the band's child window. The user can drag bands into another order, so
// a band's index says nothing about a position in m_tickers.
CZEV_TickerCtrl* ZEV_TickerBar::tickerOfBand(int band) {
  if (band < 0 || band >= bandCount()) return nullptr;
  REBARBANDINFO info{};
  info.cbSize = sizeof info;
  info.fMask = RBBIM_CHILD;
  if (!m_rebar->SendMessage(RB_GETBANDINFO, static_cast<WPARAM>(band), reinterpret_cast<LPARAM>(&info))) return nullptr;
  for (auto& t : m_tickers)
    if (t->GetSafeHwnd() == info.hwndChild) return t.get();
  return nullptr;
}

BOOL ZEV_TickerBar::OnInitDialog() {
  // Held during set-up, when sizes and heights change many times; it is released just before the
  // one layout that counts.
  m_busy = true;
  if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_TICKER)))
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  setSizeIncrement(1, 1);
  setFlags(kAllowTopBottom | kAllowFloat);
  m_abs = APPBARSTATE{};
  m_abs.state = ABE_TOP;
  // The template's rectangle becomes the first floating position, so it is read before the bar is
  // docked.
  GetWindowRect(&m_abs.floating);
  CDialog::OnInitDialog();
  // A docked bar has no caption; the style goes before the first docking.
  ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  ApplyState(m_abs.state);
  SetWindowText(app::shownText("~%COMP Ticker").c_str());

  m_rebar = std::make_unique<CZEV_RebarCtrl>(this);
  m_rebar->Create(this, RECT{16, 0, ::GetSystemMetrics(SM_CXSCREEN), 10});
  m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
  REBARINFO info{sizeof(REBARINFO), RBIM_IMAGELIST, m_images};
  m_rebar->SendMessage(RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Makes the bar the receiver of the rebar's notifications, on which OnNotify relies.
  m_rebar->SendMessage(RB_SETPARENT, reinterpret_cast<WPARAM>(m_hWnd));

  // A missing or unreadable file, or one that yields no band, starts the bar with one new ticker.
  if (!loadSettings() || bandCount() == 0) addTicker();
  m_busy = false;
  layout();
  return TRUE;
}

// m_tickers owns the control; the returned pointer is borrowed and ends with destroyTicker or
// close. If the window cannot be created, the object is freed and null returned.
CZEV_TickerCtrl* ZEV_TickerBar::createTicker(const RECT& rect) {
  auto t = std::make_unique<CZEV_TickerCtrl>();
  if (!t->Create(m_rebar.get(), rect, kTickerId)) return nullptr;
  m_tickers.push_back(std::move(t));
  return m_tickers.back().get();
}

// The band comes by value because its child window and heights are overwritten with live ones. A
// stored record can hold neither: the window belongs to an earlier run, and the heights are the
// control's to state.
void ZEV_TickerBar::insertBand(REBARBANDINFO band, CZEV_TickerCtrl* ticker) {
  LONG minH = 0, maxH = 0, incH = 0;
  const LONG optimal = ticker->GetHeight(&minH, &maxH, &incH);
  band.cbSize = sizeof band;
  band.fMask |= RBBIM_CHILD | RBBIM_CHILDSIZE;
  band.hwndChild = ticker->GetSafeHwnd();
  band.cyMinChild = static_cast<UINT>(minH);
  band.cyChild = static_cast<UINT>(optimal);
  band.cyMaxChild = static_cast<UINT>(maxH);
  band.cyIntegral = static_cast<UINT>(incH);
  // A bitmap handle from a stored record means nothing in this process.
  band.hbmBack = nullptr;
  // Index -1 appends, so bands inserted in file order appear in file order.
  m_rebar->SendMessage(RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
}

void ZEV_TickerBar::addTicker() {
  if (!m_rebar) return;
  CZEV_TickerCtrl* t = createTicker(RECT{0, 0, 200, 32});
  if (!t) return;
  REBARBANDINFO band{};
  band.fMask = kNewBandMask;
  band.fStyle = kNewBandStyle;
  band.lpText = const_cast<LPSTR>("");
  band.cxMinChild = 200;
  band.cx = 200;
  insertBand(band, t);
  m_rebar->SendMessage(WM_LBUTTONUP, 0, 0);
}

void ZEV_TickerBar::destroyTicker(CZEV_TickerCtrl* ticker) {
  auto it = std::find_if(m_tickers.begin(), m_tickers.end(), [&](auto& t) { return t.get() == ticker; });
  if (it == m_tickers.end()) return;
  // Taken out of the list before its window is destroyed, so messages sent during the destruction
  // no longer find it there.
  std::unique_ptr<CZEV_TickerCtrl> gone = std::move(*it);
  m_tickers.erase(it);
  if (gone->GetSafeHwnd()) gone->DestroyWindow();
}

void ZEV_TickerBar::deleteCurrentTicker() {
  // The last ticker stays; the menu greys the command under the same condition.
  if (bandCount() < 2) return;
  // Looked up before the band is deleted, because afterwards the same index names the next band or
  // none.
  CZEV_TickerCtrl* t = tickerOfBand(m_currentBand);
  m_rebar->SendMessage(RB_DELETEBAND, static_cast<WPARAM>(m_currentBand));
  if (t) destroyTicker(t);
  // Deleting band 2 of bands 0 to 2 moves the current band to 1.
  m_currentBand = std::min(m_currentBand, bandCount() - 1);
}

// A control asks for a new height. The child sizes are read first and written back with just
// cyChild changed, so the minimum, maximum and step survive. If the rebar's height changes with
// it, its notification leads to layout.
void ZEV_TickerBar::onSizeChange(HWND window, LONG y) {
  for (int i = 0; i < bandCount(); ++i) {
    REBARBANDINFO info{};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE;
    m_rebar->SendMessage(RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    if (info.hwndChild != window) continue;
    info.fMask = RBBIM_CHILDSIZE;
    info.cyChild = static_cast<UINT>(y);
    m_rebar->SendMessage(RB_SETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    return;
  }
}

void ZEV_TickerBar::onSymbolGlance(const std::string& symbol) {
  if (m_host) m_host->showSymbol(m_rebar ? m_rebar->GetSafeHwnd() : m_hWnd, symbol);
}

void ZEV_TickerBar::onNews(intptr_t headline) {
  if (m_host) m_host->showStory(m_rebar.get(), headline);
}

// ----- The context menu --------------------------------------------------------------------

HMENU ZEV_TickerBar::buildContextMenu(HMENU* barMenu) {
  *barMenu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_TICKERMENU));
  HMENU popup = ::CreatePopupMenu();
  CZEV_TickerCtrl* t = tickerOfBand(m_currentBand);
  HMENU control = t ? t->ContextMenu() : nullptr;
  // The bar's items come from the second submenu of its resource and stand before the ticker's in
  // each section. Without a current ticker the menu holds the bar's items alone.
  mergeMenuGroups(popup, *barMenu ? ::GetSubMenu(*barMenu, 1) : nullptr, control);
  auto enable = [&](UINT id, bool on) { ::EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  auto check = [&](UINT id, bool on) { ::CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
  // The states are set on the merged popup, by command, so they hold wherever the merge put the
  // items.
  check(ID_APPBAR_AUTOHIDE, autoHide());
  // Auto-hide needs a screen edge, which a floating bar does not have.
  enable(ID_APPBAR_AUTOHIDE, !isFloating());
  check(ID_APPBAR_ALWAYSONTOP, alwaysOnTop());
  check(ID_APPBAR_FLOATING, isFloating());
  // Without a host the bar counts as not connected.
  const bool connected = m_host ? m_host->connected() : false;
  enable(ID_SERVER_CONNECT, !connected);
  enable(ID_SERVER_DISCONNECT, connected);
  enable(ID_TICKER_DELETE, bandCount() >= 2);
  return popup;
}

void ZEV_TickerBar::releaseContextMenu(HMENU popup, HMENU barMenu) {
  // The submenus belong to the menus they came from.
  while (::GetMenuItemCount(popup) > 0) ::RemoveMenu(popup, 0, MF_BYPOSITION);
  ::DestroyMenu(popup);
  // Destroys the loaded resource with its submenus, which the popup had merely borrowed. The
  // ticker's own menu is left alone.
  if (barMenu) ::DestroyMenu(barMenu);
}

void ZEV_TickerBar::showContextMenu() {
  HMENU barMenu = nullptr;
  HMENU popup = buildContextMenu(&barMenu);
  POINT p{0, 0};
  ::GetCursorPos(&p);
  ::TrackPopupMenu(popup, TPM_LEFTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
  // The menus can go at once: the chosen command has been posted to the bar as WM_COMMAND and
  // reaches OnCommand later, still aimed at m_currentBand.
  releaseContextMenu(popup, barMenu);
}

// ----- Layout ------------------------------------------------------------------------------

void ZEV_TickerBar::sizeRebarToClient() {
  if (!m_rebar || !m_rebar->GetSafeHwnd()) return;
  RECT c{0, 0, 0, 0};
  GetClientRect(&c);
  m_rebar->SetWindowPos(nullptr, 0, 0, width(c), height(c), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Docking or floating changes the client area, so the rebar is fitted to it again.
void ZEV_TickerBar::BarStateChanged(bool, int) { sizeRebarToClient(); }

// Makes the bar as high as its rebar needs. The guard is essential: the sizing below sends WM_SIZE
// and may change the rebar's height, and both lead back here.
void ZEV_TickerBar::layout() {
  if (m_busy || !m_rebar || !m_rebar->GetSafeHwnd()) return;
  m_busy = true;
  RECT r{0, 0, 0, 0};
  GetClientRect(&r);
  // Keeps the client's width and takes the rebar's height; the next call grows this to the whole
  // window. With a rebar of 40 and a frame of 3, top becomes -3, bottom 43 and the height 46.
  r.bottom = static_cast<LONG>(m_rebar->SendMessage(RB_GETBARHEIGHT));
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)));
  const int borders = 2 * ::GetSystemMetrics(SM_CYBORDER);
  if (isFloating()) {
    SetWindowPos(nullptr, 0, 0, width(r), height(r), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A caption lies above the client area, in the negative top, so r.bottom leaves it out of the
    // docked thickness. With bottom 43 and a border of 1 this gives 45.
    m_abs.dockedSize[ABE_TOP] = m_abs.dockedSize[ABE_BOTTOM] = r.bottom + borders;
  } else {
    // The new thickness for both edges is stored before ApplyState docks the bar again.
    m_abs.dockedSize[ABE_TOP] = m_abs.dockedSize[ABE_BOTTOM] = height(r);
    ApplyState(m_abs.state);
    // Prepares the height for a later floating, when a caption is added: top 100, caption 20,
    // borders 2 and bottom 43 give 165.
    m_abs.floating.bottom = m_abs.floating.top + ::GetSystemMetrics(SM_CYCAPTION) + borders + r.bottom;
  }
  m_busy = false;
}

// Lets the user choose the width while the bands decide the height. The rebar is first given the
// proposed width so it can wrap its bands, and its height is read after that. The edge opposite
// the dragged one stays: for a rectangle from 100 to 300 and a needed height of 60, dragging the
// bottom gives bottom 160, dragging the top gives top 240.
void ZEV_TickerBar::onSizing(UINT side, RECT* proposed) {
  if (!m_rebar || !m_rebar->GetSafeHwnd()) return;
  // The trial size below can change the rebar's height, and its notification must not resize the
  // bar in the middle of the drag.
  m_busy = true;
  // Adjusting an empty rectangle leaves just the frame, so its width and height are what the
  // window adds to its client area.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)));
  const int fw = width(frame), fh = height(frame);
  m_rebar->SetWindowPos(nullptr, 0, 0, width(*proposed) - fw, height(*proposed) - fh, SWP_NOZORDER | SWP_NOACTIVATE);
  const int h = static_cast<int>(m_rebar->SendMessage(RB_GETBARHEIGHT)) + fh;
  const int w = width(*proposed);
  if (side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT) proposed->left = proposed->right - w;
  if (side == WMSZ_RIGHT || side == WMSZ_TOPRIGHT || side == WMSZ_BOTTOMRIGHT) proposed->right = proposed->left + w;
  if (side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT) proposed->top = proposed->bottom - h;
  if (side == WMSZ_BOTTOM || side == WMSZ_BOTTOMLEFT || side == WMSZ_BOTTOMRIGHT) proposed->bottom = proposed->top + h;
  m_busy = false;
}

// ----- The settings file -------------------------------------------------------------------

namespace {

// Lets unique_ptr hold a COM reference by releasing it instead of deleting it, so every early
// return in saveSettings gives up its stream and storage.
struct Released {
  void operator()(IUnknown* u) const {
    if (u) u->Release();
  }
};
template <class T>
using Owned = std::unique_ptr<T, Released>;

}  // namespace

// Writes the dock state and band records to one stream and each ticker's own settings to a stream
// per band. The controls must still be alive, since each writes its own part. Any failure found on
// the way tells the user and returns before the commit.
bool ZEV_TickerBar::saveSettings() {
  if (!m_rebar || !m_rebar->GetSafeHwnd()) return false;
  const std::u16string path = platform::storage::widen(m_settingsFolder + "/" + kSettingsFile);
  IStorage* raw = nullptr;
  // The new document is built in memory and renamed over the old file at
  // its commit: a failure on the way leaves the old one.
  if (FAILED(StgCreateDocfile(reinterpret_cast<LPCOLESTR>(path.c_str()),
                              STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &raw)) ||
      !raw) {
    AfxMessageBox("Unable write to status file.");
    return false;
  }
  Owned<IStorage> storage(raw);
  IStream* c = nullptr;
  if (FAILED(storage->CreateStream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &c)) || !c) {
    AfxMessageBox("Failed to save status info.");
    return false;
  }
  Owned<IStream> contents(c);
  // Only a floating window has a floating rectangle to record; when docked, the remembered one
  // must not be replaced by the strip at the edge.
  if (isFloating()) GetWindowRect(&m_abs.floating);
  TickerSettings settings;
  settings.dock = m_abs;
  const int n = bandCount();
  for (int i = 0; i < n; ++i) {
    char text[kBandTextMax + 1] = {};
    REBARBANDINFO info{};
    info.cbSize = sizeof info;
    info.fMask = kAllBandFields;
    // The rebar copies the band's text into this buffer, so it has to be supplied together with
    // its size.
    info.lpText = text;
    info.cch = sizeof text;
    m_rebar->SendMessage(RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    BandEntry band;
    band.record = storedBandRecord(info);
    band.record.f[6] = 0;  // the text capacity was this process's buffer
    band.text = text;
    settings.bands.push_back(std::move(band));
  }
  bool ok = writeStream(contents.get(), writeContents(settings));
  contents.reset();
  for (int i = 0; i < n && ok; ++i) {
    IStream* s = nullptr;
    // Named by the band's place on screen, the same index as its record, so loadSettings can pair
    // the two again.
    const std::u16string name = bandStreamName(static_cast<size_t>(i));
    if (FAILED(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s)) || !s) {
      ok = false;
      break;
    }
    Owned<IStream> stream(s);
    if (CZEV_TickerCtrl* t = tickerOfBand(i)) t->Save(stream.get());
  }
  if (!ok) {
    AfxMessageBox("Failed to save status info.");
    return false;
  }
  if (FAILED(storage->Commit(0))) {
    AfxMessageBox("Unable write to status file.");
    return false;
  }
  return true;
}

// Answers false when nothing usable was read, and OnInitDialog then adds a ticker. Bands are
// rebuilt in file order, each from its record and its stream.
bool ZEV_TickerBar::loadSettings() {
  const std::u16string path = platform::storage::widen(m_settingsFolder + "/" + kSettingsFile);
  IStorage* raw = nullptr;
  if (FAILED(StgOpenStorage(reinterpret_cast<LPCOLESTR>(path.c_str()), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                            nullptr, 0, &raw)) ||
      !raw)
    return false;
  Owned<IStorage> storage(raw);
  IStream* c = nullptr;
  if (FAILED(storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &c)) || !c) return false;
  std::string bytes;
  const bool read = readStream(c, &bytes);
  c->Release();
  TickerSettings settings;
  settings.dock = m_abs;
  // The bar's state is replaced after the whole stream has parsed, so a bad file leaves the
  // defaults of OnInitDialog in force.
  if (!read || !parseContents(bytes, &settings)) return false;
  m_abs = settings.dock;
  ApplyState(m_abs.state);
  for (size_t i = 0; i < settings.bands.size(); ++i) {
    CZEV_TickerCtrl* t = createTicker(RECT{0, 0, 100, 40});
    // A control that cannot be created costs its own band; the others are still restored.
    if (!t) continue;
    IStream* s = nullptr;
    const std::u16string name = bandStreamName(i);
    if (SUCCEEDED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) && s) {
      // Loaded before insertBand, which asks the control for its heights. A band whose stream is
      // missing is still inserted, with the control as created.
      t->Load(s);
      s->Release();
    }
    REBARBANDINFO band = rebarBandFromFile(settings.bands[i].record);
    // Points into settings, which outlives the insertion; the text is kept beside the record, so
    // its flag is added here.
    band.lpText = const_cast<LPSTR>(settings.bands[i].text.c_str());
    band.fMask |= RBBIM_TEXT;
    insertBand(band, t);
  }
  return true;
}

// ----- Messages ----------------------------------------------------------------------------

void ZEV_TickerBar::close() {
  // Must come first: saving counts the bands and has each control write itself, and both are gone
  // a few lines later.
  saveSettings();
  for (auto& t : m_tickers)
    if (t->GetSafeHwnd()) t->DestroyWindow();
  m_tickers.clear();
  if (m_rebar && m_rebar->GetSafeHwnd()) m_rebar->DestroyWindow();
  m_rebar.reset();
  // Ends the modal loop, and with it DoModal returns to the program's start-up code.
  EndDialog(1);
}

BOOL ZEV_TickerBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // These commands come from the ticker's part of the merged menu and go to the ticker whose band
  // was clicked. They are used up here even when that band has no ticker.
  if (id >= kControlCommandFirst && id <= kControlCommandLast) {
    if (CZEV_TickerCtrl* t = tickerOfBand(m_currentBand)) t->SendMessage(WM_COMMAND, id, 0);
    return TRUE;
  }
  switch (id) {
    case ID_TICKER_EXIT: close(); return TRUE;
    case ID_TICKER_NEW: addTicker(); return TRUE;
    case ID_TICKER_DELETE: deleteCurrentTicker(); return TRUE;
    case ID_TICKER_MENU: showContextMenu(); return TRUE;
    case ID_SERVER_CONNECT:
    case ID_SERVER_DISCONNECT:
      if (!m_host) return TRUE;
      // A menu choice has 0 in its high word and logs on at once. The notice marks a logon posted
      // after a lost connection, which the host drops if the user has disconnected since.
      if (id == ID_SERVER_CONNECT && HIWORD(wParam) == kReconnectNotice) m_host->reconnect();
      else m_host->serverCommand(id);
      return TRUE;
    default: return CAppBar::OnCommand(wParam, lParam);
  }
}

BOOL ZEV_TickerBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // Wrapped, added or resized bands change the rebar's height, and the bar follows.
  if (header && header->idFrom == kRebarId && header->code == RBN_HEIGHTCHANGE) {
    layout();
    if (result) *result = 0;
    return TRUE;
  }
  return CAppBar::OnNotify(wParam, lParam, result);
}

LRESULT ZEV_TickerBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Handled without the base class, so closing the window also saves the settings and ends the
      // dialog.
      close();
      return 0;
    case WM_SIZE:
      // Sizes set by layout itself arrive with m_busy set and are passed over. For others the
      // rebar takes the new client size first, so that layout reads the height it needs at that
      // width.
      if (!m_busy && m_rebar && m_rebar->GetSafeHwnd()) {
        m_rebar->SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
      }
      break;
    case WM_SIZING:
      if (lParam) onSizing(static_cast<UINT>(wParam), reinterpret_cast<RECT*>(lParam));
      // TRUE tells the sender that the rectangle was dealt with.
      return TRUE;
    case WM_PARENTNOTIFY:
      // A right click on a child window reaches the bar in this form, with the point in the bar's
      // client coordinates; the hit test needs it in the rebar's.
      if (LOWORD(wParam) == WM_RBUTTONDOWN && m_rebar && m_rebar->GetSafeHwnd()) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::MapWindowPoints(m_hWnd, m_rebar->GetSafeHwnd(), &p, 1);
        RBHITTESTINFO hit{p, 0, -1};
        const int band = static_cast<int>(m_rebar->SendMessage(RB_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // The hit test answers -1 away from any band, and the message then goes on to the base
        // class.
        if (band >= 0) {
          // Set before the menu is built, because both its contents and its commands refer to this
          // band.
          m_currentBand = band;
          showContextMenu();
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return CAppBar::WindowProc(message, wParam, lParam);
}

}  // namespace taskbar
