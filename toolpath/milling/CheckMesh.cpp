#include "toolpath/milling/CheckMesh.h"

#include "framework/looker/Tool.h"
#include "framework/numerak/Triangle3D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes3d/GeMesh.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/contours/PathConst.h"
#include "toolpath/milling/MillConst.h"
#include "toolpath/milling/MillInput.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

BOX3<double> EmptyBox3()
{
    BOX3<double> b;
    b.InitEmpty();
    return b;
}

// Facet normal made unit and turned upwards; (0, 0, 1) when it has no direction.
void UpwardUnit(double* n)
{
    if (!V3D_Unit(n, mill::kUnitTol)) {
        n[0] = n[1] = 0;
        n[2] = 1;
    }
    if (n[2] < 0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
}

void Sub(const double* a, const double* b, double* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Box of the facet's vertices moved by its offset.
template <int N>
BOX3<double> FacetBox(const CCheckMesh& m, const int* v, const double* off)
{
    BOX3<double> b = EmptyBox3();
    for (int k = 0; k < N; ++k) {
        const double* p = m.Vertex(v[k]);
        const double q[3] = {p[0] + off[0], p[1] + off[1], p[2] + off[2]};
        b.Extend(q);
    }
    return b;
}

// Whether box b meets the XY box [x0, x1] x [y0, y1] within tol.
bool MeetsXY(const BOX3<double>& b, double x0, double y0, double x1, double y1, double tol)
{
    return !(b.xmax + tol < x0 || b.xmin - tol > x1 || b.ymax + tol < y0 || b.ymin - tol > y1);
}

// Whether q lies outside the triangle v by far more than rounding (1e-9 of the
// coordinates' size, where the interpolation's crossings err by about 1e-13): the
// triangle then gives no height there, as PolygonZAtXY finds it only between two
// crossings of its sides. A quick rejection before the interpolation; false (not
// known) for a triangle too thin for its orientation to be sure.
// The orientation of the triangle v in XY (1 counter-clockwise, -1 clockwise), 0 for
// one too thin for it to be sure.
int TriangleTurn(const double* const* v)
{
    const double e1x = v[1][0] - v[0][0], e1y = v[1][1] - v[0][1];
    const double e2x = v[2][0] - v[0][0], e2y = v[2][1] - v[0][1];
    const double area = e1x * e2y - e1y * e2x;
    if (!(std::fabs(area) > 1e-10 * (std::fabs(e1x) + std::fabs(e1y)) * (std::fabs(e2x) + std::fabs(e2y))))
        return 0;
    return area > 0 ? 1 : -1;
}

bool ClearlyOutsideTriangle(const double* const* v, const double* q)
{
    const int turn = TriangleTurn(v);
    if (turn == 0)
        return false;
    const double sign = turn;
    const double margin = 1e-9 * (1 + std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(v[0][0]) + std::fabs(v[0][1]));
    for (int k = 0; k < 3; ++k) {
        const double* s = v[k];
        const double* e = v[k == 2 ? 0 : k + 1];
        const double ex = e[0] - s[0], ey = e[1] - s[1];
        // The signed distance from the side's line times |ex| + |ey| (at least its length).
        if (sign * (ex * (q[1] - s[1]) - ey * (q[0] - s[0])) < -margin * (std::fabs(ex) + std::fabs(ey))) return true;
    }
    return false;
}

// Facet lifting: the point rises to the facet's offset plane where the contact point
// q = p - offset lies inside the facet. A triangle rejects the points clearly outside
// first unless the caller did (quick false).
template <int N, bool quick = true>
double FacetHeight(const CCheckMesh& m, const int* v, const double* off, double x, double y)
{
    const double* pv[N];
    for (int k = 0; k < N; ++k) pv[k] = m.Vertex(v[k]);
    const double q[2] = {x - off[0], y - off[1]};
    if (N == 3 && quick && ClearlyOutsideTriangle(pv, q)) return mill::kNoHeight;
    const double h = PolygonZAtXY(pv, N, q);
    return h == mill::kNoHeight ? mill::kNoHeight : h + off[2];
}

// Offset and box of a facet for the tool: the normal is (v2 - v0) x (v2 - v1) for a
// triangle and the diagonals' (v2 - v0) x (v3 - v1) for a quad, made unit and upward.
template <int N>
void SetFacetOffset(const CCheckMesh& m, CTool* tool, const int* v, double* off, BOX3<double>& box)
{
    double a[3], b[3], n[3];
    Sub(m.Vertex(v[2]), m.Vertex(v[0]), a);
    Sub(m.Vertex(N == 3 ? v[2] : v[3]), m.Vertex(v[1]), b);
    Cross(a, b, n);
    UpwardUnit(n);
    if (tool)
        tool->Eval_FacetCC_OffVec(n, off);
    else
        off[0] = off[1] = off[2] = 0;
    box = FacetBox<N>(m, v, off);
}

// Calls f(id) for the active candidates of a kind in list order. When every element is
// active, in element order (a marking of the whole mesh), only those whose box meets the
// XY box [x0, x1] x [y0, y1] are visited, found through the mesh's index and still in
// element order: the others cannot hold a point there.
template <class F>
void ForActive(const CCheckMesh& m, CMeshAccel::List& l, int kind, double x0, double y0, double x1, double y1, F f)
{
    if (l.wholeInOrder && l.activeCount == l.markedCount && l.activeCount >= mill::CellIndex::kMinIndexed) {
        l.scratch.clear();
        m.VisitNearXY(kind, x0, y0, x1, y1, [&](int id) {
            const BOX3<double>& b = m.ElementBox(kind, id);
            if (!(b.xmax < x0 || b.xmin > x1 || b.ymax < y0 || b.ymin > y1)) l.scratch.push_back(id);
        });
        std::sort(l.scratch.begin(), l.scratch.end());
        for (int id : l.scratch) f(id);
        return;
    }
    for (int k = 0; k < l.activeCount; ++k) f(l.active[size_t(k)]);
}

// Squared XY distance from p to the segment a-b.
double PointSegDist2XY(const double* p, const double* a, const double* b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], wx = p[0] - a[0], wy = p[1] - a[1];
    const double dd = dx * dx + dy * dy;
    const double t = dd > 0 ? std::clamp((wx * dx + wy * dy) / dd, 0.0, 1.0) : 0.0;
    const double ex = wx - t * dx, ey = wy - t * dy;
    return ex * ex + ey * ey;
}

// Raises p[2] to the edge's CL height and its end points' where higher.
void LiftOverEdge(const CCheckMesh& m, const CTool& tool, const CEdgeMayRaise& mayRaise, int id, double* p)
{
    const SCheckEdge& e = m.Edge(id);
    const double* a = m.Vertex(e.v[0]);
    const double* b = m.Vertex(e.v[1]);
    if (mayRaise(a, b, p[0], p[1], p[2])) m.LiftByEdgeContacts(tool, id, p);
}

}  // namespace

