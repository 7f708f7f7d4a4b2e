/*
 * Roughs a mesh model in constant-z layers built from lifted scan lines. GenPath checks the
 * inputs, copies the tool and builds the check model with the allowance. It sets the range from
 * the top of the grown mesh box down by the cut depth, and LiftScanLines then gives one set of
 * strings, serially or on all processors. LayerAllPath cuts those strings with evenly spaced
 * planes into the layers array, each plane taking what lies below the one before. SortPathByArea
 * writes them out area by area, following each area down through the layers before the next area
 * starts. The members tool, param, top, bottom, layers, layerCount and totalStrings carry the
 * state between these steps, so the steps must run in this order.
 */
#include "toolpath/milling/MsRoughSweepLine.h"

#include "framework/looker/QVGlobal.h"
#include "framework/looker/Tool.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "toolpath/milling/CheckModel.h"
#include "toolpath/milling/MillConst.h"
#include "toolpath/milling/MillPrep.h"
#include "toolpath/milling/MillInput.h"

#include <omp.h>

#include <cmath>

namespace {

constexpr double kMinDownStep = 0.01;       // smaller down steps produce nothing
constexpr double kMinLayerStep = 0.005;     // layering needs at least this down step
constexpr double kRoughLineTol = 0.1;       // lifting tolerance of the scan lines
constexpr double kLayerSimplify = 0.005;    // layer strings are thinned at this
constexpr double kCrossDz = 1e-6;           // a segment must climb this much to cross a plane
// Link distance that GenAreaPath and SortPathByDepth pass to LinkAreaStrings.
constexpr double kRoughLinkDist = 10;

// A point of the plane z at (x, y): contact 0, w = z.
CNcPoint* PlanePoint(double x, double y, double z)
{
    // Returns a new heap point; each caller here adds it straight to a polyline.
    return new CNcPoint(x, y, z);
}

}  // namespace

void CMsRoughSweepLine::GenPath(CGeMeshList* meshes, CGeRegionList* callerRegions, CParamSrfRough* p,
                                CTool* callerTool, CGeGroup3d* out)
{
    if (!FiniteMeshes(meshes) || !CuttingTool(callerTool) || !gGetQVGlobal()) return;
    // The copy from an earlier call is freed first, so when a check below fails, tool stays null.
    delete tool;
    tool = nullptr;
    // A null p keeps the parameters from the previous call.
    if (p) param = *p;
    if (!StepOverSelector(param.m_nStepOver)) return;
    stepOver = callerTool->IntervalDist(double(param.m_nStepOver));
    const double r = callerTool->GetDia() / 2;
    // A cut depth of 0 gives no layer step (0 / 0): nothing to rough.
    if (param.m_dDownStep < kMinDownStep || !(param.m_dCutDepth > 0)) return;
    tool = callerTool->Copy();
    tool->SetAidParam();

    GenProgress prog(*this);
    // The shares set here and below (0.1, 0.3, 0.3 and 0.3) add up to 1.
    prog.SetRange(0.1);
    // A model that fails or holds no mesh would cut at the bottom where a mesh is missing.
    if (!BuildCheckModel(meshes, param.m_dAllowance) || model->MeshCount() == 0) return;
    BOX3<double> box;
    if (!GrownMeshBox(meshes, callerTool->GetDia(), box)) return;
    TakeRegions(*this, callerRegions, box);
    const int angle = param.m_nAngle;
    TurnForAngle(*this, angle);
    model->SetTool(tool);
    // VerifyMillPath treats segments shorter than checkStep / 5 as short, here a fifth of the
    // radius (at least mill::kMinSegFloor).
    model->checkStep = r;
    if (gIsProgressCancel()) return;
    prog.SetRange(0.3);
    top = box.zmax;
    // Example: top 50 and cut depth 20 give bottom 30, unless the box's zmin is higher, say 40,
    // which then becomes bottom.
    bottom = std::max(top - param.m_dCutDepth, box.zmin);
    model->SetMillDepth(top, bottom);

    CNcPlineGrp strings;
    const int procs = omp_get_num_procs();
    if (procs == 1)
        GenPlanePath(strings);
    else
        GenPlanePathMp(strings, procs);
    if (gIsProgressCancel() || strings.IsEmpty()) return;
    prog.SetRange(0.3);
    LayerAllPath(strings);
    if (gIsProgressCancel()) return;
    prog.SetRange(0.3);
    // Records how many curves out held before this run, so that TurnBackOutput can tell the new
    // ones apart; a null out counts as 0.
    const INT_PTR before = out ? out->m_listCurve.GetCount() : 0;
    SortPathByArea(model, callerTool, out);
    if (!gIsProgressCancel()) TurnBackOutput(out, before, angle);
}

