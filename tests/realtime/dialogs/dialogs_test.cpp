// The alert dialogs as a user works them: Alert Manager with New Alert
// Action and the property sheet, Configure Alert Actions with its ticks and
// the pager and e-mail checks, rendered offscreen.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "../alert_env.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "realtime/alertdialogs.h"
#include "analysis/plots/custom_plot.h"
#include "chart/chart.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/price.h"
#include "secdb/security.h"
#include "shell/windows/windows_test_util.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;
namespace fs = std::filesystem;

// Hands each dialog to the handler of its caption (the first one queued for
// it), notes every message box and answers it.
struct Responder {
  // Handlers wait per caption in the order they were added. A caption that opens more than once,
  // like the property sheet, needs one handler for each opening.
  std::map<std::string, std::deque<std::function<INT_PTR(DialogSession&)>>> dialogs;
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  // The default suits plain notices. Tests that meet a Yes/No question replace it with their own
  // answer.
  std::function<INT_PTR(const std::string& text)> answer = [](const std::string&) { return IDOK; };
  // Declared last, so it starts after the members its lambda uses and is destroyed before them.
  // The lambda holds this, so a Responder must stay where it was built and not be copied or moved.
  platform::ScopedModalResponder scope{[this](const ModalRequest& r) -> INT_PTR {
    if (r.kind == ModalKind::MessageBox) {
      messages.push_back(r.text);
      return answer(r.text);
    }
    // A modal request that is neither a message box nor a dialog session is cancelled and leaves
    // no trace in messages or captions.
    if (!DialogSession::isSession(r.object)) return IDCANCEL;
    auto& s = *static_cast<DialogSession*>(r.object);
    // Noted before the lookup, so even an unexpected dialog is listed and an empty captions proves
    // that no dialog was opened.
    captions.push_back(s.caption());
    auto it = dialogs.find(s.caption());
    if (it == dialogs.end() || it->second.empty()) {
      // ADD_FAILURE marks the test as failed without leaving it, so the dialog must still get a
      // result. IDCANCEL ends it.
      ADD_FAILURE() << "unexpected dialog " << s.caption();
      return IDCANCEL;
    }
    // Taken out of the queue before it runs, because a handler's clicks can open further dialogs
    // and come back into this lambda. A nested dialog of the same caption then finds the next
    // handler, and the running one stays alive in this local.
    auto work = std::move(it->second.front());
    it->second.pop_front();
    return work(s);
  }};
  // A handler that is left over raises no failure by itself. Tests therefore check something it
  // leaves behind, such as a captured variable, the messages or the edited action.
  void on(const std::string& caption, std::function<INT_PTR(DialogSession&)> work) {
    dialogs[caption].push_back(std::move(work));
  }
};

// Every test starts with the two built-in actions in the global alert manager, so one action of
// its own brings the count and the list to three rows.
class AlertDialogs : public alerttest::AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    g_alertManager.CreateDefaultActions();
  }
  std::string png(const char* name) const { return zevtest::artifactDir() + "/" + name; }
  // Gives the row of the first exact match, or -1 when the text is not listed. Lists are searched
  // by text so that tests do not depend on how rows are ordered.
  int indexOf(DialogSession& s, int list, const std::string& text) {
    const auto items = s.items(list);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return static_cast<int>(i);
    return -1;
  }
  // Walks the manager's map by name, for actions whose id the test does not know, such as those
  // made through the dialogs. Null means no action has the name.
  CAlertConfig* named(const char* name) {
    for (auto& [id, a] : g_alertManager.m_map.entries)
      if (a->m_name == name) return a;
    return nullptr;
  }
  CWinApp app{"Alerts"};
};

const char* const kSheet = "Alert Action Properties";

// Clicks a tab of a sheet as the user does.
void clickTab(CPropertySheet& sheet, int index) {
  CTabCtrl* tab = sheet.GetTabControl();
  CRect r;
  // A failed ASSERT returns from this helper alone and the caller carries on, so callers look at
  // the sheet's active page afterwards.
  ASSERT_TRUE(tab->GetItemRect(index, &r));
  // The point is in the tab control's own client coordinates, as GetItemRect gives them. Press and
  // release both go to the middle of the tab.
  tab->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  tab->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
}

