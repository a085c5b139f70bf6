#pragma once
// The types that cross the client library, ZevRT and its hosts: service
// limits, security types, the request blocks and records of the wire, and
// the callback shapes of the client's entry points.
//
// Widths: request ids and wire values are 32-bit; user values carry object
// pointers and are pointer-sized. Every block that travels is packed and
// little-endian.
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"
#include "rt/zevrt_api.h"

// Counted entitlements of the data service. 0 to 16 are the plan's kinds;
// SERVICE_SYMBOL_POSITIONS is the overall limit. A value with the top bit
// set (other than SERVICE_SYMBOL_POSITIONS itself) charges the overall
// limit as well as its own kind.
enum ServiceLimit : uint32_t {
  SERVICE_NONE = 0,
  SERVICE_OPTION_PAGES = 1,
  SERVICE_RANKED_PAGES = 2,
  SERVICE_CUSTOM_PAGES = 3,
  SERVICE_DOW30_PAGES = 4,
  SERVICE_QUOTE_SYMBOLS = 5,
  SERVICE_INTRADAY_DATA = 7,
  SERVICE_SYMBOL_NEWS = 11,
  SERVICE_KEYWORD_NEWS = 13,
  SERVICE_BOOLEAN_SEARCH = 14,
  SERVICE_INTRADAY_HISTORY = 16,
  SERVICE_LAST_KIND = 16,
  SERVICE_SYMBOL_POSITIONS = 0x80000000u,
};

// On-off rights of the data service, 0 to 5.
enum ServiceBoolean : uint32_t {
  SERVICE_BOOLEAN_LAST = 5,
  SERVICE_ALTERNATE_PORT = 5,
};

// The server's security type; 98 marks an object that has none yet.
enum RTSecurityType : int32_t {
  RTSEC_TYPE_ANY = 0,
  RTSEC_TYPE_INDEX = 3,
  RTSEC_TYPE_NEW = 98,
};

// Ids of the server's property table.
enum RTProperties : int32_t {
  RTPROP_NEWS_ONE_REQUEST = 13,  // nonzero: a symbol news search is one request
};

// Value types of field replies.
enum RTValueType : int32_t {
  RTVALUE_TEXT = 2,
  RTVALUE_DOUBLE = 7,
  RTVALUE_FLOAT = 8,
  RTVALUE_INT = 9,
};

// Quote field ids that this library reads (one byte each; a field list is a
// zero-terminated string of them).
enum RTFieldId : int32_t {
  RTF_BATCH_END = 0,
  RTF_SYMBOL = 1,
  RTF_DESCRIPTION = 2,
  RTF_TYPE = 3,
  RTF_LAST = 4,
  RTF_PREV_CLOSE = 5,
  RTF_BIT_FLAGS = 7,
  RTF_EXCHANGE = 8,
  RTF_HIGH = 10,
  RTF_LOW = 11,
  RTF_BID = 13,
  RTF_ASK = 14,
  RTF_TOTAL_VOLUME = 15,
  RTF_VOLUME = 16,
  RTF_EPS = 31,
  RTF_PE = 32,
  RTF_STRIKE = '%',
  RTF_PUT_CALL = ',',
  RTF_EXPIRATION = '/',
  RTF_UNDERLYING = '*',
  RTF_TRADE_TIME = 57,
  RTF_DISP_TYPE = 58,
  RTF_DIRECTION = 59,
  RTF_COUNT = 60,
};

// Bit 0x20 of field 7: the quote is delayed.
constexpr uint8_t RTSEC_BIT_DELAYED = 0x20;

#pragma pack(push, 1)

// One end-of-day record, 28 bytes.
struct RTPRICEREC {
  uint32_t date;  // a DateValue
  int32_t volume;
  float open;
  float close;
  float high;
  float low;
  int32_t openInterest;  // -32080: missing
};

// An end-of-day request, 10 bytes, sent unchanged.
struct EODDATA {
  uint8_t month;
  uint8_t day;
  uint16_t year;
  uint32_t value;
  uint16_t flag;
};

// A tick request as the server sees it, 16 bytes.
struct TICKDATA {
  uint32_t start;  // DateValue
  uint32_t end;    // DateValue, 0 for an open end
  int16_t bar;     // 1 ticks, N > 1 bars of N ticks, -N bars of N minutes
  int16_t option;
  uint16_t value;
  uint8_t flags;  // bit 0 or bit 4: ask the server directly, not the tick stores
  uint8_t reserved;
};

// The tick request with its local options, 32 bytes; only `tick` travels.
struct LOCTICKDATA {
  TICKDATA tick;
  uint8_t local16;
  uint8_t pad17;
  int16_t local18;
  uint8_t local20[4];
  uint8_t booleans[4];
  uint8_t local28;
  uint8_t pad29[3];
};

// One tick of tick requests and tick files, 13 bytes; times in seconds
// since 1970.
struct TICKREC {
  uint32_t time;
  uint32_t volume;
  float price;
  uint8_t attribute;  // passed through untouched
};

// One bar of tick requests and tick files, 24 bytes; the time is the first
// second of a one-minute bar as the server sends it.
struct RTINTRADAY_PRICEREC {
  uint32_t time;
  uint32_t volume;
  float open;
  float close;
  float high;
  float low;
};

