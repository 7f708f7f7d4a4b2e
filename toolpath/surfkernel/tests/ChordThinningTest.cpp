// The one linear chord thinner, through each of its entries (ThinChords itself, the
// tool-centre engine's keep flags, the skeleton polylines' Simplify): every input point
// lies within tol of the chord that replaced it, the ends are kept, and a useful thinning
// keeps few points. Long straight runs are where a thinner that re-tests every replaced
// point for each new end turns quadratic.
#include "toolpath/surfkernel/ChordThinning.h"

#include "toolpath/contours/Skeleton.h"
#include "toolpath/milling/IntrusiveList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// One input case: n points of dim coordinates each, produced by at(i, n), thinned with tolerance
// tol; mostKept is the largest kept count the case accepts.
struct Row {
    const char* label;
    int dim;
    int n;
    std::function<std::array<double, 3>(int i, int n)> at;
    double tol;
    // For the straight rows mostKept is 2, so any kept point between the two ends fails the case.
    size_t mostKept;
};

std::vector<Row> Rows()
{
    const double twoPi = 2 * std::numbers::pi;
    const auto line = [](double x, double y, double z) {
        // Point i is i times one fixed step, so every point lies on a single straight line through
        // the origin; with 1e5 points at x step 0.0006 the run is 60 long in x.
        return [=](int i, int) { return std::array<double, 3>{x * i, y * i, z * i}; };
    };
    return {
        {"1e5 collinear, 3D", 3, 100000, line(0.0006, -0.0004, 0.0001), 0.01, 2},
        {"1e5 collinear, 2D", 2, 100000, line(0.0006, -0.0004, 0), 0.01, 2},
        {"1e5 collinear, skeleton steps", 3, 100000, line(0.001, 0.0005, 0.0002), 0.01, 2},
        {"spiral, 3D", 3, 5000,
         [](int i, int) {
             const double a = 0.002 * i;
             return std::array<double, 3>{(1 + a) * std::cos(a), (1 + a) * std::sin(a), 0.1 * a};
         },
         0.01, 1000},
        {"rising arc", 3, 20000,
         [](int i, int n) {
             const double a = 3.0 * i / n;
             return std::array<double, 3>{10 * std::cos(a), 10 * std::sin(a), 0.5 * a};
         },
         0.01, 2000},
        {"wave in the plane at 1e-6", 2, 200001,
         [](int i, int n) {
             // t runs from 0 to 1 over all n points, so 200001 points are 5e-6 apart in x.
             const double t = double(i) / (n - 1);
             return std::array<double, 3>{t, 0.01 * std::sin(40 * t), 0};
         },
         1e-6, 19999},
        {"circle of radius 10, 3D", 3, 20000,
         [&](int i, int n) {
             const double a = twoPi * i / n;
             return std::array<double, 3>{10 * std::cos(a), 10 * std::sin(a), 0};
         },
         0.001, 2000},
        {"three points", 2, 3, line(0.0006, -0.0004, 0), 0.01, 3},
        {"two points", 3, 2, line(0.0006, -0.0004, 0.0001), 0.01, 2},
    };
}

// Distance of point k from the segment between points a and e (dim doubles each).
double SegDist(const std::vector<double>& p, int dim, size_t k, size_t a, size_t e)
{
    // SegDist projects w = k - a onto d = e - a: t = (w·d)/(d·d) clamped to [0, 1], and |w - t d|²
    // is expanded as ww - 2t·wd + t²·dd. For a = (0,0), e = (2,0), k = (1,1): dd 4, wd 2, ww 2, t
    // 0.5, distance² 2 - 2 + 1 = 1.
    double dd = 0, wd = 0, ww = 0;
    for (int c = 0; c < dim; ++c) {
        const double d = p[e * dim + c] - p[a * dim + c], w = p[k * dim + c] - p[a * dim + c];
        dd += d * d, wd += w * d, ww += w * w;
    }
    // A zero-length chord (a and e at the same place) gives t = 0, the distance to a.
    const double t = dd > 0 ? std::clamp(wd / dd, 0.0, 1.0) : 0.0;
    // Rounding in the expanded form can go slightly negative, so it is floored at 0 before the
    // root.
    return std::sqrt(std::max(0.0, ww - 2 * t * wd + t * t * dd));
}

