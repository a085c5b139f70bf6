/*
 * Reads, checks and runs the terminal's script files. Each source line is cut into tokens and
 * parsed into at most one statement or label, with the faults collected so that a script is
 * reported on as a whole before it starts. The interpreter then walks the statements by index,
 * keeps variables in a map and calls the terminal library's functions by number with an array of
 * cells. The signature table ties both halves together: the check tests calls against it, and the
 * run converts arguments by it. A program must have passed the check before it is run, because the
 * run looks up labels and signatures without testing them again.
 */
#include "download/terminal/script.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "download/terminal/terminal.h"
#include "download/terminal/terminal_lib.h"
#include "platform/win32/message.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace terminal_script {

namespace {

constexpr UINT kIdsTerminated = 4199;

// Per function: N number, T text, L list; lower case = may be left out.
const char* const kSignatures[MacroLib::kFunctionCount] = {
    "N", "",  "T", "",  "T", "N", "LN", "TN", "n", "N", "T", "T", "",  "",  "N", "",
    "",  "",  "N", "",  "",  "t", "t",  "T",  "",  "N", "T", "",  "N", "",  "T", "",
};
// Functions that wait (or ask the user): a run that calls them is not a
// run away.
bool waits(int f) {
  // The numbers are the function indexes used by kSignatures and functionAt. A function that waits
  // but is missing here would let a patient polling loop use up the statement budget and fail.
  switch (f) {
    case 0: case 1: case 6: case 7: case 8: case 9: case 10: case 14: case 16: case 19: case 20: case 23:
    case 24: case 26: return true;
    default: return false;
  }
}

// Words, variables and labels pass through this, so names in scripts do not depend on case. The
// cast to unsigned char is needed because tolower is undefined for negative values.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// `text` holds the lower-case name for words, variables and labels, without the leading $ or
// colon, the decoded content for texts and the source spelling for numbers. `number` has meaning
// only for Number.
struct Token {
  enum Kind { Word, Number, Text, Variable, Op, LBracket, RBracket, Comma, Label } kind = Word;
  std::string text;
  int64_t number = 0;
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The tokens of one line; false with the fault.
bool lex(const std::string& line, std::vector<Token>* out, std::string* fault) {
  // A blank line or one with only a comment gives no tokens and still succeeds. A label is
  // recognised only as the first thing on the line.
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  if (i < line.size() && line[i] == ':') {
    size_t j = i + 1;
    while (j < line.size() && isWordChar(line[j])) ++j;
    if (j == i + 1) {
      *fault = "a label needs a name";
      return false;
    }
    out->push_back({Token::Label, lower(line.substr(i + 1, j - i - 1)), 0});
    i = j;
  }
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == ';') {
      // A semicolon starts a comment only out here; inside quotes the text branch takes it as an
      // ordinary character.
      break;
    } else if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // A backslash as the last character leaves the text unclosed, so it is reported as
          // unterminated text.
          if (i >= line.size()) break;
          const char e = line[i++];
          switch (e) {
            case 'r': s += '\r'; break;
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            case 'x': {
              // Exactly two digits are taken, so \x41B is the letter A followed by a plain B.
              if (i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
                  !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                *fault = "\\x needs two hexadecimal digits";
                return false;
              }
              s += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
              i += 2;
              break;
            }
            default: *fault = std::string("unknown escape \\") + e; return false;
          }
        } else {
          s += d;
        }
      }
      if (!closed) {
        *fault = "unterminated text";
        return false;
      }
      out->push_back({Token::Text, s, 0});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && i + 1 < line.size() &&
                                                               std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
      size_t j = i + (c == '-' ? 1 : 0);
      int base = 10;
      if (line.compare(j, 2, "0x") == 0 || line.compare(j, 2, "0X") == 0) {
        base = 16;
        j += 2;
      }
      // Word characters are taken as well as digits, so 12ab is one bad number and not the number
      // 12 followed by a word.
      const size_t digits = j;
      while (j < line.size() && isWordChar(line[j])) ++j;
      const std::string body = line.substr(digits, j - digits);
      bool good = !body.empty();
      for (char d : body)
        if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(d)) : !std::isdigit(static_cast<unsigned char>(d)))
          good = false;
      // Fifteen digits fit into 64 bits in either base, so std::stoll below cannot overflow and
      // throw.
      if (!good || body.size() > 15) {
        *fault = "bad number \"" + line.substr(i, j - i) + "\"";
        return false;
      }
      // The sign is applied afterwards: -0x10 is read as 16 in base 16 and stored as -16. A
      // leading zero does not mean octal; 010 is ten.
      int64_t n = std::stoll(body, nullptr, base);
      out->push_back({Token::Number, line.substr(i, j - i), c == '-' ? -n : n});
      i = j;
    } else if (c == '$') {
      size_t j = i + 1;
      while (j < line.size() && isWordChar(line[j])) ++j;
      if (j == i + 1) {
        *fault = "a variable needs a name";
        return false;
      }
      out->push_back({Token::Variable, lower(line.substr(i + 1, j - i - 1)), 0});
      i = j;
    } else if (isWordChar(c)) {
      size_t j = i;
      while (j < line.size() && isWordChar(line[j])) ++j;
      out->push_back({Token::Word, lower(line.substr(i, j - i)), 0});
      i = j;
    } else if (c == '[' || c == ']' || c == ',') {
      out->push_back({c == '[' ? Token::LBracket : c == ']' ? Token::RBracket : Token::Comma, std::string(1, c), 0});
      ++i;
    } else if (std::strchr("=!<>", c)) {
      std::string op(1, c);
      // Takes the longer operator first, so <= is one token and not < followed by =. A single = is
      // let through for set; the parser refuses it in if.
      if (i + 1 < line.size() && line[i + 1] == '=') op += '=';
      if (op == "!") {
        *fault = "unknown operator \"!\"";
        return false;
      }
      out->push_back({Token::Op, op, 0});
      i += op.size();
    } else {
      *fault = std::string("unexpected character '") + c + "'";
      return false;
    }
  }
  return true;
}

