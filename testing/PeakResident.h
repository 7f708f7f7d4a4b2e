// Resident memory of this process from /proc/self/status, for tests that
// check what one step of the program may take: the peak is reset to the
// resident size now, the step runs, and the growth of the peak is its cost.
// Every test runs in a process of its own (gtest_discover_tests), so nothing
// of another test's memory is counted.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace korvel_testing {

// A field of /proc/self/status in kB (VmRSS, VmHWM, ...); -1 when absent.
inline std::int64_t StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream value(line.substr(key.size()));
        std::int64_t kb = -1;
        value >> kb;
        return kb;
    }
    return -1;
}

// Peak growth of the resident memory over a step: the peak (VmHWM) is reset to
// the resident size now (clear_refs 5), so that the growth reads after the step.
class PeakGrowth {
public:
    PeakGrowth()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_startKb = StatusKb("VmRSS");
    }
    // Bytes the peak rose above the resident size at construction.
    std::int64_t Bytes() const { return (StatusKb("VmHWM") - m_startKb) * 1024; }

private:
    std::int64_t m_startKb = 0;
};

}  // namespace korvel_testing
