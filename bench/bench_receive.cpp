// Receiving: a running chat window and concurrent senders over real TCP,
// against a bare listener that only reads the lines. The chat runs in this
// process, shown on the X server as the program shows it, so that its pane
// can be read as each line goes in; the senders and the bare listener are
// processes of their own.
#include "bench/barepane.h"
#include "bench/chatbench.h"
#include "bench/mainthreadwatch.h"
#include "bench/measure.h"
#include "bench/messages.h"
#include "bench/panewatch.h"
#include "chat/UChat.h"
#include "chat/headers.h"
#include "platform/application.h"
#include "platform/listener.h"
#include "platform/socketfd.h"
#include "tests/support/loopback.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

using namespace bench;

namespace {

struct Options {
    int senders = 10;
    int messages = 200;
    int rounds = 5;
    int burstMessages = 20;  // per sender, in the round of unpaced senders
    int streamMiB = 30;      // what a hostile stream tries to send
    int streams = 40;        // hostile streams at once
};

Options parse(const QStringList& arguments)
{
    Options options;
    readOptions(arguments, {{"--senders", &options.senders},
                            {"--messages", &options.messages},
                            {"--rounds", &options.rounds},
                            {"--burst-messages", &options.burstMessages},
                            {"--stream-mib", &options.streamMiB},
                            {"--streams", &options.streams}});
    return options;
}

// One load: so many senders, each sending so many messages. Paced senders
// wait after each message until the receiver has closed the connection,
// so that no more connections are pending than there are senders; unpaced
// ones write and close at once, as the chat's own sending does.
struct Load {
    int senders = 0;
    int messages = 0;
    bool paced = true;
    long total() const { return long(senders) * messages; }
};

QString tool(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

// The "KEY a=1 b=2" line of a helper program.
QHash<QString, qint64> fields(const QByteArray& output, const QByteArray& key)
{
    QHash<QString, qint64> values;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith(key + ' '))
            continue;
        for (const QByteArray& pair : line.mid(key.size() + 1).split(' ')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                values.insert(QString::fromLatin1(pair.left(equals)), pair.mid(equals + 1).toLongLong());
        }
    }
    return values;
}

void startSenders(QProcess& process, quint16 port, const Load& load)
{
    process.start(tool(QStringLiteral("bench_senders")),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--senders"),
                   QString::number(load.senders), QStringLiteral("--messages"), QString::number(load.messages),
                   QStringLiteral("--paced"), load.paced ? QStringLiteral("1") : QStringLiteral("0")});
    if (!process.waitForStarted())
        fail(QStringLiteral("bench_senders cannot be started"));
}

struct Round {
    double perSecond = 0;      // over the time messages were coming in
    double closeToLastMs = 0;  // the last sender's close to the last message in
    long whole = 0;
    long slowConnects = 0;
    int peakThreads = 0;
};

// busy: the time over which the messages came in, less gaps of no message;
// last: when the last one was in.
Round measured(const QHash<QString, qint64>& senders, long whole, qint64 busy, qint64 last, int peakThreads)
{
    if (senders.isEmpty())
        fail(QStringLiteral("the senders reported nothing"));
    Round round;
    round.whole = whole;
    round.slowConnects = senders.value(QStringLiteral("slow_connects"));
    round.peakThreads = peakThreads;
    round.perSecond = busy > 0 ? (whole - 1) / (busy / 1e9) : 0;
    // A paced sender closes only after the receiver did, so a receiver
    // that keeps up has every message in before the last close.
    round.closeToLastMs = std::max<qint64>(0, last - senders.value(QStringLiteral("last_close_ns"))) / 1e6;
    return round;
}

Round chatRound(ChatBench& chat, PaneWatch& watch, const Load& load)
{
    watch.reset();
    QProcess senders;
    int peakThreads = threadCount();
    startSenders(senders, chat.port(), load);

    // The event loop runs the deliveries. It stops once every message is in
    // the pane, or when nothing has changed in it for 5 s after the senders
    // ended (a message lost on the way).
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer total;
    total.start();
    std::int64_t sendersEndedNs = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        peakThreads = std::max(peakThreads, threadCount());
        if (senders.state() != QProcess::NotRunning) {
            if (total.elapsed() > 300000)
                fail(QStringLiteral("the senders did not end within 5 minutes"));
            return;
        }
        if (sendersEndedNs == 0)
            sendersEndedNs = monotonicNs();
        const bool allIn = watch.whole() + watch.broken() + watch.duplicates() >= load.total();
        const bool quiet = monotonicNs() - std::max(watch.lastChangeNs(), sendersEndedNs) > 5000000000LL;
        if (allIn || quiet)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    poll.stop();
    const Round round = measured(fields(senders.readAllStandardOutput(), "SENDERS"), watch.whole(), watch.wholeBusyNs(),
                                 watch.lastWholeNs(), peakThreads);
    // The display threads end once the main thread has taken their lines.
    QTest::qWait(300);
    chat.requireNoBoxes();
    return round;
}

