/*
 * Checks the KernelMatrix routines against Eigen and against a plain reference elimination. Random
 * matrices, and matrices built with chosen singular values, exercise multiply, transpose,
 * identity, row operations, inversion, pseudo-inverse and the 4×4 solves. Tolerances on
 * ill-conditioned cases grow with the condition number. Allocation failures are forced with
 * QV_MemFailAfter to check the fallback's return codes. plainSolve4Pivot is the bit-for-bit
 * reference that MAT_Solve4Pivot and MAT_Solve4Built must reproduce.
 */
#include "toolpath/surfkernel/KernelMatrix.h"

#include "framework/numerak/QvMem.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace {

using Mat4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using Vec4 = Eigen::Vector4d;

// Entries are uniform in [-1, 1], filled in storage (row-major) order from the caller's generator,
// so a fixed seed repeats the same matrices.
Mat4 randomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat4 m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = u(rng);
    return m;
}

// A matrix of the given singular values between random orthogonal frames.
Mat4 withSingularValues(std::mt19937& rng, const Vec4& sv)
{
    // The Q factors of the two random matrices are orthogonal, so u·diag(sv)·vᵀ is a singular
    // value decomposition and the result has exactly the singular values in sv.
    const Eigen::HouseholderQR<Mat4> q1(randomMatrix(rng)), q2(randomMatrix(rng));
    const Mat4 u = q1.householderQ(), v = q2.householderQ();
    return u * sv.asDiagonal() * v.transpose();
}

double conditionOf(const Mat4& m)
{
    const Eigen::JacobiSVD<Mat4> svd(m);
    // Eigen sorts singular values in descending order, so this is largest over smallest; a
    // singular matrix gives infinity.
    return svd.singularValues()(0) / svd.singularValues()(3);
}

TEST(KernelMatrixTest, MultiplyTransposeIdentityAgreeWithEigen)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::Matrix<double, 3, 5, Eigen::RowMajor> a;
    Eigen::Matrix<double, 5, 2, Eigen::RowMajor> b;
    for (int i = 0; i < 15; ++i)
        a.data()[i] = u(rng);
    for (int i = 0; i < 10; ++i)
        b.data()[i] = u(rng);
    Eigen::Matrix<double, 3, 2, Eigen::RowMajor> out;
    // Prefilling with 99 makes any entry that MAT_Multiply leaves unwritten fail the comparison.
    out.setConstant(99.0);
    // a is 3×5 and b is 5×2, so the result is 3×2 and the last argument is the shared dimension 5.
    MAT_Multiply(3, 2, a.data(), b.data(), out.data(), 5);
    EXPECT_LT((out - a * b).norm(), 1e-14);

    Mat4 m = randomMatrix(rng), t;
    MAT_Transpose4(t.data(), m.data());
    EXPECT_EQ(t, m.transpose());
    // The same pointer is passed as source and destination, so the transpose must work in place.
    MAT_Transpose4(m.data(), m.data());
    EXPECT_EQ(m, t) << "in place";
    MAT_Identity(m.data(), 4);
    EXPECT_EQ(m, Mat4::Identity());
}

TEST(KernelMatrixTest, RowOperations)
{
    double m[6] = {1, 2, 3, 4, 5, 6};
    // Read as two rows {1,2,3},{4,5,6}. Swapping rows 0 and 1 gives {4,5,6},{1,2,3}; scaling row 1
    // by 2 gives {2,4,6}; adding −1·row 1 to row 0 gives {2,1,0}.
    MAT_SwapRows(3, m, 0, 1);
    EXPECT_EQ(m[0], 4.0);
    EXPECT_EQ(m[3], 1.0);
    MAT_ScaleRow(2.0, 3, 1, m);
    EXPECT_EQ(m[5], 6.0);
    MAT_AddRowMultiple(1, 0, -1.0, 3, m);
    EXPECT_EQ(m[0], 2.0);
    EXPECT_EQ(m[2], 0.0);
}

TEST(KernelMatrixTest, InvertMatchesEigenOnRandomAndIllConditioned)
{
    std::mt19937 rng(2);
    for (double cond : {1.0, 1e3, 1e8, 1e12}) {
        for (int i = 0; i < 50; ++i) {
            const Mat4 a = withSingularValues(rng, Vec4(1.0, 0.5, 0.3, 1.0 / cond));
            // MAT_Invert gets a copy, so a stays intact for Eigen's reference inverse.
            Mat4 work = a, inv;
            ASSERT_EQ(MAT_Invert(4, work.data(), inv.data()), 1) << "cond " << cond << " case " << i;
            const Mat4 ref = a.inverse();
            // The relative error may reach 1e-13·cond; for cond 1e12 that is 0.1.
            EXPECT_LT((inv - ref).norm() / ref.norm(), 1e-15 * cond * 100) << "cond " << cond << " case " << i;
        }
    }
    // A tiny leading pivot must not spoil the answer.
    Mat4 a;
    // Without a row exchange the first pivot would be 1e-17, and dividing by it would swamp the
    // other entries.
    a << 1e-17, 1, 0, 0, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3;
    Mat4 work = a, inv;
    ASSERT_EQ(MAT_Invert(4, work.data(), inv.data()), 1);
    EXPECT_LT((inv * a - Mat4::Identity()).norm(), 1e-15);
}

