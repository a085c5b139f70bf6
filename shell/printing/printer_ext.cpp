/*
 * Runs printing from the print dialog to the last page and stores the printer set-ups behind it. A
 * set-up is a pair of global memory blocks per kind, filled by printDialog(), by an archive record
 * or from another printer, and replaced through setSetup(), which frees what it drops. openDC()
 * turns a kind's pair, or the default printer's text, into dc_, and the document and page calls
 * work on dc_ until openDC(0, 0) deletes it. printPages() strings these steps together and can
 * spread one job over several calls, with dc_ and the cancel dialog staying open in between.
 */
#include "shell/printing/printer_ext.h"

#include <strings.h>

#include <cstring>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/window_access.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/errors.h"
#include "platform/win32/profile.h"
#include "platform/win32/resource.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"

VCL_REGISTER(PrinterExt, VDisplay);

namespace app {

// Takes both the negative SP_ codes and the positive Windows error numbers; their signs keep the
// two ranges apart in one switch. A code that is not listed, such as SP_OUTOFDISK, gets the
// general text.
UINT printErrorTextId(int code) {
  switch (code) {
    case 0:
    case 120:  // ERROR_CALL_NOT_IMPLEMENTED
      return 0;
    case SP_OUTOFMEMORY:
      return 864;
    case SP_APPABORT:
      return 860;
    case 61:  // ERROR_PRINTQ_FULL
      return 863;
    case 63:  // ERROR_PRINT_CANCELLED
      return 862;
    default:
      return kIdsPrintError;
  }
}

UINT printDialogErrorTextId(DWORD error) {
  switch (error) {
    case PDERR_SETUPFAILURE: return 4168;
    case PDERR_PARSEFAILURE: return 4165;
    case PDERR_RETDEFFAILURE: return 4167;
    case PDERR_LOADDRVFAILURE: return 4162;
    case PDERR_GETDEVMODEFAIL: return 4160;
    case PDERR_INITFAILURE: return 4161;
    case PDERR_NODEVICES: return 4164;
    case PDERR_NODEFAULTPRN: return 4163;
    case PDERR_DNDMMISMATCH: return 4159;
    case PDERR_CREATEICFAILURE: return 4157;
    case PDERR_PRINTERNOTFOUND: return 4166;
    case PDERR_DEFAULTDIFFERENT: return 4158;
    case CDERR_DIALOGFAILURE: return 4169;
    default: return 4170;
  }
}

}  // namespace app

