/*
 * Tests the thread-pooled TCP server over loopback. Each test opens a server on a free port,
 * connects plain client sockets through the loopback helpers, and checks what the accept handlers
 * recorded. Served gathers the handlers' view across worker threads: lines read, how many handlers
 * ran at once and which threads ran them, kept under a mutex and atomics. Listening bundles a
 * port, a Served and a server already opened with a handler that feeds it, and several tests
 * replace that handler after opening. Handlers run on worker threads, so the tests read Served and
 * the server's counters through QTRY polling.
 */
#include "tests/support/loopback.h"
#include "platform/errors.h"
#include "platform/listener.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using platform::ClientSocket;
using platform::SocketFd;
using platform::TcpServer;

namespace {

// Upper bound handed to each loopback wait for a connect or for a connection to end.
constexpr std::chrono::seconds Patience{10};

// What the accept handlers saw, across all worker threads.
class Served {
public:
    // Reads the first line, then the rest until an empty one, as the chat
    // does; the connection counts as active meanwhile.
    void read(ClientSocket& socket)
    {
        // The count is raised first and the peak after it, so maxActive_ holds the most handlers
        // inside read at once. compare_exchange_weak reloads peak when it fails, so the loop stops
        // as soon as another thread has stored a value at least as large as now.
        const int now = ++active_;
        int peak = maxActive_.load();
        while (now > peak && !maxActive_.compare_exchange_weak(peak, now)) {
        }
        QByteArrayList lines;
        // The loop ends at the first empty result, which the tests cause with a blank line, a peer
        // that closes, or an idle timeout.
        for (QByteArray line = socket.receiveLine(); !line.isEmpty(); line = socket.receiveLine()) {
            lines << line;
            // Noting the first line at once lets tests see a connection that is still being read;
            // the whole message is noted only once the loop ends.
            if (lines.size() == 1)
                note(line, {});
        }
        // A connection that ends before sending any line adds no message.
        if (!lines.isEmpty())
            note({}, lines);
        --active_;
    }

    // Empty arguments are skipped, so read can record the first line and the whole message in two
    // separate calls. Every call, even one with both arguments empty, records the calling thread.
    void note(const QByteArray& first, const QByteArrayList& whole)
    {
        std::lock_guard lock(mutex_);
        if (!first.isEmpty())
            first_ << first;
        if (!whole.isEmpty())
            messages_ << whole;
        threads_.insert(std::this_thread::get_id());
    }

    int active() const { return active_; }
    int maxActive() const { return maxActive_; }
    // Copies of their own, so no array is shared with the handlers.
    QByteArrayList firstLines() const
    {
        std::lock_guard lock(mutex_);
        QByteArrayList copy = first_;
        copy.detach();
        return copy;
    }
    QList<QByteArrayList> messages() const
    {
        std::lock_guard lock(mutex_);
        QList<QByteArrayList> copy = messages_;
        copy.detach();
        return copy;
    }
    // The number of distinct threads that ever called note, which tenAtOnceAndTheEleventhWaits
    // uses to show that workers are reused.
    std::size_t threadCount() const
    {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    // The number of handlers currently inside read; read lowers it again when its loop ends.
    std::atomic<int> active_{0};
    // Only ever rises, through the compare-exchange loop in read.
    std::atomic<int> maxActive_{0};
    // Declared mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    QByteArrayList first_;
    QList<QByteArrayList> messages_;
    // A set, so a reused worker that calls note many times counts once.
    std::set<std::thread::id> threads_;
};

// server is declared last, so it is destroyed before served, which its handler uses.
// stopWhileReading shows that destroying the server waits for running handlers.
struct Listening {
    std::uint16_t port;
    Served served;
    TcpServer server;

    // The default argument picks a free port for each object; portTaken passes in a port that
    // another socket already holds.
    explicit Listening(std::uint16_t chosen = loopback::freePort()) : port(chosen)
    {
        server.setLocalPort(QString::number(port));
        // The lambda captures this, tying the handler to this object's served.
        server.setAcceptHandler([this](ClientSocket& socket) { served.read(socket); });
        server.open();
    }

