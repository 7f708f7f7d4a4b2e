// Seed points of a surface/surface intersection: the meeting patch pairs of
// both subdivisions refined to common points, started as traces.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/PatchPairDescent.h"
#include "toolpath/surfkernel/SeedRefine.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/TouchingSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ssi;

namespace {

// The evaluation at the seed a patch pair refined to, by the pair's place.
struct KeptEval {
    long pair;
    SeedEval at;
};

void TangentUV(const double* Su, const double* Sv, const double* T, double* duv)
{
    EQ_Decompose2(Sv, Su, T, &duv[0], &duv[1]);
}

// Whether the branch through a tangential seed (both senses of its tangent)
// leaves a parameter box at once: each sense, moved by `reach` along the
// surfaces, ends more than half of that outside one of the boxes. A branch
// across the shared edge of two faces that touch along it is such a branch:
// one sense leaves the first face, the other the second.
bool BranchLeavesAtOnce(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB,
                        const SSI_POINT* seed, double reach)
{
    const SURFACE* surfaces[2] = {A, B};
    const double* boxes[2] = {boxA, boxB};
    const double* uvs[2] = {seed->uvA, seed->uvB};
    const double* duvs[2] = {seed->duvA, seed->duvB};
    double lengths[2][2]; // |Su|, |Sv| of each surface
    for (int s = 0; s < 2; ++s) {
        double P[3], Su[3], Sv[3];
        if (ESRF_EvalDeriv1(surfaces[s], uvs[s][0], uvs[s][1], P, Su, Sv) != 1)
            return false;
        lengths[s][0] = V3D_Len(Su);
        lengths[s][1] = V3D_Len(Sv);
    }
    for (double sense : {1.0, -1.0}) {
        double outside = 0.0;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) {
                const double x = uvs[s][k] + sense * reach * duvs[s][k];
                const double over = std::max(boxes[s][k] - x, x - boxes[s][k + 2]);
                outside = std::max(outside, over * lengths[s][k]);
            }
        if (!(outside > 0.5 * reach))
            return false;
    }
    return true;
}

// Fills an empty slot: on demand when the surface has a bound, else in full.
bool FillSlot(const SURFACE* s, const double* box, const double* tol, SSI_SUBDIV** slot)
{
    return ESSI_SubdivideOnDemand(s, box, tol[0], tol[1], tol[2], slot) == 1 ||
           ESSI_Subdivide(s, box, tol[0], tol[1], tol[2], slot) == 1;
}

} // namespace

int ESSI_PeriodicBox(const SURFACE* s, const double* box, double* out)
{
    _param P[2];
    if (!box || !out || ESRF_GetDomain(s, &P[0], &P[1]) != 1)
        return 0;
    std::memmove(out, box, 4 * sizeof(double));
    for (int k = 0; k < 2; ++k)
        if (P[k].closure == 2 && box[k + 2] - box[k] > P[k].end - P[k].start - 1e-12) {
            out[k] = -1e20;
            out[k + 2] = 1e20;
        }
    return 1;
}

