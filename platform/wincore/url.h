#pragma once
// Opening a web address with the desktop's browser. Only http and https
// addresses with a host are opened, and file: addresses of existing files
// inside the one folder of local pages (the program's help pages, named by
// setLocalPageFolder; none until then); anything else (other files,
// programs, other schemes, texts with blanks or control characters) is
// refused, so a setting or a link can never make the program run
// something. A file address is judged by the file it reaches, after "..",
// links and case are resolved. The address goes to the desktop as a URL,
// never through a shell command line.
//
// Tests install an opener that sees every address instead of a browser.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Whether the text is an http or https address with a host.
bool isWebAddress(std::string_view text);

// Whether the text is a file: address of an existing file inside the local
// page folder.
bool isLocalPageAddress(std::string_view text);
// The file: address of a path (absolute).
std::string fileAddress(const std::string& path);

// Opens it; false when it is neither a web address nor a local page, or the
// desktop could not open it.
bool openUrl(std::string_view url);

// The folder whose files file: addresses may name ("" : none); answers the
// one it replaces.
std::string setLocalPageFolder(std::string folder);

using UrlOpener = std::function<bool(const std::string& url)>;
// Installs an opener (empty: the desktop's) and returns the one it replaces.
// It sees only addresses that passed the check.
UrlOpener setUrlOpener(UrlOpener opener);

class ScopedUrlOpener {
 public:
  explicit ScopedUrlOpener(UrlOpener opener) : previous_(setUrlOpener(std::move(opener))) {}
  ~ScopedUrlOpener() { setUrlOpener(std::move(previous_)); }
  ScopedUrlOpener(const ScopedUrlOpener&) = delete;
  ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

 private:
  UrlOpener previous_;
};

}  // namespace platform
