// CEdInterCurve's near points: where the curve passes within a rounding of
// another curve, a trim bound or itself without crossing it, and the clusters
// of near places that give one point each.
#include "toolpath/surfkernel/EdInterCurve.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Line3D.h"
#include "framework/numerak/Point2D.h"
#include "toolpath/surfkernel/BoundEdge.h"
#include "toolpath/surfkernel/EdInterPairs.h"
#include "toolpath/surfkernel/EdInterShared.h"
#include "toolpath/surfkernel/EdTrimBound.h"
#include "toolpath/surfkernel/EdTrimLoop.h"
#include "toolpath/surfkernel/EdTrimSurf.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

using namespace edinter;

namespace {

constexpr double kNearBoxTol = 0.1;
constexpr double kNearFar = 100000.0;
constexpr int kClusterReach = 2;         // pairs whose indices differ by at most this cluster
// A bound's edge is followed within this share of the near distance: the measured
// distances lie within a hundredth of the threshold of the distances to the edge.
constexpr double kEdgeFollowShare = 0.01;

// The near pairs of segment sigma (s0-s1, index i) of this curve and segment tau (t0-t1,
// index j) of the other polyline: the other's ends projected onto sigma, then sigma's ends
// onto tau, each kept when its foot lies on the segment; recorded when keep(dist).
template <class Keep1, class Keep2>
void RecordSegmentPairs(const double* s0, const double* s1, int i, const double* t0, const double* t1, int j,
                        Keep1 keepFirst, Keep2 keepSecond, NearPair base, std::vector<NearPair>& pairs)
{
    auto project = [](const double* p, const double* a, const double* b, double& best, double& bestParam) {
        double foot[3], param = 0.0;
        if (L3D_PrjPntEx2(p, a, b, foot, &param) != 1 || param < 0.0 || param > 1.0) return false;
        const double d = P3D_Dist(p, foot);
        if (!(d < best)) return false;
        best = d, bestParam = param;
        return true;
    };
    double best = kNearFar, param = 0.0;
    int end = -1;
    if (project(t0, s0, s1, best, param)) end = j;
    if (project(t1, s0, s1, best, param)) end = j + 1;
    if (end >= 0 && keepFirst(best)) {
        NearPair p = base;
        p.index = i, p.param = param, p.otherIndex = end, p.otherParam = 0.0, p.dist = best, p.mark = 0;
        pairs.push_back(p);
    }
    best = kNearFar, end = -1;
    if (project(s0, t0, t1, best, param)) end = i;
    if (project(s1, t0, t1, best, param)) end = i + 1;
    if (end >= 0 && keepSecond(best)) {
        NearPair p = base;
        p.index = end, p.param = 0.0, p.otherIndex = j, p.otherParam = param, p.dist = best, p.mark = 0;
        pairs.push_back(p);
    }
}

// Where a place on segment j of a bound's edge (param along it, 0 at point j) lies
// on the bound: its segment index and fraction there.
std::pair<int, double> BoundPosition(const std::vector<EdgePoint>& edge, int j, double param)
{
    const EdgePoint& e0 = edge[j];
    if (param <= 0.0 || j + 1 >= static_cast<int>(edge.size())) return {e0.seg, e0.frac};
    const EdgePoint& e1 = edge[j + 1];
    const double f1 = e1.seg == e0.seg ? e1.frac : 1.0;
    return {e0.seg, e0.frac + param * (f1 - e0.frac)};
}

}  // namespace

// ---- near pairs and clusters ----

void InitNearPair(NearPair& pair) { pair = NearPair{}; }

std::vector<std::size_t> NearPairOrder(const std::vector<NearPair>& pairs)
{
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(pairs[a].index, pairs[a].otherIndex) < std::pair(pairs[b].index, pairs[b].otherIndex);
    });
    return order;
}

void CollectNearCluster(std::vector<NearPair>& pairs, const std::vector<std::size_t>& byIndex, std::size_t start,
                        std::vector<std::size_t>& cluster)
{
    cluster.clear();
    if (start >= pairs.size() || pairs[start].mark != 0) return;
    pairs[start].mark = 2;
    cluster.push_back(start);
    // Depth first through the pairs whose two indices each lie within reach of a
    // member's: the index-sorted order finds them by binary search.
    std::vector<std::size_t> stack{start};
    while (!stack.empty()) {
        const NearPair m = pairs[stack.back()];
        stack.pop_back();
        for (int di = -kClusterReach; di <= kClusterReach; ++di) {
            const std::pair<int, int> lo(m.index + di, m.otherIndex - kClusterReach);
            auto it = std::lower_bound(byIndex.begin(), byIndex.end(), lo, [&](std::size_t k, const std::pair<int, int>& key) {
                return std::pair(pairs[k].index, pairs[k].otherIndex) < key;
            });
            for (; it != byIndex.end() && pairs[*it].index == m.index + di &&
                   pairs[*it].otherIndex <= m.otherIndex + kClusterReach;
                 ++it)
                if (pairs[*it].mark == 0) {
                    pairs[*it].mark = 2;
                    cluster.push_back(*it);
                    stack.push_back(*it);
                }
        }
    }
}

