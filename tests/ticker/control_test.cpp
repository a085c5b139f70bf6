// The ticker control in a host: registration under its class ids, the
// stream's bytes and a round trip, a container refusing an edit, and what
// the window shows after ticks on the injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/ole/olectl.h"
#include "platform/ole/persist.h"
#include "platform/ole/oleifaces.h"
#include "platform/ole/variant.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "platform/win32/modal.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "ticker/tickerctrl_ids.h"

namespace {

using namespace zevticker;

// Tests the ticker control from its host's side: created through the registry, set through
// dispatch properties, saved and loaded through streams, and watched through its events and the
// pixels it draws. The fixture registers the module and opens a host window whose sink map records
// events, and make() puts a control into it. Tests that involve movement install a manual clock
// before the control exists and then advance it in ticks of 20 ms, so positions can be worked out
// exactly. Entitlements live in a global object, so tests that set them reset them before they
// end.
HRESULT callEntry(const char* entry) {
  HMODULE m = LoadLibrary(kModuleFile);
  if (!m) return E_FAIL;
  // An entry point that cannot be found counts as a failure. The module is freed only after the
  // call has returned.
  auto fn = procAddress<HRESULT (*)()>(m, entry);
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

std::string valueOf(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[1024] = {};
  // Holds back one byte of the zeroed buffer so the text always ends. With a null name the key's
  // default value is read.
  DWORD type = 0, size = sizeof buf - 1;
  const bool ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? std::string(buf) : "<no value>";
}

std::string bytesOf(IStream* s) {
  std::string out(static_cast<size_t>(s->Size()), '\0');
  // Reads from the start whatever the position was, and leaves it behind the last byte read, so a
  // caller that uses the stream again must seek first.
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
  out.resize(got);
  return out;
}

// The host: a top-level window whose sink map takes the ticker's events
// (the ticker of id 10).
class TickerHost : public CWnd {
 public:
  BOOL OnGlance(LPCTSTR symbol) {
    // Copies the text, since the event's string need not outlive the call.
    glances.push_back(symbol);
    return TRUE;
  }
  BOOL OnSizeChange(intptr_t window, LONG x, LONG y) {
    sizes.push_back({window, x, y});
    return TRUE;
  }
  struct Size {
    intptr_t window;
    LONG x, y;
  };
  std::vector<std::string> glances;
  std::vector<Size> sizes;
  DECLARE_EVENTSINK_MAP()
};

// The map is bound to control id 10. Controls created with other ids do not reach these handlers,
// and the argument lists must match the handlers' parameters in order and width.
BEGIN_EVENTSINK_MAP(TickerHost, CWnd)
  ON_EVENT(TickerHost, 10, kEventSymbolGlance, OnGlance, VTS_BSTR)
  ON_EVENT(TickerHost, 10, kEventSizeChange, OnSizeChange, VTS_INT_PTR VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

class Ticker : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    AfxEnableControlContainer();
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    // The brush is made once and kept for the whole process, because the window class registered
    // with it outlives a single test.
    static HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    // A popup without a border at the screen's origin makes host and screen coordinates equal,
    // which the tests that move the cursor rely on.
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 480,
                              120, nullptr, nullptr));
  }
  COleControl* make(CWnd& wnd, UINT id = 10, RECT r = RECT{0, 0, 400, 40}) {
    // The control belongs to `wnd` and goes away with it, so keep `wnd` alive while using the
    // returned pointer. Creation is checked without stopping, so callers test the result for null.
    EXPECT_TRUE(wnd.CreateControl(kTickerClass, "Ticker", WS_VISIBLE, r, &host, id));
    return AfxControlOf(&wnd);
  }
  template <class T>
  static T* query(COleControl* c, const IID& iid) {
    void* p = nullptr;
    // The caller receives the reference that came with the interface, and must name a type that
    // fits the id, since the cast is unchecked.
    EXPECT_EQ(c->InternalQueryInterface(iid, &p), S_OK);
    return static_cast<T*>(p);
  }
  TickerHost host;
};

