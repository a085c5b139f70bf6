/*
 * Shows ticks as rows of a report list under a symbol edit box and passes the user's symbol on to
 * the document. The document steers the view through the hints of OnUpdate; ticks come in through
 * AddTicks, which filters them by kind and has AddTickRow write each row. A typed or dropped
 * symbol leads to the same sequence on the document: Stop, SetSymbol, Restart. The Type column
 * comes and goes with the display mask, and m_hasType must follow it, since AddTickRow relies on
 * that flag.
 */
#include "realtime/tsview.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calendar/date.h"
#include "calendar/pricerecordref.h"
#include "rt/cache/fractrep.h"
#include "rt/rttypes.h"

IMPLEMENT_DYNCREATE(CTSView, CView)

BEGIN_MESSAGE_MAP(CTSView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_CHAR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_UPDATE_COMMAND_UI(CTSDoc::kProperties, OnUpdateProperties)
END_MESSAGE_MAP()

namespace {

struct ColumnSpec {
  const char* header;
  int format;
  int width;
};
// Widths of a list made with the Type column; without it the last three
// are one pixel narrower.
const ColumnSpec kColumns[6] = {
    {"Date", LVCFMT_LEFT, 64},    {"Time", LVCFMT_LEFT, 64},    {"Type", LVCFMT_CENTER, 45},
    {"Price", LVCFMT_RIGHT, 65}, {"Volume", LVCFMT_RIGHT, 65}, {"Change", LVCFMT_RIGHT, 65},
};

// Returns an empty string for a column that does not exist. HasTypeColumn and AddTypeColumn
// recognise columns by their headings, so a heading changed in kColumns must be changed there too.
std::string columnTitle(const CListCtrl& list, int column) {
  char text[32] = "";
  LVCOLUMN c{};
  c.mask = LVCF_TEXT;
  c.pszText = text;
  c.cchTextMax = sizeof text;
  if (!list.GetColumn(column, &c)) return {};
  return text;
}

}  // namespace

CTSView::CTSView() = default;
CTSView::~CTSView() = default;

// ----- Creation and layout ----------------------------------------------------

int CTSView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  LoadRTServer(1, 0);
  const CRect none(0, 0, 0, 0);
  if (!m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_ALIGNLEFT | LVS_NOSORTHEADER,
                     none, this, kListId))
    return -1;
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  SetupColumns();
  int h = 13;
  if (CFont* font = m_list.GetFont()) {
    LOGFONT lf{};
    if (font->GetLogFont(&lf) && lf.lfHeight) h = std::abs(static_cast<int>(lf.lfHeight));
  }
  m_editRect = CRect(3, 3, 3 + 10 * h, 3 + 3 * h / 2 + 4);
  m_symbolEdit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_UPPERCASE | ES_AUTOHSCROLL, m_editRect, this,
                      kSymbolEditId);
  m_symbolEdit.SetFont(m_list.GetFont());
  const CRect arrow(m_editRect.right + 9, 3, m_editRect.right + 25, m_editRect.bottom);
  HICON up = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconUp));
  HICON down = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconDown));
  // Both arrows take the same rectangle and are created hidden, so neither shows until a direction
  // hint arrives. If an icon fails to load, a letter stands in for it.
  m_upArrow.Create(up ? "" : "U", WS_CHILD | SS_CENTERIMAGE | (up ? SS_ICON : SS_CENTER), arrow, this, kUpArrowId);
  m_downArrow.Create(down ? "" : "D", WS_CHILD | SS_CENTERIMAGE | (down ? SS_ICON : SS_CENTER), arrow, this,
                     kDownArrowId);
  if (up) m_upArrow.SetIcon(up);
  if (down) m_downArrow.SetIcon(down);
  m_symbolEdit.SetFocus();
  m_dropTarget.Register(this);
  return 0;
}

void CTSView::SetupColumns() {
  CTSDoc* doc = GetDocument();
  const bool withType = !doc || !CTSDoc::SingleKind(doc->GetDisplayMask());
  m_hasType = withType;
  int at = 0;
  for (int i = 0; i < 6; ++i) {
    if (i == kType && !withType) continue;
    const int width = withType || i < kType ? kColumns[i].width : kColumns[i].width - 1;
    // Each column keeps its logical number as its sub-item, so that the
    // cells stay with their columns whether or not Type is shown.
    m_list.InsertColumn(at++, kColumns[i].header, kColumns[i].format, width, i);
  }
}

