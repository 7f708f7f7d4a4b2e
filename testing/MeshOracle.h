// Checks of a mesh built from its faces alone: the use of every directed edge, the
// boundary loops, the projected area and the volume under the faces, and the clean-mesh
// check (edge use, faces without area, open edges only where the mesh may end, area).
// Quads count as the triangles (0, 1, 2) and (0, 2, 3). Header-only; the caller links
// geometry.
#pragma once

#include "geometry/shapes3d/GeMesh.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace meshoracle {

using Triangle = std::array<std::uint32_t, 3>;

inline std::vector<Triangle> Triangles(const CGeMesh& m)
{
    std::vector<Triangle> out;
    for (const SFacet3& f : m.faces3) out.push_back({f[0], f[1], f[2]});
    for (const SFacet4& q : m.faces4) {
        out.push_back({q[0], q[1], q[2]});
        out.push_back({q[0], q[2], q[3]});
    }
    return out;
}

// Every directed edge of the faces (quads by their four sides) with its number of uses.
inline std::map<std::pair<std::uint32_t, std::uint32_t>, int> EdgeUse(const CGeMesh& m)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> use;
    for (const SFacet3& f : m.faces3)
        for (int k = 0; k < 3; ++k) ++use[{f[k], f[(k + 1) % 3]}];
    for (const SFacet4& q : m.faces4)
        for (int k = 0; k < 4; ++k) ++use[{q[k], q[(k + 1) % 4]}];
    return use;
}

struct Watertight {
    int repeatedEdges = 0;    // directed edges used more than once
    int boundaryLoops = 0;    // closed chains of edges used in one direction only
    int openChains = 0;       // boundary edges that do not close into loops
    int badIndices = 0;       // corners past the vertex array
    std::vector<double> loopAreas;  // signed projected area of every boundary loop
};

// Interior edges must be used once in each direction; the rest form the boundary,
// which must split into closed loops (each boundary vertex starting one edge).
inline Watertight CheckWatertight(const CGeMesh& m)
{
    Watertight w;
    const auto use = EdgeUse(m);
    std::multimap<std::uint32_t, std::uint32_t> boundary;
    for (const auto& [e, n] : use) {
        if (e.first >= m.vertices.size() || e.second >= m.vertices.size()) ++w.badIndices;
        if (n > 1) ++w.repeatedEdges;
        if (!use.count({e.second, e.first})) boundary.insert({e.first, e.second});
    }
    while (!boundary.empty()) {
        auto it = boundary.begin();
        const std::uint32_t start = it->first;
        std::uint32_t at = it->second;
        double area = m.vertices[start].x * m.vertices[at].y - m.vertices[at].x * m.vertices[start].y;
        boundary.erase(it);
        bool closed = false;
        while (true) {
            if (at == start) {
                closed = true;
                break;
            }
            auto next = boundary.find(at);
            if (next == boundary.end()) break;
            const std::uint32_t to = next->second;
            area += double(m.vertices[at].x) * m.vertices[to].y - double(m.vertices[to].x) * m.vertices[at].y;
            boundary.erase(next);
            at = to;
        }
        if (closed) {
            ++w.boundaryLoops;
            w.loopAreas.push_back(0.5 * area);
        } else {
            ++w.openChains;
        }
    }
    return w;
}

