// The modal hook: scripted responders, nested modals, message-box layouts and
// beeps.
#include "platform/win32/modal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"

namespace {

using platform::ModalKind;
using platform::ModalRequest;

// The responder captures `seen` and `answer` by reference, so each table row can set the next
// reply without installing a new script. An id that belongs to the box comes back unchanged.
// Otherwise the default button is used: IDYES is no button of an abort/retry/ignore box, so
// MB_DEFBUTTON3 gives the third one, IDIGNORE.
TEST(Modal, ScriptedResponderAnswersMessageBoxes) {
  std::vector<ModalRequest> seen;
  INT_PTR answer = 0;
  platform::ScopedModalResponder script([&](const ModalRequest& r) {
    seen.push_back(r);
    return answer;
  });
  HWND owner = platform::createMessageWindow(DefWindowProc);

  struct Case {
    const char* what;
    UINT style;
    INT_PTR answer;
    int expected;
  };
  const Case cases[] = {
      {"ok", MB_OK | MB_ICONEXCLAMATION, IDOK, IDOK},
      {"no", MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {"retry", MB_RETRYCANCEL, IDRETRY, IDRETRY},
      {"escape on an OK box", MB_OK, IDCANCEL, IDOK},
      {"escape on yes/no/cancel", MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
      {"not a button: the default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDYES, IDIGNORE},
      {"default out of range: the first", MB_OKCANCEL | MB_DEFBUTTON4, 0, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer = c.answer;
    // Emptied for each row, so a size of 1 proves that this one call asked the responder once and
    // `seen[0]` belongs to this row.
    seen.clear();
    EXPECT_EQ(MessageBox(owner, "Data file not found.", "Security File Error", c.style), c.expected);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ModalKind::MessageBox);
    EXPECT_EQ(seen[0].owner, owner);
    EXPECT_EQ(seen[0].caption, "Security File Error");
    EXPECT_EQ(seen[0].text, "Data file not found.");
    EXPECT_EQ(seen[0].style, c.style);
    EXPECT_EQ(seen[0].depth, 1);
  }

  // No caption is "Error"; an owner that is no window is dropped; a style
  // without a button set is refused before anything is shown.
  seen.clear();
  answer = IDOK;
  DestroyWindow(owner);
  EXPECT_EQ(MessageBox(owner, nullptr, nullptr, MB_OK), IDOK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Error");
  EXPECT_EQ(seen[0].text, "");
  EXPECT_EQ(seen[0].owner, nullptr);
  EXPECT_EQ(MessageBox(nullptr, "x", "y", 0x0000000F), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
  // Still the one request of the MB_OK call above: the refused style never reached the responder.
  EXPECT_EQ(seen.size(), 1u);
}

TEST(Modal, NestedModalsAndResponderSlots) {
  std::vector<int> depths;
  {
    // This responder is entered again from within itself. The dialog arrives at depth 1 and opens
    // a message box, which comes back here at depth 2 and gets IDYES; the dialog's answer then
    // becomes IDOK. That is why `depths` holds 1, 2 after a single runModal.
    platform::ScopedModalResponder outer([&](const ModalRequest& r) -> INT_PTR {
      depths.push_back(r.depth);
      if (r.kind == ModalKind::Dialog)  // the dialog's OK asks a question first
        return MessageBox(nullptr, "Replace it?", "Save", MB_YESNO) == IDYES ? IDOK : IDCANCEL;
      return IDYES;
    });
    ModalRequest dialog;
    dialog.kind = ModalKind::Dialog;
    EXPECT_EQ(platform::runModal(dialog), IDOK);
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
    EXPECT_EQ(platform::modalDepth(), 0);
    {
      // The newest responder answers alone while it is in scope; its destructor puts the previous
      // one back.
      platform::ScopedModalResponder inner([](const ModalRequest&) -> INT_PTR { return IDNO; });
      EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO), IDNO);
    }
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO), IDYES);  // the outer one again
  }

  // Without a responder the default handler asks; it can be replaced.
  std::vector<std::string> asked;
  platform::setDefaultModalHandler([&](const ModalRequest& r) -> INT_PTR {
    asked.push_back(r.caption);
    return IDRETRY;
  });
  EXPECT_EQ(MessageBox(nullptr, "Insert the data CD.", "Data CD", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(asked, (std::vector<std::string>{"Data CD"}));
  // The handler holds a reference to the local `asked`, so it must go before the test returns. The
  // checks below also need the built-in handler back.
  platform::setDefaultModalHandler(nullptr);

  // The console default with nobody at a terminal takes the way out where
  // the box has one, else its default button.
  const int saved = dup(STDIN_FILENO);
  // Reading /dev/null gives end of file at once, so the console handler cannot block on a
  // developer's terminal.
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  EXPECT_EQ(MessageBox(nullptr, "Insert the data CD.", "Data CD", MB_RETRYCANCEL), IDCANCEL);
  // A yes/no box has no cancel button, so the answer falls to the default, here the second button.
  EXPECT_EQ(MessageBox(nullptr, "Keep it?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  ModalRequest menu;
  menu.kind = ModalKind::PopupMenu;
  EXPECT_EQ(platform::runModal(menu), 0);
  // Later tests in this process share descriptor 0, so the original goes back before its copy is
  // closed.
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(null);
}

TEST(Modal, MessageBoxLayoutsAndBeeps) {
  const auto box = platform::messageBoxLayout(MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION);
  EXPECT_TRUE(box.valid);
  EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
  EXPECT_EQ(box.defaultButton, IDNO);
  EXPECT_EQ(box.cancelButton, IDCANCEL);
  EXPECT_EQ(box.icon, MB_ICONQUESTION);
  // Zero stands for a box that has no button for Escape.
  EXPECT_EQ(platform::messageBoxLayout(MB_ABORTRETRYIGNORE).cancelButton, 0);

  std::vector<UINT> heard;
  platform::setBeepSink([&](UINT t) { heard.push_back(t); });
  // Drops beeps recorded before this point, since the comparison below expects exactly two. Taking
  // returns the record and empties it; the sink hears each beep as well, independently of the
  // record.
  platform::takeBeeps();
  MessageBeep(0);
  MessageBeep(MB_ICONASTERISK);
  EXPECT_EQ(platform::takeBeeps(), (std::vector<UINT>{0, MB_ICONASTERISK}));
  EXPECT_TRUE(platform::takeBeeps().empty());
  EXPECT_EQ(heard, (std::vector<UINT>{0, MB_ICONASTERISK}));
  // The sink refers to the local `heard` and must not outlive it.
  platform::setBeepSink(nullptr);
}

}  // namespace
