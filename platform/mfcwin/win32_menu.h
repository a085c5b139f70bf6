#pragma once
// Menus and accelerator tables, the Win32 calls. A menu is a list of items
// (commands, separators, pop-ups); a window's menu bar shows one (SetMenu
// and DrawMenuBar put it on the screen). Opening a pop-up sends WM_INITMENU
// (the first time for a bar) and WM_INITMENUPOPUP to the owner, so that it
// can enable, check and rename items before they are shown; choosing an
// item posts WM_COMMAND. Pop-up menus run through the modal hook
// (ModalKind::PopupMenu, object: the HMENU).
//
// Handles are small ids; a destroyed or foreign handle fails.
#include <string>

#include "platform/win32/resource.h"
#include "platform/wincore/window.h"

// Item flags (MF_*); MF_BYCOMMAND is 0.
constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MF_MOUSESELECT = 0x8000;
constexpr UINT MFT_RADIOCHECK = 0x0200;

// TrackPopupMenu.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its pop-ups.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// idOrPopup is the command id, or the HMENU of a pop-up with MF_POPUP; the
// menu then owns that pop-up.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// Removes an item; a pop-up it held is kept (RemoveMenu) or destroyed (DeleteMenu).
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// By command, items of pop-ups are found too. Answers the previous state
// (MF_ENABLED/MF_GRAYED/MF_DISABLED; MF_CHECKED/MF_UNCHECKED), -1 (0xFFFFFFFF)
// when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The item's flags; for a pop-up the item count in the high byte. -1 when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command of the item at a position; -1 (0xFFFFFFFF) for a pop-up or none.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// A menu resource of the module (null: the program).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuFromTemplate(const platform::res::MenuTemplate& tmpl);
// Shows the bar's current items on the screen.
BOOL DrawMenuBar(HWND hwnd);
// Runs a pop-up menu through the modal hook. The chosen command is
// answered with TPM_RETURNCMD, else posted to the owner as WM_COMMAND (then
// TRUE when something was chosen). WM_INITMENUPOPUP goes to the owner first
// unless TPM_NONOTIFY.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The commands of a window's system menu (WM_SYSCOMMAND).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
// The window's system menu, one per window with the standard commands
// (Restore, Move, Size, Minimize, Maximize, Close); revert drops it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

inline BOOL AppendMenuA(HMENU m, UINT f, UINT_PTR i, LPCSTR t) { return AppendMenu(m, f, i, t); }
inline BOOL InsertMenuA(HMENU m, UINT p, UINT f, UINT_PTR i, LPCSTR t) { return InsertMenu(m, p, f, i, t); }
inline BOOL ModifyMenuA(HMENU m, UINT p, UINT f, UINT_PTR i, LPCSTR t) { return ModifyMenu(m, p, f, i, t); }
inline HMENU LoadMenuA(HINSTANCE i, LPCSTR n) { return LoadMenu(i, n); }

// Accelerators.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// A key message that matches an entry sends WM_COMMAND (HIWORD 1) to the
// window and answers nonzero; the character message that the same key
// press queued behind it is dropped.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);
inline HACCEL LoadAcceleratorsA(HINSTANCE i, LPCSTR n) { return LoadAccelerators(i, n); }
inline int TranslateAcceleratorA(HWND h, HACCEL t, const MSG* m) { return TranslateAccelerator(h, t, m); }

namespace platform {

// What opening the bar's pop-up at `position` does before it shows:
// WM_INITMENU with the bar, WM_INITMENUPOPUP with the pop-up and its
// position. The menu bar on the screen calls it; tests call it to see the
// items as the user would. Answers the pop-up (null when there is none).
HMENU openMenuPopup(HWND owner, int position);
// The item of a menu (by command, searched through pop-ups) as a user
// chooses it: WM_MENUSELECT, then WM_COMMAND posted to the owner. FALSE for
// a missing, grayed or disabled item.
BOOL chooseMenuItem(HWND owner, HMENU menu, UINT command);

}  // namespace platform
