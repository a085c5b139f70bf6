/*
 * Connects a read-only text control to a serial or socket line. Received bytes go from onLineData
 * through receive, which keeps a tail of them for scripts, into the key map matcher, whose plain
 * characters and codes collect in pending_ until flush puts them on screen and into the logs. In
 * the other direction, keystrokes, strings, passwords and files are written to the line, and
 * sending needs an openLine that succeeded first. Waits yield to the rest of the program, and
 * cancelled_ is the shared flag that ends the cancellable ones early.
 */
#include "download/terminal/terminal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "download/services/service.h"
#include "platform/vcl/vfile.h"
#include "platform/vclwin/vserial.h"
#include "platform/win32/clock.h"
#include "platform/win32/wait.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/window.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/windows/billboard.h"

VCL_REGISTER(TermEmulator, VObject);
VCL_REGISTER(Terminal, VTextEditor);
VCL_REGISTER(TerminalDlg, VDialog);

namespace {

constexpr MsgBoxStyle kExclamation = 0x30;
constexpr MsgBoxStyle kStop = 0x10;
constexpr UINT kIdsLineCaption = 2100;
constexpr UINT kIdsPortFailed = 2101;
constexpr UINT kIdsStartScheduler = 4106;
constexpr UINT kIdsKeyMapSyntax = 1110;
constexpr UINT kIdsKeyMapMissing = 1111;
constexpr UINT kIdsCancelled = 4186;
constexpr UINT kIdsNoSendPathCaption = 5321, kIdsNoSendPath = 5322, kIdsSending = 5323, kIdsSendingFile = 5324;
constexpr UINT kIdsOpenFailed = 5325, kIdsOpenFailedCaption = 5326, kIdsSent = 5327, kIdsNotSent = 5328;
constexpr UINT kIdsReceiveCaption = 5329, kIdsNoReceive = 5330;
constexpr int kHelpTopic = 60420;
constexpr char kCtrlZ = 26;

// The configured directory counts only if it exists; an empty or stale setting falls back to the
// program directory. The error_code form keeps a bad path from throwing.
std::string logDirectory() {
  const std::string d = appSettingsArchive.logDirectory.str();
  std::error_code ec;
  if (!d.empty() && std::filesystem::is_directory(d, ec)) return d;
  return g_appDir.str();
}

}  // namespace

// ----- TermEmulator ------------------------------------------------------------------------------

bool TermEmulator::parse(const std::string& text) {
  // One entry per line: a number and a quoted sequence in either order, with a comment after a
  // semicolon. A line holding only one of the two is dropped, while a second number or a second
  // sequence on one line fails the whole map. On failure loaded_ stays false and table_ may be
  // partly filled, so load clears it.
  table_.clear();
  loaded_ = false;
  bool haveCode = false, haveText = false;
  Entry e;
  // Closes the entry of one line and resets the state, so a number on one line cannot pair with a
  // sequence on the next.
  auto endLine = [&]() {
    if (haveCode && haveText) table_.push_back(e);
    haveCode = haveText = false;
    e = Entry{};
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      endLine();
      ++i;
    } else if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      int32_t n = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) n = n * 10 + (text[i++] - '0');
      if (haveCode) return false;
      e.code = n;
      haveCode = true;
    } else if (c == '"') {
      std::string s;
      ++i;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') s += text[i++];
      // A sequence without its closing quote ends at the line end, which is left for the main loop
      // so that endLine still runs.
      if (i < text.size() && text[i] == '"') ++i;
      if (haveText) return false;
      if (!s.empty()) s[0] = 27;  // the first character stands for the escape
      // Sequences are cut at 10 characters. The zero after the last one is what tells feed that an
      // entry is complete, so the eleventh place has to stay zero.
      std::strncpy(e.sequence, s.c_str(), 10);
      e.sequence[10] = 0;
      haveText = true;
    } else {
      ++i;  // any other token is ignored
    }
  }
  // The last line may come without a line end, so its entry is stored here.
  endLine();
  loaded_ = true;
  candidate_ = matchLength_ = 0;
  return true;
}

