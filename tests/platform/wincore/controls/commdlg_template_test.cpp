// The file dialog and the colour chooser in the old form that the chart
// dialogs use: the test's own templates replace the whole dialog, a hook of
// the test's own works the numbered controls (the hidden file list mirrored
// into a list of its own by index, posted refreshes, OK taken or let
// through, F1, a posted IDABORT), and a responder drives each as a user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commdlg_ids.h"
#include "platform/base/dirs.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/commdlg.h"
#include "support/pictures.h"
#include "support/test_env.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
using platform::ScopedModalResponder;

namespace {

constexpr UINT kRefresh = WM_USER + 1000;
constexpr char kFilter[] = "Charts (*.CHT)\0*.CHT\0All (*.*)\0*.*\0";

std::vector<std::string> listed(HWND list) {
  std::vector<std::string> out;
  const auto n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[512] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.emplace_back(buf);
  }
  return out;
}

// What the hook saw and how it answers OK.
struct FileHook {
  // TakeFolder: as a folder picker, OK with no folder chosen takes the
  // folder shown and ends the dialog with a posted IDABORT.
  enum class Ok { Pass, Refuse, EndItself, TakeFolder } ok = Ok::Pass;
  std::string folderTaken;
  const OPENFILENAME* record = nullptr;
  LPARAM custom = 0;
  std::vector<std::string> atInit;  // the hidden list when WM_INITDIALOG came
  std::vector<std::vector<std::string>> refreshes;  // the hidden list at each posted refresh
  int oks = 0;
  std::vector<int> selectedAtOk;  // of the own list
  int helps = 0;
  int helpControl = 0;
};
FileHook g_file;

// Line i of the own list describes file i of the hidden list.
void mirror(HWND h) {
  HWND own = GetDlgItem(h, IDC_DESCRIPTIONS);
  SendMessage(own, WM_SETREDRAW, FALSE, 0);
  SendMessage(own, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : listed(GetDlgItem(h, lst1))) {
    const std::string line = "chart " + name;
    SendMessage(own, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessage(own, WM_SETREDRAW, TRUE, 0);
}

UINT_PTR fileHook(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* o = reinterpret_cast<OPENFILENAME*>(lp);
      g_file.record = o;
      g_file.custom = o->lCustData;
      o->lCustData = 0;
      ShowWindow(GetDlgItem(h, lst1), SW_HIDE);
      SendDlgItemMessage(h, IDC_DESCRIPTION, EM_LIMITTEXT, 255, 0);
      g_file.atInit = listed(GetDlgItem(h, lst1));
      mirror(h);
      return 1;
    }
    case kRefresh:
      g_file.refreshes.push_back(listed(GetDlgItem(h, lst1)));
      mirror(h);
      return 1;
    case WM_HELP:
      ++g_file.helps;
      g_file.helpControl = reinterpret_cast<HELPINFO*>(lp)->iCtrlId;
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      // The dialog updates its own lists first; the refresh comes after.
      if ((id == cmb1 && code == CBN_SELCHANGE) || (id == cmb2 && code == CBN_SELCHANGE) ||
          (id == lst2 && code == LBN_DBLCLK)) {
        PostMessage(h, kRefresh, 0, 0);
        return 0;
      }
      if (id == IDC_DESCRIPTIONS && code == LBN_SELCHANGE) {
        const auto i = static_cast<int>(SendDlgItemMessage(h, IDC_DESCRIPTIONS, LB_GETCARETINDEX, 0, 0));
        const std::vector<std::string> names = listed(GetDlgItem(h, lst1));
        if (i >= 0 && i < static_cast<int>(names.size())) SetDlgItemText(h, edt1, names[static_cast<size_t>(i)].c_str());
        return 1;
      }
      if (id == IDC_GIVE_UP) {
        PostMessage(h, WM_COMMAND, IDABORT, 0);
        return 1;
      }
      if (id == IDOK) {
        ++g_file.oks;
        const auto n = static_cast<int>(SendDlgItemMessage(h, IDC_DESCRIPTIONS, LB_GETSELCOUNT, 0, 0));
        g_file.selectedAtOk.assign(static_cast<size_t>(std::max(0, n)), -1);
        if (n > 0)
          SendDlgItemMessage(h, IDC_DESCRIPTIONS, LB_GETSELITEMS, static_cast<WPARAM>(n),
                             reinterpret_cast<LPARAM>(g_file.selectedAtOk.data()));
        if (g_file.ok == FileHook::Ok::Refuse) return 1;
        if (g_file.ok == FileHook::Ok::EndItself) {
          EndDialog(h, IDOK);
          return 1;
        }
        if (g_file.ok == FileHook::Ok::TakeFolder) {
          if (SendDlgItemMessage(h, lst2, LB_GETCURSEL, 0, 0) >= 0) {
            PostMessage(h, kRefresh, 0, 0);
            return 0;  // the dialog opens the folder chosen
          }
          char shown[1024] = {};
          GetDlgItemText(h, stc1, shown, sizeof shown);
          g_file.folderTaken = shown;
          PostMessage(h, WM_COMMAND, IDABORT, 42);
          return 1;
        }
        return 0;
      }
      return 0;
    }
    default:
      return 0;
  }
}

