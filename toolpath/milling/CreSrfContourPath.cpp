#include "toolpath/milling/CreSrfContourPath.h"

#include "framework/db/DbPathGroup.h"
#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes2d/GeRegion.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartCurve.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/CentreCheck.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/CentrePaths.h"
#include "toolpath/milling/Connector.h"
#include "toolpath/milling/LevelLoop.h"
#include "toolpath/milling/MillCenter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace srfcontour;

namespace {

constexpr std::uint16_t kPathOp = 8;


void TagTree(CSmartLoop* chain, int tag)
{
    for (CSmartLoop* L = chain; L; L = L->next) {
        L->tag = tag;
        TagTree(L->islands, tag);
    }
}

// Crossings of the waterline with a boundary are found to this precision along it.
constexpr double kCrossPrecision = centre::kLevelTouch / 16;

// Whether p lies in the region of the loop tree (on a contour counts as in).
bool InRegion(CSmartLoop* tree, const double* p)
{
    for (CSmartLoop* L = tree; L; L = L->next)
        if (L->IsPtOnContour(p))
            return true;
    return false;
}

// p moved along the unit direction t onto the waterline at height z: to the nearest place
// within reach either way where the tool changes from cutting into the meshes to clear of
// them, on the clear side within kCrossPrecision. False when none lies within reach.
bool AlongOntoWaterline(CCentreCheck& check, const double* t, double z, double reach, double* p)
{
    const auto cuts = [&](double s) { return check.Above(p[0] + s * t[0], p[1] + s * t[1], z); };
    const bool cutsAtP = cuts(0);
    double in = 0;
    for (double d = centre::kLevelTouch;; in = d, d = std::min(2 * d, reach)) {
        for (const double side : {1.0, -1.0}) {
            if (cuts(side * d) == cutsAtP)
                continue;
            // [lo, hi]: as at p at lo, changed at hi.
            double lo = in, hi = d;
            while (hi - lo > kCrossPrecision) {
                const double mid = (lo + hi) / 2;
                (cuts(side * mid) == cutsAtP ? lo : hi) = mid;
            }
            const double s = side * (cutsAtP ? hi : lo);
            p[0] += s * t[0], p[1] += s * t[1];
            return true;
        }
        if (d >= reach)
            return false;
    }
}

// Adds to the curves of the level, where a move between two of their points crosses the
// boundary (the loop tree), the place on the boundary where the waterline crosses it: the
// move's crossing moved along the boundary onto the waterline, from up to reach away. The
// cut by the boundary then falls on the waterline, not on a chord across it: a chord cuts
// into the meshes where the waterline bulges out, and a point cut there would be moved out
// of them across the boundary.
void AddBoundaryCrossings(CCentreCheck& check, CSmartLoop* tree, double reach, CIntCurveSet& set)
{
    constexpr unsigned kMaxCrossings = 64;
    double at[kMaxCrossings][2];
    CSmartSect* sects[kMaxCrossings];
    std::vector<std::array<double, 2>> pts;
    for (SIntCurve* c = set.first; c; c = c->next) {
        pts.clear();
        bool added = false;
        bool inA = false;
        for (const SCurvePoint* q = c->first; q; q = q->next) {
            const double b[2] = {q->u, q->v};
            const bool inB = InRegion(tree, b);
            if (!pts.empty() && inB != inA) {
                const double a[2] = {pts.back()[0], pts.back()[1]};
                const double ux = b[0] - a[0], uy = b[1] - a[1], uu = ux * ux + uy * uy;
                // The crossings on the move, by their place along it.
                std::vector<std::pair<double, std::array<double, 2>>> found;
                for (CSmartLoop* L = tree; L && uu > 0; L = L->next)
                    for (unsigned k = 0, n = L->GetLineInt(a, b, at, sects, kMaxCrossings); k < n; ++k) {
                        const double f = ((at[k][0] - a[0]) * ux + (at[k][1] - a[1]) * uy) / uu;
                        double tan[2];
                        if (!(f > 0 && f < 1) || !sects[k]->GetTangent(sects[k]->GetParam(at[k]), tan))
                            continue;
                        const double l = std::hypot(tan[0], tan[1]);
                        if (!(l > 0))
                            continue;
                        const double t[2] = {tan[0] / l, tan[1] / l};
                        std::array<double, 2> p = {at[k][0], at[k][1]};
                        if (AlongOntoWaterline(check, t, set.height, reach, p.data()))
                            found.push_back({f, p});
                    }
                std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
                for (const auto& [f, p] : found)
                    pts.push_back(p);
                added = added || !found.empty();
            }
            pts.push_back({b[0], b[1]});
            inA = inB;
        }
        if (!added)
            continue;
        CurveClearPoints(*c);
        for (const auto& p : pts)
            CurveAppendPoint(p.data(), *c);
    }
}

// The settled points of a level moved to the side of the waterline clear of the meshes
// before the passes are fitted, so that the fit leaves them only towards that side: a fit
// on both sides of the points sinks into the meshes by up to its tolerance where the
// points hug a wall, and the final check of the paths has to push it out again. The
// points move kClearShift across the chords they join; the passes through them are fitted
// within kShiftedFit, so they lie between kClearShift - kShiftedFit and kClearShift +
// kShiftedFit off the settled points on their clear side. That stays within what the
// settling's band (kLevelTouch) leaves of the contour tolerance, less kFitMargin on each
// side: off the points towards the meshes no fitted pass reaches them, and the chords
// between settled points, which stand off the waterline a little between their
// settled middles, keep within the contour tolerance.
constexpr double kFitMargin = 0.001;
constexpr double kClearShift = (kContourTol - centre::kLevelTouch) / 2;
constexpr double kShiftedFit = kClearShift - kFitMargin;
static_assert(kShiftedFit > 0);
constexpr double kShiftTurn = 15;  // degrees
// A curve whose points were moved so: its work flag.
constexpr int kShiftedWork = 0;
// The side of the settled points is found by the tool this far off either side of them at
// a few points: settled points touch the meshes within kLevelTouch on one side.
constexpr double kSideProbe = 2 * centre::kLevelTouch;
constexpr int kSideProbes = 4;

// The unit normal to the left of the direction from a to b; false for coinciding points.
bool LeftNormal(const std::array<double, 2>& a, const std::array<double, 2>& b, double* n)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], l = std::hypot(dx, dy);
    if (!(l > 1e-9))
        return false;
    n[0] = -dy / l, n[1] = dx / l;
    return true;
}

