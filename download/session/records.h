#pragma once
// The download session's records that cross into a data-service module
// (download/services/dsm.h declares them): the request of one security or
// story, the line and modem settings of the service, and the parameter
// block of BeginDownload with the host's callbacks. DownloadRequest and
// ConnectionSettings hold no addresses and keep their byte layout on every
// build; DownloadParameters widens its seven callbacks and the run-time
// block's address to pointer size, each on its natural boundary
// (docs/data-service-modules.md lists the offsets).
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/services/dsm.h"

class Service;

#pragma pack(push, 1)
struct DownloadRequest {
  int16_t index;          // 0: the security in the caller's list (or the headline)
  char symbol[32];        // 2: at most 31 characters, zero fill
  int16_t reserved34;     // 34
  int32_t typeLetter;     // 36: sign-extended; 0 for a story
  int32_t six;            // 40: always 6
  int32_t firstDay;       // 44: Julian day
  int32_t lastDay;        // 48: the collection date, Julian day
  char period;            // 52: 'D' daily
  char reserved53[3];     // 53
  int32_t collectFlags;   // 56: 0x01 prices, 0x04 with 0x01, 0x08 headlines, 0x10 stories
  int32_t firstHistoryDay;  // 60
  int32_t firstCurrentDay;  // 64
  int32_t reserved68;     // 68
};
#pragma pack(pop)
static_assert(sizeof(DownloadRequest) == 72);
static_assert(offsetof(DownloadRequest, symbol) == 2);
static_assert(offsetof(DownloadRequest, typeLetter) == 36);
static_assert(offsetof(DownloadRequest, period) == 52);
static_assert(offsetof(DownloadRequest, collectFlags) == 56);

struct ConnectionSettings {
  char phoneNumber[24];     // 0
  int32_t beepOnConnect;    // 24
  int32_t redialOnBusy;     // 28
  int32_t selectOption;     // 32
  int16_t connectTimeout;   // 36
  char parity;              // 38
  char reserved39;          // 39
  int32_t baudRate;         // 40
  int16_t port;             // 44
  int16_t dataBits;         // 46
  int16_t stopBits;         // 48
  int16_t flowControl;      // 50
  int32_t lineOption1;      // 52
  int32_t lineOption2;      // 56
  char modemInit[32];       // 60
  char dialPrefix[16];      // 92
  char dialSuffix[16];      // 108
  char hangupString[16];    // 124
  int32_t dtrHangup;        // 140
  int32_t modemDefaultMode;     // 144
  int32_t modemNoCompression;   // 148
  int32_t modemNormalMode;      // 152
  int32_t modemAutoReliable;    // 156
  int32_t modemReset;           // 160
  int32_t modemDcdOn;           // 164
  int32_t modemCarrierTime;     // 168
};
static_assert(sizeof(ConnectionSettings) == 172);
static_assert(offsetof(ConnectionSettings, baudRate) == 40);
static_assert(offsetof(ConnectionSettings, modemInit) == 60);
static_assert(offsetof(ConnectionSettings, dtrHangup) == 140);

extern "C" {
using DsmOnConnect = int16_t (*)(int32_t, int16_t session, int32_t);
using DsmOnStatus = int16_t (*)(const char* text, int16_t kind);
using DsmOnFinished = int16_t (*)();
using DsmOnRequestList = int16_t (*)();
using DsmOnSend = int16_t (*)(const void* data, int16_t length);
using DsmOnLine = int16_t (*)(const char* text);
}

struct DownloadParameters {
  int32_t reserved0;             // 0
  char serviceName[32];          // 4
  char netName[32];              // 36
  int32_t baudRate;              // 68
  int32_t reserved72;            // 72
  DsmOnConnect onConnect;        // 80 (76 in the 32-bit block)
  DsmOnStatus onStatus;          // 88
  DsmOnFinished onFinished;      // 96
  DsmOnRequestList onRequestList;  // 104
  DsmOnSend onSend;              // 112
  DsmOnLine onSecurityLine;      // 120
  void* runtimeBlock;            // 128
  int32_t runtimeSize;           // 136
  int32_t unattended;            // 140
  DsmOnLine onFundamentalLine;   // 144
  int16_t scaleFactor;           // 152: 1, 10, 100, 1000
  char dataDirectory[128];       // 154
  int16_t reserved282;           // 282
  int32_t terminalShown;         // 284
  ServiceInfoRecord info;        // 288
  ConnectionSettings connection;  // 340
};
static_assert(sizeof(void*) != 8 || sizeof(DownloadParameters) == 512);
static_assert(sizeof(void*) != 8 || offsetof(DownloadParameters, onConnect) == 80);
static_assert(sizeof(void*) != 8 || offsetof(DownloadParameters, onFundamentalLine) == 144);
static_assert(sizeof(void*) != 8 || offsetof(DownloadParameters, dataDirectory) == 154);
static_assert(sizeof(void*) != 8 || offsetof(DownloadParameters, info) == 288);
static_assert(sizeof(void*) != 8 || offsetof(DownloadParameters, connection) == 340);

namespace session {
// Copies text into a fixed field, NUL-terminated and zero-filled, cut to
// size - 1 characters.
void copyText(char* field, size_t size, const std::string& text);
// The service's line and modem settings (16-bit values widened with sign).
void fillConnectionSettings(const Service& service, ConnectionSettings* out);
// 1, 10, 100, 1000 for scale codes 1 to 4; 1 for any other.
int16_t scaleFactor(int32_t scaleCode);
}  // namespace session
