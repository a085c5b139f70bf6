// The quote-list view over the real spreadsheet control, offscreen: the
// texts its rows paint into the cells, the colours a person sees, the
// sheets it makes, the refresh pass on a hand-stepped clock, and the user's
// editing, sorting and rows through the control's own events.
#include "realtime/watchview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/controls/grid/vcf132.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/dialog.h"
#include "realtime/watchcolumns.h"
#include "realtime/watchdialogs.h"
#include "realtime/watchthreshold.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/handover.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "platform/mfcwin/dispatch_counter.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

// The three row colours differ from each other and from the greys used by the window, because the
// tests count pixels of each exact value. The fixture puts the same three into the document's
// colour list.
constexpr COLORREF kUp = RGB(0, 150, 0), kDown = RGB(210, 0, 0), kUnchanged = RGB(0, 0, 230);
// 2023-11-15 15:30:00 UTC as a DateValue: 10:30 in New York.
constexpr uint32_t kTradeTime = 3000000u + 2208988800u + 1700062200u;

// Makes a shown column from the program's table without its number format, so numbers appear in
// the cell's own default form. An id the table lacks gets the name "?" instead of failing, and id
// 1, the symbol, is marked as the key.
CColumnInfo* column(uint16_t id, int position) {
  auto* c = new CColumnInfo;
  const app::ColumnTableEntry* e = app::findColumnById(id);
  c->m_name = e ? e->name : "?";
  c->m_id = id;
  c->m_position = position;
  c->m_shown = 1;
  c->m_key = id == 1;
  c->m_textColumn = e && e->textColumn;
  c->m_alignment = 2;
  return c;
}

// The same with the table's number format, as the program's columns have it.
CColumnInfo* formattedColumn(uint16_t id, int position) {
  // The format changes the text a cell receives: percent change reads "10.000" without one and
  // "2.50" with the table's format. Tests that compare texts must therefore choose the right
  // helper.
  CColumnInfo* c = column(id, position);
  if (const app::ColumnTableEntry* e = app::findColumnById(id)) c->m_format = e->format;
  return c;
}

// The view registers the control once a run; each test has a registry of
// its own, so the fixture registers it again as the view did the first time.
void registerGrid() {
  // The control's module is loaded from the system directory and its own registration entry is
  // called. The null checks come before each use, as the test cannot go on without the control.
  char dir[260];
  GetSystemDirectory(dir, sizeof dir);
  HMODULE m = LoadLibrary((std::string(dir) + "/" + vcf132::kModuleFile).c_str());
  ASSERT_NE(m, nullptr);
  auto fn = procAddress<HRESULT (*)()>(m, "DllRegisterServer");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), S_OK);
  // The registration is kept in the registry, so the module need not stay loaded for it.
  FreeLibrary(m);
}

// Fixture in two stages: a test first puts pages, columns and rows into the document, then calls
// showView(), which builds the sheets from them. Server data is imitated by calling the rows'
// callback directly, and paint passes are run by hand.
class WatchViewTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The rights object is global and counts symbols across windows, so it is reset before the
    // test and again in TearDown.
    g_appDataServiceRights.Reset();
    registerGrid();
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    // The default column lists are shared by the whole program and one of the tests replaces the
    // custom list, so they are built afresh each time.
    app::BuildSymbolColumnDefaults(app::columnLists().custom);
    app::BuildOptionColumnDefaults(app::columnLists().options);
    app::BuildRankColumnDefaults(app::columnLists().ranking);
    // Created once for the whole run and shared by the tests. This middle grey also differs from
    // the lighter grey that label and denied rows get, so bare background is not taken for a
    // filled row.
    static HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Quote List", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 900, 560, nullptr, nullptr));
    doc = new CWatchDoc;
    // The fixture deletes the document itself. Without this it would vanish with its last view and
    // be deleted a second time in TearDown.
    doc->m_bAutoDelete = FALSE;
    doc->m_fontFace = "Arial";
    doc->m_fontSize = 8;
    // The first entry colours rising rows, the second falling rows and the last unchanged ones, as
    // the colour test confirms. The white entries between them must not match any of these three.
    doc->m_colours = {kUp, kDown, RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), kUnchanged};
  }
  void TearDown() override {
    // Destroying the host takes the view with it while the document it points to still exists.
    // Leftover messages are then drained before the document goes.
    if (host.m_hWnd) host.DestroyWindow();
    platform::pumpMessages();
    delete doc;
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    g_appDataServiceRights.Reset();
    IsolatedTest::TearDown();
  }

  CWatchPage* addPage(const char* name, int32_t type = CWatchPage::kCustom) {
    auto* page = new CWatchPage;
    page->m_name = name;
    page->m_pageType = type;
    page->m_doc = doc;
    // Tab numbers count from 1. The number is taken before the page joins the list, so the first
    // page gets 0 + 1 = 1.
    page->m_tabIndex = doc->GetPageCount() + 1;
    doc->m_pages.AddTail(page);
    // The first page added becomes the current one; later pages leave that choice alone.
    if (!doc->GetCurrentPage()) doc->SetCurrentPage(page);
    return page;
  }
  static void useColumns(CWatchPage* page, std::initializer_list<uint16_t> ids) {
    // The page's present columns are removed first, then the given ids get positions 1, 2, 3 in
    // the order listed. That position is the column number the tests later pass to text().
    page->DeleteColumns();
    int position = 1;
    for (uint16_t id : ids) page->m_columns.AddTail(column(id, position++));
  }
  // Row numbers count from 1. With open set the row also makes its symbol request, which label
  // rows in these tests do not do.
  CWatchObj* addRow(CWatchPage* page, int n, const char* symbol, bool open = true) {
    CWatchObj* row = page->SetRowSymbol(n, symbol, 0, 0);
    if (open) row->OpenRTSec(symbol);
    return row;
  }
  // Delivers a field the way the server connection would, with the type number beside the value.
  // The address points to the parameter and is good for this call only.
  static void setInt(CWatchObj* row, int field, int32_t v, int32_t type = 9) { row->ReqSecCallback(0, 0, field, type, &v); }
  static void setDouble(CWatchObj* row, int field, double v) { row->ReqSecCallback(0, 0, field, 7, &v); }
  static void setPrices(CWatchObj* row, double last, double prev) {
    setInt(row, 3, 1);
    // Field 58 sets how the price is written: 3 gives two decimals, 5 gives four and 1 gives none.
    // A test that wants another form must set it after this helper, which puts it back to 3.
    setInt(row, 58, 3);  // two decimals
    setDouble(row, 4, last);
    setDouble(row, 5, prev);
  }
  void showView() {
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    view = new CWatchView;
    RECT client{};
    host.GetClientRect(&client);
    ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &host, 0xE900, &context));
    view->OnInitialUpdate();
    // With the timer gone, a pass runs only when a test asks for it, so queue counts cannot change
    // behind its back.
    view->KillTimer(CWatchView::kTimerId);  // the tests run the passes themselves
    // The pass reads its time from here. The fixture's clock stands still at 0, so by default no
    // pass runs out of time, however slow the machine is.
    view->m_tickCount = [this] { return clock; };
    platform::pumpMessages();
  }
  // The user's typing into the symbol cell of a row: F2, the text, Enter.
  void typeSymbol(int row, const std::string& symbol) {
    // Column 1 must be the symbol column for this helper to type into the right cell.
    view->m_grid.SetActiveCell(row, 1);
    view->m_grid.SetFocus();
    ::PostMessage(view->m_grid.m_hWnd, WM_KEYDOWN, VK_F1 + 1, 1);
    platform::pumpMessages();
    // Once F2 has been handled, the focus tells what happened: a separate editor window has it if
    // editing began, and the grid still has it if the view refused.
    HWND editor = ::GetFocus();
    if (editor == view->m_grid.m_hWnd) return;  // refused
    ::SetWindowText(editor, "");
    // The characters go to the editor, which was emptied just before, so they replace the old
    // symbol instead of extending it.
    for (char ch : symbol) ::PostMessage(editor, WM_CHAR, static_cast<unsigned char>(ch), 1);
    ::PostMessage(editor, WM_KEYDOWN, VK_RETURN, 1);
    platform::pumpMessages();
  }
  void pressKey(UINT vk) {
    ::PostMessage(view->m_grid.m_hWnd, WM_KEYDOWN, vk, 1);
    ::PostMessage(view->m_grid.m_hWnd, WM_KEYUP, vk, 1);
    // The key is posted, so nothing has happened until the messages are pumped. After this call
    // its effect can be checked.
    platform::pumpMessages();
  }
  void clickHeader(int column) {
    // Widths are in twips, 15 to a pixel, and the row headers take the first 40 pixels. The
    // columns to the left are assumed to be as wide as the one clicked, and 10 more pixels land
    // inside it.
    const int x = 40 + (column - 1) * view->m_grid.ColumnWidth(column) / 15 + 10;
    const LPARAM at = MAKELPARAM(x, 8);
    ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONUP, 0, at);
    platform::pumpMessages();
  }
  // The server's rights: a limit of updating quote-list symbols.
  static void limitQuotes(uint32_t limit) {
    // A rights record as the server sends it, with the limit as its fifth value. A limit of 2 lets
    // two different symbols update in quote lists and denies the third.
    const uint32_t record[] = {0, 0, 1, 5, limit, 0, 0};
    ASSERT_EQ(g_appDataServiceRights.SetFromServer(record, sizeof record), 1);
  }
  std::string text(int row, int col) { return view->m_grid.CellText(row, col); }
  int rowPixels() { return view->m_grid.RowHeight(1) / 15; }
  // Pixels of one row in the host picture, below the 20-pixel header and right of the row numbers.
  // At 8 points a row is 210 twips or 14 pixels high, so row 3 spans 48 to 62.
  RECT rowRect(int row, int width = 860) {
    const int h = rowPixels();
    return RECT{40, 20 + (row - 1) * h, width, 20 + row * h};
  }

  CWnd host;
  CWatchDoc* doc = nullptr;
  CWatchView* view = nullptr;
  // Milliseconds as the view sees them. The value moves only if a test changes it.
  DWORD clock = 0;
  // Texts of the message boxes so far, oldest first; tests clear it before a step whose boxes they
  // want to see alone.
  std::vector<std::string> boxes;
  // Replies for coming boxes, used from the front. When the list is empty a box gets OK, so a test
  // that expects a question with Yes and No must fill it beforehand.
  std::deque<int> answers;
  // Declared after the two lists it writes to, so it is destroyed before them and cannot be called
  // with them already gone.
  platform::ScopedModalResponder responder{[this](const platform::ModalRequest& q) -> INT_PTR {
    boxes.push_back(q.text);
    if (answers.empty()) return IDOK;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }};
};

