// The chord thinning of the tool-centre engine's polylines and curves: every dropped
// point within tol of its chord, straight runs of any length thinned to their ends.
#include "toolpath/milling/IntrusiveList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Distance of point k from the segment between points a and e (dim doubles each).
double SegDist(const std::vector<double>& p, int dim, size_t k, size_t a, size_t e)
{
    double dd = 0, wd = 0, ww = 0;
    for (int c = 0; c < dim; ++c) {
        const double d = p[e * dim + c] - p[a * dim + c], w = p[k * dim + c] - p[a * dim + c];
        dd += d * d, wd += w * d, ww += w * w;
    }
    const double t = dd > 0 ? std::clamp(wd / dd, 0.0, 1.0) : 0.0;
    return std::sqrt(std::max(0.0, ww - 2 * t * wd + t * t * dd));
}

TEST(ThinKeep, DroppedPointsStayWithinTolOfTheirChord)
{
    struct Row {
        const char* name;
        int dim;
        size_t n;
        size_t maxKept;
    };
    const Row rows[] = {{"1e5 collinear, 3D", 3, 100000, 2}, {"1e5 collinear, 2D", 2, 100000, 2}, {"spiral, 3D", 3, 5000, 1000},
                        {"three points", 2, 3, 3}, {"two points", 3, 2, 2}};
    const double tol = 0.01;
    for (const Row& row : rows) {
        std::vector<double> p;
        const bool spiral = std::string(row.name).find("spiral") != std::string::npos;
        for (size_t i = 0; i < row.n; ++i) {
            const double a = 0.002 * double(i);
            const double xyz[3] = {spiral ? (1 + a) * std::cos(a) : 0.3 * a, spiral ? (1 + a) * std::sin(a) : -0.2 * a,
                                   spiral ? 0.1 * a : 0.05 * a};
            p.insert(p.end(), xyz, xyz + row.dim);
        }
        const std::vector<char> keep = centre::ThinKeep(p.data(), row.n, row.dim, tol);
        ASSERT_EQ(keep.size(), row.n) << row.name;
        ASSERT_TRUE(keep.front() && keep.back()) << row.name;
        size_t kept = 0, a = 0;
        for (size_t e = 1; e < row.n; ++e) {
            if (!keep[e]) continue;
            ++kept;
            for (size_t k = a + 1; k < e; ++k) ASSERT_LE(SegDist(p, row.dim, k, a, e), tol + 1e-12) << row.name << " point " << k;
            a = e;
        }
        EXPECT_LE(kept + 1, row.maxKept) << row.name;
    }
}

}  // namespace
