// Rotary-axis (fourth axis) machining of meshes turned about the X axis. The meshes
// are inflated radially and put into the drop-cutter model; the model is turned step
// by step and lines of points along X (or circles round X) are lifted onto it, the
// heights being radii from the axis. Patterns: along (lines parallel to X at
// successive angles), around (circles at x stations), helix (one screw line) and
// around-4D (circles whose tool axis follows the part's section). The result is
// wrapped back round the axis, or left unwrapped (y = arc length at the stock radius)
// and cut into radial layers, and returned as a database path group.
#pragma once

#include "framework/pathwerk/ParamRotAxis.h"
#include "toolpath/milling/MillGen.h"

#include <functional>
#include <memory>
#include <vector>

class CDbPathGroup;
class CPathCombine;
class CPathGroup;

class CMsRotAxis : public CMillGen {
public:
    CMsRotAxis() = default;
    explicit CMsRotAxis(const CParamRotAxis& p) : param(p) {}
    virtual ~CMsRotAxis() = default;

    // A new path group owned by the caller, or null for a null or empty mesh list, a
    // null tool, no settings object, a model without meshes, a pattern that fails
    // (no stations, no samples, a string that cannot be lifted) or a cancel. Without
    // a pattern flag the group is empty.
    CDbPathGroup* GenPath(CGeMeshList* meshes, CParamRotAxis* param, CTool* tool);

    // The patterns: 1 with the pattern appended to the group, 0 on failure or cancel.
    int CreateRotatePathAlong(double step, CTool* toolCopy, CPathGroup& group);
    int CreateRotatePathAround(double step, CTool* toolCopy, CPathGroup& group);
    int CreateRotatePathHelix(double step, CTool* toolCopy, CPathGroup& group);
    int CreateRotatePathAround4D(double step, CTool* toolCopy, CPathGroup& group);
    // Cuts unwrapped strings into radial layers from the stock max radius down, one
    // combine per layer (wrapped), the rest last; consumes the strings. 0 for a down
    // step below 0.002, no strings or a cancel.
    int LayerAllPath(CPathGroup& out, CNcPlineGrp& strings);
    // Joins the strings into one, end to start: out to the higher end's radius plus
    // lift, round the axis at that radius (points close enough that the chords follow
    // the arc) and in to the next start. A joining move that would cut the part (the
    // part's radius found farther out anywhere along it, as it will run) goes out to the
    // stock max radius plus the join lift, round at that radius and back down instead.
    void ChainStringsLifted(CNcPlineGrp& strings, double lift);
    // The route out to the stock max radius plus the join lift, round and back in (ends
    // excluded) when the move through the points would cut the part; else nothing.
    std::vector<CNcPoint*> RouteIfCuts(const std::vector<const CNcPoint*>& move);

