#pragma once
// Opening a file for the user (a report, the scan's overflow text) in the
// program that the desktop or the user's setting chooses for it. Beside
// openUrl (url.h), which stays for web addresses only.
//
// Only an existing regular file is opened, named by an absolute path:
// folders, devices, sockets, missing files and relative paths (which would
// depend on the current directory) are refused with the reason. The path
// reaches the viewer unchanged, blanks and quotes included:
//   - a configured viewer (setFileViewer: an absolute program path) gets it
//     as its one argument through startProcess (platform/win32/process.h);
//   - otherwise the desktop gets it as a file URL.
// Never a shell, the search path or the current directory.
//
// Tests install an opener that sees the file URLs instead of the desktop,
// as with ScopedUrlOpener.
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/scoped_hook.h"

namespace platform {

// True once the viewer or the desktop took the file; false with the reason
// in *error.
bool openFile(std::string_view path, std::string* error = nullptr);

// The program that opens files (an absolute path; empty: the desktop's);
// answers the previous one.
std::string setFileViewer(std::string program);
std::string fileViewer();

using FileOpener = std::function<bool(const std::string& fileUrl)>;
// Installs an opener of file URLs (empty: the desktop's) and returns the
// one it replaces. It sees only files that passed the checks.
FileOpener setFileOpener(FileOpener opener);

using ScopedFileOpener = ScopedHook<&setFileOpener, FileOpener>;

}  // namespace platform