    // The connection stays open until the caller drops the returned SocketFd, which tests use to
    // keep a handler busy. If the connect fails, the SocketFd is returned invalid and nothing is
    // sent.
    SocketFd send(const QByteArray& bytes) const
    {
        SocketFd client = loopback::connectTo(port);
        if (client.valid())
            loopback::sendAll(client.get(), bytes);
        return client;
    }
};

}  // namespace

class TcpServerTest : public QObject {
    Q_OBJECT

private slots:
    void servesAMessage()
    {
        Listening l;
        QVERIFY(l.server.active());
        QVERIFY(l.server.listening());
        // No worker exists before the first connection arrives.
        QCOMPARE(l.server.workerCount(), 0);
        // The handler stops at the blank line, so the message is the two lines before it and the
        // line after it is never read.
        const SocketFd client = l.send("CAIXA01\r\nol\xe1\r\n\r\nnever read\r\n");
        // Nothing is sent back: the server just closes.
        QCOMPARE(loopback::readToEnd(client.get()), QByteArray());
        QTRY_COMPARE(l.served.messages(), (QList<QByteArrayList>{{"CAIXA01", "ol\xe1"}}));
        QCOMPARE(l.server.workerCount(), 1);
    }

    void tenAtOnceAndTheEleventhWaits()
    {
        Listening l;
        std::vector<SocketFd> clients;
        QByteArrayList names;
        // Each of the eleven clients sends only a first line and keeps its connection open, so
        // each served handler blocks waiting for the blank line.
        for (int i = 0; i < 11; ++i) {
            names << "slow" + QByteArray::number(i);
            clients.push_back(l.send(names.back() + "\r\n"));
            QVERIFY(clients.back().valid());
        }
        QTRY_COMPARE(l.served.active(), 10);
        QTRY_COMPARE(l.served.firstLines().size(), 10);
        // Waiting and checking again shows that the eleventh connection stays queued rather than
        // just being slow.
        QTest::qWait(300);
        QCOMPARE(l.served.firstLines().size(), 10);
        QCOMPARE(l.server.workerCount(), 10);

        // Finds the one name whose first line has not yet been seen, which is the queued
        // connection.
        QByteArray waiting;
        for (const QByteArray& name : names)
            if (!l.served.firstLines().contains(name))
                waiting = name;
        // Closing any served client frees its worker, which must then pick up the queued
        // connection while the peak stays at 10.
        const QByteArray finished = l.served.firstLines().first();
        clients[names.indexOf(finished)].reset();
        QTRY_VERIFY(l.served.firstLines().contains(waiting));
        QCOMPARE(l.served.maxActive(), 10);
        QCOMPARE(l.server.workerCount(), 10);

        clients.clear();
        QTRY_COMPARE(l.served.active(), 0);
        // Workers outlive their connections and stay idle.
        QCOMPARE(l.server.workerCount(), 10);

        // Later rounds reuse the same ten threads.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 10; ++i)
                clients.push_back(l.send("quick\r\n"));
            // The count of "quick" is cumulative over rounds: 10, then 20, then 30.
            QTRY_COMPARE(l.served.firstLines().count("quick"), 10 * (round + 1));
            clients.clear();
            QTRY_COMPARE(l.served.active(), 0);
        }
        QCOMPARE(l.server.workerCount(), 10);
        // Ten distinct thread ids across the 11 slow connections and 30 quick ones show that no
        // thread was added.
        QCOMPARE(l.served.threadCount(), std::size_t(10));
        QCOMPARE(l.served.maxActive(), 10);
    }

