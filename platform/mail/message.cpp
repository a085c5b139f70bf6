/*
 * Turns program texts into the bytes of a mail. Callers first bring texts to UTF-8 and recipients
 * into mailboxes; composeMessage then writes the header fields, passing free text through
 * headerText so that it cannot start a line of its own, and picks one transfer encoding for the
 * whole body. The header and body encoders rely on the earlier step: they take their input as
 * UTF-8 and do not check it again. Apart from the random generator behind message ids, which each
 * thread has for itself, nothing is kept between calls.
 */
#include "platform/mail/message.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace platform::mail {

namespace {

// Windows-1252 at 0x80..0x9F; the holes map to U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Strict check: the lead byte gives the number of continuation bytes, the value is put together,
// and values that have a shorter form, surrogates and anything above U+10FFFF are refused. toUtf8
// depends on this to tell UTF-8 from Windows-1252.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int more = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      // C0 and C1 are missing from the ranges below because they could only begin an overlong form
      // of an ASCII character.
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + more, so a sequence cut off by the end of the text is
    // invalid.
    if (i + more >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // E0 80 80 gives 0, which needs no three bytes; F4 90 80 80 gives 0x110000, just past the last
    // code point.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}

// Three bytes are the most it writes, enough for its callers: single bytes and table entries, all
// below 0x10000. The euro sign 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Characters of an atom (RFC 5322 atext).
bool isAtext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

std::string base64(std::string_view in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes make a 24-bit number that is read out as four 6-bit digits.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
  }
  // One or two bytes are left and the output is padded to four characters: "A" gives "QQ==", "AB"
  // gives "QUI=".
  if (i < in.size()) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Encoded words of at most 45 bytes each (60 characters of base64), never
// splitting a UTF-8 sequence, joined by folding white space.
std::string encodedWords(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    // Backs up while the next word would begin with a continuation byte. Thirty two-byte letters
    // are 60 bytes: the cut at 45 falls inside a letter, so the words take 44 and 16. This needs
    // valid UTF-8, where a character start is at most three bytes back.
    size_t n = std::min<size_t>(45, utf8.size() - i);
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) --n;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(utf8.substr(i, n)) + "?=";
    i += n;
  }
  return out;
}

// Every line of the text, CR LF, lone CR and lone LF all ending one.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      lines.push_back(s.substr(start, i - start));
      // Skips the LF of a pair, which would otherwise count as a second, empty line.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A line end at the very end opens no further line: "a\r\n" is one line, while "a\n\nb" is three
  // with an empty one between.
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

std::string quotedPrintableLine(std::string_view line) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  size_t col = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    std::string piece;
    // A blank or tab at the end of a line is written as =20 or =09, since bare trailing white
    // space can be lost on the way.
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
      piece = static_cast<char>(c);
    else
      piece = {'=', hex[c >> 4], hex[c & 15]};
    // Breaks before a piece, never inside one, so an escape such as =C3 stays whole. With the "="
    // of the soft break a line has at most 76 characters, the limit of quoted-printable.
    if (col + piece.size() > 75) {
      out += "=\r\n";
      col = 0;
    }
    out += piece;
    col += piece.size();
  }
  return out;
}

}  // namespace

std::string toUtf8(std::string_view text) {
  // All or nothing: one invalid sequence makes the whole text Windows-1252. "caf" with a final E9
  // fails the check, as E9 announces two more bytes, and comes out with C3 A9.
  if (validUtf8(text)) return std::string(text);
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Outside 0x80..0x9F, Windows-1252 bytes equal their code points, so they need no table.
    if (c >= 0x80 && c < 0xA0)
      appendUtf8(out, kCp1252High[c - 0x80]);
    else
      appendUtf8(out, c);
  }
  return out;
}

bool isAddress(std::string_view a) {
  // Split at the last '@'; an earlier one ends up in the local part, where isAtext refuses it. The
  // tests on the next line make both parts non-empty, which front() and back() below need.
  const size_t at = a.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.size() > 254) return false;
  const std::string_view local = a.substr(0, at), domain = a.substr(at + 1);
  if (local.size() > 64 || local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
    return false;
  for (char c : local)
    if (!isAtext(c) && c != '.') return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos) return false;
  for (char c : domain)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