// The curve's points, each with the unit normal to the left of the chords it joins (the
// mean of the two, the one at an open end; none where the neighbours coincide with it) and
// the sine and cosine of the curve's turn there (left positive).
struct CurveNormals {
    std::vector<std::array<double, 2>> pts, normals;
    std::vector<double> turnSin, turnCos;
    std::vector<char> has;
    bool closed = false;
    explicit CurveNormals(const SIntCurve& c)
    {
        for (const SCurvePoint* p = c.first; p; p = p->next)
            pts.push_back({p->u, p->v});
        const size_t n = pts.size();
        closed = n > 3 && pts.front() == pts.back();
        normals.assign(n, {0, 0});
        turnSin.assign(n, 0), turnCos.assign(n, 1);
        has.assign(n, 0);
        // Unit left normals of the chords; chord k joins points k and k + 1.
        std::vector<std::array<double, 2>> chord(n > 0 ? n - 1 : 0, {0, 0});
        std::vector<char> chordOk(chord.size(), 0);
        for (size_t k = 0; k + 1 < n; ++k)
            chordOk[k] = LeftNormal(pts[k], pts[k + 1], chord[k].data());
        // The nearest chord with a normal before and after each point (around a closed curve).
        std::vector<long> before(n, -1), after(n, -1);
        const size_t m = chord.size();
        for (size_t pass = 0, last = size_t(-1); pass < (closed ? 2 : 1); ++pass)
            for (size_t i = 0; i < n; ++i) {
                if (i > 0 && chordOk[i - 1])
                    last = i - 1;
                if (last != size_t(-1) && before[i] < 0)
                    before[i] = long(last);
            }
        for (size_t pass = 0, next = size_t(-1); pass < (closed ? 2 : 1); ++pass)
            for (size_t i = n; i-- > 0;) {
                if (i < m && chordOk[i])
                    next = i;
                if (next != size_t(-1) && after[i] < 0)
                    after[i] = long(next);
            }
        for (size_t i = 0; i < n; ++i) {
            if (before[i] >= 0 && after[i] >= 0) {
                const auto& a = chord[size_t(before[i])];
                const auto& b = chord[size_t(after[i])];
                turnSin[i] = a[0] * b[1] - a[1] * b[0], turnCos[i] = a[0] * b[0] + a[1] * b[1];
            }
            double x = 0, y = 0;
            for (const long k : {before[i], after[i]})
                if (k >= 0)
                    x += chord[size_t(k)][0], y += chord[size_t(k)][1];
            const double l = std::hypot(x, y);
            if (l > 1e-9)
                normals[i] = {x / l, y / l}, has[i] = 1;
        }
    }
};

// +1 when the meshes lie on the left of the curve's run (the tool cuts them a little to
// the left of its points and not to the right), -1 on the right, 0 when the points tell
// no side (no touch, or both sides in a narrow gap).
int MeshSide(CCentreCheck& check, const CurveNormals& cn, double z)
{
    const size_t n = cn.pts.size();
    int left = 0, right = 0;
    const size_t stride = std::max<size_t>(1, n / kSideProbes);
    for (size_t i = 0; i < n; i += stride) {
        if (!cn.has[i])
            continue;
        const auto& p = cn.pts[i];
        const auto& u = cn.normals[i];
        const bool l = check.Above(p[0] + kSideProbe * u[0], p[1] + kSideProbe * u[1], z);
        const bool r = check.Above(p[0] - kSideProbe * u[0], p[1] - kSideProbe * u[1], z);
        left += l && !r, right += r && !l;
    }
    if (left > 0 && right == 0)
        return 1;
    if (right > 0 && left == 0)
        return -1;
    return 0;
}

