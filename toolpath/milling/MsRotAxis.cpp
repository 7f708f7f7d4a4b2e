#include "toolpath/milling/MsRotAxis.h"

#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/Tool.h"
#include "framework/numerak/Conic2D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/CurveList.h"
#include "toolpath/contours/PathConst.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SectIntersect.h"
#include "toolpath/milling/CheckModel.h"
#include "toolpath/milling/MillConst.h"
#include "toolpath/milling/MillPrep.h"
#include "toolpath/milling/MsFinishRadial.h"
#include "toolpath/milling/MillInput.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr std::uint16_t kOpPath = 8;
constexpr double kStartTurnMin = 0.01;   // start angles (radians) above this turn the model
constexpr double kAlongSimplify = 0.005;
constexpr double kMinDownStep = 0.002;
constexpr double kOnLevel = 1e-6;        // points this close lie on a layer's level
constexpr double kMaxJoin = 5;           // nearest-end joins reach at most this far
constexpr int kMaxMoveSamples = 20000;   // samples of one joining move checked against the part
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinRefineArc = 0.01;   // circle pieces shorter than this are not split
constexpr double kMinCreaseArc = 0.01;   // a change of contact is looked for this closely
constexpr double kMinRefineTol = 0.0005; // circles are refined to no finer than this
constexpr int kMaxRefineDepth = 16;      // splits of one sampled piece nest this deep
constexpr int kCreaseSteps = 16;         // most bisections that find where the contact changes
constexpr double kJoinStep = 1 * mill::kDegToRad;  // arc steps of a joining move round the part
constexpr double kJoinCheck = 0.05;      // a joining move is checked at least this often
// A wrapped point is written at least this far from the X axis. A point on the axis has no
// angle of its own: a reader taking the angle as atan2(y, z), as a post-processor does,
// would turn the part to angle 0 there, not to the angle the point was lifted at. Moving
// the point out along its own radius raises the tool along its axis, away from the part,
// by far less than any lifting tolerance; samples half a degree apart on a circle of this
// radius stay farther apart than the 1e-6 under which points count as one.
constexpr double kAxisRadius = 0.001;

// A copy of p's tool axis for q (none when p has none).
void CopyAxis(const CNcPoint* p, CNcPoint* q)
{
    if (p && p->axis) q->axis = std::make_unique<CVector3f>(*p->axis);
}

CNcPoint* MovePoint(double x, double y, double z)
{
    auto* q = new CNcPoint(x, y, z);
    q->w = 0;
    return q;
}

// A string from (x0, 0, r) to (x1, 0, r), w = z.
CNcPline* AxisLine(double x0, double x1, double r)
{
    auto* s = new CNcPline;
    const double a[3] = {x0, 0, r}, b[3] = {x1, 0, r};
    s->AddTail(a);
    s->AddTail(b);
    return s;
}

// Output angle and radius of a point: unwrapped y is arc length at the stock radius.
void AngleRadius(const CNcPoint& p, bool unwrapped, double stockMax, double& theta, double& radius)
{
    if (unwrapped) {
        theta = p.y / stockMax;
        radius = p.z;
    } else {
        theta = std::atan2(p.y, p.z);
        radius = std::hypot(p.y, p.z);
    }
}

// Between two points of a sampled circle whose radii differ by more than tol (the tool
// falls off an edge between the samples), a point over the lower one at the higher
// radius: the wall is taken radially instead of cut through by the chord. angles holds
// each point's output angle (a point on the axis has none of its own).
void TakeWallsRadially(CNcPline& s, std::vector<double> angles, bool unwrapped, double stockMax, double tol)
{
    POSITION pos = s.GetHeadPosition();
    if (!pos || angles.size() != size_t(s.GetCount())) return;
    CNcPoint* a = s.GetNext(pos);
    size_t i = 0;
    while (pos) {
        const POSITION at = pos;
        CNcPoint* b = s.GetNext(pos);
        double ta, ra, tb, rb;
        AngleRadius(*a, unwrapped, stockMax, ta, ra);
        AngleRadius(*b, unwrapped, stockMax, tb, rb);
        ta = angles[i], tb = angles[i + 1];
        if (std::fabs(ra - rb) > tol) {
            const CNcPoint* low = ra < rb ? a : b;
            const double t = ra < rb ? ta : tb, r = std::max(ra, rb);
            auto* q = unwrapped ? new CNcPoint(low->x, low->y, r) : new CNcPoint(low->x, r * std::sin(t), r * std::cos(t));
            q->w = low->w;
            CopyAxis(low, q);
            s.CNcPointList::InsertBefore(at, q);
        }
        a = b;
        ++i;
    }
}

}  // namespace

int RotarySampleCount(double span, double partRadius, double tol, double lo, double hi)
{
    span = std::fabs(span);
    hi = std::min(hi, 1e6);
    if (!(span > 0) || !(hi >= 1) || !std::isfinite(span)) return 0;
    lo = std::clamp(lo, 1.0, hi);
    double chord = 0;
    if (partRadius > 0 && tol > 0) chord = 2 * std::acos(std::clamp((partRadius - 10 * tol) / partRadius, -1.0, 1.0));
    if (!(chord > 0)) return int(hi);
    return int(std::clamp(std::trunc(span / chord), lo, hi));
}

void CMsRotAxis::Transform(CNcPoint& p, double theta, double floor) const
{
    if (p.z < 0) p.z = floor;
    if (param.m_nFlags & CParamRotAxis::kUnwrap) {
        p.y = param.m_dStockMaxRad * theta;
        return;
    }
    const double c = std::cos(-theta), s = std::sin(-theta);
    // Lifted points lie over the axis (y = 0), at the radius z: at least kAxisRadius, so
    // that the point keeps its angle.
    const double y = p.y, z = y == 0 ? std::max(p.z, kAxisRadius) : p.z;
    p.y = c * y - s * z;
    p.z = s * y + c * z;
}

