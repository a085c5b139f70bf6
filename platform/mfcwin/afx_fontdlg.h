#pragma once
// The framework's font dialog, over the window core's font chooser
// (VFont::query): it starts from the font given (its size from
// m_cf.iPointSize, in tenths of a point) and hands back the face, the size
// in whole points, bold as weight 700 and italic. The colour and effects of
// the chooser are not taken.
#include "platform/mfcwin/afx_wnd.h"
#include "platform/wincore/gdi.h"

class CDC;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;

// What the dialog keeps of the font record of the common dialog.
struct CHOOSEFONT {
  HWND hwndOwner = nullptr;
  LOGFONT* lpLogFont = nullptr;
  INT iPointSize = 0;  // tenths of a point
  DWORD Flags = 0;
};

class CFontDialog {
 public:
  explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                       CDC* printer = nullptr, CWnd* parent = nullptr);
  CFontDialog(const CFontDialog&) = delete;
  CFontDialog& operator=(const CFontDialog&) = delete;
  virtual ~CFontDialog() = default;

  // IDOK or IDCANCEL.
  virtual INT_PTR DoModal();
  CString GetFaceName() const { return CString(m_lf.lfFaceName); }
  int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
  int GetWeight() const { return static_cast<int>(m_lf.lfWeight); }
  BOOL IsBold() const { return m_lf.lfWeight >= FW_BOLD; }
  BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }

  CHOOSEFONT m_cf;
  LOGFONT m_lf{};

 private:
  CWnd* m_parent;
};
