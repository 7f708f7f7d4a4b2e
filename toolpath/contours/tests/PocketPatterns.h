// The pocketing patterns run the way the pocket tests run them: over a tool-centre region
// (a chain of loops with islands) at a step, each with round corners; spiral passes about
// the chain's box centre, radial rays a step apart where they leave the region's box.
#pragma once

#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"
#include "toolpath/contours/SmartLoop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace pockettest {

enum class Pattern { OneWay, Zigzag, Follow, Spiral, Radial };

inline const char* Name(Pattern p)
{
    switch (p) {
    case Pattern::OneWay: return "one way";
    case Pattern::Zigzag: return "zigzag";
    case Pattern::Follow: return "contour-parallel";
    case Pattern::Spiral: return "spiral";
    case Pattern::Radial: return "radial";
    }
    return "";
}

inline const std::vector<Pattern> kEveryPattern = {Pattern::OneWay, Pattern::Zigzag, Pattern::Follow, Pattern::Spiral, Pattern::Radial};

inline DVN_CornerType Round() { return DVN_CornerType{4, 0, 0}; }

// A clockwise round island about (cx, cy) of `pieces` arcs.
inline CSmartLoop* CircleIsland(double cx, double cy, double r, int pieces)
{
    auto* curve = new CSmartCurve;
    const double c[2] = {cx, cy};
    for (int i = 0; i < pieces; ++i)
        curve->AddSect(new CSmartArc(c, r, 2 * std::numbers::pi * (pieces - i) / pieces, 2 * std::numbers::pi * (pieces - i - 1) / pieces));
    auto* I = new CSmartLoop;
    delete I->UpdateSect(curve);
    return I;
}

// The pattern's path over the chain, step apart; `results` gets every strategy call's
// return value (1 done, 0 refused or nothing sound left).
inline std::unique_ptr<CPathCombine> CutChain(CSmartLoop* chain, Pattern pattern, double step, std::vector<int>* results = nullptr)
{
    auto out = std::make_unique<CPathCombine>(1);
    DVN_CornerType corner = Round();
    DVN_OrderType order;
    auto note = [&](int r) {
        if (results)
            results->push_back(r);
    };
    for (CSmartLoop* L = chain; L && pattern != Pattern::Spiral; L = L->next) {
        if (pattern == Pattern::OneWay || pattern == Pattern::Zigzag) {
            // The boundary pass runs along the region given: the tool-centre region.
            DVN_CutLinearDef def;
            def.flags = pattern == Pattern::Zigzag ? cutdef::kZigzag | cutdef::kBoundary : 0;
            def.step = step;
            def.maxLink = 3 * step;
            note(L->CreateLinearPath(*out, def, corner, order));
        } else if (pattern == Pattern::Follow) {
            DVN_CutFollowDef def;
            def.step = step;
            note(L->CreateFollowPath(*out, def, corner, order));
        } else if (pattern == Pattern::Radial) {
            // Rays a step apart where they leave the region's box.
            const double c[2] = {(L->box[0][0] + L->box[1][0]) / 2, (L->box[0][1] + L->box[1][1]) / 2};
            const double reach = std::hypot(L->box[1][0] - L->box[0][0], L->box[1][1] - L->box[0][1]) / 2;
            DVN_CutEmitDef def;
            def.flags = cutdef::kEmitConnected;
            def.centre[0] = c[0];
            def.centre[1] = c[1];
            def.sweepAngle = 360;
            def.stepAngle = step / reach * 180 / std::numbers::pi;
            note(L->CreateEmitPath(*out, def));
        }
    }
    if (pattern == Pattern::Spiral && chain) {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (CSmartLoop* L = chain; L; L = L->next)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], L->box[0][k]);
                hi[k] = std::max(hi[k], L->box[1][k]);
            }
        const double c[2] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2}, below[2] = {c[0] - step / 2, c[1]};
        const double r = std::hypot(hi[0] - lo[0], hi[1] - lo[1]) / 2 + step;
        CSmartArc arcs[2] = {CSmartArc(c, r, 0, std::numbers::pi), CSmartArc(below, r - step / 2, std::numbers::pi, 2 * std::numbers::pi)};
        CSmartCurveLib pool;
        CSmartLPoint* points = GenerateSpiralPoint(chain, arcs, step, pool);
        DVN_CutSpiralDef def;
        def.distance = step;
        // A refused step makes no passes: the arcs keep their radii.
        const bool refused = !points && !pool.head && arcs[0].radius == r;
        note(refused ? 0 : ExtractSpiralPath(*out, def, order, points, pool));
        for (CSmartLoop* L = chain; L; L = L->next)
            L->InitBuffer();
    }
    return out;
}

// The pocket's tool-centre region for a tool of radius R (round corners): a new chain
// owned by the caller through its head (DeleteChain frees it), or null.
inline CSmartLoop* ToolCentres(CSmartLoop& pocket, double R)
{
    DVN_CornerType corner = Round();
    return pocket.OffsetContour(0, R, R, corner);
}

inline void DeleteChain(CSmartLoop* chain)
{
    if (!chain)
        return;
    CSmartLoop* rest = chain->next;
    chain->next = nullptr;
    CSmartLoop::DeleteLoopChain(rest);
    delete chain;
}

}  // namespace pockettest
