#pragma once
// The program's communication line and its terminal window in one control:
// a read-only text editor that owns the line (a serial port with a modem,
// or a network socket), shows what arrives through a small escape-sequence
// emulator driven by a key map file (ANSI.KEY, VT102.KEY, VT52.KEY in the
// program directory), sends what is typed, and keeps "comlog.log" in the
// log directory plus the script and session logs when attached.
//
// Modem control (set-up strings, dialling, hang-up, waiting for answers)
// is in modem.cpp. Every wait lets the thread's messages run and ends when
// `cancelled` is set. Under a ManualClock the waits move the clock on in
// small steps themselves, so that tests of silent modems take no time.
//
// Passwords: sendPassword and "%P" write the password on the line only; the
// echo, the shown text and every log get "********" in its place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class BillBoard;
class Service;
class Terminal;
class VFile;
class VFont;
class VSerial;
class CWinsock;

VCL_SLOT(TermEmulator);
VCL_SLOT(Terminal);
VCL_SLOT(TerminalDlg);

// Key map entries and the feed of received characters.
class TermEmulator : public VObject {
  VCL_CLASS(TermEmulator)

 public:
  struct Entry {
    int32_t code = 0;
    char sequence[11] = {};
  };
  using Handler = void (Terminal::*)(int32_t code, char character);
  // Takes a run of characters outside any sequence, as the handler would
  // one by one with code 0.
  using RunHandler = void (Terminal::*)(const char* characters, size_t count);

  TermEmulator() = default;
  TermEmulator(Terminal* client, Handler handler, RunHandler runs = nullptr)
      : client_(client), handler_(handler), runHandler_(runs) {}
  // The key map file; message boxes 1111 (cannot open) and 1110 (syntax).
  bool load(const std::string& path);
  // The same from text (no message box); false on a syntax error.
  bool parse(const std::string& text);
  void feed(char c);
  // The same for each of count characters, with runs between escapes
  // handed over whole.
  void feed(const char* data, size_t count);
  bool loaded() const { return loaded_; }
  const std::vector<Entry>& entries() const { return table_; }
  // For tests without a terminal: output goes to this function instead.
  std::function<void(int32_t, char)> sink;

 private:
  void output(int32_t code, char c);
  std::vector<Entry> table_;
  bool loaded_ = false;
  Terminal* client_ = nullptr;
  Handler handler_ = nullptr;
  RunHandler runHandler_ = nullptr;
  int32_t candidate_ = 0;
  int32_t matchLength_ = 0;
};

class Terminal : public VTextEditor {
  VCL_CLASS(Terminal)

 public:
  static constexpr int kPendingSize = 80;
  static constexpr int kCaptureSize = 1024;
  static constexpr const char* kPasswordMask = "********";

  // The class registry's terminal: no window, no line; "comlog.log" open.
  Terminal();
  // The control of that id in a dialog.
  Terminal(int id, VWindow* dialog, Service* service, int16_t largeFont);
  // A terminal window of its own inside the parent.
  Terminal(const VFrame& frame, VWindow* parent, Service* service, int16_t largeFont);
  ~Terminal() override;

  void getInfo(VWinInfo& info) override;
  bool key(int virtualKey, char character) override;

  int16_t openLine();
  int16_t closeLine();
  int16_t isConnected();
  bool isNetworkLine() const;
  CWinsock* lineHandle() const;
  VSerial* line() const { return line_.get(); }
  bool lineOpen() const { return lineOpen_ != 0; }
  TermEmulator* emulator() const { return emulator_.get(); }
  Service* service() const { return service_; }

