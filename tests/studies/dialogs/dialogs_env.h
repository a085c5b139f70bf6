#pragma once
// What the chart dialogs' tests share: the message boxes a test causes
// (kept, answered OK) and the dialogs it opens, each answered by the next
// handler of the test as a user would through the session.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/dialog.h"
#include "shell/msgbox.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace dialogstest {

struct Box {
  std::string caption;
  std::string text;
  UINT style = 0;
};

using DialogHandler = std::function<INT_PTR(platform::DialogSession&)>;

class DialogResponder {
 public:
  DialogResponder()
      : responder_([this](const platform::ModalRequest& r) -> INT_PTR {
          if (r.kind == platform::ModalKind::MessageBox) {
            boxes.push_back({r.caption, r.text, r.style});
            return IDOK;
          }
          if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) &&
              !handlers.empty()) {
            DialogHandler h = std::move(handlers.front());
            handlers.pop_front();
            return h(*static_cast<platform::DialogSession*>(r.object));
          }
          ++unanswered;
          return IDCANCEL;
        }) {}

  // The texts of the boxes shown, and clears them.
  std::vector<std::string> takeTexts() {
    std::vector<std::string> out;
    for (const Box& b : boxes) out.push_back(b.text);
    boxes.clear();
    return out;
  }

  std::vector<Box> boxes;
  std::deque<DialogHandler> handlers;
  int unanswered = 0;

 private:
  platform::ScopedModalResponder responder_;
};

// A button inside a group box (not a direct child of the dialog, so not
// reached by id): clicked and read through its own window.
inline void clickButton(HWND button) { SendMessage(button, BM_CLICK, 0, 0); }
inline bool isChecked(HWND button) { return SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// What the dialog shows, saved as artifactDir()/name.png and read back.
inline zevtest::Picture savedDialog(platform::DialogSession& s, const std::string& name) {
  const std::string path = zevtest::artifactDir() + "/" + name + ".png";
  if (!s.savePng(path)) {
    zevtest::Picture none;
    none.error = "not saved: " + path;
    return none;
  }
  return zevtest::loadPng(path);
}

// A message of the string table with its arguments, as the box shows it.
template <class... A>
std::string message(UINT id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

class DialogsTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    ui = std::make_unique<DialogResponder>();
  }
  void TearDown() override {
    EXPECT_EQ(ui->handlers.size(), 0u) << "a dialog the test answers did not open";
    ui.reset();
    zevtest::IsolatedTest::TearDown();
  }
  std::unique_ptr<DialogResponder> ui;
};

}  // namespace dialogstest
