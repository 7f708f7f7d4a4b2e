#include "geometry/shapes3d/MeshPickTree.h"

#include "geometry/shapes3d/GeMesh.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kLeafFaces = 4;

// Whether the box lo..hi, seen in the frame (x, y) across the line through origin,
// certainly stays farther than margin from the line along x or along y. The box's
// extent across the line is exact for its centre and half sizes; the slack covers
// the rounding of the corners' own frame coordinates in the pick, so that no face
// the pick's prefilter would keep is left out.
bool Misses(const float* lo, const float* hi, const double* origin, const double* x, const double* y,
            double margin)
{
    double d[3], h[3], scale = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double c = 0.5 * (double(lo[k]) + double(hi[k]));
        h[k] = 0.5 * (double(hi[k]) - double(lo[k]));
        d[k] = c - origin[k];
        scale += std::fabs(d[k]) + h[k];
    }
    const double reach = margin + 1e-9 * scale;
    const double px = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
    const double hx = h[0] * std::fabs(x[0]) + h[1] * std::fabs(x[1]) + h[2] * std::fabs(x[2]);
    if (std::fabs(px) - hx > reach) return true;
    const double py = d[0] * y[0] + d[1] * y[1] + d[2] * y[2];
    const double hy = h[0] * std::fabs(y[0]) + h[1] * std::fabs(y[1]) + h[2] * std::fabs(y[2]);
    return std::fabs(py) - hy > reach;
}

}  // namespace

MeshPickTree::MeshPickTree(const CGeMesh& mesh)
    : vertexCount_(mesh.vertices.size()),
      face3Count_(mesh.faces3.size()),
      face4Count_(mesh.faces4.size()),
      vertexData_(mesh.vertices.data()),
      face3Data_(mesh.faces3.data()),
      face4Data_(mesh.faces4.data())
{
    const std::size_t nV = mesh.vertices.size(), nF3 = mesh.faces3.size(), nF = nF3 + mesh.faces4.size();
    if (nF >= std::size_t(UINT32_MAX)) return;  // face numbers are 32-bit
    // Boxes and centres of the faces with finite corners in range, by their place in faces.
    std::vector<std::uint32_t> faces;
    std::vector<float> boxes, centres;
    faces.reserve(nF);
    boxes.reserve(6 * nF);
    centres.reserve(3 * nF);
    for (std::size_t f = 0; f < nF; ++f) {
        const std::uint32_t* c = f < nF3 ? mesh.faces3[f].v : mesh.faces4[f - nF3].v;
        const int n = f < nF3 ? 3 : 4;
        if (std::any_of(c, c + n, [&](std::uint32_t v) { return v >= nV; })) continue;
        float lo[3], hi[3];
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            lo[k] = hi[k] = mesh.vertices[c[0]][k];
            for (int j = 0; j < n; ++j) {
                const float v = mesh.vertices[c[j]][k];
                finite = finite && std::isfinite(v);
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
        }
        if (!finite) {
            nonFinite_.push_back(std::uint32_t(f));
            continue;
        }
        faces.push_back(std::uint32_t(f));
        boxes.insert(boxes.end(), {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        centres.insert(centres.end(), {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])});
    }
    if (faces.empty()) return;
    order_.resize(faces.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    nodes_.reserve(2 * faces.size() / kLeafFaces + 2);
    nodes_.emplace_back();
    BuildAt(0, 0, std::uint32_t(order_.size()), boxes, centres);
    // Leaves list the face numbers, with their boxes, in tree order.
    boxes_.resize(6 * order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        std::copy_n(&boxes[6 * std::size_t(order_[i])], 6, &boxes_[6 * i]);
        order_[i] = faces[order_[i]];
    }
}

// Fills node `slot` over order_[begin, end) (indices into boxes and centres): a leaf
// of at most kLeafFaces faces, else two children in consecutive slots, split at the
// median of the centres along the longest side of the centres' box.
void MeshPickTree::BuildAt(std::uint32_t slot, std::uint32_t begin, std::uint32_t end,
                           const std::vector<float>& boxes, const std::vector<float>& centres)
{
    Node node{};
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = boxes[6 * std::size_t(order_[begin]) + k];
        node.hi[k] = boxes[6 * std::size_t(order_[begin]) + 3 + k];
        clo[k] = chi[k] = centres[3 * std::size_t(order_[begin]) + k];
    }
    for (std::uint32_t i = begin + 1; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            const std::size_t f = order_[i];
            node.lo[k] = std::min(node.lo[k], boxes[6 * f + k]);
            node.hi[k] = std::max(node.hi[k], boxes[6 * f + 3 + k]);
            clo[k] = std::min(clo[k], centres[3 * f + k]);
            chi[k] = std::max(chi[k], centres[3 * f + k]);
        }
    if (end - begin <= kLeafFaces) {
        node.first = begin;
        node.count = end - begin;
        nodes_[slot] = node;
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) { return centres[3 * a + axis] < centres[3 * b + axis]; });
    const std::uint32_t left = std::uint32_t(nodes_.size());
    node.first = left;
    node.count = 0;
    nodes_[slot] = node;
    nodes_.emplace_back();
    nodes_.emplace_back();
    BuildAt(left, begin, mid, boxes, centres);
    BuildAt(left + 1, mid, end, boxes, centres);
}

bool MeshPickTree::Fits(const CGeMesh& mesh) const
{
    return mesh.vertices.size() == vertexCount_ && mesh.faces3.size() == face3Count_ &&
           mesh.faces4.size() == face4Count_ && mesh.vertices.data() == vertexData_ &&
           mesh.faces3.data() == face3Data_ && mesh.faces4.data() == face4Data_;
}

void MeshPickTree::Candidates(const double* origin, const double* x, const double* y, double margin,
                              std::vector<std::uint32_t>& faces) const
{
    const std::size_t start = faces.size();
    faces.insert(faces.end(), nonFinite_.begin(), nonFinite_.end());
    if (!nodes_.empty()) {
        std::uint32_t stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (Misses(node.lo, node.hi, origin, x, y, margin)) continue;
            if (node.count == 0) {
                stack[top++] = node.first;
                stack[top++] = node.first + 1;
                continue;
            }
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
                const float* b = &boxes_[6 * std::size_t(i)];
                if (!Misses(b, b + 3, origin, x, y, margin)) faces.push_back(order_[i]);
            }
        }
    }
    std::sort(faces.begin() + std::ptrdiff_t(start), faces.end());
}
