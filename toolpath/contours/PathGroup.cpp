/*
 * Builds and edits path data: entities sit in doubly linked lists inside combines, combines are
 * singly linked into groups, and each container deletes what it holds. Smart curves become
 * combines as polylines of at most kMaxPLinePoints points, with an arc entity wherever an arc
 * needs more than one chord. Groups are shifted in z, rotated, and converted to database path
 * groups. Those groups are split into units wherever consecutive entities lie farther apart than
 * kUnitGap, and helical arcs are written as polylines.
 */
#include "toolpath/contours/PathGroup.h"

#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/numerak/Point3D.h"
#include "geometry/shapes3d/GeArc3d.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "toolpath/contours/SmartCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace pathc;

namespace {

// Helices are written with at most this many chords.
constexpr double kMaxHelixChords = 1e6;

// Deletes a chain linked through next (entities of a combine, combines of a group).
template <class T>
void DeleteChain(T* head)
{
    // The next link is read before the delete, because the node cannot be read afterwards.
    while (head) {
        T* n = head->next;
        delete head;
        head = n;
    }
}

template <class Op>
void ForEachEntity(CPathCombine* c, Op op)
{
    for (CPathEntity* e = c->head; e; e = e->next) op(e);
}

template <class Op>
void ForEachEntity(CPathGroup* g, Op op)
{
    for (CPathCombine* c = g->head; c; c = c->next) ForEachEntity(c, op);
}

// The polyline of the buffered points (at least 2), appended to c.
void FlushPoints(std::vector<double>& buf, CPathCombine* c)
{
    // With fewer than two points nothing is written and the buffer is left as it is.
    const std::size_t n = buf.size() / 3;
    if (n < 2) return;
    auto* pl = new CPathPLine3D;
    // The count passed is the number of segments, one less than the points; if the points are
    // refused, the polyline is freed rather than appended.
    if (SetPathPLinePoints(pl, unsigned(n - 1), buf.data()))
        PathCombineAppend(pl, c);
    else
        delete pl;
    // The next polyline starts where this one ends.
    buf.erase(buf.begin(), buf.end() - 3);
}

// A helix as a polyline through points of the entity, the planar chord rule on the
// radius bounding the deviation by tol (the rise is linear along both the helix and
// its chords).
CGeCurve3d* HelixToPolyline(const CPathArc3D* arc, double tol)
{
    const double r = std::fabs(arc->radius), sweep = std::fabs(arc->endAngle - arc->startAngle);
    double chords = 1.0;
    if (r > tol) {
        // A chord spanning an angle step on radius r strays r(1 - cos(step/2)) from the arc;
        // setting that to tol gives this step. For example, r = 10 and tol = 0.01 give a step of
        // about 0.0894, so a full turn needs ceil(70.3) = 71 chords.
        const double step = 2.0 * std::acos(1.0 - tol / r);
        chords = std::clamp(std::ceil(sweep / step), 1.0, kMaxHelixChords);
    }
    const int n = int(chords);
    auto* pl = new CGePolyline3d(n + 1, 0);
    // There are n + 1 points at equal parameter fractions i/n, so both ends of the helix are hit
    // exactly.
    for (int i = 0; i <= n; ++i) PathArcPointAt(arc, pl->m_strDisp.m_pPoints[i], double(i) / n);
    pl->DiscreteMe(tol);
    pl->CalcBox();
    return pl;
}

}  // namespace

// ---------------------------------------------------------------- combines

CPathCombine::~CPathCombine() { PathCombineClear(this); }

std::uint8_t PathKindOfOp(std::uint16_t op)
{
    switch (op) {
    case 1: return 9;
    case 2: return 7;
    case 4: return 2;
    case 5:
    case 6: return 3;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10: return 8;
    // For any op not listed the entity's kind stays unset when it is appended.
    default: return kKindUnset;
    }
}

CPathEntity* PathCombineAppend(CPathEntity* e, CPathCombine* c)
{
    // Null input links nothing. The entity's own prev and next are overwritten, so it must not
    // still sit in another list.
    if (!e || !c) return nullptr;
    if (e->kind == kKindUnset) e->kind = PathKindOfOp(c->op);
    e->next = nullptr;
    e->prev = c->tail;
    if (c->tail)
        c->tail->next = e;
    else
        c->head = e;
    c->tail = e;
    return e;
}

