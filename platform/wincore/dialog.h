#pragma once
// Dialogs of the window core: dialog windows made from the resource
// system's templates (platform::res::DialogTemplate) with their controls,
// dialog procedures, dialog units, the keyboard of a dialog (Tab, arrows,
// Enter, Esc, access keys), and modal dialogs through the modal hook.
//
// Every modal dialog is a request of kind ModalKind::Dialog whose object is
// a platform::DialogSession: the live dialog, shown and initialised. A test
// responder works its controls by id through the session and ends it with
// a button; the window layer's default handler runs a real nested message
// loop until EndDialog. The result of DialogBox is the EndDialog code when
// the dialog was ended, else the responder's answer.
//
// This file also installs the window layer's default modal handler at load:
// real dialogs for message boxes and for the kinds whose objects are
// sessions, when a QApplication runs on the calling thread; the console
// handler of platform/win32 otherwise and for objects it does not know.
// Higher layers put their own windows in for one kind (setModalKindHandler)
// or for one kind of object (setModalObjectHandler) without replacing the
// rest, so each layer adds only the dialogs it owns.
//
// A dialog whose template asks to be centred (DS_CENTER) opens centred over
// the dialog that is up on its owner, else over its owner, else over the
// active window, and only without any of them on the screen: a question
// asked over another dialog must never open at the screen's corner where it
// hides that dialog's buttons.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/resource.h"
#include "platform/wincore/controls.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// The templates of this system: the resource system's decoded form.
using LPCDLGTEMPLATE = const platform::res::DialogTemplate*;

// The window class of dialogs.
#define WC_DIALOG "#32770"

// The extra bytes of a dialog window.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = 30;

constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;

// A dialog from a template of the module (by name, "#id" or
// MAKEINTRESOURCE). The procedure sees WM_SETFONT (with DS_SETFONT) and
// WM_INITDIALOG (lParam: param); TRUE from WM_INITDIALOG gives the focus to
// the first tab stop. Null when the template is missing or a control's class
// is unknown (with DS_NOFAILCREATE such controls are left out).
HWND CreateDialogParam(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE module, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE m, LPCSTR t, HWND p, DLGPROC d) { return CreateDialogParam(m, t, p, d, 0); }
inline HWND CreateDialogIndirect(HINSTANCE m, LPCDLGTEMPLATE t, HWND p, DLGPROC d) {
  return CreateDialogIndirectParam(m, t, p, d, 0);
}
// Modal: the owner is disabled while the dialog runs; -1 when the dialog
// could not be made.
INT_PTR DialogBoxParam(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE module, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE m, LPCSTR t, HWND p, DLGPROC d) { return DialogBoxParam(m, t, p, d, 0); }
inline INT_PTR DialogBoxIndirect(HINSTANCE m, LPCDLGTEMPLATE t, HWND p, DLGPROC d) {
  return DialogBoxIndirectParam(m, t, p, d, 0);
}
inline HWND CreateDialogParamA(HINSTANCE m, LPCSTR t, HWND p, DLGPROC d, LPARAM l) {
  return CreateDialogParam(m, t, p, d, l);
}
inline INT_PTR DialogBoxParamA(HINSTANCE m, LPCSTR t, HWND p, DLGPROC d, LPARAM l) {
  return DialogBoxParam(m, t, p, d, l);
}

// Ends a modal dialog's loop with the code (it is hidden at once and
// destroyed when its loop returns); a modeless dialog is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The default procedure of dialog windows: the dialog procedure first, then
// the dialog's own handling of colours, Cancel on close, the default button,
// focus and fonts.
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles the dialog's keyboard for a message of the dialog or its
// controls (and dispatches it); FALSE for other windows' messages.
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
inline BOOL IsDialogMessageA(HWND d, LPMSG m) { return IsDialogMessage(d, m); }

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The item's text as a number (blanks around it allowed); *ok FALSE and 0
// for anything else or a value out of range.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendDlgItemMessageA(HWND d, int i, UINT m, WPARAM w, LPARAM l) {
  return SendDlgItemMessage(d, i, m, w, l);
}
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The next (previous) visible, enabled WS_TABSTOP control after `control`,
// in z-order, wrapping; `control` itself when there is no other.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The same within the control's group (WS_GROUP starts a group).
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// The base units of the system's dialog font (low word width, high word
// height, in pixels).
LONG GetDialogBaseUnits();

