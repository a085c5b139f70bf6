#pragma once
// The main frame's Security Setup (54663): the data CD set-up dialog over
// the application's security list, run modally; nothing before start-up
// handed security maintenance its services.
#include "platform/win32/types.h"

namespace app {

void runSecuritySetup(HWND frame);

}  // namespace app