Round bareRound(const Load& load)
{
    const quint16 port = freePort();
    QProcess listener;
    listener.start(tool(QStringLiteral("bench_listener")),
                   {QStringLiteral("--port"), QString::number(port), QStringLiteral("--expect"),
                    QString::number(load.total()), QStringLiteral("--idle-ms"), QStringLiteral("5000"),
                    QStringLiteral("--backlog"), QString::number(platform::TcpServer::Backlog)});
    if (!listener.waitForStarted() || !listener.waitForReadyRead(10000) || !listener.readLine().startsWith("READY"))
        fail(QStringLiteral("bench_listener does not listen: ")
             + QString::fromLocal8Bit(listener.readAllStandardError()));
    QProcess senders;
    startSenders(senders, port, load);
    int peakThreads = 0;
    while (!senders.waitForFinished(2))
        peakThreads = std::max(peakThreads, threadCount(listener.processId()));
    listener.waitForFinished(-1);
    const QHash<QString, qint64> read = fields(listener.readAllStandardOutput(), "LISTENER");
    if (read.isEmpty())
        fail(QStringLiteral("the bare listener reported nothing"));
    return measured(fields(senders.readAllStandardOutput(), "SENDERS"), long(read.value(QStringLiteral("whole"))),
                    read.value(QStringLiteral("busy_ns")), read.value(QStringLiteral("last_ns")), peakThreads);
}

// ---------------------------------------------------------------- the bare pane

// The same messages as a paced round's, shown by the bare pane: the toolkit's
// own rate for one insertion and one view update per message.
double barePaneRate(BarePane& pane, const Load& load)
{
    pane.clear();
    std::vector<QStringList> messages;
    for (int m = 0; m < load.messages; ++m) {
        for (int s = 1; s <= load.senders; ++s) {
            QStringList lines{chat::receivedHeader(QString::fromStdString(wire::senderUser(s)),
                                                   QStringLiteral("12:00:00"),
                                                   QString::fromStdString(wire::senderHost(s)))};
            for (int l = 1; l <= wire::LinesPerMessage; ++l)
                lines << QString::fromStdString(wire::line(s, m, l));
            messages.push_back(lines);
        }
    }
    const std::int64_t start = monotonicNs();
    for (const QStringList& message : messages)
        pane.append(message);
    const std::int64_t elapsed = monotonicNs() - start;
    return elapsed > 0 ? messages.size() / (elapsed / 1e9) : 0;
}

// ---------------------------------------------------------------- hostile senders

// The largest message the chat keeps whole: as many lines as it takes, each
// with as many characters as the text bound leaves them.
QByteArrayList maximalLines()
{
    const QByteArray host = QByteArray::fromStdString(wire::senderHost(1));
    const qsizetype lines = chat::TFChat::ReceivedLineLimit - 1;
    const qsizetype width = (chat::TFChat::ReceivedTextLimit - host.size() - 1) / lines - 1;
    QByteArrayList all{host};
    for (qsizetype i = 0; i < lines; ++i) {
        const QByteArray number = QByteArray::number(i);
        all << number + QByteArray(width - number.size(), 'm');
    }
    return all;
}

// One connection that tries to send the host line and then short lines up
// to so many bytes; it ends where the chat cuts it.
void streamShortLines(quint16 port, qsizetype bytes)
{
    const platform::SocketFd fd = loopback::connectTo(port);
    if (!fd.valid() || !loopback::sendAll(fd.get(), QByteArray::fromStdString(wire::senderHost(1)) + "\r\n"))
        return;
    const QByteArray chunk = QByteArray("x\r\n").repeated(20000);
    for (qsizetype sent = 0; sent < bytes; sent += chunk.size())
        if (!loopback::sendAll(fd.get(), chunk))
            return;
}

