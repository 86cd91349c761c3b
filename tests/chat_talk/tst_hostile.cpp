// Senders that misbehave, over real connections to a real chat window: what
// the chat keeps and shows of them, and that a normal message still arrives
// afterwards.
#include "tests/chat_talk/talkfixture.h"
#include "tests/support/loopback.h"

#include "chat/UChat.h"
#include "platform/listener.h"

#include <QTest>
#include <QTextEdit>

#include <sys/resource.h>

#include <atomic>
#include <fcntl.h>
#include <set>
#include <thread>
#include <vector>

using platform::SocketFd;
using talktest::receivedHeader;

namespace {

constexpr int Patience = 30000;  // ms

// Writes to a connection on a thread of its own until the bytes run out, the
// chat cuts the connection, or stop is set; then closes it.
class Streamer {
public:
    template <typename NextChunk>
    Streamer(quint16 port, QByteArray first, NextChunk next) : connection_(loopback::connectTo(port))
    {
        thread_ = std::thread([this, first = std::move(first), next]() mutable {
            bool going = loopback::sendAll(connection_.get(), first);
            for (QByteArray chunk = next(); going && !stop_ && !chunk.isEmpty(); chunk = next())
                going = loopback::sendAll(connection_.get(), chunk);
            shutdown(connection_.get(), SHUT_WR);
        });
    }
    ~Streamer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    SocketFd connection_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Bytes of a repeated pattern, in chunks, up to a total.
auto repeated(const QByteArray& pattern, qsizetype total)
{
    return [chunk = pattern.repeated(64 * 1024 / pattern.size()), left = total]() mutable {
        if (left <= 0)
            return QByteArray();
        left -= chunk.size();
        return chunk;
    };
}

}  // namespace

class HostileTest : public talktest::WindowTest {
    Q_OBJECT

private slots:
    void hostileSenders_data();
    void hostileSenders();
    void tricklingSenders();
    void floodOfConnections();
    void lookUpFailsDuringDelivery();
    void descriptorsRunLow();

private:
    void normalMessageStillArrives();
};

void HostileTest::normalMessageStillArrives()
{
    talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\nainda aqui\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(fixture_->paneLines().endsWith("ainda aqui"), Patience);
    const QStringList lines = fixture_->paneLines();
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{receivedHeader("ANA", "CAIXA01"), "ainda aqui"}));
}

// One sender on one connection: its host-name line, then a pattern over
// and over up to a total, or until the chat cuts the connection.
void HostileTest::hostileSenders_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<qsizetype>("total");
    QTest::addColumn<QStringList>("shown");

    const QString header = receivedHeader("ANA", "CAIXA01");
    // Beyond anything the chat keeps; the sender stops there if the chat
    // kept reading.
    constexpr qsizetype Endless = 256 * 1024 * 1024;
    const qsizetype room = chat::TFChat::ReceivedTextLimit - qsizetype(sizeof "CAIXA01");  // less the host line
    const QStringList manyShort = QStringList{header} + QStringList(chat::TFChat::ReceivedLineLimit - 1, "x");
    QTest::newRow("many short lines (0.9 MB)") << QByteArray("x\r\n") << qsizetype(300000 * 3) << manyShort;
    QTest::newRow("endless stream of short lines") << QByteArray("x\r\n") << Endless << manyShort;
    // As many lines as the text bound holds, each with its line break, and
    // the line that reaches it cut there.
    const QString line(99, 'y');
    const qsizetype whole = room / (line.size() + 1);
    QTest::newRow("endless stream of long lines")
        << (line + "\r\n").toLatin1() << Endless
        << QStringList{header} + QStringList(whole, line) + QStringList{QString(room - whole * 100 - 1, 'y')};
    QTest::newRow("one endless line") << QByteArray("x") << Endless << QStringList{header, QString(room - 1, 'x')};
}

void HostileTest::hostileSenders()
{
    QFETCH(QByteArray, pattern);
    QFETCH(qsizetype, total);
    QFETCH(QStringList, shown);
    {
        const Streamer streamer(fixture_->localPort(), "CAIXA01\r\n", repeated(pattern, total));
        QTRY_VERIFY_WITH_TIMEOUT(!fixture_->paneLines().isEmpty(), Patience);
    }
    QCOMPARE(fixture_->paneLines(), shown);
    normalMessageStillArrives();
}

