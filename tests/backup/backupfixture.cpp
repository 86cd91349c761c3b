/*
 * Builds the inputs the backup tests need and reads back what the program shows. The value helpers
 * each produce value lines of a .reg file, and Hive::contents places them under the settings key
 * and its hours subkey before writeTo stores the result as HKEY_LOCAL_MACHINE.reg in the test's
 * Windows root. The database helpers create a suite database, dump every user table as isql lists
 * it, and restore a backup with gbak, so two databases can be compared as text. The pane readers
 * walk the blocks of a text document, pairing each line's text with the format of its first
 * fragment.
 */
#include "tests/backup/backupfixture.h"

#include "backup/servicesettings.h"
#include "platform/text.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <stdexcept>

namespace backuptest {

namespace {

// Backslashes are escaped before quotes, so the backslash added in front of a quote is not doubled
// again: C:\x becomes "C:\\x" and a"b becomes "a\"b".
QString quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + escaped + "\"";
}

}  // namespace

QString dword(const QString& name, quint32 value)
{
    // The value is written as eight lowercase hex digits, zero-padded, so 255 gives
    // "name"=dword:000000ff.
    return quoted(name) + QString("=dword:%1").arg(value, 8, 16, QLatin1Char('0'));
}

QString text(const QString& name, const QString& value)
{
    return quoted(name) + "=" + quoted(value);
}

QString binary(const QString& name, const QByteArray& bytes)
{
    // Each byte goes through quint8 first, so a byte above 127 is not printed as a negative
    // number: the bytes {1, 255} give hex:01,ff, and no bytes give a bare hex:.
    QStringList hex;
    for (char byte : bytes)
        hex << QString("%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    return quoted(name) + "=hex:" + hex.join(',');
}

QStringList hourValues(const QSet<int>& scheduled)
{
    QStringList lines;
    // All 24 names are always written, zero-padded to two digits, and each is 1 when its hour is
    // in scheduled and 0 otherwise; hours outside 0 to 23 in scheduled have no effect.
    for (int hour = 0; hour < 24; ++hour)
        lines << dword(QString("%1:00").arg(hour, 2, 10, QLatin1Char('0')), scheduled.contains(hour) ? 1 : 0);
    return lines;
}

QByteArray Hive::contents() const
{
    QStringList lines{regedit4 ? "REGEDIT4" : "Windows Registry Editor Version 5.00", ""};
    // Another program's key beside ours, so that only ours is read.
    lines << "[HKEY_LOCAL_MACHINE\\Software\\Tarvino]" << text("BackupDir", "/elsewhere") << "";
    // A nullopt drops the whole key, while an empty list, which is the default for settings, still
    // writes the key header with no values under it; every key block ends with an empty line.
    if (settings)
        lines << "[HKEY_LOCAL_MACHINE\\Software\\Gravolin]" << *settings << "";
    if (hours)
        lines << "[HKEY_LOCAL_MACHINE\\Software\\Gravolin\\Horarios]" << *hours << "";
    // This local shadows the text() helper for the rest of the function; lines end in CRLF, as
    // regedit writes them.
    const QString text = lines.join("\r\n");
    return regedit4 ? platform::toCp1252(text) : text.toUtf8();
}

void Hive::writeTo(const testenv::WindowsRoot& root) const
{
    root.writeFile("HKEY_LOCAL_MACHINE.reg", contents());
}

Hive backupPlan(const QSet<int>& hours, const QStringList& values)
{
    // The Tuesday flag comes first, ahead of the caller's values in the same key.
    return Hive{QStringList{dword("Terça", 1)} + values, hourValues(hours)};
}

void writeServiceSettings(const testenv::WindowsRoot& root, const QString& address, const QString& password)
{
    // The section and key names come from the constants in backup/servicesettings.h rather than
    // literals; the five arguments fill %1 to %5 in order.
    root.writeFile("C/Gravolin.ini",
                   QString("[%1]\r\n%2=%3\r\n%4=%5\r\n")
                       .arg(backup::SettingsSection, backup::ServerAddressKey, address, backup::PasswordKey, password)
                       .toUtf8());
}

void writeServiceSettings(const testenv::WindowsRoot& root)
{
    writeServiceSettings(root, testenv::serverAddress(), testenv::serverPassword());
}

QVector<StatusLine> statusLines(const QTextEdit* pane)
{
    QVector<StatusLine> lines;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        // Stops at a final block that is empty, which is the line after a trailing line break; an
        // empty pane therefore gives no lines, while an empty line in the middle is kept.
        if (!block.next().isValid() && block.text().isEmpty())
            break;
        // An empty block has no fragment to read a format from, so it falls back to the block's
        // own character format.
        const QTextCharFormat format = block.begin() != block.end() ? block.begin().fragment().charFormat()
                                                                    : block.charFormat();
        lines.push_back({block.text(), format.foreground().color(), format.fontPointSize()});
    }
    return lines;
}

