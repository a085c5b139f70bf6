// The portfolio view's live repaint: the waiting rows painted within the
// timer's budget, each row's cells from its lots and its price, and the
// totals of the strip and of the Summary page.
#include <cmath>
#include <cstring>

#include "platform/controls/grid/vcf132.h"
#include "platform/win32/clock.h"
#include "portfolio/pfstrings.h"
#include "portfolio/pfview.h"
#include "rt/cache/fractrep.h"

using namespace portfolio;
namespace g = vcf132;

// Turns document hints and quotes into painted grid rows and summed figures. OnUpdate marks rows
// as waiting on the current page, and RefreshDirtyRows, run by the timer among others, paints
// those in view through PaintPositionRow until its time is spent. Painting stores the price it
// used in m_lastPrice, and RecalcTotals sums from that stored price, so totals have to follow the
// painting. m_frozen holds off hints and passes, and m_passChanged carries from the rows to the
// end of the pass whether a price moved.
void CPortfolioView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  if (m_frozen || !object) return;
  switch (hint) {
    case CPortfolioDoc::kHintRow:
      MarkRow(static_cast<CPFObj*>(object));
      break;
    case CPortfolioDoc::kHintSettings:
    case CPortfolioDoc::kHintPage: {
      auto* page = static_cast<CPFPage*>(object);
      if (page->m_refreshNeeded != TRUE) {
        // Each entry leaves the list whether it is used or not. ContainsRow is asked before the
        // pointer is followed, so a row that has since left the page is dropped.
        for (auto it = page->m_changedRows.begin(); it != page->m_changedRows.end();) {
          CPFObj* row = *it;
          it = page->m_changedRows.erase(it);
          if (page->ContainsRow(row)) MarkRow(row);
        }
      } else {
        // The sheet is rebuilt first and its rows marked afterwards, so the marks apply to the
        // rows that are now on the page.
        RebuildSheet();
        page->m_refreshNeeded = FALSE;
        MarkRowsForRepaint();
        PutShort(g::kRepaint, 1);
      }
      break;
    }
    case CPortfolioDoc::kHintHighlight: {
      auto* row = static_cast<CPFObj*>(object);
      Select(row->m_rowNumber, -1, row->m_rowNumber, -1);
      Fill(kLightGreen);
      PutBool(g::kFontBold, TRUE);
      PutBool(g::kFontItalic, FALSE);
      break;
    }
    default:
      break;
  }
}

void CPortfolioView::MarkRow(CPFObj* row) {
  CPFPage* page = Page();
  if (!row || !page) return;
  // All three bits ask for a complete repaint. PaintPositionRow clears them one by one and takes
  // the row off the waiting list once none is left.
  row->m_dirty |= PF_DIRTY_CLOSED | PF_DIRTY_VALUES | PF_DIRTY_FORMAT;
  page->MarkRowDirty(row);
}

void CPortfolioView::MarkRowsForRepaint() {
  CPFPage* page = Page();
  if (!page) return;
  // Goes through OnUpdate instead of calling MarkRow, so nothing is marked while the view is
  // frozen.
  for (int i = 0; i < page->GetRowCount(); ++i) OnUpdate(this, CPortfolioDoc::kHintRow, page->RowAt(i));
}

void CPortfolioView::SetInitialPrice(CPFObj* row) {
  if (!row) return;
  // Starting at -1 means a call that does not report success counts as no live price, and the row
  // then works out its price through RowPrice.
  int32_t status = -1;
  const float live = row->GetSecFloat(4, &status);
  if (status == 0) {
    row->m_item.m_lastPrice = live;
    return;
  }
  row->RowPrice(true);
}

void CPortfolioView::OnTimer(UINT_PTR id) {
  if (id == kRefreshTimer) OnRefreshTimer();
  else CView::OnTimer(id);
}

void CPortfolioView::OnRefreshTimer() {
  CPortfolioDoc* doc = GetDocument();
  CPFPage* page = Page();
  // m_inTimer keeps a timer message that arrives during a pass from starting a second one. With no
  // row waiting the tick costs next to nothing.
  if (m_inTimer || !doc || doc->m_disconnected || !page || page->DirtyRowCount() == 0) return;
  m_inTimer = TRUE;
  RefreshDirtyRows(TRUE);
  m_inTimer = FALSE;
}

