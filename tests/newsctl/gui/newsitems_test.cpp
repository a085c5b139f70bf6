// The news items control hosted by class id: adding rows and the events
// that tell the host to open and close searches, the sort orders that the
// header clicks step through, the archive, text dropped on it, editing a
// row through its dialog, and what it refuses while the server is away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/searchtopic.h"
#include "platform/ole/oledrag.h"
#include "platform/ole/olectl.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "support/pictures.h"
#include "support/posted_steps.h"
#include "support/test_env.h"

namespace {

using namespace newsctl;
using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// Hosts the control in a plain window and drives it through its dispatch ids, window messages and
// archive. CItems wraps the dispatch calls, and CItemsHost turns each event it handles into a line
// of text, so a test can compare what was fired and in which order. The fixture registers the
// module before it creates the control, because creation goes by class id. Tests clear the event
// list before a step when only that step's events matter. Topics come back as pointers into the
// running control, and some tests change them directly to stand in for arriving data.
constexpr UINT kItemsId = 130;

// Copies the value's bytes as they lie in memory, so on a little-endian machine 2 becomes 02 00 00
// 00, the form in which the archive is compared.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class CItems : public CWnd {
 public:
  BOOL Create(CWnd* parent) {
    return CreateControl(kNewsItemsClass, "", WS_VISIBLE | WS_CHILD, RECT{0, 0, 200, 180}, parent, kItemsId);
  }
  // Returns the new row, or -1 when the control refuses it, as it does while disconnected. The
  // arguments not offered here are fixed, so tests differ only in names, kind, article count and
  // alert actions.
  LONG Add(const char* display, const char* search, BOOL byKeyword, LONG articles = 10,
           std::vector<LONG> alerts = {}) {
    // The start value -7 is neither a row nor the refusal -1, so a call that never wrote its
    // result shows up in the comparison.
    LONG r = -7;
    // The values travel through a variable argument list, where nothing converts them: each must
    // have the type its VTS entry names, in the same order, which is why the numbers are written
    // 10L, 0L and short{0}. Fourteen entries face fourteen values. An empty alert list goes as a
    // null pointer with count 0.
    InvokeHelper(2, DISPATCH_METHOD, VT_I4, &r,
                 reinterpret_cast<const BYTE*>(VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL
                                                   VTS_PI4 VTS_I4 VTS_I2 VTS_BOOL VTS_BOOL VTS_BOOL),
                 display, search, articles, 10L, 0L, FALSE, TRUE, byKeyword, alerts.empty() ? nullptr : alerts.data(),
                 static_cast<LONG>(alerts.size()), short{0}, TRUE, FALSE, TRUE);
    return r;
  }
  void call(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_NONE)); }
  LONG longCall(DISPID id) {
    LONG r = -7;
    InvokeHelper(id, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
  }
  BOOL IsModified() {
    BOOL r = FALSE;
    InvokeHelper(13, DISPATCH_METHOD, VT_BOOL, &r, reinterpret_cast<const BYTE*>(VTS_NONE));
    return r;
  }
  // The archive's address is passed as an integer, which works because the control runs in the
  // same process and can use the object directly.
  void Serialize(CArchive& ar) {
    InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_INT_PTR),
                 reinterpret_cast<intptr_t>(&ar));
  }
  // The control hands the topic over as an integer and TopicOfData turns it back into a pointer;
  // the result is null while the control is disconnected.
  CSearchTopic* Topic(LONG row) {
    intptr_t r = 0;
    InvokeHelper(11, DISPATCH_METHOD, VT_INT_PTR, &r, reinterpret_cast<const BYTE*>(VTS_I4), row);
    return static_cast<CSearchTopic*>(TopicOfData(r));
  }
  HWND listWindow() const { return ::GetDlgItem(m_hWnd, 102); }
  // The handle is fetched anew on each call and only borrowed: the window belongs to the control,
  // not to m_list.
  CListCtrl& list() {
    m_list.m_hWnd = listWindow();
    return m_list;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < list().GetItemCount(); ++i) out.push_back(list().GetItemText(i, 0).GetString());
    return out;
  }
  // Sends the control, as the list's parent, the notification that a header click would cause.
  // SendMessage returns after it has been handled, so the rows can be read at once in their new
  // order.
  void clickHeader(int column) {
    NMLISTVIEW click{};
    click.hdr = NMHDR{listWindow(), 102, LVN_COLUMNCLICK};
    click.iItem = -1;
    click.iSubItem = column;
    ::SendMessage(m_hWnd, WM_NOTIFY, 102, reinterpret_cast<LPARAM>(&click));
  }
  // Runs before m_list is destroyed. With the handle still set, the CListCtrl destructor would try
  // to destroy a window that belongs to the control.
  ~CItems() override { m_list.m_hWnd = nullptr; }

 private:
  CListCtrl m_list;
};

