// The security loader: its registry (each security freed once, shared
// loads), loads of list items by count and by range, the load-range dialog,
// references of every kind, real-time flags without a client library,
// intraday loads and foreign databases through the import filters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "loader_util.h"

// ---- which blocks were freed -------------------------------------------------------------------
//
// The test program's operator delete notes each freed block while a test
// watches, so that "freed exactly once" is seen, not assumed.

namespace {
// Room for 65536 addresses. Frees beyond that are still counted but their addresses are not kept.
constexpr size_t kMaxFrees = 1 << 16;
// A fixed static array, because a growing container would allocate and free memory from inside
// operator delete.
void* g_freed[kMaxFrees];
std::atomic<size_t> g_freedCount{0};
std::atomic<bool> g_watching{false};

void noteFree(void* p) {
  // Deleting null is legal and frees nothing, so it is not recorded. The watching flag keeps frees
  // outside a FreeWatch out of the array.
  if (!p || !g_watching.load(std::memory_order_relaxed)) return;
  // fetch_add gives each caller a slot of its own, so frees on several threads do not overwrite
  // one another. The counter may run past the array, and readers have to limit it.
  const size_t at = g_freedCount.fetch_add(1, std::memory_order_relaxed);
  if (at < kMaxFrees) g_freed[at] = p;
}

// Records frees for as long as the object lives. The count and the flag are global, so two watches
// must not overlap: the second would reset the first one's count, and the first to end would stop
// both.
struct FreeWatch {
  FreeWatch() {
    // The count is cleared before recording is switched on, so that no free can be noted and then
    // wiped.
    g_freedCount = 0;
    g_watching = true;
  }
  ~FreeWatch() { g_watching = false; }
  // Compares addresses only and does not read through the pointer, so it may be asked about a
  // security that is already gone.
  size_t timesFreed(const void* p) const {
    size_t n = 0;
    for (size_t k = 0; k < std::min(g_freedCount.load(), kMaxFrees); ++k) n += g_freed[k] == p;
    return n;
  }
};
}  // namespace

// Replaces the global operator for the whole test program. The address is noted before the block
// is released, because afterwards another thread could be given the same address.
void operator delete(void* p) noexcept {
  noteFree(p);
  std::free(p);
}
// The compiler may call this sized form when it knows the object's size. Without the note here,
// such frees would be missed.
void operator delete(void* p, std::size_t) noexcept {
  noteFree(p);
  std::free(p);
}
// malloc may return null for a size of zero, which would look like a lack of memory, so at least
// one byte is requested. Memory has to come from malloc because the deletes above hand it to free.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The other forms go through the two above, so that every allocation and
// every free meet (a sanitizer's own nothrow and array forms would not).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
// The array forms end in the scalar delete, so each block is noted once and not twice.
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

namespace {

using namespace loadertest;

// ---- the registry ------------------------------------------------------------------------------

TEST_F(LoaderTest, ReleaseFreesOnceAndTheLoaderFreesWhatIsLeft) {
  for (const char* name : {"aaa0001.SEC", "bbb0001.SEC", "ccc0001.SEC"}) ASSERT_EQ(saveDaily(name, 10, "X"), 0);
  Security* s[3];
  int k = 0;
  for (const char* name : {"aaa0001.SEC", "bbb0001.SEC", "ccc0001.SEC"}) {
    const VString path(data(name).c_str());
    // Null dates ask for the whole file. The returned security stays in the loader's registry with
    // one holder, and the caller gives it back through release, not delete.
    s[k] = loader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
    ASSERT_NE(s[k], nullptr) << name;
    EXPECT_EQ(s[k]->useCount, 1);
    ++k;
  }
  EXPECT_EQ(loader->registeredCount(), 3u);

  // The watch starts after the loads, so temporary blocks freed while reading the files are not in
  // the record.
  FreeWatch watch;
  EXPECT_EQ(loader->release(s[0]), 1);
  EXPECT_EQ(watch.timesFreed(s[0]), 1u);
  // The pointer is dangling by now; holds() can only look it up among the registered addresses and
  // must not read through it.
  EXPECT_FALSE(loader->holds(s[0]));
  EXPECT_EQ(loader->registeredCount(), 2u);
  // A second release of a freed security touches nothing.
  EXPECT_EQ(loader->release(s[0]), 0);
  EXPECT_EQ(loader->release(nullptr), 0);

  // Destroying the loader frees the two securities still registered. The count for s[0] must
  // remain 1, which shows that the released one was taken out of the registry and not freed a
  // second time.
  loader.reset();
  EXPECT_EQ(watch.timesFreed(s[0]), 1u);
  EXPECT_EQ(watch.timesFreed(s[1]), 1u);
  EXPECT_EQ(watch.timesFreed(s[2]), 1u);
}

TEST_F(LoaderTest, TheSameFileLoadedTwiceIsSharedUntilTheLastRelease) {
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM"), 0);
  const VString path(data("ibm0001.SEC").c_str());
  Security* a = loader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
  ASSERT_NE(a, nullptr);
  // The same file under another case of its name is the same request.
  const VString upper(data("IBM0001.SEC").c_str());
  // A matching request returns the registered object and raises its use count, so the caller owes
  // one release for each successful load.
  Security* b = loader->loadByPath(&upper, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->useCount, 2);
  EXPECT_EQ(loader->registeredCount(), 1u);

  // Another range, other flags or another form are other securities.
  const Date from(weekday(5)), to(weekday(9));
  // Both ends of the range are included: weekday(5) to weekday(9) makes five records.
  Security* ranged = loader->loadByPath(&path, &from, &to, 0, 0, nullptr, LOAD_FUNDAMENTALS);
  ASSERT_NE(ranged, nullptr);
  EXPECT_NE(ranged, a);
  EXPECT_EQ(ranged->recordCount, 5);
  Security* flagged = loader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS | LOAD_EPS);
  EXPECT_NE(flagged, a);
  a->period = PERIOD_WEEKLY;  // a holder converted it
  Security* fresh = loader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
  // The first security's period now differs from its stored period, so its records no longer match
  // the file. Sharing it would hand converted data to a caller who asked for the plain file.
  EXPECT_NE(fresh, a);
  a->period = a->storedPeriod;
  // The four are the shared one, the ranged one, the one with other flags and the fresh copy; the
  // second load of the same file added no entry.
  EXPECT_EQ(loader->registeredCount(), 4u);

