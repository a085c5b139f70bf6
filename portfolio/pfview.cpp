// The portfolio view: the grid, the strip, loading the pages' rows, the
// grid's events, and the frame.
#include "portfolio/pfview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/controls/grid/vcf132.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/win32/clock.h"
#include "platform/win32/fileapi.h"
#include "portfolio/pfdialogs.h"
#include "portfolio/pfstrings.h"
#include "rt/dataservicerights.h"
#include "shell/app_dirs.h"
#include "shell/windows/ole_register.h"

IMPLEMENT_DYNCREATE(CPortfolioMDI, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CPortfolioView, CView)

namespace portfolio {
namespace {
// One pointer shared by the getter and the setter. It is null until a service is set, so callers
// have to test it.
FrameServices*& services() {
  static FrameServices* s = nullptr;
  return s;
}
}  // namespace
FrameServices* frameServices() { return services(); }
// Returns the previous services so that a caller can put them back; nothing is deleted here.
FrameServices* setFrameServices(FrameServices* s) {
  FrameServices* old = services();
  services() = s;
  return old;
}
}  // namespace portfolio

using namespace portfolio;
namespace g = vcf132;

namespace {

constexpr const char* kPositionTitle = "Account Position View - ";
constexpr const char* kAccountTitle = "Account Transactions View - ";
constexpr const char* kSecurityTitle = "Security Transactions View - ";
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr UINT kStripId = 0xFFFF;
constexpr UINT kNcPaint = 0x0085;  // the frame's border is drawn again

// Index into m_topRows, where each view mode keeps its own scroll position. Anything but the two
// transaction modes uses slot 0.
int ModeSlot(int mode) { return mode == ID_PF_VIEW_ACCOUNT_TRANS ? 1 : mode == ID_PF_VIEW_POSITION_TRANS ? 2 : 0; }

}  // namespace

// ----- The frame -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPortfolioMDI, CMDIChildWnd)
  ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

void CPortfolioMDI::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  FrameServices* f = frameServices();
  if (activate && f) f->setToolBar(CPortfolioDoc::kTemplateId);
  // A wParam of 1 asks for the whole frame to be redrawn, not a region of it.
  if (!activate) SendMessage(kNcPaint, 1);
  if (f) f->kickIdle();
}

// ----- The view ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPortfolioView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_SETFOCUS()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_PF_ROW_FORMAT, OnRowFormatMessage)
  ON_COMMAND_RANGE(ID_PF_VIEW_POSITIONS, ID_PF_VIEW_POSITION_TRANS, OnViewMode)
  ON_COMMAND(ID_PF_ENTER_POSITION, OnEnterPosition)
  ON_COMMAND(ID_PF_EXIT_POSITION, OnExitPosition)
  ON_COMMAND_RANGE(ID_PF_DEPOSIT, ID_PF_WITHDRAWAL, OnCashTransaction)
  ON_COMMAND_RANGE(ID_PF_EDIT_TRANSACTION, ID_PF_DELETE_TRANSACTION, OnTransactionCommand)
  ON_COMMAND_RANGE(ID_PF_TRANSACTION_PROPERTIES, ID_PF_TRANSACTION_PROPERTIES, OnTransactionCommand)
  ON_COMMAND(ID_PF_ADD_ACCOUNT, OnAddAccount)
  ON_COMMAND(ID_PF_CLOSE_ACCOUNT, OnCloseAccount)
  ON_COMMAND_RANGE(ID_PF_EDIT_ACCOUNT, ID_PF_EDIT_ACCOUNT, OnAccountDialog)
  ON_COMMAND_RANGE(ID_PF_ACCOUNT_PROPERTIES, ID_PF_ACCOUNT_PROPERTIES, OnAccountDialog)
  ON_COMMAND_RANGE(ID_PF_EDIT_PORTFOLIO, ID_PF_EDIT_PORTFOLIO, OnPortfolioDialog)
  ON_COMMAND_RANGE(ID_PF_PORTFOLIO_PROPERTIES, ID_PF_PORTFOLIO_PROPERTIES, OnPortfolioDialog)
  ON_COMMAND(ID_PF_DELETE_PORTFOLIO, OnDeletePortfolio)
  ON_COMMAND(ID_PF_PRICE_HISTORY, OnPriceHistory)
  ON_COMMAND(ID_PF_COPY, OnCopy)
  ON_COMMAND(ID_PF_FONT, OnFont)
  ON_COMMAND_RANGE(ID_PF_PRINT, ID_PF_PRINT, OnPrint)
  ON_COMMAND_RANGE(ID_PF_PRINT_PREVIEW, ID_PF_PRINT_PREVIEW, OnPrint)
  ON_UPDATE_COMMAND_UI_RANGE(ID_PF_EXIT_POSITION, ID_PF_VIEW_POSITION_TRANS, OnUpdateCommand)
  ON_UPDATE_COMMAND_UI_RANGE(ID_PF_EDIT_TRANSACTION, ID_PF_WITHDRAWAL, OnUpdateCommand)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CPortfolioView, CView)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventSelChange, CheckSheetChange, VTS_NONE)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventStartEdit, CheckEditAllowed, VTS_PBSTR VTS_PI2)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventEndEdit, EndEditCheck, VTS_PBSTR VTS_PI2)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventCancelEdit, Unfreeze, VTS_NONE)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventSheetRenamed, MarkModifiedFromGrid, VTS_NONE)
  ON_EVENT(CPortfolioView, kGridControlId, 9, RestripeVisibleRows, VTS_NONE)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventMouseDown, ShowContextMenu, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventKeyDown, IgnoreKey, VTS_PI2 VTS_I2)
  ON_EVENT(CPortfolioView, kGridControlId, g::kEventMouseUp, IgnoreMouse, VTS_I2 VTS_I2 VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

CPortfolioView::CPortfolioView() = default;

CPortfolioView::~CPortfolioView() {
  // Clears the document's pointer only if it still names this view, so a view that has since taken
  // its place is not cut off. OnDestroy does the same for the window; this covers a view object
  // that goes away without it.
  if (CPortfolioDoc* d = GetDocument(); d && d->m_pView == this) d->m_pView = nullptr;
}

namespace {
bool& gridRegistered() {
  static bool registered = false;
  return registered;
}
}  // namespace

// Makes the next RegisterGridControl call register the control file again.
void CPortfolioView::ForgetGridRegistration() { gridRegistered() = false; }

// Registers the grid's module from the system directory. Only success is remembered, so a failed
// attempt is repeated on the next call.
bool CPortfolioView::RegisterGridControl() {
  bool& registered = gridRegistered();
  if (registered) return true;
  char dir[4096];
  GetSystemDirectory(dir, sizeof dir);
  ControlFileRegistrar r(CString(dir) + "/" + g::kModuleFile);
  registered = r.Register() != FALSE;
  return registered;
}

BOOL CPortfolioView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                            CCreateContext* context) {
  if (!CView::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  // Control containment has to be enabled before the first CreateControl call.
  AfxEnableControlContainer();
  CRect r;
  GetClientRect(&r);
  if (!m_grid.CreateControl(g::kClassId, "ZEV RT Portfolio", WS_VISIBLE | WS_CHILD, r, this, kGridControlId)) {
    // The first failure is taken to mean that the control is not registered yet: it is registered
    // and creation is tried once more. A second failure makes Create fail.
    if (!RegisterGridControl() ||
        !m_grid.CreateControl(g::kClassId, "ZEV RT Portfolio", WS_VISIBLE | WS_CHILD, r, this, kGridControlId))
      return FALSE;
  }
  return TRUE;
}

int CPortfolioView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  {
    // Measures the font for LayoutStrip. The block gives the device context back before the child
    // windows are made; if the metrics cannot be read, the members keep the values they had.
    CClientDC dc(this);
    TEXTMETRIC tm{};
    if (dc.GetTextMetrics(&tm) && tm.tmAscent + tm.tmDescent > 0) {
      m_textHeight = tm.tmAscent + tm.tmDescent;
      m_charWidth = std::max<int>(1, tm.tmAveCharWidth);
    }
  }
  // A placeholder size; LayoutStrip gives the strip's windows their real places.
  const CRect none(0, 0, 10, 10);
  m_background.CreateEx(WS_EX_DLGMODALFRAME, "STATIC", "", WS_CHILD | WS_VISIBLE, none, this, kStripId);
  m_title.Create(kPositionTitle, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, none, this);
  // The order fixes the layout: LayoutStrip puts the first two in the left column and the last two
  // in the right one.
  static const UINT kLabels[4] = {kIdsInvestment, kIdsMarketValue, kIdsUnrealized, kIdsUnrealizedPercent};
  for (int i = 0; i < 4; ++i) {
    CString text;
    text.LoadString(kLabels[i]);
    m_labels[i].Create(text, WS_CHILD | WS_VISIBLE, none, this);
    m_values[i].Create("", WS_CHILD | WS_VISIBLE, none, this);
  }
  // A stock brush belongs to the system and must not be deleted.
  m_greyBrush = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  return 0;
}

