// Winding numbers about the raw chain of an offset, by horizontal rays over y-bands.
#include "toolpath/contours/OffsetWinding.h"

#include "framework/numerak/Point2D.h"
#include "toolpath/contours/SmartConst.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace smart {

namespace {

constexpr double kPi = std::numbers::pi;
// Sections whose sides are tested for a loop's face, and at most how many are tried.
constexpr int kVotes = 3;
constexpr std::size_t kMaxProbes = 32;
// Band entries per piece above which the bands are made coarser (tall pieces in thin bands).
constexpr double kBandFill = 16;
// Questions answered by looking at every piece before the bands are built.
constexpr int kScanQueries = 8;

}  // namespace

OffsetWinding::OffsetWinding(CSmartCurve& src, CSmartCurve& pieces)
{
    Sources sources(src);
    // Pieces, their bridges and arcs split at the top and bottom of their circles.
    m_monos.reserve(2 * static_cast<std::size_t>(std::max(pieces.count, 0)) + 16);
    for (CSmartSect* x = pieces.head; x; x = x->next) {
        AddSect(x);
        Bridge(sources, x, x->next ? x->next : pieces.head);
    }
}

void OffsetWinding::Sources::Index()
{
    indexed = true;
    sects.reserve(static_cast<std::size_t>(std::max(src.count, 0)));
    at.reserve(static_cast<std::size_t>(std::max(src.count, 0)));
    for (CSmartSect* s = src.head; s; s = s->next) {
        at.emplace(s, static_cast<int>(sects.size()));
        sects.push_back(s);
    }
}

void OffsetWinding::AddLine(const double* a, const double* b)
{
    if (a[1] == b[1])
        return;  // a horizontal piece never crosses a horizontal ray
    Mono m{{a[0], a[1]}, {b[0], b[1]}, {0, 0}, 0, 0};
    m_monos.push_back(m);
}

void OffsetWinding::AddSect(CSmartSect* s)
{
    if (s->IsSectArc()) {
        AddArc(static_cast<CSmartArc*>(s));
        return;
    }
    double a[2], b[2];
    s->GetPoint(0, a);
    s->GetPoint(1, b);
    AddLine(a, b);
}

void OffsetWinding::AddArc(CSmartArc* arc)
{
    double first[2], last[2];
    arc->GetPoint(0, first);
    arc->GetPoint(1, last);
    const double a0 = arc->startAngle, a1 = arc->endAngle;
    if (!(arc->radius >= kMinRadius) || !std::isfinite(a0) || !std::isfinite(a1) || a0 == a1) {
        AddLine(first, last);
        return;
    }
    // The arc splits at the top and bottom of its circle (angles pi/2 + k pi) into pieces
    // monotone in y, each on one half of the circle.
    const bool ccw = a1 > a0;
    const double lo = std::min(a0, a1), hi = std::max(a0, a1);
    std::vector<double> cuts;
    for (double k = std::ceil((lo - kPi / 2) / kPi); kPi / 2 + k * kPi < hi; ++k)
        if (kPi / 2 + k * kPi > lo)
            cuts.push_back(kPi / 2 + k * kPi);
    if (!ccw)
        std::reverse(cuts.begin(), cuts.end());
    double from[2] = {first[0], first[1]}, fromAngle = a0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const double toAngle = i < cuts.size() ? cuts[i] : a1;
        double to[2];
        if (i < cuts.size()) {
            to[0] = arc->centre[0] + arc->radius * std::cos(toAngle);
            to[1] = arc->centre[1] + arc->radius * std::sin(toAngle);
        } else {
            to[0] = last[0];
            to[1] = last[1];
        }
        if (from[1] != to[1]) {
            const int side = std::cos((fromAngle + toAngle) / 2) > 0 ? 1 : -1;
            m_monos.push_back({{from[0], from[1]}, {to[0], to[1]}, {arc->centre[0], arc->centre[1]}, arc->radius, side});
        }
        from[0] = to[0];
        from[1] = to[1];
        fromAngle = toAngle;
    }
}

