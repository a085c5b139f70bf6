/*
 * Sends std::clog to the log file and turns processor faults into log entries. ExceptionGuard
 * installs onFault for four signals. onFault has fill translate the signal and its saved registers
 * into an ExceptionInfo, then lets ExceptionFilter log it and decide: return to the faulting
 * instruction, or restore the handler from before the guards. The nested guards share one linked
 * list, g_guard, whose head is the innermost. Guards therefore have to be destroyed in the reverse
 * order of their creation.
 */
#include "shell/error_log.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>

#include <ucontext.h>

namespace {

// Owns the open log file. std::clog holds only a raw pointer to it, so the stream must be pointed
// elsewhere before this is replaced or reset.
std::unique_ptr<std::filebuf> g_logBuffer;
std::streambuf* g_clogOwnBuffer = nullptr;

#if defined(__x86_64__) || defined(__i386__)
#define ZEV_X86 1
// MXCSR mask bits and the abstract bits they stand for.
struct MaskBit {
  uint32_t abstract;
  uint32_t mxcsr;
  uint16_t x87;
};
constexpr MaskBit kMaskBits[] = {
    {kFpMaskInvalid, 0x0080, 0x01},   {kFpMaskDenormal, 0x0100, 0x02}, {kFpMaskZeroDivide, 0x0200, 0x04},
    {kFpMaskOverflow, 0x0400, 0x08},  {kFpMaskUnderflow, 0x0800, 0x10}, {kFpMaskInexact, 0x1000, 0x20},
};
// The six mask bits of kMaskBits together, 0x0080 up to 0x1000; the flags below are the six status
// bits in the same register.
constexpr uint32_t kMxcsrMasks = 0x1F80;
constexpr uint32_t kMxcsrFlags = 0x003F;
constexpr uint16_t kX87Masks = 0x003F;

uint32_t readMxcsr() {
  uint32_t v;
  __asm__ volatile("stmxcsr %0" : "=m"(v));
  return v;
}
void writeMxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }
uint16_t readX87() {
  uint16_t v;
  __asm__ volatile("fnstcw %0" : "=m"(v));
  return v;
}
void writeX87(uint16_t v) { __asm__ volatile("fldcw %0" : : "m"(v)); }
#endif

}  // namespace

bool OpenErrorLog(const char* path) {
  // Saved only once, so that opening a second log without closing the first does not take the
  // first file's buffer for the stream's own.
  if (!g_clogOwnBuffer) g_clogOwnBuffer = std::clog.rdbuf();
  auto buffer = std::make_unique<std::filebuf>();
  const bool opened = path && buffer->open(path, std::ios::out | std::ios::trunc);
  // The switch comes before g_logBuffer is assigned, because that assignment destroys the previous
  // file buffer. With a null buffer the stream stays in its bad state even after clear(), so
  // output is dropped.
  std::clog.rdbuf(opened ? buffer.get() : nullptr);
  std::clog.clear();
  if (opened) std::clog.seekp(0);
  g_logBuffer = opened ? std::move(buffer) : nullptr;
  return opened;
}

// The stream gets its buffer back before the file buffer is destroyed. Forgetting the saved
// pointer lets a later OpenErrorLog save it anew, and std::dec undoes the lasting std::hex of the
// logging functions.
void CloseErrorLog() {
  if (g_clogOwnBuffer) std::clog.rdbuf(g_clogOwnBuffer);
  std::clog.clear();
  std::clog << std::dec;
  g_logBuffer.reset();
  g_clogOwnBuffer = nullptr;
}

