// Clean-up passes of contour-parallel pocketing. Successive offsets a step apart cover
// everything between them while the step is at most 80 % of the tool's diameter, but where
// the region narrows the next offset may not exist or may lie far away, and the band
// between the loop and what follows it is left uncut (a stroke a little wider than the
// tool, the tip of a wide corner). There the offset half a step inside the loop passes
// within reach of every point of the band; its pieces are cut where such points exist.
//
// A point p at depth d (its distance from the loop's boundary) with R < d < step, where
// R = step / 1.6 is the radius of the smallest tool the step serves, is left uncut when it
// lies farther than R from the offset children. Its nearest point q on the offset M at
// depth h = step / 2 lies on the inward normal at q, d - h <= step / 2 < R away; so the
// pieces of M whose normals reach such points are the clean-up passes. The normals are
// sampled every step / 32 along M and in depth, and a sample counts as uncut when it
// lies farther than R - step / 16 (the sampling error) from every loop already cut.
#include "framework/numerak/BoxCellCover.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/FollowPath.h"
#include "toolpath/contours/PathGuard.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kSmallestToolStep = 1.6;  // the step over the smallest tool radius served
constexpr double kSamplesPerStep = 32;
// Turns of the boundary sharper than this get normals fanned out between the sections.
constexpr double kFanTurn = 1.0 / kSamplesPerStep;
// A piece of the half-step offset this near a loop already cut runs along it.
constexpr double kOnCut = 1e-6;
// Rounding of an arc's distance against its circle's, relative to the arc's size and place.
constexpr double kCircleSlack = 1e-12;
// Share of the reach kept clear of a distance bound carried along a normal (roundings).
constexpr double kBoundHair = 1e-9;
// The reach, in steps, within which a point of a half-step loop inside the pocket and
// clear of its boundary vouches for its neighbours: such loops lie about half a step
// from the wall, so most of their points are clear by a little less.
constexpr double kVouch = 0.45;

void AddSections(CSmartCurve* c, std::vector<CSmartSect*>& out)
{
    if (!c)
        return;
    // Room for the whole contour at once, growing geometrically over many small loops.
    const std::size_t need = out.size() + static_cast<std::size_t>(std::max(c->count, 0));
    if (need > out.capacity())
        out.reserve(std::max(need, 2 * out.capacity()));
    for (CSmartSect* s = c->head; s; s = s->next)
        out.push_back(s);
}

// Sections of loops, for whether a point lies within a reach of one of them. The callers
// walk along curves near the loops, so the section that answered last or one of those
// after it in its contour mostly answers again; the first question is put to every
// section in turn, and the boxes go into a grid of about as many cells (the ids of each
// cell end to end) only when such a look fails.
class SectIndex {
public:
    // The contours in the order the first question visits them.
    explicit SectIndex(std::vector<CSmartCurve*> curves) : m_curves(std::move(curves))
    {
        for (CSmartCurve* c : m_curves)
            m_aheadBudget += kAheadBudget * std::size_t(std::max(c->count, 0));
    }

    // Whether a section lies nearer than r to p: the first one found answers, since the
    // callers only ask whether p is within reach of what was cut; its distance goes to
    // `dist` when given.
    bool Within(const double* p, double r, double* dist = nullptr)
    {
        double d = HUGE_VAL;
        const bool within = Find(p, r, d);
        if (dist)
            *dist = d;
        return within;
    }

private:
    // Sections after the last one that answered looked at before the grid: kAhead; and
    // until the grid is built, on along the contour for twice the reach while fewer than
    // kAheadMax (the callers' next points lie about a reach further on, past many short
    // sections of a dense contour), so long as all such walks together stay within
    // kAheadBudget times the sections (then the grid costs less).
    static constexpr std::size_t kAhead = 32;
    static constexpr std::size_t kAheadMax = 4096;
    static constexpr std::size_t kAheadBudget = 4;