TEST(KernelMatrixTest, InvertRejectsSingularMatrices)
{
    Mat4 zeroColumn;
    // The second column is all zero, so the rank is at most 3.
    zeroColumn << 1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1;
    Mat4 inv;
    EXPECT_EQ(MAT_Invert(4, zeroColumn.data(), inv.data()), 0) << "zero column";
    Mat4 dependent;
    // The second row is twice the first.
    dependent << 1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0;
    EXPECT_EQ(MAT_Invert(4, dependent.data(), inv.data()), 0) << "dependent rows";
}

TEST(KernelMatrixTest, PseudoInverseMatchesEigenAndGivesLeastNormAnswers)
{
    std::mt19937 rng(3);
    // These spectra give ranks 4, 3, 2, 1 and 0; the last is the zero matrix, whose pseudo-inverse
    // is zero.
    const Vec4 spectra[] = {Vec4(2, 1, 0.5, 0.25), Vec4(1, 0.7, 0.2, 0), Vec4(1, 0.5, 0, 0), Vec4(3, 0, 0, 0),
                            Vec4(0, 0, 0, 0)};
    for (int s = 0; s < 5; ++s) {
        for (int i = 0; i < 40; ++i) {
            const Mat4 a = withSingularValues(rng, spectra[s]);
            Mat4 p;
            ASSERT_EQ(MAT_PseudoInverse4(a.data(), p.data()), 1);
            const Mat4 ref = a.completeOrthogonalDecomposition().pseudoInverse();
            EXPECT_LT((p - ref).norm(), 1e-9 * (1.0 + ref.norm())) << "spectrum " << s << " case " << i;
            // Least-norm least-squares solution: A⁺b is orthogonal to the null space.
            const Vec4 b = randomMatrix(rng).col(0);
            const Vec4 x = p * b, xr = ref * b;
            EXPECT_LT((x - xr).norm(), 1e-9 * (1.0 + xr.norm())) << "spectrum " << s << " case " << i;
        }
    }
}

TEST(KernelMatrixTest, Solve4PivotsOrFallsBackToPseudoInverse)
{
    std::mt19937 rng(4);
    for (double cond : {1.0, 1e6, 1e10}) {
        for (int i = 0; i < 50; ++i) {
            const Mat4 a = withSingularValues(rng, Vec4(1.0, 0.6, 0.3, 1.0 / cond));
            const Vec4 xTrue = randomMatrix(rng).col(1);
            const Vec4 b = a * xTrue;
            Vec4 x;
            ASSERT_EQ(MAT_Solve4(x.data(), b.data(), a.data()), 1) << cond;
            EXPECT_LT((x - xTrue).norm(), 1e-15 * cond * 100 * (1.0 + xTrue.norm())) << "cond " << conditionOf(a);
            Mat4 work = a;
            Vec4 y = b;
            // MAT_Solve4Pivot overwrites y with the solution, which is compared with MAT_Solve4's
            // x.
            ASSERT_EQ(MAT_Solve4Pivot(work.data(), y.data()), 1);
            EXPECT_LT((y - x).norm(), 1e-15 * cond * 100 * (1.0 + xTrue.norm()));
        }
    }
    // Rank 2: the answer is the least-norm least-squares one.
    const Mat4 a = withSingularValues(rng, Vec4(1.0, 0.5, 0.0, 0.0));
    const Vec4 b(1.0, -2.0, 0.5, 3.0);
    Mat4 work = a;
    Vec4 y = b;
    // Two zero singular values leave no usable pivot for complete pivoting, yet MAT_Solve4 still
    // returns 1 through its pseudo-inverse fallback.
    EXPECT_EQ(MAT_Solve4Pivot(work.data(), y.data()), 0) << "singular for complete pivoting";
    Vec4 x;
    ASSERT_EQ(MAT_Solve4(x.data(), b.data(), a.data()), 1);
    const Vec4 ref = a.completeOrthogonalDecomposition().solve(b);
    EXPECT_LT((x - ref).norm(), 1e-9);
    // Out of memory for the fallback.
    QV_MemFailAfter(0);
    EXPECT_EQ(MAT_Solve4(x.data(), b.data(), a.data()), -1);
    QV_MemFailAfter(-1);
    Mat4 p;
    QV_MemFailAfter(0);
    EXPECT_EQ(MAT_PseudoInverse4(a.data(), p.data()), 0);
    QV_MemFailAfter(-1);
}

