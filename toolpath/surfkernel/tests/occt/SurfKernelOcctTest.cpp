// The surface kernel's NURBS utilities on the B-spline edges and faces of Open
// CASCADE's sample models.

#include "testing/OcctModels.h"
#include "toolpath/surfkernel/CurveEntity.h"
#include "toolpath/surfkernel/NurbsUtil.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"
#include "testing/SurfaceFixtures.h"

#include <GeomInt_IntSS.hxx>
#include <Geom_Curve.hxx>

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <gp_Vec.hxx>

#include "framework/numerak/Knot.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <array>
#include <random>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

double dist(const double* a, const gp_Pnt& b) { return std::hypot(a[0] - b.X(), a[1] - b.Y(), a[2] - b.Z()); }

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

const char* const kModels[] = {"bottle.brep", "wing.brep", "CrankArm.brep", "Ball.brep"};

TEST(SurfKernelOcct, ModelEdgesAndFacesEvaluateLikeThePeer)
{
    int edges = 0, faces = 0;
    for (const char* name : kModels) {
        const std::string path = std::string(occt3d::kModelFolder) + "/" + name;
        const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(path);
        if (shape.IsNull() && std::string(name) == "wing.brep")
            continue; // not in every occt-misc release
        ASSERT_FALSE(shape.IsNull()) << path;
        for (const auto& e : occt3d::ModelEdges(shape)) {
            ASSERT_TRUE(e.ours) << name;
            const double t0 = e.ours->U[e.ours->k - 1], t1 = e.ours->U[e.ours->n];
            const double size = 1.0 + e.peer->Pole(1).Distance(gp_Pnt(0, 0, 0));
            for (int i = 0; i <= 40; ++i) {
                const double t = t0 + (t1 - t0) * i / 40;
                double p[3];
                ASSERT_EQ(BCRV_EvPos(e.ours.get(), t, p), 1) << name;
                EXPECT_LT(dist(p, e.peer->Value(t)), 1e-9 * size) << name << " edge " << edges << " t " << t;
            }
            ++edges;
        }
        for (const auto& f : occt3d::ModelFaces(shape)) {
            ASSERT_TRUE(f.ours) << name;
            const auto* s = f.ours.get();
            const double u0 = s->U[s->ku - 1], u1 = s->U[s->nu], v0 = s->V[s->kv - 1], v1 = s->V[s->nv];
            const double size = 1.0 + f.peer->Pole(1, 1).Distance(gp_Pnt(0, 0, 0));
            for (int i = 0; i <= 12; ++i)
                for (int j = 0; j <= 12; ++j) {
                    const double u = u0 + (u1 - u0) * i / 12, v = v0 + (v1 - v0) * j / 12;
                    double p[3];
                    ASSERT_EQ(BSRF_EvPos(s, u, v, p), 1) << name;
                    EXPECT_LT(dist(p, f.peer->Value(u, v)), 1e-9 * size) << name << " face " << faces;
                }
            ++faces;
        }
    }
    EXPECT_GT(edges, 50);
    EXPECT_GT(faces, 10);
}

TEST(SurfKernelOcct, ModelEdgesSurviveKnotInsertionAndRemoval)
{
    int tested = 0;
    for (const char* name : kModels) {
        const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(std::string(occt3d::kModelFolder) + "/" + name);
        if (shape.IsNull())
            continue;
        for (const auto& e : occt3d::ModelEdges(shape)) {
            // Our curves run over [0, 1]: normalised copy of the peer's knots.
            std::unique_ptr<BCRV, occt3d::CurveFreer> c(occt3d::FromOcct(e.peer, true));
            std::unique_ptr<BCRV, occt3d::CurveFreer> orig(NRB_CopyCurve(c.get()));
            if (c->k < 2 || c->n > 400)
                continue;
            const double size = 1.0 + e.peer->Pole(1).Distance(gp_Pnt(0, 0, 0));
            // Edges whose own knots are removable (lines and arcs stored with
            // spare knots) would lose those too; they are left out.
            std::unique_ptr<BCRV, occt3d::CurveFreer> probe(NRB_CopyCurve(c.get()));
            if (NRB_RemoveCurveKnots(probe.get(), 1e-9 * size) != 0)
                continue;
            // New knots in the middle of the two widest spans, the first one
            // twice: removal divides by the knots' relative positions, so knots
            // crowding an old one of high multiplicity could not be taken out
            // again in floating point.
            std::vector<std::pair<double, double>> spans; // width, middle
            for (int i = c->k - 1; i < c->n; ++i)
                if (c->U[i + 1] > c->U[i])
                    spans.emplace_back(c->U[i + 1] - c->U[i], 0.5 * (c->U[i] + c->U[i + 1]));
            std::sort(spans.rbegin(), spans.rend());
            std::vector<double> extra = {spans[0].second};
            if (c->k >= 3)
                extra.push_back(spans[0].second);
            if (spans.size() > 1)
                extra.push_back(spans[1].second);
            std::sort(extra.begin(), extra.end());
            const int m = static_cast<int>(extra.size());
            ASSERT_EQ(BCRV_InsKnots(c.get(), m, extra.data()), 1) << name;
            const int inserted = c->n - orig->n;
            const int got = NRB_RemoveCurveKnots(c.get(), 1e-9 * size);
            EXPECT_EQ(got, inserted) << name << " edge " << tested;
            ASSERT_EQ(c->n, orig->n) << name << " edge " << tested;
            EXPECT_TRUE(NRB_SameKnots(c.get(), orig.get())) << name << " edge " << tested;
            for (int i = 0; i <= 100; ++i) {
                double p[3], q[3];
                BCRV_EvPos(c.get(), i / 100.0, p);
                BCRV_EvPos(orig.get(), i / 100.0, q);
                EXPECT_LT(dist(p, q), 1e-9 * size) << name << " edge " << tested;
            }
            ++tested;
        }
    }
    EXPECT_GT(tested, 50);
}

