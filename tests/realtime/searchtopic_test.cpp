// The program's search topic: the alert-list members of the shared base.
#include "realtime/searchtopic.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/message.h"

namespace {

TEST(ProgramSearchTopic, AlertListMembers) {
  std::vector<UINT> sent;
  // The window notes each message as it arrives. Nothing pumps messages before the counts are
  // checked, so they have to be delivered during the calls.
  HWND owner = platform::createMessageWindow([&sent](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    sent.push_back(msg);
    return 0;
  });
  CSearchTopic t;
  t.m_hOwner = owner;
  EXPECT_EQ(t.AddAlertAction(11), 1);
  EXPECT_EQ(t.AddAlertAction(12), 2);
  EXPECT_EQ(t.AddAlertAction(11), 2);
  // Two messages for each add that changes the list and none for the repeated 11: 2 + 2 + 0 = 4.
  EXPECT_EQ(sent.size(), 4u);
  EXPECT_EQ(t.GetAlertAction(0), 11u);
  EXPECT_EQ(t.GetAlertAction(1), 12u);
  EXPECT_EQ(t.GetAlertAction(2), 0xFFFFFFFFu);  // at the count
  EXPECT_EQ(t.GetAlertAction(-1), 0xFFFFFFFFu);
  EXPECT_TRUE(t.IsAlertActionOn(12));
  t.m_bAlertsEnabled = FALSE;
  // The switch overrides the list without emptying it; 12 is still there at the end, moved down to
  // index 0.
  EXPECT_FALSE(t.IsAlertActionOn(12));
  sent.clear();
  EXPECT_FALSE(t.RemoveAlertAction(99));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(t.RemoveAlertAction(11));
  EXPECT_EQ(sent, (std::vector<UINT>{0x740, 0x741}));
  EXPECT_EQ(t.GetAlertAction(0), 12u);
  // The callback refers to sent, so the window goes before the vector does.
  DestroyWindow(owner);
}

}  // namespace
