// The mail library "MAPI32.DLL" as the alerts use it: loaded by name,
// logging on, sending and finding the default profile, against real SMTP
// servers (aiosmtpd processes, tests/platform/mail/smtp_peer.py) on
// loopback ports of their own, plain, STARTTLS and SMTPS with authorities
// that the tests make.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mail/mapi.h"
#include "platform/win32/module.h"
#include "support/test_env.h"

// POSIX leaves it to the program to declare this. Passing it to posix_spawnp gives the children
// the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, which Peer relies on while it
// polls for its port file. Binary mode keeps every CR LF as it was written.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A last line without a line feed still counts, and an empty text gives no lines at all. Only the
// line feed is dropped, so a carriage return before it would stay.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The bare name is looked up in PATH by posix_spawnp.
std::string debian_python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Waits for the program to end and returns its exit status, or -1 when it could not be started or
// was ended by a signal. The arguments are taken by value because the spawn call wants writable
// char pointers, which must stay valid until it returns.
int run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test run's certificates, made once.
const std::string& certDir() {
  // Function statics are set up in order on the first call, so the directory exists before the
  // script writes to it, and it stays until the process exits. The script runs once, but its
  // outcome is checked on each call, so every test that needs certificates fails if they could not
  // be made.
  static zevtest::TempDir dir;
  static const bool made = run({"/bin/sh", MAIL_TEST_DIR "/make_certs.sh", dir.path()}) == 0;
  EXPECT_TRUE(made) << "openssl could not make the test certificates";
  return dir.path();
}

