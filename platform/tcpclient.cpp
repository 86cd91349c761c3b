#include "platform/tcpclient.h"

#include "platform/port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>

namespace platform {

namespace {

std::optional<in_addr> resolve(const QByteArray& host)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.constData(), &address) == 1)
        return address;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

bool setBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// The system's own connect may wait for minutes on a peer that drops
// packets; this one gives up after the timeout.
bool connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds timeout)
{
    if (!setBlocking(fd, false))
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd waiting{fd, POLLOUT, 0};
        if (retryInterrupted([&] { return poll(&waiting, 1, int(timeout.count())); }) <= 0)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }
    return setBlocking(fd, true);
}

}  // namespace

TcpClient::~TcpClient()
{
    disconnect();
}

bool TcpClient::connect()
{
    disconnect();
    const std::optional<in_addr> address = resolve(remoteHost_);
    if (!address)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(portFromText(remotePort_));
    peer.sin_addr = *address;

    SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || !connectWithin(fd.get(), peer, ConnectTimeout))
        return false;
    fd_ = std::move(fd);
    return true;
}

void TcpClient::sendLine(const QByteArray& line)
{
    if (!fd_.valid())
        return;
    const QByteArray bytes = line + "\r\n";
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = retryInterrupted(
            [&] { return send(fd_.get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL); });
        if (written <= 0)
            return;
        sent += written;
    }
}

void TcpClient::disconnect()
{
    if (!fd_.valid())
        return;
    shutdown(fd_.get(), SHUT_RDWR);
    fd_.reset();
}

}  // namespace platform