TEST_F(WatchViewTest, RowsPaintTheirCellsByColumnId) {
  CWatchPage* page = addPage("Tech");
  // The same ids again, in the same order as the columns below, so that col() can turn an id into
  // its grid column: id 44 is second here and gives 2.
  const std::vector<uint16_t> ids{1, 44, 4, 48, 12, 47, 34, 37, 45};
  useColumns(page, {1, 44, 4, 48, 12, 47, 34, 37, 45});
  auto col = [&](uint16_t id) {
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) return static_cast<int>(i + 1);
    // 0 is no grid column, as these count from 1.
    return 0;
  };
  struct Case {
    const char* what;
    const char* symbol;
    std::function<void(CWatchObj*)> set;
    uint16_t id;
    const char* shown;
  };
  // A percent is taken over the size of the close: from -100 to -90 is a rise of 10 over 100, so
  // 10.000 and not -10.000. The tick value 0x4083 is read as eight two-bit pairs from the top, 01
  // 00 00 00 10 00 00 11, where 01 is "-", 10 is "+", 11 is "=" and 00 a blank.
  const std::vector<Case> cases = {
      {"percent up", "AA", [](CWatchObj* r) { setPrices(r, 110, 100); }, 44, "10.000"},
      {"percent of a negative close", "AB", [](CWatchObj* r) { setPrices(r, -90, -100); }, 44, "10.000"},
      {"percent without a close", "AC", [](CWatchObj* r) { setPrices(r, 12, 0); }, 44, "0.000"},
      {"change up, signed", "AD", [](CWatchObj* r) { setPrices(r, 101.25, 100); }, 4, "+1.25"},
      {"change down", "AE", [](CWatchObj* r) { setPrices(r, 99.5, 100); }, 4, "-0.50"},
      {"tick pairs, pair 7 first", "AF", [](CWatchObj* r) { setInt(r, 21, 0x4083, 3); }, 48, "-   +  ="},
      {"no trades", "AG", [](CWatchObj* r) { setInt(r, 57, 0); }, 12, "NO TRADES"},
      {"trade time in New York", "AH", [](CWatchObj* r) { setInt(r, 57, static_cast<int32_t>(kTradeTime)); }, 12,
       "11/15/2023 10:30:00"},
      {"delayed", "AI", [](CWatchObj* r) { setInt(r, 7, 0x20); }, 1, "AI (d)"},
      {"daily limit", "AJ", [](CWatchObj* r) { setPrices(r, 110, 100), r->m_denial = 4; }, 1,
       "AJ : Exceeds total number of different symbols tracked daily."},
      {"quote limit", "AK", [](CWatchObj* r) { r->m_denial = 5; }, 1,
       "AK : Exceeds total number of different updating symbols allowed in Quote List."},
      {"not found", "AL", [](CWatchObj* r) { r->m_denial = 3; }, 1, "AL : Symbol not found."},
      {"page limit", "AM", [](CWatchObj* r) { r->m_denial = 1; }, 1, "AM"},
      {"call", "AN", [](CWatchObj* r) { setInt(r, 44, 1, 5); }, 47, "C"},
      {"neither call nor put", "AO", [](CWatchObj* r) { setInt(r, 44, 3, 5); }, 47, "?"},
      {"dividend date", "AP", [](CWatchObj* r) { setInt(r, 35, 12, 3), setInt(r, 36, 5, 3); }, 34, "12/05"},
      {"strike of 0", "AQ", [](CWatchObj* r) { setDouble(r, 37, 0.0); }, 37, ""},
      {"strike", "AR", [](CWatchObj* r) { setDouble(r, 37, 42.5); }, 37, "42.500"},
      {"alarm on with an action", "AS", [](CWatchObj* r) { r->m_highAlertOn = 1, r->AddAlertAction(7); }, 45, "*"},
      {"alarm on without an action", "AT", [](CWatchObj* r) { r->m_highAlertOn = 1; }, 45, ""},
  };
  int delayedNotices = 0;
  static int* notices = nullptr;
  // The hook's function captures nothing, so it reaches the local counter through this static
  // pointer, which has to be set before the hook is installed.
  notices = &delayedNotices;
  secdb::ScopedDelayedQuotesNoticeHook hook([] { ++*notices; });
  std::vector<CWatchObj*> rows;
  // Case i sits in grid row i + 1, and the loops below rely on that.
  for (size_t i = 0; i < cases.size(); ++i) rows.push_back(addRow(page, static_cast<int>(i + 1), cases[i].symbol));
  ASSERT_TRUE(rows[0]->IsOpen());
  showView();
  // The values arrive after the view is shown, so what the cells hold comes from the refresh pass
  // and not from the first layout.
  for (size_t i = 0; i < cases.size(); ++i) cases[i].set(rows[i]);
  // Some cases write a denial or an alarm flag straight into the row, past the callback that would
  // queue it, so the rows are marked by hand.
  for (CWatchObj* r : rows) view->MarkRow(r);
  EXPECT_FALSE(view->RefreshQueuedRows());
  EXPECT_EQ(page->QueuedCount(), 0u);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(text(static_cast<int>(i + 1), col(cases[i].id)), cases[i].shown) << cases[i].what;
  EXPECT_GT(delayedNotices, 0);
  // A denied row shows nothing but its symbol.
  EXPECT_EQ(text(10, col(44)), "");
  // Row 10 is "AJ", which did receive prices of 110 and 100. The denial hides values that exist;
  // the cells are not blank for lack of data.
  EXPECT_EQ(text(10, col(4)), "");
  platform::pumpMessages();
  zevtest::saveWindowPicture(host.m_hWnd, "watchview_cells");
}

