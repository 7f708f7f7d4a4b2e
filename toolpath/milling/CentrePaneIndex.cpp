#include "toolpath/milling/CentrePaneIndex.h"

#include "framework/looker/Tool.h"
#include "toolpath/milling/CentreConst.h"
#include "toolpath/milling/MillCenter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTubeCells = centre::kTubeColumns - 1;

// The test of the marking: box (min x, y at 0 and 1, max x, y at 3 and 4) grown by tol
// meets the pane.
bool Meets(const double* box, const double pane[2][2], double tol)
{
    return box[0] - tol <= pane[1][0] && box[3] + tol >= pane[0][0] && box[1] - tol <= pane[1][1] &&
           box[4] + tol >= pane[0][1];
}

// XY box of cell (i, j) of an edge surface from its corners (i, j), (i, j+1),
// (i+1, j+1), (i+1, j), in the layout of Meets.
void CellBox(const SEdgeSurf& s, int i, int j, double* box)
{
    const int base = i * centre::kTubeColumns + j;
    const int corners[4] = {base, base + 1, base + centre::kTubeColumns + 1, base + centre::kTubeColumns};
    box[0] = box[1] = 1e300, box[3] = box[4] = -1e300;
    box[2] = box[5] = 0;
    for (int k : corners) {
        const Pnt3& p = s.grid[size_t(k)];
        box[0] = std::min(box[0], p[0]), box[1] = std::min(box[1], p[1]);
        box[3] = std::max(box[3], p[0]), box[4] = std::max(box[4], p[1]);
    }
}

// The square of half-side r round vertex v, in the layout of Meets.
void VertexBox(const Pnt3& v, double r, double* box)
{
    box[0] = v[0] - r, box[1] = v[1] - r, box[3] = v[0] + r, box[4] = v[1] + r;
    box[2] = box[5] = 0;
}

double Radius(const CTool* tool) { return tool ? tool->GetDia() / 2.0 : 0; }

}  // namespace

void CCentrePaneIndex::MarkByScan(CMillCenter& model, const double pane[2][2], double tol)
{
    for (SOffsetSurf* s = model.offsets; s; s = s->next) {
        s->candTri.clear(), s->candQuad.clear();
        if (!Meets(s->box, pane, tol))
            continue;
        for (SCentreTri& t : s->tris)
            if (Meets(t.box, pane, tol))
                s->candTri.push_back(&t);
        for (SCentreQuad& q : s->quads)
            if (Meets(q.box, pane, tol))
                s->candQuad.push_back(&q);
    }
    for (SEdgeSurf* s = model.edges; s; s = s->next) {
        s->cells.clear();
        if (s->rows < 2 || !Meets(s->box, pane, tol))
            continue;
        for (int i = 0; i + 1 < s->rows; ++i)
            for (int j = 0; j < kTubeCells; ++j) {
                double box[6];
                CellBox(*s, i, j, box);
                if (Meets(box, pane, tol))
                    s->cells.push_back({i, j});
            }
    }
    model.vertices.cand.clear();
    if (!model.tool)
        return;
    const double r = Radius(model.tool);
    for (size_t i = 0; i < model.vertices.v.size(); ++i) {
        double box[6];
        VertexBox(model.vertices.v[i], r, box);
        if (Meets(box, pane, tol))
            model.vertices.cand.push_back(int(i));
    }
}

CCentrePaneIndex::CCentrePaneIndex(const CMillCenter& model)
    : m_offsets(model.offsets), m_edges(model.edges), m_offsetCount(model.offsetCount), m_edgeCount(model.edgeCount),
      m_vertexCount(model.vertices.v.size()), m_tool(model.tool), m_radius(Radius(model.tool))
{
    std::copy(model.box, model.box + 6, m_box);
    for (SOffsetSurf* s = model.offsets; s; s = s->next) {
        const int n = int(s->tris.size() + s->quads.size());
        if (n > 0)
            m_facets.groups.push_back({s, nullptr, m_facets.count, n, int(s->tris.size())}), m_facets.count += n;
    }
    for (SEdgeSurf* s = model.edges; s; s = s->next)
        if (s->rows >= 2) {
            const int n = (s->rows - 1) * kTubeCells;
            m_cells.groups.push_back({nullptr, s, m_cells.count, n, 0}), m_cells.count += n;
        }
    if (model.tool)
        m_vertices.count = int(model.vertices.v.size());

    // The element of id in a kind's groups, found by a binary search of the group starts.
    const auto groupOf = [](const Kind& k, int id) -> const Group& {
        return *(std::upper_bound(k.groups.begin(), k.groups.end(), id,
                                  [](int i, const Group& g) { return i < g.start; }) -
                 1);
    };
    const auto fill = [](Kind& k, auto box) {
        if (k.count < mill::CellIndex::kMinIndexed)
            return;
        k.cells.Build(k.count, [&](int id, double* b) {
            double e[6];
            box(id, e);
            b[0] = e[0], b[1] = e[1], b[2] = e[3], b[3] = e[4];
        });
    };
    fill(m_facets, [&](int id, double* b) {
        const Group& g = groupOf(m_facets, id);
        const int local = id - g.start;
        const double* e = local < g.tris ? g.offset->tris[size_t(local)].box : g.offset->quads[size_t(local - g.tris)].box;
        std::copy(e, e + 6, b);
    });
    fill(m_cells, [&](int id, double* b) {
        const Group& g = groupOf(m_cells, id);
        const int local = id - g.start;
        CellBox(*g.edge, local / kTubeCells, local % kTubeCells, b);
    });
    fill(m_vertices, [&](int id, double* b) { VertexBox(model.vertices.v[size_t(id)], m_radius, b); });
}