// Signed area of a face seen from +z.
inline double ProjectedArea(const CGeMesh& m, const Triangle& t)
{
    const CPoint3f &a = m.vertices[t[0]], &b = m.vertices[t[1]], &c = m.vertices[t[2]];
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

inline double ProjectedArea(const CGeMesh& m)
{
    double s = 0.0;
    for (const Triangle& t : Triangles(m)) s += ProjectedArea(m, t);
    return s;
}

// Σ projected area × mean z: the volume between the faces and z = 0.
inline double Volume(const CGeMesh& m)
{
    double s = 0.0;
    for (const Triangle& t : Triangles(m))
        s += ProjectedArea(m, t) * (double(m.vertices[t[0]].z) + m.vertices[t[1]].z + m.vertices[t[2]].z) / 3.0;
    return s;
}

// Area of a face in 3D, from the float vertices exactly as stored.
inline double Area(const CGeMesh& m, const Triangle& t)
{
    const CPoint3f &a = m.vertices[t[0]], &b = m.vertices[t[1]], &c = m.vertices[t[2]];
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The clean-mesh check. A clean mesh uses every edge at most twice, once in each
// direction; no face lacks area (a repeated corner, or corners on one line or point);
// and an edge used once (an open edge) lies where the mesh may end, which the caller's
// test answers for the edge's two vertices (along a region's loops, a surface's trims).
// For a mesh of a plane region seen from +z (a relief cut out along loops), given the
// orientation its faces must have there (1 counter-clockwise, -1 clockwise), also no
// face turns the other way or has no area seen from there, all from the corners as
// stored (floats).
struct Report {
    int faces = 0;           // triangles, quads counted as two
    int badIndices = 0;      // corners past the vertex array
    int overusedEdges = 0;   // edges (either direction) used by more than two faces
    int sameWayEdges = 0;    // directed edges used by more than one face
    int zeroAreaFaces = 0;   // faces without area in 3D
    int openEdges = 0;       // edges used by one face
    int strayOpenEdges = 0;  // open edges where the mesh may not end
    int flippedFaces = 0;    // faces turning against the region's orientation seen from +z
    int flatFaces = 0;       // faces without area seen from +z
    double area = 0.0;       // sum of the faces' areas in 3D
    bool Clean() const
    {
        return badIndices == 0 && overusedEdges == 0 && sameWayEdges == 0 && zeroAreaFaces == 0 &&
               strayOpenEdges == 0 && flippedFaces == 0 && flatFaces == 0;
    }
};

using MayEnd = std::function<bool(std::uint32_t, std::uint32_t)>;

inline Report CheckMesh(const CGeMesh& m, const MayEnd& mayEnd, int orientation = 0)
{
    Report r;
    const std::uint32_t n = static_cast<std::uint32_t>(m.vertices.size());
    for (const Triangle& t : Triangles(m)) {
        ++r.faces;
        if (t[0] >= n || t[1] >= n || t[2] >= n) {
            ++r.badIndices;
            continue;
        }
        const double a = Area(m, t);
        r.area += a;
        if (!(a > 0.0)) ++r.zeroAreaFaces;
        if (orientation != 0) {
            // (Exact in sign: differences of floats of like size and their products are doubles.)
            const double p = ProjectedArea(m, t) * orientation;
            if (p < 0.0) ++r.flippedFaces;
            if (p == 0.0) ++r.flatFaces;
        }
    }
    const auto use = EdgeUse(m);
    for (const auto& [e, k] : use) {
        if (e.first >= n || e.second >= n) continue;
        if (k > 1) ++r.sameWayEdges;
        const auto back = use.find({e.second, e.first});
        const int other = back == use.end() ? 0 : back->second;
        if (e.first < e.second || other == 0) {
            if (k + other > 2) ++r.overusedEdges;
            if (k + other == 1) {
                ++r.openEdges;
                if (!mayEnd(e.first, e.second)) ++r.strayOpenEdges;
            }
        }
    }
    return r;
}

// Distance from (x, y) to the nearest side of the polygons (closed when asked).
inline double PolygonDistance(const std::vector<std::vector<std::array<double, 2>>>& polygons, double x, double y,
                              bool closed)
{
    double best = HUGE_VAL;
    for (const auto& p : polygons) {
        const size_t sides = closed ? p.size() : (p.empty() ? 0 : p.size() - 1);
        for (size_t i = 0; i < sides; ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            const double bx = b[0] - a[0], by = b[1] - a[1], len2 = bx * bx + by * by;
            double t = len2 > 0 ? ((x - a[0]) * bx + (y - a[1]) * by) / len2 : 0.0;
            t = std::fmax(0.0, std::fmin(1.0, t));
            best = std::fmin(best, std::hypot(x - a[0] - t * bx, y - a[1] - t * by));
        }
    }
    return best;
}

// Faces whose projected area is not above minArea.
inline int FlatFaces(const CGeMesh& m, double minArea)
{
    int n = 0;
    for (const Triangle& t : Triangles(m)) n += ProjectedArea(m, t) <= minArea ? 1 : 0;
    return n;
}

// Faces whose corners, as the mesh stores their parameters (floats), stand no more than
// `spacings` float spacings (at the face's largest parameter) off one line: twice their
// area in the parameter plane is at most that times their longest side.
inline int ParameterSlivers(const CGeMesh& m, double spacings)
{
    int n = 0;
    for (const Triangle& t : Triangles(m)) {
        double longest = 0.0, largest = 0.0;
        for (int k = 0; k < 3; ++k) {
            const auto &p = m.uvcoords[t[k]], &q = m.uvcoords[t[(k + 1) % 3]];
            longest = std::max(longest, std::hypot(double(q.u) - p.u, double(q.v) - p.v));
            largest = std::max({largest, std::fabs(double(p.u)), std::fabs(double(p.v))});
        }
        const auto &a = m.uvcoords[t[0]], &b = m.uvcoords[t[1]], &c = m.uvcoords[t[2]];
        const double twice =
            std::fabs((double(b.u) - a.u) * (double(c.v) - a.v) - (double(c.u) - a.u) * (double(b.v) - a.v));
        if (twice <= spacings * FLT_EPSILON * largest * longest) ++n;
    }
    return n;
}

}  // namespace meshoracle
