// Curve interpolation of the surface kernel against Open CASCADE's
// GeomAPI_Interpolate on the same points, and lofts through many arc sections
// (the fillet solver's load), whose time should grow linearly with the count,
// against BRepOffsetAPI_ThruSections on the same arcs.
// Second derivatives of a NURBS surface record against Geom_BSplineSurface::D2,
// and nearest points on a 20 x 20 bicubic rational patch against
// GeomAPI_ProjectPointOnSurf (no guess) and Extrema_GenLocateExtPS (each point
// guessed from its neighbour's answer). Nearest points on an extrusion of a
// NURBS circle, each guessed from the previous answer as the trimming adaptor
// projects a point string, against GeomAPI_ProjectPointOnCurve on the profile.
// Surface/surface intersections against GeomInt_IntSS (walking lines, no
// approximation) on the same surfaces: cold (our subdivisions made in the
// call) and warm (subdivisions kept in the caller's slots).
// Bounds over rectangles of the size of a halving tree's nodes, and over all
// nodes of a tree in a descent's order (what a lazy subdivision asks) against
// BndLib_AddSurface::Add over the same ranges (the box of the poles acting
// over the range: a looser, cheaper job), with the cost of the five points a
// subdivision evaluates per patch; over node-sized rectangles also against two
// peers as tight as ours: the range's Bezier patches' poles (occt_bezier)
// and BndLib_AddSurface::AddOptimal at our accuracy (occt_optimal, the row
// that compares the same job; see BM_PatchEnclosure).
// Counters against a peer as PeerTiming.h says (wall times, medians, ratio ours /
// Open CASCADE's; the intersections also with thread CPU times, the steadier
// ratio on a loaded machine).

#include "testing/OcctModels.h"
#include "testing/OcctNurbs.h"
#include "bench/PeerTiming.h"
#include "bench/ThreadClock.h"
#include "testing/SurfaceFixtures.h"
#include "framework/looker/QVGlobal.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/CurveEntity.h"
#include "toolpath/surfkernel/NurbsUtil.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BndLib_AddSurface.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_GenLocateExtPS.hxx>
#include <GeomInt_IntSS.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Precision.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::array<double, 3>> helixPoints(int n)
{
    std::vector<std::array<double, 3>> pts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 40.0 * i / n + 0.2 * std::sin(3.0 * i);
        pts[i] = {10 * std::cos(a), 10 * std::sin(a), 0.7 * a};
    }
    return pts;
}

void BM_Interpolate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto pts = helixPoints(n);
    const auto* raw = reinterpret_cast<const double(*)[3]>(pts.data());
    Handle(TColgp_HArray1OfPnt) peerPts = new TColgp_HArray1OfPnt(1, n);
    for (int i = 0; i < n; ++i)
        peerPts->SetValue(i + 1, gp_Pnt(pts[i][0], pts[i][1], pts[i][2]));
    peer::Timings timings;
    for (auto _ : state) {
        const double t = timings.TimeKorvel([&] {
            BCRV* c = nullptr;
            if (NRB_InterpolatePoints(n, 4, raw, &c) != 1)
                state.SkipWithError("interpolation failed");
            benchmark::DoNotOptimize(c);
            BCRV_Free(c);
        });
        state.SetIterationTime(t);
        timings.TimePeer([&] {
            GeomAPI_Interpolate interp(peerPts, false, 1e-9);
            interp.Perform();
            if (!interp.IsDone())
                state.SkipWithError("peer interpolation failed");
            Handle(Geom_BSplineCurve) c = interp.Curve();
            benchmark::DoNotOptimize(c);
        });
    }
    timings.Report(state, n);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Interpolate)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoftArcs(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    std::vector<BCRV*> arcs(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j) {
        arcs[j] = BCRV_New();
        const double z = 0.01 * j;
        const double o[3] = {0.0, 0.0, z};
        arcs[j]->GenArc(o, 2.0 + 0.5 * std::sin(0.01 * j), 0.0, 1.5);
    }
    peer::Timings timings;
    bool made = true;
    for (auto _ : state) {
        const double t = timings.TimeKorvel([&] {
            _nurbs_surface* s = nullptr;
            if (NRB_LoftSurface(arcs.data(), m, 4, 1e-10, &s) != 1)
                state.SkipWithError("loft failed");
            benchmark::DoNotOptimize(s);
            BSRF_Free(s);
        });
        state.SetIterationTime(t);
        // The peer lofts the same arcs (edges and wires made, loft built).
        BRepOffsetAPI_ThruSections thru(false, false, 1e-6);
        timings.TimePeer([&] {
            for (BCRV* c : arcs)
                thru.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(occt3d::ToOcct(c))));
            thru.Build();
        });
        made = made && thru.IsDone();
    }
    if (!made)
        state.SkipWithError("the peer's loft failed");
    for (BCRV* c : arcs)
        BCRV_Free(c);
    timings.Report(state, m);
    state.SetComplexityN(m);
    state.SetItemsProcessed(state.iterations() * m);
}

