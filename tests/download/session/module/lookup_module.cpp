// A data-service module for the dialog tests: three access numbers (one
// toll-free, one on a named network), its own set-up, and the service
// id its set-up chose through GetProperty(-1, 9), read from
// FAKE_SELECTED_SERVICE (bit 31 set when unset: nothing chosen), and the
// host of a network service from FAKE_HOST.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "download/services/dsm.h"

namespace {
const AccessNumberEntry kNumbers[] = {
    {"Boston", "*", "617-555-0101", 5, 12},
    {"Boston", "ZNT", "617-555-0102", 7, 7},
    {"Toll free", "*", "800-555-0100", 4, 9},
};
int g_setups = 0;
}  // namespace

DSM_EXPORT int32_t ServiceEntry(int32_t major, int32_t, int32_t* moduleMajor, int32_t* moduleMinor) {
  *moduleMajor = 4;
  *moduleMinor = 0;
  return major == 4;
}
DSM_EXPORT void ServiceExit() {}
DSM_EXPORT int32_t ServiceInfo(const char*, const char*, ServiceInfoRecord* out) {
  std::memset(out, 0, sizeof *out);
  return 1;
}
DSM_EXPORT int32_t ServiceSetup(int32_t) { return ++g_setups; }
DSM_EXPORT int32_t ServiceRuntimeSetup(int32_t, void*) { return 1; }
DSM_EXPORT int32_t BeginDownload(DownloadParameters*) { return 0; }
DSM_EXPORT int32_t EndDownload(int32_t) { return 1; }
DSM_EXPORT int32_t ServiceReceive(int32_t, void*, int32_t, int64_t, int32_t) { return 0; }
DSM_EXPORT int32_t GetProperty(int32_t, int32_t property) {
  if (property == 9) {
    const char* chosen = std::getenv("FAKE_SELECTED_SERVICE");
    return chosen ? std::atoi(chosen) : static_cast<int32_t>(0x80000000u);
  }
  if (property == 7) return 10;  // seconds a network attempt may take
  if (property == 100) return g_setups;
  return 0;
}
// Up to the capacity per call; the state says how far the last call went.
DSM_EXPORT int32_t GetInformation(InformationRequest* request, int32_t) {
  const int capacity = request->count;
  int found = 0, at = request->state;
  for (; at < 3 && found < capacity; ++at) {
    const AccessNumberEntry& e = kNumbers[at];
    if (!request->allLocations) {
      if (request->location[0] && std::strcmp(request->location, e.location) != 0) continue;
      if (request->network[0] && std::strcmp(request->network, e.network) != 0) continue;
    }
    if (request->entries) request->entries[found] = e;
    ++found;
  }
  request->state = at;
  request->count = found;
  return found > 0 ? 1 : 0;
}
// The host of a network service: FAKE_HOST ("host:port"); none without it.
DSM_EXPORT int32_t GetSocketAddress(int32_t, char* buffer, int32_t size, int32_t* cancelled, void*) {
  const char* host = std::getenv("FAKE_HOST");
  if (!cancelled || !host) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", host);
  return 1;
}
