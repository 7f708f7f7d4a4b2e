/*
 * Builds parallel-pass finishing and roughing paths over a CMillCenter model. CreatePathGroup
 * turns the model and the region loops by -angle and lays pass lines at the step over across the y
 * span (Create). It finds each line's inside intervals (GetLoopsMachArea) and turns each pass into
 * curves over the model (GenIntCurveSetLib). It trims those curves to the intervals and, for
 * finishing, to the slope limit, chains them one way or zigzag, clears them of the meshes and
 * turns the result back. The passes, protection net, top, bottom, angle, stepOver, slopeAngle,
 * limitMode and clearedPasses are shared by these steps.
 */
#include "toolpath/milling/SrfParallelPath.h"

#include "framework/db/DbPathGroup.h"
#include "framework/looker/Tool.h"
#include "framework/pathwerk/ParamSrfFinish.h"
#include "framework/pathwerk/ParamSrfRough.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes2d/GeRegion.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/PathEntity.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/CentrePaths.h"
#include "toolpath/milling/Connector.h"
#include "toolpath/milling/MillCenter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>

using namespace srfparallel;

namespace {

// Operation code given to every combine built here.
constexpr std::uint16_t kPathOp = 8;
// Link size passed to LinkIntoGroup for each zigzag chain.
constexpr double kLinkSize = 1.0;
constexpr double kZigZagReach = 5;  // chains follow curves within 5 tool diameters (at least 5)


// Turns the model by -angle for the life of the object and back by +angle at its end, so
// that every return leaves the model as the caller gave it.
class ModelTurn {
public:
    // A null model or an angle of 0 leaves the model unturned at both ends.
    ModelTurn(CMillCenter* model, double angle) : m_model(model), m_angle(angle)
    {
        if (m_model && m_angle != 0)
            m_model->RotateModel(-m_angle);
    }
    ~ModelTurn()
    {
        if (m_model && m_angle != 0)
            m_model->RotateModel(m_angle);
    }
    ModelTurn(const ModelTurn&) = delete;
    ModelTurn& operator=(const ModelTurn&) = delete;

private:
    CMillCenter* m_model;
    double m_angle;
};

// Lowest min y and highest max y of the chain's loops.
void LoopsYRange(CSmartLoop* loops, double* range)
{
    // Only called with a non-empty chain here; an empty one would leave the range inverted at
    // ±1e300.
    range[0] = 1e300, range[1] = -1e300;
    for (CSmartLoop* L = loops; L; L = L->next) {
        range[0] = std::min(range[0], L->box[0][1]);
        range[1] = std::max(range[1], L->box[1][1]);
    }
}

// Moves every combine of from to the end of to.
void MoveCombines(CPathGroup& from, CPathGroup& to)
{
    if (!from.head)
        return;
    // The combines are handed over, not copied, so from is emptied without deleting them.
    PathGroupAppend(0, &to, from.head);
    from.head = from.tail = nullptr;
}

void Report(CQProgress* progress, double share)
{
    if (progress)
        progress->SetRange(share);
}

// Drops the sharp spikes of a pass curve cleared of the meshes. Per point left, whether
// the move into it is one the clearing checked: a move from the point before it, not a
// new chord over a dropped point (points are only taken out, so the kept ones appear in
// their old order).
std::vector<char> DropSharpSpikesOfCleared(SIntCurve& c)
{
    // Example: points A B C D lose B. A gets 0 (no move into it), C gets 0 (its move now crosses
    // the dropped B) and D gets 1 (it still follows C).
    std::vector<std::array<double, 2>> before;
    for (const SCurvePoint* p = c.first; p; p = p->next)
        before.push_back({p->u, p->v});
    CurveDropSharpSpikes(c);
    std::vector<char> cleared;
    size_t next = 0;  // the old index after the last kept point
    for (const SCurvePoint* p = c.first; p; p = p->next) {
        size_t k = next;
        while (k < before.size() && !(before[k][0] == p->u && before[k][1] == p->v))
            ++k;
        // The old index must follow the previous kept point directly for the move to count as
        // checked.
        cleared.push_back(!cleared.empty() && k == next && k < before.size());
        next = k + 1;
    }
    return cleared;
}

}  // namespace