// Most fields of an update repeat: a repaint writes into the grid only the
// cells whose text changed.
TEST_F(WatchViewTest, ARepaintWritesOnlyTheCellsWhoseTextChanged) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3, 4, 44, 10});  // Symbol, Last, Change, % Chg, Volume
  CWatchObj* row = addRow(page, 1, "IBM");
  showView();
  platform::ScopedDispatchCounter counter;
  // Sends a set of values, runs one pass and returns how many cells the grid says were written.
  // The count is a difference, as the control's counter keeps running from pass to pass.
  auto paint = [&](double last, int32_t volume) {
    setPrices(row, last, 100);
    setInt(row, 15, volume);
    view->MarkRow(row);
    counter.reset();
    const long before = view->m_grid.GetLong(vcf132::kCellWrites);
    EXPECT_FALSE(view->RefreshQueuedRows());
    const long written = view->m_grid.GetLong(vcf132::kCellWrites) - before;
    // The row's changed cells go in one call, cell by cell in none.
    EXPECT_EQ(counter.puts(vcf132::kRowTexts), written > 0 ? 1 : 0);
    EXPECT_EQ(counter.puts(vcf132::kCellText) + counter.puts(vcf132::kEntryText), 0);
    return written;
  };
  EXPECT_EQ(paint(101.25, 5000), 5) << "a first paint writes every cell";
  EXPECT_EQ(paint(101.25, 5000), 0) << "the same values again";
  EXPECT_EQ(paint(102.5, 5000), 3) << "a new last price: the last, the change and the percent";
  EXPECT_EQ(text(1, 2), "102.50");
  EXPECT_EQ(text(1, 3), "+2.50");
  EXPECT_EQ(text(1, 4), "2.500");
  // Only the volume text differs; the last price, change and percent are received again but read
  // the same.
  EXPECT_EQ(paint(102.5, 6000), 1) << "a new volume alone";
}

TEST_F(WatchViewTest, NumberCellsAreWrittenAsTheirColumnsFormatShowsThemSoOnlyAChangeOfWhatIsShownIsWritten) {
  CWatchPage* page = addPage("Tech");
  page->DeleteColumns();
  int position = 1;
  // Symbol, percent change, EPS, low alert price and volume, this time with the table's formats.
  // The low alert price is a value of the row itself and does not come from the server.
  for (uint16_t id : {1, 44, 30, 13, 10}) page->m_columns.AddTail(formattedColumn(id, position++));
  CWatchObj* row = addRow(page, 1, "IBM");
  row->m_lowAlertOn = 1;
  // Set before the view is shown and never changed, so this cell should be written in the first
  // pass alone.
  row->m_lowAlertPrice = 95.5;
  showView();
  struct Step {
    double last, eps;
    int writes;
    const char* percent;
    const char* why;
  };
  // The steps build on each other, each compared with the texts the one before left. Against a
  // close of 100, 102.501 is 2.501 percent and still reads 2.50, while 102.51 reads 2.51 and costs
  // one write.
  const Step steps[] = {
      {102.5, 1.25, 5, "2.50", "a first paint writes every cell"},
      {102.5, 1.25, 0, "2.50", "the same values again"},
      {102.501, 1.25, 0, "2.50", "a percent change of 2.501 shows as 2.50 still"},
      {102.501, 1.2501, 0, "2.50", "an EPS of 1.2501 shows as 1.250 still"},
      {102.51, 1.2501, 1, "2.51", "the percent change shown moves"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    setPrices(row, s.last, 100);
    setDouble(row, 31, s.eps);
    setInt(row, 15, 5000);
    view->MarkRow(row);
    const long before = view->m_grid.GetLong(vcf132::kCellWrites);
    EXPECT_FALSE(view->RefreshQueuedRows());
    // Counts cells whose text changed, not fields received: every step sends the prices, the EPS
    // and the volume again.
    EXPECT_EQ(view->m_grid.GetLong(vcf132::kCellWrites) - before, s.writes);
    EXPECT_EQ(text(1, 2), s.percent);
    EXPECT_EQ(text(1, 3), "1.250");
    EXPECT_EQ(text(1, 4), "95.500");
    EXPECT_EQ(text(1, 5), "5000");
  }
}

TEST_F(WatchViewTest, OnePriceShowsInEachRowsOwnRepresentationAndFollowsAChangeOfIt) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  struct Case {
    // The value for field 58; the four rows get the same price, so a difference in text can only
    // come from here.
    int32_t display;
    const char* shown;
  };
  // Two decimals, four, whole, two decimals again: the same last price.
  const Case cases[] = {{3, "101.25"}, {5, "101.2500"}, {1, "101"}, {3, "101.25"}};
  std::vector<CWatchObj*> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(addRow(page, i + 1, ("S" + std::to_string(i)).c_str()));
  showView();
  for (int i = 0; i < 4; ++i) {
    setPrices(rows[i], 101.25, 100);
    // Must come after setPrices, which sets the same field to two decimals.
    setInt(rows[i], 58, cases[i].display);
  }
  view->MarkAllRows();
  view->RefreshQueuedRows();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text(i + 1, 2), cases[i].shown) << i;
  // The first row's representation changes; its price stays.
  setInt(rows[0], 58, 5);
  // The price is the same number as before, so a check on the value alone would skip the cell. The
  // text has changed from 101.25 to 101.2500 and has to be written.
  view->MarkRow(rows[0]);
  view->RefreshQueuedRows();
  EXPECT_EQ(text(1, 2), "101.2500");
}

