#pragma once
// Percent-encoding of a URL's parts, shared by the data-service module that
// builds requests and the stand-in server that answers them. Header-only:
// the module links no library of the suite.
#include <string>
#include <string_view>

namespace platform::url {

// Every byte but the unreserved characters (letters, digits, "-._~") as
// "%XX" with upper-case hex digits.
inline std::string encode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace platform::url
