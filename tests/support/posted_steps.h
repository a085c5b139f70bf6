#pragma once
// Steps that run when the thread's message loop dispatches them: a test
// posts what a handler would do (move the injected clock, set a flag, post
// the next step) and then runs a loop, a wait or a modal dialog that
// dispatches them in order.
#include <functional>
#include <vector>

#include "platform/win32/message.h"

namespace zevtest {

class PostedSteps {
 public:
  PostedSteps()
      : h_(platform::createMessageWindow([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m != WM_APP || w >= steps_.size()) return DefWindowProc(h, m, w, l);
          steps_[w]();
          return 0;
        })) {}
  ~PostedSteps() { DestroyWindow(h_); }
  PostedSteps(const PostedSteps&) = delete;
  PostedSteps& operator=(const PostedSteps&) = delete;
  // Posts a step; it runs when the loop dispatches its message.
  void post(std::function<void()> step) {
    steps_.push_back(std::move(step));
    PostMessage(h_, WM_APP, steps_.size() - 1, 0);
  }

 private:
  std::vector<std::function<void()>> steps_;
  HWND h_;
};

}  // namespace zevtest