TEST_F(WatchViewTest, RowsAreColouredByTheirChangeAndLabelsAndDeniedRowsAreGrey) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3, 4});
  struct Case {
    double last, prev;
    COLORREF colour;
  };
  // The third case differs from its close by five millionths. That counts as no change, so the row
  // gets the unchanged colour and not the rising one.
  const Case cases[] = {{101, 100, kUp}, {99, 100, kDown}, {100.000005, 100, kUnchanged}, {100, 100, kUnchanged}};
  std::vector<CWatchObj*> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(addRow(page, i + 1, ("S" + std::to_string(i)).c_str()));
  // The third argument of 1 makes the row a label. It has no symbol request, and the text shown is
  // the one stored as entered text.
  CWatchObj* label = page->SetRowSymbol(5, "Banks", 1, 0);
  label->m_enteredText = "Banks";
  CWatchObj* denied = addRow(page, 6, "ZZ");
  showView();
  for (int i = 0; i < 4; ++i) setPrices(rows[i], cases[i].last, cases[i].prev);
  // The denial is written into the row directly and does not queue it, so the rows are marked
  // before the pass.
  denied->m_denial = CWatchObj::kQuoteUniverse;
  view->MarkAllRows();
  view->RefreshQueuedRows();
  EXPECT_EQ(text(5, 1), "Banks");
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(host.m_hWnd, "watchview_colours");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RECT band = rowRect(i + 1);
    EXPECT_TRUE(zevtest::holds(p, band, cases[i].colour, 4));
    // A row must hold its own colour and not one pixel of the other two, which would catch a row
    // painted twice or one cell left in an old colour.
    for (COLORREF other : {kUp, kDown, kUnchanged}) {
      if (other != cases[i].colour) {
        EXPECT_EQ(p.count(other, &band), 0);
      }
    }
  }
  // Label and denied rows: the grey fill across the row.
  for (int r : {5, 6}) {
    EXPECT_TRUE(zevtest::holds(p, rowRect(r), RGB(0xC0, 0xC0, 0xC0), 200)) << r;
  }
  const RECT plain = rowRect(4);
  // The counter-check: an ordinary row has none of this grey, so the grey found above is the fill
  // of the label and denied rows and not the sheet's background.
  EXPECT_EQ(p.count(RGB(0xC0, 0xC0, 0xC0), &plain), 0);
}

TEST_F(WatchViewTest, OneSheetPerPageNamedAfterItUnlessTheNameIsTaken) {
  // The first name equals the one the control gives its own first sheet, and "Tech" and "tech"
  // differ in case only. Both are treated as clashes.
  useColumns(addPage("Sheet1"), {1, 3});
  useColumns(addPage("Tech"), {1, 3});
  useColumns(addPage("tech"), {1, 3});
  useColumns(addPage("Banks"), {1, 3});
  // Pages are indexed from 0 and sheets from 1, so page 3 must come up as sheet 4.
  doc->SetCurrentPage(doc->GetPage(3));
  showView();
  EXPECT_EQ(view->m_grid.GetLong(vcf132::kSheetCount), 4);
  // The control's first sheet was "Sheet1": it became "Duplicate Name" and
  // went; the first page still shows its name. The second "tech" found its
  // name on a sheet that was not the last and kept the control's own.
  EXPECT_EQ(view->m_grid.SheetName(1), "Sheet1");
  // Compared without regard to case, as the control treats names that way. The page keeps its name
  // even when its sheet has to carry another.
  EXPECT_NE(strcasecmp(view->m_grid.SheetName(2).c_str(), "tech"), 0);
  EXPECT_EQ(view->m_grid.SheetName(3), "tech");
  EXPECT_EQ(view->m_grid.SheetName(4), "Banks");
  EXPECT_EQ(doc->GetPage(0)->m_name, "Sheet1");
  for (int i = 0; i < 4; ++i) {
    // The tab number ties a page to its sheet, so it must be right even for the sheet whose name
    // differs from its page.
    EXPECT_EQ(doc->GetPage(i)->m_tabIndex, i + 1);
  }
  EXPECT_EQ(view->m_currentSheet, 4);
  EXPECT_EQ(view->m_grid.GetLong(vcf132::kCurrentSheet), 4);
  EXPECT_EQ(view->m_grid.GetLong(vcf132::kColumnCount), 2);
}

TEST_F(WatchViewTest, APassStopsOnItsBudgetOrABackwardClockAndLeavesTheRestQueued) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  std::vector<CWatchObj*> rows;
  for (int i = 1; i <= 20; ++i) rows.push_back(addRow(page, i, ("R" + std::to_string(i)).c_str()));
  // Each row gets its own number as price, so old and new texts can be told apart later: row 9
  // reads 9.00 before and 109.00 after.
  for (CWatchObj* r : rows) setPrices(r, r->m_rowNumber, 1);
  showView();
  view->RefreshQueuedRows();  // the rows the first layout queued
  // All 20 rows must be in sight, with the margin below them, or the pass would skip some for that
  // reason and the queue counts would mean something else.
  ASSERT_GE(view->m_visibleRows, 22);
  ASSERT_EQ(text(9, 2), "9.00");
  for (CWatchObj* r : rows) setPrices(r, 100 + r->m_rowNumber, 1);
  // Nothing was marked by hand: a value arriving through the callback queues its row by itself,
  // and several values for one row queue it once.
  ASSERT_EQ(page->QueuedCount(), 20u);
  // Ten milliseconds a painted row: after eight the pass is over budget.
  int calls = 0;
  // Every look at the clock moves it on by 10, so the time spent depends on how often the pass
  // asks and not on the machine.
  view->m_tickCount = [&] { return static_cast<DWORD>(10 * calls++); };
  EXPECT_TRUE(view->RefreshQueuedRows());
  EXPECT_EQ(page->QueuedCount(), 12u);
  EXPECT_EQ(text(8, 2), "108.00");
  EXPECT_EQ(text(9, 2), "9.00");
  // Rows are taken from the top, and the pass leaves the remainder in place, so the next one goes
  // on where this one stopped.
  EXPECT_EQ(page->GetFirstQueuedRow(), 9);
  // A clock that goes back ends the pass after the row it painted.
  calls = 0;
  // The readings fall by one each time. One row is still painted before the pass notices, so a
  // clock that keeps going back slows the painting but does not stop it.
  view->m_tickCount = [&] { return static_cast<DWORD>(1000 - calls++); };
  EXPECT_TRUE(view->RefreshQueuedRows());
  EXPECT_EQ(page->QueuedCount(), 11u);
  EXPECT_EQ(text(9, 2), "109.00");
  EXPECT_EQ(text(10, 2), "10.00");
  // A still clock paints the rest; the queue empty, the pass says so.
  view->m_tickCount = [] { return DWORD{5}; };
  EXPECT_FALSE(view->RefreshQueuedRows());
  EXPECT_EQ(page->QueuedCount(), 0u);
  EXPECT_EQ(text(20, 2), "120.00");
}

TEST_F(WatchViewTest, RowsOutOfSightWaitUnlessTheyCarryAlertActions) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  std::vector<CWatchObj*> rows;
  for (int i = 1; i <= 80; ++i) rows.push_back(addRow(page, i, ("R" + std::to_string(i)).c_str()));
  // Index 69 is row 70, far below the visible part. The action is there before the view is shown,
  // so the row counts as one to be kept up to date.
  rows[69]->AddAlertAction(3);
  showView();
  view->RefreshQueuedRows();
  const int visible = view->m_visibleRows;
  ASSERT_GT(visible, 5);
  // Guards the arithmetic below: row 70 must lie beyond the last row painted for being in sight,
  // or it would not prove the exception.
  ASSERT_LT(visible + 3, 69);
  for (CWatchObj* r : rows) setPrices(r, r->m_rowNumber, 1);
  view->MarkAllRows();
  EXPECT_FALSE(view->RefreshQueuedRows());
  // First visible row 1 to last visible + 2, and the row with an action.
  const int last = 1 + visible + 2;
  // Of 80 rows, those up to last and row 70 are painted. With 35 visible rows, last is 38 and 80 -
  // 38 - 1 = 41 stay queued.
  EXPECT_EQ(page->QueuedCount(), static_cast<size_t>(80 - last - 1));
  EXPECT_EQ(text(last, 2), std::to_string(last) + ".00");
  EXPECT_EQ(text(last + 1, 2), "");
  EXPECT_EQ(text(70, 2), "70.00");
  // Minimised: only the row with an action is painted.
  view->MarkAllRows();
  // Both rows get new prices, one without and one with an action, so the minimised window can be
  // seen to treat them differently.
  setPrices(rows[0], 500, 1);
  setPrices(rows[69], 700, 1);
  host.ShowWindow(SW_MINIMIZE);
  platform::pumpMessages();
  ASSERT_TRUE(host.IsIconic());
  view->RefreshQueuedRows();
  // The old text stays although 500 has arrived. The row is still queued and would be painted by a
  // later pass with the window restored.
  EXPECT_EQ(text(1, 2), "1.00");
  EXPECT_EQ(text(70, 2), "700.00");
  EXPECT_EQ(page->QueuedCount(), 79u);
}

