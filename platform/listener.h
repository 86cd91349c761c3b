#pragma once
// The class library's thread-blocking TCP server: one listening thread, a
// pool of at most 10 reused worker threads that each serve one connection at
// a time and call the accept handler on that worker; the connection is shut
// down and closed when the handler returns.
//
// What a peer can cost is bounded: a connection is read for at most
// ClientSocket::MessageTimeout from its first read, and the connections being served never take
// file descriptors that the rest of the program needs (see TcpServer).
#include "platform/clientsocket.h"

#include <sys/socket.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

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
