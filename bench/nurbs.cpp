// NURBS curves: evaluation by degree and global interpolation of long point runs,
// against Open CASCADE on the same curves and points in the same run: points and
// second derivatives against Geom_BSplineCurve's D0 and D2 (the same rational
// curve, 1024 parameters per repetition), cubic interpolation against
// GeomAPI_Interpolate (cubic, chord-length parameters). Counters as PeerTiming.h
// says (wall times, medians, ratio ours / Open CASCADE's), per parameter for
// evaluation, per curve for interpolation.
#include "framework/numerak/Bcrv.h"
#include "framework/numerak/NurbsFit.h"
#include "testing/OcctNurbs.h"

#include "bench/PeerTiming.h"

#include <GeomAPI_Interpolate.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <benchmark/benchmark.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rational curve of the given degree with 64 control points on a helix.
BCRV* MakeCurve(int degree)
{
    const int n = 64;
    BCRV* c = BCRV_New(degree + 1, n);
    for (int i = 0; i < n; ++i) {
        const double a = 0.4 * i;
        const double p[3] = {10.0 * std::cos(a), 10.0 * std::sin(a), 0.3 * i};
        c->SetCtrlPt(i, p, 0.8 + 0.4 * ((i * 7) % 5) / 4.0);
    }
    return c;
}

constexpr int kParams = 1024;

// Evaluation of kParams parameters spread over [0, 1) by ours and by the peer;
// withDerivatives: the point and two derivatives.
void TimeEvaluation(benchmark::State& state, bool withDerivatives)
{
    BCRV* c = MakeCurve(static_cast<int>(state.range(0)));
    const Handle(Geom_BSplineCurve) peerCurve = occt3d::ToOcct(c);
    std::vector<double> ts(kParams);
    double t = 0.0;
    for (double& x : ts) {
        t += 0.6180339887498949;
        if (t >= 1.0) t -= 1.0;
        x = t;
    }
    // Our knots run over [0, 1]; the peer's are the same values.
    peer::Timings timings;
    double worst = 0.0;
    for (auto _ : state) {
        timings.Korvel(peer::WallSeconds([&] {
            double p[3], d1[3], d2[3];
            for (double u : ts) {
                if (withDerivatives)
                    BCRV_Ev2Der(c, u, p, d1, d2);
                else
                    BCRV_EvPos(c, u, p);
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(d2);
            }
        }) / kParams);
        timings.Peer(peer::WallSeconds([&] {
            gp_Pnt p;
            gp_Vec d1, d2;
            for (double u : ts) {
                if (withDerivatives)
                    peerCurve->D2(u, p, d1, d2);
                else
                    peerCurve->D0(u, p);
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(d2);
            }
        }) / kParams);
    }
    // Both sides evaluate the same curve: the largest distance of the points.
    for (double u : ts) {
        double p[3];
        BCRV_EvPos(c, u, p);
        worst = std::max(worst, peerCurve->Value(u).Distance(gp_Pnt(p[0], p[1], p[2])));
    }
    timings.Report(state, kParams);
    state.counters["max_dist"] = worst;
    BCRV_Free(c);
}

void BM_EvPos(benchmark::State& state) { TimeEvaluation(state, false); }
BENCHMARK(BM_EvPos)->Arg(2)->Arg(3)->Arg(5);

void BM_Ev2Der(benchmark::State& state) { TimeEvaluation(state, true); }
BENCHMARK(BM_Ev2Der)->Arg(2)->Arg(3)->Arg(5);

void BM_Interpolate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::array<double, 3>> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 0.01 * i;
        pts[i] = {50.0 * std::cos(a), 50.0 * std::sin(a), 0.001 * i};
    }
    Handle(TColgp_HArray1OfPnt) peerPts = new TColgp_HArray1OfPnt(1, n);
    for (int i = 0; i < n; ++i) peerPts->SetValue(i + 1, gp_Pnt(pts[i][0], pts[i][1], pts[i][2]));
    peer::Timings timings;
    bool peerDone = false;
    for (auto _ : state) {
        timings.TimeKorvel([&] {
            BCRV* c = state.range(1) != 0 ? BCRV_Interpolate(reinterpret_cast<const double(*)[3]>(pts.data()), n)
                                          : BCRV_GlobalInterp(reinterpret_cast<const double(*)[3]>(pts.data()), n, 3);
            benchmark::DoNotOptimize(c);
            BCRV_Free(c);
        });
        state.PauseTiming();
        timings.TimePeer([&] {
            GeomAPI_Interpolate interp(peerPts, Standard_False, 1e-9);
            interp.Perform();
            peerDone = interp.IsDone();
        });
        state.ResumeTiming();
    }
    timings.Report(state, n);
    state.counters["occt_done"] = peerDone;
    state.SetItemsProcessed(state.iterations() * n);
}
// Second argument 0: cubic with averaged knots (BCRV_GlobalInterp); 1: natural
// cubic spline with joins at the points (BCRV_Interpolate).
BENCHMARK(BM_Interpolate)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
