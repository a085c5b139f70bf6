// OLE controls hosted by class id: the test control module
// "OleTestControls.OCX" (modules/controls.cpp) registered, created in a
// host window, called by dispatch id, firing events to the host's sink,
// drawing, and leaving again.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/base/dirs.h"
#include "platform/ole/olectl.h"
#include "platform/ole/typelib.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/win32/module.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "tests/platform/ole/modules/controls_ids.h"

namespace {

using namespace oletest;

constexpr const char* kModule = "OleTestControls.OCX";
// The host's sink map has entries for kGaugeId alone. A control under kOtherGaugeId fires into the
// same host with no handler to receive it.
constexpr UINT kGaugeId = 10, kOtherGaugeId = 11, kLabelId = 12;

// What the module's entry points answer (loaded only for the call).
HRESULT callEntry(const char* module, const char* entry) {
  // Loaded and freed around the one call, so that registering does not keep the module in the
  // process; later tests check that GetModuleHandle finds nothing. E_FAIL stands for a module that
  // does not load as well as for an entry it does not have.
  HMODULE m = LoadLibrary(module);
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, entry);
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

// The whole registry file as text, for comparing states. A file that cannot be opened gives an
// empty string.
std::string registryText() {
  std::ifstream in(platform::dirs::registryFile());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A thin dispatch wrapper, as the host's wrappers of the news controls are.
class CGaugeWrapper : public CWnd {
 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(kGauge, text, style, rect, parent, id);
  }
  LONG Add3(LONG a, LONG b, LONG c) {
    LONG r = 0;
    // The VTS strings are adjacent literals joined into one list of types. The arguments after
    // them are variadic and the compiler cannot check them, so the list must match them in number,
    // type and order.
    InvokeHelper(kDispAdd3, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4), a, b, c);
    return r;
  }
  LONG GetCount() {
    LONG r = 0;
    GetProperty(kDispCount, VT_I4, &r);
    return r;
  }
  void SetCount(LONG n) { SetProperty(kDispCount, VT_I4, n); }
  // The argument and the result both travel as pointer-sized integers; VT_I4 on either side would
  // cut them to 32 bits.
  intptr_t Echo(intptr_t p) {
    intptr_t r = 0;
    InvokeHelper(kDispEcho, DISPATCH_METHOD, VT_INT_PTR, &r, reinterpret_cast<const BYTE*>(VTS_INT_PTR), p);
    return r;
  }
  BOOL Fire(LONG n) {
    BOOL r = FALSE;
    InvokeHelper(kDispFire, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_I4), n);
    return r;
  }
  void FireItem(intptr_t item) {
    InvokeHelper(kDispFireItem, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_INT_PTR), item);
  }
  CString LoadText(LONG id) {
    BSTR s = nullptr;
    InvokeHelper(kDispLoadText, DISPATCH_METHOD, VT_BSTR, &s, reinterpret_cast<const BYTE*>(VTS_I4), id);
    // The returned string belongs to the caller. It is copied first and then freed, and a null
    // pointer, as left by a failed call, becomes an empty text.
    CString out(s ? s : "");
    SysFreeString(s);
    return out;
  }
};

// The host: a top-level window whose sink map takes the events of the
// gauge of id kGaugeId only.
class CHostWnd : public CWnd {
 public:
  // Answers through the pointer, and the control returns that answer from its Fire method: 9 gives
  // TRUE and 3 gives FALSE. The return value says that the event was handled.
  BOOL OnAsk(LONG n, BOOL* cancel) {
    asked = n;
    *cancel = n > 5;
    return TRUE;
  }
  BOOL OnItem(intptr_t item) {
    this->item = item;
    return TRUE;
  }
  BOOL OnClosing() {
    ++closings;
    return TRUE;
  }
  // No test fires -1, so this value still being there means that no event arrived.
  LONG asked = -1;
  intptr_t item = 0;
  int closings = 0;
  DECLARE_EVENTSINK_MAP()
};

// Each entry ties a control's id and an event's id to a handler. The type list has to match the
// handler's parameters, because the arguments are passed on by it.
BEGIN_EVENTSINK_MAP(CHostWnd, CWnd)
  ON_EVENT(CHostWnd, kGaugeId, kEventAsk, OnAsk, VTS_I4 VTS_PBOOL)
  ON_EVENT(CHostWnd, kGaugeId, kEventItem, OnItem, VTS_INT_PTR)
  ON_EVENT(CHostWnd, kGaugeId, kEventClosing, OnClosing, VTS_NONE)