double dist(const double* a, const gp_Vec& b) { return std::hypot(a[0] - b.X(), a[1] - b.Y(), a[2] - b.Z()); }

// Kernel records of the models' B-spline faces, on the faces' own knots:
// derivatives as the peer's D2, and nearest points no farther than the peer's
// projection finds.
TEST(SurfKernelOcct, ModelFacesEvaluateAndProjectLikeThePeer)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0), lift(-0.2, 0.2);
    int faces = 0, projections = 0;
    for (const char* name : kModels) {
        const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(std::string(occt3d::kModelFolder) + "/" + name);
        if (shape.IsNull())
            continue;
        for (const auto& f : occt3d::ModelFaces(shape)) {
            if (faces >= 60)
                break;
            ENTITY* rec = ESRF_NewNurbs(BSRF_Clone(f.ours.get()));
            ASSERT_TRUE(rec) << name;
            double box[4];
            ASSERT_EQ(ESRF_GetUVBox(rec, box), 1);
            EXPECT_EQ(box[0], f.peer->UKnot(1)) << name;
            EXPECT_EQ(box[2], f.peer->UKnot(f.peer->NbUKnots())) << name;
            double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
            for (int i = 1; i <= f.peer->NbUPoles(); ++i)
                for (int j = 1; j <= f.peer->NbVPoles(); ++j) {
                    const gp_Pnt q = f.peer->Pole(i, j);
                    const double c[3] = {q.X(), q.Y(), q.Z()};
                    for (int e = 0; e < 3; ++e) {
                        lo[e] = std::min(lo[e], c[e]);
                        hi[e] = std::max(hi[e], c[e]);
                    }
                }
            const double size = std::max(1e-3, std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]));
            for (int k = 0; k < 12; ++k) {
                const double u = box[0] + (box[2] - box[0]) * unit(rng), v = box[1] + (box[3] - box[1]) * unit(rng);
                double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
                ASSERT_EQ(ESRF_EvalDeriv2(rec, u, v, P, Su, Sv, Suu, Suv, Svv), 1) << name;
                gp_Pnt p;
                gp_Vec su, sv, suu, svv, suv;
                f.peer->D2(u, v, p, su, sv, suu, svv, suv);
                const double scale = 1.0 + su.Magnitude() + sv.Magnitude() + suu.Magnitude() + svv.Magnitude();
                EXPECT_LT(dist(P, p), 1e-9 * size) << name << " face " << faces;
                EXPECT_LT(dist(Su, su), 1e-9 * scale) << name << " face " << faces;
                EXPECT_LT(dist(Sv, sv), 1e-9 * scale) << name << " face " << faces;
                EXPECT_LT(dist(Suu, suu), 1e-8 * scale) << name << " face " << faces;
                EXPECT_LT(dist(Suv, suv), 1e-8 * scale) << name << " face " << faces;
                EXPECT_LT(dist(Svv, svv), 1e-8 * scale) << name << " face " << faces;
                // A point off the surface: our nearest point against the peer's.
                double N[3], Q[3];
                if (ESRF_EvalNormal(N, Q, rec, u, v) != 1)
                    continue;
                const double h = lift(rng) * size;
                const gp_Pnt x(P[0] + h * N[0], P[1] + h * N[1], P[2] + h * N[2]);
                GeomAPI_ProjectPointOnSurf peer(x, f.peer);
                if (peer.NbPoints() == 0)
                    continue;
                const double X[3] = {x.X(), x.Y(), x.Z()};
                double pu = 0, pv = 0, foot[3];
                ASSERT_EQ(ESRF_ProjectPoint(&pu, &pv, foot, rec, X), 1) << name;
                EXPECT_LE(dist(X, foot), peer.LowerDistance() + 1e-9 * size) << name << " face " << faces;
                ++projections;
            }
            ENT_Free(rec);
            ++faces;
        }
    }
    EXPECT_GT(faces, 10);
    EXPECT_GT(projections, 100);
}

// Surface/surface intersections of B-spline surfaces against GeomInt_IntSS
// (walking lines, no approximation): where the two answers are more than r0
// plus the peer's tolerance apart, the point-on-both-surfaces test decides
// which one is wrong, and a point we missed fails.
struct PairReport {
    int ours = 0, peers = 0, missed = 0, peerMissed = 0, peerOff = 0, overlaps = 0;
};

double SurfaceDistance(SURFACE* s, const double* p)
{
    double u = 0, v = 0, foot[3];
    return ESRF_ProjectPoint(&u, &v, foot, s, p) == 1 ? dist(p, foot) : 1e300;
}

