/*
 * Tests `platform::Registry` over a hive kept as a registry export file named
 * `HKEY_LOCAL_MACHINE.reg` inside a `testenv::WindowsRoot`. `openKey` takes absolute paths from
 * the root or paths relative to the open key, and reports success through both its return value
 * and `hasOpenKey`. `readBool`, `readInteger` and `readString` read values of the open key. They
 * throw `RegistryError` with a fixed message when the data's size or type does not suit the read.
 * The rows cover REGEDIT4 files in the ANSI code page, version 5 files in UTF-16 or with a UTF-8
 * mark, keys repeated in one file, values spread over many continuation lines, and a hive file
 * without write permission.
 */
#include "platform/registry.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QStringConverter>
#include <QtTest>

namespace {

// The settings as an administrator's export of the registry would hold them,
// with one value of every kind the reads must tell apart.
QByteArray gravolinHive()
{
    // Most rows depend on this fixture, so a missing file stops the whole run with qFatal instead
    // of failing row by row.
    QFile file(testenv::sourceDir() + "/tests/platform/gravolin.reg");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("gravolin.reg missing");
    return file.readAll();
}

// Read selects which Registry reader `read()` calls. Q_DECLARE_METATYPE at global scope lets it
// serve as a QTest column type.
enum Read { Bool, Integer, String };

// Converts the UTF-8 input to UTF-16LE with a leading FF FE mark and turns each LF into CRLF.
QByteArray utf16WithBom(const QByteArray& utf8)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QString text = QString::fromUtf8(utf8);
    text.replace("\n", "\r\n");
    return encoder(text);
}

}  // namespace

Q_DECLARE_METATYPE(Read)

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void openKey_data();
    void openKey();
    void read_data();
    void read();
    void relativeOpenAndClose();
    void readOnlyHive();
    void longValueOverManyLines();
};

void TestRegistry::openKey_data()
{
    // An empty cell means no hive file is written at all.
    QTest::addColumn<QByteArray>("hive");  // empty: no hive file
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("settings key") << gravolinHive() << "\\Software\\Gravolin" << true;
    QTest::newRow("hours key") << gravolinHive() << "\\Software\\Gravolin\\Horarios" << true;
    QTest::newRow("any letter case") << gravolinHive() << "\\SOFTWARE\\gravolin\\HORARIOS" << true;
    // A key that appears only as the head of a longer key path still opens.
    QTest::newRow("parent of a named key") << gravolinHive() << "\\Software" << true;
    QTest::newRow("trailing backslash") << gravolinHive() << "\\Software\\Gravolin\\" << true;
    QTest::newRow("missing key") << gravolinHive() << "\\Software\\Outro" << false;
    // Path components match whole, so "Gravo" does not match "Gravolin".
    QTest::newRow("prefix of a key name") << gravolinHive() << "\\Software\\Gravo" << false;
    // The file lists the key only under another root, which does not count for the local-machine
    // hive.
    QTest::newRow("only under another root") << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Gravolin]\n")
                                             << "\\Software\\Gravolin" << false;
    QTest::newRow("no hive file") << QByteArray() << "\\Software\\Gravolin" << false;
    // Without the export header line, the file is not accepted as a hive.
    QTest::newRow("no export header")
        << QByteArray("[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\n\"Base\"=\"x\"\n") << "\\Software\\Gravolin" << false;
    QTest::newRow("UTF-16 file") << utf16WithBom(gravolinHive()) << "\\Software\\Gravolin\\Horarios" << true;
}

void TestRegistry::openKey()
{
    QFETCH(QByteArray, hive);
    QFETCH(QString, key);
    QFETCH(bool, opens);
    testenv::WindowsRoot root;
    if (!hive.isEmpty())
        root.writeFile("HKEY_LOCAL_MACHINE.reg", hive);
    platform::Registry registry;
    QCOMPARE(registry.openKey(key), opens);
    QCOMPARE(registry.hasOpenKey(), opens);
}