// The promise, checked on the indices an entry kept (ascending).
void CheckKept(const Row& row, const std::string& entry, const std::vector<double>& p, const std::vector<size_t>& kept)
{
    const std::string label = std::string(row.label) + ", " + entry;
    // Two kept points are needed before front() and back() are read; min with n allows a row of
    // fewer than two points.
    ASSERT_GE(kept.size(), std::min<size_t>(2, size_t(row.n))) << label;
    EXPECT_EQ(kept.front(), 0u) << label;
    EXPECT_EQ(kept.back(), size_t(row.n) - 1) << label;
    EXPECT_LE(kept.size(), row.mostKept) << label;
    for (size_t s = 0; s + 1 < kept.size(); ++s) {
        ASSERT_LT(kept[s], kept[s + 1]) << label;
        for (size_t k = kept[s] + 1; k < kept[s + 1]; ++k)
            ASSERT_LE(SegDist(p, row.dim, k, kept[s], kept[s + 1]), row.tol * (1 + 1e-9)) << label << " point " << k;
    }
}

TEST(ChordThinning, EveryPointWithinTolOfItsChordThroughEveryEntry)
{
    for (const Row& row : Rows()) {
        std::vector<double> p;
        for (int i = 0; i < row.n; ++i) {
            const auto q = row.at(i, row.n);
            // Only the first dim coordinates of each generated point are stored, so 2D rows lose
            // their third coordinate.
            p.insert(p.end(), q.begin(), q.begin() + row.dim);
        }
        {
            std::vector<size_t> kept;
            for (int i : ThinChords(p.data(), row.n, row.dim, ChordThinRule{row.tol, 0.0}))
                kept.push_back(size_t(i));
            CheckKept(row, "ThinChords", p, kept);
        }
        {
            // ThinKeep returns one flag per input point; nonzero means kept.
            const std::vector<char> keep = centre::ThinKeep(p.data(), size_t(row.n), row.dim, row.tol);
            ASSERT_EQ(keep.size(), size_t(row.n)) << row.label;
            std::vector<size_t> kept;
            for (size_t i = 0; i < keep.size(); ++i)
                if (keep[i])
                    kept.push_back(i);
            CheckKept(row, "ThinKeep", p, kept);
        }
        // Only 3D rows reach Simplify because AddPoint takes three coordinates.
        if (row.dim == 3) {
            // The skeleton polylines: the kept nodes are input points, in order.
            CCLineCurve c;
            for (int i = 0; i < row.n; ++i)
                c.AddPoint(p[3 * size_t(i)], p[3 * size_t(i) + 1], p[3 * size_t(i) + 2]);
            c.Simplify(row.tol);
            std::vector<size_t> kept;
            size_t next = 0;
            for (const CCLineCurve::Node* k = c.head; k; k = k->next) {
                // Each node is matched to an input point by exact equality, scanning forward only,
                // so kept indices ascend and no input point is used twice.
                while (next < size_t(row.n) &&
                       !(p[3 * next] == k->x && p[3 * next + 1] == k->y && p[3 * next + 2] == k->z))
                    ++next;
                ASSERT_LT(next, size_t(row.n)) << row.label << ", Simplify: a node that is no input point";
                kept.push_back(next++);
            }
            // The node count the curve reports must agree with the nodes walked.
            EXPECT_EQ(int(kept.size()), c.count) << row.label;
            CheckKept(row, "Simplify", p, kept);
        }
    }
}

TEST(ChordThinning, BadInputKeepsNothing)
{
    // Three valid 2D points, so each refusal below comes from the one bad argument alone.
    const double pts[6] = {0, 0, 1, 0, 2, 1};
    EXPECT_TRUE(ThinChords(nullptr, 3, 2, ChordThinRule{1e-6, 0.0}).empty()) << "null points";
    EXPECT_TRUE(ThinChords(pts, 3, 4, ChordThinRule{1e-6, 0.0}).empty()) << "dim 4";
    EXPECT_TRUE(ThinChords(pts, 0, 2, ChordThinRule{1e-6, 0.0}).empty()) << "no points";
    // A zero tolerance is refused like the null, size and count errors above.
    EXPECT_TRUE(ThinChords(pts, 3, 2, ChordThinRule{0.0, 0.0}).empty()) << "tol 0";
}

}  // namespace
