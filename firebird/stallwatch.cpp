/*
 * Puts a time limit on a blocking call by watching it from a second thread. run() publishes a
 * numbered call, its deadline and a socket source under the mutex. The watcher waits for that
 * deadline or the call's end; on expiry it shuts down the sockets named at that moment, so the
 * blocked call fails. tcpSockets lists this process's TCP descriptors from /proc/self/fd, and
 * tcpSocketsSince removes those in an earlier snapshot.
 */
#include "firebird/stallwatch.h"

#include <QDir>
#include <QScopeGuard>
#include <QStringList>
#include <sys/socket.h>
#include <sys/stat.h>

namespace fb {

namespace {

// A TCP socket here needs three things: a socket file, an IPv4 or IPv6 local address, and the
// stream type. Any failing system call counts as not TCP.
bool isTcpSocket(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t typeLength = sizeof type;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0
           && (address.ss_family == AF_INET || address.ss_family == AF_INET6)
           && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

}  // namespace

std::set<int> tcpSockets()
{
    std::set<int> sockets;
    // Each entry name is a descriptor number; names that are not integers are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        bool number = false;
        const int fd = entry.toInt(&number);
        if (number && isTcpSocket(fd))
            sockets.insert(fd);
    }
    return sockets;
}

std::set<int> tcpSocketsSince(const std::set<int>& before)
{
    std::set<int> made = tcpSockets();
    for (const int fd : before)
        made.erase(fd);
    return made;
}

StallWatch::~StallWatch()
{
    {
        // quit_ is set under the mutex so the watcher's wait predicates see it; join then waits
        // for watch() to return.
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool StallWatch::run(std::chrono::milliseconds bound, Sockets sockets, const std::function<void()>& call)
{
    {
        const std::lock_guard lock(mutex_);
        // The watcher thread starts on the first run() and lives until destruction.
        if (!thread_.joinable())
            thread_ = std::thread(&StallWatch::watch, this);
        ++call_;
        running_ = true;
        fired_ = false;
        // A bound of 5000 ms gives a deadline five seconds from now.
        deadline_ = std::chrono::steady_clock::now() + bound;
        sockets_ = std::move(sockets);
    }
    changed_.notify_all();

    bool fired = false;
    {
        // The guard clears running_ and reads fired_ even when call throws, so the watcher is
        // released in every case.
        const auto ended = qScopeGuard([&] {
            {
                const std::lock_guard lock(mutex_);
                running_ = false;
                fired = fired_;
            }
            changed_.notify_all();
        });
        call();
    }
    return fired;
}

void StallWatch::watch()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || running_; });
        if (quit_)
            return;
        // The call number and deadline are copied, so a later run() ends this wait instead of
        // moving its deadline.
        const unsigned long call = call_;
        const auto deadline = deadline_;
        const auto over = [&] { return quit_ || !running_ || call_ != call; };
        // wait_until gives false only when the deadline passes with this call still running.
        if (!changed_.wait_until(lock, deadline, over)) {
            // run() cannot return while the mutex is held here, so nothing is
            // shut down after the caller has gone on to other sockets.
            for (const int fd : sockets_())
                ::shutdown(fd, SHUT_RDWR);
            fired_ = true;
        }
        // After firing, the watcher waits for the call to end before it takes up the next one.
        changed_.wait(lock, over);
    }
}

}  // namespace fb
