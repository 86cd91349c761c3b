#pragma once
// Real TCP sockets on the loopback interface, for the tests that talk over them.
#include "platform/socketfd.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cerrno>
#include <stdexcept>

namespace loopback {

inline sockaddr_in address(const char* dotted, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &a.sin_addr);
    return a;
}

inline std::uint16_t localPortOf(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(a.sin_port);
}

// A listening socket; port 0 takes one the system picks.
inline platform::SocketFd listenOn(const char* dotted, std::uint16_t port = 0, int backlog = 16)
{
    platform::SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in a = address(dotted, port);
    if (!fd.valid() || bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0
        || listen(fd.get(), backlog) != 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    return fd;
}

// A port that nothing listens on right now.
inline std::uint16_t freePort()
{
    return localPortOf(listenOn("0.0.0.0").get());
}

// Blocking connect; an invalid descriptor when refused.
inline platform::SocketFd connectTo(std::uint16_t port)
{
    platform::SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in a = address("127.0.0.1", port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        fd.reset();
    return fd;
}

// A connect under way; connectsWithin() tells whether it completes.
inline platform::SocketFd connectNonBlocking(std::uint16_t port)
{
    platform::SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in a = address("127.0.0.1", port);
    ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

inline bool connectsWithin(int fd, std::chrono::milliseconds timeout)
{
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, int(timeout.count())) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

inline platform::SocketFd acceptFrom(int listener)
{
    return platform::SocketFd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

inline bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Everything up to the end of the stream (or a reset).
inline QByteArray readToEnd(int fd)
{
    QByteArray all;
    char chunk[4096];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(chunk, n);
    }
}

// Whether the peer ended the stream within the time; bytes it sent first are
// dropped.
inline bool endsWithin(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, int(left.count())) <= 0)
            return false;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return true;
    }
}

// The descriptors this process holds open right now.
inline int openDescriptors()
{
    DIR* listing = opendir("/proc/self/fd");
    if (!listing)
        throw std::runtime_error("cannot list /proc/self/fd");
    int count = 0;
    while (const dirent* entry = readdir(listing))
        count += entry->d_name[0] != '.';
    closedir(listing);
    return count - 1;  // the listing's own
}

}  // namespace loopback
