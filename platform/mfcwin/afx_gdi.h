/*
 * Wraps the drawing layer's handles in classes, most methods being one-line forwards to the global
 * function of the same name, called with :: because the member name would otherwise hide it.
 * Drawing objects share one stored handle: a create call makes it, Attach takes it in, and typed
 * conversion operators hand it back to the drawing calls. A caller creates an object, selects it
 * into a context, draws, and selects the previous object back before its own goes. Window contexts
 * take their handle in the constructor, so their scope sets how long it is held.
 */
#pragma once
// Device contexts and drawing objects of the framework, over the one drawing
// layer (platform/wincore/gdi.h). A CDC owns its handle when it made it
// (CreateCompatibleDC, CreateDC) and only wraps it otherwise; the window
// contexts (CPaintDC, CClientDC, CWindowDC) give theirs back when they go.
// Drawing objects delete their handle when they go unless detached.
#include "platform/mfc/afx.h"
#include "platform/mfcwin/afx_types.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/printer.h"

using LPDOCINFO = DOCINFO*;

// Pointers are all this header needs of these classes before their definitions, so the window
// header need not be included here.
class CWnd;
class CGdiObject;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CRgn;

// Common base of pens, brushes, fonts, bitmaps and regions. It stores the handle untyped; the
// derived classes add creation and a typed view of it.
class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  // Two wrappers holding one handle would both delete it, so copying is ruled out; pass pointers
  // or references instead.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Null means no object. The handle's kind is not recorded, so the typed operators of the derived
  // classes cast whatever is here without a check.
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // The inline create functions below pass the drawing layer's result straight in, a null from a
  // failed creation included, and return this function's answer as their own.
  BOOL Attach(HGDIOBJ h);
  // After this the caller has to delete the handle, since the destructor no longer will.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  BOOL CreateStockObject(int index);
  int GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
  // A wrapper (of a temporary kept until the next idle time) for a handle.
  static CGdiObject* FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // A constructor cannot return the result of CreatePen, so a caller that must know whether it
  // worked looks at m_hObject afterwards.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePen(style, width, color))); }
  BOOL CreatePenIndirect(const LOGPEN* p) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePenIndirect(p))); }
  int GetLogPen(LOGPEN* p) const { return GetObject(sizeof(LOGPEN), p); }
  operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  // The hatch comes first and the colour second; both are plain integers, so swapped arguments
  // would still compile.
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(c))); }
  BOOL CreateHatchBrush(int hatch, COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateHatchBrush(hatch, c))); }
  BOOL CreatePatternBrush(CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* b) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateBrushIndirect(b))); }
  // The system colour is read once, at creation. A brush made before a change of the colour scheme
  // keeps the old colour until it is made again.
  BOOL CreateSysColorBrush(int index) { return CreateSolidBrush(::GetSysColor(index)); }
  int GetLogBrush(LOGBRUSH* b) const { return GetObject(sizeof(LOGBRUSH), b); }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateFontIndirect(lf))); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR face);
  // Size in tenths of a point, measured on the DC (null: the screen).
  BOOL CreatePointFont(int pointSize10, LPCTSTR face, class CDC* dc = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONT* lf, class CDC* dc = nullptr);
  int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
  operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // A bitmap resource through the framework's resource handle.
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCTSTR name);
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateBitmap(w, h, planes, bits, data)));
  }
  BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const;
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgn(l, t, r, b))); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgnIndirect(r))); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateEllipticRgn(l, t, r, b)));
  }
  BOOL CreatePolygonRgn(const POINT* p, int n, int mode) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreatePolygonRgn(p, n, mode)));
  }
  // The result is written into this region, which must already hold a handle, for instance an
  // empty one from CreateRectRgn(0, 0, 0, 0). Either source may be null and is then passed as a
  // null handle; RGN_COPY reads only the first.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
  }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  // Changes the existing region in place and makes no new handle, so it also needs a region
  // created earlier.
  BOOL SetRectRgn(int l, int t, int r, int b) { return ::SetRectRgn(*this, l, t, r, b); }
  operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};