TEST_F(WatchViewTest, NothingIsPaintedWhileTheUserEditsASymbol) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  CWatchObj* row = addRow(page, 1, "IBM");
  showView();
  view->RefreshQueuedRows();
  // F2 on the symbol cell starts the control's editor.
  view->m_grid.SetActiveCell(1, 1);
  ::PostMessage(view->m_grid.m_hWnd, WM_KEYDOWN, VK_F1 + 1, 1);
  platform::pumpMessages();
  // The view must know that the editor is open; the refusal to paint hangs on this flag.
  ASSERT_EQ(view->m_editing, 1);
  setPrices(row, 130, 120);
  EXPECT_EQ(page->QueuedCount(), 1u);
  // False here does not mean that the queue is empty, as the next line shows. It says only that
  // this pass has no more work it can do now.
  EXPECT_FALSE(view->RefreshQueuedRows());
  EXPECT_EQ(page->QueuedCount(), 1u);
  EXPECT_EQ(text(1, 2), "");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WatchViewTest, ASymbolOverTheQuoteLimitIsDeniedAndAReplacementBelowTwoIsAllowed) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  // The limit is in force before any symbol is typed, so the counting starts from an empty set.
  limitQuotes(2);
  showView();
  typeSymbol(1, "ibm");
  typeSymbol(2, " msft ");
  ASSERT_EQ(page->RowCount(), 2);
  EXPECT_EQ(page->GetRow(0)->GetSymbol(), "IBM");
  // The entered text loses its surrounding blanks but keeps its small letters, while the symbol
  // used for the request is in capitals.
  EXPECT_EQ(page->GetRow(1)->m_enteredText, "msft");
  EXPECT_EQ(g_appDataServiceRights.GetQuoteUniverseSize(), 2);
  // A third symbol is over the limit: its row holds reason 5 and no request.
  typeSymbol(3, "orcl");
  ASSERT_EQ(page->RowCount(), 3);
  CWatchObj* over = page->GetRow(2);
  EXPECT_EQ(over->m_denial, CWatchObj::kQuoteUniverse);
  // A denied row remains on the page with its reason but holds no request, so it does not count
  // towards the limit either.
  EXPECT_EQ(over->GetRequestId(), 0u);
  EXPECT_FALSE(g_appDataServiceRights.IsSymbolInQuoteUniverse("ORCL"));
  view->RefreshQueuedRows();
  platform::pumpMessages();
  EXPECT_EQ(text(3, 1), "ORCL : Exceeds total number of different updating symbols allowed in Quote List.");
  const zevtest::Picture p = zevtest::saveWindowPicture(host.m_hWnd, "watchview_quote_limit");
  EXPECT_TRUE(zevtest::holds(p, rowRect(3), RGB(0xC0, 0xC0, 0xC0), 200));
  // Replacing a counted symbol frees its place.
  typeSymbol(1, "aapl");
  // The old symbol leaves the counted set before the new one is checked. With IBM and MSFT filling
  // both places, AAPL would otherwise be refused like the third symbol was.
  EXPECT_EQ(page->GetRow(0)->GetSymbol(), "AAPL");
  EXPECT_EQ(page->GetRow(0)->m_denial, CWatchObj::kEntitled);
  EXPECT_TRUE(g_appDataServiceRights.IsSymbolInQuoteUniverse("AAPL"));
  EXPECT_FALSE(g_appDataServiceRights.IsSymbolInQuoteUniverse("IBM"));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(WatchViewTest, SymbolsCannotBeEditedOnOptionDowAndRankedPages) {
  struct Case {
    int32_t type;
    const char* message;
  };
  const Case cases[] = {{CWatchPage::kOptions, "Cannot edit symbols on an option page"},
                        {CWatchPage::kDow30, "Cannot edit symbols on an Dow 30 page"},
                        {30, "Cannot edit symbols on a ranking page"}};
  // One page for each kind, with an invented name built from its type number so that the sheets
  // have different names.
  for (const Case& c : cases) useColumns(addPage(("P" + std::to_string(c.type)).c_str(), c.type), {1, 3});
  showView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    boxes.clear();
    // The place of the case in the array, plus 1, is the sheet number, because the pages were
    // added in the same order.
    view->m_grid.PutLong(vcf132::kCurrentSheet, static_cast<int32_t>(&c - cases) + 1);
    platform::pumpMessages();
    // The handler is called directly to make the page of the new sheet current. The check after it
    // stops the test if the page did not follow, since the wrong page would give the wrong
    // message.
    view->OnGridSelChange();
    ASSERT_EQ(doc->GetCurrentPage()->m_pageType, c.type);
    typeSymbol(1, "IBM");
    EXPECT_EQ(boxes, std::vector<std::string>{c.message});
    EXPECT_EQ(view->m_editing, 0);
    // A refused edit must not leave an empty row behind.
    EXPECT_EQ(doc->GetCurrentPage()->RowCount(), 0);
  }
}

TEST_F(WatchViewTest, AHeaderClickSortsBlocksBetweenLabelsAskingFirstAndReversingNext) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  // The 0 in fourth place is a filler for the label row and is not used. The label splits the list
  // into the blocks 20, 40, 10 and 5, 30, which are sorted separately.
  const double prices[] = {20, 40, 10, 0, 5, 30};
  for (int i = 0; i < 6; ++i) {
    if (i == 3) {
      page->SetRowSymbol(4, "Banks", 1, 0)->m_enteredText = "Banks";
      continue;
    }
    setPrices(addRow(page, i + 1, ("S" + std::to_string(i + 1)).c_str()), prices[i], 1);
  }
  showView();
  view->RefreshQueuedRows();
  auto symbols = [&] {
    std::vector<std::string> out;
    for (int r = 1; r <= 6; ++r) out.push_back(text(r, 1));
    return out;
  };
  // The reply must be waiting before the click, because the question is asked while the click is
  // handled.
  answers = {IDYES};
  clickHeader(2);
  EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to sort quote list based on values in this column?"});
  EXPECT_EQ(symbols(), (std::vector<std::string>{"S2", "S1", "S3", "Banks", "S6", "S5"}));
  EXPECT_EQ(text(1, 2), "40.00") << "the prices are shown again after the sort";
  // The key holds the column number and its sign the direction: -2 is column 2 from high to low,
  // as 40, 20, 10 above and 30, 5 below the label show.
  EXPECT_EQ(page->m_viewSortKey, -2);
  // The rows follow their cells.
  for (int i = 0; i < page->RowCount(); ++i) {
    // The page's rows are checked against the grid by their own row number, which the sort has to
    // update. Otherwise the next price would be painted beside another symbol. The label is
    // skipped, as it has no symbol.
    CWatchObj* r = page->GetRow(i);
    if (!r->m_disabled) {
      EXPECT_EQ(text(r->m_rowNumber, 1), r->GetSymbol().GetString());
    }
  }
  boxes.clear();
  // The list is already sorted by this column, so the second click asks nothing and only turns the
  // direction round.
  clickHeader(2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(symbols(), (std::vector<std::string>{"S3", "S1", "S2", "Banks", "S5", "S6"}));
  EXPECT_EQ(page->m_viewSortKey, 2);
  // A No leaves the order alone.
  page->m_viewSortKey = 0x7FFFFFFF;
  answers = {IDNO};
  clickHeader(2);
  EXPECT_EQ(symbols(), (std::vector<std::string>{"S3", "S1", "S2", "Banks", "S5", "S6"}));
}

