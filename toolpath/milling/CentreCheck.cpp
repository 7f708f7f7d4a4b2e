#include "toolpath/milling/CentreCheck.h"

#include "framework/looker/Tool.h"
#include "framework/numerak/BoxCellCover.h"
#include "geometry/shapes3d/GeMesh.h"
#include "toolpath/milling/CheckModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// At most this many grid entries per element on average (and at least this many in all):
// a coarser grid is taken when long elements would cover more cells.
constexpr size_t kEntriesPerElement = 64;
constexpr size_t kMinEntries = size_t(1) << 20;
constexpr int kMaxSide = 4096;  // cells along one side of a grid
// The radius of curvature taken for a sharp edge (the rim of a flat end, the point of a
// cone): the depth of a mesh point in the tool is only 1-Lipschitz across the edge, so
// checks d apart miss up to d / 2 between them; this radius spaces them 0.01 apart, which
// keeps the miss with the clearing tolerance within the finishing tolerance (0.01).
constexpr double kSharpEdge = 0.0025;

}  // namespace

// Element ids of one check mesh by the XY cells their boxes meet, one list per kind
// (triangles, quads, edges), each kind's lists end to end in one id array.
struct CCentreCheck::Grid {
    CCheckMesh* mesh = nullptr;
    numerak::BoxCellCover cells;
    numerak::BoxCellListsOf<unsigned> lists[3];
    // An edge's XY segment in its own frame: its top, the midpoint, the unit direction,
    // the half length, the height at the midpoint and the slope along XY (not a number
    // for a vertical edge). Most edges whose boxes hold a point lie out of its reach
    // across a corner of the box: two products tell it before anything else; the edge's
    // own quick test (CEdgeMayRaise) then takes its distance and line from them rather
    // than from the vertices.
    struct Span {
        double top, mx, my, ux, uy, half, zm, slope;
        // Whether the edge may lift the tool over (x, y) above z, cut the reach beyond
        // which its lift leaves the point as it is.
        bool MayRaise(const CEdgeMayRaise& test, double cut, double x, double y, double z) const
        {
            const double wx = x - mx, wy = y - my;
            const double across = wx * uy - wy * ux;
            // Out of reach across the line or beyond an end (the distance from the
            // segment is at least either).
            if (!(std::fabs(across) <= cut))
                return false;
            const double along = wx * ux + wy * uy;
            if (!(std::fabs(along) <= half + cut))
                return false;
            const double beyond = std::max(std::fabs(along) - half, 0.0);
            return test.Test(across * across + beyond * beyond, top, z, [&] {
                const double slope2 = slope * slope;
                if (!(slope2 >= 0))
                    return true;
                const double rise = slope * along;
                return test.BallLine(across * across, zm + rise, std::fabs(zm) + std::fabs(rise), slope2, z);
            });
        }
    };
    // The reach for MayRaise: CCheckMesh::EdgeReach and a little more for the rounding
    // here.
    double edgeCut = 0;
    std::vector<Span> spans;
    // A triangle's sides as lines over the CL point (CCheckMesh::TriangleSides): outside
    // one of them by more than tol the triangle does not lift the tool (tol infinite when
    // the triangle does not tell).
    // With its offset plane (CCheckMesh::TrianglePlane; fixed infinite when the plane
    // does not tell).
    struct Facet {
        double sides[3][3];
        double tol;
        double plane[3], fixed, perInside;
        bool Outside(double x, double y) const
        {
            for (const double* s : sides)
                if (s[0] * x + s[1] * y - s[2] < -tol)
                    return true;
            return false;
        }
        // Whether the triangle lifts the tool over (x, y), a point of its box, above z:
        // 1 yes, 0 no, -1 when only its lift tells.
        int Above(double x, double y, double z) const
        {
            double inside = HUGE_VAL;
            for (const double* s : sides) {
                const double d = s[0] * x + s[1] * y - s[2];
                if (d < -tol)
                    return 0;
                inside = std::min(inside, d);
            }
            if (inside >= CCheckMesh::kPlaneInside) {
                const double h = plane[0] * x + plane[1] * y + plane[2], slack = fixed + perInside / inside;
                if (h > z + slack)
                    return 1;
                if (h < z - slack)
                    return 0;
            }
            return -1;
        }
    };
    std::vector<Facet> facets;

    // The cells a box covers (BoxCellCover::Span).
    std::array<int, 4> Range(const BOX3<double>& b) const { return cells.Span(b.xmin, b.ymin, b.xmax, b.ymax); }