void CCheckMesh::LiftByEdgeContacts(const CTool& tool, int id, double* p) const
{
    const SCheckEdge& e = Edge(id);
    const double* a = Vertex(e.v[0]);
    const double* b = Vertex(e.v[1]);
    double h = tool.Zval_EdgeCC(a, b, p);
    if (h > p[2]) p[2] = h;
    for (const double* v : {a, b}) {
        if (!(v[2] > p[2])) continue;  // a vertex never lifts the tool above itself
        h = tool.Zval_VertCC(v, p);
        if (h > p[2]) p[2] = h;
    }
}

CEdgeMayRaise::CEdgeMayRaise(const CTool& tool) : m_shape(tool.Shape())
{
    const double reach = CCheckMesh::EdgeReach(tool);
    m_reach2 = reach * reach;
    m_ball = m_shape.kind == ToolShape::Ball;
    m_radius = m_shape.roundRad;
}

bool CEdgeMayRaise::operator()(const double* a, const double* b, double x, double y, double z) const
{
    const double xy[2] = {x, y};
    return Test(PointSegDist2XY(xy, a, b), std::max(a[2], b[2]), z, [&] {
        const double ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
        const double l2 = ex * ex + ey * ey;
        if (!(l2 > 1e-20)) return true;
        const double wx = x - a[0], wy = y - a[1];
        const double cross = ex * wy - ey * wx;
        const double rise = ez * ((wx * ex + wy * ey) / l2);
        return BallLine(cross * cross / l2, a[2] + rise, std::fabs(a[2]) + std::fabs(rise), ez * ez / l2, z);
    });
}

bool CEdgeMayRaise::ProfileUnder(double d2, double c) const
{
    return m_shape.Height(std::sqrt(d2) - 1e-12 * (1 + m_shape.reach)) < c;
}

CMeshAccel::CMeshAccel(CCheckMesh* m) : owner(m) {}

// The arrays grow with the largest marked set, not with the mesh: a model with a million
// elements and one candidate list per thread would otherwise fill hundreds of megabytes
// before any work starts.
void CMeshAccel::SetMarked(int kind, const int* ids, int n)
{
    List& l = lists[kind];
    if (l.marked.size() < size_t(n)) l.marked.resize(size_t(n)), l.active.resize(size_t(n));
    std::copy(ids, ids + n, l.marked.begin());
    std::copy(ids, ids + n, l.active.begin());
    l.markedCount = l.activeCount = n;
    l.wholeInOrder = owner && n == owner->ElementCount(kind);
    for (int i = 0; i < n && l.wholeInOrder; ++i) l.wholeInOrder = ids[i] == i;
    for (auto& idx : l.index) idx.Clear();
}

void CMeshAccel::ClearAll()
{
    for (List& l : lists) {
        l.markedCount = l.activeCount = 0;
        l.wholeInOrder = false;
        for (auto& idx : l.index) idx.Clear();
    }
}

void CMeshAccel::ClearActive()
{
    for (List& l : lists) l.activeCount = 0;
}

CCheckMesh::CCheckMesh() : box(EmptyBox3()), m_data(std::make_shared<Arrays>()) {}

CCheckMesh::CCheckMesh(CCheckMesh* src) : box(src->box), m_data(src->m_data), m_shared(1)
{
    m_defaultAccel = std::make_unique<CMeshAccel>(src);
}

CCheckMesh::~CCheckMesh() = default;