END_EVENTSINK_MAP()

class OleControls : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    // Has to run before a control is created, since it switches on the hosting of controls.
    AfxEnableControlContainer();
  }
  // A failed ASSERT in a helper returns from the helper alone: the test is marked as failed but
  // its body goes on.
  void registerModule() { ASSERT_EQ(callEntry(kModule, "DllRegisterServer"), S_OK); }
  // The host window, shown, 400 by 200.
  void makeHost(CHostWnd& host) {
    // Kept for the whole run, because the registered window class goes on using the brush after a
    // host is gone. The picture test looks for this same grey.
    static HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200,
                              nullptr, nullptr));
  }
};

TEST_F(OleControls, RegisteringTwiceLeavesWhatOnceLeaves) {
  registerModule();
  // Comparing the whole text catches a doubled or altered entry anywhere in the registry, not just
  // in the classes looked up below.
  const std::string once = registryText();
  registerModule();
  EXPECT_EQ(registryText(), once);

  platform::ole::ControlClass gauge, label;
  // The gauge is looked up by its class id and the label by its program identifier, so both ways
  // in are covered.
  ASSERT_TRUE(platform::ole::findControlClass(kGauge, &gauge));
  ASSERT_TRUE(platform::ole::findControlClass(std::string_view(kLabelProgId), &label));
  EXPECT_EQ(gauge.name, "OLE Test Gauge") << "the type name is the module's string";
  EXPECT_EQ(gauge.progId, kGaugeProgId);
  EXPECT_EQ(gauge.typeLib, StringFromCLSID(kLibId));
  EXPECT_EQ(gauge.typeLibVersion, "1.0");
  EXPECT_EQ(gauge.threadingModel, "Apartment");
  EXPECT_EQ(gauge.miscStatus, 0x20191u);
  EXPECT_EQ(gauge.toolboxBitmap, 1);
  EXPECT_FALSE(gauge.insertable);
  EXPECT_TRUE(label.insertable);
  EXPECT_EQ(label.toolboxBitmap, 2);
  EXPECT_NE(gauge.file.find("libOleTestControls.so"), std::string::npos) << gauge.file;

  // The page is a class, not a control, and has no program identifier.
  std::string file, progId;
  EXPECT_TRUE(platform::ole::classFile(kPage, &file));
  EXPECT_FALSE(platform::ole::findControlClass(kPage, nullptr));
  EXPECT_EQ(ProgIDFromCLSID(kPage, &progId), REGDB_E_CLASSNOTREG);
  // The gauge and the label; the page is registered as a class but does not count as a control.
  EXPECT_EQ(platform::ole::controlClasses().size(), 2u);
  EXPECT_EQ(platform::ole::registeredTypeLibraryVersion(kLibId), "1.0");
  EXPECT_NE(once.find(StringFromCLSID(kDispIid)), std::string::npos) << "the interfaces are entered";

  // From here on, each kind of entry checked above has to be gone again: classes, program
  // identifiers, the type library and the interfaces.
  ASSERT_EQ(callEntry(kModule, "DllUnregisterServer"), S_OK);
  EXPECT_TRUE(platform::ole::controlClasses().empty());
  CLSID id;
  EXPECT_EQ(CLSIDFromProgID(kGaugeProgId, &id), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID(kLabelProgId, &id), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(platform::ole::classFile(kPage, nullptr));
  EXPECT_EQ(platform::ole::registeredTypeLibraryVersion(kLibId), "");
  EXPECT_EQ(registryText().find(StringFromCLSID(kDispIid)), std::string::npos);
}

TEST_F(OleControls, WithoutItsTypeLibraryTheModuleRegistersNothing) {
  EXPECT_EQ(callEntry("OleTestNoLib.OCX", "DllRegisterServer"), SELFREG_E_TYPELIB);
  EXPECT_EQ(static_cast<uint32_t>(SELFREG_E_TYPELIB), 0x80040200u);
  // The type library is what fails, yet no control or page class may be left registered either.
  EXPECT_TRUE(platform::ole::controlClasses().empty());
  EXPECT_FALSE(platform::ole::classFile(kPage, nullptr));
}

TEST_F(OleControls, CreatingNeedsTheRegisteredModuleAndTheModuleLeavesWithTheLastControl) {
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper first, second;
  const RECT r{10, 10, 190, 90};
  // The failed attempt must leave the wrapper without a window and the module unloaded. The same
  // wrapper is then used for the creation that succeeds.
  EXPECT_FALSE(first.Create("One", WS_VISIBLE, r, &host, kGaugeId)) << "not registered yet";
  EXPECT_EQ(first.m_hWnd, nullptr);
  EXPECT_EQ(GetModuleHandle(kModule), nullptr);

  registerModule();
  ASSERT_TRUE(first.Create("One", WS_VISIBLE, r, &host, kGaugeId));
  ASSERT_TRUE(second.Create("Two", WS_VISIBLE, RECT{200, 10, 390, 90}, &host, kOtherGaugeId));
  EXPECT_TRUE(::IsWindow(first.m_hWnd));
  EXPECT_EQ(::GetDlgCtrlID(first.m_hWnd), static_cast<int>(kGaugeId));
  EXPECT_EQ(::GetParent(first.m_hWnd), host.m_hWnd);

  // Looked up, not loaded, so the test holds no reference of its own that would keep the module in
  // after the last control.
  HMODULE m = GetModuleHandle(kModule);
  ASSERT_NE(m, nullptr);
  // A pointer into the module: it may be called while a control lives, but not after the second
  // DestroyWindow below, when the code is gone.
  auto canUnload = procAddress<HRESULT (*)()>(m, "DllCanUnloadNow");
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(procAddress<int (*)()>(m, "OleTestInitCount")(), 1) << "InitInstance ran once, at load";

  // Saved first, because destroying the window clears the wrapper's own handle.
  const HWND firstWindow = first.m_hWnd;
  first.DestroyWindow();
  EXPECT_FALSE(::IsWindow(firstWindow));
  EXPECT_EQ(first.m_hWnd, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE) << "the second control lives";
  ASSERT_NE(GetModuleHandle(kModule), nullptr);
  second.DestroyWindow();
  EXPECT_EQ(GetModuleHandle(kModule), nullptr) << "the module went with the last control";
}

TEST_F(OleControls, CallsByDispatchIdWithEveryArgumentType) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper gauge;
  ASSERT_TRUE(gauge.Create("Gauge", WS_VISIBLE, RECT{10, 10, 190, 90}, &host, kGaugeId));

  EXPECT_EQ(gauge.Add3(1, 20, 300), 321);
  gauge.SetCount(42);
  EXPECT_EQ(gauge.GetCount(), 42);
  // Uses the upper 32 bits as well, so a value cut to 32 bits on the way would come back
  // different.
  const intptr_t big = static_cast<intptr_t>(0x7123456789ABCDEFLL);
  EXPECT_EQ(gauge.Echo(big), big) << "a pointer-sized value crosses intact";

  COleControl* control = AfxControlOf(&gauge);
  ASSERT_NE(control, nullptr);
  // The two FALSE arguments belong together: the interface is handed out without a new reference,
  // and the driver does not release it.
  COleDispatchDriver d(control->GetIDispatch(FALSE), FALSE);
  COleDispatchDriver font;
  LPDISPATCH fontDispatch = nullptr;
  ASSERT_EQ(d.GetProperty(DISPID_FONT, VT_DISPATCH, &fontDispatch), S_OK);
  // Attached with the default setting, so the driver releases this reference itself when it goes
  // out of scope.
  font.AttachDispatch(fontDispatch);

  // Every type; a long (7) for the bool, as automation allows; the last
  // argument left out.
  BSTR text = nullptr;
  VARIANT missing = platform::ole::varMissing();
  ASSERT_EQ(d.InvokeHelper(kDispDescribe, DISPATCH_METHOD, VT_BSTR, &text,
                           reinterpret_cast<const BYTE*>(VTS_I2 VTS_I4 VTS_INT_PTR VTS_R4 VTS_R8 VTS_I4 VTS_BSTR
                                                             VTS_DISPATCH VTS_VARIANT),
                           -3, 70000, big, 1.5, 2.25, 7, "words", font.m_lpDispatch, &missing),
            S_OK);
  // The control answers with its arguments in order, so one that was swapped, cut or misread shows
  // in the text. The float 1.5 appears as 1.50, the double 2.25 as 2.250 and the long 7 as true.
  EXPECT_STREQ(text, ("-3 70000 " + std::to_string(static_cast<long long>(big)) +
                      " 1.50 2.250 true \"words\" dispatch missing").c_str());
  SysFreeString(text);

  // Out arguments by reference.
  short s = 4;
  LONG l = 21;
  double x = 10;
  BOOL b = FALSE;
  BSTR out = SysAllocString("old");
  // The numbers go in as 4, 21 and 10 and come back as 5, 42 and 2.5. Each differs from what was
  // put in, so an argument passed by value would be caught.
  ASSERT_EQ(d.InvokeHelper(kDispOuts, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_PI2 VTS_PI4 VTS_PR8 VTS_PBOOL VTS_PBSTR), &s, &l, &x, &b,
                           &out),
            S_OK);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(l, 42);
  EXPECT_DOUBLE_EQ(x, 2.5);
  EXPECT_TRUE(b);
  EXPECT_STREQ(out, "written by the control");
  // After the call the pointer holds the control's string and not "old"; freeing what it holds now
  // is the caller's part.
  SysFreeString(out);

  // The three errors.
  LONG r = 0;
  // Three different mistakes, each with its own code: an id the control does not have, two
  // arguments where three are needed, and a text that is no number.
  EXPECT_EQ(d.InvokeHelper(999, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_NONE)),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(d.InvokeHelper(kDispAdd3, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), 1, 2),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(d.InvokeHelper(kDispAdd3, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_BSTR VTS_I4),
                           1, "not a number", 3),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(d.InvokeHelper(kDispAdd3, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_I4 VTS_BSTR VTS_I4),
                           1, " 20 ", 3),
            S_OK);
  // The blanks around the digits are accepted: 1 + 20 + 3 = 24.
  EXPECT_EQ(r, 24) << "a string of digits is a number";

  // The font's name, set through a dispatch driver, is the control's.
  ASSERT_EQ(font.SetProperty(0, VT_BSTR, "Arial"), S_OK);
  EXPECT_EQ(control->InternalGetFont().m_name, CString("Arial"));
  BSTR name = nullptr;
  ASSERT_EQ(font.GetProperty(0, VT_BSTR, &name), S_OK);
  EXPECT_STREQ(name, "Arial");
  SysFreeString(name);
}

