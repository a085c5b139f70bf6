#pragma once
// Small pieces that other windows reuse: the clipboard options of charts
// (ClipboardDlg), the one-field symbol dialog (EnterSymbolDlg), the colour
// combo box (CComboColor), the static text that acts as a web link
// (CStaticLink), the main frame's MDI client (CMDIClientWnd), and the font
// of a window.
//
// CStaticLink opens its address only through platform::openUrl, which takes
// http and https addresses alone, so a link text can never start a program.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/mfcwin/afxwin.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"

namespace app {

// The chart's clipboard options, kept by the main frame in its settings
// (ProgramSettings::clipboardOptions in this order).
struct ClipboardOptions {
  int16_t clipMetafile = 0;  // the chart goes as a picture (metafile)
  int16_t clipBitmap = 1;    // the chart goes as a bitmap
  int16_t clipChoice = 1;    // 1: the first choice (drawn as on the screen), 0: the second (as printed)

  static ClipboardOptions from(const std::array<int16_t, 3>& kept) { return {kept[0], kept[1], kept[2]}; }
  std::array<int16_t, 3> kept() const { return {clipMetafile, clipBitmap, clipChoice}; }
  bool operator==(const ClipboardOptions&) const = default;
};

constexpr UINT kClipboardDialog = 2032;
constexpr int kClipMetafileBox = 4251;
constexpr int kClipBitmapBox = 4252;
constexpr int kClipChoiceGroup = 4253;
constexpr int kClipSecondChoice = 4254;
constexpr int kClipFirstChoice = 4255;
constexpr int kClipInfoButton = 4256;
constexpr UINT kIdsClipboardInfo1 = 5419;
constexpr UINT kIdsClipboardInfo2 = 5420;
constexpr UINT kEnterSymbolDialog = 5295;
constexpr int kEnterSymbolEdit = 8020;

// The information box on the two clipboard formats (strings 5419 and
// 5420, captioned with the application's title); the chart's first copy
// shows it too.
void showClipboardFormatsInfo(VWindow* owner);

}  // namespace app

// The modal dialog of the clipboard options (template 2032), owned by the
// parent of the window given. OK takes the controls' states into the
// options; Cancel leaves them.
class ClipboardDlg : public VDialog {
 public:
  ClipboardDlg(VWindow* window, app::ClipboardOptions& options);
  ~ClipboardDlg() override;

  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;
  int32_t queryHelp(VString& helpFile) override;

  // The button 4256.
  void showInfo(VButton* button);
  // The Help button.
  void help(VButton* button);

 private:
  app::ClipboardOptions& options_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_, info_;
  std::unique_ptr<VCheckBox> metafile_, bitmap_;
  std::unique_ptr<VExclusiveGroup> group_;
  std::unique_ptr<VRadioButton> first_, second_;
};

// Asks for a symbol (template 5295); `symbol` holds what was typed after
// OK and stays as it was after Cancel.
class EnterSymbolDlg : public CDialog {
 public:
  explicit EnterSymbolDlg(CWnd* parent = nullptr);
  CString symbol;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

// An owner-drawn combo box without strings that offers 16 colours; each
// item's data is its colour's id in the table.
class CComboColor : public CComboBox {
 public:
  void AddColors();
  // Selects the first entry of that colour; none (-1) when it is absent.
  void SetSelectedColor(COLORREF colour);
  // The selected entry's colour, 0xFFFFFFFF without a selection.
  COLORREF GetSelectedColor() const;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  // The table: entries up to the first id that is not positive.
  static int ColorCount();
  static int IdAt(int index);              // -1 past the end
  static COLORREF ColorAt(int index);      // 0xFFFFFFFF past the end
  static COLORREF ColorOfId(int id);       // 0xFFFFFFFF when absent
  static int IndexOfColor(COLORREF colour);  // -1 when absent
};

// A static text that acts as a web link: underlined, blue before and
// purple after a visit; a click opens `link` (the window text when empty)
// in the desktop's browser, or beeps when it cannot be opened.
class CStaticLink : public CStatic {
 public:
  CStaticLink() = default;
  ~CStaticLink() override;

  COLORREF unvisitedColor = RGB(0, 0, 255);
  COLORREF visitedColor = RGB(128, 0, 128);
  int32_t visited = 0;
  CString link;

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT kind);
  afx_msg void OnClicked();
  CFont underlineFont_;
  DECLARE_MESSAGE_MAP()
};

// The main frame's MDI client: a child about to be destroyed is hidden
// first, so that the client does not show it once more while it goes.
class CMDIClientWnd : public CWnd {
 protected:
  afx_msg LRESULT OnMDIDestroy(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

namespace app {
// The framework font of the font that the window reports (WM_GETFONT);
// null when it reports none.
CFont* windowFont(CWnd* window);
}  // namespace app
