#pragma once
// What every test needs of its surroundings: the throwaway Firebird server
// that scripts/test started (FB_HOST, FB_PORT, FB_PASSWORD), a database of
// its own on it, a WINDOWS_ROOT folder of its own, and what a test requires
// of the machine (REQUIRE_SERVER and its siblings, at the end).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/types.h>

class QProcess;

namespace testenv {

QString sourceDir();  // the project's source folder
QString binaryDir();  // the build folder
QString fixture(const QString& name);  // tests/fixtures/<name>
// A file's text (UTF-8); empty while the file cannot be read, as before a
// program has written it.
QString readText(const QString& path);

// TARVINO_REQUIRE_ALL is set: see TESTENV_REQUIRE below.
bool everythingRequired();
// The failure text of a need that such a run lacks.
QByteArray requiredButMissing(const QByteArray& why);
bool serverAvailable();
bool onX11();
bool hasDisplay();
bool isRoot();
bool hasTool(const char* name);
QByteArray notInstalled(const char* name);
QString serverHost();
int serverPort();
QString serverPassword();
// "host/port", the server part of a location or a service name.
QString serverAddress();
// The account the server runs under (FB_ACCOUNT; firebird, as scripts/firebird
// starts it).
QString serverAccount();
// The process id that scripts/firebird wrote into the server folder (FB_DIR
// when none is named); 0 when there is none.
qint64 serverPid(const QString& folder = {});

// Creates a new database file (its name unique to the call) on the
// server, runs the SQL files in it through isql-fb and returns its path on
// the server. QFAIL-worthy problems throw std::runtime_error.
QString createDatabase(const QString& stem, const QStringList& sqlFiles = {});
// The same at a path of the caller's choosing: its folder is made, and a
// file already there is replaced.
void createDatabaseAt(const QString& path, const QStringList& sqlFiles = {});
// A fresh folder under the server's data folder, unique per call; the
// server may write into it.
QString newDataFolder(const QString& stem);
// Makes the folder with its missing parents. Run as root, those made are
// given to the server's account, so that the server can create files there.
void makeServerFolder(const QString& path);
// "host/port:path", a location the client library takes.
QString location(const QString& databasePath);
// How long isql-fb may take over the SQL of a test before it counts as
// failed; -1 is no limit, for a benchmark's data.
constexpr int SqlTimeoutMs = 120000;
// Runs SQL text in the database through isql-fb as SYSDBA and returns its
// standard output; throws on failure, and when isql-fb has not ended
// within timeoutMs.
QString runSql(const QString& databasePath, const QString& sql, int timeoutMs = SqlTimeoutMs);
// The value of the first column of the first row a select gives, trimmed;
// empty when it gives no row.
QString queryValue(const QString& databasePath, const QString& select);

// A server of the test's own (scripts/firebird start in a folder of its
// own), which the functions above use while it lives, so that a test can
// stop it without disturbing other tests. Same password as the shared one.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    QString folder() const;
    // Ends the server at once, as a crash would (SIGKILL).
    void kill();
    // Starts it again on its port, with its databases.
    void restart();

private:
    QTemporaryDir dir_;
    QByteArray previousPort_;
    QByteArray previousDir_;
};

// A TCP relay to the test server that carries one connection, which a test
// can stall or cut while a program uses it.
class ServerRelay {
public:
    ServerRelay();
    ~ServerRelay();
    ServerRelay(const ServerRelay&) = delete;
    ServerRelay& operator=(const ServerRelay&) = delete;
    // "127.0.0.1/<port>", an address the client library takes.
    QString address() const;
    qint64 processId() const;
    // Stops the relay (SIGSTOP): nothing flows and nothing is closed, as
    // when the network between the two stalls.
    void pause();
    void resume();
    // Ends the relay and with it the connection going through it.
    void cut();

private:
    std::unique_ptr<QProcess> socat_;
    int port_ = 0;
};

// An ordinary account (not root) for tests that run a program as one;
// made when it is missing. Its name.
QString ordinaryAccount();
// The account's user id; -1 when there is no such account.
uid_t accountId(const QString& account);
// The real user id of process pid; -1 when it is gone.
uid_t processOwner(qint64 pid);
// Runs command as account (setpriv, which needs root), its output dropped;
// true when it ended with exit code 0.
bool runsAs(const QString& account, const QStringList& command);
// The words that run a command as account: setpriv's, then the command.
QStringList asAccount(const QString& account, const QStringList& command);

// A folder of its own for WINDOWS_ROOT, set in the environment while the
// object lives. C/ exists in it.
class WindowsRoot {
public:
    WindowsRoot();
    ~WindowsRoot();
    QString path() const;
    QString cDrive() const;  // <root>/C
    void writeFile(const QString& relativePath, const QByteArray& contents) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

}  // namespace testenv

// What a test needs of the machine, and what happens when it is missing.
// scripts/test provides all of it (the server, an X server, root, the
// packages of scripts/deps) and says so through TARVINO_REQUIRE_ALL: a need
// missing there fails the test, since CTest would count a skip as a pass. A
// test program run by hand without them skips what it cannot do. why: a
// const char* or a QByteArray.
#define TESTENV_REQUIRE(condition, why)                                            \
    do {                                                                           \
        if (!(condition)) {                                                        \
            const QByteArray testenvWhy(why);                                      \
            if (testenv::everythingRequired())                                     \
                QFAIL(testenv::requiredButMissing(testenvWhy).constData());   \
            QSKIP(testenvWhy.constData());                                         \
        }                                                                          \
    } while (0)

#define REQUIRE_SERVER() \
    TESTENV_REQUIRE(testenv::serverAvailable(), "no Firebird test server (scripts/test starts one)")
// Qt draws this program's windows on an X server.
#define REQUIRE_X11() TESTENV_REQUIRE(testenv::onX11(), "needs an X server (scripts/test starts Xvfb)")
// An X server for the programs that the test starts (DISPLAY).
#define REQUIRE_DISPLAY() TESTENV_REQUIRE(testenv::hasDisplay(), "needs an X display (scripts/test starts Xvfb)")
#define REQUIRE_ROOT(why) TESTENV_REQUIRE(testenv::isRoot(), why)
// A program that scripts/deps installs, found on PATH.
#define REQUIRE_TOOL(name) TESTENV_REQUIRE(testenv::hasTool(name), testenv::notInstalled(name))
