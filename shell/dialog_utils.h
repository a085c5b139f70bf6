#pragma once
// Small utilities that the program's dialogs share: the private-label
// expansion of a dialog's texts, enabling and focusing items, and the
// application's list font.
#include "platform/win32/types.h"
#include "platform/win32/windef.h"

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

// The application's list font: the fixed font that the list controls of
// dialogs use (set with the control's font and a redraw). The one the
// program installs, else the system's fixed font.
HFONT ApplicationListFont();
// Installs the list font (null: the system's again); returns the old one.
HFONT SetApplicationListFont(HFONT font);