double PolylineDistance(const double* p, const std::vector<std::vector<std::array<double, 3>>>& lines)
{
    double best = 1e300;
    for (const auto& l : lines)
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            const double* a = l[i].data();
            const double* b = l[i + 1].data();
            double ab[3], ap[3];
            for (int e = 0; e < 3; ++e) {
                ab[e] = b[e] - a[e];
                ap[e] = p[e] - a[e];
            }
            const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
            const double t = l2 > 0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2, 0.0, 1.0) : 0.0;
            const double f[3] = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
            best = std::min(best, dist(p, f));
        }
    return best;
}

PairReport ComparePair(const _nurbs_surface* a, const _nurbs_surface* b, double size, const std::string& label)
{
    PairReport rep;
    ESSI_ResetKernelState();
    const double k = size / 10.0; // the default triples suit a model of about 10 units
    ESSI_SetSubdivTolerance(0.001 * k, 0.2, 0.01 * k);
    ESSI_SetTraceTolerance(0.0005 * k, 0.1, 0.005 * k);
    const double r0 = 0.0005 * k;
    SURFACE* A = ESRF_NewNurbs(BSRF_Clone(a));
    SURFACE* B = ESRF_NewNurbs(BSRF_Clone(b));
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    EXPECT_EQ(ESSI_Intersect(A, B, nullptr, &sa, nullptr, &sb, &contacts, &curves), 1) << label;
    std::vector<std::vector<std::array<double, 3>>> ours, peer;
    for (const SSI_CURVENODE* c = curves; c; c = c->next) {
        const SSI_TRACE* tr = c->curve->trace;
        std::vector<std::array<double, 3>> l;
        for (int i = 0; i < tr->n; ++i) {
            const double* p = tr->s[i].p;
            l.push_back({p[0], p[1], p[2]});
            EXPECT_LT(std::max(SurfaceDistance(A, p), SurfaceDistance(B, p)), 1e-8 * std::max(1.0, size)) << label;
        }
        // Points between the samples lie on both surfaces too.
        for (int j = 1; j < 8; ++j) {
            const double t = c->range[0] + (c->range[1] - c->range[0]) * (j - 0.5) / 7.0;
            double P[3];
            const int got = ECRV_IntersectionPoint(c->curve, t, P);
            EXPECT_EQ(got, 1) << label << " t " << t;
            if (got == 1) {
                EXPECT_LT(std::max(SurfaceDistance(A, P), SurfaceDistance(B, P)), 1e-8 * std::max(1.0, size)) << label;
            }
        }
        ours.push_back(l);
        ++rep.ours;
    }
    GeomInt_IntSS ss(occt3d::ToOcct(a), occt3d::ToOcct(b), 1e-7 * std::max(1.0, size), Standard_False, Standard_False,
                     Standard_False);
    if (ss.IsDone()) {
        const double peerTol = std::max(ss.TolReached3d(), 1e-7 * size);
        for (int i = 1; i <= ss.NbLines(); ++i) {
            const Handle(Geom_Curve)& c = ss.Line(i);
            std::vector<std::array<double, 3>> l;
            const double f = c->FirstParameter(), e = c->LastParameter();
            for (int j = 0; j <= 400; ++j) {
                const gp_Pnt q = c->Value(f + (e - f) * j / 400.0);
                l.push_back({q.X(), q.Y(), q.Z()});
            }
            peer.push_back(l);
            ++rep.peers;
        }
        for (const auto& l : peer)
            for (const auto& q : l) {
                if (PolylineDistance(q.data(), ours) <= r0 + peerTol)
                    continue;
                // The peer's point decides only when it is on both surfaces.
                if (std::max(SurfaceDistance(A, q.data()), SurfaceDistance(B, q.data())) < peerTol)
                    ++rep.missed;
                else
                    ++rep.peerOff;
            }
        for (const auto& l : ours)
            for (const auto& p : l)
                rep.peerMissed += PolylineDistance(p.data(), peer) > r0 + peerTol;
    }
    EXPECT_EQ(rep.missed, 0) << label << ": peer points on both surfaces that we did not find";
    // No two of our curves share a piece: a chord's middle within r0/10 of
    // another curve, away from that curve's ends (curves may meet there), is
    // an overlap; two such chords are allowed where curves meet at a slant.
    for (std::size_t i = 0; i < ours.size(); ++i)
        for (std::size_t j = 0; j < ours.size(); ++j) {
            if (i == j)
                continue;
            int shared = 0;
            for (std::size_t m = 0; m + 1 < ours[i].size(); ++m) {
                double mid[3];
                for (int e = 0; e < 3; ++e)
                    mid[e] = 0.5 * (ours[i][m][e] + ours[i][m + 1][e]);
                if (dist(mid, ours[j].front().data()) < r0 || dist(mid, ours[j].back().data()) < r0)
                    continue;
                shared += PolylineDistance(mid, {ours[j]}) < 0.1 * r0;
            }
            rep.overlaps += shared > 2;
        }
    // Nor does a contact point lie on one of our curves.
    for (const SSI_POINT* c = contacts; c; c = c->next)
        rep.overlaps += PolylineDistance(c->p, ours) < r0;
    EXPECT_EQ(rep.overlaps, 0) << label << ": our curves overlap";
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
    ENT_Free(A);
    ENT_Free(B);
    return rep;
}

