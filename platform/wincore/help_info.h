#pragma once
// The record of WM_HELP (lParam): the dialog keyboard sends it to a dialog
// when F1 is pressed in it (IsDialogMessage), naming the control that has
// the focus.
#include "platform/win32/message.h"
#include "platform/win32/windef.h"

constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;

struct HELPINFO {
  UINT cbSize;
  int iContextType;  // HELPINFO_WINDOW
  int iCtrlId;       // the focused control's id (the dialog's own for none)
  HANDLE hItemHandle;  // the focused control (or the dialog)
  DWORD_PTR dwContextId;
  POINT MousePos;  // the cursor, in screen coordinates
};
using LPHELPINFO = HELPINFO*;