class CItemsHost : public CWnd {
 public:
  // Writes for example "New BAC WFC 10 symbol", with " case" added for a case sensitive search.
  // The unnamed arguments are not recorded, so a change in them goes unnoticed by these tests.
  BOOL OnNewSearch(LPCTSTR text, LONG articles, LONG, LONG, BOOL caseSensitive, BOOL, BOOL byKeyword, short, BOOL) {
    events.push_back(std::string("New ") + text + " " + std::to_string(articles) + (byKeyword ? " keyword" : " symbol") +
                     (caseSensitive ? " case" : ""));
    return TRUE;
  }
  BOOL OnRemoveSearch(intptr_t topic) {
    events.push_back("Remove " + std::string(TopicOfData(topic)->m_strSearchText));
    return TRUE;
  }
  // A topic of 0 means that nothing is selected and is recorded as "Sel 0", which also keeps the
  // null pointer from being read.
  BOOL OnSelChange(intptr_t topic) {
    events.push_back(topic ? "Sel " + std::string(TopicOfData(topic)->m_strSearchText) : "Sel 0");
    return TRUE;
  }
  // The answer goes back through the pointer. IBM is the only symbol this host knows, so any other
  // dropped text counts as a possible keyword.
  BOOL OnIsTextSymbol(LPCTSTR text, BOOL* result) {
    *result = std::string(text) == "IBM";
    events.push_back(std::string("IsSymbol ") + text);
    return TRUE;
  }
  std::vector<std::string> events;
  DECLARE_EVENTSINK_MAP()
};

// Each entry ties an event id of the control with id kItemsId to a handler. The VTS list has to
// match the handler's parameters one for one, since the arguments are unpacked by it.
BEGIN_EVENTSINK_MAP(CItemsHost, CWnd)
  ON_EVENT(CItemsHost, kItemsId, 1, OnNewSearch,
           VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL)
  ON_EVENT(CItemsHost, kItemsId, 2, OnRemoveSearch, VTS_INT_PTR)
  ON_EVENT(CItemsHost, kItemsId, 3, OnSelChange, VTS_INT_PTR)
  ON_EVENT(CItemsHost, kItemsId, 6, OnIsTextSymbol, VTS_BSTR VTS_PBOOL)
END_EVENTSINK_MAP()

