// Connection points of a control: its container may refuse a property
// change before it happens and hears of it after; every connected event
// sink receives the control's events until it unadvises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/olectl.h"
#include "tests/platform/ole/tape_fixture.h"

namespace {

using tapetest::TapeHost;

// An event sink of the test's: records the events it receives; may
// unadvise itself from inside one.
class RecordingSink final : public IDispatch {
 public:
  // The event interface's own identifier is refused as well, so a connection point has to accept
  // this sink through plain IDispatch.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the sinks live on the test's stack; the count is kept
  // for the tests to check.
  uint32_t Release() override { return --refs; }
  HRESULT GetIDsOfNames(const char* const*, uint32_t, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, uint32_t*) override {
    // Anything but exactly one string argument is recorded as "?", so a wrongly built call shows
    // up in the comparison.
    std::string arg = params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR ? params->rgvarg[0].bstrVal : "?";
    // Event 1 with "IBM" becomes "1 IBM"; a call made with other flags gets a different text.
    events.push_back(std::to_string(id) + (flags == DISPATCH_METHOD ? " " : " not a method ") + arg);
    if (unadviseInside) {
      // The point drops its reference while this call is still running, which the sink survives
      // because Release does not destroy it.
      point->Unadvise(cookie);
      unadviseInside = false;
    }
    return S_OK;
  }
  std::vector<std::string> events;
  uint32_t refs = 1;
  // Not a counted reference. The test sets it and the cookie before it turns on unadviseInside.
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  bool unadviseInside = false;
};

// Not a dispatch sink: it cannot be connected.
class NoSink final : public IUnknown {
 public:
  // Fixed counts are enough here: the object is on the stack and its lifetime does not depend on
  // them.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
};

TEST_F(TapeHost, AContainerRefusingAnEditKeepsThePropertyAndOneAcceptingHearsOfTheChange) {
  CWnd wnd;
  COleControl* tape = makeTape(wnd);
  ASSERT_NE(tape, nullptr);
  // The first FALSE takes no reference and the second tells the driver not to release one; the two
  // must agree or the control's count goes wrong.
  COleDispatchDriver d(tape->GetIDispatch(FALSE), FALSE);
  platform::ole::PropertyNotifySink sink;
  std::vector<DISPID> asked, changed;
  bool refuse = true;
  sink.onRequestEdit = [&](DISPID id) {
    // Returning false is the refusal, so the same handler serves both halves of each case.
    asked.push_back(id);
    return !refuse;
  };
  sink.onChanged = [&](DISPID id) { changed.push_back(id); };
  ASSERT_EQ(sink.Connect(tape->GetIDispatch(FALSE)), S_OK);

  struct Case {
    const char* name;
    DISPID id;
    bool asks;  // the put asks before it changes
  };
  const Case cases[] = {
      {"the colour", tapetest::kDispBackColor, true},
      {"the font", DISPID_FONT, true},
      {"the caption", DISPID_CAPTION, true},
      {"the rows (no asking, only telling)", tapetest::kDispRows, false},
  };
  COleFontObject* other = nullptr;
  {
    IFont* f = nullptr;
    // A clone is changed instead of the control's own font, which would otherwise alter the
    // property without going through the put.
    ASSERT_EQ(tape->InternalGetFont().Clone(&f), S_OK);
    other = static_cast<COleFontObject*>(f);
    ASSERT_EQ(other->put_Name("Arial"), S_OK);
  }
  // Each value put here must differ from the one the control holds, or the check that the property
  // changed would fail.
  auto put = [&](DISPID id) -> HRESULT {
    if (id == tapetest::kDispBackColor) return d.SetProperty(id, VT_UI4, 0x00FF0000u);
    if (id == DISPID_FONT) return d.SetProperty(id, VT_DISPATCH, static_cast<IDispatch*>(other));
    if (id == DISPID_CAPTION) return d.SetProperty(id, VT_BSTR, "Changed");
    return d.SetProperty(id, VT_I4, 4);
  };
  auto value = [&](DISPID id) -> std::string {
    if (id == tapetest::kDispBackColor) {
      uint32_t c = 0;
      d.GetProperty(id, VT_UI4, &c);
      return std::to_string(c);
    }
    // The font and the caption are read from the control directly; the colour and the rows go
    // through dispatch.
    if (id == DISPID_FONT) return tape->InternalGetFont().m_name.GetString();
    if (id == DISPID_CAPTION) return tape->InternalGetText().GetString();
    LONG n = 0;
    d.GetProperty(id, VT_I4, &n);
    return std::to_string(n);
  };
  for (const Case& c : cases) {
    asked.clear();
    changed.clear();
    // Set again for each case, because a case that asks leaves it false.
    refuse = true;
    const std::string before = value(c.id);
    const HRESULT refused = put(c.id);
    if (c.asks) {
      // The refusal reaches the caller as S_FALSE, which is not a failure code, so a test for
      // failure alone would miss it.
      EXPECT_EQ(refused, S_FALSE) << c.name;
      EXPECT_EQ(value(c.id), before) << c.name << ": nothing changed";
      EXPECT_EQ(asked, std::vector<DISPID>{c.id}) << c.name;
      EXPECT_TRUE(changed.empty()) << c.name;
      refuse = false;
      // Emptied so that the accepted put is seen to ask exactly once by itself.
      asked.clear();
      EXPECT_EQ(put(c.id), S_OK) << c.name;
      EXPECT_EQ(asked, std::vector<DISPID>{c.id}) << c.name;
    } else {
      // The sink is still set to refuse here, yet the put succeeds, since SetRows does not consult
      // it.
      EXPECT_EQ(refused, S_OK) << c.name;
      EXPECT_TRUE(asked.empty()) << c.name;
    }
    EXPECT_NE(value(c.id), before) << c.name;
    // One entry in total: a refused put adds none and the put that goes through adds one.
    EXPECT_EQ(changed, std::vector<DISPID>{c.id}) << c.name;
  }
  // Gives back the test's own reference from Clone; the control must by now hold whatever it needs
  // of the font.
  other->Release();
  EXPECT_EQ(sink.Disconnect(), S_OK);
  changed.clear();
  // SetRows announces every put, so the silence here can come only from the disconnection.
  d.SetProperty(tapetest::kDispRows, VT_I4, 1);
  EXPECT_TRUE(changed.empty()) << "disconnected";
}

TEST_F(TapeHost, ASinkThatOutlivesItsControlLetsGoWithoutCallingIt) {
  // Declared outside the block so that it outlives the window and the control, and has to learn
  // that its source is gone.
  platform::ole::PropertyNotifySink sink;
  {
    CWnd wnd;
    COleControl* tape = makeTape(wnd);
    ASSERT_NE(tape, nullptr);
    ASSERT_EQ(sink.Connect(tape->GetIDispatch(FALSE)), S_OK);
    EXPECT_TRUE(sink.connected());
  }  // the control goes with its window
  EXPECT_FALSE(sink.connected());
  // S_FALSE says there was nothing left to disconnect; no call may reach the destroyed control.
  EXPECT_EQ(sink.Disconnect(), S_FALSE);
}

TEST_F(TapeHost, EveryConnectedSinkReceivesEventsUntilItUnadvises) {
  CWnd wnd;
  COleControl* tape = makeTape(wnd);
  ASSERT_NE(tape, nullptr);
  COleDispatchDriver d(tape->GetIDispatch(FALSE), FALSE);
  auto* points = query<IConnectionPointContainer>(tape, IID_IConnectionPointContainer);
  ASSERT_NE(points, nullptr);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(points->FindConnectionPoint(tapetest::kEventIid, &point), S_OK);
  IID iid;
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, tapetest::kEventIid);
  IConnectionPoint* none = nullptr;
  EXPECT_EQ(points->FindConnectionPoint(IID_IStream, &none), CONNECT_E_NOCONNECTION);

