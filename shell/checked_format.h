#pragma once
// printf-style formatting for formats that come from the language module at
// run time, so that the compiler cannot check them: every conversion is
// checked against the kind of its argument, the output is bounded, and a
// conversion without a fitting argument is left in the text as written (and
// reported) instead of reading memory that is not there.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/mfc/afx_string.h"
#include "platform/vcl/vstring.h"

namespace app::fmt {

struct Arg {
  enum class Kind { Signed, Unsigned, Double, String, Pointer };
  Kind kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  const char* s = nullptr;  // null prints as "(null)"
  const void* p = nullptr;
  uint8_t bytes = 8;  // an integer's width: %u and %x show a negative one in it
};

template <class T>
Arg arg(const T& v) {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return Arg{Arg::Kind::Signed, v ? 1 : 0};
  } else if constexpr (std::is_enum_v<U>) {
    return Arg{Arg::Kind::Signed, static_cast<int64_t>(v)};
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    Arg a{Arg::Kind::Signed, static_cast<int64_t>(v)};
    a.bytes = sizeof(U);
    return a;
  } else if constexpr (std::is_integral_v<U>) {
    Arg a{Arg::Kind::Unsigned};
    a.u = static_cast<uint64_t>(v);
    return a;
  } else if constexpr (std::is_floating_point_v<U>) {
    Arg a{Arg::Kind::Double};
    a.d = static_cast<double>(v);
    return a;
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    Arg a{Arg::Kind::String};
    a.s = v;
    return a;
  } else if constexpr (std::is_same_v<U, std::string>) {
    Arg a{Arg::Kind::String};
    a.s = v.c_str();
    return a;
  } else if constexpr (std::is_same_v<U, CString>) {
    Arg a{Arg::Kind::String};
    a.s = v.GetString();
    return a;
  } else if constexpr (std::is_base_of_v<VString, U>) {
    Arg a{Arg::Kind::String};
    a.s = v.gets();
    return a;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    Arg a{Arg::Kind::Pointer};
    a.p = v;
    return a;
  } else {
    static_assert(std::is_pointer_v<U>, "message arguments are numbers, texts or pointers");
  }
}

struct Result {
  std::string text;
  bool ok = true;
  std::string error;  // the first fault: what and where
  bool cut = false;   // the text was longer than the limit
};

// Formats at most limit - 1 characters (the room of a C buffer of limit
// bytes; 0 means no limit).
Result format(std::string_view format, std::span<const Arg> args, size_t limit);

template <class... A>
Result formatArgs(std::string_view format, size_t limit, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return fmt::format(format, {}, limit);
  } else {
    const Arg args[] = {fmt::arg(a)...};
    return fmt::format(format, args, limit);
  }
}

}  // namespace app::fmt