// Walks the tokens of one line from left to right. It holds references to the tokens and the fault
// text, so both must outlive it, and next() may be called only when atEnd() is false.
class LineParser {
 public:
  LineParser(const std::vector<Token>& t, std::string* fault) : t_(t), fault_(fault) {}
  bool atEnd() const { return i_ >= t_.size(); }
  const Token* peek() const { return atEnd() ? nullptr : &t_[i_]; }
  const Token& next() { return t_[i_++]; }
  // Keeps the first message and returns false, so that callers can write return fail(...) and a
  // later, less exact fault does not hide the cause.
  bool fail(const std::string& m) {
    if (fault_->empty()) *fault_ = m;
    return false;
  }
  bool operand(Operand* o) {
    if (atEnd()) return fail("a value is missing");
    const Token& k = next();
    switch (k.kind) {
      case Token::Number: o->kind = Operand::Number; o->number = k.number; return true;
      case Token::Text: o->kind = Operand::Text; o->text = k.text; return true;
      case Token::Variable: o->kind = Operand::Variable; o->text = k.text; return true;
      case Token::LBracket: {
        o->kind = Operand::List;
        for (;;) {
          if (atEnd()) return fail("the list is not closed with ]");
          const Token& e = next();
          // A text is required after [ and after each comma, so an empty list and a trailing comma
          // are both refused.
          if (e.kind != Token::Text) return fail("a list holds texts only");
          o->list.push_back(e.text);
          if (atEnd()) return fail("the list is not closed with ]");
          const Token& s = next();
          if (s.kind == Token::RBracket) return true;
          if (s.kind != Token::Comma) return fail("texts of a list are separated by commas");
        }
      }
      default: return fail("\"" + k.text + "\" is not a value");
    }
  }
  // A call of the function in `name` with the rest of the line.
  bool call(const std::string& name, Statement* s) {
    // Made only to look up the index; no terminal is attached to it and no function is called.
    TerminalLib lib;
    s->function = lib.indexOf(name);
    if (s->function < 0) return fail("unknown function \"" + name + "\"");
    const std::string sig = kSignatures[s->function];
    // Arguments are separated by blanks. A comma outside a list is a token of its own and fails as
    // "not a value".
    while (!atEnd()) {
      Operand o;
      if (!operand(&o)) return false;
      s->args.push_back(o);
    }
    // Capitals in the signature are required: "LN" needs two arguments, while "n" allows none or
    // one.
    size_t required = 0;
    for (char c : sig)
      if (std::isupper(static_cast<unsigned char>(c))) ++required;
    if (s->args.size() < required || s->args.size() > sig.size())
      return fail(name + " takes " +
                  (required == sig.size() ? std::to_string(sig.size())
                                          : std::to_string(required) + " to " + std::to_string(sig.size())) +
                  " argument" + (sig.size() == 1 && required == 1 ? "" : "s") + ", not " + std::to_string(s->args.size()));
    for (size_t a = 0; a < s->args.size(); ++a) {
      const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(sig[a])));
      const Operand& o = s->args[a];
      // A variable is accepted for a number or a text because its type is known only when the
      // script runs; run() tests it again. A list has to be written out in the call.
      const bool fits = want == 'L' ? o.kind == Operand::List
                        : want == 'N' ? o.kind == Operand::Number || o.kind == Operand::Variable
                                      : o.kind == Operand::Text || o.kind == Operand::Variable;
      if (!fits)
        return fail("argument " + std::to_string(a + 1) + " of " + name + " must be " +
                    (want == 'L' ? "a list of texts" : want == 'N' ? "a number" : "a text"));
    }
    return true;
  }

 private:
  const std::vector<Token>& t_;
  size_t i_ = 0;
  std::string* fault_;
};

