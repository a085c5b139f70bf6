#pragma once
// The update check of Fetchwell, on its worker thread: fetch the signed
// list, compare versions, download and verify the installer, wait for the
// programs that must close, start the installer. What the user sees and
// answers goes through Host, whose calls the program carries over to its
// user-interface thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace update {

inline constexpr const char* kMainSettingsFile = "KASTELON.INI";
inline constexpr const char* kListFile = "UPDATEZ7.INI";
inline constexpr const char* kDefaultListUrl = "https://updates.lumeridge.example/updates/updatez7.ini";
inline constexpr const char* kDefaultFileUrl = "https://updates.lumeridge.example/updates/";
inline constexpr int64_t kDefaultFileSize = 1655000;

struct Arguments {
  bool dontAsk = false;
  std::string application;
  std::string folder;  // empty: the Windows directory
};
// The words after the program's name: "/DONTASK" (any case, '/' or '-'),
// then the application name and the download folder.
Arguments parseArguments(const std::vector<std::string>& words);

// A bare file name of letters, digits, '.', '-' and '_', no leading dot, at
// most 14 characters; else false with why.
bool acceptableFileName(const std::string& name, std::string* why);
// total * 100 / size in 64 bits, within 0..100.
int percentOf(int64_t total, int64_t size);
// "%02d/%02d/%02d" of month, day and two-digit year.
std::string runDate(int year, int month, int day);

enum class Outcome {
  UpToDate,
  TooOld,
  MissingVersion,
  CannotCheck,   // the list could not be fetched or is not trusted
  NoInstaller,   // the list names no installer
  Declined,      // the user did not want the download
  Refused,       // the installer is not the one the list names
  LowSpace,
  Aborted,
  Failed,        // network or file error during the download
  RunLater,      // the user stopped waiting at "Update Ready"
  Started,
};

struct Programs {
  bool main = false;
  bool server = false;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual void status(const std::string& text) = 0;
  virtual void progress(int percent) = 0;
  virtual void caption(const std::string& text) = 0;
  // A Yes/No or OK/Cancel question; true for Yes/OK.
  virtual bool ask(const std::string& text, const std::string& caption, unsigned style) = 0;
  // A report with an OK button.
  virtual void report(const std::string& text, const std::string& caption, unsigned style) = 0;
  // Free bytes where path lies; negative when it cannot be told.
  virtual int64_t freeSpace(const std::string& path) = 0;
  // Which of the programs that must close are open now.
  virtual Programs openPrograms(bool withServer) = 0;
  virtual bool startInstaller(const std::string& path, std::string* error) = 0;
  // Today as year, month, day.
  virtual void today(int* year, int* month, int* day) = 0;
};

struct Settings {
  std::string programFolder;  // where the public key lies
  std::string settingsFile = kMainSettingsFile;
};

struct CheckResult {
  Outcome outcome = Outcome::CannotCheck;
  std::string message;  // the last report shown (empty when none)
  std::string installer;  // the local path, once downloaded
};

CheckResult runCheck(const Arguments& args, const Settings& settings, Host& host, const std::atomic<bool>& abort);

// The "Update Ready" text for what is open.
std::string updateReadyText(const std::string& application, Programs open);

}  // namespace update