// Each character adds six bits, and a byte is taken from the top whenever eight are ready. For
// "QUI=", Q (16) and U (20) give 1044 with 12 bits; shifted right by 4 that is 65, 'A'. I (8) then
// completes 66, 'B', and '=' ends the loop. A character outside the alphabet gives an empty
// result, so ordinary SMTP words decode to nothing.
std::string base64Decode(const std::string& in) {
  static const std::string k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : in) {
    if (c == '=') break;
    const size_t v = k.find(c);
    if (v == std::string::npos) return {};
    value = (value << 6) | static_cast<int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// One aiosmtpd process; killed and reaped by the destructor.
class Peer {
 public:
  explicit Peer(std::vector<std::string> options) {
    // The first argument after the script is the directory where the peer leaves its port,
    // messages, envelopes and transcript. Everything the accessors below report is read back from
    // there.
    std::vector<std::string> argv = {debian_python(), MAIL_TEST_DIR "/smtp_peer.py", out_.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Never the test's own output: a peer outliving a crashed test would
    // keep CTest waiting for the pipe to close.
    const std::string err = out_.file("stderr.txt");
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Bounded wait for the port file.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      // An empty or absent file means that the peer is not ready yet. 200 tries, 50 ms apart, give
      // it about ten seconds.
      const std::string p = readFile(out_.file("port"));
      if (!p.empty())
        port_ = std::stoi(p);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The peer's own error output goes into the failure text, since it is not shown anywhere else.
    EXPECT_NE(port_, 0) << "the SMTP peer did not start: " << readFile(err);
  }
  // The process is waited for in the body, before the members are destroyed, so out_ is removed
  // only when the peer can no longer write into it.
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and reap the same process a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }
  // Messages are numbered from 1, in the order the peer took them.
  std::string message(int n) const { return readFile(out_.file("msg-" + std::to_string(n) + ".eml")); }
  // The sender comes first, then the recipient, one per line.
  std::vector<std::string> envelope(int n) const { return lines(readFile(out_.file("msg-" + std::to_string(n) + ".env"))); }
  // Counts upwards from msg-1 and stops at the first number without a file.
  int messageCount() const {
    int n = 0;
    while (fs::exists(out_.file("msg-" + std::to_string(n + 1) + ".eml"))) ++n;
    return n;
  }
  // A line starts with C for the client or S for the server, then 1 inside TLS or 0 outside it,
  // then the text itself. "C 0 STARTTLS" is thus a client command sent in the clear.
  std::vector<std::string> transcript() const { return lines(readFile(out_.file("transcript.txt"))); }
  // Counts the lines that start with prefix, so "C 1 AUTH" finds logons over TLS only and
  // "CONNECT" finds connections.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : transcript())
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  // Every transcript line that carries the password, plain or in base64,
  // must be a client line inside TLS that belongs to the AUTH exchange.
  void expectPasswordOnlyInAuthOverTls(const std::string& password) const {
    const std::vector<std::string> t = transcript();
    bool inAuth = false;
    for (const std::string& l : t) {
      if (l.rfind("C ", 0) == 0) {
        // Skips the four characters of "C 1 " or "C 0 ".
        const std::string cmd = l.substr(4);
        // This must come before the password check, as the credentials may stand on the AUTH line
        // itself.
        if (cmd.rfind("AUTH", 0) == 0) inAuth = true;
        bool carries = cmd.find(password) != std::string::npos;
        std::istringstream words(cmd);
        // Each word is decoded on its own, because the base64 may follow a command. The password
        // is searched for rather than compared, since a PLAIN response also holds the user name in
        // the same word.
        for (std::string w; words >> w;)
          if (base64Decode(w).find(password) != std::string::npos) carries = true;
        if (carries) {
          EXPECT_TRUE(inAuth) << "password outside the AUTH exchange: " << l;
          EXPECT_EQ(l.rfind("C 1 ", 0), 0u) << "password outside TLS: " << l;
        }
      } else if (l.rfind("S ", 0) == 0 && l.substr(4, 3) != "334") {
        // Reply 334 asks the client to go on with the exchange; any other server reply ends it. A
        // password sent after that counts as outside.
        inAuth = false;
      }
    }
  }

 private:
  zevtest::TempDir out_;
  pid_t pid_ = 0;
  int port_ = 0;
};


// A server that never greets: the kernel completes the connection on the
// listening socket, and nobody ever answers on it (aiosmtpd always greets).
class SilentListener {
 public:
  // sin_port stays 0, which lets the kernel choose a free port; getsockname then tells which one.
  // Tests running side by side therefore do not compete for a fixed number.
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port with nobody listening: a silent listener's, once it has closed.
int deadPort() { return SilentListener().port(); }

// An IPv4 address of this machine that is not loopback; else a documentation
// address (nothing answers there, and nothing must be tried).
std::string nonLoopbackAddress() {
  std::string found = "192.0.2.1";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    found = buf;
    break;
  }
  // The loop leaves by break when it finds an address, so the list is freed here on both paths.
  freeifaddrs(list);
  return found;
}

// The header lines of a message (up to the empty line), and its body.
std::vector<std::string> headerLines(const std::string& msg) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < msg.size()) {
    // A line end found right at pos is the empty line that closes the headers. Folded headers are
    // not joined: a continuation line would be an entry of its own.
    const size_t end = msg.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    out.push_back(msg.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// The first empty line ends the headers, so later empty lines belong to the body. A message
// without one has an empty body here.
std::string body(const std::string& msg) {
  const size_t at = msg.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : msg.substr(at + 4);
}

// Returns the first header of that name, matched by case, without the "Name: " part. An absent
// header and an empty one both give an empty string.
std::string header(const std::string& msg, const std::string& name) {
  for (const std::string& l : headerLines(msg))
    if (l.rfind(name + ": ", 0) == 0) return l.substr(name.size() + 2);
  return {};
}

// Whether text has the shape of pattern: '9' a digit, 'A' an upper-case and
// 'a' a lower-case letter, 'S' a sign, anything else itself.
bool fitsPattern(const std::string& text, const std::string& pattern) {
  // Equal lengths are required first, which also keeps pattern[i] in range below. "Mon, 05 Feb
  // 2024 09:30:00 +0000" fits the date pattern that the delivery test uses.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], p = pattern[i];
    const bool ok = p == '9'   ? (c >= '0' && c <= '9')
                    : p == 'A' ? (c >= 'A' && c <= 'Z')
                    : p == 'a' ? (c >= 'a' && c <= 'z')
                    : p == 'S' ? (c == '+' || c == '-')
                               : c == p;
    if (!ok) return false;
  }
  return true;
}

// Sent as the originator's name, which is expected to turn up quoted in the From header.
const char* kTitle = "ZEV for Windows";
// Searched for in the log and in the peers' transcripts. The profile case with a password line
// repeats this literal, so change both together, or TearDown no longer notices if that line is
// logged.
const char* kPassword = "s3cret-Pa55";

// The tests call the library through pointers looked up by name, as a program that loads it at run
// time does. The log hook collects what the library reports, and the profile file is written under
// the temporary directory that the base class provides.
class MapiTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    module_ = LoadLibrary("MAPI32.DLL");
    // An ASSERT in SetUp keeps the test body from running, so no test calls through a null
    // pointer.
    ASSERT_NE(module_, nullptr) << platform::win32::lastLoadError();
    initialize = procAddress<LPMAPIINITIALIZE>(module_, "MAPIInitialize");
    uninitialize = procAddress<LPMAPIUNINITIALIZE>(module_, "MAPIUninitialize");
    adminProfiles = procAddress<LPMAPIADMINPROFILES>(module_, "MAPIAdminProfiles");
    freeProws = procAddress<LPFREEPROWS>(module_, "FreeProws");
    logon = procAddress<LPMAPILOGON>(module_, "MAPILogon");
    sendMail = procAddress<LPMAPISENDMAIL>(module_, "MAPISendMail");
    logoff = procAddress<LPMAPILOGOFF>(module_, "MAPILogoff");
    ASSERT_TRUE(initialize && uninitialize && adminProfiles && freeProws && logon && sendMail && logoff);
  }
  void TearDown() override {
    // Whatever a test does, the log lines it still holds at its end must not contain the password.
    for (const std::string& l : log_) EXPECT_EQ(l.find(kPassword), std::string::npos) << l;
    if (module_) FreeLibrary(module_);
    IsolatedTest::TearDown();
  }

  // Replaces the whole file, so a test that needs two profiles must write both in one call.
  void writeProfiles(const std::string& text) { tmp.write("windows/mail.ini", text); }

  // One profile "Alerts", the default, towards the peer.
  void writeProfile(int port, const std::string& security, const std::string& extra = {},
                    const std::string& server = "127.0.0.1") {
    // extra comes last so that its lines still belong to [Alerts]. It must consist of complete
    // lines, each with its line feed.
    writeProfiles("[Alerts]\nserver = " + server + "\nport = " + std::to_string(port) + "\nsecurity = " + security +
                  "\nsender = alerts@zev.test\ndefault = yes\n" + extra);
  }

  ULONG logOn(const char* profile, const char* password, LHANDLE* session) {
    // MAPI takes char pointers that are not const, so the texts are copied into strings of our
    // own, which live until the call returns.
    std::string p = profile, w = password;
    return logon(0, p.data(), w.data(), MAPI_NEW_SESSION, 0, session);
  }

  // A message as the e-mail alert fills it.
  ULONG sendAlert(LHANDLE session, const std::string& recipient, const std::string& note,
                  const std::string& subject = "Alert Message") {
    std::string to = recipient, text = note, subj = subject, title = kTitle;
    MapiRecipDesc orig{0, MAPI_ORIG, title.data(), nullptr, 0, nullptr};
    MapiRecipDesc recip{0, MAPI_TO, to.data(), nullptr, 0, nullptr};
    MapiMessage m{};
    m.lpszSubject = subj.data();
    m.lpszNoteText = text.data();
    m.flFlags = MAPI_UNREAD;
    m.lpOriginator = &orig;
    m.nRecipCount = 1;
    m.lpRecips = &recip;
    return sendMail(session, 0, &m, 0, 0);
  }

  // GetDefaultMAPIProfile as the alerts write it.
  std::string defaultProfile() {
    // Each step runs only if the one before succeeded, and each object is released on the way out.
    // Any failure gives an empty name, just as a table without profiles does.
    if (FAILED(initialize(nullptr))) return {};
    std::string name;
    IProfAdmin* admin = nullptr;
    if (SUCCEEDED(adminProfiles(0, &admin))) {
      IMAPITable* table = nullptr;
      if (SUCCEEDED(admin->GetProfileTable(0, &table))) {
        SPropValue value{};
        value.ulPropTag = PR_DEFAULT_PROFILE;
        value.Value.b = 1;
        // Asks for the row whose PR_DEFAULT_PROFILE equals true.
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {RELOP_EQ, PR_DEFAULT_PROFILE, &value};
        HRESULT hr = table->FindRow(&r, BOOKMARK_BEGINNING, 0);
        // When no row is marked as the default, a search without a restriction settles for the
        // first row.
        if (FAILED(hr)) hr = table->FindRow(nullptr, BOOKMARK_BEGINNING, 0);
        SRowSet* rows = nullptr;
        // QueryRows reads from the row where FindRow left the table's position, so the two calls
        // must keep this order.
        if (SUCCEEDED(hr) && SUCCEEDED(table->QueryRows(1, 0, &rows)) && rows) {
          // The name is copied into the string before freeProws gives back the memory it points
          // to.
          if (rows->cRows == 1 && rows->aRow[0].cValues >= 1) name = rows->aRow[0].lpProps[0].Value.lpszA;
          freeProws(rows);
        }
        table->Release();
      }
      admin->Release();
    }
    // Pairs with the initialize that succeeded above, and comes after the table and the admin
    // object are released.
    uninitialize();
    return name;
  }

  bool logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Used as the message of failed checks, and compared with an empty string where nothing may be
  // logged.
  std::string logText() const {
    std::string all;
    for (const std::string& l : log_) all += l + "\n";
    return all;
  }

  std::vector<std::string> log_;
  // The hook writes to log_, so it is declared after it: members are destroyed in reverse, and the
  // hook is gone before the vector is.
  platform::mail::ScopedLogHook hook_{[this](const std::string& l) { log_.push_back(l); }};
  HMODULE module_ = nullptr;
  LPMAPIINITIALIZE initialize = nullptr;
  LPMAPIUNINITIALIZE uninitialize = nullptr;
  LPMAPIADMINPROFILES adminProfiles = nullptr;
  LPFREEPROWS freeProws = nullptr;
  LPMAPILOGON logon = nullptr;
  LPMAPISENDMAIL sendMail = nullptr;
  LPMAPILOGOFF logoff = nullptr;
};

