/*
 * Lets a test drive modal dialogs, message boxes and opened addresses without a user or a browser.
 * ResearchTest sets up its hooks in SetUp; from then on a modal request goes through answer(),
 * which finds a dialog's handler by caption, or takes a message box reply from a queue, and
 * records what came by. A test therefore fills dialogs and answers before it runs the code that
 * opens a window. LoopbackHttp stands apart: it serves on its own thread and shares its list of
 * request lines under a mutex.
 */
#pragma once
// Shared set-up of the research tests: a program folder of the test's own
// (where "inetres.txt" and "HomePages.txt" live and the fake client library
// is found), a responder that hands each dialog to the test by its caption
// and answers message boxes from a queue, the browser replaced by a list of
// the addresses it was given, and a small HTTP server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/url.h"
#include "support/test_env.h"
#include "rt/zevrt_fixture.h"

namespace research_test {

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

// Answers every request with a fixed status line and records the request
// lines it was sent.
class LoopbackHttp {
 public:
  // Binding and listening happen on the caller's thread, so port() and base() are valid once the
  // constructor returns, and a client can connect even before serve() first reaches accept.
  explicit LoopbackHttp(std::string status = "200 OK") : status_(std::move(status)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
    // getsockname below reads back which one it was.
    a.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0)
      throw std::runtime_error("no loopback listener");
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set before the socket is shut down, so a thread busy with a reply leaves the loop
  // at its next check, while one blocked in accept is woken and returns on the error. The join
  // keeps the members alive until the thread is done with them.
  ~LoopbackHttp() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, because the server thread may append while the test reads.
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buf[1024];
      // A request may arrive in several pieces, so reading goes on until the blank line that ends
      // the headers; a request body is not waited for.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        // Recorded before the reply is sent, so a client that has its answer can count on finding
        // the line in requests(). The scope gives up the lock before the send.
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(head.substr(0, head.find("\r\n")));
      }
      const std::string body = "<html><body>research</body></html>";
      // One connection carries one request, and the header announces the close that follows.
      // MSG_NOSIGNAL below keeps a client that hung up early from ending the test process with
      // SIGPIPE.
      const std::string reply = "HTTP/1.1 " + status_ + "\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::string status_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
};

// A loopback port with nobody listening.
inline int closedPort() {
  // The kernel assigns a free port; the socket never listens and is closed again, so a connection
  // to that number is refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Whether a PNG shows more than one colour.
inline bool showsSomething(const std::string& png) {
  QImage image(QString::fromStdString(png));
  // A picture that cannot be loaded, or is under 50 pixels either way, counts as showing nothing.
  if (image.isNull() || image.width() < 50 || image.height() < 50) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

struct Box {
  std::string text;
  std::string caption;
  UINT style;
};

class ResearchTest : public zevrt_test::ZevRTTest {
 protected:
  void SetUp() override {
    ZevRTTest::SetUp();
    program_ = tmp.file("program");
    std::filesystem::create_directories(program_);
    const std::string exe = platform::dirs::executablePath();
    const std::string bin = exe.substr(0, exe.rfind('/'));
    // The fake library lies next to the test binary; the link makes it appear in the program
    // folder without a copy.
    std::filesystem::create_symlink(bin + "/libFakeClient.so", program_ + "/libFakeClient.so");
    ::setenv("ZEV_PROGRAM_DIR", program_.c_str(), 1);
    responder_ = std::make_unique<platform::ScopedModalResponder>([this](const ModalRequest& r) { return answer(r); });
    opener_ = std::make_unique<platform::ScopedUrlOpener>([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The hooks come down in reverse order of SetUp and before the base class cleans up, since
    // their lambdas use this fixture.
    opener_.reset();
    responder_.reset();
    ZevRTTest::TearDown();
    ::unsetenv("ZEV_PROGRAM_DIR");
  }

  std::string programFile(const std::string& name) const { return program_ + "/" + name; }
  std::string writeProgramFile(const std::string& name, const std::string& content) const {
    return tmp.write("program/" + name, content);
  }
  std::string readProgramFile(const std::string& name) const { return tmp.read("program/" + name); }

  // "inetres.txt" with these services (and a last service when given).
  void writeServices(const std::vector<std::pair<std::string, std::string>>& services, const std::string& last = "") {
    std::string s;
    if (!last.empty()) s += "[Last Internet Search Service]\r\nName = " + last + "\r\n\r\n";
    s += "[Internet Background Page]\r\n";
    for (const auto& [name, url] : services) s += name + " = " + url + "\r\n";
    writeProgramFile("inetres.txt", s);
  }

  INT_PTR answer(const ModalRequest& r) {
    if (r.kind == ModalKind::MessageBox) {
      messages.push_back({r.text, r.caption, r.style});
      // Queued answers are used up first, in order. After that the type bits of the style decide:
      // MB_YESNO with MB_ICONQUESTION is 0x24, masked to 4, and gets IDNO, while a plain MB_OK box
      // gets IDOK.
      if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
      }
      return (r.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    }
    // The object is cast to a DialogSession only once isSession has confirmed it. Other requests
    // fail the test and are cancelled, so the code that asked can go on.
    if (r.kind != ModalKind::Dialog || !DialogSession::isSession(r.object)) {
      ADD_FAILURE() << "unexpected modal request " << platform::modalKindName(r.kind);
      return IDCANCEL;
    }
    auto& session = *static_cast<DialogSession*>(r.object);
    const std::string caption = session.caption();
    shown.push_back(caption);
    auto it = dialogs.find(caption);
    if (it == dialogs.end()) {
      ADD_FAILURE() << "no one expected the dialog " << caption;
      session.end(IDCANCEL);
      return session.answer();
    }
    return it->second(session);
  }

  // Picture of the dialog, checked to show something.
  void picture(DialogSession& s, const std::string& name) {
    const std::string png = zevtest::artifactDir() + "/" + name + ".png";
    EXPECT_TRUE(s.savePng(png)) << name;
    EXPECT_TRUE(showsSomething(png)) << name;
  }

  // Keyed by the exact caption. A handler stays in the map after use, so one entry can answer the
  // same dialog several times.
  std::map<std::string, std::function<INT_PTR(DialogSession&)>> dialogs;
  std::vector<std::string> shown;
  std::vector<Box> messages;
  std::deque<int> answers;
  std::vector<std::string> opened;

 private:
  std::string program_;
  std::unique_ptr<platform::ScopedModalResponder> responder_;
  std::unique_ptr<platform::ScopedUrlOpener> opener_;
};

}  // namespace research_test