int CCheckMesh::Init(CGeMesh* m)
{
    if (!FiniteMesh(m)) return 0;
    if (m->edges.empty()) m->GenEdgeTopoEx();
    const size_t nv = m->vertices.size();
    if (nv < 3 || m->faces3.size() + m->faces4.size() < 1 || m->edges.size() < 3) return 0;
    // Indices past the vertex array make the mesh unusable rather than read out of bounds.
    const auto bad = [nv](std::uint32_t i) { return size_t(i) >= nv; };
    for (const auto& f : m->faces3)
        if (bad(f.v[0]) || bad(f.v[1]) || bad(f.v[2])) return 0;
    for (const auto& f : m->faces4)
        if (bad(f.v[0]) || bad(f.v[1]) || bad(f.v[2]) || bad(f.v[3])) return 0;
    for (const auto& e : m->edges)
        if (bad(e.v0) || bad(e.v1)) return 0;

    m_data = std::make_shared<Arrays>();
    m_shared = 0;
    Arrays& d = *m_data;
    d.vertices.resize(nv * 3);
    for (size_t i = 0; i < nv; ++i) {
        d.vertices[3 * i] = m->vertices[i].x;
        d.vertices[3 * i + 1] = m->vertices[i].y;
        d.vertices[3 * i + 2] = m->vertices[i].z;
    }
    d.triangles.resize(m->faces3.size());
    for (size_t i = 0; i < d.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) d.triangles[i].v[k] = int(m->faces3[i].v[k]);
    d.quads.resize(m->faces4.size());
    for (size_t i = 0; i < d.quads.size(); ++i)
        for (int k = 0; k < 4; ++k) d.quads[i].v[k] = int(m->faces4[i].v[k]);
    d.edges.resize(m->edges.size());
    for (size_t i = 0; i < d.edges.size(); ++i) {
        d.edges[i].v[0] = int(m->edges[i].v0);
        d.edges[i].v[1] = int(m->edges[i].v1);
    }
    for (auto& t : d.triangles) t.box = EmptyBox3();
    for (auto& q : d.quads) q.box = EmptyBox3();
    for (auto& e : d.edges) e.box = EmptyBox3();
    m_defaultAccel = std::make_unique<CMeshAccel>(this);
    m_threadAccels.clear();
    return 1;
}

void CCheckMesh::SetTool(CTool* tool, bool index) { Renew(tool, false, index); }

void CCheckMesh::RenewAfterTurn(CTool* tool) { Renew(tool, true); }

void CCheckMesh::Renew(CTool* tool, bool keepSame, bool index)
{
    if (!m_defaultAccel) m_defaultAccel = std::make_unique<CMeshAccel>(this);
    if (VertexCount() == 0) return;
    Arrays& d = *m_data;
    // Triangles need a tool of some size for an offset; quads take it from any tool.
    const bool triangleTool = tool && tool->GetDia() >= mill::kMinToolDia;
    for (auto& t : d.triangles) SetFacetOffset<3>(*this, triangleTool ? tool : nullptr, t.v, t.off, t.box);
    for (auto& q : d.quads) SetFacetOffset<4>(*this, tool, q.v, q.off, q.box);
    const double r = tool ? tool->GetDia() / 2 : 0.0;
    for (auto& e : d.edges) {
        e.box.Init(Vertex(e.v[0]), Vertex(e.v[1]));
        e.box.xmin -= r, e.box.ymin -= r, e.box.xmax += r, e.box.ymax += r;
    }
    CalcBox();
    BuildIndex(keepSame, index);
}

void CCheckMesh::BuildIndex(bool keepSame, bool index)
{
    Arrays& d = *m_data;
    if (!index) {
        for (int kind = 0; kind < 3; ++kind) {
            for (auto& idx : d.index[kind]) idx.Clear();
            d.cells[kind].Clear();
        }
        return;
    }
    for (int kind = 0; kind < 3; ++kind) {
        const int n = ElementCount(kind);
        d.ids.resize(size_t(n));
        std::iota(d.ids.begin(), d.ids.end(), 0);
        for (int axis = 0; axis < 2; ++axis) {
            auto& idx = d.index[kind][axis];
            if (n < mill::SpanIndex::kMinIndexed) {
                idx.Clear();
                continue;
            }
            const auto lo = [&](int i) { return axis == 0 ? ElementBox(kind, i).xmin : ElementBox(kind, i).ymin; };
            const auto hi = [&](int i) { return axis == 0 ? ElementBox(kind, i).xmax : ElementBox(kind, i).ymax; };
            if (!keepSame)
                idx.Build(d.ids.data(), n, lo, hi);
            else if (!idx.Same(d.ids.data(), n, lo, hi))
                idx.Clear();
        }
        // A turn renews the boxes at every step of a rotary pass, which marks a few times
        // per turn: a plain scan of the elements then costs less than sorting them, so
        // the indexes whose ranges changed are left out rather than rebuilt.
        mill::CellIndex& cells = d.cells[kind];
        if (keepSame || n < mill::CellIndex::kMinIndexed) {
            cells.Clear();
            continue;
        }
        cells.Build(n, [&](int i, double* b) {
            const BOX3<double>& e = ElementBox(kind, i);
            b[0] = e.xmin, b[1] = e.ymin, b[2] = e.xmax, b[3] = e.ymax;
        });
    }
}

void CCheckMesh::CalcBox()
{
    box = EmptyBox3();
    for (const auto& e : m_data->edges) box.Union(e.box);
    for (const auto& t : m_data->triangles) box.Union(t.box);
    for (const auto& q : m_data->quads) box.Union(q.box);
}

void CCheckMesh::RotateByZAxis(double c, double s)
{
    auto& v = m_data->vertices;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        const double x = v[i], y = v[i + 1];
        v[i] = c * x - s * y;
        v[i + 1] = s * x + c * y;
    }
    ForgetTurn();
    CalcBox();
}

// Every turn, however small, is applied, and from the vertices before the first turn by
// the total: the mesh stands where the sum of the turns puts it, as the model's angle
// says, after any number of turns (none is lost, no rounding piles up).
void CCheckMesh::RotateByXAxis(double a)
{
    if (a == 0 || !std::isfinite(a)) return;
    Arrays& d = *m_data;
    if (d.unturned.empty()) d.unturned = d.vertices, d.turn = 0;
    d.turn += a;
    const double c = std::cos(d.turn), s = std::sin(d.turn);
    const auto& u = d.unturned;
    auto& v = d.vertices;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        const double y = u[i + 1], z = u[i + 2];
        v[i + 1] = y * c - z * s;
        v[i + 2] = y * s + z * c;
    }
}