class TemplateFileDialog : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    char buf[4096];
    saved_ = getcwd(buf, sizeof buf) ? buf : "/";
    for (const char* name : {"a.CHT", "b.CHT", "x.cht", "notes.txt", "Old/d.CHT"}) tmp.write("charts/" + std::string(name), "x");
    folder_ = tmp.file("charts");
    g_file = FileHook{};
  }
  void TearDown() override {
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    IsolatedTest::TearDown();
  }
  OPENFILENAME record(DWORD flags) {
    OPENFILENAME o{};
    o.lStructSize = 76;  // the record without the later fields, as the chart dialogs fill it
    o.hInstance = GetModuleHandle(nullptr);
    o.lpstrFilter = kFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file_;
    o.nMaxFile = sizeof file_;
    o.lpstrFileTitle = title_;
    o.nMaxFileTitle = sizeof title_;
    o.lpstrInitialDir = folder_.c_str();
    o.Flags = flags | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY;
    o.lCustData = 4711;
    o.lpfnHook = fileHook;
    o.lpTemplateName = "TEST_FILE_DLG";
    return o;
  }
  std::string saved_;
  std::string folder_;
  char file_[256] = {};
  char title_[256] = {};
};

}  // namespace

TEST_F(TemplateFileDialog, TheHookMirrorsTheHiddenListAndOkGivesTheFullPath) {
  OPENFILENAME o = record(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::FileChooser);
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->caption(), "Choose a chart");
    EXPECT_FALSE(d->visible(lst1));
    EXPECT_EQ(d->items(cmb1), (std::vector<std::string>{"Charts (*.CHT)", "All (*.*)"}));
    EXPECT_EQ(d->items(IDC_DESCRIPTIONS), (std::vector<std::string>{"chart a.CHT", "chart b.CHT", "chart x.cht"}));
    // The other type lists again; the posted refresh sees the new list.
    EXPECT_TRUE(d->select(cmb1, 1));
    d->pump();
    EXPECT_EQ(g_file.refreshes.back(), (std::vector<std::string>{"a.CHT", "b.CHT", "notes.txt", "x.cht"}));
    EXPECT_EQ(d->items(IDC_DESCRIPTIONS).size(), 4u);
    // Back to the charts the way the save hook does it: the entry chosen and
    // the notification sent without the combo's window.
    SendDlgItemMessage(d->hwnd(), cmb1, CB_SETCURSEL, 0, 0);
    SendMessage(d->hwnd(), WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
    d->pump();
    EXPECT_EQ(g_file.refreshes.back(), (std::vector<std::string>{"a.CHT", "b.CHT", "x.cht"}));
    // Into the subfolder and back.
    EXPECT_EQ(d->items(lst2), (std::vector<std::string>{"[..]", "[Old]"}));
    EXPECT_TRUE(d->doubleClick(lst2, 1));
    d->pump();
    EXPECT_EQ(d->text(stc1), folder_ + "/Old");
    EXPECT_EQ(d->items(IDC_DESCRIPTIONS), std::vector<std::string>{"chart d.CHT"});
    EXPECT_TRUE(d->doubleClick(lst2, 0));
    d->pump();
    EXPECT_EQ(d->text(stc1), folder_);
    // A line of the own list names the file at its index.
    EXPECT_TRUE(d->select(IDC_DESCRIPTIONS, 0));
    EXPECT_EQ(d->text(edt1), "a.CHT");
    EXPECT_TRUE(d->click(IDOK));
    return d->answer();
  });
  ASSERT_TRUE(GetOpenFileName(&o));
  EXPECT_EQ(g_file.record, &o);
  EXPECT_EQ(g_file.custom, 4711);
  EXPECT_EQ(g_file.atInit, (std::vector<std::string>{"a.CHT", "b.CHT", "x.cht"}));
  EXPECT_EQ(g_file.refreshes.size(), 4u);
  EXPECT_EQ(g_file.oks, 1);
  EXPECT_EQ(std::string(file_), folder_ + "/a.CHT");
  EXPECT_EQ(std::string(title_), "a.CHT");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::path(folder_));
}

