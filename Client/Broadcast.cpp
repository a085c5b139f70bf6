/*
 * Shows messages of the server in small topmost dialogs and lets the user answer when the message
 * allows it. Open builds a dialog, enters it in the shared list and announces it; the dialog then
 * lives until its own destroy or CloseAllBroadcasts frees it. Button presses reach onCommand,
 * where the reply button first turns the text into an empty edit and, pressed again, sends what
 * was typed. The list holds plain pointers, so an entry must leave it before its dialog is freed.
 */
#include "Client/Broadcast.h"

#include <algorithm>

#include "Client/ClientCore.h"
#include "Net/NetMessages.h"
#include "platform/win32/modeless.h"
#include "platform/win32/resource.h"
#include "platform/win32/sound.h"

namespace client {

namespace {
ModuleState<std::vector<CBroadcastDlg*>> g_open;

std::vector<CBroadcastDlg*>& openList() { return g_open.get(); }

// The host's window of the dialog comes and goes with it.
void announce(CBroadcastDlg* d, platform::ModelessEvent event) {
  // The host gets the object untyped, so the cast settles that the address is that of the
  // DialogModel part.
  platform::announceModeless(kDialogModelObjectKind, static_cast<DialogModel*>(d), event);
}
}  // namespace

CBroadcastDlg::CBroadcastDlg(uint32_t messageId, uint32_t connSerial)
    : ClientDialog(203, "ZevServer Broadcast Message"), messageId_(messageId), connSerial_(connSerial) {}

CBroadcastDlg* CBroadcastDlg::Open(uint32_t messageId, bool isPrivate, bool replyAllowed, const std::string& text) {
  auto* d = new CBroadcastDlg(messageId, state().connSerial);
  d->control(kBroadcastText).readOnly = true;
  d->setText(kBroadcastText, text);
  d->setText(kBroadcastClose, "Close");
  d->setText(kBroadcastReply, "Reply");
  d->focus(kBroadcastClose);
  // The library's own chime; no default beep when it cannot be played.
  PlaySound(MAKEINTRESOURCE(kBroadcastSound), d->resourceModule(), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
  if (isPrivate) d->setCaption("ZevSever Private Message");
  d->show(kBroadcastReply, replyAllowed);
  d->setTopmost(true);
  openList().push_back(d);
  announce(d, platform::ModelessEvent::Opened);
  return d;
}

const std::vector<CBroadcastDlg*>& CBroadcastDlg::OpenDialogs() { return openList(); }

void CBroadcastDlg::onCommand(int id, int) {
  if (id == kBroadcastClose) {
    destroy();
    return;
  }
  if (id != kBroadcastReply) return;
  if (!replyMode_) {
    Control& edit = control(kBroadcastText);
    edit.readOnly = false;
    edit.limit = 1023;
    setText(kBroadcastText, "");
    focus(kBroadcastText);
    setText(kBroadcastReply, "Send");
    setCaption("Reply to ZevServer");
    replyMode_ = true;
    return;
  }
  ClientState& s = state();
  // Only on the connection that brought the message.
  if (s.conn && s.connSerial == connSerial_ && NetStreamIsValid(s.conn)) {
    std::string t = text(kBroadcastText).substr(0, 1023);
    auto msg = netmsg::Writer(netmsg::BroadcastReply).u32(messageId_).text(t).finish();
    sendMessage(msg.data());
  }
  destroy();
}

// Frees the object itself, so a caller must return without touching a member.
void CBroadcastDlg::destroy() {
  auto& v = openList();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  endDialog(kIdCancel);
  announce(this, platform::ModelessEvent::Closing);
  delete this;
}

void CloseAllBroadcasts() {
  // Walks a copy: the shared list is already empty when the host hears of the closings.
  auto v = openList();
  openList().clear();
  for (CBroadcastDlg* d : v) {
    announce(d, platform::ModelessEvent::Closing);
    delete d;
  }
}

void releaseBroadcastList() { g_open.release(); }

}  // namespace client