class NewsItems : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    // The rights are one global object for the whole process and a test here changes them, so they
    // are reset before and after each test.
    g_appDataServiceRights.Reset();
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary(kModuleFile);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(procAddress<HRESULT (*)()>(m, "DllRegisterServer")(), S_OK);
    // The module was loaded only to register itself; creating the control below finds it again
    // through its class id.
    FreeLibrary(m);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 220,
                              nullptr, nullptr));
    ASSERT_TRUE(ctl.Create(&host));
    ASSERT_NE(ctl.listWindow(), nullptr) << "the list is child 102";
  }
  void TearDown() override {
    // The control is a child of the host window, so it goes first, while its parent still exists.
    ctl.DestroyWindow();
    host.DestroyWindow();
    g_appDataServiceRights.Reset();
    zevtest::IsolatedTest::TearDown();
  }
  // The archive the control writes, as bytes.
  std::string saved() {
    CMemFile mem;
    {
      // The archive buffers what is written. It is closed and gone before the length is taken, or
      // the end of the data could be missing from the file.
      CArchive ar(&mem, CArchive::store);
      ctl.Serialize(ar);
      ar.Close();
    }
    const auto size = static_cast<UINT>(mem.GetLength());
    std::string bytes(size, '\0');
    mem.SeekToBegin();
    mem.Read(bytes.data(), size);
    return bytes;
  }
  // Reads straight from the string's memory, which outlives both objects. An exception from the
  // control passes on to the caller, which the test with the wrong magic relies on.
  void load(const std::string& bytes) {
    CMemFile mem(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&mem, CArchive::load);
    ctl.Serialize(ar);
  }
  // Drops the text on the list's first row as the mouse would, answering
  // the question the control may ask with `answer`.
  BOOL drop(const char* text, int answer, std::string* asked) {
    // Only a message box gets the given answer; any other modal window is cancelled. `asked` is
    // written only when a question appears, so an empty string afterwards means that none was put.
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::MessageBox) return IDCANCEL;
      *asked = r.text;
      return answer;
    });
    POINT at{60, 30};
    ::ClientToScreen(ctl.listWindow(), &at);
    zevtest::PostedSteps steps;
    // DoDragDrop does not return until the drag ends, so the mouse messages are queued beforehand
    // and run inside it. The capture window is looked up within the step because it belongs to the
    // drag, which has not begun yet. The point is captured by value.
    steps.post([at] {
      const HWND drag = ::GetCapture();
      ::PostMessage(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      ::PostMessage(drag, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    });
    COleDataSource source;
    source.CacheText(text);
    // The drop counts as taken only when the control reports a copy; a cancelled question gives
    // FALSE here.
    return source.DoDragDrop(DROPEFFECT_COPY) == DROPEFFECT_COPY;
  }
  CItemsHost host;
  CItems ctl;
};

TEST_F(NewsItems, RowsTellTheHostWhichSearchesToOpenAndClose) {
  EXPECT_EQ(ctl.Add("*", "*", FALSE), 0);
  CSearchTopic* latest = ctl.Topic(0);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(ctl.list().GetItemText(0, 0), "Latest Headlines");
  EXPECT_TRUE(latest->m_bByKeyword) << "\"*\" is a keyword search whatever the caller says";
  EXPECT_GE(ctl.Add("Banks", "WFC BAC", FALSE), 0);
  // The symbols come back in sorted order, "WFC BAC" as "BAC WFC". Adding a second row first
  // clears the selection and then selects the new row, hence "Sel 0" between the two.
  EXPECT_EQ(host.events, (std::vector<std::string>{"New * 10 keyword", "Sel *", "New BAC WFC 10 symbol", "Sel 0",
                                                   "Sel BAC WFC"}));
  EXPECT_TRUE(ctl.IsModified());
  EXPECT_EQ(ctl.list().GetItemText(0, 1), "0") << "the count is asked for";

  struct Find {
    const char* text;
    BOOL byKeyword;
    LONG after;
    LONG row;
  } finds[] = {{"BAC WFC", FALSE, -1, -1}, {"WFC BAC", FALSE, -1, -1}, {"*", TRUE, -1, -1}, {"*", FALSE, -1, -1}};
  // The rows are sorted, so the place of "Banks" is read from the list and the other row is 1
  // minus it. The expected rows are filled in from that.
  const LONG banks = ctl.names()[0] == "Banks" ? 0 : 1;
  finds[0].row = finds[1].row = banks;
  finds[2].row = 1 - banks;
  // Both orders of the two symbols must find the same row, and "*" must be found whichever kind
  // the caller asks for.
  for (const Find& f : finds) {
    LONG r = -7;
    ctl.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &r, reinterpret_cast<const BYTE*>(VTS_BSTR VTS_BOOL VTS_I4), f.text,
                     f.byKeyword, f.after);
    EXPECT_EQ(r, f.row) << f.text;
  }

  host.events.clear();
  EXPECT_EQ(ctl.longCall(10), banks);
  BOOL removed = FALSE;
  ctl.InvokeHelper(1, DISPATCH_METHOD, VT_BOOL, &removed, reinterpret_cast<const BYTE*>(VTS_NONE));
  EXPECT_TRUE(removed);
  // Only the presence of the removal is required here, while the last event is fixed: the
  // remaining row ends up selected.
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "Remove BAC WFC"), host.events.end());
  EXPECT_EQ(host.events.back(), "Sel *");
  EXPECT_EQ(ctl.names(), std::vector<std::string>{"Latest Headlines"});
  EXPECT_EQ(ctl.longCall(10), 0) << "the row now at that place is selected";

  host.events.clear();
  ctl.call(9);  // ResetContent
  // Emptying the control drops the selection before it closes the search, so the host is not left
  // with a selected topic that is being removed.
  EXPECT_EQ(host.events, (std::vector<std::string>{"Sel 0", "Remove *"}));
  EXPECT_EQ(ctl.list().GetItemCount(), 0);
}