    bool Find(const double* p, double r, double& d)
    {
        // The contours are closed: the look ahead wraps from the tail to the head. The
        // walk is measured by the sections' boxes (width plus height, no less than a
        // section's chord).
        std::size_t k = 0;
        double walked = 0;
        const bool far = !m_built && m_lastCurve && m_aheadWalked < m_aheadBudget;
        const std::size_t most = far ? std::min<std::size_t>(kAheadMax, std::size_t(std::max(m_lastCurve->count, 0))) : 0;
        for (CSmartSect* s = m_last; s && (k < kAhead || (walked < 2 * r && k < most)); s = s->next ? s->next : m_lastCurve->head, ++k) {
            if (Reaches(s, p, r, d)) {
                m_last = s;
                m_aheadWalked += k;
                return true;
            }
            walked += (s->box[2] - s->box[0]) + (s->box[3] - s->box[1]);
        }
        m_aheadWalked += k;
        if (!m_scanned && !m_built) {
            // One look at every section costs what building the grid does.
            m_scanned = true;
            for (CSmartCurve* c : m_curves)
                for (CSmartSect* s = c->head; s; s = s->next)
                    if (Reaches(s, p, r, d)) {
                        m_last = s;
                        m_lastCurve = c;
                        return true;
                    }
            return false;
        }
        if (!m_built)
            Build();
        m_stamp.Begin();
        const int x0 = m_grid.CellX(p[0] - r), x1 = m_grid.CellX(p[0] + r), y0 = m_grid.CellY(p[1] - r), y1 = m_grid.CellY(p[1] + r);
        for (int iy = y0; iy <= y1; ++iy)
            for (int ix = x0; ix <= x1; ++ix) {
                const std::size_t c = Cell(ix, iy);
                for (std::size_t k = m_cells.start[c]; k < m_cells.start[c + 1]; ++k) {
                    const int i = m_cells.ids[k];
                    if (m_stamp.First(i) && Reaches(m_sects[std::size_t(i)], p, r, d)) {
                        m_last = m_sects[std::size_t(i)];
                        m_lastCurve = m_curves[std::size_t(m_curveOf[std::size_t(i)])];
                        return true;
                    }
                }
            }
        return false;
    }

    void Build()
    {
        m_built = true;
        for (std::size_t k = 0; k < m_curves.size(); ++k) {
            AddSections(m_curves[k], m_sects);
            m_curveOf.resize(m_sects.size(), int(k));
        }
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (CSmartSect* s : m_sects) {
            lo[0] = std::min(lo[0], s->box[0]);
            lo[1] = std::min(lo[1], s->box[1]);
            hi[0] = std::max(hi[0], s->box[2]);
            hi[1] = std::max(hi[1], s->box[3]);
        }
        if (!(lo[0] <= hi[0] && lo[1] <= hi[1]))
            lo[0] = lo[1] = hi[0] = hi[1] = 0;
        m_grid = numerak::BoxCellCover(lo, hi, double(m_sects.size()) + 1, false);
        m_cells.FillBoxes(m_grid, m_sects.size(), [&](std::size_t i) { return static_cast<const double*>(m_sects[i]->box); });
    }

    std::size_t Cell(int ix, int iy) const { return m_grid.CellIndex(ix, iy); }
    // Whether section s lies nearer than r to p, its distance then in d (its box first,
    // an arc's circle next: no point of the arc is nearer to p than the circle, and the
    // distance to the circle costs no angle; the slack keeps the answer the arc's own
    // distance gives).
    static bool Reaches(CSmartSect* s, const double* p, double r, double& d)
    {
        const double* b = s->box;
        if (p[0] < b[0] - r || p[0] > b[2] + r || p[1] < b[1] - r || p[1] > b[3] + r)
            return false;
        if (s->IsSectArc()) {
            const auto* a = static_cast<const CSmartArc*>(s);
            const double dx = p[0] - a->centre[0], dy = p[1] - a->centre[1];
            const double scale = 1 + a->radius + std::fabs(a->centre[0]) + std::fabs(a->centre[1]);
            if (std::fabs(std::sqrt(dx * dx + dy * dy) - a->radius) >= r + kCircleSlack * scale)
                return false;
        }
        double foot[2];
        d = s->MinDistPoint(p, foot);
        return d < r;
    }