// The peak of resident memory is counted afresh from here.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Hostile {
    double holdMs = 0;  // the longest the main thread was held
    long startKiB = 0;  // resident memory as the round began
    long peakKiB = 0;   // and at its highest
};

// Runs the senders (on threads of their own) against the chat and lets its
// event loop run until they have ended and the pane has been quiet for a
// while.
Hostile hostileRound(ChatBench& chat, PaneWatch& paneWatch, MainThreadWatch& holds,
                     const std::function<void()>& senders)
{
    paneWatch.reset();
    QTest::qWait(300);
    resetPeakResident();
    const long startKiB = residentKiB();
    holds.reset();
    std::atomic<bool> done{false};
    std::thread sending([&] {
        senders();
        done = true;
    });
    const bool settled = QTest::qWaitFor(
        [&] {
            return done && paneWatch.lastChangeNs() > 0 && monotonicNs() - paneWatch.lastChangeNs() > 500000000LL;
        },
        300000);
    sending.join();
    if (!settled)
        fail(QStringLiteral("a hostile round did not settle within 5 minutes"));
    Hostile round{holds.longestHoldMs(), startKiB, peakResidentKiB()};
    QTest::qWait(300);
    chat.requireNoBoxes();
    return round;
}

template <typename Get> std::vector<double> each(const std::vector<Round>& rounds, Get get)
{
    std::vector<double> values;
    for (const Round& round : rounds)
        values.push_back(double(get(round)));
    return values;
}

