// Compiles any bytes as a module's resource source, as zev-rescomp does at
// build time, and writes the C++ source of the image when it compiles. The
// first byte even: the rest is "main.zrc"; odd: the rest is a folder
// (fuzz_input.h: pack) whose "main.zrc" may include its other files and
// name its pictures. A fault must come with a message.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_input.h"
#include "platform/rescomp/rescomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  zevfuzz::clear();
  if (way % 2 == 0)
    zevfuzz::put("src/main.zrc", in.rest());
  else
    zevfuzz::unpack(in, "src");
  const std::string main = (zevfuzz::scratch() / "src/main.zrc").string();
  platform::rescomp::Options options;
  options.includeDirs.push_back((zevfuzz::scratch() / "src").string());
  const platform::rescomp::Result r = platform::rescomp::compile({main}, options);
  for (const platform::rescomp::Diagnostic& d : r.errors) zevfuzz::check(!d.message.empty() && !d.text().empty());
  if (r.ok()) {
    platform::rescomp::EmitOptions emit;
    emit.sources = {main};
    zevfuzz::check(!platform::rescomp::emitCpp(r.image, emit).empty());
  }
  return 0;
}
