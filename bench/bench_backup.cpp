// Backup: one run of Gravolin's RunBackup (the services requests, the
// verbose report read line by line into the report pane) against gbak
// driving the same services manager, on the same database and server.
#include "backup/UPrincipal.h"
#include "bench/bigdatabase.h"
#include "bench/measure.h"
#include "bench/tools.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "tests/backup/backupfixture.h"
#include "tests/support/boxwatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

using namespace bench;

namespace {

// Defaults, overridden by --rows and --rounds.
struct Options {
    int rows = 400000;
    int rounds = 5;
};

Options parse(const QStringList& arguments)
{
    Options options;
    readOptions(arguments, {{"--rows", &options.rows}, {"--rounds", &options.rounds}});
    return options;
}

// The address gbak's -se option takes.
QString servicesManager() { return testenv::serverAddress() + QStringLiteral(":service_mgr"); }

// One run: wall time in ms, the verbose report's line count, and the backup file, kept for
// deleting, sizing and restoring.
struct Timed {
    double ms = 0;
    int reportLines = 0;
    QString file;
};

// Each round's file has a name of its own: the clock is set to another
// minute for each round, as the name is the date and time.
Timed runOurs(backup::TFPrincipal& window, const QString& folder, int round)
{
    // round % 60 keeps the minute in 0..59. Example: round 3 gives 14:03, so with "yyyyMMddmmHH"
    // (minute before hour) the file is 202403050314.gbk.
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, round % 60, 0));
    platform::setFixedNow(moment);
    QElapsedTimer clock;
    clock.start();
    const bool done = window.RunBackup();
    // nsecsElapsed keeps the fraction of a millisecond.
    const double ms = clock.nsecsElapsed() / 1e6;
    const QString file = QDir(folder).filePath(moment.toString(QStringLiteral("yyyyMMddmmHH")) + ".gbk");
    // A false result or no file under the expected name stops the benchmark.
    if (!done || !QFileInfo(file).isFile())
        fail(QStringLiteral("RunBackup made no backup (%1)").arg(file));
    // The report's last line is the empty line that ended it.
    return {ms, window.Memo1->document()->blockCount() - 1, file};
}

Timed runGbak(const QString& database, const QString& folder, int round)
{
    // Named by round, so gbak's files never collide with RunBackup's date-and-time names.
    const QString file = QDir(folder).filePath(QStringLiteral("gbak-%1.gbk").arg(round));
    const QString report = QDir(folder).filePath(QStringLiteral("gbak-%1.txt").arg(round));
    // -b backs up, -v writes the verbose report, -se goes through the services manager; the report
    // path is handed to runTool.
    const ToolRun run = runTool(QStringLiteral("gbak"),
                                QStringList{QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-v"),
                                            QStringLiteral("-se"), servicesManager(), database, file}
                                    + credentials(),
                                {}, report);
    if (run.exitCode != 0 || !QFileInfo(file).isFile())
        fail(QStringLiteral("gbak -b failed: ") + run.errors);
    QFile text(report);
    text.open(QIODevice::ReadOnly);
    // Each newline ends one report line; the report is deleted once counted.
    const int lines = int(text.readAll().count('\n'));
    text.remove();
    return {run.ms, lines, file};
}

