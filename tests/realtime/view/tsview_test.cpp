// The time-and-sales window offscreen: its frame and view over a document
// that holds no file, the rows the ticks make, newest first, the Type
// column that follows the kinds shown, the settings dialog driven as a
// user fills it, and the tick request its settings make.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "platform/mfc/afx_file.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/wincore/dialog.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "realtime/tsdialog.h"
#include "realtime/tsdoc.h"
#include "realtime/tsview.h"
#include "rt/rtserver.h"
#include "rt/rttypes.h"
#include "platform/ole/oledrag.h"
#include "shell/handover.h"
#include "support/pictures.h"
#include "support/posted_steps.h"
#include "support/test_env.h"

namespace {

using namespace realtime;
using platform::DialogSession;

// 2023-11-15 15:30:00 UTC as a DateValue: 10:30 in New York.
constexpr uint32_t kTradeTime = 2211988800u + 1700062200u;
// Zone number handed to the document and to AddTickRow. With it the 15:30 UTC of kTradeTime reads
// 10:30:00 in the Time column, so the expected row texts depend on this value as much as on the
// tick times.
constexpr uint8_t kNewYork = 18;

// Builds one tick from a zeroed record, so fields not named here are 0. The kind decides the Type
// text: 0 is shown as "Tick", 1 as "Bid", 2 as "Ask", and the tests use 5 and 7 as kinds that are
// none of these.
TICKREC tick(uint32_t secondsAfter, float price, uint32_t volume, uint8_t kind) {
  TICKREC t{};
  t.time = kTradeTime + secondsAfter;
  t.price = price;
  t.volume = volume;
  t.attribute = kind;
  return t;
}

// Fixture with one document for each test. The frame and view exist only after open(), so a test
// may work on the document alone, and TearDown copes with a frame that was never made.
class TimeSalesWindow : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The realtime cache lives in the test's own temporary directory. TearDown calls the same
    // function with false before the base class finishes, so cache state does not pass to the next
    // test.
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    doc = new CTSDoc;
    // An MFC document deletes itself when its last view goes. That is turned off because the
    // fixture owns the document and deletes it in TearDown, after the frame and its view are
    // destroyed.
    doc->m_bAutoDelete = FALSE;
    doc->SetTimeZone(kNewYork);
  }
  void TearDown() override {
    // The window goes first: the view holds a pointer to the document, so the document must
    // outlive it. The frame object is not deleted here, since a CFrameWnd frees itself once its
    // window is destroyed.
    if (frame && frame->m_hWnd) frame->DestroyWindow();
    platform::pumpMessages();
    delete doc;
    // The document's clock hook is static and would outlive this test, so it is put back to null
    // even when the test never set it.
    CTSDoc::s_clock = nullptr;
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    IsolatedTest::TearDown();
  }
  // Settings go into the document before the frame is made, because the view chooses its columns
  // from the display mask as it is created: one kind gives five columns, several kinds give six.
  void open(uint8_t mask, int keep) {
    doc->SetDisplayMask(mask);
    doc->SetKeepCount(keep);
    doc->SetSymbol("IBM");
    // The create context tells the frame which view class to build and which document to attach it
    // to. The view is then fetched back from the document's view list instead of being constructed
    // here.
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CTSView);
    context.m_pCurrentDoc = doc;
    frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Time and Sales", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 480, 360),
                              nullptr, nullptr, 0, &context));
    frame->InitialUpdateFrame(doc, TRUE);
    POSITION pos = doc->GetFirstViewPosition();
    view = dynamic_cast<CTSView*>(doc->GetNextView(pos));
    ASSERT_NE(view, nullptr);
    platform::pumpMessages();
  }
  // A row as the list shows it: each shown column's text, left to right.
  std::vector<std::string> row(int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < view->m_list.GetColumnCount(); ++c) {
      LVCOLUMN column{};
      // A column's place and its subitem number can differ when the Type column is absent, so the
      // header is asked which subitem it shows. Reading by plain column number would not prove
      // that cells stand under their own headers.
      column.mask = LVCF_SUBITEM;
      view->m_list.GetColumn(c, &column);
      cells.push_back(view->m_list.GetItemText(r, column.iSubItem).GetString());
    }
    return cells;
  }
  // Joins the prices from the top row down with single spaces. It asks for the Price cell by its
  // kind and not by its place, so the result is the same with and without the Type column.
  std::string prices() {
    std::string all;
    for (int r = 0; r < view->m_list.GetItemCount(); ++r)
      all += (r ? " " : "") + view->CellText(r, CTSView::kPrice);
    return all;
  }
  int frameWidth() {
    CRect r;
    frame->GetWindowRect(&r);
    return r.Width();
  }

  // Owned by the fixture, unlike the frame and the view below, which belong to the window system's
  // side and go with DestroyWindow.
  CTSDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CTSView* view = nullptr;
};

