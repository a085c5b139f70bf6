// The options and stops dialogs driven as a user would through the modal
// hook: what OK refuses and stores, what Cancel keeps, the points-only and
// enable switches, the capital buttons, and what the dialogs show.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/wincore/dialog.h"
#include "shell/msgbox.h"
#include "support/pictures.h"
#include "systest/system_options_dlg.h"
#include "systest/system_stops_dlg.h"
#include "systest_env.h"

namespace {

using D = SystemOptionsDlg;
using Handler = std::function<INT_PTR(platform::DialogSession&)>;

// A test queues one handler for each dialog it expects and then constructs the dialog object. The
// responder passes the session to the handler, which plays the user, and the record can be checked
// as soon as the constructor returns.
class Dialogs : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        // Message boxes are answered at once with OK and their text is kept, so a test can check a
        // refusal without a handler for the box.
        boxes.push_back(r.text);
        return IDOK;
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) &&
          !handlers.empty()) {
        // The handler is taken out of the queue before it runs, so a dialog opened from inside it
        // would meet the next handler and not the same one again.
        Handler h = std::move(handlers.front());
        handlers.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      // A dialog that no handler expects is cancelled and counted, so it cannot block the run.
      ++unanswered;
      return IDCANCEL;
    });
  }
  void TearDown() override {
    EXPECT_TRUE(handlers.empty()) << "a dialog the test answers did not open";
    responder.reset();
    zevtest::IsolatedTest::TearDown();
  }
  static std::string text(UINT id) { return app::idText(id); }

  std::vector<std::string> boxes;
  std::deque<Handler> handlers;
  int unanswered = 0;
  // Declared last and therefore destroyed first: its callback uses the members above.
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

// Runs each case through a fresh record and dialog. A refused case must show exactly one message,
// stay open and leave the record as it was; an accepted one must close without a message and store
// the edits.
TEST_F(Dialogs, OptionsOkChecksEverythingBeforeStoring) {
  struct Case {
    const char* what;
    bool shares;
    const char* capital;
    const char* margin;
    const char* entry;
    UINT refused;  // 0: accepted
  };
  // The margin limits 1 and 100 are themselves accepted, and so is a commission of 0. Capital must
  // be above 0, and half a share is refused.
  const Case cases[] = {
      {"margin 1", false, "5000", "1", "25", 0},
      {"margin 100", false, "5000", "100", "25", 0},
      {"margin 0.5", false, "5000", "0.5", "25", D::kIdsBadMargin},
      {"margin 101", false, "5000", "101", "25", D::kIdsBadMargin},
      {"capital 0", false, "0", "50", "25", D::kIdsBadCapital},
      {"capital empty", false, "", "50", "25", D::kIdsBadCapital},
      {"negative commission", false, "5000", "50", "-1", D::kIdsBadCommission},
      {"shares 0.5", true, "0.5", "50", "25", D::kIdsBadCapital},
      {"shares 150.7", true, "150.7", "50", "0", 0},
  };
  for (const Case& c : cases) {
    boxes.clear();
    app::SystemTestOptions o;
    const app::SystemTestOptions before = o;
    bool stayedOpen = false;
    handlers.push_back([&](platform::DialogSession& s) {
      // Change a check box and a group first: a refusal must not keep them.
      s.check(D::kSkipFirst, BST_UNCHECKED);
      s.click(D::kFillClose);
      if (c.shares) s.click(D::kCapitalShares);
      s.setText(D::kCapital, c.capital);
      s.setText(D::kMargin, c.margin);
      s.setText(D::kEntryCommission, c.entry);
      s.click(IDOK);
      // After an accepted OK the session has ended. After a refusal it is still open, and Cancel
      // is needed to bring the dialog to an end.
      stayedOpen = !s.ended();
      if (stayedOpen) s.click(IDCANCEL);
      return s.answer();
    });
    SystemOptionsDlg dlg(nullptr, &o);
    if (c.refused) {
      EXPECT_TRUE(stayedOpen) << c.what;
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0], text(c.refused)) << c.what;
      EXPECT_EQ(o, before) << c.what << ": Cancel after a refusal keeps the record";
    } else {
      EXPECT_FALSE(stayedOpen) << c.what;
      EXPECT_TRUE(boxes.empty()) << c.what;
      // These two were changed at the top of the handler, so their new values show that OK stores
      // the check box and the group as well as the typed fields.
      EXPECT_EQ(o.skipFirstSignal, 0) << c.what;
      EXPECT_EQ(o.fillAtNextOpen, 0) << c.what;
      EXPECT_EQ(o.marginPercent, static_cast<float>(std::atof(c.margin))) << c.what;
      if (c.shares) {
        EXPECT_EQ(o.capitalUnit, 0) << c.what;
        // 150.7 is cut to 150 whole shares. The dollar amount keeps its default of 5000, because
        // the typed text belongs to the unit selected at the time.
        EXPECT_EQ(o.initialShares, 150) << c.what;
        EXPECT_EQ(o.initialCapital, 5000.0f) << c.what;
      } else {
        EXPECT_EQ(o.capitalUnit, 1) << c.what;
      }
    }
  }
}

