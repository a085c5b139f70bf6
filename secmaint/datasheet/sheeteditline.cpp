/*
 * Edits a grid cell's text in an edit control that it attaches to but does not own. A typed key
 * first goes to the control, then a posted message lets the grid accept the new text or has the
 * old one put back. Navigation keys and loss of focus commit the text to the grid, which then
 * handles the key itself. The state below is shared by all editors, so it suits one active editor
 * at a time.
 */
#include "secmaint/datasheet/sheeteditline.h"

#include "platform/vclwin/vnotifier.h"
#include "secmaint/datasheet/datasheet.h"

VCL_REGISTER(SheetEditLine, VEditLine);

FormatString sheetEditText;
VString sheetEditPrevText;
int16_t sheetEditMouseMode = 0;
int16_t sheetEditCommitting = 0;

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a trimmed text starts as a number.
bool startsAsNumber(const char* s, bool takesMinusPoint) {
  // Accepts "5", ".5" and "-3"; "-.5" passes only with takesMinusPoint, and a lone "-" does not.
  // The rest of the text is not examined.
  if (digit(s[0])) return true;
  if ((s[0] == '.' || s[0] == '-') && digit(s[1])) return true;
  return takesMinusPoint && s[0] == '-' && s[1] == '.' && digit(s[2]);
}

}  // namespace

SheetEditLine::SheetEditLine() = default;

SheetEditLine::SheetEditLine(HWND editControl) { attach(editControl); }

SheetEditLine::~SheetEditLine() {
  // The grid may already have another editor, so its pointer is cleared only if it still names
  // this one.
  if (owner && owner->editLine == this) owner->editLine = nullptr;
  owner = nullptr;
  // The control belongs to its tool bar: it outlives the editor.
  detach();
}

bool SheetEditLine::free() {
  if (parent_) parent_->removeChild(this);
  if (owner && owner->editLine == this) owner->editLine = nullptr;
  owner = nullptr;
  detach();
  return VEditLine::free();
}

void SheetEditLine::setSelection(int start, int end) {
  if (!hwnd_) return;
  // EM_SETSEL does not scroll by itself, hence the second message.
  SendMessage(hwnd_, EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessage(hwnd_, EM_SCROLLCARET, 0, 0);
}

int16_t SheetEditLine::replaceSelection(const char* text) {
  if (hwnd_) SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text ? text : ""));
  return 1;
}

void SheetEditLine::commit(int code, char character, bool takesMinusPoint) {
  DataSheet* grid = owner;
  // Moving the focus below calls clearFocus, which sends another Enter through key(); this flag
  // stops it from committing twice. givenFocus resets it.
  sheetEditCommitting = 1;
  sheetEditText = getText();
  sheetEditText.trim(' ');
  if (startsAsNumber(sheetEditText.gets(), takesMinusPoint)) grid->enterCellText(sheetEditText.gets(), -1, -1, 1);
  grid->redrawCell(-1, -1);
  // Leaving for another window, the focus stays where the user put it.
  if (notifier && !leaving_) notifier->setFocus(grid);
  // Passed on last, so that the grid moves only after the entry is stored.
  grid->key(code, character);
}

bool SheetEditLine::key(int code, char character) {
  if (!owner) return true;
  const bool sideways = code == 0x25 || code == 0x27;
  switch (code) {
    case 0x4009:
    case 0x2021:
    case 0x2022:
      if (!sheetEditCommitting) commit(code, character, false);
      return true;
    case 13:
    case 9:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x26:
    case 0x28:
      if (!sheetEditCommitting) commit(code, character, true);
      return true;
    case 0x1B: {
      DataSheet* grid = owner;
      grid->redrawCell(-1, -1);
      if (notifier) notifier->setFocus(grid);
      grid->key(code, character);
      return true;
    }
    default:
      break;
  }
  if (sideways) {
    // After a mouse click, left and right move the caret within the text; otherwise they commit
    // like the other arrows.
    if (sheetEditMouseMode) return false;
    if (!sheetEditCommitting) commit(code, character, true);
    return true;
  }
  if (owner->options & DataSheet::SheetReadOnly) return true;
  sheetEditPrevText = getText();
  // The control has not yet processed the key. The posted message arrives after it has, so
  // winDispatch sees the new text.
  PostMessage(hwnd_, kCheckTyped, static_cast<WPARAM>(code), 0);
  return false;
}

bool SheetEditLine::winDispatch(UINT msg, WPARAM wParam, LPARAM) {
  if (msg != kCheckTyped) return false;
  dispatchResult = 0;
  if (!owner) return true;
  sheetEditText = getText();
  sheetEditText.trim(' ');
  if (!owner->showTypedText(sheetEditText.gets(), static_cast<int>(wParam))) {
    putText(sheetEditPrevText);
    const int n = static_cast<int>(sheetEditPrevText.size());
    setSelection(n, n);
  }
  return true;
}

bool SheetEditLine::mouseDn(int, int) {
  sheetEditMouseMode = 1;
  return false;
}

bool SheetEditLine::givenFocus() {
  sheetEditCommitting = 0;
  return false;
}

bool SheetEditLine::clearFocus() {
  leaving_ = true;
  key(13, '\r');
  leaving_ = false;
  sheetEditMouseMode = 0;
  return false;
}
