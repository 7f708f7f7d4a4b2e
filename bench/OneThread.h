// OpenMP's team held to one thread while an object lives: for benches whose peer
// runs on one thread, so that both sides run on the same threads.
#pragma once

#include <omp.h>

namespace peer {

class OneThread {
public:
    OneThread() { omp_set_num_threads(1); }
    ~OneThread() { omp_set_num_threads(m_before); }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    int m_before = omp_get_max_threads();
};

}  // namespace peer
