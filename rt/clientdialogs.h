#pragma once
// The data-server client's dialogs as windows. The client library keeps its
// dialogs as models (Client/DialogModel.h) and runs the modal ones through
// the modal hook, with the object kind kDialogModelObjectKind; a host that
// shows windows installs this handler, which makes the real dialog from the
// template in the model's module and binds every control to the model both
// ways. Test responders that answer the models themselves see the requests
// first, as before.
//
// Start-up installs the handler (installClientDialogWindows, through
// platform::setModalObjectHandler), so only requests whose object kind is
// "DialogModel" come here and every other dialog keeps its own handler. The
// window follows the model through the model's change listener, and the
// thread's messages keep running while it is shown, so the client's timers
// and socket events go on.
//
// Modeless dialogs (broadcast messages, listed by clientOpenDialogs) are
// announced by the client as they open and go (platform/win32/modeless.h):
// each gets a window of its own from its template, owned by the desktop and
// topmost, bound the same way; it
// goes when the model goes (Close, Reply's Send, the library unloading).
#include "platform/win32/modal.h"
#include "platform/win32/types.h"
#include "rt/zevrt_api.h"

class DialogModel;

namespace zevrt {

// Shows the model as a modal dialog window until the model has ended, and
// answers its end code. The dialog runs as a request of kind Dialog whose
// object is a platform::DialogSession (client: the model, client kind
// kDialogModelObjectKind), so a responder can drive it like a user. -1 when
// no window could be made of the model's template.
ZEVRT_API INT_PTR runClientDialogWindow(DialogModel& model, HWND owner);

// The handler of the modal hook for requests whose object is a
// DialogModel; other requests, and models without a template, go to the
// console handler.
ZEVRT_API INT_PTR clientDialogWindowHandler(const platform::ModalRequest& request);

// The window that shows a modeless model; null when none does.
ZEVRT_API HWND clientDialogWindow(const DialogModel& model);

// Puts that handler into the window layer's default, and the modeless
// dialogs' handler in place (once at start-up; a second call changes
// nothing).
ZEVRT_API void installClientDialogWindows();

}  // namespace zevrt