TEST_F(OleControls, EventsReachTheSinkOfTheirControlOnly) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper gauge, other;
  ASSERT_TRUE(gauge.Create("Gauge", WS_VISIBLE, RECT{10, 10, 190, 90}, &host, kGaugeId));
  ASSERT_TRUE(other.Create("Other", WS_VISIBLE, RECT{200, 10, 390, 90}, &host, kOtherGaugeId));

  // 9 is above the handler's limit of 5, so this would return TRUE if the event reached the host.
  EXPECT_FALSE(other.Fire(9));
  EXPECT_EQ(host.asked, -1) << "no handler for the other control";
  EXPECT_FALSE(gauge.Fire(3));
  EXPECT_EQ(host.asked, 3);
  EXPECT_TRUE(gauge.Fire(9)) << "the host's by-reference answer came back to the control";

  // An address with bit 40 set as well, so the value is sure not to fit into 32 bits whatever the
  // address is.
  const intptr_t item = reinterpret_cast<intptr_t>(&host) | (static_cast<intptr_t>(1) << 40);
  gauge.FireItem(item);
  EXPECT_EQ(host.item, item);
  other.FireItem(1);
  EXPECT_EQ(host.item, item);

  // A control that goes by itself still tells its host.
  gauge.DestroyWindow();
  EXPECT_EQ(host.closings, 0) << "a site being torn down passes nothing on";
}

