// Seed points of a surface/surface intersection: the meeting patch pairs of
// both subdivisions refined to common points, started as traces.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/PairArc.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/PatchPairDescent.h"
#include "toolpath/surfkernel/SeedDoubts.h"
#include "toolpath/surfkernel/SeedRefine.h"
#include "toolpath/surfkernel/SmallEquations.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceSubdiv.h"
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

// |NA × NB| at a seed from which it has a tangent of its own (a regular
// seed).
constexpr double kRegularCross = 1e-6;

// The longer diagonal of a patch between its corners (sample nodes, the
// same in a subdivision made on demand and in a full one).
double PatchDiagonal(const SSI_PATCH* P)
{
    return std::sqrt(std::max(P3D_Dist2(P->c[0]->p, P->c[3]->p), P3D_Dist2(P->c[1]->p, P->c[2]->p)));
}

// How far the unit normals at a patch's corners turn from the one at its
// centre: the longest chord |n - c| between them (about the angle where it
// is small), from the smallest n·c.
double NormalTurn(const SSI_PATCH* P)
{
    double least = 1.0;
    for (const SSI_NODE* c : P->c)
        least = std::min(least, V3D_Dot(P->n, c->n));
    return std::sqrt(2.0 * (1.0 - least));
}

// |NA × NB| of an evaluation.
double Crossing(const SeedEval& at)
{
    double c[3];
    V3D_Cross(at.NA, at.NB, c);
    return V3D_Len(c);
}

// Whether (u, v) lies in the rectangle (umin, vmin, umax, vmax).
bool InRect(const double* rect, const double* uv)
{
    return uv[0] >= rect[0] && uv[0] <= rect[2] && uv[1] >= rect[1] && uv[1] <= rect[3];
}

// A seed of a part of a patch pair.
using PartSeed = BranchPoint;

// The seeds of a patch pair whose pieces are not shown to meet in at most
// one arc: one of the pieces is cut in four (in two where that parts it as
// well, see Halves), and each pair of parts that does not lie apart is
// looked at in turn.
// - Parts shown to meet in at most one arc (grown by kArcGrowth): where a
//   seed already found lies in the grown parts, that arc is its curve;
//   else they are refined within the grown parts (from their centres, then
//   from seeds found near both), and a common point found there is a seed
//   of that arc; else, unless their extents along a normal show them apart,
//   they are cut again.
// - Parts one of which is no wider than the floor: every common point of
//   them lies within the floor of that part, so a seed within the floor of
//   it (found before or after, or refined within the grown parts) answers
//   for them within twice the floor; where the refinement stops with the
//   surfaces crossing at less than kTouchingStart the pair is left to the
//   touching search; parts shown apart along a normal need none; else the
//   answer is not shown whole.
// - Other parts are cut again, except where a refinement inside them
//   reaches or stops where the surfaces cross at less than kTouchingStart:
//   then the whole pair is left to the touching search (the seeds found so
//   far kept), as a pair whose seed touches is.
// Past the budget of part pairs the answer is not shown whole either. A
// pair's budget grows with the width of its narrower piece measured in
// floors: one arc through it is followed by parts along its length until
// the one-arc test holds (where the surfaces cross at a small angle, or the
// bounds of a rational record's partials are loose, that may be near the
// floor), so the patches of a coarse subdivision (a large patch-size
// tolerance) need as many more part pairs as they are wider.
// The search's total charges each part pair its share of the smallest
// budget, so that it bounds the pairs searched to the end as before.
class PartSearch {
public:
    // total: the part pairs all patch pairs of the search may refine;
    // perPair: those one patch pair may (more for a wide pair with grow).
    // doubts, when given, gets the places where the answer is not shown whole.
    PartSearch(const SURFACE* A, const SURFACE* B, PairArcs& arcs, double floor, double eps, double angleTol,
               long total, long perPair, bool grow, SeedDoubts* doubts)
        : A_(A), B_(B), arcs_(arcs), doubts_(doubts), floor_(floor), eps_(eps), angleTol_(angleTol),
          perPair_(perPair), total_(static_cast<double>(total)), grow_(grow)
    {
    }
    // Adds the seeds of the parts of rectA and rectB to out (own: the pair's
    // own seed, null without one). false on failure, with *tooMany when the
    // part pairs exceed their budget (out then holds the seeds found so far).
    bool Seeds(const double* rectA, const double* rectB, const SSI_POINT* own, QvArray<PartSeed>& out,
               bool* tooMany)
    {
        Part a, b;
        count_ = 0;
        own_ = own;
        pending_.n = 0;
        touched_ = false;
        // A point of the pair where the surfaces cross at less than
        // kTouchingStart, found before, is what a refinement inside its parts
        // would stop at to leave it to the touching search: it is left there
        // at once, by the same rule.
        if (TouchInside(rectA, rectB)) {
            touched_ = true;
            return true;
        }
        if (total_ <= 0) {
            *tooMany = true;
            OverBudget();
            return false;
        }
        if (!Bound(A_, rectA, a) || !Bound(B_, rectB, b))
            return false;
        pairBudget_ = PairBudget(std::min(a.width, b.width));
        if (!Cut(a, b, out, tooMany, true))
            return false;
        for (long i = 0; i < pending_.n && !touched_; ++i)
            if (!NearSeed(pending_.at[i].at, out)) {
                doubtful_ = true;
                if (doubts_ && !doubts_->Floor(pending_.at[i].at, floor_))
                    return false;
            }
        return true;
    }

    // A common point of rectA and rectB refined from their centres within
    // them, or within them grown as the one-arc test grows them (where they
    // are shown to hold one arc: a common point there lies on it). *cross is
    // |NA × NB| where the refinement ended when known, else negative.
    bool Refine(const double* rectA, const double* rectB, bool grown, PartSeed& seed, double* cross,
                NormalMemo* memo = nullptr) const
    {
        seed.uvA[0] = 0.5 * (rectA[0] + rectA[2]);
        seed.uvA[1] = 0.5 * (rectA[1] + rectA[3]);
        seed.uvB[0] = 0.5 * (rectB[0] + rectB[2]);
        seed.uvB[1] = 0.5 * (rectB[1] + rectB[3]);
        return RefineFrom(rectA, rectB, grown, seed, cross, memo);
    }

