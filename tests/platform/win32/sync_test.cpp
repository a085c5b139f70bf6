// Critical sections: re-entrant, owned, and exclusive between threads.
#include "platform/win32/sync.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Whether another thread could enter the section just now.
bool freeForOthers(CRITICAL_SECTION& cs) {
  bool entered = false;
  std::thread([&] {
    entered = TryEnterCriticalSection(&cs);
    if (entered) LeaveCriticalSection(&cs);
  }).join();
  return entered;
}

TEST(CriticalSection, IsReentrantAndOwned) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
  EnterCriticalSection(&cs);
  EXPECT_FALSE(freeForOthers(cs));
  // A leave by a thread that does not hold it changes nothing.
  std::thread([&] { LeaveCriticalSection(&cs); }).join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(freeForOthers(cs));
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(freeForOthers(cs));
  LeaveCriticalSection(&cs);  // one leave too many is harmless
  EXPECT_TRUE(freeForOthers(cs));
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        platform::win32::CriticalSectionLock outer(cs);
        platform::win32::CriticalSectionLock inner(cs);
        long v = counter;
        counter = v + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

}  // namespace
