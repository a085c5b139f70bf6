#pragma once
// The drawing layer: device contexts over window backing images, bitmaps,
// printer pages and recorded pictures, with the GDI calls of Win32 in their
// usual shapes. Plain C++; the Qt side is in gdi_qt.h.
//
// Pixels are exact: nothing is antialiased, lines exclude their last pixel,
// and every raster operation works bit for bit on the 24 colour bits, so
// drawing twice with R2_XORPEN or R2_NOTXORPEN restores the image. Printer
// pages and recorded pictures are vector targets: there the raster
// operations other than copy, black, white, not-copy and no-op draw as copy.
//
// Texts are 8-bit: valid UTF-8 is read as UTF-8, anything else as the
// Windows-1252 code page.
//
// Handles are small ids, never addresses: a stale or foreign handle fails
// with ERROR_INVALID_HANDLE instead of touching freed memory.
//
// Faces go through one face table to installed fonts (mappedFace: "MS Sans
// Serif" is realised as DejaVu Sans), and screens answer 96 dots per inch
// unless ZEV_SCREEN_DPI says otherwise, so that layouts and text widths are
// the same on every machine. The class library's drawing objects (VPort,
// VPen, VBrush, VFont, VBitMap, VDisplay, the VRegion figures, VPointArray)
// live in this folder too, because they own handles of this layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"
#include "platform/win32/windef.h"

struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;

// ----- Objects ---------------------------------------------------------------

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_STYLE_MASK = 0x0F;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_DC = 3;
constexpr int OBJ_METADC = 4;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;
constexpr int OBJ_REGION = 8;
constexpr int OBJ_METAFILE = 9;
constexpr int OBJ_MEMDC = 10;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width; y is unused
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;  // hatch style, or the HBITMAP of a pattern brush
};

constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// lfHeight < 0: the character height (cell less internal leading) in logical
// units; > 0: the cell height; 0: the default size. lfEscapement in tenths
// of a degree, counter-clockwise.
struct LOGFONT {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
using LOGFONTA = LOGFONT;
using LPLOGFONT = LOGFONT*;

// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable-pitch font.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

struct TEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using TEXTMETRICA = TEXTMETRIC;
using LPTEXTMETRIC = TEXTMETRIC*;

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The brush keeps a copy of the bitmap (any size; 8 x 8 is usual). A
// monochrome bitmap draws its 0 bits in the text colour and its 1 bits in
// the background colour of the DC it is used on.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirect(const LOGFONT* font);
inline HFONT CreateFontIndirectA(const LOGFONT* font) { return CreateFontIndirect(font); }

HGDIOBJ GetStockObject(int index);

// What SelectObject answers: the object it replaced (null on failure), as
// the generic or the typed handle, so that both `HGDIOBJ old = ...` and
// `HPEN old = ...` read naturally.
struct GdiSelection {
  HGDIOBJ handle = nullptr;
  operator HGDIOBJ() const { return handle; }
  operator HPEN() const { return reinterpret_cast<HPEN>(handle); }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(handle); }
  operator HFONT() const { return reinterpret_cast<HFONT>(handle); }
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(handle); }
  explicit operator bool() const { return handle != nullptr; }
  friend bool operator==(const GdiSelection& a, std::nullptr_t) { return a.handle == nullptr; }
  friend bool operator==(const GdiSelection& a, HGDIOBJ b) { return a.handle == b; }
};

GdiSelection SelectObject(HDC dc, HGDIOBJ object);
inline GdiSelection SelectObject(HDC dc, GdiSelection object) { return SelectObject(dc, object.handle); }
inline GdiSelection SelectObject(HDC dc, HPEN pen) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen)); }
inline GdiSelection SelectObject(HDC dc, HBRUSH brush) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush)); }
inline GdiSelection SelectObject(HDC dc, HFONT font) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(font)); }
inline GdiSelection SelectObject(HDC dc, HBITMAP bitmap) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap)); }
int SelectClipRgn(HDC dc, HRGN region);
inline int SelectObject(HDC dc, HRGN region) { return SelectClipRgn(dc, region); }