// A missing file and a file with bad syntax give different messages, both naming the file without
// its directory. False means that the table must not be used.
bool TermEmulator::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string name = std::filesystem::path(path).filename().string();
  if (!in) {
    MsgBoxFormatId(kStop, nullptr, app::applicationTitle().c_str(), kIdsKeyMapMissing, name.c_str());
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  if (!parse(s.str())) {
    MsgBoxFormatId(kStop, nullptr, app::applicationTitle().c_str(), kIdsKeyMapSyntax, name.c_str());
    table_.clear();
    return false;
  }
  return true;
}

void TermEmulator::output(int32_t code, char c) {
  // A sink, when set, takes the output in place of the client; with neither, the output is
  // dropped.
  if (sink) sink(code, c);
  else if (client_ && handler_) (client_->*handler_)(code, c);
}

void TermEmulator::feed(char c) {
  // The state between calls is matchLength_, the number of characters matched so far, and
  // candidate_, the entry they matched. With entries ESC [ A and ESC [ C, the input ESC [ C moves
  // from the first entry to the second at its last character and leaves matchLength_ at 3.
  if (matchLength_ == 0 && c != 27) {
    output(0, c);
    return;
  }
  bool matched = false;
  const auto count = static_cast<int32_t>(table_.size());
  for (int32_t i = candidate_; i < count; ++i) {
    const Entry& e = table_[static_cast<size_t>(i)];
    // Later entries are tried only while they share the characters matched so far, and the first
    // that differs ends the search. Entries with a common beginning therefore have to stand next
    // to each other in the key map.
    if (i != candidate_ &&
        std::memcmp(e.sequence, table_[static_cast<size_t>(candidate_)].sequence, static_cast<size_t>(matchLength_)) != 0)
      break;
    if (matchLength_ < 10 && e.sequence[matchLength_] == c && c != 0) {
      candidate_ = i;
      ++matchLength_;
      matched = true;
      break;
    }
    // Parameters are consumed without moving matchLength_, so with an entry ESC [ C the input ESC
    // [ 5 C gives that entry's code and the 5 is lost.
    if (matchLength_ > 1 && (std::isdigit(static_cast<unsigned char>(c)) || c == ';')) {
      matched = true;  // a parameter
      break;
    }
  }
  if (matched) return;
  const bool wasUnderWay = matchLength_ > 0;
  // A colour sequence such as ESC [ 1 ; 3 1 m is swallowed here once ESC [ has matched an entry,
  // so nothing of it reaches the screen.
  if (c == 'm' && wasUnderWay) {
    candidate_ = matchLength_ = 0;
    return;
  }
  // A complete entry is reported only when a further character fails to extend it, which lets a
  // longer entry with the same beginning win.
  if (wasUnderWay && candidate_ < count && table_[static_cast<size_t>(candidate_)].sequence[matchLength_] == 0)
    output(table_[static_cast<size_t>(candidate_)].code, 0);
  // The state is reset before the character is fed again, so it starts afresh as plain text or as
  // a new escape. The second call finds no match under way, so the recursion goes one level deep.
  // The characters of a broken sequence are not shown.
  candidate_ = matchLength_ = 0;
  if (wasUnderWay) feed(c);
  // An escape that no entry begins with is dropped.
}

void TermEmulator::feed(const char* data, size_t count) {
  // The fast way is taken only without a sink, because a sink expects single characters. Outside a
  // sequence, all characters up to the next ESC go to the client in one call.
  const bool runs = !sink && client_ && runHandler_;
  while (count > 0) {
    if (runs && matchLength_ == 0 && *data != 27) {
      const void* esc = std::memchr(data, 27, count);
      const size_t n = esc ? static_cast<size_t>(static_cast<const char*>(esc) - data) : count;
      (client_->*runHandler_)(data, n);
      data += n;
      count -= n;
      continue;
    }
    feed(*data++);
    --count;
  }
}