    // Peers write a message and close at once, without waiting for it to be
    // read. While all ten workers are busy, a burst of such connections must
    // wait in the listen queue whole: a connect the queue cannot hold leaves
    // the peer believing a message was handed over that never arrives.
    void burstWhileAllBusyIsKeptWhole()
    {
        Listening l;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        // Every handler blocks on the shared future, so after MaxWorkers connections all workers
        // are busy and the burst below can only wait in the listen queue.
        l.server.setAcceptHandler([&l, released](ClientSocket& socket) {
            released.wait();
            l.served.read(socket);
        });
        std::vector<SocketFd> held;
        for (int i = 0; i < TcpServer::MaxWorkers; ++i)
            held.push_back(l.send("held" + QByteArray::number(i) + "\r\n"));
        QTRY_COMPARE(l.server.workerCount(), TcpServer::MaxWorkers);

        constexpr int Burst = 40;
        QList<QByteArrayList> expected;
        for (int i = 0; i < Burst; ++i) {
            // A non-blocking connect with a bounded wait makes a full queue fail with the index in
            // the message instead of hanging the test.
            SocketFd client = loopback::connectNonBlocking(l.port);
            QVERIFY2(loopback::connectsWithin(client.get(), Patience), qPrintable(QString::number(i)));
            const QByteArrayList message{"BURST" + QByteArray::number(i), "line of " + QByteArray::number(i)};
            QVERIFY(loopback::sendAll(client.get(), message.join("\r\n") + "\r\n"));
            expected << message;
        }
        // The held peers close before release, so each held handler reads its one line and then
        // the end.
        held.clear();
        release.set_value();
        // The held peers' single-line messages count too, so 40 + MaxWorkers are expected; the
        // longer timeout lets ten workers work through all of them.
        QTRY_COMPARE_WITH_TIMEOUT(l.served.messages().size(), Burst + TcpServer::MaxWorkers, 20000);
        const QList<QByteArrayList> served = l.served.messages();
        for (const QByteArrayList& message : expected)
            QVERIFY2(served.contains(message), message.front().constData());
        QCOMPARE(l.server.workerCount(), TcpServer::MaxWorkers);
    }

