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
  UINT all = 0;
  int listIndex = -1;
  std::string listText;
  int okCalls = 0;
  int changes = 0;
  int killFocus = 0;
};

INT_PTR orderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* order = reinterpret_cast<Order*>(GetWindowLongPtr(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtr(h, DWLP_USER, lp);
      for (const char* s : {"Weekly", "Daily", "Monthly"}) SendDlgItemMessage(h, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      for (const char* s : {"Bars", "Lines"}) SendDlgItemMessage(h, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessage(h, IDC_COMBO, CB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_NAME && HIWORD(wp) == EN_CHANGE) ++order->changes;
      if (LOWORD(wp) == IDC_NAME && HIWORD(wp) == EN_KILLFOCUS) ++order->killFocus;
      if (LOWORD(wp) == IDOK) {
        ++order->okCalls;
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
      EXPECT_TRUE(d->savePng(png));
      EXPECT_TRUE(d->click(IDOK));
      EXPECT_TRUE(d->ended());
      return d->answer();
    });
    answer = DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_ORDER), nullptr, orderProc, reinterpret_cast<LPARAM>(&order));
  }
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(captions, std::vector<std::string>{"Order"});
  EXPECT_EQ(order.okCalls, 2);
  EXPECT_EQ(order.name, "IBM");
  EXPECT_EQ(order.all, BST_CHECKED);
  EXPECT_EQ(order.listIndex, 1);
  EXPECT_EQ(order.listText, "Monthly");
  EXPECT_GE(order.changes, 1);
  EXPECT_GE(order.killFocus, 1);  // the focus left the name for the check box
  EXPECT_TRUE(notBlank(png));
}

namespace {

// The radio dialog: OK ends it with the checked button's id.
INT_PTR radiosProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    for (int id : {IDC_POINTS, IDC_PERCENT, IDC_TICKS})
      if (IsDlgButtonChecked(h, id)) EndDialog(h, id);
    if (IsWindowVisible(h)) EndDialog(h, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    EndDialog(h, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST(Dialog, TheKeyboardMovesThroughTabStopsGroupsAndAccessKeys) {
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    // The first tab stop has the focus: the first radio button.
    EXPECT_EQ(d->focus(), d->item(IDC_POINTS));
    // Arrows move within the group and check as they go.
    d->key(VK_RIGHT);
    EXPECT_EQ(d->focus(), d->item(IDC_PERCENT));
    EXPECT_EQ(d->checked(IDC_PERCENT), BST_CHECKED);
    // Tab leaves the group for the edit, whose text is selected.
    d->key(VK_TAB);
    EXPECT_EQ(d->focus(), d->item(IDC_AMOUNT));
    d->key(VK_TAB);
    EXPECT_EQ(d->focus(), d->item(IDOK));
    // An access key clicks its button.
    MSG alt{d->focus(), WM_SYSCHAR, 't', 1, 0, {0, 0}};
    IsDialogMessage(d->hwnd(), &alt);
    EXPECT_EQ(d->checked(IDC_TICKS), BST_CHECKED);
    EXPECT_EQ(d->checked(IDC_PERCENT), BST_UNCHECKED);
    d->key(VK_RETURN);
    return d->answer();
  });
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_RADIOS), nullptr, radiosProc, 0), IDC_TICKS);
  // Esc is Cancel.
  ScopedModalResponder esc([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    d->key(VK_ESCAPE);
    return d->answer();
  });
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_RADIOS), nullptr, radiosProc, 0), IDCANCEL);
}

// FALSE from WM_INITDIALOG: the procedure has placed the focus, and the
// dialog keeps it there once it shows; TRUE gives it to the first tab stop.
INT_PTR focusOkProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_INITDIALOG) return FALSE;
  if (!lp) return TRUE;
  SetFocus(GetDlgItem(h, IDOK));
  return FALSE;
}

TEST(Dialog, WhereTheProcedurePutsTheFocusAtTheStartItStays) {
  struct Case {
    LPARAM placesFocus;
    int focused;
  } cases[] = {{1, IDOK}, {0, IDC_POINTS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    int focused = 0;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      d->pump();
      focused = GetDlgCtrlID(d->focus());
      d->end(IDCANCEL);
      return d->answer();
    });
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_RADIOS), nullptr, focusOkProc, c.placesFocus), IDCANCEL);
    EXPECT_EQ(focused, c.focused);
  }
}

TEST(Dialog, ATemplateNamingAnUnknownClassMakesNoDialog) {
  ScopedModalResponder responder([](const ModalRequest&) -> INT_PTR {
    ADD_FAILURE() << "no dialog should run";
    return 0;
  });
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_MISSING_CLASS), nullptr, orderProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4321), nullptr, orderProc, 0), -1);
}