TEST_F(Ticker, RegistersUnderItsOwnClassIdsAndIsCreatedByThemAndByItsProgramId) {
  const std::string ctl = "CLSID\\{BBA04EF4-A9F0-47DC-BBEE-F0E7D558B4BA}";
  const std::string page = "CLSID\\{E9240DDF-E184-4D53-9C36-898DE2AD0458}";
  EXPECT_EQ(valueOf(ctl), "ZEV Ticker");
  EXPECT_EQ(valueOf(ctl + "\\ProgID"), "ZEV.TickerCtrl.1");
  EXPECT_EQ(valueOf(ctl + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(valueOf(ctl + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(valueOf(page), "ZEV_SymbolListPage Class");
  EXPECT_EQ(valueOf(page + "\\InprocServer32", "ThreadingModel"), "Both");
  EXPECT_EQ(valueOf("ZEV.TickerCtrl\\CurVer"), "ZEV.TickerCtrl.1");
  EXPECT_EQ(valueOf("CLSID\\{27FCA7D6-0000-0000-0000-000000000000}"), "<no key>");
  CLSID byName{};
  // The name without a version has to lead to the same class as the versioned one, and creating a
  // control from that id proves that the whole chain works.
  ASSERT_EQ(CLSIDFromProgID(kProgIdUnversioned, &byName), S_OK);
  EXPECT_TRUE((std::memcmp(&byName, &kTickerClass, sizeof(CLSID)) == 0));
  CWnd a, b;
  EXPECT_NE(make(a), nullptr);
  EXPECT_TRUE(b.CreateControl(byName, "Ticker", WS_VISIBLE, RECT{0, 40, 400, 80}, &host, 11));
  // Both controls are destroyed before the classes are taken out of the registry.
  a.DestroyWindow();
  b.DestroyWindow();

  EXPECT_EQ(callEntry("DllUnregisterServer"), S_OK);
  EXPECT_EQ(valueOf(ctl), "<no key>");
  EXPECT_EQ(valueOf(page), "<no key>");
  EXPECT_EQ(valueOf("ZEV.TickerCtrl"), "<no key>");
  // Removing the control's keys must not take the shared parent key with it.
  EXPECT_NE(valueOf("CLSID"), "<no key>") << "the root stays";
  EXPECT_EQ(callEntry("DllUnregisterServer"), S_OK) << "also when parts are gone";
}

TEST_F(Ticker, SavesElevenRecordsInOrderAndANewControlLoadsThemBack) {
  CWnd first, second;
  COleControl* a = make(first);
  ASSERT_NE(a, nullptr);
  COleDispatchDriver da(a->GetIDispatch(FALSE), FALSE);
  // The window's first size may have rearranged the rows: back to the defaults.
  ASSERT_EQ(da.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  ASSERT_EQ(da.SetProperty(kDispRowsNews, VT_I4, 1), S_OK);
  IStream* m = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &m), S_OK);
  LONG saved = -1;
  ASSERT_EQ(da.InvokeHelper(kDispSave, DISPATCH_METHOD, VT_I4, &saved, reinterpret_cast<const BYTE*>(VTS_UNKNOWN),
                            static_cast<IUnknown*>(m)),
            S_OK);
  EXPECT_EQ(saved, S_OK);
  std::string bytes = bytesOf(m);
  ASSERT_GE(bytes.size(), 12u);
  // The version word 0x0202, low byte first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x02\x00\x00", 4));
  // Walk the records: rows 1, rows 1, headlines 1, speed 2, direction 0, font, four colours, the list.
  size_t at = 12;
  // Both readers move the shared offset on, so a record of the wrong type or size also breaks the
  // checks after it. That is how the order is tested too.
  auto vt = [&]() {
    uint16_t t = 0;
    std::memcpy(&t, bytes.data() + at, 2);
    at += 2;
    return t;
  };
  auto i4 = [&]() {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  // Five records of 6 bytes, a 2-byte type and a 4-byte value, take the offset from 12 to 42,
  // where the font starts.
  for (int32_t want : {1, 1, 1, 2, 0}) {
    EXPECT_EQ(vt(), VT_I4);
    EXPECT_EQ(i4(), want);
  }
  EXPECT_EQ(vt(), VT_DISPATCH) << "the font";
  CLSID fontClass{};
  std::memcpy(&fontClass, bytes.data() + at, sizeof fontClass);
  EXPECT_TRUE((std::memcmp(&fontClass, &CLSID_StdFont, sizeof(CLSID)) == 0));
  at += sizeof fontClass;
  // Byte 9 of the font data counts what follows its first ten bytes, so a count of 13 skips 23
  // bytes.
  at += 10 + static_cast<unsigned char>(bytes[at + 9]);  // the font's own data
  // The first of the four is the background and the third the gain colour, the defaults that other
  // tests compare with.
  for (uint32_t want : {0x00FFFFE1u, 0u, 0x00FF0000u, 0x000000FFu}) {
    EXPECT_EQ(vt(), VT_UI4);
    EXPECT_EQ(static_cast<uint32_t>(i4()), want);
  }
  EXPECT_EQ(vt(), VT_BSTR);
  EXPECT_EQ(i4(), 9) << "the list's bytes and a wide zero";
  // The substring runs to the end of the stream, so this also proves that nothing follows the
  // list. Seven list bytes and the two of the wide zero make the 9.
  EXPECT_EQ(bytes.substr(at), std::string("$INDU\0\0\0\0", 9));

  // Changed values come back in a new control.
  ASSERT_EQ(da.SetProperty(kDispNewsHeadline, VT_I4, 0), S_OK);
  ASSERT_EQ(da.SetProperty(kDispRowsSymbol, VT_I4, 3), S_OK);
  ASSERT_EQ(da.SetProperty(kDispGainColor, VT_UI4, 0x00008000u), S_OK);
  ASSERT_EQ(da.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
  VARIANT list = platform::ole::varBytes("IBM\0MSFT\0\0", 10);
  ASSERT_EQ(da.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  // Emptying the stream keeps the tail of the first save from standing behind the second one.
  m->SetSize(0);
  m->Seek(0, STREAM_SEEK_SET, nullptr);
  auto* persist = query<IPersistStreamInit>(a, IID_IPersistStreamInit);
  // The first save went through the dispatch method and this one goes through the persistence
  // interface.
  ASSERT_EQ(persist->Save(m, TRUE), S_OK);
  m->Seek(0, STREAM_SEEK_SET, nullptr);
  COleControl* b = make(second, 11, RECT{0, 40, 400, 80});
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(query<IPersistStreamInit>(b, IID_IPersistStreamInit)->Load(m), S_OK);
  COleDispatchDriver db(b->GetIDispatch(FALSE), FALSE);
  LONG n = 0;
  db.GetProperty(kDispRowsSymbol, VT_I4, &n);
  EXPECT_EQ(n, 3);
  db.GetProperty(kDispNewsHeadline, VT_I4, &n);
  EXPECT_EQ(n, 0);
  db.GetProperty(kDispSpeed, VT_I4, &n);
  EXPECT_EQ(n, 3);
  uint32_t c = 0;
  db.GetProperty(kDispGainColor, VT_UI4, &c);
  EXPECT_EQ(c, 0x00008000u);
  BSTR got = nullptr;
  db.GetProperty(kDispSymbolList, VT_BSTR, &got);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), SysStringByteLen(got)), std::string("IBM\0MSFT\0\0", 10));
  SysFreeString(got);
  m->Release();
}

TEST_F(Ticker, AContainerRefusingTheGainColourKeepsItAndThePutAnswersSFalse) {
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  platform::ole::PropertyNotifySink sink;
  std::vector<DISPID> changed;
  // The sink is asked before a property changes, and false is a veto, given here for the gain
  // colour alone.
  sink.onRequestEdit = [](DISPID id) { return id != kDispGainColor; };
  sink.onChanged = [&](DISPID id) { changed.push_back(id); };
  ASSERT_EQ(sink.Connect(t->GetIDispatch(FALSE)), S_OK);
  // A vetoed put is no error: it answers S_FALSE and leaves the value as it was. No change is
  // reported for it either, so the list below holds just the loss colour.
  EXPECT_EQ(d.SetProperty(kDispGainColor, VT_UI4, 0x00123456u), S_FALSE);
  uint32_t c = 0;
  d.GetProperty(kDispGainColor, VT_UI4, &c);
  EXPECT_EQ(c, 0x00FF0000u);
  EXPECT_EQ(d.SetProperty(kDispLossColor, VT_UI4, 0x00123456u), S_OK);
  EXPECT_EQ(changed, std::vector<DISPID>{kDispLossColor});
  // The sink is a local object, so it is detached before it goes out of scope.
  sink.Disconnect();
}

TEST_F(Ticker, TicksOnTheInjectedClockScrollTheTitleInFromTheRightEdge) {
  // The clock is replaced before the control exists, so that its timer runs on the manual clock
  // from the start.
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);  // not over the control
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
  platform::pumpMessages();
  // Fifty ticks of 3 pixels: the title's box began at the right edge.
  clock.advance(50 * 20);
  platform::pumpMessages();
  // Forces the pending paint, so the picture shows the state after the last tick.
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-scrolled");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // The same colour as 0x00FFFFE1: a COLORREF keeps red in its low byte, so red is 0xE1.
  const COLORREF back = RGB(0xE1, 0xFF, 0xFF);
  // At least 8000 of the control's 16000 pixels must be background.
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, 400, 40}, back, 400 * 20)) << "the control's background";
  const int boxStart = 400 - 150;
  EXPECT_TRUE(zevtest::holds(p, RECT{boxStart + 8, 0, 400, 40}, RGB(0, 0, 0), 20)) << "the title's text";
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, boxStart, 40}, RGB(0, 0, 0), 1)) << "nothing left of its box yet";
  // The title's icon 128 (an amber tape) 8 pixels into its box, 16 by 16.
  constexpr COLORREF kAmber = RGB(255, 176, 0);
  // The icon covers 258 to 274, 256 pixels at most; 60 of them in the amber are enough, since its
  // shape need not fill the square.
  EXPECT_TRUE(zevtest::holds(p, RECT{boxStart + 8, 0, boxStart + 32, 20}, kAmber, 60)) << "icon 128";
  EXPECT_FALSE(zevtest::holds(p, RECT{boxStart + 32, 0, 400, 40}, kAmber, 1)) << "only there";
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, boxStart + 8, 40}, kAmber, 1)) << "only there";
  // The title reads the application name first: its box is wider than the window's remaining strip.
  RECT titleRow{boxStart, 0, 400, 12};
  EXPECT_GT(p.count(RGB(0, 0, 0), &titleRow), 60);
  // Speed 0 freezes everything.
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 0), S_OK);
  // As much time passes as in the first part. A ticker that still moved would shift by 150 pixels,
  // so comparing all pixels shows that it stands still.
  clock.advance(50 * 20);
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture q = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-paused");
  ASSERT_FALSE(q.empty()) << q.error;
  EXPECT_EQ(q.pixels, p.pixels) << "paused";
  wnd.DestroyWindow();
}

}  // namespace

