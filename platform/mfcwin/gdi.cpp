// The framework's device contexts and drawing objects.
#include <memory>
#include <unordered_map>

#include "platform/mfcwin/afxwin.h"

namespace {

// Wrappers that FromHandle made for handles nobody attached, kept until
// idle time.
struct TempGdi {
  // Keyed by handle, so a handle has at most one wrapper here, whatever its type.
  std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  // The wrappers never own what they wrap.
  ~TempGdi() {
    // ~CGdiObject deletes the handle it still holds, so each handle is cleared before the map
    // frees its wrapper. Without this, the end of the thread would delete objects that belong to
    // others.
    for (auto& [h, o] : objects) o->m_hObject = nullptr;
    for (auto& [h, dc] : dcs) dc->m_hDC = nullptr;
  }
};

// Each thread has its own set, made at first use. A handle wrapped on two threads therefore gets
// two separate wrappers.
TempGdi& temps() {
  thread_local TempGdi t;
  return t;
}

// Looks only in this thread's map, so the result is not the object that owns the handle, even
// where there is one: compare handles, not pointers. A request for plain CGdiObject accepts a
// cached wrapper of any type.
template <class T>
T* tempObject(HGDIOBJ h) {
  if (!h) return nullptr;
  auto& map = temps().objects;
  auto it = map.find(h);
  if (it != map.end()) {
    if (auto* typed = dynamic_cast<T*>(it->second.get())) return typed;
    // The cached wrapper is of another type, say a plain CGdiObject when a CPen is wanted. It is
    // emptied and freed, so a pointer handed out earlier for this handle is dead from here on.
    it->second->m_hObject = nullptr;
    map.erase(it);
  }
  auto obj = std::make_unique<T>();
  obj->m_hObject = h;
  T* raw = obj.get();
  map.emplace(h, std::move(obj));
  return raw;
}

}  // namespace

// Pointers from FromHandle, SelectObject or GetCurrentPen must not be kept past this call on the
// same thread. The GDI objects themselves live on, because the handles are cleared first.
void AfxDeleteTempGdiObjects() {
  auto& t = temps();
  for (auto& [h, o] : t.objects) o->m_hObject = nullptr;
  t.objects.clear();
  for (auto& [h, dc] : t.dcs) dc->m_hDC = nullptr;
  t.dcs.clear();
}

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

// Null is refused before the old object is deleted, so a create call that fails leaves the present
// object in place. On success this object owns h and its destructor deletes it.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h) return FALSE;
  if (m_hObject) DeleteObject();
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach empties the member first, so no handle is left here whether or not GDI agrees to delete
  // it.
  const BOOL ok = ::DeleteObject(Detach());
  return ok;
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return tempObject<CGdiObject>(h); }
CPen* CPen::FromHandle(HPEN h) { return tempObject<CPen>(reinterpret_cast<HGDIOBJ>(h)); }
CBrush* CBrush::FromHandle(HBRUSH h) { return tempObject<CBrush>(reinterpret_cast<HGDIOBJ>(h)); }
CFont* CFont::FromHandle(HFONT h) { return tempObject<CFont>(reinterpret_cast<HGDIOBJ>(h)); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return tempObject<CBitmap>(reinterpret_cast<HGDIOBJ>(h)); }
CRgn* CRgn::FromHandle(HRGN h) { return tempObject<CRgn>(reinterpret_cast<HGDIOBJ>(h)); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap ? Attach(reinterpret_cast<HGDIOBJ>(::CreatePatternBrush(*bitmap))) : FALSE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR face) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateFont(height, width, escapement, orientation, weight, italic,
                                                       underline, strikeOut, charSet, outPrecision, clipPrecision,
                                                       quality, pitchAndFamily, face)));
}

// The size is in tenths of a point and stays so in lfHeight until CreatePointFontIndirect converts
// it.
BOOL CFont::CreatePointFont(int pointSize10, LPCTSTR face, CDC* dc) {
  LOGFONT lf{};
  lf.lfHeight = pointSize10;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face) {
    size_t n = 0;
    // Copies at most LF_FACESIZE - 1 characters to leave room for the closing zero; a longer name
    // is cut.
    for (; face[n] && n < LF_FACESIZE - 1; ++n) lf.lfFaceName[n] = face[n];
    lf.lfFaceName[n] = '\0';
  }
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc) {
  if (!lf) return FALSE;
  LOGFONT copy = *lf;
  // Tenths of a point to pixels of the device, negative: character height.
  HDC h = dc ? dc->m_hDC : ::GetDC(nullptr);
  // Without a dc the screen's is borrowed, and given back as soon as its resolution is read.
  const int dpi = ::GetDeviceCaps(h, LOGPIXELSY);
  if (!dc) ::ReleaseDC(nullptr, h);
  // 720 is 72 points to the inch times ten. A height of 120 at 96 dpi gives 120 * 96 / 720 = 16,
  // so lfHeight becomes -16; MulDiv rounds, so 100 gives -13. A device without a resolution counts
  // as 96 dpi.
  copy.lfHeight = -MulDiv(lf->lfHeight, dpi > 0 ? dpi : 96, 720);
  return CreateFontIndirect(&copy);
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

BOOL CBitmap::LoadBitmap(LPCTSTR name) {
  HINSTANCE module = AfxFindResourceHandle(name, RT_BITMAP);
  if (!module) return FALSE;
  auto res = platform::res::loadBitmapResource(module, name);
  if (!res) return FALSE;
  return Attach(reinterpret_cast<HGDIOBJ>(platform::gdi::bitmapFromDib(res->dib.data, res->dib.size)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h)));
}

