// Helpers of the fuzz targets: the input as a reader that hands out bytes,
// and a scratch folder for readers that open files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zevfuzz {

// Hands out the input front to back; past its end it gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  // Up to n bytes (fewer at the end).
  std::string_view take(size_t n);
  std::string_view rest() { return take(static_cast<size_t>(end_ - p_)); }
  size_t left() const { return static_cast<size_t>(end_ - p_); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A folder of this process under the temporary folder, made on first use
// and emptied by clear(). Making it also points the program, Windows,
// registry, run-time and data folders into it and installs a modal
// responder that gives every message box its "no" answer and cancels every
// dialog, so that a reader's message never waits for a person.
const std::filesystem::path& scratch();
void clear();
// Writes bytes to scratch()/name and returns the path.
std::filesystem::path put(const std::string& name, std::string_view bytes);

// A folder as one input: for each file a byte with the length of its name,
// the name ('/' separates folders), two bytes (little-endian) with the
// length of its content, and the content. unpack() writes the files of
// the rest of the input into scratch()/sub; pack() makes the bytes of a
// folder (for the seeds).
void unpack(Input& in, const std::string& sub);
std::string pack(const std::filesystem::path& folder);

// Stops the run (a trap the fuzzer reports) when a reader breaks a promise.
inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace zevfuzz
