// The sixteen shape transforms applied to the mesh's vertices and normals.
#include "geometry/shapes3d/GeMesh.h"

#include "framework/numerak/Matrix33.h"
#include "framework/numerak/Matrix44.h"
#include "framework/numerak/Point2D.h"
#include "framework/numerak/Triangle3D.h"
#include "framework/numerak/Vector2D.h"
#include "geometry/shapes2d/CurveList.h"
#include "geometry/shapes3d/MeshDetail.h"
#include "geometry/shapes3d/PointOps.h"

#include <utility>

using meshdetail::kParallelMin;
using meshdetail::Release;

namespace {

// Tolerance of the re-normalisation of mapped normals.
constexpr double kUnitTol = 1e-6;

// Determinant of the upper-left 3x3 block only, so the translation column of a 4x4 matrix is never
// read. A negative value means the linear part mirrors space: the identity gives 1 and diag(-1, 1,
// 1) gives -1.
inline double Det3(const double (*m)[4])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The normal through a linear vector map, made unit again.
template <class VectorMap>
auto UnitNormal(VectorMap map)
{
    // The closure keeps its own copy of map. It widens the float normal to doubles, maps it in
    // place, rescales it to unit length with kUnitTol and narrows the result back to floats.
    return [map](const CVector3f& n) {
        double v[3] = {n.dx, n.dy, n.dz};
        map(v);
        V3D_Unit(v, kUnitTol);
        return CVector3f(float(v[0]), float(v[1]), float(v[2]));
    };
}

// The normal through a point map that is linear up to the image o of the origin.
template <class Map>
CVector3f MapNormalAffine(const CVector3f& n, Map map, const double* o)
{
    double v[3] = {n.dx, n.dy, n.dz};
    // The normal goes through the map as if it were a point, so for p -> A p + t it comes out as A
    // n + t.
    map(v);
    // Subtracting the origin's image removes t and leaves only the linear part A n.
    double r[3] = {v[0] - o[0], v[1] - o[1], v[2] - o[2]};
    // An empty map makes UnitNormal a plain re-normalisation.
    return UnitNormal([](double*) {})(CVector3f{float(r[0]), float(r[1]), float(r[2])});
}

}  // namespace

template <class Map>
void CGeMesh::MapVertices(Map map, bool parallel)
{
    // Cached picking data depend on vertex positions, so they are dropped before any vertex moves.
    DropPickTree();
    const long n = long(vertices.size());
#pragma omp parallel for schedule(static) if (parallel && n >= kParallelMin)
    for (long i = 0; i < n; ++i) {
        CPoint3f& v = vertices[std::size_t(i)];
        double p[3] = {v.x, v.y, v.z};
        map(p);
        v = CPoint3f(p);
    }
}

template <class Map>
void CGeMesh::MapNormals(Map map)
{
    // Vertex and face normals go through the same map. An array that was never built has size zero
    // and is passed over.
    for (std::vector<CVector3f>* list : {&normals, &facenormals}) {
        const long n = long(list->size());
#pragma omp parallel for schedule(static) if (n >= kParallelMin)
        for (long i = 0; i < n; ++i) {
            CVector3f& v = (*list)[std::size_t(i)];
            v = map(v);
        }
    }
}

void CGeMesh::RederiveNormals()
{
    // Only arrays that already exist are rebuilt. Vertex normals are released first:
    // Need_VertexNormals returns at once while the array matches the vertex count, which would
    // keep the old directions.
    if (!facenormals.empty()) Need_FaceNormal();
    if (!normals.empty()) {
        Release(normals);
        Need_VertexNormals();
    }
}

void CGeMesh::FlipFaces()
{
    DropPickTree();
    // Swapping the two corners next to corner 0 reverses each facet's winding, and with it the
    // side its computed normal points to, while corner 0 stays put.
    for (SFacet3& f : faces3) std::swap(f[1], f[2]);
    for (SFacet4& q : faces4) std::swap(q[1], q[3]);
    // The neighbour lists follow the corner order.
    Clear_Neighbors();
}

void CGeMesh::Translate(double* v)
{
    DropPickTree();
    // Only x and y move; the z of every vertex is kept.
    const float ox = float(v[0]), oy = float(v[1]);
    const long n = long(vertices.size());
#pragma omp parallel for schedule(static) if (n >= kParallelMin)
    for (long i = 0; i < n; ++i) {
        vertices[std::size_t(i)].x += ox;
        vertices[std::size_t(i)].y += oy;
    }
    CGeSurf::Translate(v);
}

void CGeMesh::Translate3D(double* v)
{
    DropPickTree();
    const CVector3f o{float(v[0]), float(v[1]), float(v[2])};
    const long n = long(vertices.size());
#pragma omp parallel for schedule(static) if (n >= kParallelMin)
    for (long i = 0; i < n; ++i) vertices[std::size_t(i)] += o;
    CGeSurf::Translate3D(v);
}

void CGeMesh::Rotate(double* centre, double angle)
{
    if (vertices.empty()) return;
    MapVertices(pointop::Rotate(centre, angle), true);
    // A plan rotation turns the normal's xy part by the same angle and keeps dz. The result is
    // normalised again.
    MapNormals([angle](const CVector3f& n) {
        double v[2] = {n.dx, n.dy};
        V2D_Rot(angle, v, v);
        CVector3f r{float(v[0]), float(v[1]), n.dz};
        r.Normalize();
        return r;
    });
    CGeSurf::Rotate(centre, angle);
}