// Picks the text colour by window: black for the four values, dark red for the title, blue for the
// labels. The text background is transparent so that the returned grey brush shows through.
HBRUSH CPortfolioView::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  COLORREF ink = kBlue;
  for (auto& v : m_values)
    if (wnd && v.m_hWnd == wnd->m_hWnd) ink = RGB(0, 0, 0);
  if (wnd && wnd->m_hWnd == m_title.m_hWnd) ink = kDarkRed;
  dc->SetTextColor(ink);
  dc->SetBkMode(TRANSPARENT);
  return m_greyBrush;
}

void CPortfolioView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CPortfolioDoc* doc = GetDocument();
  if (!doc) return;
  doc->m_pView = this;
  doc->SetTitle(doc->WindowTitle());
  // In twips, 20 to a point: a font size of 10 gives 200, and the row heights set from it add 50,
  // making 250.
  m_defaultRowHeight = doc->m_fontSize * 20;
  // Sheet changes while the sheets are made are not the user's.
  ++m_busy;
  if (m_grid.m_hWnd) {
    const int pages = doc->CountPages();
    // One sheet is already there, so a document with 4 pages inserts 3.
    if (pages > 1) Call(g::kInsertSheets, VTS_I4 VTS_I4, 1, pages - 1);
    int s = 1;
    for (CPFPage* page : doc->Pages()) {
      // The page's index is its 1-based sheet number, which CheckSheetChange later uses to select
      // the page.
      page->m_index = s;
      PutLong(g::kCurrentSheet, s);
      PutIndexed(g::kSheetName, VTS_I4 VTS_BSTR, static_cast<LONG>(s), page->m_name.GetString());
      Select(-1, -1, -1, -1);
      PutBool(g::kFontBold, doc->m_bold);
      PutBool(g::kFontItalic, doc->m_italic);
      Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, -1, -1, static_cast<short>(m_defaultRowHeight + 50), TRUE);
      SetActiveCell(1, 2);
      PutBool(g::kModified, FALSE);
      // The page shows its own rows while it is set up.
      CPFPage* was = doc->m_pCurrentPage;
      doc->m_pCurrentPage = page;
      SetupGrid(page, -1);
      // Only account pages load here. The Summary page has the id -1 and is filled at the end, and
      // only if it is the page shown.
      if (page->m_accountID > 0) {
        CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
        const bool active = a && !a->IsEOF();
        if (a && a->IsOpen()) a->Close();
        if (active) {
          int next = 1;
          LoadPositions(page->m_accountID, page, &next);
          // Asks for the whole page once its rows are complete, then marks them all, so each row
          // is painted even if no quote arrives.
          page->RequestRows();
          page->MarkAllRows();
        }
      }
      doc->m_pCurrentPage = was;
      ++s;
    }
  }
  m_currentSheet = doc->m_pCurrentPage ? doc->m_pCurrentPage->m_index : 1;
  PutLong(g::kCurrentSheet, m_currentSheet);
  Select(1, ColumnOfType(1), 1, ColumnOfType(1));
  SetActiveCell(1, ColumnOfType(1));
  // Still under m_busy, so sheet change events raised by setting the current sheet are ignored by
  // CheckSheetChange.
  doc->SelectPage(m_currentSheet, TRUE);
  --m_busy;
  UpdateTitle();
  RecalcTotals();
  if (IsSummaryPage()) {
    const int last = LoadSummaryPage();
    ShowActiveRow(last - 1, 1);
  }
  RefreshSheet();
  // The refresh timer starts only once the sheets and rows exist.
  SetTimer(kRefreshTimer, kRefreshPeriodMs, nullptr);
  LayoutStrip();
}

