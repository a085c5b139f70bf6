#pragma once
// What the formula dialogs' tests share: a program folder of their own,
// the formula tables loaded afresh, message boxes kept and answered from a
// queue (OK when it is empty), dialogs answered by the test's handlers as
// a user would, and formula entries.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/dialog.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/params/parameter_item.h"
#include "support/test_env.h"

namespace dlgtest {

struct Box {
  std::string caption;
  std::string text;
};

using DialogHandler = std::function<INT_PTR(platform::DialogSession&)>;

// A formula entry's lines and variables, freed with it.
class Entry {
 public:
  ~Entry() {
    lines.freeContents();
    variables.freeContents();
  }
  Entry& line(const char* text, int16_t display = 1, int32_t style = -1, int32_t kind = -1) {
    auto* item = new FormulaItem;
    item->text = text;
    item->display = display;
    item->lineStyle = style;
    item->plotKind = kind;
    lines.add(item);
    return *this;
  }
  Entry& variable(const char* name, const char* prompt, const char* value) {
    variables.add(new ParameterItem(name, prompt, value));
    return *this;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (uint32_t i = 0; i < lines.count(); ++i) t.push_back(static_cast<FormulaItem*>(lines.at(i))->text.str());
    return t;
  }
  VString name, description;
  VOrdCollect lines;
  VOrdCollect variables;
};

class DialogsTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    programDir = tmp.file("program");
    tmp.write("program/.keep", "");
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    InitAppDirectory();
    IndicatorMacros::unloadTables();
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
    EXPECT_EQ(handlers.size(), 0u) << "a dialog the test answers did not open";
    EXPECT_EQ(answers.size(), 0u) << "a question the test answers was not asked";
    responder.reset();
    IndicatorMacros::unloadTables();
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    zevtest::IsolatedTest::TearDown();
  }

  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const Box& b : boxes) t.push_back(b.text);
    return t;
  }

  std::string programDir;
  std::vector<Box> boxes;
  std::deque<INT_PTR> answers;
  std::deque<DialogHandler> handlers;
  int unanswered = 0;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

template <class... A>
std::string message(UINT id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

}  // namespace dlgtest