TEST_F(TemplateFileDialog, TheHooksAnswersDecideHowTheDialogEnds) {
  enum class Act { RefuseThenCancel, EndItself, GiveUp, Cancel, Help };
  struct Case {
    const char* what;
    FileHook::Ok ok;
    Act act;
    BOOL answer;
  };
  const Case cases[] = {
      {"a non-zero answer to OK keeps it open", FileHook::Ok::Refuse, Act::RefuseThenCancel, FALSE},
      {"EndDialog(IDOK) from the hook", FileHook::Ok::EndItself, Act::EndItself, TRUE},
      {"a posted IDABORT", FileHook::Ok::Pass, Act::GiveUp, FALSE},
      {"Cancel", FileHook::Ok::Pass, Act::Cancel, FALSE},
      {"F1, then Cancel", FileHook::Ok::Pass, Act::Help, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_file = FileHook{};
    g_file.ok = c.ok;
    std::memset(file_, 0, sizeof file_);
    OPENFILENAME o = record(OFN_FILEMUSTEXIST);
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      EXPECT_TRUE(d->setText(edt1, "b.CHT"));
      switch (c.act) {
        case Act::RefuseThenCancel:
          EXPECT_TRUE(d->click(IDOK));
          EXPECT_FALSE(d->ended());
          EXPECT_TRUE(d->click(IDOK));
          EXPECT_FALSE(d->ended());
          EXPECT_TRUE(d->click(IDCANCEL));
          break;
        case Act::EndItself:
          EXPECT_TRUE(d->click(IDOK));
          break;
        case Act::GiveUp:
          EXPECT_TRUE(d->click(IDC_GIVE_UP));
          EXPECT_FALSE(d->ended());  // posted: it ends when the loop runs it
          d->pump();
          break;
        case Act::Cancel:
          EXPECT_TRUE(d->click(IDCANCEL));
          break;
        case Act::Help:
          SetFocus(d->item(IDC_DESCRIPTION));
          d->key(VK_F1);
          EXPECT_FALSE(d->ended());
          EXPECT_TRUE(d->click(IDCANCEL));
          break;
      }
      EXPECT_TRUE(d->ended());
      return d->answer();
    });
    EXPECT_EQ(GetOpenFileName(&o), c.answer);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    if (c.act == Act::RefuseThenCancel) {
      EXPECT_EQ(g_file.oks, 2);
    }
    if (c.act == Act::Help) {
      EXPECT_EQ(g_file.helps, 1);
      EXPECT_EQ(g_file.helpControl, IDC_DESCRIPTION);
    } else {
      EXPECT_EQ(g_file.helps, 0);
    }
    // Only the dialog's own OK fills the record.
    EXPECT_STREQ(file_, "");
  }
}