CSrfParallelPath::CSrfParallelPath() = default;

CSrfParallelPath::~CSrfParallelPath()
{
    ProtectNetFree(net);
    LineArrayFree(passes);
}

// limits is true so that CreatePathGroup applies the slope modes of the flags.
CSrfParallelPath::Settings CSrfParallelPath::FinishSettings(const CParamSrfFinish& param)
{
    Settings s;
    s.kind = kFinishKind;
    s.top = param.GetTopHeight();
    s.depth = param.GetCutDepth();
    s.angleDeg = param.m_dPassAngle;
    s.stepOver = param.m_dPassStepOver;
    s.flags = param.m_nParallelFlags;
    s.options = param.m_nParallelOptions;
    s.boundaryOffset = param.m_dBoundaryOffset;
    s.minLength = param.m_dMinLength;
    s.extension = param.m_dExtension;
    s.slopeDeg = param.m_dSlopeAngle;
    s.limits = true;
    return s;
}

// Roughing always chains zigzag, keeps only the region-boundary option from its parameters, and
// skips slope trimming.
CSrfParallelPath::Settings CSrfParallelPath::RoughSettings(const CParamSrfRough& param)
{
    Settings s;
    s.kind = kRoughKind;
    s.top = param.m_dTopHeight;
    s.depth = param.m_dCutDepth;
    s.angleDeg = param.m_dPassAngle;
    s.stepOver = param.m_dPassStepOver;
    s.flags = 0;
    s.options = srffinish::kZigZag | (param.m_nParallelOptions & srffinish::kRegionBoundary);
    s.boundaryOffset = param.m_dBoundaryOffset;
    s.limits = false;
    return s;
}

CDbPathGroup* CSrfParallelPath::CreateParallelPath(CMillCenter* model, RegionList* regions, CParamSrfFinish& param,
                                                   CQProgress* progress)
{
    std::unique_ptr<CPathGroup> group(CreatePathGroup(model, regions, FinishSettings(param), progress));
    if (!group)
        return nullptr;
    Report(progress, 0.2);
    // The database group is built from group, which the unique_ptr deletes on return.
    return PathGroupToDbPathGroup(group.get());
}

CDbPathGroup* CSrfParallelPath::CreateParallelPath(CMillCenter* model, RegionList* regions, CParamSrfRough& param)
{
    std::unique_ptr<CPathGroup> group(CreatePathGroup(model, regions, RoughSettings(param), nullptr));
    return group ? PathGroupToDbPathGroup(group.get()) : nullptr;
}

