// Marking of the tool-centre model through its index against a plain scan of every
// element written here from the marking rule: the same candidates in the same order on
// the gouge scenes and a torus, for random panes, panes at and just past the model's
// border, empty and reversed panes and panes that are not finite.
#include "toolpath/milling/CentrePaneIndex.h"

#include "framework/looker/Tool.h"
#include "toolpath/milling/MillCenter.h"
#include "toolpath/milling/tests/CentreFixtures.h"
#include "toolpath/milling/tests/GougeScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCells = centre::kTubeColumns - 1;  // cells across an edge surface

// The candidate lists of a model: per offset surface its triangles and quads (indices),
// per edge surface its cells (row * kCells + column), the vertices.
struct Marks {
    std::vector<std::vector<int>> tris, quads, cells;
    std::vector<int> vertices;
    size_t Count() const
    {
        size_t n = vertices.size();
        for (const auto* l : {&tris, &quads, &cells})
            for (const auto& v : *l)
                n += v.size();
        return n;
    }
    bool operator==(const Marks&) const = default;
};

Marks ListsOf(const CMillCenter& m)
{
    Marks out;
    for (const SOffsetSurf* s = m.offsets; s; s = s->next) {
        out.tris.emplace_back(), out.quads.emplace_back();
        for (const SCentreTri* t : s->candTri)
            out.tris.back().push_back(int(t - s->tris.data()));
        for (const SCentreQuad* q : s->candQuad)
            out.quads.back().push_back(int(q - s->quads.data()));
    }
    for (const SEdgeSurf* s = m.edges; s; s = s->next) {
        out.cells.emplace_back();
        for (const auto& c : s->cells)
            out.cells.back().push_back(c[0] * kCells + c[1]);
    }
    out.vertices = m.vertices.cand;
    return out;
}

// The marking rule, element by element: a surface whose box grown by tol misses the pane
// has nothing marked; otherwise every facet, cell (box of its four corners) and vertex
// (square of half-side r) whose XY box grown by tol meets it.
Marks PlainMarks(const CMillCenter& m, const double pane[2][2], double tol)
{
    const auto meets = [&](double x0, double y0, double x1, double y1) {
        return x0 - tol <= pane[1][0] && x1 + tol >= pane[0][0] && y0 - tol <= pane[1][1] && y1 + tol >= pane[0][1];
    };
    Marks out;
    for (const SOffsetSurf* s = m.offsets; s; s = s->next) {
        out.tris.emplace_back(), out.quads.emplace_back();
        if (!meets(s->box[0], s->box[1], s->box[3], s->box[4]))
            continue;
        for (size_t i = 0; i < s->tris.size(); ++i) {
            const double* b = s->tris[i].box;
            if (meets(b[0], b[1], b[3], b[4]))
                out.tris.back().push_back(int(i));
        }
        for (size_t i = 0; i < s->quads.size(); ++i) {
            const double* b = s->quads[i].box;
            if (meets(b[0], b[1], b[3], b[4]))
                out.quads.back().push_back(int(i));
        }
    }
    for (const SEdgeSurf* s = m.edges; s; s = s->next) {
        out.cells.emplace_back();
        if (s->rows < 2 || !meets(s->box[0], s->box[1], s->box[3], s->box[4]))
            continue;
        for (int i = 0; i + 1 < s->rows; ++i)
            for (int j = 0; j < kCells; ++j) {
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (const Pnt3& p : {s->At(i, j), s->At(i, j + 1), s->At(i + 1, j + 1), s->At(i + 1, j)}) {
                    x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
                    x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
                }
                if (meets(x0, y0, x1, y1))
                    out.cells.back().push_back(i * kCells + j);
            }
    }
    if (m.tool) {
        const double r = m.tool->GetDia() / 2.0;
        for (size_t i = 0; i < m.vertices.v.size(); ++i) {
            const Pnt3& v = m.vertices.v[i];
            if (meets(v[0] - r, v[1] - r, v[0] + r, v[1] + r))
                out.vertices.push_back(int(i));
        }
    }
    return out;
}