TEST_F(MapiTest, LoadedByNameIsTheLibraryTheTestLinks) {
  // Equal addresses show that loading by name gives the copy that the test is linked with, not a
  // second one with state of its own.
  EXPECT_EQ(reinterpret_cast<void*>(sendMail), reinterpret_cast<void*>(&MAPISendMail));
  EXPECT_EQ(platform::win32::libraryFileFor("MAPI32.DLL").substr(platform::win32::libraryFileFor("MAPI32.DLL").rfind('/')),
            "/libMAPI32.so");
}

TEST_F(MapiTest, OneSendDeliversOneMessage) {
  Peer peer({});
  writeProfile(peer.port(), "none");
  LHANDLE session = 0;
  ASSERT_EQ(logOn("Alerts", "", &session), SUCCESS_SUCCESS) << logText();
  EXPECT_NE(session, 0u);
  // The second line of the note starts with a dot, which SMTP gives a special meaning, to exercise
  // the dot stuffing checked at the end.
  ASSERT_EQ(sendAlert(session, "trader@example.test", "Close above 10\r\n.5 over the band\r\nZEV"), SUCCESS_SUCCESS)
      << logText();
  EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);

  ASSERT_EQ(peer.messageCount(), 1);
  EXPECT_EQ(peer.envelope(1), (std::vector<std::string>{"alerts@zev.test", "trader@example.test"}));
  const std::string msg = peer.message(1);
  EXPECT_EQ(header(msg, "From"), "\"ZEV for Windows\" <alerts@zev.test>");
  EXPECT_EQ(header(msg, "To"), "<trader@example.test>");
  EXPECT_EQ(header(msg, "Subject"), "Alert Message");
  EXPECT_TRUE(fitsPattern(header(msg, "Date"), "Aaa, 99 Aaa 9999 99:99:99 S9999")) << header(msg, "Date");
  // The id must be '<', then only hexadecimal digits and dots, then "@zev.test>". That ending has
  // 10 characters, so the first other character from position 1 on has to be the '@' at size - 10.
  const std::string id = header(msg, "Message-ID");
  EXPECT_TRUE(id.size() > 12 && id.front() == '<' && id.substr(id.size() - 10) == "@zev.test>" &&
              id.find_first_not_of("0123456789abcdef.", 1) == id.size() - 10)
      << id;
  EXPECT_EQ(header(msg, "Content-Type"), "text/plain; charset=UTF-8");
  // The note had no line end after its last line; the message arrives with one.
  EXPECT_EQ(body(msg), "Close above 10\r\n.5 over the band\r\nZEV\r\n");
  // CR LF everywhere: no bare line feed or carriage return.
  for (size_t i = 0; i < msg.size(); ++i) {
    if (msg[i] == '\n') {
      EXPECT_TRUE(i > 0 && msg[i - 1] == '\r') << "bare LF at " << i;
    }
    if (msg[i] == '\r') {
      EXPECT_TRUE(i + 1 < msg.size() && msg[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  // The dot line was stuffed on the wire and arrives as written.
  bool stuffed = false;
  // SMTP doubles a dot at the start of a line, so ".5" travels as "..5", and the server takes the
  // extra dot off again.
  for (const std::string& l : peer.transcript()) stuffed = stuffed || l == "C 0 ..5 over the band";
  EXPECT_TRUE(stuffed);
}

TEST_F(MapiTest, TwoSendsInOneSessionLogOnOnceOverOneConnection) {
  Peer peer({"--tls", "starttls", "--cert", certDir() + "/server.pem", "--key", certDir() + "/server.key", "--auth",
             std::string("alice:") + kPassword});
  writeProfile(peer.port(), "starttls", "user = alice\nca = " + certDir() + "/ca.pem\n");
  LHANDLE session = 0;
  ASSERT_EQ(logOn("Alerts", kPassword, &session), SUCCESS_SUCCESS) << logText();
  EXPECT_EQ(sendAlert(session, "trader@example.test", "first"), SUCCESS_SUCCESS) << logText();
  EXPECT_EQ(sendAlert(session, "Pat Trader <pat@example.test>", "second"), SUCCESS_SUCCESS) << logText();
  EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);
  // A closed handle stays invalid, for a second logoff as well as for a send.
  EXPECT_EQ(logoff(session, 0, 0, 0), MAPI_E_INVALID_SESSION);
  EXPECT_EQ(sendAlert(session, "trader@example.test", "third"), MAPI_E_INVALID_SESSION);

  ASSERT_EQ(peer.messageCount(), 2);
  // The name and the address are separated: the header shows the name in quotes, while the
  // envelope carries the bare address.
  EXPECT_EQ(header(peer.message(2), "To"), "\"Pat Trader\" <pat@example.test>");
  EXPECT_EQ(peer.envelope(2).back(), "pat@example.test");
  // One connection and one AUTH for two DATA commands: the session keeps its connection open from
  // logon to logoff.
  EXPECT_EQ(peer.count("CONNECT"), 1);
  EXPECT_EQ(peer.count("C 1 AUTH"), 1);
  EXPECT_EQ(peer.count("C 0 AUTH"), 0);
  EXPECT_EQ(peer.count("C 1 DATA"), 2);
  peer.expectPasswordOnlyInAuthOverTls(kPassword);
}

TEST_F(MapiTest, SessionsAreLimitedAndAnEmptyNameTakesTheDefaultProfile) {
  Peer peer({});
  // The first profile points to a port where nobody listens. If the empty name took the first
  // profile instead of the marked one, the logon would fail.
  writeProfiles("[Other]\nserver = 127.0.0.1\nport = " + std::to_string(deadPort()) +
                "\nsecurity = none\nsender = o@zev.test\n[Alerts]\nserver = 127.0.0.1\nport = " +
                std::to_string(peer.port()) + "\nsecurity = none\nsender = alerts@zev.test\ndefault = yes\n");
  std::vector<LHANDLE> open(MAPI_MAX_SESSIONS);
  for (LHANDLE& s : open) ASSERT_EQ(logOn("", "", &s), SUCCESS_SUCCESS) << logText();
  LHANDLE extra = 0;
  // The refusal leaves the handle at 0 and, by the count of connections below, happens without
  // contacting the server.
  EXPECT_EQ(logOn("", "", &extra), MAPI_E_TOO_MANY_SESSIONS);
  EXPECT_EQ(extra, 0u);
  EXPECT_EQ(sendAlert(open.back(), "trader@example.test", "Alert text"), SUCCESS_SUCCESS) << logText();
  for (LHANDLE s : open) EXPECT_EQ(logoff(s, 0, 0, 0), SUCCESS_SUCCESS);
  // Logging off gives the places back, so a new logon works again.
  EXPECT_EQ(logOn("", "", &extra), SUCCESS_SUCCESS);
  logoff(extra, 0, 0, 0);
  // One connection for each session opened at first, plus the one after the logoffs.
  EXPECT_EQ(peer.count("CONNECT"), MAPI_MAX_SESSIONS + 1);
  EXPECT_EQ(peer.messageCount(), 1);
}

// The password is the same for all cases; a case that needs it refused gives the peer a different
// one. logWords is a part of the log line that must explain the failure, so a right code for the
// wrong reason does not pass.
struct FailureCase {
  const char* what;
  std::vector<std::string> peerOptions;  // empty: nobody listens; {"silent"}: SilentListener
  const char* security;
  const char* user;
  const char* profile;  // the name given to MAPILogon
  const char* recipient;
  bool atLogon;  // the failure comes at logon (else at the send)
  ULONG expected;
  const char* logWords;
};

TEST_F(MapiTest, FailuresGiveTheirResultCodes) {
  const std::string pw = std::string("alice:") + kPassword;
  const std::string cert = certDir() + "/server.pem", key = certDir() + "/server.key";
  const std::vector<FailureCase> cases = {
      {"unknown profile", {}, "none", "", "Nobody", "", true, MAPI_E_LOGON_FAILURE, "no mail profile \"Nobody\""},
      {"AUTH refused", {"--tls", "smtps", "--cert", cert, "--key", key, "--auth", "alice:other"}, "smtps", "alice",
       "Alerts", "", true, MAPI_E_LOGON_FAILURE, "refused the user name or password"},
      {"RCPT refused", {"--refuse", "trader@example.test"}, "none", "", "Alerts", "trader@example.test", false,
       MAPI_E_UNKNOWN_RECIPIENT, "refused a recipient (reply 550)"},
      {"closed during DATA", {"--close-in-data"}, "none", "", "Alerts", "trader@example.test", false, MAPI_E_FAILURE,
       "sending on 127.0.0.1"},
      {"no listener", {}, "none", "", "Alerts", "", true, MAPI_E_FAILURE, "logon on 127.0.0.1"},
      {"a server that never answers", {"silent"}, "none", "", "Alerts", "", true, MAPI_E_FAILURE, "did not answer in time"},
      {"recipient is no address", {"--tls", "smtps", "--cert", cert, "--key", key, "--auth", pw}, "smtps", "alice",
       "Alerts", "Trader Joe", false, MAPI_E_UNKNOWN_RECIPIENT, "\"Trader Joe\" is not an address"},
      {"STARTTLS required, not offered", {"--auth", pw}, "starttls", "alice", "Alerts", "", true, MAPI_E_FAILURE,
       "does not offer STARTTLS"},
      {"plain-text password off loopback", {"--host", "0.0.0.0", "--auth", pw}, "none", "alice", "Alerts", "", true,
       MAPI_E_LOGON_FAILURE, "would send the password in plain text"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Lines from the case before could otherwise satisfy logged() for this one.
    log_.clear();
    std::unique_ptr<Peer> peer;
    std::unique_ptr<SilentListener> silent;
    // Three kinds of server: one that accepts and stays silent, a real peer, or none at all, in
    // which case the profile gets a dead port.
    if (c.peerOptions == std::vector<std::string>{"silent"})
      silent = std::make_unique<SilentListener>();
    else if (!c.peerOptions.empty())
      peer = std::make_unique<Peer>(c.peerOptions);
    // The choice depends on the wording of the entry's name, so renaming that entry would quietly
    // turn it into a loopback case.
    const bool offLoopback = std::string(c.what).find("off loopback") != std::string::npos;
    std::string extra = "ca = " + certDir() + "/ca.pem\n";
    if (*c.user) extra += std::string("user = ") + c.user + "\n";
    writeProfile(peer ? peer->port() : silent ? silent->port() : deadPort(), c.security, extra,
                 offLoopback ? nonLoopbackAddress() : std::string(c.security) == "none" ? "127.0.0.1" : "localhost");
    // Starts non-zero so that the check for 0 proves that a failed logon writes the handle.
    LHANDLE session = 7;
    const ULONG rc = logOn(c.profile, kPassword, &session);
    if (c.atLogon) {
      EXPECT_EQ(rc, c.expected) << logText();
      EXPECT_EQ(session, 0u);
    } else {
      ASSERT_EQ(rc, SUCCESS_SUCCESS) << logText();
      EXPECT_EQ(sendAlert(session, c.recipient, "Alert text"), c.expected) << logText();
      // A failed send leaves the session open; it still has to be logged off, and that must work.
      EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);
    }
    EXPECT_TRUE(logged(c.logWords)) << logText();
    if (peer) {
      // None of these failures may leave a delivered message behind, not even the connection that
      // is cut during DATA.
      EXPECT_EQ(peer->messageCount(), 0);
      EXPECT_EQ(peer->count("C 0 AUTH"), 0);
      peer->expectPasswordOnlyInAuthOverTls(kPassword);
      if (offLoopback) {
        // The plain-text password is refused before connecting, not merely before AUTH.
        EXPECT_EQ(peer->count("CONNECT"), 0);
      }
      if (std::string(c.recipient) == "Trader Joe") {
        // A recipient without an address is found before MAIL is sent, so the server never sees
        // the start of a message.
        EXPECT_EQ(peer->count("C 1 MAIL"), 0);
      }
    }
  }
}

// authority is the name, without ".pem", of the file in certDir() that the profile trusts. Only
// "ca" is expected to vouch for the server's certificate.
struct TlsCase {
  const char* security;
  const char* authority;
  ULONG expected;
};

TEST_F(MapiTest, StartTlsAndSmtpsDeliverOnlyWithTheirAuthority) {
  const std::vector<TlsCase> cases = {
      {"starttls", "ca", SUCCESS_SUCCESS},
      {"smtps", "ca", SUCCESS_SUCCESS},
      {"starttls", "other", MAPI_E_FAILURE},
      {"smtps", "other", MAPI_E_FAILURE},
  };
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(std::string(c.security) + " with " + c.authority);
    log_.clear();
    Peer peer({"--tls", c.security, "--cert", certDir() + "/server.pem", "--key", certDir() + "/server.key", "--auth",
               std::string("alice:") + kPassword});
    writeProfile(peer.port(), c.security, "user = alice\nca = " + certDir() + "/" + c.authority + ".pem\n", "localhost");
    LHANDLE session = 0;
    const ULONG rc = logOn("Alerts", kPassword, &session);
    if (c.expected == SUCCESS_SUCCESS) {
      ASSERT_EQ(rc, SUCCESS_SUCCESS) << logText();
      EXPECT_EQ(sendAlert(session, "trader@example.test", "Alert text"), SUCCESS_SUCCESS) << logText();
      EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);
      EXPECT_EQ(peer.messageCount(), 1);
      EXPECT_EQ(peer.count("C 1 AUTH"), 1);
    } else {
      EXPECT_EQ(rc, c.expected) << logText();
      // MAPI_E_FAILURE covers many causes, so the log has to show that the certificate was the
      // reason.
      EXPECT_TRUE(logged("certificate")) << logText();
      EXPECT_EQ(peer.messageCount(), 0);
      // An unverified server must not be offered the credentials, whether inside TLS or outside
      // it.
      EXPECT_EQ(peer.count("C 1 AUTH") + peer.count("C 0 AUTH"), 0);
    }
    if (std::string(c.security) == "starttls") {
      // Holds for the refused authority too: the upgrade is asked for in the clear first, and the
      // certificate is judged after that.
      EXPECT_EQ(peer.count("C 0 STARTTLS"), 1);
    }
    peer.expectPasswordOnlyInAuthOverTls(kPassword);
  }
}