CPathGroup* CSrfParallelPath::CreatePathGroup(CMillCenter* model, RegionList* regions, const Settings& s,
                                              CQProgress* progress)
{
    if (!model || !UsableTool(model->tool))
        return nullptr;
    clearedPasses.clear();
    LoopChain loops(RegionsToLoops(regions));
    auto group = std::make_unique<CPathGroup>(s.kind);
    top = s.top;
    bottom = top - s.depth;
    angle = s.angleDeg * M_PI / 180.0;
    // Angles within kAngleTol are treated as 0, so neither the model nor the loops are turned.
    const bool turned = std::fabs(angle) > kAngleTol;
    // The turn lasts until return, so each early nullptr return leaves the model as given.
    ModelTurn turn(model, turned ? angle : 0);
    if (turned)
        for (CSmartLoop* L = loops.head; L; L = L->next)
            L->RotateContour(-angle);
    // Without loops the y span is the model box's entries 1 and 4; with loops it is the loops' own
    // span.
    double yRange[2] = {model->box[1], model->box[4]};
    if (loops.head)
        LoopsYRange(loops.head, yRange);

    Report(progress, 0.1);
    // Create must come before ProtectNetFill, because it remakes the net that is filled.
    if (!Create(model->tool, model->box, s.stepOver, yRange) || !ProtectNetFill(net, model))
        return nullptr;
    Report(progress, 0.2);

    CMachArea area;
    if (loops.head) {
        // An offset at or under kMinOffset uses the loops as they are; a failed offset aborts the
        // group.
        if ((s.options & srffinish::kRegionBoundary) && s.boundaryOffset > kMinOffset) {
            DVN_CornerType corner{4, 170, 5};
            LoopChain inner;
            inner.head = OffsetLoopsRetry(loops.head, s.boundaryOffset, s.boundaryOffset, corner);
            if (!inner.head)
                return nullptr;
            GetLoopsMachArea(inner.head, area);
        } else {
            GetLoopsMachArea(loops.head, area);
        }
    }
    if (!GenIntCurveSetLib(model, area, progress))
        return nullptr;
    Report(progress, 0.5);
    // With regions, a pass without region intervals has nothing to cut, also when no
    // pass has any.
    if (loops.head)
        TrimPassesToArea(area);
    if (s.limits) {
        // kNoLimit turns trimming off, kSteepOnly keeps steep runs (mode 2), and otherwise shallow
        // runs are kept (mode 1).
        const int mode = (s.flags & srffinish::kNoLimit) ? 0 : (s.flags & srffinish::kSteepOnly) ? 2 : 1;
        if (mode != 0)
            TrimIntCurveSetLib(s.slopeDeg * M_PI / 180.0, mode, s.minLength, s.extension);
    }
    if (s.options & srffinish::kZigZag)
        GenPathGroupZigZag(model, *group, s.flags & srffinish::kOptimalDir);
    else
        GenPathGroupOneWay(model, *group);
    if (loops.head && (s.options & srffinish::kRegionBoundary)) {
        CPathGroup bounds(s.kind);
        // The boundary paths are placed below the model box's entry 2 by a tool radius plus
        // kBoundaryDrop.
        LoopsToPathGroup(loops.head, bounds, model->box[2] - model->tool->GetDia() / 2 - kBoundaryDrop);
        VerifyGroupOnCentre(model, *group, bounds);
    }
    ClearGroupOfMeshes(model, *group, {}, &clearedPasses);
    // The map's keys point at polylines now inside group, which goes to the caller, so the map is
    // emptied before return.
    clearedPasses.clear();
    if (turned)
        PathGroupRotate(angle, group.get());
    return group.release();
}

int CSrfParallelPath::Create(CTool* tool, const double* modelBox, double step, const double* yRange)
{
    // Both the old passes and the old net are freed, even when the new build fails.
    LineArrayFree(passes);
    ProtectNetFree(net);
    if (!tool || !LineArrayByStep(passes, step, yRange))
        return 0;
    stepOver = step;
    // stepOver becomes the spacing LineArrayByStep actually gave the first two passes.
    if (passes.count > 1)
        stepOver = passes.sets[1]->height - passes.sets[0]->height;
    const double r = tool->GetDia() / 2;
    // Example: radius 0.6 gives a net step of 0.3, radius 0.1 gives 0.1, and any radius over 1
    // gives 0.5.
    const double netStep = r > 1 ? 0.5 : std::max(r / 2, 0.1);
    return ProtectNetCreate(netStep, r, 0, modelBox, net);
}

// Collects every loop's crossings of the line y, sorts them and pairs them as inside intervals,
// dropping pairs narrower than kMinInterval.
void CSrfParallelPath::GetLineArea(CSmartLoop* loops, double y, std::vector<double>& intervals)
{
    intervals.clear();
    std::vector<double> xs;
    std::vector<std::array<double, 2>> pts;
    for (CSmartLoop* L = loops; L; L = L->next) {
        // Room for every crossing the loop and its islands can have: a line section
        // crosses once, an arc twice.
        size_t room = 8;
        // The walk goes from L to its first island, then along the islands' next links. Example:
        // 10 sections plus a 4-section island give room 8 + 44 + 20 = 72.
        for (CSmartLoop* part = L; part; part = part == L ? L->islands : part->next)
            if (part->contour)
                room += 4 * size_t(part->contour->count) + 4;
        pts.assign(room, {0, 0});
        const unsigned n =
            L->GetYLineIntContour(y, reinterpret_cast<double(*)[2]>(pts.data()), unsigned(room));
        for (unsigned i = 0; i < n; ++i)
            xs.push_back(pts[i][0]);
    }
    // An odd crossing count cannot be paired, so the line gets no intervals.
    if (xs.empty() || xs.size() % 2 != 0)
        return;
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
        if (!(xs[i + 1] - xs[i] < kMinInterval))
            intervals.insert(intervals.end(), {xs[i], xs[i + 1]});
}