// Places the strip above the grid and sizes the frame to the grid's columns. With a text height of
// 16 and a character width of 7, labels are 119 wide, the two text lines start at 36 and 56, and
// the grid starts at 76.
void CPortfolioView::LayoutStrip() {
  const int h = m_textHeight, w = m_charWidth, L = 17 * w;
  // The width of row 1 over every column, in pixels.
  int W = 0;
  if (m_grid.m_hWnd) {
    // Hidden columns take no place in the grid, so the number of visible ones is also the number
    // of the last grid column.
    int last = 0;
    if (CPFPage* p = Page())
      for (CPFColInfo* c = p->FirstColumn(); c; c = p->NextColumn())
        if (c->m_visible) ++last;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    Call(g::kRangeTwips, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4, 1, 1, 1, std::max(1, last), &x, &y,
         &cx, &cy);
    CClientDC dc(this);
    int dpi = dc.GetDeviceCaps(LOGPIXELSX);
    // Twips per pixel: 15 at 96 dpi. A row ending at 9000 twips then gives (9000 + 15) / 15 = 601
    // pixels, the added t rounding up.
    const int t = dpi > 0 ? 1440 / dpi : 1;
    W = (x + cx + t) / std::max(1, t);
  }
  CRect client;
  GetClientRect(&client);
  // The frame takes the grid's width.
  if (CFrameWnd* frame = GetParentFrame(); frame && W > 0) {
    // Leaves room beside the columns for the frame's borders and the vertical scroll bar.
    const int width = W + 3 * GetSystemMetrics(SM_CXFRAME) + 2 * GetSystemMetrics(SM_CXVSCROLL);
    CRect fr;
    frame->GetWindowRect(&fr);
    frame->SetWindowPos(nullptr, 0, 0, width, fr.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame has just been resized, so the client area is measured again before anything is
    // placed in it.
    GetClientRect(&client);
  }
  m_background.MoveWindow(0, 0, client.Width(), 2 * h);
  m_title.MoveWindow(7, 5, client.Width(), h * 3 / 2);
  m_leftMargin = 5;
  const int y1 = 4 + 2 * h, y2 = y1 + h + 4;
  // The right column starts at half the grid's width, but never before two label widths, so it
  // keeps clear of the left column on a narrow grid.
  const int X = std::max(W / 2, 2 * L);
  const int xs[4] = {m_leftMargin, m_leftMargin, X, X}, ys[4] = {y1, y2, y1, y2};
  for (int i = 0; i < 4; ++i) {
    m_labels[i].MoveWindow(xs[i], ys[i], L, h);
    m_values[i].MoveWindow(xs[i] + L + 2, ys[i], L, h);
  }
  m_gridTop = y2 + h + 4;
  if (m_grid.m_hWnd) m_grid.MoveWindow(0, m_gridTop, client.Width(), std::max(0, static_cast<int>(client.Height()) - m_gridTop));
}

// Resizes only the grid and the strip's background. The grid's top comes from the last
// LayoutStrip, and the cached row count is dropped because the height may have changed.
void CPortfolioView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  m_rowsPerWindowValid = FALSE;
  if (m_grid.m_hWnd) m_grid.MoveWindow(0, m_gridTop, cx, std::max(0, cy - m_gridTop));
  if (m_background.m_hWnd) m_background.MoveWindow(0, 0, cx, 2 * m_textHeight);
}

void CPortfolioView::OnDestroy() {
  KillTimer(kRefreshTimer);
  // Done before the base class runs, so the document no longer sends row changes to a window that
  // is going away.
  if (CPortfolioDoc* d = GetDocument(); d && d->m_pView == this) d->m_pView = nullptr;
  CView::OnDestroy();
}

void CPortfolioView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  CView::OnActivateView(activate, activated, deactivated);
  // An edit that is still open when the view loses activation is abandoned; m_frozen is set by
  // CheckEditAllowed.
  if (!activate && m_frozen) Call(g::kCancelEdit, VTS_NONE);
}

void CPortfolioView::OnSetFocus(CWnd* old) {
  CView::OnSetFocus(old);
  if (!m_grid.m_hWnd) return;
  PutShort(g::kRepaint, 1);
  // The focus goes on to the grid, so that keys reach the cells and not the view's own window.
  m_grid.SetFocus();
}

// ----- Dispatch helpers

void CPortfolioView::PutLong(DISPID id, LONG v) {
  // This helper and the others below do nothing without a grid window, and they swallow exceptions
  // from the control, so one refused property does not stop a layout half way.
  if (!m_grid.m_hWnd) return;
  try {
    m_grid.SetProperty(id, VT_I4, v);
  } catch (...) {
  }
}

void CPortfolioView::PutShort(DISPID id, short v) {
  if (!m_grid.m_hWnd) return;
  try {
    // Passed as an int because SetProperty takes variable arguments, where a short is promoted
    // anyway.
    m_grid.SetProperty(id, VT_I2, static_cast<int>(v));
  } catch (...) {
  }
}

void CPortfolioView::PutBool(DISPID id, BOOL v) {
  if (!m_grid.m_hWnd) return;
  try {
    m_grid.SetProperty(id, VT_BOOL, v ? TRUE : FALSE);
  } catch (...) {
  }
}

void CPortfolioView::PutText(DISPID id, const char* v) {
  if (!m_grid.m_hWnd) return;
  try {
    m_grid.SetProperty(id, VT_BSTR, v ? v : "");
  } catch (...) {
  }
}

LONG CPortfolioView::GetLong(DISPID id) {
  LONG v = 0;
  if (!m_grid.m_hWnd) return 0;
  try {
    m_grid.GetProperty(id, VT_I4, &v);
  } catch (...) {
  }
  return v;
}

std::string CPortfolioView::GetText(DISPID id) {
  if (!m_grid.m_hWnd) return "";
  BSTR s = nullptr;
  try {
    m_grid.GetProperty(id, VT_BSTR, &s);
  } catch (...) {
  }
  // The text is copied before the control's string is freed. SysFreeString accepts null, so a
  // failed read needs no separate path.
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

std::string CPortfolioView::CellText(int row, int column) {
  // Rows and columns count from 1. Elsewhere -1 stands for a whole row or column, which has no
  // single text to return.
  if (!m_grid.m_hWnd || row < 1 || column < 1) return "";
  BSTR s = nullptr;
  try {
    m_grid.InvokeHelper(g::kCellText, DISPATCH_PROPERTYGET, VT_BSTR, &s, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4),
                        static_cast<LONG>(row), static_cast<LONG>(column));
  } catch (...) {
  }
  std::string out = s ? s : "";
  SysFreeString(s);
  return out;
}

void CPortfolioView::SetCellText(int row, int column, const char* text) {
  PutIndexed(g::kCellText, VTS_I4 VTS_I4 VTS_BSTR, static_cast<LONG>(row), static_cast<LONG>(column), text ? text : "");
}

// Writes through the grid's entry text. WriteTransactionRow uses this for numbers, and SetCellText
// for names, dates and symbols.
void CPortfolioView::SetCellEntry(int row, int column, const char* text) {
  PutIndexed(g::kEntryText, VTS_I4 VTS_I4 VTS_BSTR, static_cast<LONG>(row), static_cast<LONG>(column), text ? text : "");
}

// Fill, ApplyFont and the alignment and border calls act on the current selection, so callers
// select first. -1 for the columns selects whole rows, and -1 throughout selects the sheet.
void CPortfolioView::Select(int r1, int c1, int r2, int c2) {
  Call(g::kSelectRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4, static_cast<LONG>(r1), static_cast<LONG>(c1), static_cast<LONG>(r2),
       static_cast<LONG>(c2));
}

