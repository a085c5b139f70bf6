#pragma once
// What the formula dialogs' tests share, over the plots' tests' fixture (a
// program folder of their own, the formula tables loaded afresh, dialogs
// answered by the test's handlers): message boxes kept and answered from a
// queue (OK when it is empty), and formula entries with a name and a
// description.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/plots/plots_env.h"

namespace dlgtest {

using plotstest::DialogHandler;
using plotstest::message;

class Entry : public plotstest::Entry {
 public:
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (uint32_t i = 0; i < lines.count(); ++i) t.push_back(static_cast<FormulaItem*>(lines.at(i))->text.str());
    return t;
  }
  VString name, description;
};

class DialogsTest : public plotstest::PlotsTest {
 protected:
  void SetUp() override {
    PlotsTest::SetUp();
    // The plots' responder answers every box OK: this one answers from the queue.
    responder.reset();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back({r.caption, r.text});
        if (answers.empty()) return IDOK;
        const INT_PTR a = answers.front();
        answers.pop_front();
        return a;
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) &&
          !handlers.empty()) {
        DialogHandler h = std::move(handlers.front());
        handlers.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      ++unanswered;
      return IDCANCEL;
    });
  }
  void TearDown() override {
    EXPECT_EQ(answers.size(), 0u) << "a question the test answers was not asked";
    PlotsTest::TearDown();
  }

  std::deque<INT_PTR> answers;
};

}  // namespace dlgtest
