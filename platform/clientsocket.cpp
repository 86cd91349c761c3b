#include "platform/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

ClientSocket::ClientSocket(int fd, std::chrono::milliseconds idleTimeout)
    : fd_(fd), idleTimeout_(idleTimeout)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET) {
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
        remoteAddress_ = QString::fromLatin1(dotted);
        remotePort_ = QString::number(ntohs(peer.sin_port));
    }
}

QByteArray ClientSocket::receiveLine()
{
    QByteArray line;
    const auto keep = [&line](QByteArrayView bytes) {
        line.append(bytes.first(std::min(bytes.size(), MaxLineLength - line.size())));
    };
    for (;;) {
        const qsizetype end = pending_.indexOf("\r\n");
        if (end >= 0) {
            keep(QByteArrayView(pending_).first(end));
            pending_.remove(0, end + 2);
            return line;
        }
        // A CR at the end may be the first half of a pair still on its way.
        const qsizetype settled = pending_.endsWith('\r') ? pending_.size() - 1 : pending_.size();
        keep(QByteArrayView(pending_).first(settled));
        pending_.remove(0, settled);
        if (!fill()) {
            keep(pending_);
            pending_.clear();
            return line;
        }
    }
}

bool ClientSocket::fill()
{
    if (ended_)
        return false;
    const int timeout = int(std::min<std::chrono::milliseconds::rep>(idleTimeout_.count(), INT_MAX));
    pollfd waiting{fd_, POLLIN, 0};
    int ready;
    do
        ready = poll(&waiting, 1, timeout);
    while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        char chunk[16 * 1024];
        ssize_t got;
        do
            got = recv(fd_, chunk, sizeof chunk, 0);
        while (got < 0 && errno == EINTR);
        if (got > 0) {
            pending_.append(chunk, got);
            return true;
        }
    }
    ended_ = true;
    return false;
}

}  // namespace platform
