#pragma once
// Pictures of the tests' windows: saved for a person to look at, and
// checked to show more than one colour.
#include <gtest/gtest.h>

#include <string>

#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace toolbarstest {

// The picture is what the screen shows: the window with its visible
// children (a dialog's controls) on top.
inline void saveAndCheckNotBlank(HWND hwnd, const std::string& name) {
  const zevtest::Picture p = zevtest::saveWindowPicture(hwnd, name);
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p, 0.0)) << name << " is blank";
}

}  // namespace toolbarstest
