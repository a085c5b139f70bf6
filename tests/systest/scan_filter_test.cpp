// Scan filters: what each key reads of a security and how it compares, the
// record, and the filter dialog driven as a user would through the modal
// hook, with its picture.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>

#include "calendar/datevalue.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "platform/wincore/dialog.h"
#include "rt/cache/seccache.h"
#include "rt/rtserver.h"
#include "rt/rttypes.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "studies/dialogs/scan_settings.h"
#include "support/pictures.h"
#include "systest/scan_filter_item.h"
#include "systest_env.h"

namespace {

using systesttest::barDate;
using systesttest::makeSecurity;
using Handler = std::function<INT_PTR(platform::DialogSession&)>;

// Puts key, code and value in one expression, so the case tables below can build a filter inline.
ScanFilterItem filter(const char* key, int16_t code, float value) {
  ScanFilterItem f;
  f.key = key;
  f.comparison = code;
  f.value = value;
  return f;
}

// The responder takes the user's place for each modal request while a test runs. A message box is
// logged in boxes and answered with OK. A dialog session is handed to the front entry of handlers,
// whose return value becomes the dialog's answer. A test therefore queues its handlers before the
// call that opens the dialog, in the order the dialogs come.
class ScanFilters : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    zevtest::IsolatedTest::SetUp();
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        boxes.push_back(r.text);
        return IDOK;
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) &&
          !handlers.empty()) {
        // The handler leaves the queue before it runs, so a dialog opened from inside it would get
        // the next entry, and the running function is not destroyed by the pop.
        Handler h = std::move(handlers.front());
        handlers.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      // A dialog with no handler waiting is cancelled, so an unexpected one cannot block the run.
      return IDCANCEL;
    });
  }
  void TearDown() override {
    // The expectations inside a handler run only if its dialog opens. Without this check a dialog
    // that never came would let the test pass.
    EXPECT_TRUE(handlers.empty()) << "a dialog the test answers did not open";
    // Both hooks outlive a test. Clearing them keeps the editor installed by the dialog test away
    // from the test that needs none.
    systest::setFundamentalDescriptionSource(nullptr);
    studies::setScanFilterEditor(nullptr);
    // The lambda holds this fixture's pointer, so the responder goes before the base class takes
    // its environment down.
    responder.reset();
    zevtest::IsolatedTest::TearDown();
  }
  std::vector<std::string> boxes;
  std::deque<Handler> handlers;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

