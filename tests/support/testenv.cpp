/*
 * Reads the test settings from environment variables with built-in fallbacks, and drives outside
 * programs as child processes: isql-fb to create and query databases, scripts/firebird for a
 * private server, socat for a relay that can be stalled, and setpriv to run commands as another
 * account. Database files go under a data folder (FB_DATA, else FB_DIR or the temp folder plus
 * /data), with names made unique per call. PrivateServer and WindowsRoot change environment
 * variables while they live and put back the previous values in their destructors, so serverPort
 * and the other readers see whichever setup is current.
 */
#include "tests/support/testenv.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace testenv {

namespace {

QString env(const char* name, const QString& fallback = {})
{
    // An empty variable counts as unset, so the fallback applies to it too.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

QString isql(const QString& input, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Removed from the child's environment only, leaving the -user and -password arguments as its
    // login.
    e.remove("ISC_USER");
    e.remove("ISC_PASSWORD");
    p.setProcessEnvironment(e);
    p.start("isql-fb", {"-q", "-b", "-user", "SYSDBA", "-password", serverPassword()});
    if (!p.waitForStarted())
        throw std::runtime_error("isql-fb cannot be started");
    // The whole script goes in on standard input; closing the channel lets isql-fb read to its end
    // and exit.
    p.write(input.toUtf8());
    p.closeWriteChannel();
    // With timeoutMs -1, waitForFinished waits without limit. A false return from a process that
    // has already ended is not a timeout, hence the state check. The message turns 120000 ms into
    // 120 s.
    if (!p.waitForFinished(timeoutMs) && p.state() != QProcess::NotRunning)
        throw std::runtime_error(QString("isql-fb did not end within %1 s").arg(timeoutMs / 1000).toStdString());
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("isql-fb failed: " + err + out).toStdString());
    return out;
}

}  // namespace

QString sourceDir() { return env("TARVINO_SOURCE_DIR", TARVINO_SOURCE_DIR_DEFAULT); }
QString binaryDir() { return env("TARVINO_BINARY_DIR", TARVINO_BINARY_DIR_DEFAULT); }
QString fixture(const QString& name) { return sourceDir() + "/tests/fixtures/" + name; }

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Any non-empty value counts, even 0.
bool everythingRequired() { return !qEnvironmentVariableIsEmpty("TARVINO_REQUIRE_ALL"); }

QByteArray requiredButMissing(const QByteArray& why)
{
    return why + " - TARVINO_REQUIRE_ALL is set, so this run must have it";
}

// Only FB_PORT decides, since the host and password have defaults.
bool serverAvailable() { return !qgetenv("FB_PORT").isEmpty(); }
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }
bool isRoot() { return geteuid() == 0; }
bool hasTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

QByteArray notInstalled(const char* name)
{
    return QByteArray(name) + " is not installed (scripts/deps installs it)";
}
QString serverHost() { return env("FB_HOST", "127.0.0.1"); }
int serverPort() { return env("FB_PORT", "3050").toInt(); }
QString serverPassword() { return env("FB_PASSWORD", "masterkey"); }
QString serverAddress() { return serverHost() + "/" + QString::number(serverPort()); }
QString serverAccount() { return env("FB_ACCOUNT", "firebird"); }

QString location(const QString& databasePath) { return serverAddress() + ":" + databasePath; }

