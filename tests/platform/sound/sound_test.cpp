// PlaySound and MessageBeep against the recording sink on a manual clock:
// the flags, the default sounds, resources and resolved names, and hostile
// wave files.
#include "platform/win32/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/sound_output.h"
#include "platform/win32/clock.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/resource.h"
#include "sound_kit.h"
#include "support/test_env.h"

using platform::sound::Call;
using platform::sound::CallKind;
using platform::sound::RecordingSink;
using zevtest::sound::waveBytes;

namespace {

// Gives each test its own folder as drive C, a clock that moves when told to and a sink that
// records calls instead of sounding them. The output and the default sound module are global, so
// the fixture saves and restores both.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZEV_DRIVE_C", tmp.path().c_str(), 1);
    // The former output is kept because sink is a member of the fixture: left installed, it would
    // dangle after the test.
    previous_ = platform::sound::setOutput(&sink);
    previousDefaults_ = platform::sound::setDefaultSoundModule(platform::sound::soundModule());
  }
  void TearDown() override {
    platform::sound::setOutput(previous_);
    platform::sound::setDefaultSoundModule(previousDefaults_);
    ::unsetenv("ZEV_DRIVE_C");
  }
  // A wave of `ms` milliseconds, 16-bit mono at 8000 Hz, under the folder.
  std::string writeWave(const std::string& name, uint32_t ms) {
    // At 8000 Hz a millisecond is 8 frames, or 16 bytes: 500 ms are 4000 frames and 8000 bytes of
    // samples.
    return tmp.write(name, waveBytes(16, 1, 8000, 8 * ms));
  }

  zevtest::TempDir tmp;
  // Declared before scoped, which refers to it, so the clock is still there when scoped is
  // destroyed. It starts at 1000 ms.
  platform::ManualClock clock{1000};
  platform::ScopedClock scoped{clock};
  RecordingSink sink;

 private:
  platform::sound::Output* previous_ = nullptr;
  HMODULE previousDefaults_ = nullptr;
};

// One sink and one clock serve all the steps, so each starts from the sound the earlier ones left
// playing. Reordering or inserting a step changes the expected counts after it.
TEST_F(SoundTest, CallsFollowTheFlagsOneSoundAtATime) {
  const std::string alert = writeWave("sounds/alert.wav", 500);
  const std::string other = writeWave("other.wav", 300);
  const HMODULE self = platform::res::mainModule();
  const HMODULE defaults = platform::sound::soundModule();
  constexpr DWORD kAlert = SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT;
  struct Step {
    const char* what;
    // How far the clock moves on first, which decides whether an earlier sound is still playing.
    uint64_t advanceMs;  // before the call
    const char* name;
    HMODULE module;
    DWORD flags;
    // What PlaySound returns. It is FALSE for a missing file even when the default sound is played
    // in its place.
    BOOL answer;
    bool playingAfter;
    // A running total over the table; a refused call or a purge leaves it as it was.
    size_t soundsAfter;  // sounds started so far
    CallKind kind;
    bool accepted;
    bool defaultSound;
    // The host's path after the drive and the case of the letters are resolved:
    // C:\SOUNDS\Alert.WAV is recorded as sounds/alert.wav in the folder.
    std::string file;  // what the call recorded
    HMODULE recordedModule;
    std::string resource;
  };
  // The alert starts at 1000 and lasts 500 ms, so the call at 1100 with SND_NOSTOP is refused, the
  // purge at 1200 cuts it off, and the same call then succeeds. Further down, the missing resource
  // fails without a default, and what still plays is resource 300 from the step before.
  const Step steps[] = {
      {"async play returns at once", 0, "C:\\SOUNDS\\Alert.WAV", nullptr, SND_FILENAME | SND_ASYNC, TRUE, true, 1,
       CallKind::Play, true, false, alert, nullptr, ""},
      {"NOSTOP while it plays fails", 100, "c:/other.wav", nullptr, kAlert, FALSE, true, 1, CallKind::Play, false, false,
       other, nullptr, ""},
      {"the purge stops it", 100, nullptr, nullptr, 0, TRUE, false, 1, CallKind::Purge, true, false, "", nullptr, ""},
      {"then NOSTOP plays", 0, "c:/other.wav", nullptr, kAlert, TRUE, true, 2, CallKind::Play, true, false, other,
       nullptr, ""},
      {"SND_PURGE with a name stops too", 50, "c:/other.wav", nullptr, SND_PURGE, TRUE, false, 2, CallKind::Purge, true,
       false, "", nullptr, ""},
      {"a missing file without a default", 0, "C:\\missing.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT,
       FALSE, false, 2, CallKind::Play, false, false, tmp.file("missing.wav"), nullptr, ""},
      {"a missing file sounds the default", 0, "C:\\missing.wav", nullptr, SND_FILENAME | SND_ASYNC, FALSE, true, 3,
       CallKind::Play, true, true, tmp.file("missing.wav"), defaults, "#1"},
      {"a resource of a module", 0, MAKEINTRESOURCE(300), self, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT, TRUE, true, 4,
       CallKind::Play, true, false, "", self, "#300"},
      {"a missing resource", 0, MAKEINTRESOURCE(301), self, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT, FALSE, true, 4,
       CallKind::Play, false, false, "", self, "#301"},
      {"a system sound by name", 1000, "SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC, TRUE, true, 5, CallKind::Play,
       true, false, "", defaults, "#5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.skip(s.advanceMs);
    const uint64_t before = clock.nowMs();
    EXPECT_EQ(PlaySound(s.name, s.module, s.flags), s.answer);
    EXPECT_EQ(clock.nowMs(), before) << "an asynchronous call waits for nothing";
    EXPECT_EQ(sink.playing(), s.playingAfter);
    EXPECT_EQ(sink.sounds().size(), s.soundsAfter);
    const std::vector<Call> calls = sink.takeCalls();
    // takeCalls hands over the calls and clears them, so one call here means that this step was
    // recorded exactly once.
    ASSERT_EQ(calls.size(), 1u);
    const Call& c = calls[0];
    EXPECT_EQ(c.kind, s.kind);
    EXPECT_EQ(c.accepted, s.accepted);
    EXPECT_EQ(c.defaultSound, s.defaultSound);
    EXPECT_EQ(c.flags, s.flags);
    EXPECT_EQ(c.source.file, s.file);
    EXPECT_EQ(c.source.module, s.recordedModule);
    EXPECT_EQ(c.source.resource, s.resource);
    EXPECT_EQ(c.timeMs, before);
  }
}

// Follows one sound by the clock alone: refused to others halfway, gone at exactly 500 ms, and
// then SND_NOSTOP has nothing to protect.
TEST_F(SoundTest, TheSoundPlaysForItsLengthOnTheClock) {
  writeWave("alert.wav", 500);
  ASSERT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC));
  clock.skip(250);
  EXPECT_EQ(sink.consumedBytes(), 250u * 16);  // half of 500 ms at 16 bytes a millisecond
  EXPECT_FALSE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
  clock.skip(250);
  EXPECT_FALSE(sink.playing());
  EXPECT_EQ(sink.consumedBytes(), 500u * 16);
  EXPECT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
}

