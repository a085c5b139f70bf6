/*
 * Serves terminal scripts with functions that are found by name and called through a table of
 * plain function pointers. A caller turns a name into an index with indexOf, gets the pointer from
 * functionAt and calls it with the library and the argument cells; the function then reaches the
 * terminal through the library. A terminal must be attached first, since functionAt answers null
 * without one. The library object keeps what has to last between calls: the script log, the input
 * buffer, the last prompt answer and the end-of-file setting.
 */
#include "download/terminal/terminal_lib.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "download/terminal/terminal.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vselect.h"
#include "platform/win32/clock.h"
#include "platform/win32/msgbox.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/infoline.h"

VCL_REGISTER(MacroLib, VObject);
VCL_REGISTER(TerminalLib, MacroLib);
VCL_REGISTER(Interpreter, VObject);

namespace {

constexpr UINT kIdsLogStamp = 1064, kIdsPathAgain = 4201, kIdsSendPathPrompt = 4202, kIdsReceivePathPrompt = 4203;
constexpr char kCtrlZ = 26;

// Parallel to kFunctions: the position is the function's index in both, so index 4 is "sendstring"
// here and fSendString there. Entries must be lower case, because indexOf folds only the name it
// is given.
const char* const kNames[MacroLib::kFunctionCount] = {
    "sendbreak",      "hangup",          "loggingon",          "loggingoff",        "sendstring",
    "sendchar",       "waitforstrings",  "waitfor",            "waitforconnect",    "beep",
    "messagebox",     "showstatus",      "senduserid",         "sendpassword",      "wait",
    "getbaudrate",    "sendfile",        "receivefile",        "setfileprotocol",   "promptreceivefilepath",
    "promptsendfilepath", "setreceivefilepath", "setsendfilepath", "promptstring", "sendzevlogs",
    "seteofterminator", "promptinputbuffer", "sendinputbuffer", "addinputbuffer",   "clearinputbuffer",
    "setstatusline",  "clearstatusline",
};

// The cast holds because these functions are handed out only by TerminalLib::functionAt; the base
// class answers null for every index.
TerminalLib& lib(MacroLib* m) { return *static_cast<TerminalLib*>(m); }
Terminal& term(MacroLib* m) { return *lib(m).terminal_; }
const char* text(const MacroCell* c, int i) { return reinterpret_cast<const char*>(c[i]); }

std::string logDirectory() {
  const std::string d = appSettingsArchive.logDirectory.str();
  return d.empty() ? g_appDir.str() : d;
}

// The value is the dialog's starting text and changes only when the dialog is accepted, so callers
// decide what a cancel means.
bool prompt(const char* promptText, std::string& value) {
  VString v(value);
  if (!VInput::dialog(nullptr, promptText ? promptText : "", v, app::applicationTitle().c_str())) return false;
  value = v.str();
  return true;
}

// Asks until the path names a file that can be opened, showing the last entry again under the
// "again" prompt. Cancelling clears the stored path, sends Ctrl-Z on the terminal and answers 0,
// so the other end is not left waiting.
intptr_t promptPath(MacroLib* m, bool receive) {
  std::string path;
  UINT id = receive ? kIdsReceivePathPrompt : kIdsSendPathPrompt;
  for (;;) {
    if (!prompt(app::idText(id).c_str(), path)) {
      if (receive) term(m).setReceivePath(nullptr);
      else term(m).setSendPath(nullptr);
      term(m).sendChar(kCtrlZ);
      return 0;
    }
    if (std::ifstream(path)) break;
    id = kIdsPathAgain;
  }
  if (receive) term(m).setReceivePath(path.c_str());
  else term(m).setSendPath(path.c_str());
  return 1;
}

std::string stamp() {
  const time_t now = static_cast<time_t>(platform::currentClock().wallMs() / 1000);
  std::tm tm{};
  localtime_r(&now, &tm);
  char s[40];
  std::strftime(s, sizeof s, "%m/%d/%y %I:%M:%S %p", &tm);
  return std::string(s) + " - " + app::idText(kIdsLogStamp);
}

// Returns from the function that uses it, and expects its cell parameter to be called c.
#define REQUIRE_CELLS \
  if (!c) return 0

intptr_t fSendBreak(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  return term(m).sendBreak(static_cast<int>(c[0]));
}
intptr_t fHangup(MacroLib* m, const MacroCell*) { return term(m).hangUp(); }
intptr_t fLoggingOn(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  if (!text(c, 0)) return 0;
  TerminalLib& l = lib(m);
  if (l.logFile) {
    // The terminal holds only a borrowed pointer to the log, so it is detached before the file is
    // deleted; otherwise its next write would use freed memory.
    term(m).clearScriptLog();
    l.logFile->close();
    delete l.logFile;
    l.logFile = nullptr;
  }
  // Each log starts afresh. The old log is closed by now, so the same path can be given again.
  VFile::remove(text(c, 0));
  auto* f = new VFile;
  if (!f->open(text(c, 0), 3)) {
    delete f;
    return 0;
  }
  l.logFile = f;
  term(m).setScriptLog(f);
  return 1;
}
intptr_t fLoggingOff(MacroLib* m, const MacroCell*) {
  TerminalLib& l = lib(m);
  if (l.logFile) {
    term(m).clearScriptLog();
    l.logFile->close();
    delete l.logFile;
    l.logFile = nullptr;
  }
  return 0;
}
intptr_t fSendString(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  return term(m).sendString(text(c, 0));
}
intptr_t fSendChar(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  // Only the low byte counts: 321 (0x141) sends 'A' (0x41), while 256 gives 0 and sends nothing.
  const char ch = static_cast<char>(c[0] & 0xff);
  if (!ch) return 0;
  term(m).sendChar(ch);
  return 1;
}
intptr_t fWaitForStrings(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  const auto* list = reinterpret_cast<const char* const*>(c[0]);
  if (!list) return 0;
  // Scripts give seconds and the terminal takes milliseconds, so 30 becomes 30000.
  return term(m).waitForStrings(list, static_cast<uint32_t>(c[1]) * 1000);
}
intptr_t fWaitFor(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  return term(m).waitForString(text(c, 0), static_cast<uint32_t>(c[1]) * 1000);
}
intptr_t fWaitForConnect(MacroLib* m, const MacroCell* c) {
  // Null cells are allowed here and mean a wait of 0 seconds.
  const uint32_t seconds = c ? static_cast<uint32_t>(c[0]) : 0;
  return term(m).waitForConnect(seconds * 1000);
}
intptr_t fBeep(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  // Cancel is tested before each beep and also cuts the one-second pause short, so a large count
  // can still be stopped.
  for (intptr_t i = 0; i < c[0] && !term(m).cancelled(); ++i) {
    MessageBeep(0);
    term(m).delayCancellable(1000);
  }
  return 1;
}
intptr_t fMessageBox(MacroLib*, const MacroCell* c) {
  REQUIRE_CELLS;
  // The script's text is shown as it stands, never used as a format.
  const MsgBoxResult r =
      MsgBoxText(0x01, nullptr, app::applicationTitle().c_str(), "%s", text(c, 0) ? text(c, 0) : "");
  return r == MSGBOX_OK ? 1 : 0;
}
intptr_t fShowStatus(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  return term(m).showStatus(text(c, 0));
}
intptr_t fSendUserId(MacroLib* m, const MacroCell*) { return term(m).sendUserId(); }
intptr_t fSendPassword(MacroLib* m, const MacroCell*) { return term(m).sendPassword(); }
intptr_t fWait(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  // This count is in milliseconds, unlike the waits for text, and keeps its low 16 bits, so 65535
  // is the longest pause.
  term(m).delayCancellable(static_cast<uint16_t>(c[0]));
  return 1;
}
intptr_t fGetBaudRate(MacroLib* m, const MacroCell*) { return term(m).connectSpeed(); }
intptr_t fSendFile(MacroLib* m, const MacroCell*) { return term(m).sendFile(lib(m).eofTerminator_); }
intptr_t fReceiveFile(MacroLib* m, const MacroCell*) { return term(m).receiveFile(); }
intptr_t fSetFileProtocol(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  return term(m).setFileProtocol(static_cast<int32_t>(c[0]));
}
intptr_t fPromptReceivePath(MacroLib* m, const MacroCell*) { return promptPath(m, true); }
intptr_t fPromptSendPath(MacroLib* m, const MacroCell*) { return promptPath(m, false); }
intptr_t fSetReceivePath(MacroLib* m, const MacroCell* c) {
  // Null cells and a null text both clear the stored path and answer 0.
  const char* p = c ? text(c, 0) : nullptr;
  term(m).setReceivePath(p);
  return p ? 1 : 0;
}
intptr_t fSetSendPath(MacroLib* m, const MacroCell* c) {
  const char* p = c ? text(c, 0) : nullptr;
  term(m).setSendPath(p);
  return p ? 1 : 0;
}
intptr_t fPromptString(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  TerminalLib& l = lib(m);
  // The previous answer is offered as the starting text. Cancelling answers 0 and leaves it
  // stored; accepting replaces it, which ends the life of the address returned last time.
  std::string value = l.answer;
  if (!prompt(text(c, 0), value)) return 0;
  l.answer = value;
  return reinterpret_cast<intptr_t>(l.answer.c_str());
}
intptr_t fSendZevLogs(MacroLib* m, const MacroCell*) {
  TerminalLib& l = lib(m);
  Terminal& t = term(m);
  const int16_t eof = l.eofTerminator_;
  // The logs go out as one stream, so each sendFile gets 0 for its end-of-file argument and a
  // single Ctrl-Z follows the last log. The script's own setting is put back at the end.
  l.eofTerminator_ = 0;
  const std::string s = stamp();
  const char* files[] = {"comlog.log", "download.log", "security.log"};
  for (int i = 0; i < 3; ++i) {
    const std::string header = std::string("****** ZEV USER LOG ") + files[i] + " - " + s + " ******\r\n";
    t.sendString(header.c_str());
    if (i == 2) t.sendString(s.c_str());
    const std::string path = logDirectory() + "/" + files[i];
    t.setSendPath(path.c_str());
    t.sendFile(l.eofTerminator_);
    if (i < 2) t.sendString("\r\n\r\n");
    else {
      t.sendString("\r\n");
      t.sendChar(kCtrlZ);
    }
  }
  l.eofTerminator_ = eof;
  return 1;
}
intptr_t fSetEofTerminator(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  lib(m).eofTerminator_ = static_cast<int16_t>(c[0]);
  return 1;
}
intptr_t fPromptInputBuffer(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  TerminalLib& l = lib(m);
  if (!prompt(text(c, 0), l.inputBuffer)) {
    // A cancelled prompt leaves the old text in place, so it is emptied here to keep a later
    // sendinputbuffer from sending it.
    l.inputBuffer.clear();
    return 0;
  }
  return 1;
}
intptr_t fSendInputBuffer(MacroLib* m, const MacroCell*) {
  TerminalLib& l = lib(m);
  if (l.inputBuffer.empty()) return 0;
  term(m).sendString(l.inputBuffer.c_str());
  return 1;
}
intptr_t fAddInputBuffer(MacroLib* m, const MacroCell* c) {
  REQUIRE_CELLS;
  // A zero character is skipped but still answers 1; inside the buffer it would cut the text short
  // when sent as a C string.
  if (const char ch = static_cast<char>(c[0] & 0xff)) lib(m).inputBuffer += ch;
  return 1;
}
intptr_t fClearInputBuffer(MacroLib* m, const MacroCell*) {
  lib(m).inputBuffer.clear();
  return 1;
}
intptr_t fSetStatusLine(MacroLib*, const MacroCell* c) {
  REQUIRE_CELLS;
  // Without an information line the call does nothing and still answers 1.
  if (g_infoLine) {
    g_infoLine->setText(nullptr);
    g_infoLine->drawText();
    g_infoLine->setText(text(c, 0));
  }
  return 1;
}
intptr_t fClearStatusLine(MacroLib*, const MacroCell*) {
  if (g_infoLine) {
    g_infoLine->setText(nullptr);
    g_infoLine->drawText();
  }
  return 1;
}

const MacroFunction kFunctions[MacroLib::kFunctionCount] = {
    fSendBreak,       fHangup,         fLoggingOn,         fLoggingOff,      fSendString,     fSendChar,
    fWaitForStrings,  fWaitFor,        fWaitForConnect,    fBeep,            fMessageBox,     fShowStatus,
    fSendUserId,      fSendPassword,   fWait,              fGetBaudRate,     fSendFile,       fReceiveFile,
    fSetFileProtocol, fPromptReceivePath, fPromptSendPath, fSetReceivePath, fSetSendPath,    fPromptString,
    fSendZevLogs,     fSetEofTerminator, fPromptInputBuffer, fSendInputBuffer, fAddInputBuffer, fClearInputBuffer,
    fSetStatusLine,   fClearStatusLine,
};

}  // namespace

