// Refinement of seed points of a surface/surface intersection.
#include "toolpath/surfkernel/SeedRefine.h"

#include "framework/numerak/Plane3D.h"
#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "toolpath/surfkernel/SurfaceSubdiv.h"
#include "toolpath/surfkernel/TouchingSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace ssi;

namespace {

constexpr int kSeedSteps = 32;
// The seed refinement stops when its gap has not shrunk by this ratio over
// this many iterations.
constexpr int kStallSpan = 4;
constexpr double kStallRatio = 0.5;
// A refinement held on a clamp box edge after two moves running whose gap
// shrank by less than this ratio in the last iteration gives up at once
// (unless the normals are close to parallel): it presses on the edge towards
// a common point beyond it. One whose common point lies on the edge closes
// its gap by about half per iteration there until the edge step takes over.
constexpr double kEdgeStallRatio = 0.7;

// Whether (u, v) lies on an edge of the clamp box.
bool OnClampEdge(const double* clamp, const double* uv)
{
    return clamp && (uv[0] == clamp[0] || uv[0] == clamp[2] || uv[1] == clamp[1] || uv[1] == clamp[3]);
}

// From this iteration on (the give-up tests passed twice), a refinement held
// on one clamp box edge of one surface solves for the point where that edge
// meets the other surface: the moves towards the line of the tangent planes
// only close the gap by a steady ratio there, and a pair whose common point
// lies on the edge took up to 27 iterations to reach it.
constexpr int kEdgeNewtonFrom = kStallSpan + 2;
// A refinement held on one edge of each clamp box solves for the point where
// the two edges meet from the iteration on whose give-up test saw two held
// moves: a common point on both edges (grids that meet the curve at their
// corners) took up to 26 iterations to reach by the moves alone.
constexpr int kEdgePairFrom = 2;

// MoveTowards, inlined into the refinement, which makes two moves per
// iteration.
[[gnu::always_inline]] inline void Move(const double* Q, const double* S, const double* Su, const double* Sv,
                                        const double* clamp, double* uv)
{
    double d[3], du, dv;
    V3D_Sub(Q, S, d);
    EQ_Decompose2(Sv, Su, d, &du, &dv);
    uv[0] += du;
    uv[1] += dv;
    if (clamp) {
        uv[0] = QVN_Math::Clamp(clamp[0], clamp[2], uv[0]);
        uv[1] = QVN_Math::Clamp(clamp[1], clamp[3], uv[1]);
    }
}

// One Newton step towards the point where the iso-curve of H through uvH
// along its free direction k meets O: H moves along k only, O freely, both
// clamped (O when it has a clamp box). Q gets the predicted common point.
// false (nothing moved) when the curve runs along O's tangent plane.
bool EdgeNewtonStep(const double* PH, const double* const* partialsH, int k, const double* clampH, double* uvH,
                    const double* PO, const double* SuO, const double* SvO, const double* clampO, double* uvO,
                    double* Q)
{
    const double* T = partialsH[k];
    double r[3], n[3], cross[3];
    V3D_Sub(PO, PH, r);
    // T·x0 - SuO·x1 - SvO·x2 = r, by Cramer's rule.
    V3D_Cross(SuO, SvO, n);
    const double det = V3D_Dot(T, n);
    if (!(std::fabs(det) > 1e-6 * V3D_Len(T) * V3D_Len(n)))
        return false;
    const double x0 = V3D_Dot(r, n) / det;
    V3D_Cross(r, SvO, cross);
    const double x1 = -V3D_Dot(T, cross) / det;
    V3D_Cross(SuO, r, cross);
    const double x2 = -V3D_Dot(T, cross) / det;
    if (!std::isfinite(x0 + x1 + x2))
        return false;
    for (int e = 0; e < 3; ++e)
        Q[e] = PH[e] + x0 * T[e];
    uvH[k] = QVN_Math::Clamp(clampH[k], clampH[k + 2], uvH[k] + x0);
    uvO[0] += x1;
    uvO[1] += x2;
    if (clampO) {
        uvO[0] = QVN_Math::Clamp(clampO[0], clampO[2], uvO[0]);
        uvO[1] = QVN_Math::Clamp(clampO[1], clampO[3], uvO[1]);
    }
    return true;
}

// One Gauss-Newton step of a refinement held on one edge of each clamp box:
// the free parameters move to where the two iso-curves along them (tangents
// TA, TB) come nearest, clamped, and Q gets the midpoint of the predicted
// points. The moves towards the line of the tangent planes close the gap by
// a steady ratio there, however close the common point. false (nothing
// moved) when the iso-curves run parallel.
bool EdgePairStep(const double* PA, const double* TA, int kA, const double* clampA, double* uvA, const double* PB,
                  const double* TB, int kB, const double* clampB, double* uvB, double* Q)
{
    double r[3], minusTB[3], x, y;
    V3D_Sub(PB, PA, r);
    for (int e = 0; e < 3; ++e)
        minusTB[e] = -TB[e];
    // TA·x - TB·y nearest to r.
    const double aa = V3D_Dot(TA, TA), bb = V3D_Dot(TB, TB), ab = V3D_Dot(TA, TB);
    if (!(aa * bb - ab * ab > 1e-6 * aa * bb))
        return false;
    EQ_Decompose2(minusTB, TA, r, &x, &y);
    if (!std::isfinite(x + y))
        return false;
    for (int e = 0; e < 3; ++e)
        Q[e] = 0.5 * ((PA[e] + x * TA[e]) + (PB[e] + y * TB[e]));
    uvA[kA] = QVN_Math::Clamp(clampA[kA], clampA[kA + 2], uvA[kA] + x);
    uvB[kB] = QVN_Math::Clamp(clampB[kB], clampB[kB + 2], uvB[kB] + y);
    return true;
}

// The free parameter direction (0 u, 1 v) of a pair held on exactly one edge
// of its clamp box; -1 when it is not held, held at a corner, or has no box.
int FreeDirection(const double* clamp, const double* uv)
{
    if (!clamp)
        return -1;
    const bool u = uv[0] == clamp[0] || uv[0] == clamp[2], v = uv[1] == clamp[1] || uv[1] == clamp[3];
    return u == v ? -1 : (u ? 1 : 0);
}

// Whether a refinement held on a clamp box edge, whose gap shrank by ratio
// over the last kStallSpan iterations, cannot close it to lim within the
// iterations left at that rate. Held on an edge, the moves towards the line
// of the tangent planes close the gap by a steady ratio (the common point
// lies on the edge or beyond it) rather than quadratically.
bool TooSlowToClose(int it, double gap, double ratio, double lim)
{
    const int spans = (kSeedSteps - 1 - it) / kStallSpan;
    double left = gap;
    for (int k = 0; k < spans && left > lim; ++k)
        left *= ratio;
    return left > lim;
}

double L1(const double* a, const double* b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// How close the two surface points of every seed that a seed search
// refining to tol makes from a patch pair are, with a factor 2 to spare:
// refined seeds come within twice the tolerance (or 2e-12), touching ones
// within the point tolerance.
double SeedReach(double tol) { return 2.0 * std::max({ESSI_GetPointTol(), 2.0 * tol, 2e-12}); }

// Whether two boxes (min x, y, z, max x, y, z) lie more than reach apart on
// some axis.
bool BoxesApart(const double* a, const double* b, double reach)
{
    for (int e = 0; e < 3; ++e)
        if (b[e] - a[e + 3] > reach || a[e] - b[e + 3] > reach)
            return true;
    return false;
}

// Whether the points evaluated at the corners of patches P and Q lie within
// reach of each other on every axis: the boxes of the two sets of corners
// are no more than reach apart on any axis (false where a coordinate is not
// finite). The seed search asks it for most meeting pairs.
bool CornersMeet(const SSI_PATCH* P, const SSI_PATCH* Q, double reach)
{
    const double* p[4] = {P->c[0]->p, P->c[1]->p, P->c[2]->p, P->c[3]->p};
    const double* q[4] = {Q->c[0]->p, Q->c[1]->p, Q->c[2]->p, Q->c[3]->p};
    int first = 0;
    bool meet = true;
#if defined(__SSE2__)
    // x and y side by side; x - x is 0 exactly where x is finite.
    const __m128d zero = _mm_setzero_pd();
    __m128d loP = _mm_loadu_pd(p[0]), hiP = loP, loQ = _mm_loadu_pd(q[0]), hiQ = loQ;
    __m128d finite = _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(loP, loP), zero), _mm_cmpeq_pd(_mm_sub_pd(loQ, loQ), zero));
    for (int k = 1; k < 4; ++k) {
        const __m128d a = _mm_loadu_pd(p[k]), b = _mm_loadu_pd(q[k]);
        loP = _mm_min_pd(loP, a);
        hiP = _mm_max_pd(hiP, a);
        loQ = _mm_min_pd(loQ, b);
        hiQ = _mm_max_pd(hiQ, b);
        finite = _mm_and_pd(finite,
                            _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(a, a), zero), _mm_cmpeq_pd(_mm_sub_pd(b, b), zero)));
    }
    const __m128d r = _mm_set1_pd(reach);
    const __m128d near = _mm_and_pd(_mm_cmple_pd(_mm_sub_pd(loQ, hiP), r), _mm_cmple_pd(_mm_sub_pd(loP, hiQ), r));
    meet = _mm_movemask_pd(_mm_and_pd(near, finite)) == 3;
    first = 2;
