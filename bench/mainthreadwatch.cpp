#include "bench/mainthreadwatch.h"

#include "bench/monotonic.h"

#include <algorithm>

namespace bench {

namespace {

constexpr std::int64_t IntervalNs = 1000000;

}  // namespace

MainThreadWatch::MainThreadWatch()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &MainThreadWatch::tick);
    timer_.start();
    reset();
}

void MainThreadWatch::reset()
{
    lastNs_ = monotonicNs();
    longestNs_ = 0;
}

double MainThreadWatch::longestHoldMs() const
{
    // The gap still open counts too: the thread may be held right now.
    return std::max(longestNs_, monotonicNs() - lastNs_ - IntervalNs) / 1e6;
}

void MainThreadWatch::tick()
{
    const std::int64_t now = monotonicNs();
    longestNs_ = std::max(longestNs_, now - lastNs_ - IntervalNs);
    lastNs_ = now;
}

}  // namespace bench
