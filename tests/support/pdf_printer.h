#pragma once
// Printing into a PDF file in tests: the PDF printer as the system's only
// and default printer, a printer set-up that writes a given file, and the
// text of the pages written (pdftotext).
#include <cstdio>
#include <string>
#include <vector>

#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"

namespace zevtest {

inline std::vector<app::PrinterChoice> pdfOnly() { return {{"PDF", app::kFilePort}}; }
inline std::string pdfDefault() { return "PDF"; }

// While it lives, the PDF printer is the only printer and the default.
class ScopedPdfPrinters {
 public:
  ScopedPdfPrinters()
      : oldDefault_(app::setDefaultPrinterSource(&pdfDefault)), oldList_(app::setPrinterListSource(&pdfOnly)) {}
  ~ScopedPdfPrinters() {
    app::setDefaultPrinterSource(oldDefault_);
    app::setPrinterListSource(oldList_);
  }
  ScopedPdfPrinters(const ScopedPdfPrinters&) = delete;
  ScopedPdfPrinters& operator=(const ScopedPdfPrinters&) = delete;

 private:
  app::DefaultPrinterSource oldDefault_;
  app::PrinterListSource oldList_;
};

// The printer's set-up of that kind (single or batch) prints into the file.
inline void printIntoPdf(PrinterExt& printer, int16_t kind, const std::string& file, int dpi) {
  app::DevMode m;
  m.deviceName = "PDF";
  m.dpi = static_cast<uint16_t>(dpi);
  m.toFile = true;
  m.outputFile = file;
  printer.setSetup(kind, app::newBlock(m.encode()), app::newBlock(app::DevNames{"ZEVPRINT", "PDF", "FILE:"}.encode()));
}

// The text of a PDF's pages, one string a page; none when it cannot be read.
inline std::vector<std::string> pdfPageTexts(const std::string& pdf) {
  std::string all;
  if (FILE* p = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
    pclose(p);
  }
  std::vector<std::string> pages;
  std::string page;
  for (char c : all) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page.push_back(c);
    }
  }
  return pages;
}

}  // namespace zevtest
