#include "platform/profile.h"
#include "tests/support/testenv.h"

#include <QtTest>

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void missingFileGivesTheDefault();
    void iniFileOnAWindowsPath();
};

void TestProfile::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("defaultValue");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray settings = "[Dados]\r\nMODO=1\r\nIP=server:\r\nDIR=\\Sistema\r\n";
    QTest::newRow("plain") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 2048
                           << QByteArray("server:");
    QTest::newRow("names in any letter case") << settings << QByteArray("DADOS") << QByteArray("ip") << QByteArray("")
                                              << 2048 << QByteArray("server:");
    QTest::newRow("blanks around names and values")
        << QByteArray("  [ Dados ]  \n\t IP  =  \t server: \t\n") << QByteArray("Dados") << QByteArray("IP")
        << QByteArray("") << 2048 << QByteArray("server:");
    QTest::newRow("blanks inside a value kept") << QByteArray("[Dados]\nIP= a  b \n") << QByteArray("Dados")
                                                << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("a  b");
    QTest::newRow("double quotes dropped") << QByteArray("[Dados]\nIP=\"  x  \"\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("  x  ");
    QTest::newRow("single quotes dropped") << QByteArray("[Dados]\nIP='x'\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("x");
    QTest::newRow("only one pair of quotes") << QByteArray("[Dados]\nIP=\"\"x\"\"\n") << QByteArray("Dados")
                                             << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("\"x\"");
    QTest::newRow("unmatched quotes kept") << QByteArray("[Dados]\nIP=\"x'\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("\"x'");
    QTest::newRow("a lone quote kept") << QByteArray("[Dados]\nIP=\"\n") << QByteArray("Dados") << QByteArray("IP")
                                       << QByteArray("") << 2048 << QByteArray("\"");
    QTest::newRow("empty value is not the default") << QByteArray("[Dados]\nIP=\n") << QByteArray("Dados")
                                                    << QByteArray("IP") << QByteArray("def") << 2048 << QByteArray("");
    QTest::newRow("'=' inside a value") << QByteArray("[Dados]\nIP=a=b\n") << QByteArray("Dados") << QByteArray("IP")
                                        << QByteArray("") << 2048 << QByteArray("a=b");
    QTest::newRow("first of a repeated key wins") << QByteArray("[Dados]\nIP=first\nip=second\n")
                                                  << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                                  << 2048 << QByteArray("first");
    QTest::newRow("first occurrence of a section wins")
        << QByteArray("[Dados]\nIP=first\n[Outro]\nIP=other\n[DADOS]\nIP=second\n") << QByteArray("Dados")
        << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("first");
    QTest::newRow("keys of a repeated section are not seen")
        << QByteArray("[Dados]\nIP=first\n[Dados]\nDIR=d\n") << QByteArray("Dados") << QByteArray("DIR")
        << QByteArray("def") << 2048 << QByteArray("def");
    QTest::newRow("comment line") << QByteArray("[Dados]\n;IP=commented\nIP=real\n") << QByteArray("Dados")
                                  << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("real");
    QTest::newRow("';' after a value is part of it") << QByteArray("[Dados]\nIP=x ; not a comment\n")
                                                     << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                                     << 2048 << QByteArray("x ; not a comment");
    QTest::newRow("key without '=' reads as the default") << QByteArray("[Dados]\nIP\nIP=later\n")
                                                          << QByteArray("Dados") << QByteArray("IP")
                                                          << QByteArray("def") << 2048 << QByteArray("def");
    QTest::newRow("key of another section") << QByteArray("[Outro]\nIP=other\n[Dados]\nDIR=d\n")
                                            << QByteArray("Dados") << QByteArray("IP") << QByteArray("def") << 2048
                                            << QByteArray("def");
    QTest::newRow("key before any section") << QByteArray("IP=loose\n[Dados]\n") << QByteArray("Dados")
                                            << QByteArray("IP") << QByteArray("def") << 2048 << QByteArray("def");
    QTest::newRow("missing section") << settings << QByteArray("Outro") << QByteArray("IP") << QByteArray("def")
                                     << 2048 << QByteArray("def");
    QTest::newRow("missing key") << settings << QByteArray("Dados") << QByteArray("SENHA") << QByteArray("def")
                                 << 2048 << QByteArray("def");
    QTest::newRow("trailing spaces of the default dropped") << settings << QByteArray("Dados") << QByteArray("SENHA")
                                                            << QByteArray(" def  ") << 2048 << QByteArray(" def");
    QTest::newRow("value cut to the buffer") << QByteArray("[Dados]\nIP=" + QByteArray(3000, 'x') + "\n")
                                             << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 2048
                                             << QByteArray(2047, 'x');
    QTest::newRow("small buffer") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 4
                                  << QByteArray("ser");
    QTest::newRow("quotes dropped before the cut") << QByteArray("[Dados]\nIP=\"abcdef\"\n") << QByteArray("Dados")
                                                   << QByteArray("IP") << QByteArray("") << 4 << QByteArray("abc");
    QTest::newRow("default cut too") << settings << QByteArray("Dados") << QByteArray("SENHA")
                                     << QByteArray("abcdef") << 3 << QByteArray("ab");
    QTest::newRow("buffer of one byte") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                        << 1 << QByteArray("");
    QTest::newRow("bytes as they stand") << QByteArray("[Dados]\nSENHA=\xC1\x81\x80\xFF\n") << QByteArray("Dados")
                                         << QByteArray("SENHA") << QByteArray("") << 2048
                                         << QByteArray("\xC1\x81\x80\xFF");
    QTest::newRow("accented names in any letter case") << QByteArray("[Se\xC7\xC3O]\nCHAVE\xC1=v\n")
                                                       << QByteArray("se\xE7\xE3o") << QByteArray("chave\xE1")
                                                       << QByteArray("") << 2048 << QByteArray("v");
}

void TestProfile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, defaultValue);
    QFETCH(int, bufferSize);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QCOMPARE(platform::getPrivateProfileString(section, key, defaultValue, path, bufferSize), expected);
}

void TestProfile::missingFileGivesTheDefault()
{
    QTemporaryDir dir;
    QCOMPARE(platform::getPrivateProfileString("Dados", "IP", "def", dir.filePath("none.ini")), QByteArray("def"));
}

void TestProfile::iniFileOnAWindowsPath()
{
    testenv::WindowsRoot root;
    root.writeFile("C/TARVINO.Ini", "[Dados]\r\nUNIDADE=Ter\xE7" "a\r\n");
    const platform::IniFile ini("C:\\TARVINO.Ini");
    QCOMPARE(ini.readString("dados", "Unidade", "x"), QStringLiteral("Terça"));
    QCOMPARE(ini.readString("Dados", "DIR", "x"), QStringLiteral("x"));
    QCOMPARE(platform::IniFile("C:\\OUTRO.Ini").readString("Dados", "UNIDADE", ""), QString());
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
