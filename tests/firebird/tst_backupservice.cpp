// The backup through the server's services manager: a complete report and
// a file that restores, and how each kind of failure shows.
#include "firebird/backupservice.h"
#include "firebird/errors.h"
#include "tests/firebird/fbtest.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace fbtest;

namespace {

// Fills in the four settings each test needs before attach: the server address, the SYSDBA login
// from loginParams, the database to back up, and a backup file list with one entry. Tests that
// probe one of these settings overwrite it after this call.
void configure(fb::BackupService& service, const QString& databaseName, const QString& backupFile)
{
    service.serverName = testenv::serverAddress();
    service.params = loginParams();
    service.databaseName = databaseName;
    service.backupFile = QStringList{backupFile};
}

// Collects report lines until eof. Any exception from getNextLine passes straight out, so tests
// that expect a failed report call this inside a try. After a good backup the list ends with an
// empty string, which the first test checks.
QStringList readReport(fb::BackupService& service)
{
    QStringList lines;
    while (!service.eof())
        lines << service.getNextLine();
    return lines;
}

// Restores a backup file into a new database with the gbak command-line tool, run as a separate
// process. committedValue then reads that database to check the restored data.
void restore(const QString& backupFile, const QString& databasePath)
{
    QProcess gbak;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With ISC_USER and ISC_PASSWORD removed from the environment, only the explicit -user and
    // -password arguments below decide the login.
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    gbak.setProcessEnvironment(environment);
    gbak.start(QStringLiteral("/usr/bin/gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                 QStringLiteral("-password"), testenv::serverPassword(), backupFile,
                                                 testenv::location(databasePath)});
    // Waits at most 120 seconds. A hang, an abnormal exit or a non-zero exit code fails the test,
    // and gbak's standard error is shown as the message.
    QVERIFY(gbak.waitForFinished(120000));
    QVERIFY2(gbak.exitStatus() == QProcess::NormalExit && gbak.exitCode() == 0,
             gbak.readAllStandardError().constData());
}

}  // namespace

// Tests of fb::BackupService against a live server. Each test makes its own service object,
// database and folders, so no state carries from one test to the next.
class TestBackupService : public QObject {
    Q_OBJECT

private slots:
    void backupWritesAFileThatRestores();
    void backupTheServerCannotFinishFailsTheReport_data();
    void backupTheServerCannotFinishFailsTheReport();
    void emptyDatabaseNameIsRefusedBeforeSending();
    void refusedAttachLeavesNoAttachment_data();
    void refusedAttachLeavesNoAttachment();
    void paramsTheAttachmentCannotCarry_data();
    void paramsTheAttachmentCannotCarry();
    void stalledServerEndsTheCall_data();
    void stalledServerEndsTheCall();
    void silentReportIsNoStall();
    void failedReportLetsGoOfTheConnection();
};

// The full sequence: attach, start, read the report to eof, and detach. It then checks the tail of
// the report, the line for table CONFESTACAOTARVINO, and the size of the file, and finally
// restores the file to confirm that the row inserted here came through.
void TestBackupService::backupWritesAFileThatRestores()
{
    REQUIRE_SERVER();
    const QString path = newSuiteDatabase(QStringLiteral("backup"));
    // Row 7 is committed by isql before the backup, so the restored copy has a known value to
    // compare: NOMEPC 'PC7'.
    testenv::runSql(path, QStringLiteral("insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, NOCHAT) "
                                         "values (7, 'PC7', 'S');"));
    const QString folder = testenv::newDataFolder(QStringLiteral("gbk"));
    const QString backupFile = folder + QStringLiteral("/202403050714.gbk");

    fb::BackupService service;
    configure(service, path, backupFile);
    service.attach();
    QVERIFY(service.active());
    service.serviceStart();
    const QStringList report = readReport(service);
    service.detach();
    QVERIFY(!service.active());

    // The report needs at least three lines: the last is empty and the one before it is gbak's
    // closing message.
    QVERIFY(report.size() > 2);
    QCOMPARE(report.last(), QString());
    QVERIFY2(report[report.size() - 2].startsWith(QLatin1String("gbak:closing file, committing, and finishing")),
             qPrintable(report.join(QLatin1Char('\n'))));
    // This compares whole lines, so the trailing space after the table name is part of the
    // expected text.
    QVERIFY(report.contains(QStringLiteral("gbak:    writing data for table CONFESTACAOTARVINO ")));
    QVERIFY(QFileInfo(backupFile).size() > 0);

    const QString restored = folder + QStringLiteral("/restored.fdb");
    restore(backupFile, restored);
    QCOMPARE(committedValue(restored, QStringLiteral("NOMEPC"), 7), QStringLiteral("PC7"));
}