    // Refine from the (u, v) in seed, clamped into the rectangles.
    bool RefineFrom(const double* rectA, const double* rectB, bool grown, PartSeed& seed, double* cross,
                    NormalMemo* memo = nullptr) const
    {
        double clampA[4], clampB[4];
        std::memcpy(clampA, rectA, sizeof clampA);
        std::memcpy(clampB, rectB, sizeof clampB);
        if (grown) {
            arcs_.Grown(0, rectA, clampA);
            arcs_.Grown(1, rectB, clampB);
        }
        for (int k = 0; k < 2; ++k) {
            seed.uvA[k] = std::clamp(seed.uvA[k], clampA[k], clampA[k + 2]);
            seed.uvB[k] = std::clamp(seed.uvB[k], clampB[k], clampB[k + 2]);
        }
        double stopCross = -1.0;
        SeedEval last;
        const bool refined = RefineSeed(A_, clampB, seed.uvB, 0.01 * eps_, angleTol_, B_, clampA, seed.uvA,
                                        seed.point, &stopCross, &last, memo) == 1;
        *cross = last.known ? Crossing(last) : stopCross;
        return refined;
    }

    // Whether the enclosures of A over rectA and of B over rectB lie apart
    // (false where either has none); the enclosures from the memo. P and Q,
    // when given, are the patches whose UV boxes the rectangles are.
    bool Apart(const double* rectA, const double* rectB, NormalMemo& memo, const SSI_PATCH* P = nullptr,
               const SSI_PATCH* Q = nullptr) const
    {
        return PiecesApart(memo, A_, rectA, B_, rectB, 0.01 * eps_, true, P, Q);
    }

    // Whether some part pair was left without an answer shown whole: past
    // the budget, or meeting at the floor without a seed near it.
    bool Doubtful() const { return doubtful_; }

    // Whether the last pair's parts were left to the touching search.
    bool Touched() const { return touched_; }

    // Notes a point (u, v on A, U, V on B) where the surfaces cross at less
    // than kTouchingStart, for the pairs searched after (the first
    // kTouchesKept of them: a search near touching sheets finds many).
    void NoteTouch(const double* uvA, const double* uvB)
    {
        if (touches_.n < kTouchesKept)
            touches_.Push({{uvA[0], uvA[1]}, {uvB[0], uvB[1]}});
    }

private:

    static constexpr long kTouchesKept = 64;
    // Floors of the narrower piece for which a pair's budget is perPair_:
    // at the default budget 16 part pairs per floor. An arc followed to the
    // floor through the pair, as long as the piece's diagonal at most,
    // crosses up to 1.5 · width / floor pieces of the narrower side there,
    // each meeting up to three of the other along the arc, with as many
    // again at the levels above; twice that is allowed for a second arc.
    static constexpr double kFloorsPerBudget = 4.0;

    // The budget of a pair whose narrower piece is `width` wide: perPair_
    // for every kFloorsPerBudget floors of the width, perPair_ at least.
    long PairBudget(double width) const
    {
        const double scale = width / (kFloorsPerBudget * floor_);
        if (!grow_ || !(scale > 1.0))
            return perPair_;
        return static_cast<long>(std::min(scale * static_cast<double>(perPair_), 1e9));
    }
    // Seeds near a part pair its refinement may start from.
    static constexpr int kSeedStarts = 4;
    struct Touch {
        double uvA[2], uvB[2];
    };

    // Whether a noted touching point lies in rectA and rectB.
    bool TouchInside(const double* rectA, const double* rectB) const
    {
        for (long i = 0; i < touches_.n; ++i)
            if (InRect(rectA, touches_.at[i].uvA) && InRect(rectB, touches_.at[i].uvB))
                return true;
        return false;
    }

    struct Part {
        double rect[4];
        double box[6]; // the enclosure over rect
        double width;  // its diagonal
    };

    static bool Bound(const SURFACE* s, const double* rect, Part& part)
    {
        double grow, d[3];
        std::memcpy(part.rect, rect, sizeof part.rect);
        if (ESSI_PatchEnclosure(s, rect, part.box, &grow) != 1)
            return false;
        V3D_Sub(part.box + 3, part.box, d);
        part.width = V3D_Len(d);
        return std::isfinite(part.width);
    }

    // The largest angle between the unit normal at rect's centre and at its
    // corners (pi where one vanishes): how much the piece turns, to choose
    // which piece to cut (the choice changes the cost, not the answer).
    static double Bend(const SURFACE* s, const double* rect)
    {
        double N[5][3];
        const double uv[5][2] = {{0.5 * (rect[0] + rect[2]), 0.5 * (rect[1] + rect[3])},
                                 {rect[0], rect[1]}, {rect[2], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[3]}};
        for (int i = 0; i < 5; ++i) {
            double P[3], Su[3], Sv[3];
            if (ESRF_EvalDeriv1(s, uv[i][0], uv[i][1], P, Su, Sv) != 1)
                return kPiBend;
            V3D_Cross(Su, Sv, N[i]);
            const double len = V3D_Len(N[i]);
            if (!(len > 0.0))
                return kPiBend;
            for (double& x : N[i])
                x /= len;
        }
        double worst = 0.0;
        for (int i = 1; i < 5; ++i) {
            double c[3];
            V3D_Cross(N[0], N[i], c);
            worst = std::max(worst, std::atan2(V3D_Len(c), V3D_Dot(N[0], N[i])));
        }
        return worst;
    }
    static constexpr double kPiBend = 3.141592653589793;