TEST_F(TimeSalesWindow, HistoryStopsAtTheKeepCountAndNewTicksGoOnTopAndPushTheOldestOut) {
  // All three kinds are let through and three rows are kept, so the five history ticks that follow
  // overflow the list by two.
  open(TimeSalesSettings::kBids | TimeSalesSettings::kAsks | TimeSalesSettings::kTrades, 3);
  const TICKREC history[] = {tick(0, 10.0f, 100, 0), tick(1, 10.5f, 200, 1), tick(2, 11.0f, 300, 2),
                             tick(3, 11.5f, 400, 0), tick(4, 12.0f, 500, 0)};
  EXPECT_TRUE(view->AddTicks(5, false, 1, history));
  EXPECT_EQ(prices(), "10.000 10.500 11.000") << "a history batch is appended as received and stops when full";
  // The change is the whole price, +10.000, because the first tick is compared with a previous
  // price of 0.
  EXPECT_EQ(row(0), (std::vector<std::string>{"11/15/2023", "10:30:00", "Tick", "10.000", "100", "+10.000"}));
  EXPECT_EQ(row(1)[2], "Bid");
  EXPECT_EQ(row(2)[2], "Ask");

  // Traced through the limit of three: 12.5 goes on top and pushes 11.0 out, then 13.0 goes on top
  // and pushes 10.5 out. What is left is 13.0, 12.5 and the oldest history tick, 10.0.
  const TICKREC live[] = {tick(10, 12.5f, 50, 0), tick(11, 13.0f, 60, 5)};
  EXPECT_TRUE(view->AddTicks(2, true, 1, live));
  EXPECT_EQ(prices(), "13.000 12.500 10.000") << "new ticks go on top one by one, the bottom rows go";
  EXPECT_EQ(row(0)[2], "???") << "a kind the window does not know is shown anyway";
  EXPECT_EQ(row(0)[1], "10:30:11");

  platform::pumpMessages();
  // Messages are pumped before the picture is taken so that pending paints reach the window. The
  // picture covers the whole frame, borders and caption included, which matters for the
  // coordinates below.
  const zevtest::Picture p = zevtest::saveWindowPicture(frame->m_hWnd, "ts_window_rows");
  ASSERT_FALSE(p.empty()) << p.error;
  // The newest row's price cell holds dark text, where the list puts it.
  CRect cell;
  ASSERT_TRUE(view->m_list.GetSubItemRect(0, view->ColumnIndex(CTSView::kPrice), LVIR_BOUNDS, cell));
  // The cell rectangle starts in the list's client coordinates. It goes through the screen into
  // the frame's client coordinates, and still has to be moved by the size of the border and
  // caption.
  CRect inFrame = cell;
  view->m_list.ClientToScreen(&inFrame);
  frame->ScreenToClient(&inFrame);
  CRect outer;
  frame->GetWindowRect(&outer);
  CRect client;
  frame->GetClientRect(&client);
  frame->ClientToScreen(&client);
  // The distance between the client corner and the window corner, both in screen coordinates, is
  // what the picture has in addition at its left and top edge. Without this shift the check would
  // look too high and too far left.
  inFrame.OffsetRect(client.left - outer.left, client.top - outer.top);
  EXPECT_TRUE(zevtest::holds(p, inFrame, RGB(0, 0, 0), 8)) << "price text of the newest row";
}