namespace {

// A stream of the given bytes.
IStream* streamOf(const std::string& bytes) {
  IStream* s = nullptr;
  // TRUE lets the stream free its memory when it is released, so a caller only has to release it.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
  // Loading starts at the current position, so the stream is handed out rewound.
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  return s;
}
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
// One record as the control stores a number: type tag, then value, 6 bytes together.
std::string longRecord(int32_t v) { return le16(VT_I4) + le32(static_cast<uint32_t>(v)); }

TEST_F(Ticker, LoadTakesLaterVersionsWithoutExtentAndStopsAtADamagedOrForeignRecord) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t rows, news;  // what stands after Load
  };
  const std::string extent = le32(1000) + le32(500);
  CLSID foreign = kTickerClass;
  const std::string foreignFont = le16(VT_DISPATCH) + std::string(reinterpret_cast<const char*>(&foreign), sizeof foreign);
  // The first two cases set rows and then end, the second at a string count far beyond its two
  // bytes. The third has five good numbers before a font of a foreign class; the background colour
  // behind it must not be applied, as reading stops at the font.
  const Case cases[] = {
      {"version 0x203 reads its records from offset 4", le32(0x203) + longRecord(3) + longRecord(2), 3, 2},
      {"a string count beyond the stream", le32(0x202) + extent + longRecord(4) + longRecord(1) + le16(VT_BSTR) +
                                               le32(0x7FFFFFF0u) + "ab",
       4, 1},
      {"a font record naming another class",
       le32(0x202) + extent + longRecord(2) + longRecord(0) + longRecord(1) + longRecord(2) + longRecord(0) +
           foreignFont + le16(VT_UI4) + le32(0x123456),
       2, 0},
  };
  int id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWnd wnd;
    COleControl* t = make(wnd, static_cast<UINT>(id++));
    ASSERT_NE(t, nullptr);
    COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
    const SIZE before = t->GetExtent();
    IStream* s = streamOf(c.bytes);
    // The return value is not checked; what matters is the state the control is left in.
    query<IPersistStreamInit>(t, IID_IPersistStreamInit)->Load(s);
    s->Release();
    LONG n = -1;
    d.GetProperty(kDispRowsSymbol, VT_I4, &n);
    EXPECT_EQ(n, c.rows) << "what came before stays applied";
    d.GetProperty(kDispRowsNews, VT_I4, &n);
    EXPECT_EQ(n, c.news);
    uint32_t back = 0;
    d.GetProperty(kDispBackColor, VT_UI4, &back);
    EXPECT_EQ(back, 0x00FFFFE1u) << "nothing after the bad record";
    if (c.bytes.substr(0, 4) == le32(0x203)) {
      // Were the extent read from such a stream, its width would come from the first record: type
      // 3 and the low half of value 3 give 0x00030003.
      EXPECT_EQ(t->GetExtent().cx, before.cx) << "no extent in a later version";
    }
    EXPECT_EQ(t->InternalGetFont().m_name, CString("MS Sans Serif")) << "the font stays the default";
    wnd.DestroyWindow();
  }
}

TEST_F(Ticker, AClickOnTheTitleAsksTheTopLevelWindowForItsAboutBox) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  platform::pumpMessages();
  // Sixty ticks at 2 pixels put the start of the title's box at 280, so a click at 340 hits it and
  // one at 10 finds nothing.
  clock.advance(60 * 20);  // medium: 120 pixels in
  MSG m;
  // Empties the host's queue of earlier commands, so the next one found must come from the click.
  while (::PeekMessage(&m, host.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(400 - 60, 5));
  ASSERT_TRUE(::PeekMessage(&m, host.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(m.wParam), kCommandAbout);
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 5));
  EXPECT_FALSE(::PeekMessage(&m, host.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "nothing there yet";
  wnd.DestroyWindow();
}

}  // namespace