struct ProfileCase {
  const char* what;
  const char* file;  // null: no profile file
  const char* expected;
  const char* logWords;  // null: nothing logged
};

TEST_F(MapiTest, TheDefaultProfileComesFromTheProfileTable) {
  // A faulty line or profile empties the whole table: with [First] lacking its sender, the sound
  // [Second] is not offered either. A password line is milder: it is reported and ignored, and the
  // profile stays usable.
  const std::vector<ProfileCase> cases = {
      {"no file", nullptr, "", nullptr},
      {"the marked default",
       "; mail accounts\n[First]\nserver = a.test\nsender = a@a.test\n\n[Second]\nserver = b.test\nsender = "
       "b@b.test\ndefault = yes\n",
       "Second", nullptr},
      {"no default: the first row", "[First]\nserver = a.test\nsender = a@a.test\n[Second]\nserver = b.test\nsender = b@b.test\n",
       "First", nullptr},
      {"a byte-order mark and CR LF line ends", "\xEF\xBB\xBF[First]\r\nserver = a.test\r\nsender = a@a.test\r\n",
       "First", nullptr},
      {"a line that does not parse", "[First]\nserver = a.test\nsender a@a.test\n", "", "mail.ini line 3: a line without '='"},
      {"a profile without sender", "[First]\nserver = a.test\n[Second]\nserver = b.test\nsender = b@b.test\n", "",
       "mail.ini line 1: the profile \"First\" names no sender"},
      {"a bad security", "[First]\nserver = a.test\nsender = a@a.test\nsecurity = tls\n", "",
       "mail.ini line 4: security must be"},
      {"a password in the file", "[First]\nserver = a.test\nsender = a@a.test\npassword = s3cret-Pa55\n", "First",
       "mail.ini line 4: a password in the profile file is ignored"},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    // Without this the "no file" case, or one repeated under a different order, would read the
    // file of the case before.
    fs::remove(tmp.file("windows/mail.ini"));
    if (c.file) writeProfiles(c.file);
    EXPECT_EQ(defaultProfile(), c.expected);
    if (c.logWords) {
      EXPECT_TRUE(logged(c.logWords)) << logText();
    } else {
      // Compared with an empty string, so an unexpected warning about a sound file fails the case.
      EXPECT_EQ(logText(), "");
    }
  }
}

