#pragma once
// Over a tool-bar button the owning frame's status line shows the
// command's prompt (its string up to "\n") and a tool tip its tip (the text
// after it); moving off the button, or out of the bar, takes both away.
#include "platform/mfc/afx_string.h"
#include "platform/win32/types.h"

namespace mfcwin {

// The command under the mouse on the bar, 0 for none.
UINT hoveredCommand(HWND bar);
// The tip of the hovered button as the bar's tool tip holds it (empty for
// none), and the tool tip's window (null before the first hover).
CString hoverTipText(HWND bar);
HWND hoverTipWindow(HWND bar);
// The bar goes: its hover state and tool tip with it.
void releaseHover(HWND bar);

}  // namespace mfcwin
