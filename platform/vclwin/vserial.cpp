// The line object: the serial line on termios with its two signal
// backends, the socket line on ZEVSOK32, and the watcher thread that turns
// a serial device's readiness into messages of the opening thread's loop.
#include "platform/vclwin/vserial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/path.h"
#include "platform/vclwin/vserial_impl.h"
#include "platform/win32/message.h"
#include "platform/win32/profile.h"

// Moves bytes and modem signals between a line and a client's call-backs. A watcher thread polls
// the serial device, disarms what became ready and posts a message to the line's hidden window;
// the opening thread then reads, writes and fires the events, and arms again. Received bytes wait
// in `in`, unsent ones in `out`, with marks that stop and resume reading. Signals come from a
// control socket if one is configured, else from the driver. A call-back may close or destroy the
// line, so handlers check for that before going on.
VCL_REGISTER(VSerial, VObject);

namespace {

using namespace vserial_detail;

// Maps a baud rate to its termios constant. 0 means there is none, and applySettings then sets the
// rate by number.
speed_t termiosSpeed(uint32_t speed) {
  switch (speed) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

std::string errnoText(int e) { return std::strerror(e); }

}  // namespace

// ----- The serial line ----------------------------------------------------------------

bool VSerial::Impl::openSerial(int port) {
  if (port < 1) return fail("COM" + std::to_string(port) + ": no such port");
  const std::string key = "COM" + std::to_string(port);
  char buf[1024] = {};
  GetPrivateProfileString("Ports", key.c_str(), "", buf, sizeof buf, "KASTELON.INI");
  std::string setting = buf;
  std::string control;
  if (setting.empty()) {
    // Ports count from 1 and the devices from 0: COM3 without a setting is /dev/ttyS2.
    device = "/dev/ttyS" + std::to_string(port - 1);
  } else {
    size_t semi = setting.find(';');
    device = setting.substr(0, semi);
    // Walks the options after the first ';'. With "/dev/ttyUSB0;control=/tmp/m" the device is
    // /dev/ttyUSB0 and the control socket /tmp/m. Unknown options are passed over, and a repeated
    // control= takes the last value.
    while (semi != std::string::npos) {
      size_t next = setting.find(';', semi + 1);
      std::string opt = setting.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
      if (opt.rfind("control=", 0) == 0) control = opt.substr(8);
      semi = next;
    }
    while (!device.empty() && device.back() == ' ') device.pop_back();
    // A device is a file like any other: the one path policy finds it.
    device = platform::path::resolve(device);
    if (!control.empty()) control = platform::path::resolve(control);
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and lets the read loop end with EAGAIN;
  // O_NOCTTY keeps the device from becoming the process's controlling terminal.
  fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(key + ": cannot open " + device + ": " + errnoText(errno));
  if (!::isatty(fd)) {
    ::close(fd);
    fd = -1;
    return fail(key + ": " + device + " is not a terminal device");
  }
  if (!control.empty() && !openControl(control)) {
    errorText = key + ": " + errorText;
    ::close(fd);
    fd = -1;
    return false;
  }
  if (!applySettings()) {
    errorText = key + ": " + errorText;
    closeAll();
    return false;
  }
  // Drops bytes that came in before the line was set up, which may have been received at another
  // speed.
  tcflush(fd, TCIOFLUSH);
  // A line that opens raises DTR, as the desktop's ports do.
  if (ctlFd >= 0) {
    ::send(ctlFd, "dtr 1\n", 6, MSG_NOSIGNAL);
  } else {
    int bit = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &bit);
    int lines = 0;
    // The starting state is taken without an event, and lastLines gets the same bits, so the
    // watcher reports later changes and not what was already so.
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
      carrier = lines & TIOCM_CAR;
      dsrState = lines & TIOCM_DSR;
      lastLines = (carrier ? kLineCarrier : 0) | (dsrState ? kLineDsr : 0);
    }
    // A baseline for the error counters. A device that keeps none turns the counting off.
    haveCounts = ::ioctl(fd, TIOCGICOUNT, &lastCount) == 0;
  }
  return true;
}

