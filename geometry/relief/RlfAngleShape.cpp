#include "geometry/relief/RlfAngleShape.h"

#include "geometry/relief/RlfConst.h"
#include "geometry/relief/RlfSweep.h"
#include "geometry/relief/VectorLanes.h"

#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

using namespace rlf;

void CRlfAngleShape::SetParam(float a, float h, int m, float ang, float c)
{
    CRlfShape::SetParam(a, h, m, ang, c);
    maxSpan = kNoSpan;
}

void CRlfAngleShape::SetMaxSpan(float s)
{
    CRlfShape::SetMaxSpan(s);
    SetAngleSpan();
}

void CRlfAngleShape::SetCAxis(float* p, float* q)
{
    CRlfShape::SetCAxis(p, q);
    topHeight = AngleTopHeight();
}

float CRlfAngleShape::CalcHScale(float w) const { return AngleHScale(w); }

bool CRlfAngleShape::IsZeroProfile() const
{
    return height == 0.0f || tanAngle == 0.0f || !std::isfinite(height) || !std::isfinite(tanAngle);
}

namespace {

// The node form once the profile is known not to be zero.
inline int RaiseByNode(const CRlfAngleShape& sh, const float* node, float x, float y, float& h)
{
    const float dx = x - node[0], dy = y - node[1];
    const double d2 = double(dx) * dx + double(dy) * dy;
    // At or beyond the radius (node[2]² is exact in double, and the square root and
    // its rounding to float are monotonic) the inset cannot be positive.
    if (d2 >= double(node[2]) * node[2]) return 0;
    const float d = float(std::sqrt(d2));
    const float m = node[2] - d;
    if (!(m > 0.0f)) return 0;
    const float hp = m >= sh.maxSpan ? sh.height : m * sh.tanAngle * node[3];
    if (!(h < hp)) return 0;
    h = hp;
    return 1;
}

}  // namespace

int CRlfAngleShape::CalcHeight(const float* node, float x, float y, float& h) const
{
    if (IsZeroProfile()) return 0;
    return RaiseByNode(*this, node, x, y, h);
}

namespace {

// CalcHeight of the index form once the profile is known not to be zero.
inline int RaiseBySweep(const CRlfAngleShape& sh, int flags, float x, float y, float& h)
{
    if (sh.topHeight <= h) return 0;
    auto node = [&](const float* n) { return RaiseByNode(sh, n, x, y, h); };
    auto foot = [&](const float* n, int, float) { return RaiseByNode(sh, n, x, y, h); };
    return AngleSweep(sh, flags, x, y, node, foot);
}

#if defined(__SSE2__)
// Four nodes of a row at a time with SSE2: every lane does the float and double
// operations of RaiseByNode in the same order, so the answers are the same bits.
struct Lanes {
    __m128 x, y, h, live;
};

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// RaiseByNode on four lanes for the discs (nx, ny, r, s) where `ask` is set. Lanes that
// are not asked, not live or outside their disc are left alone, so when no lane is left
// the square roots are not taken.
inline void RaiseLanes(const CRlfAngleShape& sh, Lanes& l, __m128 ask, __m128 nx, __m128 ny, __m128 r, __m128 s)
{
    __m128 take = _mm_and_ps(ask, l.live);
    if (!_mm_movemask_ps(take)) return;
    const __m128 dx = _mm_sub_ps(l.x, nx), dy = _mm_sub_ps(l.y, ny);
    const __m128d dxl = _mm_cvtps_pd(dx), dxh = _mm_cvtps_pd(_mm_movehl_ps(dx, dx));
    const __m128d dyl = _mm_cvtps_pd(dy), dyh = _mm_cvtps_pd(_mm_movehl_ps(dy, dy));
    const __m128d rl = _mm_cvtps_pd(r), rh = _mm_cvtps_pd(_mm_movehl_ps(r, r));
    const __m128d d2l = _mm_add_pd(_mm_mul_pd(dxl, dxl), _mm_mul_pd(dyl, dyl));
    const __m128d d2h = _mm_add_pd(_mm_mul_pd(dxh, dxh), _mm_mul_pd(dyh, dyh));
    const __m128 within = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(d2l, _mm_mul_pd(rl, rl))),
                                         _mm_castpd_ps(_mm_cmplt_pd(d2h, _mm_mul_pd(rh, rh))), _MM_SHUFFLE(2, 0, 2, 0));
    take = _mm_and_ps(take, within);
    if (!_mm_movemask_ps(take)) return;
    const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(d2l)), _mm_cvtpd_ps(_mm_sqrt_pd(d2h)));
    const __m128 m = _mm_sub_ps(r, d);
    const __m128 hp = Select(_mm_cmpge_ps(m, _mm_set1_ps(sh.maxSpan)), _mm_set1_ps(sh.height),
                             _mm_mul_ps(_mm_mul_ps(m, _mm_set1_ps(sh.tanAngle)), s));
    take = _mm_and_ps(take, _mm_and_ps(_mm_cmpgt_ps(m, _mm_setzero_ps()), _mm_cmplt_ps(l.h, hp)));
    l.h = Select(take, hp, l.h);
}

