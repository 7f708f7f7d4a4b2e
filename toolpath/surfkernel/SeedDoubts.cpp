#include "toolpath/surfkernel/SeedDoubts.h"

#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SmallEquations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ssi {

namespace {

// Points of a step's cubic tested against a floor box, at most: the cubic
// through the step's ends with their tangents follows the curve far closer
// than the floor, and points no farther apart than the floor cannot pass
// the box grown by it unseen.
constexpr int kStepSamples = 64;

// Whether p lies in the box grown by g.
bool InGrown(const double* box, double g, const double* p)
{
    for (int e = 0; e < 3; ++e)
        if (p[e] < box[e] - g || p[e] > box[e + 3] + g)
            return false;
    return true;
}

// Whether the box of the segment from a to b meets the box grown by g.
bool StepMeets(const double* box, double g, const double* a, const double* b)
{
    for (int e = 0; e < 3; ++e)
        if (std::max(a[e], b[e]) < box[e] - g || std::min(a[e], b[e]) > box[e + 3] + g)
            return false;
    return true;
}

} // namespace

bool SeedDoubts::Floor(const double* box, double floor)
{
    Place* p = places_.Add();
    if (!p)
        return false;
    p->beside = false;
    std::memcpy(p->box, box, sizeof p->box);
    p->grow = floor;
    return true;
}

bool SeedDoubts::Beside(const double* point, double reach)
{
    Place* p = places_.Add();
    if (!p)
        return false;
    p->beside = true;
    for (int e = 0; e < 3; ++e)
        p->box[e] = p->box[e + 3] = point[e];
    p->grow = reach;
    return true;
}

bool SeedDoubts::FloorAnswered(const Place& place, const SSI_WALK* walks) const
{
    for (const SSI_WALK* w = walks; w; w = w->next)
        for (const SSI_POINT* q = w->points; q && q->next; q = q->next) {
            // The step from q->next to q; its cubic bends away from the
            // chord by at most r0.
            const SSI_POINT& a = *q->next;
            if (!StepMeets(place.box, place.grow + w->r[0], a.p, q->p))
                continue;
            const double spans = std::ceil(P3D_Dist(a.p, q->p) / place.grow);
            const int n = static_cast<int>(std::clamp(spans, 1.0, static_cast<double>(kStepSamples)));
            for (int k = 0; k <= n; ++k) {
                double x[3];
                CUB_HermitePoint(a.tan, static_cast<double>(k) / n, q->tan, x, a.p, q->p);
                if (InGrown(place.box, place.grow, x))
                    return true;
            }
        }
    return false;
}

bool SeedDoubts::BesideAnswered(const Place& place, const SSI_WALK* walks) const
{
    // Runs of consecutive steps within reach of the point: the seed's own
    // curve gives one, the branch beside it another (a closed walk's run
    // across its first point counts once).
    int runs = 0;
    const double* p = place.box;
    for (const SSI_WALK* w = walks; w && runs < 2; w = w->next) {
        bool inRun = false, first = false, last = false;
        int own = 0;
        for (const SSI_POINT* q = w->points; q && q->next; q = q->next) {
            double f = 0.0;
            const bool near = SEG3_Distance(q->next->p, q->p, p, &f) <= place.grow;
            if (near && !inRun)
                ++own;
            first = q == w->points ? near : first;
            last = near;
            inRun = near;
        }
        const SSI_POINT* tail = w->points;
        while (tail && tail->next)
            tail = tail->next;
        if (own >= 2 && first && last && tail && P3D_Dist(w->points->p, tail->p) < w->pointTol)
            --own;
        runs += own;
    }
    return runs >= 2;
}

bool SeedDoubts::Answered(const SSI_WALK* walks) const
{
    if (overBudget_)
        return false;
    for (long i = 0; i < places_.n; ++i) {
        const Place& place = places_.at[i];
        if (!(place.beside ? BesideAnswered(place, walks) : FloorAnswered(place, walks)))
            return false;
    }
    return true;
}

} // namespace ssi