double NetSize(const _nurbs_surface* s)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            for (int e = 0; e < 3; ++e) {
                lo[e] = std::min(lo[e], s->P[i][j][e] / s->P[i][j][3]);
                hi[e] = std::max(hi[e], s->P[i][j][e] / s->P[i][j][3]);
            }
    return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

void NetBox(const _nurbs_surface* s, double* lo, double* hi)
{
    for (int e = 0; e < 3; ++e) {
        lo[e] = 1e300;
        hi[e] = -1e300;
    }
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            for (int e = 0; e < 3; ++e) {
                lo[e] = std::min(lo[e], s->P[i][j][e] / s->P[i][j][3]);
                hi[e] = std::max(hi[e], s->P[i][j][e] / s->P[i][j][3]);
            }
}

bool NetsOverlap(const _nurbs_surface* a, const _nurbs_surface* b)
{
    double la[3], ha[3], lb[3], hb[3];
    NetBox(a, la, ha);
    NetBox(b, lb, hb);
    for (int e = 0; e < 3; ++e)
        if (la[e] > hb[e] || lb[e] > ha[e])
            return false;
    return true;
}

TEST(SurfKernelOcct, IntersectionsOfRandomBicubicsLikeThePeer)
{
    int branches = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        surffix::SurfPtr a = surffix::Wavy(8, seed % 2 == 0, seed);
        surffix::SurfPtr b = surffix::Wavy(8, false, seed + 100);
        // b stood up across a: x, y, z -> x, z + 5, y - 5 turned a little.
        const double c = std::cos(0.2 * seed), s = std::sin(0.2 * seed);
        for (int i = 0; i < b->nu; ++i)
            for (int j = 0; j < b->nv; ++j) {
                double* P = b->P[i][j];
                const double w = P[3], x = P[0] / w, y = P[1] / w, z = P[2] / w;
                const double X = c * x - s * (z + 5), Y = s * x + c * (z + 5);
                P[0] = w * (X + 2);
                P[1] = w * Y;
                P[2] = w * (y - 5);
            }
        const PairReport r = ComparePair(a.get(), b.get(), 15.0, "random pair " + std::to_string(seed));
        EXPECT_EQ(r.ours, r.peers) << "random pair " << seed;
        branches += r.ours;
    }
    EXPECT_GE(branches, 6);
}

// Contour lines of the terrain: the face cut by horizontal planes.
TEST(SurfKernelOcct, TerrainContoursLikeThePeer)
{
    const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(std::string(occt3d::kModelFolder) + "/terrain.brep");
    ASSERT_FALSE(shape.IsNull());
    const auto faces = occt3d::ModelFaces(shape);
    ASSERT_FALSE(faces.empty());
    int contours = 0;
    for (const auto& f : faces) {
        // A corner of the terrain, a quarter of each parameter range (the
        // peer needs minutes for the whole face).
        Handle(Geom_BSplineSurface) part = Handle(Geom_BSplineSurface)::DownCast(f.peer->Copy());
        double u0, u1, v0, v1;
        part->Bounds(u0, u1, v0, v1);
        part->Segment(u0, u0 + 0.25 * (u1 - u0), v0, v0 + 0.25 * (v1 - v0));
        std::unique_ptr<_nurbs_surface, occt3d::SurfaceFreer> corner(occt3d::FromOcct(part));
        const _nurbs_surface* t = corner.get();
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (int i = 0; i < t->nu; ++i)
            for (int j = 0; j < t->nv; ++j)
                for (int e = 0; e < 3; ++e) {
                    lo[e] = std::min(lo[e], t->P[i][j][e] / t->P[i][j][3]);
                    hi[e] = std::max(hi[e], t->P[i][j][e] / t->P[i][j][3]);
                }
        const double size = NetSize(t);
        for (int level = 1; level <= 4; ++level) {
            const double z = lo[2] + (hi[2] - lo[2]) * level / 5.0;
            surffix::SurfPtr plane(BSRF_Create(2, 2, 2, 2));
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    double* P = plane->P[i][j];
                    P[0] = i ? hi[0] + 0.1 * size : lo[0] - 0.1 * size;
                    P[1] = j ? hi[1] + 0.1 * size : lo[1] - 0.1 * size;
                    P[2] = z;
                    P[3] = 1.0;
                }
            const PairReport r = ComparePair(t, plane.get(), size, "terrain level " + std::to_string(level));
            contours += r.ours;
        }
    }
    EXPECT_GE(contours, 4);
}

