/*
 * Keeps a dialog as data and lets program code, a drawing window and a modal responder work on the
 * same controls. User actions pass through command, which ignores disabled or hidden controls and
 * calls the derived onCommand; changes are reported through changed to a single listener. The
 * first endDialog settles the end code, and doModal and runUntilEnded watch for it. Looking up an
 * unknown id in most accessors creates a control with default state, after which has reports it.
 */
#include "Client/ClientDialog.h"

#include <chrono>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/resource.h"

ClientDialog::ClientDialog(int templateId, std::string caption)
    : templateId_(templateId), caption_(std::move(caption)) {}

ClientDialog::~ClientDialog() = default;

namespace {
// An address inside this library, by which it finds its own module.
void ownModuleAnchor() {}
}  // namespace

HINSTANCE ClientDialog::resourceModule() const {
  return platform::res::moduleOfAddress(reinterpret_cast<const void*>(&ownModuleAnchor));
}

void ClientDialog::changed() {
  if (listener_) listener_(listenerUser_);
}

void ClientDialog::setChangeListener(ChangeListener listener, void* user) {
  listener_ = listener;
  listenerUser_ = listener ? user : nullptr;
}

ClientDialog::Control& ClientDialog::control(int id) {
  // The notice goes out before the caller has changed anything through the reference, so a
  // listener has to read the model later, not inside the call.
  changed();
  return controls_[id];
}

void ClientDialog::setCaption(const std::string& c) {
  caption_ = c;
  changed();
}

void ClientDialog::setText(int id, const std::string& t) {
  Control& c = controls_[id];
  // With a limit of 1023, a text of 1100 characters keeps its first 1023; a limit of 0 keeps
  // everything.
  c.text = c.limit > 0 && static_cast<int>(t.size()) > c.limit ? t.substr(0, static_cast<size_t>(c.limit)) : t;
  changed();
}

void ClientDialog::enable(int id, bool on) {
  controls_[id].enabled = on;
  changed();
}

void ClientDialog::show(int id, bool on) {
  controls_[id].visible = on;
  changed();
}

void ClientDialog::check(int id, int state) {
  controls_[id].checked = state;
  changed();
}

void ClientDialog::focus(int id) {
  focus_ = id;
  changed();
}

void ClientDialog::setTopmost(bool on) {
  topmost_ = on;
  changed();
}

void ClientDialog::command(int id, int notification) {
  if (ended_) return;
  auto it = controls_.find(id);
  // An id without a stored control passes, so a command needs no control set up beforehand.
  if (it != controls_.end() && (!it->second.enabled || !it->second.visible)) return;
  if (it != controls_.end() && it->second.autoCheck && notification == kNotifyClicked)
    it->second.checked = it->second.checked ? 0 : 1;
  // Before the command: it may end the dialog and free it.
  changed();
  onCommand(id, notification);
}

void ClientDialog::type(int id, const std::string& t) {
  Control& c = controls_[id];
  if (!c.enabled || !c.visible || c.readOnly) return;
  setText(id, t);
  command(id, kNotifyChange);
}

void ClientDialog::selectRow(int id, int row) {
  Control& c = controls_[id];
  // A row outside the list becomes -1, and onSelect still runs, so handlers must expect no
  // selection.
  c.selected = row >= 0 && row < static_cast<int>(c.rows.size()) ? row : -1;
  changed();
  onSelect(id);
}

std::string ClientDialog::cell(int id, int row, int column) {
  Control& c = controls_[id];
  if (row < 0 || row >= static_cast<int>(c.rows.size())) return {};
  auto& r = c.rows[static_cast<size_t>(row)];
  return column >= 0 && column < static_cast<int>(r.size()) ? r[static_cast<size_t>(column)] : std::string();
}

void ClientDialog::endDialog(int code) {
  if (ended_) return;
  ended_ = true;
  endCode_ = code;
  changed();
}

void ClientDialog::onAbandoned(INT_PTR) { endDialog(kIdCancel); }

INT_PTR ClientDialog::doModal(HWND owner) {
  onInitDialog();
  if (!ended_) {
    platform::ModalRequest r;
    r.kind = platform::ModalKind::Dialog;
    r.owner = owner;
    r.caption = caption_;
    r.object = static_cast<DialogModel*>(this);
    r.objectKind = kDialogModelObjectKind;
    INT_PTR answer = platform::runModal(r);
    // An override of onAbandoned may leave the dialog open; then the hook's answer becomes the end
    // code.
    if (!ended_) onAbandoned(answer);
    if (!ended_) endDialog(static_cast<int>(answer));
  }
  return endCode_;
}

bool ClientDialog::runUntilEnded(int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!ended_) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    // Time is checked only when no message is waiting, so queued messages are handled before
    // giving up.
    if (std::chrono::steady_clock::now() > deadline) return ended_;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
