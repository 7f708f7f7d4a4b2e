/*
 * Holds the base relief shape: a segment between two discs (x, y, radius) with the data the sweeps
 * read, and the shared row helpers. SetParam stores the profile parameters and resets maxSpan, so
 * SetMaxSpan must come after it. SetCAxis must come after both, because it reads maxSpan and the
 * virtual CalcHScale when it derives the per-end scales, the clip point, the outer tangents and
 * the update box. The double overload of SetCAxis first rejects a segment already stored in either
 * direction, using a hash of start cells. HullRowSpan, ForRows and ScaledFoot serve the row-by-row
 * stamping, and the base CalcHeight forms raise nothing.
 */
#include "geometry/relief/RlfShape.h"

#include "framework/numerak/Equation.h"
#include "framework/numerak/Point2D.h"
#include "geometry/relief/RlfConst.h"
#include "geometry/relief/RlfSweep.h"
#include "geometry/shapes2d/GeLine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include <omp.h>

using namespace rlf;

namespace {

// Cells of the line index: twice the end tolerance, so the cell of a point and its
// eight neighbours hold every start within the tolerance.
constexpr double kLineCell = 2.0 * kLineEndTol;
// Bounds the cell number so the cast to int64 stays in range for huge or infinite coordinates.
constexpr double kMaxCell = 1 << 30;

std::int64_t CellOf(double v)
{
    // Floor, not truncation, so negative coordinates fall into their own cells: with a cell of 2
    // units, v = -0.5 gives cell -1 and v = 3 gives cell 1.
    const double c = std::floor(v / kLineCell);
    return static_cast<std::int64_t>(std::clamp(c, -kMaxCell, kMaxCell));
}

std::uint64_t CellKey(std::int64_t cx, std::int64_t cy)
{
    // Within the clamp, cx fills the high word and cy's low 32 bits fill the low word, so distinct
    // pairs give distinct keys: (-1, 2) gives 0xffffffff00000002.
    return (static_cast<std::uint64_t>(cx) << 32) ^ (static_cast<std::uint64_t>(cy) & 0xffffffffu);
}

// Grid index of a coordinate, clamped to [0, n - 1] before it becomes an int.
int ClampIndex(double v, int n)
{
    if (!(v > 0.0)) return 0;  // also NaN
    const double top = n - 1;
    // Truncates a positive value: with n = 10, v = 3.9 gives 3 and v = 12.7 gives 9.
    return v >= top ? n - 1 : static_cast<int>(v);
}

}  // namespace

namespace rlf {

// The x range where the row at y meets the convex hull of the discs (a, ra) and (b, rb)
// (both discs and the band between their outer tangents); false when it misses.
bool HullRowSpan(const float* a, double ra, const float* b, double rb, double y, double& x0, double& x1)
{
    // The span starts inverted, so it only becomes valid once some chord or edge is taken.
    x0 = 1e300;
    x1 = -1e300;
    auto take = [&](double x) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
    };
    const double r[2] = {ra, rb};
    for (int e = 0; e < 2; ++e) {
        const float* c = e == 0 ? a : b;
        const double dy = y - c[1];
        // A disc meets the row in a chord of half-width sqrt(r² - dy²) only when the row is within
        // its radius.
        if (std::fabs(dy) <= r[e]) {
            const double half = std::sqrt(r[e] * r[e] - dy * dy);
            take(c[0] - half);
            take(c[0] + half);
        }
    }
    // Outer tangents: unit normals n = u·cos + u⊥·(±sin) with cos = (ra - rb) / len touch
    // (a + ra·n) and (b + rb·n); none when one disc holds the other.
    const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], len = std::hypot(ux, uy);
    // Two outer tangents exist only when the centres are farther apart than the radius difference.
    if (len > std::fabs(ra - rb)) {
        // The max keeps rounding from giving a negative value under the square root.
        const double c = (ra - rb) / len, s = std::sqrt(std::max(0.0, 1.0 - c * c));
        const double ex = ux / len, ey = uy / len;
        double corner[4][2];
        for (int k = 0; k < 2; ++k) {
            const double sg = k == 0 ? s : -s;
            const double nx = ex * c - ey * sg, ny = ey * c + ex * sg;
            // The corners are ordered a+, b+, b-, a-, so each edge k to k+1 follows the
            // quadrilateral around: two tangent segments and two chords across the discs.
            const int i = k == 0 ? 0 : 3, j = k == 0 ? 1 : 2;
            corner[i][0] = a[0] + ra * nx;
            corner[i][1] = a[1] + ra * ny;
            corner[j][0] = b[0] + rb * nx;
            corner[j][1] = b[1] + rb * ny;
        }
        for (int k = 0; k < 4; ++k) {
            const double* p = corner[k];
            const double* q = corner[(k + 1) % 4];
            // Skips edges lying wholly above or below the row; a product of zero means an end is
            // on the row.
            if ((p[1] - y) * (q[1] - y) > 0.0) continue;
            if (p[1] == q[1]) {
                take(p[0]);
                take(q[0]);
            } else {
                // Linear interpolation along the edge: p = (0, 0), q = (4, 2) and y = 1 give x =
                // 2.
                take(p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]));
            }
        }
    }
    return x0 <= x1;
}