namespace {

// An entitlement record: a skipped word, remaining units, limits, rights, the name.
std::string rightsRecord(std::initializer_list<std::pair<uint32_t, uint32_t>> limits) {
  std::string r = le32(0) + le32(0) + le32(static_cast<uint32_t>(limits.size()));
  // Each limit is a pair of key and value, and the count written before them tells the reader how
  // many pairs to take. The zero after the pairs says that no rights follow, and the 4 is the
  // length of the name.
  for (const auto& [k, v] : limits) r += le32(k) + le32(v);
  r += le32(0) + le32(4) + "Plan";
  return r;
}

TEST_F(Ticker, ASymbolListOverTheLimitShowsTheMessageOnceAndKeepsTheFirstSymbols) {
  const std::string record = rightsRecord({{SERVICE_QUOTE_SYMBOLS, 10}});
  // The rights are global to the process, so the Reset at the end keeps this limit out of the
  // tests that follow.
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
  std::vector<std::string> shown;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) shown.push_back(r.text);
    return IDOK;
  });
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  std::string bytes, first10;
  for (int i = 0; i < 12; ++i) {
    const std::string s = "S" + std::to_string(i);
    bytes += s + std::string(1, '\0');
    // Twelve symbols are sent against a limit of 10, so S0 to S9 should remain and S10 and S11 be
    // dropped.
    if (i < 10) first10 += s + std::string(1, '\0');
  }
  bytes += std::string(1, '\0');
  first10 += std::string(1, '\0');
  VARIANT list = platform::ole::varBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Going over the limit does not fail the put: the list is shortened and the user told once, not
  // once for each symbol dropped.
  EXPECT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Sorry, your current data service level for number of symbols on ticker is exceeded.", 0), 0u)
      << shown[0];
  EXPECT_EQ(shown[0].find('~'), std::string::npos);
  BSTR got = nullptr;
  d.GetProperty(kDispSymbolList, VT_BSTR, &got);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), SysStringByteLen(got)), first10);
  SysFreeString(got);
  wnd.DestroyWindow();
  g_appDataServiceRights.Reset();
}