void CTSView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CTSDoc* doc = GetDocument();
  if (!doc) return;
  m_symbolEdit.SetWindowText(doc->GetSymbol());
  PlaceSymbolEdit();
  CWordArray widths;
  doc->GetColumnWidths(widths);
  const int columns = m_list.GetColumnCount();
  // Saved widths go by list position, not by logical column. With fewer widths than columns, the
  // remaining columns keep what SetupColumns gave them; surplus widths are ignored.
  for (int i = 0; i < widths.GetSize() && i < columns; ++i) m_list.SetColumnWidth(i, widths[i]);
  FitFrameToColumns();
  LayoutList();
}

void CTSView::LayoutList() {
  if (!m_list.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  CRect edit;
  m_symbolEdit.GetWindowRect(&edit);
  ScreenToClient(&edit);
  // An edit box moved out of view has a negative bottom, and the list then takes its place: a box
  // from 3 to 26 puts the list at 29, the same box at -26 to -3 puts it at 0.
  const int top = std::max(0, static_cast<int>(edit.bottom) + 3);
  m_list.MoveWindow(0, top, client.Width(), std::max(0, static_cast<int>(client.bottom) - top));
}

void CTSView::PlaceSymbolEdit() {
  CTSDoc* doc = GetDocument();
  if (!doc || !m_symbolEdit.m_hWnd) return;
  CRect edit;
  m_symbolEdit.GetWindowRect(&edit);
  ScreenToClient(&edit);
  const int shift = edit.Height() + 6;
  auto move = [&](CWnd& w, int dy) {
    CRect r;
    w.GetWindowRect(&r);
    ScreenToClient(&r);
    w.MoveWindow(r.left, r.top + dy, r.Width(), r.Height());
  };
  // The sign of edit.top records whether the box is in view, so a repeated call moves nothing. A
  // box 23 pixels high shifts by 29: its top goes from 3 to -26 and later back to 3.
  if (doc->GetShowSymbolEdit() && edit.top < 0) {
    move(m_symbolEdit, shift);
    move(m_upArrow, shift);
    move(m_downArrow, shift);
  } else if (!doc->GetShowSymbolEdit() && edit.top >= 0) {
    move(m_symbolEdit, -shift);
    move(m_upArrow, -shift);
    move(m_downArrow, -shift);
  }
  LayoutList();
}

void CTSView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  LayoutList();
}

BOOL CTSView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CRect edit;
  m_symbolEdit.GetWindowRect(&edit);
  ScreenToClient(&edit);
  auto line = [&](int y, int colour) { dc->FillSolidRect(0, y, client.Width(), 1, ::GetSysColor(colour)); };
  line(0, COLOR_BTNHIGHLIGHT);
  // These lines lie in the gap that LayoutList leaves between box and list. With the box moved out
  // of view they fall at negative y and do not show.
  line(edit.bottom + 1, COLOR_BTNSHADOW);
  line(edit.bottom + 2, COLOR_BTNHIGHLIGHT);
  return TRUE;
}