    void Build(double minCell, double reach)
    {
        const BOX3<double>& all = mesh->box;
        spans.resize(size_t(mesh->EdgeCount()));
        // The products err by some 1e-16 of the coordinates' size.
        edgeCut = reach * (1 + 1e-9) + 1e-9 * (1 + std::max(std::fabs(all.xmin), std::fabs(all.xmax)) +
                                               std::max(std::fabs(all.ymin), std::fabs(all.ymax)));
        for (int i = 0; i < mesh->EdgeCount(); ++i) {
            const double* a = mesh->Vertex(mesh->Edge(i).v[0]);
            const double* b = mesh->Vertex(mesh->Edge(i).v[1]);
            const double ex = b[0] - a[0], ey = b[1] - a[1], len = std::sqrt(ex * ex + ey * ey);
            Span& s = spans[size_t(i)];
            s.top = mesh->Edge(i).box.zmax;
            s.mx = 0.5 * (a[0] + b[0]), s.my = 0.5 * (a[1] + b[1]);
            s.ux = len > 0 ? ex / len : 1, s.uy = len > 0 ? ey / len : 0;
            s.half = len > 0 ? 0.5 * len : 0;
            s.zm = 0.5 * (a[2] + b[2]);
            // As CEdgeMayRaise takes an edge for vertical.
            s.slope = ex * ex + ey * ey > 1e-20 ? (b[2] - a[2]) / len : std::numeric_limits<double>::quiet_NaN();
        }
        facets.resize(size_t(mesh->TriangleCount()));
        for (int i = 0; i < mesh->TriangleCount(); ++i) {
            Facet& f = facets[size_t(i)];
            if (!mesh->TriangleSides(i, f.sides, &f.tol))
                f = Facet{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, HUGE_VAL, {0, 0, 0}, HUGE_VAL, 0};
            else if (!mesh->TrianglePlane(i, f.plane, &f.fixed, &f.perInside))
                f.plane[0] = f.plane[1] = f.plane[2] = 0, f.fixed = HUGE_VAL, f.perInside = 0;
        }
        const double w = std::max(all.xmax - all.xmin, 1e-9), h = std::max(all.ymax - all.ymin, 1e-9);
        size_t elements = 0;
        double extent = 0;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < mesh->ElementCount(k); ++i) {
                const BOX3<double>& b = mesh->ElementBox(k, i);
                extent += std::max(b.xmax - b.xmin, b.ymax - b.ymin);
                ++elements;
            }
        double cell = std::max({minCell, elements ? extent / double(elements) / 4 : w, w / kMaxSide, h / kMaxSide});
        const size_t limit = std::max(kMinEntries, kEntriesPerElement * elements);
        for (;;) {
            const int nx = std::max(1, int(std::ceil(w / cell))), ny = std::max(1, int(std::ceil(h / cell)));
            cells = numerak::BoxCellCover::Layout(all.xmin, all.ymin, cell, nx, ny);
            size_t entries = 0;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < mesh->ElementCount(k); ++i) {
                    const std::array<int, 4> r = Range(mesh->ElementBox(k, i));
                    entries += size_t(r[1] - r[0] + 1) * size_t(r[3] - r[2] + 1);
                }
            if (entries <= limit || (nx == 1 && ny == 1))
                break;
            cell *= 2;
        }
        std::vector<std::pair<double, int>> order;
        for (int k = 0; k < 3; ++k) {
            const int n = mesh->ElementCount(k);
            // Highest first in every cell (a drop stops at the first element under its
            // floor): the elements are filed in that order, by their place in it, which
            // every cell's list keeps; the places are then turned into ids.
            order.clear();
            for (int i = 0; i < n; ++i)
                order.emplace_back(-mesh->ElementBox(k, i).zmax, i);
            std::sort(order.begin(), order.end());
            lists[k].Fill(cells, order.size(), [&](size_t j) { return Range(mesh->ElementBox(k, order[j].second)); });
            for (int& id : lists[k].ids)
                id = order[size_t(id)].second;
        }
    }
};

CCentreCheck::CCentreCheck() : m_model(std::make_unique<CCheckModel>()) {}
CCentreCheck::~CCentreCheck() = default;