int countStatusLines(const QTextEdit* pane, const QString& prefix)
{
    int count = 0;
    for (const StatusLine& line : statusLines(pane))
        count += line.text.startsWith(prefix) ? 1 : 0;
    return count;
}

QString failureReason(const QTextEdit* pane, const QString& time)
{
    const QVector<StatusLine> lines = statusLines(pane);
    const QString prefix = "Backup falhou às " + time + " horas: ";
    // Only the last line counts: it must begin with the prefix for that time, be pure red and be
    // exactly 10 points. For example, "Backup falhou às 14:07:09 horas: sem rede" gives "sem
    // rede"; any mismatch gives a null string.
    if (lines.isEmpty() || !lines.last().text.startsWith(prefix) || lines.last().color != QColor(255, 0, 0)
        || lines.last().pointSize != 10.0)
        return QString();
    return lines.last().text.mid(prefix.size());
}

QStringList memoLines(const QPlainTextEdit* memo)
{
    QStringList lines;
    // Unlike statusLines, every block is kept, including the empty last one after a trailing line
    // break.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

QString createSuiteDatabase()
{
    const QString path = testenv::createDatabase("gravolin", {testenv::fixture("suite.sql")});
    // Two stations, each with one logged-in user. The generator is set to 2, so a later
    // gen_id(GEN_CONFESTACAOTARVINO, 1) gives 3, past the inserted keys.
    testenv::runSql(path,
                    "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, IP, NOCHAT) values (1, 'CAIXA1', "
                    "'10.0.0.1', 'S');\n"
                    "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, IP, NOCHAT) values (2, 'ESCRITÓRIO', "
                    "'10.0.0.2', 'N');\n"
                    "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (1, 'JOÃO', 1);\n"
                    "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (2, 'ANA', 2);\n"
                    "set generator GEN_CONFESTACAOTARVINO to 2;\n");
    return path;
}

QString tableContents(const QString& databasePath)
{
    // Under set list on, each non-system table appears as a "T <name>" line, sorted, and the
    // pattern below picks the names out of those lines.
    const QString tables = testenv::runSql(
        databasePath, "set list on;\nselect trim(rdb$relation_name) as T from rdb$relations where "
                      "coalesce(rdb$system_flag, 0) = 0 order by 1;");
    QString contents = tables;
    // Static, so the pattern is compiled once. Each table's rows are appended ordered by its first
    // two columns, which keeps the text independent of storage order.
    static const QRegularExpression tableLine("^T\\s+(\\S+)\\s*$", QRegularExpression::MultilineOption);
    for (auto match = tableLine.globalMatch(tables); match.hasNext();) {
        const QString table = match.next().captured(1);
        contents += testenv::runSql(databasePath, QString("set list on;\nselect * from %1 order by 1, 2;").arg(table));
    }
    // gen_id with step 0 reads the generator without advancing it; the generator's value and the
    // count of SPMAQLOGADAS procedures are appended, so a database that differs in either gives a
    // different text.
    contents += testenv::runSql(databasePath, "set list on;\nselect gen_id(GEN_CONFESTACAOTARVINO, 0) as G from "
                                              "rdb$database;\nselect count(*) as P from rdb$procedures where "
                                              "rdb$procedure_name = 'SPMAQLOGADAS';");
    return contents;
}

QString restore(const QString& backupFile)
{
    const QString target = testenv::newDataFolder("restored") + "/restored.fdb";
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The credentials are removed from the environment, so only those given on gbak's command line
    // are in play.
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    gbak.setProcessEnvironment(env);
    gbak.start("/usr/bin/gbak", {"-c", "-user", "SYSDBA", "-password", testenv::serverPassword(), backupFile,
                                 testenv::location(target)});
    // Waits up to two minutes. A timeout, a crash or a nonzero exit code throws, carrying gbak's
    // error output and standard output.
    if (!gbak.waitForFinished(120000) || gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0)
        throw std::runtime_error(("gbak -c failed: " + QString::fromLocal8Bit(gbak.readAllStandardError())
                                  + QString::fromLocal8Bit(gbak.readAllStandardOutput()))
                                     .toStdString());
    return target;
}

std::unique_ptr<QTemporaryDir> passableTemporaryDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    // Adds execute for others, so another account can pass through this folder to one inside it;
    // failing to create the folder or change its permissions throws.
    if (!dir->isValid() || !QFile::setPermissions(dir->path(), QFile::permissions(dir->path()) | QFile::ExeOther))
        throw std::runtime_error("no temporary folder");
    return dir;
}

int closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Once probe is destroyed the port no longer
    // listens, though another process could take it in the meantime.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    return probe.serverPort();
}

QDateTime tuesdayAt(int hour, int minute, int second)
{
    // The fixed day is a Tuesday, the day backupPlan flags with Terça.
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second));
}

}  // namespace backuptest
