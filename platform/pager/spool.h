#pragma once
// The stand-in spooler's own work, apart from its DDE service: checking the
// records that clients poke and appending pages to the spool file and the
// log. Each line goes to its file in one append, so a reader never sees half
// of one and two spoolers never interleave inside a line.
//
// A delimiter poke is the delimiter, a line feed and a zero ("|\n\0"). A
// page record is "subscriber<delimiter>text\n" and its zero, cut at the
// first delimiter. Anything else is refused with the reason, and nothing is
// written to the spool file.
#include <optional>
#include <string>
#include <string_view>

namespace pager {

constexpr size_t kMaxDelimiter = 8;

struct Page {
  std::string subscriber;
  std::string text;
};

// The delimiter of a delimiter poke; nothing, with *why, when it is not one.
std::optional<std::string> parseDelimiter(std::string_view poke, std::string* why);
// The page of a record; nothing, with *why, when it is not one.
std::optional<Page> cutRecord(std::string_view poke, std::string_view delimiter, std::string* why);

// "2026-12-17 10:54:23", local time.
std::string timeStamp();
// The first bytes of a poke in hexadecimal, for the log.
std::string hexPrefix(std::string_view bytes, size_t most = 32);
// Control characters as \xNN, for quoting peer text in the log.
std::string printable(std::string_view text);

// Appends one line (a line feed is added) in one write; false with *why.
bool appendLine(const std::string& file, const std::string& line, std::string* why = nullptr);

}  // namespace pager
