// The backup folder on this machine: who may enter the folders the backup
// makes, what the server's files in it let others do, and what is left of a
// backup that failed.
#include "backup/backupfolder.h"
#include "platform/errors.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using backup::discardIncompleteBackup;
using backup::FileMark;
using backup::forceDirectories;

namespace {

// The account name is used both to look up the server's uid and to run commands as the server.
const QString Server = "firebird";

// The folder's entries as getfacl lists them, ids as numbers.
QStringList aclOf(const QString& path)
{
    QProcess getfacl;
    // -c drops the header comments, -n prints numeric ids and -p keeps absolute paths. On failure
    // the list holds a single line with getfacl's error, so a comparison fails showing that error
    // rather than an empty list.
    getfacl.start("getfacl", {"-c", "-n", "-p", path});
    if (!getfacl.waitForFinished(10000) || getfacl.exitCode() != 0)
        return {"getfacl failed: " + QString::fromLocal8Bit(getfacl.readAllStandardError())};
    return QString::fromLocal8Bit(getfacl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // lstat does not follow a symlink. The mode is masked to the permission, setuid, setgid and
    // sticky bits, and 0 stands for a path that could not be read.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool asServer(const QStringList& command) { return testenv::runsAs(Server, command); }

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // A failing QVERIFY or QCOMPARE returns from this helper only; the calling test is marked
    // failed but goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

}  // namespace

class BackupFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void madeFoldersAdmitOnlyTheServer();
    void serverFilesAreClosedToOthers();
    void noServerAccount_data();
    void noServerAccount();
    void existingFoldersStayAsTheyAre();
    void emptyNameFails();
    void folderThatCannotBeMadeIsNoFailure();
    void incompleteBackup_data();
    void incompleteBackup();

private:
    // initTestCase compares the looked-up id against uid_t(-1) to detect a missing account; every
    // test relies on the id found there.
    uid_t server_ = uid_t(-1);
};

void BackupFolder::initTestCase()
{
    REQUIRE_ROOT("acting as the server's account needs root");
    server_ = testenv::accountId(Server);
    QVERIFY2(server_ != uid_t(-1), "the firebird account is missing (scripts/deps installs the server)");
}

void BackupFolder::madeFoldersAdmitOnlyTheServer()
{
    QTemporaryDir dir;
    // Without execute for others on the temporary folder, the server's account could not reach
    // a/b/c at all, so none of the checks made as the server would show anything.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther));
    const QString folder = dir.path() + "/a/b/c";

    // A trailing slash on the name must still make all three levels.
    const backup::MadeFolder made = forceDirectories(folder + "/", Server);
    QVERIFY(made.exists);
    QCOMPARE(made.problem, QString());

    const QString id = QString::number(server_);
    // The parents let the server pass, no more.
    for (const QString& parent : {dir.path() + "/a", dir.path() + "/a/b"})
        QCOMPARE(aclOf(parent),
                 QStringList({"user::rwx", "user:" + id + ":--x", "group::---", "mask::--x", "other::---"}));
    QCOMPARE(aclOf(folder), QStringList({"user::rwx", "user:" + id + ":rwx", "group::---", "mask::rwx", "other::---",
                                         "default:user::rwx", "default:group::---", "default:other::---"}));
    // The server can write in the leaf, but with only --x on the parents it can neither create a
    // file there nor list them.
    QVERIFY(asServer({"touch", folder + "/written-by-the-server"}));
    QVERIFY(!asServer({"touch", dir.path() + "/a/b/not-here"}));
    QVERIFY(!asServer({"ls", dir.path() + "/a"}));
}

void BackupFolder::serverFilesAreClosedToOthers()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther));
    const QString folder = dir.path() + "/backups";
    QVERIFY(forceDirectories(folder, Server).exists);

    // As the server makes a file: with its own umask, which would leave it
    // readable by everyone.
    const QString file = folder + "/202403050714.gbk";
    // $0 is the first argument after the sh -c script, here the file path, so the path is never
    // spliced into the script text. Because the folder has a default ACL, the umask is not applied
    // and the default entries give 0600, where umask 022 alone would give 0644.
    QVERIFY(asServer({"sh", "-c", "umask 022 && echo backup > \"$0\"", file}));
    QCOMPARE(QFileInfo(file).ownerId(), server_);
    QCOMPARE(modeOf(file), mode_t(0600));
}

