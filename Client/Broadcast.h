#pragma once
// A broadcast message from the server: a small modeless dialog that shows
// the text and may answer the server once.
#include <cstdint>
#include <string>
#include <vector>

#include "Client/ClientDialog.h"

namespace client {

enum BroadcastControl : int { kBroadcastReply = 1, kBroadcastClose = 2, kBroadcastText = 1002 };
// The WAVE resource that a broadcast plays as it opens.
constexpr int kBroadcastSound = 204;

class CBroadcastDlg : public ClientDialog {
 public:
  static CBroadcastDlg* Open(uint32_t messageId, bool isPrivate, bool replyAllowed, const std::string& text);
  // The dialogs open now, oldest first.
  static const std::vector<CBroadcastDlg*>& OpenDialogs();

  uint32_t messageId() const { return messageId_; }
  bool replyMode() const { return replyMode_; }

 protected:
  void onCommand(int id, int notification) override;

 private:
  CBroadcastDlg(uint32_t messageId, uint32_t connSerial);
  void destroy();
  uint32_t messageId_;
  uint32_t connSerial_;
  bool replyMode_ = false;
};

// Closes every broadcast dialog (the library is going away).
void CloseAllBroadcasts();

}  // namespace client