// Every curve of the level whose side of the meshes its points tell moved kClearShift to
// the other side and flagged; but for its points where it turns away from the meshes by
// more than kShiftTurn: in such a corner of the meshes the chords beside the point cut it
// short and stand off the waterline by more than the settling's band, and a move would
// add to that.
void ShiftLevelClearOfMeshes(CMillCenter* center, CIntCurveSet& set)
{
    if (!center || !center->check)
        return;
    for (SIntCurve* c = set.first; c; c = c->next) {
        c->work[kShiftedWork] = 0;
        const CurveNormals cn(*c);
        const int side = MeshSide(*center->check, cn, set.height);
        if (side == 0)
            continue;
        const double d = -side * kClearShift;
        const double away = std::cos(kShiftTurn * M_PI / 180);
        size_t i = 0;
        for (SCurvePoint* p = c->first; p; p = p->next, ++i)
            if (cn.has[i] && !(side * cn.turnSin[i] < 0 && cn.turnCos[i] < away))
                p->u += d * cn.normals[i][0], p->v += d * cn.normals[i][1];
        if (cn.closed)
            c->last->u = c->first->u, c->last->v = c->first->v;
        c->work[kShiftedWork] = 1;
    }
}

// Points of moves under the bottom height raised onto it: moves between the passes that
// follow the model where it falls away under the bottom (past its edges). A move raised
// over the tool-centre surface stays over it.
void RaiseOntoBottom(CPathGroup& group, double bottom)
{
    for (CPathCombine* c = group.head; c; c = c->next)
        for (CPathEntity* e = c->head; e; e = e->next)
            if (e->GetType() == pathc::kTypeLine) {
                auto* l = static_cast<CPathLine3D*>(e);
                l->start[2] = std::max(l->start[2], bottom), l->end[2] = std::max(l->end[2], bottom);
            } else if (e->GetType() == pathc::kTypePLine) {
                auto* pl = static_cast<CPathPLine3D*>(e);
                for (int i = 0; i < pl->PointCount(); ++i)
                    pl->points[size_t(i)][2] = std::max(pl->points[size_t(i)][2], bottom);
            }
}

bool Cancelled(CQProgress* progress) { return progress ? progress->IsCancel() : gIsProgressCancel(); }

// A copy of the first point appended when the ends lie more than 0.02 apart in XY, else
// the last point moved onto the first.
void CloseCurve(SIntCurve& c)
{
    if (!c.first || c.first == c.last)
        return;
    if (std::hypot(c.last->u - c.first->u, c.last->v - c.first->v) > kCloseGap) {
        const double p[2] = {c.first->u, c.first->v};
        CurveAppendPoint(p, c);
    } else {
        c.last->u = c.first->u, c.last->v = c.first->v;
    }
}

// Half the shoelace sum.
double SignedArea(const SIntCurve& c)
{
    double a = 0;
    for (const SCurvePoint* p = c.first; p && p->next; p = p->next)
        a += p->u * p->next->v - p->next->u * p->v;
    return a / 2;
}

// The curve's points fitted with lines and arcs at height z (within kShiftedFit for a
// curve moved clear of the meshes, else tol[0]); an arc found off the waterline by more
// than tol[0] goes back to the points it was fitted to.
void AddCurve(CMillCenter* center, const SIntCurve& c, const double* tol, double z, CPathCombine& combine)
{
    const double fit[2] = {c.work[kShiftedWork] ? kShiftedFit : tol[0], tol[1]};
    std::unique_ptr<CSmartCurve> sc = CurveToSmartCurve(c, fit);
    if (!sc)
        return;
    CPathEntity* last = combine.tail;
    AddCurveToPathCombine(sc.release(), &combine, 1, z);
    std::vector<std::array<double, 2>> pts;
    for (const SCurvePoint* p = c.first; p; p = p->next)
        pts.push_back({p->u, p->v});
    KeepFittedArcsOnTheWaterline(center, combine, last ? last->next : combine.head, pts, z, tol[0]);
}

// Links the combine's gaps under the clearance height and hands it to the group, cut
// where a gap stays open; an empty one is deleted.
void FinishCombine(CMillCenter* center, double linkSize, int type, double clearance,
                   std::unique_ptr<CPathCombine>& combine, CPathGroup& group)
{
    LinkIntoGroup(center, linkSize, type, clearance, std::move(combine), group);
    combine.reset();
}

}  // namespace

CContrLoops::~CContrLoops()
{
    for (CSmartLoop*& L : loops)
        CSmartLoop::DeleteLoopChain(L);
}