TEST_F(TimeSalesWindow, TheDisplayMaskKeepsOnlyItsKindsAndTheTypeColumnComesAndGoes) {
  // A keep count of 0 does not mean an empty list: the two ticks that pass the mask below both
  // stay.
  open(TimeSalesSettings::kBids, 0);
  EXPECT_EQ(view->m_list.GetColumnCount(), 5) << "one kind: no Type column";
  EXPECT_FALSE(view->HasTypeColumn());
  EXPECT_EQ(view->m_list.GetColumnWidth(2), 64) << "made without Type, Price is 64 pixels";
  // One tick of each known kind and one of kind 7. The mask drops the trade at 10.0 and the ask at
  // 10.2, while kind 7 passes although no mask bit asks for it.
  const TICKREC mixed[] = {tick(0, 10.0f, 1, 0), tick(1, 10.1f, 2, 1), tick(2, 10.2f, 3, 2), tick(3, 10.3f, 4, 7)};
  view->AddTicks(4, true, 1, mixed);
  EXPECT_EQ(prices(), "10.300 10.100") << "only bids, and the unknown kind";

  const int narrow = frameWidth();
  // Changing the mask alters only the document's setting. The view adds or removes the Type column
  // when it is told through UpdateAllViews with the columns hint, so the two calls belong
  // together.
  doc->SetDisplayMask(TimeSalesSettings::kBids | TimeSalesSettings::kAsks);
  doc->UpdateAllViews(nullptr, CTSDoc::kHintColumns);
  ASSERT_TRUE(view->HasTypeColumn());
  // Column 2 is now Type, 65 pixels wide. Before the change the same index was Price with 64, as
  // Price has moved one place to the right.
  EXPECT_EQ(view->m_list.GetColumnWidth(2), 65);
  EXPECT_EQ(frameWidth() - narrow, 65) << "the frame is fitted to the columns";
  const TICKREC ask = tick(5, 10.4f, 5, 2);
  view->AddTicks(1, true, 1, &ask);
  EXPECT_EQ(row(0), (std::vector<std::string>{"11/15/2023", "10:30:05", "Ask", "10.400", "5", "+10.400"}));
  const zevtest::Picture p = zevtest::saveWindowPicture(frame->m_hWnd, "ts_window_type_column");
  ASSERT_FALSE(p.empty()) << p.error;

  // Again a single kind, though another one than at the start. The number of kinds decides about
  // the Type column, not which kind it is, and the frame must return to exactly its first width.
  doc->SetDisplayMask(TimeSalesSettings::kAsks);
  doc->UpdateAllViews(nullptr, CTSDoc::kHintColumns);
  EXPECT_FALSE(view->HasTypeColumn());
  EXPECT_EQ(frameWidth(), narrow);
  view->AddTicks(1, true, 1, &ask);
  EXPECT_EQ(row(0), (std::vector<std::string>{"11/15/2023", "10:30:05", "10.400", "5", "+10.400"}))
      << "the cells stay under their headers without Type";
}