class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // The inline forwards below use this handle for attribute queries as well as for drawing.
  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* FromHandle(HDC h);
  BOOL Attach(HDC h);
  HDC Detach();
  CWnd* GetWindow() const;

  BOOL CreateCompatibleDC(CDC* dc);
  BOOL CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR port, const void* devMode);
  BOOL CreateIC(LPCTSTR driver, LPCTSTR device, LPCTSTR port, const void* devMode);
  BOOL DeleteDC();
  // Returns the level to give to RestoreDC; -1 there means the latest save. Restoring an older
  // level drops the ones saved after it.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  BOOL IsPrinting() const { return m_bPrinting; }
  // IsPrinting reports this flag alone and does not ask the device. The inline StartDoc, EndDoc
  // and AbortDoc leave it unchanged.
  BOOL m_bPrinting = FALSE;

  // Selection answers the wrapper of what was selected before.
  CPen* SelectObject(CPen* pen);
  // Keep the returned object and select it back before the new one is destroyed, because the
  // wrapper's destructor deletes the handle the context would still be using.
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // A region becomes the clipping area, so the answer is an int describing the region's
  // complexity, not the previous object.
  int SelectObject(CRgn* region);
  CGdiObject* SelectStockObject(int index);
  HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
  // A null region removes the clipping. The test comes first because the conversion to HRGN would
  // dereference the pointer.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr); }
  // Combines with the current clipping by mode; a null region is meaningful only with RGN_COPY,
  // where it removes the clipping.
  int SelectClipRgn(CRgn* region, int mode) {
    return ::ExtSelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr, mode);
  }
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;

  // Like the other attribute setters here, it returns the previous value, which the caller can
  // pass back to restore the state.
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
  int SetPolyFillMode(int m) { return ::SetPolyFillMode(m_hDC, m); }
  int SetStretchBltMode(int m) { return ::SetStretchBltMode(m_hDC, m); }
  // Turns the out-parameter of the global call into the return value. The call's success flag is
  // not passed on; the same goes for the origin, extent and MoveTo wrappers below.
  CPoint SetBrushOrg(int x, int y) { CPoint old; ::SetBrushOrgEx(m_hDC, x, y, &old); return old; }
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }

  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetViewportOrg(int x, int y) { CPoint old; ::SetViewportOrgEx(m_hDC, x, y, &old); return old; }
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const { CPoint p; ::GetViewportOrgEx(m_hDC, &p); return p; }
  CPoint OffsetViewportOrg(int dx, int dy) { CPoint old; ::OffsetViewportOrgEx(m_hDC, dx, dy, &old); return old; }
  // The window origin is in logical units, the viewport origin in device units. In MM_TEXT, with
  // window origin (100, 50) and viewport origin (10, 20), the logical point (105, 55) lands on
  // device point (15, 25).
  CPoint SetWindowOrg(int x, int y) { CPoint old; ::SetWindowOrgEx(m_hDC, x, y, &old); return old; }
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const { CPoint p; ::GetWindowOrgEx(m_hDC, &p); return p; }
  // Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC, so set the mapping mode first. Their
  // ratio is the scale: with window extent 1000 and viewport extent 200, a logical length of 500
  // becomes 100 device units.
  CSize SetViewportExt(int x, int y) { CSize old; ::SetViewportExtEx(m_hDC, x, y, &old); return old; }
  CSize SetWindowExt(int x, int y) { CSize old; ::SetWindowExtEx(m_hDC, x, y, &old); return old; }
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hDC, p, n); }
  // Treats the rectangle as two consecutive points, left-top and right-bottom, hence the cast and
  // the count of 2. In a mapping mode whose y axis points up, top and bottom can come out in
  // reversed order.
  void LPtoDP(LPRECT r) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hDC, p, n); }
  void DPtoLP(LPRECT r) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }

  CPoint MoveTo(int x, int y) { CPoint old; ::MoveToEx(m_hDC, x, y, &old); return old; }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { CPoint p; ::GetCurrentPositionEx(m_hDC, &p); return p; }
  BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
  BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
  // The n entries of counts say how many points each polygon takes, in sequence, so p must hold as
  // many points as they add up to.
  BOOL PolyPolygon(const POINT* p, const INT* counts, int n) { return ::PolyPolygon(m_hDC, p, counts, n); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  // The last four values are two points that fix the start and end angles as seen from the
  // ellipse's centre; they need not lie on the curve. Pie and Chord take them the same way.
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) { return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2); }
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) { return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2); }
  BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  // The last two values are a width and a height, not the right and bottom edges that Rectangle
  // takes: x 10 with cx 5 ends at right edge 15.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void FrameRect(LPCRECT r, CBrush* brush) { ::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  // The classic 3-D edge: top-left in one colour, bottom-right in the other.
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  // Both pointers are dereferenced, so neither may be null, unlike the brush of FillRect and
  // FrameRect.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, *rgn); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }

  BOOL TextOut(int x, int y, LPCTSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& s) { return ::TextOut(m_hDC, x, y, s, s.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCTSTR text, UINT count, int* dx) {
    return ::ExtTextOut(m_hDC, x, y, options, r, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const CString& s, int* dx) {
    return ::ExtTextOut(m_hDC, x, y, options, r, s, static_cast<UINT>(s.GetLength()), dx);
  }
  // A count of -1 means null-terminated text. With DT_CALCRECT nothing is drawn and the rectangle
  // is resized to fit, which is why it is not const.
  int DrawText(LPCTSTR text, int count, LPRECT r, UINT format) { return ::DrawText(m_hDC, text, count, r, format); }
  int DrawText(const CString& s, LPRECT r, UINT format) { return ::DrawText(m_hDC, s, s.GetLength(), r, format); }
  CSize TabbedTextOut(int x, int y, LPCTSTR text, int count, int tabs, int* stops, int origin) {
    // The size comes back packed, width in the low word and height in the high word: 0x00100050
    // gives CSize(80, 16). Each part has 16 bits, so a width above 65535 does not fit.
    const LONG r = ::TabbedTextOut(m_hDC, x, y, text, count, tabs, stops, origin);
    return CSize(LOWORD(static_cast<DWORD>(r)), HIWORD(static_cast<DWORD>(r)));
  }
  CSize GetTextExtent(LPCTSTR text, int count) const { CSize s; ::GetTextExtentPoint32(m_hDC, text, count, &s); return s; }
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
  CSize GetOutputTextExtent(const CString& s) const { return GetTextExtent(s); }
  CSize GetTabbedTextExtent(LPCTSTR text, int count, int tabs, int* stops) const {
    const DWORD r = ::GetTabbedTextExtent(m_hDC, text, count, tabs, stops);
    return CSize(LOWORD(r), HIWORD(r));
  }
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
  BOOL GetOutputTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
  int GetTextFace(CString& face) const;
  // The buffer needs last - first + 1 entries, as both ends are included: 'A' to 'Z' takes 26.
  BOOL GetCharWidth(UINT first, UINT last, int* widths) const { return ::GetCharWidth32(m_hDC, first, last, widths); }

  // Can only shrink the clipping. To widen it again, select a null clip region or restore a state
  // saved before.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  // A null source is passed as a null handle, which suits raster operations that read no source,
  // such as BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }

  // A job runs StartDoc, then StartPage and EndPage around each page, then EndDoc; AbortDoc ends
  // it early. A result of zero or less means failure.
  int StartDoc(LPDOCINFO info) { return ::StartDoc(m_hDC, info); }
  int StartDoc(LPCTSTR name);
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  int SetAbortProc(ABORTPROC proc) { return ::SetAbortProc(m_hDC, proc); }

  BOOL PlayMetaFile(HMETAFILE mf) { return ::PlayMetaFile(m_hDC, mf); }

 protected:
  bool m_owned = false;  // made by this object: deleted with it
};

// The context of one WM_PAINT: BeginPaint in the constructor, EndPaint in
// the destructor.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Kept as a member because EndPaint needs the structure BeginPaint filled. While the object
  // lives, rcPaint gives the area to repaint.
  PAINTSTRUCT m_ps{};

 protected:
  // EndPaint takes the window as well as the paint structure, so the handle is remembered for the
  // destructor.
  HWND m_hWnd = nullptr;
};

// GetDC on the client area for the object's life.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // Remembered because giving a context back with ReleaseDC takes the window as well as the
  // context.
  HWND m_hWnd = nullptr;
};

// The whole window; the drawing layer draws into the client image, so this
// is the client area too.
class CWindowDC : public CClientDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  // Coordinates therefore start at the client area's top-left corner, not at the corner of the
  // window's border.
  explicit CWindowDC(CWnd* wnd) : CClientDC(wnd) {}
};

// Frees the temporary wrappers of FromHandle (idle time does it).
void AfxDeleteTempGdiObjects();
