// The socket kind of the line object, on ZEVSOK32's socket object. Apart
// from the serial line's file because the Windows names of the socket layer
// clash with the POSIX socket headers there.
#include "platform/sock/zevsok32.h"
#include "platform/vclwin/vserial_impl.h"

using namespace vserial_detail;

// Defined here because vserial_impl.h only forward-declares CWinsock: the delete needs the
// complete type that zevsok32.h gives, or the destructor would not run.
void vserial_detail::WinsockDeleter::operator()(CWinsock* s) const { delete s; }


bool VSerial::Impl::openSocket(int port) {
  sock.reset(new CWinsock());
  int e = sock->create(hwnd, kSocket,
                       winsock::FD_READ | winsock::FD_WRITE | winsock::FD_CONNECT | winsock::FD_CLOSE);
  if (e) {
    lastError = e;
    sock.reset();
    return fail("cannot make a socket: error " + std::to_string(e));
  }
  defaultPort = static_cast<uint16_t>(port);
  device.clear();
  return true;
}

void VSerial::Impl::readSocket() {
  std::weak_ptr<bool> guard = alive;
  char chunk[16384];
  for (;;) {
    uint32_t room = takeRoom();
    if (room == 0) return;
    int n = sock->recv(chunk, static_cast<int>(room < sizeof chunk ? room : sizeof chunk));
    if (n <= 0) return;  // recv armed the next FD_READ; FD_CLOSE tells the end
    in.append(chunk, static_cast<size_t>(n));
    // deliver() runs client code that may free or close the line. The guard is tested before
    // isOpen because isOpen itself lies in the freed object.
    if (!deliver() || guard.expired() || !isOpen) return;
  }
}

void VSerial::Impl::socketEvent(WORD event, WORD error) {
  std::weak_ptr<bool> guard = alive;
  switch (event) {
    case winsock::FD_CONNECT:
      lastError = error;
      connected = error == 0;
      // Set on failure too, so that a caller waiting for the flag gets an end either way; the code
      // is in lastError by then. The pointer is then dropped, so the caller's variable is written
      // once.
      if (done) *done = 1;
      done = nullptr;
      if (connected) fire(onCarrier, 1);
      break;
    case winsock::FD_READ:
      readSocket();
      break;
    case winsock::FD_WRITE:
      flushOut();
      break;
    case winsock::FD_CLOSE: {
      // Bytes that came before the close are delivered first, as far as the input buffer has room,
      // so the client sees its data before carrier 0.
      readSocket();
      if (guard.expired() || !isOpen) return;
      lastError = error ? error : winsock::WSAESHUTDOWN;
      bool was = connected;
      connected = false;
      if (was && !fire(onCarrier, 0)) return;
      if (!isOpen) return;
      fire(onError, lastError);
      break;
    }
    default: break;
  }
}


int VSerial::connect(const CSockAddr& address, int* done) {
  if (d_->kind != KindSocket || !d_->isOpen || !d_->sock) return d_->lastError = winsock::WSAENOTSOCK;
  uint16_t port = address.Port() ? address.Port() : d_->defaultPort;
  if (done) *done = 0;
  d_->done = done;
  d_->connected = false;
  int e = d_->sock->connect(address.Addr(), port);
  d_->lastError = e;
  // Only a connection under way keeps the caller's flag. With any other code the flag stays 0 and
  // no later event writes through the pointer.
  if (e != winsock::WSAEWOULDBLOCK) d_->done = nullptr;
  return e;
}


void VSerial::Impl::socketMessage(WPARAM w, LPARAM l) {
  if (!sock) return;
  // An event that carries another handle, such as one still queued for an earlier socket, is
  // dropped. A zero w names no socket and just reads on.
  if (w == static_cast<WPARAM>(sock->handle()))
    socketEvent(winsock::WSAGETSELECTEVENT(l), winsock::WSAGETSELECTERROR(l));
  else if (w == 0)
    readSocket();
}

int VSerial::Impl::socketSend(const char* data, size_t n) {
  return sock ? sock->send(data, static_cast<int>(n)) : -1;
}

void VSerial::Impl::closeSocket() {
  if (sock) sock->close();
}

void VSerial::Impl::dropSocket() { sock.reset(); }

CWinsock* VSerial::socket() const { return d_->sock.get(); }
