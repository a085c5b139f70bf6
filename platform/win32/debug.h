#pragma once
// Debugger output. Without a debugger to catch it, each call writes one
// line to standard error: the program's name, a colon and the text, with a
// trailing line break removed and inner ones turned into blanks, so that
// lines of several threads never mix. It never blocks the caller: when
// standard error cannot take the line at once (a pipe nobody reads), the
// line is dropped. Lines are cut at 4096 bytes.
#include "platform/win32/types.h"

void OutputDebugString(LPCSTR text);
inline void OutputDebugStringA(LPCSTR text) { OutputDebugString(text); }