// Calls row(context, j) once for each j from j0 to j1, possibly on several threads, so row must be
// callable concurrently on different rows.
void ForRows(int j0, int j1, bool parallel, void* context, void (*row)(void*, int))
{
    if (j1 < j0) return;
    // Rows a thread takes at a time: few enough to share the rows out evenly.
    constexpr int kChunk = 8;
    // For example, rows 0 to 20 make 20 / 8 + 1 = 3 chunks.
    const int chunks = (j1 - j0) / kChunk + 1;
    // Inside an OpenMP region the rows run serially. There are never more threads than chunks, so
    // each thread can get work.
    const int threads = parallel && !omp_in_parallel() ? std::min(omp_get_max_threads(), chunks) : 1;
    if (threads <= 1) {
        for (int j = j0; j <= j1; ++j) row(context, j);
        return;
    }
    std::atomic<int> next{j0};
    const auto work = [&] {
        for (;;) {
            // Each claim takes the next eight rows; relaxed order suffices because only the claim
            // itself must be unique, and join orders the results.
            const int first = next.fetch_add(kChunk, std::memory_order_relaxed);
            if (first > j1) return;
            const int last = std::min(j1, first + kChunk - 1);
            for (int j = first; j <= last; ++j) row(context, j);
        }
    };
    std::vector<std::thread> team;
    team.reserve(static_cast<size_t>(threads - 1));
    try {
        for (int t = 1; t < threads; ++t) team.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the rows are shared among those that started.
    }
    // The calling thread also works, so only threads - 1 threads are started.
    work();
    // Joined before returning, so context stays valid for every call of row.
    for (std::thread& t : team) t.join();
}

}  // namespace rlf

CRlfShape::CRlfShape()
    : paramA(0.0f), height(0.0f), angle(0.0f), paramC(0.0f), maxSpan(kDefaultSpan), mode(0),
      skeletonMode(1), minWidth(kMinWidth), node0{}, node1{}, clip{}, axis{}, tail{},
      tangentPoint{}, tangentDir{}, topHeight(0.0f), sinAngle(0.0f), cosAngle(1.0f),
      tanAngle(0.0f), updateBox{}, axisFlags(0), lines(10)
{
}

// The segment list starts empty and the duplicate index is not copied, so a copy knows no earlier
// segments and its destructor frees only segments it adds itself.
CRlfShape::CRlfShape(const CRlfShape& o)
    : paramA(o.paramA), height(o.height), angle(o.angle), paramC(o.paramC), maxSpan(o.maxSpan),
      mode(o.mode), skeletonMode(o.skeletonMode), minWidth(o.minWidth), topHeight(o.topHeight),
      sinAngle(o.sinAngle), cosAngle(o.cosAngle), tanAngle(o.tanAngle), axisFlags(o.axisFlags),
      lines(10)
{
    std::copy(std::begin(o.node0), std::end(o.node0), node0);
    std::copy(std::begin(o.node1), std::end(o.node1), node1);
    std::copy(std::begin(o.clip), std::end(o.clip), clip);
    std::copy(std::begin(o.axis), std::end(o.axis), axis);
    std::copy(std::begin(o.tail), std::end(o.tail), tail);
    // tangentPoint is 2×2 and tangentDir is 2×3, hence 4 and 6 floats.
    std::copy(&o.tangentPoint[0][0], &o.tangentPoint[0][0] + 4, &tangentPoint[0][0]);
    std::copy(&o.tangentDir[0][0], &o.tangentDir[0][0] + 6, &tangentDir[0][0]);
    std::copy(std::begin(o.updateBox), std::end(o.updateBox), updateBox);
}

