#pragma once
// The class library's blocking TCP client: connect, send lines, disconnect.
// Failures raise nothing and are reported to no one. Every wait is bounded,
// since the window waits while it sends.
#include "platform/socketfd.h"

#include <QByteArray>
#include <QString>
#include <chrono>

namespace platform {

class TcpClient {
public:
    // The name look-up and the connect together: an unreachable peer or a
    // silent name server must not freeze the window for minutes.
    static constexpr std::chrono::milliseconds ConnectTimeout{4000};
    // All the lines sent over one connection together, from the first: a
    // peer that accepts and never reads would otherwise hold the sender as
    // long as it likes once the socket's buffers are full.
    static constexpr std::chrono::milliseconds SendTimeout{4000};

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void setRemoteHost(const QByteArray& host) { remoteHost_ = host; }
    void setRemotePort(const QString& portText) { remotePort_ = portText; }

    // A dotted IPv4 address is used unchanged; any other host (one that
    // begins with a digit included) is resolved through the system's
    // host-name resolution, and its first IPv4 address is used. A client
    // that is still connected is disconnected first.
    bool connect();
    bool connected() const { return fd_.valid(); }
    // The bytes followed by CR LF; failures are ignored. Once the send bound
    // has passed, this and every later line of the connection fail at once.
    void sendLine(const QByteArray& line);
    // Shuts the connection down both ways when connected, then closes.
    void disconnect();

private:
    QByteArray remoteHost_;
    QString remotePort_;
    SocketFd fd_;
    bool sending_ = false;  // the send bound runs from the first line
    std::chrono::steady_clock::time_point sendDeadline_;
};

}  // namespace platform
