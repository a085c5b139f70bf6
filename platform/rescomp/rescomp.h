#pragma once
// The resource compiler: reads a module's .zrc sources (docs/resources.md)
// and writes the module's resource image (platform/win32/resource_format.h),
// then a C++ source that embeds it. The zev-rescomp tool runs it at build
// time; tests call it directly.
//
// CMake runs it through zev_add_resources (the resources of a program or a
// library) and zev_add_resource_module (a resource-only module such as the
// language module "Z32ENG.LNG", a shared object with no code), both in
// cmake/ZevResources.cmake. A fault in a source stops the build with
// "file:line:column: error: message", so that an editor can jump to it.
#include <functional>
#include <string>
#include <vector>

namespace platform::rescomp {

struct Diagnostic {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  // "file:line:column: error: message"
  std::string text() const;
};

// Reads a whole file; false when it cannot be read.
using FileReader = std::function<bool(const std::string& path, std::string* bytes)>;
bool readDiskFile(const std::string& path, std::string* bytes);

struct Options {
  // Where an included file is looked for after the including file's folder.
  std::vector<std::string> includeDirs;
  FileReader reader = readDiskFile;
};

struct Result {
  bool ok() const { return errors.empty(); }
  std::vector<Diagnostic> errors;
  std::vector<unsigned char> image;
  // Every file read, sources first: what the build must watch.
  std::vector<std::string> inputs;
};

// Compiles the sources of one module into one image. Symbols defined in a
// source are known in the sources after it.
Result compile(const std::vector<std::string>& sources, const Options& options = {});

struct EmitOptions {
  // A function of this name is defined, so that a static library's
  // resources can be pulled into the program that links it.
  std::string anchor = "zev_resources";
  // Register the image under the module at load time (needs zev_win32).
  bool registerModule = true;
  // Export the image under the module symbol, so that a loader finds it
  // (shared libraries and resource-only modules).
  bool exportModule = false;
  std::vector<std::string> sources;  // named in the header comment
};
std::string emitCpp(const std::vector<unsigned char>& image, const EmitOptions& options);

// A make-style dependency file: target followed by every input.
std::string dependencyFile(const std::string& target, const std::vector<std::string>& inputs);

// A picture file (PNG, BMP, anything Qt reads) as a DIB: a 40-byte header,
// a full colour table for 1, 4 and 8 bits, rows bottom-up. A BMP that
// already is such a DIB keeps its bits and palette. Icons are always 32-bit
// with alpha.
bool pictureToDib(const std::string& bytes, bool icon, std::vector<unsigned char>* dib, std::string* error);

}  // namespace platform::rescomp