struct Pane {
    std::string label;
    double p[2][2];
    double tol;
};

// Panes over a model's box b: random points, small and large rectangles; the whole box;
// panes touching each side from outside, exactly at the side and just past it by tol;
// empty ones far away; reversed ends; infinite and NaN ones.
std::vector<Pane> Panes(const double* b, unsigned seed)
{
    std::vector<Pane> out;
    const double w = b[3] - b[0], h = b[4] - b[1];
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(b[0] - 0.05 * w, b[3] + 0.05 * w), uy(b[1] - 0.05 * h, b[4] + 0.05 * h);
    std::uniform_real_distribution<double> u01(0, 1);
    const double tols[] = {0, 0.0001, 0.5};
    for (int i = 0; i < 120; ++i) {
        const double x = ux(rng), y = uy(rng);
        const double sx = i < 40 ? 0 : i < 100 ? 3 * u01(rng) : 0.5 * w * u01(rng);
        const double sy = i < 40 ? 0 : i < 100 ? 3 * u01(rng) : 0.5 * h * u01(rng);
        out.push_back({"random " + std::to_string(i), {{x, y}, {x + sx, y + sy}}, tols[i % 3]});
    }
    out.push_back({"whole box", {{b[0], b[1]}, {b[3], b[4]}}, 0.0001});
    const double t = 0.0001, cx = (b[0] + b[3]) / 2, cy = (b[1] + b[4]) / 2;
    for (const double d : {0.0, t, 2 * t, 1.0}) {
        const std::string at = " at distance " + std::to_string(d);
        out.push_back({"left" + at, {{b[0] - d - 1, cy - 1}, {b[0] - d, cy + 1}}, t});
        out.push_back({"right" + at, {{b[3] + d, cy - 1}, {b[3] + d + 1, cy + 1}}, t});
        out.push_back({"bottom" + at, {{cx - 1, b[1] - d - 1}, {cx + 1, b[1] - d}}, t});
        out.push_back({"top" + at, {{cx - 1, b[4] + d}, {cx + 1, b[4] + d + 1}}, t});
        out.push_back({"corner" + at, {{b[3] + d, b[4] + d}, {b[3] + d, b[4] + d}}, t});
    }
    out.push_back({"far away", {{b[3] + 1e3, b[4] + 1e3}, {b[3] + 1e3 + 5, b[4] + 1e3 + 5}}, t});
    out.push_back({"reversed ends", {{cx + 2, cy + 2}, {cx - 2, cy - 2}}, t});
    out.push_back({"reversed ends, tol over half the gap", {{cx + 0.3, cy + 0.3}, {cx - 0.3, cy - 0.3}}, 0.5});
    out.push_back({"negative tol", {{cx - 2, cy - 2}, {cx + 2, cy + 2}}, -0.5});
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    out.push_back({"infinite pane", {{-inf, -inf}, {inf, inf}}, t});
    out.push_back({"infinite strip", {{-inf, cy}, {inf, cy}}, t});
    out.push_back({"infinite tol", {{cx, cy}, {cx, cy}}, inf});
    out.push_back({"NaN corner", {{nan, cy}, {cx, cy}}, t});
    out.push_back({"NaN tol", {{cx, cy}, {cx, cy}}, nan});
    return out;
}

struct Scene {
    std::string name;
    millkit::TriMesh mesh;
};

std::vector<Scene> Scenes()
{
    std::vector<Scene> s;
    for (const milltest::GougeScene& g : milltest::GougeScenes())
        s.push_back({g.name, g.mesh});
    s.push_back({"torus", milltest::RoundToFloat(millkit::TorusMesh({50, 50, 0}, 30, 10, 96, 48))});
    return s;
}

