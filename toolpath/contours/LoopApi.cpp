// The exported loop functions over the geometry library's loops and regions.
#include "toolpath/contours/LoopApi.h"

#include "framework/looker/QVGlobal.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes2d/RefinePointStr.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/BoxPairs.h"
#include "toolpath/contours/LoopChain.h"
#include "toolpath/contours/SmartConst.h"

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace smart;

namespace {

// Lean's angle limit, 170 degrees.
constexpr double kLeanAngle = 2.9670597283898;
constexpr double kTwoPi = 2 * std::numbers::pi;

bool Finite(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Sections of the loop's members by kind (2 line, 4 arc, 8 circle, 64 polyline; others
// skipped); circleSense 1 runs circles counter-clockwise, 0 by their direction flag.
// Null when nothing converts or a coordinate is not finite (then *nonFinite is set).
std::unique_ptr<CSmartCurve> MembersToCurve(CGeLoop& loop, bool circlesCcw, bool* nonFinite = nullptr)
{
    auto c = std::make_unique<CSmartCurve>();
    bool finite = true;
    // Sections have their boxes from their constructors.
    auto add = [&](CSmartSect* s) {
        finite = finite && std::isfinite(s->box[0]) && std::isfinite(s->box[1]) && std::isfinite(s->box[2]) &&
                 std::isfinite(s->box[3]);
        c->AddSect(s);
    };
    auto line = [&](const double* p, const double* q) {
        if (!Finite(p) || !Finite(q)) {
            finite = false;
            return;
        }
        if (p[0] != q[0] || p[1] != q[1])  // zero-length members have no direction
            add(new CSmartLine(p, q));
    };
    for (POSITION pos = loop.GetCurveList().GetHeadPosition(); pos;) {
        CGeCurve* m = loop.GetCurveList().GetNext(pos);
        if (!m)
            continue;
        double p[2], q[2];
        switch (m->GetType()) {
        case 2:
            m->GetStartPoint(p);
            m->GetEndPoint(q);
            line(p, q);
            break;
        case 4: {
            auto* a = static_cast<CGeArc*>(m);
            a->GetCenter(p);
            // GetEndAngle is the start angle plus the sweep: one arc tangent for both.
            const double r = a->GetRadius(), a0 = a->GetStartAngle(), a1 = a0 + a->GetSweep();
            if (!Finite(p) || !std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(a1))
                finite = false;
            else if (r > 0 && a0 != a1)
                add(new CSmartArc(p, r, a0, a1));
            break;
        }
        case 8: {
            auto* ci = static_cast<CGeCircle*>(m);
            ci->GetCenter(p);
            const double r = ci->GetRadius();
            const bool ccw = circlesCcw || ci->GetDirection() == 1;
            if (!Finite(p) || !std::isfinite(r))
                finite = false;
            else if (r > 0)
                add(new CSmartArc(p, r, ccw ? 0.0 : kTwoPi, ccw ? kTwoPi : 0.0));
            break;
        }
        case 64: {
            auto* pl = static_cast<CGePolyline*>(m);
            const int n = pl->GetSegmentCount();
            if (n > 0)
                pl->GetPoint(0, q);
            for (int i = 0; i < n; ++i) {
                p[0] = q[0];
                p[1] = q[1];
                pl->GetPoint(i + 1, q);
                line(p, q);
            }
            break;
        }
        default:
            break;
        }
    }
    if (!finite && nonFinite)
        *nonFinite = true;
    if (!finite || !c->head)
        return nullptr;
    return c;
}

// The frame the loop functions work in. The kernel's tolerances are absolute (joints
// 1e-6, collinear segments 1e-9, loop areas 1e-8 in shoelace units): they hold while the
// coordinates they compare are small, not where a region lies far from the origin (at
// 1e9 a coordinate's rounding step is 1.2e-7, and the shoelace sum of a 20 mm square
// there loses its hole). The loops are worked moved by a shift near their box's centre,
// a multiple of a power of two no smaller than the box is wide: far from the origin the
// coordinates are multiples of that power's rounding step too, so the move is exact and
// the input's points come back as they were. Loops whose box is wider than
// kMaxFrameWidth (a kilometre: beyond any machine table; moved, their coordinates keep
// 1e-10 and a loop's shoelace sum 1e-4) are refused.
class Frame {
public:
    void Add(const CSmartCurve& c)
    {
        for (CSmartSect* s = c.head; s; s = s->next) {
            m_lo[0] = std::min(m_lo[0], s->box[0]);
            m_lo[1] = std::min(m_lo[1], s->box[1]);
            m_hi[0] = std::max(m_hi[0], s->box[2]);
            m_hi[1] = std::max(m_hi[1], s->box[3]);
        }
    }
    // Decides the shift; false when the loops reach too far (or are not finite).
    bool Fix()
    {
        if (!(m_lo[0] <= m_hi[0] && m_lo[1] <= m_hi[1]))
            return true;  // nothing added: nothing to move
        const double w = std::max(m_hi[0] - m_lo[0], m_hi[1] - m_lo[1]);
        if (!(w <= kMaxFrameWidth))
            return false;
        const double g = std::exp2(std::ceil(std::log2(std::max(w, kMinFrameStep))));
        for (int k = 0; k < 2; ++k)
            m_shift[k] = g * std::nearbyint((m_lo[k] + m_hi[k]) / 2 / g);
        return true;
    }
    bool Moved() const { return m_shift[0] != 0 || m_shift[1] != 0; }
    // Moves a curve into the frame (sign -1) or back out of it (+1), boxes redone.
    void Move(CSmartCurve& c, int sign) const
    {
        if (!Moved())
            return;
        c.MoveCurve(sign * m_shift[0], sign * m_shift[1]);
        c.DefineBox();
    }
    void Move(CSmartLoop* chain, int sign) const
    {
        if (!Moved())
            return;
        for (CSmartLoop* L = chain; L; L = L->next) {
            if (L->contour)
                Move(*L->contour, sign);
            for (CSmartLoop* i = L->islands; i; i = i->next) {
                if (i->contour)
                    Move(*i->contour, sign);
                i->DefineBox();
            }
            L->DefineBox();
        }
    }

private:
    double m_lo[2] = {HUGE_VAL, HUGE_VAL}, m_hi[2] = {-HUGE_VAL, -HUGE_VAL};
    double m_shift[2] = {0, 0};
};

// The list functions' conversion: a copy of the loop (the caller's loop stays as it is),
// leaned when `lean`, to a curve, or null (*nonFinite set when a coordinate is not finite).
std::unique_ptr<CSmartCurve> CopiedCurve(CGeLoop* loop, bool lean, bool* nonFinite = nullptr)
{
    if (!loop || loop->GetCurveList().IsEmpty())
        return nullptr;
    std::unique_ptr<CGeLoop> copy(static_cast<CGeLoop*>(loop->Copy()));
    if (!copy)
        return nullptr;
    if (lean)
        copy->Lean(2 * gGetCrvDiscTol(), kLeanAngle);
    return MembersToCurve(*copy, true, nonFinite);
}

CSmartLoop* FormedLoops(std::unique_ptr<CSmartCurve> c, const Frame& frame)
{
    if (!c)
        return nullptr;
    frame.Move(*c, -1);
    c->ConnectAllSect();
    c->DefineBox();
    c->AutoInters(0);
    c->AutoDepart(0);
    return c->FormLoop();
}

// A list's loops converted in order (leaned when `lean`), each with the curve it gives
// (null when none), and the frame fixed over them; false when a loop has a coordinate
// that is not finite or the loops reach too far: the call is refused.
struct ListLoop {
    CGeLoop* loop;
    std::unique_ptr<CSmartCurve> curve;
    bool leaned;
};

bool ListCurves(GeLoopList* in, std::vector<ListLoop>& loops, Frame& frame, bool lean)
{
    for (POSITION pos = in->GetHeadPosition(); pos;) {
        CGeLoop* g = in->GetNext(pos);
        bool nonFinite = false;
        std::unique_ptr<CSmartCurve> c = CopiedCurve(g, lean, &nonFinite);
        if (nonFinite)
            return false;
        if (c)
            frame.Add(*c);
        loops.push_back({g, std::move(c), lean});
    }
    return frame.Fix();
}

// The loops a list loop forms once its self-crossings are split: a chain, or null. A loop
// thinner than the thinning tolerance collapses when leaned; it is taken as it is then,
// so that a sliver island still grows.
CSmartLoop* FormedLoops(ListLoop& l, const Frame& frame)
{
    if (CSmartLoop* formed = FormedLoops(std::move(l.curve), frame))
        return formed;
    return l.leaned ? FormedLoops(CopiedCurve(l.loop, false), frame) : nullptr;
}

// The offsets' thinning, once the loops are formed and nested so that the side the offset
// moves to is known: every run of two or more lines of the contour is thinned at the
// list functions' tolerance (twice the discretisation tolerance, 170 degrees) towards
// `side` only, so that the thinned loop never lies on the side the offset moves away
// from (a flattened hole that should just touch a shrunk edge keeps its reach); arcs stay
// as they are. Moving one way, a part of the loop narrower than twice the tolerance may
// close up and the loop cross itself or lose its area: such a loop stays as it was.
void ThinTowards(CSmartLoop& L, ThinSide side)
{
    if (!L.contour)
        return;
    const double tol = 2 * gGetCrvDiscTol();
    // A copy is thinned; the sections keep what the originals carry.
    std::unique_ptr<CSmartCurve> c(L.contour->CopyMyself());
    for (CSmartSect *s = c->head, *o = L.contour->head; s && o; s = s->next, o = o->next)
        s->source = o->source;
    CArray<tagPoint2d, tagPoint2d> pts;
    bool thinned = false;
    for (CSmartSect* s = c->head; s;) {
        if (!s->IsSectLine() || !s->next || !s->next->IsSectLine()) {
            s = s->next;
            continue;
        }
        CSmartSect* first = s;
        pts.SetSize(0);
        const auto* l0 = static_cast<CSmartLine*>(s);
        pts.Add(tagPoint2d{l0->start[0], l0->start[1]});
        CSmartSect* end = s;  // the section after the run
        for (; end && end->IsSectLine(); end = end->next) {
            const auto* l = static_cast<CSmartLine*>(end);
            pts.Add(tagPoint2d{l->end[0], l->end[1]});
        }
        const INT_PTR before = pts.GetSize();
        RefinePointStr(tol, kLeanAngle, pts, side);
        if (pts.GetSize() < before) {
            thinned = true;
            CSmartSect* at = first->prev;
            for (CSmartSect* x = first; x != end;) {
                CSmartSect* n = x->next;
                c->RemoveSect(x);
                delete x;
                x = n;
            }
            for (INT_PTR i = 0; i + 1 < pts.GetSize(); ++i) {
                auto* line = new CSmartLine(&pts[i].x, &pts[i + 1].x);
                c->InsertAfter(line, at);
                at = line;
            }
        }
        s = end;
    }
    if (!thinned)
        return;
    c->DefineBox();
    if (c->AutoInters(0))
        return;
    const double area = L.area;
    std::unique_ptr<CSmartCurve> old(L.UpdateSect(c.release()));
    if (!((L.area > 0) == (area > 0) && std::fabs(L.area) >= kMinLoopArea))
        c.reset(L.UpdateSect(old.release()));
}

// ThinTowards over every loop of a nested chain (outer loops and islands).
void ThinTree(CSmartLoop* chain, ThinSide side)
{
    for (CSmartLoop* L = chain; L; L = L->next) {
        ThinTowards(*L, side);
        for (CSmartLoop* i = L->islands; i; i = i->next)
            ThinTowards(*i, side);
    }
}

CGeLoop* ContourToGeLoop(CSmartCurve* c)
{
    auto loop = std::make_unique<CGeLoop>();
    for (CSmartSect* s = c ? c->head : nullptr; s; s = s->next) {
        if (s->IsSectLine()) {
            auto* l = static_cast<CSmartLine*>(s);
            loop->AddTail(new CGeLine(l->start, l->end), 0);
        } else if (s->IsSectArc()) {
            auto* a = static_cast<CSmartArc*>(s);
            auto arc = std::make_unique<CGeArc>();
            if (arc->CreateCSEAngle(a->centre, a->radius, a->startAngle, a->endAngle))
                loop->AddTail(arc.release(), 0);
        }
    }
    if (loop->GetCurveList().IsEmpty())
        return nullptr;
    // The box once at the end: adding with a box update goes over every member each time.
    loop->CalcBox2d();
    return loop.release();
}

void AddContour(CSmartCurve* c, GeLoopList* out)
{
    if (CGeLoop* g = ContourToGeLoop(c))
        out->AddTail(g);
}

DVN_CornerType ApiCorner(int type) { return {type, kApiSharpLimitType0, kApiSharpLimitAll}; }

// Unlinked loops, each deleted with its islands and children.
void DeleteLoops(const std::vector<CSmartLoop*>& loops)
{
    for (CSmartLoop* L : loops)
        delete L;
}

// The loops of each region of a list, unlinked and in region order (one entry per region
// with loops); false when a loop with members gives no contour (a coordinate that is not
// finite): such a region has no meaning for the Booleans.
bool ListRegionLoops(GeRegionList* list, std::vector<std::vector<CSmartLoop*>>& regions, Frame& frame)
{
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        CGeRegion* region = list->GetNext(pos);
        if (!region || region->IsEmpty())
            continue;
        int withMembers = 0;
        for (POSITION q = region->GetLoopList().GetHeadPosition(); q;) {
            CGeLoop* g = region->GetLoopList().GetNext(q);
            withMembers += g && !g->GetCurveList().IsEmpty() ? 1 : 0;
        }
        CSmartLoop* root = ConvertRegionToSmartLoop(region);
        std::vector<CSmartLoop*> loops;
        if (root) {
            loops = TakeChain(root->islands);
            root->islands = nullptr;
            loops.insert(loops.begin(), root);
        }
        for (CSmartLoop* L : loops) {
            L->parent = nullptr;
            frame.Add(*L->contour);
        }
        regions.push_back(std::move(loops));
        if (static_cast<int>(regions.back().size()) != withMembers)
            return false;
    }
    return true;
}

// The region's loops (moved into the frame) nested by containment into outer loops with
// islands (each loop oriented by its depth), appended to `trees`; false when a loop has no
// area (a figure eight's lobes cancel): such a region has no meaning for the Booleans.
bool AddRegionTrees(std::vector<CSmartLoop*>& loops, const Frame& frame, std::vector<CSmartLoop*>& trees)
{
    bool ok = true;
    for (CSmartLoop* L : loops) {
        if (frame.Moved()) {
            frame.Move(*L->contour, -1);
            L->Area();
            L->DefineBox();
        }
        ok = ok && std::fabs(L->area) >= kMinLoopArea;
    }
    if (!ok)
        return false;
    for (CSmartLoop* L : TakeChain(CSmartLoop::BuildContour(LinkChain(loops))))
        trees.push_back(L);
    loops.clear();
    return true;
}

// Whether the outer contour of one loop lies inside another's (islands aside): the
// loops do not lie apart, and only the weld's piece rule unites them rightly.
bool AnyInside(const std::vector<CSmartLoop*>& loops)
{
    std::vector<std::array<double, 4>> probes;
    for (CSmartLoop* L : loops) {
        double p[2];
        L->contour->head->GetPoint(0.5, p);
        probes.push_back({p[0], p[1], p[0], p[1]});
    }
    const auto boxes = LoopBoxes(loops);
    for (const auto& [m, l] : CrossBoxPairs(BoxPointers(boxes), BoxPointers(probes), 0))
        if (m != l && loops[static_cast<std::size_t>(m)]->IsPointIn(probes[static_cast<std::size_t>(l)].data()) != 0)
            return true;
    return false;
}

// The regions of a list (their loops from ListRegionLoops) as outer loops with islands,
// overlapping regions united and every loop tagged `tag`; false (nothing kept) when a
// region of it has no meaning.
bool RegionsToTree(std::vector<std::vector<CSmartLoop*>>& regions, const Frame& frame, int tag, CSmartLoop*& tree)
{
    tree = nullptr;
    std::vector<CSmartLoop*> loops;
    for (std::vector<CSmartLoop*>& r : regions)
        if (!AddRegionTrees(r, frame, loops)) {
            DeleteLoops(loops);
            return false;
        }
    // Regions are nested each on its own: a loop of one region inside another region is
    // not that region's hole (the weld drops it, or drops the hole it covers). Loops of one list are not cut at each other's crossings;
    // overlapping ones are united here so that the operation sees each list as one region.
    // Boxes that merely touch (islands in a fjord's box) leave the loops as they are, in
    // the weld's order.
    const auto boxes = LoopBoxes(loops);
    const bool overlap = ForSelfBoxPairs(BoxPointers(boxes), kJoint, {}, [](int, int) { return true; });
    for (std::size_t i = 0; i < loops.size(); ++i)
        loops[i]->tag = static_cast<int>(i) + 1;
    if (!overlap)
        tree = LinkChain(loops);
    else if (AnyInside(loops))
        tree = CSmartLoop::WeldContours(LinkChain(loops));
    else
        tree = WeldApartRegions(loops);
    for (CSmartLoop* L = tree; L; L = L->next)
        L->tag = tag;
    return true;
}

}  // namespace

