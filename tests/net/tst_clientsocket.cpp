#include "tests/support/loopback.h"
#include "platform/clientsocket.h"

#include <QtTest>

#include <sys/resource.h>

#include <atomic>
#include <thread>

using platform::ClientSocket;
using platform::SocketFd;

namespace {

constexpr qsizetype Max = ClientSocket::MaxLineLength;

// Both ends of one loopback connection.
struct Connection {
    SocketFd sender;
    SocketFd receiver;
};

Connection connectPair()
{
    const SocketFd listener = loopback::listenOn("127.0.0.1");
    Connection c;
    c.sender = loopback::connectTo(loopback::localPortOf(listener.get()));
    c.receiver = loopback::acceptFrom(listener.get());
    if (!c.sender.valid() || !c.receiver.valid())
        throw std::runtime_error("no loopback connection");
    return c;
}

QByteArray xs(qsizetype n)
{
    return QByteArray(n, 'x');
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArrayList receiveLines(ClientSocket& socket, qsizetype count)
{
    QByteArrayList lines;
    for (qsizetype i = 0; i < count; ++i)
        lines << socket.receiveLine();
    return lines;
}

}  // namespace

class ClientSocketTest : public QObject {
    Q_OBJECT

private slots:
    // chunks are written one by one with a pause between them, so a line
    // end can straddle two reads; then the sender closes. lines are the
    // results of as many receiveLine() calls.
    void receiveLine_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("nothing, then the close") << QByteArrayList{} << QByteArrayList{"", ""};
        QTest::newRow("CR LF at once") << QByteArrayList{"\r\nlater\r\n"} << QByteArrayList{"", "later", ""};
        QTest::newRow("several lines in one read") << QByteArrayList{"a\r\nb\r\nc\r\n"} << QByteArrayList{"a", "b", "c", ""};
        QTest::newRow("lone CR and LF stay") << QByteArrayList{"a\rb\nc\r\n"} << QByteArrayList{"a\rb\nc", ""};
        QTest::newRow("LF before CR is no line end") << QByteArrayList{"a\n\rb\r\n"} << QByteArrayList{"a\n\rb", ""};
        QTest::newRow("CR before the pair stays") << QByteArrayList{"a\r\r\n"} << QByteArrayList{"a\r", ""};
        QTest::newRow("pair split between reads") << QByteArrayList{"ab\r", "\ncd\r\n"} << QByteArrayList{"ab", "cd", ""};
        QTest::newRow("CR then something else across reads") << QByteArrayList{"ab\r", "c\r\n"} << QByteArrayList{"ab\rc", ""};
        QTest::newRow("no CR LF before the close") << QByteArrayList{"HOST\r\nlast"} << QByteArrayList{"HOST", "last", ""};
        QTest::newRow("close after a lone CR") << QByteArrayList{"x\r"} << QByteArrayList{"x\r", ""};
        QTest::newRow("NUL byte kept") << QByteArrayList{QByteArray("a\0b\r\n", 5)} << QByteArrayList{QByteArray("a\0b", 3), ""};
        QTest::newRow("8-bit bytes unchanged") << QByteArrayList{"\xc1gua\r\n"} << QByteArrayList{"\xc1gua", ""};
        QTest::newRow("longest line whole") << QByteArrayList{xs(Max) + "\r\nnext\r\n"} << QByteArrayList{xs(Max), "next", ""};
        QTest::newRow("longest line ending in CR")
            << QByteArrayList{xs(Max - 1) + "\r\r\nnext\r\n"} << QByteArrayList{xs(Max - 1) + "\r", "next", ""};
        QTest::newRow("longer line cut") << QByteArrayList{xs(Max + 10) + "\r\nnext\r\n"} << QByteArrayList{xs(Max), "next", ""};
        QTest::newRow("cut where a lone CR follows")
            << QByteArrayList{xs(Max) + "\rz\r\nnext\r\n"} << QByteArrayList{xs(Max), "next", ""};
        QTest::newRow("cut line's end split between reads")
            << QByteArrayList{xs(Max + 1) + "\r", "\nnext\r\n"} << QByteArrayList{xs(Max), "next", ""};
        QTest::newRow("cut line without end") << QByteArrayList{xs(3 * Max)} << QByteArrayList{xs(Max), ""};
    }

