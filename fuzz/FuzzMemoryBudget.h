// The memory figure the targets run with. The relief canvas is the one reader
// that sizes what it allocates by the available memory (it refuses grids past
// half of it, its heights not being stored); every other reader sizes what it
// allocates by the bytes left in the input. The targets pretend a large
// machine, 64 GB available, so that no memory budget refuses an allocation a
// large machine would make: an input that makes a reader allocate more than
// its bytes can fill then shows as memory, and libFuzzer's -rss_limit_mb
// (2048, scripts/fuzz) reports it. A small figure hid exactly that: a canvas
// record where the entity list expects an entity was refused by the budget
// before it allocated, while the program on a real machine allocated 778 MB for
// it. A fixed figure rather than the machine's own keeps a finding
// reproducible on every machine. The figure is a meminfo file of its own in
// the temporary folder, removed at exit.
#pragma once

#include "framework/looker/MemoryStatus.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline void PretendLargeMemory()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/korvel-fuzz-" + std::to_string(getpid()) +
               "-meminfo";
    }();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();  // the budget would be the machine's: better no run at all
    std::fputs("MemTotal: 134217728 kB\nMemAvailable: 67108864 kB\n", f);
    if (std::fclose(f) != 0) std::abort();
    std::atexit([] { std::remove(path.c_str()); });
    // No cgroup folder: the file's figure alone.
    looker::testing::SetMemoryFiles(path.c_str(), nullptr);
}

}  // namespace fuzz
