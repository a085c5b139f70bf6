// A 30-bar fixture with every value worked out beside the program (in
// double precision; the directional columns follow the float steps and the
// rounding of the computation): the indicators whose definition is the
// textbook one, and the directional values in whole numbers, exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// Row i of both tables below belongs to bar i of this list. Changing, adding or moving a bar means
// working out the affected rows again, and for the running totals and recursive averages also the
// rows after them.
const std::vector<Bar>& kBars = textbookBars();

// One row per bar.
struct Row {
  // The digit at the end of a name is the number of periods. A column starts where its input is
  // complete: the five-bar averages at row 4, the change over three bars at row 3, on-balance
  // volume at row 1 and the MACD line at row 25.
  float sma5, wma5, ema5, roc3, willr5, stoch5, trueRange, typical, median, weightedClose, obv, ad, macd, slope5,
      tsf5, correl5;
};
// Row 4 shows the conventions, with closes 20, 21.25, 22.5, 23.5 and 23.75. The simple average is
// 111 / 5 = 22.2, and the weighted one uses weights 1 to 5: 342.75 / 15 = 22.85. The exponential
// average starts from the first close and moves a third of the way each bar, reaching 22.5216, but
// its first four values are not shown. The regression value is the line's end point, 22.2 + 2 x
// 0.975 = 24.15. The fast stochastic is Williams %R plus 100: 90 against -10.
const Row kRows[] = {
      {N, N, N, N, N, N, 1.0f, 19.8333333f, 19.75f, 19.875f, N, 500.0f, N, N, N, N},
      {N, N, N, N, N, N, 2.25f, 20.8333333f, 20.625f, 20.9375f, 1875, 1541.66667f, N, N, N, N},
      {N, N, N, N, N, N, 2.5f, 22.1666667f, 22.0f, 22.25f, 3250, 2091.66667f, N, N, N, N},
      {N, N, N, 17.5f, N, N, 1.25f, 23.4166667f, 23.375f, 23.4375f, 5500, 2841.66667f, N, N, N, N},
      {22.2f, 22.85f, 22.5216049f, 11.7647059f, -10.0f, 90.0f, 1.75f, 23.5f, 23.375f, 23.5625f, 7250, 3591.66667f, N, 0.975f, 24.15f, 0.685084398f},
      {22.95f, 23.3666667f, 22.93107f, 5.55555556f, -19.047619f, 80.952381f, 1.25f, 24.0f, 24.125f, 23.9375f, 7250, 2841.66667f, N, 0.625f, 24.2f, -0.0972734575f},
      {23.35f, 23.4666667f, 23.03738f, -1.06382979f, -37.5f, 62.5f, 1.0f, 23.25f, 23.25f, 23.25f, 5125, 2841.66667f, N, 0.175f, 23.7f, 0.170498585f},
      {23.35f, 23.1833333f, 22.8582533f, -5.26315789f, -75.0f, 25.0f, 2.25f, 22.75f, 22.875f, 22.6875f, 3500, 2300.0f, N, -0.25f, 22.85f, -0.0676175878f},
      {22.95f, 22.5666667f, 22.4055022f, -9.47368421f, -92.8571429f, 7.14285714f, 1.75f, 21.9166667f, 22.125f, 21.8125f, 2375, 1496.42857f, N, -0.575f, 21.8f, 0.438850381f},
      {22.3f, 21.75f, 21.7703348f, -11.827957f, -89.4736842f, 10.5263158f, 2.0f, 20.8333333f, 21.0f, 20.75f, 375, 496.428571f, N, -0.825f, 20.65f, -0.147787534f},
      {21.5f, 20.9f, 21.0968899f, -12.2222222f, -85.0f, 15.0f, 2.5f, 20.0833333f, 20.25f, 20.0f, -1125, -103.571429f, N, -0.9f, 19.7f, 0.314273348f},
      {20.7f, 20.15f, 20.4812599f, -10.4651163f, -95.0f, 5.0f, 1.75f, 19.6666667f, 19.875f, 19.5625f, -2125, -817.857143f, N, -0.825f, 19.05f, 0.260491874f},
      {20.1f, 19.75f, 20.1541733f, -4.87804878f, -77.7777778f, 22.2222222f, 1.25f, 19.25f, 19.125f, 19.3125f, -250, 307.142857f, N, -0.525f, 19.05f, -0.0775566734f},
      {19.8f, 19.7166667f, 20.1027822f, 1.26582278f, -57.1428571f, 42.8571429f, 1.5f, 19.8333333f, 19.75f, 19.875f, 1125, 765.47619f, N, -0.125f, 19.55f, 0.631749828f},
      {19.9f, 20.1166667f, 20.4018548f, 9.09090909f, -23.0769231f, 76.9230769f, 2.25f, 20.75f, 20.625f, 20.8125f, 3375, 1515.47619f, N, 0.325f, 20.55f, 0.762617898f},
      {20.4f, 20.9f, 21.0179032f, 14.1025641f, -6.25f, 93.75f, 1.75f, 21.8333333f, 21.625f, 21.9375f, 5125, 2765.47619f, N, 0.75f, 21.9f, 0.507936508f},
      {21.25f, 21.9333333f, 21.8452688f, 17.5f, -9.09090909f, 90.9090909f, 2.75f, 22.9166667f, 22.625f, 23.0625f, 6375, 3560.93074f, N, 1.025f, 23.3f, -0.380134377f},
      {22.35f, 23.1833333f, 22.8968459f, 19.047619f, -11.1111111f, 88.8888889f, 2.25f, 25.0f, 25.0f, 25.0f, 8500, 3560.93074f, N, 1.25f, 24.85f, 0.178457653f},
      {23.55f, 24.4f, 23.9312306f, 16.8539326f, -3.7037037f, 96.2962963f, 2.0f, 25.5f, 25.25f, 25.625f, 10125, 4779.68074f, N, 1.275f, 26.1f, -0.312566629f},
      {24.7f, 25.4666667f, 24.8708204f, 13.8297872f, -7.69230769f, 92.3076923f, 1.75f, 26.5f, 26.375f, 26.5625f, 11250, 5261.82359f, N, 1.15f, 27.0f, -0.248742566f},
      {25.65f, 26.2333333f, 25.5805469f, 8.0f, -11.5384615f, 88.4615385f, 1.5f, 27.0f, 27.0f, 27.0f, 13250, 5261.82359f, N, 0.875f, 27.4f, 0.172852679f},
      {26.3f, 26.6f, 25.9703646f, 2.88461538f, -28.5714286f, 71.4285714f, 1.25f, 26.8333333f, 26.875f, 26.8125f, 11750, 4961.82359f, N, 0.45f, 27.2f, -0.509616265f},
      {26.55f, 26.5833333f, 26.0635764f, -1.86915888f, -42.8571429f, 57.1428571f, 1.5f, 26.25f, 26.25f, 26.25f, 10750, 4961.82359f, N, 0.05f, 26.65f, 0.35080941f},
      {26.4f, 26.15f, 25.7923843f, -6.48148148f, -90.9090909f, 9.09090909f, 2.25f, 25.8333333f, 26.125f, 25.6875f, 8875, 3503.49026f, N, -0.375f, 25.65f, -0.151910905f},
      {25.9f, 25.4333333f, 25.2782562f, -9.34579439f, -87.5f, 12.5f, 2.25f, 24.6666667f, 24.875f, 24.5625f, 7500, 2739.60137f, N, -0.7f, 24.5f, 0.184464791f},
      {25.15f, 24.55f, 24.6021708f, -11.4285714f, -85.0f, 15.0f, 2.5f, 23.5833333f, 23.75f, 23.5f, 5250, 1839.60137f, 1.11166144f, -0.9f, 23.35f, -0.664901429f},
      {24.35f, 23.75f, 23.9847805f, -9.9009901f, -94.7368421f, 5.26315789f, 1.25f, 23.0f, 23.125f, 22.9375f, 3500, 789.601371f, 0.898361415f, -0.9f, 22.55f, -0.664901429f},
      {23.6f, 23.1333333f, 23.4898537f, -7.21649485f, -90.4761905f, 9.52380952f, 1.25f, 22.5833333f, 22.625f, 22.5625f, 2250, 539.601371f, 0.701065258f, -0.7f, 22.2f, 0.184464791f},
      {23.1f, 22.85f, 23.2432358f, -2.15053763f, -72.2222222f, 27.7777778f, 1.75f, 22.5f, 22.375f, 22.5625f, 4375, 1450.31566f, 0.558442169f, -0.375f, 22.35f, -0.151910905f},
      {22.9f, 22.9f, 23.2454905f, 2.1978022f, -50.0f, 50.0f, 1.25f, 23.3333333f, 23.375f, 23.3125f, 6000, 1125.31566f, 0.480222458f, 0.0f, 22.9f, 0.510937544f},
};

