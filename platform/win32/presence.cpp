// The presence files: <runtime folder>/windows/<pid>.lst, rewritten whole on
// every change:
//   zev-windows 1
//   <pid> <process start time>
//   <handle in hex> TAB <class> TAB <title>     (one line per window)
// with backslash, tab and line breaks escaped. The start time (from /proc)
// tells a reused process id from the process that wrote the file.
#include "platform/win32/presence.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "platform/win32/presence_impl.h"

namespace platform::presence {
namespace {

constexpr uintptr_t kForeignTag = uintptr_t{1} << 62;
constexpr char kHeader[] = "zev-windows 1";

struct Own {
  uint32_t handle;
  std::string className;
  std::string title;
};

struct State {
  std::mutex m;
  std::vector<Own> windows;
  bool exitHook = false;
  std::string listedIn;  // the folder this process's listing was last written to
};

State& st() {
  static State* s = new State;
  return *s;
}

// A folder of ours: created when missing, refused when someone else owns
// it or others may write into it.
bool privateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat s;
  if (::lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return false;
  if (s.st_uid != ::getuid()) return false;
  if (s.st_mode & 0022) return false;
  return true;
}

}  // namespace

std::string detail::windowsFolder() {
  const std::string root = runtimeDirectory();
  if (root.empty()) return {};
  const std::string dir = root + "/windows";
  return privateFolder(dir) ? dir : std::string();
}

namespace {

// Fields 3 (the state) and 22 (the start time) of /proc/<pid>/stat.
bool procStat(uint32_t pid, char* state, uint64_t* started) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return false;
    if (i == 3) *state = field.empty() ? '?' : field[0];
  }
  *started = std::strtoull(field.c_str(), nullptr, 10);
  return true;
}

}  // namespace

uint64_t detail::startTime(uint32_t pid) {
  char state = 0;
  uint64_t started = 0;
  return procStat(pid, &state, &started) ? started : 0;
}

bool detail::alive(uint32_t pid, uint64_t started) {
  if (pid == 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  char state = 0;
  uint64_t now = 0;
  if (!procStat(pid, &state, &now)) return true;
  // A process that ended but is not reaped yet answers nothing any more.
  if (state == 'Z' || state == 'X') return false;
  return started == 0 || now == started;
}

namespace {

using detail::alive;
using detail::startTime;
using detail::windowsFolder;

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

std::string ownFile(const std::string& dir) { return dir + "/" + std::to_string(::getpid()) + ".lst"; }

void atExit() {
  withdrawAll();
  detail::unlisten();
}

// Under the lock.
void rewriteLocked() {
  // With nothing left to list the file goes from where it was written, and
  // no folder is made for it: at exit the runtime folder may be gone.
  if (st().windows.empty()) {
    if (!st().listedIn.empty()) ::unlink(ownFile(st().listedIn).c_str());
    st().listedIn.clear();
    return;
  }
  const std::string dir = windowsFolder();
  if (dir.empty()) return;
  if (!st().exitHook) {
    st().exitHook = true;
    std::atexit(atExit);
  }
  // Listening first: a listing names a process that can be reached.
  detail::listen(dir);
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  // The process's own start never changes (a fork gets its own id).
  static uint32_t startedPid = 0;
  static uint64_t started = 0;
  if (startedPid != pid) {
    started = startTime(pid);
    startedPid = pid;
  }
  std::ostringstream out;
  out << kHeader << '\n' << pid << ' ' << started << '\n';
  for (const Own& w : st().windows)
    out << std::hex << w.handle << std::dec << '\t' << escape(w.className) << '\t' << escape(w.title) << '\n';
  // A failed write leaves the previous listing; look-up is best effort.
  // Replaced whole without waiting for the disk: the listing lives only as
  // long as the process, and windows come and go often (a dialog per
  // security of an export).
  writeFileAtomically(ownFile(dir), out.str(), nullptr, /*flushToDisk=*/false);
  if (st().listedIn != dir && !st().listedIn.empty()) ::unlink(ownFile(st().listedIn).c_str());
  st().listedIn = dir;
}

// Reads one process's file; false when it is not a listing of a live process.
enum class Read { Missing, Stale, Listed };

// A listing that cannot be read is not there (yet): its process may be
// replacing it that moment. Only a file that was read and does not belong
// to a living process is stale; `inode` names the file that was read.
Read readListing(const std::string& path, uint32_t expectPid, std::vector<Listing>& out, ino_t* inode) {
  std::string content;
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Read::Missing;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return Read::Missing;
    }
    *inode = st.st_ino;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, size_t(n));
    ::close(fd);
    if (n < 0) return Read::Missing;
  }
  std::istringstream in(content);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return Read::Stale;
  if (!std::getline(in, line)) return Read::Stale;
  std::istringstream head(line);
  uint64_t pid = 0, started = 0;
  if (!(head >> pid >> started) || pid != expectPid) return Read::Stale;
  if (!alive(expectPid, started)) return Read::Stale;
  while (std::getline(in, line)) {
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    Listing l;
    l.pid = expectPid;
    l.handle = static_cast<uint32_t>(std::strtoul(line.substr(0, t1).c_str(), nullptr, 16));
    l.className = unescape(line.substr(t1 + 1, t2 - t1 - 1));
    l.title = unescape(line.substr(t2 + 1));
    if (l.handle) out.push_back(std::move(l));
  }
  return Read::Listed;
}