// ----- Terminal ----------------------------------------------------------------------------------

Terminal::Terminal() {
  // Without a service there is no line and no emulator, so receive returns at once and openLine
  // gives 0.
  clearState();
  openComLog();
}

Terminal::Terminal(int id, VWindow* dialog, Service* service, int16_t largeFont) : VTextEditor(id, dialog) {
  construct(service, largeFont);
}

Terminal::Terminal(const VFrame& frame, VWindow* parent, Service* service, int16_t largeFont)
    : VTextEditor(frame, parent, VTextEditor::kBorder | VTextEditor::kVScroll | VTextEditor::kHScroll |
                                     VTextEditor::kWantReturn) {
  construct(service, largeFont);
}

void Terminal::getInfo(VWinInfo& info) { VTextEditor::getInfo(info); }

void Terminal::construct(Service* service, int16_t largeFont) {
  clearState();
  service_ = service;
  setReadOnly(true);
  setTextLimit(0);
  largeFont_ = std::make_unique<VFont>("Terminal", 10);
  // "termlite.fon" is not shipped: the small font is the large one.
  chooseFont(largeFont);
  if (service_) {
    // Emulations other than 2 and 3 use the ANSI map.
    const char* map = service_->emulation == 2 ? "VT102.KEY" : service_->emulation == 3 ? "VT52.KEY" : "ANSI.KEY";
    emulator_ = std::make_unique<TermEmulator>(this, &Terminal::showOutput, &Terminal::showText);
    const bool loaded = emulator_->load(app::programFile(map));
    if (service_->connectionType == 1) line_ = std::make_unique<VSerial>(VSerial::KindSerial);
    else if (service_->connectionType == 2) line_ = std::make_unique<VSerial>(VSerial::KindSocket);
    // The emulator stays only when there is both a line and a loaded map; without it onLineData
    // reads nothing and receive drops its data.
    if (!line_ || !loaded) emulator_.reset();
  }
  openComLog();
}

Terminal::~Terminal() {
  // The line goes first, while the log that onLineError writes to is still open.
  if (line_) {
    line_->close();
    line_.reset();
  }
  if (comLog_) comLog_->close();
}

void Terminal::clearState() {
  connected_ = lineOpen_ = capturing_ = 0;
  cancelled_ = 0;
  pending_.clear();
  captureLength_ = 0;
  localEcho_ = 0;
  statusBoard_ = nullptr;
  scriptLog_ = nullptr;
  maxLines_ = 200;
  mode_ = 1;
}

void Terminal::chooseFont(int16_t large) {
  if (!largeFont_) return;
  // The small font is the large one here, so every choice gives it.
  (void)large;
  if (hwnd()) setFont(largeFont_.get());
}

void Terminal::openComLog() {
  comLogPath_ = logDirectory() + "/comlog.log";
  // A scheduled run adds to the log of the runs before it.
  if (noEventRuns()) {
    std::error_code ec;
    std::filesystem::remove(comLogPath_, ec);
  }
  comLog_ = std::make_unique<VFile>();
  // Without the log file the terminal still works; logLine then does nothing.
  if (!comLog_->open(comLogPath_, 3)) comLog_.reset();
}

bool Terminal::noEventRuns() const {
  // No status monitors or no schedule counts as no event running. The answer decides whether
  // openComLog starts a new log and whether openLine adds the scheduler hint.
  app::StatusMonitors* m = app::StatusMonitors::main();
  app::ScheduleStatus* s = m ? m->schedule() : nullptr;
  return !s || s->runningEventKind() == 5;
}

