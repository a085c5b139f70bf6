/*
 * Turns a style into the buttons of a box and runs that box as a modal request. MessageBox works
 * out the layout, passes the request to runModal and checks the answer against the same layout, so
 * the caller gets a button of the box, or 0 when the style has no button set. Beeps take a
 * separate path: they are logged under a mutex and then handed to the sink, if one is set.
 */
#include "platform/win32/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/win32/errors.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"

namespace platform {

MessageBoxLayout messageBoxLayout(UINT style) {
  MessageBoxLayout box;
  switch (style & MB_TYPEMASK) {
    case MB_OK: box.buttons = {IDOK}; box.cancelButton = IDOK; break;
    case MB_OKCANCEL: box.buttons = {IDOK, IDCANCEL}; box.cancelButton = IDCANCEL; break;
    // cancelButton stays 0 here and for Yes/No: closing such a box is no answer.
    case MB_ABORTRETRYIGNORE: box.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: box.buttons = {IDYES, IDNO, IDCANCEL}; box.cancelButton = IDCANCEL; break;
    case MB_YESNO: box.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: box.buttons = {IDRETRY, IDCANCEL}; box.cancelButton = IDCANCEL; break;
    case MB_CANCELTRYCONTINUE:
      box.buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
      box.cancelButton = IDCANCEL;
      break;
    // Must return before the default button is picked, as there is no first button to fall back
    // on.
    default: return box;
  }
  box.valid = true;
  // The default bits count in steps of 0x100, so MB_DEFBUTTON3 gives index 2. An OK/Cancel box has
  // no such button and falls back to the first, IDOK.
  const size_t index = (style & MB_DEFMASK) >> 8;
  box.defaultButton = box.buttons[index < box.buttons.size() ? index : 0];
  box.icon = style & MB_ICONMASK;
  return box;
}

const char* messageBoxButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    case IDCLOSE: return "&Close";
    case IDHELP: return "Help";
    case IDTRYAGAIN: return "&Try Again";
    case IDCONTINUE: return "&Continue";
    // Empty rather than null, so callers can walk the label without a test.
    default: return "";
  }
}

namespace {

struct Beeps {
  std::mutex m;
  std::vector<UINT> log;
  std::function<void(UINT)> sink;
};

Beeps& beeps() {
  static Beeps* b = new Beeps;
  return *b;
}

}  // namespace

void setBeepSink(std::function<void(UINT)> sink) {
  std::lock_guard lk(beeps().m);
  beeps().sink = std::move(sink);
}

std::vector<UINT> takeBeeps() {
  std::lock_guard lk(beeps().m);
  // Taking and emptying the log is one locked step, so no beep is lost or handed out twice.
  return std::exchange(beeps().log, {});
}

}  // namespace platform

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  const platform::MessageBoxLayout box = platform::messageBoxLayout(style);
  if (!box.valid) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  platform::ModalRequest request;
  request.kind = platform::ModalKind::MessageBox;
  request.owner = owner && IsWindow(owner) ? owner : nullptr;
  request.caption = caption ? caption : "Error";
  request.text = text ? text : "";
  request.style = style;
  const INT_PTR answer = platform::runModal(std::move(request));
  if (std::find(box.buttons.begin(), box.buttons.end(), answer) != box.buttons.end())
    return static_cast<int>(answer);
  // Closing the box: Esc gives its cancel answer.
  if ((answer == IDCANCEL || answer == IDCLOSE) && box.cancelButton) return box.cancelButton;
  // Reached when a responder gives what the box cannot, such as IDCANCEL for a plain Yes/No box;
  // it is reported and the default button, there IDYES, stands in.
  std::fprintf(stderr, "message box \"%s\": answer %d is not one of its buttons\n",
               caption ? caption : "Error", static_cast<int>(answer));
  return box.defaultButton;
}

BOOL MessageBeep(UINT type) {
  std::function<void(UINT)> sink;
  {
    std::lock_guard lk(platform::beeps().m);
    platform::beeps().log.push_back(type);
    sink = platform::beeps().sink;
  }
  // A copy is called with the lock released, so the sink may itself beep or be replaced meanwhile.
  if (sink) sink(type);
  return TRUE;
}
