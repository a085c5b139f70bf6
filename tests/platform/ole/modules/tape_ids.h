#pragma once
// What the test control module "OleTestTape.OCX" and its host share: a
// control that keeps a colour, a long, a byte-string list and a font, asks
// its container before the colour or the font changes, and persists them.
#include "platform/ole/ole.h"

namespace tapetest {

constexpr CLSID kTape{0x5A0C1E02, 0x0010, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x10}};
constexpr CLSID kTapePage{0x5A0C1E02, 0x0012, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};
constexpr CLSID kLibId{0x5A0C1E02, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr IID kDispIid{0x5A0C1E02, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr IID kEventIid{0x5A0C1E02, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr const char* kTapeProgId = "OleTest.Tape.1";

enum : int32_t {
  kDispBackColor = -501,  // OLE_COLOR, asks the container first
  kDispLoad = 2,          // (IUnknown* stream)
  kDispSave = 3,          // (IUnknown* stream)
  kDispRows = 4,          // long
  kDispGetHeight = 6,     // (long* min, long* max, long* inc) -> long optimal
  kDispContextMenu = 7,   // get: a menu handle, pointer-sized
  kDispList = 1000,       // byte string: symbols each ending in a zero byte, one more zero at the end
  kDispGlance = 20,       // (string) -> fires kEventGlance(string)
};
enum : int32_t { kEventGlance = 1 };

// The persisted stream's version.
constexpr uint32_t kStreamVersion = 0x202;

// Strings and the page's template.
constexpr unsigned kTapeName = 300;
constexpr unsigned kTapePageName = 301;
constexpr unsigned kTapePageTemplate = 310;
constexpr int kTapePageRows = 311;
constexpr unsigned kTapeMenu = 320;

}  // namespace tapetest