CPathEntity* PathCombineInsert(CPathEntity* e, CPathCombine* c, CPathEntity* after)
{
    if (!e || !c) return nullptr;
    // An empty combine takes the entity as its only member, whatever after is.
    if (!c->head) return PathCombineAppend(e, c);
    if (e->kind == kKindUnset) e->kind = PathKindOfOp(c->op);
    // A null after puts the entity at the head.
    if (!after) {
        e->prev = nullptr;
        e->next = c->head;
        c->head->prev = e;
        c->head = e;
        return e;
    }
    e->prev = after;
    e->next = after->next;
    // Inserting after the tail makes the entity the new tail.
    if (after->next)
        after->next->prev = e;
    else
        c->tail = e;
    after->next = e;
    return e;
}

void PathCombineClear(CPathCombine* c)
{
    if (!c) return;
    DeleteChain(c->head);
    c->head = c->tail = nullptr;
}

void AddCurveToPathCombine(CSmartCurve* curve, CPathCombine* c, int deleteCurve, double z)
{
    // A null curve returns at once. With a null combine but deleteCurve set, the curve is still
    // deleted below.
    if (!curve) return;
    if (c && curve->head) {
        std::vector<double> buf;
        buf.reserve(3 * kMaxPLinePoints);
        auto add = [&buf, z](const double* q) {
            buf.push_back(q[0]);
            buf.push_back(q[1]);
            buf.push_back(z);
        };
        double p[2];
        curve->head->GetPoint(0, p);
        // The buffer starts at the curve's start point, and each section then adds only its end
        // point.
        add(p);
        // A curve deleted afterwards gives up each section once written: the memory of a
        // long curve's sections then serves its polylines.
        for (CSmartSect *s = curve->head, *next = nullptr; s; s = next) {
            // The next link is taken before s can be removed and deleted.
            next = s->next;
            // A full buffer is flushed before this section's point is added, so no polyline
            // exceeds kMaxPLinePoints points. Its last point opens the next polyline, keeping the
            // output joined.
            if (buf.size() / 3 == std::size_t(kMaxPLinePoints)) FlushPoints(buf, c);
            bool chord = true;
            if (s->IsSectArc()) {
                double pts[kArcChordCapacity][2];
                // An arc for which DiscretizeArcSect returns at most 1 stays a straight step of
                // the polyline; any other arc becomes an arc entity at height z.
                chord = DiscretizeArcSect(pts, kArcChordCapacity, kArcChordTol, static_cast<CSmartArc*>(s)) <= 1;
            }
            s->GetPoint(1, p);
            if (!chord) {
                FlushPoints(buf, c);
                auto* arc = new CPathArc3D;
                SetPathArcFromSmartArc(z, static_cast<CSmartArc*>(s), arc);
                PathCombineAppend(arc, c);
                // The buffer restarts empty so that the next polyline begins at the arc's end
                // point, added just below, rather than at the arc's start.
                buf.clear();
            }
            add(p);
            if (deleteCurve) {
                curve->RemoveSect(s);
                delete s;
            }
        }
        FlushPoints(buf, c);
    }
    // The curve is deleted even when no combine was given or it had no sections.
    if (deleteCurve) delete curve;
}

// ---------------------------------------------------------------- groups

CPathGroup::CPathGroup(short groupKind) : kind(groupKind) {}

CPathGroup::~CPathGroup() { PathGroupClear(this); }

void PathGroupClear(CPathGroup* g)
{
    if (!g) return;
    DeleteChain(g->head);
    g->head = g->tail = nullptr;
}

void PathGroupAppend(double z, CPathGroup* g, CPathCombine* chain)
{
    // A null group or chain changes nothing.
    if (!g || !chain) return;
    if (g->tail)
        g->tail->next = chain;
    else
        g->head = chain;
    // Only the appended combines are moved, by -z, and the tail ends on the chain's last combine.
    for (CPathCombine* c = chain; c; c = c->next) {
        ForEachEntity(c, [z](CPathEntity* e) { e->Move(0.0, 0.0, -z); });
        g->tail = c;
    }
}

void PathGroupRotate(double angle, CPathGroup* g)
{
    if (!g) return;
    const double c = std::cos(angle), s = std::sin(angle);
    ForEachEntity(g, [c, s](CPathEntity* e) { e->RotateZ(c, s); });
}

void PathGroupRotateBack(double angle, CPathGroup* g)
{
    if (!g) return;
    const double c = std::cos(-angle), s = std::sin(-angle);
    ForEachEntity(g, [c, s](CPathEntity* e) { e->RotateX(c, s); });
}

