// Shoreline loops of real coasts (Shorelines.h) as loops of the geometry library: one
// closed polyline each. For the benchmarks and tests that feed real coasts to the loop
// functions; the caller links geometry and korvel_testing.
#pragma once

#include "testing/Shorelines.h"

#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"

#include <string>
#include <vector>

namespace shorelines {

// The loops of the fixture `name` appended to out, largest first; the number of loops
// made (0 when the fixture cannot be read).
inline int ShorelineLoops(const std::string& name, CTypedPtrList<CObList, CGeLoop*>& out)
{
    int made = 0;
    for (const Loop& l : Read(name)) {
        std::vector<double> xy;
        for (const Pt& p : l)
            xy.insert(xy.end(), {p[0], p[1]});
        xy.insert(xy.end(), {l[0][0], l[0][1]});
        auto* pl = new CGePolyline;
        pl->Create(static_cast<int>(l.size()) + 1, reinterpret_cast<const double(*)[2]>(xy.data()));
        auto* loop = new CGeLoop;
        loop->AddTail(pl, 1);
        out.AddTail(loop);
        ++made;
    }
    return made;
}

}  // namespace shorelines
