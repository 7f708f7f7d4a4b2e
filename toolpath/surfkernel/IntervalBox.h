#pragma once
// Interval arithmetic of the patch enclosures: ranges of numbers and interval
// boxes of 3D vectors, each operation's result holding every value its
// operands' ranges can give (up to the rounding the callers widen by), and
// axis-aligned boxes (min x, y, z, max x, y, z).

#include <algorithm>
#include <cmath>
#include <limits>

namespace ssi::enclosure {

struct Range {
    double lo, hi;
};

[[gnu::always_inline]] inline Range Mul(Range a, Range b)
{
    const double p0 = a.lo * b.lo, p1 = a.lo * b.hi, p2 = a.hi * b.lo, p3 = a.hi * b.hi;
    return {std::min(std::min(p0, p1), std::min(p2, p3)), std::max(std::max(p0, p1), std::max(p2, p3))};
}

// Interval box of a 3D vector.
struct VecRange {
    Range e[3];
    // Nearest and farthest distance of its points from the origin.
    double MinNorm() const
    {
        double s = 0.0;
        for (const Range& r : e) {
            const double d = r.lo > 0.0 ? r.lo : (r.hi < 0.0 ? -r.hi : 0.0);
            s += d * d;
        }
        return std::sqrt(s);
    }
    double MaxNorm() const
    {
        double s = 0.0;
        for (const Range& r : e) {
            const double d = std::max(std::fabs(r.lo), std::fabs(r.hi));
            s += d * d;
        }
        return std::sqrt(s);
    }
};

[[gnu::always_inline]] inline VecRange Cross(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e) {
        const int i = (e + 1) % 3, j = (e + 2) % 3;
        const Range p = Mul(a.e[i], b.e[j]), q = Mul(a.e[j], b.e[i]);
        c.e[e] = {p.lo - q.hi, p.hi - q.lo};
    }
    return c;
}

[[gnu::always_inline]] inline VecRange Plus(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo + b.e[e].lo, a.e[e].hi + b.e[e].hi};
    return c;
}

[[gnu::always_inline]] inline VecRange Minus(const VecRange& a, const VecRange& b)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo - b.e[e].hi, a.e[e].hi - b.e[e].lo};
    return c;
}

[[gnu::always_inline]] inline VecRange Times(Range k, const VecRange& a)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = Mul(k, a.e[e]);
    return c;
}

// a / w for w in the positive range w.
[[gnu::always_inline]] inline VecRange Over(const VecRange& a, Range w)
{
    VecRange c;
    for (int e = 0; e < 3; ++e)
        c.e[e] = {a.e[e].lo / (a.e[e].lo >= 0.0 ? w.hi : w.lo), a.e[e].hi / (a.e[e].hi >= 0.0 ? w.lo : w.hi)};
    return c;
}

[[gnu::always_inline]] inline Range Dot(const VecRange& a, const VecRange& b)
{
    Range s{0.0, 0.0};
    for (int e = 0; e < 3; ++e) {
        const Range m = Mul(a.e[e], b.e[e]);
        s = {s.lo + m.lo, s.hi + m.hi};
    }
    return s;
}

[[gnu::always_inline]] inline void Unite(VecRange& a, const VecRange& b)
{
    for (int e = 0; e < 3; ++e)
        a.e[e] = {std::min(a.e[e].lo, b.e[e].lo), std::max(a.e[e].hi, b.e[e].hi)};
}

// a's box met with b's, where both hold the same quantity; a component that
// would come out empty (the two roundings apart) keeps a's.
inline void Meet(VecRange& a, const VecRange& b)
{
    for (int e = 0; e < 3; ++e) {
        const Range m{std::max(a.e[e].lo, b.e[e].lo), std::min(a.e[e].hi, b.e[e].hi)};
        if (m.lo <= m.hi)
            a.e[e] = m;
    }
}

inline VecRange EmptyRange()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {{{inf, -inf}, {inf, -inf}, {inf, -inf}}};
}

// The diagonal of an interval box.
inline double Spread(const VecRange& a)
{
    double s = 0.0;
    for (const Range& r : a.e)
        s += (r.hi - r.lo) * (r.hi - r.lo);
    return std::sqrt(s);
}

inline void EmptyBox(double* box)
{
    for (int e = 0; e < 3; ++e) {
        box[e] = std::numeric_limits<double>::infinity();
        box[e + 3] = -std::numeric_limits<double>::infinity();
    }
}

[[gnu::always_inline]] inline void UniteBox(double* box, const double* other)
{
    for (int e = 0; e < 3; ++e) {
        box[e] = std::min(box[e], other[e]);
        box[e + 3] = std::max(box[e + 3], other[e + 3]);
    }
}

inline double Diagonal(const double* box)
{
    double s = 0.0;
    for (int e = 0; e < 3; ++e)
        s += (box[e + 3] - box[e]) * (box[e + 3] - box[e]);
    return std::sqrt(s);
}

} // namespace ssi::enclosure