bool CCentrePaneIndex::Fits(const CMillCenter& model) const
{
    return model.offsets == m_offsets && model.edges == m_edges && model.offsetCount == m_offsetCount &&
           model.edgeCount == m_edgeCount && model.vertices.v.size() == m_vertexCount && model.tool == m_tool &&
           Radius(model.tool) == m_radius && std::equal(m_box, m_box + 6, model.box);
}

void CCentrePaneIndex::Near(const Kind& kind, const double* rect)
{
    m_near.clear();
    if (!kind.cells.Built()) {
        for (int id = 0; id < kind.count; ++id)
            m_near.push_back(id);
        return;
    }
    kind.cells.Visit(rect[0], rect[1], rect[2], rect[3], [&](int id) { m_near.push_back(id); });
    std::sort(m_near.begin(), m_near.end());
}

template <class F>
void CCentrePaneIndex::ForNear(const Kind& kind, const double* rect, const double pane[2][2], double tol, F f)
{
    // Ids come in ascending order, so the groups are walked once and every surface's
    // candidates come in element order, as the scan gives them.
    Near(kind, rect);
    size_t g = 0;
    bool opened = false, surfaceMeets = false;
    for (int id : m_near) {
        while (id >= kind.groups[g].start + kind.groups[g].count)
            ++g, opened = false;
        const Group& grp = kind.groups[g];
        if (!opened) {
            opened = true;
            // Nothing of a surface is marked when its own box misses the pane.
            surfaceMeets = Meets(grp.offset ? grp.offset->box : grp.edge->box, pane, tol);
            if (surfaceMeets && grp.offset)
                m_filledOffsets.push_back(grp.offset);
            else if (surfaceMeets)
                m_filledEdges.push_back(grp.edge);
        }
        if (surfaceMeets)
            f(grp, id - grp.start);
    }
}

void CCentrePaneIndex::Mark(CMillCenter& model, const double pane[2][2], double tol)
{
    if (!m_allEmptied) {
        for (SOffsetSurf* s = model.offsets; s; s = s->next)
            s->candTri.clear(), s->candQuad.clear();
        for (SEdgeSurf* s = model.edges; s; s = s->next)
            s->cells.clear();
        m_allEmptied = true;
    } else {
        for (SOffsetSurf* s : m_filledOffsets)
            s->candTri.clear(), s->candQuad.clear();
        for (SEdgeSurf* s : m_filledEdges)
            s->cells.clear();
    }
    m_filledOffsets.clear(), m_filledEdges.clear();
    model.vertices.cand.clear();

    // Every box that passes Meets meets this rectangle (the pane grown by tol, its ends in
    // order even when the pane's are not), so the grids' candidates hold all of them. A
    // rectangle that is not finite makes the grids visit every element.
    const double x0 = pane[0][0] - tol, x1 = pane[1][0] + tol, y0 = pane[0][1] - tol, y1 = pane[1][1] + tol;
    double rect[4] = {x0, y0, x1, y1};
    if (std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))
        rect[0] = std::min(x0, x1), rect[1] = std::min(y0, y1), rect[2] = std::max(x0, x1), rect[3] = std::max(y0, y1);

    ForNear(m_facets, rect, pane, tol, [&](const Group& g, int local) {
        SOffsetSurf& s = *g.offset;
        if (local < g.tris) {
            SCentreTri& t = s.tris[size_t(local)];
            if (Meets(t.box, pane, tol))
                s.candTri.push_back(&t);
        } else {
            SCentreQuad& q = s.quads[size_t(local - g.tris)];
            if (Meets(q.box, pane, tol))
                s.candQuad.push_back(&q);
        }
    });
    ForNear(m_cells, rect, pane, tol, [&](const Group& g, int local) {
        const int i = local / kTubeCells, j = local % kTubeCells;
        double box[6];
        CellBox(*g.edge, i, j, box);
        if (Meets(box, pane, tol))
            g.edge->cells.push_back({i, j});
    });
    if (!model.tool)
        return;
    Near(m_vertices, rect);
    for (int id : m_near) {
        double box[6];
        VertexBox(model.vertices.v[size_t(id)], m_radius, box);
        if (Meets(box, pane, tol))
            model.vertices.cand.push_back(id);
    }
}