TEST_F(TemplateFileDialog, ChecksAndFieldsOfTheTemplateHold) {
  // "File must exist": a missing name is refused with a message, the
  // dialog stays; the own list reports the lines chosen in it.
  {
    OPENFILENAME o = record(OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
    std::vector<std::string> boxes;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::MessageBox) {
        boxes.push_back(r.text);
        return IDOK;
      }
      auto* d = static_cast<DialogSession*>(r.object);
      const std::string longText(300, 'w');
      EXPECT_TRUE(d->setText(IDC_DESCRIPTION, longText));
      EXPECT_EQ(d->text(IDC_DESCRIPTION), longText.substr(0, 255));
      EXPECT_TRUE(d->setText(edt1, "missing.CHT"));
      EXPECT_TRUE(d->click(IDOK));
      EXPECT_FALSE(d->ended());
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(d->select(IDC_DESCRIPTIONS, 0));
      EXPECT_TRUE(d->select(IDC_DESCRIPTIONS, 2));
      EXPECT_EQ(d->selections(IDC_DESCRIPTIONS), (std::vector<int>{0, 2}));
      EXPECT_EQ(d->text(edt1), "x.cht");
      EXPECT_TRUE(d->click(IDOK));
      return d->answer();
    });
    ASSERT_TRUE(GetOpenFileName(&o));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("missing.CHT"), std::string::npos);
    EXPECT_EQ(g_file.selectedAtOk, (std::vector<int>{0, 2}));
    EXPECT_EQ(std::string(title_), "x.cht");
  }
  // The save dialog without the check takes a new name.
  {
    g_file = FileHook{};
    OPENFILENAME o = record(0);
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      EXPECT_TRUE(d->setText(edt1, "new.CHT"));
      EXPECT_TRUE(d->click(IDOK));
      return d->answer();
    });
    ASSERT_TRUE(GetSaveFileName(&o));
    EXPECT_EQ(std::string(file_), folder_ + "/new.CHT");
  }
  // Without an initial folder it starts in the system directory.
  {
    g_file = FileHook{};
    OPENFILENAME o = record(0);
    o.lpstrInitialDir = nullptr;
    std::memset(file_, 0, sizeof file_);
    char system[4096] = {};
    ASSERT_GT(GetSystemDirectory(system, sizeof system), 0u);
    ASSERT_EQ(std::string(system), platform::dirs::programDirectory());
    std::string shown;
    ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
      auto* d = static_cast<DialogSession*>(r.object);
      shown = d->text(stc1);
      EXPECT_TRUE(d->click(IDCANCEL));
      return d->answer();
    });
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(std::filesystem::path(shown), std::filesystem::path(system));
  }
}

namespace {

struct ColorHook {
  const CHOOSECOLOR* record = nullptr;
  LPARAM custom = 0;
  int oks = 0;
  int narrowedTo = 0;  // the window's width after WM_INITDIALOG
};
ColorHook g_color;

// As the chart's palette: narrowed at the start to end 7 pixels right of
// its own list, and OK applies without closing.
UINT_PTR colorHook(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* cc = reinterpret_cast<CHOOSECOLOR*>(lp);
    g_color.record = cc;
    g_color.custom = cc->lCustData;
    RECT window, list;
    GetWindowRect(h, &window);
    GetWindowRect(GetDlgItem(h, IDC_ELEMENTS), &list);
    g_color.narrowedTo = list.right + 7 - window.left;
    SetWindowPos(h, nullptr, 0, 0, g_color.narrowedTo, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    // The other half is a click away.
    EnableWindow(GetDlgItem(h, COLOR_MIX), TRUE);
    return 1;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    ++g_color.oks;
    return 1;
  }
  return 0;
}

// The middle of basic cell i (8 columns, 6 rows) in the grid's client area.
POINT basicCell(HWND grid, int i) {
  RECT r;
  GetClientRect(grid, &r);
  const int cw = r.right / 8, ch = r.bottom / 6;
  return POINT{(i % 8) * cw + cw / 2, (i / 8) * ch + ch / 2};
}

}  // namespace

