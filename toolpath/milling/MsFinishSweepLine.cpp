/*
 * Raster finishing: after checking the meshes, tool and settings, GenPath copies the tool and
 * builds the check model with the allowance. It then takes the regions, turns the work by the set
 * angle and fixes the cut window from the top of the grown mesh box. Next it lifts scan lines onto
 * the model, serially or across threads, and splits them where the tool loses contact (only when
 * no regions were given). SortPathByArea then groups the strings into areas, orders and links
 * them, and writes them to the output group, which is turned back by the angle. GenPath sets the
 * model, tool, top and bottom that the other members use.
 */
#include "toolpath/milling/MsFinishSweepLine.h"

#include "framework/looker/QVGlobal.h"
#include "framework/looker/Tool.h"
#include "framework/widgra/Progress.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes3d/GeGroup3d.h"
#include "geometry/shapes3d/GeMesh.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/milling/CheckModel.h"
#include "toolpath/milling/MillConst.h"
#include "toolpath/milling/MillPrep.h"
#include "toolpath/milling/MillInput.h"

#include <omp.h>

#include <algorithm>
#include <memory>

double RasterCheckStep(double radius, CGeMeshList* meshes)
{
    // The radius is clamped to [0.5, 2], then lowered to the smallest step limit of any mesh:
    // radius 3 gives 2, and a mesh limit of 1.2 then gives 1.2; radius 0.2 gives 0.5.
    double step = std::clamp(radius, 0.5, 2.0);
    if (meshes)
        for (CGeMesh* m : *meshes)
            if (m && m->m_fStepLimit < step) step = m->m_fStepLimit;
    return step;
}

void CMsFinishSweepLine::GenPath(CGeMeshList* meshes, CGeRegionList* callerRegions, CParamSrfFinish* p,
                                 CTool* callerTool, CGeGroup3d* out)
{
    if (!FiniteMeshes(meshes) || !CuttingTool(callerTool) || !gGetQVGlobal()) return;
    // The tool is a copy owned by this object; it is released before the settings are checked, so
    // a return below leaves no tool from a previous run.
    delete tool;
    tool = nullptr;
    if (p) param = *p;
    if (!StepOverSelector(param.m_nStepOver)) return;
    stepOver = callerTool->IntervalDist(double(param.m_nStepOver));
    const double r = callerTool->GetDia() / 2;
    const double checkStep = RasterCheckStep(r, meshes);
    tool = callerTool->Copy();
    tool->SetAidParam();

    GenProgress prog(*this);
    prog.SetRange(0.2);
    // A model that fails or holds no mesh would cut at the bottom where a mesh is
    // missing: nothing is produced instead.
    if (!BuildCheckModel(meshes, param.m_dAllowance) || model->MeshCount() == 0) {
        return;
    }
    if (!GrownMeshBox(meshes, callerTool->GetDia(), box)) return;
    const bool callerRegionsGiven = TakeRegions(*this, callerRegions, box);
    const int angle = param.m_nAngle;
    TurnForAngle(*this, angle);
    model->checkStep = checkStep;
    model->SetTool(tool);
    if (gIsProgressCancel()) {
        return;
    }
    prog.SetRange(0.3);
    top = box.zmax;
    // Example: zmax 50 and cut depth 80 give -30; with zmin 0 the bottom becomes 0 - kBottomBelow,
    // just under the model.
    bottom = top - param.m_dCutDepth;
    if (bottom < box.zmin) bottom = box.zmin - mill::kBottomBelow;
    model->SetMillDepth(top, bottom);

    prog.SetRange(0.1);
    CNcPlineGrp strings;
    // A single processor lifts serially; otherwise one thread per processor.
    const int procs = omp_get_num_procs();
    if (procs == 1)
        GenPlanePath(strings);
    else
        GenPlanePathMp(strings, procs);
    if (!callerRegionsGiven) SplitAtNoContact(strings);
    if (gIsProgressCancel()) {
        return;
    }
    prog.SetRange(0.2);
    prog.SetRange(0.2);
    // Only the curves of this run are turned back, what the group held stays; and what
    // was written is turned back even when a cancel came during the writing.
    const INT_PTR before = out ? out->m_listCurve.GetCount() : 0;
    SortPathByArea(strings, model, callerTool, out);
    DeleteNcPlineList(&strings);
    TurnBackOutput(out, before, angle);
}

