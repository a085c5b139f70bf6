#pragma once
// The clipboard on QClipboard: CF_TEXT as text, CF_BITMAP and CF_DIB as an
// image, CF_METAFILEPICT (a recorded picture) as SVG (image/svg+xml), and
// registered formats as bytes of their own type. What other programs put
// there reads back as CF_TEXT and CF_BITMAP.
//
// Handles placed with SetClipboardData belong to the clipboard from then on
// (it frees them when it is emptied); handles that GetClipboardData answers
// stay the clipboard's. Calls on a thread other than the application's fail
// with ERROR_ACCESS_DENIED; without an application object the clipboard is
// this process's alone.
#include "platform/wincore/gdi.h"
#include "platform/wincore/globalmem.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

// FALSE when another thread has it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears it and makes the opener its owner; FALSE unless open.
BOOL EmptyClipboard();
// CF_TEXT, CF_DIB, registered formats: an HGLOBAL; CF_BITMAP: an HBITMAP;
// CF_METAFILEPICT: an HGLOBAL holding a METAFILEPICT. Answers the handle,
// or null when the clipboard is not open or the data is not of the format.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// Ids from 0xC000 on, the same for the same name (case-blind).
UINT RegisterClipboardFormat(LPCSTR name);
inline UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterClipboardFormat(name); }
HWND GetClipboardOwner();
