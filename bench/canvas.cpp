// The relief canvas's blend, run encoding and smoothing beside OpenCV on the same
// arrays (OpenCV single-threaded, as the canvas is), each peer doing the canvas's whole
// job:
// - UpdateHeight of a 2000² relief into a 10000² canvas (heights and the cells' flags)
//   against cv::max of the relief and the canvas cells under it plus cv::max of their
//   flags and 1 (UpdateHeight's flag rule for flags 0, 1 and 2); second peers: the
//   heights' cv::max alone (vs_cv_max_heights), and the same on a contiguous copy of
//   those cells (vs_cv_max_contiguous);
// - CreateHeightIndexDataAll of that canvas against one cv::max pass over all of it;
// - LapSmooth of a 2000² canvas (a smoothing pass, then the box's height range) against
//   cv::filter2D with the 3 × 3 kernel of the same weights plus cv::minMaxLoc of its
//   output (OpenCV's range search alone takes about as long as the filter on this
//   machine); second peer: cv::filter2D alone (vs_filter2d). LapSmooth works in place,
//   each cell after its smoothed lower and left neighbours, and leaves the border
//   cells; filter2D reads only old values and also fills the border (reflected), which
//   is 0.2 % of the cells.
// The sides of a repetition take turns at running first (RunInTurn). Counters as
// PeerTiming.h says (wall times, medians, ratio ours / OpenCV's).
#include "geometry/relief/GeCanvas.h"
#include "geometry/relief/GeRelief.h"

#include "bench/PeerTiming.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<CGeCanvas> MakeCanvas(int n)
{
    auto c = std::make_unique<CGeCanvas>();
    float origin[2] = {0.0f, 0.0f};
    if (!c->CreateMini(origin, 0.1f, n, n)) return nullptr;
    c->ResetFlag(0, nullptr);
    return c;
}

std::unique_ptr<CGeRelief> MakeHill(float ox, float oy, int n)
{
    auto r = std::make_unique<CGeRelief>();
    float origin[2] = {ox, oy};
    r->Create(origin, 0.1f, n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = (i - n / 2) / float(n), y = (j - n / 2) / float(n);
            r->SetZHeight(i, j, std::fmax(0.0f, 1.0f - 4.0f * (x * x + y * y)) * 10.0f + 0.01f);
        }
    return r;
}

// Runs the sides of one repetition starting one side later each time, so that every
// side follows every other equally often: the caches each finds are what the one
// before left, and the sides share data.
template <std::size_t N>
void RunInTurn(const std::array<std::function<void()>, N>& sides, std::size_t repetition)
{
    for (std::size_t k = 0; k < N; ++k) sides[(repetition + k) % N]();
}

// The canvas rows are one block, so a cv::Mat can wrap them without a copy.
cv::Mat Wrap(CGeCanvas& c) { return cv::Mat(int(c.ny), int(c.nx), CV_32F, c.heights[0]); }

void BM_UpdateHeightVsMax(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto canvas = MakeCanvas(10000);
    auto relief = MakeHill(300.0f, 400.0f, 2000);
    cv::Mat all = Wrap(*canvas);
    cv::Mat src(2000, 2000, CV_32F, relief->heights);
    // The canvas cells under the relief themselves (rows 40 kB apart), as UpdateHeight
    // meets them; max with the same relief leaves them as they are.
    cv::Mat block = all(cv::Rect(3000, 4000, 2000, 2000));
    // Their flags (one byte per cell, rows 10 kB apart), which UpdateHeight sets too.
    cv::Mat flags = cv::Mat(10000, 10000, CV_8U, canvas->flags[0])(cv::Rect(3000, 4000, 2000, 2000));
    // The same cells copied into one contiguous block, for comparison.
    cv::Mat copy = block.clone();
    BOX2<int> box(0, 0, 9999, 9999);
    peer::Timings timings, heightsOnly, contiguous;
    const std::array<std::function<void()>, 4> sides = {
        [&] { timings.TimeKorvel([&] { canvas->UpdateHeight(relief.get(), box, CGeCanvas::kModeMax); }); },
        [&] {
            timings.TimePeer([&] {
                cv::max(block, src, block);
                cv::max(flags, 1.0, flags);
            });
        },
        [&] { heightsOnly.TimePeer([&] { cv::max(block, src, block); }); },
        [&] { contiguous.TimePeer([&] { cv::max(copy, src, copy); }); }};
    std::size_t repetition = 0;
    for (auto _ : state) {
        RunInTurn(sides, repetition++);
        benchmark::DoNotOptimize(canvas->heights[5000][4000]);
    }
    timings.Report(state, 2000.0 * 2000.0);
    heightsOnly.ReportSecond(state, "cv_max_heights", &timings);
    contiguous.ReportSecond(state, "cv_max_contiguous", &timings);
}
BENCHMARK(BM_UpdateHeightVsMax)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateHeightIndexDataAllVsMax(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto canvas = MakeCanvas(10000);
    auto relief = MakeHill(300.0f, 400.0f, 2000);
    BOX2<int> box(0, 0, 9999, 9999);
    canvas->UpdateHeight(relief.get(), box, CGeCanvas::kModeMax);
    cv::Mat all = Wrap(*canvas);
    // Written once before timing, so that its first pages are not counted against OpenCV.
    cv::Mat out(all.size(), CV_32F, cv::Scalar(0.0f));
    std::vector<RlfIndexData> runs;
    peer::Timings timings;
    for (auto _ : state) {
        timings.TimeKorvel([&] { canvas->CreateHeightIndexDataAll(runs); });
        timings.TimePeer([&] { cv::max(all, CGeCanvas::kEmptyHeight, out); });
        benchmark::DoNotOptimize(runs.data());
    }
    timings.Report(state, 10000.0 * 10000.0);
    state.counters["runs"] = double(runs.size());
}
BENCHMARK(BM_CreateHeightIndexDataAllVsMax)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LapSmoothVsFilter2D(benchmark::State& state)
{
    cv::setNumThreads(1);
    auto canvas = MakeCanvas(2000);
    auto relief = MakeHill(0.0f, 0.0f, 2000);
    BOX2<int> box(0, 0, 1999, 1999);
    canvas->UpdateHeight(relief.get(), box, CGeCanvas::kModeReplace);
    cv::Mat all = Wrap(*canvas).clone(), out;
    const float w = 0.33f / 4.0f;
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, w, 0, w, 1.0f - 0.33f, w, 0, w, 0);
    double zmin = 0.0, zmax = 0.0;
    peer::Timings timings, filterOnly;
    const std::array<std::function<void()>, 3> sides = {
        [&] { timings.TimeKorvel([&] { canvas->LapSmooth(); }); },
        [&] {
            timings.TimePeer([&] {
                cv::filter2D(all, out, CV_32F, kernel);
                cv::minMaxLoc(out, &zmin, &zmax);
            });
        },
        [&] { filterOnly.TimePeer([&] { cv::filter2D(all, out, CV_32F, kernel); }); }};
    std::size_t repetition = 0;
    for (auto _ : state) {
        RunInTurn(sides, repetition++);
        benchmark::DoNotOptimize(canvas->heights[1000][1000]);
        benchmark::DoNotOptimize(zmax);
    }
    timings.Report(state, 2000.0 * 2000.0);
    filterOnly.ReportSecond(state, "filter2d", &timings);
}
BENCHMARK(BM_LapSmoothVsFilter2D)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

