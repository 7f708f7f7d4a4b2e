// Tracing of surface/surface intersection curves from their seeds and joining
// of the two halves of a curve.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Plane3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/surfkernel/KernelMatrix.h"
#include "toolpath/surfkernel/SampleString.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/TouchingSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <iterator>

namespace {

constexpr int kCorrectorSteps = 32;
constexpr int kStepAttempts = 16;
// |NA × NB| below which a point counts as tangential.
constexpr double kTangential = 1e-6;

// A trace whose steps over this many rounds add up to less than a tenth of
// the chord limit r2 (a thousandth of it per step on average) crawls without
// reaching anything: where the surfaces meet at an angle too small for the
// corrector to place the curve, the steps shrink towards the point tolerance
// and the trace would spend its round limit on a few micrometres. Steps that
// were halved sixteen times grow back to r2 within seventeen rounds, and a
// curve bending by r1 per step covers ten radii of its curvature in these
// rounds, so only a trace that cannot go on is stopped.
constexpr long kCrawlRounds = 100;
constexpr double kCrawlShare = 0.1;

// Share of the chord limit r2 that a step aims at.
constexpr double kStepAim = 0.95;

// SSI_POINT::i0 of a trace point: the step ended on a parameter box edge.
constexpr int kOnBoundary = 1;

// sqrt(P3D_Dist2(a, b)) with the same operations, inline.
inline double Dist(const double* a, const double* b)
{
    double d[3];
    V3D_Sub(a, b, d);
    return V3D_Len(d);
}

void TangentUV(const double* Su, const double* Sv, const double* T, double* duv)
{
    EQ_Decompose2(Sv, Su, T, &duv[0], &duv[1]);
}

// (du, dv) of the tangent T on the surface at uv; zero when it fails.
void TangentUVOf(const SURFACE* s, const double* uv, const double* T, double* duv)
{
    double P[3], Su[3], Sv[3];
    if (ESRF_EvalDeriv1(s, uv[0], uv[1], P, Su, Sv) == 1)
        TangentUV(Su, Sv, T, duv);
    else
        duv[0] = duv[1] = 0.0;
}

bool InBox(const double* box, const double* uv, double tol)
{
    return uv[0] >= box[0] - tol && uv[0] <= box[2] + tol && uv[1] >= box[1] - tol && uv[1] <= box[3] + tol;
}

void Negate(double* v, int n)
{
    for (int i = 0; i < n; ++i)
        v[i] = -v[i];
}

// Copies the fields of a trace point, keeping the target's links.
void Assign(SSI_POINT& to, const SSI_POINT& from)
{
    SSI_POINT* prev = to.prev;
    SSI_POINT* next = to.next;
    to = from;
    to.prev = prev;
    to.next = next;
}

// The tangent, its sign value and (du, dv) on both surfaces from the unit
// normals at N1, the tangent turned to agree with ref. False when NA × NB
// does not normalise.
bool SetTangent(SSI_POINT* N1, const double* NA, const double* NB, const double* SuA, const double* SvA,
                const double* SuB, const double* SvB, const double* ref)
{
    double T[3], cr[3];
    V3D_Cross(NA, NB, cr);
    P3D_Copy(cr, T);
    if (V3D_Unit(T, 1e-20) != 1)
        return false;
    if (V3D_Dot(T, ref) < 0.0)
        Negate(T, 3);
    P3D_Copy(T, N1->tan);
    N1->sign = V3D_Dot(cr, T);
    TangentUV(SuA, SvA, T, N1->duvA);
    TangentUV(SuB, SvB, T, N1->duvB);
    return true;
}

// ESSI_EvalUnitNormal at uv from the partials already evaluated there: the
// surface is evaluated again only where Su × Sv does not normalise.
bool UnitNormalAt(const SURFACE* s, const double* uv, const double* Su, const double* Sv, double* N)
{
    V3D_Cross(Su, Sv, N);
    if (V3D_Unit(N, 1e-12) == 1)
        return true;
    double P[3], su[3], sv[3];
    return ESSI_EvalUnitNormal(s, uv, P, su, sv, N) == 1;
}

// Parameter boxes of the two surfaces that a Newton step keeps (u, v) in
// (null: none). Beyond its knot range a surface's evaluation is clamped, so
// a step past an edge lying there loses that parameter's column and the
// corrector fails next to a curve on the edge; clamped into the walk's boxes
// (which lie inside the knot ranges), a curve on a box edge is followed
// along it.
struct Boxes {
    const double* a = nullptr;
    const double* b = nullptr;
};

// Inline: the correctors clamp after every Newton step.
[[gnu::always_inline]] inline void ClampInto(const double* box, double* uv)
{
    if (!box)
        return;
    uv[0] = std::clamp(uv[0], box[0], box[2]);
    uv[1] = std::clamp(uv[1], box[1], box[3]);
}

// Point and first partials of a surface, kept with their (u, v): a Newton
// step that leaves the parameters as they were (held on a box edge, or a
// zero update) does not evaluate the surface again.
struct Deriv1At {
    bool valid = false;
    double uv[2], P[3], Su[3], Sv[3];
    bool Eval(const SURFACE* s, const double* at)
    {
        if (valid && std::memcmp(uv, at, sizeof uv) == 0)
            return true;
        valid = ESRF_EvalDeriv1(s, at[0], at[1], P, Su, Sv) == 1;
        if (valid)
            std::memcpy(uv, at, sizeof uv);
        return valid;
    }
};

// How far rounding alone moves a Newton iterate at p across the curve: the
// spacing of doubles there over the sine of the angle between the surfaces
// (a band of points within that spacing of both surfaces is as wide). Far
// from the origin, where surfaces crossing at a small angle leave the
// iterates wandering by more than the tolerance, the gap and the plane
// decide convergence; near it this is far below the tolerance.
double RoundingDrift(const double* SuA, const double* SvA, const double* SuB, const double* SvB, const double* p)
{
    double NA[3], NB[3], cr[3];
    V3D_Cross(SuA, SvA, NA);
    V3D_Cross(SuB, SvB, NB);
    V3D_Cross(NA, NB, cr);
    const double sine = V3D_Len(cr), scale = V3D_Len(NA) * V3D_Len(NB);
    const double spacing = ESSI_ReachableTol(0.0, p);
    return sine > spacing * scale ? spacing * scale / sine : 0.0;
}

// The end of a converged corrector at the partials of both surfaces: the
// unit normals, into NA and NB when given; without them N1 gets the tangent
// (turned to agree with T0), its sign value and (du, dv) on both surfaces.
// 0 when a normal cannot be had.
int CorrectEnd(const SURFACE* A, SSI_POINT* N1, const SURFACE* B, const Deriv1At& atA, const Deriv1At& atB,
               const double* T0, double* outNA, double* outNB)
{
    double NA[3], NB[3];
    if (!UnitNormalAt(A, N1->uvA, atA.Su, atA.Sv, NA) || !UnitNormalAt(B, N1->uvB, atB.Su, atB.Sv, NB))
        return 0;
    if (outNA && outNB) {
        P3D_Copy(NA, outNA);
        P3D_Copy(NB, outNB);
    } else {
        SetTangent(N1, NA, NB, atA.Su, atA.Sv, atB.Su, atB.Sv, T0);
    }
    return 1;
}

// Newton on the four parameters of N1: both surface points equal, and either
// the point on the plane through N1's entry point normal to its entry
// tangent (fix < 0) or parameter `fix` (0 uA, 1 vA, 2 uB, 3 vB) at `value`.
// Each step is clamped into the boxes. On success, with NA and NB given,
// they get the unit normals and N1 keeps its entry tangent (the caller wants
// the point only); otherwise N1 gets the curve's tangent there.
int Correct(const SURFACE* A, SSI_POINT* N1, const SURFACE* B, double tol, int fix, double value,
            const Boxes& boxes = {}, double* outNA = nullptr, double* outNB = nullptr)
{
    double P0[3], T0[3], prev[3] = {1e12, 1e12, 1e12};
    P3D_Copy(N1->p, P0);
    P3D_Copy(N1->tan, T0);
    Deriv1At atA, atB;
    double* const params[4] = {&N1->uvA[0], &N1->uvA[1], &N1->uvB[0], &N1->uvB[1]};
    for (int it = 0; it < kCorrectorSteps; ++it) {
        if (!atA.Eval(A, N1->uvA) || !atB.Eval(B, N1->uvB))
            return 0;
        const double *SA = atA.P, *SuA = atA.Su, *SvA = atA.Sv, *SB = atB.P, *SuB = atB.Su, *SvB = atB.Sv;
        P3D_Lerp(SA, SB, 0.5, N1->p);
        double along[3];
        V3D_Sub(N1->p, P0, along);
        const double last = fix < 0 ? std::fabs(V3D_Dot(along, T0)) : std::fabs(*params[fix] - value);
        const bool closed = Dist(SA, SB) < tol && last < tol;
        const double moved = closed ? Dist(N1->p, prev) : 0.0;
        if (closed && moved < tol)
            return CorrectEnd(A, N1, B, atA, atB, T0, outNA, outNB);
        P3D_Copy(N1->p, prev);
        // Built in place (inlined, so that the partials stay at hand); built
        // again only for the pseudo-inverse of a system complete pivoting
        // rejects.
        auto system = [&](double* J, double* rhs) __attribute__((always_inline)) {
            for (int r = 0; r < 3; ++r) {
                J[4 * r + 0] = SuA[r];
                J[4 * r + 1] = SvA[r];
                J[4 * r + 2] = -SuB[r];
                J[4 * r + 3] = -SvB[r];
                rhs[r] = SB[r] - SA[r];
            }
            if (fix < 0) {
                J[12] = 0.5 * V3D_Dot(T0, SuA);
                J[13] = 0.5 * V3D_Dot(T0, SvA);
                J[14] = 0.5 * V3D_Dot(T0, SuB);
                J[15] = 0.5 * V3D_Dot(T0, SvB);
                rhs[3] = -V3D_Dot(T0, along);
            } else {
                for (int c = 0; c < 4; ++c)
                    J[12 + c] = c == fix ? 1.0 : 0.0;
                rhs[3] = value - *params[fix];
            }
        };
        double x[4];
        const bool solved = MAT_Solve4Built(x, system) == 1;
        if (closed) {
            // With the gap and the plane within tol, the point has converged
            // where the next Newton step would move it by less than tol (as
            // it would after that step: the step's evaluation is saved), and
            // where it moved by no more than rounding carries it. Both keep
            // the point as it is, so the dearer second test is made only
            // when the first does not settle it.
            if (solved) {
                double move[3];
                for (int e = 0; e < 3; ++e)
                    move[e] = 0.5 * (SuA[e] * x[0] + SvA[e] * x[1] + SuB[e] * x[2] + SvB[e] * x[3]);
                if (V3D_Len(move) < tol)
                    return CorrectEnd(A, N1, B, atA, atB, T0, outNA, outNB);
            }
            if (moved < RoundingDrift(SuA, SvA, SuB, SvB, N1->p))
                return CorrectEnd(A, N1, B, atA, atB, T0, outNA, outNB);
        }
        if (!solved)
            return 0;
        N1->uvA[0] += x[0];
        N1->uvA[1] += x[1];
        N1->uvB[0] += x[2];
        N1->uvB[1] += x[3];
        ClampInto(boxes.a, N1->uvA);
        ClampInto(boxes.b, N1->uvB);
        if (fix >= 0)
            *params[fix] = value;
    }
    return 0;
}

// Where the predictor from N0 by h leaves a parameter box: the fraction of
// the step (0 .. 1), the parameter index (0 uA, 1 vA, 2 uB, 3 vB) and the
// edge value. False when it stays inside.
bool BoxExit(const SSI_WALK* w, const SSI_POINT& N0, double h, double* fraction, int* index, double* value)
{
    const double* boxes[2] = {w->boxA, w->boxB};
    const double* uv[2] = {N0.uvA, N0.uvB};
    const double* duv[2] = {N0.duvA, N0.duvB};
    bool found = false;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) {
            const double x0 = uv[s][k], dx = h * duv[s][k], x1 = x0 + dx;
            const double lo = boxes[s][k], hi = boxes[s][k + 2];
            double edge;
            if (x1 > hi + 1e-12)
                edge = hi;
            else if (x1 < lo - 1e-12)
                edge = lo;
            else
                continue;
            const double f = dx != 0.0 ? std::clamp((edge - x0) / dx, 0.0, 1.0) : 0.0;
            if (!found || f < *fraction) {
                found = true;
                *fraction = f;
                *index = 2 * s + k;
                *value = edge;
            }
        }
    return found;
}