TEST_F(OleControls, AControlFiringWhileItsHostGoesDoesNoHarm) {
  registerModule();
  // Both objects are on the heap so that the test decides the order: first the host's window, then
  // the host, then the control's wrapper.
  auto* host = new CHostWnd;
  makeHost(*host);
  auto* gauge = new CGaugeWrapper;
  ASSERT_TRUE(gauge->Create("Gauge", WS_VISIBLE, RECT{10, 10, 190, 90}, host, kGaugeId));
  // The host window goes first: the control fires from its own destruction
  // into a host that is on its way out.
  const HWND controlWindow = gauge->m_hWnd;
  host->DestroyWindow();
  EXPECT_FALSE(::IsWindow(controlWindow));
  // The host took its child window along, and the wrapper has to learn of it, or deleting it below
  // would work on a dead handle.
  EXPECT_EQ(gauge->m_hWnd, nullptr);
  delete host;
  delete gauge;  // the site goes, and with it the module
  EXPECT_EQ(GetModuleHandle(kModule), nullptr);
}

TEST_F(OleControls, StringsComeFromTheModuleWhoseCodeRuns) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper gauge;
  ASSERT_TRUE(gauge.Create("Gauge", WS_VISIBLE, RECT{10, 10, 190, 90}, &host, kGaugeId));
  // The host and the module each have a string under this one id, so the text that comes back
  // tells whose resources were searched.
  EXPECT_EQ(gauge.LoadText(kSharedText), CString("Control module's text 7339"));
  CString own;
  own.LoadString(kSharedText);
  EXPECT_EQ(own, CString("Host's text 7339"));
  // A callback that the run-time library makes into the module runs in the
  // module's state; the host's is back after it.
  COleControl* control = AfxControlOf(&gauge);
  ASSERT_NE(control, nullptr);
  // The lambda is compiled into the test program, yet it gets the module's text: what counts is
  // the module state in force during the call, not where the code lies.
  const CString inCallback = AfxModuleCallback(control->GetModuleState(), [] {
    CString s;
    s.LoadString(kSharedText);
    return s;
  });
  EXPECT_EQ(inCallback, CString("Control module's text 7339"));
  own.LoadString(kSharedText);
  EXPECT_EQ(own, CString("Host's text 7339"));
  // And again after the call: the host's state came back.
  EXPECT_EQ(gauge.LoadText(kSharedText), CString("Control module's text 7339"));
  // Checked once more because a call that failed to restore the state would show only in the
  // host's next lookup.
  own.LoadString(kSharedText);
  EXPECT_EQ(own, CString("Host's text 7339"));
}

