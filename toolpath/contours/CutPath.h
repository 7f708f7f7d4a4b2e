// Parameter records of the pocketing strategies and the scan-point generator of the
// linear strategy. The strategies themselves are members of CSmartLoop.
#pragma once

#include "framework/pathwerk/CutDef.h"

class CSmartLoop;
class CSmartLPoint;
class CSmartArc;
class CSmartCurveLib;
class CPathCombine;

// Scan points of the chain's loops (with islands) on lines step apart, from the lowest
// box minimum + step while below the highest maximum; each inside interval at least step
// long gives a start and an end point hung into its sections' point lists and linked
// along the line. Returns the head of the chain (through chainNext), or null for a null
// chain, a step below cutdef::kMinStep or more scan lines than cutdef::kMaxPathPoints / 2.
// limit is not read. lineCount (when given) receives the number of the last scan line.
CSmartLPoint* GenerateScanPoint(CSmartLoop* chain, double step, unsigned limit, unsigned* lineCount = nullptr);

// Sections of the loop and its islands (room for the crossings of one line with it).
unsigned RegionSectionCount(CSmartLoop* L);

// Spiral passes: arcs[0] serves the angles up to pi, arcs[1] those beyond; every pass
// clips both by the chain's loops (with islands) and shrinks their radii by step, while
// either radius is positive. Returns the points (pairs of start and end, angle in w,
// pass number from 2 in lineId; arc ends inside the region have no section), or null;
// null without passes for a step below cutdef::kMinStep or NaN, or one that makes more
// than cutdef::kMaxSpanSteps passes. The arcs' radii are changed.
CSmartLPoint* GenerateSpiralPoint(CSmartLoop* chain, CSmartArc arcs[2], double step);
// Arc moves between the point pairs, joined along the boundary (nearer neighbour, forward
// when strictly nearer) or at a sectionless end to the point at the same place. Emits
// each curve; deletes the sectionless points and sets points null. def and order are not
// read. The moves pass the final guard (PathGuard.h) against the chain the points were
// made over: 0 when it cut moves out and left none, else 1.
int ExtractSpiralPath(CPathCombine& out, DVN_CutSpiralDef& def, DVN_OrderType& order, CSmartLPoint*& points,
                      CSmartArc arcs[2]);
// Pool form: the passes of both arcs collected and cut at their crossings with the
// chain's loops; the pieces inside the region go into pool. Returns the crossing points
// (angle in w, the running arc index in lineId), all linked along one line; null (the
// pool untouched) for a step the point form refuses.
CSmartLPoint* GenerateSpiralPoint(CSmartLoop* chain, CSmartArc arcs[2], double step, CSmartCurveLib& pool);
// Pool form: each pooled piece chained with the pieces that start (or end) at a boundary
// neighbour of its end, along the boundary run between; flags bit 0 reverses the pieces
// first, bit 4 accepts a link only to the same pass's partner or when it keeps
// def.distance. Deletes the points and sets points null. The moves pass the final guard
// (PathGuard.h) against pool.clipRegion: 0 when it cut moves out and left none, else 1.
int ExtractSpiralPath(CPathCombine& out, DVN_CutSpiralDef& def, DVN_OrderType& order, CSmartLPoint*& points,
                      CSmartCurveLib& pool);
