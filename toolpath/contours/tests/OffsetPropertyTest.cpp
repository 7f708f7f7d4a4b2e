// Offsets of generated loops (testing/CornerLoops.h: acute spikes and slits, reflex
// corners, nearly collinear vertices, float resolution, far from the origin) with every
// corner kind, inward and outward. Every result is checked against
// - exact distances: no point of it (lines exactly, arcs by chords within 1e-7) nearer to
//   the source than d less the arc tolerance 0.001;
// - the shape the corner rule defines, built from its own pieces (edges swept by d, the
//   mitre's kite, the bevel's pentagon, the disc): equal to the result within the 0.001
//   chords of the flattened arcs on both sides, in area and with no part of the
//   difference thicker than twice that;
// - Clipper's round offset, where every corner is round.
// The loops of the Aegean shoreline fixture are checked the same way.
#include "OffsetOracle.h"

#include "testing/CornerLoops.h"
#include "testing/Shorelines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace offsettest;

// The arc tolerance: the chord error of the flattened arcs, and the slack the distance
// filters keep below d.
constexpr double kArcTol = 0.001;

struct Kind {
    const char* label;
    DVN_CornerType corner;
    bool allRound;  // every corner whose copies part is round
};

// Every corner type with the loop API's limits (165, 15), and the bevel and the round
// join with no limit, so that every corner takes them.
const Kind kKinds[] = {
    {"type 0 (sharp below 165 degrees)", {0, 165, 15}, false},
    {"type 1 (bevel above 15 degrees)", {1, 165, 15}, false},
    {"type 2 (round above 15 degrees)", {2, 165, 15}, false},
    {"type 3 (sharp)", {3, 165, 15}, false},
    {"type 4 (round above 0.05 rad)", {4, 165, 15}, false},
    {"type 1 (bevel) without limits", {1, 0, 0}, false},
    {"type 4 (round) without limits", {4, 0, 0}, true},
};

std::string Row(const Polygon& poly)
{
    std::ostringstream s;
    s.precision(17);
    for (const P& p : poly)
        s << " (" << p[0] << ", " << p[1] << ")";
    return s.str();
}

bool Simple(const Polygon& p)
{
    if (p.size() < 3)
        return false;
    ClipperLib::Paths out;
    ClipperLib::SimplifyPolygon(clipperpaths::ToPath(p), out, ClipperLib::pftNonZero);
    return out.size() == 1 && std::fabs(clipperpaths::ModelArea(out[0]) - clipperpaths::ModelArea(clipperpaths::ToPath(p))) < 1e-9;
}

// The loop (counter-clockwise) offset by d inward (mode 0) or outward (mode 2) with the
// corner kind, checked; false when a check failed.
bool CheckOffset(const Polygon& poly, double d, bool inward, const Kind& kind, const std::string& at)
{
    const std::string label = at + (inward ? " inward " : " outward ") + std::to_string(d) + " " + kind.label;
    CSmartLoop* L = looptest::PolygonLoop(poly);
    DVN_CornerType corner = kind.corner;
    CSmartLoop* R = L->OffsetContour(inward ? 0 : 2, d, d, corner);
    bool ok = true;
    // Distances from the source's edges.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const P& q : poly)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], q[static_cast<std::size_t>(k)]);
            hi[k] = std::max(hi[k], q[static_cast<std::size_t>(k)]);
        }
    pocketcheck::SegmentGrid source({poly}, std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-3}) / 48);
    std::array<P, 2> nearest{};
    const double approach = NearestApproach(R, source, d, &nearest);
    EXPECT_GE(approach, d - kArcTol) << label << ": a piece " << approach << " from the source, from (" << nearest[0][0]
                                     << ", " << nearest[0][1] << ") to (" << nearest[1][0] << ", " << nearest[1][1] << ")";
    ok = ok && approach >= d - kArcTol;
    // The shape of the corner rule.
    const ClipperLib::Paths ours = clipperpaths::Normalised(ChainPaths(R), ClipperLib::pftEvenOdd);
    // Area within the chords on both sides; with the rule's shape also no part of the
    // difference thicker than both chord errors (Clipper's own arcs and integer grid are
    // not held to that).
    auto compare = [&](const ClipperLib::Paths& ref, const char* what, bool thin) {
        const double bound = kArcTol * (clipperpaths::Perimeter(ours) + clipperpaths::Perimeter(ref)) + 1e-9;
        const double x = clipperpaths::XorArea(ours, ClipperLib::pftNonZero, ref, ClipperLib::pftNonZero);
        EXPECT_LE(x, bound) << label << " against " << what << ": area " << clipperpaths::ModelArea(ours) << ", "
                            << what << " " << clipperpaths::ModelArea(ref);
        ok = ok && x <= bound;
        if (!thin)
            return;
        const double thick = clipperpaths::XorThickerThan(ours, ClipperLib::pftNonZero, ref, ClipperLib::pftNonZero, 2 * kArcTol);
        EXPECT_LE(thick, 1e-9) << label << " against " << what << ": the boundaries part";
        ok = ok && thick <= 1e-9;
    };
    compare(RuleOffset(poly, d, inward, kind.corner), "the corner rule's shape", true);
    if (kind.allRound)
        compare(clipperpaths::Offset({clipperpaths::ToPath(poly)}, inward ? -d : d, ClipperLib::jtRound, 2.0),
                "Clipper's round offset", false);
    CSmartLoop::DeleteLoopChain(R);
    delete L;
    return ok;
}

