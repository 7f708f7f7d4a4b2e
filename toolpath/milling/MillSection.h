// Facet sections and drops of the tool-centre model's pieces (see CMillCenter for the
// model's sections, drops and move checks).
#pragma once

#include "toolpath/milling/MillCenter.h"

// Section of the polygon pts[idx[0..n-1]] by the plane z (XY points, crossings closer than
// 0.01 counted once) or y (x, z points, 0.0001). Returns the number of points in out (at
// most n); an edge lying in the plane within 0.0001 is the whole result (2).
int ZSectionFacet(const Pnt3* pts, const int* idx, int n, double (*out)[2], double z);
int YSectionFacet(const Pnt3* pts, const int* idx, int n, double (*out)[2], double y);
// Height over p (x, y) of the polygon's chord along the line y = p.y: 1 and z, or 0 when p
// is not on the chord (within 0.00005 beyond an end counts as on it, taking that end's z).
// A polygon folded or notched in XY, which the line crosses more than twice, has a chord for
// every span between crossings next in x whose middle lies on it; the highest holding p is
// taken. Polygons of more than four corners give 0.
int FacetDropPoint(const Pnt3* pts, const int* idx, int n, const double* p, double* z);

// Section of a facet or cell as segments.
struct SFacetSection {
    int points = 0;    // section points (ZSectionFacet, YSectionFacet)
    int segments = 0;  // segments in seg
    double seg[8][2][2];
};
// The section points of the polygon (at most four corners; more give none) joined into
// segments: two points are one segment; more (a polygon twisted across the plane, or folded in
// XY) are joined only along the polygon. By a Z plane each run of the boundary under the plane
// between two crossings next round the boundary is cut off by their chord, so what rises above
// the plane stays joined across the polygon (the higher of its two diagonal splits); by a Y
// plane the spans of the line on the polygon are the segments, as FacetDropPoint takes them, and
// the sides lying in the plane. A side lying in the plane with every section point at its ends
// is the one segment, its corners as they are, so that polygons sharing it meet exactly.
SFacetSection ZSectionSegments(const Pnt3* pts, const int* idx, int n, double z);
SFacetSection YSectionSegments(const Pnt3* pts, const int* idx, int n, double y);
