/*
 * Shows a font picker through VFont: DoModal turns the LOGFONT and the point size into a face,
 * points and style bits, and writes the choice back to both only when the query succeeds, so a
 * cancel leaves them as they were.
 */
#include "platform/mfcwin/afx_fontdlg.h"

#include <cstring>

#include "platform/win32/msgbox.h"
#include "platform/wincore/vfont.h"

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, CDC*, CWnd* parent) : m_parent(parent) {
  if (initial) {
    m_lf = *initial;
    flags |= CF_INITTOLOGFONTSTRUCT;
  }
  m_cf.Flags = flags;
  m_cf.lpLogFont = &m_lf;
}

INT_PTR CFontDialog::DoModal() {
  m_cf.lpLogFont = &m_lf;
  m_cf.hwndOwner = m_parent ? m_parent->GetSafeHwnd() : nullptr;
  int points = m_cf.iPointSize / 10;
  // Without a size the height of the record gives it, at 96 pixels an inch.
  if (points < 1 && m_lf.lfHeight != 0)
    points = static_cast<int>((m_lf.lfHeight < 0 ? -m_lf.lfHeight : m_lf.lfHeight) * 72 / 96);
  if (points < 1) points = 8;
  uint32_t style = 0;
  if (m_lf.lfWeight >= FW_BOLD) style |= VFont::kBold;
  if (m_lf.lfItalic) style |= VFont::kItalic;
  VFont font(m_lf.lfFaceName[0] ? m_lf.lfFaceName : "MS Sans Serif", points, style);
  if (!font.query(m_cf.hwndOwner, "AaBbYyZz")) return IDCANCEL;
  std::memset(m_lf.lfFaceName, 0, sizeof m_lf.lfFaceName);
  std::strncpy(m_lf.lfFaceName, font.face().c_str(), LF_FACESIZE - 1);
  m_lf.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  m_lf.lfItalic = font.italic() ? 1 : 0;
  m_lf.lfHeight = -static_cast<LONG>((font.points() * 96 + 36) / 72);
  // Keeps the exact size for the next DoModal, which reads it before the height: 10 points give
  // height -13, and 13 * 72 / 96 alone would come back as 9.
  m_cf.iPointSize = font.points() * 10;
  return IDOK;
}