  RecordingSink one, two;
  NoSink bad;
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(point->Advise(&one, &c1), S_OK);
  ASSERT_EQ(point->Advise(&two, &c2), S_OK);
  // NoSink does not offer IDispatch, so the point refuses it at once instead of failing when an
  // event is fired.
  EXPECT_EQ(point->Advise(&bad, &c3), CONNECT_E_CANNOTCONNECT);
  EXPECT_NE(c1, c2);
  // One reference is the test's and one the point's.
  EXPECT_EQ(one.refs, 2u) << "the point holds the sink";

  auto glance = [&](const char* symbol) {
    // The event is fired inside this call, so the sinks have recorded it by the time the call
    // returns.
    d.InvokeHelper(tapetest::kDispGlance, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BSTR),
                   symbol);
  };
  glance("IBM");
  EXPECT_EQ(one.events, std::vector<std::string>{"1 IBM"});
  EXPECT_EQ(two.events, std::vector<std::string>{"1 IBM"});

  // The first sink unadvises itself from inside the event: the second still
  // hears this one, the first hears no more.
  one.point = point;
  one.cookie = c1;
  one.unadviseInside = true;
  // The list of connections shrinks while the event is being delivered, and the sink after the
  // removed one must not be skipped.
  glance("MSFT");
  EXPECT_EQ(one.events.size(), 2u);
  EXPECT_EQ(two.events.back(), "1 MSFT");
  EXPECT_EQ(one.refs, 1u) << "let go";
  glance("T");
  EXPECT_EQ(one.events.size(), 2u);
  EXPECT_EQ(two.events.back(), "1 T");
  // The cookie was used up inside the event, so giving it again finds no connection.
  EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(c2), S_OK);
  glance("GE");
  // Three events are IBM, MSFT and T; GE came after the unadvise.
  EXPECT_EQ(two.events.size(), 3u);
  EXPECT_EQ(two.refs, 1u);
}