// The base has no profile to copy; the profile subclasses return copies of themselves.
CRlfShape* CRlfShape::CloneProfile() const { return nullptr; }

CRlfShape::~CRlfShape()
{
    // The shape owns each CGeLine that SetCAxis(double*) added.
    POSITION pos = lines.GetHeadPosition();
    while (pos) delete lines.GetNext(pos);
    lines.RemoveAll();
}

void CRlfShape::SetParam(float a, float h, int m, float ang, float c)
{
    paramA = a;
    height = h;
    mode = m;
    angle = ang;
    paramC = c;
    // The trigonometric values are cached for the profile code.
    sinAngle = std::sin(ang);
    cosAngle = std::cos(ang);
    tanAngle = std::tan(ang);
    maxSpan = kDefaultSpan;
}

// Keeps the span at least kMinSpan.
void CRlfShape::SetMaxSpan(float s) { maxSpan = std::max(s, kMinSpan); }

int CRlfShape::SetCAxis(double* p, double* q)
{
    // Returns 0 for a segment already stored, in either direction within the tolerance. The lookup
    // runs before IndexLine, so a segment never matches itself.
    if (FindLine(p, q)) return 0;
    lines.AddTail(new CGeLine(p, q));
    IndexLine(p, q);
    float fp[3] = {float(p[0]), float(p[1]), float(p[2])};
    float fq[3] = {float(q[0]), float(q[1]), float(q[2])};
    SetCAxis(fp, fq);
    return 1;
}

void CRlfShape::SetCAxis(float* p, float* q)
{
    axisFlags = 0;
    const float* a = p;
    const float* b = q;
    // Puts the wider disc in node0. Flag 8 marks that the ends were swapped, which includes equal
    // radii: p radius 3 and q radius 5 give node0 = q.
    if (!(q[2] < p[2])) {
        std::swap(a, b);
        axisFlags |= 8;
    }
    for (int i = 0; i < 3; ++i) {
        node0[i] = a[i];
        node1[i] = b[i];
    }
    node0[3] = CalcHScale(node0[2]);
    node1[3] = CalcHScale(node1[2]);
    // A near-zero end radius borrows node0's scale.
    if (node1[2] < kSpanSlack) node1[3] = node0[3];

    // Built from p and q directly, so the box does not depend on the swap.
    updateBox[0] = std::min(p[0] - p[2], q[0] - q[2]);
    updateBox[1] = std::min(p[1] - p[2], q[1] - q[2]);
    updateBox[2] = std::max(p[0] + p[2], q[0] + q[2]);
    updateBox[3] = std::max(p[1] + p[2], q[1] + q[2]);

    // axis runs from node0 to node1, so axis[2] = w1 - w0 is not positive.
    for (int i = 0; i < 3; ++i) axis[i] = node1[i] - node0[i];
    axis[3] = 0.0f;

    const float w0 = node0[2], w1 = node1[2], m = maxSpan;
    // Flag 1 marks ends nearly coinciding in the plane, which has no direction to sweep along.
    if (std::fabs(axis[0]) + std::fabs(axis[1]) < kDegenerateAxis) {
        axisFlags |= 1;
        std::copy(node0, node0 + 3, clip);
        clip[3] = 0.0f;
    } else if (w0 < m + kSpanSlack) {
        axisFlags |= 2;
        std::copy(node0, node0 + 3, clip);
        clip[3] = 0.0f;
    } else if (w1 > m - kSpanSlack) {
        axisFlags |= 4;
        std::copy(node1, node1 + 3, clip);
        clip[3] = 1.0f;
    } else {
        axisFlags |= 2 | 4;
        // t is where the radius equals the span: w0 = 10, w1 = 2 and m = 4 give t = (4 - 10) / -8
        // = 0.75, a radius of 4.
        const float t = (m - w0) / axis[2];
        for (int i = 0; i < 3; ++i) clip[i] = node0[i] + t * axis[i];
        clip[3] = t;
    }
    for (int i = 0; i < 3; ++i) tail[i] = node1[i] - clip[i];

    // Without two outer tangents (degenerate, or one circle inside the other) the
    // tangent data are cleared so that no sweep reads a previous segment's.
    for (int k = 0; k < 2; ++k) {
        tangentPoint[k][0] = node0[0];
        tangentPoint[k][1] = node0[1];
        tangentDir[k][0] = tangentDir[k][1] = tangentDir[k][2] = 0.0f;
    }
    if (axisFlags & 1) return;
    double theta[2];
    // Tangents are set only when two angles come back; otherwise the cleared data stay.
    if (EQU_SolExpoEquation(axis[0], axis[1], -axis[2], theta) != 2) return;
    for (int k = 0; k < 2; ++k) {
        const float c = float(std::cos(theta[k])), s = float(std::sin(theta[k]));
        tangentPoint[k][0] = node0[0] + w0 * c;
        tangentPoint[k][1] = node0[1] + w0 * s;
        // The direction from node0's touch point to node1's, node1 + w1·n - (node0 + w0·n), is
        // axis + axis[2]·n.
        tangentDir[k][0] = axis[0] + axis[2] * c;
        tangentDir[k][1] = axis[1] + axis[2] * s;
        // The squared length divides the projection of a point onto the tangent, giving the foot
        // parameter of 0 at node0's touch point and 1 at node1's.
        tangentDir[k][2] = tangentDir[k][0] * tangentDir[k][0] + tangentDir[k][1] * tangentDir[k][1];
    }
}

