/*
 * Lets plot tests run without a screen or a user. While a PlotsTest is alive, its responder
 * receives the modal requests: a message box is recorded in boxes, and a dialog session goes to
 * the handler at the front of the queue. A test must therefore queue its handlers before the call
 * that opens the dialog, in the order the dialogs open. Apart from the fixture, free functions
 * build daily securities with easily computed prices and copy series into vectors for comparison.
 */
#pragma once
// What the plots' tests share: the formula tables loaded afresh, message
// boxes kept (answered OK), dialogs answered by the test's handlers as a
// user would, small securities and formula entries.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/custom_plot.h"
#include "calendar/dataarray.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "chart/arrayplot.h"
#include "chart/securityplot.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "studies/params/parameter_item.h"
#include "support/test_env.h"

namespace plotstest {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

struct Box {
  std::string caption;
  std::string text;
};

using DialogHandler = std::function<INT_PTR(platform::DialogSession&)>;

// Daily records from Monday 1 January 2024, weekdays only.
inline DateValue tradingDay(int i) {
  // The index counts weekdays from 0. Index 4 is Friday 5 January, and index 5 is Monday 8
  // January, since Saturday and Sunday advance the day but not k.
  int day = 1, month = 1, year = 2024, weekday = 1;  // 1 Jan 2024 is a Monday
  // February has 29 days because the count starts in the leap year 2024.
  static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int k = 0; k < i;) {
    ++day;
    weekday = weekday % 7 + 1;
    if (day > lengths[month - 1]) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    if (weekday <= 5) ++k;
  }
  return dateValueAtNoon(month, day, year);
}

// A daily security of the closes: high c + 1, low c - 1, open c - 0.5,
// volume 1000 + 10 i; not live.
inline std::unique_ptr<Security> makeSecurity(const std::vector<float>& closes, const char* name = "TEST") {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = name;
  s->symbol = name;
  s->loadFlags &= ~LOAD_RT_LIVE;  // history only: its last bar is final
  for (size_t i = 0; i < closes.size(); ++i) {
    PriceRecord r;
    r.date = tradingDay(static_cast<int>(i));
    r.close = closes[i];
    r.high = closes[i] + 1;
    r.low = closes[i] - 1;
    r.open = closes[i] - 0.5f;
    r.volume = 1000 + 10 * static_cast<int32_t>(i);
    r.openInterest = MISSING_VALUE;
    // Writing at index recordCount appends, so the records must come in date order, as tradingDay
    // yields them.
    s->putRec(s->recordCount, r);
  }
  return s;
}

// With the default start the value at index i is i + 1, so ramp(30) is 1 to 30.
inline std::vector<float> ramp(int n, float from = 1.0f) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(from + static_cast<float>(i));
  return v;
}

inline std::vector<float> valuesOf(const DataArray* s) {
  std::vector<float> v;
  // A null series gives an empty vector. Sentinels are copied like other values.
  for (int32_t i = 0; s && i < s->count(); ++i) v.push_back(s->valueAt(i));
  return v;
}

// A formula entry: its lines (FormulaItems) and variables, freed with it.
class Entry {
 public:
  // The lines and variables are allocated in line() and variable() and belong to the entry, so it
  // must outlive its use by a plot.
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
  VOrdCollect lines;
  VOrdCollect variables;
};

class PlotsTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    programDir = tmp.file("program");
    tmp.write("program/.keep", "");
    ::setenv("ZEV_PROGRAM_DIR", programDir.c_str(), 1);
    // The directory is set up from the environment variable, so this call follows setenv here and
    // unsetenv in TearDown.
    InitAppDirectory();
    // Tables left from an earlier test would come from another program directory.
    IndicatorMacros::unloadTables();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back({r.caption, r.text});
        return IDOK;
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) &&
          !handlers.empty()) {
        // The handler leaves the queue before it runs, so a dialog opened from inside it meets the
        // next handler.
        DialogHandler h = std::move(handlers.front());
        handlers.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      // Requests without an answer are cancelled and counted. TearDown does not check the count.
      ++unanswered;
      return IDCANCEL;
    });
  }
  void TearDown() override {
    EXPECT_EQ(handlers.size(), 0u) << "a dialog the test answers did not open";
    // The responder's lambda uses this fixture, so it goes before the rest is taken down.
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

  // A plot of the entry for the security, coloured colour.
  std::unique_ptr<CustomPlot> plotOf(Security* s, Entry& e, COLORREF colour = RGB(255, 0, 0), const char* name = "F") {
    const VString formulaName(name);
    return std::make_unique<CustomPlot>(nullptr, s, nullptr, &formulaName, &e.lines, &e.variables, colour, 0, 0);
  }

  std::string programDir;
  std::vector<Box> boxes;
  std::deque<DialogHandler> handlers;
  int unanswered = 0;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

template <class... A>
std::string message(UINT id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

}  // namespace plotstest
