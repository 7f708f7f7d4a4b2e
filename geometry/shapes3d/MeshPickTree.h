// Bounding-volume tree over the faces of a mesh, for ray picking: a query lists
// every face whose corners' box the ray's frame could place within a margin of
// the ray, so that the pick tests a few faces instead of all of them.
//
// The tree is built from the mesh's vertices and faces as they are at build time
// and remembers their counts and array addresses; Fits tells whether the mesh
// still has them. It does not see vertices moved in place: the mesh drops it when
// it changes (see CGeMesh::Pick).
#pragma once

#include "geometry/shapes3d/MeshRecords.h"

#include <cstdint>
#include <vector>

class CGeMesh;

class MeshPickTree {
public:
    explicit MeshPickTree(const CGeMesh& mesh);

    // Same vertex and face counts and the same arrays as at build time.
    bool Fits(const CGeMesh& mesh) const;

    // Appends to faces, in ascending order, the faces (triangles first, quads
    // numbered from the triangle count on) that may come within margin of the
    // line through origin, measured across it along the unit axes x and y that
    // are square to it: every face whose corners' box along x or y, taken from
    // the origin, comes within margin of 0 on both is listed, on either side of
    // the origin. Faces with a corner index out of range are never listed; faces
    // with a non-finite corner always are.
    void Candidates(const double* origin, const double* x, const double* y, double margin,
                    std::vector<std::uint32_t>& faces) const;

private:
    struct Node {
        float lo[3], hi[3];
        std::uint32_t first, count;  // leaf: range of order_; inner: count 0, children first and first + 1
    };

    void BuildAt(std::uint32_t slot, std::uint32_t begin, std::uint32_t end, const std::vector<float>& boxes,
                 const std::vector<float>& centres);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;      // faces with finite boxes, grouped by leaf
    std::vector<float> boxes_;              // six floats per face of order_'s numbering (lo xyz, hi xyz)
    std::vector<std::uint32_t> nonFinite_;  // faces always listed
    std::size_t vertexCount_, face3Count_, face4Count_;
    const void *vertexData_, *face3Data_, *face4Data_;
};