void CMsRoughSweepLine::GenPlanePath(CNcPlineGrp& strings)
{
    LiftScanLines(*this, bottom, {kRoughLineTol, 0.5, 0.5, true}, 0, strings);
}

void CMsRoughSweepLine::GenPlanePathMp(CNcPlineGrp& strings, int threads)
{
    // std::max keeps the thread count at 1 or more here; the serial variant passes 0.
    LiftScanLines(*this, bottom, {kRoughLineTol, 0.2, 0.8, true}, std::max(threads, 1), strings);
}

// Empties s point by point into two results. The returned string keeps each point above z and
// flattens the rest onto z. The runs that dip to or under z, closed by their plane crossings, go
// to below. Example with z = 5 and heights 8, 3, 8: the crossings come at t = 0.6 and t = 0.4. The
// returned string is 8, c1, 5, c2, 8, and below gets one run c1, 3, c2.
CNcPline* ClipPLine_Zplane(CNcPlineGrp& below, CNcPline* s, double z)
{
    if (!s) return nullptr;
    auto n = std::make_unique<CNcPline>();
    n->lineId = s->lineId, n->tag = s->tag;
    std::unique_ptr<CNcPline> run;
    const auto open = [&] {
        if (run) return;
        run = std::make_unique<CNcPline>();
        run->lineId = s->lineId, run->tag = s->tag;
    };
    const auto close = [&] {
        if (run && !run->IsEmpty()) below.AddTail(run.release());
        run.reset();
    };
    while (!s->IsEmpty()) {
        CNcPoint* r = s->RemoveHead();
        const CNcPoint* next = s->IsEmpty() ? nullptr : s->GetHead();
        const double rx = r->x, ry = r->y, rz = r->z;
        // A point exactly at z counts as below, so it starts or extends a run.
        if (rz > z) {
            n->AddTail(r);
            close();
        } else {
            open();
            run->AddTail(r);
            // Each original point yields one point in n, so n is empty only when s was.
            n->AddTail(PlanePoint(rx, ry, z));
        }
        // The strict comparisons add no crossing when an end lies exactly on the plane, and
        // kCrossDz keeps the divisor below away from zero.
        if (next && std::fabs(next->z - rz) > kCrossDz && ((rz < z && z < next->z) || (next->z < z && z < rz))) {
            const double t = (z - rz) / (next->z - rz);
            const double cx = rx + t * (next->x - rx), cy = ry + t * (next->y - ry);
            n->AddTail(PlanePoint(cx, cy, z));
            open();
            run->AddTail(PlanePoint(cx, cy, z));
        }
    }
    close();
    return n->IsEmpty() ? nullptr : n.release();
}

// Moves every string of rest into layer, flattened at z where it dips under. The parts under z
// become the new rest, so the next, lower plane sees only them.
void ClipGrp_Zplane(CNcPlineGrp& rest, CNcPlineGrp& layer, double z)
{
    CNcPlineGrp below;
    while (!rest.IsEmpty()) {
        CNcPline* p = rest.RemoveHead();
        if (CNcPline* q = ClipPLine_Zplane(below, p, z)) {
            q->Simplify(kLayerSimplify);
            layer.AddTail(q);
            // ClipPLine_Zplane has moved all of p's points out, so only the empty shell is
            // deleted.
            DeleteNcPline(p);
        } else {
            p->Simplify(kLayerSimplify);
            layer.AddTail(p);
        }
    }
    // Boxes are recomputed because points changed; GrowArea later starts from a seed's box.
    for (CNcPline* s : layer) s->CalcBox();
    for (CNcPline* s : below) s->CalcBox();
    MoveStrings(below, rest);
}

void CMsRoughSweepLine::LayerAllPath(CNcPlineGrp& strings)
{
    const double depth = param.m_dCutDepth, step = param.m_dDownStep;
    if (step < kMinLayerStep || !(depth > 0)) return;
    // n is depth / step rounded up and h = depth / n is at most step. Example: depth 10, step 3
    // gives q 3.33, n 4, h 2.5, with planes at top − 2.5, −5, −7.5 and −10.
    const double q = depth / step;
    int n = int(q);
    if (q > n) ++n;
    const double h = depth / n;
    n = std::max(n, 1);
    layers = std::make_unique<CNcPlineGrp[]>(size_t(n));
    layerCount = n;
    CQProgress layerProgress;
    double z = top;
    for (int k = 0; k < n; ++k) {
        z -= h;
        ClipGrp_Zplane(strings, layers[k], z);
        // The tag holds the layer index of the string.
        for (CNcPline* s : layers[k]) s->tag = k;
        layerProgress.SetRange(1.0 / n);
        // On cancel the later layers stay empty, and the leftover strings are still deleted below.
        if (gIsProgressCancel()) break;
    }
    DeleteNcPlineList(&strings);  // what lies below the last layer is not cut
}

