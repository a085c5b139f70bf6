// Printer DCs and print jobs: pages painted into a PDF (QPdfWriter), kept as
// a file or handed to CUPS with lp.
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <utility>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/wincore/printer_impl.h"

// Records the pages drawn on a printer DC as one PDF held in memory, and writes it to a file or
// passes it to lp when the document ends. A DC and its job are created together, and the job moves
// Idle, InDoc, InPage and back as StartDoc, StartPage, EndPage and EndDoc are called; a call made
// in the wrong state fails. One painter serves all the pages of a document, while the DC gets a
// fresh surface over it for each page. Nothing leaves memory before EndDoc, so an abort just drops
// the buffers.
extern char** environ;

namespace platform::gdi {

// State of one printer DC, kept from one document to the next: reset() clears the output objects
// but leaves the setup, the abort procedure and the last job id.
class PrinterJob {
 public:
  std::string device;
  bool pdf = true;
  bool infoOnly = false;
  PrinterSetup setup;
  ABORTPROC abortProc = nullptr;

  enum class State { Idle, InDoc, InPage } state = State::Idle;
  int jobId = 0;
  int pages = 0;
  std::string output;  // native path of the PDF file, or "" to spool
  std::string title;
  // The next four depend on each other in this order: the painter draws on the writer, which
  // writes to the buffer, which fills bytes. Members are destroyed in reverse, so each goes before
  // what it uses.
  QByteArray bytes;
  std::unique_ptr<QBuffer> buffer;
  std::unique_ptr<QPdfWriter> writer;
  std::unique_ptr<QPainter> painter;

  // Whole sheet in device pixels, already turned for landscape. 210 mm at 600 dpi gives 4960.6,
  // rounded to 4961.
  QSize paperPx() const {
    double w = setup.paperWidthMm, h = setup.paperHeightMm;
    if (setup.landscape) std::swap(w, h);
    return QSize(int(w / 25.4 * setup.dpi + 0.5), int(h / 25.4 * setup.dpi + 0.5));
  }
  int marginPx() const { return int(setup.marginMm / 25.4 * setup.dpi + 0.5); }
  // The sheet less the margin on all four sides, at least one pixel each way. With 4961 pixels
  // across and a 5 mm margin (118 pixels) the width is 4725.
  QSize printablePx() const {
    const QSize p = paperPx();
    return QSize(std::max(1, p.width() - 2 * marginPx()), std::max(1, p.height() - 2 * marginPx()));
  }

