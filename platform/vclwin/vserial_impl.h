#pragma once
// Internals of VSerial, shared by its three source files: the serial line
// (POSIX), the socket line (ZEVSOK32, whose Windows names clash with the
// POSIX socket headers) and the termios2 calls (whose kernel header clashes
// with the C library's). It includes none of those headers.
#include <linux/serial.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vclwin/vserial.h"
#include "platform/win32/message.h"

namespace vserial_detail {

// Sets input and output speed to any rate (BOTHER); 0 or an errno.
int setAnySpeed(int fd, uint32_t speed);
// The output speed the driver holds; 0 when it cannot be read.
uint32_t readSpeed(int fd);

struct WinsockDeleter {
  void operator()(CWinsock* s) const;
};


// Messages of the line's own window.
inline constexpr UINT kReadable = WM_USER + 0x60;  // the device has bytes
inline constexpr UINT kWritable = WM_USER + 0x61;  // the device takes bytes
inline constexpr UINT kControl = WM_USER + 0x62;   // the control socket has lines
inline constexpr UINT kStatus = WM_USER + 0x63;    // wParam modem lines, lParam error bits
inline constexpr UINT kSocket = WM_USER + 0x64;    // WSAAsyncSelect's events

inline constexpr uint32_t kLineCarrier = 1, kLineDsr = 2;

// A byte queue that reads from its front and appends at its back.
struct ByteQueue {
  std::vector<char> bytes;
  size_t head = 0;
  size_t size() const { return bytes.size() - head; }
  const char* data() const { return bytes.data() + head; }
  void append(const char* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void drop(size_t n) {
    head += n;
    if (head == bytes.size()) {
      bytes.clear();
      head = 0;
    } else if (head >= 4096 && head * 2 >= bytes.size()) {
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(head));
      head = 0;
    }
  }
  void clear() {
    bytes.clear();
    head = 0;
  }
};



}  // namespace vserial_detail

struct VSerial::Impl {
  VSerial* self;
  int kind;
  uint32_t inSize = kDefaultBuffer, outSize = kDefaultBuffer;
  int flow = FlowNone;
  char xon = 0x11, xoff = 0x13;
  uint32_t lowMark = 0, highMark = 0;  // 0: a quarter, the whole buffer
  bool flowIn = false, flowOut = false;
  bool flowStopped = false;

  VObject* client = nullptr;
  VMethod onError, onDsr, onCarrier, onData, onFlowStop, onFlowResume;

  bool isOpen = false;
  std::string errorText;
  std::string device;
  HWND hwnd = nullptr;
  vserial_detail::ByteQueue in, out;
  // Lives while the object does: a handler that freed the line is noticed.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // Device settings (validated).
  bool haveSettings = false;
  int dataBits = 8, stopBits = 0;
  char parity = 'N';
  uint32_t speed = 9600;

  // Serial.
  int fd = -1;
  int ctlFd = -1;  // the control socket of the second signal backend
  std::string ctlIn;
  bool carrier = false, dsrState = false;
  bool hungUp = false;

  // The watcher.
  std::thread watcher;
  std::mutex mu;
  int wakeFd = -1;
  bool stop = false, readArmed = false, writeArmed = false, ctlArmed = false;
  uint32_t lastLines = 0;
  serial_icounter_struct lastCount{};
  bool haveCounts = false;

  // Socket.
  std::unique_ptr<CWinsock, vserial_detail::WinsockDeleter> sock;
  uint16_t defaultPort = 0;
  int* done = nullptr;
  int lastError = 0;
  bool connected = false;

  Impl(VSerial* s, int k) : self(s), kind(k) {}

  uint32_t high() const { return highMark && highMark <= inSize ? highMark : inSize; }
  uint32_t low() const { return lowMark && lowMark < high() ? lowMark : high() / 4; }

  // ----- Events -----
  // Calls a handler; false when it freed the line.
  bool fire(const VMethod& m, VWord value) {
    if (!client || !m) return true;
    std::weak_ptr<bool> guard = alive;
    m.call(client, value);
    return !guard.expired();
  }

  void wake() {
    if (wakeFd < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
  void arm(bool& flag) {
    std::lock_guard<std::mutex> lock(mu);
    if (flag) return;
    flag = true;
    wake();
  }

  bool fail(std::string text) {
    errorText = std::move(text);
    return false;
  }

  // ----- Opening a serial line -----
  bool openSerial(int port);
  bool openControl(const std::string& path);
  bool applySettings();
  void runWatcher();
  bool startWatcher();
  void stopWatcher();

  // ----- The serial line's I/O on the loop's thread -----
  void readDevice();
  void flushOut();
  void readControl();
  void takeStatus(uint32_t lines, uint32_t bits);
  void setCarrier(bool on, bool fireEvent);

  // Room in the input buffer below the high mark; at the mark the flow-stop
  // handler runs once and the answer is 0.
  uint32_t takeRoom();
  bool deliver();
  void resumeIfLow();

  // ----- Signals -----
  bool signal(const char* name, bool on, unsigned long setReq, unsigned long clearReq, int bit);

  // ----- Sockets (vserial_socket.cpp) -----
  bool openSocket(int port);
  void socketEvent(WORD event, WORD error);
  void socketMessage(WPARAM w, LPARAM l);
  void readSocket();
  int socketSend(const char* data, size_t n);
  void closeSocket();
  void dropSocket();

  LRESULT message(UINT msg, WPARAM w, LPARAM l);
  void closeAll();
};