namespace {

HGLOBAL defaultAllocator(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
// One allocator for every PrinterExt. It is never null, because setBlockAllocator() turns null
// into defaultAllocator, so getBlock() calls it unchecked.
PrinterExt::BlockAllocator g_allocator = &defaultAllocator;

// "device,driver,port": blanks after each comma skipped, the port cut after
// its first colon.
struct PrinterText {
  std::string device, driver, port;
};
// Stops at the first missing part and leaves the rest empty: "Laser" gives only a device.
// "Laser,winspool, LPT1:x" gives the driver "winspool" and the port "LPT1:", where the colon is at
// 4 and the resize to 5 keeps it.
PrinterText splitPrinterText(const std::string& text) {
  PrinterText t;
  size_t at = text.find(',');
  t.device = text.substr(0, at);
  if (at == std::string::npos) return t;
  at = text.find_first_not_of(' ', at + 1);
  if (at == std::string::npos) return t;
  size_t end = text.find(',', at);
  t.driver = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (end == std::string::npos) return t;
  at = text.find_first_not_of(' ', end + 1);
  if (at == std::string::npos) return t;
  t.port = text.substr(at);
  const size_t colon = t.port.find(':');
  if (colon != std::string::npos) t.port.resize(colon + 1);
  return t;
}

// The wait cursor for a scope.
class WaitCursor {
 public:
  // SetCursor returns the cursor shown before, which the destructor puts back on every way out of
  // the scope, early returns included.
  WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR old_;
};

void unusablePrinter() { MsgBoxIds(16, nullptr, app::kIdsPrintCaption, app::kIdsPrinterUnusable); }

}  // namespace

PrinterExt::BlockAllocator PrinterExt::setBlockAllocator(BlockAllocator allocator) {
  BlockAllocator old = g_allocator;
  g_allocator = allocator ? allocator : &defaultAllocator;
  return old;
}

PrinterExt::PrinterExt() { readDefaultPrinter(true); }

PrinterExt::~PrinterExt() {
  closeCancelDialog();
  // The context goes before the set-ups: closing it unlocks the device mode that freeSetup() then
  // frees.
  openDC(0, 0);
  freeSetup(PRINT_SINGLE);
  freeSetup(PRINT_BATCH);
}

bool PrinterExt::free() {
  // Works only for an object made with new, and nothing may touch the object afterwards.
  delete this;
  return true;
}

void PrinterExt::readDefaultPrinter(bool warn) {
  // The cut to 80 characters comes before the split, so a longer text loses its tail, port first.
  // The 31 and 7 character names below are shortened once more, while openDC() splits
  // defaultPrinter_ again and opens the printer by the longer device name.
  defaultPrinter_ = app::defaultPrinterText().substr(0, 80);
  if (defaultPrinter_.empty()) {
    deviceName_.clear();
    portName_.clear();
    if (warn) MsgBoxIds(48, nullptr, app::kIdsPrintCaption, app::kIdsNoDefaultPrinter);
    return;
  }
  const PrinterText t = splitPrinterText(defaultPrinter_);
  deviceName_ = t.device.substr(0, 31);
  portName_ = t.port.substr(0, 7);
}

void PrinterExt::sizeOfImage(int32_t* w, int32_t* h) {
  if (w) *w = dc_ ? GetDeviceCaps(dc_, HORZRES) : 0;
  if (h) *h = dc_ ? GetDeviceCaps(dc_, VERTRES) : 0;
}

// ----- Set-ups ----------------------------------------------------------------------------------

void PrinterExt::setSetup(int16_t kind, HGLOBAL mode, HGLOBAL names) {
  HGLOBAL& m = devModeRef(kind);
  HGLOBAL& n = devNamesRef(kind);
  // A handle that is both old and new is kept, which lets printDialog() hand back the very block
  // it passed in. A device mode still locked by openDC() is unlocked and forgotten before it is
  // freed, so that closing the context later does not unlock a dead handle.
  if (m && m != mode) {
    if (m == lockedDevModeHandle_) {
      GlobalUnlock(m);
      lockedDevModeHandle_ = nullptr;
      lockedDevMode_ = nullptr;
    }
    GlobalFree(m);
  }
  if (n && n != names) GlobalFree(n);
  m = mode;
  n = names;
}

void PrinterExt::freeSetup(int16_t kind) { setSetup(kind, nullptr, nullptr); }

void PrinterExt::copySettings(const PrinterExt* other) {
  if (!other || isEqual(other) || dc_) return;
  options_ = other->options_;
  defaultPrinter_ = other->defaultPrinter_;
  deviceName_ = other->deviceName_;
  portName_ = other->portName_;
  for (int16_t kind : {PRINT_SINGLE, PRINT_BATCH}) {
    // Each printer frees its own set-ups in its destructor, so the blocks must be copied; a shared
    // handle would be freed twice.
    HGLOBAL m = app::copyBlock(other->devMode(kind), app::storedDevModeLength(other->devMode(kind)));
    HGLOBAL n = app::copyBlock(other->devNames(kind), app::storedDevNamesLength(other->devNames(kind)));
    freeSetup(kind);
    setSetup(kind, m, n);
  }
  closeCancelDialog();
  lockedDevModeHandle_ = nullptr;
  lockedDevMode_ = nullptr;
}

// ----- Archive ----------------------------------------------------------------------------------

void PrinterExt::putBlock(VArchiver& a, HGLOBAL block, size_t n) {
  auto bytes = n ? app::blockBytes(block) : std::nullopt;
  // A block that cannot be read, or is shorter than the length claimed for it, is written as
  // length 0, which getBlock() takes as no block.
  if (!bytes || bytes->size() < n) n = 0;
  a << static_cast<int32_t>(n);
  if (n) a.put(bytes->data(), n);
}

HGLOBAL PrinterExt::getBlock(VArchiver& a) {
  int32_t n = 0;
  a >> n;
  if (a.failed() || n == 0) return nullptr;
  // The length is stored twice, as this number and as the size of the block item, and both must
  // agree before anything is allocated. A negative length is refused before the cast to the
  // unsigned SIZE_T could make it huge.
  if (n < 0 || a.nextBlockSize() != n) {
    a.error("a printer set-up block does not match its length");
    return nullptr;
  }
  HGLOBAL h = g_allocator(GHND, static_cast<SIZE_T>(n));
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    // Skip the stored bytes so that what follows is read from its place.
    if (h) GlobalFree(h);
    a.skipBlock();
    return nullptr;
  }
  const bool ok = a.get(p, static_cast<size_t>(n));
  GlobalUnlock(h);
  if (!ok) {
    GlobalFree(h);
    return nullptr;
  }
  return h;
}