void CPortfolioView::SetActiveCell(int row, int column) {
  Call(g::kSetActiveCell, VTS_I4 VTS_I4, static_cast<LONG>(row), static_cast<LONG>(column));
}

// Both values are preset to 1, so a caller has a usable cell even if the grid gives no answer.
void CPortfolioView::GetActiveCell(LONG* row, LONG* column) {
  *row = 1;
  *column = 1;
  Call(g::kGetActiveCell, VTS_PI4 VTS_PI4, row, column);
}

void CPortfolioView::ClearGrid() {
  Call(g::kClearRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, LONG{-1}, LONG{-1}, LONG{-1}, LONG{-1}, static_cast<short>(1));
}

void CPortfolioView::Fill(COLORREF colour) {
  Call(g::kSetFill, VTS_I2 VTS_I4 VTS_I4, static_cast<short>(1), static_cast<LONG>(colour), LONG{0});
}

// Works on the current selection. FALSE sets only bold and italic, leaving the face and size as
// they are.
void CPortfolioView::ApplyFont(BOOL faceAndSize) {
  CPortfolioDoc* doc = GetDocument();
  if (faceAndSize) {
    PutText(g::kFontName, doc->m_fontFace);
    PutShort(g::kFontSize, static_cast<short>(doc->m_fontSize));
  }
  PutBool(g::kFontBold, doc->m_bold);
  PutBool(g::kFontItalic, doc->m_italic);
}

void CPortfolioView::Kick() {
  if (FrameServices* f = frameServices()) f->kickIdle();
}

// ----- Grid layout

int CPortfolioView::SetupGrid(CPFPage* page, int row) {
  if (!page) return 0;
  // A row of -1 lays out the whole sheet with headings, widths and column count. Any other row
  // gets only its number formats and alignment, which is how OnRowFormatMessage uses it.
  const bool whole = row == -1;
  if (whole) {
    const std::pair<DISPID, int> props[] = {{76, 1}, {58, 1}, {72, 0}, {15, 0}, {23, 0}, {1, 0}, {67, 0}, {97, 1}};
    for (auto [id, v] : props) PutBool(id, v);
    PutShort(25, 2);
    PutShort(6, 2);
    PutShort(g::kRepaint, 1);
    PutBool(27, FALSE);
    PutBool(26, FALSE);
    PutText(g::kTitle, app::applicationTitle().c_str());
    PutBool(75, FALSE);
  }
  int visible = 0;
  for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn()) {
    if (!c->m_visible) continue;
    // Counts visible columns only, so the number is the grid column and hidden ones leave no gap.
    ++visible;
    if (whole) PutIndexed(g::kHeaderText, VTS_I4 VTS_BSTR, static_cast<LONG>(visible), c->m_name.GetString());
    if (whole) Select(-1, visible, -1, visible);
    else Select(row, visible, row, visible);
    CString format = c->m_format;
    // The grid knows the plain number formats; grouped ones show as typed.
    if (format.Find('#') >= 0) format = "";
    PutText(g::kNumberFormat, format);
    Call(g::kSetAlignment, VTS_I2 VTS_BOOL VTS_I2 VTS_I2, static_cast<short>(c->m_align), FALSE, static_cast<short>(3),
         static_cast<short>(0));
    if (whole) {
      if (c->m_width > 0) PutIndexed(g::kColumnWidth, VTS_I4 VTS_I2, static_cast<LONG>(visible), static_cast<short>(c->m_width));
      else Call(g::kFitColumns, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL, LONG{-1}, static_cast<LONG>(visible), LONG{-1},
                static_cast<LONG>(visible), TRUE);
    }
  }
  // Set after the walk, when the number of visible columns is known.
  if (whole) PutLong(g::kColumnCount, visible);
  FormatGridBorders();
  return visible;
}

void CPortfolioView::FormatGridBorders() {
  if (!m_grid.m_hWnd) return;
  // The selection is saved as text and put back at the end, because the borders below need
  // selections of their own.
  const std::string sel = GetText(g::kSelectionText);
  const char* kBorders = VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I4;
  Select(-1, -1, -1, -1);
  // The whole sheet comes first; done after the red line, it would overwrite it.
  Call(g::kSetBorders, kBorders, short{-1}, short{-1}, short{1}, short{-1}, short{0}, short{0}, LONG{0}, LONG{0}, LONG{0}, LONG{0}, LONG{0});
  // The red line belongs to the Action column in the transaction modes and to Symbol in positions
  // mode.
  const int column = TransactionMode(GetDocument()->GetPageMode()) ? 1 : 2;
  Select(-1, column, -1, column);
  Call(g::kSetBorders, kBorders, short{-1}, short{-1}, short{2}, short{-1}, short{-1}, short{0}, LONG{0}, LONG{0},
       static_cast<LONG>(RGB(255, 0, 0)), LONG{0}, LONG{0});
  if (!sel.empty()) PutText(g::kSelectionText, sel.c_str());
}

void CPortfolioView::FormatSpecialRow(int row, int kind) {
  // Position rows and unknown kinds return here, before the selection is changed.
  if (kind != PF_ROW_ACCOUNT_HEADER && kind != PF_ROW_ACCOUNT_TOTALS && kind != PF_ROW_SEPARATOR) return;
  Select(row, -1, row, -1);
  if (kind == PF_ROW_SEPARATOR) {
    Fill(RGB(255, 255, 255));
  } else {
    Fill(kLightGreen);
    PutBool(g::kFontBold, TRUE);
    PutBool(g::kFontItalic, TRUE);
    if (kind == PF_ROW_ACCOUNT_TOTALS)
      Call(g::kSetAlignment, VTS_I2 VTS_BOOL VTS_I2 VTS_I2, short{4}, FALSE, short{3}, short{0});
  }
  const char* kBorders = VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I4;
  Call(g::kSetBorders, kBorders, short{-1}, short{-1}, short{1}, short{-1}, short{0}, short{0}, LONG{0}, LONG{0}, LONG{0}, LONG{0}, LONG{0});
}

void CPortfolioView::FormatRows(CPFPage* page, int row, BOOL applyFont) {
  if (!page) return;
  // With applyFont set, only the font is applied, to one row or, for a row of 0 or less, to the
  // whole sheet. Without it only special rows are coloured, and position rows keep what they have.
  if (applyFont) {
    if (row > 0) Select(row, -1, row, -1);
    else Select(-1, -1, -1, -1);
    ApplyFont(TRUE);
    return;
  }
  if (row <= 0) return;
  if (CPFObj* r = page->FindByRow(row)) {
    if (r->m_kind == PF_ROW_SEPARATOR) {
      Select(row, -1, row, -1);
      Fill(RGB(255, 255, 255));
    } else if (r->m_kind != PF_ROW_POSITION) {
      Select(row, -1, row, -1);
      Fill(kLightGreen);
      PutBool(g::kFontBold, TRUE);
      PutBool(g::kFontItalic, FALSE);
    }
  }
}