void CCheckMesh::ForgetTurn()
{
    m_data->unturned.clear();
    m_data->turn = 0;
}

int CCheckMesh::MoveCheck(double dx, double dy, double dz)
{
    auto& v = m_data->vertices;
    for (size_t i = 0; i + 2 < v.size(); i += 3) v[i] += dx, v[i + 1] += dy, v[i + 2] += dz;
    ForgetTurn();
    return 1;
}

void CCheckMesh::InitAccel(int n)
{
    for (int i = 0; i < n; ++i) m_threadAccels.push_back(std::make_unique<CMeshAccel>(this));
}

void CCheckMesh::ClearAccel() { m_threadAccels.clear(); }

CMeshAccel* CCheckMesh::GetAccel()
{
    if (!m_threadAccels.empty()) {
        const int t = omp_get_thread_num();
        if (t >= 0 && size_t(t) < m_threadAccels.size()) return m_threadAccels[size_t(t)].get();
    }
    return m_defaultAccel.get();
}

int CCheckMesh::LiftZ(CTool* tool, double* p)
{
    CMeshAccel* acc = GetAccel();
    if (!acc) return 0;
    if (p[2] > box.zmax) return 0;
    const double z0 = p[2];
    // Only elements whose boxes hold the point can raise it (a little slack for rounding).
    const double s = 1e-9 * (1 + std::fabs(p[0]) + std::fabs(p[1]));
    const double x0 = p[0] - s, y0 = p[1] - s, x1 = p[0] + s, y1 = p[1] + s;
    ForActive(*this, acc->lists[CMeshAccel::kTriangle], CMeshAccel::kTriangle, x0, y0, x1, y1, [&](int id) {
        if (Triangle(id).box.zmax > p[2]) LiftByTriangle(id, p);
    });
    ForActive(*this, acc->lists[CMeshAccel::kQuad], CMeshAccel::kQuad, x0, y0, x1, y1, [&](int id) {
        if (!(Quad(id).box.zmax < p[2])) LiftByQuad(id, p);
    });
    if (tool) {
        const CEdgeMayRaise mayRaise(*tool);
        ForActive(*this, acc->lists[CMeshAccel::kEdge], CMeshAccel::kEdge, x0, y0, x1, y1, [&](int id) {
            if (Edge(id).box.zmax > p[2]) LiftOverEdge(*this, *tool, mayRaise, id, p);
        });
    }
    return p[2] > z0 ? 1 : 0;
}

void CCheckMesh::LiftByTriangle(int id, double* p) const
{
    const SCheckTriangle& t = Triangle(id);
    const double h = FacetHeight<3>(*this, t.v, t.off, p[0], p[1]);
    if (h > p[2]) p[2] = h;
}

void CCheckMesh::LiftByTriangleContact(int id, double* p) const
{
    const SCheckTriangle& t = Triangle(id);
    const double h = FacetHeight<3, false>(*this, t.v, t.off, p[0], p[1]);
    if (h > p[2]) p[2] = h;
}

void CCheckMesh::LiftByQuad(int id, double* p) const
{
    const SCheckQuad& q = Quad(id);
    const double h = FacetHeight<4>(*this, q.v, q.off, p[0], p[1]);
    if (h > p[2]) p[2] = h;
}

void CCheckMesh::LiftByEdge(const CTool& tool, int id, double* p) const
{
    LiftOverEdge(*this, tool, CEdgeMayRaise(tool), id, p);
}

bool CCheckMesh::TriangleSides(int id, double (*sides)[3], double* tol) const
{
    const SCheckTriangle& t = Triangle(id);
    const double* v[3] = {Vertex(t.v[0]), Vertex(t.v[1]), Vertex(t.v[2])};
    const int turn = TriangleTurn(v);
    if (turn == 0)
        return false;
    // Past a side by the tolerance the point lies outside by more than twice the margin
    // of ClearlyOutsideTriangle at any contact point in the facet's box (the distance
    // there is the side's cross product over a length at most sqrt 2 times the |ex| + |ey|
    // it scales the margin by); the rounding of either sum is some 1e-16 of the terms.
    const BOX3<double>& b = t.box;
    const double qx = std::max(std::fabs(b.xmin - t.off[0]), std::fabs(b.xmax - t.off[0]));
    const double qy = std::max(std::fabs(b.ymin - t.off[1]), std::fabs(b.ymax - t.off[1]));
    *tol = 2e-9 * (1 + qx + qy + std::fabs(v[0][0]) + std::fabs(v[0][1]));
    for (int k = 0; k < 3; ++k) {
        const double* s = v[k];
        const double* e = v[k == 2 ? 0 : k + 1];
        const double ex = e[0] - s[0], ey = e[1] - s[1], len = std::sqrt(ex * ex + ey * ey);
        if (!(len > 0))
            return false;
        const double nx = -turn * ey / len, ny = turn * ex / len;
        sides[k][0] = nx, sides[k][1] = ny;
        sides[k][2] = nx * (s[0] + t.off[0]) + ny * (s[1] + t.off[1]);
    }
    return true;
}

