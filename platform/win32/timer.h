#pragma once
// Timers of a thread's message loop. A window timer sends WM_TIMER (wParam
// its id) to the window; a thread timer (no window) calls its procedure when
// its WM_TIMER is dispatched. WM_TIMER is the lowest-priority message: it is
// made up when the queue has nothing else, and a timer that fell behind
// fires once, not once per missed period. Time is the clock of clock.h.
#include "platform/win32/message.h"

using TIMERPROC = void (*)(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// With a window: (re)starts the window's timer `id` and returns nonzero; the
// window must belong to the calling thread. Without: a thread timer of the
// calling thread; `id` names an existing thread timer to restart, else a new
// id is chosen and returned. 0 on failure. The period is clamped to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// Safe inside the timer's own handler: no further WM_TIMER is produced.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
