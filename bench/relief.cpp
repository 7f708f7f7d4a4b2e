// Relief profile stamping (UpdateGrid, rows in parallel) beside OpenCV's distance
// transform of the same square, and the cost of SetCAxis as the number of stored
// segments grows. The stamping is timed on one thread against OpenCV on one thread
// (argument 1), and on as many threads as OpenMP's default team against OpenCV's
// default threads, both one per processor (argument 0). Counters as PeerTiming.h says
// (wall times, medians, ratio stamping / distance transform); korvel_cpu_ms and
// peer_cpu_ms are the medians of the CPU time of every thread of the process over each
// side, and cpu_ratio their ratio, steadier than the wall clock on a shared machine.
// Idle pool threads spin for a while before they sleep, and the spin would be charged
// to (and slow) whatever runs next: each side is followed by an untimed pause longer
// than the spin, so both start with idle workers.
#include "geometry/relief/RlfAngleShape.h"

#include "bench/OneThread.h"
#include "bench/PeerTiming.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>
#include <time.h>

namespace {

constexpr int kCells = 2000;
constexpr double kSide = 100.0;

// The square's medial axis: its half diagonals, from the centre (half width side/2)
// to each corner (half width 0).
void StampSquare(CRlfAngleShape& shape, CTGrid<float>& grid)
{
    const double c = kSide / 2.0;
    const double corners[4][2] = {{0.0, 0.0}, {kSide, 0.0}, {kSide, kSide}, {0.0, kSide}};
    for (const auto& k : corners) {
        float centre[3] = {float(c), float(c), float(c)}, corner[3] = {float(k[0]), float(k[1]), 0.0f};
        shape.SetCAxis(centre, corner);
        shape.UpdateGrid(7, &grid);
    }
}

double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Longer than the spin of idle pool threads (libgomp: GOMP_SPINCOUNT, 300000 pauses by default).
void LetWorkersSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void BM_StampSquareVsDistanceTransform(benchmark::State& state)
{
    const bool oneThread = state.range(0) == 1;
    std::unique_ptr<peer::OneThread> one;
    if (oneThread) {
        one = std::make_unique<peer::OneThread>();
        cv::setNumThreads(1);
    }
    CRlfAngleShape shape;
    shape.SetParam(0.0f, 1000.0f, 2, float(M_PI / 4), 0.0f);
    shape.SetMaxSpan(1.0f);
    CTGrid<float> grid;
    const float step = float(kSide / (kCells - 1));
    const float org[2] = {0.0f, 0.0f};
    grid.Create(org, step, step, kCells, kCells);
    cv::Mat square(kCells + 2, kCells + 2, CV_8U, cv::Scalar(0)), dist;
    square(cv::Rect(1, 1, kCells, kCells)).setTo(255);
    peer::Timings timings;
    std::vector<double> oursCpu, peerCpu;
    for (auto _ : state) {
        const double c0 = ProcessCpu();
        timings.TimeKorvel([&] { StampSquare(shape, grid); });
        const double c1 = ProcessCpu();
        LetWorkersSleep();
        const double c2 = ProcessCpu();
        timings.TimePeer([&] { cv::distanceTransform(square, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE); });
        const double c3 = ProcessCpu();
        LetWorkersSleep();
        oursCpu.push_back(c1 - c0);
        peerCpu.push_back(c3 - c2);
        benchmark::DoNotOptimize(grid.rows[kCells / 2][kCells / 2]);
    }
    timings.Report(state, double(kCells) * kCells, oneThread ? 1 : cv::getNumThreads());
    const double ours = peer::Median(oursCpu), other = peer::Median(peerCpu);
    state.counters["korvel_cpu_ms"] = 1e3 * ours;
    state.counters["peer_cpu_ms"] = 1e3 * other;
    state.counters["cpu_ratio"] = ours / other;
    if (oneThread) cv::setNumThreads(-1);
}
BENCHMARK(BM_StampSquareVsDistanceTransform)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Time of the repeat search SetCAxis makes with n segments already stored.
void BM_FindLineStored(benchmark::State& state)
{
    const int n = int(state.range(0));
    CRlfAngleShape shape;
    shape.SetParam(0.0f, 1.0f, 1, 0.0f, 0.0f);
    shape.SetMaxSpan(1.0f);
    for (int i = 0; i < n; ++i) {
        double p[3] = {double(i % 1000), double(i / 1000), 1.0}, q[3] = {p[0] + 0.5, p[1] + 0.5, 0.5};
        shape.SetCAxis(p, q);
    }
    int i = 0;
    for (auto _ : state) {
        double p[3] = {double(i % 1000) + 0.25, double(i / 1000) + 0.25, 1.0}, q[3] = {p[0] + 0.5, p[1] + 0.5, 0.5};
        benchmark::DoNotOptimize(shape.FindLine(p, q));
        i = (i + 1) % n;
    }
}
BENCHMARK(BM_FindLineStored)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
