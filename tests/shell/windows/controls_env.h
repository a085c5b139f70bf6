#pragma once
// What the controls' tests share: a parent window, the message boxes and
// beeps that a test causes, and the check that a picture is not blank.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vclwin/vwindow.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace controlstest {

struct Box {
  std::string caption;
  std::string text;
  UINT style = 0;
};

class ControlsTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    platform::takeBeeps();
    responder_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back({r.caption, r.text, r.style});
        return INT_PTR{IDOK};
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) && onDialog)
        return onDialog(*static_cast<platform::DialogSession*>(r.object));
      return INT_PTR{IDCANCEL};
    });
  }
  void TearDown() override {
    responder_.reset();
    zevtest::IsolatedTest::TearDown();
  }
  // A top-level view to put controls on.
  VView* view(int w = 320, int h = 240) {
    views_.push_back(std::make_unique<VView>(VFrame::pixels(0, 0, w, h), nullptr));
    views_.back()->show();
    return views_.back().get();
  }

  std::vector<Box> boxes;
  std::function<INT_PTR(platform::DialogSession&)> onDialog;

 private:
  std::unique_ptr<platform::ScopedModalResponder> responder_;
  std::vector<std::unique_ptr<VView>> views_;
};

// Saves what the window shows as a PNG in the artifacts folder and answers
// whether it holds more than one colour (the shared checks of
// support/pictures.h).
inline bool savedNotBlank(HWND h, const std::string& name) {
  RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return bool(zevtest::notBlank(zevtest::saveWindowPicture(h, name), 0.0));
}

}  // namespace controlstest