  FreeWatch watch;
  // 1 means that a holder was given up, not that the memory was freed. Only the release that
  // brings the use count to zero frees the security.
  EXPECT_EQ(loader->release(a), 1);
  EXPECT_TRUE(loader->holds(a)) << "one holder is left";
  EXPECT_EQ(watch.timesFreed(a), 0u);
  EXPECT_EQ(loader->release(b), 1);
  EXPECT_FALSE(loader->holds(a));
  EXPECT_EQ(watch.timesFreed(a), 1u);
}

TEST_F(LoaderTest, WhatCannotBeLoadedIsNotKept) {
  const VString missing(data("gone0001.SEC").c_str());
  EXPECT_EQ(loader->loadByPath(&missing, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS), nullptr);
  tmp.write("data/junk0001.SEC", "not a price file");
  const VString junk(data("junk0001.SEC").c_str());
  EXPECT_EQ(loader->loadByPath(&junk, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS), nullptr);
  // A null path is refused like a missing file, with a null result and no registry entry.
  EXPECT_EQ(loader->loadByPath(nullptr, nullptr, nullptr, 0, 0, nullptr, 0), nullptr);
  const VString empty;
  EXPECT_EQ(loader->loadBySymbol(&empty, nullptr, nullptr, 0, LOAD_DEFAULT), nullptr);
  // A symbol without live data has nothing to show.
  const VString ibm("IBM");
  EXPECT_EQ(loader->loadBySymbol(&ibm, nullptr, nullptr, 0, LOAD_FUNDAMENTALS), nullptr);
  // None of the failed loads may leave a half-built security behind; otherwise a later request for
  // the same path could be given it.
  EXPECT_EQ(loader->registeredCount(), 0u);
}

TEST_F(LoaderTest, ANewSecurityOfAnItemBelongsToItsCaller) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 12, "IBM", &list), 0);
  // The security is not entered in the registry, so the caller has to delete it; unique_ptr does
  // that here.
  std::unique_ptr<Security> s(loader->newSecurityOfItem(&list, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->recordCount, 12);
  EXPECT_EQ(s->symbol, "IBM");
  EXPECT_FALSE(loader->holds(s.get()));
  EXPECT_EQ(loader->release(s.get()), 0) << "the loader never frees what it does not hold";
  EXPECT_EQ(loader->newSecurityOfItem(&list, 1), nullptr);
  EXPECT_EQ(loader->newSecurityOfItem(&list, -1), nullptr);
  EXPECT_EQ(loader->newSecurityOfItem(nullptr, 0), nullptr);
}

// ---- periods -----------------------------------------------------------------------------------