void BackupFolder::noServerAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("problem");
    // An empty name and root both yield no problem text, and an unknown account yields the
    // Portuguese message; in every row the folder is still made.
    QTest::newRow("none given") << "" << "";
    QTest::newRow("root") << "root" << "";
    QTest::newRow("unknown") << "no-such-account" << "a conta no-such-account do servidor não existe nesta máquina";
}

void BackupFolder::noServerAccount()
{
    QFETCH(QString, account);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/backups";
    const backup::MadeFolder made = forceDirectories(folder, account);
    QVERIFY(made.exists);
    QCOMPARE(made.problem, problem);
    // With no server entry, the folder is 0700 and has only base and default entries, with no
    // named user and no mask.
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(aclOf(folder), QStringList({"user::rwx", "group::---", "other::---", "default:user::rwx",
                                         "default:group::---", "default:other::---"}));
}

void BackupFolder::existingFoldersStayAsTheyAre()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/kept";
    QVERIFY(QDir().mkdir(folder));
    // This sets mode 0755 on a folder that already exists. forceDirectories must then leave both
    // its mode and its ACL as they were, adding no named or default entries.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const backup::MadeFolder made = forceDirectories(folder, Server);
    QVERIFY(made.exists);
    QCOMPARE(made.problem, QString());
    QCOMPARE(modeOf(folder), mode_t(0755));
    QCOMPARE(aclOf(folder), QStringList({"user::rwx", "group::r-x", "other::r-x"}));
}

void BackupFolder::emptyNameFails()
{
    // An empty name throws rather than returning a MadeFolder.
    QVERIFY_THROWS_EXCEPTION(platform::Exception, forceDirectories(QString(), Server));
}

void BackupFolder::folderThatCannotBeMadeIsNoFailure()
{
    QTemporaryDir dir;
    // A plain file standing where a folder should go makes the path impossible; that is reported
    // through exists being false, not by an exception.
    writeFile(dir.path() + "/plain-file", "x");
    QVERIFY(!forceDirectories(dir.path() + "/plain-file/below", Server).exists);
}

void BackupFolder::incompleteBackup_data()
{
    // A null array means no file, while an empty but non-null array would mean an empty file, so
    // the two must not be confused.
    QTest::addColumn<QByteArray>("before");  // null: no file before the start request
    QTest::addColumn<QByteArray>("after");   // null: no file after the run
    QTest::addColumn<bool>("serverWrote");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QString>("note");
    const QString removed = "o arquivo incompleto %1 foi apagado";
    const QString mayBeIncomplete = "o arquivo %1 pode estar incompleto";
    // Across the rows, a file that is present after a server write is deleted and reported, a
    // server write with no file here gives the may-be-incomplete note, and without a server write
    // nothing is said and an existing file stays.
    QTest::newRow("written, then the run failed") << QByteArray() << QByteArray("part") << true << false << removed;
    QTest::newRow("an earlier file written over") << QByteArray("old") << QByteArray("new!") << true << false
                                                  << removed;
    QTest::newRow("refused before anything was written") << QByteArray() << QByteArray() << false << false << "";
    QTest::newRow("an earlier file the server never touched") << QByteArray("old") << QByteArray("old") << false
                                                              << true << "";
    // The server's report named the file, but it is not here: another
    // machine's path.
    QTest::newRow("written where this machine does not see") << QByteArray() << QByteArray() << true << false
                                                             << mayBeIncomplete;
}

void BackupFolder::incompleteBackup()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, serverWrote);
    QFETCH(bool, left);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString file = dir.path() + "/202403050714.gbk";
    if (!before.isNull())
        writeFile(file, before);
    // The mark is taken between the before and after states, so the after state is exactly what
    // changed since the mark.
    const FileMark mark = FileMark::of(file);
    if (after.isNull())
        QFile::remove(file);
    else if (after != before)
        writeFile(file, after);

    // The expected note gets the file path in %1; an empty note is compared as it stands.
    QCOMPARE(discardIncompleteBackup(file, mark, serverWrote), note.isEmpty() ? note : note.arg(file));
    QCOMPARE(QFileInfo::exists(file), left);
}

QTEST_GUILESS_MAIN(BackupFolder)
#include "tst_backupfolder.moc"