void Terminal::logLine(const std::string& text) {
  if (!comLog_) return;
  const time_t now = static_cast<time_t>(platform::currentClock().wallMs() / 1000);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%m/%d/%y %I:%M:%S %p", &tm);
  std::string line = std::string(stamp) + " - " + text;
  // Rows are broken after 79 characters, time stamp included, and a line end already in the text
  // restarts the count. A stamp of 20 characters and the 3 of the separator leave 56 for the text
  // in the first row.
  std::string out;
  int run = 0;
  for (char c : line) {
    out += c;
    if (c == '\r' || c == '\n') run = 0;
    else if (++run >= 79) {
      out += "\r\n";
      run = 0;
    }
  }
  out += "\r\n";
  comLog_->write(out.data(), out.size());
  comLog_->flush();
}

uint32_t Terminal::openingSpeed(int32_t baud) {
  static const uint32_t kSpeeds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  // Rounds up to the next listed speed: 14400 opens at 19200 and 0 at 110. Speeds above 115200
  // pass unchanged. A negative value becomes huge in the unsigned comparison, matches no entry and
  // ends at 115200.
  if (baud > 115200) return static_cast<uint32_t>(baud);
  for (uint32_t s : kSpeeds)
    if (static_cast<uint32_t>(baud) <= s) return s;
  return 115200;
}

int16_t Terminal::openLine() {
  if (!line_ || !service_) return 0;
  if (line_->kind() == VSerial::KindSocket) {
    line_->setBuffers(16384, 16384);
    line_->setClient(this);
    // The client and the error handler are set before the socket opens, so errors during opening
    // are reported; a failed opening takes the client away again.
    line_->uponError(&Terminal::onLineError);
    if (line_->open(service_->port)) {
      line_->uponData(&Terminal::onLineData);
      line_->uponCarrier(&Terminal::onCarrier);
      lineOpen_ = 1;
      startCapture();
      return 1;
    }
    line_->setClient(nullptr);
    lineOpen_ = connected_ = 0;
    return 0;
  }
  line_->setBuffers(16384, 16384);
  // Flow control is set before the port opens, the device parameters only after it.
  if (service_->flowControl == 1) {
    line_->setFlowControl(VSerial::FlowHardware, 0, 0, 30, 16300, true, true);
    line_->uponFlow(&Terminal::onNothing, &Terminal::onNothing);
  }
  if (!line_->open(service_->port)) {
    // The text is built once for both the message box and the log. The box takes it through "%s",
    // so a percent sign in it is not read as a format.
    std::string format = app::idText(kIdsPortFailed);
    if (noEventRuns()) format += app::idText(kIdsStartScheduler);
    const std::string text = app::formatMessage(format, {app::fmt::arg(static_cast<int>(service_->port))});
    MsgBoxCaptionId(kExclamation, nullptr, kIdsLineCaption, "%s", text.c_str());
    logLine(text + "\r\n");
    lineOpen_ = connected_ = 0;
    return 0;
  }
  line_->setDevice(service_->dataBits, service_->stopBits, service_->parity, openingSpeed(service_->baudRate));
  line_->setClient(this);
  line_->uponError(&Terminal::onLineError);
  line_->uponDsr(&Terminal::onNothing);
  line_->uponCarrier(&Terminal::onCarrier);
  line_->uponData(&Terminal::onLineData);
  lineOpen_ = 1;
  startCapture();
  return 1;
}

void Terminal::startCapture() {
  // From the opening on: an answer that comes before its wait begins (a
  // service's prompt right after the connection) is not lost.
  captureLength_ = 0;
  captureLimit_ = 724;
  capturing_ = 1;
}

int16_t Terminal::closeLine() {
  // Only the connection is closed; the line object stays, so openLine can be called again.
  // Captured data is discarded.
  if (line_) line_->close();
  lineOpen_ = 0;
  capturing_ = 0;
  captureLength_ = 0;
  return 1;
}

int16_t Terminal::isConnected() {
  // Asks the line itself and replaces what onCarrier last recorded.
  connected_ = line_ && line_->isConnected() ? 1 : 0;
  return connected_;
}

void Terminal::onCarrier(int state) { connected_ = state ? 1 : 0; }