// Stock objects are never deleted (TRUE, nothing happens). An object still
// selected into a DC is deleted when the last DC lets it go.
BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HPEN o) { return DeleteObject(reinterpret_cast<HGDIOBJ>(o)); }
inline BOOL DeleteObject(HBRUSH o) { return DeleteObject(reinterpret_cast<HGDIOBJ>(o)); }
inline BOOL DeleteObject(HFONT o) { return DeleteObject(reinterpret_cast<HGDIOBJ>(o)); }
inline BOOL DeleteObject(HBITMAP o) { return DeleteObject(reinterpret_cast<HGDIOBJ>(o)); }
inline BOOL DeleteObject(HRGN o) { return DeleteObject(reinterpret_cast<HGDIOBJ>(o)); }

// Copies the object's description (LOGPEN, LOGBRUSH, LOGFONT, BITMAP) and
// answers the bytes copied; with a null buffer the size needed.
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HPEN o, int n, LPVOID b) { return GetObject(reinterpret_cast<HGDIOBJ>(o), n, b); }
inline int GetObject(HBRUSH o, int n, LPVOID b) { return GetObject(reinterpret_cast<HGDIOBJ>(o), n, b); }
inline int GetObject(HFONT o, int n, LPVOID b) { return GetObject(reinterpret_cast<HGDIOBJ>(o), n, b); }
inline int GetObject(HBITMAP o, int n, LPVOID b) { return GetObject(reinterpret_cast<HGDIOBJ>(o), n, b); }
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// ----- Bitmaps ---------------------------------------------------------------

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: rows bottom-up; < 0: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD CBM_INIT = 4;

// Bits per pixel 1 (monochrome) or 32 (colour; 24, 16 and 8 are stored as
// 32). Rows of `bits` are word-aligned (16 bits) as in Win32.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A colour bitmap for a colour DC; monochrome for a memory DC that still
// holds its initial 1 x 1 monochrome bitmap. Contents start black.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A 32-bit top-down section (biHeight < 0) whose pixels live at *bits, one
// 0x00RRGGBB word per pixel. Other layouts are refused (ERROR_INVALID_PARAMETER).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A bitmap from device-independent bits: 1, 4, 8, 24 or 32 bits per pixel,
// uncompressed, either row order. With CBM_INIT the bits are copied in.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int srcX, int srcY, int srcW, int srcH, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int srcX, int srcY, UINT startScan, UINT scanLines,
                      const void* bits, const BITMAPINFO* info, UINT usage);

namespace platform::gdi {
// A bitmap from a packed DIB (BITMAPINFOHEADER, colour table, bits), as the
// resource system hands pictures out; null (ERROR_INVALID_DATA) when the
// bytes are not a DIB that fits in `size`.
HBITMAP bitmapFromDib(const void* dib, size_t size);
}  // namespace platform::gdi

// ----- Device contexts ---------------------------------------------------------

// A memory DC (with a 1 x 1 monochrome bitmap until one is selected); `dc`
// may be null or any DC.
HDC CreateCompatibleDC(HDC dc);
// "DISPLAY" gives a screen DC without pixels of its own (measuring, device
// capabilities); any other device name opens that printer (see printer.h).
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode);
inline HDC CreateDCA(LPCSTR d, LPCSTR n, LPCSTR p, const void* m) { return CreateDC(d, n, p, m); }
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode);
inline HDC CreateICA(LPCSTR d, LPCSTR n, LPCSTR p, const void* m) { return CreateIC(d, n, p, m); }
BOOL DeleteDC(HDC dc);

constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// Screens answer 96 dots per inch (ZEV_SCREEN_DPI overrides); printers their
// resolution.
int GetDeviceCaps(HDC dc, int index);

int SaveDC(HDC dc);
// level > 0: back to that SaveDC; < 0: that many levels back.
BOOL RestoreDC(HDC dc, int level);

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC dc, LPPOINT org);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL GetViewportExtEx(HDC dc, LPSIZE ext);
BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL GetWindowExtEx(HDC dc, LPSIZE ext);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);

// ----- Attributes --------------------------------------------------------------

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetROP2(HDC dc, int rop);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// The brush origin is in device units: pattern cell (0, 0) sits there.
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC dc, LPPOINT org);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);

// ----- Lines and shapes ----------------------------------------------------------

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the clip or the surface, and on vector targets.
COLORREF GetPixel(HDC dc, int x, int y);

// ----- Text ------------------------------------------------------------------------

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

