// Limits shared by the relief grids and the relief canvas.
#pragma once

#include <cstdint>

namespace relief {

// Largest cell count of a grid: linear cell indices are 32-bit and must stay below 2^31.
inline constexpr std::int64_t kMaxCells = (std::int64_t{1} << 31) - 1;

// At least 2 nodes on each axis and fewer than 2^31 cells.
inline bool IsGridCountValid(std::int64_t countX, std::int64_t countY)
{
    return countX >= 2 && countY >= 2 && countX * countY <= kMaxCells;
}

// Whether a grid of the given bytes fits in the available physical memory. Without a
// memory figure every size fits (the cell cap still bounds it): a failed query is
// never taken for no memory. Out of line, so that the header's users need not link the
// library that reads the memory figure.
bool FitsInMemory(double bytes);

}  // namespace relief