CSmartLoop* ConvertRegionToSmartLoop(CGeRegion* region)
{
    if (!region || region->IsEmpty())
        return nullptr;
    CSmartLoop* first = nullptr;
    CSmartLoop* last = nullptr;  // first's last island
    for (POSITION pos = region->GetLoopList().GetHeadPosition(); pos;) {
        CGeLoop* g = region->GetLoopList().GetNext(pos);
        if (!g || g->GetCurveList().IsEmpty())
            continue;
        std::unique_ptr<CSmartCurve> c = MembersToCurve(*g, false);
        if (!c)
            continue;
        // UpdateSect without boxing every section again: they have their boxes from their
        // constructors, and the joints ConnectAllSect moves are boxed anew by it.
        auto* L = new CSmartLoop;
        L->contour = c.release();
        L->contour->ConnectAllSect();
        L->contour->DefineBox(L->contour->box, L->contour->box + 2);
        L->Area();
        L->DefineBox();
        if (!first)
            first = L;
        else
            AppendIsland(first, L, last);
    }
    return first;
}

void ConverSmartLoopToGeLoopList(CSmartLoop* chain, GeLoopList* out)
{
    if (!out)
        return;
    for (CSmartLoop* L = chain; L; L = L->next) {
        AddContour(L->contour, out);
        for (CSmartLoop* i = L->islands; i; i = i->next)
            AddContour(i->contour, out);
    }
}

