#include "tests/support/loopback.h"
#include "tests/support/testenv.h"
#include "platform/resolver.h"
#include "platform/tcpclient.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

using platform::SocketFd;
using platform::TcpClient;

namespace {

// Accepts one connection and keeps everything it receives until the client
// ends the stream.
class RecordingPeer {
public:
    RecordingPeer() : listener_(loopback::listenOn("127.0.0.1"))
    {
        received_ = std::async(std::launch::async, [fd = listener_.get()] {
            const SocketFd connection = loopback::acceptFrom(fd);
            return loopback::readToEnd(connection.get());
        });
    }
    QString port() const { return QString::number(loopback::localPortOf(listener_.get())); }
    // Returns only once the client has closed the connection.
    QByteArray received() { return received_.get(); }
    bool closedWithin(std::chrono::seconds timeout)
    {
        return received_.wait_for(timeout) == std::future_status::ready;
    }

private:
    SocketFd listener_;
    std::future<QByteArray> received_;
};

}  // namespace

class TcpClientTest : public QObject {
    Q_OBJECT

private slots:
    void sendsEachLineWithCrLf_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArrayList{} << QByteArray();
        QTest::newRow("host name alone") << QByteArrayList{"CAIXA01"} << QByteArray("CAIXA01\r\n");
        QTest::newRow("host, lines and an empty one")
            << QByteArrayList{"CAIXA01", "ol\xe1", "", "fim"} << QByteArray("CAIXA01\r\nol\xe1\r\n\r\nfim\r\n");
        QTest::newRow("lone CR and LF unchanged") << QByteArrayList{"a\rb\nc"} << QByteArray("a\rb\nc\r\n");
    }

    void sendsEachLineWithCrLf()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, bytes);
        RecordingPeer peer;
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        client.setRemotePort(peer.port());
        QVERIFY(client.connect());
        QVERIFY(client.connected());
        for (const QByteArray& line : lines)
            client.sendLine(line);
        client.disconnect();
        QVERIFY(!client.connected());
        QVERIFY(peer.closedWithin(std::chrono::seconds(10)));
        QCOMPARE(peer.received(), bytes);
    }

    void resolvesHostNames_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("dotted address") << QByteArray("127.0.0.1");
        QTest::newRow("host name") << QByteArray("localhost");
        // Not dotted, so it goes to the resolver, which still knows it.
        QTest::newRow("begins with a digit, not dotted") << QByteArray("127.1");
    }

    void resolvesHostNames()
    {
        QFETCH(QByteArray, host);
        RecordingPeer peer;
        TcpClient client;
        client.setRemoteHost(host);
        client.setRemotePort(peer.port());
        QVERIFY(client.connect());
        client.sendLine("x");
        client.disconnect();
        QCOMPARE(peer.received(), QByteArray("x\r\n"));
    }

    void destructorDisconnects()
    {
        RecordingPeer peer;
        {
            TcpClient client;
            client.setRemoteHost("127.0.0.1");
            client.setRemotePort(peer.port());
            QVERIFY(client.connect());
            client.sendLine("last");
        }
        QVERIFY(peer.closedWithin(std::chrono::seconds(10)));
        QCOMPARE(peer.received(), QByteArray("last\r\n"));
    }

    void connectingAgainDropsTheOldConnection()
    {
        RecordingPeer first;
        RecordingPeer second;
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        client.setRemotePort(first.port());
        QVERIFY(client.connect());
        client.sendLine("one");
        client.setRemotePort(second.port());
        QVERIFY(client.connect());
        QVERIFY(first.closedWithin(std::chrono::seconds(10)));
        QCOMPARE(first.received(), QByteArray("one\r\n"));
        client.sendLine("two");
        client.disconnect();
        QCOMPARE(second.received(), QByteArray("two\r\n"));
    }

    void failsSilently_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("port");
        const QString closedPort = QString::number(loopback::freePort());
        QTest::newRow("nothing listens") << QByteArray("127.0.0.1") << closedPort;
        QTest::newRow("name beginning with a digit") << QByteArray("9caixa-nowhere") << closedPort;
        QTest::newRow("dotted but not an address") << QByteArray("10.0.0.999") << closedPort;
        QTest::newRow("empty host") << QByteArray() << closedPort;
        QTest::newRow("port 0") << QByteArray("127.0.0.1") << QString();
    }

    void failsSilently()
    {
        QFETCH(QByteArray, host);
        QFETCH(QString, port);
        TcpClient client;
        client.setRemoteHost(host);
        client.setRemotePort(port);
        QVERIFY(!client.connect());
        QVERIFY(!client.connected());
        client.sendLine("ignored");
        client.disconnect();
        QVERIFY(!client.connected());
    }

    // A peer that has gone away must neither raise nor end the program
    // (no SIGPIPE): every later write just fails.
    void writesToAClosedPeerAreIgnored()
    {
        const SocketFd listener = loopback::listenOn("127.0.0.1");
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        client.setRemotePort(QString::number(loopback::localPortOf(listener.get())));
        QVERIFY(client.connect());
        loopback::acceptFrom(listener.get());  // accepted and closed at once
        const QByteArray line(1024, 'x');
        for (int i = 0; i < 2000; ++i)
            client.sendLine(line);
        QVERIFY(client.connected());
        client.disconnect();
    }

    // A full accept queue makes the system drop the handshake, as an
    // unreachable host would: connect has to give up by itself.
    void connectGivesUpOnAPeerThatNeverAnswers()
    {
        const SocketFd listener = loopback::listenOn("127.0.0.1", 0, 0);
        const std::uint16_t port = loopback::localPortOf(listener.get());
        const SocketFd filler = loopback::connectTo(port);
        QVERIFY(filler.valid());
        if (SocketFd probe = loopback::connectNonBlocking(port); loopback::connectsWithin(probe.get(), std::chrono::seconds(1)))
            QSKIP("this network stack answers connections beyond a full accept queue");
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        client.setRemotePort(QString::number(port));
        QVERIFY(!client.connect());
        QVERIFY(!client.connected());
    }

    // A peer that accepts and never reads: once the socket's buffers are
    // full the writes wait, but only up to the send bound; after it every
    // line fails at once, silently, and the client still disconnects.
    void peerThatNeverReads()
    {
        const SocketFd listener = loopback::listenOn("127.0.0.1");
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        client.setRemotePort(QString::number(loopback::localPortOf(listener.get())));
        QVERIFY(client.connect());
        const SocketFd accepted = loopback::acceptFrom(listener.get());
        // Far more than loopback's buffers on both sides hold.
        const QByteArray line(1024 * 1024, 'x');
        for (int i = 0; i < 256; ++i)
            client.sendLine(line);
        QVERIFY(client.connected());
        client.disconnect();
        QVERIFY(!client.connected());
    }

    // Runs last: the look-ups given up on stay in the silent server's hands
    // for many minutes, taking up every look-up thread there is.
    //
    // A workstation name goes to a name server that never answers: the
    // look-up and the connect together still give up within the connect
    // bound, and a new look-up fails at once rather than pile up threads.
    // The name server is a UDP socket of this test that reads nothing; a
    // mount namespace of a thread of this test gives that thread, and the
    // look-up threads it starts, a resolv.conf that names it.
    void nameServerThatNeverAnswers()
    {
        REQUIRE_ROOT("needs root: a name server on port 53 and a mount namespace");
        const QByteArray serverAddress = "127.53." + QByteArray::number((getpid() >> 8) & 0xff) + "."
                                         + QByteArray::number(getpid() & 0xff);
        const SocketFd silent(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const sockaddr_in at = loopback::address(serverAddress.constData(), 53);
        QVERIFY(bind(silent.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0);
        QTemporaryDir dir;
        QFile conf(dir.filePath("resolv.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Without a bound of its own, one look-up would wait for 5 attempts
        // of 30 s at each of three servers: longer than the test may run.
        for (int i = 0; i < 3; ++i)
            conf.write("nameserver " + serverAddress + "\n");
        conf.write("options timeout:30 attempts:5\n");
        conf.close();

        struct Outcome {
            QString failure;
            QList<bool> connected;
        };
        Outcome outcome = std::async(std::launch::async, [&] {
                              Outcome o;
                              if (unshare(CLONE_NEWNS) != 0
                                  || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                                  || mount(conf.fileName().toLocal8Bit().constData(), "/etc/resolv.conf", nullptr,
                                           MS_BIND, nullptr) != 0) {
                                  o.failure = QString::fromLocal8Bit(strerror(errno));
                                  return o;
                              }
                              for (int i = 0; i < platform::MaxPendingLookups + 2; ++i) {
                                  TcpClient client;
                                  client.setRemoteHost("caixa-" + QByteArray::number(i) + ".tarvino.invalid");
                                  client.setRemotePort(QString::number(loopback::freePort()));
                                  o.connected << client.connect();
                              }
                              return o;
                          }).get();
        TESTENV_REQUIRE(outcome.failure.isEmpty(),
                        ("no mount namespace for the test's resolv.conf: " + outcome.failure).toLocal8Bit());
        QCOMPARE(outcome.connected, QList<bool>(platform::MaxPendingLookups + 2, false));
        // The names did go to the silent server.
        pollfd query{silent.get(), POLLIN, 0};
        QCOMPARE(poll(&query, 1, 0), 1);
    }
};

QTEST_GUILESS_MAIN(TcpClientTest)
#include "tst_tcpclient.moc"
