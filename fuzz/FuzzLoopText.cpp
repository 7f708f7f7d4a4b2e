// Loop text files of the loop example (x y lines, '>' between loops): the
// reader, its writer read back (the same loops), and the loops nested into
// regions by the geometry toolkit.
#include "examples/loopops/LoopText.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<loopops::Polygon> loops;
    std::string error;
    if (!loopops::ReadLoops(in, loops, error)) {
        if (error.empty()) std::abort();  // a refusal says why
        return 0;
    }
    std::stringstream text;
    loopops::WriteLoops(text, loops);
    std::vector<loopops::Polygon> again;
    if (!loopops::ReadLoops(text, again, error) || again != loops) std::abort();
    GeRegionList regions;
    loopops::ToRegions(loops, regions);
    loopops::Free(regions);
    return 0;
}
