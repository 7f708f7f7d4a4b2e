// The level up-facing areas inside meshes that are not flat as a whole: a floor among
// walls, with blocks standing on it, is as much a flat area to finish as a flat mesh of
// its own.
#pragma once

class CEdgeSet;
struct _facet;

namespace flatfacets {
constexpr double kLevel = 0.01;    // a facet whose corners lie this close in height is level
constexpr double kMinArea = 1e-6;  // boundaries enclosing less (slivers along cracks) are left out
}  // namespace flatfacets

// Appends to out the closed boundaries of the level up-facing facets of the table: facets
// whose corners lie within kLevel in height and run counter-clockwise seen from above,
// grouped into runs of heights within kLevel of the run's lowest. The edges of a run that
// no facet of the run has the other way round are chained into closed polylines at the
// run's highest corner: at a point where several edges go on, the one turning farthest
// right, so that each polyline goes round one area (a crack along a T-junction becomes a
// sliver of its own), and a walk that comes back to one of its points closes a polyline
// there. Polylines enclosing less than kMinArea are left out. The last point of each
// repeats its first.
void FlatFacetBoundaries(const _facet* table, CEdgeSet& out);