CSize CBitmap::GetBitmapDimension() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

// ----- CDC ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CClientDC)

CDC::~CDC() {
  // The create methods set m_owned and Attach clears it, so an attached DC is left to its maker.
  if (m_owned && m_hDC) ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC h) {
  if (!h) return nullptr;
  auto& map = temps().dcs;
  auto it = map.find(h);
  if (it != map.end()) return it->second.get();
  auto dc = std::make_unique<CDC>();
  dc->m_hDC = h;
  dc->m_hAttribDC = h;
  CDC* raw = dc.get();
  map.emplace(h, std::move(dc));
  return raw;
}

// Unlike CGdiObject::Attach, this refuses while a DC is held: call Detach or DeleteDC first.
BOOL CDC::Attach(HDC h) {
  if (!h || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = h;
  m_owned = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  m_owned = false;
  return h;
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  // The new DC is made before the old one goes. A failure then keeps the old one, and dc may be
  // this very object, whose handle is still needed here.
  HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  if (!h) return FALSE;
  DeleteDC();
  m_hDC = m_hAttribDC = h;
  m_owned = true;
  return TRUE;
}

BOOL CDC::CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR port, const void* devMode) {
  HDC h = ::CreateDC(driver, device, port, devMode);
  if (!h) return FALSE;
  DeleteDC();
  m_hDC = m_hAttribDC = h;
  m_owned = true;
  m_bPrinting = ::GetDeviceCaps(h, TECHNOLOGY) == DT_RASPRINTER;
  return TRUE;
}

BOOL CDC::CreateIC(LPCTSTR driver, LPCTSTR device, LPCTSTR port, const void* devMode) {
  HDC h = ::CreateIC(driver, device, port, devMode);
  if (!h) return FALSE;
  DeleteDC();
  m_hDC = m_hAttribDC = h;
  m_owned = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // A DC that is not owned is only forgotten, which counts as success.
  const BOOL ok = m_owned ? ::DeleteDC(m_hDC) : TRUE;
  m_hDC = m_hAttribDC = nullptr;
  m_owned = false;
  return ok;
}

// The pen selected before comes back as a temporary wrapper, good for selecting it again soon but
// not for keeping.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
// GDI clips with a copy, so the region stays the caller's. Null removes the clipping, and the
// result is the kind of region, not the previous one.
int CDC::SelectObject(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr); }

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CPen* CDC::GetCurrentPen() const {
  return CPen::FromHandle(reinterpret_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(reinterpret_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  if (!r) return;
  HBRUSH b = ::CreateSolidBrush(c);
  ::FillRect(m_hDC, r, b);
  ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  // Right and bottom lie just outside the filled area, so exactly cx by cy pixels are painted.
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
  if (r) Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // For 10 by 5 at 0,0 the top edge covers columns 0 to 8 and the left edge rows 0 to 3. The other
  // two edges run full length, so the top right and bottom left corners take bottomRight.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

int CDC::GetTextFace(CString& face) const {
  char buf[LF_FACESIZE * 2] = {};
  const int n = ::GetTextFace(m_hDC, sizeof buf, buf);
  face = buf;
  return n;
}

int CDC::StartDoc(LPCTSTR name) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  // The other fields stay zero; with no output name the job goes to the device, not to a file.
  di.lpszDocName = name;
  return ::StartDoc(m_hDC, &di);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  HDC h = ::BeginPaint(m_hWnd, &m_ps);
  if (h) Attach(h);
}

CPaintDC::~CPaintDC() {
  if (m_hWnd) ::EndPaint(m_hWnd, &m_ps);
  // EndPaint has already given the DC back, so it is dropped here before ~CDC runs.
  Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // Without a window this is the DC of the whole screen.
  HDC h = ::GetDC(m_hWnd);
  if (h) Attach(h);
}

CClientDC::~CClientDC() {
  // Detach hands over the handle and empties the object in one step, so ~CDC finds nothing left.
  if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}
