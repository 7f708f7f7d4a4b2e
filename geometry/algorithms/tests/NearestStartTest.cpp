// The nearest-start tree against the plain scan it replaces: after every removal, every
// query answers the scan's item (smallest distance below the far limit, lowest item on
// ties), in 2D and 3D, on points with exact ties, shared points, a stretched strip, points
// far from the origin and points that are not finite.
#include "geometry/algorithms/NearestStart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The tree and the reference scan use this same functor, so their distances compare exactly.
template <int Dim>
struct Euclid {
    double operator()(const double* p, const double* q) const
    {
        double s = 0;
        for (int c = 0; c < Dim; ++c) s += (q[c] - p[c]) * (q[c] - p[c]);
        return std::sqrt(s);
    }
};

// Reference answer by linear scan over the points not removed and with every coordinate finite.
// best starts at far, so a point counts only if it lies strictly nearer than far, and on equal
// distance the lower index wins.
template <int Dim>
std::size_t PlainNearest(const std::vector<std::vector<double>>& pts, const std::vector<char>& gone, const double* p,
                         double far)
{
    using Tree = geosort::NearestStartTree<Dim, Euclid<Dim>>;
    double best = far;
    std::size_t item = Tree::kNone;
    for (int c = 0; c < Dim; ++c)
        if (!std::isfinite(p[c])) return item;  // a query that is not finite finds nothing
    for (std::size_t i = 0; i < pts.size(); ++i) {
        bool finite = true;
        for (int c = 0; c < Dim; ++c) finite = finite && std::isfinite(pts[i][size_t(c)]);
        if (gone[i] || !finite) continue;
        const double d = Euclid<Dim>()(p, pts[i].data());
        // With no item yet, a tie means d == far, which is accepted only when far is infinite. So
        // with far 3, a point exactly 3 away gives kNone.
        if (d < best || (d == best && (item == Tree::kNone ? std::isinf(far) : i < item))) best = d, item = i;
    }
    return item;
}

// The tree holds pointers into pts, so pts must outlive it. Each round compares Nearest and First
// with the scan, then removes one item and checks Left.
template <int Dim>
void CheckAgainstScan(const std::string& label, const std::vector<std::vector<double>>& pts, double far, std::mt19937& rng)
{
    using Tree = geosort::NearestStartTree<Dim, Euclid<Dim>>;
    std::vector<const double*> starts;
    for (const auto& p : pts) starts.push_back(p.data());
    Tree tree(starts, far);
    std::vector<char> gone(pts.size(), 0);
    // Needs at least one point; the smallest n used is 1.
    std::uniform_int_distribution<std::size_t> pick(0, pts.size() - 1);
    int found = 0;
    // More rounds than points: the last ones may query an empty tree.
    for (std::size_t round = 0; round < pts.size() + 4; ++round) {
        // Queries from stored points (distance 0 and ties) and from points between them.
        const auto& a = pts[pick(rng)];
        const auto& b = pts[pick(rng)];
        std::vector<double> q(Dim);
        // Odd rounds query a stored point itself (distance 0, exact ties where points repeat).
        // Even rounds query the midpoint of two stored points.
        for (int c = 0; c < Dim; ++c) q[size_t(c)] = round % 2 ? a[size_t(c)] : 0.5 * (a[size_t(c)] + b[size_t(c)]);
        const std::size_t want = PlainNearest<Dim>(pts, gone, q.data(), far);
        ASSERT_EQ(tree.Nearest(q.data()).item, want) << label << ", round " << round;
        found += want != Tree::kNone;
        // The expected First is the lowest index not removed and finite. Checking coordinates 0, 1
        // and Dim-1 covers every axis for Dim 2 and 3.
        std::size_t first = Tree::kNone;
        for (std::size_t i = 0; i < pts.size() && first == Tree::kNone; ++i)
            if (!gone[i] && std::isfinite(pts[i][0]) && std::isfinite(pts[i][1]) && std::isfinite(pts[i][size_t(Dim - 1)]))
                first = i;
        ASSERT_EQ(tree.First(), first) << label << ", round " << round;
        // Removing the found item makes the next query's answer change. With nothing found, a
        // random index is taken, which may already be gone or not finite.
        const std::size_t out = want != Tree::kNone ? want : pick(rng);
        if (!gone[out]) {
            const bool counted = std::isfinite(pts[out][0]) && std::isfinite(pts[out][1]) &&
                                 std::isfinite(pts[out][size_t(Dim - 1)]);
            const std::size_t before = tree.Left();
            tree.Remove(out);
            gone[out] = 1;
            // Left counts only finite points, so removing a non-finite one leaves it unchanged.
            EXPECT_EQ(tree.Left(), before - (counted ? 1 : 0)) << label;
        }
    }
    // Guards against a run where every query returned kNone and the comparison proved nothing.
    EXPECT_GT(found, 0) << label << ": no query found a start";
}

// "integer ties" puts coordinates in 0..5, giving shared points and equal distances. "strip" makes
// x 1e6 times wider than the other axes. "far from the origin" uses 1e9 plus steps of 0.01.
std::vector<std::vector<double>> Points(const std::string& kind, int dim, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<double>> pts;
    for (int i = 0; i < n; ++i) {
        std::vector<double> p(static_cast<size_t>(dim));
        for (int c = 0; c < dim; ++c) {
            const double v = u(rng);
            if (kind == "integer ties")
                p[size_t(c)] = std::floor(6 * v);
            else if (kind == "strip")
                p[size_t(c)] = c == 0 ? 1000 * v : 0.001 * v;
            else if (kind == "far from the origin")
                p[size_t(c)] = 1e9 + 0.01 * std::floor(100 * v);
            else
                p[size_t(c)] = 20 * v;
        }
        // Every ninth point from index 4 gets one bad coordinate. For example, with dim 2, i = 4
        // gets INFINITY in x, and i = 13 gets NAN in y.
        if (kind == "with points not finite" && i % 9 == 4) p[size_t(i % dim)] = i % 2 ? NAN : INFINITY;
        pts.push_back(p);
    }
    return pts;
}

TEST(NearestStart, AnswersThePlainScanAfterEveryRemoval)
{
    // A fixed seed shared by point generation and queries makes each case repeatable, but only in
    // this call order.
    std::mt19937 rng(20261213);
    for (const char* kind : {"uniform", "integer ties", "strip", "far from the origin", "with points not finite"})
        for (const int n : {1, 7, 300}) {
            const std::string label = std::string(kind) + ", " + std::to_string(n) + " points";
            CheckAgainstScan<2>(label + ", 2D, far 1e12", Points(kind, 2, n, rng), 1e12, rng);
            // A limit of 3 leaves many queries with no start, testing the kNone answer.
            CheckAgainstScan<2>(label + ", 2D, far 3", Points(kind, 2, n, rng), 3, rng);
            CheckAgainstScan<3>(label + ", 3D", Points(kind, 3, n, rng), std::numeric_limits<double>::infinity(), rng);
        }
}

}  // namespace
