#pragma once
// The text of a mail: addresses, header fields and the body, as RFC 5322
// wants them. Pure functions, so that the tests can take them apart.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

// A program text as UTF-8: valid UTF-8 stays, anything else is read as
// Windows-1252.
std::string toUtf8(std::string_view text);

// A mailbox: "local@domain" or "Name <local@domain>". Null when the text is
// neither (a line break, blanks or specials in the address, no '@').
struct Mailbox {
  std::string name;  // may be empty
  std::string address;
};
std::optional<Mailbox> parseMailbox(std::string_view text);
bool isAddress(std::string_view address);

// A header field's text: line breaks and other controls become blanks;
// non-ASCII texts become encoded words.
std::string headerText(std::string_view utf8);
// "Name" <address>, the name quoted or encoded as needed.
std::string mailboxField(std::string_view utf8Name, std::string_view address);

// RFC 5322 date of a moment, in local time with its offset.
std::string dateField(std::time_t when);

struct Composed {
  std::string fromName;  // UTF-8
  std::string fromAddress;
  std::vector<Mailbox> to, cc;  // names in UTF-8
  std::string subject;          // UTF-8
  std::string body;             // UTF-8, any line ends
  std::time_t date = 0;
  std::string messageId;  // without the angle brackets
};

// The whole message, header and body, with CR LF line ends. The body is
// 7bit when it is ASCII with lines of at most 998 bytes, else quoted-
// printable.
std::string composeMessage(const Composed& m);

// A fresh "<random>@<domain of the address>" id.
std::string newMessageId(std::string_view senderAddress);

}  // namespace platform::mail