TEST_F(MapiTest, TheProfileTableNeedsInitializing) {
  // A made-up pointer that is never followed; it only shows that the call sets the result to null
  // when it fails.
  IProfAdmin* admin = reinterpret_cast<IProfAdmin*>(1);
  EXPECT_EQ(adminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
  EXPECT_EQ(admin, nullptr);
}

struct InjectionCase {
  const char* what;
  const char* recipient;
  const char* subject;
  ULONG expected;
};

// A line break in the recipient refuses the send, while one in the subject lets the message go out
// with the break gone, so that "Bcc:" cannot begin a line of its own.
TEST_F(MapiTest, LineBreaksInRecipientOrSubjectAddNoHeader) {
  Peer peer({});
  writeProfile(peer.port(), "none");
  const std::vector<InjectionCase> cases = {
      {"recipient", "trader@example.test\r\nBcc: spy@example.test", "Alert Message", MAPI_E_UNKNOWN_RECIPIENT},
      {"recipient name", "Trader\r\nBcc: spy@example.test <trader@example.test>", "Alert Message",
       MAPI_E_UNKNOWN_RECIPIENT},
      {"subject", "trader@example.test", "Alert\r\nBcc: spy@example.test", SUCCESS_SUCCESS},
      {"subject with a bare line feed", "trader@example.test", "Alert\nBcc: spy@example.test\r\n", SUCCESS_SUCCESS},
  };
  // One session serves all the cases, so the refused sends must leave it fit for the ones that
  // follow.
  LHANDLE session = 0;
  ASSERT_EQ(logOn("Alerts", "", &session), SUCCESS_SUCCESS) << logText();
  int delivered = 0;
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sendAlert(session, c.recipient, "Alert text", c.subject), c.expected) << logText();
    if (c.expected != SUCCESS_SUCCESS) continue;
    ++delivered;
    // Only accepted cases raise the count, so delivered is also the number of the newest message.
    ASSERT_EQ(peer.messageCount(), delivered);
    const std::string msg = peer.message(delivered);
    int subjects = 0;
    for (const std::string& l : headerLines(msg)) {
      EXPECT_NE(l.rfind("Bcc", 0), 0u) << l;
      if (l.rfind("Subject:", 0) == 0) ++subjects;
    }
    EXPECT_EQ(subjects, 1);
    // The envelope decides who receives the mail, so it is checked as well as the headers.
    EXPECT_EQ(peer.envelope(delivered), (std::vector<std::string>{"alerts@zev.test", "trader@example.test"}));
  }
  EXPECT_EQ(peer.messageCount(), 2);
  EXPECT_EQ(peer.count("C 0 RCPT TO:<spy"), 0);
  logoff(session, 0, 0, 0);
}