std::vector<std::size_t> NearClusterRepresentatives(std::vector<NearPair>& pairs)
{
    const std::vector<std::size_t> byIndex = NearPairOrder(pairs);
    std::vector<std::size_t> reps, cluster;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].mark != 0) continue;
        CollectNearCluster(pairs, byIndex, k, cluster);
        std::size_t best = cluster.front();
        for (const std::size_t c : cluster)
            if (pairs[c].dist < pairs[best].dist || (pairs[c].dist == pairs[best].dist && c < best)) best = c;
        reps.push_back(best);
    }
    return reps;
}

int CEdInterCurve::CreateNearPoint(CEdInterCurve* other, double)
{
    if (other == nullptr || other == this || pts == nullptr || other->pts == nullptr) return 0;
    CEdTrimSurf* E = nullptr;
    int k = kCoordA;
    bool both = false;
    if (surfA != nullptr && surfA == other->surfA) {
        E = surfA, k = kCoordA, both = surfB == other->surfB;
    } else if (surfA != nullptr && surfA == other->surfB) {
        E = surfA, k = kCoordA, both = other->surfA == surfB;
    } else if (other->surfA != nullptr && other->surfA == surfB) {
        E = surfB, k = kCoordB, both = surfA == other->surfB;
    } else if (surfB != nullptr && surfB == other->surfB) {
        E = surfB, k = kCoordB, both = surfA == other->surfA;
    } else {
        return 0;
    }
    const CEdTrimSurf* mine = E == surfA ? surfB : surfA;
    const int flag = both && mine != nullptr ? IP_NEAR_BOTH : IP_NEAR_ONE;
    if (!HasSurface(E)) return 0;
    const double d = E->GetMinCloseTol();
    BOX3<double> ownBox, otherBox;
    ownBox.Init(minBox, maxBox);
    otherBox.Init(other->minBox, other->maxBox);
    if (!BOX3D_IsInt(&ownBox, &otherBox, kNearBoxTol)) return 0;

    std::vector<NearPair> pairs;
    NearPair base;
    base.curve = this;
    base.other = other;
    std::vector<BOX3<double>> ownLocal, theirLocal;
    const auto& own = SegmentCache::Boxes3(*this, ownLocal);
    const auto& theirs = SegmentCache::Boxes3(*other, theirLocal);
    std::vector<std::pair<int, int>> cand = NearSegmentPairs(theirs, own, kNearBoxTol);  // (j, i): j outer
    auto below = [d](double dist) { return dist < d; };
    for (const auto& [j, i] : cand)
        RecordSegmentPairs(pts[i], pts[i + 1], i, other->pts[j], other->pts[j + 1], j, below, below, base, pairs);

    int added = 0;
    for (const std::size_t r : NearClusterRepresentatives(pairs)) {
        const NearPair& np = pairs[r];
        double a[7], b[7];
        PolylineAt(&pts[0][0], 7, nLast, np.index, np.param, 7, a);
        PolylineAt(&other->pts[0][0], 7, other->nLast, np.otherIndex, np.otherParam, 7, b);
        for (int c = 0; c < 3; ++c) a[c] = b[c] = 0.5 * (a[c] + b[c]);
        if (E->IsPointIn(a + k) == 1) continue;  // outside the shared trimmed surface
        auto* p = new CEdInterPoint;
        p->Set(a), p->t = np.index + np.param, p->flags = flag, p->surf = E;
        auto* q = new CEdInterPoint;
        q->Set(b), q->t = np.otherIndex + np.otherParam, q->flags = flag, q->surf = E;
        AddNewPoint(p);
        other->AddNewPoint(q);
        added = 1;
    }
    return added;
}

const std::vector<EdgePoint>* CEdInterCurve::NearBoundEdge(CEdTrimLoop* loop, CEdTrimBound* bound, double& d)
{
    if (loop == nullptr || bound == nullptr || loop->owner == nullptr || pts == nullptr || bound->pts == nullptr ||
        bound->nLast < 1)
        return nullptr;
    CEdTrimSurf* E = loop->owner;
    if ((E != surfA && E != surfB) || !HasSurface(E)) return nullptr;
    if (bound->worldPts == nullptr) bound->CalWorldPoint(E->surf);
    if (bound->worldPts == nullptr) return nullptr;
    d = E->GetMinCloseTol();
    // Distances to the bound are measured to its edge on the surface, not to the
    // chords between its world points: where the surface bends across a segment
    // the chord lies away from the edge, and a curve ending on the edge a rounding
    // short of the bound would find no near point and leave the surface unsplit.
    const std::vector<EdgePoint>& edge = bound->Edge(E->surf, kEdgeFollowShare * d);
    return edge.size() < 2 ? nullptr : &edge;
}

