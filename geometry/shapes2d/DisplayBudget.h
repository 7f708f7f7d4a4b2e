// The display points the curves of one document may take together. While a
// document is read, a scope holds the budget; each curve that builds a display
// polyline by a chord tolerance (arcs, circles, ellipses, Bezier splines, 3D
// arcs, NURBS curves) takes its points from it, and once the budget is spent a
// curve gets no more than its least (its breaks, a few points a turn). So a
// file's bytes cannot buy display points without bound: each curve is held
// by the chord tolerance (the drawing's precision, no finer than
// gecon::kMinRelDiscTol of its size), and the document by the budget. Outside
// a scope (curves made or edited by commands) only the chord tolerance holds.
//
// Scopes belong to one thread and nest: the inner one is the budget while it
// lives.
#pragma once

#include <cstdint>

namespace gecon {

// Display points of one document: 2^21 points, 64 MB of 3D display strings
// (three coordinates and a parameter a point), some thousand curves at their
// full chord count.
inline constexpr std::int64_t kDocumentDisplayPoints = std::int64_t{1} << 21;

class DisplayBudgetScope {
public:
    explicit DisplayBudgetScope(std::int64_t points = kDocumentDisplayPoints);
    ~DisplayBudgetScope();
    DisplayBudgetScope(const DisplayBudgetScope&) = delete;
    DisplayBudgetScope& operator=(const DisplayBudgetScope&) = delete;

    // Points not yet taken.
    std::int64_t Left() const { return m_left; }

private:
    friend std::int64_t TakeDisplayPoints(std::int64_t wanted, std::int64_t least);
    std::int64_t m_left;
    DisplayBudgetScope* m_outer;
};

// The display points a curve that wants `wanted` may build, at least `least`
// (when least exceeds wanted, wanted): wanted outside a scope; inside, what the
// scope has left (never below least), which is then taken from it.
std::int64_t TakeDisplayPoints(std::int64_t wanted, std::int64_t least);

// Chord counts go as 1 / sqrt(tol): the tolerance at which a curve that took
// count display points at tol takes about granted (tol itself when granted
// covers count).
double CoarserDisplayTol(double tol, std::int64_t count, std::int64_t granted);

}  // namespace gecon
