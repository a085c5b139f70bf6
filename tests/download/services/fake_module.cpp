// A data-service module for the tests, built in four forms (FAKE_FORM):
// 1 "Alpha" with the networks East and West; 2 "Alpha" again with East
// only and other line settings; 3 one that refuses the interface; 4 one
// without GetInformation.
#include <cstdio>
#include <cstring>

#include "download/services/dsm.h"

namespace {
#if FAKE_FORM == 4
// Form 4 carries a name of its own, so a test can look it up beside the "Alpha" modules.
const char* kName = "Gamma";
#else
const char* kName = "Alpha";
#endif
}  // namespace

// The return value accepts or refuses the caller's major version. Form 3 reports 3.1 and returns 0
// whatever is asked; the other forms report 4.0 and accept major 4 alone.
DSM_EXPORT int32_t ServiceEntry([[maybe_unused]] int32_t major, int32_t, int32_t* moduleMajor, int32_t* moduleMinor) {
#if FAKE_FORM == 3
  *moduleMajor = 3;
  *moduleMinor = 1;
  return 0;
#else
  *moduleMajor = 4;
  *moduleMinor = 0;
  return major == 4;
#endif
}
DSM_EXPORT void ServiceExit() {}
DSM_EXPORT int32_t ServiceName(char* buffer, int32_t size) {
  std::snprintf(buffer, static_cast<size_t>(size), "%s", kName);
  return 1;
}
DSM_EXPORT int32_t EnumServiceNets(DsmNetCallback callback) {
#if FAKE_FORM == 1
  // West comes before East on purpose of order: the discovery test expects East first, which shows
  // that the list sorts.
  callback("West");
  callback("East");
#elif FAKE_FORM == 4
  callback("Main");
#else
  callback("East");
#endif
  return 1;
}
DSM_EXPORT int32_t ServiceInfo(const char*, [[maybe_unused]] const char* net, ServiceInfoRecord* out) {
  std::memset(out, 0, sizeof *out);
#if FAKE_FORM == 2
  out->baudRate = 19200;
  out->dataBits = 8;
  out->parity = 2;
  out->flowControl = 0;
  // 2 + 16 = 18; the discovery test expects downloadMode 2, connectionType 2 and moduleFlag 0 from
  // it.
  out->modeBits = 2 | (2 << 3);
  out->serviceId = 20;
#else
  out->baudRate = 9600;
  out->dataBits = 7;
  out->parity = 1;
  out->flowControl = 5;
  // 1 + 8 + 64 = 73, from which the test expects downloadMode 1, connectionType 1 and moduleFlag
  // 1.
  out->modeBits = 1 | (1 << 3) | (1 << 6);
  out->serviceId = std::strcmp(net, "East") == 0 ? 10 : 11;
#endif
  return 1;
}
DSM_EXPORT int32_t ServiceRuntimeSetup(int32_t, void*) { return 1; }
DSM_EXPORT int32_t BeginDownload(DownloadParameters*) { return 0; }
DSM_EXPORT int32_t EndDownload(int32_t) { return 1; }
DSM_EXPORT int32_t ServiceReceive(int32_t, void*, int32_t, int64_t, int32_t) { return 0; }
DSM_EXPORT int32_t GetProperty(int32_t, int32_t) { return 0; }
#if FAKE_FORM != 4
DSM_EXPORT int32_t GetInformation(InformationRequest* request, int32_t) {
  request->count = 0;
  return 0;
}
#endif
#if FAKE_FORM == 1
DSM_EXPORT int32_t GetSocketAddress(int32_t serviceId, char* buffer, int32_t size, int32_t* cancelled, void*) {
  // This check comes first, so a null pointer gives -3 even for service 11.
  if (!cancelled) return -3;
  if (serviceId == 11) return 0;  // West has no host
  std::snprintf(buffer, static_cast<size_t>(size), "127.0.0.%d:7001", serviceId);
  return 1;
}
#endif
