/*
 * Carries out one update check and answers with a CheckResult. runCheck builds a Check, whose run
 * fetches a list and its signature, compares the list's numbers with the installed one, then
 * fetches the installer and starts it. The order carries the trust: no value is read from the list
 * before its signature has verified, and the installer must match the size and SHA-256 given
 * there. Early endings go through finish, which records the outcome. The caller's abort flag is
 * read between steps and during transfers.
 */
#include "update/check.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/dirs.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/profile.h"
#include "update/transfer.h"
#include "update/trust.h"

namespace update {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The buffer is cut to the count the call returns, so no padding zeros remain. The terminator
// takes one place: a size of 80 leaves room for 79 characters.
std::string profile(const std::string& section, const char* key, const std::string& def, size_t size,
                    const std::string& file) {
  std::string buf(size, '\0');
  const DWORD n = GetPrivateProfileString(section.c_str(), key, def.c_str(), buf.data(), static_cast<DWORD>(size),
                                          file.c_str());
  buf.resize(n);
  return buf;
}

// The whole text must be a number: "120" gives 120, while "120b" and an empty text are refused and
// leave *out as it was. A minus sign is read, which run needs for its "-1" default.
bool number(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = v;
  return true;
}

// Adds sep only where it is missing, so "/tmp" and "/tmp/" both give "/tmp/x". An empty folder
// gives the bare name, not a path at the root.
std::string joined(const std::string& folder, char sep, const std::string& name) {
  if (folder.empty() || folder.back() == sep) return folder + name;
  return folder + sep + name;
}

// Good for a single run, since result_ fills up along the way. Arguments, settings, host and flag
// are held by reference and must outlive the object.
class Check {
 public:
  Check(const Arguments& a, const Settings& s, Host& h, const std::atomic<bool>& abort)
      : args_(a), settings_(s), host_(h), abort_(abort) {}

  CheckResult run();

 private:
  // An empty text ends the check without a box, as after a declined question. An empty caption
  // falls back to the application's name.
  CheckResult finish(Outcome o, const std::string& text, const std::string& caption = {},
                     unsigned style = MB_OK) {
    if (!text.empty()) host_.report(text, caption.empty() ? args_.application : caption, style);
    result_.outcome = o;
    result_.message = text;
    return result_;
  }
  CheckResult aborted() {
    host_.progress(0);
    return finish(Outcome::Aborted, "Download aborted by user.", "Download message");
  }
  CheckResult cannotCheck(const std::string& why) {
    return finish(Outcome::CannotCheck,
                  "Cannot check for updates of " + args_.application + ": " + why + ".", {}, MB_ICONINFORMATION);
  }
  // run calls this when the installed version is missing or too old, and once an installer has
  // verified. Earlier endings for other reasons leave the stored date alone.
  void writeDate() {
    int y = 0, m = 0, d = 0;
    host_.today(&y, &m, &d);
    WritePrivateProfileString(args_.application.c_str(), "UpdateLastRunDate", runDate(y, m, d).c_str(),
                              settings_.settingsFile.c_str());
  }
  std::string setting(const char* key, const std::string& def, size_t size = 80) {
    return profile(args_.application, key, def, size, settings_.settingsFile);
  }
  bool fetchTrustedList(const std::string& listPath, std::string* why);