int CCentreCheck::AddMesh(CGeMesh* mesh)
{
    if (!mesh)
        return 1;
    for (const CPoint3f& v : mesh->vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return 0;
    auto copy = std::make_unique<CGeMesh>();
    copy->vertices = mesh->vertices;
    copy->faces3 = mesh->faces3;
    copy->faces4 = mesh->faces4;
    copy->edges = mesh->edges;
    m_meshes.push_back(std::move(copy));
    m_built = false;
    ForgetKept();
    return 1;
}

int CCentreCheck::Prepare(CTool* tool)
{
    if (!tool)
        return 0;
    m_tool.reset(tool->Copy());
    m_tool->SetAidParam();
    const double r = m_tool->GetDia() / 2.0;
    // A sharp edge (the rim of a flat end, the point of a cone) bends at once: it is
    // taken as a small radius.
    m_curvature = std::max(m_tool->GetTipRad() > 0 ? m_tool->GetTipRad() : 0.0, kSharpEdge);
    m_reach = r;
    m_grids.clear();
    m_built = false;
    ForgetKept();
    return 1;
}

void CCentreCheck::Build()
{
    m_built = true;
    for (auto& mesh : m_meshes) {
        auto cm = std::make_unique<CCheckMesh>();
        if (cm->Init(mesh.get()))
            m_model->AddMesh(cm.release());
    }
    m_meshes.clear();
    m_grids.clear();
    // The grids below choose the candidates: the meshes need no index of their own.
    m_model->SetTool(m_tool.get(), false);
    if (!m_model->Tool())
        return;
    m_edgeTest = std::make_unique<CEdgeMayRaise>(*m_model->Tool());
    const double reach = CCheckMesh::EdgeReach(*m_model->Tool());
    for (int i = 0; i < m_model->MeshCount(); ++i) {
        auto g = std::make_unique<Grid>();
        g->mesh = m_model->Mesh(i);
        g->Build(m_reach / 2, reach);
        m_grids.push_back(std::move(g));
    }
}

std::uint32_t& CCentreCheck::KeptPlace(double x, double y)
{
    // Bits of both coordinates mixed (the finaliser of splitmix64); -0 taken as 0.
    const auto bits = [](double v) {
        v += 0.0;
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    std::uint64_t h = bits(x) * 0x9e3779b97f4a7c15ULL ^ bits(y);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    h ^= h >> 31;
    const size_t mask = m_keptAt.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        std::uint32_t& at = m_keptAt[i];
        if (at == kNoKept || (m_kept[at].x == x && m_kept[at].y == y))
            return at;
    }
}

void CCentreCheck::ForgetKept()
{
    std::vector<KeptDrop>().swap(m_kept);
    std::vector<std::uint32_t>().swap(m_keptAt);
}

double CCentreCheck::DropKept(double x, double y, double floor)
{
    constexpr size_t kMostKept = size_t(1) << 21;
    constexpr size_t kFirstSize = size_t(1) << 12;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(floor))
        return Drop(x, y, floor);
    if (!m_keptAt.empty()) {
        if (const std::uint32_t at = KeptPlace(x, y); at != kNoKept) {
            const KeptDrop& k = m_kept[at];
            if (k.drop > k.floor)
                return std::max(k.drop, floor);
            if (floor >= k.floor)
                return floor;
        }
    }
    const double drop = Drop(x, y, floor);
    if (m_kept.size() >= kMostKept)
        ForgetKept();
    // At most half full: grown (the drops placed again) before it would be more.
    if (2 * (m_kept.size() + 1) > m_keptAt.size()) {
        m_keptAt.assign(std::max(kFirstSize, 2 * m_keptAt.size()), kNoKept);
        for (size_t i = 0; i < m_kept.size(); ++i)
            KeptPlace(m_kept[i].x, m_kept[i].y) = std::uint32_t(i);
    }
    std::uint32_t& at = KeptPlace(x, y);
    if (at == kNoKept) {
        at = std::uint32_t(m_kept.size());
        m_kept.push_back({x, y, floor, drop});
    } else {
        m_kept[at] = {x, y, floor, drop};
    }
    return drop;
}

void CCentreCheck::Turn(double angle)
{
    ForgetKept();
    m_angle += angle;
    m_cos = std::cos(m_angle), m_sin = std::sin(m_angle);
}

double CCentreCheck::Drop(double x, double y, double floor)
{
    return Walk<false>(x, y, floor, nullptr);
}

bool CCentreCheck::Lifts(const Element& e, double x, double y, double z)
{
    if (m_tool && !m_built)
        Build();
    if (e.mesh < 0 || !m_built || size_t(e.mesh) >= m_grids.size())
        return false;
    CTool* tool = m_model->Tool();
    const Grid& g = *m_grids[size_t(e.mesh)];
    const CCheckMesh& m = *g.mesh;
    if (!tool || e.id < 0 || e.id >= m.ElementCount(e.kind))
        return false;
    double p[3] = {m_cos * x + m_sin * y, -m_sin * x + m_cos * y, z};
    if (e.kind == CMeshAccel::kTriangle) {
        // The sides' tolerance holds within the triangle's box. Clearly outside the box
        // (by more than the rounding of the contact point) the interpolation finds no
        // crossings of the sides around the contact point, hence no height.
        const BOX3<double>& b = m.Triangle(e.id).box;
        const bool inBox = b.xmin <= p[0] && p[0] <= b.xmax && b.ymin <= p[1] && p[1] <= b.ymax;
        if (!inBox) {
            const double margin = 1e-9 * (1 + std::fabs(p[0]) + std::fabs(p[1]));
            if (p[0] < b.xmin - margin || p[0] > b.xmax + margin || p[1] < b.ymin - margin || p[1] > b.ymax + margin)
                return false;
            m.LiftByTriangle(e.id, p);
        } else {
            const int above = g.facets[size_t(e.id)].Above(p[0], p[1], z);
            if (above >= 0)
                return above == 1;
            m.LiftByTriangleContact(e.id, p);
        }
    } else if (e.kind == CMeshAccel::kEdge) {
        if (g.spans[size_t(e.id)].MayRaise(*m_edgeTest, g.edgeCut, p[0], p[1], z))
            m.LiftByEdgeContacts(*tool, e.id, p);
    }
    return p[2] > z;
}

