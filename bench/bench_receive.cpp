// Receiving: a running chat window and concurrent senders over real TCP,
// against a bare listener that only reads the lines. The chat runs in this
// process, shown on the X server as the program shows it, so that its pane
// can be read as each line goes in; the senders and the bare listener are
// processes of their own.
#include "bench/chatbench.h"
#include "bench/measure.h"
#include "bench/messages.h"
#include "bench/panewatch.h"
#include "chat/UChat.h"
#include "platform/application.h"
#include "platform/listener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace bench;

namespace {

struct Options {
    int senders = 10;
    int messages = 200;
    int rounds = 5;
    int burstMessages = 20;  // per sender, in the round of unpaced senders
};

Options parse(const QStringList& arguments)
{
    Options options;
    readOptions(arguments, {{"--senders", &options.senders},
                            {"--messages", &options.messages},
                            {"--rounds", &options.rounds},
                            {"--burst-messages", &options.burstMessages}});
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
    const bool active = chat.window().isActiveChatWindow();
    QTest::qWait(500);
    const long residentBefore = residentKiB();

    std::vector<Round> ours, bare;
    QStringList residentByRound;
    alternate(
        options.rounds,
        [&](int) {
            ours.push_back(chatRound(chat, watch, paced));
            residentByRound << mebibytes(residentKiB());
        },
        [&](int) { bare.push_back(bareRound(paced)); },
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
