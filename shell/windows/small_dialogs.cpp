#include "shell/windows/small_dialogs.h"

#include <string>

#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/url.h"

namespace app {

void showClipboardFormatsInfo(VWindow* owner) {
  MsgBoxCaptionId(0x50, owner, appTitleId, "%s%s", loadString(kIdsClipboardInfo1), loadString(kIdsClipboardInfo2));
}

CFont* windowFont(CWnd* window) {
  if (!window || !window->m_hWnd) return nullptr;
  HFONT font = reinterpret_cast<HFONT>(window->SendMessage(WM_GETFONT));
  return font ? CFont::FromHandle(font) : nullptr;
}

}  // namespace app

// ----- ClipboardDlg --------------------------------------------------------------------

ClipboardDlg::ClipboardDlg(VWindow* window, app::ClipboardOptions& options)
    : VDialog(platform::res::ResName(app::kClipboardDialog), window ? window->getParent() : nullptr),
      options_(options) {
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(IDHELP, this);
  help_->uponClick(this, &ClipboardDlg::help);
  metafile_ = std::make_unique<VCheckBox>(app::kClipMetafileBox, this);
  bitmap_ = std::make_unique<VCheckBox>(app::kClipBitmapBox, this);
  group_ = std::make_unique<VExclusiveGroup>(app::kClipChoiceGroup, this);
  first_ = std::make_unique<VRadioButton>(app::kClipFirstChoice, this);
  second_ = std::make_unique<VRadioButton>(app::kClipSecondChoice, this);
  group_->addButton(first_.get());
  group_->addButton(second_.get());
  info_ = std::make_unique<VPushButton>(app::kClipInfoButton, this);
  info_->uponClick(this, &ClipboardDlg::showInfo);

  metafile_->check(options_.clipMetafile != 0);
  bitmap_->check(options_.clipBitmap != 0);
  group_->select(options_.clipChoice == 1 ? 0 : 1);
}

ClipboardDlg::~ClipboardDlg() = default;

bool ClipboardDlg::ok(VButton* button) {
  options_.clipMetafile = metafile_->isChecked() ? 1 : 0;
  options_.clipBitmap = bitmap_->isChecked() ? 1 : 0;
  options_.clipChoice = group_->selection() == 0 ? 1 : 0;
  return VDialog::ok(button);
}

bool ClipboardDlg::cancel(VButton* button) { return VDialog::cancel(button); }

int32_t ClipboardDlg::queryHelp(VString&) { return static_cast<int32_t>(app::kClipboardDialog); }

void ClipboardDlg::showInfo(VButton*) { app::showClipboardFormatsInfo(this); }

void ClipboardDlg::help(VButton*) {
  if (notifier) notifier->help(this);
}

// ----- EnterSymbolDlg ------------------------------------------------------------------

EnterSymbolDlg::EnterSymbolDlg(CWnd* parent) : CDialog(app::kEnterSymbolDialog, parent) {}

void EnterSymbolDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, app::kEnterSymbolEdit, symbol);
}

// ----- CComboColor ---------------------------------------------------------------------

namespace {

struct ColorEntry {
  int id;
  COLORREF colour;
};

const ColorEntry kColors[] = {
    {107, RGB(0, 0, 0)},       {108, RGB(255, 255, 255)}, {118, RGB(127, 127, 127)}, {119, RGB(192, 192, 192)},
    {109, RGB(255, 0, 0)},     {112, RGB(127, 0, 0)},     {110, RGB(0, 255, 0)},     {113, RGB(0, 127, 0)},
    {111, RGB(0, 0, 255)},     {114, RGB(0, 0, 127)},     {117, RGB(255, 255, 0)},   {120, RGB(127, 127, 0)},
    {116, RGB(0, 255, 255)},   {121, RGB(0, 127, 127)},   {115, RGB(255, 0, 255)},   {122, RGB(127, 0, 127)},
    {0, 0},
};

constexpr COLORREF kNoColor = 0xFFFFFFFF;

void frame(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

int CComboColor::ColorCount() {
  int n = 0;
  while (kColors[n].id > 0) ++n;
  return n;
}

int CComboColor::IdAt(int index) { return index >= 0 && index < ColorCount() ? kColors[index].id : -1; }

COLORREF CComboColor::ColorAt(int index) { return index >= 0 && index < ColorCount() ? kColors[index].colour : kNoColor; }

COLORREF CComboColor::ColorOfId(int id) {
  for (int i = 0; i < ColorCount(); ++i)
    if (kColors[i].id == id) return kColors[i].colour;
  return kNoColor;
}

int CComboColor::IndexOfColor(COLORREF colour) {
  for (int i = 0; i < ColorCount(); ++i)
    if (kColors[i].colour == colour) return i;
  return -1;
}

void CComboColor::AddColors() {
  // Without strings the item's value is its data.
  for (int i = 0; i < ColorCount(); ++i)
    SendMessage(CB_ADDSTRING, 0, static_cast<LPARAM>(kColors[i].id));
}

void CComboColor::SetSelectedColor(COLORREF colour) { SetCurSel(IndexOfColor(colour)); }

COLORREF CComboColor::GetSelectedColor() const { return ColorAt(GetCurSel()); }

void CComboColor::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!item || !item->hDC) return;
  RECT r = item->rcItem;
  if (item->itemAction & ODA_DRAWENTIRE) {
    const COLORREF colour = ColorOfId(static_cast<int>(item->itemData));
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    // An id outside the table has no colour to show.
    if (colour != kNoColor) {
      HBRUSH b = CreateSolidBrush(colour);
      FillRect(item->hDC, &inner, b);
      DeleteObject(b);
    }
  }
  if (item->itemAction & ODA_SELECT)
    frame(item->hDC, r, (item->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOW));
  if (item->itemAction & ODA_FOCUS)
    frame(item->hDC, r, (item->itemState & ODS_FOCUS) ? RGB(128, 128, 128) : GetSysColor(COLOR_WINDOW));
}

// ----- CStaticLink ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStaticLink, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CStaticLink::~CStaticLink() = default;

HBRUSH CStaticLink::CtlColor(CDC* dc, UINT) {
  if (!(GetStyle() & SS_NOTIFY)) ModifyStyle(0, SS_NOTIFY);
  if ((GetStyle() & 0xFF) > 2) return nullptr;
  if (!underlineFont_.m_hObject) {
    LOGFONT lf{};
    HFONT own = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    ::GetObject(own ? reinterpret_cast<HGDIOBJ>(own) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfUnderline = 1;
    underlineFont_.CreateFontIndirect(&lf);
  }
  if (dc) {
    ::SelectObject(dc->m_hDC, underlineFont_.m_hObject);
    ::SetTextColor(dc->m_hDC, visited ? visitedColor : unvisitedColor);
    ::SetBkMode(dc->m_hDC, TRANSPARENT);
  }
  return reinterpret_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

void CStaticLink::OnClicked() {
  if (link.IsEmpty()) GetWindowText(link);
  // Only web addresses are opened: a link never starts a program.
  if (platform::openUrl(static_cast<const char*>(link))) {
    visited = 1;
    Invalidate();
  } else {
    MessageBeep(0);
  }
}

// ----- CMDIClientWnd -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIClientWnd, CWnd)
  ON_MESSAGE(WM_MDIDESTROY, OnMDIDestroy)
END_MESSAGE_MAP()

LRESULT CMDIClientWnd::OnMDIDestroy(WPARAM wParam, LPARAM) {
  if (HWND child = reinterpret_cast<HWND>(wParam)) ::ShowWindow(child, SW_HIDE);
  return Default();
}
