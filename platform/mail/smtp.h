#pragma once
// One SMTP connection of a MAPI session, over one libcurl handle that keeps
// the connection between messages. Results are simple-MAPI codes; every
// failure writes one log line, never the password.
#include <mutex>
#include <string>
#include <vector>

#include "platform/mail/mapi.h"
#include "platform/mail/profiles.h"

namespace platform::mail {

// Literal loopback hosts only ("localhost", 127.0.0.0/8, ::1): a name that
// some resolver maps to loopback does not count.
bool isLoopbackHost(const std::string& host);

class SmtpConnection {
 public:
  SmtpConnection(Profile profile, std::string password);
  ~SmtpConnection();
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Connects, says EHLO, starts TLS and authenticates as the profile says,
  // and checks the connection with NOOP.
  ULONG logon();
  // One message to every envelope recipient (bare addresses).
  ULONG send(const std::vector<std::string>& recipients, const std::string& message);

  const Profile& profile() const { return profile_; }

 private:
  ULONG perform(const char* what);
  void prepare();

  std::mutex mutex_;  // one exchange at a time on the handle
  Profile profile_;
  std::string password_;
  void* curl_ = nullptr;  // CURL*
  std::string lastCommand_;
  char error_[256] = {};
};

}  // namespace platform::mail
