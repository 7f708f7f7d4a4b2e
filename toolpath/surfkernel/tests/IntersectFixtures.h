#pragma once
// Surfaces for the intersection tests: NURBS planes, cylinders and spheres
// centred on the origin, moved rigidly and scaled as records.

#include "KernelEntityFixtures.h"
#include "framework/numerak/Point3D.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/KernelEntity.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace intersectfix {

using surffix::SurfPtr;

// Rigid motion: rotation (rows) then translation.
struct Motion {
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};
    void Apply(const double* p, double* out) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = R[i][0] * p[0] + R[i][1] * p[1] + R[i][2] * p[2] + t[i];
    }
};

inline Motion Shift(double x, double y, double z)
{
    Motion m;
    m.t[0] = x;
    m.t[1] = y;
    m.t[2] = z;
    return m;
}

// Turn about an axis through the origin, then a shift.
inline Motion Turn(const double* axis, double angle, double x = 0, double y = 0, double z = 0)
{
    Motion m = Shift(x, y, z);
    double a[3] = {axis[0], axis[1], axis[2]};
    V3D_Unit(a, 1e-20);
    const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
    const double M[3][3] = {{c + a[0] * a[0] * C, a[0] * a[1] * C - a[2] * s, a[0] * a[2] * C + a[1] * s},
                            {a[1] * a[0] * C + a[2] * s, c + a[1] * a[1] * C, a[1] * a[2] * C - a[0] * s},
                            {a[2] * a[0] * C - a[1] * s, a[2] * a[1] * C + a[0] * s, c + a[2] * a[2] * C}};
    std::copy(&M[0][0], &M[0][0] + 9, &m.R[0][0]);
    return m;
}

// NURBS record of the surface moved by m, then scaled by k about the origin.
inline SURFACE* Placed(SurfPtr s, const Motion& m, double k = 1.0)
{
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            double* P = s->P[i][j];
            const double w = P[3];
            const double p[3] = {P[0] / w, P[1] / w, P[2] / w};
            double q[3];
            m.Apply(p, q);
            for (int e = 0; e < 3; ++e)
                P[e] = w * k * q[e];
        }
    return ESRF_NewNurbs(s.release());
}

inline SurfPtr NurbsSphere(double r)
{
    _arc arc{{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}, 1.0}, r, std::numbers::pi};
    BCRV* m = nullptr;
    BCRV_GenArc(&arc, &m);
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    _nurbs_surface* s = nullptr;
    BSRF_GenRevolve(o, z, m, 2 * std::numbers::pi, &s);
    BCRV_Free(m);
    return SurfPtr(s);
}

// Plane z = 0 over [-w, w] × [-h, h].
inline SurfPtr CentredPlane(double w, double h)
{
    SurfPtr s = surffix::Plane(2 * w, 2 * h);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            s->P[i][j][0] -= w;
            s->P[i][j][1] -= h;
        }
    return s;
}

// Cylinder of radius r about z from z = -h to z = h.
inline SurfPtr CentredCylinder(double r, double h)
{
    SurfPtr s = surffix::Cylinder(r, 2 * h);
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            s->P[i][j][2] -= h * s->P[i][j][3];
    return s;
}

// Surface pairs whose subdivisions meet in pairs of patches of which a good
// share lies apart: a sphere and a plane, crossing cylinders, wavy sheets.
struct NamedPair {
    const char* name;
    kernelfix::EntityPtr a, b;
};
inline std::vector<NamedPair> PairsWithApartPieces()
{
    const double x[3] = {1, 0, 0};
    std::vector<NamedPair> out;
    out.push_back({"sphere and plane", kernelfix::EntityPtr(ESRF_NewNurbs(NurbsSphere(1).release())),
                   kernelfix::EntityPtr(Placed(CentredPlane(1.5, 1.5), Turn(x, 0.3, 0, 0, 0.3)))});
    out.push_back({"crossing cylinders", kernelfix::EntityPtr(ESRF_NewNurbs(CentredCylinder(1, 1.5).release())),
                   kernelfix::EntityPtr(Placed(CentredCylinder(0.7, 1.5), Turn(x, std::numbers::pi / 2, 0.2, 0, 0)))});
    out.push_back({"wavy sheets", kernelfix::EntityPtr(ESRF_NewNurbs(surffix::Wavy(12, true, 3).release())),
                   kernelfix::EntityPtr(Placed(surffix::Wavy(10, false, 9), Turn(x, 0.4, 0.5, -0.3, 0.2)))});
    return out;
}