CCreSrfContourPath::CCreSrfContourPath() = default;

CCreSrfContourPath::~CCreSrfContourPath()
{
    LineArrayFree(levels);
    ProtectNetFree(net);
}

CDbPathGroup* CCreSrfContourPath::CreateContourPath(CMillCenter* model, RegionList* regions, CParamSrfFinish& param,
                                                    CQProgress* progress)
{
    std::unique_ptr<CPathGroup> group(CreatePathGroup(model, regions, param, progress));
    return group ? PathGroupToDbPathGroup(group.get()) : nullptr;
}

CPathGroup* CCreSrfContourPath::CreatePathGroup(CMillCenter* model, RegionList* regions, CParamSrfFinish& param,
                                                CQProgress* progress)
{
    if (!model || !UsableTool(model->tool))
        return nullptr;
    LoopChain loops(RegionsToLoops(regions));
    auto group = std::make_unique<CPathGroup>(kGroupKind);
    step = param.m_dZStep;
    dropOuterLoop = (param.m_nContourFlags & srffinish::kDropOuterLoop) ? 1 : 0;
    if (!SetUp(model, param, param.m_nContourFlags & srffinish::kFixedNet, param.m_dNetSpacing))
        return nullptr;
    LoopChain outline;
    CSmartLoop* boundary = loops.head;
    if (param.m_nContourFlags & srffinish::kModelOutline) {
        // The outline is made on levels and a net of its own, so that the contour levels
        // and the net of the caller's settings stay.
        dropOuterLoop = 0;
        DVN_CornerType corner{4, 170, 5};
        CCreSrfContourPath own;
        outline.head = own.GenSurfBound(model, corner);
        model->SetIntMinZ();
        center = model;
        boundary = outline.head;
    }
    std::vector<double> heights;
    for (int i = 0; i < levels.count; ++i)
        heights.push_back(levels.sets[i]->height);
    std::sort(heights.begin(), heights.end());
    // A cancel leaves the group empty.
    if (GenContourPath(model->tool, boundary, param, *group, progress)) {
        ClearGroupOfMeshes(model, *group, heights);
        RaiseOntoBottom(*group, zRange[0]);
        // Moves lifted over parts that rise above the top height are left to the moves
        // between combines.
        CutCombinesAbove(*group, zRange[1]);
    }
    return group.release();
}

int CCreSrfContourPath::SetUp(CMillCenter* model, const CParamSrfFinish& param, int fixed, double spacing)
{
    // Section floors hold only for one descending sweep: a model used before starts afresh.
    model->SetIntMinZ();
    center = model;
    const double top = param.GetTopHeight(), bottom = top - param.GetCutDepth();
    zRange[0] = bottom, zRange[1] = top;
    // The net reaches down to the bottom; the model's own box stays, so that a later call
    // on it builds the same net.
    double netBox[6];
    std::copy(model->box, model->box + 6, netBox);
    netBox[2] = std::min(netBox[2], bottom);
    return Create(model->tool, netBox, fixed, spacing) && ProtectNetFill(net, model);
}

int CCreSrfContourPath::CreateFlatSurfPath(CMillCenter* model, CParamSrfFinish& param, CPathGroup& out)
{
    if (!model)
        return 0;
    if (!SetUp(model, param, 1, 0.5))
        return 0;
    CPathGroup local(kGroupKind);
    GenPlanePath(param, local);
    if (model->flag)
        GenFlatSurfPath(param, local);
    ClearGroupOfMeshes(model, local, {});
    if (local.head)
        PathGroupAppend(0, &out, local.head);
    local.head = local.tail = nullptr;
    out.OrderCombinesByNearest();
    return 1;
}

CSmartLoop* CCreSrfContourPath::GenSurfBound(CMillCenter* model, DVN_CornerType& corner)
{
    if (!model || !model->tool)
        return nullptr;
    model->SetIntMinZ();
    center = model;
    const double r = model->tool->GetDia() / 2;
    const double minZ = model->box[2];
    zRange[0] = minZ - 0.02, zRange[1] = minZ;
    dropOuterLoop = 0;
    step = 1;
    if (!Create(model->tool, model->box, 1, 0.5) || !ProtectNetFill(net, model))
        return nullptr;
    CIntCurveSet set;
    set.height = minZ - r - 2;
    CPathGroup scratch(kGroupKind);
    GenOneLayerLoop(&set, kOutlineTol, scratch);
    model->SetIntMinZ();
    const double tol[2] = {kOutlineTol, std::cos(kOutlineCos * M_PI / 180)};
    LoopChain tree;
    tree.head = CSmartLoop::BuildContour(CurveSetToLoops(set, tol));
    if (!tree.head)
        return nullptr;
    return OffsetLoopsRetry(tree.head, r, r, corner);
}