TEST_F(AlertDialogs, NewOfEveryKindWithTheSheetUnchangedMakesNewActionAndASecondIsRefused) {
  for (int kind = kAlertSound; kind <= kAlertEmail; ++kind) {
    const std::string kindText = realtime::kAlertKindTexts[kind];
    // A fresh responder for each kind, so no handler or message of the previous kind is carried
    // over.
    Responder r;
    // kindText is captured by value, and the whole lambda is copied into the queue twice, once for
    // each press of New.
    auto chooseKind = [&, kindText](DialogSession& s) -> INT_PTR {
      // Kinds 1 to 5, sorted, the first chosen.
      EXPECT_EQ(s.items(realtime::kIdcTypeList).size(), 5u);
      EXPECT_EQ(s.selection(realtime::kIdcTypeList), 0);
      EXPECT_TRUE(s.enabled(IDOK));
      s.select(realtime::kIdcTypeList, indexOf(s, realtime::kIdcTypeList, kindText));
      s.click(IDOK);
      return s.answer();
    };
    // This handler is the outer one: each click on New runs the kind chooser and the sheet
    // handlers queued below before click returns. The checks after a click therefore see the
    // finished result.
    r.on("Alert Manager", [&](DialogSession& s) -> INT_PTR {
      s.click(IDOK);  // New...
      EXPECT_GE(indexOf(s, realtime::kIdcManagerList, "New Action"), 0) << kindText;
      s.click(IDOK);  // a second one of the same name
      // Two built-ins and the first New Action; the second one was not added.
      EXPECT_EQ(s.items(realtime::kIdcManagerList).size(), 3u);
      s.click(IDCANCEL);
      return s.answer();
    });
    r.on("New Alert Action", chooseKind);
    r.on(kSheet, [](DialogSession& s) -> INT_PTR {
      s.click(IDOK);
      return s.answer();
    });
    r.on("New Alert Action", chooseKind);
    // The OK of the second pass, where the name is already taken. It leads to the one message box
    // this test expects.
    r.on(kSheet, [](DialogSession& s) -> INT_PTR {
      s.click(IDOK);
      return s.answer();
    });
    // Refused with 7346: the sheet opens again, and is cancelled.
    r.on(kSheet, [](DialogSession& s) -> INT_PTR {
      s.click(IDCANCEL);
      return s.answer();
    });
    CAlertManagerDlg dlg;
    dlg.DoModal();
    EXPECT_EQ(r.messages, std::vector<std::string>{app::idText(realtime::kIdsNameUsed)}) << kindText;
    CAlertConfig* made = named("New Action");
    ASSERT_NE(made, nullptr) << kindText;
    EXPECT_EQ(made->m_kind, kind);
    // 16 is what an untouched sheet leaves: "on new data" ticked and "on open" not, as the test of
    // the pages below shows.
    EXPECT_EQ(made->m_options, 16u);
    EXPECT_EQ(made->m_disable, 0);
    EXPECT_EQ(g_alertManager.GetCount(), 3u);
    // Frees the name and brings the count back to two. Otherwise the next kind's first New Action
    // would already be refused as a duplicate.
    g_alertManager.RemoveAlertConfig(made);
  }
}