TEST_F(LoaderTest, RangeFromCountGivesTheFirstOfTheLastNPeriods) {
  // The period holding the end date counts as the first of the n, so the start lies n - 1 steps
  // back: three months up to May 15 start on March 15, two steps earlier. MASK_WEEKDAYS stands for
  // daily data, where only trading days are counted.
  const struct {
    PeriodCode period;
    int32_t n;
    DateValue end, expected;
  } cases[] = {
      {MASK_WEEKDAYS, 5, jan(12), jan(8)},   // five trading days: Monday to Friday
      {MASK_WEEKDAYS, 1, jan(8), jan(8)},    // the end's own day
      {MASK_WEEKDAYS, 2, jan(8), jan(5)},    // Monday back over the weekend
      {MASK_WEEKDAYS, 2, jan(13), jan(11)},  // from a Saturday: Thursday and Friday
      {PERIOD_WEEKLY, 2, jan(19), jan(12)},
      {PERIOD_MONTHLY, 3, day(2024, 5, 15), day(2024, 3, 15)},
      {PERIOD_YEARLY, 1, day(2024, 5, 15), day(2024, 5, 15)},
      {PERIOD_YEARLY, 2, day(2024, 5, 15), day(2023, 5, 15)},
  };
  for (const auto& c : cases) {
    // The output starts at a date that no case expects, so a call that left it unset would be
    // noticed.
    const Date end(c.end);
    Date out(jan(1));
    EXPECT_EQ(SecurityLoader::rangeFromCount(&out, &end, c.period, c.n), 1);
    EXPECT_EQ(text(out.value), text(c.expected)) << char(c.period) << " " << c.n;
  }
  // No count: the output stays.
  const Date end(jan(12));
  Date out(jan(1));
  // A count of zero is a success, not an error, so the caller must give the output a meaningful
  // value beforehand.
  EXPECT_EQ(SecurityLoader::rangeFromCount(&out, &end, MASK_WEEKDAYS, 0), 1);
  EXPECT_EQ(out.value, jan(1));
  EXPECT_TRUE(boxes.empty());
  // A period without steps is an error the user is told about.
  for (PeriodCode p : {PERIOD_INTRADAY, PERIOD_UNKNOWN}) {
    // Here the result is 0 and the output is untouched, so only the return value tells a refused
    // period from a count of zero.
    EXPECT_EQ(SecurityLoader::rangeFromCount(&out, &end, p, 3), 0);
    EXPECT_EQ(out.value, jan(1));
  }
  // One message for each of the two refused periods.
  EXPECT_EQ(boxesWith("Unrecognized security period"), 2u);
}

// ---- list items --------------------------------------------------------------------------------

TEST_F(LoaderTest, TheLastTwentyWeeksOfAWeeklyItem) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  Security weekly;
  fillPeriodic(weekly, 60, PERIOD_WEEKLY, jan(5), "WKLY");
  weekly.filePath = data("wkly0001.SEC");
  ASSERT_EQ(weekly.save(&list), 0);
  ASSERT_EQ(list.count(), 1);
  const Date end = *list.endDate(0);
  Date expectedFrom = end;
  // 19 steps back and not 20, because the week of the end date is itself one of the twenty.
  expectedFrom.subPeriodUnits(19, PERIOD_WEEKLY);

  // The third argument is the count, taken back from the end date the list holds for the item. The
  // period comes from the item as well, so a count of 20 means weeks here and not days.
  Security* s = loader->loadListItem(&list, 0, 20, 0, 0, LOAD_FUNDAMENTALS);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->storedPeriod, PERIOD_WEEKLY);
  EXPECT_EQ(text(s->startDate().value), text(expectedFrom.value));
  EXPECT_EQ(text(s->endDate().value), text(end.value));
  EXPECT_EQ(s->recordCount, 20) << "the last twenty weeks, the end's own included";

  // A count of zero sets no limit, so all 60 weeks are loaded.
  Security* whole = loader->loadListItem(&list, 0, 0, 0, 0, LOAD_FUNDAMENTALS);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->recordCount, 60);
  EXPECT_EQ(loader->loadListItem(&list, 1, 20, 0, 0, LOAD_FUNDAMENTALS), nullptr);
}

