// Bitmap buttons: face and window sizes, label and hint, the pressed and
// released faces read back from the window's image, two-state buttons, the
// hover face and frame, and a bitmap that does not load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/windows/bitmapbutton.h"
#include "ids.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"
#include "test_images.h"

namespace {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The "zoomin" picture: a blue square with a dark blue edge and a red cross.
COLORREF zoomPixel(int x, int y) {
  if (x == y || x == 15 - y) return RGB(255, 0, 0);
  if (x == 0 || x == 15 || y == 0 || y == 15) return RGB(0, 0, 128);
  return RGB(0, 0, 255);
}

// A face as the button is meant to compose it, drawn here independently:
// lines leave out their last pixel, as the drawing layer's lines do.
struct Face {
  int w, h;
  std::vector<COLORREF> px;
  Face(int width, int height) : w(width), h(height), px(size_t(width) * height, kFace) {}
  void set(int x, int y, COLORREF c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  COLORREF at(int x, int y) const { return px[size_t(y) * w + x]; }
  // From (x0, y0) towards (x1, y1), one axis at a time, without the end.
  void line(int x0, int y0, int x1, int y1, COLORREF c) {
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) set(x, y, c);
  }
};

// Released: raised frame, picture at (3, 3). Pressed without a down
// picture: sunken frame with the pressed flag, picture one pixel on.
Face modelFace(int w, int h, bool pressed) {
  Face f(w, h);
  const int p = pressed ? 1 : 0;
  const int bx = (w - 16 - 6) / 2 + 3 + p, by = 3 + p;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) f.set(bx + x, by + y, zoomPixel(x, y));
  for (int x = 0; x < w; ++x) f.set(x, 0, kBlack), f.set(x, h - 1, kBlack);
  for (int y = 0; y < h; ++y) f.set(0, y, kBlack), f.set(w - 1, y, kBlack);
  const int W = w - 1, H = h - 1;
  for (int i = 1; i <= 2; ++i) {
    const COLORREF lt = !pressed ? kWhite : (i == 1 ? kShadow : kFace);
    const COLORREF rb = !pressed ? kShadow : kFace;
    f.line(i, H - i, i, i, lt);
    f.line(i, i, W - i, i, lt);
    if (!pressed || i == 1) {
      f.line(W - i, i, W - i, H - i, rb);
      f.line(W - i, H - i, i, H - i, rb);
    }
  }
  if (pressed) {
    f.line(3, H - 3, 3, 3, kFace);
    f.line(3, 3, W - 3, 3, kFace);
  }
  return f;
}

Face readFace(HWND hwnd, int border, int w, int h) {
  Face f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.set(x, y, platform::readPixel(hwnd, border + x, border + y));
  return f;
}

int differences(const Face& a, const Face& b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
  return n;
}

struct Notes : VObject {
  void entered(const char* hint) {
    enters.push_back(hint ? hint : "<none>");
  }
  void exited() { ++exits; }
  void left(BitmapButton* b) { lefts.push_back(b); }
  void right(BitmapButton* b) { rights.push_back(b); }
  void clicked(VButton* b) { clicks.push_back(b); }
  std::vector<std::string> enters;
  int exits = 0;
  std::vector<BitmapButton*> lefts, rights;
  std::vector<VButton*> clicks;
};

class BitmapButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { host.show(); }
  static SIZE windowSize(const VWindow& w) {
    RECT r;
    w.getRel(r);
    return {r.right - r.left, r.bottom - r.top};
  }
  VView host{VFrame::pixels(0, 0, 200, 120), nullptr};
};

struct SizeCase {
  const char* name;
  uint32_t flags;
  int textId;
  const char* bitmap;
  int width, height;     // given sizes (0: computed)
  int labelW, labelH;    // -1: the measured label of the text; 0: none
  int bw, bh;            // the bitmap's size
  const char* windowText;
};

