/*
 * Holds the fixed facts of each indicator kind and the rows of the indicator dialog's list. The
 * table is indexed by kind number; the plot code asks it how many lines to make and at which
 * levels to put reference lines. The list turns a chosen row into a kind, which then leads into
 * the table.
 */
#include "chart/indicator_kinds.h"

namespace chart {

namespace {

constexpr int32_t kDm = 53269;

IndicatorKindInfo make(int32_t lines, int32_t helpId, bool params, int32_t refs = 0, float a = 0.0f,
                       float b = 0.0f) {
  IndicatorKindInfo k;
  k.lines = lines;
  k.helpId = helpId;
  k.hasParameters = params;
  k.referenceCount = refs;
  k.references[0] = a;
  k.references[1] = b;
  return k;
}

struct Table {
  IndicatorKindInfo kinds[43];
  Table() {
    kinds[1] = make(1, 53267, true, 2, 100.0f, -100.0f);
    // A level of 0 still needs the count 1; with the default count 0 there is no reference line.
    kinds[3] = make(1, 53270, true, 1, 0.0f);
    kinds[4] = make(1, 53274, false);
    kinds[5] = make(1, 53278, false);
    kinds[6] = make(1, 53282, true, 2, 70.0f, 30.0f);
    kinds[7] = make(1, 53266, false, 1, 0.0f);
    kinds[8] = make(1, 53279, true, 1, 0.0f);
    kinds[9] = make(3, 53284, true, 2, 80.0f, 20.0f);
    kinds[9].names[0] = " %K Plot";
    kinds[9].names[1] = " %D Plot";
    kinds[9].names[2] = " %D Slowing";
    kinds[10] = make(1, 53289, true, 1, 0.0f);
    kinds[11] = make(1, 53280, true, 1, 0.0f);
    kinds[12] = make(1, 53281, false);
    kinds[13] = make(1, 57375, false);
    kinds[16] = make(1, 53292, false, 1, 0.0f);
    kinds[17] = make(1, 53293, true, 2, -20.0f, -80.0f);
    kinds[18] = make(1, 53290, true, 1, 0.0f);
    kinds[19] = make(1, 53264, false);
    kinds[20] = make(3, 53265, true);
    // One line, so that setUp does not turn the kind away before its chooser has replaced it.
    kinds[21] = make(1, 0, false);
    kinds[22] = make(1, 53273, true, 1, 100.0f);
    kinds[23] = make(1, 53275, false);
    kinds[24] = make(1, 53251, false);
    kinds[25] = make(1, 53276, true);
    kinds[26] = make(1, 53277, false, 1, 0.0f);
    kinds[28] = make(1, 53283, true);
    kinds[29] = make(1, 53287, true, 1, 0.0f);
    kinds[30] = make(1, 53288, true);
    kinds[31] = make(1, 53291, false);
    kinds[32] = make(1, 53294, true);
    kinds[33] = make(2, 53271, false, 1, 0.0f);
    kinds[33].names[0] = "MACD Plot";
    kinds[33].names[1] = "9 Period Trigger";
    kinds[34] = make(1, 53285, true, 1, 0.0f);
    kinds[35] = make(1, 53286, true, 1, 50.0f);
    for (int k = 36; k <= 41; ++k) kinds[k] = make(1, kDm, true);
    kinds[42] = make(2, 53303, true);
  }
};

}  // namespace

const IndicatorKindInfo& indicatorKindInfo(int32_t kind) {
  // Built at the first call and kept, so returned references stay valid. Entry 0 is left at its
  // defaults, so a kind of 43 gets 0 lines.
  static const Table table;
  return table.kinds[kind >= 1 && kind <= 42 ? kind : 0];
}

// The position is the dialog's row, so reordering changes what a row creates: row 3 is kind 21.
const IndicatorListEntry kIndicatorList[kIndicatorListSize] = {
    {1276, 19}, {1266, 7},  {1260, 1},  {1278, 21}, {1262, 3},  {1288, 33}, {1272, 13}, {1280, 22},
    {1263, 4},  {1279, 23}, {1300, 24}, {1281, 25}, {1282, 26}, {1264, 5},  {1267, 8},  {1270, 11},
    {1271, 12}, {1265, 6},  {1283, 28}, {1268, 9},  {1289, 34}, {1290, 35}, {1284, 29}, {1285, 30},
    {1269, 10}, {1273, 18}, {1286, 31}, {1274, 16}, {1275, 17}, {1287, 32},
};

}  // namespace chart
