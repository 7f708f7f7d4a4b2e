// Parameter records of the pocketing strategies, as the NC module fills them: plain
// copyable records shared by the pocketing strategies (toolpath/contours) and the NC
// parameter classes that embed them.
#pragma once

#include <cstdint>

// Linear (scan-line) cutting.
struct DVN_CutLinearDef {
    // bit 0: zigzag (linked), else one-way; bit 1: finish with the boundary (with bit 2,
    // lap the boundary while zigzagging); bit 2: lap each boundary loop when the zigzag
    // leaves it for the last time; bit 4: index scan points by line for the neighbour
    // search (disables the laps).
    std::uint32_t flags = 0;
    std::int32_t reserved1 = 0;
    double step = 1.0;
    double reserved2 = 0.0;
    double allowance = 0.0;  // inward offset before scanning; reach of a boundary lap
    double maxLink = 0.0;    // longest boundary run between two scan lines of a zigzag
    double angle = 0.0;      // scan direction, degrees
};

namespace cutdef {
constexpr std::uint32_t kZigzag = 1;
constexpr std::uint32_t kBoundary = 2;
constexpr std::uint32_t kLap = 4;
constexpr std::uint32_t kLineIndex = 16;
}  // namespace cutdef

// Cutting order; first selects the direction per strategy, the others are not read.
struct DVN_OrderType {
    std::int32_t direction = 1;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
};

// Contour-parallel (follow) cutting: successive offsets step apart.
struct DVN_CutFollowDef {
    // Hierarchy and connection style: 0 the outer offset with the islands clipped in
    // (islands cut on their own), 1 the region offset (outer inward minus grown islands)
    // with the islands handed down, 2 the islands grown with the outer boundary kept.
    std::int32_t type = 0;
    // bits 0 and 2: cutting direction (bit 2 also cuts each loop in one pass with
    // returns to its parent and keeps the children unsorted); bit 4: debury linking;
    // bit 6: mark emitted boundary copies; bit 13: an entry link even at a curve's start.
    std::uint32_t flags = 0;
    double step = 1.0;
    double percentage = 100.0;  // below 50 a step that yields nothing is retried at half
};

namespace cutdef {
constexpr std::uint32_t kFollowReverse = 1;
constexpr std::uint32_t kFollowResume = 4;
constexpr std::uint32_t kFollowDebury = 16;
constexpr std::uint32_t kFollowMarkCopies = 64;
constexpr std::uint32_t kFollowLeadLink = 8192;
}  // namespace cutdef

// Spiral cutting (the pool form reads these).
struct DVN_CutSpiralDef {
    std::uint8_t flags = 0;  // bit 0: reverse the pooled pieces; bit 4: links keep distance
    double distance = 0.0;
};

// Radial (emit) cutting: rays from a centre.
struct DVN_CutEmitDef {
    // bit 0: connected cutting through a small centre circle; bit 1: cut each ray
    // segment outward.
    std::uint8_t flags = 0;
    double centre[2] = {0, 0};
    double startAngle = 0;  // degrees
    double sweepAngle = 0;
    double stepAngle = 0;
};

namespace cutdef {
constexpr std::uint8_t kEmitConnected = 1;
constexpr std::uint8_t kEmitOutward = 2;

// The pocketing strategies refuse a step (for rays: their spacing at the far end) below
// this, and a step that would make more path points than kMaxPathPoints (scan lines,
// rings or passes times the points of one): such a path is never meant, and its size
// and time would be unbounded by anything the caller sees.
constexpr double kMinStep = 0.001;
constexpr double kMaxPathPoints = 2e7;
// Contour-parallel, spiral and radial pocketing also refuse a step over which the region
// spans more than this many steps (contour-parallel: the side of a square of its area;
// spiral: the passes' largest radius; radial: a full turn of rays, whose count over 2 pi
// is their length over their spacing at the far end): their rings, passes or rays, and
// the clean-up and linking along them, grow with the square of the span (a metre-wide
// pocket at a step of 1 still passes).
constexpr double kMaxSpanSteps = 1500;
}  // namespace cutdef