void CSrfParallelPath::GetLoopsMachArea(CSmartLoop* loops, CMachArea& area)
{
    int slot = 0;
    std::vector<double> iv;
    for (int i = 0; i < passes.count; ++i) {
        const double y = passes.sets[i]->height;
        GetLineArea(loops, y, iv);
        if (iv.empty())
            continue;
        area.lines.push_back({y, iv});
        // The heights of lines that have intervals are packed into the first slots in order; later
        // slots keep their old heights and passes.count is unchanged.
        passes.sets[slot++]->height = y;
    }
}

void CSrfParallelPath::GenIntLineByMachArea(const CLineArea& line, double bottom, CIntLineSet& set)
{
    for (int k = 0; k < line.Count(); ++k) {
        // Each interval becomes a floor segment at bottom; segments narrower than kMinFloor are
        // skipped.
        const double a[2] = {line.intervals[size_t(2 * k)], bottom};
        const double b[2] = {line.intervals[size_t(2 * k + 1)], bottom};
        if (b[0] - a[0] < kMinFloor)
            continue;
        auto seg = std::make_unique<SIntSegment>();
        std::copy(a, a + 2, seg->a);
        std::copy(b, b + 2, seg->b);
        seg->DefineBox();
        LineSetAppend(set, std::move(seg));
    }
}

int CSrfParallelPath::GenIntCurveSetLib(CMillCenter* model, const CMachArea& area, CQProgress* progress)
{
    if (!model)
        return 0;
    size_t next = 0;
    for (int i = 0; i < passes.count; ++i) {
        CIntCurveSet& pass = *passes.sets[i];
        CurveSetClear(pass);
        CIntLineSet set;
        set.plane = pass.height;
        // Passes and area lines are both walked upward in y, so one index matched within kYMatch
        // pairs them.
        if (next < area.lines.size() && std::fabs(area.lines[next].y - pass.height) <= kYMatch)
            GenIntLineByMachArea(area.lines[next++], bottom, set);
        model->GenSameYLineSet(net, set);
        SplitCrossingSegments(set);
        SProfile prof;
        ProfileBuild(set, prof);
        ProfileToCurves(pass, bottom, prof);
        ClearPassOfMeshes(model, pass, bottom);
        if (progress)
            progress->Step(1.0 / passes.count);
    }
    return 1;
}

// Passes with a matching area line are cut to its intervals; the others are emptied.
void CSrfParallelPath::TrimPassesToArea(const CMachArea& area)
{
    size_t next = 0;
    for (int i = 0; i < passes.count; ++i) {
        CIntCurveSet& pass = *passes.sets[i];
        if (next < area.lines.size() && std::fabs(area.lines[next].y - pass.height) <= kYMatch) {
            const CLineArea& line = area.lines[next++];
            TrimIntCurveSet(pass, line.intervals.data(), line.Count());
        } else {
            CurveSetClear(pass);
        }
    }
}

void CSrfParallelPath::TrimIntCurveSet(CIntCurveSet& set, const double* intervals, int count)
{
    if (count <= 0) {
        CurveSetClear(set);
        return;
    }
    // Every curve is unlinked first; those not appended back are freed when the vector goes.
    std::vector<std::unique_ptr<SIntCurve>> curves;
    while (set.first)
        curves.push_back(CurveSetUnlink(set, set.first));
    int i = 0;
    for (std::unique_ptr<SIntCurve>& c : curves)
        while (c && c->first) {
            // Intervals ending before the curve's start (within kTrimSkip) can meet no later
            // curve, so i only moves forward.
            while (i < count && intervals[2 * i + 1] - kTrimSkip < c->first->u)
                ++i;
            if (i >= count)
                return;  // the remaining curves go with the vector
            const double a = intervals[2 * i], b = intervals[2 * i + 1];
            // A curve ending before the interval's start (plus kTrimEnd) is dropped.
            if (c->last->u < a + kTrimEnd)
                break;
            CurveSplitAtX(0, a, *c);  // the part before a is dropped
            std::unique_ptr<SIntCurve> front = CurveSplitAtX(1, b, *c);
            // When the split at b yields no piece, c lies within the interval and is kept whole.
            // Otherwise the returned piece is reversed and kept, and the loop repeats on c.
            if (!front) {
                CurveSetAppend(set, std::move(c));
                break;
            }
            CurveReverse(*front);
            CurveSetAppend(set, std::move(front));
        }
}

