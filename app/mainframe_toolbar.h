#pragma once
// The main frame's dockable tool bar: a framework tool bar that carries
// child windows (combo boxes and the like) on separators between its
// buttons and keeps them placed when the bar docks horizontally or
// vertically, and that can take over the tool bar of an embedded control,
// its bitmap recoloured to the user's button colours. Only 4- and 8-bit
// uncompressed bitmaps are recoloured, since their colour table carries the
// classic button colours; anything else is refused rather than shown in the
// wrong colours.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfcwin/afxwin.h"

// One child window riding on the bar. The owner keeps the array; the bar
// only reads it.
struct ZevToolBarControl {
  int32_t commandId = 0;     // the separator button that reserves its place
  CWnd* control = nullptr;   // none: the record is skipped
  int32_t width = 0;         // horizontal width; the height a vertical bar gains
  int32_t height = 0;        // horizontal height; vertical width
  int32_t windowHeight = 0;  // horizontal window height (0: height), for drop-down lists
  // >= 0: image of a button that stands in for the control in a vertical
  // bar; kKeepVertical: the control stays; anything else: hidden there.
  int32_t verticalMode = -1;
  static constexpr int32_t kKeepVertical = -2;
};

class Zev_ToolBar : public CToolBar {
  DECLARE_DYNAMIC(Zev_ToolBar)
 public:
  // Buttons installed from a control's tool bar get ids from here on; the
  // hosting view maps them back through commandTable().
  static constexpr UINT kFirstInstalledCommand = 57088;
  static constexpr UINT kLastInstalledCommand = 57215;

  Zev_ToolBar();
  ~Zev_ToolBar() override;

  // The bar with the style plus 0x50000034 (child, visible, tool tips,
  // fly-by, dynamic size) and the tool-bar resource of that id. FALSE when
  // the window cannot be made.
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR) override;

  // Hides the windows of the current controls and takes the new array
  // (count 0 when it is null). The controls' windows are noted by handle
  // here: a record may carry a temporary CWnd that is gone after the next
  // idle pass.
  void setControls(int count, ZevToolBarControl* controls);
  int controlCount() const { return controlCount_; }
  ZevToolBarControl* controls() const { return controls_; }

  CSize CalcDynamicLayout(int length, DWORD mode) override;

  // Takes over a tool-bar resource (version, button width, height, item
  // count, item command ids, 16-bit each, 0 a separator) and its bitmap
  // resource (a packed DIB). Buttons get ids kFirstInstalledCommand + n;
  // their real commands are kept in commandTable(). Answers 0 when the
  // resource is damaged or the bitmap cannot be made (the bar then keeps
  // what it had).
  BOOL installToolBar(const void* toolBar, size_t toolBarSize, const void* bitmap, size_t bitmapSize);
  // The real command of an installed button id; 0 when there is none.
  UINT installedCommand(UINT buttonId) const;
  const uint16_t* commandTable() const { return commandTable_; }
  int commandCount() const { return commandCount_; }

  // A screen-compatible bitmap of a packed DIB with the classic button
  // colours (black, dark grey, light grey, white) replaced by the current
  // system colours; monochrome: the matched colours other than black become
  // white. Only 4- and 8-bit uncompressed DIBs are taken; null for anything
  // else and for data that does not hold what its header claims.
  static HBITMAP loadSysColorBitmap(const void* dib, size_t size, BOOL monochrome);

 protected:
  // Turns the controls' separators into the places the orientation needs;
  // answers the extra height a vertical bar needs, as (0, extra).
  CSize reservePlaces(bool vertical);
  // Moves and shows or hides the controls in their places.
  void placeControls(bool vertical);

  // The window of control i while it exists, else null.
  HWND controlWindow(int i) const;

  int controlCount_ = 0;
  ZevToolBarControl* controls_ = nullptr;
  std::vector<HWND> controlWindows_;
  uint16_t* commandTable_ = nullptr;
  int commandCount_ = 0;
  DECLARE_MESSAGE_MAP()
};
