// Trimmed surfaces built from the faces of Open CASCADE's sample models: the
// trimmed region against its face classifier, the tessellation's area against its
// surface properties, its iso curves against its trims.
#include "framework/numerak/Bcrv.h"
#include "framework/numerak/Bsrf.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GeTrimSurf.h"
#include "testing/OcctNurbs.h"
#include "testing/OcctTrimFaces.h"
#include "testing/TrimSurfFixtures.h"
#include "testing/SurfaceFixtures.h"
#include "testing/MeshOracle.h"
#include "testing/OcctModels.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Bnd_Box.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepLib.hxx>
#include <Geom2d_Circle.hxx>
#include <gp_Ax2d.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomConvert.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kModels = "/usr/share/opencascade/data";

double NearestEdge(const std::vector<std::vector<std::array<double, 2>>>& loops, double u, double v)
{
    return meshoracle::PolygonDistance(loops, u, v, false);
}

// Points of an iso curve at even steps of its own knot domain (ends included).
std::vector<gp_Pnt> CurveSamples(CGeCurve3d* c, int steps)
{
    std::vector<gp_Pnt> out;
    auto* nurbs = dynamic_cast<CGeNrbCrv3d*>(c);
    if (!nurbs || !nurbs->GetCurve()) return out;
    const BCRV* b = nurbs->GetCurve();
    const double t0 = b->U[b->k - 1], t1 = b->U[b->n];
    for (int i = 0; i <= steps; ++i) {
        double p[3];
        c->GetPointAt(t0 + (t1 - t0) * i / steps, p, 0);
        out.emplace_back(p[0], p[1], p[2]);
    }
    return out;
}

double MeshArea(const CGeTrimSurf& s)
{
    double area = 0.0;
    for (const SFacet3& f : s.faces3) {
        const gp_Pnt a(s.vertices[f.v[0]].x, s.vertices[f.v[0]].y, s.vertices[f.v[0]].z);
        const gp_Pnt b(s.vertices[f.v[1]].x, s.vertices[f.v[1]].y, s.vertices[f.v[1]].z);
        const gp_Pnt c(s.vertices[f.v[2]].x, s.vertices[f.v[2]].y, s.vertices[f.v[2]].z);
        area += 0.5 * gp_Vec(a, b).Crossed(gp_Vec(a, c)).Magnitude();
    }
    return area;
}