    std::vector<CSmartCurve*> m_curves;
    std::vector<CSmartSect*> m_sects;  // the grid's ids
    std::vector<int> m_curveOf;        // the contour of each id
    numerak::BoxCellCover m_grid;
    numerak::BoxCellLists m_cells;
    numerak::VisitStamp m_stamp;
    CSmartSect* m_last = nullptr;
    CSmartCurve* m_lastCurve = nullptr;  // the contour of m_last
    std::size_t m_aheadBudget = 0, m_aheadWalked = 0;  // sections the look ahead may walk, and has
    bool m_scanned = false, m_built = false;
};

// Points along the contour every `spacing` of length with their unit normals into the
// region (left of the direction), fanned out at sharp turns; each with its section.
struct Sample {
    double p[2], n[2];
    CSmartSect* sect;
};

void LeftNormal(CSmartSect* s, double t, double* n)
{
    double v[2] = {1, 0};
    s->GetTangent(t, v);
    const double len = std::hypot(v[0], v[1]);
    n[0] = len > 0 ? -v[1] / len : 0;
    n[1] = len > 0 ? v[0] / len : 0;
}

// The unit normal of a section at t into the region, worked out when first asked for.
class LazyNormal {
public:
    LazyNormal() = default;
    LazyNormal(CSmartSect* s, double t) : m_s(s), m_t(t) {}
    const double* Get()
    {
        if (!m_known) {
            LeftNormal(m_s, m_t, m_n);
            m_known = true;
        }
        return m_n;
    }

private:
    CSmartSect* m_s = nullptr;
    double m_t = 0;
    double m_n[2] = {0, 0};
    bool m_known = false;
};

// Whether the turn from line p to line s is plainly no corner: the test of the unit
// normals (positive dot, cross below kFanTurn times the dot) holds with half the
// margin for the lines' own directions, far beyond the roundings of the normals.
bool PlainlyStraight(CSmartSect* p, CSmartSect* s)
{
    if (!p->IsSectLine() || !s->IsSectLine())
        return false;
    const auto* a = static_cast<CSmartLine*>(p);
    const auto* b = static_cast<CSmartLine*>(s);
    const double u[2] = {a->end[0] - a->start[0], a->end[1] - a->start[1]};
    const double v[2] = {b->end[0] - b->start[0], b->end[1] - b->start[1]};
    const double cross = u[0] * v[1] - u[1] * v[0], dot = u[0] * v[0] + u[1] * v[1];
    return dot > 0 && std::fabs(cross) < 0.5 * kFanTurn * dot;
}