// Whether N0's tangent, leaving a box across the parameter `index` (0 uA,
// 1 vA, 2 uB, 3 vB), runs along that box edge within half the trace's
// tangent tolerance: its part across the edge, as a length on the surface,
// is below r1/2 of the unit tangent.
bool AlongEdge(const SSI_WALK* w, const SSI_POINT& N0, int index)
{
    const int s = index / 2, k = index % 2;
    const SURFACE* surface = s == 0 ? w->a : w->b;
    const double* uv = s == 0 ? N0.uvA : N0.uvB;
    const double* duv = s == 0 ? N0.duvA : N0.duvB;
    double P[3], S[2][3];
    if (ESRF_EvalDeriv1(surface, uv[0], uv[1], P, S[0], S[1]) != 1)
        return false;
    return std::fabs(duv[k]) * V3D_Len(S[k]) < 0.5 * w->r[1];
}

// Where the surfaces touch along the curve the Newton system on the plane is
// singular: each surface moves to the point nearest the midpoint, which is
// kept on the plane through H normal to D.
bool TouchingOnPlane(const SURFACE* A, double* uvA, const SURFACE* B, double* uvB, const double* H, const double* D,
                     double tol, double* point, const Boxes& boxes = {})
{
    double M[3], prev[3] = {1e12, 1e12, 1e12};
    P3D_Copy(H, M);
    Deriv1At atA, atB;
    for (int it = 0; it < kCorrectorSteps; ++it) {
        double d[3], du, dv;
        if (!atA.Eval(A, uvA) || !atB.Eval(B, uvB))
            return false;
        const double *SA = atA.P, *SuA = atA.Su, *SvA = atA.Sv, *SB = atB.P, *SuB = atB.Su, *SvB = atB.Sv;
        P3D_Lerp(SA, SB, 0.5, M);
        V3D_Sub(M, H, d);
        const double off = V3D_Dot(d, D);
        for (int e = 0; e < 3; ++e)
            M[e] -= off * D[e];
        if (Dist(SA, SB) < tol && std::fabs(off) < tol && Dist(M, prev) < tol) {
            P3D_Copy(M, point);
            return true;
        }
        P3D_Copy(M, prev);
        V3D_Sub(M, SA, d);
        EQ_Decompose2(SvA, SuA, d, &du, &dv);
        uvA[0] += du;
        uvA[1] += dv;
        V3D_Sub(M, SB, d);
        EQ_Decompose2(SvB, SuB, d, &du, &dv);
        uvB[0] += du;
        uvB[1] += dv;
        ClampInto(boxes.a, uvA);
        ClampInto(boxes.b, uvB);
    }
    return false;
}

