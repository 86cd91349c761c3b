/*
 * Tests the program launcher winExec and executablePath. The launch rows expect winExec to start
 * the file itself, with no arguments and without a shell, and to leave it no child of the test
 * process; the launched script gives 33, and each failure row expects its own value below 32. The
 * script records its argument count, its own path and its parent's pid in a report file. It writes
 * the report under a temporary name and renames it, so the test never reads it half-written.
 */
#include "platform/process.h"

#include <QtTest>
#include <cerrno>
#include <sys/wait.h>

namespace {

// A failing QVERIFY here returns only from this helper; the failure is still recorded, but the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& contents, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;

// Writes what it was started with next to itself.
const QByteArray reportingScript = "#!/bin/sh\n"
                                   "dir=$(dirname \"$0\")\n"
                                   "printf '%s\\n%s\\n%s\\n' \"$#\" \"$0\" \"$PPID\" > \"$dir/report.tmp\"\n"
                                   "mv \"$dir/report.tmp\" \"$dir/report\"\n";

}  // namespace

class TestProcess : public QObject {
    Q_OBJECT
private slots:
    void startsTheProgramAlone_data();
    void startsTheProgramAlone();
    void failures_data();
    void failures();
    void executablePath();
};

void TestProcess::startsTheProgramAlone_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "bin" << "Tarvino.exe";
    // Names full of shell syntax: if passed through a shell, they would create files in the
    // current folder, and the test checks that none appear.
    QTest::newRow("spaces and shell characters")
        << "a dir; touch pwned & $(touch pwned2) `touch pwned3`" << "Tarvino 'x' \"y\" | >out.exe";
}

void TestProcess::startsTheProgramAlone()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(folder));
    const QString dir = base.path() + "/" + folder;
    const QString path = dir + "/" + file;
    writeFile(path, reportingScript, executable);
    // A shell that read the path would make its files here.
    const QString previousFolder = QDir::currentPath();
    // Making base the current folder sends any files a shell might create to where entryList
    // checks for them.
    QVERIFY(QDir::setCurrent(base.path()));
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });

    QCOMPARE(platform::winExec(path, 5), 33u);
    errno = 0;
    // waitpid with WNOHANG fails with ECHILD only when the process has no children at all, so the
    // script was not left behind as a child.
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QVERIFY2(errno == ECHILD, "the started program is no child of ours, and nothing is left to reap");

    QTRY_VERIFY(QFile::exists(dir + "/report"));
    QFile report(dir + "/report");
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n');
    // With a shell involved, the argument count or the recorded path would differ from what was
    // passed.
    QCOMPARE(lines.value(0), QStringLiteral("0"));  // no arguments
    QCOMPARE(lines.value(1), path);
    QVERIFY(lines.value(2).toLongLong() != QCoreApplication::applicationPid());
    // base holds nothing but the folder, so no stray file came from shell parsing.
    const QStringList left = QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{folder});
    // Both file names begin with an upper-case letter, so they sort before "report".
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{file, "report"}));
}

void TestProcess::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents");  // empty: make no file
    QTest::addColumn<bool>("isExecutable");
    QTest::addColumn<unsigned>("result");
    QTest::newRow("missing file") << "Tarvino.exe" << QByteArray() << false << 2u;
    // "plain" is a regular file, so using it as a folder in the path gives a result that differs
    // from a missing file.
    QTest::newRow("file as a folder of the path") << "plain/Tarvino.exe" << QByteArray() << false << 3u;
    QTest::newRow("not executable") << "Tarvino.exe" << reportingScript << false << 5u;
    // "." names the temporary folder itself.
    QTest::newRow("folder") << "." << QByteArray() << false << 5u;
    QTest::newRow("text without an interpreter line") << "Tarvino.exe" << QByteArray("echo hi\n") << true << 11u;
    // A ten-byte file that is marked executable but is not a runnable program.
    QTest::newRow("not a program") << "Tarvino.exe" << QByteArray("\x7f" "ELF\x01\x02 junk", 10) << true << 11u;
}

void TestProcess::failures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(bool, isExecutable);
    QFETCH(unsigned, result);
    QTemporaryDir dir;
    // Always created, because the folder-of-the-path row needs a regular file at this name.
    writeFile(dir.filePath("plain"), "x", plain);
    if (!contents.isEmpty())
        writeFile(dir.filePath(file), contents, isExecutable ? executable : plain);

    const unsigned got = platform::winExec(dir.filePath(file), 5);
    QCOMPARE(got, result);
    QVERIFY(got < 32);
    // No report means the script never ran, even in the not-executable row, where its text is
    // present.
    QVERIFY(!QFile::exists(dir.filePath("report")));
}

void TestProcess::executablePath()
{
    const QString path = platform::executablePath();
    QVERIFY(QFileInfo(path).isAbsolute());
    // Canonical paths resolve links, so the two may be spelled differently and still match.
    QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
