// Radial (emit) pocketing: rays from a centre clipped by the region, cut one by one or
// linked through a small centre circle and along the boundary.
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/PathGuard.h"
#include "toolpath/contours/SmartLPoint.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kCentreRadius = 0.01;
constexpr double kRayReach = 2.0;
constexpr double kParamLow = -1e-6;
constexpr double kParamHigh = 1.000001;
// Longest boundary run between two rays of one connected curve.
constexpr double kMaxRadialLink = 20.0;
// Rays beyond this count are not cut (a step angle far below any machining use).
constexpr double kMaxRays = 1e7;
// Crossings of one ray this near each other are one place.
constexpr double kSamePlace = 1e-6;
// How far a ray with an odd count of crossings is turned at its far end.
constexpr double kRayNudge = 0.0001;

struct Crossing {
    double p[2];
    double param;
    CSmartSect* sect;
};

CSmartLPoint* Unused(CSmartLPoint* p) { return p && p->kind != scanpt::kUsed ? p : nullptr; }

// The crossings of rays from the centre with a region, in order along each ray: one per
// place where the contour passes a vertex on the ray, none where it touches the ray.
class RayCrossings {
public:
    // `circle`, when not null, is the centre circle the crossing at the centre lies on.
    RayCrossings(CSmartLoop& region, const double* c, double reach, bool inside, CSmartArc* circle)
        : m_region(region), m_c(c), m_L(reach), m_inside(inside), m_circle(circle),
          m_room(2 * RegionSectionCount(&region) + 8), m_buf(2 * std::size_t(m_room)), m_sects(m_room), m_keys(m_room + 1)
    {
    }

    // The crossings of the ray at angle a inside its reach.
    const std::vector<Crossing>& Find(double a)
    {
        const double* c = m_c;
        auto* xy = reinterpret_cast<double(*)[2]>(m_buf.data());
        const double e[2] = {c[0] + m_L * std::cos(a), c[1] + m_L * std::sin(a)};
        const double along[2] = {std::cos(a), std::sin(a)};
        unsigned k = m_region.GetLineInt(c, e, xy, m_sects.data(), m_room);
        const int axis = std::fabs(e[0] - c[0]) >= std::fabs(e[1] - c[1]) ? 0 : 1;
        unsigned m = 0;
        for (unsigned j = 0; j < k; ++j) {
            const double t = (xy[j][axis] - c[axis]) / (e[axis] - c[axis]);
            if (t >= kParamLow && t <= kParamHigh) {
                xy[m][0] = xy[j][0];
                xy[m][1] = xy[j][1];
                m_sects[m] = m_sects[j];
                m_keys[m] = t * m_L;
                ++m;
            }
        }
        CSmartLoop::SortLineCrossings(along, m_keys.data(), xy, m_sects.data(), m, kSamePlace);
        m_xs.clear();
        if (m_inside)
            m_xs.push_back({{c[0], c[1]}, 0.0, m_circle});
        // A centre on an island's contour (inside the region) is met there by the ray as
        // well: one place, when the ray leaves it into the region (leaving into the
        // island, the ray crosses that contour once more and the count is even).
        bool atCentre = m_inside && m % 2 == 0;
        for (unsigned j = 0; j < m; ++j) {
            if (atCentre && std::fabs(m_keys[j]) < kSamePlace) {
                atCentre = false;
                continue;
            }
            m_xs.push_back({{xy[j][0], xy[j][1]}, m_keys[j] / m_L, m_sects[j]});
        }
        std::stable_sort(m_xs.begin(), m_xs.end(), [](const Crossing& u, const Crossing& v) { return u.param < v.param; });
        return m_xs;
    }

private:
    CSmartLoop& m_region;
    const double* m_c;
    double m_L;
    bool m_inside;
    CSmartArc* m_circle;
    unsigned m_room;
    std::vector<double> m_buf;
    std::vector<CSmartSect*> m_sects;
    std::vector<double> m_keys;
    std::vector<Crossing> m_xs;
};

// The inside spans of one ray as separate moves, outward or inward, outer spans first
// when inward.
void AppendOpenRay(const std::vector<Crossing>& xs, bool outward, CPathCombine& out)
{
    const std::size_t pairs = xs.size() / 2;
    for (std::size_t q = 0; q < pairs; ++q) {
        const std::size_t j = outward ? 2 * q : 2 * (pairs - 1 - q);
        const Crossing& in = xs[j];
        const Crossing& outer = xs[j + 1];
        const double pi[3] = {in.p[0], in.p[1], 0}, po[3] = {outer.p[0], outer.p[1], 0};
        PathCombineAppend(outward ? new CPathLine3D(pi, po) : new CPathLine3D(po, pi), &out);
    }
}