TEST(TrimSurfOcct, BottleFacesRegionAndArea)
{
    TopoDS_Shape shape;
    BRep_Builder builder;
    const std::string path = std::string(kModels) + "/occ/bottle.brep";
    ASSERT_TRUE(BRepTools::Read(shape, path.c_str(), builder)) << path;
    shape = BRepBuilderAPI_NurbsConvert(shape).Shape();
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int faces = 0, isoCurves = 0;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face face = TopoDS::Face(fx.Current());
        occt3d::TrimFace f;
        if (!occt3d::ToTrimSurf(face, f)) continue;
        ++faces;
        const std::string label = "face " + std::to_string(faces);
        int compared = 0;
        for (int i = 0; i < 300; ++i) {
            double uv[2] = {unit(rng), unit(rng)};
            if (NearestEdge(f.loops, uv[0], uv[1]) < 0.01) continue;
            BRepClass_FaceClassifier classify(face, gp_Pnt2d(f.u0 + uv[0] * (f.u1 - f.u0), f.v0 + uv[1] * (f.v1 - f.v0)), 1e-7);
            if (classify.State() == TopAbs_ON) continue;
            EXPECT_EQ(f.surf->IsPtInParaLoop(uv), classify.State() == TopAbs_IN ? 1 : 0)
                << label << " at (" << uv[0] << ", " << uv[1] << ")";
            ++compared;
        }
        EXPECT_GT(compared, 50) << label;

        // Iso curves end on the trims: each end lies on the model image of a loop polygon.
        std::vector<gp_Pnt> trims;
        std::vector<size_t> starts;
        for (const auto& loop : f.loops) {
            starts.push_back(trims.size());
            for (const auto& p : loop) {
                double xyz[3];
                f.surf->GetPoint(p[0], p[1], xyz);
                trims.emplace_back(xyz[0], xyz[1], xyz[2]);
            }
        }
        starts.push_back(trims.size());
        auto trimDistance = [&](const double* p) {
            const gp_Pnt q(p[0], p[1], p[2]);
            double best = 1e300;
            for (size_t k = 0; k + 1 < starts.size(); ++k)
                for (size_t i = starts[k]; i + 1 < starts[k + 1]; ++i) {
                    const gp_Vec ab(trims[i], trims[i + 1]), aq(trims[i], q);
                    const double len2 = ab.SquareMagnitude();
                    const double t = len2 > 0 ? std::fmax(0.0, std::fmin(1.0, aq.Dot(ab) / len2)) : 0.0;
                    best = std::fmin(best, q.Distance(trims[i].Translated(t * ab)));
                }
            return best;
        };
        int n[2] = {6, 6};
        f.surf->ComputerIsoCurve(n);
        // Every iso curve lies on the face's surface as Open CASCADE evaluates it.
        GeomAPI_ProjectPointOnSurf onSurf;
        onSurf.Init(BRep_Tool::Surface(face), f.u0, f.u1, f.v0, f.v1);
        for (CGeCurve3d* c : f.surf->m_listIsoCurve) {
            ++isoCurves;
            const std::vector<gp_Pnt> samples = CurveSamples(c, 12);
            ASSERT_FALSE(samples.empty()) << label;
            for (const gp_Pnt& p : samples) {
                onSurf.Perform(p);
                ASSERT_GT(onSurf.NbPoints(), 0) << label;
                EXPECT_LT(onSurf.LowerDistance(), 1e-6) << label << " iso point off the surface";
            }
            double a[3], b[3];
            c->GetStartPoint(a);
            c->GetEndPoint(b);
            EXPECT_LT(trimDistance(a), 0.05) << label << " iso start";
            EXPECT_LT(trimDistance(b), 0.05) << label << " iso end";
        }

        GProp_GProps props;
        BRepGProp::SurfaceProperties(face, props);
        const double want = props.Mass();
        f.surf->Discrete(0.001 * std::sqrt(want));
        EXPECT_NEAR(MeshArea(*f.surf), want, 0.01 * want) << label;
    }
    EXPECT_GE(faces, 4) << "faces within one period";
    EXPECT_GE(isoCurves, 10 * faces) << "iso curves made";
}

// A bicubic bump and a cylinder patch with circular holes in the parameter plane:
// the tessellation's area against Open CASCADE's area of the same trimmed face.
TEST(TrimSurfOcct, SurfacesWithHolesMatchTheFaceArea)
{
    using trimfix::Hole;
    struct Row {
        const char* label;
        surffix::SurfPtr record;
        std::vector<Hole> holes;
    };
    Row rows[] = {{"bicubic bump, one hole", surffix::Wavy(8, false), {{0.5, 0.5, 0.2}}},
                  {"rational bicubic, three holes", surffix::Wavy(12, true), {{0.25, 0.3, 0.1}, {0.7, 0.3, 0.15}, {0.5, 0.72, 0.18}}},
                  {"cylinder patch, one hole", surffix::Cylinder(5.0, 8.0), {{0.5, 0.5, 0.1}}}};
    for (Row& row : rows) {
        _nurbs_surface* s = row.record.get();
        ASSERT_EQ(s->U[s->ku - 1], 0.0) << row.label;
        ASSERT_EQ(s->U[s->nu], 1.0) << row.label;
        const std::unique_ptr<CGeTrimSurf> holed = trimfix::Holed(s, row.holes);
        CGeTrimSurf& surf = *holed;
        Handle(Geom_BSplineSurface) peer = occt3d::ToOcct(s);
        BRepBuilderAPI_MakeFace make(peer, 0.0, 1.0, 0.0, 1.0, 1e-7);
        for (const Hole& h : row.holes) {
            Handle(Geom2d_Circle) circle = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(h.u, h.v), gp_Dir2d(1, 0)), h.r, false);
            make.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle, peer).Edge()).Wire());
        }
        TopoDS_Face face = make.Face();
        BRepLib::BuildCurves3d(face);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face, props);
        const double want = props.Mass();
        surf.Discrete(0.005);
        EXPECT_NEAR(MeshArea(surf), want, 0.01 * want) << row.label;
        for (size_t i = 0; i < surf.uvcoords.size(); ++i) {
            const double u = surf.uvcoords[i].u, v = surf.uvcoords[i].v;
            for (const Hole& h : row.holes)
                ASSERT_GE(std::hypot(u - h.u, v - h.v), h.r - 0.001) << row.label << " vertex " << i;
            ASSERT_TRUE(u > -1e-6 && u < 1 + 1e-6 && v > -1e-6 && v < 1 + 1e-6) << row.label << " vertex " << i;
        }
    }
}

