#pragma once
// The class library's clipboard: texts (VString) through the window core's
// clipboard (CF_TEXT).
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vwindow.h"

VCL_SLOT(VClipBoard);

class VClipBoard : public VObject {
  VCL_CLASS(VClipBoard)

 public:
  VClipBoard() = default;
  // Puts a copy of the object on the clipboard, owned by the window (null:
  // the application's); false for a kind the clipboard does not carry.
  bool put(const VObject* object, VWindow* owner = nullptr);
  bool putText(const char* text, VWindow* owner = nullptr);
  // Whether the clipboard holds something of that class (VStringCls: text).
  bool contains(const VClass* cls) const;
  // A new object of that class from the clipboard (the caller frees it);
  // null when it holds none.
  VObject* get(const VClass* cls) const;
  bool getText(VString& out) const;
  bool clear();
};
