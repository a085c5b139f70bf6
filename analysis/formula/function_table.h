#pragma once
// The built-in function table: names, ids and argument patterns of the
// formula language's functions, stored as the program's resource RCDATA
// 5653 ("FormulaFunctionTable"): 22-byte little-endian records (name in 16
// bytes: its characters, a zero, then blanks; int16 id; int16 pattern code;
// int16 0), ended by the record "END" with -1 in its three numbers.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace formula {

constexpr int kFunctionTableResource = 5653;
constexpr size_t kFunctionRecordSize = 22;
constexpr int kPatternCount = 25;  // codes 0..24

// Minimum and maximum argument count, then the kind of each argument.
struct ArgumentPattern {
  int32_t min;
  int32_t max;
  int32_t kinds[4];
};

// Pattern 1..24; null for 0 (no arguments) and any other code.
const ArgumentPattern* argumentPattern(int32_t code);

// Ids of the functions the dispatcher names.
enum FunctionId : int16_t {
  FN_ABS = 1, FN_AD = 2, FN_ASWING = 3, FN_ADD = 4, FN_ALERTMARKER = 5, FN_ATAN = 6, FN_ADX = 7, FN_ATR = 8,
  FN_DARKCLOUD = 9, FN_WHITESOLDIERS3 = 18, FN_CEIL = 19, FN_CO = 20, FN_CCI = 21, FN_CORREL = 22, FN_COS = 23,
  FN_CSI = 24, FN_CUM = 25, FN_DAYOFMONTH = 26, FN_DAYOFWEEK = 27, FN_MONTH = 28, FN_YEAR = 29, FN_DPO = 30,
  FN_ADXR = 31, FN_DX = 32, FN_DIV = 33, FN_EMV = 34, FN_EXP = 35, FN_FLOOR = 36, FN_FML = 37, FN_FRAC = 38,
  FN_HPI = 39, FN_HHV = 40, FN_IF = 41, FN_INT = 42, FN_LOG = 43, FN_LLV = 44, FN_MACD = 45, FN_MAX = 46,
  FN_MP = 47, FN_MID = 48, FN_MIN = 49, FN_MDI = 50, FN_MOD = 51, FN_MO = 52, FN_MFI = 53, FN_MOV = 54,
  FN_MUL = 55, FN_NVI = 56, FN_NEG = 57, FN_NUMRECS = 58, FN_OBV = 59, FN_SAR = 60, FN_PER = 61,
  FN_PERIODSSINCE = 62, FN_PDI = 63, FN_PVI = 64, FN_PREC = 65, FN_PREV = 66, FN_PWR = 67, FN_OSCP = 68,
  FN_PVT = 69, FN_ROC = 70, FN_RECINDEX = 71, FN_REF = 72, FN_RSI = 73, FN_RND = 74, FN_SIN = 75,
  FN_SLOPE = 76, FN_SQR = 77, FN_STD = 78, FN_STOCH = 79, FN_SUB = 80, FN_SUM = 81, FN_SWING = 82, FN_TSF = 83,
  FN_TREND = 84, FN_TRIX = 85, FN_TRUERANGE = 86, FN_TYPICAL = 87, FN_ULT = 88, FN_VAR = 89, FN_VHF = 90,
  FN_VOLW = 91, FN_VOL = 92, FN_OSCV = 93, FN_WC = 94, FN_WILLR = 95, FN_WILLA = 96, FN_ZIG = 97,
  FN_CLOSELONG = 98, FN_CLOSESHORT = 99, FN_ENTERLONG = 100, FN_ENTERSHORT = 101, FN_DRAWDOTS = 102,
};
constexpr int kFunctionIdCount = 102;
// The first records of the table are the functions that draw into the
// owner plot.
constexpr int kDrawingFunctionCount = 7;

}  // namespace formula

// One record after loading.
struct FunctionTableEntry {
  char name[16];                             // zero-terminated
  int16_t id;
  const formula::ArgumentPattern* pattern;   // null: no arguments
  int16_t patternCode;                       // as stored
  bool patternKnown;                         // the code is one of 0..24
};

namespace formula {

// Decodes the records of a table blob up to its end record; false when the
// blob is damaged (no end record, a cut record), with what was read.
bool decodeFunctionTable(const unsigned char* data, size_t size, std::vector<FunctionTableEntry>* out);
// The table resource of the program; false when it is missing or damaged.
bool loadFunctionTableResource(std::vector<FunctionTableEntry>* out);
// The first entry of that name (case ignored), or null.
const FunctionTableEntry* findFunction(const std::vector<FunctionTableEntry>& table, std::string_view name);
// Whether the entry is one of the functions that draw into the owner plot.
bool isDrawingFunction(const std::vector<FunctionTableEntry>& table, const FunctionTableEntry& entry);

}  // namespace formula
