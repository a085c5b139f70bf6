// A process that used the cache and the change journal and never shut them
// down must still end cleanly: the library closes them from its static
// destructors, after the thread's own message queue is gone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cache_fixture.h"

namespace {

using namespace rtcache_test;
using RTSecCache::RTSecChangeDB;
using RTSecCache::SecCache;

class CacheAtExit : public CacheTest {};

TEST_F(CacheAtExit, ProcessLeavingWithTheCacheOpenExitsCleanly) {
  // The forked child runs only this statement; its exit runs every static
  // destructor, as returning from main does.
  EXPECT_EXIT(
      {
        connect();
        Probe sec;
        sec.readSessHolInfo(false);
        sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
        RTPRICEREC day{};
        SecCache::queueEod(&sec, 1, 1, &day);
        bool ready = sec.GetCacheEntry() && RTSecChangeDB::instance().openJournal();
        sec.CloseSecurity();
        std::exit(ready ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