// Pairs of B-spline faces of real models whose boxes overlap, and faces that
// meet along a shared edge: shell1's faces 0 and 1 touch tangentially along
// it, bottle's faces 0 and 4 cross at right angles along an edge of face 0.
TEST(SurfKernelOcct, ModelFacePairsIntersectLikeThePeer)
{
    struct Model {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> edgePairs;
    };
    int pairs = 0;
    for (const Model& model : {Model{"shell1.brep", {{0, 1}}}, Model{"bottle.brep", {{0, 4}}}}) {
        const char* name = model.name;
        const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(std::string(occt3d::kModelFolder) + "/" + name);
        ASSERT_FALSE(shape.IsNull()) << name;
        const auto faces = occt3d::ModelFaces(shape);
        std::vector<std::pair<std::size_t, std::size_t>> chosen;
        for (std::size_t i = 0; i < faces.size() && chosen.size() < 8; ++i)
            for (std::size_t j = i + 1; j < faces.size() && chosen.size() < 8; ++j)
                if (NetsOverlap(faces[i].ours.get(), faces[j].ours.get()))
                    chosen.emplace_back(i, j);
        for (const auto& p : model.edgePairs) {
            ASSERT_LT(p.second, faces.size()) << name;
            if (std::find(chosen.begin(), chosen.end(), p) == chosen.end())
                chosen.push_back(p);
        }
        for (const auto& [i, j] : chosen) {
            const double size = std::max(NetSize(faces[i].ours.get()), NetSize(faces[j].ours.get()));
            ComparePair(faces[i].ours.get(), faces[j].ours.get(), size,
                        std::string(name) + " faces " + std::to_string(i) + ", " + std::to_string(j));
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 6);
}

// Nearest points from starts anywhere on the curve (the farthest point among
// them) as the peer's projection finds them, within the point tolerance: on a
// NURBS circle of radius 10, a closed NURBS peanut and their extrusions along
// z (the peer projects onto the extrusion's exact NURBS form over v in
// [-10, 10]).
TEST(SurfKernelOcct, NearestPointsFromBadStartsLikeThePeer)
{
    ESSI_ResetKernelState();
    surffix::CurvePtr circle(BCRV_New());
    const double o[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    ASSERT_EQ(circle->GenCircle(o, 10.0), 1);
    surffix::CurvePtr profiles[] = {std::move(circle), surffix::Peanut()};
    const char* names[] = {"nurbs circle r10", "closed nurbs peanut"};
    const double points[][3] = {{-12, 0, 1}, {12, 0.5, -2}, {0, 11, 0}, {0, 4, 3}, {5.5, 0.5, 0}, {-2, -2.5, 1},
                                {3, 1, 0},   {0, 0.5, 2},   {7, -7, -1}, {1, 1, 5}};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(profiles[k]) << names[k];
        const Handle(Geom_BSplineCurve) peerCurve = occt3d::ToOcct(profiles[k].get());
        ENTITY* curve = ECRV_NewNurbs(profiles[k]->Clone());
        SURFACE* ext = ESRF_NewExtrusion(ECRV_NewNurbs(profiles[k]->Clone()), up);
        ASSERT_TRUE(curve && ext) << names[k];
        double range[2], box[4];
        ECRV_GetRange(curve, range);
        ESRF_GetUVBox(ext, box);
        box[1] = -10.0;
        box[3] = 10.0;
        _nurbs_surface* exact = nullptr;
        int isExact = 0;
        ASSERT_EQ(ESRF_ToNurbs(1e-6, &isExact, box, &exact, ext), 1) << names[k];
        const Handle(Geom_BSplineSurface) peerSurf = occt3d::ToOcct(exact);
        BSRF_Free(exact);
        for (const auto& p : points)
            for (const double start : {0.0, 0.25, 0.5, 0.75}) {
                const std::string label = std::string(names[k]) + " from (" + std::to_string(p[0]) + ", " +
                                          std::to_string(p[1]) + ", " + std::to_string(p[2]) + "), start " +
                                          std::to_string(start);
                const double flat[3] = {p[0], p[1], 0.0};
                GeomAPI_ProjectPointOnCurve onCurve(gp_Pnt(flat[0], flat[1], flat[2]), peerCurve);
                ASSERT_GT(onCurve.NbPoints(), 0) << label;
                double foot[3], t = range[0] + start * (range[1] - range[0]);
                ASSERT_EQ(ECRV_NearestPoint(foot, flat, &t, curve), 1) << label;
                EXPECT_NEAR(dist(flat, foot), onCurve.LowerDistance(), 1e-8) << label;

                GeomAPI_ProjectPointOnSurf onSurf(gp_Pnt(p[0], p[1], p[2]), peerSurf);
                ASSERT_GT(onSurf.NbPoints(), 0) << label;
                double u = range[0] + start * (range[1] - range[0]), v = 0.0;
                ASSERT_EQ(ESRF_ProjectPoint(&u, &v, foot, ext, p), 1) << label;
                EXPECT_NEAR(dist(p, foot), onSurf.LowerDistance(), 1e-8) << "extruded " << label;
            }
        ENT_Free(curve);
        ENT_Free(ext);
    }
}

} // namespace

namespace {

// Hard pairs against GeomInt_IntSS at the kernel's default tolerances: a
// closed loop where two bicubic sheets cross at a small angle, and a plane
// and a cylinder far from the origin. Each row is whole (result 1: the
// branch count and closed status as given, every sample within the point
// tolerance of both surfaces by the peer's projection, Hausdorff distance to
// the peer's curves within r0 plus the peer's tolerance, or to the exact
// curves within r0 where the row has them) or, where the row allows it,
// reported as failed (result 0 or -4) in bounded time.
using Polyline = std::vector<std::array<double, 3>>;

struct HardPair {
    std::string label;
    surffix::SurfPtr a, b;
    int branches;
    bool closed;
    bool mayFail;
    std::vector<Polyline> exact = {};
};

// The bicubic 8 × 8 graph of 2 sin(0.7 x) cos(0.5 y) over [0, 10]², shifted
// by dz, with pole (3, 3) raised by bump, turned by angle about the line
// y = 5, z = 0.
surffix::SurfPtr Graph(double dz, double bump, double angle = 0.0)
{
    surffix::SurfPtr s(BSRF_Create(4, 8, 4, 8));
    const double c = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const double x = 10.0 * i / 7, y = 10.0 * j / 7;
            const double z = 2.0 * std::sin(0.7 * x) * std::cos(0.5 * y) + dz + (i == 3 && j == 3 ? bump : 0.0);
            double* P = s->P[i][j];
            P[0] = x;
            P[1] = c * (y - 5.0) - sn * z + 5.0;
            P[2] = sn * (y - 5.0) + c * z;
            P[3] = 1.0;
        }
    return s;
}