TEST_F(WatchViewTest, ANarrowColumnSpringsBackAndDow30PagesInsertButDoNotDelete) {
  CWatchPage* page = addPage("Dow", CWatchPage::kDow30);
  useColumns(page, {1, 3});
  addRow(page, 1, "AA");
  addRow(page, 2, "BA");
  showView();
  view->RefreshQueuedRows();
  // 100 twips is under the smallest width the view allows. The grid accepts it for now; the
  // correction to 256 comes with the mouse click that follows.
  view->m_grid.SetColumnWidth(2, 100);
  const LPARAM at = MAKELPARAM(300, 100);
  ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONUP, 0, at);
  platform::pumpMessages();
  EXPECT_EQ(view->m_grid.ColumnWidth(2), 256);
  EXPECT_GE(view->m_grid.ColumnWidth(1), 256);
  view->m_grid.SetActiveCell(1, 1);
  pressKey(VK_INSERT);
  // The inserted blank line has no row object: the two objects keep their place in the list and
  // only their row numbers move from 1 and 2 to 2 and 3.
  EXPECT_EQ(page->GetRow(0)->m_rowNumber, 2);
  EXPECT_EQ(page->GetRow(1)->m_rowNumber, 3);
  EXPECT_EQ(text(2, 1), "AA");
  EXPECT_EQ(text(1, 1), "");
  view->m_grid.SetActiveCell(2, 1);
  pressKey(VK_DELETE);
  // Row 2 now holds "AA", so the key had a real row to delete, and both the row object and its
  // text must still be there.
  EXPECT_EQ(page->RowCount(), 2);
  EXPECT_EQ(text(2, 1), "AA");
}

}  // namespace

namespace {

TEST_F(WatchViewTest, QuickQuoteShowsTheActiveRowsSymbolThroughTheProgramsDialog) {
  CWatchPage* page = addPage("Tech");
  useColumns(page, {1, 3});
  addRow(page, 1, "IBM");
  addRow(page, 2, "MSFT");
  showView();
  std::vector<std::string> shown;
  {
    // Installed for the inner block only. When it ends the recorder is withdrawn, and the next
    // part installs its own.
    app::ScopedQuoteDialog scoped([&](HWND parent, const std::string& symbol) {
      EXPECT_EQ(parent, view->m_hWnd);
      shown.push_back(symbol);
    });
    view->m_grid.SetActiveCell(2, 1);
    // The command is sent, not posted, so the dialog has already been shown when the call returns.
    view->SendMessage(WM_COMMAND, CWatchView::kQuickQuote);
  }
  EXPECT_EQ(shown, std::vector<std::string>{"MSFT"});
  // A blank row asks for the symbol; Cancel or nothing typed shows nothing.
  struct Ask {
    const char* typed;
    UINT button;
  };
  // Three answers to the same question: a symbol with OK, a symbol with Cancel and an empty box
  // with OK. Only the first may reach the quote dialog, which adds DELL to the list.
  for (const Ask a : {Ask{"DELL", IDOK}, Ask{"HPQ", IDCANCEL}, Ask{"", IDOK}}) {
    app::ScopedQuoteDialog scoped([&](HWND, const std::string& symbol) { shown.push_back(symbol); });
    platform::ScopedModalResponder ask([&](const platform::ModalRequest& q) -> INT_PTR {
      // The view's question is a dialog and arrives as a session; a plain message box would just
      // be answered with OK.
      if (!platform::DialogSession::isSession(q.object)) return IDOK;
      auto& d = *static_cast<platform::DialogSession*>(q.object);
      EXPECT_EQ(d.caption(), "Enter Symbol");
      d.setText(8020, a.typed);
      d.click(static_cast<int>(a.button));
      return d.answer();
    });
    // Row 5 lies below the two filled rows, so there is no symbol to take from it.
    view->m_grid.SetActiveCell(5, 1);
    view->SendMessage(WM_COMMAND, CWatchView::kQuickQuote);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"MSFT", "DELL"}));
  // Without the program's dialog the command is not offered.
  app::ScopedQuoteDialog none(app::QuoteDialog{});
  view->SendMessage(WM_COMMAND, CWatchView::kQuickQuote);
  // The count is still the two from before, so the command did nothing without a dialog to hand
  // the symbol to.
  EXPECT_EQ(shown.size(), 2u);
}

// The quote list's dialogs from the view's commands, worked through the modal hook.
class QuoteListCommands : public WatchViewTest {
 protected:
  // Runs the command; `work` acts on the dialog and ends it.
  void run(const std::function<void(platform::DialogSession&)>& work, UINT command = CWatchView::kFormatColumns) {
    // Put over the fixture's responder for the length of one command. Message boxes are treated as
    // there, with the same two lists, while dialogs go to work, which must end them before it
    // returns.
    platform::ScopedModalResponder dialogs([&](const platform::ModalRequest& q) -> INT_PTR {
      if (!platform::DialogSession::isSession(q.object)) {
        boxes.push_back(q.text);
        if (answers.empty()) return IDOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
      }
      auto& s = *static_cast<platform::DialogSession*>(q.object);
      work(s);
      return s.answer();
    });
    // SendMessage returns only when the command and its dialogs are finished, so work may refer to
    // the caller's local variables.
    view->SendMessage(WM_COMMAND, command, 0);
    platform::pumpMessages();
  }
  static std::string name(uint16_t id) { return app::findColumnById(id)->name; }
  // The column's heading as the grid shows it.
  std::string heading(int32_t col) {
    // The property hands back a string that the caller must free. It may come back null, which is
    // read as an empty heading.
    BSTR s = nullptr;
    view->m_grid.InvokeHelper(vcf132::kHeaderText, DISPATCH_PROPERTYGET, VT_BSTR, &s,
                              reinterpret_cast<const BYTE*>(VTS_I4), col);
    std::string out = s ? s : "";
    SysFreeString(s);
    return out;
  }
  CWatchPage* page = nullptr;
  void SetUp() override {
    WatchViewTest::SetUp();
    page = addPage("Tech");
    // Change stands before Last on purpose, so the order of the page differs from that of the ids.
    // The fourth column, percent change, is then hidden and gets position 0, as the dialog offers
    // it among the available ones.
    useColumns(page, {1, 4, 3, 44});
    auto* hidden = static_cast<CColumnInfo*>(page->m_columns.GetTail());
    hidden->m_shown = 0;
    hidden->m_position = 0;
    addRow(page, 1, "AA");
    showView();
  }
};