TEST_F(ScanFilters, EachKeyReadsItsFieldAndComparesIt) {
  // Daily: the last close missing. Intraday: the last bar without volume.
  auto rewrite = [](Security& s, int i, float close, int32_t volume) {
    PriceRecord r;
    r.date = s.dateAt(i);
    r.open = r.high = r.low = 12.0f;
    r.close = close;
    r.volume = volume;
    r.openInterest = MISSING_VALUE;
    s.putRec(i, r);
  };
  auto daily = makeSecurity({10, 11, 12});
  rewrite(*daily, 2, MISSING_VALUE_FLOAT, 1000);
  auto intraday = makeSecurity({20, 21});
  // On this intraday security the missing volume of the last bar reads as 0 and keeps that bar's
  // date, so code 1 against 0 passes.
  intraday->period = intraday->storedPeriod = PERIOD_INTRADAY;
  rewrite(*intraday, 1, 21, MISSING_VALUE);
  // Fundamentals: a history of PE with a missing newest entry, a current
  // YIELD, a stored latest EPS and a current field with no value.
  auto funds = makeSecurity({5, 6});
  const Date d1(barDate(0)), d2(barDate(1));
  funds->putFundamentalAt(&d1, "PE", 14.5f, "P/E ratio");
  // The newest PE entry holds no value, so the filter has to step back to 14.5 on the first date.
  // That is below 15, so code 3 passes with barDate(0).
  funds->putFundamentalAt(&d2, "PE", NO_FUNDAMENTAL_VALUE, "P/E ratio");
  funds->putFundamental("YIELD", 3.25f, "Yield");
  funds->putFundamental("EMPTY", NO_FUNDAMENTAL_VALUE, "Empty");
  // YIELD is put without a date of its own. The date set here is the one its passing case reports.
  funds->setFundamentalsDate(barDate(1));

  struct Case {
    const char* what;
    Security* security;
    ScanFilterItem f;
    int result;
    float value;
    DateValue date;  // on a pass
  };
  // Result 0 is a pass, 1 a failed comparison or a field without value, 2 a key or security that
  // gives nothing to compare. YIELD at 3.25 passes code 4 against 3 and fails code 3 against the
  // same 3. The comparison codes run from 1 to 6, so 0 and 7 fail even where the close equals the
  // filter's 11. The lower-case keys show that case does not matter in the look-up.
  const Case cases[] = {
      {"the last close with a close", daily.get(), filter("seclastclose", 1, 11), 0, 11, barDate(1)},
      {"the last volume", daily.get(), filter("SECLASTVOL", 6, 1000), 0, 1000, barDate(2)},
      {"an intraday bar's missing volume", intraday.get(), filter("SECLASTVOL", 1, 0), 0, 0, barDate(1)},
      {"an intraday close", intraday.get(), filter("SECLASTCLOSE", 4, 20.5f), 0, 21, barDate(1)},
      {"a history's newest value", funds.get(), filter("PE", 3, 15), 0, 14.5f, barDate(0)},
      {"a current value", funds.get(), filter("yield", 4, 3), 0, 3.25f, barDate(1)},
      {"a current value that fails", funds.get(), filter("YIELD", 3, 3), 1, 3.25f, 0},
      {"a field without value", funds.get(), filter("EMPTY", 2, 1), 1, ScanFilterItem::kMissingFundamental, 0},
      {"an unknown key", funds.get(), filter("DIVIDEND", 4, 0), 2, ScanFilterItem::kMissingFundamental, 0},
      {"code 0", daily.get(), filter("SECLASTCLOSE", 0, 11), 1, 11, 0},
      {"code 7", daily.get(), filter("SECLASTCLOSE", 7, 11), 1, 11, 0},
      {"no security", nullptr, filter("SECLASTCLOSE", 4, 0), 2, -1, 0},
  };
  for (const Case& c : cases) {
    Date date(DateValue(0));
    // The start values reveal what evaluate writes. Without a security the -1 stays, while an
    // unknown key replaces it with the missing marker. The date stays 0 unless the filter passes.
    float value = -1;
    EXPECT_EQ(c.f.evaluate(c.security, &date, &value), c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(date.value, c.result == 0 ? c.date : 0u) << c.what;
  }
  // EPS falls back to the stored latest EPS only when the security has
  // none of its own.
  funds->lastEpsValue = 1.75f;
  funds->lastEpsDate = barDate(1);
  Date date(DateValue(0));
  float value = 0;
  EXPECT_EQ(filter("EPS", 6, 1.75f).evaluate(funds.get(), &date, &value), 0);
  EXPECT_EQ(value, 1.75f);
  EXPECT_EQ(date.value, barDate(1));
  // The value 1.75 is still stored, but with a zero date it does not count and the key gives 2,
  // like an unknown one.
  funds->lastEpsDate = 0;
  EXPECT_EQ(filter("EPS", 6, 1.75f).evaluate(funds.get(), &date, &value), 2) << "a stored EPS without date";
}

TEST_F(ScanFilters, LiveFundamentalsComeFromTheSecuritysCacheEntry) {
  const std::string cache = tmp.file("cache");
  // The cache has to run before OpenRTSec, which gives the security the entry that the live keys
  // read.
  RTServer::InitCache(true, cache.c_str(), 5, 0);
  {
    // The inner scope closes and destroys the security before the cache that holds its entry is
    // shut down.
    auto s = makeSecurity({30, 31});
    s->loadFlags |= LOAD_RT_LIVE;
    ASSERT_TRUE(s->OpenRTSec("DIVQ"));
    ASSERT_NE(s->GetCacheEntry(), nullptr);
    int32_t frequency = 4;
    float yield = 2.5f;
    // One field is stored as an integer and the other as a float. The filter returns both as
    // float, so the integer 4 comes back as 4.0.
    ASSERT_TRUE(s->GetCacheEntry()->setField(0, 38, RTVALUE_INT, &frequency));
    ASSERT_TRUE(s->GetCacheEntry()->setField(0, 55, RTVALUE_FLOAT, &yield));
    float value = 0;
    // A null date is allowed when the caller wants only the value.
    EXPECT_EQ(filter("RT_DIVFREQ", 1, 4).evaluate(s.get(), nullptr, &value), 0);
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(filter("RT_DIVFREQ", 1, 2).evaluate(s.get(), nullptr, &value), 1);
    EXPECT_EQ(filter("rt_divyield", 6, 2.5f).evaluate(s.get(), nullptr, &value), 0);
    // The low limit tells missing from zero: an unset beta read as 0 would pass as greater than
    // -100. The result is 1, not 2, because the key itself is known.
    EXPECT_EQ(filter("RT_BETA", 4, -100).evaluate(s.get(), nullptr, &value), 1) << "no beta: fails";
    EXPECT_EQ(value, ScanFilterItem::kMissingPrice);
    s->Close();
  }
  RTSecCache::SecCache::shutdown();
  RTServer::InitCache(false, nullptr, 0, 0);
}

TEST_F(ScanFilters, TheRecordComesBackAndAWrongTagFailsTheRead) {
  ScanFilterItem f = filter("RT_DIVYIELD", 6, 3.3f);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out.putObject(&f);
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  // The archive returns the object by its base type. The cast gives null if another class was
  // read, and the object belongs to the test, which frees it below.
  auto* back = dynamic_cast<ScanFilterItem*>(in.getObject(nullptr));
  ASSERT_NE(back, nullptr) << in.errorMessage();
  EXPECT_EQ(back->key, "RT_DIVYIELD");
  EXPECT_EQ(back->comparison, 6);
  // 3.3 has no exact binary form, but widening a float to double and narrowing it again loses
  // nothing, so exact equality is right here.
  EXPECT_EQ(back->value, 3.3f) << "a float through a double";
  back->free();

  VArchiver bad;
  ASSERT_TRUE(bad.openMemoryWrite());
  bad << uint32_t{0x22009919} << int32_t{1};
  ASSERT_TRUE(bad.close());
  VArchiver read;
  ASSERT_TRUE(read.openMemoryRead(bad.bytes()));
  // The target is filled beforehand, so a read that stored anything before rejecting the tag would
  // change one of these values.
  ScanFilterItem kept = filter("KEPT", 2, 7);
  kept.getFrom(read);
  EXPECT_TRUE(read.failed());
  EXPECT_EQ(kept.key, "KEPT");
  EXPECT_EQ(kept.comparison, 2);
  EXPECT_EQ(kept.value, 7.0f);
}

// Filled on the first call and kept for the rest of the process, so each call returns the same
// dictionary. SPLIT_DATE and RT_SICCODE are there to be left out: the dialog lists only the other
// three keys.
VDictionary* descriptions() {
  static VDictionary d;
  if (d.count() == 0) {
    for (auto [k, v] : {std::pair{"DIVIDEND", "Dividend"}, std::pair{"SPLIT_DATE", "Split date"},
                        std::pair{"RT_DIVYIELD", "Dividend yield"}, std::pair{"RT_SICCODE", "SIC code"},
                        std::pair{"EPS", "Earnings per share"}})
      d.atKeyPut(new VString(k), new VString(v));
  }
  return &d;
}

TEST_F(ScanFilters, TheDialogShowsANewFilterAndStoresOnlyAnAcceptedOne) {
  systest::setFundamentalDescriptionSource(&descriptions);
  systest::installScanFilterEditor();
  using D = AddScanFilterItemDlg;
  const std::string sep = app::idText(systest::kIdsFieldSeparator);
  handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_EQ(s.caption(), "Fundamental Filter");
    // Each row carries its key after the arrow. Choosing row 1 below is what makes RT_DIVYIELD the
    // stored key.
    const std::vector<std::string> fields = {"Dividend" + sep + sep + sep + "->::DIVIDEND",
                                             "Dividend yield" + sep + sep + "->::RT_DIVYIELD",
                                             "Earnings per share" + sep + sep + sep + "->::EPS"};
    EXPECT_EQ(s.items(D::kFieldList), fields);
    EXPECT_EQ(s.selection(D::kFieldList), -1) << "a new filter has no field";
    EXPECT_EQ(s.items(D::kComparisonList).size(), 6u);
    EXPECT_EQ(s.text(D::kComparisonList), app::idText(5574));
    EXPECT_EQ(s.text(D::kValueLine), "0.000000");
    const std::string path = zevtest::artifactDir() + "/scan_filter_dialog.png";
    EXPECT_TRUE(s.savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
    // GetWindowRect gives screen coordinates. Mapping the rectangle as two points into the
    // dialog's client area lets it be used on the saved picture.
    auto box = [&](int id) {
      RECT r{0, 0, 0, 0};
      GetWindowRect(s.item(id), &r);
      MapWindowPoints(nullptr, s.hwnd(), reinterpret_cast<POINT*>(&r), 2);
      r.right = r.left + (r.right - r.left) * 2 / 3;  // the text, not the arrow
      return r;
    };
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    const RECT valueBox = box(D::kValueLine), comparisonBox = box(D::kComparisonList), fieldBox = box(D::kFieldList);
    EXPECT_GT(pic.count(ink, &valueBox), 10) << "0.000000 in the value line";
    EXPECT_GT(pic.count(ink, &comparisonBox), 10) << "greater than in the comparison list";
    // Inside its border the empty field list shows no text, dark or light.
    const RECT inside{fieldBox.left + 3, fieldBox.top + 3, fieldBox.right, fieldBox.bottom - 3};
    EXPECT_EQ(pic.count(ink, &inside), 0) << "no field shown";
    // A highlighted row is drawn in this colour instead of the window text colour, so both must be
    // absent.
    EXPECT_EQ(pic.count(GetSysColor(COLOR_HIGHLIGHTTEXT), &inside), 0) << "no field shown";
    // A bad value: refused, nothing stored, the dialog stays.
    s.setText(D::kValueLine, "3,5");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    // A good value without a field: refused as well.
    s.setText(D::kValueLine, "2.5.1");
    s.click(IDOK);
    EXPECT_FALSE(s.ended());
    s.select(D::kFieldList, 1);
    // The list counts from 0 and the codes from 1, so row 5 is stored as comparison 6.
    s.select(D::kComparisonList, 5);
    s.click(IDOK);
    EXPECT_TRUE(s.ended());
    return s.answer();
  });
  studies::ScanFilterFields f;
  // This key matches none of the listed rows, and the accepted dialog must overwrite it.
  f.key = "old";
  // The handler runs inside this call. The return is 1 when the dialog was accepted and 0 when it
  // was cancelled.
  EXPECT_EQ(studies::editScanFilter(nullptr, f), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], app::idText(systest::kIdsBadFilterValue));
  EXPECT_EQ(boxes[1], app::idText(systest::kIdsNoFilterField));
  EXPECT_EQ(f.key, "RT_DIVYIELD");
  EXPECT_EQ(f.comparison, 6);
  EXPECT_EQ(f.value, 2.5f) << "the leading number";

  // Editing shows the filter; Cancel keeps it, also after a refused OK.
  handlers.push_back([&](platform::DialogSession& s) {
    EXPECT_EQ(s.selection(D::kFieldList), 1);
    EXPECT_EQ(s.selection(D::kComparisonList), 5);
    EXPECT_EQ(s.text(D::kValueLine), "2.500000");
    // Field and value are both changed before the refused OK, so a dialog that wrote to the filter
    // early would be caught after Cancel.
    s.select(D::kFieldList, 0);
    s.setText(D::kValueLine, "x");
    s.click(IDOK);
    s.click(IDCANCEL);
    return s.answer();
  });
  boxes.clear();
  EXPECT_EQ(studies::editScanFilter(nullptr, f), 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(f.key, "RT_DIVYIELD");
  EXPECT_EQ(f.value, 2.5f);
}

// Relies on TearDown having cleared the editor. The call then reports through a message box,
// returns 0 as a cancel does, and leaves the filter alone.
TEST_F(ScanFilters, WithoutAnEditorTheSetUpSaysSo) {
  studies::ScanFilterFields f;
  f.key = "EPS";
  EXPECT_EQ(studies::editScanFilter(nullptr, f), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cannot be edited"), std::string::npos);
  EXPECT_EQ(f.key, "EPS");
}

}  // namespace