void TestRegistry::read_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QString>("name");
    // Every row below writes an empty message when it expects no error.
    QTest::addColumn<QVariant>("expected");  // unused when error is set
    QTest::addColumn<QString>("error");

    const QString settings = "\\Software\\Gravolin";
    const QString hours = "\\Software\\Gravolin\\Horarios";
    // These are the exact texts that `what()` must return.
    const QString failed = "Failed to get data for '%1'";
    const QString invalid = "Invalid data type for '%1'";
    const QByteArray h = gravolinHive();

    QTest::newRow("dword 0") << h << settings << Bool << "Domingo" << QVariant(false) << "";
    // readBool is true for any nonzero dword, so 2 reads as true.
    QTest::newRow("dword 2 is set") << h << settings << Bool << "Segunda" << QVariant(true) << "";
    QTest::newRow("dword as number") << h << settings << Integer << "Segunda" << QVariant(2) << "";
    QTest::newRow("Terça") << h << settings << Bool << "Terça" << QVariant(true) << "";
    QTest::newRow("Sábado") << h << settings << Integer << "Sábado" << QVariant(10) << "";
    QTest::newRow("name in any letter case") << h << settings << Bool << "TERÇA" << QVariant(true) << "";
    QTest::newRow("hour flag") << h << hours << Bool << "07:00" << QVariant(true) << "";
    QTest::newRow("hour flag 0") << h << hours << Bool << "08:00" << QVariant(false) << "";
    QTest::newRow("missing dword") << h << hours << Bool << "09:00" << QVariant() << failed.arg("09:00");
    // A value of the parent key is not visible from its subkey.
    QTest::newRow("values of one key only") << h << hours << Bool << "Segunda" << QVariant()
                                            << failed.arg("Segunda");
    // Across these rows, data whose size is not 4 bytes fails with "Failed to get data". Data of 4
    // bytes but not little-endian dword type fails with "Invalid data type".
    QTest::newRow("string \"1\" as flag") << h << settings << Bool << "Quarta" << QVariant() << invalid.arg("Quarta");
    QTest::newRow("string of 4 bytes with its zero") << h << settings << Bool << "Three" << QVariant()
                                                     << invalid.arg("Three");
    QTest::newRow("string of 5 bytes with its zero") << h << settings << Bool << "Four" << QVariant()
                                                     << failed.arg("Four");
    QTest::newRow("binary of 4 bytes") << h << settings << Bool << "Quinta" << QVariant() << invalid.arg("Quinta");
    QTest::newRow("binary of 5 bytes") << h << settings << Bool << "Sexta" << QVariant() << failed.arg("Sexta");
    // readInteger accepts dword data of a single byte.
    QTest::newRow("dword type, 1 byte") << h << settings << Integer << "Short" << QVariant(7) << "";
    QTest::newRow("dword type, 5 bytes over two lines") << h << settings << Bool << "LongDword" << QVariant()
                                                        << failed.arg("LongDword");
    QTest::newRow("big-endian dword") << h << settings << Bool << "BigEndian" << QVariant()
                                      << invalid.arg("BigEndian");
    QTest::newRow("qword") << h << settings << Bool << "Qword" << QVariant() << failed.arg("Qword");
    // A value that the file deletes reads as missing.
    QTest::newRow("deleted value") << h << settings << Bool << "Gone" << QVariant() << failed.arg("Gone");

    QTest::newRow("string") << h << settings << String << "BackupDir" << QVariant("D:\\Backup") << "";
    QTest::newRow("string name in any letter case") << h << settings << String << "BASE"
                                                    << QVariant("server:D:\\Tarvino\\Dados\\Tarvino.GDB") << "";
    QTest::newRow("escaped quotes and backslashes") << h << settings << String << "Quoted"
                                                    << QVariant("say \"hi\" \\ done") << "";
    QTest::newRow("expandable string, unexpanded") << h << settings << String << "Expand"
                                                   << QVariant("%TEMP%\\á") << "";
    // An empty name reads the key's unnamed default value.
    QTest::newRow("default value") << h << settings << String << "" << QVariant("the default") << "";
    // readString returns an empty string for a missing value instead of throwing. It still throws
    // when the value's type is wrong.
    QTest::newRow("missing string is empty") << h << settings << String << "Nada" << QVariant(QString()) << "";
    QTest::newRow("value without data is empty") << h << settings << String << "Empty" << QVariant(QString()) << "";
    QTest::newRow("dword as string") << h << settings << String << "Segunda" << QVariant() << invalid.arg("Segunda");
    QTest::newRow("binary as string") << h << settings << String << "Quinta" << QVariant() << invalid.arg("Quinta");
    QTest::newRow("multi-string as string") << h << settings << String << "Multi" << QVariant()
                                            << invalid.arg("Multi");

    // As regedit writes a REGEDIT4 file: in the ANSI code page, ç and á as
    // the single bytes E7 and E1.
    const QByteArray regedit4 = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\r\n"
                                "\"Base\"=hex(2):25,54,25,e1,00\r\n\"Ter\xE7" "a\"=dword:00000001\r\n"
                                "\"S\xE1" "bado\"=dword:00000003\r\n\"BackupDir\"=\"C:\\\\C\xF3pias\"\r\n";
    // In REGEDIT4, hex(2) data is single ANSI bytes: four characters plus the zero terminator give
    // "%T%á".
    QTest::newRow("REGEDIT4: expandable string in ANSI bytes") << regedit4 << settings << String << "Base"
                                                               << QVariant("%T%á") << "";
    QTest::newRow("REGEDIT4: Terça") << regedit4 << settings << Bool << "Terça" << QVariant(true) << "";
    QTest::newRow("REGEDIT4: Sábado") << regedit4 << settings << Integer << "Sábado" << QVariant(3) << "";
    QTest::newRow("REGEDIT4: string") << regedit4 << settings << String << "BackupDir" << QVariant("C:\\Cópias")
                                      << "";
    // A byte order mark says UTF-8 whatever the header.
    const QByteArray regedit4Utf8 = "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\n"
                                    "\"S\xC3\xA1" "bado\"=dword:00000001\n";
    // The mark wins over the REGEDIT4 header, so the two-byte UTF-8 á matches "Sábado".
    QTest::newRow("REGEDIT4 with a UTF-8 mark") << regedit4Utf8 << settings << Bool << "Sábado" << QVariant(true)
                                                << "";
    // Version 5 in eight bits is UTF-8 (above); saved as ANSI, it is ANSI.
    const QByteArray version5Ansi = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\n"
                                    "\"Ter\xE7" "a\"=dword:00000001\n";
    // The single byte E7 in this version 5 file is expected to read as ANSI ç.
    QTest::newRow("version 5 saved as ANSI") << version5Ansi << settings << Bool << "Terça" << QVariant(true) << "";

    const QByteArray utf16 = utf16WithBom(gravolinHive());
    QTest::newRow("UTF-16: Terça") << utf16 << settings << Bool << "Terça" << QVariant(true) << "";
    // In the fixture, Expand's hex list runs over continuation lines, which must still join after
    // the UTF-16 conversion.
    QTest::newRow("UTF-16: continued list") << utf16 << settings << String << "Expand" << QVariant("%TEMP%\\á")
                                            << "";
    QTest::newRow("UTF-16: hour flag") << utf16 << hours << Bool << "07:00" << QVariant(true) << "";

    const QByteArray repeated = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\n\"Base\"=\"first\"\n\"Domingo\"=dword:1\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\GRAVOLIN]\n\"BASE\"=\"second\"\n";
    // The two sections name the same key in different cases, and their values merge under one key.
    QTest::newRow("repeated key: values merged") << repeated << settings << Bool << "Domingo" << QVariant(true) << "";
    QTest::newRow("repeated value: the later one, as on import") << repeated << settings << String << "Base"
                                                                 << QVariant("second") << "";
}

