#pragma once
// Surface/surface intersection. Each surface is subdivided into flat patches
// (kept by the caller in a cache slot between calls), overlapping patch pairs
// give seed points on both surfaces, and every seed is traced with a
// predictor-corrector march into an intersection curve (`_intcur`, code 16,
// arc-length parameters) or reported as a single contact point.
//
// Pair order: the surface with the larger type code is the first surface A
// (equal codes keep the caller's order); every (u, v) pair, seed, trace point
// and curve follows it. UV boxes are umin, vmin, umax, vmax. Results: 1 done,
// 0 failure, -1 out of memory, -4 no trace.

#include "toolpath/surfkernel/SurfaceContact.h"
#include "toolpath/surfkernel/SurfaceEntity.h"

#include <algorithm>
#include <cmath>

namespace ssi {
class SeedDoubts;
}

// Intersection curve record (code 16): the two surfaces (not owned, in pair
// order), two side flags for the fillet solver, the trace array and the
// sample cache (both owned; the cache is made on first use).
struct ECRV_INTCUR {
    ENTITY h;
    SURFACE* a;
    SURFACE* b;
    int side[2];
    SSI_TRACE* trace;
    PTSTRING* cache;
};

// One curve of the output list: the curve and its parameter range.
struct SSI_CURVENODE {
    SSI_CURVENODE* prev;
    SSI_CURVENODE* next;
    int zero;
    ECRV_INTCUR* curve;
    double range[2];
};

// |NA × NB| below which two surfaces count as touching rather than crossing:
// their common points then form a band much wider than the point tolerance.
inline constexpr double kSsiTouching = 1e-4;

// The gap a refinement can close near a point, relative to its largest
// coordinate: a few roundings of each surface's evaluation there. A
// refinement to a smaller tolerance works to this one instead, and an
// intersection whose point tolerance lies below it fails.
inline constexpr double kSsiRounding = 16.0 * 2.220446049250313e-16;
// tol, or the gap a refinement can close at p when that is larger.
inline double ESSI_ReachableTol(double tol, const double* p)
{
    const double size = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    return std::max(tol, kSsiRounding * size);
}

// Point, first partials and unit normal (Su × Sv at 1e-12, else the general
// normal of the surface). 1, or 0 when an evaluation fails. Inline for a
// NURBS record with a patch table into distinct outputs (the seed
// refinements evaluate at nearly every move): straight to the table, which
// also refuses (u, v) not finite.
inline int ESSI_EvalUnitNormal(const SURFACE* s, const double* uv, double* P, double* Su, double* Sv, double* N)
{
    const auto* n = s && s->type == ENT_NURBS_SURFACE ? reinterpret_cast<const ESRF_NURBS*>(s) : nullptr;
    if (!n || !n->patches || !P || !Su || !Sv || P == Su || P == Sv || Su == Sv)
        return ssi::EvalUnitNormalAny(s, uv, P, Su, Sv, N);
    if (BSRF_EvFirstDers(n->patches, ssi::WrapIfPeriodic(n->U, uv[0]), ssi::WrapIfPeriodic(n->V, uv[1]), P, Su, Sv) !=
        1)
        return 0;
    return ssi::UnitNormalOf(s, uv, Su, Sv, N);
}

// Intersection of two surfaces over their UV boxes (null: the whole box);
// the slots keep each surface's subdivision (an empty slot is filled, a
// filled one reused). Both lists are cleared first; the caller frees
// contacts with ESSI_FreePointList, curve nodes with ESSI_FreeCurveList.
// 1 done; 0 for an unsupported pair, a box that is not finite or has no
// area (umin < umax and vmin < vmax), or a failure; -4 when the answer is
// not whole: the surfaces overlap (share a piece of area within the point
// tolerance: both lists empty), a trace stalled mid-face (the lists hold
// what was traced, the stalled curves ending where they stopped), a seed
// through which no curve was traced in some sense, or a contact point not
// shown isolated (the surfaces stay within the point tolerance along some
// direction there) through which no curve passes, or the seed search could
// not show that no branch is missing where no traced curve answers for it.
int ESSI_Intersect(SURFACE* a, SURFACE* b, const double* boxA, SSI_SUBDIV** slotA, const double* boxB,
                   SSI_SUBDIV** slotB, SSI_POINT** contacts, SSI_CURVENODE** curves);
// Frees the nodes and their curves; null.
SSI_CURVENODE* ESSI_FreeCurveList(SSI_CURVENODE* head);

// Flat-patch subdivision of the surface over the box with plane, normal and
// edge tolerances, with its patch index. After 200000 examinations the edge test is dropped (the
// flatness and normal tests still split) so that the whole box stays covered;
// only a surface still unfinished at twenty times that count fails (0, slot
// empty).
int ESSI_Subdivide(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                   SSI_SUBDIV** out);
// Examinations after which the edge test is dropped, and after which the
// subdivision fails.
inline constexpr long kSubdivEdgeCap = 200000;
inline constexpr long kSubdivHardCap = 20 * kSubdivEdgeCap;

