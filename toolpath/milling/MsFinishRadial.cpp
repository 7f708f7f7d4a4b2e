/*
 * Builds a radial finishing toolpath over meshes. GenPath checks the input, keeps its own copy of
 * the tool, builds the check model and turns the regions into a chain of boundary loops.
 * CreateBoundEmit then offsets those loops by the allowance and emits rays from them. The rays
 * become polylines that are densified, lifted onto the model, linked end to end, simplified and
 * handed to the path group. The check model's resetHeight is shared by the lifting and the
 * linking, so each saves it, sets its own value and restores it.
 */
#include "toolpath/milling/MsFinishRadial.h"

#include "framework/db/DbPathGroup.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/Tool.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes3d/GeMesh.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/PathConst.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartLoop.h"
#include "toolpath/milling/CheckModel.h"
#include "toolpath/milling/MillConst.h"
#include "toolpath/milling/MillPrep.h"
#include "toolpath/milling/MsFinishSweepLine.h"
#include "toolpath/milling/MillInput.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kMinBoundOffset = 0.0001;  // smaller allowances leave the loops as they are
constexpr double kMeetDist = 0.01;          // ray ends this close are made to meet
constexpr int kArcPoints = 101;
constexpr std::uint16_t kOpEmit = 2;
constexpr std::uint16_t kOpPath = 8;

// Deletes a loop chain on leaving a scope.
struct LoopChain {
    CSmartLoop* head = nullptr;
    ~LoopChain() { CSmartLoop::DeleteLoopChain(head); }
};

}  // namespace

// Half the tool diameter clamped to 0.5..2. A diameter of 10 gives 5, clamped to 2; a diameter of
// 3 gives 1.5; a null tool gives 0, clamped to 0.5.
double RadialStep(const CTool* tool) { return std::clamp(tool ? tool->GetDia() / 2.0 : 0.0, 0.5, 2.0); }

CDbPathGroup* CMsFinishRadial::GenPath(CGeMeshList* meshes, CGeRegionList* callerRegions, CParamSrfFinish* p,
                                       CTool* callerTool)
{
    // Invalid input returns null before any member state changes.
    if (!FiniteMeshes(meshes) || !CuttingTool(callerTool) || !gGetQVGlobal()) return nullptr;
    // The member owns a copy of the tool, so the previous copy is freed and the caller's tool is
    // left alone.
    delete tool;
    tool = nullptr;
    // A null p keeps the parameters from the previous call.
    if (p) param = *p;
    tool = callerTool->Copy();
    tool->SetAidParam();
    GenProgress prog(*this);
    prog.SetRange(0.2);
    if (!BuildCheckModel(meshes, param.m_dAllowance) || model->MeshCount() == 0) return nullptr;
    BOX3<double> box;
    if (!GrownMeshBox(meshes, callerTool->GetDia(), box)) return nullptr;
    TakeRegions(*this, callerRegions, box);
    LoopChain loops;
    for (CGeRegion* rg : regions)
        if (rg && !rg->IsEmpty())
            if (CSmartLoop* l = ConvertRegionToSmartLoop(rg)) CSmartLoop::AppendChain(loops.head, l);
    model->SetTool(tool);
    // The refinement length of the lifting, as raster finishing sets it.
    model->checkStep = RasterCheckStep(callerTool->GetDia() / 2, meshes);
    if (gIsProgressCancel()) return nullptr;
    prog.SetRange(0.8);
    const double top = box.zmax;
    // The bottom of the cut is top minus the cut depth, but never below the box floor. With top 50
    // and zmin 10, a depth of 30 gives 20 and a depth of 60 gives 10.
    model->SetMillDepth(top, std::max(box.zmin, top - param.m_dCutDepth));
    CPathGroup group(pathc::kGroupKind);
    CreateBoundEmit(group, *model, loops.head);
    CDbPathGroup* result = PathGroupToDbPathGroup(&group);
    PathGroupClear(&group);
    // An empty group is returned rather than null, so null only means the input was rejected.
    return result ? result : new CDbPathGroup;
}

int CMsFinishRadial::CreateBoundEmit(CPathGroup& group, CCheckModel& m, CSmartLoop* loops)
{
    if (!loops) return 0;
    DVN_CornerType corner{4, 170, 5};
    LoopChain offsets;
    const double allowance = param.m_dAllowance;
    // Allowances beyond 0.0001 offset every loop by their magnitude: mode 0 for positive
    // allowances, mode 2 for negative ones.
    if (std::fabs(allowance) > kMinBoundOffset) {
        const int mode = allowance > 0 ? 0 : 2;
        for (CSmartLoop* l = loops; l; l = l->next)
            if (CSmartLoop* o = l->OffsetContour(mode, std::fabs(allowance), std::fabs(allowance), corner))
                CSmartLoop::AppendChain(offsets.head, o);
        // If no offset succeeds, nothing is produced; the method does not fall back to the
        // unoffset loops.
        if (!offsets.head) return 0;
    }
    if (progress) progress->SetRange(0.3);
    CPathCombine rays(kOpEmit);
    // Rays come from the offset loops when there are any, otherwise from the original loops.
    for (CSmartLoop* l = offsets.head ? offsets.head : loops; l; l = l->next) l->CreateEmitPath(rays, param.m_emitDef);
    CNcPlineGrp strings;
    PathCombineToPlines(strings, rays);
    const double step = RadialStep(m.Tool());
    // Points are inserted at the radial step so the lifting has samples along each ray.
    for (CNcPline* s : strings) s->InsPoint(step);
    if (progress) progress->SetRange(0.3);
    const double tol = gGetSurfNCDiscTol();
    // The path may leave the surface by tol in all: the lifting (rays and connectors)
    // takes four fifths of it, the simplification below the last fifth.
    const double liftTol = tol - tol / 5;
    // The rays come at height 0: they are lifted from the bottom, or they would stay
    // at 0 wherever the tool rests lower.
    const int keptReset = m.resetHeight;
    m.resetHeight = 1;
    LiftStringsOnModel(liftTol, strings, &m);
    m.resetHeight = keptReset;
    if (progress) progress->SetRange(0.4);
    LinkRadialStrings(strings, &m, param.m_emitDef.flags & cutdef::kEmitConnected,
                      std::max(10 * param.m_dLinkBase, 5.0), std::min(0.02, liftTol));
    auto path = std::make_unique<CPathCombine>(kOpPath);
    for (CNcPline* s : strings) {
        s->Simplify(tol / 5);
        s->AddToPathCombine(*path);
    }
    // The group takes ownership of the combined path.
    PathGroupAppend(0, &group, path.release());
    return 1;
}

