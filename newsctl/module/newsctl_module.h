#pragma once
// The frame of the news control module: the module's help file and the
// one-word check of the search dialogs.
#include "platform/mfcwin/afxwin.h"

namespace newsctl {

// "<the module's folder>/zev32hlp/zevhelp.hlp", set when the module loads.
const CString& ModuleHelpPath();

// Saving: a text with a blank shows the module's text 107 with an
// exclamation icon and fails the exchange, the focus on the field.
// Loading, or no blank: nothing.
void DDV_OneWord(CDataExchange* dx, const CString& text);

}  // namespace newsctl