bool Terminal::isNetworkLine() const { return line_ && line_->kind() == VSerial::KindSocket; }

CWinsock* Terminal::lineHandle() const { return line_ ? line_->socket() : nullptr; }

uint32_t Terminal::lineErrorTextId(bool socket, int32_t code) {
  // Socket codes are Winsock errors, such as 10054 for a reset and 10061 for a refused connection.
  // Serial codes are single bits compared as whole values, so 3, with two bits set, gets the
  // general text 5319. Zero means that onLineError neither shows nor logs anything.
  if (socket) {
    switch (code) {
      case 10038: return 3701;
      case 10046: return 3700;
      case 10049: return 3702;
      case 10050: return 3703;
      case 10051: return 3704;
      case 10052: return 3705;
      case 10054: return 3706;
      case 10055: return 3708;
      case 10057: return 3709;
      case 10058: return 3710;
      case 10060: return 3711;
      case 10061: return 3712;
      case 10091: return 3713;
      case 10092: return 3714;
      default: return 3715;
    }
  }
  switch (code) {
    case 1: return 5315;
    case 2: return 5309;
    case 4: return 0;  // parity errors are ignored
    case 8: return 5310;
    case 16: return 5311;
    case 32: return 5312;
    case 64: return 5313;
    case 128: return 5314;
    case 256: return 5316;
    case 16384: return 5317;
    case 32768: return 5318;
    default: return 5319;
  }
}

void Terminal::onLineError(int code) {
  if (!line_) return;
  const bool socket = line_->kind() == VSerial::KindSocket;
  const uint32_t id = lineErrorTextId(socket, code);
  if (!id) return;
  const std::string text = app::idText(id);
  // Only socket errors open a message box; serial errors go to the log alone.
  if (socket) MsgBoxCaptionId(kExclamation, nullptr, kIdsLineCaption, "%s", text.c_str());
  logLine(text + "\r\n");
}

void Terminal::onLineData(int) {
  if (!emulator_ || !line_) return;
  char buffer[256];
  uint32_t n;
  while ((n = line_->read(buffer, sizeof buffer)) > 0) receive(buffer, n);
  // Shows what is left once the line is drained, so a short answer or a prompt without a line end
  // appears at once.
  flush();
}

void Terminal::receive(const char* data, uint32_t count) {
  if (!emulator_) return;
  while (count > 0) {
    char buffer[256];
    uint32_t n = count < sizeof buffer ? count : static_cast<uint32_t>(sizeof buffer);
    // Works on a copy, because dropping the zero bytes below rewrites the piece in place.
    std::memcpy(buffer, data, n);
    data += n;
    count -= n;
    // Zero bytes are removed before capture, session sink and emulator see the data, unless the
    // service's moduleFlag keeps them.
    if (!service_ || !service_->moduleFlag) {
      uint32_t k = 0;
      for (uint32_t i = 0; i < n; ++i)
        if (buffer[i]) buffer[k++] = buffer[i];
      n = k;
    }
    if (capturing_ && n) {
      const uint32_t room = static_cast<uint32_t>(kCaptureSize - captureLength_);
      // A piece is at most 256 bytes, less than the buffer.
      if (n > room) {
        const uint32_t drop = n - room;
        std::memmove(capture_, capture_ + drop, static_cast<size_t>(captureLength_) - drop);
        captureLength_ -= static_cast<int32_t>(drop);
      }
      std::memcpy(capture_ + captureLength_, buffer, n);
      captureLength_ += static_cast<int32_t>(n);
      // Keeps the newest captureLimit_ bytes. With a limit of 724, 700 bytes held and 100
      // arriving, the oldest 76 are moved out.
      if (captureLength_ > captureLimit_) {
        std::memmove(capture_, capture_ + captureLength_ - captureLimit_, static_cast<size_t>(captureLimit_));
        captureLength_ = captureLimit_;
      }
      // yieldOnce compares this count to wake as soon as new data is captured, even when
      // captureLength_ stays at its limit.
      ++captureSerial_;
    }
    if (mode_ == 2 && sessionSink_ && n) sessionSink_(buffer, n);
    // When zero bytes are kept, the emulator gets a piece only up to the first of them, while the
    // capture and the sink have had it whole.
    emulator_->feed(buffer, ::strnlen(buffer, n));
  }
}

