#pragma once
// The outputs behind PlaySound (platform/win32/sound.h) and the default
// sounds of MessageBeep.
//
// The device output plays through PulseAudio's simple API on a thread of
// its own, in small writes, so a purge stops the sound within a few tens of
// milliseconds. Connecting is bounded (kConnectTimeoutMs): with no server
// reachable (CI, a headless machine) the play gives FALSE, and the first
// such failure is said once on stderr; nothing else is shown. For
// kRetryAfterMs after a failure plays fail at once. The server is
// the one PulseAudio's own rules find (PULSE_SERVER, the user's session).
//
// The recording sink takes the device's place for tests: it records every
// play, purge and beep (platform::sound::Call, on the installed clock) and
// consumes the samples at the sound's rate on that clock, so a sound "plays"
// for its length and SND_NOSTOP and SND_NOWAIT are tested without waiting.
//
// installOutput() is what the window layer calls at start-up: the device,
// or the recording sink when ZEV_SOUND=record ("none": no output), with this
// library's default sounds and MessageBeep's sink. A second call changes
// nothing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/sound.h"

namespace platform::sound {

constexpr uint32_t kConnectTimeoutMs = 3000;
constexpr uint32_t kRetryAfterMs = 5000;

class RecordingSink final : public Output {
 public:
  bool start(const Sound& sound) override;
  bool playing() override;
  void wait() override;
  void stop() override;
  bool busy() override;
  void record(const Call& call) override;

  // The calls so far, oldest first, and the same emptying the log.
  std::vector<Call> calls();
  std::vector<Call> takeCalls();
  // The sounds started, oldest first.
  std::vector<Sound> sounds();
  // The bytes of the current (or last) sound consumed by now.
  size_t consumedBytes();
  // Stands for a device that another program holds.
  void setBusy(bool busy);

 private:
  size_t consumedLocked() const;
  std::mutex m_;
  std::vector<Call> calls_;
  std::vector<Sound> sounds_;
  uint64_t startMs_ = 0;
  uint64_t stoppedMs_ = 0;
  bool stopped_ = true;
  bool busy_ = false;
};

// The PulseAudio output.
std::unique_ptr<Output> makeDeviceOutput();

// This library's module, which holds the default sounds.
HMODULE soundModule();

enum class OutputKind { Device, Recording, None };
// Installs an output of that kind for the process (made once, never freed),
// this library's default sounds and MessageBeep's sink; returns it (null
// for None). A later call with another kind replaces it.
Output* installOutput(OutputKind kind);
// The start-up choice: ZEV_SOUND=record or none, else the device. Only the
// first call decides.
Output* installOutput();
// The process's recording sink (made on first use).
RecordingSink& recordingSink();

}  // namespace platform::sound