void CGeMesh::Rotate3D(double* point, double* axis, double angle)
{
    if (vertices.empty()) return;
    MapVertices(pointop::Rotate3D(point, axis, angle), true);
    MapNormals([=](const CVector3f& n) {
        double v[3] = {n.dx, n.dy, n.dz};
        V3D_Rotate(axis, point, angle, v, v);
        CVector3f r{float(v[0]), float(v[1]), float(v[2])};
        r.Normalize();
        return r;
    });
    CGeSurf::Rotate3D(point, axis, angle);
}

template <class Map, class Curves>
CGeShape3d* CGeMesh::Bend(Map map, Curves curves)
{
    // Shared by Twist and Taper. These maps bend space, so normals are not pushed through them but
    // recomputed from the moved vertices.
    if (vertices.empty()) return this;
    // Read before moving, so that boundary curves are rebuilt only on a mesh that already had
    // them.
    const bool hadBoundary = !m_listBndCurve.IsEmpty();
    MapVertices(map, true);
    RederiveNormals();
    // Runs the base class's part of the transform after the vertices have moved.
    curves();
    if (hadBoundary) {
        geDelCurve3dList(&m_listBndCurve);
        CreateBndCrv();
    }
    return this;
}

CGeShape3d* CGeMesh::Twist(double* point, double* axis, double angle)
{
    return Bend(pointop::Twist(point, axis, angle), [=, this] { CGeSurf::Twist(point, axis, angle); });
}

CGeShape3d* CGeMesh::Taper(double* point, double* axis, double angle)
{
    return Bend(pointop::Taper(point, axis, angle), [=, this] { CGeSurf::Taper(point, axis, angle); });
}

void CGeMesh::Mirror(double* p, double* q)
{
    if (vertices.empty()) return;
    auto map = pointop::Mirror(p, q);
    MapVertices(map, true);
    double o[3] = {0.0, 0.0, 0.0};
    map(o);
    // Only the xy offset of the origin's image is taken off mapped normals.
    o[2] = 0.0;
    MapNormals([&](const CVector3f& n) { return MapNormalAffine(n, map, o); });
    // A mirror reverses orientation, so the winding is flipped as well.
    FlipFaces();
    CGeSurf::Mirror(p, q);
}

CGeShape3d* CGeMesh::Shear(double* base, double* factors)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Shear(base, factors), true);
    RederiveNormals();
    return CGeSurf::Shear(base, factors);
}

CGeShape3d* CGeMesh::Scale(double* centre, double* factors)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Scale(centre, factors), true);
    // An odd count of negative factors mirrors the plane. (-1, 2) gives -2 and flips; (-1, -1)
    // gives 1, a half turn, and keeps the winding.
    if (factors[0] * factors[1] < 0.0) FlipFaces();
    RederiveNormals();
    return CGeSurf::Scale(centre, factors);
}

CGeShape3d* CGeMesh::Scale3D(double* centre, double* factors)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Scale3D(centre, factors), true);
    if (factors[0] * factors[1] * factors[2] < 0.0) FlipFaces();
    RederiveNormals();
    return CGeSurf::Scale3D(centre, factors);
}

CGeShape3d* CGeMesh::Shear3D(double* point, double* dir, double* normal)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Shear3D(point, dir, normal), true);
    RederiveNormals();
    return CGeSurf::Shear3D(point, dir, normal);
}

void CGeMesh::Mirror3D(double* point, double* normal)
{
    if (vertices.empty()) return;
    auto map = pointop::Mirror3D(point, normal);
    MapVertices(map, false);
    double o[3] = {0.0, 0.0, 0.0};
    map(o);
    MapNormals([&](const CVector3f& n) { return MapNormalAffine(n, map, o); });
    FlipFaces();
    CGeSurf::Mirror3D(point, normal);
}

void CGeMesh::Transform(_rect_fm3d* frame)
{
    if (vertices.empty()) return;
    MapVertices(pointop::ToFrame(frame), false);
    MapNormals(UnitNormal([frame](double* v) { RF_TransWorldV3D(frame, v, v); }));
    CGeSurf::Transform(frame);
}

CGeShape3d* CGeMesh::Transform(double m[4][4], unsigned int flags)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Matrix44(m), false);
    const bool reflects = Det3(m) < 0.0;
    // Flag 8 maps the stored normals through the matrix. Flag 1 leaves both normals and winding as
    // they are. Any other flag flips a mirroring matrix first and then rebuilds the normals, so
    // face normals come from the new winding.
    if (flags == 8) {
        MapNormals(UnitNormal([m](double* v) { MAT44_MultVec(v, v, m); }));
        if (reflects) FlipFaces();
    } else if (flags != 1) {
        if (reflects) FlipFaces();
        RederiveNormals();
    }
    return CGeSurf::Transform(m, flags);
}

CGeShape3d* CGeMesh::Transform(double m[3][3], unsigned int flags)
{
    if (vertices.empty()) return this;
    MapVertices(pointop::Matrix33(m), false);
    // The sign of the upper-left 2x2 determinant tells whether the map mirrors the plane.
    if (m[0][0] * m[1][1] - m[0][1] * m[1][0] < 0.0) FlipFaces();
    RederiveNormals();
    return CGeSurf::Transform(m, flags);
}

void CGeMesh::TransformLocal(_rect_fm3d* frame)
{
    if (vertices.empty()) return;
    MapVertices(pointop::FromFrame(frame), false);
    MapNormals(UnitNormal([frame](double* v) { RF_TransLocalV3D(frame, v, v); }));
    CGeSurf::TransformLocal(frame);
}
