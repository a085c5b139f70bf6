#pragma once
// The modal hook. Every modal loop of the suite (message boxes, dialogs,
// input boxes, list choosers, popup menus, file and colour choosers, the
// print dialog) is run through runModal, so that a test can answer it.
//
// Two slots: the default handler, which really asks the user (at this layer,
// without a display, on the console; the window core installs the real
// dialogs), and a test responder that, when installed, answers instead.
// Installing a responder returns the one it replaces, so a test installs its
// own with ScopedModalResponder and the previous one is back when the test's
// scope ends. A message box is a request of this hook like any dialog.
#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace platform {

enum class ModalKind {
  MessageBox,    // caption, text, style: the MB_* bits; answer: an ID* value
  Dialog,        // object: the dialog; answer: its end code
  Input,         // object: the input box
  ListSelect,    // object: the list chooser
  PopupMenu,     // object: the menu; answer: the chosen command, 0 for none
  FileChooser,   // object: the file dialog
  ColorChooser,  // object: the colour dialog
  PrintDialog,   // object: the print set-up
};

const char* modalKindName(ModalKind kind);

struct ModalRequest {
  ModalKind kind = ModalKind::MessageBox;
  HWND owner = nullptr;
  std::string caption;
  std::string text;
  UINT style = 0;
  // The object being run, for the kinds that have one; a responder casts it
  // to the type the kind names and works its controls.
  void* object = nullptr;
  // What the object is when it is not the kind's usual one: a name that its
  // handlers and responders know (the data-server client's dialog models
  // say "DialogModel"). Null for the kind's usual object.
  const char* objectKind = nullptr;
  // 1 for the outermost modal loop, 2 for a modal opened from inside it ...
  int depth = 0;
};

// Answers a modal request; the value is what the modal loop returns.
using ModalResponder = std::function<INT_PTR(const ModalRequest&)>;

// Runs one modal loop: the installed responder answers when there is one,
// else the default handler. Re-entrant (a responder may open a modal).
INT_PTR runModal(ModalRequest request);
// Modal loops running now on any thread.
int modalDepth();

// The handler that asks the user; empty restores the console one.
void setDefaultModalHandler(ModalResponder handler);
ModalResponder defaultModalHandler();
// The console handler of this layer: prints the request to stderr and, when
// stdin is a terminal, reads the answer; otherwise the default answer.
INT_PTR consoleModalHandler(const ModalRequest& request);

// The test responder; installing returns the one it replaces.
ModalResponder installModalResponder(ModalResponder responder);
void removeModalResponder();

class ScopedModalResponder {
 public:
  explicit ScopedModalResponder(ModalResponder responder)
      : previous_(installModalResponder(std::move(responder))) {}
  ~ScopedModalResponder() { installModalResponder(std::move(previous_)); }
  ScopedModalResponder(const ScopedModalResponder&) = delete;
  ScopedModalResponder& operator=(const ScopedModalResponder&) = delete;

 private:
  ModalResponder previous_;
};

}  // namespace platform