TEST_F(Dialogs, OptionsShowTheRecordAndSwitchControls) {
  app::SystemTestOptions o;
  // Both amounts are set and differ from each other, so the capital field shows which of the two
  // it was filled from.
  o.initialShares = 250;
  o.initialCapital = 7500.0f;
  o.commissionUnit = 2;
  handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_EQ(s.checked(D::kSkipFirst), UINT(BST_CHECKED));
    EXPECT_EQ(s.checked(D::kInterestFromStart), UINT(BST_UNCHECKED));
    EXPECT_EQ(s.checked(D::kFillNextOpen), UINT(BST_CHECKED));
    EXPECT_EQ(s.checked(D::kCommissionPercent), UINT(BST_CHECKED));
    EXPECT_EQ(s.checked(D::kCapitalDollars), UINT(BST_CHECKED));
    EXPECT_EQ(s.text(D::kCapital), "7500.00");
    EXPECT_EQ(s.text(D::kMarginInterest), "5.50");
    // The capital buttons show the stored amounts, not the typed one.
    s.setText(D::kCapital, "123");
    s.click(D::kCapitalShares);
    EXPECT_EQ(s.text(D::kCapital), "250");
    s.click(D::kCapitalDollars);
    EXPECT_EQ(s.text(D::kCapital), "7500.00");
    // Points only: no capital, margin or interest; commissions stay.
    for (int id : {D::kCapital, D::kMargin, D::kMarginInterest, D::kCashInterest, D::kCapitalDollars,
                   D::kCapitalShares, D::kEntryCommission, D::kExitCommission})
      EXPECT_TRUE(s.enabled(id)) << id;
    // The loop above found all eight controls enabled, so those found disabled below were switched
    // off by this click.
    s.click(D::kPointsOnly);
    for (int id : {D::kCapital, D::kMargin, D::kMarginInterest, D::kCashInterest, D::kCapitalDollars,
                   D::kCapitalShares})
      EXPECT_FALSE(s.enabled(id)) << id;
    EXPECT_TRUE(s.enabled(D::kEntryCommission));
    EXPECT_TRUE(s.enabled(D::kExitCommission));
    const std::string path = zevtest::artifactDir() + "/system_options_dialog.png";
    EXPECT_TRUE(s.savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    s.click(IDOK);
    return s.answer();
  });
  SystemOptionsDlg dlg(nullptr, &o);
  EXPECT_EQ(o.pointsOnly, 1);
  // The typed 123 was replaced when the capital buttons were clicked, and switching to points only
  // does not clear the amount.
  EXPECT_EQ(o.initialCapital, 7500.0f);
  EXPECT_EQ(o.commissionUnit, 2);
}

TEST_F(Dialogs, StopsOkStoresAndCancelKeeps) {
  app::SystemStops st;  // trailing off, the others on, all percent
  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<SystemStopsDlg*>(static_cast<VDialog*>(s.client));
    EXPECT_EQ(s.caption(), "System Stops");
    auto& trailing = d->stop(SystemStopsDlg::Trailing);
    auto& loss = d->stop(SystemStopsDlg::MaxLoss);
    EXPECT_FALSE(s.enabled(trailing.amount->id())) << "a stop that is off";
    EXPECT_TRUE(s.enabled(loss.amount->id()));
    EXPECT_EQ(s.text(loss.amount->id()), "8.00");
    EXPECT_EQ(trailing.unitLabel->getText().str(), text(SystemStopsDlg::kIdsPercent));
    s.click(trailing.enable->id());
    EXPECT_TRUE(s.enabled(trailing.amount->id()));
    // BM_CLICK goes straight to the button's window. SendMessage returns only when the click has
    // been handled, so the label can be read on the next line.
    SendMessage(trailing.dollars->hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(trailing.unitLabel->getText().str(), text(SystemStopsDlg::kIdsDollars));
    s.setText(trailing.amount->id(), "600");
    // Unlike the options dialog, this one does not refuse bad text: OK closes it and stores 0 for
    // the amount.
    s.setText(loss.amount->id(), "abc");
    const std::string path = zevtest::artifactDir() + "/system_stops_dialog.png";
    EXPECT_TRUE(s.savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    s.click(d->okButton()->id());
    return s.answer();
  });
  SystemStopsDlg dlg(nullptr, &st);
  EXPECT_EQ(st.trailingEnabled, 1);
  EXPECT_EQ(st.trailingUnit, 1);
  EXPECT_EQ(st.trailingAmount, 600.0f);
  EXPECT_EQ(st.maxLossAmount, 0.0f) << "text that is no number reads as 0";
  EXPECT_EQ(st.breakevenGain, 15.0f);

  // Holds the record as the first dialog left it, so the comparison also shows that Cancel keeps
  // the values stored earlier, such as the trailing stop of 600 dollars.
  const app::SystemStops before = st;
  handlers.push_back([&](platform::DialogSession& s) {
    auto* d = static_cast<SystemStopsDlg*>(static_cast<VDialog*>(s.client));
    // Both a switch and an amount are changed before Cancel, so neither kind of edit may reach the
    // record.
    s.click(d->stop(SystemStopsDlg::Breakeven).enable->id());
    s.setText(d->stop(SystemStopsDlg::Breakeven).amount->id(), "99");
    s.click(d->cancelButton()->id());
    return s.answer();
  });
  SystemStopsDlg again(nullptr, &st);
  EXPECT_EQ(st, before);
  EXPECT_EQ(unanswered, 0);
}

}  // namespace
