#pragma once
// Small utilities that the program's dialogs share: the private-label
// expansion of a dialog's texts, and enabling and focusing items.
#include "platform/win32/types.h"

// When the dialog's caption begins with a single "~", expands it and every
// child's marked text; with "~~" drops the caption's first "~" and leaves
// the children; otherwise does nothing. The caption's marker is what
// enables the children's expansion.
void ExpandDialogTexts(HWND dialog);
// One child: "~" expands its text, "~~" drops the first "~". Always TRUE so
// that the enumeration goes on.
BOOL ExpandChildWindowText(HWND child, LPARAM);

// Enables or disables the item, when the dialog has it.
void EnableDlgItem(HWND dialog, int id, BOOL enable);
// Gives the item the keyboard focus, when the dialog has it.
void FocusDlgItem(HWND dialog, int id);