// Iso curves of a bicubic bump with two holes and of a rational bicubic with three,
// against Open CASCADE's iso curves of the same record: every sample lies on the
// peer's iso line, the pieces end on the outer edge or a hole's circle, and together
// they cover the line less its chords through the holes.
TEST(TrimSurfOcct, IsoCurvesLieOnThePeersIsoLinesAndEndOnTheTrims)
{
    using trimfix::Hole;
    struct Row {
        const char* label;
        surffix::SurfPtr record;
        std::vector<Hole> holes;
    };
    Row rows[] = {{"bicubic bump, two holes", surffix::Wavy(8, false), {{0.3, 0.35, 0.15}, {0.68, 0.62, 0.2}}},
                  {"rational bicubic, three holes", surffix::Wavy(12, true), {{0.25, 0.3, 0.1}, {0.7, 0.3, 0.15}, {0.5, 0.72, 0.18}}}};
    constexpr double kEndTol = 1e-4;  // parameter distance of an end from its trim
    for (Row& row : rows) {
        const std::unique_ptr<CGeTrimSurf> holed = trimfix::Holed(row.record.get(), row.holes);
        CGeTrimSurf& surf = *holed;
        const Handle(Geom_BSplineSurface) peer = occt3d::ToOcct(row.record.get());
        for (int dir : {1301, 1302}) {
            const bool constU = dir == 1301;
            for (double value : {0.1, 0.27, 0.38, 0.52, 0.66, 0.8, 0.93}) {
                const std::string label = std::string(row.label) + (constU ? " u = " : " v = ") + std::to_string(value);
                const Handle(Geom_Curve) line = constU ? peer->UIso(value) : peer->VIso(value);
                // The uv point at parameter t along the probe, and whether it is in a hole.
                auto uvAt = [&](double t) { return constU ? std::array<double, 2>{value, t} : std::array<double, 2>{t, value}; };
                auto onTrim = [&](double t) {
                    if (t < kEndTol || t > 1 - kEndTol) return true;
                    const auto q = uvAt(t);
                    for (const Hole& h : row.holes)
                        if (std::fabs(std::hypot(q[0] - h.u, q[1] - h.v) - h.r) < kEndTol) return true;
                    return false;
                };
                double chords = 0.0;
                for (const Hole& h : row.holes) {
                    const double d = constU ? value - h.u : value - h.v;
                    if (std::fabs(d) < h.r) chords += 2 * std::sqrt(h.r * h.r - d * d);
                }
                CTypedPtrList<CObList, CGeCurve3d*> out;
                surf.IsoCurve(value, dir, out);
                ASSERT_FALSE(out.IsEmpty()) << label;
                double covered = 0.0;
                for (CGeCurve3d* c : out) {
                    const std::vector<gp_Pnt> samples = CurveSamples(c, 24);
                    ASSERT_FALSE(samples.empty()) << label;
                    std::vector<double> at;
                    for (const gp_Pnt& p : samples) {
                        GeomAPI_ProjectPointOnCurve onLine(p, line);
                        ASSERT_GT(onLine.NbPoints(), 0) << label;
                        EXPECT_LT(onLine.LowerDistance(), 1e-7) << label << " sample off the peer's iso line";
                        at.push_back(onLine.LowerDistanceParameter());
                    }
                    EXPECT_TRUE(onTrim(at.front())) << label << " starts at " << at.front();
                    EXPECT_TRUE(onTrim(at.back())) << label << " ends at " << at.back();
                    const auto mid = uvAt(at[at.size() / 2]);
                    for (const Hole& h : row.holes)
                        EXPECT_GT(std::hypot(mid[0] - h.u, mid[1] - h.v), h.r) << label << " piece inside a hole";
                    covered += std::fabs(at.back() - at.front());
                    delete c;
                }
                EXPECT_NEAR(covered, 1.0 - chords, 4 * kEndTol) << label;
            }
        }
    }
}

}  // namespace