// count < 0 (TextOut, DrawText): up to the terminating zero.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
inline BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) { return TextOut(dc, x, y, text, count); }
// dx: the advance of each character in logical units (may be null).
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);
inline BOOL ExtTextOutA(HDC dc, int x, int y, UINT o, const RECT* r, LPCSTR t, UINT n, const INT* dx) {
  return ExtTextOut(dc, x, y, o, r, t, n, dx);
}
// Answers the height of the text drawn (with DT_CALCRECT: measured, rect set,
// nothing drawn); 0 on failure. Tab stops are every 8 average characters.
int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
inline int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return DrawText(dc, text, count, rect, format);
}
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32A(HDC dc, LPCSTR t, int n, LPSIZE s) { return GetTextExtentPoint32(dc, t, n, s); }
inline BOOL GetTextExtentPoint(HDC dc, LPCSTR t, int n, LPSIZE s) { return GetTextExtentPoint32(dc, t, n, s); }
inline BOOL GetTextExtentPointA(HDC dc, LPCSTR t, int n, LPSIZE s) { return GetTextExtentPoint32(dc, t, n, s); }
// The run's size, and in one measurement where each character ends: dx[i]
// (when given) the width of the first i + 1 characters, for all count
// characters; fit (when given) how many of them end within maxExtent.
BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, INT* fit, INT* dx, LPSIZE size);
inline BOOL GetTextExtentExPointA(HDC dc, LPCSTR t, int n, int m, INT* f, INT* d, LPSIZE s) {
  return GetTextExtentExPoint(dc, t, n, m, f, d, s);
}
// Tabs expanded to the given stops (none: every 8 average characters).
LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const INT* stops, int origin);
DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabs, const INT* stops);
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics);
inline BOOL GetTextMetricsA(HDC dc, LPTEXTMETRIC m) { return GetTextMetrics(dc, m); }
// The face of the selected font as it was realised: the face table's
// installed font, not the face asked for.
int GetTextFace(HDC dc, int size, LPSTR face);
inline int GetTextFaceA(HDC dc, int size, LPSTR face) { return GetTextFace(dc, size, face); }
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, INT* widths);
inline BOOL GetCharWidth(HDC dc, UINT first, UINT last, INT* widths) { return GetCharWidth32(dc, first, last, widths); }

// ----- Regions and clipping ----------------------------------------------------------

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
// dest = src1 op src2 (src2 unused for RGN_COPY); answers the region kind.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);

// Clip regions are in device units; a null region removes the clip.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, LPRECT box);
// 1 and the clip copied into `region`; 0 when no clip is selected.
int GetClipRgn(HDC dc, HRGN region);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

// ----- Bit blocks --------------------------------------------------------------------

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Any of the 256 ternary raster operations (bits 16-23 of rop). A
// monochrome source meets a colour destination as text colour (0 bits) and
// background colour (1 bits); a colour source meets a monochrome one as 1
// where it has the source DC's background colour, else 0.
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int srcW, int srcH, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);

// ----- Metafiles (recorded pictures) ---------------------------------------------------

// A DC that records what is drawn on it (file: null, or a path that the
// closed picture is written to as SVG). Its units are pixels at 96 dpi.
HDC CreateMetaFile(LPCSTR file);
inline HDC CreateMetaFileA(LPCSTR file) { return CreateMetaFile(file); }
namespace platform::gdi {
// The same in pixels of another resolution (72 to 2400 dpi, else the
// screen's): what a drawing for a device of that resolution records, as a
// reference device gives a picture its units.
HDC createMetaFileAt(LPCSTR file, int dpi);
}  // namespace platform::gdi
HMETAFILE CloseMetaFile(HDC dc);
BOOL DeleteMetaFile(HMETAFILE mf);
// Draws the picture on dc, its (0, 0) at the DC's logical origin.
BOOL PlayMetaFile(HDC dc, HMETAFILE mf);
// A copy of the picture (file: null) or the picture written as SVG to file.
HMETAFILE CopyMetaFile(HMETAFILE mf, LPCSTR file);

struct METAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
};

