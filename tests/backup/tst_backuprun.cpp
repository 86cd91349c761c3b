// Backup runs against the real server: the file they write, the report and
// status lines they show, and how each kind of failure shows.
#include "backup/UPrincipal.h"
#include "platform/application.h"
#include "tests/backup/backupfixture.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/fixedclock.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QElapsedTimer>
#include <QtTest>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using backup::TFPrincipal;
using backuptest::backupPlan;
using backuptest::countStatusLines;
using backuptest::dword;
using backuptest::statusLines;
using backuptest::text;

namespace {

// Status lines are counted by these prefixes; each failed run adds one line starting with Failed.
const QString Started = "Backup Iniciado às";
const QString Finished = "Backup Finalizado às";
const QString Failed = "Backup falhou às";
// Put in Memo1 before every run, so a test can tell whether the run cleared the report.
const QString EarlierReport = "report of an earlier run";
// Written as the password for the login-refused row; the pane must never show it.
const QString NotThePassword = "not-the-password";

// What the server address and the password in the settings file are.
enum class Connection { Server, ClosedPort, WrongPassword, NoAddress, NoSettingsFile };

// Only plain file names, without subfolders; QDir gives an empty list for a folder that was never
// made, so a run that made nothing reads as empty.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

}  // namespace

// Lets Connection be a QtTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Connection)

class BackupRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scheduledRunWritesARestorableBackup_data();
    void scheduledRunWritesARestorableBackup();
    void failedRuns_data();
    void failedRuns();
    void backupTheServerCannotFinish_data();
    void backupTheServerCannotFinish();
    void connectionLostAtTheStart();
    void connectionLostWhileTheReportIsRead();
    void serverStoppedPartWay();
    void stalledServer_data();
    void stalledServer();

private:
    // A window started on Tuesday at 14:07:09 with 14:00 scheduled.
    std::unique_ptr<TFPrincipal> startWindow(const QStringList& values, Connection connection = Connection::Server);
    // Writes the settings with the given address and the server's real password.
    std::unique_ptr<TFPrincipal> startWindow(const QStringList& values, const QString& address);
    // Writes the 14:00 plan with the values, makes the window and puts EarlierReport in its
    // report.
    std::unique_ptr<TFPrincipal> openWindow(const QStringList& values);

    QString database_;
    std::unique_ptr<QTemporaryDir> folder_;
    // A fresh root for each test, holding the settings file and the plan.
    std::unique_ptr<testenv::WindowsRoot> root_;
    // Optional so that init can emplace a fresh clock and cleanup can drop it; it is fixed at
    // 14:07 on 5 March 2024, which is why every file here is 202403050714.gbk.
    std::optional<testenv::FixedClock> clock_;
};

void BackupRun::initTestCase()
{
    // The suite database is made once and shared by all tests, and only when a server can be
    // reached.
    if (testenv::serverAvailable())
        database_ = backuptest::createSuiteDatabase();
}

void BackupRun::init()
{
    REQUIRE_SERVER();
    // Each test gets its own empty folder to write backups into.
    folder_ = backuptest::passableTemporaryDir();
    root_ = std::make_unique<testenv::WindowsRoot>();
    clock_.emplace(backuptest::tuesdayAt(14, 7, 9));
}

void BackupRun::cleanup()
{
    root_.reset();
    folder_.reset();
    clock_.reset();
}

std::unique_ptr<TFPrincipal> BackupRun::startWindow(const QStringList& values, Connection connection)
{
    const QString password = testenv::serverPassword();
    // Server and ClosedPort write the settings through the address overload; WrongPassword and
    // NoAddress write them here; NoSettingsFile writes none, so the window starts without a
    // settings file.
    switch (connection) {
    case Connection::Server:
        return startWindow(values, testenv::serverAddress());
    case Connection::ClosedPort:
        // A port nothing listens on, so the attach is refused.
        return startWindow(values, QString("127.0.0.1/%1").arg(backuptest::closedPort()));
    case Connection::WrongPassword:
        backuptest::writeServiceSettings(*root_, testenv::serverAddress(), NotThePassword);
        break;
    case Connection::NoAddress:
        backuptest::writeServiceSettings(*root_, QString(), password);
        break;
    case Connection::NoSettingsFile:
        break;
    }
    return openWindow(values);
}