// The clock is manual, so the call itself has to move it by the length of the sound. The test
// takes no real half second.
TEST_F(SoundTest, SynchronousPlayReturnsWhenTheSoundHasEnded) {
  writeWave("alert.wav", 500);
  const uint64_t before = clock.nowMs();
  EXPECT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME));
  EXPECT_EQ(clock.nowMs(), before + 500);
  EXPECT_FALSE(sink.playing());
}

// Busy is a state set on the sink, not a sound in progress. Only SND_NOWAIT turns it into a
// failure.
TEST_F(SoundTest, NowaitFailsWhileTheDeviceIsBusy) {
  writeWave("alert.wav", 100);
  sink.setBusy(true);
  EXPECT_FALSE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NOWAIT));
  EXPECT_TRUE(sink.sounds().empty());
  // Without the flag the play goes on.
  EXPECT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC));
  sink.setBusy(false);
  EXPECT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NOWAIT));
}

// The sink is taken out for the calls and put back at the end, where its empty list shows that
// nothing reached it by another way.
TEST_F(SoundTest, WithoutAnOutputNothingPlays) {
  writeWave("alert.wav", 100);
  platform::sound::setOutput(nullptr);
  EXPECT_FALSE(PlaySound("C:\\alert.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(platform::sound::playBeep(MB_OK));
  // A purge leaves nothing playing, which holds without an output too.
  EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
  EXPECT_TRUE(PlaySound("C:\\alert.wav", nullptr, SND_PURGE));
  platform::sound::setOutput(&sink);
  EXPECT_TRUE(sink.calls().empty());
}

TEST_F(SoundTest, TheFormatsThatArePlayed) {
  struct Case {
    uint16_t bits, channels;
    uint32_t rate;
    bool played;
  };
  // The refused rows differ in one respect each: the depth (24, 32 or 4 bits), the channels (3 or
  // 0) or the rate (12345 Hz).
  const Case cases[] = {
      {8, 1, 11025, true},  {8, 2, 22050, true},  {16, 1, 44100, true}, {16, 2, 48000, true},
      {16, 2, 8000, true},  {24, 2, 44100, false}, {32, 1, 44100, false}, {16, 3, 44100, false},
      {16, 1, 12345, false}, {16, 0, 44100, false}, {4, 1, 8000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels, " << c.rate << " Hz");
    // A tenth of the rate is 100 ms of sound. At 11025 Hz the division gives 1102 frames, which is
    // 99.95 ms, and the length is still expected as 100, so it must not be cut down to 99.
    const std::string path = tmp.write("f.wav", waveBytes(c.bits, c.channels, c.rate, c.rate / 10));
    EXPECT_EQ(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT), c.played ? TRUE : FALSE);
    if (c.played) {
      EXPECT_EQ(sink.sounds().back().durationMs(), 100u);
      EXPECT_EQ(sink.sounds().back().format.channels, c.channels);
    }
  }
}

// Copies bytes into a block of exactly their size, so AddressSanitizer sees
// a read past them.
bool parses(const std::string& bytes, std::string* why = nullptr) {
  std::vector<unsigned char> exact(bytes.begin(), bytes.end());
  return platform::sound::parseWave(exact.data(), exact.size(), nullptr, why);
}

// Overwrites four bytes in place, low byte first. All four must already be in the string, as it is
// not extended.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Each case damages one thing in a good file and expects the exact reason, from the parser
// directly and again through PlaySound. A good file here has 44 bytes of header and 400 of
// samples.
TEST_F(SoundTest, HostileFilesGiveFalse) {
  const std::string good = waveBytes(16, 2, 22050, 100);
  std::string hugeRiff = good;
  // Offsets in the header that waveBytes writes: 4 is the RIFF size, 12 the name of the format
  // chunk, 20 the format tag and 40 the size of the data.
  put32(hugeRiff, 4, 0xFFFFFFF0u);
  std::string hugeData = good;
  put32(hugeData, 40, 0x7FFFFFFFu);
  std::string floatTag = good;
  floatTag[20] = 3;
  // Cuts 444 bytes to 437 while the RIFF size still promises 444, so the outer check fails first.
  std::string truncated = good.substr(0, good.size() - 7);
  std::string riffFits = truncated;
  // The RIFF size becomes 429 and fits the file, but the data chunk still claims 400 bytes where
  // 393 are left.
  put32(riffFits, 4, static_cast<uint32_t>(riffFits.size() - 8));  // only the data chunk runs past
  std::string noFormat = good;
  // With its name changed the format chunk is passed over as unknown, and the data chunk then
  // arrives with no format to read it by.
  std::memcpy(noFormat.data() + 12, "junk", 4);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"zero length", "", "too short for a wave file"},
      {"not RIFF", "RIFX" + good.substr(4), "not a RIFF WAVE file"},
      {"a huge RIFF size", hugeRiff, "the RIFF chunk runs past the end of the file"},
      {"a huge data size", hugeData, "a chunk runs past the end of the file"},
      {"a non-PCM format tag", floatTag, "not PCM"},
      {"a truncated data chunk", truncated, "the RIFF chunk runs past the end of the file"},
      {"a data chunk past a fitting RIFF", riffFits, "a chunk runs past the end of the file"},
      {"no format chunk", noFormat, "the samples come before the format"},
  };
  // The undamaged file has to parse, or the failures below would prove nothing.
  ASSERT_TRUE(parses(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(parses(c.bytes, &why));
    EXPECT_EQ(why, c.reason);
    const std::string path = tmp.write("bad.wav", c.bytes);
    EXPECT_FALSE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
    const std::vector<Call> calls = sink.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The refused play is still recorded, with the parser's reason as its error.
    EXPECT_EQ(calls[0].error, c.reason);
  }
  EXPECT_TRUE(sink.sounds().empty());
  // Every cut of a good file fails, and none reads past its end.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(parses(good.substr(0, n))) << n << " bytes";
}

// Uses the recording sink that installOutput sets up, not the fixture's, because the way from
// MessageBeep to the output is part of what is tested.
TEST_F(SoundTest, MessageBeepSoundsTheDefaultSoundsAndIsStillLogged) {
  platform::sound::installOutput(platform::sound::OutputKind::Recording);
  RecordingSink& installed = platform::sound::recordingSink();
  // This sink and the log of beeps are shared by the process, so what earlier tests left is
  // dropped first.
  installed.takeCalls();
  platform::takeBeeps();
  struct Case {
    UINT type;
    const char* resource;
  };
  // Each type has a sound of its own, and 0xFFFFFFFF, which is no icon, has the sixth.
  const Case cases[] = {{MB_OK, "#1"},          {MB_ICONHAND, "#2"},     {MB_ICONQUESTION, "#3"},
                        {MB_ICONEXCLAMATION, "#4"}, {MB_ICONASTERISK, "#5"}, {0xFFFFFFFFu, "#6"}};
  std::vector<UINT> types;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    // Counted from here, as the shared sink may already hold sounds.
    const size_t before = installed.sounds().size();
    EXPECT_TRUE(MessageBeep(c.type));
    types.push_back(c.type);
    const std::vector<Call> calls = installed.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, CallKind::Beep);
    EXPECT_EQ(calls[0].beepType, c.type);
    EXPECT_TRUE(calls[0].accepted);
    EXPECT_EQ(calls[0].source.module, platform::sound::soundModule());
    EXPECT_EQ(calls[0].source.resource, c.resource);
    ASSERT_EQ(installed.sounds().size(), before + 1);
    EXPECT_GT(installed.sounds().back().durationMs(), 50u);
  }
  // Sounding a beep must not replace logging it: the log holds the same types in the same order.
  EXPECT_EQ(platform::takeBeeps(), types);
  // Back to the fixture's sink for the others.
  platform::setBeepSink(nullptr);
  platform::sound::setOutput(&sink);
}

}  // namespace