int CRlfShape::CalcHeight(int flags, float x, float y, float& h, float&) const
{
    // The extra output is neither read nor written.
    return CalcHeight(flags, x, y, h);
}

// The base profile raises nothing.
int CRlfShape::CalcHeight(int, float, float, float&) const { return 0; }

int CRlfShape::CalcHeight(const float* node, float x, float y, float& h, float&) const
{
    return CalcHeight(node, x, y, h);
}

int CRlfShape::CalcHeight(const float*, float, float, float&) const { return 0; }

int CRlfShape::CalcHeightEx(const float*, const float*, float, float, float&, float&) const
{
    return 0;
}

void CRlfShape::GetUpdateBox(const CTGrid<float>* grid, int (*box)[2]) const
{
    const double ox = grid->origin[0], oy = grid->origin[1];
    const double dx = grid->dx, dy = grid->dy;
    // Floor and ceil cover partly touched cells: an origin of 0, dx = 1 and x from 2.3 to 5.1 give
    // columns 2 to 6.
    box[0][0] = ClampIndex(std::floor((updateBox[0] - ox) / dx), grid->nx);
    box[1][0] = ClampIndex(std::ceil((updateBox[2] - ox) / dx), grid->nx);
    box[0][1] = ClampIndex(std::floor((updateBox[1] - oy) / dy), grid->ny);
    box[1][1] = ClampIndex(std::ceil((updateBox[3] - oy) / dy), grid->ny);
    // An empty grid: nothing to visit.
    if (grid->nx <= 0) box[1][0] = -1;
    if (grid->ny <= 0) box[1][1] = -1;
}

void CRlfShape::UpdateGrid(int flags, CTGrid<float>* grid) const
{
    // One virtual CalcHeight per node; subclasses may override UpdateGrid with faster loops.
    StampRows(*this, grid, false, [&](float* row, const float* xs, float y, int i0, int i1) {
        for (int i = i0; i <= i1; ++i) CalcHeight(flags, xs[i], y, row[i]);
    });
}

int CRlfShape::FindLine(const double* p, const double* q) const
{
    return MatchesFrom(p, q) || MatchesFrom(q, p) ? 1 : 0;
}

// A stored segment starting within the tolerance of a and ending within it of b.
bool CRlfShape::MatchesFrom(const double* a, const double* b) const
{
    const std::int64_t cx = CellOf(a[0]), cy = CellOf(a[1]);
    for (std::int64_t i = cx - 1; i <= cx + 1; ++i) {
        for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
            const auto it = byStart_.find(CellKey(i, j));
            if (it == byStart_.end()) continue;
            for (int n : it->second) {
                const StoredLine& s = stored_[n];
                // Both ends must match, start to start and end to end.
                if (P2D_AbsDist(a, s.p) <= kLineEndTol && P2D_AbsDist(b, s.q) <= kLineEndTol)
                    return true;
            }
        }
    }
    return false;
}

