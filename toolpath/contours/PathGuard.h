// The final guard of the pocketing strategies: every move they return (cuts, boundary
// runs, laps and links alike) lies inside the tool-centre region they were given, within
// kGuardTol, along its whole length and not only at its ends. Parts of moves farther out
// are cut out of the path; the moves left on either side then end apart, so the path
// breaks there into separate units (the tool lifts between them) and never crosses
// material it must keep.
#pragma once

#include <cstddef>
#include <memory>

class CPathCombine;
class CPathEntity;
class CSmartLoop;

namespace pathguard {

// How far a move may leave the region: the chord tolerance of the arcs the moves are
// written with (an arc of one chord is written as that chord).
constexpr double kGuardTol = 0.001;

// The strategies the guard serves, for its counts.
enum class Pattern { Linear, Follow, Spiral, Radial };
constexpr int kPatterns = 4;

struct Result {
    std::size_t kept = 0;  // entities after `after` once the guard is done
    std::size_t cut = 0;   // parts of moves cut out
};

// Checks the entities of out after `after` (every entity when after is null) against the
// region of `region` (the loop and its islands; with wholeChain also every loop after it
// through next, each with its islands): the parts of lines, XY arcs and polylines farther
// than kGuardTol outside it (exact distances to the region's lines and arcs, found through
// a grid of their boxes) are cut out. Outer loops enclose the region, islands are holes.
Result GuardPath(CPathCombine& out, CPathEntity* after, CSmartLoop* region, bool wholeChain, Pattern pattern);

// The region of GuardPath (the same loops, read the same way) built once: to check a move
// before a strategy makes it, and then to guard the path made with the same answers.
class Region {
public:
    Region(CSmartLoop* region, bool wholeChain);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // Whether the guard keeps the whole line a -> b: no part of it lies farther than
    // kGuardTol outside the region.
    bool KeepsLine(const double* a, const double* b);

private:
    friend Result GuardPath(CPathCombine& out, CPathEntity* after, Region& region, Pattern pattern);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// GuardPath against a region built before.
Result GuardPath(CPathCombine& out, CPathEntity* after, Region& region, Pattern pattern);

// How many parts of moves the guard has cut out for the pattern in this process (a
// test hook: which strategies still need the guard).
unsigned long GuardCuts(Pattern pattern);

}  // namespace pathguard