bool CCheckMesh::TrianglePlane(int id, double* plane, double* fixed, double* perInside) const
{
    const SCheckTriangle& t = Triangle(id);
    const double* v[3] = {Vertex(t.v[0]), Vertex(t.v[1]), Vertex(t.v[2])};
    if (TriangleTurn(v) == 0) return false;
    // Every side the horizontal line through the point crosses is counted by the
    // interpolation (a level side only meets the line on the boundary).
    for (int k = 0; k < 3; ++k) {
        const double dy = std::fabs(v[(k + 1) % 3][1] - v[k][1]);
        if (dy != 0 && dy < 2 * pathc::kEdgeMinSpan) return false;
    }
    double e1[3], e2[3], n[3];
    Sub(v[1], v[0], e1);
    Sub(v[2], v[0], e2);
    Cross(e1, e2, n);
    if (!(std::fabs(n[2]) > 1e-6 * (std::fabs(n[0]) + std::fabs(n[1])))) return false;
    plane[0] = -n[0] / n[2], plane[1] = -n[1] / n[2];
    const double x0 = v[0][0] + t.off[0], y0 = v[0][1] + t.off[1], z0 = v[0][2] + t.off[2];
    plane[2] = z0 - plane[0] * x0 - plane[1] * y0;
    double size = 1, top = -HUGE_VAL, bottom = HUGE_VAL, side = 0;
    for (int k = 0; k < 3; ++k) {
        size = std::max(size, 1 + std::fabs(v[k][0]) + std::fabs(v[k][1]) + std::fabs(t.off[0]) + std::fabs(t.off[1]));
        top = std::max(top, v[k][2]), bottom = std::min(bottom, v[k][2]);
        const double* e = v[(k + 1) % 3];
        const double sx = e[0] - v[k][0], sy = e[1] - v[k][1];
        side = std::max(side, std::sqrt(sx * sx + sy * sy));
    }
    const double heights = 1 + std::max(std::fabs(top), std::fabs(bottom)) + std::fabs(t.off[2]), rise = top - bottom;
    // The plane's own rounding and the crossings' heights err by some 1e-16 of the terms;
    // the place between the crossings by the crossings' rounding (1e-16 of the
    // coordinates and the side) over their distance, at least twice the depth inside.
    *fixed = 1e-12 * (heights + rise) + 1e-14 * ((std::fabs(plane[0]) + std::fabs(plane[1])) * size + std::fabs(plane[2]));
    *perInside = 1e-13 * rise * (size + side);
    return std::isfinite(*fixed) && std::isfinite(*perInside) && std::isfinite(plane[2]);
}

double CCheckMesh::EdgeReach(const CTool& tool)
{
    return tool.GetDia() / 2 * (1 + 1e-6) + 1e-9;  // GetDia is rounded to float
}

int CCheckMesh::LiftZ(CTool* tool, CNcPoint& p)
{
    CMeshAccel* acc = GetAccel();
    if (!acc || !tool) return 0;
    if (p.z > box.zmax) return 0;
    const double z0 = p.z;
    const double r = tool->GetDia() / 2;
    const double x0 = p.x - r, x1 = p.x + r, y0 = p.y - r, y1 = p.y + r;
    const auto near = [&](const BOX3<double>& b) { return MeetsXY(b, x0, y0, x1, y1, mill::kLiftXYTol); };
    const double t = mill::kLiftXYTol;
    ForActive(*this, acc->lists[CMeshAccel::kTriangle], CMeshAccel::kTriangle, x0 - t, y0 - t, x1 + t, y1 + t, [&](int id) {
        const SCheckTriangle& f = Triangle(id);
        if (!(f.box.zmax > p.z) || !near(f.box)) return;
        const double h = FacetHeight<3>(*this, f.v, f.off, p.x, p.y);
        if (h > p.z) p.z = h, p.contact = kContactTriangle;
    });
    // A quad at exactly the current height takes the contact (its box top may equal it).
    ForActive(*this, acc->lists[CMeshAccel::kQuad], CMeshAccel::kQuad, x0 - t, y0 - t, x1 + t, y1 + t, [&](int id) {
        const SCheckQuad& q = Quad(id);
        if (q.box.zmax < p.z || !near(q.box)) return;
        const double h = FacetHeight<4>(*this, q.v, q.off, p.x, p.y);
        if (h >= p.z && h != mill::kNoHeight) p.z = h, p.contact = kContactQuad;
    });
    const double pt[3] = {p.x, p.y, p.z};
    const CEdgeMayRaise mayRaise(*tool);
    ForActive(*this, acc->lists[CMeshAccel::kEdge], CMeshAccel::kEdge, x0 - t, y0 - t, x1 + t, y1 + t, [&](int id) {
        const SCheckEdge& e = Edge(id);
        if (!(e.box.zmax > p.z) || !near(e.box)) return;
        const double* a = Vertex(e.v[0]);
        const double* b = Vertex(e.v[1]);
        if (!mayRaise(a, b, p.x, p.y, p.z)) return;
        double h = tool->Zval_EdgeCC(a, b, pt);
        if (h > p.z) p.z = h, p.contact = kContactEdge;
        for (const double* v : {a, b}) {
            if (!(v[2] > p.z)) continue;  // a vertex never lifts the tool above itself
            h = tool->Zval_VertCC(v, pt);
            if (h > p.z) p.z = h, p.contact = kContactVertex;
        }
    });
    return p.z > z0 ? 1 : 0;
}

