#pragma once
// The class library's thread-blocking TCP server: one listening thread, a
// pool of at most 10 reused worker threads that each serve one connection at
// a time and call the accept handler on that worker; the connection is shut
// down and closed when the handler returns.
//
// What a peer can cost is bounded: a connection is read for at most
// ClientSocket::MessageTimeout, and the connections being served never take
// file descriptors that the rest of the program needs (see TcpServer).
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
    // Reading gives up this long after the connection was accepted, however
    // steadily bytes come, in the same way: a peer that trickles a byte now
    // and then would otherwise hold its worker for as long as it likes.
    static constexpr std::chrono::seconds MessageTimeout{60};

    // Does not take ownership of fd: whoever accepted it closes it. The
    // message bound counts from here.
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
    std::chrono::steady_clock::time_point deadline_;
    QByteArray pending_;
    bool ended_ = false;
    bool cut_ = false;  // the last line returned was cut; its rest is still to be dropped
    QString remoteAddress_;
    QString remotePort_;
};

// open(), close(), stop(), setLocalPort() and the destructor belong to the
// owner's thread; the server's own threads never call them.
//
// The server holds a spare descriptor for each connection its workers may
// serve at once, made when it opens. A worker lets one go just before it
// accepts and takes one again when its connection is closed, and only one
// worker waits in accept() at a time, so the connections only ever use
// descriptors that the server already held: a flood of connections cannot
// leave the rest of the program without one, under however low a limit.
// A spare that cannot be taken again (the program used the descriptor
// meanwhile) is tried again later; until then one connection fewer is
// served at once, and with none left connections wait in the listen queue.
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
    // Stops the server as stop() does.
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
    // close(), then cuts the connections still being read short (their
    // reading sees the end of the stream) and joins every thread: once it
    // returns, no accept handler runs. A handler that waits for something
    // else than its connection must have been told to give up first.
    void stop();

    // For tests and benchmarks.
    int workerCount() const;
    bool listening() const;
    // The time bounds of connections accepted from now on
    // (ClientSocket::IdleTimeout and MessageTimeout unless set).
    void setIdleTimeout(std::chrono::milliseconds timeout);
    void setMessageTimeout(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