    // Where cutting across one parameter alone parts the piece as well as
    // cutting it in four (a half's box, the union of its quarters' boxes,
    // is hardly wider than they are: the other parameter hardly moves the
    // points, as along a pole), parts (the quarters, by Quarters' order)
    // become those two halves; the count of parts.
    static int Halves(Part* parts)
    {
        // Halves across u: quarters (0, 1) and (2, 3); across v: (0, 2), (1, 3).
        const int pairs[2][2][2] = {{{0, 1}, {2, 3}}, {{0, 2}, {1, 3}}};
        for (const auto& halves : pairs) {
            Part joined[2];
            bool narrow = true;
            for (int h = 0; h < 2 && narrow; ++h) {
                const Part& x = parts[halves[h][0]];
                const Part& y = parts[halves[h][1]];
                Part& j = joined[h];
                for (int k = 0; k < 2; ++k) {
                    j.rect[k] = std::min(x.rect[k], y.rect[k]);
                    j.rect[k + 2] = std::max(x.rect[k + 2], y.rect[k + 2]);
                }
                for (int e = 0; e < 3; ++e) {
                    j.box[e] = std::min(x.box[e], y.box[e]);
                    j.box[e + 3] = std::max(x.box[e + 3], y.box[e + 3]);
                }
                double d[3];
                V3D_Sub(j.box + 3, j.box, d);
                j.width = V3D_Len(d);
                narrow = j.width <= kHalfGain * std::max(x.width, y.width);
            }
            if (narrow) {
                parts[0] = joined[0];
                parts[1] = joined[1];
                return 2;
            }
        }
        return 4;
    }
    // The parameter (0: u, 1: v) along which alone the unit normal of s
    // over rect turns (the angle between its normals at the middles of the
    // two edges across the other is under kTurnShare of that across it);
    // -1 where both turn, or one cannot be evaluated.
    static int TurnsAlong(const SURFACE* s, const double* rect)
    {
        const double um = 0.5 * (rect[0] + rect[2]), vm = 0.5 * (rect[1] + rect[3]);
        const double at[2][2][2] = {{{rect[0], vm}, {rect[2], vm}}, {{um, rect[1]}, {um, rect[3]}}};
        double turn[2];
        for (int k = 0; k < 2; ++k) {
            double N[2][3];
            for (int e = 0; e < 2; ++e) {
                double P[3], Su[3], Sv[3];
                if (ESRF_EvalDeriv1(s, at[k][e][0], at[k][e][1], P, Su, Sv) != 1)
                    return -1;
                V3D_Cross(Su, Sv, N[e]);
                const double len = V3D_Len(N[e]);
                if (!(len > 0.0))
                    return -1;
                for (double& x : N[e])
                    x /= len;
            }
            double c[3];
            V3D_Cross(N[0], N[1], c);
            turn[k] = std::atan2(V3D_Len(c), V3D_Dot(N[0], N[1]));
        }
        if (turn[1] < kTurnShare * turn[0])
            return 0;
        if (turn[0] < kTurnShare * turn[1])
            return 1;
        return -1;
    }
    static constexpr double kTurnShare = 1e-3;

    // How much wider than its quarters a half may be to be cut alone: well
    // under the sqrt(5/2) of a square piece's.
    static constexpr double kHalfGain = 1.35;