// The net moved by (d, d, d).
surffix::SurfPtr Moved(surffix::SurfPtr s, double d)
{
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            for (int e = 0; e < 3; ++e)
                s->P[i][j][e] += d * s->P[i][j][3];
    return s;
}

// The plane z = d over [d - 3, d + 3]² and the cylinder of radius 1.7 about
// the vertical line through (d, d) from z = d - 2 to d + 2.
surffix::SurfPtr FarPlane(double d)
{
    surffix::SurfPtr s = surffix::Plane(6, 6);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            s->P[i][j][0] -= 3;
            s->P[i][j][1] -= 3;
        }
    return Moved(std::move(s), d);
}

surffix::SurfPtr FarCylinder(double d)
{
    surffix::SurfPtr s = surffix::Cylinder(1.7, 4);
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j)
            s->P[i][j][2] -= 2 * s->P[i][j][3];
    return Moved(std::move(s), d);
}

// The cylinder of radius r lying along the y axis from y = -0.75 to 0.75,
// turned about its axis by spin, its axis at height r cos t: it cuts the
// plane z = 0 in the lines x = ±r sin t, 2 r sin t apart, crossing it at the
// angle t.
surffix::SurfPtr LyingCylinder(double r, double t, double spin)
{
    surffix::SurfPtr s = surffix::Cylinder(r, 1.5);
    const double c = r * std::cos(t), cs = std::cos(spin), sn = std::sin(spin);
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            double* P = s->P[i][j];
            const double x = cs * P[0] - sn * P[1], y = sn * P[0] + cs * P[1], z = P[2];
            P[0] = x;
            P[1] = z - 0.75 * P[3];
            P[2] = y + c * P[3];
        }
    return s;
}

// The plane z = 0 over [-2, 2]².
surffix::SurfPtr SquarePlane()
{
    surffix::SurfPtr s = surffix::Plane(4, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            s->P[i][j][0] -= 2 * s->P[i][j][3];
            s->P[i][j][1] -= 2 * s->P[i][j][3];
        }
    return s;
}

// The cylinder of radius R lying along the y axis from y = -1 to 1, its top
// along the y axis.
surffix::SurfPtr CylinderBelow(double R)
{
    surffix::SurfPtr s = surffix::Cylinder(R, 2.0);
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            double* P = s->P[i][j];
            const double y = P[1];
            P[1] = P[2] - P[3];
            P[2] = y - R * P[3];
        }
    return s;
}

// The flat bicubic 8 × 8 net over [0, 10]² at height dz, with the poles
// (i, 3) of the list raised by bump.
surffix::SurfPtr BumpedSheet(double dz, double bump, std::initializer_list<int> poles)
{
    surffix::SurfPtr s = Graph(dz, 0.0);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            s->P[i][j][2] = dz;
    for (int i : poles)
        s->P[i][3][2] += bump;
    return s;
}

double PeerDistance(const Handle(Geom_BSplineSurface)& s, const double* p)
{
    GeomAPI_ProjectPointOnSurf proj(gp_Pnt(p[0], p[1], p[2]), s);
    return proj.NbPoints() > 0 ? proj.LowerDistance() : 1e300;
}