BENCHMARK(BM_LoftArcs)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity(benchmark::oN)->UseManualTime()->Unit(benchmark::kMillisecond);

// Parameters in raster order and points lifted off the patch along its normal.
struct ProjectionLoad {
    std::vector<std::array<double, 2>> uv;
    std::vector<std::array<double, 3>> points;
};

ProjectionLoad MakeLoad(const _nurbs_surface* s, int n)
{
    ProjectionLoad load;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Serpentine, so that consecutive points are neighbours.
            const double u = (i + 0.5) / side, v = ((i % 2 ? side - 1 - j : j) + 0.5) / side;
            double p[3], normal[3];
            BSRF_EvNormal(s, u, v, p, normal);
            const double h = 0.4 * std::sin(37.0 * u + 11.0 * v);
            load.uv.push_back({u, v});
            load.points.push_back({p[0] + h * normal[0], p[1] + h * normal[1], p[2] + h * normal[2]});
        }
    return load;
}

void BM_SurfaceEvalDeriv2(benchmark::State& state)
{
    const surffix::SurfPtr s = surffix::Wavy(20, true);
    ENTITY* rec = ESRF_NewNurbs(BSRF_Clone(s.get()));
    const Handle(Geom_BSplineSurface) peer = occt3d::ToOcct(s.get());
    const ProjectionLoad load = MakeLoad(s.get(), 10000);
    double sink = 0.0;
    peer::Timings timings;
    for (auto _ : state) {
        const double t = peer::WallSeconds([&] {
            for (const auto& uv : load.uv) {
                double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
                ESRF_EvalDeriv2(rec, uv[0], uv[1], P, Su, Sv, Suu, Suv, Svv);
                sink += P[0] + Suu[1] + Svv[2];
            }
        });
        timings.Korvel(t);
        timings.TimePeer([&] {
            for (const auto& uv : load.uv) {
                gp_Pnt P;
                gp_Vec Su, Sv, Suu, Svv, Suv;
                peer->D2(uv[0], uv[1], P, Su, Sv, Suu, Svv, Suv);
                sink += P.X() + Suu.Y() + Svv.Z();
            }
        });
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(sink);
    timings.Report(state, static_cast<double>(load.uv.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(load.uv.size()));
    ENT_Free(rec);
}

BENCHMARK(BM_SurfaceEvalDeriv2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExtrusionProjection(benchmark::State& state)
{
    ESSI_ResetKernelState();
    surffix::CurvePtr circle(BCRV_New());
    const double o[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    circle->GenCircle(o, 10.0);
    const Handle(Geom_BSplineCurve) peer = occt3d::ToOcct(circle.get());
    SURFACE* ext = ESRF_NewExtrusion(ECRV_NewNurbs(circle->Clone()), up);
    // A wavy string twice around the circle, beside it and at changing heights.
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 10000; ++i) {
        const double a = 4 * std::numbers::pi * i / 10000, r = 10 + 0.5 * std::sin(13 * a);
        points.push_back({r * std::cos(a), r * std::sin(a), 2 * std::sin(a)});
    }
    double worst = 0.0;
    peer::Timings timings;
    for (auto _ : state) {
        std::vector<double> mine(points.size()), peers(points.size());
        const double t = peer::WallSeconds([&] {
            double u = 0.0, v = 0.0;
            for (size_t i = 0; i < points.size(); ++i) {
                double foot[3];
                ESRF_ProjectPoint(&u, &v, foot, ext, points[i].data());
                mine[i] = std::hypot(foot[0] - points[i][0], foot[1] - points[i][1], foot[2] - points[i][2]);
            }
        });
        timings.Korvel(t);
        timings.TimePeer([&] {
            for (size_t i = 0; i < points.size(); ++i) {
                GeomAPI_ProjectPointOnCurve project(gp_Pnt(points[i][0], points[i][1], 0.0), peer);
                peers[i] = project.NbPoints() > 0 ? project.LowerDistance() : 1e300;
            }
        });
        state.SetIterationTime(t);
        for (size_t i = 0; i < mine.size(); ++i)
            worst = std::max(worst, mine[i] - peers[i]);
    }
    timings.Report(state, static_cast<double>(points.size()));
    state.counters["worse_by"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
    ENT_Free(ext);
}

BENCHMARK(BM_ExtrusionProjection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arg 0: no start guess; 1: each point's guess is its neighbour's answer
// (ours then checks the minimum it reaches against the patches' bounds and
// searches every patch that could hold a nearer point; the peer's stays in the
// guess's valley).
void BM_SnapPoints(benchmark::State& state)
{
    const bool guided = state.range(0) == 1;
    const surffix::SurfPtr s = surffix::Wavy(20, true);
    const Handle(Geom_BSplineSurface) peer = occt3d::ToOcct(s.get());
    const GeomAdaptor_Surface adaptor(peer);
    const ProjectionLoad load = MakeLoad(s.get(), 100000);
    double worst = 0.0, best = 0.0;
    peer::Timings timings;
    for (auto _ : state) {
        std::vector<double> mine(load.points.size()), peers(load.points.size());
        const auto t0 = peer::Clock::now();
        double u = 1e12, v = 1e12;
        for (size_t i = 0; i < load.points.size(); ++i) {
            double foot[3], d = 0.0;
            if (!guided)
                u = v = 1e12;
            BSRF_SnapPnt(s.get(), load.points[i].data(), 1e-9, foot, &u, &v, &d);
            mine[i] = d;
        }
        const double t = peer::Since(t0);
        const auto t1 = peer::Clock::now();
        double pu = load.uv[0][0], pv = load.uv[0][1];
        for (size_t i = 0; i < load.points.size(); ++i) {
            const gp_Pnt x(load.points[i][0], load.points[i][1], load.points[i][2]);
            if (guided) {
                Extrema_GenLocateExtPS locate(adaptor, 1e-9, 1e-9);
                locate.Perform(x, pu, pv);
                if (locate.IsDone()) {
                    locate.Point().Parameter(pu, pv);
                    peers[i] = std::sqrt(locate.SquareDistance());
                }
            } else {
                GeomAPI_ProjectPointOnSurf project(x, peer);
                peers[i] = project.NbPoints() > 0 ? project.LowerDistance() : 1e300;
            }
        }
        timings.Korvel(t);
        timings.Peer(peer::Since(t1));
        state.SetIterationTime(t);
        for (size_t i = 0; i < mine.size(); ++i) {
            worst = std::max(worst, mine[i] - peers[i]);
            best = std::max(best, peers[i] - mine[i]);
        }
    }
    timings.Report(state, static_cast<double>(load.points.size()));
    // How much farther our foot ever was than the peer's, and the peer's than
    // ours (without a guess ours should never be farther; with one, each search
    // may settle in a different local minimum).
    state.counters["worse_by"] = worst;
    state.counters["better_by"] = best;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(load.points.size()));
}

BENCHMARK(BM_SnapPoints)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The surfaces of one intersection, ours and the peer's copies, and the
// model size the tolerance triples are scaled with.
struct IntersectPair {
    surffix::SurfPtr a, b;
    double size = 10.0;
    // The peer's own closed forms of the surfaces, where it has them (null:
    // the B-spline copies).
    Handle(Geom_Surface) peerA, peerB;
};

// Cylinder of radius r about the axis (0: z, 1: x) from -h to h.
surffix::SurfPtr AxisCylinder(double r, double h, int axis)
{
    surffix::SurfPtr s = surffix::Cylinder(r, 2 * h);
    for (int i = 0; i < s->nu; ++i)
        for (int j = 0; j < s->nv; ++j) {
            double* P = s->P[i][j];
            P[2] -= h * P[3];
            if (axis == 1) {
                const double x = P[0], z = P[2];
                P[0] = z;
                P[2] = -x;
            }
        }
    return s;
}

IntersectPair MakeIntersectPair(int which)
{
    IntersectPair p;
    switch (which) {
    case 0: // perpendicular cylinders, radii 1 and 1.5
        p.a = AxisCylinder(1.0, 3.0, 0);
        p.b = AxisCylinder(1.5, 3.0, 1);
        p.size = 8.0;
        break;
    case 1: { // sphere and plane z = 0.3
        _arc arc{{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}, 1.0}, 1.0, std::acos(-1.0)};
        BCRV* m = nullptr;
        BCRV_GenArc(&arc, &m);
        const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
        _nurbs_surface* s = nullptr;
        BSRF_GenRevolve(o, z, m, 2 * std::acos(-1.0), &s);
        BCRV_Free(m);
        p.a.reset(s);
        p.b = surffix::Plane(3.0, 3.0);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                p.b->P[i][j][0] -= 1.5;
                p.b->P[i][j][1] -= 1.5;
                p.b->P[i][j][2] = 0.3;
            }
        p.size = 3.0;
        break;
    }
    case 2: // two 20 x 20 bicubic height fields crossing in several branches
        p.a = surffix::Wavy(20, true);
        p.b = surffix::LeanedWavy(20, 11);
        p.size = 15.0;
        break;
    default: { // a corner of the terrain model cut at mid height
        const TopoDS_Shape shape = occt3d::ReadBrepAsNurbs(std::string(occt3d::kModelFolder) + "/terrain.brep");
        const auto faces = occt3d::ModelFaces(shape);
        if (faces.empty())
            return p;
        Handle(Geom_BSplineSurface) part = Handle(Geom_BSplineSurface)::DownCast(faces[0].peer->Copy());
        double u0, u1, v0, v1;
        part->Bounds(u0, u1, v0, v1);
        part->Segment(u0, u0 + 0.25 * (u1 - u0), v0, v0 + 0.25 * (v1 - v0));
        p.a.reset(occt3d::FromOcct(part));
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (int i = 0; i < p.a->nu; ++i)
            for (int j = 0; j < p.a->nv; ++j)
                for (int e = 0; e < 3; ++e) {
                    lo[e] = std::min(lo[e], p.a->P[i][j][e] / p.a->P[i][j][3]);
                    hi[e] = std::max(hi[e], p.a->P[i][j][e] / p.a->P[i][j][3]);
                }
        p.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
        p.b.reset(BSRF_Create(2, 2, 2, 2));
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double* P = p.b->P[i][j];
                P[0] = i ? hi[0] + 1 : lo[0] - 1;
                P[1] = j ? hi[1] + 1 : lo[1] - 1;
                P[2] = 0.5 * (lo[2] + hi[2]);
                P[3] = 1.0;
            }
        break;
    }
    }
    return p;
}

// Every trace sample and contact point of an answer, bit for bit (FNV-1a,
// kept to 53 bits so that the counter prints it exactly): equal hashes show
// that a change to the kernel kept its curves.
double CurveHash(const SSI_CURVENODE* curves, const SSI_POINT* contacts)
{
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ULL;
    };
    for (const SSI_CURVENODE* c = curves; c; c = c->next) {
        const SSI_TRACE* t = c->curve ? c->curve->trace : nullptr;
        const int n = t ? t->n : -1;
        mix(&n, sizeof n);
        mix(c->range, sizeof c->range);
        for (int i = 0; i < n; ++i)
            mix(&t->s[i], sizeof t->s[i]);
    }
    for (const SSI_POINT* q = contacts; q; q = q->next) {
        mix(q->p, sizeof q->p);
        mix(q->uvA, sizeof q->uvA);
        mix(q->uvB, sizeof q->uvB);
    }
    return double(h >> 11);
}