bool VSerial::Impl::openControl(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An equal length is refused too, since the name needs its ending zero within the field.
  if (path.size() >= sizeof a.sun_path) return fail("control socket name too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size());
  ctlFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ctlFd < 0) return fail("control socket: " + errnoText(errno));
  if (::connect(ctlFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Kept aside because close may overwrite errno before the message is made.
    int e = errno;
    ::close(ctlFd);
    ctlFd = -1;
    return fail("cannot reach the control socket " + path + ": " + errnoText(e));
  }
  // The modem answers with its carrier and DSR at once; wait for both so
  // the first isConnected is true to the line (bounded).
  ::send(ctlFd, "state\n", 6, MSG_NOSIGNAL);
  bool gotCarrier = false, gotDsr = false;
  std::string pending;
  // At most 40 waits of 50 ms, so a silent modem delays the opening by about two seconds and does
  // not fail it.
  for (int round = 0; round < 40 && !(gotCarrier && gotDsr); ++round) {
    pollfd p{ctlFd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char b[256];
    ssize_t n = ::recv(ctlFd, b, sizeof b, 0);
    if (n <= 0) break;
    pending.append(b, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.rfind("carrier ", 0) == 0) {
        // Set directly and not through setCarrier: no event fires while the line is still opening.
        carrier = line[8] == '1';
        gotCarrier = true;
      } else if (line.rfind("dsr ", 0) == 0) {
        dsrState = line[4] == '1';
        gotDsr = true;
      }
    }
  }
  // An unfinished line is kept for readControl to complete with the next bytes.
  ctlIn = pending;
  int fl = ::fcntl(ctlFd, F_GETFL);
  ::fcntl(ctlFd, F_SETFL, fl | O_NONBLOCK);
  return true;
}

// Programs the device from the stored format, flow control and speed. It also runs on an open
// line, after setDevice or setFlowControl, so it must undo an earlier format as well as set the
// new one.
bool VSerial::Impl::applySettings() {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail("cannot read the settings of " + device + ": " + errnoText(errno));
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CLOCAL | HUPCL;
  // Cleared first, because the bits below are added with OR and those of a former format would
  // otherwise remain.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // 5 data bits pick entry 0 and 8 pick entry 3; setDevice refuses anything outside that range.
  t.c_cflag |= sizes[dataBits - 5];
  switch (parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    // CMSPAR turns odd parity into mark and even parity into space.
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (parity != 'N') t.c_iflag |= INPCK;
  // At 5 data bits the UART's two stop bits are one and a half.
  if (stopBits != 0) t.c_cflag |= CSTOPB;
  if (flow == FlowHardware) t.c_cflag |= CRTSCTS;
  if (flow == FlowXonXoff) {
    if (flowOut) t.c_iflag |= IXON;
    if (flowIn) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(xon);
    t.c_cc[VSTOP] = static_cast<cc_t>(xoff);
  }
  // With VMIN at 0 a read of an empty device could return 0, which readDevice takes for a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t s = termiosSpeed(speed);
  // A rate without a constant gets B38400 for the moment; setAnySpeed puts in the real one after
  // tcsetattr, which would otherwise overwrite it.
  cfsetispeed(&t, s ? s : B38400);
  cfsetospeed(&t, s ? s : B38400);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail("cannot set " + device + ": " + errnoText(errno));
  if (!s) {
    int e = vserial_detail::setAnySpeed(fd, speed);
    if (e) return fail("cannot set " + device + " to " + std::to_string(speed) + " baud: " + errnoText(e));
  }
  // A pseudo-terminal keeps eight data bits and no parity whatever it is
  // told; the modem on the control socket hears the whole format.
  if (ctlFd >= 0) {
    // For example "format 8 N 0 9600": the third value is the stop-bit code, where 0 is one stop
    // bit.
    std::string line = "format " + std::to_string(dataBits) + " " + parity + " " + std::to_string(stopBits) + " " +
                       std::to_string(speed) + "\n";
    ::send(ctlFd, line.data(), line.size(), MSG_NOSIGNAL);
  }
  return true;
}

// Needs the open device and the window. The flags are set before the thread exists, so they need
// no lock here.
bool VSerial::Impl::startWatcher() {
  wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) return fail("cannot watch " + device + ": " + errnoText(errno));
  stop = false;
  readArmed = true;
  writeArmed = false;
  ctlArmed = ctlFd >= 0;
  watcher = std::thread([this] { runWatcher(); });
  return true;
}

// Does nothing harmful when no watcher runs, so closeAll may call it after a half-finished
// opening.
void VSerial::Impl::stopWatcher() {
  if (watcher.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
      // The watcher may sit in a poll without time limit; the wake-up makes it look at `stop`.
      wake();
    }
    // Joined after the lock is released, because the watcher needs that lock to leave its loop.
    watcher.join();
  }
  if (wakeFd >= 0) ::close(wakeFd);
  wakeFd = -1;
}