// Splits each curve at the points where its slope crosses s. Example: a curve over u 0..10 that is
// steep between 4 and 6 gives breaks 0, 4, 6, 10. Steep mode takes the odd runs, here 4..6;
// otherwise the even runs, here 0..4 and 6..10. Each run is widened by extension, and overlapping
// runs are merged.
void CSrfParallelPath::GetLineArea(const CIntCurveSet& set, double s, int steep, double minLength, double extension,
                                   std::vector<double>& intervals)
{
    intervals.clear();
    std::vector<double> br;
    for (const SIntCurve* c = set.first; c; c = c->next) {
        if (!c->first || !c->first->next)
            continue;
        br.assign(1, c->first->u);
        double prev = 0;
        for (const SCurvePoint* p = c->first; p->next; p = p->next) {
            const SCurvePoint* q = p->next;
            const double dx = q->u - p->u;
            // Moves with dx at or under kVerticalDx count as vertical, with a slope of 1e12.
            const double slope = dx <= kVerticalDx ? 1e12 : std::fabs(q->v - p->v) / dx;
            // prev starts at 0, below s, so a curve's first run counts as shallow.
            const bool wasSteep = prev > s, isSteep = slope > s;
            if (wasSteep != isSteep) {
                double x = p->u;
                // Next to a wall the shallow side stops short of the wall's foot.
                if (!steep && std::max(prev, slope) > kWallFactor * s)
                    x += isSteep ? -kWallShift : kWallShift;
                br.push_back(x);
            }
            prev = slope;
        }
        br.push_back(c->last->u);
        for (size_t k = steep ? 1 : 0; k + 1 < br.size(); k += 2) {
            const double a = br[k], b = br[k + 1];
            // Empty runs (a wall at the curve's start) and short ones give nothing.
            if (!(b - a > 0) || b - a < minLength)
                continue;
            // A run starting within the previous widened interval (less kMergeTol) extends it
            // instead of adding one.
            if (!intervals.empty() && a <= intervals.back() + extension - kMergeTol) {
                intervals.back() = std::max(intervals.back(), b + extension);
                continue;
            }
            intervals.insert(intervals.end(), {a - extension, b + extension});
        }
    }
}

int CSrfParallelPath::TrimIntCurveSetLib(double slope, int mode, double minLength, double extension)
{
    slopeAngle = slope;
    limitMode = mode;
    // Example: a slope of 45° gives s = 1 + kSlopeMargin.
    const double s = std::fabs(std::tan(slope)) + kSlopeMargin;
    std::vector<double> iv;
    for (int i = 0; i < passes.count; ++i) {
        GetLineArea(*passes.sets[i], s, mode == 2, minLength, extension, iv);
        TrimIntCurveSet(*passes.sets[i], iv.data(), int(iv.size() / 2));
    }
    return 1;
}

void CSrfParallelPath::GenPathGroupOneWay(CMillCenter*, CPathGroup& group)
{
    for (int i = 0; i < passes.count; ++i) {
        CIntCurveSet& pass = *passes.sets[i];
        while (pass.first) {
            std::unique_ptr<SIntCurve> c = CurveSetUnlink(pass, pass.first);
            std::vector<char> cleared = DropSharpSpikesOfCleared(*c);
            // The cleared flags are keyed by the polyline's address before the combine takes
            // ownership of it.
            if (std::unique_ptr<CPathPLine3D> pl = CurveToPolyline3D(*c, pass.height)) {
                clearedPasses.emplace(pl.get(), std::move(cleared));
                auto* comb = new CPathCombine(kPathOp);
                PathCombineAppend(pl.release(), comb);
                PathGroupAppend(0, &group, comb);
            }
        }
    }
}