// Colours one row per entry of m_transIdByRow, where -1 is a header, -2 totals, -3 a separator and
// any other value a transaction. For -1, 11, 12, -2, row 1 is green, row 2 yellow, row 3 is left
// as it is, row 4 is green, and 4 is returned.
int CPortfolioView::ColourTransactionRows() {
  CPFPage* page = Page();
  if (!page) return 0;
  int row = 1;
  bool yellow = true;
  for (int32_t id : page->m_transIdByRow) {
    Select(row, -1, row, -1);
    if (id == -1 || id == -2) {
      Fill(kLightGreen);
      PutBool(g::kFontBold, TRUE);
      PutBool(g::kFontItalic, TRUE);
      if (id == -2) Call(g::kSetAlignment, VTS_I2 VTS_BOOL VTS_I2 VTS_I2, short{4}, FALSE, short{3}, short{0});
      // Striping starts again after a header or totals row, so the first transaction of each
      // account is yellow.
      yellow = true;
    } else if (id == -3) {
      Fill(RGB(255, 255, 255));
    } else {
      if (yellow) Fill(kLightYellow);
      yellow = !yellow;
    }
    ++row;
  }
  const int rows = row - 1;
  // Carries the stripes on over the empty rows down to the bottom of the window.
  for (const int bottom = BottomVisibleRow(); row <= bottom; ++row) {
    Select(row, -1, row, -1);
    if (yellow) Fill(kLightYellow);
    yellow = !yellow;
  }
  return rows;
}

// Account pages are striped by row number, so a row keeps its colour while the sheet scrolls. On
// the Summary page only the empty rows below the loaded transactions are striped, since the rows
// above get theirs from ColourTransactionRows.
void CPortfolioView::StripeVisibleRows() {
  CPFPage* page = Page();
  if (!page) return;
  const int top = TopVisibleRow(), bottom = BottomVisibleRow();
  if (!IsSummaryPage()) {
    for (int r = top; r <= bottom; ++r) {
      Select(r, -1, r, -1);
      // Even rows have their fill removed explicitly, because they may still carry one.
      if (r % 2 == 1) Fill(kLightYellow);
      else Call(g::kSetFill, VTS_I2 VTS_I4 VTS_I4, short{0}, LONG{0}, LONG{0});
    }
  } else if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS) {
    bool yellow = true;
    for (int r = static_cast<int>(page->m_transIdByRow.size()) + 1; r <= bottom; ++r) {
      Select(r, -1, r, -1);
      if (yellow) Fill(kLightYellow);
      yellow = !yellow;
    }
  }
}

std::string CPortfolioView::TitleText() const {
  CPFPage* page = Page();
  if (!page) return kPositionTitle;
  switch (page->m_viewMode) {
    case ID_PF_VIEW_ACCOUNT_TRANS:
      return std::string(kAccountTitle) + page->m_name.GetString();
    case ID_PF_VIEW_POSITION_TRANS: {
      // The grid calls are not const members, though they are used here only to read.
      auto* self = const_cast<CPortfolioView*>(this);
      LONG row = 1, column = 1;
      self->GetActiveCell(&row, &column);
      // The symbol comes from the active row, so the title depends on the active cell standing on
      // a filled row. ShowPositionTransactions activates the last one it wrote.
      return std::string(kSecurityTitle) + self->CellText(row, ColumnOfType(1));
    }
    default:
      return std::string(kPositionTitle) + page->m_name.GetString();
  }
}

void CPortfolioView::UpdateTitle() {
  CPFPage* page = Page();
  if (!page || !m_title.m_hWnd) return;
  std::string text = TitleText();
  // Only account pages have an account row to ask for the hypothetical flag; the Summary page
  // skips the query.
  if (page->m_accountID > 0) {
    CAccountSet* a = GetDocument()->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
    if (a && !a->IsEOF() && a->m_Hypo) text += " (Hypothetical)";
    if (a && a->IsOpen()) a->Close();
  }
  m_title.SetWindowText(text.c_str());
}

// ----- Loading rows

BOOL CPortfolioView::LoadPositions(LONG accountID, CPFPage* page, int* nextRow) {
  CPortfolioDoc* doc = GetDocument();
  // A counter, not a flag, because loads nest: ReloadPositions calls LoadSummaryPage, which calls
  // this. Every path out has to undo its own increment, or sheet changes would stay ignored.
  ++m_busy;
  // One read for the whole account: the positions come in the order of
  // their oldest open lot, each with its lots.
  std::vector<CPFItem> positions;
  doc->ReadPositions(accountID, positions);
  bool first = false;
  for (CPFItem& item : positions) {
    // The symbol is taken from the item here, before the item is moved into the row.
    CPFObj* row = page->AddRow(*nextRow, item.Symbol(), PF_ROW_POSITION);
    row->m_accountID = accountID;
    // The result tells whether a position was placed in row 1 of the sheet.
    if (*nextRow == 1) first = true;
    ++*nextRow;
    row->m_item = std::move(item);
    SetInitialPrice(row);
  }
  --m_busy;
  return first;
}

// The Summary page is rebuilt in any case; an account page is read again only when reload is set.
// Fonts and row heights are applied to the sheet either way.
void CPortfolioView::ReloadPositions(BOOL reload) {
  CPFPage* page = Page();
  if (!page) return;
  CPortfolioDoc* doc = GetDocument();
  ++m_busy;
  if (IsSummaryPage()) {
    LoadSummaryPage();
  } else if (reload && page->m_accountID >= 1) {
    CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
    if (a) {
      const bool active = !a->IsEOF();
      a->Close();
      // Requests are closed first, then the rows are dropped and the grid cleared, and only after
      // loading are the new rows requested.
      page->CloseRowRequests();
      page->ClearRows();
      ClearGrid();
      int next = 1;
      // If the query returns no account, the page is left empty.
      if (active) LoadPositions(page->m_accountID, page, &next);
      page->RequestRows();
      Select(1, ColumnOfType(1), 1, ColumnOfType(1));
      RefreshSheet();
    }
  }
  Select(-1, -1, -1, -1);
  ApplyFont(FALSE);
  Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, LONG{-1}, LONG{-1}, static_cast<short>(m_defaultRowHeight + 50), TRUE);
  ShowActiveRow(BottomVisibleRow(), 1);
  --m_busy;
}

// Replaces a page's rows without clearing or laying out the grid itself, unlike ReloadPositions.
void CPortfolioView::ReloadPagePositions(CPFPage* page) {
  if (!page) return;
  page->CloseRowRequests();
  page->ClearRows();
  int next = 1;
  LoadPositions(page->m_accountID, page, &next);
  page->RequestRows();
}