#endif
    for (int e = first; e < 3 && meet; ++e) {
        double loP = p[0][e], hiP = loP, loQ = q[0][e], hiQ = loQ, sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            loP = std::min(loP, p[k][e]);
            hiP = std::max(hiP, p[k][e]);
            loQ = std::min(loQ, q[k][e]);
            hiQ = std::max(hiQ, q[k][e]);
            sum += (p[k][e] - p[k][e]) + (q[k][e] - q[k][e]);
        }
        meet = sum == 0.0 && loQ - hiP <= reach && loP - hiQ <= reach;
    }
    return meet;
}

} // namespace

namespace ssi {

bool NormalMemo::Init(long pairs)
{
    // About a slot for every two pairs: the patches a search's pairs hold
    // are fewer than its pairs, and a table too small for them loses the
    // centres of the patches of one side between their pairs.
    bits = kBits;
    while (bits < kMaxBits && (2L << bits) < pairs)
        ++bits;
    boxBits = std::max(bits, kBoxBits);
    // One block for both tables.
    slots = static_cast<Slot*>(QV_ScratchAlloc((sizeof(Slot) << bits) + (sizeof(BoxSlot) << boxBits)));
    if (!slots)
        return false;
    boxes = reinterpret_cast<BoxSlot*>(slots + (1 << bits));
    for (int i = 0; i < 1 << bits; ++i)
        slots[i].s = nullptr;
    for (int i = 0; i < 1 << boxBits; ++i)
        boxes[i].s = nullptr;
    plainBound = EnclosureIsPlain();
    return true;
}

NormalMemo::~NormalMemo() { QV_ScratchFree(slots); }

bool NormalMemo::Fill(Slot& slot, const SURFACE* s, const double* uv)
{
    if (ESSI_EvalUnitNormal(s, uv, slot.P, slot.Su, slot.Sv, slot.N) != 1) {
        slot.s = nullptr;
        return false;
    }
    slot.s = s;
    std::memcpy(slot.uv, uv, sizeof slot.uv);
    return true;
}

void NormalMemo::Enclose(BoxSlot& slot, const SURFACE* s, const double* uv, bool plain)
{
    double grow;
    slot.known = (plain ? ESSI_PatchEnclosure(s, uv, slot.box, &grow) : Enclosure(s, uv, slot.box, &grow)) == 1;
    slot.s = s;
    slot.plain = plain;
    std::memcpy(slot.uv, uv, sizeof slot.uv);
}

bool NormalMemo::EnclosureOf(const SURFACE* s, const double* uv, const double*& box, bool plain)
{
    // Without a bound set by a test the two are one: they share their slots.
    plain = plain || plainBound;
    bool held;
    BoxSlot& slot = BoxSlotOf(s, uv, plain, &held);
    if (!held)
        Enclose(slot, s, uv, plain);
    box = slot.box;
    return slot.known;
}

void MoveTowards(const double* Q, const double* S, const double* Su, const double* Sv, const double* clamp,
                 double* uv)
{
    Move(Q, S, Su, Sv, clamp, uv);
}

bool EvalSeed(const SURFACE* A, const double* uvA, const SURFACE* B, const double* uvB, const SeedEval& kept,
              SeedEval& at)
{
    if (kept.known) {
        at = kept;
        return true;
    }
    at.known = ESSI_EvalUnitNormal(A, uvA, at.PA, at.SuA, at.SvA, at.NA) &&
               ESSI_EvalUnitNormal(B, uvB, at.PB, at.SuB, at.SvB, at.NB);
    return at.known;
}

bool EnclosuresApart(const double* a, const double* b, double tol) { return BoxesApart(a, b, SeedReach(tol)); }

bool PiecesApart(NormalMemo& memo, const SURFACE* A, const double* clampA, const SURFACE* B, const double* clampB,
                 double tol, bool plain, const SSI_PATCH* cornersA, const SSI_PATCH* cornersB)
{
    plain = plain || memo.plainBound;
    bool heldA, heldB;
    NormalMemo::BoxSlot& a = memo.BoxSlotOf(A, clampA, plain, &heldA);
    NormalMemo::BoxSlot& b = memo.BoxSlotOf(B, clampB, plain, &heldB);
    // Each enclosure holds every point its surface evaluates to over its
    // rectangle, the corners too: boxes holding those lie apart only where
    // the corners' boxes do, so corners that meet answer no without the
    // enclosures (as a missing enclosure does). Where the memo holds both,
    // their own test costs less.
    if (!(heldA && heldB) && plain && cornersA && cornersB && CornersMeet(cornersA, cornersB, SeedReach(tol)))
        return false;
    if (!heldA) {
        NormalMemo::Enclose(a, A, clampA, plain);
        // B's box may share A's slot.
        heldB = &a == &b ? NormalMemo::Holds(b, B, clampB, plain) : heldB;
    }
    if (!a.known)
        return false;
    double encA[6];
    std::memcpy(encA, a.box, sizeof encA);
    if (!heldB)
        NormalMemo::Enclose(b, B, clampB, plain);
    return b.known && BoxesApart(encA, b.box, SeedReach(tol));
}

int RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol, const SURFACE* B,
               const double* clampA, double* uvA, double* point, double* stopCross, SeedEval* last, NormalMemo* memo)
{
    *stopCross = -1.0;
    last->known = false;
    double C[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
    // Gaps of the last iterations: a pair whose gap stops closing (the common
    // point lies outside the clamp boxes) gives up early.
    double gaps[kSeedSteps];
    // (u, v) of the evaluations held in *last: a surface whose parameters did
    // not move (held at a corner of its clamp box) is not evaluated again.
    double evaluatedA[2], evaluatedB[2];
    bool haveA = false, haveB = false;
    auto same = [](const double* a, const double* b) { return std::memcmp(a, b, 2 * sizeof(double)) == 0; };
    // Of the points evaluated, only the patch centres (the first iteration)
    // and points held on the border of a clamp box recur in other pairs: the
    // others go past the memo, and so do points held on one edge where those
    // seldom recur.
    // onEdge: OnClampEdge(clamp, uv), known from the last move.
    auto eval = [memo](int it, bool onEdge, const double* clamp, const double* uv, const SURFACE* s, double* P,
                       double* Su, double* Sv, double* N) {
        if (memo && it == 0)
            return memo->Eval(s, uv, P, Su, Sv, N);
        if (memo && onEdge) {
            const bool edge = FreeDirection(clamp, uv) >= 0;
            if (!edge || memo->EdgesPay())
                return memo->Eval(s, uv, P, Su, Sv, N, edge);
        }
        return ESSI_EvalUnitNormal(s, uv, P, Su, Sv, N) == 1;
    };
    bool held = false;    // the last move left a parameter pair on its clamp box edge
    bool wasHeld = false; // and so did the move before it
    bool edgeA = false, edgeB = false; // the last move left uvA, uvB on their clamp box edges
    for (int it = 0; it < kSeedSteps; ++it) {
        SeedEval& at = *last;
        if (!(haveA && same(evaluatedA, uvA))) {
            if (!eval(it, edgeA, clampA, uvA, A, at.PA, at.SuA, at.SvA, at.NA))
                return 0;
            std::memcpy(evaluatedA, uvA, sizeof evaluatedA);
            haveA = true;
        }
        if (!(haveB && same(evaluatedB, uvB))) {
            if (!eval(it, edgeB, clampB, uvB, B, at.PB, at.SuB, at.SvB, at.NB))
                return 0;
            std::memcpy(evaluatedB, uvB, sizeof evaluatedB);
            haveB = true;
        }
        const double *PA = at.PA, *SuA = at.SuA, *SvA = at.SvA, *NA = at.NA;
        const double *PB = at.PB, *SuB = at.SuB, *SvB = at.SvB, *NB = at.NB;
        double cr[3], d[3];
        V3D_Sub(PA, PB, d);
        gaps[it] = V3D_Len(d); // sqrt(P3D_Dist2(PA, PB)), inline
        V3D_Cross(NA, NB, cr);
        const double crossLen = V3D_Len(cr);
        // Far from the origin the spacing of doubles may exceed both.
        const double m = ESSI_ReachableTol(std::max(crossLen * tol, 1e-12), PA);
        const double reach = ESSI_ReachableTol(tol, PA);
        if (held && wasHeld && crossLen > kTouchingStart && gaps[it] > kEdgeStallRatio * gaps[it - 1]) {
            *stopCross = crossLen;
            at.known = true;
            return 0;
        }
        // A refinement whose gap stops closing gives up, and so does one held
        // on a clamp box edge that cannot close it in the iterations left,
        // unless the normals are close to parallel: that one goes on, and the
        // touching search starts where it stops.
        if (it >= kStallSpan &&
            (gaps[it] > kStallRatio * gaps[it - kStallSpan] ||
             (held && crossLen > kTouchingStart &&
              TooSlowToClose(it, gaps[it], gaps[it] / gaps[it - kStallSpan], reach)))) {
            *stopCross = crossLen;
            at.known = true;
            return 0;
        }
        if (it == 0) {
            P3D_Lerp(PA, PB, 0.5, C);
        } else {
            const double dA = L1(PA, C), dB = L1(PB, C);
            if (dA < m && dB < m) {
                P3D_Copy(C, point);
                at.known = true;
                return 1;
            }
            for (int e = 0; e < 3; ++e)
                C[e] = (PA[e] * dA + PB[e] * dB) / (dA + dB);
            V3D_Sub(C, Q, d);
            const double gap = gaps[it], moved = V3D_Len(d);
            const double lim = it <= 8 ? m : reach;
            if (gap < lim && moved < lim) {
                P3D_Copy(C, point);
                at.known = true;
                return 1;
            }
        }
        // Planes just above the angle tolerance apart can give a line of
        // rounding noise (1 - cos² of the angle cancels): then the estimate.
        double linePoint[3], lineDir[3];
        bool onLine = Isect3_PlnPlnInline(PA, NA, PB, NB, tol, angleTol, linePoint, lineDir) == 1;
        if (onLine) {
            V3D_Sub(C, linePoint, d);
            const double t = V3D_Dot(d, lineDir);
            for (int e = 0; e < 3; ++e)
                Q[e] = linePoint[e] + t * lineDir[e];
            onLine = std::isfinite(Q[0] + Q[1] + Q[2]);
        }
        if (!onLine)
            P3D_Copy(C, Q);
        bool stepped = false;
        if (held && it >= kEdgePairFrom) {
            const double* partialsA[2] = {SuA, SvA};
            const double* partialsB[2] = {SuB, SvB};
            const int freeA = FreeDirection(clampA, uvA), freeB = FreeDirection(clampB, uvB);
            if (it >= kEdgeNewtonFrom && freeA >= 0 && !edgeB)
                stepped = EdgeNewtonStep(PA, partialsA, freeA, clampA, uvA, PB, SuB, SvB, clampB, uvB, Q);
            else if (it >= kEdgeNewtonFrom && freeB >= 0 && !edgeA)
                stepped = EdgeNewtonStep(PB, partialsB, freeB, clampB, uvB, PA, SuA, SvA, clampA, uvA, Q);
            if (!stepped && freeA >= 0 && freeB >= 0) {
                double a[2] = {uvA[0], uvA[1]}, b[2] = {uvB[0], uvB[1]};
                Move(Q, PA, SuA, SvA, clampA, a);
                Move(Q, PB, SuB, SvB, clampB, b);
                // Where both edges bind, the common point is sought along them.
                if (a[1 - freeA] == uvA[1 - freeA] && b[1 - freeB] == uvB[1 - freeB])
                    stepped = EdgePairStep(PA, partialsA[freeA], freeA, clampA, uvA, PB, partialsB[freeB], freeB,
                                           clampB, uvB, Q);
                if (!stepped) {
                    std::memcpy(uvA, a, sizeof a);
                    std::memcpy(uvB, b, sizeof b);
                    stepped = true;
                }
            }
        }
        if (!stepped) {
            Move(Q, PA, SuA, SvA, clampA, uvA);
            Move(Q, PB, SuB, SvB, clampB, uvB);
        }
        wasHeld = held;
        edgeA = OnClampEdge(clampA, uvA);
        edgeB = OnClampEdge(clampB, uvB);
        held = edgeA || edgeB;
    }
    return 0;
}

} // namespace ssi

int ESSI_RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol,
                    const SURFACE* B, const double* clampA, double* uvA, double* point)
{
    if (!A || !B || !uvA || !uvB || !point)
        return 0;
    double stopCross;
    SeedEval last;
    return RefineSeed(A, clampB, uvB, tol, angleTol, B, clampA, uvA, point, &stopCross, &last);
}

int ESSI_PiecesApart(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, double tol)
{
    double encA[6], encB[6], grow;
    if (!A || !B || !boxA || !boxB || ESSI_PatchEnclosure(A, boxA, encA, &grow) != 1 ||
        ESSI_PatchEnclosure(B, boxB, encB, &grow) != 1)
        return 0;
    return BoxesApart(encA, encB, SeedReach(tol)) ? 1 : 0;
}
