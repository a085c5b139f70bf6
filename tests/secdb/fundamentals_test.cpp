// Fundamentals: the dated history and the current values.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "secdb/fundamentals.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

// Checks the two stores of fundamentals in a security: the dated history, in which the fields
// share one column of dates, and the current values, which have a single date for all. Each test
// files values through the security and reads them back by field name and, for the history, by
// date index. The container behind a field is also tested alone, through growth and a round trip
// in an archive. The last test files the same values one by one and in one call and compares dumps
// of the two histories, in which the order of the fields counts too. Mind the results: storing
// answers 1 on success, copying answers 0.
float at(Security& s, int32_t i, const char* name, DateValue* date = nullptr) {
  float v = 0;
  s.getFundamentalAt(i, name, &v, date);
  return v;
}

}  // namespace

// The second store at the same date replaces 1.25 with 1.5 and adds neither a field nor a date.
// Its null description leaves "Earnings" in place.
TEST(FundamentalHistory, NamesAreOneFieldWhateverTheirCase) {
  Security s;
  makeDaily(s);
  const Date d(jan(3));
  EXPECT_EQ(s.putFundamentalAt(&d, "eps", 1.25f, "Earnings"), 1);
  EXPECT_EQ(s.putFundamentalAt(&d, "EPS", 1.5f, nullptr), 1);
  EXPECT_EQ(s.fundamentalHistoryFieldCount(), 1);
  EXPECT_EQ(s.fundamentalHistoryDateCount(), 1);
  EXPECT_EQ(at(s, 0, "Eps"), 1.5f);
  VString name, desc;
  EXPECT_EQ(s.fundamentalHistoryFieldName(0, name), 1);
  EXPECT_EQ(name.view(), "EPS");
  EXPECT_EQ(s.fundamentalHistoryFieldDescription(0, desc), 1);
  EXPECT_EQ(desc.view(), "Earnings");
  // The history also holds the dates as a field of their own, but the field count is 1 and index 1
  // gets no name. Code that goes through the fields by index never meets the dates.
  EXPECT_EQ(s.fundamentalHistoryFieldName(1, name), 0);  // the date field is never named
  EXPECT_EQ(s.hasFundamentalHistory("eps"), 1);
  // The date field takes no values.
  EXPECT_EQ(s.putFundamentalAt(&d, "fundamental_date", 3.0f, nullptr), 0);
  EXPECT_EQ(s.fundamentalDateAt(0), jan(3));
}

TEST(FundamentalHistory, ASaturdayValueIsFiledUnderMonday) {
  Security s;
  makeDaily(s);
  // January 6, 2024 is a Saturday, a day on which a weekday security has no record. The value
  // moves forward to Monday the 8th, and the dates asked for later all show the 8th.
  const Date saturday(jan(6));
  ASSERT_EQ(s.putFundamentalAt(&saturday, "EPS", 2.0f, nullptr), 1);
  EXPECT_EQ(text(s.fundamentalDateAt(0)), text(jan(8)));
  EXPECT_EQ(text(s.fundamentalHistoryDate.value), text(jan(8)));
  EXPECT_EQ(text(s.lastFundamentalDate("eps")), text(jan(8)));
}