TEST_F(AlertDialogs, BuiltInsCannotBeDeletedNorRenamedAndOthersAreDeletedOnYes) {
  auto* mine = new CMsgAlertConfig(kAlertMessage, "Mine", 16, 0);
  g_alertManager.AddAlertConfig(mine);
  Responder r;
  // Yes confirms the deletion; the default IDOK would not be an answer to that question.
  r.answer = [](const std::string&) { return IDYES; };
  const std::string soundName = realtime::builtinActionName(1).str();
  // Starts as true so that the check at the end also fails when the sheet was not opened at all.
  bool nameEnabled = true;
  r.on("Alert Manager", [&](DialogSession& s) -> INT_PTR {
    EXPECT_FALSE(s.enabled(realtime::kIdcAssign));
    EXPECT_EQ(s.selection(realtime::kIdcManagerList), 0);
    s.select(realtime::kIdcManagerList, indexOf(s, realtime::kIdcManagerList, soundName));
    EXPECT_TRUE(s.enabled(realtime::kIdcProperties));
    EXPECT_FALSE(s.enabled(realtime::kIdcDelete));
    // Opens the sheet for the built-in action; its handler below reads the name field and cancels
    // before this click returns.
    s.click(realtime::kIdcProperties);
    s.select(realtime::kIdcManagerList, indexOf(s, realtime::kIdcManagerList, "Mine"));
    EXPECT_TRUE(s.enabled(realtime::kIdcDelete));
    // The picture before the deletion: every action listed by name.
    EXPECT_EQ(s.items(realtime::kIdcManagerList).size(), 3u);
    // Taken while "Mine" is still selected, since the check of the highlighted row depends on that
    // selection.
    EXPECT_TRUE(s.savePng(png("alert_manager.png")));
    const zevtest::Picture p = zevtest::loadPng(png("alert_manager.png"));
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // The selected row ("Mine", the last of three) in the selection colour.
    auto* list = CWnd::FromHandle(s.item(realtime::kIdcManagerList));
    RECT row{};
    // Rows count from 0, so 2 is the third. The rectangle is in the list's coordinates and is
    // mapped as two points, its corners, into the dialog's, which the picture uses.
    static_cast<CListBox*>(list)->GetItemRect(2, &row);
    ::MapWindowPoints(list->m_hWnd, s.hwnd(), reinterpret_cast<POINT*>(&row), 2);
    EXPECT_TRUE(zevtest::holds(p, row, ::GetSysColor(COLOR_HIGHLIGHT), 50));
    s.click(realtime::kIdcDelete);
    EXPECT_EQ(indexOf(s, realtime::kIdcManagerList, "Mine"), -1);
    s.click(IDCANCEL);
    return s.answer();
  });
  r.on(kSheet, [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    // The fields belong to the page's window and not to the sheet's, so a second session is put on
    // the active page. The buttons are still clicked through the sheet's session.
    DialogSession page(sheet->GetActivePage()->m_hWnd);
    nameEnabled = page.enabled(realtime::kIdcName);
    EXPECT_EQ(page.text(realtime::kIdcName), soundName);
    s.click(IDCANCEL);
    return s.answer();
  });
  CAlertManagerDlg dlg;
  dlg.DoModal();
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(r.messages, std::vector<std::string>{app::idText(realtime::kIdsConfirmDelete)});
  EXPECT_EQ(g_alertManager.GetCount(), 2u);
  EXPECT_EQ(named("Mine"), nullptr);
}

// A source of the tests: the ids it fires, and the set calls it got.
struct Source {
  std::set<uint32_t> on;
  // A list and not a map, so that a second call for the same id stays visible.
  std::vector<std::pair<uint32_t, int>> sets;
  // The dialog takes plain function pointers with a context pointer, so both callbacks are static.
  // The context must be the Source itself, and it has to outlive the edit.
  static int isOn(uint32_t id, void* c) { return static_cast<Source*>(c)->on.count(id) ? 1 : 0; }
  static void set(uint32_t id, int flag, void* c) { static_cast<Source*>(c)->sets.emplace_back(id, flag); }
};

