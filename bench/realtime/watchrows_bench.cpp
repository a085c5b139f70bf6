// Quote rows taking field updates, and their repaint queue.
//
// RowUpdates: a page of 1,000 rows gets a recorded stream of replies (last,
// previous close, volume, bid, ask, with the server's field ids and value
// types; each row in turn) through
// CWatchObj::ReqSecCallback (the cell, the page's RowChanged through the
// document into the page's repaint queue; a row already queued with the
// document's flags is not announced again), against
// RTSec_Base::ReqSecCallback alone on the same replies to plain records, in
// the same run. "ratio" is the model's cost over the base.
//
// MarkDirty: marking and unmarking one row of a page of 1,000 rows against
// the same on a page of 10 rows; "ratio" should stay near 1.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "realtime/rowqueue.h"
#include "realtime/watchobj.h"
#include "realtime/watchpage.h"

namespace {

double threadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

struct Reply {
  int32_t field, type;
  double d;
  uint32_t u;
  float f;
  void* data() { return type == 7 ? static_cast<void*>(&d) : type == 8 ? static_cast<void*>(&f) : &u; }
};

std::vector<Reply> recordedReplies() {
  std::vector<Reply> r;
  for (int i = 0; i < 50; ++i) {
    r.push_back({RTF_LAST, RTVALUE_DOUBLE, 100.0 + i * 0.125, 0, 0});
    r.push_back({RTF_PREV_CLOSE, RTVALUE_DOUBLE, 99.5, 0, 0});
    r.push_back({RTF_TOTAL_VOLUME, RTVALUE_INT, 0, 100000u + static_cast<uint32_t>(i) * 300u, 0});
    r.push_back({RTF_BID, RTVALUE_DOUBLE, 99.875 + i * 0.125, 0, 0});
    r.push_back({RTF_ASK, RTVALUE_DOUBLE, 100.125 + i * 0.125, 0, 0});
  }
  return r;
}

// The document's side of a quote page: the current page queues its rows.
class Doc : public CWatchPageOwner {
 public:
  // Its rows keep the flags their update set, queued.
  Doc() { m_queuedRowFlags = CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat; }
  void OnRowChanged(CWatchPage* page, CWatchObj* row) override {
    if (page == current)
      page->MarkRowDirty(row);
    else
      page->QueueRow(row);
  }
  bool IsCurrentPage(const CWatchPage* page) const override { return page == current; }
  void ShowPage(int, int) override {}
  void ResetGrid() override {}
  void PaintRow(CWatchObj*) override {}
  void SetPageTitle(const char*) override {}
  CWatchPage* current = nullptr;
};

void RowUpdates(benchmark::State& state) {
  constexpr int kRows = 1000;
  Doc doc;
  CWatchPage page;
  page.m_doc = &doc;
  doc.current = &page;
  std::vector<CWatchObj*> rows;
  std::vector<std::unique_ptr<RTSec_Base>> plain;
  for (int i = 0; i < kRows; ++i) {
    rows.push_back(page.SetRowSymbol(i + 1, "SYM", 0, 0));
    rows.back()->m_denial = CWatchObj::kPageLimit;  // kept out of the quote universe
    plain.push_back(std::make_unique<RTSec_Base>());
  }
  std::vector<Reply> replies = recordedReplies();
  double modelNs = 0, baseNs = 0;
  long updates = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    for (int i = 0; i < kRows; ++i)
      for (Reply& r : replies) rows[i]->ReqSecCallback(0, 0, r.field, r.type, r.data());
    const double t1 = threadNs();
    for (int i = 0; i < kRows; ++i)
      for (Reply& r : replies) plain[i]->ReqSecCallback(0, 0, r.field, r.type, r.data());
    const double t2 = threadNs();
    page.ClearDirtyRows();
    modelNs += t1 - t0;
    baseNs += t2 - t1;
    updates += static_cast<long>(kRows) * static_cast<long>(replies.size());
  }
  state.counters["ns/update"] = modelNs / double(updates);
  state.counters["base"] = baseNs / double(updates);
  state.counters["ratio"] = modelNs / baseNs;
}
BENCHMARK(RowUpdates)->Unit(benchmark::kMillisecond);

void MarkDirty(benchmark::State& state) {
  struct Row {
    int number;
  };
  std::vector<Row> small(10), large(1000);
  for (int i = 0; i < 10; ++i) small[i].number = i + 1;
  for (int i = 0; i < 1000; ++i) large[i].number = i + 1;
  realtime::CRowRepaintQueue<Row> smallQ, largeQ;
  // Both queues hold their full width, as pages that have been painted.
  for (Row& r : small) smallQ.MarkRowDirty(&r, r.number);
  for (Row& r : large) largeQ.MarkRowDirty(&r, r.number);
  smallQ.UnmarkRow(&small[4], 5);
  largeQ.UnmarkRow(&large[499], 500);
  constexpr int kRounds = 100000;
  double smallNs = 0, largeNs = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    for (int i = 0; i < kRounds; ++i) {
      smallQ.MarkRowDirty(&small[4], 5);
      smallQ.UnmarkRow(&small[4], 5);
    }
    const double t1 = threadNs();
    for (int i = 0; i < kRounds; ++i) {
      largeQ.MarkRowDirty(&large[499], 500);
      largeQ.UnmarkRow(&large[499], 500);
    }
    const double t2 = threadNs();
    benchmark::DoNotOptimize(smallQ.QueuedCount() + largeQ.QueuedCount());
    smallNs += t1 - t0;
    largeNs += t2 - t1;
  }
  state.counters["ns/mark (10 rows)"] = smallNs / double(state.iterations()) / kRounds;
  state.counters["ns/mark (1000 rows)"] = largeNs / double(state.iterations()) / kRounds;
  state.counters["ratio"] = largeNs / smallNs;
}
BENCHMARK(MarkDirty);

}  // namespace

BENCHMARK_MAIN();