// Changes SSE and x87 together so that both units trap alike, but builds the result from MXCSR
// alone. For example value 0 with mask kFpMaskZeroDivide clears 0x0200 in MXCSR and 0x04 in the
// x87 word, and the returned word lacks 0x00008.
uint32_t FloatingPointControl(uint32_t value, uint32_t mask) {
#ifdef ZEV_X86
  uint32_t mxcsr = readMxcsr();
  uint16_t x87 = readX87();
  for (const MaskBit& b : kMaskBits) {
    if (!(mask & b.abstract)) continue;
    if (value & b.abstract) {
      mxcsr |= b.mxcsr;
      x87 = static_cast<uint16_t>(x87 | b.x87);
    } else {
      mxcsr &= ~b.mxcsr;
      x87 = static_cast<uint16_t>(x87 & ~b.x87);
    }
  }
  if (mask) {
    writeMxcsr(mxcsr);
    writeX87(x87);
  }
  uint32_t word = 0;
  for (const MaskBit& b : kMaskBits) word |= (mxcsr & b.mxcsr) ? b.abstract : 0;
  return word;
#else
  struct Bit {
    uint32_t abstract;
    int fe;
  };
  const Bit bits[] = {{kFpMaskInvalid, FE_INVALID}, {kFpMaskZeroDivide, FE_DIVBYZERO}, {kFpMaskOverflow, FE_OVERFLOW},
                      {kFpMaskUnderflow, FE_UNDERFLOW}, {kFpMaskInexact, FE_INEXACT}};
  for (const Bit& b : bits) {
    if (!(mask & b.abstract)) continue;
    if (value & b.abstract) fedisableexcept(b.fe); else feenableexcept(b.fe);
  }
  const int enabled = fegetexcept();
  // The fenv interface has no denormal exception, so that bit is reported as masked whatever was
  // asked. fegetexcept gives the enabled traps, the opposite sense of the abstract word, hence the
  // inversion below.
  uint32_t word = kFpMaskDenormal;
  for (const Bit& b : bits) word |= (enabled & b.fe) ? 0 : b.abstract;
  return word;
#endif
}

uint32_t InitFloatingPoint() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::clog << std::hex;
  const uint32_t before = FloatingPointControl(0, 0);
  const uint32_t after = FloatingPointControl(kFpMaskAll, kFpMaskAll);
  std::clog << "\n\nInit SEH : from " << before << " to " << after;
  std::clog.flush();
  return after;
}

void LogException(const ExceptionInfo* info) {
  std::clog << std::hex << "\n\nException : " << static_cast<uint64_t>(std::time(nullptr)) << " "
            << reinterpret_cast<uintptr_t>(info);
  if (info) {
    std::clog << "\n Record : ";
    for (uint32_t w : info->record) std::clog << w << " ";
    std::clog << "\n Context : ";
    for (uint32_t w : info->context) std::clog << w << " ";
  }
  std::clog << "\n";
  // A process ended by a signal does not flush its streams, so the entry has to reach the file
  // now.
  std::clog.flush();
}

int ExceptionFilter(ExceptionInfo* info) {
  LogException(info);
  // The floating-point codes are contiguous, 0xC000008D to 0xC0000093; integer division,
  // 0xC0000094, falls just outside and is not resumed.
  if (!info || info->code < kExceptionFloatDenormal || info->code > kExceptionFloatUnderflow) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
#ifdef ZEV_X86
  if (info->x87Control) *info->x87Control = static_cast<uint16_t>(*info->x87Control | kX87Masks);
  if (info->x87Status) *info->x87Status = 0;
  // The edit goes to the saved state, since returning from the handler reloads the registers from
  // there. A saved 0x1D84 (zero divide unmasked and flagged) becomes 0x1F84 and then 0x1F80.
  if (info->sseControl) *info->sseControl = (*info->sseControl | kMxcsrMasks) & ~kMxcsrFlags;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// ----- The guard over signals ------------------------------------------------

namespace {

constexpr int kSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// The handlers found when a guard was made, in the order of kSignals, and the guard around it.
struct GuardState {
  struct sigaction previous[std::size(kSignals)];
  GuardState* outer;
};
GuardState* g_guard = nullptr;

size_t signalIndex(int sig) {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig) return i;
  }
  return 0;
}

// Low half first: 0x0000555512345678 gives 0x12345678, then 0x5555.
void split(uint32_t* words, uint64_t v) {
  words[0] = static_cast<uint32_t>(v);
  words[1] = static_cast<uint32_t>(v >> 32);
}

uint32_t codeOf(int sig, const siginfo_t* si, const ucontext_t* uc) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      return kExceptionAccessViolation;
    case SIGILL:
      return kExceptionIllegalInstruction;
    default:
      break;
  }
  switch (si->si_code) {
    case FPE_INTDIV:
    case FPE_INTOVF:
      return kExceptionIntDivideByZero;
    case FPE_FLTDIV:
      return kExceptionFloatDivideByZero;
    case FPE_FLTOVF:
      return kExceptionFloatOverflow;
    case FPE_FLTUND:
      return kExceptionFloatUnderflow;
    case FPE_FLTRES:
      return kExceptionFloatInexact;
    case FPE_FLTINV:
      return kExceptionFloatInvalid;
    default:
      break;
  }
#if defined(__x86_64__)
  // A denormal operand has no code of its own: its status flag tells.
  if (uc && uc->uc_mcontext.fpregs && (uc->uc_mcontext.fpregs->mxcsr & 0x02)) return kExceptionFloatDenormal;
