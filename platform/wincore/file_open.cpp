/*
 * Checks that a path names an existing regular file and then hands it to one of three receivers:
 * the configured viewer, else the installed opener, else the desktop. The viewer and the opener
 * are shared by all threads behind one mutex. openFile copies both under the lock and starts
 * nothing until it is released.
 */
#include "platform/wincore/file_open.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <mutex>

#include "platform/win32/process.h"

namespace platform {

namespace {

struct Settings {
  std::mutex m;
  FileOpener opener;
  std::string viewer;
};

// Allocated on first use and never destroyed, so calls made while statics are being torn down
// still find it.
Settings& settings() {
  static auto* s = new Settings;
  return *s;
}

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

std::string setFileViewer(std::string program) {
  std::lock_guard<std::mutex> lock(settings().m);
  std::swap(settings().viewer, program);
  return program;
}

std::string fileViewer() {
  std::lock_guard<std::mutex> lock(settings().m);
  return settings().viewer;
}

FileOpener setFileOpener(FileOpener opener) {
  std::lock_guard<std::mutex> lock(settings().m);
  std::swap(settings().opener, opener);
  return opener;
}

bool openFile(std::string_view text, std::string* error) {
  const std::string path(text);
  // An embedded NUL would end the name early in c_str(), so stat would check another file than the
  // string names.
  if (path.empty() || path.find('\0') != std::string::npos) return fail(error, "no file named");
  if (path.front() != '/') return fail(error, "not an absolute path: " + path);
  struct stat sb {};
  if (::stat(path.c_str(), &sb) != 0) return fail(error, "no such file: " + path);
  if (S_ISDIR(sb.st_mode)) return fail(error, "a folder, not a file: " + path);
  if (!S_ISREG(sb.st_mode)) return fail(error, "not a regular file: " + path);
  FileOpener opener;
  std::string viewer;
  {
    // The mutex is not recursive: an opener that called setFileOpener while it was held would
    // deadlock.
    std::lock_guard<std::mutex> lock(settings().m);
    opener = settings().opener;
    viewer = settings().viewer;
  }
  if (!viewer.empty()) return startProcess(ProcessStart{viewer, {path}, {}}, error);
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  if (opener) return opener(url.toString(QUrl::FullyEncoded).toStdString()) || fail(error, "the opener refused it");
  // The desktop's services need the application object of this process.
  if (!QGuiApplication::instance()) return fail(error, "no desktop to open it with");
  return QDesktopServices::openUrl(url) || fail(error, "the desktop could not open it");
}

}  // namespace platform
