#pragma once
// What the set-up dialog's source files share: texts with arguments, the
// status window of one operation, and one pass of the message loop.
#include <cstdint>
#include <string>

#include "platform/vclwin/vnotifier.h"
#include "shell/msgbox.h"
#include "shell/windows/progress.h"

namespace secmaint::cdsetup {

template <class... A>
std::string idFormat(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

inline void yieldOnce() {
  if (notifier) notifier->yield();
}

// A status window with a Cancel flag for the length of one operation.
class Status {
 public:
  Status(VWindow* owner, const std::string& title, const std::string& first = std::string()) {
    window_ = new RankSystemsStatus(owner, title.c_str(), &cancelled_);
    if (!first.empty()) window_->setText(first.c_str(), nullptr);
  }
  ~Status() { close(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  void close() {
    if (window_) window_->free();
    window_ = nullptr;
  }
  void first(const std::string& text) {
    if (window_) window_->setText(text.c_str(), nullptr);
  }
  void second(const std::string& text) {
    if (window_) window_->setText(nullptr, text.c_str());
  }
  bool cancelled() const { return cancelled_ != 0; }
  int16_t* flag() { return &cancelled_; }
  RankSystemsStatus* window() const { return window_; }

 private:
  RankSystemsStatus* window_ = nullptr;
  int16_t cancelled_ = 0;
};

// The wait cursor while it lives.
class Wait {
 public:
  Wait() {
    if (notifier) notifier->beginWait();
  }
  ~Wait() {
    if (notifier) notifier->endWait();
  }
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
};

}  // namespace secmaint::cdsetup
