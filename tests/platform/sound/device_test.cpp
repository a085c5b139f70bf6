// The PulseAudio output for real: a private daemon of the test's own whose
// only sink writes to a pipe, read back here; and no server at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sound/sound_output.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/sound.h"
#include "sound_kit.h"
#include "support/test_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Restores an environment variable when it goes.
class ScopedEnv {
 public:
  // The old value is copied before setenv runs, since the pointer getenv returns may not survive a
  // change to the environment. The name is kept as a bare pointer, so it must outlive this object;
  // the callers pass literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was unset is removed again rather than set to an empty string, which a reader
  // of the environment could tell apart.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The output installed for one test.
class ScopedDevice {
 public:
  // device_ is declared before previous_, so the output exists before it is installed. On the way
  // out the destructor's body puts the previous output back first, and device_ is destroyed after
  // that.
  ScopedDevice() : device_(platform::sound::makeDeviceOutput()), previous_(platform::sound::setOutput(device_.get())) {}
  ~ScopedDevice() { platform::sound::setOutput(previous_); }

 private:
  std::unique_ptr<platform::sound::Output> device_;
  platform::sound::Output* previous_;
};

// Polls every 20 ms until the path exists or the time is up. It proves existence, not that
// anything answers there.
bool waitFor(const std::string& path, int ms) {
  struct stat st {};
  for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    if (::stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A pulseaudio daemon with a socket and a pipe sink (16 bits, stereo,
// 44100 Hz) in a folder of its own; its sink's bytes are read while it runs.
class PrivateDaemon {
 public:
  // A failure is not thrown but left as text in why_, which the fixture turns into a skip. An
  // early return leaves the later members at their defaults, and the destructor relies on those to
  // know what there is to undo.
  explicit PrivateDaemon(const zevtest::TempDir& dir) : dir_(dir) {
    // Anonymous access lets the test connect without sharing a cookie with the daemon. Timing by
    // the system clock paces the sink in real time, so the length of a sound can be judged from
    // its bytes.
    const std::string script = dir.write(
        "daemon.pa", "load-module module-native-protocol-unix socket=" + dir.file("native") +
                         " auth-anonymous=1\n"
                         "load-module module-pipe-sink file=" +
                         dir.file("sink.raw") +
                         " format=s16le rate=44100 channels=2 sink_name=pipe use_system_clock_for_timing=yes\n"
                         "set-default-sink pipe\n");
    // This is the daemon's whole environment, so no setting of the user's session reaches it.
    // posix_spawnp still looks the program up in the test's own PATH.
    std::vector<std::string> env = {"HOME=" + dir.path(), "XDG_RUNTIME_DIR=" + dir.path(),
                                    "XDG_CONFIG_HOME=" + dir.file("config"), "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {"pulseaudio",        "-n",          "--daemonize=no",
                                     "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                     "--log-target=file:" + dir.file("daemon.log"), "-F", script};
    // The pointers lead into the strings of args and env, so neither vector may change before the
    // spawn. Both arrays end with a null pointer, as exec requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // posix_spawnp returns an error number, and the pid is unspecified after a failure. It is set
    // back to 0, which the destructor takes to mean that there is no process to end.
    if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = 0;
      why_ = "pulseaudio cannot be started (package pulseaudio)";
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!pid_) return;
    // The socket gets ten seconds because it includes the daemon's start; the pipe gets one more.
    // When either is missing pid_ stays set, so the destructor still ends the process.
    if (!waitFor(dir.file("native"), 10000) || !waitFor(dir.file("sink.raw"), 1000)) {
      why_ = "the daemon did not come up: " + dir.read("daemon.log");
      return;
    }
    // Without O_NONBLOCK the open would wait for a writer, and a read from a quiet pipe could hold
    // the reader thread where it never looks at stop_.
    fifo_ = ::open(dir.file("sink.raw").c_str(), O_RDONLY | O_NONBLOCK);
    if (fifo_ < 0) {
      why_ = "the sink's pipe does not open";
      return;
    }
    // Started last, when fifo_ is valid. The mutex and the buffer are declared after the thread,
    // but they are already constructed when the constructor's body runs.
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        const ssize_t n = ::read(fifo_, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard lk(m_);
          bytes_.append(buf, static_cast<size_t>(n));
        } else {
          // No writer (0) and nothing to read yet (-1) are treated alike: pause and try again.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    });
  }
  ~PrivateDaemon() {
    // The order matters: the thread is told to stop and joined before its descriptor is closed,
    // and the daemon is ended and reaped last.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fifo_ >= 0) ::close(fifo_);
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Empty means that the daemon is up and being read.
  const std::string& whyNot() const { return why_; }
  std::string server() const { return "unix:" + dir_.file("native"); }
  // What the sink wrote since the last call, once the reader has caught up.
  std::string takeOutput() {
    // The sleep comes before the lock, because the reader needs the lock to append what is still
    // arriving.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lk(m_);
    return std::exchange(bytes_, {});
  }

 private:
  // A reference, so the folder must outlive the daemon; the fixture declares it first.
  const zevtest::TempDir& dir_;
  pid_t pid_ = 0;
  int fifo_ = -1;
  std::string why_;
  // Atomic because the destructor sets it while the reader thread polls it.
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex m_;
  std::string bytes_;
};

// The device output on a daemon of the test's own; a skip, with the reason,
// only when that daemon cannot start.
class ThroughTheDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, so server and device stay null and the test's body does not
    // run.
    if (!daemon.whyNot().empty()) GTEST_SKIP() << daemon.whyNot();
    // The variable is set before the output is made, so it is in place whenever the client library
    // looks for its server.
    server = std::make_unique<ScopedEnv>("PULSE_SERVER", daemon.server());
    device = std::make_unique<ScopedDevice>();
  }
  // The order of these members is the teardown in reverse: the output is uninstalled, the variable
  // restored, the daemon stopped, and the folder it writes to goes last.
  zevtest::TempDir dir;
  PrivateDaemon daemon{dir};
  std::unique_ptr<ScopedEnv> server;
  std::unique_ptr<ScopedDevice> device;
};

// Reads the i-th little-endian sample, counting both channels, so frame 3 holds samples 6 and 7.
// The casts to uint8_t stop a sign extension: bytes FE FF give 0xFFFE, which is -2. The caller
// keeps i below half the size.
int16_t sampleAt(const std::string& s, size_t i) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[2 * i]) | static_cast<uint8_t>(s[2 * i + 1]) << 8);
}

TEST_F(ThroughTheDaemon, AWaveReachesItsSink) {

  struct Case {
    uint16_t bits, channels;
    uint32_t rate, frames;
    bool sameSamples;  // in the sink's own format, so not converted
  };
  // About a quarter of a second each: 5512 frames at 22050 Hz last 249.98 ms. The first case
  // matches the sink's format and can be compared byte for byte; the others are judged by length.
  const Case cases[] = {{16, 2, 44100, 11025, true}, {8, 1, 22050, 5512, false}, {16, 1, 11025, 2756, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels, " << c.rate << " Hz");
    // Throws away what the sink wrote before this case, such as the tail of the previous one.
    daemon.takeOutput();
    const std::string wave = dir.write("tone.wav", zevtest::sound::waveBytes(c.bits, c.channels, c.rate, c.frames));
    // Synchronous: back when the sound has been played.
    ASSERT_TRUE(PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT));
    const std::string out = daemon.takeOutput();
    const size_t samples = out.size() / 2;
    size_t first = 0, last = 0, loud = 0;
    for (size_t i = 0; i < samples; ++i) {
      if (sampleAt(out, i) == 0) continue;
      // Rounded down to the left sample of its frame, so index 7 becomes 6 and the comparison
      // below starts on a frame boundary.
      if (!loud++) first = i - i % 2;
      last = i;
    }
    ASSERT_GT(loud, 0u) << "the sink wrote only silence";
    // The wave's length at the sink's 44100 frames a second.
    const double frames = double(last / 2 - first / 2 + 1);
    // Half a percent of a second is 220.5 frames, or 5 ms. The 5512 frames at 22050 Hz should come
    // out as about 11024.
    EXPECT_NEAR(frames, c.frames * 44100.0 / c.rate, 44100 * 0.005);
    if (c.sameSamples) {
      // The 16-bit tone has no zero sample, so a lost or silenced one shows in the count: 11025
      // frames give 22050.
      EXPECT_EQ(loud, size_t(c.frames) * 2) << "every sample of the wave";
      const std::string expected = zevtest::sound::toneSamples(c.bits, c.channels, c.rate, c.frames);
      // Checked first, so that a short output fails as such and not as a difference in the
      // samples.
      ASSERT_GE(out.size(), 2 * first + expected.size());
      EXPECT_TRUE(out.compare(2 * first, expected.size(), expected) == 0) << "the wave's own samples";
    }
  }
}

TEST_F(ThroughTheDaemon, APurgeCutsTheSoundShort) {
  const uint32_t frames = 44100 * 3;  // three seconds
  const std::string wave = dir.write("long.wav", zevtest::sound::waveBytes(16, 2, 44100, frames));
  ASSERT_TRUE(PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_TRUE(platform::sound::output()->playing());
  // SND_NOSTOP refuses to interrupt, so this must fail and leave the first sound playing for the
  // purge.
  EXPECT_FALSE(PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
  EXPECT_FALSE(platform::sound::output()->playing());
  const std::string out = daemon.takeOutput();
  size_t loud = 0;
  for (size_t i = 0; i < out.size() / 2; ++i) loud += sampleAt(out, i) != 0;
  EXPECT_GT(loud, 0u);
  // The sound has 264600 samples, two per frame, so the number of frames is exactly half of them.
  EXPECT_LT(loud, size_t(frames)) << "less than half of the sound reached the sink";
}

TEST_F(ThroughTheDaemon, MessageBeepIsHeard) {
  const HMODULE previous = platform::sound::setDefaultSoundModule(platform::sound::soundModule());
  // Routes MessageBeep to the sound output. Both this and the default module are global, so they
  // are put back before the first assertion that could leave the test early.
  platform::setBeepSink([](UINT type) { platform::sound::playBeep(type); });
  daemon.takeOutput();
  EXPECT_TRUE(MessageBeep(MB_OK));
  // MessageBeep does not say when the sound ends, so the test waits on the output before
  // collecting the bytes.
  platform::sound::output()->wait();
  const std::string out = daemon.takeOutput();
  platform::setBeepSink(nullptr);
  platform::sound::setDefaultSoundModule(previous);
  size_t first = 0, last = 0, loud = 0;
  for (size_t i = 0; i < out.size() / 2; ++i) {
    if (sampleAt(out, i) == 0) continue;
    // No rounding to a frame here: one sample is far below the 10 ms allowed.
    if (!loud++) first = i;
    last = i;
  }
  ASSERT_GT(loud, 0u) << "the beep did not reach the sink";
  // The default sound is 140 ms long.
  EXPECT_NEAR(double(last - first) / 2 / 44100, 0.140, 0.01);
}

TEST(SoundDevice, WithoutAServerPlaySoundFailsInBoundedTime) {
  zevtest::TempDir dir;
  // A socket that takes connections and never answers.
  const int mute = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string mutePath = dir.file("mute");
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", mutePath.c_str());
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nobody calls accept, but the kernel completes connections into the backlog. A client therefore
  // connects and then waits for a reply, which is the slow case; the path that does not exist is
  // the quick one.
  ASSERT_EQ(::listen(mute, 4), 0);
  const std::string wave = dir.write("tone.wav", zevtest::sound::waveBytes(16, 2, 44100, 4410));
  for (const std::string& path : {dir.file("no-such-socket"), mutePath}) {
    SCOPED_TRACE(path);
    ScopedEnv server("PULSE_SERVER", "unix:" + path);
    // A new output for each path, so a failure remembered from the first cannot answer for the
    // second.
    ScopedDevice device;
    const auto start = Clock::now();
    EXPECT_FALSE(PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
    // Right after a failure the next play does not wait again.
    EXPECT_FALSE(PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT));
    // Covers both plays together: one connection timeout and two seconds of slack. A second full
    // wait would break the bound if the timeout is longer than the slack.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::sound::kConnectTimeoutMs + 2000));
    EXPECT_FALSE(platform::sound::output()->playing());
  }
  ::close(mute);
}

}  // namespace