namespace {

// A face is a sliver when its corners, as the mesh stores their parameters (floats),
// stand no more than this many float spacings (at the face's largest parameter) off one
// line: its area in the parameter plane is at most half its longest side times that.
// Storing moves every corner by up to half a spacing on each axis, so within two
// spacings a face may come out without area or turned over: the ear clipper cuts none.
constexpr double kSliverSpacings = 2.0;

// What the tessellation of one face, or of all faces of a model, came to.
struct Tessellation {
    int faces = 0;                 // faces tessellated
    int skipped = 0;               // faces whose trims leave their surface's first period
    meshoracle::Report mesh;       // summed over the faces
    double worstDeviation = 0.0;   // largest distance of a face point from the surface / tol
    double worstAreaError = 0.0;   // largest |mesh area - surface area| / surface area
    std::string worstFace;         // where the largest deviation lies
    double faceArea = 0.0;         // Open CASCADE's area of a single face
    double faceMeshArea = 0.0;     // its tessellation's at a thousandth of its area's root
    double uvArea = 0.0;           // the triangles' area in the parameter plane
    double trimArea = 0.0;         // the trim polygons' area there (outer less the holes)
    double trimLength = 0.0;       // the trim polygons' length there
    int poles = 0;                 // faces with vertices joined at a pole
    int unroundedVertices = 0;     // vertices not the floats of their surface points
    int slivers = 0;               // faces whose corners lie on one line in floats (see kSliverSpacings)