CDbPathGroup* CMsRotAxis::GenPath(CGeMeshList* meshes, CParamRotAxis* p, CTool* callerTool)
{
    if (!FiniteMeshes(meshes) || !CuttingTool(callerTool) || !gGetQVGlobal()) return nullptr;
    delete tool;
    tool = nullptr;
    if (p) param = *p;
    if (!StepOverSelector(param.m_nStepOver)) return nullptr;
    tool = callerTool->Copy();
    tool->SetAidParam();
    GenProgress prog(*this);
    prog.SetRange(0.2);
    // A model without a mesh would cut at the stock's bottom where a mesh is missing.
    if (!BuildRotaryCheckModel(meshes, param.m_dAllowance) || model->MeshCount() == 0) return nullptr;
    model->SetTool(tool);
    model->rotaryMode = 0;
    model->rotaryAngle = 0;
    model->resetHeight = 1;
    model->SetMillDepth(param.m_dStockMaxRad, param.m_dStockMinRad);
    // The refinement length of the lifting, as raster finishing sets it.
    model->checkStep = RadialStep(tool);
    CPathGroup group(pathc::kGroupKind);
    group.toolId = tool->Type();
    prog.SetRange(0.8);
    const double step = callerTool->IntervalDist(double(param.m_nStepOver));
    const int flags = param.m_nFlags & 0xFF;
    int ok = 1;
    if (flags & CParamRotAxis::kAlong)
        ok = CreateRotatePathAlong(step, tool, group);
    else if (flags & CParamRotAxis::kAround)
        ok = CreateRotatePathAround(step, tool, group);
    else if (flags & CParamRotAxis::kHelix)
        ok = CreateRotatePathHelix(step, tool, group);
    else if (flags & CParamRotAxis::kAround4D)
        ok = CreateRotatePathAround4D(step, tool, group);
    if (!ok) return nullptr;
    CDbPathGroup* result = PathGroupToDbPathGroup(&group);
    PathGroupClear(&group);
    return result ? result : new CDbPathGroup;
}

int CMsRotAxis::Finish(CNcPlineGrp& strings, CPathGroup& group, bool layer)
{
    model->rotaryMode = 3;
    model->rotaryRadius = param.m_dStockMaxRad;
    ChainStringsLifted(strings, 0);
    if (layer) {
        if (progress) progress->SetRange(0.2);
        return LayerAllPath(group, strings);
    }
    auto comb = std::make_unique<CPathCombine>(kOpPath);
    for (CNcPline* s : strings) s->AddToPathCombine(*comb);
    PathGroupAppend(0, &group, comb.release());
    return 1;
}

int CMsRotAxis::CreateRotatePathAlong(double step, CTool* t, CPathGroup& group)
{
    if (!model || !(step > 0)) return 0;
    const double tol = gGetSurfNCDiscTol();
    const double s = RadialStep(t);
    const double a0 = param.m_dStartAngle * mill::kDegToRad, a1 = param.m_dEndAngle * mill::kDegToRad;
    const double lines = std::trunc(std::fabs(a1 - a0) * param.m_dPartRadius / step) + 1;
    if (!std::isfinite(lines) || lines > 1e6) return 0;
    const int n = std::max(int(lines), 1);
    const double inc = (a1 - a0) / n;
    const bool zigzag = param.m_nFlags & CParamRotAxis::kZigzag;
    startTurn = std::fabs(a0) > kStartTurnMin ? a0 : 0;
    if (startTurn != 0) model->RotateByXAxis(startTurn);
    CNcPlineGrp strings;
    for (int i = 0; i < n; ++i) {
        if (progress) progress->SetRange((zigzag ? 0.8 : 1.0) / n);
        std::unique_ptr<CNcPline> str(AxisLine(param.m_dXStart, param.m_dXEnd, param.m_dStockMinRad));
        if (zigzag && i % 2 == 1) str->Reverse();
        str->InsPoint(s);
        model->Mark_IsoYLine(0);
        // The tolerance is shared between lifting and the simplification after it.
        if (!str->VerifyMillPath(model, tol - kAlongSimplify, 2)) return 0;
        model->RotateByXAxis(inc);
        str->Simplify(kAlongSimplify);
        str->CalcBox();
        for (CNcPoint* q : *str) {
            q->w = q->z;
            Transform(*q, i * inc, 0);
        }
        str->CalcBox();
        strings.AddTail(str.release());
        if (gIsProgressCancel()) return 0;
    }
    if (!Finish(strings, group, param.m_nFlags & CParamRotAxis::kUnwrap)) return 0;
    if (startTurn != 0) PathGroupRotateBack(-startTurn, &group);
    return 1;
}

int CMsRotAxis::Stations(double step, std::vector<double>& xs, bool atLeastTwo) const
{
    xs.clear();
    if (!(step > 0)) return 0;
    const double len = std::fabs(param.m_dXEnd - param.m_dXStart);
    const double q = std::trunc(len / step);
    if (!std::isfinite(q) || q > 1e6) return 0;
    int c = int(q);
    if (atLeastTwo) c = std::max(c, 2);
    if (c <= 1) return 0;
    // The base line divided into c parts: its first c points (the end is not used).
    const double dx = (param.m_dXEnd - param.m_dXStart) / c;
    for (int i = 0; i < c; ++i) xs.push_back(param.m_dXStart + i * dx);
    return int(xs.size());
}

