// Drop-cutter copy of one mesh: vertices in double precision, triangle and quad
// facets and edges, each with a box that already accounts for the cutter (facets
// moved by the tool offset, edges widened by the radius), and the candidate lists
// (CMeshAccel) that marking fills and lifting walks. CCheckModel drives it.
#pragma once

#include "framework/numerak/Box.h"
#include "platform/core/ObList.h"
#include "toolpath/milling/CellIndex.h"
#include "toolpath/milling/SpanIndex.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class CCheckMesh;
class CGeCurve;
class CGeMesh;
class CNcPoint;
class CTool;

struct ToolShape;

// Whether an edge can lift the tool at (x, y) above z: false when it lies out of reach,
// or when its top held at its XY distance from the point (the profile only rises
// outward) stays at least 1e-9 under z; then its end points cannot either (each lies
// under the edge's top at no smaller distance). The slack covers the rounding of the
// exact contacts. Made once per query from the tool.
class CEdgeMayRaise {
public:
    explicit CEdgeMayRaise(const CTool& tool);
    // For the segment a-b.
    bool operator()(const double* a, const double* b, double x, double y, double z) const;
    // The same from the squared XY distance d2 of the point from the segment and the
    // segment's top; line() gives a ball's test against the whole line (BallLine) when
    // the rest leaves it open.
    template <class Line>
    bool Test(double d2, double top, double z, const Line& line) const
    {
        if (!(d2 <= m_reach2))
            return false;
        // Rises unless the profile at the distance is at least c high.
        const double c = top - z + 1e-9;
        if (m_ball) {
            // The ball's height R - sqrt(R^2 - d^2) is at least c <= R where
            // d^2 >= c (2R - c): no square root. Near the rim the height turns steep:
            // R^2 - d^2 rounds by some 1e-16 R^2 here and in the contacts, which moves
            // the root by up to 1e-8 R, so that much more is asked of d^2.
            if (c <= m_radius && d2 >= c * (2 * m_radius - c) + 1e-14 * m_radius * m_radius)
                return false;
            return line();
        }
        return ProfileUnder(d2, c);
    }
    // The ball against the whole line: with the foot of the perpendicular from the point
    // at height foot, the squared XY distance line2 from it and the squared slope slope2
    // along the line, the highest contact is foot - R + sqrt((R^2 - line2)(1 + slope2))
    // (the ball's circle in the line's vertical plane, radius sqrt(R^2 - line2), touching
    // the line). The segment's own contact and its end points' lie no higher. False when
    // that stays 1e-9 of the terms' size (size: of the sum that made foot) under z, and
    // more near the rim, where the rounding of R^2 - line2 here and in the contacts (some
    // 1e-16 R^2) moves the root by up to its square root.
    bool BallLine(double line2, double foot, double size, double slope2, double z) const
    {
        const double root = std::sqrt((m_radius * m_radius - line2) * (1 + slope2));
        const double top = foot - m_radius + root;
        const double rim = std::sqrt(1e-13 * (m_radius * m_radius + line2) * (1 + slope2));
        const double slack = 1e-9 * (1 + size + root + m_radius) + rim;
        return !(top + slack <= z);
    }

private:
    // Whether the profile at the distance sqrt(d2) stays under c, taken a little nearer
    // the axis: a rounded rim rises steeply, where the rounding of the distance here and
    // in the contacts moves the height by up to the square root of it.
    bool ProfileUnder(double d2, double c) const;

    const ToolShape& m_shape;
    double m_reach2 = 0, m_radius = 0;
    bool m_ball = false;
};

// Facet records (triangles and quads alike): vertex indices, box, tool offset (CL
// point minus contact point of the tool resting on the facet's plane).
struct SCheckTriangle {
    int v[3] = {0, 0, 0};
    BOX3<double> box;
    double off[3] = {0, 0, 0};
};
struct SCheckQuad {
    int v[4] = {-1, -1, -1, -1};
    BOX3<double> box;
    double off[3] = {0, 0, 0};
};
// Edge: two vertex indices; box of the two vertices widened in X and Y by the radius.
struct SCheckEdge {
    int v[2] = {0, 0};
    BOX3<double> box;
};