// Checks each row as the comment above HardPair says.
void CheckHardPairs(const std::vector<HardPair>& rows)
{
    for (const HardPair& row : rows) {
        SCOPED_TRACE(row.label);
        ESSI_ResetKernelState();
        const double eps = ESSI_GetPointTol();
        double r[3];
        ESSI_GetTraceTolerance(r);
        SURFACE* A = ESRF_NewNurbs(BSRF_Clone(row.a.get()));
        SURFACE* B = ESRF_NewNurbs(BSRF_Clone(row.b.get()));
        const Handle(Geom_BSplineSurface) pa = occt3d::ToOcct(row.a.get()), pb = occt3d::ToOcct(row.b.get());
        SSI_SUBDIV *sa = nullptr, *sb = nullptr;
        SSI_POINT* contacts = nullptr;
        SSI_CURVENODE* curves = nullptr;
        const int rc = ESSI_Intersect(A, B, nullptr, &sa, nullptr, &sb, &contacts, &curves);
        // Whatever the result, no curve shorter than r2 runs along another
        // within r0 (a stub of a trace beside a curve already traced).
        std::vector<Polyline> all;
        std::vector<double> lengths;
        for (const SSI_CURVENODE* c = curves; c; c = c->next) {
            const SSI_TRACE* tr = c->curve->trace;
            Polyline l;
            for (int i = 0; i < tr->n; ++i)
                l.push_back({tr->s[i].p[0], tr->s[i].p[1], tr->s[i].p[2]});
            all.push_back(l);
            lengths.push_back(tr->s[tr->n - 1].t - tr->s[0].t);
        }
        int stubs = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!(lengths[i] < r[2]))
                continue;
            std::vector<Polyline> others;
            for (std::size_t j = 0; j < all.size(); ++j)
                if (j != i && lengths[j] >= lengths[i])
                    others.push_back(all[j]);
            double far = 0.0;
            for (const auto& p : all[i])
                far = std::max(far, PolylineDistance(p.data(), others));
            stubs += far <= r[0];
        }
        EXPECT_EQ(stubs, 0) << row.label << ": stubs along other curves";
        std::printf("%s: result %d, %zu curves\n", row.label.c_str(), rc, all.size());
        if (row.mayFail && rc != 1) {
            EXPECT_TRUE(rc == 0 || rc == -4) << row.label << ": result " << rc;
        } else {
            EXPECT_EQ(rc, 1) << row.label;
            std::vector<Polyline> ours;
            int closed = 0;
            for (const SSI_CURVENODE* c = curves; c; c = c->next) {
                const SSI_TRACE* tr = c->curve->trace;
                Polyline l;
                for (int i = 0; i < tr->n; ++i) {
                    const double* p = tr->s[i].p;
                    l.push_back({p[0], p[1], p[2]});
                    // A row's samples are checked by the peer's projection; a
                    // thousand per curve keep the test quick.
                    if (i % std::max(1, tr->n / 1000) == 0) {
                        EXPECT_LT(PeerDistance(pa, p), eps) << row.label << " sample " << i;
                        EXPECT_LT(PeerDistance(pb, p), eps) << row.label << " sample " << i;
                    }
                }
                closed += tr->n > 2 && dist(tr->s[0].p, tr->s[tr->n - 1].p) < eps;
                ours.push_back(l);
            }
            EXPECT_EQ(static_cast<int>(ours.size()), row.branches) << row.label;
            EXPECT_EQ(closed, row.closed ? row.branches : 0) << row.label;
            // The exact curves where the row has them, else the peer's.
            std::vector<Polyline> reference = row.exact;
            double referenceTol = 0.0;
            if (reference.empty()) {
                GeomInt_IntSS ss(pa, pb, 1e-7, Standard_False, Standard_False, Standard_False);
                ASSERT_TRUE(ss.IsDone()) << row.label;
                referenceTol = std::max(ss.TolReached3d(), 1e-7);
                for (int i = 1; i <= ss.NbLines(); ++i) {
                    const Handle(Geom_Curve)& c = ss.Line(i);
                    Polyline l;
                    const double f = c->FirstParameter(), e = c->LastParameter();
                    for (int j = 0; j <= 400; ++j) {
                        const gp_Pnt q = c->Value(f + (e - f) * j / 400.0);
                        l.push_back({q.X(), q.Y(), q.Z()});
                    }
                    reference.push_back(l);
                }
            }
            ASSERT_FALSE(reference.empty()) << row.label;
            double hausdorff = 0.0;
            for (const auto& l : reference)
                for (const auto& q : l)
                    hausdorff = std::max(hausdorff, PolylineDistance(q.data(), ours));
            for (const auto& l : ours)
                for (const auto& p : l)
                    hausdorff = std::max(hausdorff, PolylineDistance(p.data(), reference));
            EXPECT_LE(hausdorff, r[0] + referenceTol) << row.label;
        }
        ESSI_FreePointList(contacts);
        ESSI_FreeCurveList(curves);
        ESSI_FreeSubdivision(sa);
        ESSI_FreeSubdivision(sb);
        ENT_Free(A);
        ENT_Free(B);
    }
}

// Surfaces crossing at small angles: a closed loop and an open curve, and
// sheets whose normals lie within the tangential limit along the curve.
TEST(SurfKernelOcct, HardPairsNearTangentWholeOrReportedAsFailed)
{
    std::vector<HardPair> rows;
    for (double drop : {1e-3, 3e-3})
        rows.push_back({"near-tangent loop, copy lowered by " + std::to_string(drop), Graph(0, 0), Graph(-drop, 1e-2),
                        1, true, false});
    rows.push_back({"sheets crossing at 5e-4 rad", Graph(0, 0), Graph(0, 0, 5e-4), 1, false, false});
    // At 1e-6 rad the surfaces' normals are within the tangential limit along
    // the whole curve: the traces crawl and stop, and the answer says so.
    rows.push_back({"sheets crossing at 1e-6 rad", Graph(0, 0), Graph(0, 0, 1e-6), 1, false, true});
    CheckHardPairs(rows);
}

// A plane and a cylinder sunk into it (radius r, crossing at t rad, turned
// about its axis by 0 and by 0.2), whose two lines lie 2 r sin t apart: the
// answer is compared with those lines (the peer finds only one of the
// turned cylinder's lines at 0.004 rad). With below > 0 the cylinder sinks
// as far into the top of CylinderBelow(below) instead.
struct Sunk {
    double r, t;
    bool mayFail;
    std::vector<double> spins = {0.0, 0.2};
    double below = 0.0;
};

