/*
 * Keeps 2D segments in a doubly linked chain that the set owns, and cuts segments that cross so
 * that none of them cross inside. New segments go to the set, or to an optional side set when they
 * are tiny, or are dropped. SplitCrossingSegments finds crossing pairs by testing every pair in a
 * small set and through a BoxCellCover grid of boxes in a large one. Each cut shortens both
 * segments to the crossing point and appends the cut-off remainders at the tail, where later
 * passes of the same loop meet them. A segment's box must be redone with DefineBox after its ends
 * change, because SegmentsCross rejects pairs by box first.
 */
#include "toolpath/milling/IntLineSet.h"

#include "framework/numerak/BoxCellCover.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/IntrusiveList.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace centre;

namespace {
// Sets up to this many segments are split by the plain pair search: a grid costs more there.
constexpr int kPlainPairs = 48;
}  // namespace

void SIntSegment::DefineBox()
{
    // The box is min u, min v, max u, max v. SegmentsCross and both grids read it.
    box[0] = std::min(a[0], b[0]);
    box[1] = std::min(a[1], b[1]);
    box[2] = std::max(a[0], b[0]);
    box[3] = std::max(a[1], b[1]);
}

CIntLineSet::~CIntLineSet() { LineSetClear(*this); }

void LineSetClear(CIntLineSet& set)
{
    DeleteChain(set.head);
    set.head = set.tail = nullptr;
    set.count = 0;
}

void LineSetAppend(CIntLineSet& set, std::unique_ptr<SIntSegment> seg)
{
    // The set takes over the raw node, and LineSetClear frees it.
    ChainAppend(set.head, set.tail, set.count, seg.release());
}

std::unique_ptr<SIntSegment> LineSetUnlink(CIntLineSet& set, SIntSegment* seg)
{
    ChainUnlink(set.head, set.tail, set.count, seg);
    return std::unique_ptr<SIntSegment>(seg);
}

// The returned owner is discarded at once, so seg is freed here.
void LineSetRemove(CIntLineSet& set, SIntSegment* seg) { LineSetUnlink(set, seg); }

bool IsTinySegment(const double* a, const double* b)
{
    const double du = std::fabs(b[0] - a[0]), dv = std::fabs(b[1] - a[1]);
    // The componentwise tests reject most segments before hypot is called.
    return du < kTinySeg && dv < kTinySeg && std::hypot(du, dv) < kTinySeg;
}

// Returns 0 when the segment is tiny and no side set is given (it is dropped), 1 when it joins
// set, and 2 when it joins side.
int LineSetAddSegment(CIntLineSet& set, const double* a, const double* b, CIntLineSet* side)
{
    CIntLineSet* to = &set;
    if (IsTinySegment(a, b)) {
        if (!side)
            return 0;
        to = side;
    }
    auto s = std::make_unique<SIntSegment>();
    s->a[0] = a[0], s->a[1] = a[1], s->b[0] = b[0], s->b[1] = b[1];
    s->DefineBox();
    LineSetAppend(*to, std::move(s));
    return to == &set ? 1 : 2;
}

double PointSegmentDistance(const double* p, const double* a, const double* b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    const double px = p[0] - a[0], py = p[1] - a[1];
    // A zero-length segment measures to a.
    if (std::sqrt(len2) < kDegenerate)
        return std::hypot(px, py);
    // t is the projection of p along the segment. Values outside 0..1 fall back to the nearer end.
    const double t = (px * dx + py * dy) / len2;
    if (t <= 0)
        return std::hypot(px, py);
    if (t >= 1)
        return std::hypot(p[0] - b[0], p[1] - b[1]);
    // Perpendicular distance: the cross product divided by the length.
    return std::fabs(px * dy - py * dx) / std::sqrt(len2);
}

int SegmentsCross(const SIntSegment& s, const SIntSegment& t, double* x)
{
    // Boxes grown by kBoxMeet let segments that nearly touch reach the exact test.
    if (s.box[0] > t.box[2] + kBoxMeet || t.box[0] > s.box[2] + kBoxMeet || s.box[1] > t.box[3] + kBoxMeet ||
        t.box[1] > s.box[3] + kBoxMeet)
        return 0;
    const double ux = s.b[0] - s.a[0], uy = s.b[1] - s.a[1];
    const double vx = t.b[0] - t.a[0], vy = t.b[1] - t.a[1];
    const double det = ux * vy - uy * vx;
    // Written negated so that a NaN det is rejected too, along with near-parallel pairs.
    if (!(std::fabs(det) >= kCrossDet))
        return 0;
    const double wx = t.a[0] - s.a[0], wy = t.a[1] - s.a[1];
    // Cramer's rule. Example: s from (0,0) to (2,0) and t from (1,-1) to (1,1) give det 4, w
    // (1,-1), ts 2/4 = 0.5 and tt 2/4 = 0.5, so x is (1,0).
    const double ts = (wx * vy - wy * vx) / det, tt = (wx * uy - wy * ux) / det;
    if (!(ts >= kCrossParamLo && ts <= kCrossParamHi && tt >= kCrossParamLo && tt <= kCrossParamHi))
        return 0;
    x[0] = s.a[0] + ts * ux;
    x[1] = s.a[1] + ts * uy;
    return 1;
}