TEST_F(LoaderTest, ACountOfNLoadsTheLastNRecords) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 400, "IBM", &list), 0);
  Security weekly;
  // The weekly file has as many records as the daily one, so the same expected numbers serve both
  // periods.
  fillPeriodic(weekly, 400, PERIOD_WEEKLY, jan(5), "WKLY");
  weekly.filePath = data("wkly0001.SEC");
  ASSERT_EQ(weekly.save(&list), 0);
  const struct {
    const char* file;
    const char* symbol;
  } securities[] = {{"ibm0001.SEC", "IBM"}, {"wkly0001.SEC", "WKLY"}};
  for (const auto& sec : securities) {
    // Looked up by symbol, because the position depends on the list's sort order and not on the
    // order of saving.
    const int32_t item = list.indexOfSymbol(sec.symbol, 0);
    ASSERT_GE(item, 0) << sec.symbol;
    // The whole file, to compare the dates with.
    const VString path(data(sec.file).c_str());
    Security* whole = loader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_FUNDAMENTALS);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->recordCount, 400);
    // A reference is a format number, a blank and a path. 0 stands for the own format.
    const VString reference(("0 " + data(sec.file)).c_str());
    // 401 and 5000 ask for more than the file holds; the load then gives all 400 records and does
    // not fail.
    for (int32_t n : {1, 2, 300, 401, 5000}) {
      const int32_t expected = std::min(n, 400);
      // Both loads run while the array is being filled, before the loop checks either. The same
      // count must give the same records whether the period is known from a list item or has to be
      // found from the file.
      const struct {
        const char* how;
        Security* loaded;
      } loads[] = {
          {"list item", loader->loadListItem(&list, item, n, 0, 0, LOAD_FUNDAMENTALS)},
          {"reference", loader->loadReference(&reference, n, 0, LOAD_FUNDAMENTALS)},
      };
      for (const auto& l : loads) {
        SCOPED_TRACE(std::string(sec.symbol) + " " + l.how + " n=" + std::to_string(n));
        ASSERT_NE(l.loaded, nullptr);
        EXPECT_EQ(l.loaded->recordCount, expected);
        // The last n records start at index 400 - n of the whole file: for n = 300 that is record
        // 100. With a count above 400 the index is 0.
        EXPECT_EQ(text(l.loaded->recordDate(0).value), text(whole->recordDate(400 - expected).value));
        EXPECT_EQ(text(l.loaded->endDate().value), text(whole->endDate().value));
      }
    }
  }
  EXPECT_TRUE(boxes.empty());

  // Minute bars have no steps without their sessions: a count is refused.
  list.itemAt(list.indexOfSymbol("IBM", 0))->period = PERIOD_INTRADAY;
  // The list entry alone decides: the file still holds daily records, but the period changed above
  // makes the count impossible to turn into a start date.
  EXPECT_EQ(loader->loadListItem(&list, list.indexOfSymbol("IBM", 0), 5, 0, 0, LOAD_FUNDAMENTALS), nullptr);
  EXPECT_EQ(boxesWith("Unrecognized security period"), 1u);
}

TEST_F(LoaderTest, RealTimeFlagsAreDroppedWhenNoClientLibraryBinds) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 10, "IBM", &list), 0);
  Security* s = loader->loadListItem(&list, 0, 0, 0, 0, LOAD_DEFAULT);
  ASSERT_NE(s, nullptr);
  // LOAD_DEFAULT asks for more than fundamentals. The extra flags are removed and the load goes
  // on, so a missing client library does not keep the file's own data from being read.
  EXPECT_EQ(s->loadFlags, LOAD_FUNDAMENTALS);
  EXPECT_EQ(s->recordCount, 10);
  // The number of messages is kept for comparison, because the exact count for the first failure
  // is not fixed here; the second load must add none.
  const size_t told = boxes.size();
  EXPECT_GE(told, 1u) << "the failed binding is told";
  // Once is enough until a binding works.
  const VString ref(("0 " + data("ibm0001.SEC")).c_str());
  Security* r = loader->loadReferenceRange(&ref, nullptr, nullptr, 0, LOAD_DEFAULT);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->loadFlags, LOAD_FUNDAMENTALS);
  EXPECT_EQ(boxes.size(), told);

  // With a client library the flags stay.
  bindFakeClient();
  Security* live = loader->loadListItem(&list, 0, 0, 0, 0, LOAD_DEFAULT);
  // The same item and range as the first load, but the flags now stay in full. Flags are part of
  // what the registry compares, so the earlier security is not shared.
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->loadFlags, LOAD_DEFAULT);
  EXPECT_NE(live, s);
}

// ---- the load-range dialog ---------------------------------------------------------------------

struct RangeAnswer {
  // One scripted answer to the range dialog; false cancels it and the other fields are then
  // ignored.
  bool confirm = true;
  DateValue from = 0, to = 0;  // 0: as prefilled
  // Record numbers count from 1. Zero means that none was entered, and the dates decide.
  int32_t first = 0, last = 0;
};

