#pragma once
// The class library's thread-blocking TCP server: one listening thread, a
// pool of at most 10 reused worker threads that each serve one connection at
// a time and call the accept handler on that worker; the connection is shut
// down and closed when the handler returns.
#include <sys/socket.h>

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

    // Does not take ownership of fd: whoever accepted it closes it.
    explicit ClientSocket(int fd, std::chrono::milliseconds idleTimeout = IdleTimeout);
    // The bytes up to the next CR LF (which is consumed). Only the pair ends
    // a line; the end of the stream, a failure or the idle bound return the
    // bytes gathered so far (empty when none).
    QByteArray receiveLine();
    QString remoteAddress() const { return remoteAddress_; }
    QString remotePort() const { return remotePort_; }

private:
    bool fill();
    int fd_;
    std::chrono::milliseconds idleTimeout_;
    QByteArray pending_;
    bool ended_ = false;
    QString remoteAddress_;
    QString remotePort_;
};

// open(), close(), setLocalPort() and the destructor belong to the owner's
// thread; the server's own threads never call them.
class TcpServer {
public:
    static constexpr int MaxWorkers = 10;
    // As long a listen queue as the system allows. Peers write a message
    // and close without waiting for it to be read, and a connection that
    // finds the queue full on Linux is not refused: its message is held
    // back, retried for seconds and may never arrive, while the peer takes
    // it as sent.
    static constexpr int Backlog = SOMAXCONN;

    using AcceptHandler = std::function<void(ClientSocket&)>;

    TcpServer();
    // Closes the socket, cuts the connections still being read short (their
    // reading sees the end of the stream) and joins every thread.
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Runs on a worker thread; an exception thrown by it ends that worker,
    // which leaves the pool (a new one is made when needed).
    void setAcceptHandler(AcceptHandler handler);

    QString localPort() const;
    void setLocalPort(const QString& portText);  // ignored while on

    bool active() const;
    // Off -> on: creates the socket, binds 0.0.0.0 on the port, listens with
    // the backlog above and starts the listening thread. When the socket cannot
    // be created it stays off; a failed bind or listen still counts as on
    // (nothing is accepted). Does nothing while on.
    void open();
    // On -> off: ends the listening thread and closes the socket. Workers
    // that are serving a connection finish it undisturbed, then end.
    void close();

    // For tests and benchmarks.
    int workerCount() const;
    bool listening() const;
    // The idle bound of connections accepted from now on
    // (ClientSocket::IdleTimeout unless set).
    void setIdleTimeout(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