    CParamRotAxis param;

private:
    // A lifted point of a circle or turn: its x, output angle, radius and contact.
    struct TurnSample {
        double x, theta, r;
        int contact;
    };
    // The output transform of a lifted point at angle theta from the pattern's start;
    // wrapped, the point lies at least a small radius off the axis, at its angle.
    void Transform(CNcPoint& p, double theta, double floor) const;
    // Whether the polyline through the points would cut the part, and the route round
    // it at the top radius from a to b (a and b excluded).
    bool MoveCuts(const std::vector<const CNcPoint*>& pts);
    std::vector<CNcPoint*> RouteOver(const CNcPoint& a, const CNcPoint& b) const;
    // The joining move from a to b: out to the higher radius, round at it, in to b (a
    // and b excluded).
    std::vector<CNcPoint*> RouteAround(const CNcPoint& a, const CNcPoint& b, double lift) const;
    // Out from a to the radius r, round at it and in to b, in steps whose chords stay
    // close to the arc (a and b excluded).
    std::vector<CNcPoint*> ArcRoute(const CNcPoint& a, const CNcPoint& b, double r) const;
    // Part radius (CL radius of the tool, at least the stock's min radius) on m at x and
    // at the output angle theta, with the contact that gave it.
    TurnSample LiftAt(CCheckModel& m, double x, double theta) const;
    // m turned so that the output angle theta faces the tool.
    void TurnTo(CCheckModel& m, double theta) const;
    // A model of the elements of the strategy's model that the tool can touch between
    // x0 and x1 (in its current turn): lifts there equal the whole model's, and turning
    // it costs little.
    std::unique_ptr<CCheckModel> SubModel(double x0, double x1) const;
    // The model of the elements of slab (a sub-model, never turned) that the tool can
    // touch from x0 to x1 while the output angle runs from th0 to th1, above the radius
    // low (elements lower than that are left out).
    std::unique_ptr<CCheckModel> Window(CCheckModel& slab, double x0, double x1, double th0, double th1,
                                        double low) const;
    // Points added to a sampled circle or turn where the part rises farther than half of
    // tol (at least 0.0005) over the chord between two samples (3D, the chord of the
    // wrapped points; pieces shorter than 0.01 are not split): the quarter points, the
    // narrow peaks of vertices and edges between them, and the places where the contact
    // changes between them, found by bisection, are lifted and the farthest is taken,
    // recursively.
    void RefineTurn(std::vector<TurnSample>& s, double tol);
    // A point of the part under which the cutter surface may peak narrowly between two
    // samples (a vertex; an edge where it crosses the plane x of the tips): the output
    // angle at which it lies under the tool's axis, its x and its radius.
    struct Peak {
        double theta, x, r;
    };
    // The peaks of m (in its current turn) whose angle lies from th0 to th1, for tips
    // from x0 to x1, that can enter the tool farther than tol.
    std::vector<Peak> Peaks(CCheckModel& m, double x0, double x1, double th0, double th1, double tol) const;
    // The tip's radius at x, at the peak's angle, over the peak's point alone: no more
    // than the lift there.
    double PeakHeight(CCheckModel& m, const Peak& p, double x) const;
    // Splits a-b where the part rises farther than tol over the chord: the quarter
    // points, the peaks between them that stand out of the chord alone, and where the
    // contact changes between them, lifted; the farthest is taken, recursively.
    void RefineSegment(CCheckModel& m, const TurnSample& a, const TurnSample& b, double tol, int depth,
                       const std::vector<Peak>& peaks, std::vector<TurnSample>& out) const;
    // 3D distance by which the lifted sample lies outside the chord a-b (0 inside).
    double OutsideChord(const TurnSample& m, const TurnSample& a, const TurnSample& b) const;
    // A string of the samples (w = radius, or the stock's min radius for a helix), in
    // output coordinates, walls taken radially.
    CNcPline* TurnString(const std::vector<TurnSample>& s, bool helix) const;
    // Joins the strings, then layers them or appends them as one combine.
    int Finish(CNcPlineGrp& strings, CPathGroup& group, bool layer);
    int Stations(double step, std::vector<double>& xs, bool atLeastTwo) const;

    double startTurn = 0;  // the model's turn before the pattern's first sample
};

// Angular samples over a span of |span| radians: |span| / (2 acos((R - 10 tol) / R))
// truncated and clamped into [lo, hi] (the upper end when the chord angle is 0: R or
// tol not positive) and truncated; 0 for a zero span or hi < 1.
int RotarySampleCount(double span, double partRadius, double tol, double lo, double hi);
// A check of a joining move (its points, ends included): the route to take in its
// place (ends excluded) when it would cut the part, else nothing.
using JoinCheck = std::function<std::vector<CNcPoint*>(const std::vector<const CNcPoint*>&)>;
// Joins strings whose ends lie within J, nearest pair first, through two points lifted
// by lift (reversing the joined string where needed); a join the check finds cutting
// takes the check's route instead.
void JoinNearestStrings(CNcPlineGrp& list, double J, double lift, const JoinCheck& check = {});
// Adds every string to the combine; whether any was added.
int PlineGrpToPathCombine(CNcPlineGrp& strings, CPathCombine& combine);
// WrapByXAxis(r) of every string; radii too small to give a point its angle are raised
// to the smallest radius wrapped points are written at.
void WrapPlineGrp(double r, CNcPlineGrp& strings);
