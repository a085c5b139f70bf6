// The font chooser of VFont::query, driven through the modal hook as a
// person uses it: face, size, bold and colour set, then OK or Cancel.
#include <gtest/gtest.h>

#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vfont.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

TEST(FontChooser, AResponderSetsFaceSizeBoldAndRedAndTheFontHoldsThem) {
  VFont font("MS Sans Serif", 8);
  std::vector<std::string> faces;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    // The cast below holds only for a dialog session, so any other modal request is answered with
    // Cancel before reaching it.
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& d = *static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d.caption(), "Font");
    // Kept outside the lambda because the list is compared only after query has returned.
    faces = d.items(VFont::kFaceId);
    EXPECT_EQ(d.text(VFont::kSizeId), "8");
    EXPECT_TRUE(d.selectString(VFont::kFaceId, "Arial"));
    EXPECT_TRUE(d.setText(VFont::kSizeId, "12"));
    EXPECT_TRUE(d.check(VFont::kBoldId));
    EXPECT_TRUE(d.selectString(VFont::kColorId, "Red"));
    d.pump();
    // The sample line shows the choice: red text in its box.
    const std::string png = zevtest::artifactDir() + "/font-chooser.png";
    EXPECT_TRUE(d.savePng(png));
    const zevtest::Picture p = zevtest::loadPng(png);
    // A floor of 20 pixels, not an exact count, leaves room for how the letters are drawn, while a
    // sample still in another colour fails.
    EXPECT_GT(p.count(RGB(255, 0, 0)), 20) << png;
    EXPECT_TRUE(d.click(IDOK));
    return d.answer();
  });
  ASSERT_TRUE(font.query(nullptr, "AaBbYyZz"));
  EXPECT_EQ(font.face(), "Arial");
  EXPECT_EQ(font.points(), 12);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(font.color(), RGB(255, 0, 0));
  // The faces are those of the face table.
  EXPECT_EQ(faces, platform::gdi::faceNames());
}

TEST(FontChooser, CancelAnswersFalseAndChangesNothing) {
  // The responder enters another face, size and style than these, so a cancelled edit that leaked
  // into the font would fail a check below.
  VFont font("Arial", 10, VFont::kItalic, RGB(0, 0, 128));
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto& d = *static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d.checked(VFont::kItalicId), UINT(BST_CHECKED));
    EXPECT_EQ(d.text(VFont::kColorId), "Navy");
    d.selectString(VFont::kFaceId, "Courier New");
    d.setText(VFont::kSizeId, "30");
    d.check(VFont::kBoldId);
    EXPECT_TRUE(d.click(IDCANCEL));
    return d.answer();
  });
  EXPECT_FALSE(font.query(nullptr));
  EXPECT_EQ(font.face(), "Arial");
  EXPECT_EQ(font.points(), 10);
  // Comparing the whole style, not just the italic bit, also catches the bold ticked in the
  // dialog.
  EXPECT_EQ(font.style(), VFont::kItalic);
  EXPECT_EQ(font.color(), RGB(0, 0, 128));
}

TEST(FontChooser, ASizeThatIsNoNumberIsRefusedAndTheDialogStays) {
  VFont font("Arial", 10);
  std::vector<std::string> boxes;
  // Serves two nested requests: clicking OK on "big" raises the message box, which enters this
  // lambda again while the dialog's own call is still inside click, so the kind must be tested
  // before the cast.
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      return IDOK;
    }
    auto& d = *static_cast<DialogSession*>(r.object);
    d.setText(VFont::kSizeId, "big");
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.setText(VFont::kSizeId, "14");
    d.click(IDOK);
    return d.answer();
  });
  EXPECT_TRUE(font.query(nullptr));
  // One entry means that "big" was refused once and "14" passed without a box.
  EXPECT_EQ(boxes, std::vector<std::string>{"The size must be a whole number of points from 1 to 1000."});
  EXPECT_EQ(font.points(), 14);
}

}  // namespace
