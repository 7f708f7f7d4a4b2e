// The edge of a trim bound on its surface: through every world point, every
// point on the surface at its place on the bound, and every chord within the
// tolerance of the surface along its whole piece of the bound (dense samples);
// nothing added where the surface does not bend across a segment.
#include "toolpath/surfkernel/BoundEdge.h"

#include "framework/numerak/Bsrf.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/NearBoundCurves.h"
#include "testing/SurfaceFixtures.h"
#include "toolpath/surfkernel/tests/TrimEditFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(BoundEdgeTest, EdgesFollowTheSurfaceWithinTheTolerance)
{
    struct Row {
        const char* label;
        surffix::SurfPtr surface;
        std::vector<std::array<double, 2>> uv;  // the bound's (u, v) points
        double tol;
        bool flat;  // the surface does not bend across any segment: no point added
    } rows[] = {
        {"a plane's side", surffix::Plane(10, 10), {{0, 1}, {0, 0}}, 2e-5, true},
        {"a plane's diagonal polyline", surffix::Plane(10, 10), {{0, 0}, {0.3, 0.1}, {1, 1}}, 2e-5, true},
        {"a side over an arch", nearbound::Arch(10, 2, 0), {{0, 1}, {0, 0}}, 2e-5, false},
        {"a slanted side over two arches", nearbound::Arch(10, 2, 1), {{0.1, 0.05}, {0.2, 0.95}}, 2e-5, false},
        {"a polyline over two arches, coarse", nearbound::Arch(100, 40, 20), {{0.1, 0.1}, {0.5, 0.9}, {0.9, 0.2}}, 1e-3,
         false},
        {"far from the origin", nearbound::Arch(5, 1, 0.5, 1e4), {{0, 0}, {1, 1}}, 1e-5, false},
        {"a cylinder's rim, whose corners are one point", surffix::Cylinder(3, 4), {{0, 0}, {1, 0}}, 2e-5, false},
    };
    for (Row& r : rows) {
        CGeTrimSurf surf(r.surface.release(), BOX2<double>(0, 0, 1, 1));
        const int nLast = static_cast<int>(r.uv.size()) - 1;
        std::vector<double> pts, world;
        for (int k = 0; k <= nLast; ++k) {
            pts.insert(pts.end(), {r.uv[k][0], r.uv[k][1], double(k)});
            double P[3];
            ASSERT_TRUE(surf.GetPoint(r.uv[k][0], r.uv[k][1], P)) << r.label;
            world.insert(world.end(), P, P + 3);
        }
        const std::vector<EdgePoint> edge = FollowEdge(&surf, pts.data(), world.data(), nLast, r.tol);
        ASSERT_GE(edge.size(), r.uv.size()) << r.label;
        if (r.flat) {
            EXPECT_EQ(edge.size(), r.uv.size()) << r.label << ": points added where the surface is flat";
        } else {
            EXPECT_GT(edge.size(), r.uv.size()) << r.label << ": no point added where the surface bends";
        }
        // Each bound point is an edge point with its world point; the others lie
        // inside their segment in order, on the surface at their place.
        int vertex = 0;
        for (size_t j = 0; j < edge.size(); ++j) {
            const EdgePoint& e = edge[j];
            const std::string at = std::string(r.label) + ", edge point " + std::to_string(j);
            if (e.frac == 0.0) {
                ASSERT_EQ(e.seg, vertex) << at;
                for (int c = 0; c < 3; ++c) EXPECT_EQ(e.xyz[c], world[3 * vertex + c]) << at;
                ++vertex;
                continue;
            }
            ASSERT_EQ(e.seg, vertex - 1) << at;
            ASSERT_GT(e.frac, edge[j - 1].seg == e.seg ? edge[j - 1].frac : 0.0) << at;
            ASSERT_LT(e.frac, 1.0) << at;
            const double* a = &pts[3 * e.seg];
            const double* b = &pts[3 * (e.seg + 1)];
            double P[3];
            surf.GetPoint(a[0] + e.frac * (b[0] - a[0]), a[1] + e.frac * (b[1] - a[1]), P);
            EXPECT_LT(std::hypot(P[0] - e.xyz[0], P[1] - e.xyz[1], P[2] - e.xyz[2]), 1e-9 * (1 + std::fabs(P[0])))
                << at;
        }
        EXPECT_EQ(vertex, nLast + 1) << r.label;
        // Dense samples of every chord's piece of the bound lie within tol of it.
        double worst = 0.0;
        for (size_t j = 0; j + 1 < edge.size(); ++j) {
            const EdgePoint &e0 = edge[j], &e1 = edge[j + 1];
            const double f1 = e1.seg == e0.seg ? e1.frac : 1.0;
            const double* a = &pts[3 * e0.seg];
            const double* b = &pts[3 * (e0.seg + 1)];
            for (int k = 1; k < 64; ++k) {
                const double f = e0.frac + (f1 - e0.frac) * k / 64.0;
                double P[3];
                surf.GetPoint(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), P);
                worst = std::max(worst, trimedit::SegmentDistance3(P, e0.xyz, e1.xyz));
            }
        }
        EXPECT_LE(worst, r.tol) << r.label;
    }
    EXPECT_TRUE(FollowEdge(nullptr, nullptr, nullptr, 1, 1e-3).empty());
}

}  // namespace
