#include "platform/wincore/url.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <mutex>

namespace platform {

namespace {

std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}

UrlOpener& installedOpener() {
  static UrlOpener o;
  return o;
}

}  // namespace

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
  if (!isWebAddress(text)) return false;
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