// Parses the tokens of one line into either a label or a statement. No tokens at all also
// succeeds, with both left untouched, and check() skips such lines. The words set, if, goto, end
// and exit are tested first; another first word is taken as a function name.
bool parseLine(const std::vector<Token>& tokens, Statement* s, std::string* label, std::string* fault) {
  LineParser p(tokens, fault);
  if (p.atEnd()) return true;
  if (p.peek()->kind == Token::Label) {
    *label = p.next().text;
    if (!p.atEnd()) return p.fail("a label stands alone on its line");
    return true;
  }
  const Token& first = p.next();
  if (first.kind != Token::Word) return p.fail("a statement begins with a name");
  const std::string& w = first.text;
  if (w == "set") {
    s->kind = Statement::Set;
    if (p.atEnd() || p.peek()->kind != Token::Variable) return p.fail("set needs a variable");
    s->variable = p.next().text;
    if (p.atEnd() || p.peek()->kind != Token::Op || p.peek()->text != "=") return p.fail("set needs = after the variable");
    p.next();
    // A word after = is a function call whose result goes into the variable, so a text must be
    // quoted there.
    if (!p.atEnd() && p.peek()->kind == Token::Word) {
      const std::string name = p.next().text;
      return p.call(name, s);
    }
    Operand o;
    if (!p.operand(&o)) return false;
    if (o.kind == Operand::List) return p.fail("a variable holds a number or a text");
    s->args.push_back(o);
    // Marks a set with a plain value; run() tells it from a set with a call by this negative
    // index.
    s->function = -1;
    if (!p.atEnd()) return p.fail("unexpected \"" + p.next().text + "\" after the value");
    return true;
  }
  if (w == "if") {
    s->kind = Statement::If;
    if (!p.operand(&s->left)) return false;
    // The comparison is optional: without an operator `op` stays empty and run() tests the truth
    // of the left value alone.
    if (!p.atEnd() && p.peek()->kind == Token::Op) {
      s->op = p.next().text;
      if (s->op == "=") return p.fail("comparison is ==, not =");
      if (!p.operand(&s->right)) return false;
    }
    if (s->left.kind == Operand::List || s->right.kind == Operand::List) return p.fail("lists cannot be compared");
    if (p.atEnd() || p.peek()->kind != Token::Word || p.peek()->text != "goto") return p.fail("if needs goto <label>");
    p.next();
    if (p.atEnd() || p.peek()->kind != Token::Word) return p.fail("goto needs a label");
    s->label = p.next().text;
    if (!p.atEnd()) return p.fail("unexpected \"" + p.next().text + "\" after the label");
    return true;
  }
  if (w == "goto") {
    s->kind = Statement::Goto;
    if (p.atEnd() || p.peek()->kind != Token::Word) return p.fail("goto needs a label");
    s->label = p.next().text;
    if (!p.atEnd()) return p.fail("unexpected \"" + p.next().text + "\" after the label");
    return true;
  }
  if (w == "end") {
    s->kind = Statement::End;
    if (!p.atEnd()) return p.fail("end stands alone");
    return true;
  }
  if (w == "exit") {
    s->kind = Statement::Exit;
    // Only a literal number is accepted, not a variable, so the exit code is fixed when the script
    // is checked.
    if (p.atEnd() || p.peek()->kind != Token::Number) return p.fail("exit needs a number");
    s->exitCode = p.next().number;
    if (!p.atEnd()) return p.fail("unexpected \"" + p.next().text + "\" after the exit code");
    return true;
  }
  s->kind = Statement::Call;
  return p.call(w, s);
}