TEST_F(Ticker, AfterADisconnectTheStatusReadsOffLineAndAClickOnItAsksTheHostToConnect) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  // Calls the listeners directly, so the control sees a lost connection without any server
  // running.
  RTServer::fireAll([](RTServer_Event* l) { l->OnServerDisconnect(); });
  platform::pumpMessages();
  std::vector<UINT> commands;
  // Clicks 5 pixels from the right edge after every tick and so meets each item as it enters. The
  // loop ends at the second distinct command or after 600 ticks, which are 1200 pixels at medium
  // speed.
  for (int i = 0; i < 600 && commands.size() < 2; ++i) {
    clock.advance(20);
    ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(395, 5));
    MSG m;
    while (::PeekMessage(&m, host.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      // An item stays under the click point for many ticks, so repeats of the last command are
      // left out.
      if (commands.empty() || commands.back() != LOWORD(m.wParam)) commands.push_back(LOWORD(m.wParam));
    }
  }
  EXPECT_EQ(commands, (std::vector<UINT>{kCommandAbout, kCommandConnect})) << "the title, then the status behind it";
  clock.advance(60 * 20);  // the status well inside
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-offline");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // "Off-Line" about 120 pixels in from the right edge: the right third of row 1 holds text.
  RECT status{400 - 130, 0, 400 - 40, 12};
  EXPECT_GT(p.count(RGB(0, 0, 0), &status), 40) << "the status text";
  // Icon 211 (a red disc) before it, and no green of the on-line icon 210.
  RECT row{0, 0, 400, 20};
  EXPECT_GT(p.count(RGB(208, 0, 0), &row), 60) << "the off-line icon";
  // Both icons would pass a plain "something is drawn" check, so the absence of the other colour
  // is tested as well.
  EXPECT_EQ(p.count(RGB(0, 176, 0), &row), 0) << "not the on-line one";
  wnd.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Ticker, ShowHeadlinesNeedsTheNewsEntitlementAndWithOneQuoteRowAsksForTheOptimalHeight) {
  std::vector<std::string> shown;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) shown.push_back(r.text);
    return IDOK;
  });
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  // Reads quote rows, headline rows and the headline flag together, in that order, as the expected
  // triples below list them.
  auto rowsNow = [&]() {
    LONG q = 0, n = 0, flag = 0;
    d.GetProperty(kDispRowsSymbol, VT_I4, &q);
    d.GetProperty(kDispRowsNews, VT_I4, &n);
    d.GetProperty(kDispNewsHeadline, VT_I4, &flag);
    return std::vector<LONG>{q, n, flag};
  };
  // Without the entitlement: the message, and the flag goes off without rearranging.
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  ASSERT_EQ(d.SetProperty(kDispRowsNews, VT_I4, 1), S_OK);
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Sorry, your current data service level does not provide for news headlines in the Brevant Ticker.", 0), 0u)
      << "[" << shown[0] << "]";
  // The flag goes off but both row counts stay at 1, since a refused command must not rearrange
  // the display.
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{1, 1, 0}));

  // With it: 4 quote rows give 2 + 2 and no event; 1 quote row adds one and fires SizeChange.
  const std::string record = std::string("\0\0\0\0", 4) + le32(0) + le32(0) + le32(1) + le32(3) + le32(1) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
  // Confirms that the record was understood. Otherwise the command would be refused again and the
  // failures below would mislead.
  ASSERT_NE(g_appDataServiceRights.GetServiceBoolean(static_cast<ServiceBoolean>(3)), 0);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 4), S_OK);
  ASSERT_EQ(d.SetProperty(kDispRowsNews, VT_I4, 0), S_OK);
  // Drops the events of the setup, so that only those caused by the menu command are counted.
  host.sizes.clear();
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  // Four quote rows are split into two and two. The total stays 4, the height is unchanged and so
  // no event is due.
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{2, 2, 1}));
  EXPECT_TRUE(host.sizes.empty());
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{4, 0, 0})) << "off again: the rows merge";
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  // A single row cannot be split, so a headline row is added. The total goes from 1 to 2 and the
  // host must be asked for more height.
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{1, 1, 1}));
  ASSERT_EQ(host.sizes.size(), 1u);
  LONG minH = 0, maxH = 0, incH = 0, optimal = 0;
  // The three pointers receive the smallest, largest and step height, and the optimal height comes
  // back as the result.
  d.InvokeHelper(kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4),
                 &minH, &maxH, &incH);
  // The handle is compared at full pointer width; an event argument cut to 32 bits could fail
  // here.
  EXPECT_EQ(host.sizes[0].window, reinterpret_cast<intptr_t>(wnd.GetSafeHwnd())) << "pointer-sized";
  EXPECT_EQ(host.sizes[0].x, 0);
  EXPECT_EQ(host.sizes[0].y, optimal);
  // For two rows the optimal height is the minimum plus one step.
  EXPECT_EQ(optimal, minH + incH);
  g_appDataServiceRights.Reset();
  wnd.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Ticker, AClickOnAQuoteFiresSymbolGlanceWithItsSymbol) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 2), S_OK);
  // Five bytes: the symbol, its zero and the zero that ends the list.
  VARIANT list = platform::ole::varBytes("IBM\0\0", 5);
  ASSERT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  ASSERT_FALSE(host.sizes.empty()) << "a new list asks for its height";
  LONG minH = 0, maxH = 0, incH = 0, optimal = 0;
  d.InvokeHelper(kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4),
                 &minH, &maxH, &incH);
  EXPECT_EQ(host.sizes.back().y, optimal);
  // After 60 ticks at 2 pixels the quote starts at 280, so the click at 290 is just inside it. The
  // step height is one row, so adding 4 to it gives a point in the second row.
  clock.advance(60 * 20);  // medium: the quote of row 2 is 120 pixels in
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(400 - 110, incH + 4));
  EXPECT_EQ(host.glances, std::vector<std::string>{"IBM"});
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(20, incH + 4));
  // The count is unchanged, so a click on an empty part of the row fires no event.
  EXPECT_EQ(host.glances.size(), 1u) << "nothing there";
  wnd.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Ticker, UnderTheMouseTheTickerCrawlsAndFramesTheItemAndAPauseKeepsTheFrame) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
  platform::pumpMessages();
  // Forty ticks at 3 pixels bring the box to 280, so that the cursor position 340 set next lies
  // over the title.
  clock.advance(40 * 20);  // fast, away from the mouse: 120 pixels in
  ::SetCursorPos(400 - 60, 5);  // over the title
  // Under the mouse the speed drops to 1 pixel, so 20 ticks give 140 in all and the box starts at
  // 260. At full speed it would be at 220.
  clock.advance(20 * 20);  // 20 more ticks at 1 pixel
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-hover");
  ASSERT_FALSE(p.empty()) << p.error;
  // The frame is drawn by inverting, so over the background red becomes 0xE1 XOR 0xFF = 0x1E while
  // green and blue become 0.
  const COLORREF frame = RGB(0xE1 ^ 0xFF, 0, 0);  // white XOR the background
  EXPECT_TRUE(zevtest::holds(p, RECT{400 - 140, 0, 400, 40}, frame, 40)) << "the title framed";
  // The title's box began at 400 - 120 - 20: nothing of it further left.
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, 400 - 141, 14}, RGB(0, 0, 0), 1)) << "1 pixel a tick under the mouse";
  EXPECT_TRUE(zevtest::holds(p, RECT{400 - 140 + 8, 0, 400 - 140 + 24, 14}, RGB(255, 176, 0), 4)) << "its icon 8 pixels in";
  EXPECT_TRUE(zevtest::holds(p, RECT{400 - 140 + 24, 0, 400 - 140 + 34, 14}, RGB(0, 0, 0), 4)) << "its text after it";
  // Paused: offset and frame stay.
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 0), S_OK);
  // The cursor is still over the title, so this shows that pausing drops neither the offset nor
  // the frame.
  clock.advance(30 * 20);
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture q = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-hover-paused");
  ASSERT_FALSE(q.empty()) << q.error;
  EXPECT_EQ(q.pixels, p.pixels);
  ::SetCursorPos(1000, 1000);
  wnd.DestroyWindow();
}

}  // namespace

namespace {

// The news entitlement (service boolean 3) in a plan without limits.
std::string newsRecord() {
  // After the skipped word and the units come zero limits, then one right, number 3 with value 1,
  // and the name with its length of 4.
  return std::string("\0\0\0\0", 4) + le32(0) + le32(0) + le32(1) + le32(3) + le32(1) + le32(4) + "Plan";
}

// The control's property frame as a user meets it: `use` works the symbol
// page's controls, then OK. Message boxes are answered OK and kept; a file
// dialog takes `file`.
struct PageRun {
  std::string caption;
  // Texts are kept in the order the boxes appeared, which the tests use to match them to the
  // clicks.
  std::vector<std::string> boxes;
  std::string file;
  INT_PTR result = 0;
};
PageRun runPage(COleControl* control, CWnd& owner, const std::function<void(platform::DialogSession&)>& use,
                const std::string& file = "") {
  PageRun run;
  run.file = file;
  // OnProperties does not return until the frame is closed, so everything happens in this
  // responder. Boxes and file dialogs opened by `use` come back into it as nested requests, and
  // for that reason it tells them apart by kind first.
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      run.boxes.push_back(r.text);
      return IDOK;
    }
    // The object is cast only after it proves to be a dialog session; anything else is cancelled.
    if (!platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto& d = *static_cast<platform::DialogSession*>(r.object);
    if (r.kind == platform::ModalKind::FileChooser) {
      d.setText(edt1, run.file);
      d.click(IDOK);
      return d.answer();
    }
    run.caption = d.caption();
    // Finds the symbol page by its edit control 206 and takes that control's parent. Returning
    // FALSE ends the search at the first match.
    WNDENUMPROC find = [](HWND h, LPARAM p) -> BOOL {
      if (::GetDlgCtrlID(h) != 206) return TRUE;
      *reinterpret_cast<HWND*>(p) = ::GetParent(h);
      return FALSE;
    };
    HWND pageWnd = nullptr;
    ::EnumChildWindows(d.hwnd(), find, reinterpret_cast<LPARAM>(&pageWnd));
    // Without the page the frame is cancelled, so the caller sees a result other than IDOK and
    // `use` has not run.
    if (!pageWnd) return IDCANCEL;
    {
      platform::DialogSession page(pageWnd);
      use(page);
    }
    // OK on the frame is what applies the page's contents to the control, so it comes after `use`
    // has finished.
    d.click(IDOK);
    return d.answer();
  }};
  run.result = control->OnProperties(&owner);
  return run;
}

