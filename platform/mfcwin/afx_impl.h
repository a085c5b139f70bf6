#pragma once
// Helpers the framework's own files share.
#include "platform/mfcwin/afx_wnd.h"

// Sets a button control's check state (BM_SETCHECK).
void AfxSetControlCheck(HWND control, int check);
// Whether the control is a push button (whose command a bar may disable).
BOOL AfxIsCommandButton(HWND control);
// The item's text at a menu position.
CString AfxMenuItemText(HMENU menu, UINT position);
// The window's rectangle when neither minimised nor maximised (parent
// client coordinates for a child, screen for a top-level window).
BOOL AfxNormalWindowRect(HWND hwnd, RECT* rect);
// Clicks activate the MDI child (and the view) they land in before the
// button message arrives, as on the desktop.
void AfxInstallMouseActivation();
// Shows or clears the busy cursor on the screen.
void AfxShowWaitCursor(bool on);
// A text of the program's (or language module's) string table, else of the
// framework's own; FALSE when neither holds it.
BOOL AfxLoadString(UINT id, CString& text);
// Frees the wrappers CImageList::FromHandle made (idle time does it).
void AfxDeleteTempImageLists();