void PrinterExt::putTo(VArchiver& a) {
  const app::PrintOptions& o = options_;
  // The fields are told apart by position alone, so a change to this record needs a new
  // kPrinterExtVersion and a matching branch in getFrom().
  a << kPrinterExtVersion;
  a << o.singleSystemTestPages << o.singleChart << o.singleThird << o.batchSystemTestPages << o.batchChart
    << o.batchThird;
  a << o.chartsPerPage;
  a << o.batchOptionA << o.singleOptionA << o.batchOptionB << o.singleOptionB << o.batchBlackWhite
    << o.singleBlackWhite;
  a << o.batchEntry << o.extraValue;
  putBlock(a, batchDevMode_, app::storedDevModeLength(batchDevMode_));
  putBlock(a, batchDevNames_, app::storedDevNamesLength(batchDevNames_));
  putBlock(a, singleDevMode_, app::storedDevModeLength(singleDevMode_));
  putBlock(a, singleDevNames_, app::storedDevNamesLength(singleDevNames_));

  char banding[8] = {};
  // The default passed here comes back when the entry is missing, so the comparison detects an
  // absent entry. One that exists, even with an empty value, is left alone.
  GetPrivateProfileString("Printing", "Banding", "\x7f", banding, sizeof banding, app::kMainSettingsFile);
  if (std::strcmp(banding, "\x7f") == 0)
    WritePrivateProfileString("Printing", "Banding", "Yes", app::kMainSettingsFile);
}

void PrinterExt::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  if (a.failed()) return;
  if (version < 1 || version > kPrinterExtVersion) {
    a.error("a printer set-up of an unknown version");
    return;
  }
  // Each group is read or given fixed values by version: a version 3 record has the batch and
  // single options, but its six flags and chartsPerPage are filled in here. All of it goes into a
  // local copy, so a record that fails before the blocks leaves options_ and the set-ups
  // untouched.
  app::PrintOptions o;
  if (version >= 5) {
    a >> o.singleSystemTestPages >> o.singleChart >> o.singleThird >> o.batchSystemTestPages >> o.batchChart >>
        o.batchThird;
  } else {
    o.singleSystemTestPages = 1;
    o.singleChart = 1;
    o.singleThird = 1;
    o.batchSystemTestPages = 0;
    o.batchChart = 1;
    o.batchThird = 1;
  }
  if (version >= 4)
    a >> o.chartsPerPage;
  else
    o.chartsPerPage = 1;
  if (version >= 3) {
    a >> o.batchOptionA >> o.singleOptionA >> o.batchOptionB >> o.singleOptionB >> o.batchBlackWhite >>
        o.singleBlackWhite;
    a >> o.batchEntry >> o.extraValue;
  } else {
    o.batchOptionA = o.singleOptionA = o.batchOptionB = o.singleOptionB = o.batchBlackWhite = o.singleBlackWhite = 1;
    o.batchEntry = 5;
    o.extraValue = 5;
  }
  if (a.failed()) return;
  options_ = o;
  freeSetup(PRINT_BATCH);
  freeSetup(PRINT_SINGLE);
  HGLOBAL batchMode = getBlock(a);
  // Version 1 has no names, so its device modes come back alone; openDC() drops such a set-up and
  // turns to the default printer.
  HGLOBAL batchNames = version >= 2 ? getBlock(a) : nullptr;
  HGLOBAL singleMode = getBlock(a);
  HGLOBAL singleNames = version >= 2 ? getBlock(a) : nullptr;
  setSetup(PRINT_BATCH, batchMode, batchNames);
  setSetup(PRINT_SINGLE, singleMode, singleNames);
}

// ----- Print dialog -----------------------------------------------------------------------------