void CEdInterCurve::AddBoundNearPoint(CEdTrimSurf* E, CEdTrimBound* bound, std::pair<int, double> at, int index,
                                      double param)
{
    double uvt[3];
    PolylineAt(bound->pts, 3, bound->nLast, at.first, at.second, 2, uvt);
    uvt[2] = at.first + at.second;
    bound->AddIntPoint(uvt);
    auto* p = new CEdInterPoint;
    double c[7];
    PolylineAt(&pts[0][0], 7, nLast, index, param, 7, c);
    p->Set(c), p->t = index + param, p->flags = IP_NEAR_BOTH, p->surf = E;
    AddNewPoint(p);
}

int CEdInterCurve::CreateNearPoint(CEdTrimLoop* loop, CEdTrimBound* bound)
{
    double d = 0.0;
    const std::vector<EdgePoint>* found = NearBoundEdge(loop, bound, d);
    if (found == nullptr) return 0;
    const std::vector<EdgePoint>& edge = *found;
    const int edgeLast = static_cast<int>(edge.size()) - 1;
    std::vector<BOX3<double>> theirs;
    theirs.reserve(edge.size() - 1);
    BOX3<double> edgeBox, ownBox;
    edgeBox.InitEmpty();
    for (int j = 0; j <= edgeLast; ++j) {
        edgeBox.Extend(edge[j].xyz);
        if (j < edgeLast) theirs.push_back(SegmentBox3(edge[j].xyz, edge[j + 1].xyz));
    }
    ownBox.Init(minBox, maxBox);
    if (!BOX3D_IsInt(&ownBox, &edgeBox, kNearBoxTol)) return 0;

    std::vector<NearPair> pairs;
    NearPair base;
    base.curve = this;
    base.other = bound;
    std::vector<BOX3<double>> ownLocal;
    const auto& own = SegmentCache::Boxes3(*this, ownLocal);
    for (const auto& [j, i] : NearSegmentPairs(theirs, own, kNearBoxTol)) {
        const size_t from = pairs.size();
        RecordSegmentPairs(
            pts[i], pts[i + 1], i, edge[j].xyz, edge[j + 1].xyz, j, [d](double dist) { return dist <= d; },
            [d](double dist) { return dist < d; }, base, pairs);
        // Edge positions to bound positions (segment and fraction): the clusters and
        // the near points are the bound's.
        for (size_t k = from; k < pairs.size(); ++k) {
            NearPair& p = pairs[k];
            std::tie(p.otherIndex, p.otherParam) =
                BoundPosition(edge, p.otherIndex, p.otherIndex == j ? p.otherParam : 0.0);
        }
    }

    int added = 0;
    for (const std::size_t r : NearClusterRepresentatives(pairs)) {
        const NearPair& np = pairs[r];
        AddBoundNearPoint(loop->owner, bound, {np.otherIndex, np.otherParam}, np.index, np.param);
        added = 1;
    }
    return added;
}

int CEdInterCurve::NearBoundEnds(CEdTrimLoop* loop, CEdTrimBound* bound)
{
    double d = 0.0;
    const std::vector<EdgePoint>* found = NearBoundEdge(loop, bound, d);
    if (found == nullptr) return 0;
    const std::vector<EdgePoint>& edge = *found;
    CEdTrimSurf* E = loop->owner;
    int added = 0;
    for (const int end : {0, nLast}) {
        const double* X = pts[end];
        // A crossing or near point of a bound at the end closes the curve's piece
        // there already: a second point a rounding away would only add a sliver.
        bool closed = false;
        for (const CEdInterPoint* q = pointHead; q && !closed; q = q->next) {
            const double Q[3] = {q->x, q->y, q->z};
            closed = (q->flags & (IP_BOUND_A | IP_BOUND_B | IP_NEAR_BOTH)) != 0 && q->surf == E && P3D_Dist(Q, X) <= d;
        }
        if (closed) continue;
        // The end's nearest place on the edge, at its vertices or the feet on its chords.
        double best = kNearFar, bestParam = 0.0;
        int bestSeg = -1;
        for (int j = 0; j + 1 < static_cast<int>(edge.size()); ++j) {
            double foot[3], t = 0.0;
            if (L3D_PrjPntEx2(X, edge[j].xyz, edge[j + 1].xyz, foot, &t) != 1) t = 0.0;
            t = std::clamp(t, 0.0, 1.0);
            Lerp(edge[j].xyz, edge[j + 1].xyz, t, 3, foot);
            const double dist = P3D_Dist(X, foot);
            if (dist < best) best = dist, bestSeg = j, bestParam = t;
        }
        if (bestSeg < 0 || best > d) continue;
        AddBoundNearPoint(E, bound, BoundPosition(edge, bestSeg, bestParam), end, 0.0);
        added = 1;
    }
    return added;
}

