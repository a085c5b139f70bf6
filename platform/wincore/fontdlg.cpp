// VFont::query, the font chooser: a built-in template dialog whose sample
// line paints itself in the font and colour chosen so far.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/controls_impl.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vfont.h"

namespace {

// Runs a modal font dialog on a copy of the caller's font and writes the result back only on OK.
// query puts a Chooser on its stack and passes it through the creation parameter; chooserProc
// registers it by window handle, fills the controls from it and takes over the sample control's
// window procedure. From then on, user changes go through readChoice into the Chooser and
// invalidate the sample, which sampleProc repaints from the same object. The registry entry lasts
// until WM_NCDESTROY.
struct Named {
  const char* name;
  COLORREF color;
};
constexpr Named kColors[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};
// Suggestions only: the size box is editable and takes other values that sizeOf accepts.
constexpr int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct Chooser {
  VFont chosen;  // the choice so far
  std::string sample;
  // The sample control's own procedure, saved so that messages can be forwarded and the control
  // restored.
  WNDPROC sampleProc = nullptr;
  bool ready = false;  // controls filled: their notifications are choices
};

std::mutex runningMutex;
// Hold runningMutex while using the map. It is allocated once and not freed, so it stays usable
// during static destruction.
std::map<HWND, Chooser*>& running() {
  static auto* m = new std::map<HWND, Chooser*>;
  return *m;
}
// Gives null before WM_INITDIALOG has registered the dialog and again once WM_NCDESTROY has
// removed it; both window procedures test for that.
Chooser* chooserOf(HWND dialog) {
  std::lock_guard lk(runningMutex);
  auto it = running().find(dialog);
  return it == running().end() ? nullptr : it->second;
}

LRESULT combo(HWND h, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendDlgItemMessage(h, id, msg, wp, lp); }

std::string itemText(HWND h, int id) {
  char buf[64] = {};
  GetDlgItemText(h, id, buf, sizeof buf);
  return buf;
}

// The size as typed or chosen; 0 when it is not a whole number in range.
int sizeOf(HWND h) {
  const std::string t = itemText(h, VFont::kSizeId);
  // Four digits at most keep std::stoi from overflowing. "0012" gives 12, while "10.5", "-8" and
  // "9999" all give 0, the last by the range check below.
  if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const int v = std::stoi(t);
  return v >= 1 && v <= 1000 ? v : 0;
}

// The dialog's controls into the choice.
void readChoice(HWND h, Chooser& c) {
  // Each field is taken over only if its control holds something usable, so a half-typed or
  // cleared size leaves the last good one in the choice and in the sample.
  const std::string face = itemText(h, VFont::kFaceId);
  if (!face.empty()) c.chosen.face(face.c_str());
  if (const int size = sizeOf(h)) c.chosen.points(size);
  c.chosen.bold(IsDlgButtonChecked(h, VFont::kBoldId) == BST_CHECKED);
  c.chosen.italic(IsDlgButtonChecked(h, VFont::kItalicId) == BST_CHECKED);
  const LRESULT sel = combo(h, VFont::kColorId, CB_GETCURSEL);
  // The colour travels as item data, so it does not depend on the item's name or position.
  if (sel >= 0) c.chosen.color(static_cast<COLORREF>(combo(h, VFont::kColorId, CB_GETITEMDATA, WPARAM(sel))));
  if (HWND s = GetDlgItem(h, VFont::kSampleId)) InvalidateRect(s, nullptr, TRUE);
}

LRESULT sampleProc(HWND part, UINT msg, WPARAM wp, LPARAM lp) {
  Chooser* c = chooserOf(GetParent(part));
  if (!c) return DefWindowProc(part, msg, wp, lp);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(part, &ps);
    RECT r{0, 0, 0, 0};
    GetClientRect(part, &r);
    // The whole area is filled here, which is why WM_ERASEBKGND below can report the background as
    // done; erasing it separately would only add flicker.
    platform::ctl::fillRect(dc, r, GetSysColor(COLOR_WINDOW));
    // Points become pixels through the device's vertical resolution. The previous font is selected
    // back before EndPaint, so the context does not keep holding this one.
    HGDIOBJ old = SelectObject(dc, c->chosen.getHndl(GetDeviceCaps(dc, LOGPIXELSY)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c->chosen.color());
    // DT_NOPREFIX shows an ampersand in the sample as itself rather than as an underline.
    DrawText(dc, c->sample.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(part, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return CallWindowProc(c->sampleProc, part, msg, wp, lp);
}

INT_PTR chooserProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* c = reinterpret_cast<Chooser*>(lp);
    {
      // The lock ends with this block. The calls below send messages that can come back into
      // chooserProc, and chooserOf would then wait on a mutex its own thread already holds.
      std::lock_guard lk(runningMutex);
      running()[h] = c;
    }
    const std::vector<std::string> faces = platform::gdi::faceNames();
    for (const std::string& f : faces) combo(h, VFont::kFaceId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    LRESULT at = combo(h, VFont::kFaceId, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(c->chosen.face().c_str()));
    // A face outside the table is added to the list, so opening the dialog and pressing OK keeps
    // it.
    if (at < 0) at = combo(h, VFont::kFaceId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->chosen.face().c_str()));
    combo(h, VFont::kFaceId, CB_SETCURSEL, WPARAM(at));
    for (int s : kSizes) {
      const std::string t = std::to_string(s);
      combo(h, VFont::kSizeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    // Set as text rather than as a selection, so a size missing from the list, such as 13, still
    // shows.
    SetDlgItemText(h, VFont::kSizeId, std::to_string(c->chosen.points()).c_str());
    CheckDlgButton(h, VFont::kBoldId, c->chosen.bold() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(h, VFont::kItalicId, c->chosen.italic() ? BST_CHECKED : BST_UNCHECKED);
    LRESULT colorAt = -1;
    for (const Named& n : kColors) {
      // Later calls use the index the control returned, not the position in kColors.
      const LRESULT i = combo(h, VFont::kColorId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.name));
      combo(h, VFont::kColorId, CB_SETITEMDATA, WPARAM(i), LPARAM(n.color));
      if (n.color == c->chosen.color()) colorAt = i;
    }
    if (colorAt < 0) {
      // A colour of its own stays choosable.
      colorAt = combo(h, VFont::kColorId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Custom"));
      combo(h, VFont::kColorId, CB_SETITEMDATA, WPARAM(colorAt), LPARAM(c->chosen.color()));
    }
    combo(h, VFont::kColorId, CB_SETCURSEL, WPARAM(colorAt));
    if (HWND s = GetDlgItem(h, VFont::kSampleId)) {
      // Must be read before the replacement below, or sampleProc would have nothing to forward to.
      c->sampleProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(s, GWLP_WNDPROC));
      SetWindowLongPtr(s, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&sampleProc));
      if (c->sample.empty()) ShowWindow(s, SW_HIDE);
    }
    c->ready = true;
    return TRUE;
  }
  Chooser* c = chooserOf(h);
  if (!c) return FALSE;
  if (msg == WM_NCDESTROY) {
    // Done while the Chooser is still registered, since the saved procedure is stored in it. The
    // entry then has to go because the Chooser belongs to query's stack frame.
    if (HWND s = GetDlgItem(h, VFont::kSampleId))
      SetWindowLongPtr(s, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->sampleProc));
    std::lock_guard lk(runningMutex);
    running().erase(h);
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  // A notification during filling would make readChoice copy controls not yet set: an unchecked
  // Bold box, for example, would clear bold in the choice before it was shown.
  if (!c->ready && id != IDOK && id != IDCANCEL) return TRUE;
  switch (id) {
    case IDOK:
      // readChoice would silently keep the previous size, so OK is refused here and the dialog
      // stays open with the text as typed.
      if (!sizeOf(h)) {
        MessageBox(h, "The size must be a whole number of points from 1 to 1000.", "Font", MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
      }
      readChoice(h, *c);
      EndDialog(h, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(h, IDCANCEL);
      return TRUE;
    case VFont::kFaceId:
    case VFont::kSizeId:
    case VFont::kColorId:
      // Other combo notifications, such as focus changes, change no value and are merely marked as
      // handled.
      if (HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == CBN_EDITCHANGE) readChoice(h, *c);
      return TRUE;
    case VFont::kBoldId:
    case VFont::kItalicId:
      // An auto checkbox has already toggled when its click arrives, so the state read is the new
      // one.
      readChoice(h, *c);
      return TRUE;
    default:
      return FALSE;
  }
}

platform::res::DialogTemplate chooserTemplate() {
  platform::res::DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  t.caption = "Font";
  t.cx = 228;
  t.cy = 132;
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  auto add = [&](const char* cls, int id, const char* text, int x, int y, int cx, int cy, DWORD style) {
    platform::ctl::addControl(t, cls, id, text, x, y, cx, cy, style);
  };
  // Labels come directly before their controls because a label's mnemonic moves the focus to the
  // next control in order.
  add("Static", -1, "&Font:", 6, 6, 100, 9, SS_LEFT);
  // A combo box's height includes its dropped list, so 90 may overlap the rows below.
  add("ComboBox", VFont::kFaceId, "", 6, 16, 100, 90, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  add("Static", -1, "&Size:", 112, 6, 40, 9, SS_LEFT);
  add("ComboBox", VFont::kSizeId, "", 112, 16, 40, 90, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP);
  add("Button", VFont::kBoldId, "&Bold", 160, 16, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
  add("Button", VFont::kItalicId, "&Italic", 160, 30, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
  add("Static", -1, "&Color:", 6, 36, 100, 9, SS_LEFT);
  add("ComboBox", VFont::kColorId, "", 6, 46, 100, 90, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  add("Static", VFont::kSampleId, "", 6, 66, 216, 40, SS_LEFT | WS_BORDER);
  add("Button", IDOK, "OK", 118, 112, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
  add("Button", IDCANCEL, "Cancel", 172, 112, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
  return t;
}

}  // namespace

bool VFont::query(HWND owner, const char* sample) {
  Chooser c;
  c.chosen = *this;
  c.sample = sample ? sample : "";
  platform::res::DialogTemplate tmpl = chooserTemplate();
  // A child window is replaced by its top-level window; a null or dead owner leaves the dialog
  // without one.
  HWND root = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND h = CreateDialogIndirectParam(nullptr, &tmpl, root, chooserProc, reinterpret_cast<LPARAM>(&c));
  if (!h) return false;
  const INT_PTR r = platform::runDialogModal(h, root, this, "VFont", true, platform::ModalKind::Dialog);
  if (r != IDOK) return false;
  // Reached only after OK; cancelling or failing to create the window leaves this font as it was.
  face(c.chosen.face().c_str());
  points(c.chosen.points());
  style(c.chosen.style());
  color(c.chosen.color());
  return true;
}
