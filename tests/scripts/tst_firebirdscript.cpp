// scripts/firebird, which every database test and the demo start their
// server with: a password the shell would take for code, and the server
// under its own account with its files owned accordingly.
#include "tests/scripts/scriptrun.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString script() { return testenv::sourceDir() + "/scripts/firebird"; }

using scripttest::Run;
using scripttest::run;

uid_t ownerOf(const QString& path) { return QFileInfo(path).ownerId(); }

}  // namespace

class FirebirdScript : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void envFileReadsBackThePassword();
    void passwordServesTheServerAndCreatedb();
    void restartKeepsThePassword();
    void serverRunsUnderItsOwnAccount();

private:
    bool connects(const QString& database) const;

    QTemporaryDir dir_;  // 0700, as a temporary folder is: the script opens it to the server
    QString marker_;
    QString password_;
    QString database_;
    QProcessEnvironment env_;
    QString port_;
};

void FirebirdScript::initTestCase()
{
    QVERIFY(dir_.isValid());
    marker_ = dir_.filePath("command-ran");
    // Every character the shell treats specially, and a command it would run.
    password_ = QString("pa$s \"w'o rd\\x `id` $(touch %1)").arg(marker_);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("FB_PASSWORD", password_);
    const Run start = run(script(), {"start", dir_.path()}, env_);
    QVERIFY2(start.exitCode == 0, qPrintable(start.output));
    // The directory given after the `-c` script becomes `$0`, so the env file the script wrote is
    // sourced from that directory.
    const Run port = run("bash", {"-c", ". \"$0/env\" && printf %s \"$FB_PORT\"", dir_.path()}, env_);
    port_ = port.output;
    // Without a port, `connects` has no server address, so every later slot would fail.
    QVERIFY(!port_.isEmpty());
}

void FirebirdScript::cleanupTestCase()
{
    // Runs whether or not the earlier slots passed, so the server never outlives the temporary
    // directory.
    run(script(), {"stop", dir_.path()}, env_);
}

bool FirebirdScript::connects(const QString& database) const
{
    QProcessEnvironment env = env_;
    // Dropping these variables makes `isql` authenticate only with the password given on its
    // command line.
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    const Run isql = run("isql-fb", {"-q", "-user", "SYSDBA", "-password", password_, "127.0.0.1/" + port_ + ":" + database},
                         env, "select 'connected' from rdb$database;\n");
    return isql.exitCode == 0 && isql.output.contains("connected");
}

void FirebirdScript::envFileReadsBackThePassword()
{
    QProcessEnvironment env = env_;
    // Removed so that the printed value can only have come from the env file; `set -a` exports
    // what it defines.
    env.remove("FB_PASSWORD");
    const Run read = run("bash", {"-c", "set -a && . \"$0/env\" && set +a && printf %s \"$FB_PASSWORD\"",
                                  dir_.path()},
                         env);
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.output, password_);
    QVERIFY2(!QFileInfo::exists(marker_), "reading the env file ran a command");
    // Neither group nor others may read the file, since it holds the password.
    QCOMPARE(QFileInfo(dir_.filePath("env")).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void FirebirdScript::passwordServesTheServerAndCreatedb()
{
    QFile sql(dir_.filePath("table.sql"));
    QVERIFY(sql.open(QIODevice::WriteOnly));
    sql.write("create table T (ID integer);\n");
    sql.close();
    // The folders above the database do not exist yet; `serverRunsUnderItsOwnAccount` later checks
    // who owns each of them.
    database_ = dir_.filePath("data/made/below/t.fdb");
    QProcessEnvironment env = env_;
    env.remove("FB_PASSWORD");  // createdb takes the server's from its env file
    const Run createdb = run(script(), {"createdb", dir_.path(), database_, sql.fileName()}, env);
    QVERIFY2(createdb.exitCode == 0, qPrintable(createdb.output));
    QVERIFY(connects(database_));
    QVERIFY(!QFileInfo::exists(marker_));
}

void FirebirdScript::restartKeepsThePassword()
{
    // QtTest runs the slots in their declared order, so this one depends on the database made by
    // `passwordServesTheServerAndCreatedb`.
    QVERIFY(!database_.isEmpty());
    QProcessEnvironment env = env_;
    env.remove("FB_PASSWORD");
    const Run restart = run(script(), {"restart", dir_.path()}, env);
    QVERIFY2(restart.exitCode == 0, qPrintable(restart.output));
    QVERIFY(connects(database_));
    QVERIFY(!QFileInfo::exists(marker_));
}

void FirebirdScript::serverRunsUnderItsOwnAccount()
{
    REQUIRE_ROOT("started by another account, the server runs as that account");
    const uid_t account = testenv::accountId("firebird");
    // `accountId` returns `uid_t(-1)` when no account of that name exists.
    QVERIFY2(account != uid_t(-1), "the firebird account is missing (scripts/deps installs the server)");
    QCOMPARE(testenv::processOwner(testenv::serverPid(dir_.path())), account);
    // Every path the script or `createdb` made must belong to the server's account, intermediate
    // folders included.
    for (const char* path : {"security3.fdb", "data", "tmp", "lock", "data/made", "data/made/below",
                                "data/made/below/t.fdb"})
        QVERIFY2(ownerOf(dir_.filePath(QString::fromLatin1(path))) == account, path);
}

QTEST_GUILESS_MAIN(FirebirdScript)
#include "tst_firebirdscript.moc"
