/*
 * Checks a byte count against free physical memory; a failed query counts as fitting.
 */
#include "geometry/relief/ReliefIndex.h"

#include "framework/looker/MemoryStatus.h"

namespace relief {

bool FitsInMemory(double bytes)
{
    std::uint64_t available = 0;
    return !looker::QueryAvailablePhysical(available) || bytes <= static_cast<double>(available);
}

}  // namespace relief
