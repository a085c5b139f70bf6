// The program's libraries share one resource space: an id two of them give
// different contents shows one library's text in the other's window.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/resource_check.h"

namespace {

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes.substr(0, 80)) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return bytes.size() > 80 ? out + "..." : out;
}

TEST(ProgramResources, NoTwoLibrariesGiveOneIdDifferentContents) {
  for (const auto& clash : platform::res::clashingResources(nullptr)) {
    std::string what = "type " + clash.type.text() + ", " + clash.name.text() + ":";
    for (const auto& c : clash.contents) what += "\n  \"" + printable(c) + "\"";
    ADD_FAILURE() << what;
  }
}

}  // namespace