TEST_F(NewsItems, HeaderClicksStepThroughTheSortOrders) {
  ctl.Add("MSFT", "MSFT", FALSE);
  ctl.Add("Tech", "MSFT IBM", FALSE);
  ctl.Add("rates", "rates", TRUE);
  ctl.Add("*", "*", TRUE);
  ctl.Add("AAPL", "AAPL", FALSE);
  ctl.Add("AAPL", "AAPL", FALSE, 5);  // the same name, fewer articles
  // At first by count (all 0), so by name.
  EXPECT_EQ(ctl.names(), (std::vector<std::string>{"AAPL", "AAPL", "Latest Headlines", "MSFT", "Tech", "rates"}));
  // Grouped order puts the latest headlines first, then keywords, then searches with several
  // symbols, then single symbols by name.
  const std::vector<std::string> grouped{"Latest Headlines", "rates", "Tech", "AAPL", "AAPL", "MSFT"};
  // The header steps through four orders, so the fifth click gives the same rows as the first.
  // Names compare with capitals before small letters, which puts "rates" after "Tech".
  const std::vector<std::vector<std::string>> clicks{
      {"MSFT", "AAPL", "AAPL", "Tech", "rates", "Latest Headlines"},  // grouped reversed
      {"AAPL", "AAPL", "Latest Headlines", "MSFT", "Tech", "rates"},  // by name
      {"rates", "Tech", "MSFT", "Latest Headlines", "AAPL", "AAPL"},  // by name reversed
      grouped,
      {"MSFT", "AAPL", "AAPL", "Tech", "rates", "Latest Headlines"},
  };
  for (size_t i = 0; i < clicks.size(); ++i) {
    ctl.clickHeader(0);
    EXPECT_EQ(ctl.names(), clicks[i]) << "click " << i + 1;
    if (i == 1) {
      // Of the two AAPL rows the one with 5 articles comes before the one with 10, though it was
      // added later.
      EXPECT_EQ(ctl.Topic(0)->m_nArticles, 5) << "equal names by number of articles";
    }
  }
  // A headline count moves a row under the Count column.
  ctl.Topic(static_cast<LONG>(std::find(clicks[4].begin(), clicks[4].end(), "MSFT") - clicks[4].begin()))
      ->SetHeadlineCount(3);
  // The other counts are still 0, so the row with 3 comes first in the reversed order and last
  // after the next click.
  ctl.clickHeader(1);  // Count, reversed
  EXPECT_EQ(ctl.names().front(), "MSFT");
  ctl.clickHeader(1);
  EXPECT_EQ(ctl.names().back(), "MSFT");
}