TEST(TemplateColorChooser, TheHookShapesTheDialogTakesOkAndTheCustomColoursComeBackOnClose) {
  g_color = ColorHook{};
  COLORREF custom[16];
  for (auto& c : custom) c = RGB(255, 255, 255);
  CHOOSECOLOR cc{};
  cc.lStructSize = 36;
  cc.hInstance = GetModuleHandle(nullptr);
  cc.rgbResult = RGB(1, 2, 3);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_SHOWHELP | CC_ENABLEHOOK | CC_ENABLETEMPLATE;
  cc.lCustData = 1234;
  cc.lpfnHook = colorHook;
  cc.lpTemplateName = "TEST_COLOR_DLG";
  const COLORREF cell = platform::basicColors()[9];
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    EXPECT_EQ(r.kind, ModalKind::ColorChooser);
    auto* d = static_cast<DialogSession*>(r.object);
    EXPECT_EQ(d->caption(), "Chart colours");
    // Typed as a user types it, and read back so.
    EXPECT_TRUE(d->setText(COLOR_RED, "300"));
    EXPECT_EQ(d->text(COLOR_RED), "300");
    // A basic cell writes its red, green and blue into the fields.
    const POINT p = basicCell(d->item(COLOR_BOX1), 9);
    SendMessage(d->item(COLOR_BOX1), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessage(d->item(COLOR_BOX1), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(d->text(COLOR_RED), std::to_string(GetRValue(cell)));
    EXPECT_EQ(d->text(COLOR_GREEN), std::to_string(GetGValue(cell)));
    EXPECT_EQ(d->text(COLOR_BLUE), std::to_string(GetBValue(cell)));
    // OK is the hook's: the dialog stays.
    EXPECT_TRUE(d->click(IDOK));
    EXPECT_FALSE(d->ended());
    // Narrowed: the picture ends where the hook cut the window.
    RECT window, client;
    GetWindowRect(d->hwnd(), &window);
    GetClientRect(d->hwnd(), &client);
    EXPECT_EQ(window.right - window.left, g_color.narrowedTo);
    const std::string path = zevtest::artifactDir() + "/colour_chooser_narrowed.png";
    EXPECT_TRUE(d->savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    EXPECT_LE(pic.width, client.right);
    // The basic grid is in it, the colour field is not.
    RECT grid;
    GetWindowRect(d->item(COLOR_BOX1), &grid);
    MapWindowPoints(nullptr, d->hwnd(), reinterpret_cast<POINT*>(&grid), 2);
    EXPECT_TRUE(zevtest::holds(pic, grid, cell, 10));
    // The full dialog again, and a custom colour added there.
    EXPECT_TRUE(d->click(COLOR_MIX));
    GetWindowRect(d->hwnd(), &window);
    EXPECT_GT(window.right - window.left, g_color.narrowedTo);
    EXPECT_TRUE(d->click(COLOR_ADD));
    EXPECT_TRUE(d->click(IDCANCEL));
    return d->answer();
  });
  EXPECT_FALSE(ChooseColor(&cc));
  EXPECT_EQ(g_color.record, &cc);
  EXPECT_EQ(g_color.custom, 1234);
  EXPECT_EQ(g_color.oks, 1);
  // Closed without OK: the chosen colour is not taken, the added custom colour is.
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  EXPECT_EQ(custom[0], cell);
  EXPECT_EQ(custom[1], RGB(255, 255, 255));
}

TEST_F(TemplateFileDialog, AFolderPickerOpensTheChosenFolderOnOkAndTakesTheShownOne) {
  g_file.ok = FileHook::Ok::TakeFolder;
  OPENFILENAME o = record(OFN_NOTESTFILECREATE);
  o.lpstrFilter = nullptr;
  ScopedModalResponder responder([&](const ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<DialogSession*>(r.object);
    ShowWindow(d->item(edt1), SW_HIDE);
    EXPECT_TRUE(d->select(lst2, 1));  // [Old]
    EXPECT_TRUE(d->click(IDOK));
    d->pump();
    EXPECT_FALSE(d->ended());
    EXPECT_EQ(d->text(stc1), folder_ + "/Old");
    EXPECT_EQ(g_file.refreshes.back(), std::vector<std::string>{"d.CHT"});
    EXPECT_TRUE(d->click(IDOK));
    d->pump();
    return d->answer();
  });
  EXPECT_FALSE(GetSaveFileName(&o));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(g_file.folderTaken, folder_ + "/Old");
}