int CMsRotAxis::CreateRotatePathAround(double step, CTool*, CPathGroup& group)
{
    std::vector<double> xs;
    if (!model || !Stations(step, xs, false)) return 0;
    const double a0 = param.m_dStartAngle * mill::kDegToRad, a1 = param.m_dEndAngle * mill::kDegToRad;
    const double spanDeg = std::fabs(param.m_dEndAngle - param.m_dStartAngle);
    const int k = RotarySampleCount(a1 - a0, param.m_dPartRadius, gGetSurfNCDiscTol(), spanDeg, 2 * spanDeg);
    if (k <= 0) return 0;
    const double inc = (a1 - a0) / k;
    const bool zigzag = param.m_nFlags & CParamRotAxis::kZigzag;
    startTurn = std::fabs(a0) > kStartTurnMin ? a0 : 0;
    if (startTurn != 0) model->RotateByXAxis(startTurn);
    std::vector<std::vector<TurnSample>> circles(xs.size());
    for (int j = 0; j <= k; ++j) {
        if (progress) progress->SetRange((zigzag ? 0.8 : 1.0) / k);
        model->Mark_IsoYLine(0);
        for (size_t st = 0; st < xs.size(); ++st) {
            CNcPoint q(xs[st], 0, param.m_dStockMinRad);
            model->LiftZ(q);
            circles[st].push_back({xs[st], j * inc, q.z, q.contact});
        }
        model->RotateByXAxis(inc);
        if (gIsProgressCancel()) return 0;
    }
    CNcPlineGrp strings;
    for (size_t st = 0; st < circles.size(); ++st) {
        if (circles[st].empty()) continue;
        RefineTurn(circles[st], gGetSurfNCDiscTol());
        if (gIsProgressCancel()) return 0;
        if (zigzag && st % 2 == 1) std::reverse(circles[st].begin(), circles[st].end());
        strings.AddTail(TurnString(circles[st], false));
    }
    if (!Finish(strings, group, param.m_nFlags & CParamRotAxis::kUnwrap)) return 0;
    if (startTurn != 0) PathGroupRotateBack(-startTurn, &group);
    return 1;
}

int CMsRotAxis::CreateRotatePathHelix(double step, CTool*, CPathGroup& group)
{
    std::vector<double> xs;
    if (!model || !Stations(step, xs, false)) return 0;
    const double pitch = std::fabs(param.m_dXEnd - param.m_dXStart) / double(xs.size());
    const int k = RotarySampleCount(kTwoPi, param.m_dPartRadius, gGetSurfNCDiscTol(), 360, 720);
    const double inc = kTwoPi / k;
    startTurn = 0;
    std::vector<std::vector<TurnSample>> turns(xs.size());
    for (int j = 0; j <= k; ++j) {
        if (progress) progress->SetRange(1.0 / k);
        const double theta = j * inc;
        model->Mark_IsoYLine(0);
        for (size_t st = 0; st < xs.size(); ++st) {
            CNcPoint q(xs[st] + pitch * theta / kTwoPi, 0, param.m_dStockMinRad);
            model->LiftZ(q);
            turns[st].push_back({q.x, theta, q.z, q.contact});
        }
        model->RotateByXAxis(inc);
        if (gIsProgressCancel()) return 0;
    }
    CNcPlineGrp strings;
    for (auto& c : turns) {
        RefineTurn(c, gGetSurfNCDiscTol());
        if (gIsProgressCancel()) return 0;
        strings.AddTail(TurnString(c, true));
    }
    return Finish(strings, group, false);
}

int CMsRotAxis::CreateRotatePathAround4D(double step, CTool* t, CPathGroup& group)
{
    std::vector<double> xs;
    if (!model || !Stations(step, xs, true)) return 0;
    const double a0 = param.m_dStartAngle * mill::kDegToRad, a1 = param.m_dEndAngle * mill::kDegToRad;
    const double spanDeg = std::fabs(param.m_dEndAngle - param.m_dStartAngle);
    const int k = RotarySampleCount(a1 - a0, param.m_dPartRadius, gGetSurfNCDiscTol(), spanDeg, 2 * spanDeg);
    if (k <= 0) return 0;
    const double inc = (a1 - a0) / k;
    const double r = t ? t->GetDia() / 2.0 : 0.0;
    const bool zigzag = param.m_nFlags & CParamRotAxis::kZigzag;
    startTurn = 0;
    CNcPlineGrp strings;
    for (size_t st = 0; st < xs.size(); ++st) {
        const double x = xs[st];
        CCheckModel scratch;
        model->CreateSubModel(x, &scratch);
        CGeTool2D::CurveList section;
        model->CreateIsoXCurve(x, &section);
        // A station where the part has no section has no circle to follow.
        if (section.IsEmpty() || scratch.MeshCount() == 0) {
            geDelCurveList(&section);
            continue;
        }
        BOX2<double> b;
        CGeTool2D::GetBox(&section, b);
        geDelCurveList(&section);
        const double centre[2] = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
        const double ea = (b.xmax - b.xmin) / 2, eb = (b.ymax - b.ymin) / 2;
        scratch.resetHeight = 0;
        auto circle = std::make_unique<CNcPline>();
        for (int j = 0; j <= k; ++j) {
            double e[2], d[2], n[2];
            E2D_Ev1Der(centre, ea, eb, 0, j * inc / kTwoPi, e, d);
            V2D_Perp(d, n);
            n[0] = -n[0], n[1] = -n[1];
            if (!V2D_Unit(n, mill::kUnitTol)) continue;
            const double v = V2D_AngletoX(n);
            double turned[2];
            V2D_Rot(-v, e, turned);
            auto* q = new CNcPoint(x, turned[1], param.m_dStockMinRad);
            scratch.RotateByXAxis(v);
            scratch.Mark_Box2D(BOX2<double>(x - r, q->y - r, x + r, q->y + r));
            scratch.LiftZ(*q);
            scratch.RotateByXAxis(-v);
            q->w = q->z;
            const double c = std::cos(-v), s = std::sin(-v);
            const double y = q->y, z = q->z;
            q->y = c * y - s * z;
            q->z = s * y + c * z;
            q->axis = std::make_unique<CVector3f>(0.0f, float(n[1]), float(n[0]));
            circle->AddTail(q);
        }
        if (gIsProgressCancel()) return 0;
        if (circle->IsEmpty()) continue;
        if (zigzag && st % 2 == 1) circle->Reverse();
        circle->CalcBox();
        strings.AddTail(circle.release());
    }
    if (strings.IsEmpty()) return 0;
    return Finish(strings, group, false);
}