void OffsetWinding::Bridge(Sources& sources, CSmartSect* from, CSmartSect* to)
{
    double e[2], b[2];
    from->GetPoint(1, e);
    to->GetPoint(0, b);
    if (e[0] == b[0] && e[1] == b[1])
        return;
    if (P2D_Dist(e, b) < kJoint) {
        AddLine(e, b);
        return;
    }
    if (!sources.indexed)
        sources.Index();
    const std::vector<CSmartSect*>& sects = sources.sects;
    const int n = static_cast<int>(sects.size());
    // Where a piece's end (start) stands on the source, as the index of the source section
    // starting there: a copy ends at its source's end and starts at its start; a join
    // stands at the start of its source (the section after its corner).
    auto indexOf = [&](const CSmartSect* s) {
        const auto it = s ? sources.at.find(s) : sources.at.end();
        return it == sources.at.end() ? -1 : it->second;
    };
    int ia = indexOf(from->source);
    if (ia >= 0 && from->source->offsetCopy == from)
        ia = (ia + 1) % n;
    const int ib = indexOf(to->source);
    if (ia < 0 || ib < 0) {
        AddLine(e, b);
        return;
    }
    double pa[2], pb[2];
    sects[ia]->GetPoint(0, pa);
    sects[ib]->GetPoint(0, pb);
    AddLine(e, pa);
    const int steps = (ib - ia + n) % n;
    if (2 * steps > n) {
        AddLine(pa, pb);
    } else {
        for (int k = ia; k != ib; k = (k + 1) % n)
            AddSect(sects[k]);
    }
    AddLine(pb, b);
}

void OffsetWinding::BuildBands() const
{
    m_built = true;
    if (m_monos.empty())
        return;
    double y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const Mono& m : m_monos) {
        y0 = std::min({y0, m.a[1], m.b[1]});
        y1 = std::max({y1, m.a[1], m.b[1]});
    }
    const double n = static_cast<double>(m_monos.size());
    double bands = std::min(n, 1048576.0);
    // Counting sort of the pieces into the bands their y range covers; coarser bands when
    // tall pieces would fill too many entries.
    for (int pass = 0; pass < 2; ++pass) {
        m_bands = std::max(1, static_cast<int>(bands));
        m_y0 = y0;
        m_h = y1 > y0 ? (y1 - y0) / m_bands : 1.0;
        double entries = 0;
        for (const Mono& m : m_monos)
            entries += Band(std::max(m.a[1], m.b[1])) - Band(std::min(m.a[1], m.b[1])) + 1;
        if (entries <= kBandFill * n || pass == 1)
            break;
        bands = std::max(1.0, bands * kBandFill * n / entries);
    }
    m_start.assign(static_cast<std::size_t>(m_bands) + 1, 0);
    for (const Mono& m : m_monos)
        for (int k = Band(std::min(m.a[1], m.b[1])), k1 = Band(std::max(m.a[1], m.b[1])); k <= k1; ++k)
            ++m_start[static_cast<std::size_t>(k) + 1];
    for (int k = 0; k < m_bands; ++k)
        m_start[static_cast<std::size_t>(k) + 1] += m_start[static_cast<std::size_t>(k)];
    m_ids.resize(static_cast<std::size_t>(m_start.back()));
    std::vector<int> fill(m_start.begin(), m_start.end() - 1);
    for (std::size_t i = 0; i < m_monos.size(); ++i) {
        const Mono& m = m_monos[i];
        for (int k = Band(std::min(m.a[1], m.b[1])), k1 = Band(std::max(m.a[1], m.b[1])); k <= k1; ++k)
            m_ids[static_cast<std::size_t>(fill[static_cast<std::size_t>(k)]++)] = static_cast<int>(i);
    }
}

int OffsetWinding::Band(double y) const
{
    const double k = (y - m_y0) / m_h;
    if (!(k > 0))
        return 0;
    return k >= m_bands ? m_bands - 1 : static_cast<int>(k);
}

double OffsetWinding::CrossX(const Mono& m, double y)
{
    if (m.side == 0) {
        const double x = m.a[0] + (y - m.a[1]) / (m.b[1] - m.a[1]) * (m.b[0] - m.a[0]);
        return std::clamp(x, std::min(m.a[0], m.b[0]), std::max(m.a[0], m.b[0]));
    }
    const double dy = y - m.c[1];
    return m.c[0] + m.side * std::sqrt(std::max(0.0, m.r * m.r - dy * dy));
}