void CTSView::FitFrameToColumns() {
  CFrameWnd* frame = GetParentFrame();
  if (!frame || !m_list.m_hWnd) return;
  int width = ::GetSystemMetrics(SM_CXVSCROLL);
  const int columns = m_list.GetColumnCount();
  for (int i = 0; i < columns; ++i) width += m_list.GetColumnWidth(i);
  CRect client;
  GetClientRect(&client);
  CRect want(0, 0, width, client.Height());
  CRect view;
  GetWindowRect(&view);
  CRect frameRect;
  frame->GetWindowRect(&frameRect);
  // The frame's border around the view stays as it is.
  const int extraX = frameRect.Width() - view.Width();
  const int extraY = frameRect.Height() - view.Height();
  // CalcWindowRect turns the wanted client size into the view's outer size; extraX and extraY were
  // measured between outer sizes, so they can be added to it.
  CalcWindowRect(&want);
  frame->SetWindowPos(nullptr, 0, 0, want.Width() + extraX, want.Height() + extraY,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ----- Columns ----------------------------------------------------------------

bool CTSView::HasTypeColumn() const { return m_list.m_hWnd && columnTitle(m_list, 2) == "Type"; }

std::string CTSView::CellText(int row, int logical) const {
  return m_list.m_hWnd ? m_list.GetItemText(row, logical).GetString() : std::string();
}

// Without Type the columns after it stand one place further left: kPrice (3) is list column 2 and
// kChange (5) is 4.
int CTSView::ColumnIndex(int logical) const {
  if (HasTypeColumn()) return logical;
  if (logical == kType) return -1;
  return logical < kType ? logical : logical - 1;
}

void CTSView::RemoveTypeColumn() {
  if (!HasTypeColumn()) return;
  m_list.DeleteColumn(2);
  m_hasType = false;
  FitFrameToColumns();
}

void CTSView::AddTypeColumn() {
  // Price in place 2 proves that Type is missing, so a repeated hint does not add the column
  // twice.
  if (!m_list.m_hWnd || columnTitle(m_list, 2) != "Price") return;
  m_list.InsertColumn(2, "Type", LVCFMT_CENTER, kTypeWidth, kType);
  m_hasType = true;
  FitFrameToColumns();
}

// ----- Update hints -----------------------------------------------------------

void CTSView::setColumnWidths() {
  CTSDoc* doc = GetDocument();
  // The widths are gathered in list order, five of them while Type is hidden, because
  // OnInitialUpdate applies them in that order. OnUpdate has already checked the document.
  CWordArray widths;
  const int columns = m_list.GetColumnCount();
  for (int i = 0; i < columns; ++i) widths.Add(static_cast<WORD>(m_list.GetColumnWidth(i)));
  doc->SetColumnWidths(widths);
}

// The object argument is not a CObject here: kHintSymbol passes a character pointer, where null
// clears the box, and kHintDirection passes a number, where 1 means up and anything else down. It
// must not be used as an object. Hint 0, which the framework sends on the initial update, does
// nothing.
void CTSView::OnUpdate(CView* sender, LPARAM hint, CObject* object) {
  CTSDoc* doc = GetDocument();
  if (sender == this || hint == 0 || !doc || !m_list.m_hWnd) return;
  switch (hint) {
    case CTSDoc::kHintClear:
      m_list.DeleteAllItems();
      break;
    case CTSDoc::kHintSymbol:
      m_symbolEdit.SetWindowText(object ? reinterpret_cast<const char*>(object) : "");
      PlaceSymbolEdit();
      break;
    case CTSDoc::kHintStartTimer:
      StartTimer();
      break;
    case CTSDoc::kHintStopTimer:
      StopTimer();
      break;
    case CTSDoc::kHintColumnWidths:
      setColumnWidths();
      break;
    case CTSDoc::kHintColumns:
      if (CTSDoc::SingleKind(doc->GetDisplayMask()))
        RemoveTypeColumn();
      else
        AddTypeColumn();
      break;
    case CTSDoc::kHintDirection:
      if (doc->GetShowSymbolEdit()) showArrow(reinterpret_cast<intptr_t>(object) == 1);
      break;
    default:
      break;
  }
}

void CTSView::showArrow(bool up) {
  CStatic& want = up ? m_upArrow : m_downArrow;
  CStatic& other = up ? m_downArrow : m_upArrow;
  // Repeated hints for the same direction end here without a repaint. Otherwise the other arrow is
  // hidden first, as both occupy one place.
  if (want.IsWindowVisible()) return;
  other.ShowWindow(SW_HIDE);
  want.ShowWindow(SW_SHOW);
}

int CTSView::ArrowShown() const {
  if (m_upArrow.m_hWnd && m_upArrow.IsWindowVisible()) return 1;
  if (m_downArrow.m_hWnd && m_downArrow.IsWindowVisible()) return 0;
  return -1;
}

// ----- Ticks ------------------------------------------------------------------

std::string CTSView::priceText(double price, bool change) {
  // Works with the display type, fraction format and rounding that AddTicks fetched last, so a row
  // added before any batch uses the member defaults. Only a change above zero gets a plus sign.
  CDoubleToFractRep& rep = m_rep;
  const auto type = static_cast<E_DISPTYPE>(m_displayType);
  if (m_rounding == 0)
    rep.FindNumeralRepRound(price, type);
  else
    rep.FindNumeralRepTrunc(price, type);
  char buffer[64] = "";
  rep.Format(m_fractionFormat == 0 ? "%L" : "%S", buffer, sizeof buffer);
  if (change && price > 0) return std::string("+") + buffer;
  return buffer;
}

bool CTSView::AddTicks(int count, bool newTicks, int, const TICKREC* records) {
  CTSDoc* doc = GetDocument();
  if (!doc || !m_list.m_hWnd) return true;
  const TimeZoneCode zone = doc->GetTimeZone();
  const uint8_t mask = doc->GetDisplayMask();
  const int keep = doc->GetKeepCount();
  int32_t status = 0;
  double previousClose = doc->GetSecPrevClose(&status);
  if (status < 0) previousClose = 0;
  doc->GetDisplayOptions(m_displayType, m_fractionFormat, m_rounding);
  m_rep.SetFractFormat(static_cast<E_FRACTFORMAT>(m_fractionFormat));
  m_rep.SetRounding(static_cast<E_ROUNDING>(m_rounding));
  auto shown = [mask](uint8_t kind) {
    switch (kind) {
      case 0: return (mask & 4) != 0;
      case 1: return (mask & 1) != 0;
      case 2: return (mask & 2) != 0;
      default: return true;
    }
  };
  if (!records) count = 0;
  if (!newTicks) {
    CWaitCursor wait;
    m_list.SetRedraw(FALSE);
    for (int i = 0; i < count; ++i) {
      // Rows already in the list count towards the limit, and ticks that the mask hides do not:
      // with keep 100 and 80 rows present, a batch adds at most 20. A keep count of 0 means no
      // limit.
      if (keep != 0 && m_list.GetItemCount() >= keep) break;
      if (!shown(records[i].attribute)) continue;
      AddTickRow(m_list.GetItemCount(), records[i], previousClose, zone, records[i].attribute);
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    m_list.UpdateWindow();
    return true;
  }
  // Each tick goes in at row 0 and pushes the previous one down, so the last record of the batch
  // ends on top. The batch must therefore run from oldest to newest.
  for (int i = 0; i < count; ++i)
    if (shown(records[i].attribute)) AddTickRow(0, records[i], previousClose, zone, records[i].attribute);
  // Trims from the bottom, where the oldest rows are: with keep 100 and 103 rows, rows 102, 101
  // and 100 go.
  if (keep != 0)
    for (int rows = m_list.GetItemCount(); rows > keep;) m_list.DeleteItem(--rows);
  return true;
}

void CTSView::localTime(DateValue value, TimeZoneCode zone, int& month, int& day, int& year, int& hour, int& minute,
                        int& second) {
  // Ticks come in bursts within one local hour: that hour is converted
  // once, the minutes and seconds counted from its start.
  LocalHour& h = m_localHour;
  // The zone is part of the test because the same moment has another local hour elsewhere. With a
  // start at 14:00:00, a tick 754 seconds later gives 754 / 60 = 12 and 754 % 60 = 34, so
  // 14:12:34. A tick before the start, or 3600 seconds or more after it, is converted in full and
  // sets a new hour.
  if (h.valid && h.zone == zone && value >= h.start && value - h.start < 3600) {
    const DateValue into = value - h.start;
    month = h.month;
    day = h.day;
    year = h.year;
    hour = h.hour;
    minute = static_cast<int>(into / 60);
    second = static_cast<int>(into % 60);
    return;
  }
  Date(value).getDateTime(month, day, year, hour, minute, second, zone);
  h = LocalHour{true, zone, value - static_cast<DateValue>(minute * 60 + second), month, day, year, hour};
}

int CTSView::AddTickRow(int position, const TICKREC& tick, double previousClose, TimeZoneCode zone, uint8_t kind) {
  if (!GetDocument()) return -1;
  // Only a list scrolled away from its top may need to follow the new row.
  const int firstVisible = m_list.GetTopIndex();
  const int visible = firstVisible != 0 ? m_list.GetCountPerPage() : 0;
  const int rows = firstVisible != 0 ? m_list.GetItemCount() : 0;
  // Must be worked out before the insertion changes the counts. With top row 40, 20 rows to a page
  // and 60 rows, row 59 is in view, so a row appended as 60 is scrolled to. A row inserted at 0
  // never scrolls the list, and neither does one added while the user reads further up.
  const bool lastVisible = rows == 0 || rows - 1 < firstVisible + visible;
  // The record as a price record of its own: the date, the volume and the
  // price as all four prices.
  PriceRecordRef record;
  record.date = static_cast<DateValue>(tick.time);
  record.volume = static_cast<int32_t>(tick.volume);
  record.open = tick.price;
  record.close = tick.price;
  record.high = tick.price;
  record.low = tick.price;
  record.openInterest = RT_MISSING_OPEN_INTEREST;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  localTime(static_cast<DateValue>(record.date), zone, month, day, year, hour, minute, second);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year);
  // The list decides the final row, so the cells below are written to the returned index, not to
  // position. A negative result means that the insertion failed.
  const int row = m_list.InsertItem(position, text);
  if (row < 0) return row;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  m_list.SetItemText(row, kTime, text);
  if (m_hasType) {
    const char* name = kind == 0 ? "Tick" : kind == 1 ? "Bid" : kind == 2 ? "Ask" : "???";
    m_list.SetItemText(row, kType, name);
  }
  const double price = static_cast<float>(record.close);
  m_list.SetItemText(row, kPrice, priceText(price, false).c_str());
  std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int32_t>(record.volume)));
  m_list.SetItemText(row, kVolume, text);
  m_list.SetItemText(row, kChange, priceText(price - previousClose, true).c_str());
  if (firstVisible != 0 && lastVisible && row >= firstVisible + visible) m_list.EnsureVisible(row, FALSE);
  return row;
}

