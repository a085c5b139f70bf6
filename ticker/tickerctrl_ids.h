#pragma once
// What the ticker control module "ZEVTickerCtrl.OCX" and its hosts share:
// class ids, program ids, DISPIDs of IZEV_TickerCtrl and of its events.
#include "platform/ole/ole.h"

namespace zevticker {

// {BBA04EF4-A9F0-47DC-BBEE-F0E7D558B4BA}
constexpr CLSID kTickerClass{0xBBA04EF4, 0xA9F0, 0x47DC, {0xBB, 0xEE, 0xF0, 0xE7, 0xD5, 0x58, 0xB4, 0xBA}};
// {E9240DDF-E184-4D53-9C36-898DE2AD0458}
constexpr CLSID kSymbolListPage{0xE9240DDF, 0xE184, 0x4D53, {0x9C, 0x36, 0x89, 0x8D, 0xE2, 0xAD, 0x04, 0x58}};
// {0DA9FFB6-E675-450A-9232-1D51D44D27E7}
constexpr CLSID kTypeLib{0x0DA9FFB6, 0xE675, 0x450A, {0x92, 0x32, 0x1D, 0x51, 0xD4, 0x4D, 0x27, 0xE7}};
// {AA23EA9D-6A0E-4F79-9EB4-24775336A26F}
constexpr IID kTickerIid{0xAA23EA9D, 0x6A0E, 0x4F79, {0x9E, 0xB4, 0x24, 0x77, 0x53, 0x36, 0xA2, 0x6F}};
// {74F3FFBA-913C-4411-89F3-9DA2F911B97B}
constexpr IID kEventsIid{0x74F3FFBA, 0x913C, 0x4411, {0x89, 0xF3, 0x9D, 0xA2, 0xF9, 0x11, 0xB9, 0x7B}};

constexpr const char* kModuleFile = "ZEVTickerCtrl.OCX";
constexpr const char* kProgId = "ZEV.TickerCtrl.1";
constexpr const char* kProgIdUnversioned = "ZEV.TickerCtrl";

enum : int32_t {
  kDispBackColor = -501,
  kDispFont = -512,
  kDispForeColor = -513,
  kDispGainColor = 2100,
  kDispLossColor = 2101,
  kDispSymbolList = 1000,
  kDispLoad = 2,
  kDispSave = 3,
  kDispRowsSymbol = 4,
  kDispRowsNews = 5,
  kDispGetHeight = 6,
  kDispContextMenu = 7,
  kDispNewsHeadline = 8,
  kDispSpeed = 9,
  kDispDirection = 10,
};
enum : int32_t { kEventSymbolGlance = 1, kEventNews = 2, kEventSizeChange = 3 };

constexpr uint32_t kStreamVersion = 0x202;

// Commands the control posts to its top-level window.
constexpr UINT kCommandConnect = 32945;
constexpr UINT kCommandAbout = 57664;

}  // namespace zevticker
