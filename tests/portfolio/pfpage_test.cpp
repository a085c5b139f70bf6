// Pages and rows of a portfolio: the repaint queue's bookkeeping, field
// updates of a row, the columns and the requested fields, where changed
// rows go, and finding rows.
#include "portfolio/pfpage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "portfolio/pfdoc.h"

namespace {

class Pages : public ::testing::Test {
 protected:
  CPortfolioDoc doc;
  CPFPage page{&doc, "Main", 'S', 7, 2};
  // Header rows are never requested, so these need no server.
  CPFObj* Row(int number, const char* symbol = "") { return page.AddRow(number, symbol, PF_ROW_ACCOUNT_HEADER); }
};

TEST_F(Pages, MarkingKeepsTheLowestSlotAndClearingStartsAfresh) {
  CPFObj* r5 = Row(5);
  CPFObj* r3 = Row(3);
  page.MarkRowDirty(r5);
  EXPECT_EQ(page.LowestDirtyIndex(), 4u);
  page.MarkRowDirty(r3);
  EXPECT_EQ(page.LowestDirtyIndex(), 2u);
  page.MarkRowDirty(r3);
  EXPECT_EQ(page.DirtyRowCount(), 2u);
  int pos = page.GetFirstDirtyRow();
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(page.GetNextDirtyRow(pos), r3);
  EXPECT_EQ(page.GetNextDirtyRow(pos), r5);
  EXPECT_EQ(page.GetNextDirtyRow(pos), nullptr);

  page.ClearDirtyRows();
  EXPECT_EQ(page.DirtyRowCount(), 0u);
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
  int index = -1;
  EXPECT_EQ(page.FindByRow(2, &index), b);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(page.FindByRow(9), nullptr);
}

TEST_F(Pages, FieldUpdatesFillTheRowsFieldsAndTellTheDocument) {
  CPFObj* row = Row(1, "IBM");
  EXPECT_EQ(row->GetField(59), nullptr);  // no values yet
  const int32_t n = 42;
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
  row->ReqSecCallback(0, 0, 50, 6, second);
  EXPECT_FALSE(row->GetField(50)->HasValue());

  doc.m_pCurrentPage = &page;
  page.RemoveMapping(row);
  row->ReqSecCallback(0, 0, 59, 1, const_cast<int32_t*>(&n));
  EXPECT_EQ(page.m_changedRows.count(row), 0u);
  EXPECT_EQ(page.DirtyRowCount(), 1u);

  row->m_dirty = 0;
  row->OnSecClosed();
  EXPECT_EQ(row->m_dirty, PF_DIRTY_CLOSED);
}

TEST_F(Pages, ColumnsComeFromTheTablesAndTheFieldListFollowsThem) {
  page.BuildColumns();
  const std::string expected = {4, 1, 58, 3, 8, 7};
  EXPECT_EQ(std::string(page.GetFields()), expected);
  std::string names;
  for (CPFColInfo* c = page.FirstColumn(); c; c = page.NextColumn()) names += std::string(c->m_name) + "|";
  EXPECT_EQ(names, "P|Symbol|Quantity|Price|Current Price|Cost Basis|Market Value|P/L|P/L %|");
  EXPECT_EQ(page.m_positionColumns[0]->m_width, 512);
  EXPECT_EQ(page.m_positionColumns[4]->m_fieldId, 4);
  page.m_viewMode = ID_PF_VIEW_ACCOUNT_TRANS;
  names.clear();
  for (CPFColInfo* c = page.FirstColumn(); c; c = page.NextColumn()) names += std::string(c->m_name) + "|";
  EXPECT_EQ(names, "Action|Date|Time|Symbol|Quantity|Price|Amount|Comm|Realized P/L|");
  EXPECT_EQ(std::string(page.m_transColumns[7]->m_format), "#,##0.00");
  for (const CPFColInfo* c : page.m_transColumns) EXPECT_FALSE(c->m_editable);
}

TEST_F(Pages, RowsAreFoundBySymbolWithoutRegardToCase) {
  CPFObj* ibm = Row(1, "IBM");
  CPFObj* lotOnly = Row(2, "");
  CTransaction lot;
  lot.Symbol = "MSFT";
  lotOnly->m_item.AddLot(lot);
  EXPECT_EQ(page.FindRowBySymbol("ibm"), ibm);
  EXPECT_EQ(page.FindRowBySymbol("Msft"), lotOnly);
  EXPECT_EQ(page.FindRowBySymbol("XYZ"), nullptr);
  EXPECT_TRUE(ibm->GetFlags() & RTSec_Base::kExcluded);
  EXPECT_TRUE(page.ContainsRow(ibm));
  EXPECT_EQ(page.RowAt(2), nullptr);
  page.MarkRowDirty(ibm);
  page.ClearRows();
  EXPECT_EQ(page.GetRowCount(), 0);
  EXPECT_EQ(page.DirtyRowCount(), 0u);
  EXPECT_TRUE(page.m_changedRows.empty());
}

}  // namespace