std::vector<Listing> readOthers(std::optional<uint32_t> onlyPid) {
  std::vector<Listing> out;
  const std::string dir = windowsFolder();
  if (dir.empty()) return out;
  const uint32_t me = static_cast<uint32_t>(::getpid());
  auto visit = [&](uint32_t pid) {
    if (pid == me) return;
    const std::string path = dir + "/" + std::to_string(pid) + ".lst";
    std::vector<Listing> got;
    ino_t inode = 0;
    // Files are replaced whole, so one that reads wrong is stale: its
    // process is gone, its id reused, or it was never a listing. It goes
    // only while it is still the file that was read: a new process of
    // that id may have put its own in place meanwhile.
    switch (readListing(path, pid, got, &inode)) {
      case Read::Listed:
        out.insert(out.end(), got.begin(), got.end());
        break;
      case Read::Stale: {
        struct stat now{};
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == inode) ::unlink(path.c_str());
        detail::forget(dir, pid);
        break;
      }
      case Read::Missing:
        break;
    }
  };
  if (onlyPid) {
    visit(*onlyPid);
    return out;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  std::vector<uint32_t> pids;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".lst") != 0) continue;
    const std::string digits = name.substr(0, name.size() - 4);
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    pids.push_back(static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10)));
  }
  ::closedir(d);
  std::sort(pids.begin(), pids.end());
  for (uint32_t pid : pids) visit(pid);
  return out;
}

}  // namespace

std::string runtimeDirectory() {
  if (const char* v = std::getenv("ZEV_RUNTIME_DIR"); v && *v) return privateFolder(v) ? v : std::string();
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    struct stat s;
    if (::stat(x, &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid()) {
      const std::string dir = std::string(x) + "/zev";
      if (privateFolder(dir)) return dir;
    }
  }
  const std::string dir = dirs::sharedRuntimeBase();
  return privateFolder(dir) ? dir : std::string();
}

void announce(HWND local, const std::string& className, const std::string& title) {
  const auto h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local));
  if (!h) return;
  std::lock_guard lk(st().m);
  auto it = std::find_if(st().windows.begin(), st().windows.end(), [&](const Own& w) { return w.handle == h; });
  if (it == st().windows.end()) {
    st().windows.push_back(Own{h, className, title});
  } else {
    if (it->className == className && it->title == title) return;
    it->className = className;
    it->title = title;
  }
  rewriteLocked();
}

void withdraw(HWND local) {
  const auto h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local));
  std::lock_guard lk(st().m);
  const size_t n = std::erase_if(st().windows, [&](const Own& w) { return w.handle == h; });
  if (n) rewriteLocked();
}

void withdrawAll() {
  std::lock_guard lk(st().m);
  st().windows.clear();
  rewriteLocked();
}

bool detail::isListed(uint32_t handle) {
  std::lock_guard lk(st().m);
  return std::any_of(st().windows.begin(), st().windows.end(), [&](const Own& w) { return w.handle == handle; });
}

bool isListed(HWND local) { return detail::isListed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local))); }

bool listsWindows(uint32_t pid) { return pid != static_cast<uint32_t>(::getpid()) && !readOthers(pid).empty(); }

std::vector<Listing> others() { return readOthers(std::nullopt); }

bool isForeign(HWND hwnd) { return (reinterpret_cast<uintptr_t>(hwnd) & kForeignTag) != 0; }

HWND foreignHandle(uint32_t pid, uint32_t handle) {
  return reinterpret_cast<HWND>(kForeignTag | (static_cast<uintptr_t>(pid & 0x3FFFFFFF) << 32) | handle);
}

std::optional<Listing> lookUp(HWND foreign) {
  if (!isForeign(foreign)) return std::nullopt;
  const uintptr_t v = reinterpret_cast<uintptr_t>(foreign);
  const auto pid = static_cast<uint32_t>((v >> 32) & 0x3FFFFFFF);
  const auto handle = static_cast<uint32_t>(v & 0xFFFFFFFF);
  for (Listing& l : readOthers(pid))
    if (l.handle == handle) return std::move(l);
  return std::nullopt;
}

}  // namespace platform::presence