void CRlfShape::IndexLine(const double* p, const double* q)
{
    // A segment with a non-finite end never matches: keep it out of the index.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(q[0]) || !std::isfinite(q[1]))
        return;
    stored_.push_back({{p[0], p[1]}, {q[0], q[1]}});
    // Only the start cell is indexed; MatchesFrom searches its eight neighbours as well.
    byStart_[CellKey(CellOf(p[0]), CellOf(p[1]))].push_back(int(stored_.size() - 1));
}

// ---------------------------------------------------------------------------
// Angle-family pieces

void CRlfShape::SetAngleSpan()
{
    // In modes 1 and 3 the angle follows from height and span: a height of 2 and a span of 4 give
    // tan = 0.5. In modes 2 and 4 the span follows from the angle: a height of 2 and tan = 0.5
    // give a span of 4.
    if (mode == 1 || mode == 3) {
        tanAngle = height / maxSpan;
        angle = std::atan(tanAngle);
        sinAngle = std::sin(angle);
        cosAngle = std::cos(angle);
    } else if (mode == 2 || mode == 4) {
        // A flat profile has no span; it never reaches the height.
        maxSpan = tanAngle != 0.0f ? height / tanAngle : kNoSpan;
        if (!std::isfinite(maxSpan)) maxSpan = kNoSpan;
    }
}

float CRlfShape::AngleHScale(float w) const
{
    // Only modes 3 and 4 scale, and only for widths above minWidth.
    if ((mode != 3 && mode != 4) || !(w > minWidth)) return 1.0f;
    const float den = w * tanAngle;
    if (den == 0.0f) return 1.0f;
    // The scale makes the full-width inset reach the height, w·tan·s = height: a height of 2, tan
    // = 0.5 and w = 8 give s = 0.5. Mode 3 keeps 0.5, while mode 4 raises it to 1.
    const float s = height / den;
    if (!std::isfinite(s)) return 1.0f;
    return mode == 4 ? std::max(1.0f, s) : s;
}

float CRlfShape::AngleTopHeight() const
{
    // The highest value node0's disc can give: the full height when its radius exceeds the span,
    // otherwise the scaled inset at its centre.
    return maxSpan < node0[2] ? height : node0[2] * tanAngle * node0[3];
}

float SignedLineDistance(const float* p, const float* q, const float* d)
{
    // The result is the distance of p from the line through q along d, positive on the left of d:
    // d = (1, 0), q = (0, 0) and p = (3, 2) give 2.
    const float len = std::hypot(d[0], d[1]);
    // A direction too short to define a line falls back to P2F_Dist between p and q.
    if (len < kMinDirection) return P2F_Dist(p, q);
    return (-d[1] * (p[0] - q[0]) + (p[1] - q[1]) * d[0]) / len;
}

// ---------------------------------------------------------------------------
// Sweep pieces

namespace rlf {

bool ScaledFoot(const CRlfShape& sh, const float* A, const float* V, float x, float y, double& f)
{
    // Needs positive scales at both ends, since their inverses are taken.
    if (!(sh.node0[3] > 0.0f) || !(sh.node1[3] > 0.0f)) return false;
    const double i0 = 1.0 / sh.node0[3];
    const double j = 1.0 / sh.node1[3] - i0;
    const double Dx = double(x) - A[0], Dy = double(y) - A[1];
    const double Q = double(V[0]) * Dx + double(V[1]) * Dy;
    // With equal end scales j = 0, so f = Q / |V|², the plain projection of the point onto V from
    // A.
    const double R = (double(V[0]) * V[0] + double(V[1]) * V[1]) * i0 + Q * j;
    const double T = (Dx * Dx + Dy * Dy) * j + i0 * Q;
    // A denominator near zero or a non-finite f gives no foot.
    if (!(std::fabs(R) > kFootDenominator)) return false;
    f = T / R;
    return std::isfinite(f);
}

}  // namespace rlf
