// A cubic NURBS curve whose control points zig-zag: point i at x = step i mm and
// y = base + (i odd ? amplitude : 0), knots from the accumulated chord lengths
// (CreateCtrlPt). With 250 points and an amplitude of 1 km its record is
// 10 KB; before display points were held by a chord tolerance relative to the
// curve's size it took about a million of them.
#pragma once

#include "framework/looker/QVGlobal.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"

#include <vector>

namespace korvel_testing {

inline CGeNrbCrv3d* NewZigzagNurbs(int controlPoints, double amplitude, double base = 0.0, double step = 10.0)
{
    std::vector<double> xyz(3 * static_cast<std::size_t>(controlPoints));
    for (int i = 0; i < controlPoints; ++i) {
        xyz[3 * i] = i * step;
        xyz[3 * i + 1] = base + (i % 2) * amplitude;
        xyz[3 * i + 2] = 0.0;
    }
    auto* curve = new CGeNrbCrv3d;
    curve->CreateCtrlPt(reinterpret_cast<double(*)[3]>(xyz.data()), controlPoints, 3, gGetCrvShowDiscTol());
    return curve;
}

}  // namespace korvel_testing
