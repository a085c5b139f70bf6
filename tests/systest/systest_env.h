#pragma once
// What the system test tests share: the known series of twelve daily bars,
// signal series from a list of bars, a plot on them with money options
// that charge nothing, and message boxes kept (answered OK).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "support/test_env.h"
#include "systest/system_test_plot.h"

namespace systesttest {

// Weekdays from Monday 1998-01-05 (bar 11: Tuesday 1998-01-20).
inline DateValue barDate(int i) {
  return dateValueAtNoon(1, 5, 1998) + 86400u * static_cast<DateValue>(i / 5 * 7 + i % 5);
}

inline const std::vector<float>& knownCloses() {
  static const std::vector<float> c = {10, 10, 11, 12, 12, 13, 14, 15, 16, 15, 14, 13};
  return c;
}
inline const std::vector<float>& knownOpens() {
  static const std::vector<float> o = {10, 10, 10, 11.5f, 12, 12.5f, 13.5f, 14.5f, 16, 15.5f, 14.5f, 13.5f};
  return o;
}

// Daily records with the closes and opens (opens empty: close); dates from
// barDate.
inline std::unique_ptr<Security> makeSecurity(const std::vector<float>& closes, std::vector<float> opens = {},
                                              const char* name = "KNOWN") {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = name;
  s->symbol = name;
  s->loadFlags &= ~LOAD_RT_LIVE;
  for (size_t i = 0; i < closes.size(); ++i) {
    PriceRecord r;
    r.date = barDate(static_cast<int>(i));
    r.close = closes[i];
    r.open = i < opens.size() ? opens[i] : closes[i];
    r.high = std::max(r.open, r.close);
    r.low = std::min(r.open, r.close);
    r.volume = 1000;
    r.openInterest = MISSING_VALUE;
    s->putRec(s->recordCount, r);
  }
  return s;
}

// A series of n bars that is 1 on the bars given and 0 elsewhere.
inline std::unique_ptr<DataArray> pulses(int n, std::vector<int> on) {
  auto d = std::make_unique<DataArray>();
  for (int i = 0; i < n; ++i) d->putAt(i, 0.0f);
  for (int b : on) d->putAt(b, 1.0f);
  return d;
}

// Options that take trades without costs: no commissions, interest or
// skipped signal; fills at the close.
inline app::SystemTestOptions plainOptions() {
  app::SystemTestOptions o;
  o.skipFirstSignal = 0;
  o.fillAtNextOpen = 0;
  o.entryCommission = o.exitCommission = 0.0f;
  o.marginInterestRate = 0.0f;
  o.cashInterestRate = 0.0f;
  return o;
}
inline app::SystemStops noStops() {
  app::SystemStops s;
  s.trailingEnabled = s.maxLossEnabled = s.breakevenEnabled = 0;
  return s;
}

class SystemTestEnv : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back(r.text);
        return IDOK;
      }
      ++unanswered;
      return IDCANCEL;
    });
  }
  void TearDown() override {
    responder.reset();
    zevtest::IsolatedTest::TearDown();
  }

  // A plot on the security with the options and stops, not computed.
  std::unique_ptr<SystemTestPlot> plotOn(Security* s, const app::SystemTestOptions& o,
                                         const app::SystemStops& st = noStops()) {
    auto p = std::make_unique<SystemTestPlot>();
    p->options = o;
    p->stops = st;
    p->setSecurity(s);
    return p;
  }

  std::vector<std::string> boxes;
  int unanswered = 0;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

}  // namespace systesttest
