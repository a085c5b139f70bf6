#pragma once
// A listening TCP socket on 127.0.0.1 for the dial status tests (kept apart
// from the socket stand-in's names).
namespace sessiontest {
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  // Closed, its port refuses connections.
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};
}  // namespace sessiontest
