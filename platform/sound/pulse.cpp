// The PulseAudio output: one thread a sound, writing small pieces so that a
// stop takes effect at once.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/sound/sound_output.h"

namespace platform::sound {

namespace {

// What a play's thread and its output share; the thread may outlive a
// play whose connection was given up.
struct Job {
  enum Phase { Connecting, Playing, Done, Failed };
  std::mutex m;
  std::condition_variable cv;
  Phase phase = Connecting;
  bool stop = false;
  std::string error;
  Sound sound;

  void set(Phase p, std::string why = {}) {
    std::lock_guard lk(m);
    phase = p;
    error = std::move(why);
    cv.notify_all();
  }
  bool stopped() {
    std::lock_guard lk(m);
    return stop;
  }
};

// About 20 ms of sound a write, and a server buffer of about 100 ms.
uint32_t bytesFor(const WaveFormat& f, uint32_t ms) {
  return std::max<uint32_t>(f.frameBytes(), f.sampleRate * ms / 1000 * f.frameBytes());
}

void run(std::shared_ptr<Job> job) {
  const WaveFormat& f = job->sound.format;
  pa_sample_spec spec{};
  spec.format = f.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
  spec.channels = static_cast<uint8_t>(f.channels);
  spec.rate = f.sampleRate;
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = bytesFor(f, 100);
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "ZEV", PA_STREAM_PLAYBACK, nullptr, "sound", &spec, nullptr, &attr, &err);
  if (!s) {
    job->set(Job::Failed, pa_strerror(err));
    return;
  }
  job->set(Job::Playing);
  const std::vector<unsigned char>& pcm = *job->sound.samples;
  const size_t piece = bytesFor(f, 20);
  bool ok = true;
  for (size_t at = 0; at < pcm.size() && ok && !job->stopped(); at += piece) {
    ok = pa_simple_write(s, pcm.data() + at, std::min(piece, pcm.size() - at), &err) == 0;
  }
  if (job->stopped())
    pa_simple_flush(s, &err);
  else if (ok)
    pa_simple_drain(s, &err);
  pa_simple_free(s);
  job->set(Job::Done);
}

class PulseOutput final : public Output {
 public:
  bool start(const Sound& sound) override {
    // A server that just failed is not asked again at once, so a burst of
    // beeps does not wait for it each time.
    if (std::chrono::steady_clock::now() < quietUntil_) return false;
    auto job = std::make_shared<Job>();
    job->sound = sound;
    std::thread(run, job).detach();
    std::unique_lock lk(job->m);
    if (!job->cv.wait_for(lk, std::chrono::milliseconds(kConnectTimeoutMs),
                          [&] { return job->phase != Job::Connecting; })) {
      job->stop = true;
      lk.unlock();
      failed("the sound server does not answer");
      return false;
    }
    if (job->phase == Job::Failed) {
      const std::string why = job->error;
      lk.unlock();
      failed(why);
      return false;
    }
    lk.unlock();
    std::lock_guard ck(cm_);
    current_ = job;
    return true;
  }

  bool playing() override {
    std::shared_ptr<Job> job = current();
    if (!job) return false;
    std::lock_guard lk(job->m);
    return job->phase == Job::Playing;
  }

  void wait() override {
    std::shared_ptr<Job> job = current();
    if (!job) return;
    std::unique_lock lk(job->m);
    job->cv.wait(lk, [&] { return job->phase == Job::Done; });
  }

  void stop() override {
    std::shared_ptr<Job> job;
    {
      std::lock_guard ck(cm_);
      job = std::exchange(current_, nullptr);
    }
    if (!job) return;
    std::unique_lock lk(job->m);
    job->stop = true;
    job->cv.wait(lk, [&] { return job->phase == Job::Done; });
  }

 private:
  void failed(const std::string& why) {
    quietUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryAfterMs);
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "sound: no audio output (%s); sounds stay silent\n", why.c_str()); });
  }
  std::chrono::steady_clock::time_point quietUntil_{};
  std::shared_ptr<Job> current() {
    std::lock_guard ck(cm_);
    return current_;
  }
  std::mutex cm_;  // the sync wait reads current_ without the player's lock
  std::shared_ptr<Job> current_;
};

}  // namespace

std::unique_ptr<Output> makeDeviceOutput() { return std::make_unique<PulseOutput>(); }

}  // namespace platform::sound
