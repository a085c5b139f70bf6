// Lexer and recursive-descent parser of one formula line; emits the postfix
// program of an ExpExpression. Recursion is bounded by kMaxDepth, so a
// hostile line ends in "Formula too complex", not in a stack overflow.
#include <charconv>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/explib/expression.h"

namespace explib {
namespace {

// Turns the text of a formula line into the postfix program that a run executes. The lexer keeps
// one token ahead in cur_, and the grammar methods call each other from the loosest binding to the
// tightest: or, and, comparison, sum, product, sign, power, single value. Each operator is emitted
// after its operands, so no syntax tree is needed: 2+3*4 becomes 2 3 4 * +. A grammar method that
// returns true has left cur_ on the first token after its construct; one that returns false has
// set the error text, and its callers pass the false on.
enum class Tok {
  End, Number, Text, Name, LParen, RParen, Comma,
  Plus, Minus, Star, Slash, Caret,
  Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, And, Or,
  Bad,
};

struct Token {
  Tok kind = Tok::End;
  size_t pos = 0;  // byte offset in the line
  size_t len = 0;
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, const ParseCallbacks& cb, ExpExpression& out)
      : text_(text), cb_(cb), out_(out) {}

  bool parseLine() {
    if (!advance()) return false;
    if (cur_.kind == Tok::End) return fail("Empty formula");
    if (!expr()) return false;
    if (cur_.kind != Tok::End) return syntaxError();
    return true;
  }

 private:
  // --- lexer ---

  bool advance() {
    // Kept for syntaxError, which quotes the last real token when the line ends too early.
    prev_ = cur_;
    size_t i = next_;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    Token t;
    t.pos = i;
    if (i >= text_.size()) {
      t.kind = Tok::End;
      cur_ = t;
      next_ = i;
      return true;
    }
    const char c = text_[i];
    size_t j = i + 1;
    // Reading past the end gives a zero, which no scan below accepts, so those loops stop without
    // a bounds check of their own.
    auto at = [&](size_t k) { return k < text_.size() ? text_[k] : '\0'; };
    if (isLetter(c)) {
      while (isLetter(at(j)) || isDigit(at(j)) || at(j) == '_') ++j;
      std::string_view ident = text_.substr(i, j - i);
      // Tested before the keywords so that the colon and what follows it join the name: SEC2:close
      // is one token, and so is SEC2: alone.
      if (at(j) == ':' && ident.size() >= 3 && equalsNoCase(ident.substr(0, 3), "sec")) {
        ++j;  // "SEC" n ":" and an optional name proper belong to one name
        if (isLetter(at(j))) {
          while (isLetter(at(j)) || isDigit(at(j)) || at(j) == '_') ++j;
        } else if (at(j) == '%' || at(j) == '$') {
          ++j;
        }
        t.kind = Tok::Name;
      } else if (equalsNoCase(ident, "and")) {
        t.kind = Tok::And;
      } else if (equalsNoCase(ident, "or")) {
        t.kind = Tok::Or;
      } else {
        t.kind = Tok::Name;
      }
    } else if (isDigit(c) || (c == '.' && isDigit(at(j)))) {
      // Starts over at the first character so that .5 and 0.5 take the same path. No exponent is
      // read: 1e5 gives the number 1 and then the name e5, which ends in a syntax error.
      j = i;
      while (isDigit(at(j))) ++j;
      if (at(j) == '.') {
        ++j;
        while (isDigit(at(j))) ++j;
      }
      t.kind = Tok::Number;
    } else if (c == '"') {
      while (j < text_.size() && text_[j] != '"') ++j;
      if (j >= text_.size()) return fail("Unterminated text");
      ++j;
      t.kind = Tok::Text;
    } else {
      switch (c) {
        case '%': case '$': t.kind = Tok::Name; break;
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case ',': t.kind = Tok::Comma; break;
        case '+': t.kind = Tok::Plus; break;
        case '-': t.kind = Tok::Minus; break;
        case '*': t.kind = Tok::Star; break;
        case '/': t.kind = Tok::Slash; break;
        case '^': t.kind = Tok::Caret; break;
        case '=': t.kind = Tok::Equal; break;
        case '<':
          if (at(j) == '=') { t.kind = Tok::LessEqual; ++j; }
          else if (at(j) == '>') { t.kind = Tok::NotEqual; ++j; }
          else t.kind = Tok::Less;
          break;
        case '>':
          if (at(j) == '=') { t.kind = Tok::GreaterEqual; ++j; }
          else t.kind = Tok::Greater;
          break;
        default:
          // Keep a run of 8-bit bytes together so a message never splits a character.
          if (static_cast<unsigned char>(c) >= 0x80)
            while (static_cast<unsigned char>(at(j)) >= 0x80) ++j;
          t.kind = Tok::Bad;
          break;
      }
    }
    t.len = j - i;
    cur_ = t;
    next_ = j;
    return true;
  }

