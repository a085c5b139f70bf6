// Dialogs of the class library, run through the modal hook: built in code
// and from a template, with their controls' call-backs; a message box and
// a modal inside a modal; the small modal dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/vclwin/vselect.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/commdlg.h"
#include "support/test_env.h"
#include "platform/wincore/window_image.h"

// After the class library: Qt's keywords would clash with its names.
#include <QImage>

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

// Runs dialogs to their end with nobody at the screen and checks what their call-backs left
// behind. A responder has to be in place before modal() is called; it then receives each modal
// request, works the controls through a DialogSession, and its answer comes back as the result of
// modal(). Message boxes go to the same responder but are answered with a button id alone. One
// dialog takes its controls from a template by id and another makes them in code. One test sets no
// responder and drives the real loop with messages posted beforehand.
constexpr int IDD_ORDER = 200;
constexpr int IDC_NAME = 1001;
constexpr int IDC_ALL = 1002;
constexpr int IDC_LIST = 1003;
constexpr int IDC_ASK = 1004;

// A dialog of the template, its controls bound by id; its OK reads them.
class OrderDlg : public VDialog {
 public:
  // The template's controls already exist once the base constructor is done, so these objects only
  // bind to them by id. The OK button gets no object here, which is why ok is later called with a
  // null button.
  explicit OrderDlg(VWindow* parent) : VDialog(IDD_ORDER, parent) {
    name = new VEditLine(IDC_NAME, this);
    all = new VCheckBox(IDC_ALL, this);
    list = new VListBox(IDC_LIST, this);
    ask = new VPushButton(IDC_ASK, this);
    ask->uponClick(this, &OrderDlg::askClicked);
    for (const char* s : {"Daily", "Weekly", "Monthly"}) list->appendString(s);
  }
  // The control objects go before the VDialog part of this object does. The casts give the list
  // one element type, which the loop needs.
  ~OrderDlg() override {
    for (VWindow* c : {static_cast<VWindow*>(name), static_cast<VWindow*>(all), static_cast<VWindow*>(list),
                       static_cast<VWindow*>(ask)})
      delete c;
  }
  // Copies the controls into plain fields, which the test can read after the dialog has ended. It
  // runs on each OK, also on one that is refused.
  bool ok(VButton* button) override {
    ++okCalls;
    okButton = button;
    gotName = name->getText().str();
    gotAll = all->isChecked();
    gotIndex = list->selectedItem();
    // Returning without calling VDialog::ok leaves the modal run going.
    if (gotName.empty()) return true;  // stays open
    return VDialog::ok(button);
  }
  bool askClicked(VButton*) {
    // Opens a second modal inside this dialog's own and returns only when that is answered.
    answer = VYesNo::ask(this, "Replace the order?", "Order");
    return true;
  }
  VEditLine* name;
  VCheckBox* all;
  VListBox* list;
  VPushButton* ask;
  int okCalls = 0;
  VButton* okButton = nullptr;
  std::string gotName;
  bool gotAll = false;
  int gotIndex = -1;
  bool answer = false;
};

// A dialog built in code as the program's small dialogs are.
class MethodDlg : public VDialog {
 public:
  // The group must exist before its radio buttons, as it is their parent and their fractions are
  // of its area, not the dialog's. Their order of creation sets their index: points is 0, percent
  // is 1.
  explicit MethodDlg(VWindow* parent) : VDialog(VFrame::dialogUnits(61, 17, 204, 95), parent) {
    putText("Zig Zag");
    prompt = new VTextBox(VFrame::fractions(0.0392f, 0.0421f, 0.4559f, 0.1895f), this, "Enter the amount :");
    amount = new VEditLine(VFrame::fractions(0.5294f, 0.0526f, 0.4069f, 0.1579f), this);
    group = new VExclusiveGroup(VFrame::fractions(0.0441f, 0.2632f, 0.8971f, 0.4000f), this, "Method");
    points = new VRadioButton(VFrame::fractions(0.5464f, 0.3243f, 0.2131f, 0.3784f), group, "P&oints");
    percent = new VRadioButton(VFrame::fractions(0.0437f, 0.3243f, 0.2842f, 0.4054f), group, "&Percent");
    okButton = new VPushButton(VFrame::fractions(0.1275f, 0.7895f, 0.1961f, 0.1474f), this, "OK", true);
    cancelButton = new VPushButton(VFrame::fractions(0.4020f, 0.7895f, 0.1961f, 0.1474f), this, "Cancel");
    okButton->uponClick(this, &MethodDlg::okClicked);
    // Cancel ends the run directly, so value and method stay as they were and no result is set.
    cancelButton->uponClick(this, &VDialog::endModal);
    setFontForControls(dialogFont());
  }
  // The radio buttons are deleted before the group that is their parent.
  ~MethodDlg() override {
    delete points;
    delete percent;
    delete group;
    delete prompt;
    delete amount;
    delete okButton;
    delete cancelButton;
  }
  // Only this path sets the result to 1, so a caller can tell OK from a cancelled run, which gives
  // 0.
  bool okClicked(VButton*) {
    value = amount->getText().str();
    method = group->selection();
    setModalResult(1);
    return endModal();
  }
  VTextBox* prompt;
  VEditLine* amount;
  VExclusiveGroup* group;
  VRadioButton* points;
  VRadioButton* percent;
  VPushButton* okButton;
  VPushButton* cancelButton;
  std::string value;
  int method = -1;
};