// The point a linked run goes on to from the span end Q: through the centre circle to
// its neighbour there, or along the boundary (no farther than kMaxRadialLink) to the
// neighbour of smaller ray number above Q's, whose run is added to `curve`. Null where
// the run ends.
CSmartLPoint* NextRadialStart(CSmartLPoint* Q, const CSmartArc* circle, CSmartCurve& curve)
{
    if (Q->sect == circle) {
        for (CSmartPoint* q : {Q->prev, Q->next}) {
            auto* cand = Unused(static_cast<CSmartLPoint*>(q));
            if (cand && cand->lineId > Q->lineId)
                return cand;
        }
        return nullptr;
    }
    CSmartLPoint *pp = nullptr, *pn = nullptr, *N = nullptr;
    double dPrev = 0, dNext = 0;
    Q->GetNPrevPoint(pp, dPrev, nullptr, 0);
    Q->GetNNextPoint(pn, dNext, nullptr, 0);
    bool back = false;
    if (pp && pn) {
        if (dPrev > kMaxRadialLink && dNext > kMaxRadialLink)
            return nullptr;
        const bool okPrev = pp->lineId > Q->lineId && dPrev < kMaxRadialLink;
        const bool okNext = pn->lineId > Q->lineId && dNext < kMaxRadialLink;
        if (okPrev && (!okNext || pp->lineId <= pn->lineId))
            N = pp, back = true;
        else if (okNext)
            N = pn;
    } else if (pp && dPrev < kMaxRadialLink) {
        N = pp, back = true;
    } else if (pn && dNext < kMaxRadialLink) {
        N = pn;
    }
    if (N)
        back ? Q->AddPrevSect(curve, N) : Q->AddNextSect(curve, N);
    return N;
}

// Linking: from the end of each ray segment through the centre circle or along the
// boundary to a ray of larger number; one curve per run.
void LinkRadialRuns(CSmartLPoint* head, const CSmartArc* circle, CPathCombine& out)
{
    for (CSmartLPoint* start = head; start; start = start->chainNext) {
        if (start->kind != scanpt::kStart)
            continue;
        auto* curve = new CSmartCurve;
        CSmartLPoint* P = start;
        while (P) {
            CSmartLPoint* Q = Unused(ScanPartner(P));
            if (!Q)
                break;
            P->kind = scanpt::kUsed;
            Q->kind = scanpt::kUsed;
            const double a[2] = {P->x, P->y}, b[2] = {Q->x, Q->y};
            auto* line = new CSmartLine(a, b);
            line->DefineBox();
            curve->AddSect(line);
            P = NextRadialStart(Q, circle, *curve);
        }
        if (curve->head)
            AddCurveToPathCombine(curve, &out, 1, 0);
        else
            delete curve;
    }
}

}  // namespace

int CSmartLoop::CreateEmitPath(CPathCombine& out, DVN_CutEmitDef& def)
{
    const double* c = def.centre;
    if (!contour || !contour->head)
        return 1;
    const bool inside = IsPtOnContour(c) == 1;
    const bool connected = def.flags & cutdef::kEmitConnected;
    std::unique_ptr<CSmartArc> circle;
    if (inside && connected)
        circle = std::make_unique<CSmartArc>(c, kCentreRadius, 0.0, 2 * M_PI);
    const double mid[2] = {(box[0][0] + box[1][0]) / 2, (box[0][1] + box[1][1]) / 2};
    const double L = std::hypot(box[1][0] - box[0][0], box[1][1] - box[0][1]) / 2 +
                     std::hypot(mid[0] - c[0], mid[1] - c[1]) + kRayReach;
    const double rays = std::ceil(std::fabs(def.sweepAngle / def.stepAngle));
    if (def.stepAngle == 0 || def.sweepAngle == 0)
        return 1;
    if (!(rays > 0) || !std::isfinite(L))
        return 1;
    const int n = rays <= kMaxRays ? int(rays) : 0;
    const double inc = n > 0 ? def.sweepAngle / n * smart::kDegToRad : 0;
    // Rays closer than the smallest step at their far end, more ray ends than a path may
    // have points, or more rays than a full turn of them spaced at their length over the
    // span allowed: refused.
    if (n == 0 || !(L * std::fabs(inc) >= cutdef::kMinStep) || !(2.0 * n <= cutdef::kMaxPathPoints) ||
        !(n <= 2 * M_PI * cutdef::kMaxSpanSteps))
        return 0;
    CPathEntity* before = out.tail;
    RayCrossings rayCrossings(*this, c, L, inside, circle.get());
    CSmartLPoint *head = nullptr, *tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const double a = def.startAngle * smart::kDegToRad + i * inc;
        const std::vector<Crossing>* xsp = &rayCrossings.Find(a);
        // A ray through a place where the contour is found odd times (a vertex met in
        // floating point on one section only) is turned by a hair, both ways.
        if (xsp->size() % 2 == 1)
            xsp = &rayCrossings.Find(a + kRayNudge / L);
        if (xsp->size() % 2 == 1)
            xsp = &rayCrossings.Find(a - kRayNudge / L);
        const std::vector<Crossing>& xs = *xsp;
        if (xs.size() % 2 == 1)
            continue;
        if (!connected) {
            AppendOpenRay(xs, def.flags & cutdef::kEmitOutward, out);
            continue;
        }
        CSmartLPoint* lastOnLine = nullptr;
        for (std::size_t j = 0; j + 1 < xs.size(); j += 2) {
            double ends[2][3];
            for (int s = 0; s < 2; ++s) {
                const Crossing& x = xs[j + s];
                ends[s][0] = x.p[0];
                ends[s][1] = x.p[1];
                ends[s][2] = circle && x.sect == circle.get() ? double(i) / n : x.sect->GetParam(x.p);
            }
            AppendScanPair(ends[0], xs[j].sect, ends[1], xs[j + 1].sect, unsigned(i + 1), lastOnLine, head, tail);
        }
    }
    LinkRadialRuns(head, circle.get(), out);
    // The points leave the region's sections.
    for (CSmartLPoint* p = head; p;) {
        CSmartLPoint* next = p->chainNext;
        DeleteScanPoint(p);
        p = next;
    }
    const pathguard::Result guarded = pathguard::GuardPath(out, before, this, false, pathguard::Pattern::Radial);
    return guarded.cut && !guarded.kept ? 0 : 1;
}