int16_t PrinterExt::printDialog(VWindow* owner, int16_t setup, int16_t kind, const char* title, const char* templ) {
  app::PrintHookState& st = app::printHookState();
  st.title = title ? std::string(title) : app::idText(kind ? (setup ? 869 : 870) : (setup ? 871 : 872));
  st.kind = kind ? 1 : 0;
  st.callerTemplate = templ != nullptr;
  // The options are edited in a working copy in the shared hook state and taken back only after
  // OK, so cancelling changes nothing. With a caller's template, options_ is neither offered nor
  // replaced.
  if (!templ) st.work = options_;

  for (int failures = 0;;) {
    pd_ = PRINTDLGA{};
    pd_.lStructSize = sizeof pd_;
    pd_.hwndOwner = owner ? app::windowHandleOf(owner) : app::mainFrameWindow();
    pd_.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_RETURNIC | PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE |
                PD_USEDEVMODECOPIES;
    pd_.hInstance = platform::res::resourceHandle();
    pd_.lpfnPrintHook = &PrintDlgHookProc;
    pd_.lpPrintTemplateName = templ ? templ : app::kPrintChartTemplate;
    pd_.hDevMode = devMode(kind);
    pd_.hDevNames = devNames(kind);
    pd_.nCopies = 1;
    // The dialog may return other handles than it was given. The old ones are remembered so that
    // the branches below free only a new block themselves and leave an old one, which the set-up
    // still holds, to setSetup().
    const HGLOBAL oldMode = pd_.hDevMode, oldNames = pd_.hDevNames;

    const BOOL ok = PrintDlgA(&pd_);
    // The information context only shows that the printer could be reached and is deleted at once;
    // openDC() makes the one used for printing.
    const bool gotIC = pd_.hDC != nullptr;
    if (pd_.hDC) DeleteDC(pd_.hDC);
    pd_.hDC = nullptr;
    const DWORD error = CommDlgExtendedError();

    if (ok && gotIC && pd_.hDevNames && !error) {
      if (!templ) options_ = st.work;
      const std::optional<app::DevNames> names = app::readDevNames(pd_.hDevNames);
      if (!names || strcasecmp(names->port.c_str(), app::kNoPort) == 0) {
        if (pd_.hDevMode != oldMode && pd_.hDevMode) GlobalFree(pd_.hDevMode);
        if (pd_.hDevNames != oldNames) GlobalFree(pd_.hDevNames);
        freeSetup(kind);
        unusablePrinter();
        return 0;
      }
      setSetup(kind, pd_.hDevMode, pd_.hDevNames);
      return 1;
    }
    if (ok) {
      // OK without what a printer needs: nothing of it is kept.
      if (pd_.hDevMode && pd_.hDevMode != oldMode) GlobalFree(pd_.hDevMode);
      if (pd_.hDevNames && pd_.hDevNames != oldNames) GlobalFree(pd_.hDevNames);
    }
    if (!error) return 0;  // cancelled

    const UINT text = app::printDialogErrorTextId(error);
    // The set-up may be what the dialog cannot take: twice more from the
    // system's defaults.
    freeSetup(kind);
    // The counter is 1 and 2 for the retries; at 3 the loop gives up and shows the text of the
    // last error.
    if (++failures < 3) continue;
    const std::string message = app::idText(text) + app::idText(app::kIdsPrintDialogTrouble1) +
                                app::idText(app::kIdsPrintDialogTrouble2);
    MsgBoxCaptionId(16, nullptr, app::kIdsPrintCaption, "%s", message);
    return 0;
  }
}

// ----- Device context ---------------------------------------------------------------------------

