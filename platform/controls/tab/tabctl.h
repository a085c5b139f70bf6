#pragma once
// The tab control "tab32d20": a shared library (file libtab32d20.so, asked
// for as "tab32d20.dll") that registers the window class "TAB32D20" when it
// loads, so that a dialog template can name it, and exports its operations
// by ordinal only (GetProcAddress(module, MAKEINTRESOURCE(ordinal))).
//
// The control shows one row of tabs along its top edge over a raised page
// frame, painted into its window's image in the system colours: face,
// highlight and shadow edges, button text, and the grey-text colour for a
// greyed tab. The tabs share the control's width equally (tab i spans
// [i * width / count, (i + 1) * width / count)), so a caller can tell where
// each one is; the active tab stands two pixels higher, joined to the page.
//
// A click on a normal tab that is not active, or Left and Right with the
// focus (skipping grey tabs), activates it and sends the parent
// kNotifyMessage with the new index in the low word of lParam (wParam: the
// control's id). A grey tab ignores the mouse. Activating by ordinal sends
// nothing: the caller shows its page itself.
//
// Every operation takes the control's window first and answers 1, or 0 and
// changes nothing when the window is not one of this library's controls
// (last error ERROR_INVALID_WINDOW_HANDLE) or an index is out of range
// (ERROR_INVALID_PARAMETER).
#include <cstdint>

#include "platform/wincore/window.h"

namespace tabctl {

constexpr const char* kClassName = "TAB32D20";
constexpr const char* kLibraryName = "tab32d20.dll";
// The parent hears of a tab the user activated.
constexpr UINT kNotifyMessage = WM_USER + 258;

// Tab states (kSetState).
constexpr int32_t kStateNormal = 0;
constexpr int32_t kStateGrey = 2;

enum Ordinal : uint16_t {
  kActivate = 1138,   // (int16 index) -> 1; makes it the active tab
  kAddress = 1223,    // (int16 index) -> 1; the tab the next caption and state address
  kSetCaption = 1224, // (const char* caption) -> 1
  kSetup = 1225,      // (int16 count) -> 1; that many tabs, captions kept by index, new ones empty
  kSetState = 1237,   // (int32 state) -> 1; kStateNormal or kStateGrey
  kSetupAgain = 1238, // (int16 count) -> 1; the same as kSetup
};

using CountFn = int32_t (*)(HWND, int16_t);  // kSetup, kSetupAgain, kAddress, kActivate
using CaptionFn = int32_t (*)(HWND, const char*);
using StateFn = int32_t (*)(HWND, int32_t);

}  // namespace tabctl