namespace {

// ESSI_StartSeed; kept, when known, is the evaluation at the seed's (u, v).
int StartSeed(SSI_POINT** seeds, const double* r, const SURFACE* A, const SURFACE* B, SSI_POINT* seed,
              const SeedEval& kept)
{
    SeedEval at;
    if (!EvalSeed(A, seed->uvA, B, seed->uvB, kept, at))
        return 0;
    const double *PA = at.PA, *SuA = at.SuA, *SvA = at.SvA, *NA = at.NA;
    const double *PB = at.PB, *SuB = at.SuB, *SvB = at.SvB, *NB = at.NB;
    P3D_Lerp(PA, PB, 0.5, seed->p);
    // The first step stays well inside both parameter boxes. Vanishing
    // products (a pole) are ignored like unbounded ones: they would stop the
    // trace before it starts.
    double h = r[2];
    const SURFACE* surfaces[2] = {A, B};
    const double* partials[2][2] = {{SuA, SvA}, {SuB, SvB}};
    for (int s = 0; s < 2; ++s) {
        _param P[2];
        if (ESRF_GetDomain(surfaces[s], &P[0], &P[1]) != 1)
            continue;
        for (int k = 0; k < 2; ++k) {
            const double length = V3D_Len(partials[s][k]) * (P[k].end - P[k].start);
            if (length > 1e-12 && length <= 1e12)
                h = std::min(h, 0.1 * length);
        }
    }
    seed->step = h;
    double T[3];
    V3D_Cross(NA, NB, T);
    const double len = V3D_Len(T);
    if (len >= 1e-6) {
        seed->flag = 0;
        for (int e = 0; e < 3; ++e)
            seed->tan[e] = T[e] / len;
        TangentUV(SuA, SvA, seed->tan, seed->duvA);
        TangentUV(SuB, SvB, seed->tan, seed->duvB);
        seed->sign = V3D_Dot(T, seed->tan);
        return 1;
    }
    seed->flag = 1;
    seed->sign = 0.0;
    int count = 0;
    double first[3], second[3];
    if (ESSI_BranchDirections(&count, seed->uvA, second, first, A, B, seed->uvB) != 1)
        return 0;
    if (count == 0) {
        // An isolated contact: no direction to trace.
        std::memset(seed->tan, 0, sizeof seed->tan);
        std::memset(seed->duvA, 0, sizeof seed->duvA);
        std::memset(seed->duvB, 0, sizeof seed->duvB);
        return 1;
    }
    P3D_Copy(first, seed->tan);
    TangentUV(SuA, SvA, first, seed->duvA);
    TangentUV(SuB, SvB, first, seed->duvB);
    if (count == 2 || count == 100) {
        // The second branch through the point is traced from its own seed.
        SSI_POINT* other = ESSI_CopyPoint(seed);
        if (!other)
            return 0;
        P3D_Copy(second, other->tan);
        TangentUV(SuA, SvA, second, other->duvA);
        TangentUV(SuB, SvB, second, other->duvB);
        ESSI_LinkBefore(other, *seeds);
        *seeds = other;
    }
    return 1;
}

} // namespace

int ESSI_StartSeed(SSI_POINT** seeds, const double* r, const SURFACE* A, const SURFACE* B, SSI_POINT* seed)
{
    if (!seeds || !r || !A || !B || !seed)
        return 0;
    return StartSeed(seeds, r, A, B, seed, SeedEval{});
}