// Watches the device and the control socket for what the loop's thread
// asked for (armed), posts one message per readiness and waits to be armed
// again; with the driver's signals it also looks at the modem lines and
// the error counters every 100 ms.
void VSerial::Impl::runWatcher() {
  // Fixed for the life of the thread. With a control socket there is nothing to sample, so the
  // poll needs no time limit.
  const bool driverSignals = ctlFd < 0;
  std::unique_lock<std::mutex> lock(mu);
  while (!stop) {
    pollfd p[3];
    int n = 0;
    p[n++] = {wakeFd, POLLIN, 0};
    int devAt = -1, ctlAt = -1;
    short ev = (readArmed ? POLLIN : 0) | (writeArmed ? POLLOUT : 0);
    // A descriptor nobody waits for is left out altogether: poll reports hang-up and error even
    // for an empty event mask, and the loop would spin.
    if (ev) {
      devAt = n;
      p[n++] = {fd, ev, 0};
    }
    if (ctlArmed) {
      ctlAt = n;
      p[n++] = {ctlFd, POLLIN, 0};
    }
    // Released during the poll so that the loop's thread can arm or stop meanwhile.
    lock.unlock();
    int r = ::poll(p, static_cast<nfds_t>(n), driverSignals ? 100 : -1);
    lock.lock();
    // Looked at before the results are used, as the line is being closed.
    if (stop) break;
    if (r < 0) continue;
    if (p[0].revents) {
      uint64_t v;
      // Empties the event counter; left set, it would end the next poll at once.
      while (::read(wakeFd, &v, sizeof v) > 0) {
      }
    }
    if (devAt >= 0 && p[devAt].revents) {
      short re = p[devAt].revents;
      if (readArmed && (re & (POLLIN | POLLHUP | POLLERR))) {
        // Disarmed before posting, so one readiness gives one message until the handler arms
        // again.
        readArmed = false;
        PostMessage(hwnd, kReadable, 0, 0);
      }
      if (writeArmed && (re & (POLLOUT | POLLHUP | POLLERR))) {
        writeArmed = false;
        PostMessage(hwnd, kWritable, 0, 0);
      }
    }
    if (ctlAt >= 0 && p[ctlAt].revents && ctlArmed) {
      ctlArmed = false;
      PostMessage(hwnd, kControl, 0, 0);
    }
    if (driverSignals) {
      // Starts from the last known lines, so a failed query does not look like a change.
      uint32_t lines = lastLines, bits = 0;
      int m = 0;
      if (::ioctl(fd, TIOCMGET, &m) == 0)
        lines = ((m & TIOCM_CAR) ? kLineCarrier : 0) | ((m & TIOCM_DSR) ? kLineDsr : 0);
      serial_icounter_struct c{};
      if (haveCounts && ::ioctl(fd, TIOCGICOUNT, &c) == 0) {
        // Any difference counts, not its size: three new framing errors within one interval set
        // ErrFrame once.
        if (c.overrun != lastCount.overrun) bits |= ErrOverrun;
        if (c.frame != lastCount.frame) bits |= ErrFrame;
        if (c.parity != lastCount.parity) bits |= ErrParity;
        if (c.brk != lastCount.brk) bits |= ErrBreak;
        if (c.buf_overrun != lastCount.buf_overrun) bits |= ErrRxOver;
        lastCount = c;
      }
      if (lines != lastLines || bits) {
        lastLines = lines;
        // Lines travel in the first parameter and error bits in the second, as takeStatus expects
        // them.
        PostMessage(hwnd, kStatus, lines, static_cast<LPARAM>(bits));
      }
    }
  }
}