// Candidate lists over one mesh, one per element kind. The first `markedCount` ids of
// `marked` are the set chosen by the last marking; the first `activeCount` ids of
// `active` are the current candidates, always a subset of the marked set in its
// order. Narrowing rewrites only `active`, so the marked set stays intact for the next
// narrowing; it visits the marked elements near the query through an index over the
// marked set (built on first need after each marking) rather than all of them.
class CMeshAccel {
public:
    enum Kind { kTriangle = 0, kQuad = 1, kEdge = 2 };

    explicit CMeshAccel(CCheckMesh* owner);
    CMeshAccel(const CMeshAccel&) = delete;
    CMeshAccel& operator=(const CMeshAccel&) = delete;

    struct List {
        std::vector<int> marked, active;
        int markedCount = 0, activeCount = 0;
        mill::SpanIndex index[3];  // marked positions along x, y, z
        std::vector<int> scratch;
        std::vector<std::uint64_t> bits;  // all zero between narrowings
        bool wholeInOrder = false;  // the marked set is every element, in element order
    };

    // Sets the marked and active sets of a kind to ids[0..n).
    void SetMarked(int kind, const int* ids, int n);
    // All counts 0 / the active counts 0.
    void ClearAll();
    void ClearActive();

    List lists[3];
    CCheckMesh* owner;
};

class CCheckMesh {
public:
    CCheckMesh();
    // A copy that shares src's arrays (shared flag 1) with a new default candidate list
    // and no thread lists; it must not outlive src.
    explicit CCheckMesh(CCheckMesh* src);
    ~CCheckMesh();
    CCheckMesh(const CCheckMesh&) = delete;
    CCheckMesh& operator=(const CCheckMesh&) = delete;

    // Takes the vertices, facets and edges of m (building the edges when m has none):
    // 1, or 0 for a null mesh or one with fewer than 3 vertices or edges or no facet.
    int Init(CGeMesh* m);
    // Offsets and boxes of every element for the tool (null: zero offsets, unwidened
    // edge boxes), then CalcBox. Creates the default candidate list when missing.
    // Without index the element indexes are left out (marking and lifting then scan the
    // elements, with the same results).
    void SetTool(CTool* tool, bool index = true);
    // The same renewal after the vertices turned with the tool unchanged: the same
    // boxes as SetTool; an index whose element ranges came out as before (the x ranges
    // of the edges under a turn about X) is kept, the others are left out until the
    // next SetTool (a turn is followed by few queries, cheaper as plain scans than a
    // rebuild). Queries give what they give with the indexes.
    void RenewAfterTurn(CTool* tool);
    // box = union of all element boxes (empty box when there are none).
    void CalcBox();
    // Turns the vertices about Z by the angle of cosine c and sine s and rebuilds the
    // mesh box from the element boxes (which keep their values until SetTool).
    void RotateByZAxis(double c, double s);
    // Turns the vertices about X by a, every turn however small: the vertices stand
    // turned by the sum of the turns since the last move or turn about Z, taken from
    // where they stood then. Boxes unchanged.
    void RotateByXAxis(double a);
    // Moves every vertex (the turns about X start again from here); boxes unchanged.
    // Returns 1.
    int MoveCheck(double dx, double dy, double dz);
    // Appends n candidate lists for worker threads (nothing for n <= 0).
    void InitAccel(int n);
    // Deletes the thread lists.
    void ClearAccel();
    // The calling OpenMP thread's list when thread lists exist, else the default list.
    CMeshAccel* GetAccel();

