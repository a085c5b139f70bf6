#pragma once
// What the benchmarks that start the program answer when it asks: nobody is
// there, so the logon works offline, message boxes take their first answer
// and dialogs are cancelled.
#include <cstring>

#include "Client/DialogModel.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"

namespace zevbench {

inline INT_PTR answerOffline(const platform::ModalRequest& r) {
  if (r.kind == platform::ModalKind::MessageBox) return IDOK;
  if (r.objectKind && std::strcmp(r.objectKind, kDialogModelObjectKind) == 0 &&
      r.caption.find("Logon") != std::string::npos) {
    auto* d = static_cast<DialogModel*>(r.object);
    d->press(2);  // Work Offline
    d->runUntilEnded(10000);
    return d->endCode();
  }
  if (platform::DialogSession::isSession(r.object)) {
    auto* s = static_cast<platform::DialogSession*>(r.object);
    s->click(IDCANCEL);
    if (!s->ended()) s->end(IDCANCEL);
    return s->answer();
  }
  return IDCANCEL;
}

}  // namespace zevbench
