#pragma once
// The class library's blocking TCP client: connect, send lines, disconnect.
// Failures raise nothing and are reported to no one.
#include "platform/socketfd.h"

#include <QByteArray>
#include <QString>
#include <chrono>

namespace platform {

class TcpClient {
public:
    // An unreachable peer must not freeze the window for minutes.
    static constexpr std::chrono::milliseconds ConnectTimeout{4000};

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
    // The bytes followed by CR LF in one write; failures are ignored.
    void sendLine(const QByteArray& line);
    // Shuts the connection down both ways when connected, then closes.
    void disconnect();

private:
    QByteArray remoteHost_;
    QString remotePort_;
    SocketFd fd_;
};

}  // namespace platform