TEST_F(OleControls, TheHostWithBothControlsShowsEachCaptionWhereItWasPut) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper gauge, label;
  // Both are 180 by 80, and the pixel counts further down are taken from that size.
  const RECT left{10, 10, 190, 90}, right{200, 10, 380, 90};
  ASSERT_TRUE(gauge.Create("Gauge", WS_VISIBLE, left, &host, kGaugeId));
  // Created by program identifier instead of class id. The gauge's wrapper serves here as a plain
  // window, and its gauge methods are not called on the label.
  ASSERT_TRUE(label.CreateControl(kLabelProgId, "Label", WS_VISIBLE, right, &host, kLabelId));
  COleDispatchDriver d(AfxControlOf(&label)->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(DISPID_BORDERSTYLE, VT_I2, 1), S_OK);
  ASSERT_EQ(d.SetProperty(DISPID_CAPTION, VT_BSTR, "Label text"), S_OK);
  BSTR caption = nullptr;
  ASSERT_EQ(d.GetProperty(DISPID_CAPTION, VT_BSTR, &caption), S_OK);
  EXPECT_STREQ(caption, "Label text");
  SysFreeString(caption);

  // Lets the pending paint messages through, so that the picture shows the new caption and border.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(host.m_hWnd, "ole_host_two_controls");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // White faces where the controls were put, black caption text at their
  // top left, and the label's frame.
  // The picture is the host's client area.
  auto client = [](const RECT& r) { return r; };
  const RECT g = client(left), l = client(right);
  // Asks for 170 * 70 = 11900 white pixels out of 180 * 80 = 14400. The remainder leaves room for
  // the caption's black text and, on the label, the frame.
  EXPECT_TRUE(zevtest::holds(p, g, RGB(255, 255, 255), 170 * 70));
  EXPECT_TRUE(zevtest::holds(p, l, RGB(255, 255, 255), 170 * 70));
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 100, 400, 150}, RGB(192, 192, 192), 390 * 45)) << "the host's own face";
  EXPECT_TRUE(zevtest::holds(p, RECT{g.left, g.top, g.left + 60, g.top + 20}, RGB(0, 0, 0), 20)) << "Gauge";
  EXPECT_TRUE(zevtest::holds(p, RECT{l.left + 2, l.top + 2, l.left + 80, l.top + 20}, RGB(0, 0, 0), 20))
      << "Label text";
  // The leftmost column from 30 below the top, clear of the caption: y 40 to 90 is 50 pixels, of
  // which 40 have to be black.
  EXPECT_TRUE(zevtest::holds(p, RECT{l.left, l.top + 30, l.left + 1, l.bottom}, RGB(0, 0, 0), 40)) << "its frame";
  // The same column on the gauge must not hold a single black pixel, which shows that the border
  // belongs to the label alone.
  EXPECT_FALSE(zevtest::holds(p, RECT{g.left, g.top + 30, g.left + 1, g.bottom}, RGB(0, 0, 0), 1))
      << "the gauge has no frame";
}