TEST(FundamentalHistory, InsertingBetweenDatesShiftsEveryField) {
  Security s;
  makeDaily(s);
  const Date d2(jan(2)), d4(jan(4)), d3(jan(3));
  s.putFundamentalAt(&d2, "EPS", 1.0f, nullptr);
  s.putFundamentalAt(&d4, "EPS", 2.0f, nullptr);
  s.putFundamentalAt(&d4, "DIVIDEND", 0.5f, nullptr);
  const DateValue historyDate = s.fundamentalHistoryDate.value;
  // January 3 falls between two dates already filed. Every field has to open a gap at index 1,
  // even those that get no value there; a field left out would show its later values under the
  // wrong dates. EPS goes from 1, 2 to 1, unknown, 2.
  ASSERT_EQ(s.putFundamentalAt(&d3, "SPLIT", 2.0f, nullptr), 1);
  ASSERT_EQ(s.fundamentalHistoryDateCount(), 3);
  EXPECT_EQ(text(s.fundamentalDateAt(1)), text(jan(3)));
  struct Case {
    const char* field;
    float values[3];
  };
  const Case cases[] = {
      {"EPS", {1.0f, NO_FUNDAMENTAL_VALUE, 2.0f}},
      {"DIVIDEND", {NO_FUNDAMENTAL_VALUE, NO_FUNDAMENTAL_VALUE, 0.5f}},
      {"SPLIT", {NO_FUNDAMENTAL_VALUE, 2.0f, NO_FUNDAMENTAL_VALUE}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at(s, i, c.field), c.values[i]) << c.field << " " << i;
  // A store at an existing date keeps the history date.
  s.putFundamentalAt(&d2, "EPS", 1.1f, nullptr);
  // The history date was taken before the insertion and is still the same: neither a date put in
  // the middle nor a new value at the first one moves it.
  EXPECT_EQ(s.fundamentalHistoryDate.value, historyDate);
  EXPECT_EQ(at(s, 0, "EPS"), 1.1f);
  // A field made later has no value at earlier dates; the date still comes.
  s.defineFundamentalField("PE", "ratio");
  DateValue when = 0;
  float v = 0;
  EXPECT_EQ(s.getFundamentalAt(1, "PE", &v, &when), 0);
  EXPECT_EQ(v, NO_FUNDAMENTAL_VALUE);
  EXPECT_EQ(when, s.fundamentalDateAt(1));
  // Three dates make index 3 the first one out of range. A null pointer for the value is refused
  // as well, even when the date could be given.
  EXPECT_EQ(s.getFundamentalAt(3, "EPS", &v, &when), 0);
  EXPECT_EQ(s.getFundamentalAt(0, "EPS", nullptr, &when), 0);
}

TEST(FundamentalHistory, CopyTakesValuesFromTheLatestKnownOn) {
  Security target, source;
  makeDaily(target);
  makeDaily(source);
  const Date d2(jan(2)), d3(jan(3)), d4(jan(4));
  // The target's latest date, January 3, is where copying starts. The source's value of the 2nd is
  // skipped, the one of the 3rd replaces 1 with 3, and the 4th is added, which leaves two dates
  // and not three.
  target.putFundamentalAt(&d3, "EPS", 1.0f, nullptr);
  source.putFundamentalAt(&d2, "EPS", 9.0f, nullptr);
  source.putFundamentalAt(&d3, "EPS", 3.0f, nullptr);
  source.putFundamentalAt(&d4, "EPS", 4.0f, "from the CD");
  EXPECT_EQ(target.copyFundamentalHistory(&source), 0);
  ASSERT_EQ(target.fundamentalHistoryDateCount(), 2);
  EXPECT_EQ(at(target, 0, "EPS"), 3.0f);
  EXPECT_EQ(at(target, 1, "EPS"), 4.0f);
  target.freeFundamentalHistory();
  EXPECT_EQ(target.fundamentalHistoryFieldCount(), 0);
  EXPECT_EQ(target.fundamentalHistory, nullptr);
}

TEST(CurrentFundamentals, StoreReadCopyAndClear) {
  Security s, other, none;
  float v = 0;
  EXPECT_EQ(s.getFundamental("PE", &v, nullptr), 0);
  // The output is written even when the field is not found, so a caller that ignores the result
  // does not go on with an old value.
  EXPECT_EQ(v, NO_FUNDAMENTAL_VALUE);
  EXPECT_EQ(s.fundamentalsDate(), 0u);
  EXPECT_EQ(other.putFundamental("pe", 14.0f, "ratio"), 1);
  other.putFundamental("BETA", NO_FUNDAMENTAL_VALUE, nullptr);
  other.setFundamentalsDate(julian(2024, 1, 5));
  EXPECT_EQ(other.fundamentalsDate(), jan(5));
  s.putFundamental("OLD", 1.0f, nullptr);
  // An empty source answers 1 and leaves the target as it was, so OLD survives this copy. The next
  // one, from a source that has values, replaces the whole set and takes OLD away.
  EXPECT_EQ(s.copyFundamentals(&none), 1);  // nothing to copy: kept
  EXPECT_EQ(s.hasFundamental("old"), 1);
  EXPECT_EQ(s.copyFundamentals(&other), 0);
  EXPECT_EQ(s.hasFundamental("OLD"), 0);
  EXPECT_EQ(s.hasFundamental("BETA"), 0);  // unknown values are not copied
  DateValue when = 0;
  EXPECT_EQ(s.getFundamental("PE", &v, &when), 1);
  EXPECT_EQ(v, 14.0f);
  EXPECT_EQ(when, jan(5));
  VString desc;
  EXPECT_EQ(s.fundamentalFieldDescription(0, desc), 1);
  EXPECT_EQ(desc.view(), "ratio");
  s.clearFundamentals();
  EXPECT_EQ(s.fundamentalFieldCount(), 0);
  // The string still holds "ratio" from the call above; a failed lookup has to empty it.
  EXPECT_EQ(s.fundamentalFieldName(0, desc), 0);
  EXPECT_TRUE(desc.isEmpty());
}

TEST(FundamentalContainer, GrowthAndArchive) {
  FundamentalContainer f(4, "EPS", "Earnings");
  ASSERT_TRUE(f.expandTo(3));
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t bits;
    float v = f.valueAt(i);
    // The fill of new elements is checked as its exact stored bits. memcpy is the permitted way to
    // get at them; reading the float through an integer pointer would break the aliasing rules.
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(bits, 0xC6FAA03Cu);
  }
  f.setValueAt(1, 2.5f);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out.putObject(&f);
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  // The archive creates the object itself from the class recorded in it. The cast gives null when
  // nothing or something else came back, and the test has to release the object with free at the
  // end.
  VObject* o = in.getObject();
  auto* back = dynamic_cast<FundamentalContainer*>(o);
  ASSERT_NE(back, nullptr) << in.errorMessage();
  EXPECT_EQ(back->name.view(), "EPS");
  EXPECT_EQ(back->description.view(), "Earnings");
  EXPECT_EQ(back->size(), 3u);
  EXPECT_EQ(back->valueAt(1), 2.5f);
  back->free();
}

