#pragma once
// The exported entry points of the data-server client library (libClient.so,
// "Client.DLL" to the dynamic-library stand-in). The real-time run time binds
// them by name at run time and never links the library; it may include this
// header for the prototypes.
//
// Widths: request ids and wire values are 32-bit; user values that carry
// object pointers are pointer-sized. Data handed to a callback points into
// the received message and is valid only during the call.
#include <cstdint>

#include "platform/win32/types.h"

#if defined(__GNUC__)
#define CLIENT_EXPORT __attribute__((visibility("default")))
#else
#define CLIENT_EXPORT
#endif

extern "C" {

// Kinds: 1 connection lost or logon given up (data: the local server's
// error code, not a pointer), 2 entitlements, 4 server time, 5 end-of-day
// counter, 6 logon accepted, 7 update required, 8 security changes.
typedef void (*ClientNetworkCallback)(int kind, void* data);
// Quotes, lists, ranked lists: (request id, status or count, field id,
// value type, value, user value). Tick bars use the same shape as
// (request id, count, live flag, record kind, records, user value).
typedef int (*ClientFieldCallback)(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value,
                                   uintptr_t user);
typedef ClientFieldCallback ClientTickCallback;
typedef int (*ClientEodCallback)(uint32_t requestId, int32_t count, int32_t value, void* records, uintptr_t user);
typedef int (*ClientStoryCallback)(uint32_t requestId, int32_t status, uint32_t value, char* text, uintptr_t user);
typedef int (*ClientHeadlineCallback)(uint32_t requestId, int32_t count, uint32_t articleId, char* headline,
                                      uint8_t source, char* secondText, int32_t time, int32_t value, uintptr_t user);
typedef int (*ClientSessionCallback)(uint32_t requestId, int32_t status, void* session, void* holidays,
                                     uintptr_t user);

// Result: 0 already open (or re-logon blocked), 1 network logon, 2 local,
// 3 offline, 250 no data server running, 253 wrong interface version,
// -1 the local data server could not be started.
CLIENT_EXPORT int32_t clientOpenServer(const char* user, const char* password, ClientNetworkCallback callback,
                                       uint32_t interfaceVersion, uint32_t clientCode, uint32_t changeTimestamp,
                                       int32_t autoLogon, int32_t mode);
CLIENT_EXPORT void clientCloseServer();

CLIENT_EXPORT int32_t clientGetPropertyLong(int32_t key, int32_t defaultValue);
CLIENT_EXPORT int32_t clientGetPropertyString(int32_t key, char* out, int32_t size, const char* defaultText);
CLIENT_EXPORT int32_t clientSetPropertyLong(int32_t key, int32_t value);
CLIENT_EXPORT uint32_t clientGetExchangeLong(int32_t row, int32_t key, int32_t defaultValue);
CLIENT_EXPORT int32_t clientGetExchangeString(int32_t row, int32_t key, char* out, int32_t size,
                                              const char* defaultText);

CLIENT_EXPORT uint32_t clientReqSecurities(const char* symbols, int32_t type, const char* fields,
                                           ClientFieldCallback callback, uintptr_t user, int32_t streaming,
                                           int32_t count, uint32_t limit);
CLIENT_EXPORT uint32_t clientReqSecurityList(const char* name, int32_t type, const char* fields,
                                             const void* optionFilter, ClientFieldCallback callback, uintptr_t user,
                                             int32_t flag, uint32_t limit);
CLIENT_EXPORT uint32_t clientReqRankedList(int32_t first, int32_t second, int32_t third,
                                           ClientFieldCallback callback, uintptr_t user, uint32_t limit);
CLIENT_EXPORT int32_t clientModifySecurity(uint32_t requestId, const char* fields);
CLIENT_EXPORT void clientCloseEvent(uint32_t requestId);
CLIENT_EXPORT int32_t clientChangeEvent(uint32_t requestId, void* callback, uintptr_t user);
CLIENT_EXPORT uint32_t clientReqEodRecords(const char* symbol, int32_t type, const void* eodData,
                                           ClientEodCallback callback, uintptr_t user, int32_t streaming,
                                           uint32_t limit);
CLIENT_EXPORT uint32_t clientReqTickBars(const char* symbol, int32_t type, const void* tickData,
                                         ClientTickCallback callback, uintptr_t user, uint32_t limit);
CLIENT_EXPORT uint32_t clientReqNewsHeadlines(const char* text, int32_t byKeyword, int32_t caseSensitive,
                                              int32_t wholeWords, int32_t maxHeadlines, const uint8_t* sources,
                                              int32_t sourceCount, int32_t startTime, int32_t endTime,
                                              ClientHeadlineCallback callback, uintptr_t user, int32_t streaming,
                                              uint32_t limit);
CLIENT_EXPORT uint32_t clientReqNewsStory(uint32_t articleId, uint8_t source, ClientStoryCallback callback,
                                          uintptr_t user, uint32_t limit);
CLIENT_EXPORT int32_t clientGetNewsSource(int32_t a, int32_t b, char* out, int32_t size);
CLIENT_EXPORT uint32_t clientReqSessionInfo(const char* symbol, int32_t type, ClientSessionCallback callback,
                                            uintptr_t user);
CLIENT_EXPORT void DisplayPreferencesDialog(HWND owner);
CLIENT_EXPORT void clientSetUserIDPassword(const char* userId, const char* password);
// The modeless dialogs open now (broadcast messages), oldest first, as
// DialogModel pointers (Client/DialogModel.h); returns how many there are.
CLIENT_EXPORT int32_t clientOpenDialogs(void** out, int32_t max);

}  // extern "C"
