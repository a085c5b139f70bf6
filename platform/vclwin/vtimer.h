#pragma once
// Timers of the class library: window timers of the notifier's timer
// window (or of the frame that forwards its WM_TIMER), each an index into
// the notifier's timer table; a tick calls uponTimeout's method with the
// timer. The time is the message loop's clock (platform/win32/clock.h).
#include "platform/vcl/vclass.h"

VCL_SLOT(VTimer);

class VTimer : public VObject {
  VCL_CLASS(VTimer)

 public:
  VTimer();
  ~VTimer() override;
  VTimer(const VTimer&) = delete;
  VTimer& operator=(const VTimer&) = delete;

  void uponTimeout(VObject* client, VMethod method) { timeout_ = VCallback(client, method); }
  // (Re)starts: every `milliseconds`, or once.
  bool start(uint32_t milliseconds, bool repeat = true);
  bool stop();
  bool isActive() const { return active_; }
  uint32_t period() const { return period_; }
  bool isRepeating() const { return repeat_; }
  // The tick: a one-shot timer stops first, then the call-back runs.
  virtual bool tick();
  uintptr_t id() const { return id_; }
  unsigned ticks() const { return ticks_; }

 private:
  VCallback timeout_;
  uintptr_t id_ = 0;
  uint32_t period_ = 0;
  bool repeat_ = true;
  bool active_ = false;
  unsigned ticks_ = 0;
};