int acRefineGeLoopList(GeLoopList* in, GeLoopList* out)
{
    if (!in || in->IsEmpty() || !out)
        return 0;
    Frame frame;
    std::vector<ListLoop> listed;
    if (!ListCurves(in, listed, frame, true))
        return 0;
    std::vector<CSmartLoop*> loops;
    for (ListLoop& l : listed)
        for (CSmartLoop* L : TakeChain(FormedLoops(l, frame)))
            loops.push_back(L);
    CSmartLoop* chain = LinkChain(loops);
    frame.Move(chain, 1);
    ConverSmartLoopToGeLoopList(chain, out);
    CSmartLoop::DeleteLoopChain(chain);
    return 1;
}

int acGeLoopListOffsetEx(GeLoopList* in, double d, int cornerType, int, GeLoopList* out)
{
    if (!in || in->IsEmpty() || !out)
        return 0;
    Frame frame;
    std::vector<ListLoop> listed;
    if (!ListCurves(in, listed, frame, false))
        return 0;
    DVN_CornerType corner = ApiCorner(cornerType);
    for (ListLoop& l : listed) {
        CSmartLoop* formed = FormedLoops(l, frame);
        if (!formed)
            continue;
        // The offset runs to the left of the formed loop for d > 0.
        ThinTowards(*formed, d > 0 ? ThinSide::kLeft : ThinSide::kRight);
        CSmartLoop* R = formed->OffsetLoop(d, corner);
        if (R) {
            frame.Move(*R->contour, 1);
            AddContour(R->contour, out);
        }
        CSmartLoop::DeleteLoopChain(R);
        CSmartLoop::DeleteLoopChain(formed);
    }
    return 1;
}