// Times ESSI_Intersect on the pair against GeomInt_IntSS at peerTol, with
// the given tolerance triples: cold (subdivisions made in the call) or warm
// (kept in the slots), both sides after an untimed call. A result other
// than 1 is reported as an error.
void TimeIntersect(benchmark::State& state, const IntersectPair& pair, const double* subdiv, const double* trace,
                   double peerTol, bool warm)
{
    if (!pair.a || !pair.b) {
        state.SkipWithError("no surfaces");
        return;
    }
    ESSI_ResetKernelState();
    ESSI_SetSubdivTolerance(subdiv[0], subdiv[1], subdiv[2]);
    ESSI_SetTraceTolerance(trace[0], trace[1], trace[2]);
    ENTITY* A = ESRF_NewNurbs(BSRF_Clone(pair.a.get()));
    ENTITY* B = ESRF_NewNurbs(BSRF_Clone(pair.b.get()));
    const Handle(Geom_Surface) pa = pair.peerA ? pair.peerA : Handle(Geom_Surface)(occt3d::ToOcct(pair.a.get()));
    const Handle(Geom_Surface) pb = pair.peerB ? pair.peerB : Handle(Geom_Surface)(occt3d::ToOcct(pair.b.get()));
    SSI_SUBDIV *sa = nullptr, *sb = nullptr;
    SSI_POINT* contacts = nullptr;
    SSI_CURVENODE* curves = nullptr;
    // One call of each side before the timed ones (the first call of either
    // pays for loading and caches); a warm run keeps our subdivisions too.
    ESSI_Intersect(A, B, nullptr, &sa, nullptr, &sb, &contacts, &curves);
    GeomInt_IntSS(pa, pb, peerTol, Standard_False, Standard_False, Standard_False);
    peer::Timings timings;
    int ourCurves = 0, peerCurves = 0;
    double hash = 0;
    for (auto _ : state) {
        if (!warm) {
            ESSI_FreeSubdivision(sa);
            ESSI_FreeSubdivision(sb);
            sa = sb = nullptr;
        }
        const peer::Times ours = peer::Measure([&] {
            if (ESSI_Intersect(A, B, nullptr, &sa, nullptr, &sb, &contacts, &curves) != 1)
                state.SkipWithError("intersection failed");
        });
        timings.Korvel(ours);
        const double t = ours.wall;
        std::unique_ptr<GeomInt_IntSS> other;
        timings.TimePeer([&] {
            other = std::make_unique<GeomInt_IntSS>(pa, pb, peerTol, Standard_False, Standard_False, Standard_False);
        });
        const GeomInt_IntSS& peer = *other;
        state.SetIterationTime(t);
        ourCurves = 0;
        for (const SSI_CURVENODE* c = curves; c; c = c->next)
            ++ourCurves;
        hash = CurveHash(curves, contacts);
        peerCurves = peer.IsDone() ? peer.NbLines() : -1;
    }
    timings.Report(state, pair.size);
    state.counters["curves"] = ourCurves;
    state.counters["occt_curves"] = peerCurves;
    state.counters["curve_hash"] = hash;
    ESSI_FreePointList(contacts);
    ESSI_FreeCurveList(curves);
    ESSI_FreeSubdivision(sa);
    ESSI_FreeSubdivision(sb);
    ENT_Free(A);
    ENT_Free(B);
    ESSI_ResetKernelState();
}