void Terminal::addPending(char c) {
  // Flushing before the append keeps the text below the pending size.
  if (static_cast<int>(pending_.size()) >= kPendingSize - 1) flush();
  pending_ += c;
}

void Terminal::removeLast() {
  // Takes the character from the text not yet shown if there is any, else from the end of the
  // control. Text already flushed stays in the logs as it was.
  if (!pending_.empty()) {
    pending_.pop_back();
    return;
  }
  if (!hwnd()) return;
  std::string t = text().str();
  if (t.empty()) return;
  t.pop_back();
  setText(t.c_str());
  caretToEnd();
}

void Terminal::showOutput(int32_t code, char c) {
  // A nonzero code comes from a key map entry and c is then unused; code 0 means that c is a plain
  // character.
  if (code) {
    if (code == 8) removeLast();
    else if (code == 13) pending_ += "\r\n";
    else if (code == 39 && hwnd()) {
      const int len = textLength();
      if (len > 0) setCaret(len - 1);
    }
  } else {
    switch (static_cast<unsigned char>(c)) {
      case 8: removeLast(); break;
      // The line feed is dropped because the carriage return already adds a full line end; CR LF
      // thus gives one new line, and a lone LF none.
      case 10: break;
      case 12:
      case 13: pending_ += "\r\n"; break;
      case 127:
      case 30:
      case 17:
      case 9:
      case 19:
      case 28: break;
      default: pending_ += c;
    }
  }
  if (static_cast<int>(pending_.size()) >= kPendingSize - 1) flush();
}

namespace {

// Characters that showOutput adds to the pending text as they are.
constexpr std::array<bool, 256> kPlain = [] {
  // This list has to match the cases in showOutput's switch. A character handled there but left
  // out here would reach the screen unprocessed through showText.
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (unsigned char c : {8, 9, 10, 12, 13, 17, 19, 28, 30, 127}) plain[c] = false;
  return plain;
}();

}  // namespace

void Terminal::showText(const char* s, size_t count) {
  // Whole stretches of plain characters at a time, flushed where one by one
  // would have flushed.
  constexpr size_t kFull = kPendingSize - 1;
  while (count > 0) {
    size_t plain = 0;
    while (plain < count && kPlain[static_cast<unsigned char>(s[plain])]) ++plain;
    while (plain > 0) {
      // With room left, fills pending_ exactly up to the flush point. When it is already full, one
      // character is added and then flushed, as showOutput does; a step of zero would never end
      // the loop.
      const size_t take = pending_.size() < kFull ? std::min(plain, kFull - pending_.size()) : 1;
      pending_.append(s, take);
      s += take;
      count -= take;
      plain -= take;
      if (pending_.size() >= kFull) flush();
    }
    if (count > 0) {
      showOutput(0, *s++);
      --count;
    }
  }
}

void Terminal::writeLogs(const std::string& text) {
  // The script log is flushed on each write, the session log is not.
  if (scriptLog_) {
    scriptLog_->write(text.data(), text.size());
    scriptLog_->flush();
  }
  if (sessionLog_) sessionLog_->write(text.data(), text.size());
}

