#include "platform/listener.h"

#include "platform/socketfd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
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
    if (retryInterrupted([&] { return poll(&waiting, 1, timeout); }) > 0) {
        char chunk[16 * 1024];
        const ssize_t got = retryInterrupted([&] { return recv(fd_, chunk, sizeof chunk, 0); });
        if (got > 0) {
            pending_.append(chunk, got);
            return true;
        }
    }
    ended_ = true;
    return false;
}

}  // namespace platform