void CMsRotAxis::TurnTo(CCheckModel& m, double theta) const
{
    const double d = startTurn + theta - m.rotaryAngle;
    if (d != 0) m.RotateByXAxis(d);
}

CMsRotAxis::TurnSample CMsRotAxis::LiftAt(CCheckModel& m, double x, double theta) const
{
    TurnTo(m, theta);
    m.Mark_IsoYLine(0);
    CNcPoint q(x, 0, param.m_dStockMinRad);
    m.LiftZ(q);
    return {x, theta, std::max(q.z, param.m_dStockMinRad), q.contact};
}

namespace {

// The model of the marked elements of src (in its current turn), with src's tool. The
// elements keep src's offsets and boxes, which hold in src's turn: no renewal (the sub-
// model is turned before it is lifted on, or marked by its vertices), and no index (it
// is small and marked a few times per turn); one candidate list.
std::unique_ptr<CCheckModel> MarkedModel(CCheckModel& src)
{
    auto sub = std::make_unique<CCheckModel>();
    for (int i = 0; i < src.MeshCount(); ++i)
        if (CCheckMesh* m = src.Mesh(i)) sub->AddMesh(m->CreateSubMesh(m->GetAccel()));
    if (src.Tool()) {
        sub->tool.reset(src.Tool()->Copy());
        sub->tool->SetAidParam();
    }
    sub->InitAccel(1);
    sub->rotaryAngle = src.rotaryAngle;
    // The tool is src's, grown by any allowance already: the lifts run as low as src's.
    sub->liftShift = src.liftShift;
    return sub;
}

// Marks in every mesh of m the elements whose own vertices' box meets b: unlike the
// element boxes, which the tool offsets move, the same set in every turn of m.
void MarkByVertexBox(CCheckModel& m, const BOX3<double>& b)
{
    std::vector<int> ids;
    for (int i = 0; i < m.MeshCount(); ++i) {
        CCheckMesh* mesh = m.Mesh(i);
        CMeshAccel* acc = mesh ? mesh->GetAccel() : nullptr;
        if (!acc) continue;
        for (int kind = 0; kind < 3; ++kind) {
            ids.clear();
            const int n = mesh->ElementCount(kind);
            for (int e = 0; e < n; ++e) {
                const int* v = kind == 0 ? mesh->Triangle(e).v : kind == 1 ? mesh->Quad(e).v : mesh->Edge(e).v;
                const int count = kind == 0 ? 3 : kind == 1 ? 4 : 2;
                BOX3<double> vb;
                vb.InitEmpty();
                for (int k = 0; k < count; ++k)
                    if (v[k] >= 0) vb.Extend(mesh->Vertex(v[k]));
                if (vb.IsIntersect(b, 0)) ids.push_back(e);
            }
            acc->SetMarked(kind, ids.data(), int(ids.size()));
        }
    }
}

}  // namespace

std::unique_ptr<CCheckModel> CMsRotAxis::SubModel(double x0, double x1) const
{
    const double r = model->Tool() ? model->Tool()->GetDia() / 2 : 0.0;
    // By the x ranges of the elements' own vertices: the tool touches an element only
    // within its radius of the element in x.
    model->Mark_XIntervalEx(std::min(x0, x1) - r, std::max(x0, x1) + r);
    return MarkedModel(*model);
}

std::unique_ptr<CCheckModel> CMsRotAxis::Window(CCheckModel& slab, double x0, double x1, double th0, double th1,
                                               double low) const
{
    const double r = slab.Tool() ? slab.Tool()->GetDia() / 2 : 0.0;
    BOX3<double> all;
    if (!slab.GetBox(all)) return MarkedModel(slab);
    // The tool's reach while the model turns from th0 to th1, in the slab's own turn:
    // the rectangle |y| <= r, z from under low to the slab's farthest point, turned back by
    // each end's and the middle's turn and grown by the arc its corners sweep. An
    // element the tool touches there has a point in it, so its vertices' box meets it.
    const double top = std::hypot(std::max(std::fabs(all.ymin), std::fabs(all.ymax)),
                                  std::max(std::fabs(all.zmin), std::fabs(all.zmax)));
    // A tool grown by an allowance reaches liftShift under its tip.
    const double lo = std::min(std::max(param.m_dStockMinRad, low) - slab.liftShift, top);
    BOX3<double> box;
    box.InitEmpty();
    const double d0 = startTurn + th0 - slab.rotaryAngle, d1 = startTurn + th1 - slab.rotaryAngle;
    for (double d : {d0, (d0 + d1) / 2, d1}) {
        const double c = std::cos(d), s = std::sin(d);
        for (double y : {-r, r})
            for (double z : {lo, top}) {
                const double p[3] = {std::min(x0, x1) - r, c * y + s * z, -s * y + c * z};
                box.Extend(p);
                const double q[3] = {std::max(x0, x1) + r, p[1], p[2]};
                box.Extend(q);
            }
    }
    const double grow = std::hypot(r, top) * std::fabs(d1 - d0) + mill::kMarkTol;
    box.xmin -= mill::kMarkTol, box.ymin -= grow, box.zmin -= grow;
    box.xmax += mill::kMarkTol, box.ymax += grow, box.zmax += grow;
    MarkByVertexBox(slab, box);
    return MarkedModel(slab);
}

namespace {

void Wrapped(double x, double theta, double r, double* out)
{
    out[0] = x, out[1] = r * std::sin(theta), out[2] = r * std::cos(theta);
}

}  // namespace