int acGeLoopListOffset(GeLoopList* in, double d, int cornerType, int mode, GeLoopList* out)
{
    if (!in || in->IsEmpty() || !out)
        return 0;
    Frame frame;
    // Inward and outward the loops are thinned once nested, towards the side the offset
    // moves to; other modes copy the loops, leaned as converted.
    const bool offset = mode == 0 || mode == 2;
    std::vector<ListLoop> listed;
    if (!ListCurves(in, listed, frame, !offset))
        return 0;
    DVN_CornerType corner = ApiCorner(cornerType);
    // Chains of formed loops gathered in order, linked once (appending each to the chain
    // would walk it for every loop).
    std::vector<CSmartLoop*> formed;
    for (ListLoop& l : listed)
        for (CSmartLoop* L : TakeChain(FormedLoops(l, frame)))
            formed.push_back(L);
    if (formed.empty())
        return 1;
    CSmartLoop* T = CSmartLoop::BuildContour(LinkChain(formed));
    // Nested, outer loops run counter-clockwise and islands clockwise: inward offsets move
    // to the left of every loop, outward ones to the right.
    if (offset)
        ThinTree(T, mode == 0 ? ThinSide::kLeft : ThinSide::kRight);
    const double dd[2] = {d, d};
    CSmartLoop* R = CSmartLoop::OffsetContourList(T, mode, dd, corner);
    frame.Move(R, 1);
    for (CSmartLoop* L = R; L; L = L->next) {
        for (CSmartLoop* i = L->islands; i; i = i->next)
            AddContour(i->contour, out);
        AddContour(L->contour, out);
    }
    CSmartLoop::DeleteLoopChain(R);
    CSmartLoop::DeleteLoopChain(T);
    return 1;
}