// There are two rows: a database path that does not exist, and a backup file placed beneath the
// database file itself. In the expected message the test replaces %1 with the database path and %2
// with the backup file.
void TestBackupService::backupTheServerCannotFinishFailsTheReport_data()
{
    QTest::addColumn<bool>("databaseExists");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<QString>("expectedMessage");  // %1: database, %2: backup file

    QTest::newRow("no database file")
        << false << false
        << QStringLiteral("I/O error during \"open\" operation for file \"%1\"\nError while trying to open file\n"
                          "No such file or directory");
    QTest::newRow("backup folder cannot be written")
        << true << true << QStringLiteral("cannot open backup file %2");
}

void TestBackupService::backupTheServerCannotFinishFailsTheReport()
{
    REQUIRE_SERVER();
    QFETCH(bool, databaseExists);
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, expectedMessage);

    const QString folder = testenv::newDataFolder(QStringLiteral("fail"));
    // When the row wants no database, the path points into a folder made just now, so none.fdb
    // cannot be there.
    const QString path = databaseExists ? newSuiteDatabase(QStringLiteral("failing")) : folder + QStringLiteral("/none.fdb");
    // Below a plain file no folder can be made, not even by a server that
    // runs as root.
    const QString backupFile = (folderIsAFile ? path : folder) + QStringLiteral("/b.gbk");

    fb::BackupService service;
    configure(service, path, backupFile);
    service.attach();
    // The server may take the request and report the failure in answer to
    // a report query, or fail the start itself when it failed at once; it
    // never ends such a report normally.
    try {
        service.serviceStart();
        readReport(service);
        QFAIL("the report ended normally");
    } catch (const fb::InterBaseError& error) {
        // replace works on the local copy that QFETCH made, so each row starts from its own
        // template.
        QCOMPARE(QString::fromUtf8(error.what()),
                 expectedMessage.replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), backupFile));
    }
    // After the failure, eof stays false and the service is no longer active: the failure has
    // ended the attachment. A detach called afterwards must still go through without throwing.
    QVERIFY(!service.eof());
    QVERIFY(!service.active());
    service.detach();
    QVERIFY(!service.active());
}

// An empty database name is refused on the client side. The error is a ClientError with the text
// "Start Params Error", not an InterBaseError from the server.
void TestBackupService::emptyDatabaseNameIsRefusedBeforeSending()
{
    REQUIRE_SERVER();
    fb::BackupService service;
    configure(service, QString(), testenv::newDataFolder(QStringLiteral("gbk")) + QStringLiteral("/b.gbk"));
    service.attach();
    try {
        service.serviceStart();
        QFAIL("the start was sent");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Start Params Error"));
    }
    // A refusal of the component's own keeps the attachment.
    QVERIFY(service.active());
    service.detach();
    QVERIFY(!service.active());
}

