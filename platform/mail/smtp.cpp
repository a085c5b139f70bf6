/*
 * Sends mail over SMTP through one libcurl handle that logon() sets up and send() reuses. logon()
 * puts the profile's server, TLS, credentials and time limits on the handle and tests it with
 * NOOP; send() changes just the options for one message, so it needs an earlier logon(). Both go
 * through perform(), which turns libcurl's result into a MAPI code, helped by the verb that
 * watchCommands() left in lastCommand_. mutex_ covers both calls, since a libcurl handle must not
 * be used by two threads at once.
 */
#include "platform/mail/smtp.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string_view>

namespace platform::mail {

namespace {

constexpr long kConnectSeconds = 5;
constexpr long kReplySeconds = 5;
constexpr long kExchangeSeconds = 20;

struct Upload {
  const std::string* text;
  size_t offset;
};

// A 100-byte message and a 64-byte buffer give 64, 36 and then 0 bytes; the 0 tells libcurl that
// the message is complete.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, up->text->size() - up->offset);
  std::memcpy(buffer, up->text->data() + up->offset, n);
  up->offset += n;
  return n;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Remembers the verb of the last command sent, to tell which step a server
// refused (the QUIT of a failed exchange aside). Only the verb is kept: an
// AUTH line carries credentials.
int watchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  std::string_view line(data, size);
  const std::string_view verb = line.substr(0, line.find_first_of(" \r\n:"));
  if (verb != "QUIT") *static_cast<std::string*>(user) = std::string(verb);
  return 0;
}

std::string endpoint(const Profile& p) {
  // Brackets keep the colons of a bare IPv6 address apart from the port: ::1 with port 25 becomes
  // [::1]:25.
  return (p.server.find(':') != std::string::npos ? "[" + p.server + "]" : p.server) + ":" + std::to_string(p.port);
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

SmtpConnection::SmtpConnection(Profile profile, std::string password)
    : profile_(std::move(profile)), password_(std::move(password)) {
  // Global setup must happen once per process, before the first handle, even when two sessions
  // start together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

SmtpConnection::~SmtpConnection() {
  // The QUIT can still reach watchCommands(), which writes to lastCommand_, so the handle has to
  // go while the members exist.
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));  // says QUIT on a kept connection
  explicit_bzero(password_.data(), password_.size());
}

void SmtpConnection::prepare() {
  CURL* c = static_cast<CURL*>(curl_);
  const bool tls = profile_.security == Security::Smtps;
  const std::string url = std::string(tls ? "smtps://" : "smtp://") + endpoint(profile_) + "/";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // never through a proxy of the environment
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplySeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kExchangeSeconds);
  curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
  // CURLUSESSL_ALL makes a server without STARTTLS an error instead of going on in plain text.
  // With Smtps the URL scheme already starts TLS on connecting, so nothing more is asked for.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   profile_.security == Security::StartTls ? static_cast<long>(CURLUSESSL_ALL)
                                                           : static_cast<long>(CURLUSESSL_NONE));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!profile_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, profile_.caFile.c_str());
  if (!profile_.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, profile_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }
  // libcurl keeps this pointer and writes through it in later calls, so the buffer is a member;
  // its 256 bytes are CURL_ERROR_SIZE.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchCommands);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &lastCommand_);
  // Without verbose mode libcurl does not call the debug function, and lastCommand_ would stay
  // empty.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
}

ULONG SmtpConnection::perform(const char* what) {
  CURL* c = static_cast<CURL*>(curl_);
  error_[0] = 0;
  // A failed connection sends no command, so a verb left from the call before would be misread.
  lastCommand_.clear();
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return SUCCESS_SUCCESS;
  long reply = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
  const std::string detail = error_[0] ? error_ : curl_easy_strerror(rc);
  const std::string where = std::string(what) + " on " + endpoint(profile_) + " (profile \"" + profile_.name + "\")";
  switch (rc) {
    case CURLE_LOGIN_DENIED:
      logLine(where + ": the server refused the user name or password");
      return MAPI_E_LOGON_FAILURE;
    case CURLE_OUT_OF_MEMORY:
      logLine(where + ": out of memory");
      return MAPI_E_INSUFFICIENT_MEMORY;
    case CURLE_USE_SSL_FAILED:
      logLine(where + ": the server does not offer STARTTLS, which the profile requires");
      return MAPI_E_FAILURE;
    case CURLE_OPERATION_TIMEDOUT:
      logLine(where + ": the server did not answer in time (" + detail + ")");
      return MAPI_E_FAILURE;
    case CURLE_SEND_ERROR:
      // A refused recipient arrives as a general send error; the last verb picks it out from the
      // others.
      if (lastCommand_ == "RCPT") {
        logLine(where + ": the server refused a recipient (reply " + std::to_string(reply) + ")");
        return MAPI_E_UNKNOWN_RECIPIENT;
      }
      break;
    default:
      break;
  }
  logLine(where + " failed: " + detail);
  return MAPI_E_FAILURE;
}

ULONG SmtpConnection::logon() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!curl_) return MAPI_E_INSUFFICIENT_MEMORY;
  if (!profile_.user.empty() && profile_.security == Security::None && !isLoopbackHost(profile_.server)) {
    logLine("logon refused for profile \"" + profile_.name + "\": it would send the password in plain text to " +
            endpoint(profile_) + "; use security = starttls or smtps");
    return MAPI_E_LOGON_FAILURE;
  }
  prepare();
  CURL* c = static_cast<CURL*>(curl_);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, nullptr);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  // With no sender, recipients or upload set, libcurl sends just this command once it has
  // connected and authenticated.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
  return perform("logon");
}

ULONG SmtpConnection::send(const std::vector<std::string>& recipients, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!curl_) return MAPI_E_INSUFFICIENT_MEMORY;
  CURL* c = static_cast<CURL*>(curl_);
  curl_slist* rcpt = nullptr;
  for (const std::string& r : recipients) {
    // On failure the append returns null and leaves the old list alone, so rcpt is still there to
    // be freed.
    curl_slist* next = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    if (!next) {
      curl_slist_free_all(rcpt);
      return MAPI_E_INSUFFICIENT_MEMORY;
    }
    rcpt = next;
  }
  Upload up{&message, 0};
  const std::string from = "<" + profile_.sender + ">";
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl does not copy the list: it must outlive perform(), and it is taken off the handle
  // before it is freed.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &up);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  const ULONG result = perform("sending");
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  curl_slist_free_all(rcpt);
  return result;
}

}  // namespace platform::mail