// Arg 0: the pair (0 cylinders, 1 sphere and plane, 2 bicubics, 3 terrain);
// arg 1: 0 cold, 1 warm. The kernel's triples scaled with the model size; the
// peer approximates its lines to our trace's distance tolerance, the
// deviation our traced curves are allowed from the intersection.
void BM_Intersect(benchmark::State& state)
{
    const IntersectPair pair = MakeIntersectPair(static_cast<int>(state.range(0)));
    const double k = pair.size / 10.0;
    const double subdiv[3] = {0.001 * k, 0.2, 0.01 * k}, trace[3] = {0.0005 * k, 0.1, 0.005 * k};
    TimeIntersect(state, pair, subdiv, trace, trace[0], state.range(1) == 1);
}

BENCHMARK(BM_Intersect)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bicubic 8 × 8 graph of 2 sin(0.7 x) cos(0.5 y) over [0, 10]², raised
// by dz, turned about the line y = 5, z = 0 by angle, with pole (3, 3)
// raised by bump.
surffix::SurfPtr GraphSheet(double dz, double angle, double bump)
{
    surffix::SurfPtr s(BSRF_Create(4, 8, 4, 8));
    const double c = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const double x = 10.0 * i / 7, y = 10.0 * j / 7 - 5.0;
            const double z = 2.0 * std::sin(0.7 * x) * std::cos(0.5 * (y + 5.0)) + dz + (i == 3 && j == 3 ? bump : 0.0);
            double* P = s->P[i][j];
            P[0] = x;
            P[1] = c * y - sn * z + 5.0;
            P[2] = sn * y + c * z;
            P[3] = 1.0;
        }
    return s;
}

