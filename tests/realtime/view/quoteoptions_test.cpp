// The Data Feed page of the Options sheet, run through the modal hook as a
// user works it: the multiplier's spin walks the powers of ten.
#include "realtime/quoteoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "shell/program_settings.h"
#include "support/test_env.h"

namespace {

using platform::DialogSession;

class DataFeedPage : public zevtest::IsolatedTest {
 protected:
  // Runs the sheet with the page; `work` acts on the page's controls.
  void run(const std::function<void(DialogSession&, HWND spin)>& work, bool ok = true) {
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      if (!DialogSession::isSession(r.object)) return IDCANCEL;
      auto& s = *static_cast<DialogSession*>(r.object);
      auto* sheet = static_cast<CPropertySheet*>(s.client);
      DialogSession page(sheet->GetActivePage()->m_hWnd);
      EXPECT_EQ(page.enabled(realtime::kIdcSymbolMapping), false) << "no Symbol Mapping dialog yet";
      work(page, ::GetDlgItem(page.hwnd(), realtime::kIdcMultiplierSpin));
      s.click(ok ? IDOK : IDCANCEL);
      return s.answer();
    });
    CPropertySheet sheet("Options", nullptr);
    CDataFeedPage feed;
    sheet.AddPage(&feed);
    sheet.DoModal();
  }
  static void spin(HWND h, bool up) { ::SendMessage(h, WM_KEYDOWN, up ? VK_UP : VK_DOWN, 0); }
};

TEST_F(DataFeedPage, TheSpinWalksThePowersOfTenAndStepsByOneBetween) {
  appSettingsArchive.volumeMultiplier = 0;
  run([](DialogSession& page, HWND h) {
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "1") << "0 is shown as 1";
    std::vector<std::string> up, down;
    for (int i = 0; i < 5; ++i) {
      spin(h, true);
      up.push_back(page.text(realtime::kIdcMultiplier));
    }
    EXPECT_EQ(up, (std::vector<std::string>{"10", "100", "1000", "10000", "1"}));
    for (int i = 0; i < 5; ++i) {
      spin(h, false);
      down.push_back(page.text(realtime::kIdcMultiplier));
    }
    EXPECT_EQ(down, (std::vector<std::string>{"10000", "1000", "100", "10", "1"}));
    page.setText(realtime::kIdcMultiplier, "50");
    spin(h, true);
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "51");
  });
  EXPECT_EQ(appSettingsArchive.volumeMultiplier, 51);
}

TEST_F(DataFeedPage, CancelKeepsTheMultiplier) {
  appSettingsArchive.volumeMultiplier = 100;
  run([](DialogSession& page, HWND h) {
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "100");
    spin(h, true);
    EXPECT_EQ(page.text(realtime::kIdcMultiplier), "1000");
  }, false);
  EXPECT_EQ(appSettingsArchive.volumeMultiplier, 100);
}

}  // namespace