// Takes the top left pixel as background and wants more than one pixel in fifty to differ: for 200
// by 100 that is over 400. A picture that can't be loaded counts as blank.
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

TEST(VDialog, FromATemplateTheResponderFillsItInAndOkReadsTheControls) {
  OrderDlg dlg(nullptr);
  ASSERT_NE(dlg.hwnd(), nullptr);
  const std::string png = zevtest::artifactDir() + "/vcl_order_dialog.png";
  std::vector<std::string> seen;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    seen.push_back(std::string(platform::modalKindName(r.kind)) + ":" + r.caption);
    // A message box is answered by the return value alone. This must come before the cast below,
    // which holds only for dialogs.
    if (r.kind == ModalKind::MessageBox) return IDYES;
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->client, &dlg);
    EXPECT_STREQ(d->clientKind, "VDialog");
    EXPECT_TRUE(d->click(IDOK));  // no name yet: the dialog stays
    EXPECT_FALSE(d->ended());
    EXPECT_TRUE(d->setText(IDC_NAME, "IBM"));
    EXPECT_TRUE(d->check(IDC_ALL));
    // Rows count from 0, so this is "Monthly".
    EXPECT_TRUE(d->select(IDC_LIST, 2));
    // A modal inside the modal: the button asks a question.
    EXPECT_TRUE(d->click(IDC_ASK));
    // The question was opened and answered within the click, so only the order dialog is still
    // running.
    EXPECT_EQ(platform::modalDepth(), 1);
    EXPECT_TRUE(d->savePng(png));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  EXPECT_EQ(dlg.modal(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog:Order", "message box:Order"}));
  // The first OK was refused for want of a name, the second ended the dialog.
  EXPECT_EQ(dlg.okCalls, 2);
  EXPECT_EQ(dlg.okButton, nullptr);  // the OK button has no call-back: ok gets no button
  EXPECT_EQ(dlg.gotName, "IBM");
  EXPECT_TRUE(dlg.gotAll);
  EXPECT_EQ(dlg.gotIndex, 2);
  EXPECT_TRUE(dlg.answer);
  EXPECT_FALSE(dlg.isModal());
  EXPECT_TRUE(notBlank(png));
}

TEST(VDialog, BuiltInCodeItsCallBacksAndGroupsWork) {
  MethodDlg dlg(nullptr);
  ASSERT_NE(dlg.hwnd(), nullptr);
  EXPECT_EQ(dlg.group->count(), 2);
  EXPECT_EQ(dlg.group->indexOf(dlg.percent), 1);
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->caption(), "Zig Zag");
    EXPECT_TRUE(d->setText(dlg.amount->id(), "2.5"));
    // The percent button is inside the group: clicked through the group.
    SendMessage(dlg.percent->hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(dlg.group->selection(), 1);
    // Choosing points must clear percent, and it leaves index 0 as the method that OK reads below.
    SendMessage(dlg.points->hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(dlg.percent->isChecked());
    EXPECT_TRUE(d->savePng(zevtest::artifactDir() + "/vcl_code_dialog.png"));
    // The default button wears the dark frame.
    RECT br{0, 0, 0, 0};
    GetWindowRect(dlg.okButton->hwnd(), &br);
    // A point on the button's top row, 5 pixels in to miss the corner. It is turned from screen to
    // client coordinates because the pixel is read relative to the dialog.
    POINT top{br.left + 5, br.top};
    ScreenToClient(dlg.hwnd(), &top);
    EXPECT_EQ(platform::readScreenPixel(dlg.hwnd(), top.x, top.y), RGB(0, 0, 0));

    // Enter presses the default button.
    d->key(VK_RETURN);
    return d->answer();
  });
  EXPECT_EQ(dlg.modal(), 1);
  EXPECT_EQ(dlg.value, "2.5");
  EXPECT_EQ(dlg.method, 0);
}

TEST(VDialog, EscapeAndTheCloseBoxCancel) {
  int runs = 0;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    // The first run ends by Escape, the second by the close box.
    if (++runs == 1) d->key(VK_ESCAPE);
    else SendMessage(d->hwnd(), WM_CLOSE, 0, 0);
    return d->answer();
  });
  MethodDlg dlg(nullptr);
  EXPECT_EQ(dlg.modal(), 0);
  // The same object is run again, so ending a dialog must leave its window and controls usable.
  EXPECT_EQ(dlg.modal(), 0);
  EXPECT_EQ(runs, 2);
  // Still empty because okClicked never ran.
  EXPECT_TRUE(dlg.value.empty());
}

