// What dialogs built in code and from templates need of the library, as a
// person sees them: a group of two radio buttons laid out by fractions at
// two fonts, stdSize for a wanted client height, a dialog that runs modally
// inside its own constructor driven by a responder, and a template's tab
// control whose selection change reaches winDispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/mfcwin/win32_commctrl.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vfont.h"
#include "support/pictures.h"

using platform::DialogSession;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

struct Frame {
  float x, y, w, h;
};
constexpr Frame kGroup{0.05f, 0.10f, 0.90f, 0.55f};
constexpr Frame kFirst{0.06f, 0.25f, 0.40f, 0.40f};   // in the group
constexpr Frame kSecond{0.54f, 0.25f, 0.40f, 0.40f};  // in the group
constexpr Frame kOk{0.30f, 0.75f, 0.40f, 0.17f};

// A dialog built in code that runs itself, as the program's parameter
// dialogs do: the constructor returns when the dialog has ended.
class MethodDialog : public VDialog {
 public:
  MethodDialog(VFont* font, int* chosen)
      : VDialog(VFrame::dialogUnits(30, 20, 160, 90), nullptr, kDefaultStyle, font) {
    putText("Method");
    group = new VExclusiveGroup(frame(kGroup), this, "Method");
    first = new VRadioButton(frame(kFirst), group, "&Points");
    second = new VRadioButton(frame(kSecond), group, "Per&cent");
    okButton = new VPushButton(frame(kOk), this, "OK", true);
    okButton->uponClick(this, &MethodDialog::okClicked);
    setFontForControls(font);
    group->select(0);
    chosen_ = chosen;
    result = modal();
  }
  ~MethodDialog() override {
    delete first;
    delete second;
    delete group;
    delete okButton;
  }
  bool okClicked(VButton*) {
    *chosen_ = group->selection();
    setModalResult(1);
    return endModal();
  }
  static VFrame frame(const Frame& f) { return VFrame::fractions(f.x, f.y, f.w, f.h); }

  VExclusiveGroup* group;
  VRadioButton* first;
  VRadioButton* second;
  VPushButton* okButton;
  int result = -1;

 private:
  int* chosen_ = nullptr;
};

LONG round(float v) { return static_cast<LONG>(std::lround(v)); }
RECT fractionsOf(const Frame& f, SIZE client) {
  return RECT{round(f.x * client.cx), round(f.y * client.cy), round((f.x + f.w) * client.cx),
              round((f.y + f.h) * client.cy)};
}
bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(CodeDialog, AGroupOfTwoRadioButtonsSitsWhereItsFractionsSayAtTwoFonts) {
  for (int points : {8, 10}) {
    VFont font("MS Sans Serif", points);
    const SIZE base = platform::dialogBaseUnitsOf(vcl::fontHandle(&font));
    // The client area the dialog units give at 96 dpi.
    const SIZE client{MulDiv(160, base.cx, 4), MulDiv(90, base.cy, 8)};
    int chosen = -1;
    int runs = 0;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      ++runs;
      auto* d = static_cast<DialogSession*>(r.object);
      auto* dlg = static_cast<MethodDialog*>(d->client);
      RECT c{0, 0, 0, 0};
      dlg->getClientRel(c);
      EXPECT_EQ(c.right - c.left, client.cx) << points;
      EXPECT_EQ(c.bottom - c.top, client.cy) << points;
      RECT g{0, 0, 0, 0}, gc{0, 0, 0, 0};
      dlg->group->getRel(g);
      dlg->group->getClientRel(gc);
      EXPECT_TRUE(same(g, fractionsOf(kGroup, client))) << points << ": " << text(g);
      const SIZE inGroup{gc.right - gc.left, gc.bottom - gc.top};
      RECT b1{0, 0, 0, 0}, b2{0, 0, 0, 0}, ok{0, 0, 0, 0};
      dlg->first->getRel(b1);
      dlg->second->getRel(b2);
      dlg->okButton->getRel(ok);
      EXPECT_TRUE(same(b1, fractionsOf(kFirst, inGroup))) << points << ": " << text(b1);
      EXPECT_TRUE(same(b2, fractionsOf(kSecond, inGroup))) << points << ": " << text(b2);
      EXPECT_TRUE(same(ok, fractionsOf(kOk, client))) << points << ": " << text(ok);
      // The frames stay fractions.
      EXPECT_EQ(dlg->second->getFrame().kind, VFrame::Fractions);
      EXPECT_FLOAT_EQ(dlg->second->getFrame().x, kSecond.x);

      // What the person sees: the group's frame and both buttons.
      platform::pumpMessages();
      const zevtest::Picture p =
          zevtest::saveWindowPicture(d->hwnd(), "vcl_code_dialog_" + std::to_string(points) + "pt");
      EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
      // Dark pixels: lines, circles and letters on the light face.
      auto notFace = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = p.at(x, y);
            n += c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x90;
          }
        return n;
      };
      // The frame's lower edge, below the buttons.
      EXPECT_GT(notFace(RECT{g.left + 10, g.bottom - 3, g.right - 10, g.bottom}), (g.right - g.left) / 2);
      // Each button: its circle and its label, inside the group.
      for (const RECT& b : {b1, b2})
        EXPECT_GT(notFace(RECT{g.left + b.left, g.top + b.top, g.left + b.right, g.top + b.bottom}), 30);

      SendMessage(dlg->second->hwnd(), BM_CLICK, 0, 0);
      EXPECT_TRUE(d->click(dlg->okButton->id()));
      return d->answer();
    });
    MethodDialog dlg(&font, &chosen);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dlg.result, 1) << points;
    EXPECT_EQ(chosen, 1) << points;
  }
}

