// zev-rescomp: compiles a module's .zrc sources into a C++ source that
// embeds the module's resource image. Run by zev_add_resources at build time.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/rescomp/rescomp.h"

namespace {

// Parses the command line, compiles the sources in the order given, and writes the generated C++
// and, if asked, a dependency file. Each step runs only if the one before it succeeded. The exit
// code is 2 for a bad command line, 1 for a failed compile or write, and 0 otherwise.
int usage() {
  std::fprintf(stderr,
               "usage: zev-rescomp -o OUT.cpp [--depfile OUT.d] [--anchor NAME] [--export] [--resource-only]\n"
               "                   [-I DIR]... SOURCE.zrc...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, depfile;
  platform::rescomp::Options options;
  platform::rescomp::EmitOptions emit;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop doesn't read it again as an option
    // or source. It gives null when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-o") {
      const char* v = value();
      if (!v) return usage();
      out = v;
    } else if (a == "--depfile") {
      const char* v = value();
      if (!v) return usage();
      depfile = v;
    } else if (a == "--anchor") {
      const char* v = value();
      if (!v) return usage();
      emit.anchor = v;
    } else if (a == "-I") {
      const char* v = value();
      if (!v) return usage();
      options.includeDirs.push_back(v);
    } else if (a == "--export") {
      emit.exportModule = true;
    } else if (a == "--resource-only") {
      // Turns registration off and export on together, so --export is not needed as well.
      emit.registerModule = false;
      emit.exportModule = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      sources.push_back(a);
    }
  }
  if (out.empty() || sources.empty()) return usage();

  platform::rescomp::Result r;
  try {
    r = platform::rescomp::compile(sources, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zev-rescomp: error: %s\n", e.what());
    return 1;
  }
  // Every diagnostic is printed before stopping, and nothing is written after an error, so an
  // earlier output file stays as it was.
  for (const auto& e : r.errors) std::fprintf(stderr, "%s\n", e.text().c_str());
  if (!r.ok()) return 1;

  emit.sources = sources;
  std::string err;
  if (!platform::writeFileAtomically(out, platform::rescomp::emitCpp(r.image, emit), &err)) {
    std::fprintf(stderr, "%s: error: %s\n", out.c_str(), err.c_str());
    return 1;
  }
  // Written after the output, which it names as its target; if this write fails, the new output is
  // already in place.
  if (!depfile.empty() &&
      !platform::writeFileAtomically(depfile, platform::rescomp::dependencyFile(out, r.inputs), &err)) {
    std::fprintf(stderr, "%s: error: %s\n", depfile.c_str(), err.c_str());
    return 1;
  }
  return 0;
}
