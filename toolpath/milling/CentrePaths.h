// Paths shared by the strategies on the tool-centre model (waterline, flat areas, parallel
// finishing): path entities as NC strings, whole groups projected onto the model, loops
// offset with small retries, and loop contours as path combines.
#pragma once

#include "platform/core/ObList.h"

#include <array>
#include <unordered_map>
#include <vector>

class CGeRegion;
class CIntCurveSet;
class CMillCenter;
class CNcPline;
class CPathCombine;
class CPathEntity;
class CPathGroup;
class CSmartLoop;
class CTool;
struct DVN_CornerType;

// Appends the points of the entity to the string (contact 0, second height = z): a line
// its two ends, an arc six points at t = 0, 0.2, ..., 1, a polyline all its points; other
// kinds nothing.
void EntityToPline(CPathEntity* entity, CNcPline& string);
// For each combine of source, a new combine (operation code 8) of one polyline per entity,
// each projected onto the model (VerifyCutPath at 0.01); appended to out when it holds
// entities. source is unchanged.
void VerifyGroupOnCentre(CMillCenter* model, CPathGroup& out, CPathGroup& source);
// Each loop of the chain offset inward (OffsetContour mode 0) by a + e and b + e, e tried
// as 0, 0.01, -0.01, 0.02, -0.02, 0.03, -0.03 until one gives loops; a loop without any
// is skipped. The results chained in order (new loops owned by the caller), or null.
CSmartLoop* OffsetLoopsRetry(CSmartLoop* loops, double a, double b, DVN_CornerType& corner);
// Per loop of the chain, a combine (operation code 8) of its contour and then each
// island's, appended to the group raised to height z.
void LoopsToPathGroup(CSmartLoop* loops, CPathGroup& group, double z);

// Moves every path of the group clear of the meshes the model was built from (its exact
// check; nothing without one): every point of every entity and the moves between them
// are checked, at a spacing that keeps the tool's own bulge between checks within
// centre::kClearBulge, against the exact drop; a point more than centre::kClearTol under
// it is moved. Points of moves that lie level at one of the heights in levels (sorted)
// move sideways to the nearest place clear of the meshes (a waterline stays on its
// level), all others rise onto the drop. An entity with a moved or added point becomes a
// polyline (its kind kept); the others stay as they are.
// A tool the strategies can cut with: given, with a finite diameter above 0.
bool UsableTool(const CTool* tool);

// Entities in checked were made of curves cleared before (by the curve functions below):
// their flags tell, for each point k >= 1, whether the move from point k - 1 to k was
// cleared with the curve (a move over a point dropped since was not). Their points and
// those moves are not checked again, except the first and last moves, which linking may
// change.
using ClearedMoves = std::unordered_map<const CPathEntity*, std::vector<char>>;
void ClearGroupOfMeshes(CMillCenter* model, CPathGroup& group, const std::vector<double>& levels,
                        const ClearedMoves* checked = nullptr);

// The same for the points of the curves of one level of a waterline (points (u, v) at the
// set's height, moved sideways; the moves between them are left to ClearGroupOfMeshes) and
// for the curves of one pass along y = set.height (points
// (x, z): every point onto the exact drop, not under bottom; points between raised).
// With pullReach > 0 the level's points clear of the meshes, and the middles of the moves
// between them (points added where needed), are also pulled sideways onto them, to where
// the tool touches them within pullReach (the model's contour can stand off the exact
// one): each then touches the meshes within centre::kLevelTouch, or has nothing to touch
// within reach.
void ClearLevelOfMeshes(CMillCenter* model, CIntCurveSet& set, double pullReach = 0);
void ClearPassOfMeshes(CMillCenter* model, CIntCurveSet& set, double bottom);

// The arcs among the entities from first on to the end of the combine (a waterline
// level's passes at height z, fitted to the points pts within bound) checked against the
// exact drop where they leave the chords of pts by more than centre::kLevelTouch (the band
// the points were settled to), at the points the final check of the paths takes along
// arcs and between them at the spacing it checks moves at: a point lies
// on the waterline when the tool there, lowered by bound or moved by bound across the
// arc, reaches the meshes. An arc with a point off it becomes the polyline through the
// points it was fitted to (its kind kept). Nothing without the model's exact check.
void KeepFittedArcsOnTheWaterline(CMillCenter* model, CPathCombine& combine, CPathEntity* first,
                                  const std::vector<std::array<double, 2>>& pts, double z, double bound);

// The loops of every region that has any (ConvertRegionToSmartLoop), chained as siblings in
// region order (owned by the caller), or null.
CSmartLoop* RegionsToLoops(CTypedPtrList<CObList, CGeRegion*>* regions);

// Deletes a loop chain on leaving a scope.
struct LoopChain {
    CSmartLoop* head = nullptr;
    LoopChain() = default;
    explicit LoopChain(CSmartLoop* chain) : head(chain) {}
    ~LoopChain();
    LoopChain(const LoopChain&) = delete;
    LoopChain& operator=(const LoopChain&) = delete;
};