namespace {

QString dataFolder()
{
    const QString folder = env("FB_DATA", env("FB_DIR", QDir::tempPath()) + "/data");
    makeServerFolder(folder);
    return folder;
}

QString uniqueName(const QString& stem)
{
    static QAtomicInt counter;
    // The process id keeps concurrent test programs apart, the milliseconds keep runs apart, and
    // the atomic counter keeps calls within one millisecond apart. For example, stem orders gives
    // orders-<pid>-<ms>-0, then orders-<pid>-<ms>-1.
    return QString("%1-%2-%3-%4")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

void makeServerFolder(const QString& path)
{
    // Walks up from the cleaned absolute path until a folder exists, prepending each missing one,
    // so the list runs parent first: /a/b/c with only /a present gives /a/b, then /a/b/c.
    QStringList missing;
    for (QString folder = QDir::cleanPath(QDir().absoluteFilePath(path)); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        missing.prepend(folder);
    if (missing.isEmpty())
        return;
    // mkpath on the deepest folder makes all the missing ones at once.
    if (!QDir().mkpath(missing.last()))
        throw std::runtime_error(("cannot make " + path).toStdString());
    // Only root can give a folder away; a server of the caller's own account
    // needs nothing.
    const passwd* account = getpwnam(serverAccount().toLocal8Bit().constData());
    if (geteuid() != 0 || !account)
        return;
    // Only the folders this call made change owner; the existing ones stay as they were.
    for (const QString& folder : missing)
        if (::chown(QFile::encodeName(folder).constData(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error(("cannot give " + folder + " to the server's account").toStdString());
}

QString newDataFolder(const QString& stem)
{
    const QString folder = dataFolder() + "/" + uniqueName(stem);
    makeServerFolder(folder);
    return folder;
}

QString createDatabase(const QString& stem, const QStringList& sqlFiles)
{
    const QString path = dataFolder() + "/" + uniqueName(stem) + ".fdb";
    createDatabaseAt(path, sqlFiles);
    return path;
}

void createDatabaseAt(const QString& path, const QStringList& sqlFiles)
{
    makeServerFolder(QFileInfo(path).path());
    // Any old file is removed, so the create statement meets no file at that path.
    QFile::remove(path);
    // The client reads the script as UTF-8, matching the toUtf8 in isql, while the new database's
    // default character set is WIN1252.
    QString script = QString("set names UTF8;\ncreate database '%1' default character set WIN1252;\n").arg(location(path));
    for (const QString& file : sqlFiles) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + file).toStdString());
        script += QString::fromUtf8(f.readAll()) + "\n";
    }
    script += "commit;\n";
    isql(script, SqlTimeoutMs);
}

QString runSql(const QString& databasePath, const QString& sql, int timeoutMs)
{
    // Both placeholders are filled in a single arg call, so a % sequence inside the SQL text is
    // not taken as a placeholder.
    return isql(QString("set names UTF8;\nconnect '%1';\n%2\ncommit;\n").arg(location(databasePath), sql), timeoutMs);
}

QString queryValue(const QString& databasePath, const QString& select)
{
    const QString out = runSql(databasePath, "set list on;\n" + select + ";");
    // "set list on" prints "COLUMN   value" lines.
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Only the first non-empty line is used. Its column name ends at the first whitespace, and the
    // trimmed rest is the value: "COUNT   3" gives 3. A line without whitespace gives an empty
    // string.
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const int gap = trimmed.indexOf(QRegularExpression("\\s"));
        return gap < 0 ? QString() : trimmed.mid(gap).trimmed();
    }
    return {};
}

namespace {

QString firebirdScript() { return sourceDir() + "/scripts/firebird"; }

void runFirebirdScript(const QStringList& arguments)
{
    // execute returns -2 when the script cannot start and -1 when it crashes, so those cases throw
    // as well.
    if (QProcess::execute(firebirdScript(), arguments) != 0)
        throw std::runtime_error(("scripts/firebird " + arguments.join(' ') + " failed").toStdString());
}

// FB_PORT and FB_DIR of an env file that scripts/firebird wrote; bash reads
// it, as the values may be quoted.
QByteArray fromEnvFile(const QString& folder, const char* name)
{
    QProcess bash;
    // The folder goes in as $0 of the bash -c script, so the command text needs no quoting for it.
    // With name FB_PORT, the command is printf %s "$FB_PORT".
    bash.start("bash", {"-c", QString(". \"$0/env\" && printf %s \"$%1\"").arg(name), folder});
    // A failure or timeout returns whatever was printed, possibly nothing, and an empty FB_PORT
    // then makes serverAvailable false.
    bash.waitForFinished(10000);
    return bash.readAllStandardOutput();
}

}  // namespace

// An unset variable is saved as empty and later restored as empty, which env and serverAvailable
// treat the same as unset.
PrivateServer::PrivateServer() : previousPort_(qgetenv("FB_PORT")), previousDir_(qgetenv("FB_DIR"))
{
    if (!dir_.isValid())
        throw std::runtime_error("no folder for a server of its own");
    runFirebirdScript({"start", dir_.path()});
    // From here on, serverPort, serverPid, location and dataFolder use the private server's port
    // and folder.
    qputenv("FB_PORT", fromEnvFile(dir_.path(), "FB_PORT"));
    qputenv("FB_DIR", fromEnvFile(dir_.path(), "FB_DIR"));
}

PrivateServer::~PrivateServer()
{
    // The stop's result is ignored, so the destructor does not throw.
    QProcess::execute(firebirdScript(), {"stop", dir_.path()});
    qputenv("FB_PORT", previousPort_);
    qputenv("FB_DIR", previousDir_);
}

qint64 serverPid(const QString& folder)
{
    QFile pid((folder.isEmpty() ? qEnvironmentVariable("FB_DIR") : folder) + "/pid");
    // A missing file gives 0, as does non-numeric text.
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
}

QString PrivateServer::folder() const { return dir_.path(); }

void PrivateServer::kill()
{
    const pid_t pid = pid_t(serverPid(dir_.path()));
    if (pid <= 0)
        throw std::runtime_error("the server of its own has no pid file");
    // The loop below probes with signal 0 every 100 ms for at most 100 rounds, about 10 s, and
    // returns without an error if the process is still there.
    if (::kill(pid, SIGKILL) != 0)
        throw std::runtime_error("the server of its own cannot be killed");
    // Gone once its port is free again: the restart takes the same port.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        QThread::msleep(100);
}

void PrivateServer::restart() { runFirebirdScript({"restart", dir_.path()}); }

ServerRelay::ServerRelay() : socat_(std::make_unique<QProcess>())
{
    // The -d -d diagnostics go to standard error, which becomes the read channel so that
    // waitForReadyRead and readAll below see them.
    socat_->setReadChannel(QProcess::StandardError);
    // Port 0: socat takes a free port and names it when it listens. Without
    // fork it relays the one connection in its own process, so stopping it
    // stalls that connection.
    socat_->start("socat", {"-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1",
                            QString("TCP:%1:%2").arg(serverHost()).arg(serverPort())});
    if (!socat_->waitForStarted())
        throw std::runtime_error("socat cannot be started");
    static const QRegularExpression listening("listening on AF=2 127\\.0\\.0\\.1:(\\d+)");
    QByteArray log;
    for (;;) {
        const QRegularExpressionMatch match = listening.match(QString::fromLatin1(log));
        if (match.hasMatch()) {
            port_ = match.captured(1).toInt();
            break;
        }
        // The log grows across reads, since the listening line can arrive in pieces. Each wait
        // allows 10 s, so a socat that never reports a port throws with what it did log.
        if (!socat_->waitForReadyRead(10000))
            throw std::runtime_error(("socat does not listen: " + log).toStdString());
        log += socat_->readAll();
    }
}

// cut returns at once when socat has already ended, so a cut before destruction is harmless.
ServerRelay::~ServerRelay() { cut(); }

QString ServerRelay::address() const { return QString("127.0.0.1/%1").arg(port_); }
qint64 ServerRelay::processId() const { return socat_->processId(); }

void ServerRelay::pause()
{
    // processId is 0 once the process has ended, and kill with pid 0 would signal the whole
    // process group; the state check prevents that.
    if (socat_->state() != QProcess::NotRunning)
        ::kill(pid_t(socat_->processId()), SIGSTOP);
}

void ServerRelay::resume()
{
    if (socat_->state() != QProcess::NotRunning)
        ::kill(pid_t(socat_->processId()), SIGCONT);
}

void ServerRelay::cut()
{
    if (socat_->state() == QProcess::NotRunning)
        return;
    socat_->kill();
    resume();  // a stopped process ends only once it runs again
    // Also collects the ended process; it waits up to 10 s.
    socat_->waitForFinished(10000);
}

QString ordinaryAccount()
{
    const QString name = "tarvino-test";
    // A failing useradd still passes when the account exists by the second lookup.
    if (accountId(name) == uid_t(-1)
        && QProcess::execute("useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin", name}) != 0
        && accountId(name) == uid_t(-1))
        throw std::runtime_error("no ordinary account for the test (useradd needs root)");
    return name;
}

uid_t accountId(const QString& account)
{
    const passwd* entry = getpwnam(account.toLocal8Bit().constData());
    // -1 converted to the unsigned uid_t is its largest value, which serves as the not-found mark.
    return entry ? entry->pw_uid : uid_t(-1);
}

uid_t processOwner(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    // A pid of 0 or below returns -1 without opening anything.
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return uid_t(-1);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Uid:"))
            return uid_t(line.mid(4).simplified().split(' ').value(0).toUInt());
    return uid_t(-1);
}

QStringList asAccount(const QString& account, const QStringList& command)
{
    // --init-groups adds the account's supplementary groups, and -- ends setpriv's options so that
    // the command's own options pass through unchanged.
    return QStringList{"--reuid", account, "--regid", account, "--init-groups", "--"} + command;
}

bool runsAs(const QString& account, const QStringList& command)
{
    QProcess process;
    // Output goes to the null device, so no unread pipe can fill up.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start("setpriv", asAccount(account, command));
    // A timeout after 60 s, a crash or a non-zero exit gives false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

WindowsRoot::WindowsRoot() : dir_(std::make_unique<QTemporaryDir>())
{
    // Whether the variable was set is kept apart from its value, so a variable that was unset
    // becomes unset again rather than left empty.
    hadPrevious_ = qEnvironmentVariableIsSet("WINDOWS_ROOT");
    previous_ = qgetenv("WINDOWS_ROOT");
    QDir(dir_->path()).mkpath("C");
    qputenv("WINDOWS_ROOT", dir_->path().toLocal8Bit());
}

WindowsRoot::~WindowsRoot()
{
    if (hadPrevious_)
        qputenv("WINDOWS_ROOT", previous_);
    else
        qunsetenv("WINDOWS_ROOT");
}

QString WindowsRoot::path() const { return dir_->path(); }
QString WindowsRoot::cDrive() const { return dir_->path() + "/C"; }

void WindowsRoot::writeFile(const QString& relativePath, const QByteArray& contents) const
{
    // Parent folders are made as needed: C/dir/file.txt lands under cDrive.
    const QString full = dir_->path() + "/" + relativePath;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    // An open failure and a short write both throw.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        throw std::runtime_error(("cannot write " + full).toStdString());
}

}  // namespace testenv
