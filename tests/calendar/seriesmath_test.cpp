// Series arithmetic and moving averages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "calendar_util.h"

using Lib = DataArrayMathLib;

namespace {

// Short names keep the tables below readable; show prints the same two letters, so an expected
// string lines up with its input list.
constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

// Works on an existing array so that a test can attach a calendar before the values go in. The end
// Date is the day after the last value when values are read as daily: three values from startDay 1
// run from the 1st to the 4th of September.
void fill(DataArray& a, const std::vector<float>& v, int startDay = 1) {
  a.expandTo(uint32_t(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a.putAt(int32_t(i), v[i]);
  a.setStartDate(Date(caltest::utc(1999, 9, startDay)));
  a.setEndDate(Date(caltest::utc(1999, 9, startDay + int(v.size()))));
}

DataArray series(const std::vector<float>& v) {
  DataArray a;
  fill(a, v);
  return a;
}

// Copies count() values, so an output that a failed call left empty becomes an empty vector and is
// shown as "".
std::vector<float> valuesOf(const DataArray& a) { return std::vector<float>(a.values(), a.values() + a.count()); }

// Values as text, equal when within 1e-4 of each other.
std::string show(const std::vector<float>& v) {
  std::string s;
  for (float x : v) {
    if (!s.empty()) s += ' ';
    // The reserved values are matched exactly and before any formatting, so a wrong reserved value
    // shows as the other letter and an ordinary number close to one still prints as digits.
    if (x == M)
      s += "M";
    else if (x == N)
      s += "N";
    else {
      char buf[32];
      // Four decimals hide float noise in the averages. A negative zero would print as -0.0000 and
      // so differ from 0.0000 in the comparison.
      std::snprintf(buf, sizeof buf, "%.4f", double(x));
      s += buf;
    }
  }
  return s;
}
std::string show(const DataArray& a) { return show(valuesOf(a)); }

}  // namespace

TEST(SeriesMath, ScalarFunctions) {
  struct Case {
    const char* what;
    // A tolerance of 0 makes EXPECT_NEAR demand equality, so those results must be the same double
    // as the literal; only the trigonometric rows allow a difference.
    double got, expected, tolerance;
  } cases[] = {
      {"round 2.5", Lib::roundScalar(2.5), 3, 0},
      {"round 2.4", Lib::roundScalar(2.4), 2, 0},
      {"round -2.7", Lib::roundScalar(-2.7), -2, 0},
      {"ceil 1.2", double(Lib::ceilScalar(1.2)), 2, 0},
      {"ceil -1.2", double(Lib::ceilScalar(-1.2)), -1, 0},
      {"ceil of a reserved value", double(Lib::ceilScalar(MISSING_VALUE)), NO_RESULT_VALUE, 0},
      {"trunc -3.9", double(Lib::truncScalar(-3.9)), -3, 0},
      {"trunc saturates", double(Lib::truncScalar(1e12)), 2147483647, 0},
      {"frac 12.345678", Lib::fracScalar(12.345678), 0.34568, 0},
      {"frac -1.5", Lib::fracScalar(-1.5), -0.5, 0},
      {"frac 0.05", Lib::fracScalar(0.05), 0.05, 0},
      {"frac 2.999996 (rounds to a whole number)", Lib::fracScalar(2.999996), 0, 0},
      {"frac 1e300", Lib::fracScalar(1e300), 0, 0},
      {"precision 3.14159, 2", Lib::precisionScalar(3.14159, 2), 3.14, 0},
      {"precision -2.46, 1", Lib::precisionScalar(-2.46, 1), -2.5, 0},
      {"precision 0.004, 2", Lib::precisionScalar(0.004, 2), 0, 0},
      {"precision 0.0371, 2", Lib::precisionScalar(0.0371, 2), 0.04, 0},
      {"precision 2.5, 0 (a tie, as the text rounds it)", Lib::precisionScalar(2.5, 0), 2, 0},
      {"precision 1.005, 2 (below the tie in binary)", Lib::precisionScalar(1.005, 2), 1.0, 0},
      {"precision of a reserved value", Lib::precisionScalar(NO_RESULT_VALUE, 2), NO_RESULT_VALUE, 0},
      {"cos 60", Lib::cosScalar(60), 0.5, 1e-4},
      {"sin 90", Lib::sinScalar(90), 1, 1e-4},
      {"atan 1 1", Lib::atanScalar(1, 1), 45, 1e-3},
      {"max", Lib::maxScalar(2, 3), 3, 0},
      {"min", Lib::minScalar(2, 3), 2, 0},
      {"mod", Lib::modScalar(7, 3), 1, 0},
      {"power 2 by multiplication", Lib::powScalar(-3, 2), 9, 0},
      {"power 0.5", Lib::powScalar(9, 0.5), 3, 0},
      {"power of a reserved value", Lib::powScalar(MISSING_VALUE, 2), NO_RESULT_VALUE, 0},
      {"abs of a reserved value", Lib::absScalar(MISSING_VALUE), NO_RESULT_VALUE, 0},
      {"minInt", double(Lib::minInt(4, -7)), -7, 0},
      {"minInt of a reserved value", double(Lib::minInt(4, MISSING_VALUE)), NO_RESULT_VALUE, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
}

TEST(SeriesMath, SeriesFunctions) {
  struct Case {
    const char* what;
    std::vector<float> src;
    // Library functions that take just the two arrays are stored directly; the others are wrapped
    // in a lambda that fixes the window, offset or exponent for the row.
    std::function<int16_t(DataArray& dst, DataArray& src)> f;
    // A status of 1 does not promise a value: shifting too far or taking the variance over 1
    // returns 1 with N in each place. A status of 0 comes with an empty output in some rows, but
    // with N N when the highest runs over more values than the series has.
    int16_t status;
    // The variance divides by one less than the window: 2, 4, 9 have mean 5 and squared distances
    // 9 + 1 + 16 = 26, so 26 / 2 = 13. The M after them blanks the three windows that contain it,
    // and 1, 2, 3 then give 1. For the highest over 2, a reserved value matters by its position:
    // the window 4, M gives 4, but M, 6 gives M.
    const char* expected;
  } cases[] = {
      {"round", {2.5f, 2.4f, -2.7f, M}, Lib::round, 1, "3.0000 2.0000 -2.0000 N"},
      {"ceil", {1.2f, -1.2f, N}, Lib::ceil, 1, "2.0000 -1.0000 N"},
      {"truncate keeps reserved values", {M, N, -3.9f}, Lib::truncate, 1, "M N -3.0000"},
      {"abs", {M, -2}, Lib::abs, 1, "N 2.0000"},
      {"frac", {12.345678f, -1.5f, 0.05f}, Lib::frac, 1, "0.3457 -0.5000 0.0500"},
      {"precision 2", {3.14159f, 0.0371f, 0.004f}, [](DataArray& d, DataArray& s) { return Lib::precision(d, s, 2); },
       1, "3.1400 0.0400 0.0000"},
      {"power 2", {3, M, -2}, [](DataArray& d, DataArray& s) { return Lib::power(d, s, 2.0); }, 1,
       "9.0000 N 4.0000"},
      {"atan with 0", {M, 1}, [](DataArray& d, DataArray& s) { return Lib::combineScalar(Lib::ATAN, d, s, 0.0); }, 1,
       "0.0000 0.0000"},
      {"highest over 3", {1, 5, 2, 8, 3}, [](DataArray& d, DataArray& s) { return Lib::highest(d, s, 3); }, 1,
       "N N 5.0000 8.0000 8.0000"},
      {"lowest over 3", {1, 5, 2, 8, 3}, [](DataArray& d, DataArray& s) { return Lib::lowest(d, s, 3); }, 1,
       "N N 1.0000 2.0000 2.0000"},
      {"midpoint over 3", {1, 5, 2, 8, 3}, [](DataArray& d, DataArray& s) { return Lib::midpoint(d, s, 3); }, 1,
       "N N 3.0000 5.0000 5.0000"},
      {"highest over 2, a window opening with MISSING", {4, M, 6},
       [](DataArray& d, DataArray& s) { return Lib::highest(d, s, 2); }, 1, "N 4.0000 M"},
      {"highest over 2 after a leading reserved value", {M, 4, 6},
       [](DataArray& d, DataArray& s) { return Lib::highest(d, s, 2); }, 1, "N N 6.0000"},
      {"highest longer than the series", {1, 2}, [](DataArray& d, DataArray& s) { return Lib::highest(d, s, 3); }, 0,
       "N N"},
      {"moving sum over 2", {1, 2, 3}, [](DataArray& d, DataArray& s) { return Lib::movingSum(d, s, 2); }, 1,
       "N 3.0000 5.0000"},
      {"moving sum over 5 of three values", {1, 2, 3},
       [](DataArray& d, DataArray& s) { return Lib::movingSum(d, s, 5); }, 0, ""},
      {"shift -1", {1, 2, 3}, [](DataArray& d, DataArray& s) { return Lib::shift(d, s, -1); }, 1, "N 1.0000 2.0000"},
      {"shift +1", {1, 2, 3}, [](DataArray& d, DataArray& s) { return Lib::shift(d, s, 1); }, 1, "2.0000 3.0000 N"},
      {"shift far", {1, 2, 3}, [](DataArray& d, DataArray& s) { return Lib::shift(d, s, INT32_MIN); }, 1, "N N N"},
      {"previous valid, 1 back", {1, M, 3, 4}, [](DataArray& d, DataArray& s) { return Lib::previousValid(d, s, 1); },
       1, "N N 1.0000 3.0000"},
      {"previous valid, 0 back fills the gaps", {1, M, N, 4},
       [](DataArray& d, DataArray& s) { return Lib::previousValid(d, s, 0); }, 1, "1.0000 1.0000 1.0000 4.0000"},
      {"previous valid, too few values", {1, 2, 3},
       [](DataArray& d, DataArray& s) { return Lib::previousValid(d, s, 3); }, 1, "N N N"},
      {"cumulative sum", {M, 1, M, 2}, Lib::cumulativeSum, 1, "N 1.0000 N 3.0000"},
      {"periods since", {0, 1, 0, 0, 1, 0}, Lib::periodsSince, 1, "N 0.0000 1.0000 2.0000 0.0000 1.0000"},
      {"variance over 2", {1, 3}, [](DataArray& d, DataArray& s) { return Lib::variance(d, s, 2); }, 1,
       "N 2.0000"},
      {"variance over 3", {2, 4, 9, M, 1, 2, 3},
       [](DataArray& d, DataArray& s) { return Lib::variance(d, s, 3); }, 1, "N N 13.0000 N N N 1.0000"},
      {"variance over 1", {1, 3}, [](DataArray& d, DataArray& s) { return Lib::variance(d, s, 1); }, 1, "N N"},
      {"variance over 0", {1, 3}, [](DataArray& d, DataArray& s) { return Lib::variance(d, s, 0); }, 0, ""},
      {"an unknown count code", {1, 3}, [](DataArray& d, DataArray& s) { return Lib::applyWithCount(12, d, s, 2); },
       0, ""},
  };
  for (const auto& c : cases) {
    // The output starts as a fresh array for each row, so nothing left by an earlier row can
    // satisfy the comparison.
    DataArray src = series(c.src), dst;
    EXPECT_EQ(c.f(dst, src), c.status) << c.what;
    EXPECT_EQ(show(dst), c.expected) << c.what;
    EXPECT_EQ(show(src), show(c.src)) << c.what;  // the input is left as it was
  }
}

TEST(SeriesMath, SeveralInputs) {
  // select: b where a is not 0, else c; MISSING_VALUE for a reserved value.
  DataArray a = series({1, 0, M}), b = series({10, 20, 30}), c = series({7, 8, 9}), out;
  EXPECT_EQ(Lib::select(out, a, b, c), 1);
  EXPECT_EQ(show(out), "10.0000 8.0000 M");
  // With one value in b the result is unchanged, because select takes b only at index 0: index 1
  // goes to c and gives 8, and index 2 is decided by the reserved value in a. The input lengths
  // therefore need not match as long as the chosen one has a value there.
  DataArray shortB = series({10});
  EXPECT_EQ(Lib::select(out, a, shortB, c), 1);
  EXPECT_EQ(show(out), "10.0000 8.0000 M");
  // Now each index chooses b, which ends after index 0, so the two remaining places get
  // MISSING_VALUE.
  DataArray ones = series({1, 1, 1});
  EXPECT_EQ(Lib::select(out, ones, shortB, c), 1);
  EXPECT_EQ(show(out), "10.0000 M M");  // no value there to choose

  // combine pairs by index over the shorter input, with its calendar and a's Dates.
  DataArray ten, seven, r;
  // The two series start on different days, the 1st and the 10th, and have ten and seven values.
  // If pairs were matched by date instead of by index, the results below would differ.
  fill(ten, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1);
  fill(seven, {7, 6, 5, 4, 3, 2, 1}, 10);
  SeriesCalendar cal;
  cal.zone = ZONE_NONE;
  // A daily period set only on the shorter input, so that finding it in the result shows which
  // calendar was taken over.
  cal.dailyPeriod = 0xC6;
  seven.takeCalendar(cal);
  EXPECT_EQ(Lib::max(r, ten, seven), 1);
  EXPECT_EQ(show(r), "7.0000 6.0000 5.0000 4.0000 5.0000 6.0000 7.0000");
  EXPECT_EQ(r.dailyPeriod(), 0xC6);
  EXPECT_EQ(r.startDate().value, ten.startDate().value);
  EXPECT_EQ(Lib::mod(r, ten, seven), 1.0);
  // The remainders by index are 1 mod 7, 2 mod 6, 3 mod 5, 4 mod 4, 5 mod 3, 6 mod 2 and 7 mod 1.
  // The output still held the maxima from the call before, so this also shows that it is
  // overwritten.
  EXPECT_EQ(show(r), "1.0000 2.0000 3.0000 0.0000 2.0000 0.0000 0.0000");
  DataArray atanB = series({1, 0, 2});
  DataArray atanA = series({1, M, 2});
  EXPECT_EQ(Lib::atan(r, atanA, atanB), 1);
  EXPECT_NEAR(r.values()[0], 45.0f, 1e-3f);
  EXPECT_EQ(r.values()[1], 0.0f);  // b = 0 gives 0, even for a reserved a

  // An output that is also the input.
  DataArray self = series({1, 5, 2, 8, 3});
  // The result must equal the "highest over 3" row of the table, which writes to a separate array;
  // a window function may not let its own output feed into later windows.
  EXPECT_EQ(Lib::highest(self, self, 3), 1);
  EXPECT_EQ(show(self), "N N 5.0000 8.0000 8.0000");
}

TEST(SeriesMath, EmptyRecordsOfTheInputsStayOutOfTheComputation) {
  DataArray src;
  SeriesCalendar cal;
  // The calendar is given a bare pointer to this data, so the vector is declared at test scope and
  // outlives the calls that use the series.
  const std::vector<int32_t> empty = {1};
  cal.emptyRecords = empty.data();
  cal.emptyRecordCount = 1;
  src.takeCalendar(cal);
  // The array is marked as hiding its empty records before it is filled, so the four values go in
  // without a gap. Showing the records afterwards opens the place at index 1 and moves 2, 3 and 4
  // one place on.
  src.markEmptyRecordsShown(0);
  fill(src, {1, 2, 3, 4});
  src.showEmptyRecs(1);
  // The checks below mean nothing unless the gap is really there, hence ASSERT rather than EXPECT.
  ASSERT_EQ(show(src), "1.0000 M 2.0000 3.0000 4.0000");
  DataArray sum, avg;
  // The sum at index 2 is 1 + 2 = 3 although M stands between the two values: the window spans the
  // gap instead of counting it as a record.
  EXPECT_EQ(Lib::movingSum(sum, src, 2), 1);
  EXPECT_EQ(show(sum), "N M 3.0000 5.0000 7.0000");  // a new output gets MISSING at the empty record
  EXPECT_EQ(avg.movingAverage(src, 2, 'S', 0), 1);
  EXPECT_EQ(show(avg), "N M 1.5000 2.5000 3.5000");
  // The source must come back with its empty records shown again and its values in place, whatever
  // was done to it during the computation.
  EXPECT_EQ(src.emptyRecordsShown(), 1);
  EXPECT_EQ(show(src), "1.0000 M 2.0000 3.0000 4.0000");
}

// For 1 to 5 over 3, 'E' starts from the first value and moves halfway each time: 1, 1.5, 2.25,
// with the first two withheld. 'W' gives (1 + 4 + 9) / 6 = 2.3333. 'A' starts from the sum 6, then
// drops a third and adds the next value: 6 - 2 + 4 = 8.
TEST(MovingAverage, Kinds) {
  const std::vector<float> oneToFive = {1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    std::vector<float> src;
    int32_t n;
    char kind;
    // A fraction of the average, not an amount: 0.05 turns 2 into 2.1 and 4 into 4.2.
    float shift;
    // Only the row with n 0 is refused with 0 and an empty output. A window longer than the series
    // and an unknown kind return 1 and fill the output with N.
    int16_t status;
    const char* expected;
  } cases[] = {
      {"simple", oneToFive, 3, 'S', 0, 1, "N N 2.0000 3.0000 4.0000"},
      {"exponential", oneToFive, 3, 'E', 0, 1, "N N 2.2500 3.1250 4.0625"},
      {"weighted", oneToFive, 3, 'W', 0, 1, "N N 2.3333 3.3333 4.3333"},
      // The recursion runs on the average as it is (2, 2.667, 3.444) and
      // each value is rounded.
      {"smoothed whole numbers", oneToFive, 3, 'X', 0, 1, "N N 2.0000 3.0000 3.0000"},
      // A move smaller than half the window still moves it: 0.25, 0.4375,
      // 0.578 ... round to 0, 0, 1.
      {"smoothed whole numbers follow a small move", {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 4, 'X', 0, 1,
       "N N N 0.0000 0.0000 0.0000 1.0000 1.0000 1.0000 1.0000"},
      {"window midpoint", oneToFive, 3, 'R', 0, 1, "N N 2.0000 3.0000 4.0000"},
      {"smoothed sum (its first output is not written)", oneToFive, 3, 'A', 0, 1, "N N N 8.0000 10.3333"},
      {"a leading NO_RESULT_VALUE delays the first output", {N, N, 1, 2, 3, 4}, 2, 'S', 0, 1,
       "N N N 1.5000 2.5000 3.5000"},
      {"a leading MISSING_VALUE leaves its window without a value", {M, 2, 4, 6}, 2, 'S', 0, 1,
       "N N 3.0000 5.0000"},
      {"a MISSING_VALUE inside a window leaves it without a value", {2, M, 4, 6}, 2, 'W', 0, 1,
       "N N N 5.3333"},
      {"a shifted envelope", oneToFive, 3, 'S', 0.05f, 1, "N N 2.1000 3.1500 4.2000"},
      {"longer than the series", oneToFive, 9, 'E', 0, 1, "N N N N N"},
      {"an unknown kind", oneToFive, 2, 'Q', 0, 1, "N N N N N"},
      {"no window", oneToFive, 0, 'S', 0, 0, ""},
      {"exponential over 1 is the series", {1, N, 3}, 1, 'E', 0, 1, "1.0000 N 3.0000"},
      {"whole numbers round half up, truncate below 0", {-1.5f, -2.5f, 1.5f, 2.5f}, 1, 'X', 0, 1,
       "-1.0000 -2.0000 2.0000 3.0000"},
  };
  for (const auto& c : cases) {
    DataArray src = series(c.src), out;
    EXPECT_EQ(out.movingAverage(src, c.n, c.kind, c.shift), c.status) << c.what;
    EXPECT_EQ(show(out), c.expected) << c.what;
  }
}

// The windows are folded block-wise; compare every window function with a
// plain per-window computation on random data with reserved values.
TEST(MovingAverage, WindowsMatchPlainSums) {
  // The fixed seed makes the generator repeat its sequence, but the distributions are left to the
  // standard library, so the data can differ between platforms.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-50, 150);
  // Of the ten equally likely outcomes, 0 gives M and 1 gives N, so about a fifth of the values
  // are reserved.
  std::uniform_int_distribution<int> kind(0, 9);
  for (int round = 0; round < 60; ++round) {
    // The window may be longer than the series, for example 40 over 5 values; the index conditions
    // below then skip the window checks.
    const int m = 1 + int(rng() % 120), n = 1 + int(rng() % 40);
    std::vector<float> x(static_cast<size_t>(m));
    for (float& v : x) {
      const int k = kind(rng);
      v = k == 0 ? M : k == 1 ? N : value(rng);
    }
    if (round % 4 == 0)
      for (int i = 0; i < std::min(m, 3); ++i) x[size_t(i)] = N;  // leading reserved values
    // Reads a reserved value as 0, which is how the moving sum treats one inside a window. For the
    // averages it has no effect, since windows holding one are checked for N instead.
    auto z = [&](int i) { return (x[size_t(i)] == M || x[size_t(i)] == N) ? 0.0 : double(x[size_t(i)]); };
    // Two counts are needed because the functions skip different beginnings: the averages wait
    // only for leading NO_RESULT_VALUEs to pass, while highest, lowest and the moving sum skip
    // leading values of either reserved kind.
    int leadingN = 0;
    while (leadingN < m && x[size_t(leadingN)] == N) ++leadingN;
    int leadingAny = 0;
    while (leadingAny < m && (x[size_t(leadingAny)] == M || x[size_t(leadingAny)] == N)) ++leadingAny;

    DataArray src = series(x), s, w, hi, lo, sum, var;
    s.movingAverage(src, n, 'S', 0);
    w.movingAverage(src, n, 'W', 0);
    Lib::highest(hi, src, n);
    Lib::lowest(lo, src, n);
    Lib::movingSum(sum, src, n);
    Lib::variance(var, src, n);
    for (int i = 0; i < m; ++i) {
      const std::string where = "round " + std::to_string(round) + " i " + std::to_string(i) + " n " + std::to_string(n);
      // The first full window after the skipped beginning ends here. The condition also keeps the
      // inner loops inside the data, since j then starts at leadingN or later.
      if (i >= leadingN + n - 1) {
        // The averages have no value where the window holds a reserved value.
        bool reserved = false;
        double total = 0, weighted = 0;
        for (int j = i - n + 1; j <= i; ++j) {
          reserved = reserved || x[size_t(j)] == M || x[size_t(j)] == N;
          total += z(j);
          // Weights run from 1 for the oldest value to n for the newest, and their sum n * (n + 1)
          // / 2 is the divisor below, 6 for n = 3.
          weighted += double(j - (i - n)) * z(j);
        }
        if (reserved) {
          EXPECT_EQ(s.values()[i], N) << where;
          EXPECT_EQ(w.values()[i], N) << where;
        } else {
          EXPECT_NEAR(s.values()[i], total / n, 1e-3) << where;
          EXPECT_NEAR(w.values()[i], weighted / (n * (n + 1) / 2.0), 1e-3) << where;
        }
      }
      if (i >= leadingAny + n - 1) {
        float acc = N;
        // Folds from the oldest value to the newest with the library's own reducer. The order
        // matters, because a reserved value at the start of a window acts differently from one
        // further in.
        for (int j = i - n + 1; j <= i; ++j) Lib::maxReducer(x[size_t(j)], &acc);
        EXPECT_EQ(show({hi.values()[i]}), show({acc})) << where;
        acc = N;
        for (int j = i - n + 1; j <= i; ++j) Lib::minReducer(x[size_t(j)], &acc);
        EXPECT_EQ(show({lo.values()[i]}), show({acc})) << where;
        double total = 0;
        for (int j = i - n + 1; j <= i; ++j) total += z(j);
        EXPECT_NEAR(sum.values()[i], total, 1e-2) << where;
      }
      // A window of 1 is excluded because the divisor n - 1 would be 0; it goes to the branch that
      // expects N, as do incomplete windows and those with a reserved value.
      bool clean = i >= n - 1 && n > 1;
      for (int j = std::max(0, i - n + 1); clean && j <= i; ++j) clean = x[size_t(j)] != M && x[size_t(j)] != N;
      if (clean) {
        double total = 0;
        for (int j = i - n + 1; j <= i; ++j) total += x[size_t(j)];
        // The mean is rounded to float before the distances are taken, so the expected value
        // carries that rounding too.
        const double average = float(total / n);
        double squares = 0;
        for (int j = i - n + 1; j <= i; ++j) squares += (average - x[size_t(j)]) * (average - x[size_t(j)]);
        // The allowance is 0.01 until the variance passes 10000 and then grows with it: a variance
        // of 20000 may be off by 0.02.
        EXPECT_NEAR(var.values()[i], squares / (n - 1), 1e-2 * std::max(1.0, squares / (n - 1) * 1e-4)) << where;
      } else if (var.count() > i) {
        EXPECT_EQ(var.values()[i], N) << where;
      }
    }
  }
}

// A missing value never enters an average as 0: the window kinds have no
// value where the values they read hold it ('S' and 'W' the whole window,
// 'R' its two ends), the recursive kinds have none at its record, carry
// their state past it and take their seed from the first n values that
// are there. Source 1 ... 8 with one value missing, n 3: missing at 0, 1
// and 2 it stands at the start, the middle and the end of the first window
// (the seed of the recursive kinds); missing at 5, at the end, the middle
// and the start of the windows ending at 5, 6 and 7. Each row also runs on
// the source with an empty record, in an output that shows its empty
// records and in one that hides them.
TEST(MovingAverage, AMissingValueIsNeverAZero) {
  struct Case {
    // Index of the missing value in the eight, before the empty record is added. With 5 missing,
    // 'E' goes from 4.0625 straight to (4.0625 + 7) / 2 = 5.5312 at index 6, so its state has
    // survived the gap.
    int missing;
    char kind;
    const char* expected;
  } cases[] = {
      {0, 'S', "N N N 3.0000 4.0000 5.0000 6.0000 7.0000"},
      {0, 'E', "N N N 3.2500 4.1250 5.0625 6.0312 7.0156"},
      {0, 'W', "N N N 3.3333 4.3333 5.3333 6.3333 7.3333"},
      {0, 'A', "N N N N 11.0000 13.3333 15.8889 18.5926"},
      {0, 'X', "N N N 3.0000 4.0000 4.0000 5.0000 6.0000"},
      {0, 'R', "N N N 3.0000 4.0000 5.0000 6.0000 7.0000"},
      {1, 'S', "N N N N 4.0000 5.0000 6.0000 7.0000"},
      {1, 'E', "N N N 3.0000 4.0000 5.0000 6.0000 7.0000"},
      {1, 'W', "N N N N 4.3333 5.3333 6.3333 7.3333"},
      {1, 'A', "N N N N 10.3333 12.8889 15.5926 18.3951"},
      {1, 'X', "N N N 3.0000 3.0000 4.0000 5.0000 6.0000"},
      {1, 'R', "N N 2.0000 N 4.0000 5.0000 6.0000 7.0000"},
      {2, 'S', "N N N N N 5.0000 6.0000 7.0000"},
      {2, 'E', "N N N 2.7500 3.8750 4.9375 5.9688 6.9844"},
      {2, 'W', "N N N N N 5.3333 6.3333 7.3333"},
      {2, 'A', "N N N N 9.6667 12.4444 15.2963 18.1975"},
      {2, 'X', "N N N 2.0000 3.0000 4.0000 5.0000 6.0000"},
      {2, 'R', "N N N 3.0000 N 5.0000 6.0000 7.0000"},
      {5, 'S', "N N 2.0000 3.0000 4.0000 N N N"},
      {5, 'E', "N N 2.2500 3.1250 4.0625 N 5.5312 6.7656"},
      {5, 'W', "N N 2.3333 3.3333 4.3333 N N N"},
      {5, 'A', "N N N 8.0000 10.3333 N 13.8889 17.2593"},
      {5, 'X', "N N 2.0000 3.0000 3.0000 N 5.0000 6.0000"},
      {5, 'R', "N N 2.0000 3.0000 4.0000 N 6.0000 N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " missing at " << c.missing);
    std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
    // Both reserved values must give the same row, even at index 0, where a leading N delays the
    // first window and a leading M spoils it.
    for (float missingValue : {M, N}) {
      x[size_t(c.missing)] = missingValue;
      DataArray src = series(x), out;
      ASSERT_EQ(out.movingAverage(src, 3, c.kind, 0), 1);
      EXPECT_EQ(show(out), c.expected);
    }
    // The same source with an empty record after its fourth value.
    x[size_t(c.missing)] = M;
    DataArray gapped;
    SeriesCalendar cal;
    // Position 4 of the shown series, so the gap opens between the values at index 3 and 4.
    const std::vector<int32_t> empty = {4};
    cal.emptyRecords = empty.data();
    cal.emptyRecordCount = 1;
    gapped.takeCalendar(cal);
    gapped.markEmptyRecordsShown(0);
    fill(gapped, x);
    gapped.showEmptyRecs(1);
    std::string shown = c.expected;
    size_t at = 0;
    // Entries differ in width, so the place is found by stepping over four separators. "N N N
    // 3.0000 4.0000" becomes "N N N 3.0000 M 4.0000".
    for (int k = 0; k < 4; ++k) at = shown.find(' ', at) + 1;
    shown.insert(at, "M ");
    DataArray outShown, outHidden;
    // Set before the call, because the output's own setting decides whether its result gets a
    // place for the empty record; the numbers are the same either way.
    outHidden.markEmptyRecordsShown(0);
    ASSERT_EQ(outShown.movingAverage(gapped, 3, c.kind, 0), 1);
    ASSERT_EQ(outHidden.movingAverage(gapped, 3, c.kind, 0), 1);
    EXPECT_EQ(show(outShown), shown);
    EXPECT_EQ(show(outHidden), c.expected);
    EXPECT_EQ(gapped.emptyRecordsShown(), 1);
  }
}
