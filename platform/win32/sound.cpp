/*
 * Finds the sound for a PlaySound call or a beep, parses it as a PCM wave, copies the samples and
 * starts them on the installed Output. Files and resources are loaded by separate functions that
 * meet in soundOf and parseWave; a beep goes straight to a default sound. One Player, guarded by
 * its mutex, holds the output, the default sounds' module and the count of waiting synchronous
 * plays, and functions ending in Locked need that mutex held. With an output installed, each call
 * is recorded on it once, whether it sounded or not.
 */
#include "platform/win32/sound.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/path.h"
#include "platform/win32/clock.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/resource.h"

namespace platform::sound {

namespace {

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool usualRate(uint32_t rate) {
  static constexpr uint32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
  return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

// Wave files larger than this are not read (a minute of CD sound is 10 MB).
constexpr size_t kMaxWaveFile = 64u << 20;

}  // namespace

// out is written only on success. The first data chunk ends the search, so the format chunk has to
// come before it; chunks of other kinds are skipped.
bool parseWave(const unsigned char* data, size_t size, WaveView* out, std::string* error) {
  if (!data || size < 12) return fail(error, "too short for a wave file");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return fail(error, "not a RIFF WAVE file");
  const uint64_t riff = le32(data + 4);
  if (riff + 8 > size) return fail(error, "the RIFF chunk runs past the end of the file");
  const size_t end = static_cast<size_t>(riff + 8);
  size_t pos = 12;
  bool haveFormat = false;
  WaveView view;
  while (end - pos >= 8) {
    const unsigned char* chunk = data + pos;
    const uint64_t len = le32(chunk + 4);
    if (len > end - pos - 8) return fail(error, "a chunk runs past the end of the file");
    const unsigned char* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (len < 16) return fail(error, "the format chunk is too short");
      if (le16(body) != 1) return fail(error, "not PCM");
      view.format.channels = le16(body + 2);
      view.format.sampleRate = le32(body + 4);
      view.format.bitsPerSample = le16(body + 14);
      const uint16_t blockAlign = le16(body + 12);
      if (view.format.channels != 1 && view.format.channels != 2) return fail(error, "only mono and stereo are played");
      if (view.format.bitsPerSample != 8 && view.format.bitsPerSample != 16)
        return fail(error, "only 8 and 16 bits are played");
      if (!usualRate(view.format.sampleRate)) return fail(error, "a sample rate that is not played");
      if (blockAlign != view.format.frameBytes()) return fail(error, "the block size does not fit the format");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return fail(error, "the samples come before the format");
      view.dataOffset = pos + 8;
      // A partial last frame is dropped: a 16-bit stereo frame is 4 bytes, so 10 bytes of data
      // count as 8. The checks on the format chunk keep the divisor from being zero.
      view.dataBytes = static_cast<size_t>(len) - static_cast<size_t>(len) % view.format.frameBytes();
      if (view.dataBytes == 0) return fail(error, "no samples");
      if (out) *out = view;
      return true;
    }
    // Chunks are padded to an even length: a len of 5 moves on by 8 + 5 + 1 = 14.
    pos += 8 + static_cast<size_t>(len) + (len & 1);
    if (pos > end) break;
  }
  return fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

uint64_t Sound::durationMs() const {
  const uint64_t perSecond = uint64_t(format.sampleRate) * format.frameBytes();
  if (!samples || perSecond == 0) return 0;
  // Adding perSecond - 1 rounds up: 1000 bytes of 16-bit mono at 22050 Hz last 22.7 ms and give
  // 23.
  return (samples->size() * 1000 + perSecond - 1) / perSecond;
}

UINT beepSoundId(UINT type) {
  // Has to come before the mask, which would turn this value into an unknown icon and so into the
  // default sound.
  if (type == 0xFFFFFFFFu) return kSimpleBeep;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return kHandSound;
    case MB_ICONQUESTION: return kQuestionSound;
    case MB_ICONEXCLAMATION: return kExclamationSound;
    case MB_ICONASTERISK: return kAsteriskSound;
    default: return kDefaultSound;
  }
}

namespace {

struct Player {
  std::mutex m;
  Output* output = nullptr;
  HMODULE defaults = nullptr;
  int syncPlays = 0;  // synchronous plays waiting for their sound
};

Player& player() {
  // Never destroyed, so a sound asked for while the process exits still finds its lock and state.
  static Player* p = new Player;
  return *p;
}

std::optional<Sound> soundOf(const unsigned char* data, size_t size, std::string* error) {
  WaveView view;
  if (!parseWave(data, size, &view, error)) return std::nullopt;
  Sound s;
  s.format = view.format;
  // A copy, so the sound can outlive the file buffer or the module it was parsed from.
  s.samples = std::make_shared<const std::vector<unsigned char>>(data + view.dataOffset,
                                                                 data + view.dataOffset + view.dataBytes);
  return s;
}

std::optional<Sound> loadFile(const std::string& file, std::string* error) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    *error = "no such file";
    return std::nullopt;
  }
  struct stat st {};
  // fstat asks the open file, so the size tested belongs to the file that is read below even if
  // the path is replaced meanwhile. Directories and devices are refused.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxWaveFile) {
    std::fclose(f);
    *error = "not a wave file of a size that is played";
    return std::nullopt;
  }
  // No more than the file held when it was opened, whatever it claims.
  std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // After a short read only the got bytes are parsed, not the zeros behind them.
  return soundOf(bytes.data(), got, error);
}

std::optional<Sound> loadResource(HMODULE module, res::ResName name, std::string* error) {
  auto bytes = res::findResource(module, "WAVE", name);
  if (!bytes) {
    *error = "no such WAVE resource";
    return std::nullopt;
  }
  return soundOf(bytes->data, bytes->size, error);
}

