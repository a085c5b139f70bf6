/*
 * Formats a printf-style text piece by piece. The format function copies plain text, rebuilds each
 * conversion as a directive of its own, checks it against the next argument and lets render pass
 * that single value to snprintf. A conversion that fails a check is copied as written and the
 * first fault is recorded, while the rest of the text is still processed. Output passes through
 * Out, which enforces the caller's limit.
 */
#include "shell/checked_format.h"

#include <cstdio>

namespace app::fmt {
namespace {

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Collects the output within the limit. Once a piece does not fit, its head is kept and cut stays
// set for the result.
struct Out {
  std::string& text;
  size_t limit;
  bool cut = false;
  void add(std::string_view s) {
    if (limit == 0) {
      text.append(s);
      return;
    }
    // One place is kept for a C terminator: with a limit of 10 and 7 characters written, 2 more
    // fit. The comparison comes first because the unsigned subtraction would wrap.
    const size_t room = limit - 1 > text.size() ? limit - 1 - text.size() : 0;
    if (s.size() > room) {
      text.append(s.substr(0, room));
      cut = true;
    } else {
      text.append(s);
    }
  }
};

// Widths and precisions beyond this are refused: they would only make the
// bounded text empty padding.
constexpr int64_t kMaxWidth = 4096;

// A signed integer as the unsigned value of its own width (-1 of an int is
// ffffffff, as the caller's C type would show it).
uint64_t asUnsigned(const Arg& a) {
  const uint64_t u = static_cast<uint64_t>(a.i);
  // Eight bytes return early since a shift by 64 is undefined. A 2-byte -1 is masked with ffff and
  // prints as 65535 under %u.
  return a.bytes >= 8 ? u : u & ((uint64_t{1} << (8 * a.bytes)) - 1);
}

// Expects a directive that format has already checked: the casts below must match both the
// conversion letter and the "ll" that format puts before integer letters.
std::string render(const std::string& directive, const Arg& a, char conv) {
  char buf[128];
  int n = 0;
  std::string big;
  auto run = [&](auto value) {
    n = std::snprintf(buf, sizeof buf, directive.c_str(), value);
    // snprintf returns the length without the terminator, so a result of 128 characters already
    // overflows the buffer. The second pass writes into a string of the exact size, and the
    // terminator's place is then dropped.
    if (n >= static_cast<int>(sizeof buf)) {
      big.resize(static_cast<size_t>(n) + 1);
      std::snprintf(big.data(), big.size(), directive.c_str(), value);
      big.resize(static_cast<size_t>(n));
    }
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  switch (conv) {
    case 'd':
    case 'i':
      run(static_cast<long long>(a.kind == Arg::Kind::Signed ? a.i : static_cast<int64_t>(a.u)));
      break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      run(static_cast<unsigned long long>(a.kind == Arg::Kind::Signed ? asUnsigned(a) : a.u));
      break;
    case 'c':
      run(static_cast<int>(a.kind == Arg::Kind::Signed ? a.i : static_cast<int64_t>(a.u)));
      break;
    case 's':
      run(a.s ? a.s : "(null)");
      break;
    case 'p':
      run(a.kind == Arg::Kind::String ? static_cast<const void*>(a.s) : a.p);
      break;
    default:
      // Only the floating-point letters get here, because fits has turned away the unknown ones.
      run(a.d);
      break;
  }
#pragma GCC diagnostic pop
  if (n < 0) return {};
  return big.empty() ? std::string(buf, static_cast<size_t>(n)) : big;
}

// Decides whether a letter may read an argument of this kind. The format function also tries it
// with several kinds in turn: a letter that fits none of them is an unknown conversion.
bool fits(char conv, Arg::Kind k) {
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'c':
      return k == Arg::Kind::Signed || k == Arg::Kind::Unsigned;
    case 's':
      return k == Arg::Kind::String;
    case 'p':
      return k == Arg::Kind::Pointer || k == Arg::Kind::String;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return k == Arg::Kind::Double;
    default:
      return false;
  }
}

const char* kindName(Arg::Kind k) {
  switch (k) {
    case Arg::Kind::Signed:
    case Arg::Kind::Unsigned:
      return "an integer";
    case Arg::Kind::Double:
      return "a floating-point number";
    case Arg::Kind::String:
      return "a text";
    case Arg::Kind::Pointer:
      return "a pointer";
  }
  return "?";
}

}  // namespace

Result format(std::string_view f, std::span<const Arg> args, size_t limit) {
  Result r;
  Out out{r.text, limit};
  size_t next = 0;
  auto fault = [&](size_t at, const std::string& what) {
    // Only the first fault is kept; later ones leave the error text alone.
    if (r.ok) r.error = what + " at offset " + std::to_string(at);
    r.ok = false;
  };
  size_t i = 0;
  while (i < f.size()) {
    const size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.add(f.substr(i));
      break;
    }
    out.add(f.substr(i, pct - i));
    size_t j = pct + 1;
    if (j < f.size() && f[j] == '%') {
      out.add("%");
      i = j + 1;
      continue;
    }
    std::string directive = "%";
    while (j < f.size() && isFlag(f[j])) {
      // The apostrophe is accepted as a flag but not passed on to snprintf.
      if (f[j] != '\'') directive += f[j];
      ++j;
    }
    bool bad = false;
    // Width and precision, given or taken from an integer argument.
    for (int part = 0; part < 2 && !bad; ++part) {
      if (part == 1) {
        if (j >= f.size() || f[j] != '.') break;
        directive += '.';
        ++j;
      }
      if (j < f.size() && f[j] == '*') {
        ++j;
        if (next >= args.size() || (args[next].kind != Arg::Kind::Signed && args[next].kind != Arg::Kind::Unsigned)) {
          fault(pct, next >= args.size() ? "missing argument for '*'" : "'*' needs an integer argument");
          bad = true;
          break;
        }
        // A star uses up an argument ahead of the value: "%*d" with 6 and 42 becomes the directive
        // "%6lld" and takes both. A negative width such as -5 adds "-5", which snprintf reads as
        // left-aligned in 5 places.
        const Arg& a = args[next++];
        int64_t v = a.kind == Arg::Kind::Signed ? a.i : static_cast<int64_t>(a.u);
        if (v > kMaxWidth || v < -kMaxWidth) {
          fault(pct, "width or precision too large");
          bad = true;
          break;
        }
        if (part == 1 && v < 0) {
          // Takes back the point added above, so "%.*f" with -1 becomes "%f".
          directive.pop_back();  // a negative precision is no precision
        } else {
          directive += std::to_string(v);
        }
      } else {
        const size_t start = j;
        while (j < f.size() && isDigit(f[j])) ++j;
        // The digit count is tested first, so stoll never sees a number too long for it.
        if (j - start > 4 || (j > start && std::stoll(std::string(f.substr(start, j - start))) > kMaxWidth)) {
          fault(pct, "width or precision too large");
          bad = true;
          break;
        }
        directive.append(f.substr(start, j - start));
      }
    }
    // Length modifiers only describe the caller's C types; the argument's
    // own kind decides here.
    while (!bad && j < f.size() && std::string_view("hlLqjztI").find(f[j]) != std::string_view::npos) {
      // These skip two characters and the increment below the third, so "I64d" arrives at the d.
      if (f[j] == 'I' && f.substr(j, 3) == "I64") j += 2;
      else if (f[j] == 'I' && f.substr(j, 3) == "I32") j += 2;
      ++j;
    }
    if (bad) {
      // Move over the rest of the conversion so that it shows whole.
      while (j < f.size() && std::string_view("0123456789.*hlLqjztI-+ #'").find(f[j]) != std::string_view::npos) ++j;
    }
    if (!bad && j >= f.size()) {
      fault(pct, "incomplete conversion");
      bad = true;
    }
    char conv = bad ? 0 : f[j];
    if (!bad) {
      if (conv == 'S') conv = 's';
      if (conv == 'n') {
        // %n would write through a pointer argument instead of printing.
        fault(pct, "'%n' is not allowed");
        bad = true;
      } else if (!fits(conv, Arg::Kind::Signed) && !fits(conv, Arg::Kind::Double) && !fits(conv, Arg::Kind::String) &&
                 !fits(conv, Arg::Kind::Pointer)) {
        fault(pct, std::string("unknown conversion '%") + f[j] + "'");
        bad = true;
      } else if (next >= args.size()) {
        fault(pct, "missing argument");
        bad = true;
      } else if (!fits(conv, args[next].kind)) {
        fault(pct, std::string("'%") + f[j] + "' given " + kindName(args[next].kind));
        // The mismatched argument still counts as used, which keeps later conversions with their
        // own: "%d %s" given two texts leaves "%d" as written and prints the second text.
        ++next;
        bad = true;
      }
    }
    const size_t end = j < f.size() ? j + 1 : f.size();
    if (bad) {
      out.add(f.substr(pct, end - pct));
    } else {
      // Integers travel as 64-bit values whatever the caller's type was.
      if (std::string_view("diuoxX").find(conv) != std::string_view::npos) directive += "ll";
      directive += conv;
      out.add(render(directive, args[next++], conv));
    }
    i = end;
  }
  r.cut = out.cut;
  return r;
}

}  // namespace app::fmt
