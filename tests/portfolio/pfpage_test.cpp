// Pages and rows of a portfolio: the repaint queue's bookkeeping, field
// updates of a row, the columns and the requested fields, where changed
// rows go, and finding rows.
#include "portfolio/pfpage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>
#include <string>

#include "portfolio/pfdoc.h"
#include "secdb/list/securitylist.h"

namespace {

class Pages : public ::testing::Test {
 protected:
  // The document is declared before the page, which keeps a pointer to it, so it is built first
  // and destroyed last.
  CPortfolioDoc doc;
  CPFPage page{&doc, "Main", 'S', 7, 2};
  // Header rows are never requested, so these need no server.
  CPFObj* Row(int number, const char* symbol = "") { return page.AddRow(number, symbol, PF_ROW_ACCOUNT_HEADER); }
};

// Row numbers count from 1 and slots from 0: row 5 sits in slot 4, row 3 in slot 2.
TEST_F(Pages, MarkingKeepsTheLowestSlotAndClearingStartsAfresh) {
  CPFObj* r5 = Row(5);
  CPFObj* r3 = Row(3);
  page.MarkRowDirty(r5);
  EXPECT_EQ(page.LowestDirtyIndex(), 4u);
  page.MarkRowDirty(r3);
  EXPECT_EQ(page.LowestDirtyIndex(), 2u);
  // Marking a row twice must not count it twice, or the count would no longer match the rows in
  // the queue.
  page.MarkRowDirty(r3);
  EXPECT_EQ(page.DirtyRowCount(), 2u);
  // The walk starts at the lowest marked row's number, and each further call returns the next
  // marked row until nullptr ends it.
  int pos = page.GetFirstDirtyRow();
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(page.GetNextDirtyRow(pos), r3);
  EXPECT_EQ(page.GetNextDirtyRow(pos), r5);
  EXPECT_EQ(page.GetNextDirtyRow(pos), nullptr);

  page.ClearDirtyRows();
  EXPECT_EQ(page.DirtyRowCount(), 0u);
  // The lowest slot must be reset by clearing as well; a leftover 2 from row 3 would show here in
  // place of 4.
  page.MarkRowDirty(r5);
  EXPECT_EQ(page.LowestDirtyIndex(), 4u);

  CPFObj* far = Row(500);
  EXPECT_EQ(page.UnmarkRow(far), 500);  // beyond the array: nothing changes
  EXPECT_EQ(page.DirtyRowCount(), 1u);
  EXPECT_EQ(page.UnmarkRow(r5), 5);
  EXPECT_EQ(page.DirtyRowCount(), 0u);
}

TEST_F(Pages, MarkAllRowsFlagsAndQueuesEveryRow) {
  CPFObj* a = Row(1);
  CPFObj* b = Row(2);
  page.MarkAllRows();
  EXPECT_EQ(a->m_dirty, PF_DIRTY_CLOSED | PF_DIRTY_VALUES | PF_DIRTY_FORMAT);
  EXPECT_EQ(b->m_dirty, a->m_dirty);
  EXPECT_EQ(page.DirtyRowCount(), 2u);
  // Starts at -1, so the 1 checked below can only come from the call. The index is zero-based and
  // the argument optional.
  int index = -1;
  EXPECT_EQ(page.FindByRow(2, &index), b);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(page.FindByRow(9), nullptr);
}

TEST_F(Pages, FieldUpdatesFillTheRowsFieldsAndTellTheDocument) {
  CPFObj* row = Row(1, "IBM");
  EXPECT_EQ(row->GetField(59), nullptr);  // no values yet
  const int32_t n = 42;
  // The third argument is the field number and the fourth the value type, with the same codes
  // CPFField::Set takes: 1 for a 32-bit integer, 2 for text.
  EXPECT_EQ(row->ReqSecCallback(0, 0, 59, 1, const_cast<int32_t*>(&n)), 1);
  ASSERT_NE(row->GetField(59), nullptr);
  EXPECT_EQ(row->GetField(59)->IntValue(), 42);
  EXPECT_EQ(row->GetField(60), nullptr);
  EXPECT_EQ(row->GetField(0), nullptr);
  EXPECT_EQ(row->m_dirty, PF_DIRTY_VALUES | PF_DIRTY_FORMAT);
  // The page is not the document's current one: the row is remembered.
  EXPECT_EQ(page.m_changedRows.count(row), 1u);
  EXPECT_EQ(page.DirtyRowCount(), 0u);

  char first[] = "first", second[] = "second";
  row->ReqSecCallback(0, 0, 50, 2, first);
  row->ReqSecCallback(0, 0, 50, 2, second);
  EXPECT_STREQ(row->GetField(50)->Text(), "second");
  // Type 6 empties the field, but the field object stays, so GetField still returns a pointer and
  // callers have to ask HasValue.
  row->ReqSecCallback(0, 0, 50, 6, second);
  EXPECT_FALSE(row->GetField(50)->HasValue());

  // Once the page is the current one, an update queues the row for repainting and no longer
  // records it in m_changedRows. The earlier entry is removed first, or the count of 0 would prove
  // nothing.
  doc.m_pCurrentPage = &page;
  page.RemoveMapping(row);
  row->ReqSecCallback(0, 0, 59, 1, const_cast<int32_t*>(&n));
  EXPECT_EQ(page.m_changedRows.count(row), 0u);
  EXPECT_EQ(page.DirtyRowCount(), 1u);

  // Cleared so that only the bit set by OnSecClosed is left to compare.
  row->m_dirty = 0;
  row->OnSecClosed();
  EXPECT_EQ(row->m_dirty, PF_DIRTY_CLOSED);
}

TEST_F(Pages, ColumnsComeFromTheTablesAndTheFieldListFollowsThem) {
  page.BuildColumns();
  // Each character of the list is a field number, not a readable letter.
  const std::string expected = {4, 1, 58, 3, 8, 7};
  EXPECT_EQ(std::string(page.GetFields()), expected);
  std::string names;
  for (CPFColInfo* c = page.FirstColumn(); c; c = page.NextColumn()) names += std::string(c->m_name) + "|";
  EXPECT_EQ(names, "P|Symbol|Quantity|Price|Current Price|Cost Basis|Market Value|P/L|P/L %|");
  EXPECT_EQ(page.m_positionColumns[0]->m_width, 512);
  EXPECT_EQ(page.m_positionColumns[4]->m_fieldId, 4);
  // Changing the view mode is enough to make FirstColumn and NextColumn walk the other table; the
  // columns are not built again.
  page.m_viewMode = ID_PF_VIEW_ACCOUNT_TRANS;
  names.clear();
  for (CPFColInfo* c = page.FirstColumn(); c; c = page.NextColumn()) names += std::string(c->m_name) + "|";
  EXPECT_EQ(names, "Action|Date|Time|Symbol|Quantity|Price|Amount|Comm|Realized P/L|");
  EXPECT_EQ(std::string(page.m_transColumns[7]->m_format), "#,##0.00");
  for (const CPFColInfo* c : page.m_transColumns) EXPECT_FALSE(c->m_editable);
}

TEST_F(Pages, RowsAreFoundBySymbolWithoutRegardToCase) {
  CPFObj* ibm = Row(1, "IBM");
  // This row has no symbol of its own and is found through the symbol of its lot.
  CPFObj* lotOnly = Row(2, "");
  CTransaction lot;
  lot.Symbol = "MSFT";
  lotOnly->m_item.AddLot(lot);
  EXPECT_EQ(page.FindRowBySymbol("ibm"), ibm);
  EXPECT_EQ(page.FindRowBySymbol("Msft"), lotOnly);
  EXPECT_EQ(page.FindRowBySymbol("XYZ"), nullptr);
  EXPECT_TRUE(ibm->GetFlags() & RTSec_Base::kExcluded);
  EXPECT_TRUE(page.ContainsRow(ibm));
  // RowAt counts from 0, so with two rows index 2 is already past the end and gives nullptr.
  EXPECT_EQ(page.RowAt(2), nullptr);
  // Marked first so that ClearRows has a queue entry to drop; one left behind would point to a row
  // the page no longer holds.
  page.MarkRowDirty(ibm);
  page.ClearRows();
  EXPECT_EQ(page.GetRowCount(), 0);
  EXPECT_EQ(page.DirtyRowCount(), 0u);
  EXPECT_TRUE(page.m_changedRows.empty());
}

// Paints what it is asked to, in order.
class Painter : public CPFRowPainter {
 public:
  // Records the page and row number in call order, which lets the test compare the whole sequence
  // at once.
  void PaintRow(CPFPage& page, CPFObj& row, BOOL deferTotals) override {
    EXPECT_FALSE(deferTotals);
    painted.push_back({&page, row.m_rowNumber});
  }
  std::vector<std::pair<CPFPage*, int>> painted;
};

TEST_F(Pages, TheViewPaintsTheWaitingRowsInRowOrder) {
  CPFObj* r5 = Row(5);
  CPFObj* r3 = Row(3);
  // Never marked, so it must not turn up among the painted rows.
  Row(4);
  page.MarkRowDirty(r5);
  page.MarkRowDirty(r3);
  page.PaintDirtyRows();  // no view yet: nothing to paint with
  Painter view;
  doc.m_pView = &view;
  page.PaintDirtyRows();
  EXPECT_EQ(view.painted, (std::vector<std::pair<CPFPage*, int>>{{&page, 3}, {&page, 5}}));
  EXPECT_EQ(page.DirtyRowCount(), 2u);  // painting leaves the queue to its owner
  // The view is a local and is destroyed before the fixture's document, which must not keep a
  // pointer to it.
  doc.m_pView = nullptr;
}

class RowPrices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("pfprices" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // A position row of one lot of 100 at 10 (commission 0) of a type.
  CPFObj* Position(const char* symbol, BYTE secType) {
    // The row gets no symbol, so the price lookup has to take it from the lot.
    CPFObj* row = page.AddRow(page.GetRowCount() + 1, "", PF_ROW_POSITION);
    CTransaction lot;
    lot.TransType = portfolio::kBuy;
    lot.Symbol = symbol;
    lot.Quantity = 100;
    lot.Multiplier = 1.0;
    lot.Price = 10;
    lot.SecType = secType;
    row->m_item.AddLot(lot);
    return row;
  }
  std::filesystem::path dir;
  CPortfolioDoc doc;
  CPFPage page{&doc, "Main", 'S', 7, 2};
};

TEST_F(RowPrices, WithoutAQuoteTheDatabaseCloseThenTheAverage) {
  {
    // This list lives in its own block and is gone before the next one opens the same directory,
    // so the prices below come from the written files.
    SecurityList written(dir.string().c_str(), FORMAT_OWN);
    auto* e = new SecurityListItem;
    e->setSymbol("IBM");
    e->setName("IBM");
    e->setFileName("IBM.SEC");
    e->securityId = 1;
    // 12.5 is exact as a float, so it compares equal to the double in the cases.
    e->lastClose = 12.5f;
    written.addItem(e, 1, 1, 1, 1, 1, 1);
    written.writeIndex(0);
  }
  SecurityList prices(dir.string().c_str(), FORMAT_OWN);
  // Constructing the list reads nothing. The first case triggers the load, which the check after
  // the loop confirms.
  ASSERT_FALSE(prices.isLoaded());
  struct Case {
    const char* symbol;
    BYTE secType;
    bool loading;
    double price;
    PFPriceSource source;
  };
  // The second and third cases fall back to the lot's average of 10 for different reasons: the
  // symbol is missing, or the security type is 0. The last repeats type 0 with loading on and does
  // reach the database.
  const Case cases[] = {
      {"ibm", 1, false, 12.5, PFPriceSource::Database},  // the list is read on first use; case ignored
      {"MSFT", 1, false, 10, PFPriceSource::Average},    // not in the list
      {"IBM", 0, false, 10, PFPriceSource::Average},     // no valid type: neither quote nor database
      {"IBM", 0, true, 12.5, PFPriceSource::Database},   // loading asks every position row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.secType) + (c.loading ? " loading" : ""));
    CPFObj* row = Position(c.symbol, c.secType);
    const PFRowPrice p = row->RowPrice(&prices, c.loading);
    EXPECT_EQ(p.price, c.price);
    EXPECT_EQ(p.source, c.source);
    EXPECT_TRUE(p.Available());
    // Only a loading call stores the price in the item; otherwise m_lastPrice keeps its initial 0.
    // Each case uses a new row, so no earlier price can leak in.
    EXPECT_EQ(row->m_item.m_lastPrice, c.loading ? c.price : 0);
  }
  EXPECT_TRUE(prices.isLoaded());
  // A row without lots averages 0: no price to show.
  EXPECT_FALSE(page.AddRow(9, "", PF_ROW_POSITION)->RowPrice(nullptr, false).Available());
}

}  // namespace
