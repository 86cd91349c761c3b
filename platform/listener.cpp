#include "platform/listener.h"

#include "platform/port.h"
#include "platform/socketfd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

bool serve(int fd, const TcpServer::AcceptHandler& handler, std::chrono::milliseconds idleTimeout,
           std::chrono::milliseconds messageTimeout)
{
    try {
        ClientSocket socket(fd, idleTimeout, messageTimeout);
        if (handler)
            handler(socket);
        return true;
    } catch (...) {
        return false;
    }
}

SocketFd openSpare()
{
    return SocketFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace

// Everything the threads share. Each thread holds a reference to the State,
// so none can outlive what it touches; the server's destructor joins them
// all anyway.
//
// An idle worker waits in accept() on the listening socket itself, one at a
// time, so a connection costs no hand-over between threads. The listening
// thread only watches for a connection that no idle worker is there to take,
// and then adds a worker to the pool.
struct TcpServer::State : std::enable_shared_from_this<TcpServer::State> {
    struct Worker {
        std::thread thread;
        // Out of the pool, a running worker finishes the connection it
        // serves and ends.
        bool inPool = true;
        bool done = false;
        int connection = -1;  // the one being served, or -1 while idle
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Shared with the workers serving a connection, so that a new handler
    // never replaces one that is running.
    std::shared_ptr<const AcceptHandler> handler = std::make_shared<const AcceptHandler>();
    QString localPort;
    std::chrono::milliseconds idleTimeout = ClientSocket::IdleTimeout;
    std::chrono::milliseconds messageTimeout = ClientSocket::MessageTimeout;
    bool active = false;
    bool closing = false;
    bool accepting = false;  // a worker is inside accept() on listenFd
    // One for each connection that may be served at once, less those lent
    // to a connection and those that could not be taken back (missing).
    std::vector<SocketFd> spares;
    int missingSpares = 0;
    SocketFd listenFd;
    SocketFd wakeRead;
    SocketFd wakeWrite;
    std::thread listener;
    std::list<Worker> workers;  // list nodes stay put: each worker thread keeps a pointer to its own

    int poolSize() const
    {
        return int(std::count_if(workers.begin(), workers.end(), [](const Worker& w) { return w.inPool; }));
    }

    bool anyIdle() const
    {
        return std::any_of(workers.begin(), workers.end(),
                           [](const Worker& w) { return w.inPool && w.connection < 0; });
    }

    // A connection could wait without an idle worker to take it, and the
    // pool may still grow.
    bool needsWorker() const { return !anyIdle() && poolSize() < MaxWorkers; }

    // A spare descriptor that was lent out comes back, or is missing when
    // it could not be taken again.
    void giveBack(SocketFd spare)
    {
        if (spare.valid())
            spares.push_back(std::move(spare));
        else
            ++missingSpares;
    }

    // Whether a spare is there to be lent; a missing one is taken again
    // first, when the descriptor has become free.
    bool spareAtHand()
    {
        if (spares.empty() && missingSpares > 0) {
            if (SocketFd spare = openSpare(); spare.valid()) {
                --missingSpares;
                spares.push_back(std::move(spare));
            }
        }
        return !spares.empty();
    }

    // Only threads that marked themselves done are joined here: they no
    // longer need the mutex, so joining them under it cannot block.
    void reapDone()
    {
        workers.remove_if([](Worker& w) {
            if (!w.done)
                return false;
            w.thread.join();
            return true;
        });
    }

    void listen();
    bool addWorker(std::unique_lock<std::mutex>& lock);
    void work(Worker& self);
};

void TcpServer::State::listen()
{
    // Neither descriptor changes while this thread runs: close() joins it
    // before it lets go of them.
    pollfd waiting[2] = {{listenFd.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
    for (;;) {
        {
            // While a worker is idle it takes the next connection itself;
            // with all ten busy the connection waits in the listen queue.
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return closing || needsWorker(); });
            if (closing)
                return;
        }
        waiting[0].revents = waiting[1].revents = 0;
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waiting[1].revents != 0 || (waiting[0].revents & (POLLERR | POLLNVAL)) != 0)
            return;
        if ((waiting[0].revents & POLLIN) == 0)
            continue;
        std::unique_lock lock(mutex);
        if (closing)
            return;
        if (needsWorker() && !addWorker(lock))
            return;
    }
}

// A new worker starts idle and goes straight into accept(). False when the
// server is closing.
bool TcpServer::State::addWorker(std::unique_lock<std::mutex>& lock)
{
    reapDone();
    Worker* worker = &workers.emplace_back();
    try {
        worker->thread = std::thread([state = shared_from_this(), worker] { state->work(*worker); });
    } catch (const std::system_error&) {
        // No thread to be had for now: the connection stays queued and is
        // offered again a little later.
        workers.pop_back();
        changed.wait_for(lock, std::chrono::seconds(1), [this] { return closing; });
    }
    return !closing;
}

// The mutex is held only to read and change the pool's state: accepting,
// reading and closing a connection run outside it, so the workers never
// wait on one another. The listening thread is woken only when it has to
// watch the queue itself (the last idle worker became busy or left).
void TcpServer::State::work(Worker& self)
{
    std::unique_lock lock(mutex);
    while (self.inPool) {
        if (accepting) {
            changed.wait(lock, [&] { return !self.inPool || !accepting; });
            continue;
        }
        if (!spareAtHand()) {
            // All spares are lent or missing: the connection waits in the
            // listen queue until a descriptor is free again.
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !self.inPool; });
            continue;
        }
        SocketFd lent = std::move(spares.back());
        spares.pop_back();
        accepting = true;
        const int listening = listenFd.get();
        lock.unlock();
        lent.reset();
        SocketFd connection(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
        const int failure = errno;
        if (!connection.valid())
            lent = openSpare();
        lock.lock();
        accepting = false;
        changed.notify_all();
        if (!connection.valid()) {
            giveBack(std::move(lent));
            // close() shuts the socket down, which ends the accept(); other
            // failures (no descriptors left, say) leave the connection queued
            // and are tried again a little later.
            if (self.inPool && failure != EINTR && failure != ECONNABORTED)
                changed.wait_for(lock, std::chrono::milliseconds(100), [&self] { return !self.inPool; });
            continue;
        }
        self.connection = connection.get();
        const std::shared_ptr<const AcceptHandler> serveWith = handler;
        const std::chrono::milliseconds idle = idleTimeout;
        const std::chrono::milliseconds whole = messageTimeout;
        lock.unlock();

        const bool survived = serve(connection.get(), *serveWith, idle, whole);

        lock.lock();
        // Dropped from view before it is closed, so stop() never shuts down
        // a descriptor number that has been reused.
        self.connection = -1;
        lock.unlock();
        shutdown(connection.get(), SHUT_RDWR);
        connection.reset();
        SocketFd spare = openSpare();
        lock.lock();
        // Out of the pool, the server closed (and may have opened again
        // with spares of its own): this one is let go.
        if (self.inPool)
            giveBack(std::move(spare));
        if (!survived)
            break;
    }
    self.inPool = false;
    self.done = true;
    changed.notify_all();
}