int CCreSrfContourPath::ConstructLoops(CTool* tool, const double* tol, CContrLoops& out)
{
    if (!tool && out.count > 0)
        return 0;
    if (center)
        center->SetIntMinZ();
    out.count = levels.count;
    out.loops.assign(size_t(levels.count), nullptr);
    out.heights.assign(size_t(levels.count), 0);
    std::reverse(levels.sets, levels.sets + levels.count);
    CPathGroup scratch(kGroupKind);
    for (int i = 0; i < levels.count; ++i) {
        CIntCurveSet* set = levels.sets[i];
        GenOneLayerLoop(set, tol[0], scratch);
        out.heights[size_t(i)] = set->height;
        out.loops[size_t(i)] = CurveSetToLoops(*set, tol);
    }
    LineArrayFree(levels);
    return 1;
}

int CCreSrfContourPath::Create(CTool* tool, const double* modelBox, int fixed, double spacing)
{
    LineArrayFree(levels);
    ProtectNetFree(net);
    if (!tool)
        return 0;
    std::copy(modelBox, modelBox + 6, box);
    if (!LineArrayByStep(levels, step, zRange))
        return 0;
    if (levels.count > 1)
        step = levels.sets[1]->height - levels.sets[0]->height;
    const double r = double(float(tool->GetDia() / 2));
    double s = spacing;
    if (!fixed) {
        s = r;
        s = s > 1 ? 0.5 : std::max(s / 2, 0.1);
    }
    if (s < 0.02)
        s = 0.02;
    else if (s > r)
        s = r;
    return ProtectNetCreate(s, r, 0, box, net);
}

int CCreSrfContourPath::GenContourPath(CTool*, CSmartLoop* boundary, CParamSrfFinish& param, CPathGroup& group,
                                       CQProgress* progress)
{
    const bool upward = param.m_nLevelOrder & 1;
    if (!upward)
        std::reverse(levels.sets, levels.sets + levels.count);
    // The passes are fitted within what the settling onto the waterline leaves of the
    // contour tolerance (settled points touch the meshes within centre::kLevelTouch), and
    // the fitted arcs checked against the meshes themselves to the same tolerance
    // (AddCurve): what is left, kLevelTouch, covers the arcs between the checked points.
    const double tol[2] = {kContourTol - centre::kLevelTouch, std::cos(kContourCos * M_PI / 180)};
    const double share = double(0.8f / float(std::max(levels.count, 1)));
    for (int i = 0; i < levels.count; ++i) {
        if (progress)
            progress->SetRange(share);
        if (Cancelled(progress))
            break;
        // Section floors hold only while the levels descend.
        if (upward && center)
            center->SetIntMinZ();
        CIntCurveSet* set = levels.sets[i];
        // The model's contours thinned within half the contour tolerance: the points kept
        // then lie nearer the waterline, and settling them onto it (below) adds fewer
        // middles and leaves fewer chords that cut into the meshes.
        GenOneLayerLoop(set, kContourTol / 2, group);
        // The model's contours onto the meshes' own waterline, before the boundary cuts
        // them: out of the meshes where they would cut them, in onto them where they stand
        // off (the model's offset facets stand over the exact offset beside concave edges),
        // from up to a net step away. Points of the boundary are only moved out.
        ClearLevelOfMeshes(center, *set, net.step);
        if (!boundary)
            ShiftLevelClearOfMeshes(center, *set);
        if (boundary) {
            // The settled points are cut as they stand: a fit within 0 gives the lines
            // between them (dropping only points exactly in line). A fit within the
            // contour tolerance here would move them off the waterline by that much before
            // the passes are fitted to the same tolerance again.
            const double exact[2] = {0, 1};
            ProcBorder(boundary, exact, set, group);
            ClearLevelOfMeshes(center, *set);
        }
        if (param.m_bClimb == 0)
            CurveSetReverseAll(*set);
    }
    if (progress)
        progress->SetRange(0.2);
    if (Cancelled(progress))
        return 0;
    return GenPathGroup(param, tol, group);
}

void CCreSrfContourPath::GenOneLayerLoop(CIntCurveSet* set, double tol, CPathGroup&)
{
    if (!center || !set)
        return;
    CIntLineSet lines;
    lines.plane = set->height;
    center->GenSameZLineSet(net, lines);
    LevelLoopCurves(net, set->height, tol, lines, *set, dropOuterLoop != 0);
}

void CCreSrfContourPath::ProcBorder(CSmartLoop* boundary, const double* tol, CIntCurveSet* set, CPathGroup&)
{
    if (!boundary || !set)
        return;
    CSmartLoop* copies = nullptr;
    for (CSmartLoop* L = boundary; L; L = L->next)
        CSmartLoop::AppendChain(copies, L->CopyContour());
    CSmartLoop* outer = CSmartLoop::BuildContour(copies);
    TagTree(outer, 0);
    if (center && center->check)
        AddBoundaryCrossings(*center->check, outer, net.step, *set);
    CSmartLoop* inner = CSmartLoop::BuildContour(CurveSetToLoops(*set, tol));
    TagTree(inner, 1);
    LoopChain result;
    result.head = CSmartLoop::SubtractContours(outer, inner);
    CurveSetClear(*set);
    CurveSetFromLoops(*set, result.head);
}

