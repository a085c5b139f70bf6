// The ticker control in a host: registration under its class ids, the
// stream's bytes and a round trip, a container refusing an edit, and what
// the window shows after ticks on the injected clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ole/olectl.h"
#include "platform/ole/persist.h"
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

HRESULT callEntry(const char* entry) {
  HMODULE m = LoadLibrary(kModuleFile);
  if (!m) return E_FAIL;
  auto fn = procAddress<HRESULT (*)()>(m, entry);
  const HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(m);
  return hr;
}

std::string valueOf(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[1024] = {};
  DWORD type = 0, size = sizeof buf - 1;
  const bool ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? std::string(buf) : "<no value>";
}

std::string bytesOf(IStream* s) {
  std::string out(static_cast<size_t>(s->Size()), '\0');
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
    static HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 480,
                              120, nullptr, nullptr));
  }
  COleControl* make(CWnd& wnd, UINT id = 10, RECT r = RECT{0, 0, 400, 40}) {
    EXPECT_TRUE(wnd.CreateControl(kTickerClass, "Ticker", WS_VISIBLE, r, &host, id));
    return AfxControlOf(&wnd);
  }
  template <class T>
  static T* query(COleControl* c, const IID& iid) {
    void* p = nullptr;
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
  ASSERT_EQ(CLSIDFromProgID(kProgIdUnversioned, &byName), S_OK);
  EXPECT_TRUE((std::memcmp(&byName, &kTickerClass, sizeof(CLSID)) == 0));
  CWnd a, b;
  EXPECT_NE(make(a), nullptr);
  EXPECT_TRUE(b.CreateControl(byName, "Ticker", WS_VISIBLE, RECT{0, 40, 400, 80}, &host, 11));
  a.DestroyWindow();
  b.DestroyWindow();

  EXPECT_EQ(callEntry("DllUnregisterServer"), S_OK);
  EXPECT_EQ(valueOf(ctl), "<no key>");
  EXPECT_EQ(valueOf(page), "<no key>");
  EXPECT_EQ(valueOf("ZEV.TickerCtrl"), "<no key>");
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
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x02\x00\x00", 4));
  // Walk the records: rows 1, rows 1, headlines 1, speed 2, direction 0, font, four colours, the list.
  size_t at = 12;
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
  for (int32_t want : {1, 1, 1, 2, 0}) {
    EXPECT_EQ(vt(), VT_I4);
    EXPECT_EQ(i4(), want);
  }
  EXPECT_EQ(vt(), VT_DISPATCH) << "the font";
  CLSID fontClass{};
  std::memcpy(&fontClass, bytes.data() + at, sizeof fontClass);
  EXPECT_TRUE((std::memcmp(&fontClass, &CLSID_StdFont, sizeof(CLSID)) == 0));
  at += sizeof fontClass;
  at += 10 + static_cast<unsigned char>(bytes[at + 9]);  // the font's own data
  for (uint32_t want : {0x00FFFFE1u, 0u, 0x00FF0000u, 0x000000FFu}) {
    EXPECT_EQ(vt(), VT_UI4);
    EXPECT_EQ(static_cast<uint32_t>(i4()), want);
  }
  EXPECT_EQ(vt(), VT_BSTR);
  EXPECT_EQ(i4(), 9) << "the list's bytes and a wide zero";
  EXPECT_EQ(bytes.substr(at), std::string("$INDU\0\0\0\0", 9));

  // Changed values come back in a new control.
  ASSERT_EQ(da.SetProperty(kDispNewsHeadline, VT_I4, 0), S_OK);
  ASSERT_EQ(da.SetProperty(kDispRowsSymbol, VT_I4, 3), S_OK);
  ASSERT_EQ(da.SetProperty(kDispGainColor, VT_UI4, 0x00008000u), S_OK);
  ASSERT_EQ(da.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
  VARIANT list = platform::ole::varBytes("IBM\0MSFT\0\0", 10);
  ASSERT_EQ(da.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  m->SetSize(0);
  m->Seek(0, STREAM_SEEK_SET, nullptr);
  auto* persist = query<IPersistStreamInit>(a, IID_IPersistStreamInit);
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
  sink.onRequestEdit = [](DISPID id) { return id != kDispGainColor; };
  sink.onChanged = [&](DISPID id) { changed.push_back(id); };
  ASSERT_EQ(sink.Connect(t->GetIDispatch(FALSE)), S_OK);
  EXPECT_EQ(d.SetProperty(kDispGainColor, VT_UI4, 0x00123456u), S_FALSE);
  uint32_t c = 0;
  d.GetProperty(kDispGainColor, VT_UI4, &c);
  EXPECT_EQ(c, 0x00FF0000u);
  EXPECT_EQ(d.SetProperty(kDispLossColor, VT_UI4, 0x00123456u), S_OK);
  EXPECT_EQ(changed, std::vector<DISPID>{kDispLossColor});
  sink.Disconnect();
}

TEST_F(Ticker, TicksOnTheInjectedClockScrollTheTitleInFromTheRightEdge) {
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
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-scrolled");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const COLORREF back = RGB(0xE1, 0xFF, 0xFF);
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, 400, 40}, back, 400 * 20)) << "the control's background";
  const int boxStart = 400 - 150;
  EXPECT_TRUE(zevtest::holds(p, RECT{boxStart + 8, 0, 400, 40}, RGB(0, 0, 0), 20)) << "the title's text";
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, boxStart, 40}, RGB(0, 0, 0), 1)) << "nothing left of its box yet";
  // The title reads the application name first: its box is wider than the window's remaining strip.
  RECT titleRow{boxStart, 0, 400, 12};
  EXPECT_GT(p.count(RGB(0, 0, 0), &titleRow), 60);
  // Speed 0 freezes everything.
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 0), S_OK);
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
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  return s;
}
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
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
  clock.advance(60 * 20);  // medium: 120 pixels in
  MSG m;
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
  for (const auto& [k, v] : limits) r += le32(k) + le32(v);
  r += le32(0) + le32(4) + "Plan";
  return r;
}