// Hard pairs at the program's default tolerance triples (the settings'
// defaults), against GeomInt_IntSS at the kernel's point tolerance. Arg:
// 0 plane and cylinder of radius 1.7, 1 two equal cylinders crossing at
// right angles (both against the peer's closed forms of the plane and the
// cylinders), 2 a bicubic graph and the same turned by 5e-4 rad (sheets
// crossing at a small angle along a line), 3 a bicubic graph and a copy
// lowered by 1e-3 with a pole raised by 1e-2 (a closed loop crossed at about
// 0.0035 rad), 4 cylinders of radii 1 and 0.8 crossing at right angles (the
// peer's analytic cylinders again: with unequal radii the curves are not
// plane conics, which the peer solves in closed form for equal ones).
void BM_IntersectAtDefaults(benchmark::State& state)
{
    IntersectPair pair;
    switch (state.range(0)) {
    case 0:
        pair.a = surffix::Plane(6.0, 6.0);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                pair.a->P[i][j][0] -= 3.0;
                pair.a->P[i][j][1] -= 3.0;
            }
        pair.b = AxisCylinder(1.7, 2.0, 0);
        pair.peerA = new Geom_RectangularTrimmedSurface(new Geom_Plane(gp::XOY()), -3.0, 3.0, -3.0, 3.0);
        pair.peerB = new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(gp::XOY(), 1.7), 0.0,
                                                        2 * std::acos(-1.0), -2.0, 2.0);
        break;
    case 1:
    case 4: {
        const double r = state.range(0) == 1 ? 1.0 : 0.8;
        pair.a = AxisCylinder(1.0, 3.0, 0);
        pair.b = AxisCylinder(r, 3.0, 1);
        // The second axis along x, turned as AxisCylinder turns it.
        pair.peerA = new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(gp::XOY(), 1.0), 0.0,
                                                        2 * std::acos(-1.0), -3.0, 3.0);
        pair.peerB = new Geom_RectangularTrimmedSurface(
            new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, -1)), r), 0.0,
            2 * std::acos(-1.0), -3.0, 3.0);
        break;
    }
    case 2:
        pair.a = GraphSheet(0.0, 0.0, 0.0);
        pair.b = GraphSheet(0.0, 5e-4, 0.0);
        break;
    case 3:
        pair.a = GraphSheet(0.0, 0.0, 0.0);
        pair.b = GraphSheet(-1e-3, 0.0, 1e-2);
        break;
    }
    TimeIntersect(state, pair, kDefaultSurfSubdivTol, kDefaultSurfTraceTol, 1e-8, false);
}

