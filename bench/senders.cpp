// bench_senders: concurrent senders of chat messages over real TCP, one
// connection per message as the chat sends them. Paced senders (--paced 1,
// the default) wait after each message until the receiver has closed the
// connection; unpaced ones close at once, as the chat's own sending does.
// Prints one line:
//   SENDERS start_ns=N last_close_ns=N sent=N failed=N slow_connects=N max_connect_ms=N
// start_ns is taken before the first connect, last_close_ns after the last
// close, both on CLOCK_MONOTONIC.
#include "bench/commandline.h"
#include "bench/messages.h"
#include "bench/monotonic.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tally {
    std::atomic<long> sent{0};
    std::atomic<long> failed{0};
    // Connects that waited for the listen queue to have room: the kernel
    // drops the request and the client tries again a second later.
    std::atomic<long> slowConnects{0};
    std::atomic<std::int64_t> maxConnectNs{0};
    std::atomic<std::int64_t> lastCloseNs{0};
};

void raise(std::atomic<std::int64_t>& value, std::int64_t candidate)
{
    std::int64_t seen = value.load();
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate)) {
    }
}

bool sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Waits until the receiver has closed its end: it has read the message.
void awaitClose(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
}

void sender(int number, int messages, int port, bool paced, Tally& tally)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int m = 0; m < messages; ++m) {
        const std::string bytes = bench::wire::message(number, m);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ++tally.failed;
            continue;
        }
        const std::int64_t before = bench::monotonicNs();
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const std::int64_t waited = bench::monotonicNs() - before;
        raise(tally.maxConnectNs, waited);
        if (waited >= 500000000)
            ++tally.slowConnects;
        const bool sent = connected && sendAll(fd, bytes);
        if (sent && paced)
            awaitClose(fd);
        ::close(fd);
        raise(tally.lastCloseNs, bench::monotonicNs());
        if (sent)
            ++tally.sent;
        else
            ++tally.failed;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int port = bench::option(argc, argv, "--port", 0);
    const int senders = bench::option(argc, argv, "--senders", 10);
    const int messages = bench::option(argc, argv, "--messages", 200);
    const bool paced = bench::option(argc, argv, "--paced", 1) != 0;
    if (port <= 0) {
        std::fprintf(stderr, "usage: bench_senders --port P [--senders N] [--messages N]\n");
        return 2;
    }
    Tally tally;
    const std::int64_t start = bench::monotonicNs();
    std::vector<std::thread> threads;
    for (int s = 1; s <= senders; ++s)
        threads.emplace_back(sender, s, messages, port, paced, std::ref(tally));
    for (std::thread& thread : threads)
        thread.join();
    std::printf("SENDERS start_ns=%lld last_close_ns=%lld sent=%ld failed=%ld slow_connects=%ld max_connect_ms=%.1f\n",
                static_cast<long long>(start), static_cast<long long>(tally.lastCloseNs.load()), tally.sent.load(),
                tally.failed.load(), tally.slowConnects.load(), tally.maxConnectNs.load() / 1e6);
    return tally.failed.load() == 0 ? 0 : 1;
}
