#pragma once
// The class library's line object: a serial port (kind 1) or a network
// socket (kind 2), with an input and an output buffer, whose events reach
// its client as calls on the thread that opened it, through messages of
// that thread's loop (so they run wherever the loop runs: a Qt loop, a
// modal dialog, platform::waitUntil).
//
// Serial lines run on termios, non-blocking. Port n is the device of
// "COMn=<device>[;control=<socket>]" in [Ports] of KASTELON.INI, or
// /dev/ttyS{n-1} without a setting; any device path may be set (USB modems,
// pseudo-terminals). The modem signals (DTR, carrier, DSR, break) and the
// communication error bits have two backends that the client never tells
// apart: the driver's (TIOCMGET/TIOCMBIS, TIOCSBRK, the TIOCGICOUNT
// counters, watched every 100 ms), or, when the port names a control
// socket, text lines over that Unix socket beside a pseudo-terminal, which
// has no modem lines ("dtr 0|1", "break 0|1" out; "carrier 0|1",
// "dsr 0|1", "error <bits>" in). Opening raises DTR, closing drops it.
//
// Device settings: 5 to 8 data bits; parity N, E, O, M, S (mark and space
// through CMSPAR); stop-bit code 0 (one), 1 (one and a half, only with 5
// data bits: refused with more, never silently two) and 2 (two); any speed,
// the termios speeds directly and others (128000, 256000) through termios2.
//
// Input: what the device or socket gives is read into the input buffer on
// the loop's thread and the data event gets the count of bytes waiting;
// it fires again while bytes remain and the client takes some. The buffer
// holds at most the high mark: the line stops taking bytes from the device
// there (the driver's flow control then holds the sender) and calls the
// flow-stop handler; once a read brings it to the low mark it calls the
// flow-resume handler and reads on. Output: write sends what the device
// takes now and keeps the rest in the output buffer, sent as the device
// drains; it answers the bytes accepted (fewer when the buffer is full).
//
// Sockets: connect answers 10035 while the connection is under way; its end
// sets the completion flag and the last error; a connection gives the
// carrier event 1, a peer's close the carrier event 0 and the error event
// with the close's code (10054 reset, 10058 for an orderly close). Codes
// are those of platform/win32/winsock.h.
//
// Events (client methods; each takes one value): error (error bits or a
// WSAE code), DSR (state), carrier (connection state), data (bytes
// waiting), and the two flow handlers (bytes waiting). A handler may close
// or free the line.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"

class CWinsock;
class CSockAddr;

VCL_SLOT(VSerial);

class VSerial : public VObject {
  VCL_CLASS(VSerial)

 public:
  enum Kind { KindSerial = 1, KindSocket = 2 };
  enum Flow { FlowNone = 0, FlowHardware = 1, FlowXonXoff = 2 };
  // Communication error bits of the error event (serial lines).
  enum ErrorBits : uint32_t {
    ErrRxOver = 0x0001,   // the input buffer overflowed
    ErrOverrun = 0x0002,  // the device lost characters
    ErrParity = 0x0004,
    ErrFrame = 0x0008,
    ErrBreak = 0x0010,
    ErrTxFull = 0x0100,  // the output buffer was full
  };
  static constexpr uint32_t kDefaultBuffer = 16384;

  VSerial();
  explicit VSerial(int kind);
  ~VSerial() override;
  VSerial(const VSerial&) = delete;
  VSerial& operator=(const VSerial&) = delete;

  int kind() const;

  // Sizes of the input and output buffers; before open.
  bool setBuffers(uint32_t inSize, uint32_t outSize);
  // Flow control: kind, the XON and XOFF characters, the marks of the input
  // buffer, and whether it applies to input (we hold the sender) and output
  // (the peer holds us).
  bool setFlowControl(int flow, char xon, char xoff, uint32_t lowMark, uint32_t highMark, bool in, bool out);
  void uponFlow(VMethod stopped, VMethod resumed);

  // Serial: port number (1 is COM1); socket: the port used when an address
  // gives none. False with errorText() on failure.
  bool open(int port);
  // Validated at once (false with errorText(), nothing changed), applied now
  // when open and at every open.
  bool setDevice(int dataBits, int stopBits, char parity, uint32_t speed);

  void setClient(VObject* client);
  VObject* client() const;
  void uponError(VMethod m);
  void uponDsr(VMethod m);
  void uponCarrier(VMethod m);
  void uponData(VMethod m);

  // Up to n bytes of the input buffer; the count taken.
  uint32_t read(char* buffer, uint32_t n);
  uint32_t write(const char* data, uint32_t n);
  uint32_t bytesWaiting() const;  // in the input buffer
  uint32_t bytesQueued() const;   // in the output buffer

  bool setBreak();
  bool clearBreak();
  bool raiseDtr();
  bool dropDtr();

  // Carrier (serial) or connected (socket).
  bool isConnected();
  bool dsr() const;

  // Socket: 10035 when the connection is under way (then *done becomes 1
  // when it ends), another code when it could not start.
  int connect(const CSockAddr& address, int* done);
  int lastError() const;
  // The socket object; null for a serial line.
  CWinsock* socket() const;

  bool close();
  bool isOpen() const;
  // Why the last open, setDevice or signal call failed.
  const std::string& errorText() const;
  // The device (serial) of the open line.
  const std::string& device() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};
