// Gravolin run by an ordinary account, through a server that runs under its
// own account as the packaged one does: the backup lands in a folder that
// Gravolin had to make, restores, and is closed to every other account.
#include "backup/hourplan.h"
#include "tests/backup/backupfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// Whether process pid has the file open.
bool holds(qint64 pid, const QString& file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == canonical)
            return true;
    return false;
}

void giveTo(const QString& path, uid_t uid)
{
    QVERIFY2(::chown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0, qPrintable(path));
}

}  // namespace

class OrdinaryAccount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupLandsInTheFolderItMakes();
};

void OrdinaryAccount::initTestCase()
{
    REQUIRE_SERVER();
    REQUIRE_ROOT("running a program as another account needs root");
    const uid_t server = testenv::processOwner(testenv::serverPid());
    QVERIFY2(server != uid_t(-1), "the test server's process is not found (FB_DIR/pid)");
    QVERIFY2(server != 0 && server == testenv::accountId(testenv::serverAccount()),
             "the test server does not run under its own account");
}

void OrdinaryAccount::backupLandsInTheFolderItMakes()
{
    const QString account = testenv::ordinaryAccount();
    const uid_t user = testenv::accountId(account);
    const QString database = backuptest::createSuiteDatabase();

    // The Windows machine's places belong to the account that runs the
    // backup, as its own settings do.
    testenv::WindowsRoot root;
    // A folder of the account's own, which the server may pass through.
    auto places = backuptest::passableTemporaryDir();
    const QString home = places->path() + "/home";
    QVERIFY(QDir().mkdir(home));
    giveTo(home, user);
    const QString backupDir = home + "/backups/gravolin";

    const QDateTime now = QDateTime::currentDateTime();
    const int hour = now.time().hour();
    backuptest::Hive hive{QStringList{backuptest::dword(backup::weekdayValueName(backup::weekdayIndex(now.date())), 1),
                                      backuptest::text("BackupDir", backupDir), backuptest::text("Base", database)},
                          // the next hour too, should the first tick come after this one
                          backuptest::hourValues({hour, (hour + 1) % 24})};
    hive.writeTo(root);
    backuptest::writeServiceSettings(root);
    for (const QString& path : {root.path(), root.cDrive(), root.path() + "/HKEY_LOCAL_MACHINE.reg",
                                root.cDrive() + "/Gravolin.ini"})
        giveTo(path, user);
    QVERIFY(QFile::setPermissions(root.cDrive() + "/Gravolin.ini", QFile::ReadOwner | QFile::WriteOwner));

    // A copy of the program where the account can reach it: the build
    // folder may lie in a folder closed to others, such as /root.
    const QString program = places->path() + "/Gravolin";
    QVERIFY(QFile::copy(testenv::binaryDir() + "/bin/Gravolin", program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ReadOther | QFile::ExeOther));

    QProcess gravolin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.remove("XDG_RUNTIME_DIR");
    gravolin.setProcessEnvironment(env);
    gravolin.setProcessChannelMode(QProcess::ForwardedChannels);
    gravolin.start("setpriv", testenv::asAccount(account, {program}));
    QVERIFY(gravolin.waitForStarted());
    auto stop = qScopeGuard([&] {
        gravolin.terminate();
        if (!gravolin.waitForFinished(10000))
            gravolin.kill();
        gravolin.waitForFinished(5000);
    });

    // The first tick comes ten seconds after the start; the backup is done
    // once the server has let go of its file.
    const auto backups = [&] { return QDir(backupDir).entryList({"*.gbk"}, QDir::Files); };
    QTRY_VERIFY_WITH_TIMEOUT(!backups().isEmpty(), 60000);
    const QString file = QDir(backupDir).filePath(backups().first());
    QTRY_VERIFY_WITH_TIMEOUT(!holds(testenv::serverPid(), file), 60000);
    QCOMPARE(gravolin.state(), QProcess::Running);

    const QFileInfo made(backupDir);
    QCOMPARE(made.ownerId(), user);
    QCOMPARE(QFileInfo(file).ownerId(), testenv::accountId(testenv::serverAccount()));
    QVERIFY(testenv::runsAs(account, {"head", "-c", "1", file}));
    QVERIFY2(!testenv::runsAs("nobody", {"head", "-c", "1", file}), "another account reads the backup");
    QVERIFY2(!testenv::runsAs("nobody", {"ls", backupDir}), "another account lists the backup folder");

    const QString restored = backuptest::restore(file);
    QCOMPARE(backuptest::tableContents(restored), backuptest::tableContents(database));
}

QTEST_GUILESS_MAIN(OrdinaryAccount)
#include "tst_ordinaryaccount.moc"