// Generated loops k0 .. k1 of the run, each with two distances (one below the features'
// size, one above), every corner kind, both ways.
void CheckRun(int k0, int k1)
{
    constexpr std::uint32_t kSeed = 20261213;
    int simple = 0, failed = 0;
    for (int k = k0; k < k1; ++k) {
        const cornerloops::Loop g = cornerloops::RunLoop(kSeed, k);
        if (!Simple(g.poly))
            continue;
        ++simple;
        std::mt19937 rng(static_cast<std::uint32_t>(k));
        const double ds[2] = {std::uniform_real_distribution<double>(0.1, 1.5)(rng), std::uniform_real_distribution<double>(2, 10)(rng)};
        bool ok = true;
        for (double d : ds)
            for (bool inward : {true, false})
                for (const Kind& kind : kKinds)
                    ok = CheckOffset(g.poly, d, inward, kind, "loop " + std::to_string(k) + " (" + g.label + ")") && ok;
        if (!ok && failed++ < 3)
            ADD_FAILURE() << "loop " << k << " (" << g.label << ") failed; its row:" << Row(g.poly);
    }
    // Nearly every loop is simple (rounding to float may make one cross itself).
    EXPECT_GE(simple, (k1 - k0) * 9 / 10);
}

// Loops that once failed, as rows.
struct FoundRow {
    const char* label;
    Polygon poly;
    double d;
    bool inward;
    int kind;  // index into kKinds
};

TEST(OffsetProperty, FoundLoops)
{
    // Spikes a fraction of a millimetre wide: outward by 6 the round join of the first
    // spike's tip was kept 0.298 inside the true offset (an arc of the reverse loop at a
    // neighbouring corner, crossing missed).
    const Polygon spikes = {{-16.598654222, -16.598654222}, {-16.335886158, -16.857326816}, {-19.156998670, -20.050548192},
                            {-16.069087459, -17.111840117}, {-18.962266654, -20.224175807}, {-18.834424182, -20.343286594},
                            {-15.934197154, -17.237517368}};
    // A loop with a dart: outward by 5 with sharp corners, part of a mitre was lost
    // (area 419.98 for 427.10).
    const Polygon dart = {{10, 12.6233}, {8.4403, 15.1540}, {10, 13.9171}, {10, 16.972}, {5.0139, 21.5747}, {2.4893, 3.7568}, {10, 10.7032}};
    std::vector<FoundRow> rows;
    for (double d : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        for (int kind : {2, 4, 6})
            rows.push_back({"spikes", spikes, d, false, kind});
    for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind) {
        rows.push_back({"dart", dart, 5, false, kind});
        rows.push_back({"dart", dart, 5, true, kind});
        rows.push_back({"spikes", spikes, 6, true, kind});
    }
    for (const FoundRow& r : rows)
        CheckOffset(r.poly, r.d, r.inward, kKinds[r.kind], r.label);
}

// Every island of the Aegean shoreline fixture (real coasts nobody here drew: spits,
// coves and nearly collinear runs), both ways, with the kinds given.
void CheckIslands(std::initializer_list<double> ds, std::initializer_list<int> kinds)
{
    const std::vector<shorelines::Loop> islands = shorelines::Read("aegean_islands");
    ASSERT_GT(islands.size(), 100u);
    int simple = 0;
    for (std::size_t i = 0; i < islands.size(); ++i) {
        Polygon p(islands[i].begin(), islands[i].end());
        if (looptest::Shoelace(p) < 0)
            std::reverse(p.begin(), p.end());
        if (!Simple(p))
            continue;
        ++simple;
        for (double d : ds)
            for (bool inward : {true, false})
                for (int kind : kinds)
                    CheckOffset(p, d, inward, kKinds[kind], "aegean island " + std::to_string(i));
    }
    EXPECT_GE(simple, static_cast<int>(islands.size()) * 9 / 10);
}

TEST(OffsetProperty, ShorelineIslandsSharpAndBevelled) { CheckIslands({2.0}, {1, 3, 5}); }

TEST(OffsetPropertyLong, ShorelineIslandsEveryCornerKind) { CheckIslands({0.3, 1.0, 2.0, 5.0}, {0, 1, 2, 3, 4, 5, 6}); }

TEST(OffsetProperty, GeneratedLoopsEveryCornerKind) { CheckRun(0, 200); }

TEST(OffsetPropertyLong, GeneratedLoopsEveryCornerKind) { CheckRun(200, 2000); }

}  // namespace