int ESSI_FindSeeds(const double* boxA, const double* boxB, const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B,
                   SSI_SUBDIV** slotB, SSI_POINT** seeds)
{
    if (!boxA || !boxB || !A || !B || !slotA || !slotB || !seeds)
        return 0;
    *seeds = nullptr;
    double s[3], r[3];
    ESSI_GetSubdivTolerance(s);
    ESSI_GetTraceTolerance(r);
    const double tol[3] = {5 * s[0], 5 * s[1], 5 * s[2]};
    if (!*slotA && !FillSlot(A, boxA, tol, slotA))
        return 0;
    if (!*slotB && !FillSlot(B, boxB, tol, slotB))
        return 0;
    const double eps = ESSI_GetPointTol(), angleTol = ESSI_GetAngleTol();
    // Where the spacing of doubles does not let a refinement bring the two
    // surfaces within eps, no point found could be trusted.
    for (const SSI_SUBDIV* sub : {*slotA, *slotB})
        if (!(ESSI_ReachableTol(eps, sub->box) <= eps && ESSI_ReachableTol(eps, sub->box + 3) <= eps))
            return 0;
    // Every meeting pair is refined: skipping pairs whose box already holds a
    // seed loses a second curve through the same pair, and which pairs it
    // skips depends on the order of the search. Neighbouring pairs that
    // refine to the same seed are removed as duplicates within r0. The seeds
    // are listed in the order the subdivisions accepted their patches (A's,
    // then B's), so that which of two duplicates stays (the first) and the
    // order of the traces do not depend on how the pairs were found, nor on
    // how much of a subdivision made on demand exists.
    QvArray<MeetingPair> pairs;
    if (!CollectMeetingPairs(A, slotA, B, slotB, tol[0], pairs))
        return 0;
    NormalMemo memo;
    if (!memo.Init())
        return 0;
    // Last pair first: each seed goes to the head of the list. The
    // evaluations at refined seeds are kept for their start by pair, the
    // pair noted in the seed's i0 meanwhile.
    SSI_POINT* list = nullptr;
    QvArray<KeptEval> kept;
    for (long k = pairs.n - 1; k >= 0; --k) {
        const SSI_PATCH* P = pairs.at[k].P;
        const SSI_PATCH* Q = pairs.at[k].Q;
        double clampA[4], clampB[4], uvA[2], uvB[2], point[3];
        PatchUVBox(P, clampA);
        PatchUVBox(Q, clampB);
        uvA[0] = 0.5 * (clampA[0] + clampA[2]);
        uvA[1] = 0.5 * (clampA[1] + clampA[3]);
        uvB[0] = 0.5 * (clampB[0] + clampB[2]);
        uvB[1] = 0.5 * (clampB[1] + clampB[3]);
        // Pieces that lie apart have no seed to refine, nor a contact.
        if (BoxGap(P->box, Q->box) > -kApartGap * tol[0] && PiecesApart(memo, A, clampA, B, clampB, 0.01 * eps))
            continue;
        double stopCross = -1.0;
        SeedEval last;
        bool evaluated = false; // last holds the evaluation at the seed's (u, v)
        if (RefineSeed(A, clampB, uvB, 0.01 * eps, angleTol, B, clampA, uvA, point, &stopCross, &last, &memo) == 1) {
            const double refinedA[2] = {uvA[0], uvA[1]}, refinedB[2] = {uvB[0], uvB[1]};
            NearContact(A, B, uvA, uvB, point, last);
            evaluated = last.known && std::memcmp(refinedA, uvA, sizeof refinedA) == 0 &&
                        std::memcmp(refinedB, uvB, sizeof refinedB) == 0;
        } else if (!TouchingSeed(A, clampA, B, clampB, uvA, uvB, point, stopCross, last)) {
            continue;
        }
        SeedEval at;
        if (EvalSeed(A, uvA, B, uvB, evaluated ? last : SeedEval{}, at) &&
            (SheetsOverlap(A, P, B, boxB, uvB, at) || SheetsOverlap(B, Q, A, boxA, uvA, at))) {
            ESSI_FreePointList(list);
            return kSsiIncomplete;
        }
        SSI_POINT* seed = ESSI_NewPoint(uvA[0], uvA[1], uvB[0], uvB[1], point, nullptr);
        if (seed)
            seed->i0 = static_cast<int>(k);
        if (!seed || (evaluated && !kept.Push({k, last}))) {
            ESSI_FreePoint(seed);
            ESSI_FreePointList(list);
            return 0;
        }
        ESSI_LinkBefore(seed, list);
        list = seed;
    }
    ESSI_RemoveDuplicates(&list, r[0]);
    double openA[4], openB[4];
    if (ESSI_PeriodicBox(A, boxA, openA) != 1 || ESSI_PeriodicBox(B, boxB, openB) != 1) {
        ESSI_FreePointList(list);
        return 0;
    }
    auto inside = [](const double* box, const double* uv) {
        return uv[0] >= box[0] - 1e-12 && uv[0] <= box[2] + 1e-12 && uv[1] >= box[1] - 1e-12 &&
               uv[1] <= box[3] + 1e-12;
    };
    // The list runs by pair upwards, kept downwards.
    long at = kept.n;
    const SeedEval none{};
    for (SSI_POINT* p = list; p;) {
        SSI_POINT* next = p->next;
        while (at > 0 && kept.at[at - 1].pair < p->i0)
            --at;
        const SeedEval& known = at > 0 && kept.at[at - 1].pair == p->i0 ? kept.at[at - 1].at : none;
        if (!inside(openA, p->uvA) || !inside(openB, p->uvB)) {
            list = ESSI_UnlinkPoint(list, p);
            ESSI_FreePoint(p);
        } else if (StartSeed(&list, r, A, B, p, known) != 1) {
            ESSI_FreePointList(list);
            return 0;
        }
        p = next;
    }
    // A tangential seed whose branch leaves the domain at once is no branch
    // (the copies for second branches sit at the head of the list).
    for (SSI_POINT* p = list; p;) {
        SSI_POINT* next = p->next;
        p->i0 = 0;
        if (p->flag == 1 && V3D_Len(p->tan) > 0.0 && BranchLeavesAtOnce(A, openA, B, openB, p, r[0])) {
            list = ESSI_UnlinkPoint(list, p);
            ESSI_FreePoint(p);
        }
        p = next;
    }
    *seeds = list;
    return 1;
}