// +DI, -DI, DX and ADX over 5 records. ADX is the Wilder average of DX:
// its recursion runs on the average as it is, each value rounded.
struct DirectionalRow {
  // The values are whole numbers held in floats. DX follows from the two rounded columns before
  // it: in row 6, 38 and 11 give 100 x 27 / 49 = 55.1, stored as 55.
  float plusDi, minusDi, dx, adx;
};
// The directional columns start at row 5, since five movements need six bars, and ADX four rows
// later with the mean of five DX values: (100 + 55 + 15 + 2 + 33) / 5 = 41. Row 13 shows why the
// recursion must keep its fraction: the average before it is about 46.70, so (46.70 x 4 + 20) / 5
// = 41.36 gives 41, whereas continuing from the rounded 47 would give 41.6 and so 42.
const DirectionalRow kDirectional[] = {
      {N, N, N, N},
      {N, N, N, N},
      {N, N, N, N},
      {N, N, N, N},
      {N, N, N, N},
      {44, 0, 100, N},
      {38, 11, 55, N},
      {27, 20, 15, N},
      {21, 22, 2, N},
      {16, 32, 33, 41},
      {12, 34, 48, 42},
      {9, 28, 51, 44},
      {8, 29, 57, 47},
      {16, 24, 20, 41},
      {26, 18, 18, 37},
      {29, 14, 35, 36},
      {36, 10, 57, 40},
      {45, 8, 70, 46},
      {41, 7, 71, 51},
      {44, 5, 80, 57},
      {42, 4, 83, 62},
      {36, 4, 80, 66},
      {30, 12, 43, 61},
      {23, 15, 21, 53},
      {17, 24, 17, 46},
      {13, 31, 41, 45},
      {11, 27, 42, 44},
      {10, 28, 47, 45},
      {8, 28, 56, 47},
      {16, 24, 20, 42},
};

