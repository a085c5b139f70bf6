#pragma once
// What the test control module "OleTestControls.OCX" and its host share:
// class ids, dispatch ids, event ids and string ids.
#include "platform/ole/ole.h"

namespace oletest {

constexpr CLSID kLibId{0x5A0C1E01, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID kDispIid{0x5A0C1E01, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr CLSID kEventIid{0x5A0C1E01, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr CLSID kGauge{0x5A0C1E01, 0x0010, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x10}};
constexpr CLSID kLabel{0x5A0C1E01, 0x0011, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
constexpr CLSID kPage{0x5A0C1E01, 0x0012, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};

constexpr const char* kGaugeProgId = "OleTest.Gauge.1";
constexpr const char* kLabelProgId = "OleTest.Label.1";

// Dispatch ids of the gauge.
enum : int32_t {
  kDispDescribe = 1,  // (short, long, int ptr, float, double, bool, string, dispatch, variant) -> string
  kDispAdd3 = 2,      // (long, long, long) -> long
  kDispCount = 3,     // long property
  kDispOuts = 4,      // (short*, long*, double*, bool*, string*) -> void
  kDispEcho = 5,      // (int ptr) -> int ptr
  kDispLoadText = 6,  // (long id) -> string, from the current resources
  kDispFire = 7,      // (long n) -> bool: fires kEventAsk(n, bool* cancel), returns cancel
  kDispFireItem = 8,  // (int ptr) -> void: fires kEventItem(item)
};
// Events of the gauge.
enum : int32_t { kEventAsk = 1, kEventItem = 2, kEventClosing = 3 };

// Strings: both the module and the host have kSharedText.
constexpr unsigned kSharedText = 7339;
constexpr unsigned kGaugeName = 100;
constexpr unsigned kLabelName = 101;
constexpr unsigned kPageName = 102;
// The property page's template and controls.
constexpr unsigned kPageTemplate = 200;
constexpr int kPageCaption = 201;
constexpr int kPageBorder = 202;

}  // namespace oletest