// Ten senders that each send a byte now and then and never fall silent for
// long hold every worker; only the bound on the whole connection ends them.
// A normal message waits in the listen queue behind them and then arrives,
// and each trickled message shows what had come of it.
void HostileTest::tricklingSenders()
{
    const quint16 port = fixture_->localPort();
    const QString header = receivedHeader("ANA", "CAIXA01");
    window_->TcpServer1.setMessageTimeout(std::chrono::milliseconds(1500));
    std::vector<std::unique_ptr<Streamer>> tricklers;
    for (int i = 0; i < platform::TcpServer::MaxWorkers; ++i)
        tricklers.push_back(std::make_unique<Streamer>(port, "CAIXA01\r\n", [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return QByteArray("a");
        }));
    QTRY_COMPARE(window_->TcpServer1.workerCount(), platform::TcpServer::MaxWorkers);
    talktest::sendRaw(port, "CAIXA01\r\nainda aqui\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(fixture_->paneLines().count(header), platform::TcpServer::MaxWorkers + 1, Patience);
    QVERIFY(fixture_->paneLines().contains("ainda aqui"));
    for (const QString& line : fixture_->paneLines())
        QVERIFY2(line == header || line == "ainda aqui" || line == QString(line.size(), 'a'), qPrintable(line.left(40)));
}

// Connections faster than the main thread shows them: every message waits,
// but never more display threads than the bound at once, and none is lost.
void HostileTest::floodOfConnections()
{
    const quint16 port = fixture_->localPort();
    constexpr int Connections = 1000;
    constexpr int Threads = 8;
    std::vector<std::thread> flooding;
    for (int t = 0; t < Threads; ++t)
        flooding.emplace_back([port, t] {
            for (int i = t; i < Connections; i += Threads) {
                const SocketFd connection = loopback::connectTo(port);
                loopback::sendAll(connection.get(), "CAIXA01\r\nflood " + QByteArray::number(i) + "\r\n");
            }
        });
    int mostAlive = 0;
    const bool allShown = QTest::qWaitFor(
        [&] {
            mostAlive = std::max(mostAlive, window_->displayThreadCount());
            return fixture_->paneLines().size() >= 2 * Connections;
        },
        60000);
    for (std::thread& thread : flooding)
        thread.join();
    QVERIFY(allShown);
    QVERIFY2(mostAlive <= chat::DisplayThreads::MaxAlive, qPrintable(QString::number(mostAlive)));
    const QStringList lines = fixture_->paneLines();
    QCOMPARE(lines.size(), 2 * Connections);
    std::set<QString> shown;
    for (int i = 0; i < lines.size(); i += 2) {
        QCOMPARE(lines[i], receivedHeader("ANA", "CAIXA01"));
        shown.insert(lines[i + 1]);
    }
    QCOMPARE(int(shown.size()), Connections);
    normalMessageStillArrives();
}

// The list is closed while the database is away: the sender cannot be
// looked up, and the message shows under the header with no user, as for a
// sender the list does not hold.
void HostileTest::lookUpFailsDuringDelivery()
{
    window_->QUsuariosLogados.close();
    talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\noi\r\n");
    QTRY_COMPARE(fixture_->paneLines(), (QStringList{receivedHeader("", "CAIXA01"), "oi"}));
}

// With the descriptor limit just above what the program holds, connections
// coming faster than they are read must not take the descriptors the rest of
// the program needs (Qt makes threads and pipes as it paints): they wait in
// the listen queue, and every message is shown.
void HostileTest::descriptorsRunLow()
{
    constexpr int Connections = 30;
    constexpr int Headroom = 8;
    // The senders' descriptors are made first, so they do not count.
    std::vector<SocketFd> senders;
    for (int i = 0; i < Connections; ++i)
        senders.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Each connection stays open and silent after its message, holding a
    // worker until the idle bound.
    window_->TcpServer1.setIdleTimeout(std::chrono::milliseconds(1000));

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(loopback::openDescriptors() + Headroom);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_NOFILE, &saved); });

    const sockaddr_in chat = loopback::address("127.0.0.1", fixture_->localPort());
    for (int i = 0; i < Connections; ++i) {
        QVERIFY(::connect(senders[i].get(), reinterpret_cast<const sockaddr*>(&chat), sizeof chat) == 0);
        QVERIFY(loopback::sendAll(senders[i].get(), "CAIXA01\r\nfd " + QByteArray::number(i) + "\r\n"));
    }
    int starved = 0;
    const bool allShown = QTest::qWaitFor(
        [&] {
            const SocketFd probe(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            starved += !probe.valid();
            return fixture_->paneLines().size() >= 2 * Connections;
        },
        60000);
    QVERIFY(allShown);
    QCOMPARE(starved, 0);
    std::set<QString> shown;
    const QStringList lines = fixture_->paneLines();
    for (int i = 1; i < lines.size(); i += 2)
        shown.insert(lines[i]);
    QCOMPARE(int(shown.size()), Connections);

    senders.clear();
    restore.dismiss();
    setrlimit(RLIMIT_NOFILE, &saved);
    normalMessageStillArrives();
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