TEST_F(AlertDialogs, ConfigureShowsTheTicksOfTheSourceAndOkSetsEveryActionCancelNone) {
  auto* mine = new CMsgAlertConfig(kAlertMessage, "Mine", 16, 0);
  g_alertManager.AddAlertConfig(mine);
  Source source;
  // Id 2 is the built-in message action, so just its row should open with a tick.
  source.on = {2};
  const std::string messageName = realtime::builtinActionName(2).str();
  Responder r;
  int checkedRow = -1;
  RECT rows[3]{};
  r.on("Configure Alert Actions for Morning list", [&](DialogSession& s) -> INT_PTR {
    EXPECT_FALSE(s.enabled(realtime::kIdcOpenManager));
    auto* dlg = static_cast<CAlertConfigDlg*>(s.client);
    // The row is found by name because an action's id does not say where it stands in the list. If
    // it were missing, -1 would match no row and the loop would report the tick.
    checkedRow = indexOf(s, realtime::kIdcConfigList, messageName);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dlg->m_list.GetCheck(i), i == checkedRow ? 1 : 0);
      dlg->m_list.GetItemRect(i, &rows[i]);
      // Into the dialog's coordinates.
      ::MapWindowPoints(dlg->m_list.m_hWnd, s.hwnd(), reinterpret_cast<POINT*>(&rows[i]), 2);
    }
    EXPECT_TRUE(s.savePng(png("alert_configure.png")));
    const zevtest::Picture p = zevtest::loadPng(png("alert_configure.png"));
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // Black tick pixels inside the box of the ticked row only.
    for (int i = 0; i < 3; ++i) {
      // The box's inside: the list draws it 2 pixels in, centred in the row.
      const int boxTop = rows[i].top + (rows[i].bottom - rows[i].top - CCheckListBox::kBoxSize) / 2;
      const int boxLeft = rows[i].left + 2;
      // One pixel in on each side keeps the box's frame out of the count, since an unticked row
      // must give exactly 0.
      RECT box{boxLeft + 1, boxTop + 1, boxLeft + CCheckListBox::kBoxSize - 1, boxTop + CCheckListBox::kBoxSize - 1};
      const int ink = p.count(RGB(0, 0, 0), &box);
      if (i == checkedRow) {
        // A lower bound and not an exact count, so that small differences in how the tick is drawn
        // do not matter.
        EXPECT_GE(ink, 12) << "row " << i;
      } else {
        EXPECT_EQ(ink, 0) << "row " << i;
      }
    }
    // Tick "Mine" as the user does, then OK.
    s.select(realtime::kIdcConfigList, indexOf(s, realtime::kIdcConfigList, "Mine"));
    // Space toggles the selected row, so the row has to be selected first.
    s.key(VK_SPACE);
    EXPECT_EQ(dlg->m_list.GetCheck(indexOf(s, realtime::kIdcConfigList, "Mine")), 1);
    s.click(IDOK);
    return s.answer();
  });
  // Checked beforehand, so that the file found after the edit must have been written by it.
  EXPECT_FALSE(fs::exists(alertFile()));
  g_alertManager.EditAlertActions(&Source::isOn, &Source::set, &source, "Morning list", nullptr, nullptr);
  EXPECT_TRUE(fs::exists(alertFile()));
  // The map makes the comparison independent of the order of the calls. It would also hide a
  // repeated id, which is why the raw list's size is checked as well.
  std::map<uint32_t, int> got(source.sets.begin(), source.sets.end());
  EXPECT_EQ(source.sets.size(), 3u);
  // OK reports all three actions, not just the changed one: 1 stays off, 2 stays on and "Mine" was
  // ticked above.
  EXPECT_EQ(got, (std::map<uint32_t, int>{{1, 0}, {2, 1}, {mine->m_id, 1}}));

  // Cancel calls nothing, and the file is saved all the same.
  fs::remove(alertFile());
  source.sets.clear();
  r.on("Configure Alert Actions for Morning list", [&](DialogSession& s) -> INT_PTR {
    // Toggles a row first, so that Cancel has a change to throw away.
    s.select(realtime::kIdcConfigList, 0);
    s.key(VK_SPACE);
    s.click(IDCANCEL);
    return s.answer();
  });
  g_alertManager.EditAlertActions(&Source::isOn, &Source::set, &source, "Morning list", nullptr, nullptr);
  EXPECT_TRUE(source.sets.empty());
  EXPECT_TRUE(fs::exists(alertFile()));
}

