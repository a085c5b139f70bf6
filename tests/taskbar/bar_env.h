/*
 * Gives the taskbar tests a known desktop to measure against. ScreenTest resets the shell model
 * and fixes the screen size before each test, then undoes both afterwards. The small helpers
 * register a control module and turn window handles into rectangles the tests can compare.
 */
#pragma once
// The taskbar's tests: a screen of 1024 x 768 under a fresh shell model, an
// isolated registry with the ticker and news control modules registered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/ole/olectl.h"
#include "platform/win32/appbar.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/screen.h"
#include "platform/wincore/sysparams.h"
#include "platform/wincore/window_qt.h"
#include "support/test_env.h"

namespace bartest {

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// Returns E_FAIL if the module does not load or lacks the entry point, and otherwise the module's
// own result.
inline HRESULT registerModule(const char* file) {
  HMODULE m = LoadLibrary(file);
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, "DllRegisterServer");
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

class ScreenTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    platform::shell::reset();
    platform::shell::setScreen({0, 0, kScreenW, kScreenH});
    ::SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
  }
  // Pending messages are delivered before the shell model is reset, and full-window dragging goes
  // back on in case a test switched it off.
  void TearDown() override {
    platform::pumpMessages();
    platform::shell::reset();
    ::SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    IsolatedTest::TearDown();
  }
  platform::ScopedScreenSize screen_{SIZE{kScreenW, kScreenH}};
};

inline int width(const RECT& r) { return r.right - r.left; }
inline int height(const RECT& r) { return r.bottom - r.top; }
inline RECT windowRect(HWND h) {
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(h, &r);
  return r;
}

}  // namespace bartest
