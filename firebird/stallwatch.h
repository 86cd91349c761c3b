#pragma once
// A bound on how long a blocking call of the client library may wait for a
// server that has gone silent. The library waits for a reply for as long as
// the connection stays open, and a connection whose packets no longer flow
// (a stalled relay, a frozen server) stays open for ever.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace fb {

// The process's TCP sockets (IPv4 and IPv6), by descriptor.
std::set<int> tcpSockets();
// Those of now that were not among before: the connection a call has made.
std::set<int> tcpSocketsSince(const std::set<int>& before);

class StallWatch {
public:
    StallWatch() = default;
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    using Sockets = std::function<std::set<int>()>;

    // Runs call on this thread. When it has not returned within bound, the
    // sockets that sockets() names at that moment are shut down, so that
    // the call, blocked on one of them, returns with a network error; the
    // descriptors stay the library's. True when that happened.
    bool run(std::chrono::milliseconds bound, Sockets sockets, const std::function<void()>& call);

private:
    void watch();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;  // started by the first call
    bool quit_ = false;
    // Each run() has a number of its own, so that the watching thread never
    // takes the end of one call for that of the next.
    unsigned long call_ = 0;
    bool running_ = false;
    bool fired_ = false;
    std::chrono::steady_clock::time_point deadline_;
    Sockets sockets_;
};

}  // namespace fb