    void throwingHandlerEndsItsWorker_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("standard exception") << 0;
        QTest::newRow("platform exception") << 1;
        QTest::newRow("anything else") << 2;
    }

    void throwingHandlerEndsItsWorker()
    {
        QFETCH(int, kind);
        Listening l;
        l.server.setAcceptHandler([&l, kind](ClientSocket& socket) {
            const QByteArray first = socket.receiveLine();
            l.served.note(first, {});
            // Only a first line of "throw" throws; any other line returns after being noted.
            if (first != "throw")
                return;
            switch (kind) {
            case 0:
                throw std::runtime_error("broken");
            case 1:
                throw platform::Exception("broken");
            default:
                throw 42;
            }
        });
        SocketFd client = l.send("ok\r\n");
        QVERIFY(loopback::endsWithin(client.get(), Patience));
        // A handler that returns normally keeps its worker.
        QTRY_COMPARE(l.server.workerCount(), 1);

        // The throwing handler's worker goes away, so the count falls to zero, yet the peer still
        // sees its connection end.
        client = l.send("throw\r\nmore\r\n");
        QVERIFY(loopback::endsWithin(client.get(), Patience));
        QTRY_COMPARE(l.server.workerCount(), 0);

        // A worker is made on demand again, and the first lines of all three connections are noted
        // in order.
        client = l.send("after\r\n");
        QVERIFY(loopback::endsWithin(client.get(), Patience));
        QCOMPARE(l.served.firstLines(), (QByteArrayList{"ok", "throw", "after"}));
        // The worker made for the last connection serves it and stays.
        QTRY_COMPARE(l.server.workerCount(), 1);
    }

    void handlerSeesThePeer()
    {
        Listening l;
        std::promise<QStringList> peer;
        l.server.setAcceptHandler([&peer](ClientSocket& socket) {
            peer.set_value({socket.remoteAddress(), socket.remotePort()});
        });
        // Sending nothing lets the handler return at once, which ends the connection.
        const SocketFd client = l.send({});
        QVERIFY(loopback::endsWithin(client.get(), Patience));
        // The handler's remotePort must match the port the client socket was bound to locally.
        QCOMPARE(peer.get_future().get(),
                 (QStringList{"127.0.0.1", QString::number(loopback::localPortOf(client.get()))}));
    }

    void idleConnectionIsClosed()
    {
        Listening l;
        // The client sends a first line and an unterminated "partial", then goes silent, so only
        // the 200 ms timeout can end the read.
        l.server.setIdleTimeout(std::chrono::milliseconds(200));
        const SocketFd client = l.send("HOST\r\npartial");
        QVERIFY(loopback::endsWithin(client.get(), Patience));
        // The unterminated text still arrives as the message's last line.
        QCOMPARE(l.served.messages(), (QList<QByteArrayList>{{"HOST", "partial"}}));
    }

    // Someone else holds the port: on, but nothing is ever accepted, and
    // switching on again does not try the port once more.
    void portTaken()
    {
        const std::uint16_t port = loopback::freePort();
        // The holder listens on all addresses at this port, so the server's bind fails: open
        // reports it active but not listening.
        SocketFd holder = loopback::listenOn("0.0.0.0", port);
        Listening l(port);
        QVERIFY(l.server.active());
        QVERIFY(!l.server.listening());

        // The connection lands on the holder, and accepting it there confirms that the server
        // never saw it.
        SocketFd client = loopback::connectTo(port);
        QVERIFY(client.valid());
        QVERIFY(loopback::sendAll(client.get(), "lost\r\n"));
        QVERIFY(loopback::acceptFrom(holder.get()).valid());
        client.reset();
        holder.reset();

        // The port is free by now, yet opening while already active does not bind.
        l.server.open();
        QVERIFY(l.server.active());
        QVERIFY(!l.server.listening());
        QCOMPARE(l.server.workerCount(), 0);
        QVERIFY(l.served.firstLines().isEmpty());

        // Off and on again binds afresh.
        l.server.close();
        QVERIFY(!l.server.active());
        l.server.open();
        QVERIFY(l.server.listening());
        client = loopback::connectTo(port);
        QVERIFY(loopback::sendAll(client.get(), "found\r\n"));
        QTRY_COMPARE(l.served.firstLines(), QByteArrayList{"found"});
    }

    // Switching on what is on changes nothing, and a connection being read
    // goes on undisturbed.
    void openWhileOnKeepsRunning()
    {
        Listening l;
        // "par" has no line end, so the handler stays inside read.
        SocketFd client = l.send("par");
        QTRY_COMPARE(l.served.active(), 1);
        // Changing the port and opening again while active changes nothing, as the unchanged
        // localPort shows.
        l.server.setLocalPort(QStringLiteral("1"));
        l.server.open();
        QCOMPARE(l.server.localPort(), QString::number(l.port));
        QVERIFY(l.server.listening());
        QVERIFY(loopback::sendAll(client.get(), "tial\r\n"));
        client.reset();
        // The two halves join into one line, so the connection being read was not disturbed.
        QTRY_COMPARE(l.served.messages(), (QList<QByteArrayList>{{"partial"}}));
        const SocketFd other = l.send("other\r\n");
        QTRY_COMPARE(l.served.firstLines(), (QByteArrayList{"partial", "other"}));
        // One worker served both connections in turn.
        QCOMPARE(l.server.workerCount(), 1);
    }

    void closeWhileReading()
    {
        Listening l;
        std::vector<SocketFd> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(l.send("reading" + QByteArray::number(i) + "\r\n"));
        QTRY_COMPARE(l.served.active(), 3);

        // close stops listening and reports zero workers at once, although three handlers are
        // still reading.
        l.server.close();
        QVERIFY(!l.server.active());
        QVERIFY(!l.server.listening());
        QCOMPARE(l.server.workerCount(), 0);
        // No listener is left, so a new connect fails.
        QVERIFY(!loopback::connectTo(l.port).valid());

        // The connections being read finish as usual.
        QVERIFY(loopback::sendAll(clients[0].get(), "more\r\n"));
        // Dropping the clients ends the remaining reads; a handler that was mid-read still records
        // its full message.
        clients.clear();
        QTRY_COMPARE(l.served.active(), 0);
        QTRY_VERIFY(l.served.messages().contains(QByteArrayList{"reading0", "more"}));

        l.server.open();
        QVERIFY(l.server.listening());
        const SocketFd again = l.send("again\r\n");
        QTRY_VERIFY(l.served.firstLines().contains("again"));
        // After reopening, the worker count starts again from one.
        QCOMPARE(l.server.workerCount(), 1);
    }

    // Stopping or destroying the server while peers keep their connections
    // open and silent must neither hang nor leave a handler running.
    void stopWhileReading_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stop") << false;
        QTest::newRow("destructor") << true;
    }

    void stopWhileReading()
    {
        QFETCH(bool, destroy);
        const std::uint16_t port = loopback::freePort();
        Served served;
        auto server = std::make_unique<TcpServer>();
        server->setLocalPort(QString::number(port));
        server->setAcceptHandler([&served](ClientSocket& socket) { served.read(socket); });
        server->open();
        std::vector<SocketFd> clients;
        // Twelve connections for ten workers: ten handlers block and two connections wait in the
        // queue.
        for (int i = 0; i < 12; ++i)
            clients.push_back(loopback::connectTo(port));
        for (const SocketFd& client : clients)
            QVERIFY(loopback::sendAll(client.get(), "held\r\n"));
        QTRY_COMPARE(served.active(), 10);

        // active() is checked without polling, so stop and the destructor must return only once no
        // handler is left inside read.
        if (destroy)
            server.reset();
        else
            server->stop();
        QCOMPARE(served.active(), 0);
        // Every client sees its connection end, the two queued ones included.
        for (const SocketFd& client : clients)
            QVERIFY(loopback::endsWithin(client.get(), Patience));
        QVERIFY(!loopback::connectTo(port).valid());
        // The destroy row has no server left to check.
        if (destroy)
            return;
        QVERIFY(!server->active());
        QCOMPARE(server->workerCount(), 0);
        // A stopped server can be opened again on the same port.
        server->open();
        const SocketFd again = loopback::connectTo(port);
        QVERIFY(loopback::sendAll(again.get(), "again\r\n"));
        QTRY_VERIFY(served.firstLines().contains("again"));
    }

    // With the descriptor limit lowered to just above what the process
    // holds, the connections being served use only the spare descriptors
    // the server made when it opened: all ten workers serve at once, and
    // the rest of the process still gets the descriptor it had left.
    void connectionsLeaveTheProcessItsDescriptors()
    {
        Listening l;
        constexpr int Clients = 15;
        // The client sockets are created before the limit is lowered, so connecting needs no new
        // descriptor.
        std::vector<SocketFd> clients;
        for (int i = 0; i < Clients; ++i)
            clients.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        rlimit lowered = saved;
        // The limit is set one above what the process holds, leaving exactly one free descriptor.
        lowered.rlim_cur = rlim_t(loopback::openDescriptors() + 1);
        QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
        // The guard restores the limit on every exit, a failed check included.
        const auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_NOFILE, &saved); });

        const sockaddr_in server = loopback::address("127.0.0.1", l.port);
        for (int i = 0; i < Clients; ++i) {
            QVERIFY(::connect(clients[i].get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0);
            QVERIFY(loopback::sendAll(clients[i].get(), "held" + QByteArray::number(i) + "\r\n"));
        }
        // Ten handlers run at once, although the process could open only one more descriptor.
        QTRY_COMPARE(l.served.active(), TcpServer::MaxWorkers);
        // The spare descriptor is still free: open succeeds, and the temporary SocketFd closes it
        // again straight away.
        QVERIFY(SocketFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)).valid());

        clients.clear();
        // All fifteen messages arrive, the five queued connections being accepted as workers free
        // up.
        QTRY_COMPARE(l.served.messages().size(), Clients);
        // The process still has its one descriptor after every connection has been served.
        QVERIFY(SocketFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)).valid());
    }
};

QTEST_GUILESS_MAIN(TcpServerTest)
#include "tst_tcpserver.moc"