void TestBackupService::refusedAttachLeavesNoAttachment_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedMessage");

    // One row gives a password the server rejects. The other gives an empty server name, for which
    // the server reports the services manager as not defined.
    QTest::newRow("wrong password")
        << testenv::serverAddress() << QStringLiteral("Wrong-Secret-7")
        << QStringLiteral("Your user name and password are not defined. Ask your database administrator to set up a "
                          "Firebird login.");
    QTest::newRow("empty server name")
        << QString() << testenv::serverPassword()
        << QStringLiteral("Cannot attach to services manager\nservice :service_mgr is not defined");
}

// The attach must fail with exactly the expected message, and that message must not contain the
// password that was sent. After the failure the service is inactive and detach is still accepted.
// serviceStart then throws ClientError because there is no attachment.
void TestBackupService::refusedAttachLeavesNoAttachment()
{
    REQUIRE_SERVER();
    QFETCH(QString, serverName);
    QFETCH(QString, password);
    QFETCH(QString, expectedMessage);

    fb::BackupService service;
    configure(service, QStringLiteral("/nowhere.fdb"), QStringLiteral("/nowhere.gbk"));
    service.serverName = serverName;
    service.params = loginParams(password);
    try {
        service.attach();
        QFAIL("the attach succeeded");
    } catch (const fb::InterBaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), expectedMessage);
        QVERIFY(!QString::fromUtf8(error.what()).contains(password));
    }
    QVERIFY(!service.active());
    service.detach();
    QVERIFY_THROWS_EXCEPTION(fb::ClientError, service.serviceStart());
}

void TestBackupService::paramsTheAttachmentCannotCarry_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expectedMessage");

    // A name the attachment of a database knows.
    QTest::newRow("unknown name") << (loginParams() << QStringLiteral("lc_ctype=WIN1252"))
                                  << QStringLiteral("SPB Constant (isc_spb_lc_ctype) is unknown");
    // The password has 256 characters, one byte over the 255-byte limit on a single SPB value.
    QTest::newRow("value over 255 bytes")
        << QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + QString(256, QLatin1Char('p'))}
        << QStringLiteral("SPB value of isc_spb_password is longer than 255 bytes");
}

// Parameters the services attachment cannot encode come back as ClientError, not InterBaseError,
// and leave the service inactive.
void TestBackupService::paramsTheAttachmentCannotCarry()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, params);
    QFETCH(QString, expectedMessage);
    fb::BackupService service;
    configure(service, QStringLiteral("/nowhere.fdb"), QStringLiteral("/nowhere.gbk"));
    service.params = params;
    try {
        service.attach();
        QFAIL("the attach succeeded");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), expectedMessage);
    }
    QVERIFY(!service.active());
}

void TestBackupService::stalledServerEndsTheCall_data()
{
    // When true, the relay is paused before attach. When false, it is paused after the first
    // report line has arrived.
    QTest::addColumn<bool>("atTheAttach");  // else while the report is read
    QTest::newRow("at the attach") << true;
    QTest::newRow("while the report is read") << false;
}

// The service reaches the server only through testenv::ServerRelay, whose address replaces the
// server name, and the test relies on relay.pause cutting the replies. With stallTimeout at 2
// seconds, the call in progress must end with the ClientError text below, and the service must be
// inactive afterwards.
void TestBackupService::stalledServerEndsTheCall()
{
    REQUIRE_SERVER();
    QFETCH(bool, atTheAttach);
    const QString path = newSuiteDatabase(QStringLiteral("stalled"));
    testenv::ServerRelay relay;
    // These are the TCP sockets open before the test. The final comparison requires the same set
    // again, so the stalled connection must have been closed.
    const std::set<int> before = fb::tcpSockets();

    fb::BackupService service;
    configure(service, path, testenv::newDataFolder(QStringLiteral("stalled")) + QStringLiteral("/b.gbk"));
    service.serverName = relay.address();
    service.stallTimeout = std::chrono::seconds(2);
    // A slow attach on a busy machine would end in the same error: the
    // report must have begun before the stall for the second row to count.
    bool reportBegun = false;
    try {
        if (atTheAttach)
            relay.pause();
        service.attach();
        service.serviceStart();
        // A non-empty first line shows that the report has started before the relay is paused.
        QVERIFY(!service.getNextLine().isEmpty());
        reportBegun = true;
        relay.pause();
        readReport(service);
        QFAIL("the calls ended without an error");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No reply from the server for 2 seconds"));
    }
    // This ties the error to the row. In the attach row the pause comes first, so reportBegun
    // stays false; in the other row it must be true.
    QCOMPARE(reportBegun, !atTheAttach);
    QVERIFY(!service.active());
    // The library has let go of the connection.
    QCOMPARE(fb::tcpSockets(), before);
}