std::unique_ptr<TFPrincipal> BackupRun::startWindow(const QStringList& values, const QString& address)
{
    backuptest::writeServiceSettings(*root_, address, testenv::serverPassword());
    return openWindow(values);
}

std::unique_ptr<TFPrincipal> BackupRun::openWindow(const QStringList& values)
{
    // Hour 14 is the only scheduled hour, and the clock's 14:07 falls in it.
    backupPlan({14}, values).writeTo(*root_);
    auto window = std::make_unique<TFPrincipal>();
    window->Memo1->setPlainText(EarlierReport);
    return window;
}

void BackupRun::scheduledRunWritesARestorableBackup_data()
{
    QTest::addColumn<QString>("subfolder");
    // The second row ends in a separator, so the file path holds "//"; the run must still make the
    // folder and write the file.
    QTest::newRow("folder made with its parents") << "backups/gravolin";
    QTest::newRow("folder ending in a separator") << "backups/";
}

void BackupRun::scheduledRunWritesARestorableBackup()
{
    QFETCH(QString, subfolder);
    const QString backupDir = folder_->path() + "/" + subfolder;
    testenv::BoxWatcher boxes;
    auto window = startWindow({text("BackupDir", backupDir), text("Base", database_)});
    QVERIFY(window->Timer.isActive());

    // One tick, called directly rather than by the timer; the backup has run to its end when the
    // call returns.
    window->TimerTimer();

    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    // A good run marks the slot done, keeps the timer running and leaves no backup active.
    QVERIFY(window->HourSlots[14].Done);
    QVERIFY(window->Timer.isActive());
    QVERIFY(!window->Backup.active());

    // minutes before hours: 14:07 on 5 March 2024
    QCOMPARE(filesIn(backupDir), QStringList{"202403050714.gbk"});
    const QString file = QDir(backupDir).filePath("202403050714.gbk");
    QVERIFY(QFileInfo(file).size() > 0);
    // The backup is restored and its table text compared with the source; the accented names show
    // that text survives the round trip.
    const QString restored = backuptest::restore(file);
    const QString original = backuptest::tableContents(database_);
    QVERIFY(original.contains("ESCRITÓRIO") && original.contains("JOÃO"));
    QCOMPARE(backuptest::tableContents(restored), original);

    const auto lines = statusLines(window->reStatus);
    // The startup line, then the start and finish lines, all stamped 14:07:09 by the fixed clock;
    // the two run lines are green at 10 points.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text, QString("Gravolin inicializado às 14:07:09 horas"));
    QCOMPARE(lines[1].text, QString("Backup Iniciado às 14:07:09 horas"));
    QCOMPARE(lines[2].text, QString("Backup Finalizado às 14:07:09 horas"));
    for (int i : {1, 2}) {
        QCOMPARE(lines[i].color, QColor(0, 128, 0));
        QCOMPARE(lines[i].pointSize, 10.0);
    }

    // The server's verbose report, line by line, with the empty line that
    // ended it.
    const QStringList report = backuptest::memoLines(window->Memo1);
    // The report replaced the earlier text and holds more than 20 lines.
    QVERIFY(report.size() > 20);
    QVERIFY2(report.first().startsWith("gbak:readied database " + database_), qPrintable(report.first()));
    QVERIFY(!report.contains(EarlierReport));
    QVERIFY(!report.filter(QRegularExpression("^gbak:\\s*writing data for table CONFESTACAOTARVINO")).isEmpty());
    QVERIFY2(report[report.size() - 2].startsWith("gbak:closing file, committing, and finishing"),
             qPrintable(report[report.size() - 2]));
    // The report ends with the empty line that closed it, right after gbak's closing line.
    QCOMPARE(report.last(), QString());
    QVERIFY(!report[report.size() - 2].isEmpty());
}