void Terminal::flush() {
  if (pending_.empty()) return;
  std::string text;
  // The swap empties pending_ before the control is touched, so text added during the update
  // starts a new buffer. It also gives away the reserved space, hence the new reserve.
  text.swap(pending_);
  pending_.reserve(kPendingSize);
  if (hwnd()) {
    const bool visible = IsWindowVisible(hwnd()) != 0;
    // A hidden terminal that is full takes nothing more; asking the control
    // for its lines on every flush would cost more than the bytes do.
    // Lines without line ends count by their length (80 characters a line).
    if (visible || !hiddenFull_)
      hiddenFull_ = !visible && (lineCount() >= 100 || textLength() >= 100 * kPendingSize);
    // A visible window clears hiddenFull_, so output resumes with the next flush; what was skipped
    // meanwhile is only in the logs.
    if (!hiddenFull_) {
      // Trimming in blocks spares a deletion on each new line: with maxLines_ at 200, the 501st
      // line triggers it and 201 remain.
      if (lineCount() > maxLines_ + 300) {
        if (visible) setRedraw(false);
        deleteFirstLines(300);
        if (visible) setRedraw(true);
      }
      // A control that refuses the text gets one more try after its oldest 300 lines are gone.
      if (!appendText(text.c_str())) {
        deleteFirstLines(300);
        appendText(text.c_str());
      }
    }
  }
  writeLogs(text);
}

bool Terminal::key(int virtualKey, char c) {
  (void)virtualKey;
  // The echo touches only the screen and the logs; the character goes to the line below, whether
  // echoed or not.
  if (localEcho_) {
    if (c == 8) removeLast();
    else if (c == 13) {
      // Leaves room for both characters of the line end.
      if (static_cast<int>(pending_.size()) >= kPendingSize - 2) flush();
      pending_ += "\r\n";
    } else if (c) addPending(c);
    if (pending_.size() % 16 != 0) flush();
  }
  // A zero character, as from a key without one, is sent only when sendNul is set.
  if (line_ && lineOpen_ && (c || sendNul)) line_->write(&c, 1);
  return true;
}

void Terminal::typePassword(const std::string& secret) {
  // On the line in clear, as the service's logon needs; shown and logged
  // only as the mask.
  if (line_ && lineOpen_) line_->write(secret.data(), static_cast<uint32_t>(secret.size()));
  if (localEcho_) {
    // The same mask is added whatever the length of the secret, so the length does not show
    // either.
    pending_ += kPasswordMask;
    flush();
  }
}

int16_t Terminal::sendString(const char* text) {
  if (!text || !line_ || !lineOpen_) return 0;
  // Stops at the first zero; data that may contain zeros has to go through sendBytes.
  for (const char* p = text; *p; ++p) sendChar(*p);
  return 1;
}

int16_t Terminal::sendBytes(const char* data, uint32_t count) {
  if (!data || !line_ || !lineOpen_) return 0;
  for (uint32_t i = 0; i < count; ++i) sendChar(data[i]);
  return 1;
}

int16_t Terminal::sendBreak(int seconds) {
  if (!line_) return 0;
  line_->setBreak();
  // A cancel shortens the break, but clearBreak still follows, so the line is not left in the
  // break state.
  delayCancellable(static_cast<uint32_t>(seconds) * 1000);
  line_->clearBreak();
  return 1;
}

int16_t Terminal::setScriptLog(VFile* file) {
  // The file stays the caller's: flush writes to it until clearScriptLog is called, which has to
  // happen before the file is destroyed.
  scriptLog_ = file;
  return 1;
}
int16_t Terminal::clearScriptLog() {
  scriptLog_ = nullptr;
  return 1;
}

int16_t Terminal::showStatus(const char* text) {
  // Without a status board the text is dropped and the call still succeeds.
  if (statusBoard_ && text) statusBoard_->setText(text);
  return 1;
}

int16_t Terminal::setFileProtocol(int32_t v) {
  fileProtocol_ = v;
  return 1;
}
int16_t Terminal::setReceivePath(const char* path) {
  // Keeps its own copy of the path; null removes it.
  receivePath_ = path ? std::make_unique<std::string>(path) : nullptr;
  return 1;
}
int16_t Terminal::setSendPath(const char* path) {
  sendPath_ = path ? std::make_unique<std::string>(path) : nullptr;
  return 1;
}

