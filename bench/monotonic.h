#pragma once
#include <cstdint>
#include <ctime>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the
// machine, so that times taken by the senders and by the receivers compare.
inline std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The time from the first to the last of ascending moments, less every gap
// between two of them longer than idleNs: the time a receiver had messages
// coming, without the seconds in which every sender waited for the kernel
// to retry a connect.
inline std::int64_t busyNs(const std::vector<std::int64_t>& moments, std::int64_t idleNs = 100000000)
{
    std::int64_t busy = 0;
    for (size_t i = 1; i < moments.size(); ++i) {
        const std::int64_t gap = moments[i] - moments[i - 1];
        if (gap <= idleNs)
            busy += gap;
    }
    return busy;
}

}  // namespace bench