TEST(Dialog, NumbersInItemsAndDialogUnits) {
  HWND h = CreateDialogParam(nullptr, MAKEINTRESOURCE(IDD_RADIOS), nullptr, radiosProc, 0);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  };
  const Case cases[] = {
      {"42", FALSE, TRUE, 42},          {"  -7 ", TRUE, TRUE, static_cast<UINT>(-7)},
      {"-7", FALSE, FALSE, 0},          {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},  {"2147483648", TRUE, FALSE, 0},
      {"12a", FALSE, FALSE, 0},         {"", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SetDlgItemText(h, IDC_AMOUNT, c.text);
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(h, IDC_AMOUNT, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(h, IDC_AMOUNT, static_cast<UINT>(-12), TRUE);
  char buf[16];
  GetDlgItemText(h, IDC_AMOUNT, buf, sizeof buf);
  EXPECT_STREQ(buf, "-12");
  const SIZE base = platform::dialogBaseUnitsOf(reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0)));
  RECT r{4, 8, 8, 16};
  ASSERT_TRUE(MapDialogRect(h, &r));
  EXPECT_EQ(r.left, base.cx);
  EXPECT_EQ(r.right, 2 * base.cx);
  EXPECT_EQ(r.top, base.cy);
  EXPECT_EQ(r.bottom, 2 * base.cy);
  EXPECT_EQ(GetNextDlgTabItem(h, GetDlgItem(h, IDOK), FALSE), GetDlgItem(h, IDC_POINTS));
  EXPECT_EQ(GetNextDlgTabItem(h, GetDlgItem(h, IDC_POINTS), TRUE), GetDlgItem(h, IDOK));
  DestroyWindow(h);
}

namespace {

// The dialog that drives itself through the real loops: it clicks Ask,
// which asks a real message box; a message posted before the box opens
// answers it with a key, as a user would.
struct Drive {
  int boxAnswer = 0;
  int depthSeen = 0;
};
Drive drive;

INT_PTR nestedProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      PostMessage(h, WM_APP, 0, 0);
      return TRUE;
    case WM_APP:
      SendDlgItemMessage(h, IDC_ASK, BM_CLICK, 0, 0);
      return TRUE;
    case WM_APP + 1: {
      // The box is up: its default button has the focus.
      drive.depthSeen = platform::modalDepth();
      HWND f = GetFocus();
      PostMessage(f, WM_KEYDOWN, VK_RIGHT, 1);
      PostMessage(f, WM_KEYDOWN, VK_RETURN, 1);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_ASK) {
        PostMessage(h, WM_APP + 1, 0, 0);
        drive.boxAnswer = MessageBox(h, "Keep the changes?", "Ask", MB_YESNOCANCEL | MB_ICONQUESTION);
        EndDialog(h, IDOK);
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

}  // namespace

TEST(Dialog, TheRealLoopsNestAndAMessageBoxIsADialogOfItsOwn) {
  drive = Drive{};
  // No responder: the window layer's handler runs both loops.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_NESTED), nullptr, nestedProc, 0), IDOK);
  EXPECT_EQ(drive.depthSeen, 2);
  // Yes had the focus; the right arrow moved it to No.
  EXPECT_EQ(drive.boxAnswer, IDNO);
}

TEST(Dialog, AResponderAnswersMessageBoxesAndTheNestedDialogSeesItsDepth) {
  std::vector<int> depths;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    depths.push_back(r.depth);
    if (r.kind == ModalKind::MessageBox) {
      EXPECT_EQ(r.text, "Keep the changes?");
      EXPECT_EQ(r.style & MB_TYPEMASK, MB_YESNOCANCEL);
      return IDYES;
    }
    auto* d = static_cast<DialogSession*>(r.object);
    d->pump();  // the dialog's own posted message clicks Ask
    return d->answer();
  });
  drive = Drive{};
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_NESTED), nullptr, nestedProc, 0), IDOK);
  EXPECT_EQ(depths, (std::vector<int>{1, 2}));
  EXPECT_EQ(drive.boxAnswer, IDYES);
}

// Units are kept per font description: a handle freed and made again for
// another size, and the stock font, each give what their own letters measure.
TEST(Dialog, DialogUnitsFollowTheFontAHandleNamesNow) {
  auto measured = [](HFONT f) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    const SIZE s = platform::dialogBaseUnitsOn(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
  };
  auto font = [](int height) {
    return CreateFont(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
  };
  HFONT small = font(10);
  const SIZE a = platform::dialogBaseUnitsOf(small);
  EXPECT_EQ(a.cx, measured(small).cx);
  EXPECT_EQ(a.cy, measured(small).cy);
  DeleteObject(small);
  HFONT large = font(30);
  for (int twice = 0; twice < 2; ++twice) {
    const SIZE b = platform::dialogBaseUnitsOf(large);
    EXPECT_EQ(b.cx, measured(large).cx);
    EXPECT_EQ(b.cy, measured(large).cy);
    EXPECT_GT(b.cy, a.cy);
  }
  DeleteObject(large);
  const SIZE stock = platform::dialogBaseUnitsOf(nullptr);
  const SIZE direct = measured(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_EQ(stock.cx, direct.cx);
  EXPECT_EQ(stock.cy, direct.cy);
}