// An end disc reaches no node of the row at y when its radius is not positive or the
// row lies a radius or more from its centre: the squared distance of every node is at
// least the row's (the double sums are monotonic), so no lane is ever within.
inline bool DiscMissesRow(const float* end, float y)
{
    if (!(end[2] > 0.0f)) return true;
    const double dy = double(y - end[1]), r = end[2];
    return dy * dy >= r * r;
}

// What a row of the sweep needs besides its nodes: the end discs in the order of the
// flags and whether each can reach the row, and the y part of each tangent foot.
struct RowSetup {
    const float* ends[2];
    bool askEnd[2];
    bool anyEnd;
    float footY[2];
};

RowSetup SetUpRow(const CRlfAngleShape& sh, int flags, float y)
{
    RowSetup r;
    const bool swapped = (sh.axisFlags & 8) != 0;
    r.ends[0] = swapped ? sh.node1 : sh.node0;
    r.ends[1] = swapped ? sh.node0 : sh.node1;
    for (int e = 0; e < 2; ++e) r.askEnd[e] = (flags & (1 << e)) && !DiscMissesRow(r.ends[e], y);
    r.anyEnd = r.askEnd[0] || r.askEnd[1];
    for (int k = 0; k < 2; ++k) r.footY[k] = (y - sh.tangentPoint[k][1]) * sh.tangentDir[k][1];
    return r;
}

// RaiseLanes and the row on eight lanes where the processor has AVX2 (without FMA, so
// that every product is rounded as in RaiseByNode).
#define WIDE_LANES __attribute__((target("avx2")))

struct WideLanes {
    __m256 x, y, h, live;
};

WIDE_LANES inline void RaiseWide(const CRlfAngleShape& sh, WideLanes& l, __m256 ask, __m256 nx, __m256 ny, __m256 r,
                                 __m256 s)
{
    __m256 take = _mm256_and_ps(ask, l.live);
    const int asked = _mm256_movemask_ps(take);
    if (!asked) return;
    const __m256 dx = _mm256_sub_ps(l.x, nx), dy = _mm256_sub_ps(l.y, ny);
    const __m256d dxl = _mm256_cvtps_pd(_mm256_castps256_ps128(dx)), dxh = _mm256_cvtps_pd(_mm256_extractf128_ps(dx, 1));
    const __m256d dyl = _mm256_cvtps_pd(_mm256_castps256_ps128(dy)), dyh = _mm256_cvtps_pd(_mm256_extractf128_ps(dy, 1));
    const __m256d rl = _mm256_cvtps_pd(_mm256_castps256_ps128(r)), rh = _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1));
    const __m256d d2l = _mm256_add_pd(_mm256_mul_pd(dxl, dxl), _mm256_mul_pd(dyl, dyl));
    const __m256d d2h = _mm256_add_pd(_mm256_mul_pd(dxh, dxh), _mm256_mul_pd(dyh, dyh));
    // A lane outside its disc has a distance of at least its radius, so its inset is not
    // positive: the test only spares the square roots.
    const int within = _mm256_movemask_pd(_mm256_cmp_pd(d2l, _mm256_mul_pd(rl, rl), _CMP_LT_OQ)) |
                       _mm256_movemask_pd(_mm256_cmp_pd(d2h, _mm256_mul_pd(rh, rh), _CMP_LT_OQ)) << 4;
    if (!(asked & within)) return;
    const __m256 d = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sqrt_pd(d2h)), _mm256_cvtpd_ps(_mm256_sqrt_pd(d2l)));
    const __m256 m = _mm256_sub_ps(r, d);
    const __m256 hp = _mm256_blendv_ps(_mm256_mul_ps(_mm256_mul_ps(m, _mm256_set1_ps(sh.tanAngle)), s),
                                       _mm256_set1_ps(sh.height), _mm256_cmp_ps(m, _mm256_set1_ps(sh.maxSpan), _CMP_GE_OQ));
    take = _mm256_and_ps(take, _mm256_and_ps(_mm256_cmp_ps(m, _mm256_setzero_ps(), _CMP_GT_OQ),
                                             _mm256_cmp_ps(l.h, hp, _CMP_LT_OQ)));
    l.h = _mm256_blendv_ps(l.h, hp, take);
}