// TRUE means the time ran out and rows may still wait; FALSE means either that the pass ended by
// itself or that it could not run at all.
BOOL CPortfolioView::RefreshDirtyRows(BOOL withTotals) {
  CPFPage* page = Page();
  if (!page || !m_hWnd || m_frozen) return FALSE;
  if (!IsWindowVisible()) return FALSE;
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->IsIconic()) return FALSE;
  if (GetDocument()->m_disconnected) return FALSE;
  // With rows 10 to 30 in view, rows 10 to 32 are painted, so a small scroll down meets current
  // figures.
  const int top = TopVisibleRow(), bottom = BottomVisibleRow() + 2;
  const DWORD start = GetTickCount();
  BOOL ranOut = FALSE;
  m_passChanged = FALSE;
  // The stop at the first row below the range relies on the waiting rows coming in ascending row
  // order. Rows above or below the range stay marked for a later pass.
  for (int pos = page->GetFirstDirtyRow(); pos > 0 && page->DirtyRowCount() > 0;) {
    CPFObj* row = page->GetNextDirtyRow(pos);
    if (!row) break;
    if (row->m_rowNumber < top) continue;
    if (row->m_rowNumber > bottom) break;
    // withTotals is passed as deferTotals: when it is set the rows do not compute totals
    // themselves, and the pass does it once at the end.
    if (!PaintPositionRow(row, withTotals)) break;
    ++m_rowsPainted;
    if (m_afterRowPainted) m_afterRowPainted(*row);
    const DWORD now = GetTickCount();
    // The clock is read after a row is painted, so a pass paints at least one waiting row in view.
    // A pass begun at 1000 goes on at 1075 and stops at 1076; a value below start means the tick
    // counter wrapped, which also ends it.
    if (now < start || now > start + kRepaintBudgetMs) {
      ranOut = TRUE;
      break;
    }
  }
  // Once no row waits, and also after a whole pass that changed a price
  // while rows out of view still wait: their figures would never come in.
  if (withTotals && (page->DirtyRowCount() == 0 || (!ranOut && m_passChanged))) RecalcTotals();
  m_passChanged = FALSE;
  return ranOut;
}

void CPortfolioView::PaintRow(CPFPage& page, CPFObj& row, BOOL deferTotals) {
  // The grid shows the current page, so a row of another page would land in the wrong sheet; it
  // keeps its mark.
  if (&page != Page()) return;
  PaintPositionRow(&row, deferTotals);
}

CString CPortfolioView::PriceText(CPFObj& row, double price, bool live) {
  CDoubleToFractRep f;
  const CFractionDisplayOptions& options = CDoubleToFractRep::s_default;
  int displayType = 4, fraction = 0, rounding = 0;
  if (row.m_kind == PF_ROW_POSITION && row.HasValidSecType()) {
    // A live row takes its display format from field 58. Otherwise code 0 is used with a type
    // derived from the stored security type, so a price can be formatted without any feed.
    const CPFField* f58 = row.GetField(58);
    if (live && f58 && f58->HasValue()) {
      const int rtType = static_cast<int>(row.GetType());
      displayType = CDoubleToFractRep::displayType(f58->IntValue(), options, rtType);
      fraction = CDoubleToFractRep::fractionFormat(f58->IntValue(), options, rtType);
      rounding = CDoubleToFractRep::rounding(f58->IntValue(), options, rtType);
    } else {
      const int rtType = portfolio::RealTimeSecType(row.m_item.SecType());
      displayType = CDoubleToFractRep::displayType(0, options, rtType);
      fraction = CDoubleToFractRep::fractionFormat(0, options, rtType);
      rounding = CDoubleToFractRep::rounding(0, options, rtType);
    }
  }
  const auto type = static_cast<E_DISPTYPE>(displayType);
  if (rounding == 0) f.FindNumeralRepRound(price, type);
  else f.FindNumeralRepTrunc(price, type);
  // Zero-filled and passed one byte short, so the text stays terminated even when it fills the
  // buffer.
  char buffer[52] = {};
  f.Format(fraction == 0 ? "%L" : "%S", buffer, sizeof buffer - 1);
  return buffer;
}