int RefineTangential(const SURFACE* A, const SURFACE* B, SSI_POINT* N1, double tol, const Boxes& boxes);

bool IsIsolated(const SSI_POINT& p) { return p.flag == 1 && V3D_Len(p.tan) == 0.0; }

SSI_POINT* LastNode(SSI_POINT* head)
{
    while (head && head->next)
        head = head->next;
    return head;
}

// Reverses the links of a list; gives the new head.
SSI_POINT* ReverseList(SSI_POINT* head)
{
    SSI_POINT* out = nullptr;
    while (head) {
        SSI_POINT* next = head->next;
        head->next = out;
        head->prev = next;
        out = head;
        head = next;
    }
    return out;
}

// ESSI_PointOnStep's first test: X lies in the box of the step from a to b
// widened by r0.
bool InStepBox(const double* a, const double* b, const double* X, double r0)
{
    for (int e = 0; e < 3; ++e)
        if (X[e] < std::min(a[e], b[e]) - r0 || X[e] > std::max(a[e], b[e]) + r0)
            return false;
    return true;
}

// X's distance from the chord of a step and its fraction along the chord
// (SEG3_Distance), where the caller has them already.
struct ChordDistance {
    double distance, fraction;
};

// ESSI_PointOnStep for the step from N0 to N1 (the walk gives the
// tolerances, boxes and surfaces); with pastEnd the point may also lie past
// N1 (within r0 of it, on the curve through the step). With chord given, X
// is known to lie in the step's box widened by r0, at that distance from
// the chord.
int PointOnStep(const SSI_WALK* w, const SSI_POINT& N0, const SSI_POINT& N1, const double* X, double* uvA,
                double* uvB, double* tan, bool pastEnd, bool cubicStart = false,
                const ChordDistance* chord = nullptr);

// Whether the walk's step from n0 to n1 consumes the seed: the seed lies on
// the step and does not head across it (a seed that does starts another
// branch through a tangential point). The last step of a trace that ended
// at a box edge also consumes a seed just past its end: the curve beyond the
// last point runs only to the edge, within r0, and a trace from such a seed
// (at a corner of the box, where the end stops short of the edge by up to
// the corrector's tolerance along the curve) would follow the traced curve
// back.
bool StepConsumes(const SSI_WALK* w, const SSI_POINT& N0, const SSI_POINT& N1, const SSI_POINT* s,
                  bool pastEnd = false, const ChordDistance* chord = nullptr)
{
    double uvA[2], uvB[2];
    if (PointOnStep(w, N0, N1, s->p, uvA, uvB, nullptr, pastEnd, true, chord) != 1)
        return false;
    double step[3], cr[3];
    V3D_Sub(N1.p, N0.p, step);
    const bool directed = V3D_Unit(step, 1e-20) == 1;
    V3D_Cross(s->tan, directed ? step : N0.tan, cr);
    return !(V3D_Len(s->tan) > 0.0 && V3D_Len(cr) > w->r[1]);
}

// Above this count of step and seed tests the steps are looked up through a
// grid instead of testing each seed against every step.
constexpr long kPlainConsumeTests = 4096;

// An entry of the seed grid: the seed's cell, the seed (null once consumed)
// and the next entry of the bucket.
struct SeedCell {
    std::uint64_t key;
    SSI_POINT* seed;
    long next;
};

std::uint64_t CellKey(long long i, long long j, long long k)
{
    return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^
           static_cast<std::uint64_t>(k) * 0x165667B19E3779F9ull;
}

// floor(x / cell), clamped far out; the floor taken from the truncation
// (exact within the clamp), without a library call.
long long CellOf(double x, double cell)
{
    const double c = std::clamp(x / cell, -1e15, 1e15);
    const auto t = static_cast<long long>(c);
    return t - (static_cast<double>(t) > c ? 1 : 0);
}

// Cells of the step from a to b grown by r0: lo and hi per axis.
void StepCells(const double* a, const double* b, double r0, double cell, long long* lo, long long* hi)
{
    for (int e = 0; e < 3; ++e) {
        lo[e] = CellOf(std::min(a[e], b[e]) - r0, cell);
        hi[e] = CellOf(std::max(a[e], b[e]) + r0, cell);
    }
}

// Grid cells of the seed search are this many times as wide as the widest
// step box: a step then mostly meets one cell per axis, and consecutive
// steps the same cells.
constexpr double kConsumeCellSteps = 4.0;

// A step's test of a seed held back until the other steps have been tried:
// the step's end, the seed's grid entry and its distance from the chord.
struct HeldTest {
    const SSI_POINT* end;
    long entry;
    ChordDistance chord;
};

