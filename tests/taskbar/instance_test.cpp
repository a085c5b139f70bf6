// One copy at a time: the lock file in the runtime folder and the message a
// second copy shows; the lock goes with its handle.
#include "taskbar/tickerapp.h"

#include "bar_env.h"
#include "platform/win32/fileapi.h"

namespace {

using namespace taskbar;

using InstanceLock = zevtest::IsolatedTest;

TEST_F(InstanceLock, ASecondCopySaysTheTickerIsStarted) {
  std::vector<platform::ModalRequest> boxes;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
    boxes.push_back(q);
    return IDOK;
  });
  HANDLE first = acquireInstanceLock();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(std::filesystem::exists(tmp.file("runtime/zevticker.lock")));
  EXPECT_EQ(acquireInstanceLock(), INVALID_HANDLE_VALUE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Ticker already started. You can add ticker panes to the existing ticker by right clicking on the ticker.");
  CloseHandle(first);
  HANDLE again = acquireInstanceLock();
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the lock went with its handle; the file stays";
  CloseHandle(again);
}

}  // namespace