void CCreSrfContourPath::GetStartPnt(double* out, int corner) const
{
    if (corner < 0 || corner > 8)
        return;
    const double xs[3] = {box[0], (box[0] + box[3]) / 2, box[3]};
    const double ys[3] = {box[4], (box[1] + box[4]) / 2, box[1]};
    out[0] = xs[corner / 3], out[1] = ys[corner % 3];
}

int CCreSrfContourPath::GenPathGroup(CParamSrfFinish& param, const double* tol, CPathGroup& out)
{
    CPathGroup local(kGroupKind);
    const double link = std::max(5 * step, 2.0);
    double p[2] = {0, 0};
    GetStartPnt(p, param.m_nStartCorner);
    const bool area = param.m_nContourFlags & srffinish::kAreaFilter;
    // The curves only lose points or gain points on their chords while they are chained:
    // their boxes stay.
    CurveBoxes boxes;
    for (int i = 0; i < levels.count; ++i)
        CurveSetBoxes(*levels.sets[i], boxes);
    for (;;) {
        int i = 0;
        while (i < levels.count && !levels.sets[i]->first)
            ++i;
        if (i == levels.count)
            break;
        CIntCurveSet chain;
        GetLinkICS(i, link, p, param.m_nEntryType, param.m_dRampLength, chain, &boxes);
        if (chain.first) {
            if (area)
                GenPathCombine(chain, param.m_nEntryType, param.m_dLinkSize, param.m_dRampLength, tol, param.m_areaDef,
                               local);
            else
                GenPathCombine(chain, param.m_nEntryType, param.m_dLinkSize, param.m_dRampLength, tol, local);
        }
        CurveSetClear(chain);
    }
    OrderPathCombByMinZ(local);
    if (local.head)
        PathGroupAppend(0, &out, local.head);
    local.head = local.tail = nullptr;
    return 1;
}

int CCreSrfContourPath::GetLinkICS(int i, double link, double* p, int type, double rampLength, CIntCurveSet& chain,
                                   const CurveBoxes* boxes)
{
    // No incoming direction at a chain's first curve: its start is not adjusted.
    double dir[2] = {0, 0};
    SIntCurve* c = CurveSetNearest(dir, 0, *levels.sets[i], p, boxes);
    if (!c)
        return 0;
    for (;;) {
        if (type == 1 || type == 2)
            CurveInsertAtLength(rampLength, *c);
        std::unique_ptr<SIntCurve> taken = CurveSetUnlink(*levels.sets[i], c);
        taken->height = levels.sets[i]->height;
        CurveSetAppend(chain, std::move(taken));
        if (++i >= levels.count)
            break;
        c = CurveSetNearest(dir, link, *levels.sets[i], p, boxes);
        if (!c)
            break;
    }
    return 1;
}

void CCreSrfContourPath::GenPathCombine(CIntCurveSet& chain, int type, double linkSize, double rampLength,
                                        const double* tol, CPathGroup& group)
{
    if (!chain.first)
        return;
    auto combine = std::make_unique<CPathCombine>(kPathOp);
    for (SIntCurve* c = chain.first; c; c = c->next) {
        if (type == 1 || type == 2)
            if (std::unique_ptr<CPathPLine3D> ramp = CurveRampEntry(*c, rampLength, step))
                PathCombineAppend(ramp.release(), combine.get());
        CloseCurve(*c);
        AddCurve(center, *c, tol, c->height, *combine);
    }
    FinishCombine(center, linkSize, type, zRange[1], combine, group);
}