TEST_F(QuoteListCommands, RemoveAllLeavesTheSymbolAndOkGivesThePageTheChosenColumnsInOrder) {
  using namespace realtime;
  run([&](platform::DialogSession& d) {
    EXPECT_EQ(d.caption(), "Set Columns");
    EXPECT_EQ(d.items(kIdcDisplayedColumns), (std::vector<std::string>{name(1), name(4), name(3)}));
    EXPECT_EQ(d.items(kIdcAvailableColumns), (std::vector<std::string>{name(44)}));
    // Both buttons are pressed on the first entry, which is the Symbol column. Moving up does
    // nothing at the top, and removing it brings the one message box checked after the dialog.
    d.select(kIdcDisplayedColumns, 0);
    d.click(kIdcMoveColumnUp);
    d.click(kIdcRemoveColumn);
    EXPECT_EQ(d.items(kIdcDisplayedColumns), (std::vector<std::string>{name(1), name(4), name(3)}))
        << "the first stays first and the Symbol column stays";
    d.click(kIdcRemoveAllColumns);
    EXPECT_EQ(d.items(kIdcDisplayedColumns), (std::vector<std::string>{name(1)}));
    // Removed columns are appended behind the one already available, in the order they were shown.
    EXPECT_EQ(d.items(kIdcAvailableColumns), (std::vector<std::string>{name(44), name(4), name(3)}));
    // Index 2 is the last of the three available columns, Last. Once it has gone there is no index
    // 2 any more, so the selection falls back to 1.
    d.select(kIdcAvailableColumns, 2);
    d.click(kIdcAddColumn);
    EXPECT_EQ(d.items(kIdcDisplayedColumns), (std::vector<std::string>{name(1), name(3)}));
    EXPECT_EQ(d.selection(kIdcAvailableColumns), 1) << "the same place, or the last";
    d.select(kIdcDisplayedColumns, 1);
    d.click(kIdcMoveColumnDown);
    EXPECT_EQ(d.selection(kIdcDisplayedColumns), 1) << "the last stays last";
    d.click(kIdcMoveColumnUp);
    EXPECT_EQ(d.items(kIdcDisplayedColumns), (std::vector<std::string>{name(3), name(1)}));
    // The alignment goes to the selected column, which is still Last after it moved up, so only
    // that one ends with 4 and the Symbol column keeps its 2.
    d.selectString(kIdcColumnAlignment, "Right");
    d.click(IDOK);
  });
  EXPECT_EQ(boxes, std::vector<std::string>{kSymbolColumnStays});
  std::vector<std::string> shown;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    const auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    // Hidden columns remain in the page's list and are skipped. The texts begin with the position
    // and are sorted, so the check does not depend on the order in the list.
    if (c->m_shown) shown.push_back(std::to_string(c->m_position) + " " + c->m_name.GetString() + " " +
                                    std::to_string(c->m_alignment));
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"1 " + name(3) + " 4", "2 " + name(1) + " 2"}));
  // A sort key names a column by its number, and the numbers now belong to other columns, so the
  // page goes back to unsorted.
  EXPECT_EQ(page->m_viewSortKey, 0x7FFFFFFF);
  view->RefreshQueuedRows();
  EXPECT_EQ(heading(1), name(3));
  EXPECT_EQ(heading(2), name(1));
  EXPECT_EQ(text(1, 2), "AA") << "the symbol moved with its column";
}

TEST_F(QuoteListCommands, TheChosenColumnShowsItsAlignmentAndPrecisionAndTakesNewOnes) {
  using namespace realtime;
  // Last (id 3) has a selectable precision; Change (id 4) has none.
  auto* last = static_cast<CColumnInfo*>(page->m_columns.GetAt(page->m_columns.FindIndex(2)));
  // The precision box is enabled by this flag alone, as the loop below shows with columns that
  // lack it.
  last->m_precisionSelectable = 1;
  last->m_format = "0.000";
  last->m_alignment = 4;
  run([&](platform::DialogSession& d) {
    struct Shown {
      int list;
      int index;
      const char* alignment;
      bool precision;
    };
    // Last is set to alignment 4 and reads "Right"; the columns left at 2 read "Left". Columns
    // from both lists are tried, as either can be the chosen one.
    for (const Shown s : {Shown{kIdcDisplayedColumns, 2, "Right", true}, Shown{kIdcDisplayedColumns, 1, "Left", false},
                          Shown{kIdcAvailableColumns, 0, "Left", false}}) {
      d.select(s.list, s.index);
      EXPECT_EQ(d.text(kIdcColumnAlignment), s.alignment) << s.list << "/" << s.index;
      EXPECT_EQ(d.enabled(kIdcColumnPrecision), s.precision) << s.list << "/" << s.index;
    }
    d.select(kIdcDisplayedColumns, 2);
    // The count comes from the zeros behind the point in the format: "0.000" is three, and
    // choosing four makes it "0.0000".
    EXPECT_EQ(d.text(kIdcColumnPrecision), "3 Decimals");
    d.selectString(kIdcColumnPrecision, "4 Decimals");
    d.selectString(kIdcColumnAlignment, "Center");
    d.click(IDOK);
  });
  const CColumnInfo* taken = nullptr;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;) {
    const auto* c = static_cast<CColumnInfo*>(page->m_columns.GetNext(pos));
    // Found again by its id instead of through the earlier pointer, which need not be valid once
    // OK has given the page its new columns.
    if (c->m_id == 3) taken = c;
  }
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(std::string(taken->m_format.GetString()), "0.0000");
  EXPECT_EQ(taken->m_alignment, 3);
}

TEST_F(QuoteListCommands, CancelKeepsThePagesColumns) {
  using namespace realtime;
  run([&](platform::DialogSession& d) {
    // A large change is made in the dialog first, so that Cancel has something to throw away.
    d.click(kIdcRemoveAllColumns);
    d.click(IDCANCEL);
  });
  int shown = 0;
  for (POSITION pos = page->m_columns.GetHeadPosition(); pos;)
    shown += static_cast<CColumnInfo*>(page->m_columns.GetNext(pos))->m_shown;
  // Three of the four columns were shown at the start, and the hidden one adds 0 to the sum.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(heading(2), name(4));
}

// The alert levels of the active row, from the view's command.
TEST_F(QuoteListCommands, AlertLevelsProposeFromTheRowAndOkArmsTheCheckedOnes) {
  using namespace realtime;
  CWatchObj* row = page->GetRow(0);
  // The proposals come from these numbers. 42 is 40 plus 5 percent and 38 is 40 less 5 percent;
  // 1201 is 1001 plus a fifth, 1201.2, without its fraction.
  setPrices(row, 40, 38);
  setInt(row, 15, 1001);
  view->m_grid.SetActiveCell(1, 1);
  struct Shown {
    int id;
    const char* text;
    bool enabled;
  };
  run([&](platform::DialogSession& d) {
    EXPECT_EQ(d.caption(), "Alert Levels for AA");
    EXPECT_EQ(d.text(kIdcNotifyText), "Notify me when the following occurs for AA:");
    for (const Shown& s : {Shown{kIdcAbovePrice, "42.000", false}, Shown{kIdcBelowPrice, "38.000", false},
                           Shown{kIdcVolumeLevel, "1201", false}}) {
      EXPECT_EQ(d.text(s.id), s.text) << s.id;
      // Levels are proposed but locked until their box is checked, so a number on display does not
      // mean that an alert is armed.
      EXPECT_EQ(d.enabled(s.id), s.enabled) << s.id;
    }
    d.click(kIdcAboveOn);
    EXPECT_TRUE(d.enabled(kIdcAbovePrice));
    EXPECT_TRUE(d.enabled(kIdcAboveOnce));
    d.setText(kIdcAbovePrice, "45.5");
    d.click(kIdcVolumeOn);
    d.click(IDOK);
  }, CWatchView::kFormatAlerts);
  EXPECT_TRUE(row->m_highAlertOn);
  EXPECT_DOUBLE_EQ(row->m_highAlertPrice, 45.5);
  // The once option was not touched, so it is on by default for a newly armed alert.
  EXPECT_TRUE(row->m_highAlertOnce);
  EXPECT_FALSE(row->m_lowAlertOn);
  EXPECT_TRUE(row->m_volumeAlertOn);
  // The volume box was checked without typing a level, so the proposed number is stored as it
  // stood.
  EXPECT_EQ(row->m_volumeAlertLevel, 1201u);
  EXPECT_TRUE(row->HasAlertAction(1) && row->HasAlertAction(2)) << "the built-in sound and message actions";
  // Armed levels are shown as they stand the next time.
  run([&](platform::DialogSession& d) {
    EXPECT_EQ(d.text(kIdcAbovePrice), "45.500");
    EXPECT_EQ(d.checked(kIdcAboveOn), static_cast<UINT>(BST_CHECKED));
    // The low alert was never armed, so its level is proposed again from the price, while the high
    // level shows the stored 45.5.
    EXPECT_EQ(d.text(kIdcBelowPrice), "38.000");
    d.click(IDCANCEL);
  }, CWatchView::kFormatAlerts);
  EXPECT_TRUE(row->m_highAlertOn);
}

