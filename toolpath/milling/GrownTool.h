// The tool grown by a distance in every direction (its Minkowski sum with a ball),
// which turns a drop onto the offset of a mesh into a drop onto the mesh itself: the
// tool first touches the mesh offset by a exactly where the grown tool, its tip a
// lower, first touches the mesh.
#pragma once

#include <memory>

class CTool;

// The tool grown by a >= 0 as a tool the drop cutter handles, tip a below the tool's
// tip, reach a wider: ball R -> ball R + a; flat (or drill) R -> bull R + a with corner
// a; bull (R, r) -> bull (R + a, r + a); cone -> taper ball with tip radius a and the
// same angle; taper ball r -> taper ball r + a; the sharp rim of a cone or a taper
// ball grows into a quarter torus of radius a, which the grown taper ball keeps as its
// rounded rim. Null for a null tool or a negative or non-finite a; the caller owns the
// result, prepared by SetAidParam.
std::unique_ptr<CTool> GrownTool(const CTool* tool, double a);