int16_t Terminal::sendFile(int16_t endOfFile) {
  // With endOfFile set, Ctrl-Z goes out on each way through: without a path, with a file that
  // cannot be opened, and after the last byte.
  if (!sendPath_) {
    MsgBoxIds(kExclamation, nullptr, kIdsNoSendPathCaption, kIdsNoSendPath);
    if (endOfFile) sendChar(kCtrlZ);
    return 0;
  }
  // A copy, so that a new send path set while the delays below yield does not change the name in
  // the result message.
  const std::string path = *sendPath_;
  std::unique_ptr<BillBoard> board;
  // An own board is shown only when the terminal has a window and no progress board is up already.
  if (!progressBoard_ && hwnd()) board = std::make_unique<BillBoard>(this, app::idText(kIdsSending).c_str(), 1, 0x448, 0x80);
  bool ok = false;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    if (board) board->setText(app::formatMessage(app::idText(kIdsSendingFile), {app::fmt::arg(path.c_str())}).c_str());
    char c;
    while (in.get(c)) sendChar(c);
    if (endOfFile) sendChar(kCtrlZ);
    ok = true;
  } else {
    MsgBoxIds(kExclamation, nullptr, kIdsOpenFailedCaption, kIdsOpenFailed, path.c_str());
    if (endOfFile) sendChar(kCtrlZ);
  }
  if (board) {
    // These two waits are not cut short by a cancel, so a transfer with its own board takes six
    // seconds more.
    delay(3000);
    board->setText(app::formatMessage(app::idText(ok ? kIdsSent : kIdsNotSent), {app::fmt::arg(path.c_str())}).c_str());
    delay(3000);
    board.reset();
  }
  if (hwnd()) takeFocus();
  return ok ? 1 : 0;
}

int16_t Terminal::receiveFile() {
  if (!receivePath_ && !fileProtocol_) {
    MsgBoxIds(kExclamation, nullptr, kIdsReceiveCaption, kIdsNoReceive);
    sendChar(kCtrlZ);
  }
  if (hwnd()) takeFocus();
  return 1;
}

void Terminal::cancel(int16_t on) {
  // The flag stays set until cancel(0); while it is set, delayCancellable returns at once.
  cancelled_ = on;
  if (on) {
    logLine(app::idText(kIdsCancelled));
    progressBoard_.reset();
  }
}

void Terminal::yieldOnce(uint32_t ms) {
  // A clock that does not run by itself is moved on in steps of at most 50 ms. Otherwise the wait
  // ends at a cancel, at newly captured data or after the given time, with 0 taken as 1 ms.
  if (!platform::currentClock().runsByItself()) {
    platform::waitWithYield(ms < 50 ? ms : 50);
    return;
  }
  const uint64_t serial = captureSerial_;
  platform::waitUntil([&] { return cancelled_ != 0 || captureSerial_ != serial; }, nullptr, ms ? ms : 1);
}

void Terminal::delayCancellable(uint32_t ms) {
  // The end is fixed once and the rest recomputed on each pass, so waits that return early do not
  // shorten the delay. In steps, 120 ms becomes 50, 50 and 20, with the cancel flag checked
  // between them.
  const uint64_t end = platform::currentClock().nowMs() + ms;
  while (!cancelled_) {
    const uint64_t now = platform::currentClock().nowMs();
    if (now >= end) break;
    const auto left = static_cast<uint32_t>(end - now);
    if (!platform::currentClock().runsByItself()) platform::waitWithYield(left < 50 ? left : 50);
    else platform::waitUntil([&] { return cancelled_ != 0; }, nullptr, left);
  }
}

// Runs its full time even after a cancel, unlike delayCancellable.
void Terminal::delay(uint32_t ms) { platform::waitWithYield(ms); }

// ----- TerminalDlg -------------------------------------------------------------------------------

bool TerminalDlg::close() { return VDialog::close(); }

int32_t TerminalDlg::queryHelp(VString& helpFile) {
  // The help file goes back through the parameter, the topic as the result.
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpTopic;
}