    // Raises p to the highest CL height over the active candidates. 1 when it rose,
    // 0 otherwise (no candidate list, point above the mesh box, nothing higher).
    int LiftZ(CTool* tool, double* p);
    // The same with the kind of element that set the height in p.contact (a quad at
    // exactly the current height takes the contact too). Needs a tool.
    int LiftZ(CTool* tool, CNcPoint& p);
    // Raise p[2] to one element's CL height over (p[0], p[1]) where that is higher: a
    // facet's offset plane, or an edge and its two vertices (skipped at once when the
    // edge cannot rise above p[2]). No box test: the caller chose the element.
    void LiftByTriangle(int id, double* p) const;
    // The same without the quick rejection of points clearly outside the triangle, for
    // callers that rejected them their own way (TriangleSides).
    void LiftByTriangleContact(int id, double* p) const;
    void LiftByQuad(int id, double* p) const;
    void LiftByEdge(const CTool& tool, int id, double* p) const;
    // The same without the quick test: the edge's and its end points' exact contacts, for
    // callers that made the test (CEdgeMayRaise) their own way.
    void LiftByEdgeContacts(const CTool& tool, int id, double* p) const;
    // The XY distance from an edge beyond which LiftByEdge leaves a point as it is (the
    // tool's radius and a little more for rounding).
    static double EdgeReach(const CTool& tool);
    // The sides of a triangle as lines over the CL point (x, y): a point where some
    // side's sides[k][0] x + sides[k][1] y - sides[k][2] lies under -tol and inside the
    // triangle's box gets no height from LiftByTriangle. False when the triangle is too
    // thin to tell (LiftByTriangle then decides).
    bool TriangleSides(int id, double (*sides)[3], double* tol) const;
    // A triangle's lift told from its offset plane: over a CL point inside all its sides
    // (TriangleSides) by at least kPlaneInside, LiftByTriangle's height lies within
    // fixed + perInside / inside of plane[0] x + plane[1] y + plane[2] (the interpolation
    // there runs between two crossings at least twice that far apart, more than its
    // merging distance). False when the plane does not tell (a thin or steep triangle, or
    // a side the interpolation passes over).
    bool TrianglePlane(int id, double* plane, double* fixed, double* perInside) const;
    static constexpr double kPlaneInside = 0.001;
    // Largest height of the CL surface above the chord a-b, each active candidate taken
    // on its own along the segment (its drop is concave there: a facet's offset plane
    // while the contact point lies in the facet, an edge's or a vertex's contact while
    // within reach), so the fold where one element gives way to another is found too.
    // *tAt gets the parameter along a-b of the largest. Elements that cannot rise more
    // than `floor` over the chord are not searched: a result at or below floor says only
    // that nothing rises higher (-1e12 when nothing is in reach).
    double ChordExcess(CTool* tool, const double* a, const double* b, double floor, double* tAt);
    // Highest facet (no offset) among the active candidates over (x, y), raising z:
    // 1 when z rose.
    int ProjectPoint(double x, double y, double& z);
    // A new mesh of the active elements of accel (records copied, vertices renumbered
    // in order of first use); null when accel is missing or nothing of any kind is
    // marked in it. The new mesh has no candidate lists until SetTool or InitAccel.
    CCheckMesh* CreateSubMesh(CMeshAccel* accel);
    // Appends a 2D line (z, y) for every triangle and quad cut by the plane x.
    void CreateIsoXCurve(double x, CTypedPtrList<CObList, CGeCurve*>* list);

    // Element access.
    int VertexCount() const;
    int TriangleCount() const;
    int QuadCount() const;
    int EdgeCount() const;
    int ElementCount(int kind) const;
    const double* Vertex(int i) const;
    const SCheckTriangle& Triangle(int i) const;
    const SCheckQuad& Quad(int i) const;
    const SCheckEdge& Edge(int i) const;
    const BOX3<double>& ElementBox(int kind, int i) const;
    int IsShared() const { return m_shared; }
    int ThreadAccelCount() const { return int(m_threadAccels.size()); }