double CMsRotAxis::OutsideChord(const TurnSample& m, const TurnSample& a, const TurnSample& b) const
{
    double pm[3], pa[3], pb[3];
    Wrapped(m.x, m.theta, m.r, pm);
    Wrapped(a.x, a.theta, a.r, pa);
    Wrapped(b.x, b.theta, b.r, pb);
    // The chord's point nearest m: m lies outside when it is farther from the axis.
    double ab[3], am[3];
    for (int i = 0; i < 3; ++i) ab[i] = pb[i] - pa[i], am[i] = pm[i] - pa[i];
    const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = l2 > 0 ? std::clamp((am[0] * ab[0] + am[1] * ab[1] + am[2] * ab[2]) / l2, 0.0, 1.0) : 0.0;
    const double cy = pa[1] + t * ab[1], cz = pa[2] + t * ab[2];
    if (!(m.r > std::hypot(cy, cz))) return 0;
    return PointToLineDistance3D(pm, pa, pb);
}

// A vertex's tip radius, the tool lowered onto it alone, is largest where the vertex
// lies under the tool's axis (turned to y = 0: the profile only rises outward) and falls
// off on both sides, as sharply as the profile rises: a cone on a sharp tip leaves a
// spike narrower than the samples. So does an edge where it crosses the plane x of the
// tips. Their angles are where to look.
std::vector<CMsRotAxis::Peak> CMsRotAxis::Peaks(CCheckModel& m, double x0, double x1, double th0, double th1,
                                                double tol) const
{
    std::vector<Peak> out;
    // A point nearer the rim than tol in x enters the tool by less than tol in any turn:
    // its peak (as thin as the rim, exactly under it) is left out.
    const double r = (m.Tool() ? m.Tool()->GetDia() / 2 : 0.0) - tol;
    const double lo = std::min(th0, th1), hi = std::max(th0, th1), mid = (lo + hi) / 2;
    const double xlo = std::min(x0, x1), xhi = std::max(x0, x1), xm = (x0 + x1) / 2;
    const auto add = [&](double x, double y, double z) {
        // Turned by its angle about X the point lies over the axis (y = 0).
        double theta = m.rotaryAngle + std::atan2(y, z) - startTurn;
        theta += kTwoPi * std::round((mid - theta) / kTwoPi);
        if (theta > lo && theta < hi) out.push_back({theta, x, std::hypot(y, z)});
    };
    for (int i = 0; i < m.MeshCount(); ++i) {
        const CCheckMesh* mesh = m.Mesh(i);
        if (!mesh) continue;
        for (int k = 0; k < mesh->VertexCount(); ++k) {
            const double* v = mesh->Vertex(k);
            if (v[0] > xlo - r && v[0] < xhi + r) add(v[0], v[1], v[2]);
        }
        for (int k = 0; k < mesh->EdgeCount(); ++k) {
            const double* a = mesh->Vertex(mesh->Edge(k).v[0]);
            const double* b = mesh->Vertex(mesh->Edge(k).v[1]);
            if (!((a[0] < xm && xm < b[0]) || (b[0] < xm && xm < a[0]))) continue;
            const double t = (xm - a[0]) / (b[0] - a[0]);
            add(xm, a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]));
        }
    }
    return out;
}

double CMsRotAxis::PeakHeight(CCheckModel& m, const Peak& p, double x) const
{
    CTool* t = m.Tool();
    if (!t) return p.r;
    // Lifts with a grown tool run liftShift lower and are raised back (CCheckModel).
    const double v[3] = {p.x, 0, p.r}, tip[3] = {x, 0, p.r - m.liftShift};
    return t->Zval_VertCC(v, tip) + m.liftShift;
}

void CMsRotAxis::RefineSegment(CCheckModel& m, const TurnSample& a, const TurnSample& b, double tol, int depth,
                               const std::vector<Peak>& peaks, std::vector<TurnSample>& out) const
{
    const double arc = std::hypot(b.x - a.x, (b.theta - a.theta) * std::max(a.r, b.r));
    if (depth >= kMaxRefineDepth || !(arc >= kMinRefineArc)) return;
    const auto at = [&](const TurnSample& u, const TurnSample& v, double t) {
        return LiftAt(m, u.x + t * (v.x - u.x), u.theta + t * (v.theta - u.theta));
    };
    // The quarter points; where the contact changes between neighbours, the place of
    // the change (a crease of the CL surface can lie between the samples).
    TurnSample pts[5] = {a, at(a, b, 0.25), at(a, b, 0.5), at(a, b, 0.75), b};
    TurnSample best = pts[2];
    double far = 0;
    const auto consider = [&](const TurnSample& q) {
        const double d = OutsideChord(q, a, b);
        if (d > far) far = d, best = q;
    };
    for (int i = 1; i <= 3; ++i) consider(pts[i]);
    // The peaks between the ends that alone stand out of the chord farther than tol: the
    // lift there stands out at least as far.
    if (b.theta != a.theta)
        for (const Peak& p : peaks) {
            const double t = (p.theta - a.theta) / (b.theta - a.theta);
            if (!(t > 0 && t < 1)) continue;
            const double x = a.x + t * (b.x - a.x);
            if (!(OutsideChord({x, p.theta, PeakHeight(m, p, x), 0}, a, b) > tol)) continue;
            consider(LiftAt(m, x, p.theta));
        }
    if (!(far > tol))
        for (int i = 0; i < 4; ++i) {
            if (pts[i].contact == pts[i + 1].contact) continue;
            TurnSample u = pts[i], v = pts[i + 1];
            for (int n = 0; n < kCreaseSteps && std::hypot(v.x - u.x, (v.theta - u.theta) * std::max(u.r, v.r)) > kMinCreaseArc; ++n) {
                const TurnSample w = at(u, v, 0.5);
                (w.contact == u.contact ? u : v) = w;
            }
            consider(u);
            consider(v);
        }
    if (!(far > tol)) return;
    RefineSegment(m, a, best, tol, depth + 1, peaks, out);
    out.push_back(best);
    RefineSegment(m, best, b, tol, depth + 1, peaks, out);
}