// A value while the script runs.
struct Value {
  bool isText = false;
  int64_t number = 0;
  std::string text;
  // A text is true when it is not empty, so the text "0" is true while the number 0 is false.
  bool truth() const { return isText ? !text.empty() : number != 0; }
};

void pumpMessages() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit message has been taken off the queue here, so it is posted again for the
      // program's main message loop to see.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace

// Turns the source into statements and a label table. It goes on after a faulty line so that one
// pass reports the faults of the whole script. The result is true only when this call added no
// fault; entries already in `faults` do not count.
bool check(const std::string& source, const std::string& file, Program* program, std::vector<Fault>* faults) {
  program->file = file;
  program->statements.clear();
  program->labels.clear();
  std::vector<std::pair<std::string, int>> targets;
  std::istringstream in(source);
  std::string line;
  int number = 0;
  size_t before = faults->size();
  while (std::getline(in, line)) {
    ++number;
    // Files are read in binary, so the return of a CR LF line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<Token> tokens;
    std::string fault;
    if (!lex(line, &tokens, &fault)) {
      faults->push_back({file, number, fault});
      continue;
    }
    Statement s;
    s.line = number;
    std::string label;
    if (!parseLine(tokens, &s, &label, &fault)) {
      faults->push_back({file, number, fault});
      continue;
    }
    if (!label.empty()) {
      if (program->labels.count(label)) faults->push_back({file, number, "label \"" + label + "\" is defined twice"});
      // A label stands for the index of the next statement: after two statements it is 2. A label
      // at the very end gets the statement count, and a jump to it simply ends the run.
      program->labels[label] = program->statements.size();
      continue;
    }
    if (tokens.empty()) continue;
    // Jumps are noted with their line and tested after the last line, because a label may be
    // defined further down. This has to happen before the statement is moved away.
    if (s.kind == Statement::If || s.kind == Statement::Goto) targets.emplace_back(s.label, number);
    program->statements.push_back(std::move(s));
  }
  for (const auto& [label, at] : targets)
    if (!program->labels.count(label)) faults->push_back({file, at, "unknown label \"" + label + "\""});
  return faults->size() == before;
}

// Gives the directory from the settings if it exists, else "macros" in the program directory,
// which is not tested. The error_code form keeps is_directory from throwing on a bad path.
std::string macrosDirectory() {
  const std::string d = appSettingsArchive.scriptDirectory.str();
  std::error_code ec;
  if (!d.empty() && std::filesystem::is_directory(d, ec)) return d;
  return (std::filesystem::path(g_appDir.str()) / "macros").string();
}