// The option-chain filter, passed to the client unchanged.
struct RTSec_OptionFilter {
  uint8_t bytes[24];
};

#pragma pack(pop)

static_assert(sizeof(RTPRICEREC) == 28 && sizeof(EODDATA) == 10 && sizeof(TICKDATA) == 16 &&
                  sizeof(LOCTICKDATA) == 32 && sizeof(RTSec_OptionFilter) == 24,
              "wire blocks keep their sizes");
static_assert(sizeof(TICKREC) == 13 && sizeof(RTINTRADAY_PRICEREC) == 24, "tick items keep their sizes");
static_assert(offsetof(TICKDATA, value) == 12 && offsetof(TICKDATA, flags) == 14 &&
                  offsetof(LOCTICKDATA, local18) == 18 && offsetof(LOCTICKDATA, booleans) == 24 &&
                  offsetof(LOCTICKDATA, local28) == 28,
              "tick request layout");

constexpr int32_t RT_MISSING_OPEN_INTEREST = -32080;

// Callback shapes of the client's entry points (one per entry point; the
// last argument is the user value given with the request).
extern "C" {
using RTNetworkCallback = void (*)(int kind, void* data);
// (request id, status, field id, value type, value, user)
using RTFieldCallback = int (*)(uint32_t, int32_t, int32_t, int32_t, void*, uintptr_t);
// (request id, count, live flag, record kind, items, user)
using RTTickCallback = RTFieldCallback;
// (request id, count, done flag, RTPRICEREC records, user)
using RTEodCallback = int (*)(uint32_t, int32_t, int32_t, void*, uintptr_t);
// (request id, status, article id, body, user)
using RTStoryCallback = int (*)(uint32_t, int32_t, uint32_t, char*, uintptr_t);
// (request id, status, article id, headline, source, source text, time, history flag, user)
using RTHeadlineCallback = int (*)(uint32_t, int32_t, uint32_t, char*, uint8_t, char*, int32_t, int32_t, uintptr_t);
// (request id, status, SESSION_INFO*, HOLIDAYS_INFO* or null, user)
using RTSessionCallback = int (*)(uint32_t, int32_t, void*, void*, uintptr_t);

// The entry points of the client library, one prototype each.
using RTOpenServerFn = int32_t (*)(const char* user, const char* password, RTNetworkCallback callback,
                                   uint32_t interfaceVersion, uint32_t clientCode, uint32_t changeTimestamp,
                                   int32_t alternatePort, int32_t networkMode);
using RTCloseServerFn = void (*)();
using RTGetPropertyLongFn = int32_t (*)(int32_t id, int32_t defaultValue);
using RTGetPropertyStringFn = int32_t (*)(int32_t id, char* buffer, int32_t size, const char* defaultText);
using RTGetExchangeLongFn = uint32_t (*)(int32_t exchange, int32_t field, int32_t defaultValue);
using RTGetExchangeStringFn = int32_t (*)(int32_t exchange, int32_t field, char* buffer, int32_t size,
                                          const char* defaultText);
using RTReqSecuritiesFn = uint32_t (*)(const char* symbols, int32_t type, const char* fields,
                                       RTFieldCallback callback, uintptr_t user, int32_t flag, int32_t count,
                                       uint32_t limit);
using RTReqRankedListFn = uint32_t (*)(int32_t first, int32_t second, int32_t third, RTFieldCallback callback,
                                       uintptr_t user, uint32_t limit);
using RTReqSecurityListFn = uint32_t (*)(const char* name, int32_t type, const char* fields, const void* filter,
                                         RTFieldCallback callback, uintptr_t user, int32_t flag, uint32_t limit);
using RTCloseEventFn = void (*)(uint32_t requestId);
using RTModifySecurityFn = int32_t (*)(uint32_t requestId, const char* fields);
using RTChangeEventFn = int32_t (*)(uint32_t requestId, void* callback, uintptr_t user);
using RTDisplayPreferencesFn = void (*)(HWND parent);
using RTReqEodRecordsFn = uint32_t (*)(const char* symbol, int32_t type, const void* eodData, RTEodCallback callback,
                                       uintptr_t user, int32_t flag, uint32_t limit);
using RTReqTickBarsFn = uint32_t (*)(const char* symbol, int32_t type, const void* tickData, RTTickCallback callback,
                                     uintptr_t user, uint32_t limit);
using RTReqNewsStoryFn = uint32_t (*)(uint32_t articleId, uint8_t source, RTStoryCallback callback, uintptr_t user,
                                      uint32_t limit);
using RTReqNewsHeadlinesFn = uint32_t (*)(const char* text, int32_t byKeyword, int32_t caseSensitive,
                                          int32_t wholeWords, int32_t maxHeadlines, const uint8_t* sources,
                                          int32_t sourceCount, int32_t startTime, int32_t endTime,
                                          RTHeadlineCallback callback, uintptr_t user, int32_t current,
                                          uint32_t limit);
using RTGetNewsSourceFn = int32_t (*)(int32_t a, int32_t b, char* buffer, int32_t size);
using RTReqSessionInfoFn = uint32_t (*)(const char* symbol, int32_t type, RTSessionCallback callback,
                                        uintptr_t user);
}
