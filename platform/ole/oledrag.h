#pragma once
// Drag and drop of data within the program: a source offers its data
// (CF_TEXT and other global-memory formats) and runs the drag; windows
// that registered a drop target are asked as the mouse passes over them.
//
// The drag is a loop over the window core's own mouse messages (so it runs
// offscreen, fed by the window core's input like any click): each move asks
// the target under the pointer (the window or its nearest ancestor with a
// registered target) through OnDragEnter / OnDragOver / OnDragLeave, the
// release of the left button drops (OnDrop) when the target's last answer
// was an effect the source allows. Escape or the right button cancels.
// Other messages (paints, timers) are dispatched meanwhile. DoDragDrop
// answers the effect of the drop: DROPEFFECT_NONE when nothing was dropped.
// With the Control key down the target is told, in keyState, that the user
// asks for a copy.
#include <map>
#include <memory>

#include "platform/mfcwin/afxwin.h"
#include "platform/wincore/clipboard.h"  // CF_TEXT
#include "platform/wincore/globalmem.h"

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;

class COleDataSource;

// What a target sees of the source's data.
class COleDataObject {
 public:
  explicit COleDataObject(const COleDataSource* source = nullptr) : m_source(source) {}
  BOOL IsDataAvailable(UINT format) const;
  // A copy the caller frees (GlobalFree); null when the format is missing.
  HGLOBAL GetGlobalData(UINT format) const;
  // The CF_TEXT data as text; empty when there is none.
  CString GetText() const;

 private:
  const COleDataSource* m_source;
};

class COleDataSource : public CCmdTarget {
 public:
  COleDataSource() = default;
  ~COleDataSource() override;
  // Takes the block (freed with the source or when replaced).
  void CacheGlobalData(UINT format, HGLOBAL data);
  // The text as CF_TEXT.
  void CacheText(LPCTSTR text);
  void Empty();
  DROPEFFECT DoDragDrop(DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);

 private:
  friend class COleDataObject;
  std::map<UINT, HGLOBAL> m_data;
};

class COleDropTarget : public CCmdTarget {
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;
  // One target per window; FALSE when the window has one already.
  BOOL Register(CWnd* wnd);
  void Revoke();
  CWnd* GetWindow() const { return m_pWnd; }

  // The effect that a drop here would have; none by default.
  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
  // TRUE when the data was taken.
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);

 private:
  CWnd* m_pWnd = nullptr;
};
