#include "tests/support/testenv.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace testenv {

namespace {

QString env(const char* name, const QString& fallback = {})
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

QString isql(const QString& input, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("ISC_USER");
    e.remove("ISC_PASSWORD");
    p.setProcessEnvironment(e);
    p.start("isql-fb", {"-q", "-b", "-user", "SYSDBA", "-password", serverPassword()});
    if (!p.waitForStarted())
        throw std::runtime_error("isql-fb cannot be started");
    p.write(input.toUtf8());
    p.closeWriteChannel();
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

bool serverAvailable() { return !qgetenv("FB_PORT").isEmpty(); }
QString serverHost() { return env("FB_HOST", "127.0.0.1"); }
int serverPort() { return env("FB_PORT", "3050").toInt(); }
QString serverPassword() { return env("FB_PASSWORD", "masterkey"); }
QString serverAddress() { return serverHost() + "/" + QString::number(serverPort()); }

QString location(const QString& databasePath) { return serverAddress() + ":" + databasePath; }

namespace {

QString dataFolder()
{
    const QString folder = env("FB_DATA", env("FB_DIR", QDir::tempPath()) + "/data");
    QDir().mkpath(folder);
    return folder;
}

QString uniqueName(const QString& stem)
{
    static QAtomicInt counter;
    return QString("%1-%2-%3-%4")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

QString newDataFolder(const QString& stem)
{
    const QString folder = dataFolder() + "/" + uniqueName(stem);
    QDir().mkpath(folder);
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
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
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
    return isql(QString("set names UTF8;\nconnect '%1';\n%2\ncommit;\n").arg(location(databasePath), sql), timeoutMs);
}

QString queryValue(const QString& databasePath, const QString& select)
{
    const QString out = runSql(databasePath, "set list on;\n" + select + ";");
    // "set list on" prints "COLUMN   value" lines.
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const int gap = trimmed.indexOf(QRegularExpression("\\s"));
        return gap < 0 ? QString() : trimmed.mid(gap).trimmed();
    }
    return {};
}

WindowsRoot::WindowsRoot() : dir_(std::make_unique<QTemporaryDir>())
{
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
    const QString full = dir_->path() + "/" + relativePath;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        throw std::runtime_error(("cannot write " + full).toStdString());
}

}  // namespace testenv