bool CCentreCheck::Above(double x, double y, double z, Element* by, const Element* hint)
{
    if (hint && Lifts(*hint, x, y, z)) {
        if (by)
            *by = *hint;
        return true;
    }
    if (by)
        *by = Element{};
    return Walk<true>(x, y, z, by) > z;
}

template <bool first>
double CCentreCheck::Walk(double x, double y, double floor, Element* by)
{
    if (m_tool && !m_built)
        Build();
    CTool* tool = m_model->Tool();
    if (!tool)
        return floor;
    const CEdgeMayRaise& mayRaise = *m_edgeTest;
    // Back to the frame of the meshes.
    const double c = m_cos, s = m_sin;
    double p[3] = {c * x + s * y, -s * x + c * y, floor};
    for (size_t gi = 0; gi < m_grids.size(); ++gi) {
        const Grid& g = *m_grids[gi];
        const BOX3<double>& b = g.mesh->box;
        if (p[0] < b.xmin || p[0] > b.xmax || p[1] < b.ymin || p[1] > b.ymax || p[2] > b.zmax)
            continue;
        const size_t cell = g.cells.CellIndex(g.cells.CellX(p[0]), g.cells.CellY(p[1]));
        if (!g.mesh->GetAccel())
            continue;
        // Only the elements whose boxes hold the point and reach above the current height,
        // taken straight from the cell's lists (highest first, so the walk stops at the
        // first one under it). The facets go first: of the edges then only those that may
        // rise above the height reached so far (the edge's own test). Returns true when
        // the first element above the floor is wanted and found.
        const CCheckMesh& m = *g.mesh;
        const double z0 = p[2];
        const double px = p[0], py = p[1], cut = g.edgeCut;
        const auto walk = [&](auto kind, auto stop, auto lift) {
            constexpr int k = decltype(kind)::value;
            const int* ids = g.lists[k].ids.data();
            for (unsigned i = g.lists[k].start[cell], end = g.lists[k].start[cell + 1]; i < end; ++i) {
                if constexpr (k == CMeshAccel::kEdge) {
                    const Grid::Span& s = g.spans[size_t(ids[i])];
                    if (stop(s.top))
                        break;
                    if (!s.MayRaise(mayRaise, cut, px, py, p[2]))
                        continue;
                }
                const BOX3<double>& e = m.ElementBox(k, ids[i]);
                if (k != CMeshAccel::kEdge && stop(e.zmax))
                    break;
                if (e.xmin <= p[0] && p[0] <= e.xmax && e.ymin <= p[1] && p[1] <= e.ymax) {
                    lift(ids[i]);
                    if (first && p[2] > floor) {
                        if (by && k != CMeshAccel::kQuad)
                            *by = Element{int(gi), k, ids[i]};
                        return true;
                    }
                }
            }
            return false;
        };
        // A quad at exactly the height reached still counts (as in the mesh's own lift).
        using Triangles = std::integral_constant<int, CMeshAccel::kTriangle>;
        using Quads = std::integral_constant<int, CMeshAccel::kQuad>;
        using Edges = std::integral_constant<int, CMeshAccel::kEdge>;
        if (walk(Triangles{}, [&](double top) { return !(top > p[2]); },
                 [&](int id) {
                     const Grid::Facet& f = g.facets[size_t(id)];
                     // Where its plane tells the answer, a first element found lifts
                     // the tool to about that plane.
                     const int above = first ? f.Above(p[0], p[1], p[2]) : f.Outside(p[0], p[1]) ? 0 : -1;
                     if (above == 1)
                         p[2] = std::max(p[2], f.plane[0] * p[0] + f.plane[1] * p[1] + f.plane[2]);
                     else if (above < 0)
                         m.LiftByTriangleContact(id, p);
                 }) ||
            walk(Quads{}, [&](double top) { return !(top > z0) || top < p[2]; },
                 [&](int id) { m.LiftByQuad(id, p); }) ||
            walk(Edges{}, [&](double top) { return !(top > p[2]); },
                 [&](int id) { m.LiftByEdgeContacts(*tool, id, p); }))
            break;
    }
    return p[2];
}
