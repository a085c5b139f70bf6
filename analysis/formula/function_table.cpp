/*
 * Turns the packed function table into entries that name lookup and argument checks can use. The
 * loader finds the resource bytes, the decoder walks them record by record and resolves each
 * stored pattern code to a row of kPatterns, and findFunction searches the resulting vector.
 * Entries point into that static array, so they can be copied freely. A pointer from findFunction
 * lies inside the vector and goes stale when the vector is decoded again or destroyed.
 */
#include "analysis/formula/function_table.h"

#include <cstring>

#include "platform/base/path.h"
#include "platform/explib/explib.h"
#include "platform/win32/resource.h"

namespace formula {
namespace {

constexpr int32_t N = ExpKind::Number;
constexpr int32_t T = ExpKind::Text;
constexpr int32_t S = ExpKind::Series;
constexpr int32_t L = ExpKind::Letter;
constexpr int32_t D = ExpKind::DiffMode;
constexpr int32_t O = ExpKind::Option11;
constexpr int32_t M = ExpKind::Marker;

// Codes 1..24; equal lists under different codes stay separate codes.
const ArgumentPattern kPatterns[kPatternCount] = {
    {0, 0, {}},              // 0: no argument list
    {3, 3, {S, N, L}},       // 1
    {3, 3, {S, N, D}},       // 2
    {4, 4, {N, N, L, D}},    // 3
    {4, 4, {N, N, N, N}},    // 4
    {2, 2, {N, N}},          // 5
    {3, 3, {S, N, D}},       // 6
    {2, 3, {S, N, N}},       // 7
    {2, 2, {S, N}},          // 8
    {2, 2, {N, N}},          // 9
    {3, 3, {N, N, N}},       // 10
    {2, 2, {N, N}},          // 11
    {2, 2, {N, N}},          // 12
    {1, 1, {N}},             // 13
    {1, 1, {S}},             // 14
    {2, 2, {S, S}},          // 15
    {2, 2, {S, N}},          // 16
    {3, 3, {S, S, S}},       // 17
    {2, 3, {N, N, O}},       // 18
    {1, 2, {T, N}},          // 19
    {1, 2, {S, M}},          // 20
    {1, 2, {N, S}},          // 21
    {4, 4, {S, S, N, N}},    // 22
    {3, 3, {N, L, N}},       // 23
    {2, 2, {N, S}},          // 24
};

// Low byte first whatever the machine's byte order; the bytes FF FF give -1, the mark of the end
// record.
int16_t readInt16(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

bool equalNoCase(std::string_view a, const char* b) { return platform::path::equalNoCase(a, b); }

}  // namespace

const ArgumentPattern* argumentPattern(int32_t code) {
  return code >= 1 && code < kPatternCount ? &kPatterns[code] : nullptr;
}

bool decodeFunctionTable(const unsigned char* data, size_t size, std::vector<FunctionTableEntry>* out) {
  out->clear();
  if (!data) return false;
  // A cut record at the end is not read; the loop then finishes without an end record and the
  // answer is false.
  for (size_t at = 0; at + kFunctionRecordSize <= size; at += kFunctionRecordSize) {
    const unsigned char* r = data + at;
    FunctionTableEntry e{};
    // The name ends at its zero; a 15-character name has nothing after it.
    std::memcpy(e.name, r, 15);
    e.name[15] = '\0';
    e.id = readInt16(r + 16);
    e.patternCode = readInt16(r + 18);
    if (e.patternCode == -1) return true;  // the end record matches no name and ends the table
    // Codes 0 and 25 both get a null pattern; this flag tells "no arguments" (0, known) from a
    // code outside the table (25, unknown).
    e.patternKnown = e.patternCode >= 0 && e.patternCode < kPatternCount;
    e.pattern = argumentPattern(e.patternCode);
    out->push_back(e);
  }
  return false;
}

bool loadFunctionTableResource(std::vector<FunctionTableEntry>* out) {
  auto bytes = platform::res::findResource(platform::res::mainModule(), RT_RCDATA, kFunctionTableResource);
  if (!bytes) {
    out->clear();
    return false;
  }
  return decodeFunctionTable(bytes->data, bytes->size, out);
}

const FunctionTableEntry* findFunction(const std::vector<FunctionTableEntry>& table, std::string_view name) {
  for (const FunctionTableEntry& e : table)
    if (equalNoCase(name, e.name)) return &e;
  return nullptr;
}

// Decided by id, so the answer does not depend on where the record stands in the table.
bool isDrawingFunction(const std::vector<FunctionTableEntry>&, const FunctionTableEntry& entry) {
  switch (entry.id) {
    case FN_TREND: case FN_ENTERLONG: case FN_CLOSELONG: case FN_ENTERSHORT: case FN_CLOSESHORT:
    case FN_ALERTMARKER: case FN_DRAWDOTS:
      return true;
    default:
      return false;
  }
}

}  // namespace formula