    // The quarters of rect.
    static void Quarters(const double* rect, double (*out)[4])
    {
        const double um = 0.5 * (rect[0] + rect[2]), vm = 0.5 * (rect[1] + rect[3]);
        const double u[3] = {rect[0], um, rect[2]}, v[3] = {rect[1], vm, rect[3]};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double* q = out[2 * i + j];
                q[0] = u[i];
                q[1] = v[j];
                q[2] = u[i + 1];
                q[3] = v[j + 1];
            }
    }

    // Cuts the wider of the two pieces in four and goes on with each quarter
    // and the other piece. Where the pieces were not shown to meet in one
    // arc (bent), the one whose normals turn clearly more is cut instead:
    // the triple products of the one-arc test keep their sign once the
    // normals' spread is small, and cutting a piece that hardly bends (a
    // plane) leaves them as they were.
    bool Cut(const Part& pa, const Part& pb, QvArray<PartSeed>& out, bool* tooMany, bool bent = false)
    {
        // A piece one cut away from the floor is cut: its quarters are
        // answered at the floor at once.
        bool cutA = pa.width >= pb.width;
        const bool near = std::min(pa.width, pb.width) <= 2.0 * floor_;
        if (near) {
            cutA = pa.width < pb.width;
        } else if (bent) {
            const double bendA = Bend(A_, pa.rect), bendB = Bend(B_, pb.rect);
            if (bendA > 2.0 * bendB || bendB > 2.0 * bendA)
                cutA = bendA > bendB;
        }
        Part parts[4];
        auto quarters = [&](bool ofA) {
            double rects[4][4];
            Quarters(ofA ? pa.rect : pb.rect, rects);
            for (int q = 0; q < 4; ++q)
                if (!Bound(ofA ? A_ : B_, rects[q], parts[q]))
                    return false;
            return true;
        };
        int count = 4;
        // Where the cut piece's normals turn along one parameter only (a
        // cylinder, a cone), it is cut in two across that parameter alone:
        // cutting it along the other leaves their spread as it was.
        const int across = bent && !near ? TurnsAlong(cutA ? A_ : B_, cutA ? pa.rect : pb.rect) : -1;
        if (across >= 0) {
            const double* r = cutA ? pa.rect : pb.rect;
            const double m = 0.5 * (r[across] + r[across + 2]);
            for (int h = 0; h < 2; ++h) {
                double rect[4] = {r[0], r[1], r[2], r[3]};
                rect[across + 2 * (1 - h)] = m;
                if (!Bound(cutA ? A_ : B_, rect, parts[h]))
                    return false;
            }
            count = 2;
        } else if (bent || near) {
            if (!quarters(cutA))
                return false;
        } else {
            // The narrower piece is cut first where cutting it across one
            // parameter alone parts it as well as cutting it in four (a
            // piece along a pole): its two halves cost less than the
            // wider piece's quarters down to its width.
            if (!quarters(!cutA))
                return false;
            count = Halves(parts);
            if (count == 2) {
                cutA = !cutA;
            } else {
                if (!quarters(cutA))
                    return false;
                count = Halves(parts);
            }
        }
        for (int q = 0; q < count; ++q) {
            const Part& part = parts[q];
            const Part& a = cutA ? part : pa;
            const Part& b = cutA ? pb : part;
            if (EnclosuresApart(a.box, b.box, 0.01 * eps_))
                continue;
            const bool floor = std::min(a.width, b.width) <= floor_;
            const bool one = floor || arcs_.Pieces(a.rect, b.rect) || arcs_.Blame() != 0;
            // The one arc of the grown parts through a seed already found is
            // that seed's curve; at the floor, a seed near the narrower part
            // answers for it. Such a part pair is not refined, nor charged to
            // the budget (at most four of them come of each pair charged):
            // two branches close together give many.
            if (one && (floor ? NearSeed(a.width <= b.width ? a.box : b.box, out) : HoldsSeed(a.rect, b.rect, out)))
                continue;
            total_ -= static_cast<double>(perPair_) / static_cast<double>(pairBudget_);
            if (++count_ > pairBudget_ || total_ < 0) {
                *tooMany = true;
                OverBudget();
                return false;
            }
            PartSeed seed;
            double cross = -1.0;
            // At the floor the grown parts too: a common point found there
            // within the floor of the narrower part answers for it.
            const double* narrow = a.width <= b.width ? a.box : b.box;
            bool refined = Refine(a.rect, b.rect, one, seed, &cross) && (!floor || Near(narrow, seed.point));
            // A seed found before that lies near both parts may be a common
            // point of them the refinement from their centres missed (a
            // pole: one point for a whole edge of parameters): refined from
            // its (u, v) clamped into the grown parts.
            if (one && !refined)
                refined = RefineFromSeeds(a, b, out, floor ? narrow : nullptr, seed);
            if (!one) {
                // Where the surfaces cross at less than kTouchingStart, the
                // pair is left to the touching search, as a pair whose seed
                // touches is; else the parts are cut again.
                if (cross >= 0.0 && cross < kTouchingStart) {
                    NoteTouch(seed.uvA, seed.uvB);
                    touched_ = true;
                    return true;
                }
                if (!Cut(a, b, out, tooMany, true))
                    return false;
                if (touched_)
                    return true;
                continue;
            }
            if (refined) {
                if (!out.Push(seed))
                    return false;
            } else if (floor) {
                // Pieces at the floor that meet without a seed near them
                // yet: looked at again once the pair's parts are done;
                // where the refinement stopped with the surfaces crossing at
                // less than kTouchingStart, left to the touching search.
                if (cross >= 0.0 && cross < kTouchingStart) {
                    NoteTouch(seed.uvA, seed.uvB);
                    touched_ = true;
                    return true;
                }
                // Pieces shown apart along a normal have no common point.
                if (!AxisApart(a.rect, b.rect)) {
                    Box box;
                    std::memcpy(box.at, narrow, sizeof box.at);
                    if (!pending_.Push(box))
                        return false;
                }
            } else if (!HoldsSeed(a.rect, b.rect, out) && !AxisApart(a.rect, b.rect) && !Cut(a, b, out, tooMany)) {
                return false;
            }
            if (touched_)
                return true;
        }
        return true;
    }

    // A common point of the grown parts refined from a seed (the pair's own
    // or one of out, the first kSeedStarts of them) that lies within the
    // floor of both parts' boxes; with narrow, one within its floor.
    bool RefineFromSeeds(const Part& a, const Part& b, const QvArray<PartSeed>& out, const double* narrow,
                         PartSeed& seed) const
    {
        int tries = 0;
        auto from = [&](const double* uvA, const double* uvB, const double* p) {
            if (tries >= kSeedStarts || !Near(a.box, p) || !Near(b.box, p))
                return false;
            ++tries;
            std::memcpy(seed.uvA, uvA, sizeof seed.uvA);
            std::memcpy(seed.uvB, uvB, sizeof seed.uvB);
            double cross = -1.0;
            return RefineFrom(a.rect, b.rect, true, seed, &cross) && (!narrow || Near(narrow, seed.point));
        };
        if (own_ && from(own_->uvA, own_->uvB, own_->p))
            return true;
        for (long i = 0; i < out.n; ++i)
            if (from(out.at[i].uvA, out.at[i].uvB, out.at[i].point))
                return true;
        return false;
    }

    // Whether A over rectA and B over rectB are shown to have no common
    // point by their extents along the normal at the centre of either
    // (ESSI_PatchExtentAlong): pieces near tangency whose boxes still
    // overlap are parted so long before their boxes are.
    bool AxisApart(const double* rectA, const double* rectB) const
    {
        const SURFACE* surfaces[2] = {A_, B_};
        const double* rects[2] = {rectA, rectB};
        for (int axis = 0; axis < 2; ++axis) {
            const double* r = rects[axis];
            const double uv[2] = {0.5 * (r[0] + r[2]), 0.5 * (r[1] + r[3])};
            double P[3], Su[3], Sv[3], N[3];
            if (ESSI_EvalUnitNormal(surfaces[axis], uv, P, Su, Sv, N) != 1)
                continue;
            double lo[2], hi[2];
            if (ESSI_PatchExtentAlong(A_, rectA, N, &lo[0], &hi[0]) == 1 &&
                ESSI_PatchExtentAlong(B_, rectB, N, &lo[1], &hi[1]) == 1 && (lo[0] > hi[1] || lo[1] > hi[0]))
                return true;
        }
        return false;
    }

    // Whether the pair's own seed or a seed in out lies in both parts grown
    // as the one-arc test grows them.
    bool HoldsSeed(const double* partA, const double* partB, const QvArray<PartSeed>& out) const
    {
        double rectA[4], rectB[4];
        arcs_.Grown(0, partA, rectA);
        arcs_.Grown(1, partB, rectB);
        if (own_ && InRect(rectA, own_->uvA) && InRect(rectB, own_->uvB))
            return true;
        for (long i = 0; i < out.n; ++i)
            if (InRect(rectA, out.at[i].uvA) && InRect(rectB, out.at[i].uvB))
                return true;
        return false;
    }

    // Whether the pair's own seed or a seed in out lies within the floor of
    // the box.
    bool NearSeed(const double* box, const QvArray<PartSeed>& out) const
    {
        if (own_ && Near(box, own_->p))
            return true;
        for (long i = 0; i < out.n; ++i)
            if (Near(box, out.at[i].point))
                return true;
        return false;
    }

    // Whether p lies within the floor of the box.
    bool Near(const double* box, const double* p) const
    {
        for (int e = 0; e < 3; ++e)
            if (p[e] < box[e] - floor_ || p[e] > box[e + 3] + floor_)
                return false;
        return true;
    }

    void OverBudget()
    {
        doubtful_ = true;
        if (doubts_)
            doubts_->OverBudget();
    }

    const SURFACE* A_;
    const SURFACE* B_;
    PairArcs& arcs_;
    SeedDoubts* doubts_;
    const SSI_POINT* own_ = nullptr;
    struct Box {
        double at[6];
    };
    QvArray<Box> pending_; // floor pieces without a seed near them
    QvArray<Touch> touches_;
    bool touched_ = false; // the pair holds a point where the surfaces touch
    bool doubtful_ = false;
    double floor_, eps_, angleTol_;
    long count_ = 0;
    long perPair_;
    long pairBudget_ = 0; // of the pair searched
    double total_;
    bool grow_; // budgets grow with the pairs' widths
};

// Part pairs one patch pair searched in parts may refine, and the base of
// those all of them together may (one more for every two meeting pairs):
// past them the answer is not shown whole. Tests may set others, which then
// hold for every pair as they stand (gPartsGrow false).
constexpr long kPartsPerPair = 64, kPartsBase = 1024;
long gPartsPerPair = kPartsPerPair, gPartsBase = kPartsBase;
bool gPartsGrow = true;