TEST_F(Ticker, ASymbolListOverTheLimitShowsTheMessageOnceAndKeepsTheFirstSymbols) {
  const std::string record = rightsRecord({{SERVICE_QUOTE_SYMBOLS, 10}});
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
    if (i < 10) first10 += s + std::string(1, '\0');
  }
  bytes += std::string(1, '\0');
  first10 += std::string(1, '\0');
  VARIANT list = platform::ole::varBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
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
  RTServer::fireAll([](RTServer_Event* l) { l->OnServerDisconnect(); });
  platform::pumpMessages();
  std::vector<UINT> commands;
  for (int i = 0; i < 600 && commands.size() < 2; ++i) {
    clock.advance(20);
    ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(395, 5));
    MSG m;
    while (::PeekMessage(&m, host.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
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
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{1, 1, 0}));

  // With it: 4 quote rows give 2 + 2 and no event; 1 quote row adds one and fires SizeChange.
  const std::string record = std::string("\0\0\0\0", 4) + le32(0) + le32(0) + le32(1) + le32(3) + le32(1) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(record.data(), record.size()), 1);
  ASSERT_NE(g_appDataServiceRights.GetServiceBoolean(static_cast<ServiceBoolean>(3)), 0);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 4), S_OK);
  ASSERT_EQ(d.SetProperty(kDispRowsNews, VT_I4, 0), S_OK);
  host.sizes.clear();
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{2, 2, 1}));
  EXPECT_TRUE(host.sizes.empty());
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{4, 0, 0})) << "off again: the rows merge";
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  ::SendMessage(wnd.GetSafeHwnd(), WM_COMMAND, 46003, 0);
  EXPECT_EQ(rowsNow(), (std::vector<LONG>{1, 1, 1}));
  ASSERT_EQ(host.sizes.size(), 1u);
  LONG minH = 0, maxH = 0, incH = 0, optimal = 0;
  d.InvokeHelper(kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4),
                 &minH, &maxH, &incH);
  EXPECT_EQ(host.sizes[0].window, reinterpret_cast<intptr_t>(wnd.GetSafeHwnd())) << "pointer-sized";
  EXPECT_EQ(host.sizes[0].x, 0);
  EXPECT_EQ(host.sizes[0].y, optimal);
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
  VARIANT list = platform::ole::varBytes("IBM\0\0", 5);
  ASSERT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  ASSERT_FALSE(host.sizes.empty()) << "a new list asks for its height";
  LONG minH = 0, maxH = 0, incH = 0, optimal = 0;
  d.InvokeHelper(kDispGetHeight, DISPATCH_METHOD, VT_I4, &optimal, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4 VTS_PI4),
                 &minH, &maxH, &incH);
  EXPECT_EQ(host.sizes.back().y, optimal);
  clock.advance(60 * 20);  // medium: the quote of row 2 is 120 pixels in
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(400 - 110, incH + 4));
  EXPECT_EQ(host.glances, std::vector<std::string>{"IBM"});
  ::SendMessage(wnd.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(20, incH + 4));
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
  clock.advance(40 * 20);  // fast, away from the mouse: 120 pixels in
  ::SetCursorPos(400 - 60, 5);  // over the title
  clock.advance(20 * 20);  // 20 more ticks at 1 pixel
  platform::pumpMessages();
  UpdateWindow(host.GetSafeHwnd());
  const zevtest::Picture p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-control-hover");
  ASSERT_FALSE(p.empty()) << p.error;
  const COLORREF frame = RGB(0xE1 ^ 0xFF, 0, 0);  // white XOR the background
  EXPECT_TRUE(zevtest::holds(p, RECT{400 - 140, 0, 400, 40}, frame, 40)) << "the title framed";
  // The title's box began at 400 - 120 - 20: nothing of it further left.
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, 400 - 141, 14}, RGB(0, 0, 0), 1)) << "1 pixel a tick under the mouse";
  EXPECT_TRUE(zevtest::holds(p, RECT{400 - 140 + 8, 0, 400 - 140 + 18, 14}, RGB(0, 0, 0), 4)) << "its text 8 pixels in";
  // Paused: offset and frame stay.
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 0), S_OK);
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