TEST_F(NewsItems, TheArchiveRoundTripsAndRefusesWhatIsNotIts) {
  ctl.Add("rates", "rates", TRUE, 25, {7, 9});
  ctl.Add("IBM", "IBM", FALSE);
  ctl.list().SetColumnWidth(0, 140);
  // One click selects the reversed grouped order, so the archive has a sort order other than the
  // starting one to carry.
  ctl.clickHeader(0);
  const std::string bytes = saved();
  EXPECT_FALSE(ctl.IsModified()) << "saving clears the modified flag";
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 12), le32(0xAAABBBCC) + le32(2) + le32(2));
  // The last twenty bytes are five 32-bit values, and the first of them is the width 140 set
  // above.
  EXPECT_EQ(bytes.substr(bytes.size() - 20), le32(140) + le32(50) + le32(1) + le32(0) + le32(0));

  // Emptied first, so that whatever the list shows after loading comes from the bytes alone.
  ctl.call(9);
  host.events.clear();
  load(bytes);
  EXPECT_FALSE(ctl.IsModified());
  ASSERT_EQ(ctl.names(), (std::vector<std::string>{"IBM", "rates"})) << "grouped order: keywords after symbols reversed";
  const CSearchTopic* rates = ctl.Topic(1);
  EXPECT_EQ(rates->m_nArticles, 25);
  ASSERT_EQ(rates->GetAlertActionCount(), 2);
  EXPECT_EQ(rates->GetAlertActions()[0], 7u);
  EXPECT_EQ(rates->GetAlertActions()[1], 9u);
  EXPECT_EQ(ctl.list().GetColumnWidth(0), 140);
  // Equal bytes cover more than the fields checked above, since any stored value lost in reading
  // would change the second archive.
  EXPECT_EQ(saved(), bytes) << "what was read is written again the same";

  // Version 0: the rows stay, only sorted; the modified flag is cleared.
  ctl.Add("AAA", "AAA", FALSE);
  ASSERT_TRUE(ctl.IsModified());
  // These eight bytes hold only the magic and the version. The third row, added just before, must
  // still be there afterwards.
  load(le32(0xAAABBBCC) + le32(0));
  EXPECT_EQ(ctl.list().GetItemCount(), 3);
  EXPECT_FALSE(ctl.IsModified());

  // Another magic: cause 5, the rows as they were.
  try {
    // The magic differs from the right one only in its last digit, CD for CC.
    load(le32(0xAAABBBCD) + le32(2));
    ADD_FAILURE() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
  EXPECT_EQ(ctl.list().GetItemCount(), 3);

  // Keyword news used up: the keyword topic is dropped on load.
  const std::string plan = le32(0) + le32(1) + le32(13) + le32(0) + le32(1) + le32(13) + le32(5) + le32(0) +
                           le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(plan.data(), plan.size()), 1);
  // The same bytes that gave two rows now give one: the rights are looked at on loading and are
  // not part of the archive. The three rows from before are replaced.
  load(bytes);
  EXPECT_EQ(ctl.names(), std::vector<std::string>{"IBM"});
}

TEST_F(NewsItems, DroppedTextBecomesASymbolOrAKeywordAsTheUserAnswers) {
  struct Case {
    const char* text;
    const char* trimmed;
    int answer;
    bool added;
    const char* expected;  // the new search, as the host is told
  } cases[] = {
      {"  rates ", "rates", IDCANCEL, false, nullptr},
      {"rates", "rates", IDNO, true, "New rates 10 keyword"},
      {"Fed", "Fed", IDYES, true, "New Fed 10 keyword case"},
      {"IBM", "IBM", IDYES, true, "New IBM 10 symbol"},
  };
  for (const Case& c : cases) {
    host.events.clear();
    std::string asked;
    EXPECT_EQ(drop(c.text, c.answer, &asked), c.added) << c.text;
    // The host is asked about the trimmed text before anything else happens, even when the user
    // then cancels.
    EXPECT_EQ(host.events.at(0), std::string("IsSymbol ") + c.trimmed);
    if (std::string(c.text) == "IBM") {
      EXPECT_EQ(asked, "") << "a symbol is not asked about";
    } else {
      EXPECT_EQ(asked, "Do you want this keyword to be added as case sensitive?");
    }
    if (c.expected) {
      EXPECT_EQ(host.events.at(1), c.expected);
    } else {
      EXPECT_EQ(host.events.size(), 1u);
    }
  }
  // Four drops, one of them cancelled, leave three rows.
  EXPECT_EQ(ctl.list().GetItemCount(), 3);
}