void BackupRun::failedRuns_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<Connection>("connection");
    QTest::addColumn<bool>("startLine");
    QTest::addColumn<QString>("reason");

    // Placeholders, filled in failedRuns, since the folder and the database exist only after init.
    const QString dir = "{folder}/out";
    const QString base = "{database}";
    const QString noFolder = "Unable to create directory";
    const QString noBase = "Start Params Error";
    // An empty or missing BackupDir fails before the start line, with "Unable to create
    // directory".
    QTest::newRow("BackupDir empty") << QStringList{text("BackupDir", ""), text("Base", base)} << Connection::Server
                                     << false << noFolder;
    QTest::newRow("BackupDir missing") << QStringList{text("Base", base)} << Connection::Server << false << noFolder;
    // A DWORD where text is wanted fails with a message naming the value.
    QTest::newRow("BackupDir not text") << QStringList{dword("BackupDir", 1), text("Base", base)}
                                        << Connection::Server << false << "Invalid data type for 'BackupDir'";
    QTest::newRow("Base not text") << QStringList{text("BackupDir", dir), dword("Base", 1)} << Connection::Server
                                   << false << "Invalid data type for 'Base'";
    QTest::newRow("server unreachable")
        << QStringList{text("BackupDir", dir), text("Base", base)} << Connection::ClosedPort << false
        << "Unable to complete network request to host \"127.0.0.1\". - Failed to establish a connection.";
    QTest::newRow("login refused") << QStringList{text("BackupDir", dir), text("Base", base)}
                                   << Connection::WrongPassword << false
                                   << "Your user name and password are not defined. Ask your database administrator "
                                      "to set up a Firebird login.";
    QTest::newRow("no server address")
        << QStringList{text("BackupDir", dir), text("Base", base)} << Connection::NoAddress << false
        << "C:\\Gravolin.ini não informa o endereço do servidor (Endereco em [Servidor])";
    QTest::newRow("no settings file") << QStringList{text("BackupDir", dir), text("Base", base)}
                                      << Connection::NoSettingsFile << false
                                      << "não foi possível ler C:\\Gravolin.ini ao iniciar o Gravolin";
    // With BackupDir usable but Base empty or missing, the start line is written and then the
    // server refuses the start parameters.
    QTest::newRow("Base empty") << QStringList{text("BackupDir", dir), text("Base", "")} << Connection::Server << true
                                << noBase;
    QTest::newRow("Base missing") << QStringList{text("BackupDir", dir)} << Connection::Server << true << noBase;
}

void BackupRun::failedRuns()
{
    QFETCH(QStringList, values);
    QFETCH(Connection, connection);
    QFETCH(bool, startLine);
    QFETCH(QString, reason);
    // replaceInStrings changes every entry in place and returns the list, so the two calls chain.
    values.replaceInStrings("{folder}", folder_->path()).replaceInStrings("{database}", database_);
    testenv::BoxWatcher boxes;
    auto window = startWindow(values, connection);

    window->TimerTimer();

    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));  // the pane tells of the failure, no box
    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(!window->Backup.active());
    QVERIFY(window->Timer.isActive());
    // The finish line shows once even for a failed run; the start line only in the rows marked so.
    QCOMPARE(countStatusLines(window->reStatus, Started), startLine ? 1 : 0);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    const auto lines = statusLines(window->reStatus);
    // The finish line is one line from the end.
    QCOMPARE(lines[lines.size() - 2].text, QString("Backup Finalizado às 14:07:09 horas"));
    QCOMPARE(backuptest::failureReason(window->reStatus), reason);
    const QString pane = window->reStatus->toPlainText();
    // Neither the wrong password nor the real one may show in the pane.
    QVERIFY(!pane.contains(NotThePassword) && !pane.contains(testenv::serverPassword()));
    // No report was read, so the earlier text stays.
    QCOMPARE(window->Memo1->toPlainText(), EarlierReport);
    QVERIFY(filesIn(folder_->path() + "/out").isEmpty());
}

void BackupRun::backupTheServerCannotFinish_data()
{
    QTest::addColumn<QString>("backupDir");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("reason");
    QTest::newRow("database that does not exist")
        << "{folder}/out" << "{folder}/no-such-database.fdb"
        << "I/O error during \"open\" operation for file \"{folder}/no-such-database.fdb\" - Error while trying to "
           "open file - No such file or directory";
    // The folder cannot be made below a plain file, and the server cannot
    // write there either.
    QTest::newRow("folder the server cannot write")
        << "{folder}/plain-file/out" << "{database}" << "cannot open backup file {folder}/plain-file/out/202403050714.gbk";
}