TEST_F(TapeHost, TheControlsOtherInterfacesAnswerAsAHostCallsThem) {
  CWnd wnd;
  COleControl* tape = makeTape(wnd);
  ASSERT_NE(tape, nullptr);
  DWORD status = 0;
  ASSERT_EQ(query<IViewObjectEx>(tape, IID_IViewObjectEx)->GetViewStatus(&status), S_OK);
  EXPECT_EQ(status, 3u) << "opaque, solid background";
  auto* errors = query<ISupportErrorInfo>(tape, IID_ISupportErrorInfo);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(tapetest::kDispIid), S_OK);
  // Only the control's own dispatch identifier is vouched for, not the general IDispatch it is
  // called through.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  GUID events;
  ASSERT_EQ(query<IProvideClassInfo2>(tape, IID_IProvideClassInfo2)->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events),
            S_OK);
  EXPECT_EQ(events, tapetest::kEventIid);
  CAUUID pages;
  ASSERT_EQ(query<ISpecifyPropertyPages>(tape, IID_ISpecifyPropertyPages)->GetPages(&pages), S_OK);
  // The order counts too: it is the order given to SetPropPageIds.
  EXPECT_EQ(pages.elems, (std::vector<GUID>{tapetest::kTapePage, CLSID_StockFontPage, CLSID_StockColorPage}));
  auto* object = query<IOleObject>(tape, IID_IOleObject);
  DWORD misc = 0;
  ASSERT_EQ(object->GetMiscStatus(1, &misc), S_OK);
  EXPECT_EQ(misc, 0x20191u);
  CLSID cls;
  ASSERT_EQ(object->GetUserClassID(&cls), S_OK);
  EXPECT_EQ(cls, tapetest::kTape);
  auto* inPlace = query<IOleInPlaceObject>(tape, IID_IOleInPlaceObject);
  // The rectangle holds edges, not sizes: 110 - 10 gives a width of 100 and 60 - 20 a height of
  // 40. The clip rectangle contains it whole, so it takes nothing away.
  ASSERT_EQ(inPlace->SetObjectRects(RECT{10, 20, 110, 60}, RECT{0, 0, 400, 200}), S_OK);
  RECT r{};
  ::GetWindowRect(wnd.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 40);
  // What this system's hosts never call answers that it is not there.
  EXPECT_EQ(query<IQuickActivate>(tape, IID_IQuickActivate)->QuickActivate(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(query<IDataObject>(tape, IID_IDataObject)->GetData(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(inPlace->InPlaceDeactivate(), E_NOTIMPL);
  void* p = nullptr;
  EXPECT_EQ(tape->InternalQueryInterface(IID_IStream, &p), E_NOINTERFACE);
}

}  // namespace