// "yes (N rows)" when gbak -c restores the file into a new database that
// holds every row of the movement table.
QString restores(const QString& file, long expectedRows)
{
    // A fresh data folder, so the restore never meets an earlier database.
    const QString target = testenv::newDataFolder(QStringLiteral("bench-restored")) + QStringLiteral("/restored.fdb");
    const ToolRun run = runTool(
        QStringLiteral("gbak"),
        QStringList{QStringLiteral("-c"), QStringLiteral("-se"), servicesManager(), file, target} + credentials());
    if (run.exitCode != 0)
        return QStringLiteral("no: ") + run.errors.simplified();
    // The rows are counted before the restored database is deleted; a count other than
    // expectedRows reports "no" with both numbers.
    const long rows = movementRows(target);
    QFile::remove(target);
    if (rows != expectedRows)
        return QStringLiteral("no: %1 of %2 rows").arg(rows).arg(expectedRows);
    return QStringLiteral("yes (%1 rows)").arg(rows);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    const Options options = parse(application.arguments());
    requireServer();

    progress(QStringLiteral("backup: generating a database of %1 rows").arg(options.rows));
    QElapsedTimer generation;
    generation.start();
    const BigDatabase database = createBigDatabase(options.rows);
    progress(QStringLiteral("backup: %1 made in %2")
                 .arg(mebibytes(database.bytes / 1024), seconds(generation.elapsed() / 1000.0)));

    const QString folder = testenv::newDataFolder(QStringLiteral("bench-backups"));
    testenv::WindowsRoot root;
    // The settings are written before the window is made, so it starts with this folder and
    // database.
    backuptest::writeServiceSettings(root);
    // No backup day: the schedule stays off, and only the runs below run.
    backuptest::Hive{QStringList{backuptest::text("BackupDir", folder), backuptest::text("Base", database.path)},
                     std::nullopt}
        .writeTo(root);
    // Watches for message boxes over all runs; any seen fail the benchmark after the rounds.
    testenv::BoxWatcher boxes;
    backup::TFPrincipal window;
    window.show();
    // Runs are timed only with the window shown.
    if (!QTest::qWaitForWindowExposed(&window))
        fail(QStringLiteral("the Gravolin window was not shown"));

    std::vector<double> ours, gbak;
    Timed lastOurs, lastGbak;
    alternate(
        options.rounds,
        [&](int round) {
            // Deleting the previous round's file keeps one backup of each kind on disk; the last
            // one stays for the size and restore rows.
            if (!lastOurs.file.isEmpty())
                QFile::remove(lastOurs.file);
            lastOurs = runOurs(window, folder, round);
            ours.push_back(lastOurs.ms);
            // Lets the window handle events left over from RunBackup before gbak is timed.
            QCoreApplication::processEvents();
        },
        [&](int round) {
            if (!lastGbak.file.isEmpty())
                QFile::remove(lastGbak.file);
            lastGbak = runGbak(database.path, folder, round);
            gbak.push_back(lastGbak.ms);
        },
        [&](int round) {
            progress(QStringLiteral("backup: round %1: RunBackup %2, gbak %3")
                         .arg(round + 1)
                         .arg(milliseconds(ours.back()), milliseconds(gbak.back())));
        });
    platform::setFixedNow(QDateTime());
    if (!boxes.boxes().isEmpty())
        fail(QStringLiteral("message boxes: ") + boxes.summary());

    const QString size = QStringLiteral("%1, %2 rows + index").arg(mebibytes(database.bytes / 1024)).arg(database.rows);
    // Medians over all rounds, with the ratio of RunBackup's to gbak's.
    row(QStringLiteral("Backup of the suite database (%1), wall").arg(size), milliseconds(median(ours)),
        milliseconds(median(gbak)), ratio(median(ours), median(gbak)));
    // Line counts come from the last round only.
    row(QStringLiteral("Backup: verbose report lines read"), QString::number(lastOurs.reportLines),
        QString::number(lastGbak.reportLines), QStringLiteral("-"));
    row(QStringLiteral("Backup file size"), mebibytes(QFileInfo(lastOurs.file).size() / 1024),
        mebibytes(QFileInfo(lastGbak.file).size() / 1024), QStringLiteral("-"));
    progress(QStringLiteral("backup: restoring both files"));
    // Both files are restored and checked against the rows the database was made with.
    row(QStringLiteral("Backup file restores with gbak -c"), restores(lastOurs.file, database.rows),
        restores(lastGbak.file, database.rows), QStringLiteral("-"));
    note(QStringLiteral("Backup: RunBackup against gbak -b -g -v -se, %1 rounds each, alternating, medians; "
                        "gbak's report goes to a file.")
             .arg(options.rounds));
    // The backups and the generated database are removed at the end.
    QFile::remove(lastOurs.file);
    QFile::remove(lastGbak.file);
    QFile::remove(database.path);
    return 0;
}
