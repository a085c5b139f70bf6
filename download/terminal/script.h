#pragma once
// Terminal scripts: the checker and the executor of the script language
// (docs/terminal-scripts.md). A script is checked whole before it runs; a
// script with faults reports each with its file and line and sends nothing.
// The executor makes a TerminalLib through its class record, attaches the
// terminal and calls the library's functions with argument cells it owns
// for the call; it yields between statements, stops a run that goes on
// without waiting past a statement budget, and stops with "Macro terminated
// by user." when the terminal's cancel flag is set.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Terminal;

namespace terminal_script {

struct Fault {
  std::string file;
  int line = 0;
  std::string message;
  std::string text() const { return file + "(" + std::to_string(line) + "): " + message; }
};

// One operand: a number, a text, a variable or a list of texts.
struct Operand {
  enum Kind { Number, Text, Variable, List } kind = Number;
  int64_t number = 0;
  std::string text;                // Text; Variable: its name in lower case
  std::vector<std::string> list;   // List
};

struct Statement {
  enum Kind { Call, Set, If, Goto, End, Exit } kind = Call;
  int line = 0;
  // Call, and Set with a call: the function's index and arguments.
  int function = -1;
  std::vector<Operand> args;
  // Set: the variable; Set of a value: args[0] is the value.
  std::string variable;
  // If: left [op right] goto label.
  Operand left, right;
  std::string op;  // "" for a value alone
  std::string label;
  int64_t exitCode = 0;
};

struct Program {
  std::string file;
  std::vector<Statement> statements;
  std::map<std::string, size_t> labels;  // lower case → statement index
};

// Checks the whole source; false with the faults when there are any.
bool check(const std::string& source, const std::string& file, Program* program, std::vector<Fault>* faults);

// The outcome of a run.
struct Outcome {
  enum Kind { Success, ExitCode, Faulty, Cancelled, Failed } kind = Success;
  int64_t exitCode = 0;
  std::string message;  // the faults, the stop message or the run-time fault
  bool ok() const { return kind == Success || (kind == ExitCode && exitCode == 0); }
};

// Statements a run may take without calling a function that waits.
constexpr int kStatementBudget = 100000;

// Runs a checked program on the terminal.
Outcome run(const Program& program, Terminal* terminal);
// Reads, checks and runs the script; a relative path is taken in the macros
// directory. Faults are shown in one message box as well.
Outcome runScript(const std::string& path, Terminal* terminal);
// The macros directory: the configured one, else "macros" in the program
// directory.
std::string macrosDirectory();

}  // namespace terminal_script