// Pairs whose boxes overlap by more than kApartGap of the pair tolerance, up
// to kDeepGap of it, lie apart often in some searches (two crossing
// cylinders: about two in five) and hardly ever in others (a plane and a
// cylinder: none), where their enclosures cost more than the refinements
// they spare. They are tested too where the pairs tested above (those that
// overlap less) mostly lie apart, and only with ESSI_PatchEnclosure's bound:
// the later test of a pair without a seed (PartSearch::Apart) takes that
// one, so that a pair skipped here, whose refinements can find no common
// point in it, would have ended there without one (which pairs are tested
// changes the cost, not the answer). Tests may have every pair tested.
bool gApartAlways = false;
struct ApartTests {
    static constexpr double kDeepGap = 3.0;
    // Pairs tested above before the deep ones are, and deep ones tested
    // before their share found apart is judged: one in 16 of the search's
    // pairs, at least 16 and at most 64 (where the share stays low, the
    // enclosures of the trial cost a small part of the search).
    static constexpr long kTrial = 8;
    explicit ApartTests(long pairs) : deepTrial(std::clamp(pairs / 16, 16L, 64L)) {}
    long deepTrial;
    long shallow = 0, shallowApart = 0, deep = 0, deepApart = 0;
    // Whether a pair whose boxes lie gap apart (overlap: negative) is worth
    // testing as a deep one: half the pairs tested above lay apart, and a
    // quarter of the deep ones.
    bool DeepPays(double gap, double tol) const
    {
        return gApartAlways || (gap > -kDeepGap * tol && shallow >= kTrial && 2 * shallowApart >= shallow &&
                                (deep < deepTrial || 4 * deepApart >= deep));
    }
};

// A new seed point of x, without a pair (i0 -1); null without memory.
SSI_POINT* PartPoint(const PartSeed& x)
{
    SSI_POINT* point = ESSI_NewPoint(x.uvA[0], x.uvA[1], x.uvB[0], x.uvB[1], x.point, nullptr);
    if (point)
        point->i0 = -1;
    return point;
}

// Seeds the pairs left without a seed of their own may look at together,
// for one within their grown pieces (past it they are searched in parts).
constexpr long kHeldTests = 1L << 20;

// Whether a seed of the list lies within the pair of rectA and rectB grown
// as the one-arc test grows them; each seed looked at takes one of *tests.
bool HeldSeed(const PairArcs& arcs, const double* rectA, const double* rectB, const SSI_POINT* list, long* tests)
{
    double grownA[4], grownB[4];
    arcs.Grown(0, rectA, grownA);
    arcs.Grown(1, rectB, grownB);
    for (const SSI_POINT* p = list; p && *tests > 0; p = p->next, --*tests)
        if (InRect(grownA, p->uvA) && InRect(grownB, p->uvB))
            return true;
    return false;
}

// A pair looked at again once all pairs are: its rectangles; its seed (null
// without one); the head of the list when it was looked at, before which
// its part seeds go (null: the end of the list), as they would have then;
// whether it waits for a seed within its grown pieces (a pair without a
// seed shown to hold one arc) rather than being searched in parts; and the
// first of its part seeds once linked.
struct LaterPair {
    double rectA[4], rectB[4];
    double reach; // of a look beside its seed
    SSI_POINT* seed;
    SSI_POINT* before;
    bool waits;
    SSI_POINT* first;
};

// Links node into the list at head before the node at (at its end when at
// is null).
void LinkInto(SSI_POINT** head, SSI_POINT* node, SSI_POINT* at)
{
    if (!at) {
        *head = ESSI_AppendList(*head, node);
        return;
    }
    node->next = at;
    node->prev = at->prev;
    if (at->prev)
        at->prev->next = node;
    else
        *head = node;
    at->prev = node;
}

} // namespace

void ESSI_SetPartBudgetForTests(long perPair, long base)
{
    gPartsPerPair = perPair > 0 ? perPair : kPartsPerPair;
    gPartsBase = base > 0 ? base : kPartsBase;
    gPartsGrow = perPair <= 0 && base <= 0;
}