void CMsRotAxis::RefineTurn(std::vector<TurnSample>& s, double tol)
{
    if (s.size() < 2) return;
    // The part is measured at points: half the tolerance is left for it between them.
    // A finer tolerance than the floor would split every piece down to the shortest.
    tol = std::max(tol / 2, kMinRefineTol);
    double x0 = s[0].x, x1 = s[0].x;
    for (const TurnSample& q : s) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    const std::unique_ptr<CCheckModel> sub = SubModel(x0, x1);
    std::vector<TurnSample> out = {s[0]};
    for (size_t i = 1; i < s.size(); ++i) {
        // The pieces between two samples are lifted on the elements within the tool's
        // reach while the model turns between them: few, and quick to turn.
        // Elements lower than the chord cannot lift a point outside it, which is all the
        // refinement looks for.
        const TurnSample& a = s[i - 1];
        const TurnSample& b = s[i];
        if (!(std::hypot(b.x - a.x, (b.theta - a.theta) * std::max(a.r, b.r)) >= kMinRefineArc)) {
            out.push_back(b);
            continue;
        }
        const double sag = std::max(a.r, b.r) * (1 - std::cos((b.theta - a.theta) / 2));
        const double r = model->Tool() ? model->Tool()->GetDia() / 2 : 0.0;
        const std::unique_ptr<CCheckModel> window =
            Window(*sub, a.x, b.x, a.theta, b.theta, std::min(a.r, b.r) - sag - r);
        const std::vector<Peak> peaks = Peaks(*window, a.x, b.x, a.theta, b.theta, tol);
        RefineSegment(*window, s[i - 1], s[i], tol, 0, peaks, out);
        out.push_back(s[i]);
    }
    s.swap(out);
}

CNcPline* CMsRotAxis::TurnString(const std::vector<TurnSample>& s, bool helix) const
{
    auto* str = new CNcPline;
    std::vector<double> angles;
    for (const TurnSample& q : s) {
        auto* p = new CNcPoint(q.x, 0, q.r);
        p->w = helix ? param.m_dStockMinRad : q.r;
        Transform(*p, q.theta, param.m_dStockMinRad);
        str->AddTail(p);
        angles.push_back(q.theta);
    }
    TakeWallsRadially(*str, angles, !helix && (param.m_nFlags & CParamRotAxis::kUnwrap), param.m_dStockMaxRad,
                      gGetSurfNCDiscTol());
    str->CalcBox();
    return str;
}

bool CMsRotAxis::MoveCuts(const std::vector<const CNcPoint*>& pts)
{
    if (!model) return false;
    // No part point lies farther from the axis than the corners of the model's box.
    BOX3<double> box;
    if (!model->GetBox(box)) return false;
    const double reach = std::hypot(std::max(std::fabs(box.ymin), std::fabs(box.ymax)),
                                    std::max(std::fabs(box.zmin), std::fabs(box.zmax)));
    const bool unwrapped = param.m_nFlags & CParamRotAxis::kUnwrap;
    // Half the tolerance: the rest is left for the part between the checked points.
    const double tol = gGetSurfNCDiscTol() / 2;
    double x0 = pts[0]->x, x1 = pts[0]->x;
    for (const CNcPoint* q : pts) x0 = std::min(x0, q->x), x1 = std::max(x1, q->x);
    const std::unique_ptr<CCheckModel> sub = SubModel(x0, x1);
    // The moves as they will run: straight between the wrapped points (unwrapped
    // strings are wrapped before they are written).
    const auto wrapped = [&](const CNcPoint* p, double* out) {
        double theta, radius;
        AngleRadius(*p, unwrapped, param.m_dStockMaxRad, theta, radius);
        Wrapped(p->x, theta, radius, out);
    };
    for (size_t i = 1; i < pts.size(); ++i) {
        double a[3], b[3];
        wrapped(pts[i - 1], a);
        wrapped(pts[i], b);
        const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                     (b[2] - a[2]) * (b[2] - a[2]));
        // The move's own points are checked too (its two ends are the strings' points):
        // a move round a small part takes many steps shorter than the sample spacing.
        const int n = std::clamp(int(std::ceil(len / kJoinCheck)), 1, kMaxMoveSamples);
        const int first = i == 1 ? 1 : 0;
        if (first >= n) continue;
        // The samples' angles run from a's to b's the short way; the part is looked for
        // among the elements within the tool's reach over that turn, from under the
        // move's lowest point (the chord's middle at the least) outwards.
        const double ta = std::atan2(a[1], a[2]);
        const double tb = ta + std::remainder(std::atan2(b[1], b[2]) - ta, kTwoPi);
        const double low = std::min({std::hypot(a[1], a[2]), std::hypot(b[1], b[2]),
                                     std::hypot((a[1] + b[1]) / 2, (a[2] + b[2]) / 2)});
        const std::unique_ptr<CCheckModel> window = Window(*sub, a[0], b[0], ta, tb, low - tol);
        // The narrow peaks the samples can miss: where the move passes a peak's angle, the
        // part there stands at least as far out as the peak alone.
        for (const Peak& p : Peaks(*window, a[0], b[0], ta, tb, tol)) {
            const double c = std::cos(p.theta), s = std::sin(p.theta);
            // The move's point at the peak's angle: y cos - z sin = 0 along the chord.
            const double f0 = a[1] * c - a[2] * s, f1 = (b[1] - a[1]) * c - (b[2] - a[2]) * s;
            if (f1 == 0) continue;
            const double t = -f0 / f1;
            if (!(t > 0 && t < 1)) continue;
            const double y = a[1] + t * (b[1] - a[1]), z = a[2] + t * (b[2] - a[2]), x = a[0] + t * (b[0] - a[0]);
            if (y * s + z * c > 0 && std::hypot(y, z) < PeakHeight(*window, p, x) - tol) return true;
        }
        for (int k = first; k < n; ++k) {
            const double t = double(k) / n;
            const double y = a[1] + t * (b[1] - a[1]), z = a[2] + t * (b[2] - a[2]);
            const double radius = std::hypot(y, z);
            if (radius >= reach) continue;
            const double theta = ta + std::remainder(std::atan2(y, z) - ta, kTwoPi);
            if (radius < LiftAt(*window, a[0] + t * (b[0] - a[0]), theta).r - tol) return true;
        }
    }
    return false;
}