const char* MacroLib::functionName(int) const { return nullptr; }
MacroFunction MacroLib::functionAt(int) const { return nullptr; }

TerminalLib::~TerminalLib() = default;  // an open log file is not closed here

const char* TerminalLib::functionName(int index) const {
  return index >= 0 && index < kFunctionCount ? kNames[index] : nullptr;
}

MacroFunction TerminalLib::functionAt(int index) const {
  // The functions use the terminal without testing it, so this null test is what protects them.
  if (!terminal_ || index < 0 || index >= kFunctionCount) return nullptr;
  return kFunctions[index];
}

int TerminalLib::indexOf(const std::string& name) const {
  std::string lower;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < kFunctionCount; ++i)
    if (lower == kNames[i]) return i;
  return -1;
}

// Only resets the fields and frees nothing, so blocks still held must be released before it is
// called.
void Interpreter::clear() {
  head[0] = head[1] = 0;
  std::fill(std::begin(text), std::end(text), 0);
  std::fill(std::begin(run), std::end(run), 0);
  flag = 0;
  block = nullptr;
  std::fill(std::begin(work), std::end(work), 0);
  for (auto& e : stack) e = StackEntry{};
  top = nullptr;
}

Interpreter::~Interpreter() {
  // The blocks are released with free, so whatever fills them must allocate with malloc or its
  // relatives.
  if (top)
    for (StackEntry* e = top; e > stack; --e) std::free(e->block);
  std::free(block);
}
