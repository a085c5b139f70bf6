/*
 * Chooses the process's sound output and installs it together with the default sound module and
 * the beep sink. The form without arguments turns ZEV_SOUND into a kind and hands it to the other
 * form, which notes under g_install that a choice was made.
 */
#include <cstdlib>
#include <cstring>

#include "platform/sound/sound_output.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/resource.h"

namespace platform::sound {

namespace {
std::mutex g_install;
bool g_chosen = false;
}  // namespace

HMODULE soundModule() { return res::moduleOfAddress(reinterpret_cast<const void*>(&soundModule)); }

RecordingSink& recordingSink() {
  static RecordingSink* sink = new RecordingSink;
  return *sink;
}

Output* installOutput(OutputKind kind) {
  std::lock_guard lk(g_install);
  g_chosen = true;
  Output* out = nullptr;
  if (kind == OutputKind::Device) {
    static Output* device = makeDeviceOutput().release();
    out = device;
  } else if (kind == OutputKind::Recording) {
    out = &recordingSink();
  }
  setDefaultSoundModule(soundModule());
  setOutput(out);
  setBeepSink([](UINT type) { playBeep(type); });
  return out;
}

Output* installOutput() {
  {
    // The lock ends with this block, because the other form takes g_install again and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard lk(g_install);
    if (g_chosen) return output();
  }
  const char* choice = std::getenv("ZEV_SOUND");
  if (choice && std::strcmp(choice, "record") == 0) return installOutput(OutputKind::Recording);
  if (choice && std::strcmp(choice, "none") == 0) return installOutput(OutputKind::None);
  return installOutput(OutputKind::Device);
}

}  // namespace platform::sound
