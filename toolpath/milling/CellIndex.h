// The milling code's name for the shared uniform box grid (framework/numerak/BoxCellIndex.h).
#pragma once

#include "framework/numerak/BoxCellIndex.h"

namespace mill {

using CellIndex = numerak::BoxCellIndex;

}  // namespace mill
