/*
 * Simulates a sound device on the installed clock: start notes the time, and playing, wait and
 * consumedBytes work out from it how far the newest sound has got. The samples are kept, not
 * played. One mutex guards the logs, the times and the flags; wait lets go of it before it sleeps,
 * so a stop or a query from another thread is not held up.
 */
#include <algorithm>
#include <utility>

#include "platform/sound/sound_output.h"
#include "platform/win32/clock.h"

namespace platform::sound {

bool RecordingSink::start(const Sound& sound) {
  std::lock_guard lk(m_);
  sounds_.push_back(sound);
  startMs_ = currentClock().nowMs();
  stopped_ = false;
  return true;
}

bool RecordingSink::playing() {
  std::lock_guard lk(m_);
  return !stopped_ && !sounds_.empty() && currentClock().nowMs() < startMs_ + sounds_.back().durationMs();
}

void RecordingSink::wait() {
  uint64_t left = 0;
  {
    std::lock_guard lk(m_);
    if (stopped_ || sounds_.empty()) return;
    const uint64_t end = startMs_ + sounds_.back().durationMs();
    const uint64_t now = currentClock().nowMs();
    left = end > now ? end - now : 0;
  }
  // A manual clock moves on by the sound's length; the steady one waits.
  if (left) currentClock().sleep(static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX)));
}

void RecordingSink::stop() {
  std::lock_guard lk(m_);
  // A repeated stop keeps the first stop time, at which consumedLocked freezes its count.
  if (stopped_) return;
  stopped_ = true;
  stoppedMs_ = currentClock().nowMs();
}

bool RecordingSink::busy() {
  std::lock_guard lk(m_);
  return busy_;
}

void RecordingSink::setBusy(bool busy) {
  std::lock_guard lk(m_);
  busy_ = busy;
}

void RecordingSink::record(const Call& call) {
  std::lock_guard lk(m_);
  calls_.push_back(call);
}

std::vector<Call> RecordingSink::calls() {
  std::lock_guard lk(m_);
  return calls_;
}

std::vector<Call> RecordingSink::takeCalls() {
  std::lock_guard lk(m_);
  return std::exchange(calls_, {});
}

std::vector<Sound> RecordingSink::sounds() {
  std::lock_guard lk(m_);
  return sounds_;
}

// The caller holds m_. Time becomes whole frames before bytes, so the count falls between frames:
// 500 ms at 8000 Hz with 2-byte frames is 4000 frames, 8000 bytes, capped at the sound's size.
size_t RecordingSink::consumedLocked() const {
  if (sounds_.empty()) return 0;
  const Sound& s = sounds_.back();
  const uint64_t now = stopped_ ? stoppedMs_ : currentClock().nowMs();
  const uint64_t elapsed = now > startMs_ ? now - startMs_ : 0;
  const uint64_t frames = elapsed * s.format.sampleRate / 1000;
  return static_cast<size_t>(std::min<uint64_t>(frames * s.format.frameBytes(), s.samples->size()));
}

size_t RecordingSink::consumedBytes() {
  std::lock_guard lk(m_);
  return consumedLocked();
}

}  // namespace platform::sound