TEST_F(NewsItems, EditingASymbolSearchIntoAStarMakesTheLatestHeadlines) {
  ctl.Add("IBM", "IBM", FALSE);
  host.events.clear();
  std::string shown;
  {
    // Answers the edit dialog from inside the call that opens it: reads field 5018, replaces its
    // text and presses OK. Any other modal window is cancelled.
    platform::ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind != ModalKind::Dialog || !DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      shown = s.text(5018);
      s.setText(5018, "*");
      s.click(IDOK);
      return s.answer();
    });
    ctl.call(3);  // EditSelectedItem
  }
  EXPECT_EQ(shown, "IBM");
  // The topic is fetched after the edit, because the row's search has been closed and opened
  // again.
  const CSearchTopic* topic = ctl.Topic(0);
  EXPECT_EQ(ctl.names(), std::vector<std::string>{"Latest Headlines"});
  EXPECT_STREQ(topic->m_strSearchText, "*");
  EXPECT_TRUE(topic->m_bByKeyword);
  EXPECT_TRUE(topic->IsWaiting());
  ASSERT_EQ(host.events.size(), 3u);
  EXPECT_EQ(host.events[0], "Remove IBM") << "the old search closes first";
  // Searching backwards from position 0 tests for a prefix, so the article count that follows is
  // left open.
  EXPECT_EQ(host.events[1].rfind("New * ", 0), 0u) << host.events[1];
  EXPECT_NE(host.events[1].find(" keyword"), std::string::npos);
  EXPECT_EQ(host.events[2], "Sel *");
}

TEST_F(NewsItems, WhileDisconnectedTheRowsShowOnePictureAndChangesAreRefused) {
  ctl.Add("rates", "rates", TRUE, 10, {4});
  ctl.Add("IBM", "IBM", FALSE);
  // Counts arrive: the rows stop blinking and show their kind.
  for (LONG row = 0; row < 2; ++row) {
    // A waiting row blinks, so its picture would depend on the moment; ending the wait makes the
    // pixel counts repeatable.
    ctl.Topic(row)->SetWaiting(FALSE);
  }
  ctl.list().Invalidate();
  ::UpdateWindow(ctl.listWindow());
  zevtest::Picture before = zevtest::saveWindowPicture(ctl.listWindow(), "newsctl_items_connected");
  ASSERT_FALSE(before.empty()) << before.error;
  RECT alertRow{}, plainRow{};
  // The row order comes from the sorting, so the icon rectangles are assigned by name.
  const LONG ratesRow = ctl.names()[0] == "rates" ? 0 : 1;
  ctl.list().GetItemRect(ratesRow, &alertRow, LVIR_ICON);
  ctl.list().GetItemRect(1 - ratesRow, &plainRow, LVIR_ICON);
  const COLORREF alertRed = RGB(192, 0, 0);
  // Marks are recognised by how many pixels of their colour lie in the icon's rectangle, with a
  // lower limit and not an exact count.
  EXPECT_GT(before.count(alertRed, &alertRow), 30) << "a topic with alert actions shows the alert mark";
  EXPECT_EQ(before.count(alertRed, &plainRow), 0);
  EXPECT_GT(before.count(RGB(0, 128, 0), &plainRow), 10) << "a single symbol shows its green mark";

  ctl.call(18);  // DisconnectedFromServer
  EXPECT_EQ(ctl.longCall(10), -1);
  EXPECT_EQ(ctl.Add("AAA", "AAA", FALSE), -1);
  EXPECT_EQ(ctl.Topic(0), nullptr);
  ::UpdateWindow(ctl.listWindow());
  zevtest::Picture away = zevtest::saveWindowPicture(ctl.listWindow(), "newsctl_items_disconnected");
  ASSERT_FALSE(away.empty()) << away.error;
  // The rectangles measured while connected are used again, as the rows keep their places and only
  // their pictures change.
  EXPECT_EQ(away.count(alertRed, &alertRow), 0) << "every row shows the disabled picture";
  EXPECT_EQ(away.count(RGB(0, 128, 0), &plainRow), 0);
  EXPECT_GT(away.count(RGB(192, 192, 192), &plainRow), 20);

  ctl.call(17);  // ConnectedToServer
  // Reconnecting brings a selection back as well; while disconnected the same call gave -1.
  EXPECT_GE(ctl.longCall(10), 0);
  EXPECT_TRUE(ctl.Topic(0)->IsWaiting()) << "the counts are awaited again";
  EXPECT_STREQ(ctl.Topic(0)->m_strHeadlineCount, "0");
}

}  // namespace