int16_t PrinterExt::openDC(int16_t open, int16_t kind) {
  if (!open) {
    if (lockedDevModeHandle_) GlobalUnlock(lockedDevModeHandle_);
    lockedDevModeHandle_ = nullptr;
    lockedDevMode_ = nullptr;
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    outputFile_.clear();
    return 1;
  }
  // A context already open is kept whatever kind is asked for, so a caller that changes kinds must
  // close it first.
  if (dc_) return 1;
  WaitCursor wait;

  HGLOBAL mode = devMode(kind);
  HGLOBAL names = devNames(kind);
  if (mode && !names) {
    // A device mode without its printer's names: the default printer instead.
    freeSetup(kind);
    unusablePrinter();
    mode = nullptr;
  }
  std::optional<app::DevMode> dm;
  if (mode) {
    void* p = GlobalLock(mode);
    if (p) dm = app::DevMode::decode(static_cast<const uint8_t*>(p), GlobalSize(mode));
    // The lock is undone by hand here because the members that setSetup() goes by when it frees a
    // locked block are not set yet.
    if (!dm) {
      if (p) GlobalUnlock(mode);
      freeSetup(kind);
      unusablePrinter();
      return 0;
    }
    // From here the lock belongs to the members and lasts as long as the context; the close branch
    // above or the failure branch below releases it.
    lockedDevModeHandle_ = mode;
    lockedDevMode_ = p;
  }
  std::string device, port;
  // Names that cannot be read leave the device empty, which ends in the failure branch below and
  // not at the default printer.
  if (names) {
    const std::optional<app::DevNames> dn = app::readDevNames(names);
    if (dn) {
      device = dn->device;
      port = dn->port;
    }
  } else {
    const PrinterText t = splitPrinterText(defaultPrinter_);
    device = t.device;
    port = t.port;
  }
  HDC dc = device.empty() ? nullptr
                          : platform::gdi::createPrinterDC(device, dm ? dm->printerSetup() : platform::gdi::PrinterSetup{});
  if (!dc) {
    // The set-up is dropped together with its lock, so the next open of this kind starts from the
    // default printer.
    if (lockedDevModeHandle_) GlobalUnlock(lockedDevModeHandle_);
    lockedDevModeHandle_ = nullptr;
    lockedDevMode_ = nullptr;
    freeSetup(kind);
    unusablePrinter();
    return 0;
  }
  dc_ = dc;
  deviceName_ = device.substr(0, 31);
  portName_ = port.substr(0, 7);
  outputFile_ = dm && dm->toFile ? dm->outputFile : std::string();
  return 1;
}

int16_t PrinterExt::startDoc(const char* jobName) {
  // docInfo_ points into jobName_ and outputFile_, which is why both are members: the text must
  // outlive this call's locals. outputFile_ comes from openDC(), so the context has to be opened
  // first.
  jobName_ = VString(jobName && *jobName ? jobName : app::kDefaultJobName);
  docInfo_ = DOCINFO{};
  docInfo_.cbSize = sizeof docInfo_;
  docInfo_.lpszDocName = jobName_.gets();
  docInfo_.lpszOutput = outputFile_.empty() ? nullptr : outputFile_.c_str();
  if (StartDocA(dc_, &docInfo_) <= 0) {
    MsgBoxCaptionId(0, nullptr, app::kIdsStartDocCaption, "%s", app::applicationTitle());
    return 0;
  }
  return 1;
}

int16_t PrinterExt::startPage() {
  const int r = StartPage(dc_);
  if (r > 0) return 1;
  reportError(r);
  return 0;
}

int16_t PrinterExt::endPage() {
  const int r = EndPage(dc_);
  if (r > 0) return 1;
  reportError(r);
  return 0;
}

int16_t PrinterExt::endDoc() {
  const int r = EndDoc(dc_);
  if (r > 0) return 1;
  reportError(r);
  return 0;
}

int16_t PrinterExt::escape(int code, int inputSize, LPCSTR input, LPVOID output) {
  const int r = Escape(dc_, code, inputSize, input, output);
  if (r > 0) return 1;
  // A negative result is itself an SP_ code; 0 carries none, so the last Windows error is used. If
  // that is 120, no message appears, though the call still returns 0.
  reportError(r < 0 ? r : static_cast<int>(GetLastError()));
  return 0;
}

void PrinterExt::reportError(int code) {
  if (const UINT text = app::printErrorTextId(code)) MsgBoxIds(48, nullptr, app::kIdsPrintErrorCaption, text);
}

// ----- Cancel dialog ----------------------------------------------------------------------------

Printcancel* PrinterExt::openCancelDialog(const char* title) {
  // A printer has at most one cancel dialog; one that is already open is reused and only gets the
  // new title.
  if (!cancel_) cancel_ = new Printcancel(VWindow::of(app::mainFrameWindow()), this);
  cancel_->setTitle(title);
  return cancel_;
}

void PrinterExt::closeCancelDialog() {
  if (!cancel_) return;
  // Input is released while the dialog still exists. Clearing cancel_ afterwards makes a second
  // close harmless, such as the destructor's after closeJob().
  cancel_->releaseInput();
  cancel_->free();
  cancel_ = nullptr;
}