void CheckSunkCylinders(std::initializer_list<Sunk> sunk, std::vector<HardPair> rows = {})
{
    for (const Sunk& k : sunk)
        for (double spin : k.spins) {
            // The lines x = ±x0, z = z0 from y = -0.75 to 0.75, where the
            // circles of radius r about (0, r cos t) and of radius R about
            // (0, -R) meet (x0 = r sin t, z0 = 0 on the plane).
            const double c = k.r * std::cos(k.t), R = k.below;
            const double z0 = R > 0.0 ? 0.5 * ((R * R - k.r * k.r) / (R + c) - R + c) : 0.0;
            const double x0 = std::sqrt(k.r * k.r - (z0 - c) * (z0 - c));
            std::vector<Polyline> lines;
            for (double x : {-x0, x0}) {
                Polyline l;
                for (int j = 0; j <= 400; ++j)
                    l.push_back({x, -0.75 + 1.5 * j / 400.0, z0});
                lines.push_back(l);
            }
            rows.push_back({"cylinder of radius " + std::to_string(k.r) + " turned by " + std::to_string(spin) +
                                " sunk to " + std::to_string(k.t) + " rad into " +
                                (R > 0.0 ? "a cylinder of radius " + std::to_string(R) : std::string("a plane")) +
                                ", lines " + std::to_string(2 * x0) + " apart",
                            R > 0.0 ? CylinderBelow(R) : SquarePlane(), LyingCylinder(k.r, k.t, spin), 2, false,
                            k.mayFail, lines});
        }
    CheckHardPairs(rows);
}

// Branches close to each other: the lines of sunk cylinders 0.1 down to
// 0.001 apart, crossed at 0.15 or 0.1 rad or grazed at 0.02 or 0.012 rad
// (turned so that the parts of their patch pairs run past their budget or
// reach the touching start); a plane cutting a sheet with two bumps near
// each other into two loops.
TEST(SurfKernelOcct, CloseBranchesWholeOrReportedAsFailed)
{
    std::vector<HardPair> rows;
    rows.push_back({"plane through two bumps", BumpedSheet(0, 1.0, {2, 5}), BumpedSheet(0.2, 0.0, {}), 2, true, false});
    CheckSunkCylinders({{0.25, 0.15, false}, {0.5, 0.1, false}, {0.05, 0.1, false}, {0.005, 0.1, false},
                        {1.0, 0.02, false}, {0.25, 0.012, false, {0.1, 0.3}}, {0.05, 0.012, false, {0.7}}},
                       std::move(rows));
}

// Lines close together where the surfaces cross below the touching start
// (0.01 rad): 0.002 to 0.016 apart at 0.001 to 0.008 rad, whole; 0.0002 apart
// at 0.002 rad, closer than r0 (their seeds count as one), whole or reported
// as failed.
TEST(SurfKernelOcct, CloseBranchesGrazedBelowTheTouchingStart)
{
    CheckSunkCylinders({{0.25, 0.004, false},
                        {1.0, 0.001, false},
                        {4.0, 0.001, false},
                        {0.05, 0.008, false},
                        {1.0, 0.008, false},
                        {0.05, 0.002, true}});
}

// Lines 0.024 apart where a cylinder of radius 1 crosses at 0.012 rad, just
// above the touching start, turned by 0.2 and 0.3 about its axis: whole. The
// patch pairs holding the second line get no seed (their refinements
// overshoot it), so it is found beside the first.
TEST(SurfKernelOcct, CloseBranchesJustAboveTheTouchingStart)
{
    CheckSunkCylinders({{1.0, 0.012, false, {0.2, 0.3}}});
}

// Lines 0.016 to 0.044 apart where cylinders of radius 0.1 to 1 cross at
// 0.016 to 0.1 rad, less than their normals turn over a patch, turned about
// their axes so that the pairs holding the second line get no seed: whole.
TEST(SurfKernelOcct, CloseBranchesCrossedAtLessThanTheirNormalsTurnOverAPatch)
{
    CheckSunkCylinders({{0.1, 0.1, false, {0.2}},
                        {0.25, 0.05, false, {0.1, 0.3}},
                        {0.5, 0.02, false, {0.3, 0.6}},
                        {0.75, 0.016, false, {0.5}},
                        {1.0, 0.022, false, {0.4}}});
}

// The same in the top of cylinders of radius 10 and 20: lines about 0.042
// apart, just past the seed's patches: whole.
TEST(SurfKernelOcct, CloseBranchesInACylinderCrossedAtLessThanTheirNormalsTurn)
{
    CheckSunkCylinders({{1.0, 0.022, false, {0.35, 0.4}, 10.0}, {1.0, 0.022, false, {0.35, 0.4}, 20.0}});
}

// The plane and the cylinder, and the near-tangent loop, far from the
// origin: whole up to 2e6; from 3e6 on the spacing of doubles exceeds the
// refinement's reach (kSsiRounding times the largest coordinate passes the
// point tolerance near 2.8e6) and the search refuses the pair.
TEST(SurfKernelOcct, HardPairsFarFromTheOriginWholeOrReportedAsFailed)
{
    std::vector<HardPair> rows;
    for (double d : {0.0, 1e5, 1e6, 2e6, 3e6, 1e7})
        rows.push_back({"plane and cylinder moved by " + std::to_string(d), FarPlane(d), FarCylinder(d), 1, true,
                        d >= 3e6});
    for (double d : {1e5, 1e6, 2e6, 3e6})
        rows.push_back({"near-tangent loop moved by " + std::to_string(d), Moved(Graph(0, 0), d),
                        Moved(Graph(-1e-3, 1e-2), d), 1, true, d >= 3e6});
    CheckHardPairs(rows);
}

} // namespace