// Reads what the device has into the input buffer and hands it to the
// client, chunk by chunk, until the device has no more or the buffer is at
// its high mark.
void VSerial::Impl::readDevice() {
  // Tells after a call-back whether this object still exists; a weak pointer on the stack outlives
  // it.
  std::weak_ptr<bool> guard = alive;
  char chunk[16384];
  for (;;) {
    uint32_t room = takeRoom();
    if (room == 0) return;  // a read that brings the buffer to the low mark arms again
    ssize_t n = ::read(fd, chunk, room < sizeof chunk ? room : sizeof chunk);
    if (n > 0) {
      in.append(chunk, static_cast<size_t>(n));
      // False means that the call-back ended the work, so members are not touched any more.
      if (!deliver()) return;
      if (!isOpen) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    // The other side of the device went away (a pseudo-terminal's master,
    // a port unplugged): no carrier, nothing more to read.
    hungUp = true;
    setCarrier(false, true);
    return;
  }
  // Armed only once the device is drained, and not after a hang-up, which poll would report again
  // and again.
  if (!guard.expired() && isOpen && !hungUp) arm(readArmed);
}

// How many bytes fit below the high mark: with a mark of 3000 and 2900 waiting, 100. The stop
// event fires once, and flowStopped holds further ones back until resumeIfLow clears it.
uint32_t VSerial::Impl::takeRoom() {
  uint32_t room = high() > in.size() ? high() - static_cast<uint32_t>(in.size()) : 0;
  if (room == 0 && !flowStopped) {
    flowStopped = true;
    fire(onFlowStop, static_cast<VWord>(in.size()));
  }
  return room;
}

// The data event while bytes wait and the client takes some.
bool VSerial::Impl::deliver() {
  while (in.size() && isOpen) {
    size_t before = in.size();
    if (!fire(onData, static_cast<VWord>(before))) return false;
    // A client that took nothing would be asked forever; its bytes stay in the buffer for a later
    // read.
    if (in.size() >= before) break;
  }
  return true;
}

// Runs after each client read and restarts reading once a stopped buffer is down to the low mark.
void VSerial::Impl::resumeIfLow() {
  if (!flowStopped || in.size() > low()) return;
  // Cleared before the event, so a read from within the call-back does not resume a second time.
  flowStopped = false;
  if (!fire(onFlowResume, static_cast<VWord>(in.size()))) return;
  if (!isOpen) return;
  if (kind == KindSerial) {
    arm(readArmed);
  } else {
    // No watcher serves a socket line, so it posts itself the message to go on.
    PostMessage(hwnd, kSocket, 0, 0);  // read on
  }
}

// Sends queued bytes until the queue is empty or the line takes no more. What a serial line leaves
// over waits for the next kWritable.
void VSerial::Impl::flushOut() {
  while (out.size()) {
    ssize_t n = kind == KindSerial ? ::write(fd, out.data(), out.size())
                                   : socketSend(out.data(), out.size());
    if (n > 0) {
      out.drop(static_cast<size_t>(n));
      continue;
    }
    if (kind == KindSerial && n < 0 && errno != EAGAIN && errno != EINTR) {
      // The device has failed for good, so the queued bytes can no longer be sent; keeping them
      // would arm the watcher without end.
      out.clear();
      return;
    }
    break;
  }
  if (out.size() && kind == KindSerial) arm(writeArmed);
}

// Takes in what the control socket holds, then works through the whole lines; a line cut in the
// middle waits in ctlIn for its rest.
void VSerial::Impl::readControl() {
  char b[512];
  for (;;) {
    ssize_t n = ::recv(ctlFd, b, sizeof b, MSG_DONTWAIT);
    if (n > 0) {
      ctlIn.append(b, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    // The modem's side has gone: its signals with it.
    ::close(ctlFd);
    ctlFd = -1;
    setCarrier(false, true);
    return;
  }
  std::weak_ptr<bool> guard = alive;
  size_t nl;
  while ((nl = ctlIn.find('\n')) != std::string::npos) {
    std::string line = ctlIn.substr(0, nl);
    ctlIn.erase(0, nl + 1);
    if (line.rfind("carrier ", 0) == 0) {
      setCarrier(line.size() > 8 && line[8] == '1', true);
    } else if (line.rfind("dsr ", 0) == 0) {
      bool on = line.size() > 4 && line[4] == '1';
      if (on != dsrState) {
        dsrState = on;
        fire(onDsr, on ? 1 : 0);
      }
    } else if (line.rfind("error ", 0) == 0) {
      // Base 0 accepts decimal and hexadecimal: "error 0x10" reports 16.
      fire(onError, static_cast<VWord>(std::strtoul(line.c_str() + 6, nullptr, 0)));
    }
    // Checked after each line, since its call-back may have closed or destroyed the object that
    // holds ctlIn.
    if (guard.expired() || !isOpen) return;
  }
  arm(ctlArmed);
}

// Repeated reports of the same state fire nothing.
void VSerial::Impl::setCarrier(bool on, bool fireEvent) {
  if (on == carrier) return;
  carrier = on;
  if (fireEvent) fire(onCarrier, on ? 1 : 0);
}

// Turns a kStatus message into events: DSR first, then carrier, then errors. If a call-back closes
// the line, the rest is dropped.
void VSerial::Impl::takeStatus(uint32_t lines, uint32_t bits) {
  std::weak_ptr<bool> guard = alive;
  bool car = lines & kLineCarrier, ds = lines & kLineDsr;
  if (ds != dsrState) {
    dsrState = ds;
    if (!fire(onDsr, ds ? 1 : 0) || !isOpen) return;
  }
  if (car != carrier) {
    setCarrier(car, true);
    if (guard.expired() || !isOpen) return;
  }
  if (bits) fire(onError, static_cast<VWord>(bits));
}

// Switches a modem signal, as a text line such as "dtr 1" for the control socket or as an ioctl
// for the driver.
bool VSerial::Impl::signal(const char* name, bool on, unsigned long setReq, unsigned long clearReq, int bit) {
  if (!isOpen || kind != KindSerial) return fail("the line is not an open serial line");
  if (ctlFd >= 0) {
    std::string line = std::string(name) + (on ? " 1\n" : " 0\n");
    // A partly sent line counts as a failure too, as the modem could not read it.
    if (::send(ctlFd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      return fail(std::string("cannot send ") + name + " to the control socket: " + errnoText(errno));
    return true;
  }
  // DTR requests take a pointer to the bit mask. The break requests take no argument and are
  // called with a bit of 0.
  int rc = bit ? ::ioctl(fd, on ? setReq : clearReq, &bit) : ::ioctl(fd, on ? setReq : clearReq);
  if (rc != 0) return fail(device + " has no " + name + " line: " + errnoText(errno));
  return true;
}

// ----- Shared ----------------------------------------------------------------------------------

LRESULT VSerial::Impl::message(UINT msg, WPARAM w, LPARAM l) {
  // A message that reaches a line not open is dropped, since its descriptors may be gone.
  if (!isOpen) return 0;
  switch (msg) {
    case kReadable: readDevice(); break;
    case kWritable: flushOut(); break;
    case kControl:
      if (ctlFd >= 0) readControl();
      break;
    case kStatus: takeStatus(static_cast<uint32_t>(w), static_cast<uint32_t>(l)); break;
    case kSocket:
      socketMessage(w, l);
      break;
    default: return DefWindowProc(hwnd, msg, w, l);
  }
  return 0;
}

// Takes down whatever has been set up, also after a partial opening, and fires no event from here.
// Format, flow control, buffer sizes and call-backs stay for the next open.
void VSerial::Impl::closeAll() {
  // First of all, because the watcher uses both descriptors and the window; closing them under it
  // could make it poll a reused number.
  stopWatcher();
  if (ctlFd >= 0) {
    ::send(ctlFd, "dtr 0\n", 6, MSG_NOSIGNAL);
    ::close(ctlFd);
    ctlFd = -1;
  }
  if (fd >= 0) {
    int bit = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &bit);
    ::close(fd);
    fd = -1;
  }
  closeSocket();
  if (hwnd) DestroyWindow(hwnd);
  hwnd = nullptr;
  in.clear();
  out.clear();
  flowStopped = false;
  carrier = dsrState = hungUp = false;
  connected = false;
  done = nullptr;
  isOpen = false;
  ctlIn.clear();
}

// ----- VSerial -------------------------------------------------------------------------------

VSerial::VSerial() : VSerial(KindSerial) {}
// Any kind other than KindSocket makes a serial line.
VSerial::VSerial(int kind) : d_(std::make_unique<Impl>(this, kind == KindSocket ? KindSocket : KindSerial)) {}

VSerial::~VSerial() {
  d_->closeAll();
  // The socket object goes with the line: look-ups started with it deliver
  // to nobody.
  d_->dropSocket();
}

int VSerial::kind() const { return d_->kind; }

// The sizes are fixed while the line is open; open reserves the input buffer from them.
bool VSerial::setBuffers(uint32_t inSize, uint32_t outSize) {
  if (d_->isOpen) return d_->fail("buffers are set before the line opens");
  if (inSize == 0 || outSize == 0) return d_->fail("a buffer needs at least one byte");
  d_->inSize = inSize;
  d_->outSize = outSize;
  return true;
}

bool VSerial::setFlowControl(int flow, char xon, char xoff, uint32_t lowMark, uint32_t highMark, bool in, bool out) {
  if (flow < FlowNone || flow > FlowXonXoff) return d_->fail("unknown flow control " + std::to_string(flow));
  // A high mark of 0 skips the comparison.
  if (highMark && lowMark >= highMark) return d_->fail("the low mark must lie below the high mark");
  d_->flow = flow;
  d_->xon = xon;
  d_->xoff = xoff;
  d_->lowMark = lowMark;
  d_->highMark = highMark;
  d_->flowIn = in;
  d_->flowOut = out;
  // An open serial line changes at once; otherwise the values are kept for the next opening.
  if (d_->isOpen && d_->kind == KindSerial) return d_->applySettings();
  return true;
}

void VSerial::uponFlow(VMethod stopped, VMethod resumed) {
  d_->onFlowStop = stopped;
  d_->onFlowResume = resumed;
}

bool VSerial::open(int port) {
  if (d_->isOpen) return d_->fail("the line is open already");
  d_->errorText.clear();
  // Holds a plain pointer to the implementation; that works because closeAll destroys the window
  // before the object goes.
  d_->hwnd = platform::createMessageWindow([impl = d_.get()](HWND, UINT m, WPARAM w, LPARAM l) {
    return impl->message(m, w, l);
  });
  if (!d_->hwnd) return d_->fail("cannot make the line's window");
  d_->in.bytes.reserve(d_->inSize);
  bool ok = d_->kind == KindSerial ? d_->openSerial(port) : d_->openSocket(port);
  // Started last, when device and settings are in place. Its messages wait until this thread's
  // loop runs, by which time isOpen is set.
  if (ok && d_->kind == KindSerial) {
    ok = d_->startWatcher();
    if (!ok) d_->closeAll();
  }
  if (!ok) {
    if (d_->hwnd) DestroyWindow(d_->hwnd);
    d_->hwnd = nullptr;
    return false;
  }
  d_->isOpen = true;
  return true;
}

// Checks the whole format before storing any of it, so a refused call leaves the former one in
// force.
bool VSerial::setDevice(int dataBits, int stopBits, char parity, uint32_t speed) {
  parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
  if (dataBits < 5 || dataBits > 8)
    return d_->fail("data bits must be 5 to 8, not " + std::to_string(dataBits));
  if (stopBits < 0 || stopBits > 2) return d_->fail("unknown stop-bit code " + std::to_string(stopBits));
  // Code 1 is one and a half stop bits, which exist with 5 data bits; codes 0 and 2 are one and
  // two.
  if (stopBits == 1 && dataBits != 5)
    return d_->fail("1.5 stop bits need 5 data bits, not " + std::to_string(dataBits));
  // strchr also finds the ending zero, so a zero parity needs its own test.
  if (!std::strchr("NEOMS", parity) || !parity) return d_->fail(std::string("unknown parity '") + parity + "'");
  if (speed == 0) return d_->fail("a speed of 0 baud");
  d_->dataBits = dataBits;
  d_->stopBits = stopBits;
  d_->parity = parity;
  d_->speed = speed;
  d_->haveSettings = true;
  if (d_->isOpen && d_->kind == KindSerial) return d_->applySettings();
  return true;
}

void VSerial::setClient(VObject* client) { d_->client = client; }
VObject* VSerial::client() const { return d_->client; }
void VSerial::uponError(VMethod m) { d_->onError = m; }
void VSerial::uponDsr(VMethod m) { d_->onDsr = m; }
void VSerial::uponCarrier(VMethod m) { d_->onCarrier = m; }
void VSerial::uponData(VMethod m) { d_->onData = m; }

// Hands over at most what is waiting: a request for 100 with 40 in the buffer gives 40. Taking
// bytes may restart a stopped line, which can fire the resume event before this returns.
uint32_t VSerial::read(char* buffer, uint32_t n) {
  if (!buffer) return 0;
  uint32_t take = static_cast<uint32_t>(std::min<size_t>(n, d_->in.size()));
  std::memcpy(buffer, d_->in.data(), take);
  d_->in.drop(take);
  d_->resumeIfLow();
  return take;
}

// Sends directly what the line takes now and queues as much of the rest as fits. The answer counts
// both, so the caller must offer the remainder again.
uint32_t VSerial::write(const char* data, uint32_t n) {
  if (!d_->isOpen || !data) {
    d_->fail("the line is not open");
    return 0;
  }
  if (d_->kind == KindSocket && !d_->connected) {
    d_->lastError = 10057;  // WSAENOTCONN
    d_->fail("the socket is not connected");
    return 0;
  }
  uint32_t sent = 0;
  // With bytes already queued a direct write would overtake them.
  if (d_->out.size() == 0) {
    while (sent < n) {
      ssize_t w = d_->kind == KindSerial ? ::write(d_->fd, data + sent, n - sent)
                                         : d_->socketSend(data + sent, n - sent);
      if (w <= 0) break;
      sent += static_cast<uint32_t>(w);
    }
  }
  uint32_t room = d_->outSize > d_->out.size() ? d_->outSize - static_cast<uint32_t>(d_->out.size()) : 0;
  // With an empty queue of 100 and 250 bytes to send, of which the device takes 120, another 100
  // are kept and the answer is 220.
  uint32_t keep = std::min(room, n - sent);
  if (keep) {
    d_->out.append(data + sent, keep);
    if (d_->kind == KindSerial) d_->arm(d_->writeArmed);
  }
  return sent + keep;
}

uint32_t VSerial::bytesWaiting() const { return static_cast<uint32_t>(d_->in.size()); }
uint32_t VSerial::bytesQueued() const { return static_cast<uint32_t>(d_->out.size()); }

bool VSerial::setBreak() { return d_->signal("break", true, TIOCSBRK, TIOCCBRK, 0); }
bool VSerial::clearBreak() { return d_->signal("break", false, TIOCSBRK, TIOCCBRK, 0); }
bool VSerial::raiseDtr() { return d_->signal("dtr", true, TIOCMBIS, TIOCMBIC, TIOCM_DTR); }
bool VSerial::dropDtr() { return d_->signal("dtr", false, TIOCMBIS, TIOCMBIC, TIOCM_DTR); }

// A socket line answers with its connection and a serial line with its carrier: the modem's last
// report if there is a control socket, else a fresh query of the driver.
bool VSerial::isConnected() {
  if (!d_->isOpen) return false;
  if (d_->kind == KindSocket) return d_->connected;
  if (d_->ctlFd < 0 && d_->fd >= 0) {
    int m = 0;
    if (::ioctl(d_->fd, TIOCMGET, &m) == 0) d_->carrier = m & TIOCM_CAR;
  }
  return d_->carrier;
}

bool VSerial::dsr() const { return d_->dsrState; }

int VSerial::lastError() const { return d_->lastError; }

// False when the line was not open. Otherwise it may be opened again with the same settings.
bool VSerial::close() {
  if (!d_->isOpen) return false;
  d_->closeAll();
  // A closed socket line drops its socket object, so a look-up started
  // with it delivers to nobody.
  d_->dropSocket();
  return true;
}

bool VSerial::isOpen() const { return d_->isOpen; }
const std::string& VSerial::errorText() const { return d_->errorText; }
const std::string& VSerial::device() const { return d_->device; }