TEST_F(QuoteListCommands, InsertPageAddsANamedSheetAndDeletePageAsksFirstAndKeepsTheLast) {
  using namespace realtime;
  auto sheets = [&] {
    std::vector<std::string> names;
    for (int i = 1; i <= view->m_grid.GetLong(vcf132::kSheetCount); ++i) names.push_back(view->m_grid.SheetName(i));
    return names;
  };
  run([&](platform::DialogSession& d) {
    EXPECT_EQ(d.caption(), "Add Quote Page");
    d.setText(kIdcPageName, "Energy");
    d.click(IDOK);
  }, CWatchView::kInsertPage);
  // The new page goes in front of the current one and becomes current itself, which is why sheet 1
  // is selected afterwards.
  EXPECT_EQ(sheets(), (std::vector<std::string>{"Energy", "Tech"}));
  ASSERT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(std::string(doc->GetCurrentPage()->m_name.GetString()), "Energy");
  EXPECT_EQ(view->m_grid.GetLong(vcf132::kCurrentSheet), 1);
  EXPECT_TRUE(doc->IsModified());

  struct Case {
    int answer;
    const char* asked;
    std::vector<std::string> after;
  };
  // The cases run in sequence on the same pages. No leaves both, Yes removes "Energy", and the
  // third try meets the last page and gets a statement instead of a question.
  const Case cases[] = {{IDNO, "Are you sure you want to delete Energy?", {"Energy", "Tech"}},
                        {IDYES, "Are you sure you want to delete Energy?", {"Tech"}},
                        {IDOK, "Cannot delete last page.", {"Tech"}}};
  for (const Case& c : cases) {
    boxes.clear();
    answers = {c.answer};
    // Deleting is expected to raise message boxes only; a dialog that opened anyway would be
    // cancelled so that the test could not hang.
    run([](platform::DialogSession& d) { d.click(IDCANCEL); }, CWatchView::kDeletePage);
    EXPECT_EQ(boxes, std::vector<std::string>{c.asked});
    EXPECT_EQ(sheets(), c.after) << c.asked;
    EXPECT_EQ(doc->GetPageCount(), static_cast<int>(c.after.size()));
  }
  EXPECT_EQ(doc->GetCurrentPage(), page);
  view->RefreshQueuedRows();
  EXPECT_EQ(text(1, 1), "AA") << "the remaining page is shown";
}

TEST_F(QuoteListCommands, SaveColumnsAsDefaultAsksAndCopiesThePagesColumnsWithTheirWidths) {
  // Lists name and width together, so a copy that lost the widths would not compare equal.
  auto names = [](const CObList& list) {
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      const auto* c = static_cast<CColumnInfo*>(list.GetNext(pos));
      out.push_back(std::string(c->m_name.GetString()) + "/" + std::to_string(c->m_width));
    }
    return out;
  };
  static_cast<CColumnInfo*>(page->m_columns.GetHead())->m_width = 1500;
  const std::vector<std::string> before = names(app::columnLists().custom);
  const std::vector<std::string> wanted = names(page->m_columns);
  // The two lists must differ to begin with, or the check after Yes would pass without any
  // copying.
  ASSERT_NE(before, wanted);
  // No comes first, so the defaults are still untouched when the second round starts.
  for (int answer : {IDNO, IDYES}) {
    boxes.clear();
    answers = {answer};
    run([](platform::DialogSession& d) { d.click(IDCANCEL); }, CWatchView::kSaveColumnsAsDefault);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Do you want to use the current column arrangement when creating new Custom Pages?"});
    EXPECT_EQ(names(app::columnLists().custom), answer == IDYES ? wanted : before);
  }
}

TEST_F(QuoteListCommands, TheFontDialogStartsFromTheListsFontAndOkRelaysTheRows) {
  // Row height in twips is the size times 20 plus 50: 210 for 8 points, and 290 for the 12 points
  // chosen below.
  ASSERT_EQ(view->m_grid.RowHeight(1), 8 * 20 + 50);
  run([&](platform::DialogSession& d) {
    EXPECT_EQ(d.caption(), "Font");
    // The selected index is looked up in the list of faces, so this checks both that the
    // document's font is offered and that it is the one marked.
    EXPECT_EQ(d.items(VFont::kFaceId)[static_cast<size_t>(d.selection(VFont::kFaceId))], "Arial");
    EXPECT_EQ(d.text(VFont::kSizeId), "8");
    EXPECT_EQ(d.checked(VFont::kBoldId), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(d.selectString(VFont::kFaceId, "Courier New"));
    d.check(VFont::kBoldId);
    d.setText(VFont::kSizeId, "12");
    d.click(IDOK);
  }, CWatchView::kFormatFont);
  EXPECT_EQ(std::string(doc->m_fontFace.GetString()), "Courier New");
  EXPECT_EQ(doc->m_fontSize, 12);
  EXPECT_EQ(doc->m_bold, 1);
  EXPECT_EQ(doc->m_italic, 0);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->m_grid.RowHeight(1), 12 * 20 + 50) << "rows follow the new size";
  // No layout is left waiting: the rows were laid out again as part of the command.
  EXPECT_EQ(page->m_relayoutPending, 0);
  // Cancel changes nothing.
  run([&](platform::DialogSession& d) {
    // Another size is typed before Cancel, so a dialog that wrote to the document too early would
    // be noticed.
    d.setText(VFont::kSizeId, "20");
    d.click(IDCANCEL);
  }, CWatchView::kFormatFont);
  EXPECT_EQ(doc->m_fontSize, 12);
}

TEST_F(QuoteListCommands, FocusOnTheViewGoesToTheGridAndKeepsTheActiveCell) {
  // Not the first cell, so a grid that resets its active cell when it gains the focus would be
  // caught.
  view->m_grid.SetActiveCell(1, 2);
  // The focus is taken away from the view first, so that the next call really brings a change of
  // focus.
  host.SetFocus();
  view->SetFocus();
  platform::pumpMessages();
  EXPECT_EQ(::GetFocus(), view->m_grid.m_hWnd);
  int32_t r = 0, c = 0;
  view->m_grid.GetActiveCell(r, c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 2);
  EXPECT_TRUE(boxes.empty()) << "no sort question for the focus clicks";
}

}  // namespace