std::vector<CNcPoint*> CMsRotAxis::RouteAround(const CNcPoint& a, const CNcPoint& b, double lift) const
{
    const bool unwrapped = param.m_nFlags & CParamRotAxis::kUnwrap;
    double ta, ra, tb, rb;
    AngleRadius(a, unwrapped, param.m_dStockMaxRad, ta, ra);
    AngleRadius(b, unwrapped, param.m_dStockMaxRad, tb, rb);
    return ArcRoute(a, b, std::max(ra, rb) + lift);
}

std::vector<CNcPoint*> CMsRotAxis::ArcRoute(const CNcPoint& a, const CNcPoint& b, double r) const
{
    const bool unwrapped = param.m_nFlags & CParamRotAxis::kUnwrap;
    double ta, ra, tb, rb;
    AngleRadius(a, unwrapped, param.m_dStockMaxRad, ta, ra);
    AngleRadius(b, unwrapped, param.m_dStockMaxRad, tb, rb);
    // Round the shorter way (unwrapped: as the arc length runs) at a's x, in steps whose
    // chords stay close to the arc once wrapped, then along X to b's x.
    const double sweep = unwrapped ? tb - ta : std::remainder(tb - ta, kTwoPi);
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / kJoinStep)));
    const auto at = [&](double x, double th) {
        return unwrapped ? MovePoint(x, param.m_dStockMaxRad * th, r) : MovePoint(x, r * std::sin(th), r * std::cos(th));
    };
    std::vector<CNcPoint*> route;
    for (int k = 0; k <= n; ++k) route.push_back(at(a.x, ta + double(k) / n * sweep));
    if (b.x != a.x) route.push_back(at(b.x, ta + sweep));
    return route;
}

std::vector<CNcPoint*> CMsRotAxis::RouteOver(const CNcPoint& a, const CNcPoint& b) const
{
    return ArcRoute(a, b, param.m_dStockMaxRad + param.m_dJoinLift);
}

void CMsRotAxis::ChainStringsLifted(CNcPlineGrp& strings, double lift)
{
    for (CNcPline* s : strings) s->CalcBox();
    while (strings.GetCount() > 1) {
        CNcPline* cur = strings.GetHead();
        strings.RemoveHead();
        CNcPline* next = strings.RemoveHead();
        if (!cur->IsEmpty() && !next->IsEmpty()) {
            CNcPoint* e = cur->GetTail();
            CNcPoint* b = next->GetHead();
            // Out to the higher end's radius plus the lift, round at it and in to the
            // next start; checked against the part along its whole length.
            std::vector<CNcPoint*> route = RouteAround(*e, *b, lift);
            std::vector<const CNcPoint*> move = {e};
            move.insert(move.end(), route.begin(), route.end());
            move.push_back(b);
            std::vector<CNcPoint*> over = RouteIfCuts(move);
            if (!over.empty()) {
                for (CNcPoint* q : route) DeleteNcPoint(q);
                route = std::move(over);
            }
            for (size_t k = 0; k < route.size(); ++k) {
                CopyAxis(k + 1 < route.size() || route.size() == 1 ? cur->GetHead() : next->GetTail(), route[k]);
                cur->AddTail(route[k]);
            }
        }
        cur->AddTail(next);
        next->RemoveAll();
        DeleteNcPline(next);
        cur->CalcBox();
        strings.AddHead(cur);
    }
}

std::vector<CNcPoint*> CMsRotAxis::RouteIfCuts(const std::vector<const CNcPoint*>& move)
{
    if (move.size() < 2 || !MoveCuts(move)) return {};
    return RouteOver(*move.front(), *move.back());
}

namespace {

// The joining move from u to v through the points lifted above them, or the check's
// route in its place (ends excluded).
std::vector<CNcPoint*> JoinMove(const CNcPoint* u, const CNcPoint* v, double lift, const JoinCheck& check)
{
    std::vector<CNcPoint*> pts = {MovePoint(u->x, u->y, u->z + lift), MovePoint(v->x, v->y, v->z + lift)};
    if (!check) return pts;
    std::vector<CNcPoint*> route = check({u, pts[0], pts[1], v});
    if (route.empty()) return pts;
    for (CNcPoint* q : pts) DeleteNcPoint(q);
    return route;
}

}  // namespace