namespace {

// The history as it would be written: each dictionary entry in order with
// its name, size and elements, and the last date.
std::string historyDump(const Security& s) {
  std::string out;
  if (!s.fundamentalHistory) return "none";
  for (uint32_t i = 0; i < s.fundamentalHistory->count(); ++i) {
    const auto* f = dynamic_cast<const FundamentalContainer*>(s.fundamentalHistory->valueAt(i));
    if (!f) continue;
    out += f->name.str() + "[" + std::to_string(f->size()) + "]:";
    // Each element is printed twice, as a date and then as a value, because the dates sit in the
    // same kind of container as the values. The dump therefore needs no special case for the date
    // field.
    for (uint32_t k = 0; k < f->size(); ++k) out += " " + std::to_string(f->dateAt(k) ? f->dateAt(k) : 0u);
    for (uint32_t k = 0; k < f->size(); ++k) out += " " + std::to_string(f->valueAt(k));
    out += "\n";
  }
  return out + "last " + std::to_string(s.fundamentalHistoryDate.value);
}

}  // namespace

TEST(FundamentalHistory, FilingManyValuesAtOnceMakesTheHistoryThatFilingThemInTurnMakes) {
  struct Value {
    const char* field;  // null: no field
    DateValue date;
    float value;
  };
  struct Case {
    const char* what;
    bool weekly;
    std::vector<Value> before;  // filed one at a time first
    std::vector<Value> values;
  };
  // Each case aims at one way the call for many values could differ. Saturday the 6th becomes
  // Monday the 8th and so shares its date with the DIV value that follows. In the weekly case the
  // 2nd and 4th fall into one week, so one date remains with the later value, 2.
  const std::vector<Case> cases = {
      {"ascending dates, two fields", false, {}, {{"EPS", jan(2), 1}, {"DIV", jan(2), 2}, {"EPS", jan(3), 3}}},
      {"a field that starts late and one that ends early",
       false,
       {},
       {{"EPS", jan(2), 1}, {"EPS", jan(3), 2}, {"DIV", jan(4), 3}, {"SALES", jan(5), 4}, {"DIV", jan(8), 5}}},
      {"one date twice: the later value stays", false, {}, {{"EPS", jan(2), 1}, {"EPS", jan(2), 7}, {"EPS", jan(3), 2}}},
      {"a Saturday filed under the Monday after Friday's value",
       false,
       {},
       {{"EPS", jan(5), 1}, {"EPS", jan(6), 2}, {"DIV", jan(8), 3}}},
      {"after an existing history, from its last date on",
       false,
       {{"EPS", jan(2), 1}, {"DIV", jan(3), 2}},
       {{"DIV", jan(3), 5}, {"EPS", jan(4), 6}, {"NEW", jan(9), 7}}},
      {"a date before the history's last", false, {{"EPS", jan(4), 1}}, {{"EPS", jan(5), 2}, {"EPS", jan(3), 3}}},
      {"dates going back", false, {}, {{"EPS", jan(9), 1}, {"DIV", jan(3), 2}, {"EPS", jan(10), 3}}},
      {"the date field's name among them", false, {}, {{"EPS", jan(2), 1}, {nullptr, jan(3), 2}, {"EPS", jan(4), 3}}},
      {"weekly: two days of one week are one date", true, {}, {{"EPS", jan(2), 1}, {"EPS", jan(4), 2}, {"EPS", jan(9), 3}}},
      {"nothing", false, {{"EPS", jan(2), 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security inTurn, atOnce;
    // Both securities get the same earlier values and then the same fields in the same order. The
    // dump lists the fields in dictionary order, so fields made in another order would show up as
    // a difference although the values agree.
    for (Security* s : {&inTurn, &atOnce}) {
      makeDaily(*s);
      if (c.weekly) s->storedPeriod = s->period = PERIOD_WEEKLY;
      for (const Value& v : c.before) {
        const Date d(v.date);
        s->putFundamentalAt(&d, v.field, v.value, nullptr);
      }
      // The fields made alike in both, as the caller makes them.
      for (const Value& v : c.values) s->fundamentalHistoryField(v.field);
      s->fundamentalDateField();
    }
    // Collects the result expected of the single call: 0 as soon as one value has no field or is
    // refused, while the others are still filed. For an empty list it stays 1.
    int16_t each = 1;
    for (const Value& v : c.values) {
      const Date d(v.date);
      FundamentalContainer* f = inTurn.fundamentalHistoryField(v.field);
      if (f && !inTurn.putFundamentalAt(f, &d, v.value)) each = 0;
      if (!f) each = 0;
    }
    std::vector<Security::FundamentalEntry> entries;
    // The entries point at the field containers of atOnce itself. Those of inTurn have the same
    // names but belong to the other security.
    for (const Value& v : c.values) entries.push_back({atOnce.fundamentalHistoryField(v.field), Date(v.date), v.value});
    EXPECT_EQ(atOnce.putFundamentalsAt(entries), each);
    EXPECT_EQ(historyDump(atOnce), historyDump(inTurn));
  }
}
