/*
 * Runs the cache in a temporary folder under a clock the test sets by hand, and records what a
 * security is given so that a test can check it afterwards. CacheTest switches the cache on around
 * each test and undoes its global settings at the end. Probe stands where a real security would,
 * and its callbacks append copies to public vectors in order of arrival. Tests read these directly
 * or use all() to turn the raw bytes back into typed records.
 */
#pragma once
// The cache tests: the ZevRT fixture with the cache switched on in the
// test's folder, a wall clock of the test's own, and a security that
// writes down what the cache hands it.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/rtsesssecurity.h"
#include "rt/zevrtapp.h"
#include "rt/zevrt_fixture.h"

namespace rtcache_test {

class CacheTest : public zevrt_test::ZevRTTest {
 protected:
  void SetUp() override {
    ZevRTTest::SetUp();
    cacheDir = tmp.file("cache");
    RTServer::InitCache(true, cacheDir.c_str(), 5, 0);
    zevrtSetAppName(tmp.file("ZEV32.EXE").c_str());
    // The lambda reads wall on each call, so a plain assignment moves the clock. It holds this, so
    // TearDown has to remove it before the fixture is gone.
    RTSecCache::SecCache::setWallClock([this] { return wall; });
  }
  void TearDown() override {
    // The cache shuts down first, while its clock and settings are still in place.
    RTSecCache::SecCache::shutdown();
    RTSecCache::SecCache::setWallClock(nullptr);
    RTServer::InitCache(false, nullptr, 0, 0);
    zevrtSetAppName(nullptr);
    ZevRTTest::TearDown();
  }

  std::string cacheDir;
  uint32_t wall = 1700000000;  // 2023-11-14 22:13:20 UTC
};

// A session security that records every delivery.
class Probe : public RTSessSecurity {
 public:
  struct Field {
    int32_t field;
    int32_t type;
    double number;
    std::string text;
  };
  struct Ticks {
    uint32_t id;
    int32_t count, complete, live, kind;
    // An own copy of the records, left empty when the pointer is null or count is not positive.
    std::vector<uint8_t> bytes;
  };
  struct Eod {
    uint32_t id;
    int32_t count, done;
    std::vector<RTPRICEREC> records;
  };
  std::vector<Field> fields;
  std::vector<Ticks> ticks;
  std::vector<Eod> eod;
  int changed = 0, closed = 0, sessions = 0;
  // Set to false, it makes the security report that it cannot take callbacks yet.
  bool ready = true;

  int ReqSecCallback(uint32_t id, int32_t status, int32_t field, int32_t type, void* value) override {
    Field f{field, type, NumberOf(type, value), type == RTVALUE_TEXT && value ? static_cast<char*>(value) : ""};
    fields.push_back(f);
    // The base class still handles the field; the probe only notes it first.
    return RTSessSecurity::ReqSecCallback(id, status, field, type, value);
  }
  void OnSecChanged() override { ++changed; }
  void OnSecClosed() override {
    ++closed;
    RTSessSecurity::OnSecClosed();
  }
  void OnSessChanged() override { ++sessions; }
  bool IsReadyForRTCallback() override { return ready; }
  bool ReqTickCallback(uint32_t id, int32_t count, int32_t complete, int32_t live, int32_t kind,
                       void* records) override {
    // Records arrive untyped, so their size follows from kind. The same choice in all() must match
    // this one.
    size_t size = kind == 1 ? 13 : kind == 3 ? 27 : 24;
    Ticks t{id, count, complete, live, kind, {}};
    if (records && count > 0)
      t.bytes.assign(static_cast<uint8_t*>(records), static_cast<uint8_t*>(records) + size * count);
    ticks.push_back(t);
    return true;
  }
  bool ReqEODCallback(uint32_t id, int32_t count, int32_t done, RTPRICEREC* records) override {
    eod.push_back({id, count, done, records ? std::vector<RTPRICEREC>(records, records + count) : std::vector<RTPRICEREC>{}});
    return true;
  }

  // Every tick and bar delivered, flattened: (time, volume, first price).
  template <class Rec>
  std::vector<Rec> all(int kind) const {
    std::vector<Rec> out;
    size_t size = kind == 1 ? 13 : kind == 3 ? 27 : 24;
    for (const Ticks& t : ticks) {
      if (t.kind != kind) continue;
      // Stops before a partial record: 48 bytes of kind 4 give two records of 24.
      for (size_t i = 0; i + size <= t.bytes.size(); i += size) {
        Rec r{};
        // Copies the smaller of the two sizes, so a larger Rec keeps zeros in its tail.
        std::memcpy(&r, t.bytes.data() + i, sizeof r < size ? sizeof r : size);
        out.push_back(r);
      }
    }
    return out;
  }
};

inline int fieldReply(fakeclient::Request& r, uint32_t id, int32_t status, int32_t field, int32_t type, void* value) {
  return reinterpret_cast<RTFieldCallback>(r.callback)(id, status, field, type, value, r.user);
}

inline TICKREC tick(uint32_t time, uint32_t volume, float price) { return TICKREC{time, volume, price, 0}; }

}  // namespace rtcache_test