// The same subdivision made on demand: only the 3 × 3 grid and the four
// quadrants now, the rest as the pair search needs it (the subdivision's
// split tree, see ESSI_MeetingPatchPairs). Its 3D box is the surface's bound
// over the UV box (ESSI_PatchEnclosure), grown. The examination caps count
// the examinations of the tree as it grows. 1 done; 0 when the surface has no
// bound or on failure (slot empty).
int ESSI_SubdivideOnDemand(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                           SSI_SUBDIV** out);
// Calls f(context, P, Q) for every patch P of the subdivision in slotA and Q
// of the one in slotB whose boxes meet within tol, in the order the
// subdivisions accepted them (P's first, then Q's). A subdivision made on
// demand grows as far as the pairs need: a node is opened only while its
// bound meets the other side's within tol. Its patches are those the full
// subdivision makes there (below the first cap), so both give the same pairs
// in the same order. 1 done; 0 when f gives 0 or on failure (a subdivision
// that failed to grow is freed and its slot emptied).
int ESSI_MeetingPatchPairs(const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B, SSI_SUBDIV** slotB, double tol,
                           int (*f)(void* context, const SSI_PATCH* P, const SSI_PATCH* Q), void* context);
// The bound the on-demand subdivision uses, for tests: a function with
// ESSI_PatchEnclosure's contract; null restores ESSI_PatchEnclosure.
using SSI_ENCLOSURE = int (*)(const SURFACE* s, const double* uv, double* box, double* grow);
void ESSI_SetEnclosureForTests(SSI_ENCLOSURE f);

// Calls f(context, P, Q) for every patch P of a and Q of b whose boxes meet
// within tol, found by descending box trees over both patch sets together
// (a subdivision's tree is kept in its index once the seed search made it).
// 1 done; 0 when f gives 0 or memory runs out.
int ESSI_ForEachPatchPair(const SSI_SUBDIV* a, const SSI_SUBDIV* b, double tol,
                          int (*f)(void* context, const SSI_PATCH* P, const SSI_PATCH* Q), void* context);
// Prepared seeds of the pair (A first): an empty slot is filled on demand
// where the surface has a bound, else in full; patch pairs whose widened
// boxes meet are refined from the patch centres; the seeds are listed in the
// order the subdivisions accepted the patches (A's first, then B's).
// A tangential seed whose branch leaves a box at once in both senses (within
// r0: across the shared edge of two faces touching along it) is dropped.
// kSsiIncomplete, without seeds, when the surfaces overlap: a patch of one,
// its corners and centre, lies within the point tolerance of the other, with
// the normals parallel there (ssi::SheetsOverlap).
// whole, when given, is set false where some patch pair was not shown to
// hold no common point but those of the seeds' curves (see FindSeeds);
// doubts, when given, gets the places where that happened, for the traced
// curves to answer for (ssi::SeedDoubts).
int ESSI_FindSeeds(const double* boxA, const double* boxB, const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B,
                   SSI_SUBDIV** slotB, SSI_POINT** seeds, bool* whole = nullptr, ssi::SeedDoubts* doubts = nullptr);
// The budgets of the seed search's part pairs, for tests: perPair for each
// patch pair searched in parts, base plus one for every two meeting pairs
// for the whole search (past either the answer is not shown whole); a value
// of 0 or less restores that default (64, 1024). Budgets set here hold for
// every pair as they stand; the defaults grow with a pair's width (16 part
// pairs for every floor of its narrower piece, the floor half the trace's
// deviation tolerance r0).
void ESSI_SetPartBudgetForTests(long perPair, long base);
// Common point of both surfaces near the given parameters, each clamped into
// its clamp box when one is given. 1 converged with the parameters and the
// point written; 0 otherwise.
int ESSI_RefineSeed(const SURFACE* A, const double* clampB, double* uvB, double tol, double angleTol,
                    const SURFACE* B, const double* clampA, double* uvA, double* point);
// Whether the pieces of A over boxA and of B over boxB lie too far apart for
// a seed search refining to tol to make a seed from them: their enclosures
// (ESSI_PatchEnclosure) are further apart on some axis than twice the largest
// of the point tolerance, 2·tol and 2e-12 (a refined seed's two surface
// points come within 2·tol or 2e-12, a touching one's within the point
// tolerance). The seed search skips such patch pairs. 1 apart; 0 otherwise,
// also when either piece has no enclosure.
int ESSI_PiecesApart(const SURFACE* A, const double* boxA, const SURFACE* B, const double* boxB, double tol);
// The box with every periodic direction it spans opened to ±1e20.
int ESSI_PeriodicBox(const SURFACE* s, const double* box, double* out);
// Flag, tangent, (du, dv), step and signed value of the seed. A tangential
// seed with two branches adds a copy for the second branch at the head of the
// list; an isolated contact (no branch) keeps a zero tangent.
int ESSI_StartSeed(SSI_POINT** seeds, const double* r, const SURFACE* A, const SURFACE* B, SSI_POINT* seed);