// Frees the seeds that some step of the walk's traced points consumes, as
// ESSI_ConsumeSeeds would have done after each of those steps: each test
// depends only on the step and the seed, so the order does not matter. Long
// traces with many seeds file the seeds in a hashed grid with cells wider
// than any step box (grown by r0), and test each step against the seeds of
// the cells that box meets: a seed the step can consume (within r0 of the
// step's box) lies in one of them. A seed whose nearest point on the step
// is an end of it mostly lies on the neighbouring step: that test waits
// until every step has had its turn and is left out once the seed is gone.
void ConsumeAlongTrace(SSI_WALK* w, bool endsAtEdge)
{
    if (!w->seeds || !w->points || !w->points->next)
        return;
    long seeds = 0, steps = 0;
    for (const SSI_POINT* s = w->seeds; s; s = s->next)
        ++seeds;
    // The steps, and the widest step box (for the grid).
    double cell = 0.0;
    for (const SSI_POINT* q = w->points; q->next; q = q->next) {
        ++steps;
        for (int e = 0; e < 3; ++e)
            cell = std::max(cell, std::fabs(q->p[e] - q->next->p[e]));
    }
    const double r0 = w->r[0];
    // Steps in list order: the head is the last traced point, so each node
    // ends the step that starts at its successor. With chord given, the seed
    // is known to lie in the step's box.
    auto consumes = [&](const SSI_POINT* end, const SSI_POINT* seed, const ChordDistance* chord = nullptr) {
        // Most candidates fail the box test: try it before the step's test.
        if (!chord && !InStepBox(end->next->p, end->p, seed->p, r0))
            return false;
        return StepConsumes(w, *end->next, *end, seed, endsAtEdge && end == w->points, chord);
    };
    auto consume = [&](SSI_POINT* seed) {
        w->seeds = ESSI_UnlinkPoint(w->seeds, seed);
        ESSI_FreePoint(seed);
    };
    void* block = nullptr;
    int bits = 1;
    while ((1L << bits) < 2 * seeds)
        ++bits;
    const long buckets = 1L << bits;
    if (seeds * steps > kPlainConsumeTests) {
        cell = std::max(kConsumeCellSteps * (cell + 2.0 * r0), 1e-12);
        block = QV_MemAlloc((sizeof(SeedCell) + sizeof(long) + 2 * sizeof(HeldTest)) * seeds + sizeof(long) * buckets);
    }
    if (!block) {
        for (const SSI_POINT* q = w->points; q->next; q = q->next)
            for (SSI_POINT* s = w->seeds; s;) {
                SSI_POINT* next = s->next;
                if (consumes(q, s))
                    consume(s);
                s = next;
            }
    } else {
        auto* cells = static_cast<SeedCell*>(block);
        auto* head = reinterpret_cast<long*>(cells + seeds);
        long* found = head + buckets; // the entries in the cells of the last range
        auto* held = reinterpret_cast<HeldTest*>(found + seeds);
        long heldCount = 0;
        auto bucket = [&](std::uint64_t key) { return static_cast<long>(key >> (64 - bits)); };
        std::fill(head, head + buckets, -1L);
        long live = 0;
        for (SSI_POINT* s = w->seeds; s; s = s->next)
            // A seed with a coordinate that is not finite lies on no step.
            if (std::isfinite(s->p[0]) && std::isfinite(s->p[1]) && std::isfinite(s->p[2])) {
                const std::uint64_t key = CellKey(CellOf(s->p[0], cell), CellOf(s->p[1], cell), CellOf(s->p[2], cell));
                long& first = head[bucket(key)];
                cells[live] = {key, s, first};
                first = live++;
            }
        auto test = [&](const SSI_POINT* end, long c, const ChordDistance* chord) {
            if (cells[c].seed && consumes(end, cells[c].seed, chord)) {
                consume(cells[c].seed);
                cells[c].seed = nullptr;
                --live;
            }
        };
        long long range[6] = {1, 1, 1, 0, 0, 0}; // empty
        long count = 0, filed = live;
        for (const SSI_POINT* q = w->points; q->next && live > 0; q = q->next) {
            long long lo[3], hi[3];
            StepCells(q->next->p, q->p, r0, cell, lo, hi);
            if (!std::equal(lo, lo + 3, range) || !std::equal(hi, hi + 3, range + 3)) {
                std::copy(lo, lo + 3, range);
                std::copy(hi, hi + 3, range + 3);
                count = 0;
                bool twice = false;
                for (long long i = lo[0]; i <= hi[0]; ++i)
                    for (long long j = lo[1]; j <= hi[1]; ++j)
                        for (long long k = lo[2]; k <= hi[2]; ++k) {
                            const std::uint64_t key = CellKey(i, j, k);
                            for (long c = head[bucket(key)]; c >= 0; c = cells[c].next)
                                if (cells[c].key != key)
                                    continue;
                                else if (count < filed)
                                    found[count++] = c;
                                else
                                    twice = true;
                        }
                // Two cells of one key list their entries twice: rather
                // than overflow, the steps of this range try every entry.
                if (twice) {
                    for (long c = 0; c < filed; ++c)
                        found[c] = c;
                    count = filed;
                }
            }
            for (long f = 0; f < count; ++f) {
                const long c = found[f];
                const SSI_POINT* seed = cells[c].seed;
                if (!seed || !InStepBox(q->next->p, q->p, seed->p, r0))
                    continue;
                if (heldCount >= 2 * seeds) {
                    test(q, c, nullptr);
                    continue;
                }
                ChordDistance chord{0.0, 0.0};
                chord.distance = SEG3_Distance(q->next->p, q->p, seed->p, &chord.fraction);
                // Farther than r0 from the chord, the seed does not lie on
                // the step (the step's test would find the same).
                if (!(chord.distance <= r0))
                    continue;
                if (chord.fraction <= 0.0 || chord.fraction >= 1.0)
                    held[heldCount++] = {q, c, chord};
                else
                    test(q, c, &chord);
            }
        }
        for (long k = 0; k < heldCount && live > 0; ++k)
            test(held[k].end, held[k].entry, &held[k].chord);
        QV_MemFree(block);
    }
}

} // namespace

int ESSI_Intersect(SURFACE* a, SURFACE* b, const double* boxA, SSI_SUBDIV** slotA, const double* boxB,
                   SSI_SUBDIV** slotB, SSI_POINT** contacts, SSI_CURVENODE** curves)
{
    if (!contacts || !curves)
        return 0;
    *contacts = ESSI_FreePointList(*contacts);
    *curves = ESSI_FreeCurveList(*curves);
    if (!a || !b || !slotA || !slotB)
        return 0;
    const int code = std::max(a->type, b->type);
    static constexpr int kCodes[] = {9, 11, 13, 15, 17, 19, 21, 23, 25, 29};
    if (std::find(std::begin(kCodes), std::end(kCodes), code) == std::end(kCodes))
        return 0;
    double wholeA[4], wholeB[4];
    if (!boxA) {
        if (ESRF_GetUVBox(a, wholeA) != 1)
            return 0;
        boxA = wholeA;
    }
    if (!boxB) {
        if (ESRF_GetUVBox(b, wholeB) != 1)
            return 0;
        boxB = wholeB;
    }
    if (b->type > a->type)
        return ESSI_March(b, boxB, slotB, a, boxA, slotA, contacts, curves);
    return ESSI_March(a, boxA, slotA, b, boxB, slotB, contacts, curves);
}

SSI_WALK* ESSI_NewWalk(const double* boxA, SURFACE* A, SURFACE* B, const double* boxB, SSI_POINT* seeds,
                       const SSI_POINT* seed)
{
    auto* w = static_cast<SSI_WALK*>(QV_MemAlloc(sizeof(SSI_WALK)));
    if (!w)
        return nullptr;
    std::memset(static_cast<void*>(w), 0, sizeof(SSI_WALK));
    w->a = A;
    w->b = B;
    std::memcpy(w->boxA, boxA, sizeof w->boxA);
    std::memcpy(w->boxB, boxB, sizeof w->boxB);
    w->pointTol = ESSI_GetPointTol();
    w->angleTol = ESSI_GetAngleTol();
    ESSI_GetTraceTolerance(w->r);
    w->seeds = seeds;
    const SURFACE* surfaces[2] = {A, B};
    for (const SURFACE* s : surfaces) {
        int count = 0;
        double edges[2][4], centres[2][3], normals[2][3];
        if (ESRF_DegenerateEdges(s, &count, edges, centres, normals) != 1)
            continue;
        for (int i = 0; i < count && w->poleCount < 4; ++i)
            P3D_Copy(centres[i], w->poles[w->poleCount++]);
    }
    if (seed)
        Assign(w->start, *seed);
    w->start.prev = w->start.next = nullptr;
    return w;
}

// A block of a walk's traced points: one allocation for many points rather
// than one per point, all freed with the walk. The points follow the header.
struct SSI_POINTBLOCK {
    SSI_POINTBLOCK* next;
    int used, size;
    SSI_POINT* Points() { return reinterpret_cast<SSI_POINT*>(this + 1); }
};
static_assert(sizeof(SSI_POINTBLOCK) % alignof(SSI_POINT) == 0, "the points follow the block header");