  // Works in every state, also when no document was begun. The painter must end while its writer
  // still exists, and the writer must go before the buffer.
  void reset() {
    if (painter && painter->isActive()) painter->end();
    painter.reset();
    writer.reset();
    buffer.reset();
    bytes.clear();
    state = State::Idle;
    pages = 0;
  }
};

namespace {

// Shared by all printer DCs. Starting at 1 keeps the ids clear of zero.
std::atomic<int> nextJob{1};

bool haveTool(const char* path) { return access(path, X_OK) == 0; }

// Runs a program and returns its output lines without the empty ones; a last line lacking a
// newline still counts. argv[0] must be a full path, as posix_spawn does not search PATH. A failed
// pipe or spawn gives an empty list, and the exit status is not looked at.
std::vector<std::string> runLines(const char* const argv[]) {
  std::vector<std::string> out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to be closed before reading, or read would never see the end of the
  // output.
  close(fds[1]);
  if (rc == 0) {
    std::string all;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) all.append(buf, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    size_t at = 0;
    while (at < all.size()) {
      size_t nl = all.find('\n', at);
      if (nl == std::string::npos) nl = all.size();
      if (nl > at) out.push_back(all.substr(at, nl - at));
      at = nl + 1;
    }
  }
  close(fds[0]);
  return out;
}

// True when lp ran and exited with 0. The arguments go straight to the program with no shell, so
// spaces or quotes in a title need no escaping. It waits for lp to finish because EndDoc deletes
// the file right after.
bool spool(const std::string& printer, const std::string& title, const std::string& file) {
  if (!haveTool("/usr/bin/lp")) return false;
  const char* argv[] = {"/usr/bin/lp", "-d", printer.c_str(), "-t", title.c_str(), "--", file.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 0, 0);
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool knownPrinter(const std::string& name) {
  for (const std::string& p : printerNames())
    if (strcasecmp(p.c_str(), name.c_str()) == 0) return true;
  return false;
}

// Gate for the print calls: yields a DC that is sure to have a job, or null. An unknown handle
// passes through as null without an error set here.
std::shared_ptr<DC> printerDC(HDC hdc) {
  auto dc = lookupDC(hdc);
  if (dc && !dc->printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

HDC makePrinterDC(const std::string& device, const PrinterSetup& setup, bool infoOnly) {
  // The PDF printer is recognised by name first, which spares running lpstat for it.
  const bool pdf = strcasecmp(device.c_str(), kPdfPrinter) == 0;
  if (!pdf && !knownPrinter(device)) {
    SetLastError(kErrorInvalidPrinterName);
    return nullptr;
  }
  // Twice the margin must stay below the shorter side, so a printable area is left in either
  // orientation.
  if (setup.dpi < 72 || setup.dpi > 2400 || setup.paperWidthMm < 10 || setup.paperHeightMm < 10 ||
      setup.paperWidthMm > 5000 || setup.paperHeightMm > 5000 || setup.marginMm < 0 ||
      2 * setup.marginMm >= std::min(setup.paperWidthMm, setup.paperHeightMm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto job = std::make_shared<PrinterJob>();
  job->device = pdf ? kPdfPrinter : device;
  job->pdf = pdf;
  job->infoOnly = infoOnly;
  job->setup = setup;
  auto dc = std::make_shared<DC>(DC::Kind::Printer);
  dc->printer = job;
  dc->dpiX = dc->dpiY = setup.dpi;
  // Drawing is measured against the printable area, not the sheet; StartPage shifts the origin to
  // match.
  dc->size = job->printablePx();
  return addDC(dc);
}

}  // namespace

// The PDF printer comes first and is there even without CUPS. A queue of the same name is dropped,
// so it appears once.
std::vector<std::string> printerNames() {
  std::vector<std::string> names{kPdfPrinter};
  if (haveTool("/usr/bin/lpstat")) {
    const char* argv[] = {"/usr/bin/lpstat", "-e", nullptr};
    for (std::string& line : runLines(argv)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && strcasecmp(line.c_str(), kPdfPrinter) != 0) names.push_back(line);
    }
  }
  return names;
}

std::string defaultPrinterName() {
  if (haveTool("/usr/bin/lpstat")) {
    const char* argv[] = {"/usr/bin/lpstat", "-d", nullptr};
    for (const std::string& line : runLines(argv)) {
      const size_t colon = line.find(": ");
      // Takes what follows the colon: "system default destination: Office" gives "Office". With no
      // such line the PDF printer is the default.
      if (line.rfind("system default destination", 0) == 0 && colon != std::string::npos)
        return line.substr(colon + 2);
    }
  }
  return kPdfPrinter;
}

HDC createPrinterDC(const std::string& device, const PrinterSetup& setup) {
  return makePrinterDC(device, setup, false);
}

HDC createPrinterDC(LPCSTR device, LPCSTR, const void*, bool infoOnly) {
  if (!device || !*device) {
    SetLastError(kErrorInvalidPrinterName);
    return nullptr;
  }
  return makePrinterDC(device, PrinterSetup{}, infoOnly);
}

namespace {
// Failures to simulate, common to all printer DCs in the process.
PrinterFaults g_faults;
}  // namespace

// Hands back the previous settings so that the caller can restore them.
PrinterFaults setPrinterFaults(const PrinterFaults& faults) { return std::exchange(g_faults, faults); }

// The surface holds a bare pointer to the job's painter, so it must not outlive the reset.
void abortPrinterJob(DC& dc) {
  if (dc.printer) dc.printer->reset();
  dc.surface.reset();
}

// The DC must have a job; this is not checked here. Sizes describe the printable area, while the
// PHYSICAL values describe the sheet and its margin.
int printerCaps(DC& dc, int index) {
  const PrinterJob& job = *dc.printer;
  const QSize paper = job.paperPx(), area = job.printablePx();
  switch (index) {
    case DRIVERVERSION:
      return 0x400;
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZSIZE:
      return int(area.width() * 25.4 / job.setup.dpi + 0.5);
    case VERTSIZE:
      return int(area.height() * 25.4 / job.setup.dpi + 0.5);
    case HORZRES:
      return area.width();
    case VERTRES:
      return area.height();
    case BITSPIXEL:
      return 24;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
      // The fault alters just the reported resolution; the job goes on using its own.
      return g_faults.zeroResolution ? 0 : job.setup.dpi;
    case PHYSICALWIDTH:
      return paper.width();
    case PHYSICALHEIGHT:
      return paper.height();
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return job.marginPx();
    default:
      return 0;
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;

int StartDoc(HDC hdc, const DOCINFO* info) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  PrinterJob& job = *dc->printer;
  if (job.infoOnly || job.state != PrinterJob::State::Idle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  job.title = info && info->lpszDocName && *info->lpszDocName ? info->lpszDocName : "Document";
  if (info && info->lpszOutput && *info->lpszOutput) {
    job.output = platform::path::toNative(info->lpszOutput);
  } else if (job.pdf) {
    // The PDF printer without a file: the document's name in the current folder.
    std::string name;
    // Separators and colons become underscores so the title stays a single file name: "a/b: c"
    // gives "a_b_ c.pdf".
    for (char c : job.title) name.push_back((c == '/' || c == '\\' || c == ':') ? '_' : c);
    job.output = name + ".pdf";
  } else {
    job.output.clear();
  }
  job.buffer = std::make_unique<QBuffer>(&job.bytes);
  job.buffer->open(QIODevice::WriteOnly);
  job.writer = std::make_unique<QPdfWriter>(job.buffer.get());
  job.writer->setResolution(job.setup.dpi);
  job.writer->setTitle(QString::fromStdString(job.title));
  job.writer->setCreator(QStringLiteral("ZEV"));
  const QSize paper = job.paperPx();
  // The page size is worked back from whole pixels, so page and pixel grid agree: 4961 pixels at
  // 600 dpi is 210.016 mm. Portrait is passed even for landscape, since paperPx has already
  // swapped the sides.
  job.writer->setPageLayout(QPageLayout(QPageSize(QSizeF(paper.width() * 25.4 / job.setup.dpi, paper.height() * 25.4 / job.setup.dpi),
                                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  job.state = PrinterJob::State::InDoc;
  job.jobId = nextJob++;
  return job.jobId;
}

int StartPage(HDC hdc) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  PrinterJob& job = *dc->printer;
  if (job.state != PrinterJob::State::InDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Pages count from 1 here and 0 turns the fault off. The job stays InDoc, so the document can
  // still be ended.
  if (g_faults.failingPage > 0 && job.pages + 1 == g_faults.failingPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Beginning the painter opens the first page by itself; newPage is needed from the second on.
  if (job.pages == 0) {
    job.painter = std::make_unique<QPainter>();
    if (!job.painter->begin(job.writer.get())) {
      job.reset();
      return SP_ERROR;
    }
  } else if (!job.writer->newPage()) {
    return SP_ERROR;
  }
  // The painter carries its transform over from the page before, so without the reset the margin
  // would add up with each page.
  job.painter->resetTransform();
  job.painter->translate(job.marginPx(), job.marginPx());
  job.state = PrinterJob::State::InPage;
  dc->surface = makePainterSurface(job.painter.get());
  dc->clipChanged();
  return 1;
}

int EndPage(HDC hdc) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  PrinterJob& job = *dc->printer;
  if (job.state != PrinterJob::State::InPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  dc->surface.reset();
  job.state = PrinterJob::State::InDoc;
  // Counted before the fault and the abort procedure, so a page whose end is reported as failed
  // still belongs to the document.
  ++job.pages;
  if (g_faults.failingPageEnd > 0 && job.pages == g_faults.failingPageEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A zero from the procedure discards the whole document and leaves the job Idle.
  if (job.abortProc && !job.abortProc(hdc, 0)) {
    job.reset();
    return SP_APPABORT;
  }
  return 1;
}

int EndDoc(HDC hdc) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  PrinterJob& job = *dc->printer;
  // Closes a page left open. If the abort procedure cancels there, the job is Idle and the next
  // test returns an error.
  if (job.state == PrinterJob::State::InPage) EndPage(hdc);
  if (job.state != PrinterJob::State::InDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (job.pages == 0) {
    // A document without pages prints nothing.
    job.reset();
    return 1;
  }
  // A counted page means the painter exists. Ending it and destroying the writer completes the PDF
  // in the buffer, so bytes may be copied only after both.
  job.painter->end();
  job.writer.reset();
  job.buffer->close();
  const std::string content(job.bytes.constData(), size_t(job.bytes.size()));
  int result = 1;
  if (!job.output.empty()) {
    if (!platform::writeFileAtomically(job.output, content)) {
      SetLastError(ERROR_WRITE_FAULT);
      result = SP_OUTOFDISK;
    }
  } else {
    char path[] = "/tmp/zev-print-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which mkstemps keeps after the random part.
    const int fd = mkstemps(path, 4);
    bool ok = fd >= 0;
    if (ok) {
      // A short write counts as failure, and nothing is then sent to lp.
      ok = write(fd, content.data(), content.size()) == ssize_t(content.size());
      close(fd);
      ok = ok && spool(job.device, job.title, path);
      unlink(path);
    }
    if (!ok) {
      SetLastError(ERROR_GEN_FAILURE);
      result = SP_ERROR;
    }
  }
  // Done after success and failure alike, so the DC can start another document.
  job.reset();
  return result;
}

// Valid between pages as well as within one.
int AbortDoc(HDC hdc) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  if (dc->printer->state == PrinterJob::State::Idle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  abortPrinterJob(*dc);
  return 1;
}

// Accepted in any state, and null removes the procedure.
int SetAbortProc(HDC hdc, ABORTPROC proc) {
  auto dc = printerDC(hdc);
  if (!dc) return SP_ERROR;
  dc->printer->abortProc = proc;
  return 1;
}

int Escape(HDC hdc, int escape, int inputSize, LPCSTR input, LPVOID) {
  auto dc = printerDC(hdc);
  if (!dc) return 0;
  switch (escape) {
    case QUERYESCSUPPORT: {
      if (!input || inputSize < int(sizeof(int))) return 0;
      int code;
      // Copied rather than cast, as input need not be aligned for an int.
      std::memcpy(&code, input, sizeof code);
      return code == QUERYESCSUPPORT || code == SETABORTPROC ? 1 : 0;
    }
    case SETABORTPROC: {
      ABORTPROC proc = nullptr;
      // The input pointer is itself the procedure, so its own bits are copied, not the bytes it
      // points to.
      if (input) std::memcpy(&proc, &input, sizeof proc);
      return SetAbortProc(hdc, proc) > 0 ? 1 : 0;
    }
    default:
      return 0;
  }
}