int OffsetWinding::Crossing(const Mono& m, const double* p)
{
    // Half-open in y, so that a ray through a joint counts it once.
    if (m.a[1] <= p[1] && p[1] < m.b[1])
        return CrossX(m, p[1]) > p[0] ? 1 : 0;
    if (m.b[1] <= p[1] && p[1] < m.a[1])
        return CrossX(m, p[1]) > p[0] ? -1 : 0;
    return 0;
}

int OffsetWinding::Winding(const double* p) const
{
    if (m_monos.empty() || !std::isfinite(p[0]) || !std::isfinite(p[1]))
        return 0;
    int w = 0;
    if (!m_built && ++m_queries <= kScanQueries) {
        for (const Mono& m : m_monos)
            w += Crossing(m, p);
        return w;
    }
    if (!m_built)
        BuildBands();
    const int k = Band(p[1]);
    for (int i = m_start[static_cast<std::size_t>(k)]; i < m_start[static_cast<std::size_t>(k) + 1]; ++i)
        w += Crossing(m_monos[static_cast<std::size_t>(m_ids[static_cast<std::size_t>(i)])], p);
    return w;
}

void OffsetWinding::Windings(const double (*pts)[2], std::size_t k, int* w) const
{
    bool finite = true;
    for (std::size_t i = 0; i < k; ++i)
        finite = finite && std::isfinite(pts[i][0]) && std::isfinite(pts[i][1]);
    if (m_built || !finite || m_monos.empty() || m_queries + static_cast<int>(k) > kScanQueries) {
        for (std::size_t i = 0; i < k; ++i)
            w[i] = Winding(pts[i]);
        return;
    }
    m_queries += static_cast<int>(k);
    std::fill(w, w + k, 0);
    for (const Mono& m : m_monos)
        for (std::size_t i = 0; i < k; ++i)
            w[i] += Crossing(m, pts[i]);
}

bool OffsetWinding::LeftFaceWinds(CSmartCurve& contour, int wanted, double hair) const
{
    // The longest sections first, equal lengths in contour order.
    std::vector<std::pair<double, int>> byLength;
    std::vector<CSmartSect*> sects;
    byLength.reserve(static_cast<std::size_t>(std::max(contour.count, 0)));
    sects.reserve(static_cast<std::size_t>(std::max(contour.count, 0)));
    for (CSmartSect* s = contour.head; s; s = s->next) {
        byLength.emplace_back(-s->GetLength(), static_cast<int>(sects.size()));
        sects.push_back(s);
    }
    const std::size_t tries = std::min(kMaxProbes, byLength.size());
    std::partial_sort(byLength.begin(), byLength.begin() + static_cast<std::ptrdiff_t>(tries), byLength.end());
    // Points a hair to the left and to the right of the middle of the i-th section tried.
    auto sides = [&](std::size_t i, double* left, double* right) {
        CSmartSect* s = sects[static_cast<std::size_t>(byLength[i].second)];
        double p[2], n[2];
        s->GetPoint(0.5, p);
        s->GetNormal(0.5, n);
        left[0] = p[0] + hair * n[0], left[1] = p[1] + hair * n[1];
        right[0] = p[0] - hair * n[0], right[1] = p[1] - hair * n[1];
    };
    // The first sections are always tried: their windings in one look at the pieces.
    const std::size_t first = std::min<std::size_t>(tries, kVotes);
    double pts[2 * kVotes][2];
    int firstW[2 * kVotes];
    for (std::size_t i = 0; i < first; ++i)
        sides(i, pts[2 * i], pts[2 * i + 1]);
    Windings(pts, 2 * first, firstW);
    int votes = 0, tested = 0;
    for (std::size_t i = 0; i < tries && tested < kVotes; ++i) {
        int w, wr;
        if (i < first) {
            w = firstW[2 * i];
            wr = firstW[2 * i + 1];
        } else {
            double left[2], right[2];
            sides(i, left, right);
            w = Winding(left);
            wr = Winding(right);
        }
        // A section with the same winding on both sides runs along another piece the
        // other way (a slot as wide as 2 d closed to a line, a spike out and back): it
        // bounds nothing and says nothing about the face.
        if (w == wr)
            continue;
        ++tested;
        votes += w == wanted ? 1 : 0;
    }
    return tested == 0 || 2 * votes > tested;
}

}  // namespace smart
