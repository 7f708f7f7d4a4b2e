// Building a loop member by member: N lines round a circle, each added at the tail with
// its box measured (AddTail(line, 1)), as readers and the tests build loops; and the
// same at the head. Rows at 25,000 to 200,000 members with a complexity fit: the time
// per member stays flat when building is linear in the members. Beside them, at 5,000
// to 40,000 members, each line added and then every member measured again
// (AddTail(line, 0) and CalcBox2d), which is what adding with the box measured cost
// when the box was measured afresh over all members: growing with N squared.
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

enum class Add { kTail, kHead, kTailThenMeasureAll };

void Build(benchmark::State& state, Add how)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CGeLoop loop;
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * std::numbers::pi * k / n, b = 2.0 * std::numbers::pi * (k + 1) / n;
            const double p[2] = {100.0 * std::cos(a), 100.0 * std::sin(a)}, q[2] = {100.0 * std::cos(b), 100.0 * std::sin(b)};
            if (how == Add::kTail) {
                loop.AddTail(new CGeLine(p, q), 1);
            } else if (how == Add::kHead) {
                loop.AddHead(new CGeLine(q, p), 1);
            } else {
                loop.AddTail(new CGeLine(p, q), 0);
                loop.CalcBox2d();
            }
        }
        benchmark::DoNotOptimize(loop.StoredBox2d());
    }
    state.SetComplexityN(n);
    state.counters["members"] = n;
}

void BM_LoopAddTail(benchmark::State& state) { Build(state, Add::kTail); }
void BM_LoopAddHead(benchmark::State& state) { Build(state, Add::kHead); }
void BM_LoopAddTailThenMeasureAll(benchmark::State& state) { Build(state, Add::kTailThenMeasureAll); }

}  // namespace

BENCHMARK(BM_LoopAddTail)->RangeMultiplier(2)->Range(25000, 200000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopAddHead)->RangeMultiplier(2)->Range(25000, 200000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopAddTailThenMeasureAll)
    ->RangeMultiplier(2)
    ->Range(5000, 40000)
    ->Complexity(benchmark::oNSquared)
    ->Unit(benchmark::kMillisecond);
