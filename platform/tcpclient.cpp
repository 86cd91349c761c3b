/*
 * Connects to a TCP peer and sends it lines, with every wait bounded. connect resolves the host
 * and connects a non-blocking socket under one deadline, then clears sending_. sendLine writes
 * each line plus CR LF, polling whenever the socket's buffer is full. All lines of a connection
 * share one send deadline, set by the first line. disconnect shuts the socket down both ways and
 * closes it.
 */
#include "platform/tcpclient.h"

#include "platform/port.h"
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds leftUntil(Clock::time_point deadline)
{
    // Clamped at zero: poll takes a negative timeout as waiting without end.
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// Waits for the events on fd until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd waiting{fd, events, 0};
        const int ready = poll(&waiting, 1, int(leftUntil(deadline).count()));
        if (ready > 0)
            return true;
        // A signal only restarts poll, with the time still left recomputed.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::optional<in_addr> resolve(const QByteArray& host, Clock::time_point deadline)
{
    in_addr address{};
    // inet_pton gives 1 only for a dotted IPv4 address, which needs no look-up.
    if (inet_pton(AF_INET, host.constData(), &address) == 1)
        return address;
    return resolveIPv4(host, leftUntil(deadline));
}

// The socket stays non-blocking: writes wait with a bound of their own.
bool connectBy(int fd, const sockaddr_in& peer, Clock::time_point deadline)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return true;
    // EINPROGRESS: the connect goes on in the background, the socket turns writable when it ends,
    // and SO_ERROR then holds its outcome.
    if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

TcpClient::~TcpClient()
{
    disconnect();
}

bool TcpClient::connect()
{
    disconnect();
    // Look-up and connect share one deadline: a 3-second look-up leaves 1 second for the connect.
    const Clock::time_point deadline = Clock::now() + ConnectTimeout;
    const std::optional<in_addr> address = resolve(remoteHost_, deadline);
    if (!address)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(portFromText(remotePort_));
    peer.sin_addr = *address;

    // On failure fd closes the socket as it leaves scope, and fd_ stays invalid.
    SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || !connectBy(fd.get(), peer, deadline))
        return false;
    fd_ = std::move(fd);
    sending_ = false;
    return true;
}

void TcpClient::sendLine(const QByteArray& line)
{
    if (!fd_.valid())
        return;
    if (!sending_) {
        sending_ = true;
        sendDeadline_ = Clock::now() + SendTimeout;
    } else if (Clock::now() >= sendDeadline_) {
        return;
    }
    const QByteArray bytes = line + "\r\n";
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has closed gives EPIPE instead of a SIGPIPE that ends the
        // process.
        const ssize_t written = send(fd_.get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // Once the deadline passes or another error comes, the rest of the line is dropped.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_.get(), POLLOUT, sendDeadline_))
            continue;
        return;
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
