/*
 * Runs a module's exported entry by name and gives control tests a visible window in which to
 * create the tape. SetUp enables control containment and registers the module first, because
 * makeTape creates the control by its class id. The window belongs to the fixture, while each test
 * brings the CWnd that wraps its control.
 */
#pragma once
// The tests' host of the tape control (modules/tape.cpp): a top-level
// window with the module registered.
#include <gtest/gtest.h>

#include "platform/ole/olectl.h"
#include "platform/win32/module.h"
#include "support/test_env.h"
#include "tests/platform/ole/modules/tape_ids.h"

namespace tapetest {

inline IStream* memoryStream() {
  IStream* s = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  return s;
}

// A module that does not load and an entry it does not export both give E_FAIL. The result is
// taken before the module is freed, as the entry's code may be gone afterwards.
inline HRESULT callEntry(const char* module, const char* entry) {
  HMODULE m = LoadLibrary(module);
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, entry);
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

class TapeHost : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    ASSERT_EQ(callEntry("OleTestTape.OCX", "DllRegisterServer"), S_OK);
    // Static, so every test passes the same brush and gets the same window class, which is named
    // after its settings.
    static HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 400, 200, nullptr, nullptr));
  }
  // A tape in the host, and its interfaces.
  COleControl* makeTape(CWnd& wnd, UINT id = 10) {
    EXPECT_TRUE(wnd.CreateControl(tapetest::kTape, "Tape", WS_VISIBLE, RECT{0, 0, 192, 48}, &host, id));
    return AfxControlOf(&wnd);
  }
  template <class T>
  static T* query(COleControl* c, const IID& iid) {
    // The pointer is cast without a check, so T must be the interface that iid names.
    void* p = nullptr;
    EXPECT_EQ(c->InternalQueryInterface(iid, &p), S_OK);
    return static_cast<T*>(p);
  }
  CWnd host;
};

}  // namespace tapetest
