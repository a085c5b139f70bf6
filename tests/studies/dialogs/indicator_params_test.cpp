// The stochastic and zig zag dialogs: what OK refuses and why, what it
// stores, the titles and Cancel.
#include <gtest/gtest.h>

#include <string>

#include "dialogs_env.h"
#include "secdb/security.h"
#include "studies/dialogs/stochastic_dlg.h"
#include "studies/dialogs/zigzag_dlg.h"

namespace {

using dialogstest::DialogsTest;

// Gives the C++ dialog behind a session so that a handler can ask it for its controls, whose ids
// are taken from the objects. It returns null if another kind of dialog is open, and the handlers
// use the result unchecked, so a handler must match the dialog that runs.
template <class D>
D* dialogOf(platform::DialogSession& s) {
  return dynamic_cast<D*>(static_cast<VDialog*>(s.client));
}

// One row: the text typed and what OK does with it.
struct Entry {
  const char* dialog;   // "stochastic" or "zigzag"
  const char* text;     // into %K, or the zig zag amount
  int32_t records;      // the stochastic security's records; -1 none
  UINT refusedWith;     // 0: accepted
  double stored;        // %K or the amount when accepted
};

class IndicatorParams : public DialogsTest {};

// Each row types one text, presses OK and follows both ways out: accepted, the block gets the new
// values; refused, one message appears, the dialog stays open and Cancel leaves the block as it
// was.
TEST_F(IndicatorParams, WhatOkRefusesAndWhatItStores) {
  // An empty text counts as 0 and is refused like "0". The record limit includes its end: with 20
  // records 20 passes and 21 does not, while a security without records has its own message.
  // Without a security there is no upper limit, so 30 passes. The zig zag amount stops at the
  // second point, so "1.2.3" is stored as 1.2.
  const Entry cases[] = {
      {"stochastic", "-3", -1, IdlgStochasticDlg::kIdsNotANumber, 0},
      {"stochastic", "1 4", -1, IdlgStochasticDlg::kIdsNotANumber, 0},
      {"stochastic", "0", -1, IdlgStochasticDlg::kIdsBelowOne, 0},
      {"stochastic", "", -1, IdlgStochasticDlg::kIdsBelowOne, 0},
      {"stochastic", "20", 20, 0, 20},
      {"stochastic", "21", 20, IdlgStochasticDlg::kIdsTooManyPeriods, 0},
      {"stochastic", "5", 0, IdlgStochasticDlg::kIdsNoRecords, 0},
      {"stochastic", "30", -1, 0, 30},
      {"zigzag", "-3", -1, 3602, 0},
      {"zigzag", "0", -1, 3611, 0},
      {"zigzag", "", -1, 3611, 0},
      {"zigzag", "1.2.3", -1, 0, 1.2},
      {"zigzag", "7.25", -1, 0, 7.25},
  };
  for (const Entry& c : cases) {
    const std::string what = std::string(c.dialog) + " \"" + c.text + "\"";
    ui->boxes.clear();
    bool stayedOpen = false;
    std::string focused;
    if (std::string(c.dialog) == "stochastic") {
      Security security;
      security.recordCount = c.records;
      StochasticParams p;
      p.title = "Slow Stochastic";
      // The record count of -1 in a row stands for no security at all, which differs from a
      // security with 0 records.
      p.security = c.records >= 0 ? &security : nullptr;
      ui->handlers.push_back([&](platform::DialogSession& s) {
        auto* d = dialogOf<IdlgStochasticDlg>(s);
        EXPECT_EQ(s.text(d->edit(0)->id()), "14");
        EXPECT_TRUE(dialogstest::isChecked(d->methodButton(1)->hwnd())) << "simple";
        s.setText(d->edit(0)->id(), c.text);
        // The method is changed along with the number, so a refused row also shows that nothing is
        // stored in part: the method stays 'S' and does not become 'W'.
        dialogstest::clickButton(d->methodButton(2)->hwnd());
        s.click(d->okButton()->id());
        // A handler must end the dialog, or the modal call would not return. A refused OK leaves
        // it open, so this is noted first and Cancel follows.
        stayedOpen = !s.ended();
        if (stayedOpen) {
          // Where the typed number is at fault, the focus goes back to its field. For a security
          // without records the focus is not checked.
          if (c.refusedWith != IdlgStochasticDlg::kIdsNoRecords) {
            EXPECT_EQ(s.focus(), d->edit(0)->hwnd()) << what;
          }
          s.click(d->cancelButton()->id());
        }
        return s.answer();
      });
      // The constructor runs the whole dialog, so the block can be read on the next line.
      IdlgStochasticDlg dlg(nullptr, &p);
      EXPECT_EQ(p.accepted, c.refusedWith ? 0 : 1) << what;
      EXPECT_EQ(p.kPeriods, c.refusedWith ? 14 : int32_t(c.stored)) << what;
      EXPECT_EQ(p.method, c.refusedWith ? 'S' : 'W') << what;
      EXPECT_EQ(p.dPeriods, 3);
    } else {
      ZigzagSettings z;
      z.amount = 5.0f;
      z.method = 1;
      // A value the dialog has no control for; it must come through both OK and Cancel unchanged.
      z.callerValue = 99;
      ui->handlers.push_back([&](platform::DialogSession& s) {
        auto* d = dialogOf<Zigzag>(s);
        EXPECT_EQ(s.caption(), "Zig Zag");
        EXPECT_EQ(s.text(d->amountEdit()->id()), "5.0000");
        EXPECT_TRUE(dialogstest::isChecked(d->pointsButton()->hwnd()));
        s.setText(d->amountEdit()->id(), c.text);
        dialogstest::clickButton(d->percentButton()->hwnd());
        s.click(d->okButton()->id());
        stayedOpen = !s.ended();
        if (stayedOpen) {
          EXPECT_EQ(s.focus(), d->amountEdit()->hwnd()) << what;
          s.click(d->cancelButton()->id());
        }
        return s.answer();
      });
      Zigzag dlg(nullptr, &z);
      EXPECT_EQ(z.accepted, c.refusedWith ? 0 : 1) << what;
      EXPECT_FLOAT_EQ(z.amount, c.refusedWith ? 5.0f : float(c.stored)) << what;
      EXPECT_EQ(z.method, c.refusedWith ? 1 : 2) << what;
      EXPECT_EQ(z.callerValue, 99);
    }
    EXPECT_EQ(stayedOpen, c.refusedWith != 0) << what;
    if (c.refusedWith) {
      ASSERT_EQ(ui->boxes.size(), 1u) << what;
      EXPECT_EQ(ui->boxes[0].text, app::idText(c.refusedWith)) << what;
      EXPECT_FALSE(ui->boxes[0].text.empty()) << what;
      // The mask 0xF0 picks the icon out of the box style and leaves the button bits aside.
      EXPECT_EQ(ui->boxes[0].style & 0xF0, UINT(MB_ICONEXCLAMATION)) << what;
      // The box takes its caption from the block's title. No title is set for the zig zag here, so
      // its box caption is empty, although the dialog itself is called "Zig Zag".
      EXPECT_EQ(ui->boxes[0].caption, std::string(c.dialog) == "stochastic" ? "Slow Stochastic" : "") << what;
    } else {
      EXPECT_TRUE(ui->boxes.empty()) << what;
    }
  }
}

TEST_F(IndicatorParams, TitlesAndCancel) {
  // A null title and an empty one both give the standard caption; any other text is used as it is.
  const struct {
    const char* title;
    const char* caption;
  } titles[] = {{nullptr, "Stochastic Oscillator"}, {"", "Stochastic Oscillator"}, {"Fast %K", "Fast %K"}};
  for (const auto& t : titles) {
    StochasticParams p;
    p.title = t.title;
    p.method = 'E';
    ui->handlers.push_back([&](platform::DialogSession& s) {
      auto* d = dialogOf<IdlgStochasticDlg>(s);
      EXPECT_EQ(s.caption(), t.caption);
      const zevtest::Picture pic = dialogstest::savedDialog(s, "stochastic_dialog");
      EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
      EXPECT_TRUE(dialogstest::isChecked(d->methodButton(0)->hwnd()));
      // All three numbers and the method are changed, so the values checked after Cancel can be
      // the old ones only if nothing was written.
      for (int i = 0; i < 3; ++i) s.setText(d->edit(i)->id(), "9");
      dialogstest::clickButton(d->methodButton(2)->hwnd());
      s.click(d->cancelButton()->id());
      return s.answer();
    });
    IdlgStochasticDlg dlg(nullptr, &p);
    EXPECT_EQ(p.accepted, 0);
    EXPECT_EQ(p.kPeriods, 14);
    EXPECT_EQ(p.slowingPeriods, 3);
    EXPECT_EQ(p.method, 'E');
  }

  ZigzagSettings z;
  z.title = "Zig Zag of IBM";
  z.method = 7;  // neither: no button, and OK keeps it
  ui->handlers.push_back([&](platform::DialogSession& s) {
    auto* d = dialogOf<Zigzag>(s);
    EXPECT_EQ(s.caption(), "Zig Zag of IBM");
    EXPECT_FALSE(dialogstest::isChecked(d->pointsButton()->hwnd()));
    EXPECT_FALSE(dialogstest::isChecked(d->percentButton()->hwnd()));
    const zevtest::Picture pic = dialogstest::savedDialog(s, "zigzag_dialog");
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    s.click(d->okButton()->id());
    return s.answer();
  });
  Zigzag zz(nullptr, &z);
  EXPECT_EQ(z.accepted, 1);
  EXPECT_EQ(z.method, 7);

  // Without a block neither dialog runs.
  IdlgStochasticDlg idle(nullptr, nullptr);
  Zigzag idleZ(nullptr, nullptr);
  // No handler is queued for these two, so a dialog that did open would show up in this count.
  EXPECT_EQ(ui->unanswered, 0);
}

}  // namespace