long sum(const std::vector<Round>& rounds, long Round::*field)
{
    long total = 0;
    for (const Round& round : rounds)
        total += round.*field;
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    const Options options = parse(application.arguments());
    requireServer();
    const Load paced{options.senders, options.messages, true};
    const Load burst{options.senders, options.burstMessages, false};

    progress(QStringLiteral("receiving: %1 senders x %2 messages, %3 rounds")
                 .arg(options.senders)
                 .arg(options.messages)
                 .arg(options.rounds));
    // The senders' stations are in the list, with their users.
    QString stations = openChats(1, QString());
    for (int s = 1; s <= options.senders; ++s)
        stations += chattest::stationRow(s + 1, QString::fromStdString(wire::senderHost(s)), QStringLiteral("S"))
                    + chattest::loggedUser(s + 1, QString::fromStdString(wire::senderUser(s)), s + 1);
    ChatBench chat(stations);
    PaneWatch watch(chat.window().memRecv->document());
    BarePane barePane;
    MainThreadWatch holds;
    chat.window().activateWindow();
    QTest::qWait(500);
    const bool active = chat.window().isActiveChatWindow();
    QTest::qWait(500);
    const long residentBefore = residentKiB();

    std::vector<Round> ours, bare;
    std::vector<double> barePaneRates;
    QStringList residentByRound;
    alternate(
        options.rounds,
        [&](int) {
            ours.push_back(chatRound(chat, watch, paced));
            residentByRound << mebibytes(residentKiB());
        },
        [&](int) {
            bare.push_back(bareRound(paced));
            barePaneRates.push_back(barePaneRate(barePane, paced));
        },
        [&](int round) {
            progress(QStringLiteral("receiving: round %1: chat %2 (%3 whole), bare %4 (%5 whole)")
                         .arg(round + 1)
                         .arg(perSecond(ours.back().perSecond))
                         .arg(ours.back().whole)
                         .arg(perSecond(bare.back().perSecond))
                         .arg(bare.back().whole));
        });
    QTest::qWait(1000);
    const long residentAfter = residentKiB();
    const long residentPeak = peakResidentKiB();

    progress(QStringLiteral("receiving: unpaced senders, %1 x %2").arg(burst.senders).arg(burst.messages));
    const Round oursBurst = chatRound(chat, watch, burst);
    const Round bareBurst = bareRound(burst);
    if (watch.otherEdits() > 0)
        fail(QStringLiteral("the pane changed in %1 other ways than lines added at its end").arg(watch.otherEdits()));

    // Hostile senders: one maximal message, one connection that tries to
    // stream short lines, and many such at once; the bare pane takes the
    // same maximal message, and what the chat keeps of a stream.
    progress(QStringLiteral("receiving: hostile senders, %1 rounds").arg(options.rounds));
    const QByteArrayList maximal = maximalLines();
    const QByteArray maximalBytes = maximal.join("\r\n") + "\r\n";
    const qsizetype streamBytes = qsizetype(options.streamMiB) * 1024 * 1024;
    const quint16 port = chat.port();
    QStringList maximalShown{chat::receivedHeader(QString::fromStdString(wire::senderUser(1)),
                                                  QStringLiteral("12:00:00"), QString::fromLatin1(maximal.front()))};
    for (qsizetype i = 1; i < maximal.size(); ++i)
        maximalShown << QString::fromLatin1(maximal[i]);
    const QStringList streamShown
        = QStringList{maximalShown.front()} + QStringList(chat::TFChat::ReceivedLineLimit - 1, QStringLiteral("x"));
    const auto timedAppend = [&barePane](const QStringList& lines) {
        const std::int64_t start = monotonicNs();
        barePane.append(lines);
        return (monotonicNs() - start) / 1e6;
    };
    const long residentBeforeHostile = residentKiB();
    std::vector<Hostile> oursMaximal, oursStream, oursStreams;
    std::vector<double> bareMaximal, bareStream;
    alternate(
        options.rounds,
        [&](int) {
            oursMaximal.push_back(hostileRound(chat, watch, holds, [&] {
                const platform::SocketFd fd = loopback::connectTo(port);
                loopback::sendAll(fd.get(), maximalBytes);
            }));
            oursStream.push_back(hostileRound(chat, watch, holds, [&] { streamShortLines(port, streamBytes); }));
            oursStreams.push_back(hostileRound(chat, watch, holds, [&] {
                std::vector<std::thread> streams;
                for (int i = 0; i < options.streams; ++i)
                    streams.emplace_back(streamShortLines, port, streamBytes);
                for (std::thread& stream : streams)
                    stream.join();
            }));
        },
        [&](int) {
            bareMaximal.push_back(timedAppend(maximalShown));
            bareStream.push_back(timedAppend(streamShown));
        });
    QTest::qWait(1000);
    const long residentAfterHostile = residentKiB();
    const auto holdsOf = [](const std::vector<Hostile>& rounds) {
        std::vector<double> values;
        for (const Hostile& round : rounds)
            values.push_back(round.holdMs);
        return values;
    };
    // The highest peak, and the most a round rose above its start: freed
    // memory the allocator keeps makes later rounds start higher.
    const auto peakOf = [](const std::vector<Hostile>& rounds) {
        long peak = 0;
        long rise = 0;
        for (const Hostile& round : rounds) {
            peak = std::max(peak, round.peakKiB);
            rise = std::max(rise, round.peakKiB - round.startKiB);
        }
        return QStringLiteral("%1 (+%2)").arg(mebibytes(peak), mebibytes(rise));
    };

    const long total = paced.total() * options.rounds;
    const auto ofTotal = [total](long whole) { return QStringLiteral("%1 of %2").arg(whole).arg(total); };
    const double oursRate = median(each(ours, [](const Round& r) { return r.perSecond; }));
    const double bareRate = median(each(bare, [](const Round& r) { return r.perSecond; }));
    const double oursLag = median(each(ours, [](const Round& r) { return r.closeToLastMs; }));
    const double bareLag = median(each(bare, [](const Round& r) { return r.closeToLastMs; }));
    row(QStringLiteral("Receiving: messages shown (bare: read) per second, %1 senders x %2, paced")
            .arg(paced.senders)
            .arg(paced.messages),
        perSecond(oursRate), perSecond(bareRate), ratio(oursRate, bareRate));
    const double barePaneRateMedian = median(barePaneRates);
    row(QStringLiteral("Receiving: messages shown per second, ours vs a bare Qt text pane (one insertion and one "
                       "view update per message, no sockets)"),
        perSecond(oursRate), perSecond(barePaneRateMedian), ratio(oursRate, barePaneRateMedian));
    row(QStringLiteral("Receiving: last sender's close to the last message shown (bare: read)"), milliseconds(oursLag),
        milliseconds(bareLag), ratio(oursLag, bareLag));
    row(QStringLiteral("Receiving: messages whole and in one block"), ofTotal(sum(ours, &Round::whole)),
        ofTotal(sum(bare, &Round::whole)), QStringLiteral("-"));
    row(QStringLiteral("Receiving: most threads at once"),
        QString::number(maximum(each(ours, [](const Round& r) { return r.peakThreads; }))),
        QString::number(maximum(each(bare, [](const Round& r) { return r.peakThreads; }))), QStringLiteral("-"));
    row(QStringLiteral("Receiving: resident memory before / after %1 messages (peak)").arg(total),
        QStringLiteral("%1 / %2 (%3)")
            .arg(mebibytes(residentBefore), mebibytes(residentAfter), mebibytes(residentPeak)),
        QStringLiteral("-"), QStringLiteral("-"));
    row(QStringLiteral("Receiving, unpaced (%1 x %2): messages whole and in one block")
            .arg(burst.senders)
            .arg(burst.messages),
        QStringLiteral("%1 of %2").arg(oursBurst.whole).arg(burst.total()),
        QStringLiteral("%1 of %2").arg(bareBurst.whole).arg(burst.total()), QStringLiteral("-"));
    row(QStringLiteral("Receiving, unpaced: connects that waited >= 0.5 s (listen queue full)"),
        QString::number(oursBurst.slowConnects), QString::number(bareBurst.slowConnects), QStringLiteral("-"));
    const double oursMaximalHold = median(holdsOf(oursMaximal));
    const double bareMaximalHold = median(bareMaximal);
    row(QStringLiteral("Hostile: longest main-thread hold, one maximal message (%1 lines, %2 characters) vs the bare "
                       "pane taking it")
            .arg(maximal.size())
            .arg(maximalBytes.size() - maximal.size()),
        milliseconds(oursMaximalHold), milliseconds(bareMaximalHold), ratio(oursMaximalHold, bareMaximalHold));
    const double oursStreamHold = median(holdsOf(oursStream));
    const double bareStreamHold = median(bareStream);
    row(QStringLiteral("Hostile: longest main-thread hold, one connection streaming %1 MiB of short lines vs the bare "
                       "pane taking what the chat keeps of it")
            .arg(options.streamMiB),
        milliseconds(oursStreamHold), milliseconds(bareStreamHold), ratio(oursStreamHold, bareStreamHold));
    row(QStringLiteral("Hostile: longest main-thread hold, %1 such connections at once").arg(options.streams),
        milliseconds(median(holdsOf(oursStreams))), QStringLiteral("-"), QStringLiteral("-"));
    row(QStringLiteral("Hostile: peak resident memory (most rise within a round) during one maximal message / one "
                       "stream / %1 streams")
            .arg(options.streams),
        QStringLiteral("%1 / %2 / %3").arg(peakOf(oursMaximal), peakOf(oursStream), peakOf(oursStreams)),
        QStringLiteral("-"), QStringLiteral("-"));
    row(QStringLiteral("Hostile: resident memory before / after the hostile rounds"),
        QStringLiteral("%1 / %2").arg(mebibytes(residentBeforeHostile), mebibytes(residentAfterHostile)),
        QStringLiteral("-"), QStringLiteral("-"));
    note(QStringLiteral(
             "Hostile: %1 rounds, alternating with the bare pane, medians of each round's longest main-thread hold "
             "(the longest gap between two ticks of a 1 ms timer on the main thread, less the interval); the peak "
             "of resident memory is counted afresh at each round (clear_refs), and the table gives the highest. "
             "The bare pane is a QTextEdit shown on the same X server, with the chat pane's bound, taking each "
             "message as one insertion and then the chat's view update (repaint, select all, two focus moves).")
             .arg(options.rounds));
    note(QStringLiteral(
             "Receiving: the chat window runs in the benchmark's process, shown on Xvfb (%1), and its pane "
             "is read line by line as lines go in; %2 rounds, alternating, medians. A rate is messages over the "
             "time from the first to the last message in, less gaps of over 100 ms with none (a sender "
             "waiting a second for the kernel to retry its connect). Paced senders wait for the receiver to close "
             "before the next "
             "message; paced connects that waited >= 0.5 s: chat %3, bare %4. Both listen with a backlog of "
             "%6. The chat's resident memory after each paced round: %5.")
             .arg(active ? QStringLiteral("the active window") : QStringLiteral("not the active window, so it flashes"))
             .arg(options.rounds)
             .arg(sum(ours, &Round::slowConnects))
             .arg(sum(bare, &Round::slowConnects))
             .arg(residentByRound.join(QStringLiteral(", ")))
             .arg(platform::TcpServer::Backlog));
    return 0;
}