// Fixture that plays the user of the load-range dialog. The n-th dialog gets the n-th entry of
// answers, while shown keeps what each dialog offered.
class LoadRangeTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    respond = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      // Message boxes are recorded and confirmed here, so warnings land in boxes and do not use up
      // a scripted answer.
      if (r.kind != platform::ModalKind::Dialog) {
        boxes.push_back(r.text);
        return IDOK;
      }
      auto* d = static_cast<LoadRangeRequest*>(r.object);
      // Recorded before the answer is written into the request, so these are the values the loader
      // had filled in.
      shown.push_back({d->title, d->recordCount, d->fromDate.value, d->toDate.value});
      // A dialog without a scripted answer is cancelled, and so is any after the fifth. The loader
      // asks again after a refused range, so without this limit a wrong refusal could loop without
      // end.
      if (shown.size() > answers.size() || shown.size() > 5) return IDCANCEL;
      // The dialog has already been added to shown, hence the - 1.
      const RangeAnswer& a = answers[shown.size() - 1];
      if (!a.confirm) return IDCANCEL;
      // Zero dates are skipped so that the prefilled ones stay; the record numbers below are
      // copied even when they are zero.
      if (a.from) d->fromDate = Date(a.from);
      if (a.to) d->toDate = Date(a.to);
      d->firstRecord = a.first;
      d->lastRecord = a.last;
      return IDOK;
    });
  }
  void TearDown() override {
    // Removed before the base class cleans up, because the responder's lambda uses this fixture's
    // members.
    respond.reset();
    LoaderTest::TearDown();
  }
  struct Shown {
    std::string title;
    int32_t count;
    DateValue from, to;
  };
  std::vector<RangeAnswer> answers;
  std::vector<Shown> shown;
  std::unique_ptr<platform::ScopedModalResponder> respond;
};

TEST_F(LoadRangeTest, CancellingIsAStatusNotASecurity) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM", &list), 0);
  answers = {RangeAnswer{false}};
  // Starts as a value the call must not leave in place, so the check below proves that the status
  // was written.
  LoadRangeStatus status = LoadRangeStatus::Loaded;
  // Cancelling and failing both return null, so the status is the only way for the caller to tell
  // them apart.
  EXPECT_EQ(loader->chooseLoadRange(nullptr, &list, 0, 0, &status), nullptr);
  EXPECT_EQ(status, LoadRangeStatus::Cancelled);
  EXPECT_EQ(loader->registeredCount(), 0u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Load Range for (IBM)");
  EXPECT_EQ(shown[0].count, 30);
  EXPECT_EQ(shown[0].from, weekday(0));
  EXPECT_EQ(shown[0].to, weekday(29));

  // An item out of range fails without asking.
  EXPECT_EQ(loader->chooseLoadRange(nullptr, &list, 1, 0, &status), nullptr);
  EXPECT_EQ(status, LoadRangeStatus::Failed);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(LoadRangeTest, RecordNumbersCountFromTheItemsOwnEnds) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM", &list), 0);
  // Records 3 to 27 of 30: from the third record, to three records before
  // the last one (counted from the item's end, not from today).
  answers = {RangeAnswer{true, 0, 0, 3, 27}};
  LoadRangeStatus status = LoadRangeStatus::Failed;
  Security* s = loader->chooseLoadRange(nullptr, &list, 0, 0, &status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(status, LoadRangeStatus::Loaded);
  // Record 3 is index 2 and record 27 is index 26, both included, which makes 27 - 3 + 1 = 25
  // records.
  EXPECT_EQ(text(s->startDate().value), text(weekday(2)));
  EXPECT_EQ(text(s->endDate().value), text(weekday(26)));
  EXPECT_EQ(s->recordCount, 25);
  EXPECT_EQ(s->loadFlags, LOAD_FUNDAMENTALS) << "0x110001 without a client library";
  EXPECT_TRUE(loader->holds(s));
}

TEST_F(LoadRangeTest, ATooShortRangeIsRefusedAndAskedAgain) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM", &list), 0);
  Security monthly;
  fillPeriodic(monthly, 12, PERIOD_MONTHLY, day(2023, 1, 16), "MTH");
  monthly.filePath = data("mth0001.SEC");
  ASSERT_EQ(monthly.save(&list), 0);
  const int32_t daily = list.indexOfSymbol("IBM", 0), month = list.indexOfSymbol("MTH", 0);
  ASSERT_GE(daily, 0);
  ASSERT_GE(month, 0);

  // The least range depends on the item's period and is measured between the two dates. For daily
  // data one trading day apart is refused and two are accepted; for monthly data two months are
  // refused and three are accepted.
  const struct {
    int32_t item;
    DateValue from, to;
    bool accepted;
  } cases[] = {
      {daily, weekday(5), weekday(6), false},  // one trading day
      {daily, weekday(5), weekday(7), true},
      {month, day(2023, 3, 16), day(2023, 5, 16), false},  // two months
      {month, day(2023, 3, 16), day(2023, 6, 16), true},
  };
  for (const auto& c : cases) {
    shown.clear();
    boxes.clear();
    // The second answer is used only when the first is refused; it cancels the repeated dialog, so
    // a refused case ends with the status Cancelled.
    answers = {RangeAnswer{true, c.from, c.to}, RangeAnswer{false}};
    LoadRangeStatus status = LoadRangeStatus::Failed;
    Security* s = loader->chooseLoadRange(nullptr, &list, c.item, 0, &status);
    EXPECT_EQ(s != nullptr, c.accepted) << text(c.from) << " " << text(c.to);
    EXPECT_EQ(status, c.accepted ? LoadRangeStatus::Loaded : LoadRangeStatus::Cancelled);
    EXPECT_EQ(shown.size(), c.accepted ? 1u : 2u) << "the dialog comes back after the warning";
    EXPECT_EQ(boxesWith("too short"), c.accepted ? 0u : 1u);
    if (s) {
      EXPECT_EQ(text(s->endDate().value), text(c.to));
    }
  }
}