  const Arguments& args_;
  const Settings& settings_;
  Host& host_;
  const std::atomic<bool>& abort_;
  CheckResult result_;
  std::string caFile_;
};

// Verifies the list as read back from disk, the same file run takes its values from afterwards. If
// a step fails once the list has arrived, the list is removed and why gives the reason.
bool Check::fetchTrustedList(const std::string& listPath, std::string* why) {
  const std::string url = setting("InetUpdateURL", kDefaultListUrl);
  Transfer t;
  t.url = url;
  t.path = listPath;
  t.caFile = caFile_;
  t.abort = &abort_;
  TransferResult list = download(t);
  if (!list.ok) {
    *why = list.aborted ? "aborted" : "the list " + url + " could not be fetched (" + list.error + ")";
    return false;
  }
  t.url = url + kSignatureSuffix;
  t.path = listPath + kSignatureSuffix;
  TransferResult sig = download(t);
  std::error_code ec;
  if (!sig.ok) {
    std::filesystem::remove(listPath, ec);
    *why = sig.aborted ? "aborted" : "the list's signature could not be fetched (" + sig.error + ")";
    return false;
  }
  std::string keyFile = setting("UpdatePublicKey", kPublicKeyFile, 260);
  if (!std::filesystem::path(keyFile).is_absolute()) keyFile = joined(settings_.programFolder, '/', keyFile);
  std::string data, signature, key;
  // The chain stops at the first failure, so why belongs to that step. The list goes in whole,
  // because the signature is made over all its bytes; of signature and key only the first line
  // counts.
  bool trusted = readWholeFile(listPath, &data, why) && readWholeFile(t.path, &signature, why) &&
                 readWholeFile(keyFile, &key, why) &&
                 verify(data, firstLine(signature), firstLine(key), why);
  if (!trusted) {
    std::filesystem::remove(listPath, ec);
    std::filesystem::remove(t.path, ec);
  }
  return trusted;
}

// The user is asked only after the list's file name, size and digest have been accepted, so a yes
// is not followed by a refusal over the list itself.
CheckResult Check::run() {
  host_.progress(0);
  host_.status("Opening Internet Connection...");
  caFile_ = setting("UpdateCAFile", "", 260);
  const std::string folder = args_.folder.empty() ? platform::dirs::windowsDirectory() : args_.folder;
  const std::string listPath = joined(folder, '/', kListFile);
  host_.status("Comparing Versions...");
  std::string why;
  if (!fetchTrustedList(listPath, &why)) {
    // The flag decides, not the text in why: an abort that coincides with another error is still
    // reported as an abort.
    if (abort_.load()) return aborted();
    return cannotCheck(why);
  }
  if (abort_.load()) return aborted();

  int64_t installed = -1;
  // A missing entry yields "-1", which reads as a number but is negative, so absent, unreadable
  // and negative entries all end here.
  if (!number(setting("LatestUpdate", "-1"), &installed) || installed < 0) {
    writeDate();
    return finish(Outcome::MissingVersion, "Unable to determine the current version of " + args_.application +
                                               ".  Cannot check for updates.");
  }
  const std::string section = args_.application;
  auto listValue = [&](const char* key, const std::string& def, size_t size = 80) {
    return profile(section, key, def, size, listPath);
  };
  // The starting values serve as defaults for missing entries. Without LatestUpdate the check ends
  // as up to date, without EarliestUpgradable no version is too old, and without FileSize the
  // installer is refused below.
  int64_t latest = installed, earliest = installed, closeServer = 0, size = 0;
  const std::string mine = std::to_string(installed);
  if (!number(listValue("LatestUpdate", mine), &latest) || !number(listValue("EarliestUpgradable", mine), &earliest) ||
      !number(listValue("LatestCloseServer", "0"), &closeServer) || !number(listValue("FileSize", "0"), &size))
    return cannotCheck("the list holds a number that does not read");
  // With 120 installed, a latest of 120 ends here; latest 130 with earliest 125 ends as TooOld;
  // latest 130 with earliest 100 goes on.
  if (installed >= latest)
    return finish(Outcome::UpToDate, "Your current version of " + args_.application + " is the most recent version.");
  if (installed < earliest) {
    writeDate();
    return finish(Outcome::TooOld, "An update has been found.  However, the update does not work with this version of " +
                                       args_.application +
                                       ".\n\nPlease call technical support for help with updating to the current "
                                       "version.");
  }
  const std::string fileUrl = listValue("FileURL", kDefaultFileUrl, 260);
  const std::string fileName = listValue("FileName", "", 80);
  if (fileUrl.empty() || fileName.empty()) return finish(Outcome::NoInstaller, {});
  // Must come before the name is joined to the folder: a name holding '/' could otherwise place
  // the file elsewhere.
  if (!acceptableFileName(fileName, &why)) return finish(Outcome::Refused, "The update is refused: " + why + ".");
  if (size <= 0) return finish(Outcome::Refused, "The update is refused: the list gives no size for its installer.");
  // SHA-256 in hex has 64 digits. Only the length is tested here; a wrong character makes the
  // comparison after the download fail.
  const std::string expectedSum = upper(listValue("FileSHA256", "", 80));
  if (expectedSum.size() != 64)
    return finish(Outcome::Refused, "The update is refused: the list gives no SHA-256 for its installer.");

  if (!args_.dontAsk &&
      !host_.ask("An update to " + args_.application + " is available. Would you like to download it now?",
                 "Update Available", MB_YESNO | MB_ICONQUESTION))
    return finish(Outcome::Declined, {});

  const std::string url = joined(fileUrl, '/', fileName);
  const std::string local = joined(folder, '/', fileName);
  result_.installer = local;
  host_.status("Opening Internet Connection...");
  const int64_t space = host_.freeSpace(folder);
  // Demands more than a tenth above the size: 1000000 bytes need over 1100000 free. A negative
  // answer, space unknown, counts as too little.
  if (space < 0 || space <= size + size / 10)
    return finish(Outcome::LowSpace, "Not enough harddisk space to store " + local +
                                         ".  Required Storage : " + std::to_string(size));

  host_.status("Downloading Update...");
  Transfer t;
  t.url = url;
  t.path = local;
  t.caFile = caFile_;
  t.abort = &abort_;
  int shown = -1;
  // Runs for each block received, but passes on only a changed percentage, which spares the dialog
  // a flood of posted calls. Starting shown at -1 lets 0 through.
  t.progress = [&](int64_t total) {
    const int p = percentOf(total, size);
    if (p == shown) return;
    shown = p;
    host_.progress(p);
    host_.caption("Fetchwell " + std::to_string(p) + "% Complete");
  };
  const TransferResult got = download(t);
  std::error_code ec;
  if (got.aborted) return aborted();
  if (!got.ok && got.fileError) return finish(Outcome::Failed, got.error, "File Access Error", MB_ICONINFORMATION);
  if (!got.ok)
    return finish(Outcome::Failed, got.error + " Make sure your network connection is established.",
                  "Network Connection Error", MB_ICONINFORMATION);
  // Length and digest were gathered while the data arrived, so the file is not read again. Both
  // sides are in upper case, which makes the case of the hex digits irrelevant.
  if (got.bytes != size || upper(got.sha256) != expectedSum) {
    std::filesystem::remove(local, ec);
    return finish(Outcome::Refused, got.bytes != size
                                        ? "The update is refused: its installer has " + std::to_string(got.bytes) +
                                              " bytes, the list says " + std::to_string(size) + "."
                                        : "The update is refused: its installer's SHA-256 is not the list's.");
  }
  // The execute bit is added only after the digest has matched, so a refused installer does not
  // get it.
  std::filesystem::permissions(local, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, ec);
  writeDate();
  host_.status("Update Complete");
  host_.progress(100);
  host_.caption("Fetchwell 100% Complete");

  // With LatestCloseServer at 118, an installation at 115 also waits for the server and one at 120
  // does not.
  const bool withServer = closeServer >= installed;
  // Looks afresh after each OK, so a program still open brings the question back, worded for what
  // is left. Cancel leaves the verified installer on disk.
  for (;;) {
    const Programs open = host_.openPrograms(withServer);
    if (!open.main && !open.server) break;
    if (!host_.ask(updateReadyText(args_.application, open), "Update Ready", MB_OKCANCEL | MB_ICONEXCLAMATION))
      return finish(Outcome::RunLater, "The update program is " + local + ".  You can update " + args_.application +
                                           " later if you wish by running " + local + ".");
  }
  std::string error;
  if (!host_.startInstaller(local, &error))
    return finish(Outcome::Failed, "The update program " + local + " could not be started: " + error + ".");
  result_.outcome = Outcome::Started;
  return result_;
}

}  // namespace