void CCreSrfContourPath::GenPathCombine(CIntCurveSet& chain, int type, double linkSize, double, const double* tol,
                                        const DVN_CutAreaDef& def, CPathGroup& group)
{
    if (!chain.first)
        return;
    std::vector<SIntCurve*> curves;
    std::vector<double> z, area;
    std::vector<int> f;
    for (SIntCurve* c = chain.first; c; c = c->next) {
        z.push_back(c->height);
        CloseCurve(*c);
        const double a = std::fabs(SignedArea(*c));
        area.push_back(a);
        f.push_back((def.mode == 1 && a < def.areaLimit) || (def.mode == 2 && a > def.areaLimit) ? 1 : 0);
        curves.push_back(c);
    }
    const int n = int(curves.size());
    if ((def.flags & 0x1) && (def.mode == 0 || def.mode == 1)) {
        int open = -1;
        for (int k = 0; k + 1 < n; ++k) {
            if (std::fabs(area[size_t(k)] - area[size_t(k + 1)]) < kSameArea) {
                if (open < 0)
                    open = k;
            } else if (open >= 0 && area[size_t(k)] > def.areaLimit) {
                CombineSameLoop(open, k, def.zTolerance, z, f);
                open = -1;
            }
        }
        if (open >= 0 && area[size_t(n - 1)] > def.areaLimit)
            CombineSameLoop(open, n - 1, def.zTolerance, z, f);
    }
    if ((def.flags & 0x2) && (def.mode == 0 || def.mode == 2)) {
        int open = -1;
        for (int k = 0; k < n; ++k) {
            if (area[size_t(k)] < def.areaLimit) {
                if (open < 0)
                    open = k;
            } else if (open >= 0) {
                SeparateLoop(open, k - 1, def.zTolerance, z, f);
                open = -1;
            }
        }
        if (open >= 0)
            SeparateLoop(open, n - 1, def.zTolerance, z, f);
    }
    auto combine = std::make_unique<CPathCombine>(kPathOp);
    for (int k = 0; k < n; ++k) {
        if (f[size_t(k)] == 1)
            continue;
        if (f[size_t(k)] == 2) {
            FinishCombine(center, linkSize, type, zRange[1], combine, group);
            combine = std::make_unique<CPathCombine>(kPathOp);
        }
        AddCurve(center, *curves[size_t(k)], tol, z[size_t(k)], *combine);
    }
    FinishCombine(center, linkSize, type, zRange[1], combine, group);
}

void CCreSrfContourPath::CombineSameLoop(int first, int last, double tol, const std::vector<double>& z,
                                         std::vector<int>& f)
{
    if (!(0 <= first && first < last))
        return;
    int ref = last;
    for (int i = last - 1; i >= first + 1; --i) {
        if (std::fabs(z[size_t(i - 1)] - z[size_t(ref)]) < tol)
            f[size_t(i)] = 1;
        else
            ref = i;
    }
    if (std::fabs(z[size_t(first)] - z[size_t(ref)]) < tol)
        f[size_t(first)] = 1;
}

void CCreSrfContourPath::SeparateLoop(int first, int last, double tol, const std::vector<double>& z,
                                      std::vector<int>& f)
{
    if (!(0 <= first && first < last - 1))
        return;
    int ref = last;
    for (int i = last - 1; i >= first + 1; --i)
        if (std::fabs(z[size_t(i - 1)] - z[size_t(ref)]) > tol) {
            f[size_t(i)] = 2;
            ref = i - 1;
        }
}

void CCreSrfContourPath::OrderPathCombByMinZ(CPathGroup& group) const
{
    std::vector<CPathCombine*> all;
    for (CPathCombine* c = group.head; c; c = c->next)
        all.push_back(c);
    const auto startZ = [](CPathCombine* c) {
        double p[3] = {0, 0, 0};
        if (c->head)
            c->head->GetEndPoint(0, p);
        return p[2];
    };
    std::stable_sort(all.begin(), all.end(), [&](CPathCombine* a, CPathCombine* b) { return startZ(a) < startZ(b); });
    if (!ascendingOrder)
        std::reverse(all.begin(), all.end());
    group.head = group.tail = nullptr;
    for (CPathCombine* c : all) {
        c->next = nullptr;
        if (group.tail)
            group.tail->next = c;
        else
            group.head = c;
        group.tail = c;
    }
}

std::vector<CCreSrfContourPath::SFlatLoop> CCreSrfContourPath::GenPlaneContour()
{
    std::vector<SFlatLoop> out;
    CIntCurveSet& set = center->flatBounds;
    CurveSetSortByHeight(set);
    CurveSetDropCovered(set);
    const double tol[2] = {kFlatTol, std::cos(kFlatCos * M_PI / 180)};
    // Each curve on its own, so that every loop keeps the height of the curve it came from.
    bool whole = true;
    for (SIntCurve* c = set.first; c && whole; c = c->next) {
        CIntCurveSet one;
        auto copy = std::make_unique<SIntCurve>();
        for (const SCurvePoint* p = c->first; p; p = p->next) {
            const double q[2] = {p->u, p->v};
            CurveAppendPoint(q, *copy);
        }
        CurveSetAppend(one, std::move(copy));
        CSmartLoop* L = CurveSetToLoops(one, tol);
        whole = L && !L->next;
        if (L)
            out.push_back({L, c->height});
        if (!whole)
            break;
    }
    if (!whole) {
        for (SFlatLoop& f : out)
            CSmartLoop::DeleteLoopChain(f.loop);
        out.clear();
    }
    return out;
}

int CCreSrfContourPath::GenPlanePath(const CParamSrfFinish& param, CPathGroup& out)
{
    if (!center || !center->flatBounds.first)
        return 1;
    std::vector<SFlatLoop> loops = GenPlaneContour();
    // Runs of heights within 0.01 of the run's first, pocketed together at that height.
    for (size_t i = 0; i < loops.size();) {
        size_t j = i;
        CSmartLoop* run = nullptr;
        for (; j < loops.size() && std::fabs(loops[j].z - loops[i].z) <= kSameHeight; ++j)
            CSmartLoop::AppendChain(run, loops[j].loop);
        GenPlanePath(param, run, loops[i].z, out);
        i = j;
    }
    return 1;
}

