#pragma once
// The common dialogs of the window core: one file dialog of our own for
// every open and save dialog (GetOpenFileName, GetSaveFileName) and the
// colour chooser (ChooseColor), with the record fields, hooks, templates
// and standard control ids that programs rely on.
//
// Both are dialogs of the window core run through the modal hook: kind
// FileChooser or ColorChooser, whose object is a platform::DialogSession
// (client: the OPENFILENAME or CHOOSECOLOR record, clientKind
// "OPENFILENAME" / "CHOOSECOLOR"). A test responder types into the
// standard controls and presses OK as a user would; the real dialog lists
// folders and files with the type filter, names matched without regard to
// case as the path policy does.
//
// A template (OFN_ENABLETEMPLATE / CC_ENABLETEMPLATE, from hInstance)
// replaces the built-in layout and must hold the standard controls below;
// a hook (OFN_ENABLEHOOK / CC_ENABLEHOOK) sees every message first, with
// WM_INITDIALOG's lParam the record, and a nonzero answer skips the
// dialog's own handling of that message. The dialogs find their standard
// controls by id, so a hook may send them notifications of its own (a
// combo's CBN_SELCHANGE with no window in lParam) and post work to itself.
// F1 reaches the hook as WM_HELP (a HELPINFO in lParam).
//
// The file dialog starts in lpstrInitialDir, else in the folder of a path in
// lpstrFile, else in the system directory (GetSystemDirectory: the program
// directory). EndDialog(dialog, IDOK) from a hook ends it with TRUE and the
// file fields as the caller gave them (the hook hands back its own result);
// a WM_COMMAND IDABORT, as a hook posts it, ends it with FALSE, as Cancel
// does.
//
// The colour chooser copies the 16 custom colours back into lpCustColors
// whenever it closes (OK, Cancel, the close box, or a hook's EndDialog),
// since a hook may take OK for itself; rgbResult is written only by OK.
#include "platform/wincore/dialog.h"
#include "platform/wincore/help_info.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of description and patterns ("*.cht;*.tpl"), each zero-ended,
  // the list ended by a second zero.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1 for the first pair; 0 the custom filter (or the first)
  // In: the initial name (may be a pattern); out: the full path, or with
  // OFN_ALLOWMULTISELECT and several files "folder name1 name2 ...".
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out: the name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // out: where the name starts in lpstrFile
  WORD nFileExtension;  // out: where the extension starts (0: none)
  LPCSTR lpstrDefExt;   // added to a typed name without an extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using OPENFILENAMEA = OPENFILENAME;
using LPOPENFILENAME = OPENFILENAME*;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// The standard controls of the file dialog.
constexpr int chx1 = 1040;     // read-only check box
constexpr int pshHelp = 1038;  // Help
constexpr int stc1 = 1088;     // the folder shown
constexpr int stc2 = 1089;     // "List files of type" label
constexpr int stc3 = 1090;     // "File name" label
constexpr int stc4 = 1091;     // "Drives" label
constexpr int lst1 = 1120;     // the files
constexpr int lst2 = 1121;     // the folders
constexpr int cmb1 = 1136;     // the file types
constexpr int cmb2 = 1137;     // the drives
constexpr int edt1 = 1152;     // the file name

// Registered messages of the common dialogs (RegisterWindowMessage).
#define FILEOKSTRING "commdlg_FileNameOK"
#define LBSELCHSTRING "commdlg_LBSelChangedNotify"
#define SHAREVISTRING "commdlg_ShareViolation"
#define HELPMSGSTRING "commdlg_help"
#define COLOROKSTRING "commdlg_ColorOK"
#define SETRGBSTRING "commdlg_SetRGBColor"

// FALSE for Cancel and for errors (CommDlgExtendedError tells which).
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
inline BOOL GetOpenFileNameA(LPOPENFILENAME o) { return GetOpenFileName(o); }
inline BOOL GetSaveFileNameA(LPOPENFILENAME o) { return GetSaveFileName(o); }
// The file title of a path ("IBM.CHT" for "C:\ZEV\IBM.CHT"): 0 when it
// fits, else the size needed.
short GetFileTitle(LPCSTR path, LPSTR title, WORD size);

struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  COLORREF rgbResult;     // in with CC_RGBINIT; out: the chosen colour
  COLORREF* lpCustColors;  // 16 colours, read and written back
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using CHOOSECOLORA = CHOOSECOLOR;
using LPCHOOSECOLOR = CHOOSECOLOR*;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SHOWHELP = 0x00000008;
constexpr DWORD CC_ENABLEHOOK = 0x00000010;
constexpr DWORD CC_ENABLETEMPLATE = 0x00000020;
constexpr DWORD CC_ENABLETEMPLATEHANDLE = 0x00000040;
constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

// The standard controls of the colour dialog.
constexpr int COLOR_HUE = 703;
constexpr int COLOR_SAT = 704;
constexpr int COLOR_LUM = 705;
constexpr int COLOR_RED = 706;
constexpr int COLOR_GREEN = 707;
constexpr int COLOR_BLUE = 708;
constexpr int COLOR_CURRENT = 709;  // the sample of the colour
constexpr int COLOR_RAINBOW = 710;  // hue across, saturation down
constexpr int COLOR_LUMSCROLL = 702;
constexpr int COLOR_ADD = 712;      // add to the custom colours
constexpr int COLOR_MIX = 719;      // "Define Custom Colors >>"
constexpr int COLOR_BOX1 = 720;     // the 48 basic colours
constexpr int COLOR_CUSTOM1 = 721;  // the 16 custom colours

BOOL ChooseColor(LPCHOOSECOLOR cc);
inline BOOL ChooseColorA(LPCHOOSECOLOR cc) { return ChooseColor(cc); }

constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
// The error of the last common dialog of this thread (0: none, or Cancel).
DWORD CommDlgExtendedError();
namespace platform::commdlg {
// Sets that error: every common dialog, the print dialog of the shell too,
// reports through the one slot.
void setLastError(DWORD code);
}  // namespace platform::commdlg

namespace platform {
// The 48 basic colours of the colour dialog, row by row.
const COLORREF* basicColors();
// Hue, saturation and luminance on the colour dialog's scales (0 to 240).
void rgbToHls(COLORREF rgb, int* hue, int* lum, int* sat);
COLORREF hlsToRgb(int hue, int lum, int sat);
}  // namespace platform