class Textbook : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one fills its own security and
  // cannot see changes made by another.
  void SetUp() override { fill(security, kBars); }
  Security security;
};

}  // namespace

TEST_F(Textbook, TheFixtureHasItsThirtyRecords) {
  // The tables have thirty rows, so a fixture of another length is reported here plainly, apart
  // from the column mismatches it would cause.
  ASSERT_EQ(security.recordCount, 30);
  ASSERT_EQ(security.emptyRecordCount(), 0);
}

TEST_F(Textbook, ColumnsOfTheTable) {
  DataArray closes(&security, 'C'), volumes(&security, 'V');
  struct Column {
    const char* name;
    // A pointer to member selects the column, so one loop can check the whole table without a copy
    // of the code for each field.
    float Row::*field;
    double scale;  // the size of the inputs the values are formed from
    // Fills the given array and returns the status of the computation, where 1 means success.
    std::function<int16_t(DataArray&)> compute;
  };
  // Makes a computation for one averaging method. The method is captured by value because the
  // parameter is gone once band returns; the closes are captured by reference and live until the
  // end of the test.
  auto band = [&](char method) {
    return [&, method](DataArray& r) {
      DataArray upper, lower;
      // The result goes in the place of the middle line, which is the moving average itself. The
      // upper and lower lines are computed along with it and dropped.
      return IndicatorLib::computeKind20(&upper, &r, &lower, &closes, 5, 2.0f, method);
    };
  };
  // Some entries use a general computation with a setting that reduces it to the textbook value.
  // The true range is the volatility over one period, where averaging changes nothing, and the
  // fast stochastic passes 1 as its last argument.
  const Column columns[] = {
      {"simple average", &Row::sma5, 20, band('S')},
      {"weighted average", &Row::wma5, 20, band('W')},
      {"exponential average", &Row::ema5, 20, band('E')},
      {"rate of change", &Row::roc3, 100, [&](DataArray& r) { return IndicatorLib::calcRoc(&r, &closes, 3, 2); }},
      {"Williams %R", &Row::willr5, 100, [&](DataArray& r) { return IndicatorLib::calcWillr(&r, &security, 5); }},
      {"fast stochastic", &Row::stoch5, 100, [&](DataArray& r) { return IndicatorLib::calcStoch(&r, &security, 5, 1); }},
      {"true range", &Row::trueRange, 1, [&](DataArray& r) { return IndicatorLib::calcVolw(&r, &security, 1, 3.0f); }},
      {"typical price", &Row::typical, 20, [&](DataArray& r) { return IndicatorLib2::calcTypical(&r, &security); }},
      {"median price", &Row::median, 20, [&](DataArray& r) { return IndicatorLib::calcMp(&r, &security); }},
      {"weighted close", &Row::weightedClose, 20, [&](DataArray& r) { return IndicatorLib::calcWc(&r, &security); }},
      {"on-balance volume", &Row::obv, 1e4, [&](DataArray& r) { return IndicatorLib::calcObv(&r, &security); }},
      {"accumulation/distribution", &Row::ad, 1e4, [&](DataArray& r) { return IndicatorLib::calcAd(&r, &security); }},
      {"MACD line", &Row::macd, 20,
       [&](DataArray& r) {
         // The computation needs somewhere to put its signal line, although only the MACD line is
         // compared.
         DataArray signal;
         return IndicatorLib::calcMacd(&r, &signal, &security);
       }},
      {"regression slope", &Row::slope5, 1, [&](DataArray& r) { return IndicatorLib2::calcSlope(&r, &closes, 5); }},
      {"regression value", &Row::tsf5, 20, [&](DataArray& r) { return IndicatorLib2::calcTsf(&r, &closes, 5); }},
      {"correlation", &Row::correl5, 1,
       [&](DataArray& r) { return IndicatorLib2::calcCorrel(&r, &closes, &volumes, 5, 0); }},
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(c.name);
    DataArray result;
    // A failed status ends the whole test, so the columns after it are not checked in that run.
    ASSERT_EQ(c.compute(result), 1);
    std::vector<float> expected;
    for (const Row& row : kRows) expected.push_back(row.*(c.field));
    // The scale goes to the comparison together with the tolerance. On-balance volume, for
    // example, passes 1e4 for totals that run from -2125 to 13250.
    expectSeries(result, expected, 1e-6, c.scale);
  }
}