TcpServer::TcpServer() : state_(std::make_shared<State>()) {}

TcpServer::~TcpServer()
{
    stop();
}

void TcpServer::stop()
{
    close();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        for (State::Worker& worker : state_->workers) {
            if (worker.connection >= 0)
                shutdown(worker.connection, SHUT_RDWR);
            if (worker.thread.joinable())
                threads.push_back(std::move(worker.thread));
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    std::lock_guard lock(state_->mutex);
    state_->workers.clear();
}

void TcpServer::setAcceptHandler(AcceptHandler handler)
{
    std::lock_guard lock(state_->mutex);
    state_->handler = std::make_shared<const AcceptHandler>(std::move(handler));
}

QString TcpServer::localPort() const
{
    std::lock_guard lock(state_->mutex);
    return state_->localPort;
}

void TcpServer::setLocalPort(const QString& portText)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->active)
        state_->localPort = portText;
}

bool TcpServer::active() const
{
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

void TcpServer::open()
{
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    if (state.active)
        return;
    state.reapDone();

    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        return;
    SocketFd wakeRead(wake[0]);
    SocketFd wakeWrite(wake[1]);
    SocketFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return;
    state.active = true;

    const int on = 1;
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(portFromText(state.localPort));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(socket.get(), Backlog) != 0)
        return;

    state.listenFd = std::move(socket);
    state.spares.clear();
    state.missingSpares = 0;
    for (int i = 0; i < MaxWorkers; ++i)
        state.giveBack(openSpare());
    state.wakeRead = std::move(wakeRead);
    state.wakeWrite = std::move(wakeWrite);
    try {
        state.listener = std::thread([shared = state_] { shared->listen(); });
    } catch (const std::system_error&) {
        // Like a socket that cannot listen: on, but nothing is accepted.
        state.listenFd.reset();
        state.wakeRead.reset();
        state.wakeWrite.reset();
        state.spares.clear();
    }
}

void TcpServer::close()
{
    State& state = *state_;
    std::thread listener;
    {
        std::lock_guard lock(state.mutex);
        if (!state.active)
            return;
        state.active = false;
        state.closing = true;
        listener = std::move(state.listener);
        for (State::Worker& worker : state.workers)
            worker.inPool = false;
        state.changed.notify_all();
    }
    if (state.wakeWrite.valid()) {
        const char wake = 0;
        retryInterrupted([&] { return write(state.wakeWrite.get(), &wake, 1); });
    }
    if (listener.joinable())
        listener.join();

    std::unique_lock lock(state.mutex);
    // Ends the accept() of the idle worker in it; the descriptor is let go
    // only when none is inside accept() any more, so none can pick up a
    // later socket that reuses its number.
    if (state.listenFd.valid())
        shutdown(state.listenFd.get(), SHUT_RDWR);
    state.changed.wait(lock, [&state] { return !state.accepting; });
    state.closing = false;
    state.listenFd.reset();
    state.wakeRead.reset();
    state.wakeWrite.reset();
    state.spares.clear();
    state.missingSpares = 0;
    state.reapDone();
}

int TcpServer::workerCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->poolSize();
}

bool TcpServer::listening() const
{
    std::lock_guard lock(state_->mutex);
    return state_->listenFd.valid();
}

void TcpServer::setIdleTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(state_->mutex);
    state_->idleTimeout = timeout;
}

void TcpServer::setMessageTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(state_->mutex);
    state_->messageTimeout = timeout;
}

}  // namespace platform