    // Marks (visits) the elements of a kind whose box range on axis (0 x, 1 y) may meet
    // [a, b]: through the mesh's index when it has one, else all of them. A superset:
    // callers apply their exact test.
    template <class F>
    void VisitNear(int kind, int axis, double a, double b, F f) const;
    // The same for the elements whose box may meet the XY rectangle [x0, x1] x [y0, y1],
    // each once, through the mesh's cell index when it has one.
    template <class F>
    void VisitNearXY(int kind, double x0, double y0, double x1, double y1, F f) const;

    BOX3<double> box;

private:
    struct Arrays;
    void Renew(CTool* tool, bool keepSame, bool index = true);
    // keepSame: leave an index whose element ranges are those it was built from and
    // drop the others (queries then scan every element) instead of rebuilding them.
    // Without index every index is cleared.
    void BuildIndex(bool keepSame = false, bool index = true);
    // The vertices as they stand become the ones the turns about X start from.
    void ForgetTurn();

    std::shared_ptr<Arrays> m_data;
    std::unique_ptr<CMeshAccel> m_defaultAccel;
    std::vector<std::unique_ptr<CMeshAccel>> m_threadAccels;
    int m_shared = 0;
};

struct CCheckMesh::Arrays {
    std::vector<double> vertices;  // xyz
    // The vertices before the first turn about X and the sum of the turns since (empty
    // until a turn).
    std::vector<double> unturned;
    double turn = 0;
    std::vector<SCheckTriangle> triangles;
    std::vector<SCheckQuad> quads;
    std::vector<SCheckEdge> edges;
    // Every element of a kind ordered along x and y; renewed by SetTool.
    mill::SpanIndex index[3][2];
    // Every element of a kind by the XY cell of its box; renewed by SetTool, left out
    // after a turn (queries then go through the x order).
    mill::CellIndex cells[3];
    std::vector<int> ids;
};

// Element access is inline: the drop tests call it for every candidate.
inline int CCheckMesh::VertexCount() const { return int(m_data->vertices.size() / 3); }
inline int CCheckMesh::TriangleCount() const { return int(m_data->triangles.size()); }
inline int CCheckMesh::QuadCount() const { return int(m_data->quads.size()); }
inline int CCheckMesh::EdgeCount() const { return int(m_data->edges.size()); }
inline int CCheckMesh::ElementCount(int kind) const
{
    return kind == 0 ? TriangleCount() : kind == 1 ? QuadCount() : EdgeCount();
}
inline const double* CCheckMesh::Vertex(int i) const { return &m_data->vertices[size_t(i) * 3]; }
inline const SCheckTriangle& CCheckMesh::Triangle(int i) const { return m_data->triangles[size_t(i)]; }
inline const SCheckQuad& CCheckMesh::Quad(int i) const { return m_data->quads[size_t(i)]; }
inline const SCheckEdge& CCheckMesh::Edge(int i) const { return m_data->edges[size_t(i)]; }
inline const BOX3<double>& CCheckMesh::ElementBox(int kind, int i) const
{
    return kind == 0 ? Triangle(i).box : kind == 1 ? Quad(i).box : Edge(i).box;
}

template <class F>
void CCheckMesh::VisitNear(int kind, int axis, double a, double b, F f) const
{
    const mill::SpanIndex& idx = m_data->index[kind][axis];
    if (idx.Built()) {
        idx.Visit(a, b, f);
        return;
    }
    const int n = ElementCount(kind);
    for (int i = 0; i < n; ++i) f(i);
}

template <class F>
void CCheckMesh::VisitNearXY(int kind, double x0, double y0, double x1, double y1, F f) const
{
    const mill::CellIndex& idx = m_data->cells[kind];
    if (idx.Built()) {
        idx.Visit(x0, y0, x1, y1, f);
        return;
    }
    VisitNear(kind, 0, x0, x1, f);
}
