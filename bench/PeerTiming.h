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
// Sides timed through TimeKorvel and TimePeer on one thread also give the medians
// of the calling thread's CPU time (korvel_cpu_ms, peer_cpu_ms) and their ratio
// (cpu_ratio): waits for a core do not count, so on a machine shared with other
// work this ratio is the steadier one.
// A second peer timed on the same job reports vs_<name>_ms and vs_<name>_ratio,
// and vs_<name>_cpu_ratio where both sides have thread CPU times (its own row in
// the report).
#pragma once

#include "bench/ThreadClock.h"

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

// Wall and thread CPU seconds of one call of f.
struct Times {
    double wall = 0.0, cpu = 0.0;
    Times operator+(Times o) const { return {wall + o.wall, cpu + o.cpu}; }
    Times operator/(double n) const { return {wall / n, cpu / n}; }
};

template <class F>
Times Measure(F&& f)
{
    const double c0 = ThreadCpuSeconds();
    const double wall = WallSeconds(f);
    return {wall, ThreadCpuSeconds() - c0};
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
    void Korvel(Times t) { m_korvel.push_back(t.wall), m_korvelCpu.push_back(t.cpu); }
    void Peer(Times t) { m_peer.push_back(t.wall), m_peerCpu.push_back(t.cpu); }
    // Both return the wall seconds of the call.
    template <class F>
    double TimeKorvel(F&& f)
    {
        const Times t = Measure(f);
        Korvel(t);
        return t.wall;
    }
    template <class F>
    double TimePeer(F&& f)
    {
        const Times t = Measure(f);
        Peer(t);
        return t.wall;
    }

    void Report(benchmark::State& state, double size, int threads = 1) const
    {
        const double korvel = Median(m_korvel), other = Median(m_peer);
        ReportKorvel(state, size, threads);
        state.counters["peer_ms"] = 1e3 * other;
        state.counters["ratio"] = other > 0.0 ? korvel / other : 0.0;
        // CPU times only where every repetition of both sides has one.
        if (threads == 1 && !m_korvelCpu.empty() && m_korvelCpu.size() == m_korvel.size() &&
            m_peerCpu.size() == m_peer.size() && !m_peerCpu.empty()) {
            const double ours = Median(m_korvelCpu), theirs = Median(m_peerCpu);
            state.counters["korvel_cpu_ms"] = 1e3 * ours;
            state.counters["peer_cpu_ms"] = 1e3 * theirs;
            state.counters["cpu_ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
        }
    }

    // Korvel's side alone, for a job no peer does the same way (a second peer
    // may still be reported beside it).
    void ReportKorvel(benchmark::State& state, double size, int threads = 1) const
    {
        state.counters["size"] = size;
        state.counters["korvel_ms"] = 1e3 * Median(m_korvel);
        state.counters["threads"] = threads;
    }

    // The peer's side as a second peer named name, against the Korvel times of
    // this object (or of korvel, when given); with vs_<name>_cpu_ratio where
    // every repetition of both sides has a thread CPU time.
    void ReportSecond(benchmark::State& state, const std::string& name, const Timings* korvel = nullptr) const
    {
        const Timings& k = korvel ? *korvel : *this;
        const double ours = Median(k.m_korvel), other = Median(m_peer);
        state.counters["vs_" + name + "_ms"] = 1e3 * other;
        state.counters["vs_" + name + "_ratio"] = other > 0.0 ? ours / other : 0.0;
        if (!k.m_korvelCpu.empty() && k.m_korvelCpu.size() == k.m_korvel.size() && !m_peerCpu.empty() &&
            m_peerCpu.size() == m_peer.size()) {
            const double oursCpu = Median(k.m_korvelCpu), otherCpu = Median(m_peerCpu);
            state.counters["vs_" + name + "_cpu_ratio"] = otherCpu > 0.0 ? oursCpu / otherCpu : 0.0;
        }
    }

private:
    std::vector<double> m_korvel, m_peer, m_korvelCpu, m_peerCpu;
};

}  // namespace peer