#else
  (void)uc;
#endif
  return kExceptionFloatInvalid;
}

// Expects a freshly zeroed info, as it writes only the words it knows. Outside x86-64 the context
// and the instruction address stay zero.
void fill(ExceptionInfo& info, int sig, siginfo_t* si, ucontext_t* uc) {
  info.code = codeOf(sig, si, uc);
  info.record[0] = info.code;
  uint64_t pc = 0;
#if defined(__x86_64__)
  if (uc) {
    const greg_t* g = uc->uc_mcontext.gregs;
    pc = static_cast<uint64_t>(g[REG_RIP]);
    uint32_t* c = info.context;
    c[0] = 0x0001003F;
    if (auto* fp = uc->uc_mcontext.fpregs) {
      c[7] = fp->cwd;
      c[8] = fp->swd;
      c[9] = fp->ftw;
      c[10] = static_cast<uint32_t>(fp->rip);
      c[11] = fp->fop;
      c[12] = static_cast<uint32_t>(fp->rdp);
      // Each saved x87 register takes 16 bytes but carries 10, so the eight are packed into 80
      // bytes, which fill c[14] to c[33].
      unsigned char area[80] = {};
      for (int r = 0; r < 8; ++r) std::memcpy(area + r * 10, &fp->_st[r], 10);
      std::memcpy(&c[14], area, sizeof area);
      c[34] = fp->mxcsr;
      info.x87Control = &fp->cwd;
      info.x87Status = &fp->swd;
      info.sseControl = &fp->mxcsr;
    }
    // One 64-bit slot packs several selectors: 0x002B000000000033 gives cs 0x33, gs 0 and fs 0.
    const uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
    c[35] = static_cast<uint32_t>((segs >> 16) & 0xFFFF);  // gs
    c[36] = static_cast<uint32_t>((segs >> 32) & 0xFFFF);  // fs
    const int regs[] = {REG_RDI, REG_RSI, REG_RBX, REG_RDX, REG_RCX, REG_RAX, REG_RBP, REG_RIP};
    for (size_t i = 0; i < std::size(regs); ++i) c[39 + i] = static_cast<uint32_t>(g[regs[i]]);
    c[47] = static_cast<uint32_t>(segs & 0xFFFF);  // cs
    c[48] = static_cast<uint32_t>(g[REG_EFL]);
    c[49] = static_cast<uint32_t>(g[REG_RSP]);
  }
#else
  (void)uc;
#endif
  info.record[1] = info.code >= kExceptionFloatDenormal && info.code <= kExceptionFloatUnderflow ? 0 : 1;
  split(&info.record[4], pc);
  if (info.code == kExceptionAccessViolation) {
    info.record[6] = 2;
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code marks a write: 6 gives 1, 4 gives 0.
    const uint64_t write = uc ? (static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]) >> 1) & 1 : 0;
#else
    const uint64_t write = 0;
#endif
    split(&info.record[7], write);
    split(&info.record[9], reinterpret_cast<uintptr_t>(si->si_addr));
  }
}

void onFault(int sig, siginfo_t* si, void* context) {
  const int savedErrno = errno;
  ExceptionInfo info;
  fill(info, sig, si, static_cast<ucontext_t*>(context));
  if (ExceptionFilter(&info) == EXCEPTION_CONTINUE_EXECUTION) {
    errno = savedErrno;
    return;
  }
  // The search goes on: the handler before the guard gets the fault when
  // the instruction runs again (or now, for a signal that was sent).
  GuardState* outermost = g_guard;
  while (outermost && outermost->outer) outermost = outermost->outer;
  if (outermost) sigaction(sig, &outermost->previous[signalIndex(sig)], nullptr);
  else signal(sig, SIG_DFL);
  // A code of zero or less means that the signal was sent by a process; no instruction will raise
  // it again, so it is raised here.
  if (si->si_code <= 0) raise(sig);
  errno = savedErrno;
}

}  // namespace

ExceptionGuard::ExceptionGuard() {
  auto* state = new GuardState{};
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = &onFault;
  // SA_NODEFER leaves the signal unblocked inside the handler, so the raise in onFault is
  // delivered at once.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &state->previous[i]);
  state->outer = g_guard;
  g_guard = state;
}

ExceptionGuard::~ExceptionGuard() {
  GuardState* state = g_guard;
  if (!state) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &state->previous[i], nullptr);
  g_guard = state->outer;
  delete state;
}