// gbak can print nothing for far longer than the stall bound (here it waits
// to open its file, a FIFO that nobody reads for a while) while the server is
// well: the server answers all the same, and the report comes whole.
void TestBackupService::silentReportIsNoStall()
{
    REQUIRE_SERVER();
    const QString path = newSuiteDatabase(QStringLiteral("silent"));
    // The backup file is a FIFO. gbak's open of it waits for a reader, and the reader thread below
    // only opens its end after 5 seconds, which is longer than the 2-second stallTimeout.
    const QByteArray fifo = QFile::encodeName(testenv::newDataFolder(QStringLiteral("silent")) + QStringLiteral("/b.gbk"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // mkfifo's mode is reduced by the umask, so chmod sets 0666 afterwards. The server process may
    // run as another user and must be able to open the FIFO for writing.
    QCOMPARE(::chmod(fifo.constData(), 0666), 0);
    std::atomic<qint64> received{-1};
    // The reader thread sleeps 5 seconds and then opens the read end, which blocks until a writer
    // appears. It counts bytes until EOF and stores the total. received stays -1 until the thread
    // finishes.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const int fd = ::open(fifo.constData(), O_RDONLY);
        qint64 total = 0;
        char chunk[65536];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
            total += got;
        ::close(fd);
        received = total;
    });
    // Should the server never open its end, the reader is let go.
    const auto release = qScopeGuard([&] {
        if (received < 0) {
            for (int tries = 0; tries < 100 && received < 0; ++tries) {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        reader.join();
    });

    fb::BackupService service;
    configure(service, path, QFile::decodeName(fifo));
    service.stallTimeout = std::chrono::seconds(2);
    service.attach();
    service.serviceStart();
    const QStringList report = readReport(service);
    service.detach();
    QVERIFY(report.size() > 2);
    QVERIFY2(report[report.size() - 2].startsWith(QLatin1String("gbak:closing file, committing, and finishing")),
             qPrintable(report.join(QLatin1Char('\n'))));
    // QTRY_VERIFY polls because the reader may still be draining the FIFO after the report has
    // ended.
    QTRY_VERIFY(received > 0);
}

// Repeats a failing backup of a missing database three times. Each run must throw InterBaseError
// from either the start or the report, leave the service inactive, and bring the socket set back
// to the state before the loop, so connections do not pile up.
void TestBackupService::failedReportLetsGoOfTheConnection()
{
    REQUIRE_SERVER();
    const std::set<int> before = fb::tcpSockets();
    for (int run = 0; run < 3; ++run) {
        fb::BackupService service;
        configure(service, testenv::newDataFolder(QStringLiteral("gone")) + QStringLiteral("/none.fdb"),
                  testenv::newDataFolder(QStringLiteral("gone")) + QStringLiteral("/b.gbk"));
        service.attach();
        // The comma operator runs serviceStart and then readReport in one expression, so an
        // exception from either one satisfies the check.
        QVERIFY_THROWS_EXCEPTION(fb::InterBaseError, (service.serviceStart(), readReport(service)));
        QVERIFY(!service.active());
        QCOMPARE(fb::tcpSockets(), before);
    }
}

QTEST_GUILESS_MAIN(TestBackupService)
#include "tst_backupservice.moc"
