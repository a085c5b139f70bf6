// Dialogs from templates run through the modal hook: a responder fills them
// in and presses their buttons; the real modal loop answers keys; message
// boxes are dialogs of their own; modals nest.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "ids.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// What the order dialog's OK handler read from its controls.
struct Order {
  std::string name;
  // The button state as IsDlgButtonChecked returns it, compared with BST_CHECKED, not a plain
  // bool.
  UINT all = 0;
  // -1 is also what LB_GETCURSEL answers when nothing is selected.
  int listIndex = -1;
  std::string listText;
  int okCalls = 0;
  int changes = 0;
  int killFocus = 0;
};

// The caller's Order arrives in lp of WM_INITDIALOG and is kept in DWLP_USER, from where later
// messages fetch it. During WM_INITDIALOG itself the fetched pointer is not set yet, so that
// branch works from lp.
INT_PTR orderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* order = reinterpret_cast<Order*>(GetWindowLongPtr(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored before the controls are filled, so that a notification they send meanwhile finds
      // its Order.
      SetWindowLongPtr(h, DWLP_USER, lp);
      // The names go in unsorted on purpose: the test expects the list to hold Daily, Monthly,
      // Weekly, which makes Monthly index 1.
      for (const char* s : {"Weekly", "Daily", "Monthly"}) SendDlgItemMessage(h, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      for (const char* s : {"Bars", "Lines"}) SendDlgItemMessage(h, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessage(h, IDC_COMBO, CB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_NAME && HIWORD(wp) == EN_CHANGE) ++order->changes;
      if (LOWORD(wp) == IDC_NAME && HIWORD(wp) == EN_KILLFOCUS) ++order->killFocus;
      if (LOWORD(wp) == IDOK) {
        // Counted before the name is looked at, so a refused OK counts as well.
        ++order->okCalls;
        // The buffer serves the name and the list text. GetDlgItemText cuts the name to 63
        // characters, but LB_GETTEXT is given no size, so a list string must fit with its
        // terminator.
        char buf[64];
        GetDlgItemText(h, IDC_NAME, buf, sizeof buf);
        order->name = buf;
        order->all = IsDlgButtonChecked(h, IDC_ALL);
        order->listIndex = static_cast<int>(SendDlgItemMessage(h, IDC_LIST, LB_GETCURSEL, 0, 0));
        if (order->listIndex >= 0) {
          SendDlgItemMessage(h, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(order->listIndex), reinterpret_cast<LPARAM>(buf));
          order->listText = buf;
        }
        // An empty name keeps the dialog open.
        if (!order->name.empty()) EndDialog(h, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(h, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Counts the pixels that differ from the top left one and wants more than a fiftieth of them: a
// picture of 100 by 50 needs over 100. A file that does not load counts as blank.
bool notBlank(const std::string& png) {
  QImage img(QString::fromStdString(png));
  if (img.isNull()) return false;
  const QRgb first = img.pixel(0, 0);
  int other = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != first) ++other;
  return other > img.width() * img.height() / 50;
}

}  // namespace

TEST(Dialog, ResponderFillsTheTemplateAndPressesOk) {
  Order order;
  std::vector<std::string> captions;
  const std::string png = zevtest::artifactDir() + "/order_dialog.png";
  INT_PTR answer = 0;
  {
    // The responder runs inside DialogBoxParam, in place of a user. It returns a value, so it
    // checks with EXPECT: the ASSERT macros return without one and would not compile here.
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      EXPECT_EQ(r.kind, ModalKind::Dialog);
      captions.push_back(r.caption);
      auto* d = static_cast<DialogSession*>(r.object);
      EXPECT_TRUE(DialogSession::isSession(d));
      // OK with an empty name: the handler refuses and the dialog stays.
      EXPECT_TRUE(d->click(IDOK));
      EXPECT_FALSE(d->ended());
      EXPECT_TRUE(d->setText(IDC_NAME, "IBM"));
      EXPECT_TRUE(d->check(IDC_ALL));
      EXPECT_EQ(d->items(IDC_LIST), (std::vector<std::string>{"Daily", "Monthly", "Weekly"}));
      EXPECT_TRUE(d->selectString(IDC_LIST, "Monthly"));
      // The picture is taken before the second OK, while the dialog is still open and filled in.
      EXPECT_TRUE(d->savePng(png));
      EXPECT_TRUE(d->click(IDOK));
      EXPECT_TRUE(d->ended());
      // What the responder returns is what DialogBoxParam hands to its caller.
      return d->answer();
    });
    answer = DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_ORDER), nullptr, orderProc, reinterpret_cast<LPARAM>(&order));
  }
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(captions, std::vector<std::string>{"Order"});
  // One OK refused for the empty name and one accepted; the values checked below were read by the
  // second.
  EXPECT_EQ(order.okCalls, 2);
  EXPECT_EQ(order.name, "IBM");
  EXPECT_EQ(order.all, BST_CHECKED);
  EXPECT_EQ(order.listIndex, 1);
  EXPECT_EQ(order.listText, "Monthly");
  EXPECT_GE(order.changes, 1);
  EXPECT_GE(order.killFocus, 1);  // the focus left the name for the check box
  EXPECT_TRUE(notBlank(png));
}