void CutCrossingPair(CIntLineSet& set, SIntSegment* s, SIntSegment* t, const double* x)
{
    // The old ends are saved before x overwrites them.
    const double sb[2] = {s->b[0], s->b[1]}, tb[2] = {t->b[0], t->b[1]};
    s->b[0] = x[0], s->b[1] = x[1];
    t->b[0] = x[0], t->b[1] = x[1];
    s->DefineBox();
    t->DefineBox();
    // The remainders run from x to the old ends and go to the tail. Tiny ones are dropped, since
    // no side set is given.
    LineSetAddSegment(set, x, sb, nullptr);
    LineSetAddSegment(set, x, tb, nullptr);
}

void SplitCrossingSegments(CIntLineSet& set)
{
    if (set.count < 2)
        return;
    if (set.count <= kPlainPairs) {
        // Every later segment in set order, pieces cut off appended at the tail and met in
        // turn: the pairs and their order the grid below gives, without building it.
        for (SIntSegment* s = set.head; s; s = s->next)
            for (SIntSegment* t = s->next; t; t = t->next) {
                double x[2];
                if (SegmentsCross(*s, *t, x))
                    CutCrossingPair(set, s, t, x);
            }
        return;
    }
    // Segment ids follow set order: the set only grows at its tail here.
    std::vector<SIntSegment*> segs;
    segs.reserve(size_t(set.count) * 2);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (SIntSegment* s = set.head; s; s = s->next) {
        segs.push_back(s);
        lo[0] = std::min(lo[0], s->box[0]), lo[1] = std::min(lo[1], s->box[1]);
        hi[0] = std::max(hi[0], s->box[2]), hi[1] = std::max(hi[1], s->box[3]);
    }
    numerak::BoxCellCover grid(lo, hi, double(segs.size()));
    const auto enter = [&](int id) {
        const double* b = segs[size_t(id)]->box;
        grid.InsertBox(id, b[0], b[1], b[2], b[3]);
    };
    for (size_t i = 0; i < segs.size(); ++i)
        enter(int(i));
    numerak::VisitStamp stamp;
    std::vector<int> cand;
    const auto tryPair = [&](SIntSegment* s, int id) {
        double x[2];
        if (!SegmentsCross(*s, *segs[size_t(id)], x))
            return;
        CutCrossingPair(set, s, segs[size_t(id)], x);
        // Remainders join the ids and the grid (cut segments only shrink, so their
        // cells still cover them).
        while (segs.size() < size_t(set.count)) {
            SIntSegment* last = set.tail;
            // set.count minus segs.size() is the number of pieces not yet entered. Stepping back
            // that many minus one from the tail reaches the first of them. Example: two new pieces
            // means one step back.
            for (size_t k = size_t(set.count) - segs.size(); k > 1; --k)
                last = last->prev;
            segs.push_back(last);
            enter(int(segs.size() - 1));
        }
    };
    for (size_t i = 0; i < segs.size(); ++i) {
        SIntSegment* s = segs[i];
        // Ids from firstNew on were appended while s was being tested, so they are tried after the
        // grid candidates.
        const size_t firstNew = segs.size();
        cand.clear();
        // Stamps report each id once, although a box spans several cells.
        stamp.Begin();
        grid.ForBox(s->box[0] - kBoxMeet, s->box[1] - kBoxMeet, s->box[2] + kBoxMeet, s->box[3] + kBoxMeet,
                    [&](int ix, int iy) {
                        for (int id : grid.Cell(ix, iy))
                            if (size_t(id) > i && size_t(id) < firstNew && stamp.First(id))
                                cand.push_back(id);
                    });
        // Ascending ids follow set order, which gives the same pair order as the plain search.
        std::sort(cand.begin(), cand.end());
        for (int id : cand)
            tryPair(s, id);
        // Pieces appended while s was tested come after every earlier candidate.
        for (size_t j = firstNew; j < segs.size(); ++j)
            tryPair(s, int(j));
    }
}
