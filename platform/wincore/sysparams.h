#pragma once
// SystemParametersInfo for what the suite asks: the work area, which is the
// shell model's (platform/win32/appbar.h: the screen less the strips that
// application bars reserve), and whether windows are dragged whole, which is
// on until someone (a test) turns it off with SPI_SETDRAGFULLWINDOWS.
#include "platform/win32/windef.h"

constexpr UINT SPI_SETDRAGFULLWINDOWS = 0x0025;
constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr UINT SPI_GETWORKAREA = 0x0030;

// SPI_GETWORKAREA: *(RECT*)pvParam. SPI_GETDRAGFULLWINDOWS: *(BOOL*)pvParam.
// SPI_SETDRAGFULLWINDOWS: uiParam is the new setting (this process only).
// Other actions or a missing pvParam: FALSE with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
inline BOOL SystemParametersInfoA(UINT a, UINT u, PVOID p, UINT w) { return SystemParametersInfo(a, u, p, w); }

namespace platform::shell {
// The shell model's screen follows the window core's (platform/wincore/screen.h)
// until a backend or a test sets one. Idempotent.
void followPrimaryScreen();
}  // namespace platform::shell
