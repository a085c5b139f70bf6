#pragma once
// The contract between the program and its data-service modules ("*.dsm"):
// shared libraries of this build named "<name>.dsm" in the program
// directory, one data vendor each. The host binds the entry points below by
// name; they use the C calling convention, 32-bit numbers and NUL-terminated
// 8-bit texts. Every field that holds an address is pointer-sized; the
// records that hold none keep their historical byte layouts exactly. The
// 64-bit layouts are listed in docs/data-service-modules.md and fixed here
// by static_assert.
//
// Each use of a module is one load: ServiceEntry, the calls, ServiceExit,
// then the library is freed.
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define DSM_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define DSM_EXPORT extern "C"
#endif

// The interface version the host offers to ServiceEntry.
constexpr int32_t kDsmInterfaceMajor = 4;
constexpr int32_t kDsmInterfaceMinor = 0;

// What ServiceInfo fills (52 bytes, no addresses).
struct ServiceInfoRecord {
  int32_t reserved0;       // 0
  int32_t baudRate;        // 4: default line speed
  int32_t dataBits;        // 8
  int32_t stopBits;        // 12: code 0, 1, 2 = 1, 1.5, 2
  int32_t parity;          // 16: 0 N, 1 E, 2 O, 3 M, 4 S
  int32_t flowControl;     // 20: nonzero = on
  int32_t reserved24;      // 24
  int32_t runtimeSize;     // 28: bytes of the module's run-time block
  int32_t features;        // 32: bit 0 and bit 3 (news)
  int32_t modeBits;        // 36: bits 0-2 download mode, 3-5 connection type, 6 module flag
  int32_t unitLimit;       // 40: most units per download, <= 0 no limit
  int32_t serviceId;       // 44
  int32_t reserved48;      // 48
};
static_assert(sizeof(ServiceInfoRecord) == 52);
static_assert(offsetof(ServiceInfoRecord, modeBits) == 36);
static_assert(offsetof(ServiceInfoRecord, serviceId) == 44);

// One access number (58 bytes, packed).
#pragma pack(push, 1)
struct AccessNumberEntry {
  char location[20];
  char network[20];  // '*' first: no network name
  char phone[16];    // area code: the part before the first '-' or blank
  uint8_t lowestSpeed;
  uint8_t highestSpeed;
};
#pragma pack(pop)
static_assert(sizeof(AccessNumberEntry) == 58);

// The argument of GetInformation: 64 bytes on a 64-bit build (the entry
// buffer's address is pointer-sized at offset 56).
struct InformationRequest {
  int32_t count;           // 0: in capacity in entries, out entries returned
  int16_t serviceId;       // 4
  char location[20];       // 6: empty = all
  char network[20];        // 26: empty = all, "*" = entries without a network
  char padding[2];         // 46
  int32_t state;           // 48: 0 before the first call, then the module's
  int32_t allLocations;    // 52: 1 = every location
  AccessNumberEntry* entries;  // 56
};
static_assert(offsetof(InformationRequest, serviceId) == 4);
static_assert(offsetof(InformationRequest, location) == 6);
static_assert(offsetof(InformationRequest, network) == 26);
static_assert(offsetof(InformationRequest, state) == 48);
static_assert(offsetof(InformationRequest, allLocations) == 52);
static_assert(offsetof(InformationRequest, entries) == 56);
static_assert(sizeof(InformationRequest) == 56 + sizeof(void*));

// The download session's records; the session defines them.
struct DownloadParameters;
struct ConnectionSettings;
struct DownloadRequest;

extern "C" {
using DsmNetCallback = int32_t (*)(const char* netName);

using DsmServiceEntry = int32_t (*)(int32_t major, int32_t minor, int32_t* moduleMajor, int32_t* moduleMinor);
using DsmServiceExit = void (*)();
using DsmServiceName = int32_t (*)(char* buffer, int32_t size);
using DsmEnumServiceNets = int32_t (*)(DsmNetCallback callback);
using DsmServiceInfo = int32_t (*)(const char* name, const char* netName, ServiceInfoRecord* out);
using DsmServiceSetup = int32_t (*)(int32_t serviceId);
using DsmServiceRuntimeSetup = int32_t (*)(int32_t serviceId, void* block);
using DsmBeginDownload = int32_t (*)(DownloadParameters* parameters);
using DsmEndDownload = int32_t (*)(int32_t session);
// now: seconds since 1970 (64-bit).
using DsmServiceReceive = int32_t (*)(int32_t session, void* data, int32_t length, int64_t now, int32_t event);
using DsmGetNumberNewsHeaders = int32_t (*)();
using DsmGetNewsHeadlineLen = int32_t (*)(int32_t index);
using DsmGetNewsHeadline = int32_t (*)(int32_t index, char* buffer, int32_t size);
using DsmGetHeadlineStoryKey = int32_t (*)(int32_t index, char* buffer, int32_t size);
using DsmGetProperty = int32_t (*)(int32_t serviceId, int32_t property);
using DsmGetSocketAddress = int32_t (*)(int32_t serviceId, char* buffer, int32_t size, int32_t* cancelled, void* window);
using DsmServiceAppData = int32_t (*)(int32_t session, ConnectionSettings* settings, DownloadRequest* requests,
                                      int32_t count);
using DsmGetInformation = int32_t (*)(InformationRequest* request, int32_t kind);
}