namespace {

// Points in the first block of a walk; each further block doubles, up to
// the largest.
constexpr int kFirstBlockPoints = 32;
constexpr int kLargestBlockPoints = 4096;

void FreePointBlocks(SSI_WALK* w)
{
    for (SSI_POINTBLOCK* b = w->pointBlocks; b;) {
        SSI_POINTBLOCK* next = b->next;
        QV_MemFree(b);
        b = next;
    }
    w->pointBlocks = nullptr;
}

// A copy of a point, with cleared links, in the walk's blocks (as
// ESSI_CopyPoint, freed with the walk). Null when memory runs out.
SSI_POINT* CopyNode(SSI_WALK* w, const SSI_POINT& from)
{
    SSI_POINTBLOCK* b = w->pointBlocks;
    if (!b || b->used == b->size) {
        const int size = b ? std::min(2 * b->size, kLargestBlockPoints) : kFirstBlockPoints;
        auto* fresh = static_cast<SSI_POINTBLOCK*>(QV_MemAlloc(sizeof(SSI_POINTBLOCK) + size * sizeof(SSI_POINT)));
        if (!fresh)
            return nullptr;
        *fresh = {b, 0, size};
        w->pointBlocks = b = fresh;
    }
    SSI_POINT* n = b->Points() + b->used++;
    std::memcpy(static_cast<void*>(n), &from, sizeof(SSI_POINT));
    n->prev = n->next = nullptr;
    return n;
}

// Hands the blocks of `from` (and with them its points) to `to`.
void MovePointBlocks(SSI_WALK* from, SSI_WALK* to)
{
    SSI_POINTBLOCK* last = from->pointBlocks;
    if (!last)
        return;
    while (last->next)
        last = last->next;
    last->next = to->pointBlocks;
    to->pointBlocks = from->pointBlocks;
    from->pointBlocks = nullptr;
}

} // namespace

void ESSI_FreeWalk(SSI_WALK* walk)
{
    if (!walk)
        return;
    // Every traced point lies in the walk's blocks.
    FreePointBlocks(walk);
    QV_MemFree(walk);
}

namespace {

// Whether p lies within the point tolerance of an edge of the walk's boxes,
// measured on the surface.
bool NearBoxEdge(const SSI_WALK* w, const SSI_POINT& p)
{
    const SURFACE* surfaces[2] = {w->a, w->b};
    const double* boxes[2] = {w->boxA, w->boxB};
    const double* uvs[2] = {p.uvA, p.uvB};
    for (int s = 0; s < 2; ++s) {
        double P[3], S[2][3];
        if (ESRF_EvalDeriv1(surfaces[s], uvs[s][0], uvs[s][1], P, S[0], S[1]) != 1)
            continue;
        for (int k = 0; k < 2; ++k) {
            const double gap = std::min(uvs[s][k] - boxes[s][k], boxes[s][k + 2] - uvs[s][k]);
            if (gap * V3D_Len(S[k]) < w->pointTol)
                return true;
        }
    }
    return false;
}

// The rounds of ESSI_TraceFromSeed; the seeds on the traced steps are
// consumed by the caller. *atEdge tells whether the trace ended at a box edge.
int TraceRounds(SSI_WALK* w, long limit, bool* atEdge)
{
    *atEdge = false;
    double advance = 0.0; // length traced since the last check for crawling
    for (long round = 0; round < limit; ++round) {
        if (round > 0 && round % kCrawlRounds == 0) {
            if (advance < kCrawlShare * w->r[2]) {
                // The points traced are kept; the trace stops mid-face.
                Assign(w->end, w->n0);
                return kTraceStalled;
            }
            advance = 0.0;
        }
        const int step = ESSI_Step(w);
        if (step == 2) {
            // Already on the box edge and heading out of it.
            Assign(w->end, w->n0);
            *atEdge = true;
            return 1;
        }
        if (step != 1 && w->count >= 2) {
            // A trace that cannot go on keeps what it traced (every point is
            // on both surfaces). Within the point tolerance of a box edge it
            // ended there; elsewhere it says that it stopped short of an event.
            Assign(w->end, w->n0);
            *atEdge = NearBoxEdge(w, w->n0);
            return *atEdge ? 1 : kTraceStalled;
        }
        int event = 0;
        if (step != 1 || ESSI_ClassifyStep(w, &event) != 1 || event < 0)
            return -4;
        SSI_POINT* copy = CopyNode(w, w->n1);
        if (!copy) {
            // The step was taken: its seeds go as well.
            ESSI_ConsumeSeeds(w);
            return -1;
        }
        ESSI_LinkBefore(copy, w->points);
        w->points = copy;
        ++w->count;
        advance += Dist(w->n0.p, w->n1.p);
        Assign(w->n0, w->n1);
        if (event != 0) {
            Assign(w->end, w->n1);
            *atEdge = event == 1;
            return 1;
        }
    }
    // The round limit stops the trace short of an event: the points stay.
    Assign(w->end, w->n0);
    return kTraceStalled;
}

} // namespace

int ESSI_TraceFromSeed(SSI_WALK* w, long limit)
{
    if (!w)
        return 0;
    w->points = CopyNode(w, w->start);
    if (!w->points)
        return -1;
    w->points->i0 = 0;
    Assign(w->n0, w->start);
    w->n0.i0 = 0;
    Assign(w->n1, w->n0);
    w->count = 1;
    if (IsIsolated(w->start)) {
        Assign(w->end, w->start);
        return 1;
    }
    bool atEdge = false;
    const int rc = TraceRounds(w, limit, &atEdge);
    // Seeds on the traced steps are consumed once the trace is known rather
    // than after every step, which would test every seed at every step.
    ConsumeAlongTrace(w, atEdge);
    if (rc != 1 && rc != kTraceStalled) {
        w->points = nullptr;
        FreePointBlocks(w);
        w->count = 0;
    }
    return rc;
}

namespace {

// The change of each surface's (du, dv) per unit of curve length over the
// walk's last step, for a predictor that follows the curve's bend in the
// parameter planes. False when there is no last step to measure it on, or
// the last step ended on a box edge or near a tangential point.
bool ParameterBend(const SSI_WALK* w, double* bendA, double* bendB)
{
    const SSI_POINT& N0 = w->n0;
    const SSI_POINT* head = w->points;
    if (!head || !head->next || std::memcmp(head->p, N0.p, sizeof N0.p) != 0 || N0.i0 == kOnBoundary)
        return false;
    const SSI_POINT& prev = *head->next;
    if (std::fabs(N0.sign) < kTangential || std::fabs(prev.sign) < kTangential)
        return false;
    const double c = Dist(prev.p, N0.p);
    if (!(c > 0.0))
        return false;
    for (int k = 0; k < 2; ++k) {
        bendA[k] = (N0.duvA[k] - prev.duvA[k]) / c;
        bendB[k] = (N0.duvB[k] - prev.duvB[k]) / c;
    }
    return std::isfinite(bendA[0] + bendA[1] + bendB[0] + bendB[1]);
}

} // namespace