// The patch pairs of two subdivisions whose boxes come within tol, added to
// *pairs; ESSI_ForEachPatchPair's answer.
using PatchPairs = std::vector<std::pair<const SSI_PATCH*, const SSI_PATCH*>>;
inline int MeetingPatchPairs(const SSI_SUBDIV* a, const SSI_SUBDIV* b, double tol, PatchPairs* pairs)
{
    return ESSI_ForEachPatchPair(
        a, b, tol,
        [](void* ctx, const SSI_PATCH* P, const SSI_PATCH* Q) {
            static_cast<PatchPairs*>(ctx)->push_back({P, Q});
            return 1;
        },
        pairs);
}

// A sound bound for the on-demand subdivision, NURBS records only. The
// surface over uv lies in the hull of the control points whose basis
// functions reach into uv; inside that, each coordinate stays within
// (du·max|Su| + dv·max|Sv|)/2 of its value at the centre, the partials
// bounded through S = P/w: |S'| <= (|P'| + |S|·|w'|)/min w, with P' and w'
// in the hull of the derivative's control points. grow is twice the length of
// that half-size (no patch centre is farther from the mean of its corners).
// A rectangle reaching outside the knot domain gets the whole net.
inline int ControlNetEnclosure(const SURFACE* s, const double* uv, double* box, double* grow)
{
    if (!s || s->type != ENT_NURBS_SURFACE)
        return 0;
    const _nurbs_surface* n = reinterpret_cast<const ESRF_NURBS*>(s)->surface;
    // Indices i whose support [K[i], K[i + k]] meets [a, b]; false (all
    // indices) outside the domain.
    auto reach = [](const double* K, int k, int count, double a, double b, int& lo, int& hi) {
        lo = 0;
        hi = count - 1;
        if (!(a >= K[k - 1] && b <= K[count]))
            return false;
        while (lo < hi && K[lo + k] < a)
            ++lo;
        while (hi > lo && K[hi] > b)
            --hi;
        return true;
    };
    int i0, i1, j0, j1;
    const bool inside = reach(n->U, n->ku, n->nu, uv[0], uv[2], i0, i1) & reach(n->V, n->kv, n->nv, uv[1], uv[3], j0, j1);
    double wmin = HUGE_VAL, dU[4] = {0, 0, 0, 0}, dV[4] = {0, 0, 0, 0};
    for (int e = 0; e < 3; ++e) {
        box[e] = HUGE_VAL;
        box[e + 3] = -HUGE_VAL;
    }
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double* P = n->P[i][j];
            if (!(P[3] > 0.0))
                return 0;
            wmin = std::min(wmin, P[3]);
            for (int e = 0; e < 3; ++e) {
                box[e] = std::min(box[e], P[e] / P[3]);
                box[e + 3] = std::max(box[e + 3], P[e] / P[3]);
            }
        }
    // The net moved so that the hull's centre c is the origin (Q = P - c·w),
    // which keeps |S - c| small in the bound of the partials.
    const double c[4] = {0.5 * (box[0] + box[3]), 0.5 * (box[1] + box[4]), 0.5 * (box[2] + box[5]), 0.0};
    auto Q = [&](int i, int j, int e) { return n->P[i][j][e] - c[e] * n->P[i][j][3]; };
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double su = n->U[i + n->ku] - n->U[i + 1], sv = n->V[j + n->kv] - n->V[j + 1];
            for (int e = 0; e < 4; ++e) {
                if (i < i1 && su > 0)
                    dU[e] = std::max(dU[e], (n->ku - 1) * std::fabs(Q(i + 1, j, e) - Q(i, j, e)) / su);
                if (j < j1 && sv > 0)
                    dV[e] = std::max(dV[e], (n->kv - 1) * std::fabs(Q(i, j + 1, e) - Q(i, j, e)) / sv);
            }
        }
    *grow = 2.0 * std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    double C[3];
    if (!inside || ESRF_EvalPoint(C, s, 0.5 * (uv[0] + uv[2]), 0.5 * (uv[1] + uv[3])) != 1)
        return 1;
    double half[3];
    for (int e = 0; e < 3; ++e) {
        const double size = 0.5 * (box[e + 3] - box[e]);
        const double su = (dU[e] + size * dU[3]) / wmin, sv = (dV[e] + size * dV[3]) / wmin;
        half[e] = 0.5 * (su * (uv[2] - uv[0]) + sv * (uv[3] - uv[1])) + 1e-12 * (1 + std::fabs(c[e]) + size);
        box[e] = std::max(box[e], C[e] - half[e]);
        box[e + 3] = std::min(box[e + 3], C[e] + half[e]);
    }
    *grow = std::min(*grow, 2.0 * std::hypot(half[0], half[1], half[2]));
    return 1;
}

}  // namespace intersectfix
