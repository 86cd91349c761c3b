/*
 * Tests how Windows paths map onto a folder tree under a root that WINDOWS_ROOT can name. A path
 * with a drive letter goes under the root below a folder named by the upper-case drive letter,
 * with backslashes turned into slashes; a path without a drive, or a network path, only has its
 * slashes turned. When entries exist on disk, each name is matched against them regardless of
 * case, and a name with no match is kept as given, as is everything below it. testenv::WindowsRoot
 * makes a temporary root for each test.
 */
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
    // onDisk: what exists under the root; a name ending in '/' is a folder.
    // The root has no C folder unless onDisk names one.
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("underRoot");  // empty: not under the root
    QTest::addColumn<QString>("expected");
    const QStringList none;
    QTest::newRow("settings file") << none << "C:\\TARVINO.Ini" << "/C/TARVINO.Ini" << "";
    QTest::newRow("lower-case drive") << none << "c:\\Dados\\x.ini" << "/C/Dados/x.ini" << "";
    QTest::newRow("other drive") << none << "D:\\Backup\\" << "/D/Backup/" << "";
    QTest::newRow("drive alone") << none << "E:" << "/E" << "";
    QTest::newRow("root of a drive") << none << "E:\\" << "/E/" << "";
    QTest::newRow("drive-relative") << none << "d:file.txt" << "/D/file.txt" << "";
    QTest::newRow("forward slashes") << none << "C:/a/b" << "/C/a/b" << "";
    QTest::newRow("no drive") << none << "Dados\\x.ini" << "" << "Dados/x.ini";
    QTest::newRow("network path") << none << "\\\\server\\share\\f" << "" << "//server/share/f";

    QTest::newRow("exact name") << QStringList{"C/TARVINO.Ini"} << "C:\\TARVINO.Ini" << "/C/TARVINO.Ini" << "";
    QTest::newRow("name in upper case") << QStringList{"C/TARVINO.INI"} << "C:\\TARVINO.Ini" << "/C/TARVINO.INI"
                                        << "";
    QTest::newRow("drive folder and name in lower case")
        << QStringList{"c/tarvino.ini"} << "C:\\TARVINO.Ini" << "/c/tarvino.ini" << "";
    // The name spelled exactly as given wins over its case variants.
    QTest::newRow("exact match preferred")
        << QStringList{"C/TARVINO.INI", "C/TARVINO.Ini", "C/tarvino.ini"} << "C:\\TARVINO.Ini" << "/C/TARVINO.Ini"
        << "";
    // With both c and C present as drive folders, the upper-case one is taken even though the path
    // used c:.
    QTest::newRow("upper-case drive folder preferred")
        << QStringList{"c/TARVINO.Ini", "C/other"} << "c:\\TARVINO.Ini" << "/C/TARVINO.Ini" << "";
    // Of three case variants, none of them exact, the all-upper-case name wins, since upper-case
    // letters sort before lower-case ones by code.
    QTest::newRow("of several others the first in code order")
        << QStringList{"C/tarvino.ini", "C/Tarvino.ini", "C/TARVINO.INI"} << "C:\\TARVINO.Ini" << "/C/TARVINO.INI"
        << "";
    QTest::newRow("name by name") << QStringList{"c/DADOS/Config/x.INI"} << "C:\\Dados\\config\\X.ini"
                                  << "/c/DADOS/Config/x.INI" << "";
    QTest::newRow("accented letters of the code page")
        << QStringList{QString::fromUtf8("C/AÇÃO/Šÿ.ini")} << QString::fromUtf8("C:\\ação\\šŸ.INI")
        << QString::fromUtf8("/C/AÇÃO/Šÿ.ini") << "";
    // Case matching does not expand ß into two letters, so the name is kept as given.
    QTest::newRow("ß is no SS") << QStringList{"C/STRASSE.ini"} << QString::fromUtf8("C:\\straße.ini")
                                << QString::fromUtf8("/C/straße.ini") << "";
    QTest::newRow("a letter more is no match") << QStringList{"C/TARVINO.Ini2"} << "C:\\tarvino.ini"
                                               << "/C/tarvino.ini" << "";
    // The drive folder exists but holds no matching name, so the name keeps its own spelling under
    // the found folder c.
    QTest::newRow("missing name kept as given") << QStringList{"c/"} << "C:\\TARVINO.Ini" << "/c/TARVINO.Ini" << "";
    QTest::newRow("below a missing folder kept as given")
        << QStringList{"c/dados/"} << "C:\\Dados\\Novo\\f.ini" << "/c/dados/Novo/f.ini" << "";
    QTest::newRow("folder with a trailing separator") << QStringList{"c/backup/"} << "C:\\Backup\\" << "/c/backup/"
                                                      << "";
}

void TestPaths::mapWindowsPath()
{
    QFETCH(QStringList, onDisk);
    QFETCH(QString, windowsPath);
    QFETCH(QString, underRoot);
    QFETCH(QString, expected);
    testenv::WindowsRoot root;
    // Removing the C folder leaves the row's tree exactly as onDisk lists it.
    QVERIFY(QDir(root.cDrive()).removeRecursively());
    for (const QString& entry : onDisk) {
        // A trailing '/' makes a folder with mkpath; any other entry becomes a small file.
        if (entry.endsWith('/'))
            QVERIFY(QDir(root.path()).mkpath(entry));
        else
            root.writeFile(entry, "[Dados]\r\n");
    }
    // The root read from the environment must be the one WindowsRoot set up.
    QCOMPARE(platform::windowsRoot(), root.path());
    // Rows with an empty underRoot expect a result outside the root, compared as it stands.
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
    // With WINDOWS_ROOT unset, a fixed default root is used.
    QCOMPARE(platform::windowsRoot(), QStringLiteral("/var/lib/tarvino/windows"));
    QCOMPARE(platform::mapWindowsPath("C:\\TARVINO.Ini"), QStringLiteral("/var/lib/tarvino/windows/C/TARVINO.Ini"));
    qputenv("WINDOWS_ROOT", "/srv/win/");
    // A trailing slash in WINDOWS_ROOT is dropped.
    QCOMPARE(platform::windowsRoot(), QStringLiteral("/srv/win"));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