namespace platform::gdi {
// The picture as an SVG document of width x height pixels (0: the extent of
// what was drawn); "" for a bad handle.
std::string metafileSvg(HMETAFILE mf, int width = 0, int height = 0);
// The bounding box of what was drawn, in the picture's pixels.
RECT metafileBounds(HMETAFILE mf);

// One step of a recorded picture as the drawing call asked for it, in the
// picture's pixels. The rules are those asked for: a vector target (SVG, a
// PDF page) draws the non-copy rules as copy, the listing keeps them, and
// replaying onto a bitmap applies them.
struct MetaStep {
  enum class Kind {
    Line,  // MoveTo/LineTo, Polyline (closed: the last point joins the first)
    Figure,  // Rectangle, Ellipse, Polygon and kin
    Fill,  // FillRect, FillRgn, PaintRgn, InvertRect, text backgrounds
    Frame,  // FrameRect, FrameRgn, DrawFocusRect
    TextAt,  // TextOut, ExtTextOut, TabbedTextOut
    TextInRect,  // DrawText: rect and flags are the call's
    Blit,  // BitBlt, StretchBlt, DIBs: a rule that uses a source
    PatternCopy,  // PatBlt and blits whose rule leaves the source out
    Pixel,  // SetPixel
  };
  enum class Shape { None, Rect, RoundRect, Ellipse, Arc, Pie, Chord, Polygon };
  Kind kind = Kind::Line;
  Shape shape = Shape::None;
  // Line: its points; Polygon: the points of every polygon in turn; TextAt
  // and TextInRect: the baseline origin of each line drawn; Pixel: the pixel.
  std::vector<POINT> points;
  bool closed = false;
  // Figures: the bounding box; Fill and Frame: the bounds of the area;
  // TextInRect: the call's rectangle; TextAt: the ExtTextOut rectangle (or
  // empty); blits: the destination.
  RECT rect{0, 0, 0, 0};
  // The selected pen (Line, Figure): as created, width in logical units.
  bool penNull = false;
  COLORREF penColor = 0;
  int penWidth = 0;
  int penStyle = 0;
  // The brush (Figure, Fill, Frame, PatternCopy, Blit with a pattern rule):
  // its style (BS_SOLID, BS_HATCHED, BS_PATTERN, BS_NULL), colour, hatch,
  // pattern size and the brush origin it was laid from.
  bool brushNull = true;
  UINT brushStyle = 0;
  COLORREF brushColor = 0;
  int hatch = 0;
  SIZE patternSize{0, 0};
  POINT brushOrigin{0, 0};
  int rop2 = 0;  // R2_* of lines, figures and fills
  DWORD rop3 = 0;  // blits
  bool clipped = false;  // a clip other than the picture's edges
  RECT clipBox{0, 0, 0, 0};
  int bkMode = 0;  // OPAQUE, TRANSPARENT
  COLORREF bkColor = 0;
  COLORREF textColor = 0;
  // Text: the string of one step (DrawText: one step per line), the flags
  // (DT_* of DrawText, ETO_* of ExtTextOut), the face the font realised as,
  // its pixel height and the advance of each character. Tabbed text keeps
  // its tab stops (TabbedTextOut: the stops asked for, from tabOrigin;
  // DrawText with DT_EXPANDTABS: one stop, the tab width) and the string
  // keeps its tabs.
  std::string text;
  UINT flags = 0;
  std::string face;
  int pixelHeight = 0;
  std::vector<int> advances;
  std::vector<int> tabStops;
  int tabOrigin = 0;
  COLORREF color = 0;  // Pixel
};
// The steps in drawing order; empty for a bad handle.
std::vector<MetaStep> metafileOps(HMETAFILE mf);
}  // namespace platform::gdi

// ----- Fonts -------------------------------------------------------------------------

namespace platform::gdi {
// The installed face that a face name realises as ("MS Sans Serif" -> "DejaVu
// Sans"); pitchAndFamily picks the face for an empty or unknown name.
std::string mappedFace(std::string_view face, BYTE pitchAndFamily = 0);
// The faces of the face table, in its order.
std::vector<std::string> faceNames();
// The screen resolution in dots per inch (96 unless ZEV_SCREEN_DPI says else).
int screenDpi();

// Fonts are realised (face matched, metrics and advances measured) once per
// description in a process-wide cache, bounded to the 512 most recently
// used: the mapped face, the device pixel height (so the resolution, which
// only enters through it), width, weight, italic, underline and strike-out.
// Handles of one description share the realisation.
struct FontCacheStats {
  uint64_t lookups = 0;  // realisations asked for (a handle remembers its own)
  uint64_t hits = 0;  // answered without measuring
  uint64_t realisations = 0;  // descriptions measured
  size_t entries = 0;  // in the shared cache
};
FontCacheStats fontCacheStats();
// Empties the shared cache and its counts (tests; handles keep theirs).
void clearFontCache();
}  // namespace platform::gdi

constexpr int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t p = static_cast<int64_t>(number) * numerator;
  const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
  const int64_t q = ((p < 0) != (denominator < 0)) ? (p - half) / denominator : (p + half) / denominator;
  return (q > INT32_MAX || q < INT32_MIN) ? -1 : static_cast<int>(q);
}