int CEdInterCurve::InterOrNearBound(CEdTrimLoop* loop, CEdTrimBound* bound)
{
    if (InterWithBound(loop, bound) == 0) return CreateNearPoint(loop, bound);
    NearBoundEnds(loop, bound);
    return 1;
}

int CEdInterCurve::CreateNearPoint()
{
    if (pts == nullptr || nLast < 2) return 0;
    std::vector<double> cumLocal;
    std::vector<BOX3<double>> boxLocal;
    const std::vector<double>& cum = SegmentCache::Lengths(*this, cumLocal);
    return NearSelf(cum, SelfNearPairs(cum, SegmentCache::Boxes3(*this, boxLocal)));
}

void CEdInterCurve::InterOrNearSelf()
{
    if (pts == nullptr || nLast < 2) return;
    std::vector<double> cumLocal;
    std::vector<BOX3<double>> boxLocal;
    const std::vector<double>& cum = SegmentCache::Lengths(*this, cumLocal);
    std::vector<std::pair<int, int>> cross, near;
    if (!SelfPairsBothAlong(cum, pts, nLast, cross, near))
        SelfPairsBoth(cum, SegmentCache::Boxes3(*this, boxLocal), cross, near);
    if (!CrossSelf(cross)) NearSelf(cum, near);
}

int CEdInterCurve::NearSelf(const std::vector<double>& cum, const std::vector<std::pair<int, int>>& cand)
{
    std::vector<NearPair> pairs;
    NearPair base;
    base.curve = this;
    base.other = this;
    NearPair best;
    int bestOf = -1;
    for (const auto& [i, j] : cand) {
        if (i != bestOf) bestOf = i, best = base, best.dist = kNearFar;
        const double L = ArcBetween(cum, i, j);
        bool improved = false;
        auto offer = [&](int ia, double pa, int ib, double pb, double dist) {
            if (dist < best.dist && L > kSelfMinArc) {
                best.index = ia, best.param = pa, best.otherIndex = ib, best.otherParam = pb, best.dist = dist;
                improved = true;
            }
        };
        // Ends of segment j onto segment i, then ends of segment i onto segment j.
        for (int e = 0; e < 2; ++e) {
            const double* p = pts[j + e];
            double foot[3], t = 0.0;
            if (L3D_PrjPntEx2(p, pts[i], pts[i + 1], foot, &t) == 1 && t >= 0.0 && t <= 1.0) {
                offer(i, t, j + e, 0.0, P3D_Dist(p, foot));
            } else {
                offer(i, 0.0, j + e, 0.0, P3D_Dist(p, pts[i]));
                offer(i + 1, 0.0, j + e, 0.0, P3D_Dist(p, pts[i + 1]));
            }
        }
        for (int e = 0; e < 2; ++e) {
            const double* p = pts[i + e];
            double foot[3], t = 0.0;
            if (L3D_PrjPntEx2(p, pts[j], pts[j + 1], foot, &t) == 1 && t >= 0.0 && t <= 1.0) {
                offer(i + e, 0.0, j, t, P3D_Dist(p, foot));
            } else {
                offer(i + e, 0.0, j, 0.0, P3D_Dist(p, pts[j]));
                offer(i + e, 0.0, j + 1, 0.0, P3D_Dist(p, pts[j + 1]));
            }
        }
        // An unchanged best would only be recorded again, in the same cluster.
        if (improved && best.dist <= kSelfNearTol) {
            best.mark = 0;
            pairs.push_back(best);
        }
    }

    int added = 0;
    for (const std::size_t r : NearClusterRepresentatives(pairs)) {
        const NearPair& np = pairs[r];
        for (const auto& [index, param] : {std::pair(np.index, np.param), std::pair(np.otherIndex, np.otherParam)}) {
            auto* p = new CEdInterPoint;
            double c[7];
            PolylineAt(&pts[0][0], 7, nLast, index, param, 7, c);
            p->Set(c), p->t = index + param, p->flags = IP_SELF;
            AddNewPoint(p);
        }
        selfCrossed = 1;
        added = 1;
    }
    return added;
}

