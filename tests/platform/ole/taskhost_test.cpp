// What the taskbar does with a control it hosts, through the host's own
// calls: create it by class id in a window, hand it a stream to load from
// and save to (an IStream as IUnknown), ask it for its heights and its
// context menu, and take its events in a sink map.
#include <gtest/gtest.h>

#include <string>

#include "platform/ole/olectl.h"
#include "platform/mfcwin/win32_menu.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using tapetest::memoryStream;

constexpr UINT kTapeId = 40;

// The taskbar's wrapper: dispatch calls by id, as the host's wrappers are.
class CTapeWrapper : public CWnd {
 public:
  BOOL Create(const RECT& r, CWnd* parent) { return CreateControl(tapetest::kTape, "", WS_VISIBLE, r, parent, kTapeId); }
  LONG Load(IUnknown* stream) {
    LONG r = -1;
    InvokeHelper(tapetest::kDispLoad, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_UNKNOWN), stream);
    return r;
  }
  LONG Save(IUnknown* stream) {
    LONG r = -1;
    InvokeHelper(tapetest::kDispSave, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_UNKNOWN), stream);
    return r;
  }
  LONG GetHeight(LONG* minH, LONG* maxH, LONG* incH) {
    LONG r = 0;
    InvokeHelper(tapetest::kDispGetHeight, DISPATCH_METHOD, VT_I4, &r,
                 reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4), minH, maxH, incH);
    return r;
  }
  intptr_t GetContextMenu() {
    intptr_t r = 0;
    GetProperty(tapetest::kDispContextMenu, VT_INT_PTR, &r);
    return r;
  }
  void SetRows(LONG n) { SetProperty(tapetest::kDispRows, VT_I4, n); }
  LONG GetRows() {
    LONG r = 0;
    GetProperty(tapetest::kDispRows, VT_I4, &r);
    return r;
  }
};

class CTaskbarWnd : public CWnd {
 public:
  BOOL OnGlance(LPCTSTR symbol) {
    glanced = symbol;
    return TRUE;
  }
  std::string glanced;
  DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CTaskbarWnd, CWnd)
  ON_EVENT(CTaskbarWnd, kTapeId, tapetest::kEventGlance, OnGlance, VTS_BSTR)
END_EVENTSINK_MAP()

class TaskbarHost : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    ASSERT_EQ(tapetest::callEntry("OleTestTape.OCX", "DllRegisterServer"), S_OK);
    ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "Taskbar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 80,
                             nullptr, nullptr));
  }
  CTaskbarWnd bar;
};

TEST_F(TaskbarHost, LoadsSavesSizesAndMenusTheControlByDispatchAndTakesItsEvents) {
  CTapeWrapper tape;
  ASSERT_TRUE(tape.Create(RECT{0, 0, 600, 32}, &bar));
  tape.SetRows(2);

  // Save into a stream handed over as IUnknown, load it into a new control.
  IStream* s = memoryStream();
  EXPECT_EQ(tape.Save(s), S_OK);
  EXPECT_GT(s->Size(), 12u);
  CTapeWrapper other;
  ASSERT_TRUE(other.Create(RECT{0, 40, 600, 72}, &bar));
  EXPECT_EQ(other.GetRows(), 1);
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(other.Load(s), S_OK);
  EXPECT_EQ(other.GetRows(), 2);
  EXPECT_EQ(s->Release(), 0u) << "the calls kept no reference";

  LONG minH = 0, maxH = 0, incH = 0;
  EXPECT_EQ(tape.GetHeight(&minH, &maxH, &incH), 32);
  EXPECT_EQ(minH, 16);
  EXPECT_EQ(maxH, 160);
  EXPECT_EQ(incH, 16);

  // The menu handle comes back whole (pointer-sized) and is a menu.
  const intptr_t menu = tape.GetContextMenu();
  ASSERT_NE(menu, 0);
  HMENU h = reinterpret_cast<HMENU>(menu);
  EXPECT_TRUE(::IsMenu(h));
  HMENU popup = ::GetSubMenu(h, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(::GetMenuItemID(popup, 0), 1001u);
  ::DestroyMenu(h);

  // Its event, in the taskbar's sink map.
  COleDispatchDriver d(AfxControlOf(&tape)->GetIDispatch(FALSE), FALSE);
  d.InvokeHelper(tapetest::kDispGlance, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BSTR),
                 "$INDU");
  EXPECT_EQ(bar.glanced, "$INDU");

  // A stream that is no stream: the call fails, nothing is loaded.
  COleDispatchDriver font;
  LPDISPATCH f = nullptr;
  ASSERT_EQ(d.GetProperty(DISPID_FONT, VT_DISPATCH, &f), S_OK);
  font.AttachDispatch(f);
  LONG r = 0;
  EXPECT_EQ(d.InvokeHelper(tapetest::kDispLoad, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_UNKNOWN),
                           static_cast<IUnknown*>(f)),
            E_NOINTERFACE);
}

}  // namespace