// 1 with N1 set; 2 when N0 lies on a box edge and the step leaves the box;
// 0 after the last failed attempt.
int ESSI_Step(SSI_WALK* w)
{
    if (!w)
        return 0;
    SSI_POINT& N0 = w->n0;
    SSI_POINT& N1 = w->n1;
    const double* r = w->r;
    // Far from the origin the spacing of doubles may exceed 0.01·eps.
    const double tol = ESSI_ReachableTol(0.01 * w->pointTol, N0.p);
    // A step aimed at the chord limit itself ends a little beyond it where
    // the curve bends (the corrected end lies on the plane across the
    // tangent) and is halved, and the halved length is kept from then on:
    // a step aims short of the limit instead.
    double h = std::min(N0.step, kStepAim * r[2]);
    bool halved = false;
    for (int e = 0; e < 3; ++e)
        N1.p[e] = N0.p[e] + h * N0.tan[e];
    P3D_Copy(N0.tan, N1.tan);
    double bendA[2], bendB[2];
    const bool bent = ParameterBend(w, bendA, bendB);
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        double fraction = 1.0, value = 0.0;
        int fix = -1;
        bool along = false;
        if (BoxExit(w, N0, h, &fraction, &fix, &value) && fraction * h * V3D_Len(N0.tan) <= 1e-9 * r[2]) {
            // On the edge already: the trace ends here, unless it runs along
            // the edge; then the predictor and the corrector stay on it.
            if (!AlongEdge(w, N0, fix)) {
                N0.step = h;
                return 2;
            }
            along = true;
            fix = -1;
        }
        if (fix < 0)
            fraction = 1.0;
        const double s = fraction * h;
        auto predict = [&](bool bend) {
            for (int k = 0; k < 2; ++k) {
                N1.uvA[k] = N0.uvA[k] + s * N0.duvA[k] + (bend ? 0.5 * s * s * bendA[k] : 0.0);
                N1.uvB[k] = N0.uvB[k] + s * N0.duvB[k] + (bend ? 0.5 * s * s * bendB[k] : 0.0);
            }
            if (along) {
                ClampInto(w->boxA, N1.uvA);
                ClampInto(w->boxB, N1.uvB);
            }
        };
        N1.i0 = fix >= 0 ? kOnBoundary : 0;
        int ok;
        const Boxes boxes{w->boxA, w->boxB};
        if (fix < 0 && std::fabs(N0.sign) < kTangential) {
            predict(false);
            ok = RefineTangential(w->a, w->b, &N1, tol, boxes);
        } else {
            // The corrector converges to the same point of the plane (or of
            // the box edge) from either start; the start that follows the
            // curve's bend in the parameter planes needs fewer iterations.
            // Where it fails the straight start is tried. A failed corrector
            // has changed only N1's point and parameters, and the prediction
            // sets the parameters again.
            double entry[3];
            P3D_Copy(N1.p, entry);
            predict(bent);
            ok = Correct(w->a, &N1, w->b, tol, fix, value, boxes);
            if (ok != 1 && bent) {
                P3D_Copy(entry, N1.p);
                predict(false);
                ok = Correct(w->a, &N1, w->b, tol, fix, value, boxes);
            }
        }
        if (ok == 1) {
            double H[3], mid[3];
            CUB_HermitePoint(N0.tan, 0.5, N1.tan, H, N0.p, N1.p);
            P3D_Lerp(N0.p, N1.p, 0.5, mid);
            double dt[3];
            V3D_Sub(N0.tan, N1.tan, dt);
            const double dev = Dist(mid, H), gap = V3D_Len(dt), chord = Dist(N0.p, N1.p);
            N1.step = chord;
            if (dev < 0.333 * r[0] && gap < 0.333 * r[1] && chord < 0.333 * r[2]) {
                if (halved || fix >= 0) {
                    N0.step = h;
                    return 1;
                }
                h = 2.0 * chord;
                for (int e = 0; e < 3; ++e)
                    N1.p[e] = N0.p[e] + h * N0.tan[e];
                P3D_Copy(N0.tan, N1.tan);
                continue;
            }
            if (dev <= r[0] && gap <= r[1] && chord <= r[2]) {
                N0.step = h;
                return 1;
            }
            halved = true;
            double t[3];
            V3D_Add(N0.tan, N1.tan, t);
            if (V3D_Unit(t, 1e-20) == 1)
                P3D_Copy(t, N1.tan);
            P3D_Copy(mid, N1.p);
            h = 0.5 * chord;
        } else {
            halved = true;
            h *= 0.5;
            P3D_Copy(N0.tan, N1.tan);
            for (int e = 0; e < 3; ++e)
                N1.p[e] = N0.p[e] + h * N0.tan[e];
        }
    }
    N0.step = h;
    return 0;
}

int ESSI_CorrectStep(const SURFACE* A, SSI_POINT* N1, const SURFACE* B, double tol)
{
    if (!A || !B || !N1)
        return 0;
    return Correct(A, N1, B, tol, -1, 0.0);
}

namespace {

// ESSI_RefineTangential with each step clamped into the boxes.
int RefineTangential(const SURFACE* A, const SURFACE* B, SSI_POINT* N1, double tol, const Boxes& boxes)
{
    double prev[3] = {1e12, 1e12, 1e12};
    for (int it = 0; it < kCorrectorSteps; ++it) {
        double SA[3], SuA[3], SvA[3], NA[3], SB[3], SuB[3], SvB[3], NB[3];
        if (!ESSI_EvalUnitNormal(A, N1->uvA, SA, SuA, SvA, NA) || !ESSI_EvalUnitNormal(B, N1->uvB, SB, SuB, SvB, NB))
            return 0;
        P3D_Lerp(SA, SB, 0.5, N1->p);
        if (Dist(SA, SB) < tol && Dist(N1->p, prev) < tol) {
            // Where the normals are parallel NA × NB gives no direction: the
            // branch direction nearest the step's takes its place, else the
            // step's own (a zero tangent would stop the trace).
            const double ref[3] = {N1->tan[0], N1->tan[1], N1->tan[2]};
            double cr[3], dir[3];
            V3D_Cross(NA, NB, cr);
            if (V3D_Len(cr) >= kTangential) {
                SetTangent(N1, NA, NB, SuA, SvA, SuB, SvB, ref);
                return 1;
            }
            if (ESSI_BranchTangent(A, N1->uvA, B, N1->uvB, ref, dir) == 1)
                P3D_Copy(dir, N1->tan);
            N1->sign = 0.0;
            TangentUV(SuA, SvA, N1->tan, N1->duvA);
            TangentUV(SuB, SvB, N1->tan, N1->duvB);
            return 1;
        }
        P3D_Copy(N1->p, prev);
        double Q[3], linePoint[3], lineDir[3];
        if (Isect3_PlnPln(SA, NA, SB, NB, 1e-12, 0.001, linePoint, lineDir) == 1) {
            double d[3];
            V3D_Sub(N1->p, linePoint, d);
            const double t = V3D_Dot(d, lineDir);
            for (int e = 0; e < 3; ++e)
                Q[e] = linePoint[e] + t * lineDir[e];
        } else {
            P3D_Copy(N1->p, Q);
        }
        double d[3], du, dv;
        V3D_Sub(Q, SA, d);
        EQ_Decompose2(SvA, SuA, d, &du, &dv);
        N1->uvA[0] += du;
        N1->uvA[1] += dv;
        V3D_Sub(Q, SB, d);
        EQ_Decompose2(SvB, SuB, d, &du, &dv);
        N1->uvB[0] += du;
        N1->uvB[1] += dv;
        ClampInto(boxes.a, N1->uvA);
        ClampInto(boxes.b, N1->uvB);
    }
    return 0;
}

} // namespace

int ESSI_RefineTangential(const SURFACE* A, const SURFACE* B, SSI_POINT* N1, double tol)
{
    if (!A || !B || !N1)
        return 0;
    return RefineTangential(A, B, N1, tol, {});
}

int ESSI_TouchingOnPlane(const SURFACE* A, double* uvA, const SURFACE* B, double* uvB, const double* H, const double* D,
                         double tol, double* point)
{
    if (!A || !B || !uvA || !uvB || !H || !D || !point)
        return 0;
    return TouchingOnPlane(A, uvA, B, uvB, H, D, tol, point) ? 1 : 0;
}

int ESSI_PointOnStep(const SSI_WALK* w, const double* X, double* uvA, double* uvB, double* tan)
{
    if (!w || !X || !uvA || !uvB)
        return 0;
    return PointOnStep(w, w->n0, w->n1, X, uvA, uvB, tan, false);
}

