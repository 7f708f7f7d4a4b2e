#include "toolpath/surfkernel/BoundEdge.h"

#include "framework/numerak/Line3D.h"
#include "framework/numerak/Point3D.h"
#include "geometry/shapes3d/GeTrimSurf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxHalvings = 12;

// Distance of p from the chord a-b (from the nearer end beyond its ends, from a
// when it is a point).
double ChordDistance(const double* p, const double* a, const double* b)
{
    double foot[3], t = 0.0;
    if (L3D_PrjPntEx2(p, a, b, foot, &t) == 1 && t > 0.0 && t < 1.0) return P3D_Dist(p, foot);
    return std::min(P3D_Dist(p, a), P3D_Dist(p, b));
}

struct Follower {
    CGeTrimSurf* surf;
    const double* a;  // (u, v) of the segment's start
    const double* b;  // ... and end
    int seg;
    double tol;
    std::vector<EdgePoint>& out;

    bool At(double f, double* xyz) const
    {
        return surf->GetPoint(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), xyz) == 1;
    }

    // Appends the points strictly between f0 (point A) and f1 (point B), M the
    // surface point halfway: the chord AB is kept when M and the points at a
    // quarter and three quarters lie within tol of it (an edge bending both ways
    // may pass through the chord's middle), else both halves are followed. Each
    // half's middle is one of the quarter points.
    void Between(double f0, const double* A, double f1, const double* B, const double* M, int halvings) const
    {
        if (halvings == 0) return;
        const double fm = 0.5 * (f0 + f1);
        double Q1[3], Q3[3];
        if (!At(0.5 * (f0 + fm), Q1) || !At(0.5 * (fm + f1), Q3)) return;
        if (ChordDistance(M, A, B) <= tol && ChordDistance(Q1, A, B) <= tol && ChordDistance(Q3, A, B) <= tol) return;
        Between(f0, A, fm, M, Q1, halvings - 1);
        out.push_back({{M[0], M[1], M[2]}, seg, fm});
        Between(fm, M, f1, B, Q3, halvings - 1);
    }
};

}  // namespace

std::vector<EdgePoint> FollowEdge(CGeTrimSurf* surf, const double* pts, const double* world, int nLast, double tol)
{
    std::vector<EdgePoint> out;
    if (surf == nullptr || pts == nullptr || world == nullptr || nLast < 0) return out;
    out.reserve(static_cast<size_t>(nLast) + 1);
    EdgePoint first{};
    std::copy(world, world + 3, first.xyz);
    out.push_back(first);
    for (int s = 0; s < nLast; ++s) {
        EdgePoint end{};
        end.seg = s + 1;
        std::copy(world + 3 * (s + 1), world + 3 * (s + 2), end.xyz);
        const double A[3] = {out.back().xyz[0], out.back().xyz[1], out.back().xyz[2]};
        const Follower follow{surf, pts + 3 * s, pts + 3 * (s + 1), s, tol, out};
        double M[3];
        if (follow.At(0.5, M)) follow.Between(0.0, A, 1.0, end.xyz, M, kMaxHalvings);
        out.push_back(end);
    }
    return out;
}