std::string symbolsOf(COleDispatchDriver& d) {
  BSTR got = nullptr;
  d.GetProperty(kDispSymbolList, VT_BSTR, &got);
  std::string s(reinterpret_cast<const char*>(got), SysStringByteLen(got));
  SysFreeString(got);
  return s;
}

TEST_F(Ticker, ItsPropertyPagesAreTheSymbolListFontAndColourPages) {
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  auto* pages = query<ISpecifyPropertyPages>(t, IID_ISpecifyPropertyPages);
  ASSERT_NE(pages, nullptr);
  CAUUID ids;
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.elems.size(), 3u);
  // The order counts as well as the set: the symbol list comes first, then font and colours.
  EXPECT_TRUE(ids.elems[0] == kSymbolListPage);
  EXPECT_TRUE(ids.elems[1] == CLSID_StockFontPage);
  EXPECT_TRUE(ids.elems[2] == CLSID_StockColorPage);
  pages->Release();
  wnd.DestroyWindow();
}

TEST_F(Ticker, TheSymbolPageAddsUpperCaseAndDuplicatesAndAppliesRowsAndSymbols) {
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  std::vector<std::string> shownList, afterAdds;
  std::vector<std::string> afterDelete;
  // The start values here are ones the page would not give, so a callback that did not run cannot
  // pass for a good result.
  UINT checkboxAfter = 99;
  std::string editAfter = "?";
  bool upShown = true, downShown = true, headlineListEnabled = true;
  UINT checkbox = 99;
  const PageRun run = runPage(t, host, [&](platform::DialogSession& page) {
    shownList = page.items(201);
    upShown = page.visible(8023);
    downShown = page.visible(8020);
    headlineListEnabled = page.enabled(213);
    checkbox = page.checked(215);
    // Two clicks without input: adding nothing and deleting nothing must each give a message, the
    // first two in the list of boxes.
    page.click(8025);  // nothing typed
    page.click(203);   // nothing selected
    // The repeated entry is deliberate: a duplicate symbol is kept, and each is put in upper case.
    for (const char* typed : {"ibm", "ibm", "Dell"}) {
      page.setText(206, typed);
      page.click(8025);
    }
    afterAdds = page.items(201);
    editAfter = page.text(206);
    // Index 1 is the first of the two IBM entries; just that one may go and the other must stay.
    page.select(201, 1);
    page.click(203);
    page.pump();
    afterDelete = page.items(201);
    page.click(215);  // no news entitlement: told, and stays clear
    checkboxAfter = page.checked(215);
    // Entry 3 of this list stands for three quote rows, which is what the property reads after OK.
    page.select(212, 3);
  });
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(run.caption, "Brevant Ticker Properties");
  EXPECT_EQ(shownList, (std::vector<std::string>{"$INDU"}));
  EXPECT_FALSE(upShown);
  EXPECT_FALSE(downShown);
  // Without the news entitlement the headline rows stay empty and off.
  EXPECT_FALSE(headlineListEnabled);
  EXPECT_EQ(checkbox, static_cast<UINT>(BST_UNCHECKED));
  ASSERT_EQ(run.boxes.size(), 3u);
  EXPECT_EQ(run.boxes[0], "Please enter symbol you want to add.");
  EXPECT_EQ(run.boxes[1], "Please select symbol you want to delete first.");
  EXPECT_EQ(run.boxes[2].rfind("Sorry, your current data service level does not provide for news headlines", 0), 0u)
      << run.boxes[2];
  EXPECT_EQ(checkboxAfter, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(afterAdds, (std::vector<std::string>{"$INDU", "IBM", "IBM", "DELL"}));
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"$INDU", "IBM", "DELL"}));
  EXPECT_EQ(editAfter, "");
  // Sixteen bytes: 6, 4 and 5 for the symbols with their zeros, and one to end the list.
  EXPECT_EQ(symbolsOf(d), std::string("$INDU\0IBM\0DELL\0\0", 16));
  LONG rows = 0, news = -5;
  d.GetProperty(kDispRowsSymbol, VT_I4, &rows);
  d.GetProperty(kDispRowsNews, VT_I4, &news);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(news, 0);
  wnd.DestroyWindow();
}

TEST_F(Ticker, AtTheSymbolLimitAddAndImportShowTheMessageAndKeepTheText) {
  const std::string limit = rightsRecord({{SERVICE_QUOTE_SYMBOLS, 3}});
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(limit.data(), limit.size()), 1);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  // The list is filled to the limit of 3 beforehand, so that a single add is already one too many.
  const std::string three("A\0B\0C\0\0", 7);
  VARIANT list = platform::ole::varBytes(three.data(), static_cast<uint32_t>(three.size()));
  ASSERT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  std::vector<std::string> items;
  std::string edit;
  const PageRun run = runPage(t, host, [&](platform::DialogSession& page) {
    page.setText(206, "d");
    page.click(8025);
    items = page.items(201);
    edit = page.text(206);
  });
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].rfind("Sorry, your current data service level for number of symbols on ticker is exceeded.", 0),
            0u)
      << run.boxes[0];
  EXPECT_EQ(items, (std::vector<std::string>{"A", "B", "C"}));
  // The refused text stays as typed, still in lower case, while a successful add clears the field.
  EXPECT_EQ(edit, "d");
  EXPECT_EQ(symbolsOf(d), three);
  wnd.DestroyWindow();
  g_appDataServiceRights.Reset();
}