TEST_F(TimeSalesWindow, TheChangeColumnSignsARiseAndLeavesNoChangeUnsigned) {
  open(TimeSalesSettings::kTrades, 0);
  struct Case {
    // The prices are floats compared with double previous values. 10.5, 10 and 9.75 have exact
    // binary forms, so the differences of +0.5, 0 and -0.25 come out without rounding noise.
    float price;
    double previous;
    const char* change;
  } cases[] = {{10.5f, 10.0, "+0.500"}, {10.0f, 10.0, "0.000"}, {9.75f, 10.0, "-0.250"}};
  for (const Case& c : cases) {
    // Every row is inserted at index 0, so the cell read next belongs to the tick just added and
    // earlier cases slide down beneath it.
    const int r = view->AddTickRow(0, tick(0, c.price, 1, 0), c.previous, kNewYork, 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(view->CellText(0, CTSView::kChange), c.change)
        << c.price;
  }
}

TEST_F(TimeSalesWindow, TheArrowFollowsTheLastTickDirectionOnlyWithTheSymbolEdit) {
  open(TimeSalesSettings::kTrades, 0);
  // -1 stands for no arrow yet, before a direction has been reported. It differs from 0 and 1, the
  // two directions.
  EXPECT_EQ(view->ArrowShown(), -1);
  // The hint object is not an object here: the direction itself, 1 or 0, travels in the pointer
  // value. Code that receives this hint must convert it back to a number and never dereference it.
  doc->UpdateAllViews(nullptr, CTSDoc::kHintDirection, reinterpret_cast<CObject*>(intptr_t{1}));
  EXPECT_EQ(view->ArrowShown(), 1);
  doc->UpdateAllViews(nullptr, CTSDoc::kHintDirection, reinterpret_cast<CObject*>(intptr_t{0}));
  EXPECT_EQ(view->ArrowShown(), 0);
  // The document only stores the flag; the view rearranges itself when the symbol hint arrives.
  // The direction sent afterwards is 1 while the arrow still shows 0, so an ignored hint can be
  // told from an obeyed one.
  doc->SetShowSymbolEdit(false);
  doc->UpdateAllViews(nullptr, CTSDoc::kHintSymbol, nullptr);
  doc->UpdateAllViews(nullptr, CTSDoc::kHintDirection, reinterpret_cast<CObject*>(intptr_t{1}));
  EXPECT_EQ(view->ArrowShown(), 0) << "hidden edit box: the arrow is left alone";
  CRect edit;
  view->m_symbolEdit.GetWindowRect(&edit);
  view->ScreenToClient(&edit);
  // The position is measured in the view's client coordinates, so a bottom edge below 0 means the
  // box lies wholly above the visible area. It is moved there rather than destroyed, as its window
  // can still be asked for its rectangle.
  EXPECT_LT(edit.bottom, 0) << "the edit box went out of sight";
  CRect list;
  view->m_list.GetWindowRect(&list);
  view->ScreenToClient(&list);
  EXPECT_LE(list.top, 3) << "and the list moved up with it";
}

// ----- Off line ------------------------------------------------------------------

TEST_F(TimeSalesWindow, OffLineNothingIsRequestedAndTheListIsCleared) {
  open(TimeSalesSettings::kTrades, 0);
  // A row is put in first so that the empty list at the end proves clearing, and not just that
  // nothing ever arrived.
  const TICKREC one = tick(0, 10.0f, 1, 0);
  view->AddTicks(1, true, 1, &one);
  ASSERT_EQ(view->m_list.GetItemCount(), 1);
  // The attempt to start leaves no trace of a running collection: the request id stays 0 and no
  // timer runs. The old rows are gone all the same.
  doc->StartCollecting(true);
  EXPECT_FALSE(doc->IsCollecting());
  EXPECT_EQ(doc->GetTickRequestId(), 0u);
  EXPECT_EQ(view->m_list.GetItemCount(), 0);
  EXPECT_FALSE(view->TimerRunning());
}

TEST_F(TimeSalesWindow, StoppingSaysNotCollectingAndGivesTheDocumentItsDefaultPath) {
  // open() is not called, so this also shows that Stop works on a document without a view.
  doc->SetSymbol("MSFT");
  doc->Stop();
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "Time and Sales - Not collecting MSFT");
  EXPECT_EQ(std::string(doc->GetPathName().GetString()), "Untitled.tns");
  EXPECT_FALSE(doc->IsCollecting());
}

TEST_F(TimeSalesWindow, EnterInTheSymbolBoxTakesTheTypedSymbolInCapitals) {
  open(TimeSalesSettings::kTrades, 0);
  // The box starts with the current symbol, so it is emptied first; otherwise the typed letters
  // would join "IBM".
  view->m_symbolEdit.SetWindowText("");
  view->m_symbolEdit.SetFocus();
  // Characters are posted, not sent, so they pass through the message loop in typing order and the
  // Return after them finds the whole word. The cast keeps a char with its high bit set from
  // turning into a negative parameter.
  for (char ch : std::string("msft")) ::PostMessage(view->m_symbolEdit.m_hWnd, WM_CHAR, static_cast<unsigned char>(ch), 1);
  ::PostMessage(view->m_symbolEdit.m_hWnd, WM_CHAR, VK_RETURN, 1);
  platform::pumpMessages();
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "MSFT");
  const std::string title = doc->GetTitle().GetString();
  // The last five characters are compared, blank included, so a longer symbol that merely ends in
  // MSFT would not pass.
  EXPECT_EQ(title.substr(title.size() - 5), " MSFT") << "the title follows the new symbol: " << title;
}

// ----- Drag and drop, the context menu -------------------------------------------

