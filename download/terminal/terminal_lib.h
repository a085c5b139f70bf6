#pragma once
// The library of the 32 terminal-script functions over a terminal
// (TerminalLib, base MacroLib) and the interpreter's state object.
//
// A function takes the address of its argument cells and answers one
// value. Cells are pointer-sized (intptr_t): a number, the address of a
// NUL-terminated text, or for "waitforstrings" the address of a
// null-terminated list of text addresses. promptstring answers the address
// of its answer's text (valid until the next prompt). A function whose
// arguments are required answers 0 for null cells.
#include <cstdint>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class Terminal;
class VFile;
class MacroLib;

using MacroCell = intptr_t;
using MacroFunction = intptr_t (*)(MacroLib* lib, const MacroCell* cells);

VCL_SLOT(MacroLib);
VCL_SLOT(TerminalLib);
VCL_SLOT(Interpreter);

class MacroLib : public VObject {
  VCL_CLASS(MacroLib)

 public:
  static constexpr int kFunctionCount = 32;
  virtual const char* functionName(int index) const;
  virtual MacroFunction functionAt(int index) const;
};

class TerminalLib : public MacroLib {
  VCL_CLASS(TerminalLib)

 public:
  TerminalLib() = default;
  ~TerminalLib() override;
  const char* functionName(int index) const override;
  MacroFunction functionAt(int index) const override;
  // The index of a name (any case), -1 when there is none.
  int indexOf(const std::string& name) const;

  void attach(Terminal* terminal) { terminal_ = terminal; }
  Terminal* terminal() const { return terminal_; }
  int16_t eofTerminator() const { return eofTerminator_; }

  // For the functions.
  std::string answer;
  int16_t eofTerminator_ = 1;
  std::string inputBuffer;
  Terminal* terminal_ = nullptr;
  VFile* logFile = nullptr;
};

// The interpreter's state: cleared on construction, its blocks freed with
// it. The executor keeps its own run state (download/terminal/script.h).
class Interpreter : public VObject {
  VCL_CLASS(Interpreter)

 public:
  Interpreter() { clear(); }
  ~Interpreter() override;
  void clear();

  struct StackEntry {
    void* block;
    int32_t words[3];
  };
  int32_t head[2] = {};
  char text[81] = {};
  int32_t run[8] = {};
  int16_t flag = 0;
  void* block = nullptr;
  char work[200] = {};
  StackEntry stack[100] = {};
  StackEntry* top = nullptr;
};