void TestRegistry::read()
{
    QFETCH(QByteArray, hive);
    QFETCH(QString, key);
    QFETCH(Read, read);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);

    testenv::WindowsRoot root;
    // Each row writes its own hive into a fresh root, so no row sees another row's file.
    root.writeFile("HKEY_LOCAL_MACHINE.reg", hive);
    platform::Registry registry;
    QVERIFY(registry.openKey(key));
    // A row expecting an error fails through QVERIFY2 if nothing is thrown. A row expecting none
    // fails the message comparison if something is.
    try {
        QVariant got;
        switch (read) {
        case Bool: got = registry.readBool(name); break;
        case Integer: got = registry.readInteger(name); break;
        case String: got = registry.readString(name); break;
        }
        QVERIFY2(error.isEmpty(), qPrintable("no error, read " + got.toString()));
        QCOMPARE(got, expected);
    } catch (const platform::RegistryError& e) {
        QCOMPARE(QString::fromStdString(e.what()), error);
        // kind() must give this fixed name for every registry error.
        QCOMPARE(e.kind(), "ERegistryException");
    }
}

void TestRegistry::relativeOpenAndClose()
{
    testenv::WindowsRoot root;
    root.writeFile("HKEY_LOCAL_MACHINE.reg", gravolinHive());
    platform::Registry registry;
    QVERIFY(registry.openKey("\\Software"));
    // With a key open, a path without a leading backslash is resolved below that key.
    QVERIFY(registry.openKey("Gravolin"));
    QCOMPARE(registry.readString("BackupDir"), QStringLiteral("D:\\Backup"));
    QVERIFY(!registry.openKey("Outro"));
    QVERIFY2(registry.hasOpenKey(), "a failed open leaves the key open before");
    QCOMPARE(registry.readString("BackupDir"), QStringLiteral("D:\\Backup"));

    registry.closeKey();
    QVERIFY(!registry.hasOpenKey());
    // With no key open, readString returns an empty string, while readBool throws.
    QCOMPARE(registry.readString("BackupDir"), QString());
    QVERIFY_THROWS_EXCEPTION(platform::RegistryError, registry.readBool("Segunda"));
    // At the root, "Gravolin" is not a direct child, so the open fails.
    QVERIFY2(!registry.openKey("Gravolin"), "with no key open, a relative path starts at the root");
}

