#pragma once
// The frame of the news control module: the module's help file.
#include "platform/mfcwin/afxwin.h"

namespace newsctl {

// "<the module's folder>/zev32hlp/zevhelp.hlp", set when the module loads.
const CString& ModuleHelpPath();

}  // namespace newsctl