// Repeatedly starts a chain at the first curve of the lowest non-empty pass. Each following pass
// adds the curve that CurveSetNextZigZag picks within the limits, flipping direction each time,
// until a pass offers none. Example: diameter 2 and step 0.5 give limits {10, 5}.
void CSrfParallelPath::GenPathGroupZigZag(CMillCenter* model, CPathGroup& group, int optimal)
{
    const double dia = model && model->tool ? model->tool->GetDia() : 0;
    const double limits[2] = {std::max(kZigZagReach * dia, kZigZagReach),
                              std::max(kZigZagReach * stepOver, kZigZagReach)};
    CPathGroup local(group.kind);
    for (;;) {
        int k = 0;
        while (k < passes.count && !passes.sets[k]->first)
            ++k;
        if (k >= passes.count)
            break;
        SIntCurve* c = passes.sets[k]->first;
        // Curves without points are deleted so they cannot start a chain.
        if (!c->first) {
            CurveSetDelete(*passes.sets[k], c);
            continue;
        }
        double last[2] = {c->last->u, c->last->v};
        double box[4];
        CurveNeighbourLimits(*c, box, box + 2);
        int reverse = 1;
        auto comb = std::make_unique<CPathCombine>(kPathOp);
        for (;;) {
            std::unique_ptr<SIntCurve> owned = CurveSetUnlink(*passes.sets[k], c);
            std::vector<char> cleared = DropSharpSpikesOfCleared(*owned);
            if (std::unique_ptr<CPathPLine3D> pl = CurveToPolyline3D(*owned, passes.sets[k]->height)) {
                clearedPasses.emplace(pl.get(), std::move(cleared));
                PathCombineAppend(pl.release(), comb.get());
            }
            if (++k >= passes.count)
                break;
            c = CurveSetNextZigZag(*passes.sets[k], limits, last, box, reverse);
            if (!c)
                break;
            reverse = !reverse;
        }
        LinkIntoGroup(model, kLinkSize, connector::kLine, top, std::move(comb), local);
    }
    if (optimal)
        ProcOptCutDir(model, local);
    MoveCombines(local, group);
}

void CSrfParallelPath::ProcOptCutDir(CMillCenter* model, CPathGroup& group)
{
    if (!model)
        return;
    const double savedAngle = angle;
    const int savedMode = limitMode;
    // The rerun cuts across the original passes without slope trimming; both members are restored
    // afterwards.
    angle = M_PI / 2;
    limitMode = 0;
    CPathGroup out(group.kind);
    {
        // The extra quarter-turn ends with this block, before the results are turned back by +π/2.
        ModelTurn turn(model, M_PI / 2);
        ProcOptCutDir(model, group, out);
    }
    angle = savedAngle;
    limitMode = savedMode;
    PathGroupRotate(M_PI / 2, &out);
    MoveCombines(out, group);
}

int CSrfParallelPath::ProcOptCutDir(CMillCenter* model, CPathGroup& group, CPathGroup& out)
{
    LoopChain loops;
    // Takes the matching combines out of group; when there are none, out stays empty and 1 is
    // returned.
    loops.head = GenBoxLoopsByLWR(group, kOptRatio);
    if (!loops.head)
        return 1;
    // The loops are turned to match the model's extra quarter-turn.
    for (CSmartLoop* L = loops.head; L; L = L->next)
        L->RotateContour(-M_PI / 2);
    double yRange[2];
    LoopsYRange(loops.head, yRange);
    if (!Create(model->tool, model->box, stepOver, yRange))
        return 0;
    CMachArea area;
    GetLoopsMachArea(loops.head, area);
    if (!GenIntCurveSetLib(model, area))
        return 0;
    TrimPassesToArea(area);
    // Passing 0 stops a further change of direction inside the rerun.
    GenPathGroupZigZag(model, out, 0);
    return 1;
}