BOOL CPortfolioView::PaintPositionRow(CPFObj* row, BOOL deferTotals) {
  CPortfolioDoc* doc = GetDocument();
  CPFPage* page = Page();
  if (!row || !page) return FALSE;
  // The grid's rows hold transactions in these modes, and position figures would overwrite them.
  // FALSE ends the caller's pass and leaves the row waiting.
  if (TransactionMode(page->m_viewMode)) return FALSE;
  if (row->m_pPage != page) {
    // The row has moved to another page, so it is taken off this one's list; TRUE lets the pass go
    // on with the next row.
    page->UnmarkRow(row);
    return TRUE;
  }
  bool changed = false;
  if (m_grid.m_hWnd) {
    // Formatting acts on the grid's selection, so the user's selection and active cell are
    // remembered here and put back after the row is done.
    const std::string selection = GetText(g::kSelectionText);
    LONG activeRow = 1, activeColumn = 1;
    if (!m_frozen) {
      GetActiveCell(&activeRow, &activeColumn);
      Select(row->m_rowNumber, -1, row->m_rowNumber, -1);
      if (row->m_dirty & PF_DIRTY_CLOSED) {
        FormatSpecialRow(row->m_rowNumber, row->m_kind);
        row->m_dirty &= static_cast<uint8_t>(~PF_DIRTY_CLOSED);
      }
      // The text colour is set together with the values, so a row due for formatting has to have
      // its values written too.
      if (row->m_dirty & PF_DIRTY_FORMAT) row->m_dirty |= PF_DIRTY_VALUES;
    }
    if (row->m_dirty & PF_DIRTY_VALUES) {
      // Cleared before the cells are written, so a mark set during the painting survives and
      // brings the row round again.
      row->m_dirty &= static_cast<uint8_t>(~PF_DIRTY_VALUES);
      const bool position = row->m_kind == PF_ROW_POSITION;
      PFRowPrice price;
      bool live = false;
      if (position) {
        price = row->RowPrice();
        live = price.source == PFPriceSource::Live;
      }
      const bool available = position && price.Available();
      const CPFItem& item = row->m_item;
      if (available) {
        const double pl = item.UnrealizedPL(price.price);
        // item refers to the row's own item, so the comparison has to come before the new price is
        // stored in it on the next line.
        if (price.price != item.m_lastPrice) changed = true;
        row->m_item.m_lastPrice = price.price;
        // A first paint counts as a change even at an equal price, so the totals are recomputed
        // once the row has come in.
        if (row->m_firstPaint) {
          changed = true;
          row->m_firstPaint = FALSE;
        }
        // A profit or loss within 0.00001 of zero is neutral, which absorbs rounding: 0.000004 is
        // neutral, 0.01 a gain and -0.01 a loss.
        const COLORREF colour = std::fabs(pl) <= 0.00001 ? doc->NeutralColour()
                                : pl >= 0                ? doc->GainerColour()
                                                         : doc->LoserColour();
        PutLong(g::kTextColour, static_cast<LONG>(colour));
      }
      bool delayed = false;
      int column = 0;
      for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn()) {
        if (!c->m_visible) continue;
        // Counts visible columns only: with the third column hidden, the fourth is written to
        // sheet column 3. RecalcTotals numbers its columns the same way.
        ++column;
        // Header and totals rows get just their text here; the figures in a totals row are written
        // by RecalcTotals.
        if (!position && c->m_valueType != 1) continue;
        const int r = row->m_rowNumber;
        switch (c->m_valueType) {
          case 16:
            if (item.IsHypothetical()) SetCellText(r, column, "H");
            else if (item.LotType() == portfolio::kBuy) SetCellText(r, column, "L");
            else if (item.LotType() == portfolio::kSellShort) SetCellText(r, column, "S");
            break;
          case 1: {
            CString text;
            if (!position) {
              text = row->GetSymbol();
            } else if (live) {
              text = row->GetSymbol().IsEmpty() ? item.Symbol() : row->GetSymbol();
              const CPFField* f7 = row->GetField(7);
              // Bit 0x20 of this field marks a delayed quote, so 0x21 adds the suffix and 0x01
              // does not.
              if (f7 && f7->HasValue() && (f7->IntValue() & 0x20)) {
                text += " (d)";
                delayed = true;
              }
            } else {
              text = item.Symbol();
            }
            SetCellText(r, column, text);
            break;
          }
          case 2:
            SetCellEntry(r, column, FormatDecimal(item.TotalQuantity(), 8, 0));
            break;
          case 3:
            // Without a price the cell is left as it stands.
            if (available) SetCellText(r, column, PriceText(*row, price.price, live));
            break;
          case 4:
            SetCellText(r, column, PriceText(*row, item.AveragePrice(), live));
            break;
          case 9:
            SetCellEntry(r, column, FormatDecimal(item.UnrealizedPL(price.price), 4, 2));
            break;
          case 11:
            SetCellEntry(r, column, FormatDecimal(item.UnrealizedPLPercent(price.price), 4, 0));
            break;
          case 12:
            SetCellEntry(r, column, FormatDecimal(item.CostBasis(), 4, 2));
            break;
          case 13:
            if (available) SetCellEntry(r, column, FormatDecimal(item.MarketValue(price.price), 4, 2));
            break;
          default:
            break;
        }
      }
      // Asked once after all columns, so a row causes at most one call.
      if (delayed)
        if (FrameServices* f = frameServices()) f->showDelayedQuotesNotice();
    }
    if (changed) m_passChanged = TRUE;
    // Used when the caller did not defer: the totals follow this row at once, and a row whose
    // price stayed the same does not trigger them.
    if (!deferTotals && row->m_kind == PF_ROW_POSITION && changed) RecalcTotals();
    if (!m_frozen) {
      if (!selection.empty()) PutText(g::kSelectionText, selection.c_str());
      SetActiveCell(activeRow, activeColumn);
      row->m_dirty &= static_cast<uint8_t>(~PF_DIRTY_FORMAT);
    }
  }
  // Without a grid, or while frozen, some bits remain set and the row stays on the waiting list.
  if ((row->m_dirty & (PF_DIRTY_CLOSED | PF_DIRTY_VALUES | PF_DIRTY_FORMAT)) == 0) page->UnmarkRow(row);
  return TRUE;
}

