// Offsets of loops, of the islands of a pocket, of pocket regions and of region lists.
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/OffsetChain.h"
#include "toolpath/contours/OffsetWinding.h"

#include "framework/numerak/Point2D.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

using namespace smart;

namespace {

// A formed loop that passes twice through one point (loops of the offset pieces touching
// there, e.g. a reverse loop at a corner whose arcs touch the copies) is split into its
// simple loops, so that each is judged on its own: sections from a point's first visit
// to its next make one loop. The loop itself keeps what is left.
std::vector<CSmartLoop*> SplitAtPinches(CSmartLoop* L)
{
    std::vector<CSmartLoop*> out;
    if (!L->contour || L->contour->count < 3) {
        out.push_back(L);
        return out;
    }
    std::vector<CSmartSect*> path;              // sections walked and not yet split off
    std::vector<std::array<double, 2>> starts;  // their start points
    std::map<std::pair<long long, long long>, std::vector<int>> at;  // start cells -> path positions
    auto cell = [](double v) { return static_cast<long long>(std::floor(v / kPinchCell)); };
    auto find = [&](const double* p) {
        int found = -1;
        for (long long cx = cell(p[0]) - 1; cx <= cell(p[0]) + 1; ++cx)
            for (long long cy = cell(p[1]) - 1; cy <= cell(p[1]) + 1; ++cy) {
                const auto it = at.find({cx, cy});
                if (it == at.end())
                    continue;
                for (int k : it->second)
                    if (k < static_cast<int>(path.size()) && P2D_Dist(starts[static_cast<std::size_t>(k)].data(), p) < kJointClose)
                        found = std::max(found, k);
            }
        return found;
    };
    std::vector<CSmartSect*> sects;
    for (CSmartSect* x = L->contour->head; x; x = x->next)
        sects.push_back(x);
    if (!std::all_of(sects.begin(), sects.end(), [](CSmartSect* x) {
            double p[2];
            x->GetPoint(0, p);
            return std::isfinite(p[0]) && std::isfinite(p[1]);
        })) {
        out.push_back(L);
        return out;
    }
    for (CSmartSect* x : sects) {
        double p[2];
        x->GetPoint(0, p);
        const int k = path.empty() ? -1 : find(p);
        if (k >= 0) {
            // path[k .. end) closes at p: a loop of its own.
            auto* c = new CSmartCurve;
            for (std::size_t i = static_cast<std::size_t>(k); i < path.size(); ++i) {
                L->contour->RemoveSect(path[i]);
                c->AddSect(path[i]);
            }
            path.resize(static_cast<std::size_t>(k));
            starts.resize(static_cast<std::size_t>(k));
            auto* S = new CSmartLoop;
            delete S->UpdateSect(c);
            out.push_back(S);
        }
        path.push_back(x);
        starts.push_back({p[0], p[1]});
        at[{cell(p[0]), cell(p[1])}].push_back(static_cast<int>(path.size()) - 1);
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
    std::vector<CSmartSect*> sects;
    for (CSmartSect* x = pieces.head; x; x = x->next)
        sects.push_back(x);
    const std::size_t n = sects.size();
    std::vector<std::array<double, 2>> a(n), b(n);
    using Cells = std::map<std::pair<long long, long long>, std::vector<int>>;
    Cells starts, ends;
    auto cell = [](double v) { return static_cast<long long>(std::floor(v / kBranchStart)); };
    for (std::size_t i = 0; i < n; ++i) {
        sects[i]->GetPoint(0, a[i].data());
        sects[i]->GetPoint(1, b[i].data());
        if (!std::isfinite(a[i][0]) || !std::isfinite(a[i][1]) || !std::isfinite(b[i][0]) || !std::isfinite(b[i][1]))
            return;
        starts[{cell(a[i][0]), cell(a[i][1])}].push_back(static_cast<int>(i));
        ends[{cell(b[i][0]), cell(b[i][1])}].push_back(static_cast<int>(i));
    }
    // Calls f(j) for every piece j whose point (in `cells`, the points `pts`) meets p.
    auto meeting = [&](const Cells& cells, const std::vector<std::array<double, 2>>& pts, const std::array<double, 2>& p, auto&& f) {
        for (long long cx = cell(p[0]) - 1; cx <= cell(p[0]) + 1; ++cx)
            for (long long cy = cell(p[1]) - 1; cy <= cell(p[1]) + 1; ++cy) {
                const auto it = cells.find({cx, cy});
                if (it != cells.end())
                    for (int j : it->second)
                        if (P2D_AbsDist(pts[static_cast<std::size_t>(j)].data(), p.data()) < kBranchStart)
                            f(static_cast<std::size_t>(j));
            }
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

// The source contour's sections in the cells their boxes, widened by d, meet: every
// section nearer than d to a point is among those of the point's cell.
class NearSource {
public:
    NearSource(CSmartCurve& c, double d)
    {
        std::vector<std::array<double, 4>> boxes;
        double mn[2] = {HUGE_VAL, HUGE_VAL}, mx[2] = {-HUGE_VAL, -HUGE_VAL};
        for (CSmartSect* s = c.head; s; s = s->next) {
            m_sects.push_back(s);
            boxes.push_back({s->box[0], s->box[1], s->box[2], s->box[3]});
            mn[0] = std::min(mn[0], s->box[0] - d);
            mn[1] = std::min(mn[1], s->box[1] - d);
            mx[0] = std::max(mx[0], s->box[2] + d);
            mx[1] = std::max(mx[1], s->box[3] + d);
        }
        std::vector<int> ids(m_sects.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<int>(i);
        // Cells no smaller than half of d, so that a widened box meets a few of them.
        const double w = mx[0] - mn[0], h = mx[1] - mn[1];
        const double cells = std::max(1.0, std::min(static_cast<double>(m_sects.size()), 4 * w * h / (d * d)));
        if (std::isfinite(cells) && std::isfinite(w) && std::isfinite(h))
            m_cells = BoxCells(CellGrid(mn, mx, cells, false), boxes, ids, d);
        else
            m_all = true;
    }
    // Whether a source section lies nearer than r (at most d) to p.
    bool Nearer(const double* p, double r) const
    {
        double foot[2];
        if (m_all) {
            for (CSmartSect* s : m_sects)
                if (s->MinDistPoint(p, foot) < r)
                    return true;
            return false;
        }
        const CellGrid& g = m_cells.Grid();
        for (int i : m_cells.Cell(g.CellX(p[0]), g.CellY(p[1])))
            if (m_sects[static_cast<std::size_t>(i)]->MinDistPoint(p, foot) < r)
                return true;
        return false;
    }

private:
    std::vector<CSmartSect*> m_sects;
    BoxCells m_cells;
    bool m_all = false;
};

// Removes the pieces whose middle lies nearer to the source than r: once split at every
// crossing, a piece lies on the offset boundary (at d or beyond) or wholly inside the
// band nearer than d (reverse loops at corners, copies across notches thinner than d,
// stubs where copies cross at a slot as wide as 2 d). The caller keeps r clear of d: a
// crossing missed between copies that meet at a glancing angle leaves a piece of the
// boundary just inside the band, and without it the loop would not close.
void DropNearPieces(CSmartCurve& pieces, const NearSource& source, double r)
{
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

}  // namespace

CSmartLoop* CSmartLoop::OffsetLoop(double d, DVN_CornerType& corner)
{
    if (!contour || !contour->head)
        return nullptr;
    if (!(d >= kMinLoopOffset))
        return CopyLoop();
    CSmartCurve pieces;
    AppendOffsetChain(*contour, d, corner, true, pieces);
    const OffsetWinding winding(*contour, pieces);
    // Inward of a counter-clockwise contour the offset region winds once; outward of a
    // clockwise one it is the outside, which winds zero times.
    const int regionWinding = area > 0 ? 1 : 0;
    const double hair = std::min(kWindingHair, d * kWindingHairOfD);
    pieces.DefineBox();
    pieces.AutoInters(0);
    pieces.AutoDepart(0);
    const NearSource near(*contour, d);
    DropNearPieces(pieces, near, d * (1 - kNearPieceShare));
    PruneDangling(pieces);
    std::vector<CSmartLoop*> kept;
    double start[2];
    contour->head->GetPoint(0, start);
    std::vector<CSmartLoop*> formed;
    for (CSmartLoop* F : TakeChain(pieces.FormLoop()))
        for (CSmartLoop* L : SplitAtPinches(F))
            formed.push_back(L);
    for (CSmartLoop* L : formed) {
        const double A = area;
        bool drop = A > 0 ? (!(L->area >= kMinLoopArea) || L->area > A) : (L->area < 0 && L->area > A);
        // Faces of other windings are overlaps of mitres, bevels and reverse loops.
        drop = drop || !winding.LeftFaceWinds(*L->contour, regionWinding, hair);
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
        for (CSmartLoop* L : R)
            if (L != P) {
                if (L->area < 0)
                    P->AddIsland(L);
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
        CSmartLoop* holes = nullptr;
        for (CSmartLoop* i = islands; i; i = i->next) {
            CSmartLoop* S = i->OffsetLoop(d2, corner);
            for (CSmartLoop* L = S; L; L = L->next)
                L->tag = 1;
            AppendChain(holes, S);
        }
        CSmartLoop* result = SubtractContours(R, WeldContours(holes));
        turn();
        return result;
    }
    CSmartLoop* copy = CopyLoop();
    for (CSmartLoop* i = islands; i; i = i->next)
        copy->AddIsland(i->CopyLoop());
    return copy;
}

CSmartLoop* CSmartLoop::OffsetContourList(CSmartLoop* chain, int mode, const double* d, DVN_CornerType& corner)
{
    if (!chain || !d)
        return nullptr;
    CSmartLoop* result = nullptr;
    int k = 0;
    for (CSmartLoop* L = chain; L; L = L->next) {
        CSmartLoop* R = L->OffsetContour(mode, d[0], d[1], corner);
        if (!R)
            continue;
        ++k;
        for (CSmartLoop* x = R; x; x = x->next)
            x->tag = k;
        AppendChain(result, R);
    }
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