    void Add(const Tessellation& t)
    {
        slivers += t.slivers;
        faces += t.faces, skipped += t.skipped, poles += t.poles, unroundedVertices += t.unroundedVertices;
        mesh.faces += t.mesh.faces, mesh.badIndices += t.mesh.badIndices;
        mesh.overusedEdges += t.mesh.overusedEdges, mesh.sameWayEdges += t.mesh.sameWayEdges;
        mesh.zeroAreaFaces += t.mesh.zeroAreaFaces, mesh.openEdges += t.mesh.openEdges;
        mesh.strayOpenEdges += t.mesh.strayOpenEdges;
        if (t.worstDeviation > worstDeviation) worstDeviation = t.worstDeviation, worstFace = t.worstFace;
        worstAreaError = std::max(worstAreaError, t.worstAreaError);
    }
};

// The face's tessellation at tol against Open CASCADE: the distance from the surface of
// every triangle's centroid and edge midpoints (the surface point at the same
// parameters bounds it from above; points it does not clear are projected), the clean-
// mesh check with open edges allowed only along the trims (both ends within 1e-5 of a
// trim polygon in the parameter plane, ten times the clipper's rounding, and the middle
// too or within the tolerance of the trim in the model), the area in the parameter plane against the trim polygons' and the area in
// the model (through the surface points whose floats the vertices are) against the
// face's surface area.
Tessellation CheckFace(const TopoDS_Face& face, occt3d::TrimFace& f, double tol, const std::string& label)
{
    Tessellation out;
    out.faces = 1;
    CGeTrimSurf& s = *f.surf;
    s.Discrete(tol);
    const auto uvOf = [&](double u, double v) {
        return std::array<double, 2>{f.u0 + u * (f.u1 - f.u0), f.v0 + v * (f.v1 - f.v0)};
    };
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    GeomAPI_ProjectPointOnSurf project;
    project.Init(surface, f.u0, f.u1, f.v0, f.v1);
    const auto deviation = [&](const double w[3], const std::array<std::uint32_t, 3>& t) {
        double p[3] = {0, 0, 0}, uv[2] = {0, 0};
        for (int k = 0; k < 3; ++k) {
            const CPoint3f& q = s.vertices[t[k]];
            p[0] += w[k] * q.x, p[1] += w[k] * q.y, p[2] += w[k] * q.z;
            uv[0] += w[k] * s.uvcoords[t[k]].u, uv[1] += w[k] * s.uvcoords[t[k]].v;
        }
        const gp_Pnt at(p[0], p[1], p[2]);
        const auto [u, v] = uvOf(uv[0], uv[1]);
        double d = at.Distance(surface->Value(u, v));
        if (d > tol) {
            project.Perform(at);
            if (project.NbPoints() > 0) d = std::min(d, project.LowerDistance());
        }
        return d;
    };
    static const double kAt[4][3] = {{1 / 3.0, 1 / 3.0, 1 / 3.0}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
    double worst = 0.0;
    for (const auto& t : meshoracle::Triangles(s))
        for (const auto& w : kAt) worst = std::max(worst, deviation(w, t));
    out.worstDeviation = worst / tol;
    out.worstFace = label;
    out.slivers = meshoracle::ParameterSlivers(s, kSliverSpacings);
    // A vertex where the surface shrinks to a point (a pole) stands for every vertex of
    // that point: an open edge from it may run along the trim from any of them.
    // (Points within a millionth of the tolerance, by cells of that size.)
    const double h = 1e-6 * tol;
    const auto cellOf = [&](std::uint32_t i) {
        const CPoint3f& p = s.vertices[i];
        return std::array<std::int64_t, 3>{std::int64_t(std::floor(p.x / h)), std::int64_t(std::floor(p.y / h)),
                                           std::int64_t(std::floor(p.z / h))};
    };
    std::map<std::array<std::int64_t, 3>, std::vector<std::uint32_t>> cells;
    for (std::uint32_t i = 0; i < s.vertices.size(); ++i) cells[cellOf(i)].push_back(i);
    const auto same = [&](std::uint32_t i) {
        std::vector<std::uint32_t> out;
        const auto c = cellOf(i);
        const CPoint3f& p = s.vertices[i];
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == cells.end()) continue;
                    for (std::uint32_t j : it->second) {
                        const CPoint3f& q = s.vertices[j];
                        if (std::hypot(double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z) <= h) out.push_back(j);
                    }
                }
        return out;
    };
    const auto nearTrim = [&](double u, double v) { return meshoracle::PolygonDistance(f.loops, u, v, true) <= 1e-5; };
    // The trims in the model, for sides between two trim points that follow a trim
    // straight in the model but bent in the parameter plane: their middle lies within
    // the tolerance of the trim there.
    std::vector<std::vector<gp_Pnt>> trims3d;
    for (const auto& loop : f.loops) {
        trims3d.emplace_back();
        for (const auto& q : loop) {
            const auto [u, v] = uvOf(q[0], q[1]);
            trims3d.back().push_back(surface->Value(u, v));
        }
    }
    const auto nearTrim3d = [&](const gp_Pnt& x) {
        for (const auto& loop : trims3d)
            for (size_t i = 0; i < loop.size(); ++i) {
                const gp_Pnt &p = loop[i], &q = loop[(i + 1) % loop.size()];
                const gp_Vec pq(p, q), px(p, x);
                const double len2 = pq.SquareMagnitude();
                const double t = len2 > 0 ? std::clamp(px.Dot(pq) / len2, 0.0, 1.0) : 0.0;
                if (x.Distance(p.Translated(t * pq)) <= tol) return true;
            }
        return false;
    };
    out.mesh = meshoracle::CheckMesh(s, [&](std::uint32_t a, std::uint32_t b) {
        for (std::uint32_t i : same(a))
            for (std::uint32_t j : same(b)) {
                const auto &p = s.uvcoords[i], &q = s.uvcoords[j];
                if (!nearTrim(p.u, p.v) || !nearTrim(q.u, q.v)) continue;
                if (nearTrim((p.u + q.u) / 2, (p.v + q.v) / 2)) return true;
                const CPoint3f &x = s.vertices[a], &y = s.vertices[b];
                if (nearTrim3d(gp_Pnt((double(x.x) + y.x) / 2, (double(x.y) + y.y) / 2, (double(x.z) + y.z) / 2)))
                    return true;
            }
        return false;
    });
    std::vector<char> used(s.vertices.size(), 0);
    for (const auto& t : meshoracle::Triangles(s))
        for (std::uint32_t i : t) used[i] = 1;
    out.poles = std::count(used.begin(), used.end(), 0) > 0 ? 1 : 0;
    // The triangles cover the trimmed region: their area in the parameter plane against
    // the trim polygons' (the clipper rounds to 1e-6, uv coordinates are floats).
    for (const auto& t : meshoracle::Triangles(s)) {
        const auto &a = s.uvcoords[t[0]], &b = s.uvcoords[t[1]], &c = s.uvcoords[t[2]];
        out.uvArea += 0.5 * ((double(b.u) - a.u) * (double(c.v) - a.v) - (double(c.u) - a.u) * (double(b.v) - a.v));
    }
    for (size_t k = 0; k < f.loops.size(); ++k) {
        const auto& p = f.loops[k];
        double a = 0.0;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto &q = p[i], &r = p[(i + 1) % p.size()];
            a += 0.5 * (q[0] * r[1] - r[0] * q[1]);
            out.trimLength += std::hypot(r[0] - q[0], r[1] - q[1]);
        }
        out.trimArea += k == 0 ? std::fabs(a) : -std::fabs(a);
    }
    // The area in the model against Open CASCADE's at a tolerance of the face's own size,
    // as the bottle's faces above: a model's tolerance says nothing of a small face's
    // area. Each triangle is measured through the surface points (Open CASCADE's) at its
    // corners' parameters, of which the mesh's floats are the roundings: far from the
    // origin the rounding alone moves a small face's area by more than the bound, however
    // it is meshed (Pump_Nut's faces 3 and 18, 2e-3 wide at y = 263 and 278 where floats
    // lie 3e-5 apart: 0.2 to 0.5 % for the triangle of their three corners alone, 0.5 to
    // 0.8 % with 10 to 40 points a trim, 1.3 and 2.7 % with the fixture's 400, while the
    // same triangles through the surface points are within 0.04 %).
    out.faceArea = occt3d::FaceArea(face);
    s.Discrete(1e-3 * std::sqrt(out.faceArea));
    // The floats of every vertex are those of its surface point: within the float
    // spacing at the face's largest coordinate (which also covers the evaluators'
    // rounding) and the float rounding of its parameters.
    std::vector<gp_Pnt> onSurface;
    std::vector<std::array<gp_Vec, 2>> derivatives;
    float largest = 0.0f;
    for (const auto& q : s.uvcoords) {
        const auto [u, v] = uvOf(q.u, q.v);
        gp_Pnt p;
        gp_Vec du, dv;
        surface->D1(u, v, p, du, dv);
        onSurface.push_back(p);
        derivatives.push_back({du, dv});
        for (int k = 1; k <= 3; ++k) largest = std::max(largest, float(std::fabs(p.Coord(k))));
    }
    const double spacing = std::nextafter(largest, HUGE_VALF) - largest;
    for (size_t i = 0; i < s.uvcoords.size(); ++i) {
        const auto& q = s.uvcoords[i];
        const double su = (std::nextafter(q.u, 2.0f) - q.u) * (f.u1 - f.u0);
        const double sv = (std::nextafter(q.v, 2.0f) - q.v) * (f.v1 - f.v0);
        const double at[3] = {s.vertices[i].x, s.vertices[i].y, s.vertices[i].z};
        for (int k = 0; k < 3; ++k)
            if (std::fabs(at[k] - onSurface[i].Coord(k + 1)) >
                spacing + std::fabs(derivatives[i][0].Coord(k + 1)) * su + std::fabs(derivatives[i][1].Coord(k + 1)) * sv) {
                ++out.unroundedVertices;
                break;
            }
    }
    for (const auto& t : meshoracle::Triangles(s))
        out.faceMeshArea += 0.5 * gp_Vec(onSurface[t[0]], onSurface[t[1]]).Crossed(gp_Vec(onSurface[t[0]], onSurface[t[2]])).Magnitude();
    out.worstAreaError = std::fabs(out.faceMeshArea - out.faceArea) / out.faceArea;
    return out;
}