template <class F>
void ForSamples(CSmartCurve* c, double spacing, F&& f)
{
    double walked = 0, next = 0;  // length walked, and where the next sample lies
    // The normal at the end of the section before; normals are worked out only where a
    // turn or a sample needs them (most joints of a dense contour need neither).
    LazyNormal prevN;
    CSmartSect* prev = nullptr;
    for (CSmartSect* s = c ? c->head : nullptr; s; s = s->next) {
        const double len = s->GetLength();
        Sample a{{0, 0}, {0, 0}, s};
        s->GetPoint(0, a.p);
        LazyNormal aN(s, 0);
        if (prev && !PlainlyStraight(prev, s)) {
            const double* pn = prevN.Get();
            const double* an = aN.Get();
            a.n[0] = an[0];
            a.n[1] = an[1];
            const double cross = pn[0] * an[1] - pn[1] * an[0], dot = pn[0] * an[0] + pn[1] * an[1];
            // atan(x) <= x: a turn whose tangent stays below kFanTurn is no corner, and most
            // joints of a smooth contour are passed without the arc tangent.
            if (!(dot > 0 && std::fabs(cross) < kFanTurn * dot)) {
                const double turn = std::atan2(cross, dot);
                // A right turn (a corner reaching into the region) spreads the normals.
                if (turn < -kFanTurn)
                    for (int k = 1; k < 4; ++k) {
                        const double ang = turn * k / 4;
                        Sample m = a;
                        m.n[0] = pn[0] * std::cos(ang) - pn[1] * std::sin(ang);
                        m.n[1] = pn[0] * std::sin(ang) + pn[1] * std::cos(ang);
                        f(m);
                    }
                if (std::fabs(turn) > kFanTurn)
                    f(a);
            }
        }
        if (len > 0 && std::isfinite(len)) {
            for (; next <= walked + len; next += spacing) {
                Sample m{{0, 0}, {0, 0}, s};
                s->GetPoint((next - walked) / len, m.p);
                // A line's normal is the same all along it.
                if (s->IsSectLine()) {
                    const double* an = aN.Get();
                    m.n[0] = an[0];
                    m.n[1] = an[1];
                } else {
                    LeftNormal(s, (next - walked) / len, m.n);
                }
                f(m);
            }
            walked += len;
        }
        prevN = s->IsSectLine() ? aN : LazyNormal(s, 1);
        prev = s;
    }
}

// The clean-up of one loop X of the hierarchy (the root with its islands, or an offset).
class LoopCleanup {
public:
    LoopCleanup(CSmartLoop* root, CSmartLoop* X, double step, DVN_CornerType& corner, std::vector<CSmartCurve*>& out)
        : m_step(step), m_reach(step / kSmallestToolStep), m_spacing(step / kSamplesPerStep)
    {
        // The loops already cut around the band: X, its islands, its offset children.
        // The children first: the first reach test mostly looks a step inside X.
        std::vector<CSmartCurve*> cut;
        auto add = [&](CSmartLoop* L) {
            if (L->contour)
                cut.push_back(L->contour);
        };
        for (CSmartLoop* c = X->children; c; c = c->next) {
            add(c);
            for (CSmartLoop* i = c->islands; i; i = i->next)
                add(i);
        }
        add(X);
        for (CSmartLoop* i = X->islands; i; i = i->next)
            add(i);
        m_cut = std::make_unique<SectIndex>(std::move(cut));
        if (!BandLeftUncut(X))
            return;
        std::vector<CSmartCurve*> pocket;
        for (CSmartLoop* L = root; L; L = L == root ? root->islands : L->next)
            if (L->contour)
                pocket.push_back(L->contour);
        m_pocket = std::make_unique<SectIndex>(std::move(pocket));
        m_vouched = false;
        // The loops half a step inside, as the hierarchy makes them (from copies, so that
        // nothing of X moves).
        CSmartLoop* half = HalfStep(root, X, corner);
        // Loops the offset found holding more than their source (area 0) are no offsets.
        for (CSmartLoop* M = half; M; M = M->next)
            if (M->area > 0)
                Emit(root, M, out);
        CSmartLoop::DeleteLoopChain(half);
    }

private:
    static bool BoxesMeet(const CSmartLoop& a, const CSmartLoop& b)
    {
        return a.box[0][0] <= b.box[1][0] && a.box[1][0] >= b.box[0][0] && a.box[0][1] <= b.box[1][1] && a.box[1][1] >= b.box[0][1];
    }