// Data dragged over the list and released, as the mouse does it.
DROPEFFECT dropOn(HWND window, COleDataSource& source) {
  // A point inside the target window, turned into screen coordinates. The mouse messages go to the
  // window that holds the capture during the drag, and they carry this screen point.
  POINT at{100, 120};
  ::ClientToScreen(window, &at);
  zevtest::PostedSteps steps;
  // The step must be queued before DoDragDrop, which does not return until the drag is over. It
  // runs inside the drag's message loop, where GetCapture gives the window that takes the mouse;
  // asked for earlier, that window would not have the capture yet.
  steps.post([at] {
    const HWND drag = ::GetCapture();
    ::PostMessage(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::PostMessage(drag, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  });
  const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY);
  platform::pumpMessages();
  return effect;
}

TEST_F(TimeSalesWindow, DroppedTextBecomesTheSymbolInCapitalsAndDataWithoutTextIsRefused) {
  open(TimeSalesSettings::kTrades, 0);
  ASSERT_EQ(std::string(doc->GetSymbol().GetString()), "IBM");
  // Data without text: the window does not take it.
  COleDataSource picture;
  // A format number that is not a text format, with a small memory block behind it. The block
  // belongs to the data source after this call, so the test does not free it.
  picture.CacheGlobalData(CF_BITMAP + 100, ::GlobalAlloc(GMEM_MOVEABLE, 4));
  EXPECT_EQ(dropOn(view->m_list.m_hWnd, picture), DROPEFFECT_NONE);
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "IBM");

  COleDataSource text;
  text.CacheText("msft");
  EXPECT_EQ(dropOn(view->m_list.m_hWnd, text), DROPEFFECT_COPY);
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "MSFT");
  CString shown;
  view->m_symbolEdit.GetWindowText(shown);
  EXPECT_EQ(std::string(shown.GetString()), "MSFT") << "the symbol box shows the dropped symbol";
  const std::string title = doc->GetTitle().GetString();
  EXPECT_EQ(title.substr(title.size() - 5), " MSFT") << title;
}

// Takes the text dropped on its window.
class SymbolTaker : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    // The target decides by format alone: text is accepted as a copy and everything else is
    // refused.
    return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd* w, COleDataObject* data, DWORD keys, CPoint p) override {
    // The answer is given anew for each move, because the effect of the latest move decides
    // whether letting go counts as a drop.
    return OnDragEnter(w, data, keys, p);
  }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    // Texts are collected in order, so a test can tell no drop, one drop and several drops apart.
    dropped.push_back(data->GetText().GetString());
    return TRUE;
  }
  std::vector<std::string> dropped;
};

// A row pressed and moved past the drag distance starts a drag of the
// window's symbol, which a window that takes text receives where the button
// is let go; a press that barely moves starts none.
TEST_F(TimeSalesWindow, ARowDraggedFromTheListCarriesTheSymbolToTheWindowItIsDroppedOn) {
  open(TimeSalesSettings::kTrades, 0);
  const TICKREC one = tick(0, 10.0f, 1, 0);
  view->AddTicks(1, true, 1, &one);
  ASSERT_EQ(view->m_list.GetItemCount(), 1);
  CWnd host;
  // The host stands at 500, 400, clear of the 480 by 360 pixels at which the frame opens, so a
  // point over it cannot hit the list. It is a popup without a border, and its client point 100,
  // 50 is its middle.
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Drop here", WS_POPUP | WS_VISIBLE, 500, 400, 200, 100, nullptr,
                            nullptr));
  SymbolTaker taker;
  ASSERT_TRUE(taker.Register(&host));
  RECT row{0, 0, 0, 0};
  ASSERT_TRUE(view->m_list.GetItemRect(0, &row, LVIR_BOUNDS));
  // The middle of the row, so that the press and the small moves after it stay on the same row.
  const int x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
  POINT over{100, 50};
  ::ClientToScreen(host.m_hWnd, &over);

  // Three pixels: a click, no drag.
  ::PostMessage(view->m_list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::PostMessage(view->m_list.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 3, y));
  ::PostMessage(view->m_list.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 3, y));
  platform::pumpMessages();
  EXPECT_TRUE(taker.dropped.empty());

  // These messages are handled in the order they are queued. The press and the 12-pixel move start
  // the drag, whose own loop then takes the step from the queue; queued before them, the step
  // would find no drag window.
  zevtest::PostedSteps steps;
  ::PostMessage(view->m_list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::PostMessage(view->m_list.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 12, y + 2));
  // Dispatched inside the drag's own loop: the pointer goes over the host.
  steps.post([over] {
    const HWND drag = ::GetCapture();
    ::PostMessage(drag, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(over.x, over.y));
    ::PostMessage(drag, WM_LBUTTONUP, 0, MAKELPARAM(over.x, over.y));
  });
  platform::pumpMessages();
  EXPECT_EQ(taker.dropped, std::vector<std::string>{"IBM"});
  // The registration is withdrawn while the host window still exists, and before the target object
  // leaves its scope.
  taker.Revoke();
  host.DestroyWindow();
}