namespace {

// Parameters [t0, t1] of the line p + t d (XY) within distance r of the point c; false
// when it passes farther.
bool LineNearPoint(const double* p, const double* d, const double* c, double r, double& t0, double& t1)
{
    const double wx = p[0] - c[0], wy = p[1] - c[1];
    const double dd = d[0] * d[0] + d[1] * d[1];
    if (!(dd > 0)) return false;
    const double wd = wx * d[0] + wy * d[1], ww = wx * wx + wy * wy;
    const double disc = wd * wd - dd * (ww - r * r);
    if (!(disc >= 0)) return false;
    const double root = std::sqrt(disc);
    t0 = (-wd - root) / dd, t1 = (-wd + root) / dd;
    return true;
}

// Parameters of the line p + t d (XY) within distance r of the segment a-b: the
// segment's stadium is convex, so they form one interval, the hull of the line's
// pieces in the two end discs and in the band along the segment.
bool LineNearSegment(const double* p, const double* d, const double* a, const double* b, double r, double& t0, double& t1)
{
    t0 = 1e300, t1 = -1e300;
    double u0, u1;
    for (const double* c : {a, b})
        if (LineNearPoint(p, d, c, r, u0, u1)) t0 = std::min(t0, u0), t1 = std::max(t1, u1);
    const double ex = b[0] - a[0], ey = b[1] - a[1], len = std::hypot(ex, ey);
    if (len > 0) {
        // The band: |cross| <= r len and 0 <= along <= len^2, each linear in t.
        double lo = -1e300, hi = 1e300;
        const auto clip = [&](double c0, double c1, double bound) {  // c0 + c1 t <= bound
            if (c1 == 0) {
                if (c0 > bound) lo = 1, hi = 0;
                return;
            }
            const double t = (bound - c0) / c1;
            if (c1 > 0) hi = std::min(hi, t);
            else lo = std::max(lo, t);
        };
        const double wx = p[0] - a[0], wy = p[1] - a[1];
        const double cr0 = ex * wy - ey * wx, cr1 = ex * d[1] - ey * d[0];
        const double al0 = ex * wx + ey * wy, al1 = ex * d[0] + ey * d[1];
        clip(cr0, cr1, r * len), clip(-cr0, -cr1, r * len);
        clip(al0, al1, len * len), clip(-al0, -al1, 0);
        if (lo <= hi) t0 = std::min(t0, lo), t1 = std::max(t1, hi);
    }
    return t0 <= t1;
}

// XY distance between the segments p0-p1 and a-b (0 when they cross).
double SegSegDistXY(const double* p0, const double* p1, const double* a, const double* b)
{
    const auto pointSeg = [](const double* q, const double* s, const double* e) {
        const double ex = e[0] - s[0], ey = e[1] - s[1], l2 = ex * ex + ey * ey;
        const double t = l2 > 0 ? std::clamp(((q[0] - s[0]) * ex + (q[1] - s[1]) * ey) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(q[0] - s[0] - t * ex, q[1] - s[1] - t * ey);
    };
    const auto side = [](const double* o, const double* u, const double* q) {
        return (u[0] - o[0]) * (q[1] - o[1]) - (u[1] - o[1]) * (q[0] - o[0]);
    };
    const double s1 = side(p0, p1, a), s2 = side(p0, p1, b), s3 = side(a, b, p0), s4 = side(a, b, p1);
    if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0))) return 0;
    return std::min({pointSeg(p0, a, b), pointSeg(p1, a, b), pointSeg(a, p0, p1), pointSeg(b, p0, p1)});
}

// Largest value of f (concave over [lo, hi]) by golden-section search, with its t.
template <class F>
double ConcaveMax(const F& f, double lo, double hi, double* tAt)
{
    constexpr double kInvPhi = 0.6180339887498949;
    double fl = f(lo), fh = f(hi);
    double best = fl, bestT = lo;
    if (fh > best) best = fh, bestT = hi;
    double x1 = hi - kInvPhi * (hi - lo), x2 = lo + kInvPhi * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 24 && hi - lo > 1e-9; ++i) {
        if (f1 < f2)
            lo = x1, x1 = x2, f1 = f2, x2 = lo + kInvPhi * (hi - lo), f2 = f(x2);
        else
            hi = x2, x2 = x1, f2 = f1, x1 = hi - kInvPhi * (hi - lo), f1 = f(x1);
    }
    if (f1 > best) best = f1, bestT = x1;
    if (f2 > best) best = f2, bestT = x2;
    *tAt = bestT;
    return best;
}

// Whether a concave f over [lo, hi] provably stays at or below level. Each stretch
// between samples is bounded by the secants of its neighbouring stretches extended over
// it (a concave function lies under a secant's line outside the secant's own ends); the
// stretch with the highest bound is split until every bound lies below level (true), a
// sample rises above it or maxSamples are spent (false: not shown, search it).
template <class F>
bool ConcaveStaysBelow(const F& f, double lo, double hi, double level, int maxSamples)
{
    constexpr int kMaxSamples = 16;
    constexpr double kSlack = 1e-9;  // rounding of the samples, amplified by the extensions
    maxSamples = std::min(maxSamples, kMaxSamples);
    double t[kMaxSamples], v[kMaxSamples];
    int n = 0;
    const auto add = [&](double at) {
        const double y = f(at);
        int i = n++;
        for (; i > 0 && t[i - 1] > at; --i) t[i] = t[i - 1], v[i] = v[i - 1];
        t[i] = at, v[i] = y;
        return y + kSlack <= level;
    };
    if (!add(lo) || !add(hi) || !add(0.5 * (lo + hi))) return false;
    if (!(hi - lo > 1e-12)) return false;
    while (true) {
        // The bound of stretch i, [t[i], t[i + 1]].
        int worst = -1;
        double worstBound = -1e300;
        for (int i = 0; i + 1 < n; ++i) {
            const bool left = i >= 1, right = i + 2 < n;
            double bound = 1e300;
            const double sl = left ? (v[i] - v[i - 1]) / (t[i] - t[i - 1]) : 0;
            const double sr = right ? (v[i + 2] - v[i + 1]) / (t[i + 2] - t[i + 1]) : 0;
            const auto lineL = [&](double x) { return v[i] + sl * (x - t[i]); };
            const auto lineR = [&](double x) { return v[i + 1] + sr * (x - t[i + 1]); };
            if (left && right) {
                bound = std::max(std::min(v[i], lineR(t[i])), std::min(lineL(t[i + 1]), v[i + 1]));
                if (sl > sr) {
                    const double x = (v[i + 1] - sr * t[i + 1] - v[i] + sl * t[i]) / (sl - sr);
                    if (x > t[i] && x < t[i + 1]) bound = std::max(bound, lineL(x));
                }
            } else if (left) {
                bound = std::max(v[i], lineL(t[i + 1]));
            } else if (right) {
                bound = std::max(lineR(t[i]), v[i + 1]);
            }
            if (!(bound <= worstBound)) worst = i, worstBound = bound;
        }
        if (worstBound + kSlack <= level) return true;
        if (n >= maxSamples || !(t[worst + 1] - t[worst] > 1e-12)) return false;
        if (!add(0.5 * (t[worst] + t[worst + 1]))) return false;
    }
}

}  // namespace

