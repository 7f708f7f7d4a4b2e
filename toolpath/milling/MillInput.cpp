/*
 * Refuses bad milling input: meshes with any non-finite vertex coordinate, tools without a
 * positive finite diameter, and step-over selectors of 0 or less.
 */
#include "toolpath/milling/MillInput.h"

#include "framework/looker/Tool.h"
#include "geometry/shapes3d/GeMesh.h"

#include <cmath>

bool FiniteMesh(const CGeMesh* mesh)
{
    if (!mesh) return false;
    for (const auto& v : mesh->vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return true;
}

bool FiniteMeshes(CTypedPtrList<CObList, CGeMesh*>* meshes)
{
    if (!meshes || meshes->IsEmpty()) return false;
    for (POSITION pos = meshes->GetHeadPosition(); pos;) {
        const CGeMesh* m = meshes->GetNext(pos);
        // Null entries pass; only a non-null mesh with a non-finite vertex fails the list.
        if (m && !FiniteMesh(m)) return false;
    }
    return true;
}

bool CuttingTool(const CTool* tool)
{
    if (!tool) return false;
    const double dia = tool->GetDia();
    // An infinite diameter would pass dia > 0 alone.
    return std::isfinite(dia) && dia > 0;
}

bool StepOverSelector(int selector)
{
    return selector > 0;
}