int CCreSrfContourPath::GenPlanePath(const CParamSrfFinish& param, CSmartLoop* loops, double z, CPathGroup& out)
{
    if (!loops)
        return 0;
    int result = 1;
    LoopChain tree(CSmartLoop::BuildContour(loops));
    const double r = center && center->tool ? center->tool->GetDia() / 2 : 0;
    for (CSmartLoop* L = tree.head; L; L = L->next) {
        if (NetRegionAboveNear(z, L, r, net)) {
            // Overhung (the net higher than z within the radius of the contours): the part
            // of the area where the tool stands at z, round the parts that rise above it.
            LoopChain reach(ReachableLoops(L, z));
            for (CSmartLoop* o = reach.head; o; o = o->next)
                GenCntrPlanePath(param, o, z, out, true);
            result = 2;
        } else {
            GenCntrPlanePath(param, L, z, out);
        }
    }
    return result;
}

CSmartLoop* CCreSrfContourPath::ReachableLoops(CSmartLoop* area, double z)
{
    if (!area || !center)
        return nullptr;
    DVN_CornerType corner{4, 170, 5};
    // The area alone, with its islands.
    CSmartLoop* next = area->next;
    area->next = nullptr;
    CSmartLoop* copy = area->OffsetContour(1, 0, 0, corner);
    area->next = next;
    if (!copy)
        return nullptr;
    // Where the tool's tip rises above the area (the contour of the model at that height,
    // as a waterline takes it): features standing on the area, walls round it, parts
    // overhanging it, each grown by the tool's reach.
    CIntCurveSet set;
    set.height = z + kFlatRise;
    center->SetIntMinZ();
    CPathGroup scratch(kGroupKind);
    GenOneLayerLoop(&set, kFlatTol, scratch);
    center->SetIntMinZ();
    const double tol[2] = {kFlatTol, std::cos(kFlatCos * M_PI / 180)};
    CSmartLoop* above = CSmartLoop::BuildContour(CurveSetToLoops(set, tol));
    if (!above)
        return copy;
    TagTree(copy, 0);
    TagTree(above, 1);
    LoopChain reach(CSmartLoop::SubtractContours(copy, above));
    // Kept the contour's fitting tolerance off the parts that rise: the fitted contour
    // may run that far inside them.
    return OffsetLoopsRetry(reach.head, kFlatTol, kFlatTol, corner);
}

void CCreSrfContourPath::GenCntrPlanePath(const CParamSrfFinish& param, CSmartLoop* loop, double z, CPathGroup& out,
                                          bool roundFeatures)
{
    if (!loop)
        return;
    auto combine = std::make_unique<CPathCombine>(kPathOp);
    DVN_OrderType order{1, 0, 0};
    DVN_CornerType corner{4, 170, 5};
    if (param.m_nPlaneMode == srffinish::kPlaneLinear) {
        // A copy: the caller's definition is left as given.
        DVN_CutLinearDef def = param.m_planeLinear;
        def.maxLink = kFlatMaxLink;
        // Passes end a step short of the boundary at most: where the boundary keeps the
        // tool off a feature, the strip beside the feature is left unless the tool goes
        // round it.
        if (roundFeatures)
            def.flags |= cutdef::kBoundary;
        loop->CreateLinearPath(*combine, def, corner, order);
    } else if (param.m_nPlaneMode == srffinish::kPlaneFollow) {
        DVN_CutFollowDef def = param.m_planeFollow;
        loop->CreateFollowPath(*combine, def, corner, order);
    }
    if (combine->head)
        PathGroupAppend(-z, &out, combine.release());
}

void CCreSrfContourPath::GenFlatSurfPath(const CParamSrfFinish& param, CPathGroup& out)
{
    const double tol[2] = {kFlatTol, std::cos(kFlatCos * M_PI / 180)};
    for (const SBoundRec* rec = center->bounds; rec; rec = rec->next) {
        CIntCurveSet set;
        set.height = centre::kNoHeight;
        CMillCenter::EdgeLinesToCurves(rec->lines, set);
        const double z = set.height;
        CSmartLoop* loops = CurveSetToLoops(set, tol);
        CPathGroup local(kGroupKind);
        const int result = GenPlanePath(param, loops, z, local);
        if (!local.head)
            continue;
        if (result == 2) {
            // Checked against the record's own surface: the overhanging parts are left out.
            std::unique_ptr<CMillCenter> own(MillCenterFromBoundRec(rec, center->tool));
            VerifyGroupOnCentre(own ? own.get() : center, out, local);
        } else {
            VerifyGroupOnCentre(center, out, local);
        }
    }
}