void CPortfolioView::LoadAccountTransactions(LONG accountID, CPFPage* page, int* nextRow, const char* symbol,
                                             BOOL check) {
  CPortfolioDoc* doc = GetDocument();
  ++m_busy;
  // Callers that have already looked the account up pass FALSE and save a second query.
  if (check) {
    CAccountSet* a = doc->QueryAccounts(0, accountID, nullptr, TRUE);
    const bool active = a && !a->IsEOF();
    if (a && a->IsOpen()) a->Close();
    if (!active) {
      // The early return has to undo the increment as well.
      --m_busy;
      return;
    }
  }
  CTransSet* s = doc->QueryTransactions(accountID, symbol, portfolio::kAnyTransType);
  // The rows are copied out and the set closed before any are written, because writing a sale runs
  // a further query for its lot.
  std::vector<CTransaction> rows;
  if (s) {
    for (; !s->IsEOF(); s->MoveNext()) {
      CTransaction t;
      s->CopyTo(t);
      rows.push_back(t);
    }
    s->Close();
  }
  for (const CTransaction& t : rows) {
    WriteTransactionRow(t, *nextRow);
    // Grows together with nextRow, so the entry for sheet row n is at index n - 1.
    page->m_transIdByRow.push_back(t.TransID);
    ++*nextRow;
  }
  --m_busy;
}

void CPortfolioView::WriteTransactionRow(const CTransaction& t, int row) {
  CPFPage* page = Page();
  if (!page) return;
  CPortfolioDoc* doc = GetDocument();
  // Deposits and withdrawals keep their amount in Price. The price column therefore shows 0 for
  // them and the amount column shows Price itself.
  const bool cash = t.TransType == portfolio::kDeposit || t.TransType == portfolio::kWithdrawal;
  int column = 0;
  for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn()) {
    if (!c->m_visible) continue;
    ++column;
    switch (c->m_valueType) {
      case 20:
        SetCellText(row, column, GetTransTypeName(t.TransType));
        break;
      case 18:
        SetCellText(row, column, t.Date.Format("%m/%d/%Y"));
        break;
      case 19:
        SetCellText(row, column, t.Time.Format("%H:%M:%S"));
        break;
      case 1:
        SetCellText(row, column, t.Symbol);
        break;
      case 2:
        SetCellEntry(row, column, FormatDecimal(t.Quantity, 8, 0));
        break;
      case 4:
        SetCellEntry(row, column, FormatDecimal(cash ? 0 : t.Price, 4, 2));
        break;
      case 13:
        // A trade of 100 with multiplier 1 at 25.50 gives 2550; the commission is not part of this
        // figure and has its own column.
        SetCellEntry(row, column, FormatDecimal(cash ? t.Price : t.Quantity * t.Multiplier * t.Price, 4, 2));
        break;
      case 15:
        SetCellEntry(row, column, FormatDecimal(t.Commission, 2, 0));
        break;
      case 8:
        // Only trades that close a lot have a realized result. MasterTrans names that lot; if it
        // cannot be found, the cell stays empty and nothing is added to the sum.
        if (t.TransType == portfolio::kSell || t.TransType == portfolio::kBuyShort) {
          // The lot through a set of its own, so the walk's set stays put.
          CTransSet lotSet(&doc->Database());
          if (CTransSet* lot = doc->QueryTransactionByID(t.MasterTrans, &lotSet); lot && !lot->IsEOF()) {
            CTransaction l;
            lot->CopyTo(l);
            const double pl = portfolio::RealizedPL(t, l);
            SetCellEntry(row, column, FormatDecimal(pl, 4, 2));
            // The running sum for the account: LoadSummaryPage zeroes it before each account and
            // writes it into the totals row.
            page->m_realized += pl;
          }
          if (lotSet.IsOpen()) lotSet.Close();
        }
        break;
      default:
        break;
    }
  }
}

void CPortfolioView::ShowAccountTransactions() {
  CPFPage* page = Page();
  if (!page) return;
  ++m_busy;
  ClearGrid();
  SetupGrid(page, -1);
  int next = 1;
  if (IsSummaryPage()) {
    // LoadSummaryPage returns the last row used, while the other branch leaves next at the first
    // free row. Adding 1 makes both mean the same.
    next = LoadSummaryPage() + 1;
  } else {
    page->m_transIdByRow.clear();
    LoadAccountTransactions(page->m_accountID, page, &next, nullptr, TRUE);
  }
  Select(-1, -1, -1, -1);
  ApplyFont(FALSE);
  Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, LONG{-1}, LONG{-1}, static_cast<short>(m_defaultRowHeight + 50), TRUE);
  FormatGridBorders();
  // The last row written, or row 1 when nothing was written.
  const int last = std::max(1, next - 1);
  Select(last, 1, last, 1);
  SetActiveCell(last, 1);
  --m_busy;
}

void CPortfolioView::ShowPositionTransactions(const char* symbol) {
  CPFPage* page = Page();
  if (!page) return;
  CPortfolioDoc* doc = GetDocument();
  ++m_busy;
  ClearGrid();
  SetupGrid(page, -1);
  int next = 1;
  CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  const bool active = a && !a->IsEOF();
  if (a && a->IsOpen()) a->Close();
  if (active) {
    page->m_transIdByRow.clear();
    // The account was checked just above, so the loader is told not to check again.
    LoadAccountTransactions(page->m_accountID, page, &next, symbol, FALSE);
  }
  Select(-1, -1, -1, -1);
  ApplyFont(FALSE);
  Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, LONG{-1}, LONG{-1}, static_cast<short>(m_defaultRowHeight + 50), TRUE);
  m_currentSheet = page->m_index;
  FormatGridBorders();
  const int last = std::max(1, next - 1);
  Select(last, 1, last, 1);
  SetActiveCell(last, 1);
  --m_busy;
}

