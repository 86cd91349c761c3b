// bench_listener: the least a receiver of chat messages must do, as the
// anchor of the receiving benchmark. Worker threads (10, as the chat's
// listener has) each accept one connection, read its lines to the first
// empty one or the close, check the message, and take the next. Nothing
// is shown anywhere. Prints "READY" once it listens, and at the end:
//   LISTENER whole=N broken=N duplicates=N busy_ns=N last_ns=N
// last_ns is when the last message was read whole, on CLOCK_MONOTONIC;
// busy_ns the time from the first to the last, less gaps of no message
// (bench::busyNs).
#include "bench/commandline.h"
#include "bench/messages.h"
#include "bench/monotonic.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Tally {
    std::atomic<long> whole{0};
    std::atomic<long> broken{0};
    std::atomic<long> duplicates{0};
    std::mutex mutex;
    std::set<std::pair<int, int>> seen;
    std::vector<std::int64_t> doneNs;
};

// The lines of one connection, read as the chat reads them: up to CR LF,
// the last one also without it, ending at the first empty line.
std::vector<std::string> readMessage(int fd)
{
    std::vector<std::string> lines;
    std::string pending;
    char chunk[16 * 1024];
    bool ended = false;
    for (;;) {
        const size_t end = pending.find("\r\n");
        if (end != std::string::npos) {
            if (end == 0)
                return lines;
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 2);
            continue;
        }
        if (ended) {
            if (!pending.empty())
                lines.push_back(pending);
            return lines;
        }
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0)
            pending.append(chunk, size_t(got));
        else
            ended = true;
    }
}

void worker(int listenFd, Tally& tally)
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // the listening socket was shut down
        }
        // Like the chat's reading, a connection that stays silent is given
        // up after a while, so that no worker waits on it for ever.
        const timeval idle{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        const std::vector<std::string> lines = readMessage(fd);
        ::close(fd);
        bench::wire::MessageReader reader;
        bool inOrder = !lines.empty() && bench::wire::parseHost(lines.front()).has_value();
        if (inOrder) {
            reader.start(*bench::wire::parseHost(lines.front()));
            for (size_t i = 1; i < lines.size() && inOrder; ++i)
                inOrder = reader.add(lines[i]);
        }
        if (!inOrder || !reader.whole() || lines.size() != size_t(bench::wire::LinesPerMessage + 1)) {
            ++tally.broken;
            continue;
        }
        const std::int64_t now = bench::monotonicNs();
        bool fresh;
        {
            std::lock_guard lock(tally.mutex);
            fresh = tally.seen.insert({reader.sender(), reader.message()}).second;
            if (fresh)
                tally.doneNs.push_back(now);
        }
        if (!fresh) {
            ++tally.duplicates;
            continue;
        }
        ++tally.whole;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int port = bench::option(argc, argv, "--port", 0);
    const long expect = bench::option(argc, argv, "--expect", 2000);
    // The receiving benchmark passes the chat listener's backlog, so that
    // the listen queue is the same for both.
    const int backlog = bench::option(argc, argv, "--backlog", SOMAXCONN);
    const int workers = bench::option(argc, argv, "--workers", 10);
    const int idleMs = bench::option(argc, argv, "--idle-ms", 10000);

    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd, backlog) != 0) {
        std::perror("bench_listener");
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);

    Tally tally;
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(worker, listenFd, std::ref(tally));

    // Until every message came, or none came for a while.
    long done = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (done < expect && std::chrono::steady_clock::now() - lastProgress < std::chrono::milliseconds(idleMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long now = tally.whole + tally.broken;
        if (now != done) {
            done = now;
            lastProgress = std::chrono::steady_clock::now();
        }
    }
    ::shutdown(listenFd, SHUT_RDWR);
    for (std::thread& thread : threads)
        thread.join();
    ::close(listenFd);
    std::vector<std::int64_t>& times = tally.doneNs;
    std::sort(times.begin(), times.end());
    std::printf("LISTENER whole=%ld broken=%ld duplicates=%ld busy_ns=%lld last_ns=%lld\n", tally.whole.load(),
                tally.broken.load(), tally.duplicates.load(), static_cast<long long>(bench::busyNs(times)),
                static_cast<long long>(times.empty() ? 0 : times.back()));
    return 0;
}
