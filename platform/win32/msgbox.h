#pragma once
// Message boxes, through the modal hook (modal.h), and the beep.
#include <functional>
#include <vector>

#include "platform/win32/types.h"

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_MODEMASK = 0x00003000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_NOFOCUS = 0x00008000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows a modal box through the modal hook and returns the button pressed.
// A null caption is "Error". An owner that is not a window is ignored (the
// message is still shown). 0 for a style without a button set.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
inline int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return MessageBox(owner, text, caption, style);
}

// Plays the sound of a message box type (0xFFFFFFFF: the simple beep) through
// the beep sink; every call is recorded for tests.
BOOL MessageBeep(UINT type);

namespace platform {

// What a box of a style shows: its buttons in order, the one that Enter
// presses, the one that Esc or closing gives (0: the box cannot be closed
// that way), and the icon bits.
struct MessageBoxLayout {
  bool valid = false;
  std::vector<int> buttons;
  int defaultButton = 0;
  int cancelButton = 0;
  UINT icon = 0;
};
MessageBoxLayout messageBoxLayout(UINT style);
// The label of a button ("OK", "&Yes" ...; '&' marks the access key).
const char* messageBoxButtonText(int id);

// Where beeps go (platform::sound::installOutput puts playBeep here, at the
// framework's start-up); empty: silent.
void setBeepSink(std::function<void(UINT)> sink);
// The beeps since the last call, oldest first.
std::vector<UINT> takeBeeps();

}  // namespace platform