namespace {

// (u, v) on both surfaces at fraction f of the step from N0 to N1: on the
// cubics through the ends' parameters with their parameter tangents (the
// (du, dv) of the unit tangents, by the chord) where both tangents head
// along the step, else on the chord. The cubics lie far nearer the curve's
// parameters than the chord.
void StepParams(const SSI_POINT& N0, const SSI_POINT& N1, double f, bool cubic, double* a, double* b)
{
    for (int k = 0; k < 2; ++k) {
        a[k] = (1.0 - f) * N0.uvA[k] + f * N1.uvA[k];
        b[k] = (1.0 - f) * N0.uvB[k] + f * N1.uvB[k];
    }
    double chord[3];
    V3D_Sub(N1.p, N0.p, chord);
    if (!cubic || !(V3D_Dot(N0.tan, chord) > 0.0 && V3D_Dot(N1.tan, chord) > 0.0))
        return;
    const double c = V3D_Len(chord), f2 = f * f, f3 = f2 * f;
    const double h00 = 2 * f3 - 3 * f2 + 1, h10 = (f3 - 2 * f2 + f) * c, h01 = 3 * f2 - 2 * f3, h11 = (f3 - f2) * c;
    double ca[2], cb[2];
    for (int k = 0; k < 2; ++k) {
        ca[k] = h00 * N0.uvA[k] + h10 * N0.duvA[k] + h01 * N1.uvA[k] + h11 * N1.duvA[k];
        cb[k] = h00 * N0.uvB[k] + h10 * N0.duvB[k] + h01 * N1.uvB[k] + h11 * N1.duvB[k];
    }
    if (std::isfinite(ca[0] + ca[1] + cb[0] + cb[1])) {
        std::memcpy(a, ca, sizeof ca);
        std::memcpy(b, cb, sizeof cb);
    }
}

int PointOnStep(const SSI_WALK* w, const SSI_POINT& N0, const SSI_POINT& N1, const double* X, double* uvA,
                double* uvB, double* tan, bool pastEnd, bool cubicStart, const ChordDistance* chord)
{
    const double r0 = w->r[0], eps = w->pointTol;
    double f = 0.0;
    if (chord) {
        f = chord->fraction;
        if (!(chord->distance <= r0))
            return 0;
    } else {
        if (!InStepBox(N0.p, N1.p, X, r0))
            return 0;
        if (!(SEG3_Distance(N0.p, N1.p, X, &f) <= r0))
            return 0;
    }
    const SSI_POINT* atEnd = Dist(X, N0.p) < eps ? &N0 : Dist(X, N1.p) < eps ? &N1 : nullptr;
    if (atEnd) {
        std::memcpy(uvA, atEnd->uvA, sizeof atEnd->uvA);
        std::memcpy(uvB, atEnd->uvB, sizeof atEnd->uvB);
        if (tan)
            P3D_Copy(atEnd->tan, tan);
        return 1;
    }
    double D[3];
    for (int e = 0; e < 3; ++e)
        D[e] = (1.0 - f) * N0.tan[e] + f * N1.tan[e];
    if (V3D_Unit(D, 1e-12) != 1)
        return 0;
    double a[2], b[2];
    StepParams(N0, N1, f, cubicStart, a, b);
    // The point on the plane through X normal to D, kept inside the walk's
    // boxes so that a step along a box edge finds its seeds.
    double NA[3], NB[3], Y[3];
    const Boxes boxes{w->boxA, w->boxB};
    SSI_POINT q{};
    P3D_Copy(X, q.p);
    P3D_Copy(D, q.tan);
    std::memcpy(q.uvA, a, sizeof a);
    std::memcpy(q.uvB, b, sizeof b);
    const double tol = ESSI_ReachableTol(0.01 * eps, X);
    if (Correct(w->a, &q, w->b, tol, -1, 0.0, boxes, NA, NB) == 1) {
        P3D_Copy(q.p, Y);
        std::memcpy(a, q.uvA, sizeof a);
        std::memcpy(b, q.uvB, sizeof b);
    } else {
        double P[3], Su[3], Sv[3];
        if (!TouchingOnPlane(w->a, a, w->b, b, X, D, tol, Y, boxes) ||
            !ESSI_EvalUnitNormal(w->a, a, P, Su, Sv, NA) || !ESSI_EvalUnitNormal(w->b, b, P, Su, Sv, NB))
            return 0;
    }
    // X lies on the curve when it lies within eps of both surfaces, that is
    // of their tangent planes at Y. Across the curve the points within eps of
    // both form a band about eps / sin θ wide for surfaces crossing at θ: a
    // corrector converged to 0.01·eps places points of a curve crossing at a
    // small angle anywhere in it, so that Y and X may lie far more than eps
    // apart. Where the surfaces touch the band is much wider than eps: there
    // X and Y need only be within r0.
    double y0[3], y1[3], cr[3], d[3];
    V3D_Sub(N0.p, Y, y0);
    V3D_Sub(N1.p, Y, y1);
    V3D_Cross(NA, NB, cr);
    V3D_Sub(X, Y, d);
    const bool onBoth = V3D_Len(cr) < kSsiTouching
                            ? Dist(X, Y) < r0
                            : Dist(X, Y) < r0 && std::fabs(V3D_Dot(d, NA)) < eps && std::fabs(V3D_Dot(d, NB)) < eps;
    // Y lies between N0 and N1, or with pastEnd anywhere past N0.
    double step[3];
    V3D_Sub(N1.p, N0.p, step);
    if (!onBoth || (pastEnd ? V3D_Dot(y0, step) > 0.0 : V3D_Dot(y0, y1) > 0.0))
        return 0;
    if (tan) {
        double T[3];
        V3D_Cross(NA, NB, T);
        if (V3D_Unit(T, eps) != 1 && ESSI_BranchTangent(w->a, a, w->b, b, D, T) != 1)
            return 0;
        if (V3D_Dot(T, D) < 0.0)
            Negate(T, 3);
        P3D_Copy(T, tan);
    }
    std::memcpy(uvA, a, sizeof a);
    std::memcpy(uvB, b, sizeof b);
    return 1;
}

} // namespace