// Every face of the model (or only the one of that number, counted from 1) at a
// thousandth of the model's diagonal, each checked as above.
Tessellation CheckModel(const std::string& name, int only = 0)
{
    Tessellation all;
    const TopoDS_Shape read = occt3d::ReadModel(std::string(kModels) + "/" + name);
    EXPECT_FALSE(read.IsNull()) << name;
    if (read.IsNull()) return all;
    const TopoDS_Shape shape = BRepBuilderAPI_NurbsConvert(read).Shape();
    Bnd_Box bounds;
    BRepBndLib::Add(shape, bounds);
    const double tol = 1e-3 * std::sqrt(bounds.SquareExtent());
    int index = 0;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face face = TopoDS::Face(fx.Current());
        ++index;
        if (only > 0 && index != only) continue;
        occt3d::TrimFace f;
        if (!occt3d::ToTrimSurf(face, f)) {
            ++all.skipped;
            continue;
        }
        const std::string label = name + " face " + std::to_string(index);
        const Tessellation t = CheckFace(face, f, tol, label);
        EXPECT_GT(t.mesh.faces, 0) << label;
        EXPECT_LE(t.worstDeviation, 1.0) << label << ": largest distance from the surface over the tolerance";
        EXPECT_TRUE(t.mesh.Clean()) << label << ": " << t.mesh.overusedEdges << " edges used more than twice, "
                                    << t.mesh.sameWayEdges << " used twice one way, " << t.mesh.zeroAreaFaces
                                    << " faces without area, " << t.mesh.strayOpenEdges << " open edges off the trims";
        // Faces about a pole lose the cells' halves that shrink to the pole.
        if (!t.poles) {
            EXPECT_NEAR(t.uvArea, t.trimArea, 1e-6 * (t.trimLength + t.trimArea)) << label << ": area in the parameter plane";
        }
        EXPECT_EQ(t.unroundedVertices, 0) << label << ": vertices not the floats of their surface points";
        EXPECT_EQ(t.slivers, 0) << label << ": faces whose corners lie on one line in floats";
        EXPECT_LE(t.worstAreaError, 0.01) << label << ": area " << t.faceMeshArea << " against the face's surface area "
                                          << t.faceArea;
        all.Add(t);
    }
    EXPECT_GT(all.faces, 0) << name;
    std::printf("%s: %d faces (%d skipped), %d triangles, %d open edges, %d off the trims, %d repeated, "
                "%d without area, %d slivers, deviation %.3f x tol (%s), area error %.4f\n",
                name.c_str(), all.faces, all.skipped, all.mesh.faces, all.mesh.openEdges, all.mesh.strayOpenEdges,
                all.mesh.sameWayEdges + all.mesh.overusedEdges, all.mesh.zeroAreaFaces, all.slivers, all.worstDeviation,
                all.worstFace.c_str(), all.worstAreaError);
    return all;
}

}  // namespace

