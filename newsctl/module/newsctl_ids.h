#pragma once
// What the news control module "ZEV News Control.OCX" and its hosts share:
// class ids, program ids, the type library and the module's string ids.
#include "platform/ole/ole.h"
#include "realtime/newsclasses.h"

namespace newsctl {

constexpr const char* kModuleFile = "ZEV News Control.OCX";

// {2B2F0A48-1B35-4644-A416-21A06DD663B0}
constexpr GUID kTypeLib{0x2B2F0A48, 0x1B35, 0x4644, {0xA4, 0x16, 0x21, 0xA0, 0x6D, 0xD6, 0x63, 0xB0}};

// The controls' class ids (kConnectionManagerClass, kNewsItemsClass,
// kNewsHeadlinesClass, kNewsBodyClass) are the program's too.

// The property pages.
// {AD0D5C44-91E2-467F-8F3D-7E9B8D6E68E1}
constexpr CLSID kConnectionManagerPage{0xAD0D5C44, 0x91E2, 0x467F, {0x8F, 0x3D, 0x7E, 0x9B, 0x8D, 0x6E, 0x68, 0xE1}};
// {A4F9C169-4D3F-40E7-AA4C-EE36038E1FFC}
constexpr CLSID kNewsHeadlinesPage{0xA4F9C169, 0x4D3F, 0x40E7, {0xAA, 0x4C, 0xEE, 0x36, 0x03, 0x8E, 0x1F, 0xFC}};
// {832B5D02-8C7B-4A38-A827-472C302DDE68}
constexpr CLSID kNewsItemsPage{0x832B5D02, 0x8C7B, 0x4A38, {0xA8, 0x27, 0x47, 0x2C, 0x30, 0x2D, 0xDE, 0x68}};

// Declared by the type library only: nothing here makes them.
// {6EBA8CDA-2C47-4E59-8122-C5B2D89BB9C0}
constexpr CLSID kNewsItemDataClass{0x6EBA8CDA, 0x2C47, 0x4E59, {0x81, 0x22, 0xC5, 0xB2, 0xD8, 0x9B, 0xB9, 0xC0}};
// {C4D85F68-6F4B-46C2-912C-A0844BAFCCD3}
constexpr CLSID kNewsDocClass{0xC4D85F68, 0x6F4B, 0x46C2, {0x91, 0x2C, 0xA0, 0x84, 0x4B, 0xAF, 0xCC, 0xD3}};

// The body control's interfaces.
// {0B3F7EA8-4048-4BC9-B4E9-4F62EB2F71DC}
constexpr IID kNewsBodyIid{0x0B3F7EA8, 0x4048, 0x4BC9, {0xB4, 0xE9, 0x4F, 0x62, 0xEB, 0x2F, 0x71, 0xDC}};
// {2D07A922-71CC-4883-B88B-FFD35FBAEF7D}
constexpr IID kNewsBodyEventsIid{0x2D07A922, 0x71CC, 0x4883, {0xB8, 0x8B, 0xFF, 0xD3, 0x5F, 0xBA, 0xEF, 0x7D}};

// The other controls' interfaces.
// {7C681607-3DF5-4FB4-B389-7F439EC47515}
constexpr IID kConnectionManagerIid{0x7C681607, 0x3DF5, 0x4FB4, {0xB3, 0x89, 0x7F, 0x43, 0x9E, 0xC4, 0x75, 0x15}};
// {9F3D1ACC-11F5-4D99-BF19-C500C09D961C}
constexpr IID kConnectionManagerEventsIid{0x9F3D1ACC, 0x11F5, 0x4D99, {0xBF, 0x19, 0xC5, 0x00, 0xC0, 0x9D, 0x96, 0x1C}};
// {A1127F55-F8CC-4955-8D3D-CB1CF6436BCD}
constexpr IID kNewsItemsIid{0xA1127F55, 0xF8CC, 0x4955, {0x8D, 0x3D, 0xCB, 0x1C, 0xF6, 0x43, 0x6B, 0xCD}};
// {2F50782B-1B6C-40F4-9122-041AC7C019BE}
constexpr IID kNewsItemsEventsIid{0x2F50782B, 0x1B6C, 0x40F4, {0x91, 0x22, 0x04, 0x1A, 0xC7, 0xC0, 0x19, 0xBE}};
// {46BE1D83-DC22-4BF1-8320-8B99E0BA0D6F}
constexpr IID kNewsHeadlinesIid{0x46BE1D83, 0xDC22, 0x4BF1, {0x83, 0x20, 0x8B, 0x99, 0xE0, 0xBA, 0x0D, 0x6F}};
// {E11104A3-E442-41EB-BCE5-C16110EFF0D4}
constexpr IID kNewsHeadlinesEventsIid{0xE11104A3, 0xE442, 0x41EB, {0xBC, 0xE5, 0xC1, 0x61, 0x10, 0xEF, 0xF0, 0xD4}};

constexpr const char* kConnectionManagerProgId = "ZEVNEWSCONTROL.ConnectionManager.1";
constexpr const char* kNewsItemsProgId = "ZEVNEWSCONTROL.NewsItemsCtrl.1";
constexpr const char* kNewsHeadlinesProgId = "ZEVNEWSCONTROL.NewsHeadlinesCtrl.1";
constexpr const char* kNewsBodyProgId = "ZEVNEWSCONTROL.NewsBodyCtrl.1";

// The miscellaneous status of every control: recompose on resize, can't
// link inside, inside-out, activate when visible, set client site first.
constexpr DWORD kControlMiscStatus = 0x20191;

// Strings of the module.
enum : UINT {
  kIdsNewsItemsType = 1,
  kIdsNewsBodyType = 3,
  kIdsNewsPagesType = 5,
  kIdsKeywordHint = 6,
  kIdsSymbolHint = 7,
  kIdsGeneral = 104,
  kIdsLatestHeadlines = 102,
  kIdsNewsHeadlinesType = 103,
  kIdsNewFolder = 105,
  kIdsConnectionManagerType = 106,
  kIdsOneWord = 107,
  kIdsConnectionPageType = 108,
  kIdsModuleTitle = 117,
  kIdsTypeKeywords = 57347,
  kIdsTypeSecurity = 57348,
};

// Dialogs and their controls.
enum : UINT {
  kDlgAboutNewsItems = 1,
  kDlgAboutNewsBody = 2,
  kDlgAboutHeadlines = 102,
  kDlgAboutConnectionManager = 142,
  kDlgNewsItemsPage = 100,
  kDlgNewsHeadlinesPage = 103,
  kDlgConnectionManagerPage = 205,
  kCtlBorderStyle = 246,
  kCtlSourceColumn = 5109,
};

}  // namespace newsctl
