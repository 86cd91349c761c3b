#pragma once
// What every test needs of its surroundings: the throwaway Firebird server
// that scripts/test started (FB_HOST, FB_PORT, FB_PASSWORD), a database of
// its own on it, and a WINDOWS_ROOT folder of its own.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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

bool serverAvailable();
QString serverHost();
int serverPort();
QString serverPassword();
// "host/port", the server part of a location or a service name.
QString serverAddress();
// The account the server runs under (FB_ACCOUNT; firebird, as scripts/firebird
// starts it).
QString serverAccount();

// Creates a new database file (its name made unique per run) on the
// server, runs the SQL files in it through isql-fb and returns its path on
// the server. QFAIL-worthy problems throw std::runtime_error.
QString createDatabase(const QString& stem, const QStringList& sqlFiles = {});
// The same at a path of the caller's choosing (its folder is made).
void createDatabaseAt(const QString& path, const QStringList& sqlFiles = {});
// A fresh folder under the server's data folder, unique per call; the
// server may write into it.
QString newDataFolder(const QString& stem);
// Makes the folder with its missing parents, those made given to the
// server's account, so that the server can create files there.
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

// Skips a test that needs the server when scripts/test did not start one.
#define REQUIRE_SERVER()                                                   \
    do {                                                                   \
        if (!testenv::serverAvailable())                                   \
            QSKIP("no Firebird test server (run the tests by scripts/test)"); \
    } while (0)