// The tessellation of every face of four of Open CASCADE's sample models at a
// thousandth of the model's diagonal: within the tolerance of the surface, clean, open
// only along the trims, of the face's area, and without slivers (CrankArm and Pump_Nut
// had hundreds where consecutive trim points lie nearly on one line).
TEST(TrimSurfOcct, SampleModelTessellationsKeepTheToleranceAndCloseInsideTheTrims)
{
    for (const char* model : {"occ/Pump_TopCover.brep", "occ/CrankArm.brep", "occ/Ball.brep", "occ/Pump_Nut.brep"})
        CheckModel(model);
}

// Single faces of the sample models, each the smallest input that showed a fault:
// a trim meeting a grid line at a shallow angle, a sliver without area in floats far
// from the origin, tiny faces whose area the mesh must match, a long side of a cut
// polygon on one line in floats with the next trim points (the corner going without a
// face opened the mesh along it), a face a pole's joining bent onto a trim run.
TEST(TrimSurfOcct, SingleSampleFacesTessellateCleanlyWithinTheTolerance)
{
    struct Row {
        const char* model;
        int face;
    };
    const Row rows[] = {{"step/linkrods.step", 21}, {"iges/hammer.iges", 25}, {"occ/Pump_Nut.brep", 3},
                        {"occ/Pump_Nut.brep", 18},  {"occ/Bottom.brep", 21},  {"iges/hammer.iges", 22}};
    for (const Row& row : rows) {
        const Tessellation t = CheckModel(row.model, row.face);
        EXPECT_EQ(t.faces, 1) << row.model << " face " << row.face;
    }
}

// The same over every sample model the tests load.
TEST(TrimSurfOcctLong, EveryLoadedSampleModelTessellatesCleanlyWithinTheTolerance)
{
    for (const char* model : {"occ/bottle.brep", "occ/CrankArm.brep", "occ/Ball.brep", "occ/Pump_TopCover.brep",
                              "occ/Pump_Nut.brep", "occ/Bottom.brep", "occ/shell1.brep", "occ/terrain.brep",
                              "occ/wing.brep", "iges/hammer.iges", "step/linkrods.step"})
        CheckModel(model);
}