TEST_F(AlertDialogs, TickingAPagerActionWithoutALocationOpensTheOptionsAtThePagerPageAndUnticks) {
  auto* page = new CPageAlertConfig(kAlertPager, "Beeper", 16, 0);
  page->m_subscriber = "ann";
  g_alertManager.AddAlertConfig(page);
  appSettingsArchive.pagerProgram = "";
  std::vector<UINT> pages;
  // The runner captures locals of this test by reference, so the previous one must be put back
  // before the test ends. It records the page asked for, while its sheet holds just the pager page
  // and therefore opens there whatever the number is.
  auto previous = realtime::setOptionsSheetRunner([&](CWnd* parent, UINT at) {
    pages.push_back(at);
    CPropertySheet sheet("Options", parent);
    CPagerInfoPage info;
    sheet.AddPage(&info);
    sheet.DoModal();
  });
  Source source;
  Responder r;
  r.on("Configure Alert Actions for Desk", [&](DialogSession& s) -> INT_PTR {
    auto* dlg = static_cast<CAlertConfigDlg*>(s.client);
    const int at = indexOf(s, realtime::kIdcConfigList, "Beeper");
    s.select(realtime::kIdcConfigList, at);
    // The key runs the whole chain before it returns: the options sheet opens, is closed with the
    // field left empty, the message appears and the tick is taken back. The next line therefore
    // sees the final state.
    s.key(VK_SPACE);
    EXPECT_EQ(dlg->m_list.GetCheck(at), 0);
    s.click(IDOK);
    return s.answer();
  });
  r.on("Options", [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    DialogSession info(sheet->GetActivePage()->m_hWnd);
    EXPECT_EQ(info.text(realtime::kIdcPagerLocation), "");
    s.click(IDOK);  // left empty
    return s.answer();
  });
  g_alertManager.EditAlertActions(&Source::isOn, &Source::set, &source, "Desk", nullptr, nullptr);
  realtime::setOptionsSheetRunner(std::move(previous));
  // Asked for once, at page 3. A second opening would add another entry.
  EXPECT_EQ(pages, std::vector<UINT>{3});
  EXPECT_EQ(r.messages, std::vector<std::string>{"Disabling pager alert because path to pager application is invalid."});
  for (auto& [id, on] : source.sets) {
    if (id == page->m_id) {
      EXPECT_EQ(on, 0);
    }
  }
}

TEST_F(AlertDialogs, TickingAnEmailActionChecksAddressAndProfile) {
  auto* mail = new CEmailAlertConfig(kAlertEmail, "Mail", 16, 0);
  g_alertManager.AddAlertConfig(mail);
  const std::string question =
      "If you want to send E-Mail alerts, you must enter your system's default Profile name.  Would you like to "
      "perform a search for the Profile name?";
  const std::string notFound =
      "Could not find the default Profile for the E-Mail system.  To use this feature you must install the Windows "
      "Messaging component of your operating system.";
  struct Case {
    const char* what;
    std::string address;
    // Whether the mail library is copied into the program directory for this case.
    bool library;
    INT_PTR first;   // the answer to the first question
    INT_PTR second;  // to "Would you like to use ..."
    // The tick right after the space key, before the dialog is closed.
    int checked;
    // Compared whole and in order, so an extra, missing or swapped box fails the case.
    std::vector<std::string> messages;
    std::string profile;
  };
  // Answers that a case does not reach have no effect: with no address, neither question is asked.
  // Declining the search keeps the tick, while a search that fails or a found profile that is
  // refused removes it.
  const Case cases[] = {
      {"no address anywhere", "", false, IDYES, IDYES, 0, {app::idText(61473)}, ""},
      {"no to the search", "desk@zev.test", false, IDNO, IDYES, 1, {question}, ""},
      {"a search that finds nothing", "desk@zev.test", false, IDYES, IDYES, 0, {question, notFound}, ""},
      {"a found profile taken", "desk@zev.test", true, IDYES, IDYES, 1,
       {question, "Would you like to use Office as the E-Mail Profile for transmitting alerts?"}, "Office"},
      {"a found profile refused", "desk@zev.test", true, IDYES, IDNO, 0,
       {question, "Would you like to use Office as the E-Mail Profile for transmitting alerts?"}, ""},
  };
  // Written once for all cases. "A search that finds nothing" has this profile on disk too and
  // differs in the missing library.
  tmp.write("windows/mail.ini", "[Office]\nserver = b.test\nsender = b@b.test\ndefault = yes\n");
  for (const Case& c : cases) {
    // Released before the file is removed, so that a case does not work with the library of the
    // one before.
    ReleaseMAPI();
    // Removing a file that is not there is no error, but copy_file without options throws when the
    // target exists. The removal therefore has to come before the copy.
    fs::remove(programDir + "/libMAPI32.so");
    if (c.library) fs::copy_file(ALERT_MAPI_LIBRARY, programDir + "/libMAPI32.so");
    appSettingsArchive.mailAddress = c.address.c_str();
    // Reset for each case: "a found profile taken" stores Office, and the next case expects to be
    // asked again and to end with none.
    appSettingsArchive.mailProfile = "";
    Source source;
    Responder r;
    int asked = 0;
    r.answer = [&](const std::string& text) -> INT_PTR {
      // Questions are told apart by how they begin, as the second one has the profile's name in
      // its middle. Any other box is a notice and gets IDOK.
      if (text.rfind("If you want", 0) == 0) return c.first;
      if (text.rfind("Would you like to use", 0) == 0) return c.second;
      ++asked;
      return IDOK;
    };
    // Neither ticked nor unticked, so a handler that did not run fails the comparison with
    // c.checked.
    int checked = -1;
    r.on("Configure Alert Actions for Desk", [&](DialogSession& s) -> INT_PTR {
      auto* dlg = static_cast<CAlertConfigDlg*>(s.client);
      const int at = indexOf(s, realtime::kIdcConfigList, "Mail");
      s.select(realtime::kIdcConfigList, at);
      s.key(VK_SPACE);
      checked = dlg->m_list.GetCheck(at);
      s.click(IDCANCEL);
      return s.answer();
    });
    g_alertManager.EditAlertActions(&Source::isOn, &Source::set, &source, "Desk", nullptr, nullptr);
    EXPECT_EQ(checked, c.checked) << c.what;
    EXPECT_EQ(r.messages, c.messages) << c.what;
    EXPECT_EQ(appSettingsArchive.mailProfile.str(), c.profile) << c.what;
  }
}