void BackupRun::backupTheServerCannotFinish()
{
    QFETCH(QString, backupDir);
    QFETCH(QString, base);
    QFETCH(QString, reason);
    // A plain file where a folder is wanted, so "plain-file/out" can never be made.
    QFile plain(folder_->path() + "/plain-file");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // value is taken by copy, so replace changes only the copy it returns.
    const auto fill = [this](QString value) {
        return value.replace("{folder}", folder_->path()).replace("{database}", database_);
    };
    testenv::BoxWatcher boxes;
    auto window = startWindow({text("BackupDir", fill(backupDir)), text("Base", fill(base))});

    window->TimerTimer();

    // The server's error status fails the run, whether it answers the start
    // request with it or the first report query: the server reports a
    // failure that happens at once to either, as it happens to come.
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(!window->Backup.active());
    QCOMPARE(countStatusLines(window->reStatus, Started), 1);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    const QString memo = window->Memo1->toPlainText();
    QVERIFY2(memo == EarlierReport || !memo.endsWith('\n'), qPrintable(memo));  // never a complete report
    QVERIFY(filesIn(fill(backupDir)).isEmpty());
    // The server's own words; it wrote nothing, so no file is mentioned.
    QCOMPARE(backuptest::failureReason(window->reStatus), fill(reason));

    // Tried again at the next tick within the hour.
    clock_->set(backuptest::tuesdayAt(14, 7, 19));
    // At 14:07:19 the slot is still open and not done, so the tick tries again and fails the same
    // way: two finish lines and two failure lines.
    window->TimerTimer();
    QCOMPARE(countStatusLines(window->reStatus, Finished), 2);
    QCOMPARE(countStatusLines(window->reStatus, Failed), 2);
    QVERIFY(!window->HourSlots[14].Done);
}

void BackupRun::connectionLostAtTheStart()
{
    // The settings point at the relay, so the test can cut the link part way through a run.
    testenv::ServerRelay relay;
    auto window = startWindow({text("BackupDir", folder_->path() + "/out"), text("Base", database_)},
                              relay.address());
    // Between the attach and the start request the start line is written:
    // that is where the connection goes.
    connect(window->reStatus->document(), &QTextDocument::contentsChanged, this, [&] {
        // Runs on every change of the status pane; the cut comes once the start line is in.
        if (window->reStatus->toPlainText().contains(Started))
            relay.cut();
    });

    window->TimerTimer();

    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(!window->Backup.active());
    QCOMPARE(countStatusLines(window->reStatus, Started), 1);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    // The cut came before any report line, so the memo keeps the earlier text.
    QCOMPARE(backuptest::failureReason(window->reStatus), QString("Error reading data from the connection."));
    QCOMPARE(window->Memo1->toPlainText(), EarlierReport);
}

void BackupRun::connectionLostWhileTheReportIsRead()
{
    testenv::ServerRelay relay;
    auto window = startWindow({text("BackupDir", folder_->path() + "/out"), text("Base", database_)},
                              relay.address());
    // The cut comes once the first gbak line is in the report.
    connect(window->Memo1->document(), &QTextDocument::contentsChanged, this, [&] {
        if (window->Memo1->toPlainText().startsWith("gbak:"))
            relay.cut();
    });

    window->TimerTimer();

    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(!window->Backup.active());
    QCOMPARE(countStatusLines(window->reStatus, Started), 1);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    // Cleared, with the lines read before the connection went.
    const QStringList report = backuptest::memoLines(window->Memo1);
    QVERIFY(!report.contains(EarlierReport));
    QVERIFY2(report.first().startsWith("gbak:readied database"), qPrintable(report.join('\n')));
    // The empty line that ends a full report never came.
    QVERIFY(!report.last().isEmpty());
    const QString reason = backuptest::failureReason(window->reStatus);
    // startsWith, as more text can follow the server's message.
    QVERIFY2(reason.startsWith("Error reading data from the connection."), qPrintable(reason));
}

