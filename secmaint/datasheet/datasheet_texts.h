#pragma once
// String ids of the data sheet grid and its cell editor. The language
// module carries them; secmaint/datasheet.zrc holds the program's own
// copies.
#include <cstdint>

namespace secmaint {
constexpr uint32_t kIdsMissingText = 1070;        // a cell without a value
constexpr uint32_t kIdsSourceMissingText = 5213;  // the same in a cell-source grid, shown in lower case
constexpr uint32_t kIdsSourceReadOnly = 5030;     // learning box: a table of a chart cannot be typed into
constexpr uint32_t kIdsReadOnly = 5044;           // typing into a grid that may not change
constexpr uint32_t kIdsValueTooLarge = 5045;      // an entry out of range
}  // namespace secmaint