// Executes a checked program from its first statement. It ends at end, exit, the last statement, a
// cancel or the first fault, and the outcome's kind tells these apart where it matters.
Outcome run(const Program& program, Terminal* terminal) {
  Outcome out;
  if (!terminal) {
    out.kind = Outcome::Failed;
    out.message = "no terminal to run the script on";
    return out;
  }
  // The library through its class record, as any script host makes it.
  std::unique_ptr<VObject> made(TerminalLibCls && TerminalLibCls->factory() ? TerminalLibCls->factory()() : nullptr);
  // Only a plain pointer: `made` owns the library and frees it when the run returns.
  auto* lib = dynamic_cast<TerminalLib*>(made.get());
  if (!lib) {
    out.kind = Outcome::Failed;
    out.message = "the terminal library is not registered";
    return out;
  }
  lib->attach(terminal);
  // However the run ends, a log that loggingon opened is closed.
  struct LogCloser {
    TerminalLib* lib;
    // Function 3 takes no arguments, so null is passed for its cells. The closer is declared after
    // `made` and is therefore destroyed first, while the library still exists.
    ~LogCloser() { lib->functionAt(3)(lib, nullptr); }
  } closer{lib};
  std::map<std::string, Value> vars;
  // Fills `out` and also returns a copy of it, so it serves both as return fault(...) and inside
  // valueOf, whose callers then return `out` themselves.
  auto fault = [&](int line, const std::string& m) {
    out.kind = Outcome::Failed;
    out.message = Fault{program.file, line, m}.text();
    return out;
  };
  auto valueOf = [&](const Operand& o, Value* v, int line) -> bool {
    switch (o.kind) {
      case Operand::Number: *v = Value{false, o.number, {}}; return true;
      case Operand::Text: *v = Value{true, 0, o.text}; return true;
      case Operand::Variable: {
        auto it = vars.find(o.text);
        // Reading a variable that has not been set ends the run; there is no default of zero or
        // empty text.
        if (it == vars.end()) {
          fault(line, "$" + o.text + " has no value");
          return false;
        }
        *v = it->second;
        return true;
      }
      case Operand::List: fault(line, "a list is not a value"); return false;
    }
    return false;
  };
  int budget = 0;
  size_t pc = 0;
  while (pc < program.statements.size()) {
    // Messages are handled before each statement, so windows stay alive and a cancel by the user
    // can reach the test below even in a script that never waits.
    pumpMessages();
    if (terminal->cancelled()) {
      out.kind = Outcome::Cancelled;
      out.message = app::idText(kIdsTerminated);
      terminal->logLine(out.message);
      break;
    }
    // The index moves on before the statement runs, so a jump only has to overwrite it.
    const Statement& s = program.statements[pc++];
    // Counts the statements since the last function that waits. A loop of goto without a wait thus
    // ends in a fault instead of running forever.
    if (++budget > kStatementBudget)
      return fault(s.line, "the script ran " + std::to_string(kStatementBudget) + " statements without waiting");
    switch (s.kind) {
      case Statement::End: return out;
      case Statement::Exit:
        out.kind = Outcome::ExitCode;
        out.exitCode = s.exitCode;
        return out;
      // at() would throw for an unknown label; check() has made sure that the label exists.
      case Statement::Goto: pc = program.labels.at(s.label); break;
      case Statement::If: {
        Value a, b;
        if (!valueOf(s.left, &a, s.line)) return out;
        bool taken;
        if (s.op.empty()) {
          taken = a.truth();
        } else {
          if (!valueOf(s.right, &b, s.line)) return out;
          if (a.isText != b.isText) return fault(s.line, "a number is compared with a text");
          if (a.isText) {
            if (s.op != "==" && s.op != "!=") return fault(s.line, "texts compare with == and != only");
            // Equal texts with != give true == false, so the jump is not taken; differing texts
            // with != give false == false, and it is.
            taken = (a.text == b.text) == (s.op == "==");
          } else {
            const int64_t x = a.number, y = b.number;
            taken = s.op == "==" ? x == y : s.op == "!=" ? x != y : s.op == "<" ? x < y
                    : s.op == "<=" ? x <= y : s.op == ">" ? x > y : x >= y;
          }
        }
        if (taken) pc = program.labels.at(s.label);
        break;
      }
      case Statement::Set:
      case Statement::Call: {
        if (s.kind == Statement::Set && s.function < 0) {
          Value v;
          if (!valueOf(s.args[0], &v, s.line)) return out;
          vars[s.variable] = v;
          break;
        }
        // The cells of this call, and the texts and lists they point to.
        std::vector<std::string> texts;
        // The cells keep pointers into these strings. Without the reserve a later push_back could
        // move them, and a short text stored inside its string object would leave its pointer
        // dangling.
        texts.reserve(s.args.size());
        std::vector<std::vector<const char*>> lists;
        lists.reserve(s.args.size());
        // The spare zero cell stands in for an optional argument that was left out: function 8 has
        // the signature "n" and, called without arguments, reads 0 from its first cell.
        std::vector<MacroCell> cells(s.args.size() + 1, 0);
        const std::string sig = kSignatures[s.function];
        for (size_t a = 0; a < s.args.size(); ++a) {
          const Operand& o = s.args[a];
          const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(sig[a])));
          if (o.kind == Operand::List) {
            std::vector<const char*> l;
            for (const std::string& t : o.list) l.push_back(t.c_str());
            // The null ends the list for the called function, which is not given a count. The
            // pointers lead into the program's own texts, which outlive the call.
            l.push_back(nullptr);
            lists.push_back(std::move(l));
            cells[a] = reinterpret_cast<MacroCell>(lists.back().data());
            continue;
          }
          Value v;
          if (!valueOf(o, &v, s.line)) return out;
          if (want == 'N') {
            // check() let variables through, so one that holds a text is caught only here.
            if (v.isText) return fault(s.line, "argument " + std::to_string(a + 1) + " must be a number");
            cells[a] = static_cast<MacroCell>(v.number);
          } else {
            // A variable that holds a number may be passed where a text is wanted: 42 becomes
            // "42". A literal number there has already been refused by check().
            texts.push_back(v.isText ? v.text : std::to_string(v.number));
            cells[a] = reinterpret_cast<MacroCell>(texts.back().c_str());
          }
        }
        MacroFunction f = lib->functionAt(s.function);
        if (!f) return fault(s.line, "the function is not available");
        const intptr_t r = f(lib, cells.data());
        Value result;
        // Function 23 is the one whose result is a text pointer. The text is copied at once, and
        // null becomes an empty text.
        if (s.function == 23) {
          result.isText = true;
          result.text = r ? reinterpret_cast<const char*>(r) : "";
        } else {
          // Only the low 32 bits count, read as signed, so a function's -1 compares equal to -1 in
          // the script.
          result.number = static_cast<int32_t>(r);
        }
        // Each call overwrites $result, also when set stores the value in a variable of its own; a
        // script that needs the value later must use set.
        vars["result"] = result;
        if (s.kind == Statement::Set) vars[s.variable] = result;
        if (waits(s.function)) budget = 0;
        break;
      }
    }
  }
  return out;
}

// Loads, checks and runs one script file; a relative path is taken from macrosDirectory(). A
// script with a single fault is not started at all, and its faults are shown together in one box.
Outcome runScript(const std::string& path, Terminal* terminal) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(macrosDirectory()) / p;
  Outcome out;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    out.kind = Outcome::Faulty;
    out.message = "cannot open the script " + p.string();
    MsgBoxText(0x30, nullptr, app::applicationTitle().c_str(), "%s", out.message.c_str());
    return out;
  }
  std::stringstream s;
  s << in.rdbuf();
  Program program;
  std::vector<Fault> faults;
  if (!check(s.str(), p.filename().string(), &program, &faults)) {
    out.kind = Outcome::Faulty;
    for (const Fault& f : faults) out.message += f.text() + "\n";
    MsgBoxText(0x30, nullptr, app::applicationTitle().c_str(), "%s", out.message.c_str());
    return out;
  }
  out = run(program, terminal);
  // A cancel or an exit code is left to the caller without a box; run() has already written the
  // cancel to the log.
  if (out.kind == Outcome::Failed)
    MsgBoxText(0x30, nullptr, app::applicationTitle().c_str(), "%s", out.message.c_str());
  return out;
}

}  // namespace terminal_script