TEST(VDialog, TheRealModalLoopRunsUntilTheDialogEnds) {
  // No responder: the window layer's own loop runs the dialog; what the
  // dialog posts to itself drives it.
  class SelfDriven : public VDialog {
   public:
    SelfDriven() : VDialog(VFrame::dialogUnits(0, 0, 120, 60), nullptr) {
      button = new VPushButton(VFrame::dialogUnits(10, 10, 50, 14), this, "Go", true);
      button->uponClick(this, &SelfDriven::go);
    }
    ~SelfDriven() override { delete button; }
    bool go(VButton*) {
      // A message box inside, driven by a key posted to it once it is up.
      PostMessage(hwnd(), WM_APP, 0, 0);
      // MessageBox returns only when answered, so the message above has to be in the queue first.
      // The box's own loop then delivers it to winDispatch below.
      boxAnswer = MessageBox(hwnd(), "Sure?", "Go", MB_YESNO);
      setModalResult(7);
      return endModal();
    }
    bool winDispatch(UINT msg, WPARAM, LPARAM) override {
      if (msg != WM_APP) return false;
      // While the box is up it is the active window, not this dialog. Without that check the keys
      // could go to the dialog's own control.
      HWND box = GetActiveWindow();
      // The key goes to whichever control of the box has the focus, and N stands for its No
      // button.
      if (box && box != hwnd()) PostMessage(GetFocus(), WM_KEYDOWN, 'N', 1), PostMessage(GetFocus(), WM_CHAR, 'n', 1);
      return true;
    }
    VPushButton* button;
    int boxAnswer = 0;
  };
  SelfDriven dlg;
  // These wait in the queue until modal() starts its loop; space down and up then press the
  // button, which calls go.
  PostMessage(dlg.button->hwnd(), WM_KEYDOWN, VK_SPACE, 1);
  PostMessage(dlg.button->hwnd(), WM_KEYUP, VK_SPACE, 0xC0000001);
  // 7 is neither the 1 of OK nor the 0 of a cancelled run, so it can only have come from
  // setModalResult.
  EXPECT_EQ(dlg.modal(), 7);
  EXPECT_EQ(dlg.boxAnswer, IDNO);
}

TEST(VSelect, InputListChoiceAndQuestionsAnswerThroughTheHook) {
  std::vector<ModalKind> kinds;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    kinds.push_back(r.kind);
    if (r.kind == ModalKind::MessageBox) return IDNO;
    auto* d = static_cast<DialogSession*>(r.object);
    if (r.kind == ModalKind::Input) {
      EXPECT_EQ(d->text(VInput::kPromptId), "Cycle length:");
      EXPECT_EQ(d->text(VInput::kTextId), "30");
      // Typed over the "30" that the caller passed in; the new text comes back through the same
      // variable.
      EXPECT_TRUE(d->setText(VInput::kTextId, "42"));
      EXPECT_TRUE(d->click(IDOK));
    } else if (r.kind == ModalKind::ListSelect) {
      EXPECT_EQ(d->items(VListSelect::kListId), (std::vector<std::string>{"English", "Deutsch"}));
      // A double click both picks the row and ends the dialog, with no OK needed.
      EXPECT_TRUE(d->doubleClick(VListSelect::kListId, 1));
    }
    return d->answer();
  });
  VString text("30");
  EXPECT_TRUE(VInput::dialog(nullptr, "Cycle length:", text, "Cycles"));
  EXPECT_EQ(text, "42");
  EXPECT_EQ(VListSelect::dialog(nullptr, "Select Language", std::vector<std::string>{"English", "Deutsch"}), 1);
  EXPECT_FALSE(VYesNo::ask(nullptr, "Delete?"));
  // Each helper opened exactly one modal, of its own kind and in this order.
  EXPECT_EQ(kinds, (std::vector<ModalKind>{ModalKind::Input, ModalKind::ListSelect, ModalKind::MessageBox}));
}

TEST(VSelect, TheFileSelectionUsesTheOneFileDialog) {
  zevtest::TempDir dir;
  dir.write("export/list.txt", "x");
  char saved[4096];
  // A file dialog can change the process's current directory, which other tests share, so it is
  // noted here and restored at the end.
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::FileChooser);
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->caption(), "Export");
    // The filter text is pairs of label and pattern split by bars; only the labels are shown.
    EXPECT_EQ(d->items(cmb1), (std::vector<std::string>{"Text files (*.txt)", "All files"}));
    EXPECT_EQ(d->items(lst1), (std::vector<std::string>{"list.txt"}));
    // Typed in capitals on purpose: the path returned below must carry the name as it is on disk,
    // "list.txt".
    EXPECT_TRUE(d->setText(edt1, "LIST.TXT"));
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  VPathString chosen;
  EXPECT_TRUE(VFileSelect::openCommonDlg(nullptr, chosen, dir.file("export").c_str(), "*.TXT",
                                         "Text files (*.txt)|*.txt|All files|*.*|", "Export"));
  EXPECT_EQ(chosen.str(), dir.file("export") + "/list.txt");
  ASSERT_EQ(chdir(saved), 0);
}
