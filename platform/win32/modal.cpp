/*
 * Routes a modal request to whoever is to answer it: the installed responder, else the default
 * handler, else the console when both slots are empty. runModal picks the function under the
 * hook's mutex, calls it with the lock released and counts the running loops meanwhile. On the
 * console a message box is printed from its style's layout, and a typed line is turned back into
 * one of its button ids; other kinds are cancelled at once.
 */
#include "platform/win32/modal.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/win32/msgbox.h"

namespace platform {
namespace {

// Both slots are read and written under m. An empty function means that the slot is not set.
struct Hook {
  std::mutex m;
  ModalResponder defaultHandler;
  ModalResponder responder;
};

// Allocated on first use and never deleted, so the slots can still be used by code that runs
// during static destruction.
Hook& hook() {
  static Hook* h = new Hook;
  return *h;
}

// One count for the whole process: a modal opened while another thread runs one gets depth 2.
std::atomic<int> depth{0};

// Gives the form that answers are compared in: "&Try Again" becomes "try again".
std::string plain(const char* label) {
  std::string out;
  for (const char* p = label; *p; ++p)
    if (*p != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return out;
}

std::string trimmedLower(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // A blank line must leave here, since substr throws when it starts at npos.
  if (b == std::string::npos) return {};
  std::string out = s.substr(b, e - b + 1);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A typed answer: the button's number, its label, or its first letter when
// no other button of the box starts with it. 0 when it names none.
int parseAnswer(const std::string& typed, const MessageBoxLayout& box) {
  const std::string t = trimmedLower(typed);
  // Enter alone, or only blanks, presses the default button.
  if (t.empty()) return box.defaultButton;
  if (t.size() == 1 && t[0] >= '1' && t[0] <= '9') {
    // Numbers count from 1 as printed: with Yes, No and Cancel, "3" is index 2 and gives IDCANCEL,
    // while "4" gives 0.
    const size_t n = static_cast<size_t>(t[0] - '1');
    return n < box.buttons.size() ? box.buttons[n] : 0;
  }
  int byLetter = 0;
  int letterMatches = 0;
  for (int id : box.buttons) {
    const std::string label = plain(messageBoxButtonText(id));
    if (label == t) return id;
    if (t.size() == 1 && label[0] == t[0]) {
      byLetter = id;
      ++letterMatches;
    }
  }
  // With Cancel, Try Again and Continue, "t" gives IDTRYAGAIN, but "c" fits two labels and gives
  // 0; "continue" in full has already returned above.
  return letterMatches == 1 ? byLetter : 0;
}

INT_PTR consoleMessageBox(const ModalRequest& r) {
  const MessageBoxLayout box = messageBoxLayout(r.style);
  std::string buttons;
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const std::string label = plain(messageBoxButtonText(box.buttons[i]));
    buttons += (i ? "  " : "") + std::to_string(i + 1) + ")" +
               (box.buttons[i] == box.defaultButton ? "[" + label + "]" : label);
  }
  std::fprintf(stderr, "--- %s ---\n%s\n%s\n", r.caption.c_str(), r.text.c_str(), buttons.c_str());
  // Input from a pipe or a file is left unread, as it was not typed in answer to this box.
  if (isatty(STDIN_FILENO)) {
    for (;;) {
      std::fprintf(stderr, "> ");
      std::fflush(stderr);
      std::string line;
      // End of input leaves the loop for the fallback answer; asking again would fail the same way
      // for ever.
      if (!std::getline(std::cin, line)) break;
      // No button has the id 0, so 0 means not understood and the prompt comes again.
      if (int id = parseAnswer(line, box)) return id;
    }
  }
  // Nobody can answer: the way out of the box (Esc) where it has one, so
  // that a question such as "retry?" cannot loop or confirm by itself.
  const int answer = box.cancelButton ? box.cancelButton : box.defaultButton;
  std::fprintf(stderr, "(answered %s)\n", plain(messageBoxButtonText(answer)).c_str());
  return answer;
}

}  // namespace

const char* modalKindName(ModalKind kind) {
  switch (kind) {
    case ModalKind::MessageBox: return "message box";
    case ModalKind::Dialog: return "dialog";
    case ModalKind::Input: return "input box";
    case ModalKind::ListSelect: return "list";
    case ModalKind::PopupMenu: return "popup menu";
    case ModalKind::FileChooser: return "file chooser";
    case ModalKind::ColorChooser: return "colour chooser";
    case ModalKind::PrintDialog: return "print dialog";
  }
  // Only a value outside the enumeration gets here. With no default label above, a compiler can
  // warn about a kind that has no name.
  return "modal";
}

INT_PTR consoleModalHandler(const ModalRequest& r) {
  if (r.kind == ModalKind::MessageBox) return consoleMessageBox(r);
  // The other kinds need the window core's dialogs; without them the loop
  // ends as its Cancel (a menu: no command).
  std::fprintf(stderr, "--- %s ---\n(%s without a display: cancelled)\n", r.caption.c_str(),
               modalKindName(r.kind));
  return r.kind == ModalKind::PopupMenu ? 0 : IDCANCEL;
}

INT_PTR runModal(ModalRequest request) {
  ModalResponder answer;
  {
    // The function is copied under the lock and called outside it, because it may open another
    // modal or install a responder, and both lock this mutex.
    std::lock_guard lk(hook().m);
    answer = hook().responder ? hook().responder : hook().defaultHandler;
  }
  if (!answer) answer = consoleModalHandler;
  // fetch_add returns the count before the addition, so the outermost loop gets 0 + 1 = 1.
  request.depth = depth.fetch_add(1) + 1;
  // A destructor takes the count back, so it is also right after a responder that throws.
  struct Leave {
    ~Leave() { depth.fetch_sub(1); }
  } leave;
  return answer(request);
}

int modalDepth() { return depth.load(); }

void setDefaultModalHandler(ModalResponder handler) {
  std::lock_guard lk(hook().m);
  hook().defaultHandler = std::move(handler);
}

// An unset slot is reported as the console handler, so a caller can wrap or call the result
// without testing it.
ModalResponder defaultModalHandler() {
  std::lock_guard lk(hook().m);
  return hook().defaultHandler ? hook().defaultHandler : ModalResponder(consoleModalHandler);
}

// The swap is one locked step. Nested installers must restore in reverse order, or an older
// responder ends up in the slot.
ModalResponder installModalResponder(ModalResponder responder) {
  std::lock_guard lk(hook().m);
  ModalResponder previous = std::move(hook().responder);
  hook().responder = std::move(responder);
  return previous;
}

void removeModalResponder() { installModalResponder(nullptr); }

}  // namespace platform
