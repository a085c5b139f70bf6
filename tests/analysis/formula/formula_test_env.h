#pragma once
// Helpers of the formula-language tests: a program directory of the test's
// own, the tables loaded afresh, message boxes captured, small daily
// securities and a way to run one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "calendar/dataarray.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "studies/params/parameter_item.h"
#include "support/test_env.h"

namespace fmltest {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

// Weekdays of January 2024 from Monday the 1st: the i-th trading day.
inline DateValue tradingDay(int i) {
  static const int days[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26};
  return dateValueAtNoon(1, days[i], 2024);
}

struct Bar {
  float close;
  float high;
  float low;
  float open;
  int32_t volume;
  int32_t openInterest;
};

// A daily security of the bars, in order from the first trading day.
inline std::unique_ptr<Security> makeSecurity(const std::vector<Bar>& bars, const char* name = "TEST") {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = name;
  s->symbol = name;
  for (size_t i = 0; i < bars.size(); ++i) {
    PriceRecord r;
    r.date = tradingDay(static_cast<int>(i));
    r.close = bars[i].close;
    r.high = bars[i].high;
    r.low = bars[i].low;
    r.open = bars[i].open;
    r.volume = bars[i].volume;
    r.openInterest = bars[i].openInterest;
    s->putRec(s->recordCount, r);
  }
  return s;
}

// The 10-record security of the tables: high close + 1, low close - 1, open
// close - 0.5, volume 1000 + 100 i, open interest 500 + i.
inline const std::vector<float>& fixtureCloses() {
  static const std::vector<float> c = {10, 12, 11, 13, 15, 14, 16, 18, 17, 20};
  return c;
}

inline std::unique_ptr<Security> makeFixture(const std::vector<float>& closes = fixtureCloses(),
                                             const char* name = "TEST", bool openInterest = true) {
  std::vector<Bar> bars;
  for (size_t i = 0; i < closes.size(); ++i) {
    const float c = closes[i];
    bars.push_back({c, c + 1, c - 1, c - 0.5f, 1000 + 100 * static_cast<int32_t>(i),
                    openInterest ? 500 + static_cast<int32_t>(i) : MISSING_VALUE});
  }
  return makeSecurity(bars, name);
}

// The values of a series in use.
inline std::vector<float> valuesOf(const DataArray& s) {
  std::vector<float> v;
  for (int32_t i = 0; i < s.count(); ++i) v.push_back(s.valueAt(i));
  return v;
}

// One line's outcome.
struct Outcome {
  int16_t kind = -1;
  std::vector<float> values;  // kind 7
  double number = 0;          // kind 1
  std::string error;          // kind -1
};

// Runs a line on its own evaluator.
inline Outcome run(IndicatorMacros& macros, const std::string& line) {
  ExpEvaluator ev(&macros, 0);
  ExpValue v{};
  Outcome o;
  o.kind = formula::runLine(ev, line.c_str(), &v, &o.error);
  if (o.kind == ExpKind::Series) {
    auto* s = static_cast<DataArray*>(v.series);
    o.values = valuesOf(*s);
    s->free();
  } else if (o.kind == ExpKind::Number) {
    o.number = v.number;
  }
  return o;
}

// A collection of ParameterItems, freed with it.
class Variables {
 public:
  ~Variables() { items.freeContents(); }
  Variables& add(const char* name, const char* value, const char* prompt = "") {
    items.add(new ParameterItem(name, prompt, value));
    return *this;
  }
  VOrdCollect items;
};

// The fixture: folders in a temporary directory, the program directory
// among them, the formula tables loaded afresh, message boxes captured
// (answered with `answer`).
class FormulaTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    programDir = tmp.file("program");
    tmp.write("program/.keep", "");
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    InitAppDirectory();
    IndicatorMacros::unloadTables();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      boxes.push_back(r);
      if (r.kind == platform::ModalKind::Dialog) {
        const auto* t = static_cast<const app::TemplateDialogRequest*>(r.object);
        dialogs.push_back(t ? t->templ : std::string());
        if (onDialog) onDialog();
        return dialogAnswer;
      }
      return IDOK;
    });
  }
  void TearDown() override {
    responder.reset();
    IndicatorMacros::unloadTables();
    ::unsetenv("ZEV_PROGRAM_DIR");
    InitAppDirectory();
    zevtest::IsolatedTest::TearDown();
  }

  // Texts of the message boxes shown so far.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes)
      if (b.kind == platform::ModalKind::MessageBox) t.push_back(b.text);
    return t;
  }

  std::string programDir;
  std::vector<platform::ModalRequest> boxes;
  std::vector<std::string> dialogs;
  INT_PTR dialogAnswer = 0;
  std::function<void()> onDialog;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

}  // namespace fmltest
