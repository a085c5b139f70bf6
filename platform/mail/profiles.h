#pragma once
// The mail profiles of "mail.ini" (the format is in platform/mail/mapi.h).
// Read afresh at every logon and every profile table, so an edit by hand
// counts at once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

enum class Security { StartTls, Smtps, None };

struct Profile {
  std::string name;
  std::string server;
  int port = 0;
  Security security = Security::StartTls;
  std::string user;
  std::string sender;
  std::string caFile;
  bool isDefault = false;
};

// The file's path: mail.ini in the Windows directory.
std::string profileFile();

// Every profile of the text, in file order; empty, with one log line naming
// the bad line, when the text does not parse. `source` names it in the log.
std::vector<Profile> parseProfiles(std::string_view text, const std::string& source);

// The profiles of profileFile(); no file: none.
std::vector<Profile> loadProfiles();

// The named profile (without regard to case); an empty name: the default
// profile, else the first, as the profile table's search finds it.
std::optional<Profile> findProfile(const std::vector<Profile>& all, std::string_view name);

// Writes one log line "MAPI32: <text>".
void logLine(const std::string& text);

}  // namespace platform::mail