// ----- Totals

void CPortfolioView::SetStrip(int i, UINT label, const CString& value) {
  CString text;
  text.LoadString(label);
  if (m_labels[i].m_hWnd) m_labels[i].SetWindowText(text);
  if (m_values[i].m_hWnd) m_values[i].SetWindowText(value);
}

std::string CPortfolioView::StripLabel(int i) const {
  // Turns reading order into array order: index 1, the first line's right side, is stored at 2.
  // The print footer relies on this, and StripValue must use the same table.
  static const int kOrder[4] = {0, 2, 1, 3};  // first line left, right; second line left, right
  CString s;
  if (m_labels[kOrder[i]].m_hWnd) m_labels[kOrder[i]].GetWindowText(s);
  return s.GetString();
}

std::string CPortfolioView::StripValue(int i) const {
  static const int kOrder[4] = {0, 2, 1, 3};
  CString s;
  if (m_values[kOrder[i]].m_hWnd) m_values[kOrder[i]].GetWindowText(s);
  return s.GetString();
}

namespace {
struct Sums {
  double cost = 0, market = 0, upl = 0;
  void add(CPFObj& row) {
    // The price last painted or initially set, not a fresh one, so the sums agree with the rows as
    // shown.
    const double p = row.m_item.m_lastPrice;
    cost += row.m_item.CostBasis();
    market += row.m_item.MarketValue(p);
    upl += row.m_item.UnrealizedPL(p);
  }
  // A cost of 1000 and a market value of 1100 give 10 percent; a cost of zero gives 0 instead of a
  // division by zero.
  double pct() const { return cost != 0 ? (market / cost - 1) * 100 : 0; }
};
}  // namespace

