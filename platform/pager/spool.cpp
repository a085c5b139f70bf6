/*
 * Checks the records that clients poke and writes lines to the spool file and the log.
 * parseDelimiter and cutRecord both strip the framing through body, which returns a view into the
 * caller's bytes, and then copy out what they keep. A refusal is an empty optional, with the
 * reason in *why unless why is null. No state is kept here, so the caller must hold the delimiter
 * from one call to the next.
 */
#include "platform/pager/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace pager {

namespace {

template <typename T>
std::optional<T> refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

// The body of a zero-terminated, line-feed-ended poke; *why on failure.
std::optional<std::string_view> body(std::string_view poke, std::string* why) {
  if (poke.empty() || poke.back() != '\0') return refuse<std::string_view>(why, "no terminating zero");
  poke.remove_suffix(1);
  if (poke.find('\0') != std::string_view::npos) return refuse<std::string_view>(why, "a zero inside the record");
  if (poke.empty() || poke.back() != '\n') return refuse<std::string_view>(why, "no line feed at its end");
  poke.remove_suffix(1);
  if (poke.find_first_of("\r\n") != std::string_view::npos)
    return refuse<std::string_view>(why, "a line break inside the record");
  return poke;
}

}  // namespace

std::optional<std::string> parseDelimiter(std::string_view poke, std::string* why) {
  auto b = body(poke, why);
  if (!b) return std::nullopt;
  if (b->empty()) return refuse<std::string>(why, "an empty delimiter");
  if (b->size() > kMaxDelimiter) return refuse<std::string>(why, "a delimiter over 8 bytes");
  return std::string(*b);
}

std::optional<Page> cutRecord(std::string_view poke, std::string_view delimiter, std::string* why) {
  auto b = body(poke, why);
  if (!b) return std::nullopt;
  if (delimiter.empty()) return refuse<Page>(why, "no delimiter was given before the page");
  // With the delimiter "|", the body "123|a|b" gives subscriber "123" and text "a|b". An empty
  // text is accepted, an empty subscriber is not.
  const size_t at = b->find(delimiter);
  if (at == std::string_view::npos) return refuse<Page>(why, "no delimiter in the record");
  if (at == 0) return refuse<Page>(why, "no subscriber before the delimiter");
  Page p{std::string(b->substr(0, at)), std::string(b->substr(at + delimiter.size()))};
  // The spooler separates time, subscriber and text by tabs, so a tab here would shift the fields.
  // The text comes last and may contain them.
  if (p.subscriber.find('\t') != std::string::npos) return refuse<Page>(why, "a tab in the subscriber");
  return p;
}

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string hexPrefix(std::string_view bytes, size_t most) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size() && i < most; ++i) {
    // A space, two digits and the zero fill buf exactly. The poke "|\n\0" comes out as "7c 0a 00".
    std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  if (bytes.size() > most) out += " ...";
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  char buf[8];
  for (unsigned char c : text) {
    // The backslash is escaped too, so that a literal "\x0a" in the text can't be mistaken for an
    // escaped line feed.
    if (c < 0x20 || c == 0x7f || c == '\\') {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool appendLine(const std::string& file, const std::string& line, std::string* why) {
  const std::string whole = line + "\n";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why) *why = "cannot open " + file + ": " + std::strerror(errno);
    return false;
  }
  const ssize_t n = ::write(fd, whole.data(), whole.size());
  // close may change errno, so the value left by write is saved first.
  const int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(whole.size())) {
    if (why) *why = "cannot write " + file + ": " + (n < 0 ? std::strerror(err) : "the disk is full");
    return false;
  }
  return true;
}

}  // namespace pager