// The row eight nodes at a time from i0; returns the first node not done.
WIDE_LANES int SweepRowWide(const CRlfAngleShape& sh, const RowSetup& rs, float* row, const float* xs, float y, int i0,
                            int i1)
{
    const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1)), none = _mm256_setzero_ps();
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), top = _mm256_set1_ps(sh.topHeight);
    const __m256 s0 = _mm256_set1_ps(sh.node0[3]);
    int i = i0;
    for (; i + 7 <= i1; i += 8) {
        WideLanes l{_mm256_loadu_ps(xs + i), _mm256_set1_ps(y), _mm256_loadu_ps(row + i), zero};
        l.live = _mm256_cmp_ps(top, l.h, _CMP_NLE_UQ);
        if (!_mm256_movemask_ps(l.live)) continue;
        for (int k = 0; k < 2; ++k) {
            const __m256 f = _mm256_div_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(l.x, _mm256_set1_ps(sh.tangentPoint[k][0])),
                                            _mm256_set1_ps(sh.tangentDir[k][0])),
                              _mm256_set1_ps(rs.footY[k])),
                _mm256_set1_ps(sh.tangentDir[k][2]));
            const __m256 ask = _mm256_and_ps(_mm256_cmp_ps(f, zero, _CMP_GE_OQ), _mm256_cmp_ps(f, one, _CMP_LE_OQ));
            if (!_mm256_movemask_ps(ask)) continue;
            RaiseWide(sh, l, ask, _mm256_add_ps(_mm256_set1_ps(sh.node0[0]), _mm256_mul_ps(f, _mm256_set1_ps(sh.axis[0]))),
                      _mm256_add_ps(_mm256_set1_ps(sh.node0[1]), _mm256_mul_ps(f, _mm256_set1_ps(sh.axis[1]))),
                      _mm256_add_ps(_mm256_set1_ps(sh.node0[2]), _mm256_mul_ps(f, _mm256_set1_ps(sh.axis[2]))), s0);
        }
        if (rs.anyEnd)
            for (int e = 0; e < 2; ++e)
                RaiseWide(sh, l, rs.askEnd[e] ? all : none, _mm256_set1_ps(rs.ends[e][0]), _mm256_set1_ps(rs.ends[e][1]),
                          _mm256_set1_ps(rs.ends[e][2]), _mm256_set1_ps(rs.ends[e][3]));
        _mm256_storeu_ps(row + i, l.h);
    }
    return i;
}