int CMsFinishRadial::CreateCutPathLib(CTool*, CGeMeshList& meshes, CNcPlineGrp& out)
{
    if (meshes.IsEmpty()) return 0;
    GenerateRadialPath(10.0, 1.0, param.m_emitDef, out);
    return 1;
}

int CMsFinishRadial::GenerateRadialPath(double, double b, DVN_CutEmitDef& def, CNcPlineGrp&)
{
    // Returns 0 when the step angle or b is within 0.0001 of zero, otherwise 1; the output group
    // is not touched.
    return std::fabs(def.stepAngle) < 0.0001 || std::fabs(b) < 0.0001 ? 0 : 1;
}

// Each path entity becomes one string. Polylines keep their points with w set to 0, lines give
// their two ends, and arcs give 101 samples at i/100 along the arc.
void PathCombineToPlines(CNcPlineGrp& strings, CPathCombine& combine)
{
    for (CPathEntity* e = combine.head; e; e = e->next) {
        auto s = std::make_unique<CNcPline>();
        switch (e->type) {
        case pathc::kTypePLine: {
            auto* pl = static_cast<CPathPLine3D*>(e);
            for (int i = 0; i < pl->PointCount(); ++i) {
                auto* q = new CNcPoint(pl->points[i][0], pl->points[i][1], pl->points[i][2]);
                q->w = 0;
                s->AddTail(q);
            }
            break;
        }
        case pathc::kTypeLine: {
            auto* l = static_cast<CPathLine3D*>(e);
            s->AddTail(l->start);
            s->AddTail(l->end);
            break;
        }
        case pathc::kTypeArc:
            for (int i = 0; i < kArcPoints; ++i) {
                double q[3];
                PathArcPointAt(static_cast<CPathArc3D*>(e), q, i / double(kArcPoints - 1));
                s->AddTail(q);
            }
            break;
        // Other entity types skip the box and append; the unique_ptr frees the empty string.
        default: continue;
        }
        s->CalcBox();
        strings.AddTail(s.release());
    }
}

void LinkRadialStrings(CNcPlineGrp& strings, CCheckModel* model, int zigzag, double gapLimit, double linkTol)
{
    // First pass: null and empty strings are removed, so the head and tail used below always
    // exist.
    for (POSITION pos = strings.GetHeadPosition(); pos;) {
        const POSITION cur = pos;
        CNcPline* s = strings.GetNext(pos);
        if (s && !s->IsEmpty()) continue;
        strings.RemoveAt(cur);
        DeleteNcPline(s);
    }
    // Without a model only the pruning is done.
    if (!model) return;
    const int keptReset = model->resetHeight;
    model->resetHeight = 0;  // the connectors start at the rays' own heights
    const double r = model->Tool() ? model->Tool()->GetDia() / 2.0 : 0.0;
    bool reverse = false;
    CNcPline* prev = nullptr;
    for (POSITION pos = strings.GetHeadPosition(); pos;) {
        const POSITION cur = pos;
        CNcPline* s = strings.GetNext(pos);
        // With zigzag set, every second string is reversed so that consecutive rays run in
        // alternate directions.
        if (reverse) s->Reverse();
        if (prev) {
            CNcPoint* a = prev->GetTail();
            CNcPoint* b = s->GetHead();
            const double d = std::hypot(b->x - a->x, b->y - a->y);
            // Ends within 0.01 in XY are joined by moving the previous tail onto the next head.
            if (d <= kMeetDist) {
                a->x = b->x, a->y = b->y, a->z = b->z;
            } else if (d <= gapLimit) {
                auto* link = new CNcPline;
                link->AddTail(new CNcPoint(a->x, a->y, a->z));
                link->AddTail(new CNcPoint(b->x, b->y, b->z));
                link->CalcBox();
                // Marked in its XY box (widened by the tool radius), so that whatever
                // stands between the ends, however high, holds the tool up.
                BOX2<double> xy(link->box.xmin - r, link->box.ymin - r, link->box.xmax + r, link->box.ymax + r);
                model->Mark_Box2D(xy);
                // Verifying may move the connector's ends, so both ray ends are copied back from
                // them to keep the path continuous.
                link->VerifyMillPath(model, linkTol, 3);
                const CNcPoint* la = link->GetHead();
                const CNcPoint* lb = link->GetTail();
                a->x = la->x, a->y = la->y, a->z = la->z;
                b->x = lb->x, b->y = lb->y, b->z = lb->z;
                // Inserted between prev and s; pos is already past cur, so the loop never visits
                // the connector.
                strings.InsertBefore(cur, link);
            }
        }
        prev = s;
        if (zigzag) reverse = !reverse;
    }
    model->resetHeight = keptReset;
}
