// The one way the benches compare Korvel with a peer library: each side's
// wall time per repetition (setup outside the timed span on both sides, or
// inside on both), the median over the repetitions, and the ratio Korvel time
// over peer time (below 1: Korvel is faster), with the threads both sides ran
// on. scripts/bench-report reads these counters from every bench:
//   size       the job's size (segments, points, rays, ...)
//   korvel_ms  median wall milliseconds of Korvel's side
//   peer_ms    median wall milliseconds of the peer's side
//   ratio      korvel_ms / peer_ms
//   threads    threads each side ran on
// A second peer timed on the same job reports vs_<name>_ms and vs_<name>_ratio
// (its own row in the report).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace peer {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Wall seconds of one call of f.
template <class F>
double WallSeconds(F&& f)
{
    const Clock::time_point t0 = Clock::now();
    f();
    return Since(t0);
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double hi = v[mid];
    if (v.size() % 2) return hi;
    return 0.5 * (hi + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)));
}

// Collects the seconds of both sides, one entry per repetition, and reports
// their medians.
class Timings {
public:
    void Korvel(double seconds) { m_korvel.push_back(seconds); }
    void Peer(double seconds) { m_peer.push_back(seconds); }
    template <class F>
    void TimeKorvel(F&& f) { Korvel(WallSeconds(f)); }
    template <class F>
    void TimePeer(F&& f) { Peer(WallSeconds(f)); }

    void Report(benchmark::State& state, double size, int threads = 1) const
    {
        const double korvel = Median(m_korvel), other = Median(m_peer);
        state.counters["size"] = size;
        state.counters["korvel_ms"] = 1e3 * korvel;
        state.counters["peer_ms"] = 1e3 * other;
        state.counters["ratio"] = other > 0.0 ? korvel / other : 0.0;
        state.counters["threads"] = threads;
    }

    // The peer's side as a second peer named name, against the Korvel times of
    // this object (or of korvel, when given).
    void ReportSecond(benchmark::State& state, const std::string& name, const Timings* korvel = nullptr) const
    {
        const double ours = Median((korvel ? korvel : this)->m_korvel), other = Median(m_peer);
        state.counters["vs_" + name + "_ms"] = 1e3 * other;
        state.counters["vs_" + name + "_ratio"] = other > 0.0 ? ours / other : 0.0;
    }

private:
    std::vector<double> m_korvel, m_peer;
};

}  // namespace peer