std::optional<Mailbox> parseMailbox(std::string_view text) {
  // Refused before trimming, so that a line break at either end is an error too and is not cut off
  // quietly.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (!text.empty() && text.back() == '>') {
    const size_t open = text.rfind('<');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view address = text.substr(open + 1, text.size() - open - 2);
    std::string_view name = trim(text.substr(0, open));
    // Takes off one pair of quotes, which mailboxField puts back when it writes the name.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (!isAddress(address) || name.find_first_of("<>") != std::string_view::npos) return std::nullopt;
    return Mailbox{std::string(name), std::string(address)};
  }
  if (!isAddress(text)) return std::nullopt;
  return Mailbox{{}, std::string(text)};
}

std::string headerText(std::string_view utf8) {
  std::string clean;
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // One blank for each control byte, so CR LF becomes two. Bytes from 0x80 up stay, which leaves
    // UTF-8 sequences whole.
    clean += (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
  // Long ASCII is encoded as well, because encoded words bring folds and an unfolded line may not
  // pass 998 bytes.
  if (isAscii(clean) && clean.size() <= 900) return clean;
  return encodedWords(clean);
}

std::string mailboxField(std::string_view utf8Name, std::string_view address) {
  const std::string name = headerText(utf8Name);
  if (name.empty()) return "<" + std::string(address) + ">";
  if (name.rfind("=?UTF-8?", 0) == 0) return name + " <" + std::string(address) + ">";
  std::string quoted = "\"";
  // Quotes and backslashes need a backslash inside a quoted string; a comma in the name needs none
  // and cannot split the address list.
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + std::string(address) + ">";
}

std::string dateField(std::time_t when) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&when, &t);
  const long offset = t.tm_gmtoff / 60;
  // The sign is printed apart, so hours and minutes come from the absolute value: -12600 seconds
  // are -210 minutes and give -0330.
  const long a = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday], t.tm_mday,
                months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', a / 60,
                a % 60);
  return buf;
}

std::string newMessageId(std::string_view senderAddress) {
  // One generator per thread, seeded at its first use, so concurrent sends need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llx.%016llx", static_cast<unsigned long long>(std::time(nullptr)),
                static_cast<unsigned long long>(rng()));
  const size_t at = senderAddress.rfind('@');
  return std::string(buf) + "@" + std::string(at == std::string_view::npos ? "localhost" : senderAddress.substr(at + 1));
}

std::string composeMessage(const Composed& m) {
  std::string out;
  out += "From: " + mailboxField(m.fromName, m.fromAddress) + "\r\n";
  auto list = [&](const char* field, const std::vector<Mailbox>& boxes) {
    // An empty list writes no field at all; a mail with Bcc recipients alone has neither To nor
    // Cc.
    if (boxes.empty()) return;
    out += field;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (i) out += ",\r\n ";
      out += mailboxField(boxes[i].name, boxes[i].address);
    }
    out += "\r\n";
  };
  list("To: ", m.to);
  list("Cc: ", m.cc);
  out += "Subject: " + headerText(m.subject) + "\r\n";
  out += "Date: " + dateField(m.date) + "\r\n";
  out += "Message-ID: <" + m.messageId + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  const std::vector<std::string_view> lines = splitLines(m.body);
  // The encoding is settled before the body is written, since its header field comes first; a
  // single long or non-ASCII line switches every line to quoted-printable.
  bool plain = isAscii(m.body);
  for (std::string_view l : lines)
    if (l.size() > 998) plain = false;
  out += plain ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
  out += "\r\n";
  for (std::string_view l : lines) {
    out += plain ? std::string(l) : quotedPrintableLine(l);
    // Each line gets its CR LF, also a last one that had no line end in the text.
    out += "\r\n";
  }
  return out;
}

}  // namespace platform::mail
