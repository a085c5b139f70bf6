/*
 * Runs the system colour chooser on a template of its own and applies colours while it is still
 * open. The constructor copies the caller's colours into two file-level tables and then blocks in
 * run(); the hook function passes the chooser's messages to handleMessage, which fills the element
 * list, paints the sample and applies the typed red, green and blue. The tables, the table shown
 * and the list positions are shared by the whole program, so one palette can be open at a time. A
 * list position doubles as a table index.
 */
#include "studies/dialogs/color_palette.h"

#include <array>
#include <string>

#include "chart/chart.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/resource.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/gdi.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"

VCL_REGISTER(ColorPalette, VObject);

namespace {

// This chart's table and its set-colour codes, the defaults' table; each
// ends with an entry of id 0.
constexpr int32_t kChartCodes[ColorPalette::kChartColors] = {0, 2, 1, 8, 4, 5};
// The entries keep the order of kChartCodes, since one position indexes both.
std::array<ColorElement, 7> g_chartTable{{{908, 0}, {910, 0}, {909, 0}, {911, 0}, {912, 0}, {913, 0}, {0, 0}}};
// The entries before the last keep the order of the caller's nine cells; apply() writes through
// the same index.
std::array<ColorElement, 10> g_defaultsTable{
    {{908, 0}, {910, 0}, {909, 0}, {911, 0}, {914, 0}, {915, 0}, {916, 0}, {917, 0}, {918, 0}, {0, 0}}};

enum Table { kChart = 0, kDefaults = 1 };
Table g_shown = kChart;
int g_position[2] = {0, 0};
RECT g_fullRect{0, 0, 0, 0};
ColorPalette* g_palette = nullptr;
CHOOSECOLOR g_record{};

ColorElement* shownTable() { return g_shown == kChart ? g_chartTable.data() : g_defaultsTable.data(); }

// Leaves out the closing entry of id 0, so a valid position is 0 to shownSize() - 1.
int shownSize() {
  return g_shown == kChart ? ColorPalette::kChartColors : ColorPalette::kDefaultCells;
}

// A colour field as the user typed it: an unsigned number cut to 8 bits,
// anything else 0.
BYTE field(HWND dialog, int id) {
  // 300 becomes 300 & 0xFF = 44; an empty field or -5 fails the unsigned reading and gives 0.
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
  return ok ? static_cast<BYTE>(value & 0xFF) : 0;
}

int selectedPosition(HWND dialog) {
  return static_cast<int>(SendDlgItemMessage(dialog, ColorPalette::kElementList, CB_GETCURSEL, 0, 0));
}

}  // namespace

ColorPalette::ColorPalette() = default;

ColorPalette::ColorPalette(VWindow* owner, COLORREF* const defaults[kDefaultCells],
                           const COLORREF current[kChartColors])
    : owner_(owner), defaults_(defaults) {
  // A missing default cell shows as 0, black, but a missing set of chart colours becomes kNoColor,
  // which keeps those elements out of the list.
  for (int i = 0; i < kDefaultCells; ++i) g_defaultsTable[size_t(i)].color = defaults && defaults[i] ? *defaults[i] : 0;
  for (int i = 0; i < kChartColors; ++i) g_chartTable[size_t(i)].color = current ? current[i] : kNoColor;
  run();
}

int32_t ColorPalette::chartElementCode(int index) {
  return index >= 0 && index < kChartColors ? kChartCodes[index] : -1;
}

void ColorPalette::resetRemembered() {
  g_shown = kChart;
  g_position[0] = g_position[1] = 0;
}

// g_palette has to be set before ChooseColor, because the hook can receive messages ahead of
// WM_INITDIALOG. The chooser's result is not needed: apply() has already delivered the colours by
// the time it returns.
void ColorPalette::run() {
  g_palette = this;
  g_record = CHOOSECOLOR{};
  g_record.lStructSize = 36;
  g_record.hwndOwner = owner_ ? owner_->hwnd() : nullptr;
  // The template comes from the language module when it has one, else
  // from the program's own.
  g_record.hInstance = platform::res::findResourceHandle(RT_DIALOG, kTemplate, platform::res::HandleOwner::ClassLibrary);
  g_record.rgbResult = 0xFFFFFF;
  g_record.lpCustColors = appSettingsArchive.customColors.data();
  g_record.Flags = CC_FULLOPEN | CC_SHOWHELP | CC_ENABLEHOOK | CC_ENABLETEMPLATE;
  g_record.lCustData = reinterpret_cast<LPARAM>(this);
  g_record.lpfnHook = ColorPaletteHookProc;
  g_record.lpTemplateName = kTemplate;
  ChooseColor(&g_record);
  g_palette = nullptr;
}

