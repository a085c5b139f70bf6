#pragma once
// The repaint queue of a page of rows (quote lists and portfolios): the rows
// to repaint, kept by grid row so that the walk goes in grid order and
// marking a row costs the same on a page of ten rows or of thousands. The
// queue knows nothing of what a row is; the page gives each row's 1-based
// grid row number.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace realtime {

template <typename Row>
class CRowRepaintQueue {
 public:
  static constexpr size_t kGrowBy = 20;

  // Queues the row at its grid row; nothing when that slot is taken.
  void MarkRowDirty(Row* row, int rowNumber) {
    if (!row || rowNumber < 1) return;
    ++marks_;
    const size_t index = static_cast<size_t>(rowNumber - 1);
    if (index >= slots_.size()) [[unlikely]]
      return markBeyondEnd(row, index);
    if (slots_[index]) return;
    take(row, index);
  }
  // Takes the row out of its slot, when it holds it.
  void UnmarkRow(Row* row, int rowNumber) {
    if (rowNumber < 1) return;
    const size_t index = static_cast<size_t>(rowNumber - 1);
    if (index < slots_.size() && slots_[index] == row && row) {
      slots_[index] = nullptr;
      --count_;
    }
  }
  bool IsQueued(const Row* row, int rowNumber) const {
    const size_t index = static_cast<size_t>(rowNumber - 1);
    return row && rowNumber >= 1 && index < slots_.size() && slots_[index] == row;
  }
  void ClearDirtyRows() {
    slots_.clear();
    count_ = 0;
    lowest_ = 0;
  }
  // The 1-based position of the first queued row, 0 when none.
  int GetFirstQueuedRow() const {
    for (size_t i = lowest_; i < slots_.size(); ++i)
      if (slots_[i]) return static_cast<int>(i + 1);
    return 0;
  }
  // The first queued row at or after the 1-based position; the position
  // moves behind it. Null at the end.
  Row* GetNextQueuedRow(int& position) const {
    for (size_t i = position > 0 ? static_cast<size_t>(position - 1) : 0; i < slots_.size(); ++i) {
      if (slots_[i]) {
        position = static_cast<int>(i + 2);
        return slots_[i];
      }
    }
    return nullptr;
  }
  // Every queued row in grid order.
  template <typename Paint>
  void ForEachQueued(Paint&& paint) const {
    int pos = GetFirstQueuedRow();
    if (pos == 0) return;
    while (Row* row = GetNextQueuedRow(pos)) paint(row);
  }
  size_t QueuedCount() const { return count_; }
  // Every mark so far, of a row queued or not: a reader that saw nothing to
  // do knows whether anything came since.
  uint64_t MarkCount() const { return marks_; }
  size_t LowestQueuedIndex() const { return lowest_; }

 private:
  void take(Row* row, size_t index) {
    slots_[index] = row;
    ++count_;
    if (count_ == 1 || index < lowest_) lowest_ = index;
  }
  // Out of line, so that marking a row already queued is a few loads
  // without a call frame.
  [[gnu::noinline]] void markBeyondEnd(Row* row, size_t index) {
    slots_.resize((index / kGrowBy + 1) * kGrowBy, nullptr);
    take(row, index);
  }

  std::vector<Row*> slots_;
  size_t count_ = 0;
  uint64_t marks_ = 0;
  size_t lowest_ = 0;
};

}  // namespace realtime
