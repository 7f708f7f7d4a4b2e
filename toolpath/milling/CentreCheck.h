// The exact drop of the tool onto the meshes a tool-centre model was built from: every
// facet plane, edge and vertex of the meshes against the tool's true profile (the
// drop-cutter check meshes), found through an XY grid of their boxes. The tool-centre
// model's own pieces approximate the cutter surface (vertex-normal offsets, tubes of
// chords) and lie below it in places; the paths made on the model are checked against
// this drop and moved clear of the meshes where they would cut them.
//
// Not thread-safe: the first drop builds the check meshes and grids, and DropKept keeps
// the drops it found.
#pragma once

#include "platform/core/ObList.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CCheckModel;
class CEdgeMayRaise;
class CGeMesh;
class CTool;

class CCentreCheck {
public:
    CCentreCheck();
    ~CCentreCheck();
    CCentreCheck(const CCentreCheck&) = delete;
    CCentreCheck& operator=(const CCentreCheck&) = delete;

    // Takes a copy of the mesh's vertices, facets and edges, made into a check mesh at the
    // first drop (a mesh without a usable facet holds nothing to cut then). 0 for a mesh
    // with a non-finite coordinate (the model cannot be checked), else 1. The caller's
    // mesh is left as it is.
    int AddMesh(CGeMesh* mesh);
    // Takes a copy of the tool; 0 without a tool. The meshes' offsets and the grids are
    // built at the first drop: a model whose paths are never checked does not pay for them.
    int Prepare(CTool* tool);
    // The highest tip height of the tool over (x, y) of the model's current frame (turned
    // by Turn), at least floor.
    double Drop(double x, double y, double floor);
    // An element of the check meshes: the mesh's place, its kind (CMeshAccel::Kind) and
    // id; mesh -1 for none.
    struct Element {
        int mesh = -1, kind = 0, id = 0;
        bool operator==(const Element&) const = default;
    };
    // Whether the tool over (x, y) rises above z: Drop(x, y, z) > z, the walk stopping
    // at the first element that lifts it there. *by gets that element when it is a
    // triangle or an edge (an element of convex shape: the places where it alone lifts
    // the tool above z form a convex set, so it lifts it there all along the segment
    // between two such places), else none. A hint is tried first on its own.
    bool Above(double x, double y, double z, Element* by = nullptr, const Element* hint = nullptr);
    // Whether the element on its own lifts the tool over (x, y) above z (false for none).
    bool Lifts(const Element& e, double x, double y, double z);
    // Drop for the points of paths, which later checks of the same paths meet again: the
    // drops found are kept by the exact (x, y) and given again where they tell the
    // answer (a drop above the floor it was found from, or a floor not under that one
    // where nothing rose above it). The same results as Drop.
    double DropKept(double x, double y, double floor);
    // The model's frame turns about Z by angle (radians, counter-clockwise): queries turn
    // back by the sum of all turns.
    void Turn(double angle);
    // The tool's smallest radius of curvature of its cutting surface (its tip radius; a
    // small radius for a sharp edge): the spacing of checks along a path follows from it.
    double CurvatureRadius() const { return m_curvature; }

private:
    struct Grid;
    // Makes the check meshes, sets the tool on them and builds the grids, once.
    void Build();
    // The drop over (x, y) of the meshes' frame from floor; with first set it stops at
    // the first element that lifts the tool above the floor, given in *by.
    template <bool first>
    double Walk(double x, double y, double floor, Element* by);

    std::vector<std::unique_ptr<CGeMesh>> m_meshes;  // copies taken by AddMesh until Build
    std::unique_ptr<CTool> m_tool;  // set by Prepare, handed to the meshes by Build
    bool m_built = false;
    std::unique_ptr<CCheckModel> m_model;
    std::vector<std::unique_ptr<Grid>> m_grids;
    std::unique_ptr<CEdgeMayRaise> m_edgeTest;  // for the model's tool, made by Build
    // DropKept's drops in the order they were found, and found by the exact point
    // through an open-addressed array of their places (kNoKept marks a free place): the
    // array takes 4 bytes a place where a drop takes 32, and paths' points, met again in
    // the order they were kept, read the drops in order. Forgotten on a turn or a new
    // tool.
    struct KeptDrop {
        double x, y, floor, drop;
    };
    std::vector<KeptDrop> m_kept;
    std::vector<std::uint32_t> m_keptAt;
    static constexpr std::uint32_t kNoKept = ~std::uint32_t(0);
    // The place for (x, y) in m_keptAt: the one holding its drop, or the free one where it
    // goes.
    std::uint32_t& KeptPlace(double x, double y);
    void ForgetKept();
    double m_angle = 0;
    double m_cos = 1, m_sin = 0;  // of m_angle
    double m_curvature = 0;
    double m_reach = 0;  // the tool's radius
};
