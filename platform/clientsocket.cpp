/*
 * Buffers received bytes in pending_ and hands them out one line at a time. receiveLine takes what
 * it can from pending_ and calls fill for more. fill waits with poll for the shorter of the idle
 * timeout and what is left of the message deadline, then reads one chunk. Once fill has failed,
 * ended_ stops every later call from waiting. A cut line leaves cut_ set, and the next receiveLine
 * drops that line's rest first.
 */
#include "platform/clientsocket.h"

#include "platform/socketfd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace platform {

ClientSocket::ClientSocket(int fd, std::chrono::milliseconds idleTimeout, std::chrono::milliseconds messageTimeout)
    : fd_(fd), idleTimeout_(idleTimeout), messageTimeout_(messageTimeout)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // Only an IPv4 peer sets the address and port; for any other peer both stay empty.
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET) {
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
        remoteAddress_ = QString::fromLatin1(dotted);
        remotePort_ = QString::number(ntohs(peer.sin_port));
    }
}

QByteArray ClientSocket::receiveLine(qsizetype maxLength)
{
    if (cut_ && !skipCutRest())
        return {};
    QByteArray line;
    const auto full = [&line, maxLength] { return line.size() >= maxLength; };
    // Keeps what fits and leaves the rest of the bytes pending.
    const auto keep = [&](qsizetype count) {
        const qsizetype taken = std::min(count, maxLength - line.size());
        line.append(pending_.constData(), taken);
        pending_.remove(0, taken);
    };
    for (;;) {
        const qsizetype end = pending_.indexOf("\r\n");
        // A pair counts only if the bytes before it still fit; otherwise the line is cut below.
        if (end >= 0 && end <= maxLength - line.size()) {
            keep(end);
            pending_.remove(0, 2);
            return line;
        }
        // A CR at the end may be the first half of a pair still on its way.
        keep(end >= 0 ? end : pending_.endsWith('\r') ? pending_.size() - 1 : pending_.size());
        // Example: maxLength 4 and pending "abcdef" return "abcd" as a cut line, leaving "ef" for
        // skipCutRest.
        if (full()) {
            cut_ = true;
            return line;
        }
        if (!fill()) {
            // The stream is over, so a held-back CR joins the line; whatever does not fit is
            // dropped.
            keep(pending_.size());
            pending_.clear();
            cut_ = full();
            return line;
        }
    }
}

// Drops the rest of a cut line, up to and with its CR LF. False when the
// stream ended first.
bool ClientSocket::skipCutRest()
{
    cut_ = false;
    for (;;) {
        const qsizetype end = pending_.indexOf("\r\n");
        if (end >= 0) {
            pending_.remove(0, end + 2);
            return true;
        }
        pending_.remove(0, pending_.endsWith('\r') ? pending_.size() - 1 : pending_.size());
        if (!fill()) {
            pending_.clear();
            return false;
        }
    }
}

bool ClientSocket::fill()
{
    if (ended_)
        return false;
    using std::chrono::milliseconds;
    if (!deadline_)
        deadline_ = std::chrono::steady_clock::now() + messageTimeout_;
    const auto left = std::chrono::duration_cast<milliseconds>(*deadline_ - std::chrono::steady_clock::now());
    // Example: with 50 s left and a 30 s idle bound, poll waits 30 s; a deadline already past
    // clamps to 0.
    const milliseconds wait = std::clamp(std::min(left, idleTimeout_), milliseconds(0), milliseconds(INT_MAX));
    pollfd waiting{fd_, POLLIN, 0};
    if (left.count() > 0 && retryInterrupted([&] { return poll(&waiting, 1, int(wait.count())); }) > 0) {
        char chunk[16 * 1024];
        const ssize_t got = retryInterrupted([&] { return recv(fd_, chunk, sizeof chunk, 0); });
        if (got > 0) {
            pending_.append(chunk, got);
            return true;
        }
    }
    // Latched: every later fill fails at once.
    ended_ = true;
    return false;
}

}  // namespace platform
