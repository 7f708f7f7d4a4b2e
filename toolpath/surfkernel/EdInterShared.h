#pragma once
// Internal to the CEdInterCurve files: the tolerances and small helpers that the
// curve's creation, crossing, near and piece searches share.

#include "framework/numerak/QvnMath.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "toolpath/surfkernel/EdTrimSurf.h"

#include <algorithm>
#include <cstring>

namespace edinter {

inline constexpr double kBoxGrow = 1e-8;
inline constexpr double kSelfLineTol = 0.006;
inline constexpr double kSelfMinArc = 0.05;     // curve between two segments before they may meet
inline constexpr double kSelfNearTol = 0.01;
inline constexpr double kOutside = 1e-6;

inline bool HasSurface(const CEdTrimSurf* e) { return e != nullptr && e->surf != nullptr; }

// The (lo, hi) range of E's parameter box in coordinate c (0 u, 1 v).
inline void BoxRange(const CEdTrimSurf* e, int c, double& lo, double& hi)
{
    lo = c == 0 ? e->uvBox.xmin : e->uvBox.ymin;
    hi = c == 0 ? e->uvBox.xmax : e->uvBox.ymax;
}

inline void Lerp(const double* a, const double* b, double r, int count, double* out)
{
    for (int k = 0; k < count; ++k) out[k] = a[k] + r * (b[k] - a[k]);
}

// The surface point at (u, v), a periodic coordinate taken into its range first: the
// record is defined only there, and a value whole periods away is the same place.
// False (out unchanged) when the point cannot be evaluated.
inline bool EvalWrapped(CGeTrimSurf* g, double u, double v, const int* periodic, const double (*range)[2], double* out)
{
    if (periodic[0]) u = QVN_Math::ClampPeriodic(range[0][0], range[0][1], u);
    if (periodic[1]) v = QVN_Math::ClampPeriodic(range[1][0], range[1][1], v);
    return g->GetPoint(u, v, out) == 1;
}

// The seven coordinates of a polyline of `stride` doubles per point at index + param.
inline void PolylineAt(const double* pts, int stride, int nLast, int index, double param, int count, double* out)
{
    if (index >= nLast || param == 0.0) {
        const int k = std::clamp(index, 0, nLast);
        std::memcpy(out, pts + stride * k, count * sizeof(double));
        return;
    }
    Lerp(pts + stride * index, pts + stride * (index + 1), param, count, out);
}

}  // namespace edinter