TEST_F(TimeSalesWindow, ARightClickOnTheListOffersQuickQuoteWhichOpensTheQuoteSheetForTheSymbol) {
  open(TimeSalesSettings::kTrades, 0);
  std::vector<std::string> quoted;
  // Stands in for the program's quote dialog and only notes the symbol. Its presence is also what
  // enables the menu entry checked below.
  app::ScopedQuoteDialog quote([&](HWND, const std::string& symbol) { quoted.push_back(symbol); });
  std::vector<std::string> items;
  UINT state = 0;
  // Takes the place of the user at the popup menu: it copies every label, notes the state of the
  // command and returns the command's id as the choice. Another modal request would be cancelled.
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PopupMenu) return IDCANCEL;
    const HMENU menu = static_cast<HMENU>(r.object);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      char label[64] = {};
      ::GetMenuString(menu, static_cast<UINT>(i), label, sizeof label, MF_BYPOSITION);
      items.push_back(label);
    }
    // If the command were not in the menu, GetMenuState would return all bits set. The grey bit
    // would then be set too, so the check below also fails for a missing entry.
    state = ::GetMenuState(menu, CTSDoc::kQuickQuote, MF_BYCOMMAND);
    return CTSDoc::kQuickQuote;
  });
  const LPARAM at = MAKELPARAM(60, 40);
  ::PostMessage(view->m_list.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
  ::PostMessage(view->m_list.m_hWnd, WM_RBUTTONUP, 0, at);
  platform::pumpMessages();
  EXPECT_EQ(items, std::vector<std::string>{"Quick Quote..."});
  EXPECT_FALSE(state & MF_GRAYED) << "enabled while the quote sheet is there";
  EXPECT_EQ(quoted, std::vector<std::string>{"IBM"});
}

// ----- The file -------------------------------------------------------------------

TEST_F(TimeSalesWindow, SavingKeepsTheColumnWidthsAndOpeningTakesTheSettingsOrRefusesAForeignVersion) {
  std::vector<std::string> told;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    told.push_back(r.text);
    return IDOK;
  });
  open(TimeSalesSettings::kBids | TimeSalesSettings::kAsks | TimeSalesSettings::kTrades, 40);
  // With all three kinds shown Type is column 2, so Price is column 3. The width is set in the
  // list alone, and saving has to fetch it from there.
  view->m_list.SetColumnWidth(3, 90);  // the user drags Price wider
  const std::string path = tmp.file("ibm.tns");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  TimeSalesSettings saved;
  {
    // The braces close the archive and then the file before the settings are compared, in the
    // reverse of the order in which they were made.
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    saved.Serialize(ar);
  }
  EXPECT_EQ(saved.version, 4u);
  EXPECT_EQ(std::string(saved.symbol.GetString()), "IBM");
  EXPECT_EQ(saved.keepCount, 40);
  ASSERT_EQ(saved.columnWidths.GetSize(), 6);
  EXPECT_EQ(saved.columnWidths[3], 90) << "the view put its widths into the file";

  // Another window's file: its settings, its kinds and its symbol.
  TimeSalesSettings other;
  other.symbol = "MSFT";
  other.displayMask = TimeSalesSettings::kBids;
  // An unusual start minute, kept as a marker: it is read again at the end to show that the
  // refused file did not disturb the settings loaded from this one.
  other.fromMinute = 10;
  const std::string otherPath = tmp.file("msft.tns");
  {
    // The archive buffers what it writes. It is flushed and the file closed at the end of this
    // block, which must happen before the document opens the same path.
    CFile file(otherPath.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    other.Serialize(ar);
  }
  ASSERT_TRUE(doc->OnOpenDocument(otherPath.c_str()));
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "MSFT");
  EXPECT_EQ(doc->GetDisplayMask(), TimeSalesSettings::kBids);
  CString edit;
  view->m_symbolEdit.GetWindowText(edit);
  EXPECT_EQ(std::string(edit.GetString()), "MSFT") << "the edit box shows the file's symbol";
  EXPECT_TRUE(told.empty());

  // A newer version is refused and the window keeps what it had.
  std::string bytes;
  {
    std::ifstream in(otherPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Byte 4 is the low byte of the stored version. 5 is one above the 4 that the window writes
  // itself, and the rest of the file stays valid, so the version is the sole reason for the
  // refusal.
  bytes[4] = 5;  // the version
  {
    std::ofstream out(tmp.file("newer.tns"), std::ios::binary);
    out << bytes;
  }
  EXPECT_FALSE(doc->OnOpenDocument(tmp.file("newer.tns").c_str()));
  EXPECT_EQ(told.size(), 1u) << "the failed load is told";
  EXPECT_EQ(std::string(doc->GetSymbol().GetString()), "MSFT");
  EXPECT_EQ(doc->Settings().fromMinute, 10);
}

// ----- The settings dialog ------------------------------------------------------

class TimeSalesDialog : public TimeSalesWindow {
 protected:
  // Runs the dialog for the document; `fill` works it like a user and the
  // dialog's own OK button is pressed (again after a refusal: the tests
  // count the messages).
  INT_PTR run(const std::function<void(DialogSession&)>& fill, bool pressOk = true) {
    // One responder serves the dialog and the message boxes it raises. A refusal during the click
    // on OK comes back into this function while the outer call is still running, is noted in told
    // and is answered with OK.
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        told.push_back(r.text);
        return IDOK;
      }
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      fill(s);
      if (pressOk) s.click(IDOK);
      // A refused OK leaves the dialog open. It is cancelled here so that DoModal can return, and
      // the flag tells the test what happened. A run with pressOk false ends in the same way and
      // sets the flag too.
      if (!s.ended()) {
        stillOpen = true;
        s.click(IDCANCEL);
      }
      return s.answer();
    });
    CTimeAndSalesDlg dialog(doc, nullptr);
    return dialog.DoModal();
  }
  // Neither this list nor the flag below is cleared by run(), so a test that calls it several
  // times and counts messages resets them itself.
  std::vector<std::string> told;
  bool stillOpen = false;
};