  std::string_view spelling(const Token& t) const { return text_.substr(t.pos, t.len); }

  // --- errors ---

  bool fail(std::string text) {
    setError(std::move(text));
    return false;
  }

  bool syntaxError() {
    // At the end of the line the last token is the one to look at.
    const Token& t = cur_.kind == Tok::End ? prev_ : cur_;
    // Positions count bytes from 1. For "2+" the line ends after the plus at offset 1, so the
    // message says position 3 near '+'.
    const size_t pos = cur_.kind == Tok::End ? prev_.pos + prev_.len : cur_.pos;
    return fail("Syntax error at position " + std::to_string(pos + 1) + " near '" +
                quoted(spelling(t)) + "'");
  }

  bool closing() {
    if (cur_.kind == Tok::RParen) return advance();
    if (cur_.kind == Tok::End) return fail("Missing ')'");
    return syntaxError();
  }

  // --- code ---

  void emit(Step step, uint32_t index, int32_t op, int stackEffect) {
    out_.code.push_back({step, op, index});
    // Follows the run stack as the program grows: for 2 3 4 * + the depth goes 1, 2, 3, 2, 1, so
    // maxStack becomes 3, the space a Run reserves.
    depth_ += stackEffect;
    if (static_cast<size_t>(depth_) > out_.maxStack) out_.maxStack = static_cast<size_t>(depth_);
  }

  // --- grammar ---

  template <typename Next, typename OpOf>
  bool binaryLevel(Next next, OpOf opOf) {
    if (!(this->*next)()) return false;
    // opOf answers 0 for a token of another level, which works because no operator code is 0.
    // Emitting inside the loop groups to the left: 8-3-2 becomes 8 3 - 2 -, which is 3.
    for (int32_t op; (op = opOf(cur_.kind)) != 0;) {
      if (!advance() || !(this->*next)()) return false;
      emit(Step::Binary, 0, op, -1);
    }
    return true;
  }

  bool expr() {
    return binaryLevel(&Parser::andLevel, [](Tok k) -> int32_t { return k == Tok::Or ? ExpOp::Or : 0; });
  }
  bool andLevel() {
    return binaryLevel(&Parser::compare, [](Tok k) -> int32_t { return k == Tok::And ? ExpOp::And : 0; });
  }
  // Comparisons chain like other operators: 3>2>1 compares the 1 from 3>2 with 1 and gives 0.
  bool compare() {
    return binaryLevel(&Parser::sum, [](Tok k) -> int32_t {
      switch (k) {
        case Tok::Less: return ExpOp::Less;
        case Tok::Greater: return ExpOp::Greater;
        case Tok::LessEqual: return ExpOp::LessEqual;
        case Tok::GreaterEqual: return ExpOp::GreaterEqual;
        case Tok::Equal: return ExpOp::Equal;
        case Tok::NotEqual: return ExpOp::NotEqual;
        default: return 0;
      }
    });
  }
  bool sum() {
    return binaryLevel(&Parser::product, [](Tok k) -> int32_t {
      return k == Tok::Plus ? ExpOp::Add : k == Tok::Minus ? ExpOp::Sub : 0;
    });
  }
  bool product() {
    return binaryLevel(&Parser::unary, [](Tok k) -> int32_t {
      return k == Tok::Star ? ExpOp::Mul : k == Tok::Slash ? ExpOp::Div : 0;
    });
  }

  // Every nested construct passes through here, so this is where depth counts.
  bool unary() {
    // The count is not lowered on this path, which does no harm because a failure ends the whole
    // parse.
    if (++nesting_ > kMaxDepth) return fail("Formula too complex");
    bool ok;
    if (cur_.kind == Tok::Minus) {
      ok = advance() && unary();
      if (ok) emit(Step::Negate, 0, ExpOp::Negate, 0);
    } else if (cur_.kind == Tok::Plus) {
      ok = advance() && unary();  // a sign that changes nothing
    } else {
      ok = power();
    }
    --nesting_;
    return ok;
  }

