/*
 * Reads mail profiles from an ini file, picks one by name and carries the library's log lines.
 * loadProfiles reads the whole file on each call and hands its text to parseProfiles, which gives
 * either every profile or, after one bad line, none; findProfile then chooses from that list. No
 * profiles are cached, so an edit to the file shows at the next load. The one shared state is the
 * log hook, which is read and replaced under a mutex.
 */
#include "platform/mail/profiles.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/mail/mapi.h"
#include "platform/win32/debug.h"

namespace platform::mail {

namespace {

// Like logHook, a local static built at first use, so logging works whatever the order in which
// other static objects are set up.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

// Returns a reference to the shared hook: hold logMutex while using it.
LogHook& logHook() {
  static LogHook hook;
  return hook;
}

// Also drops a CR at the end, so files with CR LF line ends parse like those with LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Expects lower case; the caller converts first. No value means the word is none of these.
std::optional<bool> parseBool(const std::string& v) {
  if (v == "yes" || v == "true" || v == "1") return true;
  if (v == "no" || v == "false" || v == "0") return false;
  return std::nullopt;
}

}  // namespace

LogHook setLogHook(LogHook hook) {
  std::lock_guard<std::mutex> lock(logMutex());
  // Swapping leaves the former hook in the parameter, which is returned so that the caller can put
  // it back later.
  std::swap(hook, logHook());
  return hook;
}

void logLine(const std::string& text) {
  const std::string line = "MAPI32: " + text;
  LogHook hook;
  {
    std::lock_guard<std::mutex> lock(logMutex());
    // Copied under the lock but called without it, so that a hook may itself log or call
    // setLogHook without a deadlock.
    hook = logHook();
  }
  if (hook)
    hook(line);
  else
    OutputDebugString(line.c_str());
}

std::string profileFile() { return platform::path::resolve(platform::path::join(platform::dirs::windowsDirectory(), "mail.ini")); }

std::vector<Profile> parseProfiles(std::string_view text, const std::string& source) {
  std::vector<Profile> out;
  // Header line of each profile, in step with out: a missing server or sender shows up only when
  // the section ends, yet is reported at the section's start.
  std::vector<int> sectionLines;
  int lineNo = 0;
  auto fail = [&](int n, const std::string& why) {
    logLine(source + " line " + std::to_string(n) + ": " + why + "; no mail profiles are available");
    return std::vector<Profile>{};
  };
  // Checks and completes the last profile; an empty answer means all is well. The default port has
  // to wait until here, since a security line may come anywhere in the section and decides between
  // 465 and 587.
  auto finish = [&]() -> std::string {
    if (out.empty()) return {};
    Profile& p = out.back();
    if (p.server.empty()) return "the profile \"" + p.name + "\" names no server";
    if (p.sender.empty()) return "the profile \"" + p.name + "\" names no sender";
    if (p.port == 0) p.port = p.security == Security::Smtps ? 465 : 587;
    return {};
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark of an editor
  size_t pos = 0;
  // The bound includes text.size() so that a last line without a line end is read; after a final
  // LF this adds one empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, so the size is at least 2 when the brackets are cut off below.
      if (line.back() != ']') return fail(lineNo, "a section name without its closing ']'");
      // Must run before the new profile is added, because it looks at out.back().
      const std::string why = finish();
      if (!why.empty()) return fail(sectionLines.back(), why);
      Profile p;
      p.name = std::string(trim(line.substr(1, line.size() - 2)));
      if (p.name.empty()) return fail(lineNo, "a profile without a name");
      for (const Profile& q : out)
        if (platform::path::equalNoCase(q.name, p.name)) return fail(lineNo, "a second profile \"" + p.name + "\"");
      out.push_back(std::move(p));
      sectionLines.push_back(lineNo);
      continue;
    }
    // The first '=' divides the line, so a value may contain more of them. A key given twice keeps
    // its last value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(lineNo, "a line without '='");
    if (out.empty()) return fail(lineNo, "a setting before the first [profile]");
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string value(trim(line.substr(eq + 1)));
    Profile& p = out.back();
    if (key == "server") {
      p.server = value;
    } else if (key == "port") {
      int port = 0;
      for (char c : value) {
        // Testing the size before each further digit keeps the int from overflowing: 99999 is past
        // the limit, so a sixth digit ends the loop.
        if (c < '0' || c > '9' || port > 65535) {
          port = -1;
          break;
        }
        port = port * 10 + (c - '0');
      }
      // An empty value leaves 0 and is refused like a written 0, which keeps 0 free to mean "not
      // set" in finish.
      if (port <= 0 || port > 65535) return fail(lineNo, "a port that is not a number from 1 to 65535");
      p.port = port;
    } else if (key == "security") {
      const std::string v = lower(value);
      if (v == "starttls")
        p.security = Security::StartTls;
      else if (v == "smtps")
        p.security = Security::Smtps;
      else if (v == "none")
        p.security = Security::None;
      else
        return fail(lineNo, "security must be starttls, smtps or none");
    } else if (key == "user") {
      p.user = value;
    } else if (key == "sender") {
      p.sender = value;
    } else if (key == "ca") {
      p.caFile = value.empty() ? value
                               : platform::path::resolve(platform::path::join(platform::dirs::windowsDirectory(), value));
    } else if (key == "default") {
      const auto b = parseBool(lower(value));
      if (!b) return fail(lineNo, "default must be yes or no");
      p.isDefault = *b;
    } else if (key == "password") {
      // The value is not kept, nor quoted in the log.
      logLine(source + " line " + std::to_string(lineNo) +
              ": a password in the profile file is ignored; the password is the one given at logon");
    } else {
      return fail(lineNo, "an unknown setting \"" + key + "\"");
    }
  }
  // The last section has no header after it to trigger its check.
  const std::string why = finish();
  if (!why.empty()) return fail(sectionLines.back(), why);
  return out;
}

std::vector<Profile> loadProfiles() {
  const std::string file = profileFile();
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened counts as having no profiles and writes no log line here;
  // MAPILogon logs the failed search.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseProfiles(text.str(), file);
}

std::optional<Profile> findProfile(const std::vector<Profile>& all, std::string_view name) {
  if (name.empty()) {
    // With several defaults the first in file order wins; with none marked, the first profile
    // serves.
    for (const Profile& p : all)
      if (p.isDefault) return p;
    if (!all.empty()) return all.front();
    return std::nullopt;
  }
  for (const Profile& p : all)
    if (platform::path::equalNoCase(p.name, name)) return p;
  return std::nullopt;
}

}  // namespace platform::mail