double CCheckMesh::ChordExcess(CTool* tool, const double* a, const double* b, double floor, double* tAt)
{
    // Samples spent showing that an edge or vertex stays under what was found before the
    // full search of its maximum.
    constexpr int kBoundSamples = 10;
    double best = mill::kNoHeight;
    *tAt = 0;
    CMeshAccel* acc = GetAccel();
    if (!acc || !tool) return best;
    const double r = tool->GetDia() / 2;
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    if (!(d[0] * d[0] + d[1] * d[1] > 0)) return best;
    const auto chord = [&](double t) { return a[2] + t * d[2]; };
    const auto at = [&](double t, double* p) { p[0] = a[0] + t * d[0], p[1] = a[1] + t * d[1], p[2] = a[2] + t * d[2]; };
    const auto keep = [&](double e, double t) {
        if (e > best) best = e, *tAt = t;
    };
    const auto searched = [&]() { return std::max(best, floor); };
    // Facets: the contact point runs along the line shifted by the offset; where it lies
    // inside the facet the height is linear, so the ends of that stretch are the extremes.
    const double chordLow = std::min(a[2], b[2]);
    const auto facet = [&](const int* v, int n, const double* off, const BOX3<double>& box) {
        if (!(box.zmax - chordLow > searched())) return;
        const double q[2] = {a[0] - off[0], a[1] - off[1]};
        double lo = 0, hi = 1;
        // Clip against each side (the facet taken convex, either orientation).
        const double* pv[4];
        for (int k = 0; k < n; ++k) pv[k] = Vertex(v[k]);
        double area = 0;
        for (int k = 0; k < n; ++k) {
            const double* s = pv[k];
            const double* e = pv[(k + 1) % n];
            area += s[0] * e[1] - e[0] * s[1];
        }
        const double sign = area >= 0 ? 1 : -1;
        for (int k = 0; k < n && lo <= hi; ++k) {
            const double* s = pv[k];
            const double* e = pv[(k + 1) % n];
            const double ex = e[0] - s[0], ey = e[1] - s[1];
            // Inside: sign * cross(e - s, q(t) - s) >= 0.
            const double c0 = sign * (ex * (q[1] - s[1]) - ey * (q[0] - s[0]));
            const double c1 = sign * (ex * d[1] - ey * d[0]);
            if (c1 == 0) {
                if (c0 < 0) lo = 1, hi = 0;
            } else {
                const double t = -c0 / c1;
                if (c1 > 0) lo = std::max(lo, t);
                else hi = std::min(hi, t);
            }
        }
        if (!(lo <= hi)) return;
        for (double t : {lo, hi}) {
            const double x = a[0] + t * d[0], y = a[1] + t * d[1];
            const double h = n == 3 ? FacetHeight<3>(*this, v, off, x, y) : FacetHeight<4>(*this, v, off, x, y);
            if (h != mill::kNoHeight) keep(h - chord(t), t);
        }
    };
    const auto& tl = acc->lists[CMeshAccel::kTriangle];
    for (int k = 0; k < tl.activeCount; ++k) {
        const SCheckTriangle& t = Triangle(tl.active[size_t(k)]);
        facet(t.v, 3, t.off, t.box);
    }
    const auto& ql = acc->lists[CMeshAccel::kQuad];
    for (int k = 0; k < ql.activeCount; ++k) {
        const SCheckQuad& q = Quad(ql.active[size_t(k)]);
        if (q.v[3] >= 0) facet(q.v, 4, q.off, q.box);
    }
    // Edges: concave along the segment while within reach. An edge held at the height
    // of its top at its nearest XY distance from the chord (the profile only rises
    // outward) bounds what it can give; only those that may rise over what was found
    // are searched. Their end points need no search of their own: a vertex's drop lies
    // under the drop of each edge it ends, and within that edge's reach.
    const auto& el = acc->lists[CMeshAccel::kEdge];
    for (int k = 0; k < el.activeCount; ++k) {
        const SCheckEdge& e = Edge(el.active[size_t(k)]);
        const double* va = Vertex(e.v[0]);
        const double* vb = Vertex(e.v[1]);
        const double top = std::max(va[2], vb[2]);
        if (!(top - chordLow > searched())) continue;
        double t0, t1;
        if (!LineNearSegment(a, d, va, vb, r, t0, t1)) continue;
        t0 = std::max(t0, 0.0), t1 = std::min(t1, 1.0);
        if (!(t0 <= t1)) continue;
        const double low = std::min(chord(t0), chord(t1));
        if (!(top - low > searched())) continue;
        // Nearest XY approach of the chord's stretch and the edge: the top there. Taken
        // on each half of the stretch, so that a sloping chord is measured from the low
        // end of the half rather than of the whole.
        const auto mayRise = [&](double u0, double u1) {
            double p0[3], p1[3];
            at(u0, p0), at(u1, p1);
            const double gap = SegSegDistXY(p0, p1, va, vb);
            const double probe[3] = {p0[0] + gap, p0[1], top}, from[3] = {p0[0], p0[1], p0[2]};
            return tool->Zval_VertCC(probe, from) - std::min(chord(u0), chord(u1)) > searched();
        };
        const double tm = 0.5 * (t0 + t1);
        if (!mayRise(t0, tm) && !mayRise(tm, t1)) continue;
        const auto excess = [&](double u) {
            double p[3];
            at(u, p);
            return tool->Zval_EdgeCC(va, vb, p) - chord(u);
        };
        if (ConcaveStaysBelow(excess, t0, t1, searched(), kBoundSamples)) continue;
        double t = 0;
        const double ex = ConcaveMax(excess, t0, t1, &t);
        keep(ex, t);
    }
    return best;
}

