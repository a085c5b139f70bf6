/*
 * Keeps the files of a fuzz run in a folder of its own and turns input bytes into files and back.
 * scratch() builds that folder once per process, together with the environment and the modal
 * responder, and put(), unpack() and clear() all reach their files through it. unpack() drives an
 * Input until no bytes are left, cutting it into the records that pack() writes.
 */
#include "fuzz/support/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"

namespace zevfuzz {

std::string_view Input::take(size_t n) {
  // Clamping first keeps p_ from passing end_: take(10) with 3 bytes left returns 3 and leaves
  // left() at 0.
  if (n > left()) n = left();
  std::string_view s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zevfuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    for (const char* sub : {"files", "prog", "windows", "runtime", "data"}) std::filesystem::create_directories(d / sub);
    ::setenv("ZEV_PROGRAM_DIR", (d / "prog").c_str(), 1);
    ::setenv("ZEV_WINDOWS_DIR", (d / "windows").c_str(), 1);
    ::setenv("ZEV_REGISTRY_FILE", (d / "windows/registry.ini").c_str(), 1);
    ::setenv("ZEV_RUNTIME_DIR", (d / "runtime").c_str(), 1);
    ::setenv("ZEV_DATA_DIR", (d / "data").c_str(), 1);
    platform::installModalResponder([](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::MessageBox) return IDCANCEL;
      // The box's own "no" answer: OK, Cancel, Abort, Cancel, No, Cancel.
      static const INT_PTR answers[6] = {IDOK, IDCANCEL, IDABORT, IDCANCEL, IDNO, IDCANCEL};
      // Box types above 5 share the last entry, so the index stays inside the table.
      return answers[std::min<UINT>(r.style & 0xF, 5)];
    });
    // atexit takes a plain function, so the lambda cannot capture d and builds the path again.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("zevfuzz-" + std::to_string(getpid())), ec);
    });
    // Handing out only "files" lets clear() empty it without touching the sibling folders the
    // environment points to.
    return d / "files";
  }();
  return dir;
}

// The folders are set before the first input, whichever helper it uses.
[[maybe_unused]] const bool ready = !scratch().empty();

void clear() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(scratch(), ec)) std::filesystem::remove_all(e.path(), ec);
}

std::filesystem::path put(const std::string& name, std::string_view bytes) {
  const auto p = scratch() / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

void unpack(Input& in, const std::string& sub) {
  std::filesystem::create_directories(scratch() / sub);
  while (in.left() > 0) {
    std::string name(in.take(in.byte()));
    const size_t n = in.byte() | size_t(in.byte()) << 8;
    // Taken before the name is judged, so a skipped record still uses up its content and the next
    // one starts in the right place.
    const std::string_view bytes = in.take(n);
    // Names stay inside the folder.
    for (char& c : name)
      if (c == '\\' || c == '\0' || c == ':') c = '_';
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (name.empty() || name.find("..") != std::string::npos || name.back() == '/') continue;
    std::error_code ec;
    const auto p = scratch() / sub / name;
    std::filesystem::create_directories(p.parent_path(), ec);
    // An earlier record may have made this a folder: after "a/b", a file named "a" is skipped.
    if (std::filesystem::is_directory(p, ec)) continue;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

std::string pack(const std::filesystem::path& folder) {
  std::string out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(e.path(), folder).generic_string();
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // The length field has two bytes, so longer content is cut to 65535.
    if (bytes.size() > 0xffff) bytes.resize(0xffff);
    out += char(name.size());
    out += name.substr(0, 255);
    out += char(bytes.size() & 0xff);
    out += char(bytes.size() >> 8);
    out += bytes;
  }
  return out;
}

}  // namespace zevfuzz