struct Alias {
  const char* name;
  UINT id;
};
constexpr Alias kAliases[] = {{"SystemDefault", kDefaultSound},         {".Default", kDefaultSound},
                              {"SystemHand", kHandSound},               {"SystemQuestion", kQuestionSound},
                              {"SystemExclamation", kExclamationSound}, {"SystemAsterisk", kAsteriskSound}};

std::optional<UINT> aliasId(const char* name) {
  for (const Alias& a : kAliases) {
    if (strcasecmp(a.name, name) == 0) return a.id;
  }
  return std::nullopt;
}

// The play itself, with the lock held; false when nothing started.
bool startLocked(Player& p, const Sound& sound) {
  // The old sound is gone even if the output then refuses the new one.
  p.output->stop();
  return p.output->start(sound);
}

void recordLocked(Player& p, Call call) {
  call.timeMs = currentClock().nowMs();
  p.output->record(call);
}

// Plays default sound `id` for the call (a beep, or in place of a sound
// that could not be had) and records it.
bool playDefaultLocked(Player& p, UINT id, Call call) {
  // The source now names the default sound, while source.file and error still tell what was asked
  // for and why it could not be had.
  call.source.module = p.defaults;
  call.source.resource = res::ResName(id).text();
  std::string why;
  std::optional<Sound> s = p.defaults ? loadResource(p.defaults, id, &why) : std::nullopt;
  call.accepted = s && startLocked(p, *s);
  recordLocked(p, call);
  return call.accepted;
}

}  // namespace

Output* setOutput(Output* output) {
  Player& p = player();
  std::lock_guard lk(p.m);
  // Installing the same output again does not cut off its sound.
  if (p.output && p.output != output) p.output->stop();
  return std::exchange(p.output, output);
}

Output* output() {
  std::lock_guard lk(player().m);
  return player().output;
}

HMODULE setDefaultSoundModule(HMODULE module) {
  std::lock_guard lk(player().m);
  return std::exchange(player().defaults, module);
}

bool playBeep(UINT type) {
  Player& p = player();
  std::lock_guard lk(p.m);
  if (!p.output) return false;
  Call call;
  call.kind = CallKind::Beep;
  call.beepType = type;
  call.flags = SND_RESOURCE | SND_ASYNC | SND_NODEFAULT;
  return playDefaultLocked(p, beepSoundId(type), call);
}

}  // namespace platform::sound

BOOL PlaySound(LPCSTR name, HMODULE module, DWORD flags) {
  using namespace platform::sound;
  Player& p = player();
  std::unique_lock lk(p.m);
  Call call;
  call.flags = flags;
  if (!name || (flags & SND_PURGE)) {
    // Nothing plays afterwards, which is what was asked, output or not.
    if (!p.output) return TRUE;
    call.kind = CallKind::Purge;
    p.output->stop();
    call.accepted = true;
    recordLocked(p, call);
    return TRUE;
  }
  if (!p.output) return FALSE;
  // SND_RESOURCE contains the SND_MEMORY bit, so all its bits must match: SND_MEMORY alone leaves
  // 0x4, not 0x40004. For the same reason the resource branch below has to come before the
  // SND_MEMORY test.
  const bool isResource = (flags & SND_RESOURCE) == SND_RESOURCE;
  if (isResource) {
    call.source.module = module;
    call.source.resource = platform::res::ResName(name).text();
  } else if (!(flags & SND_ALIAS)) {
    call.source.file = platform::path::resolve(name);
  } else {
    call.source.resource = name;
  }
  auto refuse = [&] {
    recordLocked(p, call);
    return FALSE;
  };
  // Both refusals come before anything is loaded or stopped, so the current sound goes on and no
  // default sound is played.
  if ((flags & SND_NOSTOP) && p.output->playing()) return refuse();
  if ((flags & SND_NOWAIT) && (p.syncPlays > 0 || p.output->busy())) return refuse();

  std::string why;
  std::optional<Sound> sound;
  if (isResource) {
    sound = loadResource(module, name, &why);
  } else if (flags & (SND_MEMORY | SND_LOOP)) {
    why = "memory images and loops are not played";
  } else if (flags & SND_ALIAS) {
    // A system sound is one of the default sounds.
    if (auto id = aliasId(name); id && p.defaults) {
      // The record then names the resource played instead of the alias.
      call.source.module = p.defaults;
      call.source.resource = platform::res::ResName(*id).text();
      sound = loadResource(p.defaults, *id, &why);
    } else {
      why = "no such system sound";
    }
  } else {
    sound = loadFile(call.source.file, &why);
  }
  if (!sound) {
    call.error = why;
    if (flags & SND_NODEFAULT)
      recordLocked(p, call);
    else {
      // playDefaultLocked records the call, so it is not recorded here. The default sound is not
      // waited for, even without SND_ASYNC, and the result is FALSE although it may be heard.
      call.defaultSound = true;
      playDefaultLocked(p, kDefaultSound, call);
    }
    return FALSE;
  }
  call.accepted = startLocked(p, *sound);
  recordLocked(p, call);
  if (!call.accepted) return FALSE;
  if (!(flags & SND_ASYNC)) {
    // Makes a play with SND_NOWAIT from another thread fail while this one waits.
    ++p.syncPlays;
    // Read under the lock, since setOutput may change p.output during the wait. The lock is given
    // up because, if held, it would keep other threads from purging or replacing the sound until
    // it ended; it is taken again to change syncPlays.
    Output* out = p.output;
    lk.unlock();
    out->wait();
    lk.lock();
    --p.syncPlays;
  }
  return TRUE;
}
