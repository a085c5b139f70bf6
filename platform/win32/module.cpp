/*
 * Implements the library calls over dlopen with handles of its own, numbers that key a table of
 * loaded modules. LoadLibrary turns a name into a file and either counts up the entry with that
 * path or opens the file and adds one. GetProcAddress and FreeLibrary go from the handle to the
 * loader's pointer. One mutex guards the table, while the text of a failure is kept per thread and
 * a counter tells others that the set of libraries has changed.
 */
#include "platform/win32/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/sys_util.h"

namespace platform::win32 {

namespace {

// refs counts the loads not yet freed; dl is opened once and closed once, however high refs goes.
struct Module {
  void* dl = nullptr;
  std::string path;
  int refs = 0;
};

constexpr uintptr_t kProgram = 0x10000;  // the handle of the program itself

struct Modules {
  std::mutex mutex;
  std::map<uintptr_t, Module> byHandle;
  // The first library gets 0x11000, the next 0x11010. Numbers are not reused, so a handle kept
  // after the last free is not found, rather than naming another library.
  uintptr_t next = kProgram + 0x1000;
};

Modules& modules() {
  static Modules m;
  return m;
}

// Written by failed loads and failed symbol look-ups. A later success leaves the old text, so read
// it only straight after a failure.
thread_local std::string loadError;

// stat follows symbolic links, so a link to a library file counts as a regular file.
bool isRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The caller must hold the mutex. 0 can mean "not loaded" because handles start above kProgram.
uintptr_t findByPath(Modules& ms, const std::string& path) {
  for (auto& [h, m] : ms.byHandle)
    if (m.path == path) return h;
  return 0;
}

}  // namespace

std::string libraryFileFor(std::string_view name) {
  std::string native = path::toNative(name);
  std::string dir = path::directory(native), file = path::fileName(native);
  while (!file.empty() && file.back() == '.') file.pop_back();  // "name." means no extension
  if (file.empty()) return {};
  std::string ext = path::extension(file), stem = path::stem(file);
  std::vector<std::string> candidates;
  if (ext.empty() || path::equalNoCase(ext, ".dll")) {
    // "Client" and "Client.DLL" both become "libClient.so"; the extension is dropped only where
    // there is one.
    candidates.push_back("lib" + (ext.empty() ? file : stem) + ".so");
  } else if (ext == ".so" || file.find(".so.") != std::string::npos) {
    // A versioned name such as "libx.so.1" is recognised by the ".so." inside it, not by its
    // ending.
    candidates.push_back(file);
  } else {
    candidates.push_back("lib" + stem + ".so");
    candidates.push_back(file);
  }
  std::string program = dirs::programDirectory();
  std::string folder = dir.empty() ? program : path::isAbsolute(dir) ? dir : path::join(program, dir);
  for (auto& c : candidates) {
    // This resolved path is what the table stores and findByPath compares, so two spellings that
    // resolve alike share one handle.
    std::string p = path::resolve(path::join(folder, c));
    if (isRegularFile(p)) return p;
  }
  return {};
}

std::string lastLoadError() { return loadError; }

namespace {
std::atomic<uint64_t> changes{0};
}  // namespace

uint64_t libraryChanges() { return changes.load(std::memory_order_acquire); }

}  // namespace platform::win32

using namespace platform::win32;

HMODULE LoadLibrary(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string file = libraryFileFor(name);
  if (file.empty()) {
    loadError = std::string("no library for \"") + name + "\" in " + platform::dirs::programDirectory();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Modules& ms = modules();
  // Held from the look-up until the entry is in, so two threads that ask for one file cannot both
  // add it.
  std::lock_guard<std::mutex> guard(ms.mutex);
  if (uintptr_t h = findByPath(ms, file)) {
    ++ms.byHandle[h].refs;
    return reinterpret_cast<HMODULE>(h);
  }
  // The path has a '/', so dlopen searches nothing else.
  void* dl = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    loadError = why ? why : "cannot load " + file;
    // The file itself was found a moment ago, so this wording is taken to mean a library that it
    // depends on.
    bool missingDependency = loadError.find("cannot open shared object file") != std::string::npos;
    SetLastError(missingDependency ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  uintptr_t h = ms.next;
  ms.next += 0x10;
  ms.byHandle[h] = {dl, file, 1};
  changes.fetch_add(1, std::memory_order_acq_rel);
  return reinterpret_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto n = reinterpret_cast<uintptr_t>(name);
  // An ordinal is a small number in place of the pointer and must never be read as a string: 12
  // gives "ordinal12".
  std::string symbol = n < 0x10000 ? "ordinal" + std::to_string(n) : std::string(name);
  void* dl = nullptr;
  {
    Modules& ms = modules();
    std::lock_guard<std::mutex> guard(ms.mutex);
    auto h = reinterpret_cast<uintptr_t>(module);
    if (h == kProgram || h == 0) {
      // A null name opens the program itself. It is done once and kept, and a null module handle
      // is treated the same way.
      static void* self = ::dlopen(nullptr, RTLD_NOW);
      dl = self;
    } else if (auto it = ms.byHandle.find(h); it != ms.byHandle.end()) {
      dl = it->second.dl;
    } else {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  ::dlerror();
  // The loader's error was emptied just before, so a text read after this look-up belongs to it.
  void* p = ::dlsym(dl, symbol.c_str());
  if (!p) {
    const char* why = ::dlerror();
    loadError = why ? why : "no entry point " + symbol;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module) {
  auto h = reinterpret_cast<uintptr_t>(module);
  // The program has no entry and no count, so freeing it changes nothing and succeeds.
  if (h == kProgram) return TRUE;
  void* dl = nullptr;
  {
    Modules& ms = modules();
    std::lock_guard<std::mutex> guard(ms.mutex);
    auto it = ms.byHandle.find(h);
    if (it == ms.byHandle.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // After two loads the first free takes refs from 2 to 1 and the library stays open.
    if (--it->second.refs > 0) return TRUE;
    dl = it->second.dl;
    // Erased before the close: from here on the handle is unknown to other threads, and a new load
    // of the same file gets a new entry.
    ms.byHandle.erase(it);
  }
  // Counted before and after the close, so a result worked out while the library is going does not
  // pass as current afterwards.
  changes.fetch_add(1, std::memory_order_acq_rel);
  ::dlclose(dl);  // outside the lock: the library's destructors may load or free others
  changes.fetch_add(1, std::memory_order_acq_rel);
  return TRUE;
}

HMODULE GetModuleHandle(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(kProgram);
  std::string file = libraryFileFor(name);
  Modules& ms = modules();
  std::lock_guard<std::mutex> guard(ms.mutex);
  // refs is not raised here, so the caller must not match this call with a FreeLibrary.
  if (uintptr_t h = file.empty() ? 0 : findByPath(ms, file)) return reinterpret_cast<HMODULE>(h);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buf, DWORD size) {
  std::string file;
  auto h = reinterpret_cast<uintptr_t>(module);
  if (h == 0 || h == kProgram) {
    // The folder and the file name come from different sources, since the program directory need
    // not be where the executable lies.
    file = platform::path::join(platform::dirs::programDirectory(),
                                platform::path::fileName(platform::dirs::executablePath()));
  } else {
    Modules& ms = modules();
    std::lock_guard<std::mutex> guard(ms.mutex);
    auto it = ms.byHandle.find(h);
    if (it == ms.byHandle.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    file = it->second.path;
  }
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD n = copyTruncated(file, buf, size);
  if (n < file.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return n;
}
