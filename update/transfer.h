#pragma once
// One download over libcurl into a file: http, https (certificates checked)
// and ftp. Runs on the calling (worker) thread; the abort flag is read in
// libcurl's progress callback. The body is hashed as it arrives, and the
// count is compared with Content-Length, so a cut answer is never complete.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace update {

struct Transfer {
  std::string url;
  std::string path;    // written through a temporary file beside it
  std::string caFile;  // extra trust for https; empty: the system's
  const std::atomic<bool>* abort = nullptr;
  // After each piece: the total so far.
  std::function<void(int64_t)> progress;
};

struct TransferResult {
  bool ok = false;        // a whole answer with status 2xx (or ftp) is in path
  bool aborted = false;
  bool fileError = false;  // the local file, not the network, failed
  std::string error;      // why not ok
  int64_t bytes = 0;
  std::string sha256;     // of the bytes written
};

TransferResult download(const Transfer& t);

// The start-up check of the network: the transfer library sets itself up
// and the process can open a socket.
bool networkAvailable();

// What a failed local file (the list's copy or the installer) shows, by the
// cause (an errno value), naming the file where the text does.
std::string fileErrorText(int cause, const std::string& path);

}  // namespace update