    // The offset of a copy of X by half a step. The hierarchy hands the islands of a loop
    // down to the offsets that hold them, so X may lack islands of the root lying in its
    // region: X's contour gets a copy of every island of the root inside it (its own
    // islands among them; islands merged into its contour lie on it or outside it).
    CSmartLoop* HalfStep(CSmartLoop* root, CSmartLoop* X, DVN_CornerType& corner)
    {
        std::unique_ptr<CSmartLoop> copy(X->CopyLoop());
        std::unique_ptr<SectIndex> contour;
        for (CSmartLoop* i = root->islands; i; i = i->next) {
            if (X != root && !BoxesMeet(*i, *X))
                continue;
            if (X != root && !contour)
                contour = std::make_unique<SectIndex>(std::vector<CSmartCurve*>{copy->contour});
            if (X == root || Holds(copy.get(), *contour, i))
                copy->AddIsland(i->CopyLoop());
        }
        copy->level = 1;
        return copy->FollowPath(0, m_step / 2, corner);
    }

    // Whether a point of the island's contour (a quarter, half or three quarters along a
    // section) lies strictly inside L's contour, off it by more than the roundings (the
    // sections of L's contour in `contour`): an island merged into the contour lies on it
    // or outside, where a point of an arc it shares may test inside by a rounding; one
    // inside may touch it at a point.
    static bool Holds(CSmartLoop* L, SectIndex& contour, CSmartLoop* island)
    {
        for (CSmartSect* s = island->contour ? island->contour->head : nullptr; s; s = s->next)
            for (double t : {0.5, 0.25, 0.75}) {
                double m[2];
                s->GetPoint(t, m);
                if (L->IsPointIn(m) == 1 && !contour.Within(m, kOnCut))
                    return true;
            }
        return false;
    }

    // Whether a point along the normal of sample a, at depth t0, t0 + spacing, ... up to
    // t1 (those not below 0), is left uncut (see the file comment). A point found within
    // d of a loop already cut lies within d + spacing of the next point: points whose
    // bound stays below the reach (less a hair for the roundings) are not asked about.
    bool UncutAlong(const Sample& a, double t0, double t1)
    {
        const double need = m_reach - 2 * m_spacing;
        double bound = HUGE_VAL;  // a distance from the point at t to what was cut
        for (double t = t0; t <= t1 + 1e-12; t += m_spacing, bound += m_spacing) {
            if (t < 0 || bound < need * (1 - kBoundHair))
                continue;
            const double p[2] = {a.p[0] + t * a.n[0], a.p[1] + t * a.n[1]};
            if (!m_cut->Within(p, need, &bound))
                return true;
        }
        return false;
    }

    // Whether some point of the band between depths R and step along X's boundary may be
    // left uncut. Where a loop already cut lies a step behind the boundary point, every
    // point of the band between is nearer than step / 2 to one of the two: covered.
    // Points along a normal that leaves a narrow part on the far side may be taken for
    // uncut: that only costs the look at the offset half a step inside.
    bool BandLeftUncut(CSmartLoop* X)
    {
        bool found = false;
        auto probe = [&](const Sample& a) {
            if (found)
                return;
            const double c[2] = {a.p[0] + m_step * a.n[0], a.p[1] + m_step * a.n[1]};
            if (m_cut->Within(c, m_spacing))
                return;
            found = UncutAlong(a, m_reach, m_step);
        };
        ForSamples(X->contour, m_spacing, probe);
        for (CSmartLoop* i = X->islands; i && !found; i = i->next)
            ForSamples(i->contour, m_spacing, probe);
        return found;
    }

    // Whether s stays in the pocket (inside its contour and out of its islands, or on
    // their boundary): its points a quarter of the half step apart. Where the half-step
    // offset went wrong (an island edge a whole number of steps from the wall, met by a
    // loop along its edge) a piece ran through an island; the final guard cuts what a
    // sample may miss between two points. A point inside with no boundary within
    // kVouch steps of it vouches for the points nearer to it than that (on this or a later
    // section): they lie inside too.
    bool InPocket(CSmartLoop* root, CSmartSect* s)
    {
        const double len = s->GetLength();
        const double n = std::max(1.0, std::ceil(len / (m_step / 8)));
        if (!(n < 1e7))
            return false;
        for (double k = 0; k <= n; ++k) {
            double p[2];
            s->GetPoint(k / n, p);
            if (m_vouched && std::hypot(p[0] - m_clear[0], p[1] - m_clear[1]) < kVouch * m_step * (1 - kBoundHair))
                continue;
            double d = HUGE_VAL;
            const bool near = m_pocket->Within(p, kVouch * m_step, &d);
            if (near && (d < pathguard::kGuardTol || m_pocket->Within(p, pathguard::kGuardTol)))
                continue;
            if (root->IsPtOnContour(p) != 1)
                return false;
            if (!near) {
                m_vouched = true;
                m_clear[0] = p[0];
                m_clear[1] = p[1];
            }
        }
        return true;
    }