class BitmapButtonSizes : public BitmapButtonTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BitmapButtonSizes, FaceAndWindowFollowBitmapLabelAndFrame) {
  const SizeCase& c = GetParam();
  BitmapButton b(c.flags, 5, 6, &host, static_cast<uint32_t>(c.textId), c.bitmap, nullptr, nullptr, nullptr,
                 c.width, c.height);
  ASSERT_TRUE(b.hasFaces());
  const int border = (c.flags & BitmapButton::kNoFocusFrame) ? 0 : 1;
  EXPECT_EQ(b.focusBorder(), border);
  int32_t tw = 0, th = 0;
  if (c.labelW < 0) {
    VFont font("MS Sans Serif", 8);
    VBitMap probe(1, 1);
    VPort port;
    port.openOn(&probe);
    port.useFont(&font);
    port.textSize(c.windowText, &tw, &th);
    port.close();
    ASSERT_GT(tw, 0);
  }
  const bool label = c.flags & BitmapButton::kShowLabel;
  int fw = (label ? std::max<int>(c.bw, tw + 2) : c.bw) + 6;
  int fh = c.bh + (label ? th + 2 : 0) + 6;
  if (c.width > 0) fw = c.width - 2 * border;
  if (c.height > 0) fh = c.height - 2 * border;
  const SIZE s = windowSize(b);
  EXPECT_EQ(s.cx, fw + 2 * border);
  EXPECT_EQ(s.cy, fh + 2 * border);
  RECT r;
  b.getRel(r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(b.getText().str(), c.windowText);
  // Made hidden: its owner shows it after the layout.
  EXPECT_TRUE(b.isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapButtonSizes,
    ::testing::Values(
        // A 16 x 16 bitmap without a label: face 22 x 22, window 24 x 24.
        SizeCase{"PlainWithFocusFrame", 0, 0, "zoomin", 0, 0, 0, 0, 16, 16, ""},
        SizeCase{"PlainWithoutFocusFrame", BitmapButton::kNoFocusFrame, 0, "zoomin", 0, 0, 0, 0, 16, 16, ""},
        SizeCase{"LabelBeforeTheHint", BitmapButton::kShowLabel, IDS_ZOOM_IN, "zoomin", 0, 0, -1, -1, 16, 16,
                 "Zoom In"},
        SizeCase{"WholeTextWithoutHint", BitmapButton::kShowLabel, IDS_WHOLE, "small", 0, 0, -1, -1, 12, 8,
                 "Whole Text"},
        // "::" first: no label, but the label's two pixels stay.
        SizeCase{"HintOnlySetsNoLabel", BitmapButton::kShowLabel, IDS_HINT_ONLY, "small", 0, 0, 0, 0, 12, 8, ""},
        SizeCase{"LabelNotShown", 0, IDS_ZOOM_IN, "zoomin", 0, 0, 0, 0, 16, 16, ""},
        SizeCase{"GivenSizeLessTheFocusFrame", 0, 0, "zoomin", 40, 30, 0, 0, 16, 16, ""},
        SizeCase{"GivenSizeWithoutFocusFrame", BitmapButton::kNoFocusFrame, 0, "small", 40, 30, 0, 0, 12, 8, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapButtonTest, PressedAndReleasedFacesDifferExactlyWhereTheyShould) {
  BitmapButton b(10, 10, &host, 0, "zoomin");
  b.show();
  UpdateWindow(b.hwnd());
  ASSERT_TRUE(b.shiftsWhenDown());
  const Face released = readFace(b.hwnd(), 1, 22, 22);
  const Face releasedModel = modelFace(22, 22, false);
  EXPECT_EQ(differences(released, releasedModel), 0);
  // Not focused: the focus frame is the parent's background.
  EXPECT_EQ(platform::readPixel(b.hwnd(), 0, 0), GetSysColor(COLOR_WINDOW));

  // Held down: the pressed face, the picture a pixel right and down.
  SendMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  UpdateWindow(b.hwnd());
  const Face pressed = readFace(b.hwnd(), 1, 22, 22);
  EXPECT_EQ(differences(pressed, modelFace(22, 22, true)), 0);
  EXPECT_EQ(platform::readPixel(b.hwnd(), 0, 0), kBlack);  // it has the focus now
  // The frame rings and the moved picture are what changed; the outline and
  // the face colour under the third ring are the same.
  EXPECT_GT(differences(released, pressed), 0);
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(pressed.at(i, 0), released.at(i, 0));
    EXPECT_EQ(pressed.at(0, i), released.at(0, i));
  }
  EXPECT_EQ(pressed.at(1, 10), kShadow);
  EXPECT_EQ(released.at(1, 10), kWhite);
  EXPECT_EQ(pressed.at(20, 10), kFace);
  EXPECT_EQ(released.at(20, 10), kShadow);
  EXPECT_EQ(pressed.at(2, 10), kFace);
  EXPECT_EQ(pressed.at(4, 4), zoomPixel(0, 0));
  EXPECT_EQ(released.at(3, 3), zoomPixel(0, 0));
  toolbarstest::saveAndCheckNotBlank(b.hwnd(), "bitmap_button_pressed");

  SendMessage(b.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  UpdateWindow(b.hwnd());
  EXPECT_EQ(differences(readFace(b.hwnd(), 1, 22, 22), releasedModel), 0);
}

TEST_F(BitmapButtonTest, ButtonsMadeAlikeOrApartEachShowTheirOwnFacesReleasedAndPressed) {
  // Alike buttons share what they compose; one of another size must not
  // take their faces, and faces outlive the button that made them.
  struct Case {
    int width, height;  // given sizes (0: computed)
    int faceW, faceH;
    bool dropFirst;     // the first button goes before this one is made
  } cases[] = {{0, 0, 22, 22, false}, {0, 0, 22, 22, false}, {30, 26, 28, 24, false}, {0, 0, 22, 22, true},
               {30, 26, 28, 24, false}};
  std::vector<std::unique_ptr<BitmapButton>> made;
  int y = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(made.size()) + ": " + std::to_string(c.faceW) + " x " + std::to_string(c.faceH));
    if (c.dropFirst && !made.empty()) made.front().reset();
    auto b = std::make_unique<BitmapButton>(2, y, &host, 0, "zoomin", nullptr, nullptr, false, nullptr, c.width,
                                            c.height);
    y += 2;
    b->show();
    UpdateWindow(b->hwnd());
    EXPECT_EQ(windowSize(*b).cx, c.faceW + 2);
    EXPECT_EQ(windowSize(*b).cy, c.faceH + 2);
    EXPECT_EQ(differences(readFace(b->hwnd(), 1, c.faceW, c.faceH), modelFace(c.faceW, c.faceH, false)), 0);
    SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    UpdateWindow(b->hwnd());
    EXPECT_EQ(differences(readFace(b->hwnd(), 1, c.faceW, c.faceH), modelFace(c.faceW, c.faceH, true)), 0);
    SendMessage(b->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    UpdateWindow(b->hwnd());
    EXPECT_EQ(differences(readFace(b->hwnd(), 1, c.faceW, c.faceH), modelFace(c.faceW, c.faceH, false)), 0);
    b->hide();
    made.push_back(std::move(b));
  }
}

TEST_F(BitmapButtonTest, ADownBitmapGivesAPressedFaceOfItsOwnWithoutShift) {
  BitmapButton b(10, 10, &host, 0, "zoomin", "downpic");
  b.show();
  UpdateWindow(b.hwnd());
  EXPECT_FALSE(b.shiftsWhenDown());
  SendMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  UpdateWindow(b.hwnd());
  // The down picture at (3, 3), the sunken frame without the pressed flag.
  EXPECT_EQ(platform::readPixel(b.hwnd(), 1 + 3, 1 + 3), RGB(0, 160, 0));
  EXPECT_EQ(platform::readPixel(b.hwnd(), 1 + 18, 1 + 18), RGB(0, 160, 0));
  EXPECT_EQ(platform::readPixel(b.hwnd(), 1 + 1, 1 + 10), kShadow);
  EXPECT_EQ(platform::readPixel(b.hwnd(), 1 + 19, 1 + 10), kFace);  // ring 2 right drawn in face
  SendMessage(b.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(BitmapButtonTest, TwoStateButtonsKeepTheirCheckedStatePlainOnesDoNot) {
  Notes notes;
  BitmapButton plain(10, 10, &host, 0, "zoomin");
  BitmapButton toggle(BitmapButton::kTwoState, 50, 10, &host, 0, "zoomin", nullptr, nullptr, nullptr, 0, 0);
  plain.uponClick(&notes, &Notes::clicked);
  toggle.uponClick(&notes, &Notes::clicked);
  plain.show();
  toggle.show();
  plain.click();
  EXPECT_EQ(plain.isChecked(), 0);
  toggle.click();
  EXPECT_EQ(toggle.isChecked(), 1);
  EXPECT_EQ(notes.clicks, (std::vector<VButton*>{&plain, &toggle}));
  // Checked: the pressed face stays after the button is let go.
  UpdateWindow(toggle.hwnd());
  EXPECT_EQ(platform::readPixel(toggle.hwnd(), 1 + 1, 1 + 10), kShadow);
  EXPECT_EQ(platform::readPixel(toggle.hwnd(), 1 + 4, 1 + 4), zoomPixel(0, 0));
  toggle.click();
  EXPECT_EQ(toggle.isChecked(), 0);
  toggle.setChecked(0);
  EXPECT_EQ(platform::readPixel(toggle.hwnd(), 1 + 1, 1 + 10), kWhite);
  toggle.setChecked(1);
  EXPECT_EQ(platform::readPixel(toggle.hwnd(), 1 + 1, 1 + 10), kShadow);
}

TEST_F(BitmapButtonTest, EnteringHandsTheHintToTheOwnerAndShowsTheHoverFace) {
  Notes notes;
  BitmapButton b(10, 10, &host, IDS_ZOOM_IN, "zoomin", nullptr, "hoverpic", true);
  BitmapButton whole(60, 10, &host, IDS_WHOLE, "small", nullptr, nullptr, true);
  for (BitmapButton* x : {&b, &whole}) {
    x->uponEnter(&notes, &Notes::entered);
    x->uponExit(&notes, &Notes::exited);
    x->uponMouse(&notes, &Notes::left, &Notes::right);
    x->show();
    UpdateWindow(x->hwnd());
  }
  EXPECT_EQ(b.getText().str(), "Zoom In");
  // A pixel of the picture, which sits centred across the labelled face.
  const int faceWidth = windowSize(b).cx - 2;
  const int px = 1 + (faceWidth - 16 - 6) / 2 + 3 + 5, py = 1 + 3 + 8;
  ASSERT_EQ(platform::readPixel(b.hwnd(), px, py), zoomPixel(5, 8));
  b.setHoverFrame(true);
  const COLORREF corner = platform::readPixel(b.hwnd(), 0, 0);
  b.mouseEnter(false);
  whole.mouseEnter(false);
  EXPECT_EQ(notes.enters, (std::vector<std::string>{"Zoom in on the chart", "<none>"}));
  EXPECT_EQ(platform::readPixel(b.hwnd(), px, py), RGB(255, 255, 0));
  // The red frame is drawn with xor: drawn again, it goes.
  EXPECT_EQ(platform::readPixel(b.hwnd(), 0, 0), corner ^ RGB(255, 0, 0));
  b.mouseExit(false);
  EXPECT_EQ(notes.exits, 1);
  EXPECT_EQ(platform::readPixel(b.hwnd(), 0, 0), corner);
  EXPECT_EQ(platform::readPixel(b.hwnd(), px, py), zoomPixel(5, 8));

  SendMessage(b.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
  SendMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessage(b.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(notes.rights, std::vector<BitmapButton*>{&b});
  EXPECT_EQ(notes.lefts, std::vector<BitmapButton*>{&b});
}

TEST_F(BitmapButtonTest, ABitmapThatDoesNotLoadIsReportedAndLeavesNoFaces) {
  std::vector<std::string> asked;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) asked.push_back(r.caption + "|" + r.text);
    return IDOK;
  });
  BitmapButton b(10, 10, &host, 0, "zoomin", "nosuchpicture");
  EXPECT_EQ(asked, std::vector<std::string>{"Bitmap Button|Unable to load the bitmap nosuchpicture."});
  EXPECT_FALSE(b.hasFaces());
  const SIZE s = windowSize(b);
  EXPECT_EQ(s.cx, 0);
  EXPECT_EQ(s.cy, 0);
  b.show();
  UpdateWindow(b.hwnd());  // paints nothing, and does not fail
}

}  // namespace
