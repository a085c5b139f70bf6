// The repaint queue of a page: one entry per grid row, walked in grid order.
#include "realtime/rowqueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// number is the row as the grid counts it, from 1; the tests pass it beside the pointer.
struct Row {
  int number;
};

// Numbers are read through the pointers the queue hands back, so a wrong pointer shows as well as
// a wrong order.
std::vector<int> walk(const realtime::CRowRepaintQueue<Row>& q) {
  std::vector<int> seen;
  q.ForEachQueued([&](Row* r) { seen.push_back(r->number); });
  return seen;
}

TEST(RowRepaintQueue, MarkingTwiceKeepsOneEntry) {
  realtime::CRowRepaintQueue<Row> q;
  Row r{3};
  q.MarkRowDirty(&r, r.number);
  q.MarkRowDirty(&r, r.number);
  EXPECT_EQ(q.QueuedCount(), 1u);
  EXPECT_EQ(walk(q), (std::vector<int>{3}));
}

TEST(RowRepaintQueue, TheWalkGoesInGridOrderFromTheLowestRow) {
  // The rows are marked out of order, so the ascending walk can't come from the order of marking.
  std::vector<Row> rows{{45}, {2}, {21}, {7}, {1}};
  realtime::CRowRepaintQueue<Row> q;
  for (Row& r : rows) q.MarkRowDirty(&r, r.number);
  EXPECT_EQ(q.QueuedCount(), 5u);
  // Indexes count from 0 and rows from 1: row 1 has index 0 here, row 21 has index 20 below.
  EXPECT_EQ(q.LowestQueuedIndex(), 0u);
  EXPECT_EQ(q.GetFirstQueuedRow(), 1);
  EXPECT_EQ(walk(q), (std::vector<int>{1, 2, 7, 21, 45}));
  q.UnmarkRow(&rows[3], 7);
  q.UnmarkRow(&rows[3], 7);  // already out
  EXPECT_EQ(q.QueuedCount(), 4u);
  EXPECT_EQ(walk(q), (std::vector<int>{1, 2, 21, 45}));
  q.ClearDirtyRows();
  // No grid row has number 0, so it can stand for an empty queue.
  EXPECT_EQ(q.GetFirstQueuedRow(), 0);
  EXPECT_TRUE(walk(q).empty());
  q.MarkRowDirty(&rows[2], 21);
  EXPECT_EQ(q.LowestQueuedIndex(), 20u);
  EXPECT_EQ(q.GetFirstQueuedRow(), 21);
}

TEST(RowRepaintQueue, RowsWithoutAGridRowAreNotQueued) {
  realtime::CRowRepaintQueue<Row> q;
  Row r{-1};
  for (int n : {-1, 0}) q.MarkRowDirty(&r, n);
  q.MarkRowDirty(nullptr, 4);
  EXPECT_EQ(q.QueuedCount(), 0u);
}

}  // namespace