    // The runs of M's contour whose normals reach uncut points, one section added on
    // either side, inside the pocket, as new curves.
    void Emit(CSmartLoop* root, CSmartLoop* M, std::vector<CSmartCurve*>& out)
    {
        if (!M->contour || !M->contour->head)
            return;
        std::vector<CSmartSect*> sects;
        AddSections(M->contour, sects);
        std::vector<char> keep(sects.size(), 0);
        std::size_t index = 0;
        const double h = m_step / 2;
        ForSamples(M->contour, m_spacing, [&](const Sample& a) {
            while (sects[index] != a.sect)
                ++index;
            if (keep[index])
                return;
            if (UncutAlong(a, m_reach - h - m_spacing, m_step - h))
                keep[index] = 1;
        });
        const std::size_t n = sects.size();
        std::vector<char> grown(keep);
        for (std::size_t i = 0; i < n; ++i)
            if (keep[i]) {
                grown[(i + 1) % n] = 1;
                grown[(i + n - 1) % n] = 1;
            }
        // Pieces of M that run along a loop already cut (an island's copy) are left out.
        for (std::size_t i = 0; i < n; ++i)
            if (grown[i]) {
                double mid[2];
                sects[i]->GetPoint(0.5, mid);
                if (m_cut->Within(mid, kOnCut) || !InPocket(root, sects[i]))
                    grown[i] = 0;
            }
        if (std::all_of(grown.begin(), grown.end(), [](char k) { return k != 0; })) {
            auto* c = new CSmartCurve;
            for (CSmartSect* s : sects)
                c->AddSect(s->CopyMyself());
            out.push_back(c);
            return;
        }
        // Runs start after a section that is not kept, so a run never wraps unseen.
        std::size_t first = 0;
        while (grown[first])
            ++first;
        CSmartCurve* c = nullptr;
        auto finish = [&]() {
            if (c)
                out.push_back(c);
            c = nullptr;
        };
        for (std::size_t k = 1; k <= n; ++k) {
            const std::size_t i = (first + k) % n;
            if (grown[i]) {
                if (!c)
                    c = new CSmartCurve;
                c->AddSect(sects[i]->CopyMyself());
            } else {
                finish();
            }
        }
        finish();
    }

    double m_step, m_reach, m_spacing;
    std::unique_ptr<SectIndex> m_cut;
    std::unique_ptr<SectIndex> m_pocket;  // the pocket's contour and islands
    double m_clear[2] = {0, 0};           // a point inside with no boundary within kVouch steps
    bool m_vouched = false;               // m_clear holds one
};

}  // namespace

namespace follow {

std::vector<CSmartCurve*> CleanupCurves(CSmartLoop& root, double step, DVN_CornerType& corner)
{
    std::vector<CSmartCurve*> out;
    std::vector<CSmartLoop*> todo{&root};
    while (!todo.empty()) {
        CSmartLoop* X = todo.back();
        todo.pop_back();
        if (X->contour && X->contour->head)
            LoopCleanup(&root, X, step, corner, out);
        for (CSmartLoop* c = X->children; c; c = c->next)
            todo.push_back(c);
    }
    for (CSmartCurve* c : out)
        for (CSmartSect* s = c->head; s; s = s->next)
            s->DefineBox();
    return out;
}

}  // namespace follow