TEST_F(AlertDialogs, ThePagesRefuseWhatIsMissingAndWriteTheActionOnlyOnOk) {
  // Lives on the stack and is not added to the manager: Edit works on the object directly.
  CBeepAlertConfig beep(kAlertSound, "Bell", 16, 0);
  Responder r;
  r.on(kSheet, [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    EXPECT_EQ(sheet->GetPageCount(), 2);
    {
      // Each block puts a new session on whichever page is active at that point, since the active
      // page changes during this handler.
      DialogSession general(sheet->GetActivePage()->m_hWnd);
      EXPECT_EQ(general.text(realtime::kIdcName), "Bell");
      EXPECT_EQ(general.checked(realtime::kIdcOnNewData), static_cast<UINT>(BST_CHECKED));
      EXPECT_EQ(general.checked(realtime::kIdcOnOpen), static_cast<UINT>(BST_UNCHECKED));
      general.setText(realtime::kIdcName, "");
    }
    s.click(IDOK);  // refused: no name
    // A refused OK shows its message and leaves the sheet open, so the same handler can go on and
    // correct the field.
    EXPECT_FALSE(s.ended());
    {
      DialogSession general(sheet->GetActivePage()->m_hWnd);
      general.setText(realtime::kIdcName, "Chime");
      general.check(realtime::kIdcOnOpen);
      general.check(realtime::kIdcDisable);
    }
    clickTab(*sheet, 1);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    {
      DialogSession sound(sheet->GetActivePage()->m_hWnd);
      EXPECT_EQ(sound.checked(realtime::kIdcDefaultSound), static_cast<UINT>(BST_CHECKED));
      // Choosing a wave file while its name is still empty sets up the second refusal.
      sound.check(realtime::kIdcWaveSound);
    }
    s.click(IDOK);  // refused: a wave file is chosen but none named
    EXPECT_FALSE(s.ended());
    {
      DialogSession sound(sheet->GetActivePage()->m_hWnd);
      sound.setText(realtime::kIdcWaveFile, "sounds\\chime.wav");
    }
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(beep.Edit(), 1);
  // One message for each refused OK, in order: first the missing name, then the missing wave file.
  EXPECT_EQ(r.messages, (std::vector<std::string>{app::idText(61447), app::idText(61450)}));
  EXPECT_EQ(beep.m_name.str(), "Chime");
  // 16 for "on new data", already ticked, plus 1 for "on open", ticked above: 17.
  EXPECT_EQ(beep.m_options, 17u);
  EXPECT_EQ(beep.m_disable, 1);
  EXPECT_EQ(beep.m_useDefault, 0);
  EXPECT_EQ(beep.m_waveFile.str(), "sounds\\chime.wav");

  // Cancel writes nothing, whatever the pages hold.
  CExeAlertConfig exe(kAlertProgram, "Run", 16, 0);
  exe.m_program = "notify";
  r.on(kSheet, [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    clickTab(*sheet, 1);
    DialogSession page(sheet->GetActivePage()->m_hWnd);
    // The order matters because the selected row becomes m_runStyle: row 1, Minimized, is stored
    // as 1 further down.
    EXPECT_EQ(page.items(realtime::kIdcRunStyle), (std::vector<std::string>{"Normal Window", "Minimized", "Maximized"}));
    page.select(realtime::kIdcRunStyle, 2);
    page.setText(realtime::kIdcProgram, "other");
    s.click(IDCANCEL);
    return s.answer();
  });
  // Edit returns 0 on Cancel and 1 on OK. The fields changed on the page must not have reached the
  // action.
  EXPECT_EQ(exe.Edit(), 0);
  EXPECT_EQ(exe.m_program.str(), "notify");
  EXPECT_EQ(exe.m_runStyle, 0);
  r.on(kSheet, [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    clickTab(*sheet, 1);
    DialogSession page(sheet->GetActivePage()->m_hWnd);
    page.select(realtime::kIdcRunStyle, 1);
    // The placeholders are kept as typed; editing does not replace them with values.
    page.setText(realtime::kIdcParameters, "$(SYMBOL) $(PRICE)");
    s.click(IDOK);
    return s.answer();
  });
  EXPECT_EQ(exe.Edit(), 1);
  EXPECT_EQ(exe.m_runStyle, 1);
  EXPECT_EQ(exe.m_parameters.str(), "$(SYMBOL) $(PRICE)");
}

TEST_F(AlertDialogs, TheEmailOptionsPageSearchesForTheProfileAndTheSheetsOkStoresTheFields) {
  // Overwrites, so it does not matter whether a library is already there.
  fs::copy_file(ALERT_MAPI_LIBRARY, programDir + "/libMAPI32.so", fs::copy_options::overwrite_existing);
  tmp.write("windows/mail.ini", "[Office]\nserver = b.test\nsender = b@b.test\ndefault = yes\n");
  appSettingsArchive.mailAddress = "old@zev.test";
  appSettingsArchive.mailProfile = "";
  appSettingsArchive.mailPassword = "pw";
  Responder r;
  // Yes starts the search for the profile. The found one is filled in without the "Would you like
  // to use" question that ticking an action asks, which is why one message is expected below.
  r.answer = [](const std::string&) { return IDYES; };
  r.on("Options", [&](DialogSession& s) -> INT_PTR {
    auto* sheet = static_cast<CPropertySheet*>(s.client);
    DialogSession page(sheet->GetActivePage()->m_hWnd);
    EXPECT_EQ(page.text(realtime::kIdcAddress), "old@zev.test");
    EXPECT_EQ(page.text(realtime::kIdcProfile), "");
    // The password's characters are not shown.
    EXPECT_NE(::GetWindowLong(page.item(realtime::kIdcPassword), GWL_STYLE) & ES_PASSWORD, 0);
    page.setText(realtime::kIdcAddress, "desk@zev.test");
    s.click(IDOK);  // an empty profile: the question, Yes searches and the page stays
    EXPECT_FALSE(s.ended());
    // The first OK filled in the profile but stored nothing yet as far as the user is concerned:
    // the sheet is still open and needs a second OK.
    EXPECT_EQ(page.text(realtime::kIdcProfile), "Office");
    s.click(IDOK);
    return s.answer();
  });
  realtime::setOptionsSheetRunner([](CWnd* parent, UINT) {
    CPropertySheet sheet("Options", parent);
    CEmailInfoPage mail;
    sheet.AddPage(&mail);
    sheet.DoModal();
  });
  // Called directly, as the alert dialogs would do it. This runner ignores the page number, since
  // its sheet has a single page.
  realtime::optionsSheetRunner()(nullptr, 5);
  // An empty function takes the test's runner out again.
  realtime::setOptionsSheetRunner({});
  // ASSERT and not EXPECT, because the next line reads the first message.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].rfind("If you want to send E-Mail alerts", 0), 0u);
  EXPECT_EQ(appSettingsArchive.mailAddress.str(), "desk@zev.test");
  EXPECT_EQ(appSettingsArchive.mailProfile.str(), "Office");
  // The password was not edited, so OK must write it back unchanged.
  EXPECT_EQ(appSettingsArchive.mailPassword, "pw");
}

// A formula plot drawn for a security.
class PlotOnSecurity : public CustomPlot {
 public:
  Security* getSecurity() const override { return onSecurity; }
  // Points to a security it does not own; whoever sets it must clear it before that security goes
  // away.
  Security* onSecurity = nullptr;
};

TEST_F(AlertDialogs, ThePlotChooserListsOnlyPlotsWithSignalsAndChoosesAnOnlyOneAtOnce) {
  // Declared before the chart, which keeps its address, and so destroyed after it.
  windowstest::Host host{600, 400};
  auto* range = new DateRange;
  range->chartKind = 19;
  Chart chart(0.0f, 0.0f, 1.0f, 1.0f, &host, range, 0, 0, 0, nullptr);
  auto* price = new Price;
  auto* quiet = new CustomPlot;  // no signals, no markers
  quiet->printName("Quiet");
  chart.addGraph(price, 1, 0, -1, 1.0f);
  chart.addGraph(quiet, 1, 0, -1, 0.5f);
  // No handlers yet: a chooser that showed itself in the next two blocks would fail as an
  // unexpected dialog.
  Responder r;
  {
    CChooseAlertPlotDlg none(nullptr, &chart);
    // IDOK does not mean that there is a plot. With none to choose from the pointer is null, so
    // callers have to check it.
    EXPECT_EQ(none.DoModal(), IDOK);
    EXPECT_EQ(none.ChosenPlot(), nullptr);
  }
  auto* system = new CustomPlot;
  system->printName("Breakout");
  // One of the two flags that bring a plot into the chooser; markSignals below is the other.
  system->tradingSystemSignals = 1;
  chart.addGraph(system, 1, 0, -1, 0.5f);
  {
    CChooseAlertPlotDlg one(nullptr, &chart);
    EXPECT_EQ(one.DoModal(), IDOK);
    // With a single candidate the plot is chosen without showing the dialog.
    EXPECT_EQ(one.ChosenPlot(), system);
  }
  EXPECT_TRUE(r.captions.empty());

  Security ibm;
  ibm.name = "IBM Corp";
  auto* markers = new PlotOnSecurity;
  markers->printName("Alert Markers");
  markers->markSignals = 1;
  markers->onSecurity = &ibm;
  chart.addGraph(markers, 1, 0, -1, 0.5f);
  r.on("System Tests and Indicators", [&](DialogSession& s) -> INT_PTR {
    // Sorted by text and not by when they were added, as Breakout came first. The plot with a
    // security has that security's name in brackets.
    EXPECT_EQ(s.items(realtime::kIdcPlotList), (std::vector<std::string>{"Alert Markers (IBM Corp)", "Breakout"}));
    EXPECT_EQ(s.selection(realtime::kIdcPlotList), 0);
    EXPECT_TRUE(s.savePng(png("alert_choose_plot.png")));
    // Row 1 is Breakout, although it was added before the other plot. The result checks that a row
    // leads back to the right plot.
    s.select(realtime::kIdcPlotList, 1);
    s.click(IDOK);
    return s.answer();
  });
  CChooseAlertPlotDlg two(nullptr, &chart);
  EXPECT_EQ(two.DoModal(), IDOK);
  EXPECT_EQ(two.ChosenPlot(), system);
  EXPECT_EQ(r.captions, std::vector<std::string>{"System Tests and Indicators"});
  // ibm is declared after the chart and so is destroyed before it. Clearing the pointer keeps the
  // plot from referring to a dead security while the chart is torn down.
  markers->onSecurity = nullptr;
}

}  // namespace