// ---- references --------------------------------------------------------------------------------

TEST_F(LoaderTest, ReferencesOfTheOwnDatabase) {
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM"), 0);
  // Relative to the program directory, by count and by range.
  const VString byCount("0 ../data/ibm0001.SEC");
  // The path is relative and is resolved against the program directory, so ".." leads from there
  // to the data folder beside it.
  Security* last5 = loader->loadReference(&byCount, 5, 0, LOAD_FUNDAMENTALS);
  ASSERT_NE(last5, nullptr);
  EXPECT_EQ(last5->recordCount, 5);
  // Of the 30 records the last five have the indexes 25 to 29.
  EXPECT_EQ(text(last5->startDate().value), text(weekday(25)));
  const Date from(weekday(10)), to(weekday(12));
  Security* ranged = loader->loadReferenceRange(&byCount, &from, &to, 0, LOAD_FUNDAMENTALS);
  ASSERT_NE(ranged, nullptr);
  EXPECT_EQ(ranged->recordCount, 3);
  Security* whole = loader->loadReference(&byCount, 0, 0, LOAD_FUNDAMENTALS);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->recordCount, 30);

  // Nothing to load: a missing file with no symbol anywhere, a kind no
  // format has, a symbol reference without live data.
  for (const char* r : {"0 ../data/none0001.SEC", "6 ../data/ibm0001.SEC", "~ IBM", "", "99999999999 x"}) {
    // The number in "6" names no format, and the one in "99999999999" does not fit in 32 bits.
    // Both ways of loading a reference have to refuse them with null.
    const VString ref(r);
    EXPECT_EQ(loader->loadReference(&ref, 5, 0, LOAD_FUNDAMENTALS), nullptr) << r;
    EXPECT_EQ(loader->loadReferenceRange(&ref, nullptr, nullptr, 0, LOAD_FUNDAMENTALS), nullptr) << r;
  }
}

TEST_F(LoaderTest, AnUnreadableFileWithAKnownSymbolLoadsBySymbol) {
  // Installs the application's list, which the loader consults on its own; the list is not passed
  // to any load below.
  SecurityList& list = makeAppList();
  ASSERT_EQ(saveDaily("ibm0001.SEC", 30, "IBM", &list), 0);
  // Removes only the price file. The list's entry stays, and it is now the only place that links
  // the file name to IBM.
  ASSERT_TRUE(std::filesystem::remove(data("ibm0001.SEC")));
  // Without a file only live data can fill the security, so a client library has to be bound for
  // the load by symbol to succeed.
  bindFakeClient();

  // The application's list knows the file's symbol.
  const VString ref("0 ../data/ibm0001.SEC");
  Security* s = loader->loadReference(&ref, 10, 0, LOAD_DEFAULT);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->symbol, "IBM");
  // Loaded by symbol, the security is not tied to the missing file, so its path must be empty and
  // not the one from the reference.
  EXPECT_TRUE(s->filePath.isEmpty());
  EXPECT_EQ(s->storedPeriod, MASK_WEEKDAYS);
  EXPECT_EQ(s->loadFlags, LOAD_DEFAULT);
  EXPECT_NE(s->loadTo.value, 0u);
  // Ten trading days up to now, the first of them a trading day.
  EXPECT_TRUE(s->loadFrom.isTradingDay(MASK_WEEKDAYS));
  // Counts the trading days from loadFrom to loadTo with both ends included. Weekend days are
  // stepped over without being counted, so the calendar span is longer than ten days.
  int tradingDays = 0;
  for (Date d = s->loadFrom; !(s->loadTo < d); d.addDays(1)) tradingDays += d.isTradingDay(MASK_WEEKDAYS);
  EXPECT_EQ(tradingDays, 10);

  // The reference's own symbol comes first; a composite's entry gives none.
  const VString bySymbol("~ MSFT");
  Security* m = loader->loadReference(&bySymbol, 3, 0, LOAD_DEFAULT);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->symbol, "MSFT");
  // With the file gone and the entry marked as a composite, neither source gives a symbol, and the
  // same reference that loaded above now fails.
  list.itemAt(0)->isComposite = 1;
  EXPECT_EQ(loader->loadReference(&ref, 10, 0, LOAD_DEFAULT), nullptr);
}