int acGeLoopBool(GeRegionList* a, GeRegionList* b, int op, GeLoopList* out)
{
    if (!a || !b || a->IsEmpty() || b->IsEmpty() || !out || (op != 0 && op != 1 && op != 3))
        return 0;
    // Both lists are converted before either is nested, so that they share one frame.
    Frame frame;
    std::vector<std::vector<CSmartLoop*>> ra, rb;
    CSmartLoop* A = nullptr;
    CSmartLoop* B = nullptr;
    const bool ok = ListRegionLoops(a, ra, frame) && ListRegionLoops(b, rb, frame) && frame.Fix() &&
                    RegionsToTree(ra, frame, 1, A) && RegionsToTree(rb, frame, 2, B);
    if (!ok) {
        for (auto* lists : {&ra, &rb})
            for (const std::vector<CSmartLoop*>& r : *lists)
                DeleteLoops(r);
        CSmartLoop::DeleteLoopChain(A);
        CSmartLoop::DeleteLoopChain(B);
        return 0;
    }
    CSmartLoop* R = nullptr;
    if (op == 0) {
        R = CSmartLoop::SubtractContours(A, B);
    } else if (op == 1 && (!A || !B)) {
        CSmartLoop::DeleteLoopChain(A);
        CSmartLoop::DeleteLoopChain(B);
    } else {
        CSmartLoop::AppendChain(A, B);
        R = op == 1 ? CSmartLoop::IntersectLoop(A) : CSmartLoop::WeldContours(A);
    }
    frame.Move(R, 1);
    ConverSmartLoopToGeLoopList(R, out);
    CSmartLoop::DeleteLoopChain(R);
    return 1;
}
