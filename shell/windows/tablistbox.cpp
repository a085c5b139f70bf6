#include "shell/windows/tablistbox.h"

#include <algorithm>
#include <cmath>

#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"

// Registered here; the program's table names them.
VCL_REGISTER(TabListBox, VListBox);
VCL_REGISTER(TabMultiListBox, VMultiListBox);

namespace app {

std::vector<int32_t> tabStopsInDialogUnits(const float* positions, int32_t count, int32_t widthPixels,
                                           int32_t baseWidth) {
  std::vector<int32_t> out;
  if (!positions || count <= 0) return out;
  const float unit = static_cast<float>(baseWidth & 0xFFFF) / 4.0f;
  const float width = unit > 0 ? std::trunc(static_cast<float>(widthPixels) / unit) : 0.0f;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.push_back(static_cast<int32_t>(std::trunc(positions[i] * width)));
  return out;
}

}  // namespace app

namespace {

// Both lists place their stops the same way.
void placeTabStops(HWND list, VContainer& stops, const float* positions, int32_t count) {
  if (count < 0 || !positions) count = 0;
  if (stops.size() < static_cast<uint32_t>(count)) stops.expandTo(static_cast<uint32_t>(count));
  RECT r{0, 0, 0, 0};
  if (list) GetWindowRect(list, &r);
  HFONT font = list ? reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0)) : nullptr;
  const int32_t base = platform::dialogBaseUnitsOf(font).cx;
  const std::vector<int32_t> units =
      app::tabStopsInDialogUnits(positions, count, static_cast<int32_t>(r.right - r.left), base);
  auto* entries = static_cast<int32_t*>(stops.data());
  std::copy(units.begin(), units.end(), entries);
  if (list) {
    std::vector<INT> sent(units.begin(), units.end());
    SendMessage(list, LB_SETTABSTOPS, static_cast<WPARAM>(sent.size()),
                reinterpret_cast<LPARAM>(sent.empty() ? nullptr : sent.data()));
  }
}

constexpr DWORD kTabStyles = LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;

}  // namespace

// ----- TabListBox ---------------------------------------------------------------------

TabListBox::TabListBox() : tabStops_(new VContainer(sizeof(int32_t))) {}

TabListBox::TabListBox(int id, VWindow* parent) : TabListBox() { bind(id, parent); }

TabListBox::TabListBox(const char* text, float x, float y, float width, float height, VWindow* parent)
    : TabListBox() {
  make(VFrame::fractions(x, y, width, height), parent, text);
}

TabListBox::TabListBox(const VFrame& frame, VWindow* parent) : TabListBox() { make(frame, parent, nullptr); }

TabListBox::~TabListBox() { delete tabStops_; }

bool TabListBox::free() {
  delete this;
  return true;
}

void TabListBox::getInfo(VWinInfo& info) {
  VListBox::getInfo(info);
  info.style |= kTabStyles;
}

void TabListBox::setTabStops(const float* positions, int32_t count) {
  placeTabStops(hwnd_, *tabStops_, positions, count);
}

// ----- TabMultiListBox ----------------------------------------------------------------

TabMultiListBox::TabMultiListBox() : tabStops_(new VContainer(sizeof(int32_t))) {}

TabMultiListBox::TabMultiListBox(int id, VWindow* parent) : TabMultiListBox() { bind(id, parent); }

TabMultiListBox::TabMultiListBox(const char* text, float x, float y, float width, float height, VWindow* parent,
                                 bool extendedSelect)
    : TabMultiListBox() {
  extendedSelect_ = extendedSelect ? 1 : 0;
  make(VFrame::fractions(x, y, width, height), parent, text);
}

TabMultiListBox::~TabMultiListBox() { delete tabStops_; }

bool TabMultiListBox::free() {
  delete this;
  return true;
}

void TabMultiListBox::getInfo(VWinInfo& info) {
  VListBox::getInfo(info);
  info.style |= kTabStyles | (extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL);
}

void TabMultiListBox::setTabStops(const float* positions, int32_t count) {
  placeTabStops(hwnd_, *tabStops_, positions, count);
}
