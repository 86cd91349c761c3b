// How CTest runs the test programs (tests/support/run-qtest) and what
// scripts/test promises them (TARVINO_REQUIRE_ALL): a run in which nothing
// was tested must not count as passed, and under scripts/test a test that
// misses the server fails.
#include "tests/scripts/scriptrun.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString runner() { return testenv::sourceDir() + "/tests/support/run-qtest"; }

using scripttest::Run;

// No test server, and scripts/test's promise as asked.
QProcessEnvironment withoutServer(bool requireAll)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"FB_HOST", "FB_PORT", "FB_PASSWORD", "FB_DIR", "FB_ACCOUNT"})
        env.remove(QString::fromLatin1(name));
    if (requireAll)
        env.insert("TARVINO_REQUIRE_ALL", "1");
    else
        env.remove("TARVINO_REQUIRE_ALL");
    return env;
}

Run run(const QStringList& command, const QProcessEnvironment& env)
{
    return scripttest::run(command.first(), command.mid(1), env);
}

// The tests CTest knows in this build, as ctest describes them. ctest
// writes its log into the folder it reads, where the run that runs this test
// writes its own: it reads a copy of the tests' lists.
QJsonArray ctestTests(const QString& nameRegex = {})
{
    QTemporaryDir copy;
    const QDir build(testenv::binaryDir());
    for (QDirIterator lists(build.path(), {"CTestTestfile.cmake"}, QDir::Files, QDirIterator::Subdirectories);
         lists.hasNext();) {
        const QString list = lists.next();
        const QString target = copy.filePath(build.relativeFilePath(list));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(list, target))
            return {};
    }
    QStringList arguments{"--test-dir", copy.path(), "--show-only=json-v1"};
    if (!nameRegex.isEmpty())
        arguments << "-R" << nameRegex;
    QProcess ctest;
    ctest.start("ctest", arguments);
    if (!ctest.waitForFinished(60000) || ctest.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ctest.readAllStandardOutput()).object().value("tests").toArray();
}

QJsonValue ctestProperty(const QJsonObject& test, const QString& name)
{
    for (const QJsonValue& p : test.value("properties").toArray())
        if (p.toObject().value("name").toString() == name)
            return p.toObject().value("value");
    return {};
}

}  // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void judgesWhatRan_data();
    void judgesWhatRan();
    void everyTestRunsThroughTheRunner();
    void databaseTestWithoutServer_data();
    void databaseTestWithoutServer();
};

void TestRunner::judgesWhatRan_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("requireAll");  // as scripts/test runs it
    QTest::addColumn<int>("exitCode");     // 77: CTest reports it as skipped
    QTest::newRow("passes") << "Passes" << false << 0;
    QTest::newRow("passes, scripts/test") << "Passes" << true << 0;
    QTest::newRow("no test function") << "NoFunctions" << false << 1;
    QTest::newRow("no test function, scripts/test") << "NoFunctions" << true << 1;
    QTest::newRow("every function skipped") << "EverySkip" << false << 77;
    QTest::newRow("every function skipped, scripts/test") << "EverySkip" << true << 1;
    QTest::newRow("one skipped, one passed") << "SomeSkip" << true << 0;
    QTest::newRow("no server") << "NeedsServer" << false << 77;
    QTest::newRow("no server, scripts/test") << "NeedsServer" << true << 1;
    QTest::newRow("77 failures are no skip") << "Fails77Times" << false << 1;
}

void TestRunner::judgesWhatRan()
{
    QFETCH(QString, kind);
    QFETCH(bool, requireAll);
    QFETCH(int, exitCode);
    QProcessEnvironment env = withoutServer(requireAll);
    env.insert("QTEST_KIND", kind);
    const Run result = run({runner(), QStringLiteral(QTEST_KINDS)}, env);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.output));
}

// A test registered in another way would count a run with nothing tested
// as passed.
void TestRunner::everyTestRunsThroughTheRunner()
{
    const QJsonArray tests = ctestTests();
    QVERIFY(tests.size() > 30);
    for (const QJsonValue& value : tests) {
        const QJsonObject test = value.toObject();
        const QString name = test.value("name").toString();
        QVERIFY2(test.value("command").toArray().first().toString() == runner(), qPrintable(name));
        QVERIFY2(ctestProperty(test, "SKIP_RETURN_CODE").toInt() == 77, qPrintable(name));
    }
}

void TestRunner::databaseTestWithoutServer_data()
{
    QTest::addColumn<bool>("throughTheRunner");  // as CTest runs it
    QTest::addColumn<bool>("requireAll");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("under scripts/test: fails") << true << true << "fails";
    QTest::newRow("CTest by hand: skipped, not passed") << true << false << "skipped";
    // Without scripts/test, the program itself still skips what it cannot do.
    QTest::newRow("the program by hand: skips") << false << false << "passes";
}

// A database test as CTest runs it, its server gone.
void TestRunner::databaseTestWithoutServer()
{
    QFETCH(bool, throughTheRunner);
    QFETCH(bool, requireAll);
    QFETCH(QString, outcome);
    const QJsonArray tests = ctestTests("^firebird_tst_locate$");
    QCOMPARE(tests.size(), 1);
    const QJsonObject test = tests.first().toObject();
    QProcessEnvironment env = withoutServer(requireAll);
    for (const QJsonValue& setting : ctestProperty(test, "ENVIRONMENT").toArray()) {
        const QString entry = setting.toString();
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    }
    QStringList command;
    for (const QJsonValue& word : test.value("command").toArray())
        command << word.toString();
    if (!throughTheRunner)
        command.removeFirst();

    const Run result = run(command, env);
    const QString seen = result.exitCode == 0 ? "passes" : result.exitCode == 77 ? "skipped" : "fails";
    QVERIFY2(seen == outcome, qPrintable(result.output));
    QVERIFY2(result.output.contains("no Firebird test server"), qPrintable(result.output));
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_testrunner.moc"
