#include "toolpath/surfkernel/StubWalks.h"

#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/BoxSweep.h"
#include "toolpath/surfkernel/SampleString.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace ssi {

namespace {

double WalkLength(const SSI_WALK* w)
{
    double length = 0.0;
    for (const SSI_POINT* q = w->points; q && q->next; q = q->next)
        length += P3D_Dist(q->p, q->next->p);
    return length;
}

BOX3<double> BoxOf(const double* a, const double* b)
{
    BOX3<double> box;
    box.xmin = std::min(a[0], b[0]);
    box.xmax = std::max(a[0], b[0]);
    box.ymin = std::min(a[1], b[1]);
    box.ymax = std::max(a[1], b[1]);
    box.zmin = std::min(a[2], b[2]);
    box.zmax = std::max(a[2], b[2]);
    return box;
}

// A walk with its length and its rank (longest first, then list order).
struct Ranked {
    SSI_WALK* walk;
    double length;
    long order;
};

bool Drop(SSI_WALK* walks, double r0, double r2)
{
    std::vector<Ranked> ranked;
    bool stubs = false;
    long order = 0;
    for (SSI_WALK* w = walks; w; w = w->next, ++order)
        if (w->points && w->points->next) {
            ranked.push_back({w, WalkLength(w), order});
            stubs = stubs || ranked.back().length < r2;
        }
    // Most answers have no short walk: nothing more to do.
    if (!stubs)
        return true;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.length > b.length; });
    // The points of the short walks and the chords of all walks, each with
    // the rank of its walk; a point is covered by a chord of a walk ranked
    // before its own.
    std::vector<BOX3<double>> pointBoxes, chordBoxes;
    std::vector<const SSI_POINT*> points, chords;
    std::vector<long> pointRank, chordRank;
    for (long k = 0; k < static_cast<long>(ranked.size()); ++k)
        for (const SSI_POINT* q = ranked[k].walk->points; q; q = q->next) {
            if (ranked[k].length < r2) {
                pointBoxes.push_back(BoxOf(q->p, q->p));
                points.push_back(q);
                pointRank.push_back(k);
            }
            if (q->next) {
                chordBoxes.push_back(BoxOf(q->p, q->next->p));
                chords.push_back(q);
                chordRank.push_back(k);
            }
        }
    std::vector<char> covered(points.size(), 0);
    boxsweep::Pairs(pointBoxes, chordBoxes, r0, [&](int i, int j) {
        if (covered[i] || chordRank[j] >= pointRank[i])
            return;
        double f = 0.0;
        covered[i] = SEG3_Distance(chords[j]->p, chords[j]->next->p, points[i]->p, &f) <= r0;
    });
    // A short walk goes when every one of its points is covered.
    std::vector<char> uncovered(ranked.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        uncovered[pointRank[i]] |= covered[i] ? 0 : 1;
    for (std::size_t k = 0; k < ranked.size(); ++k)
        if (ranked[k].length < r2 && !uncovered[k]) {
            ranked[k].walk->points = nullptr; // freed with the walk
            ranked[k].walk->count = 0;
        }
    return true;
}

} // namespace

bool DropStubWalks(SSI_WALK* walks, double r0, double r2)
{
    try {
        return Drop(walks, r0, r2);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace ssi