void CMsFinishSweepLine::GenPlanePath(CNcPlineGrp& strings)
{
    LiftScanLines(*this, bottom, {mill::kLineTol, 0.2, 0.8, false}, 0, strings);
}

void CMsFinishSweepLine::GenPlanePathMp(CNcPlineGrp& strings, int threads)
{
    LiftScanLines(*this, bottom, {mill::kLineTol, 0.2, 0.8, false}, std::max(threads, 1), strings);
}

// Each string is replaced in place by the pieces that keep contact. Pieces are inserted before the
// string, then the string is removed. In a run of no-contact points, the first stays as the end of
// a piece, the second closes it and is deleted, and of the rest only the last is kept as the next
// piece's start. Example: C C N N N C C gives C C N and N C C.
void SplitAtNoContact(CNcPlineGrp& strings)
{
    for (POSITION pos = strings.GetHeadPosition(); pos;) {
        const POSITION jPos = pos;
        CNcPline* j = strings.GetNext(pos);
        // Null or empty strings are left in the list untouched.
        if (!j || j->IsEmpty()) continue;
        const auto fresh = [&] {
            auto* k = new CNcPline;
            k->tag = j->tag, k->lineId = j->lineId, k->liftMode = j->liftMode;
            return k;
        };
        CNcPline* k = fresh();
        while (!j->IsEmpty()) {
            CNcPoint* p = j->RemoveHead();
            if (p->contact != kContactNone || k->IsEmpty() || k->GetTail()->contact != kContactNone) {
                k->AddTail(p);
                continue;
            }
            // A second point of a run without contact.
            if (k->GetCount() == 1) {
                DeleteNcPoint(k->RemoveHead());
                k->AddTail(p);
                continue;
            }
            DeleteNcPoint(p);
            k->CalcBox();
            strings.InsertBefore(jPos, k);
            k = fresh();
        }
        // A last piece of a single point would be no move: it is deleted.
        if (k->GetCount() >= 2) {
            k->CalcBox();
            strings.InsertBefore(jPos, k);
        } else {
            DeleteNcPline(k);
        }
        strings.RemoveAt(jPos);
        DeleteNcPline(j);
    }
}

// Returns 0 for no strings, else 1 once every string has been taken into an area.
int CMsFinishSweepLine::SortPathByArea(CNcPlineGrp& strings, CCheckModel* m, CTool* callerTool, CGeGroup3d* out)
{
    if (strings.IsEmpty()) return 0;
    while (!strings.IsEmpty()) {
        CNcPlineGrp area;
        CNcPline* seed = strings.RemoveHead();
        area.AddTail(seed);
        BOX3<double> areaBox = seed->box;
        GrowArea(areaBox, area, strings, callerTool);
        OrderAreaByLines(area);
        const double linkDist =
            m && m->Tool() ? std::min(mill::kMaxLinkDist, 6.0 * m->Tool()->GetDia()) : mill::kMaxLinkDist;
        if (!param.m_bOneWay) LinkAreaStrings(m, area, linkDist);
        PlinesToGroup3d(area, out);
    }
    return 1;
}

// The whole list is one area, ordered and linked with the same link limit as SortPathByArea.
int CMsFinishSweepLine::GenAreaPath(CNcPlineGrp& strings, CCheckModel* m, CTool*, CGeGroup3d* out)
{
    OrderAreaByLines(strings);
    const double linkDist =
        m && m->Tool() ? std::min(mill::kMaxLinkDist, 6.0 * m->Tool()->GetDia()) : mill::kMaxLinkDist;
    if (!param.m_bOneWay) LinkAreaStrings(m, strings, linkDist);
    PlinesToGroup3d(strings, out);
    return 1;
}
