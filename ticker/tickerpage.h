#pragma once
// What the control module's property page takes from the control's side:
// the module's strings with the private label applied, and its message box.
#include "platform/mfcwin/afxwin.h"

namespace zevticker {

CString moduleText(UINT id);
int moduleMessageBox(UINT id, UINT style = MB_OK);

}  // namespace zevticker
