#pragma once
// Reading a connection that the TCP server accepted, line by line and
// within time bounds.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace platform {

// An accepted connection as the accept handler sees it.
class ClientSocket {
public:
    // A line that grows past this is cut there: the rest up to its CR LF is
    // read and dropped, so a sender without line ends cannot exhaust memory.
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    // Reading gives up after this long without a byte; the line gathered so
    // far counts as the last one.
    static constexpr std::chrono::seconds IdleTimeout{30};
    // Reading gives up this long after the first read, however steadily
    // bytes come, in the same way: a peer that trickles a byte now and then
    // would otherwise hold its worker for as long as it likes. It counts from
    // the first read, not from the accept: a handler may wait before it reads
    // (the chat waits for room to show the message), and what the peer sent
    // meanwhile must still be read.
    static constexpr std::chrono::seconds MessageTimeout{60};

    // Does not take ownership of fd: whoever accepted it closes it.
    explicit ClientSocket(int fd, std::chrono::milliseconds idleTimeout = IdleTimeout,
                          std::chrono::milliseconds messageTimeout = MessageTimeout);
    // The bytes up to the next CR LF (which is consumed). Only the pair ends
    // a line; the end of the stream, a failure or either time bound return
    // the bytes gathered so far (empty when none). A line longer than
    // maxLength is cut there and returned at once; the rest of it is dropped
    // only when the next line is asked for, so a reader that stops after a
    // cut line reads no further.
    QByteArray receiveLine(qsizetype maxLength = MaxLineLength);
    QString remoteAddress() const { return remoteAddress_; }
    QString remotePort() const { return remotePort_; }

private:
    bool fill();
    bool skipCutRest();
    int fd_;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::milliseconds messageTimeout_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // set by the first read
    QByteArray pending_;
    bool ended_ = false;
    bool cut_ = false;  // the last line returned was cut; its rest is still to be dropped
    QString remoteAddress_;
    QString remotePort_;
};

}  // namespace platform
