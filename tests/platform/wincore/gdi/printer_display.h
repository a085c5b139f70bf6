#pragma once
// A PDF printer as a port's display: the port's resolution is the page's
// (600 dots per inch), its size the printable area.
#include "platform/wincore/printer.h"
#include "platform/wincore/vdisplay.h"

namespace gditest {

class PrinterDisplay : public VDisplay {
 public:
  PrinterDisplay() : dc_(CreateDC(nullptr, platform::gdi::kPdfPrinter, nullptr, nullptr)) {}
  ~PrinterDisplay() override { DeleteDC(dc_); }
  PrinterDisplay(const PrinterDisplay&) = delete;
  PrinterDisplay& operator=(const PrinterDisplay&) = delete;
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = GetDeviceCaps(dc_, HORZRES);
    *h = GetDeviceCaps(dc_, VERTRES);
  }

 private:
  HDC dc_;
};

}  // namespace gditest