void ColorPalette::fillElementList(HWND dialog, int position) {
  HWND list = GetDlgItem(dialog, kElementList);
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (const ColorElement* e = shownTable(); e->nameId; ++e) {
    // Skipped entries must stand at the end of the table. One skipped in the middle would shift
    // the later list positions away from their table indexes.
    if (e->color == kNoColor) continue;
    const std::string name = app::idText(e->nameId);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  // A remembered position past the end leaves nothing selected: with position 5 and four elements
  // listed, CB_GETCURSEL then gives -1, and painting and applying do nothing.
  SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

namespace {

// The sample's inside in the colour of the element chosen; nothing without
// one.
void fillSample(HWND dialog, HDC dc, RECT r) {
  const int position = selectedPosition(dialog);
  if (position < 0 || position >= shownSize()) return;
  // One pixel in on each side, so the black frame stays visible.
  InflateRect(&r, -1, -1);
  HBRUSH brush = CreateSolidBrush(shownTable()[position].color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

void ColorPalette::paintSample(HWND dialog) {
  HWND sample = GetDlgItem(dialog, kSample);
  if (!sample) return;
  RECT r;
  GetClientRect(sample, &r);
  HDC dc = GetDC(sample);
  fillSample(dialog, dc, r);
  ReleaseDC(sample, dc);
}

void ColorPalette::apply(HWND dialog) {
  auto* chart = dynamic_cast<Chart*>(owner_);
  const int position = selectedPosition(dialog);
  if (!chart || position < 0 || position >= shownSize()) return;
  const COLORREF colour = RGB(field(dialog, COLOR_RED), field(dialog, COLOR_GREEN), field(dialog, COLOR_BLUE));
  // The table is updated first, since paintSample reads the colour from it; it also keeps the
  // colour when the user switches tables and back.
  shownTable()[position].color = colour;
  paintSample(dialog);
  if (IsDlgButtonChecked(dialog, kChartButton) == BST_CHECKED) {
    chart->setColor(colour, chartElementCode(position), 1, 0);
  } else if (defaults_ && defaults_[position]) {
    *defaults_[position] = colour;
  }
}

// A result of 1 tells the chooser that the message is dealt with, which for IDOK stops it from
// closing; 0 leaves the message to it.
UINT_PTR ColorPalette::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_shown = kChart;
    fillElementList(dialog, g_position[kChart]);
    // Taken before the dialog is narrowed, because COLOR_MIX restores this size.
    GetWindowRect(dialog, &g_fullRect);
    // The narrowed dialog ends 7 pixels right of the list: with its left edge at 100 and the
    // list's right edge at 300 it is 307 - 100 = 207 wide.
    RECT list;
    GetWindowRect(GetDlgItem(dialog, kElementList), &list);
    // The mixing half stays hidden until the user asks for it.
    SetWindowPos(dialog, nullptr, 0, 0, list.right + 7 - g_fullRect.left, g_fullRect.bottom - g_fullRect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    EnableWindow(GetDlgItem(dialog, COLOR_MIX), TRUE);
    CheckRadioButton(dialog, kDefaultsButton, kChartButton, kChartButton);
    return 1;
  }
  if (message == WM_PAINT) {
    paintSample(dialog);
    return 0;
  }
  // The sample box draws itself through its owner: its frame, then the
  // colour, so that its own paint never covers the colour.
  if (message == WM_DRAWITEM && wParam == WPARAM(kSample)) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_3DFACE));
    FrameRect(item->hDC, &item->rcItem, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    fillSample(dialog, item->hDC, item->rcItem);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDOK:
      apply(dialog);
      return 1;
    case COLOR_MIX:
      SetWindowPos(dialog, nullptr, 0, 0, g_fullRect.right - g_fullRect.left, g_fullRect.bottom - g_fullRect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      EnableWindow(GetDlgItem(dialog, COLOR_MIX), FALSE);
      return 1;
    case kElementList:
      if (code != CBN_SELCHANGE) return 0;
      paintSample(dialog);
      // CB_SETCURSEL sends no CBN_SELCHANGE, so filling the list does not overwrite the remembered
      // position.
      g_position[g_shown] = selectedPosition(dialog);
      return 1;
    case kDefaultsButton:
    case kChartButton:
      CheckRadioButton(dialog, kDefaultsButton, kChartButton, id);
      // Must change before the refill, which reads the table and position through g_shown.
      g_shown = id == kDefaultsButton ? kDefaults : kChart;
      fillElementList(dialog, g_position[g_shown]);
      paintSample(dialog);
      return 1;
    case kHelpButton:
      if (notifier)
        notifier->executeHelp(VWindow::of(app::mainFrameWindow()), appSettingsArchive.helpFile.gets(), 1,
                              kHelpContext);
      return 1;
    default:
      return 0;
  }
}

UINT_PTR ColorPaletteHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const CHOOSECOLOR*>(lParam);
    if (record) g_palette = reinterpret_cast<ColorPalette*>(record->lCustData);
  }
  return g_palette ? g_palette->handleMessage(dialog, message, wParam, lParam) : 0;
}
