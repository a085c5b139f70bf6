/*
 * Runs one download session inside a modal dialog: it loads the service's module, hands it
 * callbacks, feeds it time and received bytes, and passes the collected record files to the
 * database importer. The callbacks are plain functions, so they and the dialog share the single
 * state g, which the constructor resets and the destructor gives up. A session ends by the
 * module's onFinished, by Stop or by a lost line. Each way sets finished first, and the module,
 * the timer, the line and the temporary files are dealt with before databaseUpdate() reads those
 * files. The library stays loaded until the destructor, because the module may still be on the
 * call stack when it reports its end.
 */
#include "download/session/download_dlg.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "download/scheduler/schedule.h"
#include "download/session/database_import.h"
#include "download/session/dial_status.h"
#include "download/terminal/script.h"
#include "download/terminal/terminal.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "secdb/list/securitylist.h"
#include "shell/app_dirs.h"
#include "shell/dialog_utils.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/windows/billboard.h"

VCL_REGISTER(DownloadDlg, VDialog);

using app::idText;

namespace {

constexpr uint32_t kStyle = vcl::StyleCaption | vcl::StyleCloseBox | vcl::StyleModalFrame;
constexpr MsgBoxStyle kExclamation = 0x30, kYesNoExclamation = 0x34;
constexpr unsigned kIdsServicesCaption = 2117, kIdsRefused = 2119, kIdsEntryMissing = 2120;
constexpr unsigned kIdsNoModule = 4155, kIdsNotUsable = 4189, kIdsNotConnected = 4188, kIdsNotStarted = 4198;
constexpr unsigned kIdsNetworkLost = 2104, kIdsModemLost = 2133, kIdsRule = 2128;
constexpr unsigned kIdsUpdating = 1109, kIdsRequested = 1100, kIdsUpdated = 1101, kIdsNotUpdated = 1102;
constexpr unsigned kIdsNoneUpdated = 5793, kIdsHistory = 5290, kIdsCurrent = 5792;
constexpr unsigned kIdsNewsRequested = 5252, kIdsHeadlines = 5253, kIdsStories = 5255;
constexpr unsigned kIdsStopUpdate = 5596, kIdsLogCaption = 4180, kIdsLogLarge = 4181;
constexpr unsigned kIdsNoImporter = 4190, kIdsImportAborted = 4191;
// In bytes; above this size an attended session asks whether security.log should start empty.
constexpr int64_t kLargeSessionLog = 500000;
// The notice in onOverflow spells this number out, so change both together.
constexpr int kOverflowDrop = 100;

// The one running session: the callbacks are plain functions.
struct SessionState {
  // Non-null while a dialog owns the session. The record file helpers refuse to work then, and the
  // destructor cleans up only what its own dialog owns.
  DownloadDlg* dialog = nullptr;
  Service* service = nullptr;
  ServiceModuleTable table;
  int16_t session = 0;
  SecurityList* list = nullptr;
  // Borrowed from the caller, with count entries; they must last until the dialog ends.
  DownloadRequest** requests = nullptr;
  int16_t count = 0;
  int32_t flags = 0;
  // True when the traffic goes over the dialog's terminal, false when the module carries its own.
  // Set from the module's info in start().
  bool lineSession = true;
  bool started = false;
  // Set by the two line callbacks; without it a session that asked for no news skips the database
  // update.
  bool dataReceived = false;
  // True only while onStop is inside its stop call to a module that carries its own traffic.
  // finishSessionByModule clears it, which tells onStop that the session has already been wound
  // up.
  bool inStop = false;
  // entered means that a ServiceExit is owed, moduleClosed that it has been paid; closeModule
  // tests both.
  bool entered = false, moduleClosed = false;
  FILE* downloadLog = nullptr;
  FILE* securityTmp = nullptr;
  FILE* fundTmp = nullptr;
  std::unique_ptr<VFile> securityLog;
  int64_t lastToggle = 0;
};
SessionState g;

int64_t nowSeconds() { return platform::currentClock().wallMs() / 1000; }

std::string programPath(const char* name) { return app::programFile(name); }

std::string logPath(const char* name) {
  const std::string d = appSettingsArchive.logDirectory.str();
  return (d.empty() ? g_appDir.str() : d) + "/" + name;
}

std::string dataDirectory() {
  const std::string d = appSettingsArchive.dataDirectory.str();
  return d.empty() ? g_appDir.str() : d;
}

std::string withName(unsigned id, const std::string& name) {
  return app::formatMessage(idText(id), {app::fmt::arg(name.c_str())});
}
std::string withNumber(unsigned id, int32_t n) { return app::formatMessage(idText(id), {app::fmt::arg(n)}); }

// Binary mode keeps the "\r\n" of appendLine as written. With the 64 KB buffer, lines may reach
// the disk only at a flush or close, so a file must be closed before the importer reads it.
FILE* createEmpty(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

// Takes the pointer by reference and clears it, so the several ending paths can each call it and a
// second close does nothing.
void closeFile(FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

void appendLine(FILE* f, const char* text) {
  if (!f || !text) return;
  std::fputs(text, f);
  std::fputs("\r\n", f);
}

// Both tables are indexed by the phase number, 0 to 11. A null entry leaves that board as it is:
// phase 1 changes only the line picture, phase 2 only the phase picture.
const char* kPhasePictures[] = {nullptr, nullptr, "DnldDial", nullptr, "DnldDialFail", "DnldHangUp", "DnldLogin",
                                nullptr, "DnldInit", "DnldDBUpdate", "DnldAbort", "DnldProcessing"};
const char* kLinePictures[] = {nullptr, "DnldRecieveData", nullptr, nullptr, nullptr, "DnldLineOff", nullptr,
                               "DnldSendData", nullptr, nullptr, "DnldLineOff", nullptr};

// ---- the callbacks the module gets ----

int16_t onConnect(int32_t, int16_t session, int32_t) {
  // Answers 1 when the module may go on and 0 when no line came up. The session number is kept
  // first, because later calls into the module pass it back.
  DownloadDlg* d = g.dialog;
  g.session = session;
  if (!d) return 0;
  // A module with its own traffic needs no dialling here, only the half-second timer step that
  // keeps calling it.
  if (!g.lineSession) {
    d->setPicture(DownloadDlg::Login);
    d->timer.start(500, true);
    return 1;
  }
  d->setPicture(DownloadDlg::Dial);
  {
    // The constructor runs the whole dial dialog, so the result is ready on the next line; the
    // braces destroy the dialog before the logon script uses the line.
    DialStatusDlg dial(d, g.service, d->terminal.get());
    d->dialResult = dial.result();
  }
  // The service's logon script, when it has one, runs on the new line.
  if (d->dialResult > 0) {
    // Service "A" on net "B" looks for "A (B).zsc" in the macros directory. A script that fails
    // turns the good line into a failed connect by setting dialResult to 0.
    const std::string script =
        terminal_script::macrosDirectory() + "/" + g.service->name + " (" + g.service->netName + ").zsc";
    if (VFile::exists(script)) {
      const terminal_script::Outcome o = terminal_script::runScript(script, d->terminal.get());
      if (!o.ok()) {
        d->statusLine(o.message.empty() ? "The logon script failed" : o.message);
        d->dialResult = 0;
      }
    }
  }
  if (d->dialResult > 0) {
    d->setPicture(DownloadDlg::Login);
    d->timer.start(500, true);
    return 1;
  }
  // The module is not closed here: the 0 goes back to it, and start() does the closing if
  // BeginDownload then fails.
  d->setPicture(DownloadDlg::DialFailed);
  d->stopButton->enable(false);
  d->closeButton->enable(true);
  return 0;
}

// Messages of kind 5 are swallowed; the answer is 1 in either case.
int16_t onStatus(const char* text, int16_t kind) {
  if (kind != 5 && g.dialog && text) g.dialog->statusLine(text);
  return 1;
}

int16_t onFinished();

// Hands over the request array from inside the module's own callback, so ServiceReceive is entered
// again here; code 3 marks the call.
int16_t onRequestList() {
  if (g.table.ServiceReceive)
    g.table.ServiceReceive(g.session, g.requests, g.count, nowSeconds(), 3);
  return 1;
}

// After the bytes are sent the module gets a call with code 1, even if there was nothing to send.
// Refused with 0 when the module carries its own traffic.
int16_t onSend(const void* data, int16_t length) {
  DownloadDlg* d = g.dialog;
  if (!d || !g.lineSession) return 0;
  d->setPicture(DownloadDlg::Send);
  if (data && length > 0) d->terminal->sendBytes(static_cast<const char*>(data), static_cast<uint32_t>(length));
  if (g.table.ServiceReceive) g.table.ServiceReceive(g.session, nullptr, 0, nowSeconds(), 1);
  return 1;
}

// Works without a dialog too: the line then goes to the file that openRecordFiles opened.
int16_t onSecurityLine(const char* text) {
  if (g.dialog) g.dialog->setPicture(DownloadDlg::Send);
  appendLine(g.securityTmp, text);
  g.dataReceived = true;
  return 1;
}

int16_t onFundamentalLine(const char* text) {
  if (g.dialog) g.dialog->setPicture(DownloadDlg::Send);
  appendLine(g.fundTmp, text);
  g.dataReceived = true;
  return 1;
}

// This leads to EndDownload and ServiceExit while the module's own call is still running, so
// nothing on this path may unload the library.
int16_t onFinished() {
  if (g.dialog) g.dialog->finishSessionByModule();
  return 1;
}

// The importer's messages (kind 4) as status lines.
int16_t importSink(const char* text, int16_t) {
  if (g.dialog && text) g.dialog->statusLine(text);
  return 1;
}

}  // namespace

namespace session {
// Filled by position, so the order must match the fields of HostCallbacks.
HostCallbacks hostCallbacks() {
  return {::onConnect, ::onStatus, ::onFinished, ::onRequestList, ::onSend, ::onSecurityLine, ::onFundamentalLine};
}

// Refused while a dialog runs, as it uses the same two file slots. After a false answer one file
// may still be open; closeRecordFiles closes it.
bool openRecordFiles(const std::string& folder) {
  if (g.dialog) return false;
  closeRecordFiles();
  g.securityTmp = createEmpty(folder + "/security.tmp");
  g.fundTmp = createEmpty(folder + "/fund.tmp");
  return g.securityTmp && g.fundTmp;
}

void closeRecordFiles() {
  if (g.dialog) return;
  closeFile(g.securityTmp);
  closeFile(g.fundTmp);
}

// The stamp, such as "01/02/24 03:04:05 PM", has 20 characters, and the constructor relies on that
// when it cuts the stamp off for security.log.
std::string statusLineText(int64_t now, const std::string& text) {
  const time_t t = static_cast<time_t>(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%m/%d/%y %I:%M:%S %p", &tm);
  return std::string(stamp) + " - " + text;
}
}  // namespace session

DownloadDlg::DownloadDlg() = default;

static VFrame du(float x, float y, float w, float h) { return VFrame(x, y, w, h, VFrame::DialogUnits); }

DownloadDlg::DownloadDlg(VWindow* parent, SecurityList* list, DownloadRequest** requests, int16_t count, void* block,
                         int32_t blockSize, const std::string& name, const std::string& net, int32_t flags)
    : VDialog(du(0, 0, 300, 190), parent, kStyle, static_cast<HFONT>(nullptr)), serviceName(name), netName(net) {
  // Wipes the shared state, so a second dialog must not be made while one is still running.
  g = SessionState();
  g.dialog = this;
  g.list = list;
  g.requests = requests;
  g.count = count;
  g.flags = flags;
  ServiceList* services = ServiceList::theList();
  g.service = services ? services->find(name, net) : nullptr;

  putText(("Download - " + name).c_str());
  text1100 = std::make_unique<VTextBox>(du(8, 6, 150, 9), this, "Download status:");
  text1102 = std::make_unique<VTextBox>(du(168, 6, 124, 9), this, "Progress");
  anchorText = std::make_unique<VTextBox>(du(223, 57, 40, 9), this, "");
  statusList = std::make_unique<VListBox>(du(8, 18, 154, 148), this);
  stopButton = std::make_unique<VPushButton>(du(174, 170, 50, 14), this, "Stop", false);
  closeButton = std::make_unique<VPushButton>(du(236, 170, 50, 14), this, "Close", true);
  stopButton->uponClick(this, &DownloadDlg::onStop);
  closeButton->uponClick(this, &DownloadDlg::onCloseButton);
  phaseBoard = std::make_unique<BillBoard>(board::ShowBitmap | board::OuterSunken, 0, 0, 120, 90, this);
  lineBoard = std::make_unique<BillBoard>(board::ShowBitmap | board::OuterSunken, 0, 0, 120, 24, this);
  phaseBoard->show(false);
  lineBoard->show(false);
  terminal = std::make_unique<Terminal>(du(8, 18, 154, 148), this, g.service, 0);
  terminal->show(false);
  setFontForControls(dialogFont());
  // The status log reads in the application's list font.
  statusList->setFont(ApplicationListFont(), true);

  callerBlock = block;
  runtimeBlockSize = blockSize;
  // A runtime block from the caller means that its settings are already made and nobody is at the
  // screen: questions are skipped and the dialog closes itself at the end.
  unattended = block ? 1 : 0;

  setPicture(Initialise);
  closeButton->enable(false);
  timer.uponTimeout(this, &DownloadDlg::onTick);

  g.downloadLog = createEmpty(logPath("download.log"));
  if (g.service && g.service->selectOption) {
    const std::string path = logPath("security.log");
    bool empty = false;
    // The size question is asked only in an attended session; an unattended one appends however
    // large the log has grown.
    if (!unattended && !appSettingsArchive.learningModeOff && VFile::fileSize(path) > kLargeSessionLog)
      empty = MsgBoxIds(kYesNoExclamation, this, kIdsLogCaption, kIdsLogLarge) == MSGBOX_YES;
    g.securityLog = std::make_unique<VFile>();
    if (g.securityLog->open(path, empty ? VFile::Create : VFile::Append)) {
      terminal->setSessionLog(g.securityLog.get());
      const std::string first = session::statusLineText(nowSeconds(), "").substr(0, 20) + "\r\n";
      g.securityLog->write(first.data(), first.size());
    }
  }
  // Removes the news file of an earlier session, whose stories databaseUpdate would otherwise
  // count again. With both flags set only the story file goes.
  if (flags & (NewsHeadlines | NewsStories))
    VFile::remove(programPath((flags & NewsStories) ? "NEWSTORY.TMP" : "DDCNEWS.HDR"));

  alignWindow(parent, vcl::AlignHCenter | vcl::AlignVCenter);
  // The session starts at the first focus; a start-up tick also starts it
  // where the window system gives no focus (an offscreen display).
  timer.start(10, false);
  modal();
}

DownloadDlg::~DownloadDlg() {
  timer.stop();
  // A dialog made by the default constructor never took over g and must leave another dialog's
  // session alone.
  if (g.dialog == this) {
    // A module still running (the dialog ended before its end) stops
    // before its library goes.
    closeModule();
    closeFile(g.downloadLog);
    closeFile(g.securityTmp);
    closeFile(g.fundTmp);
    // The terminal was given a plain pointer to this log, so it is detached before the log is
    // destroyed.
    if (terminal) terminal->setSessionLog(nullptr);
    g.securityLog.reset();
    if (g.table.library) FreeLibrary(g.table.library);
    // The entry points lead into the library just freed, so they are cleared with it.
    g.table = ServiceModuleTable();
    g.dialog = nullptr;
  }
  // Only a block that start() allocated is freed; one from the caller stays the caller's.
  if (!callerBlock && runtimeBlock) std::free(runtimeBlock);
  runtimeBlock = nullptr;
}

bool DownloadDlg::free() { return VDialog::free(); }

int32_t DownloadDlg::queryHelp(VString& helpFile) {
  helpFile = app::programFile("ZEV.HLP").c_str();
  return kHelpContext;
}

bool DownloadDlg::resized(int, int) { return true; }

bool DownloadDlg::givenFocus() {
  if (!firstFocus_) {
    // Set before start(), whose message boxes can take the focus away and bring it back here.
    firstFocus_ = true;
    // The phase picture 60 pixels left of and 53 above the anchor, the line
    // picture 91 pixels below it.
    RECT a{};
    anchorText->getRel(a);
    phaseBoard->move(a.left - 60, a.top - 53, 120, 90);
    lineBoard->move(a.left - 60, a.top - 53 + 91, 120, 24);
    phaseBoard->show(true);
    lineBoard->show(true);
    stopButton->takeFocus();
    start();
  }
  return VDialog::givenFocus();
}

bool DownloadDlg::rmouseDbl(int, int) {
  if (terminal) {
    // The terminal and the status list fill the same rectangle, so exactly one is shown: a hidden
    // terminal appears and the list goes, and the other way round.
    const bool hidden = terminal->isHidden();
    terminal->show(hidden);
    statusList->show(!hidden);
  }
  update();
  return true;
}

bool DownloadDlg::close() {
  // On a live line the first close acts as Stop and leaves the dialog open. That sets finished, so
  // the next close ends it.
  if (g.lineSession && terminal && terminal->lineOpen() && terminal->isConnected() && !finished) {
    onStop();
    return true;
  }
  endModal();
  return true;
}

void DownloadDlg::onCloseButton(VButton*) { endModal(); }

// The end is left to the next timer step, because callers may still be inside a module callback or
// start(). It also restarts a timer that the ending path has stopped.
void DownloadDlg::requestClose() {
  closeRequested = 1;
  timer.start(10, false);
}

void DownloadDlg::setPicture(int16_t state) {
  // From Send this goes to Receive and from any other phase to Send, so repeated calls alternate
  // the two.
  if (state == Toggle) state = pictureState == Send ? Receive : Send;
  // The range test guards the 12-entry picture tables; an unchanged phase returns early and adds
  // nothing to pictures.
  if (state == pictureState || state < 1 || state > 11) return;
  pictureState = state;
  if (const char* p = kPhasePictures[state]) {
    phaseBoard->setBitmap(p);
    phaseBoard->refresh(true);
    pictures.push_back(p);
  }
  if (const char* l = kLinePictures[state]) {
    lineBoard->setBitmap(l);
    lineBoard->refresh(true);
    pictures.push_back(l);
  }
}

void DownloadDlg::statusLine(const std::string& text) {
  if (unattended)
    if (auto* m = app::StatusMonitors::main()) m->LogEventStatus(text, 1);
  const std::string line = session::statusLineText(nowSeconds(), text);
  // Makes room before the new line goes in, so the notice about the cleared rows stands above it.
  if (statusList->count() >= statusCapacity) onOverflow();
  const int at = statusList->appendString(line.c_str());
  if (at >= 0) statusList->selectItem(at);
  if (g.downloadLog) {
    appendLine(g.downloadLog, line.c_str());
    // Flushed line by line, as the large buffer would otherwise hold the log back until the
    // session ends.
    std::fflush(g.downloadLog);
  }
}

void DownloadDlg::onOverflow() {
  statusList->setRedraw(false);
  // The rows go before the notice is added: it passes through statusLine itself and would meet the
  // full list again.
  for (int i = 0; i < kOverflowDrop && statusList->count() > 0; ++i) statusList->deleteString(0);
  statusList->setRedraw(true);
  statusLine("Cleared First 100 Records from Download Status");
}

// The session's start: at the first focus, once.
void DownloadDlg::start() {
  if (g.started || g.dialog != this) return;
  g.started = true;
  // For failures before the module is accepted: no line is open and no EndDownload is owed, so
  // only the buttons and the status need setting. An unattended dialog also asks for its own
  // close.
  auto giveUp = [this](unsigned id) {
    closeButton->enable(true);
    stopButton->enable(false);
    failed = true;
    statusLine(withName(id, serviceName));
    if (unattended) requestClose();
  };
  // The module must be a bare file name in the program directory; a name with a slash or backslash
  // is refused as if there were no module.
  if (!g.service || g.service->moduleFile.empty() || g.service->moduleFile.find_first_of("/\\") != std::string::npos) {
    giveUp(kIdsNoModule);
    return;
  }
  ServiceModuleTable& t = g.table;
  t.library = LoadLibrary(programPath(g.service->moduleFile.c_str()).c_str());
  if (!t.library) {
    giveUp(kIdsNoModule);
    return;
  }
  // An export the library lacks leaves a null slot. The seven entries tested next are required;
  // the news entries are tested where they are used.
  auto bind = [&](auto& slot, const char* name) { slot = reinterpret_cast<std::decay_t<decltype(slot)>>(GetProcAddress(t.library, name)); };
  bind(t.ServiceEntry, "ServiceEntry");
  bind(t.ServiceExit, "ServiceExit");
  bind(t.ServiceInfo, "ServiceInfo");
  bind(t.ServiceRuntimeSetup, "ServiceRuntimeSetup");
  bind(t.BeginDownload, "BeginDownload");
  bind(t.EndDownload, "EndDownload");
  bind(t.ServiceAppData, "ServiceAppData");
  bind(t.ServiceReceive, "ServiceReceive");
  bind(t.GetNumberNewsHeaders, "GetNumberNewsHeaders");
  bind(t.GetNewsHeadlineLen, "GetNewsHeadlineLen");
  bind(t.GetNewsHeadline, "GetNewsHeadline");
  bind(t.GetHeadlineStoryKey, "GetHeadlineStoryKey");
  const bool complete = t.ServiceEntry && t.ServiceExit && t.ServiceInfo && t.ServiceRuntimeSetup &&
                        t.ServiceReceive && t.BeginDownload && t.EndDownload;
  bool usable = complete;
  if (!complete) {
    MsgBoxIds(kExclamation, this, kIdsServicesCaption, kIdsEntryMissing, serviceName.c_str());
  } else {
    int32_t major = 0, minor = 0;
    // The versions are exchanged here, and a refusing module's own numbers go into the message.
    // ServiceExit is called directly, since entered is still false and closeModule would do
    // nothing.
    if (!t.ServiceEntry(kDsmInterfaceMajor, kDsmInterfaceMinor, &major, &minor)) {
      t.ServiceExit();
      MsgBoxIds(kExclamation, this, kIdsServicesCaption, kIdsRefused, serviceName.c_str(), static_cast<int>(major),
                static_cast<int>(minor), kDsmInterfaceMajor, kDsmInterfaceMinor);
      usable = false;
    }
  }
  if (!usable) {
    giveUp(kIdsNotUsable);
    return;
  }
  g.entered = true;
  DownloadParameters& p = parameters;
  p = DownloadParameters{};
  t.ServiceInfo(serviceName.c_str(), netName.c_str(), &p.info);
  // Only the low three bits count: 9 is binary 1001 and gives 1, a line session, while 2 means
  // that the module carries its own traffic.
  g.lineSession = (p.info.modeBits & 7) == 1;
  if (unattended) {
    runtimeBlock = callerBlock;
  } else {
    // A negative size counts as 0, and then the setup call gets a null block. The zeroed block is
    // filled by ServiceRuntimeSetup; an unattended session skips this and uses the caller's block.
    runtimeBlockSize = p.info.runtimeSize > 0 ? p.info.runtimeSize : 0;
    runtimeBlock = runtimeBlockSize ? std::calloc(1, static_cast<size_t>(runtimeBlockSize)) : nullptr;
    t.ServiceRuntimeSetup(g.service->serviceId, runtimeBlock);
  }
  session::copyText(p.serviceName, sizeof p.serviceName, serviceName);
  session::copyText(p.netName, sizeof p.netName, netName);
  p.baudRate = g.service->baudRate;
  p.onConnect = ::onConnect;
  p.onStatus = ::onStatus;
  p.onFinished = ::onFinished;
  p.onRequestList = ::onRequestList;
  p.onSend = ::onSend;
  p.onSecurityLine = ::onSecurityLine;
  p.onFundamentalLine = ::onFundamentalLine;
  p.runtimeBlock = runtimeBlock;
  p.runtimeSize = runtimeBlockSize;
  p.unattended = unattended;
  p.scaleFactor = session::scaleFactor(g.service->scaleCode);
  session::copyText(p.dataDirectory, sizeof p.dataDirectory, dataDirectory());
  p.terminalShown = terminal && !terminal->isHidden() ? 1 : 0;
  session::fillConnectionSettings(*g.service, &p.connection);

  // ServiceAppData is not among the entries required above, so a module without it is caught here
  // and leaves through the failure path below.
  bool goOn = t.BeginDownload && t.ServiceReceive && t.ServiceAppData && t.EndDownload && t.ServiceExit;
  bool beginFailed = false;
  // The line is opened before BeginDownload because the module's onConnect dials through this
  // terminal.
  if (goOn && g.lineSession && terminal->openLine() != 1) goOn = false;
  if (goOn) {
    // The temporary files exist before the module can deliver a line.
    g.securityTmp = createEmpty(programPath("security.tmp"));
    g.fundTmp = createEmpty(programPath("fund.tmp"));
    g.dataReceived = false;
    if (!t.BeginDownload(&p)) {
      goOn = false;
      beginFailed = true;
    }
  }
  // The module can call onFinished from inside BeginDownload; finished is then set and the session
  // already wound up, so both blocks below are skipped.
  if (goOn && !finished) {
    if (g.lineSession) {
      // Received bytes go straight to the module with code 4, the same code that onTick uses with
      // no data.
      terminal->setSessionSink([this](const char* data, uint32_t n) {
        setPicture(Receive);
        if (g.table.ServiceReceive)
          g.table.ServiceReceive(g.session, const_cast<char*>(data), static_cast<int32_t>(n), nowSeconds(), 4);
      });
      terminal->setMode(2);
    }
    // Holds the user id, a zero, the password and a zero: "abc" and "xy" take 7 bytes. A 5
    // character id leaves room for 93 of password, so the last byte stays zero. The length is
    // passed as 0, so the zeros alone mark the ends.
    char logon[100] = {};
    const std::string& user = g.service->userId;
    const size_t u = std::min<size_t>(user.size(), sizeof logon - 2);
    std::memcpy(logon, user.data(), u);
    const std::string& password = g.service->password;
    const size_t pw = std::min<size_t>(password.size(), sizeof logon - u - 2);
    std::memcpy(logon + u + 1, password.data(), pw);
    t.ServiceReceive(g.session, logon, 0, nowSeconds(), 2);
    std::memset(logon, 0, sizeof logon);
    // Tested again, because the logon call may itself have ended the session.
    if (!finished) t.ServiceAppData(g.session, &p.connection, g.requests ? g.requests[0] : nullptr, g.count);
    return;
  }
  if (!finished) {
    closeButton->enable(true);
    stopButton->enable(false);
    failed = true;
    closeTemporaryFiles();
    // EndDownload is owed only if BeginDownload was tried. moduleClosed is set by hand below so
    // that the destructor doesn't exit the module twice.
    if (beginFailed) t.EndDownload(g.session);
    t.ServiceExit();
    g.moduleClosed = true;
    endLine();
    statusLine(withName(dialResult == 0 ? kIdsNotConnected : kIdsNotStarted, serviceName));
    if (unattended) requestClose();
  }
}

void DownloadDlg::onTick(VTimer*) {
  if (!g.started && g.dialog == this) {
    // The start-up tick: as the first focus.
    givenFocus();
    // start() may have asked for a close when it failed unattended; that is then handled in this
    // same step.
    if (!closeRequested) return;
  }
  if (closeRequested) {
    timer.stop();
    endModal();
    return;
  }
  if (g.lineSession && !finished && terminal && terminal->lineOpen() && !terminal->isConnected()) {
    // Set before closeModule, so an onFinished that the module sends from EndDownload finds the
    // session over and doesn't run the update a second time.
    finished = 1;
    failed = true;
    stopButton->enable(false);
    closeModule();
    timer.stop();
    endLine();
    closeButton->enable(true);
    statusLine(idText(terminal->isNetworkLine() ? kIdsNetworkLost : kIdsModemLost));
    // Closing writes out the buffered lines; the import below opens the files by name and needs
    // them complete.
    closeTemporaryFiles();
    if (g.dataReceived || (g.flags & (NewsHeadlines | NewsStories))) {
      databaseUpdate();
      dataChanged = 1;
    }
    if (unattended) endModal();
    return;
  }
  if (!finished && g.table.ServiceReceive) {
    // A call without data gives the module a turn though nothing has arrived. It may end the
    // session, hence the second test of finished.
    g.table.ServiceReceive(g.session, nullptr, 0, nowSeconds(), 4);
    if (!finished && nowSeconds() - g.lastToggle > 4) {
      setPicture(Toggle);
      g.lastToggle = nowSeconds();
    }
  }
}

void DownloadDlg::endLine() {
  if (!g.lineSession || !terminal) return;
  terminal->setMode(1);
  // The sink is taken off before the hang-up, so late bytes no longer reach a module that has been
  // closed.
  terminal->setSessionSink(nullptr);
  if (terminal->lineOpen()) {
    terminal->hangUp();
    terminal->closeLine();
  }
}

// EndDownload and ServiceExit, once.
void DownloadDlg::closeModule() {
  if (!g.entered || g.moduleClosed) return;
  // Set before the calls, since the module can call back from EndDownload and lead here again.
  g.moduleClosed = true;
  if (g.table.EndDownload) g.table.EndDownload(g.session);
  if (g.table.ServiceExit) g.table.ServiceExit();
}

void DownloadDlg::closeTemporaryFiles() {
  closeFile(g.securityTmp);
  closeFile(g.fundTmp);
}

void DownloadDlg::finishSessionByModule() {
  setPicture(HangUp);
  // Reached with finished already set when the end follows a Stop or a lost line; inStop marks the
  // one such case that still needs the full ending below.
  if (finished && !g.inStop) {
    if (!g.lineSession) {
      // A module that carries its own traffic ends itself after a Stop.
      closeModule();
    } else if (g.dataReceived && !(g.flags & UpdateSecurities)) {
      // A line module's end after Stop or a lost line: only the data's state.
      dataChanged = 1;
    }
    return;
  }
  // Records an end of the module's own accord, as opposed to one that answers a Stop.
  if (!finished) endedByModule = true;
  finished = 1;
  stopButton->enable(false);
  // The module goes first, while its line still stands; the files are closed last, just before the
  // import reads them.
  closeModule();
  timer.stop();
  endLine();
  closeTemporaryFiles();
  // Changed only when something arrived or news was asked for: an empty
  // download passes nothing on.
  if (g.dataReceived || (g.flags & (NewsHeadlines | NewsStories))) {
    databaseUpdate();
    dataChanged = 1;
  }
  g.inStop = false;
  MessageBeep(0);
  closeButton->enable(true);
  if (unattended) requestClose();
}

void DownloadDlg::onStop(VButton*) {
  // While the import runs, Stop only raises cancelRequested, which the importer watches through
  // the job's pointer. The import then returns to databaseUpdate, which finishes its clean-up.
  if (updatingDatabase) {
    if (app::messageBox(kYesNoExclamation, this, app::applicationTitle(), idText(kIdsStopUpdate), {}) == MSGBOX_YES) {
      cancelRequested = 1;
      stopped = true;
      if (unattended) {
        if (auto* s = scheduler::programSchedule()) s->markAllSpent();
        requestClose();
      }
    }
    return;
  }
  setPicture(Abort);
  if (!finished && (!g.lineSession || (terminal && terminal->lineOpen()))) {
    finished = 1;
    stopped = true;
    stopButton->enable(false);
    const bool network = !g.lineSession;
    // A module that carries its own traffic ends with its onFinished, here
    // or later; it then finishes the session as after its own end.
    g.inStop = network;
    // Code 5 tells the module to stop. A module with its own traffic may call onFinished before
    // this returns.
    g.table.ServiceReceive(g.session, nullptr, 0, nowSeconds(), 5);
    // If onFinished came during the call, inStop is already false and the whole ending has been
    // done, so the block below is skipped. Otherwise it is done here.
    const bool endedInStop = network && !g.inStop;
    g.inStop = false;
    if (!endedInStop) {
      // A module with its own traffic stays open here; its later onFinished closes it, or else the
      // destructor does.
      if (g.lineSession) closeModule();
      timer.stop();
      endLine();
      closeTemporaryFiles();
      if (!g.dataReceived && !(g.flags & (NewsHeadlines | NewsStories))) {
        statusLine("No Data to update the Security Database");
      } else if (g.flags & UpdateSecurities) {
        statusLine("Updating the Security Database");
        databaseUpdate();
        dataChanged = 1;
      }
      closeButton->enable(true);
    }
  }
  // Runs even if the session was already over, so a Stop always leads an unattended dialog to its
  // close.
  if (unattended) {
    if (auto* s = scheduler::programSchedule()) s->markAllSpent();
    requestClose();
  }
}

// Takes exactly one branch, in the order securities, headlines, stories. The module's files must
// be closed before it is called.
void DownloadDlg::databaseUpdate() {
  setPicture(DatabaseUpdate);
  statusLine(idText(kIdsRule));
  if (g.flags & UpdateSecurities) {
    SecurityList* list = g.list;
    // The import runs with the list sorted by symbol; the former order is kept here and put back
    // after the counts are reported.
    const int32_t order = list ? list->sortKey() : 0;
    if (list && order != SORT_BY_SYMBOL) list->setSortOrder(SORT_BY_SYMBOL);
    statusLine(idText(kIdsUpdating));
    // Every requested security is journalled at once; the list's own lines
    // for each change are suspended until the update is over.
    const int16_t journalWasOn = list ? list->journalOn() : 0;
    if (list && g.requests && g.count > 0)
      list->journal(nullptr, 'A', reinterpret_cast<const int16_t* const*>(g.requests), g.count);
    if (list) list->setJournalOn(0);
    const session::DatabaseImportHook& importer = session::databaseImportHook();
    session::ImportOutcome prices, tagged;
    if (!importer) {
      statusLine(idText(kIdsNoImporter));
      // Without an importer both outcomes stay at zero, so the summary below still appears and
      // reports nothing updated.
      importAborted = true;
    } else {
      // The ending paths have switched Stop off; it comes back for the import, where
      // updatingDatabase gives onStop its other meaning.
      stopButton->enable(true);
      updatingDatabase = 1;
      cancelRequested = 0;
      session::ImportJob job;
      job.path = programPath("security.tmp");
      job.list = list;
      job.scaleCode = g.service ? g.service->scaleCode : 1;
      job.sink = importSink;
      job.cancelFlag = &cancelRequested;
      prices = importer(job);
      job.kind = session::ImportKind::TaggedFundamentals;
      job.path = programPath("FUND.TMP");
      // start() creates this file in lower case, so on a file system that tells case apart the
      // first name may not exist.
      if (!VFile::exists(job.path)) job.path = programPath("fund.tmp");
      // A Stop during the price import skips the fundamentals altogether.
      if (!cancelRequested) tagged = importer(job);
      stopButton->enable(false);
      updatingDatabase = 0;
      if (prices.aborted || tagged.aborted) {
        importAborted = true;
        statusLine(idText(kIdsImportAborted));
      }
      if (cancelRequested) stopped = true;
    }
    // Restores the former setting rather than switching it on, so a journal that was off stays
    // off.
    if (list) list->setJournalOn(journalWasOn);
    const int32_t updated = prices.updated;
    statusLine(idText(kIdsRule));
    statusLine(withNumber(kIdsRequested, g.count));
    if (updated > 0) {
      statusLine(withNumber(kIdsUpdated, updated));
      // With 10 requested and 7 updated this reports 3. The counts come from the price import
      // alone.
      if (updated < g.count) statusLine(withNumber(kIdsNotUpdated, g.count - updated));
    } else {
      statusLine(idText(kIdsNoneUpdated));
    }
    if (prices.second) statusLine(withNumber(kIdsHistory, prices.second));
    if (prices.third) statusLine(withNumber(kIdsCurrent, prices.third));
    if (list && order != SORT_BY_SYMBOL) list->setSortOrder(order);
    // Written after the former sort order is back in place.
    if (list) list->writeIndex(0);
  } else if (g.flags & NewsHeadlines) {
    // The headlines themselves are listed only for an unattended session; an attended one gets
    // just the counts.
    if (unattended && g.table.GetNumberNewsHeaders && g.table.GetNewsHeadline) {
      const int32_t n = g.table.GetNumberNewsHeaders();
      char text[100];
      for (int32_t i = 0; i < n; ++i)
        if (g.table.GetNewsHeadline(i, text, sizeof text)) statusLine(text);
      statusLine(idText(kIdsRule));
    }
    statusLine(withNumber(kIdsNewsRequested, g.count));
    if (g.table.GetNumberNewsHeaders) statusLine(withNumber(kIdsHeadlines, g.table.GetNumberNewsHeaders()));
  } else if (g.flags & NewsStories) {
    std::ifstream in(programPath("NEWSTORY.TMP"), std::ios::binary);
    int32_t stories = 0;
    // Each byte of value 1 counts as one story, and binary mode lets the bytes through untouched.
    // A file that isn't there gives 0.
    for (char c; in.get(c);)
      if (c == 1) ++stories;
    statusLine(withNumber(kIdsStories, stories));
  }
}