  bool power() {
    if (!primary()) return false;
    if (cur_.kind != Tok::Caret) return true;
    // The exponent may carry its own sign, as in 2^-1, and 2^3^2 is 2^9. A leading minus is
    // applied after the power, so -2^2 is -4.
    if (!advance() || !unary()) return false;  // right-associative through unary
    emit(Step::Binary, 0, ExpOp::Pow, -1);
    return true;
  }

  bool primary() {
    switch (cur_.kind) {
      case Tok::Number: return number();
      case Tok::Text: {
        std::string_view s = spelling(cur_);
        // The token includes both quotes, so its length is at least 2 and "" gives an empty text.
        out_.texts.emplace_back(s.substr(1, s.size() - 2));
        emit(Step::Text, static_cast<uint32_t>(out_.texts.size() - 1), 0, 1);
        return advance();
      }
      case Tok::Name: return name();
      case Tok::LParen:
        if (!advance() || !expr()) return false;
        return closing();
      default: return syntaxError();
    }
  }

  bool number() {
    std::string_view s = spelling(cur_);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
      // Too small to tell from 0 is 0; too large to hold is an error.
      bool large = false;
      // Literals have no exponent, so a nonzero digit before the point means the value was too
      // large, and only zeros there mean it was too small.
      for (char c : s) {
        if (c == '.') break;
        if (c != '0') large = true;
      }
      if (large) return syntaxError();
      v = 0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
      return syntaxError();
    }
    out_.numbers.push_back(v);
    emit(Step::Number, static_cast<uint32_t>(out_.numbers.size() - 1), 0, 1);
    return advance();
  }

  bool name() {
    // Copied before advance() replaces cur_, since only the token after the name tells a call from
    // a variable. Blanks may stand between, so f (1) is a call too.
    std::string written(spelling(cur_));
    if (!advance()) return false;
    if (cur_.kind == Tok::LParen) return call(std::move(written));

    NameEntry entry{std::move(written), {0, 0}};
    int32_t kind = ExpKind::Name;
    if (!cb_.varValidation ||
        cb_.varValidation(entry.name.c_str(), &entry.ref, 0, &kind, cb_.context) != 1)
      return fail("Unknown name '" + quoted(entry.name) + "'");
    out_.names.push_back(std::move(entry));
    emit(Step::Name, static_cast<uint32_t>(out_.names.size() - 1), 0, 1);
    return true;
  }

  bool call(std::string written) {
    if (!advance()) return false;  // the "("
    int count = 0;
    if (cur_.kind != Tok::RParen) {
      for (;;) {
        // A comma must be followed by another argument, so f(1,) fails here on the closing
        // parenthesis, while f() skips the loop with a count of 0.
        if (!expr()) return false;
        if (++count > kMaxArguments) return fail("Formula too complex");
        if (cur_.kind != Tok::Comma) break;
        if (!advance()) return false;
      }
    }
    if (!closing()) return false;
    // Only the count is passed on, not the name, so a function that the program does not know
    // parses here and can fail only when the line runs.
    if (cb_.funcValidation) cb_.funcValidation(count, 0, 0, 0, cb_.context);
    out_.calls.push_back({std::move(written), static_cast<int16_t>(count)});
    // The call takes its arguments and leaves one value: three arguments lower the depth by 2,
    // none raises it by 1.
    emit(Step::Call, static_cast<uint32_t>(out_.calls.size() - 1), 0, 1 - count);
    return true;
  }

  std::string_view text_;
  const ParseCallbacks& cb_;
  ExpExpression& out_;
  Token cur_, prev_;
  size_t next_ = 0;
  int nesting_ = 0;
  int depth_ = 0;  // values on the run stack at this point of the program
};

}  // namespace

ExpExpression* parse(const char* text, const ParseCallbacks& callbacks) {
  auto e = std::make_unique<ExpExpression>();
  // A null text is read as an empty line and so ends in "Empty formula".
  Parser p(text ? std::string_view(text) : std::string_view(), callbacks, *e);
  // On failure the partly built program is freed with e; on success the caller takes ownership.
  if (!p.parseLine()) return nullptr;
  return e.release();
}

}  // namespace explib
