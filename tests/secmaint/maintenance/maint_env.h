/*
 * Saves three daily securities to disk before a test, makes their list and a loader the
 * application's globals, and answers the modal loops the dialogs start. run() constructs the
 * maintenance dialog, and its loop reaches the responder installed in SetUp, which tells the kinds
 * of request apart and passes control to the callbacks or texts the test has stored. What the
 * dialogs showed comes back through messages and the param strings. A test therefore sets its
 * callbacks first, then calls run(), and checks the results and the files afterwards.
 */
#pragma once
// The maintenance dialog's fixture: a native data folder of three daily
// securities as the application's list and loader, every modal loop
// answered by the test (the maintenance dialog through `work`, parameter
// dialogs through `paramValues`, text input, file choosers and message
// boxes, each message kept in order).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/modal.h"
#include "platform/vclwin/vselect.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securitygroup.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secmaint/maintenance/securitymaint.h"
#include "secmaint/secmaint_common.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/param_dlg.h"
#include "tests/secmaint/pickers/pickers_env.h"

namespace mainttest {

using platform::DialogSession;

template <class T>
T* dialogOf(DialogSession& s) {
  // The session holds its client as an untyped pointer, so the kind text is checked, null
  // included, before the static_cast. The dynamic_cast then gives null for a VDialog of another
  // class, which lets the responder try one dialog type after another.
  return s.clientKind && std::string(s.clientKind) == "VDialog" ? dynamic_cast<T*>(static_cast<VDialog*>(s.client))
                                                                 : nullptr;
}

class MaintTest : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    clearGroupList();
    // These globals outlive a single test, so each test starts them from known values.
    currentSecurity = 0;
    splitAdjustsEps = distributionAdjustsEps = 0;
    secmaint::setMaintenanceSwitches(0, 0);
    pickertest::foreignFolders().clear();
    list = std::make_unique<SecurityList>(dataDir.c_str(), FORMAT_OWN);
    add("A/AAPL0001.SEC", "AAPL", "Apple Inc");
    add("I/IBM_0001.SEC", "IBM", "Intl Machines");
    add("M/MSFT0001.SEC", "MSFT", "Microsoft");
    list->writeIndex(0);
    list->setSortOrder(0);
    appSecurityList = list.get();
    appSecurityLoader = &loader;
    answers_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        messages.push_back(r.text);
        if (boxAnswer) return boxAnswer(r);
        // The low four bits of the style are the button set: 4 is MB_YESNO and 3 is
        // MB_YESNOCANCEL. Both get Yes, other sets get OK.
        return (r.style & 0xF) == 4 || (r.style & 0xF) == 3 ? INT_PTR{IDYES} : INT_PTR{IDOK};
      }
      if (!DialogSession::isSession(r.object)) return INT_PTR{IDCANCEL};
      auto& s = *static_cast<DialogSession*>(r.object);
      if (r.kind == platform::ModalKind::FileChooser) return onFile ? onFile(s) : (s.click(IDCANCEL), s.answer());
      if (r.kind == platform::ModalKind::Input) {
        if (inputText.empty()) {
          s.click(IDCANCEL);
        } else {
          s.setText(VInput::kTextId, inputText);
          s.click(IDOK);
        }
        return s.answer();
      }
      if (auto* d = dialogOf<SecurityMaintDlg>(s)) {
        if (work) work(*d, s);
        // Ends the loop when the test's callback has left the dialog open, so `work` need not
        // close it.
        if (!s.ended()) s.click(IDCANCEL);
        return s.answer();
      }
      if (auto* p = dialogOf<ParamDlg>(s)) {
        paramHeader = p->header() ? p->header()->getText().str() : "";
        // Both texts are read before paramValues overwrites them, so they hold what the dialog
        // proposed.
        paramFirst = s.text(p->edit(0)->id());
        paramSecond = s.text(p->edit(1)->id());
        // No values cancels the dialog, one value fills the first field alone, two fill both.
        if (!paramValues.empty()) {
          s.setText(p->edit(0)->id(), paramValues[0]);
          if (paramValues.size() > 1) s.setText(p->edit(1)->id(), paramValues[1]);
          s.click(p->okButton()->id());
        }
        // When OK was not clicked or was refused, the session is still open and Cancel ends it.
        if (!s.ended()) s.click(p->cancelButton()->id());
        return s.answer();
      }
      if (onOther) return onOther(s);
      s.click(IDCANCEL);
      return s.answer();
    });
  }
  void TearDown() override {
    // The responder's lambda uses this fixture and goes first; the globals are cleared before the
    // list they point to is destroyed.
    answers_.reset();
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    list.reset();
    pickertest::foreignFolders().clear();
    secmaint::setMaintenanceSwitches(0, 0);
    SecDbTest::TearDown();
  }

  void add(const std::string& file, const char* symbol, const char* name, int n = 5) {
    ASSERT_EQ(saveDaily(file, n, symbol, list.get(), name), 0);
  }
  // Runs the dialog; `work` drives it.
  void run() { SecurityMaintDlg dialog(nullptr); }
  int32_t rowOf(const char* symbol) { return list->indexOfSymbol(symbol, 0); }
  // Selects the rows of the symbols as a user does (the last one clicked).
  static void choose(SecurityMaintDlg& d, std::initializer_list<int32_t> rows) {
    // The earlier selection is dropped first. With no rows given, listSelect receives -1.
    d.tree()->deselectItem(-1);
    int32_t last = -1;
    for (int32_t row : rows) {
      d.tree()->selectItem(row);
      last = row;
    }
    d.listSelect(last);
  }
  // A security read back from its file.
  std::unique_ptr<Security> reload(const std::string& file) {
    // Parses the bytes on disk into a new object, without the loader, so a test sees what was
    // really saved.
    auto s = std::make_unique<Security>();
    const std::string bytes = sectest::fileBytes(data(file));
    EXPECT_TRUE(sectest::readArchive(*s, std::vector<uint8_t>(bytes.begin(), bytes.end()))) << file;
    return s;
  }

  std::unique_ptr<SecurityList> list;
  SecurityLoader loader;
  std::vector<std::string> messages;
  std::function<INT_PTR(const platform::ModalRequest&)> boxAnswer;
  std::function<INT_PTR(DialogSession&)> onFile, onOther;
  std::function<void(SecurityMaintDlg&, DialogSession&)> work;
  std::vector<std::string> paramValues;
  std::string paramHeader, paramFirst, paramSecond;
  std::string inputText;

 private:
  std::unique_ptr<platform::ScopedModalResponder> answers_;
};

}  // namespace mainttest
