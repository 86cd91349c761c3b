// Memory at rest: the resident memory of a running Parlavox, its window up
// and its list of 1,000 workstations filled, against the least Qt Widgets
// program that shows one text edit. Both are real processes on the X
// server of DISPLAY, measured from /proc once their window is visible and
// a refresh of the list has had time to run.
#include "bench/chatbench.h"
#include "bench/measure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace bench;

namespace {

constexpr int SettleMs = 4000;  // longer than the chat's refresh period

struct Options {
    int stations = 1000;
    int rounds = 3;
};

Options parse(const QStringList& arguments)
{
    Options options;
    readOptions(arguments, {{"--stations", &options.stations}, {"--rounds", &options.rounds}});
    return options;
}

// Whether the process has a visible window, as xdotool finds it by the
// process id the window carries.
bool hasVisibleWindow(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished(10000);
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

long restingKiB(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        fail(program + QStringLiteral(" cannot be started"));
    QElapsedTimer waited;
    waited.start();
    while (!hasVisibleWindow(process.processId())) {
        if (process.state() == QProcess::NotRunning || waited.elapsed() > 30000)
            fail(program + QStringLiteral(" showed no window"));
        QThread::msleep(50);
    }
    QThread::msleep(SettleMs);
    const long kib = residentKiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parse(application.arguments());
    requireServer();

    progress(QStringLiteral("at rest: Parlavox with %1 workstations, and one text edit").arg(options.stations));
    const chattest::SuiteDatabase database(openChats(options.stations, QStringLiteral("EST")));
    const testenv::WindowsRoot root;
    database.writeSettings(root);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString parlavox = here.filePath(QStringLiteral("../bin/Parlavox"));
    const QString textEdit = here.filePath(QStringLiteral("bench_textedit"));

    std::vector<double> ours, anchor;
    alternate(
        options.rounds,
        [&](int) {
            // Its own row goes back to a closed chat, as after a close.
            database.run(QStringLiteral("update CONFESTACAOTARVINO set NOCHAT = 'N' where CODCONFESTACAOTARVINO = 1;"));
            ours.push_back(double(restingKiB(parlavox, {})));
            if (database.value(QStringLiteral("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1"))
                != QLatin1String("S"))
                fail(QStringLiteral("Parlavox did not reach its database"));
        },
        [&](int) { anchor.push_back(double(restingKiB(textEdit, {}))); });
    row(QStringLiteral("At rest: resident memory, window up (Parlavox: %1 workstations listed)").arg(options.stations),
        mebibytes(long(median(ours))), mebibytes(long(median(anchor))), ratio(median(ours), median(anchor)));
    note(QStringLiteral("At rest: VmRSS %1 s after the window became visible, %2 rounds each, alternating, medians; "
                        "the anchor is a Qt Widgets program showing one QTextEdit.")
             .arg(SettleMs / 1000)
             .arg(options.rounds));
    return 0;
}
