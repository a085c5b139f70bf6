#pragma once
// The program's error log "zeverr.log" (in the program directory), written
// through std::clog in hexadecimal, and the guard that logs every processor
// exception (a signal here) of start-up and the message loop. Floating-point
// faults are logged and the faulting operation runs again with all
// floating-point exceptions masked, so it yields its default result
// (infinity, not-a-number); any other fault is logged and goes on to the
// handler before the guard (by default the process ends).
#include <cstdint>

constexpr const char* kErrorLogName = "zeverr.log";

// Opens path for writing (emptied) and makes it std::clog's buffer. False
// when it cannot be opened: std::clog then writes nowhere.
bool OpenErrorLog(const char* path);
// Gives std::clog its own buffer back and closes the log.
void CloseErrorLog();

// The floating-point control word in the desktop run time's abstract form:
// a set bit masks (disables the trap of) that exception.
constexpr uint32_t kFpMaskInexact = 0x00001;
constexpr uint32_t kFpMaskUnderflow = 0x00002;
constexpr uint32_t kFpMaskOverflow = 0x00004;
constexpr uint32_t kFpMaskZeroDivide = 0x00008;
constexpr uint32_t kFpMaskInvalid = 0x00010;
constexpr uint32_t kFpMaskDenormal = 0x80000;
constexpr uint32_t kFpMaskAll = 0x8001F;
// Sets the bits of mask to those of value and returns the new word (mask 0
// only reads it).
uint32_t FloatingPointControl(uint32_t value, uint32_t mask);

// Clears pending floating-point status, masks every exception and logs
// "Init SEH : from <before> to <after>". Returns the word after.
uint32_t InitFloatingPoint();

// What the guard knows of one fault, in the layout of the desktop's
// exception record (20 words) and 32-bit processor context (51 words: flags,
// debug registers, floating-point save area, segment and integer registers
// up to the stack segment).
struct ExceptionInfo {
  uint32_t code = 0;  // the desktop's exception code, 0xC0000005 an access violation
  uint32_t record[20] = {};
  uint32_t context[51] = {};
  // The saved floating-point state that the fault returns to; null when the
  // fault did not come with one.
  uint16_t* x87Control = nullptr;
  uint16_t* x87Status = nullptr;
  uint32_t* sseControl = nullptr;  // MXCSR
};

constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionFloatDenormal = 0xC000008D;
constexpr uint32_t kExceptionFloatDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFloatInexact = 0xC000008F;
constexpr uint32_t kExceptionFloatInvalid = 0xC0000090;
constexpr uint32_t kExceptionFloatOverflow = 0xC0000091;
constexpr uint32_t kExceptionFloatStackCheck = 0xC0000092;
constexpr uint32_t kExceptionFloatUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;

constexpr int EXCEPTION_CONTINUE_SEARCH = 0;
constexpr int EXCEPTION_CONTINUE_EXECUTION = -1;

// "Exception : <time> <info address>", then the record and context words.
void LogException(const ExceptionInfo* info);
// Logs the fault; for the floating-point codes masks the six exceptions in
// the saved state, clears its status and continues execution; otherwise
// lets the search go on.
int ExceptionFilter(ExceptionInfo* info);

// While it lives, processor faults of the process (SIGFPE, SIGSEGV, SIGBUS,
// SIGILL) go through ExceptionFilter. Guards nest; the innermost one acts.
class ExceptionGuard {
 public:
  ExceptionGuard();
  ~ExceptionGuard();
  ExceptionGuard(const ExceptionGuard&) = delete;
  ExceptionGuard& operator=(const ExceptionGuard&) = delete;
};
