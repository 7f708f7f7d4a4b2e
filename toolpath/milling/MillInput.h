// The door every mesh strategy checks first: meshes with non-finite coordinates and
// tools without a cutting radius are refused (no path), never milled as if the bad
// vertices or the zero tool were not there.
#pragma once

#include "platform/core/ObList.h"

class CGeMesh;
class CTool;

// Every vertex of the mesh has finite coordinates (a null mesh is not finite).
bool FiniteMesh(const CGeMesh* mesh);
// Every mesh of the list is null or finite, and the list holds at least one mesh.
bool FiniteMeshes(CTypedPtrList<CObList, CGeMesh*>* meshes);
// The tool's diameter is positive and finite.
bool CuttingTool(const CTool* tool);
// A step-over selector asks for that many percent of the tool's diameter between passes:
// one of 0 or less asks for no step at all. The tool's clamp would turn it into 1 % (a
// path of thousands of passes), so the strategies refuse it instead.
bool StepOverSelector(int selector);