    void receiveLine()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);
        Connection c = connectPair();
        std::thread writer([&chunks, sender = std::move(c.sender)]() mutable {
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                loopback::sendAll(sender.get(), chunks[i]);
            }
        });
        ClientSocket socket(c.receiver.get());
        const QByteArrayList received = receiveLines(socket, lines.size());
        writer.join();
        QCOMPARE(received, lines);
    }

    // A sender that never ends its line costs the reader no more than the
    // longest line.
    void endlessLineKeepsMemoryBounded()
    {
        constexpr qsizetype Streamed = 512 * 1024 * 1024;
        Connection c = connectPair();
        const long before = peakResidentKilobytes();
        std::thread writer([sender = std::move(c.sender)] {
            const QByteArray block(1024 * 1024, 'x');
            for (qsizetype sent = 0; sent < Streamed; sent += block.size())
                loopback::sendAll(sender.get(), block);
            loopback::sendAll(sender.get(), "\r\ntail\r\n");
        });
        ClientSocket socket(c.receiver.get());
        const QByteArray cut = socket.receiveLine();
        const QByteArray tail = socket.receiveLine();
        writer.join();
        QCOMPARE(cut, xs(Max));
        QCOMPARE(tail, QByteArray("tail"));
        QVERIFY2(peakResidentKilobytes() - before < 64 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(peakResidentKilobytes() - before)));
    }

    // The sender keeps the connection open and says nothing more.
    void idleBoundEndsReading_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("nothing sent") << QByteArray() << QByteArrayList{"", ""};
        QTest::newRow("line without end") << QByteArray("partial") << QByteArrayList{"partial", ""};
        QTest::newRow("line, then a part") << QByteArray("line\r\npart") << QByteArrayList{"line", "part", ""};
        QTest::newRow("half a pair") << QByteArray("line\r") << QByteArrayList{"line\r", ""};
    }

    void idleBoundEndsReading()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArrayList, lines);
        Connection c = connectPair();
        QVERIFY(loopback::sendAll(c.sender.get(), sent));
        ClientSocket socket(c.receiver.get(), std::chrono::milliseconds(200));
        QCOMPARE(receiveLines(socket, lines.size()), lines);
        // Bytes that come after the bound are no longer read.
        QVERIFY(loopback::sendAll(c.sender.get(), "late\r\n"));
        QCOMPARE(socket.receiveLine(), QByteArray());
    }

    // A reader that stops after a cut line reads no further: the line comes
    // back at once, though the sender neither ends it nor falls silent for
    // long; the rest of it is dropped only when the next line is asked for.
    void cutLineComesBackAtOnce()
    {
        Connection c = connectPair();
        QVERIFY(loopback::sendAll(c.sender.get(), "HOST\r\n" + xs(100)));
        ClientSocket socket(c.receiver.get(), std::chrono::hours(1), std::chrono::hours(1));
        QCOMPARE(socket.receiveLine(), QByteArray("HOST"));
        QCOMPARE(socket.receiveLine(10), xs(10));
        QVERIFY(loopback::sendAll(c.sender.get(), "yy\r\nnext\r\n"));
        c.sender.reset();
        QCOMPARE(receiveLines(socket, 2), (QByteArrayList{"next", ""}));
    }

    // A byte now and then keeps the idle bound from ever passing; the bound
    // on the whole connection ends the reading all the same.
    void messageBoundEndsATrickle()
    {
        Connection c = connectPair();
        std::atomic<bool> stop{false};
        std::thread trickler([&stop, sender = std::move(c.sender)] {
            loopback::sendAll(sender.get(), "HOST\r\n");
            for (int i = 0; i < 1000 && !stop; ++i) {
                loopback::sendAll(sender.get(), "a");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        ClientSocket socket(c.receiver.get(), std::chrono::hours(1), std::chrono::milliseconds(300));
        const QByteArrayList lines = receiveLines(socket, 3);
        stop = true;
        trickler.join();
        QCOMPARE(lines.front(), QByteArray("HOST"));
        QVERIFY(!lines[1].isEmpty());
        QCOMPARE(lines[1], QByteArray(lines[1].size(), 'a'));
        QCOMPARE(lines[2], QByteArray());
    }

    // The bound on the whole connection counts from the first read: a
    // handler that waits longer than the bound before it reads (the chat
    // waits for room to show a message) still gets what the peer sent.
    void messageBoundCountsFromTheFirstRead()
    {
        Connection c = connectPair();
        QVERIFY(loopback::sendAll(c.sender.get(), "HOST\r\nmensagem\r\n"));
        c.sender.reset();
        ClientSocket socket(c.receiver.get(), std::chrono::hours(1), std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QCOMPARE(receiveLines(socket, 3), (QByteArrayList{"HOST", "mensagem", ""}));
    }

    void knowsThePeer()
    {
        Connection c = connectPair();
        const ClientSocket socket(c.receiver.get());
        QCOMPARE(socket.remoteAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(socket.remotePort(), QString::number(loopback::localPortOf(c.sender.get())));
    }
};

QTEST_GUILESS_MAIN(ClientSocketTest)
#include "tst_clientsocket.moc"