TEST_F(Ticker, ImportTakesTheFilesWordsUpperCasedInOrderAndTheHeadlineRowsWithNews) {
  const std::string news = newsRecord();
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(news.data(), news.size()), 1);
  // Tabs, line ends, blank lines and padding all separate words here, so none of them may produce
  // an empty symbol.
  const std::string path = tmp.write("symbols.txt", "msft\tibm\n  dell\r\n\n x  ");
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispRowsNews, VT_I4, 1), S_OK);
  std::vector<std::string> items, headlineEntries;
  bool enabled = false;
  const PageRun run = runPage(
      t, host,
      [&](platform::DialogSession& page) {
        headlineEntries = page.items(213);
        enabled = page.enabled(213);
        // Opens the file dialog, which the responder fills with the path given to runPage before
        // this call returns.
        page.click(207);
        items = page.items(201);
        page.select(213, 2);
      },
      path);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(headlineEntries, (std::vector<std::string>{"None", "1 Line", "2 Line", "3 Line", "4 Line", "5 Line"}));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(items, (std::vector<std::string>{"$INDU", "MSFT", "IBM", "DELL", "X"}));
  // The imported words are added behind the existing $INDU and do not replace it. The bytes are 6
  // + 5 + 4 + 5 + 2 and the closing zero, 23 in all.
  EXPECT_EQ(symbolsOf(d), std::string("$INDU\0MSFT\0IBM\0DELL\0X\0\0", 23));
  LONG rows = 0;
  d.GetProperty(kDispRowsNews, VT_I4, &rows);
  EXPECT_EQ(rows, 2);
  wnd.DestroyWindow();
  g_appDataServiceRights.Reset();
}

// A ticker whose symbol list comes back as `answer` says (a null list, or
// a failed get); every other property reads 0.
class ListlessTicker final : public IDispatch {
 public:
  explicit ListlessTicker(HRESULT answer) : m_answer(answer) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Besides the two general interfaces only the ticker's own id is accepted, so a page that
    // checks for a ticker first takes this object for one.
    if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch) && !(iid == kTickerIid)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // Fixed answers stand in for a reference count: the objects live on the test's stack, and
  // Release must not suggest that the last reference is gone.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetIDsOfNames(const char* const*, uint32_t, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*, uint32_t*) override {
    if (id == kDispSymbolList) {
      // A failing code is returned as it is, with no result. A success gives a string type holding
      // a null pointer, the second way of having no list.
      if (FAILED(m_answer)) return m_answer;
      if (result) {
        result->vt = VT_BSTR;
        result->bstrVal = nullptr;
      }
      return S_OK;
    }
    // Zero for the other properties lets the page read them without error, so a refusal can be put
    // down to the symbol list.
    if (result) {
      result->vt = VT_I4;
      result->lVal = 0;
    }
    return S_OK;
  }

 private:
  HRESULT m_answer;
};

TEST_F(Ticker, TheSymbolPageRefusesATickerThatGivesNoSymbolList) {
  HMODULE module = nullptr;
  // Creates the page without a frame, so its own checks can be called directly. The module handle
  // is kept because the page's code lives in that module.
  COlePropertyPage* page = platform::ole::createObjectOfClassAs<COlePropertyPage>(kSymbolListPage, &module);
  ASSERT_NE(page, nullptr);
  // What the page tells its frame about itself.
  EXPECT_EQ(std::string(page->GetDocString()), "Symbol List");
  EXPECT_EQ(std::string(page->GetHelpFile()), "zevticker.hlp");
  ListlessTicker nullList(S_OK), failedGet(DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(page->SetObjects({&nullList}), E_NOINTERFACE);
  EXPECT_EQ(page->SetObjects({&failedGet}), E_NOINTERFACE);
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(page->SetObjects({t->GetIDispatch(FALSE)}), S_OK);
  // Only the first object is read.
  EXPECT_EQ(page->SetObjects({t->GetIDispatch(FALSE), &nullList}), S_OK);
  // The page goes first: its destructor is code of the module that the next line may unload.
  delete page;
  FreeLibrary(module);

  // The frame over a listless ticker is not shown at all.
  int shown = 0;
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest&) -> INT_PTR {
    ++shown;
    return IDCANCEL;
  }};
  // The page refuses the object before anything is displayed, so the call answers -1 and the
  // responder is not asked even once.
  EXPECT_EQ(AfxOlePropertyFrame(&host, "Ticker", {&nullList}, {kSymbolListPage}), -1);
  EXPECT_EQ(shown, 0);
  wnd.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Ticker, ItsContextMenuShowsTheStateAndItsCommandsReverseAndOpenTheProperties) {
  CWnd wnd;
  COleControl* t = make(wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  HWND h = wnd.GetSafeHwnd();
  // The commands to choose, one for each menu that opens. When none is left the menu is dismissed
  // with 0.
  std::vector<UINT> choices;
  struct Shown {
    bool reverse, medium, headlines;
  };
  std::vector<Shown> menus;
  std::vector<std::string> frames;
  bool pageShown = false;
  platform::ScopedModalResponder answer{[&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::PopupMenu) {
      auto menu = static_cast<HMENU>(const_cast<void*>(r.object));
      auto on = [&](UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
      // Records the ticks while the menu is open and before the choice takes effect, so each entry
      // shows the state left by the previous command.
      menus.push_back({on(46001), on(46202), on(46003)});
      const UINT choice = choices.empty() ? 0 : choices.front();
      if (!choices.empty()) choices.erase(choices.begin());
      return static_cast<INT_PTR>(choice);
    }
    if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object)) {
      auto& sheet = *static_cast<platform::DialogSession*>(r.object);
      frames.push_back(sheet.caption());
      // Looks for the symbol list, control 201, among the frame's children to prove that the frame
      // opened with that page in it.
      WNDENUMPROC find = [](HWND w, LPARAM p) -> BOOL {
        if (::GetDlgCtrlID(w) != 201) return TRUE;
        *reinterpret_cast<bool*>(p) = true;
        return FALSE;
      };
      ::EnumChildWindows(sheet.hwnd(), find, reinterpret_cast<LPARAM>(&pageShown));
      // Cancelling closes the frame without applying anything, so the control's state stays as the
      // menu commands left it.
      sheet.click(IDCANCEL);
      return sheet.answer();
    }
    return IDCANCEL;
  }};
  // WM_CONTEXTMENU carries screen coordinates, so the point inside the control is converted before
  // use.
  POINT inside{20, 10};
  ::ClientToScreen(h, &inside);
  auto contextAt = [&](POINT p) {
    ::SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
    platform::pumpMessages();
  };
  // Outside the window the menu does not come.
  contextAt(POINT{inside.x + 1000, inside.y});
  EXPECT_TRUE(menus.empty());

  // The first menu reverses the ticker and the second opens the properties, so the second menu
  // should already show the reverse tick.
  choices = {46001, 46000};
  contextAt(inside);
  LONG direction = 0;
  d.GetProperty(kDispDirection, VT_I4, &direction);
  EXPECT_EQ(direction, 1);
  contextAt(inside);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_FALSE(menus[0].reverse);
  EXPECT_TRUE(menus[0].medium);
  LONG headlines = -1;
  d.GetProperty(kDispNewsHeadline, VT_I4, &headlines);
  EXPECT_EQ(menus[0].headlines, headlines == 1);
  EXPECT_TRUE(menus[1].reverse);
  // "&Properties" opened the frame with the symbol page.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], "Brevant Ticker Properties");
  EXPECT_TRUE(pageShown);
  wnd.DestroyWindow();
}