// Returns 1 when a string of area on the same scan line (lineId) spans s's whole x range. Example:
// an area string over x 0..10 takes s over 2..8 but not 2..12. A string without end points gives
// 0.
int CMsRoughSweepLine::IsSameAreaNextLayer(CNcPlineGrp& area, CNcPline* s)
{
    double a[3], b[3];
    if (!s->GetStartPoint(a) || !s->GetEndPoint(b)) return 0;
    const double lo = std::min(a[0], b[0]), hi = std::max(a[0], b[0]);
    for (CNcPline* t : area) {
        if (t->lineId != s->lineId) continue;
        double c[3], d[3];
        if (!t->GetStartPoint(c) || !t->GetEndPoint(d)) continue;
        if (std::min(c[0], d[0]) <= lo && std::max(c[0], d[0]) >= hi) return 1;
    }
    return 0;
}

int CMsRoughSweepLine::GetAreaPathInNextLayer(CNcPlineGrp& area, CTool*, int layer, CNcPlineGrp& out)
{
    if (layer < 0 || layer >= layerCount) return 0;
    CNcPlineGrp& from = layers[layer];
    int moved = 0;
    for (POSITION pos = from.GetHeadPosition(); pos;) {
        // cur is saved before GetNext advances pos, so RemoveAt removes s without breaking the
        // walk.
        const POSITION cur = pos;
        CNcPline* s = from.GetNext(pos);
        if (!IsSameAreaNextLayer(area, s)) continue;
        from.RemoveAt(cur);
        out.AddTail(s);
        ++moved;
    }
    return moved > 0;
}

// Claims the strings of layer next that lie under area and writes area out. It then splits the
// claimed strings into sub-areas with GrowArea and recurses one layer deeper for each, so every
// area is cut down to its floor before its neighbours. The recursion ends because next grows by
// one per level, and GetAreaPathInNextLayer claims nothing at layerCount or beyond.
int CMsRoughSweepLine::GenAreaPath(CNcPlineGrp& area, CCheckModel* m, CTool* callerTool, int next, CGeGroup3d* out,
                                   CQProgress& progress)
{
    if (gIsProgressCancel()) return 0;
    CNcPlineGrp under;
    if (next < layerCount) GetAreaPathInNextLayer(area, callerTool, next, under);
    OrderAreaByLines(area);
    if (totalStrings > 0) progress.SetRange(double(area.GetCount()) / totalStrings);
    // One-way cutting leaves the strings unlinked.
    if (!param.m_bOneWay) LinkAreaStrings(m, area, kRoughLinkDist);
    PlinesToGroup3d(area, out);
    const bool found = !under.IsEmpty();
    while (!under.IsEmpty()) {
        CNcPlineGrp sub;
        CNcPline* seed = under.RemoveHead();
        sub.AddTail(seed);
        BOX3<double> subBox = seed->box;
        GrowArea(subBox, sub, under, callerTool);
        GenAreaPath(sub, m, callerTool, next + 1, out, progress);
    }
    return found ? 1 : 0;
}

// Strings that an earlier area claimed in its recursion are already gone from their layers, so
// each layer seeds new areas only from what remains. Returns 0 with no layers or on cancel.
int CMsRoughSweepLine::SortPathByArea(CCheckModel* m, CTool* callerTool, CGeGroup3d* out)
{
    if (layerCount == 0) return 0;
    totalStrings = 0;
    for (int k = 0; k < layerCount; ++k) totalStrings += int(layers[k].GetCount());
    CQProgress writing;
    for (int k = 0; k < layerCount; ++k) {
        while (!layers[k].IsEmpty()) {
            if (gIsProgressCancel()) return 0;
            CNcPlineGrp area;
            CNcPline* seed = layers[k].RemoveHead();
            area.AddTail(seed);
            BOX3<double> areaBox = seed->box;
            GrowArea(areaBox, area, layers[k], callerTool);
            GenAreaPath(area, m, callerTool, k + 1, out, writing);
        }
    }
    return 1;
}

// Writes each whole layer as one linked group, top layer first, and frees it.
int CMsRoughSweepLine::SortPathByDepth(CCheckModel* m, CTool*, CGeGroup3d* out)
{
    CQProgress writing;
    for (int k = 0; k < layerCount; ++k) {
        LinkAreaStrings(m, layers[k], kRoughLinkDist);
        PlinesToGroup3d(layers[k], out);
        DeleteNcPlineList(&layers[k]);
        writing.SetRange(1.0 / layerCount);
    }
    return 1;
}
