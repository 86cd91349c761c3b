#include "platform/paths.h"
#include "tests/support/testenv.h"

#include <QtTest>

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void mapWindowsPath_data();
    void mapWindowsPath();
    void hiveUnderTheRoot();
    void defaultRoot();
};

void TestPaths::mapWindowsPath_data()
{
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("underRoot");  // empty: not under the root
    QTest::addColumn<QString>("expected");
    QTest::newRow("settings file") << "C:\\TARVINO.Ini" << "/C/TARVINO.Ini" << "";
    QTest::newRow("lower-case drive") << "c:\\Dados\\x.ini" << "/C/Dados/x.ini" << "";
    QTest::newRow("other drive") << "D:\\Backup\\" << "/D/Backup/" << "";
    QTest::newRow("drive alone") << "E:" << "/E" << "";
    QTest::newRow("drive-relative") << "d:file.txt" << "/D/file.txt" << "";
    QTest::newRow("forward slashes") << "C:/a/b" << "/C/a/b" << "";
    QTest::newRow("no drive") << "Dados\\x.ini" << "" << "Dados/x.ini";
    QTest::newRow("network path") << "\\\\server\\share\\f" << "" << "//server/share/f";
}

void TestPaths::mapWindowsPath()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, underRoot);
    QFETCH(QString, expected);
    testenv::WindowsRoot root;
    QCOMPARE(platform::windowsRoot(), root.path());
    QCOMPARE(platform::mapWindowsPath(windowsPath), underRoot.isEmpty() ? expected : root.path() + underRoot);
}

void TestPaths::hiveUnderTheRoot()
{
    testenv::WindowsRoot root;
    QCOMPARE(platform::localMachineHivePath(), root.path() + "/HKEY_LOCAL_MACHINE.reg");
}

void TestPaths::defaultRoot()
{
    testenv::WindowsRoot root;  // restores the environment afterwards
    qunsetenv("WINDOWS_ROOT");
    QCOMPARE(platform::windowsRoot(), QStringLiteral("/var/lib/tarvino/windows"));
    QCOMPARE(platform::mapWindowsPath("C:\\TARVINO.Ini"), QStringLiteral("/var/lib/tarvino/windows/C/TARVINO.Ini"));
    qputenv("WINDOWS_ROOT", "/srv/win/");
    QCOMPARE(platform::windowsRoot(), QStringLiteral("/srv/win"));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