void TestRegistry::readOnlyHive()
{
    testenv::WindowsRoot root;
    root.writeFile("HKEY_LOCAL_MACHINE.reg", gravolinHive());
    QFile hive(root.path() + "/HKEY_LOCAL_MACHINE.reg");
    // The hive is made read-only. openKey is expected to refuse a file it cannot open for writing,
    // then succeed once owner write is restored.
    QVERIFY(hive.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    platform::Registry registry;
    QVERIFY2(!registry.openKey("\\Software\\Gravolin"), "full access refused");
    QVERIFY(hive.setPermissions(hive.permissions() | QFile::WriteOwner));
    QVERIFY(registry.openKey("\\Software\\Gravolin"));
}

void TestRegistry::longValueOverManyLines()
{
    // regedit writes a long value 25 bytes to a line, each line but the last
    // ending in a backslash, the next one indented.
    QString expected;
    // Every seventh number (i = 0, 7, 14, …) is followed by a backslash and á, and the rest by ';'
    // alone. i = 0 gives "0\á;" and i = 1 gives "1;".
    for (int i = 0; expected.size() < 300000; ++i)
        expected += QString::number(i) + (i % 7 ? QStringLiteral(";") : QStringLiteral("\\á;"));
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The two zero bytes form the UTF-16 terminator that regedit stores at the end of hex(2) data.
    const QByteArray data = QByteArray(encoder(expected)) + QByteArray(2, '\0');
    QByteArray hive = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Gravolin]\r\n"
                      "\"Long\"=hex(2):";
    for (qsizetype i = 0; i < data.size(); ++i) {
        // QByteArray::number gives lower-case hex without padding, so byte 0x0a becomes "a" and is
        // padded to "0a".
        hive += QByteArray::number(uchar(data[i]), 16).rightJustified(2, '0');
        if (i + 1 < data.size())
            hive += i % 25 == 24 ? ",\\\r\n  " : ",";
    }
    hive += "\r\n\"After\"=dword:00000001\r\n";
    // Each byte takes about three characters, so this checks that the hive really exceeds 1.5 MB.
    QVERIFY(hive.size() > 1500000);

    testenv::WindowsRoot root;
    root.writeFile("HKEY_LOCAL_MACHINE.reg", hive);
    platform::Registry registry;
    QVERIFY(registry.openKey("\\Software\\Gravolin"));
    QCOMPARE(registry.readString("Long"), expected);
    // The dword after the long value must still parse, which shows that the continuation lines
    // ended where they should.
    QVERIFY(registry.readBool("After"));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
