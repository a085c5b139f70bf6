#pragma once
// Pictures of the tests' windows: saved for a person to look at, and
// checked to show more than one colour.
#include <gtest/gtest.h>

#include <string>

#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"

namespace toolbarstest {

// The picture is what the screen shows: the window with its visible
// children (a dialog's controls) on top.
inline void saveAndCheckNotBlank(HWND hwnd, const std::string& name) {
  ASSERT_TRUE(platform::saveWindowPng(hwnd, zevtest::artifactDir() + "/" + name + ".png"));
  RECT r{0, 0, 0, 0};
  ASSERT_TRUE(GetClientRect(hwnd, &r));
  ASSERT_GT(r.right, 0);
  ASSERT_GT(r.bottom, 0);
  const COLORREF first = platform::readScreenPixel(hwnd, 0, 0);
  bool more = false;
  for (int y = 0; y < r.bottom && !more; ++y)
    for (int x = 0; x < r.right && !more; ++x) more = platform::readScreenPixel(hwnd, x, y) != first;
  EXPECT_TRUE(more) << name << " is blank";
}

}  // namespace toolbarstest
