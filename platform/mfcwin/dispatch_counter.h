#pragma once
// Counts the calls a window makes to its OLE controls while the counter
// lives: a wrapper around the control container that forwards every call
// and counts the property puts by dispatch id. For the tests and
// benchmarks that check what a window writes into a control; one counter
// at a time.
#include <cstdarg>
#include <cstdint>
#include <map>

#include "platform/mfcwin/afx_wnd.h"

namespace platform {

class ScopedDispatchCounter {
 public:
  ScopedDispatchCounter() : previous_(AfxSetControlContainer(&wrapper())) { current() = this; }
  ~ScopedDispatchCounter() {
    current() = nullptr;
    AfxSetControlContainer(previous_);
  }
  ScopedDispatchCounter(const ScopedDispatchCounter&) = delete;
  ScopedDispatchCounter& operator=(const ScopedDispatchCounter&) = delete;

  // Property puts of the dispatch id since the start or the last reset.
  long puts(int32_t dispid) const {
    const auto it = puts_.find(dispid);
    return it == puts_.end() ? 0 : it->second;
  }
  void reset() { puts_.clear(); }

 private:
  static constexpr WORD kPropertyPut = 4;  // DISPATCH_PROPERTYPUT
  static ScopedDispatchCounter*& current() {
    static ScopedDispatchCounter* c = nullptr;
    return c;
  }
  static const AfxControlContainer& wrapper() {
    static const AfxControlContainer w{
        [](CWnd* wnd, const GUID* clsid, LPCTSTR progId, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent,
           UINT id) -> BOOL {
          const AfxControlContainer* c = current()->previous_;
          return c ? c->create(wnd, clsid, progId, name, style, rect, parent, id) : FALSE;
        },
        [](CWnd* wnd, int32_t dispid, WORD flags, uint16_t vtRet, void* ret, const BYTE* params, va_list args) {
          ScopedDispatchCounter* self = current();
          if (flags & kPropertyPut) ++self->puts_[dispid];
          if (self->previous_) self->previous_->invoke(wnd, dispid, flags, vtRet, ret, params, args);
        },
        [](CWnd* wnd) {
          if (const AfxControlContainer* c = current()->previous_) c->destroy(wnd);
        }};
    return w;
  }

  const AfxControlContainer* previous_;
  std::map<int32_t, long> puts_;
};

}  // namespace platform