void CPortfolioView::RecalcTotals() {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page) return;
  ++m_totalsRuns;
  const int mode = page->m_viewMode;
  // Labels 0..3 are first line left, second line left, first line right,
  // second line right.
  if (!IsSummaryPage()) {
    // Sums over all position rows of the page, in view or not, and in the transaction modes too,
    // where the grid does not show them.
    Sums s;
    for (int i = 0; i < page->GetRowCount(); ++i)
      if (CPFObj* r = page->RowAt(i); r->m_kind == PF_ROW_POSITION) s.add(*r);
    if (mode == ID_PF_VIEW_POSITIONS) {
      SetStrip(0, kIdsInvestment, FormatDecimal(s.cost, 2, 2));
      SetStrip(1, kIdsMarketValue, FormatDecimal(s.market, 2, 2));
      SetStrip(2, kIdsUnrealized, FormatDecimal(s.upl, 2, 2));
      SetStrip(3, kIdsUnrealizedPercent, FormatDecimal(s.pct(), 2, 0));
    } else if (mode == ID_PF_VIEW_ACCOUNT_TRANS) {
      CString cash;
      // The text already in the box is kept if the account cannot be read. Otherwise the balance
      // is credit less debit, so 5000 and 1200 show 3800.
      if (m_values[0].m_hWnd) m_values[0].GetWindowText(cash);
      CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, FALSE);
      if (a && !a->IsEOF()) cash = FormatDecimal(a->m_Credit - a->m_Debit, 2, 2);
      if (a && a->IsOpen()) a->Close();
      SetStrip(0, kIdsCashBalance, cash);
      SetStrip(1, kIdsMarketValue, FormatDecimal(s.market, 2, 2));
      SetStrip(2, kIdsRealized, FormatDecimal(page->m_realized, 2, 2));
      SetStrip(3, kIdsUnrealized, FormatDecimal(s.upl, 2, 2));
    } else {
      Sums one;
      CPFObj* found = page->FindRowBySymbol(page->m_positionSymbol);
      // A symbol with no position row on the page leaves the sums at zero, so the strip shows
      // zeros beside the realized figure.
      if (found && found->m_kind == PF_ROW_POSITION) one.add(*found);
      SetStrip(0, kIdsInvestment, FormatDecimal(one.cost, 2, 2));
      SetStrip(1, kIdsMarketValue, FormatDecimal(one.market, 2, 2));
      SetStrip(2, kIdsRealized, FormatDecimal(page->m_realized, 2, 2));
      SetStrip(3, kIdsUnrealized, FormatDecimal(one.upl, 2, 2));
    }
    return;
  }
  Sums grand;
  for (AccRowInfo* info : page->m_accountRows) {
    Sums s;
    for (int i = 0; i < page->GetRowCount(); ++i) {
      CPFObj* r = page->RowAt(i);
      // An account's positions lie strictly between its header and totals rows: with those at 3
      // and 8, rows 4 to 7 are summed.
      if (r->m_kind == PF_ROW_POSITION && r->m_rowNumber > info->m_headerRow && r->m_rowNumber < info->m_totalsRow)
        s.add(*r);
    }
    BOOL hypo = FALSE;
    CAccountSet* a = doc->QueryAccounts(0, info->m_accountID, nullptr, TRUE);
    if (a && !a->IsEOF()) hypo = a->m_Hypo;
    if (a && a->IsOpen()) a->Close();
    // A hypothetical account still gets its own totals row but stays out of the grand total. An
    // account that cannot be read counts as a real one.
    if (!hypo) {
      grand.cost += s.cost;
      grand.market += s.market;
      grand.upl += s.upl;
    }
    // In the transaction modes these sheet rows hold transactions, so the account totals must not
    // be written over them.
    if (mode == ID_PF_VIEW_POSITIONS) {
      int column = 0;
      for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn()) {
        if (!c->m_visible) continue;
        ++column;
        const int r = info->m_totalsRow;
        if (c->m_valueType == 9) SetCellEntry(r, column, FormatDecimal(s.upl, 4, 2));
        else if (c->m_valueType == 11) SetCellEntry(r, column, FormatDecimal(s.pct(), 4, 0));
        else if (c->m_valueType == 12) SetCellEntry(r, column, FormatDecimal(s.cost, 2, 2));
        else if (c->m_valueType == 13) SetCellEntry(r, column, FormatDecimal(s.market, 2, 2));
      }
    }
  }
  SetStrip(0, kIdsInvestment, FormatDecimal(grand.cost, 2, 2));
  SetStrip(1, kIdsMarketValue, FormatDecimal(grand.market, 2, 2));
  if (mode == ID_PF_VIEW_POSITIONS) {
    SetStrip(2, kIdsUnrealized, FormatDecimal(grand.upl, 4, 2));
    // The percentage comes from the summed amounts, not from the accounts' percentages: 1000 grown
    // to 1100 and 3000 unchanged give 4100 / 4000, or 2.5 percent, not the mean of 5.
    SetStrip(3, kIdsUnrealizedPercent, FormatDecimal(grand.pct(), 4, 0));
  } else {
    SetStrip(2, kIdsRealized, FormatDecimal(page->m_realizedAll, 4, 2));
    SetStrip(3, kIdsUnrealized, FormatDecimal(grand.upl, 4, 2));
  }
}
