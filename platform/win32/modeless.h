#pragma once
// Modeless dialogs that a library keeps as models (the data-server client's
// broadcast messages) and a host shows as windows. The library announces
// each as it opens and again just before it frees it; the handler that the
// host installed for the object's kind makes the window, and takes it away
// before the call returns. Without a handler nothing is shown and the model
// is worked through the library (tests). The same seam as the modal hook's
// object handlers (modal.h), for dialogs that do not block.
namespace platform {

enum class ModelessEvent { Opened, Closing };
using ModelessHandler = void (*)(ModelessEvent event, void* object);

// Installs the handler for objects of the kind (null removes it) and returns
// the previous one.
ModelessHandler setModelessObjectHandler(const char* kind, ModelessHandler handler);
// Tells the kind's handler, when there is one, on the calling thread.
void announceModeless(const char* kind, void* object, ModelessEvent event);

}  // namespace platform
