#include "toolpath/surfkernel/SrfActor.h"

#include "framework/looker/MemPool.h"
#include "framework/numerak/NurbsEditor.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "toolpath/surfkernel/ChordThinning.h"
#include "toolpath/surfkernel/NurbsUtil.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kApproxDegree = 3;
constexpr int kInterpOrder = 3;

double Dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// 1 when x lies ahead of b on the line from a through b, within tol of it.
bool AheadOnLine(const double* a, const double* b, const double* x, double tol)
{
    double d[3], e[3];
    for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k], e[k] = x[k] - b[k];
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0)) return false;
    const double along = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / len;
    if (!(along > 0)) return false;
    const double off2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2] - along * along;
    return off2 <= tol * tol;
}

// Whether the chord from the last of the count points back to the first may close
// the polyline: the ends lie within the close-snap and either end lies within the
// cleaning tolerance of the line that the other end's segment runs on, ahead of it,
// so the chord continues the curve as a kept chord would. Ends within the cleaning
// tolerance always close. A curve that turns across the gap (a piece of a closed
// curve with its rest missing) stays open rather than being cut off by the chord.
bool ClosesWithAChord(const double (*p)[3], int count)
{
    const double gap = Dist(p[0], p[count - 1]);
    if (gap <= kMakeCurveTol) return true;
    if (!(gap < kMakeCurveCloseTol) || count < 3) return false;
    return AheadOnLine(p[count - 2], p[count - 1], p[0], kMakeCurveTol) ||
           AheadOnLine(p[1], p[0], p[count - 1], kMakeCurveTol);
}

}  // namespace

CGeCurve3d* CSrfActor::MakeCurve(CArray<tagPoint3d, tagPoint3d>* pts, int type)
{
    if (pts == nullptr || pts->GetSize() < 2) return nullptr;
    const int n = static_cast<int>(pts->GetSize());
    static_assert(sizeof(tagPoint3d) == 3 * sizeof(double), "points are read as packed triples");
    const auto* raw = reinterpret_cast<const double*>(pts->GetData());
    const std::vector<int> kept = ThinChords(raw, n, 3, ChordThinRule{kMakeCurveTol, kMakeCurveTol});
    const int count = static_cast<int>(kept.size());
    if (count < 2) return nullptr;
    auto* buf = static_cast<double(*)[3]>(gAlcMemPool(static_cast<int>(sizeof(double[3]) * count)));
    if (buf == nullptr) return nullptr;
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 3; ++c) buf[k][c] = raw[3 * kept[k] + c];
    CGeCurve3d* curve = nullptr;
    if (type == 2) {
        if (ClosesWithAChord(buf, count))
            for (int c = 0; c < 3; ++c) buf[count - 1][c] = buf[0][c];
        auto* poly = new CGePolyline3d;
        if (poly->Create(count, buf))
            curve = poly;
        else
            delete poly;
    } else if (type == 1 && count == 2) {
        curve = new CGeLine3d(buf[0], buf[1]);
    } else {
        BCRV* c = nullptr;
        if (type == 1)
            c = CNurbsEditor::GlobalApproxErrBnd(buf, count, kApproxDegree, kMakeCurveApproxTol);
        else if (NRB_InterpolatePoints(count, kInterpOrder, buf, &c) != 1)
            c = nullptr;
        if (c) curve = new CGeNrbCrv3d(c);
    }
    gFreMemPool();
    return curve;
}
