#pragma once
// The class library's thread-blocking TCP server: one listening thread, a
// pool of at most 10 reused worker threads that each serve one connection at
// a time and call the accept handler on that worker; the connection is shut
// down and closed when the handler returns.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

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

    explicit ClientSocket(int fd);
    // The bytes up to the next CR LF (which is consumed). Only the pair ends
    // a line; the end of the stream, a failure or the idle bound return the
    // bytes gathered so far (empty when none).
    QByteArray receiveLine();
    QString remoteAddress() const { return remoteAddress_; }
    QString remotePort() const { return remotePort_; }

private:
    bool fill();
    int fd_;
    QByteArray pending_;
    bool ended_ = false;
    QString remoteAddress_;
    QString remotePort_;
};

class TcpServer {
public:
    static constexpr int MaxWorkers = 10;
    static constexpr int Backlog = 5;

    using AcceptHandler = std::function<void(ClientSocket&)>;

    TcpServer();
    ~TcpServer();  // closes the socket and ends every thread
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Runs on a worker thread; an exception thrown by it ends that worker,
    // which leaves the pool (a new one is made when needed).
    void setAcceptHandler(AcceptHandler handler);

    QString localPort() const;
    void setLocalPort(const QString& portText);  // only while off

    bool active() const;
    // Off -> on: creates the socket, binds 0.0.0.0 on the port, listens with
    // a backlog of 5 and starts the listening thread. When the socket cannot
    // be created it stays off; a failed bind or listen still counts as on
    // (nothing is accepted).
    void open();
    void close();

    // For tests and benchmarks.
    int workerCount() const;
    bool listening() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