// Complete pivoting written plainly: the first largest magnitude in row
// order, whole rows and columns swapped, rows whose factor is zero left as
// they are.
int plainSolve4Pivot(double* a, double* b)
{
    // col records the column swaps; the unknowns come out in pivoted order and are put back
    // through col at the end.
    int col[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        int pr = i, pc = i;
        // The strict > keeps the first largest magnitude in row order, which fixes the pivot when
        // magnitudes tie.
        for (int r = i; r < 4; ++r)
            for (int c = i; c < 4; ++c)
                if (std::fabs(a[r * 4 + c]) > std::fabs(a[pr * 4 + pc])) {
                    pr = r;
                    pc = c;
                }
        // A pivot counts as zero when adding it to 1.0 leaves 1.0; for example 1e-17 is rejected,
        // while 1e-15 is not.
        if (std::fabs(a[pr * 4 + pc]) + 1.0 == 1.0)
            return 0;
        for (int c = 0; c < 4; ++c)
            std::swap(a[i * 4 + c], a[pr * 4 + c]);
        std::swap(b[i], b[pr]);
        for (int r = 0; r < 4; ++r)
            std::swap(a[r * 4 + i], a[r * 4 + pc]);
        std::swap(col[i], col[pc]);
        for (int r = i + 1; r < 4; ++r) {
            const double f = a[r * 4 + i] / a[i * 4 + i];
            // Rows with a zero factor are skipped, so their entries keep their exact bits;
            // subtracting 0·row could still turn −0 into +0.
            if (f == 0.0)
                continue;
            for (int c = i; c < 4; ++c)
                a[r * 4 + c] -= f * a[i * 4 + c];
            b[r] -= f * b[i];
        }
    }
    double y[4];
    // Back substitution on the upper-triangular system gives y in pivoted column order.
    for (int i = 3; i >= 0; --i) {
        double s = b[i];
        for (int c = i + 1; c < 4; ++c)
            s -= a[i * 4 + c] * y[c];
        y[i] = s / a[i * 4 + i];
    }
    for (int i = 0; i < 4; ++i)
        b[col[i]] = y[i];
    return 1;
}

// The corrector's Newton steps must not change with the speed of the solve:
// its answers are compared bit for bit with the plain elimination's (and,
// for systems solved where they are built, with MAT_Solve4's), on
// systems with equal magnitudes (the pivot order decides the bits), signed
// zeros, singular ones and the corrector's shape (three rows of partials, a
// row fixing one parameter).
TEST(KernelMatrixTest, Solve4PivotGivesThePlainEliminationsBits)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    const double few[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, 3.0};
    std::uniform_int_distribution<int> pick(0, 7);
    // Kind 0 draws uniform values; kind 1 draws from few, giving ties and signed zeros; otherwise
    // half the draws come from few and half are uniform.
    auto entry = [&](int kind) {
        switch (kind) {
        case 0:
            return u(rng);
        case 1:
            return few[pick(rng)];
        default:
            return pick(rng) < 4 ? few[pick(rng)] : u(rng);
        }
    };
    const char* kinds[] = {"random", "few values", "mixed", "fixed parameter row"};
    for (int kind = 0; kind < 4; ++kind) {
        long solved = 0;
        for (int i = 0; i < 20000; ++i) {
            double a[16], b[4];
            for (double& x : a)
                x = entry(kind == 3 ? 2 : kind);
            for (double& x : b)
                x = entry(kind == 3 ? 2 : kind);
            // The corrector's shape: the last row is a unit row fixing the parameter i % 4.
            if (kind == 3)
                for (int c = 0; c < 4; ++c)
                    a[12 + c] = c == i % 4 ? 1.0 : 0.0;
            // Solved where it is built, the system gives MAT_Solve4's answer,
            // the pseudo-inverse's included; it is built again only for that.
            double viaCopy[4], built[4];
            int builds = 0;
            const int copied = MAT_Solve4(viaCopy, b, a);
            ASSERT_EQ(MAT_Solve4Built(built,
                                      [&](double* to, double* rhs) {
                                          ++builds;
                                          std::memcpy(to, a, sizeof a);
                                          std::memcpy(rhs, b, sizeof b);
                                      }),
                      copied)
                << kinds[kind] << " case " << i;
            // Bits are compared only when MAT_Solve4 reports a solution.
            if (copied == 1) {
                ASSERT_EQ(std::memcmp(built, viaCopy, sizeof built), 0) << kinds[kind] << " case " << i;
            }
            double ra[16], rb[4], x[4];
            std::memcpy(ra, a, sizeof a);
            std::memcpy(rb, b, sizeof b);
            const int plain = plainSolve4Pivot(ra, rb);
            // One build when the plain elimination succeeds, two when it finds the system
            // singular. This ties MAT_Solve4Built's fallback to the same singularity test.
            EXPECT_EQ(builds, plain == 1 ? 1 : 2) << kinds[kind] << " case " << i;
            std::memcpy(x, b, sizeof b);
            // The return code must match too, so both routines must treat the same systems as
            // singular.
            ASSERT_EQ(MAT_Solve4Pivot(a, x), plain) << kinds[kind] << " case " << i;
            if (plain == 1) {
                ++solved;
                // memcmp compares bits, so even +0 against −0 fails.
                ASSERT_EQ(std::memcmp(x, rb, sizeof x), 0) << kinds[kind] << " case " << i;
            }
        }
        // Over 1000 solvable systems per kind keep the bit comparison from passing vacuously.
        EXPECT_GT(solved, 1000) << kinds[kind];
    }
}

} // namespace