TEST_F(OleControls, PropertyExchangeStoresResetsAndLoadsTheStockProperties) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper label;
  ASSERT_TRUE(label.CreateControl(kLabelProgId, "Stored", WS_VISIBLE, RECT{10, 10, 190, 90}, &host, kLabelId));
  COleControl* control = AfxControlOf(&label);
  ASSERT_NE(control, nullptr);
  control->SetBorderStyle(1);
  control->InternalGetFont().m_name = "Arial";

  std::map<std::string, std::string> bag;
  // The flag gives the direction: FALSE writes the control's properties into the bag, TRUE further
  // down reads them back through the same DoPropExchange.
  CPropExchange store(&bag, FALSE);
  control->DoPropExchange(&store);
  // The version is stored as decimal text: 65536 is the 0x10000 that GetVersion gives after
  // loading.
  EXPECT_EQ(bag["_Version"], "65536") << "the version goes first";
  EXPECT_EQ(bag["Caption"], "Stored");
  EXPECT_EQ(bag["BorderStyle"], "1");

  // Resetting between the store and the load matters: without it the values would still be in the
  // control, and a load that did nothing would pass.
  control->OnResetState();
  EXPECT_EQ(control->InternalGetText(), CString(""));
  EXPECT_EQ(control->GetBorderStyle(), 0);
  EXPECT_EQ(control->InternalGetFont().m_name, CString("MS Sans Serif"));

  CPropExchange load(&bag, TRUE);
  control->DoPropExchange(&load);
  EXPECT_EQ(load.GetVersion(), 0x10000u);
  EXPECT_EQ(control->InternalGetText(), CString("Stored"));
  EXPECT_EQ(control->GetBorderStyle(), 1);
  EXPECT_EQ(control->InternalGetFont().m_name, CString("Arial"));
}

TEST_F(OleControls, ThePropertyPageSetsCaptionAndBorderThroughTheModalHook) {
  registerModule();
  CHostWnd host;
  makeHost(host);
  CGaugeWrapper label;
  ASSERT_TRUE(label.CreateControl(kLabelProgId, "Before", WS_VISIBLE, RECT{10, 10, 190, 90}, &host, kLabelId));
  COleControl* control = AfxControlOf(&label);
  ASSERT_NE(control, nullptr);

  std::string caption, shownText;
  // Starts as true, so the check for an unticked box below passes only if the responder really
  // read the page.
  bool shownBorder = true;
  // Answers the modal dialog in the user's place, from inside the OnProperties call. A modal
  // request of another kind is cancelled, so the test fails on the IDOK check instead of waiting
  // for input.
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& sheet = *static_cast<platform::DialogSession*>(r.object);
    caption = sheet.caption();
    // The page: the dialog that holds the caption's edit.
    WNDENUMPROC find = [](HWND h, LPARAM p) -> BOOL {
      // TRUE goes on to the next child window and FALSE ends the search. The lambda captures
      // nothing because it has to convert to a plain callback; the result travels through the
      // LPARAM.
      if (::GetDlgCtrlID(h) != kPageCaption) return TRUE;
      *reinterpret_cast<HWND*>(p) = ::GetParent(h);
      return FALSE;
    };
    HWND pageWnd = nullptr;
    ::EnumChildWindows(sheet.hwnd(), find, reinterpret_cast<LPARAM>(&pageWnd));
    if (!pageWnd) return IDCANCEL;
    {
      // A session on the page alone, since the caption and border fields are on it and not on the
      // sheet. It ends before the sheet is closed.
      platform::DialogSession page(pageWnd);
      shownText = page.text(kPageCaption);
      shownBorder = page.checked(kPageBorder) == BST_CHECKED;
      page.setText(kPageCaption, "After");
      page.check(kPageBorder, BST_CHECKED);
    }
    // OK is what carries the page's fields over to the control; the checks after OnProperties find
    // the new caption and border there.
    sheet.click(IDOK);
    return sheet.answer();
  }};
  EXPECT_EQ(control->OnProperties(&host), IDOK);
  EXPECT_EQ(caption, "Before Properties");
  EXPECT_EQ(shownText, "Before") << "the page showed the control's caption";
  EXPECT_FALSE(shownBorder);
  EXPECT_EQ(control->InternalGetText(), CString("After"));
  EXPECT_EQ(control->GetBorderStyle(), 1);
}

}  // namespace
