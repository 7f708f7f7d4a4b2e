// The point-in-contour test of curves and loops: crossings of a horizontal probe, with
// the winding angle as the fallback when the crossings cannot decide.
#include "toolpath/contours/Containment.h"

#include "framework/numerak/Point2D.h"
#include "framework/numerak/QvnMath.h"
#include "toolpath/contours/SectIntersect.h"
#include "toolpath/contours/SegCrossing.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace smart;

namespace {

struct Crossing {
    double p[2];
    CSmartSect* on;
};

// 1 when the tangents on the two sides of the joint earlier -> later point in opposite
// vertical senses (the contour turns back at the probe: the crossings cancel).
bool TurnsAtJoint(CSmartSect* earlier, CSmartSect* later)
{
    double a[2], b[2];
    earlier->GetTangent(1, a);
    later->GetTangent(0, b);
    return a[1] * b[1] < 0;
}

// An arc that reaches the probe's y at (or about) its top or bottom: the probe touches it
// there rather than crossing it, and one touching point, two merged ones, or a joint whose
// tangents lie flat cannot be counted by parity.
bool GrazesProbe(CSmartSect* s, double y)
{
    if (s->IsSectLine())
        return false;
    const auto* a = static_cast<const CSmartArc*>(s);
    if (!LineGrazesCircle(a->radius, y - a->centre[1]))
        return false;
    // The arc must come near that extreme of its circle.
    return y > a->centre[1] ? s->box[3] > y - kJoint : s->box[1] < y + kJoint;
}

// A section whose y range, widened by the probe band, cannot hold y.
inline bool OutsideBand(const CSmartSect* s, double y) { return y < s->box[1] - kProbeBand || y > s->box[3] + kProbeBand; }

// The sections of a chain, from the head, that the probe at y can meet. The skipping
// runs in a register-only loop: most sections of a long contour are skipped, and the
// test is bound by following their links.
class ChainSections {
public:
    explicit ChainSections(CSmartSect* head) : m_s(head) {}
    CSmartSect* Next(double y)
    {
        CSmartSect* s = m_s;
        while (s && OutsideBand(s, y))
            s = s->next;
        m_s = s ? s->next : nullptr;
        return s;
    }

private:
    CSmartSect* m_s;
};

// The same from a list of candidates in chain order.
class ListedSections {
public:
    explicit ListedSections(std::span<CSmartSect* const> list) : m_it(list.data()), m_end(list.data() + list.size()) {}
    CSmartSect* Next(double y)
    {
        while (m_it != m_end && OutsideBand(*m_it, y))
            ++m_it;
        return m_it != m_end ? *m_it++ : nullptr;
    }

private:
    CSmartSect* const* m_it;
    CSmartSect* const* m_end;
};

// ProbeCount where its outcome is sure without the crossing points (true, the outcome in
// `count`): every section met is a line, steep enough and within the probe's reach, whose
// y range holds the probe's y, so that it has exactly one crossing; the crossings lie
// clear of p and those of neighbouring sections clear of each other (no crossing is on,
// none is merged at a joint). Each crossing's x is then worked out once, without the
// points and parameters, and only its side of p counts. The margins cover the rounding
// of both ways of working x out. False (nothing decided) otherwise.
template <class Sections>
bool SureCount(CSmartCurve& c, const double* p, double x0, double x1, Sections sections, int& count)
{
    const double y = p[1];
    const double a[2] = {x0, y}, b[2] = {x1, y};
    // The probe runs along +x with a unit direction of exactly (1, 0).
    const SegDirection v = seg::Direction(a, b);
    if (!(v.valid && v.vx == 1.0 && v.vy == 0.0))
        return false;
    const double lo = x0 + 0.5, hi = x1 - 0.5;
    int right = 0, left = 0, n = 0;
    // The first and the latest crossing: section, x and x's margin.
    struct Met {
        CSmartSect* s = nullptr;
        double x = 0, err = 0;
    } first, last;
    for (CSmartSect* s = sections.Next(y); s; s = sections.Next(y)) {
        if (!s->IsSectLine() || !(s->box[3] - s->box[1] >= kFlatSection))
            return false;
        const auto* l = static_cast<const CSmartLine*>(s);
        const double a0 = l->start[0], a1 = l->start[1], b0 = l->end[0], b1 = l->end[1];
        const double dx = b0 - a0, dy = b1 - a1, len2 = dx * dx + dy * dy;
        // (Comparisons written out: NaN fails each.)
        if (!((a1 <= y && y <= b1) || (b1 <= y && y <= a1)) || !(a0 >= lo && a0 <= hi && b0 >= lo && b0 <= hi) ||
            !(len2 >= 2 * kMinSegmentSq) || !(dy * dy > 1.0001 * kParallelSine * kParallelSine * len2) ||
            !(std::fabs(a0) + std::fabs(b0) + std::fabs(a1) + std::fabs(b1) + std::fabs(y) < 1e6 * (std::fabs(dx) + std::fabs(dy))))
            return false;
        const double x = a0 + (y - a1) * dx / dy;
        const double err = 1e-13 * (std::fabs(a0) + std::fabs(b0)) + 1e-300;
        if (!(std::fabs(x - p[0]) > kCrossingOnX + err))
            return false;
        if (last.s && last.s == s->prev && !(std::fabs(x - last.x) >= kJoint + err + last.err))
            return false;
        if (++n + 1 >= kMaxCrossings)
            return false;
        ++(x > p[0] ? right : left);
        last = {s, x, err};
        if (!first.s)
            first = last;
    }
    if (last.s == c.tail && first.s == c.head && last.s != first.s && !(std::fabs(last.x - first.x) >= kJoint + last.err + first.err))
        return false;
    count = right % 2 != left % 2 ? -1 : right % 2;
    return true;
}

// Crossing count of the probe through p over the sections `sections` hands out in chain
// order (null at the end); -1 when it cannot decide, 2 on the curve.
template <class Sections>
int ProbeCount(CSmartCurve& c, const double* p, double x0, double x1, const ContainRule& rule, Sections sections)
{
    if (int sure = 0; rule.sureCount && SureCount(c, p, x0, x1, sections, sure))
        return sure;
    const double y = p[1];
    const double a[2] = {x0, y}, b[2] = {x1, y};
    CSmartLine probe(a, b);
    LineCrossings cross(probe);
    // At most kMaxCrossings - 1 crossings are ever held: no allocation per test.
    std::array<Crossing, kMaxCrossings> found;
    std::size_t held = 0;
    bool on = false, grazed = false;
    for (CSmartSect* s = sections.Next(y); s; s = sections.Next(y)) {
        if (s->box[3] - s->box[1] < kFlatSection) {
            double foot[2];
            if (rule.flatSectionOn && s->MinDistPoint(p, foot) < kCrossingOnX)
                return 2;
            return -1;
        }
        double pts[2][2];
        const int k = cross.With(s, pts);
        // A crossing at p puts p on the curve, even where it cancels at a turning joint.
        for (int i = 0; i < k; ++i)
            on = on || std::fabs(pts[i][0] - p[0]) < kCrossingOnX;
        if (GrazesProbe(s, y)) {
            grazed = true;
            continue;
        }
        // The neighbour across the joint before s (for the tail also the head after it).
        for (int i = 0; i < k; ++i) {
            bool handled = false;
            for (std::size_t j = 0; j < held && !handled; ++j) {
                CSmartSect* o = found[j].on;
                CSmartSect* earlier = nullptr;
                CSmartSect* later = nullptr;
                if (o == s->prev) {
                    earlier = o;
                    later = s;
                } else if (s == c.tail && o == c.head && s != o) {
                    earlier = s;
                    later = o;
                }
                // Only a neighbour's crossing can be the same one: the distance last.
                if (!earlier || P2D_Dist(found[j].p, pts[i]) >= kJoint)
                    continue;
                handled = true;
                if (TurnsAtJoint(earlier, later)) {
                    std::copy(&found[j + 1], &found[0] + held, &found[j]);
                    --held;
                }
            }
            if (handled)
                continue;
            if (static_cast<int>(held) + 1 >= kMaxCrossings)
                return -1;
            found[held++] = {{pts[i][0], pts[i][1]}, s};
        }
    }
    if (on)
        return 2;
    if (grazed)
        return -1;
    int right = 0, left = 0;
    for (std::size_t j = 0; j < held; ++j) {
        const Crossing& x = found[j];
        if (std::fabs(x.p[0] - p[0]) < kCrossingOnX)
            return 2;
        if (x.p[0] > p[0])
            ++right;
        else
            ++left;
    }
    if (right % 2 != left % 2)
        return -1;
    return right % 2;
}

// Signed angle subtended at p by the chord a-b; sets `on` when p lies on the chord.
double Subtended(const double* p, const double* a, const double* b, bool& on, bool opposedOn, bool negativeAtZero)
{
    double u[2] = {a[0] - p[0], a[1] - p[1]}, v[2] = {b[0] - p[0], b[1] - p[1]};
    const double lu = std::hypot(u[0], u[1]), lv = std::hypot(v[0], v[1]);
    if (lu == 0.0 || lv == 0.0) {
        on = true;  // p is a vertex
        return 0;
    }
    u[0] /= lu;
    u[1] /= lu;
    v[0] /= lv;
    v[1] /= lv;
    const double dot = u[0] * v[0] + u[1] * v[1];
    if (opposedOn && dot < kWindingOpposite) {
        on = true;
        return 0;
    }
    const double ang = QVN_Math::ACos(dot);
    const double cross = u[0] * v[1] - u[1] * v[0];
    return cross < 0 || (negativeAtZero && cross == 0) ? -ang : ang;
}

// Whether Winding counts the line (lines too short are skipped; NaN is counted).
bool CountedLine(const CSmartLine* l, const ContainRule& rule)
{
    return !((rule.shortLineAbs ? P2D_AbsDist(l->start, l->end) : P2D_Dist(l->start, l->end)) < kShortLine);
}

// Winding's answer where it is sure without every angle (-1 otherwise); for rules that
// put p on no chord by its ends' directions. A row of lines whose end points all lie
// off p by d on one side (beyond p in x or in y) lies in an open half plane: the angles
// its counted chords subtend add up to the angle from the first one's start to the last
// one's end, less the angles of the gaps between them (skipped short lines, joints that
// do not meet), each below its length over d. Such a row costs one angle; every other
// section gets Winding's own angles, bit for bit. The answer stands when the sum is clear
// of the threshold by more than the gaps' share and the rounding of both sums: each angle
// within 3e-8 from the arc cosine plus its ends' rounding over d, and the additions.
int WindingByRows(CSmartCurve& c, const double* p, const ContainRule& rule)
{
    double sum = 0, slack = 0, chords = 0;
    bool on = false;
    double pts[kWindingArcPoints][2];
    for (CSmartSect* s = c.head; s && !on;) {
        if (!s->IsSectLine()) {
            const int n = DiscretizeArcSect(pts, kWindingArcPoints, kWindingArcTol, static_cast<CSmartArc*>(s));
            for (int i = 0; i < n && !on; ++i)
                sum += Subtended(p, pts[i], pts[i + 1], on, false, false);
            chords += n;
            s = s->next;
            continue;
        }
        // The row from s: its box over the lines' ends, and how far it stays off p.
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, off = 0;
        const double* first = nullptr;
        const double* last = nullptr;
        double gaps = 0, counted = 0;
        CSmartSect* u = s;
        for (; u && u->IsSectLine(); u = u->next) {
            const auto* l = static_cast<const CSmartLine*>(u);
            const double b[4] = {std::fmin(lo[0], std::fmin(l->start[0], l->end[0])), std::fmin(lo[1], std::fmin(l->start[1], l->end[1])),
                                 std::fmax(hi[0], std::fmax(l->start[0], l->end[0])), std::fmax(hi[1], std::fmax(l->start[1], l->end[1]))};
            const double d = std::fmax(std::fmax(b[0] - p[0], p[0] - b[2]), std::fmax(b[1] - p[1], p[1] - b[3]));
            if (!(d > 0))
                break;
            lo[0] = b[0];
            lo[1] = b[1];
            hi[0] = b[2];
            hi[1] = b[3];
            off = d;
            if (!CountedLine(l, rule))
                continue;
            if (last)
                gaps += std::fabs(l->start[0] - last[0]) + std::fabs(l->start[1] - last[1]);
            else
                first = l->start;
            last = l->end;
            ++counted;
        }
        if (u == s) {
            // s itself comes near p: its own angle.
            const auto* l = static_cast<const CSmartLine*>(s);
            if (CountedLine(l, rule)) {
                sum += Subtended(p, l->start, l->end, on, false, rule.lineNegativeAtZero);
                ++chords;
            }
            s = s->next;
            continue;
        }
        if (first) {
            sum += Subtended(p, first, last, on, false, rule.lineNegativeAtZero);
            const double reach = std::fmax(std::fmax(std::fabs(lo[0]), std::fabs(hi[0])), std::fmax(std::fabs(lo[1]), std::fabs(hi[1]))) +
                                 std::fabs(p[0]) + std::fabs(p[1]);
            slack += gaps / off + (counted + 1) * (3e-8 + 1e-15 * reach / off);
            chords += counted + 1;
        }
        s = u;
    }
    if (on)
        return 2;
    slack += 2e-15 * chords * chords;
    const double a = std::fabs(sum);
    if (a - slack >= kWindingInside)
        return 1;
    if (a + slack < kWindingInside)
        return 0;
    return -1;
}

// The winding sum, where the crossings cannot decide.
int Winding(CSmartCurve& c, const double* p, const ContainRule& rule)
{
    // The crossings were abandoned (at a flat section or at too many crossings) before
    // every section was seen: p may still lie on a later one.
    if (rule.flatSectionOn)
        for (CSmartSect* s = c.head; s; s = s->next) {
            double foot[2];
            if (!SurelyFartherThan(s, p, kCrossingOnX) && s->MinDistPoint(p, foot) < kCrossingOnX)
                return 2;
        }
    if (rule.windingRows && !rule.opposedChordOn)
        if (const int w = WindingByRows(c, p, rule); w >= 0)
            return w;
    double sum = 0;
    bool on = false;
    double pts[kWindingArcPoints][2];
    for (CSmartSect* s = c.head; s && !on; s = s->next) {
        if (s->IsSectLine()) {
            auto* l = static_cast<CSmartLine*>(s);
            if (!CountedLine(l, rule))
                continue;
            sum += Subtended(p, l->start, l->end, on, rule.opposedChordOn, rule.lineNegativeAtZero);
            continue;
        }
        const int n = DiscretizeArcSect(pts, kWindingArcPoints, kWindingArcTol, static_cast<CSmartArc*>(s));
        for (int i = 0; i < n && !on; ++i)
            sum += Subtended(p, pts[i], pts[i + 1], on, rule.opposedChordOn, false);
    }
    if (on)
        return 2;
    return std::fabs(sum) >= kWindingInside ? 1 : 0;
}

}  // namespace

