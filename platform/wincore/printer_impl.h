#pragma once
// Printer DCs inside the drawing layer. Internal to platform/wincore.
#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/printer.h"

namespace platform::gdi {

// For CreateDC/CreateIC: a printer DC, or null (kErrorInvalidPrinterName).
HDC createPrinterDC(LPCSTR device, LPCSTR port, const void* devMode, bool infoOnly);
// A job still open when its DC goes: nothing is printed.
void abortPrinterJob(DC& dc);
int printerCaps(DC& dc, int index);

}  // namespace platform::gdi