// Removes from group and deletes every combine whose x span divided by its y span is at most ratio
// (y span at least 0.01), keeping its outline as a loop. The x span uses all entity ends; the y
// span uses only the first entity's start and the last entity's end. Example: along 2, across 10
// gives 0.2. Each loop part gets the next tag number, and the welded chain is returned.
CSmartLoop* CSrfParallelPath::GenBoxLoopsByLWR(CPathGroup& group, double ratio)
{
    CSmartLoop* chain = nullptr;
    int number = 0;
    CPathCombine* prev = nullptr;
    for (CPathCombine* c = group.head; c;) {
        CPathCombine* next = c->next;
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        const auto take = [&](const double* p, bool withY) {
            lo[0] = std::min(lo[0], p[0]), hi[0] = std::max(hi[0], p[0]);
            if (withY)
                lo[1] = std::min(lo[1], p[1]), hi[1] = std::max(hi[1], p[1]);
        };
        for (CPathEntity* e = c->head; e; e = e->next) {
            double p[3];
            if (e->GetEndPoint(0, p))
                take(p, e == c->head);
            if (e->GetEndPoint(1, p))
                take(p, e == c->tail);
        }
        const double along = hi[0] - lo[0], across = hi[1] - lo[1];
        if (c->head && across >= 0.01 && along / across <= ratio) {
            if (CSmartLoop* L = CreateLoopByPComb(c)) {
                for (CSmartLoop* part = L; part; part = part->next)
                    part->tag = ++number;
                CSmartLoop::AppendChain(chain, L);
            }
            (prev ? prev->next : group.head) = next;
            if (group.tail == c)
                group.tail = prev;
            delete c;
        } else {
            prev = c;
        }
        c = next;
    }
    return chain ? CSmartLoop::WeldContours(chain) : nullptr;
}

// Horizontal entities give their left end to the front of the deque and their right end to the
// back, so the points run up one side and down the other. Example: passes [0,5] at y 0, [1,6] at y
// 1 and [0,4] at y 2 give (0,2),(1,1),(0,0),(5,0),(6,1),(4,2). Fewer than three points give no
// loop.
CSmartLoop* CSrfParallelPath::CreateLoopByPComb(CPathCombine* combine)
{
    if (!combine)
        return nullptr;
    std::deque<std::array<double, 2>> pts;
    for (CPathEntity* e = combine->head; e; e = e->next) {
        double a[3], b[3];
        if (!e->GetEndPoint(0, a) || !e->GetEndPoint(1, b) || a[1] != b[1])
            continue;
        if (b[0] < a[0])
            std::swap(a, b);
        pts.push_front({a[0], a[1]});
        pts.push_back({b[0], b[1]});
    }
    if (pts.size() < 3)
        return nullptr;
    SIntCurve c;
    for (const auto& p : pts)
        CurveAppendPoint(p.data(), c);
    CurveThin(c, 1, kOutlineThin);
    CurveClose(c);
    std::unique_ptr<CSmartCurve> sc = CurveToSmartLines(c);
    if (!sc)
        return nullptr;
    sc->ConnectAllSect();
    sc->DefineBox();
    return sc->FormLoop();
}

// Splits a combine at each step between entities that climbs more than 2·tan(slopeAngle) per unit
// of y. Example: at 45°, a step of dy 0.5 and dz 1.5 exceeds 1 and is cut. Returns null once no
// entity is left.
CPathCombine* CSrfParallelPath::DeleteSteepPath(CPathCombine* combine) const
{
    if (!combine || !combine->head)
        return nullptr;
    const double limit = 2 * std::tan(slopeAngle);
    CPathCombine* piece = combine;
    for (CPathEntity* e = combine->head; e && e->next;) {
        CPathEntity* n = e->next;
        double a[3], b[3];
        if (!e->GetEndPoint(1, a) || !n->GetEndPoint(0, b)) {
            e = n;
            continue;
        }
        const double dy = std::fabs(b[1] - a[1]);
        // A step along one pass line is never cut: the pieces would be joined again.
        if (dy <= kYMatch || std::fabs(b[2] - a[2]) <= limit * dy) {
            e = n;
            continue;
        }
        if (e == combine->head) {
            // Nothing before the step: the chain's first entity goes.
            combine->head = n;
            n->prev = nullptr;
            delete e;
            e = n;
            continue;
        }
        // The rest moves into a new piece after this one.
        auto rest = new CPathCombine(piece->op);
        rest->head = n, rest->tail = piece->tail;
        piece->tail = e;
        e->next = nullptr, n->prev = nullptr;
        rest->next = piece->next;
        piece->next = rest;
        piece = rest;
        e = n;
    }
    return combine->head ? combine : nullptr;
}