// ----- Timer ------------------------------------------------------------------

void CTSView::StartTimer() {
  if (!GetDocument() || m_timer) return;
  // If no timer can be had, m_timer stays 0 and the next start hint tries again.
  m_timer = SetTimer(kTimerId, 1000, nullptr);
}

void CTSView::StopTimer() {
  // Both the stop hint and OnDestroy come here, so a timer that is already stopped must be
  // accepted. Clearing m_timer is what lets StartTimer work again.
  if (!m_timer) return;
  KillTimer(m_timer);
  m_timer = 0;
}

void CTSView::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return CView::OnTimer(id);
  if (CTSDoc* doc = GetDocument()) doc->CheckSchedule();
}

void CTSView::OnDestroy() {
  // The timer and the drop registration belong to the window, so they are given up before the base
  // class handles its destruction.
  StopTimer();
  m_dropTarget.Revoke();
  CView::OnDestroy();
}

void CTSView::OnUpdateProperties(CCmdUI* ui) {
  CTSDoc* doc = GetDocument();
  ui->Enable(doc && !doc->IsDisconnected());
}

// ----- The user ---------------------------------------------------------------

void CTSView::TakeSymbol(const char* symbol) {
  CTSDoc* doc = GetDocument();
  if (!doc) return;
  doc->Stop();
  doc->SetSymbol(symbol);
  doc->Restart();
}