TEST_F(Textbook, DirectionalValuesAreExactWholeNumbers) {
  struct Column {
    int32_t code;
    float DirectionalRow::*field;
  };
  // One entry point computes all four series and the code chooses which one is returned, so each
  // pass of the loop runs the full computation again on the same security.
  const Column columns[] = {{IndicatorLib::PLUS_DI, &DirectionalRow::plusDi},
                            {IndicatorLib::MINUS_DI, &DirectionalRow::minusDi},
                            {IndicatorLib::DX, &DirectionalRow::dx},
                            {IndicatorLib::ADX, &DirectionalRow::adx}};
  for (const Column& c : columns) {
    SCOPED_TRACE(c.code);
    DataArray result;
    // The 5 is the number of periods on which the table is worked out; another value would shift
    // the first rows as well as change the numbers.
    ASSERT_EQ(IndicatorLib::calcDirectional(c.code, &result, &security, 5, 0.0f), 1);
    std::vector<float> expected;
    for (const DirectionalRow& row : kDirectional) expected.push_back(row.*(c.field));
    // No tolerance is allowed, because the results are rounded to whole numbers, which a float
    // holds exactly. A difference in an intermediate step shows up only when it pushes a value
    // across a rounding limit, and then as a full unit.
    expectSeries(result, expected, 0.0);
  }
}