namespace smart {

ContainRule LoopContainRule()
{
    ContainRule rule;
    rule.flatSectionOn = true;
    rule.opposedChordOn = false;
    rule.lineNegativeAtZero = true;
    rule.shortLineAbs = true;
    return rule;
}

int ContainPoint(CSmartCurve& c, const double* p, double x0, double x1, const ContainRule& rule)
{
    if (!c.head)
        return 0;
    const int k = ProbeCount(c, p, x0, x1, rule, ChainSections(c.head));
    return k >= 0 ? k : Winding(c, p, rule);
}

int ContainPoint(CSmartCurve& c, const double* p, double x0, double x1, const ContainRule& rule,
                 std::span<CSmartSect* const> candidates)
{
    if (!c.head)
        return 0;
    const int k = ProbeCount(c, p, x0, x1, rule, ListedSections(candidates));
    return k >= 0 ? k : Winding(c, p, rule);
}

int ContainPoint(CSmartCurve& c, const double* p, double x0, double x1, const ContainRule& rule, ChainIndex& index)
{
    if (!c.head)
        return 0;
    const ChainIndex::Key key{c.Edits(), c.head, c.tail, c.count};
    if (!(key == index.m_key)) {
        // First test since an edit: the plain walk, remembering the chain it saw.
        index.m_key = key;
        index.m_bands.reset();
        return ContainPoint(c, p, x0, x1, rule);
    }
    if (!index.m_bands)
        index.m_bands = std::make_unique<SectionBands>(c);
    return ContainPoint(c, p, x0, x1, rule, index.m_bands->At(p[1]));
}

SectionBands::SectionBands(CSmartCurve& c)
{
    m_sects.reserve(static_cast<std::size_t>(std::max(c.count, 0)));
    double lo = HUGE_VAL, hi = -HUGE_VAL, heights = 0;
    for (CSmartSect* s = c.head; s; s = s->next) {
        m_sects.push_back(s);
        // fmin/fmax: a NaN bound is passed over.
        const double b = s->box[1] - kProbeBand, t = s->box[3] + kProbeBand;
        if (b < lo)
            lo = b;
        if (t > hi)
            hi = t;
        const double h = s->box[3] - s->box[1] + 2 * kProbeBand;
        if (std::isfinite(h))
            heights += h;
    }
    m_count = m_sects.size();
    const int n = static_cast<int>(m_count);
    // About four sections a band, but no more bands than keep the entries within 4 n: a
    // section is listed in every band its height spans, and contours whose sections span
    // much of the height (stars, combs) would otherwise need n^2 entries.
    double bandsFit = static_cast<double>(n / 4);
    if (heights > 0 && hi > lo)
        bandsFit = std::fmin(bandsFit, 3.0 * n * (hi - lo) / heights);
    const int bands = std::max(1, static_cast<int>(bandsFit));
    m_y0 = lo;
    m_h = hi > lo ? (hi - lo) / bands : 1;
    if (bands == 1)
        return;  // one band holds every section: At gives them all
    // The band range of each section. The value is clamped before the conversion, which
    // then gives the floor. A section whose range cannot be placed (not finite) goes into
    // every band.
    const auto band = [&](double y, int ifNotFinite) {
        const double a = (y - m_y0) / m_h;
        if (!std::isfinite(a))
            return ifNotFinite;
        return !(a >= 0) ? 0 : a >= bands - 1 ? bands - 1 : static_cast<int>(a);
    };
    // The bands' entries follow the chain in m_sects, counted first: a section adds one at
    // its first band and takes it back after its last (m_start[i + 1] for band i; modular
    // arithmetic), so that the running sum is each band's count, and the running sum of the
    // counts its end. Filled from the chain's tail, each band's end moves down to its
    // start, so the entries keep the chain's order.
    m_start.assign(static_cast<std::size_t>(bands) + 2, 0);
    for (std::size_t k = 0; k < m_count; ++k) {
        const CSmartSect* s = m_sects[k];
        const int first = band(s->box[1] - kProbeBand, 0), last = band(s->box[3] + kProbeBand, bands - 1);
        if (first <= last) {
            ++m_start[static_cast<std::size_t>(first) + 1];
            --m_start[static_cast<std::size_t>(last) + 2];
        }
    }
    std::size_t count = 0, end = m_count;
    for (std::size_t i = 1; i + 1 < m_start.size(); ++i) {
        count += m_start[i];
        end += count;
        m_start[i] = end;
    }
    m_start.back() = end;
    m_sects.resize(m_start.back());
    for (std::size_t k = m_count; k-- > 0;) {
        CSmartSect* s = m_sects[k];
        for (int i = band(s->box[1] - kProbeBand, 0), last = band(s->box[3] + kProbeBand, bands - 1); i <= last; ++i)
            m_sects[--m_start[static_cast<std::size_t>(i) + 1]] = s;
    }
}

std::span<CSmartSect* const> SectionBands::At(double y) const
{
    const std::span<CSmartSect* const> all(m_sects.data(), m_count);
    if (m_start.empty())
        return all;
    const double a = (y - m_y0) / m_h;
    if (!std::isfinite(a))
        return all;
    // Clamped before the conversion: a point far off the contour is beyond int's range.
    const double last = static_cast<double>(m_start.size() - 3);
    const auto i = static_cast<std::size_t>(std::clamp(std::floor(a), 0.0, last));
    return std::span<CSmartSect* const>(m_sects.data() + m_start[i + 1], m_sects.data() + m_start[i + 2]);
}

}  // namespace smart

int CSmartCurve::IsPointOn(const double* p)
{
    if (!head)
        return 0;
    double mn[2], mx[2];
    DefineBox(mn, mx);
    return ContainPoint(*this, p, mn[0] - kProbeMargin, mx[0] + kProbeMargin, ContainRule{});
}
