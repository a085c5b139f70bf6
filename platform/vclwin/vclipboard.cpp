// Texts on the clipboard for the class library.
#include "platform/vclwin/vclipboard.h"

#include <cstring>

#include "platform/wincore/clipboard.h"

// Carries text between VString objects and the CF_TEXT clipboard, closing the clipboard in the
// same method that opened it. Writing copies the text with its terminator into a movable memory
// block; reading copies it out while the block is locked. The object forms, put and get, go
// through putText and getText.
bool VClipBoard::putText(const char* text, VWindow* owner) {
  const std::string t = text ? text : "";
  if (!OpenClipboard(owner ? owner->hwnd() : nullptr)) return false;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
  bool ok = false;
  if (mem) {
    if (auto* p = static_cast<char*>(GlobalLock(mem))) {
      std::memcpy(p, t.c_str(), t.size() + 1);
      GlobalUnlock(mem);
      ok = SetClipboardData(CF_TEXT, mem) != nullptr;
    }
    // A block that SetClipboardData accepted belongs to the clipboard, so it is freed here only
    // when the handover failed.
    if (!ok) GlobalFree(mem);
  }
  CloseClipboard();
  return ok;
}

bool VClipBoard::put(const VObject* object, VWindow* owner) {
  const auto* s = dynamic_cast<const VString*>(object);
  return s && putText(s->gets(), owner);
}

bool VClipBoard::contains(const VClass* cls) const {
  if (!cls || !VStringCls || !cls->isa(VStringCls)) return false;
  return IsClipboardFormatAvailable(CF_TEXT) != FALSE;
}

bool VClipBoard::getText(VString& out) const {
  if (!OpenClipboard(nullptr)) return false;
  bool ok = false;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (auto* p = static_cast<const char*>(GlobalLock(mem))) {
      // The block's size bounds strnlen, so a text without a terminator is not read past its end.
      out = std::string(p, strnlen(p, GlobalSize(mem)));
      GlobalUnlock(mem);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

VObject* VClipBoard::get(const VClass* cls) const {
  if (!contains(cls)) return nullptr;
  auto* s = new VString;
  if (!getText(*s)) {
    delete s;
    return nullptr;
  }
  return s;
}

bool VClipBoard::clear() {
  if (!OpenClipboard(nullptr)) return false;
  const bool ok = EmptyClipboard() != FALSE;
  CloseClipboard();
  return ok;
}
