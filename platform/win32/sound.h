#pragma once
// PlaySound and the wave files it plays.
//
// One sound at a time per process. PlaySound finds the sound (a file through
// platform::path::resolve, or a "WAVE" resource of a module), checks it with
// our own bounded wave parser, stops what plays and hands the samples to the
// installed output (platform::sound::Output). The output is a library of its
// own (platform/sound/: a real audio device or the recording sink of the
// tests), so this layer has no multimedia dependency; without one installed
// every play gives FALSE.
//
// Flags as on Windows: SND_ASYNC returns once the sound has started (else
// the call blocks until it ends, on the installed clock); SND_NOSTOP fails
// while a sound plays and leaves it playing; SND_NOWAIT fails at once when
// the output is busy (a synchronous play of another thread, or the output
// says so); SND_NODEFAULT keeps the default sound from playing when the
// sound cannot be had. A null name or SND_PURGE stops the sound and
// succeeds. A missing file, a file that is no wave file, a truncated one or
// a format that is not played gives FALSE, after the default sound when
// SND_NODEFAULT is not given. SND_ALIAS knows the system sounds below
// ("SystemDefault", "SystemAsterisk" ...), which are the default sounds.
//
// Waves played: RIFF WAVE with PCM, 8 or 16 bits, one or two channels, the
// usual rates from 8000 to 48000 Hz (and 96000). The parser reads only the
// bytes it was given and allocates nothing from the sizes in the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_PURGE = 0x0040;
constexpr DWORD SND_NOWAIT = 0x00002000;
constexpr DWORD SND_ALIAS = 0x00010000;
constexpr DWORD SND_FILENAME = 0x00020000;
constexpr DWORD SND_RESOURCE = 0x00040004;

// name: a file (SND_FILENAME, and when no kind is given), a resource name or
// MAKEINTRESOURCE id of module (SND_RESOURCE), or a system sound (SND_ALIAS).
// SND_MEMORY and SND_LOOP are not played (FALSE).
BOOL PlaySound(LPCSTR name, HMODULE module, DWORD flags);
inline BOOL PlaySoundA(LPCSTR name, HMODULE module, DWORD flags) { return PlaySound(name, module, flags); }

namespace platform::sound {

// The "WAVE" resource ids of the default sounds in the module set by
// setDefaultSoundModule, one a message-box sound.
constexpr UINT kDefaultSound = 1;      // MB_OK, "SystemDefault"
constexpr UINT kHandSound = 2;         // MB_ICONHAND, "SystemHand"
constexpr UINT kQuestionSound = 3;     // MB_ICONQUESTION, "SystemQuestion"
constexpr UINT kExclamationSound = 4;  // MB_ICONEXCLAMATION, "SystemExclamation"
constexpr UINT kAsteriskSound = 5;     // MB_ICONASTERISK, "SystemAsterisk"
constexpr UINT kSimpleBeep = 6;        // 0xFFFFFFFF, the plain beep
// The id for a MessageBeep type (an unknown type: the default sound).
UINT beepSoundId(UINT type);

// A parsed wave: its format and where its samples are in the parsed bytes.
struct WaveFormat {
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  uint32_t sampleRate = 0;
  uint32_t frameBytes() const { return channels * (bitsPerSample / 8u); }
};
struct WaveView {
  WaveFormat format;
  size_t dataOffset = 0;
  size_t dataBytes = 0;  // whole frames only
};
// False, with the reason in error, for anything but a played wave.
bool parseWave(const unsigned char* data, size_t size, WaveView* out, std::string* error = nullptr);

// What an output is given: the format and its own copy of the samples.
struct Sound {
  WaveFormat format;
  std::shared_ptr<const std::vector<unsigned char>> samples;
  // Its length in milliseconds, rounded up.
  uint64_t durationMs() const;
};

// Where a call's sound came from: a resolved file, or a module's resource.
struct Source {
  std::string file;
  HMODULE module = nullptr;
  std::string resource;  // "#204" or the name
};

enum class CallKind { Play, Purge, Beep };
// One call as the output sees it. A beep is the play of its default sound,
// recorded once as a Beep with the box type. When the default sound plays in
// place of a file, file names the file and module and resource the default.
struct Call {
  CallKind kind = CallKind::Play;
  Source source;
  DWORD flags = 0;
  bool accepted = false;
  bool defaultSound = false;  // the default sound in place of the one asked for
  UINT beepType = 0;
  uint64_t timeMs = 0;  // platform::currentClock()
  std::string error;    // why the sound asked for could not be had
};

// The device behind PlaySound. Calls come with the player's lock held, one
// at a time.
class Output {
 public:
  virtual ~Output() = default;
  // Starts the sound and returns at once; false when no device takes it.
  virtual bool start(const Sound& sound) = 0;
  virtual bool playing() = 0;
  // Blocks until the sound started last has ended or was stopped.
  virtual void wait() = 0;
  virtual void stop() = 0;
  // The device cannot take a sound now (SND_NOWAIT fails).
  virtual bool busy() { return false; }
  // Every call, after it was decided.
  virtual void record(const Call&) {}
};

// Installs the output (null: none) and returns the previous one; a sound
// of the previous one is stopped first. Not owned.
Output* setOutput(Output* output);
Output* output();
// The module that holds the default sounds (null: none, a failed play is
// then silent).
HMODULE setDefaultSoundModule(HMODULE module);
// The beep sink of MessageBeep: plays the type's default sound
// asynchronously, recorded as a Beep. False when it did not sound.
bool playBeep(UINT type);

}  // namespace platform::sound