void BackupRun::serverStoppedPartWay()
{
    // A server of the test's own, and a database whose backup lasts a while.
    testenv::PrivateServer server;
    // 200000 rows of 200 characters make a backup long enough for the server to be killed part
    // way.
    const QString database = testenv::createDatabase("big");
    testenv::runSql(database,
                    "create table BIG (ID integer, TEXTO varchar(200));\ncommit;\n"
                    "set term ^;\nexecute block as declare i integer = 0; begin while (i < 200000) do begin "
                    "insert into BIG values (:i, lpad('', 200, uuid_to_char(gen_uuid()))); i = i + 1; end end^\n"
                    "set term ;^");
    const QString backupDir = folder_->path() + "/backups";
    auto window = startWindow({text("BackupDir", backupDir), text("Base", database)});
    // Guards the kill so it happens once, though the report keeps changing.
    bool killed = false;
    connect(window->Memo1->document(), &QTextDocument::contentsChanged, this, [&] {
        if (!killed && window->Memo1->toPlainText().contains("writing data for table BIG")) {
            killed = true;
            server.kill();
        }
    });

    window->TimerTimer();

    QVERIFY(killed);
    QVERIFY(!window->HourSlots[14].Done);
    const QString file = backupDir + "/202403050714.gbk";
    const QString reason = backuptest::failureReason(window->reStatus);
    // The reason ends with a notice that the partial file was deleted, and the folder is left
    // empty.
    QVERIFY2(reason.endsWith(" - o arquivo incompleto " + file + " foi apagado"), qPrintable(reason));
    QVERIFY(filesIn(backupDir).isEmpty());

    // The server back, the next tick within the hour writes a whole backup.
    server.restart();
    // 14:08:00 is still hour 14 with the slot not done, so the tick runs again; the new stamp is
    // 202403050814.
    clock_->set(backuptest::tuesdayAt(14, 8, 0));
    window->TimerTimer();
    QVERIFY(window->HourSlots[14].Done);
    // No failure reason for the run at 14:08:00.
    QCOMPARE(backuptest::failureReason(window->reStatus, "14:08:00"), QString());
    QCOMPARE(filesIn(backupDir), QStringList{"202403050814.gbk"});
    const QString restored = backuptest::restore(backupDir + "/202403050814.gbk");
    QCOMPARE(testenv::queryValue(restored, "select count(*) from BIG"), QString("200000"));
}

void BackupRun::stalledServer_data()
{
    QTest::addColumn<bool>("atTheAttach");  // else once the report has begun
    QTest::newRow("at the attach") << true;
    QTest::newRow("while the report is read") << false;
}

void BackupRun::stalledServer()
{
    QFETCH(bool, atTheAttach);
    testenv::ServerRelay relay;
    const QString backupDir = folder_->path() + "/out";
    auto window = startWindow({text("BackupDir", backupDir), text("Base", database_)}, relay.address());
    // Two seconds without a reply end the run.
    window->Backup.stallTimeout = std::chrono::seconds(2);
    // Pausing at once stalls the attach; otherwise the pause waits for the first report line.
    if (atTheAttach)
        relay.pause();
    else
        connect(window->Memo1->document(), &QTextDocument::contentsChanged, this, [&] {
            if (window->Memo1->toPlainText().startsWith("gbak:"))
                relay.pause();
        });
    // Should the bound not hold, the relay goes on after a while: the run
    // then ends, and the test fails instead of hanging.
    const pid_t socat = pid_t(relay.processId());
    // Waits up to 120 seconds; a stop request ends the wait early, and the jthread joins when it
    // leaves scope.
    std::jthread safety([socat](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        if (!stopped.wait_for(lock, stop, std::chrono::seconds(120), [] { return false; }))
            ::kill(socat, SIGCONT);
    });

    QElapsedTimer elapsed;
    elapsed.start();
    window->TimerTimer();
    const qint64 ms = elapsed.elapsed();
    safety.request_stop();

    // At least the two-second bound, and well below the 120-second safety.
    QVERIFY2(ms >= 2000 && ms < 60000, qPrintable(QString::number(ms)));
    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(!window->Backup.active());
    QVERIFY(window->Timer.isActive());
    // A stall at the attach comes before the start line, so none is written then.
    QCOMPARE(countStatusLines(window->reStatus, Started), atTheAttach ? 0 : 1);
    const QString reason = backuptest::failureReason(window->reStatus);
    QVERIFY2(reason.startsWith("No reply from the server for 2 seconds"), qPrintable(reason));

    // Retried at the next tick, as any failed run.
    relay.cut();
    clock_->set(backuptest::tuesdayAt(14, 7, 19));
    window->TimerTimer();
    // Each failed run adds a failure line, so there are two after the retry.
    QCOMPARE(countStatusLines(window->reStatus, Failed), 2);
    QVERIFY(filesIn(backupDir).isEmpty());
}

GRAVOLIN_WINDOW_TEST_MAIN(BackupRun)
#include "tst_backuprun.moc"