int CCheckMesh::ProjectPoint(double x, double y, double& z)
{
    CMeshAccel* acc = GetAccel();
    if (!acc) return 0;
    const double z0 = z;
    const double q[2] = {x, y};
    const auto inside = [&](const BOX3<double>& b) { return b.xmin <= x && x <= b.xmax && b.ymin <= y && y <= b.ymax; };
    const auto& tl = acc->lists[CMeshAccel::kTriangle];
    for (int k = 0; k < tl.activeCount; ++k) {
        const SCheckTriangle& t = Triangle(tl.active[size_t(k)]);
        if (!inside(t.box)) continue;
        const double* v[3] = {Vertex(t.v[0]), Vertex(t.v[1]), Vertex(t.v[2])};
        const double h = PolygonZAtXY(v, 3, q);
        if (h > z) z = h;
    }
    const auto& ql = acc->lists[CMeshAccel::kQuad];
    for (int k = 0; k < ql.activeCount; ++k) {
        const SCheckQuad& t = Quad(ql.active[size_t(k)]);
        if (!inside(t.box)) continue;
        const double* v[4] = {Vertex(t.v[0]), Vertex(t.v[1]), Vertex(t.v[2]), Vertex(t.v[3])};
        const double h = PolygonZAtXY(v, 4, q);
        if (h > z) z = h;
    }
    return z > z0 ? 1 : 0;
}

CCheckMesh* CCheckMesh::CreateSubMesh(CMeshAccel* accel)
{
    if (!accel) return nullptr;
    const auto& L = accel->lists;
    if (L[0].markedCount + L[1].markedCount + L[2].markedCount == 0) return nullptr;
    auto out = std::make_unique<CCheckMesh>();
    Arrays& d = *out->m_data;
    std::unordered_map<int, int> renumber(500);
    renumber.reserve(500);
    const auto map = [&](int old) {
        const auto [it, added] = renumber.try_emplace(old, int(renumber.size()));
        if (added) d.vertices.insert(d.vertices.end(), Vertex(old), Vertex(old) + 3);
        return it->second;
    };
    for (int k = 0; k < L[0].activeCount; ++k) {
        SCheckTriangle t = Triangle(L[0].active[size_t(k)]);
        for (int& v : t.v) v = map(v);
        d.triangles.push_back(t);
    }
    for (int k = 0; k < L[1].activeCount; ++k) {
        SCheckQuad q = Quad(L[1].active[size_t(k)]);
        for (int& v : q.v) v = map(v);
        d.quads.push_back(q);
    }
    for (int k = 0; k < L[2].activeCount; ++k) {
        SCheckEdge e = Edge(L[2].active[size_t(k)]);
        for (int& v : e.v) v = map(v);
        d.edges.push_back(e);
    }
    // No index: a sub-mesh is small, and indexes come with SetTool.
    out->CalcBox();
    return out.release();
}

void CCheckMesh::CreateIsoXCurve(double x, CTypedPtrList<CObList, CGeCurve*>* list)
{
    if (!list) return;
    const auto add = [&](const double* seg) {
        const double p[2] = {seg[2], seg[1]}, q[2] = {seg[5], seg[4]};
        list->AddTail(new CGeLine(p, q));
    };
    const auto spans = [&](const int* v, int n) {
        double lo = Vertex(v[0])[0], hi = lo;
        for (int k = 1; k < n; ++k) lo = std::min(lo, Vertex(v[k])[0]), hi = std::max(hi, Vertex(v[k])[0]);
        return lo <= x && x <= hi;
    };
    double seg[6];
    for (const auto& t : m_data->triangles)
        if (spans(t.v, 3) && TRI3_IntXPlane(Vertex(t.v[0]), Vertex(t.v[1]), Vertex(t.v[2]), x, mill::kIsoXTol, seg) == 2)
            add(seg);
    for (const auto& q : m_data->quads)
        if (spans(q.v, 4) &&
            QUAD3_IntXPlane(Vertex(q.v[0]), Vertex(q.v[1]), Vertex(q.v[2]), Vertex(q.v[3]), x, mill::kIsoXTol, seg) == 2)
            add(seg);
}