void PrinterExt::setCancelText(const char* pageText) {
  if (!cancel_) return;
  // A device "Laser" on port "LPT1:" reads "Laser On LPT1:".
  const std::string where = deviceName_ + " On " + portName_;
  cancel_->setTexts(app::idText(app::kIdsCancelTop).c_str(), pageText, where.c_str());
}

// ----- Jobs -------------------------------------------------------------------------------------

void PrinterExt::closeJob() {
  openDC(0, 0);
  closeCancelDialog();
}

int16_t PrinterExt::printPages(const char* docName, VObject* painter, VMethod method, int16_t kind, int16_t showDialog,
                               const char* title, const char* templ, int16_t jobFlags) {
  const bool starting = (jobFlags & PRINT_START_JOB) != 0;
  const bool ending = (jobFlags & PRINT_END_JOB) != 0;
  // Only the call that starts a job can show the dialog or open a context, so kind, title and
  // templ matter to that call alone; a later call draws on the context left open.
  if (starting && showDialog && !printDialog(nullptr, 0, kind, title, templ)) return 0;
  const bool logging = MsgBoxQuiet() != 0 && !(jobFlags & PRINT_PAGES_REPORTED);
  if (starting) {
    openDC(1, kind);
    if (!dc_) {
      MsgBoxFormatId(16, nullptr, app::applicationTitle().c_str(), app::kIdsNoPrinter);
      return 0;
    }
  }
  WaitCursor wait;
  int16_t result = 1;
  VPort port;
  int32_t ppiY = 0;
  const int32_t ppiX = port.openOn(this) ? port.pixelsPerInch(&ppiY) : 0;
  if (ppiX == 0 || ppiY == 0) {
    MsgBoxIds(48, nullptr, app::kIdsPrintErrorCaption, app::kIdsNoPrinterPort);
    // A continued job has a document begun by an earlier call, which is ended here if the flag
    // asks for it. A starting call has not begun one yet.
    if (!starting && (jobFlags & PRINT_END_ON_FAILURE) && dc_) EndDoc(dc_);
    port.close();
    closeJob();
    return 0;
  }
  // A quarter of an inch on every side.
  const auto mx = static_cast<int32_t>(ppiX * 0.25);
  const auto my = static_cast<int32_t>(ppiY * 0.25);
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  VRectangle page(mx, my, w - 2 * mx, h - 2 * my);
  port.clipRegion(&page);

  const std::string job = docName && *docName ? docName : app::kDefaultJobName;
  // Tells a document that startDoc() could not begin from one that a later step broke, so that
  // EndDoc() is not called for the first.
  bool docStarted = false;
  if (starting) {
    if (startDoc(job.c_str())) {
      docStarted = true;
      openCancelDialog(job.c_str());
    } else {
      result = 0;
    }
  } else if (cancel_) {
    cancel_->setTitle(job.c_str());
  }
  // Numbering starts at 1 in each call, also in one that continues a job. The painter's answer is
  // known only after it has drawn, so a call that gets this far starts at least one page.
  for (int32_t n = 1; result; ++n) {
    if (!startPage()) {
      result = 0;
      break;
    }
    const std::string pageText = app::idText(app::kIdsPageText) + std::to_string(n);
    if (logging) MsgBoxText(0, nullptr, app::applicationTitle().c_str(), "%s", pageText);
    setCancelText(pageText.c_str());
    const auto answer = static_cast<int16_t>(method.call(painter, vcl_detail::toWord(&port),
                                                         vcl_detail::toWord(&page), vcl_detail::toWord(n)));
    if (answer == -1) {
      result = 0;
      break;
    }
    // A page the printer could not end fails the job.
    if (!endPage()) {
      result = 0;
      break;
    }
    if (answer != 1) break;
  }
  if (ending && result && !endDoc()) result = 0;
  // The document of a failed job, begun here or by an earlier call.
  if (!result && (jobFlags & PRINT_END_ON_FAILURE) && dc_ && (!starting || docStarted)) EndDoc(dc_);

  // The port is closed before closeJob() deletes the context under it.
  port.clipRegion(nullptr);
  port.close();
  // A successful call without PRINT_END_JOB leaves the context and the cancel dialog open for the
  // next call; a failure closes both, so the job cannot be continued.
  if (ending || !result) closeJob();
  return result;
}