// The index marks what the scan marks, pane after pane (each marking empties the lists
// of the one before), through the index itself and through the model's own marking,
// which scans the first few times and then goes through an index of its own; and again
// after the model turns.
TEST(CentrePaneIndex, MarksWhatAScanOfEveryElementMarks)
{
    CTBall ball(6);
    ball.SetAidParam();
    CTTaperBall taper(6, 1, 10);
    taper.SetAidParam();
    for (const Scene& scene : Scenes())
        for (CTool* tool : {static_cast<CTool*>(&ball), static_cast<CTool*>(&taper)}) {
            const milltest::Built b = milltest::Build({scene.mesh}, tool);
            ASSERT_TRUE(b.model) << scene.name;
            CMillCenter& m = *b.model;
            const std::string label = scene.name + ", tool type " + std::to_string(tool->Type());
            for (int turn = 0; turn < 2; ++turn) {
                if (turn == 1)
                    m.RotateModel(0.3);
                const std::vector<Pane> panes = Panes(m.box, 7u + unsigned(turn));
                CCentrePaneIndex index(m);
                size_t marked = 0, empty = 0;
                for (const Pane& p : panes) {
                    const Marks want = PlainMarks(m, p.p, p.tol);
                    marked += want.Count(), empty += want.Count() == 0;
                    const std::string row = label + ", turn " + std::to_string(turn) + ", " + p.label;
                    index.Mark(m, p.p, p.tol);
                    EXPECT_TRUE(ListsOf(m) == want) << row << " (index)";
                    CCentrePaneIndex::MarkByScan(m, p.p, p.tol);
                    EXPECT_TRUE(ListsOf(m) == want) << row << " (scan)";
                }
                // The model's own marking, its index built on the way.
                for (const Pane& p : panes) {
                    m.DefineMarkedPane(p.p, p.tol);
                    EXPECT_TRUE(ListsOf(m) == PlainMarks(m, p.p, p.tol)) << label << ", turn " << turn << ", " << p.label
                                                                          << " (model)";
                }
                // Neither vacuous nor everything: most panes mark something, some nothing.
                EXPECT_GT(marked, panes.size() * 10) << label;
                EXPECT_GE(empty, 10u) << label;
            }
        }
}

// Marks on a model that is still being built (elements added after an earlier mark),
// and on a hand-made model without a tool, follow the model as it is at each mark.
TEST(CentrePaneIndex, FollowsAModelThatChanges)
{
    CTBall ball(2);
    ball.SetAidParam();
    const milltest::Built a = milltest::Build({milltest::RoundToFloat(millkit::TerrainMesh(
                                                  [](double x, double y) { return std::sin(x) + std::cos(y); }, 0, 0, 20, 30))},
                                              &ball);
    ASSERT_TRUE(a.model);
    CMillCenter& m = *a.model;
    const double pane[2][2] = {{4, 4}, {6, 7}};
    // Enough marks for the model to index itself.
    for (int i = 0; i < 40; ++i)
        m.DefineMarkedPane(pane, 0.0001);
    ASSERT_TRUE(ListsOf(m) == PlainMarks(m, pane, 0.0001));
    // A vertex added far off, the model's box grown to hold it: the index built before
    // no longer fits.
    m.vertices.v.push_back({100, 100, 1});
    m.vertices.floorZ.push_back(1);
    m.box[3] = m.box[4] = 101;
    const double far[2][2] = {{99.5, 99.5}, {99.5, 99.5}};
    m.DefineMarkedPane(far, 0.0001);
    EXPECT_TRUE(ListsOf(m) == PlainMarks(m, far, 0.0001)) << "added vertex";
    EXPECT_EQ(m.vertices.cand.size(), 1u);
    // Without its tool the model marks no vertex, by scan and by the index built then.
    m.tool = nullptr;
    for (int i = 0; i < 40; ++i) {
        const auto& p = i % 2 ? pane : far;
        m.DefineMarkedPane(p, 0.0001);
        EXPECT_TRUE(ListsOf(m) == PlainMarks(m, p, 0.0001)) << "no tool, mark " << i;
        EXPECT_TRUE(m.vertices.cand.empty()) << "no tool, mark " << i;
    }
}

}  // namespace
