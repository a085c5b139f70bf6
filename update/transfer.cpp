/*
 * Downloads one address into one file and reports how it went. download writes to a ".part" file
 * while onData feeds the same bytes to the digest and the count, and onProgress lets the abort
 * flag stop the transfer; a Sink on download's stack carries this state through curl's user
 * pointers. Only a complete transfer is renamed to the target, so a failed one leaves an earlier
 * file there as it was.
 */
#include "update/transfer.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "update/trust.h"

namespace update {
namespace {

struct Sink {
  std::FILE* file = nullptr;
  Sha256 sum;
  int64_t bytes = 0;
  bool writeFailed = false;
  int writeError = 0;
  const Transfer* t = nullptr;
};

// Returning less than n makes curl end the transfer with a write error. errno is saved at once,
// before later calls can change it.
size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (std::fwrite(data, 1, n, s->file) != n) {
    s->writeFailed = true;
    s->writeError = errno;
    return 0;
  }
  s->sum.add(data, n);
  s->bytes += static_cast<int64_t>(n);
  if (s->t->progress) s->t->progress(s->bytes);
  return n;
}

// curl also calls this while no data arrive, so an abort works on a stalled connection. A nonzero
// answer ends the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* s = static_cast<Sink*>(user);
  return s->t->abort && s->t->abort->load() ? 1 : 0;
}

}  // namespace

// The local static is initialised once, even when threads race, so a failed start is remembered
// and not tried again.
static bool globalInit() {
  static const bool global = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return global;
}

// Opens a TCP socket without connecting it, so true says nothing about whether the server can be
// reached.
bool networkAvailable() {
  if (!globalInit()) return false;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ::close(s);
  return true;
}

TransferResult download(const Transfer& t) {
  TransferResult r;
  if (!globalInit()) {
    r.error = "the network library could not be initialised";
    return r;
  }
  const std::string temp = t.path + ".part";
  Sink sink;
  sink.t = &t;
  sink.file = std::fopen(temp.c_str(), "wb");
  if (!sink.file) {
    r.error = fileErrorText(errno, t.path);
    r.fileError = true;
    return r;
  }
  CURL* c = curl_easy_init();
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, t.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled peer ends the transfer instead of holding it for ever.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 64L * 1024);
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* scheme = nullptr;
  curl_easy_getinfo(c, CURLINFO_SCHEME, &scheme);
  // An HTTP error page counts as a successful transfer for curl, so the status has to be tested
  // separately. FTP has reply codes of its own and is left out of that test.
  const bool http = scheme && (std::string(scheme) == "HTTP" || std::string(scheme) == "HTTPS" ||
                               std::string(scheme) == "http" || std::string(scheme) == "https");
  curl_easy_cleanup(c);
  // Closing writes out the last buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(sink.file) == 0;
  const int closeError = closed ? 0 : errno;
  r.bytes = sink.bytes;
  r.sha256 = sink.sum.hex();
  std::error_code ec;
  // The order matters: a failed write also makes curl return an error, and testing code earlier
  // would hide the disk's reason behind a general message.
  if (code == CURLE_ABORTED_BY_CALLBACK && t.abort && t.abort->load()) {
    r.aborted = true;
    r.error = "aborted";
  } else if (sink.writeFailed || !closed) {
    // A write that fails without saying why is taken for a full disk.
    const int cause = sink.writeFailed ? sink.writeError : closeError;
    r.error = fileErrorText(cause ? cause : ENOSPC, t.path);
    r.fileError = true;
  } else if (code != CURLE_OK) {
    r.error = message[0] ? message : curl_easy_strerror(code);
  } else if (http && (status < 200 || status > 299)) {
    r.error = "the server answered " + std::to_string(status);
  } else {
    std::filesystem::rename(temp, t.path, ec);
    if (ec) {
      r.error = fileErrorText(ec.value(), t.path);
      r.fileError = true;
    } else {
      r.ok = true;
      return r;
    }
  }
  // Failures after the ".part" file was opened end here, so it does not stay behind.
  std::filesystem::remove(temp, ec);
  return r;
}

// download passes the final path, so the texts do not mention the ".part" name.
std::string fileErrorText(int cause, const std::string& path) {
  switch (cause) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return path + "\nCannot find this file.\nPlease verify that the correct path and file name are given.";
    case EMFILE:
    case ENFILE:
      return "The permitted number of open files was exceeded.";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return "Unable to write to " + path + ", it is read-only or opened by someone else.";
    case EIO:
    case EBUSY:
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return "Could not access " + path + ".  Please make sure you have permission to write to this location.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Destination disk drive is full.";
    default:
      return "Unexpected error accessing file " + path + ".";
  }
}

}  // namespace update
