// Alert texts show a price as the symbol's cache entry asks (fractions,
// decimals), and in the default display when the cache has no entry.
#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "realtime/alertconfig.h"

namespace {

using rtcache_test::CacheTest;
using rtcache_test::Probe;
using rtcache_test::fieldReply;

class AlertPrices : public CacheTest {};

TEST_F(AlertPrices, TheCacheEntrysDisplayTypeShapesPriceAndChange) {
  fakeclient::State& s = connect();
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("ZB", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  fakeclient::Request& q = *s.last("quotes");
  struct Case {
    int32_t dispType;
    const char* text;
  };
  const Case cases[] = {
      {9, "12 3/8|ZB @ $12 3/8|+1/8|-2/8"},
      {3, "12.38|ZB @ $12.38|+0.12|-0.25"},
  };
  for (const Case& c : cases) {
    int32_t d = c.dispType;
    fieldReply(q, q.id, 0, RTF_DISP_TYPE, RTVALUE_INT, &d);
    ALERT_INFO info;
    info.symbol = "ZB";
    info.price = 12.375f;
    CAlertConfig action;
    CString out;
    int pos = 0;
    info.change = 0.125f;
    action.ExpandText(out, "$(PRICE)|$(SYMB@PRICE)|$(UP+DOWN)|", &info, &pos);
    info.change = -0.25f;
    pos = 0;
    action.ExpandText(out, "$(UP+DOWN)", &info, &pos);
    EXPECT_EQ(out.str(), c.text) << c.dispType;
  }
  // A symbol the cache does not hold, and no symbol: the default display.
  for (const char* symbol : {"NOPE", static_cast<const char*>(nullptr)}) {
    ALERT_INFO info;
    info.symbol = symbol;
    info.price = 12.375f;
    CAlertConfig action;
    CString out;
    int pos = 0;
    action.ExpandText(out, "$(PRICE)", &info, &pos);
    EXPECT_EQ(out.str(), "12.375") << (symbol ? symbol : "(none)");
  }
}

}  // namespace
