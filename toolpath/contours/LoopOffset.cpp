// Offsets of loops, of the islands of a pocket, of pocket regions and of region lists.
#include "toolpath/contours/LineRun.h"
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/OffsetChain.h"
#include "toolpath/contours/OffsetWinding.h"

#include "framework/numerak/Point2D.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace smart;

namespace {

// Mark bits of a piece that starts or ends at a crossing point (set when pieces are cut).
constexpr std::uint8_t kAtCrossing = 0x01;
constexpr std::uint8_t kEndsAtCrossing = 0x02;

// Points in square cells of a fixed size, sorted by cell: the points within the cell
// size of a query lie in its cell or the eight around it.
class PointCells {
public:
    explicit PointCells(double cell) : m_h(cell) {}
    void Add(const double* p, int id) { m_items.push_back({Key(p[0]), Key(p[1]), id}); }
    void Sort() { std::sort(m_items.begin(), m_items.end()); }
    // Calls f(id) for every point of p's cell and the eight around it, cells by column
    // and row ascending, ids ascending per cell. A column's three cells follow each
    // other in the sorted points: one search per column finds them.
    template <class F>
    void Around(const double* p, F&& f) const
    {
        const long long kx = Key(p[0]), ky = Key(p[1]);
        auto from = m_items.begin();
        for (long long cx = kx - 1; cx <= kx + 1; ++cx) {
            const Item lo{cx, ky - 1, std::numeric_limits<int>::min()};
            auto it = std::lower_bound(from, m_items.end(), lo);
            for (; it != m_items.end() && it->cx == cx && it->cy <= ky + 1; ++it)
                f(it->id);
            from = it;
        }
    }

private:
    struct Item {
        long long cx, cy;
        int id;
        bool operator<(const Item& o) const { return cx != o.cx ? cx < o.cx : cy != o.cy ? cy < o.cy : id < o.id; }
    };
    long long Key(double v) const { return static_cast<long long>(std::floor(v / m_h)); }
    double m_h;
    std::vector<Item> m_items;
};

bool FiniteEnds(CSmartSect* x, double* a, double* b)
{
    x->GetPoint(0, a);
    x->GetPoint(1, b);
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(b[0]) && std::isfinite(b[1]);
}

// A formed loop that passes twice through one point (loops of the offset pieces touching
// there, e.g. a reverse loop at a corner whose arcs touch the copies) is split into its
// simple loops, so that each is judged on its own: sections from a point's first visit
// to its next make one loop. The loop itself keeps what is left.
std::vector<CSmartLoop*> SplitAtPinches(CSmartLoop* L)
{
    std::vector<CSmartLoop*> out;
    // Loops meet only where the pieces were cut at crossings: without a section that
    // starts at a crossing point (mark bit 0x01) the loop passes no point twice.
    bool cut = false;
    for (CSmartSect* x = L->contour ? L->contour->head : nullptr; x && !cut; x = x->next)
        cut = (x->mark & kAtCrossing) != 0;
    if (!cut) {
        out.push_back(L);
        return out;
    }
    std::vector<CSmartSect*> sects;
    std::vector<std::array<double, 2>> starts;
    PointCells cells(kPinchCell);
    bool finite = L->contour != nullptr;
    for (CSmartSect* x = finite ? L->contour->head : nullptr; x && finite; x = x->next) {
        double a[2], b[2];
        finite = FiniteEnds(x, a, b);
        cells.Add(a, static_cast<int>(sects.size()));
        sects.push_back(x);
        starts.push_back({a[0], a[1]});
    }
    if (!finite || sects.size() < 3) {
        out.push_back(L);
        return out;
    }
    cells.Sort();
    std::vector<CSmartSect*> path;    // sections walked and not yet split off
    std::vector<int> at(sects.size(), -1);  // a section's place in the path
    for (std::size_t j = 0; j < sects.size(); ++j) {
        int k = -1;
        cells.Around(starts[j].data(), [&](int i) {
            if (at[static_cast<std::size_t>(i)] > k && P2D_Dist(starts[static_cast<std::size_t>(i)].data(), starts[j].data()) < kJointClose)
                k = at[static_cast<std::size_t>(i)];
        });
        if (k >= 0) {
            // path[k .. end) closes here: a loop of its own.
            auto* c = new CSmartCurve;
            for (std::size_t i = static_cast<std::size_t>(k); i < path.size(); ++i) {
                L->contour->RemoveSect(path[i]);
                c->AddSect(path[i]);
            }
            for (std::size_t i = 0; i < j; ++i)
                if (at[i] >= k)
                    at[i] = -1;
            path.resize(static_cast<std::size_t>(k));
            auto* S = new CSmartLoop;
            delete S->UpdateSect(c);
            out.push_back(S);
        }
        at[j] = static_cast<int>(path.size());
        path.push_back(sects[j]);
    }
    if (!out.empty()) {
        L->Area();
        L->DefineBox();
    }
    out.push_back(L);
    return out;
}

// Removes, over and over, the pieces that no other piece continues or leads into (within
// the loop forming's branch tolerance): they cannot lie on a closed loop, and left in
// the loop forming may follow them and lose the loop they hang on (the stubs that copies
// crossing at a slot as wide as 2 d leave).
void PruneDangling(CSmartCurve& pieces)
{
    // Where each piece leads into the next, cyclically, none is dangling (a chain with a
    // point that is not finite never does).
    bool chained = true;
    for (CSmartSect* x = pieces.head; x && chained; x = x->next) {
        double e[2], s[2];
        x->GetPoint(1, e);
        (x->next ? x->next : pieces.head)->GetPoint(0, s);
        chained = P2D_AbsDist(e, s) < kBranchStart;
    }
    if (chained)
        return;
    std::vector<CSmartSect*> sects;
    std::vector<std::array<double, 2>> a, b;
    const auto count = static_cast<std::size_t>(std::max(pieces.count, 0));
    sects.reserve(count);
    a.reserve(count);
    b.reserve(count);
    for (CSmartSect* x = pieces.head; x; x = x->next) {
        double p[2], q[2];
        if (!FiniteEnds(x, p, q))
            return;
        sects.push_back(x);
        a.push_back({p[0], p[1]});
        b.push_back({q[0], q[1]});
    }
    const std::size_t n = sects.size();
    PointCells starts(kBranchStart), ends(kBranchStart);
    for (std::size_t i = 0; i < n; ++i) {
        starts.Add(a[i].data(), static_cast<int>(i));
        ends.Add(b[i].data(), static_cast<int>(i));
    }
    starts.Sort();
    ends.Sort();
    // Calls f(j) for every piece j whose point (in `cells`, the points `pts`) meets p.
    auto meeting = [&](const PointCells& cells, const std::vector<std::array<double, 2>>& pts, const std::array<double, 2>& p, auto&& f) {
        cells.Around(p.data(), [&](int j) {
            if (P2D_AbsDist(pts[static_cast<std::size_t>(j)].data(), p.data()) < kBranchStart)
                f(static_cast<std::size_t>(j));
        });
    };
    std::vector<int> in(n, 0), out(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        meeting(ends, b, a[i], [&](std::size_t) { ++in[i]; });
        meeting(starts, a, b[i], [&](std::size_t) { ++out[i]; });
    }
    std::vector<bool> gone(n, false);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (in[i] == 0 || out[i] == 0)
            queue.push_back(i);
    while (!queue.empty()) {
        const std::size_t i = queue.back();
        queue.pop_back();
        if (gone[i])
            continue;
        gone[i] = true;
        meeting(starts, a, b[i], [&](std::size_t j) {
            if (!gone[j] && --in[j] == 0)
                queue.push_back(j);
        });
        meeting(ends, b, a[i], [&](std::size_t j) {
            if (!gone[j] && --out[j] == 0)
                queue.push_back(j);
        });
    }
    for (std::size_t i = 0; i < n; ++i)
        if (gone[i]) {
            pieces.RemoveSect(sects[i]);
            delete sects[i];
        }
}

// The source contour's sections in runs of consecutive sections, the runs in the cells
// their boxes, widened by d, meet: every section nearer than d to a point lies in a run
// of the point's cell. A query opens only the runs whose box lies nearer than its
// distance, so a dense contour costs few tests per point. The first few queries look at
// every section instead: an offset without crossings asks one per loop formed, and the
// runs and cells would cost more than those looks.
class NearSource {
public:
    NearSource(CSmartCurve& c, double d) : m_src(c), m_d(d) {}
    // Whether a source section lies nearer than r (at most d) to p.
    bool Nearer(const double* p, double r)
    {
        if (!m_all && !m_built && ++m_queries > kScanQueries)
            Build();
        if (!m_built) {
            for (CSmartSect* s = m_src.head; s; s = s->next)
                if (SectNearer(s, s->box, p, r))
                    return true;
            return false;
        }
        if (m_all) {
            for (std::size_t k = 0; k < m_runs.size(); ++k)
                if (RunNearer(k, p, r))
                    return true;
            return false;
        }
        bool nearer = false;
        m_cells.Visit(p[0] - m_d, p[1] - m_d, p[0] + m_d, p[1] + m_d,
                      [&](int k) { nearer = nearer || RunNearer(static_cast<std::size_t>(k), p, r); });
        return nearer;
    }

private:
    static constexpr std::size_t kRun = 16;
    static constexpr int kScanQueries = 8;