// ---- intraday ------------------------------------------------------------------------------------

TEST_F(LoaderTest, IntradaySecuritiesBySymbolAndOverADailyFile) {
  const VString ibm("IBM");
  // This form works without a client library, unlike the form by path tried below. The bar length
  // is stored exactly as passed, sign included.
  Security* bySymbol = loader->loadIntradayBySymbol(&ibm, -5, 1);
  ASSERT_NE(bySymbol, nullptr);
  EXPECT_EQ(bySymbol->period, PERIOD_INTRADAY);
  EXPECT_EQ(bySymbol->barLength, -5);
  EXPECT_EQ(bySymbol->loadFlags, LOAD_DEFAULT);

  ASSERT_EQ(saveDaily("ibm0001.SEC", 10, "IBM", nullptr, "Intl Machines"), 0);
  const VString path(data("ibm0001.SEC").c_str());
  EXPECT_EQ(loader->loadIntradayByPath(&path, -1, 1), nullptr) << "only with a client library";

  bindFakeClient();
  // The daily file supplies symbol, name and path only; the period becomes intraday and the daily
  // records are not what is shown.
  Security* over = loader->loadIntradayByPath(&path, -15, 1);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->symbol, "IBM") << "from the file's header";
  EXPECT_EQ(over->name, "Intl Machines");
  EXPECT_EQ(over->filePath, data("ibm0001.SEC"));
  EXPECT_EQ(over->period, PERIOD_INTRADAY);
  EXPECT_EQ(over->barLength, -15);

  const VString ref("0 ../data/ibm0001.SEC");
  Security* byRef = loader->loadIntradayReference(&ref, -15, 1);
  ASSERT_NE(byRef, nullptr);
  EXPECT_EQ(byRef->symbol, "IBM");
  const VString symbolRef("~ MSFT");
  Security* bySymbolRef = loader->loadIntradayReference(&symbolRef, 1, 1);
  ASSERT_NE(bySymbolRef, nullptr);
  EXPECT_EQ(bySymbolRef->symbol, "MSFT");
  EXPECT_TRUE(bySymbolRef->filePath.isEmpty());
  const VString foreign("1 ../data/F1.DAT");
  // A reference to a foreign database has no intraday form, so it is refused even though a client
  // library is bound.
  EXPECT_EQ(loader->loadIntradayReference(&foreign, 1, 1), nullptr);

  // Items of a list; a composite has no intraday form.
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // The file was saved without a list, so the folder has to be scanned for the list to know it.
  list.scanSecurityFiles(nullptr);
  ASSERT_EQ(list.count(), 1);
  Security* item = loader->loadIntradayItem(&list, 0, -5, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->symbol, "IBM");
  list.itemAt(0)->isComposite = 1;
  EXPECT_EQ(loader->loadIntradayItem(&list, 0, -5, 1), nullptr);
  EXPECT_EQ(loader->loadIntradayItem(&list, 1, -5, 1), nullptr);
}

// ---- foreign databases ---------------------------------------------------------------------------