int ESSI_ClassifyStep(SSI_WALK* w, int* event)
{
    if (!w || !event)
        return 0;
    *event = 0;
    SSI_POINT& N0 = w->n0;
    SSI_POINT& N1 = w->n1;
    const double eps = w->pointTol;
    double uvA[2], uvB[2], dir[3];
    // Back at the start.
    if (w->count >= 2) {
        bool back;
        if (std::fabs(w->start.sign) < 1e-12) {
            // A tangential start: only a step that passes it (not one that
            // merely begins near it) brings the trace back.
            double along[3], step[3];
            V3D_Sub(w->start.p, N0.p, along);
            V3D_Sub(N1.p, N0.p, step);
            std::memcpy(uvA, w->start.uvA, sizeof uvA);
            std::memcpy(uvB, w->start.uvB, sizeof uvB);
            back = V3D_Dot(along, step) > 0.0 && ESSI_TangentialOnStep(w, w->start.p, uvB, uvA, dir) == 1;
        } else {
            back = ESSI_PointOnStep(w, w->start.p, uvA, uvB, dir) == 1;
        }
        if (back) {
            Assign(w->end, N1);
            P3D_Copy(w->start.p, w->end.p);
            std::memcpy(w->end.uvA, uvA, sizeof uvA);
            std::memcpy(w->end.uvB, uvB, sizeof uvB);
            P3D_Copy(dir, w->end.tan);
            Assign(N1, w->end);
            *event = 2;
            return 1;
        }
    }
    for (int i = 0; i < w->poleCount; ++i)
        if (ESSI_PointOnStep(w, w->poles[i], uvA, uvB, dir) == 1) {
            Assign(w->end, N1);
            P3D_Copy(w->poles[i], w->end.p);
            std::memcpy(w->end.uvA, uvA, sizeof uvA);
            std::memcpy(w->end.uvB, uvB, sizeof uvB);
            P3D_Copy(dir, w->end.tan);
            Assign(N1, w->end);
            *event = 4;
            return 1;
        }
    // Passing a tangential point: the sign value changes there. The trace
    // goes on through it along the branch nearest its direction (the next
    // step leaves the point, whose own sign value is 0); it ends there only
    // when no branch continues.
    if ((w->count >= 2 || std::fabs(w->start.sign) > 1e-12) && std::fabs(N0.sign) > 100 * eps &&
        N0.sign * N1.sign < 1e-12) {
        SSI_POINT contact = N1;
        if (ESSI_FindContact(w->a, w->b, &N0, &N1, &contact, eps, eps) == 1) {
            Assign(N1, contact);
            TangentUVOf(w->a, N1.uvA, N1.tan, N1.duvA);
            TangentUVOf(w->b, N1.uvB, N1.tan, N1.duvB);
            return 1;
        }
        if (std::fabs(N0.sign) > 1e-12) {
            *event = 3;
            return 1;
        }
    }
    // Leaving a parameter box.
    bool leaving = N1.i0 == kOnBoundary;
    const SURFACE* surfaces[2] = {w->a, w->b};
    const double* boxes[2] = {w->boxA, w->boxB};
    const double* uvs[2] = {N1.uvA, N1.uvB};
    for (int s = 0; s < 2 && !leaving; ++s) {
        if (InBox(boxes[s], uvs[s], 1e-12))
            continue;
        const double u = QVN_Math::Clamp(boxes[s][0], boxes[s][2], uvs[s][0]);
        const double v = QVN_Math::Clamp(boxes[s][1], boxes[s][3], uvs[s][1]);
        double P[3];
        if (ESRF_EvalPoint(P, surfaces[s], u, v) != 1)
            return 0;
        leaving = Dist(P, N1.p) > 100 * eps;
    }
    if (leaving) {
        Assign(w->end, N1);
        *event = 1;
    }
    return 1;
}

int ESSI_ConsumeSeeds(SSI_WALK* w)
{
    if (!w)
        return 0;
    for (SSI_POINT* s = w->seeds; s;) {
        SSI_POINT* next = s->next;
        if (StepConsumes(w, w->n0, w->n1, s)) {
            w->seeds = ESSI_UnlinkPoint(w->seeds, s);
            ESSI_FreePoint(s);
        }
        s = next;
    }
    return 1;
}

int ESSI_WalkPasses(const SSI_WALK* w, const SSI_POINT* s)
{
    if (!w || !s)
        return 0;
    // The head is the last traced point: each node ends the step that
    // starts at its successor.
    for (const SSI_POINT* q = w->points; q && q->next; q = q->next)
        if (InStepBox(q->next->p, q->p, s->p, w->r[0]) && StepConsumes(w, *q->next, *q, s))
            return 1;
    return 0;
}

int ESSI_ReverseWalk(SSI_WALK* w)
{
    if (!w)
        return 0;
    w->points = ReverseList(w->points);
    for (SSI_POINT* p = w->points; p; p = p->next)
        ESSI_ReversePoint(p);
    SSI_POINT start = w->start;
    Assign(w->start, w->end);
    Assign(w->end, start);
    ESSI_ReversePoint(&w->start);
    ESSI_ReversePoint(&w->end);
    return 1;
}

int ESSI_DropLastPoint(SSI_WALK* w)
{
    if (!w || !w->points)
        return 0;
    // The point stays in the walk's blocks until the walk is freed.
    w->points = ESSI_UnlinkPoint(w->points, w->points);
    --w->count;
    if (w->points)
        Assign(w->end, *w->points);
    return 1;
}

int ESSI_JoinWalks(SSI_WALK* W2, SSI_WALK* W1)
{
    if (!W2 || !W1)
        return 0;
    if (W1->count < 2 || W2->count < 2)
        return 1;
    const double eps = W1->pointTol;
    const double a = 50.0 * (W1->angleTol + W2->angleTol);
    // Ends as points of the lists: the head is the last traced point.
    auto near = [&](const SSI_POINT& x, const SSI_POINT& y) { return Dist(x.p, y.p) < eps; };
    auto same = [&](const SSI_POINT& x, const SSI_POINT& y) { return V3D_ChkAng(x.tan, y.tan, a, 0) == 1; };
    auto opposite = [&](const SSI_POINT& x, const SSI_POINT& y) { return V3D_ChkAng(x.tan, y.tan, a, 1) == 1; };
    auto finish = [&]() {
        W2->count += W1->count;
        W1->count = 0;
        W1->points = nullptr;
        MovePointBlocks(W1, W2);
        return 1;
    };
    // List order is last traced first, so "running along W" means the
    // reversed list; joins append in that sense.
    if (near(W1->start, W2->start) && (same(W1->start, W2->start) || opposite(W1->start, W2->start))) {
        if (same(W1->start, W2->start))
            return 0;
        // W1 reversed, without the shared point, before W2's first point.
        W1->points = ESSI_UnlinkPoint(W1->points, LastNode(W1->points)); // W1's start
        --W1->count;
        SSI_POINT* rev = W1->points;
        for (SSI_POINT* p = rev; p; p = p->next)
            ESSI_ReversePoint(p);
        // Tracing order of the joined walk: W1 from its far end back, then W2.
        // As a list (last first): W2's list, then W1's in reverse list order.
        W2->points = ESSI_AppendList(W2->points, ReverseList(rev));
        SSI_POINT s = W1->end;
        ESSI_ReversePoint(&s);
        Assign(W2->start, s);
        return finish();
    }
    if (near(W1->start, W2->end) && (same(W1->start, W2->end) || opposite(W1->start, W2->end))) {
        if (opposite(W1->start, W2->end))
            return 0;
        ESSI_DropLastPoint(W2);
        // W2 then W1: as a list, W1's list before W2's.
        W2->points = ESSI_AppendList(W1->points, W2->points);
        Assign(W2->end, W1->end);
        return finish();
    }
    if (near(W1->end, W2->start) && (same(W1->end, W2->start) || opposite(W1->end, W2->start))) {
        if (opposite(W1->end, W2->start))
            return 0;
        ESSI_DropLastPoint(W1);
        W2->points = ESSI_AppendList(W2->points, W1->points);
        Assign(W2->start, W1->start);
        return finish();
    }
    if (near(W1->end, W2->end) && (same(W1->end, W2->end) || opposite(W1->end, W2->end))) {
        if (same(W1->end, W2->end))
            return 0;
        ESSI_DropLastPoint(W1);
        // W1 reversed follows W2's end: as a list, W1's points in tracing
        // order (reversed list) come before W2's.
        SSI_POINT* rev = ReverseList(W1->points);
        for (SSI_POINT* p = rev; p; p = p->next)
            ESSI_ReversePoint(p);
        SSI_POINT e = W1->start;
        ESSI_ReversePoint(&e);
        W2->points = ESSI_AppendList(rev, W2->points);
        Assign(W2->end, e);
        return finish();
    }
    return 1;
}