// Builds one block per account: header, content, totals, with a separator before every block but
// the first. Two accounts with 2 and 1 positions take rows 1 to 4 and 6 to 8, with the separator
// in row 5, and 8 is returned. In positions mode the blocks become page rows; in the other modes
// they are written straight into the grid and recorded in m_transIdByRow.
int CPortfolioView::LoadSummaryPage() {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page) return 0;
  ++m_busy;
  page->m_realizedAll = 0;
  ClearGrid();
  SetupGrid(page, -1);
  struct Account {
    LONG id;
    CString name;
    BOOL hypo;
  };
  // The accounts are copied and the set closed first, as loading each one runs queries of its own.
  std::vector<Account> accounts;
  if (CAccountSet* a = doc->QueryAccounts(doc->m_PortfolioID, 0, nullptr, TRUE)) {
    for (; !a->IsEOF(); a->MoveNext()) accounts.push_back({a->m_AccountID, a->m_AcctName, a->m_Hypo});
    a->Close();
  }
  int next = 1;
  const bool positions = page->m_viewMode == ID_PF_VIEW_POSITIONS;
  if (positions) {
    // The old rows' requests are closed before the rows go.
    page->CloseRowRequests();
    page->ClearRows();
  } else {
    page->m_transIdByRow.clear();
  }
  for (size_t i = 0; i < accounts.size(); ++i) {
    const Account& acc = accounts[i];
    const CString header = acc.hypo ? acc.name + " (Hypothetical)" : acc.name;
    if (positions) {
      if (i > 0) page->AddRow(next++, "", PF_ROW_SEPARATOR)->m_accountID = acc.id;
      auto* info = new AccRowInfo;
      info->m_accountID = acc.id;
      info->m_headerRow = next;
      CPFObj* h = page->AddRow(next++, "", PF_ROW_ACCOUNT_HEADER);
      h->m_accountID = acc.id;
      // A header row shows its caption through the symbol, as does the totals row below.
      h->SetSymbol(header);
      LoadPositions(acc.id, page, &next);
      info->m_totalsRow = next;
      CPFObj* t = page->AddRow(next++, "", PF_ROW_ACCOUNT_TOTALS);
      t->m_accountID = acc.id;
      t->SetSymbol("Totals");
      // The page owns this object from here on; ClearRows deletes it.
      page->m_accountRows.push_back(info);
    } else {
      if (i > 0) {
        // The separator leaves its sheet row empty but still needs an entry, to keep ids and rows
        // in step.
        page->m_transIdByRow.push_back(-3);
        ++next;
      }
      SetCellText(next, 1, header);
      page->m_transIdByRow.push_back(-1);
      ++next;
      page->m_realized = 0;
      LoadAccountTransactions(acc.id, page, &next, nullptr, FALSE);
      SetCellText(next, 1, "Totals");
      const int realized = ColumnOfType(8);
      SetCellEntry(next, realized, FormatDecimal(page->m_realized, 4, 2));
      page->m_transIdByRow.push_back(-2);
      page->m_realizedAll += page->m_realized;
      ++next;
    }
  }
  if (positions) {
    // One request for all accounts once the rows are complete, after which every row is marked and
    // repainted.
    page->RequestRows();
    page->MarkAllRows();
    MarkRowsForRepaint();
  }
  --m_busy;
  return next - 1;
}

// Lays the sheet out afresh and puts the active cell back where it was. Headings are written but
// no row contents, so the rows still have to be painted.
void CPortfolioView::RebuildSheet() {
  CPFPage* page = Page();
  if (!page) return;
  LONG row = 1, column = 1;
  GetActiveCell(&row, &column);
  ClearGrid();
  Select(-1, -1, -1, -1);
  ApplyFont(TRUE);
  Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, LONG{-1}, LONG{-1}, static_cast<short>(m_defaultRowHeight + 50), TRUE);
  SetupGrid(page, -1);
  Select(1, ColumnOfType(1), 1, ColumnOfType(1));
  SetActiveCell(row, column);
}

// Redraws the sheet in its current mode. Positions are only queued for a repaint from the rows in
// memory, while the two transaction modes read the database again.
void CPortfolioView::RefreshSheet() {
  CPFPage* page = Page();
  if (!page) return;
  ClearGrid();
  Select(-1, -1, -1, -1);
  ApplyFont(TRUE);
  Call(g::kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, LONG{-1}, LONG{-1}, static_cast<short>(m_defaultRowHeight + 50), TRUE);
  switch (page->m_viewMode) {
    case ID_PF_VIEW_ACCOUNT_TRANS:
      ShowAccountTransactions();
      break;
    case ID_PF_VIEW_POSITION_TRANS:
      ShowPositionTransactions(page->m_positionSymbol);
      break;
    default:
      SetupGrid(page, -1);
      MarkRowsForRepaint();
      Select(1, ColumnOfType(1), 1, ColumnOfType(1));
      break;
  }
}

// Differs from RefreshSheet in positions mode, where it may read the rows again and also brings
// the title and totals up to date.
void CPortfolioView::ReloadCurrentMode(BOOL reload) {
  CPFPage* page = Page();
  if (!page) return;
  switch (page->m_viewMode) {
    case ID_PF_VIEW_ACCOUNT_TRANS:
      ShowAccountTransactions();
      break;
    case ID_PF_VIEW_POSITION_TRANS:
      ShowPositionTransactions(page->m_positionSymbol);
      break;
    default:
      ReloadPositions(reload);
      UpdateTitle();
      RecalcTotals();
      break;
  }
}

// ----- Rows and cells

BOOL CPortfolioView::IsSummaryPage() const {
  CPFPage* p = Page();
  return p && p->m_accountID == -1;
}

// Position among the visible columns, from 1. With all columns visible, type 1 is column 2 in
// positions mode and column 4 in the transaction modes. A missing or hidden type also gives 1. It
// restarts the page's column cursor, so it must not be called inside a column walk.
int CPortfolioView::ColumnOfType(int type) const {
  CPFPage* p = Page();
  if (!p) return 1;
  int n = 0;
  for (CPFColInfo* c = p->FirstColumn(); c; c = p->NextColumn()) {
    if (!c->m_visible) continue;
    ++n;
    if (c->m_valueType == type) return n;
  }
  return 1;
}

int CPortfolioView::TopVisibleRow() { return m_grid.m_hWnd ? std::max<LONG>(1, GetLong(g::kFirstVisibleRow)) : 1; }

int CPortfolioView::RowsPerWindow() {
  // Kept until OnSize marks it out of date.
  if (m_rowsPerWindowValid) return m_rowsPerWindow;
  CRect r;
  GetClientRect(&r);
  short twips = 255;
  if (m_grid.m_hWnd) {
    try {
      m_grid.InvokeHelper(g::kRowHeight, DISPATCH_PROPERTYGET, VT_I2, &twips, reinterpret_cast<const BYTE*>(VTS_I4), LONG{1});
    } catch (...) {
    }
  }
  CClientDC dc(this);
  const int dpi = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
  // At 96 dpi a row of 255 twips is 17 pixels, plus 1 for its line. A client height of 400 then
  // gives 400 / 18 = 22, less 1, so 21; the result is never below 1.
  m_rowsPerWindow = std::max(1, static_cast<int>(r.Height()) / (twips * dpi / 1440 + 1) - 1);
  m_rowsPerWindowValid = TRUE;
  return m_rowsPerWindow;
}

int CPortfolioView::BottomVisibleRow() { return TopVisibleRow() + RowsPerWindow(); }

// Counts down column 2 and stops at the first empty cell, so filled rows below a gap are not
// counted.
int CPortfolioView::CountFilledRows() {
  int n = 0;
  while (!CellText(n + 1, 2).empty()) ++n;
  return n;
}