// The first plain word is the application and each later one replaces the folder, so the last
// wins. Unknown switches are dropped without a message. An empty word counts as plain and keeps
// its place.
Arguments parseArguments(const std::vector<std::string>& words) {
  Arguments a;
  int plain = 0;
  for (const std::string& w : words) {
    // A '/' word that is a path of this system (a further '/', or a folder
    // that exists) is the folder, not a switch.
    std::error_code ec;
    const bool path = !w.empty() && w[0] == '/' &&
                      (w.find('/', 1) != std::string::npos || std::filesystem::is_directory(w, ec));
    if (!w.empty() && !path && (w[0] == '/' || w[0] == '-')) {
      if (upper(w.substr(1)) == "DONTASK") a.dontAsk = true;
      continue;
    }
    if (plain++ == 0)
      a.application = w;
    else
      a.folder = w;
  }
  return a;
}

// 14 characters pass, 15 do not. Without separators or a leading dot the name cannot be ".." or
// reach into another folder, which run relies on when it builds the local path.
bool acceptableFileName(const std::string& name, std::string* why) {
  if (name.empty() || name.size() > 14) {
    *why = "the installer's name \"" + name + "\" is not 1 to 14 characters long";
    return false;
  }
  if (name[0] == '.') {
    *why = "the installer's name \"" + name + "\" begins with a dot";
    return false;
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      *why = "the installer's name \"" + name + "\" is not a bare file name";
      return false;
    }
  }
  return true;
}

// An unknown size gives 0 instead of a division by zero, and surplus bytes stay at 100. Division
// rounds down: 999 of 1000 is 99, so 100 means that all bytes are there.
int percentOf(int64_t total, int64_t size) {
  if (size <= 0 || total <= 0) return 0;
  if (total >= size) return 100;
  return static_cast<int>(total * 100 / size);
}

// Year 2031, month 3, day 7 gives "03/07/31".
std::string runDate(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return buf;
}

// Expects at least one program to be open, as run ensures by leaving its loop otherwise; with
// neither, the last branch would still name one.
std::string updateReadyText(const std::string& application, Programs open) {
  std::string what, closing;
  if (open.main && open.server) {
    what = application + " and the Radido Divi Zadiro";
    closing = application + " and the Server are";
  } else if (open.main) {
    what = application;
    closing = application + " is";
  } else {
    what = "the Radido Divi Zadiro";
    closing = "the Radido Divi Zadiro is";
  }
  const std::string note =
      open.main ? "\n\nNOTE: You should close " + application + " without closing this update program." : "";
  return "The update has been downloaded and is ready to install. Before installing you must first close " + what +
         ". " + note + "\n\nPress OK after " + closing + " closed.";
}

CheckResult runCheck(const Arguments& args, const Settings& settings, Host& host, const std::atomic<bool>& abort) {
  return Check(args, settings, host, abort).run();
}

}  // namespace update