void CTSView::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == VK_RETURN && GetDocument()) {
    CString text;
    m_symbolEdit.GetWindowText(text);
    TakeSymbol(text);
    return;
  }
  CView::OnChar(ch, repeat, flags);
}

BOOL CTSView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kListId) {
    if (header->code == LVN_BEGINDRAG) {
      CString text;
      m_symbolEdit.GetWindowText(text);
      if (!text.IsEmpty()) {
        // The data source is a member used again for each drag; emptying it drops the text of the
        // drag before. What is dragged is the symbol in the edit box, not the row.
        m_source.Empty();
        m_source.CacheText(text);
        m_source.DoDragDrop(DROPEFFECT_COPY);
      }
      return TRUE;
    }
    if (header->code == NM_RCLICK) {
      CMenu menu;
      if (menu.LoadMenu(kContextMenu)) {
        if (CMenu* popup = menu.GetSubMenu(0)) {
          POINT at{};
          ::GetCursorPos(&at);
          // The menu's commands go to the main window, or to this view if there is none.
          CWnd* owner = AfxGetMainWnd();
          popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, owner ? owner : this);
        }
      }
      return TRUE;
    }
  }
  return CView::OnNotify(wParam, lParam, result);
}

DROPEFFECT CTSView::DropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
  return data && data->IsDataAvailable(CF_TEXT) && m_view.GetDocument() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CTSView::DropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) {
  return OnDragEnter(wnd, data, keys, point);
}

BOOL CTSView::DropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
  CTSDoc* doc = m_view.GetDocument();
  if (!data || !doc) return FALSE;
  CString symbol = data->GetText();
  // The edit box's upper-case style acts on typed characters, so dropped text is converted here
  // before it reaches the box and the document.
  symbol.MakeUpper();
  doc->Stop();
  m_view.m_symbolEdit.SetWindowText(symbol);
  doc->SetSymbol(symbol);
  doc->Restart();
  return TRUE;
}

// ----- The frame --------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTSMDI, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CTSMDI, CMDIChildWnd)
  ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

void CTSMDI::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) {
  CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
  // One hook serves all frames and is told of both activation and deactivation. The test is needed
  // because calling an empty std::function throws.
  if (s_activated) s_activated(this, activate != 0);
}
