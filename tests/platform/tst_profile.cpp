/*
 * Tests two readers of INI-style settings files: `platform::getPrivateProfileString`, which
 * returns raw bytes, and `platform::IniFile`, which takes a Windows path and returns text. The
 * `reading_data`/`reading` pair is driven by a table. Each row holds a file's bytes and the query
 * arguments. `reading` writes those bytes to a fresh temporary file and compares the result with
 * the expected bytes. The last two tests put files under a `testenv::WindowsRoot`, so a path like
 * `C:\NAME.Ini` resolves to a file written beneath that root. There the file name's letter case
 * and the text encoding may differ from what is asked for.
 */
#include "platform/profile.h"
#include "platform/text.h"
#include "tests/support/testenv.h"

#include <QtTest>

namespace {

// As Notepad saves "Unicode": the byte order mark, then UTF-16LE.
QByteArray utf16le(const QString& text)
{
    // Each UTF-16 code unit is written low byte first, so 'A' (0x0041) becomes 41 00. A character
    // outside the basic plane is two QChars and so comes out as two units.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

// QtTest runs each private slot as a test. A slot named X_data supplies the rows for slot X.
class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void missingFileGivesTheDefault();
    void iniFileOnAWindowsPath();
    void iniFileAsWindowsFindsIt();
};

void TestProfile::reading_data()
{
    // Every newRow below must stream its six cells in exactly this column order and with these
    // types. Otherwise QFETCH fails at run time.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("defaultValue");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QByteArray>("expected");

    // This block uses CRLF line ends, and the DIR value begins with a backslash. Several rows
    // reuse it to show that neither affects the lookup.
    const QByteArray settings = "[Dados]\r\nMODO=1\r\nIP=server:\r\nDIR=\\Sistema\r\n";
    QTest::newRow("plain") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 2048
                           << QByteArray("server:");
    QTest::newRow("names in any letter case") << settings << QByteArray("DADOS") << QByteArray("ip") << QByteArray("")
                                              << 2048 << QByteArray("server:");
    // Spaces and tabs are trimmed around the bracketed section name, around the key and around the
    // value. Only the inner text is compared or returned.
    QTest::newRow("blanks around names and values")
        << QByteArray("  [ Dados ]  \n\t IP  =  \t server: \t\n") << QByteArray("Dados") << QByteArray("IP")
        << QByteArray("") << 2048 << QByteArray("server:");
    QTest::newRow("blanks inside a value kept") << QByteArray("[Dados]\nIP= a  b \n") << QByteArray("Dados")
                                                << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("a  b");
    // After trimming, one pair of matching outer quotes is removed, and the blanks inside the
    // quotes survive.
    QTest::newRow("double quotes dropped") << QByteArray("[Dados]\nIP=\"  x  \"\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("  x  ");
    QTest::newRow("single quotes dropped") << QByteArray("[Dados]\nIP='x'\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("x");
    // Only the outermost pair is removed, so `""x""` yields `"x"`.
    QTest::newRow("only one pair of quotes") << QByteArray("[Dados]\nIP=\"\"x\"\"\n") << QByteArray("Dados")
                                             << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("\"x\"");
    QTest::newRow("unmatched quotes kept") << QByteArray("[Dados]\nIP=\"x'\n") << QByteArray("Dados")
                                           << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("\"x'");
    QTest::newRow("a lone quote kept") << QByteArray("[Dados]\nIP=\"\n") << QByteArray("Dados") << QByteArray("IP")
                                       << QByteArray("") << 2048 << QByteArray("\"");
    // A key that is present with nothing after '=' yields an empty value rather than the default.
    QTest::newRow("empty value is not the default") << QByteArray("[Dados]\nIP=\n") << QByteArray("Dados")
                                                    << QByteArray("IP") << QByteArray("def") << 2048 << QByteArray("");
    QTest::newRow("'=' inside a value") << QByteArray("[Dados]\nIP=a=b\n") << QByteArray("Dados") << QByteArray("IP")
                                        << QByteArray("") << 2048 << QByteArray("a=b");
    // Key matching ignores letter case, and the first match ends the search.
    QTest::newRow("first of a repeated key wins") << QByteArray("[Dados]\nIP=first\nip=second\n")
                                                  << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                                  << 2048 << QByteArray("first");
    QTest::newRow("first occurrence of a section wins")
        << QByteArray("[Dados]\nIP=first\n[Outro]\nIP=other\n[DADOS]\nIP=second\n") << QByteArray("Dados")
        << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("first");
    // The second `[Dados]` block is ignored entirely, so its DIR is never found and the default
    // comes back.
    QTest::newRow("keys of a repeated section are not seen")
        << QByteArray("[Dados]\nIP=first\n[Dados]\nDIR=d\n") << QByteArray("Dados") << QByteArray("DIR")
        << QByteArray("def") << 2048 << QByteArray("def");
    QTest::newRow("comment line") << QByteArray("[Dados]\n;IP=commented\nIP=real\n") << QByteArray("Dados")
                                  << QByteArray("IP") << QByteArray("") << 2048 << QByteArray("real");
    QTest::newRow("';' after a value is part of it") << QByteArray("[Dados]\nIP=x ; not a comment\n")
                                                     << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                                     << 2048 << QByteArray("x ; not a comment");
    // The bare "IP" line already counts as the key. The later "IP=later" is never reached, and the
    // default is returned.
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
    // The default loses its trailing blanks but keeps its leading ones: " def  " becomes " def".
    QTest::newRow("trailing spaces of the default dropped") << settings << QByteArray("Dados") << QByteArray("SENHA")
                                                            << QByteArray(" def  ") << 2048 << QByteArray(" def");
    // bufferSize counts a terminating zero, so at most bufferSize - 1 bytes come back: 3000 x's
    // with a 2048 buffer give 2047.
    QTest::newRow("value cut to the buffer") << QByteArray("[Dados]\nIP=" + QByteArray(3000, 'x') + "\n")
                                             << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 2048
                                             << QByteArray(2047, 'x');
    // A buffer of 4 leaves room for 3 bytes, so "server:" becomes "ser".
    QTest::newRow("small buffer") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("") << 4
                                  << QByteArray("ser");
    // The quotes are removed before the cut: `"abcdef"` becomes abcdef, then abc with a buffer of
    // 4.
    QTest::newRow("quotes dropped before the cut") << QByteArray("[Dados]\nIP=\"abcdef\"\n") << QByteArray("Dados")
                                                   << QByteArray("IP") << QByteArray("") << 4 << QByteArray("abc");
    // The default is cut by the same rule: a buffer of 3 turns "abcdef" into "ab".
    QTest::newRow("default cut too") << settings << QByteArray("Dados") << QByteArray("SENHA")
                                     << QByteArray("abcdef") << 3 << QByteArray("ab");
    QTest::newRow("buffer of one byte") << settings << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
                                        << 1 << QByteArray("");
    // Values in an eight-bit file are returned byte for byte, with no decoding.
    QTest::newRow("bytes as they stand") << QByteArray("[Dados]\nSENHA=\xC1\x81\x80\xFF\n") << QByteArray("Dados")
                                         << QByteArray("SENHA") << QByteArray("") << 2048
                                         << QByteArray("\xC1\x81\x80\xFF");
    // Case folding covers accented letters of code page 1252, not only ASCII. The file holds one
    // letter case and the query holds the other.
    QTest::newRow("accented names in any letter case") << QByteArray("[Se\xC7\xC3O]\nCHAVE\xC1=v\n")
                                                       << QByteArray("se\xE7\xE3o") << QByteArray("chave\xE1")
                                                       << QByteArray("") << 2048 << QByteArray("v");

    // Other encodings. The values come out in code page 1252.
    const QString unicodeSettings = QString::fromUtf8("[Seção]\r\nUNIDADE=Terça\r\nIP = \"€ Ā 𝄞\" \r\n");
    // The string is split into "\xE7" "a" because "\xE7a" would be read as a single hex escape. A
    // UTF-16LE file is decoded, and the value is converted back to code page 1252, so "Terça"
    // returns with ç as E7.
    QTest::newRow("UTF-16LE") << utf16le(unicodeSettings) << QByteArray("Se\xE7\xE3o") << QByteArray("UNIDADE")
                              << QByteArray("") << 2048 << QByteArray("Ter\xE7" "a");
    QTest::newRow("UTF-16LE: names in any letter case")
        << utf16le(unicodeSettings) << QByteArray("SE\xC7\xC3O") << QByteArray("unidade") << QByteArray("") << 2048
        << QByteArray("Ter\xE7" "a");
    // € maps to byte 80. Ā and the surrogate pair of 𝄞 each become a single '?'. The quotes and
    // the blanks outside them are removed first.
    QTest::newRow("UTF-16LE: what the code page lacks becomes '?'")
        << utf16le(unicodeSettings) << QByteArray("Se\xE7\xE3o") << QByteArray("IP") << QByteArray("") << 2048
        << QByteArray("\x80 ? ?");
    // The bytes pass through fromCp1252 into UTF-16 and must come back unchanged, including bytes
    // that code page 1252 leaves undefined.
    QTest::newRow("UTF-16LE: a shifted password byte for byte")
        << utf16le(QString::fromLatin1("[Dados]\nSENHA=") + platform::fromCp1252("\xC1\x81\x80\xFF\x9D"))
        << QByteArray("Dados") << QByteArray("SENHA") << QByteArray("") << 2048 << QByteArray("\xC1\x81\x80\xFF\x9D");
    // Each ç becomes one byte, and the cut counts output bytes: 3000 of them give 2047 × E7.
    QTest::newRow("UTF-16LE: value cut to the buffer")
        << utf16le("[Dados]\nIP=" + QString(3000, u'\u00E7')) << QByteArray("Dados") << QByteArray("IP")
        << QByteArray("") << 2048 << QByteArray(2047, '\xE7');
    QTest::newRow("UTF-16LE: missing key") << utf16le(unicodeSettings) << QByteArray("Se\xE7\xE3o")
                                           << QByteArray("DIR") << QByteArray("def") << 2048 << QByteArray("def");
    // The `+` binds tighter than `<<`, so the extra byte is part of the file cell. A trailing half
    // code unit is ignored, and the value ends at x.
    QTest::newRow("UTF-16LE: an odd last byte dropped")
        << utf16le("[Dados]\nIP=x") + "\x41" << QByteArray("Dados") << QByteArray("IP") << QByteArray("")
        << 2048 << QByteArray("x");
    // The UTF-8 mark selects UTF-8 decoding. The mark must not hide the `[Seção]` header that
    // follows it on the first line.
    QTest::newRow("UTF-8 with its mark: the first section is read")
        << QByteArray("\xEF\xBB\xBF") + unicodeSettings.toUtf8() << QByteArray("Se\xE7\xE3o")
        << QByteArray("UNIDADE") << QByteArray("") << 2048 << QByteArray("Ter\xE7" "a");
    // Without a mark the bytes are taken as code page 1252. The query must therefore carry UTF-8
    // bytes, and the value returns as the same undecoded UTF-8 bytes.
    QTest::newRow("UTF-8 without a mark is code page 1252")
        << unicodeSettings.toUtf8() << QByteArray("Se\xC3\xA7\xC3\xA3o") << QByteArray("UNIDADE") << QByteArray("")
        << 2048 << QByteArray("Ter\xC3\xA7" "a");
}

void TestProfile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, defaultValue);
    QFETCH(int, bufferSize);
    QFETCH(QByteArray, expected);

    // Each row gets its own directory, which is deleted when `dir` goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // The file is closed before the read, so its bytes are flushed to disk.
    out.close();
    QCOMPARE(platform::getPrivateProfileString(section, key, defaultValue, path, bufferSize), expected);
}

void TestProfile::missingFileGivesTheDefault()
{
    QTemporaryDir dir;
    // Nothing is created at this path, so the read finds no file and returns the default.
    QCOMPARE(platform::getPrivateProfileString("Dados", "IP", "def", dir.filePath("none.ini")), QByteArray("def"));
}

void TestProfile::iniFileOnAWindowsPath()
{
    testenv::WindowsRoot root;
    // The file holds code page 1252 bytes. readString decodes them to QString, and section and key
    // match in any letter case.
    root.writeFile("C/TARVINO.Ini", "[Dados]\r\nUNIDADE=Ter\xE7" "a\r\n");
    const platform::IniFile ini("C:\\TARVINO.Ini");
    QCOMPARE(ini.readString("dados", "Unidade", "x"), QStringLiteral("Terça"));
    QCOMPARE(ini.readString("Dados", "DIR", "x"), QStringLiteral("x"));
    // A file absent from the root yields the given default, here an empty string.
    QCOMPARE(platform::IniFile("C:\\OUTRO.Ini").readString("Dados", "UNIDADE", ""), QString());
}

// The chat's and the backup's settings files as an editor on Windows may
// leave them: the name in other letter cases, the text in UTF-16LE.
void TestProfile::iniFileAsWindowsFindsIt()
{
    testenv::WindowsRoot root;
    // The drive folder is deleted, so the files below are written under a lower-case "c". The
    // lookup must then match the drive folder's name in any case as well.
    QVERIFY(QDir(root.cDrive()).removeRecursively());
    root.writeFile("c/tarvino.ini", utf16le(QString::fromUtf8("[Dados]\r\nUNIDADE=Terça\r\n")));
    root.writeFile("c/GRAVOLIN.INI", "[Servidor]\r\nSenha=x\r\n");
    QCOMPARE(platform::IniFile("C:\\TARVINO.Ini").readString("Dados", "UNIDADE", ""), QStringLiteral("Terça"));
    // The file name asked for differs in case from the one on disk, and this file is plain
    // eight-bit text rather than UTF-16.
    QCOMPARE(platform::IniFile("C:\\Gravolin.ini").readString("Servidor", "Senha", ""), QStringLiteral("x"));
}

// The class is declared in this .cpp file, so its moc output must be included here. The GUI-less
// main runs it with a QCoreApplication.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
