#pragma once
// Helpers of the window tests, here and in the chart's: top-level hosts,
// pixels of a window's image, pictures for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "platform/vclwin/vwindow.h"
#include "platform/win32/message.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace windowstest {

// A plain top-level window with a white background for boards to live in.
class Host : public VView {
 public:
  explicit Host(int w = 400, int h = 300, int x = 0, int y = 0) : VView(VFrame::pixels(x, y, w, h), nullptr) {
    setBackground(white_);
    show();
  }
  ~Host() override {
    setBackground(nullptr);
    DeleteObject(white_);
  }

 private:
  HBRUSH white_ = CreateSolidBrush(RGB(255, 255, 255));
};

// Brings every pending paint and message through.
inline void settle(HWND h) {
  platform::pumpMessages();
  if (h) UpdateWindow(h);
  platform::pumpMessages();
}

// Writes the window's picture as a PNG artifact and checks it is not blank
// (more than one colour), with the shared checks of support/pictures.h.
inline void saveAndCheck(HWND h, const std::string& name) {
  const zevtest::Picture p = zevtest::saveWindowPicture(h, name);
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p, 0.0)) << name << " is blank";
}

// The pixels of a colour within a rectangle of the client area.
inline int count(HWND h, RECT r, COLORREF c) { return platform::countPixels(h, &r, c); }

}  // namespace windowstest