TEST_F(Ticker, SetObjectRectsMovesTheWindowAndLeavesTheRowsOfItsOwnSize) {
  CWnd wnd;
  COleControl* t = make(wnd, 10, RECT{0, 0, 400, 60});
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  // Only the total of both row kinds depends on the height, so the sum is compared and not the
  // split.
  auto rows = [&] {
    LONG q = 0, n = 0;
    d.GetProperty(kDispRowsSymbol, VT_I4, &q);
    d.GetProperty(kDispRowsNews, VT_I4, &n);
    return q + n;
  };
  auto* inPlace = query<IOleInPlaceObject>(t, IID_IOleInPlaceObject);
  ASSERT_NE(inPlace, nullptr);
  struct Case {
    RECT position, clip;
  } cases[] = {
      {{10, 20, 410, 80}, {0, 0, 480, 120}},  // same size, a larger clip
      {{10, 20, 410, 80}, {10, 20, 110, 40}},  // same size, a small clip
      {{0, 0, 300, 100}, {0, 0, 300, 100}},   // a new size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.bottom);
    // The position alone decides the window's place and size. In the second case the clip is only
    // 100 by 20, yet the window must stay 400 wide.
    ASSERT_EQ(inPlace->SetObjectRects(c.position, c.clip), S_OK);
    RECT place{0, 0, 0, 0};
    ::GetWindowRect(wnd.GetSafeHwnd(), &place);
    ::MapWindowPoints(nullptr, host.GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, c.position.left);
    EXPECT_EQ(place.top, c.position.top);
    EXPECT_EQ(place.right - place.left, c.position.right - c.position.left);
    // The rows are those a resize to the window's own height gives.
    const LONG now = rows();
    ::SendMessage(wnd.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(place.right - place.left, place.bottom - place.top));
    // A resize to the size the window already has must change nothing. If SetObjectRects had taken
    // the rows from the clip height, the totals would differ.
    EXPECT_EQ(now, rows());
  }
  inPlace->Release();
  wnd.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Ticker, ASecondConnectKeepsEachSymbolOnceInTheRotation) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  CWnd wnd;
  COleControl* t = make(wnd, 10, RECT{0, 0, 400, 40});
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 2), S_OK);
  VARIANT list = platform::ole::varBytes("AA\0BB\0CC\0\0", 10);
  ASSERT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  LONG minH = 0, maxH = 0, incH = 0, optimal = 0;
  d.InvokeHelper(kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4),
                 &minH, &maxH, &incH);
  // The second round imitates a reconnect; the control must not put its symbols into the rotation
  // a second time.
  for (int connect = 0; connect < 2; ++connect) {
    RTServer::fireAll([](RTServer_Event* l) { l->OnServerConnect(0); });
    platform::pumpMessages();
  }
  // What enters at the right edge of the quote row over 400 pixels (200
  // medium ticks): each symbol once, then nothing until the first has gone
  // round.
  host.glances.clear();
  std::vector<std::string> entered;
  for (int tick = 0; tick < 200; ++tick) {
    clock.advance(20);
    // Remembers the count so that a click that hit nothing can be told from one that fired an
    // event.
    const size_t before = host.glances.size();
    ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(398, incH + 4));
    // A quote stays at the click point for several ticks, so a symbol is noted only when it
    // differs from the last one. A list entered twice would show as a second AA after CC.
    if (host.glances.size() > before && (entered.empty() || entered.back() != host.glances.back()))
      entered.push_back(host.glances.back());
  }
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-second-connect");
  EXPECT_EQ(entered, (std::vector<std::string>{"AA", "BB", "CC"}));
  wnd.DestroyWindow();
}

TEST_F(Ticker, TimerMessagesQueuedDuringASlowTickAreDropped) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(1000, 1000);
  struct Case {
    const char* name;
    int posted;
    // Tells whether the queue is emptied after each posted message or just once after the last.
    bool oneByOne;
  } cases[] = {{"one tick", 1, false}, {"six queued at once", 6, false}, {"six one by one", 6, true}};
  std::vector<zevtest::Picture> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWnd wnd;
    COleControl* t = make(wnd);
    ASSERT_NE(t, nullptr);
    COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
    ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
    platform::pumpMessages();
    // The clock does not move after this, so the timer messages posted below are the only source
    // of further ticks.
    clock.advance(45 * 20);  // the title's icon a few pixels off the right edge
    platform::pumpMessages();
    for (int i = 0; i < c.posted; ++i) {
      ::PostMessage(wnd.GetSafeHwnd(), WM_TIMER, 1, 0);
      // Handling each message before the next is posted means that none is waiting when a tick is
      // done, so all six count.
      if (c.oneByOne) platform::pumpMessages();
    }
    platform::pumpMessages();
    UpdateWindow(host.GetSafeHwnd());
    pictures.push_back(zevtest::saveWindowPicture(host.GetSafeHwnd(), std::string("ticker-timer-") +
                                                                          std::to_string(pictures.size())));
    ASSERT_FALSE(pictures.back().empty());
    wnd.DestroyWindow();
  }
  // Six messages waiting together move the title 3 pixels, like a single one. Six handled one by
  // one move it 18, which the last check needs to show that posted messages do tick.
  EXPECT_EQ(pictures[1].pixels, pictures[0].pixels) << "five of the six queued were dropped";
  EXPECT_NE(pictures[2].pixels, pictures[0].pixels) << "six ticks one by one move on";
}

}  // namespace