namespace platform {
// A registered message that IsDialogMessage sends to the dialog before it
// handles Enter or Esc itself (wParam: the key); a nonzero answer means
// the dialog took the key.
UINT dialogKeyMessage();
// The messages whose answer a dialog procedure returns itself rather than
// through DWLP_MSGRESULT.
bool dialogAnswersDirectly(UINT msg);
}  // namespace platform

namespace platform {

// A font's dialog base units: the average width of the letters A-Z a-z
// (rounded as the platform did) and the line height.
SIZE dialogBaseUnitsOf(HFONT font);
// The same for the font selected into a DC, at that DC's resolution (a
// printer page's base units are its own, not the screen's).
SIZE dialogBaseUnitsOn(HDC dc);
// The dialog font of a template (created; the caller deletes it), or the
// system dialog font (a stock object) for a template without one.
HFONT dialogFontOf(const res::DialogTemplate& tmpl);

// The live dialog that a ModalKind::Dialog request carries: shown and
// initialised. Its calls act as the user would: the control gets the focus
// first, and the notifications follow as from typing and clicking.
class DialogSession {
 public:
  explicit DialogSession(HWND dialog);
  ~DialogSession();
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const;
  std::string caption() const;
  // The object behind the dialog, when a class library made it (a VDialog,
  // a CDialog), and its kind ("VDialog", "CDialog"); null otherwise.
  void* client = nullptr;
  const char* clientKind = nullptr;

  // Texts: an edit's (or a combo box's edit) is replaced as typed; any
  // other control's text is set.
  std::string text(int id) const;
  bool setText(int id, std::string_view text);
  bool setInt(int id, int value);
  // Buttons: a click as with the mouse (false for a missing or disabled
  // button); a check box or radio button brought to a state by clicking.
  bool click(int id);
  bool check(int id, UINT state = BST_CHECKED);
  UINT checked(int id) const;
  // List boxes and combo boxes: the item chosen as with the mouse (the
  // selection-change notification follows); -1 for none.
  bool select(int id, int index);
  bool selectString(int id, std::string_view text);
  bool doubleClick(int id, int index);
  int selection(int id) const;
  std::vector<int> selections(int id) const;
  std::vector<std::string> items(int id) const;
  bool enabled(int id) const;
  bool visible(int id) const;
  HWND focus() const;
  // A key stroke to the focused control, through the dialog's keyboard.
  void key(int virtualKey);
  // Runs what the dialog posted to itself.
  void pump();
  // Brings every window of the dialog up to date and writes what the
  // screen shows as a PNG file.
  bool savePng(const std::string& path) const;

  bool ended() const;
  INT_PTR result() const;
  // Ends it with a code, as EndDialog does.
  void end(INT_PTR code);
  // The answer a responder returns: the end code when ended, else IDCANCEL.
  INT_PTR answer() const { return ended() ? result() : IDCANCEL; }

  // The real modal loop, until the dialog ends or goes (the default
  // handler's way of answering).
  INT_PTR runLoop();

  // Whether an object of a request is a live session.
  static bool isSession(const void* object);

 private:
  HWND hwnd_;
};

// The window that a new dialog over `window` belongs to: when a modal dialog
// is up over window's top-level window (which it disables), the dialog that
// is up (the last active pop-up); else that top-level window. Null for null.
HWND dialogOwnerOver(HWND window);

// Runs a dialog window (made with CreateDialog*, hidden) modally through
// the hook: the owner is disabled, the dialog shown, a request of the kind
// made with a session of it (client and kind as given). Answers the
// EndDialog code, or the responder's answer when the dialog was not ended.
// With destroy, the dialog is destroyed afterwards.
INT_PTR runDialogModal(HWND dialog, HWND owner, void* client = nullptr, const char* clientKind = nullptr,
                       bool destroy = true, ModalKind kind = ModalKind::Dialog);

// The window layer's default for the modal hook, per kind; installing one
// for a kind (a menu layer for PopupMenu ...) replaces this layer's own.
// Requests of kinds without a handler, and requests made without a
// QApplication on the thread, go to the console handler.
void setModalKindHandler(ModalKind kind, ModalResponder handler);
// The same for requests whose object names its kind (ModalRequest::
// objectKind): such a request goes to the handler of that name before any
// handler of its kind; empty removes it.
void setModalObjectHandler(const std::string& objectKind, ModalResponder handler);
INT_PTR windowModalHandler(const ModalRequest& request);
// (Re)installs windowModalHandler as the default of the modal hook.
void installWindowModalHandler();

// A message box as a dialog of the window core: the text, the icon and
// the buttons of the style; run with its own loop (not through the hook).
INT_PTR runMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT style);

}  // namespace platform