TEST_F(TimeSalesDialog, BadEntriesAreRefusedWithTheirMessagesAndChangeNothing) {
  // Taken from the real clock, since the dialog compares the entered date with today and a fixed
  // date would sooner or later lie in the past.
  const CTime tomorrow = CTime::GetCurrentTime() + CTimeSpan(1, 0, 0, 0);
  struct Case {
    const char* what;
    // A std::function, because the case with the future date captures the local date above while
    // the others capture nothing.
    std::function<void(DialogSession&)> fill;
    const char* message;
  } cases[] = {
      {"an hour of 24",
       [](DialogSession& s) {
         // History and the From choice are clicked first, as the two time fields are shown only in
         // history mode. 24 is the first hour past the valid 23.
         s.click(kIdcTsHistory);
         s.click(kIdcTsFrom);
         s.setText(kIdcTsFromTime, "09:30");
         s.setText(kIdcTsToTime, "24:00");
       },
       kTsBadHourText},
      {"a start after the end",
       [](DialogSession& s) {
         s.click(kIdcTsHistory);
         s.click(kIdcTsFrom);
         // Each time is valid by itself; only their order, 12:00 before 11:00, is wrong.
         s.setText(kIdcTsFromTime, "12:00");
         s.setText(kIdcTsToTime, "11:00");
       },
       kTsEndBeforeStartText},
      {"a date after today",
       [&](DialogSession& s) {
         s.click(kIdcTsHistory);
         s.click(kIdcTsAllTicks);
         s.setText(kIdcTsDate, tomorrow.Format("%m/%d/%Y").GetString());
       },
       kTsFutureDateText},
      {"no kind at all",
       [](DialogSession& s) {
         s.check(kIdcTsTicks, BST_UNCHECKED);
         s.check(kIdcTsBids, BST_UNCHECKED);
         s.check(kIdcTsAsks, BST_UNCHECKED);
       },
       kTsNoKindText},
  };
  for (const Case& c : cases) {
    told.clear();
    stillOpen = false;
    doc->SetSymbol("IBM");
    doc->SetDaily(true);
    // The document gets known values before each case: the last 5 minutes, with 17:00 as the end
    // time. They differ from what the dialog would store, so a partly applied entry would show.
    doc->SetTimeWindow(TimeSalesSettings::kLastMinutes, 5, 17, 0);
    EXPECT_EQ(run(c.fill), IDCANCEL) << c.what;
    EXPECT_TRUE(stillOpen) << c.what << ": OK kept the dialog open";
    // Exactly one message must have come. The check stops the test if none did, as the next line
    // reads the first entry.
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(told[0], c.message) << c.what;
    EXPECT_TRUE(doc->IsDaily()) << c.what << ": nothing reached the document";
    EXPECT_EQ(doc->Settings().fromMinute, 5) << c.what;
    EXPECT_EQ(doc->Settings().toHour, 17) << c.what;
  }
}