void JoinNearestStrings(CNcPlineGrp& list, double J, double lift, const JoinCheck& check)
{
    for (CNcPline* s : list) s->CalcBox();
    for (POSITION pPos = list.GetHeadPosition(); pPos; list.GetNext(pPos)) {
        CNcPline* p = list.GetAt(pPos);
        while (!p->IsEmpty()) {
            double best = J;
            POSITION bestPos = nullptr;
            int pair = -1;  // 0 start-start, 1 start-end, 2 end-start, 3 end-end
            POSITION qPos = pPos;
            list.GetNext(qPos);
            while (qPos) {
                const POSITION cur = qPos;
                CNcPline* q = list.GetNext(qPos);
                if (q->IsEmpty()) continue;
                const CNcPoint* ends[2][2] = {{p->GetHead(), p->GetTail()}, {q->GetHead(), q->GetTail()}};
                for (int k = 0; k < 4; ++k) {
                    const CNcPoint* u = ends[0][k / 2];
                    const CNcPoint* v = ends[1][k % 2];
                    const double d = std::sqrt((u->x - v->x) * (u->x - v->x) + (u->y - v->y) * (u->y - v->y) +
                                               (u->z - v->z) * (u->z - v->z));
                    if (d < best) best = d, bestPos = cur, pair = k;
                }
            }
            if (!bestPos) break;
            CNcPline* q = list.GetAt(bestPos);
            list.RemoveAt(bestPos);
            if (pair == 0 || pair == 3) q->Reverse();
            if (pair >= 2) {
                // P's end to Q's start.
                for (CNcPoint* m : JoinMove(p->GetTail(), q->GetHead(), lift, check)) p->AddTail(m);
                p->AddTail(q);
            } else {
                // Q's end to P's start: Q's points in front.
                const std::vector<CNcPoint*> join = JoinMove(q->GetTail(), p->GetHead(), lift, check);
                for (auto it = join.rbegin(); it != join.rend(); ++it) p->AddHead(*it);
                for (POSITION pos = q->GetTailPosition(); pos;) p->AddHead(q->GetPrev(pos));
            }
            q->RemoveAll();
            DeleteNcPline(q);
            p->CalcBox();
        }
    }
}

int PlineGrpToPathCombine(CNcPlineGrp& strings, CPathCombine& combine)
{
    int added = 0;
    for (CNcPline* s : strings) {
        if (!s) break;
        added |= s->AddToPathCombine(combine);
    }
    return added;
}

void WrapPlineGrp(double r, CNcPlineGrp& strings)
{
    for (CNcPline* s : strings) {
        // A radius under kAxisRadius would wrap to a point without an angle of its own.
        if (r != 0)
            for (CNcPoint* q : *s) q->z = std::max(q->z, kAxisRadius);
        s->WrapByXAxis(r);
    }
}

namespace {

// Cuts the string at pos at every run of consecutive points on the level: the piece
// before a run ends at its first point, the points from the run's second on go into a
// new string after it, whose leading points on the level are dropped down to the
// last. A last piece of fewer than 2 points is deleted.
void SplitAtLevelRuns(CNcPlineGrp& list, POSITION pos, double level)
{
    CNcPline* s = list.GetAt(pos);
    const auto onLevel = [&](const CNcPoint* q) { return std::fabs(q->z - level) < kOnLevel; };
    const auto dropLeading = [&](CNcPline* t) {
        while (t->GetCount() >= 2 && onLevel(t->GetHead()) && onLevel(t->GetAt(t->FindIndex(1))))
            DeleteNcPoint(t->RemoveHead());
    };
    dropLeading(s);
    for (POSITION at = s->GetHeadPosition(); at;) {
        const POSITION cur = at;
        const CNcPoint* a = s->GetNext(at);
        if (!at) break;
        const CNcPoint* b = s->GetAt(at);
        if (!(onLevel(a) && std::fabs(b->z - a->z) < kOnLevel)) continue;
        // Points from b on move into a new string after s.
        auto* rest = new CNcPline;
        rest->tag = s->tag, rest->lineId = s->lineId, rest->liftMode = s->liftMode;
        while (s->GetTailPosition() != cur) rest->AddHead(s->RemoveTail());
        dropLeading(rest);
        s->CalcBox();
        pos = list.InsertAfter(pos, rest);
        s = rest;
        at = s->GetHeadPosition();
    }
    if (s->GetCount() < 2) {
        list.RemoveAt(pos);
        DeleteNcPline(s);
    } else {
        s->CalcBox();
    }
}

}  // namespace

int CMsRotAxis::LayerAllPath(CPathGroup& out, CNcPlineGrp& strings)
{
    if (param.m_dDownStep < kMinDownStep || strings.IsEmpty()) {
        DeleteNcPlineList(&strings);
        return 0;
    }
    const double J = std::min(2.0 * (tool ? tool->GetDia() : 0.0), kMaxJoin);
    const double rmax = param.m_dStockMaxRad;
    double level = rmax - param.m_dDownStep;
    while (level > param.m_dStockMinRad) {
        if (gIsProgressCancel()) {
            DeleteNcPlineList(&strings);
            return 0;
        }
        CNcPlineGrp atLevel;
        for (POSITION pos = strings.GetHeadPosition(); pos;) {
            const POSITION cur = pos;
            CNcPline* s = strings.GetNext(pos);
            CNcPline* t = s->TrimByZValue(level);
            if (!t) {
                strings.RemoveAt(cur);
                atLevel.AddTail(s);
                continue;
            }
            atLevel.AddTail(t);
            // The split strings go in after s: the walk goes on after the last of them.
            const POSITION after = pos;
            SplitAtLevelRuns(strings, cur, level);
            pos = after;
        }
        for (CNcPline* s : atLevel) s->CalcBox();
        if (param.m_nFlags & CParamRotAxis::kZigzag)
            JoinNearestStrings(atLevel, J, param.m_dJoinLift,
                               [this](const std::vector<const CNcPoint*>& move) { return RouteIfCuts(move); });
        WrapPlineGrp(rmax, atLevel);
        auto comb = std::make_unique<CPathCombine>(kOpPath);
        if (PlineGrpToPathCombine(atLevel, *comb)) PathGroupAppend(0, &out, comb.release());
        level -= param.m_dDownStep;
    }
    WrapPlineGrp(rmax, strings);
    auto comb = std::make_unique<CPathCombine>(kOpPath);
    if (PlineGrpToPathCombine(strings, *comb)) PathGroupAppend(0, &out, comb.release());
    DeleteNcPlineList(&strings);
    return 1;
}