    void Build()
    {
        m_built = true;
        double mn[2] = {HUGE_VAL, HUGE_VAL}, mx[2] = {-HUGE_VAL, -HUGE_VAL};
        for (CSmartSect* s = m_src.head; s; s = s->next) {
            if (m_sects.size() % kRun == 0)
                m_runs.push_back({HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
            auto& r = m_runs.back();
            r = {std::min(r[0], s->box[0]), std::min(r[1], s->box[1]), std::max(r[2], s->box[2]), std::max(r[3], s->box[3])};
            m_sects.push_back(s);
            m_boxes.push_back({s->box[0], s->box[1], s->box[2], s->box[3]});
            mn[0] = std::min(mn[0], s->box[0] - m_d);
            mn[1] = std::min(mn[1], s->box[1] - m_d);
            mx[0] = std::max(mx[0], s->box[2] + m_d);
            mx[1] = std::max(mx[1], s->box[3] + m_d);
        }
        const double w = mx[0] - mn[0], h = mx[1] - mn[1];
        if (std::isfinite(w) && std::isfinite(h))
            m_cells.Build(static_cast<int>(m_runs.size()), [&](int k, double* out) {
                const auto& b = m_runs[static_cast<std::size_t>(k)];
                out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = b[3];
            });
        else
            m_all = true;
    }

    static bool BoxNearer(const double* b, const double* p, double r)
    {
        const double dx = std::max({b[0] - p[0], p[0] - b[2], 0.0}), dy = std::max({b[1] - p[1], p[1] - b[3], 0.0});
        return dx * dx + dy * dy < r * r;
    }
    static bool SectNearer(CSmartSect* s, const double* box, const double* p, double r)
    {
        double foot[2];
        return BoxNearer(box, p, r) && s->MinDistPoint(p, foot) < r;
    }
    bool RunNearer(std::size_t k, const double* p, double r) const
    {
        if (!BoxNearer(m_runs[k].data(), p, r))
            return false;
        for (std::size_t i = k * kRun, end = std::min(m_sects.size(), i + kRun); i < end; ++i)
            if (SectNearer(m_sects[i], m_boxes[i].data(), p, r))
                return true;
        return false;
    }

    CSmartCurve& m_src;
    std::vector<CSmartSect*> m_sects;
    std::vector<std::array<double, 4>> m_boxes, m_runs;
    double m_d;
    numerak::BoxCellIndex m_cells;
    int m_queries = 0;
    bool m_all = false, m_built = false;
};

// Removes the pieces whose middle lies nearer to the source than r: once split at every
// crossing, a piece lies on the offset boundary (at d or beyond) or wholly inside the
// band nearer than d (reverse loops at corners, copies across notches thinner than d,
// stubs where copies cross at a slot as wide as 2 d). The caller keeps r clear of d: a
// crossing missed between copies that meet at a glancing angle leaves a piece of the
// boundary just inside the band, and without it the loop would not close.
void DropNearPieces(CSmartCurve& pieces, NearSource& source, double r)
{
    // Without a crossing the chain is one closed loop, left whole to the loop filters.
    bool cut = false;
    for (CSmartSect* x = pieces.head; x && !cut; x = x->next)
        cut = (x->mark & (kAtCrossing | kEndsAtCrossing)) != 0;
    if (!cut)
        return;
    for (CSmartSect* x = pieces.head; x;) {
        CSmartSect* next = x->next;
        double m[2];
        x->GetPoint(0.5, m);
        if (source.Nearer(m, r)) {
            pieces.RemoveSect(x);
            delete x;
        }
        x = next;
    }
}

// Removes the pieces that do not bound the offset region: once the chain is split at
// every crossing, a piece of the region's boundary has the region's winding on its left
// and another on its right. Left to the loop forming, a piece inside the region (a copy
// or join swallowed by a neighbour's, as at two needle tips side by side) or one that
// parts two faces outside it (the mitre of one corner across another's) may be followed
// where it leaves a crossing a hair from a joint, or where it bounds a face of a loop
// that is itself sound: the mitre's kite, or a tip's join, goes missing. Pieces too short
// to be judged a hair to each side are left to the loop forming.
void DropInnerPieces(CSmartCurve& pieces, const OffsetWinding& winding, int regionWinding, double hair)
{
    for (CSmartSect* x = pieces.head; x;) {
        CSmartSect* next = x->next;
        if (x->GetLength() > 8 * hair) {
            double p[2], n[2];
            x->GetPoint(0.5, p);
            x->GetNormal(0.5, n);
            const double left[2] = {p[0] + hair * n[0], p[1] + hair * n[1]}, right[2] = {p[0] - hair * n[0], p[1] - hair * n[1]};
            if (winding.Winding(left) != regionWinding || winding.Winding(right) == regionWinding) {
                pieces.RemoveSect(x);
                delete x;
            }
        }
        x = next;
    }
}

}  // namespace

CSmartLoop* CSmartLoop::OffsetLoop(double d, DVN_CornerType& corner)
{
    if (!contour || !contour->head)
        return nullptr;
    if (!(d >= kMinLoopOffset))
        return CopyLoop();
    CSmartCurve pieces;
    AppendOffsetChain(*contour, d, corner, true, pieces);
    // Inward of a counter-clockwise contour the offset region winds once; outward of a
    // clockwise one it is the outside, which winds zero times.
    const int regionWinding = area > 0 ? 1 : 0;
    const double hair = std::min(kWindingHair, d * kWindingHairOfD);
    // The copies and joins are boxed as they are made and trimmed: only the chain's box.
    pieces.Edited();
    pieces.DefineBox(pieces.box, pieces.box + 2);
    // The copies and joins are made without points or marks: without crossings nothing is
    // split, and no piece starts or ends at a crossing.
    const bool meets = pieces.AutoInters(0) != 0;
    // A chain without crossings whose every joint closes within the hair the windings
    // bridge straight is one closed curve, formed whole into one loop: the face on its
    // left winds once when it runs counter-clockwise and zero times when clockwise, and
    // the windings about the chain are not needed. Otherwise they are made from the chain
    // before any splitting (its intersection points change none of its pieces).
    bool jointsWithin = false;
    const int wholeRun = meets ? 0 : WholeClosedRun(pieces, kJoint, &jointsWithin);
    const bool simple = wholeRun > 0 && jointsWithin;
    // Lines along each other a rounding apart (the copies of two edges of a slot twice the
    // distance wide) meet where they start and stop running together, which the crossing
    // test does not find: they are cut there, and the winding test would look between them.
    const bool crossed = !simple && (CutOverlaps(pieces, kOverlapTol) || meets);
    std::optional<OffsetWinding> winding;
    if (!simple)
        winding.emplace(*contour, pieces);
    auto faceWinds = [&](CSmartLoop* L) {
        if (simple)
            return (L->area > 0 ? 1 : 0) == regionWinding;
        return winding->LeftFaceWinds(*L->contour, regionWinding, hair);
    };
    NearSource near(*contour, d);
    if (crossed) {
        pieces.AutoDepart(0);
        DropOverlaps(pieces, kOverlapTol);
        DropNearPieces(pieces, near, d * (1 - kNearPieceShare));
        DropInnerPieces(pieces, *winding, regionWinding, hair);
    }
    // A simple chain leaves no piece dangling.
    if (!simple)
        PruneDangling(pieces);
    std::vector<CSmartLoop*> kept;
    double start[2];
    contour->head->GetPoint(0, start);
    std::vector<CSmartLoop*> formed;
    // Every piece is boxed: the copies and joins above, the split pieces as they are made.
    // A simple chain is neither split nor pruned (its joints all close): its run stands.
    for (CSmartLoop* F : TakeChain(FormLoopOfBoxed(pieces, simple ? wholeRun : -1))) {
        if (!crossed) {
            formed.push_back(F);
            continue;
        }
        for (CSmartLoop* L : SplitAtPinches(F))
            formed.push_back(L);
    }
    for (CSmartLoop* L : formed) {
        const double A = area;
        bool drop = A > 0 ? (!(L->area >= kMinLoopArea) || L->area > A) : (L->area < 0 && L->area > A);
        // Faces of other windings are overlaps of mitres, bevels and reverse loops.
        drop = drop || !faceWinds(L);
        if (!drop) {
            // A loop nearer to the source than the distance lies in a notch thinner than d.
            double m[2];
            L->contour->GetPoint(0.5, m);
            drop = near.Nearer(m, d - kOffsetDistSlack);
        }
        if (drop) {
            delete L;
            continue;
        }
        double q[2], dist;
        CSmartSect* s = L->contour->FindNearSect(start, q, dist);
        if (s && s != L->contour->head)
            L->contour->SetStartSect(s);
        L->contour->state = contour->state;
        kept.push_back(L);
    }
    return LinkChain(kept);
}

CSmartLoop* CSmartLoop::OffsetIsland(double d, DVN_CornerType& corner, unsigned tagBase)
{
    std::vector<CSmartLoop*> grown;
    for (CSmartLoop* I = islands; I; I = I->next) {
        std::vector<CSmartLoop*> R = TakeChain(I->OffsetLoop(d, corner));
        if (R.empty())
            continue;
        CSmartLoop* P = nullptr;
        int positives = 0;
        for (CSmartLoop* L : R) {
            L->ReverseLoop(1);
            if (L->area > 0) {
                P = L;
                ++positives;
            }
        }
        if (positives != 1) {
            for (CSmartLoop* L : R)
                delete L;
            continue;
        }
        CSmartLoop* last = nullptr;
        for (CSmartLoop* L : R)
            if (L != P) {
                if (L->area < 0)
                    AppendIsland(P, L, last);
                else
                    delete L;
            }
        P->tag = static_cast<int>(++tagBase);
        grown.push_back(P);
    }
    return WeldContours(LinkChain(grown));
}

CSmartLoop* CSmartLoop::OffsetContour(int mode, double d1, double d2, DVN_CornerType& corner)
{
    if (d2 < 0)
        d2 = d1;
    if (mode == 0) {
        CSmartLoop* R = OffsetLoop(d1, corner);
        if (!R)
            return nullptr;
        for (CSmartLoop* L = R; L; L = L->next)
            L->tag = 0;
        return SubtractContours(R, OffsetIsland(d2, corner, 1));
    }
    if (mode == 2) {
        // The tree is turned inside out so that the left offsets grow the outer loop and
        // shrink the islands; it is turned back on every way out.
        auto turn = [this] {
            ReverseLoop(1);
            for (CSmartLoop* i = islands; i; i = i->next)
                i->ReverseContour(1);
            for (CSmartLoop* c = children; c; c = c->next)
                c->ReverseContour(1);
        };
        turn();
        CSmartLoop* R = OffsetLoop(d1, corner);
        if (!R) {
            turn();
            return nullptr;
        }
        for (CSmartLoop* L = R; L; L = L->next) {
            L->ReverseLoop(1);
            L->tag = 0;
        }
        R = BuildContour(R);
        std::vector<CSmartLoop*> holes;
        for (CSmartLoop* i = islands; i; i = i->next)
            for (CSmartLoop* L : TakeChain(i->OffsetLoop(d2, corner))) {
                L->tag = 1;
                holes.push_back(L);
            }
        CSmartLoop* result = SubtractContours(R, WeldContours(LinkChain(holes)));
        turn();
        return result;
    }
    return CopyContour();
}

CSmartLoop* CSmartLoop::OffsetContourList(CSmartLoop* chain, int mode, const double* d, DVN_CornerType& corner)
{
    if (!chain || !d)
        return nullptr;
    std::vector<CSmartLoop*> offsets;
    int k = 0;
    for (CSmartLoop* L = chain; L; L = L->next) {
        CSmartLoop* R = L->OffsetContour(mode, d[0], d[1], corner);
        if (!R)
            continue;
        ++k;
        for (CSmartLoop* x : TakeChain(R)) {
            x->tag = k;
            offsets.push_back(x);
        }
    }
    CSmartLoop* result = LinkChain(offsets);
    if (mode == 2) {
        result = WeldContours(result);
        // Outward results leave clockwise with their positive area kept.
        for (CSmartLoop* L = result; L; L = L->next) {
            L->ReverseLoop(0);
            for (CSmartLoop* i = L->islands; i; i = i->next)
                i->ReverseContour(0);
            for (CSmartLoop* c = L->children; c; c = c->next)
                c->ReverseContour(0);
        }
    }
    return result;
}