// Tracing (state in SSI_WALK). ESSI_March answers as ESSI_Intersect after
// its boxes are checked.
int ESSI_March(SURFACE* A, const double* boxA, SSI_SUBDIV** slotA, SURFACE* B, const double* boxB,
               SSI_SUBDIV** slotB, SSI_POINT** contacts, SSI_CURVENODE** curves);
SSI_WALK* ESSI_NewWalk(const double* boxA, SURFACE* A, SURFACE* B, const double* boxB, SSI_POINT* seeds,
                       const SSI_POINT* seed);
void ESSI_FreeWalk(SSI_WALK* walk);
// Traces from the walk's start point for at most `limit` rounds. 1 ended at
// an event; kTraceStalled when a step failed after the first one or the
// round limit came first: the points traced so far are kept and end at the
// last of them, mid-face; -4 no trace (points freed); -1 out of memory.
int ESSI_TraceFromSeed(SSI_WALK* walk, long limit);
inline constexpr int kTraceStalled = 2;
// ESSI_Intersect's and ESSI_March's answer that is not whole (-4): the
// surfaces overlap, or a trace stalled. ESSI_FindSeeds gives it when the
// surfaces overlap.
inline constexpr int kSsiIncomplete = -4;
// One step: the corrector keeps (u, v) inside the walk's boxes, and a trace on
// a box edge whose tangent runs along it (within r1/2) goes on along the edge.
// A step aims at 0.95·r2 at most; the corrector starts from (u, v) that follow
// the curve's bend over the last step.
int ESSI_Step(SSI_WALK* walk);
// Newton on both surfaces and the plane through N1 normal to its tangent:
// converged when the surface points and the plane are within tol and the
// point moved, or the next Newton step would move it, by less than tol.
int ESSI_CorrectStep(const SURFACE* A, SSI_POINT* N1, const SURFACE* B, double tol);
int ESSI_RefineTangential(const SURFACE* A, const SURFACE* B, SSI_POINT* N1, double tol);
// Where the surfaces touch (the Newton system on the plane is singular): the
// midpoint of the points of both surfaces nearest it, kept on the plane
// through H normal to D, from (u, v) on each (written back); 1 when the
// surface points, the plane and the point's last move are within tol.
int ESSI_TouchingOnPlane(const SURFACE* A, double* uvA, const SURFACE* B, double* uvB, const double* H, const double* D,
                         double tol, double* point);
// Event: 0 none, 1 boundary, 2 back at the start, 3 tangential point, 4 pole.
// A point lies on the step when it lies within eps of the tangent planes of
// both surfaces at its refined point there (within r0 where they touch).
int ESSI_ClassifyStep(SSI_WALK* walk, int* event);
int ESSI_PointOnStep(const SSI_WALK* walk, const double* X, double* uvA, double* uvB, double* tan);
// Frees the remaining seeds on the current step, except those whose direction
// crosses it (the other branch through a tangential point).
int ESSI_ConsumeSeeds(SSI_WALK* walk);
// Whether some step of the walk's traced points would consume the seed as
// ESSI_ConsumeSeeds does: 1 when the seed lies on the curve the walk traced
// there (within the point tolerance) and does not head across it.
int ESSI_WalkPasses(const SSI_WALK* walk, const SSI_POINT* seed);
int ESSI_ReverseWalk(SSI_WALK* walk);
int ESSI_DropLastPoint(SSI_WALK* walk);
int ESSI_JoinWalks(SSI_WALK* retrace, SSI_WALK* trace);
int ESSI_EmitWalk(SSI_WALK* walk, SSI_POINT** contacts, SSI_CURVENODE** curves);
// Curve parameters of the samples from their points and unit tangents: 0 at the
// first, then each step the length estimate of the Hermite cubic between two samples.
void ESSI_TraceParams(SSI_TRACE* trace);
int ESSI_TraceToCurve(SSI_POINT** points, double* range, SURFACE* A, SURFACE* B, ECRV_INTCUR** out);
int ESSI_CurveCurvature(const double* uvA, const SURFACE* B, const double* tan, double* k, const SURFACE* A,
                        const double* uvB);
SSI_CURVENODE* ESSI_NewCurveNode(const double* range, ECRV_INTCUR* curve);

ECRV_INTCUR* ECRV_NewIntersection(SURFACE* A, SURFACE* B, SSI_TRACE* trace);
ECRV_INTCUR* ECRV_CopyIntersection(const ECRV_INTCUR* c);
int ECRV_FreeIntersection(ECRV_INTCUR* c);
// Point at t: the Hermite cubic between the samples around t, pulled onto
// both surfaces in the plane normal to the cubic there.
int ECRV_IntersectionPoint(const ECRV_INTCUR* c, double t, double* point);