TEST(CodeDialog, StdSizeGivesTheWindowForAWantedClientArea) {
  VDialog dlg(VFrame::dialogUnits(0, 0, 100, 60), nullptr);
  for (SIZE want : {SIZE{200, 90}, SIZE{200, 137}, SIZE{333, 41}}) {
    const SIZE window = dlg.stdSize(want.cx, want.cy);
    EXPECT_GT(window.cy, want.cy);  // the caption and the frame
    ASSERT_TRUE(dlg.resize(window.cx, window.cy));
    RECT c{0, 0, 0, 0};
    dlg.getClientRel(c);
    EXPECT_EQ(c.right - c.left, want.cx);
    EXPECT_EQ(c.bottom - c.top, want.cy);
  }
}

constexpr int IDD_DATAKIND = 210;
constexpr int IDC_KINDS = 1065;

// The data-kind tabs of a template dialog: its winDispatch hears the
// selection change and asks the control for the current tab.
class DataKindDialog : public VDialog {
 public:
  DataKindDialog() : VDialog(IDD_DATAKIND, nullptr) {
    HWND tabs = GetDlgItem(hwnd(), IDC_KINDS);
    const char* names[] = {"End of Day", "Minute", "Tick", "Hourly"};
    for (int i = 0; i < 4; ++i) {
      TCITEM item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(names[i]);
      SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
  }
  bool winDispatch(UINT msg, WPARAM, LPARAM lp) override {
    if (msg != WM_NOTIFY) return false;
    const auto* n = reinterpret_cast<const NMHDR*>(lp);
    if (n->idFrom != IDC_KINDS || n->code != TCN_SELCHANGE) return false;
    selected.push_back(static_cast<int>(SendMessage(n->hwndFrom, TCM_GETCURSEL, 0, 0)));
    return true;
  }
  std::vector<int> selected;
};

TEST(TemplateDialog, AClickOnTheSecondTabReachesWinDispatch) {
  DataKindDialog dlg;
  ASSERT_NE(dlg.hwnd(), nullptr);
  HWND tabs = GetDlgItem(dlg.hwnd(), IDC_KINDS);
  ASSERT_NE(tabs, nullptr);
  char cls[64] = {};
  GetClassName(tabs, cls, sizeof cls);
  EXPECT_STREQ(cls, WC_TABCONTROL);
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    RECT second{0, 0, 0, 0};
    EXPECT_TRUE(SendMessage(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    const LPARAM at = MAKELPARAM((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    // The person's click on it.
    SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(tabs, WM_LBUTTONUP, 0, at);
    platform::pumpMessages();
    EXPECT_TRUE(zevtest::notBlank(zevtest::saveWindowPicture(d->hwnd(), "vcl_template_tabs")));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  EXPECT_EQ(dlg.modal(), 1);
  EXPECT_EQ(dlg.selected, std::vector<int>{1});
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
}

}  // namespace

namespace {

// The alignment codes the program's dialogs and report windows pass
// (docs/window-alignment.md), against a reference window on the screen.
TEST(Alignment, TheCodesThatDialogsAndReportWindowsPassPlaceTheWindowSo) {
  VView reference(VFrame::pixels(100, 100, 400, 300), nullptr);
  RECT ref{0, 0, 0, 0};
  reference.getAbs(ref);
  const int w = 120, h = 70, x0 = 30, y0 = 20;
  struct Case {
    int code;
    POINT expected;
  };
  const Case cases[] = {
      {18, {ref.left + (ref.right - ref.left - w) / 2, ref.top + (ref.bottom - ref.top - h) / 2}},
      {0x280, {ref.right - w, ref.bottom - h}},
      {0x110, {x0, ref.bottom}},
      {0x140, {ref.right, ref.bottom}},
      {0x210, {x0, ref.bottom - h}},
  };
  for (const Case& c : cases) {
    VPopupWindow popup(VFrame::pixels(x0, y0, w, h), nullptr);
    ASSERT_TRUE(popup.alignWindow(&reference, c.code));
    RECT r{0, 0, 0, 0};
    popup.getAbs(r);
    EXPECT_EQ(r.left, c.expected.x) << std::hex << c.code;
    EXPECT_EQ(r.top, c.expected.y) << std::hex << c.code;
    EXPECT_EQ(r.right - r.left, w);
  }
  // A window of its own stays on the screen: below a reference at the
  // screen's foot means at the foot.
  const int sh = GetSystemMetrics(SM_CYSCREEN);
  VView low(VFrame::pixels(100, sh - 100, 400, 100), nullptr);
  VPopupWindow popup(VFrame::pixels(x0, y0, w, h), nullptr);
  ASSERT_TRUE(popup.alignWindow(&low, 0x110));
  RECT r{0, 0, 0, 0};
  popup.getAbs(r);
  EXPECT_EQ(r.bottom, sh);
}

}  // namespace