  void sendChar(char c) { key(0, c); }
  int16_t sendString(const char* text);
  int16_t sendBytes(const char* data, uint32_t count);
  int16_t sendBreak(int seconds);
  int16_t setScriptLog(VFile* file);
  int16_t clearScriptLog();
  void setSessionLog(VFile* file) { sessionLog_ = file; }
  // Received bytes in session mode go here (the download session).
  void setSessionSink(std::function<void(const char*, uint32_t)> sink) { sessionSink_ = std::move(sink); }
  int16_t showStatus(const char* text);
  void logLine(const std::string& text);
  void setConnectSpeed(int32_t speed) { connectSpeed_ = speed; }
  int32_t connectSpeed() const { return connectSpeed_; }
  int16_t setFileProtocol(int32_t value);
  int32_t fileProtocol() const { return fileProtocol_; }
  int16_t setReceivePath(const char* path);
  int16_t setSendPath(const char* path);
  const std::string* receivePath() const { return receivePath_.get(); }
  const std::string* sendPath() const { return sendPath_.get(); }
  int16_t sendFile(int16_t endOfFile);
  int16_t receiveFile();
  void cancel(int16_t on);
  bool cancelled() const { return cancelled_ != 0; }
  // The address of the flag, for a module's wait (GetSocketAddress).
  int32_t* cancelFlag() { return &cancelled_; }
  // Waits on the installed clock while messages run; the first ends early
  // on Cancel.
  void delayCancellable(uint32_t ms);
  void delay(uint32_t ms);
  void showOutput(int32_t code, char character);
  // showOutput(0, c) for each of count characters.
  void showText(const char* characters, size_t count);
  void clearState();
  void chooseFont(int16_t largeFont);
  void flush();
  // What the line's data event does with bytes read (without the flush):
  // NULs out unless the module wants them, the capture of a wait, the
  // session, the emulator.
  void receive(const char* data, uint32_t count);
  // 1 idle, 2 session.
  void setMode(int32_t mode) { mode_ = mode; }
  int32_t mode() const { return mode_; }
  void setLocalEcho(bool on) { localEcho_ = on ? 1 : 0; }
  bool localEcho() const { return localEcho_ != 0; }
  void setMaxLines(int32_t n) { maxLines_ = n; }
  const std::string& pending() const { return pending_; }
  // The speed a line of this baud rate opens at.
  static uint32_t openingSpeed(int32_t baudRate);
  // The text id of a line error (0: ignored).
  static uint32_t lineErrorTextId(bool socket, int32_t code);
  std::string comLogPath() const { return comLogPath_; }

  // Modem and connection control.
  int32_t waitForStrings(const char* const* list, uint32_t ms, bool completeLines = false);
  int16_t waitForString(const char* text, uint32_t ms);
  int32_t waitForConnect(uint32_t ms);
  int32_t waitForConnectSeconds(uint32_t seconds) { return waitForConnect(seconds * 1000); }
  void sendModemString(const char* text, int16_t percent, uint32_t msPerChar);
  int16_t sendUserId();
  int16_t sendPassword();
  int16_t setUpModem();
  int16_t checkModem();
  int16_t dial();
  int16_t hangUp();
  int16_t getSocketAddress(Service* service, std::string* out, HWND window);
  int32_t waitForSocket(HWND window, const int* done, int64_t start, int32_t seconds);
  int32_t connectSocket(HWND window, const std::string& address, int64_t start, int32_t seconds);

  int32_t setupAttempts = 0;
  int32_t maxSetupAttempts = 5;
  int16_t sendNul = 1;
  // What the capture holds (the last bytes a wait saw).
  std::string captured() const { return std::string(capture_, static_cast<size_t>(captureLength_)); }

 private:
  void construct(Service* service, int16_t largeFont);
  void openComLog();
  void onLineData(int waiting);
  void onLineError(int code);
  void onCarrier(int state);
  void onNothing(int) {}
  void addPending(char c);
  void removeLast();
  void writeLogs(const std::string& text);
  void typePassword(const std::string& secret);
  void yieldOnce(uint32_t ms);
  bool noEventRuns() const;
  void clearCapture() { captureLength_ = 0; }
  void startCapture();

  int32_t fileProtocol_ = 0;
  std::unique_ptr<std::string> receivePath_, sendPath_;
  std::unique_ptr<BillBoard> progressBoard_;
  Service* service_ = nullptr;
  std::unique_ptr<VSerial> line_;
  int16_t connected_ = 0;
  int16_t localEcho_ = 0;
  int32_t maxLines_ = 200;
  int16_t lineOpen_ = 0;
  int16_t capturing_ = 0;
  int32_t cancelled_ = 0;
  std::unique_ptr<VFont> smallFont_, largeFont_;
  BillBoard* statusBoard_ = nullptr;
  VFile* scriptLog_ = nullptr;
  std::unique_ptr<TermEmulator> emulator_;
  std::string pending_;
  bool hiddenFull_ = false;
  char capture_[kCaptureSize] = {};
  int32_t captureLength_ = 0;
  int32_t captureLimit_ = 724;
  uint64_t captureSerial_ = 0;
  int32_t mode_ = 1;
  int32_t connectSpeed_ = 0;
  std::unique_ptr<VFile> comLog_;
  std::string comLogPath_;
  VFile* sessionLog_ = nullptr;
  std::function<void(const char*, uint32_t)> sessionSink_;
};

// The terminal dialog's class: nothing builds it with controls.
class TerminalDlg : public VDialog {
  VCL_CLASS(TerminalDlg)

 public:
  TerminalDlg() = default;
  bool close() override;
  int32_t queryHelp(VString& helpFile) override;
};