TEST_F(TimeSalesDialog, DailyWithTheLastMinutesAndHistoryWithAWindowReachTheDocument) {
  // An empty symbol, so the "MSFT" found afterwards can only have come from the dialog.
  doc->SetSymbol("");
  EXPECT_EQ(run([](DialogSession& s) {
              EXPECT_EQ(s.checked(kIdcTsDaily), BST_CHECKED);
              EXPECT_EQ(s.checked(kIdcTsLast), BST_CHECKED) << "the document's last minutes";
              EXPECT_TRUE(s.visible(kIdcTsKeep));
              EXPECT_FALSE(s.visible(kIdcTsFromTime)) << "the time frame shows in history mode only";
              EXPECT_FALSE(s.enabled(kIdcTsDate));
              s.setText(kIdcTsSymbol, "msft");
              s.setText(kIdcTsMinutes, "15");
              s.setText(kIdcTsKeep, "40");
              s.check(kIdcTsBids, BST_UNCHECKED);
              s.check(kIdcTsAsks, BST_UNCHECKED);
            }),
            IDOK);
  EXPECT_TRUE(told.empty());
  // The reference stays bound to the document's own settings, so the checks after the second run
  // read the new values through it without fetching them again.
  const TimeSalesSettings& t = doc->Settings();
  EXPECT_EQ(std::string(t.symbol.GetString()), "MSFT");
  // The hour field holds a marker instead of an hour here, and the minute field then counts
  // minutes back, 15 in this case. The end is set to 23:59, the end of the day.
  EXPECT_EQ(t.fromHour, TimeSalesSettings::kLastMinutes);
  EXPECT_EQ(t.fromMinute, 15);
  EXPECT_EQ(t.toHour, 23);
  EXPECT_EQ(t.toMinute, 59);
  EXPECT_EQ(t.keepCount, 40);
  EXPECT_EQ(t.displayMask, TimeSalesSettings::kTrades);
  EXPECT_EQ(t.daily, 1);
  EXPECT_TRUE(t.today());

  EXPECT_EQ(run([](DialogSession& s) {
              s.click(kIdcTsHistory);
              EXPECT_TRUE(s.visible(kIdcTsFromTime));
              EXPECT_FALSE(s.visible(kIdcTsKeep));
              EXPECT_TRUE(s.enabled(kIdcTsDate));
              s.setText(kIdcTsDate, "11/15/2023");
              s.click(kIdcTsFrom);
              s.setText(kIdcTsFromTime, "09:30");
              s.setText(kIdcTsToTime, "11:00");
              // Trades were left checked by the first run and only bids are added, so the expected
              // mask is those two kinds together.
              s.check(kIdcTsBids);
            }),
            IDOK);
  EXPECT_TRUE(told.empty()) << told.front();
  EXPECT_EQ(t.daily, 0);
  EXPECT_EQ(t.month, 11);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.year, 2023);
  EXPECT_EQ(t.fromHour, 9);
  EXPECT_EQ(t.fromMinute, 30);
  EXPECT_EQ(t.toHour, 11);
  EXPECT_EQ(t.toMinute, 0);
  EXPECT_EQ(t.displayMask, TimeSalesSettings::kTrades | TimeSalesSettings::kBids);

  // Opened again: the stored window is shown as it was.
  run(
      [](DialogSession& s) {
        EXPECT_EQ(s.checked(kIdcTsHistory), BST_CHECKED);
        EXPECT_EQ(s.checked(kIdcTsFrom), BST_CHECKED);
        EXPECT_EQ(s.text(kIdcTsFromTime), "09:30");
        EXPECT_EQ(s.text(kIdcTsToTime), "11:00");
        EXPECT_EQ(s.text(kIdcTsDate), "11/15/2023");
        // The keep count is hidden in history mode but not lost: the field still carries the 40
        // from the first run.
        EXPECT_EQ(s.text(kIdcTsKeep), "40");
      },
      false);
}

}  // namespace
