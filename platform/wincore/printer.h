#pragma once
// The printer device: a print job on a printer DC, page by page. Pages are
// drawn as vectors into a PDF; the PDF printer keeps it as a file, a system
// printer hands it to the print spooler (CUPS) when the document ends.
//
// Printer DCs come from CreateDC (gdi.h) with a device name: kPdfPrinter, or
// one of printerNames(). Their resolution is the printer's (600 dots per
// inch unless set otherwise); GetDeviceCaps answers HORZRES/VERTRES (the
// printable area), PHYSICALWIDTH/HEIGHT and the offsets of that area.
//
// The spooler is reached through the lp and lpstat programs, started directly
// and never through a shell, so that no printer name or document title can
// run anything.
#include <string>
#include <vector>

#include "platform/wincore/gdi.h"

struct DOCINFO {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file to print into (PDF); null: the printer itself
  LPCSTR lpszDatatype;
  DWORD fwType;
};
using DOCINFOA = DOCINFO;

using ABORTPROC = BOOL (*)(HDC, int);

constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;

// The job's id (> 0), or SP_ERROR.
int StartDoc(HDC dc, const DOCINFO* info);
inline int StartDocA(HDC dc, const DOCINFO* info) { return StartDoc(dc, info); }
int StartPage(HDC dc);
// > 0 when the page is done; SP_APPABORT when the abort procedure cancelled
// the job (nothing is printed).
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
// Called at every page end with the DC and 0; FALSE cancels the job.
int SetAbortProc(HDC dc, ABORTPROC proc);

constexpr int QUERYESCSUPPORT = 8;
constexpr int SETABORTPROC = 9;
// SETABORTPROC (input: the ABORTPROC) and QUERYESCSUPPORT (input: an int
// escape code); > 0 on success, 0 for an escape not supported (the page and
// document escapes are the calls above).
int Escape(HDC dc, int escape, int inputSize, LPCSTR input, LPVOID output);

namespace platform::gdi {

// The device name of the printer that writes PDF files.
constexpr const char* kPdfPrinter = "PDF";

// What a printer DC is opened with: paper size in millimetres, portrait
// unless landscape, and the resolution.
struct PrinterSetup {
  double paperWidthMm = 215.9;  // Letter
  double paperHeightMm = 279.4;
  bool landscape = false;
  int dpi = 600;
  double marginMm = 0;  // unprintable edge
};

// The system's printers (CUPS queues), PDF printer first; the default one.
std::vector<std::string> printerNames();
std::string defaultPrinterName();

// A printer DC with an explicit set-up; device as for CreateDC. Null with
// ERROR_INVALID_PRINTER_NAME (1801) for an unknown printer.
HDC createPrinterDC(const std::string& device, const PrinterSetup& setup);

constexpr DWORD kErrorInvalidPrinterName = 1801;

// Faults a test gives every printer DC, to reach the failure paths of a
// job: StartPage of that page of a document (from 1; 0 none) answers
// SP_ERROR; the resolution is answered as 0; EndPage of that page ends it
// but answers SP_ERROR, as a spooler that refused it. Returns the faults
// before.
struct PrinterFaults {
  int failingPage = 0;
  bool zeroResolution = false;
  int failingPageEnd = 0;
};
PrinterFaults setPrinterFaults(const PrinterFaults& faults);

}  // namespace platform::gdi