TEST_F(MapiTest, SingleByteTextsArriveAsUtf8) {
  Peer peer({});
  writeProfile(peer.port(), "none");
  LHANDLE session = 0;
  ASSERT_EQ(logOn("Alerts", "", &session), SUCCESS_SUCCESS) << logText();
  // Windows-1252: the euro sign and e acute.
  ASSERT_EQ(sendAlert(session, "trader@example.test", "Price \x80 5 caf\xE9", "Caf\xE9 alert"), SUCCESS_SUCCESS)
      << logText();
  logoff(session, 0, 0, 0);
  const std::string msg = peer.message(1);
  const std::string subject = header(msg, "Subject");
  ASSERT_EQ(subject.rfind("=?UTF-8?B?", 0), 0u) << subject;
  // The prefix "=?UTF-8?B?" takes 10 characters and the closing "?=" takes 2, hence the 12. The
  // subject is short enough to fit in one encoded word.
  EXPECT_EQ(base64Decode(subject.substr(10, subject.size() - 12)), "Caf\xC3\xA9 alert");
  EXPECT_EQ(header(msg, "Content-Transfer-Encoding"), "quoted-printable");
  // Byte 80 becomes the three UTF-8 bytes E2 82 AC and byte E9 becomes C3 A9, each written as '='
  // and two digits.
  EXPECT_EQ(body(msg), "Price =E2=82=AC 5 caf=C3=A9\r\n");
}

}  // namespace
