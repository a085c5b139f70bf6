/*
 * Decides which addresses may go to the desktop and passes them on. A text must satisfy either the
 * web check or the local page check; openUrl then gives it to the installed opener or, without
 * one, to QDesktopServices. The opener and the page folder are process-wide state under a single
 * mutex, held just long enough to copy or swap them.
 */
#include "platform/wincore/url.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <mutex>

#include "platform/base/path.h"

namespace platform {

namespace {

// These function-local statics are built on first use, so a static initialiser in another file can
// already call the setters.
std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}

UrlOpener& installedOpener() {
  static UrlOpener o;
  return o;
}

std::string& localFolder() {
  static std::string f;
  return f;
}

// The real file a path reaches, or "" when there is none.
std::string realFile(const std::string& path) {
  std::error_code ec;
  // canonical follows links and fails on a path that does not exist, so a missing file gives the
  // empty string, as does a folder through the is_regular_file test.
  const std::filesystem::path p = std::filesystem::canonical(platform::path::resolve(path), ec);
  if (ec || !std::filesystem::is_regular_file(p, ec)) return {};
  return p.string();
}

}  // namespace

std::string setLocalPageFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(openerMutex());
  std::string old = std::move(localFolder());
  localFolder() = std::move(folder);
  return old;
}

std::string fileAddress(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

bool isLocalPageAddress(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall under 0x20; the
    // cast lets them through to QUrl.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || url.hasQuery() || url.hasFragment())
    return false;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(openerMutex());
    folder = localFolder();
  }
  if (folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(platform::path::resolve(folder), ec);
  if (ec) return false;
  const std::string file = realFile(url.toLocalFile().toStdString());
  if (file.empty()) return false;
  // The closing slash keeps out siblings: for root /a/help the prefix is /a/help/, which
  // /a/help2/x.html does not start with.
  const std::string prefix = root.string() + "/";
  return file.compare(0, prefix.size(), prefix) == 0;
}

bool isWebAddress(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !url.host().isEmpty();
}

UrlOpener setUrlOpener(UrlOpener opener) {
  std::lock_guard<std::mutex> lock(openerMutex());
  UrlOpener old = std::move(installedOpener());
  installedOpener() = std::move(opener);
  return old;
}

bool openUrl(std::string_view text) {
  if (!isWebAddress(text) && !isLocalPageAddress(text)) return false;
  // Called from a copy, outside the lock, so an opener may itself call setUrlOpener without
  // deadlocking.
  UrlOpener opener;
  {
    std::lock_guard<std::mutex> lock(openerMutex());
    opener = installedOpener();
  }
  const std::string address(text);
  if (opener) return opener(address);
  // The desktop's services need the application object of this process.
  if (!QGuiApplication::instance()) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

}  // namespace platform