void ssi::SetApartTestsForTests(bool all) { gApartAlways = all; }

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
    if (len >= kRegularCross) {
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

namespace {

// What the look at one patch pair found: the refined (u, v) on each surface
// and point, the pair's seed (null without one) and how it lies.
struct PairLook {
    double clampA[4], clampB[4], uvA[2], uvB[2], point[3];
    SSI_POINT* seed = nullptr;
    bool touching = false;
    bool found = true;
    bool grazing = false; // the seed's surfaces cross at less than kTouchingStart
    SeedEval seedAt;
};

// The search of ESSI_FindSeeds over the meeting patch pairs, in its steps:
// every pair looked at (last first), the pairs left for later searched in
// parts, and the seeds started.
class SeedSearch {
public:
    SeedSearch(const double* boxA, const double* boxB, const SURFACE* A, const SURFACE* B, SeedDoubts* doubts)
        : A_(A), B_(B), boxA_(boxA), boxB_(boxB), doubts_(doubts)
    {
    }
    SeedSearch(const SeedSearch&) = delete;
    SeedSearch& operator=(const SeedSearch&) = delete;
    ~SeedSearch() { ESSI_FreePointList(list_); }
    // ESSI_FindSeeds once its arguments are checked.
    int Run(SSI_SUBDIV** slotA, SSI_SUBDIV** slotB, SSI_POINT** seeds, bool* whole);

private:
    // Looks at pair k: 1, 0 on failure, kSsiIncomplete where the surfaces
    // overlap.
    int LookAtPair(long k);
    // Whether the pieces of pair k lie apart (the tests as ApartTests pays).
    bool PairApart(const SSI_PATCH* P, const SSI_PATCH* Q, const PairLook& look);
    // The pair's own seed into look: 1, 0 on failure, kSsiIncomplete.
    int PairSeed(long k, const SSI_PATCH* P, const SSI_PATCH* Q, PairLook& look);
    // The seeds beside and in parts of the pair, into extra_ or the later
    // pairs. false on failure.
    bool PairParts(const SSI_PATCH* P, const SSI_PATCH* Q, PairLook& look);
    bool LookBeside(const double* seedA, const double* seedB, const double* p, const SeedEval& at, double reach,
                    bool* missed);
    bool SearchInto(const double* rectA, const double* rectB, const SSI_POINT* own, double reach, SSI_POINT* at,
                    SSI_POINT** first);
    SSI_POINT* PlaceOf(long i) const;
    // The pairs searched in parts, then those that waited. false on failure.
    bool SearchLaterPairs();
    // Duplicates removed, the seeds started and handed to *seeds: 1, or 0.
    int Finish(SSI_POINT** seeds);
    void Push(SSI_POINT* seed)
    {
        ESSI_LinkBefore(seed, list_);
        list_ = seed;
    }

    const SURFACE* A_;
    const SURFACE* B_;
    const double* boxA_;
    const double* boxB_;
    SeedDoubts* doubts_;
    double r_[3] = {}, tol_[3] = {};
    double eps_ = 0.0, angleTol_ = 0.0;
    QvArray<MeetingPair> pairs_;
    NormalMemo memo_;
    // Last pair first: each seed goes to the head of the list. The
    // evaluations at refined seeds are kept for their start by pair, the
    // pair noted in the seed's i0 meanwhile.
    SSI_POINT* list_ = nullptr;
    QvArray<KeptEval> kept_;
    PairArcs arcs_;
    bool bounded_ = false;
    PartSearch* parts_ = nullptr;
    ApartTests* apartTests_ = nullptr;
    QvArray<PartSeed> extra_;
    QvArray<LaterPair> laterPairs_;
    bool besideMissed_ = false; // a branch beside a grazing seed was due and not found
    ContactDomains contactDomains_;
};

int SeedSearch::Run(SSI_SUBDIV** slotA, SSI_SUBDIV** slotB, SSI_POINT** seeds, bool* whole)
{
    double s[3];
    ESSI_GetSubdivTolerance(s);
    ESSI_GetTraceTolerance(r_);
    for (int e = 0; e < 3; ++e)
        tol_[e] = 5 * s[e];
    if (!*slotA && !FillSlot(A_, boxA_, tol_, slotA))
        return 0;
    if (!*slotB && !FillSlot(B_, boxB_, tol_, slotB))
        return 0;
    eps_ = ESSI_GetPointTol();
    angleTol_ = ESSI_GetAngleTol();
    // Where the spacing of doubles does not let a refinement bring the two
    // surfaces within eps, no point found could be trusted.
    for (const SSI_SUBDIV* sub : {*slotA, *slotB})
        if (!(ESSI_ReachableTol(eps_, sub->box) <= eps_ && ESSI_ReachableTol(eps_, sub->box + 3) <= eps_))
            return 0;
    // Every meeting pair is refined: skipping pairs whose box already holds a
    // seed loses a second curve through the same pair, and which pairs it
    // skips depends on the order of the search. Neighbouring pairs that
    // refine to the same seed are removed as duplicates within r0. The seeds
    // are listed in the order the subdivisions accepted their patches (A's,
    // then B's), so that which of two duplicates stays (the first) and the
    // order of the traces do not depend on how the pairs were found, nor on
    // how much of a subdivision made on demand exists.
    if (!CollectMeetingPairs(A_, slotA, B_, slotB, tol_[0], pairs_))
        return 0;
    if (!memo_.Init(pairs_.n))
        return 0;
    // A pair with a seed whose patches are not shown to meet in at most one
    // arc may hold a second curve its seed does not reach: its parts give
    // seeds of their own, listed after the pair's seed (which stays where
    // they duplicate it), without a pair (i0 -1). Where the parts do not
    // show the answer whole, *whole is cleared. Pairs whose seed touches,
    // and records without bounds of their partials, are not looked at.
    arcs_.Init(A_, boxA_, B_, boxB_);
    // Only records with bounds of their partials can show one arc.
    double partials[12];
    bounded_ = ESSI_PatchPartials(A_, boxA_, partials, partials + 6) != 0 &&
               ESSI_PatchPartials(B_, boxB_, partials, partials + 6) != 0;
    // The part pairs of all pairs together: one for every two pairs and
    // 1024, so that sheets near each other all over (whose parts the bounds
    // of the partials do not part) cost a bounded multiple of the search.
    // The floor is half the trace's deviation tolerance: a seed answers for
    // parts at the floor within that tolerance.
    PartSearch parts(A_, B_, arcs_, 0.5 * r_[0], eps_, angleTol_, pairs_.n / 2 + gPartsBase, gPartsPerPair,
                     gPartsGrow, doubts_);
    parts_ = &parts;
    ApartTests apartTests(pairs_.n);
    apartTests_ = &apartTests;
    for (long k = pairs_.n - 1; k >= 0; --k)
        if (const int rc = LookAtPair(k); rc != 1)
            return rc;
    if (!SearchLaterPairs())
        return 0;
    if (whole && (parts.Doubtful() || besideMissed_))
        *whole = false;
    return Finish(seeds);
}

bool SeedSearch::PairApart(const SSI_PATCH* P, const SSI_PATCH* Q, const PairLook& look)
{
    ApartTests& tests = *apartTests_;
    const double gap = BoxGap(P->box, Q->box);
    if (gap > -kApartGap * tol_[0]) {
        const bool apart = PiecesApart(memo_, A_, look.clampA, B_, look.clampB, 0.01 * eps_, false, P, Q);
        ++tests.shallow;
        tests.shallowApart += apart ? 1 : 0;
        return apart;
    }
    if (memo_.plainBound && tests.DeepPays(gap, tol_[0])) {
        const bool apart = PiecesApart(memo_, A_, look.clampA, B_, look.clampB, 0.01 * eps_, true, P, Q);
        ++tests.deep;
        tests.deepApart += apart ? 1 : 0;
        return apart;
    }
    return false;
}

int SeedSearch::LookAtPair(long k)
{
    const SSI_PATCH* P = pairs_.at[k].P;
    const SSI_PATCH* Q = pairs_.at[k].Q;
    PairLook look;
    PatchUVBox(P, look.clampA);
    PatchUVBox(Q, look.clampB);
    look.uvA[0] = 0.5 * (look.clampA[0] + look.clampA[2]);
    look.uvA[1] = 0.5 * (look.clampA[1] + look.clampA[3]);
    look.uvB[0] = 0.5 * (look.clampB[0] + look.clampB[2]);
    look.uvB[1] = 0.5 * (look.clampB[1] + look.clampB[3]);
    // Pieces that lie apart have no seed to refine, nor a contact.
    if (PairApart(P, Q, look))
        return 1;
    // The pair's own seed, then the seeds of its parts where the pair
    // is not shown to hold at most one arc and its surfaces cross at
    // its seed by kTouchingStart at least (closer to touching it is
    // left to the touching search, not certified).
    if (const int rc = PairSeed(k, P, Q, look); rc != 1)
        return rc;
    if (!PairParts(P, Q, look)) {
        ESSI_FreePoint(look.seed);
        return 0;
    }
    for (long e = extra_.n - 1; e >= 0; --e) {
        SSI_POINT* part = PartPoint(extra_.at[e]);
        if (!part) {
            ESSI_FreePoint(look.seed);
            return 0;
        }
        Push(part);
    }
    if (look.seed)
        Push(look.seed);
    return 1;
}

int SeedSearch::PairSeed(long k, const SSI_PATCH* P, const SSI_PATCH* Q, PairLook& look)
{
    double stopCross = -1.0;
    SeedEval last;
    bool evaluated = false; // last holds the evaluation at the seed's (u, v)
    double* uvA = look.uvA;
    double* uvB = look.uvB;
    if (RefineSeed(A_, look.clampB, uvB, 0.01 * eps_, angleTol_, B_, look.clampA, uvA, look.point, &stopCross,
                   &last, &memo_) == 1) {
        const double refinedA[2] = {uvA[0], uvA[1]}, refinedB[2] = {uvB[0], uvB[1]};
        NearContact(A_, B_, uvA, uvB, look.point, last);
        evaluated = last.known && std::memcmp(refinedA, uvA, sizeof refinedA) == 0 &&
                    std::memcmp(refinedB, uvB, sizeof refinedB) == 0;
    } else {
        // Given up where the surfaces cross at less than kTouchingStart:
        // as close to touching as a seed there.
        const double cross = stopCross >= 0.0 ? stopCross : last.known ? Crossing(last) : -1.0;
        const bool grazing = cross >= 0.0 && cross < kTouchingStart;
        look.found = TouchingSeed(A_, look.clampA, B_, look.clampB, uvA, uvB, look.point, stopCross, last,
                                  contactDomains_);
        look.touching = look.found || grazing;
    }
    if (!look.found)
        return 1;
    SeedEval at;
    if (EvalSeed(A_, uvA, B_, uvB, evaluated ? last : SeedEval{}, at)) {
        if (SheetsOverlap(A_, P, B_, boxB_, uvB, at) || SheetsOverlap(B_, Q, A_, boxA_, uvA, at))
            return kSsiIncomplete;
        const double cross = Crossing(at);
        if (cross < kTouchingStart) {
            look.touching = true;
            parts_->NoteTouch(uvA, uvB);
        }
        // A regular seed (a tangent to trace) where the surfaces
        // cross at less than kTouchingStart, or at less than their
        // normals turn against each other over the pair's patches
        // and as far again: there a second branch, where they cross
        // the other way, can lie within a patch or two of the seed's
        // curve, in pairs whose own refinements overshoot it from
        // either side.
        look.grazing = cross >= kRegularCross &&
                       (cross < kTouchingStart || cross < 2.0 * (NormalTurn(P) + NormalTurn(Q)));
        look.seedAt = at;
    }
    look.seed = ESSI_NewPoint(uvA[0], uvA[1], uvB[0], uvB[1], look.point, nullptr);
    if (look.seed)
        look.seed->i0 = static_cast<int>(k);
    if (!look.seed || (evaluated && !kept_.Push({k, last}))) {
        ESSI_FreePoint(look.seed);
        look.seed = nullptr;
        return 0;
    }
    return 1;
}

bool SeedSearch::PairParts(const SSI_PATCH* P, const SSI_PATCH* Q, PairLook& look)
{
    extra_.n = 0;
    // The touching search leaves no part search to a pair whose seed
    // grazes: a second branch beside the seed's curve is looked for
    // across it. One due there and not found leaves the answer not shown
    // whole. Above kTouchingStart the look reaches past the pair's
    // patches to the next ones, which hold the pairs that overshoot it.
    // (Made where needed: most pairs need it not.)
    auto reachOf = [P, Q] { return std::min(PatchDiagonal(P), PatchDiagonal(Q)); };
    bool missed = false;
    if (look.grazing &&
        !LookBeside(look.uvA, look.uvB, look.point, look.seedAt, (look.touching ? 1.0 : 2.0) * reachOf(), &missed))
        return false;
    besideMissed_ = besideMissed_ || missed;
    // A pair without a seed is refined again within the pair grown as the
    // one-arc test grows it: a common point may lie just past an edge of
    // its patches, or in a sliver of them that the refinement from their
    // centres does not reach (a branch cutting a corner of a patch at a
    // corner of the domain). Where that refinement ends where the surfaces
    // cross at less than kTouchingStart, the pair is left to the touching
    // search, as a pair whose seed touches is; where it finds no common
    // point in the pair and the pair's pieces lie apart, the pair holds
    // none. Every other pair without a seed is searched below (in parts
    // where it is not shown to hold one arc), so that a branch no
    // refinement reached is found or the answer is not shown whole. (The
    // pieces' own enclosures decide, as the seed search's pruning would, so
    // that the answer does not depend on that pruning.)
    const double* clampA = look.clampA;
    const double* clampB = look.clampB;
    PartSeed grown;
    bool refined = false;
    bool touching = look.touching;
    if (bounded_ && !touching && !look.found) {
        double cross = -1.0;
        // Its first steps are the first refinement's, from the memo.
        const bool near = parts_->Refine(clampA, clampB, true, grown, &cross, &memo_);
        refined = near && InRect(clampA, grown.uvA) && InRect(clampB, grown.uvB);
        touching = (cross >= 0.0 && cross < kTouchingStart) ||
                   (!refined && parts_->Apart(clampA, clampB, memo_, P, Q));
    }
    if (!bounded_ || touching)
        return true;
    // A pair shown to hold one arc answers for it with its seed, or
    // without one, with a seed of the pair refined within the grown
    // pair. Past the budget the seeds found so far are kept, and the
    // answer is not shown whole.
    // Pieces whose common points are shown to be ordered along a
    // parameter (PairArcs::Blame: only the edges of a parameter that
    // does not order them meet the other piece) hold no two curves
    // side by side; they are taken as one arc.
    bool ok = true;
    const bool one = arcs_.Patches(P, Q, &ok) || arcs_.Blame() != 0;
    if (ok && one && refined && !extra_.Push(grown))
        ok = false;
    // A pair without a seed of its own shown to hold one arc waits
    // for the seeds of all pairs: one within its grown pieces lies
    // on its one arc, which holds every common point of the pair (as
    // with a part); else its parts are searched then.
    // Any other pair not shown to hold one arc is searched in parts
    // once all pairs are looked at, so that the touching points of
    // every pair are known then; its part seeds go where they would
    // have gone (right after its seed).
    if (ok && ((one && !look.found && extra_.n == 0) || !one)) {
        LaterPair later;
        std::memcpy(later.rectA, clampA, sizeof later.rectA);
        std::memcpy(later.rectB, clampB, sizeof later.rectB);
        later.seed = look.seed;
        later.reach = reachOf();
        later.before = list_;
        later.waits = one;
        later.first = nullptr;
        ok = laterPairs_.Push(later);
    }
    return ok;
}

// The branch beside the curve of a seed (its parameters and point; at:
// the evaluation there) within reach of it (the smaller patch's
// diagonal, as it crosses both patches of the pair, or twice that),
// looked for across the curve and added to extra_; *missed where one is
// due and not found (noted among the doubts). false without memory.
bool SeedSearch::LookBeside(const double* seedA, const double* seedB, const double* p, const SeedEval& at,
                            double reach, bool* missed)
{
    const BranchPoint from{{seedA[0], seedA[1]}, {seedB[0], seedB[1]}, {p[0], p[1], p[2]}};
    BranchPoint beside;
    const Beside got = BranchBeside(A_, B_, from, at, reach, &beside);
    *missed = got == Beside::kMissed;
    if (*missed && doubts_ && !doubts_->Beside(p, reach))
        return false;
    return got != Beside::kFound || extra_.Push(beside);
}

// The part seeds of the pair of rectA and rectB (own: its seed), linked
// in their order before the node at (at the end when null), the first
// of them into *first when there are any; false on failure. A pair with
// a seed whose parts are left to the touching search, or exceed their
// budget (two branches close together, crossing at small angles, do
// either), has a branch beside its seed looked for across its curve as
// a grazing seed has.
bool SeedSearch::SearchInto(const double* rectA, const double* rectB, const SSI_POINT* own, double reach,
                            SSI_POINT* at, SSI_POINT** first)
{
    extra_.n = 0;
    bool tooMany = false;
    if (!parts_->Seeds(rectA, rectB, own, extra_, &tooMany) && !tooMany)
        return false;
    SeedEval ownAt;
    bool missed = false;
    if (own && (tooMany || parts_->Touched()) && EvalSeed(A_, own->uvA, B_, own->uvB, SeedEval{}, ownAt) &&
        Crossing(ownAt) >= kRegularCross && !LookBeside(own->uvA, own->uvB, own->p, ownAt, reach, &missed))
        return false;
    besideMissed_ = besideMissed_ || missed;
    for (long e = 0; e < extra_.n; ++e) {
        SSI_POINT* part = PartPoint(extra_.at[e]);
        if (!part)
            return false;
        LinkInto(&list_, part, at);
        if (e == 0)
            *first = part;
    }
    return true;
}

// Where the part seeds of pair i go: after its seed; else before the
// first part seed of the nearest pair before it that went before the
// same node, which pairs looked at later went in front of; else before
// that node.
SSI_POINT* SeedSearch::PlaceOf(long i) const
{
    const LaterPair& later = laterPairs_.at[i];
    if (later.seed)
        return later.seed->next;
    for (long j = i - 1; j >= 0 && laterPairs_.at[j].before == later.before; --j)
        if (!laterPairs_.at[j].seed && laterPairs_.at[j].first)
            return laterPairs_.at[j].first;
    return later.before;
}

bool SeedSearch::SearchLaterPairs()
{
    // The pairs searched in parts first, in the order they were looked at,
    // then the pairs that waited: each of those finds the seeds of all
    // others in the list.
    for (long i = 0; i < laterPairs_.n; ++i) {
        LaterPair& later = laterPairs_.at[i];
        if (!later.waits && !SearchInto(later.rectA, later.rectB, later.seed, later.reach, PlaceOf(i), &later.first))
            return false;
    }
    long tests = kHeldTests;
    for (long i = 0; i < laterPairs_.n; ++i) {
        LaterPair& later = laterPairs_.at[i];
        if (!later.waits || HeldSeed(arcs_, later.rectA, later.rectB, list_, &tests))
            continue;
        if (!SearchInto(later.rectA, later.rectB, nullptr, later.reach, PlaceOf(i), &later.first))
            return false;
    }
    return true;
}

int SeedSearch::Finish(SSI_POINT** seeds)
{
    ESSI_RemoveDuplicates(&list_, r_[0]);
    double openA[4], openB[4];
    if (ESSI_PeriodicBox(A_, boxA_, openA) != 1 || ESSI_PeriodicBox(B_, boxB_, openB) != 1)
        return 0;
    auto inside = [](const double* box, const double* uv) {
        return uv[0] >= box[0] - 1e-12 && uv[0] <= box[2] + 1e-12 && uv[1] >= box[1] - 1e-12 &&
               uv[1] <= box[3] + 1e-12;
    };
    // The list runs by pair upwards, kept downwards.
    long at = kept_.n;
    const SeedEval none{};
    for (SSI_POINT* p = list_; p;) {
        SSI_POINT* next = p->next;
        while (at > 0 && kept_.at[at - 1].pair < p->i0)
            --at;
        const SeedEval& known = at > 0 && kept_.at[at - 1].pair == p->i0 ? kept_.at[at - 1].at : none;
        if (!inside(openA, p->uvA) || !inside(openB, p->uvB)) {
            list_ = ESSI_UnlinkPoint(list_, p);
            ESSI_FreePoint(p);
        } else if (StartSeed(&list_, r_, A_, B_, p, known) != 1) {
            return 0;
        }
        p = next;
    }
    // A tangential seed whose branch leaves the domain at once is no branch
    // (the copies for second branches sit at the head of the list).
    for (SSI_POINT* p = list_; p;) {
        SSI_POINT* next = p->next;
        p->i0 = 0;
        if (p->flag == 1 && V3D_Len(p->tan) > 0.0 && BranchLeavesAtOnce(A_, openA, B_, openB, p, r_[0])) {
            list_ = ESSI_UnlinkPoint(list_, p);
            ESSI_FreePoint(p);
        }
        p = next;
    }
    *seeds = list_;
    list_ = nullptr;
    return 1;
}

} // namespace

int ESSI_FindSeeds(const double* boxA, const double* boxB, const SURFACE* A, SSI_SUBDIV** slotA, const SURFACE* B,
                   SSI_SUBDIV** slotB, SSI_POINT** seeds, bool* whole, SeedDoubts* doubts)
{
    if (!boxA || !boxB || !A || !B || !slotA || !slotB || !seeds)
        return 0;
    *seeds = nullptr;
    if (whole)
        *whole = true;
    SeedSearch search(boxA, boxB, A, B, doubts);
    return search.Run(slotA, slotB, seeds, whole);
}
