#pragma once
// How long the main thread was held at most: a precise 1 ms timer on it
// notes every gap between two of its ticks. A gap is the time the event loop
// did not come round, less the interval.
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace bench {

class MainThreadWatch : public QObject {
public:
    MainThreadWatch();
    // Forgets the gaps so far.
    void reset();
    double longestHoldMs() const;

private:
    void tick();

    QTimer timer_;
    std::int64_t lastNs_ = 0;
    std::int64_t longestNs_ = 0;
};

}  // namespace bench