CGeCurve3d* PathArcToGeArc3d(const CPathArc3D* arc)
{
    if (!arc) return nullptr;
    const double tol = gGetCrvDiscTol();
    double x[3], y[3], z[3];
    // An arc without a height axis gives no curve.
    if (!arc->HeightAxis(z)) return nullptr;
    // A database arc cannot rise: a helix is written as its polyline.
    if (arc->pitch != 0.0) return HelixToPolyline(arc, tol);
    // Each frame's X axis points to the start angle, so the database arc runs from angle 0 through
    // the sweep.
    const double s = arc->startAngle, cs = std::cos(s), sn = std::sin(s);
    switch (arc->plane) {
    case kArcPlaneXY:
        P3D_Set(x, cs, sn, 0);
        P3D_Set(y, -sn, cs, 0);
        break;
    case kArcPlaneYZ:
        P3D_Set(x, 0, cs, sn);
        P3D_Set(y, 0, -sn, cs);
        break;
    case kArcPlaneZX:
        P3D_Set(x, sn, 0, cs);
        P3D_Set(y, cs, 0, -sn);
        break;
    default: {
        // The frame rows turned to the start angle: X at the start, Y a quarter turn on.
        const double* f = arc->frame.get();
        // The frame's first two rows are rotated by the start angle, and Z is their unit normal.
        for (int i = 0; i < 3; ++i) {
            x[i] = cs * f[i] + sn * f[3 + i];
            y[i] = -sn * f[i] + cs * f[3 + i];
        }
        V3D_Cross(x, y, z);
        V3D_Unit(z, kUnitTol);
        break;
    }
    }
    auto* ge = new CGeArc3d;
    ge->m_radius = arc->radius;
    ge->m_sweep = arc->endAngle - arc->startAngle;
    P3D_Copy(x, ge->m_frame.X);
    P3D_Copy(y, ge->m_frame.Y);
    P3D_Copy(z, ge->m_frame.Z);
    P3D_Copy(arc->centre, ge->m_frame.O);
    ge->DiscreteMe(tol);
    ge->CalcBox();
    return ge;
}

CGeCurve3d* PathPLineToGePolyline3d(const CPathPLine3D* pl)
{
    // A polyline with fewer than two points gives no curve.
    if (!pl || pl->PointCount() < 2) return nullptr;
    const int m = pl->PointCount();
    auto* ge = new CGePolyline3d(m, pl->axes ? 1 : 0);
    std::copy(&pl->points[0][0], &pl->points[0][0] + 3 * m, &ge->m_strDisp.m_pPoints[0][0]);
    // Normals are copied only when the polyline has axes, matching the flag passed to the
    // constructor.
    if (pl->axes) std::copy(&pl->axes[0][0], &pl->axes[0][0] + 3 * m, &ge->m_strDisp.m_pNormals[0][0]);
    ge->DiscreteMe(gGetCrvDiscTol());
    ge->CalcBox();
    return ge;
}

CDbPathGroup* PathGroupToDbPathGroup(CPathGroup* g)
{
    if (!g) return nullptr;
    auto db = std::make_unique<CDbPathGroup>();
    std::unique_ptr<CDbPathUnit> unit;
    // Release hands the unit to the list and leaves unit null, so the next entity opens a fresh
    // unit.
    auto closeUnit = [&] {
        unit->GetCurve()->CalcBox();
        db->m_listUnit.AddTail(unit.release());
    };
    for (CPathCombine* c = g->head; c; c = c->next) {
        for (CPathEntity* e = c->head; e; e = e->next) {
            double start[3];
            const int hasStart = e->GetEndPoint(0, start);
            // An entity without a start point, or one following an empty unit, always joins the
            // current unit.
            if (hasStart && unit && !unit->GetCurve()->IsEmpty()) {
                double end[3];
                unit->GetCurve()->GetEndPoint(end);
                if (P3D_Dist(end, start) > kUnitGap) closeUnit();
            }
            if (!unit) unit = std::make_unique<CDbPathUnit>(new CGeCombCurve3d);
            CGeCurve3d* curve = nullptr;
            switch (e->type) {
            case kTypeLine: {
                auto* l = static_cast<CPathLine3D*>(e);
                curve = new CGeLine3d(l->start, l->end);
                break;
            }
            case kTypeArc: curve = PathArcToGeArc3d(static_cast<CPathArc3D*>(e)); break;
            case kTypePLine: curve = PathPLineToGePolyline3d(static_cast<CPathPLine3D*>(e)); break;
            default: break;
            }
            // Entities of other types, or those whose conversion fails, add nothing, but they may
            // still have opened a unit.
            if (curve) unit->GetCurve()->m_listCurve.AddTail(curve);
        }
    }
    // An open unit left empty is freed by its unique_ptr.
    if (unit && !unit->GetCurve()->IsEmpty()) closeUnit();
    // With no units, the group is freed and null is returned.
    if (db->m_listUnit.IsEmpty()) return nullptr;
    return db.release();
}