BENCHMARK(BM_IntersectAtDefaults)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

// count (1024) rectangles of the size of a halving tree's nodes at the given
// depth (u and v halved in turn) at random places in [0, 1]²: no two alike
// and new ones for every repetition, so that no call finds pieces an earlier
// one made (the memo a descent reuses) on either side.
std::vector<std::array<double, 4>> NodeSizedRects(int level, std::mt19937& rng, int count = 1024)
{
    const double w = std::ldexp(1.0, -(level + 1) / 2), h = std::ldexp(1.0, -level / 2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::array<double, 4>> rects;
    for (int k = 0; k < count; ++k) {
        const double u = (1.0 - w) * unit(rng), v = (1.0 - h) * unit(rng);
        rects.push_back({u, v, u + w, v + h});
    }
    return rects;
}

// The surfaces of the bound benches. Arg 0: 20 x 20 polynomial bicubic, 1:
// rational, 2: offset of the polynomial at 0.3. The peer's box is the box of
// the poles that act over the range, looser than ours (peer_diagonal: the
// mean ratio of its box diagonal to ours); for the offset it is the base's
// grown by |d|, the cheapest box of the offset it gives that holds it (on an
// offset surface BndLib samples points, which need not hold the surface).
struct BoundCase {
    int kind;
    surffix::SurfPtr s;
    Handle(Geom_BSplineSurface) peer;
    double peerGrow;
    // The surface itself, for the peer that optimises over it: the B-spline,
    // or its offset at 0.3 along the same unit normal as ours (Su × Sv).
    Handle(Geom_Surface) exact;
    ENTITY* base = nullptr;
    ENTITY* offset = nullptr;

    explicit BoundCase(int k)
        : kind(k), s(surffix::Wavy(20, k == 1)), peer(occt3d::ToOcct(s.get())), peerGrow(k == 2 ? 0.3 : 0.0),
          exact(k == 2 ? Handle(Geom_Surface)(new Geom_OffsetSurface(peer, 0.3)) : Handle(Geom_Surface)(peer))
    {
        Fresh();
    }
    ~BoundCase() { Free(); }
    const ENTITY* Record() const { return kind == 2 ? offset : base; }
    // A new record: Bezier patches and whole-span bounds made by one call
    // over the whole domain, nothing of cut spans kept.
    void Fresh()
    {
        Free();
        base = ESRF_NewNurbs(BSRF_Clone(s.get()));
        offset = ESRF_NewOffset(base, 0.3);
        const double all[4] = {0.0, 0.0, 1.0, 1.0};
        double box[6], grow;
        ESSI_PatchEnclosure(Record(), all, box, &grow);
    }
    void Free()
    {
        if (offset)
            QV_MemFree(offset);
        if (base)
            ENT_Free(base);
        offset = base = nullptr;
    }
};

// Times both sides over the rectangles; the seconds of ours go to ours too.
void TimeBounds(benchmark::State& state, const BoundCase& c, const std::vector<std::array<double, 4>>& rects,
                peer::Timings& timings, std::vector<double>& ours, double& sink)
{
    const GeomAdaptor_Surface adaptor(c.peer);
    const peer::Times ourTimes = peer::Measure([&] {
        for (const auto& r : rects) {
            double box[6], grow;
            if (ESSI_PatchEnclosure(c.Record(), r.data(), box, &grow) != 1)
                state.SkipWithError("no bound");
            sink += box[0] + grow;
        }
    });
    timings.Korvel(ourTimes);
    const double t = ourTimes.wall;
    ours.push_back(t);
    timings.TimePeer([&] {
        for (const auto& r : rects) {
            Bnd_Box box;
            BndLib_AddSurface::Add(adaptor, r[0], r[2], r[1], r[3], c.peerGrow, box);
            sink += box.CornerMin().X();
        }
    });
    state.SetIterationTime(t);
}

// The peer's box as tight as ours: the range cut out of the surface and
// split into Bezier patches, the box of their poles (grown by the offset's
// distance for the offset), which is the box of our restricted nets.
Bnd_Box PeerBezierBox(const BoundCase& c, const std::array<double, 4>& r)
{
    GeomConvert_BSplineSurfaceToBezierSurface split(c.peer, r[0], r[2], r[1], r[3], 1e-12);
    Bnd_Box box;
    for (int i = 1; i <= split.NbUPatches(); ++i)
        for (int j = 1; j <= split.NbVPatches(); ++j) {
            const Handle(Geom_BezierSurface) patch = split.Patch(i, j);
            for (int a = 1; a <= patch->NbUPoles(); ++a)
                for (int b = 1; b <= patch->NbVPoles(); ++b)
                    box.Add(patch->Pole(a, b));
        }
    box.Enlarge(c.peerGrow);
    return box;
}

// The mean ratio of the peer's box diagonal to ours.
double PeerDiagonal(const BoundCase& c, const std::vector<std::array<double, 4>>& rects)
{
    const GeomAdaptor_Surface adaptor(c.peer);
    double diagonals = 0.0;
    for (const auto& r : rects) {
        double box[6], grow;
        Bnd_Box peerBox;
        BndLib_AddSurface::Add(adaptor, r[0], r[2], r[1], r[3], c.peerGrow, peerBox);
        if (ESSI_PatchEnclosure(c.Record(), r.data(), box, &grow) == 1)
            diagonals += std::sqrt(peerBox.SquareExtent()) /
                         std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    }
    return diagonals / static_cast<double>(rects.size());
}

// The same for the peer's box of the Bezier patches.
double PeerBezierDiagonal(const BoundCase& c, const std::vector<std::array<double, 4>>& rects)
{
    double diagonals = 0.0;
    for (const auto& r : rects) {
        double box[6], grow;
        if (ESSI_PatchEnclosure(c.Record(), r.data(), box, &grow) == 1)
            diagonals += std::sqrt(PeerBezierBox(c, r).SquareExtent()) /
                         std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    }
    return diagonals / static_cast<double>(rects.size());
}

// The box the optimising peer gives over r at tolerance tol: the surface's
// extent found by sampling and optimisation, widened by tol.
Bnd_Box PeerOptimalBox(const GeomAdaptor_Surface& exact, const std::array<double, 4>& r, double tol)
{
    Bnd_Box box;
    BndLib_AddSurface::AddOptimal(exact, r[0], r[2], r[1], r[3], tol, box);
    return box;
}

// Our accuracy at a node size: the mean distance by which the sides of our
// box stand off the surface's extent (the optimising peer's at its finest
// tolerance, less that tolerance) over 64 rectangles of that size.
double OptimalTolerance(const BoundCase& c, const GeomAdaptor_Surface& exact, int level)
{
    std::mt19937 rng(5);
    const std::vector<std::array<double, 4>> rects = NodeSizedRects(level, rng, 64);
    const double fine = Precision::Confusion();
    double sum = 0.0;
    for (const auto& r : rects) {
        double box[6], grow, x0, y0, z0, x1, y1, z1;
        if (ESSI_PatchEnclosure(c.Record(), r.data(), box, &grow) != 1)
            return 0.0;
        PeerOptimalBox(exact, r, fine).Get(x0, y0, z0, x1, y1, z1);
        sum += (x0 + fine - box[0]) + (y0 + fine - box[1]) + (z0 + fine - box[2]) + (box[3] - x1 + fine) +
               (box[4] - y1 + fine) + (box[5] - z1 + fine);
    }
    return std::max(sum / (6.0 * static_cast<double>(rects.size())), fine);
}

// The same for the optimising peer's box at tolerance tol.
double PeerOptimalDiagonal(const BoundCase& c, const GeomAdaptor_Surface& exact,
                           const std::vector<std::array<double, 4>>& rects, double tol)
{
    double diagonals = 0.0;
    for (const auto& r : rects) {
        double box[6], grow;
        if (ESSI_PatchEnclosure(c.Record(), r.data(), box, &grow) == 1)
            diagonals += std::sqrt(PeerOptimalBox(exact, r, tol).SquareExtent()) /
                         std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    }
    return diagonals / static_cast<double>(rects.size());
}

// Bounds over rectangles of a tree node's size (arg 1: the depth; 4: about
// 20 knot spans a node, 8: about 2, 12: a part of one), with the cost of the
// five points a subdivision evaluates per patch, 15 repetitions of 1024
// rectangles each. Three peers, each ratio our thread CPU time over the
// peer's (median of the repetitions):
// - BndLib_AddSurface::Add (cpu_ratio; peer_diagonal): the box of the poles
//   that act over the range, not restricted to it: a cheaper, looser job
//   (1.7x our diagonal at depth 4, 12x at depth 12).
// - occt_bezier (vs_occt_bezier_cpu_ratio; occt_bezier_diagonal): the range
//   cut out into Bezier patches and the box of their poles, as tight as ours.
// - occt_optimal (vs_occt_optimal_cpu_ratio; occt_optimal_diagonal):
//   BndLib_AddSurface::AddOptimal on the surface itself (the offset surface
//   for the offset), the extent found by sampling and optimisation, widened
//   by a tolerance set to our accuracy (occt_optimal_tol: the mean distance
//   by which our box's sides stand off the surface's extent at that node
//   size), so that its box is as loose as ours on average (diagonal about 1).
//   This row compares the same job at the same accuracy; neither of the
//   peers gives the widening bound (grow) ours does, and the optimiser's box
//   is not certain to hold the surface.
void BM_PatchEnclosure(benchmark::State& state)
{
    BoundCase c(static_cast<int>(state.range(0)));
    std::mt19937 rng(3);
    const int level = static_cast<int>(state.range(1));
    const GeomAdaptor_Surface exact(c.exact);
    const double tol = OptimalTolerance(c, exact, level);
    double points = 0.0, sink = 0.0;
    peer::Timings timings, bezier, optimal;
    std::vector<double> ours;
    std::vector<std::array<double, 4>> rects;
    for (auto _ : state) {
        rects = NodeSizedRects(level, rng);
        TimeBounds(state, c, rects, timings, ours, sink);
        bezier.TimePeer([&] {
            for (const auto& r : rects)
                sink += PeerBezierBox(c, r).CornerMin().X();
        });
        optimal.TimePeer([&] {
            for (const auto& r : rects)
                sink += PeerOptimalBox(exact, r, tol).CornerMin().X();
        });
        const auto t2 = peer::Clock::now();
        for (const auto& r : rects) {
            const double uv[5][2] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[3]},
                                     {0.5 * (r[0] + r[2]), 0.5 * (r[1] + r[3])}};
            for (const auto& q : uv) {
                double P[3];
                ESRF_EvalPoint(P, c.Record(), q[0], q[1]);
                sink += P[0];
            }
        }
        points += peer::Since(t2);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["peer_diagonal"] = PeerDiagonal(c, rects);
    double total = 0.0;
    for (double t : ours) total += t;
    timings.Report(state, static_cast<double>(rects.size()));
    bezier.ReportSecond(state, "occt_bezier", &timings);
    state.counters["occt_bezier_diagonal"] = PeerBezierDiagonal(c, rects);
    optimal.ReportSecond(state, "occt_optimal", &timings);
    state.counters["occt_optimal_diagonal"] = PeerOptimalDiagonal(c, exact, rects, tol);
    state.counters["occt_optimal_tol"] = tol;
    state.counters["per_5_points"] = total / points;
    state.counters["ns_per_call"] = 1e9 * peer::Median(ours) / static_cast<double>(rects.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}

BENCHMARK(BM_PatchEnclosure)
    ->ArgsProduct({{0, 1, 2}, {4, 8, 12}})
    ->Iterations(15)
    ->UseManualTime()
   ->Unit(benchmark::kMillisecond);

// Bounds of every node of a halving tree down to depth arg 1 (each once, in a
// depth-first descent's order: a lazy subdivision's load), on a new record
// each repetition (its Bezier patches and whole-span bounds made before the
// timing; setup_ms: the median time of that, which the peer has no part of).
void BM_PatchEnclosureDescent(benchmark::State& state)
{
    BoundCase c(static_cast<int>(state.range(0)));
    std::vector<std::array<double, 4>> rects;
    surffix::HalvingDescent({0.0, 0.0, 1.0, 1.0}, static_cast<int>(state.range(1)), rects);
    double sink = 0.0;
    peer::Timings timings;
    std::vector<double> ours, setup;
    for (auto _ : state) {
        const auto t0 = peer::Clock::now();
        c.Fresh();
        setup.push_back(peer::Since(t0));
        TimeBounds(state, c, rects, timings, ours, sink);
    }
    state.counters["setup_ms"] = 1e3 * peer::Median(setup);
    benchmark::DoNotOptimize(sink);
    state.counters["peer_diagonal"] = PeerDiagonal(c, rects);
    timings.Report(state, static_cast<double>(rects.size()));
    state.counters["ns_per_call"] = 1e9 * peer::Median(ours) / static_cast<double>(rects.size());
}

BENCHMARK(BM_PatchEnclosureDescent)
    ->ArgsProduct({{0, 1, 2}, {4, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
