#pragma once
// SheetEditLine: the one cell editor of every data sheet grid. It wraps an
// edit control that already exists (the data sheet window puts it on the
// main tool bar) by taking over its window procedure, and serves the grid
// that has the focus (its owner).
//
// The grid loads it with the current cell's value in six decimals whenever
// the current cell changes. Typing starts in the grid, which hands over the
// first character and the focus; every further keystroke is applied by the
// control first and then checked against the current cell (the posted
// message 1225, WM_USER + 201): a character the cell does not take puts
// the previous text back with the caret at its end; an accepted text is
// shown in the cell as it grows.
//
// Enter, Tab, the page keys, Home, End, Up and Down (and Left and Right,
// unless the user clicked into the control since it last had the focus)
// commit: the trimmed text is stored when it starts as a number (a digit,
// '.' or '-' and a digit, or "-." and a digit), the cell is repainted with
// its stored value, the focus goes back to the grid and the key is
// forwarded to it, which moves on for every key but Enter. Shift+Tab,
// Ctrl+Page Up and Ctrl+Page Down commit with the shorter test that does
// not take "-.". Escape puts the stored value back and returns to the
// grid. Losing the focus commits as Enter, leaving the focus where it
// went; the focus change of a commit itself does nothing more. A read-only grid's editor takes no keystroke
// that would change its text; an editor without an owner takes every key.
#include <cstdint>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vcontrols.h"
#include "shell/format_string.h"

class DataSheet;

VCL_SLOT(SheetEditLine);

// The editor's program-wide state.
extern FormatString sheetEditText;  // the control's text under check or commit, trimmed
extern VString sheetEditPrevText;   // the text before the keystroke under check
extern int16_t sheetEditMouseMode;  // clicked into since it last lost the focus
extern int16_t sheetEditCommitting;  // a commit is handing the focus back

class SheetEditLine : public VEditLine {
  VCL_CLASS(SheetEditLine)

 public:
  // Posted to the control while a key is handled; runs after the control
  // has applied the key.
  static constexpr UINT kCheckTyped = WM_USER + 201;

  SheetEditLine();
  explicit SheetEditLine(HWND editControl);
  ~SheetEditLine() override;

  // Lets the control go (its own procedure back, still on its tool bar)
  // and deletes the editor.
  bool free() override;
  bool mouseDn(int x, int y) override;
  bool key(int code, char character) override;
  bool givenFocus() override;
  bool clearFocus() override;
  bool winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Selects the range and keeps the caret in view.
  void setSelection(int start, int end);
  // Replaces the selection (not undoable).
  int16_t replaceSelection(const char* text);

  DataSheet* owner = nullptr;

 private:
  // Stores the text when it passes the test, repaints the cell, gives the
  // grid the focus and the key.
  void commit(int code, char character, bool takesMinusPoint);
  bool leaving_ = false;  // the commit of a focus loss
};