// RaiseBySweep of modes 1 and 2 on a segment with both outer tangents, along a row: the
// same feet and discs, eight or four nodes at a time. Each disc only raises, to its own
// answer, so the order in which they are looked at does not change the result.
void SweepRow(const CRlfAngleShape& sh, int flags, bool wide, float* row, const float* xs, float y, int i0, int i1)
{
    const RowSetup rs = SetUpRow(sh, flags, y);
    int i = wide ? SweepRowWide(sh, rs, row, xs, y, i0, i1) : i0;
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1)), none = _mm_setzero_ps();
    const __m128 askEnd[2] = {rs.askEnd[0] ? all : none, rs.askEnd[1] ? all : none};
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), top = _mm_set1_ps(sh.topHeight);
    const __m128 s0 = _mm_set1_ps(sh.node0[3]);
    __m128 foot[2][2], footY[2];
    for (int k = 0; k < 2; ++k) {
        foot[k][0] = _mm_set1_ps(sh.tangentPoint[k][0]);
        foot[k][1] = _mm_set1_ps(sh.tangentDir[k][0]);
        footY[k] = _mm_set1_ps(rs.footY[k]);
    }
    for (; i + 3 <= i1; i += 4) {
        Lanes l{_mm_loadu_ps(xs + i), _mm_set1_ps(y), _mm_loadu_ps(row + i), zero};
        l.live = _mm_cmpnle_ps(top, l.h);
        if (!_mm_movemask_ps(l.live)) continue;
        for (int k = 0; k < 2; ++k) {
            const __m128 f = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(l.x, foot[k][0]), foot[k][1]), footY[k]),
                                        _mm_set1_ps(sh.tangentDir[k][2]));
            const __m128 ask = _mm_and_ps(_mm_cmpge_ps(f, zero), _mm_cmple_ps(f, one));
            if (!_mm_movemask_ps(ask)) continue;
            RaiseLanes(sh, l, ask, _mm_add_ps(_mm_set1_ps(sh.node0[0]), _mm_mul_ps(f, _mm_set1_ps(sh.axis[0]))),
                       _mm_add_ps(_mm_set1_ps(sh.node0[1]), _mm_mul_ps(f, _mm_set1_ps(sh.axis[1]))),
                       _mm_add_ps(_mm_set1_ps(sh.node0[2]), _mm_mul_ps(f, _mm_set1_ps(sh.axis[2]))), s0);
        }
        if (rs.anyEnd)
            for (int e = 0; e < 2; ++e)
                RaiseLanes(sh, l, askEnd[e], _mm_set1_ps(rs.ends[e][0]), _mm_set1_ps(rs.ends[e][1]),
                           _mm_set1_ps(rs.ends[e][2]), _mm_set1_ps(rs.ends[e][3]));
        _mm_storeu_ps(row + i, l.h);
    }
    for (; i <= i1; ++i) RaiseBySweep(sh, flags, xs[i], y, row[i]);
}
#else
void SweepRow(const CRlfAngleShape& sh, int flags, bool, float* row, const float* xs, float y, int i0, int i1)
{
    for (int i = i0; i <= i1; ++i) RaiseBySweep(sh, flags, xs[i], y, row[i]);
}
#endif

}  // namespace

int CRlfAngleShape::CalcHeight(int flags, float x, float y, float& h) const
{
    if (IsZeroProfile()) return 0;
    return RaiseBySweep(*this, flags, x, y, h);
}

// The discs along the segment interpolate the end widths in every mode: only the nodes
// near the hull of the end discs are asked, a row at a time without a virtual call, the
// plain sweep of modes 1 and 2 several nodes at once.
void CRlfAngleShape::UpdateGrid(int flags, CTGrid<float>* grid) const
{
    if (IsZeroProfile()) return;
    const bool plainSweep = (mode == 1 || mode == 2) && (flags & 4) && !(axisFlags & 1) && HasTangents();
    const bool wide = relief::VectorLanes() == relief::Lanes::Eight;
    StampRows(*this, grid, true, [&](float* row, const float* xs, float y, int i0, int i1) {
        if (plainSweep)
            SweepRow(*this, flags, wide, row, xs, y, i0, i1);
        else
            for (int i = i0; i <= i1; ++i) RaiseBySweep(*this, flags, xs[i], y, row[i]);
    });
}

CRlfShape* CRlfAngleShape::CloneProfile() const { return new CRlfAngleShape(*this); }
