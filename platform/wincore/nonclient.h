#pragma once
// The mouse on a window's non-client parts: what WM_NCHITTEST answers for
// the scroll bars that the window core draws, and the press a window gets
// there (the point in screen coordinates, wParam the hit-test answer).
#include "platform/win32/message.h"
#include "platform/wincore/window.h"

constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;

constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