BOOL CPortfolioView::ActiveRowHasItem() {
  CPFPage* page = Page();
  if (!page) return FALSE;
  LONG row = 1, column = 1;
  GetActiveCell(&row, &column);
  // Headers, totals and separators have negative ids and do not count as items here. In positions
  // mode any row of the page counts, whatever its kind.
  if (TransactionMode(page->m_viewMode))
    return row >= 1 && row <= static_cast<LONG>(page->m_transIdByRow.size()) && page->m_transIdByRow[row - 1] > 0;
  return page->FindByRow(row) != nullptr;
}

BOOL CPortfolioView::PageHasRows() {
  CPFPage* page = Page();
  if (!page) return FALSE;
  if (TransactionMode(page->m_viewMode)) return !page->m_transIdByRow.empty();
  return page->GetRowCount() > 0;
}

// Parks the active cell just outside the rows shown, or goes to a wanted row below them. With rows
// 1 to 20 shown, a wanted row of 30 makes 31 active, and one of 5 makes 25 active; if the window
// starts at row 8, 5 gives row 7.
void CPortfolioView::ShowActiveRow(int wanted, int column) {
  const int top = TopVisibleRow(), bottom = BottomVisibleRow();
  int target;
  if (wanted >= 0 && wanted > bottom) target = wanted + 1;
  else if (top > 1) target = top - 1;
  else target = bottom + 5;
  Select(target, column, target, column);
  SetActiveCell(target, column);
  // A cell parked outside the window leaves the rows shown where they were
  // (the grid scrolls to an active cell).
  if (wanted < 0 || wanted <= bottom) PutLong(g::kFirstVisibleRow, top);
}

// Each view mode remembers its own top row, so switching modes and back can return to the same
// place.
void CPortfolioView::SaveTopRow() {
  if (CPFPage* p = Page()) m_topRows[ModeSlot(p->m_viewMode)] = TopVisibleRow();
}

void CPortfolioView::RestoreTopRow() {
  if (CPFPage* p = Page()) PutLong(g::kFirstVisibleRow, m_topRows[ModeSlot(p->m_viewMode)]);
}

// ----- Grid events

BOOL CPortfolioView::CheckSheetChange() {
  // Sheet changes made by the program itself are ignored; only the user's go further.
  if (m_busy) return TRUE;
  const int sheet = static_cast<int>(GetLong(g::kCurrentSheet));
  if (sheet == m_currentSheet || sheet < 1) return TRUE;
  m_currentSheet = sheet;
  // SelectPage may change the grid's sheet in turn, so it runs under the guard too.
  ++m_busy;
  GetDocument()->SelectPage(sheet, TRUE);
  --m_busy;
  // FALSE keeps an account page's position rows as they are; the Summary page and the transaction
  // modes load theirs again.
  ReloadCurrentMode(FALSE);
  FormatGridBorders();
  // Colours come last, since they need the ids and rows that the reload has just written.
  if (IsSummaryPage() && TransactionMode(GetDocument()->GetPageMode())) ColourTransactionRows();
  Kick();
  return TRUE;
}

// Setting *cancel to 1 refuses the edit; the return value is TRUE either way.
BOOL CPortfolioView::CheckEditAllowed(BSTR*, short* cancel) {
  CPFPage* page = Page();
  if (!page) return TRUE;
  const int limit = static_cast<int>(g_appDataServiceRights.GetEntitlementLimit(static_cast<ServiceLimit>(9)));
  LONG row = 1, column = 1;
  GetActiveCell(&row, &column);
  // A limit of -1 means no limit. Only an empty cell is refused, because editing a filled one does
  // not add a symbol.
  if (limit != -1 && page->GetRowCount() >= limit && CellText(row, column).empty()) {
    CString text;
    text.Format("Only %d symbols are allowed per page in %s. You must edit one of the existing symbols or remove one "
                "of the existing symbols before adding new one.",
                limit, app::applicationTitle().c_str());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    *cancel = 1;
    return TRUE;
  }
  m_frozen = TRUE;
  int n = 0;
  CPFColInfo* found = nullptr;
  for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn()) {
    if (!c->m_visible) continue;
    if (++n == column) found = c;
  }
  // Refused when the column is not editable, which is how BuildColumns sets them up, or when the
  // row already holds an item.
  if (found && (!found->m_editable || page->FindByRow(row))) {
    // Taken back because no edit begins; otherwise OnActivateView would later cancel an edit that
    // does not exist.
    m_frozen = FALSE;
    *cancel = 1;
    return TRUE;
  }
  Select(row, column, row, column);
  PutLong(g::kTextColour, 0);
  return TRUE;
}

BOOL CPortfolioView::EndEditCheck(BSTR*, short*) {
  if (!m_grid.m_hWnd) m_frozen = FALSE;
  return TRUE;
}

BOOL CPortfolioView::Unfreeze() {
  m_frozen = FALSE;
  return TRUE;
}

// A renamed sheet counts as a change to the document. The grid's own modified mark is reset, as
// the document keeps track of it.
BOOL CPortfolioView::MarkModifiedFromGrid() {
  if (Page()) GetDocument()->SetModifiedFlag(TRUE);
  PutBool(g::kModified, FALSE);
  return TRUE;
}

BOOL CPortfolioView::RestripeVisibleRows() {
  // The grid can raise events before OnInitialUpdate has tied this view to the document or after
  // it has been untied, hence the test of m_pView.
  if (GetDocument() && GetDocument()->m_pView == this && TransactionMode(GetDocument()->GetPageMode()))
    StripeVisibleRows();
  return TRUE;
}

BOOL CPortfolioView::ShowContextMenu(short button, short, LONG x, LONG y) {
  // Button 2 is the right one; other buttons are left to the grid.
  if (button != 2) return TRUE;
  CMenu menu;
  if (!menu.LoadMenu(kRightClickMenu)) return TRUE;
  CMenu* popup = menu.GetSubMenu(0);
  CPoint pt(x, y);
  // The event gives positions relative to the grid, while TrackPopupMenu needs screen coordinates.
  m_grid.ClientToScreen(&pt);
  // The main window receives the chosen command, so it takes the usual route to the active view;
  // this view is used when there is no main window.
  CWnd* target = AfxGetMainWnd() ? AfxGetMainWnd() : this;
  if (popup) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, target);
  return TRUE;
}

LRESULT CPortfolioView::OnRowFormatMessage(WPARAM row, LPARAM pageValue) {
  auto* page = reinterpret_cast<CPFPage*>(pageValue);
  // The pointer is compared with the current page before it is used, so a message for a page no
  // longer shown is dropped.
  if (!page || page != Page()) return 0;
  LONG r = 1, c = 1;
  // The formatting below moves the selection, so the active cell is read first and restored
  // afterwards.
  GetActiveCell(&r, &c);
  SetupGrid(page, static_cast<int>(row));
  FormatRows(page, static_cast<int>(row), TRUE);
  SetActiveCell(r, c);
  return 0;
}
