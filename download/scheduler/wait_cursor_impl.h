#pragma once
// The wait cursor for the length of a scope (while windows are built, while
// old settings are converted).
#include "platform/vclwin/vnotifier.h"

namespace scheduler {

struct WaitCursor {
  WaitCursor() {
    if (notifier) notifier->beginWait();
  }
  ~WaitCursor() {
    if (notifier) notifier->endWait();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace scheduler
