/*
 * Snaps a cursor position to a nearby object point. The looker turns the settings' snap pixels
 * into a world aperture, the database rough-picks entities within it, and curves, including those
 * nested in unions, add their snap points to one result. The best point within the aperture then
 * replaces the position's world point and screen pixel.
 */
#include "framework/relayon/Snapper.h"

#include "framework/db/DbCurve.h"
#include "framework/db/DbUnion.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/Command.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeCurve.h"

#include <cmath>
#include <optional>

namespace {

// Asks a curve entity, or each member of a union, for its snap points.
void CollectSnaps(CDbEntity* entity, CSnapAt& at, CSnapResult& result, int depth)
{
    if (auto* curve = dynamic_cast<CDbCurve*>(entity)) {
        if (CGeCurve* shape = curve->GetCurve()) shape->GetSnapPos(&at, result);
        return;
    }
    // Unions nest as their files do; the depth keeps a damaged nesting bounded.
    constexpr int kMaxUnionDepth = 64;
    if (auto* group = dynamic_cast<CDbUnion*>(entity); group != nullptr && depth < kMaxUnionDepth)
        for (CDbEntity* member : group->GetMembers()) CollectSnaps(member, at, result, depth + 1);
}

}  // namespace

bool qvCommandSnaps(const CCommand* command) { return command != nullptr && (command->m_nFlags & kCmdFlagSnap) != 0; }

BOOL qvSnapPosition(Position& pos)
{
    CQVGlobal* global = gGetQVGlobal();
    CLooker* looker = gGetLooker();
    // Snapping needs the settings object, the looker, a living database and the 2D view; without
    // any of them the position stays as it is.
    if (global == nullptr || looker == nullptr || !CDBase::IsLiving() || !CLooker::IsView2D()) return FALSE;
    // Only the five known snap kinds are passed on, so other bits of the setting have no effect.
    const int mask = global->m_nSnapMask & (kSnapEnd | kSnapNear | kSnapMid | kSnapCen | kSnapQuad);
    if (mask == 0 || global->m_nSnapPixels <= 0) return FALSE;
    CSnapBase base;
    CSnapAt at;
    at.m_ptCursor[0] = pos.x;
    at.m_ptCursor[1] = pos.y;
    at.m_nSnapMode = mask;
    at.m_pLooker = looker;
    at.m_pBase = &base;
    looker->ScreentoWorld(static_cast<double>(global->m_nSnapPixels), at.m_dAperture);
    // The negated comparison also turns away a NaN aperture.
    if (!(at.m_dAperture > 0.0) || !std::isfinite(at.m_dAperture)) return FALSE;

    CDbEntityList near;
    CDBase::Instance()->RoughPick(at.m_ptCursor, at.m_dAperture, near);
    CSnapResult result;
    for (CDbEntity* entity : near) CollectSnaps(entity, at, result, 0);

    // The nearest point of a kind other than nearest-point wins; ties keep the first.
    std::optional<Position> best;
    double bestDistance = 0.0;
    bool bestIsNear = true;
    for (int i = 0; i < result.GetSize(); ++i) {
        const CSnapItem& item = result.GetAt(i);
        const double d = std::hypot(item.pos.x - pos.x, item.pos.y - pos.y);
        if (d > at.m_dAperture) continue;
        const bool isNear = item.kind == kSnapNear;
        // Example: a nearest-point item at distance 1 is taken first, then an end point at 3
        // replaces it; a later nearest-point item at 0.5 cannot win back.
        if (!best || (bestIsNear && !isNear) || (isNear == bestIsNear && d < bestDistance)) {
            best = item.pos;
            bestDistance = d;
            bestIsNear = isNear;
        }
    }
    if (!best) return FALSE;
    pos.x = best->x;
    pos.y = best->y;
    // The snapped point lies in the 2D plane, so z is zeroed and the screen pixel recomputed from
    // it.
    pos.z = 0.0;
    looker->WorldtoScreen2D(pos.Ptr(), pos.m_ptScreen);
    return TRUE;
}