TEST_F(LoaderTest, AMetaStockFolderLoadsThroughItsFilter) {
  writeCtFolder(tmp, "data/ct", 10);
  const std::string folder = data("ct");
  SecurityList list(folder.c_str(), FORMAT_METASTOCK);
  ASSERT_EQ(list.readIndex(nullptr), 1);
  ASSERT_EQ(list.count(), 1);

  // Null dates ask for all of the item's records. The list supplies the filter that does the
  // reading, so its index must have been read first.
  Security* s = loader->loadItemRange(&list, 0, nullptr, nullptr, 0, 0, LOAD_DEFAULT);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->formatKind, FORMAT_METASTOCK);
  EXPECT_EQ(s->filePath, list.filename(0));
  // A security from a foreign database is marked offline although LOAD_DEFAULT was asked for.
  EXPECT_EQ(s->offline, 1);
  EXPECT_EQ(s->symbol, "ACM");
  EXPECT_EQ(s->recordCount, 10);
  EXPECT_FLOAT_EQ(s->closeAt(9), 19.0f);
  EXPECT_TRUE(loader->holds(s));

  // By a reference, the last three trading days.
  const VString ref(("1 " + folder + "/F1.DAT").c_str());
  Security* last3 = loader->loadReference(&ref, 3, 0, LOAD_DEFAULT);
  ASSERT_NE(last3, nullptr);
  EXPECT_EQ(text(last3->endDate().value), text(weekday(9)));
  EXPECT_EQ(text(last3->startDate().value), text(weekday(7)));
  // weekday(7), weekday(8) and weekday(9): the count runs back from the last date in the foreign
  // index, as it does for own files.
  EXPECT_EQ(last3->recordCount, 3);
  EXPECT_EQ(last3->formatKind, FORMAT_METASTOCK);
  const VString other(("1 " + folder + "/F7.DAT").c_str());
  // The folder is readable but F7.DAT is not in its index, so the load fails instead of taking
  // another security.
  EXPECT_EQ(loader->loadReference(&other, 3, 0, LOAD_DEFAULT), nullptr);

  // A filter of the caller's own.
  CtToZevFilter filter;
  VPathString at(folder);
  // A filter of one's own has to read the folder's index before positions such as 0 mean anything.
  ASSERT_EQ(filter.readIdx(&at), 1);
  Security* own = loader->loadMetaStock(&filter, 0, nullptr, nullptr, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->recordCount, 10);
  EXPECT_EQ(loader->loadMetaStock(&filter, 4, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(loader->loadTeleChart(nullptr, 0, nullptr, nullptr, 0), nullptr);
  // The three are the whole load, the last three days and the load through the caller's filter.
  // The attempts with position 4 and with a null filter have left no entry.
  EXPECT_EQ(loader->registeredCount(), 3u);

  // The registry finds a security whose path changed after it was kept.
  FreeWatch watch;
  s->filePath = "renamed";
  // release has to go by the object itself. A search by the path under which it was stored would
  // miss it after the renaming, and the security would stay until the loader is destroyed.
  EXPECT_EQ(loader->release(s), 1);
  EXPECT_EQ(watch.timesFreed(s), 1u);
  EXPECT_EQ(loader->registeredCount(), 2u);
}

TEST_F(LoaderTest, ATeleChartReferenceUsesTheApplicationsFilterOrATemporaryOne) {
  writeTcFolder(tmp, "data/tc", 8);
  const std::string folder = data("tc");
  // The leading number counts formats in its own way and is not a FORMAT_ value: those are single
  // bits, and 3 is none of them.
  const VString ref(("3 " + folder + "/I/IBM.NDX").c_str());

  // No TeleChart list in the application: a filter of the load's own.
  Security* s = loader->loadReference(&ref, 2, 0, LOAD_DEFAULT);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->formatKind, FORMAT_TELECHART);
  // Two of the eight records written, so the count is applied to a security read through the
  // temporary filter as well.
  EXPECT_EQ(s->recordCount, 2);

  // The application's TeleChart list lends its filter.
  appList = new SecurityList(folder.c_str(), FORMAT_TELECHART);
  appSecurityList = appList;
  ASSERT_EQ(appList->readIndex(nullptr), 1);
  // The address is kept to check after the load that the list still has the very same filter: a
  // borrowed filter must not be freed or replaced, unlike one made for the load.
  ImportFilter* shared = appList->importFilter(FORMAT_TELECHART);
  ASSERT_NE(shared, nullptr);
  Security* t = loader->loadReferenceRange(&ref, nullptr, nullptr, 0, LOAD_DEFAULT);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->recordCount, 8);
  EXPECT_EQ(appList->importFilter(FORMAT_TELECHART), shared) << "still the list's";
  // Borrowing must also leave the filter's index loaded, or the application's list would lose its
  // entries.
  EXPECT_EQ(appList->count(), 1);
}

TEST_F(LoaderTest, ForeignListsWithoutTheFiltersHoldNothing) {
  writeCtFolder(tmp, "data/ct", 4);
  // The filters are detached before the list is built, so nothing in this test can have picked one
  // up earlier.
  detachImportFilters();
  SecurityList list(data("ct").c_str(), FORMAT_METASTOCK);
  EXPECT_EQ(list.readIndex(nullptr), 0);
  EXPECT_EQ(list.count(), 0);
  // The list is empty after the failed read, so even position 0 is out of range and the load
  // returns null.
  EXPECT_EQ(loader->loadItemRange(&list, 0, nullptr, nullptr, 0, 0, LOAD_DEFAULT), nullptr);
  const VString ref(("1 " + data("ct") + "/F1.DAT").c_str());
  EXPECT_EQ(loader->loadReference(&ref, 3, 0, LOAD_DEFAULT), nullptr);
  CtToZevFilter filter;
  // A filter object that has not read an index holds no securities, so position 0 is refused here
  // too.
  EXPECT_EQ(loader->loadMetaStock(&filter, 0, nullptr, nullptr, 0), nullptr);
}

}  // namespace
